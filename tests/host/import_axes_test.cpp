// The import's up axis (declared, implied by the format, or chosen), its group nodes, and a skin's
// bone that is no node of the model.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/deformer.h"
#include "host/scene_file.h"
#include "host/sdk.h"
#include "host_import.h"

namespace
{
// The highest world point of the node's mesh along each axis.
Point3 highest(INode* node)
{
	Point3 top(-1e30f, -1e30f, -1e30f);
	auto* tri = dynamic_cast<TriObject*>(node->GetObjectRef());
	if (!tri)
		return top;
	const Matrix3 tm = node->GetObjectTM(0);
	for (int i = 0; i < tri->mesh.getNumVerts(); ++i)
	{
		const Point3 p = tri->mesh.verts[i] * tm;
		for (int k = 0; k < 3; ++k)
			top[k] = std::max(top[k], p[k]);
	}
	return top;
}

// A triangle on the ground whose apex is one unit up, +Y up as an OBJ file is.
void writeApexObj(const std::string& path)
{
	std::ofstream(path) << "o apex\nv -1 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
}

// The same triangle in a Collada file that declares +Z up: its apex one unit along Z.
void writeApexDae(const std::string& path)
{
	std::ofstream(path)
	    << "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
	       "version=\"1.4.1\">\n"
	       "<asset><unit meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n"
	       "<library_geometries><geometry id=\"g\"><mesh>\n"
	       "<source id=\"p\"><float_array id=\"pa\" count=\"9\">-1 0 0 1 0 0 0 0 1</float_array>\n"
	       "<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
	       "<param name=\"Y\" type=\"float\"/><param name=\"Z\" "
	       "type=\"float\"/></accessor></technique_common></source>\n"
	       "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
	       "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>\n"
	       "</mesh></geometry></library_geometries>\n"
	       "<library_visual_scenes><visual_scene id=\"s\"><node id=\"apex\" name=\"apex\">"
	       "<instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>\n"
	       "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
}
// The same triangle in an STL file, which keeps its axes: its apex one unit along Z.
void writeApexStl(const std::string& path)
{
	std::ofstream(path) << "solid apex\nfacet normal 0 -1 0\nouter loop\nvertex -1 0 0\nvertex 1 0 0\nvertex 0 0 1\n"
	                       "endloop\nendfacet\nendsolid apex\n";
}

// A terrain file of 3 x 3 heights, a low hill at its middle, each height's normal straight up.
void writeHillHmp(const std::string& path)
{
	std::string bytes(0x78, '\0');
	auto put = [&](size_t at, auto value) { std::memcpy(&bytes[at], &value, sizeof value); };
	bytes.replace(0, 4, "HMP7");
	for (int k = 0; k < 3; ++k)
	{
		put(8 + 4 * k, 0.01f);                // the scale of a height step
		put(0x14 + 4 * k, -1.f);              // the origin
		put(0x24 + 4 * k, k < 2 ? 1.f : 3.f); // the cell's size, the heights along a row
	}
	put(0x3c, int32_t(9)); // heights
	put(0x44, int32_t(1)); // frames
	put(0x54, int32_t(2));
	put(0x5e, uint16_t(0xff)); // the frame's box
	put(0x60, uint32_t(0xffffffff));
	put(0x64, uint32_t(0x00ffffff));
	for (int i = 0; i < 9; ++i)
	{
		const int16_t height = i == 4 ? 100 : 0;
		bytes.append(reinterpret_cast<const char*>(&height), 2);
		bytes.append(2, '\0');
	}
	std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(HostImportAxes, YUpFilesStandOnTheHostsZUnlessTold)
{
	writeApexObj("apex.obj");
	writeApexDae("apex.dae");
	// Without the extension that tells the format, the format the importer finds in the file.
	writeApexStl("apex.stl");
	writeApexStl("apex_stl");
	writeApexObj("apex_obj");
	struct CCase
	{
		std::string File;
		CImportOptions::TUpAxis Axis;
		bool Group; // hung under the "(Z up)" group
		float Z, Y; // the apex's height along each
	} cases[] = {
	    {"apex.obj", CImportOptions::UpAxisOfFile, true, 1.f, 0.f},
	    {"apex.obj", CImportOptions::ZUp, false, 0.f, 1.f},
	    {"apex.dae", CImportOptions::UpAxisOfFile, false, 1.f, 0.f},
	    {"apex.dae", CImportOptions::ZUp, false, 1.f, 0.f},
	    // Told +Y up, the file's +Z goes to the host's -Y: the apex lies on the ground.
	    {"apex.dae", CImportOptions::YUp, true, 0.f, 0.f},
	    {"apex.stl", CImportOptions::UpAxisOfFile, false, 1.f, 0.f},
	    {"apex_stl", CImportOptions::UpAxisOfFile, false, 1.f, 0.f},
	    {"apex_obj", CImportOptions::UpAxisOfFile, true, 1.f, 0.f},
	};
	Interface* ip = GetCOREInterface();
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.File + " axis " + std::to_string(int(c.Axis)));
		ip->ResetScene();
		CImportOptions options;
		options.UpAxis = c.Axis;
		std::string error;
		ASSERT_TRUE(ImportModel(ip, c.File, options, &error)) << error;
		EXPECT_EQ(ip->GetINodeByName((c.File.substr(0, c.File.find('.')) + " (Z up)").c_str()) != nullptr, c.Group);
		INode* apex = ip->GetINodeByName("apex");
		ASSERT_NE(apex, nullptr);
		const Point3 top = highest(apex);
		EXPECT_NEAR(top.z, c.Z, 1e-4f);
		EXPECT_NEAR(top.y, c.Y, 1e-4f);
	}
	ip->ResetScene();
}

// The apex one unit up along the declared axis of an OpenGEX file (its Metric "up"; none is +Z).
void writeApexOgex(const std::string& path, const char* up)
{
	std::ofstream out(path);
	if (up)
		out << "Metric (key = \"up\") {string {\"" << up << "\"}}\n";
	out << "GeometryNode $node1\n{\n\tName {string {\"apex\"}}\n\tObjectRef {ref {$geometry1}}\n}\n"
	       "GeometryObject $geometry1\n{\n\tMesh (primitive = \"triangles\")\n\t{\n"
	       "\t\tVertexArray (attrib = \"position\") {float[3] {{-1, 0, 0}, {1, 0, 0}, "
	    << (up && up[0] == 'y' ? "{0, 1, 0}" : "{0, 0, 1}")
	    << "}}\n\t\tIndexArray {unsigned_int32[3] {{0, 1, 2}}}\n\t}\n}\n";
}

// Formats made for +Z up that the importer leaves as written, and files that declare their axis:
// each keeps its apex up the host's Z. Before, every one of them was taken for +Y up: the apex lay
// along the host's -Y (a motion file's figure on its back, a printer's part on its side).
TEST(HostImportAxes, ZUpFormatsAndDeclaredAxesStandUp)
{
	// A printer's part (AMF, its node named by its object's id).
	std::ofstream("apex.amf") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<amf unit=\"millimeter\">\n"
	                             "<object id=\"1\"><mesh><vertices>\n"
	                             "<vertex><coordinates><x>-1</x><y>0</y><z>0</z></coordinates></vertex>\n"
	                             "<vertex><coordinates><x>1</x><y>0</y><z>0</z></coordinates></vertex>\n"
	                             "<vertex><coordinates><x>0</x><y>0</y><z>1</z></coordinates></vertex>\n"
	                             "</vertices><volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle>"
	                             "</volume></mesh></object>\n</amf>\n";
	// A motion file's markers, the apex one unit above the base.
	std::ofstream("apex.csm") << "$Filename apex.csm\n$FirstFrame 1\n$LastFrame 2\n$Rate 30\n\n$Order\nBASE APEX\n\n"
	                             "$Points\n1 0 0 0 0 0 1\n2 0 0 0 0 0 1\n";
	writeApexOgex("apex.ogex", "z");
	writeApexOgex("apex_y.ogex", "y");
	writeApexOgex("apex_none.ogex", nullptr);
	struct CCase
	{
		std::string File, Node;
		bool Group;
		float Z, Y; // the apex's height and depth (a marker's place, a mesh's highest point)
	} cases[] = {
	    {"apex.amf", "1", false, 1.f, 0.f},
	    {"apex.csm", "APEX", false, 1.f, 0.f},
	    {"apex.ogex", "apex", false, 1.f, 0.f},
	    {"apex_none.ogex", "apex", false, 1.f, 0.f},
	    {"apex_y.ogex", "apex", true, 1.f, 0.f},
	    // A box 10 x 20 x 30, 30 high.
	    {"/usr/share/assimp/models/3MF/box.3mf", "Object_1", false, 30.f, 20.f},
	};
	Interface* ip = GetCOREInterface();
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.File);
		if (!std::filesystem::exists(c.File))
			continue; // a test model that is not installed
		ip->ResetScene();
		std::string error;
		ASSERT_TRUE(ImportModel(ip, c.File, &error)) << error;
		const std::string stem = std::filesystem::path(c.File).stem().string();
		EXPECT_EQ(ip->GetINodeByName((stem + " (Z up)").c_str()) != nullptr, c.Group);
		INode* apex = ip->GetINodeByName(c.Node.c_str());
		ASSERT_NE(apex, nullptr);
		Point3 top = highest(apex);
		if (top.z < -1e29f)
			top = apex->GetNodeTM(0).GetTrans();
		EXPECT_NEAR(top.z, c.Z, 1e-4f);
		EXPECT_NEAR(top.y, c.Y, 1e-4f);
	}
	ip->ResetScene();
}

// A terrain's faces look up, as its normals do, whichever up axis it is read with. Before, every
// face was wound looking down: the ground drew from below and had no walkable side.
TEST(HostImportAxes, TerrainFacesLookUp)
{
	writeHillHmp("hill.hmp");
	Interface* ip = GetCOREInterface();
	for (const bool told : {false, true})
	{
		SCOPED_TRACE(told ? "told Z up" : "its own axis");
		ip->ResetScene();
		CImportOptions options;
		if (told)
			options.UpAxis = CImportOptions::ZUp;
		std::string error;
		ASSERT_TRUE(ImportModel(ip, "hill.hmp", options, &error)) << error;
		std::vector<INode*> nodes;
		for (int i = 0; i < ip->GetRootNode()->NumberOfChildren(); ++i)
			nodes.push_back(ip->GetRootNode()->GetChildNode(i));
		int faces = 0;
		for (INode* node : nodes)
		{
			auto* tri = dynamic_cast<TriObject*>(node->GetObjectRef());
			if (!tri)
				continue;
			const Matrix3 tm = node->GetObjectTM(0);
			const Mesh& mesh = tri->mesh;
			for (int f = 0; f < mesh.getNumFaces(); ++f, ++faces)
			{
				const Point3 a = mesh.verts[mesh.faces[f].v[0]] * tm, b = mesh.verts[mesh.faces[f].v[1]] * tm,
				             c = mesh.verts[mesh.faces[f].v[2]] * tm;
				EXPECT_GT(CrossProd(b - a, c - a).z, 0.f) << "face " << f;
			}
			for (const auto& [vertex, normal] : mesh.SpecifiedNormals())
				EXPECT_GT(VectorTransform(tm, normal).z, 0.f) << "vertex " << vertex;
		}
		EXPECT_EQ(faces, 8);
	}
	ip->ResetScene();
	std::filesystem::remove("hill.hmp");
}

TEST(HostImportAxes, SkinBoneThatIsNoNodeGoesToTheSkinnedNode)
{
	const std::string model = "/usr/share/assimp/models/X/anim_test.x";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::vector<std::string> warnings;
	CImportOptions options;
	options.Warnings = &warnings;
	std::string error;
	ASSERT_TRUE(ImportModel(ip, model, options, &error)) << error;
	ASSERT_EQ(warnings.size(), 2u);
	EXPECT_NE(warnings[0].find("bone \"joint3\" is no node of the model"), std::string::npos) << warnings[0];
	EXPECT_NE(warnings[1].find("\"joint4\""), std::string::npos) << warnings[1];

	// The skin's bones: the two that are nodes and the skinned node for the others; every point
	// keeps a whole weight.
	INode* cylinder = ip->GetINodeByName("pCylinder1");
	ASSERT_NE(cylinder, nullptr);
	auto* derived = dynamic_cast<IDerivedObject*>(cylinder->GetObjectRef());
	ASSERT_NE(derived, nullptr);
	auto* skin = dynamic_cast<ISkinModifier*>(derived->GetModifier(0));
	ASSERT_NE(skin, nullptr);
	std::vector<std::string> bones;
	for (int b = 0; b < skin->GetNumBones(); ++b)
		bones.push_back(skin->GetBone(b)->GetName());
	EXPECT_EQ(bones, (std::vector<std::string>{"joint1", "joint2", "pCylinder1"}));
	ISkinModifier::CContext& context = skin->NodeContext(cylinder);
	for (size_t p = 0; p < context.Points.size(); p += 97)
	{
		float sum = 0;
		for (const auto& bone : context.Points[p].Bones)
			sum += bone.second;
		EXPECT_NEAR(sum, 1.f, 1e-3f) << "point " << p;
	}
	ip->ResetScene();
}

// A node of the file that holds nothing groups its children: it comes in as a dummy, as one made
// in the host, and stays one through a save; a skin's bone stays a bone.
TEST(HostImportAxes, GroupNodesComeInAsDummies)
{
	writeApexObj("apex.obj");
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, "apex.obj", &error)) << error;
	auto isDummy = [](INode* n)
	{
		Object* o = n ? n->GetObjectRef() : nullptr;
		return o && o->ClassID() == dummyClassID && o->SuperClassID() == HELPER_CLASS_ID;
	};
	EXPECT_TRUE(isDummy(ip->GetINodeByName("apex (Z up)")));
	EXPECT_FALSE(isDummy(ip->GetINodeByName("apex")));
	ExecuteScript("print (classOf $'apex (Z up)')");
	EXPECT_EQ(theListener().Lines().back(), "Dummy");
	collectValues();
	const std::string saved = WriteSceneText(ip);
	ip->ResetScene();
	ASSERT_TRUE(ReadSceneText(ip, saved, "saved", false, &error)) << error;
	EXPECT_TRUE(isDummy(ip->GetINodeByName("apex (Z up)")));

	const std::string skinned = "/usr/share/assimp/models/X/anim_test.x";
	if (!std::filesystem::exists(skinned))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	ip->ResetScene();
	ASSERT_TRUE(ImportModel(ip, skinned, &error)) << error;
	for (const char* bone : {"joint1", "joint2"})
	{
		ASSERT_NE(ip->GetINodeByName(bone), nullptr) << bone;
		EXPECT_EQ(ip->GetINodeByName(bone)->GetObjectRef(), nullptr) << bone;
	}
	ip->ResetScene();
}

// A character of three skinned meshes whose nodes carry transforms and keys of their own, which
// the file's skinning leaves out: at time 0 each mesh's points, carried by their bones from where
// they were bound, stay where the mesh puts them (before, the body lay on its back, the head
// apart from it).
TEST(HostImportAxes, SkinnedMeshesStandWhereTheirBonesCarryThem)
{
	const std::string model = "/usr/share/assimp/models/X/BCN_Epileptic.X";
	if (!std::filesystem::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, model, &error)) << error;
	for (const char* name : {"Torso", "Head", "Legs"})
	{
		SCOPED_TRACE(name);
		INode* node = ip->GetINodeByName(name);
		ASSERT_NE(node, nullptr);
		auto* derived = dynamic_cast<IDerivedObject*>(node->GetObjectRef());
		ASSERT_NE(derived, nullptr);
		auto* skin = dynamic_cast<ISkinModifier*>(derived->GetModifier(0));
		ASSERT_NE(skin, nullptr);
		const Mesh& mesh = static_cast<TriObject*>(derived->GetObjRef())->mesh;
		const ISkinModifier::CContext& context = skin->NodeContext(node);
		ASSERT_EQ(context.Points.size(), size_t(mesh.getNumVerts()));
		const Matrix3 objectTM = node->GetObjectTM(0);
		float worst = 0;
		for (int v = 0; v < mesh.getNumVerts(); ++v)
		{
			const Point3 p = mesh.verts[v] * objectTM;
			Point3 carried(0, 0, 0);
			for (const auto& [bone, weight] : context.Points[size_t(v)].Bones)
				carried += p * Inverse(skin->BoneInitTM(bone)) * skin->GetBone(bone)->GetNodeTM(0) * weight;
			worst = std::max(worst, Length(carried - p));
		}
		// The character is some 1.8 units tall.
		EXPECT_LT(worst, 0.02f);
	}
	ip->ResetScene();
}

// A motion file's root joint holds the skeleton's mesh and carries the other joints: its keys move
// and turn the whole figure (before, the root stood at the origin without keys, and the figure
// danced there). Its mesh lies where its bones put it at binding when read at time 0, and the skin
// carries it along with the root.
TEST(HostImportAxes, MotionFileRootJointCarriesTheFigure)
{
	// The hips one unit forward and a quarter turn about the file's up axis (Y) a frame, 10 up.
	std::ofstream("walk.bvh") << "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
	                             "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
	                             "  JOINT Chest\n  {\n    OFFSET 2 5 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
	                             "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
	                             "MOTION\nFrames: 3\nFrame Time: 0.5\n"
	                             "0 10 0 0 0 0 0 0 0\n4 10 0 0 0 90 0 0 0\n8 10 0 0 0 180 0 0 0\n";
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, "walk.bvh", &error)) << error;
	INode* hips = ip->GetINodeByName("Hips");
	INode* chest = ip->GetINodeByName("Chest");
	ASSERT_NE(hips, nullptr);
	ASSERT_NE(chest, nullptr);
	auto* derived = dynamic_cast<IDerivedObject*>(hips->GetObjectRef());
	ASSERT_NE(derived, nullptr);
	auto* skin = dynamic_cast<ISkinModifier*>(derived->GetModifier(0));
	ASSERT_NE(skin, nullptr);

	// In the host's axes (x, -z, y of the file's), a frame every 2400 ticks.
	const struct
	{
		TimeValue Time;
		Point3 Hips, Chest;
	} frames[] = {
	    {0, Point3(0, 0, 10), Point3(2, 0, 15)},
	    {2400, Point3(4, 0, 10), Point3(4, 2, 15)},
	    {4800, Point3(8, 0, 10), Point3(6, 0, 15)},
	};
	for (const auto& f : frames)
	{
		SCOPED_TRACE(f.Time);
		EXPECT_LT(Length(hips->GetNodeTM(f.Time).GetTrans() - f.Hips), 1e-4f);
		EXPECT_LT(Length(chest->GetNodeTM(f.Time).GetTrans() - f.Chest), 1e-4f);
	}

	// At time 0 the mesh is the rest pose, the hips at the origin, up to the end site 10 up (its
	// tip a little higher), not 10 higher on the first frame's hips; at the last frame the skin
	// has carried each point half round and 8 forward, 10 up.
	const Mesh& rest = static_cast<TriObject*>(derived->GetObjRef())->mesh;
	ASSERT_GT(rest.getNumVerts(), 0);
	Mesh moved = rest;
	ASSERT_TRUE(skin->Deform(hips, 4800, moved));
	const Matrix3 atRest = hips->GetObjectTM(0), atEnd = hips->GetObjectTM(4800);
	float top = -1e30f, worst = 0;
	for (int v = 0; v < rest.getNumVerts(); ++v)
	{
		const Point3 q = rest.verts[v] * atRest;
		top = std::max(top, q.z);
		worst = std::max(worst, Length(moved.verts[v] * atEnd - Point3(8 - q.x, -q.y, 10 + q.z)));
	}
	EXPECT_NEAR(top, 10.f, 1.f);
	EXPECT_LT(worst, 1e-3f);
	ip->ResetScene();
}

// A motion capture file read whole, however many frames it holds against its header's range: the
// importer keeps room for the range alone. BASE stands at x = its frame's number.
TEST(HostImportAxes, MotionCaptureFramesPastTheHeaderRangeAllComeIn)
{
	const struct
	{
		const char* Name;
		std::string Header;
		std::vector<int> Frames;
		double Seconds; // the take's length, to its last key; 0: refused
		const char* Error;
	} cases[] = {
	    {"all", "$FirstFrame 1\n$LastFrame 3\n", {1, 2, 3}, 3 / 30.0, nullptr},
	    {"fewer", "$FirstFrame 1\n$LastFrame 3\n", {1, 2}, 2 / 30.0, nullptr},
	    {"more", "$FirstFrame 1\n$LastFrame 2\n", {1, 2, 3, 4, 5, 6}, 6 / 30.0, nullptr},
	    {"outside", "$FirstFrame 1\n$LastFrame 3\n", {1, 2, 9}, 9 / 30.0, nullptr},
	    {"no_last", "$FirstFrame 1\n", {1, 2, 3}, 3 / 30.0, nullptr},
	    {"one", "$FirstFrame 1\n$LastFrame 1\n", {1}, 1 / 30.0, nullptr},
	    {"reversed", "$FirstFrame 5\n$lastframe 1\n", {1, 2}, 2 / 30.0, nullptr},
	    {"last_on_next_line", "$FirstFrame 1\n$LastFrame\n40\n", {1, 2, 3, 4, 5, 6, 7, 8}, 8 / 30.0, nullptr},
	    {"huge_last", "$FirstFrame 1\n$LastFrame 4000000000\n", {1, 2}, 0, "its $LastFrame 4000000000 is past"},
	    {"huge_frame", "$FirstFrame 1\n$LastFrame 3\n", {1, 2000000000}, 0, "is past the host's time"},
	};
	Interface* ip = GetCOREInterface();
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const std::string path = std::string(c.Name) + ".csm";
		{
			std::ofstream out(path);
			out << "$Filename " << path << "\n" << c.Header << "$Rate 30\n\n$Order\nBASE APEX\n\n$Points\n";
			for (const int f : c.Frames)
				out << f << " " << f << " 0 0 0 0 1\n";
		}
		ip->ResetScene();
		std::vector<CImportTake> takes;
		CImportOptions options;
		options.Takes = &takes;
		std::string error;
		const bool read = ImportModel(ip, path, options, &error);
		if (c.Error)
		{
			EXPECT_FALSE(read);
			EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
			EXPECT_NE(error.find(c.Error), std::string::npos) << error;
			continue;
		}
		ASSERT_TRUE(read) << error;
		ASSERT_EQ(takes.size(), 1u);
		EXPECT_NEAR(takes[0].Seconds, c.Seconds, 1e-9);
		INode* base = ip->GetINodeByName("BASE");
		INode* apex = ip->GetINodeByName("APEX");
		ASSERT_NE(base, nullptr);
		ASSERT_NE(apex, nullptr);
		for (const int f : c.Frames)
		{
			EXPECT_NEAR(base->GetNodeTM(f * 160).GetTrans().x, float(f), 1e-4f) << "frame " << f;
			EXPECT_NEAR(apex->GetNodeTM(f * 160).GetTrans().z, 1.f, 1e-4f) << "frame " << f;
		}
	}
}

// A Y-up glTF file's camera that looks along +X from (1, 2, 3), a spot turned to shine along -X
// and a directional light along -Y: each looks down its host node's -Z with its up along +Y,
// where the file says, and a camera whose keys turn it from -Z to -X, its child two units ahead,
// turns so too, the child kept ahead. Before, all came in looking down the host's -Z (the file's
// turn alone).
TEST(HostImportAxes, CamerasAndLightsLookWhereTheFileSays)
{
	std::ofstream("aimed.gltf")
	    << "{\"asset\": {\"version\": \"2.0\"}, \"extensionsUsed\": [\"KHR_lights_punctual\"],\n"
	       "\"extensions\": {\"KHR_lights_punctual\": {\"lights\": [\n"
	       "  {\"type\": \"spot\", \"spot\": {\"innerConeAngle\": 0.2, \"outerConeAngle\": 0.5}},\n"
	       "  {\"type\": \"directional\"}, {\"type\": \"point\"}]}},\n"
	       "\"cameras\": [{\"type\": \"perspective\", \"perspective\": {\"yfov\": 0.8, \"znear\": 0.1}},\n"
	       "  {\"type\": \"perspective\", \"perspective\": {\"yfov\": 0.8, \"znear\": 0.1}}],\n"
	       "\"nodes\": [\n"
	       "  {\"name\": \"cam\", \"camera\": 0, \"translation\": [1, 2, 3],"
	       " \"rotation\": [0, -0.70710678, 0, 0.70710678]},\n"
	       "  {\"name\": \"spot\", \"rotation\": [0, 0.70710678, 0, 0.70710678],"
	       " \"extensions\": {\"KHR_lights_punctual\": {\"light\": 0}}},\n"
	       "  {\"name\": \"sun\", \"rotation\": [-0.70710678, 0, 0, 0.70710678],"
	       " \"extensions\": {\"KHR_lights_punctual\": {\"light\": 1}}},\n"
	       "  {\"name\": \"bulb\", \"translation\": [0, 5, 0], \"extensions\": {\"KHR_lights_punctual\": {\"light\": "
	       "2}}},\n"
	       "  {\"name\": \"floor\", \"mesh\": 0},\n"
	       "  {\"name\": \"pan\", \"camera\": 1, \"children\": [6]},\n"
	       "  {\"name\": \"ahead\", \"translation\": [0, 0, -2]}],\n"
	       "\"animations\": [{\"samplers\": [{\"input\": 1, \"output\": 2}],"
	       " \"channels\": [{\"sampler\": 0, \"target\": {\"node\": 5, \"path\": \"rotation\"}}]}],\n"
	       "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}],\n"
	       "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\","
	       " \"min\": [0, 0, 0], \"max\": [1, 1, 0]},\n"
	       "  {\"bufferView\": 1, \"componentType\": 5126, \"count\": 2, \"type\": \"SCALAR\", \"min\": [0],"
	       " \"max\": [1]},\n"
	       "  {\"bufferView\": 2, \"componentType\": 5126, \"count\": 2, \"type\": \"VEC4\"}],\n"
	       "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}, {\"buffer\": 0, \"byteOffset\": 36,"
	       " \"byteLength\": 8}, {\"buffer\": 0, \"byteOffset\": 44, \"byteLength\": 32}],\n"
	       // The triangle's corners, the key times 0 and 1 s, and the turns none and 90 degrees about +Y.
	       "\"buffers\": [{\"byteLength\": 76, \"uri\": \"data:application/octet-stream;base64,"
	       "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/"
	       "AAAAAPMENT8AAAAA8wQ1Pw==\"}],\n"
	       "\"scenes\": [{\"nodes\": [0, 1, 2, 3, 4, 5]}], \"scene\": 0}\n";
	struct CCase
	{
		const char* Node;
		TimeValue Time;
		Point3 Look, Up, At; // in the host's axes, the file's +Y up the host's +Z
	} cases[] = {
	    {"cam", 0, {1, 0, 0}, {0, 0, 1}, {1, -3, 2}},
	    {"spot", 0, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
	    {"sun", 0, {0, 0, -1}, {0, 1, 0}, {0, 0, 0}},
	    // A point light looks nowhere: the node's own turn, at its place.
	    {"bulb", 0, {0, 0, -1}, {0, 1, 0}, {0, 0, 5}},
	    {"pan", 0, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
	    {"pan", TIME_TICKSPERSEC, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
	    // The child, no camera, turns with it, as its parent turns it in the file.
	    {"ahead", 0, {0, 0, -1}, {0, 1, 0}, {0, 2, 0}},
	    {"ahead", TIME_TICKSPERSEC, {0, 0, -1}, {-1, 0, 0}, {-2, 0, 0}},
	};
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ImportModel(ip, "aimed.gltf", &error)) << error;
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(std::string(c.Node) + " at " + std::to_string(c.Time));
		INode* n = ip->GetINodeByName(c.Node);
		ASSERT_NE(n, nullptr);
		const Matrix3 tm = n->GetNodeTM(c.Time);
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_NEAR(-tm.GetRow(2)[k], c.Look[k], 1e-5f);
			EXPECT_NEAR(tm.GetRow(1)[k], c.Up[k], 1e-5f);
			EXPECT_NEAR(tm.GetTrans()[k], c.At[k], 1e-5f);
		}
	}
	ip->ResetScene();
}
