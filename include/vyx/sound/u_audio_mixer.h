// The public interface of the sound runtime: one audio mixer per process, created by the
// application, which sets it up, updates it once a frame and deletes it.
#ifndef VX_SOUND_U_AUDIO_MIXER_H
#define VX_SOUND_U_AUDIO_MIXER_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/sheet_id.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "vyx/sound/driver/sound_driver.h"
#include "vyx/sound/sound_priority.h"
#include "vyx/sound/u_group_controller.h"
#include "vyx/sound/u_source.h"

namespace VXMISC
{
// Forward declarations are enough here and below, as these types appear only behind pointers and
// references; code that looks inside them needs their own headers.
class CLog;
class IProgressCallback;
} // namespace VXMISC
namespace VX3D
{
class CCluster;
class CScene;
class UScene;
} // namespace VX3D
namespace VXKEST
{
class CKestConfig;
class IPrimitive;
} // namespace VXKEST

namespace VXSOUND
{

class CSound;
struct CSoundContext;

// What device set-up is asked for.
struct CMixerInitInfo
{
	// The same default as the maxTrack argument of init().
	VXMISC::uint32 MaxTrack = 32;
	bool UseReverb = false;
	bool UseEffects = false;
	// Differs from init(), where useADPCM defaults to true; a caller moving between the two set-up
	// calls has to pass the value to keep the same behaviour.
	bool UseADPCM = false;
	bool ForceSoftware = false;
	bool ManualRolloff = true;
	bool AutoLoadSample = false;
};

// Velocity and orientation come back through reference arguments, the position and gain as return
// values.
class UListener
{
public:
	virtual void setPos(const VXMISC::CVector& pos) = 0;
	virtual VXMISC::CVector getPos() const = 0;
	virtual void setVelocity(const VXMISC::CVector& velocity) = 0;
	virtual void getVelocity(VXMISC::CVector& velocity) const = 0;
	virtual void setOrientation(const VXMISC::CVector& front, const VXMISC::CVector& up) = 0;
	virtual void getOrientation(VXMISC::CVector& front, VXMISC::CVector& up) const = 0;
	virtual void setGain(float gain) = 0;
	virtual float getGain() const = 0;
	virtual ~UListener() = default;
};

class UAudioMixer
{
public:
	// An unnamed enum gives a compile-time constant usable as an array bound. Both structs below
	// are sized by it, so valid flag indices run from 0 to 31.
	enum
	{
		TBackgroundFlags_NbFlags = 32
	};
	// The state of the 32 background flags.
	struct TBackgroundFlagStates
	{
		bool Flags[TBackgroundFlags_NbFlags] = {};
		// Compares the 32 entries one by one, so a caller can tell whether a new state differs
		// before handing it over.
		bool operator==(const TBackgroundFlagStates&) const = default;
	};
	// Fade-in then fade-out durations of the 32 background flags.
	struct TBackgroundFlagFades
	{
		// FadeIn[i] and FadeOut[i] belong to the same flag i. A default-built set holds 0 in both
		// arrays.
		VXMISC::sint64 FadeIn[TBackgroundFlags_NbFlags] = {};
		VXMISC::sint64 FadeOut[TBackgroundFlags_NbFlags] = {};
		// Covers both arrays: two sets that differ in a single fade-out duration are unequal.
		bool operator==(const TBackgroundFlagFades&) const = default;
	};

	// A new mixer that the caller owns.
	static UAudioMixer* createAudioMixer();

	// Builds bankDir/bankName.sample_bank from the WAV files in list order; returns its path, or ""
	// (nothing written) when no sample could be converted.
	static std::string buildSampleBank(const std::vector<std::string>& sampleList, const std::string& bankDir,
	                                   const std::string& bankName);
	// The same over the ".wav" files of a directory, sorted byte-wise.
	static std::string buildSampleBank(const std::string& wavDir, const std::string& bankDir,
	                                   const std::string& bankName);
	// Refreshes "sounds.packed_sheets" in the directory and returns its path; needs no mixer.
	static std::string buildSoundBank(const std::string& packedSheetDir);

	virtual void setSamplePath(const std::string& path) = 0;
	virtual void setSamplePaths(const std::string& wavAssetPath, const std::string& bankBuildPath) = 0;
	// The same pair as CSoundBank::load takes: a directory, and whether the packed file is rebuilt
	// from the sheets.
	virtual void setPackedSheetPath(const std::string& path, bool update) = 0;
	// Default arguments of a virtual method come from the static type of the caller's pointer.
	// Calls through UAudioMixer use the values written here whatever an implementation declares,
	// so an override that repeats defaults must repeat these.
	virtual void init(VXMISC::uint32 maxTrack = 32, bool useEax = true, bool useADPCM = true,
	                  VXMISC::IProgressCallback* progressCallBack = nullptr, bool autoLoadSample = false,
	                  ISoundDriver::TDriver driverType = ISoundDriver::DriverAuto, bool forceSoftware = false,
	                  bool manualRolloff = true) = 0;
	// Throws ESoundDriver when the driver cannot be loaded.
	virtual void initDriver(const std::string& driverName) = 0;
	virtual void getDevices(std::vector<std::string>& devices) = 0;
	virtual void initDevice(const std::string& deviceName, const CMixerInitInfo& initInfo,
	                        VXMISC::IProgressCallback* progressCallback) = 0;
	// The two overloads differ only in the scene's pointer type, so a bare nullptr as the scene is
	// ambiguous and does not compile; cast it to one of the types.
	virtual void initClusteredSound(VX3D::CScene* scene, float minGain, float maxDistance, float portalInterpolate) = 0;
	virtual void initClusteredSound(VX3D::UScene* scene, float minGain, float maxDistance, float portalInterpolate) = 0;
	// Takes HighestPri (0) to LowPri (3). NbSoundPriorities is the number of priorities, not one
	// of them, though the enum type lets it through.
	virtual void setPriorityReserve(TSoundPriority priorityChannel, VXMISC::uint32 reserve) = 0;
	virtual void setLowWaterMark(VXMISC::uint32 value) = 0;
	virtual void changeMaxTrack(VXMISC::uint32 maxTrack) = 0;
	virtual void reset() = 0;
	virtual void enable(bool b) = 0;
	// notFoundFiles is optional: null for a caller that does not want the names.
	virtual VXMISC::uint32 loadSampleBank(bool async, const std::string& name,
	                                      std::vector<std::string>* notFoundFiles = nullptr) = 0;
	virtual bool releaseSampleBank(const std::string& name) = 0;
	virtual void reloadAllSampleBanks(bool async) = 0;
	virtual VXMISC::uint32 getLoadedSampleBytes() = 0;
	virtual void listLoadedSampleBanks(std::vector<std::pair<std::string, VXMISC::uint32>>& result) = 0;
	virtual CSound* findSound(const VXMISC::CSheetId& soundName) = 0;
	// A path joins group names with colons, as in "sound:music:game", the group of the music
	// channel's sound. The gain set on a controller is clamped to [0, 1].
	virtual UGroupController* getGroupController(const std::string& path) = 0;
	// With spawn set, cb is called with the source and cbUserParam when the source ends. A spawned
	// stream source is deleted right after that callback, so its pointer must not be used later. A
	// source given a null groupController belongs to its sound's own group.
	virtual USource* createSource(CSound* sound, bool spawn = false, TSpawnEndCallback cb = nullptr,
	                              void* cbUserParam = nullptr, VX3D::CCluster* cluster = nullptr,
	                              CSoundContext* context = nullptr, UGroupController* groupController = nullptr) = 0;
	// The same call by sheet id. Its defaults match those of the overload above; keep both lists
	// in step, or switching from one to the other changes the source.
	virtual USource* createSource(const VXMISC::CSheetId& name, bool spawn = false, TSpawnEndCallback cb = nullptr,
	                              void* cbUserParam = nullptr, VX3D::CCluster* cluster = nullptr,
	                              CSoundContext* context = nullptr, UGroupController* groupController = nullptr) = 0;
	virtual void moveListener(const VXMISC::CVector& pos) = 0;
	virtual UListener* getListener() = 0;
	virtual void selectEnvironment(const std::string& name) = 0;
	virtual void update() = 0;
	virtual void listSoundNames(std::vector<VXMISC::CSheetId>& names) = 0;
	virtual VXMISC::uint32 getTrackCount() const = 0;
	virtual VXMISC::uint32 getSourceCount() const = 0;
	virtual VXMISC::uint32 getPlayingSourceCount() const = 0;
	virtual VXMISC::uint32 getFreeTrackCount() const = 0;
	virtual VXMISC::uint32 getBusyTrackCount() const = 0;
	virtual VXMISC::uint32 getSilentPlayingCount() const = 0;
	virtual std::string describeSources() = 0;
	virtual void getPlayingSoundPositions(bool virtualPos,
	                                      std::vector<std::pair<bool, VXMISC::CVector>>& positions) = 0;
	virtual void writeProfile(std::string& out) = 0;
	virtual void setBackgroundFlagName(VXMISC::uint32 flagIndex, const std::string& flagName) = 0;
	virtual void setBackgroundFlagShortName(VXMISC::uint32 flagIndex, const std::string& flagShortName) = 0;
	// The name comes back by reference, so copy it if it must outlast the mixer.
	virtual const std::string& getBackgroundFlagName(VXMISC::uint32 flagIndex) = 0;
	virtual const std::string& getBackgroundFlagShortName(VXMISC::uint32 flagIndex) = 0;
	// Takes the state of all 32 flags at once. To switch flag 5 alone, copy the result of
	// queryBackgroundFlags(), set Flags[5] and pass the copy; a fresh struct would hand over false
	// for the other 31.
	virtual void changeBackgroundFlags(const TBackgroundFlagStates& flags) = 0;
	virtual const TBackgroundFlagStates& queryBackgroundFlags() = 0;
	// Also a whole set: start from a copy of queryBackgroundFilterFades() to alter one duration,
	// since the entries of a fresh struct are 0.
	virtual void changeBackgroundFilterFades(const TBackgroundFlagFades& fades) = 0;
	virtual const TBackgroundFlagFades& queryBackgroundFilterFades() = 0;
	virtual void loadBackgroundPrimitives(const VXKEST::IPrimitive* primitive) = 0;
	virtual void loadBackgroundZone(const std::string& zoneName, VXKEST::CKestConfig& config) = 0;
	virtual void startBackgroundSounds() = 0;
	virtual void haltBackgroundSounds() = 0;
	// User variables work through the sheets that bind them to sounds: each binding scales the
	// gain or sets the pitch of the playing sources of its sounds.
	virtual void setUserVariable(const std::string& varName, float value) = 0;
	virtual float getUserVariable(const std::string& varName) = 0;
	virtual void beginDriverBench() = 0;
	virtual void finishDriverBench() = 0;
	virtual void printDriverBench(VXMISC::CLog* log) = 0;
	// The defaults ask for a cross-fade of 2000 and a looping file, while playEventMusicFile
	// defaults to no cross-fade and no loop. Pass both values when moving a call from one to the
	// other.
	virtual bool playMusicFile(const std::string& fileName, VXMISC::uint32 xFadeTime = 2000, bool async = true,
	                           bool loop = true) = 0;
	virtual void stopMusicFile(VXMISC::uint32 xFadeTime = 2000) = 0;
	virtual void pauseMusicFile() = 0;
	virtual void resumeMusicFile() = 0;
	virtual bool isMusicFileEnded() = 0;
	virtual float getMusicFileLength() = 0;
	virtual void setMusicFileVolume(float gain) = 0;
	virtual bool getMusicTitle(const std::string& fileName, std::string& result) = 0;
	virtual void enableMusicManager(bool enable) = 0;
	virtual void enableMusicTimeConstraint(bool enable) = 0;
	virtual bool playEventMusicFile(const std::string& fileName, VXMISC::uint32 xFadeTime = 0, bool async = true,
	                                bool loop = false) = 0;
	virtual void stopEventMusicFile(VXMISC::uint32 xFadeTime = 0) = 0;
	virtual void setEventMusicFileVolume(float gain) = 0;
	virtual bool isEventMusicFileEnded() = 0;
	virtual VXMISC::uint32 queryDriver(VXMISC::uint32 value) = 0;
	// Virtual because createAudioMixer gives its caller a UAudioMixer pointer to own: deleting
	// through it must reach the implementation's destructor.
	virtual ~UAudioMixer() = default;
};

} // namespace VXSOUND

#endif
