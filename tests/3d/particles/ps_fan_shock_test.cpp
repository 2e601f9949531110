// The fan light and shock wave renderers: their shared buffers and batches, the ray and ring
// geometry, the texture set-up, and their records (current and older versions, damage, counts
// out of range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "ps_draw_fixture.h"
#include "test_support.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_util.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/crt_rand.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

class PSFanShockTest : public CPSDrawFixture
{
protected:
	// The rim vertex e of fan f in draw d, relative to the fan's centre.
	static CVector rim(const CDriverNull::CDrawRecord& d, uint32 nbFans, uint32 f, uint32 e)
	{
		const uint32 b = f * (nbFans + 2);
		return position(d, b + 1 + e) - position(d, b);
	}
};

// ---------------------------------------------------------------------------------------------
// Fan light

TEST_F(PSFanShockTest, FanLightSharedBuffersAndBatches)
{
	auto* fan = new CPSFanLight(3);
	Loc->bind(fan);
	EXPECT_EQ(CPSFanLight::getNumFanlightsInVB(3), 102u);
	EXPECT_EQ(CPSFanLight::getNumFanlightsInVB(127), 3u);
	addParticles(150);
	EXPECT_EQ(fan->getNumWantedTris(), 450u);
	fan->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_EQ(draws()[0].Count, 102u * 3);
	EXPECT_EQ(draws()[1].Count, 48u * 3);
	EXPECT_EQ(draws()[1].Vertices.size(), size_t(48 * 5) * draws()[1].VertexSize);
	// Fan f: triangles (b, b + e + 1, b + e + 2) around its centre b = 5 f.
	const std::vector<uint32>& idx = draws()[0].Indices;
	ASSERT_GE(idx.size(), 18u);
	EXPECT_EQ(std::vector<uint32>(idx.begin(), idx.begin() + 18),
	          (std::vector<uint32>{0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9}));
	// The centre is white, the rim opaque black; the last rim vertex closes on the first.
	const CDriverNull::CDrawRecord& d = draws()[0];
	const CVertexBuffer& vb = *d.VertexBuffer;
	auto colorOf = [&](uint32 v)
	{
		CRGBA c;
		std::memcpy(&c, d.Vertices.data() + size_t(v) * d.VertexSize + vb.getColorOff(), 4);
		return c;
	};
	EXPECT_EQ(colorOf(0), CRGBA::White);
	for (uint32 e = 1; e <= 4; ++e)
		EXPECT_EQ(colorOf(e), CRGBA(0, 0, 0, 255));
	expectNear(position(d, 4), position(d, 1));
	EXPECT_EQ(position(d, 5 * 7), CVector(7, 0, 0));
	const CVertexBuffer* plainVB = d.VertexBuffer;
	const CIndexBuffer* plainIB = d.IndexBuffer;
	// With a colour scheme the centres take the particles' colours, in a buffer of their own.
	fan->setColorScheme(new CTableScheme<CRGBA>({CRGBA(9, 8, 7, 6), CRGBA(1, 2, 3, 4)}));
	Drv.clearLogs();
	fan->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_NE(draws()[0].VertexBuffer, plainVB);
	EXPECT_EQ(draws()[0].IndexBuffer, plainIB);
	{
		const CDriverNull::CDrawRecord& c = draws()[0];
		CRGBA centre0, centre1, rim1;
		std::memcpy(&centre0, c.Vertices.data() + c.VertexBuffer->getColorOff(), 4);
		std::memcpy(&centre1, c.Vertices.data() + size_t(5) * c.VertexSize + c.VertexBuffer->getColorOff(), 4);
		std::memcpy(&rim1, c.Vertices.data() + size_t(6) * c.VertexSize + c.VertexBuffer->getColorOff(), 4);
		EXPECT_EQ(centre0, CRGBA(9, 8, 7, 6));
		EXPECT_EQ(centre1, CRGBA(1, 2, 3, 4));
		EXPECT_EQ(rim1, CRGBA(0, 0, 0, 255));
	}
	fan->setColor(CRGBA::White);
	Drv.clearLogs();
	fan->step(PSBlendRender);

	// Textured and untextured fans of one count: their own vertex buffers, one index buffer.
	fan->setTexture(new CTextureFile("fan.tga"));
	Drv.clearLogs();
	fan->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_NE(draws()[0].VertexBuffer, plainVB);
	EXPECT_EQ(draws()[0].IndexBuffer, plainIB);
	EXPECT_TRUE(draws()[0].VertexBuffer->getVertexFormat() & CVertexBuffer::TexCoord0Flag);
	CVertexBufferRead texLock;
	draws()[0].VertexBuffer->lock(texLock);
	const CUV* uv1 = static_cast<const CUV*>(texLock.getTexCoordPointer(2, 0));
	EXPECT_FLOAT_EQ(uv1->u, 1.f / 3.f);
	EXPECT_FLOAT_EQ(uv1->v, 1.f);
	texLock.unlock();
	// Stage 0 modulates the texture by the constant colour, stage 1 the vertex colour by it.
	EXPECT_EQ(fan->getMaterial().getTexture(0), fan->getTexture());
	EXPECT_EQ(fan->getMaterial().getTexEnvOpRGB(1), CMaterial::Modulate);
	// Alpha test draws in the opaque pass only.
	fan->setBlendingMode(CPSMaterial::alphaTest);
	Drv.clearLogs();
	fan->step(PSBlendRender);
	EXPECT_TRUE(draws().empty());
	fan->step(PSSolidRender);
	EXPECT_EQ(draws().size(), 2u);
}

TEST_F(PSFanShockTest, FanLightRaysFromThePhaseTable)
{
	ASSERT_TRUE(CPSFanLight::isRandomPhaseTabInitialized());
	const uint32 nbFans = 8;
	auto* fan = new CPSFanLight(nbFans);
	Loc->bind(fan);
	fan->setSize(2.f);
	fan->setIntensity(0.5f);
	addParticles(3);
	Loc->getTime()[0] = 0.f;
	Loc->getTime()[1] = 1.f;   // a whole turn of the pattern at speed 1
	Loc->getTime()[2] = 0.25f; // phase 64
	const CVector I = Loc->computeI(), K = Loc->computeK();
	// Ray e of the fan at angle 0: length cos(row[e] + phase) x amplitude + half.
	auto expected = [&](const uint8* row, uint32 e, uint32 phase, float length = -1.f)
	{
		const float half = 1.f, amplitude = 0.5f;
		const float L = length >= 0.f ? length : CPSUtil::getCos(sint32((row[e] + phase) & 0xff)) * amplitude + half;
		const sint32 a = sint32(float(e) * 256.f / float(nbFans));
		return L * CPSUtil::getCos(a) * I + L * CPSUtil::getSin(a) * K;
	};

	struct CRow
	{
		uint32 Smoothness;
		bool Regular;
	};
	for (const CRow& row : {CRow{0, false}, CRow{3, false}, CRow{nbFans - 1, true}, CRow{31, true}})
	{
		SCOPED_TRACE(row.Smoothness);
		fan->setPhaseSmoothness(row.Smoothness);
		Drv.clearLogs();
		fan->step(PSBlendRender);
		ASSERT_EQ(draws().size(), 1u);
		const CDriverNull::CDrawRecord& d = draws()[0];
		const uint8* table = CPSFanLight::getRandomPhaseRow(row.Smoothness);
		const float L0 = rim(d, nbFans, 0, 0).norm();
		// The rays read from the table, then (smoothed) blend back to the first length.
		const uint32 random = row.Smoothness >= nbFans - 1 ? 0 : nbFans - row.Smoothness - 1;
		for (uint32 e = 0; e <= random; ++e)
			expectNear(rim(d, nbFans, 0, e), expected(table, e, 0));
		if (row.Regular)
			for (uint32 e = 0; e < nbFans; ++e)
				EXPECT_NEAR(rim(d, nbFans, 0, e).norm(), L0, 1e-4f) << e;
		else
		{
			const float last = rim(d, nbFans, 0, random).norm();
			const float step = (L0 - last) / float(row.Smoothness ? row.Smoothness : 1);
			for (uint32 e = random + 1; e < nbFans; ++e)
				expectNear(rim(d, nbFans, 0, e), expected(table, e, 0, last + float(e - random - 1) * step));
		}
		expectNear(rim(d, nbFans, 0, nbFans), rim(d, nbFans, 0, 0));
		// Time 1 wraps to phase 0; a quarter of it is phase 64.
		for (uint32 e = 0; e <= nbFans; ++e)
			expectNear(rim(d, nbFans, 1, e), rim(d, nbFans, 0, e));
		expectNear(rim(d, nbFans, 2, 0), expected(table, 0, 64));
	}
	// A smoothness of 32 or more is reported and changes nothing.
	{
		VXTEST::CAssertCounter asserts;
		fan->setPhaseSmoothness(32);
		fan->setNbFans(129);
		fan->setNbFans(2);
		EXPECT_EQ(asserts.count(), 3u);
	}
	EXPECT_EQ(fan->getPhaseSmoothness(), 31u);
	EXPECT_EQ(fan->getNbFans(), nbFans);
	// Higher rows are smoother patterns.
	auto roughness = [](const uint8* row)
	{
		uint32 sum = 0;
		for (uint32 k = 1; k < CPSFanLight::MaxFans; ++k)
			sum += uint32(std::abs(int(row[k]) - int(row[k - 1])));
		return sum;
	};
	EXPECT_LT(roughness(CPSFanLight::getRandomPhaseRow(31)), roughness(CPSFanLight::getRandomPhaseRow(0)));
}

TEST_F(PSFanShockTest, FanLightPhaseTableFromKnownDraws)
{
	// The table as registration built it, and the generator's sequence, are put back after.
	uint8 saved[CPSFanLight::PhaseTableRows][CPSFanLight::MaxFans];
	for (uint32 r = 0; r < CPSFanLight::PhaseTableRows; ++r)
		std::memcpy(saved[r], CPSFanLight::getRandomPhaseRow(r), CPSFanLight::MaxFans);
	const uint32 before = crtRandState();
	crtSrand(7);
	CPSFanLight::initRandomPhaseTab();
	const uint32 after = crtRandState();
	std::vector<std::vector<uint8>> rows;
	for (uint32 r : {0u, 1u, 31u})
		rows.emplace_back(CPSFanLight::getRandomPhaseRow(r), CPSFanLight::getRandomPhaseRow(r) + CPSFanLight::MaxFans);
	crtSrand(before);
	for (uint32 r = 0; r < CPSFanLight::PhaseTableRows; ++r)
		std::memcpy(const_cast<uint8*>(CPSFanLight::getRandomPhaseRow(r)), saved[r], CPSFanLight::MaxFans);

	// Row r draws a key, then one key per run of r + 1 entries: 565 draws for the 32 rows.
	CCrtRandom draws(7);
	std::vector<uint8> raw;
	for (uint32 k = 0; k < 565; ++k)
	{
		const sint32 v = draws.next();
		if (k < 128)
			raw.push_back(uint8(v & 255));
	}
	EXPECT_EQ(after, draws.state());
	// Row 0: the draws' low bytes, as drawn.
	EXPECT_EQ(rows[0], raw);
	// Row 1 (from draw 129 on): runs of 2 from 88 to 106 (88, 97), 106 to 2 (106, 54), ..., then
	// 2 smoothing passes.
	const std::vector<uint8> row1{
	    88,  81,  75,  75,  76,  88,  101, 77,  54,  43,  32,  76,  120, 140, 160, 149, 138, 143, 149, 146, 143, 134,
	    126, 132, 138, 141, 144, 124, 105, 88,  72,  85,  98,  129, 160, 167, 175, 160, 146, 158, 171, 186, 202, 182,
	    163, 134, 105, 124, 144, 182, 221, 222, 224, 212, 200, 188, 176, 158, 141, 120, 100, 87,  74,  71,  68,  64,
	    61,  68,  75,  87,  100, 115, 130, 144, 158, 157, 157, 152, 148, 138, 129, 124, 120, 130, 140, 144, 149, 153,
	    157, 177, 198, 190, 182, 133, 85,  57,  29,  50,  71,  124, 177, 204, 232, 221, 211, 178, 146, 109, 72,  67,
	    62,  65,  68,  55,  42,  53,  65,  105, 146, 173, 201, 205, 210, 185, 161, 131, 101, 88,
	};
	EXPECT_EQ(rows[1], row1);
	// Row 31 (draws 560 to 564): runs of 32 through the keys 201, 190, 97, 164 and 69, then 62
	// smoothing passes; entry 0 keeps 201, entry 127 the run's 164 + 31 × (69 − 164) / 32.
	const std::vector<uint8> row31{
	    201, 200, 199, 198, 197, 196, 195, 194, 193, 192, 191, 189, 188, 186, 185, 183, 182, 180, 179, 177, 176, 174,
	    173, 171, 170, 168, 167, 165, 164, 162, 161, 159, 158, 156, 155, 153, 152, 150, 149, 147, 146, 144, 143, 141,
	    139, 137, 135, 133, 131, 129, 127, 125, 123, 121, 119, 117, 115, 113, 111, 109, 107, 105, 103, 101, 100, 100,
	    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122,
	    123, 124, 125, 126, 127, 128, 129, 129, 130, 129, 128, 126, 125, 123, 121, 119, 117, 115, 113, 111, 109, 107,
	    105, 103, 101, 99,  97,  95,  93,  91,  89,  87,  85,  83,  81,  79,  77,  75,  73,  71,
	};
	EXPECT_EQ(rows[2], row31);
}

// A fan light record written field by field.
std::vector<uint8> fanRecord(uint32 version, uint32 nbFans, uint32 smoothness)
{
	CPSFanLight source(5);
	CMemStream s;
	s.serialVersion(version);
	source.CPSParticle::serial(s);
	source.serialColorScheme(s);
	source.serialSizeScheme(s);
	source.serialAngle2DScheme(s);
	s.serial(nbFans);
	source.CPSMaterial::serial(s);
	if (version > 1)
	{
		float intensity = 3.f;
		s.serial(smoothness, intensity);
		CSmartPtr<ITexture> none;
		serialTexture(s, none);
	}
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

TEST_F(PSFanShockTest, FanLightRecords)
{
	CPSFanLight fan(9);
	fan.setPhaseSmoothness(5);
	fan.setIntensity(2.f);
	fan.setPhaseSpeed(3.f);
	fan.setColor(CRGBA(1, 2, 3, 4));
	fan.setTexture(new CTextureFile("fan.tga"));
	const std::vector<uint8> bytes = record(fan);
	CPSFanLight back(3);
	readInto(back, bytes);
	EXPECT_EQ(back.getNbFans(), 9u);
	EXPECT_EQ(back.getPhaseSmoothness(), 5u);
	EXPECT_FLOAT_EQ(back.getIntensity(), 2.f);
	EXPECT_FLOAT_EQ(back.getPhaseSpeed(), 1.f);
	EXPECT_EQ(back.getColor(), CRGBA(1, 2, 3, 4));
	ASSERT_NE(dynamic_cast<CTextureFile*>(back.getTexture()), nullptr);
	EXPECT_EQ(static_cast<CTextureFile*>(back.getTexture())->getFileName(), "fan.tga");
	EXPECT_EQ(record(back), bytes);

	// Version 1 keeps smoothness, intensity and texture as they were.
	CPSFanLight old(3);
	old.setPhaseSmoothness(7);
	old.setIntensity(4.f);
	readInto(old, fanRecord(1, 6, 0));
	EXPECT_EQ(old.getNbFans(), 6u);
	EXPECT_EQ(old.getPhaseSmoothness(), 7u);
	EXPECT_FLOAT_EQ(old.getIntensity(), 4.f);
	readInto(old, fanRecord(2, 128, 31));
	EXPECT_EQ(old.getNbFans(), 128u);
	EXPECT_EQ(old.getPhaseSmoothness(), 31u);

	// Counts the phase table cannot serve are refused.
	struct CBad
	{
		uint32 Fans, Smoothness;
	};
	for (const CBad& bad : {CBad{2, 0}, CBad{129, 0}, CBad{0xffffffff, 0}, CBad{7, 32}})
	{
		CPSFanLight target(4);
		EXPECT_THROW(readInto(target, fanRecord(2, bad.Fans, bad.Smoothness)), EInvalidDataStream)
		    << bad.Fans << " " << bad.Smoothness;
	}
}

// ---------------------------------------------------------------------------------------------
// Shock wave

TEST_F(PSFanShockTest, ShockWaveBuffersAndBatches)
{
	struct CRow
	{
		uint32 Segs, PerBuffer, Vertices, Tris;
	};
	for (const CRow& row : {CRow{3, 128, 8, 6}, CRow{64, 7, 130, 128}})
	{
		SCOPED_TRACE(row.Segs);
		while (Loc->getSize())
			Loc->deleteElement(0);
		auto* wave = new CPSShockWave(row.Segs, 0.5f);
		Loc->bind(wave);
		EXPECT_EQ(CPSShockWave::getNumShockWavesInVB(row.Segs), row.PerBuffer);
		addParticles(row.PerBuffer + 1);
		EXPECT_EQ(wave->getNumWantedTris(), (row.PerBuffer + 1) * row.Tris);
		Drv.clearLogs();
		wave->step(PSBlendRender);
		ASSERT_EQ(draws().size(), 2u);
		EXPECT_EQ(draws()[0].Count, row.PerBuffer * row.Tris);
		EXPECT_EQ(draws()[1].Count, row.Tris);
		EXPECT_EQ(draws()[1].Vertices.size(), size_t(row.Vertices) * draws()[1].VertexSize);
		// Ring k, segment j: (b + 1, b + 3, b + 2) and (b + 1, b + 2, b), b = 2 ((segs + 1) k + j).
		const std::vector<uint32>& idx = draws()[0].Indices;
		const uint32 b = 2 * (row.Segs + 1);
		EXPECT_EQ(std::vector<uint32>(idx.begin() + 6 * row.Segs, idx.begin() + 6 * row.Segs + 6),
		          (std::vector<uint32>{b + 1, b + 3, b + 2, b + 1, b + 2, b}));
		// The last pair closes the ring a whole turn on, with u = segs.
		const CDriverNull::CDrawRecord& d = draws()[1];
		expectNear(position(d, 2 * row.Segs), position(d, 0), 1e-3f);
		CUV uv;
		std::memcpy(&uv,
		            d.Vertices.data() + size_t(2 * row.Segs + 1) * d.VertexSize +
		                d.VertexBuffer->getValueOffEx(CVertexBuffer::TexCoord0),
		            sizeof(CUV));
		EXPECT_FLOAT_EQ(uv.u, float(row.Segs));
		EXPECT_FLOAT_EQ(uv.v, 1.f);
		Loc->remove(wave);
	}
}

TEST_F(PSFanShockTest, ShockWaveRingsAndTextures)
{
	auto* wave = new CPSShockWave(4, 0.f);
	Loc->bind(wave);
	addParticles(1);
	wave->setSize(2.f);
	// The inner circle of each radius cut, for the outer vertex at (2, 0, 0) off the centre.
	struct CRow
	{
		float Size, Cut;
		CVector Inner;
	};
	for (const CRow& row : {CRow{2.f, 0.f, CVector(2, 0, 0)}, CRow{2.f, 2.f, CVector(0, 0, 0)},
	                        CRow{2.f, 3.f, CVector(-1, 0, 0)}, CRow{1e-5f, 0.5f, CVector(0, 0, 0)}})
	{
		SCOPED_TRACE(row.Cut);
		wave->setSize(row.Size);
		wave->setRadiusCut(row.Cut);
		Drv.clearLogs();
		wave->step(PSBlendRender);
		ASSERT_EQ(draws().size(), 1u);
		expectNear(position(draws()[0], 0), CVector(row.Size, 0, 0));
		expectNear(position(draws()[0], 1), row.Inner);
		// A quarter of the ring on, the basis's Y axis.
		expectNear(position(draws()[0], 2), CVector(0, row.Size, 0));
	}

	// A U factor of 1 leaves stage 0 without a user matrix; another scales u.
	EXPECT_FALSE(wave->getMaterial().isUserTexMatEnabled(0));
	wave->setUFactor(2.f);
	wave->step(PSBlendRender);
	ASSERT_TRUE(wave->getMaterial().isUserTexMatEnabled(0));
	EXPECT_EQ(wave->getMaterial().getUserTexMat(0).getI(), CVector(2, 0, 0));
	wave->setUFactor(1.f);
	wave->step(PSBlendRender);
	EXPECT_FALSE(wave->getMaterial().isUserTexMatEnabled(0));

	// A texture index past the group's count wraps; a negative one counts from the end.
	std::vector<CSmartPtr<ITexture>> keep;
	std::vector<ITexture*> frames;
	for (uint32 k = 0; k < 3; ++k)
	{
		keep.push_back(CTextureMem::getWhitePixelTexture());
		frames.push_back(keep.back());
	}
	CSmartPtr<CTextureGrouped> group = new CTextureGrouped;
	group->setTextures(frames.data(), 3, false);
	group->generate();
	wave->setTextureGroup(group);
	for (const std::pair<sint32, uint32>& index : std::vector<std::pair<sint32, uint32>>{{4, 1}, {-1, 2}})
	{
		SCOPED_TRACE(index.first);
		wave->setTextureIndex(index.first);
		Drv.clearLogs();
		wave->step(PSBlendRender);
		ASSERT_EQ(draws().size(), 1u);
		const CDriverNull::CDrawRecord& d = draws()[0];
		const uint32 uvOff = d.VertexBuffer->getValueOffEx(CVertexBuffer::TexCoord0);
		const CTextureGrouped::TFourUV& quad = group->getTexUV(index.second);
		for (uint32 i = 0; i <= 4; ++i)
		{
			CUV outer, inner;
			std::memcpy(&outer, d.Vertices.data() + size_t(2 * i) * d.VertexSize + uvOff, sizeof(CUV));
			std::memcpy(&inner, d.Vertices.data() + size_t(2 * i + 1) * d.VertexSize + uvOff, sizeof(CUV));
			EXPECT_FLOAT_EQ(outer.u, float(i) + quad.uv0.u);
			EXPECT_FLOAT_EQ(outer.v, quad.uv0.v);
			EXPECT_FLOAT_EQ(inner.u, float(i) + quad.uv3.u);
			EXPECT_FLOAT_EQ(inner.v, quad.uv3.v);
		}
	}
	EXPECT_EQ(wave->getMaterial().getTexture(0), group.getPtr());

	// A colour scheme colours every vertex of a ring with its particle's colour.
	addParticles(1);
	wave->setColorScheme(new CTableScheme<CRGBA>({CRGBA(1, 2, 3, 4), CRGBA(5, 6, 7, 8)}));
	Drv.clearLogs();
	wave->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 1u);
	{
		const CDriverNull::CDrawRecord& d = draws()[0];
		const uint32 colorOff = d.VertexBuffer->getColorOff();
		for (uint32 v = 0; v < 20; ++v)
		{
			CRGBA c;
			std::memcpy(&c, d.Vertices.data() + size_t(v) * d.VertexSize + colorOff, 4);
			EXPECT_EQ(c, v < 10 ? CRGBA(1, 2, 3, 4) : CRGBA(5, 6, 7, 8)) << v;
		}
	}

	// Segment counts outside 3 to 64 are reported and change nothing.
	VXTEST::CAssertCounter asserts;
	wave->setNbSegs(2);
	wave->setNbSegs(65);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(wave->getNbSegs(), 4u);
}

std::vector<uint8> shockRecord(uint32 version, uint32 nbSegs)
{
	CPSShockWave source(5, 0.5f);
	CMemStream s;
	s.serialVersion(version);
	source.CPSParticle::serial(s);
	source.serialColorScheme(s);
	source.serialSizeScheme(s);
	source.serialTextureScheme(s);
	source.serialPlaneBasisScheme(s);
	source.serialAngle2DScheme(s);
	source.CPSMaterial::serial(s);
	float cut = 0.25f;
	s.serial(nbSegs, cut);
	if (version > 1)
	{
		float u = 3.f;
		s.serial(u);
	}
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

TEST_F(PSFanShockTest, ShockWaveRecords)
{
	CPSShockWave wave(12, 0.3f, new CTextureFile("ring.tga"));
	wave.setSize(4.f);
	wave.setAngle2D(32.f);
	Loc->bind(&wave);
	wave.setUFactor(2.5f);
	Loc->unbind(Loc->getIndexOf(&wave));
	const std::vector<uint8> bytes = record(wave);
	CPSShockWave back;
	readInto(back, bytes);
	EXPECT_EQ(back.getNbSegs(), 12u);
	EXPECT_FLOAT_EQ(back.getRadiusCut(), 0.3f);
	EXPECT_FLOAT_EQ(back.getUFactor(), 2.5f);
	EXPECT_FLOAT_EQ(back.getSize(), 4.f);
	EXPECT_FLOAT_EQ(back.getAngle2D(), 32.f);
	EXPECT_EQ(back.getMaterial().getTexture(0), back.getTexture());
	EXPECT_EQ(record(back), bytes);

	// Version 1 keeps the U factor.
	CPSShockWave old;
	readInto(old, shockRecord(1, 64));
	EXPECT_EQ(old.getNbSegs(), 64u);
	EXPECT_FLOAT_EQ(old.getRadiusCut(), 0.25f);
	EXPECT_FLOAT_EQ(old.getUFactor(), 1.f);
	readInto(old, shockRecord(2, 3));
	EXPECT_FLOAT_EQ(old.getUFactor(), 3.f);
	for (uint32 bad : {0u, 2u, 65u, 0x80000000u})
	{
		CPSShockWave target;
		EXPECT_THROW(readInto(target, shockRecord(2, bad)), EInvalidDataStream) << bad;
	}
}

TEST_F(PSFanShockTest, DamagedSystemsOfBothRenderers)
{
	auto* ps = new CParticleSystem;
	auto* loc = new CPSLocated;
	ps->attach(loc);
	loc->resize(4);
	auto* fan = new CPSFanLight(5);
	fan->setTexture(new CTextureFile("fan.tga"));
	fan->setPhaseSmoothness(2);
	loc->bind(fan);
	auto* wave = new CPSShockWave(6, 0.2f);
	loc->bind(wave);
	wave->setSizeScheme(new CStoredFloat(0.5f));
	loc->newElement(CVector(1, 2, 3));
	std::unique_ptr<CParticleSystem> owner(ps);
	const std::string bytes = writeBinary(ps);
	std::unique_ptr<CParticleSystem> back(readBinary(bytes));
	EXPECT_EQ(writeBinary(back.get()), bytes);
	expectDamagedSystemsHandled(bytes, 1);
}

} // namespace
} // namespace VX3DTEST
