/*
 * Tests that a scene holding a patch object under a plug-in modifier survives being written to
 * text and read back, and that altered text is refused with the right line and reason. A small
 * modifier defined here stores one float and a per-node list of integers in chunks, giving the
 * scene reader plug-in code that can reject its input. The fixture registers that modifier's
 * descriptor before each test and builds the scene. The tests then write it, damage chosen hex
 * digits or values, and read it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

#include "host/scene_file.h"
#include "host/sdk.h"
#include "patch_fixture.h"

namespace
{

// Returned by both the modifier and its descriptor; the two must agree for a saved modifier to be
// recreated through Create.
constexpr Class_ID OffsetModClass(0x7e11a001, 0x2);

struct COffsetData : LocalModData
{
	std::vector<int> Marks;
	LocalModData* Clone() override
	{
		auto* d = new COffsetData;
		d->Marks = Marks;
		return d;
	}
};

// A plug-in modifier: raises patch vertices by Amount; its per-node data is a list of marks.
class COffsetMod : public Modifier
{
public:
	COffsetMod() : Modifier(OffsetModClass, "Offset") {}
	ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
	Class_ID InputType() override { return patchObjectClassID; }
	void ModifyObject(TimeValue, ModContext& mc, ObjectState* os, INode*) override
	{
		// Allocated only on the first evaluation in this context, so marks set later survive
		// further evaluations.
		if (!mc.localData)
			mc.localData = new COffsetData;
		// The cast has no check of its own and relies on InputType admitting patch objects only.
		for (PatchVert& v : static_cast<PatchObject*>(os->obj)->patch.verts)
			v.p.z += Amount;
	}
	IOResult Save(ISave* s) override
	{
		ULONG w;
		s->BeginChunk(0x100);
		s->Write(&Amount, sizeof(Amount), &w);
		s->EndChunk();
		return IO_OK;
	}
	// Reads chunks until IO_END. With no chunk at all Amount keeps its default, while an unknown
	// ID or a failed read ends the load with IO_ERROR.
	IOResult Load(ILoad* l) override
	{
		IOResult r;
		while ((r = l->OpenChunk()) == IO_OK)
		{
			ULONG n;
			if (l->CurChunkID() != 0x100 || l->Read(&Amount, sizeof(Amount), &n) != IO_OK)
				return IO_ERROR;
			l->CloseChunk();
		}
		return r == IO_END ? IO_OK : IO_ERROR;
	}
	IOResult SaveLocalData(ISave* s, LocalModData* ld) override
	{
		auto* d = static_cast<COffsetData*>(ld);
		ULONG w;
		s->BeginChunk(0x1000);
		// The count is not stored, since the chunk length gives it: three marks make 12 bytes, and
		// an empty list makes a chunk with no data.
		for (int m : d->Marks)
			s->Write(&m, sizeof(m), &w);
		s->EndChunk();
		return IO_OK;
	}
	IOResult LoadLocalData(ILoad* l, LocalModData** pld) override
	{
		// Handed over through pld before anything is read, so the caller holds the object even
		// when an error is returned.
		auto* d = new COffsetData;
		*pld = d;
		IOResult r;
		while ((r = l->OpenChunk()) == IO_OK)
		{
			// The length must be a whole number of 4-byte marks: 12 gives three, 10 is refused.
			if (l->CurChunkID() != 0x1000 || l->CurChunkLength() % 4)
				return IO_ERROR;
			d->Marks.resize(l->CurChunkLength() / 4);
			ULONG n;
			// An empty chunk is valid and leaves no marks, so the read is skipped.
			if (!d->Marks.empty() && l->Read(d->Marks.data(), ULONG(d->Marks.size() * 4), &n) != IO_OK)
				return IO_ERROR;
			l->CloseChunk();
		}
		return r == IO_END ? IO_OK : IO_ERROR;
	}
	float Amount = 0.5f;
};

class COffsetDesc : public ClassDesc2
{
public:
	int IsPublic() override { return 1; }
	// Converted to Animatable* before becoming void*, because a void* may only be cast back to the
	// type it came from.
	void* Create(BOOL) override { return static_cast<Animatable*>(new COffsetMod); }
	const char* ClassName() override { return "Offset"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return OffsetModClass; }
	const char* Category() override { return "Vyx Tests"; }
} OffsetDesc;

class HostScenePatch : public testing::Test
{
protected:
	void SetUp() override
	{
		ClassDirectory::Get().AddClass(&OffsetDesc, "offset-test");
		Ip->ResetScene();
	}
	void TearDown() override
	{
		// The scene is emptied first, so no modifier of this class is left in it when the class is
		// removed.
		Ip->ResetScene();
		ClassDirectory::Get().RemoveLibrary("offset-test");
	}
	// A patch object under the plug-in modifier, with local data and vertex-colour switches.
	void build()
	{
		auto* p = new PatchObject;
		p->patch = patchGrid(2, 1);
		p->patch.computeInteriors();
		p->patch.buildLinkages();
		p->patch.patchSel.Set(1);
		p->patch.verts[2].aux1 = 12;
		p->SetMeshSteps(3);
		p->GetViewTess().type = TESS_CURVE;
		auto* d = CreateDerivedObject(p);
		auto* mod = new COffsetMod;
		// Differs from the default of 0.5, so a load that skipped the chunk would show.
		mod->Amount = 2;
		d->AddModifier(mod);
		INode* n = Ip->CreateObjectNode(d);
		n->SetName("Land");
		n->SetCVertMode(1);
		n->SetVertexColorType(2);
		n->EvalWorldState(0); // makes the local data
		static_cast<COffsetData*>(d->GetModContext(0)->localData)->Marks = {3, 1, 4};
		Ip->CreateObjectNode(new EditTriObject)->SetName("Edit");
	}
	static std::vector<std::string> lines(const std::string& text)
	{
		std::vector<std::string> out;
		std::istringstream in(text);
		for (std::string l; std::getline(in, l);)
			out.push_back(l);
		return out;
	}
	// Returns the zero-based index of the first line that begins with start after its leading
	// spaces, or -1.
	static int lineOf(const std::vector<std::string>& ls, const std::string& start)
	{
		for (size_t i = 0; i < ls.size(); ++i)
			if (ls[i].compare(ls[i].find_first_not_of(' '), start.size(), start) == 0)
				return int(i);
		return -1;
	}
	static std::string join(const std::vector<std::string>& ls)
	{
		std::string t;
		for (const std::string& l : ls)
			t += l + "\n";
		return t;
	}
	Interface* Ip = GetCOREInterface();
};

} // namespace

TEST_F(HostScenePatch, PatchObjectsModifiersAndLocalDataRoundTrip)
{
	build();
	const std::string text = WriteSceneText(Ip);
	std::string error;
	Ip->ResetScene();
	ASSERT_TRUE(ReadSceneText(Ip, text, "patch.vxs", false, &error)) << error;
	// Equal text shows that what was written came back. A field the writer left out would be
	// missing from both texts, hence the separate checks below.
	EXPECT_EQ(WriteSceneText(Ip), text);
	INode* n = Ip->GetINodeByName("Land");
	ASSERT_NE(n, nullptr);
	EXPECT_EQ(n->GetCVertMode(), 1);
	EXPECT_EQ(n->GetVertexColorType(), 2);
	auto* d = dynamic_cast<IDerivedObject*>(n->GetObjectRef());
	ASSERT_NE(d, nullptr);
	auto* mod = dynamic_cast<COffsetMod*>(d->GetModifier(0));
	ASSERT_NE(mod, nullptr); // recreated through its descriptor
	EXPECT_EQ(mod->Amount, 2.f);
	auto* data = dynamic_cast<COffsetData*>(d->GetModContext(0)->localData);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->Marks, (std::vector<int>{3, 1, 4}));
	auto* base = dynamic_cast<PatchObject*>(d->GetObjRef());
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(base->patch.verts[2].aux1, 12);
	EXPECT_TRUE(base->patch.patchSel[1]);
	EXPECT_EQ(base->GetMeshSteps(), 3);
	EXPECT_EQ(base->GetViewTess().type, TESS_CURVE);
	auto* r = dynamic_cast<PatchObject*>(n->EvalWorldState(0).obj);
	ASSERT_NE(r, nullptr);
	// Evaluating runs the recreated modifier over the loaded patch: a vertex at height 0 is raised
	// by the Amount of 2.
	EXPECT_EQ(r->patch.verts[0].p.z, 2.f);
	EXPECT_EQ(typeid(*Ip->GetINodeByName("Edit")->GetObjectRef()), typeid(EditTriObject));
}

TEST_F(HostScenePatch, DamagedChunksAreRefusedWithTheirLine)
{
	build();
	const std::vector<std::string> good = lines(WriteSceneText(Ip));
	const int patch = lineOf(good, "object patch");
	const int local = lineOf(good, "localdata");
	const int chunks = lineOf(good, "chunks");
	ASSERT_GT(patch, 0);
	ASSERT_GT(local, 0);
	// The patch object's settings chunk with mesh steps of 255.
	std::vector<std::string> badSteps = good;
	std::string& first = badSteps[size_t(patch + 1)];
	// Chunk IDs appear low byte first, so 0030 is 0x3000. This confirms the expected chunk before
	// a digit position inside it is overwritten.
	ASSERT_EQ(first.substr(first.find("x ") + 2, 4), "0030");
	first.replace(first.find("x ") + 22, 2, "ff");
	std::vector<std::string> badLocal = good;
	// Turns the ID 0x1000 into 0x1100, which LoadLocalData rejects.
	badLocal[size_t(local + 1)].replace(badLocal[size_t(local + 1)].find("x ") + 2, 4, "0011");
	std::vector<std::string> badChunks = good;
	// Turns the ID 0x0100 into 0x0200, which the modifier's Load rejects.
	badChunks[size_t(chunks + 1)].replace(badChunks[size_t(chunks + 1)].find("x ") + 2, 4, "0002");
	std::vector<std::string> badVcolor = good;
	badVcolor[size_t(lineOf(good, "vcolor"))] = "  vcolor 1 0 7";
	// Line counts from one while the indices count from zero, so patch + 1 names the "object
	// patch" line itself and not the chunk line below it, where the damage is.
	struct
	{
		std::vector<std::string> Text;
		int Line;
		const char* Why;
	} cases[] = {
	    {badSteps, patch + 1, "damaged"},
	    {badLocal, local + 1, "refused its local data"},
	    {badChunks, chunks + 1, "refused its chunks"},
	    {badVcolor, lineOf(good, "vcolor") + 1, "out of range"},
	};
	Ip->ResetScene();
	// A node already in the scene must still be there after every refused read.
	Ip->CreateObjectNode(nullptr)->SetName("Kept");
	for (const auto& c : cases)
	{
		std::string error;
		EXPECT_FALSE(ReadSceneText(Ip, join(c.Text), "bad.vxs", false, &error));
		EXPECT_NE(error.find("bad.vxs:" + std::to_string(c.Line) + ":"), std::string::npos) << error;
		EXPECT_NE(error.find(c.Why), std::string::npos) << error;
		EXPECT_NE(Ip->GetINodeByName("Kept"), nullptr);
	}
	// The patch mesh's own checks: a patch corner past the vertices, within sound chunks.
	auto* p = new PatchObject;
	p->patch = patchGrid(1, 1);
	// Writing does not refuse this index; the error is expected only on reading.
	p->patch.patches[0].v[2] = 40;
	Ip->ResetScene();
	Ip->CreateObjectNode(p);
	const std::string text = WriteSceneText(Ip);
	std::string error;
	EXPECT_FALSE(ReadSceneText(Ip, text, "corner.vxs", false, &error));
	EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

// A patch vertex or vector that is not finite is neither saved nor read.
TEST_F(HostScenePatch, PatchPointsThatAreNotFiniteAreRefused)
{
	for (const bool vector : {false, true})
	{
		SCOPED_TRACE(vector ? "vector" : "vertex");
		auto* p = new PatchObject;
		p->patch = patchGrid(1, 1);
		// Refers into the object given to the scene, so it is last used before the scene is reset
		// for the read.
		Point3& at = vector ? p->patch.vecs[1].p : p->patch.verts[1].p;
		// 7 is 0x40e00000 as a float, stored low byte first.
		at.z = 7; // 0000e040 in the chunks
		Ip->ResetScene();
		Ip->CreateObjectNode(p)->SetName("Land");
		std::string text = WriteSceneText(Ip);
		const size_t seven = text.find("0000e040");
		ASSERT_NE(seven, std::string::npos);
		// The pattern must occur once only, or the replacement below could hit another value.
		ASSERT_EQ(text.find("0000e040", seven + 1), std::string::npos);
		std::string error;
		at.z = std::numeric_limits<float>::infinity();
		EXPECT_FALSE(SaveSceneFile(Ip, "land.vxs", &error));
		EXPECT_EQ(error, std::string("land.vxs: cannot be written: node \"Land\": patch ") +
		                     (vector ? "vector" : "vertex") + " value inf is not finite");
		EXPECT_FALSE(std::filesystem::exists("land.vxs"));
		// Eight digits replace eight, so the chunk lengths still hold and only the value is at
		// fault.
		text.replace(seven, 8, "0000c07f"); // nan
		Ip->ResetScene();
		EXPECT_FALSE(ReadSceneText(Ip, text, "land.vxs", false, &error));
		EXPECT_EQ(error, "land.vxs:" +
		                     std::to_string(
		                         std::count(text.begin(), text.begin() + long(text.find("object patch")), '\n') + 1) +
		                     ": node \"Land\": patch " + (vector ? "vector" : "vertex") + " value nan is not finite");
		// A refused read must leave no partly loaded node behind.
		EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), 0);
	}
}
