/*
 * Checks the text scene format by writing a scene, reading it back and comparing the text from
 * before with the text from after. A shared fixture loads the plug-in that supplies a saved object
 * class, empties the scene and, when asked, fills it with a scene rich in edge cases. The damage
 * tests swap single lines of that text, found by how they begin, and expect an error that names
 * the line while the scene stays unchanged. The rest covers how a save reaches the disk, merging
 * from a script, and classes whose plug-in is not loaded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>

#include "host/scene_file.h"
#include "host/sdk.h"

namespace
{
// The same two numbers as in the plug-in's descriptor; CreateInstance finds the class by them.
constexpr Class_ID SavedClass(0x5a7e0b1, 0x1);
constexpr Class_ID ExportData(0x04d64858, 0x16d1751d);

// The interface and the frame rate are shared by all tests of the process, so each test starts
// from a reset scene and puts the old rate back.
class HostSceneFile : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string error;
		Lib = CPluginLibrary::Load(VYX_TEST_SAVED_OBJECT, &error);
		ASSERT_TRUE(Lib) << error;
		Ip = GetCOREInterface();
		Ip->ResetScene();
		OldRate = GetFrameRate();
	}
	void TearDown() override
	{
		// buildScene sets the rate to 25, which would otherwise leak into later tests.
		SetFrameRate(OldRate);
		Ip->ResetScene(); // the plug-in's objects go before the plug-in
		// Script values are collected while the library is still loaded, for the same reason as
		// the scene's objects: code they need may live in it.
		collectValues();
		Lib.reset();
	}

	// Nothing checks the cast, so F has to match the signature the plug-in exports under that
	// name.
	template <class F> F fn(const char* name) { return reinterpret_cast<F>(Lib->Symbol(name)); }

	// Builds the same mesh on each call, so a test can compare a loaded mesh with a fresh one. The
	// numbers are picked to be hard to print and read back.
	Mesh triangleMesh()
	{
		Mesh m;
		m.setNumVerts(4);
		// 0.1 and 1/3 have no exact binary form, -0.0 equals 0 but has a sign, 1e-40 is a denormal
		// and 3.4e38 lies just under the largest float. A writer with too few digits changes at
		// least one of them.
		m.verts = {Point3(0, 0, 0), Point3(0.1, -0.0, 1e-40), Point3(3.4e38, 1.0f / 3, -7), Point3(1, 1, 1)};
		m.setNumFaces(2);
		m.faces[0].setVerts(0, 1, 2);
		// Sets the highest and the lowest bit, so a smoothing group handled as a signed number
		// would show.
		m.faces[0].setSmGroup(0x80000001u);
		// The largest value that fits 16 bits.
		m.faces[0].setMatID(65535);
		m.faces[1].setVerts(2, 3, 0);
		m.faces[1].setEdgeVisFlags(1, 0, 1);
		m.faces[1].Hide();
		m.setMapSupport(0);
		m.setNumMapVerts(0, 1);
		m.Map(0).tv[0] = Point3(1, 0.5, 0.25);
		// A channel far above the others, so that the channel's number has to be kept and can't be
		// taken from its place in the file.
		m.setMapSupport(99);
		m.setNumMapVerts(99, 2);
		m.Map(99).tv = {Point3(0.5, 0.5, 0), Point3(1, 0, 0)};
		m.Map(99).tf[1] = TVFace(1, 0, 1);
		// The hidden alpha channel, below channel 0.
		m.setMapSupport(MAP_ALPHA);
		m.setNumMapVerts(MAP_ALPHA, 2);
		m.Map(MAP_ALPHA).tv = {Point3(1, 1, 1), Point3(0.25, 0.25, 0.25)};
		m.Map(MAP_ALPHA).tf[0] = TVFace(0, 1, 1);
		m.faceSel.Set(1);
		// Edges count three to a face, so edge 4 is edge 1 of face 1: 1 * 3 + 1.
		m.edgeSel.Set(4);
		m.selLevel = MESH_FACE;
		return m;
	}

	// A scene with every kind of record the format holds.
	void buildScene()
	{
		auto* bitmap = new BitmapTex;
		bitmap->SetName("Wall");
		bitmap->SetMapName("maps/wall \"old\".tga");
		bitmap->MapChannel = 3;
		// Each axis gets a different mode, so swapped or merged flags would show when the tiling
		// is compared.
		bitmap->Tiling = U_WRAP | V_MIRROR;
		bitmap->UVTransform = RotateZMatrix(0.3f) * TransMatrix(Point3(0.25, 0.5, 0));
		auto* mix = new Texmap(Class_ID(0x230, 0));
		mix->SetName("Mix");
		mix->SetSubTexmap(0, nullptr);
		// The mix is map 0 and refers to the bitmap, map 1, so the reader meets an index whose map
		// it has not read yet. The empty slot 0 is written as -1.
		mix->SetSubTexmap(1, bitmap);
		Ip->SceneMaps().emplace_back(mix); // the mix's sub-map comes after it
		Ip->SceneMaps().emplace_back(bitmap);

		auto* multi = new Mtl(MULTI_CLASS_ID);
		multi->SetName("Multi");
		auto* stone = new Mtl;
		stone->SetName("Stone");
		stone->Diffuse = Color(0.2f, 0.3f, 0.4f);
		stone->SetSubTexmap(ID_DI, bitmap);
		stone->SetSubTexmap(ID_OP, mix);
		multi->SetSubMtl(0, stone);
		// The same material sits in slots 0 and 2; after a load both slots must again hold one
		// object, not two equal ones.
		multi->SetSubMtl(2, stone); // slot 1 stays empty
		// A block of an older version that no post-load step converted.
		auto* old = new IParamBlock(1);
		old->Values().AddParam(0, "", TYPE_RGBA);
		old->Values().AddParam(1, "", TYPE_RGBA);
		old->Values().SetValue(1, 0, Point3(0.25f, 0.5f, 1));
		stone->SetOldParamBlock(0, old);
		// One parameter for each value type the block is tested with, single values first and
		// tables from id 14 on.
		IParamBlock2* pb = stone->AddParamBlock(0, "params");
		pb->AddParam(1, "fOpacity", TYPE_FLOAT);
		pb->AddParam(2, "iCount", TYPE_INT);
		pb->AddParam(3, "bLit", TYPE_BOOL);
		pb->AddParam(4, "cColour", TYPE_RGBA);
		pb->AddParam(5, "pAt", TYPE_POINT3);
		pb->AddParam(6, "aTurn", TYPE_ANGLE);
		pb->AddParam(7, "fFrac", TYPE_PCNT_FRAC);
		pb->AddParam(8, "wSize", TYPE_WORLD);
		pb->AddParam(9, "sName", TYPE_STRING);
		pb->AddParam(10, "sUnset", TYPE_STRING);
		pb->AddParam(11, "fFile", TYPE_FILENAME);
		pb->AddParam(12, "tMap", TYPE_TEXMAP);
		pb->AddParam(13, "nNode", TYPE_INODE);
		pb->AddParam(14, "fTab", TYPE_FLOAT_TAB, 3);
		pb->AddParam(15, "iTab", TYPE_INT_TAB, 0);
		// A table with no entries, which must come back with a count of 0.
		pb->AddParam(16, "sTab", TYPE_STRING_TAB, 3);
		pb->AddParam(17, "tTab", TYPE_TEXMAP_TAB, 2);
		pb->SetValue(1, 0, 0.1f);
		// The smallest int, spelt as a subtraction because the literal 2147483648 does not fit an
		// int.
		pb->SetValue(2, 0, -2147483647 - 1);
		pb->SetValue(3, 0, 1);
		pb->SetValue(4, 0, Point3(1, 0.5, 0));
		pb->SetValue(5, 0, Point3(-1e-30, 2, 3));
		pb->SetValue(6, 0, float(M_PI));
		pb->SetValue(7, 0, 0.5f);
		pb->SetValue(8, 0, 1e30f);
		// Holds a line break, quotes and a final backslash, each of which has to be escaped to
		// stay inside one quoted line.
		pb->SetValue(9, 0, "line one\nline \"two\" \\");
		// Set to empty on purpose: parameter 10 is never set, and the load must keep the two
		// apart.
		pb->SetValue(11, 0, "");
		pb->SetValue(12, 0, mix);
		// The last argument is the index in the table, so only entry 2 of the three is set, to a
		// negative zero.
		pb->SetValue(14, 0, -0.0f, 2);
		pb->SetValue(16, 0, "b", 1);
		pb->SetValue(17, 0, bitmap, 1);
		Ip->SceneMaterials().emplace_back(multi);
		Ip->SceneMaterials().emplace_back(stone);

		// Nodes: a tree with every flag, objects of every kind.
		INode* box = Ip->CreateObjectNode(nullptr);
		auto* geom = new GenericGeomObject(Class_ID(0x10, 0), GEOMOBJECT_CLASS_ID);
		geom->SetMesh(triangleMesh());
		box->SetObjectRef(geom);
		box->SetName("Box01");
		box->SetNodeTM(0, RotateXMatrix(1.25f) * TransMatrix(Point3(10, -20, 30.5)));
		// The negative scale mirrors the object, which a split into rotation and positive scale
		// could not hold.
		box->SetObjOffset(ScaleMatrix(Point3(-1, 2, 0.5)));
		box->SetMtl(multi);
		box->SetWireColor(0xff8040);
		box->Hide(TRUE);
		box->SetSelected(true);
		// The node takes the block over and frees it with the SDK's allocator, so it has to come
		// from MAX_malloc and not from new.
		char* data = static_cast<char*>(MAX_malloc(40));
		// Multiples of 7 run past 127 from index 19 on (19 * 7 = 133), so bytes with the high bit
		// set are covered too.
		for (int i = 0; i < 40; ++i)
			data[i] = char(i * 7);
		box->AddAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b2, 40, data);
		// A chunk with an id and no bytes, to show that a length of 0 is kept.
		box->AddAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b3, 0, MAX_malloc(0));

		auto* tri = CreateNewTriObject();
		tri->mesh = triangleMesh();
		INode* child = Ip->CreateObjectNode(tri);
		child->SetName("Child 'quoted'");
		box->AttachChild(child);
		child->Freeze(TRUE);
		child->SetCastShadows(FALSE);
		child->SetRcvShadows(FALSE);
		child->SetMtl(stone);

		auto* shape = new ShapeObject;
		// One open curve with points and one closed curve without any.
		shape->Curves.resize(2);
		shape->Curves[0].Points = {Point3(0, 0, 0), Point3(1, 2, 3)};
		shape->Curves[1].Closed = true;
		INode* line = Ip->CreateObjectNode(shape);
		line->SetName("Line01");
		child->AttachChild(line);

		auto* camera = new GenericObject(Class_ID(0x1001, 0), CAMERA_CLASS_ID);
		// The block's id is 2 but its index is 0, and the calls below use the index.
		camera->AddParamBlock(2, "camera")->AddParam(1, "fov", TYPE_ANGLE);
		camera->GetParamBlock(0)->SetValue(1, 0, 0.785f);
		INode* cam = Ip->CreateObjectNode(camera);
		cam->SetName("Camera01");
		cam->SetTarget(line);

		// Animation: a keyed parameter, a keyed transform, the scene's rate and colours.
		auto* fov = new Control(LININTERP_FLOAT_CLASS_ID);
		// Two keys 480 ticks apart, 0.5 to 1.5, repeated after the last by the loop set below. The
		// load test relies on these numbers.
		for (auto [t, v] : {std::pair{0, 0.5f}, {480, 1.5f}})
		{
			ILinFloatKey k;
			k.time = t, k.val = v, k.flags = 0x400;
			fov->SetKey(k);
		}
		fov->SetORT(ORT_LOOP, ORT_AFTER);
		camera->GetParamBlock(0)->SetController(1, 0, fov);
		auto* prs = new Control(PRS_CONTROL_CLASS_ID);
		auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
		ILinPoint3Key p0, p1;
		p1.time = 192, p1.val = Point3(1, -2, 1.0f / 3);
		// p0 keeps its default time and value, which gives a start at 0 for the halfway check at
		// time 96.
		pos->SetKey(p0);
		pos->SetKey(p1);
		auto* rot = new Control(LININTERP_ROTATION_CLASS_ID);
		ILinRotKey r;
		// A key before time 0, with an axis of unit length: 0.36 + 0.64 = 1.
		r.time = -96, r.val = QFromAngAxis(0.7f, Point3(0, 0.6f, 0.8f));
		rot->SetKey(r);
		auto* scale = new Control(LININTERP_SCALE_CLASS_ID);
		ILinScaleKey sk;
		sk.val = ScaleValue(Point3(2, 1, 0.5f), QFromAngAxis(0.2f, Point3(1, 0, 0)));
		scale->SetKey(sk);
		prs->SetPositionController(pos);
		prs->SetRotationController(rot);
		prs->SetScaleController(scale);
		prs->SetInheritanceFlags(INHERIT_SCL_Y);
		prs->SetTimeRange(Interval(-96, 960));
		line->SetTMController(prs);
		auto* spot = new GenLight(Class_ID(0x77, 0), TDIR_LIGHT);
		spot->GetExclusionList().Append(box);
		// An empty entry in the exclusion list must keep its place, so the list still counts two
		// after a load.
		spot->GetExclusionList().Append(nullptr);
		spot->GetExclusionList().SetFlag(NT_INCLUDE);
		spot->GetParamBlock(0)->SetValue(GenLight::PProjMap, 0, bitmap);
		// A controller without keys, to cover a key count of 0.
		spot->GetParamBlock(0)->SetController(GenLight::PColor, 0, new Control(LININTERP_POSITION_CLASS_ID));
		Ip->CreateObjectNode(spot)->SetName("Spot");
		auto image = std::make_unique<Bitmap>(2, 1);
		// 16-bit channels, one with its top bit set, so that a narrowing to 8 bits or a signed
		// reading would be seen.
		BMM_Color_64 px[2] = {{0xffff, 0x1234, 0, 0x8001}, {1, 2, 3, 4}};
		image->PutPixels(0, 0, 2, px);
		// The bitmap takes the image over; the local pointer is empty from here on.
		bitmap->SetBitmap(std::move(image));
		auto* lens = new CameraObject;
		lens->GetParamBlock(0)->SetValue(1, 0, 1.25f);
		Ip->CreateObjectNode(lens)->SetName("Lens");
		SetFrameRate(25);
		// Parts above 1 and below 0 must come back unclamped.
		Ip->SetAmbient(0, Point3(1.2f, 0.5f, -0.1f));
		Ip->SetBackGround(0, Point3(0.1f, 0.2f, 0.3f));

		auto* base = CreateNewTriObject();
		base->mesh = triangleMesh();
		auto* skinned = CreateDerivedObject(base);
		auto* skin = new ISkinModifier;
		skin->SetName("Skin \"main\"");
		skinned->AddModifier(skin);
		// Modifiers go in at positions 0 to 3 in the order skin, bend, physique, morph; the load
		// test finds them by these positions.
		auto* bend = new Modifier(Class_ID(0x11, 0), "Bend");
		bend->DisableMod();
		bend->AddParamBlock(0, "bend")->AddParam(1, "angle", TYPE_FLOAT);
		skinned->AddModifier(bend, 1);
		auto* phy = new IPhysiqueModifier;
		skinned->AddModifier(phy, 2);
		auto* morph = new MorphR3;
		skinned->AddModifier(morph, 3);
		INode* skinNode = Ip->CreateObjectNode(skinned);
		skinNode->SetName("Skinned");
		// Slots 0, 1 and 2 are the line, nothing and the box. The vertex weights refer to slots by
		// index, so the empty one must stay or the links to slot 2 would point elsewhere.
		skin->AddBone(line, RotateZMatrix(0.5f));
		skin->AddBoneSlot(TransMatrix(Point3(1, 2, 3))); // a bone deleted since
		skin->AddBone(box, Matrix3());
		ISkinModifier::CContext& sc = skin->NodeContext(skinNode);
		// Point 0 has two bones, point 1 none and point 2 one with a weight of 1/3, which does not
		// add up to 1 and must not be normalised.
		sc.Points.resize(3);
		sc.Points[0].Bones = {{0, 0.25f}, {2, 0.75f}};
		sc.Points[2].Bones = {{2, 1.f / 3}};
		phy->AddBone(child, ScaleMatrix(Point3(2, 2, 2)));
		phy->AddBone(box, TransMatrix(Point3(0, 0, -1)));
		IPhysiqueModifier::CNodeData& pd = phy->NodeData(skinNode);
		pd.InitTM = TransMatrix(Point3(5, 0, 0));
		pd.Vertices.resize(3);
		// Three cases: a rigid vertex, which may have one link only, a blended and locked one with
		// two links, and a blended one with none.
		pd.Vertices[0].Links = {{1, 1.f}};
		pd.Vertices[1].Blended = true;
		pd.Vertices[1].Locked = true;
		pd.Vertices[1].Links = {{0, 0.5f}, {1, 0.5f}};
		pd.Vertices[2].Blended = true;
		morph->SetChannelTarget(0, child);
		// 99 is the highest channel; the damage test shows 100 being refused.
		morph->SetChannelTarget(99, box);
		auto* weight = new Control(HYBRIDINTERP_FLOAT_CLASS_ID);
		IBezFloatKey w0, w1;
		// The two tangents and the step flag differ from the defaults, so a lost field changes the
		// written text.
		w0.val = 10, w0.intan = -0.5f, w0.outtan = 1.f / 3, w0.flags = BEZKEY_STEP << BEZKEY_OUTTYPESHIFT;
		w1.time = 960, w1.val = 100;
		weight->SetKey(w0), weight->SetKey(w1);
		morph->ChannelBlock(99)->SetController(0, 0, weight);
		auto* turn = new Control(TCBINTERP_ROTATION_CLASS_ID);
		ITCBRotKey t0;
		t0.val = AngAxis(Point3(0, 1, 0), -2.5f), t0.tens = 0.25f, t0.cont = -1, t0.bias = 0.5f, t0.easeIn = 1e-3f,
		t0.easeOut = 0.75f;
		turn->SetKey(t0);
		morph->ChannelBlock(5)->SetController(0, 0, turn); // any controller class is kept
		auto* notes = new DefNoteTrack;
		// Quotes and a line break inside a note, then an empty entry, then a note with empty text.
		// The three have to stay distinct and in order.
		notes->AddNote(new NoteKey(-160, "lspawn sword \"Bip01 R Hand\"\nwkill fx", 3));
		notes->AddNote(nullptr);
		notes->AddNote(new NoteKey(4800, ""));
		skinNode->AddNoteTrack(notes);
		box->AddNoteTrack(new DefNoteTrack(Class_ID(0x123, 4)));

		// Named sub-animatables of every kind the file can name, hand-set normals, the library.
		auto* holder = new Animatable;
		holder->AddParamBlock(3, "held")->AddParam(1, "fHeld", TYPE_FLOAT);
		// Objects made just for this tree are adopted, while those the scene already holds
		// elsewhere are only added.
		holder->AdoptSubAnim("Roll", new Control(LININTERP_FLOAT_CLASS_ID));
		holder->AddSubAnim("back", holder); // a cycle is written as none
		box->AdoptSubAnim("holder", holder);
		box->AddSubAnim("stone", stone);
		box->AddSubAnim("wall", bitmap);
		box->AddSubAnim("line", line);
		box->AddSubAnim("gone", nullptr);
		// Vertex 2 is given before vertex 0, and the load test expects that order back.
		tri->mesh.setSpecifiedNormal(2, Point3(0, 0.6f, -0.8f));
		tri->mesh.setSpecifiedNormal(0, Point3(1, 0, 0));
		Ip->GetMaterialLibrary().Add(multi);
		Ip->GetMaterialLibrary().Add(bitmap);

		// The void pointer was made from an Animatable pointer in the plug-in's Create, so it goes
		// back to that type before the step down to Object. A direct cast to Object would be wrong
		// wherever the two addresses differ.
		auto* saved = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(GEOMOBJECT_CLASS_ID, SavedClass)));
		// This macro needs a function that returns void, and a failure ends buildScene only, not
		// the test that called it.
		ASSERT_NE(saved, nullptr);
		const int values[] = {1, -2, 0x7fffffff};
		fn<void (*)(Object*, const char*, const int*, int)>("savedObjectSet")(saved, "kept in chunks", values, 3);
		Ip->CreateObjectNode(saved)->SetName("Saved");
		// A node with no object at all, which must not gain one on loading.
		Ip->CreateObjectNode(nullptr)->SetName("Empty");
	}

	// Reads straight from the string: "scene.vxs" is only the name that error messages carry, and
	// no such file needs to exist. The caller's string is overwritten on success as well.
	bool read(const std::string& text, bool merge, std::string* error = nullptr)
	{
		std::string e;
		bool ok = ReadSceneText(Ip, text, "scene.vxs", merge, &e);
		if (error)
			*error = e;
		return ok;
	}

	std::unique_ptr<CPluginLibrary> Lib;
	Interface* Ip = nullptr;
	int OldRate = 30;
};

// Copies the text with one line, counted from 1, replaced. Each line of the text has to end in a
// newline. A number that matches no line, such as the -1 from lineOf, gives the text back
// unchanged, and a test that expects a refusal then fails.
std::string withLine(const std::string& text, int line, const std::string& replacement)
{
	std::string out;
	int n = 1;
	size_t at = 0;
	while (at < text.size())
	{
		size_t nl = text.find('\n', at);
		std::string l = text.substr(at, nl - at);
		out += (n == line ? replacement : l) + "\n";
		at = nl + 1;
		++n;
	}
	return out;
}

// Gives the line without its newline. The number just past the last line gives an empty string,
// which lineWith below uses as its end mark.
std::string lineText(const std::string& text, int line)
{
	size_t at = 0;
	for (int n = 1; n < line && at != std::string::npos; ++n)
		at = text.find('\n', at) + 1;
	return text.substr(at, text.find('\n', at) - at);
}

// Finds the line whose text after the indentation begins with start, skipping nth earlier matches:
// nth 1 gives the second. The result counts from 1, or is -1 when there is no such line.
int lineOf(const std::string& text, const std::string& start, int nth = 0)
{
	int n = 1;
	size_t at = 0;
	while (at < text.size())
	{
		size_t nl = text.find('\n', at);
		std::string l = text.substr(at, nl - at);
		size_t first = l.find_first_not_of(' ');
		// nth-- stands last so that it counts down only on lines that match.
		if (first != std::string::npos && l.compare(first, start.size(), start) == 0 && nth-- == 0)
			return n;
		at = nl + 1;
		++n;
	}
	return -1;
}
} // namespace

namespace
{
// The observer is a plain function with no state of its own, so its records go to this variable
// and have to be cleared before use.
std::vector<std::string> SyncSteps;
void recordSyncStep(const char* step, const std::string& path)
{
	SyncSteps.push_back(std::string(step) + " " + path);
}
} // namespace

TEST_F(HostSceneFile, SaveSyncsTheFileBeforeItsRenameAndTheFolderAfter)
{
	buildScene();
	std::string error;
	SyncSteps.clear();
	SetHostFileSyncObserver(recordSyncStep);
	const bool saved = SaveSceneFile(Ip, "synced.vxs", &error);
	// Taken off before the first assertion, since a failed ASSERT leaves the test at once and
	// would keep the observer for later tests.
	SetHostFileSyncObserver(nullptr);
	ASSERT_TRUE(saved) << error;
	// The contents reach the disk before the new name does, so a crash can't leave the scene's
	// name on a half-written file. The folder is synced last because the rename itself is an entry
	// in the folder.
	EXPECT_EQ(SyncSteps, (std::vector<std::string>{"sync synced.vxs.tmp0", "rename synced.vxs", "folder ."}));
}

// The save writes through a file made for it: a user's file or a link, dangling or not, at a
// temporary name beside the scene stays as it was, and nothing of the save is left beside it.
TEST_F(HostSceneFile, SaveNeverWritesThroughAFileOrLinkBesideTheScene)
{
	namespace fs = std::filesystem;
	buildScene();
	const std::string text = WriteSceneText(Ip);
	// Binary mode, so the bytes are compared as they lie on disk.
	const auto slurp = [](const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	};
	std::ofstream("other.txt") << "another file";
	// Each case puts something at a name the save might use beside the scene. The tmp0 names are
	// the ones the save picks first, as the sync test shows, so there it has to move on to another
	// name.
	const struct
	{
		const char* Scene;
		const char* Beside;
		const char* LinkTo; // none: a file of the user's
	} cases[] = {{"mine.vxs", "mine.vxs.tmp", nullptr},
	             {"link.vxs", "link.vxs.tmp", "other.txt"},
	             {"first.vxs", "first.vxs.tmp0", nullptr},
	             {"dangling.vxs", "dangling.vxs.tmp0", "made.txt"}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Beside);
		if (c.LinkTo)
			fs::create_symlink(c.LinkTo, c.Beside);
		else
			std::ofstream(c.Beside) << "my notes";
		std::string error;
		ASSERT_TRUE(SaveSceneFile(Ip, c.Scene, &error)) << error;
		// The scene has to be a plain file of its own, not a link that was moved into place.
		EXPECT_FALSE(fs::is_symlink(c.Scene));
		EXPECT_EQ(slurp(c.Scene), text);
		if (c.LinkTo)
			EXPECT_EQ(fs::read_symlink(c.Beside), c.LinkTo);
		else
			EXPECT_EQ(slurp(c.Beside), "my notes");
		EXPECT_EQ(slurp("other.txt"), "another file");
		// Writing through the dangling link would have created its target.
		EXPECT_FALSE(fs::exists("made.txt"));
		for (const auto& e : fs::directory_iterator("."))
		{
			const std::string name = e.path().filename().string();
			// rfind with position 0 tests for a prefix. A name that begins with "mine.vxs." and is
			// not the file placed there would be a temporary left behind.
			EXPECT_TRUE(name.rfind(std::string(c.Scene) + ".", 0) != 0 || name == c.Beside) << name;
		}
		// Clears the case's files, so the next one starts with only other.txt.
		fs::remove(c.Scene);
		fs::remove(c.Beside);
	}
	fs::remove("other.txt");
}

// Compares the whole text first, then single fields. The text alone would miss a value that the
// writer and the reader both drop, since it would be absent both times.
TEST_F(HostSceneFile, SaveThenLoadKeepsEveryField)
{
	buildScene();
	std::string text = WriteSceneText(Ip);
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, "scene.vxs", &error)) << error;
	// Emptied so that what is checked below can only come from the file.
	Ip->ResetScene();
	ASSERT_TRUE(LoadSceneFile(Ip, "scene.vxs", &error)) << error;
	EXPECT_EQ(Ip->GetCurFileName(), "scene.vxs");
	// Every field the writer knows comes back: the scene writes the same text again.
	EXPECT_EQ(WriteSceneText(Ip), text);

	INode* box = Ip->GetINodeByName("Box01");
	ASSERT_NE(box, nullptr);
	// A tolerance of 0: the transform must be exactly the same, not merely close.
	EXPECT_TRUE(box->GetNodeTM(0).Equals(RotateXMatrix(1.25f) * TransMatrix(Point3(10, -20, 30.5)), 0));
	EXPECT_TRUE(box->IsHidden() && box->Selected() && !box->IsFrozen());
	EXPECT_EQ(box->GetWireColor(), 0xff8040u);
	AppDataChunk* c = box->GetAppDataChunk(ExportData, UTILITY_CLASS_ID, 0x7b2);
	ASSERT_NE(c, nullptr);
	ASSERT_EQ(c->length, 40u);
	// 39 * 7 = 273, which wraps to 17 in a char.
	EXPECT_EQ(static_cast<char*>(c->data)[39], char(39 * 7));
	auto* geom = dynamic_cast<GenericGeomObject*>(box->GetObjectRef());
	ASSERT_NE(geom, nullptr);
	EXPECT_EQ(geom->ClassID(), Class_ID(0x10, 0));
	EXPECT_TRUE(geom->mesh == triangleMesh());
	// The mesh comparison can't show this, as -0 and 0 compare equal.
	EXPECT_TRUE(std::signbit(geom->mesh.verts[1].y)); // -0 keeps its sign
	EXPECT_EQ(geom->mesh.verts[1].z, 1e-40f);         // a denormal reads back exactly
	EXPECT_EQ(geom->mesh.verts[2].y, 1.0f / 3);
	EXPECT_EQ(geom->mesh.faceSel.NumberSet(), 1);
	EXPECT_EQ(geom->mesh.faces[0].getMatID(), 65535);

	Mtl* multi = box->GetMtl();
	ASSERT_NE(multi, nullptr);
	ASSERT_EQ(multi->NumSubMtls(), 3);
	EXPECT_EQ(multi->GetSubMtl(1), nullptr);
	Mtl* stone = multi->GetSubMtl(0);
	// Compares addresses: one shared material, not two copies.
	EXPECT_EQ(stone, multi->GetSubMtl(2));
	EXPECT_EQ(Ip->GetINodeByName("Child 'quoted'")->GetMtl(), stone);
	auto* bitmap = dynamic_cast<BitmapTex*>(stone->GetSubTexmap(ID_DI));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_STREQ(bitmap->GetMapName(), "maps/wall \"old\".tga");
	EXPECT_EQ(bitmap->GetMapChannel(), 3);
	EXPECT_EQ(bitmap->GetTextureTiling(), U_WRAP | V_MIRROR);
	Texmap* mix = stone->GetSubTexmap(ID_OP);
	EXPECT_EQ(mix->GetSubTexmap(0), nullptr);
	EXPECT_EQ(mix->GetSubTexmap(1), bitmap);
	IParamBlock* old = stone->GetOldParamBlock(0);
	ASSERT_NE(old, nullptr);
	EXPECT_EQ(old->GetVersion(), 1u);
	Point3 oldColour;
	// GetValue narrows the interval it is given, so it starts as wide as it can be.
	Interval oldValid = FOREVER;
	ASSERT_TRUE(old->Values().GetValue(1, 0, oldColour, oldValid));
	EXPECT_EQ(oldColour, Point3(0.25f, 0.5f, 1));
	IParamBlock2* pb = stone->GetParamBlock(0);
	EXPECT_EQ(pb->GetFloat(1), 0.1f);
	EXPECT_EQ(pb->GetInt(2), -2147483647 - 1);
	EXPECT_STREQ(pb->GetStr(9), "line one\nline \"two\" \\");
	EXPECT_EQ(pb->GetStr(10), nullptr); // unset stays unset
	EXPECT_STREQ(pb->GetStr(11), "");   // set to empty stays set
	EXPECT_EQ(pb->GetTexmap(12), mix);
	EXPECT_EQ(pb->Count(15), 0);
	EXPECT_EQ(pb->GetStr(16, 0, 0), nullptr);
	EXPECT_STREQ(pb->GetStr(16, 0, 1), "b");
	EXPECT_EQ(pb->GetTexmap(17, 0, 1), bitmap);

	EXPECT_EQ(Ip->GetINodeByName("Camera01")->GetTarget(), Ip->GetINodeByName("Line01"));
	// Controllers, the frame rate and the colours.
	EXPECT_EQ(GetFrameRate(), 25);
	Interval valid = FOREVER;
	EXPECT_EQ(Ip->GetAmbient(0, valid), Point3(1.2f, 0.5f, -0.1f));
	EXPECT_EQ(Ip->GetBackGround(0, valid), Point3(0.1f, 0.2f, 0.3f));
	IParamBlock2* cpb = Ip->GetINodeByName("Camera01")->GetObjectRef()->GetParamBlock(0);
	Control* fov = cpb->GetController(1);
	ASSERT_NE(fov, nullptr);
	EXPECT_EQ(fov->GetORT(ORT_AFTER), ORT_LOOP);
	EXPECT_EQ(fov->Keys()[1].Flags, 0x400u);
	// The keys end at 480, so time 720 loops back to 240, halfway from 0.5 to 1.5, which is 1.
	EXPECT_NEAR(cpb->GetFloat(1, 720), 1.f, 1e-6); // looped back to the middle
	Control* prs = Ip->GetINodeByName("Line01")->GetTMController();
	ASSERT_NE(prs, nullptr);
	EXPECT_EQ(prs->ClassID(), PRS_CONTROL_CLASS_ID);
	EXPECT_EQ(prs->GetInheritanceFlags(), INHERIT_SCL_Y);
	EXPECT_EQ(prs->GetTimeRange(), Interval(-96, 960));
	ASSERT_NE(prs->GetScaleController(), nullptr);
	EXPECT_EQ(prs->GetRollController(), nullptr);
	Point3 p;
	prs->GetPositionController()->GetValue(96, &p, valid);
	// Time 96 is half of 192, so the value is half of (1, -2, 1/3).
	EXPECT_EQ(p, Point3(0.5f, -1, 1.0f / 6));
	// Lights, cameras and images.
	auto* spot = dynamic_cast<GenLight*>(Ip->GetINodeByName("Spot")->GetObjectRef());
	ASSERT_NE(spot, nullptr);
	EXPECT_EQ(spot->Type(), TDIR_LIGHT);
	ASSERT_EQ(spot->GetExclusionList().Count(), 2);
	EXPECT_EQ(spot->GetExclusionList()[0], box);
	EXPECT_TRUE(spot->GetExclusionList().TestFlag(NT_INCLUDE));
	EXPECT_EQ(spot->GetProjMap(), bitmap);
	ASSERT_NE(bitmap->GetBitmap(0), nullptr);
	BMM_Color_64 px[2];
	ASSERT_EQ(bitmap->GetBitmap(0)->GetPixels(0, 0, 2, px), 2);
	EXPECT_EQ(px[0].g, 0x1234);
	EXPECT_EQ(px[0].a, 0x8001);
	EXPECT_EQ(px[1].r, 1);
	auto* lens = dynamic_cast<CameraObject*>(Ip->GetINodeByName("Lens")->GetObjectRef());
	ASSERT_NE(lens, nullptr);
	EXPECT_EQ(lens->GetFOV(0, valid), 1.25f);
	EXPECT_EQ(Ip->GetINodeByName("Line01")->GetParentNode(), Ip->GetINodeByName("Child 'quoted'"));
	INode* skinNode = Ip->GetINodeByName("Skinned");
	auto* d = dynamic_cast<IDerivedObject*>(skinNode->GetObjectRef());
	ASSERT_NE(d, nullptr);
	ASSERT_EQ(d->NumModifiers(), 4);
	EXPECT_EQ(d->GetModifier(0)->Name(), "Skin \"main\"");
	EXPECT_FALSE(d->GetModifier(1)->IsEnabled());
	EXPECT_NE(dynamic_cast<TriObject*>(d->GetObjRef()), nullptr);
	// The deformers came back as their own classes, their nodes linked.
	auto* skin = dynamic_cast<ISkinModifier*>(d->GetModifier(0));
	ASSERT_NE(skin, nullptr);
	EXPECT_EQ(skin->GetBone(0), Ip->GetINodeByName("Line01"));
	EXPECT_EQ(skin->GetBone(1), nullptr);
	EXPECT_EQ(skin->GetBone(2), box);
	ISkinContextData* sc = skin->GetContextInterface(skinNode);
	ASSERT_NE(sc, nullptr);
	EXPECT_EQ(sc->GetNumPoints(), 3);
	// The second link of point 0 still names slot 2, past the empty slot 1.
	EXPECT_EQ(sc->GetAssignedBone(0, 1), 2);
	EXPECT_EQ(sc->GetBoneWeight(2, 0), 1.f / 3);
	auto* phy = dynamic_cast<IPhysiqueModifier*>(d->GetModifier(2));
	ASSERT_NE(phy, nullptr);
	Matrix3 init;
	EXPECT_EQ(phy->GetInitNodeTM(box, init), MATRIX_RETURNED);
	// The box is the second node of the modifier, so its own matrix must come back and not the
	// child's scaling.
	EXPECT_EQ(init.GetTrans(), Point3(0, 0, -1));
	EXPECT_TRUE(phy->NodeData(skinNode).Vertices[1].Locked);
	auto* morph = dynamic_cast<MorphR3*>(d->GetModifier(3));
	ASSERT_NE(morph, nullptr);
	EXPECT_EQ(morph->GetReference(MR3_TARGET_REF), Ip->GetINodeByName("Child 'quoted'"));
	EXPECT_EQ(morph->GetReference(MR3_TARGET_REF + 99), box);
	// Sub-animatable 100 is the block of channel 99, as the index is the channel's number plus
	// one; likewise 6 below is channel 5.
	auto* weights = dynamic_cast<IParamBlock2*>(morph->SubAnim(100));
	ASSERT_NE(weights, nullptr);
	EXPECT_NE(weights->GetController(0), nullptr);
	EXPECT_NE(morph->SubAnim(6), nullptr);
	IBezFloatKey wk;
	static_cast<IKeyControl*>(weights->GetController(0)->GetInterface(I_KEYCONTROL))->GetKey(0, &wk);
	EXPECT_EQ(wk.outtan, 1.f / 3);
	EXPECT_EQ(wk.flags, BEZKEY_STEP << BEZKEY_OUTTYPESHIFT);
	auto* notes = dynamic_cast<DefNoteTrack*>(skinNode->GetNoteTrack(0));
	ASSERT_NE(notes, nullptr);
	ASSERT_EQ(notes->NumKeys(), 3);
	EXPECT_EQ(notes->keys[0]->note, "lspawn sword \"Bip01 R Hand\"\nwkill fx");
	EXPECT_EQ(notes->keys[1], nullptr);
	EXPECT_EQ(notes->keys[2]->time, 4800);
	EXPECT_EQ(box->GetNoteTrack(0)->ClassID(), Class_ID(0x123, 4));
	// Sub-animatables after the node's own three, by name.
	ASSERT_EQ(box->NumSubs(), 8);
	EXPECT_EQ(box->SubAnimName(1), "Object");
	EXPECT_EQ(box->SubAnim(1), box->GetObjectRef());
	EXPECT_EQ(box->SubAnimName(3), "holder");
	Animatable* holder = box->SubAnim(3);
	ASSERT_NE(holder, nullptr);
	EXPECT_NE(holder->GetParamBlockByID(3), nullptr);
	ASSERT_EQ(holder->NumSubs(), 2);
	EXPECT_EQ(holder->SubAnim(0)->GetInterface(I_CONTROL), holder->SubAnim(0));
	// The entry that pointed back at the holder itself keeps its name and loses its object.
	EXPECT_EQ(holder->SubAnim(1), nullptr);
	EXPECT_EQ(box->SubAnim(4), box->GetMtl()->GetSubMtl(0));
	EXPECT_EQ(box->SubAnim(6), Ip->GetINodeByName("Line01"));
	EXPECT_EQ(box->SubAnim(7), nullptr);
	auto* childTri = static_cast<TriObject*>(Ip->GetINodeByName("Child 'quoted'")->GetObjectRef());
	ASSERT_EQ(childTri->mesh.SpecifiedNormals().size(), 2u);
	EXPECT_EQ(childTri->mesh.SpecifiedNormals()[0].second, Point3(0, 0.6f, -0.8f));
	ASSERT_EQ(Ip->GetMaterialLibrary().Count(), 2);
	EXPECT_EQ(Ip->GetMaterialLibrary()[0], box->GetMtl());
	EXPECT_NE(dynamic_cast<BitmapTex*>(Ip->GetMaterialLibrary()[1]), nullptr);

	// The plug-in object was made again by its class and read its own chunks.
	Object* saved = Ip->GetINodeByName("Saved")->GetObjectRef();
	ASSERT_NE(saved, nullptr);
	EXPECT_EQ(saved->ClassID(), SavedClass);
	EXPECT_STREQ(fn<const char* (*)(Object*)>("savedObjectText")(saved), "kept in chunks");
	// Index 2 holds the largest int, the last of the three values, so the whole chunk was read.
	EXPECT_EQ(fn<int (*)(Object*, int)>("savedObjectValue")(saved, 2), 0x7fffffff);
	EXPECT_EQ(Ip->GetINodeByName("Empty")->GetObjectRef(), nullptr);
}

TEST_F(HostSceneFile, ASceneLoadedAndSavedUnchangedKeepsItsBytes)
{
	// A chain of turned, scaled nodes: the file holds each one's world transform.
	INode* parent = nullptr;
	for (int i = 0; i < 4; ++i)
	{
		INode* n = Ip->CreateObjectNode(nullptr);
		n->SetName(("N" + std::to_string(i)).c_str());
		if (parent)
			parent->AttachChild(n);
		// Rotation with uneven scale down a chain makes rounding likely when a world transform is
		// split into a local one and multiplied up again.
		n->SetNodeTM(0, RotateZMatrix(0.3f + i) * RotateXMatrix(1.1f * i) * ScaleMatrix(Point3(1.5f, 0.7f, 1)) *
		                    TransMatrix(Point3(i * 1.3f, -2.1f, 0.37f * i)));
		parent = n;
	}
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, "chain.vxs", &error)) << error;
	const std::string text = WriteSceneText(Ip);
	// Three rounds, because a small rounding error could pass one comparison and add up over
	// repeated loads and saves.
	for (int cycle = 0; cycle < 3; ++cycle)
	{
		Ip->ResetScene();
		ASSERT_TRUE(LoadSceneFile(Ip, "chain.vxs", &error)) << error;
		EXPECT_EQ(WriteSceneText(Ip), text) << "cycle " << cycle;
		ASSERT_TRUE(SaveSceneFile(Ip, "chain.vxs", &error)) << error;
	}

	// The children still follow a parent that moves, and one moved itself keeps its new place.
	INode* top = Ip->GetINodeByName("N0");
	INode* child = Ip->GetINodeByName("N1");
	INode* last = Ip->GetINodeByName("N3");
	// A node's world transform is its local one times its parent's, so the local one is the world
	// times the parent's inverse.
	const Matrix3 local = child->GetNodeTM(0) * Inverse(top->GetNodeTM(0));
	const Matrix3 lastWorld = last->GetNodeTM(0);
	top->SetNodeTM(0, top->GetNodeTM(0) * TransMatrix(Point3(5, 0, 0)));
	EXPECT_TRUE(child->GetNodeTM(0).Equals(local * top->GetNodeTM(0), 1e-5f));
	// A move of the top by 5 along x in world space shifts the last node by the same amount,
	// whatever the rotations between them. The tolerance allows for the products along the chain.
	EXPECT_LT((last->GetNodeTM(0).GetTrans() - lastWorld.GetTrans() - Point3(5, 0, 0)).Length(), 1e-4f);
	child->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
	EXPECT_TRUE(child->GetNodeTM(0).Equals(TransMatrix(Point3(1, 2, 3)), 1e-5f));
	// Saved again after the moves, so the round trip also covers transforms that were computed and
	// not just read.
	ASSERT_TRUE(SaveSceneFile(Ip, "chain.vxs", &error)) << error;
	const std::string moved = WriteSceneText(Ip);
	Ip->ResetScene();
	ASSERT_TRUE(LoadSceneFile(Ip, "chain.vxs", &error)) << error;
	EXPECT_EQ(WriteSceneText(Ip), moved);
}

TEST_F(HostSceneFile, NumbersIgnoreTheLocale)
{
	// A decimal comma for the C++ streams, and for the C functions where the machine has one.
	struct CComma : std::numpunct<char>
	{
		char do_decimal_point() const override { return ','; }
		char do_thousands_sep() const override { return '.'; }
		// Groups of three digits: 16744512 would print as 16.744.512.
		std::string do_grouping() const override { return "\3"; }
	};
	// The locale owns the facet and deletes it, so there is no matching delete here.
	std::locale oldCpp = std::locale::global(std::locale(std::locale::classic(), new CComma));
	// Copied into a string, because later calls may overwrite the buffer setlocale returns.
	std::string oldC = std::setlocale(LC_ALL, nullptr);
	// The first locale the machine has is taken. With none of them installed, only the C++ streams
	// use a comma.
	for (const char* n : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
		if (std::setlocale(LC_ALL, n))
			break;
	buildScene();
	std::string text = WriteSceneText(Ip);
	Ip->ResetScene();
	std::string error;
	bool ok = read(text, false, &error);
	// Both locales go back before the first assertion; a failed one would otherwise leave the
	// comma set for the tests that follow.
	std::setlocale(LC_ALL, oldC.c_str());
	std::locale::global(oldCpp);
	ASSERT_TRUE(ok) << error;
	EXPECT_EQ(text.find("0,1"), std::string::npos);
	// 0xff8040 in decimal, the box's wire colour.
	EXPECT_NE(text.find("wire 16744512"), std::string::npos); // no grouping either
	EXPECT_EQ(Ip->GetINodeByName("Box01")->GetNodeTM(0).GetTrans().z, 30.5f);
}

// Each case replaces one line of a good file and expects a refusal with the line's number and the
// reason, with the scene's text unchanged after it. Then come cut files, nesting limits and
// look-at chains.
TEST_F(HostSceneFile, DamageIsRefusedWithItsLineAndLeavesTheScene)
{
	buildScene();
	std::string text = WriteSceneText(Ip);
	const int node = lineOf(text, "node -1 \"Box01\"");
	const int mesh = lineOf(text, "mesh 4 2");
	const int face = lineOf(text, "f 0 1 2");
	const int mtl = lineOf(text, "mtl 0");
	const int appdata = lineOf(text, "appdata");
	const int plugin = lineOf(text, "object plugin");
	const int submaps = lineOf(text, "submaps 2");
	ASSERT_GT(node, 0);
	ASSERT_GT(plugin, 0);
	// The class's name and library beside its ids.
	EXPECT_NE(lineText(text, plugin).find("\"Saved Object\" \"libtest_saved_object_plugin.so\""), std::string::npos)
	    << lineText(text, plugin);
	// The plug-in's first chunk, its length made longer than the data.
	std::string chunk = lineText(text, plugin + 1);
	// Makes sure the edit below hits the right digits: the chunk's id 0x100 with its low byte
	// first is 00 01, and the length follows it.
	ASSERT_EQ(chunk.compare(chunk.find_first_not_of(' '), 6, "x 0001"), 0) << chunk;
	// Overwrites the lowest byte of the length, which makes it at least 255, while the text stored
	// there has 14 characters.
	chunk.replace(chunk.find("x 0001") + 6, 2, "ff");
	struct CCase
	{
		int Line;
		std::string Replacement;
		std::string Why;
	} cases[] = {
	    {1, "vyx-scene 9", "unknown scene file version"},
	    {mesh, "mesh 4000000000 2", "out of range"},
	    {mesh, "mesh 400000 2", "exceeds what the file holds"},
	    {face, "f 0 1 4 0 0", "value 4 out of range"},
	    {face, "f 0 1 2 0", "takes 5 values"},
	    {face, "f 0 1 x 0 0", "bad integer"},
	    {face, "g 0 1 2 0 0", "\"f\" expected"},
	    {mtl, "mtl 7", "material index 7 out of range"},
	    {lineOf(text, "oldblock"), "oldblock 70000 1 2", "out of range"},
	    {submaps, "submaps 2 -1 9", "map index 9 out of range"},
	    {node, "node 5 \"Box01\"", "parent comes before it"},
	    {node, "node -1 \"Box01", "text not closed"},
	    {node, "node -1 \"Box\\q\"", "unknown escape"},
	    {appdata, "appdata 81156184 382039325 4128 1970 9999999", "exceeds what the file holds"},
	    {plugin + 1, chunk, "refused its chunks"},
	    {plugin + 1, "x 0z", "bad hex digit"},
	    {plugin, "object plugin 16 1 2 0", "no loaded plug-in has the class 0x10 (0x1, 0x2)"},
	    {plugin, "object plugin 16 1 2 0 \"Vyx Land\" \"vyx_land.so\"",
	     "no loaded plug-in has the class 0x10 (0x1, 0x2) \"Vyx Land\": load the plug-in vyx_land.so"},
	    {plugin, "object plugin 16 1 2 0 \"Vyx Land\"", "takes 7 values"},
	    {plugin, "object plugin 4128 95316145 1 0", "not an object class"},
	    {lineOf(text, "flags"), "flags 2 0 0 1 1", "out of range"},
	    {lineOf(text, "tm"), "tm 1 0 0 0 1 0 0 0 1 0 0 1,5", "bad number"},
	    {lineOf(text, "object tri"), "object cube", "unknown object kind"},
	    {lineOf(text, "end", 0), "fin", "unknown record"},
	    {lineOf(text, "scene"), "scene 7 0 0 0 0 0 0", "does not divide"},
	    {lineOf(text, "scene"), "scene 0 0 0 0 0 0 0", "out of range"},
	    {lineOf(text, "k 480"), "k 0 0 1.5 0 0 0 0 0 1", "keys out of time order"},
	    {lineOf(text, "control 8194 0 2 0"), "control 8194 0 2 1", "only a transform controller"},
	    {lineOf(text, "control 8197 0 0 3"), "control 8193 0 0 0", "not a transform controller"},
	    {lineOf(text, "control 8197 0 0 3"), "control 8197 0 1 3", "holds no keys"},
	    {lineOf(text, "control 8197 0 0 3"), "control 8197 0 0 3 1", "takes 4 values"},
	    {lineOf(text, "sub 2"), "sub 0", "given twice"},
	    {lineOf(text, "sub 2"), "sub 3", "does not fit its slot"},
	    {lineOf(text, "tm"), "tm 0 0 0 0 1 0 0 0 1 0 0 0", "cannot be inverted"},
	    {lineOf(text, "range -96"), "range -96 960 4 1", "out of range"},
	    {lineOf(text, "value", 1), "value 0 3", "unknown inheritance flags"},
	    {lineOf(text, "pcontrol"), "pcontrol 2 9 0", "no parameter 9"},
	    {lineOf(text, "pcontrol"), "pcontrol 2 1 1", "past the parameter's table"},
	    {lineOf(text, "exclude"), "exclude 1 2 0 99", "node index 99 out of range"},
	    {lineOf(text, "exclude"), "exclude 1 3 0 -1", "takes 5 values"},
	    {lineOf(text, "object light"), "object light 32 119 0", "is not a light's"},
	    {lineOf(text, "pixels"), "pixels 60000 60000", "exceeds what the file holds"},
	    {lineOf(text, "pixels"), "pixels 0 1", "out of range"},
	    {lineOf(text, "skinbone"), "skinbone 99 1 0 0 0 1 0 0 0 1 0 0 0", "node index 99 out of range"},
	    {lineOf(text, "skinbone"), "skinbone 0 1 0 0 0 1 0 0 0 1 0 0", "takes 13 values"},
	    {lineOf(text, "skin "), "skin -1 3 1 0 0 0 1 0 0 0 1 0 0 0", "out of range"},
	    {lineOf(text, "skin "), "skin 0 999999 1 0 0 0 1 0 0 0 1 0 0 0", "exceeds what the file holds"},
	    {lineOf(text, "pt 2"), "pt 2 0 0.25 3 0.75", "bone 3 out of range"},
	    {lineOf(text, "pt 2"), "pt 3 0 0.25 2 0.75", "fewer links than counted"},
	    {lineOf(text, "pt 2"), "pt 2 0 0.25 2 0.75 1", "takes 5 values"},
	    {lineOf(text, "pt 2"), "pt 2 0 0.25 2 x", "bad number"},
	    {lineOf(text, "pt 2"), "pv 2 0 0.25 2 0.75", "\"pt\" expected"},
	    {lineOf(text, "pv 0"), "pv 0 0 2 0 0.5 1 0.5", "a rigid vertex has one node"},
	    {lineOf(text, "pv 0"), "pv 2 0 1 1 1", "out of range"},
	    {lineOf(text, "morph"), "morph 100 1", "out of range"},
	    {lineOf(text, "morph", 1), "morph 0 1", "channel 0 given twice"},
	    {lineOf(text, "morph"), "skin 0 0 1 0 0 0 1 0 0 0 1 0 0 0", "unknown record \"skin\""},
	    {lineOf(text, "kx"), "k 960 0 100 0 0 0 0 0 1", "\"kx\" expected"},
	    {lineOf(text, "kx"), "kx 0 0 0 0 0 0 0 0 0 0 0", "takes 12 values"},
	    {lineOf(text, "notes"), "notes 255 0 9999999", "exceeds what the file holds"},
	    {lineOf(text, "subanim \"line\""), "subanim \"line\" node 99", "node index 99 out of range"},
	    {lineOf(text, "subanim \"line\""), "subanim \"line\" object 1", "unknown sub-animatable kind"},
	    {lineOf(text, "subanim \"line\""), "subanim line node 1", "quoted text expected"},
	    {lineOf(text, "subanim \"gone\""), "subanim \"gone\" none 1", "takes 2 values"},
	    {lineOf(text, "normal"), "normal 4 0 0 1", "value 4 out of range"},
	    {lineOf(text, "channel -2"), "channel -3 2 2", "value -3 out of range"},
	    {lineOf(text, "channel 0 1"), "channel -2 1 2", "channels come in rising order"},
	    {lineOf(text, "library"), "library 2 0 0 1 9", "map index 9 out of range"},
	    {lineOf(text, "library"), "library 3 0 0 1 1", "fewer entries than counted"},
	    {lineOf(text, "note "), "note 2 0 0 \"\"", "out of range"},
	    {lineOf(text, "note "), "note 1 0 0 7", "quoted text expected"},
	    // Past a scene file's line length (64 MiB), refused where the line is reached.
	    {node, "node -1 \"" + std::string(size_t(64) << 20, 'n') + "\"",
	     "too long a line (67108874 bytes; at most 67108864)"},
	};
	for (const CCase& c : cases)
	{
		// Cut to 100 characters, as one replacement is 64 MiB long. That line is 9 characters,
		// 67108864 letters and a closing quote, 67108874 in all.
		SCOPED_TRACE(c.Replacement.substr(0, 100));
		std::string error;
		EXPECT_FALSE(read(withLine(text, c.Line, c.Replacement), false, &error));
		// Chunks a plug-in refuses are reported at their object, a parent that cannot be inverted
		// at its child's transform.
		int line = c.Why == "refused its chunks"   ? plugin
		           : c.Why == "cannot be inverted" ? lineOf(text, "tm", 1)
		                                           : c.Line;
		EXPECT_NE(error.find("scene.vxs:" + std::to_string(line) + ": "), std::string::npos) << error;
		EXPECT_NE(error.find(c.Why), std::string::npos) << error;
		EXPECT_EQ(WriteSceneText(Ip), text); // the scene is as it was
	}

	// Cut anywhere, at a line end or inside a line, the file is refused.
	for (size_t cut = 0; cut < text.size() - 1; cut += 7)
	{
		// The cuts come every 7 bytes, and the loop stops before a cut that would drop only the
		// final newline. These reads merge, so a part of the file taken before the error would
		// show up in the scene.
		std::string error;
		ASSERT_FALSE(read(text.substr(0, cut), true, &error)) << cut;
		EXPECT_NE(error.find("scene.vxs:"), std::string::npos);
	}
	EXPECT_EQ(WriteSceneText(Ip), text);
	std::string error;
	std::string deep = "vyx-scene 1\nscene 30 0 0 0 0 0 0\nmaps 0\nmaterials 0\nnodes 1\nnode -1 \"Deep\"\n"
	                   "tm 1 0 0 0 1 0 0 0 1 0 0 0\noffset 1 0 0 0 1 0 0 0 1 0 0 0\nflags 0 0 0 1 1\nwire 0\n"
	                   "mtl -1\ntarget -1\n";
	for (int i = 0; i < 100000; ++i)
		deep += "object derived\n";
	EXPECT_FALSE(read(deep, false, &error));
	EXPECT_NE(error.find("scene.vxs:77: objects nested too deep"), std::string::npos) << error;
	// A chain of nodes each the child of the one before: as deep as an import takes, and no deeper.
	const auto chain = [](int nodes)
	{
		std::string s = "vyx-scene 1\nscene 30 0 0 0 0 0 0\nmaps 0\nmaterials 0\nnodes " + std::to_string(nodes) + "\n";
		for (int i = 0; i < nodes; ++i)
			s += "node " + std::to_string(i - 1) +
			     " \"N\"\ntm 1 0 0 0 1 0 0 0 1 0 0 0\noffset 1 0 0 0 1 0 0 0 1 0 0 0\nflags 0 0 0 1 1\nwire 0\n"
			     "mtl -1\ntarget -1\nend\n";
		return s + "end\n";
	};
	EXPECT_TRUE(read(chain(1001), false, &error)) << error;
	// The deep chain replaced the scene, so it is dropped before the next file.
	Ip->ResetScene();
	EXPECT_FALSE(read(chain(100000), false, &error));
	// 8014 = 6 + 8 * 1001, the first node past the 1001 that were accepted above.
	EXPECT_NE(error.find("scene.vxs:8014: nodes nested too deep"), std::string::npos) << error;
	// Look-at nodes, node i's parent and target given by index (-1 for none): the transforms follow
	// both, and a node aims once at a time, so that a ring of targets ends.
	const auto aimed = [](int nodes, const std::function<int(int)>& parent, const std::function<int(int)>& target)
	{
		// As in chain, but with a transform controller each node takes 13 lines, which nodeLine
		// counts on.
		std::string s = "vyx-scene 1\nscene 30 0 0 0 0 0 0\nmaps 0\nmaterials 0\nnodes " + std::to_string(nodes) + "\n";
		for (int i = 0; i < nodes; ++i)
			s += "node " + std::to_string(parent(i)) +
			     " \"L\"\ntm 1 0 0 0 1 0 0 0 1 0 0 0\noffset 1 0 0 0 1 0 0 0 1 0 0 0\nflags 0 0 0 1 1\nwire 0\n"
			     "mtl -1\ntarget " +
			     std::to_string(target(i)) + "\ntmcontrol\ncontrol 8198 0 0 0\nvalue 0 0\nrange 0 0 1 1\nend\nend\n";
		return s + "end\n";
	};
	const auto nodeLine = [](int i) { return 6 + 13 * i; };
	const auto top = [](int) { return -1; };
	// Each node aims at the following one and the last at none: for n = 4 the targets are 1, 2, 3,
	// -1. A ring of 4 gives 1, 2, 3, 0.
	const auto next = [](int n) { return [n](int i) { return i + 1 < n ? i + 1 : -1; }; };
	const auto ring = [](int n) { return [n](int i) { return (i + 1) % n; }; };
	const auto previous = [](int i) { return i - 1; };
	// Two chains of parents, the top of the first aiming at the deepest of the second: the target is
	// followed below the first chain's deepest.
	const auto across = [](int n) { return [n](int i) { return i == 0 ? n - 1 : -1; }; };
	// Nodes 0 and 1000 have no parent, so 0 to 999 form one chain and the rest the other.
	const auto chains = [](int i) { return i == 1000 ? -1 : i - 1; };
	// The pairs of 2000 and 2001 nodes sit on either side of the limit. A Line of -1 accepts a
	// refusal at whichever node the reader stops.
	struct CAimed
	{
		std::string File;
		int Line; // of the node refused, 0 when the file loads
		std::string Why;
	} aims[] = {
	    {aimed(2000, top, next(2000)), 0, ""},
	    {aimed(100, top, ring(100)), 0, ""},
	    {aimed(2000, chains, across(2000)), 0, ""},
	    {aimed(100000, top, next(100000)), nodeLine(0), "look-at targets nested too deep"},
	    {aimed(2001, top, next(2001)), nodeLine(0), "look-at targets nested too deep"},
	    {aimed(2000, top, ring(2000)), nodeLine(0), "look-at targets nested too deep"},
	    {aimed(2001, chains, across(2001)), nodeLine(999), "look-at targets nested too deep"},
	    // Each node's parent and target the one before: the calls double with each node.
	    {aimed(60, previous, previous), -1, "look-at targets reached by too many paths"},
	};
	// The failed read above left the scene empty, and the refused cases below compare it with this
	// text.
	ASSERT_TRUE(read(text, false, &error)) << error;
	for (const CAimed& c : aims)
	{
		SCOPED_TRACE(testing::Message() << "case " << (&c - aims));
		const bool ok = read(c.File, false, &error);
		if (!c.Line)
		{
			ASSERT_TRUE(ok) << error;
			// Every transform of a file the reader takes can be computed.
			std::vector<INode*> nodes{Ip->GetRootNode()};
			size_t seen = 0;
			// Walks the tree with a list of its own instead of recursion, since chains here are up
			// to a thousand nodes deep.
			while (!nodes.empty())
			{
				INode* n = nodes.back();
				nodes.pop_back();
				for (int i = 0; i < n->NumberOfChildren(); ++i)
					nodes.push_back(n->GetChildNode(i));
				EXPECT_TRUE(std::isfinite(n->GetNodeTM(0).GetTrans().x));
				++seen;
			}
			// A node contributes one quoted name, so half the quotes is the number of nodes; 2000
			// nodes give 4000 / 2 + 1 = 2001 with the root.
			EXPECT_EQ(seen, size_t(std::count(c.File.begin(), c.File.end(), '"')) / 2 + 1);
			// Puts the full scene back for the next case.
			ASSERT_TRUE(read(text, false, &error)) << error;
			continue;
		}
		EXPECT_FALSE(ok);
		if (ok) // its transforms would not end: leave them uncomputed
		{
			ASSERT_TRUE(read(text, false, &error)) << error;
			continue;
		}
		const size_t at = error.find("scene.vxs:");
		ASSERT_NE(at, std::string::npos) << error;
		// Skips the 10 characters of "scene.vxs:"; atoi stops at the colon after the number.
		const int line = std::atoi(error.c_str() + at + 10);
		if (c.Line > 0)
			EXPECT_EQ(line, c.Line) << error;
		else
			EXPECT_EQ(lineText(c.File, line).rfind("node ", 0), 0u) << error;
		EXPECT_NE(error.find(c.Why), std::string::npos) << error;
		EXPECT_EQ(WriteSceneText(Ip), text);
	}
	// A plug-in modifier's chunks without its plug-in: the class is named, as an object's is.
	const std::string modified = "vyx-scene 1\nscene 30 0 0 0 0 0 0\nmaps 0\nmaterials 0\nnodes 1\nnode -1 \"M\"\n"
	                             "tm 1 0 0 0 1 0 0 0 1 0 0 0\noffset 1 0 0 0 1 0 0 0 1 0 0 0\nflags 0 0 0 1 1\n"
	                             "wire 0\nmtl -1\ntarget -1\nobject derived\nmodifier 1 2 1 \"\"\nchunks 0\n";
	EXPECT_FALSE(read(modified, false, &error));
	EXPECT_NE(error.find("scene.vxs:15: no loaded plug-in has the class 0x810 (0x1, 0x2)"), std::string::npos) << error;
	EXPECT_FALSE(read(text + "nodes 0\n", false, &error));
	EXPECT_NE(error.find("after the end"), std::string::npos) << error;
	EXPECT_FALSE(LoadSceneFile(Ip, "missing.vxs", &error));
	EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
}

// A material or a map that holds itself, through what it holds, is refused at its first line: what
// reads or changes it would walk it for ever.
TEST_F(HostSceneFile, AMaterialOrMapThatHoldsItselfIsRefused)
{
	buildScene();
	const std::string text = WriteSceneText(Ip);
	// The first line from 'from' on that holds 'part'.
	const auto lineWith = [&](const std::string& part, int from = 1)
	{
		// Ends at the first empty line, which lineText gives just past the end of the text, and
		// answers 0 when nothing was found.
		for (int l = from;; ++l)
			if (const std::string t = lineText(text, l); t.find(part) != std::string::npos || t.empty())
				return t.empty() ? 0 : l;
	};
	const int mix = lineWith("\"Mix\""), multi = lineWith("\"Multi\"");
	const int firstMaterial = lineOf(text, "material ");
	ASSERT_GT(mix, 0);
	ASSERT_GT(multi, 0);
	// The search starts at the owner's own line, so it finds the record that belongs to that map
	// or material.
	const int mixSubs = lineWith("submaps", mix), multiSubs = lineWith("submaterials", multi);
	const std::string subs = lineText(text, multiSubs);
	// 15 is the length of "submaterials 3 ". The check makes sure the last number on the line is
	// slot 2, the one replaced below.
	ASSERT_EQ(subs.substr(subs.find_first_not_of(' '), 15), "submaterials 3 ") << subs;
	// The multi-material's index among the materials, and a line that makes its slot 2 hold it.
	int index = 0;
	// Counts the material records before the multi-material's line, which is its index in the file
	// since indices start at 0.
	for (int l = firstMaterial; l < multi; ++l)
		index += lineText(text, l).rfind("material ", 0) == 0;
	// In the first case slot 0 of the mix, map 0, names map 0. In the second the last number of
	// the line is swapped for the multi-material's own index. The error is expected at the owner's
	// line, not at the changed one.
	const struct
	{
		int Line;
		std::string Replacement;
		int Owner;
		const char* Why;
	} cases[] = {
	    {mixSubs, "submaps 2 0 1", mix, "a map holds itself"},
	    {multiSubs, subs.substr(0, subs.rfind(' ')) + " " + std::to_string(index), multi, "a material holds itself"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Replacement);
		std::string error;
		EXPECT_FALSE(read(withLine(text, c.Line, c.Replacement), false, &error));
		EXPECT_NE(error.find("scene.vxs:" + std::to_string(c.Owner) + ": " + c.Why), std::string::npos) << error;
		EXPECT_EQ(WriteSceneText(Ip), text);
	}
}

TEST_F(HostSceneFile, ValuesThatAreNotFiniteAreRefusedNamingTheNodeAndTheValue)
{
	buildScene();
	const std::string text = WriteSceneText(Ip);
	// Found once here, as its case replaces the first bone's line only.
	const int skinbone = lineOf(text, "skinbone");
	// The values cover nan, inf and their negative forms, in transforms, vertices, keys, bones and
	// parameters. A lineOf with a third argument picks a later match, such as the child's mesh
	// after the box's.
	struct CCase
	{
		int Line;
		std::string Replacement, Why;
	} cases[] = {
	    {lineOf(text, "tm"), "tm nan 0 0 0 1 0 0 0 1 0 0 0", "node \"Box01\": transform value nan is not finite"},
	    {lineOf(text, "offset"), "offset -1 0 0 0 2 0 0 0 0.5 inf 0 0",
	     "node \"Box01\": object offset value inf is not finite"},
	    {lineOf(text, "v 3.4e+38"), "v -inf 0.33333334 -7", "node \"Box01\": vertex value -inf is not finite"},
	    {lineOf(text, "v 3.4e+38", 1), "v 3.4e+38 nan -7", "node \"Child 'quoted'\": vertex value nan is not finite"},
	    {lineOf(text, "k 192"), "k 192 0 1 -2 0.33333334 nan 0 0 1", "node \"Line01\": key value nan is not finite"},
	    {lineOf(text, "p 1 2 3"), "p 1 2 -nan", "node \"Line01\": vertex value -nan is not finite"},
	    {lineOf(text, "kx", 2), "kx 0 0 0 0 0 0 0.25 -1 0.5 0.001 inf -2.5",
	     "node \"Skinned\": key value inf is not finite"},
	    {skinbone, "skinbone 2 0.87758255 0.47942555 0 -0.47942555 0.87758255 0 0 0 1 0 nan 0",
	     "node \"Skinned\": bone transform value nan is not finite"},
	    {lineOf(text, "physique"), "physique 6 3 1 0 0 0 1 0 0 0 1 inf 0 0",
	     "node \"Skinned\": transform value inf is not finite"},
	    // A material's position and size parameters.
	    {lineOf(text, "v 1 -1e-30"), "v 1 -1e-30 nan 3", "parameter \"pAt\" value nan is not finite"},
	    {lineOf(text, "v 1 1e+30"), "v 1 inf", "parameter \"wSize\" value inf is not finite"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Replacement);
		std::string error;
		EXPECT_FALSE(read(withLine(text, c.Line, c.Replacement), true, &error));
		// Compares the whole message, so the line, the node's name, the kind of value and the
		// value itself must all be right.
		EXPECT_EQ(error, "scene.vxs:" + std::to_string(c.Line) + ": " + c.Why);
		EXPECT_EQ(WriteSceneText(Ip), text); // nothing loaded
	}
	// A plain number may be any the host holds: it reads back as it was written.
	const std::string opacity = withLine(text, lineOf(text, "v 1 0.1"), "   v 1 nan");
	// "fOpacity" is a plain float parameter, unlike the position and size above. The replaced line
	// has the writer's own indentation, as the text is compared byte for byte below.
	Ip->ResetScene();
	ASSERT_TRUE(read(opacity, false));
	EXPECT_EQ(WriteSceneText(Ip), opacity);

	// What the reader refuses is not saved: the old file stays.
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, "finite.vxs", &error)) << error;
	// The first child of the root is the box, whose name the message has to give.
	Ip->GetRootNode()->GetChildNode(0)->SetNodeTM(0, TransMatrix(Point3(0, std::nanf(""), 0)));
	EXPECT_FALSE(SaveSceneFile(Ip, "finite.vxs", &error));
	EXPECT_EQ(error, "finite.vxs: cannot be written: node \"Box01\": transform value nan is not finite");
	std::ifstream in("finite.vxs", std::ios::binary);
	// The file still holds the earlier save, so the refusal came before the old file was replaced.
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), opacity);
	in.close();
	std::filesystem::remove("finite.vxs");
}

// A device, whose reading may never end, or a pipe is no scene file, nor one past a scene file's
// size (1 GiB): each is refused unread, the scene as it was.
TEST_F(HostSceneFile, EndlessOrHugeFilesAreRefusedUnread)
{
	buildScene();
	const std::string text = WriteSceneText(Ip);
	std::ofstream("huge.vxs") << text;
	// One byte more than 2^30. The file grows without its contents being written, so the test
	// stays fast where the file system keeps sparse files.
	std::filesystem::resize_file("huge.vxs", (uintmax_t(1) << 30) + 1);
	// Without a writer: opened for reading, it would wait for one.
	ASSERT_EQ(::mkfifo("pipe.vxs", 0600), 0);
	// A load or merge that opened the first two in the usual way would never return, so the kind
	// of file has to be checked before a read.
	const struct
	{
		const char* Path;
		const char* Why;
	} cases[] = {
	    {"/dev/zero", "/dev/zero: cannot be opened: it is no plain file"},
	    {"pipe.vxs", "pipe.vxs: cannot be opened: it is no plain file"},
	    {"huge.vxs", "huge.vxs: too large a scene file (1073741825 bytes; at most 1073741824)"},
	};
	for (const auto& c : cases)
	{
		std::string error;
		EXPECT_FALSE(LoadSceneFile(Ip, c.Path, &error));
		EXPECT_EQ(error, c.Why);
		// Merging goes through the same refusal, with the same words.
		EXPECT_FALSE(MergeSceneFile(Ip, c.Path, &error));
		EXPECT_EQ(error, c.Why);
		EXPECT_EQ(WriteSceneText(Ip), text);
	}
	std::filesystem::remove("huge.vxs");
	std::filesystem::remove("pipe.vxs");
}

// A line as long as a scene file's may be (64 MiB) is written and read back; a scene with a line
// one byte longer is not written, the file saved before kept.
TEST_F(HostSceneFile, SaveWritesNoLineTheReaderRefuses)
{
	const size_t most = size_t(64) << 20;
	const std::string record = "node -1 \"\"";
	// The record without a name is 10 characters, so 67108854 letters bring the line to exactly 64
	// MiB.
	const std::string name(most - record.size(), 'n');
	Ip->CreateObjectNode(CreateNewTriObject())->SetName(name.c_str());
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, "long.vxs", &error)) << error;
	Ip->ResetScene();
	ASSERT_TRUE(LoadSceneFile(Ip, "long.vxs", &error)) << error;
	ASSERT_EQ(Ip->GetRootNode()->NumberOfChildren(), 1);
	EXPECT_EQ(Ip->GetRootNode()->GetChildNode(0)->GetName(), name);
	const std::string saved = WriteSceneText(Ip);
	// One letter more passes the limit by one byte. The save must notice this itself, or it would
	// replace a good file with one that can't be loaded.
	Ip->GetRootNode()->GetChildNode(0)->SetName((name + "n").c_str());
	EXPECT_FALSE(SaveSceneFile(Ip, "long.vxs", &error));
	EXPECT_EQ(error, "long.vxs: cannot be written: line 6 would be too long (67108865 bytes; at most 67108864)");
	std::ifstream in("long.vxs", std::ios::binary);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), saved);
	in.close();
	std::filesystem::remove("long.vxs");
}

TEST_F(HostSceneFile, ScriptMergesASceneFile)
{
	buildScene();
	std::string error;
	ASSERT_TRUE(SaveSceneFile(Ip, "part.vxs", &error)) << error;
	Ip->ResetScene();
	Ip->CreateObjectNode(CreateNewTriObject())->SetName("Existing");
	// Connects the script function to the scene reader; undone at the end of the test, so later
	// tests don't inherit the handler.
	InstallSceneMerge();
	EXPECT_TRUE(ExecuteScript("mergeMAXFile \"part.vxs\" #noRedraw #mergeDups")->to_bool());
	EXPECT_NE(Ip->GetINodeByName("Existing"), nullptr);
	EXPECT_NE(Ip->GetINodeByName("Line01"), nullptr);
	// The existing node and the file's seven at the top level: Box01, Camera01, Spot, Lens,
	// Skinned, Saved and Empty. The child and the line hang below the box.
	EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), 8);
	EXPECT_EQ(Ip->SceneMaterials().size(), 2u);
	// Merging twice keeps both copies; a damaged file adds nothing.
	EXPECT_TRUE(ExecuteScript("mergeMAXFile \"part.vxs\" #noRedraw #mergeDups")->to_bool());
	// 8 + 7: names that exist already don't stop the second merge or replace the first copy.
	EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), 15);
	std::ofstream("bad.vxs") << "vyx-scene 1\nmaps 0\nmaterials 0\nnodes 1\n";
	try
	{
		ExecuteScript("mergeMAXFile \"bad.vxs\"");
		// Reached only when no exception came, which would otherwise pass unnoticed.
		ADD_FAILURE() << "merged a cut file";
	}
	catch (const RuntimeError& e)
	{
		EXPECT_NE(std::string(e.what()).find("bad.vxs:4: count 1 exceeds"), std::string::npos) << e.what();
	}
	EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), 15);
	SetMergeSceneHandler(nullptr);
}

namespace
{
// A plug-in modifier class with no data of its own.
class CRidgeModifier : public Modifier
{
public:
	// The ids must match the descriptor's below, as the writer looks up the class's name and
	// library by them.
	CRidgeModifier() : Modifier(Class_ID(0x77, 0x78), "Ridge") {}
};
class CPlainModifierDesc : public ClassDesc
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL) override { return new CRidgeModifier; }
	const char* ClassName() override { return "Ridge Maker"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x77, 0x78); }
	const char* Category() override { return "Tests"; }
};
} // namespace

TEST_F(HostSceneFile, AModifierWithoutItsPlugInIsNamedWithThePlugInToLoad)
{
	CPlainModifierDesc desc;
	// The directory keeps the address of a local variable, so the library is removed again before
	// the test ends. Only the file name of this path goes into the scene, not the folders.
	ClassDirectory::Get().AddClass(&desc, "/some/where/ridge_maker.so");
	INode* n = Ip->CreateObjectNode(CreateNewTriObject());
	n->SetName("Ridge");
	n->ModifierStack()->AddModifier(static_cast<Modifier*>(desc.Create(FALSE)));
	const std::string text = WriteSceneText(Ip);
	// 119 and 120 are 0x77 and 0x78. The modifier's own name comes first, then the class's name
	// and its library.
	EXPECT_NE(text.find("modifier 119 120 1 \"Ridge\" \"Ridge Maker\" \"ridge_maker.so\"\n"), std::string::npos)
	    << text;
	std::string error;
	Ip->ResetScene();
	ASSERT_TRUE(read(text, false, &error)) << error;
	// From here on the class is unknown, as if the plug-in had not been loaded.
	ClassDirectory::Get().RemoveLibrary("/some/where/ridge_maker.so");
	Ip->ResetScene();
	// Without the plug-in: the class's name and its library, or its ids alone in an older file.
	const std::string head = "vyx-scene 1\nscene 30 0 0 0 0 0 0\nmaps 0\nmaterials 0\nnodes 1\nnode -1 \"M\"\n"
	                         "tm 1 0 0 0 1 0 0 0 1 0 0 0\noffset 1 0 0 0 1 0 0 0 1 0 0 0\nflags 0 0 0 1 1\n"
	                         "wire 0\nmtl -1\ntarget -1\nobject derived\n";
	const struct
	{
		const char *Record, *Why;
	} cases[] = {
	    {"modifier 119 120 1 \"Ridge\" \"Ridge Maker\" \"ridge_maker.so\"",
	     "scene.vxs:15: no loaded plug-in has the class 0x810 (0x77, 0x78) \"Ridge Maker\": load the plug-in "
	     "ridge_maker.so"},
	    {"modifier 119 120 1 \"Ridge\"", "scene.vxs:15: no loaded plug-in has the class 0x810 (0x77, 0x78)"},
	};
	for (const auto& c : cases)
	{
		EXPECT_FALSE(read(head + c.Record + "\nchunks 0\n", false, &error));
		EXPECT_EQ(error, c.Why);
	}
	// The text that loaded a moment ago is now refused, with the name of the library to load.
	EXPECT_FALSE(read(text, false, &error));
	EXPECT_NE(error.find("\"Ridge Maker\": load the plug-in ridge_maker.so"), std::string::npos) << error;
}
