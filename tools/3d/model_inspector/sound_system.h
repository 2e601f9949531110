// The viewer's sound facade. Stub: the viewer's sound system (its mixer, sample banks and sound
// picker) is not built yet, so it starts silent: no mixer, no tracks, no sources.
#ifndef VX_MI_SOUND_SYSTEM_H
#define VX_MI_SOUND_SYSTEM_H

#include <string>

#include "vyx/misc/matrix.h"

namespace VXMI
{

class CSoundSystem
{
public:
	static void setSamplePath(const std::string& path) { _SamplePath = path; }
	static void setPackedSheetPath(const std::string& path) { _PackedSheetPath = path; }
	static const std::string& getSamplePath() { return _SamplePath; }
	static const std::string& getPackedSheetPath() { return _PackedSheetPath; }
	static void initSoundSystem() {}
	static void releaseSoundSystem() {}
	static void setListenerMatrix(const VXMISC::CMatrix&) {}
	static void poll() {}
	// Plays the sound animation of that name between two of its times, at a position; silent.
	static void playAnimation(const std::string&, float, float, const VXMISC::CVector&) {}
	// The mixer's tracks in use and sources playing; none while silent.
	static void getSoundCounts(int& tracks, int& playing)
	{
		tracks = 0;
		playing = 0;
	}

private:
	static inline std::string _SamplePath, _PackedSheetPath;
};

} // namespace VXMI

#endif
