// The sound console commands, over whatever audio mixer is installed.
#include "vyx/sound/sound_info.h"

#include <atomic>

#include "vyx/misc/command.h"
#include "vyx/misc/log.h"
#include "vyx/misc/string_common.h"

namespace VXSOUND
{

namespace
{
// Constant-initialised: usable by any static built before or after this unit.
constinit std::atomic<IAudioMixerInfo*> AudioMixer{nullptr};
} // namespace

// The pointer is stored as given and nothing here deletes it, so whoever installs a mixer must
// keep it alive while it is installed. Passing null uninstalls it, and both commands then report
// that no mixer is available.
void setAudioMixerInfo(IAudioMixerInfo* mixer)
{
	AudioMixer.store(mixer);
}

IAudioMixerInfo* getAudioMixerInfo()
{
	return AudioMixer.load();
}

class vyx_displaySoundInfoClass : public VXMISC::ICommand
{
public:
	vyx_displaySoundInfoClass() : ICommand("vyx", "displaySoundInfo", "Display information about the audio mixer", "")
	{
	}
	bool execute(const std::string&, const std::vector<std::string>& args, VXMISC::CLog& log, bool, bool) override
	{
		// Returning false refuses the call. A missing mixer, by contrast, counts as a handled
		// command and returns true.
		if (!args.empty())
			return false;
		// Loaded once into a local, so the null test and the calls after it use the same pointer
		// even if setAudioMixerInfo swaps it meanwhile.
		IAudioMixerInfo* mixer = getAudioMixerInfo();
		if (mixer == nullptr)
		{
			log.displayLine("No audio mixer available");
			return true;
		}
		VXMISC::uint32 count = mixer->getTrackCount();
		log.displayLine("%d tracks, MAX_TRACKS = %d, contains:", int(count), int(mixer->getMaxTrackCount()));
		for (VXMISC::uint32 i = 0; i < count; ++i)
		{
			// The flags are tested from the outside in: Exists, then HasSource, then SimpleSource.
			// The buffer name is printed for a simple source alone.
			CTrackInfo t = mixer->getTrackInfo(i);
			if (!t.Exists)
			{
				log.displayLine("Track %d is NULL", int(i));
				continue;
			}
			log.displayLine("Track %d %s available and %s playing.", int(i), t.Available ? "is" : "is not",
			                t.Playing ? "is" : "is not");
			if (!t.HasSource)
				log.displayLine("    CSourceCommon is NULL");
			else if (t.SimpleSource)
				log.displayLine("    CSourceCommon is CSimpleSource is id %d buffer name '%s' pos %f %f %f",
				                int(t.SoundId), t.BufferName.c_str(), t.Position.x, t.Position.y, t.Position.z);
			else
				log.displayLine("    CSourceCommon is id %d pos %f %f %f", int(t.SoundId), t.Position.x, t.Position.y,
				                t.Position.z);
		}
		return true;
	}
};
static vyx_displaySoundInfoClass vyx_displaySoundInfoInstance;

class vyx_displaySoundProfileClass : public VXMISC::ICommand
{
public:
	vyx_displaySoundProfileClass() : ICommand("vyx", "displaySoundProfile", "Display information on sound driver", "")
	{
	}
	bool execute(const std::string&, const std::vector<std::string>&, VXMISC::CLog& log, bool, bool) override
	{
		IAudioMixerInfo* mixer = getAudioMixerInfo();
		if (mixer == nullptr)
		{
			log.displayLine("No audio mixer available");
			return true;
		}
		std::string text = mixer->getProfileText();
		size_t start = 0;
		// Splits the text at newlines. For "a\n\nb", of size 4, start takes the values 0, 2, 3 and
		// 5: "a" is printed, the empty piece at 2 is skipped, "b" ends at the text's size, and 5
		// ends the loop.
		while (start <= text.size())
		{
			size_t end = text.find('\n', start);
			if (end == std::string::npos)
				end = text.size();
			// The line goes in as an argument of "%s", so a percent sign in the mixer's text is
			// not read as a format.
			if (end > start)
				log.displayRawLine("%s", text.substr(start, end - start).c_str());
			start = end + 1;
		}
		return true;
	}
};
static vyx_displaySoundProfileClass vyx_displaySoundProfileInstance;

} // namespace VXSOUND
