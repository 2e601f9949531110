// One marker of a sound animation: a time in seconds and the sounds it starts.
#ifndef VX_SOUND_SOUND_ANIM_MARKER_H
#define VX_SOUND_SOUND_ANIM_MARKER_H

#include <set>
#include <vector>

#include "vyx/misc/sheet_id.h"

namespace VX3D
{
class CCluster;
}

namespace VXSOUND
{

class UAudioMixer;
struct CSoundContext;

class CSoundAnimMarker
{
public:
	virtual ~CSoundAnimMarker() = default;
	virtual void setTime(float time) { _Time = time; }
	virtual float getTime() const { return _Time; }
	// A sound already there is reported and kept once.
	virtual void addSound(const VXMISC::CSheetId& id);
	virtual void removeSound(const VXMISC::CSheetId& id);
	// Appends the sounds in ascending id order.
	virtual void getSounds(std::vector<VXMISC::CSheetId>& sounds) const;
	// Starts each sound as a spawned source at the context's position and gain.
	virtual void play(UAudioMixer* mixer, VX3D::CCluster* cluster, CSoundContext& context);

private:
	struct CIdLess
	{
		bool operator()(const VXMISC::CSheetId& a, const VXMISC::CSheetId& b) const { return a.asInt() < b.asInt(); }
	};
	std::set<VXMISC::CSheetId, CIdLess> _Sounds;
	float _Time = 0.f;
};

} // namespace VXSOUND

#endif
