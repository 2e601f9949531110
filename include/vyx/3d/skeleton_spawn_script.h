// The objects a skeleton's animation makes appear with it: one "objw" (at the spawn origin) or "objl"
// (sticked to a bone) line of its spawn-script text per object.
#ifndef VX_3D_SKELETON_SPAWN_SCRIPT_H
#define VX_3D_SKELETON_SPAWN_SCRIPT_H

#include <string>
#include <vector>

#include "vyx/3d/transform.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CScene;
class CSkeletonModel;
class CParticleSystemModel;

class CSkeletonSpawnScript
{
public:
	struct CInstance
	{
		// Null until created, when the creation failed, or once someone else deleted it.
		VXMISC::CRefPtr<CTransform> Model;
		std::string ScriptLine;
		// The same model when it is a particle system; read only while Model is not null.
		CParticleSystemModel* PS = nullptr;
	};

	// One creation, run at once or when the scene's render ends.
	struct CModelRequest
	{
		std::string Shape;
		VXMISC::CRefPtr<CSkeletonModel> Skel;
		sint32 BoneId = 0;
		uint32 InstanceId = 0;
		bool SpawnToWorld = false;
		// The line of the entry, so that a request queued before the script changed lands nowhere
		// else.
		std::string ScriptLine;

		// Lands only on the entry it was made for (same index, same line) while it has no model.
		void execute();
	};

	CSkeletonSpawnScript() = default;
	CSkeletonSpawnScript(const CSkeletonSpawnScript&) = delete;
	CSkeletonSpawnScript& operator=(const CSkeletonSpawnScript&) = delete;
	~CSkeletonSpawnScript();

	// Follows the skeleton's spawn-script value when its text changed.
	void update(CSkeletonModel* skeleton);
	// Deletes every spawned object.
	void reset(CScene* scene);
	// Queued while the scene renders, else executed now.
	static void addModelRequest(const CModelRequest& req, CScene* scene);

	const std::vector<CInstance>& getInstances() const { return _Instances; }

private:
	void parseCache(CScene* scene, CSkeletonModel* skeleton);

	std::string _Cache;
	std::vector<CInstance> _Instances;
};

} // namespace VX3D

#endif
