/*
 * Moves vertices and vector handles of small patch meshes through the modifier and compares what
 * comes out with positions worked out by hand. A test adds a node, opens the modifier at a
 * sub-object level, picks or hits something, then drags. The evaluated mesh from result() is read
 * to see the effect, while cached() gives the working mesh the tests edit directly. Undo records
 * are tried both through the hold and by direct calls, because mesh, stored final patch and vertex
 * map deltas must go back and forth together.
 */
#include <cmath>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

// Handles that have been turned carry rounding errors and are compared with this; values that
// should come through untouched are compared exactly.
bool near(const Point3& a, const Point3& b, float eps = 1e-4f)
{
	return (a - b).Length() < eps;
}

} // namespace

TEST_F(CPatchEditTest, VertexDragIsOneUndoStep)
{
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	const int v = vertexAt(Bases[0]->patch, 1, 1);
	const PatchMesh before = result(node)->patch;
	selectVertices(node, {v});
	// Two steps of one drag: the hold gets one restore of the mesh.
	Matrix3 id(TRUE);
	Point3 step(0, 0, 1);
	theHold.Begin();
	Mod->Move(0, id, id, step);
	// The flag is up from the first Move until Accept closes the hold.
	EXPECT_TRUE(Mod->TestAFlag(A_HELD));
	Mod->Move(0, id, id, step);
	theHold.Accept("Move");
	EXPECT_FALSE(Mod->TestAFlag(A_HELD));
	ASSERT_EQ(theHold.UndoTexts(), std::vector<std::string>{"Move"});
	const PatchMesh after = result(node)->patch;
	EXPECT_EQ(after.verts[size_t(v)].p, Point3(1, 1, 2));
	// The vertex's vectors went with it.
	for (int k = 0; k < after.verts[size_t(v)].vectors.Count(); ++k)
	{
		const int vec = after.verts[size_t(v)].vectors[k];
		EXPECT_EQ(after.vecs[size_t(vec)].p.z, 2.f);
	}
	// The offsets of the two steps add up in the map: 1 + 1 gives 2 in z.
	EXPECT_EQ(data(node)->vertMap.verts[size_t(v)].delta, Point3(0, 0, 2));

	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(vertPositions(result(node)->patch) == vertPositions(before));
	EXPECT_TRUE(vertPositions(data(node)->finalPatch) == vertPositions(before));
	EXPECT_EQ(data(node)->vertMap.verts[size_t(v)].delta, Point3(0, 0, 0));
	ASSERT_TRUE(theHold.Redo());
	EXPECT_TRUE(vertPositions(result(node)->patch) == vertPositions(after));
	EXPECT_TRUE(vertPositions(data(node)->finalPatch) == vertPositions(after));
	// A second undo shows that the redo left the before state in the record intact.
	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(vertPositions(result(node)->patch) == vertPositions(before));
}

TEST_F(CPatchEditTest, PatchRestoreTakesTheAfterStateAtItsFirstUndo)
{
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	PatchMesh* m = cached(node);
	const Point3 start = m->verts[0].p;
	theHold.Begin();
	// Built before the vertex is changed, since the record takes its before state from the mesh as
	// it is now.
	auto* rec = new PatchRestore(data(node), Mod, m, data(node)->tempData->fpatch, "Test");
	EXPECT_EQ(rec->Description(), "Generic patch restore [Test]");
	EXPECT_EQ(rec->Size(), 1);
	// The hold owns the record from here on, so nothing in the test deletes it.
	theHold.Put(rec);
	m->verts[0].p = Point3(7, 7, 7);
	theHold.Accept("Test");
	m->verts[0].p = Point3(8, 8, 8); // the after state is what the first undo finds
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(cached(node)->verts[0].p, start);
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(cached(node)->verts[0].p, Point3(8, 8, 8));
	ASSERT_TRUE(theHold.Undo());
	EXPECT_EQ(cached(node)->verts[0].p, start);
	ASSERT_TRUE(theHold.Redo());
	EXPECT_EQ(cached(node)->verts[0].p, Point3(8, 8, 8)); // the state of the first undo stays
}

TEST_F(CPatchEditTest, StoredMeshAndMapRecordsSwapBothStates)
{
	INode* node = addNode(stripMesh());
	result(node);
	EditPatchData* d = data(node);
	// These two records never enter the hold; the test calls Restore and Redo on them itself. They
	// must be made before the edits below, which are the state that Redo has to bring back.
	FinalPatchRestore final(&d->finalPatch, &d->finalFPatch);
	EPVertMapRestore map(d);
	EXPECT_EQ(final.Description(), "FinalPatchRestore");
	EXPECT_EQ(map.Description(), "EPVertMapRestore");
	const PatchMesh before = d->finalPatch;
	const PatchVertexMap beforeMap = d->vertMap;
	d->finalPatch.verts[0].p = Point3(3, 3, 3);
	d->finalFPatch.TileSteps = 2;
	d->vertMap.verts[0].delta = Point3(1, 1, 1);
	final.Restore(TRUE);
	map.Restore(TRUE);
	EXPECT_TRUE(d->finalPatch == before);
	EXPECT_EQ(d->finalFPatch.TileSteps, 0);
	EXPECT_EQ(d->vertMap, beforeMap);
	final.Redo();
	map.Redo();
	EXPECT_EQ(d->finalPatch.verts[0].p, Point3(3, 3, 3));
	EXPECT_EQ(d->finalFPatch.TileSteps, 2);
	EXPECT_EQ(d->vertMap.verts[0].delta, Point3(1, 1, 1));
}

// Sorts the vectors of the centre vertex by direction, so that the tests can name a handle without
// relying on the mesh's numbering.
class CHandleTest : public CPatchEditTest
{
protected:
	// The middle vertex of the grid, coplanar, with the handle towards +x hit.
	void SetUp() override
	{
		CPatchEditTest::SetUp();
		Node = addNode(gridMesh());
		open(EP_VERTEX);
		PatchMesh* m = cached(Node);
		Centre = vertexAt(*m, 1, 1);
		m->verts[size_t(Centre)].flags |= PVERT_COPLANAR;
		ASSERT_EQ(m->verts[size_t(Centre)].vectors.Count(), 4);
		for (int k = 0; k < 4; ++k)
		{
			const int vec = m->verts[size_t(Centre)].vectors[k];
			const Point3 dir = m->vecs[size_t(vec)].p - m->verts[size_t(Centre)].p;
			// Each handle lies a third of a unit from the vertex along one axis, so 0.1 tells the
			// directions apart. The handle towards -y matches no branch and is left out.
			if (dir.x > 0.1f)
				Plus = vec;
			else if (dir.x < -0.1f)
				Minus = vec;
			else if (dir.y > 0.1f)
				Up = vec;
		}
		ASSERT_TRUE(Plus >= 0 && Minus >= 0 && Up >= 0);
		// The drag acts on this handle. Start is copied afterwards, so it holds the mesh just as
		// it is before a drag.
		m->hitVec = Plus;
		Start = *m;
	}
	Point3 at(int vec) { return result(Node)->patch.vecs[size_t(vec)].p; }
	INode* Node = nullptr;
	int Centre = -1, Plus = -1, Minus = -1, Up = -1;
	PatchMesh Start;
};

TEST_F(CHandleTest, DraggedHandleOfACoplanarVertexTurnsTheOthers)
{
	// The +x handle (1/3 along) swings a quarter turn to +y.
	drag(Point3(-1.f / 3, 1.f / 3, 0));
	// The handle starts at (4/3, 1, 0); adding (-1/3, 1/3, 0) gives (1, 4/3, 0), still a third
	// from the vertex.
	EXPECT_TRUE(near(at(Plus), Point3(1, 1 + 1.f / 3, 0)));
	// The others turned by the same quarter: -x goes to -y, +y to -x.
	EXPECT_TRUE(near(at(Minus), Point3(1, 1 - 1.f / 3, 0)));
	EXPECT_TRUE(near(at(Up), Point3(1 - 1.f / 3, 1, 0)));
	EXPECT_EQ(result(Node)->patch.verts[size_t(Centre)].p, Point3(1, 1, 0));
	ASSERT_EQ(theHold.UndoTexts().size(), 1u);
	ASSERT_TRUE(theHold.Undo());
	EXPECT_TRUE(vecPositions(result(Node)->patch) == vecPositions(Start));
}

TEST_F(CHandleTest, ShiftMovesTheHandleAlone)
{
	VXUI::setKeyState(VK_SHIFT, true);
	drag(Point3(0, 0.25f, 0));
	EXPECT_TRUE(near(at(Plus), Start.vecs[size_t(Plus)].p + Point3(0, 0.25f, 0)));
	EXPECT_EQ(at(Minus), Start.vecs[size_t(Minus)].p);
	EXPECT_EQ(at(Up), Start.vecs[size_t(Up)].p);
	// SetUp put this flag on the vertex; the Shift drag takes it off in the result.
	EXPECT_EQ(result(Node)->patch.verts[size_t(Centre)].flags & PVERT_COPLANAR, 0u);
	EXPECT_EQ(data(Node)->vdelta.flip[size_t(Centre)], 1);
}

TEST_F(CHandleTest, HandleThroughTheVertexTurnsTheOthersHalfATurn)
{
	// +x handle dragged straight through to -x.
	drag(Point3(-2.f / 3, 0, 0));
	EXPECT_TRUE(near(at(Plus), Point3(1 - 1.f / 3, 1, 0)));
	EXPECT_TRUE(near(at(Minus), Point3(1 + 1.f / 3, 1, 0)));
	// Opposite directions alone do not fix an axis for the turn. A half turn about y would also
	// swap the two x handles but leave this one in place, so its move to -y shows that the turn is
	// about z.
	EXPECT_TRUE(near(at(Up), Point3(1, 1 - 1.f / 3, 0)));
}

TEST_F(CHandleTest, VertexHitOfTheHandleGivesIndexZero)
{
	HitRecord hit;
	hit.modContext = static_cast<IDerivedObject*>(Node->GetObjectRef())->GetModContext(0);
	PatchHitData vectorHit(cached(Node), Plus, PATCH_HIT_VECTOR), vertexHit(cached(Node), Centre, PATCH_HIT_VERTEX);
	hit.hitData = &vectorHit;
	// At the vertex level a vector hit gives 0 instead of the vector's number; at the patch level
	// below, the same hit gives that number.
	EXPECT_EQ(Mod->SubObjectIndex(&hit), 0);
	hit.hitData = &vertexHit;
	EXPECT_EQ(Mod->SubObjectIndex(&hit), Centre);
	Ip->SetSubObjectLevel(EP_PATCH);
	hit.hitData = &vectorHit;
	EXPECT_EQ(Mod->SubObjectIndex(&hit), Plus);
	// The hit data are locals that are destroyed before hit, so it must not keep a pointer to
	// them.
	hit.hitData = nullptr;
}

TEST_F(CPatchEditTest, OwnAxesAtTheTileLevelMoveNothing)
{
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	Ip->SetCoordCenter(ORIGIN_LOCAL);
	// At the vertex level each vertex moves about its own axis.
	selectVertices(node, {0});
	drag(Point3(0, 0, 5));
	EXPECT_EQ(result(node)->patch.verts[0].p.z, 5.f);
	Ip->SetSubObjectLevel(EP_TILE);
	PatchMesh* m = cached(node);
	// Everything is selected, so an empty selection cannot be the reason that nothing moves.
	m->vertSel.SetAll();
	const PatchMesh before = *m;
	drag(Point3(0, 0, 5));
	EXPECT_TRUE(vertPositions(result(node)->patch) == vertPositions(before));
}

TEST_F(CPatchEditTest, CentresAndAxesOfTheSelection)
{
	// Keeps the callbacks in the order they arrive, each with its id.
	struct CRecord : SubObjAxisCallback
	{
		void Center(Point3 c, int id) override { Centres.push_back({c, id}); }
		void TM(Matrix3 tm, int id) override { Tms.push_back({tm, id}); }
		std::vector<std::pair<Point3, int>> Centres;
		std::vector<std::pair<Matrix3, int>> Tms;
	};
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	ModContext* mc = static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0);
	const int a = vertexAt(*cached(node), 0, 0), b = vertexAt(*cached(node), 2, 1);
	selectVertices(node, {a, b});
	CRecord vertexLevel;
	Mod->GetSubObjectCenters(&vertexLevel, 0, node, mc);
	Mod->GetSubObjectTMs(&vertexLevel, 0, node, mc);
	ASSERT_EQ(vertexLevel.Centres.size(), 2u);
	// At the vertex level there is one centre per selected vertex, and the id is the vertex index.
	EXPECT_EQ(vertexLevel.Centres[1], std::make_pair(Point3(2, 1, 0), b));
	ASSERT_EQ(vertexLevel.Tms.size(), 2u);
	EXPECT_EQ(vertexLevel.Tms[1].first.GetTrans(), Point3(2, 1, 0));
	Ip->SetSubObjectLevel(EP_PATCH);
	// The mesh has a selection level of its own, set here to match the interface's.
	cached(node)->selLevel = PATCH_PATCH;
	cached(node)->patchSel.SetAll();
	CRecord patchLevel;
	Mod->GetSubObjectCenters(&patchLevel, 0, node, mc);
	Mod->GetSubObjectTMs(&patchLevel, 0, node, mc);
	ASSERT_EQ(patchLevel.Centres.size(), 1u);
	// The selected patches give a single centre: the strip spans (0, 0) to (2, 1), so its middle
	// is (1, 0.5).
	EXPECT_EQ(patchLevel.Centres[0], std::make_pair(Point3(1, 0.5f, 0), 0));
	ASSERT_EQ(patchLevel.Tms.size(), 1u);
	EXPECT_EQ(patchLevel.Tms[0].first.GetTrans(), Point3(1, 0.5f, 0));
}
