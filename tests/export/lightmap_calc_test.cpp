// The shadow world, lumel lighting, lightmap files and the lightmap calculation of a node.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "bench_room.h"
#include "export_fixture.h"
#include "export_lightmap_calc.h"
#include "export_lightmap_file.h"
#include "export_lightmap_light.h"
#include "export_lightmap_lumel.h"
#include "export_lightmap_workers.h"
#include "export_lightmap_world.h"
#include "heap_peak.h"
#include "host/light.h"
#include "text_log_capture.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

// A lightmapped square of side size on z = 0, its UV2 the xy position over twice the side.
struct SLitQuad
{
	CMesh::CMeshBuild Mesh;
	CMeshBase::CMeshBaseBuild Base;

	explicit SLitQuad(float size = 4.f, CMaterial::TShader shader = CMaterial::LightMap)
	{
		Mesh.Vertices = {CVector(0, 0, 0), CVector(size, 0, 0), CVector(size, size, 0), CVector(0, size, 0)};
		const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
		for (const auto& f : faces)
		{
			CMesh::CFace face;
			for (int k = 0; k < 3; ++k)
			{
				CMesh::CCorner& c = face.Corner[k];
				c.Vertex = f[k];
				c.Normal = CVector(0, 0, 1);
				c.TexCoords[1].U = Mesh.Vertices[size_t(f[k])].x / (2 * size);
				c.TexCoords[1].V = Mesh.Vertices[size_t(f[k])].y / (2 * size);
			}
			Mesh.Faces.push_back(face);
		}
		CMaterial m;
		m.initLit();
		m.setShader(shader);
		m.setDiffuse(CRGBA(255, 255, 255, 255));
		Base.Materials.push_back(m);
		Base.bRcvShadows = true;
		Base.bCastShadows = true;
	}

	// The lightmap pixel under the world point (x, y) of the square.
	CRGBA pixel(const ITexture& t, float x, float y, float size = 4.f) const
	{
		const CUVW& c0 = Mesh.Faces[0].Corner[0].TexCoords[1]; // vertex (0, 0)
		const CUVW& c2 = Mesh.Faces[0].Corner[2].TexCoords[1]; // vertex (size, size)
		const float u = c0.U + (c2.U - c0.U) * x / size, v = c0.V + (c2.V - c0.V) * y / size;
		const uint32 col = uint32(u * float(t.getWidth())), row = uint32(v * float(t.getHeight()));
		return t.getPixelColor(sint32(col), sint32(row));
	}
};

class LightmapCalcTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		static int counter = 0;
		Dir = VXTEST::workDir() / ("lightmaps_" + std::to_string(++counter));
		std::filesystem::create_directories(Dir);
		Options.LightmapPath = Dir.string();
		Options.Shadow = true;
		Options.LumelSize = 0.25f;
		Ip.SetCurFile((Dir / "Castle.max").string());
	}
	void TearDown() override
	{
		theExportOrigin = CVector(0, 0, 0);
		theLightmapOptions = CExportOptions();
		CExportTest::TearDown();
	}

	static TriObject* quadObject(const Point3& a, const Point3& b, const Point3& c, const Point3& d)
	{
		TriObject* t = CreateNewTriObject();
		Mesh& m = t->GetMesh();
		m.setNumVerts(4);
		m.setVert(0, a);
		m.setVert(1, b);
		m.setVert(2, c);
		m.setVert(3, d);
		m.setNumFaces(2);
		m.faces[0].setVerts(0, 1, 2);
		m.faces[1].setVerts(0, 2, 3);
		return t;
	}
	// A horizontal square at height z over [x0, x1] x [y0, y1].
	INode* occluder(const char* name, float x0, float y0, float x1, float y1, float z)
	{
		return addNode(name, quadObject(Point3(x0, y0, z), Point3(x1, y0, z), Point3(x1, y1, z), Point3(x0, y1, z)));
	}
	INode* omni(const char* name, const Point3& pos, bool shadows = true)
	{
		auto* l = new GenLight(Class_ID(0x77, 0), OMNI_LIGHT);
		INode* n = addNode(name, l);
		n->SetNodeTM(0, TransMatrix(pos));
		IParamBlock2* b = l->GetParamBlock(0);
		b->SetValue(GenLight::PUseAtten, 0, 1);
		b->SetValue(GenLight::PAttenFarStart, 0, 100.f);
		b->SetValue(GenLight::PAttenFarEnd, 0, 200.f);
		b->SetValue(GenLight::PCastShadows, 0, shadows ? 1 : 0);
		b->SetValue(GenLight::PColor, 0, Point3(1, 1, 1));
		return n;
	}
	static SExportLight pointLight(const CVector& pos, float end = 200.f)
	{
		SExportLight l;
		l.Type = SExportLight::PointLight;
		l.Position = pos;
		l.AttenuationStart = 100.f;
		l.AttenuationEnd = end;
		l.Diffuse = CRGBA(255, 255, 255, 255);
		l.Ambient = CRGBA(0, 0, 0, 0);
		l.CastShadows = true;
		return l;
	}
	CRayTraceWorld world() { return CRayTraceWorld(false, false, false, &Ip, "Vyx Export", nullptr); }
	CExportVyx exporter() { return CExportVyx(false, false, false, &Ip, "Vyx Export", &Options); }
	std::string path(const std::string& name) const { return (Dir / name).string(); }
	static std::string read(const std::string& file)
	{
		std::ifstream in(file, std::ios::binary);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	std::filesystem::path Dir;
	CExportOptions Options;
};

// Shadow world ----------------------------------------------------------------------------------

TEST_F(LightmapCalcTest, OpaqueOccluderBlocksAndCountsFromBothLightKinds)
{
	occluder("Roof", -1, -1, 1, 1, 2.5f);
	SExportLight point = pointLight(CVector(0, 0, 5));
	SExportLight sun;
	sun.Type = SExportLight::DirectionalLight;
	sun.Direction = CVector(0, 0, -1);
	sun.DirectionalRadius = 10.f;
	sun.CastShadows = true;
	SExportLight ambient;
	ambient.Type = SExportLight::AmbientLight;
	CRayTraceWorld w = world();
	w.build({point, sun, ambient}, CVector(0, 0, 0), false, {}, {});
	ASSERT_EQ(w.Nodes.size(), 1u);
	ASSERT_EQ(w.LightInfos.size(), 3u);
	EXPECT_EQ(w.LightInfos[0].Kind, 1u);
	EXPECT_EQ(w.LightInfos[1].Kind, 2u);
	EXPECT_EQ(w.LightInfos[2].Kind, 0u);
	EXPECT_EQ(w.Accelerators[2], nullptr);

	for (uint32 light : {0u, 1u})
	{
		SCOPED_TRACE(light);
		uint8 code = 0;
		EXPECT_EQ(w.traceShadow(CVector(0, 0, 0), light, code, false), CRGBAF(0, 0, 0, 0));
		EXPECT_EQ(code, 1);
		code = 255;
		w.traceShadow(CVector(0.2f, 0.1f, 0), light, code, false);
		EXPECT_EQ(code, 255);
		// Beside the occluder: nothing hit, the code stays.
		code = 0;
		EXPECT_EQ(w.traceShadow(CVector(3, 0, 0), light, code, false), CRGBAF(1, 1, 1, 1));
		EXPECT_EQ(code, 0);
	}
	uint8 code = 0;
	EXPECT_EQ(w.traceShadow(CVector(0, 0, 0), 2, code, false), CRGBAF(1, 1, 1, 1));
	// A soft-shadow disc of radius 0 takes the hard test instead of dividing by a zero area.
	EXPECT_EQ(w.traceShadow(CVector(0, 0, 0), 1, code, true), CRGBAF(0, 0, 0, 0));
}

TEST_F(LightmapCalcTest, CastersHoldWhatTheShadowsReadOfTheExportersBuilds)
{
	// A textured caster of two materials (face ids past them wrap), moved off its pivot, turned
	// and scaled, and a child of it: their corners, ids and first texture coordinates, and
	// their positions in the world, as the exporter's own builds give them; then both read
	// through the whole build, as nodes with a mesh interface file are (none usable here).
	TriObject* t = quadObject(Point3(0, 0, 1), Point3(2, 0, 1), Point3(2, 3, 1.5f), Point3(0, 3, 1));
	Mesh& m = t->GetMesh();
	m.setNumFaces(4, TRUE);
	m.faces[2].setVerts(1, 2, 3);
	m.faces[3].setVerts(3, 1, 0);
	const int ids[4] = {0, 1, 2, 5};
	for (int f = 0; f < 4; ++f)
		m.faces[size_t(f)].setMatID((unsigned short)ids[f]);
	m.setMapSupport(1);
	m.setNumMapVerts(1, 4);
	m.setNumMapFaces(1, 4);
	for (int v = 0; v < 4; ++v)
		m.Map(1).tv[size_t(v)] = Point3(0.1f + 0.3f * float(v), 0.7f - 0.2f * float(v), 0);
	for (int f = 0; f < 4; ++f)
		m.Map(1).tf[size_t(f)] = TVFace(m.faces[size_t(f)].v[0], m.faces[size_t(f)].v[1], m.faces[size_t(f)].v[2]);
	INode* textured = addNode("Textured", t);
	textured->SetNodeTM(0, RotateZMatrix(0.3f) * ScaleMatrix(Point3(1.5f, 1, 2)) * TransMatrix(Point3(3, 1, 2)));
	textured->SetObjOffset(TransMatrix(Point3(0.5f, -0.25f, 0)));
	INode* child =
	    addNode("Child", quadObject(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0.2f), Point3(0, 1, 0)), textured);
	child->SetNodeTM(0, RotateZMatrix(-0.7f) * TransMatrix(Point3(-1, 2, 4)));
	BitmapTex map;
	map.AddParamBlock(0, "map");
	param(map, "apply", TYPE_BOOL, 0);
	map.SetMapName("bricks.tga");
	std::unique_ptr<Mtl> multi(NewDefaultMultiMtl()), subs[2];
	multi->SetNumSubMtls(2);
	for (int i = 0; i < 2; ++i)
	{
		subs[i] = std::make_unique<Mtl>(Class_ID(2, 0));
		subs[i]->SetSubTexmap(ID_DI, &map);
		subs[i]->AddParamBlock(0, "mtl");
		subs[i]->GetParamBlock(0)->AddParam(ParamID(1), "mapEnables", TYPE_BOOL_TAB, 12);
		subs[i]->GetParamBlock(0)->SetValue(ParamID(1), 0, 1, ID_DI);
		multi->SetSubMtl(i, subs[i].get());
	}
	textured->SetMtl(multi.get());

	const CVector offset(-2, 1, 0.5f);
	size_t mapped = 0;
	for (const char* file : {"", "none.vxs"})
	{
		SCOPED_TRACE(file);
		for (INode* n : {textured, child})
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INTERFACE_FILE, std::string(file));
		CRayTraceWorld w = world();
		w.build({pointLight(CVector(0, 0, 8))}, offset, false, {}, {});
		ASSERT_EQ(w.Nodes, (std::vector<INode*>{textured, child}));
		for (size_t n = 0; n < w.Nodes.size(); ++n)
		{
			SCOPED_TRACE(n);
			CExportVyx e = exporter();
			CMeshBase::CMeshBaseBuild* b = nullptr;
			std::unique_ptr<CMesh::CMeshBuild> full(e.buildNodeMeshBuild(*w.Nodes[n], 0, b, CMatrix()));
			std::unique_ptr<CMeshBase::CMeshBaseBuild> fullBase(b);
			const SCasterMesh& caster = *w.Meshes[n];
			EXPECT_EQ(w.MeshBaseBuilds[n]->Materials.size(), fullBase->Materials.size());
			CMatrix toWorld = getMeshWorldMatrix(*full, getWorldPlacement(*w.Nodes[n], 0));
			toWorld.setPos(toWorld.getPos() + offset);
			ASSERT_EQ(caster.Vertices.size(), full->Vertices.size());
			for (size_t v = 0; v < full->Vertices.size(); ++v)
				EXPECT_EQ(caster.Vertices[v], toWorld.mulPoint(full->Vertices[v])) << v;
			ASSERT_EQ(caster.Faces.size(), full->Faces.size());
			for (size_t f = 0; f < full->Faces.size(); ++f)
			{
				EXPECT_EQ(caster.Faces[f].MaterialId, full->Faces[f].MaterialId) << f;
				for (int c = 0; c < 3; ++c)
				{
					const SCasterFace& a = caster.Faces[f];
					const CMesh::CCorner& x = full->Faces[f].Corner[c];
					EXPECT_EQ(a.Vertex[c], x.Vertex);
					EXPECT_EQ(a.U[c], x.TexCoords[0].U);
					EXPECT_EQ(a.V[c], x.TexCoords[0].V);
					mapped += x.TexCoords[0].U != 0.f;
				}
			}
		}
	}
	EXPECT_GT(mapped, 6u);
	textured->SetMtl(nullptr);
}

TEST_F(LightmapCalcTest, PortalsClustersAndNonCastingNodesCastNothing)
{
	struct SCase
	{
		const char* What;
		int Accel;
		bool CastShadows;
		bool Excluded;
		bool ExcludedByLight;
	};
	const SCase cases[] = {{"portal", 1, true, false, false},
	                       {"cluster", 2, true, false, false},
	                       {"no shadow cast", 32, false, false, false},
	                       {"excluded node", 32, true, true, false},
	                       {"excluded by the light", 32, true, false, true}};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.What);
		Ip.ResetScene();
		INode* roof = occluder("Roof", -1, -1, 1, 1, 2.5f);
		CExportVyx::setScriptAppData(*roof, VYX3D_APPDATA_ACCEL, c.Accel);
		roof->SetCastShadows(c.CastShadows);
		SExportLight light = pointLight(CVector(0, 0, 5));
		SExportLight other = light;
		if (c.ExcludedByLight)
			light.ExcludedNodes.insert("Roof");
		CRayTraceWorld w = world();
		CRayTraceWorld::TNodeSet excluded;
		if (c.Excluded)
			excluded.insert(roof);
		w.build({light, other}, CVector(0, 0, 0), false, excluded, {});
		uint8 code = 0;
		EXPECT_EQ(w.traceShadow(CVector(0, 0, 0), 0, code, false), CRGBAF(1, 1, 1, 1));
		EXPECT_EQ(code, 0);
		// The other light still sees the roof when only the first excludes it.
		EXPECT_EQ(w.traceShadow(CVector(0, 0, 0), 1, code, false).R, c.ExcludedByLight ? 0.f : 1.f);
	}
}

TEST_F(LightmapCalcTest, SelectedWorldHoldsForcedMeshesAndTheRayStopsShortOfTheLumel)
{
	INode* forced = occluder("Forced", -1, -1, 1, 1, 2.5f);
	occluder("Unselected", 4, 4, 6, 6, 2.5f);
	INode* empty = addNode("Empty", nullptr);
	INode* far = occluder("Far", 1000, 1000, 1001, 1001, 0);
	CRayTraceWorld w = world();
	w.build({pointLight(CVector(0, 0, 5), 10.f)}, CVector(0, 0, 0), true, {}, {forced, empty, far});
	EXPECT_EQ(w.Nodes, std::vector<INode*>{forced});

	// A floor through the lumel, facing the light, does not shadow it.
	Ip.ResetScene();
	occluder("Floor", -1, -1, 1, 1, 0);
	CRayTraceWorld floor = world();
	floor.build({pointLight(CVector(0, 0, 5))}, CVector(0, 0, 0), false, {}, {});
	ASSERT_EQ(floor.Nodes.size(), 1u);
	uint8 code = 0;
	EXPECT_EQ(floor.traceShadow(CVector(0.2f, 0.3f, 0), 0, code, false), CRGBAF(1, 1, 1, 1));
}

TEST_F(LightmapCalcTest, TranslucentFacesAttenuateAndTint)
{
	// One triangle over the origin, hit by the segment from (0, 0, 5) down to the origin.
	SCasterMesh mesh;
	mesh.Vertices = {CVector(-1, -1, 1), CVector(1, -1, 1), CVector(0, 2, 1)};
	SCasterFace face;
	for (int k = 0; k < 3; ++k)
		face.Vertex[k] = k;
	mesh.Faces.push_back(face);
	auto redTexture = [](uint8 alpha)
	{
		auto* t = new CTextureFile;
		t->resize(1, 1, CBitmap::RGBA);
		uint8* p = &t->getPixels(0)[0];
		p[0] = 255, p[1] = 0, p[2] = 0, p[3] = alpha;
		return t;
	};
	struct SCase
	{
		const char* What;
		bool Blend, Stained;
		uint8 Opacity;
		int TextureAlpha; // -1: no texture
		CRGBAF Factor;
		uint8 Code;
	};
	const float k = 1.f - 128.f / 255.f;
	const float half = 128.f / 255.f;
	const SCase cases[] = {
	    {"opaque", false, false, 255, -1, CRGBAF(0, 0, 0, 0), 4},
	    {"blended", true, false, 128, -1, CRGBAF(k, k, k, k), 255},
	    {"stained glass", true, true, 255, 128,
	     CRGBAF(1 - half, (1 - half) * (1 - half), (1 - half) * (1 - half), (1 - half) * (1 - half * (1 - half))), 255},
	    {"stained glass, opaque texel", true, true, 255, 255, CRGBAF(0, 0, 0, 0), 255},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.What);
		CMeshBase::CMeshBaseBuild base;
		CMaterial m;
		m.initLit();
		m.setDiffuse(CRGBA(255, 255, 255, 255));
		m.setOpacity(c.Opacity);
		m.setBlend(c.Blend);
		m.setStainedGlassWindow(c.Stained);
		if (c.TextureAlpha >= 0)
			m.setTexture(0, redTexture(uint8(c.TextureAlpha)));
		base.Materials.push_back(m);
		CRayTraceWorld w = world();
		CRGBAF factor(1, 1, 1, 1);
		uint8 code = 3;
		w.attenuateByFace(factor, SGridCell{&mesh.Faces[0], &mesh, &base}, CVector(0, 0, 5), CVector(0, 0, 0), code);
		EXPECT_NEAR(factor.R, c.Factor.R, 1e-5f);
		EXPECT_NEAR(factor.G, c.Factor.G, 1e-5f);
		EXPECT_NEAR(factor.B, c.Factor.B, 1e-5f);
		EXPECT_NEAR(factor.A, c.Factor.A, 1e-5f);
		EXPECT_EQ(code, c.Code);
		// A segment that misses the triangle changes nothing.
		CRGBAF missed(1, 1, 1, 1);
		w.attenuateByFace(missed, SGridCell{&mesh.Faces[0], &mesh, &base}, CVector(5, 5, 5), CVector(5, 5, 0), code);
		EXPECT_EQ(missed, CRGBAF(1, 1, 1, 1));
	}
	// Half-transparent red at alpha 0.5 turns white into (0.5, 0.25, 0.25, 0.375) (to 8-bit precision).
	EXPECT_NEAR(cases[2].Factor.R, 0.5f, 0.01f);
	EXPECT_NEAR(cases[2].Factor.G, 0.25f, 0.01f);
	EXPECT_NEAR(cases[2].Factor.A, 0.375f, 0.01f);
}

// Lumel lighting ----------------------------------------------------------------------------------

TEST_F(LightmapCalcTest, LumelLightOfPointDirectionalSpotAndAmbientLights)
{
	CRayTraceWorld w = world();
	auto light = [](uint32 type, const CVector& pos, float start, float end)
	{
		SExportLight l;
		l.Type = type;
		l.Position = pos;
		l.Direction = CVector(0, 0, -1);
		l.AttenuationStart = start;
		l.AttenuationEnd = end;
		l.Diffuse = CRGBA(255, 255, 255, 255);
		l.Ambient = CRGBA(51, 51, 51, 255);
		return l;
	};
	struct SCase
	{
		const char* What;
		SExportLight Light;
		CVector Normal;
		bool TwoSided;
		float Expected; // red channel
	};
	SExportLight spot = light(SExportLight::SpotLight, CVector(0, 0, 5), 100, 200);
	spot.Hotspot = 0.1f;
	spot.Falloff = 0.3f;
	const float spotAngle = std::atan(1.f / 5.f);
	const float spotAtt = 1.f - (spotAngle - 0.1f) / 0.2f;
	const CVector toSpot = CVector(-1, 0, 5).normed();
	SExportLight narrow = spot;
	narrow.Falloff = 0.15f;
	SExportLight flat = light(SExportLight::PointLight, CVector(0, 0, 10), 10, 10);
	const SCase cases[] = {
	    {"point at 5, attenuation 2 to 10", light(SExportLight::PointLight, CVector(0, 0, 5), 2, 10), CVector(0, 0, 1),
	     false, 0.625f + 0.625f * 0.2f},
	    {"point at 1", light(SExportLight::PointLight, CVector(0, 0, 1), 2, 10), CVector(0, 0, 1), false, 1.2f},
	    {"point at 11", light(SExportLight::PointLight, CVector(0, 0, 11), 2, 10), CVector(0, 0, 1), false, 0.f},
	    {"behind a single-sided face", light(SExportLight::PointLight, CVector(0, 0, -1), 2, 10), CVector(0, 0, 1),
	     false, 0.2f},
	    {"behind a double-sided face", light(SExportLight::PointLight, CVector(0, 0, -1), 2, 10), CVector(0, 0, 1),
	     true, 1.2f},
	    {"directional", light(SExportLight::DirectionalLight, CVector(0, 0, 0), 0, 0), CVector(0, 0, 1), false, 1.2f},
	    {"spot between hotspot and falloff", spot, CVector(0, 0, 1), false, spotAtt * (0.2f + toSpot.z)},
	    {"spot beyond the falloff", narrow, CVector(0, 0, 1), false, 0.f},
	    {"ambient light", light(SExportLight::AmbientLight, CVector(0, 0, 0), 0, 0), CVector(0, 0, -1), false, 0.2f},
	    // An end not above the start: full up to the start, nothing beyond, never 0 / 0.
	    {"end equal to start, at the end", flat, CVector(0, 0, 1), false, 1.2f},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.What);
		uint8 code = 0;
		const CVector at = std::string(c.What).find("spot") == 0 ? CVector(1, 0, 0) : CVector(0, 0, 0);
		const CRGBAF r = computeLumelLight(at, at, c.Normal, {0}, {c.Light}, w, c.TwoSided, true, code);
		EXPECT_NEAR(r.R, c.Expected, 1e-4f);
		EXPECT_TRUE(std::isfinite(r.G));
	}

	// Two white lights at multiplier 1.5 saturate each channel at 2.0.
	SExportLight strong = light(SExportLight::PointLight, CVector(0, 0, 1), 2, 10);
	strong.Multiplier = 1.5f;
	uint8 code = 0;
	const CRGBAF sum = computeLumelLight(CVector(0, 0, 0), CVector(0, 0, 0), CVector(0, 0, 1), {0, 1}, {strong, strong},
	                                     w, false, true, code);
	EXPECT_EQ(sum.R, 2.f);
	EXPECT_EQ(sum.G, 2.f);
	EXPECT_EQ(sum.B, 2.f);
}

// The masks, shadow codes and every bit of the lumels' colours alike.
void expectSameBits(const SLightmapPlane& threaded, const SLightmapPlane& plain)
{
	EXPECT_EQ(threaded.Mask, plain.Mask);
	EXPECT_EQ(threaded.ShadowCodes, plain.ShadowCodes);
	ASSERT_EQ(threaded.LumelColors.size(), plain.LumelColors.size());
	for (size_t i = 0; i < plain.LumelColors.size(); ++i)
		EXPECT_EQ(std::memcmp(&threaded.LumelColors[i], &plain.LumelColors[i], sizeof(CRGBAF)), 0) << i;
}

// The plane lit as the one plane of a set for the sun alone, on the workers' threads; prepare: the
// set's PrepareBand. walkedAhead: its faces and borders walked before the lights are given, as
// before the shadow world is built.
void lightSetOnThreads(SLightmapPlane& plane, const SLitQuad& quad, const SExportLight& sun, CRayTraceWorld& w,
                       CLumelWorkers& workers, std::function<void(size_t, size_t)> prepare = {},
                       bool walkedAhead = false)
{
	const std::vector<uint32> group = {0};
	SLumelPlaneSet set;
	set.Planes = {&plane};
	set.Group = &group;
	set.PrepareBand = std::move(prepare);
	if (!walkedAhead)
	{
		lightPlaneSet(quad.Base, set, quad.Mesh.Vertices, CMatrix(), {sun}, 0, w, workers);
		return;
	}
	CPlaneSetPass pass(quad.Base, set, quad.Mesh.Vertices, CMatrix(), 0, workers);
	pass.walk(true);
	pass.light({sun}, w);
}

// The square's two faces as one plane of 16 x 16 lumels under a white sun, and the plain passes
// that light it.
struct SSunLitPlane
{
	SLitQuad Quad;
	TLMFaceList Faces = {&Quad.Mesh.Faces[0], &Quad.Mesh.Faces[1]};
	SLightmapPlane Plane;
	SExportLight Sun;

	SSunLitPlane()
	{
		EXPECT_TRUE(normalizeGroupUV2(0.25, Quad.Mesh.Vertices, Faces.begin(), 2));
		Plane.buildFromFaces(Faces.begin(), 2);
		Sun.Type = SExportLight::DirectionalLight;
		Sun.Direction = CVector(0, 0, -1);
		Sun.Diffuse = CRGBA(255, 255, 255, 255);
	}
	void lightPlainly(CRayTraceWorld& w)
	{
		lightPlaneFaces(Quad.Mesh, Quad.Base, Plane, Quad.Mesh.Vertices, CMatrix(), {0}, {Sun}, 0, w);
		std::vector<SLightmapPlane*> planes = {&Plane};
		lightPlaneBorders(Quad.Mesh, Quad.Base, planes, 1, Quad.Mesh.Vertices, CMatrix(), {0}, {Sun}, 0, w);
	}
};

TEST_F(LightmapCalcTest, FacePassKeepsTheFirstFaceAndBorderPassFillsAroundTheFaces)
{
	SSunLitPlane lit;
	CRayTraceWorld w = world();
	lit.lightPlainly(w);
	const SLightmapPlane& plane = lit.Plane;
	uint32 faceLit = 0, border = 0;
	for (size_t i = 0; i < plane.Mask.size(); ++i)
	{
		EXPECT_NE(plane.Mask[i], 1) << i; // nothing left to compute
		if (plane.Mask[i] == 2)
		{
			++faceLit;
			EXPECT_FLOAT_EQ(plane.LumelColors[i].R, 1.f);
		}
		if (plane.Mask[i] == 4)
		{
			++border;
			EXPECT_EQ(plane.LumelColors[i].A, 1.f);
		}
	}
	EXPECT_EQ(faceLit, 16u * 16u);
	EXPECT_GT(border, 0u);
}

TEST_F(LightmapCalcTest, PlaneSetOnThreadsPreparesEachBandOnceGivesThePlainPassesBitsAndThrowsAJobsError)
{
	SSunLitPlane lit;
	SLightmapPlane threaded = lit.Plane, failing = lit.Plane;
	CRayTraceWorld w = world();
	lit.lightPlainly(w);
	const SLightmapPlane& plain = lit.Plane;
	const SLitQuad& quad = lit.Quad;
	const SExportLight& sun = lit.Sun;

	CLumelWorkers workers(4, [] {});
	const uint32 bands = (threaded.Height + LumelBandRows - 1) / LumelBandRows;
	for (const bool walkedAhead : {false, true})
	{
		SCOPED_TRACE(walkedAhead ? "walked ahead" : "walked as lit");
		SLightmapPlane lit = threaded, failed = failing;
		std::vector<std::atomic<int>> prepared(bands);
		lightSetOnThreads(
		    lit, quad, sun, w, workers,
		    [&](size_t p, size_t b)
		    {
			    EXPECT_EQ(p, 0u);
			    ++prepared.at(b);
		    },
		    walkedAhead);
		for (uint32 b = 0; b < bands; ++b)
			EXPECT_EQ(prepared[b].load(), 1) << b;
		expectSameBits(lit, plain);

		try
		{
			lightSetOnThreads(
			    failed, quad, sun, w, workers,
			    [&](size_t, size_t b)
			    {
				    if (b == 2)
					    throw Exception("band 2");
			    },
			    walkedAhead);
			ADD_FAILURE() << "no error";
		}
		catch (const Exception& e)
		{
			EXPECT_STREQ(e.what(), "band 2");
		}
	}
}

TEST_F(LightmapCalcTest, PlaneSetOnThreadsAddsEachLumelsBorderSamplesInThePlainOrder)
{
	// A grid of 6 x 6 squares with slanted lightmap corners and a colour at random on every
	// corner: lumels around the faces take several unequal samples from faces of several walk
	// blocks, which float sums keep apart only in the plain pass's order.
	SLitQuad quad;
	CMesh::CMeshBuild& mesh = quad.Mesh;
	constexpr int N = 6;
	mesh.Vertices.clear();
	mesh.Faces.clear();
	for (int j = 0; j <= N; ++j)
		for (int i = 0; i <= N; ++i)
			mesh.Vertices.push_back(CVector(float(i), float(j), 0));
	uint32 seed = 5;
	auto random = [&]
	{
		seed = seed * 1103515245u + 12345u;
		return (seed >> 8) & 0xffff;
	};
	for (int j = 0; j < N; ++j)
		for (int i = 0; i < N; ++i)
			for (const std::array<int, 3>& t : {std::array<int, 3>{0, 1, N + 2}, std::array<int, 3>{0, N + 2, N + 1}})
			{
				CMesh::CFace face;
				for (int k = 0; k < 3; ++k)
				{
					CMesh::CCorner& c = face.Corner[k];
					c.Vertex = j * (N + 1) + i + t[size_t(k)];
					c.Normal = CVector(0, 0, 1);
					const CVector& v = mesh.Vertices[size_t(c.Vertex)];
					c.TexCoords[1].U = (v.x + float(random() % 64) / 256.f) / 8.f;
					c.TexCoords[1].V = (v.y + float(random() % 64) / 256.f) / 8.f;
					c.Color = CRGBA(uint8(random()), uint8(random()), uint8(random()), 255);
				}
				mesh.Faces.push_back(face);
			}
	TLMFaceList faces;
	for (CMesh::CFace& f : mesh.Faces)
		faces.push_back(&f);
	ASSERT_TRUE(normalizeGroupUV2(0.25, mesh.Vertices, faces.begin(), uint32(faces.size())));
	SLightmapPlane plain;
	plain.buildFromFaces(faces.begin(), uint32(faces.size()));
	SLightmapPlane threaded = plain, walkedAhead = plain;
	SExportLight sun;
	sun.Type = SExportLight::DirectionalLight;
	sun.Direction = CVector(0.3f, 0.2f, -1).normed();
	sun.Diffuse = CRGBA(255, 255, 255, 255);
	CRayTraceWorld w = world();
	lightPlaneFaces(mesh, quad.Base, plain, mesh.Vertices, CMatrix(), {0}, {sun}, 0, w);
	std::vector<SLightmapPlane*> planes = {&plain};
	lightPlaneBorders(mesh, quad.Base, planes, 1, mesh.Vertices, CMatrix(), {0}, {sun}, 0, w);

	CLumelWorkers workers(4, [] {});
	lightSetOnThreads(threaded, quad, sun, w, workers);
	expectSameBits(threaded, plain);
	lightSetOnThreads(walkedAhead, quad, sun, w, workers, {}, true);
	expectSameBits(walkedAhead, plain);
}

TEST_F(LightmapCalcTest, APlaneSetCostsItsOwnFacesNotTheWholeMeshsVertices)
{
	// One smoothing group of a mesh of many: its two faces name 4 of the mesh's million vertices.
	// Its lumels are those it gets alone, and its border walk asks the heap for no table over
	// the other vertices (each group of the mesh would ask for one again).
	SSunLitPlane alone, inMesh;
	inMesh.Quad.Mesh.Vertices.resize(1000000, CVector(0, 0, 0));
	CRayTraceWorld w = world();
	CLumelWorkers workers(4, [] {});
	lightSetOnThreads(alone.Plane, alone.Quad, alone.Sun, w, workers);
	size_t asked = 0;
	{
		const VXTEST::CHeapPeak heap;
		lightSetOnThreads(inMesh.Plane, inMesh.Quad, inMesh.Sun, w, workers);
		asked = heap.allocated();
	}
	expectSameBits(inMesh.Plane, alone.Plane);
	EXPECT_LT(asked, size_t(1) << 20);
}

TEST_F(LightmapCalcTest, AFaceThinnerThanALumelLightsItsBorderLumelsAsItStands)
{
	// A triangle of half a square metre whose lightmap triangle is 3 lumels long and 0.08 high,
	// lit from above: every point of it faces the light (its normals turn from straight up to 37
	// degrees) and lies within 3 of the point light, and so does the face extended by its own
	// size. The lumels above and below it take border samples only; extended as far as they lie
	// in its lightmap space, they would stand metres off the mesh with a normal turned past the
	// horizontal, black.
	SLitQuad quad;
	CMesh::CMeshBuild& mesh = quad.Mesh;
	mesh.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)};
	mesh.Faces.resize(1);
	const double uv[3][2] = {{1.0, 1.0}, {4.0, 1.0}, {1.0, 1.08}};
	const CVector normals[3] = {CVector(0, 0, 1), CVector(0, 0, 1), CVector(0.6f, 0, 0.8f)};
	for (int k = 0; k < 3; ++k)
	{
		CMesh::CCorner& c = mesh.Faces[0].Corner[k];
		c.Vertex = k;
		c.Normal = normals[k];
		c.TexCoords[1].U = float(uv[k][0]);
		c.TexCoords[1].V = float(uv[k][1]);
	}
	TLMFaceList faces = {&mesh.Faces[0]};
	SLightmapPlane made;
	made.buildFromFaces(faces.begin(), 1);

	SExportLight sun;
	sun.Type = SExportLight::DirectionalLight;
	sun.Direction = CVector(0, 0, -1);
	sun.Diffuse = CRGBA(255, 255, 255, 255);
	SExportLight lamp = sun;
	lamp.Type = SExportLight::PointLight;
	lamp.Position = CVector(0.3f, 0.3f, 2.f);
	lamp.AttenuationStart = 3.f;
	lamp.AttenuationEnd = 4.f;
	CRayTraceWorld w = world();
	CLumelWorkers workers(4, [] {});
	for (const SExportLight& light : {sun, lamp})
	{
		SCOPED_TRACE(light.Type == SExportLight::PointLight ? "point light" : "sun");
		SLightmapPlane plain = made, threaded = made;
		lightPlaneFaces(mesh, quad.Base, plain, mesh.Vertices, CMatrix(), {0}, {light}, 0, w);
		std::vector<SLightmapPlane*> planes = {&plain};
		lightPlaneBorders(mesh, quad.Base, planes, 1, mesh.Vertices, CMatrix(), {0}, {light}, 0, w);
		lightSetOnThreads(threaded, quad, light, w, workers);
		expectSameBits(threaded, plain);
		uint32 used = 0;
		for (size_t i = 0; i < plain.Mask.size(); ++i)
			if (plain.Mask[i] != 0)
			{
				++used;
				EXPECT_GE(plain.LumelColors[i].R, 0.3f) << "lumel " << i % plain.Width << ", " << i / plain.Width;
				EXPECT_LE(plain.LumelColors[i].R, 1.f) << "lumel " << i % plain.Width << ", " << i / plain.Width;
			}
		EXPECT_GE(used, 4u);
	}
}

// Files -------------------------------------------------------------------------------------------

TEST_F(LightmapCalcTest, LightmapNamesAreOnePathComponent)
{
	EXPECT_EQ(getLightmapTextureName("Castle", "Wall 01", 0), "castle_wall_01_0.tga");
	EXPECT_EQ(getLightmapTextureName("Castle", "Wall 01", 12), "castle_wall_01_12.tga");
	EXPECT_EQ(getLightmapTextureName("Castle", "../up\\Wall/x", 1), "castle_.._up_wall_x_1.tga");
	EXPECT_EQ(getLightmapSceneBaseName(&Ip), "Castle");
	EXPECT_EQ(lightmapDirectory("c:\\temp"), lightmapDirectory("c:\\temp\\"));
	EXPECT_EQ(lightmapDirectory("/tmp/lm"), "/tmp/lm/");

	COFile log;
	createLightmapLog(log, Dir.string(), "Castle", "Wall/01");
	ASSERT_TRUE(log.isOpen());
	SExportLight a, b;
	a.Name = "Lamp";
	a.LightGroup = 1;
	a.AnimationName = "flicker";
	b.Name = "Sun";
	appendLightmapLog(log, "/lm/castle_wall_01_0.tga", {0, 1, 7}, {a, b});
	log.close();
	EXPECT_EQ(read(path("Castle_Wall_01.txt")), "/lm/castle_wall_01_0.tga :\n"
	                                            "\tLamp (group 1, animation \"flicker\")\n"
	                                            "\tSun (group 0, animation \"\")\n");

	// A log that cannot open is a warning; the writes to it are warnings too.
	VXTEST::CTextLogCapture capture;
	COFile closed;
	createLightmapLog(closed, path("missing/dir"), "Castle", "Wall");
	EXPECT_FALSE(closed.isOpen());
	EXPECT_TRUE(capture.contains("for writing."));
	appendLightmapLog(closed, "x.tga", {}, {});
	EXPECT_TRUE(capture.contains("Error writing the file : "));
}

// Exporting each node of a large scene, none of which has lightmaps on disk, looks for no
// namesake among the other nodes.
TEST_F(LightmapCalcTest, DeleteLMWithNoLightmapsIsNoWalkOfTheScene)
{
	constexpr int Count = 3000;
	std::vector<INode*> nodes;
	for (int i = 0; i < Count; ++i)
		nodes.push_back(addNode(("Crate " + std::to_string(i)).c_str(), mesh()));
	std::ofstream(path("castle_crate_7_0.tga")) << "x";
	CExportVyx e = exporter();
	const uint64_t before = ChildNodesGot();
	for (INode* n : nodes)
		e.deleteLM(*n);
	EXPECT_LT(ChildNodesGot() - before, 10u * Count);
	EXPECT_FALSE(std::filesystem::exists(path("castle_crate_7_0.tga")));
}

TEST_F(LightmapCalcTest, DeleteLMRemovesExactlyTheNodesLightmaps)
{
	const std::vector<std::string> ours = {"castle_wall_01_0.tga", "castle_wall_01_7.tga"};
	const std::vector<std::string> others = {"castle_wall_01_8.tga", "Wall 010.tga", "castle_wall_02_0.tga",
	                                         "castle_wall_01_0.txt"};
	for (const std::string& n : ours)
		std::ofstream(path(n)) << "x";
	for (const std::string& n : others)
		std::ofstream(path(n)) << "x";
	INode* wall = addNode("Wall 01", mesh());
	exporter().deleteLM(*wall);
	for (const std::string& n : ours)
		EXPECT_FALSE(std::filesystem::exists(path(n))) << n;
	for (const std::string& n : others)
		EXPECT_TRUE(std::filesystem::exists(path(n))) << n;

	// An older export's lightmaps of the same prefix go before a new layer 0 is written.
	// Only the numbers 0 to 255 written plainly are theirs.
	const char* const kept[] = {"castle_wall_01_007.tga", "castle_wall_01_256.tga", "castle_wall_01_x.tga",
	                            "castle_wall_01_.tga", "castle_wall_01_2.tga.bak"};
	for (const char* n : kept)
		std::ofstream(path(n)) << "x";
	std::ofstream(path("castle_wall_01_200.tga")) << "x";
	std::ofstream(path("castle_wall_01_255.tga")) << "x";
	std::ofstream(path("castle_wall_01_0.tga")) << "old";
	deleteOlderLightmaps(path("castle_wall_01_0.tga"));
	// The one the new layer 0 is renamed over stays until then.
	EXPECT_TRUE(std::filesystem::exists(path("castle_wall_01_0.tga")));
	EXPECT_FALSE(std::filesystem::exists(path("castle_wall_01_8.tga")));
	EXPECT_FALSE(std::filesystem::exists(path("castle_wall_01_200.tga")));
	EXPECT_FALSE(std::filesystem::exists(path("castle_wall_01_255.tga")));
	EXPECT_TRUE(std::filesystem::exists(path("castle_wall_02_0.tga")));
	for (const char* n : kept)
		EXPECT_TRUE(std::filesystem::exists(path(n))) << n;
}

TEST_F(LightmapCalcTest, LightmapTextureRoundTripsAsTgaAndAFailedWriteWarns)
{
	CTextureFile texture;
	SLightmapPlane plane;
	plane.resize(3, 2);
	plane.Mask = {1, 1, 0, 1, 0, 1};
	for (size_t i = 0; i < plane.LumelColors.size(); ++i)
		plane.LumelColors[i] = CRGBAF(float(i) / 5.f, 1.5f, 0.999f, 1.f);
	writePlacedLayer(texture, 3, 2, {&plane}, 0);
	ASSERT_TRUE(writeLightmapTexture(texture, path("t_0.tga"), false));
	CIFile in;
	ASSERT_TRUE(in.open(path("t_0.tga")));
	CBitmap back;
	EXPECT_EQ(back.load(in), 32);
	ASSERT_EQ(back.getWidth(), 3u);
	ASSERT_EQ(back.getHeight(), 2u);
	for (sint32 y = 0; y < 2; ++y)
		for (sint32 x = 0; x < 3; ++x)
			EXPECT_EQ(back.getPixelColor(x, y), texture.getPixelColor(x, y)) << x << "," << y;
	EXPECT_EQ(texture.getPixelColor(0, 0), CRGBA(0, 255, 254, 255));
	EXPECT_EQ(texture.getPixelColor(2, 0).A, 0);

	// Truncated or corrupted, the file does not read as a lightmap.
	const std::string bytes = read(path("t_0.tga"));
	std::ofstream(path("cut.tga"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
	CIFile cut;
	ASSERT_TRUE(cut.open(path("cut.tga")));
	CBitmap partial;
	EXPECT_THROW(partial.load(cut), VXMISC::Exception);

	VXTEST::CTextLogCapture capture;
	EXPECT_FALSE(writeLightmapTexture(texture, path("no/such/dir/t_0.tga"), false));
	EXPECT_TRUE(capture.contains("Can't write the file "));
	EXPECT_TRUE(capture.contains("cannot open the file: No such file or directory"));
	// A write the system refuses (a full disk) is told with its cause; the lightmap kept.
	{
		VXTEST::CTextLogCapture full;
		{
			VXTEST::CFileSizeLimit limit(10);
			EXPECT_FALSE(writeLightmapTexture(texture, path("t_0.tga"), false));
		}
		EXPECT_TRUE(full.contains("Write Error in file"));
		EXPECT_TRUE(full.contains(": File too large"));
		EXPECT_EQ(read(path("t_0.tga")), bytes);
	}

	// Through a file opened ahead: the same bytes; one dropped unwritten leaves nothing, one
	// that could not be opened warns alike.
	{
		COFile ahead;
		ASSERT_TRUE(openLightmapFile(ahead, path("ahead_0.tga")));
		EXPECT_FALSE(std::filesystem::exists(path("ahead_0.tga")));
		ASSERT_TRUE(writeLightmapTexture(texture, path("ahead_0.tga"), false, {}, &ahead));
	}
	EXPECT_EQ(read(path("ahead_0.tga")), bytes);
	// The TGA made with the layer is written as it is: the same bytes.
	{
		CTextureFile layer;
		std::vector<uint8> made;
		writePlacedLayer(layer, 3, 2, {&plane}, 0, nullptr, nullptr, nullptr, &made);
		ASSERT_TRUE(writeLightmapTexture(layer, path("made_0.tga"), false, {}, nullptr, &made));
		EXPECT_EQ(read(path("made_0.tga")), bytes);
	}
	// Given the lightmap's size ahead, only its data is synced at the end; the bytes are the same
	// when the size given was not the lightmap's.
	for (const uint64 lumels : {3 * 2, 4 * 4})
	{
		COFile sized;
		ASSERT_TRUE(openLightmapFile(sized, path("sized_0.tga")));
		ASSERT_TRUE(sized.reserve(lightmapFileBytes(lumels)));
		static std::vector<std::string> steps;
		steps.clear();
		CFile::setSyncObserver([](const char* step, const std::string&) { steps.push_back(step); });
		const bool written = writeLightmapTexture(texture, path("sized_0.tga"), false, {}, &sized);
		CFile::setSyncObserver(nullptr);
		ASSERT_TRUE(written);
		EXPECT_EQ(read(path("sized_0.tga")), bytes);
		EXPECT_EQ(steps, (std::vector<std::string>{lumels == 3 * 2 ? "data sync" : "sync", "rename", "folder"}));
	}
	auto entries = [&]
	{ return std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()); };
	const auto before = entries();
	{
		COFile dropped;
		ASSERT_TRUE(openLightmapFile(dropped, path("dropped_0.tga")));
	}
	EXPECT_EQ(entries(), before);
	COFile missing;
	EXPECT_FALSE(openLightmapFile(missing, path("no/such/dir/t_1.tga")));
	VXTEST::CTextLogCapture again;
	EXPECT_FALSE(writeLightmapTexture(texture, path("no/such/dir/t_1.tga"), false, {}, &missing));
	EXPECT_TRUE(again.contains("Can't write the file "));
}

// The calculation -----------------------------------------------------------------------------

TEST_F(LightmapCalcTest, CalculateLMShadowsWritesBindsAndUnlights)
{
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5));
	occluder("Roof", -1, -1, 2, 5, 2.5f);
	// An older export's lightmaps: removed while the new one is written, which takes the place
	// of the first.
	for (const char* old : {"castle_wall_01_0.tga", "castle_wall_01_3.tga"})
		std::ofstream(path(old)) << "old";
	SLitQuad quad;
	CExportVyx e = exporter();
	ASSERT_TRUE(e.calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, true));
	EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_3.tga")));
	EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_0.tga.tmp0")));
	EXPECT_GT(read(path("castle_wall_01_0.tga")).size(), 100u);

	const CMaterial& m = quad.Base.Materials[0];
	ASSERT_EQ(m.getNumLightMaps(), 1u);
	const ITexture* texture = m.getLightMap(0);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(static_cast<const CTextureFile*>(texture)->getFileName(), "castle_wall_01_0.tga");
	EXPECT_TRUE(CFile::fileExists(path("castle_wall_01_0.tga")));
	EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_1.tga")));
	EXPECT_EQ(read(path("Castle_Wall 01.txt")),
	          lightmapDirectory(Dir.string()) + "castle_wall_01_0.tga :\n\tLamp (group 0, animation \"\")\n");

	// Under the roof black, beside it lit.
	for (float y : {0.6f, 2.f, 3.4f})
	{
		const CRGBA dark = quad.pixel(*texture, 0.6f, y), lit = quad.pixel(*texture, 3.4f, y);
		EXPECT_EQ(dark, CRGBA(0, 0, 0, 255)) << y;
		EXPECT_GT(lit.R, 150) << y;
		EXPECT_EQ(lit.A, 255);
	}
	for (const CMesh::CFace& f : quad.Mesh.Faces)
		for (const CMesh::CCorner& c : f.Corner)
		{
			EXPECT_GE(c.TexCoords[1].U, 0.f);
			EXPECT_LE(c.TexCoords[1].U, 1.f);
		}
	EXPECT_FALSE(m.isLighted());
	EXPECT_EQ(m.getShininess(), 10.f);
	EXPECT_EQ(m.getDiffuse(), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(m.getColor(), CRGBA(255, 255, 255, 255));
	EXPECT_TRUE(quad.Mesh.VertexFlags & 0x8);
	ASSERT_EQ(quad.Base.LightInfos.size(), 1u);
	EXPECT_EQ(quad.Base.LightInfos[0].LightGroup, 0u);
	ASSERT_EQ(quad.Base.LightInfos[0].Stages.size(), 1u);
	EXPECT_EQ(quad.Base.LightInfos[0].Stages[0].StageId, 0u);
}

// A scene drawn in centimetres (or at any smaller scale) is shadowed as the same scene in metres:
// a ball over a floor, lit from beside, at full size and at a hundredth of it.
TEST_F(LightmapCalcTest, ASceneAtAHundredthOfItsSizeIsShadowedAsAtFullSize)
{
	std::vector<CRGBA> lumels[2];
	int shadowed = 0;
	for (int k = 0; k < 2; ++k)
	{
		const float s = k == 0 ? 1.f : 0.01f;
		SCOPED_TRACE(s);
		Ip.ResetScene();
		const std::string name = "Wall 0" + std::to_string(k + 1);
		INode* wall = addNode(name.c_str(), nullptr);
		const Point3 lamp(2.6f * s, 2.3f * s, 3.5f * s);
		omni("Lamp", lamp);
		// A ball of 16 sides and 8 rings.
		const CVector centre(2 * s, 2 * s, 1.2f * s);
		const float radius = 0.5f * s;
		TriObject* ball = CreateNewTriObject();
		Mesh& m = ball->GetMesh();
		constexpr int sides = 16, rings = 8;
		m.setNumVerts(2 + sides * (rings - 1));
		m.setVert(0, Point3(centre.x, centre.y, centre.z - radius));
		m.setVert(1, Point3(centre.x, centre.y, centre.z + radius));
		for (int r = 1; r < rings; ++r)
			for (int a = 0; a < sides; ++a)
			{
				const float pitch = 3.1415927f * (float(r) / rings - 0.5f), yaw = 6.2831855f * float(a) / sides;
				m.setVert(2 + (r - 1) * sides + a, Point3(centre.x + radius * std::cos(pitch) * std::cos(yaw),
				                                          centre.y + radius * std::cos(pitch) * std::sin(yaw),
				                                          centre.z + radius * std::sin(pitch)));
			}
		std::vector<std::array<int, 3>> faces;
		for (int a = 0; a < sides; ++a)
		{
			const int b = (a + 1) % sides, low = 2, high = 2 + (rings - 2) * sides;
			faces.push_back({0, low + b, low + a});
			faces.push_back({1, high + a, high + b});
			for (int r = 0; r + 2 < rings; ++r)
			{
				const int v = 2 + r * sides;
				faces.push_back({v + a, v + b, v + sides + b});
				faces.push_back({v + a, v + sides + b, v + sides + a});
			}
		}
		m.setNumFaces(int(faces.size()));
		for (size_t f = 0; f < faces.size(); ++f)
			m.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
		addNode("Ball", ball);

		// The ball's faces turned to the light are lit all over.
		Options.LumelSize = 0.125f * s;
		CRayTraceWorld w = world();
		w.Unit = CRayTraceWorld::unitOfLumel(Options.LumelSize);
		w.build({pointLight(CVector(lamp.x, lamp.y, lamp.z), 200.f * s)}, CVector(0, 0, 0), false, {}, {});
		ASSERT_EQ(w.Nodes.size(), 1u);
		int lit = 0, dark = 0;
		for (const auto& f : faces)
		{
			CVector t[3];
			for (int c = 0; c < 3; ++c)
				t[c] = CVector(m.verts[size_t(f[size_t(c)])].x, m.verts[size_t(f[size_t(c)])].y,
				               m.verts[size_t(f[size_t(c)])].z);
			const CVector mid = (t[0] + t[1] + t[2]) * (1.f / 3.f);
			CVector n = (t[1] - t[0]) ^ (t[2] - t[0]);
			if (n * (mid - centre) < 0.f)
				n = -n;
			if (n * (CVector(lamp.x, lamp.y, lamp.z) - mid) <= 0.f)
				continue;
			uint8 code = 0;
			(w.traceShadow(mid, 0, code, false) == CRGBAF(1, 1, 1, 1) ? lit : dark)++;
		}
		EXPECT_GT(lit, 40);
		EXPECT_EQ(dark, 0);

		SLitQuad quad(4 * s);
		ASSERT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, true));
		ASSERT_EQ(quad.Base.Materials[0].getNumLightMaps(), 1u);
		const ITexture& t = *quad.Base.Materials[0].getLightMap(0);
		for (uint32 y = 0; y < t.getHeight(); ++y)
			for (uint32 x = 0; x < t.getWidth(); ++x)
				lumels[k].push_back(t.getPixelColor(sint32(x), sint32(y)));
		if (k == 0)
			shadowed = int(std::count(lumels[0].begin(), lumels[0].end(), CRGBA(0, 0, 0, 255)));
	}
	// The ball's shadow is on the floor, and the same at both sizes.
	EXPECT_GT(shadowed, 20);
	ASSERT_EQ(lumels[0].size(), lumels[1].size());
	int differ = 0;
	for (size_t i = 0; i < lumels[0].size(); ++i)
	{
		const CRGBA a = lumels[0][i], b = lumels[1][i];
		if (std::abs(a.R - b.R) > 2 || std::abs(a.G - b.G) > 2 || std::abs(a.B - b.B) > 2 || a.A != b.A)
			++differ;
	}
	EXPECT_EQ(differ, 0) << "of " << lumels[0].size();
}

TEST_F(LightmapCalcTest, CalculateLMWithoutLightOrWithABlackFirstLayer)
{
	INode* wall = addNode("Wall 01", nullptr);
	// Lit as asked but black, without a file: told why.
	const std::string black = "The lightmap of Wall 01 is black, no lightmap file is written: ";
	{
		SLitQuad quad;
		CToldTexts told;
		ASSERT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
		EXPECT_EQ(told.Warnings, std::vector<std::string>{black + "the scene has no light"});
		EXPECT_EQ(quad.Base.Materials[0].getNumLightMaps(), 0u);
		EXPECT_FALSE(quad.Base.Materials[0].isLighted());
		EXPECT_TRUE(quad.Mesh.VertexFlags & 0x8);
		EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_0.tga")));
		EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_0.tga.tmp0")));
	}
	struct
	{
		Point3 Pos;
		const char* Told;
	} unlit[] = {
	    {Point3(500, 2, 5), "none of the scene's 1 lights reaches it (a light reaches as far as its far attenuation "
	                        "end when useAtten is set, else 10)"},
	    {Point3(2, 2, -3), "the 1 light that reaches it lights none of its faces (they face away, or are shadowed)"},
	};
	for (const auto& c : unlit)
	{
		SCOPED_TRACE(c.Told);
		INode* lamp = omni("Lamp", c.Pos);
		SLitQuad quad;
		CToldTexts told;
		ASSERT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
		EXPECT_EQ(told.Warnings, std::vector<std::string>{black + c.Told});
		EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_0.tga")));
		Ip.DeleteNode(lamp);
	}
	// The first group's light is under the single-sided square: its layer is black and the sun
	// group's layer becomes texture 0.
	CToldTexts told;
	omni("Below", Point3(2, 2, -3));
	INode* sun = omni("Above", Point3(2, 2, 5));
	CExportVyx::setScriptAppData(*sun, VYX3D_APPDATA_LM_LIGHT_GROUP, 1);
	SLitQuad quad;
	ASSERT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
	EXPECT_TRUE(CFile::fileExists(path("castle_wall_01_0.tga")));
	EXPECT_FALSE(CFile::fileExists(path("castle_wall_01_1.tga")));
	ASSERT_EQ(quad.Base.Materials[0].getNumLightMaps(), 1u);
	ASSERT_EQ(quad.Base.LightInfos.size(), 1u);
	EXPECT_EQ(quad.Base.LightInfos[0].LightGroup, 1u);
	EXPECT_EQ(quad.Base.LightInfos[0].Stages[0].StageId, 0u);
	EXPECT_TRUE(told.Warnings.empty());
}

TEST_F(LightmapCalcTest, CalculateLMRefusesUnusableMeshesAndOversamplingWithoutShadowsChangesNothing)
{
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5));
	occluder("Roof", -1, -1, 2, 5, 2.5f);
	{
		SLitQuad plain(4.f, CMaterial::Normal);
		CExportVyx plainExporter = exporter();
		CToldTexts told;
		EXPECT_FALSE(plainExporter.calculateLM(&plain.Mesh, &plain.Base, *wall, 0, 0, false));
		// Nothing to light: the plain shape is exported, and told.
		EXPECT_FALSE(plainExporter.lightmapFailed());
		EXPECT_EQ(told.Warnings, std::vector<std::string>{"The lightmap of Wall 01 is not computed: its material asks "
		                                                  "for none (a lightmap is the engine's material with "
		                                                  "bLightMap and iShaderType 4): the shape is written "
		                                                  "without lightmap"});
		// The engine's material with bLightMap, of another shader.
		Mtl* m = NewVyxMtl();
		m->GetParamBlock(0)->SetValue(m->GetParamBlock(0)->NameToID("bLightMap"), 0, 1);
		Ip.SceneMaterials().emplace_back(m);
		wall->SetMtl(m);
		told.Warnings.clear();
		EXPECT_FALSE(plainExporter.calculateLM(&plain.Mesh, &plain.Base, *wall, 0, 0, false));
		EXPECT_EQ(told.Warnings, std::vector<std::string>{"The lightmap of Wall 01 is not computed: its material has "
		                                                  "bLightMap but iShaderType 1, not 4 (lightmap): the shape "
		                                                  "is written without lightmap"});
		wall->SetMtl(nullptr);
		SLitQuad unmapped;
		for (CMesh::CFace& f : unmapped.Mesh.Faces)
			for (CMesh::CCorner& c : f.Corner)
				c.TexCoords[1] = CUVW();
		// Its faces would draw black: the export fails.
		CExportVyx unmappedExporter = exporter();
		EXPECT_FALSE(unmappedExporter.calculateLM(&unmapped.Mesh, &unmapped.Base, *wall, 0, 0, false));
		EXPECT_TRUE(unmappedExporter.lightmapFailed());
		EXPECT_FALSE(unmapped.Mesh.VertexFlags & 0x8);
		// Nothing of the lightmap that was not written is left.
		EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()), 0);
	}
	Options.Shadow = false;
	auto pixels = [&](sint32 overSampling)
	{
		Options.OverSampling = overSampling;
		SLitQuad quad;
		EXPECT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
		const ITexture* t = quad.Base.Materials[0].getLightMap(0);
		if (!t)
			return std::vector<uint8>();
		const uint8* p = t->getPixels(0).getPtr();
		return std::vector<uint8>(p, p + t->getPixels(0).size());
	};
	const std::vector<uint8> one = pixels(1);
	ASSERT_FALSE(one.empty());
	EXPECT_EQ(pixels(4), one);
}

// A plane wider than the largest lightmap is left out and told, with the lumel size that makes
// it small enough; planes that only fail to fit together are told as such. The call still succeeds.
TEST_F(LightmapCalcTest, PlanesLeftOutOfTheLargestLightmapAreTold)
{
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5));
	Options.Shadow = false;
	// A strip 4 long and 0.02 wide, another beside it, a square of 0.1 apart, and one of 0.7.
	const CVector strip(4, 0.02f, 0), square(0.1f, 0.1f, 0), apart(0.7f, 0.7f, 0);
	const std::string head = "The lightmap of Wall 01 does not fit in 1024x1024 lumels at a lumel size of 0.003: ";
	const std::string hint = "; from a lumel size of 0.004 no plane is larger than 1024x1024";
	struct Case
	{
		float LumelSize;
		std::vector<CVector> Sides;
		std::string Told;
		bool LastFacesDown = false; // its last rectangle faces away from the light
	};
	for (const Case& c :
	     {Case{0.003f, {strip}, head + "its plane of 1335x9 lumels is left out" + hint},
	      Case{0.003f, {strip, square}, head + "1 of its 2 planes is left out, the largest 1335x9 lumels" + hint},
	      Case{0.003f, {strip, strip}, head + "all its 2 planes are left out, the largest 1335x9 lumels" + hint},
	      Case{0.004f, {strip}, ""},
	      // Lumels far too small: told at once, though a corner of the plane's lumels is lit alike.
	      Case{1e-6f,
	           {strip},
	           "The lightmap of Wall 01 does not fit in 1024x1024 lumels at a lumel size of 1e-06: its plane of "
	           "4000002x20002 lumels is left out" +
	               hint},
	      // So small that the coordinates are past what a float holds: no size to tell.
	      Case{1e-44f,
	           {strip},
	           "The lightmap of Wall 01 does not fit in 1024x1024 lumels at a lumel size of 9.80909e-45: its plane of "
	           "1000000002x1000000002 lumels is left out"},
	      // Each fits alone, not both together: no lumel size is told.
	      Case{0.001f,
	           {apart, apart},
	           "The lightmap of Wall 01 does not fit in 1024x1024 lumels at a lumel size of 0.001: 1 of its 2 planes "
	           "is left out, the largest 702x702 lumels; no plane alone is larger than 1024x1024: the planes do not "
	           "fit together"},
	      // One too large, one that only does not fit with the others.
	      Case{0.001f,
	           {strip, apart, apart},
	           "The lightmap of Wall 01 does not fit in 1024x1024 lumels at a lumel size of 0.001: 2 of its 3 planes "
	           "are left out, the largest 702x702 lumels; from a lumel size of 0.004 no plane is larger than "
	           "1024x1024; the other 1 left out fits alone, not with the others"},
	      // The lit strip is left out, the square kept faces away: black, and not for want of light.
	      Case{0.003f,
	           {strip, square},
	           head + "1 of its 2 planes is left out, the largest 1335x9 lumels" + hint +
	               "\nThe lightmap of Wall 01 is black, no lightmap file is written: the 1 light that reaches it "
	               "lights none of the faces its lightmap holds (they face away, or are shadowed); the 1 plane left "
	               "out of it is not lit",
	           true}})
	{
		Options.LumelSize = c.LumelSize;
		// Each rectangle a row of its own, mapped as the world, to scale.
		SLitQuad quad;
		quad.Mesh.Vertices.clear();
		quad.Mesh.Faces.clear();
		for (size_t r = 0; r < c.Sides.size(); ++r)
		{
			const sint32 first = sint32(quad.Mesh.Vertices.size());
			const CVector o(0, float(r), 0), d = c.Sides[r];
			for (const CVector& v : {o, o + CVector(d.x, 0, 0), o + d, o + CVector(0, d.y, 0)})
				quad.Mesh.Vertices.push_back(v);
			const bool down = c.LastFacesDown && r + 1 == c.Sides.size();
			using TFace = std::array<sint32, 3>;
			for (const TFace& f :
			     down ? std::vector<TFace>{{0, 2, 1}, {0, 3, 2}} : std::vector<TFace>{{0, 1, 2}, {0, 2, 3}})
			{
				CMesh::CFace face;
				for (int k = 0; k < 3; ++k)
				{
					CMesh::CCorner& corner = face.Corner[k];
					corner.Vertex = first + f[size_t(k)];
					corner.Normal = CVector(0, 0, down ? -1.f : 1.f);
					corner.TexCoords[1].U = quad.Mesh.Vertices[size_t(corner.Vertex)].x / 8;
					corner.TexCoords[1].V = quad.Mesh.Vertices[size_t(corner.Vertex)].y / 8;
				}
				quad.Mesh.Faces.push_back(face);
			}
		}
		CToldTexts told;
		EXPECT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false)) << c.Told;
		std::string all;
		for (const std::string& w : told.Warnings)
			all += (all.empty() ? "" : "\n") + w;
		EXPECT_EQ(all, c.Told);
		if (c.Told.empty())
		{
			EXPECT_EQ(quad.Base.Materials[0].getNumLightMaps(), 1u);
		}
	}
}

} // namespace

namespace
{

TEST_F(LightmapCalcTest, ChildCastersAndClustersStandWhereTheNodeIsInTheWorld)
{
	// The child's mesh build is placed relative to its parent; its shadow falls where it stands.
	INode* beam = occluder("Beam", 100, 100, 101, 101, 0);
	beam->SetNodeTM(0, TransMatrix(Point3(50, 0, 0)));
	INode* roof = occluder("Roof", -1, -1, 1, 1, 0);
	beam->AttachChild(roof);
	roof->SetNodeTM(0, TransMatrix(Point3(0, 0, 2.5f)));
	CRayTraceWorld w = world();
	w.build({pointLight(CVector(0, 0, 5))}, CVector(0, 0, 0), false, {}, {});
	uint8 code = 0;
	EXPECT_EQ(w.traceShadow(CVector(0, 0, 0), 0, code, false), CRGBAF(0, 0, 0, 0));
}

} // namespace

namespace
{

TEST(LightmapPlacementTest, BigPlaneGrowsUntilThePlaneFitsAndRefusesPastTheLargestLightmap)
{
	SLightmapPlane big, plane;
	plane.resize(3, 2);
	std::fill(plane.Mask.begin(), plane.Mask.end(), uint8(1));
	ASSERT_TRUE(placePlane(big, plane));
	// 1 x 1, then 1 x 2, 2 x 2, 2 x 4, 4 x 4: the first that holds 3 x 2.
	EXPECT_EQ(big.Width, 4u);
	EXPECT_EQ(big.Height, 4u);
	EXPECT_EQ(plane.X, 0);
	EXPECT_EQ(plane.Y, 0);

	SLightmapPlane wide;
	wide.resize(LightmapMaxSize + 1, 1);
	std::fill(wide.Mask.begin(), wide.Mask.end(), uint8(1));
	EXPECT_FALSE(placePlane(big, wide));
	EXPECT_EQ(big.Width, LightmapMaxSize);
	EXPECT_EQ(big.Height, LightmapMaxSize);

	std::vector<SLightmapPlane*> planes = {&plane, &wide, &big};
	sortPlanesByArea(planes);
	EXPECT_EQ(planes, (std::vector<SLightmapPlane*>{&big, &wide, &plane}));
}

// Largest first; planes of equal areas in the order the exchange of each plane with every
// larger later one leaves them, whatever the count and the ties.
TEST(LightmapPlacementTest, SortByAreaKeepsTheExchangeOrderOfEqualAreas)
{
	uint32 seed = 11;
	auto rnd = [&](uint32 n)
	{
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % n;
	};
	for (const uint32 count : {0u, 1u, 2u, 7u, 64u, 300u})
		for (const uint32 sides : {1u, 3u, 40u})
		{
			SCOPED_TRACE(std::to_string(count) + " planes of sides up to " + std::to_string(sides));
			std::vector<SLightmapPlane> planes(count);
			for (SLightmapPlane& p : planes)
				p.resize(1 + rnd(sides), 1 + rnd(sides));
			std::vector<SLightmapPlane*> sorted, exchanged;
			for (SLightmapPlane& p : planes)
				sorted.push_back(&p);
			exchanged = sorted;
			sortPlanesByArea(sorted);
			auto area = [](const SLightmapPlane* p) { return uint64(p->Width) * p->Height; };
			for (size_t i = 0; i + 1 < exchanged.size(); ++i)
				for (size_t j = i + 1; j < exchanged.size(); ++j)
					if (area(exchanged[i]) < area(exchanged[j]))
						std::swap(exchanged[i], exchanged[j]);
			EXPECT_EQ(sorted, exchanged);
		}
}

TEST(LightmapPlacementTest, PlacesSoughtOnManyThreadsAreTheFirstRowByRow)
{
	CLumelWorkers workers(4, [] {});
	uint32 seed = 5;
	auto rnd = [&seed](uint32 n)
	{
		seed = seed * 1103515245u + 12345u;
		return (seed >> 16) % n;
	};
	// Planes with holes, so that later ones fit between the earlier ones.
	SLightmapPlane one, many;
	for (int i = 0; i < 60; ++i)
	{
		SCOPED_TRACE(i);
		SLightmapPlane plane;
		plane.resize(1 + rnd(20), 1 + rnd(20));
		for (uint8& m : plane.Mask)
			m = rnd(3) != 0;
		SLightmapPlane copy = plane;
		const SLightmapPlane before = many;
		ASSERT_TRUE(placePlane(one, plane));
		ASSERT_TRUE(placePlane(many, copy, &workers));
		EXPECT_EQ(copy.X, plane.X);
		EXPECT_EQ(copy.Y, plane.Y);
		// No earlier position of the big plane it was placed in holds it.
		if (before.Width == many.Width && before.Height == many.Height)
		{
			SLightmapPlane probe = copy;
			for (sint32 y = 0; y <= copy.Y; ++y)
				for (sint32 x = 0; x < (y < copy.Y ? sint32(many.Width - copy.Width) + 1 : copy.X); ++x)
				{
					probe.X = x;
					probe.Y = y;
					ASSERT_FALSE(probe.fitsAt(before)) << x << " " << y;
				}
		}
	}
	EXPECT_EQ(many.Width, one.Width);
	EXPECT_EQ(many.Height, one.Height);
	EXPECT_EQ(many.Mask, one.Mask);
	EXPECT_EQ(many.LumelColors.size(), one.LumelColors.size());

	// Sought on the calling thread and on the threads: the same answer and position.
	auto bothWays = [&](const SLightmapPlane& big, SLightmapPlane plane, bool fits, sint32 x, sint32 y)
	{
		SLightmapPlane threaded = plane;
		EXPECT_EQ(plane.findPlace(big), fits);
		EXPECT_EQ(threaded.findPlace(big, &workers), fits);
		EXPECT_EQ(plane.X, x);
		EXPECT_EQ(plane.Y, y);
		EXPECT_EQ(threaded.X, x);
		EXPECT_EQ(threaded.Y, y);
	};
	// A plane that fits nowhere is left at the last position tried.
	SLightmapPlane full, block;
	full.resize(16, 16);
	std::fill(full.Mask.begin(), full.Mask.end(), uint8(1));
	block.resize(3, 5);
	std::fill(block.Mask.begin(), block.Mask.end(), uint8(1));
	bothWays(full, block, false, 13, 11);

	// A search long enough to go on to the threads: a big plane used but for a few holes, the
	// last big enough at its bottom; the ones before it too narrow or too short.
	SLightmapPlane crowded;
	crowded.resize(512, 512);
	std::fill(crowded.Mask.begin(), crowded.Mask.end(), uint8(1));
	auto hole = [&](uint32 x0, uint32 y0, uint32 w, uint32 h)
	{
		for (uint32 y = y0; y < y0 + h; ++y)
			for (uint32 x = x0; x < x0 + w; ++x)
				crowded.Mask[crowded.lumel(x, y)] = 0;
	};
	hole(40, 30, 5, 20);
	hole(300, 200, 20, 3);
	hole(100, 490, 6, 6);
	hole(7, 497, 6, 6);
	SLightmapPlane piece;
	piece.resize(6, 6);
	std::fill(piece.Mask.begin(), piece.Mask.end(), uint8(1));
	bothWays(crowded, piece, true, 100, 490);
}

TEST(LightmapPlacementTest, LightmapLightsShareARecordPerGroupAndAnimation)
{
	CMeshBase::CMeshBaseBuild base;
	registerLightmapLight(base, "", 0, 0, 0);
	registerLightmapLight(base, "flicker", 0, 1, 0);
	registerLightmapLight(base, "", 0, 2, 1);
	registerLightmapLight(base, "", 1, 2, 2);
	ASSERT_EQ(base.LightInfos.size(), 3u);
	EXPECT_EQ(base.LightInfos[0].Stages.size(), 2u);
	EXPECT_EQ(base.LightInfos[0].Stages[1].MaterialId, 2u);
	EXPECT_EQ(base.LightInfos[0].Stages[1].StageId, 1u);
	EXPECT_EQ(base.LightInfos[1].AnimatedLight, "flicker");
	EXPECT_EQ(base.LightInfos[2].LightGroup, 1u);
}

TEST(LightmapPlacementTest, MeshBuildMovesToWorldWithItsNormals)
{
	CMesh::CMeshBuild mesh;
	mesh.Vertices = {CVector(1, 0, 0)};
	CMesh::CFace face;
	face.Corner[0].Normal = CVector(1, 0, 0);
	mesh.Faces.push_back(face);
	CMeshBase::CMeshBaseBuild base;
	base.DefaultPos = CVector(0, 0, 5);
	base.DefaultScale = CVector(2, 1, 1);
	EXPECT_EQ(transformMeshBuildToWorld(mesh, base, CVector(1, 1, 1)), 1u);
	EXPECT_TRUE(near(mesh.Vertices[0], CVector(3, 1, 6)));
	// The inverse transpose, not renormalised.
	EXPECT_TRUE(near(mesh.Faces[0].Corner[0].Normal, CVector(0.5f, 0, 0)));
}

} // namespace

// The plain way and the fast way ----------------------------------------------------------------

class LightmapExecutionTest : public LightmapCalcTest
{
protected:
	void TearDown() override
	{
		theLightmapExecution = SLightmapExecution();
		LightmapCalcTest::TearDown();
	}
	static SExportLight sunLight(float radius)
	{
		SExportLight sun;
		sun.Type = SExportLight::DirectionalLight;
		sun.Direction = CVector(0.3f, -0.2f, -1.f);
		sun.Position = CVector(0, 0, 30);
		sun.DirectionalRadius = radius;
		sun.CastShadows = true;
		return sun;
	}
	// The whole scene's world, built the plain way or the fast way.
	std::unique_ptr<CRayTraceWorld> builtWorld(bool plain, const std::vector<SExportLight>& lights,
	                                           CLumelWorkers* workers = nullptr)
	{
		theLightmapExecution.Plain = plain;
		auto w = std::make_unique<CRayTraceWorld>(false, false, false, &Ip, "Vyx Export", nullptr);
		w->build(lights, CVector(0, 0, 0), false, {}, {}, workers);
		return w;
	}
};

// Smoothing groups whose lightmap coordinates have no area get no lightmap: told once for the node,
// with how many, beside the call (not on the listener); the other groups are lit.
TEST_F(LightmapExecutionTest, GroupsMappedOntoNoAreaAreToldOnceAndTheRestIsLit)
{
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5));
	Options.Shadow = false;
	for (const bool plain : {true, false})
	{
		SCOPED_TRACE(plain ? "plain" : "on threads");
		theLightmapExecution.Plain = plain;
		// The lit square, then two squares apart (groups of their own), each mapped onto one point.
		SLitQuad quad;
		for (const float x : {10.f, 20.f})
		{
			const sint32 first = sint32(quad.Mesh.Vertices.size());
			for (const CVector& v : {CVector(x, 0, 0), CVector(x + 4, 0, 0), CVector(x + 4, 4, 0), CVector(x, 4, 0)})
				quad.Mesh.Vertices.push_back(v);
			for (size_t f = 0; f < 2; ++f)
			{
				CMesh::CFace face = quad.Mesh.Faces[f];
				for (CMesh::CCorner& corner : face.Corner)
				{
					corner.Vertex += first;
					corner.TexCoords[1].U = corner.TexCoords[1].V = 0.75f;
				}
				quad.Mesh.Faces.push_back(face);
			}
		}
		CToldTexts told;
		EXPECT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
		EXPECT_EQ(told.Warnings,
		          std::vector<std::string>{"Wall 01 has mapping problem: 2 of its 3 smoothing groups (4 of "
		                                   "its 6 lightmapped faces) have lightmap coordinates (UV2) of no "
		                                   "area: those faces are left without lightmap"});
		EXPECT_EQ(theListener().Text().find("mapping problem"), std::string::npos) << theListener().Text();
		EXPECT_EQ(quad.Base.Materials[0].getNumLightMaps(), 1u);
	}
}

TEST_F(LightmapExecutionTest, RandomTrianglesShadowAlikeThroughTheGridsAndTheirFlatCopies)
{
	// Random triangles around random lights of both kinds, with rays from random points; one in
	// three blended, which lets some light through. The fast world is built on threads too.
	uint32 seed = 7;
	auto unit = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return float(seed >> 8) / float(1u << 24);
	};
	for (int n = 0; n < 60; ++n)
	{
		const Point3 c(unit() * 20 - 10, unit() * 20 - 10, unit() * 8);
		const float r = 0.2f + unit() * 3;
		auto corner = [&]
		{ return Point3(c.x + (unit() - 0.5f) * r, c.y + (unit() - 0.5f) * r, c.z + (unit() - 0.5f) * r); };
		TriObject* t = CreateNewTriObject();
		Mesh& m = t->GetMesh();
		m.setNumVerts(3);
		for (int k = 0; k < 3; ++k)
			m.setVert(k, corner());
		m.setNumFaces(1);
		m.faces[0].setVerts(0, 1, 2);
		addNode(("Tri " + std::to_string(n)).c_str(), t);
	}
	std::vector<SExportLight> lights;
	for (int l = 0; l < 3; ++l)
		lights.push_back(pointLight(CVector(unit() * 16 - 8, unit() * 16 - 8, 2 + unit() * 8), 40.f));
	lights.push_back(sunLight(30.f));
	CLumelWorkers workers(4, [] {});
	auto built = [&](bool plain, CLumelWorkers* on)
	{
		theLightmapExecution.Plain = plain;
		auto w = std::make_unique<CRayTraceWorld>(false, false, false, &Ip, "Vyx Export", nullptr);
		w->addCasters(lights, CVector(0, 0, 0), false, {}, {});
		for (size_t m = 0; m < w->MeshBaseBuilds.size(); m += 3)
			for (CMaterial& material : w->MeshBaseBuilds[m]->Materials)
			{
				material.setBlend(true);
				material.setOpacity(128);
			}
		w->buildAccelerators(lights, on);
		return w;
	};
	const auto plain = built(true, nullptr);
	for (CLumelWorkers* on : {static_cast<CLumelWorkers*>(nullptr), &workers})
	{
		const auto fast = built(false, on);
		ASSERT_FALSE(fast->Plain);
		ASSERT_EQ(fast->ShadowTriangles.size(), 60u);
		uint32 shadowed = 0, dimmed = 0;
		for (int i = 0; i < 3000; ++i)
		{
			const CVector p(unit() * 24 - 12, unit() * 24 - 12, unit() * 4 - 1);
			const uint32 light = uint32(i) % uint32(lights.size());
			uint8 a = uint8(i % 3), b = a;
			const CRGBAF fa = plain->traceShadow(p, light, a, false), fb = fast->traceShadow(p, light, b, false);
			ASSERT_EQ(fa, fb) << i;
			ASSERT_EQ(a, b) << i;
			shadowed += fa.R == 0.f;
			dimmed += fa.R > 0.f && fa.R < 1.f;
		}
		// Enough of each for the comparison to mean something.
		EXPECT_GT(shadowed, 100u);
		EXPECT_GT(dimmed, 20u);
		EXPECT_LT(shadowed + dimmed, 2850u);
	}
}

// A point light 1 from a wall that stands across the floor: behind the wall, no point is lit,
// those whose rays run along an edge between two of the light's cube faces (x = y and x = -y
// here) neither.
TEST_F(LightmapExecutionTest, APointLightsRaysAlongItsCubeEdgesAreShadowedByAWall)
{
	addNode("Wall", quadObject(Point3(0, -3, 0), Point3(0, 3, 0), Point3(0, 3, 3), Point3(0, -3, 3)));
	const std::vector<SExportLight> lights = {pointLight(CVector(-1, 0, 1), 10.f)};
	for (const bool plain : {true, false})
	{
		SCOPED_TRACE(plain ? "plain" : "fast");
		const auto w = builtWorld(plain, lights);
		for (const float x : {0.125f, 0.375f, 0.5f, 0.625f, 0.875f, 1.5f, 3.f})
			for (const float side : {1.f, -1.f})
			{
				SCOPED_TRACE(std::to_string(x) + (side > 0 ? " +y" : " -y"));
				uint8 code = 0;
				EXPECT_EQ(w->traceShadow(CVector(x, side * (x + 1), 0), 0, code, false), CRGBAF(0, 0, 0, 0));
				EXPECT_EQ(code, 1);
			}
		// In front of the wall the floor is lit.
		uint8 code = 0;
		EXPECT_EQ(w->traceShadow(CVector(-0.5f, 0.5f, 0), 0, code, false), CRGBAF(1, 1, 1, 1));
	}
}

TEST_F(LightmapExecutionTest, EveryCellOfTheFastGridsHoldsWhatThePlainGridsSelectThere)
{
	// Triangles of every size round lights of both kinds: tiny ones, ones across the cube's
	// edges, ones reaching round the light, one with a corner on a light, one edge-on to a face.
	// Enough of them for the fast grids to be filled from several blocks, on threads. Ahead of
	// them, a mesh that the second light does not see, one face in three naming no vertex.
	uint32 seed = 23;
	auto unit = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return float(seed >> 8) / float(1u << 24);
	};
	const CVector lamps[2] = {CVector(1.5f, -2, 3), CVector(-4, 3.25f, 1)};
	std::vector<std::array<Point3, 3>> corners;
	for (int n = 0; n < 1200; ++n)
	{
		const CVector& l = lamps[n % 2];
		const float reach = n % 5 == 0 ? 0.3f : 6.f, size = n % 7 == 0 ? 8.f : 0.05f + unit() * 1.5f;
		const Point3 c(l.x + (unit() - 0.5f) * reach * 2, l.y + (unit() - 0.5f) * reach * 2,
		               l.z + (unit() - 0.5f) * reach * 2);
		std::array<Point3, 3> t;
		for (Point3& p : t)
			p = Point3(c.x + (unit() - 0.5f) * size, c.y + (unit() - 0.5f) * size, c.z + (unit() - 0.5f) * size);
		corners.push_back(t);
	}
	const Point3 l0(lamps[0].x, lamps[0].y, lamps[0].z);
	corners.push_back({l0, Point3(l0.x + 1, l0.y, l0.z + 2), Point3(l0.x, l0.y + 1, l0.z + 2)});
	corners.push_back(
	    {Point3(l0.x + 1, l0.y - 1, l0.z + 1), Point3(l0.x + 1, l0.y + 1, l0.z + 1), Point3(l0.x - 1, l0.y, l0.z + 1)});
	corners.push_back(
	    {Point3(l0.x - 1, l0.y, l0.z + 1), Point3(l0.x + 1, l0.y, l0.z + 1), Point3(l0.x, l0.y, l0.z + 3)});
	auto shards = [](const std::vector<std::array<Point3, 3>>& triangles, size_t strayEvery)
	{
		TriObject* object = CreateNewTriObject();
		Mesh& m = object->GetMesh();
		m.setNumVerts(int(triangles.size() * 3));
		m.setNumFaces(int(triangles.size()));
		for (size_t f = 0; f < triangles.size(); ++f)
		{
			for (int k = 0; k < 3; ++k)
				m.setVert(int(f * 3) + k, triangles[f][size_t(k)]);
			const int stray = strayEvery && f % strayEvery == 1 ? int(triangles.size() * 3) : 0;
			m.faces[f].setVerts(int(f * 3), int(f * 3) + 1 + stray, int(f * 3) + 2);
		}
		return object;
	};
	addNode("Strays", shards({corners.begin() + 400, corners.end()}, 3));
	addNode("Shards", shards(corners, 0));
	std::vector<SExportLight> lights = {pointLight(lamps[0], 40.f), pointLight(lamps[1], 5.f), sunLight(12.f)};
	lights[1].ExcludedNodes.insert("Strays");
	CLumelWorkers workers(4, [] {});
	const auto plain = builtWorld(true, lights), fast = builtWorld(false, lights, &workers);
	ASSERT_EQ(plain->Meshes.size(), 2u);
	const size_t strays = corners.size() - 400;
	ASSERT_EQ(fast->ShadowTriangles.size(), corners.size() + strays - (strays + 1) / 3);
	EXPECT_EQ(fast->ShadowGrids[2].MinDistance, static_cast<CRTLightAccelDir*>(plain->Accelerators[2])->MinDistance);
	// The sun's triangles for the soft shadows, in the order of insertion.
	const std::vector<uint32>& inserted = fast->ShadowGrids[2].Inserted;
	EXPECT_GT(inserted.size(), 600u);
	EXPECT_TRUE(std::adjacent_find(inserted.begin(), inserted.end(), std::greater_equal<uint32>()) == inserted.end());
	auto faceIndex = [](const CRayTraceWorld& w, const SGridCell& c)
	{
		ptrdiff_t mesh = 0;
		while (w.Meshes[size_t(mesh)].get() != c.Mesh)
			++mesh;
		return mesh << 20 | (c.Face - c.Mesh->Faces.data());
	};
	size_t held = 0, wide = 0;
	for (uint32 light = 0; light < lights.size(); ++light)
	{
		const bool point = light < 2;
		for (uint32 f = 0; f < (point ? CRTLightAccelPoint::FaceCount : 1u); ++f)
		{
			TRTGrid& grid = point ? static_cast<CRTLightAccelPoint*>(plain->Accelerators[light])->Grids[f]
			                      : static_cast<CRTLightAccelDir*>(plain->Accelerators[light])->Grid;
			const CFlatShadowGrid& flat = fast->ShadowGrids[light].Faces[f];
			const float cell = point ? 1.f / 64.f : 2.f * fast->ShadowGrids[light].HalfCell;
			const CMatrix toGrid = point ? CRTLightAccelPoint::faceBasis(f) : CMatrix();
			const CMatrix fromGrid = toGrid.inverted();
			for (uint32 y = 0; y < 64; ++y)
				for (uint32 x = 0; x < 64; ++x)
				{
					const CVector p = fromGrid.mulPoint(CVector((float(x) + 0.5f) * cell, (float(y) + 0.5f) * cell, 0));
					ASSERT_EQ(flat.cellOf(p), x + y * 64);
					std::vector<ptrdiff_t> expected, got;
					grid.select(p, p);
					for (auto it = grid.begin(); it != grid.end(); ++it)
						expected.push_back(faceIndex(*plain, *it));
					uint32 count = 0;
					const uint32* items = flat.select(p, count);
					for (uint32 k = 0; k < count; ++k)
						got.push_back(faceIndex(*fast, fast->ShadowCells[fast->ShadowTriangles[items[k]].Cell]));
					ASSERT_EQ(got, expected) << "light " << light << " face " << f << " cell " << x << ", " << y;
					held += got.size();
					wide += got.size() > 20;
				}
		}
	}
	// Crowded cells, and enough held for the comparison to mean something.
	EXPECT_GT(held, 20000u);
	EXPECT_GT(wide, 100u);
}

TEST_F(LightmapExecutionTest, BenchRoomLightmapIsTheSameThePlainWayAndOnOneOrManyThreads)
{
	INode* room = VXBENCHROOM::buildScene(Ip);
	Options.OverSampling = 4;
	// The progress window is fed from the calling thread only.
	struct SProgress : IProgress
	{
		std::thread::id Caller = std::this_thread::get_id();
		std::atomic<int> Calls{0}, Foreign{0};
		void note()
		{
			++Calls;
			if (std::this_thread::get_id() != Caller)
				++Foreign;
		}
		void setLine(sint32, const std::string&) override { note(); }
		void update() override { note(); }
	} progress;
	Options.Progress = &progress;
	struct SWay
	{
		bool Plain;
		uint32 Threads;
	};
	std::vector<std::string> lightmaps;
	std::vector<std::vector<float>> uvs;
	for (const SWay& way : {SWay{true, 1}, SWay{false, 1}, SWay{false, 8}, SWay{false, 15}})
	{
		SCOPED_TRACE(way.Threads);
		theLightmapExecution.Plain = way.Plain;
		theLightmapExecution.Threads = way.Threads;
		CMesh::CMeshBuild mesh;
		CMeshBase::CMeshBaseBuild base;
		VXBENCHROOM::buildRoom(mesh, base, nullptr);
		CExportVyx e = exporter();
		ASSERT_TRUE(e.calculateLM(&mesh, &base, *room, 0, 0, false));
		const ITexture* texture = base.Materials[0].getLightMap(0);
		ASSERT_NE(texture, nullptr);
		lightmaps.push_back(read(path(static_cast<const CTextureFile*>(texture)->getFileName())));
		std::vector<float> uv;
		for (const CMesh::CFace& f : mesh.Faces)
			for (const CMesh::CCorner& c : f.Corner)
				uv.insert(uv.end(), {c.TexCoords[1].U, c.TexCoords[1].V});
		uvs.push_back(uv);
	}
	// Shadows and lit parts both, every texel alike.
	ASSERT_GT(lightmaps[0].size(), 128u * 128u * 2u);
	for (size_t i = 1; i < lightmaps.size(); ++i)
	{
		EXPECT_TRUE(lightmaps[i] == lightmaps[0]) << i;
		EXPECT_EQ(uvs[i], uvs[0]) << i;
	}
	CBitmap picture;
	CIFile in(path("castle_room_0.tga"));
	picture.load(in);
	uint32 dark = 0, lit = 0;
	for (uint32 y = 0; y < picture.getHeight(); ++y)
		for (uint32 x = 0; x < picture.getWidth(); ++x)
		{
			const CRGBA c = picture.getPixelColor(sint32(x), sint32(y));
			dark += c.R < 40;
			lit += c.R > 150;
		}
	EXPECT_GT(dark, 100u);
	EXPECT_GT(lit, 100u);
	EXPECT_GT(progress.Calls.load(), 0);
	EXPECT_EQ(progress.Foreign.load(), 0);
}

// On threads the lightmaps are whole, synced and in place when the calculation returns; their
// folder, synced at once on the plain way, is synced once for all of them on a thread of its own
// while the export goes on, by the end of the exporter at the latest. A file that cannot be
// written still fails the calculation.
TEST_F(LightmapExecutionTest, OnThreadsTheLightmapsFolderIsSyncedBesideTheExportOnceTheyAreInPlace)
{
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5));
	CExportVyx::setScriptAppData(*omni("Sun", Point3(1, 3, 6)), VYX3D_APPDATA_LM_LIGHT_GROUP, 1);
	struct SStep
	{
		std::string Text;
		bool OnCaller;
	};
	static std::mutex mutex;
	static std::vector<SStep> steps;
	static std::thread::id caller;
	caller = std::this_thread::get_id();
	auto taken = []
	{
		std::lock_guard<std::mutex> lock(mutex);
		return std::exchange(steps, {});
	};
	struct SObserved
	{
		SObserved()
		{
			CFile::setSyncObserver(
			    [](const char* step, const std::string& path)
			    {
				    std::lock_guard<std::mutex> lock(mutex);
				    steps.push_back({std::string(step) + " " + std::filesystem::path(path).filename().string(),
				                     std::this_thread::get_id() == caller});
			    });
		}
		~SObserved() { CFile::setSyncObserver(nullptr); }
	} observed;
	const std::string folder = "folder " + Dir.filename().string();
	// The steps of the files and of their folder, in order, once the exporter is gone; the folder's
	// syncs on the calculation's thread and off it.
	struct SSeen
	{
		std::vector<std::string> Files;
		size_t OnCaller = 0, Beside = 0;
	};
	auto seen = [&]
	{
		SSeen s;
		for (const SStep& step : taken())
			if (step.Text == folder)
			{
				s.Files.push_back(step.Text);
				++(step.OnCaller ? s.OnCaller : s.Beside);
			}
			else if (step.Text.find(" castle_wall_01_") != std::string::npos)
				s.Files.push_back(step.Text.substr(0, step.Text.find(".tmp")));
		return s;
	};
	for (const uint32 threads : {1u, 4u})
	{
		SCOPED_TRACE(threads);
		theLightmapExecution.Plain = threads == 1;
		theLightmapExecution.Threads = threads;
		SLitQuad quad;
		{
			CExportVyx e = exporter();
			ASSERT_TRUE(e.calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
			EXPECT_FALSE(e.lightmapFailed());
			EXPECT_GT(read(path("castle_wall_01_0.tga")).size(), 100u);
			EXPECT_GT(read(path("castle_wall_01_1.tga")).size(), 100u);
		}
		const SSeen s = seen();
		// Each file synced before it is renamed, the folder synced after.
		const auto at = [&](const std::string& text)
		{ return std::find(s.Files.begin(), s.Files.end(), text) - s.Files.begin(); };
		for (const char* file : {"castle_wall_01_0.tga", "castle_wall_01_1.tga"})
		{
			const auto renamed = at(std::string("rename ") + file);
			ASSERT_LT(size_t(renamed), s.Files.size()) << file;
			EXPECT_LT(std::min(at(std::string("sync ") + file), at(std::string("data sync ") + file)), renamed);
			EXPECT_GT(std::find(s.Files.rbegin(), s.Files.rend(), folder).base() - s.Files.begin(), renamed);
		}
		if (threads == 1)
			EXPECT_EQ(s.OnCaller, 2u);
		else
		{
			EXPECT_EQ(s.OnCaller, 0u);
			EXPECT_EQ(s.Beside, 1u);
		}
	}

	// The second lightmap's name taken by a folder: told and failed, the first in place, its
	// folder synced all the same.
	std::filesystem::remove(path("castle_wall_01_1.tga"));
	std::filesystem::create_directory(path("castle_wall_01_1.tga"));
	theLightmapExecution.Plain = false;
	theLightmapExecution.Threads = 4;
	VXTEST::CTextLogCapture log;
	SLitQuad quad;
	{
		CExportVyx e = exporter();
		ASSERT_TRUE(e.calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
		EXPECT_TRUE(e.lightmapFailed());
	}
	EXPECT_TRUE(log.contains("Can't write the file " + path("castle_wall_01_1.tga")));
	EXPECT_TRUE(std::filesystem::is_directory(path("castle_wall_01_1.tga")));
	EXPECT_GT(read(path("castle_wall_01_0.tga")).size(), 100u);
	const SSeen s = seen();
	EXPECT_EQ(s.OnCaller, 0u);
	EXPECT_EQ(s.Beside, 1u);
	EXPECT_EQ(s.Files.back(), folder);
}

TEST_F(LightmapExecutionTest, JitteredRoomLightmapIsTheSameThePlainWayAndOnManyThreads)
{
	// The bench room with every vertex's UV2 moved at random: slanted face edges cross lumel
	// centres anywhere, so faces of one plane contend for lumels and the border pass has work.
	// Then with the last lamp in a light group of its own: two layers, lit one after the other.
	INode* room = VXBENCHROOM::buildScene(Ip);
	INode* lastLamp = nullptr;
	for (int i = 0; i < Ip.GetRootNode()->NumberOfChildren(); ++i)
		if (std::string(Ip.GetRootNode()->GetChildNode(i)->GetName()) == "Lamp")
			lastLamp = Ip.GetRootNode()->GetChildNode(i);
	ASSERT_NE(lastLamp, nullptr);
	for (const sint32 lightGroups : {1, 2})
		for (const sint32 overSampling : {1, 2})
		{
			SCOPED_TRACE(lightGroups);
			SCOPED_TRACE(overSampling);
			CExportVyx::setScriptAppData(*lastLamp, VYX3D_APPDATA_LM_LIGHT_GROUP, lightGroups - 1);
			Options.OverSampling = overSampling;
			std::vector<std::vector<std::string>> lightmaps;
			for (const uint32 threads : {0u, 3u, 8u})
			{
				SCOPED_TRACE(threads);
				theLightmapExecution.Plain = threads == 0;
				theLightmapExecution.Threads = std::max(threads, 1u);
				CMesh::CMeshBuild mesh;
				CMeshBase::CMeshBaseBuild base;
				VXBENCHROOM::buildRoom(mesh, base, nullptr);
				uint32 seed = 11;
				std::vector<std::pair<float, float>> shift(mesh.Vertices.size());
				for (auto& s : shift)
				{
					seed = seed * 1103515245u + 12345u;
					s.first = (float(seed >> 16 & 0xff) / 255.f - 0.5f) * 0.02f;
					s.second = (float(seed >> 8 & 0xff) / 255.f - 0.5f) * 0.02f;
				}
				for (CMesh::CFace& f : mesh.Faces)
					for (CMesh::CCorner& c : f.Corner)
					{
						c.TexCoords[1].U += shift[size_t(c.Vertex)].first;
						c.TexCoords[1].V += shift[size_t(c.Vertex)].second;
					}
				CExportVyx e = exporter();
				ASSERT_TRUE(e.calculateLM(&mesh, &base, *room, 0, 0, false));
				lightmaps.emplace_back();
				for (uint32 k = 0; k < 2; ++k)
					if (const ITexture* texture = base.Materials[0].getLightMap(k))
						lightmaps.back().push_back(
						    read(path(static_cast<const CTextureFile*>(texture)->getFileName())));
			}
			ASSERT_EQ(lightmaps[0].size(), size_t(lightGroups));
			for (const std::string& lightmap : lightmaps[0])
				ASSERT_GT(lightmap.size(), 1000u);
			EXPECT_TRUE(lightmaps[1] == lightmaps[0]);
			EXPECT_TRUE(lightmaps[2] == lightmaps[0]);
		}
	CExportVyx::setScriptAppData(*lastLamp, VYX3D_APPDATA_LM_LIGHT_GROUP, 0);
}

TEST_F(LightmapExecutionTest, APlaneShrunkOnceLitIsPlacedAsThePlainWayPlacesIt)
{
	// A lit square and a bigger one facing away from the lamp: the second is uniformly black, so
	// it becomes 2 x 2 lumels once lit and the lit square, placed second before, comes first.
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5));
	std::vector<std::string> lightmaps;
	std::vector<std::vector<float>> uvs;
	for (const uint32 threads : {0u, 3u, 8u})
	{
		SCOPED_TRACE(threads);
		theLightmapExecution.Plain = threads == 0;
		theLightmapExecution.Threads = std::max(threads, 1u);
		SLitQuad quad;
		const SLitQuad away(6.f);
		for (CVector v : away.Mesh.Vertices)
			quad.Mesh.Vertices.push_back(v + CVector(10, 0, 0));
		for (CMesh::CFace f : away.Mesh.Faces)
		{
			for (CMesh::CCorner& c : f.Corner)
			{
				c.Vertex += 4;
				c.Normal = CVector(0, 0, -1);
				c.TexCoords[1].U += 0.5f;
			}
			quad.Mesh.Faces.push_back(f);
		}
		ASSERT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
		lightmaps.push_back(read(path("castle_wall_01_0.tga")));
		std::vector<float> uv;
		for (const CMesh::CFace& f : quad.Mesh.Faces)
			for (const CMesh::CCorner& c : f.Corner)
				uv.insert(uv.end(), {c.TexCoords[1].U, c.TexCoords[1].V});
		uvs.push_back(uv);
		// The black square within its 2 x 2 lumels, the lit one over 16.
		EXPECT_LT(uv[14] - uv[12], (uv[2] - uv[0]) / 4);
	}
	ASSERT_GT(lightmaps[0].size(), 16u * 16u * 4u);
	for (size_t i = 1; i < lightmaps.size(); ++i)
	{
		EXPECT_TRUE(lightmaps[i] == lightmaps[0]) << i;
		EXPECT_EQ(uvs[i], uvs[0]) << i;
	}
}

TEST(LumelWorkers, EveryIndexRunsOnceWhateverTheChunk)
{
	CLumelWorkers workers(4, [] {});
	// 5000 on 4 threads: the shared-out pieces reach their largest, then shrink.
	for (const size_t count : {size_t(301), size_t(5000)})
		for (const size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(1000)})
		{
			SCOPED_TRACE(testing::Message() << count << " " << chunk);
			std::vector<std::atomic<int>> calls(count);
			workers.run(
			    calls.size(), [&](size_t i) { ++calls[i]; }, chunk);
			for (size_t i = 0; i < calls.size(); ++i)
				ASSERT_EQ(calls[i].load(), 1) << i;
		}
	// A job that throws: the rest are dropped, the error comes back, the next run is whole.
	for (const size_t chunk : {size_t(0), size_t(1)})
	{
		SCOPED_TRACE(chunk);
		std::atomic<int> ran{0};
		EXPECT_THROW(workers.run(
		                 5000,
		                 [&](size_t i)
		                 {
			                 if (i == 10)
				                 throw std::runtime_error("x");
			                 ++ran;
		                 },
		                 chunk),
		             std::runtime_error);
		EXPECT_LT(ran.load(), 5000);
		ran = 0;
		workers.run(1000, [&](size_t) { ++ran; });
		EXPECT_EQ(ran.load(), 1000);
	}
}

TEST(LumelWorkers, TasksRunBesideTheCallerAndMayRunJobsThemselves)
{
	for (const uint32 threads : {1u, 2u, 5u})
	{
		SCOPED_TRACE(threads);
		CLumelWorkers workers(threads, [] {});
		// A task whose own runs share the threads with the caller's runs meanwhile.
		std::vector<std::atomic<int>> inner(500), outer(500);
		CLumelWorkers::CTask task = workers.start(
		    [&]
		    {
			    for (int round = 0; round < 4; ++round)
				    workers.run(inner.size(), [&](size_t i) { ++inner[i]; });
		    });
		for (int round = 0; round < 4; ++round)
			workers.run(outer.size(), [&](size_t i) { ++outer[i]; });
		task.wait();
		for (size_t i = 0; i < inner.size(); ++i)
		{
			ASSERT_EQ(inner[i].load(), 4) << i;
			ASSERT_EQ(outer[i].load(), 4) << i;
		}
		// What a task throws comes back from wait; a task not waited for is waited for when it goes.
		CLumelWorkers::CTask failing = workers.start([] { throw std::runtime_error("x"); });
		EXPECT_THROW(failing.wait(), std::runtime_error);
		std::atomic<bool> done{false};
		{
			CLumelWorkers::CTask dropped = workers.start([&] { done = true; });
		}
		EXPECT_TRUE(done.load());
	}
}

namespace
{

// Until the flag is set or two seconds have gone; whether it is set.
bool waitUntilSet(const std::atomic<bool>& flag)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	while (!flag.load() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	return flag.load();
}

// A run of two jobs on workers of two threads: the caller's is out of its jobs once the helper
// holds the other, which sets holding and calls held.
void runWithTheHelperHeld(CLumelWorkers& workers, std::atomic<bool>& holding, const std::function<void()>& held)
{
	const std::thread::id caller = std::this_thread::get_id();
	workers.run(
	    2,
	    [&](size_t)
	    {
		    if (std::this_thread::get_id() == caller)
		    {
			    waitUntilSet(holding);
			    return;
		    }
		    holding = true;
		    held();
	    },
	    1);
}

// The jobs that noted themselves, in the order they did, on any thread.
class CTakenOrder
{
public:
	void note(int which)
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		_Taken.push_back(which);
	}
	// Returns once count jobs have noted themselves, or after two seconds.
	void waitFor(size_t count)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		while (all().size() < count && std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
	}
	std::vector<int> all()
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		return _Taken;
	}

private:
	std::mutex _Mutex;
	std::vector<int> _Taken;
};

} // namespace

TEST(LumelWorkers, AThreadWaitingForItsJobsTakesNoJobOfAnOlderRun)
{
	// The helper, in a job of the caller's run, starts a task and then a run of two jobs, of
	// which the caller takes the second. Waiting for it, the helper must not take the task: it
	// waits for that run to return, and would hold the helper until the wait gave up. Either
	// thread may take either job of the caller's run: the roles go by thread.
	CLumelWorkers workers(2, [] {});
	const std::thread::id caller = std::this_thread::get_id();
	std::atomic<bool> published{false}, secondStarted{false}, returned{false}, taskSawReturn{false};
	std::optional<CLumelWorkers::CTask> task;
	workers.run(
	    2,
	    [&](size_t)
	    {
		    if (std::this_thread::get_id() == caller)
		    {
			    // The caller: out of its own jobs once the helper's run is there.
			    waitUntilSet(published);
			    return;
		    }
		    task.emplace(workers.start([&] { taskSawReturn = waitUntilSet(returned); }));
		    workers.run(
		        2,
		        [&](size_t j)
		        {
			        if (j == 0)
			        {
				        published = true;
				        waitUntilSet(secondStarted);
			        }
			        else
			        {
				        secondStarted = true;
				        std::this_thread::sleep_for(std::chrono::milliseconds(50));
			        }
		        },
		        1);
		    returned = true;
	    },
	    1);
	ASSERT_TRUE(task.has_value());
	task->wait();
	EXPECT_TRUE(secondStarted.load());
	EXPECT_TRUE(taskSawReturn.load());
}

TEST(LumelWorkers, AThreadWaitingForItsJobsTakesNoJobOfAnotherCallersNewerRun)
{
	// The caller waits for its run's job on the helper while another thread starts a task. The
	// task's job waits for the caller's run to return: taken by the caller, it would hold it
	// until the wait gave up (as another smoothing group's pass held the biggest group's planes).
	CLumelWorkers workers(2, [] {});
	const std::thread::id caller = std::this_thread::get_id();
	std::atomic<bool> holding{false}, published{false}, returned{false}, taskSawReturn{false};
	std::atomic<bool> taskOnCaller{false};
	std::thread other(
	    [&]
	    {
		    waitUntilSet(holding);
		    CLumelWorkers::CTask task = workers.start(
		        [&]
		        {
			        taskOnCaller = std::this_thread::get_id() == caller;
			        taskSawReturn = waitUntilSet(returned);
		        });
		    published = true;
		    // Left to the helpers until the caller's run is back.
		    waitUntilSet(returned);
		    task.wait();
	    });
	runWithTheHelperHeld(workers, holding,
	                     [&]
	                     {
		                     waitUntilSet(published);
		                     std::this_thread::sleep_for(std::chrono::milliseconds(30));
	                     });
	returned = true;
	other.join();
	EXPECT_FALSE(taskOnCaller.load());
	EXPECT_TRUE(taskSawReturn.load());
}

TEST(LumelWorkers, AThreadWaitingForItsJobsTakesShortJobsOfAnyRun)
{
	// The caller waits for its run's job on the helper while another thread runs short jobs,
	// two that each wait for the other to start: the caller takes the second, else neither
	// ends before the waits give up.
	CLumelWorkers workers(2, [] {});
	const std::thread::id caller = std::this_thread::get_id();
	std::atomic<bool> holding{false}, shortDone{false};
	std::atomic<int> started{0};
	std::atomic<bool> bothStarted{true}, shortOnCaller{false};
	std::thread other(
	    [&]
	    {
		    waitUntilSet(holding);
		    workers.run(
		        2,
		        [&](size_t)
		        {
			        ++started;
			        // Set only: the two jobs may run at once.
			        if (std::this_thread::get_id() == caller)
				        shortOnCaller = true;
			        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
			        while (started.load() < 2 && std::chrono::steady_clock::now() < deadline)
				        std::this_thread::yield();
			        if (started.load() < 2)
				        bothStarted = false;
		        },
		        1, CLumelWorkers::Short);
		    shortDone = true;
	    });
	runWithTheHelperHeld(workers, holding, [&] { waitUntilSet(shortDone); });
	other.join();
	EXPECT_TRUE(bothStarted.load());
	EXPECT_TRUE(shortOnCaller.load());

	// A short job may start no run, as the thread waiting for it may be one that took the job
	// while it waited itself.
	EXPECT_THROW(workers.run(
	                 4, [&](size_t) { workers.run(2, [](size_t) {}); }, 1, CLumelWorkers::Short),
	             std::logic_error);
	EXPECT_THROW(workers.run(
	                 4, [&](size_t) { workers.start([] {}); }, 1, CLumelWorkers::Short),
	             std::logic_error);
	std::atomic<int> ran{0};
	CLumelWorkers::CTask task = workers.start(
	    100, [&](size_t) { ++ran; }, 1, CLumelWorkers::Short);
	task.wait();
	EXPECT_EQ(ran.load(), 100);
}

TEST(LumelWorkers, AThreadWaitingForItsJobsLeavesShortJobsOnceItsRunIsDone)
{
	// The caller, waiting for its run's job on the helper, takes one of three short jobs another
	// thread starts, and the helper's job ends meanwhile: the caller is then back from its run,
	// not in the short jobs left, which wait for it to be back.
	CLumelWorkers workers(2, [] {});
	const std::thread::id caller = std::this_thread::get_id();
	std::atomic<bool> holding{false}, letGo{false}, heldDone{false}, back{false};
	std::atomic<int> onCaller{0};
	std::optional<CLumelWorkers::CTask> jobs;
	std::thread other(
	    [&]
	    {
		    waitUntilSet(holding);
		    jobs.emplace(workers.start(
		        3,
		        [&](size_t)
		        {
			        // Those the caller takes once back (in its wait for them) are not counted.
			        if (std::this_thread::get_id() != caller || back || ++onCaller > 1)
			        {
				        waitUntilSet(back);
				        return;
			        }
			        letGo = true;
			        waitUntilSet(heldDone);
			        // The helper's job counted as done.
			        std::this_thread::sleep_for(std::chrono::milliseconds(20));
		        },
		        1, CLumelWorkers::Short));
	    });
	runWithTheHelperHeld(workers, holding,
	                     [&]
	                     {
		                     waitUntilSet(letGo);
		                     heldDone = true;
	                     });
	back = true;
	other.join();
	ASSERT_TRUE(jobs.has_value());
	jobs->wait();
	EXPECT_EQ(onCaller.load(), 1);
}

TEST(LumelWorkers, AThreadWaitingForItsJobsReturnsOnceTheyEndSoonOrLate)
{
	// The caller is out of its jobs while the helper holds the other: not at all, for less than
	// the caller watches for before it sleeps, or for long after. It returns once that job has
	// returned, never before, then takes the next run's jobs.
	CLumelWorkers workers(2, [] {});
	for (const std::chrono::microseconds held :
	     {std::chrono::microseconds(0), std::chrono::microseconds(50), std::chrono::microseconds(20000)})
	{
		SCOPED_TRACE(held.count());
		std::atomic<bool> holding{false}, returned{false};
		runWithTheHelperHeld(workers, holding,
		                     [&]
		                     {
			                     std::this_thread::sleep_for(held);
			                     returned = true;
		                     });
		EXPECT_TRUE(returned.load());
		std::atomic<int> ran{0};
		workers.run(
		    8, [&](size_t) { ++ran; }, 1);
		EXPECT_EQ(ran.load(), 8);
	}
}

TEST(LumelWorkers, HelpersTakeJobsOfTheLowestRankFirst)
{
	// The helper, held by a task, is let go once two more wait: the older of rank 5, the newer
	// of rank 1. It takes the newer first.
	CLumelWorkers workers(2, [] {});
	std::atomic<bool> held{false}, release{false};
	CTakenOrder taken;
	auto note = [&](int which) { taken.note(which); };
	CLumelWorkers::CTask holder = workers.start(
	    [&]
	    {
		    held = true;
		    waitUntilSet(release);
	    });
	ASSERT_TRUE(waitUntilSet(held));
	std::optional<CLumelWorkers::CTask> five, one;
	{
		const CLumelWorkers::CRank rank(5);
		five.emplace(workers.start([&] { note(5); }));
	}
	{
		const CLumelWorkers::CRank rank(1);
		one.emplace(workers.start([&] { note(1); }));
	}
	release = true;
	holder.wait();
	// Left to the helper until it has taken one.
	taken.waitFor(1);
	one->wait();
	five->wait();
	EXPECT_EQ(taken.all(), (std::vector<int>{1, 5}));
}

TEST(LumelWorkers, AHelperLeavesARunForATaskOfALowerRankThatComesMeanwhile)
{
	// The helper is in the first of three jobs of rank 5 when a task of rank 1 comes: it takes
	// the task before the other two jobs.
	CLumelWorkers workers(2, [] {});
	std::atomic<bool> inFirst{false}, published{false};
	CTakenOrder taken;
	auto note = [&](int which) { taken.note(which); };
	std::optional<CLumelWorkers::CTask> five, one;
	{
		const CLumelWorkers::CRank rank(5);
		five.emplace(workers.start(
		    3,
		    [&](size_t i)
		    {
			    if (i == 0)
			    {
				    inFirst = true;
				    waitUntilSet(published);
			    }
			    note(5);
		    },
		    1, CLumelWorkers::Short));
	}
	ASSERT_TRUE(waitUntilSet(inFirst));
	{
		const CLumelWorkers::CRank rank(1);
		one.emplace(workers.start([&] { note(1); }));
	}
	published = true;
	// Left to the helper until it has taken all four.
	taken.waitFor(4);
	one->wait();
	five->wait();
	EXPECT_EQ(taken.all(), (std::vector<int>{5, 1, 5, 5}));
}

namespace
{
// A job that counts itself in and holds its thread until `threads` jobs have started, or 10 s
// have passed.
void waitForEveryThread(std::atomic<uint32>& started, uint32 threads)
{
	++started;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (started.load() < threads && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
}
} // namespace

TEST(LumelWorkers, ARunAfterTheHelpersSleptWakesEveryOne)
{
	// Each job holds its thread until every thread has one: a helper left asleep leaves the
	// jobs of the others to give up.
	constexpr uint32 Threads = 5;
	CLumelWorkers workers(Threads, [] {});
	for (int round = 0; round < 3; ++round)
	{
		SCOPED_TRACE(round);
		std::atomic<uint32> started{0}, gaveUp{0};
		workers.run(
		    Threads,
		    [&](size_t)
		    {
			    waitForEveryThread(started, Threads);
			    if (started.load() < Threads)
				    ++gaveUp;
		    },
		    1);
		EXPECT_EQ(gaveUp.load(), 0u);
		// Long past the helpers' watch for the next run: they sleep before the next round.
		std::this_thread::sleep_for(std::chrono::milliseconds(30));
	}
}

TEST(LumelWorkers, KeptWorkersServeTheNextUseOnTheSameThreads)
{
	// Each job holds its thread until every thread has one, so that all the threads run a job
	// and note it in the thread's mark.
	constexpr uint32 Threads = 4;
	static std::atomic<int> tests{0};
	static thread_local int mark = 0;
	const int firstMark = ++tests * 2, secondMark = firstMark + 1;
	std::atomic<int> strangers{0};
	auto runOnEveryThread = [&](CLumelWorkers& workers, int expected, int next)
	{
		std::atomic<uint32> started{0};
		workers.run(
		    Threads,
		    [&](size_t)
		    {
			    waitForEveryThread(started, Threads);
			    if (expected != 0 && mark != expected)
				    ++strangers;
			    mark = next;
		    },
		    1);
		EXPECT_EQ(started.load(), Threads);
	};
	{
		CLumelWorkers::TUse first = CLumelWorkers::acquire(Threads, [] {});
		ASSERT_EQ(first->threadCount(), Threads);
		runOnEveryThread(*first, 0, firstMark);
	}
	{
		// A use on one thread needs no helper: it leaves the kept ones be.
		CLumelWorkers::TUse alone = CLumelWorkers::acquire(1, [] {});
		ASSERT_EQ(alone->threadCount(), 1u);
		const std::thread::id caller = std::this_thread::get_id();
		std::atomic<int> elsewhere{0};
		alone->run(50, [&](size_t) { elsewhere += std::this_thread::get_id() != caller; });
		EXPECT_EQ(elsewhere.load(), 0);
	}
	{
		CLumelWorkers::TUse second = CLumelWorkers::acquire(Threads, [] {});
		runOnEveryThread(*second, firstMark, secondMark);
		// No new thread in the second use: each had run a job of the first.
		EXPECT_EQ(strangers.load(), 0);
		// Workers of their own for a use while this one lasts, and of another count.
		CLumelWorkers::TUse other = CLumelWorkers::acquire(3, [] {});
		EXPECT_EQ(other->threadCount(), 3u);
		std::atomic<int> ran{0};
		other->run(100, [&](size_t) { ++ran; });
		EXPECT_EQ(ran.load(), 100);
	}
}

// Triangles on corners of their own, as an import gives: each is a plane of its own, placed in the
// other's empty half, and the lumels along their long edge, which runs through lumel centres, are
// lit as the rest, not left black to draw a dark seam.
TEST_F(LightmapCalcTest, CalculateLMLightsTheBordersOfTrianglesThatShareNoCorner)
{
	INode* wall = addNode("Wall 01", nullptr);
	omni("Lamp", Point3(2, 2, 5), false);
	SLitQuad quad;
	std::vector<CVector> vertices;
	for (CMesh::CFace& f : quad.Mesh.Faces)
		for (CMesh::CCorner& c : f.Corner)
		{
			vertices.push_back(quad.Mesh.Vertices[size_t(c.Vertex)]);
			c.Vertex = sint32(vertices.size() - 1);
		}
	quad.Mesh.Vertices = vertices;
	ASSERT_TRUE(exporter().calculateLM(&quad.Mesh, &quad.Base, *wall, 0, 0, false));
	const ITexture* t = quad.Base.Materials[0].getLightMap(0);
	ASSERT_NE(t, nullptr);
	uint32 used = 0;
	for (uint32 y = 0; y < t->getHeight(); ++y)
		for (uint32 x = 0; x < t->getWidth(); ++x)
		{
			const CRGBA c = t->getPixelColor(sint32(x), sint32(y));
			if (c.A == 0)
				continue;
			++used;
			EXPECT_GT(c.R, 150) << x << ", " << y;
		}
	EXPECT_GT(used, 300u);
}
