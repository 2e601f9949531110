// A host scene file read as vyx_host reads it, written again and evaluated: the written text must
// read back to itself. Input that is not scene text goes to the chunk loaders of patch meshes,
// meshes, tessellations, named sets and patch objects, whose writers must give back what they read.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "host/scene_file.h"
#include "host/sdk.h"

using namespace VYXFUZZ;

namespace
{

// Loads the chunks into a T; what loads must save, load and save again to the same bytes.
template <class T> void chunks(const uint8_t* data, size_t size)
{
	T value;
	ILoad load(std::vector<uint8_t>(data, data + size));
	if (value.Load(&load) != IO_OK)
		return;
	ISave save;
	if (value.Save(&save) != IO_OK)
		std::abort();
	T back;
	ILoad again(save.Bytes());
	ISave twice;
	if (back.Load(&again) != IO_OK || back.Save(&twice) != IO_OK || twice.Bytes() != save.Bytes())
		std::abort();
}

void readChunks(const uint8_t* data, size_t size)
{
	chunks<PatchMesh>(data, size);
	chunks<Mesh>(data, size);
	chunks<TessApprox>(data, size);
	chunks<GenericNamedSelSetList>(data, size);
	chunks<PatchObject>(data, size);
	// A loaded patch mesh is one its own operations can work on.
	PatchMesh m;
	ILoad load(std::vector<uint8_t>(data, data + size));
	if (m.Load(&load) == IO_OK && m.numVerts <= 2000) // the weld compares every pair
	{
		m.buildLinkages();
		m.computeInteriors();
		m.vertSel.SetAll();
		m.Weld(0.1f);
		for (const Patch& p : m.patches)
			p.interp(&m, 0.5f, 0.5f);
	}
}

void read(const uint8_t* data, size_t size)
{
	if (size < 9 || std::memcmp(data, "vyx-scene", 9) != 0)
		return readChunks(data, size);
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	std::string error;
	const std::string text(reinterpret_cast<const char*>(data), size);
	if (!ReadSceneText(ip, text, "fuzz.vxs", false, &error))
		throw VXMISC::Exception(error);
	const std::string once = WriteSceneText(ip);
	ip->ResetScene();
	if (!ReadSceneText(ip, once, "fuzz.vxs", false, &error) || WriteSceneText(ip) != once)
		std::abort(); // what the writer makes, the reader takes back whole
	std::vector<INode*> nodes{ip->GetRootNode()};
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		INode* n = nodes[i];
		for (int c = 0; c < n->NumberOfChildren(); ++c)
			nodes.push_back(n->GetChildNode(c));
		for (TimeValue t : {-4800, 0, 2400, 100000})
		{
			n->GetNodeTM(t);
			n->EvalWorldState(t);
		}
	}
	ip->ResetScene();
}

INode* node(Interface* ip, const char* name, Object* o, const Point3& at)
{
	INode* n = ip->CreateObjectNode(o);
	n->SetName(name);
	n->SetNodeTM(0, TransMatrix(at));
	return n;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	// Bones with keys, a mesh deformed by Skin, Physique and Morpher, notes.
	INode* root = node(ip, "Bip01", nullptr, Point3(0, 0, 1));
	INode* arm = node(ip, "Bip01 R Arm", nullptr, Point3(1, 0, 1));
	root->AttachChild(arm);
	auto* prs = new Control(PRS_CONTROL_CLASS_ID);
	auto* rot = new Control(LININTERP_ROTATION_CLASS_ID);
	ILinRotKey r0, r1;
	r1.time = 4800, r1.val = QFromAngAxis(1.f, Point3(0, 0, 1));
	rot->SetKey(r0), rot->SetKey(r1);
	rot->SetORT(ORT_LOOP, ORT_AFTER);
	prs->SetRotationController(rot);
	prs->SetPositionController(new Control(LININTERP_POSITION_CLASS_ID));
	arm->SetTMController(prs);
	auto* tri = CreateNewTriObject();
	tri->mesh.setNumVerts(3);
	tri->mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
	tri->mesh.setNumFaces(1);
	tri->mesh.faces[0].setVerts(0, 1, 2);
	auto* derived = CreateDerivedObject(tri);
	INode* body = node(ip, "Body", derived, Point3(0, 0, 0));
	auto* skin = new ISkinModifier;
	derived->AddModifier(skin);
	skin->AddBone(root, root->GetNodeTM(0));
	skin->AddBone(arm, arm->GetNodeTM(0));
	ISkinModifier::CContext& c = skin->NodeContext(body);
	c.Points.resize(3);
	c.Points[0].Bones = {{0, 1.f}};
	c.Points[1].Bones = {{0, 0.5f}, {1, 0.5f}};
	auto* phy = new IPhysiqueModifier;
	derived->AddModifier(phy, 1);
	phy->AddBone(arm, arm->GetNodeTM(0));
	IPhysiqueModifier::CNodeData& d = phy->NodeData(body);
	d.Vertices.resize(2);
	d.Vertices[0].Links = {{0, 1.f}};
	d.Vertices[1].Blended = true;
	d.Vertices[1].Links = {{0, 0.25f}};
	auto* morph = new MorphR3;
	derived->AddModifier(morph, 2);
	morph->SetChannelTarget(3, arm);
	morph->ChannelBlock(3)->SetController(0, 0, new Control(LININTERP_FLOAT_CLASS_ID));
	auto* notes = new DefNoteTrack;
	notes->AddNote(new NoteKey(0, "lspawn sword \"x\""));
	notes->AddNote(nullptr);
	body->AddNoteTrack(notes);
	auto* light = new GenLight(Class_ID(0x77, 0), OMNI_LIGHT);
	light->GetExclusionList().Append(body);
	node(ip, "Omni", light, Point3(0, 5, 0));
	node(ip, "Lens", new CameraObject, Point3(0, -5, 0))->SetTarget(body);
	// A biped, curve keys, a look-at, named sub-animatables, hand-set normals, the library.
	auto* bip = new BipedControl(true);
	IBipedKey bk;
	bip->SetBipedKey(bk);
	bk.time = 480, bk.pos = Point3(1, 2, 3);
	bip->SetBipedKey(bk);
	bip->InPlaceX = true;
	bip->SetLimbNode("larm", arm);
	node(ip, "Bip02", nullptr, Point3())->SetTMController(bip);
	auto* look = new Control(LOOKAT_CONTROL_CLASS_ID);
	auto* roll = new Control(TCBINTERP_FLOAT_CLASS_ID);
	ITCBFloatKey tk;
	tk.tens = 0.5f;
	roll->SetKey(tk);
	tk.time = 960, tk.val = 1;
	roll->SetKey(tk);
	look->SetRollController(roll);
	auto* bez = new Control(HYBRIDINTERP_POSITION_CLASS_ID);
	IBezPoint3Key pk;
	pk.outtan = Point3(1e-3f, 0, 0);
	bez->SetKey(pk);
	pk.time = 4800, pk.val = Point3(0, 0, 4), pk.flags = BEZKEY_STEP << BEZKEY_OUTTYPESHIFT;
	bez->SetKey(pk);
	look->SetPositionController(bez);
	INode* lookNode = ip->GetINodeByName("Lens");
	lookNode->SetTMController(look);
	auto* holder = new Animatable;
	holder->AdoptSubAnim("Roll", new Control(LININTERP_FLOAT_CLASS_ID));
	body->AdoptSubAnim("holder", holder);
	body->AddSubAnim("arm", arm);
	tri->mesh.setSpecifiedNormal(1, Point3(0, 0, 1));
	auto* mtl = new Mtl;
	ip->SceneMaterials().emplace_back(mtl);
	body->SetMtl(mtl);
	ip->GetMaterialLibrary().Add(mtl);
	// A patch object with maps, hooks and selections under a stack.
	auto* patch = new PatchObject;
	PatchMesh& pm = patch->patch;
	pm.setNumVerts(4);
	pm.verts[1].p = Point3(0, 1, 0), pm.verts[2].p = Point3(1, 1, 0), pm.verts[3].p = Point3(1, 0, 0);
	pm.setNumVecs(12);
	pm.setNumPatches(1);
	pm.patches[0].setVerts(0, 1, 2, 3);
	const int vecs[8] = {0, 1, 2, 3, 4, 5, 6, 7}, interiors[4] = {8, 9, 10, 11};
	pm.patches[0].setVecs(vecs);
	pm.patches[0].setInteriors(interiors);
	pm.computeInteriors();
	pm.buildLinkages();
	pm.ApplyUVWMap(0, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 1);
	pm.hooks.push_back({0, 1});
	pm.vertSel.Set(2);
	node(ip, "Land", CreateDerivedObject(patch), Point3(0, 0, 0))->SetCVertMode(1);
	seeds.add(WriteSceneText(ip));
	// The chunk loaders' own seeds.
	auto bytes = [&](auto& value)
	{
		ISave s;
		value.Save(&s);
		seeds.add(std::string(s.Bytes().begin(), s.Bytes().end()));
	};
	bytes(pm);
	bytes(*patch);
	bytes(tri->mesh);
	TessApprox tess;
	tess.type = TESS_SPATIAL;
	bytes(tess);
	GenericNamedSelSetList sets;
	BitArray bits(10);
	bits.Set(3);
	sets.AppendSet(bits, 2, "Front");
	bytes(sets);
	ip->ResetScene();
	seeds.add("vyx-scene 1\nmaps 0\nmaterials 0\nnodes 1\nnode -1 \"A\"\n tm 1 0 0 0 1 0 0 0 1 0 0 0\n"
	          " offset 1 0 0 0 1 0 0 0 1 0 0 0\n flags 0 0 0 1 1\n wire 0\n mtl -1\n target -1\nend\nend\n");
}

const CFuzzTarget target("host_scene", read, writeSeeds);

} // namespace
