// Writes the seed corpora: valid files of each kind, made by the formats' own writers.
// Usage: vyx_fuzz_seeds <directory>; each target's seeds go to <directory>/<target>/.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_elf.h"
#include "fuzz_graph.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/bit_mem_stream.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

std::filesystem::path Root;

void save(const char* target, int index, const std::string& bytes)
{
	std::filesystem::path dir = Root / target;
	std::filesystem::create_directories(dir);
	std::ofstream f(dir / ("seed_" + std::to_string(index)), std::ios::binary | std::ios::trunc);
	f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string bytesOf(const CMemStream& s)
{
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

// A graph of n nodes in a chain, each with leaves, containers and a back reference.
CNode* makeGraph(int n)
{
	CNode* first = nullptr;
	CNode* prev = nullptr;
	for (int i = 0; i < n; ++i)
	{
		CNode* node = new CNode;
		node->Ints = {uint32(i), 7, 0xffffffffu};
		node->Table["k" + std::to_string(i)] = -i;
		node->Names = {"a", "bc"};
		node->Title = ucstring("title");
		node->Bits.resize(uint32(5 + 9 * i));
		node->Bits.set(1);
		node->Leaf = new CLeaf;
		node->Leaf->Value = i;
		node->Leaf->Text = "leaf";
		node->Children.push_back(node->Leaf);
		node->Children.push_back(new CLeaf);
		node->Leaves.push_back(node->Leaf);
		if (prev)
			prev->Next = node;
		else
			first = node;
		prev = node;
	}
	if (prev)
		prev->Next = first;
	return first;
}

void writeGraph(IStream& f, int n)
{
	CNode* root = makeGraph(n);
	IStreamable* any = root ? static_cast<IStreamable*>(root->Leaf) : nullptr;
	f.serialPtr(root);
	f.serialIStreamable(any);
	CTracked::freeAll();
}

std::string le32(uint32 v)
{
	return std::string(reinterpret_cast<const char*>(&v), 4);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
		return 2;
	}
	Root = argv[1];
	IVyxContext::getInstance();
	registerGraphClasses();

	for (int n : {0, 1, 3})
	{
		CMemStream s;
		writeGraph(s, n);
		save("serial_graph", n, bytesOf(s));

		CMemStream x;
		{
			COXml xml;
			xml.init(&x);
			writeGraph(xml, n);
		}
		save("i_xml", n, bytesOf(x));
	}

	// Memory streams: the read schedule, then values written in that order.
	for (bool stringMode : {false, true})
	{
		std::string ops = {char(stringMode), 0, 1, 2, 3, 8, 9, 10, 11};
		CMemStream s(false, stringMode);
		uint8 a = 200;
		uint16 b = 60000;
		uint32 c = 4000000000u;
		uint64 d = 1ull << 60;
		std::string e = "text";
		ucstring f("wide");
		std::vector<uint8> g = {1, 2, 3};
		std::vector<bool> h = {true, false, true};
		for (int round = 0; round < 4; ++round)
			s.serial(a, b, c, d, e, f, g, h);
		save("mem_stream", stringMode, ops + bytesOf(s));
	}

	// Bit streams: a schedule of bit fields, then the bits.
	{
		std::string ops = {char(7 << 3), char(2), char((15 << 3) | 1), 3, 4, 5, 7, 2};
		CBitMemStream s;
		for (int round = 0; round < 4; ++round)
		{
			uint32 v = 0x55;
			s.serial(v, 8);
			bool bit = true;
			s.serialBit(bit);
			uint64 w = 0x123456789ull;
			s.serial(w, 31);
			std::string t = "bits";
			s.serial(t);
			CBitSet bits(12);
			bits.set(3);
			s.serial(bits);
			std::vector<uint8> bytes = {9, 8};
			s.serialCont(bytes);
			uint32 full = 77;
			s.serial(full);
		}
		save("bit_mem_stream", 0, ops + bytesOf(s));
	}

	for (uint32 n : {0u, 5u, 100u})
	{
		CBitSet bits(n);
		for (uint32 i = 0; i < n; i += 3)
			bits.set(sint32(i));
		CMemStream s;
		bits.serial(s);
		save("bit_set", int(n), bytesOf(s));
	}

	// Big files: the entries end to end, the table (count; name length, name, size, offset),
	// then the table's position.
	for (int n : {0, 1, 3})
	{
		std::string data, table;
		table += le32(uint32(n));
		for (int i = 0; i < n; ++i)
		{
			std::string name = "entry" + std::to_string(i) + ".txt";
			std::string content(size_t(10 * i), char('a' + i));
			table += char(uint8(name.size())) + name + le32(uint32(content.size())) + le32(uint32(data.size()));
			data += content;
		}
		save("big_file", n, data + table + le32(uint32(data.size())));
	}

	save("xml_pack", 0,
	     "<vyx:packed_xml>\n\t<vyx:xml_file name=\"a.xml\">\n<root>\n\t<child/>\n</root>\n\t</vyx:xml_file>\n"
	     "\t<vyx:xml_file name=\"b.xml\">\n<b/>\n\t</vyx:xml_file>\n</vyx:packed_xml>\n");
	save("xml_pack", 1, "<vyx:packed_xml>\n</vyx:packed_xml>\n");

	save("config_file", 0, "A = 1;\nB = 2.5;\nC = \"text\";\nL = { 1, 2, 3 };\nS += { \"x\" };\n");
	save("config_file", 1,
	     "// comment\n/* block */\n#define X 3\n#ifdef X\nV = X + 2 * (4 - 1);\n#else\nV = 0;\n#endif\n"
	     "W = \"a\" + \"b\";\nR = -1.5e3;\n");

	for (uint32 depth : {8u, 24u, 32u})
	{
		CBitmap bitmap;
		bitmap.resize(3, 2, depth == 8 ? CBitmap::Luminance : CBitmap::RGBA);
		CMemStream s;
		bitmap.writeTGA(s, depth);
		save("bitmap_tga", int(depth), bytesOf(s));
	}

	for (uint32 depth : {24u, 32u})
	{
		CBitmap bitmap;
		bitmap.resize(5, 3, CBitmap::RGBA);
		CMemStream png, jpeg, tga;
		bitmap.writePNG(png, depth);
		bitmap.writeJPG(jpeg, uint8(depth == 24 ? 80 : 20));
		bitmap.writeTGA(tga, depth);
		save("bitmap_png", int(depth), bytesOf(png));
		save("bitmap_jpeg", int(depth), bytesOf(jpeg));
		save("bitmap_size", int(depth), bytesOf(png));
		save("bitmap_size", int(depth) + 1, bytesOf(jpeg));
		save("bitmap_size", int(depth) + 2, bytesOf(tga));
	}
	{
		CBitmap bitmap;
		bitmap.resize(2, 2, CBitmap::Luminance);
		CMemStream png;
		bitmap.writePNG(png, 8);
		save("bitmap_png", 8, bytesOf(png));
	}
	// DDS: the header (no writer in the engine), then the blocks of each level.
	int index = 0;
	for (const char* fourCC : {"DXT1", "DXT3", "DXT5"})
	{
		for (uint32 side : {4u, 16u})
		{
			bool dxt1 = fourCC[3] == '1';
			uint32 levels = side == 4 ? 1 : 3;
			std::string h = "DDS ";
			h += le32(124) + le32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000) + le32(side) + le32(side);
			h += le32((side / 4) * (side / 4) * (dxt1 ? 8 : 16)) + le32(0) + le32(levels);
			for (int i = 0; i < 11; ++i)
				h += le32(0);
			h += le32(32) + le32(0x4) + std::string(fourCC, 4) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
			h += le32(0x1000 | 0x400000 | 0x8) + le32(0) + le32(0) + le32(0) + le32(0);
			for (uint32 level = 0, s = side; level < levels; ++level, s = s > 4 ? s / 2 : 4)
				for (uint32 b = 0; b < (s / 4) * (s / 4); ++b)
					h += std::string(dxt1 ? 8 : 16, char(0x5a + b));
			save("bitmap_dds", index, h);
			save("bitmap_size", 100 + index, h);
			++index;
		}
	}

	save("string_file", 0, "// labels\nhello\t[Hello]\nbye [Good \\] bye]\n");
	save("string_file", 1, "\xEF\xBB\xBFone [1]\ntwo [two\nlines]\n");
	save("elf_symbols", 0, makeSampleElfImage());
	save("elf_symbols", 1, makeElfImage({}, {{"only_exported", 0x1000, 0x80}}));
	save("form_type", 0, "<?xml version=\"1.0\"?>\n<TYPE Type=\"SignedInt\" UI=\"Edit\" Default=\"3\" Min=\"0\" Max=\"10\" Increment=\"1\">\n"
	                     "<DEFINITION Label=\"three\" Value=\"3\"/>\n<DEFINITION Label=\"four\" Value=\"4\"/>\n</TYPE>\n");
	save("form_type", 1, "<?xml version=\"1.0\"?>\n<TYPE Type=\"String\" Default=\"$filename {x}\\n\"/>\n");
	save("form_type", 2, "<?xml version=\"1.0\"?>\n<TYPE Type=\"Color\" Default=\"1,2,3\"/>\n");
	save("form_dfn", 0, "<?xml version=\"1.0\"?>\n<DFN>\n<PARENT Filename=\"fuzzed_sub.dfn\"/>\n"
	                    "<ELEMENT Name=\"A\" Type=\"Type\" Filename=\"fuzzed_count.typ\" Default=\"1\"/>\n"
	                    "<ELEMENT Name=\"B\" Type=\"dfn\" Filename=\"fuzzed_sub.dfn\" Array=\"TRUE\"/>\n"
	                    "<ELEMENT Name=\"C\" Type=\"dfnpointer\" Filename=\"fuzzed.dfn\"/>\n</DFN>\n");
	save("form_dfn", 1, "<?xml version=\"1.0\"?>\n<DFN/>\n");
	save("form", 0, "<?xml version=\"1.0\"?>\n<FORM Revision=\"1\" State=\"modified\">\n<STRUCT>\n<ATOM Name=\"Size\" Value=\"4\"/>\n"
	                "<ARRAY Name=\"Items\">\n<STRUCT>\n<ATOM Name=\"Size\" Value=\"2+3\"/>\n</STRUCT>\n</ARRAY>\n"
	                "<STRUCT Name=\"Link\" DfnName=\"fuzzform_sub.dfn\"/>\n</STRUCT>\n</FORM>\n");
	save("form", 1, "<?xml version=\"1.0\"?>\n<FORM><STRUCT/><PARENT Filename=\"fuzzed.fuzzform\"/></FORM>\n");
	{
		// A packed-sheet header: its tag and format word, then empty tables.
		std::string packed("HSKP", 4);
		for (uint32 word : {5u, 0u, 0u, 0u, 0u})
			packed.append(reinterpret_cast<const char*>(&word), 4);
		save("packed_sheets", 0, packed);
	}
	// sheet_id.bin: the entry count, then each id and name.
	for (int n : {0, 1, 4})
	{
		CMemStream s;
		sint32 count = n;
		s.serial(count);
		for (int i = 0; i < n; ++i)
		{
			uint32 id = uint32(i) | (uint32(i % 3) << 24);
			std::string name = "sheet" + std::to_string(i) + (i % 2 ? ".creature" : ".item");
			s.serial(id, name);
		}
		save("sheet_id", n, bytesOf(s));
	}

	{
		VXKEST::registerPrimitiveClasses();
		VXKEST::CPrimitives doc;
		CMemStream out;
		{
			COXml xml;
			xml.init(&out);
			doc.write(xml.getXmlDocument(), "seed.primitive");
			xml.flush();
		}
		save("kest_primitive", 0, bytesOf(out));
	}
	return 0;
}
