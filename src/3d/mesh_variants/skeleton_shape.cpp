/*
 * Holds the bone descriptions shared by skeleton instances, with a name lookup and a table of
 * which bones stay enabled at which distance. build derives the lookup and the table from the bone
 * list, while serial reads them back and checks that they agree. createInstance makes a model
 * whose bones refer to these descriptions, and clip tests the shape's box against a view pyramid.
 */
#include "vyx/3d/skeleton_shape.h"

#include <set>

#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

void CSkeletonShape::CBoneLodLevel::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	f.serial(Distance);
	f.serialCont(BoneEnabled);
}

CSkeletonShape::CSkeletonShape()
{
	// The default box stands on the origin: 3 units wide and deep, with z from 0 to 3.
	_BBox.setCenter(CVector(0, 0, 1.5f));
	_BBox.setHalfSize(CVector(1.5f, 1.5f, 1.5f));
}

void CSkeletonShape::build(const std::vector<CBoneBase>& boneBase)
{
	_BoneDescs = boneBase;
	_BoneNameMap.clear();
	std::set<float> distances;
	for (uint32 i = 0; i < _BoneDescs.size(); ++i)
	{
		CBoneBase& bone = _BoneDescs[i];
		// If two bones share a name, the later one is found.
		_BoneNameMap[bone.BoneName] = i;
		bone.BoneLodDistance = std::max(bone.BoneLodDistance, 0.f);
		// A son is never animated farther than its father.
		if (bone.FatherId >= 0 && uint32(bone.FatherId) < i)
		{
			// A distance of 0 means the bone is never switched off. Under a father at 20, a son at
			// 0 or 30 becomes 20 and a son at 10 stays. Since fathers come earlier in the list,
			// their own limit is already applied and carries down the whole chain.
			float fatherDist = _BoneDescs[size_t(bone.FatherId)].BoneLodDistance;
			if (fatherDist != 0.f)
				bone.BoneLodDistance =
				    bone.BoneLodDistance == 0.f ? fatherDist : std::min(bone.BoneLodDistance, fatherDist);
		}
		if (bone.BoneLodDistance > 0.f)
			distances.insert(bone.BoneLodDistance);
	}

	_BoneLodLevels.clear();
	// One level per distinct distance, plus level 0 where every bone is on. The set yields the
	// distances in rising order, which getBoneLodLevel relies on. Distances 20 and 50 give levels
	// at 0, 20 and 50, and a bone limited to 20 is off in the last two.
	_BoneLodLevels.resize(distances.size() + 1);
	_BoneLodLevels[0].Distance = 0.f;
	_BoneLodLevels[0].BoneEnabled.assign(_BoneDescs.size(), 0xff);
	size_t k = 1;
	for (float d : distances)
	{
		CBoneLodLevel& level = _BoneLodLevels[k++];
		level.Distance = d;
		level.BoneEnabled.resize(_BoneDescs.size());
		for (size_t b = 0; b < _BoneDescs.size(); ++b)
		{
			float bd = _BoneDescs[b].BoneLodDistance;
			level.BoneEnabled[b] = (bd != 0.f && bd <= d) ? 0 : 0xff;
		}
	}
}

sint32 CSkeletonShape::getBoneIdByName(const std::string& name) const
{
	auto it = _BoneNameMap.find(name);
	return it == _BoneNameMap.end() ? -1 : sint32(it->second);
}

// Binary search for the last level whose distance is not beyond dist. With levels at 0, 20 and 50,
// a dist of 30 gives level 1. Level 0 is never compared, so a negative dist ends there too.
uint CSkeletonShape::getBoneLodLevel(float dist) const
{
	vxassert(!_BoneLodLevels.empty());
	uint lo = 0, hi = uint(_BoneLodLevels.size());
	while (lo + 1 < hi)
	{
		uint mid = (lo + hi) / 2;
		if (dist >= _BoneLodLevels[mid].Distance)
			lo = mid;
		else
			hi = mid;
	}
	return lo;
}

void CSkeletonShape::serial(VXMISC::IStream& f)
{
	uint32 ver = f.serialVersion(1);
	f.serialCont(_BoneDescs);
	f.serialCont(_BoneNameMap);
	if (ver >= 1)
		f.serialCont(_BoneLodLevels);
	else if (f.isReading())
	{
		// Version 0 has no LOD table; a single level with every bone on takes its place.
		_BoneLodLevels.resize(1);
		_BoneLodLevels[0].Distance = 0.f;
		_BoneLodLevels[0].BoneEnabled.assign(_BoneDescs.size(), 0xff);
	}

	if (f.isReading())
	{
		// The skeleton computes bones in list order: a father must come first.
		for (size_t i = 0; i < _BoneDescs.size(); ++i)
		{
			sint32 father = _BoneDescs[i].FatherId;
			if (father < -1 || (father >= 0 && size_t(father) >= i))
				throw VXMISC::EStream(f, "Invalid skeleton: a bone's father does not precede it");
		}
		// The name map is stored separately from the bones, so its indices are checked before
		// getBoneIdByName hands them out.
		for (const auto& entry : _BoneNameMap)
			if (entry.second >= _BoneDescs.size())
				throw VXMISC::EStream(f, "Invalid skeleton: a bone name maps to no bone");
		for (const CBoneLodLevel& level : _BoneLodLevels)
			if (level.BoneEnabled.size() != _BoneDescs.size())
				throw VXMISC::EStream(f, "Invalid skeleton: a LOD level does not cover every bone");
		if (_BoneLodLevels.empty())
			throw VXMISC::EStream(f, "Invalid skeleton: no LOD level");
	}
}

CTransformShape* CSkeletonShape::createInstance(CScene& scene)
{
	auto* skel = dynamic_cast<CSkeletonModel*>(scene.createModel(SkeletonModelClassId));
	if (!skel)
		return nullptr;
	skel->Shape = this;
	// Reserved up front so that the bones do not move in memory while they are added. They are
	// attached to the skeleton only once all of them exist.
	skel->Bones.reserve(_BoneDescs.size());
	for (CBoneBase& desc : _BoneDescs)
		skel->Bones.emplace_back(&desc);
	for (CBone& bone : skel->Bones)
		bone.setFather(skel, CSkeletonModel::OwnerBit);
	skel->resetBoneUsage();
	skel->setLoadBalancingGroup("Skin");
	return skel;
}

bool CSkeletonShape::clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix)
{
	// The sphere around the box is tested, not the box, so a shape just outside may be kept. A
	// plane rejects it when the centre lies farther than the radius on its positive side, which
	// needs planes with unit normals.
	VXMISC::CBSphere local(_BBox.getCenter(), _BBox.getHalfSize().norm()), world;
	local.applyTransform(worldMatrix, world);
	for (const VXMISC::CPlane& p : pyramid)
		if (p * world.Center > world.Radius)
			return false;
	return true;
}

} // namespace VX3D
