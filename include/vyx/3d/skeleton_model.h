// The skeleton a skinned mesh is bound to: its bones, their skin matrices and usage counts.
#ifndef VX_3D_SKELETON_MODEL_H
#define VX_3D_SKELETON_MODEL_H

#include <string>
#include <vector>

#include "vyx/3d/bone.h"

namespace VX3D
{

using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;

class CSkeletonModel
{
public:
	enum TBoneUsageType
	{
		UsageNormal = 0,
		UsageForced,
		UsageCLodForced,
		UsageTypeCount
	};

	std::vector<CBone> Bones;

	// One set of usage counters per bone; run after the bones are set.
	void initBoneUsages();

	const VXMISC::CMatrix& getBoneSkinMatrix(uint boneId) const;

	// Per name, the bone of that name (or -1) in bonesId and that bone (or 0) in remap.
	void remapSkinBones(const std::vector<std::string>& bonesName, std::vector<sint32>& bonesId,
	                    std::vector<uint32>& remap) const;
	// Sets the flag of the bone and of all its parents.
	void flagBoneAndParents(uint32 boneId, std::vector<bool>& boneUsage) const;

	void incBoneUsage(uint i, TBoneUsageType usageType);
	void decBoneUsage(uint i, TBoneUsageType usageType);
	uint16 getBoneUsage(uint i, TBoneUsageType usageType) const;
	bool isBoneUsageDirty() const { return _BoneUsageDirty; }

private:
	struct CBoneUsage
	{
		uint16 Usage[UsageTypeCount] = {0, 0, 0};
	};
	std::vector<CBoneUsage> _BoneUsage;
	bool _BoneUsageDirty = false;
};

} // namespace VX3D

#endif
