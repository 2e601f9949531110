// The failure lines of a run, told at its end: the first ones and the last ones, with how many
// were left out between them, so that a loop of many failed calls neither holds them all in
// memory nor fills the temporary folder.
#ifndef VX_HOST_FAILURE_LINES_H
#define VX_HOST_FAILURE_LINES_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CFailureLines
{
public:
	struct CBounds
	{
		size_t FirstLines;  // the first lines kept
		uint64_t FileBytes; // what they take in the temporary file, 8 bytes of length a line with it
		size_t InMemory;    // bytes of the first lines held before they go to the file
		size_t LastLines;   // the last lines kept, in memory
		size_t LastBytes;   // and their bytes (one line is kept whatever its size)
	};
	static constexpr CBounds Default{100000, uint64_t(32) << 20, size_t(1) << 20, 1000, size_t(1) << 20};

	// folder: where the file of the first lines goes, the system's temporary folder when empty.
	explicit CFailureLines(const CBounds& bounds = Default, std::string folder = std::string());
	CFailureLines(const CFailureLines&) = delete;
	CFailureLines& operator=(const CFailureLines&) = delete;
	~CFailureLines();

	bool empty() const { return _Count == 0; }
	void push_back(const std::string& line);
	// The lines as told, in order, the one that says how many were left out among them.
	void each(const std::function<void(const std::string&)>& f);
	// Each line on standard error after "vyx_host: ".
	void tell();

	uint64_t leftOut() const { return _LeftOut; }
	uint64_t fileBytes() const { return _FileBytes; }

private:
	void spill();

	CBounds _Bounds;
	std::string _Folder;
	uint64_t _Count = 0, _LeftOut = 0;
	// The first lines: in the file, then in memory; once one does not fit, the rest go last.
	int _File = -1;
	bool _NoFile = false;
	uint64_t _FileBytes = 0;      // written to the file
	uint64_t _FirstFileBytes = 0; // all the first lines take there
	std::vector<std::string> _First;
	size_t _FirstBytes = 0, _FirstCount = 0; // of those held, and those in the file
	bool _FirstFull = false;
	std::deque<std::string> _Last;
	size_t _LastBytes = 0;
};

#endif
