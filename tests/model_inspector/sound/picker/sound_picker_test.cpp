// The sound picker over a working mixer: the viewer on the null sound driver library. Once loaded,
// that library stays found by its name for the rest of the process, so these tests run in a
// program of their own, apart from the viewer tests that expect no sound device.
#include "viewer_fixture.h"

#include "pick_sound.h"
#include "sound/sound_timeline.h"
#include "animation_dlg.h"
#include "sound_system.h"
#include "ui/model.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/group_controller.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound_anim_marker.h"
#include "vyx/sound/sound_animation.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{
// The viewer on the null sound driver library, its bank holding two sounds that play.
class SoundPickerTest : public CViewerTest
{
protected:
	void SetUp() override
	{
		CViewerTest::SetUp();
		VXMISC::CLibrary::addLibrarySearchPath(VYX_NULL_SOUND_DRIVER_DIR);
		open();
		ASSERT_NE(CSoundSystem::getMixer(), nullptr);
		for (const char* name : {"step", "door"})
			addSound(name);
	}
	void TearDown() override
	{
		closeViewer(); // the mixer's sounds go before their buffers
		Buffers.clear();
		VXUI::clearDialogScripts();
		CViewerTest::TearDown();
	}
	void addSound(const std::string& name)
	{
		auto& mixer = static_cast<VXSOUND::CAudioMixerUser&>(*CSoundSystem::getMixer());
		VXSOUND::IBuffer* b = mixer.getSoundDriver()->createBuffer();
		Buffers.emplace_back(b);
		b->setName(mixer.map(name));
		b->setFormat(VXSOUND::IBuffer::FormatPCM, 1, 16, 1000);
		std::vector<VXMISC::uint8> data(20000); // ten seconds
		b->fill(data.data(), VXMISC::uint32(data.size()));
		auto* s = new VXSOUND::CSimpleSound;
		s->setName(VXMISC::CSheetId(name + ".sound"));
		s->setBuffername(b->getName());
		s->setBuffer(b);
		s->setGroupController(static_cast<VXSOUND::CGroupController*>(mixer.getGroupController("sound:effects:game")));
		mixer.getSoundBank()->addSound(s);
	}
	// Selects a line of the open picker and presses Play.
	static void play(HWND dialog, const char* line)
	{
		HWND list = ::GetDlgItem(dialog, 1168);
		VXUI::selectItem(list, int(::SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(line))));
		VXUI::click(::GetDlgItem(dialog, 1171));
	}

	// Opens the picker on one sound, plays it and cancels.
	void playAlone(const char* sheet)
	{
		const std::vector<VXMISC::CSheetId> names = {VXMISC::CSheetId(sheet)};
		AFX_MANAGE_STATE(AfxGetStaticModuleState());
		VXUI::scriptDialog(1081,
		                   [&](HWND d)
		                   {
			                   play(d, sheet);
			                   ::SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
		                   });
		CPickSound dialog(names, Viewer->getMainFrame());
		dialog.DoModal();
	}

	std::vector<std::unique_ptr<VXSOUND::IBuffer>> Buffers;
};
} // namespace

TEST_F(SoundPickerTest, PlayKeepsTheLastPreviewAndClosingRestoresTheListener)
{
	VXSOUND::UListener* listener = CSoundSystem::getMixer()->getListener();
	listener->setGain(0.25f);
	listener->setVelocity(VXMISC::CVector(1, 2, 3));
	const std::vector<VXMISC::CSheetId> names = {VXMISC::CSheetId("step.sound"), VXMISC::CSheetId("door.sound")};
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CPickSound* picker = nullptr;
	VXUI::scriptDialog(1081,
	                   [&](HWND d)
	                   {
		                   // Previews at full level, without the listener's motion.
		                   EXPECT_FLOAT_EQ(listener->getGain(), 1.f);
		                   VXMISC::CVector v;
		                   listener->getVelocity(v);
		                   EXPECT_EQ(v, VXMISC::CVector(0, 0, 0));
		                   play(d, "step.sound");
		                   ASSERT_NE(picker->getPreview(), nullptr);
		                   EXPECT_EQ(picker->getPreview()->getSound()->getName(), names[0]);
		                   play(d, "door.sound");
		                   ASSERT_NE(picker->getPreview(), nullptr);
		                   EXPECT_EQ(picker->getPreview()->getSound()->getName(), names[1]);
		                   EXPECT_TRUE(picker->getPreview()->isPlaying());
		                   EXPECT_EQ(CSoundSystem::getMixer()->getPlayingSourceCount(), 1u); // the first one stopped
		                   VXUI::advanceClock(250);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	CPickSound dialog(names, Viewer->getMainFrame());
	picker = &dialog;
	EXPECT_EQ(dialog.DoModal(), IDOK);
	EXPECT_EQ(dialog.getName(), names[1]);
	EXPECT_EQ(dialog.getPreview(), nullptr);
	EXPECT_EQ(CSoundSystem::getMixer()->getPlayingSourceCount(), 0u);
	EXPECT_FLOAT_EQ(listener->getGain(), 0.25f);
	VXMISC::CVector v;
	listener->getVelocity(v);
	EXPECT_EQ(v, VXMISC::CVector(1, 2, 3));
	EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(SoundPickerTest, AnUnplayableNameSaysSo)
{
	const std::vector<VXMISC::CSheetId> names = {VXMISC::CSheetId("ghost.sound")};
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	CPickSound* picker = nullptr;
	VXUI::scriptDialog(1081,
	                   [&](HWND d)
	                   {
		                   play(d, "ghost.sound");
		                   EXPECT_EQ(picker->getPreview(), nullptr);
		                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
	                   });
	CPickSound dialog(names, Viewer->getMainFrame());
	picker = &dialog;
	EXPECT_EQ(dialog.DoModal(), IDOK);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Can't play the sound (perhaps it's contextual sound)");
	EXPECT_EQ(Boxes.Calls[0].Caption, "warning");
}

TEST_F(SoundPickerTest, ASoundWhoseSampleIsInNoBankNamesItsSample)
{
	// A sample left out of its bank (a WAV it cannot convert, a damaged bank file).
	auto& mixer = static_cast<VXSOUND::CAudioMixerUser&>(*CSoundSystem::getMixer());
	auto* s = new VXSOUND::CSimpleSound;
	s->setName(VXMISC::CSheetId("hollow.sound"));
	s->setBuffername(mixer.map("hollow"));
	mixer.getSoundBank()->addSound(s);
	playAlone("hollow.sound");
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text,
	          "Can't play the sound: its sample hollow.wav is in no sample bank that loads (the log says why)");
	EXPECT_EQ(Boxes.Calls[0].Caption, "warning");
}

// A composed sound that names itself among its sounds says so, not that it may be contextual.
TEST_F(SoundPickerTest, ASoundThatHoldsItselfSaysSo)
{
	auto& mixer = static_cast<VXSOUND::CAudioMixerUser&>(*CSoundSystem::getMixer());
	auto* s = new VXSOUND::CComplexSound;
	s->setName(VXMISC::CSheetId("mirror.sound"));
	s->_SoundList = {VXMISC::CSheetId("mirror.sound")};
	mixer.getSoundBank()->addSound(s);
	playAlone("mirror.sound");
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Can't play the sound: it holds itself through the sounds it names");
	EXPECT_EQ(Boxes.Calls[0].Caption, "warning");
}

// A sheet that names no sample says so, not that a sample ".wav" is missing.
TEST_F(SoundPickerTest, ASoundOfNoSampleSaysItsSheetNamesNone)
{
	auto& mixer = static_cast<VXSOUND::CAudioMixerUser&>(*CSoundSystem::getMixer());
	auto* s = new VXSOUND::CSimpleSound;
	s->setName(VXMISC::CSheetId("blank.sound"));
	mixer.getSoundBank()->addSound(s);
	playAlone("blank.sound");
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "Can't play the sound: its sheet names no sample (its Filename is empty)");
}

// Add gives the marker the sound picked, and only one picked; the animation that holds the marker
// is then modified whatever the timeline shows selected; a deleted marker takes no more sounds.
TEST_F(SoundPickerTest, AddGivesTheMarkerThePickedSoundAndFlagsItsAnimation)
{
	struct CRestoreShift
	{
		~CRestoreShift() { VXUI::setKeyState(VK_SHIFT, false); }
	} restore;
	CSoundAnimView& view = soundTimeline(*Viewer, {1.f});
	CSoundAnimDlg& dlg = *Viewer->_SoundAnimDlg;
	Viewer->_AnimationDlg->jumpToFrame(15.f);
	view.mark();
	VXSOUND::CSoundAnimation* a = view.getEntries()[0].Animation;
	VXSOUND::CSoundAnimMarker* marker = dlg.Marker;
	ASSERT_NE(marker, nullptr);
	a->setDirty(false);
	auto sounds = [&]
	{
		std::vector<VXMISC::CSheetId> ids;
		marker->getSounds(ids);
		return ids;
	};
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	auto add = [&](const char* line)
	{
		int opened = 0;
		VXUI::scriptDialog(1081,
		                   [&](HWND d)
		                   {
			                   ++opened;
			                   if (line)
			                   {
				                   HWND list = ::GetDlgItem(d, 1168);
				                   VXUI::selectItem(
				                       list, int(::SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(line))));
			                   }
			                   ::SendMessageA(d, WM_COMMAND, IDOK, 0);
		                   });
		VXUI::click(::GetDlgItem(dlg.m_hWnd, 1344));
		return opened;
	};
	// OK with no line picked adds nothing.
	EXPECT_EQ(add(nullptr), 1);
	EXPECT_TRUE(sounds().empty());
	EXPECT_FALSE(a->isDirty());
	EXPECT_EQ(::SendMessageA(::GetDlgItem(dlg.m_hWnd, 1357), LB_GETCOUNT, 0, 0), 0);

	// A Shift-click on empty space leaves the marker's sounds shown: Add still gives it one.
	a->setDirty(false);
	VXUI::setKeyState(VK_SHIFT, true);
	ASSERT_TRUE(VXUI::mouse(view.m_hWnd, WM_LBUTTONDOWN, 400, 40));
	ASSERT_TRUE(VXUI::mouse(view.m_hWnd, WM_LBUTTONUP, 400, 40));
	VXUI::setKeyState(VK_SHIFT, false);
	EXPECT_EQ(view.getSelectedMarker(), nullptr);
	ASSERT_EQ(dlg.Marker, marker);
	EXPECT_EQ(add("step.sound"), 1);
	EXPECT_EQ(sounds(), std::vector<VXMISC::CSheetId>{VXMISC::CSheetId("step.sound")});
	EXPECT_TRUE(a->isDirty());

	// Deleted, its sounds leave the list, and Add and Remove leave it be.
	ASSERT_TRUE(VXUI::mouse(view.m_hWnd, WM_LBUTTONDOWN, 100, 40));
	ASSERT_TRUE(VXUI::mouse(view.m_hWnd, WM_LBUTTONUP, 100, 40));
	ASSERT_EQ(view.getSelectedMarker(), marker);
	VXUI::click(::GetDlgItem(dlg.m_hWnd, 1348));
	EXPECT_EQ(a->getNumMarkers(), 0u);
	EXPECT_EQ(view.getSelectedMarker(), nullptr);
	EXPECT_EQ(::SendMessageA(::GetDlgItem(dlg.m_hWnd, 1357), LB_GETCOUNT, 0, 0), 0);
	EXPECT_EQ(add("door.sound"), 0);
	VXUI::clearDialogScripts();
	EXPECT_EQ(sounds().size(), 1u);
	EXPECT_TRUE(Boxes.Calls.empty());
}

namespace
{
// Milliseconds that move only when the test says, its counter too (the mixer times its calls).
class CStepClock : public VXMISC::ITimerSource
{
public:
	VXMISC::sint64 Now = 5000;
	bool queryFrequency(VXMISC::sint64& frequency) override
	{
		frequency = 1000;
		return true;
	}
	bool queryCounter(VXMISC::sint64& counter) override
	{
		counter = Now;
		return true;
	}
	VXMISC::uint64 milliseconds() override { return VXMISC::uint64(Now); }
};
} // namespace

// Each marker the clock passes plays once: also those between the last frame and the end of the
// range when it wraps or stops there, and those from the start up to the wrapped position.
TEST_F(SoundPickerTest, MarkersPassedAtTheLoopsWrapAndAtTheEndPlayOnce)
{
	CStepClock timer;
	VXMISC::CTime::setTimerSource(&timer);
	struct CRestoreTimer
	{
		~CRestoreTimer() { VXMISC::CTime::setTimerSource(nullptr); }
	} restore;
	CSoundAnimView& view = soundTimeline(*Viewer, {1.f});
	VXSOUND::CSoundAnimation* a = view.getEntries()[0].Animation;
	ASSERT_NE(a, nullptr);
	for (float t : {0.f, 0.5f, 0.98f, 1.f})
	{
		auto* marker = new VXSOUND::CSoundAnimMarker;
		marker->setTime(t);
		marker->addSound(VXMISC::CSheetId("step.sound"));
		a->addMarker(marker);
	}
	Viewer->setAnimTime(0.f, 30.f); // one second
	CAnimationDlg& clock = *Viewer->_AnimationDlg;
	clock.ShowWindow(SW_SHOW);
	clock.LastTick = VXMISC::uint64(timer.Now);                 // the viewer started on the system's clock
	ASSERT_TRUE(VXUI::click(::GetDlgItem(clock.m_hWnd, 1043))); // Play
	unsigned played = 0;
	auto step = [&](VXMISC::sint64 ms)
	{
		timer.Now += ms;
		clock.advanceFrame();
		Viewer->playSoundTrack();
		const unsigned now = CSoundSystem::getMixer()->getPlayingSourceCount();
		const unsigned n = now - played;
		played = now;
		return n;
	};
	const struct
	{
		VXMISC::sint64 Ms;
		unsigned Played; // markers
		float Time;      // where the clock stands after
	} steps[] = {
	    {900, 2, 0.9f},   // 0 and 0.5
	    {200, 3, 0.1f},   // wrapped: 0.98 and 1 before, 0 after
	    {850, 1, 0.95f},  // 0.5
	    {100, 3, 0.05f},  // wrapped again
	    {2500, 4, 0.55f}, // past a whole loop: each marker once
	};
	for (const auto& s : steps)
	{
		EXPECT_EQ(step(s.Ms), s.Played) << "after " << s.Ms << " ms";
		EXPECT_NEAR(clock.getCurrentTime(), s.Time, 1e-4f);
	}
	// Without loop the clock stops at the end, the markers up to it played.
	ASSERT_TRUE(VXUI::click(::GetDlgItem(clock.m_hWnd, 1044)));
	EXPECT_EQ(step(1000), 2u);
	EXPECT_EQ(clock.Playing, 0);
	EXPECT_EQ(step(100), 0u);
}
