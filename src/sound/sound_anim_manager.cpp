/*
 * Keeps sound animations by id and by name, and loads, saves and plays them. An id is an index
 * into the list of owned animations, so a refused duplicate leaves an empty slot and does not
 * shift the others. The name map holds only accepted animations. One manager can exist at a time.
 */
#include "vyx/sound/sound_anim_manager.h"

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/sound/sound_animation.h"

using namespace VXMISC;

namespace VXSOUND
{

CSoundAnimManager* CSoundAnimManager::_Instance = nullptr;

CSoundAnimManager::CSoundAnimManager(UAudioMixer* mixer) : _Mixer(mixer)
{
	// A second manager throws before the pointer is changed. Its destructor does not run after
	// that, so the first one stays registered.
	if (_Instance)
		throw Exception("Duplicate instanciation of CSoundAnimManager singleton");
	_Instance = this;
}

CSoundAnimManager::~CSoundAnimManager()
{
	if (_Instance == this)
		_Instance = nullptr;
}

std::string CSoundAnimManager::fileNameOf(const std::string& name)
{
	// "walk" and "walk.anim" both lead to "walk.sound_anim".
	const std::string base = name.find(".anim") != std::string::npos ? CFile::getFilenameWithoutExtension(name) : name;
	return base + ".sound_anim";
}

uint32 CSoundAnimManager::loadAnimation(const std::string& name)
{
	vxassert(!name.empty());
	// The file is looked up before an animation is created, so a missing file uses up no id.
	const std::string path = CPath::lookup(fileNameOf(name), false, false, true);
	if (path.empty())
		return NoId;
	const uint32 id = createAnimation(name);
	if (id == NoId)
		return NoId;
	CSoundAnimation* anim = _Animations[id].get();
	// load opens the file name stored in the animation, so the full path must be set first.
	anim->setFilename(path);
	anim->load();
	return id;
}

uint32 CSoundAnimManager::createAnimation(const std::string& name)
{
	vxassert(!name.empty());
	// Taken before the push, the size is the index the new entry will get: with three entries the
	// new id is 3.
	const uint32 id = uint32(_Animations.size());
	_Animations.push_back(std::make_unique<CSoundAnimation>(name, id));
	// emplace does not overwrite, so the earlier animation keeps its name and id.
	if (!_IdMap.emplace(name, id).second)
	{
		vxwarning("Duplicate sound animation \"%s\"", name.c_str());
		_Animations.back().reset(); // the id stays used
		return NoId;
	}
	return id;
}

void CSoundAnimManager::saveAnimation(CSoundAnimation* anim, const std::string& filename)
{
	vxassert(anim);
	vxassert(!filename.empty());
	if (!anim || filename.empty())
		return;
	// A save that fails leaves the animation named as before.
	const std::string previous = anim->getFilename();
	// save takes its target from the animation, which is why the new name goes in before the call.
	anim->setFilename(filename);
	try
	{
		anim->save();
	}
	catch (...)
	{
		anim->setFilename(previous);
		throw;
	}
}

uint32 CSoundAnimManager::getAnimationId(const std::string& name) const
{
	auto it = _IdMap.find(name);
	return it == _IdMap.end() ? NoId : it->second;
}

CSoundAnimation* CSoundAnimManager::getAnimation(const std::string& name) const
{
	const uint32 id = getAnimationId(name);
	return id == NoId || id >= _Animations.size() ? nullptr : _Animations[id].get();
}

void CSoundAnimManager::playAnimation(uint32 id, float lastTime, float curTime, VX3D::CCluster* cluster,
                                      CSoundContext& context)
{
	if (id == NoId || id >= _Animations.size())
		return;
	// An empty entry, left by a refused duplicate, plays nothing.
	if (CSoundAnimation* anim = _Animations[id].get())
		anim->play(_Mixer, lastTime, curTime, cluster, context);
}

const std::string& CSoundAnimManager::getAnimationName(uint32 id) const
{
	// An unknown id needs a string that outlives the call, because a reference is returned. For a
	// known id the reference points at the key in the map.
	static const std::string none;
	for (const auto& entry : _IdMap)
		if (entry.second == id)
			return entry.first;
	return none;
}

} // namespace VXSOUND
