// The sound animations of the process: one manager at a time, built after the mixer. Ids index
// the animations and are never reused; 0xFFFFFFFF is no animation.
#ifndef VX_SOUND_SOUND_ANIM_MANAGER_H
#define VX_SOUND_SOUND_ANIM_MANAGER_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CCluster;
}

namespace VXSOUND
{

class UAudioMixer;
class CSoundAnimation;
struct CSoundContext;

class CSoundAnimManager
{
public:
	static constexpr VXMISC::uint32 NoId = 0xFFFFFFFF;

	// Throws Exception when a manager exists already.
	explicit CSoundAnimManager(UAudioMixer* mixer);
	virtual ~CSoundAnimManager();
	CSoundAnimManager(const CSoundAnimManager&) = delete;
	CSoundAnimManager& operator=(const CSoundAnimManager&) = delete;

	// The animation of a name from its .sound_anim file; NoId when there is no file or the
	// name is taken. Exceptions of the file's reading pass through.
	virtual VXMISC::uint32 loadAnimation(const std::string& name);
	// An empty animation; NoId (reported) when the name is taken, the id used up all the same.
	virtual VXMISC::uint32 createAnimation(const std::string& name);
	virtual void saveAnimation(CSoundAnimation* anim, const std::string& filename);
	virtual VXMISC::uint32 getAnimationId(const std::string& name) const;
	virtual CSoundAnimation* getAnimation(const std::string& name) const;
	virtual void playAnimation(VXMISC::uint32 id, float lastTime, float curTime, VX3D::CCluster* cluster,
	                           CSoundContext& context);
	// Five operations that nothing calls, kept for the slot order.
	virtual VXMISC::uint32 reserved1() { return 0; }
	virtual VXMISC::uint32 reserved2() { return 0; }
	virtual void reserved3() {}
	virtual bool reserved4() { return false; }
	virtual void reserved5() {}
	virtual const std::string& getAnimationName(VXMISC::uint32 id) const;

	static CSoundAnimManager* getInstance() { return _Instance; }
	static CSoundAnimManager* instance() { return _Instance; }
	UAudioMixer* getMixer() const { return _Mixer; }
	// The file a name is looked up as: "walk.anim" and "data/walk.anim" give walk.sound_anim.
	static std::string fileNameOf(const std::string& name);

private:
	static CSoundAnimManager* _Instance;
	UAudioMixer* _Mixer;
	std::unordered_map<std::string, VXMISC::uint32> _IdMap;
	std::vector<std::unique_ptr<CSoundAnimation>> _Animations;
};

} // namespace VXSOUND

#endif
