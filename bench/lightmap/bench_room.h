// The room of the lightmap benchmark, built in the host stand-in's scene (fixed, so that other
// bakers can be run on the same one):
// - the room: an inside-out box of 15 x 10 x 6.5 m from (0, 0, 0), each side cut into squares of
//   0.5 m (30 x 20 x 13), two triangles each: 5,000 lightmapped triangles, one node ("Room");
// - four pillars of 0.6 x 0.6 m, floor to ceiling, centred on (5, 3.3), (10, 3.3), (5, 6.7) and
//   (10, 6.7): 48 triangles that only cast shadows;
// - four white omni lights at a height of 5 m, at (2.5, 5), (7.5, 2), (7.5, 8) and (12.5, 5),
//   attenuation from 1 to 20 m, casting shadows;
// - lumels of 0.25 m, ray-traced hard shadows.
#ifndef VX_BENCH_ROOM_H
#define VX_BENCH_ROOM_H

#include <array>
#include <vector>

#include "export_vyx.h"
#include "host/light.h"
#include "host/sdk.h"
#include "vyx/3d/material.h"

namespace VXBENCHROOM
{

using namespace VXMISC;
using namespace VX3D;

constexpr float QuadSize = 0.5f;
constexpr int RoomQuads[3] = {30, 20, 13};

// One side of the room: a grid from origin along u and v, its normal pointing inside.
struct SSide
{
	CVector Origin, U, V, Normal;
	int Nu, Nv;
};

inline std::vector<SSide> roomSides()
{
	const float x = RoomQuads[0] * QuadSize, y = RoomQuads[1] * QuadSize, z = RoomQuads[2] * QuadSize;
	const int nx = RoomQuads[0], ny = RoomQuads[1], nz = RoomQuads[2];
	const CVector ex(QuadSize, 0, 0), ey(0, QuadSize, 0), ez(0, 0, QuadSize);
	return {
	    {CVector(0, 0, 0), ex, ey, CVector(0, 0, 1), nx, ny},  // floor
	    {CVector(0, 0, z), ey, ex, CVector(0, 0, -1), ny, nx}, // ceiling
	    {CVector(0, 0, 0), ez, ex, CVector(0, 1, 0), nz, nx},  // y = 0
	    {CVector(0, y, 0), ex, ez, CVector(0, -1, 0), nx, nz}, // y = max
	    {CVector(0, 0, 0), ey, ez, CVector(1, 0, 0), ny, nz},  // x = 0
	    {CVector(x, 0, 0), ez, ey, CVector(-1, 0, 0), nz, ny}, // x = max
	};
}

// The room as the exporter's mesh build (one lightmap material, UV2 in metres / 16) and as a host
// triangle object with the same faces.
inline void buildRoom(CMesh::CMeshBuild& mesh, CMeshBase::CMeshBaseBuild& base, Mesh* host)
{
	std::vector<std::array<int, 3>> triangles;
	for (const SSide& s : roomSides())
	{
		const int first = int(mesh.Vertices.size());
		for (int j = 0; j <= s.Nv; ++j)
			for (int i = 0; i <= s.Nu; ++i)
				mesh.Vertices.push_back(s.Origin + s.U * float(i) + s.V * float(j));
		auto at = [&](int i, int j) { return first + j * (s.Nu + 1) + i; };
		for (int j = 0; j < s.Nv; ++j)
			for (int i = 0; i < s.Nu; ++i)
				for (const std::array<int, 3>& t : {std::array<int, 3>{at(i, j), at(i + 1, j), at(i + 1, j + 1)},
				                                    std::array<int, 3>{at(i, j), at(i + 1, j + 1), at(i, j + 1)}})
				{
					CMesh::CFace face;
					for (int k = 0; k < 3; ++k)
					{
						CMesh::CCorner& c = face.Corner[k];
						c.Vertex = t[size_t(k)];
						c.Normal = s.Normal;
						const int local = t[size_t(k)] - first;
						c.TexCoords[1].U = float(local % (s.Nu + 1)) * QuadSize / 16.f;
						c.TexCoords[1].V = float(local / (s.Nu + 1)) * QuadSize / 16.f;
					}
					mesh.Faces.push_back(face);
					triangles.push_back(t);
				}
	}
	CMaterial m;
	m.initLit();
	m.setShader(CMaterial::LightMap);
	m.setDiffuse(CRGBA(255, 255, 255, 255));
	base.Materials.push_back(m);
	base.bCastShadows = base.bRcvShadows = true;
	if (host)
	{
		host->setNumVerts(int(mesh.Vertices.size()));
		for (size_t i = 0; i < mesh.Vertices.size(); ++i)
			host->setVert(int(i), Point3(mesh.Vertices[i].x, mesh.Vertices[i].y, mesh.Vertices[i].z));
		host->setNumFaces(int(triangles.size()));
		for (size_t f = 0; f < triangles.size(); ++f)
			host->faces[f].setVerts(triangles[f][0], triangles[f][1], triangles[f][2]);
	}
}

inline TriObject* pillar(float cx, float cy)
{
	const float h = RoomQuads[2] * QuadSize, r = 0.3f;
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(8);
	for (int i = 0; i < 8; ++i)
		m.setVert(i, Point3(cx + ((i & 1) ? r : -r), cy + ((i & 2) ? r : -r), (i & 4) ? h : 0.f));
	const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
	                          {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
	m.setNumFaces(12);
	for (int f = 0; f < 12; ++f)
		m.faces[size_t(f)].setVerts(faces[f][0], faces[f][1], faces[f][2]);
	return t;
}

// The room, its pillars and its lights in the scene of ip; returns the room's node. The room's
// builds go to probe and probeBase when given.
inline INode* buildScene(Interface& ip, CMesh::CMeshBuild* probe = nullptr,
                         CMeshBase::CMeshBaseBuild* probeBase = nullptr)
{
	TriObject* roomObject = CreateNewTriObject();
	CMesh::CMeshBuild mesh;
	CMeshBase::CMeshBaseBuild base;
	buildRoom(mesh, base, &roomObject->GetMesh());
	if (probe)
		*probe = mesh;
	if (probeBase)
		*probeBase = base;
	INode* room = ip.CreateObjectNode(roomObject);
	room->SetName("Room");
	const float pillars[4][2] = {{5, 3.3f}, {10, 3.3f}, {5, 6.7f}, {10, 6.7f}};
	for (const auto& p : pillars)
		ip.CreateObjectNode(pillar(p[0], p[1]))->SetName("Pillar");
	const float lights[4][2] = {{2.5f, 5}, {7.5f, 2}, {7.5f, 8}, {12.5f, 5}};
	for (const auto& l : lights)
	{
		auto* light = new GenLight(Class_ID(0x77, 0), OMNI_LIGHT);
		IParamBlock2* b = light->GetParamBlock(0);
		b->SetValue(GenLight::PUseAtten, 0, 1);
		b->SetValue(GenLight::PAttenFarStart, 0, 1.f);
		b->SetValue(GenLight::PAttenFarEnd, 0, 20.f);
		b->SetValue(GenLight::PCastShadows, 0, 1);
		b->SetValue(GenLight::PColor, 0, Point3(1, 1, 1));
		INode* n = ip.CreateObjectNode(light);
		n->SetName("Lamp");
		n->SetNodeTM(0, TransMatrix(Point3(l[0], l[1], 5.f)));
	}
	return room;
}

// The lumel centres of the floor: where the benchmark's shadow rays start.
inline std::vector<CVector> floorLumels()
{
	std::vector<CVector> points;
	for (float y = 0.125f; y < RoomQuads[1] * QuadSize; y += 0.25f)
		for (float x = 0.125f; x < RoomQuads[0] * QuadSize; x += 0.25f)
			points.push_back(CVector(x, y, 0));
	return points;
}

} // namespace VXBENCHROOM

#endif
