// Where a skinned shape's vertices go: on its skeleton posed by an animation, as the engine's
// bones compute them, and where the host's own skin puts them.
#ifndef VX_EXPORT_TEST_SKINNED_VERTICES_H
#define VX_EXPORT_TEST_SKINNED_VERTICES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/bone.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/skeleton_shape.h"

namespace VXEXPORTTEST
{

// Moves node by keys: a position key at at and the rotation controller given (owned by the node).
inline void moveByKeys(INode& node, const Point3& at, Control* rotation)
{
	auto* place = new Control(PRS_CONTROL_CLASS_ID);
	auto* position = new Control(LININTERP_POSITION_CLASS_ID);
	ILinPoint3Key away;
	away.val = at;
	EXPECT_TRUE(position->SetKey(away));
	place->SetPositionController(position);
	place->SetRotationController(rotation);
	node.SetTMController(place);
}

// Where the exported files put a skinned shape's vertices at a time: the skeleton's bones posed
// by the animation's tracks, or their default pose without one, computed as the engine's bones.
inline std::vector<VXMISC::CVector> skinnedVertices(const VX3D::CMesh& mesh, const VX3D::CSkeletonShape& skeleton,
                                                    VX3D::CAnimation& animation, float time)
{
	std::vector<VX3D::CBone> bones;
	bones.reserve(skeleton.getBones().size());
	for (const VX3D::CBoneBase& base : skeleton.getBones())
	{
		VX3D::CBone& bone = bones.emplace_back(const_cast<VX3D::CBoneBase*>(&base));
		VXMISC::CVector pos = bone.getPos(), scale = bone.getScale();
		VXMISC::CQuat rot = bone.getRotQuat();
		auto track = [&](const char* value, auto& out)
		{
			const VXMISC::uint32 id = animation.getIdTrackByName(base.BoneName + "." + value);
			if (id != VX3D::CAnimation::NotFound)
				animation.getTrack(id)->interpolate(time, out);
		};
		track("pos", pos);
		track("rotquat", rot);
		track("scale", scale);
		bone.setPos(pos);
		bone.setRotQuat(rot);
		bone.setScale(scale);
		bone.compute(base.FatherId >= 0 ? &bones[size_t(base.FatherId)] : nullptr, VXMISC::CMatrix(), nullptr);
	}
	// The skeleton as a whole goes by the animation's unnamed tracks.
	VXMISC::CVector rootPos(0, 0, 0), rootScale(1, 1, 1);
	VXMISC::CQuat rootRot(0, 0, 0, 1);
	const auto rootTrack = [&](const char* value, auto& out)
	{
		if (const VXMISC::uint32 id = animation.getIdTrackByName(value); id != VX3D::CAnimation::NotFound)
			animation.getTrack(id)->interpolate(time, out);
	};
	rootTrack("pos", rootPos);
	rootTrack("rotquat", rootRot);
	rootTrack("scale", rootScale);
	VXMISC::CMatrix root;
	root.identity();
	root.translate(rootPos);
	root.rotateByQuat(rootRot);
	root.scaleByVector(rootScale);
	const VX3D::CMeshGeom& geom = mesh.getMeshGeom();
	EXPECT_EQ(geom.getNbMatrixBlock(), 1u);
	const VX3D::CMeshGeom::CMatrixBlock& block = geom.getMatrixBlock(0);
	const VX3D::CVertexBuffer& vb = geom.getVertexBuffer();
	VX3D::CVertexBufferRead vba;
	vb.lock(vba);
	std::vector<VXMISC::CVector> vertices;
	for (VXMISC::uint v = 0; v < vb.getNumVertices(); ++v)
	{
		const VXMISC::CVector& pos = *static_cast<const VXMISC::CVector*>(vba.getVertexCoordPointer(v));
		const auto* palette = static_cast<const VX3D::CPaletteSkin*>(vba.getPaletteSkinPointer(v));
		VXMISC::CVector sum(0, 0, 0);
		for (VXMISC::uint k = 0; k < vb.getNumWeight(); ++k)
		{
			const float weight = *static_cast<const float*>(vba.getWeightPointer(v, k));
			if (weight <= 0)
				continue;
			const std::string& name = geom.getBonesName()[block.MatrixId[palette->MatrixId[k]]];
			const VXMISC::sint32 id = skeleton.getBoneIdByName(name);
			EXPECT_GE(id, 0) << name;
			if (id >= 0)
				sum += bones[size_t(id)].getBoneSkinMatrix().mulPoint(pos) * weight;
		}
		vertices.push_back(root.mulPoint(sum));
	}
	return vertices;
}

// The host's skin of the node at t, in the scene's space.
inline std::vector<VXMISC::CVector> hostSkinnedVertices(INode& node, TimeValue t)
{
	std::vector<VXMISC::CVector> host;
	auto* posed = static_cast<TriObject*>(node.EvalWorldState(t).obj);
	const Matrix3 objectTM = node.GetObjectTM(t);
	for (int v = 0; v < posed->mesh.getNumVerts(); ++v)
	{
		const Point3 p = posed->mesh.verts[v] * objectTM;
		host.emplace_back(p.x, p.y, p.z);
	}
	return host;
}

// The shape holds a corner once per face: each of its vertices is a corner of the host's mesh,
// and each corner one of its vertices.
inline void expectSameCorners(const std::vector<VXMISC::CVector>& shape, const std::vector<VXMISC::CVector>& host)
{
	const auto among = [](const VXMISC::CVector& p, const std::vector<VXMISC::CVector>& in)
	{ return std::any_of(in.begin(), in.end(), [&](const VXMISC::CVector& q) { return near(p, q, 1e-3f); }); };
	for (const VXMISC::CVector& e : shape)
		EXPECT_TRUE(among(e, host)) << "shape's (" << e.x << ", " << e.y << ", " << e.z << ")";
	for (const VXMISC::CVector& h : host)
		EXPECT_TRUE(among(h, shape)) << "host's (" << h.x << ", " << h.y << ", " << h.z << ")";
}

} // namespace VXEXPORTTEST

#endif
