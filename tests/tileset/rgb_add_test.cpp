// The additive texture map: its evaluation, block, references and scene chunks.
#include <memory>

#include "tileset_fixture.h"

using namespace VXTILESETTEST;

namespace
{

// Each test makes its own maps through these helpers, which write parameters at time 0, bring the
// map up to date and turn it into chunk bytes and back. Colours set in the block are evaluated
// only after update().
class RGBAddTest : public CTilesetTest
{
protected:
	std::unique_ptr<RGBAdd> newMap()
	{
		return std::unique_ptr<RGBAdd>(static_cast<RGBAdd*>(GetRGBAddDesc()->Create(FALSE)));
	}
	static void setColors(RGBAdd& m, Point3 c1, Point3 c2)
	{
		m.pblock->SetValue(rgbadd_color1, 0, c1);
		m.pblock->SetValue(rgbadd_color2, 0, c2);
	}
	static void update(RGBAdd& m)
	{
		Interval v = FOREVER;
		m.Update(0, v);
	}
	static std::vector<uint8_t> saved(RGBAdd& m)
	{
		ISave s;
		// The outer chunk gives load() a single chunk to open before the map reads the ones inside
		// it.
		s.BeginChunk(0x100);
		EXPECT_EQ(m.Save(&s), IO_OK);
		s.EndChunk();
		return s.Bytes();
	}
	static IOResult load(RGBAdd& m, std::vector<uint8_t> bytes)
	{
		ILoad l(std::move(bytes));
		if (l.OpenChunk() != IO_OK)
			return IO_ERROR;
		// The map's own result is kept over the closing of the chunk, so a refused load reaches
		// the test as it was.
		const IOResult r = m.Load(&l);
		l.CloseChunk();
		return r;
	}
	// A chunk 0x100 holding the given chunks.
	static std::vector<uint8_t> chunks(const std::vector<std::pair<USHORT, std::vector<uint8_t>>>& list)
	{
		ISave s;
		s.BeginChunk(0x100);
		for (const auto& [id, payload] : list)
		{
			s.BeginChunk(id);
			ULONG w = 0;
			// An empty payload leaves a chunk of no length, which still counts: some chunks speak
			// by their presence alone.
			if (!payload.empty())
				s.Write(payload.data(), ULONG(payload.size()), &w);
			s.EndChunk();
		}
		s.EndChunk();
		return s.Bytes();
	}
	static std::vector<uint8_t> u32(uint32_t v)
	{
		// Lowest byte first: u32(2) gives 2, 0, 0, 0.
		return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
	}
	ShadeContext Sc;
};

void expectColor(const AColor& c, float r, float g, float b, float a)
{
	EXPECT_FLOAT_EQ(c.r, r);
	EXPECT_FLOAT_EQ(c.g, g);
	EXPECT_FLOAT_EQ(c.b, b);
	EXPECT_FLOAT_EQ(c.a, a);
}

} // namespace

TEST_F(RGBAddTest, ClassAndInterfaces)
{
	ClassDesc* d = GetRGBAddDesc();
	EXPECT_EQ(d->ClassID(), Class_ID(0x05621932, 0x565a6387));
	EXPECT_EQ(d->SuperClassID(), TEXMAP_CLASS_ID);
	EXPECT_STREQ(d->ClassName(), "RGB Additive");
	EXPECT_STREQ(d->InternalName(), "RGBAdd");
	EXPECT_STREQ(d->Category(), TEXMAP_CAT_COMP);
	EXPECT_TRUE(d->IsPublic());
	auto m = newMap();
	MSTR name;
	m->GetClassName(name);
	EXPECT_EQ(std::string(name), "RGB Additive");
	for (ULONG id : {ULONG(I_SUBMAP), ULONG(49901427), ULONG(1722840042)})
		EXPECT_EQ(m->GetInterface(id), m.get());
	EXPECT_EQ(m->GetInterface(7), nullptr);
	EXPECT_EQ(m->NumSubs(), 3);
	EXPECT_EQ(m->NumRefs(), 3);
	EXPECT_EQ(m->NumSubTexmaps(), 2);
	// The parameter block is reference 0, which leaves the other two of the three for the
	// sub-maps.
	EXPECT_EQ(m->GetReference(0), m->pblock);
	EXPECT_EQ(std::string(m->SubAnimName(0)), "Parameters");
	EXPECT_EQ(std::string(m->GetSubTexmapSlotName(0)), "Color 1");
	EXPECT_EQ(std::string(m->GetSubTexmapSlotName(1)), "Color 2");
	EXPECT_EQ(std::string(m->GetSubTexmapSlotName(2)), "");
	EXPECT_EQ(m->pblock->GetLocalName(), "parameters");
	int alpha = -1;
	Interval v = FOREVER;
	m->pblock->GetValue(rgbadd_alpha_from, 0, alpha, v);
	EXPECT_EQ(alpha, 2);
}

TEST_F(RGBAddTest, AddsColoursAndMapsClampedAtOne)
{
	auto m = newMap();
	// Both colours start black.
	update(*m);
	expectColor(m->EvalColor(Sc), 0, 0, 0, 1);
	setColors(*m, Point3(0.7f, 0.2f, 0.f), Point3(0.6f, 0.1f, 0.f));
	update(*m);
	// Red is 0.7 + 0.6 = 1.3, cut to 1; green stays at 0.2 + 0.1 = 0.3.
	expectColor(m->EvalColor(Sc), 1.f, 0.3f, 0.f, 1.f);
	setColors(*m, Point3(0.4f, 0.4f, 0.4f), Point3(0.8f, 0.8f, 0.8f));
	update(*m);
	EXPECT_FLOAT_EQ(m->EvalMono(Sc), 1.f);
	// Colours out of 0..1 are clamped first.
	setColors(*m, Point3(-1.f, 2.f, 0.25f), Point3(0.f, 0.f, 0.25f));
	update(*m);
	expectColor(m->EvalColor(Sc), 0.f, 1.f, 0.5f, 1.f);

	CConstantMap a(AColor(0.1f, 0.2f, 0.3f, 0.5f), 0.25f), b(AColor(0.3f, 0.2f, 0.1f, 0.5f), 0.5f);
	m->SetSubTexmap(0, &a);
	m->SetSubTexmap(1, &b);
	EXPECT_EQ(m->GetSubTexmap(0), &a);
	EXPECT_EQ(m->pblock->GetTexmap(rgbadd_map1), &a);
	update(*m);
	// Choices 0 and 1 give a map's own alpha, 0.5 for both maps here. Choice 2 gives 0.5 * 0.5 =
	// 0.25, and so does a number beyond the choices, such as 7.
	const std::pair<int, float> alphas[] = {{0, 0.5f}, {1, 0.5f}, {2, 0.25f}, {7, 0.25f}};
	for (auto [from, alpha] : alphas)
	{
		m->alphaFrom = from;
		expectColor(m->EvalColor(Sc), 0.4f, 0.4f, 0.4f, alpha);
	}
	// The maps' own mono values are added, 0.25 + 0.5, not the mean of their colours.
	EXPECT_FLOAT_EQ(m->EvalMono(Sc), 0.75f);
	EXPECT_FLOAT_EQ(m->EvalNormalPerturb(Sc).x, 0.4f);
	// A map present but off gives way to its colour.
	m->pblock->SetValue(rgbadd_map1_on, 0, 0);
	update(*m);
	// Colour 1 is still (-1, 2, 0.25) from above and counts as (0, 1, 0.25) with alpha 1. With map
	// b added, green is 1 + 0.2, cut to 1, and alpha is 1 * 0.5.
	expectColor(m->EvalColor(Sc), 0.3f, 1.f, 0.35f, 0.5f);
	EXPECT_FLOAT_EQ(m->EvalMono(Sc), (0.f + 1.f + 0.25f) / 3.f + 0.5f);
	// Both maps were declared after m and so are destroyed before it: they must leave its slots
	// while they still exist.
	m->SetSubTexmap(0, nullptr);
	m->SetSubTexmap(1, nullptr);
}

TEST_F(RGBAddTest, SubMapsSeeTheMapsGBufferId)
{
	// Records the id each evaluation meets.
	struct CIdMap : public Texmap
	{
		std::vector<int> Seen;
		// The comma operator notes the id first, then gives the value after it as the result.
		AColor EvalColor(ShadeContext& sc) override { return Seen.push_back(sc.gbufID), AColor(0, 0, 0, 1); }
		float EvalMono(ShadeContext& sc) override { return Seen.push_back(sc.gbufID), 0.f; }
		Point3 EvalNormalPerturb(ShadeContext& sc) override { return Seen.push_back(sc.gbufID), Point3(); }
	} sub;
	auto m = newMap();
	m->SetSubTexmap(0, &sub);
	update(*m);
	m->SetGBufID(5);
	for (int evaluation = 0; evaluation < 3; ++evaluation)
	{
		// Put back each time, so that a 5 in Seen comes from this evaluation and is not left over
		// from the one before.
		Sc.gbufID = 0;
		if (evaluation == 0)
			m->EvalColor(Sc);
		else if (evaluation == 1)
			m->EvalMono(Sc);
		else
			m->EvalNormalPerturb(Sc);
	}
	EXPECT_EQ(sub.Seen, std::vector<int>({5, 5, 5}));
	// A map without an id leaves the context's.
	m->SetGBufID(0);
	Sc.gbufID = 3;
	m->EvalColor(Sc);
	EXPECT_EQ(sub.Seen.back(), 3);
	m->SetSubTexmap(0, nullptr);
	// A copy keeps the id.
	m->SetGBufID(9);
	RemapDir remap;
	std::unique_ptr<RGBAdd> copy(static_cast<RGBAdd*>(m->Clone(remap)));
	EXPECT_EQ(copy->GetGBufID(), 9);
}

TEST_F(RGBAddTest, ValidityFollowsChanges)
{
	auto m = newMap();
	EXPECT_TRUE(m->Validity(0).InInterval(0));
	m->pblock->SetValue(rgbadd_color1, 0, Point3(0.5f, 0, 0));
	// Writing to the block is enough to end the map's validity; nothing is called on the map
	// itself. Without this, the next update could keep the old colour.
	EXPECT_FALSE(m->ivalid.InInterval(0));
	update(*m);
	expectColor(m->EvalColor(Sc), 0.5f, 0, 0, 1);
}

TEST_F(RGBAddTest, CloneAndReset)
{
	auto m = newMap();
	CConstantMap a(AColor(0.1f, 0.2f, 0.3f, 1.f));
	m->SetSubTexmap(0, &a);
	m->SetName("tile");
	// Set on the map and not in its block, so the copy has it only if Clone carries the member
	// over.
	m->alphaFrom = 1;
	RemapDir remap;
	std::unique_ptr<RGBAdd> c(static_cast<RGBAdd*>(m->Clone(remap)));
	// With a shared block, the colour written to the copy below would change the original too, so
	// the test stops here.
	ASSERT_NE(c->pblock, m->pblock);
	EXPECT_EQ(std::string(c->GetName()), "tile");
	ASSERT_NE(c->GetSubTexmap(0), nullptr);
	// The copy is deep: its slot holds a map of its own, not the original's.
	EXPECT_NE(c->GetSubTexmap(0), &a);
	EXPECT_EQ(c->alphaFrom, 1);
	c->pblock->SetValue(rgbadd_color2, 0, Point3(1, 1, 1));
	update(*m);
	update(*c);
	expectColor(m->EvalColor(Sc), 0.1f, 0.2f, 0.3f, 1.f);
	// The copied map's 0.1, 0.2 and 0.3 plus the white colour 2 all go past 1 and are cut.
	expectColor(c->EvalColor(Sc), 1.f, 1.f, 1.f, 1.f);

	c->Reset();
	EXPECT_EQ(c->GetSubTexmap(0), nullptr);
	update(*c);
	expectColor(c->EvalColor(Sc), 0, 0, 0, 1);
	m->SetSubTexmap(0, nullptr);
}

TEST_F(RGBAddTest, SavesItsChunksAndLoadsThemBack)
{
	auto m = newMap();
	m->SetName("Fenwa");
	const std::vector<uint8_t> bytes = saved(*m);
	// 0x4000 with the base's data, 0x2020 holding 2, an empty 0x2030.
	ILoad l(bytes);
	ASSERT_EQ(l.OpenChunk(), IO_OK);
	std::vector<USHORT> ids;
	// Walks the chunks inside the outer one until no further chunk opens. Each must be closed
	// before the next can be opened beside it.
	while (l.OpenChunk() == IO_OK)
	{
		ids.push_back(l.CurChunkID());
		if (l.CurChunkID() == 0x2020)
		{
			uint32_t v = 0;
			ULONG r = 0;
			EXPECT_EQ(l.Read(&v, 4, &r), IO_OK);
			EXPECT_EQ(v, 2u);
			EXPECT_EQ(l.CurChunkLength(), 4u);
		}
		if (l.CurChunkID() == 0x2030)
		{
			EXPECT_EQ(l.CurChunkLength(), 0u);
		}
		l.CloseChunk();
	}
	EXPECT_EQ(ids, (std::vector<USHORT>{0x4000, 0x2020, 0x2030}));

	auto back = newMap();
	back->alphaFrom = 0;
	ASSERT_EQ(load(*back, bytes), IO_OK);
	EXPECT_EQ(std::string(back->GetName()), "Fenwa");
	EXPECT_FALSE(back->Transfer);
	EXPECT_FALSE(back->OldRefs);
	// A scene with the 0x2020 chunk already has today's reference numbers, so none is moved.
	EXPECT_EQ(back->RemapRefOnLoad(0), 0);
	// Saving what was loaded must give the same bytes, so a round trip neither loses nor adds
	// anything.
	EXPECT_EQ(saved(*back), bytes);
}

TEST_F(RGBAddTest, OlderScenesKeepTheirSwitches)
{
	// Before the block had the switches: map 1 off and the alpha of map 2, from chunks.
	auto m = newMap();
	BeginSceneLoad();
	// No 0x2020 chunk marks the scene as an older one. The empty 0x1000 turns map 1 off by being
	// there, and 0x2010 carries the alpha choice, 1.
	ASSERT_EQ(load(*m, chunks({{0x4000, {}}, {0x1000, {}}, {0x2010, u32(1)}})), IO_OK);
	// Before the version chunk the references sat one lower.
	EXPECT_EQ(m->RemapRefOnLoad(0), 1);
	ILoad end(std::vector<uint8_t>{});
	// The shift of references lasts until these callbacks run, as all references of the scene must
	// be resolved with it.
	RunPostLoadCallbacks(&end);
	EXPECT_EQ(m->RemapRefOnLoad(0), 0);
	// The switches read from chunks still wait in the map's members; the first update writes them
	// to the block and clears the flag.
	EXPECT_TRUE(m->Transfer);
	update(*m);
	EXPECT_FALSE(m->Transfer);
	int on = -1, alpha = -1;
	Interval v = FOREVER;
	m->pblock->GetValue(rgbadd_map1_on, 0, on, v);
	m->pblock->GetValue(rgbadd_alpha_from, 0, alpha, v);
	EXPECT_EQ(on, 0);
	EXPECT_EQ(alpha, 1);
	EXPECT_FALSE(m->mapOn[0]);
	EXPECT_TRUE(m->mapOn[1]);

	// A version-1 block gives its two colours by id.
	auto old = newMap();
	auto* block = new IParamBlock(1);
	block->Values().AddParam(0, "", TYPE_RGBA);
	block->Values().AddParam(1, "", TYPE_RGBA);
	block->Values().SetValue(0, 0, Point3(0.25f, 0.5f, 0.75f));
	block->Values().SetValue(1, 0, Point3(0.5f, 0.f, 0.f));
	old->SetOldParamBlock(0, block);
	ASSERT_EQ(load(*old, chunks({{0x4000, {}}, {0x2020, u32(2)}})), IO_OK);
	EXPECT_EQ(old->GetOldParamBlock(0), nullptr);
	update(*old);
	// The old block's colours have moved to the new one: 0.25 + 0.5 = 0.75 in red, green and blue
	// as in colour 1.
	expectColor(old->EvalColor(Sc), 0.75f, 0.5f, 0.75f, 1.f);
}

TEST_F(RGBAddTest, DamagedChunksAreRefused)
{
	auto m = newMap();
	const std::vector<uint8_t> good = saved(*m);
	std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
	// The outer chunk still claims its old length.
	auto t = newMap();
	EXPECT_EQ(load(*t, truncated), IO_ERROR);
	auto shortAlpha = newMap();
	// Two bytes where the alpha choice takes four: a short read has to fail the whole load.
	EXPECT_EQ(load(*shortAlpha, chunks({{0x2010, {1, 0}}})), IO_ERROR);
	std::vector<uint8_t> corrupted = good;
	// A chunk starts with a two-byte id and a four-byte length, so the inner header begins at byte
	// 6 and its length at byte 8. Changing the lowest and highest length bytes makes it claim far
	// more than the data holds.
	corrupted[6 + 2] = 0xff; // the inner chunk's length
	corrupted[6 + 5] = 0x7f;
	auto c = newMap();
	EXPECT_EQ(load(*c, corrupted), IO_ERROR);
}
