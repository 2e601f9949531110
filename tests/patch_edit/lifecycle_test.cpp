/*
 * Checks the plug-in from outside and then from inside the host. The library's entry points and
 * class descriptor are called first, both linked in and through a loaded copy of the library. The
 * fixture tests then open the modifier in the host interface, look at the rollups, command modes
 * and static handles this creates, and close it again to see them gone. Those statics exist
 * between opening and closing, so a test has to open the modifier before it touches a panel or a
 * mode.
 */
#include <dlfcn.h>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

// Linear search by template number. A null result is how the tests recognise that a rollup is not
// shown.
const CRollupPage* page(Interface* ip, int templateId)
{
	for (const CRollupPage& p : ip->RollupPages())
		if (p.TemplateId == templateId)
			return &p;
	return nullptr;
}

// The messages waiting for a window, emptied.
std::vector<WPARAM> posted(HWND hwnd)
{
	// PM_REMOVE takes each message off the queue, and those other than WM_COMMAND are dropped. One
	// call therefore also serves to discard what is waiting.
	std::vector<WPARAM> out;
	MSG msg;
	while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE))
		if (msg.message == WM_COMMAND)
			out.push_back(msg.wParam);
	return out;
}

} // namespace

TEST(PatchEditEntry, EntryPointsAndDescriptor)
{
	EXPECT_STREQ(LibDescription(), "Vyx Patch Edit");
	EXPECT_EQ(LibNumberClasses(), 1);
	// One class means index 0 is valid and index 1 is the first one past the end.
	EXPECT_EQ(LibClassDesc(1), nullptr);
	EXPECT_EQ(LibVersion(), 0x27101700u);
	EXPECT_EQ(CanAutoDefer(), 1);
	ClassDesc* d = LibClassDesc(0);
	ASSERT_NE(d, nullptr);
	EXPECT_STREQ(d->ClassName(), "Vyx Edit");
	EXPECT_EQ(d->ClassID(), Class_ID(0x4dd14a3c, 0x4ac23c0c));
	EXPECT_EQ(d->SuperClassID(), SClass_ID(0x810));
	EXPECT_STREQ(d->Category(), "Vyx Tools");
	EXPECT_EQ(d->IsPublic(), 1);
	// Create hands back a raw pointer to a base class; the unique_ptr takes over deleting it.
	std::unique_ptr<EditPatchMod> mod(static_cast<EditPatchMod*>(d->Create(TRUE)));
	MSTR name;
	mod->GetClassName(name);
	EXPECT_EQ(name, "EditPatchVyxMod");
	EXPECT_EQ(mod->InputType(), FENWAPATCHOBJ_CLASS_ID);
	EXPECT_EQ(mod->ChannelsUsed(), 0x77u);
	EXPECT_EQ(mod->ChannelsChanged(), 0x77u);
	EXPECT_EQ(mod->NumSubObjTypes(), 4);
	// The class parameters go back to their defaults.
	EditPatchMod::attachMat = 2, EditPatchMod::condenseMat = 1, EditPatchMod::selByMatId = 7;
	d->ResetClassParams(TRUE);
	EXPECT_EQ(EditPatchMod::attachMat, 0);
	EXPECT_EQ(EditPatchMod::condenseMat, 0);
	EXPECT_EQ(EditPatchMod::selByMatId, 1);
	EXPECT_EQ(EditPatchMod::selByMatClear, 1);
	// Interfaces by number.
	EXPECT_EQ(mod->GetInterface(I_SUBMTLAPI), static_cast<ISubMtlAPI*>(mod.get()));
	// The casts matter: with several base classes a base's address can differ from the object's
	// own, so the comparison is with the converted pointer.
	EXPECT_EQ(mod->GetInterface(I_PATCHSELECT), static_cast<IPatchSelect*>(mod.get()));
	EXPECT_EQ(mod->GetInterface(I_PATCHOPS), static_cast<IPatchOps*>(mod.get()));
	EXPECT_EQ(mod->GetInterface(0x1130), nullptr);
}

TEST(PatchEditEntry, LibraryLoadsAndInitialisesControlsOnce)
{
	// RTLD_NOW resolves the functions at load time, so an unresolved one fails here with a dlerror
	// text and not at a later call. The entry points are then fetched with dlsym, to call the
	// loaded library's copies and not those linked into this program.
	void* lib = dlopen(VYX_PATCH_EDIT_PLUGIN, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	auto dllMain = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, void*)>(dlsym(lib, "DllMain"));
	auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(lib, "LibClassDesc"));
	ASSERT_TRUE(dllMain && classDesc);
	// The counters belong to the process, so the test compares differences and not absolute
	// values.
	const VXUI::CControlInits before = VXUI::controlInits();
	EXPECT_EQ(dllMain(VXUI::findModule("vyx_patch_edit"), DLL_PROCESS_ATTACH, nullptr), TRUE);
	// A second attach must not initialise again: after two attaches and a detach both counters are
	// up by one.
	EXPECT_EQ(dllMain(VXUI::findModule("vyx_patch_edit"), DLL_PROCESS_ATTACH, nullptr), TRUE);
	EXPECT_EQ(dllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
	EXPECT_EQ(VXUI::controlInits().Custom, before.Custom + 1);
	EXPECT_EQ(VXUI::controlInits().Common, before.Common + 1);
	EXPECT_STREQ(classDesc(0)->ClassName(), "Vyx Edit");
	// The library stays: its resources replaced those of the objects in this process.
}

TEST_F(CPatchEditTest, EditPhaseAddsRollupsAndModesAndTakesThemAway)
{
	INode* node = addNode(stripMesh());
	result(node);
	EXPECT_EQ(data(node)->tempData, nullptr);
	// The level is set before opening because it decides which surface rollup is added: at the
	// patch level 1149 appears, while 1151 and 1152 stay away.
	Mod->selLevel = EP_PATCH;
	// Remembers where the log stands, so that the messages sent by opening can be cut out further
	// down.
	const size_t notified = Mod->NotifyLog().size();
	Ip->OpenModifier(Mod);
	ASSERT_EQ(EditPatchMod::ip, Ip);
	ASSERT_NE(page(Ip, 1057), nullptr);
	EXPECT_EQ(page(Ip, 1057)->Title, "Selection");
	EXPECT_EQ(page(Ip, 1057)->Category, 4000);
	ASSERT_NE(page(Ip, 1058), nullptr);
	EXPECT_EQ(page(Ip, 1058)->Title, "Geometry");
	ASSERT_NE(page(Ip, 1149), nullptr); // the patch level's surface rollup
	EXPECT_EQ(page(Ip, 1151), nullptr);
	EXPECT_EQ(page(Ip, 1152), nullptr);
	EXPECT_NE(data(node)->tempData, nullptr);
	CommandMode* modes[] = {EditPatchMod::moveMode,    EditPatchMod::rotMode,    EditPatchMod::uscaleMode,
	                        EditPatchMod::nuscaleMode, EditPatchMod::squashMode, EditPatchMod::selectMode,
	                        EditPatchMod::extrudeMode, EditPatchMod::bevelMode,  EditPatchMod::bindMode};
	for (CommandMode* m : modes)
		EXPECT_NE(m, nullptr);
	EXPECT_EQ(EditPatchMod::bindMode->ID(), 0x100CA);
	EXPECT_EQ(EditPatchMod::bindMode->Class(), MODIFY_COMMAND);
	EXPECT_FALSE(Ip->GetShowEndResult());
	const std::vector<RefMessage> begin(Mod->NotifyLog().begin() + long(notified), Mod->NotifyLog().end());
	EXPECT_EQ(begin, (std::vector<RefMessage>{0x90, 0xF2}));
	EXPECT_EQ(Mod->NotifyParts().back(), PART_ALL);
	EXPECT_TRUE(Mod->TestAFlag(0x40));
	// NEVER is the empty interval, so nothing counts as valid while the modifier is open. Closing
	// turns it back to FOREVER.
	EXPECT_EQ(Mod->LocalValidity(0), NEVER);

	// The bind mode shows its button pressed while current.
	Ip->SetCommandMode(EditPatchMod::bindMode);
	ICustButton* bind = GetICustButton(GetDlgItem(EditPatchMod::hOpsPanel, IDC_BIND));
	ASSERT_NE(bind, nullptr);
	EXPECT_TRUE(bind->IsChecked());
	ReleaseICustButton(bind);

	Ip->CloseModifier();
	// Guards the next line, which steps two entries back from the end of the log.
	ASSERT_GE(Mod->NotifyLog().size(), 2u);
	const std::vector<RefMessage> end(Mod->NotifyLog().end() - 2, Mod->NotifyLog().end());
	EXPECT_EQ(end, (std::vector<RefMessage>{0xA0, 0xF3}));
	EXPECT_TRUE(Ip->RollupPages().empty());
	EXPECT_EQ(EditPatchMod::ip, nullptr);
	EXPECT_EQ(EditPatchMod::hOpsPanel, nullptr);
	EXPECT_EQ(EditPatchMod::bindMode, nullptr);
	EXPECT_EQ(data(node)->tempData, nullptr);
	EXPECT_FALSE(Mod->TestAFlag(0x40));
	EXPECT_EQ(Mod->LocalValidity(0), FOREVER);
	EXPECT_TRUE(Ip->GetShowEndResult());
	EXPECT_NE(Ip->GetCommandMode(), nullptr); // the host's own mode took the bind mode's place
}

TEST_F(CPatchEditTest, RollupClosedByTheUserComesBackClosed)
{
	addNode(stripMesh());
	Ip->OpenModifier(Mod);
	Ip->SetRollupPanelOpen(EditPatchMod::hOpsPanel, FALSE);
	Ip->CloseModifier();
	Ip->OpenModifier(Mod);
	// The closed state outlives the panel itself: 1058 was closed by hand and returns with the
	// flag, 1057 was left alone and returns without it.
	EXPECT_EQ(page(Ip, 1058)->Flags & APPENDROLL_CLOSED, APPENDROLL_CLOSED);
	EXPECT_EQ(page(Ip, 1057)->Flags & APPENDROLL_CLOSED, 0u);
}

TEST_F(CPatchEditTest, PatchOperationsPostTheirButtonsByLevel)
{
	addNode(stripMesh());
	Ip->OpenModifier(Mod);
	struct
	{
		// An empty list means that the operation posts nothing at that level, as operation 3 does
		// at the edge level after posting IDC_WELD at the vertex level.
		int Op, Level;
		std::vector<WPARAM> Posted;
	} cases[] = {
	    {0, EP_OBJECT, {IDC_UNBIND}},
	    {1, EP_OBJECT, {IDC_HIDE}},
	    {2, EP_OBJECT, {IDC_UNHIDE}},
	    {3, EP_VERTEX, {IDC_WELD}},
	    {3, EP_EDGE, {}},
	    {4, EP_OBJECT, {}},
	    {4, EP_TILE, {IDC_PATCH_DELETE}},
	    {4, EP_EDGE, {IDC_PATCH_DELETE}},
	    {5, EP_EDGE, {IDC_SUBDIVIDE}},
	    {5, EP_PATCH, {IDC_SUBDIVIDE}},
	    {5, EP_VERTEX, {}},
	    {5, EP_TILE, {}},
	    {6, EP_EDGE, {IDC_ADDTRI}},
	    {7, EP_PATCH, {}},
	    {8, EP_PATCH, {IDC_DETACH}},
	    {9, EP_PATCH, {}},
	};
	// Throws away what opening the modifier left in the queue, so the first case sees its own
	// message alone.
	posted(EditPatchMod::hOpsPanel);
	for (const auto& c : cases)
	{
		Mod->selLevel = c.Level;
		Mod->ButtonOp(c.Op);
		EXPECT_EQ(posted(EditPatchMod::hOpsPanel), c.Posted) << "op " << c.Op << " at level " << c.Level;
	}
	// Of these two calls just one posts a button.
	Mod->StartCommandMode(3);
	Mod->StartCommandMode(4);
	EXPECT_EQ(posted(EditPatchMod::hOpsPanel), std::vector<WPARAM>{IDC_BIND});
	// Without the panel nothing is posted.
	Ip->CloseModifier();
	// The panel handle is null once the modifier is closed, so the whole queue is counted here and
	// not one window's messages.
	const size_t waiting = VXUI::pendingMessages();
	Mod->ButtonOp(1);
	EXPECT_EQ(VXUI::pendingMessages(), waiting);
}

TEST_F(CPatchEditTest, SubObjectTypesAndClone)
{
	addNode(stripMesh());
	Ip->OpenModifier(Mod);
	// Index -1 asks for the type of the current level. It gives null here and "Tile" after the
	// switch to EP_TILE below; 0 to 3 name a type directly, and 4 is out of range.
	EXPECT_EQ(Mod->GetSubObjType(-1), nullptr);
	EXPECT_EQ(Mod->GetSubObjType(4), nullptr);
	EXPECT_EQ(Mod->GetSubObjType(0)->GetName(), "Vertex");
	EXPECT_EQ(Mod->GetSubObjType(2)->GetName(), "Patch");
	EXPECT_EQ(static_cast<GenSubObjType*>(Mod->GetSubObjType(3))->Index, 34);
	Ip->SetSubObjectLevel(EP_TILE);
	ASSERT_NE(Mod->GetSubObjType(-1), nullptr);
	EXPECT_EQ(Mod->GetSubObjType(-1)->GetName(), "Tile");

	Mod->meshSteps = 9, Mod->meshStepsRender = 11, Mod->displayLattice = 0, Mod->tileMode = 1, Mod->tileLevel = -2;
	Mod->transitionType = 3, Mod->keepMapping = 1, Mod->spareTileFlag = 7, Mod->prodTessWeld = 1, Mod->propagate = 0;
	Mod->viewTess.u = 9;
	Mod->meshAdaptive = 4;
	Mod->AddSet("corners", 1);
	RemapDir remap;
	std::unique_ptr<EditPatchMod> copy(static_cast<EditPatchMod*>(Mod->Clone(remap)));
	EXPECT_EQ(copy->selLevel, EP_TILE);
	EXPECT_EQ(copy->meshSteps, 9);
	EXPECT_EQ(copy->meshStepsRender, 11);
	EXPECT_EQ(copy->displayLattice, 0);
	EXPECT_EQ(copy->tileMode, 1);
	EXPECT_EQ(copy->tileLevel, -2);
	EXPECT_EQ(copy->transitionType, 3);
	EXPECT_EQ(copy->keepMapping, 1);
	EXPECT_EQ(copy->spareTileFlag, 7);
	EXPECT_EQ(copy->prodTessWeld, 1);
	EXPECT_EQ(copy->propagate, 0);
	EXPECT_EQ(copy->viewTess, Mod->viewTess);
	// Not carried over: the source holds 4 here, and the copy starts at 0. The set name added
	// above stays behind too.
	EXPECT_EQ(copy->meshAdaptive, 0);
	EXPECT_EQ(copy->setNames[1].Count(), 0);
}
