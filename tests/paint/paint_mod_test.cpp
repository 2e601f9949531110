/*
 * Checks the paint modifier from the plugin's entry points down to its light and tile set helpers.
 * Most tests put one PaintPatchMod on a node's stack: evaluating the node runs it, opening it in
 * the interface creates the edit cache, and closing it drops that cache. Scene data is written as
 * nested chunks into byte buffers and read back through the modifier's own load methods, sometimes
 * cut short or damaged. The interface, the undo stack and the modifier's static members are shared
 * by the process, so the fixture resets them around each of its tests.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "paint_fixture.h"
#include "paint_mod.h"
#include "test_support.h"
#include "ui/model.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/class_id.h"

// C linkage keeps the names plain; the direct calls here and the dlsym lookups of DllMain and
// LibClassDesc both need that.
extern "C"
{
	BOOL DllMain(HINSTANCE instance, ULONG reason, void*);
	const char* LibDescription();
	int LibNumberClasses();
	ClassDesc* LibClassDesc(int i);
	ULONG LibVersion();
	int CanAutoDefer();
}

using namespace VXMISC;
using VX3D::CPointLight;
using VXPATCHTEST::chunkContent;
using VXPATCHTEST::chunkIds;
using VXPATCHTEST::quadMesh;
using VXPATCHTEST::rawChunk;
using VXPATCHTEST::TQuad;
using VXPATCHTEST::written;

namespace
{

// The two squares share the edge from (1,0) to (1,1), so a mesh of both has two joined patches.
const TQuad Unit{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
const TQuad Right{{{1, 0}, {1, 1}, {2, 1}, {2, 0}}};

class PaintMod : public VXPATCHTEST::CPatchTest
{
protected:
	void SetUp() override
	{
		CPatchTest::SetUp();
		Ip->ResetScene();
		Ip->SetTime(0);
		theHold.ClearStack();
		Mod = new PaintPatchMod;
	}
	void TearDown() override
	{
		// Closed before the scene is reset, while the modifier and its node data still exist.
		Ip->CloseModifier();
		Ip->ResetScene();
		theHold.ClearStack();
		// The fixture owns Mod only until addNode puts it on a stack. After that it belongs to the
		// scene, and deleting it here would free it twice.
		if (!Added)
			delete Mod;
		// A static member, so a rollup closed by one test would otherwise stay closed for the
		// next.
		PaintPatchMod::rollupOpen = 1;
		CPatchTest::TearDown();
	}
	INode* addNode(const PatchMesh& mesh)
	{
		PatchObject host;
		host.patch = mesh;
		IDerivedObject* stack = CreateDerivedObject(new FPO(host));
		stack->AddModifier(Mod);
		// Set as soon as the stack holds Mod, since TearDown decides by it who deletes the
		// modifier.
		Added = true;
		INode* node = Ip->CreateObjectNode(stack);
		Ip->SelectNode(node, 0);
		Nodes.push_back(node);
		return node;
	}
	// Null when the evaluated object is not an FPO.
	FPO* result(INode* node) { return dynamic_cast<FPO*>(node->EvalWorldState(0).obj); }
	// Valid for nodes from addNode, where Mod is the only modifier and so has context 0. The tests
	// evaluate the node first, so that local data is there to read.
	PaintPatchData* data(INode* node)
	{
		return static_cast<PaintPatchData*>(
		    static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0)->localData);
	}
	std::vector<uint8_t> savedData(PaintPatchData& d)
	{
		return written([&](ISave& s) { EXPECT_EQ(Mod->SaveLocalData(&s, &d), IO_OK); });
	}
	// Ownership goes through a raw pointer: the load gets the old object, or null, and out takes
	// whatever pointer comes back, even after a failure, so nothing leaks.
	IOResult loadData(const std::vector<uint8_t>& bytes, std::unique_ptr<PaintPatchData>& out)
	{
		ILoad l(bytes);
		LocalModData* d = out.release();
		const IOResult r = Mod->LoadLocalData(&l, &d);
		out.reset(static_cast<PaintPatchData*>(d));
		return r;
	}

	Interface* Ip = GetCOREInterface();
	PaintPatchMod* Mod = nullptr;
	bool Added = false;
	std::vector<INode*> Nodes;
};

} // namespace

TEST(PaintModEntry, EntryPointsAndDescriptor)
{
	EXPECT_STREQ(LibDescription(), "Vyx patch painter");
	EXPECT_EQ(LibNumberClasses(), 1);
	// Indices on both sides of the single valid one, 0, give null.
	EXPECT_EQ(LibClassDesc(1), nullptr);
	EXPECT_EQ(LibClassDesc(-1), nullptr);
	EXPECT_EQ(LibVersion(), 0x27101700u);
	EXPECT_EQ(CanAutoDefer(), 1);
	ClassDesc* d = LibClassDesc(0);
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d->ClassName(), "Vyx Painter");
	EXPECT_EQ(d->ClassID(), Class_ID(0x0C49560F, 0x3C3D68E7));
	EXPECT_EQ(d->SuperClassID(), SClass_ID(0x810));
	EXPECT_STREQ(d->Category(), "Vyx Tools");
	EXPECT_EQ(d->IsPublic(), 1);
	std::unique_ptr<PaintPatchMod> mod(static_cast<PaintPatchMod*>(d->Create(FALSE)));
	MSTR name;
	mod->GetClassName(name);
	EXPECT_EQ(name, "VyxPatchPaintMod");
	EXPECT_STREQ(mod->GetObjectName(), "Vyx Patch Painter");
	EXPECT_EQ(mod->InputType(), FENWAPATCHOBJ_CLASS_ID);
	EXPECT_EQ(mod->ChannelsUsed(), 0x77u);
	EXPECT_EQ(mod->ChannelsChanged(), 0x77u);
	EXPECT_EQ(mod->NumRefs(), 0);
	EXPECT_FALSE(mod->includeMeshes);
	EXPECT_FALSE(mod->preloadTiles);
	// One option is set and the other left off, so a clone that dropped or exchanged them would
	// show.
	mod->includeMeshes = true;
	RemapDir remap;
	std::unique_ptr<PaintPatchMod> copy(static_cast<PaintPatchMod*>(mod->Clone(remap)));
	EXPECT_TRUE(copy->includeMeshes);
	EXPECT_FALSE(copy->preloadTiles);
}

TEST(PaintModEntry, LibraryLoadsAndInitialisesControlsOnce)
{
	// The built library is loaded as a host would load it, and its functions are reached only
	// through this handle.
	void* lib = dlopen(VYX_PATCH_PAINT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	auto dllMain = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, void*)>(dlsym(lib, "DllMain"));
	auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(lib, "LibClassDesc"));
	ASSERT_TRUE(dllMain && classDesc);
	// The counters belong to the process, so the test compares with a snapshot instead of fixed
	// values.
	const VXUI::CControlInits before = VXUI::controlInits();
	EXPECT_EQ(dllMain(VXUI::findModule("vyx_patch_paint"), DLL_PROCESS_ATTACH, nullptr), TRUE);
	// The second attach must change nothing: after two attaches and a detach each counter is up by
	// just 1.
	EXPECT_EQ(dllMain(VXUI::findModule("vyx_patch_paint"), DLL_PROCESS_ATTACH, nullptr), TRUE);
	EXPECT_EQ(dllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
	EXPECT_EQ(VXUI::controlInits().Custom, before.Custom + 1);
	EXPECT_EQ(VXUI::controlInits().Common, before.Common + 1);
	EXPECT_STREQ(classDesc(0)->ClassName(), "Vyx Painter");
}

TEST_F(PaintMod, OptionsRoundTripAndBadChunksFail)
{
	Mod->includeMeshes = true;
	const std::vector<uint8_t> bytes = written([&](ISave& s) { EXPECT_EQ(Mod->Save(&s), IO_OK); });
	// Each option is one byte in a chunk of its own: 1 for the option that is set, 0 for the
	// other.
	EXPECT_EQ(chunkContent(bytes, PAINT_MESHES_CHUNK), std::vector<uint8_t>{1});
	EXPECT_EQ(chunkContent(bytes, PAINT_PRELOAD_CHUNK), std::vector<uint8_t>{0});
	PaintPatchMod loaded;
	{
		ILoad l(bytes);
		EXPECT_EQ(loaded.Load(&l), IO_OK);
	}
	EXPECT_TRUE(loaded.includeMeshes);
	EXPECT_FALSE(loaded.preloadTiles);

	// An empty option chunk is an error; unknown chunks are skipped.
	const std::vector<uint8_t> bad = written(
	    [](ISave& s)
	    {
		    rawChunk(s, 0x7777, "xy", 2);
		    rawChunk(s, PAINT_PRELOAD_CHUNK, nullptr, 0);
	    });
	// The skipped chunk comes first, so the error shows that loading went past it to the empty
	// option.
	PaintPatchMod other;
	ILoad l(bad);
	EXPECT_NE(other.Load(&l), IO_OK);
	EXPECT_FALSE(other.preloadTiles);
	// A stream cut short anywhere never crashes.
	for (size_t n = 0; n < bytes.size(); ++n)
	{
		ILoad cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
		PaintPatchMod m;
		// The result is not checked, because a cut between two chunks may read as a shorter, valid
		// stream.
		m.Load(&cut);
	}
}

TEST_F(PaintMod, NodeDataRoundTripsWithoutChangeRecords)
{
	PaintPatchData d(Mod);
	PatchMesh mesh = quadMesh({Unit, Right});
	d.finalPatch = mesh;
	d.finalFPatch = FPatchMesh(&mesh);
	// The sizes are powers of two, so patch 1 gets 4 by 8 tiles. Unequal sides would show U and V
	// exchanged on the way.
	d.finalFPatch.getUIPatch(1).Init(2, 3);
	d.finalFPatch.setColorAt(1, 2, 3, CRGBA(1, 2, 3, 4));
	d.flags = PMD_HAS_DATA;
	d.reserved = 0x5A;
	d.preloadTilesAtCreation = true;
	// A record is present at saving so that its absence from the chunk list and from the loaded
	// data means something.
	PModRecord* rec = new PatchChangeRecord;
	d.changes.Append(1, &rec);
	const std::vector<uint8_t> bytes = savedData(d);
	ASSERT_EQ(chunkIds(bytes), std::vector<USHORT>{PMD_LOCAL_DATA_CHUNK});
	const std::vector<uint8_t> inner = chunkContent(bytes, PMD_LOCAL_DATA_CHUNK);
	EXPECT_EQ(chunkIds(inner), (std::vector<USHORT>{0x1015, 0x1140, 0x4001, 0x4003, 0x4010}));
	// The 32-bit value 4 is stored low byte first, hence 4, 0, 0, 0.
	EXPECT_EQ(chunkContent(inner, 0x1015), (std::vector<uint8_t>{4, 0, 0, 0}));

	// Starts null, so the load has to create the object itself.
	std::unique_ptr<PaintPatchData> back;
	ASSERT_EQ(loadData(bytes, back), IO_OK);
	EXPECT_EQ(back->flags, DWORD_t(PMD_HAS_DATA));
	EXPECT_EQ(back->finalPatch.numPatches, 2);
	EXPECT_EQ(back->finalFPatch.getUIPatch(1).Log2TilesV, 3);
	EXPECT_EQ(back->finalFPatch.getColorAt(1, 2, 3), CRGBA(1, 2, 3, 4));
	EXPECT_EQ(back->reserved, 0x5A);
	EXPECT_TRUE(back->preloadTilesAtCreation);
	EXPECT_EQ(back->changes.Count(), 0);

	// Cut short or damaged, the load reports and never crashes.
	for (size_t n = 0; n + 1 < bytes.size(); n += 7)
	{
		std::unique_ptr<PaintPatchData> cut;
		// Only survival is tested here; whatever object comes back is freed by cut.
		loadData(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)), cut);
	}
	std::vector<uint8_t> damaged = bytes;
	// The first eight bytes stay intact, and from there every thirteenth byte is changed, which
	// can hit ids, lengths and content alike.
	for (size_t i = 8; i < damaged.size(); i += 13)
		damaged[i] ^= 0xA5;
	std::unique_ptr<PaintPatchData> hurt;
	loadData(damaged, hurt);
	// Even damaged data must leave an object behind, whatever the load returned.
	ASSERT_NE(hurt, nullptr);
}

TEST_F(PaintMod, OlderScenesMarkObsoleteAndReplayTheirRecordsOnce)
{
	PatchMesh mesh = quadMesh({Unit, Right});
	// Other flag bits survive the replay.
	mesh.patches[0].flags = mesh.patches[1].flags = 0x80000;
	INode* node = addNode(mesh);
	// This first evaluation gives the node local data, which the loaded data replaces further
	// down.
	result(node);
	const std::vector<uint8_t> bytes = written(
	    [&](ISave& s)
	    {
		    s.BeginChunk(PMD_LOCAL_DATA_CHUNK);
		    const uint32_t flags = PMD_HAS_DATA;
		    rawChunk(s, PAINT_OLD_FLAGS_CHUNK, &flags, 4);
		    // The mesh has patches 0 and 1, so 99 is out of range. The valid record after it shows
		    // whether the replay stops there or merely skips one.
		    for (int32_t index : {0, 99, 1})
		    {
			    s.BeginChunk(PAINT_CHANGE_CHUNK);
			    // The patch index, then the value to apply, as two 32-bit integers.
			    const int32_t record[2] = {index, 1};
			    rawChunk(s, 0x1001, record, 8);
			    s.EndChunk();
		    }
		    s.EndChunk();
	    });
	ILoad l(bytes);
	auto* stack = static_cast<IDerivedObject*>(node->GetObjectRef());
	LocalModData* d = nullptr;
	ASSERT_EQ(Mod->LoadLocalData(&l, &d), IO_OK);
	EXPECT_TRUE(l.IsObsolete());
	// The context holds a plain pointer, so the old data is deleted before the loaded data takes
	// its place.
	delete stack->GetModContext(0)->localData;
	stack->GetModContext(0)->localData = d;
	ASSERT_EQ(data(node)->changes.Count(), 3);
	// Without this the node could answer from the result of its first evaluation, and the records
	// would not be replayed.
	Mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	FPO* out = result(node);
	ASSERT_NE(out, nullptr);
	// The first record applies; the one past the patches ends the replay.
	EXPECT_TRUE(out->patch.patches[0].flags & PATCH_AUTO);
	EXPECT_TRUE(out->patch.patches[0].flags & 0x80000);
	EXPECT_FALSE(out->patch.patches[1].flags & PATCH_AUTO);
	// The replay empties the list and keeps its outcome in finalPatch, so later evaluations do not
	// need the records.
	EXPECT_EQ(data(node)->changes.Count(), 0);
	EXPECT_TRUE(data(node)->finalPatch.patches[0].flags & PATCH_AUTO);
	// Saved again, the node has the same five chunks as data that never held a record.
	const std::vector<uint8_t> again = savedData(*data(node));
	EXPECT_EQ(chunkIds(chunkContent(again, PMD_LOCAL_DATA_CHUNK)),
	          (std::vector<USHORT>{0x1015, 0x1140, 0x4001, 0x4003, 0x4010}));
}

// Change records are edits: the data of a node never edited that holds some is damaged, and is
// refused rather than kept with records no evaluation replays.
TEST_F(PaintMod, ChangeRecordsOfANodeNeverEditedAreRefused)
{
	// Three ways to be unedited: no flags chunk, an old one holding 0, and a current one whose
	// bits leave out PMD_HAS_DATA.
	struct CCase
	{
		USHORT FlagsChunk; // 0: none
		uint32_t Flags;
	} cases[] = {{0, 0}, {PAINT_OLD_FLAGS_CHUNK, 0}, {PAINT_FLAGS_CHUNK, PMD_DONE | PMD_UPDATING_CACHE}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.FlagsChunk << " " << c.Flags);
		const std::vector<uint8_t> bytes = written(
		    [&](ISave& s)
		    {
			    s.BeginChunk(PMD_LOCAL_DATA_CHUNK);
			    if (c.FlagsChunk)
				    rawChunk(s, c.FlagsChunk, &c.Flags, 4);
			    s.BeginChunk(PAINT_CHANGE_CHUNK);
			    const int32_t record[2] = {0, 1};
			    rawChunk(s, 0x1001, record, 8);
			    s.EndChunk();
			    s.EndChunk();
		    });
		// Cleared for each case, or a warning from the one before would satisfy the check below.
		Warnings.Lines.clear();
		ILoad l(bytes);
		LocalModData* d = nullptr;
		EXPECT_EQ(Mod->LoadLocalData(&l, &d), IO_ERROR);
		// A refused load may leave null or an object in d; delete takes both.
		delete d;
		EXPECT_TRUE(warned("the data of a node never edited holds 1 change records"));
	}
}

TEST_F(PaintMod, EditPhaseCacheAndValidity)
{
	INode* node = addNode(quadMesh({Unit}));
	result(node);
	EXPECT_FALSE(Mod->DependOnTopology(*static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0)));
	EXPECT_EQ(Mod->LocalValidity(0), FOREVER);
	Ip->OpenModifier(Mod);
	ASSERT_EQ(PaintPatchMod::ip, Ip);
	ASSERT_NE(PaintPatchMod::hRollup, nullptr);
	ASSERT_NE(PaintPatchMod::paintMode, nullptr);
	EXPECT_EQ(PaintPatchMod::paintMode->Class(), 10);
	EXPECT_EQ(PaintPatchMod::paintMode->ID(), 0x100D1);
	// While the modifier is open its result is valid at no time, so it is evaluated afresh;
	// closing it brings FOREVER back.
	EXPECT_EQ(Mod->LocalValidity(0), NEVER);
	EXPECT_FALSE(Ip->GetShowEndResult());
	PaintPatchData* d = data(node);
	ASSERT_NE(d->tempData, nullptr);
	// The edit data starts empty, and the first GetPatch fills the cache.
	EXPECT_FALSE(d->tempData->IsPatchCached(0));
	FPatchMesh* f = nullptr;
	PatchMesh* cached = d->tempData->GetPatch(0, f);
	ASSERT_NE(cached, nullptr);
	EXPECT_NE(f, nullptr);
	EXPECT_TRUE(d->tempData->IsPatchCached(0));
	// A geometry change below the modifier makes the cached mesh stale, so it must be dropped.
	Mod->NotifyInputChanged(FOREVER, PART_GEOM, REFMSG_CHANGE,
	                        static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0));
	EXPECT_FALSE(d->tempData->IsPatchCached(0));

	// From the first edit the stored mesh depends on the patch layout of the input, which is why
	// the modifier now reports that dependence.
	d->BeginEdit(0);
	EXPECT_TRUE(Mod->DependOnTopology(*static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0)));

	// The rollup: the options follow their boxes; the Paint button enters the paint mode.
	HWND rollup = PaintPatchMod::hRollup;
	// Sending WM_COMMAND does not tick the box as a real click would, so its state is set first
	// for the handler to read.
	CheckDlgButton(rollup, IDC_PAINT_MESHES, BST_CHECKED);
	SendMessageA(rollup, WM_COMMAND, IDC_PAINT_MESHES, 0);
	EXPECT_TRUE(Mod->includeMeshes);
	SendMessageA(rollup, WM_COMMAND, IDC_PAINT_BUTTON, 0);
	EXPECT_EQ(Ip->GetCommandMode(), PaintPatchMod::paintMode);
	int points = 0;
	// The mouse procedure reports through its argument how many points it wants.
	MouseCallBack* mouse = PaintPatchMod::paintMode->MouseProc(&points);
	EXPECT_EQ(points, 2);
	mouse->proc(nullptr, MOUSE_POINT, 1, 0, IPoint2(0, 0));
	EXPECT_EQ(PaintPatchMod::paintMode->doPaintCalls, 1);
	// A right click leaves the paint mode.
	mouse->proc(nullptr, MOUSE_PROPCLICK, 0, 0, IPoint2(0, 0));
	EXPECT_NE(Ip->GetCommandMode(), PaintPatchMod::paintMode);

	Ip->CloseModifier();
	EXPECT_EQ(PaintPatchMod::ip, nullptr);
	EXPECT_EQ(PaintPatchMod::hRollup, nullptr);
	EXPECT_EQ(PaintPatchMod::paintMode, nullptr);
	// d itself is still good here: it belongs to the node, and only its tempData ends with the
	// edit.
	EXPECT_EQ(d->tempData, nullptr);
	EXPECT_EQ(Mod->LocalValidity(0), FOREVER);
	EXPECT_TRUE(Ip->GetShowEndResult());
}

TEST_F(PaintMod, UndoOfAPassRestoresStoredAndShownMeshes)
{
	INode* node = addNode(quadMesh({Unit}));
	result(node);
	Ip->OpenModifier(Mod);
	PaintPatchData* d = data(node);
	FPatchMesh* f = nullptr;
	PatchMesh* shown = d->tempData->GetPatch(0, f);
	ASSERT_TRUE(shown && f);
	d->BeginEdit(0);
	// Selection level and display flags are view settings, not part of the painting. They are set
	// before the pass so that undo and redo can be seen to keep them.
	shown->selLevel = PATCH_PATCH;
	shown->dispFlags = 0x44;

	// What a pass does: both meshes under one hold.
	theHold.Begin();
	// Put before either mesh changes, since it has to keep the state that undo returns to.
	theHold.Put(new PatchRestore(d, Mod, shown, f, "paint"));
	PatchMesh painted = *shown;
	painted.verts[0].p.z = 5;
	FPatchMesh paintedF = *f;
	paintedF.setColorAt(0, 0, 0, CRGBA(9, 8, 7, 6));
	*shown = painted;
	*f = paintedF;
	// The painted copy goes to the shown meshes and to the stored ones. Updating one side alone
	// would let the view and the saved data drift apart.
	d->CommitPatch(&painted, &paintedF, 0);
	theHold.Accept("Patch change");

	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(d->finalPatch.verts[0].p.z, 0.f);
	// Fetched again after undo and after redo, because the cached meshes may have been replaced
	// and the old pointers left dangling.
	shown = d->tempData->GetPatch(0, f);
	ASSERT_TRUE(shown && f);
	EXPECT_EQ(shown->verts[0].p.z, 0.f);
	EXPECT_NE(f->getColorAt(0, 0, 0), CRGBA(9, 8, 7, 6));
	EXPECT_EQ(shown->selLevel, DWORD_t(PATCH_PATCH));
	EXPECT_EQ(shown->dispFlags, 0x44u);
	// The height of the first vertex goes 0, 5, 0 on undo and 5 again now, in the stored mesh and
	// in the shown one.
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(d->finalPatch.verts[0].p.z, 5.f);
	EXPECT_EQ(d->finalFPatch.getColorAt(0, 0, 0), CRGBA(9, 8, 7, 6));
	shown = d->tempData->GetPatch(0, f);
	EXPECT_EQ(shown->verts[0].p.z, 5.f);
	EXPECT_EQ(shown->selLevel, DWORD_t(PATCH_PATCH));
}

TEST_F(PaintMod, TileSetSelectionByLand)
{
	VX3D::CTileBank bank;
	const int a = bank.addTileSet("a"), b = bank.addTileSet("b"), c = bank.addTileSet("c");
	bank.addLand("land");
	bank.getLand(0)->addTileSet("c");
	bank.getLand(0)->addTileSet("a");
	CTileSetSelection sel;
	// Land 0 is the only one, so -1, 1 and 7 name no land, and each selects the whole bank of
	// three sets.
	for (int land : {-1, 1, 7})
	{
		sel.setSelection(land, bank);
		ASSERT_EQ(sel.size(), 3) << land;
		EXPECT_EQ(sel.getTileSet(1), b);
	}
	sel.setSelection(0, bank);
	ASSERT_EQ(sel.size(), 2);
	// The land lists "c" before "a", yet the selection follows the order of the bank: a, then c.
	EXPECT_EQ(sel.getTileSet(0), a);
	EXPECT_EQ(sel.getTileSet(1), c);
	// An index just past either end gives -1.
	EXPECT_EQ(sel.getTileSet(2), -1);
	EXPECT_EQ(sel.getTileSet(-1), -1);
	EXPECT_TRUE(sel.isSelected(c));
	EXPECT_FALSE(sel.isSelected(b));
}

TEST_F(PaintMod, LightsSkipHiddenFromExportAndDirectionalOnes)
{
	auto light = [&](int type, const Point3& pos, const char* exportFlag)
	{
		INode* n = Ip->CreateObjectNode(new GenLight(Class_ID(0x77, 0), type));
		n->SetNodeTM(0, TransMatrix(pos));
		// With a null flag the node gets no export data at all, a case apart from "0" and "1".
		if (exportFlag)
		{
			const size_t len = std::strlen(exportFlag) + 1;
			// The node takes over the chunk's memory and frees it with the host's allocator, so it
			// must come from MAX_malloc. The length counts the closing zero.
			void* text = MAX_malloc(len);
			std::memcpy(text, exportFlag, len);
			n->AddAppDataChunk(Class_ID(0x04d64858, 0x16d1751d), 0x1020, 0x54D2363C, ULONG(len), text);
		}
		return n;
	};
	CPaintLight lights;
	lights.build(Ip);
	EXPECT_TRUE(lights.lights().empty());
	light(DIR_LIGHT, Point3(0, 0, 0), nullptr);
	lights.build(Ip);
	EXPECT_TRUE(lights.lights().empty());
	light(OMNI_LIGHT, Point3(1, 2, 3), nullptr);
	// Of the four lights the directional one and this one marked "0" are left out. The unmarked
	// omni and the spot marked "1" remain, in that order.
	light(OMNI_LIGHT, Point3(4, 5, 6), "0");
	light(FSPOT_LIGHT, Point3(0, 0, 10), "1");
	lights.build(Ip);
	ASSERT_EQ(lights.lights().size(), 2u);
	EXPECT_EQ(lights.lights()[0].Type, uint32_t(SExportLight::PointLight));
	EXPECT_EQ(lights.lights()[1].Type, uint32_t(SExportLight::SpotLight));
}

TEST_F(PaintMod, LightSetupMakesOneModelPerLight)
{
	// The model registry is shared by the process, so it is emptied and filled anew before the
	// scene creates models from it.
	VX3D::CSceneModelRegistry::instance().clear();
	VX3D::CScene::registerBasics();
	VX3D::CScene scene(false);
	scene.initDefaultRoots();
	VX3D::CLandscape land;
	land.init();
	// Set to 30 so that the 1000 found afterwards can only come from setup, which raises it even
	// with no light in the scene.
	land.setDynamicLightMaxRange(30.f);
	CPaintLight lights;
	lights.build(Ip);
	lights.setup(land, scene);
	EXPECT_FLOAT_EQ(land.getDynamicLightMaxRange(), 1000.f);
	EXPECT_TRUE(scene.isLightingSystemEnabled());
	EXPECT_EQ(scene.getLightTrav().getNumPointLightModels(), 0u);

	INode* omni = Ip->CreateObjectNode(new GenLight(Class_ID(0x77, 0), OMNI_LIGHT));
	omni->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
	INode* spot = Ip->CreateObjectNode(new GenLight(Class_ID(0x77, 0), FSPOT_LIGHT));
	// Tilted by 0.8 radians so that the spot does not look along a main axis, where a wrong axis
	// or sign could pass unnoticed.
	Matrix3 spotTM = RotateXMatrix(0.8f);
	spotTM.SetTrans(Point3(0, 0, 10));
	spot->SetNodeTM(0, spotTM);
	lights.build(Ip);
	ASSERT_EQ(lights.lights().size(), 2u);
	const std::vector<VX3D::CPointLightModel*> models = lights.setup(land, scene);
	EXPECT_EQ(scene.getLightTrav().getNumPointLightModels(), 2u);
	ASSERT_EQ(models.size(), 2u);
	// Models come in the order of lights(), so index 0 is the omni and index 1 the spot.
	EXPECT_EQ(models[0]->PointLight.getType(), VX3D::CPointLight::PointLight);
	EXPECT_EQ(models[0]->PointLight.getAmbient().A, 255);
	EXPECT_EQ(models[0]->getMatrix().getPos(), CVector(1, 2, 3));
	EXPECT_FLOAT_EQ(models[0]->PointLight.getAttenuationEnd(), lights.lights()[0].AttenuationEnd);
	// The spot looks along its direction from its position.
	const SExportLight& s = lights.lights()[1];
	EXPECT_EQ(models[1]->PointLight.getType(), VX3D::CPointLight::SpotLight);
	EXPECT_EQ(models[1]->getMatrix().getPos(), s.Position);
	// The J axis of the model's matrix is the way the spot looks. Both vectors are normalised, so
	// only their directions are compared.
	CVector look = models[1]->getMatrix().getJ();
	look.normalize();
	CVector dir = s.Direction;
	dir.normalize();
	EXPECT_NEAR((look - dir).norm(), 0.f, 1e-4f);
	EXPECT_FLOAT_EQ(models[1]->PointLight.getSpotAngleBegin(), s.Hotspot);
	// The scene releases its models before the registry is cleared; the basics are then registered
	// again for the tests that follow.
	scene.release();
	VX3D::CSceneModelRegistry::instance().clear();
	VX3D::CScene::registerBasics();
}
