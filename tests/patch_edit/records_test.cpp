/*
 * Builds edit records as raw chunks, loads them through the same calls a scene load uses and
 * checks what replaying them does to a small patch mesh. The plain tests replay one record
 * directly on a mesh with Redo. The fixture tests put records behind a node's saved data, load
 * that in place of the live data and let the next evaluation of the node replay them. Such data is
 * accepted only if its flags say the node was edited, so the fixture sets that flag before it
 * saves.
 */
#include <functional>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

void bitsChunk(ISave& s, USHORT id, const BitArray& bits)
{
	nestedChunk(s, id, [&] { bits.Save(&s); });
}

// The chunk's length is the size of T, so the argument's type matters: a plain 5 writes four
// bytes, VXMISC::uint16(5) writes two.
template <class T> void valueChunk(ISave& s, USHORT id, const T& v)
{
	rawChunk(s, id, &v, sizeof(v));
}

// A record chunk of a type with its fields written by body, loaded back.
std::unique_ptr<PModRecord> loadRecord(USHORT id, const std::function<void(ISave&)>& body)
{
	ISave s;
	nestedChunk(s, id, [&] { body(s); });
	ILoad l(s.Bytes());
	// Load reads the fields from inside the record's chunk, so the chunk has to be opened first.
	// The checks here are EXPECTs because an ASSERT cannot return from a function that gives back
	// a value; callers get null for an id without a record kind.
	EXPECT_EQ(l.OpenChunk(), IO_OK);
	std::unique_ptr<PModRecord> rec(newRecordOfChunk(id));
	EXPECT_NE(rec, nullptr) << std::hex << id;
	if (rec)
	{
		EXPECT_EQ(rec->Load(&l), IO_OK) << std::hex << id;
	}
	return rec;
}

class CRecordTest : public CPatchEditTest
{
protected:
	// The node's data saved as an older scene would hold it, records after the data's chunks, and
	// loaded in its place.
	void reload(INode* node, const std::function<void(ISave&)>& records)
	{
		ISave s;
		// Records are written as siblings of the data's own chunks, inside the one outer chunk, so
		// a single LoadLocalData call reads both.
		nestedChunk(s, PMD_LOCAL_DATA_CHUNK,
		            [&]
		            {
			            data(node)->Save(&s);
			            records(s);
		            });
		LocalModData* loaded = nullptr;
		ILoad l(s.Bytes());
		ASSERT_EQ(Mod->LoadLocalData(&l, &loaded), IO_OK);
		ModContext* mc = static_cast<IDerivedObject*>(node->GetObjectRef())->GetModContext(0);
		// The context holds a bare pointer, so the old data is deleted here before the loaded data
		// takes its place. Pointers got from data(node) before a reload are dead afterwards.
		delete mc->localData;
		mc->localData = loaded;
		// Without this the node could go on giving the result evaluated from the old data, and the
		// records would not be replayed by the next result(node).
		Mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	}
	// An edited node over the strip, its first patch selected in the input.
	INode* editedStrip()
	{
		FPO* o = patchObject(stripMesh());
		o->patch.patchSel.Set(0);
		// The upper 16 bits are the material id and the low bits hold other flags: 0x30002 is id
		// 3, and setting id 5 must give 0x50002 with the low 2 kept.
		o->patch.patches[0].flags = 0x30002;
		o->patch.patches[1].flags = 0x30002;
		INode* node = addNode(o);
		// The first evaluation sets up the node's local data, which the next line writes to. The
		// flag then marks the node as edited, without which loading data with records fails.
		result(node);
		data(node)->flags |= PMD_HAS_DATA;
		return node;
	}
};

} // namespace

// Replays each record kind on its own fresh copy of the strip, with patch 0 and the vertex at
// (0,0) selected, so each expected count follows from that start. Inverting the patches leaves
// only patch 1, for example, and subdividing patch 0 gives 4 + 1 = 5.
TEST(PatchEditRecords, EveryKindLoadsAndReplays)
{
	PatchMesh strip = stripMesh();
	const int nv = strip.numVerts, v0 = vertexAt(strip, 0, 0);
	BitArray full(nv);
	full.Set(1);
	struct CCase
	{
		USHORT Id;
		std::function<void(ISave&)> Fields;
		BOOL Replays;
		std::function<bool(const PatchMesh&)> Check;
	};
	auto none = [](ISave&) {};
	auto any = [](const PatchMesh&) { return true; };
	// Sizes decide two of the refusals and passes: a two-bit edge selection does not fit the
	// strip's edges and fails, while two bits fit its two patches and replace that selection with
	// an empty one. The move record without a delta fails too. Case 0x2000 stores a set bit yet
	// must end with nothing selected, unlike 0x2020, whose stored bits become the selection. Case
	// 0x2002 carries an unknown field chunk that loading has to pass over.
	const CCase cases[] = {
	    {0x2000, [&](ISave& s) { bitsChunk(s, 0x1000, full); }, TRUE,
	     [](const PatchMesh& m) { return m.vertSel.NumberSet() == 0; }},
	    {0x2001, none, TRUE, [&](const PatchMesh& m) { return m.vertSel.NumberSet() == nv; }},
	    {0x2002, [](ISave& s) { rawChunk(s, 0x1234, "x", 1); }, TRUE,
	     [&](const PatchMesh& m) { return m.vertSel.NumberSet() == nv - 1 && !m.vertSel[v0]; }},
	    {0x2005, none, TRUE, [](const PatchMesh& m) { return m.edgeSel.NumberSet() == 0; }},
	    {0x2006, none, TRUE, [](const PatchMesh& m) { return m.edgeSel.NumberSet() == m.numEdges; }},
	    {0x2007, none, TRUE, [](const PatchMesh& m) { return m.edgeSel.NumberSet() == m.numEdges; }},
	    {0x2010, none, TRUE, [](const PatchMesh& m) { return m.patchSel.NumberSet() == 0; }},
	    {0x2011, none, TRUE, [](const PatchMesh& m) { return m.patchSel.NumberSet() == 2; }},
	    {0x2012, none, TRUE, [](const PatchMesh& m) { return m.patchSel.NumberSet() == 1 && m.patchSel[1]; }},
	    {0x2020, [&](ISave& s) { bitsChunk(s, 0x1010, full); }, TRUE,
	     [](const PatchMesh& m) { return m.vertSel.NumberSet() == 1 && m.vertSel[1]; }},
	    {0x2025, [](ISave& s) { bitsChunk(s, 0x1010, BitArray(2)); }, FALSE, any},
	    {0x2030, [](ISave& s) { bitsChunk(s, 0x1010, BitArray(2)); }, TRUE,
	     [](const PatchMesh& m) { return m.patchSel.NumberSet() == 0; }},
	    {0x2040, none, FALSE, any},
	    {0x2050, none, TRUE, [](const PatchMesh& m) { return m.numPatches == 1 && m.patchSel.NumberSet() == 0; }},
	    {0x2060, none, TRUE, [](const PatchMesh& m) { return m.numPatches == 1 && m.numVerts == 4; }},
	    {0x2070,
	     [](ISave& s)
	     {
		     const int v[2] = {1, 0};
		     rawChunk(s, 0x1001, v, 8);
	     },
	     TRUE, [](const PatchMesh& m) { return !m.patches[1].IsAuto(); }},
	    {0x2080,
	     [](ISave& s)
	     {
		     const int v[2] = {2, 1};
		     rawChunk(s, 0x1001, v, 8);
	     },
	     TRUE, [](const PatchMesh& m) { return m.verts[2].GetType() == PVERT_COPLANAR; }},
	    {0x2090, [](ISave& s) { valueChunk(s, 0x1000, 3); }, TRUE, any},
	    {0x20A0, none, TRUE, [](const PatchMesh& m) { return m.numPatches == 2; }}, // no edge selected
	    {0x20B0, none, TRUE, [](const PatchMesh& m) { return m.numPatches == 5; }}, // the first patch in four
	    {0x20C0, [](ISave& s) { valueChunk(s, 0x1010, 0.5f); }, TRUE, any},
	    {0x20D0,
	     [&](ISave& s)
	     {
		     nestedChunk(s, 0x1010, [&] { strip.Save(&s); });
		     valueChunk(s, 0x1020, 4);
	     },
	     TRUE, [&](const PatchMesh& m) { return m.numPatches == 4 && m.patches[3].getMatID() == 4; }},
	    {0x20E0, [](ISave& s) { valueChunk(s, 0x1000, 1); }, TRUE, any},
	    {0x20F0, [](ISave& s) { valueChunk(s, 0x1020, VXMISC::uint16(5)); }, TRUE,
	     [](const PatchMesh& m) { return m.patches[0].getMatID() == 5; }},
	};
	ASSERT_EQ(std::size(cases), 24u);
	for (const CCase& c : cases)
	{
		std::unique_ptr<PModRecord> rec = loadRecord(c.Id, c.Fields);
		ASSERT_NE(rec, nullptr);
		PatchMesh m = strip;
		m.patchSel.Set(0);
		m.vertSel.Set(v0); // a corner of the first patch only
		FPatchMesh f(&m);
		// The user data is built over this very copy, so a record that adds or removes patches or
		// vertices has to resize both. The counts are compared even after a refused replay.
		EXPECT_EQ(rec->Redo(&m, &f, 1), c.Replays) << std::hex << c.Id;
		if (c.Replays)
		{
			EXPECT_TRUE(c.Check(m)) << std::hex << c.Id;
		}
		// The user data keeps the mesh's counts.
		EXPECT_EQ(f.getUIPatchSize(), m.numPatches) << std::hex << c.Id;
		EXPECT_EQ(f.getUIVertexSize(), m.numVerts) << std::hex << c.Id;
	}
	// An id between known ones gives null, not some default record.
	EXPECT_EQ(newRecordOfChunk(0x2003), nullptr);
	// A detach that moved its patches out removes them.
	std::unique_ptr<PModRecord> detach = loadRecord(0x20E0, [](ISave& s) { valueChunk(s, 0x1000, 0); });
	PatchMesh m = strip;
	m.patchSel.Set(1);
	ASSERT_TRUE(detach->Redo(&m, nullptr, 0));
	EXPECT_EQ(m.numPatches, 1);
}

TEST(PatchEditRecords, FlagChunksOfSubdivideAndAdd)
{
	// In these records an empty chunk is a flag: its presence turns the field on, its absence
	// leaves the default. The pointers are released from their owners to be cast, hence the
	// deletes below.
	auto* plain = static_cast<PSubdivideRecord*>(loadRecord(0x20B0, [](ISave&) {}).release());
	auto* propagating =
	    static_cast<PSubdivideRecord*>(loadRecord(0x20B0, [](ISave& s) { rawChunk(s, 0x1000); }).release());
	EXPECT_TRUE(plain->Patches);
	EXPECT_FALSE(plain->propagate);
	EXPECT_TRUE(propagating->propagate);
	delete plain;
	delete propagating;
	std::unique_ptr<PModRecord> add = loadRecord(0x2090,
	                                             [](ISave& s)
	                                             {
		                                             valueChunk(s, 0x1000, 3);
		                                             rawChunk(s, 0x1020);
	                                             });
	EXPECT_EQ(static_cast<PatchAddRecord*>(add.get())->type, 3);
	EXPECT_TRUE(static_cast<PatchAddRecord*>(add.get())->postWeld);
}

TEST(PatchEditRecords, MoveRecordAppliesACompatibleDelta)
{
	PatchMesh m = stripMesh();
	// Three floats an item: every vertex is to move by (1,1,1) and every vector by nothing. Only
	// vertex 0 has a non-zero entry in flips, which changes its type on replay.
	const std::vector<float> vtx(size_t(m.numVerts) * 3, 1.f), vec(size_t(m.numVecs) * 3, 0.f);
	std::vector<VXMISC::sint32> flips(size_t(m.numVerts), 0);
	flips[0] = 1;
	auto table = [](ISave& s, USHORT id, const void* items, int count, size_t itemSize)
	{
		// A table is a four-byte item count followed by the packed items, 12 bytes for a point and
		// 4 for a flip.
		nestedChunk(s, id,
		            [&]
		            {
			            ULONG nb;
			            s.Write(&count, 4, &nb);
			            s.Write(items, ULONG(size_t(count) * itemSize), &nb);
		            });
	};
	std::unique_ptr<PModRecord> rec = loadRecord(0x2040,
	                                             [&](ISave& s)
	                                             {
		                                             // The id 0x1000 occurs at two depths: outside it is
		                                             // the record's delta, inside it is the delta's
		                                             // vertex table. Ids have meaning only within their
		                                             // parent chunk.
		                                             nestedChunk(s, 0x1000,
		                                                         [&]
		                                                         {
			                                                         table(s, 0x1000, vtx.data(), m.numVerts, 12);
			                                                         table(s, 0x1010, vec.data(), m.numVecs, 12);
			                                                         table(s, 0x1020, flips.data(), m.numVerts, 4);
		                                                         });
	                                             });
	const Point3 was = m.verts[0].p;
	ASSERT_TRUE(rec->Redo(&m, nullptr, 0));
	EXPECT_EQ(m.verts[0].p, was + Point3(1, 1, 1));
	EXPECT_EQ(m.verts[0].GetType(), PVERT_COPLANAR);
	// One vertex more than the delta knows: the record does not fit.
	m.setNumVerts(m.numVerts + 1, TRUE);
	EXPECT_FALSE(rec->Redo(&m, nullptr, 0));

	// A table claiming more items than its chunk holds is refused.
	ISave bad;
	table(bad, 0x1000, vtx.data(), 1, 12);
	std::vector<uint8_t> bytes = bad.Bytes();
	// The count sits in bytes 6 to 9, after the six-byte chunk header. It turns from 1 into
	// 0x7F000001, still positive as a signed int, so it has to be compared with the bytes left in
	// the chunk, which hold one item.
	bytes[9] = 0x7f; // the count's high byte
	ILoad l(bytes);
	PatchVertexDelta delta;
	EXPECT_EQ(delta.Load(&l), IO_ERROR);
}

TEST_F(CRecordTest, SceneRecordsReplayOnceThenGo)
{
	INode* node = editedStrip();
	reload(node,
	       [](ISave& s) { nestedChunk(s, PATCHMTLRECORD_CHUNK, [&] { valueChunk(s, 0x1020, VXMISC::uint16(5)); }); });
	// Loading only queues the record; it is the evaluation below that replays it, stores the
	// outcome in finalPatch and empties the queue.
	EXPECT_EQ(data(node)->changes.Count(), 1);
	FPO* out = result(node);
	EXPECT_EQ(out->patch.patches[0].flags, 0x50002u);
	EXPECT_EQ(out->patch.patches[1].flags, 0x30002u);
	EXPECT_EQ(data(node)->changes.Count(), 0);
	EXPECT_EQ(data(node)->finalPatch.patches[0].flags, 0x50002u);
	// The stored result is handed on from now on; the input's own flags never changed.
	Bases[0]->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
	EXPECT_EQ(result(node)->patch.patches[0].flags, 0x50002u);
	EXPECT_EQ(Bases[0]->patch.patches[0].flags, 0x30002u);
}

TEST_F(CRecordTest, FailingRecordDropsItselfAndLaterOnesKeepingEarlierEffects)
{
	INode* node = editedStrip();
	const int nv = Bases[0]->patch.numVerts;
	reload(node,
	       [nv](ISave& s)
	       {
		       nestedChunk(s, PATCHMTLRECORD_CHUNK, [&] { valueChunk(s, 0x1020, VXMISC::uint16(5)); });
		       // One bit short of the vertex count, so this record fails. The one after it would
		       // select all vertices, so a count of zero below shows that it was not run.
		       nestedChunk(s, VERTSELRECORD_CHUNK, [&] { bitsChunk(s, 0x1010, BitArray(nv - 1)); });
		       nestedChunk(s, SETVERTSELRECORD_CHUNK, [] {});
	       });
	EXPECT_EQ(data(node)->changes.Count(), 3);
	FPO* out = result(node);
	EXPECT_EQ(out->patch.patches[0].flags, 0x50002u);
	EXPECT_EQ(out->patch.vertSel.NumberSet(), 0);
	EXPECT_EQ(data(node)->changes.Count(), 0);
}

TEST_F(CRecordTest, ReplayedAttachAndWeldKeepTheUserDataInStep)
{
	INode* node = editedStrip();
	// A quad beside the strip: its left corners lie on the strip's right ones.
	PatchMesh other = quadMesh({TQuad{{{2, 0}, {2, 1}, {3, 1}, {3, 0}}}});
	reload(node,
	       [&](ISave& s)
	       {
		       nestedChunk(s, ATTACHRECORD_CHUNK,
		                   [&]
		                   {
			                   nestedChunk(s, 0x1010, [&] { other.Save(&s); });
			                   valueChunk(s, 0x1020, 1);
		                   });
		       // Selecting after the attach brings the new quad's vertices into the selection that
		       // the weld works on.
		       nestedChunk(s, SETVERTSELRECORD_CHUNK, [] {});
		       nestedChunk(s, VERTWELDRECORD_CHUNK, [&] { valueChunk(s, 0x1010, 0.01f); });
	       });
	FPO* out = result(node);
	// Two pairs of corners coincide, at (2,0) and (2,1), and each pair becomes one vertex: 6 + 4 -
	// 2 = 8. All other vertices are a whole unit apart, far beyond the 0.01 threshold.
	EXPECT_EQ(out->patch.numVerts, Bases[0]->patch.numVerts + other.numVerts - 2);
	EXPECT_EQ(out->PatchData->getUIPatchSize(), out->patch.numPatches);
	EXPECT_EQ(out->PatchData->getUIVertexSize(), out->patch.numVerts);
	EXPECT_EQ(out->patch.numPatches, 3);
}

// Change records are edits: a node never edited never replays them, so data that holds some is
// damaged. Kept, they would replay over the input at the node's first edit; the data is refused.
TEST_F(CRecordTest, RecordsOfANodeNeverEditedAreRefused)
{
	struct CWarnings : VXTEST::CRecordingDisplayer
	{
		CWarnings() : CRecordingDisplayer("PATCH_EDIT_WARNINGS")
		{
			VXMISC::initDebugLogs();
			VXMISC::WarningLog->addDisplayer(this);
		}
		// The log keeps a pointer to this local object, so it must be taken off before the object
		// goes.
		~CWarnings() override { VXMISC::WarningLog->removeDisplayer(this); }
	} warnings;
	// Flags that are absent, zero or set without PMD_HAS_DATA all count as never edited; only the
	// last case may keep its record.
	struct CCase
	{
		USHORT FlagsChunk; // 0: none
		VXMISC::uint32 Flags;
	} cases[] = {{0, 0}, {0x1000, 0}, {0x1015, PMD_DONE | PMD_UPDATING_CACHE}, {0x1015, PMD_HAS_DATA}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.FlagsChunk << " " << c.Flags);
		ISave s;
		nestedChunk(s, PMD_LOCAL_DATA_CHUNK,
		            [&]
		            {
			            nestedChunk(s, PATCHMTLRECORD_CHUNK, [&] { valueChunk(s, 0x1020, VXMISC::uint16(5)); });
			            // The flags may follow the records.
			            if (c.FlagsChunk)
				            valueChunk(s, c.FlagsChunk, c.Flags);
		            });
		// Drops the texts of the previous case, which would otherwise satisfy the search for the
		// warning.
		warnings.clear();
		ILoad l(s.Bytes());
		LocalModData* loaded = nullptr;
		const IOResult r = Mod->LoadLocalData(&l, &loaded);
		auto* d = static_cast<EditPatchData*>(loaded);
		// Data comes back even when the load reports an error, with its records removed, and the
		// caller has to delete it in both cases.
		ASSERT_TRUE(d);
		if (c.Flags & PMD_HAS_DATA)
		{
			EXPECT_EQ(r, IO_OK);
			EXPECT_EQ(d->changes.Count(), 1);
		}
		else
		{
			EXPECT_EQ(r, IO_ERROR);
			EXPECT_EQ(d->changes.Count(), 0);
			bool told = false;
			for (const std::string& t : warnings.texts())
				told = told || t.find("the data of a node never edited holds 1 change records") != std::string::npos;
			EXPECT_TRUE(told);
		}
		delete loaded;
	}
}
