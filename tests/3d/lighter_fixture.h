// Instance groups and box meshes for the instance-lighter tests.
#ifndef VX_TEST_3D_LIGHTER_FIXTURE_H
#define VX_TEST_3D_LIGHTER_FIXTURE_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "vyx/3d/instance_group.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/vertex_buffer.h"

namespace VXTEST
{

// A closed box mesh from bmin to bmax whose one material has the given shader.
inline std::unique_ptr<VX3D::CMesh> makeBoxMesh(const VXMISC::CVector& bmin, const VXMISC::CVector& bmax,
                                                VX3D::CMaterial::TShader shader = VX3D::CMaterial::Normal)
{
	using VXMISC::CVector;
	VX3D::CMesh::CMeshBuild m;
	m.VertexFlags = VX3D::CVertexBuffer::PositionFlag;
	// The bits of k choose each coordinate: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5 is
	// thus (bmax.x, bmin.y, bmax.z), and the index table below depends on this numbering.
	for (int k = 0; k < 8; ++k)
		m.Vertices.push_back(CVector((k & 1) ? bmax.x : bmin.x, (k & 2) ? bmax.y : bmin.y, (k & 4) ? bmax.z : bmin.z));
	// Sides in the order min z, max z, min y, max y, min x, max x. Each winds so that its cross
	// product points outward while bmin lies below bmax: 0, 2, 3 gives -z.
	const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	// Each quad splits along its first diagonal: 0, 2, 3, 1 becomes 0, 2, 3 and 0, 3, 1, which
	// makes twelve faces in all.
	for (const auto& q : quads)
		for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}})
		{
			VX3D::CMesh::CFace f;
			for (int c = 0; c < 3; ++c)
				f.Corner[c].Vertex = t[size_t(c)];
			f.MaterialId = 0;
			m.Faces.push_back(f);
		}
	VX3D::CMeshBase::CMeshBaseBuild base;
	base.Materials.resize(1);
	// Lighting and shader are set after initUnlit, so that they have the last word over what it
	// sets up.
	base.Materials[0].initUnlit();
	base.Materials[0].setLighting(true);
	base.Materials[0].setShader(shader);
	auto mesh = std::make_unique<VX3D::CMesh>();
	mesh->build(base, m);
	return mesh;
}

inline VX3D::CInstanceGroup::CInstance makeInstance(const std::string& shape, const VXMISC::CVector& pos)
{
	VX3D::CInstanceGroup::CInstance i;
	i.ShapeName = shape;
	i.Position = pos;
	return i;
}

inline VX3D::CPointLightNamed makePointLight(const VXMISC::CVector& pos, float end, float begin = 0.f,
                                             VX3D::CPointLight::TType type = VX3D::CPointLight::PointLight)
{
	VX3D::CPointLightNamed l;
	l.setType(type);
	l.setPosition(pos);
	// This helper takes the end first so that begin can default to 0; setupAttenuation wants begin
	// first.
	l.setupAttenuation(begin, end);
	return l;
}

// A group of the instances and lights, at the origin, without clusters.
inline void buildGroup(VX3D::CInstanceGroup& ig, const VX3D::CInstanceGroup::TInstanceArray& instances,
                       const std::vector<VX3D::CPointLightNamed>& lights = {})
{
	ig.build(VXMISC::CVector::Zero, instances, {}, {}, lights);
}

} // namespace VXTEST

#endif
