#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

FPO* objectWithSettings(const PatchMesh& mesh, int steps)
{
	FPO* o = patchObject(mesh);
	o->SetMeshSteps(steps);
	o->SetMeshStepsRender(steps + 1);
	o->SetShowInterior(FALSE);
	o->PatchData->TileSteps = -3;
	o->PatchData->Transitions = 2;
	o->PatchData->TileMode = true;
	o->PatchData->KeepMapping = true;
	TessApprox tess;
	tess.u = steps;
	o->SetViewTess(tess);
	o->SetProdTessWeld(TRUE);
	o->SetShowLattice(FALSE);
	o->showMesh = FALSE;
	return o;
}

} // namespace

TEST_F(CPatchEditTest, FirstEvaluationOfEachNodeCopiesItsObjectsSettings)
{
	INode* a = addNode(objectWithSettings(stripMesh(), 7));
	FPO* out = result(a);
	ASSERT_NE(out, nullptr);
	EditPatchData* d = data(a);
	ASSERT_NE(d, nullptr);
	for (int v : {Mod->meshSteps, d->meshSteps})
		EXPECT_EQ(v, 7);
	EXPECT_EQ(d->meshStepsRender, 8);
	EXPECT_EQ(Mod->showInterior, 0);
	EXPECT_EQ(d->tileLevel, -3);
	EXPECT_EQ(Mod->transitionType, 2);
	EXPECT_EQ(d->tileMode, 1);
	EXPECT_EQ(d->keepMapping, 1);
	EXPECT_EQ(d->viewTess.u, 7);
	EXPECT_EQ(Mod->prodTessWeld, 1);
	EXPECT_EQ(d->displayLattice, 0);
	EXPECT_EQ(d->displaySurface, 0);
	// Handed on: the settings again, on an object of its own.
	EXPECT_NE(out, Bases[0]);
	EXPECT_EQ(out->GetMeshSteps(), 7);
	EXPECT_FALSE(out->ShowLattice());
	EXPECT_EQ(out->PatchData->Transitions, 2);

	// A second node gets its data from the modifier, then from its own object.
	Mod->meshSteps = 3;
	INode* b = addNode(objectWithSettings(stripMesh(), 12));
	result(b);
	EXPECT_EQ(data(b)->meshSteps, 12);
	EXPECT_EQ(Mod->meshSteps, 12);
	EXPECT_EQ(data(a)->meshSteps, 7);
}

TEST_F(CPatchEditTest, UneditedDataHandsTheInputOnEditedDataFollowsIt)
{
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	FPO* out = result(node);
	EXPECT_TRUE(out->patch.verts == Bases[0]->patch.verts);
	EXPECT_EQ(out->patch.selLevel, PATCH_VERTEX);
	EXPECT_EQ(out->patch.dispFlags & 0x20401, 0x20401u);
	EXPECT_EQ(out->PatchData->SelLevel, EP_VERTEX);
	EXPECT_FALSE(Mod->DependOnTopology(*static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0)));

	const int v = vertexAt(Bases[0]->patch, 2, 1);
	selectVertices(node, {v});
	drag(Point3(0, 0, 2));
	EXPECT_EQ(result(node)->patch.verts[size_t(v)].p, Point3(2, 1, 2));
	EXPECT_TRUE(data(node)->flags & PMD_HAS_DATA);
	EXPECT_TRUE(Mod->DependOnTopology(*static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0)));
	EXPECT_EQ(data(node)->finalPatch.verts[size_t(v)].p, Point3(2, 1, 2));

	// The input moves: the edited vertices follow, the edit's offset kept.
	const int w = vertexAt(Bases[0]->patch, 0, 0);
	for (int moved : {v, w})
		Bases[0]->patch.verts[size_t(moved)].p.x += 10;
	Bases[0]->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	out = result(node);
	EXPECT_EQ(out->patch.verts[size_t(v)].p, Point3(12, 1, 2));
	EXPECT_EQ(out->patch.verts[size_t(w)].p, Point3(10, 0, 0));
	// The stack's input is untouched.
	EXPECT_EQ(Bases[0]->patch.verts[size_t(v)].p, Point3(12, 1, 0));
}

TEST_F(CPatchEditTest, ValidCacheIsHandedOnAsItIs)
{
	INode* node = addNode(stripMesh());
	open();
	PatchMesh* cache = cached(node);
	ASSERT_NE(cache, nullptr);
	EXPECT_TRUE(data(node)->tempData->IsPatchCached(0));
	// What the cache holds is what the stack gives, whatever the stored result says.
	cache->verts[0].p = Point3(5, 5, 5);
	data(node)->tempData->fpatch->TileSteps = 4;
	EXPECT_EQ(result(node)->patch.verts[0].p, Point3(5, 5, 5));
	EXPECT_EQ(result(node)->PatchData->TileSteps, data(node)->tileLevel); // the node's settings still apply
	// A change below drops the cache.
	Bases[0]->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	EXPECT_FALSE(data(node)->tempData->IsPatchCached(0));
	EXPECT_EQ(result(node)->patch.verts[0].p, Bases[0]->patch.verts[0].p);
	// Keeping: only the user data's channels go.
	cached(node);
	data(node)->Invalidate(PART_SELECT, TRUE);
	EXPECT_TRUE(data(node)->tempData->IsPatchCached(0));
	EXPECT_EQ(data(node)->tempData->fpatch->ValidSelect, NEVER);
}

TEST_F(CPatchEditTest, RescaleWorldUnitsScalesMapAndMeshOnce)
{
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	selectVertices(node, {0});
	drag(Point3(1, 0, 0));
	const PatchVertexMap before = data(node)->vertMap;
	const Point3 moved = data(node)->finalPatch.verts[0].p;
	Mod->RescaleWorldUnits(2);
	const PatchVertexMap& after = data(node)->vertMap;
	ASSERT_EQ(after.verts.size(), before.verts.size());
	for (size_t i = 0; i < after.verts.size(); ++i)
	{
		EXPECT_EQ(after.verts[i].base, before.verts[i].base * 2.f);
		EXPECT_EQ(after.verts[i].delta, before.verts[i].delta * 2.f);
	}
	EXPECT_EQ(after.verts[0].delta, Point3(2, 0, 0));
	EXPECT_EQ(data(node)->finalPatch.verts[0].p, moved * 2.f);
	EXPECT_EQ(Mod->NotifyLog().back(), REFMSG_CHANGE);
	EXPECT_EQ(Mod->NotifyParts().back(), PART_GEOM);
	// Once per rescale: the guard stays set.
	Mod->RescaleWorldUnits(2);
	EXPECT_EQ(data(node)->vertMap.verts[0].delta, Point3(2, 0, 0));
}

TEST_F(CPatchEditTest, TopologyTagsLiveInTheHostsTrackingInteger)
{
	INode* node = addNode(stripMesh());
	open(EP_VERTEX);
	result(node);
	// A named set of vertex 3 follows the vertices through a change that drops vertex 1.
	BitArray named(cached(node)->numVerts);
	named.Set(3);
	data(node)->vselSet.AppendSet(named, 1, "three");
	Mod->RecordTopologyTags();
	PatchMesh* m = cached(node);
	data(node)->PrepareChange(m);
	for (int i = 0; i < m->numVerts; ++i)
	{
		EXPECT_EQ(m->verts[size_t(i)].aux2, i); // the host's tags survive the map's
		EXPECT_EQ(m->verts[size_t(i)].aux1, i);
	}
	for (int i = 0; i < m->numPatches; ++i)
		EXPECT_EQ(m->patches[size_t(i)].aux1, -1);
	// Weld the first two vertices: every later vertex moves down one.
	m->vertSel.ClearAll();
	m->vertSel.Set(0);
	m->vertSel.Set(1);
	m->verts[1].p = m->verts[0].p;
	ASSERT_TRUE(m->Weld(0.01f));
	Mod->ResolveTopologyChanges();
	BitArray* now = data(node)->vselSet.GetSet(DWORD_t(1));
	ASSERT_NE(now, nullptr);
	ASSERT_EQ(now->GetSize(), m->numVerts);
	EXPECT_EQ(now->NumberSet(), 1);
	EXPECT_TRUE((*now)[2]);
	data(node)->CommitChange(m, nullptr, TRUE);
	EXPECT_EQ(data(node)->vertMap.verts[1].index, -1);
	EXPECT_EQ(data(node)->vertMap.verts[3].index, 2);
}
