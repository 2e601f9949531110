/*
 * Feeds key events to a listener, lets applyPaintKeys read it as the painter does once a frame,
 * and checks the paint state and the requests that come back. Settings come from small text files
 * written to the work directory and loaded through CConfigFile, and dialogs get scripted answers.
 * The bindings live in the process-wide paintConfig(), so the fixture saves it, starts each test
 * from a default one and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "paint_fixture.h"
#include "paint_color.h"
#include "paint_keys.h"
#include "test_support.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/event_server.h"
#include "vyx/misc/file.h"
#include "ui/model.h"

using namespace VXPAINTTEST;
using namespace VXMISC;

namespace
{

class PaintKeys : public CPaintTest
{
protected:
	void SetUp() override
	{
		CPaintTest::SetUp();
		_SavedConfig = paintConfig();
		paintConfig() = CPaintConfig();
	}
	void TearDown() override
	{
		paintConfig() = _SavedConfig;
		CPaintTest::TearDown();
	}
	// Presses of a binding, a frame while each is down.
	CPaintKeyRequests press(int binding, int times = 1)
	{
		// Only the last frame's requests are returned; what the earlier presses did shows in the
		// paint state alone.
		CPaintKeyRequests r;
		for (int i = 0; i < times; ++i)
		{
			Keys.process(CEventKeyDown(uint32_t(paintConfig().KeyBindings[binding])));
			r = applyPaintKeys(Keys, &Colour);
			// The key goes up after the frame has read it, so each turn is a new push and not one
			// long hold.
			Keys.process(CEventKeyUp(uint32_t(paintConfig().KeyBindings[binding])));
		}
		return r;
	}
	void hold(int binding, bool down)
	{
		const uint32_t key = uint32_t(paintConfig().KeyBindings[binding]);
		if (down)
			Keys.process(CEventKeyDown(key));
		else
			Keys.process(CEventKeyUp(key));
	}
	void load(CConfigFile& file, const std::string& text)
	{
		const std::string path = (VXTEST::workDir() / "keys.cfg").string();
		// The temporary stream closes at the end of the statement, so the text is on disk before
		// it is loaded.
		std::ofstream(path) << text;
		file.load(path);
	}

	// Keeps its key states between calls: a key put down by hold() stays down until hold()
	// releases it.
	CEventListenerAsync Keys;
	CPaintColor Colour{nullptr, nullptr, nullptr, nullptr};

private:
	CPaintConfig _SavedConfig;
};

} // namespace

TEST_F(PaintKeys, PushedKeysStepAndWrapTheWindowState)
{
	CPaintState& s = paintState();
	// Thirteen pushes come back to 0, so the groups run from 0 to 12 and one push down from 0
	// gives 12.
	press(KeyGroupUp, 13);
	EXPECT_EQ(s.TileGroup, 0);
	press(KeyGroupDown);
	EXPECT_EQ(s.TileGroup, 12);
	// Sizes stop at 2 for tiles, 10 for colours.
	press(KeySizeUp, 4);
	EXPECT_EQ(PaintPatchMod::brushSize, 2);
	press(KeyModeColor);
	EXPECT_EQ(s.PaintSubMode, 1);
	// In colour mode the size keys move ColorBrushSize alone: 12 pushes stop at 10, 11 pushes down
	// stop at 0, and the tile brush keeps its 2.
	press(KeySizeUp, 12);
	EXPECT_EQ(s.ColorBrushSize, 10);
	press(KeySizeDown, 11);
	EXPECT_EQ(s.ColorBrushSize, 0);
	EXPECT_EQ(PaintPatchMod::brushSize, 2);
	// Started at 0.9 so that one step would pass the top if it were not held at 1.
	s.Opa1 = 0.9f;
	press(KeyOpacityUp);
	EXPECT_FLOAT_EQ(s.Opa1, 1.f);
	press(KeyHardnessDown, 6);
	EXPECT_FLOAT_EQ(s.Hard1, 0.f);
	press(KeyToggleTileSize);
	EXPECT_EQ(s.Tile256, 0);
	press(KeyLockBorders);
	EXPECT_TRUE(s.BordersLocked);
	EXPECT_TRUE(press(KeyToggleArrows).ArrowsToggled);
	EXPECT_TRUE(s.ShowArrows);
	EXPECT_TRUE(press(KeySelect).ChooseColor1);
	// Without a brush image the brush mode stays off.
	press(KeyToggleColorBrushMode);
	EXPECT_FALSE(Colour.getBrushMode());
}

TEST_F(PaintKeys, ToggleColorSwapsOnlyInColourMode)
{
	CPaintState& s = paintState();
	s.Color1 = 0x0000FF, s.Color2 = 0x00FF00, s.Opa1 = 0.2f, s.Opa2 = 0.4f, s.Hard1 = 0.6f, s.Hard2 = 0.8f;
	// In tile mode the toggle leaves the colours as they are, and Select asks for no colour
	// dialog.
	press(KeyToggleColor);
	EXPECT_EQ(s.Color1, 0x0000FFu);
	EXPECT_FALSE(press(KeySelect).ChooseColor1);
	press(KeyModeColor);
	// The swap takes colour, opacity and hardness together: Hard2 becomes the 0.6 that Hard1 held,
	// and a second toggle brings it back.
	press(KeyToggleColor);
	EXPECT_EQ(s.Color1, 0x00FF00u);
	EXPECT_FLOAT_EQ(s.Opa1, 0.4f);
	EXPECT_FLOAT_EQ(s.Hard2, 0.6f);
	press(KeyToggleColor);
	EXPECT_EQ(s.Color1, 0x0000FFu);
	EXPECT_FLOAT_EQ(s.Hard1, 0.6f);
}

TEST_F(PaintKeys, HeldKeysChooseTheModeLaterOnesWinning)
{
	CPaintState& s = paintState();
	applyPaintKeys(Keys, &Colour);
	EXPECT_EQ(s.PaintMode, 0);
	// The second key of each pair wins: pick over select, get state over pick, fill over get
	// state, and Fill3 over Fill1. Slot is compared only for mode 3.
	struct
	{
		std::vector<int> Held;
		int Mode, Slot;
	} const cases[] = {{{KeySelect}, 1, 0},
	                   {{KeySelect, KeyPick}, 2, 0},
	                   {{KeyPick, KeyGetState}, 4, 0},
	                   {{KeyGetState, KeyFill2}, 3, 2},
	                   {{KeyFill1, KeyFill3}, 3, 3}};
	for (const auto& c : cases)
	{
		for (int k : c.Held)
			hold(k, true);
		applyPaintKeys(Keys, &Colour);
		EXPECT_EQ(s.PaintMode, c.Mode);
		if (c.Mode == 3)
		{
			EXPECT_EQ(s.FillSlot, c.Slot);
		}
		// Released before the next row, or its keys would add to those of this one.
		for (int k : c.Held)
			hold(k, false);
	}
	// This key raises its own flag and chooses no mode: PaintMode, 3 after the last row, falls
	// back to 0.
	hold(KeyZouille, true);
	applyPaintKeys(Keys, &Colour);
	EXPECT_TRUE(s.ZouilleHeld);
	EXPECT_EQ(s.PaintMode, 0);
}

TEST_F(PaintKeys, KeysFileReplacesOnlyWhatItNames)
{
	CConfigFile file;
	load(file, "ZoomIn = 33;\nLightDiffuse = {200, 0, 7};\nLightDirection = {1, 2, 0.5};\nZoomSpeed = 50;\n");
	EXPECT_TRUE(loadPaintConfig(file).empty());
	const CPaintConfig& c = paintConfig();
	EXPECT_EQ(c.KeyBindings[KeyZoomIn], 33);
	EXPECT_EQ(c.KeyBindings[KeyZoomOut], 0x32);
	EXPECT_EQ(c.KeyBindings[KeySelect], 0x20);
	// The file gives three components; alpha stays at 255.
	EXPECT_EQ(c.LightDiffuse, CRGBA(200, 0, 7, 255));
	EXPECT_EQ(c.LightDirection, CVector(1, 2, 0.5f));
	EXPECT_FLOAT_EQ(c.ZoomSpeed, 50.f);
	EXPECT_FLOAT_EQ(c.LightMultiply, 1.f);
	EXPECT_EQ(c.LightAmbiant, CRGBA(0, 0, 0, 255));
	EXPECT_EQ(paintKeyName(KeyZoomIn), std::string("ZoomIn"));
}

// A setting that cannot be taken as written keeps its value, and the reason names the file, the
// line and the variable; the others are read.
TEST_F(PaintKeys, SettingsTakenAmissAreToldAndKeepTheirValue)
{
	// Problem is searched for inside the message, so a row may leave out the file and line.
	struct
	{
		const char *Text, *Problem;
	} const cases[] = {
	    {"Select = \"P\";", "keys.cfg, line 1: variable \"Select\" is \"P\", which is not a number: it is ignored"},
	    {"Select = 32.5;", "keys.cfg, line 1: variable \"Select\" is 32.5, which is not an integer: it is ignored"},
	    {"Select = {32, 80};", "keys.cfg, line 1: variable \"Select\" holds 2 values where 1 is wanted: it is ignored"},
	    {"Select = { };", "keys.cfg, line 1: variable \"Select\" holds no value where 1 is wanted: it is ignored"},
	    {"Select = 999;", "keys.cfg, line 1: variable \"Select\" is 999, out of 0 to 254"},
	    {"Select = -1;", "keys.cfg, line 1: variable \"Select\" is -1, out of 0 to 254"},
	    {"LightDiffuse = {300, 0, 7};", "variable \"LightDiffuse\" holds 300, out of 0 to 255"},
	    {"LightAmbiant = {1, 2};", "variable \"LightAmbiant\" holds 2 values where 3 are wanted"},
	    {"LightDirection = 1.0;", "variable \"LightDirection\" holds 1 value where 3 are wanted"},
	    {"ZoomSpeed = \"fast\";", "variable \"ZoomSpeed\" is \"fast\", which is not a number"},
	    {"Selcet = 32;", "keys.cfg, line 1: variable \"Selcet\" is no setting of the painter: it is ignored"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Text);
		paintConfig() = CPaintConfig();
		CConfigFile file;
		// The good second line shows that reading goes on after a refused one: ZoomOut ends at 51,
		// not at its default 0x32, which is 50.
		load(file, std::string(c.Text) + "\nZoomOut = 51;\n");
		const std::vector<std::string> problems = loadPaintConfig(file);
		// Asserted, since problems[0] is read next.
		ASSERT_EQ(problems.size(), 1u);
		EXPECT_NE(problems[0].find(c.Problem), std::string::npos) << problems[0];
		const CPaintConfig& k = paintConfig();
		EXPECT_EQ(k.KeyBindings[KeySelect], 0x20);
		EXPECT_EQ(k.LightDiffuse, CRGBA(255, 255, 255, 255));
		EXPECT_EQ(k.LightAmbiant, CRGBA(0, 0, 0, 255));
		EXPECT_EQ(k.LightDirection, CVector(1, 1, -1));
		EXPECT_FLOAT_EQ(k.ZoomSpeed, 300.f);
		EXPECT_EQ(k.KeyBindings[KeyZoomOut], 51);
	}
}

TEST_F(PaintKeys, DialogsSetTheColoursAndTheBrush)
{
	const COLORREF custom[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	VXUI::scriptColourDialog(COLORREF(0x123456), std::vector<COLORREF>(custom, custom + 16));
	EXPECT_TRUE(chooseColor1());
	EXPECT_EQ(paintState().Color1, 0x123456u);
	COLORREF back[16] = {};
	readCustomColors(back);
	// The last of the sixteen entries is checked, so a list stored short would show.
	EXPECT_EQ(back[15], 16u);
	// An empty answer stands for a cancelled dialog: the call returns false and the colour keeps
	// its value.
	VXUI::scriptColourDialog(std::nullopt);
	EXPECT_FALSE(chooseBackgroundColor());
	EXPECT_EQ(paintState().Background, 0x808080u);

	// The brush dialog loads the image and turns the brush mode on.
	const std::string path = (VXTEST::workDir() / "dialog_brush.tga").string();
	CBitmap image;
	image.resize(2, 2, CBitmap::RGBA);
	{
		// The block destroys the stream, which closes the file before the dialog's path is loaded.
		COFile out(path);
		ASSERT_TRUE(image.writeTGA(out, 32));
	}
	VXUI::scriptFileDialog(path);
	CPaintKeyRequests r;
	r.SelectColorBrush = true;
	runPaintKeyDialogs(r, nullptr, &Colour);
	EXPECT_TRUE(Colour.getBrushMode());
	VXUI::scriptFileDialog(std::nullopt);
	EXPECT_FALSE(selectColorBrush(nullptr, Colour));
}
