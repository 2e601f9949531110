// The readers under fuzzing, each fed as the engine feeds it a file.
#include "fuzz_readers.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_graph.h"
#include "vyx/dorvain/form.h"
#include "vyx/dorvain/form_dfn.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/dorvain/type.h"
#include "vyx/kest/kest_config.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/bit_mem_stream.h"
#include "vyx/misc/bit_set.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/log.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i18n.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/xml_pack.h"
#include "win/debug_help.h"

using namespace VXMISC;

namespace VYXFUZZ
{
namespace
{

// The context; in the fuzz targets its logs display nothing, as every refused input logs its
// exception.
void ensureContext()
{
	// Every reader run comes through here, but the set-up is done once per process.
	static bool done = false;
	if (done)
		return;
	done = true;
	IVyxContext& context = IVyxContext::getInstance();
#ifdef VYX_FUZZ_QUIET_LOGS
	initDebugLogs(nullptr, false);
	for (CLog* log : {context.getDebugLog(), context.getInfoLog(), context.getWarningLog(),
	                  context.getAssertLog(), context.getErrorLog()})
		for (const char* name : {"DEFAULT_SD", "DEFAULT_MD", "DEFAULT_MBD"})
			log->removeDisplayer(name);
#else
	(void)context;
#endif
}

// A per-process file for the readers that open a path; removed after each input.
class CTempFile
{
public:
	// The process id keeps fuzzers running side by side off each other's file: process 42 with
	// ".bnp" uses vyx_fuzz_42.bnp. Within one process each input with the same extension reuses
	// the path.
	CTempFile(const char* ext, const uint8_t* data, size_t size)
	{
		Path = (std::filesystem::temp_directory_path() /
		        ("vyx_fuzz_" + std::to_string(getpid()) + ext)).string();
		FILE* f = std::fopen(Path.c_str(), "wb");
		if (f)
		{
			// An empty input still leaves an empty file behind, so the reader meets a file of
			// length zero and not a missing one.
			if (size)
				std::fwrite(data, 1, size, f);
			std::fclose(f);
		}
	}
	// Runs when the reader throws as well, so a refused input leaves no file.
	~CTempFile() { std::remove(Path.c_str()); }
	std::string Path;
};

// An empty input leaves the stream as it was made; data may then be null and is not touched. The
// length is narrowed to 32 bits, so larger inputs don't belong here.
void fillInput(CMemStream& s, const uint8_t* data, size_t size)
{
	if (size)
		s.fillFrom(data, uint32(size));
}

// Reads a whole entry through the engine's file stream.
void readWholeEntry(const std::string& name)
{
	CIFile f;
	f.setAllowArchiveCacheOnOpen(false);
	if (!f.open(name))
		return;
	// The size is the one the open entry reports, and the whole entry is read in one call. An
	// entry that doesn't open is passed over, as the archive may list names it can't serve.
	std::vector<uint8> bytes(f.getStreamSize());
	if (!bytes.empty())
		f.serialBuffer(bytes.data(), uint32(bytes.size()));
}

// Reads one node through a typed pointer, then one object of whatever registered class the stream
// names. A read that throws halfway leaves objects that neither pointer may reach, so they are
// freed through CTracked on both ways out instead of by deleting root and any.
void serialGraph(IStream& f)
{
	registerGraphClasses();
	CNode* root = nullptr;
	IStreamable* any = nullptr;
	try
	{
		f.serialPtr(root);
		f.serialIStreamable(any);
	}
	catch (...)
	{
		CTracked::freeAll();
		throw;
	}
	CTracked::freeAll();
}

void fuzzSerialGraph(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	serialGraph(s);
}

// The first bytes choose the reads (one per byte), the rest is the stream.
constexpr size_t OpCount = 8;

// Byte 0 gives the string mode in its lowest bit, bytes 1 to 8 are the reads and the stream starts
// at byte 9. A 12-byte input thus has a stream of 3 bytes, and anything under 9 bytes is skipped.
void fuzzMemStream(const uint8_t* data, size_t size)
{
	if (size < 1 + OpCount)
		return;
	bool stringMode = data[0] & 1;
	const uint8_t* ops = data + 1;
	CMemStream s(true, stringMode);
	fillInput(s, data + 1 + OpCount, size - 1 - OpCount);
	// The eight reads are repeated up to four times, so the same kinds of value are read at
	// different positions. An exception from any of them ends the input.
	for (int round = 0; round < 4; ++round)
		for (size_t i = 0; i < OpCount; ++i)
		{
			// The remainder gives every byte value a case, so no input is wasted: 0x1d is 29 and
			// picks case 13.
			switch (ops[i] % 16)
			{
			case 0: { uint8 v = 0; s.serial(v); break; }
			case 1: { uint16 v = 0; s.serial(v); break; }
			case 2: { uint32 v = 0; s.serial(v); break; }
			case 3: { uint64 v = 0; s.serial(v); break; }
			case 4: { float v = 0; s.serial(v); break; }
			case 5: { double v = 0; s.serial(v); break; }
			case 6: { bool v = false; s.serial(v); break; }
			case 7: { char v = 0; s.serial(v); break; }
			case 8: { std::string v; s.serial(v); break; }
			case 9: { ucstring v; s.serial(v); break; }
			case 10: { std::vector<uint8> v; s.serialCont(v); break; }
			case 11: { std::vector<bool> v; s.serialCont(v); break; }
			case 12: { std::vector<sint8> v; s.serialCont(v); break; }
			case 13: { uint8 buf[16]; s.serialSizedBuffer(buf, sizeof(buf)); break; }
			case 14: { CMemStream inner(true); s.serialMemStream(inner); break; }
			case 15: { std::vector<std::string> v; s.serial(v); break; }
			}
		}
}

// Unlike fuzzMemStream there is no mode byte: the first 8 bytes are the reads and the rest is the
// stream, which stays empty for an input of exactly 8 bytes.
void fuzzBitMemStream(const uint8_t* data, size_t size)
{
	if (size < OpCount)
		return;
	const uint8_t* ops = data;
	CBitMemStream s(true);
	if (size > OpCount)
		s.fillFrom(data + OpCount, uint32(size - OpCount));
	for (int round = 0; round < 4; ++round)
		for (size_t i = 0; i < OpCount; ++i)
		{
			// The low three bits pick the read and the high five its width. That gives 1 to 32
			// bits in case 0, and the odd widths 1 to 63 in case 1: 0x29 is 41, so it picks case 1
			// with 5 * 2 + 1 = 11 bits.
			uint8_t op = ops[i];
			switch (op % 8)
			{
			case 0: { uint32 v = 0; s.serial(v, uint(op >> 3) + 1); break; }
			case 1: { uint64 v = 0; s.serial(v, uint(op >> 3) * 2 + 1); break; }
			case 2: { bool b = false; s.serialBit(b); break; }
			case 3: { std::string v; s.serial(v); break; }
			case 4: { CBitSet bits; s.readBits(bits); break; }
			case 5: { std::vector<uint8> v; s.serialCont(v); break; }
			case 6: { CBitMemStream inner(true); s.serialMemStream(inner); break; }
			case 7: { uint32 v = 0; s.serial(v); break; }
			}
		}
}

void fuzzBitSet(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CBitSet bits;
	bits.serial(s);
	// What was read writes back.
	CMemStream out;
	bits.serial(out);
}

void fuzzBigFile(const uint8_t* data, size_t size)
{
	CTempFile file(".bnp", data, size);
	CBigFile& big = CBigFile::getInstance();
	if (big.add(file.Path, 0))
	{
		std::string key = std::filesystem::path(file.Path).filename().string();
		std::vector<std::string> entries;
		big.listEntries(key, entries);
		// An archive can list a great many entries in few bytes; the cap keeps one input from
		// taking too long.
		for (size_t i = 0; i < entries.size() && i < 16; ++i)
			readWholeEntry(key + "@" + entries[i]);
	}
	// Closes this thread's handles; the handle table itself lives on, as in a tool that adds and
	// removes archives.
	big.removeAll();
}

void fuzzXmlPack(const uint8_t* data, size_t size)
{
	CTempFile file(".xml_pack", data, size);
	CXMLPack& packs = CXMLPack::getInstance();
	if (packs.add(file.Path))
	{
		std::vector<std::string> names;
		// The pack is listed by its full path, while its entries are opened by bare file name and
		// a double @, where a big file takes a single one.
		packs.listFiles(file.Path, names);
		std::string key = std::filesystem::path(file.Path).filename().string();
		for (size_t i = 0; i < names.size() && i < 16; ++i)
			readWholeEntry(key + "@@" + names[i]);
	}
}

void fuzzIXml(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CIXml xml(true);
	if (!xml.init(s))
		return;
	// The same objects as in fuzzSerialGraph, here read from XML, so both stream kinds meet the
	// same class code.
	serialGraph(xml);
}

void fuzzConfigFile(const uint8_t* data, size_t size)
{
	CTempFile file(".cfg", data, size);
	CConfigFile cf;
	cf.load(file.Path);
	for (uint32 i = 0; i < cf.getVarCount(); ++i)
		(void)cf.getVarAt(i)->Name.size();
}

// Calls the TGA reader directly, since a TGA file doesn't begin with a signature that would tell
// its format.
void fuzzBitmapTga(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CBitmap bitmap;
	bitmap.readTGA(s);
}

// The image file entry: the format chosen by its signature.
void fuzzBitmapLoad(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CBitmap bitmap;
	bitmap.load(s);
}

void fuzzBitmapSize(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	uint32 width = 0, height = 0;
	CBitmap::loadSize(s, width, height);
}

void fuzzStringFile(const uint8_t* data, size_t size)
{
	CTempFile file(".uxt", data, size);
	// A new table for each input, so no strings carry over from the one before.
	CI18N::StrMapContainer table;
	CI18N::loadFileIntoMap(file.Path, table);
}

// Form sheets, through the loader as the tools load them.
void fuzzFormType(const uint8_t* data, size_t size)
{
	CTempFile file(".typ", data, size);
	// The locals end in reverse order: the type is released first, then the loader, and the file
	// is removed last.
	VXDORVAIN::CFormLoader loader;
	CSmartPtr<VXDORVAIN::CType> type = loader.loadType(file.Path.c_str());
}

void fuzzFormDfn(const uint8_t* data, size_t size)
{
	CTempFile file(".dfn", data, size);
	VXDORVAIN::CFormLoader loader;
	CSmartPtr<VXDORVAIN::CFormDfn> dfn = loader.loadFormDfn(file.Path.c_str());
}

// A form, read with a fixed definition and type beside it in the working folder.
void fuzzForm(const uint8_t* data, size_t size)
{
	static bool written = false;
	if (!written)
	{
		// Set before the writing, so the three helper files are tried once per process. They stay
		// in the working folder for the inputs that follow.
		written = true;
		const char* dfn = "<?xml version=\"1.0\"?>\n<DFN>\n"
						  "<ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"fuzzform_size.typ\" Default=\"1\"/>\n"
						  "<ELEMENT Name=\"Items\" Type=\"dfn\" Filename=\"fuzzform_sub.dfn\" Array=\"TRUE\"/>\n"
						  "<ELEMENT Name=\"Link\" Type=\"dfnpointer\" Filename=\"fuzzform_sub.dfn\"/>\n</DFN>\n";
		// No definition refers to itself: held in a loop, it would never be freed.
		const char* sub = "<?xml version=\"1.0\"?>\n<DFN>\n"
						  "<ELEMENT Name=\"Size\" Type=\"Type\" Filename=\"fuzzform_size.typ\"/>\n</DFN>\n";
		const char* typ = "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" Default=\"3\" Min=\"0\" Max=\"10\"/>\n";
		for (auto [name, text] : {std::pair<const char*, const char*>{"fuzzform.dfn", dfn}, {"fuzzform_sub.dfn", sub},
										  {"fuzzform_size.typ", typ}})
			if (FILE* f = std::fopen(name, "wb"))
			{
				std::fputs(text, f);
				std::fclose(f);
			}
	}
	const char* name = "fuzzed.fuzzform";
	if (FILE* f = std::fopen(name, "wb"))
	{
		if (size)
			std::fwrite(data, 1, size, f);
		std::fclose(f);
	}
	VXDORVAIN::CFormLoader loader;
	CSmartPtr<VXDORVAIN::CForm> form = loader.loadForm(name);
	// The loader may give no form for bad input. When there is one, the value lookup goes through
	// the array, the sub-definition and the type, so it touches all three helper files' contents.
	if (form)
	{
		std::string value;
		form->getRootNode().getValueByName(value, ".Items[0].Size", VXDORVAIN::UFormElm::EvalFull);
		std::set<std::string> deps;
		form->getDependencies(deps);
	}
	std::remove(name);
}

// A packed-sheet file, read without looking at any sheet.
struct CFuzzRecord
{
	// The members are the ones the loadForm template asks of a record type, so their names and
	// signatures must stay even where the bodies are empty.
	sint32 Value = 0;
	std::string Text;
	static uint32 packedSheetVersion;
	void readDorvain(CSmartPtr<VXDORVAIN::UForm>&, const std::string&) {}
	void serial(IStream& s)
	{
		s.serial(Value);
		s.serial(Text);
	}
	void onSheetRemoved() {}
};
uint32 CFuzzRecord::packedSheetVersion = 1;

void fuzzPackedSheets(const uint8_t* data, size_t size)
{
	const char* name = "fuzzed.packed_sheets";
	if (FILE* f = std::fopen(name, "wb"))
	{
		if (size)
			std::fwrite(data, 1, size, f);
		std::fclose(f);
	}
	std::map<std::string, CFuzzRecord> records;
	::loadForm(std::vector<std::string>{"fuzzrecord"}, name, records, false, false);
	std::remove(name);
}

// sheet_id.bin, found in the working folder.
void fuzzSheetId(const uint8_t* data, size_t size)
{
	// The name is fixed because loadSheetId takes no path. If the file can't be opened the input
	// is dropped, so that an older file isn't read in its place.
	FILE* f = std::fopen("sheet_id.bin", "wb");
	if (!f)
		return;
	if (size)
		std::fwrite(data, 1, size, f);
	std::fclose(f);
	// The tables belong to the class and outlive this call. They are released whether or not the
	// load throws, so the next input starts without the ids of this one.
	try
	{
		CSheetId::loadSheetId();
		std::vector<CSheetId> ids;
		CSheetId::buildIdVector(ids);
	}
	catch (...)
	{
		CSheetId::releaseTables();
		std::remove("sheet_id.bin");
		throw;
	}
	CSheetId::releaseTables();
	std::remove("sheet_id.bin");
}

// A Kest primitive file: parsed, then read as the current document.
void fuzzPrimitiveFile(const uint8_t* data, size_t size)
{
	static bool registered = false;
	if (!registered)
	{
		// Set before the call, so registration is attempted once however many inputs follow.
		registered = true;
		VXKEST::registerPrimitiveClasses();
	}
	CMemStream s(true);
	fillInput(s, data, size);
	CIXml xml;
	if (!xml.init(s))
		return;
	// No class file is read into it, so the document is parsed against a configuration without
	// classes.
	VXKEST::CKestConfig config;
	VXKEST::CPrimitives doc;
	// The context is given the address of a local. It is cleared on both ways out, or it would
	// point at a dead document once this returns.
	VXKEST::CKestContext::instance().CurrentPrimitive = &doc;
	try
	{
		doc.read(xml.getRootNode(), "fuzzed.primitive", config);
	}
	catch (...)
	{
		VXKEST::CKestContext::instance().CurrentPrimitive = nullptr;
		throw;
	}
	VXKEST::CKestContext::instance().CurrentPrimitive = nullptr;
}

// A module file's symbol tables, asked for addresses in and around the seeds' symbols.
void fuzzElfSymbols(const uint8_t* data, size_t size)
{
	// The reader takes the raw bytes and not a stream. One match serves all the addresses, so each
	// lookup may find it already filled by an earlier one.
	VXWIN::CSymbolMatch match;
	for (uint64_t address : {uint64_t(0), uint64_t(0x1000), uint64_t(0x103f), uint64_t(0x1050), uint64_t(0x2008),
	                         uint64_t(0x401000)})
		VXWIN::findImageSymbol(data, size, address, match);
}

} // namespace

// The entry with a null name ends the search in runFuzzReader and must stay last. The DDS, PNG and
// JPEG names share one function, as the bitmap loader tells the formats apart itself.
const CFuzzReader FuzzReaders[] = {
	{"serial_graph", fuzzSerialGraph},
	{"mem_stream", fuzzMemStream},
	{"bit_mem_stream", fuzzBitMemStream},
	{"bit_set", fuzzBitSet},
	{"big_file", fuzzBigFile},
	{"xml_pack", fuzzXmlPack},
	{"i_xml", fuzzIXml},
	{"config_file", fuzzConfigFile},
	{"bitmap_tga", fuzzBitmapTga},
	{"bitmap_dds", fuzzBitmapLoad},
	{"bitmap_png", fuzzBitmapLoad},
	{"bitmap_jpeg", fuzzBitmapLoad},
	{"bitmap_size", fuzzBitmapSize},
	{"string_file", fuzzStringFile},
	{"form_type", fuzzFormType},
	{"form_dfn", fuzzFormDfn},
	{"form", fuzzForm},
	{"packed_sheets", fuzzPackedSheets},
	{"sheet_id", fuzzSheetId},
	{"kest_primitive", fuzzPrimitiveFile},
	{"elf_symbols", fuzzElfSymbols},
	{nullptr, nullptr},
};

// Returns true when the name is known, even if the reader refused the input; false means only that
// no such reader exists.
bool runFuzzReader(const char* name, const uint8_t* data, size_t size)
{
	ensureContext();
	for (const CFuzzReader* r = FuzzReaders; r->Name; ++r)
		if (std::strcmp(r->Name, name) == 0)
		{
			// Only the engine's own exceptions count as a refusal. Any other, such as
			// std::bad_alloc, passes on to the caller.
			try
			{
				r->Entry(data, size);
			}
			catch (const VXMISC::Exception&)
			{
				// The engine's answer to bad data.
			}
			return true;
		}
	return false;
}

} // namespace VYXFUZZ
