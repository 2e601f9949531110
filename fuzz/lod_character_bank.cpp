// A LOD character shape bank, read, its names compiled and every shape's keys looked up.
#include "fuzz_target.h"
#include "vyx/3d/lod_character_shape_bank.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	VX3D::CLodCharacterShapeBank bank;
	bank.serial(s);
	for (uint32 i = 0; i < bank.getNumShapes(); ++i)
	{
		const VX3D::CLodCharacterShape* shape = bank.getShape(i);
		bank.getShapeIdByName(shape->getName());
		// Gathers something from every key and UV visited, so that the memory behind the returned
		// pointers is really read.
		uint32 sum = 0;
		for (uint32 a = 0; a < shape->getNumAnims(); ++a)
		{
			CVector scale;
			// The times fall before the start, at it, inside the seeds' one-second animation and
			// far past its end. The flag t > 0.4 is false for the first two and true for the
			// others. A null key is skipped.
			for (double t : {-1.0, 0.0, 0.5, 1e9})
				if (const VX3D::CLodPackedKey* key = shape->getAnimKey(a, t, t > 0.4, scale))
					for (uint32 v = 0; v < shape->getNumVertices(); ++v)
						sum += uint16(key[v].X);
		}
		const VX3D::TLodCharacterIndexType* tris = shape->getTriangleArray();
		// Three indices per triangle, each used directly as an index into the UVs. A shape without
		// a triangle array skips the loop.
		for (uint32 k = 0; tris != nullptr && k < shape->getNumTriangles() * 3; ++k)
			sum += shape->getUVs()[tris[k]].U > 0 ? 1 : 0;
		std::vector<uint8> alphas;
		// Has to come before the addBoneAlpha calls, which work on the array it prepares.
		shape->startBoneAlpha(alphas);
		for (uint32 b = 0; b < shape->getNumBones(); ++b)
			shape->addBoneAlpha(b, alphas);
		(void)sum;
	}
	bank.compile();
	CMemStream out;
	bank.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	VX3D::CLodCharacterShapeBuild build;
	for (uint32 i = 0; i < 3; ++i)
	{
		build.Vertices.emplace_back(float(i), 0.f, 1.f);
		build.UVs.emplace_back(0.5f * float(i), 0.25f);
		build.Normals.emplace_back(0.f, 0.f, 1.f);
		VX3D::CMesh::CSkinWeight w;
		// Vertices 0 and 2 follow bone 0, "root", and vertex 1 follows bone 1, "head", each with
		// full weight.
		w.MatrixId[0] = i % 2;
		w.Weights[0] = 1.f;
		build.SkinWeights.push_back(w);
	}
	build.BoneNames = {"root", "head"};
	build.TriangleIndices = {0, 1, 2};

	VX3D::CLodCharacterShapeBank bank;
	for (const char* name : {"orc", "elf"})
	{
		VX3D::CLodCharacterShape* shape = bank.getShapeFullAccess(bank.addShape());
		shape->buildMesh(name, build);
		VX3D::CLodCharacterShape::CAnimBuild anim;
		anim.Name = "idle";
		anim.NumKeys = 2;
		anim.AnimLength = 1.f;
		// Keys are stored key by key, with all vertices in each: 2 * 3 = 6 entries. Vertex 1 is
		// (1, 0, 1) in the first key and (2, 0, 2) in the second.
		for (uint32 k = 0; k < 2; ++k)
			for (const CVector& v : build.Vertices)
				anim.Keys.push_back(v * float(k + 1));
		shape->addAnim(anim);
	}
	bank.compile();
	CMemStream s;
	bank.serial(s);
	seeds.add(s);

	VX3D::CLodCharacterShapeBank empty;
	CMemStream e;
	empty.serial(e);
	seeds.add(e);
}

const CFuzzTarget target("lod_character_bank", read, writeSeeds);

} // namespace
