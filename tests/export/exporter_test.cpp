/*
 * Runs CExportVyx in-process on small hand-built nodes, materials and parameter blocks, and checks
 * the values its helpers return; no test here exports a file. Most helpers are static and are
 * called directly. Those that need the scene, the options or the message box go through an
 * exporter bound to the fixture's Ip. The fixture's SetUp and TearDown reset the message boxes,
 * the listener and the global options around each test, so checks such as the exact listener text
 * can assume an empty start. The last test needs no fixture: it checks number texts alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "comma_locale.h"
#include "export_fixture.h"
#include "text_log_capture.h"
#include "vyx/3d/camera.h"

using namespace VXMISC;
using namespace VXEXPORTTEST;

namespace
{

class ExporterTest : public CExportTest
{
protected:
	// The null options make the exporter start from default ones. It works on the fixture's Ip, so
	// nodes added after it was made are still seen by its scene queries.
	CExportVyx exporter(bool inDialog = false)
	{
		return CExportVyx(inDialog, false, false, &Ip, "Vyx Export", nullptr);
	}
};

// The fixture's near with a ten times tighter default: each component must differ by less than
// 1e-5. Pass a wider eps where the computation loses more digits.
bool near5(const CVector& a, const CVector& b, float eps = 1e-5f)
{
	return near(a, b, eps);
}

} // namespace

TEST_F(ExporterTest, KeepsItsOwnOptions)
{
	// The three flags are dialog, view and absolute path, in that order; the two set here are read
	// back below.
	CExportVyx plain(false, true, true, &Ip, "t", nullptr);
	EXPECT_EQ(plain.getOptions().LightmapPath, "c:\\temp");
	EXPECT_TRUE(plain.isView() && plain.isAbsolutePath());
	EXPECT_EQ(plain.getInterface(), &Ip);
	CExportOptions mine;
	mine.LumelSize = 2.f;
	CExportVyx copy(false, false, false, &Ip, "t", &mine);
	// Changed after construction on purpose: the exporter must have copied the options, so it
	// still reports 2 and not 7.
	mine.LumelSize = 7.f;
	EXPECT_EQ(copy.getOptions().LumelSize, 2.f);
}

TEST_F(ExporterTest, ReportsGoToTheBoxTheListenerAndTheLog)
{
	Ip.SetCurFile("/scenes/town.max");
	VXTEST::CTextLogCapture log;
	// The text holds a printf conversion. It must come out unchanged in the box, the listener and
	// the log, which fails if a message is ever used as a format string.
	exporter(true).outputErrorMessage("50%d");
	ASSERT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(Boxes.Calls[0].Text, "50%d");
	EXPECT_EQ(Boxes.Calls[0].Caption, "Vyx Export");
	EXPECT_EQ(Boxes.Calls[0].Type & VXWIN::MbIconMask, uint32(VXWIN::MbIconWarning));
	EXPECT_EQ(Boxes.Calls[0].Owner, static_cast<void*>(Ip.GetMAXHWnd()));
	EXPECT_EQ(theListener().Text(), "50%d\n");
	EXPECT_TRUE(log.contains("Error in max file " + Ip.GetCurFileName() + " : "));
	EXPECT_TRUE(log.contains("50%d"));

	// Outside dialog mode no box may open, so the count stays at the one call made above, while
	// the listener gains a second line after the first.
	exporter(false).outputWarningMessage("careful");
	EXPECT_EQ(Boxes.Calls.size(), 1u);
	EXPECT_EQ(theListener().Text(), "50%d\ncareful\n");
	EXPECT_TRUE(log.contains("Warning in max file "));
}

TEST_F(ExporterTest, ParametersByName)
{
	Animatable material;
	IParamBlock2* first = material.AddParamBlock(0, "first");
	first->AddParam(1, "fOpacity", TYPE_FLOAT);
	first->SetValue(1, 0, 0.5f);
	first->AddParam(2, "sName", TYPE_STRING);
	first->AddParam(3, "tNames", TYPE_FILENAME_TAB, 2);
	// Only index 1 of the two entries is set; index 0 stays unset and must still be returned, as
	// an empty string, to keep the positions right.
	first->SetValue(3, 0, "a.tga", 1);
	first->AddParam(4, "bFlags", TYPE_BOOL_TAB, 3);
	// The last argument is the index: of the three flags only the one at index 2 becomes true.
	first->SetValue(4, 0, 1, 2);
	first->AddParam(5, "cDiffuse", TYPE_RGBA);
	first->SetValue(5, 0, Point3(1, 0.5, 0));
	// A second parameter of the first one's name, but an int, in a sub-animatable.
	Animatable sub;
	IParamBlock2* subBlock = sub.AddParamBlock(0, "sub");
	subBlock->AddParam(1, "fOpacity", TYPE_INT);
	subBlock->SetValue(1, 0, 3);
	material.AddSubAnim("sub", &sub);

	VXTEST::CTextLogCapture log;
	float f = 0;
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(material, "fOpacity", TYPE_FLOAT, &f, 0));
	EXPECT_EQ(f, 0.5f);
	// An int asked of the float: the warning, then the later int.
	int i = 0;
	// The search meets the float in the first block, logs the mismatch and goes on instead of
	// giving up, so it reaches the int 3 in the sub-animatable.
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(material, "fOpacity", TYPE_INT, &i, 0));
	EXPECT_EQ(i, 3);
	EXPECT_TRUE(
	    log.contains("Invalid type specified for pblock2 value with name 'fOpacity', given type '1', found '0'"));
	// A file name asked of a string; unset reads as empty and counts as found.
	std::string s = "x";
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(material, "sName", TYPE_FILENAME, &s, 0));
	EXPECT_EQ(s, "");
	std::vector<std::string> names;
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(material, "tNames", TYPE_STRING_TAB, &names, 0));
	EXPECT_EQ(names, (std::vector<std::string>{"", "a.tga"}));
	std::vector<bool> flags;
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(material, "bFlags", TYPE_BOOL_TAB, &flags, 0));
	EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));
	Point3 c;
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(material, "cDiffuse", TYPE_RGBA, &c, 0));
	EXPECT_EQ(c, Point3(1, 0.5, 0));
	// Missing names, names of another case and types never compatible leave the value alone.
	f = 9;
	EXPECT_FALSE(CExportVyx::getValueByNameUsingParamBlock2(material, "fopacity", TYPE_FLOAT, &f, 0));
	// The name exists but holds a string, which no float can be read from. Like the wrong-case
	// name above, this must return false and leave f at 9.
	EXPECT_FALSE(CExportVyx::getValueByNameUsingParamBlock2(material, "sName", TYPE_FLOAT, &f, 0));
	EXPECT_EQ(f, 9.f);
}

// A scene file may link sub-animatables in a cycle, reach one by many paths or chain them far
// deeper than the stack: each search ends, finding what lies at the chain's end.
TEST_F(ExporterTest, SearchesBySubAnimatablesEndOnCyclesSharedAndDeepChains)
{
	constexpr int Chain = 200000, Shared = 40;
	std::vector<std::unique_ptr<Animatable>> held;
	// Each animatable is owned through its own pointer, so the raw pointers linked below stay
	// valid while the vector grows.
	const auto add = [&]() { return held.emplace_back(std::make_unique<Animatable>()).get(); };
	Animatable* cycle = add();
	Animatable* other = add();
	cycle->AddSubAnim("other", other);
	other->AddSubAnim("back", cycle);
	cycle->AddSubAnim("self", cycle);
	// Each holds the next twice: 2^40 paths to the last.
	Animatable* shared = add();
	// Both links of each level lead to the same next animatable, so the number of paths doubles
	// per level while the number of objects grows by one. A search that followed every path, not
	// every object, would not end in any useful time.
	for (Animatable *at = shared, *next = nullptr; held.size() < size_t(Shared) + 4; at = next)
	{
		next = add();
		at->AddSubAnim("a", next);
		at->AddSubAnim("b", next);
	}
	Animatable* deep = add();
	Animatable* last = deep;
	// A search that recursed once per link would run out of stack on this chain.
	for (int i = 0; i < Chain; ++i)
	{
		Animatable* next = add();
		last->AddSubAnim("next", next);
		last = next;
	}
	Control roll;
	// What is searched for sits on the last link only, so finding it proves that the whole chain
	// was walked and not cut at some depth.
	last->AddSubAnim("Roll", &roll);
	last->AddParamBlock(0, "p")->AddParam(1, "fSize", TYPE_FLOAT);
	last->GetParamBlock(0)->SetValue(1, 0, 2.5f);

	float f = 0;
	// Neither structure holds fSize or Roll, so the search has to exhaust each one and then report
	// nothing found.
	for (Animatable* a : {cycle, shared})
	{
		EXPECT_FALSE(CExportVyx::getValueByNameUsingParamBlock2(*a, "fSize", TYPE_FLOAT, &f, 0));
		EXPECT_EQ(CExportVyx::getControllerByName(*a, "Roll"), nullptr);
	}
	EXPECT_TRUE(CExportVyx::getValueByNameUsingParamBlock2(*deep, "fSize", TYPE_FLOAT, &f, 0));
	EXPECT_EQ(f, 2.5f);
	EXPECT_EQ(CExportVyx::getControllerByName(*deep, "Roll"), &roll);
}

TEST_F(ExporterTest, ControllersAndModifiers)
{
	Animatable object;
	IParamBlock2* block = object.AddParamBlock(0, "p");
	block->AddParam(1, "fSize", TYPE_FLOAT);
	auto* control = new Control;
	block->SetController(1, 0, control);
	Control named;
	Animatable holder;
	holder.AddSubAnim("Roll", &named);
	object.AddSubAnim("holder", &holder);
	// A controller is found by two routes: as the one set on a parameter of that name, and as a
	// sub-animatable of that name, here two levels down (object, holder, Roll).
	EXPECT_EQ(CExportVyx::getControllerByName(object, "fSize"), control);
	EXPECT_EQ(CExportVyx::getControllerByName(object, "Roll"), &named);
	EXPECT_EQ(CExportVyx::getControllerByName(object, "none"), nullptr);

	IDerivedObject* stack = CreateDerivedObject(mesh());
	auto* skin = new Modifier(Class_ID(9815843, 87654), "Skin");
	stack->AddModifier(new Modifier(Class_ID(1, 2), "Bend"));
	// Skin shares the stack with another modifier, so getModifier has to look through the whole
	// stack and compare class ids.
	stack->AddModifier(skin, 1);
	INode* node = addNode("skinned", stack);
	EXPECT_EQ(CExportVyx::getModifier(*node, Class_ID(9815843, 87654)), skin);
	EXPECT_EQ(CExportVyx::getModifier(*node, Class_ID(256, 0)), nullptr);
	// A node whose object is a bare mesh has no modifier stack; the answer is null.
	EXPECT_EQ(CExportVyx::getModifier(*addNode("plain", mesh()), Class_ID(1, 2)), nullptr);

	EXPECT_TRUE(CExportVyx::isClassIdCompatible(*skin, Class_ID(9815843, 87654)));
	// A class id made of a superclass id and 0 stands for every class of that superclass, so it
	// matches any object-space modifier. With a second part of 1 it is an ordinary id and matches
	// only itself.
	EXPECT_TRUE(CExportVyx::isClassIdCompatible(*skin, Class_ID(OSM_CLASS_ID, 0)));
	EXPECT_FALSE(CExportVyx::isClassIdCompatible(*skin, Class_ID(OSM_CLASS_ID, 1)));
}

TEST_F(ExporterTest, ScriptEvaluation)
{
	float f = 0;
	int i = 0;
	bool b = false;
	// The result pointer must point to the type the last argument names: float, int, bool or
	// INode*. Only ScriptNoResult goes with a null pointer.
	EXPECT_TRUE(CExportVyx::scriptEvaluate("1.5", &f, ScriptFloat));
	EXPECT_EQ(f, 1.5f);
	EXPECT_TRUE(CExportVyx::scriptEvaluate("7", &i, ScriptInt));
	EXPECT_EQ(i, 7);
	EXPECT_TRUE(CExportVyx::scriptEvaluate("true", &b, ScriptBool));
	EXPECT_TRUE(b);
	EXPECT_TRUE(CExportVyx::scriptEvaluate("3", nullptr, ScriptNoResult));
	INode* n = nullptr;
	EXPECT_FALSE(CExportVyx::scriptEvaluate("$nothing_here", &n, ScriptNode));
	EXPECT_FALSE(CExportVyx::scriptEvaluate("this is (not a script", &f, ScriptFloat));
	// The failed evaluation above must not touch its result: f keeps the 1.5 of the first call.
	EXPECT_EQ(f, 1.5f);
}

TEST_F(ExporterTest, Conversions)
{
	CRGBA c;
	// Channels outside 0 to 1 are clamped: 1.2 gives 255 and -0.1 gives 0. In between they are
	// scaled, 0.5 giving 128. The host colour has no alpha, so it comes out opaque.
	CExportVyx::convertColor(c, Color(1.2f, 0.5f, -0.1f));
	EXPECT_EQ(c, CRGBA(255, 128, 0, 255));

	Matrix3 m = RotateZMatrix(0.3f) * TransMatrix(Point3(1, 2, 3));
	CMatrix e;
	CExportVyx::convertMatrix(e, m);
	EXPECT_TRUE(near5(e.getPos(), CVector(1, 2, 3)));
	EXPECT_TRUE(near5(e.getI(), CVector(m.GetRow(0).x, m.GetRow(0).y, m.GetRow(0).z)));
	Matrix3 back;
	CExportVyx::convertMatrix(back, e);
	EXPECT_TRUE(back.Equals(m));
	// The host keeps flags that mark parts of a matrix as identity. A position flag left set here
	// would claim that there is no translation, though the matrix has one.
	EXPECT_EQ(back.GetIdentFlags() & POS_IDENT, 0u);

	CMatrix uv;
	CExportVyx::convertUVMatrix(Matrix3(), uv);
	CMatrix id;
	id.identity();
	for (int k = 0; k < 16; ++k)
		EXPECT_NEAR(uv.get()[k], id.get()[k], 1e-6f);
	// An offset of the host's v moves the engine's v the other way.
	Matrix3 shift;
	shift.SetTrans(Point3(0.25, 0.5, 0));
	CExportVyx::convertUVMatrix(shift, uv);
	EXPECT_TRUE(near5(uv.mulPoint(CVector(0, 0, 0)), CVector(0.25f, -0.5f, 0)));

	CVector scale, pos;
	CQuat rot;
	CExportVyx::decompMatrix(scale, rot, pos,
	                         ScaleMatrix(Point3(2, 3, 4)) * RotateZMatrix(0.5f) * TransMatrix(Point3(5, 6, 7)));
	// The scale gets a wider tolerance than the position. It is applied before the rotation, which
	// is why the rotation below can be compared with that of the unscaled matrix.
	EXPECT_TRUE(near5(scale, CVector(2, 3, 4), 1e-4f));
	EXPECT_TRUE(near5(pos, CVector(5, 6, 7)));
	AffineParts parts;
	decomp_affine(RotateZMatrix(0.5f), &parts);
	// The engine's quaternion has the opposite w and the same z as the host's. Code that passes
	// rotations between the two must keep this sign change.
	EXPECT_NEAR(rot.w, -parts.q.w, 1e-6f);
	EXPECT_NEAR(rot.z, parts.q.z, 1e-6f);
}

TEST_F(ExporterTest, LocalMatrices)
{
	INode* parent = addNode("parent", mesh());
	parent->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	INode* child = addNode("child", mesh(), parent);
	// Node matrices are in world space: the child at (10, 5, 0) under a parent at (10, 0, 0) has
	// the local offset (0, 5, 0). A node directly under the scene root keeps its world matrix as
	// its local one.
	child->SetNodeTM(0, TransMatrix(Point3(10, 5, 0)));
	Matrix3 local;
	CExportVyx::getLocalMatrix(local, *child, 0);
	EXPECT_TRUE(local.Equals(TransMatrix(Point3(0, 5, 0))));
	CExportVyx::getLocalMatrix(local, *parent, 0);
	EXPECT_TRUE(local.Equals(TransMatrix(Point3(10, 0, 0))));
}

TEST_F(ExporterTest, NodeKinds)
{
	INode* box = addNode("box", mesh());
	INode* collision = addNode("wall", mesh());
	CExportVyx::setScriptAppData(*collision, VYX3D_APPDATA_COLLISION, 1);
	INode* dummy = addNode("dummy", new GenericObject(dummyClassID, HELPER_CLASS_ID));
	INode* camera = addNode("camera", new CameraObject);
	INode* empty = addNode("empty", nullptr);
	// The last argument leaves out collision meshes: the wall is a mesh only when it is false. A
	// node without an object is never a mesh.
	EXPECT_TRUE(CExportVyx::isMesh(*box, 0, true));
	EXPECT_FALSE(CExportVyx::isMesh(*collision, 0, true));
	EXPECT_TRUE(CExportVyx::isMesh(*collision, 0, false));
	EXPECT_FALSE(CExportVyx::isMesh(*empty, 0, false));
	EXPECT_TRUE(CExportVyx::isDummy(*dummy, 0));
	EXPECT_FALSE(CExportVyx::isDummy(*empty, 0) || CExportVyx::isDummy(*box, 0));
	EXPECT_TRUE(CExportVyx::isCamera(*camera, 0));
	EXPECT_FALSE(CExportVyx::isCamera(*box, 0));
	CExportVyx::setScriptAppData(*box, VYX3D_APPDATA_VEGETABLE, 2);
	EXPECT_TRUE(CExportVyx::isVegetable(*box));
	EXPECT_FALSE(CExportVyx::isLodCharacter(*box));

	std::vector<INode*> nodes;
	exporter().getObjectNodes(nodes, 0);
	// The node without an object is missing from the list; the others come in the order they were
	// created, the collision mesh included.
	EXPECT_EQ(nodes, (std::vector<INode*>{box, collision, dummy, camera}));
}

TEST_F(ExporterTest, LightMaps)
{
	Mtl plain, lit, multi(MULTI_CLASS_ID);
	lit.AddParamBlock(0, "p")->AddParam(1, "bLightMap", TYPE_BOOL);
	lit.GetParamBlock(0)->SetValue(1, 0, 1);
	// The empty slot comes first and the lightmapped material last, so the search must step over a
	// null sub-material and not stop at the first plain one.
	multi.SetSubMtl(0, nullptr);
	multi.SetSubMtl(1, &plain);
	multi.SetSubMtl(2, &lit);
	INode* a = addNode("a", mesh());
	EXPECT_FALSE(CExportVyx::hasLightMap(*a, 0)); // no material
	a->SetMtl(&plain);
	EXPECT_FALSE(CExportVyx::hasLightMap(*a, 0));
	a->SetMtl(&lit);
	EXPECT_TRUE(CExportVyx::hasLightMap(*a, 0));
	a->SetMtl(&multi);
	EXPECT_TRUE(CExportVyx::hasLightMap(*a, 0));
	// The collision mark wins over the material: the same node, still under the multi-material, no
	// longer counts as lightmapped.
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_COLLISION, 1);
	EXPECT_FALSE(CExportVyx::hasLightMap(*a, 0));
}

TEST_F(ExporterTest, ShapeNames)
{
	INode* plain = addNode("rock", mesh());
	EXPECT_EQ(CExportVyx::getVyxObjectName(*plain), "rock");
	INode* named = addNode("tree", mesh());
	CExportVyx::setScriptAppData(*named, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("shapes/oak.shape"));
	EXPECT_EQ(CExportVyx::getVyxObjectName(*named), "shapes/oak.shape");
	// An empty stored name counts as none, so the node's own name is used again.
	CExportVyx::setScriptAppData(*named, VYX3D_APPDATA_INSTANCE_SHAPE, std::string());
	EXPECT_EQ(CExportVyx::getVyxObjectName(*named), "tree");
	TriObject* object = mesh();
	INode* byObject = addNode("bush", object);
	CExportVyx::setScriptAppData(*object, VYX3D_APPDATA_INSTANCE_SHAPE, std::string("/shapes/bush.shape"));
	// A name stored on the object is reduced to its file name, while one stored on the node, as
	// for the oak above, keeps its folder.
	EXPECT_EQ(CExportVyx::getVyxObjectName(*byObject), "bush.shape");
	auto* particles = new GenericObject(Class_ID(0x58ce2893, 1), GEOMOBJECT_CLASS_ID);
	INode* fire = addNode("fire", particles);
	fire->AddParamBlock(0, "ps")->AddParam(1, "ps_file_name", TYPE_STRING);
	fire->GetParamBlock(0)->SetValue(1, 0, "fx\\fire.ps");
	// The particle system's file parameter gives the name, and its folder is cut off at a
	// backslash too.
	EXPECT_EQ(CExportVyx::getVyxObjectName(*fire), "fire.ps");
}

TEST_F(ExporterTest, LodSetsAndLights)
{
	CExportVyx e = exporter();
	INode* a = addNode("a", mesh());
	INode* b = addNode("b", mesh());
	INode* c = addNode("c", mesh());
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME_COUNT, 3);
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME, std::string("a"));
	// An empty name within the count is skipped and does not end the list: b, which comes after
	// it, is still found.
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME + 1, std::string(""));
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME + 2, std::string("b"));
	CExportVyx::setScriptAppData(*a, VYX3D_APPDATA_LOD_NAME + 3, std::string("c")); // past the count
	std::set<INode*> lods, owners;
	e.getLodNodes(lods);
	EXPECT_EQ(lods, (std::set<INode*>{a, b}));
	e.getLodOwners(a, owners);
	// The owners of a node are the nodes whose list names it; a lists itself, so it is its own
	// owner. Nobody owns c, whose name lies past the count.
	EXPECT_EQ(owners, std::set<INode*>{a});
	owners.clear();
	e.getLodOwners(c, owners);
	EXPECT_TRUE(owners.empty());
	// A count past the ten reserved names reads the ten.
	CExportVyx::setScriptAppData(*b, VYX3D_APPDATA_LOD_NAME_COUNT, 1000000);
	CExportVyx::setScriptAppData(*b, VYX3D_APPDATA_LOD_NAME + 9, std::string("c"));
	CExportVyx::setScriptAppData(*b, VYX3D_APPDATA_LOD_NAME + 10, std::string("a"));
	EXPECT_EQ(CExportVyx::getLodNames(*b), std::vector<std::string>{"c"});

	for (const char* special : {"Sun", "GlobalLight", "(Use VyxLight Modifier)"})
	{
		CExportVyx::setScriptAppData(*c, VYX3D_APPDATA_LM_ANIMATED_LIGHT, std::string(special));
		// These three stored values stand for no animated light of their own and read as an empty
		// name; any other text, such as flicker below, is returned as it is.
		EXPECT_EQ(CExportVyx::getAnimatedLight(*c), "");
	}
	CExportVyx::setScriptAppData(*c, VYX3D_APPDATA_LM_ANIMATED_LIGHT, std::string("flicker"));
	EXPECT_EQ(CExportVyx::getAnimatedLight(*c), "flicker");
	EXPECT_EQ(CExportVyx::getLightGroup(*c), 0);
	CExportVyx::setScriptAppData(*c, VYX3D_APPDATA_LM_LIGHT_GROUP, 2);
	EXPECT_EQ(CExportVyx::getLightGroup(*c), 2);
}

TEST_F(ExporterTest, Cameras)
{
	CExportVyx e = exporter();
	VX3D::CCameraDesc untouched;
	untouched.Fov = 9.f;
	// True when buildCamera left the description alone: the odd Fov of 9 would show any overwrite.
	// Refused are a camera without a target, one of another class id, a node without an object and
	// a mesh.
	auto refused = [&](INode* n)
	{
		VX3D::CCameraDesc info = untouched;
		e.buildCamera(info, *n, 0);
		return info.Fov == 9.f && !info.TargetMode && !info.UseFov;
	};
	EXPECT_TRUE(refused(addNode("free", new CameraObject)));
	EXPECT_TRUE(refused(addNode("other", new CameraObject(Class_ID(0x1001, 0)))));
	EXPECT_TRUE(refused(addNode("none", nullptr)));
	EXPECT_TRUE(refused(addNode("box", mesh())));

	INode* camera = addNode("camera", new CameraObject);
	INode* target = addNode("target", nullptr);
	camera->SetTarget(target);
	camera->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
	target->SetNodeTM(0, TransMatrix(Point3(4, 5, 6)));
	VX3D::CCameraDesc info;
	// Set to a value other than the expected 0, so the check below proves that buildCamera writes
	// the roll.
	info.Roll = 3.f;
	const int live = Animatable::LiveCount();
	e.buildCamera(info, *camera, 0);
	EXPECT_EQ(Animatable::LiveCount(), live); // no temporary left
	EXPECT_TRUE(info.TargetMode && info.UseFov);
	EXPECT_TRUE(near5(info.Pos, CVector(1, 2, 3)));
	EXPECT_TRUE(near5(info.TargetPos, CVector(4, 5, 6)));
	EXPECT_EQ(info.Roll, 0.f);
	// The field of view is in radians: 0.785398 is a quarter of pi, or 45 degrees.
	EXPECT_NEAR(info.Fov, 0.785398f, 1e-6f);
}

TEST(ExportNumbers, EnglishTextsWhateverTheLocale)
{
	// Under a locale with a decimal comma, the C library's own conversions would stop at the point
	// of 2.25e1 and write 0.1 with a comma. The functions below must do neither, yet they accept a
	// comma as the decimal sign on input.
	VX_WITH_COMMA_LOCALE(comma);
	float v = 0;
	EXPECT_TRUE(toFloatEnglish("1,5", v));
	EXPECT_EQ(v, 1.5f);
	EXPECT_TRUE(toFloatEnglish(" 2.25e1", v));
	EXPECT_EQ(v, 22.5f);
	v = 4;
	// On text that is no number the two-argument form returns false and keeps v, while the
	// one-argument form has only 0 to return, so its caller cannot tell an error from a real zero.
	EXPECT_FALSE(toFloatEnglish("abc", v));
	EXPECT_EQ(v, 4.f);
	EXPECT_EQ(toFloatEnglish("abc"), 0.f);
	EXPECT_EQ(toFloatEnglish("0,5"), 0.5f);
	EXPECT_EQ(toStringEnglish(1000.f), "1000");
	EXPECT_EQ(toStringEnglish(0.1f), "0.1");
	// Floats are written with six significant digits, so 1234567 is rounded and does not survive a
	// round trip through text.
	EXPECT_EQ(toStringEnglish(1234567.f), "1.23457e+06");
	EXPECT_EQ(toStringEnglish(-12), "-12");
}
