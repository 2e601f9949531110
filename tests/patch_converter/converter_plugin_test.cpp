// The converter's entry points, its modifier and the modifier's parameter block.
#include "converter_fixture.h"
#include "host/scene_file.h"

using namespace VXCONVERTERTEST;

namespace
{

// Drives the converter through the library's entry points: descriptor 0 makes the modifier,
// descriptor 1 stands for the landscape patch object. The tests go from descriptors, rollup and
// parameter block to evaluation, where a host patch object under the modifier comes out as an FPO,
// and end with a scene written and read back. A modifier held on its own is deleted by its test;
// those on a node are left to the fixture's scene reset.
constexpr Class_ID ConvertClass(0x43bb65e6, 0x68935530);

class ConverterPluginTest : public CConverterTest
{
protected:
	// The caller owns the result: it goes onto a stack or ends with DeleteThis().
	Modifier* newModifier() { return static_cast<Modifier*>(converterClass(0)->Create(FALSE)); }
	// A node whose host patch object goes up through the modifier.
	INode* convertedNode(const char* name, const PatchMesh& mesh)
	{
		auto* po = new PatchObject;
		po->patch = mesh;
		// The node's own object is then this stack, not the patch object, which the cast in the
		// scene test relies on.
		IDerivedObject* stack = CreateDerivedObject(po);
		stack->AddModifier(newModifier());
		return addNode(name, stack);
	}
	static float spin(Modifier* m)
	{
		// Below the block's range of 0 to 1000, so a read that fills in nothing shows.
		float v = -1;
		Interval valid = FOREVER;
		m->GetParamBlock(0)->GetValue(0, 0, v, valid);
		return v;
	}
};

} // namespace

TEST_F(ConverterPluginTest, EntryPointsAndClasses)
{
	CPluginLibrary& lib = converter();
	EXPECT_EQ(lib.Description(), "Fenwa Patchmesh Converter");
	ASSERT_EQ(lib.NumClasses(), 2);
	ClassDesc* d = converterClass(0);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(std::string(d->ClassName()), "Vyx Convert");
	EXPECT_EQ(d->ClassID(), ConvertClass);
	EXPECT_EQ(d->SuperClassID(), OSM_CLASS_ID);
	EXPECT_EQ(std::string(d->Category()), "Vyx Tools");
	EXPECT_EQ(std::string(d->InternalName()), "PatchObjectToVyxPatchObject");
	EXPECT_TRUE(d->IsPublic());
	EXPECT_EQ(d->HInstance(), lib.Module());
	ClassDesc* fpo = converterClass(1);
	ASSERT_NE(fpo, nullptr);
	EXPECT_EQ(fpo->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	EXPECT_EQ(fpo->SuperClassID(), GEOMOBJECT_CLASS_ID);
	// One past the end and one before the start: both answer null.
	EXPECT_EQ(converterClass(2), nullptr);
	EXPECT_EQ(converterClass(-1), nullptr);
	EXPECT_EQ(reinterpret_cast<int (*)()>(lib.Symbol("LibInit"))(), TRUE);
	EXPECT_EQ(reinterpret_cast<ULONG (*)()>(lib.Symbol("LibVersion"))(), 0x27101700u);
	EXPECT_EQ(ClassDirectory::Get().FindClass(OSM_CLASS_ID, ConvertClass), d);
}

TEST_F(ConverterPluginTest, ModifierIdentityAndRollup)
{
	Modifier* m = newModifier();
	MSTR name;
	m->GetClassName(name);
	// The instance's names differ from its descriptor's "Vyx Convert", and it is the latter that
	// scripts use, as Vyx_Convert().
	EXPECT_EQ(std::string(name), "Fenwa Patchmesh Converter");
	EXPECT_EQ(std::string(m->GetObjectName()), "Fenwa Patchmesh Converter");
	EXPECT_EQ(m->ClassID(), ConvertClass);
	EXPECT_EQ(m->ChannelsUsed(), 0x77u);
	EXPECT_EQ(m->ChannelsChanged(), 0x77u);
	EXPECT_EQ(m->InputType(), patchObjectClassID);
	EXPECT_FALSE(m->LocalValidity(0).InInterval(0));
	EXPECT_EQ(m->NumSubs(), 0);
	// Asked with index 3 although NumSubs() is 0: the name does not depend on a valid index.
	EXPECT_EQ(std::string(m->SubAnimName(3)), "Parameters");

	// The rollup shows the library's version.
	m->BeginEditParams(Ip, 0, nullptr);
	ASSERT_EQ(Ip->RollupPages().size(), 1u);
	EXPECT_EQ(Ip->RollupPages()[0].Title, "PO2FPO");
	EXPECT_EQ(Ip->RollupPages()[0].TemplateId, 101);
	EXPECT_EQ(Ip->RollupPages()[0].Category, ROLLUP_CAT_STANDARD);
	// Kept before the edit ends, as the page's entry is gone by the time the window is checked.
	HWND page = Ip->RollupPages()[0].Window;
	char text[64] = {};
	GetDlgItemTextA(page, 1003, text, sizeof(text));
	EXPECT_STREQ(text, "Version 0.10.0.0");
	m->EndEditParams(Ip, 0, nullptr);
	EXPECT_TRUE(Ip->RollupPages().empty());
	EXPECT_FALSE(IsWindow(page));
	m->DeleteThis();
}

TEST_F(ConverterPluginTest, ParameterBlockAndClone)
{
	Modifier* m = newModifier();
	IParamBlock2* pb = m->GetParamBlock(0);
	ASSERT_NE(pb, nullptr);
	EXPECT_EQ(m->NumParamBlocks(), 1);
	// An index past the single block still gives that block, here and in SubAnim(7); the lookup by
	// id does turn down a wrong one.
	EXPECT_EQ(m->GetParamBlock(5), pb);
	EXPECT_EQ(m->GetParamBlockByID(0), pb);
	EXPECT_EQ(m->GetParamBlockByID(1), nullptr);
	EXPECT_EQ(m->NumRefs(), 1);
	EXPECT_EQ(m->GetReference(0), pb);
	EXPECT_EQ(m->SubAnim(7), pb);
	EXPECT_EQ(pb->GetLocalName(), "params");
	EXPECT_FLOAT_EQ(spin(m), 0.1f);
	EXPECT_FLOAT_EQ(pb->GetParamDef(0).range_low, 0.f);
	EXPECT_FLOAT_EQ(pb->GetParamDef(0).range_high, 1000.f);

	RemapDir remap;
	auto* clone = static_cast<Modifier*>(m->Clone(remap));
	// Fatal, since with a shared block the 25 set next would land in the original too.
	ASSERT_NE(clone->GetParamBlock(0), pb);
	clone->GetParamBlock(0)->SetValue(0, 0, 25.f);
	EXPECT_FLOAT_EQ(spin(clone), 25.f);
	EXPECT_FLOAT_EQ(spin(m), 0.1f);
	EXPECT_EQ(clone->GetReference(0), clone->GetParamBlock(0));

	// The modifier writes nothing of its own.
	ISave save;
	// The block's value is stored apart from this call: the scene test gets its 3.5 back.
	EXPECT_EQ(clone->Save(&save), IO_OK);
	EXPECT_TRUE(save.Bytes().empty());
	clone->DeleteThis();
	m->DeleteThis();
}

TEST_F(ConverterPluginTest, ConvertsHostPatchObjectsAtEveryEvaluation)
{
	const PatchMesh mesh = twoQuads();
	INode* n = convertedNode("Land", mesh);
	Object* first = n->EvalWorldState(0).obj;
	ASSERT_NE(first, nullptr);
	ASSERT_EQ(first->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	auto* fpo = static_cast<FPO*>(first);
	EXPECT_EQ(fpo->patch.numPatches, 2);
	EXPECT_EQ(fpo->patch.numVerts, mesh.numVerts);
	for (int i = 0; i < mesh.numVerts; ++i)
		EXPECT_EQ(fpo->patch.verts[size_t(i)].p, mesh.verts[size_t(i)].p);
	ASSERT_NE(fpo->PatchData, nullptr);
	EXPECT_EQ(fpo->PatchData->getUIPatchSize(), 2);
	EXPECT_EQ(fpo->PatchData->getUIVertexSize(), mesh.numVerts);
	EXPECT_EQ(fpo->PatchData->TileSteps, 0);
	EXPECT_TRUE(fpo->PatchData->TileMode);
	EXPECT_TRUE(fpo->PatchData->ValidBindingInfo.InInterval(0));
	// Never valid: a second evaluation makes another object.
	Object* second = n->EvalWorldState(0).obj;
	// Only addresses are compared here; first is not read any more after the second evaluation.
	EXPECT_NE(second, first);
	EXPECT_EQ(second->ClassID(), FENWAPATCHOBJ_CLASS_ID);
}

// The tiles of a big grid are counted against the host's memory before they are made: the
// evaluation is refused with the host's message, and the stack evaluates again once there is room.
TEST_F(ConverterPluginTest, AnEvaluationPastTheHostsMemoryIsRefused)
{
	INode* n = convertedNode("Land", QuadPatchGrid(100, 100, 1.f, 1.f));
	{
		struct CLimit
		{
			// 24 MiB above what the process holds now, about 2500 bytes for each of the 10000
			// patches. setObjectMemory() returns the old limit, which the destructor puts back at
			// the end of the block, also after a throw, so the last evaluation runs under it.
			size_t Before = setObjectMemory(size_t(ResidentBytes()) + (size_t(24) << 20));
			~CLimit() { setObjectMemory(Before); }
		} limit;
		try
		{
			n->EvalWorldState(0);
			ADD_FAILURE() << "no error";
		}
		catch (const RuntimeError& e)
		{
			// rfind() from position 0 tests for a prefix; the rest of the message is left open.
			EXPECT_EQ(std::string(e.what()).rfind("-- Too much memory: the host would hold ", 0), 0) << e.what();
		}
	}
	Object* o = n->EvalWorldState(0).obj;
	ASSERT_NE(o, nullptr);
	ASSERT_EQ(o->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	EXPECT_EQ(static_cast<FPO*>(o)->PatchData->getUIPatchSize(), 10000);
}

TEST_F(ConverterPluginTest, PassesLandscapePatchObjectsThrough)
{
	Modifier* m = newModifier();
	FPO* fpo = patchObject(oneQuad());
	ModContext mc;
	ObjectState os(fpo);
	m->ModifyObject(0, mc, &os, nullptr);
	EXPECT_EQ(os.obj, fpo);

	// A host patch object is replaced; the caller owns both.
	PatchObject po;
	po.patch = twoQuads();
	ObjectState hostState(&po);
	m->ModifyObject(0, mc, &hostState, nullptr);
	// Fatal, as the DeleteThis() below must not reach po, a local variable of this test.
	ASSERT_NE(hostState.obj, &po);
	EXPECT_EQ(hostState.obj->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	EXPECT_EQ(static_cast<FPO*>(hostState.obj)->PatchData->getUIPatchSize(), 2);
	hostState.obj->DeleteThis();
	fpo->DeleteThis();
	m->DeleteThis();
}

TEST_F(ConverterPluginTest, SceneKeepsTheModifierAndItsBlock)
{
	INode* n = convertedNode("Land", twoQuads());
	auto* stack = static_cast<IDerivedObject*>(n->GetObjectRef());
	// Differs from the default 0.1, so finding it again proves that it was written and read.
	stack->GetModifier(0)->GetParamBlock(0)->SetValue(0, 0, 3.5f);
	const std::string text = WriteSceneText(Ip);
	Ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ReadSceneText(Ip, text, "scene", false, &error)) << error;
	// The reset ended the old node and its stack, so n and stack are not used from here on and the
	// node is found by name.
	INode* back = Ip->GetINodeByName("Land");
	ASSERT_NE(back, nullptr);
	auto* backStack = static_cast<IDerivedObject*>(back->GetObjectRef());
	ASSERT_EQ(backStack->ClassID(), derivObjClassID);
	ASSERT_EQ(backStack->NumModifiers(), 1);
	Modifier* m = backStack->GetModifier(0);
	EXPECT_EQ(m->ClassID(), ConvertClass);
	EXPECT_FLOAT_EQ(spin(m), 3.5f);
	EXPECT_EQ(back->EvalWorldState(0).obj->ClassID(), FENWAPATCHOBJ_CLASS_ID);
	// Compared after an evaluation, so the converted object must leave no trace in the scene text
	// either.
	EXPECT_EQ(WriteSceneText(Ip), text);
}
