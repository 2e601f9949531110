/*
 * Owns the sounds in a vector indexed by the short id of their sheet, and tracks which simple
 * sounds use which sample buffer. Loading reads the sheets into serializer elements, sizes the
 * vector, then takes the sounds over from the elements. When a buffer arrives or goes, the bank
 * finds the sounds registered under its name and calls setBuffer on each. Simple sounds withdraw
 * their registrations as they are destroyed, so the association map must still exist while sounds
 * are deleted.
 */
#include "vyx/sound/simple_sound.h"
#include "vyx/sound/sound_bank.h"

#include "vyx/dorvain/load_form.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

// ---- the packed sheet element ----

uint32 CSoundSheetSerializer::packedSheetVersion = 3;

CSoundSheetSerializer::CSoundSheetSerializer() = default;
CSoundSheetSerializer::~CSoundSheetSerializer() = default;
CSoundSheetSerializer::CSoundSheetSerializer(CSoundSheetSerializer&&) noexcept = default;
CSoundSheetSerializer& CSoundSheetSerializer::operator=(CSoundSheetSerializer&&) noexcept = default;

void CSoundSheetSerializer::readDorvain(CSmartPtr<VXDORVAIN::UForm>& form, const std::string& name)
{
	// A sheet without a known sound type gives null; the element then stays empty and load skips
	// it.
	Sound.reset(CSound::createSound(name, form->getRootNode()));
}

void CSoundSheetSerializer::serial(IStream& s)
{
	if (s.isReading())
	{
		// The kind comes before the sound's own data because the reader must create the right
		// class before it can read the rest. An empty element is written as 0xFFFFFFFF alone,
		// which createSoundOfKind answers with null.
		uint32 kind = 0xFFFFFFFF;
		s.serial(kind);
		Sound.reset(CSound::createSoundOfKind(kind));
		if (Sound)
			Sound->serial(s); // a damaged record throws; the partial sound goes with the element
	}
	else
	{
		uint32 kind = Sound ? uint32(Sound->getKind()) : 0xFFFFFFFF;
		s.serial(kind);
		if (Sound)
			Sound->serial(s);
	}
}

// ---- the bank ----

CSoundBank::~CSoundBank()
{
	if (_Loaded)
		unload();
	// Sounds added to a bank never loaded are the bank's all the same.
	for (CSound*& sound : _Sounds)
		delete std::exchange(sound, nullptr);
	_Sounds.clear();
	_BufferAssocs.clear();
}

void CSoundBank::load(const std::string& packedSheetDir, bool update)
{
	vxassert(!_Loaded);
	std::map<std::string, CSoundSheetSerializer> container;
	::loadForm("sound", packedSheetDir + "sounds.packed_sheets", container, update, false);
	_Loaded = true;

	uint32 maxShortId = 0;
	// The highest id is found first, so the vector is resized once and not again for each larger
	// id.
	for (const auto& entry : container)
		if (entry.second.Sound)
			maxShortId = std::max(maxShortId, entry.second.Sound->getName().getShortId());
	if (container.empty())
		vxwarning(
		    "VXSOUND: No sound sheets have been loaded, missing sound sheet directory or packed sound sheets file");
	else
	{
		// Expects ids to be fairly dense: with 100 sheets, each short id should lie below 800.
		vxassert(maxShortId < (container.size() * 8));
		// Ids past that bound are not dense: each still gets its slot, the vector no wider.
		if (_Sounds.size() < size_t(maxShortId) + 1)
			_Sounds.resize(size_t(maxShortId) + 1, nullptr);
	}
	// release passes ownership to the bank; otherwise the local container would delete the sounds
	// when it goes out of scope.
	for (auto& entry : container)
		if (entry.second.Sound)
			addSound(entry.second.Sound.release());
}

void CSoundBank::unload()
{
	vxassert(_Loaded);
	// Each slot is emptied before its sound is deleted, so a lookup made during the destructor
	// finds null and not a dying object.
	for (CSound*& sound : _Sounds)
		delete std::exchange(sound, nullptr);
	_Sounds.clear();
	_Loaded = false;
}

CSound* CSoundBank::getSound(const CSheetId& id) const
{
	if (id == CSheetId::Unknown)
		return nullptr;
	const uint32 shortId = id.getShortId();
	// The result can still be null, as ids without a sound leave gaps in the vector.
	if (shortId < _Sounds.size())
		return _Sounds[shortId];
	vxwarning("VXSOUND: Sound sheet id '%s' exceeds loaded sound sheets", id.toString().c_str());
	return nullptr;
}

void CSoundBank::getNames(std::vector<CSheetId>& names) const
{
	for (const CSound* sound : _Sounds)
		if (sound)
			names.push_back(sound->getName());
}

void CSoundBank::addSound(CSound* sound)
{
	if (!sound)
		return;
	const uint32 shortId = sound->getName().getShortId();
	// The id is widened before one is added below, since the highest 32-bit id would otherwise
	// wrap to a size of 0.
	if (_Sounds.size() <= shortId)
		_Sounds.resize(size_t(shortId) + 1, nullptr);
	_Sounds[shortId] = sound;
}

void CSoundBank::removeSound(const CSheetId& id)
{
	const uint32 shortId = id.getShortId();
	vxassert(shortId < _Sounds.size());
	// The sound is taken out but not deleted, so the bank no longer owns it.
	if (shortId < _Sounds.size())
		_Sounds[shortId] = nullptr;
}

void CSoundBank::registerBufferAssoc(CSimpleSound* sound, IBuffer* buffer)
{
	// The associations are sets, so registering the same sound twice has no further effect.
	if (buffer)
		_BufferAssocs[buffer->getName()].insert(sound);
}

void CSoundBank::unregisterBufferAssoc(CSimpleSound* sound, IBuffer* buffer)
{
	if (!buffer)
		return;
	auto it = _BufferAssocs.find(buffer->getName());
	if (it == _BufferAssocs.end())
		return;
	auto it2 = it->second.find(sound);
	vxassert(it2 != it->second.end());
	if (it2 != it->second.end())
		it->second.erase(it2);
	// Names with no sounds left are dropped, so the map does not fill up with empty sets.
	if (it->second.empty())
		_BufferAssocs.erase(it);
}

// Works by name, as the buffer may be gone by now, and accepts a sound that is not registered,
// where unregisterBufferAssoc asserts.
void CSoundBank::forgetBufferAssoc(CSimpleSound* sound, TStringId bufferName)
{
	auto it = _BufferAssocs.find(bufferName);
	if (it == _BufferAssocs.end())
		return;
	it->second.erase(sound);
	if (it->second.empty())
		_BufferAssocs.erase(it);
}

void CSoundBank::onBufferLoaded(IBuffer* buffer)
{
	if (!buffer)
		return;
	auto it = _BufferAssocs.find(buffer->getName());
	if (it == _BufferAssocs.end())
		return;
	// setBuffer keeps the sets as they are for a buffer of the same name.
	const std::set<CSimpleSound*> sounds = it->second;
	// Runs over the copy, since setBuffer can register or withdraw sounds and a change to the
	// original set could break the iteration.
	for (CSimpleSound* sound : sounds)
		sound->setBuffer(buffer);
}

void CSoundBank::onBufferUnloaded(TStringId bufferName)
{
	auto it = _BufferAssocs.find(bufferName);
	if (it == _BufferAssocs.end())
		return;
	const std::set<CSimpleSound*> sounds = it->second;
	// Passing null leaves the registrations in place, so onBufferLoaded reaches the same sounds
	// when a buffer of this name returns.
	for (CSimpleSound* sound : sounds)
		sound->setBuffer(nullptr);
}

} // namespace VXSOUND
