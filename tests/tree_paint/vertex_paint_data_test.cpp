// The vertex tree paint modifier's colour data, its mesh evaluation and its scene chunks.
#include "host/scene_file.h"
#include "tree_paint_fixture.h"

using namespace VXTREEPAINTTEST;

namespace
{

// Checks how vertex colours are stored, fitted to a mesh, shown and saved. VertexPaintData holds
// one packed colour per vertex beside a mesh cache that can come and go; VertexPaint puts those
// colours into the evaluated mesh and writes and reads them as chunks. Some cases use the data
// alone, others go through a scene node, and the chunk cases pass bytes between localChunks and
// loadLocal.
class VertexPaintDataTest : public CTreePaintTest
{
protected:
	static std::vector<uint8_t> localChunks(VertexPaint& mod, VertexPaintData& d)
	{
		// The outer chunk belongs to the caller; loadLocal opens the same level again before it
		// calls LoadLocalData.
		ISave s;
		s.BeginChunk(0x200);
		EXPECT_EQ(mod.SaveLocalData(&s, &d), IO_OK);
		s.EndChunk();
		return s.Bytes();
	}
	static IOResult loadLocal(VertexPaint& mod, std::vector<uint8_t> bytes, std::unique_ptr<LocalModData>& out)
	{
		ILoad l(std::move(bytes));
		if (l.OpenChunk() != IO_OK)
			return IO_ERROR;
		LocalModData* ld = nullptr;
		const IOResult r = mod.LoadLocalData(&l, &ld);
		// Ownership is taken whatever the result, so an object handed back by a failing load is
		// freed too.
		out.reset(ld);
		l.CloseChunk();
		return r;
	}
};

} // namespace

TEST_F(VertexPaintDataTest, SetColorBlendsOneComponent)
{
	Mesh m = square();
	VertexPaintData d(m);
	ASSERT_EQ(d.GetNumColors(), 4);
	// Red is the low byte, and channels 0, 1 and 2 are red, green and blue. The chosen component
	// moves towards the paint by the factor: from 0 to 255 at 0.5 is 127.5, stored as 0x7f. A
	// valid channel also clears the top byte, even at factor 0, while channel 3 leaves the whole
	// record as it was.
	struct
	{
		ColorData Old;
		float Factor;
		COLORREF Paint;
		int Channel;
		ColorData Stored;
	} cases[] = {
	    {0x00000000, 0.5f, RGB(255, 0, 0), 0, 0x0000007f}, // truncated, not rounded
	    {0x00000010, 1.0f, RGB(200, 0, 0), 0, 0x000000c8}, {0xff123456, 0.f, RGB(255, 255, 255), 1, 0x00123456},
	    {0x00000000, 0.5f, RGB(0, 255, 0), 1, 0x00007f00}, {0x00102030, 1.f, RGB(0, 0, 9), 2, 0x00092030},
	    {0xff102030, 1.f, RGB(9, 9, 9), 3, 0xff102030}, // no such channel
	};
	for (const auto& c : cases)
	{
		d.PutColor(1, c.Old);
		d.SetColor(1, c.Factor, c.Paint, c.Channel);
		EXPECT_EQ(d.GetColor(1), c.Stored) << std::hex << c.Old << " " << c.Channel;
	}
	// Outside the records: nothing, and a zero record.
	d.SetColor(9, 1.f, RGB(255, 255, 255), 0);
	d.PutColor(-1, 7);
	EXPECT_EQ(d.GetColor(9), 0u);
	EXPECT_TRUE(d.GetVertexFaces(9).empty());
	// The pairs are face and corner: vertex 2 is corner 2 of face {0, 1, 2} and corner 1 of face
	// {0, 2, 3}.
	EXPECT_EQ(d.GetVertexFaces(2), (std::vector<std::pair<int, int>>{{0, 2}, {1, 1}}));
}

TEST_F(VertexPaintDataTest, ColourArraysFollowTheVertexCount)
{
	VertexPaintData d;
	d.AllocColorData(3);
	for (int i = 0; i < 3; ++i)
		d.PutColor(i, ColorData(i + 1));
	d.AllocColorData(5);
	EXPECT_EQ(d.GetNumColors(), 5);
	EXPECT_EQ(d.GetColor(2), 3u);
	EXPECT_EQ(d.GetColor(4), 0u);
	d.AllocColorData(2);
	EXPECT_EQ(d.GetNumColors(), 2);
	EXPECT_EQ(d.GetColor(1), 2u);
	// Index 2 held 3 before the array shrank to two records; now it lies outside and reads as 0.
	EXPECT_EQ(d.GetColor(2), 0u);
	// The cache goes, the colours stay; a clone has no cache.
	Mesh m = square();
	d.SetCache(m);
	// Caching a mesh fits the array to it, here from 2 colours to the square's 4.
	EXPECT_EQ(d.GetNumColors(), 4);
	EXPECT_EQ(d.GetColor(1), 2u);
	d.FreeCache();
	EXPECT_EQ(d.GetMesh(), nullptr);
	EXPECT_EQ(d.GetColor(1), 2u);
	d.SetCache(m);
	std::unique_ptr<VertexPaintData> c(static_cast<VertexPaintData*>(d.Clone()));
	EXPECT_EQ(c->GetMesh(), nullptr);
	EXPECT_EQ(c->GetColor(1), 2u);
	// Vertex 0 is in both triangles, and the clone knows it without a cached mesh.
	EXPECT_EQ(c->GetVertexFaces(0).size(), 2u);
}

TEST_F(VertexPaintDataTest, MeshGetsOneColourVertexPerVertex)
{
	VertexPaint* mod = nullptr;
	INode* n = paintNode(square(), &mod);
	Mesh& m = evaluated(n);
	ASSERT_TRUE(m.mapSupport(0));
	std::set<DWORD_t> used;
	for (int f = 0; f < m.getNumFaces(); ++f)
		for (int k = 0; k < 3; ++k)
			used.insert(m.mapFaces(0)[f].t[k]);
	// The six corners of the two triangles share four map vertices; one per corner would give 6.
	EXPECT_EQ(used.size(), 4u);
	for (int v = 0; v < 4; ++v)
		EXPECT_EQ(shown(n, v), Point3(0, 0, 0));
	VertexPaintData* d = dataOf(n);
	ASSERT_NE(d, nullptr);
	ASSERT_NE(d->GetMesh(), nullptr);

	// Open on channel 1 the painted channel stands out; closed, the colour is as stored.
	d->PutColor(2, RGB(200, 100, 50));
	mod->NotifyColors();
	Ip->OpenModifier(mod);
	mod->paintChannel = 1;
	// Setting the field tells nobody, so the change is announced to make the next evaluation
	// rebuild the colours.
	mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	const Point3 open = shown(n, 2);
	// Green, the painted channel, shows at its full 100/255, about 0.39. Red and blue show 0.7 of
	// that green, about 0.27, and not their own 200 and 50.
	EXPECT_FLOAT_EQ(open.x, 0.7f * 100.f / 255.f);
	EXPECT_FLOAT_EQ(open.y, 100.f / 255.f);
	EXPECT_FLOAT_EQ(open.z, 0.7f * 100.f / 255.f);
	Ip->CloseModifier();
	mod->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	EXPECT_EQ(shown(n, 2), Point3(200.f / 255.f, 100.f / 255.f, 50.f / 255.f));
	// Other objects pass through.
	PatchObject po;
	ModContext mc;
	ObjectState os(&po);
	mod->ModifyObject(0, mc, &os, n);
	EXPECT_EQ(os.obj, &po);
	// An object that is not painted gets no colour data either.
	EXPECT_EQ(mc.localData, nullptr);
}

TEST_F(VertexPaintDataTest, LocalDataRoundTripsAndFitsTheMesh)
{
	VertexPaint mod;
	VertexPaintData d;
	d.AllocColorData(10);
	// Each record differs from the others, so a shifted or swapped one would show: index 0 is
	// 0x010101 and index 9 is 0x0a0a0a.
	for (int i = 0; i < 10; ++i)
		d.PutColor(i, ColorData(0x10101 * (i + 1)));
	const std::vector<uint8_t> bytes = localChunks(mod, d);
	std::unique_ptr<LocalModData> back;
	ASSERT_EQ(loadLocal(mod, bytes, back), IO_OK);
	auto* b = static_cast<VertexPaintData*>(back.get());
	ASSERT_EQ(b->GetNumColors(), 10);
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(b->GetColor(i), d.GetColor(i));
	EXPECT_EQ(localChunks(mod, *b), bytes);

	// Onto 12 vertices the new ones are 0; onto 8 the first 8 stay.
	std::vector<std::pair<float, float>> points;
	for (int i = 0; i < 12; ++i)
		points.emplace_back(float(i), float(i % 2));
	Mesh twelve = flatMesh(points, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
	b->SetCache(twelve);
	EXPECT_EQ(b->GetNumColors(), 12);
	EXPECT_EQ(b->GetColor(9), d.GetColor(9));
	EXPECT_EQ(b->GetColor(10), 0u);
	EXPECT_EQ(b->GetColor(11), 0u);
	std::unique_ptr<LocalModData> again;
	// Loaded afresh, because the first copy has already grown to 12 colours.
	ASSERT_EQ(loadLocal(mod, bytes, again), IO_OK);
	points.resize(8);
	Mesh eight = flatMesh(points, {{0, 1, 2}, {3, 4, 5}});
	auto* e = static_cast<VertexPaintData*>(again.get());
	e->SetCache(eight);
	EXPECT_EQ(e->GetNumColors(), 8);
	EXPECT_EQ(e->GetColor(7), d.GetColor(7));

	// The modifier's own chunk: the version.
	ISave s;
	s.BeginChunk(0x300);
	EXPECT_EQ(mod.Save(&s), IO_OK);
	s.EndChunk();
	ILoad l(s.Bytes());
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	EXPECT_EQ(mod.Load(&l), IO_OK);
}

TEST_F(VertexPaintDataTest, DamagedLocalDataIsRefused)
{
	VertexPaint mod;
	VertexPaintData d;
	d.AllocColorData(4);
	const std::vector<uint8_t> good = localChunks(mod, d);
	// The chunk lengths were written for the full data, so they now claim five bytes more than
	// there are.
	std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
	std::unique_ptr<LocalModData> out;
	EXPECT_EQ(loadLocal(mod, truncated, out), IO_ERROR);
	// A count larger than the chunk: refused before anything is allocated.
	ISave s;
	s.BeginChunk(0x200);
	s.BeginChunk(COLORLIST_CHUNKID);
	// The first value is the colour count. At four bytes a colour it would need about 8 GiB, while
	// only four bytes follow it.
	const int32_t huge = 0x7fffffff;
	ULONG w = 0;
	s.Write(&huge, 4, &w);
	s.Write(&huge, 4, &w);
	s.EndChunk();
	s.EndChunk();
	EXPECT_EQ(loadLocal(mod, s.Bytes(), out), IO_ERROR);
	ISave neg;
	neg.BeginChunk(0x200);
	neg.BeginChunk(COLORLIST_CHUNKID);
	// A negative count needs its own refusal, as a signed comparison with the chunk's size would
	// let it pass.
	const int32_t minus = -3;
	neg.Write(&minus, 4, &w);
	neg.EndChunk();
	neg.EndChunk();
	EXPECT_EQ(loadLocal(mod, neg.Bytes(), out), IO_ERROR);
}

TEST_F(VertexPaintDataTest, SceneKeepsColoursNotTheSettings)
{
	VertexPaint* mod = nullptr;
	INode* n = paintNode(square(), &mod);
	// Evaluated first, so that the modifier has run on the mesh and its context holds the data
	// that dataOf returns.
	evaluated(n);
	dataOf(n)->PutColor(1, RGB(10, 20, 30));
	// All three settings are moved off the values expected after loading (1, 0 and 0), so a saved
	// one would be noticed.
	mod->opacity = 0.25f;
	mod->bendPower = 0.5f;
	mod->paintChannel = 2;
	const std::string text = WriteSceneText(Ip);
	Ip->ResetScene();
	std::string error;
	ASSERT_TRUE(ReadSceneText(Ip, text, "scene", false, &error)) << error;
	INode* back = Ip->GetINodeByName("Tree");
	ASSERT_NE(back, nullptr);
	auto* stack = static_cast<IDerivedObject*>(back->GetObjectRef());
	ASSERT_EQ(stack->GetModifier(0)->ClassID(), VERTEX_TREE_PAINT_CLASS_ID);
	auto* m = static_cast<VertexPaint*>(stack->GetModifier(0));
	EXPECT_FLOAT_EQ(m->opacity, 1.f);
	EXPECT_FLOAT_EQ(m->bendPower, 0.f);
	EXPECT_EQ(m->paintChannel, 0);
	EXPECT_EQ(shown(back, 1), Point3(10.f / 255.f, 20.f / 255.f, 30.f / 255.f));
	// The first text was written with opacity 0.25 and this one with 1, so equal texts also show
	// that the settings are not in the file.
	EXPECT_EQ(WriteSceneText(Ip), text);
}
