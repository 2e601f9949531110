/*
 * Keeps one channel mixer per animation playlist and sets up each mixer from its playlist at a
 * given time, with animate also evaluating it.
 */
#include "vyx/3d/play_list_manager.h"

#include "vyx/misc/debug.h"

namespace VX3D
{

void CPlayListManager::addPlaylist(CAnimationPlaylist* plist, CChannelMixer* chanMixer)
{
	vxassert(plist);
	if (!plist || !chanMixer)
		return;
	// A playlist added twice keeps one entry, with the latest mixer.
	CNode& node = _List[plist];
	node.PlayList = plist;
	node.ChannelMixer = chanMixer;
}

void CPlayListManager::removePlaylist(CAnimationPlaylist* plist)
{
	vxassert(plist);
	_List.erase(plist);
}

void CPlayListManager::setupAll(double time, bool eval)
{
	for (auto it = _List.begin(); it != _List.end();)
	{
		// Step on before the entry can be erased, as erasing invalidates its iterator.
		auto cur = it++;
		CAnimationPlaylist* plist = cur->second.PlayList;
		CChannelMixer* mixer = cur->second.ChannelMixer;
		if (!plist || !mixer)
		{
			_List.erase(cur);
			continue;
		}
		plist->setupMixer(*mixer, time);
		if (eval)
			mixer->eval(false);
	}
}

void CPlayListManager::animate(double time)
{
	setupAll(time, true);
}

void CPlayListManager::setup(double time)
{
	setupAll(time, false);
}

void CPlayListManager::deleteAll()
{
	// Kills the objects themselves, whereas removePlaylist only forgets the entry.
	for (auto& entry : _List)
	{
		if (entry.second.ChannelMixer)
			entry.second.ChannelMixer.kill();
		if (entry.second.PlayList)
			entry.second.PlayList.kill();
	}
	_List.clear();
}

} // namespace VX3D
