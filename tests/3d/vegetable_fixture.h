// Small vegetable shapes for the vegetation tests: a build record from positions, and shapes
// with chosen flags written where the manager can load them.
#ifndef VX_TEST_VEGETABLE_FIXTURE_H
#define VX_TEST_VEGETABLE_FIXTURE_H

#include <string>
#include <vector>

#include "test_support.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/file.h"

namespace VXTEST
{

// The search paths that shape loading goes through live in the context.
inline void ensureVegetableContext()
{
	VXMISC::IVyxContext::getInstance();
}

// Triangles (0, 1, 2), (2, 1, 3), ... over the positions; normals (0, -1, 0) when asked; red
// colours when given; uv = (x, z).
inline VX3D::CVegetableShapeBuild makeVegetableBuild(const std::vector<VXMISC::CVector>& positions, bool normals,
                                                     const std::vector<VXMISC::uint8>& reds = {})
{
	using VX3D::CVertexBuffer;
	VX3D::CVegetableShapeBuild b;
	VXMISC::uint32 flags = CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
	if (normals)
		flags |= CVertexBuffer::NormalFlag;
	if (!reds.empty())
		flags |= CVertexBuffer::PrimaryColorFlag;
	b.VB.setVertexFormat(flags);
	b.VB.setNumVertices(VXMISC::uint32(positions.size()));
	{
		VX3D::CVertexBufferReadWrite vba;
		b.VB.lock(vba);
		for (VXMISC::uint32 i = 0; i < positions.size(); ++i)
		{
			vba.setVertexCoord(i, positions[i]);
			if (normals)
				vba.setNormalCoord(i, VXMISC::CVector(0, -1, 0));
			vba.setTexCoord(i, 0, positions[i].x, positions[i].z);
			if (!reds.empty())
				vba.setColor(i, VXMISC::CRGBA(reds[i], 0, 0, 255));
		}
	}
	b.PB.setFormat(VX3D::CIndexBuffer::Indices32);
	const VXMISC::uint32 ntris = positions.size() >= 3 ? VXMISC::uint32(positions.size() - 2) : 0;
	b.PB.setNumIndexes(ntris * 3);
	{
		VX3D::CIndexBufferReadWrite iba;
		b.PB.lock(iba);
		for (VXMISC::uint32 t = 0; t < ntris; ++t)
			if (t & 1)
				iba.setTri(t * 3, t + 1, t, t + 2);
			else
				iba.setTri(t * 3, t, t + 1, t + 2);
	}
	return b;
}

// A quad of two triangles, 1 m high, standing on z = 0.
inline VX3D::CVegetableShape makeVegetableQuad(bool lighted, bool precomputed, bool doubleSided, bool alphaBlend,
                                               bool bestSided = false)
{
	using VXMISC::CVector;
	VX3D::CVegetableShapeBuild b =
	    makeVegetableBuild({CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 0, 1), CVector(1, 0, 1)}, true);
	b.Lighted = lighted;
	b.PrecomputedLighting = precomputed;
	b.DoubleSided = doubleSided;
	b.AlphaBlend = alphaBlend;
	b.BestSidedLighting = bestSided;
	VX3D::CVegetableShape s;
	s.build(b);
	return s;
}

// Writes the shape to the work directory and answers its path.
inline std::string writeVegetableShape(VX3D::CVegetableShape& shape, const std::string& name)
{
	ensureVegetableContext();
	const std::string path = (workDir() / name).string();
	VXMISC::COFile f;
	if (f.open(path))
	{
		shape.serial(f);
		f.close();
	}
	return path;
}

} // namespace VXTEST

#endif
