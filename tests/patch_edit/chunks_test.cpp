/*
 * Checks how EditPatchMod, EditPatchData and PatchVertexMap are written as chunks and read back.
 * Small helpers turn a save into a byte vector, and feed such a vector or a hand-made chunk to a
 * load, so a test can compare ids, sizes and single bytes as well as the object read back. The
 * round trips pin the order of the chunk ids; other tests read older ids, values out of range and
 * damaged bytes. The last two tests leave storage aside and drive the vertex map over meshes in
 * memory: record tags, edit, update the mapping, recompute the deltas, then apply them to an
 * input.
 */
#include <cstring>

#include "patch_edit_fixture.h"

using namespace VXPATCHEDITTEST;

namespace
{

std::vector<uint8_t> saved(EditPatchMod& m)
{
	ISave s;
	// EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which doesn't compile
	// in a function that returns the bytes.
	EXPECT_EQ(m.Save(&s), IO_OK);
	return s.Bytes();
}

std::vector<uint8_t> saved(EditPatchMod& m, EditPatchData& d)
{
	ISave s;
	EXPECT_EQ(m.SaveLocalData(&s, &d), IO_OK);
	return s.Bytes();
}

IOResult load(EditPatchMod& m, const std::vector<uint8_t>& bytes)
{
	ILoad l(bytes);
	return m.Load(&l);
}

IOResult load(EditPatchMod& m, const std::vector<uint8_t>& bytes, std::unique_ptr<EditPatchData>& out)
{
	ILoad l(bytes);
	// Ownership passes through a raw pointer because the load takes the address of one and may set
	// it. Whatever it leaves there goes back to out, after a refused load too. An empty out hands
	// in null.
	LocalModData* d = out.release();
	const IOResult r = m.LoadLocalData(&l, &d);
	out.reset(static_cast<EditPatchData*>(d));
	return r;
}

// Copies the object's bytes as they lie in memory, so T must be trivially copyable. The argument's
// type decides the chunk's length: a short gives two bytes, bytesOf(101) gives an int's four.
template <class T> std::vector<uint8_t> bytesOf(const T& v)
{
	std::vector<uint8_t> out(sizeof(v));
	std::memcpy(out.data(), &v, sizeof(v));
	return out;
}

// The result can itself be the content of another call, which is how a chunk nested in a 0x1000
// container is built below.
std::vector<uint8_t> oneChunk(USHORT id, const std::vector<uint8_t>& content)
{
	ISave s;
	rawChunk(s, id, content.data(), content.size());
	return s.Bytes();
}

// A node's data with every field set and an edited mesh.
std::unique_ptr<EditPatchData> fullData(EditPatchMod& mod)
{
	auto d = std::make_unique<EditPatchData>(&mod);
	PatchMesh strip = stripMesh();
	d->vertMap.Build(strip);
	// The map was built before the move, so the delta is set by hand to agree with the vertex
	// raised on the next line.
	d->vertMap.verts[1].delta = Point3(0, 0, 3);
	strip.verts[1].p.z = 3;
	d->finalPatch = strip;
	d->finalFPatch = FPatchMesh(&strip);
	d->finalFPatch.getUIPatch(1).Init(2, 3);
	d->flags = PMD_HAS_DATA;
	d->meshSteps = 8, d->meshStepsRender = 9, d->showInterior = 0, d->tileLevel = -4, d->tileMode = 1;
	d->spareTileFlag = 6, d->keepMapping = 1, d->transitionType = 3, d->viewTessNormals = 1, d->prodTessWeld = 1;
	d->displaySurface = 0, d->displayLattice = 0, d->meshAdaptive = 5;
	d->prodTess.maxTris = 77;
	BitArray set(strip.numVerts);
	set.Set(4);
	d->vselSet.AppendSet(set, 3, "four");
	return d;
}

} // namespace

TEST(PatchEditChunks, ModifierRoundTripsInItsOrder)
{
	EditPatchMod m;
	m.selLevel = EP_EDGE, m.displayLattice = 0, m.displaySurface = 0, m.meshSteps = 11, m.meshStepsRender = 12;
	m.showInterior = 0, m.tileMode = 1, m.tileLevel = -1, m.keepMapping = 1, m.spareTileFlag = 9, m.transitionType = 2;
	m.viewTessNormals = 1, m.prodTessNormals = 1, m.viewTessWeld = 1, m.dispTess.dist = 3.5f, m.meshAdaptive = 7;
	const std::vector<uint8_t> bytes = saved(m);
	// Comparing the whole vector catches a chunk that is added, lost or moved. The ids don't
	// simply ascend: 0x2002 comes before 0x2001.
	EXPECT_EQ(chunkIds(bytes), (std::vector<USHORT>{0x1100, 0x1001, 0x1010, 0x1020, 0x1040, 0x10E0, 0x10F0, 0x1090,
	                                                0x10A0, 0x10B0, 0x2000, 0x2002, 0x2001, 0x10C0, 0x10D0}));
	EXPECT_EQ(chunkContent(bytes, 0x2000).size(), 6u);
	const std::vector<uint8_t> steps = chunkContent(bytes, 0x1040);
	ASSERT_EQ(steps.size(), 8u);
	// The modifier had meshAdaptive 7 when saved, yet zeros are written. The bytes or-ed together
	// give 0 only if all four are 0, and this is why the load below ends with 0 and not 7.
	EXPECT_EQ(steps[4] | steps[5] | steps[6] | steps[7], 0); // the obsolete adaptive value

	EditPatchMod back;
	ASSERT_EQ(load(back, bytes), IO_OK);
	EXPECT_EQ(back.selLevel, EP_EDGE);
	EXPECT_EQ(back.displayLattice, 0);
	EXPECT_EQ(back.displaySurface, 0);
	EXPECT_EQ(back.meshSteps, 11);
	EXPECT_EQ(back.meshStepsRender, 12);
	EXPECT_EQ(back.showInterior, 0);
	EXPECT_EQ(back.tileMode, 1);
	EXPECT_EQ(back.tileLevel, -1);
	EXPECT_EQ(back.keepMapping, 1);
	EXPECT_EQ(back.spareTileFlag, 9);
	EXPECT_EQ(back.transitionType, 2);
	EXPECT_EQ(back.viewTessNormals, 1);
	EXPECT_EQ(back.prodTessNormals, 1);
	EXPECT_EQ(back.viewTessWeld, 1);
	EXPECT_EQ(back.dispTess, m.dispTess);
	EXPECT_EQ(back.meshAdaptive, 0);
	EXPECT_EQ(back.setNamesToCopy, 0); // the marker was there
}

TEST(PatchEditChunks, NamesOfTheNamedSetsGoByLevel)
{
	EditPatchMod m;
	m.AddSet("top", 1);
	m.AddSet("rim", 1);
	m.AddSet("cap", 3);
	std::vector<USHORT> ids = chunkIds(saved(m));
	// One chunk per level that has names, after all the others: "top" and "rim" share 0x1050,
	// "cap" is in 0x1070, and level 2, without names, writes nothing.
	EXPECT_EQ(std::vector<USHORT>(ids.end() - 2, ids.end()), (std::vector<USHORT>{0x1050, 0x1070}));
	EditPatchMod back;
	ASSERT_EQ(load(back, saved(m)), IO_OK);
	ASSERT_EQ(back.setNames[1].Count(), 2);
	EXPECT_EQ(*back.setNames[1][1], "rim");
	EXPECT_EQ(back.setNames[2].Count(), 0);
	EXPECT_EQ(*back.setNames[3][0], "cap");
	// Without names none of the three.
	EditPatchMod plain;
	for (USHORT id : chunkIds(saved(plain)))
		EXPECT_TRUE(id < 0x1050 || id > 0x1070) << std::hex << id;
}

TEST(PatchEditChunks, OlderScenesReadAsTheyWereMeant)
{
	struct
	{
		short Old;
		int Level;
	} levels[] = {{1, EP_PATCH}, {3, EP_VERTEX}, {2, EP_EDGE}, {0, EP_OBJECT}};
	for (const auto& c : levels)
	{
		EditPatchMod m;
		ASSERT_EQ(load(m, oneChunk(0x1000, bytesOf(c.Old))), IO_OK);
		EXPECT_EQ(m.selLevel, c.Level) << c.Old;
		// A stream without the 0x1100 chunk that opens a current save leaves the names marked as
		// still to be copied.
		EXPECT_EQ(m.setNamesToCopy, 1);
		EXPECT_EQ(chunkIds(saved(m)).front(), 0x1001); // no marker while the names wait
	}
	// Render steps out of range read as 5, with an assertion, in the modifier and in the data.
	VXTEST::CAssertCounter asserts;
	EditPatchMod m;
	ASSERT_EQ(load(m, oneChunk(0x10E0, bytesOf(101))), IO_OK);
	EXPECT_EQ(m.meshStepsRender, 5);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "0");
	std::unique_ptr<EditPatchData> d;
	// The id 0x1000 has two meanings: in the modifier's stream it held a short with the level,
	// here it is the container around the node's data.
	ASSERT_EQ(load(m, oneChunk(0x1000, oneChunk(0x1150, bytesOf(-1))), d), IO_OK);
	EXPECT_EQ(d->meshStepsRender, 5);
	EXPECT_EQ(asserts.count(), 2u);
	// Saving mends it too.
	m.meshStepsRender = 200;
	// Called for its side effect, the bytes are dropped: Save corrects the member of the modifier
	// itself.
	saved(m);
	EXPECT_EQ(m.meshStepsRender, 5);
	EXPECT_EQ(asserts.count(), 3u);
	// The obsolete chunks mark the scene.
	ILoad obsolete(oneChunk(0x1030, {}));
	ASSERT_EQ(m.Load(&obsolete), IO_OK);
	EXPECT_TRUE(obsolete.IsObsolete());
}

TEST(PatchEditChunks, LocalDataRoundTripsInItsOrder)
{
	EditPatchMod m;
	std::unique_ptr<EditPatchData> d = fullData(m);
	const std::vector<uint8_t> bytes = saved(m, *d);
	// chunkIds lists the outer level only; everything a node stores sits inside this one chunk.
	ASSERT_EQ(chunkIds(bytes), std::vector<USHORT>{0x1000});
	const std::vector<uint8_t> inner = chunkContent(bytes, 0x1000);
	EXPECT_EQ(chunkIds(inner),
	          (std::vector<USHORT>{0x1015, 0x1020, 0x1150, 0x1160, 0x1070, 0x1080, 0x1090, 0x1030, 0x1110, 0x1120,
	                               0x4000, 0x4003, 0x4002, 0x1040, 0x1130, 0x1140, 0x4001}));
	// The step count 8, low byte first, then four zero bytes although meshAdaptive was 5.
	EXPECT_EQ(chunkContent(inner, 0x1020), (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0}));
	std::unique_ptr<EditPatchData> back;
	ASSERT_EQ(load(m, bytes, back), IO_OK);
	EXPECT_EQ(back->flags, PMD_HAS_DATA);
	EXPECT_EQ(back->meshSteps, 8);
	EXPECT_EQ(back->meshStepsRender, 9);
	EXPECT_EQ(back->showInterior, 0);
	EXPECT_EQ(back->tileLevel, -4);
	EXPECT_EQ(back->tileMode, 1);
	EXPECT_EQ(back->spareTileFlag, 6);
	EXPECT_EQ(back->keepMapping, 1);
	EXPECT_EQ(back->transitionType, 3);
	EXPECT_EQ(back->viewTessNormals, 1);
	EXPECT_EQ(back->prodTessWeld, 1);
	EXPECT_EQ(back->displaySurface, 0);
	EXPECT_EQ(back->displayLattice, 0);
	EXPECT_EQ(back->meshAdaptive, 0);
	EXPECT_EQ(back->prodTess, d->prodTess);
	EXPECT_TRUE(back->vselSet == d->vselSet);
	EXPECT_EQ(back->eselSet.Count(), 0);
	EXPECT_EQ(back->vertMap, d->vertMap);
	EXPECT_TRUE(back->finalPatch == d->finalPatch);
	EXPECT_TRUE(back->finalFPatch.getUIPatch(1) == d->finalFPatch.getUIPatch(1));
	EXPECT_EQ(back->changes.Count(), 0);

	// Each chunk short by one byte is refused, as is the whole stream cut short; nothing crashes.
	for (size_t cut = 1; cut < bytes.size(); cut += 97)
	{
		std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - long(cut));
		std::unique_ptr<EditPatchData> t;
		EXPECT_NE(load(m, truncated, t), IO_OK) << cut;
	}
}

TEST(PatchEditChunks, VertexMapStoredFormAndItsDamage)
{
	PatchVertexMap map;
	ISave empty;
	map.Save(&empty);
	// Six bytes of header, the two-byte id and four-byte length, then two counts of four bytes. An
	// entry adds 32: two ints and two points of three floats.
	EXPECT_EQ(empty.Bytes().size(), 6u + 8u);
	map.verts.push_back(PatchVertexMapEntry{1, 4, Point3(1, 2, 3), Point3(4, 5, 6)});
	ISave one;
	map.Save(&one);
	const std::vector<uint8_t> bytes = one.Bytes();
	ASSERT_EQ(bytes.size(), 6u + 8u + 32u);
	EXPECT_EQ(bytes[6], 1);  // vertex count
	EXPECT_EQ(bytes[10], 1); // base stored
	EXPECT_EQ(bytes[14], 4); // index
	PatchVertexMap back;
	// Leftovers the load must replace, not append to; loading the empty map into the filled one
	// below checks the same.
	back.vecs.resize(3);
	ILoad l(bytes);
	ASSERT_EQ(back.Load(&l), IO_OK);
	EXPECT_EQ(back, map);
	ILoad e(empty.Bytes());
	ASSERT_EQ(back.Load(&e), IO_OK);
	EXPECT_TRUE(back.verts.empty() && back.vecs.empty());

	// A count beyond the chunk, a cut entry: refused.
	std::vector<uint8_t> huge = bytes;
	// The count's highest byte: 1 becomes 0x10000001. Times 32 that is 0x200000020, which wraps in
	// 32 bits to 32, just the size of the one entry present, so a check in 32-bit arithmetic would
	// let it pass.
	huge[9] = 0x10;
	std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
	// Lowers the stored length by the same four bytes, so the chunk agrees with the stream and
	// only its content is too short.
	cut[2] -= 4;
	for (const std::vector<uint8_t>* bad : {&huge, &cut})
	{
		ILoad b(*bad);
		EXPECT_EQ(back.Load(&b), IO_ERROR);
	}
}

TEST(PatchEditChunks, DamagedMapNeverMakesAHugeMesh)
{
	VXWIN::CScriptedMessageBoxes boxes;
	VXWIN::IMessageBoxHandler* previous = VXWIN::setMessageBoxHandler(&boxes);
	PatchMesh in = stripMesh(), edited = stripMesh();
	PatchVertexMap map;
	map.Build(in);
	map.verts[0].index = 1000000000;          // damage
	map.verts[1].index = edited.numVerts + 2; // within what the map could have made
	map.verts[1].delta = Point3(0, 0, 1);
	map.UpdateAndApplyDeltas(in, edited);
	// The strip has 6 vertices: index 8 needs 9 of them, hence plus 3. The index of a billion is
	// dropped to -1 and doesn't count towards the size.
	EXPECT_EQ(edited.numVerts, in.numVerts + 3);
	EXPECT_EQ(map.verts[0].index, -1);
	EXPECT_EQ(edited.verts[size_t(in.numVerts + 2)].p, in.verts[1].p + Point3(0, 0, 1));
	ASSERT_EQ(boxes.Calls.size(), 1u);
	VXWIN::setMessageBoxHandler(previous);
}

TEST(PatchEditChunks, MapFollowsTheInputThroughTopologyChanges)
{
	PatchMesh in = stripMesh();
	PatchVertexMap map;
	map.Build(in);
	// The edit: vertex 0 deleted (the last takes its place), a new vertex added untagged.
	PatchMesh edited = in;
	for (PatchVert& v : edited.verts)
		v.aux1 = -1;
	// Tags must be recorded before the edit and read by UpdateMapping after it: they travel with a
	// vertex when it is copied to another slot, which is how the map finds it again.
	map.RecordTopologyTags(edited);
	const int last = edited.numVerts - 1;
	edited.verts[0] = edited.verts[size_t(last)];
	edited.verts[size_t(last)] = PatchVert(Point3(9, 9, 9));
	map.UpdateMapping(edited);
	map.RecomputeDeltas(edited);
	// Entries are numbered by input vertex and hold the edited one's index. With 6 vertices, entry
	// 5 now points to slot 0, and entry 0 has lost its vertex.
	EXPECT_EQ(map.verts[0].index, -1);
	EXPECT_EQ(map.verts[size_t(last)].index, 0);
	// The input moves everything up by one: mapped vertices follow, the new one stays.
	for (PatchVert& v : in.verts)
		v.p.z += 1;
	map.UpdateAndApplyDeltas(in, edited);
	EXPECT_EQ(edited.verts[0].p, in.verts[size_t(last)].p);
	EXPECT_EQ(edited.verts[size_t(last)].p, Point3(9, 9, 9));
	// An input without patches changes nothing.
	PatchMesh none;
	PatchMesh kept = edited;
	map.UpdateAndApplyDeltas(none, edited);
	EXPECT_TRUE(edited == kept);
}
