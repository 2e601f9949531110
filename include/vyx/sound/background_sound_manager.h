// The ambient sound of a landscape region: sounds on points, paths and zones in five layers, zones
// that want sample banks loaded and zones that choose the environment effect, all read from the
// region's primitives (or their cache), and 32 background flags that fade in and out.
#ifndef VX_SOUND_BACKGROUND_SOUND_MANAGER_H
#define VX_SOUND_BACKGROUND_SOUND_MANAGER_H

#include <set>
#include <string>
#include <vector>

#include "vyx/misc/sheet_id.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/misc/vector.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/u_audio_mixer.h"

namespace VXMISC
{
class IStream;
}
namespace VXKEST
{
class CKestConfig;
class IPrimitive;
} // namespace VXKEST

namespace VXSOUND
{

class CSound;
class USource;

class CBackgroundSoundManager : public CAudioMixerUser::IMixerUpdate
{
public:
	static constexpr VXMISC::uint32 BackgroundSoundLayerCount = 5;
	using SBackgroundFlagFades = UAudioMixer::TBackgroundFlagFades;

	// One sound entry.
	struct SBackgroundSoundData
	{
		VXMISC::CSheetId SheetId;
		CSound* Sound = nullptr;
		USource* Source = nullptr;
		// The points' box widened by MaxDistance (z 0).
		VXMISC::CVector BoxMin, BoxMax;
		// Of the points' own box.
		float Area = 0.f;
		float MaxDistance = 0.f;
		bool IsPath = false;
		std::vector<VXMISC::CVector> Points;
		// Chosen by the last update.
		bool Active = false;
	};
	struct SBankZone
	{
		std::vector<std::string> BankNames;
		VXMISC::CVector BoxMin, BoxMax;
		std::vector<VXMISC::CVector> Points;
	};
	struct SFxZone
	{
		VXMISC::TTextId FxName = nullptr;
		std::vector<VXMISC::CVector> Points;
		VXMISC::CVector BoxMin, BoxMax;
	};

	CBackgroundSoundManager();
	~CBackgroundSoundManager() override;
	CBackgroundSoundManager(const CBackgroundSoundManager&) = delete;
	CBackgroundSoundManager& operator=(const CBackgroundSoundManager&) = delete;

	void onUpdate() override { updateBackgroundSound(); }

	// Reads region + "_audio.primitive", or its newer cache region + ".background_primitive"; with
	// the mixer's packed-sheet update setting the cache is written again. A damaged file throws
	// and leaves the manager as it was.
	void load(const std::string& region, VXKEST::CKestConfig& config);
	void loadAudioFromPrimitives(const VXKEST::IPrimitive& node);
	void loadSoundsFromPrimitives(const VXKEST::IPrimitive& node);
	void loadSamplesFromPrimitives(const VXKEST::IPrimitive& node);
	void loadEffectsFromPrimitives(const VXKEST::IPrimitive& node);
	void addSound(const std::string& soundName, VXMISC::uint32 layer, const std::vector<VXMISC::CVector>& points,
	              bool isPath);
	// The sheet name and layer written in the zone name: "x-sheet-y" (layer 0) or "x-L-sheet-y"
	// (L a to e for layers 0 to 4).
	void addSound(const std::string& zoneName, const std::vector<VXMISC::CVector>& points, bool isPath);
	void addSampleBankZone(const std::vector<std::string>& bankNames, const std::vector<VXMISC::CVector>& points);
	void addFxZone(const std::string& fxName, const std::vector<VXMISC::CVector>& points);

	void play();
	void stop();
	void unload();
	bool isPlaying() const { return _Playing; }

	void setListenerPosition(const VXMISC::CVector& position);
	void updateBackgroundSound();
	void setBackgroundFlags(const UAudioMixer::TBackgroundFlagStates& flags);
	const UAudioMixer::TBackgroundFlagStates& getBackgroundFlags() const { return _BackgroundFlags; }
	void setBackgroundFlagFades(const SBackgroundFlagFades& fades) { _BackgroundFlagFades = fades; }
	const SBackgroundFlagFades& getBackgroundFlagFades() const { return _BackgroundFlagFades; }
	// The 32 current flag weights that background sources apply to their sub-sounds.
	const float* getFilterValues() const { return _FilterValues; }
	void setFilterValue(VXMISC::uint32 i, float value) { _FilterValues[i & 31] = value; }

	const std::vector<SBackgroundSoundData>& getLayer(VXMISC::uint32 layer) const
	{
		return _Layers[layer % BackgroundSoundLayerCount];
	}
	const std::vector<SBankZone>& getBankZones() const { return _Banks; }
	const std::vector<SFxZone>& getFxZones() const { return _FxZones; }
	const std::set<std::string>& getLoadedBanks() const { return _LoadedBanks; }

	// The cache record of every zone and layer (both directions).
	void serialCache(VXMISC::IStream& s);

private:
	// Joins or leaves the mixer's update list, once.
	void registerForUpdates(bool on);
	void writeCache(const std::string& path);

	bool _Playing = false;
	UAudioMixer::TBackgroundFlagStates _BackgroundFlags{};
	SBackgroundFlagFades _BackgroundFlagFades{};
	VXMISC::sint64 _FilterFadesStart[32] = {};
	float _FilterValues[32];
	bool _DoFade = false;
	bool _Registered = false;
	VXMISC::CVector _LastPosition;
	std::vector<SBankZone> _Banks;
	std::set<std::string> _LoadedBanks;
	std::vector<SBackgroundSoundData> _Layers[BackgroundSoundLayerCount];
	std::vector<SFxZone> _FxZones;
	VXMISC::TTextId _LastEnv = nullptr;
};

} // namespace VXSOUND

#endif
