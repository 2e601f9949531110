/*
 * Checks how the host's skin, Physique and morpher modifiers store bone data, hand out interfaces
 * and deform a mesh. The fixture resets a shared scene, builds a bone chain and puts a
 * three-vertex mesh behind a derived object. Tests add modifiers to such an object, fill their
 * per-node data directly, then read it back through the interfaces or through EvalWorldState.
 * Interfaces taken from a modifier are counted by Outstanding until released. The last test builds
 * a larger mesh and uses CCountedTM to bound how often a bone's parent is evaluated in one pass.
 */
#include <gtest/gtest.h>

#include "counted_tm.h"
#include "host/sdk.h"

namespace
{
// A quarter turn in floats is not exact, so positions are compared per axis within an absolute
// tolerance.
void expectNear(const Point3& a, const Point3& b, float eps = 1e-5f)
{
	EXPECT_NEAR(a.x, b.x, eps);
	EXPECT_NEAR(a.y, b.y, eps);
	EXPECT_NEAR(a.z, b.z, eps);
}

// A skinned node over a three-level bone chain: Root (a scene-root child) > Mid > Tip.
class HostDeformer : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Ip = GetCOREInterface();
		Ip->ResetScene();
		Root = node("Root", nullptr, TransMatrix(Point3(0, 0, 1)));
		Mid = node("Mid", Root, TransMatrix(Point3(1, 0, 1)));
		Tip = node("Tip", Mid, TransMatrix(Point3(2, 0, 1)));
		auto* tri = CreateNewTriObject();
		tri->mesh.setNumVerts(3);
		tri->mesh.verts = {Point3(1, 0, 0), Point3(2, 0, 0), Point3(3, 0, 0)};
		Derived = CreateDerivedObject(tri);
		Mesh = Ip->CreateObjectNode(Derived);
		Mesh->SetName("Body");
		// With the node at z 1, object-space vertex (1,0,0) lies at world (1,0,1), level with the
		// bones. Expected values below are in object space, so 1 is taken off the world z.
		Mesh->SetNodeTM(0, TransMatrix(Point3(0, 0, 1)));
	}
	void TearDown() override { Ip->ResetScene(); }

	INode* node(const char* name, INode* parent, const Matrix3& world)
	{
		INode* n = Ip->CreateObjectNode(nullptr);
		n->SetName(name);
		if (parent)
			parent->AttachChild(n);
		// Set after attaching, so the given matrix is the final world placement and not one
		// relative to the parent.
		n->SetNodeTM(0, world);
		return n;
	}

	// Evaluates the whole modifier stack at time 0 on every call, so it sees bone moves made just
	// before. The cast relies on the result being a TriObject, and the index is not checked.
	Point3 point(int i) { return static_cast<TriObject*>(Mesh->EvalWorldState(0).obj)->mesh.verts[size_t(i)]; }

	Interface* Ip = nullptr;
	INode *Root = nullptr, *Mid = nullptr, *Tip = nullptr, *Mesh = nullptr;
	IDerivedObject* Derived = nullptr;
};
} // namespace

TEST_F(HostDeformer, SkinInterfaceContextAndBones)
{
	auto* skin = new ISkinModifier;
	Derived->AddModifier(skin);
	EXPECT_EQ(skin->ClassID(), SKIN_CLASSID);
	// Tip goes in before Mid, so bone indices follow the order of adding (Tip 0, Mid 1) and not
	// the hierarchy.
	EXPECT_EQ(skin->AddBone(Tip, Tip->GetNodeTM(0)), 0);
	EXPECT_EQ(skin->AddBone(Mid, Mid->GetNodeTM(0)), 1);
	EXPECT_EQ(skin->AddBone(Tip, Matrix3()), 0); // one index per bone
	EXPECT_EQ(skin->AddBone(nullptr, Matrix3()), -1);
	Tip->SetObjOffset(ScaleMatrix(Point3(2, 2, 2)));
	ISkinModifier::CContext& data = skin->NodeContext(Mesh);
	// Each entry pairs a bone index with a weight. Point 0 is left empty to cover a vertex without
	// bones.
	data.Points.resize(3);
	data.Points[1].Bones = {{0, 0.25f}, {1, 0.75f}};
	data.Points[2].Bones = {{1, 1.f}};

	EXPECT_EQ(skin->GetInterface(0x1234), nullptr);
	auto* s = static_cast<ISkin*>(skin->GetInterface(I_SKIN));
	ASSERT_NE(s, nullptr);
	// Only the successful request counts; the unknown ID above returned null and added nothing.
	EXPECT_EQ(skin->Outstanding(), 1);
	EXPECT_EQ(s->GetContextInterface(Root), nullptr); // not skinned by it
	ISkinContextData* c = s->GetContextInterface(Mesh);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->GetNumPoints(), 3);
	EXPECT_EQ(c->GetNumAssignedBones(0), 0);
	EXPECT_EQ(c->GetNumAssignedBones(1), 2);
	EXPECT_EQ(c->GetAssignedBone(1, 1), 1);
	EXPECT_EQ(c->GetBoneWeight(1, 0), 0.25f);
	// Points -1 and 3 lie outside the three points; slots 2 and -1 lie outside point 1's two
	// bones. The bone count depends on the point alone, so it is still 2 for the last two pairs.
	for (auto [p, k] : {std::pair{-1, 0}, {3, 0}, {1, 2}, {1, -1}})
	{
		EXPECT_EQ(c->GetAssignedBone(p, k), -1);
		EXPECT_EQ(c->GetBoneWeight(p, k), 0.f);
		EXPECT_EQ(c->GetNumAssignedBones(p), p == 1 ? 2 : 0);
	}
	EXPECT_EQ(s->GetBone(0), Tip);
	EXPECT_EQ(s->GetBone(2), nullptr);
	Matrix3 tm;
	EXPECT_EQ(s->GetBoneInitTM(Tip, tm, false), 1);
	// This is the matrix from the first AddBone; the repeated call for Tip did not replace it.
	EXPECT_EQ(tm.GetTrans(), Point3(2, 0, 1));
	EXPECT_EQ(s->GetBoneInitTM(Tip, tm, true), 1);
	EXPECT_EQ(tm.GetRow(0), Point3(2, 0, 0)); // the offset's scale comes in
	// Filled with a recognisable rotation first, so a write on the failing lookup would show.
	tm = RotateZMatrix(1);
	EXPECT_EQ(s->GetBoneInitTM(Root, tm), 0);
	EXPECT_EQ(tm.GetRow(0), RotateZMatrix(1).GetRow(0)); // left alone
	skin->ReleaseInterface(I_SKIN, s);
	skin->ReleaseInterface(I_SKIN, s); // a second release is ignored
	// Returning s alone brings the count to zero, so a skin context needs no release of its own,
	// unlike a Physique one.
	EXPECT_EQ(skin->Outstanding(), 0);

	// Knobs.
	skin->NullBones = {1};
	EXPECT_EQ(skin->GetBone(1), nullptr);
	skin->NullContext = true;
	EXPECT_EQ(skin->GetContextInterface(Mesh), nullptr);
	skin->NullInterface = true;
	EXPECT_EQ(skin->GetInterface(I_SKIN), nullptr);
	EXPECT_EQ(skin->Outstanding(), 0);

	// A deleted bone reads null; the others keep their index.
	Ip->DeleteNode(Tip);
	// The node is gone, so the fixture's pointer is cleared to keep it from being used.
	Tip = nullptr;
	// With the knob cleared, a null bone can only come from the deletion.
	skin->NullBones.clear();
	EXPECT_EQ(skin->GetBone(0), nullptr);
	EXPECT_EQ(skin->GetBone(1), Mid);

	// Switching it off and telling its dependents, as an exporter does.
	skin->DisableMod();
	skin->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	skin->EnableMod();
	skin->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	// Two entries for two explicit notifications: DisableMod and EnableMod log nothing themselves.
	EXPECT_EQ(skin->NotifyLog(), (std::vector<RefMessage>{REFMSG_CHANGE, REFMSG_CHANGE}));
	EXPECT_TRUE(skin->IsEnabled());
}

TEST_F(HostDeformer, EnabledSkinAndPhysiqueDeformTheWorldState)
{
	auto* skin = new ISkinModifier;
	Derived->AddModifier(skin);
	skin->AddBone(Tip, Tip->GetNodeTM(0));
	skin->AddBone(Mid, Mid->GetNodeTM(0));
	ISkinModifier::CContext& data = skin->NodeContext(Mesh);
	data.Points.resize(3);
	data.Points[0].Bones = {{1, 1.f}};
	// The weights add up to 0.4, so each counts as 0.2 / 0.4 = 0.5.
	data.Points[1].Bones = {{0, 0.2f}, {1, 0.2f}}; // normalised
	data.Points[2].Bones = {{0, 1.f}};
	// Kept to tell by pointer whether evaluation returns the base object itself or a deformed one.
	Object* base = Derived->GetObjRef();
	// Bones where they were bound: nothing moves.
	expectNear(point(0), Point3(1, 0, 0));
	expectNear(point(2), Point3(3, 0, 0));
	// An enabled skin yields a separate object even when no point moves, so the base mesh is not
	// edited in place.
	EXPECT_NE(Mesh->EvalWorldState(0).obj, base);

	// Tip turns a quarter about its own origin; Mid rises by 1.
	Tip->SetNodeTM(0, RotateZMatrix(float(M_PI / 2)) * TransMatrix(Point3(2, 0, 1)));
	Mid->SetNodeTM(0, TransMatrix(Point3(1, 0, 2)));
	// Tip hangs below Mid and is carried up with it. Setting it again puts it back at z 1;
	// otherwise point 2 would end 1 higher.
	Tip->SetNodeTM(0, RotateZMatrix(float(M_PI / 2)) * TransMatrix(Point3(2, 0, 1)));
	expectNear(point(0), Point3(1, 0, 1));
	expectNear(point(2), Point3(2, 1, 0));            // (3,0,1) about (2,0,1) in world
	// Tip leaves world (2,0,1) in place, since that is its pivot, and Mid lifts it to (2,0,2). The
	// halves meet at z 1.5, which is 0.5 in object space.
	expectNear(point(1), Point3(2, 0, 0.5f));         // half of each
	Mesh->SetNodeTM(0, TransMatrix(Point3(0, 0, 3))); // the result is in the node's object space
	// Moving the node does not drag the skinned point along: it stays at world z 2, and 2 - 3 =
	// -1.
	expectNear(point(0), Point3(1, 0, -1));
	Mesh->SetNodeTM(0, TransMatrix(Point3(0, 0, 1)));

	// Disabled, the base object is the result.
	skin->DisableMod();
	EXPECT_EQ(Mesh->EvalWorldState(0).obj, base);
	// A plain modifier changes nothing either.
	Derived->AddModifier(new Modifier(Class_ID(0x11, 0), "Bend"));
	EXPECT_EQ(Mesh->EvalWorldState(0).obj, base);

	// Physique: a rigid vertex follows its node whole, a blended one its weights.
	auto* phy = new IPhysiqueModifier;
	// The skin is still disabled, so what moves from here on is the Physique's doing.
	Derived->AddModifier(phy, Derived->NumModifiers());
	IPhysiqueModifier::CNodeData& pd = phy->NodeData(Mesh);
	pd.Vertices.resize(2);
	// The weight 0.3 must have no effect on a rigid vertex: it takes all of Mid's rise of 1, not
	// 0.3 of it.
	pd.Vertices[0].Links = {{phy->AddBone(Mid, TransMatrix(Point3(1, 0, 1))), 0.3f}};
	pd.Vertices[1].Blended = true;
	// Index 0 is Mid, added just above. Root has not moved since its matrix was taken, so half of
	// Mid's rise remains: 0.5.
	pd.Vertices[1].Links = {{0, 0.5f}, {phy->AddBone(Root, Root->GetNodeTM(0)), 0.5f}};
	expectNear(point(0), Point3(1, 0, 1));
	expectNear(point(1), Point3(2, 0, 0.5f));
	expectNear(point(2), Point3(3, 0, 0)); // past the Physique's vertices
}

TEST_F(HostDeformer, PhysiqueExportReadsRigidAndBlendedVertices)
{
	auto* phy = new IPhysiqueModifier;
	Derived->AddModifier(phy);
	EXPECT_EQ(phy->ClassID(), PHYSIQUE_CLASS_ID);
	int tip = phy->AddBone(Tip, Tip->GetNodeTM(0)), mid = phy->AddBone(Mid, Mid->GetNodeTM(0));
	IPhysiqueModifier::CNodeData& pd = phy->NodeData(Mesh);
	// One more than the mesh has, which shows that the context's vertex count comes from this data
	// and not from the mesh.
	pd.Vertices.resize(4);
	pd.Vertices[0].Links = {{mid, 1.f}};
	pd.Vertices[1].Blended = true;
	pd.Vertices[1].Links = {{tip, 0.25f}, {mid, 0.75f}};
	pd.Vertices[2].Blended = true; // no node

	auto* ex = static_cast<IPhysiqueExport*>(phy->GetInterface(I_PHYEXPORT));
	ASSERT_NE(ex, nullptr);
	EXPECT_EQ(ex->GetContextInterface(Root), nullptr);
	IPhyContextExport* c = ex->GetContextInterface(Mesh);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->GetNumberVertices(), 4);
	EXPECT_EQ(c->GetVertexInterface(4), nullptr);
	EXPECT_EQ(c->GetVertexInterface(-1), nullptr);
	// Releases the vertex before returning, so these reads leave nothing in the Outstanding count
	// checked later. The node stays valid because the scene holds it.
	auto rigidNode = [&](int i)
	{
		IPhyVertexExport* v = c->GetVertexInterface(i);
		EXPECT_EQ(v->GetVertexType(), RIGID_TYPE);
		INode* n = static_cast<IPhyRigidVertex*>(v)->GetNode();
		c->ReleaseVertexInterface(v);
		return n;
	};
	// Until both switches are on, a blended vertex reads rigid on its heaviest node.
	EXPECT_EQ(rigidNode(0), Mid);
	// Mid wins over Tip by 0.75 to 0.25.
	EXPECT_EQ(rigidNode(1), Mid);
	EXPECT_EQ(rigidNode(2), nullptr);
	c->ConvertToRigid(TRUE);
	// ConvertToRigid alone is not enough; the vertex turns blended only after AllowBlending as
	// well.
	EXPECT_EQ(rigidNode(1), Mid);
	c->AllowBlending(TRUE);
	// With both switches on, a vertex not marked Blended still reads rigid.
	EXPECT_EQ(rigidNode(0), Mid);
	IPhyVertexExport* v = c->GetVertexInterface(1);
	ASSERT_EQ(v->GetVertexType(), RIGID_BLENDED_TYPE);
	auto* b = static_cast<IPhyBlendedRigidVertex*>(v);
	EXPECT_EQ(b->GetNumberNodes(), 2);
	EXPECT_EQ(b->GetNode(0), Tip);
	EXPECT_EQ(b->GetWeight(1), 0.75f);
	EXPECT_EQ(b->GetNode(2), nullptr);
	EXPECT_EQ(b->GetWeight(-1), 0.f);
	EXPECT_EQ(phy->Outstanding(), 3); // interface, context, vertex
	c->ReleaseVertexInterface(v);
	Matrix3 tm;
	EXPECT_EQ(ex->GetInitNodeTM(Tip, tm), MATRIX_RETURNED);
	EXPECT_EQ(tm.GetTrans(), Point3(2, 0, 1));
	EXPECT_EQ(ex->GetInitNodeTM(Root, tm), NODE_NOT_FOUND);

	// Knobs: null vertices and nodes, another type, a code not returned.
	phy->NullVertices = {0};
	// The 1 is a vertex index: link 0 of vertex 1 uses bone 0, yet its node reads null while its
	// weight stays 0.25.
	phy->NullNodes = {1};
	phy->VertexTypes = {{3, DEFORMABLE_TYPE}, {0, RIGID_BLENDED_TYPE}};
	phy->InitCodes = {{Tip, 3}};
	EXPECT_EQ(c->GetVertexInterface(0), nullptr);
	v = c->GetVertexInterface(1);
	EXPECT_EQ(static_cast<IPhyBlendedRigidVertex*>(v)->GetNode(0), nullptr);
	EXPECT_EQ(static_cast<IPhyBlendedRigidVertex*>(v)->GetWeight(0), 0.25f);
	c->ReleaseVertexInterface(v);
	v = c->GetVertexInterface(3);
	EXPECT_EQ(v->GetVertexType(), DEFORMABLE_TYPE);
	c->ReleaseVertexInterface(v);
	c->ReleaseVertexInterface(v); // twice: ignored
	EXPECT_EQ(ex->GetInitNodeTM(Tip, tm), 3);
	ex->ReleaseContextInterface(c);
	phy->ReleaseInterface(I_PHYEXPORT, ex);
	// Vertex, context and interface are each counted and each given back; the doubled vertex
	// release did not push the count below zero.
	EXPECT_EQ(phy->Outstanding(), 0);
	phy->NullContext = true;
	ex = static_cast<IPhysiqueExport*>(phy->GetInterface(I_PHYEXPORT));
	EXPECT_EQ(ex->GetContextInterface(Mesh), nullptr);
	phy->ReleaseInterface(I_PHYEXPORT, ex);
	phy->NullExport = phy->NullImport = true;
	EXPECT_EQ(phy->GetInterface(I_PHYEXPORT), nullptr);
	EXPECT_EQ(phy->GetInterface(I_PHYIMPORT), nullptr);
	// Refused contexts and interfaces are not counted, so only the interface actually obtained
	// needed a release.
	EXPECT_EQ(phy->Outstanding(), 0);

	// What is never given back goes with the modifier (the leak checker sees it).
	phy->NullExport = phy->NullContext = false;
	ex = static_cast<IPhysiqueExport*>(phy->GetInterface(I_PHYEXPORT));
	// Vertex 1 is used because vertex 0 is still set to read null.
	ex->GetContextInterface(Mesh)->GetVertexInterface(1);
	EXPECT_EQ(phy->Outstanding(), 3);
}

TEST_F(HostDeformer, PhysiqueImportWritesBlendedWeights)
{
	auto* phy = new IPhysiqueModifier;
	Derived->AddModifier(phy);
	IPhysiqueModifier::CNodeData& pd = phy->NodeData(Mesh);
	pd.Vertices.resize(2);
	// Gives the vertex a link that the import has to clear, and leaves it unblended.
	pd.Vertices[0].Links = {{phy->AddBone(Root, Root->GetNodeTM(0)), 1.f}};

	auto* im = static_cast<IPhysiqueImport*>(phy->GetInterface(I_PHYIMPORT));
	ASSERT_NE(im, nullptr);
	EXPECT_EQ(im->GetContextInterface(Tip), nullptr);
	IPhyContextImport* c = im->GetContextInterface(Mesh);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->GetNumberVertices(), 2);
	// Writing is offered for the blended type only, and index 2 is past the two vertices; both get
	// null.
	EXPECT_EQ(c->SetVertexInterface(0, RIGID_TYPE), nullptr);
	EXPECT_EQ(c->SetVertexInterface(2, RIGID_BLENDED_TYPE), nullptr);
	auto* v = static_cast<IPhyBlendedRigidVertexImport*>(c->SetVertexInterface(0, RIGID_BLENDED_TYPE));
	ASSERT_NE(v, nullptr);
	// TRUE drops the existing links before adding and FALSE appends, so passing TRUE for Mid as
	// well would lose Tip.
	v->SetWeightedNode(Tip, 0.4f, TRUE); // clears Root
	v->SetWeightedNode(Mid, 0.6f, FALSE);
	v->LockVertex(TRUE);
	c->ReleaseVertexInterface(v);
	im->ReleaseContextInterface(c);
	phy->ReleaseInterface(I_PHYIMPORT, im);
	EXPECT_EQ(phy->Outstanding(), 0);
	EXPECT_TRUE(pd.Vertices[0].Locked);

	// Read back through the export face as a blended vertex; new bones have their matrices.
	auto* ex = static_cast<IPhysiqueExport*>(phy->GetInterface(I_PHYEXPORT));
	IPhyContextExport* e = ex->GetContextInterface(Mesh);
	// Both switches are needed here, or the vertex would read rigid on its heaviest node.
	e->ConvertToRigid(TRUE);
	e->AllowBlending(TRUE);
	auto* b = static_cast<IPhyBlendedRigidVertex*>(e->GetVertexInterface(0));
	ASSERT_EQ(b->GetVertexType(), RIGID_BLENDED_TYPE);
	ASSERT_EQ(b->GetNumberNodes(), 2);
	EXPECT_EQ(b->GetNode(0), Tip);
	EXPECT_EQ(b->GetNode(1), Mid);
	EXPECT_EQ(b->GetWeight(0), 0.4f);
	Matrix3 tm;
	EXPECT_EQ(ex->GetInitNodeTM(Mid, tm), MATRIX_RETURNED);
	// Mid was never passed to AddBone; SetWeightedNode registered it with its current world
	// matrix.
	EXPECT_EQ(tm.GetTrans(), Point3(1, 0, 1));
	e->ReleaseVertexInterface(b);
	ex->ReleaseContextInterface(e);
	phy->ReleaseInterface(I_PHYEXPORT, ex);
	phy->ReleaseInterface(I_PHYEXPORT, ex);
	EXPECT_EQ(phy->Outstanding(), 0);
}

TEST_F(HostDeformer, MorpherChannelsAndNoteTracks)
{
	auto* morph = new MorphR3;
	Derived->AddModifier(morph);
	EXPECT_TRUE(morph->SetChannelTarget(0, Tip));
	EXPECT_TRUE(morph->SetChannelTarget(99, Mid));
	EXPECT_FALSE(morph->SetChannelTarget(100, Mid));
	EXPECT_FALSE(morph->SetChannelTarget(-1, Mid));
	// Targets fill the upper references: channel i is at 101 + i, so 0 gives 101 and 99 gives 200,
	// the last of 201.
	EXPECT_EQ(morph->NumRefs(), 201);
	EXPECT_EQ(morph->GetReference(101), Tip);
	EXPECT_EQ(morph->GetReference(200), Mid);
	EXPECT_EQ(morph->GetReference(102), nullptr);
	auto* weights = new Control(LININTERP_FLOAT_CLASS_ID);
	ILinFloatKey k0, k1;
	// k0 keeps its defaults, time 0 and value 0, so halfway to this key the linear value is 50 *
	// 50 / 100 = 25.
	k1.time = 100, k1.val = 50;
	weights->SetKey(k0), weights->SetKey(k1);
	morph->ChannelBlock(0)->SetController(0, 0, weights);
	EXPECT_EQ(morph->SubAnim(0), nullptr);
	EXPECT_EQ(morph->SubAnim(2), nullptr); // channel 1: no block
	// Sub-animations are shifted by one: channel i sits at 1 + i, which puts channel 99 at 100 and
	// nothing at 101.
	auto* pb = dynamic_cast<IParamBlock2*>(morph->SubAnim(1));
	ASSERT_NE(pb, nullptr);
	// The block holds the very controller it was given, so keys set on it are what a reader finds.
	ASSERT_EQ(pb->GetController(0), weights);
	float w = 0;
	Interval valid = FOREVER;
	weights->GetValue(50, &w, valid);
	EXPECT_EQ(w, 25.f);
	EXPECT_NE(morph->SubAnim(100), nullptr);
	EXPECT_EQ(morph->SubAnim(101), nullptr);
	// Names count channels from 1, so channel 0 reads as 1.
	EXPECT_EQ(morph->SubAnimName(1), "1: Tip");
	Ip->DeleteNode(Tip);
	Tip = nullptr;
	EXPECT_EQ(morph->GetChannelTarget(0), nullptr);

	EXPECT_EQ(Mesh->GetNoteTrack(0), nullptr);
	auto* notes = new DefNoteTrack;
	notes->AddNote(new NoteKey(10, "a"));
	notes->AddNote(nullptr);
	Mesh->AddNoteTrack(notes);
	Mesh->AddNoteTrack(notes); // once
	EXPECT_EQ(Mesh->NumNoteTracks(), 1);
	EXPECT_EQ(Mesh->GetNoteTrack(0)->ClassID(), NOTETRACK_CLASS_ID);
	EXPECT_EQ(Mesh->GetNoteTrack(1), nullptr);
	// The null note counts as a key too, so code walking the keys must expect null entries.
	EXPECT_EQ(notes->NumKeys(), 2);
	Mesh->DeleteNoteTrack(notes);
	EXPECT_EQ(Mesh->GetNoteTrack(0), nullptr);
}

TEST_F(HostDeformer, SkinAndPhysiqueTakeEachBoneOnceAPass)
{
	// Many points on one bone below a counted one: its motion is taken once for the whole mesh,
	// not once a point, and every point moves as before.
	constexpr int Points = 200;
	auto* tri = CreateNewTriObject();
	tri->mesh.setNumVerts(Points);
	for (int i = 0; i < Points; ++i)
		tri->mesh.verts[size_t(i)] = Point3(float(i) / Points, 0, 0);
	IDerivedObject* derived = CreateDerivedObject(tri);
	INode* body = Ip->CreateObjectNode(derived);
	auto* skin = new ISkinModifier;
	derived->AddModifier(skin);
	skin->AddBone(Tip, Tip->GetNodeTM(0));
	ISkinModifier::CContext& data = skin->NodeContext(body);
	data.Points.resize(Points);
	// Two links to the same bone make 400 lookups for 200 points, so sharing has to go by bone to
	// stay within the bound.
	for (auto& p : data.Points)
		p.Bones = {{0, 0.5f}, {0, 0.5f}};
	int count = 0;
	// Tip's world matrix is built through its parent, so each fresh evaluation of Tip shows up in
	// Mid's count.
	Mid->SetTMController(new CCountedTM(count));
	// Set after the controller swap, which may have moved Tip with Mid. Tip ends 2 above its bound
	// z of 1, hence the expected z of 2.
	Tip->SetNodeTM(0, TransMatrix(Point3(2, 0, 3)));
	// Evaluates once and returns a copy of all vertices. Reading them one at a time, as point
	// does, would start a pass for each.
	auto points = [&] { return static_cast<TriObject*>(body->EvalWorldState(0).obj)->mesh.verts; };
	// Setting up may already have evaluated Mid, so counting starts just before the measured pass.
	count = 0;
	std::vector<Point3> moved = points();
	EXPECT_LE(count, 2);
	for (int i = 0; i < Points; ++i)
		expectNear(moved[size_t(i)], Point3(float(i) / Points, 0, 2));

	// Otherwise the skin's rise of 2 would be added to the Physique's.
	skin->DisableMod();
	auto* phy = new IPhysiqueModifier;
	derived->AddModifier(phy, derived->NumModifiers());
	IPhysiqueModifier::CNodeData& pd = phy->NodeData(body);
	pd.Vertices.resize(Points);
	// The bind matrix is spelled out because Tip is already raised; its current matrix would bind
	// it there and give no motion.
	const int tip = phy->AddBone(Tip, TransMatrix(Point3(2, 0, 1)));
	for (auto& v : pd.Vertices)
		v.Blended = true, v.Links = {{tip, 0.5f}, {tip, 0.5f}};
	count = 0;
	moved = points();
	EXPECT_LE(count, 2);
	for (int i = 0; i < Points; ++i)
		expectNear(moved[size_t(i)], Point3(float(i) / Points, 0, 2));
}
