/*
 * Indexes text packs that hold several XML files, so that one of them can be opened straight from
 * the pack on disk. Adding a pack reads its text once, scans it line by line and keeps the byte
 * offset and size of the files found, not the text. A lookup takes a name of the form pack@@file
 * and hands back the opened pack with that offset and size. Pack and file names become ids through
 * the global string mapper, and these ids key the shared collection, so a pack must be added
 * before a lookup can find it.
 */
#include "vyx/misc/xml_pack.h"

#include <cstring>

#include "vyx/misc/app_context.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"

namespace VXMISC
{

VXMISC_SAFE_SINGLETON_IMPL(CXMLPack)

namespace
{

// Walks the pack text; line is the number of line ends passed so far.
struct CPackScanner
{
	const char* Begin;
	const char* End;
	const char* Pos;
	uint32 Line = 0;

	CPackScanner(const char* b, const char* e) : Begin(b), End(e), Pos(b) {}

	void skipBlanks()
	{
		while (Pos < End && (*Pos == ' ' || *Pos == '\t'))
			++Pos;
	}

	// The text has no closing zero, so the length left is compared before any byte is read.
	bool startsWith(const char* text) const
	{
		size_t n = std::strlen(text);
		return size_t(End - Pos) >= n && std::memcmp(Pos, text, n) == 0;
	}

	// Blanks are skipped even when text does not match, but line ends are not, so a file element
	// and its name attribute must stand on one line.
	bool expect(const char* text)
	{
		skipBlanks();
		if (!startsWith(text))
			return false;
		Pos += std::strlen(text);
		return true;
	}

	// Moves to c; false (at the end) when there is none.
	bool findChar(char c)
	{
		while (Pos < End && *Pos != c)
		{
			if (*Pos == '\n')
				++Line;
			++Pos;
		}
		return Pos < End;
	}

	void skipLine()
	{
		if (findChar('\n'))
		{
			++Pos;
			++Line;
		}
	}

	// Does the current line start, after blanks, with text?
	bool lineStartsWith(const char* text) const
	{
		const char* p = Pos;
		while (p < End && (*p == ' ' || *p == '\t'))
			++p;
		size_t n = std::strlen(text);
		return size_t(End - p) >= n && std::memcmp(p, text, n) == 0;
	}

	uint32 offset() const { return uint32(Pos - Begin); }
};

bool scanPack(const std::string& path, const std::vector<char>& text, CXMLPack::CPack& pack)
{
	const char* b = text.data();
	CPackScanner s(b, b + text.size());
	const char* p = path.c_str();

	if (!s.expect("<vyx:packed_xml>"))
	{
		vxwarning("Error : invalid pack file '%s', invalid header", p);
		return false;
	}
	s.skipLine();

	for (;;)
	{
		if (!s.expect("<vyx:xml_file"))
		{
			vxwarning("Error : invalid pack file content at line %u in '%s'", s.Line, p);
			return false;
		}
		if (!s.expect("name") || !s.expect("=") || !s.expect("\""))
		{
			vxwarning("Error : invalid pack file sub header at line %u in '%s', can't found attribute 'name'", s.Line,
			          p);
			return false;
		}
		const char* nameBegin = s.Pos;
		// Kept because the search for a missing quote runs to the end of the text and moves Line
		// with it.
		uint32 headerLine = s.Line;
		if (!s.findChar('"'))
		{
			vxwarning(
			    "Error : invalid pack file sub header at line %u in '%s', can't found attribute closing quote for name",
			    headerLine, p);
			return false;
		}
		std::string name(nameBegin, s.Pos);
		if (name.empty())
		{
			vxwarning("Error : invalid pack file sub header at line %u in '%s', empty filename", s.Line, p);
			return false;
		}
		++s.Pos;
		if (!s.findChar('>'))
		{
			vxwarning("Error : invalid pack file sub header at line %u in '%s', can't found element closing '>'",
			          s.Line, p);
			return false;
		}
		s.skipLine();

		// The content starts on the line after the header's '>' and ends where the line of the
		// closing element starts, so it keeps its last line end. With a pack header line of 17
		// bytes, a file header line of 28 and one content line of 5, line ends included, Offset is
		// 45 and Size is 5.
		uint32 contentBegin = s.offset();
		while (s.Pos < s.End && !s.lineStartsWith("</vyx:xml_file>"))
			s.skipLine();
		uint32 contentEnd = s.offset();
		if (s.Pos >= s.End)
		{
			vxwarning(
			    "Error : invalid sub file at line %u in '%s', reach end of file without closing file and pack elements",
			    s.Line, p);
			return false;
		}

		TTextId id = CStringIdMapper::getGlobalMapper().map(name);
		CXMLPack::CPackedFile file;
		file.Name = id;
		file.Offset = contentBegin;
		file.Size = contentEnd - contentBegin;
		pack.Files.emplace(id, file); // the first file of a name is kept

		s.skipLine();
		if (s.Pos >= s.End)
		{
			vxwarning(
			    "Error : invalid sub file at line %u in '%s', reach end of file without closing file and pack elements",
			    s.Line, p);
			return false;
		}
		// When the pack does not close here another file must follow; a pack with no file in it is
		// refused by the check at the top of the loop.
		if (s.lineStartsWith("</vyx:packed_xml>"))
			return true;
	}
}

} // namespace

bool CXMLPack::add(const std::string& packPath)
{
	TTextId packId = CStringIdMapper::getGlobalMapper().map(packPath);
	if (_XMLPacks.find(packId) != _XMLPacks.end())
	{
		vxwarning("CXMLPack::add : can't add xml_pack file '%s' because already added", packPath.c_str());
		return false;
	}

	std::vector<char> text;
	{
		CIFile f;
		if (f.open(packPath))
		{
			text.resize(f.getStreamSize());
			try
			{
				if (!text.empty())
					f.serialBuffer(reinterpret_cast<uint8*>(text.data()), uint32(text.size()));
			}
			catch (const EFile&)
			{
				text.clear();
			}
		}
	}

	// A pack that does not open, or whose read throws EFile, arrives here as empty text and fails
	// the header check. The collection changes only after a full scan, so a failed add leaves no
	// partial pack behind and may be tried again.
	CPack pack;
	if (!scanPack(packPath, text, pack))
		return false;
	vxdebug("XMLPack : xml_pack '%s' added to the collection with %u files", packPath.c_str(),
	        uint32(pack.Files.size()));
	_XMLPacks.emplace(packId, std::move(pack));
	return true;
}

// Names are appended to what the caller passed in; an unknown pack adds nothing and gives no
// warning.
void CXMLPack::listFiles(const std::string& packPath, std::vector<std::string>& names)
{
	auto it = _XMLPacks.find(CStringIdMapper::getGlobalMapper().map(packPath));
	if (it == _XMLPacks.end())
		return;
	for (const auto& f : it->second.Files)
		names.push_back(*f.second.Name);
}

// The output arguments are set only once both names are found. The stream is handed over at the
// start of the pack, so the caller has to seek to offset, stop after size bytes and close it. The
// result can still be null after that, when the disk open fails.
FILE* CXMLPack::getFile(const std::string& name, uint32& size, uint32& offset, bool& cacheOnOpen, bool& keepOpen)
{
	std::vector<std::string> pieces;
	splitStringNonEmpty(name, "@@", pieces);
	if (pieces.size() != 2)
	{
		vxwarning(
		    "CXMLPack::getFile : Can't extract pack and filename from '%s', found %u part instead of 2 when spliting "
		    "apart from '@@'",
		    name.c_str(), uint32(pieces.size()));
		return nullptr;
	}
	CStringIdMapper& mapper = CStringIdMapper::getGlobalMapper();
	// This piece must be the path that add was given, as it serves both as the key and as the path
	// to open.
	auto pack = _XMLPacks.find(mapper.map(pieces[0]));
	if (pack == _XMLPacks.end())
	{
		vxwarning("CXMLPack::getFile : Can't find xml pack file named '%s' to open '%s'", pieces[0].c_str(),
		          name.c_str());
		return nullptr;
	}
	auto file = pack->second.Files.find(mapper.map(pieces[1]));
	if (file == pack->second.Files.end())
	{
		vxwarning("CXMLPack::getFile : Can't find xml file named '%s' in pack '%s'", pieces[1].c_str(),
		          pieces[0].c_str());
		return nullptr;
	}
	size = file->second.Size;
	offset = file->second.Offset;
	cacheOnOpen = false;
	keepOpen = false;
	return std::fopen(toDiskPath(pieces[0]).c_str(), "rb");
}

} // namespace VXMISC
