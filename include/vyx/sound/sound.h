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
	// The sheet of a sound that a field of a sheet names, read as its packed record reads it back: a
	// name without extension is taken with ".sound". A name without ".sound" is told on the warning
	// log with the sheet and the field.
	static VXMISC::CSheetId soundSheetOf(const std::string& sheet, const char* field, const std::string& name);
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
	// The mixer's sound of a sheet; null without a mixer or a sound.
	static CSound* mixerSound(const VXMISC::CSheetId& id);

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

} // namespace VXSOUND

#endif
