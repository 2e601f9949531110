// Small fixtures of the file-layer tests: file contents, .bnp building, captured warnings.
#ifndef VX_TEST_FILE_FIXTURES_H
#define VX_TEST_FILE_FIXTURES_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/log.h"

namespace VXTEST
{

// The instance getInstance returns is dropped; the call only makes sure a context exists. The log
// setup runs on every call, even when the context was already there.
inline void ensureContext()
{
	if (!VXMISC::IVyxContext::isContextInitialised())
		VXMISC::IVyxContext::getInstance();
	VXMISC::initDebugLogs(nullptr, false);
}

// The file's folders are made where they are missing.
inline void writeBytes(const std::string& path, const std::string& bytes)
{
	const std::filesystem::path p(path);
	if (p.has_parent_path())
		std::filesystem::create_directories(p.parent_path());
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readBytes(const std::string& path)
{
	std::ifstream f(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Shifting rather than copying memory keeps the lowest byte first on any host: 0x0102 gives the
// bytes 02 01 00 00.
inline std::string le32(VXMISC::uint32 v)
{
	std::string s(4, '\0');
	for (int i = 0; i < 4; ++i)
		s[size_t(i)] = char((v >> (8 * i)) & 0xff);
	return s;
}

// A .bnp image: the entries' data end to end, then the table, then the table's position.
struct CBnpImage
{
	struct CRecord
	{
		std::string Name;
		VXMISC::uint32 Size;
		VXMISC::uint32 Offset;
	};
	std::string Data;
	std::vector<CRecord> Records;

	void addEntry(const std::string& name, const std::string& content)
	{
		// The offset is the data's size before this entry is appended, so the record must come
		// first: contents "abc" then "de" get offsets 0 and 3.
		Records.push_back(CRecord{name, VXMISC::uint32(content.size()), VXMISC::uint32(Data.size())});
		Data += content;
	}

	std::string bytes() const
	{
		std::string out = Data;
		VXMISC::uint32 tablePos = VXMISC::uint32(out.size());
		out += le32(VXMISC::uint32(Records.size()));
		for (const CRecord& r : Records)
		{
			// The length takes one byte, so a name must not exceed 255 bytes. A one-letter name
			// makes a record of 1 + 1 + 4 + 4 = 10 bytes.
			out += char(VXMISC::uint8(r.Name.size()));
			out += r.Name;
			out += le32(r.Size);
			out += le32(r.Offset);
		}
		out += le32(tablePos);
		return out;
	}

	void write(const std::string& path) const { writeBytes(path, bytes()); }
};

// Collects the lines of a log while it lives.
class CCapture : public VXMISC::IDisplayer
{
public:
	// The log holds a pointer to this object until the destructor removes it, so the log must
	// outlive the capture.
	explicit CCapture(VXMISC::CLog* log) : IDisplayer("TEST_CAPTURE"), _Log(log) { _Log->addDisplayer(this); }
	~CCapture() override { _Log->removeDisplayer(this); }

	// Looks in one message at a time: text split over two messages is found only in what all()
	// returns.
	bool contains(const std::string& text) const
	{
		for (const std::string& l : Lines)
			if (l.find(text) != std::string::npos)
				return true;
		return false;
	}
	std::string all() const
	{
		std::string s;
		for (const std::string& l : Lines)
			s += l;
		return s;
	}

	std::vector<std::string> Lines;

protected:
	void doDisplay(const VXMISC::CDisplayRecord&, const char* message) override { Lines.emplace_back(message); }

private:
	VXMISC::CLog* _Log;
};

} // namespace VXTEST

#endif
