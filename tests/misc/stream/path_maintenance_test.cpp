#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_fixtures.h"
#include "text_log_capture.h"
#include "vyx/misc/big_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/xml_pack.h"

using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

void touch(const std::string& name, const std::string& content = "x")
{
	fs::create_directories(fs::path(name).parent_path());
	VXTEST::writeBytes(name, content);
}

// Opens a place exactly as lookup returned it, so the same helper reads disk files, archive
// entries and pack entries. A failed open gives a marker that no fixture contains.
std::string readWhole(const std::string& place)
{
	CIFile f;
	if (!f.open(place))
		return "<not opened>";
	// The string is sized first and then filled in place. An empty file skips the read.
	std::string s(f.getStreamSize(), '\0');
	if (!s.empty())
		f.serialBuffer(reinterpret_cast<uint8*>(s.data()), uint32(s.size()));
	return s;
}

std::vector<std::string> allNames(CFileContainer& c)
{
	std::vector<std::string> names;
	// An empty extension matches every file, which makes this the full list of registered names,
	// twins included.
	c.listFilesByExtension("", names);
	return names;
}

} // namespace

TEST(PathMaintenance, RemapExtension)
{
	VXTEST::ensureContext();
	touch("pm_remap/a/x.dds", "dds x");
	touch("pm_remap/a/Y.DDS");
	CFileContainer c;
	// The first flag asks for subdirectories, the second for an alternative directory instead of
	// an entry in the map.
	c.addSearchPath("pm_remap/a", false, false);

	VXTEST::CTextLogCapture log;
	c.remapExtension("DDS", "TGA", true);
	// The pair was given in upper case and is found in lower case. The result is its index, or -1
	// for an unknown pair.
	EXPECT_EQ(c.findRemap("dds", "tga"), 0);
	// No x.tga exists on disk. The remap adds a twin name that leads to the dds file.
	EXPECT_EQ(c.lookup("x.tga"), "pm_remap/a/x.dds");
	EXPECT_EQ(c.lookup("X.TGA"), "pm_remap/a/x.dds");
	// Any case of the extension matches, as for files added after the pair.
	EXPECT_EQ(c.lookup("y.tga"), "pm_remap/a/Y.DDS");
	EXPECT_EQ(c.lookup("y.dds"), "pm_remap/a/Y.DDS");

	c.remapExtension("dds", "tga", true);
	// The message shows the extensions in lower case, so "dds, tga" counts as the same pair as
	// "DDS, TGA".
	EXPECT_TRUE(log.contains("PATH: CPath::remapExtension(dds, tga, 1): remapping already set"));
	// Kept to show that the refused pairs below, one with an empty extension and one that targets
	// big files, change no name.
	const std::vector<std::string> before = allNames(c);
	c.remapExtension("", "tga", true);
	EXPECT_TRUE(log.contains("PATH: CPath::remapExtension(, tga, 1): can't remap empty extension"));
	c.remapExtension("png", "BNP", true);
	EXPECT_TRUE(log.contains("PATH: CPath::remapExtension(png, bnp, 1): you can't remap a big file"));
	EXPECT_EQ(c.findRemap("png", "bnp"), -1);
	EXPECT_EQ(allNames(c), before);

	// A file added after the pair gets its twin whatever the case of its extension.
	touch("pm_remap/b/Z.DDS", "dds z");
	c.addSearchPath("pm_remap/b", false, false);
	EXPECT_EQ(c.lookup("z.tga"), "pm_remap/b/Z.DDS");

	// Removing the pair removes exactly its twins.
	c.remapExtension("dds", "tga", false);
	EXPECT_EQ(c.findRemap("dds", "tga"), -1);
	// With both flags off, a name that is not registered simply gives an empty string.
	EXPECT_EQ(c.lookup("x.tga", false, false), "");
	EXPECT_EQ(c.lookup("z.tga", false, false), "");
	EXPECT_EQ(c.lookup("x.dds"), "pm_remap/a/x.dds");
	EXPECT_EQ(allNames(c), (std::vector<std::string>{"x.dds", "y.dds", "z.dds"}));
	// The pair is already gone, so removing it again breaks a precondition and asserts once.
	VXTEST::CAssertCounter asserts;
	c.remapExtension("dds", "tga", false);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST(PathMaintenance, RemapKeepsTheSpellingOnDiskInEitherOrder)
{
	VXTEST::ensureContext();
	for (bool remapFirst : {false, true})
	{
		// A tree of its own for each order: the pack reader keeps the packs it was given.
		const std::string root = remapFirst ? "pm_case_before" : "pm_case_after";
		// Mixed case in both name and extension: on a case-sensitive file system a place folded to
		// lower case could not be opened.
		touch(root + "/tree/Foo.dds", "foo");
		touch(root + "/tree/Bar.DDS", "bar");
		touch(root + "/d/p.xml_pack", "<vyx:packed_xml>\n<vyx:xml_file name=\"Leaf.XML\">\n<leaf/>\n</vyx:xml_file>\n"
		                              "</vyx:packed_xml>\n");
		CFileContainer c;
		if (remapFirst)
		{
			c.remapExtension("DDS", "TGA", true);
			c.remapExtension("xml", "cfg", true);
		}
		c.addSearchPath(root, true, false);
		if (!remapFirst)
		{
			c.remapExtension("DDS", "TGA", true);
			c.remapExtension("xml", "cfg", true);
		}
		// Only the name is matched without case. The place keeps Foo.dds as it is on disk, also
		// when it is reached through the twin.
		EXPECT_EQ(c.lookup("foo.tga"), root + "/tree/Foo.dds") << remapFirst;
		EXPECT_EQ(c.lookup("FOO.TGA"), root + "/tree/Foo.dds") << remapFirst;
		EXPECT_EQ(c.lookup("bar.tga"), root + "/tree/Bar.DDS") << remapFirst;
		EXPECT_EQ(readWhole(c.lookup("foo.tga")), "foo") << remapFirst;
		// An entry inside a pack follows the same rule: leaf.cfg leads to Leaf.XML as the pack
		// spells it.
		EXPECT_EQ(c.lookup("leaf.cfg"), root + "/d/p.xml_pack@@Leaf.XML") << remapFirst;
		EXPECT_EQ(readWhole(c.lookup("leaf.cfg")), "<leaf/>\n") << remapFirst;
		std::vector<std::string> names = allNames(c);
		// Three files have twins. The pack has none, because its extension is xml_pack and not
		// xml.
		EXPECT_EQ(names, (std::vector<std::string>{"bar.dds", "bar.tga", "foo.dds", "foo.tga", "leaf.cfg", "leaf.xml",
		                                           "p.xml_pack"}))
		    << remapFirst;

		// Removing the pairs removes those twins whatever the order they came in.
		c.remapExtension("dds", "tga", false);
		c.remapExtension("xml", "cfg", false);
		EXPECT_EQ(allNames(c), (std::vector<std::string>{"bar.dds", "foo.dds", "leaf.xml", "p.xml_pack"}))
		    << remapFirst;
	}
}

TEST(PathMaintenance, BigFileEntriesDiskOverrideCompressAndRemove)
{
	VXTEST::ensureContext();
	VXTEST::CBnpImage bnp;
	bnp.addEntry("Tex.DDS", "texture bytes");
	bnp.addEntry("note.txt", "archived note");
	// An entry without a name cannot be looked up, so it has to be skipped with a warning while
	// the rest of the archive goes in.
	bnp.addEntry("", "nameless");
	fs::create_directories("pm_tree/sub");
	bnp.write("pm_tree/Data.bnp");
	// The same name as an archive entry. The file on disk has to win, which the override message
	// below confirms.
	touch("pm_tree/sub/note.txt", "disk note");
	touch("pm_tree/sub/plain.tga", "tga");

	CFileContainer c;
	c.remapExtension("dds", "tga", true);
	VXTEST::CTextLogCapture log;
	c.addSearchPath("pm_tree", true, false);
	EXPECT_TRUE(log.contains("PATH: CPath::addSearchBigFile(pm_tree/Data.bnp, 0, 0): can't add empty file, skip it"));
	EXPECT_TRUE(log.contains("PATH: CPath::insertFileInMap(note.txt, pm_tree/sub/note.txt, 0, txt): already inserted "
	                         "from 'Data.bnp@' but special case so override it"));

	// Used twice, before and after packing, so both forms have to give identical places. An
	// archive keeps its spelling in a place, while the entry behind the @ is in lower case.
	struct Expect
	{
		const char* name;
		const char* place;
	} expected[] = {
	    {"tex.dds", "Data.bnp@tex.dds"},      {"TEX.TGA", "Data.bnp@tex.dds"},        {"data.bnp", "pm_tree/Data.bnp"},
	    {"note.txt", "pm_tree/sub/note.txt"}, {"Plain.tga", "pm_tree/sub/plain.tga"},
	};
	for (const Expect& e : expected)
		EXPECT_EQ(c.lookup(e.name), e.place) << e.name;
	EXPECT_EQ(readWhole(c.lookup("tex.tga")), "texture bytes");
	// The alias leads to the place of its target, here inside the archive, and has to survive
	// packing too.
	c.aliasFile("alias.dds", "tex.dds");
	EXPECT_EQ(c.lookup("alias.dds"), "Data.bnp@tex.dds");

	const std::vector<std::string> names = allNames(c);
	std::vector<std::string> tgas;
	c.listFilesByExtension("dds", tgas);

	// The packed form replaces the map but has to answer the same questions, including names in
	// another case and names that do not exist.
	c.memoryCompress();
	EXPECT_TRUE(c.isMemoryCompressed());
	EXPECT_TRUE(log.contains("PATH: Number of file: 5, extension: "));
	for (const Expect& e : expected)
		EXPECT_EQ(c.lookup(e.name), e.place) << e.name;
	EXPECT_EQ(c.lookup("Note.TXT"), "pm_tree/sub/note.txt");
	EXPECT_EQ(c.lookup("alias.dds"), "Data.bnp@tex.dds");
	EXPECT_EQ(c.lookup("missing.txt", false, false), "");
	EXPECT_TRUE(c.contains("TEX.dds"));
	// A name is matched whole, extension included.
	EXPECT_FALSE(c.contains("tex"));
	std::vector<std::string> packedNames, packedTgas, byPart;
	c.listFilesByExtension("", packedNames);
	c.listFilesByExtension("dds", packedTgas);
	// Filters by a part of the path: only the two files below sub qualify, and archive entries do
	// not.
	c.listFilesByPathPart("", "sub/", byPart);
	EXPECT_EQ(packedTgas, tgas);
	EXPECT_EQ(packedNames.size(), names.size());
	EXPECT_EQ(byPart, (std::vector<std::string>{"note.txt", "plain.tga"}));
	{
		// The packed form cannot be changed. Adding a path and removing a big file both assert,
		// and memoryExpand has to come first.
		VXTEST::CAssertCounter asserts;
		c.addSearchPath("pm_tree", true, false);
		c.removeBigFiles({"data.bnp"});
		EXPECT_GE(asserts.count(), 2u);
	}

	c.memoryExpand();
	EXPECT_FALSE(c.isMemoryCompressed());
	// Expanding brings back exactly the names listed before packing.
	EXPECT_EQ(allNames(c), names);
	EXPECT_EQ(c.lookup("tex.tga"), "Data.bnp@tex.dds");

	// The name is matched whatever the case the big file was registered with.
	c.removeBigFiles({"DATA.BNP"});
	EXPECT_FALSE(CBigFile::getInstance().isArchiveAdded("data.bnp"));
	// The archive takes its entries, their twin and its own name with it, and the alias stops
	// resolving. note.txt stays because its place is on disk.
	EXPECT_EQ(allNames(c), (std::vector<std::string>{"note.txt", "plain.tga"}));
	EXPECT_EQ(c.lookup("alias.dds", false, false), "");
	EXPECT_EQ(c.lookup("note.txt"), "pm_tree/sub/note.txt");
}

TEST(PathMaintenance, BigFileEntriesGoInInTableOrderOneStepEach)
{
	VXTEST::ensureContext();
	VXTEST::CBnpImage bnp;
	bnp.addEntry("b.txt", "first b");
	bnp.addEntry("A.txt", "a");
	// Repeats a name inside one archive. The first record keeps the name, so reading b.txt gives
	// "first b".
	bnp.addEntry("b.txt", "second b");
	fs::create_directories("pm_order");
	bnp.write("pm_order/order.bnp");

	// Records each reported value, so that both the number of steps and their fractions can be
	// checked.
	class CValues : public IProgressCallback
	{
	public:
		void progress(float value) override { Values.push_back(value); }
		std::vector<float> Values;
	} progress;
	CFileContainer c;
	VXTEST::CTextLogCapture log;
	c.addSearchBigFile("pm_order/order.bnp", false, false, &progress);
	// Every record of the table is a step, the repeated name too, and repeats stay silent.
	ASSERT_EQ(progress.Values.size(), 3u);
	EXPECT_FLOAT_EQ(progress.Values[0], 0.f);
	// Step i of n is reported as i / n before its record is handled: 0, 1/3 and 2/3 for three
	// records.
	EXPECT_FLOAT_EQ(progress.Values[1], 1.f / 3);
	EXPECT_FLOAT_EQ(progress.Values[2], 2.f / 3);
	EXPECT_FLOAT_EQ(progress.getCropedValue(1.f), 1.f);
	EXPECT_FALSE(log.contains("already inserted"));
	EXPECT_EQ(c.lookup("a.txt"), "order.bnp@a.txt");
	EXPECT_EQ(readWhole(c.lookup("b.txt")), "first b");
	// The reader outlives this container, so the archive is taken out of it again.
	c.removeBigFiles({"order.bnp"});
	EXPECT_FALSE(CBigFile::getInstance().isArchiveAdded("order.bnp"));
}

TEST(PathMaintenance, BigFileRefusedAndUnknownWhenPacked)
{
	VXTEST::ensureContext();
	VXTEST::CBnpImage bnp;
	bnp.addEntry("a.txt", "aaaa");
	bnp.addEntry("b.txt", "bb");
	const std::string good = bnp.bytes();
	// A directory that only looks like an archive by its name, for the "is not a file" refusal.
	fs::create_directories("pm_bad/dir.bnp");
	// Three bytes short, so the end of the archive is damaged.
	VXTEST::writeBytes("pm_bad/cut.bnp", good.substr(0, good.size() - 3));
	std::string corrupt = good;
	// Unlike the cut archive, this one keeps its full length.
	corrupt[corrupt.size() - 4] = char(0x7f); // table position beyond the file
	VXTEST::writeBytes("pm_bad/corrupt.bnp", corrupt);

	CFileContainer c;
	VXTEST::CTextLogCapture log;
	c.addSearchBigFile("", false, false);
	EXPECT_TRUE(log.contains("PATH: CPath::addSearchBigFile(, 0, 0): can't add empty file, skip it"));
	c.addSearchBigFile("pm_bad/none.bnp", true, false);
	EXPECT_TRUE(
	    log.contains("PATH: CPath::addSearchBigFile(pm_bad/none.bnp, 1, 0): 'pm_bad/none.bnp' is not found, skip it"));
	c.addSearchBigFile("pm_bad/dir.bnp", false, true);
	EXPECT_TRUE(
	    log.contains("PATH: CPath::addSearchBigFile(pm_bad/dir.bnp, 0, 1): 'pm_bad/dir.bnp' is not a file, skip it"));
	for (const char* bad : {"pm_bad/cut.bnp", "pm_bad/corrupt.bnp"})
	{
		c.addSearchBigFile(bad, false, false);
		EXPECT_TRUE(
		    log.contains(std::string("PATH: CPath::addSearchBigFile(") + bad + ", 0, 0): can't add the big file"));
	}
	// Each refusal is complete: no entry and no archive name was left in the map.
	EXPECT_TRUE(allNames(c).empty());

	// An entry whose archive the reader no longer knows keeps its name in the packed form.
	VXTEST::writeBytes("pm_bad/gone.bnp", good);
	c.addSearchBigFile("pm_bad/gone.bnp", false, false);
	EXPECT_EQ(c.lookup("a.txt"), "gone.bnp@a.txt");
	// Takes the archive out of the reader behind the container's back, so the container still
	// lists entries the reader cannot find.
	CBigFile::getInstance().remove("gone.bnp");
	c.memoryCompress();
	EXPECT_TRUE(log.contains("memoryCompress: failed to find named file in big file: gone.bnp@"));
	// Packing reports the problem but loses nothing: the lookup gives the same place as before, in
	// any case.
	EXPECT_EQ(c.lookup("a.txt"), "gone.bnp@a.txt");
	EXPECT_EQ(c.lookup("B.TXT"), "gone.bnp@b.txt");
}

TEST(PathMaintenance, XmlPackEntries)
{
	VXTEST::ensureContext();
	touch("pm_pack/d/p.xml_pack", "<vyx:packed_xml>\n<vyx:xml_file name=\"A.xml\">\n<a/>\n</vyx:xml_file>\n"
	                              "</vyx:packed_xml>\n");
	CFileContainer c;
	c.remapExtension("xml", "cfg", true);
	c.addSearchPath("pm_pack", true, false);
	// The name is matched in lower case, while the part after @@ keeps the spelling used inside
	// the pack.
	EXPECT_EQ(c.lookup("a.xml"), "pm_pack/d/p.xml_pack@@A.xml");
	EXPECT_EQ(c.lookup("a.cfg"), "pm_pack/d/p.xml_pack@@A.xml");
	EXPECT_EQ(c.lookup("p.xml_pack"), "pm_pack/d/p.xml_pack");
	// The content is what stands between the entry's tags, without the line break after the
	// opening tag.
	EXPECT_EQ(readWhole(c.lookup("a.xml")), "<a/>\n");

	VXTEST::CTextLogCapture log;
	// Neither the entry nor the pack is closed, so the whole pack is refused and b.xml stays
	// unknown although its header is there.
	touch("pm_pack/broken.xml_pack", "<vyx:packed_xml>\n<vyx:xml_file name=\"b.xml\">\n");
	c.addSearchXmlpackFile("pm_pack/broken.xml_pack", false, false);
	EXPECT_TRUE(
	    log.contains("PATH: CPath::addSearchXmlpackFile(pm_pack/broken.xml_pack, 0, 0): can't add the xml pack file"));
	EXPECT_EQ(c.lookup("b.xml", false, false), "");
	c.addSearchXmlpackFile("pm_pack/none.xml_pack", false, false);
	EXPECT_TRUE(log.contains("'pm_pack/none.xml_pack' is not found, skip it"));
}

TEST(PathMaintenance, DisplayClearAndQuietDuplicates)
{
	VXTEST::ensureContext();
	touch("pm_disp/d/x.tga");
	touch("pm_disp/e/x.tga");
	CFileContainer c;
	c.addSearchPath("pm_disp/d", false, false);
	VXTEST::CCapture info(InfoLog.getLog());
	c.display();
	// The whole output is compared, so wording, padding and order all count. The last column is
	// only the directory, and an empty table still prints its heading.
	const std::vector<std::string> expected = {
	    "PATH: Contents of the map:\n",
	    "PATH: filename                  ext   remap full path\n",
	    "PATH: ----------------------------------------------------\n",
	    "PATH: x.tga                     tga   0     pm_disp/d/\n",
	    "PATH: \n",
	    "PATH: Contents of the alternative directory:\n",
	    "PATH: \n",
	    "PATH: Contents of the remapped entension table:\n",
	    "PATH: End of display\n",
	};
	EXPECT_EQ(info.Lines, expected);

	VXTEST::CCapture warnings(WarningLog.getLog());
	// Has to be set before the second directory is added, since the warning would come while its
	// files go in.
	c.quietDuplicate("x.tga");
	c.addSearchPath("pm_disp/e", false, false);
	EXPECT_FALSE(warnings.contains("already inserted"));
	// Between two files on disk the first one registered keeps the name.
	EXPECT_EQ(c.lookup("x.tga"), "pm_disp/d/x.tga");

	c.addSearchPath("pm_disp/e", false, true);
	// The alternative directories are kept apart from the map, as the display shows, so each has
	// its own clear.
	c.clearAltPaths();
	c.clearMap();
	EXPECT_TRUE(allNames(c).empty());
	EXPECT_EQ(c.lookup("x.tga", false, false), "");
}

TEST(PathMaintenance, StaticFaceForwardsToTheContextDatabase)
{
	// The static functions share one database. A remap and a path set through them have to show up
	// in each other's results, and in the instance that getInstance returns.
	VXTEST::ensureContext();
	touch("pm_static/x.dds", "dds");
	CPath::remapExtension("DDS", "TGA", true);
	CPath::addSearchPath("pm_static", false, false);
	EXPECT_EQ(CPath::lookup("x.tga"), "pm_static/x.dds");
	CPath::memoryCompress();
	EXPECT_TRUE(CPath::getInstance().isMemoryCompressed());
	EXPECT_EQ(CPath::lookup("X.TGA"), "pm_static/x.dds");
	// Expands first, since the packed form refuses changes, and then empties the shared database
	// before releasing it.
	CPath::memoryExpand();
	CPath::quietDuplicate("x.dds");
	CPath::clearAltPaths();
	CPath::clearMap();
	EXPECT_EQ(CPath::lookup("x.tga", false, false), "");
	CPath::releaseInstance();
}
