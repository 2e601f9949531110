// The test models as the export sees them once imported: their materials' opacity, their up axis
// and size in the shapes exported alone, and a skinned node's shape at its scene size alone and
// on its skeleton.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <tuple>
#include <sstream>

#include "export_fixture.h"
#include "fuzz_cmyk_jpeg.h"
#include "fuzz_held_images.h"
#include "fuzz_md2.h"
#include "fuzz_utf16.h"
#include "vyx/3d/bone.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/track.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx/misc/matrix.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;
using VYXFUZZ::sibName;
using VYXFUZZ::utf16Text;
namespace fs = std::filesystem;

namespace
{
const std::string Models = "/usr/share/assimp/models/";

class ImportedModels : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
		static int counter = 0;
		Dir = VXTEST::workDir() / ("imported_" + std::to_string(++counter));
		fs::create_directories(Dir);
		GetCOREInterface()->ResetScene();
	}
	void TearDown() override
	{
		GetCOREInterface()->ResetScene();
		CExportTest::TearDown();
	}
	// The model imported into a fresh scene, its warnings kept.
	bool import(const std::string& model, CImportOptions options = CImportOptions())
	{
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		Warnings.clear();
		options.Warnings = &Warnings;
		std::string error;
		const bool ok = ImportModel(ip, model, options, &error);
		EXPECT_TRUE(ok) << error;
		return ok;
	}
	size_t warned(const std::string& part) const
	{
		return size_t(std::count_if(Warnings.begin(), Warnings.end(),
		                            [&](const std::string& w) { return w.find(part) != std::string::npos; }));
	}
	// The node's shape written through the export primitive and read back.
	std::unique_ptr<IShape> exported(INode* node, const std::string& stem)
	{
		const fs::path path = Dir / (stem + ".shape");
		Value* args[] = {new MAXNode(node), new String(path.string())};
		EXPECT_EQ(Primitive::Find("VyxExportShape")->Fn()(args, 2), true_value);
		return readShape(path);
	}
	// The model imported, the textures it holds written to the folder named stem, and the shape of
	// its node of that name exported; null when either fails.
	std::unique_ptr<IShape> importedShape(const std::string& model, const std::string& name, const std::string& stem)
	{
		CImportOptions options;
		options.TextureDir = (Dir / stem).string();
		if (!import(model, options))
			return nullptr;
		INode* node = GetCOREInterface()->GetINodeByName(name.c_str());
		EXPECT_NE(node, nullptr) << name;
		return node ? exported(node, stem) : nullptr;
	}
	// The skeleton exported from the node and read back.
	std::unique_ptr<IShape> exportedSkeleton(INode* root, const std::string& stem)
	{
		const fs::path path = Dir / (stem + ".skel");
		Value* args[] = {new MAXNode(root), new String(path.string())};
		EXPECT_EQ(Primitive::Find("VyxExportSkeleton")->Fn()(args, 2), true_value);
		return readShape(path);
	}
	// The exported texture coordinates of a unit square's corners (0,0), (1,0), (1,1) and (0,1), of
	// the node "square" of the model; empty when it does not export as such a square.
	std::vector<std::array<float, 2>> squareCornerUVs(const fs::path& model)
	{
		if (!import(model.string()))
			return {};
		INode* node = GetCOREInterface()->GetINodeByName("square");
		EXPECT_NE(node, nullptr);
		std::unique_ptr<IShape> shape = node ? exported(node, "placed") : nullptr;
		auto* mesh = dynamic_cast<CMesh*>(shape.get());
		EXPECT_NE(mesh, nullptr);
		if (!mesh)
			return {};
		const CVertexBuffer& vb = mesh->getVertexBuffer();
		CVertexBufferRead read;
		vb.lock(read);
		EXPECT_EQ(vb.getNumVertices(), 4u);
		if (vb.getNumVertices() != 4)
			return {};
		std::vector<std::array<float, 2>> uvs(4);
		for (uint i = 0; i < vb.getNumVertices(); ++i)
		{
			const CVector p = *static_cast<const CVector*>(read.getVertexCoordPointer(i));
			const auto* uv = static_cast<const float*>(read.getTexCoordPointer(i, 0));
			uvs[size_t(p.x < 0.5f ? (p.y < 0.5f ? 0 : 3) : (p.y < 0.5f ? 1 : 2))] = {uv[0], uv[1]};
		}
		return uvs;
	}
	fs::path Dir;
	std::vector<std::string> Warnings;
};

float opacityOf(Mtl* mtl)
{
	float opacity = -1;
	Interval valid;
	if (mtl && mtl->GetParamBlock(0))
		mtl->GetParamBlock(0)->GetValue(5, 0, opacity, valid);
	return opacity;
}

// The triangle mesh a node holds itself, null for none.
Mesh* meshOf(INode* node)
{
	auto* tri = node ? dynamic_cast<TriObject*>(node->GetObjectRef()) : nullptr;
	return tri ? &tri->GetMesh() : nullptr;
}

// The box a shape's mesh fills once its default transform places it.
CAABBox placedBox(IShape& shape)
{
	CAABBox local;
	shape.getAABBox(local);
	CMatrix m;
	m.identity();
	if (auto* mesh = dynamic_cast<CMeshBase*>(&shape))
	{
		const CVector pivot = mesh->getDefaultPivot()->getDefaultValue();
		m.translate(mesh->getDefaultPos()->getDefaultValue() + pivot);
		m.rotateByQuat(mesh->getDefaultRotQuat()->getDefaultValue());
		m.scaleByVector(mesh->getDefaultScale()->getDefaultValue());
		m.translate(-pivot);
	}
	const CVector lo = local.getMin(), hi = local.getMax();
	CVector min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
	for (int c = 0; c < 8; ++c)
	{
		const CVector p = m.mulPoint(CVector(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z));
		min = CVector(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
		max = CVector(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
	}
	CAABBox box;
	box.setMinMax(min, max);
	return box;
}
// The box a node's mesh fills in the host's scene, as its modifiers find it.
CAABBox sceneBox(INode* node)
{
	CVector min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
	// A skinned node's mesh as it was bound, not as the animation poses it at time 0.
	Object* object = node->GetObjectRef();
	while (auto* derived = dynamic_cast<IDerivedObject*>(object))
		object = derived->GetObjRef();
	auto* tri = object ? dynamic_cast<TriObject*>(object->ConvertToType(0, triObjectClassID)) : nullptr;
	if (tri)
	{
		const Matrix3 tm = node->GetObjectTM(0);
		for (int v = 0; v < tri->mesh.getNumVerts(); ++v)
		{
			const Point3 p = tri->mesh.verts[v] * tm;
			min = CVector(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
			max = CVector(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
		}
		if (tri != object)
			tri->DeleteThis();
	}
	CAABBox box;
	box.setMinMax(min, max);
	return box;
}

// Whether two boxes are the same within that part of the larger's size.
bool sameBox(const CAABBox& a, const CAABBox& b, float part = 0.01f)
{
	const float size = std::max(a.getHalfSize().norm(), b.getHalfSize().norm()) * 2;
	return (a.getMin() - b.getMin()).norm() <= part * size && (a.getMax() - b.getMax()).norm() <= part * size;
}

std::string text(const CAABBox& box)
{
	const CVector lo = box.getMin(), hi = box.getMax();
	return "(" + std::to_string(lo.x) + ", " + std::to_string(lo.y) + ", " + std::to_string(lo.z) + ")-(" +
	       std::to_string(hi.x) + ", " + std::to_string(hi.y) + ", " + std::to_string(hi.z) + ")";
}

int tallestAxis(const CAABBox& box)
{
	const CVector s = box.getHalfSize();
	return s.z >= s.x && s.z >= s.y ? 2 : s.y >= s.x ? 1 : 0;
}

// The box the mesh fills on the skeleton at its default pose, moved by each of its bones' skin
// matrices alone, by the bone's name.
std::map<std::string, CAABBox> posedByEachBone(CMesh& mesh, CSkeletonShape& skeleton)
{
	std::vector<CBone> bones;
	for (const CBoneBase& base : skeleton.getBones())
		bones.emplace_back(const_cast<CBoneBase*>(&base));
	CMatrix identity;
	identity.identity();
	for (CBone& bone : bones)
	{
		bone.updateMatrix();
		const sint32 father = bone.getFatherId();
		bone.compute(father >= 0 && size_t(father) < bones.size() ? &bones[size_t(father)] : nullptr, identity,
		             nullptr);
	}
	CAABBox raw;
	mesh.getAABBox(raw);
	std::map<std::string, CAABBox> posed;
	for (const std::string& name : mesh.getMeshGeom().getBonesName())
	{
		const sint32 id = skeleton.getBoneIdByName(name);
		EXPECT_GE(id, 0) << name;
		if (id < 0 || size_t(id) >= bones.size())
			continue;
		const CMatrix& skin = bones[size_t(id)].getBoneSkinMatrix();
		CVector min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
		for (int c = 0; c < 8; ++c)
		{
			const CVector lo = raw.getMin(), hi = raw.getMax();
			const CVector p = skin.mulPoint(CVector(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z));
			min = CVector(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
			max = CVector(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
		}
		posed[name].setMinMax(min, max);
	}
	return posed;
}
} // namespace

// Collada writers that give the amount let through as the transparency come in opaque, each of
// their materials 1 minus what it writes, said once for the file; the files that write the amount
// held stay as they are.
TEST_F(ImportedModels, ColladaTransparencyAsTheAmountLetThroughComesInOpaque)
{
	const struct
	{
		const char* File;
		bool LetThrough;
		std::vector<std::pair<const char*, float>> Materials; // by node; 1 for every other one
	} cases[] = {
	    // Its transparencies are written with decimal commas: 0,2 lets a fifth through.
	    {"Collada/teapots.DAE", true, {{"Teapot01", 1.f}, {"Teapot02", 0.8f}, {"Teapot03", 1.f}}},
	    {"Collada/earthCylindrical.DAE", true, {{"Sphere01", 1.f}, {"Sphere02", 1.f}}},
	    {"Collada/regr01.dae", true, {}},
	    {"Collada/teapot_instancenodes.DAE", false, {{"Teapot01-node", 1.f}}},
	    {"Collada/duck.dae", false, {{"LOD3sp", 1.f}}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		ASSERT_TRUE(import(Models + c.File));
		EXPECT_EQ(warned("writes transparency as the amount let through"), c.LetThrough ? 1u : 0u);
		EXPECT_EQ(warned("has opacity 0"), 0u);
		for (const auto& [node, opacity] : c.Materials)
		{
			INode* n = GetCOREInterface()->GetINodeByName(node);
			ASSERT_NE(n, nullptr) << node;
			EXPECT_FLOAT_EQ(opacityOf(n->GetMtl()), opacity) << node;
		}
		// Every material of the scene opaque, but for the house's window and the small teapot.
		for (const auto& m : GetCOREInterface()->SceneMaterials())
			if (m->ClassID() == DMTL_CLASS_ID)
			{
				const std::string name = m->GetName();
				EXPECT_FLOAT_EQ(opacityOf(m.get()), name == "Vindue"          ? 0.6f
				                                    : name == "_08___Default" ? 0.8f
				                                                              : 1.f)
				    << name;
			}
	}
}

// A Collada file that writes its numbers with a decimal comma has the transparency it writes, as
// the arrays and colours of such a file are read, not the number's part before the comma.
TEST_F(ImportedModels, ColladaNumbersWithADecimalCommaAreReadWhole)
{
	const auto collada = [](const std::string& transparency)
	{
		return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
		       "version=\"1.4.1\">\n<asset><unit meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n"
		       "<library_effects><effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><phong>"
		       "<diffuse><color>0,5 0,5 0,5 1,0</color></diffuse>"
		       "<transparent opaque=\"A_ONE\"><color>1,0 1,0 1,0 1,0</color></transparent>"
		       "<transparency><float>" +
		       transparency +
		       "</float></transparency></phong></technique></profile_COMMON></effect></library_effects>\n"
		       "<library_materials><material id=\"glass\" name=\"glass\"><instance_effect url=\"#fx\"/>"
		       "</material></library_materials>\n"
		       "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\"><float_array id=\"pa\" "
		       "count=\"9\">0 0 0 1,5 0 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" "
		       "count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
		       "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
		       "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
		       "<triangles material=\"m\" count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
		       "<p>0 1 2</p></triangles></mesh></geometry></library_geometries>\n"
		       "<library_visual_scenes><visual_scene id=\"s\"><node id=\"pane\" name=\"pane\">"
		       "<instance_geometry url=\"#g\"><bind_material><technique_common><instance_material "
		       "symbol=\"m\" target=\"#glass\"/></technique_common></bind_material></instance_geometry>"
		       "</node></visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/>"
		       "</scene>\n</COLLADA>\n";
	};
	for (const char* transparency : {"0,25", " 0,250000 ", "0.25", "2,5e-1"})
	{
		SCOPED_TRACE(transparency);
		std::ofstream(Dir / "pane.dae") << collada(transparency);
		ASSERT_TRUE(import((Dir / "pane.dae").string()));
		INode* pane = GetCOREInterface()->GetINodeByName("pane");
		ASSERT_NE(pane, nullptr);
		EXPECT_FLOAT_EQ(opacityOf(pane->GetMtl()), 0.25f);
		// Its arrays, read whole already, unchanged.
		EXPECT_FLOAT_EQ(sceneBox(pane).getMax().x, 1.5f);
	}
}

// In any format, a material that comes in fully transparent is warned of once, with its nodes.
TEST_F(ImportedModels, MaterialOfOpacityZeroIsWarnedOfWithItsNodes)
{
	std::ofstream(Dir / "clear.mtl") << "newmtl glass\nKd 1 1 1\nd 0\nnewmtl solid\nKd 1 1 1\nd 1\n";
	std::ofstream(Dir / "clear.obj") << "mtllib clear.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
	                                    "o pane\nusemtl glass\nf 1 2 3\no door\nusemtl glass\nf 1 3 2\n"
	                                    "o wall\nusemtl solid\nf 2 3 1\n";
	ASSERT_TRUE(import((Dir / "clear.obj").string()));
	ASSERT_EQ(Warnings.size(), 1u);
	EXPECT_EQ(Warnings[0], "material \"glass\" has opacity 0: its shapes will not be seen (" + ScriptNodeName("pane") +
	                           ", " + ScriptNodeName("door") + ")");
}

// One model of each format, its node exported alone: the shape lies where the host's scene shows
// the node, at its size, its tallest axis and its up side as the file means them (a Z-up format
// upright without --up-axis; a Collada file's turn and unit in the shape too).
TEST_F(ImportedModels, ShapeExportedAloneStandsAsItsFileSays)
{
	const struct
	{
		const char* File;
		const char* Node;
		int Tallest;  // axis of the host's
		int Up;       // 1: above the ground more than below it, -1 the other way, 0 not checked
		float Height; // along the host's Z, 0 when not checked
	} cases[] = {
	    {"SMD/holy_grailref.smd", "<SMD_root>", 2, 1, 23.305f},
	    {"SMD/WusonSMD.smd", "<SMD_root>", 1, 1, 1.5158f},
	    {"COB/dwarf.cob", "test2Mesh_0", 2, 1, 0.f},
	    {"Q3D/E-AT-AT.q3o", "", 1, 1, 1920.f},
	    // +Y up as AC3D files are; this one's own axes are turned, its length along its Y.
	    {"AC/Wuson.ac", "Mesh", 2, 0, 3.2445f},
	    {"MS3D/Wuson.ms3d", "<MS3DRoot>", 1, 1, 1.5158f},
	    {"OFF/Wuson.off", "<OFFRoot>", 1, 1, 1.5158f},
	    {"B3D/WusonBlitz.b3d", "ROOT", 1, 1, 1.5158f},
	    {"OBJ/WusonOBJ.obj", "default", 1, 1, 1.5158f},
	    {"X/Testwuson.X", "Wuson", 1, 1, 1.5158f},
	    {"MD2/sydney.md2", "", 2, 1, 0.f},
	    {"BLEND/HUMAN.blend", "Cube", 2, 1, 0.f},
	    {"Collada/duck.dae", "LOD3sp", 0, 1, 0.f},
	    // 0.0254 m an inch.
	    {"Collada/teapot_instancenodes.DAE", "Teapot01-node", 0, 1, 0.f},
	    {"3DS/fels.3ds", "3DSMesh_0", 2, 0, 0.f},
	    // 3D printing formats, +Z up: a box 10 x 20 x 30 and a spike 4 high on the printer's bed.
	    {"3MF/box.3mf", "Object_1", 2, 1, 30.f},
	    {"AMF/test1.amf", "1", 2, 1, 4.f},
	    // A floor slab below the house's storeys, the reader's turn of the scene on the root.
	    {"IFC/AC14-FZK-Haus.ifc", "IfcSlab_Bodenplatte_1pPHnf7cXCpPsNEnQf8_6B", 0, -1, 0.f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		ASSERT_TRUE(import(Models + c.File));
		INode* node = GetCOREInterface()->GetINodeByName(c.Node);
		ASSERT_NE(node, nullptr) << c.Node;
		std::unique_ptr<IShape> shape = exported(node, "alone");
		ASSERT_NE(shape, nullptr);
		const CAABBox placed = placedBox(*shape), scene = sceneBox(node);
		EXPECT_TRUE(sameBox(placed, scene)) << "shape " << text(placed) << ", scene " << text(scene);
		EXPECT_EQ(tallestAxis(placed), c.Tallest) << text(placed);
		if (c.Up)
		{
			EXPECT_EQ(placed.getCenter().z > 0 ? 1 : -1, c.Up) << text(placed);
		}
		if (c.Height > 0)
		{
			EXPECT_NEAR(placed.getHalfSize().z * 2, c.Height, c.Height * 0.01f) << text(placed);
		}
	}
}

// An imported file's group node is a dummy, so that a group holding it places its children where
// the host shows them: the teapot under $hansong stands 3 units from the other, not on it.
TEST_F(ImportedModels, GroupOfAnImportedGroupNodePlacesItsChildren)
{
	const std::string model = Models + "Collada/teapot_instancenodes.DAE";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(model));
	Interface* ip = GetCOREInterface();
	INode* group = ip->GetINodeByName("hansong");
	ASSERT_NE(group, nullptr);
	ASSERT_EQ(group->NumberOfChildren(), 1);
	INode* under = group->GetChildNode(0);
	under->SetName("TeapotB");
	INode* alone = ip->GetINodeByName("Teapot01-node");
	ASSERT_NE(alone, nullptr);
	auto* nodes = new Array;
	for (INode* n : {alone, under, group})
		nodes->append(new MAXNode(n));
	const fs::path path = Dir / "teapots.ig";
	Value* args[] = {nodes, new String(path.string())};
	CToldTexts told;
	EXPECT_EQ(Primitive::Find("VyxExportInstanceGroup")->Fn()(args, 2), true_value);
	EXPECT_TRUE(told.Warnings.empty()) << told.Warnings.front();

	CInstanceGroup ig;
	CIFile in;
	ASSERT_TRUE(in.open(path.string()));
	ig.serial(in);
	ASSERT_EQ(ig.getNumInstance(), 3u);
	EXPECT_EQ(ig.getInstanceParentIndex(1), 2);
	INode* host[] = {alone, under, group};
	for (uint32 i = 0; i < 3; ++i)
	{
		CMatrix world;
		world.identity();
		for (sint32 k = sint32(i); k >= 0; k = ig.getInstanceParentIndex(uint32(k)))
		{
			CMatrix local, placed;
			ig.getInstanceMatrix(uint32(k), local);
			placed.setMulMatrix(local, world);
			world = placed;
		}
		const Point3 shown = host[i]->GetNodeTM(0).GetTrans();
		EXPECT_LT((world.getPos() - CVector(shown.x, shown.y, shown.z)).norm(), 1e-4f) << i;
	}
}

namespace
{
void nodesBelow(INode* node, std::vector<INode*>& nodes)
{
	nodes.push_back(node);
	for (int c = 0; c < node->NumberOfChildren(); ++c)
		nodesBelow(node->GetChildNode(c), nodes);
}
} // namespace

// Between the keys of every imported rotation the exported track turns as the host does, the
// short way: files whose consecutive keys lie on opposite hemispheres (the full turns of the
// Collada boxes, the file's own flips in the Wuson's walk), and matrices the import turns into
// quaternions of either sign (the knees of the X character).
TEST_F(ImportedModels, RotationTracksTurnTheShortWayBetweenImportedKeys)
{
	const struct
	{
		const char* File;
		const char* Take;
	} cases[] = {
	    {"Collada/anims_with_full_rotations_between_keys.DAE", ""},
	    {"X/BCN_Epileptic.X", ""},
	    {"X/Testwuson.X", "1"},
	    {"X/Testwuson.X", "2"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.File) + " take " + c.Take);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		CImportOptions options;
		options.Take = c.Take;
		ASSERT_TRUE(import(Models + c.File, options));
		std::vector<INode*> nodes;
		nodesBelow(GetCOREInterface()->GetRootNode(), nodes);
		CExportVyx exporter(false, false, false, GetCOREInterface(), "Vyx Export", nullptr);
		size_t segments = 0;
		for (INode* node : nodes)
		{
			Control* transform = node->GetTMController();
			Control* rotation = transform ? transform->GetRotationController() : nullptr;
			auto* keys = rotation ? static_cast<IKeyControl*>(rotation->GetInterface(I_KEYCONTROL)) : nullptr;
			if (!keys || keys->GetNumKeys() < 2)
				continue;
			std::unique_ptr<ITrack> track(
			    exporter.buildControllerTrack(*rotation, TrackRotation, *node, CTrackBuildDesc(), nullptr, false));
			ASSERT_NE(track, nullptr) << node->GetName();
			double worst = 0;
			TimeValue worstAt = 0;
			for (int k = 0; k + 1 < keys->GetNumKeys(); ++k, ++segments)
			{
				ILinRotKey a, b;
				keys->GetKey(k, &a);
				keys->GetKey(k + 1, &b);
				const TimeValue mid = a.time + (b.time - a.time) / 2;
				Quat host;
				Interval valid = FOREVER;
				rotation->GetValue(mid, &host, valid);
				CQuat engine;
				track->interpolate(ticksToSeconds(mid), engine);
				const double dot = host.x * engine.x + host.y * engine.y + host.z * engine.z - host.w * engine.w;
				const double degrees = 2 * std::acos(std::min(1.0, std::fabs(dot))) * 180 / M_PI;
				if (degrees > worst)
					worst = degrees, worstAt = mid;
			}
			EXPECT_LT(worst, 0.5) << node->GetName() << " at " << worstAt << " ticks";
		}
		EXPECT_GT(segments, 0u);
	}
}

// A textured mesh the file gives no texture coordinates exports with one warning for its node.
TEST_F(ImportedModels, TexturedMeshWithoutCoordinatesIsWarnedOfOnce)
{
	std::ofstream(Dir / "bare.mtl") << "newmtl earth\nKd 1 1 1\nmap_Kd earth.png\n";
	std::ofstream(Dir / "bare.obj") << "mtllib bare.mtl\no bare\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl earth\nf 1 2 3\n";
	ASSERT_TRUE(import((Dir / "bare.obj").string()));
	INode* node = GetCOREInterface()->GetINodeByName("bare");
	ASSERT_NE(node, nullptr);
	const CToldTexts told;
	std::unique_ptr<IShape> shape = exported(node, "bare");
	EXPECT_NE(dynamic_cast<CMesh*>(shape.get()), nullptr);
	EXPECT_EQ(told.Warnings, std::vector<std::string>{"$'bare': its material has a texture but the mesh has no "
	                                                  "texture coordinates: map channel 1 is missing, so its texture "
	                                                  "coordinates are 0"});
}

namespace
{
// Each corner's place (rounded) and texture coordinates in the channel of the node's texture.
std::vector<std::pair<Point3, Point3>> mappedCorners(INode* node)
{
	std::vector<std::pair<Point3, Point3>> corners;
	auto* map = dynamic_cast<BitmapTex*>(node->GetMtl() ? node->GetMtl()->GetSubTexmap(ID_DI) : nullptr);
	Mesh* mesh = meshOf(node);
	if (!map || !mesh || !mesh->mapSupport(map->GetMapChannel()))
		return corners;
	MeshMap& uv = mesh->Map(map->GetMapChannel());
	for (int f = 0; f < mesh->getNumFaces(); ++f)
		for (int k = 0; k < 3; ++k)
		{
			const Point3 p = mesh->verts[mesh->faces[f].v[k]];
			corners.emplace_back(Point3(std::round(p.x * 1000), std::round(p.y * 1000), std::round(p.z * 1000)),
			                     uv.tv[uv.tf[f].t[k]]);
		}
	return corners;
}
} // namespace

// A texture the file lays by a projection about the mesh (a sphere, a cylinder) gets coordinates
// made from it, in the channel its bitmap reads: an NFF sphere's, and a LightWave cylinder's,
// which start where the same cylinder baked into the file's coordinates does, its repeats a scale.
// Before, such a mesh had no coordinates and drew its texture's corner only.
TEST_F(ImportedModels, ProjectedTextureGetsCoordinates)
{
	std::ofstream(Dir / "ball.nff") << "f 1 1 1 0.5 0.5 45 0 1 earth.png\ns 0 0 0 1\n";
	ASSERT_TRUE(import((Dir / "ball.nff").string()));
	INode* ball = GetCOREInterface()->GetINodeByName("sphere_0");
	ASSERT_NE(ball, nullptr);
	const auto corners = mappedCorners(ball);
	ASSERT_FALSE(corners.empty());
	float lowest = 1, highest = 0;
	for (const auto& [place, uv] : corners)
	{
		// The poles at the ends of v, the equator halfway: the sphere's axis is the file's z, the
		// host's -y once the file's +Y up is turned to +Z.
		const float height = place.y / 1000;
		EXPECT_NEAR(uv.y, 0.5f + std::asin(std::clamp(height, -1.f, 1.f)) / float(M_PI), 0.02f) << height;
		lowest = std::min(lowest, uv.x), highest = std::max(highest, uv.x);
	}
	EXPECT_GT(highest - lowest, 0.9f);
	{
		const CToldTexts told;
		exported(ball, "ball");
		EXPECT_EQ(told.Warnings, std::vector<std::string>{});
	}

	const std::string projected = Models + "LWO/LWO2/MappingModes/earth_cylindrical_y.lwo",
	                  baked = Models + "LWO/LWO2/MappingModes/earth_uv_cylindrical_y.lwo",
	                  repeated = Models + "LWO/LWO2/MappingModes/earth_cylindrical_x_scale_222_wrap_21.lwo";
	if (!fs::exists(projected))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(baked));
	std::map<std::tuple<float, float, float>, std::vector<Point3>> bakedAt;
	for (const auto& [place, uv] : mappedCorners(GetCOREInterface()->GetINodeByName("Layer_0")))
		bakedAt[{place.x, place.y, place.z}].push_back(uv);
	ASSERT_FALSE(bakedAt.empty());
	ASSERT_TRUE(import(projected));
	const auto made = mappedCorners(GetCOREInterface()->GetINodeByName("Layer_0"));
	ASSERT_FALSE(made.empty());
	size_t compared = 0;
	for (const auto& [place, uv] : made)
	{
		const auto at = bakedAt.find({place.x, place.y, place.z});
		// The poles have no longitude; elsewhere a corner matches one of the baked corners there (a
		// seam's corners differ by a whole turn).
		if (at == bakedAt.end() || std::fabs(uv.y) < 1e-3f || std::fabs(uv.y - 1) < 1e-3f)
			continue;
		++compared;
		float nearest = 1;
		for (const Point3& b : at->second)
		{
			const float du = std::fabs(uv.x - b.x), turn = std::fabs(du - std::round(du));
			nearest = std::min(nearest, turn + std::fabs(uv.y - b.y));
		}
		EXPECT_LT(nearest, 1e-3f) << place.x << " " << place.y << " " << place.z << ": " << uv.x << " " << uv.y;
	}
	EXPECT_GT(compared, made.size() / 2);

	ASSERT_TRUE(import(repeated));
	INode* node = GetCOREInterface()->GetINodeByName("Layer_0");
	auto* map = dynamic_cast<BitmapTex*>(node && node->GetMtl() ? node->GetMtl()->GetSubTexmap(ID_DI) : nullptr);
	ASSERT_NE(map, nullptr);
	EXPECT_TRUE(map->UVTransform.Equals(ScaleMatrix(Point3(2, 1, 1)), 1e-6f));
}

namespace
{
// Two triangles folded along the edge (0,0,0)-(0,1,0): one flat with normal +Z, the other turned
// by the fold's angle about Y. Each face has corners of its own, as OBJ files are read; the
// hinge's normals are the file's shared ones, each face's own, or none.
struct CFold
{
	enum TNormals
	{
		None,
		Shared,
		PerFace,
		NoneSharedVertices // no normals, the hinge's corners one vertex of the file (an OFF file)
	};
	float Degrees;
	TNormals Normals;
	bool Smooth; // drawn smooth across the hinge
};

std::string foldObj(const CFold& fold)
{
	const double a = fold.Degrees * M_PI / 180, s = std::sin(a), c = std::cos(a);
	const double hs = std::sin(a / 2), hc = std::cos(a / 2);
	std::ostringstream obj;
	if (fold.Normals == CFold::NoneSharedVertices)
	{
		obj << "OFF\n4 2 0\n0 0 0\n1 0.5 0\n0 1 0\n" << -c << " 0.5 " << s << "\n3 0 1 2\n3 0 2 3\n";
		return obj.str();
	}
	obj << "o fold\nv 0 0 0\nv 1 0.5 0\nv 0 1 0\nv " << -c << " 0.5 " << s << "\n";
	// 1: the flat face's, 2: the turned face's, 3: both faces' halfway.
	obj << "vn 0 0 1\nvn " << s << " 0 " << c << "\nvn " << hs << " 0 " << hc << "\n";
	const char* faces[] = {"f 1 2 3\nf 1 3 4\n", "f 1//3 2//1 3//3\nf 1//3 3//3 4//2\n",
	                       "f 1//1 2//1 3//1\nf 1//2 3//2 4//2\n"};
	obj << faces[fold.Normals];
	return obj.str();
}

// The exported vertices' places and normals.
std::vector<std::pair<CVector, CVector>> cornersOf(IShape& shape)
{
	std::vector<std::pair<CVector, CVector>> corners;
	auto* mesh = dynamic_cast<CMesh*>(&shape);
	if (!mesh)
		return corners;
	const CVertexBuffer& vb = mesh->getVertexBuffer();
	CVertexBufferRead read;
	vb.lock(read);
	for (uint i = 0; i < vb.getNumVertices(); ++i)
		corners.emplace_back(*static_cast<const CVector*>(read.getVertexCoordPointer(i)),
		                     *static_cast<const CVector*>(read.getNormalCoordPointer(i)));
	return corners;
}
} // namespace

// An imported mesh is drawn as its file's normals say, smooth across an edge whose corners share a
// normal and hard where they differ, whatever the angle; a file without normals is smooth where its
// faces turn less than 45 degrees from one another, and where it shares a vertex between them.
TEST_F(ImportedModels, MeshIsSmoothWhereItsFilesNormalsAreShared)
{
	const CFold cases[] = {
	    {20, CFold::Shared, true},
	    {90, CFold::Shared, true},
	    {20, CFold::PerFace, false},
	    {90, CFold::PerFace, false},
	    {20, CFold::None, true},
	    {90, CFold::None, false},
	    {90, CFold::NoneSharedVertices, true},
	};
	for (const CFold& fold : cases)
	{
		SCOPED_TRACE(std::to_string(fold.Degrees) + " degrees, normals " + std::to_string(int(fold.Normals)));
		const bool off = fold.Normals == CFold::NoneSharedVertices;
		const fs::path file = Dir / (off ? "fold.off" : "fold.obj");
		std::ofstream(file) << foldObj(fold);
		CImportOptions options;
		options.UpAxis = CImportOptions::ZUp;
		ASSERT_TRUE(import(file.string(), options));
		INode* node = GetCOREInterface()->GetINodeByName(off ? "<OFFRoot>" : "fold");
		ASSERT_NE(node, nullptr);
		std::unique_ptr<IShape> shape = exported(node, "fold");
		ASSERT_NE(shape, nullptr);
		const float a = fold.Degrees * float(M_PI) / 180;
		const CVector flat(0, 0, 1), turned(std::sin(a), 0, std::cos(a)), half = (flat + turned).normed();
		// Each face's corners where it stands alone, the hinge's as the fold is drawn.
		std::vector<std::pair<CVector, CVector>> wanted = {{CVector(1, 0.5f, 0), flat},
		                                                   {CVector(-std::cos(a), 0.5f, std::sin(a)), turned}};
		for (const CVector hinge : {CVector(0, 0, 0), CVector(0, 1, 0)})
			if (fold.Smooth)
				wanted.emplace_back(hinge, half);
			else
			{
				wanted.emplace_back(hinge, flat);
				wanted.emplace_back(hinge, turned);
			}
		const std::vector<std::pair<CVector, CVector>> got = cornersOf(*shape);
		EXPECT_EQ(got.size(), wanted.size());
		for (const auto& [place, normal] : wanted)
		{
			const bool found = std::any_of(
			    got.begin(), got.end(),
			    [&](const auto& g) { return (g.first - place).norm() < 1e-4f && (g.second - normal).norm() < 1e-3f; });
			EXPECT_TRUE(found) << "no vertex at (" << place.x << ", " << place.y << ", " << place.z << ") with normal ("
			                   << normal.x << ", " << normal.y << ", " << normal.z << ")";
		}
	}
}

// A skinned FBX node's shape alone, placed by its default transform, and on its skeleton's
// default pose has the size of its bones' span in the scene (its file gives the node a scale of
// 100 and more, which the shape once carried twice).
TEST_F(ImportedModels, SkinnedNodeShapeHasItsSceneSizeAloneAndOnItsSkeleton)
{
	const std::string model = Models + "FBX/animation_with_skeleton.fbx";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(model));
	Interface* ip = GetCOREInterface();
	INode* cube = ip->GetINodeByName("Cube");
	INode* armature = ip->GetINodeByName("animation_with_skeleton (Z up)");
	ASSERT_NE(cube, nullptr);
	ASSERT_NE(armature, nullptr);
	std::unique_ptr<IShape> shape = exported(cube, "cube");
	std::unique_ptr<IShape> skelShape = exportedSkeleton(armature, "cube");
	auto* mesh = dynamic_cast<CMesh*>(shape.get());
	auto* skeleton = dynamic_cast<CSkeletonShape*>(skelShape.get());
	ASSERT_NE(mesh, nullptr);
	ASSERT_NE(skeleton, nullptr);

	const auto sizeOf = [](const CAABBox& box)
	{
		CVector s = box.getHalfSize() * 2;
		float v[3] = {s.x, s.y, s.z};
		std::sort(v, v + 3);
		return CVector(v[2], v[1], v[0]);
	};
	const auto spans = [&](const CAABBox& box)
	{
		const CVector s = sizeOf(box);
		return std::fabs(s.x - 7121) < 71 && std::fabs(s.y - 183.3f) < 1.8f && std::fabs(s.z - 183.3f) < 1.8f;
	};
	const CAABBox alone = placedBox(*mesh);
	EXPECT_TRUE(spans(alone)) << text(alone);
	EXPECT_TRUE(sameBox(alone, sceneBox(cube))) << text(alone) << ", scene " << text(sceneBox(cube));

	// On the skeleton each vertex goes by its bones' skin matrices from where the shape holds it:
	// at the default pose each bone of the mesh keeps the box where it is.
	const std::map<std::string, CAABBox> posed = posedByEachBone(*mesh, *skeleton);
	ASSERT_FALSE(posed.empty());
	for (const auto& [name, box] : posed)
	{
		EXPECT_TRUE(spans(box)) << name << ": " << text(box);
		EXPECT_TRUE(sameBox(box, alone)) << name << ": " << text(box) << ", alone " << text(alone);
	}
}

// An HL1 model's bones come from the importer side by side, each placed from its parent bone,
// which only its parent link names: they hang from those parents, so that at the default pose
// every bone carries each mesh it weighs on alike, as the mesh stands alone (legs down, head on the
// neck) turned a quarter about the up axis, as the first take's first key turns the root bone.
TEST_F(ImportedModels, Hl1BonesHangFromTheirParents)
{
	const std::string model = Models + "MDL/MDL (HL1)/man.mdl";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	const struct
	{
		const char* File;
		std::vector<std::pair<const char*, const char*>> Links; // bone, parent
	} files[] = {
	    {"man.mdl",
	     {{"Root", "<MDL_bones>"},
	      {"Pelvis", "Root"},
	      {"RightLeg", "Pelvis"},
	      {"LeftLeg", "Pelvis"},
	      {"Spine", "Pelvis"},
	      {"RightArm", "Spine"},
	      {"LeftArm", "Spine"},
	      {"Neck", "Spine"}}},
	    // Out of the table's order.
	    {"unnamed_bones.mdl", {{"Bone_3", "Bone_1"}, {"Bone_2", "Bone_4"}, {"Bone_7", "Bone_6"}}},
	};
	Interface* ip = GetCOREInterface();
	for (const auto& f : files)
	{
		SCOPED_TRACE(f.File);
		ASSERT_TRUE(import(Models + "MDL/MDL (HL1)/" + f.File));
		for (const auto& [bone, parent] : f.Links)
		{
			INode* node = ip->GetINodeByName(bone);
			ASSERT_NE(node, nullptr) << bone;
			ASSERT_NE(node->GetParentNode(), nullptr) << bone;
			EXPECT_STREQ(node->GetParentNode()->GetName(), parent) << bone;
		}
	}
	ASSERT_TRUE(import(model));
	INode* top = ip->GetINodeByName("man (Z up)");
	ASSERT_NE(top, nullptr);
	std::unique_ptr<IShape> skelShape = exportedSkeleton(top, "man");
	auto* skeleton = dynamic_cast<CSkeletonShape*>(skelShape.get());
	ASSERT_NE(skeleton, nullptr);
	for (const char* part : {"reference_headless", "reference_head1"})
	{
		SCOPED_TRACE(part);
		INode* node = ip->GetINodeByName(part);
		ASSERT_NE(node, nullptr);
		std::unique_ptr<IShape> shape = exported(node, part);
		auto* mesh = dynamic_cast<CMesh*>(shape.get());
		ASSERT_NE(mesh, nullptr);
		const CAABBox alone = placedBox(*mesh);
		CAABBox turned;
		turned.setMinMax(CVector(-alone.getMax().y, alone.getMin().x, alone.getMin().z),
		                 CVector(-alone.getMin().y, alone.getMax().x, alone.getMax().z));
		const std::map<std::string, CAABBox> posed = posedByEachBone(*mesh, *skeleton);
		ASSERT_FALSE(posed.empty());
		for (const auto& [name, box] : posed)
			EXPECT_TRUE(sameBox(box, turned)) << name << ": " << text(box) << ", turned " << text(turned);
	}
}

namespace
{
// The file the material's diffuse map names, empty for none.
std::string diffuseMap(Mtl* mtl)
{
	auto* map = mtl ? dynamic_cast<BitmapTex*>(mtl->GetSubTexmap(ID_DI)) : nullptr;
	return map ? std::string(map->GetMapName()) : std::string();
}

bool decodes(const fs::path& path)
{
	CBitmap picture;
	CIFile file;
	return file.open(path.string()) && picture.load(file) && picture.getWidth() > 0;
}

size_t filesIn(const fs::path& dir)
{
	std::error_code ec;
	return fs::is_directory(dir, ec) ? size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())) : 0;
}
} // namespace

// The images a file holds are written once into the texture folder, in a format the engine reads,
// and named by their materials; a second import leaves them as they are.
TEST_F(ImportedModels, TexturesHeldInTheFileAreWrittenOnceAndNamed)
{
	const struct
	{
		const char* File;
		const char* Node;
		std::vector<std::string> Written;
	} cases[] = {
	    {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "nodes[1]", {"BoxTextured_0.png"}},
	    {"glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf", "nodes[1]", {"BoxTextured_0.png"}},
	    // The skins of its meshes; the two of its other bodies no node wears.
	    {"MDL/MDL (HL1)/man.mdl", "reference_headless", {"Material1.png", "Material2.png", "Material3.png"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		const fs::path textures = Dir / fs::path(c.File).filename();
		CImportOptions options;
		options.TextureDir = textures.string();
		ASSERT_TRUE(import(Models + c.File, options));
		std::vector<std::string> named;
		for (const auto& m : GetCOREInterface()->SceneMaterials())
			if (const std::string map = diffuseMap(m.get()); !map.empty())
				named.push_back(map);
		ASSERT_FALSE(named.empty());
		for (const std::string& map : named)
			EXPECT_EQ(fs::path(map).parent_path(), textures) << map;
		EXPECT_EQ(filesIn(textures), c.Written.size());
		std::map<std::string, fs::file_time_type> times;
		for (const std::string& w : c.Written)
		{
			EXPECT_TRUE(decodes(textures / w)) << w;
			EXPECT_NE(std::find(named.begin(), named.end(), (textures / w).string()), named.end()) << w;
			std::error_code ec;
			times[w] = fs::last_write_time(textures / w, ec);
		}
		ASSERT_TRUE(import(Models + c.File, options));
		EXPECT_EQ(filesIn(textures), c.Written.size());
		for (const std::string& w : c.Written)
		{
			std::error_code ec;
			EXPECT_EQ(fs::last_write_time(textures / w, ec), times[w]) << w << " written again";
		}
	}
}

namespace
{
const std::string BoxWithImage = Models + "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf";

// The embedded box holding the image instead of its PNG.
fs::path boxHolding(const fs::path& dir, const std::string& name, const std::string& mime, const std::string& image)
{
	const std::string text = VYXFUZZ::gltfHolding(readAll(BoxWithImage), mime, image);
	EXPECT_FALSE(text.empty());
	writeAll(dir / name, text);
	return dir / name;
}
} // namespace

// A glTF material's alpha mode is how its texture's alpha draws: MASK cuts it out by the alpha
// test, BLEND blends it, OPAQUE (the default) draws it opaque. Before, every mode drew opaque.
TEST_F(ImportedModels, GltfAlphaModeCutsOutOrBlendsTheTexture)
{
	if (!fs::exists(BoxWithImage))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	const std::string text = readAll(BoxWithImage), name = "\"name\": \"Texture\"";
	ASSERT_NE(text.find(name), std::string::npos);
	const struct
	{
		const char* Mode; // none: the file gives none
		bool Tested, Blended;
	} cases[] = {{"", false, false}, {"OPAQUE", false, false}, {"MASK", true, false}, {"BLEND", false, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Mode);
		std::string moded = text;
		if (*c.Mode)
			moded.replace(moded.find(name), name.size(), "\"alphaMode\": \"" + std::string(c.Mode) + "\", " + name);
		writeAll(Dir / "moded.gltf", moded);
		CImportOptions options;
		options.TextureDir = Dir.string();
		ASSERT_TRUE(import((Dir / "moded.gltf").string(), options));
		INode* node = GetCOREInterface()->GetINodeByName("nodes[1]");
		ASSERT_NE(node, nullptr);
		std::unique_ptr<IShape> shape = exported(node, "moded");
		auto* mesh = dynamic_cast<CMeshBase*>(shape.get());
		ASSERT_NE(mesh, nullptr);
		ASSERT_EQ(mesh->getNbMaterial(), 1u);
		const CMaterial& material = mesh->getMaterial(0);
		EXPECT_NE(material.getTexture(0), nullptr);
		EXPECT_EQ(material.getAlphaTest(), c.Tested);
		EXPECT_EQ(material.getBlend(), c.Blended);
		EXPECT_EQ(material.getZWrite(), !c.Blended);
	}
}

// An MDL skin marked masked is cut out where it has its transparent colour (blue here): the
// texture written holds no alpha but there, and the material is alpha-tested. An unmasked skin
// stays opaque. Before, the blue was drawn.
TEST_F(ImportedModels, MaskedMdlSkinIsCutOutWhereItsTransparentColourIs)
{
	const struct
	{
		const char* File;
		const char* Node;
		const char* Written;
		bool Masked;
	} cases[] = {{"MDL/MDL (HL1)/alpha_test.mdl", "cube", "Material.png", true},
	             {"MDL/MDL (HL1)/man.mdl", "reference_headless", "Material1.png", false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		const fs::path textures = Dir / fs::path(c.File).stem();
		CImportOptions options;
		options.TextureDir = textures.string();
		ASSERT_TRUE(import(Models + c.File, options));
		CBitmap picture;
		CIFile file;
		ASSERT_TRUE(file.open((textures / c.Written).string()) && picture.load(file) &&
		            picture.convertToType(CBitmap::RGBA));
		const auto& pixels = picture.getPixels();
		size_t clear = 0, keyed = 0;
		for (size_t i = 0; i < size_t(picture.getWidth()) * picture.getHeight(); ++i)
		{
			const bool key = pixels[4 * i] == 0 && pixels[4 * i + 1] == 0 && pixels[4 * i + 2] == 255;
			keyed += key;
			clear += pixels[4 * i + 3] == 0;
			if (pixels[4 * i + 3] != 0)
			{
				ASSERT_EQ(pixels[4 * i + 3], 255) << i;
			}
			if (c.Masked)
			{
				ASSERT_EQ(pixels[4 * i + 3] == 0, key) << i;
			}
		}
		EXPECT_EQ(clear, c.Masked ? keyed : 0u);
		if (c.Masked)
		{
			EXPECT_GT(clear, 0u);
		}
		INode* node = GetCOREInterface()->GetINodeByName(c.Node);
		ASSERT_NE(node, nullptr);
		std::unique_ptr<IShape> shape = exported(node, "skin");
		auto* mesh = dynamic_cast<CMeshBase*>(shape.get());
		ASSERT_NE(mesh, nullptr);
		ASSERT_GT(mesh->getNbMaterial(), 0u);
		for (uint m = 0; m < mesh->getNbMaterial(); ++m)
		{
			EXPECT_EQ(mesh->getMaterial(m).getAlphaTest(), c.Masked) << m;
			EXPECT_FALSE(mesh->getMaterial(m).getBlend()) << m;
		}
	}
}

// An MDL skin drawn additively lights what is behind it: its material blends, adding its colour.
// Before, it was drawn opaque.
TEST_F(ImportedModels, AdditiveMdlSkinBlendsAddingItsColour)
{
	const std::string model = Models + "MDL/MDL (HL1)/blend_additive.mdl";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	std::unique_ptr<IShape> shape = importedShape(model, "triangles", "additive");
	auto* mesh = dynamic_cast<CMeshBase*>(shape.get());
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->getNbMaterial(), 2u);
	for (uint m = 0; m < mesh->getNbMaterial(); ++m)
	{
		const CMaterial& material = mesh->getMaterial(m);
		EXPECT_NE(material.getTexture(0), nullptr) << m;
		EXPECT_TRUE(material.getBlend()) << m;
		EXPECT_FALSE(material.getAlphaTest()) << m;
		EXPECT_EQ(material.getSrcBlend(), CMaterial::BlendSrcAlpha) << m;
		EXPECT_EQ(material.getDstBlend(), CMaterial::BlendOne) << m;
	}
}

// An HL1 chrome skin is a reflection map: the file's coordinates for it are one point, which drew
// the skin as one texel. Its material generates the coordinates from the reflection, its texture
// matrix laying the reflection's -1 to 1 over the skin once; a skin that is not chrome keeps the
// file's coordinates.
TEST_F(ImportedModels, Hl1ChromeSkinIsAReflectionMap)
{
	const struct
	{
		const char *File, *Node;
		bool Chrome;
	} cases[] = {{"MDL/MDL (HL1)/chrome_sphere.mdl", "sphere", true},
	             {"MDL/MDL (HL1)/man.mdl", "reference_headless", false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		std::unique_ptr<IShape> shape = importedShape(Models + c.File, c.Node, "chrome");
		auto* mesh = dynamic_cast<CMeshBase*>(shape.get());
		ASSERT_NE(mesh, nullptr);
		ASSERT_GT(mesh->getNbMaterial(), 0u);
		for (uint m = 0; m < mesh->getNbMaterial(); ++m)
		{
			const CMaterial& material = mesh->getMaterial(m);
			ASSERT_NE(material.getTexture(0), nullptr) << m;
			EXPECT_EQ(material.getTexCoordGen(0), c.Chrome) << m;
			EXPECT_EQ(material.isUserTexMatEnabled(0), c.Chrome) << m;
			if (!c.Chrome)
				continue;
			EXPECT_EQ(material.getTexCoordGenMode(0), 0u);
			const CMatrix& placed = material.getUserTexMat(0);
			for (const auto& [from, to] : {std::pair(CVector(-1, -1, 0), CVector(0, 0, 0)),
			                               {CVector(1, 1, 0), CVector(1, 1, 0)},
			                               {CVector(0, 0, 0.5f), CVector(0.5f, 0.5f, 0.5f)}})
			{
				const CVector got = placed.mulPoint(from);
				EXPECT_NEAR(got.x, to.x, 1e-5f);
				EXPECT_NEAR(got.y, to.y, 1e-5f);
			}
			EXPECT_TRUE(material.isLighted());
		}
	}
}

// A BMP or GIF the file holds is written as a PNG of the same pixels.
TEST_F(ImportedModels, BmpAndGifHeldInTheFileAreWrittenAsPng)
{
	if (!fs::exists(BoxWithImage))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	VYXFUZZ::CRgbaImage translucent = VYXFUZZ::heldImagePattern(13, 5, 8, true);
	VYXFUZZ::CRgbaImage holed = VYXFUZZ::heldImagePattern(13, 5, 8);
	for (size_t i = 0; i < holed.Pixels.size(); i += 4 * 7)
		std::fill_n(&holed.Pixels[i], 4, uint8_t(0));
	const struct
	{
		const char* Name;
		const char* Mime;
		VYXFUZZ::CRgbaImage Image;
		std::string File;
	} cases[] = {
	    {"rle8", "image/bmp", VYXFUZZ::heldImagePattern(13, 5, 8),
	     VYXFUZZ::writeBmp(VYXFUZZ::heldImagePattern(13, 5, 8), {8, 1, false, 40})},
	    {"alpha", "image/bmp", translucent, VYXFUZZ::writeBmp(translucent, {32, 3, false, 124})},
	    {"gif", "image/gif", holed, VYXFUZZ::writeGif(holed)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const fs::path model = boxHolding(Dir, std::string(c.Name) + ".gltf", c.Mime, c.File);
		const fs::path textures = Dir / c.Name;
		CImportOptions options;
		options.TextureDir = textures.string();
		ASSERT_TRUE(import(model.string(), options));
		const fs::path written = textures / (std::string(c.Name) + "_0.png");
		EXPECT_EQ(filesIn(textures), 1u);
		std::vector<std::string> named;
		for (const auto& m : GetCOREInterface()->SceneMaterials())
			if (const std::string map = diffuseMap(m.get()); !map.empty())
				named.push_back(map);
		EXPECT_EQ(named, std::vector<std::string>{written.string()});
		CBitmap picture;
		CIFile file;
		ASSERT_TRUE(file.open(written.string()) && picture.load(file) && picture.convertToType(CBitmap::RGBA));
		ASSERT_EQ(picture.getWidth(), c.Image.Width);
		ASSERT_EQ(picture.getHeight(), c.Image.Height);
		const auto& pixels = picture.getPixels();
		EXPECT_EQ(std::vector<uint8_t>(&pixels[0], &pixels[0] + c.Image.Pixels.size()), c.Image.Pixels);
	}
}

// A held image that does not decode, or a folder that cannot be written, refuses the import with
// one line naming the texture, and leaves no file behind.
TEST_F(ImportedModels, HeldTextureThatCannotBeWrittenRefusesTheImport)
{
	const std::string model = Models + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	// The image's bytes past the PNG signature and its header spoiled.
	std::string bytes = readAll(model);
	const size_t png = bytes.find("\x89PNG");
	ASSERT_NE(png, std::string::npos);
	for (size_t i = png + 40; i < png + 400 && i < bytes.size(); ++i)
		bytes[i] = char(0x5a);
	writeAll(Dir / "damaged.glb", bytes);
	writeAll(Dir / "plain", "a file, no folder");
	// A BMP cut short, and one whose first run is longer than its row.
	const std::string bmp = VYXFUZZ::writeBmp(VYXFUZZ::heldImagePattern(13, 5, 8), {8, 1, false, 40});
	std::string overrun = bmp;
	overrun[14 + 40 + 8 * 4] = char(200);
	boxHolding(Dir, "cut.gltf", "image/bmp", bmp.substr(0, bmp.size() / 2));
	boxHolding(Dir, "overrun.gltf", "image/bmp", overrun);
	// Printed inks with no JFIF header, which the engine does not read: the reason the viewer gives.
	const std::vector<uint8_t> inks = VYXFUZZ::cmykJpeg(8, 8, true);
	boxHolding(Dir, "inks.gltf", "image/jpeg", std::string(inks.begin(), inks.end()));
	const struct
	{
		std::string File, Folder, Why;
	} cases[] = {
	    {(Dir / "damaged.glb").string(), (Dir / "out").string(),
	     "texture *0 held in damaged.glb: its png image does not decode"},
	    {(Dir / "cut.gltf").string(), (Dir / "out").string(),
	     "texture *0 held in cut.gltf: its bmp image does not decode (the file is cut short)"},
	    {(Dir / "overrun.gltf").string(), (Dir / "out").string(),
	     "texture *0 held in overrun.gltf: its bmp image does not decode (the file is damaged: a run goes past the "
	     "image's edge)"},
	    {(Dir / "inks.gltf").string(), (Dir / "out").string(),
	     "texture *0 held in inks.gltf: its jpg image does not decode (CMYK JPEG without a JFIF header is not a "
	     "texture format the engine reads: save it as RGB)"},
	    {model, (Dir / "plain" / "out").string(), "texture *0 held in BoxTextured.glb: the folder "},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		CImportOptions options;
		options.TextureDir = c.Folder;
		std::string error;
		EXPECT_FALSE(ImportModel(ip, c.File, options, &error));
		EXPECT_NE(error.find(c.Why), std::string::npos) << error;
		EXPECT_EQ(error.find('\n'), std::string::npos) << error;
		EXPECT_EQ(filesIn(c.Folder), 0u);
		EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 0);
	}
}

// A texture name the reader makes up for a file that names none is no file: the material has none,
// and the import says so.
TEST_F(ImportedModels, MadeUpTextureNameIsDropped)
{
	const std::string model = Models + "MD2/sydney.md2";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(model));
	EXPECT_EQ(warned("names the texture $texture_dummy.bmp, which sydney.md2 does not hold: the material has no "
	                 "texture"),
	          1u);
	// The material is made, without the texture.
	ASSERT_FALSE(GetCOREInterface()->SceneMaterials().empty());
	for (const auto& m : GetCOREInterface()->SceneMaterials())
		EXPECT_EQ(diffuseMap(m.get()), "") << m->GetName();
}

// A .blend material's procedural texture, which the importer names by its kind
// ("Procedural,num=0,type=Voronoi"), is no file: it is dropped with a warning, and the shape
// names no texture. Before, the export named it as a texture not found and warned of the
// mesh's missing coordinates.
TEST_F(ImportedModels, ProceduralTextureIsDropped)
{
	const std::string model = Models + "BLEND/NoisyTexturedCube_VoronoiGlob_248.blend";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(model));
	EXPECT_EQ(Warnings, std::vector<std::string>{"material \"Material\" has a procedural texture (Voronoi), "
	                                             "which the import does not make: the material has no texture"});
	INode* node = GetCOREInterface()->GetINodeByName("Cube");
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(diffuseMap(node->GetMtl()), "");
	const CToldTexts told;
	std::unique_ptr<IShape> shape = exported(node, "noisy");
	auto* mesh = dynamic_cast<CMeshBase*>(shape.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->getMaterial(0).getTexture(0), nullptr);
	EXPECT_EQ(told.Warnings, std::vector<std::string>{});
}

// A material the file lays two textures on (a .blend plane's second texture, on its second UV
// set; an HL1 model's skins of its other skin families) keeps its first, and the import says the
// others are left out. Before, they went without a word.
TEST_F(ImportedModels, FurtherTexturesOfAMaterialAreToldAsLeftOut)
{
	const struct
	{
		const char *File, *Node, *First;
		std::vector<std::string> Told;
	} cases[] = {{"BLEND/plane_2_textures_2_texcoords_279.blend",
	              "Plane",
	              "DROPLETS.tga",
	              {"material \"PlaneMaterial\" lays 2 textures on its colour: the first, DROPLETS.tga, is read; "
	               "rgb_test.png is left out"}},
	             {"MDL/MDL (HL1)/man.mdl",
	              "reference_headless",
	              "Material2.png",
	              {"material \"\": of its 2 skin families' skins, the first, Material2.bmp, is read; "
	               "UpperBody_Yellow.bmp is left out",
	               "material \"\": of its 2 skin families' skins, the first, Material3.bmp, is read; "
	               "LowerBody_Purple.bmp is left out"}}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		CImportOptions options;
		options.TextureDir = (Dir / "held").string();
		ASSERT_TRUE(import(Models + c.File, options));
		std::vector<std::string> told;
		for (const std::string& w : Warnings)
			if (w.find("left out") != std::string::npos)
				told.push_back(w);
		EXPECT_EQ(told, c.Told);
		INode* node = GetCOREInterface()->GetINodeByName(c.Node);
		ASSERT_NE(node, nullptr);
		std::set<std::string> firsts;
		for (int i = 0; i < std::max(1, node->GetMtl()->NumSubMtls()); ++i)
			firsts.insert(
			    fs::path(diffuseMap(node->GetMtl()->NumSubMtls() ? node->GetMtl()->GetSubMtl(i) : node->GetMtl()))
			        .filename()
			        .string());
		EXPECT_EQ(firsts.count(c.First), 1u);
	}
}

namespace
{
// A glTF square whose corners have the texture coordinates (0,0), (1,0), (1,1) and (0,1) in their
// first set and half those in their second, its texture mapped with one of them, placed by a
// transform and wrapped by a sampler (33071 clamps, 10497 repeats).
struct CPlacedTexture
{
	const char* Transform; // the KHR_texture_transform object, or empty
	int WrapS, WrapT;
	float U0, V0, Scale[2], Rotation; // the file's offset, scale and rotation
	int Set = 0;
};

void writePlacedSquare(const CPlacedTexture& placed, const fs::path& path)
{
	std::string bin;
	const float places[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, halves[4][2] = {{0, 0}, {.5f, 0}, {.5f, .5f}, {0, .5f}};
	const unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
	bin.append(reinterpret_cast<const char*>(places), sizeof places);
	bin.append(reinterpret_cast<const char*>(uvs), sizeof uvs);
	bin.append(reinterpret_cast<const char*>(halves), sizeof halves);
	bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
	std::ofstream(path.string() + ".bin", std::ios::binary) << bin;
	const std::string transform =
	    *placed.Transform ? std::string(",\"extensions\":{\"KHR_texture_transform\":") + placed.Transform + "}" : "";
	std::ofstream(path) << "{\"asset\":{\"version\":\"2.0\"},\"extensionsUsed\":[\"KHR_texture_transform\"],"
	                    << "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"square\",\"mesh\":0}],"
	                    << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1,"
	                    << "\"TEXCOORD_1\":2},\"indices\":3,\"material\":0}]}],\"materials\":[{\"name\":\"placed\","
	                    << "\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0,\"texCoord\":" << placed.Set
	                    << transform << "}}}],"
	                    << "\"textures\":[{\"source\":0,\"sampler\":0}],\"images\":[{\"uri\":\"placed.png\"}],"
	                    << "\"samplers\":[{\"wrapS\":" << placed.WrapS << ",\"wrapT\":" << placed.WrapT << "}],"
	                    << "\"buffers\":[{\"uri\":\"" << path.filename().string()
	                    << ".bin\",\"byteLength\":" << bin.size() << "}],\"bufferViews\":["
	                    << "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":48},"
	                    << "{\"buffer\":0,\"byteOffset\":48,\"byteLength\":32},"
	                    << "{\"buffer\":0,\"byteOffset\":80,\"byteLength\":32},"
	                    << "{\"buffer\":0,\"byteOffset\":112,\"byteLength\":12}],\"accessors\":["
	                    << "{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\","
	                    << "\"min\":[0,0,0],\"max\":[1,1,0]},"
	                    << "{\"bufferView\":1,\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"},"
	                    << "{\"bufferView\":2,\"componentType\":5126,\"count\":4,\"type\":\"VEC2\"},"
	                    << "{\"bufferView\":3,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"}]}\n";
}
} // namespace

// A glTF texture's coordinate set, its transform and its sampler's clamping come through to the
// shape: each exported corner's coordinates are those of the set the file maps the texture with,
// scaled, turned and offset as the file says (the engine's v runs down as the file's does), and an
// axis the sampler clamps is clamped.
TEST_F(ImportedModels, GltfTexturePlacedAndClampedAsItsFileSays)
{
	const CPlacedTexture cases[] = {
	    {"", 10497, 10497, 0, 0, {1, 1}, 0},
	    {"{\"offset\":[0.5,-0.25]}", 33071, 10497, 0.5f, -0.25f, {1, 1}, 0},
	    {"{\"scale\":[2,3]}", 10497, 33071, 0, 0, {2, 3}, 0},
	    {"{\"rotation\":0.5}", 33071, 33071, 0, 0, {1, 1}, 0.5f},
	    {"{\"offset\":[-0.2,-0.1],\"rotation\":0.3,\"scale\":[1.5,2]}", 10497, 10497, -0.2f, -0.1f, {1.5f, 2}, 0.3f},
	    {"", 10497, 10497, 0, 0, {1, 1}, 0, 1},
	    {"{\"offset\":[0.5,0]}", 10497, 10497, 0.5f, 0, {1, 1}, 0, 1},
	};
	const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (const CPlacedTexture& c : cases)
	{
		SCOPED_TRACE(std::string("transform ") + c.Transform + ", wrap " + std::to_string(c.WrapS) + " " +
		             std::to_string(c.WrapT) + ", set " + std::to_string(c.Set));
		const fs::path model = Dir / "placed.gltf";
		writePlacedSquare(c, model);
		CImportOptions options;
		options.UpAxis = CImportOptions::ZUp;
		ASSERT_TRUE(import(model.string(), options));
		INode* node = GetCOREInterface()->GetINodeByName("square");
		ASSERT_NE(node, nullptr);
		std::unique_ptr<IShape> shape = exported(node, "placed");
		auto* mesh = dynamic_cast<CMesh*>(shape.get());
		ASSERT_NE(mesh, nullptr);
		ASSERT_NE(mesh->getMaterial(0).getTexture(0), nullptr);
		const ITexture& texture = *mesh->getMaterial(0).getTexture(0);
		EXPECT_EQ(texture.getWrapS(), c.WrapS == 33071 ? ITexture::Clamp : ITexture::Repeat);
		EXPECT_EQ(texture.getWrapT(), c.WrapT == 33071 ? ITexture::Clamp : ITexture::Repeat);

		const CVertexBuffer& vb = mesh->getVertexBuffer();
		CVertexBufferRead read;
		vb.lock(read);
		ASSERT_EQ(vb.getNumVertices(), 4u);
		const float cs = std::cos(c.Rotation), sn = std::sin(c.Rotation), part = c.Set ? 0.5f : 1.f;
		for (uint i = 0; i < vb.getNumVertices(); ++i)
		{
			const CVector p = *static_cast<const CVector*>(read.getVertexCoordPointer(i));
			const auto* uv = static_cast<const float*>(read.getTexCoordPointer(i, 0));
			// The file's corner at that place.
			const int corner = p.x < 0.5f ? (p.y < 0.5f ? 0 : 3) : (p.y < 0.5f ? 1 : 2);
			SCOPED_TRACE("corner " + std::to_string(corner));
			const float u = c.Scale[0] * part * uvs[corner][0], v = c.Scale[1] * part * uvs[corner][1];
			EXPECT_NEAR(uv[0], c.U0 + cs * u + sn * v, 1e-4f);
			EXPECT_NEAR(uv[1], c.V0 - sn * u + cs * v, 1e-4f);
		}
	}
}

// A Collada material names its coordinate set by the number the file gives it (1 here), which the
// mesh's one set need not have: its texture reads the first set, as the file means.
TEST_F(ImportedModels, ColladaTextureReadsTheFirstCoordinateSet)
{
	const std::string model = Models + "Collada/kwxport_test_vcolors.dae";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(model));
	size_t textured = 0;
	for (const auto& m : GetCOREInterface()->SceneMaterials())
		if (auto* map = dynamic_cast<BitmapTex*>(m->GetSubTexmap(ID_DI)))
		{
			++textured;
			EXPECT_EQ(map->GetMapChannel(), 1) << m->GetName();
		}
	EXPECT_EQ(textured, 3u);
	INode* node = GetCOREInterface()->GetINodeByName("Box01-node");
	ASSERT_NE(node, nullptr);
	const CToldTexts told;
	std::unique_ptr<IShape> shape = exported(node, "box");
	EXPECT_NE(dynamic_cast<CMesh*>(shape.get()), nullptr);
	EXPECT_EQ(told.Warnings, std::vector<std::string>{});
}

const std::string SquareModels = std::string(VYX_TEST_DATA_DIR) + "/models/";

// A Collada material's texture reads the coordinate set its <bind_vertex_input> binds it to,
// counted among the sets the mesh has: the square's corners export with that set's coordinates
// (the engine's v running down). A set the mesh lacks falls back to its first. Before, the first
// set was read whatever the binding said.
TEST_F(ImportedModels, ColladaTextureReadsTheCoordinateSetItsMaterialBinds)
{
	const std::string text = readAll(SquareModels + "square_uv_sets.dae");
	const struct
	{
		const char *Halves, *Wholes, *Bound; // the set numbers of the two sets, the one bound
		float Scale;                         // of the coordinates read: 0.5 the halves, 1 the wholes
	} cases[] = {{"0", "1", "1", 1},    {"0", "1", "0", 0.5f}, {"1", "2", "2", 1},
	             {"1", "2", "1", 0.5f}, {"2", "1", "2", 0.5f}, {"0", "1", "5", 0.5f}};
	const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string("sets ") + c.Halves + " " + c.Wholes + ", bound " + c.Bound);
		std::string bound = text;
		const auto replace = [&](const std::string& from, const std::string& to)
		{
			const size_t at = bound.find(from);
			ASSERT_NE(at, std::string::npos) << from;
			bound.replace(at, from.size(), to);
		};
		replace("#square-halves\" offset=\"0\" set=\"0\"",
		        std::string("#square-halves\" offset=\"0\" set=\"") + c.Halves + "\"");
		replace("#square-wholes\" offset=\"0\" set=\"1\"",
		        std::string("#square-wholes\" offset=\"0\" set=\"") + c.Wholes + "\"");
		replace("input_set=\"1\"", std::string("input_set=\"") + c.Bound + "\"");
		writeAll(Dir / "bound.dae", bound);
		const std::vector<std::array<float, 2>> got = squareCornerUVs(Dir / "bound.dae");
		ASSERT_EQ(got.size(), 4u);
		for (size_t corner = 0; corner < 4; ++corner)
		{
			SCOPED_TRACE("corner " + std::to_string(corner));
			EXPECT_NEAR(got[corner][0], c.Scale * uvs[corner][0], 1e-5f);
			EXPECT_NEAR(got[corner][1], 1 - c.Scale * uvs[corner][1], 1e-5f);
		}
	}
}

// A texture named by a file URL (its separators either way, its bytes percent-escaped), in a
// Collada file and in an MTL file, is the file it names, relative to the model's folder when
// relative; one on another host, or one whose escapes do not decode to a name, is no file found.
TEST_F(ImportedModels, TextureNamedByAFileUrlIsFound)
{
	const std::string collada = readAll(SquareModels + "square_uv_sets.dae");
	fs::create_directories(Dir / "model");
	fs::create_directories(Dir / "maps");
	fs::copy_file(SquareModels + "square.png", Dir / "maps" / "earth map.png");
	const fs::path picture = Dir / "maps" / "earth map.png";
	std::string escaped = fs::absolute(picture).string();
	escaped.replace(escaped.rfind(' '), 1, "%20");
	const struct
	{
		std::string Name;
		bool Found;
	} cases[] = {{"file://..\\maps\\earth%20map.png", true},
	             {"file://../maps/earth%20map.png", true},
	             {"file:..\\maps\\earth%20map.png", true},
	             {"file:///" + escaped.substr(1), true},
	             {"FILE:" + escaped, true},
	             {"file://localhost" + escaped, true},
	             {"..\\maps\\earth%20map.png", true},
	             {"../maps/earth map.png", true},
	             {"file://server" + escaped, false},
	             {"file://../maps/earth%00map.png", false},
	             {"file://../maps/earth%2map.png", false}};
	for (const bool mtl : {false, true})
		for (const auto& c : cases)
		{
			SCOPED_TRACE((mtl ? "mtl: " : "collada: ") + c.Name);
			const fs::path model = Dir / "model" / (mtl ? "url.obj" : "url.dae");
			if (mtl)
			{
				writeAll(Dir / "model" / "url.mtl", "newmtl earth\nKd 1 1 1\nmap_Kd " + c.Name + "\n");
				writeAll(model, "mtllib url.mtl\no square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
				                "usemtl earth\nf 1/1 2/2 3/3\n");
			}
			else
			{
				std::string named = collada;
				const std::string from = "<init_from>square.png</init_from>";
				named.replace(named.find(from), from.size(), "<init_from>" + c.Name + "</init_from>");
				writeAll(model, named);
			}
			ASSERT_TRUE(import(model.string()));
			INode* node = GetCOREInterface()->GetINodeByName("square");
			ASSERT_NE(node, nullptr);
			auto* map = dynamic_cast<BitmapTex*>(node->GetMtl() ? node->GetMtl()->GetSubTexmap(ID_DI) : nullptr);
			ASSERT_NE(map, nullptr);
			std::error_code ec;
			EXPECT_EQ(fs::equivalent(map->GetMapName(), picture, ec), c.Found) << map->GetMapName();
		}
}

// A file of points alone (a PLY point cloud) is refused saying so, not by the importer's check of
// its meshes ("Mesh contains no faces").
TEST_F(ImportedModels, PointCloudIsRefusedSayingItHoldsPointsOnly)
{
	std::ofstream(Dir / "cloud.ply") << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
	                                    "property float z\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
	std::string error;
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "cloud.ply").string(), CImportOptions(), &error));
	EXPECT_EQ(error, (Dir / "cloud.ply").string() +
	                     ": holds points alone (3, no faces), which a host mesh cannot hold: nothing to import");
	EXPECT_EQ(GetCOREInterface()->GetRootNode()->NumberOfChildren(), 0);
}

// A Collada colour whose numbers follow blanks (a line break, spaces), which the importer refuses
// as no number, is read as written; the copy it reads moves the blanks after the numbers, and a
// file without such a colour is read as it is.
TEST_F(ImportedModels, ColladaColourAfterBlanksIsRead)
{
	const std::string text = readAll(SquareModels + "square_uv_sets.dae");
	const std::string lambert = "<lambert>";
	std::string blanked = text;
	blanked.replace(blanked.find(lambert), lambert.size(),
	                lambert + "<emission><color>\n  0.25 0.5 0.75 1 </color></emission>");
	writeAll(Dir / "blanked.dae", blanked);
	ASSERT_TRUE(import((Dir / "blanked.dae").string()));
	ASSERT_EQ(GetCOREInterface()->SceneMaterials().size(), 1u);
	IParamBlock2* pb = GetCOREInterface()->SceneMaterials()[0]->GetParamBlock(0);
	ASSERT_NE(pb, nullptr);
	Interval valid;
	Point3 emissive;
	pb->GetValue(10, 0, emissive, valid);
	EXPECT_EQ(emissive, Point3(0.25f, 0.5f, 0.75f));

	const std::string copy = ColladaColoursLeftAligned(blanked);
	EXPECT_EQ(copy.size(), blanked.size());
	EXPECT_NE(copy.find("<color>0.25 0.5 0.75 1 \n  </color>"), std::string::npos);
	EXPECT_EQ(ColladaColoursLeftAligned(text), "");
	EXPECT_EQ(ColladaColoursLeftAligned("<COLLADA><color>  1 1 1 1"), "");
}

// A Collada skin whose weight lists (<vcount>, <v>) begin with blanks, which the importer reads
// from their first character (losing or misplacing weights), is read as written: each corner has
// the bones and weights the file gives it. The copy the importer reads moves the blanks after the
// numbers; a file without such a list is read as it is.
TEST_F(ImportedModels, ColladaSkinWeightsAfterBlanksAreRead)
{
	const std::string text = readAll(SquareModels + "square_skinned.dae");
	std::string blanked = text;
	for (const std::string list : {"<vcount>", "<v>"})
		blanked.replace(blanked.find(list), list.size(), list + "\n            ");
	for (const auto& [name, model] : {std::pair{"flush", text}, std::pair{"blanked", blanked}})
	{
		SCOPED_TRACE(name);
		writeAll(Dir / (std::string(name) + ".dae"), model);
		ASSERT_TRUE(import((Dir / (std::string(name) + ".dae")).string()));
		INode* square = GetCOREInterface()->GetINodeByName("square");
		ASSERT_NE(square, nullptr);
		auto* d = dynamic_cast<IDerivedObject*>(square->GetObjectRef());
		ASSERT_NE(d, nullptr);
		auto* skin = static_cast<ISkin*>(d->GetModifier(0)->GetInterface(I_SKIN));
		ISkinContextData* c = skin ? skin->GetContextInterface(square) : nullptr;
		ASSERT_NE(c, nullptr);
		const Mesh& mesh = static_cast<TriObject*>(d->GetObjRef())->mesh;
		ASSERT_EQ(c->GetNumPoints(), 4);
		for (int p = 0; p < 4; ++p)
		{
			// The far edge shared by the tip, the near one on the root alone.
			const bool far = mesh.verts[p].y > 0.5f;
			std::map<std::string, float> weights;
			for (int k = 0; k < c->GetNumAssignedBones(p); ++k)
				weights[skin->GetBone(c->GetAssignedBone(p, k))->GetName()] += c->GetBoneWeight(p, k);
			EXPECT_EQ(weights, far ? (std::map<std::string, float>{{"root", 0.25f}, {"tip", 0.75f}})
			                       : (std::map<std::string, float>{{"root", 1.f}}))
			    << "point " << p;
		}
	}
	const std::string copy = ColladaWeightsLeftAligned(blanked);
	EXPECT_EQ(copy.size(), blanked.size());
	EXPECT_NE(copy.find("<vcount>1 1 2 2\n            </vcount>"), std::string::npos);
	EXPECT_NE(copy.find("<v>0 0 0 0 0 1 1 2 0 1 1 2\n            </v>"), std::string::npos);
	EXPECT_EQ(ColladaWeightsLeftAligned(text), "");
}

namespace
{
// The text with each edit's first text replaced by its second, once.
std::string editedCopy(std::string text, const std::vector<std::pair<std::string, std::string>>& edits)
{
	for (const auto& [from, to] : edits)
	{
		const size_t at = text.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos)
			text.replace(at, from.size(), to);
	}
	return text;
}
} // namespace

// An AMF mesh of several volumes comes in with its first alone, as the importer reads it: the
// import tells how many triangles it left out. Before, the other volumes went without a word.
TEST_F(ImportedModels, AmfVolumesPastTheFirstAreToldAsLeftOut)
{
	const struct
	{
		const char* File;
		std::vector<std::string> Told;
	} cases[] = {{"test_with_mat.amf",
	              {"test_with_mat.amf holds 8 triangles, of which the importer read 4 (the first volume of each "
	               "mesh): the other 4 are left out"}},
	             {"test1.amf", {}}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!fs::exists(Models + "AMF/" + c.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		ASSERT_TRUE(import(Models + "AMF/" + c.File));
		EXPECT_EQ(Warnings, c.Told);
	}
}

// The triangles of an AMF text's volumes, counted in every volume of every object's mesh; a text
// cut short, broken or of no AMF counts none.
TEST(AmfTriangles, CountsTheTrianglesOfEveryVolume)
{
	const std::string triangle = "<triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle>";
	const auto volume = [&](int n)
	{
		std::string v = "<volume materialid=\"1\"><metadata type=\"name\">side</metadata>";
		for (int i = 0; i < n; ++i)
			v += triangle;
		return v + "</volume>";
	};
	const std::string vertices = "<vertices><vertex><coordinates><x>0</x><y>0</y><z>0</z></coordinates></vertex>"
	                             "</vertices>";
	const auto amf = [&](const std::string& objects)
	{ return "<?xml version=\"1.0\"?>\n<amf unit=\"mm\">" + objects + "</amf>\n"; };
	const auto object = [&](const std::string& volumes)
	{ return "<object id=\"1\"><mesh>" + vertices + volumes + "</mesh></object>"; };
	const std::string two = amf(object(volume(4) + volume(3)));
	const struct
	{
		const char* What;
		std::string Text;
		unsigned long Triangles;
	} cases[] = {
	    {"two volumes", two, 7},
	    {"two objects, an empty volume", amf(object(volume(2)) + object(volume(1) + "<volume/>")), 3},
	    {"a triangle outside a volume", amf(object(volume(1)) + triangle), 1},
	    {"cut short", two.substr(0, two.size() / 2), 0},
	    {"broken", amf(object(volume(2) + "</mesh>")), 0},
	    {"no AMF", "PK\3\4 zipped", 0},
	    {"entities", "<!DOCTYPE amf [<!ENTITY t \"" + triangle + "\">]>" + amf(object("<volume>&t;</volume>")), 0}};
	for (const auto& c : cases)
		EXPECT_EQ(AmfTriangles(c.Text), c.Triangles) << c.What;
}

// The binding is read through a skin's controller and from a mesh's <vertices> as from its
// primitives; one whose semantic the material's texture does not use binds nothing. A cut or
// damaged file gives what was read before the damage.
TEST(ColladaBoundSets, FollowsTheMaterialsBindingToItsMesh)
{
	const std::string text = readAll(SquareModels + "square_uv_sets.dae");
	const auto edited = [&](const std::vector<std::pair<std::string, std::string>>& edits)
	{ return editedCopy(text, edits); };
	const std::string bind = "input_set=\"1\"/>";
	// Ten entities of ten of the one before: 10^10 letters in the material's id once expanded.
	std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY a0 \"xxxxxxxxxx\">";
	for (int i = 1; i < 10; ++i)
	{
		laughs += "<!ENTITY a" + std::to_string(i) + " \"";
		for (int k = 0; k < 10; ++k)
			laughs += "&a" + std::to_string(i - 1) + ";";
		laughs += "\">";
	}
	std::string document = text.substr(text.find("<COLLADA"));
	const std::string material = "id=\"square-material\"";
	document.replace(document.find(material), material.size(), "id=\"&a9;\"");
	laughs += "]>" + document;
	const std::map<std::string, int> second = {{"square-material", 1}}, none;
	const struct
	{
		const char* Name;
		std::string Text;
		std::map<std::string, int> Bound;
	} cases[] = {
	    {"as written", text, second},
	    {"through a skin",
	     edited({{"<library_visual_scenes>", "<library_controllers><controller id=\"skinned\"><skin "
	                                         "source=\"#square-mesh\"/></controller></library_controllers>"
	                                         "<library_visual_scenes>"},
	             {"<instance_geometry url=\"#square-mesh\">", "<instance_controller url=\"#skinned\">"},
	             {"</instance_geometry>", "</instance_controller>"}}),
	     second},
	    {"set 0 in the vertices",
	     edited({{"<input semantic=\"TEXCOORD\" source=\"#square-halves\" offset=\"0\" set=\"0\"/>", ""},
	             {"</vertices>", "<input semantic=\"TEXCOORD\" source=\"#square-halves\" set=\"0\"/></vertices>"}}),
	     second},
	    {"another semantic", edited({{"semantic=\"UVMAP\" input", "semantic=\"UV2\" input"}}), none},
	    {"a set that is no number", edited({{"input_set=\"1\"", "input_set=\"one\""}}), none},
	    {"cut before the scene", text.substr(0, text.find("<library_visual_scenes>")), none},
	    {"cut after the binding", text.substr(0, text.find(bind) + bind.size()), second},
	    {"damaged in the scene", edited({{"<instance_material", "<instance_material <"}}), none},
	    {"no Collada", "<other/>", none},
	    {"entities that grow", laughs, none},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ColladaBoundSets(c.Text), c.Bound) << c.Name;
}

// A glTF primitive of lines or points, which a host mesh cannot hold, is left out with a warning
// naming its node and mesh; the node's triangles come in all the same. Before, nothing was said.
TEST_F(ImportedModels, GltfLinesAndPointsAreWarnedOfAsLeftOut)
{
	ASSERT_TRUE(import(SquareModels + "square_lines_points.gltf"));
	EXPECT_EQ(Warnings,
	          (std::vector<std::string>{
	              "$'square': mesh \"edged-1\" holds 4 lines, which a host mesh cannot hold: they are left out",
	              "$'dots': mesh \"corners\" holds 4 points, which a host mesh cannot hold: they are left out"}));
	INode* square = GetCOREInterface()->GetINodeByName("square");
	ASSERT_NE(square, nullptr);
	ASSERT_NE(meshOf(square), nullptr);
	EXPECT_EQ(meshOf(square)->getNumFaces(), 2);
}

// A file nesting its nodes deeper than the host's scene holds comes in to that depth, and the
// nodes below are told as left out, not dropped unsaid.
TEST_F(ImportedModels, NodesNestedPastTheDepthTheSceneHoldsAreWarnedOfAsLeftOut)
{
	// A triangle in n0, and a chain n0 > n1 > ... > n1004 of dummies below it.
	constexpr int Count = 1005;
	std::string nodes;
	for (int i = 0; i < Count; ++i)
		nodes += std::string(i ? "," : "") + "{\"name\":\"n" + std::to_string(i) + "\"" + (i ? "" : ",\"mesh\":0") +
		         (i + 1 < Count ? ",\"children\":[" + std::to_string(i + 1) + "]" : "") + "}";
	writeAll(Dir / "deep.gltf",
	         "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes +
	             "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
	             "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
	             "\"min\":[0,0,0],\"max\":[1,1,0]}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
	             "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
	             "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAACAPwAAgD8AAAAA\"}]}");
	ASSERT_TRUE(import((Dir / "deep.gltf").string()));
	Interface* ip = GetCOREInterface();
	INode* last = nullptr;
	int kept = 0;
	for (int i = 0; i < Count; ++i)
		if (INode* n = ip->GetINodeByName(("n" + std::to_string(i)).c_str()))
			last = n, ++kept;
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->NumberOfChildren(), 0);
	EXPECT_LT(kept, Count);
	EXPECT_EQ(Warnings,
	          (std::vector<std::string>{ScriptNodeName(last->GetName()) + ": the " + std::to_string(Count - kept) +
	                                    " nodes below it are left out: the file nests its nodes more than 1000 deep, "
	                                    "past what a scene holds"}));
}

// A glTF 1.0 node given by translation, rotation and scale stands where its file puts it (T·R·S),
// as the same node of a glTF 2.0 file does, and so does a child under it given so; a node given by
// a matrix keeps it. The truck's wheels stand under its body where the file says. Before, such a
// node came in at R·S·T: the turned node at (2.66, 3.59, 6), the wheel at (0, 0, -1) in it.
TEST_F(ImportedModels, Gltf1NodesOfTranslationRotationScaleStandWhereTheFileSays)
{
	const std::string v1 = readAll(SquareModels + "turned_nodes_v1.gltf");
	std::string numbered = v1;
	numbered.replace(numbered.find("\"1.0\""), 5, "1");
	writeAll(Dir / "numbered_v1.gltf", numbered);
	// 2 x turned -10 degrees about Z, at (1, 2, 3); the wheel turned 90 degrees about Y one along
	// its parent's X; the fixed node one along its parent's Y.
	const float c = 0.98480775f, s = 0.17364818f;
	const Point3 x(2 * c, -2 * s, 0), y(2 * s, 2 * c, 0), z(0, 0, 2), at(1, 2, 3);
	const struct
	{
		const char* Node;
		Point3 Rows[4];
	} nodes[] = {
	    {"turned", {x, y, z, at}},
	    {"wheel", {-z, y, x, at + x}},
	    {"fixed", {x, y, z, at + y}},
	};
	CImportOptions options;
	options.UpAxis = CImportOptions::ZUp;
	for (const std::string& model : {SquareModels + "turned_nodes_v1.gltf", (Dir / "numbered_v1.gltf").string(),
	                                 SquareModels + "turned_nodes_v2.gltf"})
	{
		SCOPED_TRACE(model);
		ASSERT_TRUE(import(model, options));
		for (const auto& n : nodes)
		{
			INode* node = GetCOREInterface()->GetINodeByName(n.Node);
			ASSERT_NE(node, nullptr) << n.Node;
			const Matrix3 tm = node->GetNodeTM(0);
			for (int r = 0; r < 4; ++r)
				for (int k = 0; k < 3; ++k)
					EXPECT_NEAR(tm.GetRow(r)[k], n.Rows[r][k], 1e-5f) << n.Node << " row " << r << " " << k;
		}
	}
	const std::string truck = Models + "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf";
	if (!fs::exists(truck))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(truck, options));
	for (const auto& [name, place] : {std::pair{"Geometry-mesh001Node", Point3(1.43267f, 0.427722f, 0)},
	                                  std::pair{"meshInst962Node", Point3(-1.35233f, 0.427722f, 0)}})
	{
		INode* wheels = GetCOREInterface()->GetINodeByName(name);
		ASSERT_NE(wheels, nullptr) << name;
		for (int k = 0; k < 3; ++k)
			EXPECT_NEAR(wheels->GetNodeTM(0).GetTrans()[k], place[k], 1e-5f) << name << " " << k;
	}
}

// The importer reads no animation of a glTF 1.0 file: the import warns of those the file holds, as
// left out (the truck's wheels turn in two). A glTF 2.0 file's animations are read, and not told.
TEST_F(ImportedModels, Gltf1AnimationsAreWarnedOfAsLeftOut)
{
	const std::string v1 = readAll(SquareModels + "turned_nodes_v1.gltf");
	const std::string one = "\"animations\": {\"spin\": {\"channels\": [], \"samplers\": {}}},\n \"asset\":";
	const std::string two = "\"animations\": {\"spin\": {}, \"roll\": {}},\n \"asset\":";
	writeAll(Dir / "one.gltf", editedCopy(v1, {{"\"asset\":", one}}));
	writeAll(Dir / "two.gltf", editedCopy(v1, {{"\"asset\":", two}}));
	ASSERT_TRUE(import((Dir / "one.gltf").string()));
	EXPECT_EQ(warned("one.gltf holds 1 animation, which the importer does not read from a glTF 1.0 file: it is "
	                 "left out"),
	          1u);
	ASSERT_TRUE(import((Dir / "two.gltf").string()));
	EXPECT_EQ(warned("two.gltf holds 2 animations, which the importer does not read from a glTF 1.0 file: they "
	                 "are left out"),
	          1u);
	ASSERT_TRUE(import(SquareModels + "turned_nodes_v1.gltf"));
	EXPECT_EQ(warned("animation"), 0u);
	const std::string truck = Models + "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf";
	if (!fs::exists(truck))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(truck));
	EXPECT_EQ(warned("CesiumMilkTruck.gltf holds 2 animations, which the importer does not read"), 1u);
	ASSERT_TRUE(import(Models + "glTF2/simple_skin/simple_skin.gltf"));
	EXPECT_EQ(warned("which the importer does not read"), 0u);
}

// The animations of a glTF 1.0 file are counted from strict JSON alone, none from a glTF 2.0 file.
TEST(Gltf1Animations, CountsTheAnimationsOfAGltf1FileOnly)
{
	const struct
	{
		std::string Text;
		size_t Count;
	} cases[] = {
	    {"{\"asset\": {\"version\": \"1.0\"}, \"animations\": {\"a\": {}, \"b\": {\"samplers\": {}}}}", 2},
	    {"{\"animations\": {\"a\": {}}, \"asset\": {\"version\": 1}}", 1},
	    {"{\"asset\": {\"version\": \"1.0\"}}", 0},
	    {"{\"asset\": {\"version\": \"2.0\"}, \"animations\": [{}, {}]}", 0},
	    {"{\"asset\": {\"version\": \"1.0\"}, \"animations\": [{}]}", 0},
	    {"{\"asset\": {\"version\": \"1.0\"}, \"animations\": {\"a\": {},}}", 0},
	    {"{\"asset\": {\"version\": \"1.0\"}, \"animations\": {\"a\": {}}", 0},
	    {"{\"asset\": {\"version\": \"1.0\"}, \"animations\": {\"a\": {}, \"a\": {}}}", 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Gltf1Animations(c.Text), c.Count) << c.Text;
}

// The importer reads the first frame of an MD2 file's vertex animation alone: the import warns of
// the frames the file holds, as left out, and of none when it holds one.
TEST_F(ImportedModels, VertexAnimationFramesPastTheFirstAreWarnedOfAsLeftOut)
{
	writeAll(Dir / "three.md2", VYXFUZZ::md2File(3));
	writeAll(Dir / "one.md2", VYXFUZZ::md2File(1));
	ASSERT_TRUE(import((Dir / "three.md2").string()));
	EXPECT_EQ(warned("three.md2 holds 3 frames, which the importer does not read past the first: they are left out"),
	          1u);
	ASSERT_TRUE(import((Dir / "one.md2").string()));
	EXPECT_EQ(warned("frames"), 0u);
	for (const auto& [model, frames] : {std::pair{"MD2/faerie.md2", 198}, std::pair{"MDC/spider.mdc", 250},
	                                    std::pair{"MDL/MDL3 (3DGS A4)/minigun.MDL", 8}})
		if (fs::exists(Models + model))
		{
			ASSERT_TRUE(import(Models + model));
			EXPECT_EQ(warned(fs::path(model).filename().string() + " holds " + std::to_string(frames) +
			                 " frames, which the importer does not read past the first"),
			          1u);
		}
}

// The frames of a vertex animation are counted from a whole header of a kind whose frames the
// importer reads the first of alone, and from nothing else.
TEST(VertexAnimationFrames, CountsTheFramesOfAWholeHeaderOnly)
{
	const std::string md2 = VYXFUZZ::md2File(5);
	// A header of the mark given, of version version at 4 and of frames at the place given.
	const auto header = [](const char* mark, int32_t version, size_t size, size_t at, int32_t frames)
	{
		std::string h(size, '\0');
		h.replace(0, 4, mark);
		std::memcpy(h.data() + 4, &version, 4);
		std::memcpy(h.data() + at, &frames, 4);
		return h;
	};
	const struct
	{
		std::string Bytes;
		size_t Frames;
	} cases[] = {
	    {md2, 5},
	    {md2.substr(0, 68), 5},
	    {md2.substr(0, 67), 0},
	    {header("IDP2", 7, 68, 40, 5), 0},
	    {header("IDP2", 8, 68, 40, -5), 0},
	    {header("IDP3", 15, 108, 76, 4), 4},
	    {header("IDP3", 15, 107, 76, 4), 0},
	    {header("IDPC", 2, 112, 76, 250), 250},
	    {header("IDPC", 1, 112, 76, 250), 0},
	    {header("IDPO", 6, 84, 68, 7), 7},
	    {header("MDL5", 0, 84, 68, 8), 8},
	    {header("MDL7", 0, 84, 68, 8), 0},
	    {header("IDST", 10, 84, 68, 8), 0},
	    {"", 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(VertexAnimationFrames(c.Bytes), c.Frames) << c.Bytes.substr(0, 4) << " " << c.Bytes.size();
}

// The nodes of a glTF 1.0 file by id, with their children and their translation, rotation (made
// of unit length) and scale; nothing from a glTF 2.0 file or from text that is malformed anywhere
// (the importer's scene is then left as it is).
TEST(Gltf1Nodes, ReadsTheNodesOfStrictJsonOnly)
{
	const std::string text = readAll(SquareModels + "turned_nodes_v1.gltf");
	const std::map<std::string, CGltf1Node> nodes = Gltf1Nodes(text);
	ASSERT_EQ(nodes.size(), 3u);
	const CGltf1Node& turned = nodes.at("turned");
	EXPECT_EQ(turned.Children, (std::vector<std::string>{"wheel", "fixed"}));
	EXPECT_TRUE(turned.Trs);
	EXPECT_EQ(std::vector<float>(turned.Translation, turned.Translation + 3), (std::vector<float>{1, 2, 3}));
	EXPECT_EQ(std::vector<float>(turned.Scale, turned.Scale + 3), (std::vector<float>{2, 2, 2}));
	EXPECT_NEAR(turned.Rotation[2], -0.087155743f, 1e-7f);
	EXPECT_NEAR(turned.Rotation[3], 0.996194698f, 1e-7f);
	// A node given by a translation and rotation alone keeps a scale of 1; one given by a matrix
	// is no node of translation, rotation and scale.
	EXPECT_TRUE(nodes.at("wheel").Trs);
	EXPECT_TRUE(nodes.at("wheel").Children.empty());
	EXPECT_EQ(std::vector<float>(nodes.at("wheel").Scale, nodes.at("wheel").Scale + 3), (std::vector<float>{1, 1, 1}));
	EXPECT_FALSE(nodes.at("fixed").Trs);

	const auto edited = [&](const std::string& from, const std::string& to) { return editedCopy(text, {{from, to}}); };
	const std::string wheel = "\"wheel\": {";
	// An id written with escapes, a rotation of no unit length, versions 1 and 1.0.1.
	const std::map<std::string, CGltf1Node> escaped =
	    Gltf1Nodes(edited("\"wheel\": {", "\"wh\\u00e9\\\"el\\ud83d\\ude00\": {"));
	EXPECT_EQ(escaped.count("wh\xc3\xa9\"el\xf0\x9f\x98\x80"), 1u);
	const CGltf1Node doubled =
	    Gltf1Nodes(edited("[0, 0.70710678, 0, 0.70710678]", "[0, 1.41421356, 0, 1.41421356]")).at("wheel");
	EXPECT_NEAR(doubled.Rotation[1], 0.70710678f, 1e-6f);
	EXPECT_NEAR(doubled.Rotation[3], 0.70710678f, 1e-6f);
	EXPECT_EQ(Gltf1Nodes(edited("\"version\": \"1.0\"", "\"version\": 1")).size(), 3u);
	EXPECT_EQ(Gltf1Nodes(edited("\"version\": \"1.0\"", "\"version\": \"1.0.1\"")).size(), 3u);

	std::string deep =
	    edited("\"asset\":", "\"extras\": " + std::string(64, '[') + std::string(64, ']') + ", \"asset\":");
	EXPECT_EQ(Gltf1Nodes(deep).size(), 3u) << "64 levels";
	const struct
	{
		const char* Name;
		std::string Text;
	} malformed[] = {
	    {"glTF 2.0", readAll(SquareModels + "turned_nodes_v2.gltf")},
	    {"version 2 in the 1.0 layout", edited("\"version\": \"1.0\"", "\"version\": \"2.0\"")},
	    {"version 10", edited("\"version\": \"1.0\"", "\"version\": \"10\"")},
	    {"no version", edited("\"version\": \"1.0\"", "\"generator\": \"hand\"")},
	    {"cut", text.substr(0, text.size() / 2)},
	    {"cut in a string", text.substr(0, text.find("wheel") + 2)},
	    {"trailing text", text + "}"},
	    {"a comma too many", edited("\"scale\": [2, 2, 2]", "\"scale\": [2, 2, 2],")},
	    {"a repeated key", edited(wheel, "\"wheel\": {\"name\": \"a\", \"name\": \"b\", ")},
	    {"a repeated node", edited(wheel, "\"turned\": {}, " + wheel)},
	    {"a rotation of 3 numbers", edited("[0, 0.70710678, 0, 0.70710678]", "[0, 0.70710678, 0]")},
	    {"a rotation of no length", edited("[0, 0.70710678, 0, 0.70710678]", "[0, 0, 0, 0]")},
	    {"a translation of a string", edited("\"translation\": [1, 0, 0]", "\"translation\": [\"1\", 0, 0]")},
	    {"a scale past any float", edited("\"scale\": [2, 2, 2]", "\"scale\": [2, 1e999, 2]")},
	    {"a number JSON has not", edited("\"scale\": [2, 2, 2]", "\"scale\": [2, .5, 2]")},
	    {"a child that is no id", edited("\"children\": [\"wheel\", \"fixed\"]", "\"children\": [\"wheel\", 3]")},
	    {"nodes in a list", edited("\"nodes\": {", "\"nodes\": [], \"unused\": {")},
	    {"a line break in a string", edited("\"Wheel\"", "\"Wh\neel\"")},
	    {"a lone surrogate", edited("\"Wheel\"", "\"Wh\\ud83deel\"")},
	    {"a bad escape", edited("\"Wheel\"", "\"Wh\\qeel\"")},
	    {"65 levels",
	     edited("\"asset\":", "\"extras\": " + std::string(65, '[') + std::string(65, ']') + ", \"asset\":")},
	    {"nested without end", "{\"a\": " + std::string(100000, '[')},
	    {"empty", ""},
	};
	for (const auto& c : malformed)
		EXPECT_TRUE(Gltf1Nodes(c.Text).empty()) << c.Name;
}

namespace
{
// An ASE square whose corners have the texture coordinates (0,0), (1,0), (1,1) and (0,1), its
// texture's offset, tiling and angle (radians) as the modelling host writes them.
void writePlacedAseSquare(const float (&offset)[2], const float (&tiling)[2], float angle, const fs::path& path)
{
	std::ofstream(path) << "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n"
	                    << "*MATERIAL_NAME \"placed\"\n*MATERIAL_CLASS \"Standard\"\n*MATERIAL_DIFFUSE 1 1 1\n"
	                    << "*MAP_DIFFUSE {\n*MAP_CLASS \"Bitmap\"\n*BITMAP \"placed.png\"\n*UVW_U_OFFSET " << offset[0]
	                    << "\n*UVW_V_OFFSET " << offset[1] << "\n*UVW_U_TILING " << tiling[0] << "\n*UVW_V_TILING "
	                    << tiling[1] << "\n*UVW_ANGLE " << angle << "\n}\n}\n}\n"
	                    << "*GEOMOBJECT {\n*NODE_NAME \"square\"\n*NODE_TM {\n*NODE_NAME \"square\"\n"
	                    << "*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n*TM_ROW2 0 0 1\n*TM_ROW3 0 0 0\n}\n*MESH {\n"
	                    << "*TIMEVALUE 0\n*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n*MESH_VERTEX_LIST {\n"
	                    << "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 1 1 0\n*MESH_VERTEX 3 0 1 0\n}\n"
	                    << "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_MTLID 0\n"
	                    << "*MESH_FACE 1: A: 0 B: 2 C: 3 AB: 0 BC: 1 CA: 1 *MESH_MTLID 0\n}\n"
	                    << "*MESH_NUMTVERTEX 4\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 1 0 0\n"
	                    << "*MESH_TVERT 2 1 1 0\n*MESH_TVERT 3 0 1 0\n}\n*MESH_NUMTVFACES 2\n*MESH_TFACELIST {\n"
	                    << "*MESH_TFACE 0 0 1 2\n*MESH_TFACE 1 0 2 3\n}\n}\n*MATERIAL_REF 0\n}\n";
}
} // namespace

// An ASE texture's offset, tiling and angle come through to the shape as the engine places a
// texture by them: each corner's coordinates in the file (v running up, as the engine's texture
// animation turns them) shifted back by the offset, then turned by the angle and scaled by the
// tiling about the texture's centre, then given the engine's v running down. Before, they were not
// read; then they were turned the other way and shifted the other way along v.
TEST_F(ImportedModels, AseTexturePlacedAsItsFileSays)
{
	struct CCase
	{
		float Offset[2], Tiling[2], Angle;
	} cases[] = {
	    {{0, 0}, {1, 1}, 0},
	    {{0.25f, 0}, {1, 1}, 0},
	    {{0, 0.25f}, {1, 1}, 0},
	    // As Debian's UVTransform_ScaleUV1-2_OffsetUV0-0.9_Rotate-72_mirrorU.ase and
	    // UVTransform_ScaleUV2x_Rotate45.ASE, whose reference pictures show them so.
	    {{0, 0.9f}, {1, 2}, -1.2566f},
	    {{0, 0}, {2, 2}, 0.7854f},
	};
	const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE("offset " + std::to_string(c.Offset[0]) + " " + std::to_string(c.Offset[1]) + ", tiling " +
		             std::to_string(c.Tiling[0]) + " " + std::to_string(c.Tiling[1]) + ", angle " +
		             std::to_string(c.Angle));
		const fs::path model = Dir / "placed.ase";
		writePlacedAseSquare(c.Offset, c.Tiling, c.Angle, model);
		const std::vector<std::array<float, 2>> got = squareCornerUVs(model);
		ASSERT_EQ(got.size(), 4u);
		const float cs = std::cos(c.Angle), sn = std::sin(c.Angle);
		for (size_t corner = 0; corner < 4; ++corner)
		{
			SCOPED_TRACE("corner " + std::to_string(corner));
			const float u = uvs[corner][0] - c.Offset[0] - 0.5f, v = uvs[corner][1] - c.Offset[1] - 0.5f;
			EXPECT_NEAR(got[corner][0], c.Tiling[0] * (cs * u - sn * v) + 0.5f, 1e-4f);
			EXPECT_NEAR(got[corner][1], 0.5f - c.Tiling[1] * (sn * u + cs * v), 1e-4f);
		}
	}
}

// An AC3D object's texture repeats and offset (texrep, texoff) place its texture as the file says:
// each exported corner's coordinates are the file's times the repeats, plus the offset (the
// engine's v running down). Before, they were not read.
TEST_F(ImportedModels, Ac3dTexturePlacedAsItsFileSays)
{
	struct CCase
	{
		float Repeat[2], Offset[2];
	} cases[] = {
	    {{1, 1}, {0, 0}},
	    {{4, 4}, {0, 0}},
	    {{1, 1}, {0.25f, 0.5f}},
	    {{1.9f, 2.5f}, {0.019f, 0.5f}}, // as Debian's SphereWithLightUvScaling4X.ac
	};
	const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE("repeat " + std::to_string(c.Repeat[0]) + " " + std::to_string(c.Repeat[1]) + ", offset " +
		             std::to_string(c.Offset[0]) + " " + std::to_string(c.Offset[1]));
		const fs::path model = Dir / "placed.ac";
		std::ofstream(model) << "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 0  "
		                        "trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname \"square\"\ntexture \"placed.png\"\n"
		                     << "texrep " << c.Repeat[0] << " " << c.Repeat[1] << "\ntexoff " << c.Offset[0] << " "
		                     << c.Offset[1]
		                     << "\nnumvert 4\n0 0 0\n1 0 0\n1 0 -1\n0 0 -1\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 4\n"
		                        "0 0 0\n1 1 0\n2 1 1\n3 0 1\nkids 0\n";
		const std::vector<std::array<float, 2>> got = squareCornerUVs(model);
		ASSERT_EQ(got.size(), 4u);
		for (size_t corner = 0; corner < 4; ++corner)
		{
			SCOPED_TRACE("corner " + std::to_string(corner));
			EXPECT_NEAR(got[corner][0], c.Offset[0] + c.Repeat[0] * uvs[corner][0], 1e-4f);
			EXPECT_NEAR(got[corner][1], 1 - (c.Offset[1] + c.Repeat[1] * uvs[corner][1]), 1e-4f);
		}
	}
}

// An AC3D file is +Y up: a pole along its Y stands on the host's ground, along +Z.
TEST_F(ImportedModels, Ac3dModelStandsOnItsY)
{
	const fs::path model = Dir / "pole.ac";
	std::ofstream(model) << "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 0  "
	                        "trans 0\nOBJECT world\nkids 1\nOBJECT poly\nname \"pole\"\nnumvert 4\n"
	                        "-0.1 0 0.1\n0.1 0 0.1\n0.1 2 -0.1\n-0.1 2 -0.1\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 4\n"
	                        "0 0 0\n1 1 0\n2 1 1\n3 0 1\nkids 0\n";
	ASSERT_TRUE(import(model.string()));
	INode* node = GetCOREInterface()->GetINodeByName("pole");
	ASSERT_NE(node, nullptr);
	std::unique_ptr<IShape> shape = exported(node, "pole");
	ASSERT_NE(shape, nullptr);
	const CAABBox placed = placedBox(*shape);
	EXPECT_NEAR(placed.getMin().z, 0.f, 1e-4f) << text(placed);
	EXPECT_NEAR(placed.getMax().z, 2.f, 1e-4f) << text(placed);
	EXPECT_TRUE(sameBox(placed, sceneBox(node))) << text(placed) << ", scene " << text(sceneBox(node));
}

// A model's vertex colours that are not all opaque bring their alpha as the host's alpha channel
// (grey), which a material asking for vertex alpha from it draws; colours all opaque bring none.
TEST_F(ImportedModels, VertexColourAlphaComesInAsTheAlphaChannel)
{
	const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
	                           "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n";
	std::ofstream(Dir / "seen.ply") << header
	                                << "property uchar alpha\nelement face 1\nproperty list uchar int vertex_indices\n"
	                                   "end_header\n0 0 0 255 0 0 255\n1 0 0 0 255 0 128\n0 1 0 0 0 255 0\n3 0 1 2\n";
	std::ofstream(Dir / "opaque.ply") << header
	                                  << "element face 1\nproperty list uchar int vertex_indices\n"
	                                     "end_header\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n";
	for (const bool seeThrough : {true, false})
	{
		SCOPED_TRACE(seeThrough ? "seen through" : "opaque");
		ASSERT_TRUE(import((Dir / (seeThrough ? "seen.ply" : "opaque.ply")).string()));
		INode* node = GetCOREInterface()->GetINodeByName("");
		ASSERT_NE(meshOf(node), nullptr);
		Mesh& mesh = *meshOf(node);
		ASSERT_TRUE(mesh.mapSupport(0));
		ASSERT_EQ(bool(mesh.mapSupport(MAP_ALPHA)), seeThrough);
		if (!seeThrough)
			continue;
		std::vector<float> greys;
		for (const UVVert& a : mesh.Map(MAP_ALPHA).tv)
		{
			EXPECT_TRUE(a.x == a.y && a.y == a.z) << a.x << " " << a.y << " " << a.z;
			greys.push_back(a.x);
		}
		std::sort(greys.begin(), greys.end());
		EXPECT_EQ(greys, (std::vector<float>{0.f, 128.f / 255, 1.f}));

		ASSERT_NE(ExecuteScript("$''.material = VyxMaterial bAlphaBlend:true bAlphaVertex:true "
		                        "iAlphaVertexChannel:-2 bColorVertex:true"),
		          nullptr);
		std::unique_ptr<IShape> shape = exported(node, "alpha");
		auto* out = dynamic_cast<CMesh*>(shape.get());
		ASSERT_NE(out, nullptr);
		const CVertexBuffer& vb = out->getVertexBuffer();
		ASSERT_TRUE(vb.getVertexFormat() & CVertexBuffer::PrimaryColorFlag);
		CVertexBufferRead read;
		vb.lock(read);
		std::vector<int> alphas;
		for (uint v = 0; v < vb.getNumVertices(); ++v)
			alphas.push_back(static_cast<const CRGBA*>(read.getColorPointer(v))->A);
		std::sort(alphas.begin(), alphas.end());
		EXPECT_EQ(alphas, (std::vector<int>{0, 128, 255}));
	}
}

// An OFF file's colours written as integers are bytes, 0 to 255, and come in as the fractions the
// host keeps; written as fractions they stay; their alpha as the colours' own.
TEST_F(ImportedModels, OffColoursWrittenAsBytesComeInAsFractions)
{
	const struct
	{
		const char* Colours[3];
		Point3 First; // the first vertex's colour
		float Alpha;  // of the last vertex; -1: no alpha channel
	} cases[] = {
	    {{"128 64 0 255", "128 64 0 255", "128 64 0 128"}, Point3(128.f / 255, 64.f / 255, 0), 128.f / 255},
	    {{"255 0 0 255", "0 255 0 255", "0 0 255 255"}, Point3(1, 0, 0), -1},
	    {{"0.5 0.25 0 1", "0.5 0.25 0 1", "0.5 0.25 0 0.5"}, Point3(0.5f, 0.25f, 0), 0.5f},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Colours[0]);
		std::ofstream(Dir / "coloured.off") << "COFF\n3 1 0\n0 0 0 " << c.Colours[0] << "\n1 0 0 " << c.Colours[1]
		                                    << "\n0 1 0 " << c.Colours[2] << "\n3 0 1 2\n";
		ASSERT_TRUE(import((Dir / "coloured.off").string()));
		Mesh* imported = meshOf(GetCOREInterface()->GetINodeByName("<OFFRoot>"));
		ASSERT_NE(imported, nullptr);
		Mesh& mesh = *imported;
		ASSERT_TRUE(mesh.mapSupport(0));
		ASSERT_EQ(mesh.getNumFaces(), 1);
		const auto corner = [&](int ch, int k) { return mesh.Map(ch).tv[mesh.Map(ch).tf[0].t[k]]; };
		EXPECT_EQ(corner(0, 0), c.First);
		ASSERT_EQ(bool(mesh.mapSupport(MAP_ALPHA)), c.Alpha >= 0);
		if (c.Alpha >= 0)
		{
			EXPECT_EQ(corner(MAP_ALPHA, 2), Point3(c.Alpha, c.Alpha, c.Alpha));
		}
	}
}

// The importer reads a SIB file's names without their last character: the import reads it again
// where the file writes the name whole, and keeps the name as read where the file does not (a name
// the importer makes itself) or where it writes it with different endings. Before, the heffalump's
// nodes were Heffalum and Gri, and its textures This Way Up.pn, which no viewer found.
TEST_F(ImportedModels, SibNamesComeInWhole)
{
	const std::string chunk = std::string("SNAM\x10\0\0\0", 8);
	const struct
	{
		std::string Bytes, Cut, Whole;
	} cases[] = {
	    {chunk + sibName(u"Heffalump") + "VRTS", "Heffalum", "Heffalump"},
	    {sibName(u"Grid") + sibName(u"Grid"), "Gri", "Grid"},
	    {sibName(u"Tête") + "x", "Têt", "Tête"},
	    {sibName(u"\u4e00\u4e8c"), "\u4e00", "\u4e00\u4e8c"},
	    // Where the file's name is cut too, or of another length, or ends two ways.
	    {sibName(u"Grid").substr(0, 11), "Gri", "Gri"},
	    {sibName(u"Grids"), "Gri", "Gri"},
	    {sibName(u"Inst"), "Inst", "Inst"},
	    {sibName(u"Gril") + sibName(u"Grid"), "Gri", "Gri"},
	    {sibName(u"A"), "", ""},
	    {sibName(u"Grid"), "\xff", "\xff"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(SibFullName(c.Bytes, c.Cut), c.Whole) << c.Cut;

	const std::string model = Models + "SIB/heffalump.sib";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ASSERT_TRUE(import(model));
	for (const char* name : {"Heffalump", "Grid", "Cylinder", "Test Sun"})
		EXPECT_NE(GetCOREInterface()->GetINodeByName(name), nullptr) << name;
	std::set<std::string> textures;
	for (const auto& m : GetCOREInterface()->SceneMaterials())
		if (const std::string map = diffuseMap(m.get()); !map.empty())
			textures.insert(fs::path(map).filename().string());
	EXPECT_EQ(textures, (std::set<std::string>{"This Way Up.png", "UV Mapping.png"}));
	for (const std::string& texture : textures)
		EXPECT_TRUE(fs::exists(Models + "SIB/" + texture)) << texture;
}

// An X3D texture named by a list of places comes in as the first of them, as the viewer looks for
// it; before, its name was the list's first two places joined by their quotes.
TEST_F(ImportedModels, X3dTextureListNamesItsFirstPlace)
{
	for (const char* url : {"'\"earth.png\" \"earth.gif\"'", "' \"earth.png\"  \"earth.gif\"'",
	                        "'\"earth.png\" \"b.gif\" \"c.gif\" \"d.gif\"'"})
	{
		SCOPED_TRACE(url);
		std::ofstream(Dir / "globe.x3d")
		    << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.3\"><Scene>"
		    << "<Transform DEF=\"globe\"><Shape><Appearance><ImageTexture url=" << url
		    << "/></Appearance><Box/></Shape></Transform></Scene></X3D>\n";
		ASSERT_TRUE(import((Dir / "globe.x3d").string()));
		std::vector<std::string> textures;
		for (const auto& m : GetCOREInterface()->SceneMaterials())
			if (const std::string map = diffuseMap(m.get()); !map.empty())
				textures.push_back(map);
		EXPECT_EQ(textures, std::vector<std::string>{(Dir / "earth.png").string()});
	}
}

// A text model file written in UTF-16 (an AC3D one here; Irrlicht writes its XML so) is read as
// its UTF-8 text: before, the importer found no AC3D mark in it and refused it.
TEST_F(ImportedModels, Utf16TextFileIsReadAsItsText)
{
	const struct
	{
		std::string Bytes, Text;
	} cases[] = {
	    {utf16Text(u"AC3Db\r\n", true), "AC3Db\r\n"},
	    {utf16Text(u"<a>\u00e9\u4e2d</a>", false), "<a>\xc3\xa9\xe4\xb8\xad</a>"},
	    {utf16Text(u"\U0001f600", true), "\xf0\x9f\x98\x80"},
	    // A unit of a pair without its partner, and a last byte alone.
	    {utf16Text(std::u16string(1, char16_t(0xd83d)) + u"x", true), "\xef\xbf\xbdx"},
	    {utf16Text(u"ab", true) + "c", "ab"},
	    {"AC3Db\n", ""},
	    {"\xff", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Utf16TextAsUtf8(c.Bytes), c.Text) << c.Text;

	const std::u16string model =
	    u"AC3Db\nMATERIAL \"m\" rgb 1 0 0  amb 1 0 0  emis 0 0 0  spec 0 0 0  shi 0  trans 0\n"
	    u"OBJECT world\nkids 1\nOBJECT poly\nname \"tri\u00e9\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\n"
	    u"numsurf 1\nSURF 0x10\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n";
	for (const bool little : {true, false})
	{
		SCOPED_TRACE(little ? "little-endian" : "big-endian");
		std::ofstream(Dir / "tri.ac", std::ios::binary) << utf16Text(model, little);
		ASSERT_TRUE(import((Dir / "tri.ac").string()));
		Mesh* mesh = meshOf(GetCOREInterface()->GetINodeByName("tri\xc3\xa9"));
		ASSERT_NE(mesh, nullptr);
		EXPECT_EQ(mesh->getNumFaces(), 1);
	}
}

// Other text formats in UTF-16 too (ASE and OBJ files are written so): before, the importer found
// no mesh in them.
TEST_F(ImportedModels, Utf16TextOfAnyTextFormatIsRead)
{
	const struct
	{
		const char* File;
		std::u16string Text;
	} cases[] = {
	    {"tri.ase", u"*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n*NODE_NAME \"tri\u00e9\"\n*MESH {\n"
	                u"*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0\t0 0 0\n"
	                u"*MESH_VERTEX 1\t1 0 0\n*MESH_VERTEX 2\t0 1 0\n}\n*MESH_FACE_LIST {\n"
	                u"*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n}\n}\n}\n"},
	    {"tri.obj", u"# tri\u00e9\no tri\u00e9\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
	};
	for (const auto& c : cases)
		for (const bool little : {true, false})
		{
			SCOPED_TRACE(std::string(c.File) + (little ? " little-endian" : " big-endian"));
			std::ofstream(Dir / c.File, std::ios::binary) << utf16Text(c.Text, little);
			ASSERT_TRUE(import((Dir / c.File).string()));
			Mesh* mesh = meshOf(GetCOREInterface()->GetINodeByName("tri\xc3\xa9"));
			ASSERT_NE(mesh, nullptr);
			EXPECT_EQ(mesh->getNumFaces(), 1);
		}
}

// A light the importer gives without a node (an OpenGEX file's light comes twice, once at its node)
// is left out, told as a warning: before, the importer's check refused the whole file.
TEST_F(ImportedModels, LightAtNoNodeIsLeftOut)
{
	std::ofstream(Dir / "lamp.ogex")
	    << "Metric (key = \"up\") {string {\"z\"}}\n"
	    << "GeometryNode $node1\n{\n\tName {string {\"Tri\"}}\n\tObjectRef {ref {$geometry1}}\n}\n"
	    << "LightNode $node2\n{\n\tName {string {\"Lamp\"}}\n\tObjectRef {ref {$light1}}\n"
	    << "\tTransform {float[16] {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 1, 6, 1}}}\n}\n"
	    << "LightObject $light1 (type = \"point\")\n{\n\tColor (attrib = \"light\") {float[3] {{1.0, 1.0, 1.0}}}\n}\n"
	    << "GeometryObject $geometry1\n{\n\tMesh (primitive = \"triangles\")\n\t{\n"
	    << "\t\tVertexArray (attrib = \"position\") {float[3] {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}\n"
	    << "\t\tIndexArray {unsigned_int32[3] {{0, 1, 2}}}\n\t}\n}\n";
	ASSERT_TRUE(import((Dir / "lamp.ogex").string()));
	EXPECT_NE(meshOf(GetCOREInterface()->GetINodeByName("Tri")), nullptr);
	INode* lamp = GetCOREInterface()->GetINodeByName("Lamp");
	ASSERT_NE(lamp, nullptr);
	ASSERT_NE(lamp->GetObjectRef(), nullptr);
	EXPECT_EQ(lamp->GetObjectRef()->SuperClassID(), LIGHT_CLASS_ID);
	EXPECT_EQ(lamp->GetNodeTM(0).GetTrans(), Point3(4, 1, 6));
	EXPECT_EQ(Warnings, std::vector<std::string>{"light \"light1\" of lamp.ogex stands at no node of the file: it is "
	                                             "left out"});
}

// A mesh of no vertex (an STL file's empty solid) is left out, told as a warning, and the file's
// other meshes come in: before, the importer's check refused the whole file. A file of nothing
// but such meshes, or of lights at no node, is refused as one that holds no mesh, not in the
// check's words.
TEST_F(ImportedModels, EmptyMeshIsLeftOutAndAFileOfNoMeshSaysSo)
{
	const std::string triangle = "solid tri\nfacet normal 0 0 1\nouter loop\nvertex 1 1 0\nvertex -1 1 0\n"
	                             "vertex 0 -1 0\nendloop\nendfacet\nendsolid\n";
	std::ofstream(Dir / "two.stl") << triangle << "solid emptySolid\nendsolid\n";
	ASSERT_TRUE(import((Dir / "two.stl").string()));
	size_t triangles = 0;
	for (int i = 0; i < GetCOREInterface()->GetRootNode()->NumberOfChildren(); ++i)
		for (INode* node = GetCOREInterface()->GetRootNode()->GetChildNode(i); node;
		     node = node->NumberOfChildren() ? node->GetChildNode(0) : nullptr)
			if (Mesh* mesh = meshOf(node))
				triangles += size_t(mesh->getNumFaces());
	EXPECT_EQ(triangles, 1u);
	EXPECT_EQ(Warnings, std::vector<std::string>{"mesh \"emptySolid\" of two.stl holds no vertex: it is left out"});

	// Lights, or cameras, at no node: the importer gives the second file no tree at all.
	std::ofstream(Dir / "lamps.ogex") << "LightObject (type = \"point\") {\n"
	                                     "Param (attrib = \"intensity\") {float {0.5}}\n}\n";
	std::ofstream(Dir / "cameras.ogex") << "CameraObject {\nParam (attrib = \"fov\") {float {0.97}}\n}\n"
	                                       "CameraObject {}\n";
	for (const char* file : {"lamps.ogex", "cameras.ogex"})
	{
		std::string error;
		EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / file).string(), CImportOptions(), &error));
		EXPECT_EQ(error, (Dir / file).string() + ": holds no mesh to import");
	}
}

// An OFF file whose header gives more vertices or faces than its size holds is refused from its
// header: before, the importer took more than 4 GB reading it.
TEST_F(ImportedModels, OffFileOfCountsPastItsSizeIsRefusedFromItsHeader)
{
	const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
	const struct
	{
		std::string Head;
		unsigned long long Size;
		std::string Why;
	} cases[] = {
	    {"OFF\n3 1 0\n" + body, 0, ""},
	    {"OFF\n353535235358 6 0\n" + body, 0,
	     "its header gives 353535235358 vertices and 6 faces, more than its 47 bytes hold (a damaged file)"},
	    {"COFF 3 4000000000 0\n", 100,
	     "its header gives 3 vertices and 4000000000 faces, more than its 100 bytes hold (a damaged file)"},
	    {"# made by hand\nNOFF\n# counts\n\t20 0 0\n", 120, ""},
	    {"# made by hand\nNOFF\n# counts\n\t21 0 0\n", 120,
	     "its header gives 21 vertices and 0 faces, more than its 120 bytes hold (a damaged file)"},
	    {"nOFF\n3\n50 1 0\n", 100,
	     "its header gives 50 vertices and 1 face, more than its 100 bytes hold (a damaged file)"},
	    {"OFF\n99999999999999999999999 1 0\n", 100,
	     "its header gives 99999999999999999999999 vertices and 1 face, more than its 100 bytes hold (a damaged "
	     "file)"},
	    // A count whose bytes overflow (2^63 times 6 vertices' bytes) is refused too.
	    {"OFF\n9223372036854775808 1 0\n", 100,
	     "its header gives 9223372036854775808 vertices and 1 face, more than its 100 bytes hold (a damaged file)"},
	    {"OFFICE 9999 1\n", 100, ""},
	    {"OFF\n", 4, ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(OffCountsPastSize(c.Head, c.Size ? c.Size : c.Head.size()), c.Why) << c.Head;

	std::ofstream(Dir / "huge.off") << "OFF\n353535235358 6 0\n" << body;
	std::string error;
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "huge.off").string(), CImportOptions(), &error));
	EXPECT_EQ(error, (Dir / "huge.off").string() + ": its header gives 353535235358 vertices and 6 faces, more "
	                                               "than its 47 bytes hold (a damaged file)");
	std::ofstream(Dir / "tri.off") << "OFF\n3 1 0\n" << body;
	EXPECT_TRUE(import((Dir / "tri.off").string()));
}

// A binary glTF file shorter than the length its header gives is refused naming both: before, the
// importer told a cut version 1 file as of no format it reads, a version 2 one as unreadable.
TEST_F(ImportedModels, BinaryGltfShorterThanItsHeaderIsRefusedFromItsHeader)
{
	// The 12 bytes of a header: the magic, the version and the whole file's length.
	const auto header = [](uint32_t version, uint32_t length)
	{
		std::string bytes = "glTF";
		for (const uint32_t word : {version, length})
			for (int i = 0; i < 4; ++i)
				bytes += char((word >> (8 * i)) & 0xff);
		return bytes;
	};
	const struct
	{
		std::string Head;
		unsigned long long Size;
		std::string Why;
	} cases[] = {
	    {header(2, 100), 100, ""},
	    {header(2, 101), 100,
	     "its header gives a length of 101 bytes, more than the 100 it holds (a cut or damaged file)"},
	    {header(1, 0xffffffffu), 12,
	     "its header gives a length of 4294967295 bytes, more than the 12 it holds (a cut or damaged file)"},
	    {header(3, 101), 100, ""},
	    {header(2, 101).substr(0, 11), 11, ""},
	    {"GLTF" + header(2, 101).substr(4), 100, ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(GlbLengthPastSize(c.Head, c.Size), c.Why) << c.Size;

	const std::string json = "{\"asset\":{\"version\":\"2.0\"}} ";
	std::string chunk = header(2, 0).substr(8, 4);
	chunk[0] = char(json.size());
	chunk += "JSON" + json;
	writeAll(Dir / "cut.glb", header(2, uint32_t(12 + chunk.size() + 40)) + chunk);
	std::string error;
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "cut.glb").string(), CImportOptions(), &error));
	EXPECT_EQ(error, (Dir / "cut.glb").string() + ": its header gives a length of 88 bytes, more than the 48 it "
	                                              "holds (a cut or damaged file)");

	const std::string v1 = Models + "glTF/BoxTextured-glTF-Binary/BoxTextured.glb";
	if (!fs::exists(v1))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	EXPECT_FALSE(ImportModel(GetCOREInterface(), v1, CImportOptions(), &error));
	EXPECT_EQ(error, v1 + ": its header gives a length of 17754 bytes, more than the 17721 it holds (a cut or "
	                      "damaged file)");
	EXPECT_TRUE(import(Models + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"));
}

// A PLY file whose header gives more than its size holds is refused from its header: before, the
// importer took more than 4 GB reading it.
TEST_F(ImportedModels, PlyFileOfCountsPastItsSizeIsRefusedFromItsHeader)
{
	const std::string ascii = "ply\nformat ascii 1.0\n", xyz = "property float x\nproperty float y\nproperty float z\n",
	                  faces = "property list uchar int vertex_indices\n";
	const std::string tri = ascii + "element vertex 3\n" + xyz + "element face 1\n" + faces + "end_header\n";
	const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
	const std::string bin = "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty double x\n"
	                        "property int16 y\nelement face 2\nproperty list uint int i\nend_header\n";
	const std::string crlf = "ply\r\nformat binary_big_endian 1.0\r\nelement vertex 1\r\nproperty double x\r\n"
	                         "property uchar y\r\nelement edge 1\r\nproperty int a\r\nend_header\r\n";
	const struct
	{
		std::string Head;
		unsigned long long Size;
		std::string Why;
	} cases[] = {
	    {tri + body, 0, ""},
	    // Each scalar at least "0 ", the last without its blank.
	    {tri + "0 0 0 1 0 0 0 1 0 3", 0, ""},
	    {tri + "0 0 0 1 0 0 0 1 0 ", 0,
	     "its header gives 3 vertices and 1 face, more than its " + std::to_string(tri.size() + 18) +
	         " bytes hold (a damaged file)"},
	    {ascii + "element vertex 400000000\n" + xyz + "end_header\n0 0 0\n", 0,
	     "its header gives 400000000 vertices, more than its 114 bytes hold (a damaged file)"},
	    // A binary scalar its type's size, a list its count's: 8 + 2 and 2 faces of 4.
	    {bin, bin.size() + 18, ""},
	    {bin, bin.size() + 17,
	     "its header gives 1 vertex and 2 faces, more than its " + std::to_string(bin.size() + 17) +
	         " bytes hold (a damaged file)"},
	    {crlf, crlf.size() + 12,
	     "its header gives 1 vertex and 1 edge, more than its " + std::to_string(crlf.size() + 12) +
	         " bytes hold (a damaged file)"},
	    {crlf, crlf.size() + 13, ""},
	    {"ply\nformat ascii 1.0\ncomment by hand\nelement face 99999999999999999999999\n" + faces + "end_header\n", 500,
	     "its header gives 99999999999999999999999 faces, more than its 500 bytes hold (a damaged file)"},
	    // No verdict of a header that does not end, a type or format not known, a count no number.
	    {ascii + "element vertex 400000000\n" + xyz, 0, ""},
	    {ascii + "element vertex 400000000\nproperty quad x\nend_header\n", 0, ""},
	    {"ply\nformat utf16 1.0\nelement vertex 400000000\n" + xyz + "end_header\n", 0, ""},
	    {ascii + "element vertex many\n" + xyz + "end_header\n", 0, ""},
	    // An element of no properties needs no bytes.
	    {ascii + "element vertex 400000000\nend_header\n", 0, ""},
	    {"OFF\n353535235358 6 0\n", 0, ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(PlyCountsPastSize(c.Head, c.Size ? c.Size : c.Head.size()), c.Why) << c.Head;

	const std::string huge = ascii + "element vertex 400000000\n" + xyz + "end_header\n0 0 0\n";
	std::ofstream(Dir / "huge.ply") << huge;
	std::string error;
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "huge.ply").string(), CImportOptions(), &error));
	EXPECT_EQ(error, (Dir / "huge.ply").string() +
	                     ": its header gives 400000000 vertices, more than its 114 bytes hold (a damaged file)");
	std::ofstream(Dir / "tri.ply") << tri << body;
	EXPECT_TRUE(import((Dir / "tri.ply").string()));
	// A file the importer reads as no PLY file is left to its reader.
	std::ofstream(Dir / "huge.obj") << huge;
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "huge.obj").string(), CImportOptions(), &error));
	EXPECT_EQ(error.find("its header gives"), std::string::npos) << error;
}

// A file of an extension the importer has no reader of, which a reader takes for its own by its
// content, is refused saying what it was read as: before, a VRML file that names Blender was refused
// with the Blender reader's words alone.
TEST_F(ImportedModels, FileOfAnUnknownExtensionIsRefusedSayingWhatItWasReadAs)
{
	std::ofstream(Dir / "wuson.wrl") << "#VRML V2.0 utf8\n# Produced by the Blender exporter\nShape {}\n";
	std::string error;
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "wuson.wrl").string(), CImportOptions(), &error));
	EXPECT_NE(error.find("(the importer has no reader of .wrl files: it read this one as a .blend file)"),
	          std::string::npos)
	    << error;
	// A file no reader takes keeps the importer's own words.
	std::ofstream(Dir / "box.m3d") << "nothing a reader knows\n";
	EXPECT_FALSE(ImportModel(GetCOREInterface(), (Dir / "box.m3d").string(), CImportOptions(), &error));
	EXPECT_EQ(error.find("(the importer has no reader"), std::string::npos) << error;
}
