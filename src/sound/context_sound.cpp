/*
 * Resolves a context to one of many sounds by the numbers in their names: a pattern such as
 * step_%0c%r3c gives a base name, the context arguments to match and a random part. The pattern is
 * parsed and the sound bank searched in init, which resolveSound, getMaxDistance and listSubSounds
 * call while there is no container. Changing the pattern or reading it from a stream drops the
 * container, so that the next use builds it afresh.
 */
#include "vyx/sound/context_sound.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;
using VXDORVAIN::UFormElm;

namespace VXSOUND
{

namespace ContextSoundDetail
{

// Collects runs of digits from pos on, skipping what lies between them, until count numbers are
// read or the name ends. With pos 5 and count 2, step_12_7 gives 12 and 7 and returns 2. A name
// with fewer numbers returns less than count.
uint32 readNumbers(const std::string& name, size_t& pos, uint32 count, uint32* out)
{
	uint32 read = 0;
	std::string digits;
	for (; pos < name.size() && read < count; ++pos)
	{
		const char c = name[pos];
		if (std::isdigit(static_cast<unsigned char>(c)))
			digits += c;
		else if (!digits.empty())
		{
			fromString(digits, out[read++]);
			digits.clear();
		}
	}
	if (!digits.empty() && read < count)
		fromString(digits, out[read++]);
	return read;
}

void reportClash(const CSound* added, const CSound* kept)
{
	vxwarning("Sound %s has the same context matcher as the sound %s", added->getName().toString().c_str(),
	          kept->getName().toString().c_str());
}

void reportRandomPart(const CSound* sound)
{
	vxwarning("Error while adding sound '%s' into context sound container", sound->getName().toString().c_str());
}

} // namespace ContextSoundDetail

namespace
{

// Turns the runtime count into a template argument by trying N, N + 1 and so on up to
// SoundContextNbArgs; a larger count gives null.
template <uint32 N> IContextSoundContainer* makeContainer(uint32 nbJoker, bool useRandom)
{
	if (nbJoker == N)
		return useRandom ? static_cast<IContextSoundContainer*>(new CContextSoundContainer<N, true, 5>)
		                 : new CContextSoundContainer<N, false, 5>;
	if constexpr (N < SoundContextNbArgs)
		return makeContainer<N + 1>(nbJoker, useRandom);
	return nullptr;
}

} // namespace

CContextSound::~CContextSound()
{
	delete _Container;
}

void CContextSound::setPatternName(const std::string& pattern)
{
	_PatternName = pattern;
	delete _Container;
	_Container = nullptr;
}

void CContextSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "context_sound.dfn");
	CSound::importForm(filename, root);
	std::string pattern;
	root.getValueByName(pattern, ".SoundType.PatternName");
	setPatternName(pattern);
}

void CContextSound::serial(IStream& s)
{
	CSound::serial(s);
	s.serial(_PatternName);
	if (s.isReading())
	{
		delete _Container;
		_Container = nullptr;
	}
}

void CContextSound::init() const
{
	const std::string sheet = _SheetId.toString();
	const size_t first = _PatternName.find('%');
	_BaseName = _PatternName.substr(0, first);
	_RandomCount = 0;

	uint32 jokers[SoundContextNbArgs] = {};
	uint32 nbJoker = 0;
	bool parsing = false, random = false, refused = false;
	std::string digits;
	// Closes the number gathered in digits. Once %r has been met it is the random count; before
	// that it is a context argument index, kept in pattern order. In step_%0c%r3c, 0 goes to
	// jokers[0] and 3 to _RandomCount.
	auto number = [&]()
	{
		uint32 value = 0;
		fromString(digits, value);
		if (random)
		{
			_RandomCount = value;
			return;
		}
		if (nbJoker == SoundContextNbArgs)
		{
			vxwarning("Error will trying to play ContextSound '%s'", sheet.c_str());
			refused = true;
		}
		else
			jokers[nbJoker++] = value;
		digits.clear();
		parsing = false;
	};
	for (size_t i = first == std::string::npos ? _PatternName.size() : first; i < _PatternName.size() && !refused; ++i)
	{
		const char c = _PatternName[i];
		// The character that ends a number is consumed with it, so a % right after a number does
		// not start the next argument.
		if (!parsing)
			parsing = c == '%';
		else if (std::isdigit(static_cast<unsigned char>(c)))
			digits += c;
		else if (digits.empty())
		{
			if (c == 'r')
			{
				if (random)
					vxwarning("Error will trying to play ContextSound '%s'", sheet.c_str());
				random = true;
			}
		}
		else
			number();
	}
	if (!refused && !digits.empty())
		number();

	delete _Container;
	_Container = nullptr;
	if (refused)
	{
		vxwarning("Unsuported number of context argument in context sound '%s'!", sheet.c_str());
		return;
	}
	// Held here until filled, so an exception on the way frees it and leaves _Container null.
	std::unique_ptr<IContextSoundContainer> container(makeContainer<0>(nbJoker, random));
	container->bindArgIndices(jokers);

	if (CAudioMixerUser::isInitialized() && CAudioMixerUser::instance()->getSoundBank())
	{
		CAudioMixerUser* mixer = CAudioMixerUser::instance();
		std::vector<CSheetId> names;
		mixer->getSoundBank()->getNames(names);
		// Sheet names are kept in lower case.
		const std::string base = toLower(_BaseName);
		for (const CSheetId& id : names)
		{
			const std::string name = id.toString();
			// For the base step_, step_12 passes, while step_ alone and step_a1 do not: a digit
			// must follow the base.
			if (name.size() <= _BaseName.size() || name.compare(0, base.size(), base) != 0 ||
			    !std::isdigit(static_cast<unsigned char>(name[_BaseName.size()])))
				continue;
			if (CSound* sound = mixer->getSoundBank()->getSound(id))
				container->addSound(sound, _BaseName);
		}
	}
	_Container = container.release();
}

CSound* CContextSound::resolveSound(CSoundContext& context)
{
	if (!_Container)
		init();
	if (!_Container)
		return nullptr;
	// With a count of 1 and a LastRandom of 0 the loop below would never end, so drawing starts at
	// a count of 2.
	if (_RandomCount >= 2)
	{
		sint32 r;
		do
			r = sint32(uint32(crtRand()) % _RandomCount);
		while (r == context.LastRandom);
		context.LastRandom = r;
		return _Container->lookup(context, uint32(r));
	}
	return _Container->lookup(context, 0);
}

float CContextSound::getMaxDistance() const
{
	if (!_Container)
		init();
	return _Container ? _Container->getMaxDistance() : 0.f;
}

void CContextSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	if (!_Container)
		init();
	if (_Container)
		_Container->listSounds(subs);
}

// The longest of the candidates, since which one will play depends on the context; 0 if there are
// none.
uint32 CContextSound::getLength()
{
	std::vector<std::pair<std::string, CSound*>> subs;
	listSubSounds(subs);
	uint32 length = 0;
	for (const auto& sub : subs)
		if (sub.second)
			length = std::max(length, sub.second->getLength());
	return length;
}

} // namespace VXSOUND
