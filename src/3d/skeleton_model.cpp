/*
 * Counts the users of each bone per usage type, matches skins to bones by name, and rates a
 * skeleton's priority for its distant character form. initBoneUsages() must run once Bones is
 * filled, because the counters are sized from it; a bone without a counter reads as unused.
 * Counting up or down sets _BoneUsageDirty when a bone starts or stops being used, and
 * initBoneUsages() clears it.
 */
#include "vyx/3d/skeleton_model.h"

#include <map>

#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CSkeletonModel::registerBasic()
{
	CScene::registerModel(SkeletonModelClassId, TransformShapeClassId, CSkeletonModel::creator);
}

void CSkeletonModel::initBoneUsages()
{
	_BoneUsage.assign(Bones.size(), CBoneUsage());
	_BoneUsageDirty = false;
}

const CMatrix& CSkeletonModel::getBoneSkinMatrix(uint boneId) const
{
	vxassert(boneId < Bones.size());
	static const CMatrix identity;
	return boneId < Bones.size() ? Bones[boneId].getBoneSkinMatrix() : identity;
}

void CSkeletonModel::remapSkinBones(const std::vector<std::string>& bonesName, std::vector<sint32>& bonesId,
                                    std::vector<uint32>& remap) const
{
	// emplace() keeps the first entry, so of two bones with one name the lower index wins.
	std::map<std::string, uint32> byName;
	for (uint32 i = 0; i < Bones.size(); ++i)
		byName.emplace(Bones[i].getBoneBase().BoneName, i);
	bonesId.resize(bonesName.size());
	remap.resize(bonesName.size());
	for (size_t i = 0; i < bonesName.size(); ++i)
	{
		auto it = byName.find(bonesName[i]);
		if (it == byName.end())
		{
			vxwarning("Bone %s not found in the skeleton.", bonesName[i].c_str());
			// bonesId tells a missing bone by -1, while remap falls back to 0 and so holds no
			// negative index.
			bonesId[i] = -1;
			remap[i] = 0;
		}
		else
		{
			bonesId[i] = sint32(it->second);
			remap[i] = it->second;
		}
	}
}

void CSkeletonModel::flagBoneAndParents(uint32 boneId, std::vector<bool>& boneUsage) const
{
	vxassert(boneUsage.size() == Bones.size());
	vxassert(boneId < Bones.size());
	// Walks up at most once per bone, whatever the parent links say.
	for (size_t steps = 0; boneId < Bones.size() && boneId < boneUsage.size() && steps < Bones.size(); ++steps)
	{
		boneUsage[boneId] = true;
		sint32 father = Bones[boneId].getBoneBase().FatherId;
		if (father < 0)
			break;
		boneId = uint32(father);
	}
}

void CSkeletonModel::incBoneUsage(uint i, TBoneUsageType usageType)
{
	vxassert(i < _BoneUsage.size());
	if (i >= _BoneUsage.size() || usageType >= UsageTypeCount)
		return;
	uint16& usage = _BoneUsage[i].Usage[usageType];
	vxassert(usage < 65535);
	// A full counter stays at 65535 instead of wrapping to 0, which would read as unused.
	if (usage == 65535)
		return;
	// The step from 0 to 1 changes whether the bone is used; going from 1 to 2 leaves the flag
	// alone.
	if (usage++ == 0)
		_BoneUsageDirty = true;
}

void CSkeletonModel::decBoneUsage(uint i, TBoneUsageType usageType)
{
	vxassert(i < _BoneUsage.size());
	if (i >= _BoneUsage.size() || usageType >= UsageTypeCount)
		return;
	uint16& usage = _BoneUsage[i].Usage[usageType];
	vxassert(usage > 0);
	if (usage == 0)
		return;
	if (--usage == 0)
		_BoneUsageDirty = true;
}

uint16 CSkeletonModel::getBoneUsage(uint i, TBoneUsageType usageType) const
{
	return i < _BoneUsage.size() && usageType < UsageTypeCount ? _BoneUsage[i].Usage[usageType] : 0;
}

} // namespace VX3D

namespace VX3D
{

void CSkeletonModel::setLodCharacterDistance(float dist)
{
	_LodCharacterDistance = dist;
	_OOLodCharacterDistance = dist > 0.f ? 1.f / dist : 0.f;
}

float CSkeletonModel::getLodCharacterPriority(const CVector& cameraPos) const
{
	if (!(_LodCharacterDistance > 0.f) || !_HasLodCharacterShape)
		return 0.f;
	// A skeleton with an ancestor skeleton is judged by that one's visibility and position, but by
	// its own distance: 30 units away with a distance of 20 gives 1.5.
	const CSkeletonModel* ref = _AncestorSkeleton ? _AncestorSkeleton : this;
	if (!ref->_ClipVisible)
		return 0.f;
	return (ref->_WorldMatrix.getPos() - cameraPos).norm() * _OOLodCharacterDistance;
}

} // namespace VX3D
