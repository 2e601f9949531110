// Textures, materials, tangent space, radial normals, particle systems, mesh interfaces and the
// mesh build of a node.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "export_fixture.h"
#include "export_mesh_interface.h"
#include "export_radial_normal.h"
#include "host/scene_file.h"
#include "text_log_capture.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_vp_per_pixel_light.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/tangent_space_build.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_multi_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;

namespace
{

CVector uvw(const CUVW& t)
{
	return CVector(t.U, t.V, t.W);
}

class MeshExportTest : public CExportTest
{
protected:
	void TearDown() override
	{
		for (auto& m : Maps)
			m.reset();
		CExportTest::TearDown();
	}

	CExportVyx exporter(bool absolute = false, Interface* ip = nullptr)
	{
		return CExportVyx(false, false, absolute, ip ? ip : &Ip, "Vyx Export", nullptr);
	}

	// A texture map of a class with parameters; owned by the test.
	template <class T = Texmap> T* map(Class_ID cid)
	{
		auto m = std::make_unique<T>();
		if constexpr (std::is_same_v<T, Texmap>)
			m = std::make_unique<T>(cid);
		T* raw = m.get();
		Maps.push_back(std::move(m));
		raw->AddParamBlock(0, "map");
		return raw;
	}

	// A material of the scene with one block of parameters.
	Mtl* material(Class_ID cid, const char* name)
	{
		Ip.SceneMaterials().push_back(std::make_unique<Mtl>(cid));
		Mtl* m = Ip.SceneMaterials().back().get();
		m->SetName(name);
		m->AddParamBlock(0, "mtl");
		return m;
	}

	// The parameters a bitmap map always has.
	static void bitmapParams(Texmap& m)
	{
		param(m, "apply", TYPE_BOOL, 0);
		for (const char* clip : {"clipu", "clipv", "clipw", "cliph"})
			param(m, clip, TYPE_FLOAT, 0.5f);
	}

	std::vector<std::unique_ptr<Texmap>> Maps;
};

// A flat quad of two triangles in z = 0, U along +X.
CMesh::CMeshBuild flatQuad(bool withUV0)
{
	CMesh::CMeshBuild m;
	m.VertexFlags =
	    CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | (withUV0 ? uint32(CVertexBuffer::TexCoord0Flag) : 0u);
	m.Vertices = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)};
	const sint32 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
	for (const auto& t : tris)
	{
		CMesh::CFace f;
		for (int c = 0; c < 3; ++c)
		{
			f.Corner[c].Vertex = t[c];
			f.Corner[c].Normal = CVector(0, 0, 1);
			f.Corner[c].TexCoords[0] = {m.Vertices[size_t(t[c])].x, m.Vertices[size_t(t[c])].y, 0};
		}
		m.Faces.push_back(f);
	}
	return m;
}

} // namespace

// Textures ---------------------------------------------------------------------------------------

TEST_F(MeshExportTest, BitmapNamesWrapsAndCrop)
{
	BitmapTex* bitmap = map<BitmapTex>(Class_ID_BITMAP);
	bitmapParams(*bitmap);
	bitmap->SetMapName("C:\\maps\\wall.tga");
	bitmap->Tiling = V_WRAP;
	bitmap->MapChannel = 3;
	CTextureUVSource uv;
	CSmartPtr<ITexture> t = exporter().buildATexture(*bitmap, uv, 0, false);
	auto* file = dynamic_cast<CTextureFile*>(t.getPtr());
	ASSERT_TRUE(file);
	EXPECT_EQ(file->getFileName(), "wall.tga");
	EXPECT_EQ(file->getWrapS(), ITexture::Clamp);
	EXPECT_EQ(file->getWrapT(), ITexture::Repeat);
	EXPECT_EQ(uv.MapChannel, 3);
	EXPECT_EQ(uv.ClipU, 0.f); // "apply" off keeps the crop
	EXPECT_EQ(uv.ClipW, 1.f);

	CSmartPtr<ITexture> absolute = exporter(true).buildATexture(*bitmap, uv, 0, false);
	EXPECT_EQ(static_cast<CTextureFile*>(absolute.getPtr())->getFileName(), "C:\\maps\\wall.tga");
	EXPECT_EQ(convertTexturePath("textures/floor.dds", false), "floor.dds");

	// A cube of six distinct copies.
	CSmartPtr<ITexture> cube = exporter().buildATexture(*bitmap, uv, 0, true);
	auto* c = dynamic_cast<CTextureCube*>(cube.getPtr());
	ASSERT_TRUE(c);
	std::set<ITexture*> faces;
	for (int f = 0; f < 6; ++f)
	{
		auto* face = dynamic_cast<CTextureFile*>(c->getTexture(CTextureCube::TFace(f)));
		ASSERT_TRUE(face);
		EXPECT_EQ(face->getFileName(), "wall.tga");
		faces.insert(face);
	}
	EXPECT_EQ(faces.size(), 6u);
}

TEST_F(MeshExportTest, CropIsReadWhenApplied)
{
	BitmapTex* bitmap = map<BitmapTex>(Class_ID_BITMAP);
	param(*bitmap, "apply", TYPE_BOOL, 1);
	param(*bitmap, "clipu", TYPE_FLOAT, 0.25f);
	param(*bitmap, "clipv", TYPE_FLOAT, 0.5f);
	param(*bitmap, "clipw", TYPE_FLOAT, 0.5f);
	param(*bitmap, "cliph", TYPE_FLOAT, 0.25f);
	CTextureUVSource uv;
	CSmartPtr<ITexture> t = exporter().buildATexture(*bitmap, uv, 0, false);
	EXPECT_EQ(uv.ClipU, 0.25f);
	EXPECT_EQ(uv.ClipV, 0.5f);
	EXPECT_EQ(uv.ClipW, 0.5f);
	EXPECT_EQ(uv.ClipH, 0.25f);
}

TEST_F(MeshExportTest, MultiFileBitmaps)
{
	struct Case
	{
		std::vector<int> named; // 1-based names set
		bool multi;
		uint sets;
	};
	for (const Case& k : {Case{{1}, false, 1}, Case{{1, 3}, true, 3}, Case{{}, true, 0}})
	{
		Texmap* m = map(VYX_MULTI_FILE_BITMAP_CLASS_ID);
		bitmapParams(*m);
		for (int i = 1; i <= 8; ++i)
		{
			const bool set = std::find(k.named.begin(), k.named.end(), i) != k.named.end();
			param(*m, ("bitmap" + std::to_string(i) + "FileName").c_str(),
			      set ? ("d:\\t\\set" + std::to_string(i) + ".tga").c_str() : "");
		}
		CTextureUVSource uv;
		CSmartPtr<ITexture> t = exporter().buildATexture(*m, uv, 0, false);
		auto* files = dynamic_cast<CTextureMultiFile*>(t.getPtr());
		ASSERT_EQ(files != nullptr, k.multi);
		if (!k.multi)
		{
			EXPECT_EQ(static_cast<CTextureFile*>(t.getPtr())->getFileName(), "set1.tga");
			continue;
		}
		ASSERT_EQ(files->getNumFileName(), k.sets);
		if (k.sets == 3)
		{
			EXPECT_EQ(files->getFileName(0), "set1.tga");
			EXPECT_EQ(files->getFileName(1), "set1.tga"); // an empty set reads as the first
			EXPECT_EQ(files->getFileName(2), "set3.tga");
		}
	}
}

TEST_F(MeshExportTest, CubeMapsFromNamesAndSubMaps)
{
	Texmap* names = map(VYX_CUBE_MAP_CLASS_ID);
	IParamBlock2* b = names->GetParamBlock(0);
	b->AddParam(1, "bitmapName", TYPE_STRING_TAB, 4);
	for (int i = 0; i < 4; ++i)
		b->SetValue(1, 0, ("f" + std::to_string(i) + ".tga").c_str(), i);
	CTextureUVSource uv;
	CSmartPtr<ITexture> t = exporter().buildATexture(*names, uv, 0, false);
	auto* cube = dynamic_cast<CTextureCube*>(t.getPtr());
	ASSERT_TRUE(cube);
	EXPECT_EQ(cube->getWrapS(), ITexture::Clamp);
	EXPECT_EQ(cube->getMinFilter(), ITexture::LinearMipMapOff);
	const int faceOf[4] = {4, 5, 1, 0};
	for (int i = 0; i < 4; ++i)
	{
		auto* f = dynamic_cast<CTextureFile*>(cube->getTexture(CTextureCube::TFace(faceOf[i])));
		ASSERT_TRUE(f);
		EXPECT_EQ(f->getFileName(), "f" + std::to_string(i) + ".tga");
	}
	EXPECT_FALSE(cube->getTexture(CTextureCube::TFace(2)));
	EXPECT_FALSE(cube->getTexture(CTextureCube::TFace(3)));

	// Sub-maps: only the bitmap ones give faces.
	Texmap* subs = map(VYX_SUB_MAPS_CLASS_ID);
	BitmapTex* bitmap = map<BitmapTex>(Class_ID_BITMAP);
	bitmapParams(*bitmap);
	bitmap->SetMapName("sky.tga");
	subs->SetSubTexmap(0, map(Class_ID(0x999, 0)));
	subs->SetSubTexmap(1, bitmap);
	CSmartPtr<ITexture> fromSubs = exporter().buildATexture(*subs, uv, 0, false);
	auto* subCube = static_cast<CTextureCube*>(fromSubs.getPtr());
	EXPECT_FALSE(subCube->getTexture(CTextureCube::TFace(0)));
	ASSERT_TRUE(subCube->getTexture(CTextureCube::TFace(1)));

	// Another class: no texture, but the UV source is still filled.
	Texmap* other = map(Class_ID(0x999, 0));
	other->MapChannel = 7;
	EXPECT_EQ(exporter().buildATexture(*other, uv, 0, false), nullptr);
	EXPECT_EQ(uv.MapChannel, 7);
}

// Tangent space ----------------------------------------------------------------------------------

TEST(TangentSpace, FlatQuadSeamsAndMissingUVs)
{
	CMesh::CMeshBuild out;
	ASSERT_TRUE(BuildTangentSpace(out, flatQuad(true)));
	EXPECT_TRUE(out.VertexFlags & (CVertexBuffer::TexCoord0Flag << 1));
	EXPECT_EQ(out.NumCoords[1], 3);
	for (const CMesh::CFace& f : out.Faces)
		for (const CMesh::CCorner& c : f.Corner)
			EXPECT_TRUE(near(uvw(c.TexCoords[1]), CVector(1, 0, 0)));

	// Without UV set 0 the tangents take its place and are all null.
	ASSERT_TRUE(BuildTangentSpace(out, flatQuad(false)));
	EXPECT_EQ(out.NumCoords[0], 3);
	for (const CMesh::CFace& f : out.Faces)
		for (const CMesh::CCorner& c : f.Corner)
			EXPECT_TRUE(near(uvw(c.TexCoords[0]), CVector(0, 0, 0)));

	// A seam: the second face is mapped with U along -X; each side keeps its own tangent.
	CMesh::CMeshBuild seam = flatQuad(true);
	for (CMesh::CCorner& c : seam.Faces[1].Corner)
		c.TexCoords[0].U = 1.f - seam.Vertices[size_t(c.Vertex)].x;
	ASSERT_TRUE(BuildTangentSpace(out, seam));
	for (const CMesh::CCorner& c : out.Faces[0].Corner)
		EXPECT_TRUE(near(uvw(c.TexCoords[1]), CVector(1, 0, 0)));
	for (const CMesh::CCorner& c : out.Faces[1].Corner)
		EXPECT_TRUE(near(uvw(c.TexCoords[1]), CVector(-1, 0, 0)));

	// Degenerate UVs give null tangents.
	CMesh::CMeshBuild flat = flatQuad(true);
	for (CMesh::CFace& f : flat.Faces)
		for (CMesh::CCorner& c : f.Corner)
			c.TexCoords[0].U = 0.5f;
	ASSERT_TRUE(BuildTangentSpace(out, flat));
	for (const CMesh::CFace& f : out.Faces)
		for (const CMesh::CCorner& c : f.Corner)
			EXPECT_TRUE(near(uvw(c.TexCoords[1]), CVector(0, 0, 0)));
}

// Shaders 6 and 7 light per pixel: the program, with specular for 6 alone, and the tangents it
// reads; any other shader gets none and its mesh build stays.
TEST(TangentSpace, PerPixelShadersGetTheirProgram)
{
	for (const sint32 shader : {sint32(CMaterial::PerPixelLighting), sint32(CMaterial::PerPixelLightingNoSpecular),
	                            sint32(CMaterial::Normal)})
	{
		SCOPED_TRACE(shader);
		CMesh::CMeshBuild build = flatQuad(true);
		CSmartPtr<IMeshVertexProgram> program = CExportVyx::buildMeshMaterialShaderVP(shader, build);
		const bool perPixel = shader != sint32(CMaterial::Normal);
		auto* light = dynamic_cast<CMeshVPPerPixelLight*>(program.getPtr());
		ASSERT_EQ(light != nullptr, perPixel);
		EXPECT_EQ(bool(build.VertexFlags & (CVertexBuffer::TexCoord0Flag << 1)), perPixel);
		if (light)
		{
			EXPECT_EQ(light->SpecularLighting, shader == sint32(CMaterial::PerPixelLighting));
		}
	}
}

// Materials --------------------------------------------------------------------------------------

TEST_F(MeshExportTest, NodeWithoutMaterialGetsDefault)
{
	INode* node = addNode("box", mesh());
	std::vector<CMaterial> materials(2);
	CMaxBaseBuild base;
	exporter().buildMaterials(materials, base, *node, 0);
	ASSERT_EQ(materials.size(), 3u);
	EXPECT_EQ(base.FirstMaterial, 2);
	EXPECT_EQ(base.NumMaterials, 1);
	ASSERT_EQ(base.MaterialInfo.size(), 1u);
	EXPECT_EQ(base.MaterialInfo[0].Name, "Default");
	EXPECT_TRUE(base.MaterialInfo[0].UVSources.empty());
	const CMaterial& m = materials[2];
	EXPECT_TRUE(m.isLighted());
	EXPECT_EQ(m.getAmbient(), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(m.getDiffuse(), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(m.getEmissive(), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(m.getShininess(), 10.f);
}

// A multi-material's empty slot, which a scene may hold, is drawn with that default, told as a
// warning: no assertion, no unlit black material of no alpha.
TEST_F(MeshExportTest, AnEmptySubMaterialSlotGetsTheDefault)
{
	Mtl* multi = material(MULTI_CLASS_ID, "multi");
	multi->SetNumSubMtls(3);
	multi->SetSubMtl(0, material(VYX_MATERIAL_CLASS_ID, "first"));
	multi->SetSubMtl(2, material(VYX_MATERIAL_CLASS_ID, "third"));
	INode* node = addNode("box", mesh());
	node->SetMtl(multi);
	std::vector<CMaterial> materials;
	CMaxBaseBuild base;
	VXTEST::CTextLogCapture log;
	const int asserts = VXTEST::assertCount();
	exporter().buildMaterials(materials, base, *node, 0);
	EXPECT_EQ(VXTEST::assertCount(), asserts);
	ASSERT_EQ(base.NumMaterials, 3);
	ASSERT_EQ(materials.size(), 3u);
	EXPECT_EQ(base.MaterialInfo[0].Name, "first");
	EXPECT_EQ(base.MaterialInfo[1].Name, "Default");
	EXPECT_EQ(base.MaterialInfo[2].Name, "third");
	const CMaterial& m = materials[1];
	EXPECT_TRUE(m.isLighted());
	EXPECT_EQ(m.getDiffuse(), CRGBA(255, 255, 255, 255));
	EXPECT_EQ(m.getEmissive(), CRGBA(0, 0, 0, 255));
	EXPECT_TRUE(log.contains("the material \"multi\" of $box has no material in its slot 2: the faces of that slot "
	                         "are drawn with the default material"));
}

TEST_F(MeshExportTest, StageRoutingMergesOverSubMaterials)
{
	// Stage 0 on channel 1; stage 1 on channel 1 (set 0), on channel 2 (set 1) or absent.
	auto sub = [&](int stage1Channel)
	{
		Mtl* m = material(VYX_MATERIAL_CLASS_ID, "sub");
		param(*m, "iShaderType", TYPE_INT, 1);
		for (int stage = 1; stage <= 2; ++stage)
		{
			const int channel = stage == 1 ? 1 : stage1Channel;
			if (!channel)
				continue;
			BitmapTex* b = map<BitmapTex>(Class_ID_BITMAP);
			bitmapParams(*b);
			b->MapChannel = channel;
			param(*m, ("bEnableSlot_" + std::to_string(stage)).c_str(), TYPE_BOOL, 1);
			param(*m, ("tTexture_" + std::to_string(stage)).c_str(), b);
		}
		return m;
	};
	struct Case
	{
		int channels[3];
		uint8 merged;
	};
	// Agreeing sets stay; a disagreeing one falls back to the stage's own set; no preference joins.
	for (const Case& k : {Case{{1, 1, 1}, 0}, Case{{0, 1, 1}, 0}, Case{{1, 1, 2}, 1}, Case{{2, 2, 0}, 1}})
	{
		Mtl* multi = material(MULTI_CLASS_ID, "multi");
		for (int i = 0; i < 3; ++i)
			multi->SetSubMtl(i, sub(k.channels[i]));
		INode* node = addNode("n", mesh());
		node->SetMtl(multi);
		std::vector<CMaterial> materials;
		CMaxBaseBuild base;
		exporter().buildMaterials(materials, base, *node, 0);
		ASSERT_EQ(base.NumMaterials, 3);
		EXPECT_EQ(base.StageUVSet[0], 0);
		EXPECT_EQ(base.StageUVSet[1], k.merged);
		EXPECT_EQ(base.StageUVSet[2], 0xff);
	}
}

TEST_F(MeshExportTest, EngineMaterialShaders)
{
	// 4 without lighting export: the normal shader, lit, no forced blend, no lightmap source.
	Mtl* lm = material(VYX_MATERIAL_CLASS_ID, "lm");
	param(*lm, "iShaderType", TYPE_INT, 4);
	param(*lm, "iBlendSrcFunc", TYPE_INT, 1);
	CMaterial m;
	CMaterialExportInfo info;
	exporter().buildAMaterial(m, info, *lm, 0);
	EXPECT_EQ(m.getShader(), CMaterial::Normal);
	EXPECT_TRUE(m.isLighted());
	EXPECT_EQ(m.getSrcBlend(), CMaterial::BlendOne);
	EXPECT_TRUE(info.UVSources.empty());
	EXPECT_EQ(info.Name, "lm");

	// With lighting export: the lightmap shader, unlit, blends 2 and 3, and a lightmap UV source
	// after the stage-0 one, falling back to its channel.
	BitmapTex* base = map<BitmapTex>(Class_ID_BITMAP);
	bitmapParams(*base);
	base->MapChannel = 1;
	param(*lm, "bEnableSlot_1", TYPE_BOOL, 1);
	param(*lm, "tTexture_1", base);
	param(*lm, "iLightMapChannel", TYPE_INT, 3);
	CExportOptions lighting;
	lighting.ExportLighting = true;
	CMaterial ml;
	CMaterialExportInfo infol;
	CExportVyx(false, false, false, &Ip, "Vyx Export", &lighting).buildAMaterial(ml, infol, *lm, 0);
	EXPECT_EQ(ml.getShader(), CMaterial::LightMap);
	EXPECT_FALSE(ml.isLighted());
	EXPECT_EQ(ml.getDstBlend(), CMaterial::BlendInvSrcAlpha);
	ASSERT_EQ(infol.UVSources.size(), 2u);
	EXPECT_EQ(infol.UVSources[1].MapChannel, 3);
	EXPECT_EQ(infol.UVSources[1].AltMapChannel, 1);
	EXPECT_EQ(infol.StageUVSet[0], 0);
	EXPECT_EQ(infol.StageUVSet[1], 0xff);

	// 6: shader 0, blends 2 and 3, no vertex alpha.
	Mtl* six = material(VYX_MATERIAL_CLASS_ID, "six");
	param(*six, "iShaderType", TYPE_INT, 6);
	param(*six, "bAlphaBlend", TYPE_BOOL, 1);
	param(*six, "bAlphaVertex", TYPE_BOOL, 1);
	param(*six, "pGlossiness", TYPE_PCNT_FRAC, 0.5f);
	CMaterial m6;
	CMaterialExportInfo info6;
	exporter().buildAMaterial(m6, info6, *six, 0);
	EXPECT_EQ(m6.getShader(), CMaterial::Normal);
	EXPECT_EQ(m6.getSrcBlend(), CMaterial::BlendSrcAlpha);
	EXPECT_EQ(m6.getDstBlend(), CMaterial::BlendInvSrcAlpha);
	EXPECT_FALSE(info6.AlphaVertex);
	EXPECT_FLOAT_EQ(m6.getShininess(), 128.f);

	// 5: stage 1 is a cube with generated coordinates.
	Mtl* five = material(VYX_MATERIAL_CLASS_ID, "five");
	param(*five, "iShaderType", TYPE_INT, 5);
	for (int stage = 1; stage <= 2; ++stage)
	{
		BitmapTex* b = map<BitmapTex>(Class_ID_BITMAP);
		bitmapParams(*b);
		b->SetMapName("env.tga");
		param(*five, ("bEnableSlot_" + std::to_string(stage)).c_str(), TYPE_BOOL, 1);
		param(*five, ("tTexture_" + std::to_string(stage)).c_str(), b);
	}
	CMaterial m5;
	CMaterialExportInfo info5;
	exporter().buildAMaterial(m5, info5, *five, 0);
	EXPECT_EQ(m5.getShader(), CMaterial::Specular);
	ASSERT_EQ(info5.UVSources.size(), 2u);
	EXPECT_EQ(info5.UVSources[1].MapChannel, -2);
	EXPECT_EQ(info5.StageUVSet[1], 0xff);
	EXPECT_TRUE(dynamic_cast<CTextureCube*>(m5.getTexture(1)));
	EXPECT_TRUE(m5.getTexCoordGen(1));
	EXPECT_FALSE(m5.getTexCoordGen(0));

	// Out of range (which an export refuses first): the shader of the initialisation.
	Mtl* bad = material(VYX_MATERIAL_CLASS_ID, "bad");
	param(*bad, "iShaderType", TYPE_INT, 9);
	VXTEST::CAssertCounter asserts;
	CMaterial m9;
	CMaterialExportInfo info9;
	exporter().buildAMaterial(m9, info9, *bad, 0);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(m9.getShader(), CMaterial::Normal);
	EXPECT_EQ(exporter().materialSettingsFault(*bad, 0), "iShaderType: 9 is out of range, valid values are 1 to 8");

	// So do stage values, each taking the material's default: modulate, the source alpha, an
	// opaque constant, no addressing mode.
	Mtl* stages = material(VYX_MATERIAL_CLASS_ID, "stages");
	param(*stages, "iShaderType", TYPE_INT, 1);
	param(*stages, "iRgbOperation_1", TYPE_INT, 0);
	param(*stages, "iAlphaArg0Operand_1", TYPE_INT, 1);
	param(*stages, "iConstantAlpha_1", TYPE_INT, 300);
	param(*stages, "iTextureShader_1", TYPE_INT, 99);
	CMaterial ms;
	CMaterialExportInfo infos;
	exporter().buildAMaterial(ms, infos, *stages, 0);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_EQ(ms.getTexEnvOpRGB(0), CMaterial::Modulate);
	EXPECT_EQ(ms.getTexEnv(0).get(CMaterial::CTexEnv::OpArg0Alpha), uint32(CMaterial::SrcAlpha));
	EXPECT_EQ(ms.getTexConstantColor(0).A, 255);
	EXPECT_FALSE(ms.isTexAddrModeEnabled());
	EXPECT_EQ(exporter().materialSettingsFault(*stages, 0),
	          "iRgbOperation_1: 0 is out of range, valid values are 1 to 6");
}

// The host's engine material and bitmap map as they are made convert without an assertion: the
// stages combine as the engine's defaults do, opaque, the map uncropped. Shader 4 without the
// lighting export (the shadow casters of a lit export) falls back to those combiners.
TEST_F(MeshExportTest, HostsEngineMaterialAndBitmapConvertAtTheirDefaults)
{
	std::unique_ptr<Mtl> mtl(NewVyxMtl());
	std::unique_ptr<BitmapTex> bitmap(NewDefaultBitmapTex());
	IParamBlock2* b = mtl->GetParamBlock(0);
	b->SetValue(b->NameToID("bEnableSlot_1"), 0, 1);
	b->SetValue(b->NameToID("tTexture_1"), 0, static_cast<Texmap*>(bitmap.get()));
	const VXTEST::CAssertCounter asserts;
	for (int shader : {1, 4})
	{
		b->SetValue(b->NameToID("iShaderType"), 0, shader);
		CMaterial m;
		CMaterialExportInfo info;
		exporter().buildAMaterial(m, info, *mtl, 0);
		EXPECT_EQ(m.getShader(), CMaterial::Normal) << shader;
		EXPECT_TRUE(m.isLighted());
		EXPECT_EQ(m.getOpacity(), 255);
		for (uint stage = 0; stage < 4; ++stage)
			EXPECT_EQ(m.getTexEnv(stage).Env, CMaterial::CTexEnv::DefaultEnv) << shader << " " << stage;
		ASSERT_EQ(info.UVSources.size(), 1u);
		const CTextureUVSource& uv = info.UVSources[0];
		EXPECT_EQ(uv.MapChannel, 1);
		EXPECT_EQ(uv.ClipU, 0.f);
		EXPECT_EQ(uv.ClipV, 0.f);
		EXPECT_EQ(uv.ClipW, 1.f);
		EXPECT_EQ(uv.ClipH, 1.f);
	}
	EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression();
}

// A uniform opacity blends: tested against the threshold, a material of opacity 0.4 would vanish and
// one of 0.8 would be drawn opaque. A material that asks for the alpha test keeps it.
TEST_F(MeshExportTest, StandardMaterialTransparency)
{
	struct Case
	{
		float opacity;
		int alphaTest; // -1: the material has no such parameter
		bool tested, blended, zWrite;
	};
	for (const Case& k :
	     {Case{1.f, -1, false, false, true}, Case{0.98f, -1, false, true, false}, Case{0.4f, -1, false, true, false},
	      Case{0.4f, 1, true, false, true}, Case{0.4f, 0, false, true, false}})
	{
		Mtl* std = material(DMTL_CLASS_ID, "std");
		param(*std, "diffuse", Point3(1, 0.5f, 0));
		param(*std, "opacity", TYPE_PCNT_FRAC, k.opacity);
		param(*std, "specularLevel", TYPE_PCNT_FRAC, 2.f);
		param(*std, "specular", Point3(1, 1, 1));
		if (k.alphaTest >= 0)
			param(*std, "bAlphaTest", TYPE_BOOL, k.alphaTest);
		CMaterial m;
		CMaterialExportInfo info;
		exporter().buildAMaterial(m, info, *std, 0);
		SCOPED_TRACE(testing::Message() << k.opacity << " " << k.alphaTest);
		EXPECT_EQ(m.getAlphaTest(), k.tested);
		EXPECT_EQ(m.getBlend(), k.blended);
		EXPECT_EQ(m.getZWrite(), k.zWrite);
		EXPECT_EQ(m.getOpacity(), uint8(k.opacity * 255 + 0.5f));
		EXPECT_EQ(m.getDiffuse().R, 255);
		EXPECT_EQ(m.getDiffuse().G, 128);
		EXPECT_EQ(m.getSpecular(), CRGBA(255, 255, 255, 255)); // level 2 used as 1
	}
	// Another class without "mapEnables": no texture, normal shader, the black colours kept.
	Mtl* other = material(Class_ID(0x777, 0), "other");
	CMaterial m;
	CMaterialExportInfo info;
	exporter().buildAMaterial(m, info, *other, 0);
	EXPECT_FALSE(m.getTexture(0));
	EXPECT_EQ(m.getShader(), CMaterial::Normal);
	EXPECT_EQ(m.getDiffuse(), CRGBA(0, 0, 0, 255));
}

// Radial normals ---------------------------------------------------------------------------------

namespace
{

// An octahedron around the origin, every face in the given smoothing groups.
TriObject* octahedron(DWORD_t groups, float radius = 1.f)
{
	TriObject* tri = CreateNewTriObject();
	Mesh& m = tri->GetMesh();
	m.setNumVerts(6);
	const Point3 v[6] = {{radius, 0, 0},  {-radius, 0, 0}, {0, radius, 0},
	                     {0, -radius, 0}, {0, 0, radius},  {0, 0, -radius}};
	for (int i = 0; i < 6; ++i)
		m.setVert(i, v[i]);
	const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
	m.setNumFaces(8);
	for (int i = 0; i < 8; ++i)
	{
		m.faces[size_t(i)].setVerts(f[i][0], f[i][1], f[i][2]);
		m.faces[size_t(i)].setSmGroup(groups);
	}
	return tri;
}

} // namespace

TEST_F(MeshExportTest, RadialNormalsPointFromThePivot)
{
	TriObject* tri = octahedron(1u << 29);
	INode* node = addNode("ball", tri);
	// Node pivot away from the ball's centre: the object is offset from it.
	node->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
	node->SetObjOffset(TransMatrix(Point3(-2, 0, 0)));
	INode* pivot = addNode("centre", nullptr);
	pivot->SetNodeTM(0, TransMatrix(Point3(3, 0, 0)));
	CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_RADIAL_NORMAL_SM + 29, std::string("centre"));
	CExportVyx e = exporter();
	CRadialVertices radial;
	radial.init(node, &tri->GetMesh(), 0, Ip, e);
	for (int f = 0; f < 8; ++f)
	{
		ASSERT_TRUE(radial.isUsingRadialNormals(uint(f)));
		for (int c = 0; c < 3; ++c)
		{
			const DWORD_t v = tri->GetMesh().faces[size_t(f)].v[c];
			const Point3 n = radial.getLocalNormal(v, uint(f));
			const Point3 p = tri->GetMesh().verts[v];
			EXPECT_TRUE(near(CVector(n.x, n.y, n.z), CVector(p.x, p.y, p.z)));
		}
	}

	// A vertex on the pivot: a warning and a null normal.
	VXTEST::CTextLogCapture log;
	tri->GetMesh().setVert(0, Point3(0, 0, 0));
	const Point3 n = radial.getLocalNormal(0, 0);
	EXPECT_EQ(n, Point3(0, 0, 0));
	EXPECT_TRUE(log.contains("No radial normal found for this vertex"));

	// Groups up to 28 never use radial normals; a missing pivot node is reported.
	TriObject* plain = octahedron(1u << 3);
	INode* other = addNode("plain", plain);
	CExportVyx::setScriptAppData(*other, VYX3D_APPDATA_RADIAL_NORMAL_SM + 3, std::string("centre"));
	CExportVyx::setScriptAppData(*other, VYX3D_APPDATA_RADIAL_NORMAL_SM + 30, std::string("nowhere"));
	CRadialVertices r2;
	r2.init(other, &plain->GetMesh(), 0, Ip, e);
	EXPECT_FALSE(r2.isUsingRadialNormals(0));
	EXPECT_TRUE(log.contains("Can't find pivot node named nowhere"));

	CRadialVertices uninit;
	EXPECT_FALSE(uninit.isUsingRadialNormals(0));
	EXPECT_TRUE(log.contains("CRadialVertices not initialized"));
}

// Particle systems -------------------------------------------------------------------------------

namespace
{

// A shape that is no particle system.
class CTestOtherShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CTestOtherShape)
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
	void serial(IStream& f) override { f.serialVersion(0); }
};

void writeShape(const std::string& path, IShape* shape)
{
	COFile out;
	ASSERT_TRUE(out.open(path));
	CShapeStream(shape).serial(out);
	out.close();
}

} // namespace

TEST_F(MeshExportTest, ParticleSystemFiles)
{
	registerSerial3d();
	static bool registered = false;
	if (!registered)
		VXMISC_REGISTER_CLASS(CTestOtherShape);
	registered = true;

	const std::filesystem::path dir = VXTEST::workDir() / "ps";
	std::filesystem::create_directories(dir);
	CParticleSystemShape saved;
	writeShape((dir / "fire.ps").string(), &saved);
	CTestOtherShape other;
	writeShape((dir / "rock.shape").string(), &other);

	auto helper = [&](const char* name, const char* file)
	{
		GenericObject* obj = new GenericObject(VYX_PARTICLE_SYSTEM_CLASS_ID, HELPER_CLASS_ID);
		if (file)
		{
			obj->AddParamBlock(0, "ps");
			param(*obj, "ps_file_name", file);
		}
		INode* n = addNode(name, obj);
		return n;
	};
	CExportVyx e = exporter();

	// A full path is opened where it is; the node's placement becomes the default tracks.
	INode* full = helper("a", (dir / "fire.ps").string().c_str());
	full->SetNodeTM(0, RotateZMatrix(float(M_PI / 2)) * TransMatrix(Point3(1, 2, 3)));
	std::unique_ptr<CParticleSystemShape> ps(e.buildParticleSystem(*full, 0));
	ASSERT_TRUE(ps);
	EXPECT_TRUE(near(ps->getDefaultPos()->getDefaultValue(), CVector(1, 2, 3)));
	EXPECT_TRUE(near(ps->getDefaultScale()->getDefaultValue(), CVector(1, 1, 1)));
	const CQuat q = ps->getDefaultRotQuat()->getDefaultValue();
	EXPECT_NEAR(std::fabs(q.z), std::sqrt(0.5f), 1e-4f);

	// Without a name: the node's shape name is looked up in the search paths.
	CPath::addSearchPath(dir.string(), false, false);
	INode* byName = helper("fire.ps", nullptr);
	ps.reset(e.buildParticleSystem(*byName, 0));
	EXPECT_TRUE(ps);
	CPath::clearMap();

	// A shape of another kind.
	theListener().Clear();
	INode* rock = helper("b", (dir / "rock.shape").string().c_str());
	EXPECT_EQ(e.buildParticleSystem(*rock, 0), nullptr);
	EXPECT_EQ(theListener().Text(),
	          "Error : Object shape " + (dir / "rock.shape").string() + " isn't a particle system");

	// A missing file.
	theListener().Clear();
	INode* missing = helper("c", (dir / "none.ps").string().c_str());
	EXPECT_EQ(e.buildParticleSystem(*missing, 0), nullptr);
	EXPECT_EQ(theListener().Text(),
	          "Error : Can't find " + (dir / "none.ps").string() + " while exporting a particle system \n");

	// A damaged file throws the stream's exception.
	{
		std::string bytes;
		std::ifstream in(dir / "fire.ps", std::ios::binary);
		bytes.assign(std::istreambuf_iterator<char>(in), {});
		std::ofstream cut(dir / "cut.ps", std::ios::binary);
		cut.write(bytes.data(), std::streamsize(bytes.size() / 2));
	}
	INode* cut = helper("d", (dir / "cut.ps").string().c_str());
	EXPECT_THROW(e.buildParticleSystem(*cut, 0), EStream);
}

TEST(ParticleSystemShape, RoundTripsThroughTheShapeStream)
{
	registerSerial3d();
	CParticleSystemShape saved;
	saved.getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
	saved.getDefaultRotQuat()->setDefaultValue(CQuat(0, 0, 1, 0));
	saved.getDefaultScale()->setDefaultValue(CVector(2, 2, 2));
	CMemStream out;
	CShapeStream(&saved).serial(out);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	CShapeStream read;
	read.serial(in);
	std::unique_ptr<IShape> shape(read.getShapePointer());
	auto* ps = dynamic_cast<CParticleSystemShape*>(shape.get());
	ASSERT_TRUE(ps);
	EXPECT_EQ(ps->getDefaultPos()->getDefaultValue(), CVector(1, 2, 3));
	EXPECT_EQ(ps->getDefaultScale()->getDefaultValue(), CVector(2, 2, 2));

	// Truncated.
	CMemStream cut(true);
	cut.fillFrom(out.buffer(), out.length() - 3);
	CShapeStream none;
	EXPECT_THROW(none.serial(cut), EStream);

	// A damaged byte after the class name.
	std::vector<uint8> bytes(out.buffer(), out.buffer() + out.length());
	const std::string name = "CParticleSystemShape";
	auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
	ASSERT_NE(at, bytes.end());
	at[sint32(name.size())] = 0xfe;
	CMemStream damaged(true);
	damaged.fillFrom(bytes.data(), uint32(bytes.size()));
	EXPECT_THROW(none.serial(damaged), EStream);
}

// Mesh build -------------------------------------------------------------------------------------

namespace
{

// A quad of two faces (0, 1, 2) and (0, 2, 3) in the given smoothing groups; the unit square by default.
const Point3 UnitSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
TriObject* quad(const Point3 (&v)[4] = UnitSquare, DWORD_t groups = 0, const Point3& offset = Point3(0, 0, 0))
{
	TriObject* tri = CreateNewTriObject();
	Mesh& m = tri->GetMesh();
	m.setNumVerts(4);
	for (int i = 0; i < 4; ++i)
		m.setVert(i, v[i] + offset);
	m.setNumFaces(2);
	m.faces[0].setVerts(0, 1, 2);
	m.faces[1].setVerts(0, 2, 3);
	for (Face& f : m.faces)
		f.setSmGroup(groups);
	return tri;
}

// The unit square in group 1; channel 1 maps x, y to u, v; channel 0 holds one colour.
TriObject* quadObject(const Point3& colour = Point3(1, 1, 1))
{
	TriObject* tri = quad(UnitSquare, 1);
	Mesh& m = tri->GetMesh();
	const Point3(&v)[4] = UnitSquare;
	for (int ch = 0; ch < 2; ++ch)
	{
		m.setMapSupport(ch);
		m.setNumMapVerts(ch, 4);
		m.setNumMapFaces(ch, 2);
		for (int i = 0; i < 4; ++i)
			m.mapVerts(ch)[i] = ch == 1 ? v[i] : colour;
		m.mapFaces(ch)[0].setTVerts(0, 1, 2);
		m.mapFaces(ch)[1].setTVerts(0, 2, 3);
	}
	return tri;
}

struct CBuildInput
{
	std::vector<CMaterial> Materials;
	CMaxBaseBuild Base;
	// n lit materials of that diffuse, from first on, each with one UV source on channel 1.
	CBuildInput(int first, int n, CRGBA diffuse = CRGBA(255, 255, 255, 255))
	{
		Materials.resize(size_t(first + n));
		for (CMaterial& m : Materials)
		{
			m.initLit();
			m.setDiffuse(diffuse);
			m.setOpacity(diffuse.A);
		}
		Base.FirstMaterial = first;
		Base.NumMaterials = n;
		Base.MaterialInfo.resize(size_t(n));
		for (CMaterialExportInfo& info : Base.MaterialInfo)
		{
			info.UVSources.resize(1);
			info.UVSources[0].MapChannel = 1;
		}
		Base.StageUVSet[0] = 0;
	}
};

} // namespace

TEST_F(MeshExportTest, MeshBuildFormatIdsAndUVs)
{
	TriObject* tri = quadObject();
	tri->GetMesh().faces[1].setMatID(5);
	INode* node = addNode("quad", tri);
	CBuildInput in(2, 3);
	in.Base.StageUVSet[1] = 0; // stage 1 reads set 0: no set 1 in the format
	CTextureUVSource& src = in.Base.MaterialInfo[2].UVSources[0];
	src.ClipU = 0.5f;
	src.ClipW = 0.5f;
	src.UVMatrix = ScaleMatrix(Point3(2, 2, 1));
	CMesh::CMeshBuild build;
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(), false);
	EXPECT_EQ(build.VertexFlags,
	          CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
	EXPECT_EQ(build.UVRouting[0], 0);
	EXPECT_EQ(build.UVRouting[1], 0);
	EXPECT_EQ(build.UVRouting[2], 2);
	EXPECT_EQ(build.NumCoords[0], 2);
	ASSERT_EQ(build.Vertices.size(), 4u);
	ASSERT_EQ(build.Faces.size(), 2u);
	EXPECT_EQ(build.Faces[0].MaterialId, 2);
	EXPECT_EQ(build.Faces[1].MaterialId, 4); // 5 mod 3 from 2
	// Face 0: plain UVs with V flipped; face 1: its material's matrix and crop.
	const CMesh::CCorner& c = build.Faces[0].Corner[1]; // vertex (1, 0)
	EXPECT_EQ(c.Vertex, 1);
	EXPECT_TRUE(near(uvw(c.TexCoords[0]), CVector(1, 1, 0)));
	const CMesh::CCorner& d = build.Faces[1].Corner[1]; // vertex (1, 1), scaled to (2, 2)
	EXPECT_TRUE(near(uvw(d.TexCoords[0]), CVector(2 * 0.5f + 0.5f, -1, 0)));
	EXPECT_TRUE(near(c.Normal, CVector(0, 0, 1)));
	EXPECT_TRUE(build.Interfaces.empty());
	EXPECT_FALSE(build.MeshVertexProgram);

	// With the texture matrix exported the UV matrix goes, the crop and the flip stay.
	in.Base.MaterialInfo[2].ExportTextureMatrix = true;
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(), false);
	EXPECT_TRUE(near(uvw(build.Faces[1].Corner[1].TexCoords[0]), CVector(1 * 0.5f + 0.5f, 0, 0)));

	// A UV source on channel 0 (the colours) is allowed.
	VXTEST::CAssertCounter asserts;
	in.Base.MaterialInfo[0].UVSources[0].MapChannel = 0;
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(), false);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_TRUE(near(uvw(build.Faces[0].Corner[0].TexCoords[0]), CVector(1, 0, 0)));
}

// A texture whose map channel the mesh lacks: the alternative channel feeds it; with neither the
// coordinates are 0 and the node gets one warning, not an assertion per corner.
TEST_F(MeshExportTest, MeshBuildOfAMissingMapChannel)
{
	struct
	{
		sint32 Channel, Alt;
		float U;    // of corner 1 (vertex (1, 0))
		bool Warns; // names map channel Channel
	} const cases[] = {
	    {2, -1, 0, true},  // neither: the reset alternative
	    {2, 5, 0, true},   // the alternative missing too
	    {2, 1, 1, false},  // the alternative holds it
	    {-2, -1, 0, false} // generated by the driver: no coordinates wanted
	};
	TriObject* tri = quadObject();
	// The illumination channel below 0 holds no coordinates, whatever the alternative.
	tri->GetMesh().setMapSupport(MAP_SHADING);
	tri->GetMesh().setNumMapVerts(MAP_SHADING, 1);
	tri->GetMesh().mapVerts(MAP_SHADING)[0] = Point3(1, 1, 1);
	INode* node = addNode("quad", tri);
	for (const auto& c : cases)
	{
		CBuildInput in(0, 1);
		in.Base.MaterialInfo[0].UVSources[0].MapChannel = c.Channel;
		in.Base.MaterialInfo[0].UVSources[0].AltMapChannel = c.Alt;
		CMesh::CMeshBuild build;
		const VXTEST::CAssertCounter asserts;
		const CToldTexts told;
		exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(),
		                              false);
		EXPECT_EQ(asserts.count(), 0u) << c.Channel << " " << VXTEST::lastAssertExpression();
		ASSERT_EQ(build.Faces.size(), 2u);
		EXPECT_TRUE(near(uvw(build.Faces[0].Corner[1].TexCoords[0]), CVector(c.U, c.U, 0)))
		    << c.Channel << " " << c.Alt;
		const std::vector<std::string> expected = {
		    "$'quad': its material has a texture but the mesh has no texture coordinates: map channel 2 is "
		    "missing, so its texture coordinates are 0"};
		EXPECT_EQ(told.Warnings, c.Warns ? expected : std::vector<std::string>()) << c.Channel << " " << c.Alt;
	}
}

TEST_F(MeshExportTest, MeshBuildColoursAndAlpha)
{
	struct Case
	{
		Point3 vertexColour;
		CRGBA diffuse;
		bool colorVertex, alphaVertex, windTree;
		CRGBA expected;
		sint32 alphaChannel = 0;
	};
	const Case cases[] = {
	    // White on (200, 100, 50): the modulation shifts by 8 bits.
	    {{1, 1, 1}, CRGBA(200, 100, 50, 255), true, false, false, CRGBA(199, 99, 49, 255)},
	    // Alpha from (1, 0, 0) is 85, then 42 at diffuse alpha 128; RGB white modulated.
	    {{1, 0, 0}, CRGBA(255, 255, 255, 128), false, true, false, CRGBA(254, 254, 254, 42)},
	    // Alpha from the host's alpha channel, grey 0.25 beside the colours: 64, then 32.
	    {{1, 0, 0}, CRGBA(255, 255, 255, 128), true, true, false, CRGBA(254, 0, 0, 32), MAP_ALPHA},
	    // A colour that is not a number, from a damaged file, is 0, its alpha too.
	    {{NAN, 1, 0}, CRGBA(255, 255, 255, 255), true, true, false, CRGBA(0, 254, 0, 0)},
	    // A wind tree keeps its raw colour.
	    {{0.5f, 0.5f, 0.5f}, CRGBA(10, 20, 30, 255), false, false, true, CRGBA(128, 128, 128, 255)},
	    // No vertex colour: white modulated by the diffuse.
	    {{0, 0, 0}, CRGBA(255, 0, 128, 255), false, false, false, CRGBA(254, 0, 127, 255)},
	    // Vertex alpha on a mesh without a colour channel: opaque, no assertion per corner.
	    {{-1, -1, -1}, CRGBA(255, 255, 255, 128), false, true, false, CRGBA(254, 254, 254, 128)},
	};
	for (const Case& k : cases)
	{
		TriObject* tri = quadObject(k.vertexColour);
		const bool noColours = k.vertexColour.x < 0;
		if (noColours)
			tri->GetMesh().setMapSupport(0, FALSE);
		Mesh& mesh = tri->GetMesh();
		mesh.setMapSupport(MAP_ALPHA);
		mesh.setNumMapVerts(MAP_ALPHA, 1);
		mesh.mapVerts(MAP_ALPHA)[0] = Point3(0.25f, 0.25f, 0.25f);
		INode* node = addNode("quad", tri);
		if (k.windTree)
			CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 1);
		CBuildInput in(0, 1, k.diffuse);
		in.Base.MaterialInfo[0].ColorVertex = k.colorVertex;
		in.Base.MaterialInfo[0].AlphaVertex = k.alphaVertex;
		in.Base.MaterialInfo[0].AlphaVertexChannel = k.alphaChannel;
		in.Base.UsesVertexColor = k.colorVertex || k.alphaVertex;
		CMesh::CMeshBuild build;
		const VXTEST::CAssertCounter asserts;
		exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(),
		                              false);
		EXPECT_EQ(asserts.count(), 0u) << VXTEST::lastAssertExpression();
		EXPECT_EQ(bool(build.VertexFlags & CVertexBuffer::PrimaryColorFlag),
		          (k.colorVertex || k.alphaVertex) && !noColours);
		EXPECT_EQ(build.Faces[1].Corner[2].Color, k.expected)
		    << int(build.Faces[1].Corner[2].Color.R) << " " << int(build.Faces[1].Corner[2].Color.A);
		// The wind tree gets its program, from the default settings here.
		auto* tree = dynamic_cast<CMeshVPWindTree*>(build.MeshVertexProgram.getPtr());
		ASSERT_EQ(tree != nullptr, k.windTree);
		if (tree)
		{
			EXPECT_FLOAT_EQ(tree->Frequency[0], 0.2f);
			EXPECT_FLOAT_EQ(tree->AmplitudeXY[0], 1.f);
			EXPECT_FLOAT_EQ(tree->Bias[2], 0.f);
			EXPECT_FALSE(tree->SpecularLighting);
		}
	}
}

TEST_F(MeshExportTest, MeshBuildNormalsAndSpaces)
{
	// A folded pair of faces: smoothed across the fold in group 1, flat in group 0.
	TriObject* tri = quadObject();
	Mesh& m = tri->GetMesh();
	m.setVert(3, Point3(0, 1, 1));
	INode* node = addNode("fold", tri);
	node->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	node->SetObjOffset(TransMatrix(Point3(0, 0, 2)));
	CBuildInput in(0, 1);
	CMesh::CMeshBuild build;
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(), false);
	// The object's offset from the pivot is kept, the node's own placement is not.
	EXPECT_TRUE(near(build.Vertices[1], CVector(1, 0, 2)));
	const CVector smooth = build.Faces[0].Corner[0].Normal;
	EXPECT_FALSE(near(smooth, CVector(0, 0, 1)));
	EXPECT_NEAR(smooth.norm(), 1.f, 1e-5f);

	for (Face& f : m.faces)
		f.setSmGroup(0);
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(), false);
	for (const CMesh::CCorner& c : build.Faces[0].Corner)
		EXPECT_TRUE(near(c.Normal, CVector(0, 0, 1)));

	// A skinned node is built in world space whatever the basis; a node without deformer reports.
	CMatrix basis;
	basis.setPos(CVector(100, 0, 0));
	TInodePtrInt bones;
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, &bones, basis, CMatrix(), false);
	EXPECT_TRUE(near(build.Vertices[1], CVector(11, 0, 2)));
	EXPECT_FALSE(build.VertexFlags & CVertexBuffer::PaletteSkinFlag);
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "fold skin: The skin doesn't use the same skeleton.");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx export");

	// An unknown vertex program (which an export refuses first) leaves none.
	CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 7);
	VXTEST::CAssertCounter asserts;
	exporter().buildMeshInterface(*tri, build, in.Materials, in.Base, *node, 0, nullptr, CMatrix(), CMatrix(), false);
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_FALSE(build.MeshVertexProgram);
}

// Mesh interfaces --------------------------------------------------------------------------------

namespace
{

// Interfaces merge into the host's own scene: the fixture empties it again.
class MeshInterfaceTest : public MeshExportTest
{
protected:
	void SetUp() override
	{
		MeshExportTest::SetUp();
		Core = GetCOREInterface();
		Core->ResetScene();
		InstallSceneMerge();
		Dir = VXTEST::workDir() / ("iface_" + std::to_string(++Counter));
		std::filesystem::create_directories(Dir);
	}
	void TearDown() override
	{
		SetMergeSceneHandler(nullptr);
		Core->ResetScene();
		MeshExportTest::TearDown();
	}

	// A scene file holding an open unit square at z = 0, moved by offset, with a material.
	// A second square at secondOffset, and a closed mesh that gives no interface, when asked.
	std::string interfaceFile(const std::string& name, const Point3& offset = Point3(0, 0, 0),
	                          const Point3* secondOffset = nullptr)
	{
		Interface side;
		if (secondOffset)
		{
			side.CreateObjectNode(octahedron(1))->SetName("closed");
			side.CreateObjectNode(quad(UnitSquare, 0, *secondOffset))->SetName("seam2");
		}
		INode* n = side.CreateObjectNode(quad(UnitSquare, 0, offset));
		n->SetName("seam");
		side.SceneMaterials().push_back(std::make_unique<Mtl>());
		side.SceneMaterials().back()->SetName("brick");
		n->SetMtl(side.SceneMaterials().back().get());
		const std::string path = (Dir / name).string();
		std::string error;
		EXPECT_TRUE(SaveSceneFile(&side, path, &error)) << error;
		return path;
	}

	// The node to export: a quad near the square, in the host's scene.
	INode* exportedNode(const std::string& file, float threshold, const Point3 (&v)[4])
	{
		INode* n = Core->CreateObjectNode(quad(v, 1));
		n->SetName("ground");
		CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INTERFACE_FILE, file);
		if (threshold >= 0)
			CExportVyx::setScriptAppData(*n, VYX3D_APPDATA_INTERFACE_THRESHOLD, threshold);
		return n;
	}

	CMesh::CMeshBuild buildOf(INode& node)
	{
		CMesh::CMeshBuild build;
		for (int i = 0; i < 4; ++i)
		{
			Point3 p = static_cast<TriObject*>(node.GetObjectRef())->GetMesh().verts[size_t(i)];
			build.Vertices.push_back(CVector(p.x, p.y, p.z));
		}
		const sint32 tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
		for (const auto& t : tris)
		{
			CMesh::CFace f;
			f.SmoothGroup = 1;
			for (int c = 0; c < 3; ++c)
			{
				f.Corner[c].Vertex = t[c];
				f.Corner[c].Normal = CVector(0, 0, 1);
			}
			build.Faces.push_back(f);
		}
		return build;
	}

	Interface* Core = nullptr;
	std::filesystem::path Dir;
	static inline int Counter = 0;
};

float rounded(float c)
{
	const float s = VYX_INTERFACE_ROUNDING_STEP;
	return s * std::clamp(std::floor(c * (1.f / s) + 0.5f), -32768.f, 32767.f);
}

} // namespace

TEST_F(MeshInterfaceTest, BorderLoopAndItsNormals)
{
	const Point3(&v)[4] = UnitSquare;
	INode* n = addNode("cap", quad());
	CMeshInterface e;
	ASSERT_TRUE(e.buildFromMaxMesh(*n, 0));
	ASSERT_EQ(e.Verts.size(), 4u);
	const float h = std::sqrt(0.5f);
	const CVector normals[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
	for (size_t i = 0; i < 4; ++i)
	{
		EXPECT_TRUE(near(e.Verts[i].Pos, CVector(v[i].x, v[i].y, v[i].z)));
		EXPECT_TRUE(near(e.Verts[i].Normal, normals[i]));
	}
	uint k = 0;
	EXPECT_TRUE(e.findVertex(CVector(0.9f, 0, 0), 0.2f, k));
	EXPECT_EQ(k, 1u);
	EXPECT_FALSE(e.findVertex(CVector(1.5f, 0, 0), 0.5f, k)); // strict

	// A closed mesh has no border.
	TriObject* closed = octahedron(1);
	CMeshInterface none;
	EXPECT_TRUE(none.buildFromMaxMesh(*addNode("ball", closed), 0));
	EXPECT_TRUE(none.Verts.empty());
}

TEST_F(MeshInterfaceTest, LinksRoundsAndSnapsToTheInterface)
{
	const std::string file = interfaceFile("seam.vxs");
	const Point3 v[4] = {{0.25f, 0, 0}, {1.5f, 0, 0}, {1, 1, 0.25f}, {0, 3, 0}};
	INode* node = exportedNode(file, 0.5f, v);
	Core->SceneMaterials().push_back(std::make_unique<Mtl>());
	Mtl* own = Core->SceneMaterials().back().get();
	own->SetName("brick");
	Core->GetMaterialLibrary().Add(own);

	CExportVyx e(false, false, false, Core, "Vyx Export", nullptr);
	CMesh::CMeshBuild build = buildOf(*node);
	e.applyInterfaceToMeshBuild(*node, build, CMatrix(), 0);

	ASSERT_EQ(build.Interfaces.size(), 1u);
	EXPECT_EQ(build.Interfaces[0].Vertices.size(), 4u);
	ASSERT_EQ(build.InterfaceLinks.size(), 4u);
	const sint32 linked[4] = {0, -1, 0, -1};
	const uint32 vertexOf[4] = {0, 0, 2, 0};
	for (size_t i = 0; i < 4; ++i)
	{
		EXPECT_EQ(build.InterfaceLinks[i].InterfaceId, linked[i]) << i;
		EXPECT_EQ(build.InterfaceVertexFlag.get(sint32(i)), linked[i] == 0) << i;
		if (linked[i] == 0)
		{
			EXPECT_EQ(build.InterfaceLinks[i].InterfaceVertexId, vertexOf[i]);
		}
	}
	// Linked vertices sit on the interface with its normals; the others are untouched.
	EXPECT_TRUE(near(build.Vertices[0], CVector(0, 0, 0)));
	EXPECT_TRUE(near(build.Vertices[2], CVector(1, 1, 0)));
	EXPECT_EQ(build.Vertices[1], CVector(1.5f, 0, 0));
	const float h = std::sqrt(0.5f);
	EXPECT_TRUE(near(build.Faces[0].Corner[0].Normal, CVector(-h, -h, 0)));
	EXPECT_TRUE(near(build.Faces[0].Corner[1].Normal, CVector(0, 0, 1)));

	// The merged node went, the scene's material kept its name.
	EXPECT_EQ(Core->GetINodeByName("seam"), nullptr);
	EXPECT_EQ(own->GetName(), "brick");
	EXPECT_EQ(Core->GetRootNode()->NumberOfChildren(), 1);

	// Selection test: the linked vertices of the node's own mesh.
	ASSERT_TRUE(e.selectInterfaceVertices(*node, 0));
	Mesh& m = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
	EXPECT_TRUE(m.vertSel[0] && !m.vertSel[1] && m.vertSel[2] && !m.vertSel[3]);
	EXPECT_TRUE(m.dispFlags & DISP_SELVERTS);
	EXPECT_EQ(Core->GetINodeByName("seam"), nullptr);
}

TEST_F(MeshInterfaceTest, SceneNormalsAndRounding)
{
	const std::string file = interfaceFile("seam.vxs");
	const Point3 v[4] = {{0.25f, 0, 0}, {1.5f, 0, 0}, {1, 1, 0.25f}, {0, 3, 0}};
	INode* node = exportedNode(file, 0.5f, v);
	CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_GET_INTERFACE_NORMAL_FROM_SCENE_OBJECTS, 1);
	// A wall sharing the smoothing group, a little below the square (inside the grown box), and a
	// face of another group.
	auto face = [&](const char* name, const Point3(&p)[3], DWORD_t group)
	{
		TriObject* tri = CreateNewTriObject();
		Mesh& m = tri->GetMesh();
		m.setNumVerts(3);
		for (int i = 0; i < 3; ++i)
			m.setVert(i, p[i]);
		m.setNumFaces(1);
		m.faces[0].setVerts(0, 1, 2);
		m.faces[0].setSmGroup(group);
		Core->CreateObjectNode(tri)->SetName(name);
	};
	const Point3 wall[3] = {{0, -0.1f, 0}, {0, -0.1f, 1}, {0, -1, 0}};
	face("wall", wall, 1);
	const Point3 other[3] = {{0.3f, 0, 0}, {0.3f, 0, 1}, {0.3f, 1, 0}};
	face("other", other, 2);

	CExportVyx e(false, false, false, Core, "Vyx Export", nullptr);
	CMesh::CMeshBuild build = buildOf(*node);
	e.applyInterfaceToMeshBuild(*node, build, CMatrix(), 0);

	// Linked vertices are rounded to the packed step, not moved onto the interface.
	EXPECT_EQ(build.Vertices[0].x, rounded(0.25f));
	EXPECT_NE(build.Vertices[0].x, 0.25f);
	EXPECT_EQ(build.Vertices[1].x, 1.5f);

	// The corner at vertex 0 averages the near faces of its group, by area: its own two faces
	// and the wall (whose vertex is 0.27 away, inside the threshold and below the box's minimum).
	std::vector<CNodeFace> near0(3);
	const Point3* own[2][3] = {{&v[0], &v[1], &v[2]}, {&v[0], &v[2], &v[3]}};
	for (int f = 0; f < 2; ++f)
		for (int c = 0; c < 3; ++c)
			near0[size_t(f)].Vertices[c] = CVector(own[f][c]->x, own[f][c]->y, own[f][c]->z);
	for (int c = 0; c < 3; ++c)
		near0[2].Vertices[c] = CVector(wall[c].x, wall[c].y, wall[c].z);
	CVector expected(0, 0, 0);
	for (const CNodeFace& f : near0)
		expected += f.getArea() * f.getNormal();
	expected.normalize();
	EXPECT_TRUE(near(build.Faces[0].Corner[0].Normal, expected));
	// A corner far from the interface keeps its normal.
	EXPECT_TRUE(near(build.Faces[1].Corner[2].Normal, CVector(0, 0, 1)));
}

TEST_F(MeshInterfaceTest, FarVerticesClampAndFileNamesEscape)
{
	// A directory whose name holds a quote and a backslash reaches the merge as one string.
	Dir /= "a\"b\\c";
	std::filesystem::create_directories(Dir);
	const std::string file = interfaceFile("far.vxs", Point3(9, 0, 0));
	const Point3 v[4] = {{9.1f, 0, 0}, {20, 0, 0}, {20, 1, 0}, {20, 2, 0}};
	INode* node = exportedNode(file, 0.5f, v);
	CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_GET_INTERFACE_NORMAL_FROM_SCENE_OBJECTS, 1);
	CExportVyx e(false, false, false, Core, "Vyx Export", nullptr);
	CMesh::CMeshBuild build = buildOf(*node);
	e.applyInterfaceToMeshBuild(*node, build, CMatrix(), 0);
	ASSERT_EQ(build.Interfaces.size(), 1u);
	EXPECT_EQ(build.InterfaceLinks[0].InterfaceId, 0);
	EXPECT_EQ(build.Vertices[0].x, rounded(9.1f));
	EXPECT_NEAR(build.Vertices[0].x, 8.f, 1e-3f);
}

TEST_F(MeshInterfaceTest, InterfacesFollowTheSceneOrder)
{
	const Point3 second(5, 0, 0);
	const std::string file = interfaceFile("two.vxs", Point3(0, 0, 0), &second);
	const Point3 v[4] = {{5.1f, 0, 0}, {0.1f, 0, 0}, {20, 0, 0}, {20, 1, 0}};
	INode* node = exportedNode(file, 0.5f, v);
	CExportVyx e(false, false, false, Core, "Vyx Export", nullptr);
	CMesh::CMeshBuild build = buildOf(*node);
	e.applyInterfaceToMeshBuild(*node, build, CMatrix(), 0);
	ASSERT_EQ(build.Interfaces.size(), 2u);
	EXPECT_EQ(build.InterfaceLinks[0].InterfaceId, 0); // "seam2" comes first in the file
	EXPECT_EQ(build.InterfaceLinks[1].InterfaceId, 1);
	EXPECT_EQ(Core->GetINodeByName("closed"), nullptr);
	EXPECT_EQ(Core->GetRootNode()->NumberOfChildren(), 1);
}

TEST_F(MeshInterfaceTest, FailuresLeaveTheBuildAndNames)
{
	VXTEST::CTextLogCapture log;
	const Point3 v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	Core->SceneMaterials().push_back(std::make_unique<Mtl>());
	Mtl* own = Core->SceneMaterials().back().get();
	own->SetName("stone");
	Core->GetMaterialLibrary().Add(own);
	CExportVyx e(false, false, false, Core, "Vyx Export", nullptr);

	// No threshold set: a warning, nothing linked.
	INode* unset = exportedNode(interfaceFile("seam.vxs"), -1.f, v);
	CMesh::CMeshBuild build = buildOf(*unset);
	e.applyInterfaceToMeshBuild(*unset, build, CMatrix(), 0);
	EXPECT_TRUE(log.contains("Invalid threshold used for interface merging, in node ground"));
	EXPECT_TRUE(build.InterfaceLinks.empty());
	EXPECT_FALSE(e.selectInterfaceVertices(*unset, 0));

	// A file that does not merge: the names come back, the build stays, the listener says so.
	theListener().Clear();
	const std::string missing = (Dir / "missing").string();
	INode* bad = exportedNode(missing, 0.5f, v);
	e.applyInterfaceToMeshBuild(*bad, build, CMatrix(), 0);
	EXPECT_TRUE(log.contains("Unable to merge " + missing + ".max"));
	EXPECT_NE(theListener().Text().find("Failed to load mesh interfaces " + missing + ".max"), std::string::npos);
	EXPECT_TRUE(build.InterfaceLinks.empty());
	EXPECT_EQ(own->GetName(), "stone");

	// No interface file: the selection test says so.
	INode* plain = exportedNode("", 0.5f, v);
	EXPECT_FALSE(e.selectInterfaceVertices(*plain, 0));
	EXPECT_TRUE(log.contains("SelectInterfaceVertices : This node has no mesh interface : ground"));
}
