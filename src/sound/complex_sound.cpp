/*
 * Loads, measures and serialises sounds made of sub-sounds, which are chained with cross-fades,
 * spaced out by delays or played all at once. importForm() and serial() fill the sub-sound list
 * and the sequences, and both drop the cached play length. getLength() and getMaxDistance() work
 * their values out from the sub-sounds on demand and keep them. Sequence entries are positions in
 * the sub-sound list, taken modulo its size in getLength().
 */
#include "vyx/sound/complex_sound.h"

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

namespace
{
// Sheets are stored by name, and reading rebuilds the ids from the names with the type "sound".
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

// Splits at semicolons and scales each number: "1;2;3" with factor 1000 gives 1000, 2000, 3000. A
// closing semicolon adds no entry, an empty item between two semicolons does, and an empty text
// leaves the list empty.
void CComplexSound::parseSequence(const std::string& text, std::vector<uint32>& list, uint32 factor)
{
	list.clear();
	std::string item;
	auto push = [&]
	{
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
	// getLength() divides by the beat, so zero and negative values become 1.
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
			// An entry that cannot be read takes no position in the list.
			if (list->getArrayValue(name, i, UFormElm::EvalFull))
			{
				_SoundList.push_back(soundSheetOf(filename, "SoundList", name));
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
		// Kept in thousandths of a beat unit and divided by _Beat when used: a form value of 2 at
		// beat 4 becomes 2000 / 4 = 500.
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
		vxwarning("Unsupported mode : %s, in %s (the modes are Chained, Sparse and AllInOne)", mode.c_str(),
		          filename.c_str());
}

uint32 CComplexSound::getLength()
{
	if (_PlayLengthValid)
		return _PlayLength;
	std::vector<uint32> lengths;
	for (const CSheetId& id : _SoundList)
	{
		CSound* sound = mixerSound(id);
		// A missing sub-sound counts as 0 instead of being left out, so that the positions still
		// match _SoundList.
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
					// Neighbours overlap by the fade, which is at most half of either sound.
					// Lengths 1000 and 600 with a fade of 400 overlap by 300, for a total of 1300.
					// The sum cannot fall below zero, as the previous sound is already counted in
					// full.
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
		default:
			// Leaves without marking the length valid, so the next call tries again.
			return 0;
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
		// With no sub-sound found, or none that gives a distance, a very large value stands in for
		// 0.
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
		// The number is checked before the cast, which relies on ModeSparse being the highest
		// mode.
		if (mode > uint32(ModeSparse))
			throw EInvalidDataStream(s, "Invalid data format");
		_Mode = TComplexMode(mode);
	}
	// The order of the fields from here on is the stored format, shared by reading and writing.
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

} // namespace VXSOUND
