// A sound description: how one named sound plays, read from its sheet or from the sound bank's
// packed record.
#ifndef VX_SOUND_SOUND_H
#define VX_SOUND_SOUND_H

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/sheet_id.h"
#include "vyx/misc/vector.h"
#include "vyx/sound/driver/sound_driver.h"
#include "vyx/sound/sound_priority.h"

namespace VXMISC
{
class IStream;
}
namespace VXDORVAIN
{
class UFormElm;
}

namespace VXSOUND
{

class CGroupController;
class CSoundBank;

class CSound
{
public:
	enum TSoundKind
	{
		KindSimple = 0,
		KindComplex = 1,
		KindBackground = 2,
		KindContext = 3,
		KindMusic = 4,
		KindStream = 5,
		KindStreamFile = 6,
	};
	// The sources' priority, under the names the descriptions use.
	using TPriorityLevel = TSoundPriority;
	static constexpr TSoundPriority PriorityHighest = HighestPri;
	static constexpr TSoundPriority PriorityHigh = HighPri;
	static constexpr TSoundPriority PriorityMedium = MidPri;
	static constexpr TSoundPriority PriorityLow = LowPri;

	virtual ~CSound() = default;
	virtual TSoundKind getKind() const = 0;
	// Reads the keys every kind shares; filename is the sheet's, with its ".sound" extension.
	virtual void importForm(const std::string& filename, VXDORVAIN::UFormElm& root);
	// Play length in milliseconds.
	virtual uint32 getLength() = 0;
	virtual float getMinDistance() const { return _MinDistance; }
	virtual float getMaxDistance() const { return _MaxDistance; }
	// Appends (name, sound) for the sounds this one plays; an unloaded sample has a null sound.
	virtual void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) = 0;
	// The record every kind starts with (both directions).
	virtual void serial(VXMISC::IStream& s);

	// The description of a sheet, of the kind its ".SoundType" names; null (reported) when it
	// names none. The caller owns it.
	static CSound* createSound(const std::string& filename, VXDORVAIN::UFormElm& root);
	// An empty description of a kind code; null for an unknown code.
	static CSound* createSoundOfKind(VXMISC::uint32 kind);
	// The definition file of each kind's ".SoundType", by kind code.
	static const char* const SoundTypeDfn[7];

	float getGain() const { return _Gain; }
	float getPitch() const { return _Pitch; }
	TPriorityLevel getPriority() const { return _Priority; }
	float getConeInnerAngle() const { return _InternalConeAngle; }
	float getConeOuterAngle() const { return _ExternalConeAngle; }
	float getConeOuterGain() const { return _ExternalGain; }
	const VXMISC::CVector& getDirection() const { return _Direction; }
	bool getLooping() const { return _Loop; }
	const VXMISC::CSheetId& getName() const { return _SheetId; }
	TStringId getUserVarControler() const { return _UserVarName; }
	void setUserVarControler(TStringId name) { _UserVarName = name; }
	CGroupController* getGroupController() const { return _GroupController; }

	// For descriptions built in code.
	void setGain(float gain) { _Gain = gain; }
	void setPitch(float pitch) { _Pitch = pitch; }
	void setPriority(TPriorityLevel priority) { _Priority = priority; }
	void setLooping(bool loop) { _Loop = loop; }
	void setDirection(const VXMISC::CVector& dir) { _Direction = dir; }
	void setDistances(float minDistance, float maxDistance)
	{
		_MinDistance = minDistance;
		_MaxDistance = maxDistance;
	}
	void setName(const VXMISC::CSheetId& id) { _SheetId = id; }
	void setGroupController(CGroupController* group) { _GroupController = group; }

protected:
	// Binds the group controller of a path through the group root (reported when there is none).
	void bindGroupController(const char* path);
	// Reports a sheet whose ".SoundType" is missing or names another kind's definition.
	static void checkSoundType(VXDORVAIN::UFormElm& root, const char* dfn);

	float _Gain = 1.f;
	float _Pitch = 1.f;
	TPriorityLevel _Priority = PriorityMedium;
	float _InternalConeAngle = float(2 * M_PI);
	float _ExternalConeAngle = float(2 * M_PI);
	float _ExternalGain = 1.f;
	VXMISC::CVector _Direction;
	bool _Loop = false;
	float _MinDistance = 1.f;
	mutable float _MaxDistance = 1000000.f; // kinds with sub-sounds compute it on first use
	VXMISC::CSheetId _SheetId;
	TStringId _UserVarName = nullptr;
	CGroupController* _GroupController = nullptr;
};

// A sound that plays one sample of a sample bank, looked up by name when first needed.
class CSimpleSound : public CSound
{
public:
	CSimpleSound() = default;
	~CSimpleSound() override;
	CSimpleSound(const CSimpleSound&) = delete;
	CSimpleSound& operator=(const CSimpleSound&) = delete;
	TSoundKind getKind() const override { return KindSimple; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override;
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;

	// The sample buffer, searched in the sample banks while none is held; null when no loaded
	// bank has it.
	IBuffer* fetchBuffer();
	// Gives the buffer (or takes it back), keeping the sound bank's association up to date.
	void setBuffer(IBuffer* buffer);
	TStringId getBuffername() const { return _BufferName; }
	double getAlpha() const { return _Alpha; }
	// For descriptions built in code.
	void setBuffername(TStringId name) { _BufferName = name; }
	void setAlpha(double alpha) { _Alpha = alpha; }

private:
	// Registers the association under the buffer's name, which the destructor leaves again.
	void registerAssoc(CSoundBank* bank, IBuffer* buffer);

	bool _AssocRegistered = false;
	// The name the bank keeps this sound under (a buffer given in code may bear another).
	TStringId _AssocName = nullptr;
	IBuffer* _Buffer = nullptr;
	double _Alpha = 1.0;
	TStringId _BufferName = nullptr;
};

// The context of one request to play a sound: the arguments a context sound chooses by (every
// one -1 by default), where the sound plays and its relative gain.
constexpr VXMISC::uint32 SoundContextNbArgs = 10;
struct CSoundContext
{
	VXMISC::sint32 ArgValues[SoundContextNbArgs] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
	VXMISC::CVector SourcePos;
	// The random value drawn at the previous resolve with this context.
	VXMISC::sint32 LastRandom = 100;
	float GainFactor = 1.f;
};
using CSoundPlayContext = CSoundContext;

// A sound made of other sounds: one after the other with cross-fades (Chained) or delays
// (Sparse), or all at once (AllInOne).
class CComplexSound : public CSound
{
public:
	enum TComplexMode
	{
		ModeUndefined = 0,
		ModeChained = 1,
		ModeAllInOne = 2,
		ModeSparse = 3,
	};
	TSoundKind getKind() const override { return KindComplex; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	// Computed from the sub-sounds the mixer holds, then kept.
	uint32 getLength() override;
	float getMaxDistance() const override;
	// The sounds of the list, found through the mixer's sound bank (null when absent).
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;
	virtual float getBeat() const { return _Beat; }
	virtual void setBeat(float beat) { _Beat = beat; }

	TComplexMode getPatternMode() const { return _Mode; }
	// The sheet at index modulo the list's size; unknown when the list is empty.
	VXMISC::CSheetId getSoundSheet(uint32 index) const
	{
		return _SoundList.empty() ? VXMISC::CSheetId::Unknown : _SoundList[index % _SoundList.size()];
	}
	const std::vector<uint32>& getSoundSeq() const { return _SoundSeq; }
	const std::vector<uint32>& getDelaySeq() const { return _DelaySeq; }
	uint32 getFadeLength() const { return _XFadeLength; }
	bool doFadeIn() const { return _DoFadeIn; }
	bool doFadeOut() const { return _DoFadeOut; }
	float getTicksPerSecond() const { return _Beat; }
	// ';'-separated unsigned numbers, each times factor; an empty item is 0, a trailing ';' adds none.
	static void parseSequence(const std::string& text, std::vector<uint32>& list, uint32 factor = 1);

	// Set by the import and the record, or in code.
	TComplexMode _Mode = ModeUndefined;
	std::vector<VXMISC::CSheetId> _SoundList;
	float _Beat = 1.f;
	std::vector<uint32> _SoundSeq;
	std::vector<uint32> _DelaySeq;
	uint32 _XFadeLength = 3000;
	bool _DoFadeIn = false, _DoFadeOut = false;
	mutable bool _MaxDistanceValid = false;
	uint32 _PlayLength = 0;
	bool _PlayLengthValid = false;
};

// Ambient sub-sounds played together, each heard only while the background filter values of the
// flags in its filter are above zero.
class CBackgroundSound : public CSound
{
public:
	struct TBackgroundSubSound
	{
		VXMISC::CSheetId SoundId;
		bool Filter[32] = {};
	};
	TSoundKind getKind() const override { return KindBackground; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override;
	float getMaxDistance() const override;
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;
	const std::vector<TBackgroundSubSound>& getSounds() const { return _SubSounds; }

	std::vector<TBackgroundSubSound> _SubSounds;
	uint32 _PlayLength = 0;
	bool _PlayLengthValid = false;
};

// A music file that the music manager chooses among others.
class CMusicSound : public CSound
{
public:
	TSoundKind getKind() const override { return KindMusic; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override { return 0; }
	float getMaxDistance() const override { return 0.f; }
	// Plays nothing at a place: the list comes back empty.
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override { subs.clear(); }
	void serial(VXMISC::IStream& s) override;

	VXMISC::sint64 _LastPlayTime = -2147483648LL;
	TStringId _FileName = nullptr;
	VXMISC::sint32 _FadeInLength = 2000;
	VXMISC::sint32 _FadeOutLength = 2000;
	VXMISC::sint32 _MinimumPlayTime = 10000;
	VXMISC::sint32 _TimeBeforeCanReplay = 0;
};

// A streamed sound whose user supplies the data.
class CStreamSound : public CSound
{
public:
	TSoundKind getKind() const override { return KindStream; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override { return 0; }
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& /* subs */) override {}
	void serial(VXMISC::IStream& s) override;
	float getAlpha() const { return _Alpha; }

	float _Alpha = 1.f;
};

// A music or sound file decoded while it plays.
class CStreamFileSound : public CStreamSound
{
public:
	TSoundKind getKind() const override { return KindStreamFile; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	void serial(VXMISC::IStream& s) override;
	const std::string& getFilePath() const { return _FilePath; }
	bool getAsync() const { return _Async; }
	// The sound of the music channel: "music_channel.sound" in "sound:music:game", full gain,
	// highest priority, distances 1000 and 9000.
	void setupForMusicChannel(const std::string& filePath, bool async, bool loop);

	bool _Async = false;
	std::string _FilePath;
};

} // namespace VXSOUND

#endif
