/*
 * Checks three areas of the host's material support: fitting, combining and condensing
 * sub-materials against patch ids, saving and loading a map's base data along with the steps that
 * wait for a load to end, and parameter blocks with defaults, ranges and resets. The cases share
 * the global interface from GetCOREInterface, which keeps the materials the services make until
 * ResetScene. Scripted dialog answers, post-load steps and directory entries are global too, so
 * each case uses up or removes what it registers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/scene_file.h"
#include "host/sdk.h"
#include "patch_fixture.h"

namespace
{

// Stands in for the dialog's caller. The dialog writes its answers through the setters, so the two
// public fields show whether an answer arrived or the earlier one was left alone.
class CUser : public AttachMatDlgUser
{
public:
	int GetAttachMat() override { return Attach; }
	BOOL GetCondenseMat() override { return Condense; }
	void SetAttachMat(int v) override { Attach = v; }
	void SetCondenseMat(BOOL b) override { Condense = b; }
	int Attach = ATTACHMAT_NEITHER;
	BOOL Condense = FALSE;
};

std::vector<int> ids(const PatchMesh& m)
{
	std::vector<int> out;
	for (const Patch& p : m.patches)
		out.push_back(p.getMatID());
	return out;
}

} // namespace

TEST(HostMaterials, PatchIdsAndMultiMaterials)
{
	// These four stay owned here and the services get raw pointers, while the materials the
	// services make belong to the scene. Deleting one of those here would free it twice.
	std::unique_ptr<StdMat> a(NewDefaultStdMat()), b(NewDefaultStdMat()), c(NewDefaultStdMat());
	std::unique_ptr<Mtl> multi(NewDefaultMultiMtl());
	EXPECT_EQ(multi->NumSubMtls(), 10);
	multi->SetNumSubMtls(2);
	multi->SetSubMtl(0, a.get());
	multi->SetSubMtl(1, b.get());
	PatchMesh m = patchGrid(2, 2);
	// The highest id decides the size: id 5 needs slots 0 to 5, hence the six slots expected
	// below.
	const int given[4] = {0, 3, 5, 3};
	for (int i = 0; i < 4; ++i)
		m.setPatchMtlIndex(i, given[i]);

	// Fitting the material to the ids: enough slots, the old ones first.
	Mtl* fitted = FitMaterialToPatchIDs(m, multi.get()); // the scene's
	ASSERT_TRUE(fitted->IsMultiMtl());
	EXPECT_EQ(fitted->NumSubMtls(), 6);
	EXPECT_EQ(fitted->GetSubMtl(1), b.get());
	EXPECT_EQ(FitMaterialToPatchIDs(m, fitted), fitted);
	Mtl* single = FitMaterialToPatchIDs(m, c.get());
	EXPECT_EQ(single->GetSubMtl(0), c.get());
	// Fitting the ids to the material wraps them into its slots.
	PatchMesh w = m;
	FitPatchIDsToMaterial(w, multi.get());
	// Ids wrap by remainder over the two slots: 0 stays 0, while 3 and 5 both give 1.
	EXPECT_EQ(ids(w), (std::vector<int>{0, 1, 1, 1}));
	// A plain material counts as a single slot, so every id falls to 0.
	FitPatchIDsToMaterial(w, c.get());
	EXPECT_EQ(ids(w), (std::vector<int>{0, 0, 0, 0}));

	// Combining: m2's slots after m1's.
	int offset = -1;
	Mtl* both = CombineMaterials(multi.get(), c.get(), offset);
	EXPECT_EQ(offset, 2);
	EXPECT_EQ(both->NumSubMtls(), 3);
	EXPECT_EQ(both->GetSubMtl(2), c.get());
	Mtl* pair = CombineMaterials(a.get(), multi.get(), offset);
	EXPECT_EQ(offset, 1);
	EXPECT_EQ(pair->GetSubMtl(2), b.get());

	// Condensing keeps the used slots in order of first use.
	PatchMesh used = m;
	Mtl* six = FitMaterialToPatchIDs(used, multi.get());
	// Slot 3 gets a material and slot 5 stays empty. The patches use 0, 3, 5, 3, so these become
	// slots 0, 1, 2, and the empty slot 5 survives as a null slot 2.
	six->SetSubMtl(3, c.get());
	Mtl* condensed = CondenseMatAssignments(used, six);
	EXPECT_EQ(condensed, six); // in place
	EXPECT_EQ(ids(used), (std::vector<int>{0, 1, 2, 1}));
	ASSERT_EQ(condensed->NumSubMtls(), 3);
	EXPECT_EQ(condensed->GetSubMtl(0), a.get());
	EXPECT_EQ(condensed->GetSubMtl(1), c.get());
	EXPECT_EQ(condensed->GetSubMtl(2), nullptr);

	// The attach options dialog answers as scripted, once.
	CUser user;
	EXPECT_FALSE(DoAttachMatOptionDialog(GetCOREInterface(), &user));
	ScriptAttachMatOptionDialog(TRUE, ATTACHMAT_MATTOID, TRUE);
	EXPECT_TRUE(DoAttachMatOptionDialog(GetCOREInterface(), &user));
	EXPECT_EQ(user.Attach, ATTACHMAT_MATTOID);
	EXPECT_TRUE(user.Condense);
	ScriptAttachMatOptionDialog(FALSE, ATTACHMAT_IDTOMAT, FALSE);
	EXPECT_FALSE(DoAttachMatOptionDialog(GetCOREInterface(), &user));
	// The cancelled answer carried ATTACHMAT_IDTOMAT, yet the user keeps the value from the
	// accepted one.
	EXPECT_EQ(user.Attach, ATTACHMAT_MATTOID);

	// What the services made is the scene's, and goes with it.
	auto& owned = GetCOREInterface()->SceneMaterials();
	// The condensed material is missing from the list because it is the same object as six.
	for (Mtl* made : {fitted, single, both, pair, six})
		EXPECT_TRUE(std::any_of(owned.begin(), owned.end(), [made](const auto& o) { return o.get() == made; }));
	GetCOREInterface()->ResetScene();
}

TEST(HostMaterials, MapBaseChunksEvaluationAndPostLoadSteps)
{
	Texmap map;
	map.SetName("Rock");
	map.SetMtlFlag(MTL_TEX_DISPLAY_ENABLED);
	ISave s;
	s.BeginChunk(MTLBASE_CHUNK);
	ASSERT_EQ(map.MtlBase::Save(&s), IO_OK);
	s.EndChunk();
	Texmap back;
	ILoad l(s.Bytes());
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	EXPECT_EQ(l.CurChunkID(), MTLBASE_CHUNK);
	ASSERT_EQ(back.MtlBase::Load(&l), IO_OK);
	EXPECT_EQ(back.GetName(), "Rock");
	EXPECT_TRUE(back.TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
	// Starts six bytes in and lacks the last two bytes, so the data ends early and Load has to
	// report an error instead of a partial success.
	ILoad cut(std::vector<uint8_t>(s.Bytes().begin() + 6, s.Bytes().end() - 2));
	EXPECT_EQ(back.MtlBase::Load(&cut), IO_ERROR);
	ShadeContext sc;
	EXPECT_EQ(map.EvalMono(sc), 0.f);
	EXPECT_EQ(map.EvalNormalPerturb(sc), Point3());

	// Steps registered while a scene is read run after it, in priority order; outside, at once.
	struct CStep : PostLoadCallback
	{
		CStep(std::vector<int>& log, int id, int prio) : Log(log), Id(id), Prio(prio) {}
		void proc(ILoad*) override { Log.push_back(Id); }
		int Priority() override { return Prio; }
		std::vector<int>& Log;
		int Id, Prio;
	};
	std::vector<int> log;
	RegisterPostLoadCallback(new CStep(log, 1, 5));
	EXPECT_EQ(log, (std::vector<int>{1}));
	log.clear();
	BeginSceneLoad();
	RegisterPostLoadCallback(new CStep(log, 2, 7));
	// The lower number runs first: priority 2 logs id 3 before priority 7 logs id 2, the reverse
	// of the order of registration.
	RegisterPostLoadCallback(new CStep(log, 3, 2));
	EXPECT_TRUE(log.empty());
	ILoad end(std::vector<uint8_t>{});
	RunPostLoadCallbacks(&end);
	EXPECT_EQ(log, (std::vector<int>{3, 2}));
}

TEST(HostMaterials, BlockDefaultsRangesResetAndClassReset)
{
	struct CDesc : ClassDesc2
	{
		int IsPublic() override { return 1; }
		void* Create(BOOL) override { return nullptr; }
		const char* ClassName() override { return "Blend"; }
		SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
		Class_ID ClassID() override { return Class_ID(0x77, 0x78); }
		const char* Category() override { return "Vyx Tests"; }
		// File resets add 1 and other resets add 100, so a total of 1 proves a single call with
		// fileReset set.
		void ResetClassParams(BOOL fileReset) override { Resets += fileReset ? 1 : 100; }
		int Resets = 0;
	} desc;
	ParamBlockDesc2 block(0, "parameters", P_AUTO_CONSTRUCT | P_AUTO_UI, 0, &desc,
	                      {{0, "color2", TYPE_RGBA, 1, Point3(0.5f, 0.5f, 0.5f)},
	                       {1, "alphaFrom", TYPE_INT, 1, 2, 0, 2},
	                       {2, "scale", TYPE_FLOAT, 1, std::nullopt, 0.f, 10.f}});
	EXPECT_EQ(block.flags, DWORD_t(6));
	ReferenceTarget owner;
	desc.MakeAutoParamBlocks(&owner);
	IParamBlock2* pb = owner.GetParamBlockByID(0);
	ASSERT_NE(pb, nullptr);
	Point3 c;
	Interval valid = FOREVER;
	ASSERT_TRUE(pb->GetValue(0, 0, c, valid));
	EXPECT_EQ(c, Point3(0.5f, 0.5f, 0.5f));
	EXPECT_EQ(pb->GetInt(1), 2);
	EXPECT_EQ(pb->GetParamDef(1).range_high, 2.f);
	EXPECT_EQ(pb->GetParamDef(2).range_low, 0.f);
	EXPECT_GT(pb->GetParamDef(0).range_low, pb->GetParamDef(0).range_high); // no range
	pb->SetValue(0, 0, Point3(0, 0, 0));
	pb->SetValue(1, 0, 0);
	// Moves the last of the three values off its start, so that Reset shows which parameters it
	// restores and which it leaves.
	pb->SetValue(2, 0, 4.f);
	desc.Reset(&owner);
	ASSERT_TRUE(pb->GetValue(0, 0, c, valid));
	EXPECT_EQ(c, Point3(0.5f, 0.5f, 0.5f));
	EXPECT_EQ(pb->GetInt(1), 2);
	EXPECT_EQ(pb->GetFloat(2), 4.f); // no default: kept
	// A file reset resets every class's parameters.
	ClassDirectory::Get().AddClass(&desc, "blend-test");
	GetCOREInterface()->FileReset();
	// The directory was given the address of a local, so the entry has to go before desc does.
	ClassDirectory::Get().RemoveLibrary("blend-test");
	EXPECT_EQ(desc.Resets, 1);
}
