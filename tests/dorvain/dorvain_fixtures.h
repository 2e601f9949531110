// Small helpers of the form-sheet tests: sheet files in the working directory, parsed XML,
// and the module's reports.
#ifndef VX_TEST_DORVAIN_FIXTURES_H
#define VX_TEST_DORVAIN_FIXTURES_H

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "../misc/text_log_capture.h"

namespace VXTEST
{

// Replaces the file at path with content, byte for byte. At most the last folder of the path is
// made, and a failing mkdir is ignored, so a folder that exists already is fine. If the file
// cannot be opened, nothing is written and nothing is reported.
inline void writeSheet(const std::string& path, const std::string& content)
{
	std::string::size_type slash = path.rfind('/');
	if (slash != std::string::npos)
		mkdir(path.substr(0, slash).c_str(), 0755);
	FILE* f = fopen(path.c_str(), "wb");
	if (!f)
		return;
	fwrite(content.data(), 1, content.size(), f);
	fclose(f);
}

// Gives the whole file, read in blocks of 4096 bytes. A file that cannot be opened gives an empty
// string, just as an empty file does.
inline std::string readSheet(const std::string& path)
{
	std::string content;
	FILE* f = fopen(path.c_str(), "rb");
	if (!f)
		return content;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
		content.append(buffer, n);
	fclose(f);
	return content;
}

// A parsed document, freed with the holder.
class CXmlDoc
{
public:
	// Text that is not well formed leaves Doc null, and root() then gives null too.
	explicit CXmlDoc(const std::string& text)
	    : Doc(xmlReadMemory(text.data(), int(text.size()), "test.xml", nullptr, XML_PARSE_NONET))
	{
	}
	CXmlDoc() : Doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"))) {}
	~CXmlDoc() { xmlFreeDoc(Doc); }
	// Doc has one owner: a copy would free the same document twice.
	CXmlDoc(const CXmlDoc&) = delete;
	CXmlDoc& operator=(const CXmlDoc&) = delete;
	xmlNodePtr root() const { return Doc ? xmlDocGetRootElement(Doc) : nullptr; }
	std::string text() const
	{
		xmlChar* mem = nullptr;
		int size = 0;
		xmlDocDumpMemory(Doc, &mem, &size);
		std::string s(reinterpret_cast<const char*>(mem), size_t(size));
		// The dump belongs to libxml2's allocator, so it is copied into the string before it is
		// freed.
		xmlFree(mem);
		return s;
	}
	void save(const std::string& path) const { writeSheet(path, text()); }
	xmlDocPtr Doc;
};

// The form-sheet module's reports, in order, without their line feeds.
class CDorvainReports : public CTextLogCapture
{
public:
	std::vector<std::string> reports() const
	{
		std::vector<std::string> result;
		for (const TLine& line : Lines)
		{
			std::string text = line.Text;
			while (!text.empty() && text.back() == '\n')
				text.pop_back();
			// 13 is the length of the prefix with its space; other modules' lines are dropped.
			if (text.compare(0, 13, "Vyx::Dorvain ") == 0)
				result.push_back(text);
		}
		return result;
	}
};

} // namespace VXTEST

#endif
