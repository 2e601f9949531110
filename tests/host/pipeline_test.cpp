#include <gtest/gtest.h>

#include "host/sdk.h"
#include "patch_fixture.h"

namespace
{

// A plug-in's patch object: derived from the host's.
class CDerivedPatch : public PatchObject
{
public:
	Class_ID ClassID() override { return Class_ID(0x368c679f, 0x711c22ee); }
	RefTargetHandle Clone(RemapDir&) override { return new CDerivedPatch(*this); }
	CDerivedPatch() = default;
	CDerivedPatch(const CDerivedPatch& o) : PatchObject(o) {}
};

struct CData : LocalModData
{
	int Runs = 0;
	LocalModData* Clone() override
	{
		auto* d = new CData;
		d->Runs = Runs;
		return d;
	}
};

// Raises every patch vertex by Lift; counts its runs in its local data.
class CLift : public Modifier
{
public:
	CLift() : Modifier(Class_ID(0x1234, 0x5678), "Lift") {}
	ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
	Class_ID InputType() override { return patchObjectClassID; }
	Interval LocalValidity(TimeValue t) override { return Animated ? Interval(t, t) : FOREVER; }
	void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*) override
	{
		if (!mc.localData)
			mc.localData = new CData;
		++static_cast<CData*>(mc.localData)->Runs;
		auto* p = static_cast<PatchObject*>(os->obj);
		Inputs.push_back(os->obj);
		for (PatchVert& v : p->patch.verts)
			v.p.z += Lift + (Animated ? float(t) : 0.f);
		p->PointsWereChanged();
	}
	void NotifyInputChanged(const Interval&, PartID parts, RefMessage msg, ModContext*) override
	{
		Heard.push_back({parts, msg});
	}
	float Lift = 1;
	bool Animated = false;
	std::vector<Object*> Inputs;
	std::vector<std::pair<PartID, RefMessage>> Heard;
};

// Replaces its input by a new triangle object.
class CReplace : public Modifier
{
public:
	CReplace() : Modifier(Class_ID(0x99, 0), "Replace") {}
	ChannelMask ChannelsChanged() override { return TOPO_CHANNEL | GEOM_CHANNEL; }
	Class_ID InputType() override { return defObjectClassID; }
	void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override
	{
		TriObject* t = CreateNewTriObject();
		t->mesh.setNumVerts(1);
		os->obj = t;
	}
};

class HostPipeline : public testing::Test
{
protected:
	void SetUp() override
	{
		Ip->ResetScene();
		Live = Animatable::LiveCount();
		Base = new PatchObject;
		Base->patch = patchGrid(1, 1);
		Base->patch.computeInteriors();
		Base->patch.buildLinkages();
		Stack = CreateDerivedObject(Base);
		Lift = new CLift;
		Stack->AddModifier(Lift);
		Node = Ip->CreateObjectNode(Stack);
	}
	void TearDown() override
	{
		Ip->ResetScene();
		EXPECT_EQ(Animatable::LiveCount(), Live); // nothing leaked
	}
	PatchObject* result(TimeValue t = 0) { return dynamic_cast<PatchObject*>(Node->EvalWorldState(t).obj); }
	Interface* Ip = GetCOREInterface();
	int Live = 0;
	PatchObject* Base = nullptr;
	IDerivedObject* Stack = nullptr;
	CLift* Lift = nullptr;
	INode* Node = nullptr;
};

} // namespace

TEST(HostObject, ChannelsAndValidity)
{
	EXPECT_EQ(chMask[0], 0x1u);
	EXPECT_EQ(chMask[7], 0x80u);
	PatchObject p;
	EXPECT_EQ(p.ChannelValidity(0, GEOM_CHAN_NUM), FOREVER);
	p.UpdateValidity(GEOM_CHAN_NUM, Interval(0, 100));
	p.UpdateValidity(GEOM_CHAN_NUM, Interval(50, 200));
	EXPECT_EQ(p.ChannelValidity(0, GEOM_CHAN_NUM), Interval(50, 100));
	EXPECT_EQ(p.ObjectValidity(0), Interval(50, 100));
	p.InvalidateChannels(TOPO_CHANNEL | SELECT_CHANNEL);
	EXPECT_EQ(p.ChannelValidity(0, TOPO_CHAN_NUM), NEVER);
	EXPECT_EQ(p.ChannelValidity(0, SELECT_CHAN_NUM), NEVER);
	EXPECT_EQ(p.ChannelValidity(0, TEXMAP_CHAN_NUM), FOREVER);
	p.SetChannelValidity(TOPO_CHAN_NUM, FOREVER);
	EXPECT_EQ(p.ChannelValidity(0, TOPO_CHAN_NUM), FOREVER);
	// Readying a locked channel copies it and unlocks it.
	p.LockChannels(ALL_CHANNELS);
	p.ReadyChannelsForMod(GEOM_CHANNEL);
	EXPECT_EQ(p.GetChannelLocks(), ALL_CHANNELS & ~GEOM_CHANNEL);
	// A shallow copy takes the channels asked for, with their validity.
	p.patch = patchGrid(2, 1);
	p.patch.patchSel.Set(1);
	PatchObject q;
	q.ShallowCopy(&p, TOPO_CHANNEL | GEOM_CHANNEL);
	EXPECT_EQ(q.patch.numPatches, 2);
	EXPECT_FALSE(q.patch.patchSel[1]);
	EXPECT_EQ(q.ChannelValidity(0, GEOM_CHAN_NUM), Interval(50, 100));
	EXPECT_EQ(q.ChannelValidity(0, SELECT_CHAN_NUM), FOREVER);
	q.FreeChannels(TOPO_CHANNEL);
	EXPECT_EQ(q.patch.numPatches, 0);
}

TEST(HostObject, PatchObjectConversionsAndChunks)
{
	CDerivedPatch p;
	p.patch = patchGrid(2, 1);
	p.patch.computeInteriors();
	p.patch.patches[1].setMatID(4);
	p.SetMeshSteps(1);
	EXPECT_TRUE(p.IsSubClassOf(patchObjectClassID));
	EXPECT_TRUE(p.IsSubClassOf(p.ClassID()));
	EXPECT_FALSE(p.IsSubClassOf(triObjectClassID));
	EXPECT_EQ(p.ConvertToType(0, p.ClassID()), &p);
	EXPECT_EQ(p.ConvertToType(0, patchObjectClassID), &p);
	EXPECT_EQ(p.ConvertToType(0, defObjectClassID), &p);
	EXPECT_EQ(p.ConvertToType(0, Class_ID(77, 0)), nullptr);
	// Triangles through the surface: two steps a side, two triangles a cell.
	std::unique_ptr<Object> tri(p.ConvertToType(0, triObjectClassID));
	auto* t = dynamic_cast<TriObject*>(tri.get());
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->mesh.getNumFaces(), 2 * 2 * 2 * 2);
	EXPECT_EQ(t->mesh.getNumVerts(), 2 * 9);
	EXPECT_EQ(t->mesh.faces.back().getMatID(), 4);
	for (const Point3& v : t->mesh.verts)
		EXPECT_EQ(v.z, 0.f);
	EXPECT_EQ(t->mesh.verts[4], Point3(0.5f, 0.5f, 0));
	Tab<Class_ID> types;
	Tab<TSTR*> names;
	p.GetCollapseTypes(types, names);
	ASSERT_EQ(types.Count(), 2);
	EXPECT_EQ(*names[1], "Editable Patch");
	for (int i = 0; i < names.Count(); ++i)
		delete names[i];
	View view;
	BOOL needDelete = FALSE;
	std::unique_ptr<Mesh> render(p.GetRenderMesh(0, nullptr, view, needDelete));
	EXPECT_TRUE(needDelete);
	EXPECT_EQ(render->getNumFaces(), 2 * 6 * 6 * 2);

	// Settings and mesh round-trip in chunks; damage is refused.
	p.SetMeshStepsRender(9);
	p.SetViewTessWeld(TRUE);
	p.GetProdTess().u = 4;
	p.SetShowLattice(TRUE);
	ISave s;
	ASSERT_EQ(p.Save(&s), IO_OK);
	PatchObject back;
	ILoad l(s.Bytes());
	ASSERT_EQ(back.Load(&l), IO_OK);
	EXPECT_TRUE(back.patch == p.patch);
	EXPECT_TRUE(back.SettingsEqual(p));
	EXPECT_TRUE(back.ShowLattice());
	std::vector<uint8_t> cut(s.Bytes().begin(), s.Bytes().begin() + long(s.Bytes().size()) - 10);
	ILoad lc(cut);
	EXPECT_EQ(PatchObject().Load(&lc), IO_ERROR);
	std::vector<uint8_t> bad = s.Bytes();
	bad[6 + 4] = 0xff; // the mesh steps
	ILoad lb(bad);
	EXPECT_EQ(PatchObject().Load(&lb), IO_ERROR);
}

TEST_F(HostPipeline, RunsOnACopyAndCachesOverTheValidity)
{
	PatchObject* r = result();
	ASSERT_NE(r, nullptr);
	EXPECT_NE(r, Base);
	EXPECT_EQ(r->patch.verts[0].p.z, 1.f);
	EXPECT_EQ(Base->patch.verts[0].p.z, 0.f); // the base is never changed
	ASSERT_EQ(Lift->Inputs.size(), 1u);
	EXPECT_NE(Lift->Inputs[0], Base);
	// Valid forever: evaluating again runs nothing.
	EXPECT_EQ(result(100), r);
	EXPECT_EQ(Lift->Inputs.size(), 1u);
	auto* data = dynamic_cast<CData*>(Stack->GetModContext(0)->localData);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->Runs, 1);

	// Valid at one time: every other time evaluates again; a result held stays valid.
	Lift->Animated = true;
	Lift->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	PatchObject* at5 = result(5);
	EXPECT_EQ(at5->patch.verts[0].p.z, 6.f);
	EXPECT_EQ(result(5), at5);
	PatchObject* at6 = result(6);
	EXPECT_EQ(at6->patch.verts[0].p.z, 7.f);
	EXPECT_EQ(at5->patch.verts[0].p.z, 6.f); // still readable
	EXPECT_EQ(data->Runs, 3);

	// A disabled modifier and one that changes nothing leave the base as the result.
	Lift->DisableMod();
	Lift->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	EXPECT_EQ(result(), Base);
}

TEST_F(HostPipeline, ChangesBelowReachTheModifiersAbove)
{
	auto* top = new CLift;
	Stack->AddModifier(top, 0);
	PatchObject* r = result();
	EXPECT_EQ(r->patch.verts[0].p.z, 2.f);
	Lift->Heard.clear(), top->Heard.clear();
	// The base changes: both hear it and the cache goes.
	Base->patch.verts[0].p.z = 10;
	Base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	ASSERT_EQ(Lift->Heard.size(), 1u);
	EXPECT_EQ(Lift->Heard[0], std::make_pair(PartID(PART_GEOM), RefMessage(REFMSG_CHANGE)));
	EXPECT_EQ(top->Heard.size(), 1u);
	EXPECT_EQ(result()->patch.verts[0].p.z, 12.f);
	EXPECT_EQ(Base->NotifyParts().back(), PART_GEOM);
	// The lower modifier changes: only the one above hears.
	Lift->Heard.clear(), top->Heard.clear();
	Lift->Lift = 5;
	Lift->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	EXPECT_TRUE(Lift->Heard.empty());
	EXPECT_EQ(top->Heard.size(), 1u);
	EXPECT_EQ(result()->patch.verts[0].p.z, 16.f);
	// A modifier asking to be evaluated at t is evaluated at once.
	const int runs = Stack->EvaluationCount();
	Lift->Animated = true;
	Lift->NotifyDependents(Interval(30, 30), PART_GEOM, REFMSG_MOD_EVAL);
	EXPECT_EQ(Stack->EvaluationCount(), runs + 1);
	EXPECT_EQ(Lift->Inputs.size(), top->Inputs.size());
}

TEST_F(HostPipeline, InputTypesReplacedObjectsAndClones)
{
	// A modifier taking triangles above the patch one: its input is converted; the replaced
	// objects are freed (the fixture checks that nothing leaks).
	auto* replace = new CReplace;
	Stack->AddModifier(replace, 0);
	Object* r = Node->EvalWorldState(0).obj;
	ASSERT_NE(dynamic_cast<TriObject*>(r), nullptr);
	EXPECT_EQ(static_cast<TriObject*>(r)->mesh.getNumVerts(), 1);
	// A patch modifier over triangles cannot take them: it is passed over and logged.
	auto* second = new CLift;
	Stack->AddModifier(second, 0);
	r = Node->EvalWorldState(0).obj;
	EXPECT_NE(dynamic_cast<TriObject*>(r), nullptr);
	ASSERT_EQ(Stack->EvalLog().size(), 1u);
	EXPECT_NE(Stack->EvalLog()[0].find("Lift"), std::string::npos);

	// A clone carries each context's local data as a copy.
	RemapDir remap;
	std::unique_ptr<IDerivedObject> copy(static_cast<IDerivedObject*>(Stack->Clone(remap)));
	ASSERT_EQ(copy->NumModifiers(), 3);
	auto* data = dynamic_cast<CData*>(copy->GetModContext(2)->localData);
	ASSERT_NE(data, nullptr);
	EXPECT_NE(data, Stack->GetModContext(2)->localData);
	EXPECT_EQ(data->Runs, 2); // each added modifier ran the stack again
	EXPECT_NE(copy->GetObjRef(), Base);
	// Contexts of a modifier in the scene.
	struct CCount : ModContextEnumProc
	{
		int N = 0;
		BOOL proc(ModContext*) override { return ++N, TRUE; }
	} count;
	Lift->EnumModContexts(&count);
	EXPECT_EQ(count.N, 1);
}

// A stack references its base, then its modifiers from the top, whatever is added or taken where;
// each modifier lists the stack among its dependents once, and one taken out no more.
TEST(HostObject, AStackReferencesItsBaseAndModifiersInOrder)
{
	auto* base = new PatchObject;
	IDerivedObject stack(base);
	const auto holds = [&](const std::vector<CLift*>& mods)
	{
		ASSERT_EQ(stack.NumModifiers(), int(mods.size()));
		ASSERT_EQ(stack.NumRefs(), int(mods.size()) + 1);
		EXPECT_EQ(stack.GetReference(0), base);
		for (size_t i = 0; i < mods.size(); ++i)
		{
			EXPECT_EQ(stack.GetModifier(int(i)), static_cast<Modifier*>(mods[i])) << i;
			EXPECT_EQ(stack.GetReference(int(i) + 1), mods[i]) << i;
			const auto& d = mods[i]->Dependents();
			EXPECT_EQ(std::count(d.begin(), d.end(), &stack), 1) << i;
		}
	};
	CLift *a = new CLift, *b = new CLift, *c = new CLift, *d = new CLift;
	stack.AddModifier(a);
	stack.AddModifier(b); // on top
	stack.AddModifier(c, stack.NumModifiers());
	stack.AddModifier(d, 1);
	holds({b, d, a, c});
	EXPECT_EQ(stack.ReleaseModifier(1), static_cast<Modifier*>(d));
	EXPECT_TRUE(d->Dependents().empty());
	holds({b, a, c});
	stack.DeleteModifier(0);
	stack.DeleteModifier(1);
	holds({a});
	stack.AddModifier(d, 5);
	holds({a, d});
	// A change of the base reaches every modifier; one of a modifier, those above it.
	a->Heard.clear();
	d->Heard.clear();
	base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	EXPECT_EQ(a->Heard.size(), 1u);
	EXPECT_EQ(d->Heard.size(), 1u);
	d->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	EXPECT_EQ(a->Heard.size(), 2u);
	EXPECT_EQ(d->Heard.size(), 1u);
}

TEST(HostObject, PatchObjectInterfaces)
{
	PatchObject p;
	p.patch = patchGrid(2, 2);
	p.patch.buildLinkages();
	auto* sub = static_cast<ISubMtlAPI*>(p.GetInterface(I_SUBMTLAPI));
	auto* sel = static_cast<IPatchSelect*>(p.GetInterface(I_PATCHSELECT));
	auto* data = static_cast<IPatchSelectData*>(p.GetInterface(I_PATCHSELECTDATA));
	auto* ops = static_cast<IPatchOps*>(p.GetInterface(I_PATCHOPS));
	ASSERT_TRUE(sub && sel && data && ops);
	EXPECT_EQ(p.GetInterface(0x9999), nullptr);
	// Ids 0, 1 and 3: the next free one is 2; with ids 2 and 5, 1.
	const int ids[4] = {0, 1, 3, 3};
	for (int i = 0; i < 4; ++i)
		p.patch.setPatchMtlIndex(i, ids[i]);
	EXPECT_EQ(sub->GetNextAvailMtlID(nullptr), 2);
	EXPECT_EQ(sub->GetMaxMtlID(nullptr), 3);
	sel->SetSelLevel(3);
	EXPECT_EQ(p.patch.selLevel, PATCH_PATCH);
	EXPECT_FALSE(sub->HasFaceSelection(nullptr));
	BitArray s(4);
	s.Set(2);
	data->SetPatchSel(s, sel, 0);
	EXPECT_TRUE(sub->HasFaceSelection(nullptr));
	EXPECT_EQ(sub->GetSelFaceAnyMtlID(nullptr), 3);
	EXPECT_EQ(sub->GetSelFaceUniqueMtlID(nullptr), -1); // patch 3 shares it
	sub->SetSelFaceMtlID(nullptr, 7);
	EXPECT_EQ(p.patch.getPatchMtlIndex(2), 7);
	EXPECT_EQ(sub->GetSelFaceUniqueMtlID(nullptr), 7);
	EXPECT_EQ(sub->GetNextAvailMtlID(nullptr), 7);
	for (int i = 0; i < 4; ++i)
		p.patch.setPatchMtlIndex(i, i % 2 ? 5 : 2);
	data->SetPatchSel(s = BitArray(4), sel, 0);
	EXPECT_EQ(sub->GetNextAvailMtlID(nullptr), 1);
	// Named lists and options belong to the object; a copy has its own.
	data->GetNamedVertSelList().AppendSet(BitArray(9), 1, "Top");
	PatchObject copy(p);
	copy.GetNamedVertSelList().RemoveSet("Top");
	EXPECT_EQ(p.GetNamedVertSelList().Count(), 1);
	ops->ButtonOp(3);
	EXPECT_EQ(p.Buttons, (std::vector<int>{3}));
}
