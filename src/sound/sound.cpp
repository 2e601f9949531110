/*
 * Creates sound objects of the right class and fills the settings they share. A sheet names its
 * class by a dfn file, which createSound matches before importing the sheet; packed data holds a
 * kind number, from which createSoundOfKind makes an object that serial then fills. Importing
 * turns sheet units into runtime ones: decibels into linear gain, degrees into radians, semitones
 * into a pitch factor. Both ways end by looking up the group controller, so the controller root
 * has to exist by then.
 */
#include "vyx/sound/sound.h"

#include <algorithm>
#include <cmath>

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/stream.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/background_sound.h"
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/context_sound.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/music_sound.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/stream_file_sound.h"
#include "vyx/sound/stream_sound.h"

using namespace VXMISC;
using VXDORVAIN::UFormElm;

namespace VXSOUND
{

// The position in this table is the kind number that createSound passes to createSoundOfKind, so
// the order must match the Kind constants.
const char* const CSound::SoundTypeDfn[7] = {"simple_sound.dfn",     "complex_sound.dfn", "background_sound.dfn",
                                             "context_sound.dfn",    "music_sound.dfn",   "stream_sound.dfn",
                                             "stream_file_sound.dfn"};

namespace
{

// The twelfth root of two to an integer power, by repeated squaring.
float transposeToPitch(sint32 semitones)
{
	// For 12 semitones, binary 1100, the loop multiplies the fourth and eighth powers of the base,
	// which gives 2.0, one octave up; -12 gives the reciprocal, 0.5.
	double base = 1.0594630943592953, result = 1.0;
	// The value is widened to 64 bits before it is negated, since the lowest sint32 has no
	// positive counterpart in 32 bits.
	for (uint32 n = uint32(semitones < 0 ? -sint64(semitones) : sint64(semitones)); n; n >>= 1, base *= base)
		if (n & 1)
			result *= base;
	return float(semitones < 0 ? 1.0 / result : result);
}

float decibelsToGain(sint32 db)
{
	// The range is -100 to 0, so a sheet can lower a sound but not amplify it: -20 gives 0.1, and
	// +6 is treated as 0 and gives 1.
	return float(std::pow(10.0, std::clamp(db, sint32(-100), sint32(0)) / 20.0));
}

float degreesToRadians(uint32 degrees)
{
	// Larger angles count as a full circle: 90 gives about 1.571, and 400 gives the same 6.283 as
	// 360.
	return float(std::min(degrees, uint32(360)) * M_PI / 180.0);
}

// Sheet numbers rise with importance, while serial takes PriorityLow as the largest valid enum
// value, so the number is mapped case by case and not cast. A number above 3 becomes medium.
CSound::TPriorityLevel sheetPriority(uint32 value)
{
	switch (value)
	{
		case 0:
			return CSound::PriorityLow;
		case 1:
			return CSound::PriorityMedium;
		case 2:
			return CSound::PriorityHigh;
		case 3:
			return CSound::PriorityHighest;
		default:
			return CSound::PriorityMedium;
	}
}

// The dfn file a sheet's ".SoundType" virtual struct names, or empty.
bool soundTypeDfn(UFormElm& root, std::string& dfn, bool verbose)
{
	UFormElm* type = nullptr;
	if (!root.getNodeByName(&type, ".SoundType", nullptr, verbose, 0) || !type)
		return false;
	type->getDfnName(dfn);
	return true;
}

} // namespace

// The caller owns the object. An unknown kind gives null, which the packed sheet reader relies on
// for elements without a sound.
CSound* CSound::createSoundOfKind(uint32 kind)
{
	switch (kind)
	{
		case KindSimple:
			return new CSimpleSound;
		case KindComplex:
			return new CComplexSound;
		case KindBackground:
			return new CBackgroundSound;
		case KindContext:
			return new CContextSound;
		case KindMusic:
			return new CMusicSound;
		case KindStream:
			return new CStreamSound;
		case KindStreamFile:
			return new CStreamFileSound;
		default:
			return nullptr;
	}
}

CSound* CSound::createSound(const std::string& filename, UFormElm& root)
{
	std::string dfn;
	if (!soundTypeDfn(root, dfn, true))
	{
		vxwarning("No SoundType in : %s", filename.c_str());
		return nullptr;
	}
	for (uint32 kind = 0; kind < 7; ++kind)
		if (dfn == SoundTypeDfn[kind])
		{
			CSound* sound = createSoundOfKind(kind);
			// The object is built with defaults first; its class's own import then reads the
			// sheet, so fields the sheet lacks keep those defaults.
			sound->importForm(filename, root);
			return sound;
		}
	vxwarning("SoundType unsuported : %s, in %s", dfn.c_str(), filename.c_str());
	return nullptr;
}

CSheetId CSound::soundSheetOf(const std::string& sheet, const char* field, const std::string& name)
{
	// Both cases only warn, and the id is built either way. "door" gets the message about the
	// missing extension, "door.wav" the one about a name that is no sound sheet.
	if (name.find(".sound") == std::string::npos)
	{
		if (name.find('.') == std::string::npos)
			vxwarning("%s: its %s names '%s' without its .sound extension: taken as '%s.sound'", sheet.c_str(), field,
			          name.c_str(), name.c_str());
		else
			vxwarning("%s: its %s names '%s', which is no sound sheet: name it with its .sound extension",
			          sheet.c_str(), field, name.c_str());
	}
	return CSheetId(name, "sound");
}

void CSound::checkSoundType(UFormElm& root, const char* dfn)
{
	std::string name;
	const bool found = soundTypeDfn(root, name, false);
	vxassertmsg(found, ("psoundType != NULL"));
	if (found)
		vxassertmsg(name == dfn, ("dfnName == \"%s\"", dfn));
}

void CSound::bindGroupController(const char* path)
{
	const bool root = CGroupControllerRoot::isInitialized();
	vxassertmsg(root, ("CGroupControllerRoot::isInitialized()"));
	// Without a controller root the sound is left with a null controller.
	_GroupController = root ? CGroupControllerRoot::getInstance()->getGroupController(path) : nullptr;
}

void CSound::importForm(const std::string& filename, UFormElm& root)
{
	vxassert(filename.find(".sound") != std::string::npos);
	_SheetId = CSheetId(CFile::getFilename(filename));
	uint32 degrees = 360;
	// The conversion runs only when the sheet yields a value; otherwise the member keeps what it
	// had, and the 360 set above is not used.
	if (root.getValueByName(degrees, ".InternalConeAngle", UFormElm::EvalFull))
		_InternalConeAngle = degreesToRadians(degrees);
	degrees = 360;
	if (root.getValueByName(degrees, ".ExternalConeAngle", UFormElm::EvalFull))
		_ExternalConeAngle = degreesToRadians(degrees);
	root.getValueByName(_Loop, ".Loop", UFormElm::EvalFull);
	sint32 db = 0;
	if (root.getValueByName(db, ".Gain", UFormElm::EvalFull))
		_Gain = decibelsToGain(db);
	db = 0;
	if (root.getValueByName(db, ".ExternalGain", UFormElm::EvalFull))
		_ExternalGain = decibelsToGain(db);
	root.getValueByName(_Direction.x, ".Direction.X", UFormElm::EvalFull);
	root.getValueByName(_Direction.y, ".Direction.Y", UFormElm::EvalFull);
	root.getValueByName(_Direction.z, ".Direction.Z", UFormElm::EvalFull);
	sint32 transpose = 0;
	if (root.getValueByName(transpose, ".Transpose", UFormElm::EvalFull))
		_Pitch = transposeToPitch(transpose);
	uint32 priority = 0;
	// A sheet without a priority counts as 0, which means low, unlike an out-of-range number,
	// which means medium.
	if (!root.getValueByName(priority, ".Priority", UFormElm::EvalFull))
		priority = 0;
	_Priority = sheetPriority(priority);
	bindGroupController("sound:effects:game");
}

void CSound::serial(IStream& s)
{
	// One sequence serves both reading and writing, so its order is the storage format. Derived
	// classes call this first and append their own fields.
	s.serial(_Gain);
	s.serial(_Pitch);
	uint32 priority = uint32(_Priority);
	s.serial(priority);
	if (s.isReading())
	{
		// The check comes before the cast, so a damaged record throws and never yields a priority
		// outside the enum.
		if (priority > uint32(PriorityLow))
			throw EInvalidDataStream(s, "Invalid data format");
		_Priority = TPriorityLevel(priority);
	}
	s.serial(_InternalConeAngle);
	s.serial(_ExternalConeAngle);
	s.serial(_ExternalGain);
	s.serial(_Direction.x);
	s.serial(_Direction.y);
	s.serial(_Direction.z);
	s.serial(_Loop);
	s.serial(_MaxDistance);
	_SheetId.serialString(s, "sound");
	// The controller is a runtime pointer and is not stored, so it has to be looked up again after
	// reading.
	if (s.isReading())
		bindGroupController("sound:effects:game");
}

CSound* CSound::mixerSound(const CSheetId& id)
{
	return CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance()->findSound(id) : nullptr;
}

} // namespace VXSOUND
