#include "demo_room.h"

#include <memory>

#include "export_appdata.h"
#include "export_vyx.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/mtl.h"
#include "host/node.h"
#include "host/object.h"

namespace VXDEMO
{

namespace
{

// A material of the engine's kind with the lightmap shader: its texture on map channel 1, lit
// by the exporter into lightmaps over map channel 2.
Mtl* lightmapMaterial(Interface* ip, const char* name, const std::string& texture, const Point3& diffuse)
{
	BitmapTex* map = NewDefaultBitmapTex();
	map->SetMapName(texture.c_str());
	ip->SceneMaps().emplace_back(map);
	Mtl* m = NewVyxMtl();
	m->SetName(name);
	IParamBlock2* b = m->GetParamBlock(0);
	b->SetValue(b->NameToID("iShaderType"), 0, 4);
	b->SetValue(b->NameToID("bLightMap"), 0, 1);
	b->SetValue(b->NameToID("iLightMapChannel"), 0, 2);
	b->SetValue(b->NameToID("cDiffuse"), 0, diffuse);
	b->SetValue(b->NameToID("bEnableSlot_1"), 0, 1);
	b->SetValue(b->NameToID("tTexture_1"), 0, static_cast<Texmap*>(map));
	ip->SceneMaterials().emplace_back(m);
	return m;
}

// Map channel 1 over every quad of two triangles (a, b, c) and (a, c, d): its four corners,
// the texture repeated on each quad.
void quadUVs(Mesh& m)
{
	m.setMapSupport(1);
	m.setNumMapVerts(1, 4);
	UVVert* uv = m.mapVerts(1);
	uv[0] = UVVert(0, 0, 0);
	uv[1] = UVVert(1, 0, 0);
	uv[2] = UVVert(1, 1, 0);
	uv[3] = UVVert(0, 1, 0);
	m.setNumMapFaces(1, m.getNumFaces());
	TVFace* tv = m.mapFaces(1);
	for (int f = 0; f < m.getNumFaces(); ++f)
		tv[f].setTVerts(0, f % 2 ? 2 : 1, f % 2 ? 3 : 2);
}

// Map channel 2, the lightmap's: every quad its own cell of a grid, apart from the others.
void lightmapUVs(Mesh& m, int columns)
{
	const int quads = m.getNumFaces() / 2, rows = (quads + columns - 1) / columns;
	m.setMapSupport(2);
	m.setNumMapVerts(2, 4 * quads);
	UVVert* uv = m.mapVerts(2);
	const float w = 1.f / float(columns), h = 1.f / float(rows);
	for (int q = 0; q < quads; ++q)
	{
		const float u = float(q % columns) * w, v = float(q / columns) * h;
		uv[4 * q] = UVVert(u, v, 0);
		uv[4 * q + 1] = UVVert(u + w, v, 0);
		uv[4 * q + 2] = UVVert(u + w, v + h, 0);
		uv[4 * q + 3] = UVVert(u, v + h, 0);
	}
	m.setNumMapFaces(2, m.getNumFaces());
	TVFace* tv = m.mapFaces(2);
	for (int f = 0; f < m.getNumFaces(); ++f)
	{
		const int q = 4 * (f / 2);
		tv[f].setTVerts(q, q + (f % 2 ? 2 : 1), q + (f % 2 ? 3 : 2));
	}
}

// A box of corner lo and sizes, outward faces, one smoothing group a side.
TriObject* boxMesh(const Point3& lo, const Point3& size)
{
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(8);
	for (int i = 0; i < 8; ++i)
		m.setVert(i, lo + Point3(i & 1 ? size.x : 0.f, i & 2 ? size.y : 0.f, i & 4 ? size.z : 0.f));
	// Each side as (a, b, c) and (a, c, d).
	const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	m.setNumFaces(12);
	for (int s = 0; s < 6; ++s)
	{
		const int* q = sides[s];
		m.faces[size_t(2 * s)].setVerts(q[0], q[1], q[2]);
		m.faces[size_t(2 * s + 1)].setVerts(q[0], q[2], q[3]);
		for (int k = 0; k < 2; ++k)
		{
			m.faces[size_t(2 * s + k)].setSmGroup(1u << s);
			m.faces[size_t(2 * s + k)].setEdgeVisFlags(1, 1, 0);
		}
	}
	quadUVs(m);
	lightmapUVs(m, 3);
	return t;
}

// A square floor of quads at height 0.
TriObject* floorMesh(float size, int quads)
{
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	const int w = quads + 1;
	const float step = size / float(quads);
	m.setNumVerts(w * w);
	for (int y = 0; y <= quads; ++y)
		for (int x = 0; x <= quads; ++x)
			m.setVert(y * w + x, Point3(float(x) * step, float(y) * step, 0.f));
	m.setNumFaces(2 * quads * quads);
	int face = 0;
	for (int y = 0; y < quads; ++y)
		for (int x = 0; x < quads; ++x)
		{
			const int v0 = y * w + x, v1 = v0 + 1, v2 = v0 + w + 1, v3 = v0 + w;
			m.faces[size_t(face)].setVerts(v0, v1, v2);
			m.faces[size_t(face)].setSmGroup(1);
			m.faces[size_t(face++)].setEdgeVisFlags(1, 1, 0);
			m.faces[size_t(face)].setVerts(v0, v2, v3);
			m.faces[size_t(face)].setSmGroup(1);
			m.faces[size_t(face++)].setEdgeVisFlags(0, 1, 1);
		}
	quadUVs(m);
	// The floor's lightmap is one plane: its quads where they lie.
	m.setMapSupport(2);
	m.setNumMapVerts(2, w * w);
	for (int i = 0; i < w * w; ++i)
		m.mapVerts(2)[i] = UVVert(float(i % w) / float(quads), float(i / w) / float(quads), 0);
	m.setNumMapFaces(2, m.getNumFaces());
	for (int f = 0; f < m.getNumFaces(); ++f)
		m.mapFaces(2)[f] = TVFace(m.faces[size_t(f)].v[0], m.faces[size_t(f)].v[1], m.faces[size_t(f)].v[2]);
	return t;
}

INode* addNode(Interface* ip, const char* name, Object* object)
{
	INode* n = ip->CreateObjectNode(object);
	n->SetName(name);
	return n;
}

} // namespace

CRoomScene buildLitRoom(Interface* ip, const std::string& stoneTexture, const std::string& woodTexture)
{
	ip->ResetScene();
	CRoomScene scene;
	const float size = 8.f;
	INode* floor = addNode(ip, "Floor", floorMesh(size, 8));
	floor->SetMtl(lightmapMaterial(ip, "Floor stone", stoneTexture, Point3(0.8f, 0.75f, 0.65f)));
	scene.Meshes.push_back(floor->GetName());

	struct CBox
	{
		const char* Name;
		Point3 Lo, Size, Colour;
	};
	const CBox boxes[] = {{"Crate", Point3(1.5f, 1.5f, 0), Point3(1.5f, 1.5f, 1.5f), Point3(0.9f, 0.55f, 0.25f)},
	                      {"Pillar", Point3(5, 2, 0), Point3(1, 1, 3), Point3(0.6f, 0.65f, 0.9f)},
	                      {"Chest", Point3(2.5f, 5, 0), Point3(2, 1.2f, 1), Point3(0.4f, 0.8f, 0.4f)}};
	for (const CBox& b : boxes)
	{
		INode* n = addNode(ip, b.Name, boxMesh(b.Lo, b.Size));
		n->SetMtl(lightmapMaterial(ip, b.Name, woodTexture, b.Colour));
		scene.Meshes.push_back(b.Name);
	}

	// One omni light over the room, its attenuation past the walls, casting shadows.
	auto* light = new GenLight(Class_ID(0x1011, 0), OMNI_LIGHT);
	INode* lamp = addNode(ip, "Lamp", light);
	lamp->SetNodeTM(0, TransMatrix(Point3(6.f, 6.5f, 5.f)));
	IParamBlock2* b = light->GetParamBlock(0);
	b->SetValue(GenLight::PUseAtten, 0, 1);
	b->SetValue(GenLight::PAttenFarStart, 0, 20.f);
	b->SetValue(GenLight::PAttenFarEnd, 0, 40.f);
	b->SetValue(GenLight::PCastShadows, 0, 1);
	b->SetValue(GenLight::PColor, 0, Point3(1, 0.95f, 0.85f));
	scene.Light = lamp->GetName();

	// The walkable floor for the collision export: a copy flagged as collision mesh.
	INode* ground = addNode(ip, "Ground", floorMesh(size, 4));
	CExportVyx::setScriptAppData(*ground, VYX3D_APPDATA_COLLISION, 1);
	CExportVyx::setScriptAppData(*ground, VYX3D_APPDATA_INSTANCE_GROUP_NAME, std::string("room"));
	scene.Collision = ground->GetName();

	// The pillar's collision box for the movement system, at the pillar's middle.
	INode* block = ip->CreateObjectNode(new PacsPrimitiveObject(PACS_BOX_CLASS_ID));
	block->SetName("PillarBlock");
	block->SetNodeTM(0, TransMatrix(Point3(5.5f, 2.5f, 1.5f)));
	scene.Primitive = block->GetName();
	return scene;
}

} // namespace VXDEMO
