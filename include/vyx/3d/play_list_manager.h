// Play lists paired with the channel mixers they feed, all set up once a frame. The pairs are
// held weakly: a play list or mixer deleted elsewhere drops its pair at the next pass.
#ifndef VX3D_PLAY_LIST_MANAGER_H
#define VX3D_PLAY_LIST_MANAGER_H

#include <map>

#include "vyx/3d/animation_playlist.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CPlayListManager
{
public:
	struct CNode
	{
		VXMISC::CRefPtr<CAnimationPlaylist> PlayList;
		VXMISC::CRefPtr<CChannelMixer> ChannelMixer;
	};

	// A null mixer adds nothing; a play list already present gets the new mixer.
	void addPlaylist(CAnimationPlaylist* plist, CChannelMixer* chanMixer);
	void removePlaylist(CAnimationPlaylist* plist);
	// Sets every mixer up from its play list and evaluates its global values.
	void animate(double time);
	// As animate, without evaluating.
	void setup(double time);
	// Deletes the mixers and play lists still alive.
	void deleteAll();

	size_t size() const { return _List.size(); }

private:
	void setupAll(double time, bool eval);

	std::map<CAnimationPlaylist*, CNode> _List;
};

} // namespace VX3D

#endif
