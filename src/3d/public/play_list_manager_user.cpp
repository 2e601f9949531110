/*
 * Creates and deletes playlists tied to an animation set, and passes each animate() and setup()
 * call to one engine manager that knows the registered playlists.
 */
#include "vyx/3d/animation_set_user.h"
#include "vyx/3d/play_list_user.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

CHTimer UIPlayListMgrTimer("VX3D_UI_PlayListMgr");
CHTimer AnimateTimer("VX3D_Render_PlayListMgr_Animate");
CHTimer SetupTimer("VX3D_Render_PlayListMgr_Setup");

} // namespace

CPlayListManagerUser::~CPlayListManagerUser()
{
	_PlayLists.clear();
}

UPlayList* CPlayListManagerUser::createPlayList(UAnimationSet* animSet)
{
	CHTimerScope timerScope(&UIPlayListMgrTimer);
	if (!animSet)
	{
		vxerror("createPlayList(): animSet==NULL");
		return nullptr;
	}
	CPlayListUser* playList = new CPlayListUser(static_cast<CAnimationSetUser*>(animSet)->getAnimationSetPtr());
	_PlayLists.insert(playList);
	// The engine manager receives addresses of the playlist and its mixer, so both must outlive
	// this registration.
	_PlayListManager.addPlaylist(&playList->getPlayList(), &playList->getChannelMixer());
	return playList;
}

void CPlayListManagerUser::deletePlayList(UPlayList* playList)
{
	CHTimerScope timerScope(&UIPlayListMgrTimer);
	CPlayListUser* pl = static_cast<CPlayListUser*>(playList);
	// Null is ignored quietly; the error text further down is for a pointer the set does not know.
	if (!pl)
		return;
	// Only a pointer this manager holds is read.
	if (_PlayLists.contains(pl))
		_PlayListManager.removePlaylist(&pl->getPlayList());
	// The engine registration is undone before this, because pl may no longer be readable after
	// leaving the set.
	_PlayLists.erase(pl, "deletePlayList(): bad playList");
}

void CPlayListManagerUser::animate(double time)
{
	CHTimerScope timerScope(&AnimateTimer);
	_PlayListManager.animate(time);
}

void CPlayListManagerUser::setup(double time)
{
	CHTimerScope timerScope(&SetupTimer);
	_PlayListManager.setup(time);
}

} // namespace VX3D
