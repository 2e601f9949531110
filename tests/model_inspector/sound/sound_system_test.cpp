// The viewer's sound system without a sound device, and the sound picker over it.
#include "viewer_fixture.h"

#include "pick_sound.h"
#include "sound_system.h"
#include "text_log_capture.h"
#include "ui/model.h"
#include "vyx/sound/sound.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
class SoundSystemTest : public CViewerTest
{
protected:
	void TearDown() override
	{
		// A dialog script that a failed test left unused is dropped here, so it cannot answer a
		// dialog of the next test.
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
};

// Counts lines, not occurrences: a line that holds the text twice adds 1, and an empty log gives
// 0.
int countLines(const VXTEST::CTextLogCapture& log, const std::string& text)
{
	int n = 0;
	for (const auto& line : log.Lines)
		n += line.Text.find(text) != std::string::npos;
	return n;
}
} // namespace

TEST_F(SoundSystemTest, WithoutADeviceTheViewerRunsSilently)
{
	// The capture has to exist before open(), as the failure is logged while the viewer opens. A
	// count of exactly 1 also shows that it is not reported twice.
	VXTEST::CTextLogCapture log;
	open();
	EXPECT_EQ(countLines(log, "Init sound: Unable to init sound :"), 1);
	EXPECT_EQ(CSoundSystem::getMixer(), nullptr);
	// Every operation does nothing.
	EXPECT_EQ(CSoundSystem::startSound("step"), nullptr);
	CSoundSystem::playSound("step");
	VXSOUND::CSoundContext context;
	CSoundSystem::playSoundAnimation("walk", 0.f, 1.f, context);
	CSoundSystem::updateListener(VXMISC::CMatrix());
	CSoundSystem::update();
	// Starting at -1 makes the zeros below proof that getSoundCounts wrote both values, even
	// without a mixer.
	int tracks = -1, playing = -1;
	CSoundSystem::getSoundCounts(tracks, playing);
	EXPECT_EQ(tracks, 0);
	EXPECT_EQ(playing, 0);
	EXPECT_TRUE(Boxes.Calls.empty());
	closeViewer();
	EXPECT_EQ(CSoundSystem::getMixer(), nullptr);
}

TEST_F(SoundSystemTest, PickerListsTheNamesAndGivesThePickedOne)
{
	open();
	const std::vector<VXMISC::CSheetId> names = {VXMISC::CSheetId("step.sound"), VXMISC::CSheetId("door.sound")};
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	// MFC looks up dialog resources through the current module state, which this line sets until
	// the end of the test.
	std::vector<std::string> listed;
	// OK untouched: the raw id 0.
	VXUI::scriptDialog(1081,
	                   [&](HWND d)
	                   {
		                   HWND list = ::GetDlgItem(d, 1168);
		                   for (int i = 0; i < int(::SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i)
		                   {
			                   // LB_GETTEXT takes no buffer size, so the buffer must hold the
			                   // longest name and its terminating null.
			                   char text[256] = {};
			                   ::SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
			                   listed.push_back(text);
		                   }
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	{
		CPickSound picker(names, Viewer->getMainFrame());
		EXPECT_EQ(picker.DoModal(), IDOK);
		EXPECT_EQ(picker.getName(), VXMISC::CSheetId(0u));
	}
	// The names were given with step first; sorting leaves the list box's own order out of the
	// check.
	std::sort(listed.begin(), listed.end());
	EXPECT_EQ(listed, (std::vector<std::string>{"door.sound", "step.sound"}));

	// A line picked and played: without a mixer nothing plays, the name is kept.
	VXUI::scriptDialog(1081,
	                   [&](HWND d)
	                   {
		                   HWND list = ::GetDlgItem(d, 1168);
		                   // A start index of -1 searches the whole list from the top, so the line
		                   // is found whatever order the list box keeps.
		                   const int line =
		                       int(::SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("door.sound")));
		                   VXUI::selectItem(list, line);
		                   VXUI::click(::GetDlgItem(d, 1171));
		                   VXUI::advanceClock(250);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	CPickSound picker(names, Viewer->getMainFrame());
	EXPECT_EQ(picker.DoModal(), IDOK);
	EXPECT_EQ(picker.getName(), names[1]);
	EXPECT_EQ(picker.getPreview(), nullptr);
}
