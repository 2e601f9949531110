// The converter's script functions over tiles, its tile bank, the shared bank path and zone
// files, and the command-line host running them.
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <sys/stat.h>

#include "converter_fixture.h"
#include "host/scene_file.h"
#include "run_program.h"
#include "test_support.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/file.h"

namespace fs = std::filesystem;
using namespace VXCONVERTERTEST;

namespace
{

// Runs the script functions for tiles, tile banks and zone files in two ways: directly through
// call(), and in the command-line host as a separate process. Direct tests compare the return
// value, the listener's text and the warnings; host tests compare exit status, standard output,
// standard error and the files left behind. Inputs are written to the work folder first, as a
// saved scene, a bank or raw bytes. Listener text gathers over calls, so a test clears it before
// comparing the text of a later call.
class TileFunctionsTest : public CConverterTest
{
protected:
	static std::string path(const char* name) { return (VXTEST::workDir() / name).string(); }
	// A folder holding p.vxs, a scene of one patch node "z" of two quads, as the host loads it.
	fs::path sceneOfTwoQuadsIn(const char* folder)
	{
		const fs::path dir = VXTEST::workDir() / folder;
		fs::create_directories(dir);
		// The node also stays in the fixture's scene after the save. One test exports it by name
		// from there, and another resets the scene before it loads the host's result.
		addNode("z", patchObject(twoQuads()));
		std::string error;
		EXPECT_TRUE(SaveSceneFile(Ip, (dir / "p.vxs").string(), &error)) << error;
		return dir;
	}
	// A bank of tile sets with a tile each, and a last tile in none; the bank is kept in Bank.
	std::string writeBank(const char* name, int tileSets = 2)
	{
		VX3D::CTileBank& bank = Bank;
		// A test may write more than one bank, and each must start from nothing.
		bank.clear();
		bank.addLand("land");
		for (int s = 0; s < tileSets; ++s)
		{
			bank.addTileSet("set" + std::to_string(s));
			int at = 0;
			bank.getTileSet(s)->addTile128(at, bank);
		}
		// This tile belongs to no set, so VyxGetTileSet answers 0 for it. With no sets asked for
		// it is left out too, which gives a bank without any tiles.
		if (tileSets)
			bank.createTile();
		VXMISC::COFile out;
		EXPECT_TRUE(out.open(path(name)));
		bank.serial(out);
		// Closed before the path is handed out, so that a reader finds the complete file.
		out.close();
		bank.computeXRef();
		return path(name);
	}
	// The bank written last. Tests take tile numbers from it to know what the library must answer
	// once it has loaded the file.
	VX3D::CTileBank Bank;
	// A file that cannot be opened gives an empty string, so a search in it fails the check and
	// does not throw.
	static std::string bytes(const std::string& file)
	{
		std::ifstream in(file, std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		return s.str();
	}
	static void writeBytes(const std::string& file, const std::string& data)
	{
		// The stream is a temporary that closes at the end of the statement, so the data is on
		// disk when the function returns. An existing file is replaced, which lets loops reuse one
		// name.
		std::ofstream(file, std::ios::binary) << data;
	}
	std::string listened() const { return theListener().Text(); }
	Value* str(const std::string& s) { return new String(s); }
};

// Counts the whole tree below a node without the root itself: a root with two childless nodes
// gives 2.
int countNodes(INode* n)
{
	int c = n->IsRootNode() ? 0 : 1;
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		c += countNodes(n->GetChildNode(i));
	return c;
}

} // namespace

TEST_F(TileFunctionsTest, TileNumbersByLayer)
{
	FPO* fpo = patchObject(oneQuad(), 1, 1);
	INode* n = addNode("Land", fpo);
	// Descriptor 2 is tile 3 to a script.
	tileDesc& d = fpo->PatchData->getUIPatch(0).getTileDesc(2);
	d.NumLayers = 1;
	// The layer stores an index from 0 and the function gives a number from 1, so 41 comes back as
	// 42.
	d.Layer[0].Tile = 41;
	EXPECT_EQ(call("VyxGetTileTileNumber", {node(n), integer(1), integer(3), integer(1)})->to_int(), 42);
	// These layers are valid but not in use, as NumLayers is 1. They give 0, which adding 1 to an
	// index leaves free for "no tile", and they print nothing.
	for (int layer : {2, 3})
		EXPECT_EQ(call("VyxGetTileTileNumber", {node(n), integer(1), integer(3), integer(layer)})->to_int(), 0);
	EXPECT_TRUE(listened().empty());

	// Layers, patches and tiles count from 1; each range has its message.
	INode* pot = addNode("Teapot", new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID));
	// The patch has four tiles, so tile 5 is the first out of range. The two teapot rows fix the
	// order of checks: a bad layer is told even on a node without a patch object, while a good
	// layer there gives -1 with no message. The smallest int must be refused before 1 is
	// subtracted from it.
	struct
	{
		INode* Node;
		int Patch, Tile, Layer;
		const char* Message;
	} errors[] = {
	    {n, 1, 1, 0, "Error: layer must be 1, 2, or 3\n"},
	    {n, 1, 1, 4, "Error: layer must be 1, 2, or 3\n"},
	    {pot, 1, 1, 4, "Error: layer must be 1, 2, or 3\n"},
	    {n, 0, 1, 1, "Error: patch index is invalid.\n"},
	    {n, 2, 1, 1, "Error: patch index is invalid.\n"},
	    {n, 1, 0, 1, "Error: tile index is invalid.\n"},
	    {n, 1, 5, 1, "Error: tile index is invalid.\n"},
	    {pot, 1, 1, 1, ""},
	    {n, 1, 1, std::numeric_limits<int>::min(), "Error: layer must be 1, 2, or 3\n"},
	    {n, std::numeric_limits<int>::min(), 1, 1, "Error: patch index is invalid.\n"},
	};
	for (const auto& e : errors)
	{
		// Each message is compared as the complete text, so what the row before printed must go.
		theListener().Clear();
		EXPECT_EQ(
		    call("VyxGetTileTileNumber", {node(e.Node), integer(e.Patch), integer(e.Tile), integer(e.Layer)})->to_int(),
		    -1);
		EXPECT_EQ(listened(), e.Message);
	}
	// A number of the wrong kind throws; it does not print a message and return -1.
	EXPECT_THROW(call("VyxGetTileTileNumber", {node(n), integer(1), new Float(1.f), integer(1)}), TypeError);
}

// A script run with no output stream: the functions still fail with their values, the messages
// go nowhere.
TEST_F(TileFunctionsTest, WithoutAnOutputStreamMessagesAreDropped)
{
	INode* n = addNode("Land", patchObject(oneQuad(), 1, 1));
	// A reference to this thread's stream slot, so that assigning to it changes what the functions
	// see.
	CharStream*& out = mxs_thread_local(current_stdout);
	CharStream* const saved = out;
	out = nullptr;
	// From here to the restore the results are only collected. They are compared once the stream
	// is back, so no check runs without one.
	const int layer = call("VyxGetTileTileNumber", {node(n), integer(1), integer(1), integer(0)})->to_int();
	const int patch = call("VyxGetTileNoiseNumber", {node(n), integer(9), integer(1)})->to_int();
	const int tileSet = call("VyxGetTileSet", {integer(0)})->to_int();
	// A missing file with false as the second argument would report to the listener, so this
	// covers the import's printing path as well.
	Value* imported = call("VyxImportZone", {str(path("missing.zone")), false_value});
	// Must be put back, as later code on this thread, the listener included, prints through the
	// same slot.
	out = saved;
	EXPECT_EQ(layer, -1);
	EXPECT_EQ(patch, -1);
	EXPECT_EQ(tileSet, -1);
	EXPECT_EQ(imported, undefined);
	EXPECT_TRUE(listened().empty());
}

TEST_F(TileFunctionsTest, NoiseNumbersFromOne)
{
	FPO* fpo = patchObject(oneQuad(), 1, 1);
	INode* n = addNode("Land", fpo);
	// 17 and, below, 0 are the values just outside 1 to 16.
	EXPECT_EQ(call("VyxSetTileNoiseNumber", {node(n), integer(1), integer(2), integer(17)}), false_value);
	EXPECT_EQ(listened(), "Error: noise value must be 1~16\n");
	theListener().Clear();
	EXPECT_EQ(call("VyxSetTileNoiseNumber", {node(n), integer(1), integer(2), integer(0)}), false_value);
	EXPECT_EQ(listened(), "Error: noise value must be 1~16\n");
	theListener().Clear();
	EXPECT_EQ(call("VyxSetTileNoiseNumber", {node(n), integer(1), integer(2), integer(16)}), true_value);
	// Noise 16 is stored as 15, and tile 2 is descriptor 1.
	EXPECT_EQ(fpo->PatchData->getUIPatch(0).getTileDesc(1).getDisplace(), 15);
	EXPECT_EQ(call("VyxGetTileNoiseNumber", {node(n), integer(1), integer(2)})->to_int(), 16);
	// A tile that was not set stores 0 and so reads as 1.
	EXPECT_EQ(call("VyxGetTileNoiseNumber", {node(n), integer(1), integer(1)})->to_int(), 1);
	EXPECT_TRUE(listened().empty());
	// With four tiles in the patch, 5 is out of range. The noise value 3 is valid, so only the
	// tile can be refused.
	EXPECT_EQ(call("VyxSetTileNoiseNumber", {node(n), integer(1), integer(5), integer(3)}), false_value);
	EXPECT_EQ(call("VyxGetTileNoiseNumber", {node(n), integer(0), integer(1)})->to_int(), -1);
	// The listener was not cleared between the two calls, so both messages stand here in call
	// order.
	EXPECT_EQ(listened(), "Error: tile index is invalid.\nError: patch index is invalid.\n");

	// A modifier's result is made anew at the next evaluation, which would lose the noise.
	auto* po = new PatchObject;
	po->patch = oneQuad();
	IDerivedObject* stack = CreateDerivedObject(po);
	// The modifier makes the patch object a result of the stack, not the node's own.
	stack->AddModifier(static_cast<Modifier*>(converterClass(0)->Create(FALSE)));
	INode* converted = addNode("Converted", stack);
	Warnings.Lines.clear();
	// Patch, tile and noise are all in range, which leaves the object's ownership as the only
	// reason to refuse.
	EXPECT_EQ(call("VyxSetTileNoiseNumber", {node(converted), integer(1), integer(2), integer(9)}), false_value);
	EXPECT_EQ(warnings(),
	          std::vector<std::string>{
	              "noise of tile 2 of patch 1 of Converted not set: the landscape patch object is made anew "
	              "from the node's object and modifiers, which would lose it (convertTo Converted "
	              "PatchObject makes it the node's own)"});
	// Still the number of an untouched tile, so the refused 9 did not reach the object.
	EXPECT_EQ(call("VyxGetTileNoiseNumber", {node(converted), integer(1), integer(2)})->to_int(), 1);
}

TEST_F(TileFunctionsTest, BankLoadedFromTheSharedPath)
{
	// No path stored: the setting that is missing is named.
	EXPECT_EQ(call("VyxLoadBank", {}), false_value);
	// This relies on the fixture starting with no stored bank path; the call must come before the
	// first VyxSetTileBank.
	EXPECT_EQ(listened(), "Error: no tile bank is named in the registry (\"Bank Path\" of "
	                      "Software\\Trenic\\Tarvo\\Tile_Bench): choose one with VyxSetTileBank\n");
	theListener().Clear();

	// A bank without tiles: every tile is out of range.
	EXPECT_EQ(call("VyxSetTileBank", {str(writeBank("empty.bank", 0))}), true_value);
	// Setting the bank only stores its path; the tiles are read by VyxLoadBank.
	EXPECT_EQ(GetBankPathFromRegistry(), path("empty.bank"));
	EXPECT_EQ(call("VyxLoadBank", {}), true_value);
	EXPECT_EQ(call("VyxGetTileSet", {integer(1)})->to_int(), -1);
	// The range is printed from the tile count, so an empty bank shows 1 ~ 0.
	EXPECT_EQ(listened(), "Error: tile number is wrong. (1 ~ 0)\n");
	theListener().Clear();

	// The new path is read at the next load.
	EXPECT_EQ(call("VyxSetTileBank", {str(writeBank("three.bank"))}), true_value);
	// The path now names the new bank, but the empty one is still loaded, so tile 1 is still out
	// of range.
	EXPECT_EQ(call("VyxGetTileSet", {integer(1)})->to_int(), -1);
	EXPECT_EQ(call("VyxLoadBank", {}), true_value);
	// Drops the message that the query before the load printed.
	theListener().Clear();
	// writeBank left the bank it wrote last in Bank, so this is the count of the file just loaded.
	const int tiles = Bank.getTileCount();
	// getTile128 gives an index from 0, so 1 is added to get the script's tile number. Sets are
	// numbered from 1 as well: set index 0 answers 1.
	for (int s = 0; s < 2; ++s)
		EXPECT_EQ(call("VyxGetTileSet", {integer(Bank.getTileSet(s)->getTile128(0) + 1)})->to_int(), s + 1);
	// The last tile is the one in no set. It is in range, so it gives 0 and prints nothing, unlike
	// the number after it.
	EXPECT_EQ(call("VyxGetTileSet", {integer(tiles)})->to_int(), 0);
	EXPECT_TRUE(listened().empty());
	const std::string wrong = "Error: tile number is wrong. (1 ~ " + std::to_string(tiles) + ")\n";
	EXPECT_EQ(call("VyxGetTileSet", {integer(tiles + 1)})->to_int(), -1);
	EXPECT_EQ(listened(), wrong);
	EXPECT_EQ(call("VyxGetTileSet", {integer(std::numeric_limits<int>::min())})->to_int(), -1);
	// The listener still holds the first message, so the same text is expected twice.
	EXPECT_EQ(listened(), wrong + wrong);
	EXPECT_THROW(call("VyxSetTileBank", {integer(4)}), TypeError);
}

TEST_F(TileFunctionsTest, BankErrorsArePrinted)
{
	const std::string missing = path("missing.bank");
	// Stored directly, so that VyxSetTileBank and its own warnings stay out of a test about
	// loading.
	SetBankPathInRegistry(missing);
	EXPECT_EQ(call("VyxLoadBank", {}), false_value);
	EXPECT_EQ(listened(), "Error: can't open bank file " + missing + " (No such file or directory)\n");
	theListener().Clear();
	// A folder exists, so the reason has to be its own and not that of a missing file.
	std::filesystem::create_directory(path("folder.bank"));
	SetBankPathInRegistry(path("folder.bank"));
	EXPECT_EQ(call("VyxLoadBank", {}), false_value);
	EXPECT_EQ(listened(), "Error: can't open bank file " + path("folder.bank") + " (it is a folder)\n");

	// A damaged bank leaves the one loaded before as it was.
	const std::string good = bytes(writeBank("good.bank"));
	SetBankPathInRegistry(path("good.bank"));
	// Loads a good bank first, so that there is something a failed load could spoil.
	ASSERT_EQ(call("VyxLoadBank", {}), true_value);
	// A tile of the second set: the answer 2 shows that the good bank is the one in use.
	const int tile = Bank.getTileSet(1)->getTile128(0) + 1;
	ASSERT_EQ(call("VyxGetTileSet", {integer(tile)})->to_int(), 2);
	// In turn: cut in half, first four bytes replaced, cut after three bytes, and empty. The first
	// breaks off inside the content, the others already at the start.
	const std::string damaged[] = {good.substr(0, good.size() / 2), "XXXX" + good.substr(4), good.substr(0, 3),
	                               std::string()};
	for (const std::string& data : damaged)
	{
		theListener().Clear();
		Warnings.Lines.clear();
		writeBytes(path("bad.bank"), data);
		SetBankPathInRegistry(path("bad.bank"));
		EXPECT_EQ(call("VyxLoadBank", {}), false_value);
		// Searching backwards from position 0 can match only there, so this tests how the text
		// begins.
		EXPECT_EQ(listened().rfind("Error: ", 0), 0u) << listened();
		EXPECT_NE(listened().find("bad.bank"), std::string::npos) << listened();
		// The listener's reason is the call's, which a batch host tells on its failure line.
		const std::string told = listened().substr(7, listened().size() - 8);
		// The text compared is the listener's without the seven characters of "Error: " and the
		// newline at its end, hence the size less 8.
		EXPECT_EQ(warnings(), std::vector<std::string>{told}) << data.size();
		// The tile still answers from the good bank, so a load that fails part way must not
		// replace the one in memory.
		EXPECT_EQ(call("VyxGetTileSet", {integer(tile)})->to_int(), 2) << data.size();
	}
}

TEST_F(TileFunctionsTest, ZoneExportAndImport)
{
	FPO* fpo = patchObject(twoQuads());
	INode* n = addNode("Land", fpo);
	const std::string zoneFile = path("land.zone");
	EXPECT_EQ(call("ExportFenwaZone", {node(n), str(zoneFile), integer(7)}), true_value);
	VXMISC::CIFile in;
	ASSERT_TRUE(in.open(zoneFile));
	VX3D::CZone zone;
	// Read with the engine's own zone class, so the export is checked without relying on
	// VyxImportZone.
	zone.serial(in);
	EXPECT_EQ(zone.getZoneId(), 7);
	EXPECT_EQ(zone.getNumPatchs(), 2);
	in.close();
	// The ids at both ends of the range.
	for (int id : {0, 65535})
	{
		// Stops the test if the export fails, since the read below would otherwise find no file or
		// the one of the previous id.
		ASSERT_EQ(call("ExportFenwaZone", {node(n), str(path("ids.zone")), integer(id)}), true_value);
		VXMISC::CIFile idFile;
		ASSERT_TRUE(idFile.open(path("ids.zone")));
		VX3D::CZone read;
		read.serial(idFile);
		EXPECT_EQ(read.getZoneId(), id);
	}

	// The second argument chooses where errors go: false sends them to the listener, true to a
	// message box.
	Value* v = call("VyxImportZone", {str(zoneFile), false_value});
	ASSERT_EQ(v->kind(), ValueKind::Node);
	INode* imported = v->to_node();
	EXPECT_NE(imported, n);
	Object* obj = imported->EvalWorldState(0).obj;
	// Must hold before the cast to FPO below, which does not check the type itself.
	ASSERT_EQ(obj->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	auto* back = static_cast<FPO*>(obj);
	EXPECT_EQ(back->patch.numPatches, 2);
	ASSERT_NE(back->PatchData, nullptr);
	EXPECT_EQ(back->PatchData->getUIPatchSize(), 2);
	// An imported zone has the lowest tile steps of the range, not the 0 that a converted object
	// starts with.
	EXPECT_EQ(back->PatchData->TileSteps, -5);
	EXPECT_EQ(call("GetFenwaPatchCount", {v})->to_int(), 2);
	// The exported node and the imported one; a leftover helper node would raise the count.
	EXPECT_EQ(countNodes(Ip->GetRootNode()), 2);
	// Named after its file, so that a script reaches it; a second import gets a name of its own.
	EXPECT_STREQ(imported->GetName(), "land");
	// The name "land" is taken by now. The new name must differ but still contain it; how it is
	// made unique is left open.
	Value* again = call("VyxImportZone", {str(zoneFile), false_value});
	ASSERT_EQ(again->kind(), ValueKind::Node);
	EXPECT_STRNE(again->to_node()->GetName(), "land");
	EXPECT_NE(std::string(again->to_node()->GetName()).find("land"), std::string::npos);
}

TEST_F(TileFunctionsTest, NodesMarkedNotExportedWriteNothing)
{
	INode* n = addNode("Land", patchObject(oneQuad()));
	const char mark[] = "1";
	// The node keeps the pointer it is given and frees it later, so the chunk must come from
	// malloc and not from the stack.
	auto* data = static_cast<char*>(malloc(sizeof(mark)));
	memcpy(data, mark, sizeof(mark));
	// This chunk is the mark that keeps the node from being exported. Land2 below goes without it,
	// so its rows fail for their file name or id alone.
	n->AddAppDataChunk(Class_ID(0x04d64858, 0x16d1751d), 0x1020, 0x54d23625, sizeof(mark), data);
	INode* pot = addNode("Teapot", new GenericGeomObject(Class_ID(0x12, 0), GEOMOBJECT_CLASS_ID));
	INode* land = addNode("Land2", patchObject(oneQuad()));
	fs::create_directories(path("folder.zone"));
	// Each false with its reason on the log, nothing on the listener, no file.
	struct Refused
	{
		INode* Node;
		std::string File;
		int ZoneId;
		std::string Reason;
	};
	// 65536 needs 17 bits and would become 0 if cut to 16, and -1 would become 65535. Both must be
	// refused, as the file would otherwise carry another zone's id.
	const Refused refused[] = {
	    {n, path("none.zone"), 1, "Land is marked not to be exported"},
	    {pot, path("pot.zone"), 1, "Teapot is no landscape patch object"},
	    {land, path("no/such/dir.zone"), 1,
	     "Cannot write '" + path("no/such/dir.zone") + "': No such file or directory"},
	    {land, "", 1, "Cannot write '': no file name given"},
	    // Nor a folder: nothing is written beside it.
	    {land, path("folder.zone"), 1, "Cannot write '" + path("folder.zone") + "': it is a folder"},
	    // A zone file keeps 16 bits of the id.
	    {land, path("id.zone"), 65536, "zone id 65536 out of range 0 to 65535"},
	    {land, path("id.zone"), -1, "zone id -1 out of range 0 to 65535"},
	};
	for (const Refused& r : refused)
	{
		Warnings.Lines.clear();
		EXPECT_EQ(call("ExportFenwaZone", {node(r.Node), str(r.File), integer(r.ZoneId)}), false_value) << r.Reason;
		// Exactly one reason for each call, with no further line from the file layer.
		EXPECT_EQ(warnings(), std::vector<std::string>{r.Reason});
	}
	// The names cover files written before the refusal as well as a temporary file left beside the
	// folder.
	for (const char* f : {"none.zone", "pot.zone", "id.zone", "folder.zone.tmp0"})
		EXPECT_FALSE(fs::exists(path(f))) << f;
	EXPECT_TRUE(listened().empty());
}

TEST_F(TileFunctionsTest, GeometryThatIsNotFiniteIsNotExported)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Break damages one spot of a good quad. It is a plain function pointer, so the lambdas cannot
	// capture and get the bad value as a parameter.
	struct Case
	{
		void (*Break)(PatchMesh&, float);
		std::string Reason;
	} cases[] = {
	    {[](PatchMesh& m, float v) { m.verts[1].p.z = v; }, "$Land is not exported: its vertex 2 is not finite"},
	    {[](PatchMesh& m, float v) { m.vecs[2].p.x = -v; }, "$Land is not exported: its vector 3 is not finite"},
	    // Finite points whose box is too large for bounds and normals.
	    {[](PatchMesh& m, float) { m.verts[0].p.x = -3e38f, m.verts[3].p.x = 3e38f; },
	     "$Land is not exported: its size is too large to be finite"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Reason);
		// A new quad for each case, so the damage of one row does not carry over to the next.
		FPO* fpo = patchObject(oneQuad());
		c.Break(fpo->patch, nan);
		INode* n = addNode("Land", fpo);
		Warnings.Lines.clear();
		EXPECT_EQ(call("ExportFenwaZone", {node(n), str(path("nan.zone")), integer(1)}), false_value);
		EXPECT_EQ(warnings(), std::vector<std::string>{c.Reason});
		EXPECT_FALSE(fs::exists(path("nan.zone")));
		// Frees the name "Land" for the next case, whose expected reason contains it.
		Ip->DeleteNode(n);
	}
	// Sound points placed nowhere are told by their transform.
	INode* nowhere = addNode("Nowhere", patchObject(oneQuad()));
	// The patch itself is sound. Only the node's transform is broken, so a check of the points
	// alone would let it through.
	nowhere->SetNodeTM(0, TransMatrix(Point3(0, nan, 0)));
	Warnings.Lines.clear();
	EXPECT_EQ(call("ExportFenwaZone", {node(nowhere), str(path("nan.zone")), integer(1)}), false_value);
	EXPECT_EQ(warnings(), std::vector<std::string>{"$Nowhere is not exported: its transform is not finite"});
	EXPECT_FALSE(fs::exists(path("nan.zone")));
}

TEST_F(TileFunctionsTest, ZoneImportErrorsGoToTheListenerOrABox)
{
	const std::string missing = path("x.zone");
	// With false the message goes to the listener, with a newline at the end, and no box opens.
	EXPECT_EQ(call("VyxImportZone", {str(missing), false_value}), undefined);
	EXPECT_EQ(listened(), "Can't open the file " + missing + " for reading.\n");
	EXPECT_TRUE(Boxes.Calls.empty());
	theListener().Clear();
	EXPECT_EQ(call("VyxImportZone", {str(missing), true_value}), undefined);
	EXPECT_TRUE(listened().empty());
	// Asserted before the first box is read, which would be out of bounds if none had opened.
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Can't open the file " + missing + " for reading.");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx import zone");
	// The second argument must be a real boolean; 0 is not taken for false.
	EXPECT_THROW(call("VyxImportZone", {str(missing), integer(0)}), TypeError);

	// Damaged zones: the message, no node, nothing left behind.
	INode* n = addNode("Land", patchObject(oneQuad()));
	// From here on the scene has this one node, so a count of 1 after a failed import shows that
	// nothing was added.
	ASSERT_EQ(call("ExportFenwaZone", {node(n), str(path("good.zone")), integer(1)}), true_value);
	const std::string good = bytes(path("good.zone"));
	// Half a zone breaks off inside its content, while the second string has the right length but
	// no valid byte layout.
	const std::string damaged[] = {good.substr(0, good.size() / 2), std::string(good.size(), '\x7f')};
	for (const std::string& data : damaged)
	{
		theListener().Clear();
		writeBytes(path("bad.zone"), data);
		EXPECT_EQ(call("VyxImportZone", {str(path("bad.zone")), false_value}), undefined);
		EXPECT_EQ(listened().rfind("Error when loading file " + path("bad.zone") + ": ", 0), 0u) << listened();
		EXPECT_EQ(countNodes(Ip->GetRootNode()), 1);
	}
	// What is wrong with a file that is no zone, or a zone of a later version.
	std::string newer = good;
	// The first byte of a zone file is its version and the four after it are its tag. This changes
	// the version alone, while a row below changes the tag alone, and each must get its own
	// reason.
	newer[0] = '\x05';
	// Contents with the start of the reason expected for them. The bank's row ends in a newline,
	// so there the message must stop at that point.
	const std::pair<std::string, std::string> told[] = {
	    {"", "it is empty"},
	    {"# a model\nv 0 0 0\nf 1 1 1\n", "it is no zone file"},
	    {std::string(good.size(), '\x7f'), "it is no zone file"},
	    {std::string(1, good[0]) + "ZONX" + good.substr(5), "it is no zone file"},
	    {bytes(writeBank("other.bank")), "it is no zone file: it holds a tile bank\n"},
	    {newer, path("bad.zone") + ": written by a newer version"},
	    {good.substr(0, 3), "Read error in file"},
	};
	for (const auto& [data, reason] : told)
	{
		SCOPED_TRACE(reason);
		theListener().Clear();
		writeBytes(path("bad.zone"), data);
		EXPECT_EQ(call("VyxImportZone", {str(path("bad.zone")), false_value}), undefined);
		// Compared from the start of the text, so the file's name must come first and the reason
		// right after it. What follows the reason is left open.
		EXPECT_EQ(listened().rfind("Error when loading file " + path("bad.zone") + ": " + reason, 0), 0u) << listened();
		EXPECT_EQ(countNodes(Ip->GetRootNode()), 1);
	}
	// A pipe is neither read (which would wait for a writer) nor told as empty.
	ASSERT_EQ(::mkfifo(path("pipe.zone").c_str(), 0600), 0);
	theListener().Clear();
	EXPECT_EQ(call("VyxImportZone", {str(path("pipe.zone")), false_value}), undefined);
	EXPECT_EQ(listened(), "Error when loading file " + path("pipe.zone") + ": it is no plain file\n");
	EXPECT_EQ(countNodes(Ip->GetRootNode()), 1);
}

TEST_F(TileFunctionsTest, CommandLineHostExportsAndImportsAZone)
{
	const fs::path dir = sceneOfTwoQuadsIn("cli");
	std::string error;

	// The scripts run in the order given, so the import finds the zone that the export just wrote,
	// and the scene is saved after both. The state folder "." is the run's own folder, which is
	// where log.log is looked for below.
	std::vector<std::string> args = {VYX_HOST_EXE,
	                                 "--state-dir",
	                                 ".",
	                                 "--plugin",
	                                 VYX_PATCH_CONVERTER,
	                                 "--scene",
	                                 "p.vxs",
	                                 "--script",
	                                 "print (VyxGetTileSet 1)",
	                                 "--script",
	                                 "print (ExportFenwaZone $z \"z.zone\" 1)",
	                                 "--script",
	                                 "print (VyxImportZone \"z.zone\" false)",
	                                 "--save",
	                                 "out.vxs"};
	// The host runs inside dir, so the relative names of the scene, the zone and the saved file
	// all lie there.
	const VXTEST::CProgramRun run = VXTEST::runProgram(args, dir, {VXTEST::noLeakCheckOption()});
	const std::string& out = run.Out;
	// The checks below read files that only a successful run leaves, so the test stops here on
	// failure.
	ASSERT_EQ(run.Status, 0) << out << run.Err;
	// The fresh library has no bank yet, and says so.
	EXPECT_NE(out.find("Error: tile number is wrong. (1 ~ 0)\nError: no tile bank is loaded: VyxLoadBank first\n"),
	          std::string::npos)
	    << out;
	EXPECT_NE(out.find("true"), std::string::npos) << out;
	// A node prints with a leading $, so this shows that the import returned one.
	EXPECT_NE(out.find("$"), std::string::npos) << out;
	EXPECT_TRUE(fs::exists(dir / "z.zone"));
	// The library said where it started, once.
	const std::string log = bytes((dir / "log.log").string());
	const size_t at = log.find("Vyx Export: DllMain");
	EXPECT_NE(at, std::string::npos);
	// Searches on from just behind the first match, so a second start line fails the test.
	EXPECT_EQ(log.find("Vyx Export: DllMain", at + 1), std::string::npos);

	// The scene still holds the node from which p.vxs was saved. It is emptied so that the count
	// below speaks of out.vxs alone: z and the imported zone.
	Ip->ResetScene();
	ASSERT_TRUE(LoadSceneFile(Ip, (dir / "out.vxs").string(), &error)) << error;
	EXPECT_EQ(countNodes(Ip->GetRootNode()), 2);
	INode* z = Ip->GetINodeByName("z");
	ASSERT_NE(z, nullptr);
	// Both nodes must have survived saving and loading as landscape patches with their two
	// patches.
	for (int i = 0; i < Ip->GetRootNode()->NumberOfChildren(); ++i)
	{
		Object* obj = Ip->GetRootNode()->GetChildNode(i)->EvalWorldState(0).obj;
		ASSERT_NE(obj, nullptr);
		EXPECT_EQ(obj->ClassID(), FENWAPATCHOBJ_CLASS_ID);
		EXPECT_EQ(static_cast<FPO*>(obj)->patch.numPatches, 2);
	}
}

TEST_F(TileFunctionsTest, CommandLineHostTellsWhyAZoneCallFailed)
{
	const fs::path dir = sceneOfTwoQuadsIn("cli_fail");
	// The zone is made in this process only to have sound bytes to cut in half for the host runs.
	ASSERT_EQ(call("ExportFenwaZone", {node(Ip->GetINodeByName("z")), str((dir / "good.zone").string()), integer(1)}),
	          true_value);
	const std::string good = bytes((dir / "good.zone").string());
	writeBytes((dir / "cut.zone").string(), good.substr(0, good.size() / 2));

	// Kind tells the two ways a call can fail. An import prints its error and returns undefined;
	// an edit or export returns false and gives its reason as a warning.
	struct Case
	{
		const char *Script, *Kind, *Failure;
	};
	// Four segments each way give 5 x 5 = 25 vertices, so vertex 7 below is in range. The modifier
	// stays on the stack, so the patch object is not the node's own.
	const std::string land = "land = QuadPatch length:160 width:160 lengthsegs:4 widthsegs:4 name:\"Land\"; "
	                         "addModifier land (Vyx_Convert()); ";
	const std::string moved = land + "SetFenwaVertexPos land 7 [1,2,3]";
	// z is two quads sharing an edge, so it has 8 - 2 = 6 vertices and 2 patches, the upper bounds
	// in these reasons. The last row points into the string moved, which has to outlive the table.
	const Case cases[] = {
	    {"VyxImportZone \"none.zone\" false", "reported an error: ", "Can't open the file none.zone for reading."},
	    {"VyxImportZone \"cut.zone\" false", "reported an error: ", "Error when loading file cut.zone: "},
	    {"ExportFenwaZone $z \"nodir/z.zone\" 1",
	     "returned false: ", "Cannot write 'nodir/z.zone': No such file or directory"},
	    {"ExportFenwaZone $z \"\" 1", "returned false: ", "Cannot write '': no file name given"},
	    {"ExportFenwaZone $z \"z.zone\" 65536", "returned false: ", "zone id 65536 out of range 0 to 65535"},
	    {"SetFenwaVertexPos $z 0 [0,0,0]", "returned false: ", "vertex 0 out of range 1 to 6"},
	    {"VyxAttachPatchMesh $z $z", "returned false: ", "z cannot be attached to itself"},
	    {"SetFenwaInteriorMode $z 3 1", "returned false: ", "patch 3 out of range 1 to 2"},
	    {"SetFenwaInteriorMode $z 0 1", "returned false: ", "patch 0 out of range 1 to 2"},
	    {"VyxSetTileNoiseNumber $z 1 1 1000000", "returned false: ", "noise 1000000 out of range 1 to 16"},
	    {"VyxSetTileNoiseNumber $z -1 1 3", "returned false: ", "patch -1 out of range 1 to 2"},
	    {"VyxSetTileNoiseNumber $z 2 0 3", "returned false: ", "tile 0 out of range 1 to "},
	    {moved.c_str(), "returned false: ",
	     "vertex 7 of Land not set: the landscape patch object is made anew from the node's object and modifiers, "
	     "which would lose it (convertTo Land PatchObject makes it the node's own)"},
	};
	for (const Case& c : cases)
	{
		// Each script gets a host process of its own, so the exit status and the error text belong
		// to that script alone.
		const VXTEST::CProgramRun run =
		    VXTEST::runProgram({VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--scene", "p.vxs",
		                        "--script", c.Script},
		                       dir, {VXTEST::noLeakCheckOption()});
		// A failed call makes the whole run fail, even though the script itself raised no
		// exception.
		EXPECT_EQ(run.Status, 1) << c.Script << "\n" << run.Out << run.Err;
		const size_t kind = run.Err.find(std::string(": ") + c.Kind);
		EXPECT_NE(kind, std::string::npos) << c.Script << "\n" << run.Err;
		// The search starts at the kind, so the reason must follow it and cannot be matched
		// earlier in the output. If the kind was not found, this check fails too.
		EXPECT_NE(run.Err.find(c.Failure, kind), std::string::npos) << c.Script << "\n" << run.Err;
	}
}

// A tile bank that cannot be read fails VyxLoadBank with one reason, the listener's, and not what
// the file layer logged of it.
TEST_F(TileFunctionsTest, CommandLineHostTellsABankThatCannotBeReadOnce)
{
	const fs::path dir = VXTEST::workDir() / "cli_bank";
	// The settings go into this folder through VYX_CONFIG_HOME, so the stored bank path stays
	// apart from that of other runs.
	fs::create_directories(dir / "config");
	// Make puts the named thing in place and Why is the text expected in parentheses. The pipe
	// would block a reader and the link to /dev/zero would never reach an end, so both must be
	// refused before any reading. The last Make does nothing, which leaves the file missing.
	const struct
	{
		const char* Name;
		std::function<void(const fs::path&)> Make;
		const char* Why;
	} cases[] = {
	    {"pipe.bank", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is no plain file"},
	    {"device.bank", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "it is no plain file"},
	    {"empty.bank", [](const fs::path& p) { std::ofstream(p).close(); }, "the file is empty"},
	    {"folder.bank", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
	    {"missing.bank", [](const fs::path&) {}, "No such file or directory"},
	};
	for (const auto& c : cases)
	{
		const fs::path bank = dir / c.Name;
		c.Make(bank);
		// The first script stores the path and the second loads the bank. As the failure must name
		// script 2, storing a path to something unreadable has to succeed.
		const VXTEST::CProgramRun run =
		    VXTEST::runProgram({VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--script",
		                        "VyxSetTileBank \"" + bank.string() + "\"", "--script", "VyxLoadBank()"},
		                       dir, {VXTEST::noLeakCheckOption(), "VYX_CONFIG_HOME=" + (dir / "config").string()});
		EXPECT_EQ(run.Status, 1) << c.Name << "\n" << run.Out << run.Err;
		const std::string told = "can't open bank file " + bank.string() + " (" + c.Why + ")";
		EXPECT_NE(run.Out.find("Error: " + told + "\n"), std::string::npos) << run.Out;
		const size_t failure = run.Err.find("vyx_host: script 2, line 1: VyxLoadBank(): ");
		ASSERT_NE(failure, std::string::npos) << run.Err;
		// Compares everything from the failure line to the end of standard error, so a second
		// reason logged after it fails the test.
		EXPECT_EQ(run.Err.substr(failure), "vyx_host: script 2, line 1: VyxLoadBank(): returned false: " + told + "\n");
		fs::remove(bank);
	}
	// Another test uses a folder of this name too, so nothing may stay behind.
	fs::remove_all(dir);
}

// Tile steps past their range are kept at the nearer end, with a warning; the call succeeds.
TEST_F(TileFunctionsTest, CommandLineHostWarnsOfTileStepsItClamps)
{
	const fs::path dir = sceneOfTwoQuadsIn("cli_steps");
	// 100 and -6 are past the ends and warn. -5 is itself the lower end, so it is stored as given
	// and standard error stays empty.
	const struct
	{
		const char *Script, *Err;
	} cases[] = {
	    {"SetFenwaTileSteps $z 100",
	     "vyx_host: line 1: SetFenwaTileSteps $z 100: warning: tile steps 100 out of range -5 to 5: 5 stored\n"},
	    {"SetFenwaTileSteps $z -6",
	     "vyx_host: line 1: SetFenwaTileSteps $z -6: warning: tile steps -6 out of range -5 to 5: -5 stored\n"},
	    {"SetFenwaTileSteps $z -5", ""},
	};
	for (const auto& c : cases)
	{
		const VXTEST::CProgramRun run =
		    VXTEST::runProgram({VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--scene", "p.vxs",
		                        "--script", c.Script},
		                       dir, {VXTEST::noLeakCheckOption()});
		EXPECT_EQ(run.Status, 0) << c.Script << "\n" << run.Err;
		// The host echoes the call with its result. It is true even for the clamped values, so the
		// warning is the only sign of the change.
		EXPECT_EQ(run.Out, std::string(c.Script) + ": true\n");
		EXPECT_EQ(run.Err, c.Err);
	}
}

TEST_F(TileFunctionsTest, CommandLineHostKeepsAVertexMovedOnceTheStackIsCollapsed)
{
	const fs::path dir = VXTEST::workDir() / "cli_moved";
	fs::create_directories(dir);
	// The modifier stays on the stack after this. The commands can be put before either script
	// because each run starts a new host with no scene.
	const std::string land = "land = QuadPatch length:160 width:160 lengthsegs:4 widthsegs:4 name:\"Land\" "
	                         "pos:[80, 80, 0]; addModifier land (Vyx_Convert()); ";
	const auto run = [&](const std::string& script)
	{
		return VXTEST::runProgram(
		    {VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--script", script}, dir,
		    {VXTEST::noLeakCheckOption()});
	};
	// The zone without the move. Both runs build the same mesh and export it with id 1, so the
	// difference between the files comes from the collapse and the moved vertex.
	const VXTEST::CProgramRun before = run(land + "ExportFenwaZone land \"before.zone\" 1");
	ASSERT_EQ(before.Status, 0) << before.Out << before.Err;
	// convertTo turns the modifier's result into the node's own object, which is what lets
	// SetFenwaVertexPos accept the edit. Without it the call is refused.
	const VXTEST::CProgramRun after =
	    run(land + "convertTo land PatchObject; SetFenwaVertexPos land 7 [1,2,3]; "
	               "print (GetFenwaVertexPos land 7); ExportFenwaZone land \"after.zone\" 1; "
	               "print (patch.getNumVerts land); print (patch.getVert land 7)");
	ASSERT_EQ(after.Status, 0) << after.Out << after.Err;
	EXPECT_NE(after.Out.find("SetFenwaVertexPos land 7 [1,2,3]: true"), std::string::npos) << after.Out;
	// The newline in front matters: the echoed call also contains [1,2,3], but not at the start of
	// a line.
	EXPECT_NE(after.Out.find("\n[1,2,3]\n"), std::string::npos) << after.Out;
	// The collapsed landscape patch answers the patch interface too.
	EXPECT_NE(after.Out.find("\n25\n[1,2,3]\n"), std::string::npos) << after.Out;
	// The zone shows the move.
	EXPECT_NE(bytes((dir / "before.zone").string()), bytes((dir / "after.zone").string()));
}

TEST_F(TileFunctionsTest, AnImportedQuadMeshConvertedToPatchesExportsAZone)
{
	const fs::path dir = VXTEST::workDir() / "quads";
	fs::create_directories(dir);
	// Two quads side by side, as a modeller writes them.
	writeBytes((dir / "quads.obj").string(),
	           "o Ground\nv 0 0 0\nv 10 0 0\nv 20 0 0\nv 0 10 0\nv 10 10 0\nv 20 10 0\nf 1 2 5 4\nf 2 3 6 5\n");
	// The mesh is turned into patches before the converter modifier is added, and the export then
	// works on the modifier's result. Unlike an edit, it needs no object of the node's own.
	const VXTEST::CProgramRun run = VXTEST::runProgram(
	    {VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--import", "quads.obj", "--script",
	     "n = convertTo $Ground PatchObject; print (patch.getNumPatches n); addModifier n (Vyx_Convert()); print "
	     "n.modifiers[1]; print (ExportFenwaZone n \"q.zone\" 1)"},
	    dir, {VXTEST::noLeakCheckOption()});
	ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
	// The patch count and the modifier must print on successive lines, so the 2 cannot be matched
	// by some other output.
	EXPECT_NE(run.Out.find("2\nVyx_Convert:Vyx_Convert\n"), std::string::npos) << run.Out;
	VXMISC::CIFile in;
	ASSERT_TRUE(in.open((dir / "q.zone").string()));
	VX3D::CZone zone;
	zone.serial(in);
	// Two faces in the model file, two patches in the zone.
	EXPECT_EQ(zone.getNumPatchs(), 2);
}

TEST_F(TileFunctionsTest, CommandLineHostNamesEachPrimitiveAsTheScriptCallsIt)
{
	const fs::path dir = VXTEST::workDir() / "cli_names";
	fs::create_directories(dir);
	// The first three scripts pass too few arguments, and some of the wrong kind as well, yet the
	// count is what must be told. The last has the right count, so its type error comes through.
	const struct
	{
		const char *Script, *Err;
	} cases[] = {
	    {"ExportFenwaZone 1 2", "Argument count error: ExportFenwaZone wanted 3, got 2"},
	    {"VyxImportZone 1", "Argument count error: VyxImportZone wanted 2, got 1"},
	    {"VyxGetTileTileNumber 1 2 3", "Argument count error: VyxGetTileTileNumber wanted 4, got 3"},
	    {"ExportFenwaZone 1 \"z.zone\" 1",
	     "Type error: ExportFenwaZone [Object] [Filename.zone] [ZoneId] got 1, expected node"},
	};
	for (const auto& c : cases)
	{
		// The state folder is a subfolder here, so a log written to the working folder by mistake
		// can be told from the right one.
		const VXTEST::CProgramRun run = VXTEST::runProgram(
		    {VYX_HOST_EXE, "--state-dir", "state", "--plugin", VYX_PATCH_CONVERTER, "--script", c.Script}, dir,
		    {VXTEST::noLeakCheckOption()});
		EXPECT_EQ(run.Status, 1) << c.Script;
		// The complete error output is compared: one line, with the function named as the script
		// calls it. The plug-in's own wording, which says get_tile_count, must appear only in the
		// log.
		EXPECT_EQ(run.Err, std::string("vyx_host: line 1: ") + c.Script + ": " + c.Err + "\n");
		// The host's own log lines go where the plug-ins' go, and nowhere else.
		EXPECT_EQ(run.Out, "") << c.Script;
		EXPECT_FALSE(fs::exists(dir / "log.log")) << c.Script;
	}
	// The plug-in's own text is in the state folder's log.
	EXPECT_NE(bytes((dir / "state" / "log.log").string()).find("Argument count error: get_tile_count wanted 4, got 3"),
	          std::string::npos);
}

// A bank path is stored whatever it names, but one that names no bank is told on standard error;
// the job still succeeds.
TEST_F(TileFunctionsTest, CommandLineHostWarnsOfABankPathThatNamesNoBank)
{
	const fs::path dir = VXTEST::workDir() / "cli_bank";
	fs::create_directories(dir / "config");
	const std::string good = writeBank("named.bank"), bad = path("bad.bank"), none = path("none.bank"),
	                  folder = path("folder.bank"), pipe = path("pipe.bank"), far = path("named.farbank");
	writeBytes(bad, "not a bank at all");
	{
		// The block ends the life of the output file, so the far bank is fully written before the
		// host looks at it.
		VX3D::CTileFarBank farBank;
		VXMISC::COFile f(far);
		farBank.serial(f);
	}
	fs::create_directories(folder);
	// As nothing writes to this pipe, a check that opened it for reading could wait for ever.
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	const std::string script = "VyxSetTileBank \"" + none + "\"\nVyxSetTileBank \"" + bad + "\"\nVyxSetTileBank \"" +
	                           folder + "\"\nVyxSetTileBank \"" + pipe + "\"\nVyxSetTileBank \"" + far +
	                           "\"\nVyxSetTileBank \"" + good + "\"";
	const VXTEST::CProgramRun run =
	    VXTEST::runProgram({VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--script", script}, dir,
	                       {VXTEST::noLeakCheckOption(), "VYX_CONFIG_HOME=" + (dir / "config").string()});
	// A path that names no bank is only warned about, so the run still counts as a success.
	EXPECT_EQ(run.Status, 0) << run.Err;
	std::vector<std::string> err;
	std::istringstream lines(run.Err);
	for (std::string l; std::getline(lines, l);)
		err.push_back(l);
	// Removed before the assertion below, which can end the test and would otherwise leave the
	// folder and the pipe behind.
	fs::remove(folder);
	fs::remove(pipe);
	// The checks that follow index the lines up to err[4], so they must not run on a shorter list.
	ASSERT_EQ(err.size(), 5u) << run.Err;
	EXPECT_EQ(err[0], "vyx_host: line 1: VyxSetTileBank \"" + none + "\": warning: the tile bank '" + none +
	                      "' does not exist; its path is stored all the same");
	// The reason in parentheses is left open, so only the text before it and the ending after it
	// are compared.
	EXPECT_EQ(
	    err[1].rfind("vyx_host: line 2: VyxSetTileBank \"" + bad + "\": warning: '" + bad + "' is no tile bank (", 0),
	    0u)
	    << err[1];
	EXPECT_NE(err[1].find("); its path is stored all the same"), std::string::npos) << err[1];
	// One that is there but cannot be read says why, and a pipe is not waited on.
	EXPECT_EQ(err[2], "vyx_host: line 3: VyxSetTileBank \"" + folder + "\": warning: the tile bank '" + folder +
	                      "' cannot be read (it is a folder); its path is stored all the same");
	EXPECT_EQ(err[3], "vyx_host: line 4: VyxSetTileBank \"" + pipe + "\": warning: the tile bank '" + pipe +
	                      "' cannot be read (it is no plain file); its path is stored all the same");
	// An engine file of another kind is named as what it holds, not as damaged.
	EXPECT_EQ(err[4], "vyx_host: line 5: VyxSetTileBank \"" + far + "\": warning: '" + far +
	                      "' is no tile bank: it holds a far tile bank; its path is stored all the same");
	EXPECT_NE(run.Out.find("VyxSetTileBank \"" + none + "\": true\n"), std::string::npos) << run.Out;
	// Each is on the warning log too, and the last path is stored.
	const std::string logged = bytes((dir / "log.log").string());
	// The host ran with "." as its state folder, so its log lies in dir and must hold the warning
	// with its level mark.
	EXPECT_NE(logged.find("WRN"), std::string::npos);
	EXPECT_NE(logged.find("the tile bank '" + none + "' does not exist; its path is stored all the same"),
	          std::string::npos);
	// Made in the test's own process and not in the host, so the path can be read back directly.
	// It names no file, and it is stored even so.
	EXPECT_EQ(call("VyxSetTileBank", {str(none)}), true_value);
	EXPECT_EQ(GetBankPathFromRegistry(), none);
}

// A bank path that cannot be stored (the settings folder is a file) fails the call with the reason.
TEST_F(TileFunctionsTest, CommandLineHostFailsABankPathThatCannotBeStored)
{
	const fs::path dir = VXTEST::workDir() / "cli_bank_unstored";
	fs::create_directories(dir);
	// A plain file stands where the settings folder should be. No settings file can be made below
	// it, whatever rights the user running the test has.
	writeBytes((dir / "config").string(), "a file, not a folder");
	// The bank itself is sound, so the path gives no warning of its own and the failure can only
	// come from storing it.
	const std::string good = writeBank("stored.bank");
	const VXTEST::CProgramRun run =
	    VXTEST::runProgram({VYX_HOST_EXE, "--state-dir", ".", "--plugin", VYX_PATCH_CONVERTER, "--script",
	                        "VyxSetTileBank \"" + good + "\""},
	                       dir, {VXTEST::noLeakCheckOption(), "VYX_CONFIG_HOME=" + (dir / "config").string()});
	// Unlike a path that names no bank, one that cannot be stored fails the run.
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_NE(run.Err.find("the tile bank path '" + good + "' cannot be stored: the settings file cannot be written"),
	          std::string::npos)
	    << run.Err;
	// The call must not report success next to the error.
	EXPECT_EQ(run.Out.find(": true"), std::string::npos) << run.Out;
}
