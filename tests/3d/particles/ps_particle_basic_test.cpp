// The scheme interface (type names, base defaults, binary-operator ranges, plane bases), the
// renderer base (records, auto-LOD step, editor icon), the particle material and the value
// mix-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ps_doubles.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/texture_mem.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// A scheme that records the element calls it is given.
template <class T> class CRecordingScheme : public CTableScheme<T>
{
public:
	// The base table starts empty; calls land in the caller's log, and a null log makes the scheme
	// silent. The memory flag is fixed here, and it decides whether element calls reach the scheme
	// at all.
	explicit CRecordingScheme(bool memory, std::vector<std::string>* log = nullptr)
	    : CTableScheme<T>(std::vector<T>{}), Log(log)
	{
		this->_HasMemory = memory;
	}
	// The copy keeps the memory flag but not the log, so calls made on a clone leave no entries.
	CPSAttribMakerBase* clone() const override { return new CRecordingScheme(this->_HasMemory); }
	std::string getClassName() override { return "CRecordingScheme"; }
	// Replaces the base version, which asserts for a scheme without memory, so these schemes can
	// take element calls freely.
	void resize(uint32 capacity, uint32 size) override
	{
		if (Log)
			Log->push_back("resize " + std::to_string(capacity) + " " + std::to_string(size));
	}
	void newElement(const CPSEmitterState&) override
	{
		if (Log)
			Log->push_back("new");
	}
	void deleteElement(uint32 index) override
	{
		if (Log)
			Log->push_back("delete " + std::to_string(index));
	}
	// Borrowed from the test; null turns recording off.
	std::vector<std::string>* Log;
};

// A renderer with every value mix-in and a material.
class CMixedRenderer : public CPSParticle,
                       public CPSColoredParticle,
                       public CPSSizedParticle,
                       public CPSRotated2DParticle,
                       public CPSRotated3DPlaneParticle,
                       public CPSMaterial
{
public:
	std::string getClassName() override { return "CMixedRenderer"; }
	// This and the opaque answer are always opposites, so flipping Transparent moves the renderer
	// from one render pass to the other.
	bool hasTransparentFaces() override { return Transparent; }
	bool hasOpaqueFaces() override { return !Transparent; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return true; }
	uint32 getNumWantedTris() const override { return 0; }
	float getZBias() const override { return _Mat.getZBias(); }
	void draw(bool opaque) override { Draws.push_back(opaque); }
	void showTool() override { ++Tools; }
	// The three element calls stop here: the mix-ins' schemes hear nothing from the located, and
	// tests call functions such as newColorElement themselves.
	void newElement(const CPSEmitterState&) override {}
	void deleteElement(uint32) override {}
	void resize(uint32) override {}

	// The mix-ins reach the located through these getters, for example to size a newly set scheme.
	// They return null while the renderer is unbound.
	CPSLocated* getColorOwner() override { return _Owner; }
	CPSLocated* getSizeOwner() override { return _Owner; }
	CPSLocated* getAngle2DOwner() override { return _Owner; }
	CPSLocated* getPlaneBasisOwner() override { return _Owner; }
	void updateMaterialForColor() override { ++ColorUpdates; }

	bool Transparent = true;
	std::vector<bool> Draws;
	int Tools = 0;
	// Goes up once for a new colour scheme and once for a constant colour, which is how the tests
	// see that both paths refresh the material.
	int ColorUpdates = 0;
};

// A renderer that leaves its per-particle state to the tables it registers: the colour and
// angle of its mix-ins, then one of its own.
class CTabledRenderer : public CMixedRenderer
{
public:
	struct COwnTable : public IPSInstanceTable
	{
		void newElement(const CPSEmitterState&, CPSLocated* owner) override { note("own new", owner); }
		void deleteElement(uint32 index, CPSLocated* owner) override
		{
			note("own delete " + std::to_string(index), owner);
		}
		void resize(uint32 capacity, CPSLocated* owner) override
		{
			note("own resize " + std::to_string(capacity), owner);
		}
		// Adds the owner's particle count at the moment of the call, so the log shows whether a
		// table is told before or after the located changes that count. A null owner is written as
		// 0.
		void note(const std::string& what, CPSLocated* owner)
		{
			Log->push_back(what + " of " + std::to_string(owner ? owner->getSize() : 0));
		}
		std::vector<std::string>* Log = nullptr;
	};

	// The order of registration is the order in which the tables are later called: colour, angle,
	// then Own. Own gets its log first, since note uses the pointer without checking it.
	explicit CTabledRenderer(std::vector<std::string>& log)
	{
		Own.Log = &log;
		registerColorTable(*this);
		registerAngle2DTable(*this);
		registerInstanceTable(Own);
	}
	// CMixedRenderer empties these three functions, so they are sent back to CPSParticle, whose
	// versions walk the registered tables. Without them the log would stay empty.
	void newElement(const CPSEmitterState& info) override { CPSParticle::newElement(info); }
	void deleteElement(uint32 index) override { CPSParticle::deleteElement(index); }
	void resize(uint32 size) override { CPSParticle::resize(size); }

	COwnTable Own;
};

// The size mix-in's record.
std::vector<uint8> writeBytesOf(CMixedRenderer& r)
{
	// A default stream writes; streams made with true, as further down, read.
	CMemStream out;
	r.serialSizeScheme(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

// A plane-basis scheme under a registered name.
class CStoredBasisScheme : public CRecordingScheme<CPlaneBasis>
{
public:
	CStoredBasisScheme() : CRecordingScheme<CPlaneBasis>(false) {}
	// Must equal the name given to the class registry in MixInRecords, because the stored record
	// carries this name and the read creates the object from it.
	std::string getClassName() override { return "CPSTestPlaneScheme"; }
};

class PSParticleBasicTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		// RotationTable reads the shared table directly, so it has to be filled before a test body
		// runs.
		CPSRotated2DParticle::initRotTable();
	}
};

// ---------------------------------------------------------------------------------------------
// Schemes

TEST_F(PSParticleBasicTest, SchemeTypeNamesAndBaseDefaults)
{
	CTableScheme<float> f({});
	CTableScheme<uint32> u({});
	CTableScheme<sint32> s({});
	CTableScheme<CRGBA> c({});
	CTableScheme<CPlaneBasis> b({});
	// The names are not the C++ ones: uint32 answers "int32", while sint32 has no name of its own
	// and falls back to "UNKNOWN".
	EXPECT_STREQ(f.getTypeName(), "float");
	EXPECT_STREQ(u.getTypeName(), "int32");
	EXPECT_STREQ(s.getTypeName(), "UNKNOWN");
	EXPECT_STREQ(c.getTypeName(), "CRGBA");
	EXPECT_STREQ(b.getTypeName(), "CPlaneBasis");

	EXPECT_FALSE(f.hasMemory());
	EXPECT_FALSE(f.hasInputChoice());
	EXPECT_FALSE(f.supportsClamping());
	// A scheme without these features ignores the setters silently, with no assertion: clamping
	// stays off and the input stays InputDate.
	f.setClamping(true);
	EXPECT_FALSE(f.getClamping());
	f.setInput(CPSInputSource{CPSInputSource::InputSpeed, 2});
	EXPECT_EQ(f.getInput().Kind, CPSInputSource::InputDate);
	EXPECT_FLOAT_EQ(f.getNbCycles(), 1.f);

	// The operations a scheme without memory does not support report and do nothing.
	struct CCall
	{
		const char* Expression;
		std::function<void()> Call;
	};
	CPSEmitterState state;
	// Pairs the assertion text with the call that must raise it. The calls are lambdas so that
	// they run inside the loop, after the counter exists. The cast in the first row makes the
	// lookup of get start in the base class.
	const CCall calls[] = {
	    {"0", [&] { EXPECT_EQ(static_cast<CPSAttribMaker<float>&>(f).get(0.5f), 0.f); }},
	    {"false", [&] { f.newElement(state); }},
	    {"false", [&] { f.deleteElement(0); }},
	    {"false", [&] { f.resize(8, 2); }},
	    {"nbCycles >= 0", [&] { f.setNbCycles(-1.f); }},
	};
	for (const CCall& call : calls)
	{
		// A new counter for each row, so a count of 1 belongs to this call alone.
		VXTEST::CAssertCounter asserts;
		call.Call();
		EXPECT_EQ(asserts.count(), 1u) << call.Expression;
		EXPECT_EQ(VXTEST::lastAssertExpression(), call.Expression);
	}

	// Version 1 and the number of cycles; a negative count read back is refused.
	f.setNbCycles(2.5f);
	CMemStream out;
	// The qualified call writes the base part alone: a version byte of 1, then the cycles as a
	// little-endian float. 2.5 is 0x40200000, hence 00 00 20 40 in the expected bytes.
	f.CPSAttribMaker<float>::serial(out);
	EXPECT_EQ(std::vector<uint8>(out.buffer(), out.buffer() + out.length()), (std::vector<uint8>{1, 0, 0, 0x20, 0x40}));
	auto readBase = [](CTableScheme<float>& scheme, std::vector<uint8> bytes)
	{
		CMemStream in(true);
		in.fillFrom(bytes.data(), uint32(bytes.size()));
		scheme.CPSAttribMaker<float>::serial(in);
	};
	CTableScheme<float> back({});
	readBase(back, {1, 0, 0, 0x20, 0x40});
	EXPECT_FLOAT_EQ(back.getNbCycles(), 2.5f);
	// 00 00 80 bf is -1, so the read refuses what the setter merely asserts on. The record after
	// it stops two bytes into the float.
	EXPECT_THROW(readBase(back, {1, 0, 0, 0x80, 0xbf}), EStream);
	EXPECT_THROW(readBase(back, {1, 0, 0}), EStream);
}

TEST_F(PSParticleBasicTest, BinaryOperatorRanges)
{
	struct CRow
	{
		uint32 Op;
		float Min0, Max0, Min1, Max1, Min, Max;
	};
	// Arguments [-2, 3] and [-1, 4].
	const CRow signedRows[] = {
	    {CPSBinOp::selectArg1, -2, 3, -1, 4, -2, 3}, {CPSBinOp::selectArg2, -2, 3, -1, 4, -1, 4},
	    {CPSBinOp::modulate, -2, 3, -1, 4, -8, 12},  {CPSBinOp::add, -2, 3, -1, 4, -3, 7},
	    {CPSBinOp::subtract, -2, 3, -1, 4, -6, 4},
	};
	// The range ends come from combining argument ends. Modulate takes the extremes of 2, -8, -3
	// and 12, giving [-8, 12]; subtract gives -2 - 4 = -6 and 3 - (-1) = 4. The bounds are whole
	// numbers, so the same rows serve float and sint32.
	for (const CRow& r : signedRows)
	{
		SCOPED_TRACE(r.Op);
		EXPECT_FLOAT_EQ(psBinOpMinValue<float>(r.Op, r.Min0, r.Max0, r.Min1, r.Max1), r.Min);
		EXPECT_FLOAT_EQ(psBinOpMaxValue<float>(r.Op, r.Min0, r.Max0, r.Min1, r.Max1), r.Max);
		EXPECT_EQ(psBinOpMinValue<sint32>(r.Op, sint32(r.Min0), sint32(r.Max0), sint32(r.Min1), sint32(r.Max1)),
		          sint32(r.Min));
		EXPECT_EQ(psBinOpMaxValue<sint32>(r.Op, sint32(r.Min0), sint32(r.Max0), sint32(r.Min1), sint32(r.Max1)),
		          sint32(r.Max));
	}
	// Unsigned: a subtraction never wraps below 0; modulate takes the ends.
	struct CUnsignedRow
	{
		uint32 Op, Min0, Max0, Min1, Max1, Min, Max;
	};
	// Subtract pairs the lowest first argument with the highest second: 2 - 5 stops at 0 and 8 - 5
	// gives 3, while the top is 10 - 1 = 9. With [2, 3] and [4, 5] both ends stop at 0.
	const CUnsignedRow unsignedRows[] = {
	    {CPSBinOp::subtract, 2, 10, 1, 5, 0, 9}, {CPSBinOp::subtract, 8, 10, 1, 5, 3, 9},
	    {CPSBinOp::subtract, 2, 3, 4, 5, 0, 0},  {CPSBinOp::modulate, 2, 3, 4, 5, 8, 15},
	    {CPSBinOp::add, 2, 3, 4, 5, 6, 8},
	};
	for (const CUnsignedRow& r : unsignedRows)
	{
		SCOPED_TRACE(r.Op);
		EXPECT_EQ(psBinOpMinValue<uint32>(r.Op, r.Min0, r.Max0, r.Min1, r.Max1), r.Min);
		EXPECT_EQ(psBinOpMaxValue<uint32>(r.Op, r.Min0, r.Max0, r.Min1, r.Max1), r.Max);
	}
	// 5 and 7 are not operators these functions handle: the result is 0 in the requested type, and
	// the two calls raise two assertions.
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(psBinOpMinValue<float>(5, 1, 2, 3, 4), 0.f);
	EXPECT_EQ(psBinOpMaxValue<uint32>(7, 1, 2, 3, 4), 0u);
	EXPECT_EQ(asserts.count(), 2u);
}

TEST_F(PSParticleBasicTest, PlaneBasisFromANormal)
{
	const CPlaneBasis z(CVector(0, 0, 1));
	// The fixed cases fit X = normal cross helper axis, then Y = normal cross X. Here (0, 0, 1)
	// with helper (1, 0, 0) gives (0, 1, 0) and then (-1, 0, 0).
	EXPECT_NEAR((z.X - CVector(0, 1, 0)).norm(), 0.f, 1e-6f);
	EXPECT_NEAR((z.Y - CVector(-1, 0, 0)).norm(), 0.f, 1e-6f);
	for (const CVector& n : {CVector(1, 0, 0), CVector(0, 1, 0), CVector(1, 2, 3), CVector(-0.3f, 0.f, 5.f)})
	{
		// Some of the normals are not of unit length, such as (1, 2, 3), so the test normalizes a
		// copy of its own for the perpendicularity checks. The product of two vectors is their dot
		// product.
		CVector k = n;
		k.normalize();
		const CPlaneBasis b(n);
		EXPECT_NEAR(b.X.norm(), 1.f, 1e-5f);
		EXPECT_NEAR(b.Y.norm(), 1.f, 1e-5f);
		EXPECT_NEAR(b.X * b.Y, 0.f, 1e-5f);
		EXPECT_NEAR(b.X * k, 0.f, 1e-5f);
		EXPECT_NEAR(b.Y * k, 0.f, 1e-5f);
	}
	// From (1, 0, 0) the helper axis is (0, 1, 0).
	const CPlaneBasis x(CVector(1, 0, 0));
	EXPECT_NEAR((x.X - CVector(0, 0, 1)).norm(), 0.f, 1e-6f);
	EXPECT_NEAR((x.Y - CVector(0, -1, 0)).norm(), 0.f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Renderer base

TEST_F(PSParticleBasicTest, ParticleRecordVersions)
{
	CMixedRenderer r;
	r.enableGlobalColorLighting(true);
	r.disableAutoLOD(true);
	// The cast selects the CPSParticle record, since the renderer also inherits the serializable
	// CPSMaterial.
	std::vector<uint8> v3 = writeBytes(static_cast<CPSParticle&>(r));
	ASSERT_EQ(v3[0], 3);
	CMixedRenderer back;
	readBytes(static_cast<CPSParticle&>(back), v3);
	EXPECT_TRUE(back.usesGlobalColorLighting());
	EXPECT_TRUE(back.isAutoLODDisabled());
	// Version 2 holds the auto-LOD switch only, version 1 neither.
	std::vector<uint8> v2(v3.begin(), v3.end() - 2);
	// The two switches are the last two bytes of version 3. Both were cut off above, and the
	// single byte put back is the auto-LOD switch, set.
	v2.push_back(1);
	v2[0] = 2;
	CMixedRenderer two;
	readBytes(static_cast<CPSParticle&>(two), v2);
	EXPECT_FALSE(two.usesGlobalColorLighting());
	EXPECT_TRUE(two.isAutoLODDisabled());
	std::vector<uint8> v1(v3.begin(), v3.end() - 2);
	// The body now ends where the switches began, so the version byte has to say 1 or the read
	// would run past the end.
	v1[0] = 1;
	CMixedRenderer one;
	readBytes(static_cast<CPSParticle&>(one), v1);
	EXPECT_FALSE(one.usesGlobalColorLighting() || one.isAutoLODDisabled());
	// Truncated.
	EXPECT_THROW(readBytes(static_cast<CPSParticle&>(one), std::vector<uint8>(v3.begin(), v3.end() - 1)), EStream);
	// Its located is read before it: a new one in its place would be made by nobody's read.
	ASSERT_EQ(v3[1], 4);
	std::vector<uint8> owned = v3;
	// r is bound to nothing, so its record names no located. This byte turns that into a reference
	// to a new one; the read throws and one still has no owner.
	owned[2] = 1;
	EXPECT_THROW(readBytes(static_cast<CPSParticle&>(one), owned), EInvalidDataStream);
	EXPECT_EQ(one.getOwner(), nullptr);
}

TEST_F(PSParticleBasicTest, PassesReachDrawAndTheTool)
{
	CMixedRenderer r;
	r.step(PSBlendRender);
	r.step(PSSolidRender);
	r.step(PSMotion);
	r.Transparent = false;
	r.step(PSSolidRender);
	r.step(PSToolRender);
	// The blend pass reached draw with false while the renderer was transparent, and the last
	// solid pass with true once it was opaque. The solid pass before that and the motion pass drew
	// nothing.
	EXPECT_EQ(r.Draws, (std::vector<bool>{false, true}));
	EXPECT_EQ(r.Tools, 1);
}

TEST_F(PSParticleBasicTest, AutoLODStep)
{
	struct CRow
	{
		const char* Name;
		uint32 Particles;
		bool AutoLOD, Sharable, Skip, Disabled;
		float Dist;
		uint32 Exponent;
		// Step is 16.16 fixed point: 0x10000 advances by one particle and 0x40000 by four. Count
		// is how many are drawn.
		uint32 Step, Count;
	};
	// The distances are read against a view limit of 100 and a start at 50. At 75 the ratio is (1
	// - 0.75) / (1 - 0.5) = 0.5, and exponent 2 makes it 0.25, so 25 of 100. At 99 it is 0.02, and
	// 3 particles would round to none, so one is kept.
	const CRow rows[] = {
	    {"LOD off", 100, false, true, true, false, 75, 2, 0x10000, 100},
	    {"not sharable", 100, true, false, true, false, 75, 2, 0x10000, 100},
	    {"renderer opts out", 100, true, true, true, true, 75, 2, 0x10000, 100},
	    {"before the start distance", 100, true, true, true, false, 50, 2, 0x10000, 100},
	    {"quarter, skipping", 100, true, true, true, false, 75, 2, 0x40000, 25},
	    {"quarter, first ones", 100, true, true, false, false, 75, 2, 0x10000, 25},
	    {"at least one", 3, true, true, true, false, 99, 1, 0x30000, 1},
	    {"no particles", 0, true, true, true, false, 75, 2, 0x10000, 0},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		CParticleSystem ps;
		auto* loc = new CPSLocated;
		ps.attach(loc);
		// The capacity comes before the particles: 128 leaves room for the largest row, 100.
		loc->resize(128);
		auto* r = new CMixedRenderer;
		loc->bind(r);
		for (uint32 k = 0; k < row.Particles; ++k)
			loc->newElement(CVector(0, 0, 0));
		ps.setMaxViewDist(100.f);
		ps.enableAutoLOD(row.AutoLOD);
		ps.enableSharing(row.Sharable);
		ps.setupAutoLOD(0.5f, uint8(row.Exponent));
		ps.setAutoLODMode(row.Skip);
		r->disableAutoLOD(row.Disabled);
		CMatrix sys;
		sys.setPos(CVector(0, row.Dist, 0));
		ps.setSysMat(&sys);
		ps.setViewMatrix(CMatrix());
		// Called after the limits and both matrices are set, since the ratio depends on them. The
		// view matrix is the identity, so the system lies Dist away from the viewer.
		ps.updateLODRatio();
		uint32 step = 0, count = 0;
		r->computeSrcStep(step, count);
		EXPECT_EQ(step, row.Step);
		EXPECT_EQ(count, row.Count);
		// sys is declared after ps and destroyed before it, so the pointer is taken back while it
		// is still valid.
		ps.setSysMat(nullptr);
	}
}

// ---------------------------------------------------------------------------------------------
// Material

TEST_F(PSParticleBasicTest, BlendingModes)
{
	CPSMaterial m;
	EXPECT_EQ(m.getBlendingMode(), CPSMaterial::add);
	EXPECT_FALSE(m.getMaterial().getZWrite());
	struct CRow
	{
		CPSMaterial::TBlendingMode Mode;
		bool Blend, ZWrite, AlphaTest;
		CMaterial::TBlend Src, Dst;
	};
	// The order of rows matters because one material goes through all of them. Alpha test leaves
	// the blend factors alone, so the last row expects those set by the alphaBlend row just before
	// it.
	const CRow rows[] = {
	    {CPSMaterial::add, true, false, false, CMaterial::BlendOne, CMaterial::BlendOne},
	    {CPSMaterial::modulate, true, false, false, CMaterial::BlendZero, CMaterial::BlendSrcColor},
	    {CPSMaterial::alphaBlend, true, false, false, CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha},
	    {CPSMaterial::alphaTest, false, true, true, CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Mode);
		m.setBlendingMode(row.Mode);
		EXPECT_EQ(m.getBlendingMode(), row.Mode);
		const CMaterial& mat = m.getMaterial();
		EXPECT_EQ(mat.getBlend(), row.Blend);
		EXPECT_EQ(mat.getZWrite(), row.ZWrite);
		EXPECT_EQ(mat.getAlphaTest(), row.AlphaTest);
		// Alpha test keeps the factors of the mode before it.
		EXPECT_EQ(mat.getSrcBlend(), row.Src);
		EXPECT_EQ(mat.getDstBlend(), row.Dst);
		// The mode survives a record.
		CPSMaterial back;
		readBytes(back, writeBytes(m));
		EXPECT_EQ(back.getBlendingMode(), row.Mode);
	}
	m.enableZTest(false);
	// The depth test is switched through the comparison function: off means ZAlways, on means
	// ZLess.
	EXPECT_EQ(m.getMaterial().getZFunc(), CMaterial::ZAlways);
	EXPECT_FALSE(m.isZTestEnabled());
	m.enableZTest(true);
	EXPECT_EQ(m.getMaterial().getZFunc(), CMaterial::ZLess);
	// A pair of factors of no mode.
	m.getMaterial().setBlend(true);
	m.getMaterial().setBlendFunc(CMaterial::BlendOne, CMaterial::BlendZero);
	VXTEST::CAssertCounter asserts;
	// One and Zero with blending on match no mode, so the getter asserts and falls back to
	// alphaTest.
	EXPECT_EQ(m.getBlendingMode(), CPSMaterial::alphaTest);
	EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(PSParticleBasicTest, MaterialRecords)
{
	struct CRow
	{
		const char* Name;
		std::vector<uint8> Bytes;
		CPSMaterial::TBlendingMode Mode;
		bool ZTest;
		float Bias;
	};
	// A record is a version byte, the mode as four little-endian bytes, then the extras. Version 1
	// has none, version 2 adds a depth-test byte, and in version 3 that byte holds flags: 3
	// announces both the depth test and a bias, here 00 00 80 3f, which is 1.
	const CRow rows[] = {
	    {"version 1", {1, 2, 0, 0, 0}, CPSMaterial::alphaBlend, true, 0.f},
	    {"version 2", {2, 1, 0, 0, 0, 0}, CPSMaterial::modulate, false, 0.f},
	    {"version 3, nothing else", {3, 3, 0, 0, 0, 0}, CPSMaterial::alphaTest, false, 0.f},
	    {"version 3, depth test and bias", {3, 0, 0, 0, 0, 3, 0, 0, 0x80, 0x3f}, CPSMaterial::add, true, 1.f},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		CPSMaterial m;
		// Turned on beforehand, so a row that expects false shows that the read itself switched
		// the test off.
		m.enableZTest(true);
		readBytes(m, row.Bytes);
		EXPECT_EQ(m.getBlendingMode(), row.Mode);
		EXPECT_EQ(m.isZTestEnabled(), row.ZTest);
		EXPECT_FLOAT_EQ(m.getMaterial().getZBias(), row.Bias);
		// Writing always produces version 3, so older records cannot come back byte for byte.
		if (row.Bytes[0] == 3)
		{
			EXPECT_EQ(writeBytes(m), row.Bytes);
		}
		// Truncated.
		EXPECT_THROW(readBytes(m, std::vector<uint8>(row.Bytes.begin(), row.Bytes.end() - 1)), EStream);
	}
	// A mode outside the four is refused.
	CPSMaterial m;
	// The modes run from 0 to 3, so 4 is the first value past them. The next line checks the same
	// limit in a version 1 record, with all bits set.
	EXPECT_THROW(readBytes(m, {3, 4, 0, 0, 0, 0}), EStream);
	EXPECT_THROW(readBytes(m, {1, 0xff, 0xff, 0xff, 0xff}), EStream);
}

TEST_F(PSParticleBasicTest, TexturedStagesAndConstantColor)
{
	CPSMaterial m;
	// Held in a smart pointer so that it can be compared with stage 0 afterwards.
	CSmartPtr<ITexture> own = new CTextureMem;
	m.getMaterial().setTexture(0, own);
	m.getMaterial().setTexture(3, new CTextureMem);
	// Two stages are forced: stage 0 keeps its own texture, empty stage 1 gets the shared white
	// pixel, and the stages above are cleared, including the texture put in stage 3.
	m.forceTexturedMaterialStages(2);
	ITexture* white = CTextureMem::getWhitePixelTexture();
	ASSERT_NE(white, nullptr);
	EXPECT_EQ(white->getShareName(), "#WhitePix1x1");
	EXPECT_EQ(m.getMaterial().getTexture(0), own);
	EXPECT_EQ(m.getMaterial().getTexture(1), white);
	EXPECT_EQ(m.getMaterial().getTexture(2), nullptr);
	EXPECT_EQ(m.getMaterial().getTexture(3), nullptr);

	CPSMaterial c;
	c.forceModulateConstantColor(true, CRGBA(10, 20, 30, 40));
	EXPECT_EQ(c.getMaterial().getTexture(0), white);
	EXPECT_EQ(c.getMaterial().getTexture(1), white);
	// A material set up by hand for comparison: stage 1 multiplies the previous stage's result by
	// the constant, for colour and alpha alike. The white pixel just fills the stage and is no
	// operand.
	CMaterial expected;
	expected.texConstantColor(1, CRGBA(10, 20, 30, 40));
	expected.texEnvOpRGB(1, CMaterial::Modulate);
	expected.texEnvOpAlpha(1, CMaterial::Modulate);
	expected.texEnvArg0RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	expected.texEnvArg1RGB(1, CMaterial::Constant, CMaterial::SrcColor);
	expected.texEnvArg0Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);
	expected.texEnvArg1Alpha(1, CMaterial::Constant, CMaterial::SrcAlpha);
	EXPECT_EQ(c.getMaterial().getTexEnvMode(1), expected.getTexEnvMode(1));
	// Switching it off removes the texture from stage 1.
	c.forceModulateConstantColor(false);
	EXPECT_EQ(c.getMaterial().getTexture(1), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Value mix-ins

TEST_F(PSParticleBasicTest, LocatedWalksTheRegisteredTables)
{
	CParticleSystem ps;
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(8);
	std::vector<std::string> log;
	auto* r = new CTabledRenderer(log);
	loc->bind(r);
	r->setColorScheme(new CRecordingScheme<CRGBA>(true, &log));
	r->setAngle2DScheme(new CRecordingScheme<float>(true, &log));
	// The renderer is already bound, so each setter resized its scheme at once. Those entries are
	// dropped here.
	log.clear();

	// In registration order, with the owner as it stands at each call.
	loc->newElement(CVector(0, 0, 0));
	loc->newElement(CVector(1, 0, 0));
	// The tables are told before the located counts the new particle, so the first call sees 0 and
	// the second sees 1.
	EXPECT_EQ(log, (std::vector<std::string>{"new", "new", "own new of 0", "new", "new", "own new of 1"}));
	log.clear();
	loc->deleteElement(0);
	// Deletion works the same way: the count is still 2 while the tables are called.
	EXPECT_EQ(log, (std::vector<std::string>{"delete 0", "delete 0", "own delete 0 of 2"}));
	log.clear();
	loc->resize(16);
	EXPECT_EQ(log, (std::vector<std::string>{"resize 16 1", "resize 16 1", "own resize 16 of 1"}));

	// A capacity past the 16-bit indexes reaches no table, and asserts once.
	log.clear();
	VXTEST::CAssertCounter asserts;
	// 65536 is one past the largest 16-bit value. The check stands before the walk over the
	// tables, so there is one assertion, not three.
	r->resize(1 << 16);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "size < (1 << 16)");
	EXPECT_TRUE(log.empty());
}

TEST_F(PSParticleBasicTest, SchemesFollowTheLocated)
{
	CParticleSystem ps;
	auto* loc = new CPSLocated;
	ps.attach(loc);
	loc->resize(64);
	auto* r = new CMixedRenderer;
	loc->bind(r);
	for (int k = 0; k < 10; ++k)
		loc->newElement(CVector(0, 0, 0));

	std::vector<std::string> log;
	r->setColorScheme(new CRecordingScheme<CRGBA>(true, &log));
	// Setting a scheme with memory sizes it at once to the located's capacity of 64 and its 10
	// live particles.
	EXPECT_EQ(log, (std::vector<std::string>{"resize 64 10"}));
	EXPECT_EQ(r->ColorUpdates, 1);
	log.clear();
	r->setSizeScheme(new CRecordingScheme<float>(false, &log));
	r->setAngle2DScheme(new CRecordingScheme<float>(true, &log));
	r->setPlaneBasisScheme(new CRecordingScheme<CPlaneBasis>(true, &log));
	// Two entries for three setters: the size scheme has no memory and is left out.
	EXPECT_EQ(log, (std::vector<std::string>{"resize 64 10", "resize 64 10"}));

	// Element calls reach schemes with memory only.
	log.clear();
	CPSEmitterState state;
	r->newColorElement(state);
	r->newSizeElement(state);
	r->deleteAngle2DElement(3);
	r->resizePlaneBasis(65535);
	r->resizeSize(100);
	// The two size calls leave no trace. 65535 is the largest capacity accepted, and the 10 beside
	// it is the owner's current count, not an argument of the call.
	EXPECT_EQ(log, (std::vector<std::string>{"new", "delete 3", "resize 65535 10"}));
	{
		log.clear();
		VXTEST::CAssertCounter asserts;
		r->resizeColor(65536);
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "size < (1 << 16)");
		EXPECT_TRUE(log.empty());
	}

	// A constant drops the scheme.
	r->setColor(CRGBA(1, 2, 3, 4));
	EXPECT_EQ(r->getColorScheme(), nullptr);
	EXPECT_EQ(r->ColorUpdates, 2);
	r->setSize(2.f);
	EXPECT_EQ(r->getSizeScheme(), nullptr);
	// Version 1, a 0 for no scheme, then the constant: 2 is 0x40000000, stored as 00 00 00 40.
	EXPECT_EQ(writeBytesOf(*r), (std::vector<uint8>{1, 0, 0, 0, 0, 0x40}));
	{
		// One counter spans the four setters, and after each the last expression is checked, so
		// the assertions are told apart by their text.
		VXTEST::CAssertCounter asserts;
		r->setColorScheme(nullptr);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "col");
		r->setSizeScheme(nullptr);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "size != NULL");
		r->setAngle2DScheme(nullptr);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "angle2DScheme");
		r->setPlaneBasisScheme(nullptr);
		EXPECT_EQ(VXTEST::lastAssertExpression(), "basisMaker");
		EXPECT_EQ(asserts.count(), 4u);
	}
}

TEST_F(PSParticleBasicTest, MixInRecords)
{
	registerSerial3d();
	// A static initializer runs once per process, so repeating the test does not register the
	// class again.
	static const bool registered = []
	{
		CClassRegistry::registerClass(
		    "CPSTestPlaneScheme", []() -> IClassable* { return new CStoredBasisScheme; },
		    typeid(CStoredBasisScheme).name());
		return true;
	}();
	(void)registered;
	CMixedRenderer r;
	// Constants.
	r.setColor(CRGBA(1, 2, 3, 4));
	r.setAngle2D(64.f);
	CPlaneBasis basis(CVector(1, 0, 0));
	r.setPlaneBasis(basis);
	CMemStream out;
	r.serialColorScheme(out);
	r.serialAngle2DScheme(out);
	r.serialPlaneBasisScheme(out);
	const std::vector<uint8> constants(out.buffer(), out.buffer() + out.length());
	// Colour and angle take 6 bytes each: version, scheme flag and four bytes of value. The last
	// 24 bytes are the two vectors of the plane basis, three floats each.
	EXPECT_EQ(constants.size(), 6u + 6u + 1u + 8u + 24u);
	CMixedRenderer back;
	CMemStream in(true);
	in.fillFrom(constants.data(), uint32(constants.size()));
	// The three records lie back to back in one stream without markers, so they must be read in
	// the order they were written.
	back.serialColorScheme(in);
	back.serialAngle2DScheme(in);
	back.serialPlaneBasisScheme(in);
	EXPECT_EQ(back.getColor(), CRGBA(1, 2, 3, 4));
	EXPECT_FLOAT_EQ(back.getAngle2D(), 64.f);
	EXPECT_EQ(back.getPlaneBasis(), basis);

	// A plane-basis scheme read back leaves the constant as it was.
	CMixedRenderer withScheme;
	withScheme.setPlaneBasisScheme(new CStoredBasisScheme);
	CMemStream s;
	withScheme.serialPlaneBasisScheme(s);
	const std::vector<uint8> bytes(s.buffer(), s.buffer() + s.length());
	CMixedRenderer reader;
	// Given a basis other than the default beforehand, so the check below can tell an untouched
	// constant from an overwritten one.
	reader.setPlaneBasis(basis);
	CMemStream sin(true);
	sin.fillFrom(bytes.data(), uint32(bytes.size()));
	reader.serialPlaneBasisScheme(sin);
	EXPECT_NE(dynamic_cast<CStoredBasisScheme*>(reader.getPlaneBasisScheme()), nullptr);
	EXPECT_EQ(reader.getPlaneBasis(), basis);
	// A wrong class where a scheme is expected is refused.
	std::vector<uint8> damaged = bytes;
	const std::string name = "CPSTestPlaneScheme";
	auto at = std::search(damaged.begin(), damaged.end(), name.begin(), name.end());
	ASSERT_NE(at, damaged.end());
	// Changes the first 'e' to make "CPSTXstPlaneScheme", which is not registered. The length
	// stays the same, so the rest of the record is still in place and the name alone makes the
	// read fail.
	at[4] = 'X';
	CMemStream din(true);
	din.fillFrom(damaged.data(), uint32(damaged.size()));
	EXPECT_THROW(reader.serialPlaneBasisScheme(din), VXMISC::Exception);
	// Truncated constants.
	CMemStream cut(true);
	// 8 bytes hold the whole 6-byte colour record and the first 2 of the angle record, so the
	// first read succeeds and the second runs out before its float.
	cut.fillFrom(constants.data(), 8);
	CMixedRenderer c;
	c.serialColorScheme(cut);
	EXPECT_THROW(c.serialAngle2DScheme(cut), EStream);
}

TEST_F(PSParticleBasicTest, RotationTable)
{
	// An entry is four floats, the x and y of two corners, and 256 entries make a full turn. Entry
	// 0 holds (-1, 1) and (1, 1); a quarter turn later, at entry 64, they are (-1, -1) and (-1,
	// 1).
	const float* t = CPSRotated2DParticle::getRotTable();
	const float e0[4] = {-1, 1, 1, 1};
	const float e64[4] = {-1, -1, -1, 1};
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_NEAR(t[k], e0[k], 1e-6f);
		EXPECT_NEAR(t[64 * 4 + k], e64[k], 1e-6f);
	}
	// Entry 32: an eighth of a turn.
	const float h = std::sqrt(2.f);
	// Turned by 45 degrees, (-1, 1) becomes (-h, 0) and (1, 1) becomes (0, h), where h is the
	// corners' distance from the centre.
	EXPECT_NEAR(t[32 * 4 + 0], -h, 1e-6f);
	EXPECT_NEAR(t[32 * 4 + 1], 0.f, 1e-6f);
	EXPECT_NEAR(t[32 * 4 + 3], h, 1e-6f);
}

} // namespace
} // namespace VX3DTEST
