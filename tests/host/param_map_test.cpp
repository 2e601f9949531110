/*
 * Checks that dialog controls and parameter block values follow each other in both directions. The
 * fixture registers an in-memory dialog, describes a block with one parameter per kind of control,
 * and lets the class description build that block on a map. The tests then open the page in a
 * material editor or the command panel, act on its controls by id, and read the block, or set the
 * block and read the controls. The last test covers turning an older block into the current one
 * once a load has ended.
 */
#include <gtest/gtest.h>

#include "host/param_map.h"
#include "host/sdk.h"
#include "ui/model.h"

namespace
{
// Control ids of the dialog built in SetUp. The parameter specs name the same ids, which is how a
// control finds its parameter.
enum : int
{
	DlgParams = 1059,
	IdSwatch = 1267,
	IdMapButton = 1214,
	IdCheck = 1640,
	IdRadio0 = 1216,
	IdRadio1 = 1217,
	IdRadio2 = 1218,
	IdEdit = 1300,
	IdSpinner = 1301
};
// The ids have gaps, so a parameter's id is not its position in the block.
enum : ParamID
{
	PColour = 0,
	PMap = 2,
	PEnabled = 4,
	PAlphaFrom = 6,
	PScale = 7
};

// A map class whose block has one control of each kind, its map parameter held as reference 1.
struct CMapDesc : ClassDesc2
{
	int IsPublic() override { return 1; }
	void* Create(BOOL) override { return nullptr; }
	const char* ClassName() override { return "Adder"; }
	SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x51, 0x52); }
	const char* Category() override { return "Vyx Tests"; }
	HINSTANCE HInstance() override { return Module; }
	HINSTANCE Module = nullptr;
};

// A minimal owner with the block as reference 0 and the sub-map as reference 1. It counts the
// change messages from its block, so a test can tell that an edit reached the owner.
struct CMap : Texmap
{
	int NumRefs() override { return 2; }
	RefTargetHandle GetReference(int i) override
	{
		return i == 0 ? static_cast<RefTargetHandle>(Block) : i == 1 ? Sub : nullptr;
	}
	// A null target, or one of the wrong type, leaves the matching pointer null because of the
	// casts.
	void SetReference(int i, RefTargetHandle t) override
	{
		Texmap::SetReference(i, t); // the host's bookkeeping: the block's changes reach the map
		if (i == 0)
			Block = dynamic_cast<IParamBlock2*>(t);
		else if (i == 1)
			Sub = dynamic_cast<Texmap*>(t);
	}
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle from, PartID&, RefMessage msg, BOOL) override
	{
		if (msg == REFMSG_CHANGE && from == Block)
			++Changes;
		return REF_SUCCEED;
	}
	IParamBlock2* Block = nullptr;
	Texmap* Sub = nullptr;
	int Changes = 0;
};

class HostParamMap : public ::testing::Test
{
protected:
	// The order matters: the module must be registered before the page is opened, since the class
	// description hands out its handle for finding the dialog, and the block description must
	// exist before MakeAutoParamBlocks builds from it.
	void SetUp() override
	{
		VXUI::CModuleResources r;
		r.Name = "param_map_owner";
		r.Dialogs.push_back(
		    VXUI::CDialogTemplate{DlgParams,
		                          "",
		                          WS_CHILD,
		                          217,
		                          133,
		                          "MS Sans Serif",
		                          8,
		                          {{IdSwatch, VXUI::KindColorSwatch, "", 0, 41, 20, 31, 13},
		                           {IdMapButton, VXUI::KindCustButton, "", 0, 76, 20, 119, 12},
		                           {IdCheck, VXUI::KindButton, "", BS_AUTOCHECKBOX, 201, 22, 8, 10},
		                           {IdRadio0, VXUI::KindButton, "Map #1", BS_AUTORADIOBUTTON, 36, 77, 41, 10},
		                           {IdRadio1, VXUI::KindButton, "Map #2", BS_AUTORADIOBUTTON, 36, 91, 41, 10},
		                           {IdRadio2, VXUI::KindButton, "Multiply", BS_AUTORADIOBUTTON, 36, 106, 63, 10},
		                           {IdEdit, VXUI::KindCustEdit, "", 0, 10, 120, 30, 10},
		                           {IdSpinner, VXUI::KindSpinner, "", 0, 41, 120, 7, 10}}});
		Desc.Module = VXUI::registerModule(r);
		// Each spec ends with its control type and control ids. The map parameter is marked
		// P_OWNERS_REF with reference 1, so a picked map ends up in CMap::Sub.
		Block = std::make_unique<ParamBlockDesc2>(
		    0, "parameters", P_AUTO_CONSTRUCT | P_AUTO_UI, 0, &Desc,
		    std::vector<ParamSpec>{
		        {PColour,
		         "color1",
		         TYPE_RGBA,
		         1,
		         Point3(0.5f, 0.25f, 0),
		         1,
		         0,
		         P_ANIMATABLE,
		         -1,
		         {TYPE_COLORSWATCH, {IdSwatch}}},
		        {PMap, "map1", TYPE_TEXMAP, 1, std::nullopt, 1, 0, P_OWNERS_REF, 1, {TYPE_TEXMAPBUTTON, {IdMapButton}}},
		        {PEnabled, "map1Enabled", TYPE_BOOL, 1, 1, 1, 0, 0, -1, {TYPE_SINGLECHEKBOX, {IdCheck}}},
		        {PAlphaFrom, "alphaFrom", TYPE_INT, 1, 2, 0, 2, 0, -1, {TYPE_RADIO, {IdRadio0, IdRadio1, IdRadio2}}},
		        {PScale, "scale", TYPE_FLOAT, 1, 1.5f, 0, 10, P_ANIMATABLE, -1, {TYPE_SPINNER, {IdEdit, IdSpinner}}}});
		Block->SetRollup(DlgParams, "Parameters");
		Desc.MakeAutoParamBlocks(&Map);
		Pb = Map.GetParamBlockByID(0);
		ASSERT_NE(Pb, nullptr);
	}
	// The browser script is global and one test's lambda captures locals by reference, so it must
	// not outlive that test.
	void TearDown() override { scriptMapBrowser(nullptr); }

	// Members are destroyed in reverse order: the map goes first, then the block description, and
	// last the class description whose address the block description was given.
	CMapDesc Desc;
	std::unique_ptr<ParamBlockDesc2> Block;
	CMap Map;
	IParamBlock2* Pb = nullptr;
};
} // namespace

TEST_F(HostParamMap, ControlsAndParametersFollowEachOther)
{
	IMtlParams editor;
	IAutoMParamDlg* dlg = Desc.CreateParamDlgs(nullptr, &editor, &Map);
	ASSERT_NE(dlg, nullptr);
	ASSERT_EQ(dlg->NumDlgs(), 1);
	ASSERT_EQ(editor.Pages().size(), 1u);
	EXPECT_EQ(editor.Pages()[0].Title, "Parameters");
	HWND page = dlg->GetMap(0)->GetHWnd();
	EXPECT_EQ(Pb->GetMap(), dlg->GetMap(0));

	// The page opens on the block's values.
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdSwatch)).Colour, RGB(128, 64, 0));
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdMapButton)).Text, "None");
	EXPECT_EQ(IsDlgButtonChecked(page, IdCheck), UINT(BST_CHECKED));
	// The value of a radio parameter is the position of its button in the spec, so the default 2
	// checks the third one.
	EXPECT_EQ(IsDlgButtonChecked(page, IdRadio2), UINT(BST_CHECKED));
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdSpinner)).FloatValue, 1.5f);

	// What the user does sets the parameter and tells the owner.
	int changes = Map.Changes;
	EXPECT_TRUE(VXUI::pickColour(GetDlgItem(page, IdSwatch), RGB(255, 0, 51)));
	Point3 c;
	Interval valid = FOREVER;
	ASSERT_TRUE(Pb->GetValue(PColour, 0, c, valid));
	// The other way round, 51 / 255 gives 0.2.
	EXPECT_EQ(c, Point3(1, 0, 0.2f));
	EXPECT_EQ(Pb->LastNotifyParamID(), PColour);
	EXPECT_GT(Map.Changes, changes);
	EXPECT_TRUE(VXUI::click(GetDlgItem(page, IdCheck)));
	EXPECT_EQ(Pb->GetInt(PEnabled), 0);
	EXPECT_TRUE(VXUI::click(GetDlgItem(page, IdRadio1)));
	EXPECT_EQ(Pb->GetInt(PAlphaFrom), 1);
	EXPECT_TRUE(VXUI::dragSpinner(GetDlgItem(page, IdSpinner), {2.f, 3.25f}));
	// The drag passes through 2 and stops at 3.25, and the last value is the one that stays.
	EXPECT_EQ(Pb->GetFloat(PScale), 3.25f);

	// A map button opens the browser; the pick goes to the owner's reference and names the button.
	EXPECT_TRUE(VXUI::click(GetDlgItem(page, IdMapButton))); // unscripted: nothing picked
	EXPECT_EQ(Map.Sub, nullptr);
	Texmap picked;
	picked.SetName("Checker");
	scriptMapBrowser([&](IParamMap2*, ParamID id) { return id == PMap ? &picked : nullptr; });
	EXPECT_TRUE(VXUI::click(GetDlgItem(page, IdMapButton)));
	EXPECT_EQ(Map.Sub, &picked);
	EXPECT_EQ(Pb->GetTexmap(PMap), &picked);
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdMapButton)).Text, "Checker");

	// A parameter set in code shows in its control.
	Pb->SetValue(PColour, 0, Point3(0, 1, 0));
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdSwatch)).Colour, RGB(0, 255, 0));
	Pb->SetValue(PAlphaFrom, 0, 0);
	EXPECT_EQ(IsDlgButtonChecked(page, IdRadio0), UINT(BST_CHECKED));
	EXPECT_EQ(IsDlgButtonChecked(page, IdRadio1), UINT(BST_UNCHECKED));
	// Besides emptying the button, this releases picked, a local that would otherwise go before
	// the fixture's map does.
	Pb->SetValue(PMap, 0, static_cast<Texmap*>(nullptr));
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdMapButton)).Text, "None");
	Desc.Reset(&Map);
	// The scale was dragged to 3.25, so 1.5 shows that the reset reached the open page as well as
	// the block.
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdSpinner)).FloatValue, 1.5f);
	EXPECT_EQ(IsDlgButtonChecked(page, IdRadio2), UINT(BST_CHECKED));

	// Ending the dialogs takes the page away; the block no longer points at the map.
	dlg->DeleteThis();
	EXPECT_FALSE(IsWindow(page));
	EXPECT_TRUE(editor.Pages().empty());
	EXPECT_EQ(Pb->GetMap(), nullptr);
	// With the page gone, setting a value still works and has no control to update.
	EXPECT_TRUE(Pb->SetValue(PScale, 0, 4.f));
}

TEST_F(HostParamMap, DialogsFollowAnotherMapAndTheTime)
{
	IMtlParams editor;
	CMap other;
	// A second block built from the same description, with values of its own.
	Desc.MakeAutoParamBlocks(&other);
	other.GetParamBlockByID(0)->SetValue(PScale, 0, 7.f);
	IAutoMParamDlg* dlg = Desc.CreateParamDlgs(nullptr, &editor, &Map);
	HWND page = dlg->GetMap(0)->GetHWnd();
	// The same window stays and is tied to the other map's block, and the first block lets go of
	// the dialog's map.
	dlg->SetThing(&other);
	EXPECT_EQ(dlg->GetThing(), &other);
	EXPECT_EQ(VXUI::state(GetDlgItem(page, IdSpinner)).FloatValue, 7.f);
	EXPECT_EQ(Pb->GetMap(), nullptr);
	EXPECT_TRUE(VXUI::dragSpinner(GetDlgItem(page, IdSpinner), {5.f}));
	EXPECT_EQ(other.GetParamBlockByID(0)->GetFloat(PScale), 5.f);
	// The first map keeps its default, so the drag went to the new target alone.
	EXPECT_EQ(Pb->GetFloat(PScale), 1.5f);
	dlg->SetTime(160);
	EXPECT_EQ(dlg->GetMap(0)->GetTime(), 160);
	dlg->DeleteThis();
}

TEST_F(HostParamMap, CommandPanelRollupsOpenAndCloseWithTheEdit)
{
	Interface* ip = GetCOREInterface();
	// The interface is shared, so the count is compared with what was there before instead of with
	// zero.
	size_t pages = ip->RollupPages().size();
	Desc.BeginEditParams(ip, &Map);
	ASSERT_EQ(ip->RollupPages().size(), pages + 1);
	EXPECT_EQ(ip->RollupPages().back().Title, "Parameters");
	IParamMap2* map = Desc.GetParamMap(Block.get());
	ASSERT_NE(map, nullptr);
	HWND page = map->GetHWnd();
	map->Enable(PScale, FALSE);
	// A disabled control refuses the drag, and the parameter keeps its default.
	EXPECT_FALSE(VXUI::dragSpinner(GetDlgItem(page, IdSpinner), {9.f}));
	EXPECT_EQ(Pb->GetFloat(PScale), 1.5f);
	// A user procedure hears the page after the map, and goes with it.
	struct CProc : ParamMap2UserDlgProc
	{
		INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM, LPARAM) override
		{
			// Adds 1 for a command message and 0 for others, so one click on the check box makes
			// one.
			Commands += msg == WM_COMMAND;
			return FALSE;
		}
		// The procedure is a local, so this records the call instead of deleting anything.
		void DeleteThis() override { *Deleted = true; }
		int Commands = 0;
		bool* Deleted = nullptr;
	} proc;
	bool deleted = false;
	proc.Deleted = &deleted;
	map->SetUserDlgProc(&proc);
	EXPECT_TRUE(VXUI::click(GetDlgItem(page, IdCheck)));
	EXPECT_EQ(proc.Commands, 1);
	EXPECT_EQ(Pb->GetInt(PEnabled), 0);
	// Has to run while the procedure and the flag are still in scope, because closing the page
	// calls its DeleteThis.
	Desc.EndEditParams(ip, &Map);
	EXPECT_TRUE(deleted);
	EXPECT_EQ(ip->RollupPages().size(), pages);
	EXPECT_FALSE(IsWindow(page));
	EXPECT_EQ(Desc.GetParamMap(Block.get()), nullptr);
}

TEST_F(HostParamMap, OlderBlockConvertsByParameterIdAfterLoad)
{
	// Version 1: two animatable colours whose ids are now those of "color1" and "scale"'s kind.
	static ParamBlockDescID v1[] = {{TYPE_RGBA, nullptr, TRUE, PColour}, {TYPE_RGBA, nullptr, TRUE, PScale}};
	// One entry: the parameters of v1, their count and the version they describe. The converter
	// finds its entry by the version of the old block.
	static ParamVersionDesc versions[] = {{v1, 2, 1}};
	auto* old = new IParamBlock(1);
	old->Values().AddParam(0, "", TYPE_RGBA);
	old->Values().AddParam(1, "", TYPE_RGBA);
	old->Values().SetValue(0, 0, Point3(0.1f, 0.2f, 0.3f));
	old->Values().SetValue(1, 0, Point3(1, 1, 1));
	auto* key = new Control(LININTERP_FLOAT_CLASS_ID);
	// The controller goes on old parameter 0, which v1 gives the id PColour, so it should turn up
	// on the new colour.
	old->Values().SetController(0, 0, key);
	Map.SetOldParamBlock(0, old);

	BeginSceneLoad();
	// Registered while a load is open, so the conversion is put off until RunPostLoadCallbacks.
	RegisterPostLoadCallback(new ParamBlock2PLCB(versions, 1, Block.get(), &Map, 0));
	EXPECT_NE(Map.GetOldParamBlock(0), nullptr); // waits for the end of the read
	ILoad end(std::vector<uint8_t>{});
	RunPostLoadCallbacks(&end);
	// After a conversion the old block is gone from the map, which is how the second half tells
	// converted from kept.
	EXPECT_EQ(Map.GetOldParamBlock(0), nullptr);
	Point3 c;
	Interval valid = FOREVER;
	ASSERT_TRUE(Pb->GetValue(PColour, 0, c, valid));
	EXPECT_EQ(Pb->GetController(PColour), key); // the animation moves with the value
	// Old parameter 1 is a colour but carries the id of a float, so its value is not taken over.
	EXPECT_EQ(Pb->GetFloat(PScale), 1.5f);      // another kind now: left at its default

	// A version nobody describes is kept as it was read.
	Map.SetOldParamBlock(0, new IParamBlock(7));
	BeginSceneLoad();
	RegisterPostLoadCallback(new ParamBlock2PLCB(versions, 1, Block.get(), &Map, 0));
	RunPostLoadCallbacks(&end);
	// The table describes version 1 alone, so a block of version 7 finds no entry and stays on the
	// map.
	ASSERT_NE(Map.GetOldParamBlock(0), nullptr);
	EXPECT_EQ(Map.GetOldParamBlock(0)->GetVersion(), 7u);
}
