// The skeleton and animation commands and their script functions: a skeleton shape written
// directly, an animation through a checked temporary file, and the skinned, animated test model
// exported as shape, skeleton and animation that the engine reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>

#include "export_fixture.h"
#include "heap_peak.h"
#include "host_import.h"
#include "skinned_vertices.h"
#include "text_log_capture.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/bone.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

std::unique_ptr<CAnimation> readAnimation(const fs::path& p)
{
	CIFile in;
	if (!in.open(p.string()))
		return nullptr;
	auto animation = std::make_unique<CAnimation>();
	try
	{
		animation->serial(in);
	}
	catch (const Exception&)
	{
		return nullptr;
	}
	return animation;
}

std::set<std::string> trackNames(const CAnimation& a)
{
	std::set<std::string> s;
	a.getTrackNames(s);
	return s;
}

// A transform controller with two position keys.
Control* movingTransform()
{
	auto* t = new Control(PRS_CONTROL_CLASS_ID);
	auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
	for (TimeValue time : {0, 160})
	{
		ILinPoint3Key k;
		k.time = time;
		k.val = Point3(float(time), 0, 0);
		EXPECT_TRUE(pos->SetKey(k));
	}
	t->SetPositionController(pos);
	return t;
}

// A rotation controller keyed at 0 and at one second.
Control* turning(float from, float to)
{
	auto* r = new Control(LININTERP_ROTATION_CLASS_ID);
	for (auto [time, angle] : {std::pair{0, from}, std::pair{4800, to}})
	{
		ILinRotKey k;
		k.time = time;
		k.val = QFromAngAxis(angle, Point3(0, 0, 1));
		EXPECT_TRUE(r->SetKey(k));
	}
	return r;
}

class SkeletonCommandsTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
		static int counter = 0;
		Dir = VXTEST::workDir() / ("skeleton_commands_" + std::to_string(++counter));
		fs::create_directories(Dir);
		theCVyxExport.init(false, false, &Ip, false);
	}
	INode* moving(const char* name, INode* parent = nullptr)
	{
		INode* n = addNode(name, mesh(), parent);
		n->SetTMController(movingTransform());
		return n;
	}
	// The mesh's shape, the root's skeleton and the root's animation, written by the script
	// functions as stem.shape, stem.skel and stem.anim in Dir.
	void exportSkinned(INode* mesh, INode* root, const std::string& stem)
	{
		auto* nodes = new Array;
		nodes->append(new MAXNode(root));
		const std::string path = (Dir / stem).string();
		Value* shapeArgs[] = {new MAXNode(mesh), new String(path + ".shape")};
		Value* skelArgs[] = {new MAXNode(root), new String(path + ".skel")};
		Value* animArgs[] = {nodes, new String(path + ".anim"), false_value};
		EXPECT_EQ(Primitive::Find("VyxExportShape")->Fn()(shapeArgs, 2), true_value);
		EXPECT_EQ(Primitive::Find("VyxExportSkeleton")->Fn()(skelArgs, 2), true_value);
		EXPECT_EQ(Primitive::Find("VyxExportAnimation")->Fn()(animArgs, 3), true_value);
	}
	// names: the top's, the upper bone's and the lower bone's; stem names the files written; the
	// top is linked under under, where it stands at the origin.
	void checkSkinnedArm(bool moved, const std::array<const char*, 3>& names = {"Top", "Upper", "Lower"},
	                     const std::string& stem = "arm", INode* under = nullptr);
	fs::path Dir;
};

} // namespace

TEST_F(SkeletonCommandsTest, AnimationPrefixesFollowTheSceneFlagAndTheNodeProperties)
{
	INode* door = moving("Door");
	INode* lid = moving("Lid");
	INode* knob = moving("Knob", door);
	CExportVyx::setScriptAppData(*door, VYX3D_APPDATA_INSTANCE_NAME, std::string("door"));
	struct
	{
		bool Scene;
		bool LidFlagged;
		std::set<std::string> Want;
	} cases[] = {
	    {false, false, {"pos", "Knob.pos"}},
	    {false, true, {"pos", "Knob.pos", "Lid.pos"}},
	    {true, false, {"door.pos", "door.Knob.pos", "Lid.pos"}},
	};
	for (const auto& c : cases)
	{
		CExportVyx::setScriptAppData(*lid, VYX3D_APPDATA_EXPORT_ANIMATION_PREFIXE_NAME, c.LidFlagged ? 1 : 0);
		const fs::path dest = Dir / "doors.anim";
		VXTEST::CTextLogCapture log;
		ASSERT_TRUE(theCVyxExport.exportAnim(dest.string().c_str(), {door, lid}, 0, c.Scene));
		EXPECT_TRUE(log.contains("MOVE " + CPath::tempDirectory() + "_vyx_export_mesh_"));
		std::unique_ptr<CAnimation> back = readAnimation(dest);
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(trackNames(*back), c.Want) << c.Scene << c.LidFlagged;
		EXPECT_FLOAT_EQ(back->getEndTime(), 160.f / 4800.f);
	}
	(void)knob;

	// A truncated and a damaged copy of the file are refused by the reader.
	const std::string bytes = readAll(Dir / "doors.anim");
	writeAll(Dir / "cut.anim", bytes.substr(0, bytes.size() / 2));
	EXPECT_EQ(readAnimation(Dir / "cut.anim"), nullptr);
	std::string damaged = bytes;
	for (size_t i = 4; i < damaged.size(); i += 5)
		damaged[i] = char(0xff);
	writeAll(Dir / "bad.anim", damaged);
	readAnimation(Dir / "bad.anim"); // an exception or an animation, never a crash
}

TEST_F(SkeletonCommandsTest, FailedAnimationExportsKeepTheOldFile)
{
	const fs::path dest = Dir / "keep.anim";
	writeAll(dest, "old");
	EXPECT_FALSE(theCVyxExport.exportAnim(dest.string().c_str(), {}, 0, false));
	EXPECT_EQ(readAll(dest), "old");

	// A key that is not finite, in a track of the node or of one below it, writes nothing.
	INode* wild = moving("Wild");
	INode* paw = moving("Paw", wild);
	for (INode* keyed : {wild, paw})
	{
		SCOPED_TRACE(keyed->GetName());
		ILinPoint3Key k;
		k.time = 160;
		k.val = Point3(std::nanf(""), 0, 0);
		ASSERT_TRUE(keyed->GetTMController()->GetPositionController()->SetKey(k));
		VXTEST::CTextLogCapture log;
		EXPECT_FALSE(theCVyxExport.exportAnim(dest.string().c_str(), {wild}, 0, false));
		EXPECT_TRUE(log.contains(std::string("the animation is not exported: ") + (keyed == wild ? "pos" : "Paw.pos") +
		                         " has a key that is not finite"));
		EXPECT_EQ(readAll(dest), "old");
		k.val = Point3(1, 0, 0);
		ASSERT_TRUE(keyed->GetTMController()->GetPositionController()->SetKey(k));
	}

	// A node list whose nodes have no tracks still gives a file: an empty animation.
	INode* still = addNode("Still", mesh());
	ASSERT_TRUE(theCVyxExport.exportAnim(dest.string().c_str(), {still}, 0, false));
	std::unique_ptr<CAnimation> back = readAnimation(dest);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->getNumTrack(), 0u);
}

TEST_F(SkeletonCommandsTest, SkeletonIsWrittenWholeOrNotAtAll)
{
	INode* root = addNode("Root", nullptr);
	root->SetNodeTM(0, TransMatrix(Point3(3, 0, 0)));
	INode* arm = addNode("Arm", nullptr, root);
	arm->SetNodeTM(0, TransMatrix(Point3(4, 0, 0)));
	const fs::path dest = Dir / "body.skel";
	writeAll(dest, "old");
	ASSERT_TRUE(theCVyxExport.exportSkeleton(dest.string().c_str(), *root, 0));
	std::unique_ptr<IShape> back = readShape(dest);
	auto* skeleton = dynamic_cast<CSkeletonShape*>(back.get());
	ASSERT_NE(skeleton, nullptr);
	ASSERT_EQ(skeleton->getBones().size(), 2u);
	EXPECT_EQ(skeleton->getBones()[1].BoneName, "Arm");
	EXPECT_EQ(skeleton->getBones()[1].FatherId, 0);

	VXTEST::CTextLogCapture log;
	EXPECT_FALSE(theCVyxExport.exportSkeleton((Dir / "missing" / "body.skel").string().c_str(), *root, 0));
	EXPECT_TRUE(Boxes.Calls.empty());
	for (const auto& entry : fs::directory_iterator(Dir))
		EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// A skeleton exported from a root unturned at the origin, whose bones turn by many keys, asks for
// no memory for those keys: only a root the default pose drops something of is told whether an
// animation restores it.
TEST_F(SkeletonCommandsTest, ExportingASkeletonReadsNoKeysOfAnUnmovedRoot)
{
	INode* root = addNode("Top", nullptr);
	INode* arm = addNode("Arm", nullptr, root);
	auto* transform = new Control(PRS_CONTROL_CLASS_ID);
	auto* turn = new Control(LININTERP_ROTATION_CLASS_ID);
	transform->SetRotationController(turn);
	arm->SetTMController(transform);
	const auto keyTo = [&](int count)
	{
		for (int k = turn->NumKeys(); k < count; ++k)
		{
			ILinRotKey key;
			key.time = k * 160;
			key.val = QFromAngAxis(0.001f * float(k), Point3(0, 0, 1));
			ASSERT_TRUE(turn->SetKey(key));
		}
	};
	const auto asked = [&]
	{
		Value* args[] = {new MAXNode(root), new String((Dir / "arm.skel").string())};
		const VXTEST::CHeapPeak heap;
		EXPECT_EQ(Primitive::Find("VyxExportSkeleton")->Fn()(args, 2), true_value);
		return heap.allocated();
	};
	constexpr int Many = 20000;
	keyTo(2);
	const size_t few = asked();
	keyTo(Many);
	EXPECT_LT(asked(), few + Many * 8);
}

TEST_F(SkeletonCommandsTest, ScriptFunctionsCheckTheirArguments)
{
	Primitive* skeleton = Primitive::Find("VyxExportSkeleton");
	Primitive* animation = Primitive::Find("VyxExportAnimation");
	ASSERT_NE(skeleton, nullptr);
	ASSERT_NE(animation, nullptr);
	// The script functions work on the script interface's scene.
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	INode* door = ip->CreateObjectNode(mesh());
	door->SetName("Door");
	door->SetTMController(movingTransform());
	const fs::path dest = Dir / "script.anim";
	auto* nodes = new Array;
	nodes->append(new MAXNode(door));
	Value* args[] = {nodes, new String(dest.string()), true_value};
	try
	{
		animation->Fn()(args, 2);
		ADD_FAILURE() << "no argument-count error";
	}
	catch (const ArgCountError& e)
	{
		EXPECT_STREQ(e.what(), "Argument count error: VyxExportAnimation wanted 3, got 2");
	}
	EXPECT_THROW(skeleton->Fn()(args, 3), ArgCountError);
	EXPECT_THROW(skeleton->Fn()(args, 2), TypeError); // an array is no root node

	// An element that is no node is refused before anything is exported.
	auto* mixed = new Array;
	mixed->append(new MAXNode(door));
	mixed->append(new Integer(3));
	Value* bad[] = {mixed, new String(dest.string()), true_value};
	EXPECT_THROW(animation->Fn()(bad, 3), TypeError);
	EXPECT_FALSE(fs::exists(dest));
	Value* none[] = {new Array, new String(dest.string()), true_value};
	EXPECT_EQ(animation->Fn()(none, 3), false_value);

	EXPECT_EQ(animation->Fn()(args, 3), true_value);
	std::unique_ptr<CAnimation> back = readAnimation(dest);
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(trackNames(*back), (std::set<std::string>{"Door.pos"}));

	// A failed export says so in the listener, on one line; the log keeps its report.
	const std::string blocked = (Dir / "blocked.anim").string();
	fs::create_directories(fs::path(blocked) / "inside");
	Value* into[] = {nodes, new String(blocked), false_value};
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(animation->Fn()(into, 3), false_value);
	EXPECT_NE(theListener().Text().find("Error exporting animation Door in the file " + blocked + "\n"),
	          std::string::npos)
	    << theListener().Text();
	EXPECT_TRUE(log.contains("Error exporting animation Door in the file\n" + blocked));
	for (const auto& line : log.Lines)
		if (line.Text.rfind("Cannot move '", 0) == 0)
			fs::remove(line.Text.substr(13, line.Text.find('\'', 13) - 13));
	ip->ResetScene();
}

TEST_F(SkeletonCommandsTest, SkinnedTestModelExportsShapeSkeletonAndAnimation)
{
	INode* body = nullptr;
	ASSERT_NO_FATAL_FAILURE(importSimpleSkin(body));
	if (IsSkipped())
		return;
	Interface* ip = GetCOREInterface();
	const fs::path shapePath = Dir / "simple_skin.shape", skelPath = Dir / "simple_skin.skel",
	               animPath = Dir / "simple_skin.anim";
	exportSkinned(body, body, "simple_skin");
	EXPECT_TRUE(Boxes.Calls.empty());
	// The export switched the skin off only while it read the mesh.
	Modifier* skin = CExportVyx::getModifier(*body, SKIN_CLASSID);
	ASSERT_NE(skin, nullptr);
	EXPECT_TRUE(skin->IsEnabled());

	std::unique_ptr<IShape> skelShape = readShape(skelPath);
	auto* skeleton = dynamic_cast<CSkeletonShape*>(skelShape.get());
	ASSERT_NE(skeleton, nullptr);
	EXPECT_EQ(skeleton->getBones().size(), 3u);

	// The mesh is skinned by bones of that skeleton.
	std::unique_ptr<IShape> meshShape = readShape(shapePath);
	auto* mesh = dynamic_cast<CMesh*>(meshShape.get());
	ASSERT_NE(mesh, nullptr);
	EXPECT_EQ(mesh->getVertexBuffer().getNumVertices(), 10u);
	EXPECT_TRUE(mesh->getMeshGeom().isSkinned());
	ASSERT_FALSE(mesh->getMeshGeom().getBonesName().empty());
	for (const std::string& name : mesh->getMeshGeom().getBonesName())
		EXPECT_GE(skeleton->getBoneIdByName(name), 0) << name;

	// The animation's tracks drive bones of the skeleton.
	std::unique_ptr<CAnimation> animation = readAnimation(animPath);
	ASSERT_NE(animation, nullptr);
	EXPECT_GT(animation->getNumTrack(), 0u);
	EXPECT_GT(animation->getEndTime(), animation->getBeginTime());
	for (const std::string& name : trackNames(*animation))
	{
		const size_t dot = name.rfind('.');
		const std::string bone = dot == std::string::npos ? skeleton->getBones()[0].BoneName : name.substr(0, dot);
		EXPECT_GE(skeleton->getBoneIdByName(bone), 0) << name;
	}
	ip->ResetScene();
}

// A skin bound with its arm straight, animated by a take that starts with the arm turned away:
// shape, skeleton and animation put every vertex where the host's own skin puts it, at the
// take's first key and after, whatever the pose at the export's time, and also once the whole
// model has been moved and turned since its binding.
TEST_F(SkeletonCommandsTest, SkinnedShapeOnItsSkeletonAndAnimationMovesAsTheHostSkin)
{
	for (const bool moved : {false, true})
	{
		SCOPED_TRACE(moved ? "moved" : "where it was bound");
		checkSkinnedArm(moved);
	}
}

// Bones of one name move as bones of their own: the skeleton names each apart, and the shape and
// the animation name them as it does.
TEST_F(SkeletonCommandsTest, BonesOfOneNameEachMoveTheirOwnVertices)
{
	const struct
	{
		std::array<const char*, 3> Names;
		const char* Stem;
	} cases[] = {{{"Top", "Arm", "Arm"}, "twice"}, {{"Arm", "Arm", "Arm"}, "thrice"}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Stem);
		checkSkinnedArm(false, c.Names, c.Stem);
		GetCOREInterface()->ResetScene();
	}
	// The skeleton exported from the top, which stands at the origin under a moved group whose
	// first node has the bones' name: the shape names its bones as that skeleton does.
	SCOPED_TRACE("under a moved group");
	INode* group = addNode("Group", nullptr);
	group->SetNodeTM(0, TransMatrix(Point3(4, 0, 0)));
	addNode("Arm", nullptr, group)->SetNodeTM(0, TransMatrix(Point3(4, 1, 0)));
	checkSkinnedArm(false, {"Top", "Arm", "Arm"}, "under", group);
	GetCOREInterface()->ResetScene();
}

void SkeletonCommandsTest::checkSkinnedArm(bool moved, const std::array<const char*, 3>& names,
                                           const std::string& armStem, INode* under)
{
	INode* top = addNode(names[0], nullptr, under);
	top->SetNodeTM(0, Matrix3());
	INode* upper = addNode(names[1], nullptr, top);
	INode* lower = addNode(names[2], nullptr, upper);
	auto* upperMove = new Control(PRS_CONTROL_CLASS_ID);
	upperMove->SetRotationController(turning(1.0f, 0.2f));
	upper->SetTMController(upperMove);
	auto* lowerMove = new Control(PRS_CONTROL_CLASS_ID);
	auto* lowerPlace = new Control(LININTERP_POSITION_CLASS_ID);
	ILinPoint3Key at;
	at.val = Point3(0.5f, 0, 0);
	EXPECT_TRUE(lowerPlace->SetKey(at));
	lowerMove->SetPositionController(lowerPlace);
	lowerMove->SetRotationController(turning(-0.6f, 0.4f));
	lower->SetTMController(lowerMove);

	// The box bound with both bones unturned: its near end on the upper bone, its far end mostly
	// on the lower one.
	IDerivedObject* derived = CreateDerivedObject(boxObject());
	INode* body = addNode("Body", derived, top);
	auto* skin = new ISkinModifier;
	derived->AddModifier(skin);
	const int upperBone = skin->AddBone(upper, Matrix3());
	const int lowerBone = skin->AddBone(lower, TransMatrix(Point3(0.5f, 0, 0)));
	ISkinModifier::CContext& context = skin->NodeContext(body);
	const Mesh& box = static_cast<TriObject*>(derived->GetObjRef())->mesh;
	context.Points.resize(size_t(box.getNumVerts()));
	for (int v = 0; v < box.getNumVerts(); ++v)
		context.Points[size_t(v)].Bones =
		    box.verts[v].x < 0.5f ? std::vector<std::pair<int, float>>{{upperBone, 1.f}}
		                          : std::vector<std::pair<int, float>>{{upperBone, 0.25f}, {lowerBone, 0.75f}};

	if (moved)
		moveByKeys(*top, Point3(3, -2, 1), turning(0.5f, 0.5f));
	const std::string stem = (moved ? "moved_" : "") + armStem;
	exportSkinned(body, top, stem);
	std::unique_ptr<IShape> meshShape = readShape(Dir / (stem + ".shape")),
	                        skelShape = readShape(Dir / (stem + ".skel"));
	auto* mesh = dynamic_cast<CMesh*>(meshShape.get());
	auto* skeleton = dynamic_cast<CSkeletonShape*>(skelShape.get());
	std::unique_ptr<CAnimation> animation = readAnimation(Dir / (stem + ".anim"));
	ASSERT_TRUE(mesh && skeleton && animation);
	ASSERT_TRUE(mesh->getMeshGeom().isSkinned());
	// Each bone a name of its own, each moving bone its own tracks.
	std::set<std::string> boneNames;
	for (const CBoneBase& bone : skeleton->getBones())
		EXPECT_TRUE(boneNames.insert(bone.BoneName).second) << bone.BoneName;
	for (size_t b = 1; b < 3; ++b)
		EXPECT_NE(animation->getIdTrackByName(skeleton->getBones()[b].BoneName + ".rotquat"), CAnimation::NotFound)
		    << skeleton->getBones()[b].BoneName;

	for (const TimeValue t : {0, 2400, 4800})
	{
		SCOPED_TRACE("at " + std::to_string(t) + " ticks");
		expectSameCorners(skinnedVertices(*mesh, *skeleton, *animation, float(t) / 4800.f),
		                  hostSkinnedVertices(*body, t));
	}
}

TEST_F(SkeletonCommandsTest, InstanceGroupIsWrittenWholeOrNotAtAll)
{
	INode* rock = moving("Rock");
	INode* tree = moving("Tree");
	const fs::path dest = Dir / "forest.ig";
	writeAll(dest, "old");
	ASSERT_TRUE(theCVyxExport.exportInstanceGroup(dest.string(), {rock, tree}));
	CIFile in;
	ASSERT_TRUE(in.open(dest.string()));
	CInstanceGroup group;
	group.serial(in);
	ASSERT_EQ(group.getNumInstance(), 2u);
	EXPECT_EQ(group.getInstance(1).NodeName, "Tree");

	// A destination that cannot be made is a failure, and leaves nothing behind.
	EXPECT_FALSE(theCVyxExport.exportInstanceGroup((Dir / "missing" / "forest.ig").string(), {rock}));
	EXPECT_FALSE(fs::exists(Dir / "missing"));
}

TEST_F(SkeletonCommandsTest, AFileThatCannotBeWrittenIsToldWithTheWriteError)
{
	// A full disk: each command names the file it wrote and the system's cause, and keeps the old file.
	INode* root = moving("Root");
	const std::string temporary = CPath::tempDirectory() + "_vyx_export_mesh_";
	const fs::path anim = Dir / "full.anim", skel = Dir / "full.skel", ig = Dir / "full.ig";
	struct Case
	{
		fs::path Dest;
		std::string Named; // the start of the file the warning names
		std::function<bool()> Export;
	} cases[] = {
	    {anim, temporary, [&] { return theCVyxExport.exportAnim(anim.string().c_str(), {root}, 0, false); }},
	    {skel, skel.string() + "'", [&] { return theCVyxExport.exportSkeleton(skel.string().c_str(), *root, 0); }},
	    {ig, ig.string() + "'", [&] { return theCVyxExport.exportInstanceGroup(ig.string(), {root}); }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Dest.string());
		writeAll(c.Dest, "old");
		VXTEST::CTextLogCapture log;
		bool exported = true;
		{
			VXTEST::CFileSizeLimit full(16);
			exported = c.Export();
		}
		EXPECT_FALSE(exported);
		EXPECT_TRUE(log.contains("Cannot write '" + c.Named));
		EXPECT_TRUE(log.contains("': File too large"));
		EXPECT_EQ(readAll(c.Dest), "old");
	}
}
