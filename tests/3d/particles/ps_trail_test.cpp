// Trails: the ring sampling, level of detail and interpolations of the trail base (through the
// tail dot), and the drawing and records of the tail dot, the ribbon and the look-at ribbon.
#include <gtest/gtest.h>

#include "ps_doubles.h"
#include "ps_record_fixtures.h"
#include "ps_trail_driver.h"
#include <functional>

#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/texture_file.h"

using namespace VX3D;
using namespace VX3DTEST;
using namespace VXMISC;

namespace
{

// A colour scheme giving particle i the colour (i, 10, 20, 30), replicated.
class CIndexColor : public CPSAttribMaker<CRGBA>
{
public:
	std::string getClassName() override { return "CIndexColor"; }
	CPSAttribMakerBase* clone() const override { return new CIndexColor; }
	void serial(VXMISC::IStream&) override {}
	CRGBA get(CPSLocated*, uint32 i) override { return CRGBA(uint8(i), 10, 20, 30); }
	CRGBA get(const CPSEmitterState&) override { return CRGBA::White; }
	void* make(CPSLocated*, uint32 first, void* tab, uint32 stride, uint32 n, bool, uint32 srcStep, bool) const override
	{
		for (uint32 k = 0; k < n; ++k)
			*reinterpret_cast<CRGBA*>(static_cast<uint8*>(tab) + k * stride) =
			    CRGBA(uint8(((first + k) * srcStep) >> 16), 10, 20, 30);
		return tab;
	}
	void make4(CPSLocated*, uint32, void*, uint32, uint32, uint32) const override {}
	void makeN(CPSLocated*, uint32 first, void* tab, uint32 stride, uint32 n, uint32 rep, uint32 srcStep) const override
	{
		for (uint32 k = 0; k < n; ++k)
			for (uint32 r = 0; r < rep; ++r)
				*reinterpret_cast<CRGBA*>(static_cast<uint8*>(tab) + (k * rep + r) * stride) =
				    CRGBA(uint8(((first + k) * srcStep) >> 16), 10, 20, 30);
	}
};

#define EXPECT_CLOSE(a, b) EXPECT_LT(((a) - (b)).norm(), 1e-4f)

class PSTrailTest : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		ps.setSysMat(&sysMat);
		ps.setDriver(&driver);
		loc = new CPSLocated;
		ps.attach(loc);
		loc->resize(300);
		dot = new CPSTailDot;
		loc->bind(dot);
	}
	// One motion pass of a step dt ending at date + dt: the rings of every trail renderer sample
	// that date. (The system's date stays: setting it is a jump that collapses the trails.)
	void sample(float date, float dt)
	{
		CParticleSystem::RealEllapsedTime = date + dt - ps.getSystemDate();
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
			if (auto* trail = dynamic_cast<CPSRibbonBase*>(loc->getBoundObject(k)))
				trail->updateGlobals();
	}
	void collapseTrails(float date)
	{
		ps.setSystemDate(date);
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
			loc->getBoundObject(k)->systemDateChanged();
	}
	std::vector<CVector> trail(uint32 index)
	{
		std::vector<CVector> out(dot->getUsedNbSegs() + 1, CVector(-99, -99, -99));
		dot->computeRibbon(index, out.data());
		return out;
	}
	static void expectPoints(const std::vector<CVector>& got, const std::vector<CVector>& want)
	{
		ASSERT_EQ(got.size(), want.size());
		for (size_t k = 0; k < got.size(); ++k)
			EXPECT_NEAR((got[k] - want[k]).norm(), 0.f, 1e-4f)
			    << k << ": " << got[k].x << " " << got[k].y << " " << got[k].z;
	}
	// A particle at start moving by delta per step, sampled every step for n steps.
	// (Dates in eighths of a second add up exactly.)
	void runStraightLine(uint32 n, const CVector& start = CVector(0, 0, 0), const CVector& delta = CVector(1, 0, 0))
	{
		loc->newElement(start);
		for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
			if (auto* trail = dynamic_cast<CPSRibbonBase*>(loc->getBoundObject(k)))
				trail->setSegDuration(0.125f);
		for (uint32 k = 1; k <= n; ++k)
		{
			loc->getPos()[0] = start + float(k) * delta;
			sample(clock, 0.125f);
			clock += 0.125f;
		}
	}
	// Dates go on across runs, so that every run starts new ring slots.
	float clock = 0.f;

	CParticleSystem ps;
	CMatrix sysMat;
	CTrailDriver driver;
	CPSLocated* loc = nullptr;
	CPSTailDot* dot = nullptr;
};

TEST_F(PSTrailTest, SamplingStartsSlotsAndWrapsTheRing)
{
	dot->setTailNbSeg(3);
	// No particle: nothing changes, not even the dates.
	sample(1.f, 0.5f);
	EXPECT_EQ(dot->getRibbonIndex(), 0u);
	EXPECT_EQ(dot->getSamplingDates(), std::vector<float>(5, 0.f));

	loc->newElement(CVector(1, 2, 3));
	const std::vector<CVector>& rings = dot->getRings();
	ASSERT_GE(rings.size(), 5u);
	for (uint32 k = 0; k < 5; ++k)
		EXPECT_EQ(rings[k], CVector(1, 2, 3));
	// The first slot wraps from 0 to NbSegs + 1; the dates move up.
	loc->getPos()[0] = CVector(5, 0, 0);
	sample(0.f, 0.1f);
	EXPECT_EQ(dot->getRibbonIndex(), 4u);
	EXPECT_EQ(rings[4], CVector(5, 0, 0));
	EXPECT_FLOAT_EQ(dot->getSamplingDates()[0], 0.1f);
	// Within the period the newest point follows the particle in the same slot.
	loc->getPos()[0] = CVector(6, 0, 0);
	sample(0.1f, 0.01f);
	EXPECT_EQ(dot->getRibbonIndex(), 4u);
	EXPECT_EQ(rings[4], CVector(6, 0, 0));
	EXPECT_FLOAT_EQ(dot->getSamplingDates()[0], 0.11f);
	sample(0.2f, 0.01f);
	EXPECT_EQ(dot->getRibbonIndex(), 3u);
	EXPECT_FLOAT_EQ(dot->getSamplingDates()[1], 0.11f);
}

TEST_F(PSTrailTest, TimeSpacedTrailsFollowThePath)
{
	dot->setTailNbSeg(4);
	runStraightLine(6);
	dot->updateLOD();
	ASSERT_EQ(dot->getUsedNbSegs(), 4u);
	// Linear: the sampled points, newest first.
	const std::vector<CVector> line = {CVector(6, 0, 0), CVector(5, 0, 0), CVector(4, 0, 0), CVector(3, 0, 0),
	                                   CVector(2, 0, 0)};
	expectPoints(trail(0), line);
	// Hermite through evenly spaced points of a line stays on it.
	dot->setInterpolationMode(CPSRibbonBase::Hermitte);
	expectPoints(trail(0), line);
	// Half the period at full detail: a point every half segment.
	dot->setInterpolationMode(CPSRibbonBase::Linear);
	dot->setSegDuration(0.0625f);
	dot->updateLOD();
	expectPoints(trail(0),
	             {CVector(6, 0, 0), CVector(5.5f, 0, 0), CVector(5, 0, 0), CVector(4.5f, 0, 0), CVector(4, 0, 0)});
}

TEST_F(PSTrailTest, DistanceSpacedTrailsKeepTheirLength)
{
	dot->setTailNbSeg(4);
	runStraightLine(6);
	dot->setRibbonMode(CPSRibbonBase::FixedSize);
	dot->setRibbonLength(2.f);
	dot->updateLOD();
	const std::vector<CVector> half = {CVector(6, 0, 0), CVector(5.5f, 0, 0), CVector(5, 0, 0), CVector(4.5f, 0, 0),
	                                   CVector(4, 0, 0)};
	expectPoints(trail(0), half);
	dot->setInterpolationMode(CPSRibbonBase::Hermitte);
	expectPoints(trail(0), half);
	// Longer than the ring: the last segment is not used, the oldest point fills what is left.
	dot->setInterpolationMode(CPSRibbonBase::Linear);
	dot->setRibbonLength(40.f);
	dot->updateLOD();
	expectPoints(trail(0), std::vector<CVector>{CVector(6, 0, 0), CVector(1, 0, 0), CVector(1, 0, 0), CVector(1, 0, 0),
	                                            CVector(1, 0, 0)});

	// A particle that never moved: every point is the oldest ring point, its position.
	loc->newElement(CVector(7, 7, 7));
	sample(1.f, 0.1f);
	sample(1.1f, 0.1f);
	for (auto mode : {CPSRibbonBase::Linear, CPSRibbonBase::Hermitte})
	{
		dot->setInterpolationMode(mode);
		expectPoints(trail(1), std::vector<CVector>(5, CVector(7, 7, 7)));
	}
}

TEST_F(PSTrailTest, ADateJumpCollapsesTrailsOntoTheirNewestPoint)
{
	dot->setTailNbSeg(4);
	runStraightLine(6);
	ps.setSystemDate(3.f);
	dot->systemDateChanged();
	EXPECT_EQ(dot->getSamplingDates(), std::vector<float>(6, 3.f));
	dot->updateLOD();
	for (auto mode : {CPSRibbonBase::Linear, CPSRibbonBase::Hermitte})
	{
		dot->setInterpolationMode(mode);
		expectPoints(trail(0), std::vector<CVector>(5, CVector(6, 0, 0)));
	}
}

TEST_F(PSTrailTest, LevelOfDetailDropsSegmentsAndStretchesTheSpacing)
{
	dot->setTailNbSeg(10);
	dot->setSegDuration(0.1f);
	dot->setRibbonLength(2.f);
	ps.setMaxViewDist(10.f);
	struct CRow
	{
		float Dist, Degradation;
		uint32 Segs;
		float Divider;
	} rows[] = {
	    {0.f, 0.f, 10, 1.f},      // near
	    {10.f, 1.f, 10, 1.f},     // far without degradation
	    {10.f, 0.f, 0, 0.001f},   // far, every segment dropped
	    {10.f, 0.5f, 5, 0.5f},    // far, half kept
	    {5.f, 0.f, 0, 0.015625f}, // r = 0.5: r^6 of the segments
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Dist);
		sysMat.setPos(CVector(row.Dist, 0, 0));
		ps.setSysMat(&sysMat);
		ps.updateLODRatio();
		dot->setLODDegradation(row.Degradation);
		dot->updateLOD();
		EXPECT_EQ(dot->getUsedNbSegs(), row.Segs);
		EXPECT_NEAR(dot->getUsedSegDuration(), 0.1f / row.Divider, 1e-4f);
		EXPECT_NEAR(dot->getUsedSegLength(), 0.2f / row.Divider, 1e-4f);
	}
}

TEST_F(PSTrailTest, RingsFollowTheParticles)
{
	dot->setTailNbSeg(2);
	for (int k = 0; k < 3; ++k)
		loc->newElement(CVector(float(k), 0, 0));
	const std::vector<CVector>& rings = dot->getRings();
	// Deleting the last particle copies nothing; another takes the last one's ring.
	loc->deleteElement(2);
	EXPECT_EQ(rings[4], CVector(1, 0, 0));
	EXPECT_EQ(rings[0], CVector(0, 0, 0));
	loc->deleteElement(0);
	EXPECT_EQ(rings[0], CVector(1, 0, 0));
	EXPECT_EQ(rings[3], CVector(1, 0, 0));

	// Parametric motion frees the rings; stepped motion builds them again from the positions.
	dot->motionTypeChanged(true);
	EXPECT_TRUE(dot->getRings().empty());
	loc->newElement(CVector(4, 0, 0));
	dot->motionTypeChanged(false);
	ASSERT_EQ(dot->getRings().size(), 300u * 4);
	EXPECT_EQ(dot->getRings()[4], CVector(4, 0, 0));

	// World-space trails store converted points and draw with the system-to-world matrix.
	sysMat.setPos(CVector(0, 0, 10));
	ps.setSysMat(&sysMat);
	dot->setMatrixMode(PSWorldMatrix);
	EXPECT_EQ(dot->getRings()[0], CVector(1, 0, 10));
	EXPECT_EQ(dot->getLocalToWorldTrailMatrix().getPos(), CVector(0, 0, 0));
	dot->setMatrixMode(PSMatrixModeCount);
	EXPECT_EQ(dot->getLocalToWorldTrailMatrix().getPos(), CVector(0, 0, 10));
}

TEST_F(PSTrailTest, TailDotsDrawLineStripsInBatches)
{
	dot->setTailNbSeg(4);
	for (int k = 0; k < 60; ++k)
		loc->newElement(CVector(float(k), 0, 0));
	collapseTrails(0.f);
	dot->step(PSBlendRender);
	// 256 / 5 = 51 tail dots a buffer.
	ASSERT_EQ(driver.Draws.size(), 2u);
	EXPECT_TRUE(driver.Draws[0].Lines);
	EXPECT_EQ(driver.Draws[0].Count, 51u * 4);
	EXPECT_EQ(driver.Draws[1].Count, 9u * 4);
	// Dot 1 of the first batch: collapsed onto its particle, a strip of its 5 vertices.
	const CTrailDriver::CDraw& d = driver.Draws[0];
	EXPECT_EQ(d.Indices[8], 5u);
	EXPECT_EQ(d.Indices[9], 6u);
	EXPECT_EQ(d.Vertices[d.Indices[8]].Pos, CVector(1, 0, 0));
	EXPECT_EQ(driver.Draws[1].Vertices[0].Pos, CVector(51, 0, 0));

	// Fewer than 2 segments: nothing drawn.
	driver.Draws.clear();
	dot->setTailNbSeg(1);
	dot->step(PSBlendRender);
	EXPECT_TRUE(driver.Draws.empty());
	// An opaque blending draws in the solid pass instead.
	dot->setTailNbSeg(4);
	dot->setBlendingMode(CPSMaterial::alphaTest);
	dot->step(PSBlendRender);
	EXPECT_TRUE(driver.Draws.empty());
	dot->step(PSSolidRender);
	EXPECT_EQ(driver.Draws.size(), 2u);
}

TEST_F(PSTrailTest, TailDotFadingAndColours)
{
	dot->setTailNbSeg(4);
	loc->newElement(CVector(0, 0, 0));
	loc->newElement(CVector(1, 0, 0));
	collapseTrails(0.f);

	// Fading without a scheme: grey levels from white opaque to black transparent, the constant
	// colour on stage 0.
	dot->setColor(CRGBA(10, 20, 30, 40));
	dot->setColorFading(true);
	dot->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.size(), 1u);
	const CTrailDriver::CDraw& fading = driver.Draws[0];
	EXPECT_EQ(fading.Vertices[0].Color, CRGBA(255, 255, 255, 255));
	EXPECT_EQ(fading.Vertices[2].Color, CRGBA(127, 127, 127, 127));
	EXPECT_EQ(fading.Vertices[4].Color, CRGBA(0, 0, 0, 0));
	EXPECT_EQ(fading.Constant0, CRGBA(10, 20, 30, 40));

	// Fading with a scheme: the gradient sampled from U 0.5 at the head to 0 at the tail, the
	// scheme's colour per dot.
	driver.Draws.clear();
	dot->setColorScheme(new CIndexColor);
	dot->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.size(), 1u);
	const CTrailDriver::CDraw& scheme = driver.Draws[0];
	EXPECT_FLOAT_EQ(scheme.Vertices[0].U, 0.5f);
	EXPECT_FLOAT_EQ(scheme.Vertices[2].U, 0.25f);
	EXPECT_FLOAT_EQ(scheme.Vertices[4].U, 0.f);
	EXPECT_EQ(scheme.Vertices[6].Color, CRGBA(1, 10, 20, 30));
	ASSERT_TRUE(scheme.Textures[0]);
	EXPECT_EQ(const_cast<ITexture*>(scheme.Textures[0])->getShareName(), "#GradBW");
	EXPECT_EQ(scheme.Textures[0]->getWrapS(), ITexture::Clamp);

	// No fading: the particle colour times the global colour is the material colour.
	driver.Draws.clear();
	dot->setColor(CRGBA(255, 255, 255, 255));
	dot->setColorFading(false);
	ps.setUserColor(CRGBA(128, 128, 128, 128));
	ps.updateGlobalColor(0.f);
	dot->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.size(), 1u);
	CRGBA expected;
	expected.modulate(ps.getGlobalColor(), CRGBA::White);
	EXPECT_EQ(driver.Draws[0].MatColor, expected);
	EXPECT_NE(expected, CRGBA::White);
}

TEST_F(PSTrailTest, TailDotRecords)
{
	CParticleSystem::LoadNames = true;
	dot->setTailNbSeg(5);
	dot->setSegDuration(0.25f);
	dot->setRibbonMode(CPSRibbonBase::FixedSize);
	dot->setRibbonLength(3.f);
	dot->setLODDegradation(0.5f);
	dot->setMatrixMode(PSWorldMatrix);
	dot->setColorFading(true);
	loc->newElement(CVector(1, 2, 3));
	ps.setDriver(nullptr);
	const std::string bytes = writeBinary(&ps);
	// Round trip, binary and XML.
	for (int form = 0; form < 2; ++form)
	{
		SCOPED_TRACE(form);
		std::unique_ptr<CParticleSystem> back(form == 0 ? readBinary(bytes) : readXml(writeXml(&ps)));
		auto* t = findBound<CPSTailDot>(*static_cast<CPSLocated*>(back->getProcess(0)));
		ASSERT_TRUE(t);
		EXPECT_EQ(t->getTailNbSeg(), 5u);
		EXPECT_FLOAT_EQ(t->getSegDuration(), 0.25f);
		EXPECT_EQ(t->getRibbonMode(), CPSRibbonBase::FixedSize);
		EXPECT_FLOAT_EQ(t->getRibbonLength(), 3.f);
		EXPECT_FLOAT_EQ(t->getLODDegradation(), 0.5f);
		EXPECT_EQ(t->getMatrixMode(), PSWorldMatrix);
		EXPECT_TRUE(t->getColorFading());
		ASSERT_EQ(t->getRings().size(), 300u * 7);
		EXPECT_EQ(t->getRings()[6], CVector(1, 2, 3));
		EXPECT_EQ(writeBinary(back.get()).size(), bytes.size());
	}
	CParticleSystem::LoadNames = true;
	EXPECT_EQ(CPSTailDot().getName(), "TailDot");
	EXPECT_EQ(CPSRibbon().getName(), "Ribbon");
	// Truncated and damaged records are refused or read whole.
	expectDamagedSystemsHandled(bytes, 5);
}

// A system of one located of 4 particles holding a tail dot whose record has version ver.
std::string oldTailDotSystem(uint8 ver, uint32 nbSegs, bool withCopy = true)
{
	CMemStream s;
	writeSystemHead(s, 19, 1);
	writeOldLocated(s, 7, false, 1, 4, 4);
	uint64 id = 3;
	std::string className = "CPSTailDot";
	s.serial(id, className);
	s.serial(ver);
	uint8 bindableVer = 4;
	uint64 ownerId = 2;
	sint32 lod = 0;
	std::string noName;
	uint32 externId = 0;
	bool flag = false;
	CPSTailDot parts;
	if (ver == 1)
	{
		uint8 particleVer = 2;
		s.serial(particleVer, bindableVer, ownerId, lod, noName, externId, flag);
		parts.serialColorScheme(s);
		bool fading = true, dropped = false;
		s.serial(nbSegs, fading, dropped);
		static_cast<CPSMaterial&>(parts).serial(s);
	}
	else
	{
		uint8 particleVer = 3, ribbonVer = 2;
		s.serial(particleVer, bindableVer, ownerId, lod, noName, externId, flag, flag);
		s.serial(ribbonVer);
		sint32 mode = 0, interp = 0, matrixMode = 3;
		float duration = 0.1f, degradation = 1.f;
		s.serial(mode, interp, nbSegs, duration, degradation, matrixMode);
		parts.serialColorScheme(s);
		static_cast<CPSMaterial&>(parts).serial(s);
		s.serial(flag);
		if (withCopy)
			s.serial(nbSegs);
	}
	writeLocatedEnd(s, 7);
	writeSystemTail(s, 19, 5, 0, false, "");
	return bytesOf(s);
}

TEST_F(PSTrailTest, OlderAndDamagedTailDotRecords)
{
	struct CRow
	{
		uint8 Ver;
		uint32 Stored;
		bool Copy;
		sint32 Segs; // -1: refused
	} rows[] = {
	    {1, 0, true, 2}, {1, 3, true, 2},  {1, 9, true, 4},      {2, 6, false, 6},
	    {3, 6, true, 6}, {3, 0, true, -1}, {3, 65536, true, -1}, {1, 200000, true, -1},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(testing::Message() << int(row.Ver) << " " << row.Stored);
		const std::string bytes = oldTailDotSystem(row.Ver, row.Stored, row.Copy);
		if (row.Segs < 0)
		{
			EXPECT_THROW(delete readBinary(bytes), VXMISC::EStream);
			continue;
		}
		std::unique_ptr<CParticleSystem> back(readBinary(bytes));
		auto* t = findBound<CPSTailDot>(*static_cast<CPSLocated*>(back->getProcess(0)));
		ASSERT_TRUE(t);
		EXPECT_EQ(t->getTailNbSeg(), uint32(row.Segs));
		EXPECT_EQ(t->getInterpolationMode(), CPSRibbonBase::Linear);
		EXPECT_EQ(t->getColorFading(), row.Ver == 1);
		EXPECT_EQ(t->getRings().size(), 4u * (row.Segs + 2));
	}
}

} // namespace

namespace
{

// The ribbon and the look-at ribbon, bound beside the tail dot.
class PSRibbonTest : public PSTrailTest
{
protected:
	void SetUp() override
	{
		PSTrailTest::SetUp();
		ribbon = new CPSRibbon;
		loc->bind(ribbon);
		lookAt = new CPSRibbonLookAt;
		loc->bind(lookAt);
	}
	// Slice j of the single ribbon drawn, v vertices a slice.
	const CTrailDriver::CVertex& at(uint32 v, uint32 j, uint32 k) const
	{
		return driver.Draws.back().Vertices[j * v + k];
	}
	CPSRibbon* ribbon = nullptr;
	CPSRibbonLookAt* lookAt = nullptr;
};

TEST_F(PSRibbonTest, RibbonSectionsTaperAlongTheTrail)
{
	ribbon->setTailNbSeg(4);
	ribbon->setShape(CPSRibbon::Quad, 4, false);
	ribbon->setSize(1.f);
	ribbon->setColorFading(false);
	ribbon->setOrientation(CPSRibbon::Identity);
	runStraightLine(6);
	ribbon->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.size(), 1u);
	EXPECT_FALSE(driver.Draws[0].Lines);
	EXPECT_EQ(driver.Draws[0].Count, 2u * 4 * 4);
	ASSERT_EQ(driver.Draws[0].Vertices.size(), 5u * 4);
	// Full size at the head, size / S less per slice, a point at the tail.
	EXPECT_EQ(at(4, 0, 0).Pos, CVector(6, 1, 0));
	EXPECT_CLOSE(at(4, 2, 1).Pos, CVector(4.5f, 0, 0));
	EXPECT_CLOSE(at(4, 3, 2).Pos, CVector(3, -0.25f, 0));
	for (uint32 k = 0; k < 4; ++k)
		EXPECT_CLOSE(at(4, 4, k).Pos, CVector(2, 0, 0));
	// Following the path: the section turns to face along the trail.
	ribbon->setOrientation(CPSRibbon::FollowPath);
	ribbon->step(PSBlendRender);
	for (uint32 k = 0; k < 4; ++k)
		EXPECT_NEAR(at(4, 1, k).Pos.x, 5.f, 1e-5f);
	// An unmoved trail has no direction: every slice collapses onto its point.
	collapseTrails(1.f);
	ribbon->step(PSBlendRender);
	for (const CTrailDriver::CVertex& v : driver.Draws.back().Vertices)
		EXPECT_CLOSE(v.Pos, CVector(6, 0, 0));
	// Fewer than 2 segments: nothing drawn.
	driver.Draws.clear();
	ribbon->setTailNbSeg(1);
	ribbon->step(PSBlendRender);
	lookAt->setTailNbSeg(1);
	lookAt->step(PSBlendRender);
	EXPECT_TRUE(driver.Draws.empty());
}

TEST_F(PSRibbonTest, TexturedSectionsAndBands)
{
	ribbon->setTailNbSeg(4);
	ribbon->setColorFading(false);
	ribbon->setTexture(new CTextureFile("ribbon.tga"));
	runStraightLine(6);
	// A closed section repeats its first point with V 0 to close the seam.
	ribbon->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.back().Vertices.size(), 5u * 4);
	EXPECT_FLOAT_EQ(at(4, 0, 0).V, 1.f);
	EXPECT_FLOAT_EQ(at(4, 0, 3).V, 0.f);
	EXPECT_EQ(at(4, 1, 3).Pos, at(4, 1, 0).Pos);
	EXPECT_FLOAT_EQ(at(4, 2, 0).U, 0.5f);
	EXPECT_EQ(driver.Draws.back().Textures[0], ribbon->getTexture());
	// Brace mode: each point pair is a band with V 0 and 1 on its edges, no seam.
	ribbon->setShape(CPSRibbon::SimpleBrace, 4, true);
	ribbon->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.back().Vertices.size(), 5u * 4);
	EXPECT_EQ(driver.Draws.back().Count, 4u * 4);
	for (uint32 k = 0; k < 4; ++k)
		EXPECT_FLOAT_EQ(at(4, 1, k).V, float(k & 1));
	EXPECT_NE(at(4, 1, 3).Pos, at(4, 1, 0).Pos);
}

TEST_F(PSRibbonTest, RibbonBuffersSharedByConfiguration)
{
	ribbon->setTailNbSeg(4);
	for (int k = 0; k < 40; ++k)
		loc->newElement(CVector(float(k), 0, 0));
	collapseTrails(0.f);
	const uint32 before = CPSRibbon::getNumCachedConfigurations();
	ribbon->step(PSBlendRender);
	// 512 / (5 x 3) = 34 ribbons a buffer.
	ASSERT_EQ(driver.Draws.size(), 2u);
	EXPECT_EQ(driver.Draws[0].Count, 2u * 3 * 4 * 34);
	EXPECT_EQ(driver.Draws[1].Count, 2u * 3 * 4 * 6);
	ribbon->step(PSBlendRender);
	const uint32 one = CPSRibbon::getNumCachedConfigurations();
	EXPECT_LE(one, before + 1);
	// Fading with and without a scheme: the grey levels, or the gradient from U 0.5 to 0.
	driver.Draws.clear();
	ribbon->setColorFading(true);
	ribbon->step(PSBlendRender);
	EXPECT_EQ(at(3, 0, 0).Color, CRGBA(255, 255, 255, 255));
	EXPECT_EQ(at(3, 4, 0).Color, CRGBA(0, 0, 0, 0));
	ribbon->setColorScheme(new CIndexColor);
	driver.Draws.clear();
	ribbon->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.size(), 2u);
	const std::vector<CTrailDriver::CVertex>& first = driver.Draws[0].Vertices;
	EXPECT_FLOAT_EQ(first[1].U, 0.5f);
	EXPECT_FLOAT_EQ(first[4 * 3 + 1].U, 0.f);
	EXPECT_EQ(first[2 * 3 + 2].Color, CRGBA(0, 10, 20, 30));
	EXPECT_EQ(first[15 + 2].Color, CRGBA(1, 10, 20, 30));
	EXPECT_EQ(driver.Draws[1].Vertices[0].Color, CRGBA(34, 10, 20, 30));
	// One ribbon needing more than 512 vertices gets a buffer of its own.
	driver.Draws.clear();
	ribbon->setTailNbSeg(200);
	collapseTrails(0.f);
	ribbon->step(PSBlendRender);
	EXPECT_EQ(driver.Draws.size(), 40u);
	EXPECT_EQ(CPSRibbon::getNumRibbonsPerVB(200, 3), 1u);
}

TEST_F(PSRibbonTest, LookAtBandsFaceTheViewerAndStopAtTheNearDepth)
{
	// The viewer at the origin looking along y, right x, up z.
	lookAt->setTailNbSeg(4);
	lookAt->setSize(0.5f);
	lookAt->setInterpolationMode(CPSRibbonBase::Linear);
	runStraightLine(6, CVector(0, 5, 0));
	lookAt->step(PSBlendRender);
	ASSERT_EQ(driver.Draws.size(), 1u);
	const CTrailDriver::CDraw& band = driver.Draws[0];
	EXPECT_EQ(band.Count, 2u * 4);
	ASSERT_EQ(band.Vertices.size(), 10u);
	// Point 1 at (5, 5, 0): the band is vertical on screen, half as wide as the size either side.
	EXPECT_NEAR((band.Vertices[2].Pos - CVector(5, 5, -0.5f)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((band.Vertices[3].Pos - CVector(5, 5, 0.5f)).norm(), 0.f, 1e-5f);
	EXPECT_FLOAT_EQ(band.Vertices[0].U, 1.f);
	EXPECT_FLOAT_EQ(band.Vertices[9].U, 0.f);
	EXPECT_FLOAT_EQ(band.Vertices[9].V, 1.f);

	// Behind the viewer: every pair collapses onto its point.
	loc->deleteElement(0);
	runStraightLine(6, CVector(0, -5, 0));
	lookAt->step(PSBlendRender);
	for (uint32 k = 0; k < 10; ++k)
		EXPECT_CLOSE(driver.Draws.back().Vertices[k].Pos, CVector(float(6 - k / 2), -5, 0)) << k;

	// Crossing the near depth: points (0, -1), (0, 0), (0, 1) ... newest first; the second is
	// moved onto the crossing at depth 0.01.
	loc->deleteElement(0);
	runStraightLine(6, CVector(0, 5, 0), CVector(0, -1, 0));
	lookAt->step(PSBlendRender);
	const std::vector<CTrailDriver::CVertex>& cut = driver.Draws.back().Vertices;
	EXPECT_CLOSE(cut[0].Pos, CVector(0, -1, 0));
	EXPECT_NEAR((cut[2].Pos - CVector(0, 0.01f, 0)).norm(), 0.f, 1e-5f);
	EXPECT_NEAR((cut[3].Pos - CVector(0, 0.01f, 0)).norm(), 0.f, 1e-5f);
}

TEST_F(PSRibbonTest, RibbonRecords)
{
	ribbon->setTailNbSeg(7);
	ribbon->setShape(CPSRibbon::SimpleBrace, 4, true);
	ribbon->setOrientation(CPSRibbon::FollowPathXY);
	ribbon->setColorFading(false);
	ribbon->setSize(2.f);
	lookAt->setTailNbSeg(5);
	lookAt->setSegDuration(0.5f);
	lookAt->setSize(3.f);
	loc->newElement(CVector(1, 2, 3));
	ps.setDriver(nullptr);
	const std::string bytes = writeBinary(&ps);
	for (int form = 0; form < 2; ++form)
	{
		SCOPED_TRACE(form);
		std::unique_ptr<CParticleSystem> back(form == 0 ? readBinary(bytes) : readXml(writeXml(&ps)));
		auto* l = static_cast<CPSLocated*>(back->getProcess(0));
		auto* r = findBound<CPSRibbon>(*l);
		auto* la = findBound<CPSRibbonLookAt>(*l);
		ASSERT_TRUE(r && la);
		EXPECT_EQ(r->getTailNbSeg(), 7u);
		EXPECT_TRUE(r->getBraceMode());
		EXPECT_EQ(r->getNbVerticesInShape(), 4u);
		EXPECT_EQ(r->getOrientation(), CPSRibbon::FollowPathXY);
		EXPECT_FALSE(r->getColorFading());
		EXPECT_EQ(r->getSize(), 2.f);
		EXPECT_EQ(r->getRings().size(), 300u * 9);
		EXPECT_EQ(la->getTailNbSeg(), 5u);
		EXPECT_FLOAT_EQ(la->getSegDuration(), 0.5f);
		EXPECT_EQ(la->getSize(), 3.f);
		EXPECT_EQ(la->getInterpolationMode(), CPSRibbonBase::Hermitte);
		EXPECT_EQ(writeBinary(back.get()).size(), bytes.size());
	}
	expectDamagedSystemsHandled(bytes, 7);
}

// The located of 4 particles and one ribbon-like record of that class, written by write.
std::string oldTrailSystem(const char* className, const std::function<void(CMemStream&)>& write)
{
	CMemStream s;
	writeSystemHead(s, 19, 1);
	writeOldLocated(s, 7, false, 1, 4, 4);
	uint64 id = 3;
	std::string name = className;
	s.serial(id, name);
	write(s);
	writeLocatedEnd(s, 7);
	writeSystemTail(s, 19, 5, 0, false, "");
	return bytesOf(s);
}

// The particle header of the trail renderers' version-1 records, and the current particle record.
void writeOldParticleHeader(CMemStream& s)
{
	uint8 particleVer = 2, bindableVer = 4;
	uint64 owner = 2;
	sint32 lod = 0;
	std::string name;
	uint32 externId = 0;
	bool noAutoLOD = false;
	s.serial(particleVer, bindableVer, owner, lod, name, externId, noAutoLOD);
}
void writeParticle(CMemStream& s)
{
	uint8 particleVer = 3, bindableVer = 4;
	uint64 owner = 2;
	sint32 lod = 0;
	std::string name;
	uint32 externId = 0;
	bool flag = false;
	s.serial(particleVer, bindableVer, owner, lod, name, externId, flag, flag);
}

class CDroppedAngle : public CPSRotated2DParticle
{
protected:
	CPSLocated* getAngle2DOwner() override { return nullptr; }
};

TEST_F(PSRibbonTest, OlderAndRefusedRibbonRecords)
{
	// Ribbon version 1 with a stored segment value s: s / 2 segments, 2 for 0 or 1.
	auto ribbonV1 = [](uint32 stored, uint32 shapePoints)
	{
		return oldTrailSystem("CPSRibbon",
		                      [=](CMemStream& s)
		                      {
			                      uint8 ver = 1;
			                      s.serial(ver);
			                      writeOldParticleHeader(s);
			                      CPSRibbon parts;
			                      parts.serialColorScheme(s);
			                      parts.serialSizeScheme(s);
			                      CDroppedAngle angle;
			                      angle.serialAngle2DScheme(s);
			                      bool b = false;
			                      s.serial(b, b);
			                      static_cast<CPSMaterial&>(parts).serial(s);
			                      uint32 value = stored;
			                      s.serial(b, value);
			                      uint64 noTexture = 0;
			                      s.serial(noTexture);
			                      std::vector<CVector> shape(CPSRibbon::Octogon, CPSRibbon::Octogon + shapePoints);
			                      s.serialCont(shape);
		                      });
	};
	for (uint32 stored : {0u, 1u, 9u})
	{
		std::unique_ptr<CParticleSystem> back(readBinary(ribbonV1(stored, 8)));
		auto* r = findBound<CPSRibbon>(*static_cast<CPSLocated*>(back->getProcess(0)));
		ASSERT_TRUE(r);
		EXPECT_EQ(r->getTailNbSeg(), stored < 2 ? 2u : stored / 2) << stored;
		EXPECT_EQ(r->getNbVerticesInShape(), 8u);
		EXPECT_EQ(r->getRings().size(), 4u * (r->getTailNbSeg() + 2));
	}
	// A closed section of 2 points, and more vertices than 16-bit indices reach.
	EXPECT_THROW(delete readBinary(ribbonV1(8, 2)), VXMISC::EStream);
	EXPECT_THROW(delete readBinary(ribbonV1(2 * 9000, 8)), VXMISC::EStream);

	// Look-at version 3: no trail base part; duration and count in fields of their own.
	auto lookAtV3 = [](uint32 nbSegs)
	{
		return oldTrailSystem("CPSRibbonLookAt",
		                      [=](CMemStream& s)
		                      {
			                      uint8 ver = 3;
			                      s.serial(ver);
			                      writeParticle(s);
			                      CPSRibbonLookAt parts;
			                      parts.serialColorScheme(s);
			                      parts.serialSizeScheme(s);
			                      static_cast<CPSMaterial&>(parts).serial(s);
			                      float duration = 0.25f;
			                      uint32 n = nbSegs, dropped = 0;
			                      bool parametric = false;
			                      uint64 noTexture = 0;
			                      s.serial(duration, n, dropped, parametric, noTexture);
		                      });
	};
	{
		std::unique_ptr<CParticleSystem> back(readBinary(lookAtV3(6)));
		auto* la = findBound<CPSRibbonLookAt>(*static_cast<CPSLocated*>(back->getProcess(0)));
		ASSERT_TRUE(la);
		EXPECT_EQ(la->getTailNbSeg(), 6u);
		EXPECT_FLOAT_EQ(la->getSegDuration(), 0.25f);
		EXPECT_EQ(la->getRings().size(), 4u * 8);
	}
	for (uint32 bad : {0u, 40000u})
		EXPECT_THROW(delete readBinary(lookAtV3(bad)), VXMISC::EStream) << bad;

	// A current ribbon whose brace shape has an odd count, or whose count is 0.
	auto ribbonV3 = [](uint32 nbSegs, uint32 shapePoints)
	{
		return oldTrailSystem("CPSRibbon",
		                      [=](CMemStream& s)
		                      {
			                      uint8 ver = 3, baseVer = 2;
			                      s.serial(ver);
			                      writeParticle(s);
			                      s.serial(baseVer);
			                      sint32 mode = 0, interp = 0, matrixMode = 3;
			                      uint32 n = nbSegs;
			                      float duration = 0.1f, degradation = 1.f;
			                      s.serial(mode, interp, n, duration, degradation, matrixMode);
			                      CPSRibbon parts;
			                      parts.serialColorScheme(s);
			                      parts.serialSizeScheme(s);
			                      static_cast<CPSMaterial&>(parts).serial(s);
			                      std::vector<CVector> shape(CPSRibbon::Octogon, CPSRibbon::Octogon + shapePoints);
			                      s.serialCont(shape);
			                      bool fading = true, brace = true;
			                      uint64 noTexture = 0;
			                      sint32 orientation = 0;
			                      s.serial(fading, n, noTexture, brace, orientation);
		                      });
	};
	EXPECT_NO_THROW(delete readBinary(ribbonV3(3, 4)));
	EXPECT_THROW(delete readBinary(ribbonV3(3, 3)), VXMISC::EStream);
	EXPECT_THROW(delete readBinary(ribbonV3(0, 4)), VXMISC::EStream);
}

} // namespace
