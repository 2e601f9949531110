// A sound whose concrete sound is chosen by the context it is played with: a name pattern of a
// base name, jokers naming context arguments and an optional random part, matched against the
// sheet names of the sound bank.
#ifndef VX_SOUND_CONTEXT_SOUND_H
#define VX_SOUND_CONTEXT_SOUND_H

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/sound/sound.h"

namespace VXSOUND
{

// The table of a context sound's variants, by the values of their key.
class IContextSoundContainer
{
public:
	// The descriptions belong to the sound bank.
	virtual ~IContextSoundContainer() = default;
	// The joker numbers of the pattern, in pattern order; resets the maximum distance.
	virtual void bindArgIndices(const VXMISC::uint32* indices) = 0;
	virtual void addSound(CSound* sound, const std::string& baseName) = 0;
	// The variant of the context's arguments and a random value, null when there is none.
	virtual CSound* lookup(const CSoundContext& context, VXMISC::uint32 random) const = 0;
	virtual void listSounds(std::vector<std::pair<std::string, CSound*>>& subs) const = 0;
	// The largest maximum distance of every sound offered since the indices were bound.
	virtual float getMaxDistance() const = 0;
};

namespace ContextSoundDetail
{
// Reads up to count unsigned numbers from name at pos: digits accumulate, the character that ends
// a number is used up. Gives how many were read; pos is left after the last one.
VXMISC::uint32 readNumbers(const std::string& name, size_t& pos, VXMISC::uint32 count, VXMISC::uint32* out);
void reportClash(const CSound* added, const CSound* kept);
void reportRandomPart(const CSound* sound);
} // namespace ContextSoundDetail

// NbJoker: the pattern's jokers (0 to 10); UseRandom: it has a random part; Shift: the bits by
// which the key's hash turns each successive value.
template <VXMISC::uint32 NbJoker, bool UseRandom, VXMISC::uint32 Shift>
class CContextSoundContainer : public IContextSoundContainer
{
public:
	// The "context matcher" of a variant.
	struct CContextKey
	{
		VXMISC::uint32 Hash = 0;
		std::array<VXMISC::uint32, NbJoker> Values{};
		VXMISC::uint32 Random = 0;

		void computeHash()
		{
			Hash = 0;
			for (VXMISC::uint32 i = 0; i < NbJoker; ++i)
				Hash ^= rotate(Values[i], i);
			if (UseRandom)
				Hash ^= rotate(Random, NbJoker);
		}
		bool operator==(const CContextKey& other) const
		{
			return Hash == other.Hash && Values == other.Values && Random == other.Random;
		}
		static VXMISC::uint32 rotate(VXMISC::uint32 value, VXMISC::uint32 position)
		{
			const VXMISC::uint32 n = (Shift * position) % 32;
			return n ? (value << n) | (value >> (32 - n)) : value;
		}
	};
	struct CKeyHash
	{
		size_t operator()(const CContextKey& key) const { return key.Hash; }
	};

	void bindArgIndices(const VXMISC::uint32* indices) override
	{
		for (VXMISC::uint32 i = 0; i < NbJoker; ++i)
			_ArgIndices[i] = indices[i];
		_MaxDist = 0.f;
	}

	void addSound(CSound* sound, const std::string& baseName) override
	{
		const std::string name = sound->getName().toString();
		vxassertmsg(name.size() >= baseName.size(), ("patternName.size() >= baseName.size()"));
		_MaxDist = std::max(_MaxDist, sound->getMaxDistance());
		if (name.size() < baseName.size())
			return;
		CContextKey key;
		size_t pos = baseName.size();
		if (ContextSoundDetail::readNumbers(name, pos, NbJoker, key.Values.data()) < NbJoker)
			return;
		if (UseRandom)
		{
			// Exactly one further number; the last one read is kept when there are more.
			VXMISC::uint32 random = 0, found = 0;
			while (ContextSoundDetail::readNumbers(name, pos, 1, &random) == 1)
				if (++found == 2)
					ContextSoundDetail::reportRandomPart(sound);
			if (found == 0)
				ContextSoundDetail::reportRandomPart(sound);
			key.Random = found ? random : 0;
		}
		key.computeHash();
		auto inserted = _ContextSounds.emplace(key, sound);
		if (!inserted.second)
			ContextSoundDetail::reportClash(sound, inserted.first->second);
	}

	CSound* lookup(const CSoundContext& context, VXMISC::uint32 random) const override
	{
		CContextKey key;
		for (VXMISC::uint32 i = 0; i < NbJoker; ++i)
		{
			// A joker past the context's arguments names nothing.
			if (_ArgIndices[i] >= SoundContextNbArgs)
				return nullptr;
			key.Values[i] = VXMISC::uint32(context.ArgValues[_ArgIndices[i]]);
		}
		key.Random = UseRandom ? random : 0;
		key.computeHash();
		auto found = _ContextSounds.find(key);
		return found == _ContextSounds.end() ? nullptr : found->second;
	}

	void listSounds(std::vector<std::pair<std::string, CSound*>>& subs) const override
	{
		for (const auto& entry : _ContextSounds)
			subs.emplace_back(entry.second->getName().toString(), entry.second);
	}

	float getMaxDistance() const override { return _MaxDist; }

private:
	std::array<VXMISC::uint32, NbJoker> _ArgIndices{};
	std::unordered_map<CContextKey, CSound*, CKeyHash> _ContextSounds;
	float _MaxDist = 0.f;
};

class CContextSound : public CSound
{
public:
	CContextSound() = default;
	~CContextSound() override;
	CContextSound(const CContextSound&) = delete;
	CContextSound& operator=(const CContextSound&) = delete;

	TSoundKind getKind() const override { return KindContext; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override;
	float getMaxDistance() const override;
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;
	// A query of its own that nothing asks; always false.
	virtual bool reservedQuery() const { return false; }

	// The concrete sound for a context (null when none matches or the pattern was refused); a
	// random draw is stored in the context's LastRandom.
	CSound* resolveSound(CSoundContext& context);
	// Parses the pattern and builds the table from the sounds the bank holds now.
	void init() const;

	const std::string& getPatternName() const { return _PatternName; }
	void setPatternName(const std::string& pattern);
	const std::string& getBaseName() const { return _BaseName; }
	uint32 getRandomCount() const { return _RandomCount; }
	const IContextSoundContainer* getContainer() const { return _Container; }

private:
	std::string _PatternName;
	mutable std::string _BaseName;
	mutable uint32 _RandomCount = 0;
	mutable IContextSoundContainer* _Container = nullptr;
};

} // namespace VXSOUND

#endif
