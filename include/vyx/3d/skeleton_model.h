// The skeleton a skinned mesh is bound to: its bones, their skin matrices and usage counts.
#ifndef VX_3D_SKELETON_MODEL_H
#define VX_3D_SKELETON_MODEL_H

#include <string>
#include <vector>

#include "vyx/3d/bone.h"
#include "vyx/3d/transform_shape.h"

namespace VX3D
{

using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;

class CSkeletonModel : public CTransformShape
{
public:
	enum TAnimValues
	{
		// Set by any bone whose value changed.
		OwnerBit = TransformValueCount,
		AnimValueLast
	};

	static void registerBasic();
	static CTransform* creator() { return new CSkeletonModel; }
	CSkeletonModel() { resize(AnimValueLast); }
	CSkeletonModel(const CSkeletonModel&) = delete;
	CSkeletonModel& operator=(const CSkeletonModel&) = delete;
	// Usage counters for every bone, all zero.
	void resetBoneUsage() { initBoneUsages(); }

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

	// The scene side that the clip traversal reads, until skeletons are scene models: the LOD
	// character switch and priority, the clip visibility and world position that the clip and
	// hierarchy passes will set, and the ancestor skeleton.
	// The distance beyond which the skeleton would rather show its LOD character; 0 or less: never.
	void setLodCharacterDistance(float dist);
	float getLodCharacterDistance() const { return _LodCharacterDistance; }
	void setHasLodCharacterShape(bool has) { _HasLodCharacterShape = has; }
	bool hasLodCharacterShape() const { return _HasLodCharacterShape; }
	void setClipVisible(bool visible) { _ClipVisible = visible; }
	bool isClipVisible() const { return _ClipVisible; }
	void setWorldMatrix(const VXMISC::CMatrix& m) { _WorldMatrix = m; }
	// The shell's own matrix, until the hierarchy computes the skeleton's.
	const VXMISC::CMatrix& getWorldMatrix() const { return _WorldMatrix; }
	void setWorldPosition(const VXMISC::CVector& pos) { _WorldMatrix.setPos(pos); }
	VXMISC::CVector getWorldPosition() const { return _WorldMatrix.getPos(); }
	void setAncestorSkeleton(CSkeletonModel* skel) { _AncestorSkeleton = skel; }
	CSkeletonModel* getAncestorSkeleton() const { return _AncestorSkeleton; }
	// 0 without a distance or a LOD character shape, or when not clip-visible (the ancestor's
	// flag for a skeleton under another); else the distance from the camera to the skeleton (its
	// ancestor's) divided by its LOD-character distance.
	float getLodCharacterPriority(const VXMISC::CVector& cameraPos) const;
	void setDisplayLodCharacterFlag(bool displayCLod) { _DisplayLodCharacter = displayCLod; }
	bool isDisplayedAsLodCharacter() const { return _DisplayLodCharacter; }
	// The skins' render lists follow the display; the count is what the clip traversal asked.
	void updateSkinRenderLists() { ++_SkinRenderListsUpdates; }
	uint32 getSkinRenderListsUpdates() const { return _SkinRenderListsUpdates; }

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
	float _LodCharacterDistance = 0.f;
	float _OOLodCharacterDistance = 0.f;
	bool _HasLodCharacterShape = false;
	bool _ClipVisible = false;
	bool _DisplayLodCharacter = false;
	VXMISC::CMatrix _WorldMatrix;
	CSkeletonModel* _AncestorSkeleton = nullptr;
	uint32 _SkinRenderListsUpdates = 0;
};

} // namespace VX3D

#endif
