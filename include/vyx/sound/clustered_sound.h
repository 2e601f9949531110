// Sounds heard through the portal clusters of a scene: each frame a walk from the listener's
// clusters through portals, children and fathers gives every cluster sound can reach its gain,
// path length and arrival direction; one looping source plays per heard sound group.
#ifndef VX_SOUND_CLUSTERED_SOUND_H
#define VX_SOUND_CLUSTERED_SOUND_H

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyx/dorvain/u_form.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IStream;
}
namespace VX3D
{
class CCluster;
class CScene;
} // namespace VX3D

namespace VXSOUND
{

class USource;

// What a sound in a cluster sounds like from the listener.
struct SAudibleClusterStatus
{
	// Gain left after the path's turns.
	float Gain = 1.f;
	// Length of the path from the listener.
	float Dist = 0.f;
	// Dist over the longest heard path.
	float DistFactor = 0.f;
	// Where the cluster's sounds seem to be.
	VXMISC::CVector Position;
	// How far a source is moved from its real place toward Position.
	float PosAlpha = 0.f;
	// Unit vector from the listener toward where the sound arrives.
	VXMISC::CVector Direction;
};

// The sound groups of one "sound_group" sheet: (group, sound) pairs.
struct CSoundGroupSerializer
{
	std::vector<std::pair<VXMISC::TTextId, VXMISC::CSheetId>> _SoundGroupAssoc;

	static VXMISC::uint32 packedSheetVersion;
	void readDorvain(VXMISC::CSmartPtr<VXDORVAIN::UForm>& form, const std::string& name);
	void serial(VXMISC::IStream& s);
	void onSheetRemoved() {}
};

class CClusteredSound
{
public:
	// The state with which the walk enters a cluster.
	struct SSoundTraverseContext
	{
		float Gain = 1.f;
		float Dist = 0.f;
		// Small portals crossed.
		VXMISC::uint32 PortalCount = 0;
		// Progress of the direction interpolation, 0 to 1.
		float Alpha = 0.f;
		VXMISC::CVector PreviousDirection;
		VXMISC::CVector Direction;
		VX3D::CCluster* FromCluster = nullptr;
		// Unit direction of the last step.
		VXMISC::CVector PortalDirection;
		// The point from which distances in this cluster are measured.
		VXMISC::CVector Position;
	};

	CClusteredSound() = default;
	CClusteredSound(const CClusteredSound&) = delete;
	CClusteredSound& operator=(const CClusteredSound&) = delete;

	// Loads the sound groups, then keeps the scene and its settings.
	void init(VX3D::CScene* scene, float portalInterpolate, float maxEarDistance, float minGain);
	void update(const VXMISC::CVector& listenerPos, const VXMISC::CVector& front, const VXMISC::CVector& up);
	void soundTraverse(const std::vector<VX3D::CCluster*>& listenerClusters, const SSoundTraverseContext& start);
	bool addAudibleCluster(VX3D::CCluster* cluster, const SAudibleClusterStatus& status);
	VXMISC::CVector interpolateSourceDirection(const SSoundTraverseContext& context, float distance,
	                                           const VXMISC::CVector& target, const VXMISC::CVector& listenerSide,
	                                           VXMISC::CVector& previousDirection, float& alpha) const;
	VX3D::CCluster* getRootCluster() const { return _RootCluster; }
	// Null when the cluster was not reached by the last walk.
	const SAudibleClusterStatus* getAudibleClusterStatus(VX3D::CCluster* cluster) const;
	const std::map<VX3D::CCluster*, SAudibleClusterStatus>& getAudibleClusters() const { return _AudibleClusters; }
	const std::vector<std::pair<VXMISC::CVector, VXMISC::CVector>>& getAudioPath() const { return _AudioPath; }
	// The group source playing for a sound group, null when there is none.
	USource* getGroupSource(VXMISC::TTextId soundGroup) const;
	// The sound of a sound group, unknown when there is none.
	VXMISC::CSheetId getSoundGroupSound(VXMISC::TTextId soundGroup) const;

	VX3D::CScene* getScene() const { return _Scene; }
	float getPortalInterpolate() const { return _PortalInterpolate; }
	float getMaxEarDistance() const { return _MaxEarDistance; }
	float getMinGain() const { return _MinGain; }

	// The sound-group sheets as loaded from "sound_groups.packed_sheets"; empty at load.
	static std::map<std::string, CSoundGroupSerializer> SoundGroupSheets;

private:
	// The nearest point of a portal polygon to a position.
	static VXMISC::CVector nearestPortalPoint(const std::vector<VXMISC::CVector>& poly, const VXMISC::CVector& pos);
	// A context for the next wave, unless one with a path no longer is there.
	void queue(VX3D::CCluster* cluster, const SSoundTraverseContext& context);

	VX3D::CScene* _Scene = nullptr;
	float _PortalInterpolate = 0.f;
	float _MaxEarDistance = 0.f;
	float _MinGain = 0.f;
	VX3D::CCluster* _RootCluster = nullptr;
	std::map<VX3D::CCluster*, SAudibleClusterStatus> _AudibleClusters;
	std::map<VX3D::CCluster*, SSoundTraverseContext> _NextTraversalStep;
	VXMISC::TTextId _LastEnv = nullptr;
	float _LastEnvSize = -1.f;
	std::vector<std::pair<VXMISC::CVector, VXMISC::CVector>> _AudioPath;
	std::unordered_map<VXMISC::TTextId, std::pair<USource*, float>> _Sources;
	std::unordered_map<VXMISC::TTextId, VXMISC::CSheetId> _SoundGroupToSound;
};

} // namespace VXSOUND

#endif
