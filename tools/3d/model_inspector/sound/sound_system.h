// The viewer's one point of contact with the sound engine: the audio mixer and the
// sound-animation manager, made when the viewer opens. Without a sound driver or device the
// viewer runs silently and every operation does nothing.
#ifndef VX_MI_SOUND_SYSTEM_H
#define VX_MI_SOUND_SYSTEM_H

#include <string>

#include "vyx/misc/matrix.h"

namespace VXSOUND
{
class UAudioMixer;
class USource;
class CSoundAnimManager;
struct CSoundContext;
} // namespace VXSOUND

namespace VXMI
{

class CSoundSystem
{
public:
	static void setSamplePath(const std::string& path) { _SamplePath = path; }
	static void setPackedSheetPath(const std::string& path) { _PackedSheetPath = path; }
	static const std::string& getSamplePath() { return _SamplePath; }
	static const std::string& getPackedSheetPath() { return _PackedSheetPath; }
	static void initSoundSystem();
	static void shutdownSoundSystem();
	// The camera's view matrix, each active frame; the listener follows it when it moved.
	static void updateListener(const VXMISC::CMatrix& camera);
	static void update();
	// Once, with no owner.
	static void playSound(const std::string& name);
	// Started and handed to the caller, who deletes it to stop it; null when it cannot play.
	static VXSOUND::USource* startSound(const std::string& name);
	// The markers of that sound animation in [lastTime, curTime).
	static void playSoundAnimation(const std::string& name, float lastTime, float curTime,
	                               VXSOUND::CSoundContext& context);
	static VXSOUND::UAudioMixer* getMixer() { return _AudioMixer; }
	// The mixer's tracks in use and sources playing; none while silent.
	static void getSoundCounts(int& tracks, int& playing);

private:
	static VXSOUND::USource* createSource(const std::string& name, bool spawn);
	static inline VXSOUND::UAudioMixer* _AudioMixer = nullptr;
	static inline VXSOUND::CSoundAnimManager* _AnimManager = nullptr;
	static inline std::string _SamplePath, _PackedSheetPath;
	static inline VXMISC::CMatrix _LastListenerMatrix;
};

} // namespace VXMI

#endif
