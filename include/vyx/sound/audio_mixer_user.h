// The audio mixer: owns the sound driver, the tracks, the sources, the listener, the reverb
// environments, the music faders and the sound data managers.
#ifndef VX_SOUND_AUDIO_MIXER_USER_H
#define VX_SOUND_AUDIO_MIXER_USER_H

#include <list>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vyx/misc/singleton.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/listener_user.h"
#include "vyx/sound/music_channel_fader.h"
#include "vyx/sound/sound_info.h"
#include "vyx/sound/u_audio_mixer.h"
#include "vyx/sound/user_var_binding.h"

namespace VXSOUND
{

class CBackgroundSoundManager;
class CClusteredSound;
class CMusicSoundManager;
class CSampleBankManager;
class CSoundBank;
class CSourceCommon;
class CTrack;

class CAudioMixerUser : public UAudioMixer,
                        public ISoundDriver::IStringMapperProvider,
                        public VXMISC::CManualSingleton<CAudioMixerUser>,
                        public IAudioMixerInfo
{
public:
	// Objects served by every update.
	class IMixerUpdate
	{
	public:
		virtual void onUpdate() = 0;
		virtual ~IMixerUpdate() = default;
	};
	// Objects called back at a date.
	class IMixerEvent
	{
	public:
		virtual void onEvent() = 0;
		virtual ~IMixerEvent() = default;
	};

	CAudioMixerUser();
	~CAudioMixerUser() override;

	// Applied at the next update, so that callbacks never change what the update walks.
	void registerUpdate(IMixerUpdate* pmixerUpdate);
	void unregisterUpdate(IMixerUpdate* pmixerUpdate);
	// date: milliseconds of the local clock.
	void addEvent(IMixerEvent* pmixerEvent, const VXMISC::sint64& date);
	void removeEvents(IMixerEvent* pmixerEvent);
	void debugLogEvent(const char* reason);
	// Loads the bank of the directory that holds a sample found in the search paths.
	bool tryToLoadSampleBank(const std::string& sampleName);
	// Why no loaded bank holds a sample (a name without ".wav"): the bank looked in, and the
	// samples whose names differ from it only in letter case.
	std::string explainMissingSample(const std::string& sample) const;
	void incSilentPlaying() { ++_SilentPlayingCount; }
	void decSilentPlaying() { --_SilentPlayingCount; }
	bool hasSource(CSourceCommon* source) const { return _Sources.count(source) != 0; }

	// The one mixer (asserts that it exists).
	static CAudioMixerUser* instance() { return getInstance(); }

	// ---- set-up ----
	void setSamplePath(const std::string& path) override;
	void setSamplePaths(const std::string& wavAssetPath, const std::string& bankBuildPath) override;
	void setPackedSheetPath(const std::string& path, bool update) override;
	void init(uint32 maxTrack, bool useEax, bool useADPCM, VXMISC::IProgressCallback* progressCallBack,
	          bool autoLoadSample, ISoundDriver::TDriver driverType, bool forceSoftware, bool manualRolloff) override;
	void initDriver(const std::string& driverName) override;
	void getDevices(std::vector<std::string>& devices) override;
	void initDevice(const std::string& deviceName, const CMixerInitInfo& initInfo,
	                VXMISC::IProgressCallback* progressCallback) override;
	void initClusteredSound(VX3D::CScene* scene, float minGain, float maxDistance, float portalInterpolate) override;
	void initClusteredSound(VX3D::UScene* scene, float minGain, float maxDistance, float portalInterpolate) override;
	void setPriorityReserve(TSoundPriority priorityChannel, uint32 reserve) override;
	void setLowWaterMark(uint32 value) override;
	void changeMaxTrack(uint32 maxTrack) override;
	void reset() override;
	void enable(bool b) override;

	// ---- sample banks, sounds and sources ----
	uint32 loadSampleBank(bool async, const std::string& name, std::vector<std::string>* notFoundFiles) override;
	bool releaseSampleBank(const std::string& name) override;
	void reloadAllSampleBanks(bool async) override;
	uint32 getLoadedSampleBytes() override;
	void listLoadedSampleBanks(std::vector<std::pair<std::string, uint32>>& result) override;
	CSound* findSound(const VXMISC::CSheetId& soundName) override;
	UGroupController* getGroupController(const std::string& path) override;
	USource* createSource(CSound* sound, bool spawn, TSpawnEndCallback cb, void* cbUserParam, VX3D::CCluster* cluster,
	                      CSoundContext* context, UGroupController* groupController) override;
	USource* createSource(const VXMISC::CSheetId& name, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	                      VX3D::CCluster* cluster, CSoundContext* context, UGroupController* groupController) override;
	void moveListener(const VXMISC::CVector& pos) override;
	UListener* getListener() override { return &_Listener; }
	void selectEnvironment(const std::string& name) override;
	void update() override;
	void listSoundNames(std::vector<VXMISC::CSheetId>& names) override;

	// ---- counters and reports ----
	uint32 getTrackCount() const override { return uint32(_Tracks.size()); }
	uint32 getSourceCount() const override { return uint32(_Sources.size()); }
	uint32 getPlayingSourceCount() const override { return _PlayingSourceCount; }
	uint32 getFreeTrackCount() const override { return uint32(_FreeTracks.size()); }
	uint32 getBusyTrackCount() const override { return uint32(_Tracks.size() - _FreeTracks.size()); }
	uint32 getSilentPlayingCount() const override { return _SilentPlayingCount; }
	std::string describeSources() override;
	void getPlayingSoundPositions(bool virtualPos, std::vector<std::pair<bool, VXMISC::CVector>>& positions) override;
	void writeProfile(std::string& out) override;

	// ---- background flags and sounds ----
	void setBackgroundFlagName(uint32 flagIndex, const std::string& flagName) override;
	void setBackgroundFlagShortName(uint32 flagIndex, const std::string& flagShortName) override;
	const std::string& getBackgroundFlagName(uint32 flagIndex) override;
	const std::string& getBackgroundFlagShortName(uint32 flagIndex) override;
	void changeBackgroundFlags(const TBackgroundFlagStates& flags) override;
	const TBackgroundFlagStates& queryBackgroundFlags() override;
	void changeBackgroundFilterFades(const TBackgroundFlagFades& fades) override;
	const TBackgroundFlagFades& queryBackgroundFilterFades() override;
	void loadBackgroundPrimitives(const VXKEST::IPrimitive* primitive) override;
	void loadBackgroundZone(const std::string& zoneName, VXKEST::CKestConfig& config) override;
	void startBackgroundSounds() override;
	void haltBackgroundSounds() override;

	// ---- user variables, driver bench, music ----
	void setUserVariable(const std::string& varName, float value) override;
	float getUserVariable(const std::string& varName) override;
	void beginDriverBench() override;
	void finishDriverBench() override;
	void printDriverBench(VXMISC::CLog* log) override;
	bool playMusicFile(const std::string& fileName, uint32 xFadeTime, bool async, bool loop) override;
	void stopMusicFile(uint32 xFadeTime) override;
	void pauseMusicFile() override;
	void resumeMusicFile() override;
	bool isMusicFileEnded() override;
	float getMusicFileLength() override;
	void setMusicFileVolume(float gain) override;
	bool getMusicTitle(const std::string& fileName, std::string& result) override;
	void enableMusicManager(bool enable) override;
	void enableMusicTimeConstraint(bool enable) override;
	bool playEventMusicFile(const std::string& fileName, uint32 xFadeTime, bool async, bool loop) override;
	void stopEventMusicFile(uint32 xFadeTime) override;
	void setEventMusicFileVolume(float gain) override;
	bool isEventMusicFileEnded() override;
	uint32 queryDriver(uint32 value) override;

	// Unregisters a source (from its destructor).
	void removeSource(CSourceCommon* source);

	// ---- string ids for the driver ----
	TStringId map(const std::string& name) override;
	const std::string& unmap(TStringId id) override;

	// ---- what the console shows ----
	uint32 getMaxTrackCount() const override;
	CTrackInfo getTrackInfo(uint32 index) const override;
	std::string getProfileText() const override;

	// ---- for the sources, sound data and tests ----
	ISoundDriver* getSoundDriver() const { return _SoundDriver; }
	CSoundBank* getSoundBank() const { return _SoundBank; }
	CSampleBankManager* getSampleBankManager() const { return _SampleBankManager; }
	CBackgroundSoundManager* getBackgroundSoundManager() const { return _BackgroundSoundManager; }
	CClusteredSound* getClusteredSound() const { return _ClusteredSound; }
	CMusicSoundManager* getMusicSoundManager() const { return _MusicSoundManager; }
	IReverbEffect* getReverbEffect() const { return _ReverbEffect; }
	bool useEnvironmentEffects() const { return _UseEax; }
	bool useADPCM() const { return _UseADPCM; }
	bool autoLoadSample() const { return _AutoLoadSample; }
	const std::string& getSampleWavPath() const { return _SampleWavPath; }
	const std::string& getSampleBankPath() const { return _SampleBankPath; }
	const std::string& getPackedSheetPath() const { return _PackedSheetPath; }
	bool getPackedSheetUpdate() const { return _UpdatePackedSheet; }
	const VXMISC::CVector& getListenerPos() const { return _ListenerLocation; }
	uint32 getPriorityReserve(uint32 priority) const { return _PriorityReserve[priority]; }
	uint32 getReserveUsage(uint32 priority) const { return _ReserveUsage[priority]; }
	uint32 getLowWaterMark() const { return _LowWaterMark; }
	CTrack* getTrack(uint32 index) const { return index < _Tracks.size() ? _Tracks[index] : nullptr; }
	uint32 getSourcesWaitingForTrackCount() const { return uint32(_SourcesWaitingForTrack.size()); }

	// The track table and its policy.
	CTrack* getFreeTrack(CSourceCommon* source);
	void freeTrack(CTrack* track);
	void stopSourcesOfBuffer(IBuffer* buffer);
	void copyFreeTracks(uint32 count, CTrack** tracks);
	// Brings the bank directory in step with the WAV directory: builds missing and outdated banks,
	// deletes banks whose directory is gone.
	void buildSampleBankList();
	void addSourceWaitingForPlay(CSourceCommon* source);
	void removeSourceWaitingForPlay(CSourceCommon* source);
	// How loud a source would be: 1 at its minimum distance, 0 from its maximum.
	float getSourceAudibility(CSourceCommon* source) const;

	// Sources register for their whole life.
	void addSource(CSourceCommon* source);
	void incPlayingSource() { ++_PlayingSourceCount; }
	void decPlayingSource() { --_PlayingSourceCount; }

	// The listener moved (from the listener object).
	void updateListenerLocation(const VXMISC::CVector& pos);

	// Named reverb environments (kept only while a reverb effect exists).
	void addEnvironment(const std::string& name, const CReverbEnvironment& environment);
	const CReverbEnvironment& getEnvironment(const std::string& name) const;
	void applyEnvironment(TStringId name, float roomSize);

	// Reads the user-variable bindings and marks their sounds (the end of device set-up).
	void initUserVariables();
	// A source of a bound sound starts or stops playing.
	void bindSourceToUserVariable(CSourceCommon* source, TStringId name);
	void unbindSourceFromUserVariable(CSourceCommon* source, TStringId name);
	const CReverbEnvironment& getDefaultEnvironment() const { return _DefaultEnvironment; }
	// The named environments that device set-up registers, in their order.
	struct CPresetEnvironment
	{
		const char* Name;
		CReverbEnvironment Env;
	};
	static std::span<const CPresetEnvironment> presetEnvironments();
	float getDefaultRoomSize() const { return _DefaultRoomSize; }

	// "XH", "HI", "MD" or "LO".
	static const char* getPriorityStr(TSoundPriority p);

	// The configuration form's name.
	static const char* const MixerConfigFile;

private:
	// The configuration form: reserves, low water mark, sample banks, background flags.
	void readConfigFile(VXMISC::IProgressCallback* progress);
	void registerPresetEnvironments();
	// Applies a variable's value to one source.
	void applyUserVariable(const CControledSources& binding, CSourceCommon* source);

	std::unordered_set<IMixerUpdate*> _UpdateList;
	std::vector<std::pair<IMixerUpdate*, bool>> _UpdateRequests;
	typedef std::multimap<VXMISC::sint64, IMixerEvent*> TEventList;
	TEventList _EventList;
	std::multimap<IMixerEvent*, TEventList::iterator> _Events;
	std::list<std::pair<VXMISC::sint64, IMixerEvent*>> _EventListUpdate;
	std::unordered_map<TStringId, CControledSources> _UserVarControls;
	bool _AutoLoadSample = false;
	bool _UseADPCM = true;
	bool _UseEax = false;
	std::vector<CTrack*> _FreeTracks;
	std::list<CSourceCommon*> _SourcesWaitingForTrack;
	uint32 _PriorityReserve[NbSoundPriorities] = {};
	uint32 _ReserveUsage[NbSoundPriorities] = {};
	uint32 _LowWaterMark = 0;
	ISoundDriver* _SoundDriver = nullptr;
	CSoundBank* _SoundBank = nullptr;
	CSampleBankManager* _SampleBankManager = nullptr;
	CMusicChannelFader _MusicFaders[2];
	CBackgroundSoundManager* _BackgroundSoundManager = nullptr;
	std::string _BackgroundFlagNames[TBackgroundFlags_NbFlags];
	std::string _BackgroundFlagShortNames[TBackgroundFlags_NbFlags];
	CClusteredSound* _ClusteredSound = nullptr;
	CListenerUser _Listener;
	IReverbEffect* _ReverbEffect = nullptr;
	CReverbEnvironment _DefaultEnvironment;
	float _DefaultRoomSize = 7.5f;
	std::unordered_map<TStringId, CReverbEnvironment> _Environments;
	VXMISC::CVector _ListenerLocation;
	std::string _SampleBankPath;
	std::string _SampleWavPath;
	std::string _PackedSheetPath;
	bool _UpdatePackedSheet = false;
	CMusicSoundManager* _MusicSoundManager = nullptr;
	CGroupControllerRoot _GroupControllerRoot;
	std::unordered_set<CSourceCommon*> _Sources;
	uint32 _PlayingSourceCount = 0;
	uint32 _SilentPlayingCount = 0;
	std::vector<CTrack*> _Tracks;
	VXMISC::sint64 _ProfileStartTime = 0;
	double _UpdateTime = 0;
	double _CreateSourceTime = 0;
	uint32 _UpdateCount = 0;
	uint32 _CreateSourceCount = 0;
};

} // namespace VXSOUND

#endif
