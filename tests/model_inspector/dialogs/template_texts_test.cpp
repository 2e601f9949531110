// The texts of the viewer's dialog templates: each template's caption and the texts of its controls
// are those the windows' control tables list, none left out and none added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resource.h"

namespace
{

// One row of the table below: what a dialog template with this Id must carry.
struct CTemplateTexts
{
	int Id;
	const char* Caption;
	std::vector<std::string> Texts; // of the controls that have one, in any order
};

// The test walks this table, so a template is compared only if it has an entry here. A text used
// by several controls is listed once for each of them: 1031 has "255" four times and 1067 has
// "global" four times.
const CTemplateTexts Expected[] = {
    {1004,
     "Animation",
     {"Start", "End", "Fast rewind", "Fast forward", "Play", "Stop", "Start frame", "End frame", "Current frame",
      "Speed (fps)", "Loop", "In place", "Increment pos"}},
    {1016, "Select range", {"Lower bound", "Upper bound", "OK", "Cancel"}},
    {1031, "", {"Button1", "Browse...", "R    0", "G    0", "B    0", "A    0", "255", "255", "255", "255"}},
    {1033, "Value blender", {"StartValue:", "EndValue:"}},
    {1034, "Values gradient", {"Insert", "Add", "Remove", "Up", "Down", "Nb samples :"}},
    {1040, "", {"choose texture", "remove", "Multitexturing", "Edit..."}},
    {1057, "", {"enable texture animation", "choose textures", "Multitexturing", "Edit..."}},
    {1067,
     "",
     {"Accurate integration",
      "Enable load balancing",
      "Force global lighting",
      "Integration",
      "Enable motion slowDown",
      "Time threshold :",
      "Max steps:",
      "Lock",
      "User param1 :",
      "User param2 :",
      "User param3 :",
      "User param4 :",
      "global",
      "global",
      "global",
      "global",
      "LOD",
      "Max view dist :",
      "LOD Ratio :",
      "Use Precomputed Bounding Box",
      "Auto",
      "Reset",
      "X",
      "Y",
      "Z",
      "+ 10 %",
      "- 10 %",
      "Enable global color",
      "Edit...",
      "(Wrn : Bypass multitex, not supported by all types)",
      "Life mgt presets :",
      "Sharable",
      "Auto-LOD",
      "Settings...",
      "Model removed when out of range",
      "PS resource removed when not visible",
      "Anim type :",
      "Force lifetime update",
      "No max nb steps",
      "Die on event :",
      "Apply after delay :",
      "s",
      "Auto delay"}},
    {1068, "Binary operator", {"Operator :"}},
    {1079, "About model inspector", {"OK", "Vyx model inspector", "Can't read version"}},
    {1080, "Extern ID", {"OK", "Cancel", "Enable", "ID :", "(4 letters is the max)"}},
    {1084,
     "Scheme bank",
     {"OK", "Cancel", "Rename", "Remove", "Save...", "Load...", "NB : default.scb is loaded at startup."}},
    {1085, "Enter name", {"OK"}},
    {1110,
     "Edit morph",
     {"Add", "Remove", "Change", "Insert", "Up", "Down", "Warning  : Shapes not found or incompatibles !!"}},
    {1121,
     "Sound Animation",
     {"Add", "Remove", "Save", "ZoomIn", "ZoomOut", "Mark", "Delete", "Arg 0", "Arg 1", "Arg 2", "Arg 3"}},
    {1126, "Follow path parameters", {"Projection plane:"}},
    {1138, "Save file", {"Yes", "No", "Save all", "Save none", "Cancel"}},
    {1139, "Create file", {"Location :", "&...", "Filename :", "OK", "Cancel"}},
    {1143, "Error", {"Don't show again for current operation", "OK"}},
};

} // namespace

TEST(TemplateTextsTest, CaptionsAndControlTextsAreTheWindowsOwn)
{
	// Held in a named object for the whole test, because the iterator and references below point
	// into its Dialogs.
	const VXUI::CModuleResources resources = VXMI::modelInspectorResources();
	for (const CTemplateTexts& e : Expected)
	{
		// The Id marks a failure's entry; the caption could not, being empty for 1031, 1040, 1057
		// and 1067.
		SCOPED_TRACE(e.Id);
		auto t = std::find_if(resources.Dialogs.begin(), resources.Dialogs.end(),
		                      [&](const VXUI::CDialogTemplate& d) { return d.Id == e.Id; });
		// Fatal, since the iterator is dereferenced next: a missing Id ends the test and the
		// entries after it are not compared.
		ASSERT_NE(t, resources.Dialogs.end());
		// A null caption counts as an empty one. EXPECT_STREQ tells null from "", so without the
		// substitution an entry with "" would fail on a template that has no caption.
		EXPECT_STREQ(t->Caption ? t->Caption : "", e.Caption);
		std::vector<std::string> texts;
		// Controls with a null or empty text are passed over, so adding one needs no change in the
		// table. The null check has to come before the dereference.
		for (const VXUI::CControlTemplate& c : t->Controls)
			if (c.Text && *c.Text)
				texts.push_back(c.Text);
		// Copied because the table is const and sorting works in place.
		std::vector<std::string> expected = e.Texts;
		// Sorting both sides makes the order of controls irrelevant yet keeps repeats: three
		// "global" in 1067 instead of four would still fail, which a comparison of sets would
		// miss.
		std::sort(texts.begin(), texts.end());
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(texts, expected);
	}
}
