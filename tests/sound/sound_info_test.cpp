// The sound console commands over whatever audio mixer is installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_displayer.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/sound/sound_info.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

struct SoundCommands : testing::Test
{
	CLog Out{CLog::LOG_INFO};
	CRecordingDisplayer Lines{"OUT"};
	void SetUp() override
	{
		initDebugLogs();
		Out.addDisplayer(&Lines);
		// The installed mixer is global to the process, so one left by another test would change
		// what the commands print.
		VXSOUND::setAudioMixerInfo(nullptr);
	}
	// A mixer installed by a test is a local of its body and is gone by now; clearing the pointer
	// keeps later code from reaching it.
	void TearDown() override { VXSOUND::setAudioMixerInfo(nullptr); }
	bool run(const std::string& line, bool quiet = true)
	{
		// Cleared first, so texts() holds the output of this line alone.
		Lines.clear();
		return CCommandRegistry::getInstance().executeLine(line, Out, quiet);
	}
};

class CFakeMixer : public VXSOUND::IAudioMixerInfo
{
public:
	std::vector<VXSOUND::CTrackInfo> Tracks;
	std::string Profile;
	uint32 getTrackCount() const override { return uint32(Tracks.size()); }
	uint32 getMaxTrackCount() const override { return 32; }
	// The index is not checked: i must be below getTrackCount().
	VXSOUND::CTrackInfo getTrackInfo(uint32 i) const override { return Tracks[i]; }
	std::string getProfileText() const override { return Profile; }
};

} // namespace

TEST_F(SoundCommands, RegisteredWithTheirTexts)
{
	const struct
	{
		const char* name;
		const char* help;
	} commands[] = {
	    {"displaySoundInfo", "Display information about the audio mixer"},
	    {"displaySoundProfile", "Display information on sound driver"},
	};
	for (const auto& c : commands)
	{
		ICommand* cmd = ICommand::findCommand(c.name);
		ASSERT_NE(cmd, nullptr) << c.name;
		EXPECT_EQ(cmd->Category, "vyx") << c.name;
		EXPECT_EQ(cmd->ArgumentsText, "") << c.name;
		EXPECT_EQ(cmd->HelpText, c.help) << c.name;
	}
}

TEST_F(SoundCommands, InformationWithAndWithoutAMixer)
{
	EXPECT_TRUE(run("displaySoundInfo"));
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"No audio mixer available\n"});
	EXPECT_TRUE(run("displaySoundProfile"));
	EXPECT_EQ(Lines.texts(), std::vector<std::string>{"No audio mixer available\n"});
	// displaySoundInfo refuses an argument and run gives false, whereas displaySoundProfile below
	// accepts one and ignores it.
	EXPECT_FALSE(run("displaySoundInfo x", true));

	CFakeMixer mixer;
	// Left with its defaults, it prints as a NULL track: Exists is not set.
	VXSOUND::CTrackInfo empty;
	VXSOUND::CTrackInfo idle;
	// Without HasSource the track still prints two lines, the second saying that the source is
	// NULL.
	idle.Exists = idle.Available = true;
	VXSOUND::CTrackInfo simple;
	simple.Exists = simple.Playing = simple.HasSource = simple.SimpleSource = true;
	simple.SoundId = -3;
	simple.BufferName = "step.wav";
	simple.Position = CVector(1, 2, 3);
	VXSOUND::CTrackInfo other = simple;
	// The buffer name stays set but is no longer printed, because only a simple source shows it.
	other.SimpleSource = false;
	other.SoundId = 7;
	mixer.Tracks = {empty, idle, simple, other};
	// The text is printed one line at a time and the empty line is dropped, which gives two
	// outputs for three lines.
	mixer.Profile = "line one\n\nline two\n";
	VXSOUND::setAudioMixerInfo(&mixer);
	EXPECT_TRUE(run("displaySoundInfo"));
	EXPECT_EQ(Lines.texts(),
	          (std::vector<std::string>{
	              "4 tracks, MAX_TRACKS = 32, contains:\n",
	              "Track 0 is NULL\n",
	              "Track 1 is available and is not playing.\n",
	              "    CSourceCommon is NULL\n",
	              "Track 2 is not available and is playing.\n",
	              "    CSourceCommon is CSimpleSource is id -3 buffer name 'step.wav' pos 1.000000 2.000000 3.000000\n",
	              "Track 3 is not available and is playing.\n",
	              "    CSourceCommon is id 7 pos 1.000000 2.000000 3.000000\n",
	          }));
	EXPECT_TRUE(run("displaySoundProfile ignored"));
	EXPECT_EQ(Lines.texts(), (std::vector<std::string>{"line one\n", "line two\n"}));
}
