// The dot, face look-at and face renderers: their batches and corners as the null driver records
// them, the LOD walk, colours in the driver's byte order, the shared rotations, and their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_null.h"
#include "ps_record_fixtures.h"
#include "test_support.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/misc/quat.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

using VXTEST::CAssertCounter;
using VXTEST::lastAssertExpression;

// Colours kept in the byte order they are asked for, as the colour schemes do.
class COrderedColors : public CTableScheme<CRGBA>
{
public:
	using CTableScheme<CRGBA>::CTableScheme;
	// Swaps R and B in the stored table itself, and only when the requested order differs from the
	// current one. Asking twice for the same order must leave the values alone, since a second
	// swap would undo the first: (1, 2, 3, 4) becomes (3, 2, 1, 4) once and stays so.
	void setColorType(CVertexBuffer::TVertexColorFormat format) override
	{
		if (format != Format)
			for (CRGBA& c : Values)
				std::swap(c.R, c.B);
		Format = format;
	}
	// The order Values are in now. It has to change together with them, and it starts as RGBA
	// because the table is filled from plain CRGBA constants.
	CVertexBuffer::TVertexColorFormat Format = CVertexBuffer::VertexColorRGBA;
};

// Shared set-up: one particle system on the null driver with an identity view, and one located
// that the tests bind renderers to. Tests call step on a renderer directly, then read what the
// driver logged.
class PSRenderersTest : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		ASSERT_TRUE(Drv.init(0, nullptr));
		ASSERT_TRUE(Drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
		PS.setDriver(&Drv);
		PS.setSysMat(&Identity);
		PS.setViewMatrix(CMatrix());
		Loc = new CPSLocated;
		PS.attach(Loc);
		// Capacity, not count: the located still holds no particles. The largest test adds 2500,
		// and per-particle tables such as the face's configuration indexes are sized from this
		// value.
		Loc->resize(4096);
	}
	void TearDown() override
	{
		PS.setDriver(nullptr);
		// Identity and LODSys are declared after PS and so are destroyed before it; the system
		// must not keep a pointer to either.
		PS.setSysMat(nullptr);
		// The class-wide buffers are left on no driver.
		Drv.release();
		CPSRecordFixture::TearDown();
	}
	// Particle k sits at x = k, so the x of a drawn vertex tells which particle it came from. This
	// holds only when the located is empty beforehand.
	void addParticles(uint32 n, const CVector& speed = CVector(0, 0, 0))
	{
		for (uint32 k = 0; k < n; ++k)
			Loc->newElement(CVector(float(k), 0, 0), speed);
	}
	// Auto-LOD that keeps half of the particles, walking every other one.
	void keepHalf()
	{
		// The position set below, 75, lies halfway between 50, which is 0.5 of this distance, and
		// 100. The ratio is updated last, once the distances and the system matrix are in place.
		// Nothing here puts the former settings back, so what follows in the same test stays at
		// half.
		PS.setMaxViewDist(100.f);
		PS.enableAutoLOD(true);
		PS.enableSharing(true);
		PS.setupAutoLOD(0.5f, 1);
		PS.setAutoLODMode(true);
		LODSys.setPos(CVector(0, 75, 0));
		PS.setSysMat(&LODSys);
		PS.updateLODRatio();
	}
	const std::vector<CDriverNull::CDrawRecord>& draws() const { return Drv.getDraws(); }
	// Reads the position from the first 12 bytes of vertex v, stepping by the record's own vertex
	// size because colours and UVs widen it. The bytes are copied out, as the log is a raw byte
	// array and not an array of CVector.
	static CVector position(const CDriverNull::CDrawRecord& d, uint32 v)
	{
		CVector p;
		std::memcpy(&p, d.Vertices.data() + size_t(v) * d.VertexSize, sizeof(CVector));
		return p;
	}
	// The tolerance is absolute. Near x = 999 neighbouring floats are about 6e-5 apart, so there
	// the check amounts to equality; the expected values used at that range, such as 999.5, are
	// exactly representable.
	static void expectNear(const CVector& a, const CVector& b)
	{
		EXPECT_NEAR(a.x, b.x, 1e-5f);
		EXPECT_NEAR(a.y, b.y, 1e-5f);
		EXPECT_NEAR(a.z, b.z, 1e-5f);
	}
	// The four corners of quad q of draw d.
	static void expectQuad(const CDriverNull::CDrawRecord& d, uint32 q, const CVector (&c)[4])
	{
		// Quads are stored as four vertices in a row, so quad 199 covers vertices 796 to 799. The
		// order of the corners matters, not just the set of them.
		for (uint32 k = 0; k < 4; ++k)
		{
			SCOPED_TRACE(k);
			expectNear(position(d, 4 * q + k), c[k]);
		}
	}
	template <class T> std::vector<uint8> record(T& obj)
	{
		CMemStream s;
		obj.serial(s);
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}
	// Reads into a freshly built object, so a value that differs from the default can only have
	// come from the bytes.
	template <class T> std::unique_ptr<T> readBack(const std::vector<uint8>& bytes)
	{
		CMemStream in(true);
		in.fillFrom(bytes.data(), uint32(bytes.size()));
		auto obj = std::make_unique<T>();
		obj->serial(in);
		return obj;
	}
	// Every cut of a record is refused.
	template <class T> void expectTruncationsRefused(const std::vector<uint8>& bytes)
	{
		// Runs from the empty stream up to one byte short of the full record. Each cut gets a new
		// object, so nothing read by a former attempt can help the next.
		for (size_t cut = 0; cut < bytes.size(); ++cut)
		{
			CMemStream in(true);
			in.fillFrom(bytes.data(), uint32(cut));
			T obj;
			EXPECT_THROW(obj.serial(in), EStream) << cut;
		}
	}

	// Declared before PS so that it is destroyed after it.
	CDriverNull Drv;
	CParticleSystem PS;
	CMatrix Identity, LODSys;
	// Created in SetUp and handed to PS by attach. The tests use it through this pointer and never
	// delete it, and they treat the renderers they bind to it in the same way.
	CPSLocated* Loc = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Dots

TEST_F(PSRenderersTest, DotBatchesAndTheLODWalk)
{
	auto* dot = new CPSDot;
	Loc->bind(dot);
	EXPECT_EQ(dot->getName(), "point");
	// Nothing to draw: no draw, the material untouched.
	dot->setColor(CRGBA(10, 20, 30, 40));
	// The colour set just above must not have reached the material yet: it is passed on when
	// something is drawn, which the later check on the first draw's material confirms.
	const CRGBA before = dot->getMaterial().getColor();
	dot->step(PSBlendRender);
	EXPECT_TRUE(draws().empty());
	EXPECT_EQ(dot->getMaterial().getColor(), before);

	addParticles(2500);
	dot->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 3u);
	// 2500 particles in batches of at most 1024: 1024 + 1024 leaves 452.
	const uint32 counts[3] = {1024, 1024, 452};
	for (uint32 b = 0; b < 3; ++b)
	{
		EXPECT_EQ(draws()[b].Kind, CDriverNull::DrawRawPoints);
		EXPECT_EQ(draws()[b].Count, counts[b]);
	}
	// Vertex 451 of the third batch is particle 2 × 1024 + 451 = 2499, the last one, so no
	// particle is skipped or repeated where batches meet.
	EXPECT_EQ(position(draws()[2], 451), CVector(2499, 0, 0));
	EXPECT_EQ(draws()[0].Material.Color, CRGBA(10, 20, 30, 40));
	EXPECT_EQ(dot->getNumWantedTris(), 2500u);

	// Alpha test draws in the opaque pass only.
	dot->setBlendingMode(CPSMaterial::alphaTest);
	// Draw records pile up over steps. Without this the three earlier draws would still be listed
	// and the empty check would fail.
	Drv.clearLogs();
	dot->step(PSBlendRender);
	EXPECT_TRUE(draws().empty());
	dot->step(PSSolidRender);
	EXPECT_EQ(draws().size(), 3u);

	// Half kept, every other particle.
	while (Loc->getSize() > 20)
		Loc->deleteElement(Loc->getSize() - 1);
	// The loop above deletes from the end, so the 20 particles left still have particle k at x =
	// k. Half of them drawn gives x = 0, 2, 4 up to 18.
	keepHalf();
	Drv.clearLogs();
	dot->step(PSSolidRender);
	ASSERT_EQ(draws().size(), 1u);
	ASSERT_EQ(draws()[0].Count, 10u);
	for (uint32 k = 0; k < 10; ++k)
		EXPECT_EQ(position(draws()[0], k), CVector(float(2 * k), 0, 0));
}

TEST_F(PSRenderersTest, SchemeColoursReachABgraDriverInItsOrderFromTheFirstFrame)
{
	struct CRow
	{
		const char* Name;
		std::function<CPSParticle*(CPSAttribMaker<CRGBA>*)> Make;
	};
	// Generic, so that setColorScheme is called on the concrete renderer type; the pointer turns
	// into a CPSParticle only when the row's function returns it.
	auto colored = [](auto* renderer, CPSAttribMaker<CRGBA>* scheme)
	{
		renderer->setColorScheme(scheme);
		return renderer;
	};
	const CRow rows[] = {
	    {"tail dot", [&](CPSAttribMaker<CRGBA>* s) { return colored(new CPSTailDot, s); }},
	    {"ribbon", [&](CPSAttribMaker<CRGBA>* s) { return colored(new CPSRibbon, s); }},
	    {"look-at ribbon", [&](CPSAttribMaker<CRGBA>* s) { return colored(new CPSRibbonLookAt, s); }},
	    {"dot", [&](CPSAttribMaker<CRGBA>* s) { return colored(new CPSDot, s); }},
	    {"quad", [&](CPSAttribMaker<CRGBA>* s) { return colored(new CPSFaceLookAt, s); }},
	};
	// Set before any renderer is made or bound, so that the very first frame already has to come
	// out in this order.
	Drv.Caps.VertexColorFormat = 1;
	// The shared quad buffers as their set-up leaves them, whatever fails below.
	struct CRestoreQuads
	{
		~CRestoreQuads() { CPSQuad::initVbTab(); }
	} restoreQuads;
	addParticles(2);
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		const CRGBA c(200, 100, 50, 255);
		// Both ends of the blend are the same colour, so the result does not depend on a
		// particle's age.
		CPSParticle* renderer = row.Make(new CPSColorBlenderExact(c, c));
		Loc->bind(renderer);
		// The second frame catches a renderer that converts its scheme again on each step, which
		// would put red back in front.
		for (int frame = 0; frame < 2; ++frame)
		{
			SCOPED_TRACE(frame);
			Drv.clearLogs();
			renderer->step(PSBlendRender);
			// A failed expectation plus a break, not an assertion that leaves the test, so the
			// renderer is still removed below and the remaining rows still run.
			EXPECT_FALSE(draws().empty());
			if (draws().empty())
				break;
			const CDriverNull::CDrawRecord& d = draws()[0];
			const uint8* col = d.Vertices.data() + d.VertexBuffer->getColorOff();
			EXPECT_EQ(std::vector<uint8>(col, col + 4), (std::vector<uint8>{50, 100, 200, 255}));
		}
		Loc->remove(renderer);
	}
}

TEST_F(PSRenderersTest, DotColoursInTheDriverOrder)
{
	auto* dot = new CPSDot;
	Loc->bind(dot);
	addParticles(2);
	dot->setColorScheme(new COrderedColors({CRGBA(1, 2, 3, 4)}));
	// The same scheme object serves both passes. It starts in RGBA, so format 0 leaves it alone
	// and format 1 swaps it once.
	for (uint32 format : {0u, 1u})
	{
		SCOPED_TRACE(format);
		Drv.Caps.VertexColorFormat = format;
		Drv.clearLogs();
		dot->step(PSBlendRender);
		ASSERT_EQ(draws().size(), 1u);
		// The colour follows the position directly in a dot's vertex, at byte 12.
		const uint8* col = draws()[0].Vertices.data() + sizeof(CVector);
		EXPECT_EQ(col[0], format ? 3 : 1);
		EXPECT_EQ(col[2], format ? 1 : 3);
		EXPECT_EQ(col[3], 4);
		EXPECT_NE(draws()[0].Material.Textures[0], nullptr);
	}
	{
		CAssertCounter asserts;
		// 65535 is the largest size accepted without an assertion; 65536, or 1 << 16, is the first
		// to trip it. The counter adds up over both calls.
		dot->resize(65535);
		EXPECT_EQ(asserts.count(), 0u);
		dot->resize(65536);
		EXPECT_EQ(asserts.count(), 1u);
	}
}

TEST_F(PSRenderersTest, DotRecord)
{
	CPSDot dot;
	dot.setColor(CRGBA(1, 2, 3, 4));
	dot.setBlendingMode(CPSMaterial::alphaBlend);
	dot.disableAutoLOD();
	const auto bytes = record(dot);
	auto back = readBack<CPSDot>(bytes);
	EXPECT_EQ(back->getColor(), CRGBA(1, 2, 3, 4));
	EXPECT_EQ(back->getBlendingMode(), CPSMaterial::alphaBlend);
	EXPECT_TRUE(back->isAutoLODDisabled());
	EXPECT_TRUE(back->isZTestEnabled());
	// Writing the loaded object again and comparing bytes also covers recorded fields that have no
	// getter checked here.
	EXPECT_EQ(record(*back), bytes);
	expectTruncationsRefused<CPSDot>(bytes);
}

// ---------------------------------------------------------------------------------------------
// Face look-at

TEST_F(PSRenderersTest, LookAtBatchesAndCorners)
{
	auto* la = new CPSFaceLookAt;
	Loc->bind(la);
	addParticles(1000);
	la->setSize(0.5f);
	la->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_EQ(draws()[0].Kind, CDriverNull::DrawRawQuads);
	EXPECT_EQ(draws()[0].Count, 800u);
	EXPECT_EQ(draws()[1].Count, 200u);
	EXPECT_EQ(draws()[0].VertexSize, 12u);

	// The view's axes with an identity view: I = x, K = z.
	const CVector I(1, 0, 0), K(0, 0, 1);
	const float s = 0.5f;
	// Particle 999 is quad 999 - 800 = 199 of the second batch.
	const CVector P(999, 0, 0);
	// With s = 0.5 the corners are, in x and z, (998.5, 0.5), (999.5, 0.5), (999.5, -0.5) and
	// (998.5, -0.5).
	const CVector angle0[4] = {P + s * (K - I), P + s * (I + K), P + s * (I - K), P - s * (I + K)};
	expectQuad(draws()[1], 199, angle0);

	struct CRow
	{
		const char* Name;
		std::function<void()> Setup;
		CVector Corners[4];
	};
	const CVector Q(0, 0, 0);
	// The rows run in this order on one renderer and their settings pile up, so a row must undo
	// what would disturb it. Angles count 256 to the turn: 64 moves each corner on by one place.
	// For -0.5, dropping the fraction gives 0, while rounding down gives -1, which is 255 modulo
	// 256.
	const CRow rows[] = {
	    {"quarter turn",
	     [&] { la->setAngle2D(64); },
	     {Q + s * (-I - K), Q + s * (K - I), Q + s * (I + K), Q + s * (I - K)}},
	    {"a full turn",
	     [&] { la->setAngle2D(256); },
	     {Q + s * (K - I), Q + s * (I + K), Q + s * (I - K), Q - s * (I + K)}},
	    {"constant -0.5 reads entry 0",
	     [&] { la->setAngle2D(-0.5f); },
	     {Q + s * (K - I), Q + s * (I + K), Q + s * (I - K), Q - s * (I + K)}},
	    {"scheme -0.5 reads entry 255", [&] { la->setAngle2DScheme(new CTableScheme<float>({-0.5f})); }, {}},
	    {"two sizes",
	     [&]
	     {
		     // A constant angle also takes the place of the scheme left by the row before.
		     la->setAngle2D(0);
		     la->setSize(2.f);
		     la->setIndependantSizes(true);
		     la->getSecondSize().setSize(1.f);
	     },
	     {Q - 2.f * I + K, Q + 2.f * I + K, Q + 2.f * I - K, Q - 2.f * I - K}},
	    {"motion blur at rest",
	     [&]
	     {
		     // At rest the blurred quad covers the same square as an unrotated one, but corners 0
		     // and 2 change places, so it runs round the other way.
		     la->setIndependantSizes(false);
		     la->setSize(0.5f);
		     la->setMotionBlurCoeff(1.f);
	     },
	     {Q - s * (K - I), Q + s * (I + K), Q + s * (K - I), Q - s * (I + K)}},
	};
	const float* rot = CPSRotated2DParticle::getRotTable() + 4 * 255;
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		row.Setup();
		Drv.clearLogs();
		la->step(PSBlendRender);
		ASSERT_EQ(draws().size(), 2u);
		// This row's corners come from the table at run time, so its Corners are left empty and
		// the row is picked out by its name. Changing that text would compare against the empty
		// corners.
		if (std::string(row.Name).find("entry 255") != std::string::npos)
		{
			const CVector A = rot[0] * I + rot[1] * K, B = rot[2] * I + rot[3] * K;
			const CVector c[4] = {Q + s * A, Q + s * B, Q - s * A, Q - s * B};
			expectQuad(draws()[0], 0, c);
		}
		else
			expectQuad(draws()[0], 0, row.Corners);
	}
}

TEST_F(PSRenderersTest, LookAtMotionBlur)
{
	auto* la = new CPSFaceLookAt;
	Loc->bind(la);
	la->setSize(1.f);
	la->setMotionBlurCoeff(1.f);
	la->setMotionBlurThreshold(0.5f);
	const CVector I(1, 0, 0), J(0, 1, 0);
	// In front of the viewer (depth y = 1), moving fast along x: the stretch uses the threshold.
	Loc->newElement(CVector(0, 1, 0), CVector(10, 0, 0));
	la->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 1u);
	{
		// On screen the motion runs toward -I: L = -I (p1.x / p1.y - p2.x / p2.y = -10), cut to 0.5.
		const CVector S = -I;
		const CVector P(0, 1, 0);
		// J ^ -I is K, so the corners are (0, 1, -1), (-1.25, 1, 0), (0, 1, 1) and (1, 1, 0): one
		// long tip along the motion, the other three at distance 1.
		const CVector side = J ^ S;
		const CVector L = S * (1.f + 0.25f);
		const CVector c[4] = {P - side, P + L, P + side, P - S};
		expectQuad(draws()[0], 0, c);
	}
	// Behind the viewer moving to the front: the rear point is set on depth 0.0001 first.
	Loc->deleteElement(0);
	Loc->newElement(CVector(0, -1, 0), CVector(0.001f, 2, 0));
	Drv.clearLogs();
	la->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 1u);
	{
		// p1 = (0, -1, 0) and p2 = (0.001, 1, 0) in view space: p1 moves to p2 + (p1 - p2) × 0.49995
		// = (0.00050005, 0.0001, 0); L = I × (5.0005 - 0.001), cut to 0.5 along S = I; side =
		// J ^ I = -K, back = -I, L × (1 + 0.25) / 0.5 = 1.25 I.
		const CVector c[4] = {CVector(0, -1, 1), CVector(1.25f, -1, 0), CVector(0, -1, -1), CVector(-1, -1, 0)};
		expectQuad(draws()[0], 0, c);
	}
}

TEST_F(PSRenderersTest, LookAtAlignOnMotionAndTheLODWalk)
{
	auto* la = new CPSFaceLookAt;
	Loc->bind(la);
	la->setSize(1.f);
	la->setAlignOnMotion(true);
	// Moving along z: U = K, V = -I; a still particle collapses on its position.
	Loc->newElement(CVector(0, 0, 0), CVector(0, 0, 3));
	Loc->newElement(CVector(5, 0, 0), CVector(0, 0, 0));
	la->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 1u);
	const CVector I(1, 0, 0), K(0, 0, 1);
	const CVector U = K, V = -I;
	const CVector c0[4] = {-U + V, U + V, U - V, -U - V};
	expectQuad(draws()[0], 0, c0);
	const CVector P(5, 0, 0);
	// With no speed there is no direction to align on, so the quad is drawn with zero area and
	// still takes its place in the batch.
	const CVector c1[4] = {P, P, P, P};
	expectQuad(draws()[0], 1, c1);
	{
		CAssertCounter asserts;
		CVector none[2];
		CPSFaceLookAt::computeOrientationVectors(nullptr, I, K, none, 0);
		EXPECT_EQ(lastAssertExpression(), "size > 0");
	}

	// The LOD walk: 20 particles, half kept, every other one drawn.
	la->setAlignOnMotion(false);
	// The higher index goes first, so that index 0 is still valid afterwards. The located must be
	// empty before addParticles for slot k to hold x = k.
	Loc->deleteElement(1);
	Loc->deleteElement(0);
	addParticles(20);
	keepHalf();
	Drv.clearLogs();
	la->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 1u);
	ASSERT_EQ(draws()[0].Count, 10u);
	// At size 1 and angle 0, corner 0 lies at the centre plus K - I; adding I - K gives the centre
	// back.
	for (uint32 k = 0; k < 10; ++k)
		expectNear(position(draws()[0], 4 * k) + (I - K), CVector(float(2 * k), 0, 0));
}

// In every look-at mode, a textured quad with a colour scheme writes the colours the scheme's
// four-fold fill gives, the same positions as a twin without colours, and the fixed corners' UVs.
TEST_F(PSRenderersTest, LookAtColoursInEveryMode)
{
	struct CRestoreQuads
	{
		~CRestoreQuads() { CPSQuad::initVbTab(); }
	} restoreQuads;
	auto* coloured = new CPSFaceLookAt(CTextureMem::getWhitePixelTexture());
	// The twin has the same texture, particles and settings but no colour scheme, and serves as
	// the reference for positions.
	auto* twin = new CPSFaceLookAt(CTextureMem::getWhitePixelTexture());
	Loc->bind(coloured);
	Loc->bind(twin);
	auto* memory = new CPSColorMemory;
	memory->setScheme(new CPSColorBlender(CRGBA::White, CRGBA::Black));
	coloured->setColorScheme(memory);
	const uint32 count = 1000;
	for (uint32 k = 0; k < count; ++k)
	{
		// Set before each new particle so that neighbours get different colours and a quad
		// coloured from the wrong particle shows up. The casts wrap: k = 300 gives (44, 75, 211,
		// 52).
		memory->setDefaultValue(CRGBA(uint8(k), uint8(k >> 2), uint8(255 - k), uint8(7 * k)));
		// The depth y starts at 2, which keeps every particle in front of the identity view. Some
		// speeds are zero, as at k = 10, so still particles pass through the aligned and blurred
		// modes too.
		Loc->newElement(CVector(float(k % 50) * 0.1f, 2.f + float(k / 50), float(k % 7)),
		                CVector(float(k % 3) - 1.f, float(k % 5), 0.5f * float(k % 2)));
		// Ages are written directly, since no motion step runs. 7919 and 1000 share no factor, so
		// the 1000 particles get 1000 different ages in scattered order: 0, 0.919, 0.838 and so
		// on.
		Loc->getTime()[k] = float((k * 7919) % 1000) / 1000.f;
	}
	const float sizes[] = {0.2f, 1.f, 1.5f}, angles[] = {0.f, 300.f, -40.f};
	// Makes a new scheme at each call, so the two renderers never share one.
	auto sizeScheme = [&] { return new CPSFloatGradient(sizes, 3, 16); };
	auto angleScheme = [&] { return new CPSFloatGradient(angles, 3, 16); };
	const CRGBA gradient[] = {CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 128), CRGBA(0, 0, 255, 0)};

	struct CRow
	{
		const char* Name;
		std::function<void(CPSFaceLookAt&)> Setup;
	};
	// The last two rows leave changes that the reset below does not undo, the gradient scheme and
	// the halved LOD, so they have to stay at the end.
	const CRow rows[] = {
	    {"constant angle", [](CPSFaceLookAt&) {}},
	    {"rotated", [](CPSFaceLookAt& q) { q.setAngle2D(17.f); }},
	    {"constant size",
	     [](CPSFaceLookAt& q)
	     {
		     q.setSize(0.7f);
		     q.setAngle2D(-3.f);
	     }},
	    {"angle scheme", [&](CPSFaceLookAt& q) { q.setAngle2DScheme(angleScheme()); }},
	    {"two sizes",
	     [&](CPSFaceLookAt& q)
	     {
		     q.setIndependantSizes(true);
		     q.getSecondSize().setSizeScheme(sizeScheme());
		     q.setAngle2D(40.f);
	     }},
	    {"two sizes, angle scheme",
	     [&](CPSFaceLookAt& q)
	     {
		     q.setIndependantSizes(true);
		     q.getSecondSize().setSize(0.3f);
		     q.setAngle2DScheme(angleScheme());
	     }},
	    {"align on motion", [](CPSFaceLookAt& q) { q.setAlignOnMotion(true); }},
	    {"z align", [](CPSFaceLookAt& q) { q.setZAlign(true); }},
	    {"motion blur",
	     [](CPSFaceLookAt& q)
	     {
		     q.setMotionBlurCoeff(0.5f);
		     q.setMotionBlurThreshold(0.3f);
	     }},
	    {"gradient colours",
	     [&](CPSFaceLookAt& q)
	     {
		     // The twin must stay without colours, or its vertices would no longer be 20 bytes.
		     if (&q == coloured)
			     q.setColorScheme(new CPSColorGradient(gradient, 3, 16));
	     }},
	    {"every other particle", [&](CPSFaceLookAt&) { keepHalf(); }},
	};
	static const float U[4] = {0, 1, 1, 0}, V[4] = {0, 0, 1, 1};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		for (CPSFaceLookAt* q : {coloured, twin})
		{
			q->setSizeScheme(sizeScheme());
			q->setAngle2D(0.f);
			q->setIndependantSizes(false);
			q->setAlignOnMotion(false);
			q->setZAlign(false);
			q->setMotionBlurCoeff(0.f);
			row.Setup(*q);
		}
		const bool half = std::string(row.Name) == "every other particle";
		// The step is 16.16 fixed point: 1 << 16 walks to the next particle, 2 << 16 skips one.
		const uint32 drawn = half ? count / 2 : count, step = half ? 2 << 16 : 1 << 16;
		Drv.clearLogs();
		coloured->step(PSBlendRender);
		twin->step(PSBlendRender);
		// Rounds up: 1000 quads need 2 batches, 500 need 1. The coloured renderer steps first, so
		// its batches fill the first half of the log and the twin's batch b is found at batches +
		// b.
		const uint32 batches = (drawn + 799) / 800;
		ASSERT_EQ(draws().size(), 2 * batches);
		for (uint32 b = 0; b < batches; ++b)
		{
			SCOPED_TRACE(b);
			const CDriverNull::CDrawRecord &c = draws()[b], &t = draws()[batches + b];
			const uint32 first = 800 * b, quads = std::min(drawn - first, 800u);
			ASSERT_EQ(c.Count, quads);
			ASSERT_EQ(t.Count, quads);
			const uint32 colourOff = c.VertexBuffer->getColorOff(), uvOff = c.VertexBuffer->getTexCoordOff(0);
			// 12 bytes of position and 8 of UV make 20; the colour adds 4.
			ASSERT_EQ(c.VertexSize, 24u);
			ASSERT_EQ(t.VertexSize, 20u);
			std::vector<CRGBA> expected(4 * quads);
			// Each particle's colour is written four times, once per corner. The start index
			// counts drawn quads, which equals the particle index here: when every other particle
			// is drawn, the 500 quads fit in one batch and it stays 0.
			coloured->getColorScheme()->make4(Loc, first, expected.data(), sizeof(CRGBA), quads, step);
			for (uint32 v = 0; v < 4 * quads; ++v)
			{
				const uint8* cv = c.Vertices.data() + size_t(v) * c.VertexSize;
				const uint8* tv = t.Vertices.data() + size_t(v) * t.VertexSize;
				// Compared bit for bit, without tolerance: adding colours must not change how
				// positions are computed.
				ASSERT_EQ(std::memcmp(cv, tv, sizeof(CVector)), 0) << v;
				ASSERT_EQ(std::memcmp(cv + colourOff, &expected[v], 4), 0) << v;
				float uv[2];
				std::memcpy(uv, cv + uvOff, sizeof(uv));
				ASSERT_EQ(uv[0], U[v % 4]) << v;
				ASSERT_EQ(uv[1], V[v % 4]) << v;
			}
		}
	}
}

TEST_F(PSRenderersTest, LookAtRecords)
{
	CPSFaceLookAt la;
	la.setTexture(new CTextureFile("flare.tga"));
	la.setSize(2.f);
	la.setAngle2D(12.f);
	la.setMotionBlurCoeff(0.5f);
	la.setMotionBlurThreshold(3.f);
	la.setIndependantSizes(true);
	la.getSecondSize().setSize(4.f);
	la.setAlignOnMotion(true);
	la.setZAlign(true);
	la.enableMultiTexture();
	la.setTexture2(new CTextureFile("second.tga"));
	const auto bytes = record(la);
	auto back = readBack<CPSFaceLookAt>(bytes);
	EXPECT_FLOAT_EQ(back->getSize(), 2.f);
	EXPECT_FLOAT_EQ(back->getAngle2D(), 12.f);
	EXPECT_FLOAT_EQ(back->getMotionBlurThreshold(), 3.f);
	EXPECT_FLOAT_EQ(back->getSecondSize().getSize(), 4.f);
	EXPECT_TRUE(back->getAlignOnMotion());
	EXPECT_TRUE(back->getZAlign());
	EXPECT_TRUE(back->isMultiTextureEnabled());
	EXPECT_TRUE(back->isTouched());
	EXPECT_EQ(record(*back), bytes);
	expectTruncationsRefused<CPSFaceLookAt>(bytes);

	// Older versions: v1 keeps sizes dependent and both alignments off; a v1 quad part has no
	// second stage.
	CMemStream old;
	// Builds an old record by hand. The two version bytes come first, the look-at's before the
	// quad's, and the parts must follow in the order the reader expects.
	uint8 laVer = 1, quadVer = 1;
	old.serial(laVer, quadVer);
	CPSFaceLookAt plain;
	// The qualified call writes the base part alone; an unqualified serial would go to the
	// look-at's own and write the whole current record.
	plain.CPSParticle::serial(old);
	plain.serialSizeScheme(old);
	plain.serialColorScheme(old);
	plain.serialTextureScheme(old);
	plain.CPSMaterial::serial(old);
	plain.serialAngle2DScheme(old);
	// The record ends with this zero coefficient and no threshold follows it; the loaded object
	// then reports 0.5.
	float coeff = 0.f;
	old.serial(coeff);
	CMemStream in(true);
	in.fillFrom(old.buffer(), old.length());
	CPSFaceLookAt v1;
	v1.serial(in);
	EXPECT_FALSE(v1.hasIndependantSizes());
	EXPECT_FALSE(v1.getAlignOnMotion());
	EXPECT_FALSE(v1.getZAlign());
	EXPECT_FALSE(v1.isMultiTextureEnabled());
	EXPECT_FLOAT_EQ(v1.getMotionBlurThreshold(), 0.5f);
	{
		CAssertCounter asserts;
		v1.getSecondSize();
		EXPECT_EQ(lastAssertExpression(), "_IndependantSizes");
	}
}

// ---------------------------------------------------------------------------------------------
// Face

TEST_F(PSRenderersTest, FaceCornersBatchesAndSchemes)
{
	auto* face = new CPSFace;
	Loc->bind(face);
	addParticles(1000);
	face->setSize(0.5f);
	face->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 2u);
	EXPECT_EQ(draws()[0].Count, 800u);
	EXPECT_EQ(draws()[1].Count, 200u);
	// The corners lie on the basis axes, at distance size from the centre, unlike the look-at's,
	// which lie on the diagonals at size × √2.
	const CVector P(999, 0, 0), X(0.5f, 0, 0), Y(0, 0.5f, 0);
	const CVector c[4] = {P + X, P + Y, P - X, P - Y};
	expectQuad(draws()[1], 199, c);

	// N = 0 takes the basis scheme.
	CPlaneBasis tilted(CVector(1, 0, 0));
	face->setPlaneBasisScheme(new CTableScheme<CPlaneBasis>({tilted}));
	face->disableSharedRotations();
	float lo = 0, hi = 0;
	// With sharing off the count is 0, yet both speed bounds are still written, as the change from
	// 0 shows.
	EXPECT_EQ(face->getSharedRotations(lo, hi), 0u);
	EXPECT_FLOAT_EQ(lo, 3.1415927f);
	EXPECT_FLOAT_EQ(hi, 3.1415927f);
	Drv.clearLogs();
	face->step(PSBlendRender);
	const CVector Q(0, 0, 0);
	const CVector ct[4] = {Q + 0.5f * tilted.X, Q + 0.5f * tilted.Y, Q - 0.5f * tilted.X, Q - 0.5f * tilted.Y};
	expectQuad(draws()[0], 0, ct);
}

TEST_F(PSRenderersTest, FaceSharedRotations)
{
	auto* face = new CPSFace;
	Loc->bind(face);
	addParticles(5);
	// Equal lower and upper bounds fix the speed of the three rotations at exactly 1, leaving only
	// their axes to vary.
	face->hintRotateTheSame(3, 1.f, 1.f);
	ASSERT_EQ(face->getRotationConfigs().size(), 3u);
	// One index per slot of capacity, 4096 here and not 5, and the loop below requires even the
	// unused slots to hold a valid index.
	ASSERT_EQ(face->getConfigIndexes().size(), Loc->getMaxSize());
	for (const CPSFace::CRotationConfig& config : face->getRotationConfigs())
	{
		EXPECT_FLOAT_EQ(config.AngularSpeed, 1.f);
		EXPECT_NEAR(config.Axis.norm(), 1.f, 1e-5f);
	}
	for (uint32 index : face->getConfigIndexes())
		EXPECT_LT(index, 3u);
	// Deleting particle 1 moves the last one's index into its slot.
	const uint32 lastIndex = face->getConfigIndexes()[4];
	Loc->deleteElement(1);
	EXPECT_EQ(face->getConfigIndexes()[1], lastIndex);
	// A new particle draws its index.
	Loc->newElement(CVector(0, 0, 0));
	EXPECT_LT(face->getConfigIndexes()[4], 3u);
	// A step turns each basis about its axis; the particles draw their configuration's basis.
	const CPlaneBasis before = face->getRotationConfigs()[0].Basis;
	CParticleSystem::StepEllapsedTime = 0.5f;
	face->step(PSMotion);
	const CPSFace::CRotationConfig& turned = face->getRotationConfigs()[0];
	CQuat q;
	// Speed 1 over a step of 0.5 turns the basis by 0.5 radian.
	q.setAngleAxis(turned.Axis, 0.5f);
	CMatrix r;
	r.setRotFromQuat(q);
	const CVector n = r.mulVector(before.X ^ before.Y);
	// Compares the planes' normals only; how X and Y lie within the plane is left open.
	expectNear(turned.Basis.X ^ turned.Basis.Y, n.normed());
	face->setSize(1.f);
	face->step(PSBlendRender);
	ASSERT_EQ(draws().size(), 1u);
	const CPlaneBasis& b = face->getRotationConfigs()[face->getConfigIndexes()[2]].Basis;
	const CVector P = Loc->getPos()[2];
	const CVector c[4] = {P + b.X, P + b.Y, P - b.X, P - b.Y};
	expectQuad(draws()[0], 2, c);
	{
		CAssertCounter asserts;
		face->resize(65536);
		EXPECT_EQ(lastAssertExpression(), "size < (1 << 16)");
	}
	{
		// The face look-at names its capacity so.
		auto* lookAt = new CPSFaceLookAt;
		Loc->bind(lookAt);
		CAssertCounter asserts;
		lookAt->resize(65536);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(lastAssertExpression(), "capacity < (1 << 16)");
	}
}

TEST_F(PSRenderersTest, FaceRecords)
{
	CPSFace face;
	face.setSize(3.f);
	face.hintRotateTheSame(4, 0.5f, 2.f);
	const auto bytes = record(face);
	// The record holds the number of rotations and the speed range, not the rotations themselves.
	// Two loads therefore differ in their axes and still write the same bytes back.
	auto a = readBack<CPSFace>(bytes);
	auto b = readBack<CPSFace>(bytes);
	float lo = 0, hi = 0;
	EXPECT_EQ(a->getSharedRotations(lo, hi), 4u);
	EXPECT_FLOAT_EQ(lo, 0.5f);
	EXPECT_FLOAT_EQ(hi, 2.f);
	EXPECT_EQ(b->getSharedRotations(lo, hi), 4u);
	// Each load draws its own rotations.
	EXPECT_FALSE(a->getRotationConfigs()[0].Axis == b->getRotationConfigs()[0].Axis);
	EXPECT_EQ(record(*a), bytes);
	expectTruncationsRefused<CPSFace>(bytes);
	// A count past 65536 is refused.
	std::vector<uint8> corrupt = bytes;
	// The record ends with the count and the two speed bounds, four bytes each, so the count
	// starts 12 bytes before the end. Its length stays right, so the refusal comes from the value
	// and not from a short stream.
	const size_t countAt = corrupt.size() - 12;
	const uint32 huge = 70000;
	std::memcpy(corrupt.data() + countAt, &huge, 4);
	CMemStream in(true);
	in.fillFrom(corrupt.data(), uint32(corrupt.size()));
	CPSFace bad;
	EXPECT_THROW(bad.serial(in), EInvalidDataStream);
}

TEST_F(PSRenderersTest, RenderersComeFromTheRegistry)
{
	for (const char* name : {"CPSDot", "CPSFace", "CPSFaceLookAt"})
	{
		SCOPED_TRACE(name);
		std::unique_ptr<IClassable> obj(CClassRegistry::create(name));
		ASSERT_NE(obj, nullptr);
		// The name an object reports must be the one the registry creates it by, so that a record
		// naming its class can be turned back into the same type.
		EXPECT_EQ(dynamic_cast<IStreamable*>(obj.get())->getClassName(), name);
	}
}

} // namespace
} // namespace VX3DTEST
