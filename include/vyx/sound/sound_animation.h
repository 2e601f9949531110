// A sound animation: the markers of one 3D animation, kept in "<name>.sound_anim".
#ifndef VX_SOUND_SOUND_ANIMATION_H
#define VX_SOUND_SOUND_ANIMATION_H

#include <memory>
#include <string>
#include <vector>

#include "vyx/misc/types_vx.h"
#include "vyx/sound/sound_anim_marker.h"

namespace VX3D
{
class CCluster;
}

namespace VXSOUND
{

class UAudioMixer;
struct CSoundContext;

class CSoundAnimation
{
public:
	CSoundAnimation(const std::string& name, VXMISC::uint32 id) : _Id(id), _Name(name) {}
	virtual ~CSoundAnimation();
	CSoundAnimation(const CSoundAnimation&) = delete;
	CSoundAnimation& operator=(const CSoundAnimation&) = delete;

	// The animation keeps the markers it is given (a removed one stays alive for its editor).
	virtual void addMarker(CSoundAnimMarker* marker);
	virtual void removeMarker(CSoundAnimMarker* marker);
	virtual VXMISC::uint32 getNumMarkers() const { return VXMISC::uint32(_Markers.size()); }
	virtual CSoundAnimMarker* getMarker(VXMISC::uint32 i) const { return _Markers[i]; }
	virtual const std::string& getName() const { return _Name; }
	// Appends the markers of the file; throws Exception on a file it cannot open or a marker or
	// sound without its attribute.
	virtual void load();
	// Writes the file through a temporary file; throws Exception when it cannot.
	virtual void save();
	virtual const std::string& getFilename() const { return _Filename; }
	virtual void setFilename(const std::string& name) { _Filename = name; }
	virtual bool isDirty() const { return _Dirty; }
	virtual void setDirty(bool dirty) { _Dirty = dirty; }
	// Plays the markers whose time lies in [lastTime, curTime).
	virtual void play(UAudioMixer* mixer, float lastTime, float curTime, VX3D::CCluster* cluster,
	                  CSoundContext& context);
	virtual void markersChanged() {}

	VXMISC::uint32 getId() const { return _Id; }

private:
	VXMISC::uint32 _Id;
	std::string _Name;
	std::vector<CSoundAnimMarker*> _Markers;
	// Every marker ever given, freed with the animation.
	std::vector<std::unique_ptr<CSoundAnimMarker>> _Owned;
	std::string _Filename;
	bool _Dirty = false;
};

} // namespace VXSOUND

#endif
