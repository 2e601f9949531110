// A displayer that records every line it is given, for tests of the logs.
#ifndef VX_TEST_DISPLAYER_H
#define VX_TEST_DISPLAYER_H

#include <mutex>
#include <string>
#include <vector>

#include "vyx/misc/displayer.h"

namespace VXTEST
{

class CRecordingDisplayer : public VXMISC::IDisplayer
{
public:
	struct TLine
	{
		VXMISC::CDisplayRecord Record;
		std::string Text;
	};

	explicit CRecordingDisplayer(const char* name = "TEST_RD") : VXMISC::IDisplayer(name) {}

	// Read it directly only once no other thread logs; texts() and empty() may be called meanwhile.
	std::vector<TLine> Lines;

	// The texts alone, in order.
	std::vector<std::string> texts() const
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		std::vector<std::string> r;
		for (auto& l : Lines)
			r.push_back(l.Text);
		return r;
	}
	bool empty() const
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		return Lines.empty();
	}
	void clear()
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		Lines.clear();
	}

protected:
	void doDisplay(const VXMISC::CDisplayRecord& record, const char* message) override
	{
		std::lock_guard<std::mutex> lock(_LinesMutex);
		Lines.push_back({record, message});
	}

	// Held while Lines changes.
	mutable std::mutex _LinesMutex;
};

} // namespace VXTEST

#endif
