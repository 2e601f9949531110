// Sounds heard through the portal clusters of a scene. The cluster walk comes with the sound
// data; until then the model keeps its settings and knows no cluster.
#ifndef VX_SOUND_CLUSTERED_SOUND_H
#define VX_SOUND_CLUSTERED_SOUND_H

#include <map>

#include "vyx/misc/sheet_id.h"
#include "vyx/misc/vector.h"

namespace VX3D
{
class CCluster;
class CScene;
}

namespace VXSOUND
{

class CClusteredSound
{
public:
	// What a sound in a cluster sounds like from the listener.
	struct CClusterSoundStatus
	{
		float Gain = 1.f;
		float Dist = 0.f;
		VXMISC::CVector Position;
		float PosAlpha = 0.f;
		VXMISC::CVector Direction;
	};

	virtual ~CClusteredSound() = default;
	// maxEarDistance: the largest audible distance.
	void init(VX3D::CScene* scene, float portalInterpolate, float maxEarDistance, float minGain)
	{
		_Scene = scene;
		_PortalInterpolate = portalInterpolate;
		_MaxEarDistance = maxEarDistance;
		_MinGain = minGain;
	}
	void update(const VXMISC::CVector& /* listenerPos */, const VXMISC::CVector& /* front */, const VXMISC::CVector& /* up */) {}
	const CClusterSoundStatus* getAudibleClusterStatus(VX3D::CCluster* /* cluster */) const { return nullptr; }

	// The sound groups of "sound_groups.packed_sheets", filled when the model loads them.
	static inline std::map<VXMISC::CSheetId, VXMISC::CSheetId> SoundGroupToSoundGroup;

	VX3D::CScene* getScene() const { return _Scene; }
	float getPortalInterpolate() const { return _PortalInterpolate; }
	float getMaxEarDistance() const { return _MaxEarDistance; }
	float getMinGain() const { return _MinGain; }

private:
	VX3D::CScene* _Scene = nullptr;
	float _PortalInterpolate = 0.f, _MaxEarDistance = 0.f, _MinGain = 0.f;
};

} // namespace VXSOUND

#endif
