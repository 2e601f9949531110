// The lightmap calculation of a generated room in the host stand-in's scene: the shadow world's
// build time, shadow rays per second, and the whole calculation at oversampling 1 and 4.
//
// The scene (fixed, so that other bakers can be run on the same one):
// - the room: an inside-out box of 15 x 10 x 6.5 m from (0, 0, 0), each side cut into squares of
//   0.5 m (30 x 20 x 13), two triangles each: 5,000 lightmapped triangles, one node ("Room");
// - four pillars of 0.6 x 0.6 m, floor to ceiling, centred on (5, 3.3), (10, 3.3), (5, 6.7) and
//   (10, 6.7): 48 triangles that only cast shadows;
// - four white omni lights at a height of 5 m, at (2.5, 5), (7.5, 2), (7.5, 8) and (12.5, 5),
//   attenuation from 1 to 20 m, casting shadows;
// - lumels of 0.25 m, ray-traced hard shadows.
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export_lightmap_calc.h"
#include "export_lightmap_light.h"
#include "export_lightmap_world.h"
#include "export_vyx.h"
#include "host/light.h"
#include "host/sdk.h"
#include "vyx/3d/material.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

constexpr float QuadSize = 0.5f;
constexpr int RoomQuads[3] = {30, 20, 13};

// One side of the room: a grid from origin along u and v, its normal pointing inside.
struct SSide
{
	CVector Origin, U, V, Normal;
	int Nu, Nv;
};

std::vector<SSide> roomSides()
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
void buildRoom(CMesh::CMeshBuild& mesh, CMeshBase::CMeshBaseBuild& base, Mesh* host)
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

TriObject* pillar(float cx, float cy)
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

double seconds(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
	const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vyx_lightmap_bench";
	std::filesystem::create_directories(dir);
	Interface ip;
	ip.SetCurFile((dir / "Room.max").string());

	TriObject* roomObject = CreateNewTriObject();
	CMesh::CMeshBuild probe;
	CMeshBase::CMeshBaseBuild probeBase;
	buildRoom(probe, probeBase, &roomObject->GetMesh());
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
	std::printf("room: %zu lightmapped triangles, 4 pillars, 4 shadow-casting point lights, lumel 0.25 m\n",
	            probe.Faces.size());

	CExportOptions options;
	options.LightmapPath = dir.string();
	options.Shadow = true;
	options.LumelSize = 0.25f;

	// The shadow world as the calculation builds it.
	theExportOrigin = CVector(0, 0, 0);
	std::vector<SExportLight> sceneLights;
	gatherLights(sceneLights, 0, &ip, false);
	selectLightsForMesh(sceneLights, probe, probeBase, *room);
	CRayTraceWorld world(false, false, false, &ip, "bench", nullptr);
	auto start = std::chrono::steady_clock::now();
	world.build(sceneLights, CVector(0, 0, 0), false, {}, {room});
	std::printf("world build: %.1f ms (%zu meshes)\n", seconds(start) * 1000.0, world.MeshBuilds.size());

	// Shadow rays from the lumel centres of the floor to every light.
	theLightmapOptions = options;
	std::vector<CVector> points;
	for (float y = 0.125f; y < RoomQuads[1] * QuadSize; y += 0.25f)
		for (float x = 0.125f; x < RoomQuads[0] * QuadSize; x += 0.25f)
			points.push_back(CVector(x, y, 0));
	uint64_t rays = 0, shadowed = 0;
	start = std::chrono::steady_clock::now();
	do
	{
		for (const CVector& p : points)
			for (uint32 l = 0; l < sceneLights.size(); ++l)
			{
				uint8 code = 0;
				shadowed += world.traceShadow(p, l, code, false).R == 0.f;
				++rays;
			}
	} while (seconds(start) < 1.0);
	const double traceTime = seconds(start);
	std::printf("traceShadow: %" PRIu64 " rays in %.2f s: %.0f rays/s (%.1f %% shadowed)\n", rays, traceTime,
	            double(rays) / traceTime, 100.0 * double(shadowed) / double(rays));

	for (sint32 overSampling : {1, 4})
	{
		options.OverSampling = overSampling;
		CExportVyx exporter(false, false, false, &ip, "bench", &options);
		CMesh::CMeshBuild mesh;
		CMeshBase::CMeshBaseBuild base;
		buildRoom(mesh, base, nullptr);
		start = std::chrono::steady_clock::now();
		const bool done = exporter.calculateLM(&mesh, &base, *room, 0, 0, false);
		const ITexture* lightmap = base.Materials[0].getLightMap(0);
		std::printf("calculateLM, oversampling %d: %.0f ms%s, lightmap %ux%u\n", overSampling,
		            seconds(start) * 1000.0, done ? "" : " (failed)", lightmap ? lightmap->getWidth() : 0u,
		            lightmap ? lightmap->getHeight() : 0u);
	}
	std::filesystem::remove_all(dir);
	return 0;
}
