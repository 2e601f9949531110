// The Stelvane script functions on the host stand-in: arguments, configuration and messages,
// zone and material exports, checks and their reports, grid queries.
#include <algorithm>
#include <limits>

#include "stelvane_fixture.h"

#include <unistd.h>

#include "export_vyx.h"
#include "kest_zone_bank.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/i_xml.h"
#include "win/registry.h"

using namespace VXSTELVANETEST;
using namespace VXKEST;

extern "C"
{
	const char* LibDescription();
	int LibNumberClasses();
	ClassDesc* LibClassDesc(int i);
	ULONG LibVersion();
}

namespace
{

constexpr uint32_t FullMaskProperty = 0x4FFF757A;

class StelvaneScriptTest : public CStelvaneTest
{
protected:
	bool logged(const std::string& text) const { return warned("KEST ERROR : " + text); }
	static bool said(const std::string& text)
	{
		for (const std::string& l : lines())
			if (l.find(text) != std::string::npos)
				return true;
		return false;
	}
	// The element file read back.
	static CKestZoneBankElement element(const fs::path& file)
	{
		CKestZoneBankElement e;
		VXMISC::CIFile f;
		EXPECT_TRUE(f.open(file.string())) << file;
		VXMISC::CIXml xml;
		xml.init(f);
		e.serial(xml);
		return e;
	}
	static Point3 fpoVertex(INode* n, int i) { return static_cast<FPO*>(n->GetObjectRef())->patch.verts[size_t(i)].p; }
	Value* exportZone(INode* n, const std::string& file, std::vector<Value*> categories = {}, bool snapshot = false)
	{
		return call("VyxKestExportZone",
		            {node(n), str(file), array(std::move(categories)), false_value, bool_result(snapshot)});
	}
	// One cell of three quads a cell tall: its sides along y have no vertex between their corners.
	static FPO* thinZone()
	{
		return zoneOfQuads({{{{0, 0}, {1, 0}, {1, 3}, {0, 3}}},
		                    {{{1, 0}, {2, 0}, {2, 3}, {1, 3}}},
		                    {{{2, 0}, {3, 0}, {3, 3}, {2, 3}}}});
	}
	Value* nonPatchNode()
	{
		INode* n = Ip->CreateObjectNode(CreateNewTriObject());
		n->SetName("tri");
		return node(n);
	}
};

// One row of quads three units high between the given x.
std::vector<VXPATCHTEST::TQuad> quadsBetween(const std::vector<int>& x)
{
	std::vector<VXPATCHTEST::TQuad> quads;
	for (size_t i = 0; i + 1 < x.size(); ++i)
		quads.push_back({{{x[i], 0}, {x[i + 1], 0}, {x[i + 1], 3}, {x[i], 3}}});
	return quads;
}

} // namespace

TEST_F(StelvaneScriptTest, EntryPointsAndArgumentErrors)
{
	EXPECT_STREQ(LibDescription(), "Vyx Stelvane utility");
	EXPECT_EQ(LibNumberClasses(), 0);
	EXPECT_EQ(LibClassDesc(0), nullptr);
	EXPECT_EQ(LibVersion(), 0x27101700u);
	const std::vector<std::string> names = Primitive::Names();
	for (const char* n : {"VyxKestExportMaterial", "VyxKestExportTransition", "VyxKestExportZone",
	                      "VyxKestGetErrorZoneTemplate", "VyxKestGetSnap", "VyxKestGetCellSize",
	                      "VyxKestCheckZoneWithMaterial", "VyxKestCheckZoneWithTransition", "VyxKestGetErrorString",
	                      "VyxKestSetDirectory", "VyxKestGetZoneMask", "VyxKestMakeSnapShot", "VyxKestGetZoneSize"})
		EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;

	try
	{
		call("VyxKestGetSnap", {integer(1)});
		ADD_FAILURE();
	}
	catch (const ArgCountError& e)
	{
		EXPECT_NE(std::string(e.what()).find("get_snap"), std::string::npos);
		EXPECT_EQ(e.Expected, 0);
		EXPECT_EQ(e.Given, 1);
	}
	EXPECT_THROW(call("VyxKestGetZoneMask", {str("x")}), ArgCountError);
	try
	{
		call("VyxKestGetZoneSize", {str("x"), array(), array(), array(), array(), false_value});
		ADD_FAILURE();
	}
	catch (const TypeError& e)
	{
		EXPECT_NE(
		    std::string(e.what()).find(
		        "VyxKestGetZoneMask [Object] [minx Array] [maxy Array] [miny Array] [maxy Array] [Error in dialog]"),
		    std::string::npos);
	}
	// Each category is an array of strings.
	INode* z = addZone("z", {{0, 0}});
	EXPECT_THROW(exportZone(z, "a.kestzone", {str("material")}), TypeError);
	EXPECT_THROW(exportZone(z, "a.kestzone", {array({str("material"), integer(2)})}), TypeError);
	EXPECT_THROW(call("VyxKestSetDirectory", {integer(2)}), TypeError);
}

TEST_F(StelvaneScriptTest, ConfigurationAndMessages)
{
	Value* snap = call("VyxKestGetSnap", {});
	ASSERT_TRUE(is_float(snap));
	EXPECT_FLOAT_EQ(snap->to_float(), 0.1f);
	EXPECT_FLOAT_EQ(call("VyxKestGetCellSize", {})->to_float(), 3.f);

	// The user's own stelvane.cfg, in the registry's folder, comes before the one beside the library.
	const fs::path own = fs::path(VXWIN::CRegistry::defaultStorageFile()).parent_path() / "stelvane.cfg";
	fs::create_directories(own.parent_path());
	std::ofstream(own) << "cell_size = 5.0;\nsnap = 0.2;\nzone_snapeshot_res = 64;\nprimitive_class_filename = \"\";\n";
	EXPECT_FLOAT_EQ(call("VyxKestGetCellSize", {})->to_float(), 5.f);
	EXPECT_FLOAT_EQ(call("VyxKestGetSnap", {})->to_float(), 0.2f);
	fs::remove(own);
	EXPECT_FLOAT_EQ(call("VyxKestGetCellSize", {})->to_float(), 3.f);

	// Without stelvane.cfg: the configuration's message on a line of its own, no window.
	fs::remove(pluginDir() / "stelvane.cfg");
	EXPECT_EQ(call("VyxKestGetCellSize", {}), undefined);
	ASSERT_EQ(lines().size(), 1u);
	EXPECT_EQ(lines()[0].rfind("Error loading the config file stelvane.cfg: ", 0), 0u) << lines()[0];
	EXPECT_TRUE(Boxes.Calls.empty());
	EXPECT_TRUE(logged("Error loading the config file stelvane.cfg: "));

	// A key missing, for a function that makes no snapshot: the caller's message follows.
	std::ofstream(pluginDir() / "stelvane.cfg") << "cell_size = 2.0;\nsnap = 0.1;\nprimitive_class_filename = \"\";\n";
	theListener().Clear();
	INode* z = addZone("z", {{0, 0}});
	EXPECT_EQ(call("VyxKestGetZoneMask", {node(z), array(), array(), array(), false_value}), false_value);
	ASSERT_EQ(lines().size(), 2u);
	EXPECT_NE(lines()[0].find("zone_snapeshot_res"), std::string::npos) << lines()[0];
	EXPECT_EQ(lines()[1], "Error: can't load the config file stelvane.cfg");
	writeConfig();

	// In a dialog: a box owned by the host's window, nothing in the listener, the log all the same.
	theListener().Clear();
	EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {nonPatchNode(), str(""), true_value}), false_value);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Error: can't convert the object in 3ds Vyx patch mesh object");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Kest check zone");
	EXPECT_EQ(Boxes.Calls[0].Type, 0x30u);
	EXPECT_TRUE(lines().empty());
	EXPECT_TRUE(logged("Error: can't convert the object in 3ds Vyx patch mesh object"));
}

TEST_F(StelvaneScriptTest, ZoneExportWritesTheZoneAndItsElement)
{
	registerBank();
	const fs::path d = freshDir("export", {"zones", "zoneKests", "zoneBitmaps"});
	INode* square = addZone("square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
	// Both separators in, "/" out; the given file itself is not written.
	const std::string name = d.string() + "\\g.kestzone";
	ASSERT_EQ(exportZone(square, name, {array({str("Material"), str("Grass")}), array({str("zone"), str("G")})}),
	          true_value)
	    << theListener().Text();
	EXPECT_EQ(filesIn(d), (std::set<std::string>{"zones/g.zone", "zoneKests/g.kestzone"}));
	CKestZoneBankElement e = element(d / "zoneKests" / "g.kestzone");
	EXPECT_EQ(e.getCategories(),
	          (std::map<std::string, std::string>{
	              {"material", "grass"}, {"zone", "g"}, {"filled", "yes"}, {"square", "yes"}, {"size", "2x2"}}));
	EXPECT_EQ(e.getMask(), std::vector<bool>(4, true));
	EXPECT_EQ(e.getSizeX(), 2);

	// Three cells of a 2 x 2 box; the script's own "filled" wins over the computed one.
	INode* l = addZone("l", {{0, 0}, {1, 0}, {0, 1}});
	ASSERT_EQ(exportZone(l, (d / "l.kestzone").string()), true_value) << theListener().Text();
	e = element(d / "zoneKests" / "l.kestzone");
	EXPECT_EQ(e.getCategory("filled"), "no");
	EXPECT_EQ(e.getCategory("square"), "yes");
	EXPECT_EQ(e.getCategory("size"), "2x2");
	EXPECT_EQ(e.getMask(), (std::vector<bool>{true, true, true, false}));
	ASSERT_EQ(exportZone(l, (d / "l2.kestzone").string(), {array({str("filled"), str("Maybe")})}), true_value);
	EXPECT_EQ(element(d / "zoneKests" / "l2.kestzone").getCategory("filled"), "maybe");
	// A row of three.
	INode* row = addZone("row", {{0, 0}, {1, 0}, {2, 0}});
	ASSERT_EQ(exportZone(row, (d / "row.kestzone").string()), true_value);
	EXPECT_EQ(element(d / "zoneKests" / "row.kestzone").getCategory("square"), "no");
	EXPECT_EQ(element(d / "zoneKests" / "row.kestzone").getCategory("size"), "3x1");

	// The full-rectangle property: no template test, every cell set.
	CExportVyx::setScriptAppData(*l, FullMaskProperty, 1);
	LastErrorReports[0].mainCode = 12;
	ASSERT_EQ(exportZone(l, (d / "lfull.kestzone").string()), true_value);
	e = element(d / "zoneKests" / "lfull.kestzone");
	EXPECT_EQ(e.getMask(), std::vector<bool>(4, true));
	EXPECT_EQ(e.getCategory("filled"), "yes");
	EXPECT_EQ(LastErrorReports[0].mainCode, 12);
	EXPECT_TRUE(lines().empty()) << theListener().Text();
}

TEST_F(StelvaneScriptTest, ZoneExportFailures)
{
	INode* z = addZone("z", {{0, 0}});
	const fs::path d = freshDir("export_fail", {"zones", "zoneKests"});
	// No bank chosen: said so, nothing written.
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"no tile bank chosen: VyxSetTileBank first"});
	EXPECT_TRUE(logged("no tile bank chosen: VyxSetTileBank first"));
	EXPECT_TRUE(filesIn(d).empty());
	// A bank that is not there is named.
	SetBankPathInRegistry((d / "gone.bank").string());
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(),
	          std::vector<std::string>{"Can't open the bank file " + (d / "gone.bank").string() + " for reading."});
	// One that is there but is no plain file says why.
	fs::create_directories(d / "folder.bank");
	SetBankPathInRegistry((d / "folder.bank").string());
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Can't open the bank file " + (d / "folder.bank").string() +
	                                            " for reading. (it is a folder)"});
	fs::remove(d / "folder.bank");
	// A pipe too, and what the file layer would say of it is not logged beside.
	ASSERT_EQ(::mkfifo((d / "pipe.bank").c_str(), 0600), 0);
	SetBankPathInRegistry((d / "pipe.bank").string());
	theListener().Clear();
	Warnings.clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Can't open the bank file " + (d / "pipe.bank").string() +
	                                            " for reading. (it is no plain file)"});
	EXPECT_FALSE(warned("Size of file")) << theListener().Text();
	fs::remove(d / "pipe.bank");

	// A zone off the grid: the node, the cells it misses and where its border lies.
	theListener().Clear();
	INode* ridge = addZone("Ridge", {{0, 0}, {1, 0}});
	ridge->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
	EXPECT_EQ(exportZone(ridge, (d / "r.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"patch Ridge lies outside the cell (0,0)-(6,3): its border (1,0)-(7,3) "
	                                            "is off the grid of 3-unit cells"});
	theListener().Clear();
	ridge->SetNodeTM(0, TransMatrix(Point3(-1.2f, -6, 0)));
	EXPECT_EQ(exportZone(ridge, (d / "r.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"patch Ridge lies outside the cell (0,-6)-(6,-3): its border "
	                                            "(-1.2,-6)-(4.8,-3) is off the grid of 3-unit cells"});
	// One inside its cell that does not fill it is told so, not as lying outside it.
	INode* inner = addQuads("Inner", zoneOfQuads({{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}}));
	theListener().Clear();
	EXPECT_EQ(exportZone(inner, (d / "inner.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"patch Inner lies inside the cell (0,0)-(3,3) without filling it: its "
	                                            "border (0,0)-(2,2) is off the grid of 3-unit cells"});
	// One that passes its cell's top lies outside it.
	INode* tall = addQuads("Tall", zoneOfQuads({{{{0, 0}, {2, 0}, {2, 4}, {0, 4}}}}));
	theListener().Clear();
	EXPECT_EQ(exportZone(tall, (d / "tall.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"patch Tall lies outside the cell (0,0)-(3,3): its border (0,0)-(2,4) "
	                                            "is off the grid of 3-unit cells"});
	// On the grid's cells below 0, which no element's mask holds, full rectangle or not.
	INode* low = addZone("Low", {{0, 0}});
	struct Below
	{
		Point3 At;
		bool Full;
		const char* Told;
	};
	for (const Below& b : {Below{{-3, -3, 0}, false, "(-3,-3)-(0,0)"}, Below{{0, -3, 0}, false, "(0,-3)-(3,0)"},
	                       Below{{-3, 0, 0}, true, "(-3,0)-(0,3)"}})
	{
		theListener().Clear();
		low->SetNodeTM(0, TransMatrix(b.At));
		CExportVyx::setScriptAppData(*low, FullMaskProperty, b.Full ? 1 : 0);
		EXPECT_EQ(exportZone(low, (d / "low.kestzone").string()), false_value) << b.Told;
		EXPECT_EQ(lines(), std::vector<std::string>{"patch Low lies outside the cell (0,0)-(3,3): its border " +
		                                            std::string(b.Told) +
		                                            " is on cells below 0, where the grid of 3-unit cells starts"});
	}
	// One patch a cell is a zone; a side slanting from one x grid line to another is refused,
	// telling which, and the report keeps its code.
	INode* one = addQuads("One", zoneOfQuads({{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}}}));
	registerBank();
	theListener().Clear();
	EXPECT_EQ(exportZone(one, (d / "one.kestzone").string()), true_value) << theListener().Text();
	EXPECT_EQ(filesIn(d), (std::set<std::string>{"zoneKests/one.kestzone", "zones/one.zone"}));
	fs::remove_all(d / "zones");
	fs::remove_all(d / "zoneKests");
	SetBankPathInRegistry((d / "gone.bank").string());
	INode* slant = addQuads("Slant", zoneOfQuads({{{{0, 0}, {3, 1}, {3, 3}, {0, 3}}}}));
	theListener().Clear();
	EXPECT_EQ(exportZone(slant, (d / "slant.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"patch Slant is no zone of the grid: its border goes from vertex 1 "
	                                            "at (0,0) straight to vertex 2 at (3,1): a side between two x "
	                                            "grid lines must lie on a y grid line"});
	EXPECT_EQ(call("VyxKestGetErrorZoneTemplate", {array(), array(), array(), integer(1)})->to_int(),
	          CKestErrorReport::VertexListInvalid + 1);
	// Sides whose vertices pass over a grid corner: the corners missing are named, between the
	// corners they lie between.
	struct Gap
	{
		std::vector<VXPATCHTEST::TQuad> Quads;
		const char* Told;
	};
	for (const Gap& g : {Gap{quadsBetween({0, 2, 4, 6}), "(at (3,3), between vertex 4 at (0,3) and vertex 8 at (6,3))"},
	                     Gap{{{{{0, 0}, {1, 0}, {1, 4}, {0, 4}}},
	                          {{{1, 0}, {3, 0}, {3, 4}, {1, 4}}},
	                          {{{0, 4}, {1, 4}, {1, 9}, {0, 9}}},
	                          {{{1, 4}, {3, 4}, {3, 9}, {1, 9}}}},
	                         "(at (3,3) and (3,6), between vertex 5 at (3,0) and vertex 9 at (3,9))"},
	                     Gap{quadsBetween({0, 2, 4, 8, 10, 14, 15}),
	                         "(at (3,3) to (12,3), between vertex 4 at (0,3) and vertex 14 at (15,3))"}})
	{
		INode* gap = addQuads("Gap", zoneOfQuads(g.Quads));
		theListener().Clear();
		EXPECT_EQ(exportZone(gap, (d / "gap.kestzone").string()), false_value);
		EXPECT_EQ(lines(),
		          std::vector<std::string>{"patch Gap is no zone of the grid: A corner is missing in this edge " +
		                                   std::string(g.Told)});
		Ip->DeleteNode(gap);
	}
	EXPECT_TRUE(filesIn(d).empty());

	registerBank(false);
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string(), {array({str("a"), str("b"), str("c")})}), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Error: category arguments are not 2 strings"});
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string(), {}, true), false_value);
	EXPECT_TRUE(said("Can't open the farbank file ")) << theListener().Text();
	EXPECT_TRUE(said("kest.farbank for reading.")) << theListener().Text();
	EXPECT_TRUE(filesIn(d).empty());
	// One that is there but cannot be read says why.
	std::ofstream(VXTEST::workDir() / "banks" / "kest.farbank").close();
	theListener().Clear();
	Warnings.clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string(), {}, true), false_value);
	EXPECT_TRUE(said("kest.farbank for reading. (the file is empty)")) << theListener().Text();
	EXPECT_FALSE(warned("Size of file")) << theListener().Text();
	EXPECT_TRUE(filesIn(d).empty());
	// A damaged far bank is named as the bank that failed, not the tile bank beside it.
	const std::string farBank = (VXTEST::workDir() / "banks" / "kest.farbank").string();
	std::ofstream(farBank, std::ios::binary) << "FAR_BANK\x01";
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string(), {}, true), false_value);
	EXPECT_TRUE(said("Error while loading the file bank " + farBank + " : ")) << theListener().Text();
	EXPECT_TRUE(filesIn(d).empty());
	// A far bank where the tile bank should be is told as what it holds.
	const std::string tileBank = (VXTEST::workDir() / "banks" / "far.bank").string();
	{
		VX3D::CTileFarBank far;
		VXMISC::COFile f(tileBank);
		far.serial(f);
	}
	SetBankPathInRegistry(tileBank);
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (d / "g.kestzone").string(), {}, true), false_value);
	EXPECT_TRUE(said("Error while loading the file bank " + tileBank + " : " + tileBank +
	                 " is no tile bank: it holds a far tile bank"))
	    << theListener().Text();
	EXPECT_TRUE(filesIn(d).empty());
	registerBank(false);

	// No zones directory: said, false, and no element for a zone that is not there.
	const fs::path noZones = freshDir("export_nozones", {"zoneKests"});
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (noZones / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Can't open the Vyx zone file " +
	                                            (noZones / "zones" / "g.zone").string() + " for writing."});
	// The log, which a batch host tells on the failure line, has the cause and where the folder is named.
	EXPECT_TRUE(warned("Cannot write '" + (noZones / "zones" / "g.zone").string() + "': No such file or directory"));
	EXPECT_TRUE(warned("VyxKestSetDirectory names the folder that holds zones/, zoneBitmaps/ and zoneKests/"));
	EXPECT_TRUE(filesIn(noZones).empty());
	// No zoneKests directory: false, the zone written.
	const fs::path noKests = freshDir("export_nokests", {"zones"});
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (noKests / "g.kestzone").string()), false_value);
	EXPECT_TRUE(said("Can't open the kestzone file ")) << theListener().Text();
	EXPECT_EQ(filesIn(noKests), std::set<std::string>{"zones/g.zone"});
	// A folder of a file's name does not open, as a file that cannot be made, and nothing is left
	// beside it.
	const fs::path blockedZone = freshDir("export_blocked_zone", {"zones/g.zone", "zoneKests"});
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (blockedZone / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Can't open the Vyx zone file " +
	                                            (blockedZone / "zones" / "g.zone").string() + " for writing."});
	EXPECT_TRUE(warned("Cannot write '" + (blockedZone / "zones" / "g.zone").string() + "': it is a folder"));
	EXPECT_TRUE(filesIn(blockedZone).empty());
	const fs::path blockedElement = freshDir("export_blocked_element", {"zones", "zoneKests/g.kestzone"});
	theListener().Clear();
	EXPECT_EQ(exportZone(z, (blockedElement / "g.kestzone").string()), false_value);
	EXPECT_EQ(lines(),
	          std::vector<std::string>{"Can't open the kestzone file " +
	                                   (blockedElement / "zoneKests" / "g.kestzone").string() + " for writing."});
	EXPECT_EQ(filesIn(blockedElement), std::set<std::string>{"zones/g.zone"});

	// A vertex that is not a number: refused, naming it, before any file is written.
	registerBank();
	const fs::path unsound = freshDir("export_unsound", {"zones", "zoneKests", "zoneBitmaps"});
	INode* nan = addZone("Nan", {{0, 0}});
	static_cast<FPO*>(nan->GetObjectRef())->patch.verts[1].p.z = std::numeric_limits<float>::quiet_NaN();
	theListener().Clear();
	EXPECT_EQ(exportZone(nan, (unsound / "n.kestzone").string(), {}, true), false_value);
	EXPECT_EQ(lines(), (std::vector<std::string>{"$Nan is not exported: its vertex 2 is not finite",
	                                             "Error: can't export the Vyx zone, check bind errors."}));
	EXPECT_TRUE(filesIn(unsound).empty());

	// Not a patch object, or no node object at all.
	theListener().Clear();
	EXPECT_EQ(call("VyxKestExportZone", {nonPatchNode(), str("x.kestzone"), array(), false_value, false_value}),
	          false_value);
	EXPECT_TRUE(said("Error: can't convert the object in 3ds Vyx patch mesh object"));
}

TEST_F(StelvaneScriptTest, ChecksLeaveTheirReportsForTheScript)
{
	INode* z = addZone("z", {{0, 0}});
	ASSERT_EQ(call("VyxKestCheckZoneWithMaterial", {node(z), str(""), false_value}), true_value);
	Array *codes = array(), *ids = array(), *messages = array();
	Value* main = call("VyxKestGetErrorZoneTemplate", {codes, ids, messages, integer(1)});
	EXPECT_EQ(main->to_int(), 1);
	// Sixteen vertices: the twelve of the border noted 7, the four inner ones 6.
	ASSERT_EQ(codes->size(), 16);
	for (int i = 1; i <= 16; ++i)
	{
		EXPECT_EQ(ids->get(i)->to_int(), i);
		const Point3 p = fpoVertex(z, i - 1);
		const bool middle = p.x > 0 && p.x < 3 && p.y > 0 && p.y < 3;
		EXPECT_EQ(codes->get(i)->to_int(), middle ? 6 : 7) << i;
		EXPECT_STREQ(messages->get(i)->to_string(), "[KEST DEBUG] Opened edge");
	}
	// Again into the same arrays: appended.
	call("VyxKestGetErrorZoneTemplate", {codes, ids, messages, integer(1)});
	EXPECT_EQ(codes->size(), 32);
	// Indices beyond the slots read the nearest one.
	LastErrorReports[8].clear();
	LastErrorReports[8].mainCode = 5;
	EXPECT_EQ(call("VyxKestGetErrorZoneTemplate", {array(), array(), array(), integer(-5)})->to_int(), 1);
	EXPECT_EQ(call("VyxKestGetErrorZoneTemplate", {array(), array(), array(), integer(std::numeric_limits<int>::min())})
	              ->to_int(),
	          1);
	EXPECT_EQ(call("VyxKestGetErrorZoneTemplate", {array(), array(), array(), integer(12)})->to_int(), 6);

	struct Text
	{
		int Code;
		const char* Text;
	};
	for (const Text& t : {Text{1, "No error"}, Text{3, "Opened edges detected"}, Text{17, "Unknown error"},
	                      Text{0, "Unknown error"}, Text{18, "Unknown error"}})
		EXPECT_STREQ(call("VyxKestGetErrorString", {integer(t.Code)})->to_string(), t.Text) << t.Code;

	EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {node(z), str("missing.material"), false_value}), false_value);
	EXPECT_TRUE(said("Can't open the zone template file missing.material for reading."));
	EXPECT_EQ(call("VyxKestCheckZoneWithTransition", {node(z), str("missing.transition"), integer(3), false_value}),
	          false_value);
	EXPECT_TRUE(said("Can't open the transition template file missing.transition for reading."));
	// A number outside the table is refused before anything is read.
	theListener().Clear();
	EXPECT_EQ(call("VyxKestCheckZoneWithTransition", {node(z), str("missing.transition"), integer(9), false_value}),
	          false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Error: the transition number must be 0~8"});
}

TEST_F(StelvaneScriptTest, MaterialExportAndCheck)
{
	INode* z = addZone("z", {{0, 0}});
	const fs::path d = freshDir("material");
	const std::string file = d.string() + "\\grass.material";
	EXPECT_EQ(call("VyxKestExportMaterial", {node(z), str(file), true_value, false_value}), true_value);
	EXPECT_TRUE(filesIn(d).empty());
	ASSERT_EQ(call("VyxKestExportMaterial", {node(z), str(file), false_value, false_value}), true_value)
	    << theListener().Text();
	EXPECT_EQ(filesIn(d), (std::set<std::string>{"grass.material", "grass.zone"}));
	EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {node(z), str((d / "grass.material").string()), false_value}),
	          true_value);
	// Two cells: six sides, each the material's edge.
	INode* two = addZone("two", {{0, 0}, {1, 0}});
	EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {node(two), str((d / "grass.material").string()), false_value}),
	          true_value);
	// But no material of six sides: no message, the report for the script and the reason on the log.
	theListener().Clear();
	EXPECT_EQ(call("VyxKestExportMaterial", {node(two), str((d / "two.material").string()), true_value, false_value}),
	          false_value);
	EXPECT_EQ(call("VyxKestGetErrorZoneTemplate", {array(), array(), array(), integer(1)})->to_int(), 9);
	EXPECT_TRUE(lines().empty()) << theListener().Text();
	EXPECT_TRUE(warned("patch two is no material: " + std::string(CKestErrorReport::getErrorText(8))));
	// A zone that does not fit the material: false, no message, why on the log: the side whose
	// vertex count differs, or the vertex that differs.
	INode* thin = addQuads("thin", thinZone());
	INode* bump = addZone("bump", {{0, 0}});
	FPO* bumped = static_cast<FPO*>(bump->GetObjectRef());
	const int raised = VXPATCHTEST::vertexAt(bumped->patch, 2, 3);
	bumped->patch.verts[size_t(raised)].p.z = 1;
	theListener().Clear();
	for (INode* n : {thin, bump})
		EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {node(n), str((d / "grass.material").string()), false_value}),
		          false_value);
	EXPECT_TRUE(lines().empty()) << theListener().Text();
	EXPECT_TRUE(warned("patch thin does not fit the material: Not the same number of vertex (its side from (0,3) to "
	                   "(0,0) has 2 vertices, the material's edge 4)"));
	EXPECT_TRUE(warned("patch bump does not fit the material: Some vertices are not the same (vertex " +
	                   std::to_string(raised + 1) + " at (2,3))"));
	// Nor a zone off the grid.
	INode* off = addZone("off", {{0, 0}});
	off->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
	EXPECT_EQ(call("VyxKestExportMaterial", {node(off), str((d / "off.material").string()), true_value, false_value}),
	          false_value);
	EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {node(off), str((d / "grass.material").string()), false_value}),
	          false_value);
	EXPECT_TRUE(lines().empty()) << theListener().Text();
	const std::vector<std::string> warnings = Warnings.texts();
	EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
	                        [](const std::string& w)
	                        { return w.find("patch off lies outside the cell (0,0)-(3,3)") != std::string::npos; }),
	          2);
	// Nor one whose vertex or placement is no number: refused with the reason, no assertion.
	INode* nan = addZone("nan", {{0, 0}});
	static_cast<FPO*>(nan->GetObjectRef())->patch.verts[1].p.z = std::numeric_limits<float>::quiet_NaN();
	INode* away = addZone("away", {{0, 0}});
	away->SetNodeTM(0, TransMatrix(Point3(std::numeric_limits<float>::infinity(), 0, 0)));
	for (INode* n : {nan, away})
	{
		const VXTEST::CAssertCounter asserts;
		EXPECT_EQ(
		    call("VyxKestExportMaterial", {node(n), str((d / "nan.material").string()), false_value, false_value}),
		    false_value);
		EXPECT_EQ(call("VyxKestCheckZoneWithMaterial", {node(n), str((d / "grass.material").string()), false_value}),
		          false_value);
		EXPECT_EQ(asserts.count(), 0u);
	}
	EXPECT_TRUE(warned("patch nan: its vertex 2 is not finite"));
	EXPECT_TRUE(warned("patch away: its transform is not finite"));
	EXPECT_FALSE(fs::exists(d / "nan.material"));

	// In a directory that does not exist: said, and no zone file left either.
	EXPECT_EQ(
	    call("VyxKestExportMaterial", {node(z), str((d / "no" / "g.material").string()), false_value, false_value}),
	    false_value);
	EXPECT_TRUE(said("Can't open the file " + (d / "no" / "g.material").string() + " for writing."));
	EXPECT_EQ(filesIn(d).size(), 2u);
	EXPECT_EQ(call("VyxKestExportMaterial", {nonPatchNode(), str(file), false_value, true_value}), false_value);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Kest export material");
}

TEST_F(StelvaneScriptTest, TransitionExportAndCheck)
{
	const fs::path d = freshDir("transition");
	INode* z = addZone("z", {{0, 0}});
	ASSERT_EQ(call("VyxKestExportMaterial", {node(z), str((d / "sand.material").string()), false_value, false_value}),
	          true_value);
	const std::string sand = (d / "sand.material").string();
	std::vector<Value*> nine;
	for (int i = 0; i < 9; ++i)
		nine.push_back(node(addZone(("c" + std::to_string(i)).c_str(), {{0, 0}})));
	auto exportTransition = [&](std::vector<Value*> cells, bool checkOnly, const std::string& second)
	{
		return call("VyxKestExportTransition", {array(std::move(cells)), str((d / "sand_grass.transition").string()),
		                                        str(sand), str(second), bool_result(checkOnly), false_value});
	};
	EXPECT_EQ(exportTransition(std::vector<Value*>(nine.begin(), nine.end() - 1), false, sand), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"Error: must have 9 cell in the node array"});
	// Cells that are no zones: no message for a cell, each one's reason on the log.
	theListener().Clear();
	std::vector<Value*> numbers = nine;
	numbers[0] = integer(1);
	numbers[3] = nonPatchNode();
	EXPECT_EQ(exportTransition(numbers, true, sand), false_value);
	EXPECT_TRUE(lines().empty()) << theListener().Text();
	EXPECT_TRUE(warned("cell 1: 1 is no landscape patch object"));
	EXPECT_TRUE(warned("cell 4: tri is no landscape patch object"));

	theListener().Clear();
	EXPECT_EQ(exportTransition(nine, false, (d / "grass.material").string()), false_value);
	EXPECT_TRUE(said("Can't open the file " + (d / "grass.material").string() + " for reading."));

	// One cell absent: the others are tested; it cannot be exported.
	std::vector<Value*> gap = nine;
	gap[4] = undefined;
	EXPECT_EQ(exportTransition(gap, true, sand), true_value) << theListener().Text();
	theListener().Clear();
	EXPECT_EQ(exportTransition(gap, false, sand), false_value);
	EXPECT_EQ(lines(), std::vector<std::string>{"All transition are not present. Can't export.."});
	EXPECT_TRUE(warned("cell 5: no zone given: a transition exports with its nine cells"));
	EXPECT_EQ(filesIn(d).size(), 2u);

	ASSERT_EQ(exportTransition(nine, false, sand), true_value) << theListener().Text();
	std::set<std::string> expected{"sand.material", "sand.zone", "sand_grass.transition"};
	for (int i = 0; i < 9; ++i)
		expected.insert("sand_grass-" + std::to_string(i) + ".zone");
	EXPECT_EQ(filesIn(d), expected);
	for (int n : {0, 4, 8})
		EXPECT_EQ(call("VyxKestCheckZoneWithTransition",
		               {node(z), str((d / "sand_grass.transition").string()), integer(n), false_value}),
		          true_value);
	// A zone that does not fit: why on the log.
	INode* thin = addQuads("thin", thinZone());
	EXPECT_EQ(call("VyxKestCheckZoneWithTransition",
	               {node(thin), str((d / "sand_grass.transition").string()), integer(4), false_value}),
	          false_value);
	EXPECT_TRUE(warned("patch thin does not fit transition zone 4: Not the same number of vertex (its side from (0,3) "
	                   "to (0,0) has 2 vertices, the transition's edge 4)"));
	// A material file is no transition file.
	theListener().Clear();
	EXPECT_EQ(call("VyxKestCheckZoneWithTransition", {node(z), str(sand), integer(0), false_value}), false_value);
	EXPECT_TRUE(said("Error while loading the file " + sand + " : ")) << theListener().Text();
}

TEST_F(StelvaneScriptTest, ZoneMaskAndSize)
{
	// Cell size 3: the zone of 2 x 1 cells with its lower-left corner at the origin.
	INode* z = addZone("z", {{0, 0}, {1, 0}});
	Array *mask = array(), *width = array(), *height = array();
	ASSERT_EQ(call("VyxKestGetZoneMask", {node(z), mask, width, height, false_value}), true_value)
	    << theListener().Text();
	EXPECT_EQ(width->get(1)->to_float(), 4.f);
	EXPECT_EQ(height->get(1)->to_float(), 3.f);
	ASSERT_EQ(mask->size(), 12);
	for (int i = 0; i < 12; ++i)
		EXPECT_EQ(mask->get(i + 1), bool_result(i == 5 || i == 6)) << i;
	call("VyxKestGetZoneMask", {node(z), mask, width, height, false_value});
	EXPECT_EQ(mask->size(), 24);
	EXPECT_EQ(width->size(), 2);

	std::vector<Array*> bounds{array(), array(), array(), array()};
	ASSERT_EQ(call("VyxKestGetZoneSize", {node(z), bounds[0], bounds[1], bounds[2], bounds[3], false_value}),
	          true_value);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(bounds[i]->get(1)->to_float(), (std::vector<float>{0, 2, 0, 1})[i]);

	// Moved by one cell along x.
	z->SetNodeTM(0, TransMatrix(Point3(3, 0, 0)));
	Array* movedWidth = array();
	call("VyxKestGetZoneMask", {node(z), array(), movedWidth, array(), false_value});
	EXPECT_EQ(movedWidth->get(1)->to_float(), 5.f);
	bounds = {array(), array(), array(), array()};
	call("VyxKestGetZoneSize", {node(z), bounds[0], bounds[1], bounds[2], bounds[3], false_value});
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(bounds[i]->get(1)->to_float(), (std::vector<float>{1, 3, 0, 1})[i]);
	// Below the origin: the cells it lies on, on that side of 0; the mask's first column and row
	// hold the cells at -1.
	z->SetNodeTM(0, TransMatrix(Point3(-6, -3, 0)));
	bounds = {array(), array(), array(), array()};
	call("VyxKestGetZoneSize", {node(z), bounds[0], bounds[1], bounds[2], bounds[3], false_value});
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ(bounds[i]->get(1)->to_float(), (std::vector<float>{-2, 0, -1, 0})[i]) << i;
	mask = array();
	width = array();
	call("VyxKestGetZoneMask", {node(z), mask, width, array(), false_value});
	EXPECT_EQ(width->get(1)->to_float(), 2.f);
	ASSERT_EQ(mask->size(), 4);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(mask->get(i + 1), bool_result(i == 0)) << i;
	EXPECT_TRUE(lines().empty()) << theListener().Text();
}

TEST_F(StelvaneScriptTest, SetDirectory)
{
	registerBank();
	const fs::path before = fs::current_path();
	const fs::path d = freshDir("cwd", {"zones", "zoneKests", "zoneBitmaps"});
	fs::current_path(d);
	INode* z = addZone("z", {{0, 0}});
	// A failed change keeps the folder and refuses the export that follows, naming the folder.
	const std::string nowhere = (VXTEST::workDir() / "nowhere").string();
	EXPECT_EQ(call("VyxKestSetDirectory", {str(nowhere)}), false_value);
	EXPECT_TRUE(logged("VyxKestSetDirectory: cannot enter " + nowhere + ": No such file or directory"));
	EXPECT_EQ(fs::current_path(), d);
	EXPECT_EQ(exportZone(z, "1_AA.kestzone"), false_value);
	EXPECT_TRUE(logged("Error: the export folder " + nowhere +
	                   " does not exist (VyxKestSetDirectory failed): nothing exported"));
	EXPECT_FALSE(fs::exists(d / "zones" / "1_AA.zone"));
	EXPECT_FALSE(fs::exists(d / "zoneKests" / "1_AA.kestzone"));
	EXPECT_EQ(call("VyxKestSetDirectory", {str(d.string())}), true_value);
	EXPECT_EQ(fs::current_path(), d);
	EXPECT_EQ(exportZone(z, "1_AA.kestzone"), true_value) << theListener().Text();
	EXPECT_TRUE(fs::exists(d / "zones" / "1_AA.zone"));
	EXPECT_TRUE(fs::exists(d / "zoneKests" / "1_AA.kestzone"));
	fs::current_path(before);
}

TEST_F(StelvaneScriptTest, ZoneTemplateOfANodeInWorldSpace)
{
	INode* z = addZone("z", {{0, 0}, {1, 0}});
	CKestConfig config;
	ASSERT_TRUE(CMaxToKest::loadConfig(config, Ip, false));
	FPO* fpo = static_cast<FPO*>(z->GetObjectRef());
	CZoneTemplate t;
	CKestErrorReport r;
	// The border only: the edges two patches share are left out.
	ASSERT_TRUE(CMaxToKest::makeZoneTemplate(z, fpo->patch, t, config, r, 0)) << r.mainCode;
	ASSERT_EQ(t.getEdges().size(), 6u);
	EXPECT_EQ(t.getEdges()[0].getRotation(), 3u);
	EXPECT_EQ(t.getEdges()[0].getOffsetY(), 1);

	// Mirrored: every border pair reversed, the loop runs the other way from the same corner.
	CExportVyx::setScriptAppData(*z, 0x4B805E6B, 1);
	ASSERT_TRUE(CMaxToKest::makeZoneTemplate(z, fpo->patch, t, config, r, 0)) << r.mainCode;
	EXPECT_EQ(t.getEdges()[0].getRotation(), 0u);
	EXPECT_EQ(t.getEdges()[0].getOffsetY(), 1);
	CExportVyx::setScriptAppData(*z, 0x4B805E6B, 0);

	// Moved half a cell: off the grid.
	z->SetNodeTM(0, TransMatrix(Point3(1.5f, 0, 0)));
	EXPECT_FALSE(CMaxToKest::makeZoneTemplate(z, fpo->patch, t, config, r, 0));
}
