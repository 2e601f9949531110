/*
 * Drives the host's command modes, pick modes, sub-object selection, menus and modifier panel
 * without a window, by feeding scripted mouse events and scripts to the global interface. Small
 * recording classes stand in for plug-in code: each callback appends a line to a log, and the
 * tests compare the log with the exact order expected. HostModes gives each test an empty scene
 * and a fixed 200 by 200 view, so that pixel positions in the mouse scripts map to known places on
 * the patches.
 */
#include <gtest/gtest.h>

#include "host/sdk.h"
#include "patch_fixture.h"

namespace
{

// Acts as its own mouse callback, so mode changes and mouse messages land in one log and their
// relative order can be checked. The log is held by reference and has to outlive the mode.
class CMode : public CommandMode, public MouseCallBack
{
public:
	CMode(int id, std::vector<std::string>& log) : _Id(id), _Log(log) {}
	int Class() override { return MODIFY_COMMAND; }
	int ID() override { return _Id; }
	// Asks for two points per mouse sequence, which is why a press arrives as point 0 and the
	// following release as point 1.
	MouseCallBack* MouseProc(int* n) override
	{
		*n = 2;
		return this;
	}
	ChangeForegroundCallback* ChangeFGProc() override { return &_FG; }
	BOOL ChangeFG(CommandMode* old) override
	{
		// Logs -1 when there was no earlier mode, as happens for the first mode set after a reset.
		_Log.push_back("fg " + std::to_string(_Id) + " from " + std::to_string(old ? old->ID() : -1));
		return FALSE;
	}
	void EnterMode() override { _Log.push_back("enter " + std::to_string(_Id)); }
	void ExitMode() override { _Log.push_back("exit " + std::to_string(_Id)); }
	// Writes message/point/flags@x, so "1/0/10@10" is message 1, point 0, flags 10 at x 10.
	int proc(HWND, int msg, int point, int flags, IPoint2 m) override
	{
		_Log.push_back(std::to_string(msg) + "/" + std::to_string(point) + "/" + std::to_string(flags) + "@" +
		               std::to_string(m.x));
		return TRUE;
	}

private:
	int _Id;
	std::vector<std::string>& _Log;
	ChangeFGObject _FG;
};

// Serves as pick mode and as its own node filter, which lets one object record the whole course of
// a pick.
class CPick : public PickModeCallback, public PickNodeCallback
{
public:
	// Hands itself to PickNode as the filter. The result tells the host whether to go on to Pick,
	// so Node is set whenever Pick runs.
	BOOL HitTest(IObjParam* ip, HWND hwnd, ViewExp*, IPoint2 m, int) override
	{
		Log.push_back("hit");
		Node = ip->PickNode(hwnd, m, this);
		return Node != nullptr;
	}
	BOOL Pick(IObjParam*, ViewExp* vpt) override
	{
		Log.push_back(std::string("pick ") + Node->GetName());
		// A pick mode's Pick finds the node HitTest picked as the view's closest hit.
		Hit = vpt && vpt->GetClosestHit() ? vpt->GetClosestHit()->nodeRef : nullptr;
		// TRUE ends the pick mode, which the log shows as "exit" right after "pick".
		return TRUE;
	}
	BOOL RightClick(IObjParam*, ViewExp*) override
	{
		Log.push_back("right");
		return TRUE;
	}
	void EnterMode(IObjParam*) override { Log.push_back("enter"); }
	void ExitMode(IObjParam*) override { Log.push_back("exit"); }
	PickNodeCallback* GetFilter() override { return this; }
	// Refusing a node does not end the search: the pick goes on to the next node under the cursor.
	BOOL Filter(INode* n) override { return std::string(n->GetName()) != Refused; }
	std::vector<std::string> Log;
	INode* Node = nullptr;
	INode* Hit = nullptr;
	std::string Refused;
};

// A modifier whose sub-objects are patch vertices, hit by its context's mesh.
class CVertexMod : public Modifier
{
public:
	CVertexMod() : Modifier(Class_ID(0x4321, 1), "Vertices") {}
	// Hit tests the patches in the node's space and logs one hit per vertex found. The vertex
	// index travels as the hit's info, and SelectSubComponent reads it back from there.
	int HitTest(TimeValue, INode* node, int type, int crossing, int, IPoint2* p, ViewExp* vpt, ModContext* mc) override
	{
		HitRegion hr;
		MakeHitRegion(hr, type, crossing, 4, p);
		GraphicsWindow* gw = vpt->getGW();
		// Has to precede the hit test, since the mesh's points are in object space and the region
		// is in pixels.
		gw->setTransform(node->GetObjectTM(0));
		SubPatchHitList hits;
		Patches.SubObjectHitTest(gw, nullptr, &hr, SUBHIT_PATCH_VERTS, hits);
		for (PatchSubHitRec* r = hits.First(); r; r = r->Next())
			vpt->LogHit(node, mc, r->dist, ULONG(r->index), new PatchHitData(&Patches, r->index, r->type));
		return hits.Count() > 0;
	}
	// Without all, the loop stops after the first record, so a click takes one vertex even when
	// several were hit. Indices are appended, and it is ClearSelection that empties the list.
	void SelectSubComponent(HitRecord* hit, BOOL selected, BOOL all, BOOL invert) override
	{
		for (; hit; hit = all ? hit->Next() : nullptr)
			Selected.push_back(int(hit->hitInfo));
		Calls.push_back(std::string(selected ? "sel" : "unsel") + (all ? " all" : "") + (invert ? " invert" : ""));
	}
	void ClearSelection(int level) override
	{
		Calls.push_back("clear " + std::to_string(level));
		Selected.clear();
	}
	// Makes the modes when a sub-object level is entered. Move goes in the first place and select
	// in the last, and the four transforms between them are left null.
	void ActivateSubobjSel(int level, XFormModes& modes) override
	{
		if (level > 0)
		{
			Move = std::make_unique<MoveModBoxCMode>(this, GetCOREInterface());
			Select = std::make_unique<SelectModBoxCMode>(this, GetCOREInterface());
			modes = XFormModes(Move.get(), nullptr, nullptr, nullptr, nullptr, Select.get());
		}
	}
	// Takes both modes away from the interface while the modifier still owns them, so the
	// interface is not left with a current mode that later dies with the modifier.
	void EndEditParams(Interface* ip, ULONG, Animatable*) override
	{
		ip->DeleteMode(Move.get());
		ip->DeleteMode(Select.get());
	}
	int NumSubObjTypes() override { return 1; }
	ISubObjType* GetSubObjType(int) override { return &_Type; }
	PatchMesh Patches = patchGrid(1, 1);
	std::vector<int> Selected;
	std::vector<std::string> Calls;
	std::unique_ptr<MoveModBoxCMode> Move;
	std::unique_ptr<SelectModBoxCMode> Select;

private:
	GenSubObjType _Type{"Vertex", "SubObjectIcons", 6};
};

// The interface is one global object, so the scene is emptied before each test as well as after
// it.
class HostModes : public testing::Test
{
protected:
	void SetUp() override
	{
		Ip->ResetScene();
		// Judging by the clicks below, one unit covers a hundred pixels and y grows downwards: (0,
		// 0) lies at pixel (100, 100) and (1, 0) at (200, 100).
		Ip->GetActiveViewport()->SetView(200, 200, Matrix3(), false, 100);
	}
	void TearDown() override
	{
		Ip->ResetScene();
		collectValues(); // what the tests' scripts made
	}
	// Makes a node holding a single patch at height z. Two squares with different z lie over each
	// other in the view, so depth alone decides which is nearest.
	INode* square(const char* name, float z)
	{
		PatchObject* p = new PatchObject;
		p->patch = patchGrid(1, 1);
		p->patch.computeInteriors();
		p->SetMeshSteps(0);
		INode* n = Ip->CreateObjectNode(p);
		n->SetName(name);
		n->SetNodeTM(0, TransMatrix(Point3(0, 0, z)));
		return n;
	}
	Interface* Ip = GetCOREInterface();
	std::vector<std::string> Log;
};

using E = CMouseEvent;

} // namespace

TEST_F(HostModes, ModeChangesAndTheMouseScript)
{
	CMode a(0x100CA, Log), b(0x100CB, Log);
	Ip->SetCommandMode(&a);
	Ip->SetCommandMode(&b);
	// The ids print in decimal: 0x100CA is 65738 and 0x100CB is 65739. The old mode exits before
	// the new one is asked about the foreground, and entering comes last.
	EXPECT_EQ(Log, (std::vector<std::string>{"fg 65738 from -1", "enter 65738", "exit 65738", "fg 65739 from 65738",
	                                         "enter 65739"}));
	EXPECT_EQ(Ip->GetCommandMode(), &b);
	Log.clear();
	const int calls = Ip->RunMouseScript({{E::Move, {5, 0}},
	                                      {E::Press, {10, 0}, MOUSE_CTRL},
	                                      {E::Drag, {11, 0}},
	                                      {E::Release, {12, 0}},
	                                      {E::Press, {20, 0}},
	                                      {E::RightClick, {21, 0}},
	                                      {E::RightClick, {22, 0}}});
	EXPECT_EQ(calls, 7);
	// Ctrl adds 2 to the flags of a press: 10 with it, 8 without. A right click during an open
	// press arrives as message 0, and one with nothing pending as message 8.
	EXPECT_EQ(Log, (std::vector<std::string>{"6/0/0@5", "1/0/10@10", "2/1/8@11", "1/1/0@12", "1/0/8@20", "0/0/0@21",
	                                         "8/0/32@22"}));
	// The standard modes; a deleted current mode gives way to select.
	Ip->SetStdCommandMode(CID_OBJMOVE);
	EXPECT_EQ(Ip->GetCommandMode()->ID(), CID_OBJMOVE);
	Ip->SetCommandMode(&a);
	// The mode is a local, so the interface must let go of it before the test returns.
	Ip->DeleteMode(&a);
	EXPECT_EQ(Ip->GetCommandMode()->ID(), CID_OBJSELECT);
}

TEST_F(HostModes, PickModeRunsItsCallbacksAndPicksTheNearestAcceptedNode)
{
	square("Low", 0);
	square("High", 2);
	CPick pick;
	Ip->SetPickMode(&pick);
	EXPECT_EQ(Ip->GetCommandMode()->ID(), CID_STDPICK);
	EXPECT_EQ(Ip->GetCurPickMode(), &pick);
	// A miss keeps the mode; a hit picks the nearest node along the ray and ends it.
	Ip->RunMouseScript({{E::Move, {10, 190}}, {E::Press, {10, 190}}, {E::Release, {10, 190}}});
	EXPECT_EQ(Ip->GetCommandMode()->ID(), CID_STDPICK);
	Ip->RunMouseScript({{E::Press, {150, 50}}});
	// Four events give three hit tests, so one event of the missed click never reaches HitTest.
	// The press on the squares adds the last "hit", then the pick and the exit.
	EXPECT_EQ(pick.Log, (std::vector<std::string>{"enter", "hit", "hit", "hit", "pick High", "exit"}));
	ASSERT_NE(pick.Hit, nullptr);
	EXPECT_EQ(std::string(pick.Hit->GetName()), "High");
	EXPECT_EQ(Ip->GetCurPickMode(), nullptr);
	// The filter passes over the refused node; a right click ends the mode.
	pick.Log.clear();
	pick.Refused = "High";
	Ip->SetPickMode(&pick);
	Ip->RunMouseScript({{E::Press, {150, 50}}});
	// Accepting the lower node still counts as a hit, so the mode ends here just as it did for the
	// nearest one.
	EXPECT_EQ(pick.Log.back(), "exit");
	EXPECT_EQ(std::string(pick.Node->GetName()), "Low");
	EXPECT_EQ(pick.Hit, pick.Node);
	pick.Log.clear();
	Ip->SetPickMode(&pick);
	Ip->RunMouseScript({{E::RightClick, {0, 0}}});
	EXPECT_EQ(pick.Log, (std::vector<std::string>{"enter", "right", "exit"}));
	// There may be no current mode after a pick, hence the null check before asking for its id.
	EXPECT_NE(Ip->GetCommandMode() ? Ip->GetCommandMode()->ID() : 0, CID_STDPICK);
}

TEST_F(HostModes, SelectModeAtASubObjectLevelSelectsTheClosestHit)
{
	auto* mod = new CVertexMod;
	// Puts the modifier on a derived object over the patch object, which gives it the per-node
	// context that GetModContexts returns below.
	auto* d = CreateDerivedObject(new PatchObject);
	d->AddModifier(mod);
	INode* n = Ip->CreateObjectNode(d);
	Ip->SelectNode(n);
	Ip->OpenModifier(mod);
	EXPECT_EQ(Ip->SubObjectTypes(), (std::vector<std::string>{"Vertex"}));
	ModContextList list;
	INodeTab nodes;
	Ip->GetModContexts(list, nodes);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(nodes[0], n);
	EXPECT_EQ(list[0], d->GetModContext(0));
	// Entering level 1 calls ActivateSubobjSel, which creates the modes. Before that call Move and
	// Select are null.
	Ip->SetSubObjectLevel(1);
	EXPECT_EQ(Ip->GetCommandMode(), mod->Select.get());
	// A click near vertex 1 (at (1, 0)): that one.
	Ip->RunMouseScript({{E::Press, {198, 101}}, {E::Release, {198, 101}}});
	EXPECT_EQ(mod->Selected, (std::vector<int>{1}));
	// The old selection is cleared first, and "sel" without "all" means that just the closest hit
	// was passed on.
	EXPECT_EQ(mod->Calls, (std::vector<std::string>{"clear 1", "sel"}));
	// A box over the left side: every vertex in it.
	mod->Calls.clear();
	// The release point fixes the box, not the last drag. Vertex 0 at pixel (100, 100) lies inside
	// y 110 but outside y 50, and vertex 2 at (100, 0) is inside both.
	Ip->RunMouseScript({{E::Press, {90, -10}}, {E::Drag, {120, 50}}, {E::Release, {120, 110}}});
	EXPECT_EQ(mod->Selected, (std::vector<int>{0, 2}));
	EXPECT_EQ(mod->Calls, (std::vector<std::string>{"clear 1", "sel all"}));
	// A click on nothing clears, unless Ctrl is down.
	mod->Calls.clear();
	Ip->RunMouseScript({{E::Press, {50, 150}, MOUSE_CTRL},
	                    {E::Release, {50, 150}, MOUSE_CTRL},
	                    {E::Press, {50, 150}},
	                    {E::Release, {50, 150}}});
	// Two clicks on empty space leave a single clear, so the Ctrl click made no call at all.
	EXPECT_EQ(mod->Calls, (std::vector<std::string>{"clear 1"}));
	// The standard move at this level is the modifier's; closing the panel drops its modes.
	Ip->SetStdCommandMode(CID_OBJMOVE);
	EXPECT_EQ(Ip->GetCommandMode(), mod->Move.get());
	Ip->RunMouseScript({{E::Press, {1, 1}}, {E::Release, {3, 3}}});
	EXPECT_EQ(mod->Move->Events.size(), 2u);
	// Closing runs EndEditParams, which deletes both modes. The move mode was current, so the
	// standard select mode takes over.
	Ip->CloseModifier();
	EXPECT_EQ(Ip->GetCurEditObject(), nullptr);
	EXPECT_EQ(Ip->GetCommandMode()->ID(), CID_OBJSELECT);
	EXPECT_NE(Ip->GetCommandMode(), mod->Select.get());
}

TEST_F(HostModes, MenusDeleteKeyAndInterfaceOdds)
{
	struct CMenu : RightClickMenu
	{
		// Runs on each click and fills the menu anew. The separator counts as an item, which makes
		// three.
		void Init(RightClickMenuManager* m, HWND, IPoint2) override
		{
			m->AddMenu(this, MF_CHECKED_ITEM, 1, "Coplanar");
			m->AddMenu(this, MF_SEPARATOR_ITEM, 0, "");
			m->AddMenu(this, 0, 2, "Corner");
		}
		void Selected(UINT id) override { Chosen = int(id); }
		int Chosen = 0;
	} menu;
	RightClickMenuManager* mm = Ip->GetRightClickMenuManager();
	mm->Register(&menu);
	EXPECT_TRUE(mm->Click(nullptr, IPoint2(), 2));
	EXPECT_EQ(menu.Chosen, 2);
	EXPECT_EQ(mm->Items().size(), 3u);
	// No item has id 9, so the click finds nothing to choose.
	EXPECT_FALSE(mm->Click(nullptr, IPoint2(), 9));
	// The menu lives on the stack and has to be unregistered before it goes out of scope.
	mm->Unregister(&menu);
	EXPECT_EQ(mm->NumMenus(), 0);

	struct CDel : EventUser
	{
		void Notify() override { ++N; }
		int N = 0;
	} del;
	Ip->RegisterDeleteUser(&del);
	Ip->PressDeleteKey();
	Ip->UnRegisterDeleteUser(&del);
	Ip->PressDeleteKey();
	// The second key press comes after the user was removed, so the count stays at 1.
	EXPECT_EQ(del.N, 1);

	// Names, prompts, redraw flags, the clipboard.
	square("Patch", 0);
	square("Patch01", 0);
	MSTR name = "Patch";
	Ip->MakeNameUnique(name);
	// Both "Patch" and "Patch01" are taken, so the next free number is used. A name nobody holds,
	// such as "Fresh", comes back unchanged.
	EXPECT_EQ(name, "Patch02");
	name = "Fresh";
	Ip->MakeNameUnique(name);
	EXPECT_EQ(name, "Fresh");
	Ip->PushPrompt("Pick a patch");
	Ip->DisplayTempPrompt("No vertices selected", 2000);
	Ip->ReplacePrompt("Pick again");
	EXPECT_EQ(Ip->CurrentPrompt(), "Pick again");
	Ip->PopPrompt();
	// The log keeps prompts in call order: the pushed one is entry 0 and the temporary one entry
	// 1, with its duration in the text.
	EXPECT_EQ(Ip->PromptLog()[1], "temp 2000 No vertices selected");
	Ip->RedrawViews(0, REDRAW_END);
	Ip->RedrawViews(0);
	// A redraw without flags is logged as 8, and the one before it with REDRAW_END as 4.
	EXPECT_EQ(Ip->RedrawFlags().back(), DWORD_t(8));
	EXPECT_EQ(Ip->RedrawFlags()[Ip->RedrawFlags().size() - 2], DWORD_t(4));
	auto* clip = new PatchNamedSelClip("Front");
	// The temporary vector just supplies an array of one pointer and dies at the end of the
	// statement. The BitArray itself is on the heap and lives on.
	clip->sets.Append(1, std::vector<BitArray*>{new BitArray(4)}.data());
	Ip->SetPatchNamedSelClip(clip, CLIP_P_EDGE);
	EXPECT_EQ(Ip->GetPatchNamedSelClip(CLIP_P_EDGE), clip);
	EXPECT_EQ(Ip->GetPatchNamedSelClip(CLIP_P_VERT), nullptr);
	Ip->SetPatchNamedSelClip(nullptr, CLIP_P_EDGE); // frees the old one
}

// The panel lets go of a modifier whose stack goes: the node deleted, or its stack collapsed by
// a script, ends the modifier's editing first, as the host's panel empties.
TEST_F(HostModes, ThePanelClosesAModifierWhoseStackGoes)
{
	struct CEditedMod : Modifier
	{
		explicit CEditedMod(std::vector<std::string>& log) : Modifier(Class_ID(0x4321, 2), "Edited"), Log(log) {}
		void EndEditParams(Interface*, ULONG, Animatable*) override { Log.push_back("end"); }
		std::vector<std::string>& Log;
	};
	for (const char* how : {"delete", "convertTo"})
	{
		SCOPED_TRACE(how);
		Log.clear();
		auto* d = CreateDerivedObject(new PatchObject);
		auto* mod = new CEditedMod(Log);
		d->AddModifier(mod);
		INode* n = Ip->CreateObjectNode(d);
		n->SetName("Stack");
		Ip->SelectNode(n);
		Ip->OpenModifier(mod);
		ASSERT_EQ(Ip->GetCurEditObject(), mod);
		if (std::string(how) == "delete")
			Ip->DeleteNode(n);
		else
			ExecuteScript("convertTo $Stack PatchObject");
		// Exactly one "end" is expected: none would mean the panel still held the modifier, and
		// two that the editing was ended twice.
		EXPECT_EQ(Log, std::vector<std::string>{"end"});
		EXPECT_EQ(Ip->GetCurEditObject(), nullptr);
		Ip->ResetScene();
	}
}

// A script opens a modifier added a moment ago, as a user opens one of a node the views show:
// its per-node data is there when its panel opens.
TEST_F(HostModes, AScriptOpensAModifierOnANodeAlreadyShown)
{
	struct CData : LocalModData
	{
		LocalModData* Clone() override { return new CData; }
	};
	struct CDataMod : Modifier
	{
		explicit CDataMod(std::vector<std::string>& log) : Modifier(Class_ID(0x4321, 3), "Fresh"), Log(log) {}
		Class_ID InputType() override { return patchObjectClassID; }
		ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
		// The local data is created the first time the stack is evaluated, so its presence shows
		// that an evaluation took place.
		void ModifyObject(TimeValue, ModContext& mc, ObjectState*, INode*) override
		{
			if (!mc.localData)
				mc.localData = new CData;
		}
		// Looks up its own context as a real modifier would on opening. "open without data" would
		// mean the panel opened before the stack had been evaluated.
		void BeginEditParams(IObjParam* ip, ULONG, Animatable*) override
		{
			ModContextList list;
			INodeTab nodes;
			ip->GetModContexts(list, nodes);
			Log.push_back(list.Count() == 1 && list[0]->localData ? "open with data" : "open without data");
		}
		std::vector<std::string>& Log;
	};
	auto* d = CreateDerivedObject(new PatchObject);
	auto* mod = new CDataMod(Log);
	d->AddModifier(mod);
	Ip->CreateObjectNode(d)->SetName("Shown");
	// Nothing in this test evaluates the node explicitly, so the data has to come from the host
	// before the panel opens.
	ExecuteScript("modPanel.setCurrentObject $Shown.modifiers[#Fresh]");
	EXPECT_EQ(Ip->GetCurEditObject(), mod);
	EXPECT_EQ(Log, std::vector<std::string>{"open with data"});
	Ip->CloseModifier();
}
