// A displayer that records every line it is given, for tests of the logs.
#ifndef VX_TEST_DISPLAYER_H
#define VX_TEST_DISPLAYER_H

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

	std::vector<TLine> Lines;

	// The texts alone, in order.
	std::vector<std::string> texts() const
	{
		std::vector<std::string> r;
		for (auto& l : Lines)
			r.push_back(l.Text);
		return r;
	}
	void clear() { Lines.clear(); }

protected:
	void doDisplay(const VXMISC::CDisplayRecord& record, const char* message) override { Lines.push_back({record, message}); }
};

} // namespace VXTEST

#endif
