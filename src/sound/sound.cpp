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
#include "vyx/sound/context_sound.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;
using VXDORVAIN::UFormElm;

namespace VXSOUND
{

const char* const CSound::SoundTypeDfn[7] = {"simple_sound.dfn", "complex_sound.dfn", "background_sound.dfn",
	"context_sound.dfn", "music_sound.dfn", "stream_sound.dfn", "stream_file_sound.dfn"};

namespace
{

// The twelfth root of two to an integer power, by repeated squaring.
float transposeToPitch(sint32 semitones)
{
	double base = 1.0594630943592953, result = 1.0;
	for (uint32 n = uint32(semitones < 0 ? -sint64(semitones) : sint64(semitones)); n; n >>= 1, base *= base)
		if (n & 1)
			result *= base;
	return float(semitones < 0 ? 1.0 / result : result);
}

float decibelsToGain(sint32 db)
{
	return float(std::pow(10.0, std::clamp(db, sint32(-100), sint32(0)) / 20.0));
}

float degreesToRadians(uint32 degrees)
{
	return float(std::min(degrees, uint32(360)) * M_PI / 180.0);
}

CSound::TPriorityLevel sheetPriority(uint32 value)
{
	switch (value)
	{
		case 0: return CSound::PriorityLow;
		case 1: return CSound::PriorityMedium;
		case 2: return CSound::PriorityHigh;
		case 3: return CSound::PriorityHighest;
		default: return CSound::PriorityMedium;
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

CSoundBank* mixerSoundBank()
{
	return CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance()->getSoundBank() : nullptr;
}

} // namespace

CSound* CSound::createSoundOfKind(uint32 kind)
{
	switch (kind)
	{
		case KindSimple: return new CSimpleSound;
		case KindComplex: return new CComplexSound;
		case KindBackground: return new CBackgroundSound;
		case KindContext: return new CContextSound;
		case KindMusic: return new CMusicSound;
		case KindStream: return new CStreamSound;
		case KindStreamFile: return new CStreamFileSound;
		default: return nullptr;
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
			sound->importForm(filename, root);
			return sound;
		}
	vxassertmsg(false, ("SoundType unsuported : %s", dfn.c_str()));
	return nullptr;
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
	_GroupController = root ? CGroupControllerRoot::getInstance()->getGroupController(path) : nullptr;
}

void CSound::importForm(const std::string& filename, UFormElm& root)
{
	vxassert(filename.find(".sound") != std::string::npos);
	_SheetId = CSheetId(CFile::getFilename(filename));
	uint32 degrees = 360;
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
	if (!root.getValueByName(priority, ".Priority", UFormElm::EvalFull))
		priority = 0;
	_Priority = sheetPriority(priority);
	bindGroupController("sound:effects:game");
}

void CSound::serial(IStream& s)
{
	s.serial(_Gain);
	s.serial(_Pitch);
	uint32 priority = uint32(_Priority);
	s.serial(priority);
	if (s.isReading())
	{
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
	if (s.isReading())
		bindGroupController("sound:effects:game");
}

// ---- simple sound ----

CSimpleSound::~CSimpleSound()
{
	// The bank keeps no pointer to a deleted sound, whether or not a buffer is held now.
	if (!_AssocRegistered)
		return;
	if (CSoundBank* bank = mixerSoundBank())
	{
		bank->forgetBufferAssoc(this, _AssocName);
		if (_AssocName != _BufferName)
			bank->forgetBufferAssoc(this, _BufferName);
	}
}

void CSimpleSound::registerAssoc(CSoundBank* bank, IBuffer* buffer)
{
	bank->registerBufferAssoc(this, buffer);
	_AssocName = buffer->getName();
	_AssocRegistered = true;
}

void CSimpleSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "simple_sound.dfn");
	CSound::importForm(filename, root);
	std::string file;
	root.getValueByName(file, ".SoundType.Filename");
	const std::string name = CFile::getFilenameWithoutExtension(file);
	_BufferName = name.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(name);
	setBuffer(nullptr);
	root.getValueByName(_MaxDistance, ".SoundType.MaxDistance", UFormElm::EvalFull);
	root.getValueByName(_MinDistance, ".SoundType.MinDistance", UFormElm::EvalFull);
	root.getValueByName(_Alpha, ".SoundType.Alpha", UFormElm::EvalFull);
}

void CSimpleSound::serial(IStream& s)
{
	CSound::serial(s);
	s.serial(_MinDistance);
	s.serial(_Alpha);
	std::string name = _BufferName ? CStringIdMapper::getGlobalMapper().unmap(_BufferName) : std::string();
	s.serial(name);
	if (s.isReading())
	{
		_BufferName = name.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(name);
		setBuffer(nullptr);
	}
}

IBuffer* CSimpleSound::fetchBuffer()
{
	if (!_Buffer && _BufferName && CAudioMixerUser::isInitialized())
	{
		CAudioMixerUser* mixer = CAudioMixerUser::instance();
		if (CSampleBankManager* banks = mixer->getSampleBankManager())
			_Buffer = banks->findSample(_BufferName);
		if (CSoundBank* bank = mixer->getSoundBank(); bank && _Buffer)
			registerAssoc(bank, _Buffer);
	}
	return _Buffer;
}

void CSimpleSound::setBuffer(IBuffer* buffer)
{
	CSoundBank* bank = mixerSoundBank();
	if (_Buffer && buffer && _Buffer->getName() != buffer->getName())
	{
		if (bank)
		{
			bank->unregisterBufferAssoc(this, _Buffer);
			registerAssoc(bank, buffer);
		}
		_Buffer = buffer;
		return;
	}
	if (!_AssocRegistered && buffer && bank)
		registerAssoc(bank, buffer);
	_Buffer = buffer;
}

uint32 CSimpleSound::getLength()
{
	IBuffer* buffer = fetchBuffer();
	return buffer ? uint32(buffer->getDuration()) : 0;
}

void CSimpleSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	// The sample the mixer must load a bank for.
	if (_BufferName && !fetchBuffer())
		subs.emplace_back(CStringIdMapper::getGlobalMapper().unmap(_BufferName) + " (sample)", nullptr);
}

// ---- complex sound ----

namespace
{
CSound* mixerSound(const CSheetId& id)
{
	return CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance()->findSound(id) : nullptr;
}

void serialSheetList(IStream& s, std::vector<CSheetId>& list)
{
	uint32 n = uint32(list.size());
	s.serial(n);
	if (s.isReading())
	{
		// Each entry takes at least its length word.
		if (s.getStreamSize() != 0 && uint64(n) * 4 > uint64(s.getStreamSize()))
			throw EInvalidDataStream(s, "Invalid data format");
		list.clear();
		for (uint32 i = 0; i < n; ++i)
		{
			std::string name;
			s.serial(name);
			list.emplace_back(name, "sound");
		}
	}
	else
		for (CSheetId& id : list)
		{
			std::string name = id.toString();
			s.serial(name);
		}
}
} // namespace

void CComplexSound::parseSequence(const std::string& text, std::vector<uint32>& list, uint32 factor)
{
	list.clear();
	std::string item;
	auto push = [&] {
		uint32 v = 0;
		fromString(item, v);
		list.push_back(v * factor);
		item.clear();
	};
	for (char c : text)
	{
		if (c == ';')
			push();
		else
			item += c;
	}
	if (!item.empty())
		push();
}

void CComplexSound::importForm(const std::string& filename, UFormElm& root)
{
	_PlayLengthValid = false;
	checkSoundType(root, "complex_sound.dfn");
	CSound::importForm(filename, root);
	root.getValueByName(_Beat, ".SoundType.Beat", UFormElm::EvalFull);
	if (_Beat <= 0.f)
		_Beat = 1.f;
	_SoundList.clear();
	UFormElm* list = nullptr;
	if (root.getNodeByName(&list, ".SoundType.SoundList", nullptr, false, 0) && list)
	{
		uint32 size = 0;
		list->getArraySize(size);
		for (uint32 i = 0; i < size; ++i)
		{
			std::string name;
			if (list->getArrayValue(name, i, UFormElm::EvalFull))
			{
				vxassert(name.find(".sound") != std::string::npos);
				_SoundList.emplace_back(name);
			}
		}
	}
	std::string mode;
	root.getValueByName(mode, ".SoundType.Mode");
	if (mode == "Chained" || mode == "Sparse")
	{
		uint32 fade = 0;
		root.getValueByName(fade, ".SoundType.XFadeLength", UFormElm::EvalFull);
		root.getValueByName(_DoFadeIn, ".SoundType.DoFadeIn", UFormElm::EvalFull);
		root.getValueByName(_DoFadeOut, ".SoundType.DoFadeOut", UFormElm::EvalFull);
		_XFadeLength = fade * 1000;
		_Mode = ModeChained;
		std::string seq;
		root.getValueByName(seq, ".SoundType.SoundSeq");
		parseSequence(seq, _SoundSeq);
		if (mode == "Sparse")
		{
			_Mode = ModeSparse;
			std::string delays;
			root.getValueByName(delays, ".SoundType.DelaySeq");
			parseSequence(delays, _DelaySeq, 1000);
		}
	}
	else if (mode == "AllInOne")
		_Mode = ModeAllInOne;
	else
		vxassertmsg(false, ("Unsupported mode : %s", mode.c_str()));
}

uint32 CComplexSound::getLength()
{
	if (_PlayLengthValid)
		return _PlayLength;
	std::vector<uint32> lengths;
	for (const CSheetId& id : _SoundList)
	{
		CSound* sound = mixerSound(id);
		lengths.push_back(sound ? sound->getLength() : 0);
	}
	const size_t n = lengths.size();
	auto byBeat = [this](uint32 t) { return uint32(float(t) / _Beat); };
	uint32 length = 0;
	switch (_Mode)
	{
		case ModeChained:
			for (size_t i = 0; i < _SoundSeq.size(); ++i)
			{
				if (n == 0)
					continue;
				const uint32 here = lengths[_SoundSeq[i] % n];
				if (i > 0)
				{
					const uint32 before = lengths[_SoundSeq[i - 1] % n];
					length -= std::min({before / 2, here / 2, byBeat(_XFadeLength)});
				}
				length += here;
			}
			break;
		case ModeAllInOne:
			for (uint32 l : lengths)
				length = std::max(length, l);
			break;
		case ModeSparse:
			// Without sub-sounds the delays alone count.
			if (_SoundSeq.empty())
				break;
			if (_DelaySeq.empty())
				length = n ? lengths[0] : 0;
			else if (_DelaySeq.size() == 1)
				length = (n ? lengths[0] : 0) + _DelaySeq[0];
			else
			{
				length = _DelaySeq[0];
				for (size_t k = 1, c = 0; k < _DelaySeq.size(); ++k, ++c)
					length += (n ? lengths[c % n] : 0) + byBeat(_DelaySeq[k]);
			}
			break;
		default: return 0;
	}
	_PlayLength = length;
	_PlayLengthValid = true;
	return _PlayLength;
}

float CComplexSound::getMaxDistance() const
{
	if (!_MaxDistanceValid)
	{
		_MaxDistance = 0.f;
		for (const CSheetId& id : _SoundList)
			if (CSound* sound = mixerSound(id))
				_MaxDistance = std::max(_MaxDistance, sound->getMaxDistance());
		if (_MaxDistance == 0.f)
			_MaxDistance = 1000000.f;
		_MaxDistanceValid = true;
	}
	return _MaxDistance;
}

void CComplexSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	for (const CSheetId& id : _SoundList)
		subs.emplace_back(id.toString(), mixerSound(id));
}

void CComplexSound::serial(IStream& s)
{
	CSound::serial(s);
	uint32 mode = uint32(_Mode);
	s.serial(mode);
	if (s.isReading())
	{
		if (mode > uint32(ModeSparse))
			throw EInvalidDataStream(s, "Invalid data format");
		_Mode = TComplexMode(mode);
	}
	serialSheetList(s, _SoundList);
	s.serial(_Beat);
	s.serialCont(_SoundSeq);
	s.serialCont(_DelaySeq);
	s.serial(_XFadeLength);
	s.serial(_DoFadeIn);
	s.serial(_DoFadeOut);
	if (s.isReading())
		_PlayLengthValid = false;
}

// ---- background sound ----

void CBackgroundSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "background_sound.dfn");
	CSound::importForm(filename, root);
	_SubSounds.clear();
	UFormElm* sounds = nullptr;
	if (root.getNodeByName(&sounds, ".SoundType.Sounds", nullptr, false, 0) && sounds && sounds->isArray())
	{
		uint32 size = 0;
		sounds->getArraySize(size);
		for (uint32 i = 0; i < size; ++i)
		{
			TBackgroundSubSound sub;
			UFormElm* entry = nullptr;
			if (sounds->getArrayNode(&entry, i) && entry)
			{
				std::string name;
				entry->getValueByName(name, "Sound");
				vxassert(name.find(".sound") != std::string::npos);
				sub.SoundId = CSheetId(name);
				for (uint32 f = 0; f < 32; ++f)
				{
					char flag[16];
					formatC(flag, sizeof(flag), "Filter%2.2u", f);
					entry->getValueByName(sub.Filter[f], flag, UFormElm::EvalFull);
				}
			}
			_SubSounds.push_back(sub);
		}
	}
	_PlayLengthValid = false;
}

uint32 CBackgroundSound::getLength()
{
	if (_PlayLengthValid)
		return _PlayLength;
	bool found = false;
	uint32 length = 0;
	for (const TBackgroundSubSound& sub : _SubSounds)
		if (CSound* sound = mixerSound(sub.SoundId))
		{
			found = true;
			length = std::max(length, sound->getLength());
		}
	if (!found)
		return 0; // computed again next call
	_PlayLength = length;
	_PlayLengthValid = true;
	return _PlayLength;
}

float CBackgroundSound::getMaxDistance() const
{
	float distance = 0.f;
	for (const TBackgroundSubSound& sub : _SubSounds)
		if (CSound* sound = mixerSound(sub.SoundId))
			distance = std::max(distance, sound->getMaxDistance());
	return distance == 0.f ? 1.f : distance;
}

void CBackgroundSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	for (const TBackgroundSubSound& sub : _SubSounds)
		subs.emplace_back(sub.SoundId.toString(), mixerSound(sub.SoundId));
}

void CBackgroundSound::serial(IStream& s)
{
	CSound::serial(s);
	uint32 n = uint32(_SubSounds.size());
	s.serial(n);
	if (s.isReading())
	{
		// An entry takes at least its name's length word and 32 flag bytes.
		if (s.getStreamSize() != 0 && uint64(n) * 36 > uint64(s.getStreamSize()))
			throw EInvalidDataStream(s, "Invalid data format");
		_SubSounds.assign(n, TBackgroundSubSound());
	}
	for (TBackgroundSubSound& sub : _SubSounds)
	{
		sub.SoundId.serialString(s, "sound");
		for (bool& f : sub.Filter)
			s.serial(f);
	}
	if (s.isReading())
		_PlayLengthValid = false;
}

// ---- music, stream and stream file sounds ----

void CMusicSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "music_sound.dfn");
	CSound::importForm(filename, root);
	std::string file;
	root.getValueByName(file, ".SoundType.FileName");
	file = CFile::getFilename(file);
	_FileName = file.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(file);
	root.getValueByName(_FadeInLength, ".SoundType.FadeInLength", UFormElm::EvalFull);
	root.getValueByName(_FadeOutLength, ".SoundType.FadeOutLength", UFormElm::EvalFull);
	root.getValueByName(_MinimumPlayTime, ".SoundType.MinimumPlayTime", UFormElm::EvalFull);
	root.getValueByName(_TimeBeforeCanReplay, ".SoundType.TimeBeforeCanReplay", UFormElm::EvalFull);
	bindGroupController("sound:music:game");
}

void CMusicSound::serial(IStream& s)
{
	s.serialVersion(0);
	CSound::serial(s);
	std::string file = _FileName ? CStringIdMapper::getGlobalMapper().unmap(_FileName) : std::string();
	s.serial(file);
	if (s.isReading())
		_FileName = file.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(file);
	s.serial(_FadeInLength);
	s.serial(_FadeOutLength);
	s.serial(_MinimumPlayTime);
	s.serial(_TimeBeforeCanReplay);
	if (s.isReading())
		bindGroupController("sound:music:game");
}

void CStreamSound::importForm(const std::string& filename, UFormElm& root)
{
	CSound::importForm(filename, root);
	root.getValueByName(_MaxDistance, ".SoundType.MaxDistance", UFormElm::EvalFull);
	root.getValueByName(_MinDistance, ".SoundType.MinDistance", UFormElm::EvalFull);
	root.getValueByName(_Alpha, ".SoundType.Alpha", UFormElm::EvalFull);
	bindGroupController("sound:dialog:game");
}

void CStreamSound::serial(IStream& s)
{
	CSound::serial(s);
	s.serial(_MinDistance);
	s.serial(_Alpha);
	if (s.isReading())
		bindGroupController("sound:dialog:game");
}

void CStreamFileSound::importForm(const std::string& filename, UFormElm& root)
{
	CStreamSound::importForm(filename, root);
	root.getValueByName(_Async, ".SoundType.Async", UFormElm::EvalFull);
	root.getValueByName(_FilePath, ".SoundType.FilePath");
}

void CStreamFileSound::serial(IStream& s)
{
	CStreamSound::serial(s);
	s.serial(_Async);
	s.serial(_FilePath);
}

void CStreamFileSound::setupForMusicChannel(const std::string& filePath, bool async, bool loop)
{
	_SheetId = CSheetId("music_channel.sound");
	_InternalConeAngle = _ExternalConeAngle = float(2 * M_PI);
	_Loop = loop;
	_Gain = 1.f;
	_ExternalGain = 1.f;
	_Direction = CVector(0, 0, 0);
	_Pitch = 1.f;
	_Priority = PriorityHighest;
	_MaxDistance = 9000.f;
	_MinDistance = 1000.f;
	_Async = async;
	_FilePath = filePath;
	bindGroupController("sound:music:game");
}

} // namespace VXSOUND
