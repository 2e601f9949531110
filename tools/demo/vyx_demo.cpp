// The main job on sample data. It grows with the engine: today it runs the base of the engine
// over sample files it makes (a configuration file and an image), finds them through the
// search paths and reads them back; then it brings a real model into the host stand-in's scene,
// builds each mesh node's materials and mesh build through the exporter and from it the engine's
// geometry, writes the geometries to a file, reads
// them back and checks them; then it loads the export plug-in as the host does, opens its panel,
// tags the model's nodes with export properties through the exporter, keeps them through a
// scene file and reads them back; and it reports what it did.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "export_vyx.h"
#include "host/interface.h"
#include "host/scene_file.h"
#include "host/node.h"
#include "host/object.h"
#include "host_import.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"
#include "vyx/misc/rgba.h"

using namespace VXMISC;

namespace
{
void writeText(const std::string& path, const std::string& text)
{
	COFile f;
	if (!f.open(path, false, true, true))
		throw Exception(std::string("cannot write ") + path);
	f.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(text.data())), uint32(text.size()));
	f.close();
}
// A standard material whose diffuse map reads the mesh's first map channel, for every mesh of
// the model (the importer brings no materials).
Mtl* demoMaterial(Interface* ip, const std::string& textureName)
{
	ip->SceneMaps().push_back(std::make_unique<BitmapTex>());
	auto* bitmap = static_cast<BitmapTex*>(ip->SceneMaps().back().get());
	bitmap->SetName("skin map");
	bitmap->SetMapName(textureName.c_str());
	IParamBlock2* mb = bitmap->AddParamBlock(0, "bitmap");
	mb->AddParam(1, "apply", TYPE_BOOL);
	mb->SetValue(1, 0, 0);
	const char* clips[4] = {"clipu", "clipv", "clipw", "cliph"};
	for (int i = 0; i < 4; ++i)
	{
		mb->AddParam(ParamID(2 + i), clips[i], TYPE_FLOAT);
		mb->SetValue(ParamID(2 + i), 0, i < 2 ? 0.f : 1.f);
	}
	ip->SceneMaterials().push_back(std::make_unique<Mtl>(DMTL_CLASS_ID));
	Mtl* mtl = ip->SceneMaterials().back().get();
	mtl->SetName("skin");
	IParamBlock2* pb = mtl->AddParamBlock(0, "standard");
	pb->AddParam(1, "mapEnables", TYPE_BOOL_TAB, ID_DI + 1);
	pb->SetValue(1, 0, 1, ID_DI);
	pb->AddParam(2, "diffuse", TYPE_RGBA);
	pb->SetValue(2, 0, Point3(0.8f, 0.7f, 0.6f));
	pb->AddParam(3, "opacity", TYPE_PCNT_FRAC);
	pb->SetValue(3, 0, 1.f);
	mtl->SetSubTexmap(ID_DI, bitmap);
	ip->GetMaterialLibrary().Add(mtl);
	return mtl;
}

void collectMeshes(INode* node, std::vector<std::pair<INode*, TriObject*>>& meshes)
{
	if (auto* tri = dynamic_cast<TriObject*>(node->GetObjectRef()))
		if (tri->mesh.getNumFaces() > 0)
			meshes.emplace_back(node, tri);
	for (int i = 0; i < node->NumberOfChildren(); ++i)
		collectMeshes(node->GetChildNode(i), meshes);
}

// The export plug-in as the host loads it, then the exporter's node queries and properties over
// the imported model, kept through the host's scene file.
bool exporterOnModel(Interface* ip, const std::string& outDir)
{
	std::string error;
	std::unique_ptr<CPluginLibrary> lib = CPluginLibrary::Load(VYX_DEMO_EXPORT_PLUGIN, &error);
	if (!lib || lib->NumClasses() != 1)
		throw Exception("cannot load the export plug-in: " + error);
	ClassDesc* desc = lib->Class(0);
	auto* utility = static_cast<UtilityObj*>(desc->Create(FALSE));
	IUtil iu;
	utility->BeginEditParams(ip, &iu);
	const std::string page = ip->RollupPages().empty() ? "none" : ip->RollupPages().back().Title;
	utility->EndEditParams(ip, &iu);
	std::printf("vyx_demo: loaded the plug-in \"%s\": utility \"%s\" in \"%s\", panel page \"%s\" opened and closed\n",
				lib->Description().c_str(), desc->ClassName(), desc->Category(), page.c_str());

	// Every mesh node gets a shape name, an MRM switch and a LOD distance from its transform.
	CExportVyx exporter(false, false, false, ip, "Vyx Export", nullptr);
	std::vector<INode*> nodes;
	exporter.getObjectNodes(nodes, 0);
	std::vector<std::pair<std::string, float>> tagged;
	for (INode* node : nodes)
	{
		if (!CExportVyx::isMesh(*node, 0))
			continue;
		CVector scale, pos;
		CQuat rot;
		CExportVyx::decompMatrix(scale, rot, pos, node->GetNodeTM(0));
		const float distance = 100.f * std::max({scale.x, scale.y, scale.z}) + pos.norm();
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_INSTANCE_NAME, CExportVyx::getVyxObjectName(*node));
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 1);
		CExportVyx::setScriptAppData(*node, VYX3D_APPDATA_LOD_DIST_MAX, distance);
		tagged.emplace_back(node->GetName(), CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_LOD_DIST_MAX, 0.f));
	}
	const std::string scene = outDir + "/model.vxs";
	if (!SaveSceneFile(ip, scene, &error))
		throw Exception("cannot save " + scene + ": " + error);
	ip->ResetScene();
	if (!LoadSceneFile(ip, scene, &error))
		throw Exception("cannot load " + scene + ": " + error);
	// The loaded scene lists its nodes in the saved order.
	nodes.clear();
	exporter.getObjectNodes(nodes, 0);
	size_t same = 0, next = 0;
	for (INode* node : nodes)
	{
		if (!CExportVyx::isMesh(*node, 0) || next == tagged.size())
			continue;
		const auto& [name, distance] = tagged[next++];
		same += node->GetName() == name && CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_MRM_ACTIVE, 0) == 1 &&
				CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_LOD_DIST_MAX, 0.f) == distance &&
				CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_INSTANCE_NAME, std::string()) == name;
	}
	std::printf("vyx_demo: tagged %zu mesh nodes with export properties (first LOD distance %s), saved %s, "
				"read %zu of them back: %s\n",
				tagged.size(), tagged.empty() ? "none" : toStringEnglish(tagged[0].second).c_str(), scene.c_str(), same,
				same == tagged.size() ? "identical" : "DIFFERENT");
	return same == tagged.size();
}

// A real model through the host stand-in, then the engine's geometry build and file format.
bool modelToGeometries(const std::string& model, const std::string& outDir)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	if (!ImportModel(ip, model, &error))
		throw Exception("cannot import " + model + ": " + error);
	std::vector<std::pair<INode*, TriObject*>> meshes;
	collectMeshes(ip->GetRootNode(), meshes);
	std::printf("vyx_demo: imported %s: %zu meshes\n", model.c_str(), meshes.size());

	// Each node's materials, then its mesh build, through the exporter.
	Mtl* material = demoMaterial(ip, CFile::getFilenameWithoutExtension(model) + ".tga");
	CExportVyx exporter(false, false, false, ip, "Vyx Export", nullptr);
	std::vector<VX3D::CMeshGeom> built(meshes.size());
	size_t faces = 0, uvSets = 0, textured = 0;
	for (size_t i = 0; i < meshes.size(); ++i)
	{
		INode& node = *meshes[i].first;
		node.SetMtl(material);
		std::vector<VX3D::CMaterial> materials;
		CMaxBaseBuild base;
		exporter.buildMaterials(materials, base, node, 0);
		VX3D::CMesh::CMeshBuild record;
		exporter.buildMeshInterface(*meshes[i].second, record, materials, base, node, 0, nullptr, CMatrix(), CMatrix(),
									false);
		faces += record.Faces.size();
		for (uint s = 0; s < VX3D::CVertexBuffer::MaxStage; ++s)
			uvSets += (record.VertexFlags & (VX3D::CVertexBuffer::TexCoord0Flag << s)) != 0;
		textured += materials[0].getTexture(0) != nullptr;
		built[i].build(record, uint32(materials.size()));
	}
	std::printf("vyx_demo: exported the materials and mesh builds of %zu nodes: %zu textured, %zu UV sets\n",
				meshes.size(), textured, uvSets);

	const std::string path = outDir + "/model.geoms";
	{
		COFile f;
		if (!f.open(path, false, false, true))
			throw Exception("cannot write " + path);
		uint32 count = uint32(built.size());
		f.serial(count);
		for (VX3D::CMeshGeom& g : built)
			g.serial(f);
		f.close();
	}
	CIFile in;
	if (!in.open(path))
		throw Exception("cannot open " + path);
	uint32 count = 0;
	in.serial(count);
	bool same = count == built.size();
	size_t vertices = 0, passes = 0;
	for (size_t i = 0; same && i < built.size(); ++i)
	{
		VX3D::CMeshGeom back;
		back.serial(in);
		std::vector<CVector> v0, v1;
		std::vector<uint32> t0, t1;
		same = built[i].retrieveVertices(v0) && back.retrieveVertices(v1) && v0 == v1 &&
			   built[i].retrieveTriangles(t0) && back.retrieveTriangles(t1) && t0 == t1;
		vertices += v1.size();
		for (uint mb = 0; mb < back.getNbMatrixBlock(); ++mb)
			passes += back.getNbRdrPass(mb);
		const CVector lo = back.getBoundingBox().getMin(), hi = back.getBoundingBox().getMax();
		std::printf("vyx_demo:   %-24s %6zu vertices, %6zu triangles, box (%s %s %s) to (%s %s %s)\n",
					meshes[i].first->GetName(), v1.size(), t1.size() / 3, formatReal("%g", lo.x).c_str(),
					formatReal("%g", lo.y).c_str(), formatReal("%g", lo.z).c_str(), formatReal("%g", hi.x).c_str(),
					formatReal("%g", hi.y).c_str(), formatReal("%g", hi.z).c_str());
	}
	std::printf("vyx_demo: built %zu faces into %zu vertices and %zu render passes, wrote %s (%u bytes), "
				"read it back: %s\n",
				faces, vertices, passes, path.c_str(), uint32(CFile::getFileSize(path)),
				same ? "identical" : "DIFFERENT");
	const bool properties = exporterOnModel(ip, outDir);
	ip->ResetScene();
	return same && properties;
}

// Reads an exported file with the engine and prints what it holds; false when it does not read
// or holds nothing.
bool showExportedFile(const std::string& path)
{
	CIFile in;
	if (!in.open(path))
	{
		std::fprintf(stderr, "vyx_demo: cannot open %s\n", path.c_str());
		return false;
	}
	const uint32 size = uint32(CFile::getFileSize(path));
	if (CFile::getExtension(path) == "anim")
	{
		VX3D::CAnimation animation;
		animation.serial(in);
		const float length = animation.getEndTime() - animation.getBeginTime();
		std::printf("vyx_demo: read %s (%u bytes) with the engine: an animation, %u tracks, %g s long\n", path.c_str(),
					size, animation.getNumTrack(), double(length));
		return animation.getNumTrack() > 0;
	}
	VX3D::CShapeStream stream;
	stream.serial(in);
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	if (auto* skeleton = dynamic_cast<const VX3D::CSkeletonShape*>(shape.get()))
	{
		std::printf("vyx_demo: read %s (%u bytes) with the engine: a skeleton, %u bones\n", path.c_str(), size,
					uint32(skeleton->getBones().size()));
		return !skeleton->getBones().empty();
	}
	const VX3D::CMeshBase* base = dynamic_cast<const VX3D::CMeshBase*>(shape.get());
	uint32 vertices = 0;
	if (auto* mesh = dynamic_cast<const VX3D::CMesh*>(shape.get()))
		vertices = mesh->getVertexBuffer().getNumVertices();
	else if (auto* mrm = dynamic_cast<const VX3D::CMeshMRM*>(shape.get()))
		vertices = mrm->getMeshGeom().getVertexBuffer().getNumVertices();
	std::printf("vyx_demo: read %s (%u bytes) with the engine: a %s, %u mesh, %u vertices, %u materials\n",
				path.c_str(), size, base ? "mesh shape" : "shape", base ? 1u : 0u, vertices,
				base ? base->getNbMaterial() : 0u);
	return base && vertices > 0;
}

} // namespace

int main(int argc, char** argv)
{
	std::string dataDir = "tests/data", outDir = ".", model;
	std::vector<std::string> shown; // exported files to read back
	for (int i = 1; i < argc; ++i)
	{
		if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
			dataDir = argv[++i];
		else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
			outDir = argv[++i];
		else if (!std::strcmp(argv[i], "--model") && i + 1 < argc)
			model = argv[++i];
		else if (!std::strcmp(argv[i], "--show") && i + 1 < argc)
			shown.push_back(argv[++i]);
		else
		{
			std::fprintf(stderr, "usage: vyx_demo [--data DIR] [--out DIR] [--model FILE] [--show EXPORTED_FILE]...\n");
			return 1;
		}
	}
	CApplicationContext context;
	initDebugLogs(outDir.c_str());
	try
	{
		if (!shown.empty())
		{
			VX3D::registerSerial3d();
			bool read = true;
			for (const std::string& file : shown)
				read = showExportedFile(file) && read;
			return read ? 0 : 1;
		}
		std::printf("vyx_demo: sample data in %s, output in %s\n", dataDir.c_str(), outDir.c_str());

		// A configuration file in the engine's language.
		const std::string cfg = outDir + "/demo.cfg";
		writeText(cfg, "ShapeName = \"box.shape\";\nLodDistances = { 10, 20.5, 40 };\nMipMaps = 7 / 2.5;\n");
		CConfigFile config;
		config.load(cfg);
		std::printf("vyx_demo: parsed %s: ShapeName = %s, LodDistances has %u values, MipMaps = %d\n", cfg.c_str(),
					config.getVar("ShapeName").asString().c_str(), config.getVar("LodDistances").size(),
					config.getVar("MipMaps").asInt());

		// An image written as TGA, then found by name through the search paths and read back.
		CBitmap picture;
		picture.resize(64, 32, CBitmap::RGBA);
		auto& pixels = picture.getPixels();
		for (uint32 y = 0; y < 32; ++y)
			for (uint32 x = 0; x < 64; ++x)
			{
				uint8* p = &pixels[(y * 64 + x) * 4];
				p[0] = uint8(x * 4);
				p[1] = uint8(y * 8);
				p[2] = 128;
				p[3] = 255;
			}
		{
			COFile f;
			if (!f.open(outDir + "/Gradient.tga", false, false, true) || !picture.writeTGA(f, 32))
				throw Exception("cannot write the sample image");
			f.close();
		}
		CPath::addSearchPath(outDir, true, false);
		std::string found = CPath::lookup("gradient.tga");
		CBitmap back;
		CIFile in;
		if (!in.open(found))
			throw Exception(std::string("cannot open ") + found);
		uint8 depth = back.readTGA(in);
		bool same = depth == 32 && back.getWidth() == 64 && back.getHeight() == 32 &&
					std::memcmp(&back.getPixels()[0], &pixels[0], 64 * 32 * 4) == 0;
		std::printf("vyx_demo: wrote a 64x32 image, looked up \"gradient.tga\" as %s, read it back at %u bits: %s\n",
					found.c_str(), depth, same ? "identical" : "DIFFERENT");
		bool geometries = true;
		if (!model.empty())
			geometries = modelToGeometries(model, outDir);
		return same && geometries ? 0 : 1;
	}
	catch (const Exception& e)
	{
		std::fprintf(stderr, "vyx_demo: %s\n", e.what());
		return 1;
	}
}
