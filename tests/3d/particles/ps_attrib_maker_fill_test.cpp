// The batch fills of the concrete schemes: which particle each value reads, how the input is
// prepared in each mode, and the blends of the float, integer, curve and colour schemes.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ps_scheme_fixture.h"
#include "test_support.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "win/clipboard.h"
#include "win/report_window.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

using K = CPSInputSource;

class PSFillTest : public CPSSchemeFixture
{
protected:
	// Particle p's input for the kind (positions along y for the LOD kinds).
	void setInput(K::TInputKind kind, uint32 p, float v)
	{
		Loc->getTime()[p] = v;
		Loc->getInvMass()[p] = v;
		Loc->getPos()[p] = kind == K::InputPosition ? CVector(v, 0, 0) : CVector(0, v, 0);
		Loc->getSpeed()[p] = CVector(0, 0, v);
	}
	// One value of the scheme for an input of particle 0.
	template <class T> T one(CPSAttribMaker<T>& s, K::TInputKind kind, float v, bool forceClamp = false)
	{
		s.setInput({kind, 0});
		setInput(kind, 0, v);
		T out{};
		s.make(Loc, 0, &out, sizeof(T), 1, false, 0x10000, forceClamp);
		return out;
	}
};

TEST_F(PSFillTest, WhichParticleEachValueReads)
{
	// Each particle's inverse mass is its index / 16.
	for (uint32 k = 0; k < 14; ++k)
		setInput(K::InputInverseMass, k, float(k) / 16.f);
	CPSFloatBlender s(0.f, 16.f);
	s.setInput({K::InputInverseMass, 0});
	struct CRow
	{
		uint32 First, Step;
		std::vector<float> Read;
	};
	const CRow rows[] = {
	    {3, 0x10000, {3, 4}},    {2, 0x18000, {3, 4, 6, 7, 9}}, {3, 0x8000, {1, 2, 2, 3, 3}},
	    {0, 0x10001, {0, 1, 2}}, {5, 0x10000, {5, 6, 7}},
	};
	for (const CRow& r : rows)
	{
		SCOPED_TRACE(testing::Message() << r.First << " step " << r.Step);
		std::vector<float> out(r.Read.size());
		s.make(Loc, r.First, out.data(), 4, uint32(out.size()), false, r.Step);
		EXPECT_EQ(out, r.Read);
	}
	// The length of a vector input.
	CPSFloatBlender norm(0.f, 1.f);
	norm.setInput({K::InputSpeed, 0});
	norm.setClamping(false);
	Loc->getSpeed()[0] = CVector(0.3f, 0.4f, 0);
	float v = 0.f;
	norm.make(Loc, 0, &v, 4, 1);
	EXPECT_FLOAT_EQ(v, 0.5f);
	// The lengths and dates themselves are not limited.
	const CVector p(3, 4, 0);
	EXPECT_EQ((CPSVectNormInputIterator{&p, &p}.get()), 5.f);
	const float date = 3.7f;
	EXPECT_EQ((CPSFloatInputIterator{&date, &date}.get()), 3.7f);
}

TEST_F(PSFillTest, InputPreparation)
{
	CPSFloatBlender s(0.f, 1.f);
	struct CRow
	{
		K::TInputKind Kind;
		float Input, NbCycles;
		bool Clamp, Forever;
		float Expected;
	};
	const CRow rows[] = {
	    {K::InputLOD, -0.25f, 1, false, false, 0.25f},
	    {K::InputSquareLOD, -0.25f, 1, false, false, 0.0625f},
	    {K::InputClampedLOD, -0.25f, 1, false, false, 1.f},
	    {K::InputClampedSquareLOD, -0.25f, 1, false, false, 1.f},
	    {K::InputLOD, 0.5f, 1, false, false, 0.5f},
	    {K::InputSquareLOD, 0.5f, 1, false, false, 0.25f},
	    {K::InputClampedLOD, 0.5f, 1, false, false, 0.5f},
	    {K::InputClampedSquareLOD, 0.5f, 1, false, false, 0.25f},
	    {K::InputLOD, 1.5f, 1, false, false, 1.f},
	    {K::InputSquareLOD, -2.f, 1, false, false, 1.f},
	    {K::InputClampedLOD, 1.5f, 1, false, false, 1.f},
	    {K::InputClampedSquareLOD, -2.f, 1, false, false, 1.f},
	    // A lasting particle's date may pass 1: wrapped.
	    {K::InputDate, 3.75f, 1, false, true, 0.75f},
	    {K::InputDate, 1.f, 0.5f, false, false, 0.5f},
	    {K::InputDate, 0.7f, 0.f, false, false, 0.f},
	    {K::InputDate, 0.75f, 2.f, false, false, 0.5f},
	    {K::InputDate, 0.75f, 2.f, true, false, 1.f},
	    {K::InputInverseMass, 1.f, 1.f, false, false, 0.f},
	    {K::InputInverseMass, -0.5f, 1.f, true, false, -0.5f},
	    {K::InputPosition, 2.5f, 1.f, true, false, 1.f},
	};
	for (const CRow& r : rows)
	{
		SCOPED_TRACE(testing::Message() << "kind " << r.Kind << " input " << r.Input << " cycles " << r.NbCycles);
		if (r.Forever)
			Loc->setLastForever();
		else
			Loc->setInitialLife(1.f);
		s.setNbCycles(r.NbCycles);
		s.setClamping(r.Clamp);
		EXPECT_EQ(one(s, r.Kind, r.Input), r.Expected);
	}
	// forceClamp clamps in make only.
	Loc->setInitialLife(1.f);
	s.setNbCycles(1.f);
	s.setClamping(false);
	EXPECT_EQ(one(s, K::InputInverseMass, 1.5f, true), 1.f);
	float four[4];
	s.make4(Loc, 0, four, 4, 1);
	EXPECT_EQ(four[3], 0.5f);
	// The user parameter, the same for every particle.
	Ps.setUserParam(1, 0.25f);
	CPSFloatBlender u(2.f, 6.f);
	u.setInput({K::InputUserParam, 1});
	float n[6];
	u.makeN(Loc, 0, n, 4, 2, 3);
	EXPECT_EQ(std::vector<float>(n, n + 6), std::vector<float>(6, 3.f));
	Ps.setUserParam(1, 0.f);
}

TEST_F(PSFillTest, ReplicatedLayouts)
{
	for (uint32 k = 0; k < 14; ++k)
		setInput(K::InputInverseMass, k, float(k) / 16.f);
	CPSFloatBlender s(0.f, 16.f);
	s.setInput({K::InputInverseMass, 0});
	// Two copies at stride 4: particle i at floats 2i and 2i + 1.
	float two[6];
	s.makeN(Loc, 0, two, 4, 3, 2);
	EXPECT_EQ(std::vector<float>(two, two + 6), std::vector<float>({0, 0, 1, 1, 2, 2}));
	// Three at stride 16 leave the bytes between; four copies equal the four-fold fill.
	std::vector<uint8> wide(3 * 2 * 16, 0xee);
	s.makeN(Loc, 1, wide.data(), 16, 2, 3);
	for (size_t b = 4; b < wide.size(); b += (b % 16 == 15) ? 5 : 1)
		EXPECT_EQ(wide[b], 0xee) << b;
	float f;
	std::memcpy(&f, &wide[5 * 16], 4);
	EXPECT_EQ(f, 2.f);
	float n4[8], f4[8];
	s.makeN(Loc, 2, n4, 4, 2, 4);
	s.make4(Loc, 2, f4, 4, 2);
	EXPECT_EQ(std::vector<float>(n4, n4 + 8), std::vector<float>(f4, f4 + 8));
	// Stride 0: every value lands on one slot, the last one stays.
	float last = -1.f;
	s.make(Loc, 0, &last, 0, 5);
	EXPECT_EQ(last, 4.f);
	// A single copy is reported, even for no particle, and writes nothing.
	VXTEST::CAssertCounter asserts;
	s.makeN(Loc, 0, two, 4, 0, 2);
	EXPECT_EQ(asserts.count(), 0u);
	s.makeN(Loc, 0, two, 4, 0, 1);
	s.makeN(Loc, 5, two, 4, 3, 1);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbReplicate > 1");
	EXPECT_EQ(two[0], 0.f);
}

// The generator's multiplier and its inverse modulo 2^32 (each Newton step doubles the bits
// that are right).
constexpr uint32 RandMultiplier = 214013u, RandIncrement = 2531011u;
constexpr uint32 randInverse()
{
	uint32 x = RandMultiplier;
	for (int k = 0; k < 5; ++k)
		x *= 2u - RandMultiplier * x;
	return x;
}
static_assert(RandMultiplier * randInverse() == 1u);

// Sets the draws of the engine's generator and counts them; the sequence is put back after.
class CScriptedDraws
{
public:
	CScriptedDraws() : _Saved(crtRandState()), _Mark(_Saved) {}
	~CScriptedDraws() { crtSrand(_Saved); }
	// The next draw gives v (0 to 32767): the state before the step that leaves v << 16.
	static void next(sint32 v) { crtSrand(((uint32(v) << 16) - RandIncrement) * randInverse()); }
	void mark() { _Mark = crtRandState(); }
	// The draws made since mark().
	uint32 count() const
	{
		CCrtRandom r(_Mark);
		for (uint32 n = 0; n < 100000; ++n, r.next())
			if (r.state() == crtRandState())
				return n;
		return ~0u;
	}

private:
	uint32 _Saved, _Mark;
};

TEST_F(PSFillTest, RandomInput)
{
	CScriptedDraws draws;
	// Through a clamped blender from 0 to 1 the value is the input: the draw over 32767.
	CPSFloatBlender s(0.f, 1.f);
	s.setInput({K::InputRandom, 0});
	s.setClamping(true);
	const sint32 drawn[] = {0, 16384, 32767};
	const float inputs[] = {0.f, 0.5000152587890625f, 1.f};
	for (size_t k = 0; k < 3; ++k)
	{
		CScriptedDraws::next(drawn[k]);
		float v = -1.f;
		s.make(Loc, 0, &v, 4, 1);
		EXPECT_EQ(v, inputs[k]) << drawn[k];
	}
	// The largest draw, not clamped, wraps to the start.
	s.setClamping(false);
	CScriptedDraws::next(32767);
	float v = -1.f;
	s.make(Loc, 0, &v, 4, 1);
	EXPECT_EQ(v, 0.f);
}

// One draw per particle whatever the copies, none for no particle; the largest draw gives the
// start when wrapped, the value at 1 when clamped.
template <class T> void checkRandomDraws(CPSAttribMaker<T>& s, CPSLocated* loc)
{
	CScriptedDraws draws;
	s.setInput({CPSInputSource::InputRandom, 0});
	s.setNbCycles(1.f);
	s.setClamping(false);
	std::vector<T> out(400);
	draws.mark();
	s.make4(loc, 0, out.data(), sizeof(T), 100);
	EXPECT_EQ(draws.count(), 100u);
	for (size_t k = 0; k < out.size(); ++k)
		EXPECT_TRUE(out[k] == out[k & ~size_t(3)]) << k;
	draws.mark();
	s.makeN(loc, 0, out.data(), sizeof(T), 10, 5);
	EXPECT_EQ(draws.count(), 10u);
	draws.mark();
	s.make(loc, 0, out.data(), sizeof(T), 100, false, 0x8000);
	EXPECT_EQ(draws.count(), 100u);
	draws.mark();
	s.make(loc, 0, out.data(), sizeof(T), 0);
	s.make4(loc, 0, out.data(), sizeof(T), 0);
	s.makeN(loc, 0, out.data(), sizeof(T), 0, 2);
	EXPECT_EQ(draws.count(), 0u);

	for (bool clamp : {false, true})
	{
		s.setClamping(clamp);
		CScriptedDraws::next(32767);
		T one[3];
		s.makeN(loc, 0, one, sizeof(T), 1, 3);
		for (const T& v : one)
			EXPECT_TRUE(v == s.get(clamp ? 1.f : 0.f)) << clamp;
	}
}

// One maker of each kind with a loop family of its own: the float blender and curve, the
// integer blenders, the exact and sampled colour blenders.
struct CEveryMaker
{
	CPSFloatBlender Float{2.f, 6.f};
	CPSFloatCurve Curve;
	CPSIntBlender Signed{0, -160};
	CPSUIntBlender Unsigned{160, 4000000000u};
	CPSColorBlenderExact Exact{CRGBA(0, 10, 20, 30), CRGBA(255, 200, 100, 0)};
	CPSColorBlender Sampled{CRGBA(0, 10, 20, 30), CRGBA(255, 200, 100, 0)};
	CEveryMaker()
	{
		using P = CPSFloatCurveFunctor::CCtrlPoint;
		Curve.getFunctor().setSmoothing(false);
		Curve.getFunctor().setNumSamples(16);
		Curve.getFunctor().addCtrlPoint(P(0.f, 1.f));
		Curve.getFunctor().addCtrlPoint(P(1.f, 17.f));
	}
	template <class C> void each(C check)
	{
		const char* names[] = {"float blender", "curve", "signed", "unsigned", "exact colour", "sampled colour"};
		auto run = [&](auto& maker, size_t k)
		{
			SCOPED_TRACE(names[k]);
			check(maker);
		};
		run(Float, 0);
		run(Curve, 1);
		run(Signed, 2);
		run(Unsigned, 3);
		run(Exact, 4);
		run(Sampled, 5);
	}
};

TEST_F(PSFillTest, RandomDrawsOfEveryMaker)
{
	CEveryMaker makers;
	makers.each([&](auto& s) { checkRandomDraws(s, Loc); });
}

// The copy loops of a maker over inverse masses k / 16: no copy of none, a single copy reported
// and nothing written, two copies side by side, four at stride 16 equal to the four-fold fill and
// leaving the bytes between.
template <class T> void checkCopies(CPSAttribMaker<T>& s, CPSLocated* loc)
{
	static_assert(sizeof(T) == 4);
	s.setInput({CPSInputSource::InputInverseMass, 0});
	T single[6];
	s.make(loc, 1, single, sizeof(T), 6);
	std::vector<uint8> buf(6 * 4 * 16, 0xee);
	const std::vector<uint8> untouched = buf;
	VXTEST::CAssertCounter asserts;
	s.makeN(loc, 1, buf.data(), sizeof(T), 0, 2);
	EXPECT_EQ(asserts.count(), 0u);
	s.makeN(loc, 1, buf.data(), sizeof(T), 0, 1);
	s.makeN(loc, 1, buf.data(), sizeof(T), 6, 0);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "nbReplicate > 1");
	EXPECT_EQ(buf, untouched);

	s.makeN(loc, 1, buf.data(), sizeof(T), 6, 2);
	for (uint32 e = 0; e < 12; ++e)
	{
		T v;
		std::memcpy(&v, &buf[4 * e], 4);
		EXPECT_TRUE(v == single[e / 2]) << e;
	}
	EXPECT_TRUE(std::equal(buf.begin() + 48, buf.end(), untouched.begin() + 48));

	std::vector<uint8> four = untouched;
	buf = untouched;
	s.makeN(loc, 1, buf.data(), 16, 6, 4);
	s.make4(loc, 1, four.data(), 16, 6);
	EXPECT_EQ(buf, four);
	for (size_t b = 0; b < buf.size(); ++b)
	{
		if (b % 16 >= 4)
			EXPECT_EQ(buf[b], 0xee) << b;
		else if (b % 16 == 0)
		{
			T v;
			std::memcpy(&v, &buf[b], 4);
			EXPECT_TRUE(v == single[b / 64]) << b;
		}
	}
}

TEST_F(PSFillTest, CopyLoopsOfEveryMaker)
{
	for (uint32 k = 0; k < 14; ++k)
		setInput(K::InputInverseMass, k, float(k) / 16.f);
	CEveryMaker makers;
	makers.each([&](auto& s) { checkCopies(s, Loc); });
}

// Records the function text of each failed assertion, then passes it on.
std::vector<std::string> ReportedFunctions;
VXMISC::TAssertObserver PreviousObserver = nullptr;
void recordFunction(const char* file, sint32 line, const char* function, const char* expression)
{
	ReportedFunctions.push_back(function ? function : "");
	if (PreviousObserver)
		PreviousObserver(file, line, function, expression);
}

TEST_F(PSFillTest, EveryCopyLoopReportsUnderItsScheme)
{
	ReportedFunctions.clear();
	PreviousObserver = VXMISC::setAssertObserver(recordFunction);
	CPSFloatBlender f;
	float out[4];
	const K::TInputKind kinds[] = {K::InputDate,       K::InputPosition,        K::InputInverseMass, K::InputSpeed,
	                               K::InputRandom,     K::InputUserParam,       K::InputLOD,         K::InputSquareLOD,
	                               K::InputClampedLOD, K::InputClampedSquareLOD};
	for (K::TInputKind kind : kinds)
		for (uint32 step : {0x10000u, 0x8000u})
		{
			f.setInput({kind, 0});
			f.makeN(Loc, 0, out, 4, 2, 1, step);
		}
	CPSIntBlender i;
	CPSUIntBlender u;
	CPSFloatCurve curve;
	CPSColorBlenderExact exact;
	CPSColorBlender sampled;
	i.makeN(Loc, 0, out, 4, 2, 1);
	u.makeN(Loc, 0, out, 4, 2, 0);
	curve.makeN(Loc, 0, out, 4, 2, 1);
	exact.makeN(Loc, 0, out, 4, 0, 1);
	sampled.makeN(Loc, 0, out, 4, 2, 1);
	VXMISC::setAssertObserver(PreviousObserver);
	ASSERT_EQ(ReportedFunctions.size(), 25u);
	for (size_t k = 0; k < 20; ++k)
		EXPECT_EQ(ReportedFunctions[k],
		          "VX3D::CPSAttribMakerT<float,class VX3D::CPSValueBlendFunc<float> >::makeNByIterator");
	const char* others[] = {
	    "VX3D::CPSAttribMakerT<int,class VX3D::CPSValueBlendFunc<int> >::makeNByIterator",
	    "VX3D::CPSAttribMakerT<unsigned int,class VX3D::CPSValueBlendFunc<unsigned int> >::makeNByIterator",
	    "VX3D::CPSAttribMakerT<float,class VX3D::CPSFloatCurveFunctor>::makeNByIterator",
	    "VX3D::CPSAttribMakerT<class VXMISC::CRGBA,class VX3D::CPSValueBlendFuncRGBA>::makeNByIterator",
	    "VX3D::CPSAttribMakerT<class VXMISC::CRGBA,class VX3D::CPSValueBlendSampleFuncRGBA>::makeNByIterator",
	};
	for (size_t k = 0; k < 5; ++k)
		EXPECT_EQ(ReportedFunctions[20 + k], others[k]);
}

// A scheme of the tests' own: its copy loops are instances that no other test reports through.
struct CIdentityFunc
{
	float operator()(float x) const { return x; }
	void serial(VXMISC::IStream&) {}
};
class CIgnoredScheme : public CPSAttribMakerT<float, CIdentityFunc>
{
public:
	CIgnoredScheme() : CPSAttribMakerT<float, CIdentityFunc>(1.f) {}
	std::string getClassName() override { return "CIgnoredScheme"; }
	CPSAttribMakerBase* clone() const override { return new CIgnoredScheme(*this); }
};

// A report window in which the user ticks "don't show again" and goes on, for the reports made
// during its life; the message box, the report flags and the clipboard are put back after.
class CIgnoringReports
{
public:
	CIgnoringReports()
	{
		VXMISC::initDebugLogs();
		const char* ignore = std::getenv("VYX_IGNORE_ASSERT");
		_IgnoreVariable = ignore ? std::optional<std::string>(ignore) : std::nullopt;
		unsetenv("VYX_IGNORE_ASSERT");
		_CrashReported = VXMISC::isCrashReported();
		for (VXMISC::uint32 format : {VXWIN::CfText, VXWIN::CfUnicodeText})
			withClipboard([&](VXWIN::CClipboard& c) { c.getData(format, _Clip[format]); });
		_Before = VXWIN::setReportWindowHandler(&_Script);
		_PreviousBox = VXMISC::DefaultMsgBoxDisplayer;
		VXMISC::DefaultMsgBoxDisplayer = &_Box;
		VXMISC::AssertLog->addDisplayer(&_Box);
	}
	~CIgnoringReports()
	{
		VXMISC::AssertLog->removeDisplayer(&_Box);
		VXMISC::DefaultMsgBoxDisplayer = _PreviousBox;
		VXWIN::setReportWindowHandler(_Before);
		if (_IgnoreVariable)
			setenv("VYX_IGNORE_ASSERT", _IgnoreVariable->c_str(), 1);
		VXMISC::setCrashReported(_CrashReported);
		VXMISC::IVyxContext::getInstance().setAssertBreakRequested(false);
		withClipboard(
		    [&](VXWIN::CClipboard& c)
		    {
			    c.empty();
			    for (auto& [format, bytes] : _Clip)
				    if (!bytes.empty())
					    c.setData(format, bytes);
		    });
	}
	size_t shown() const { return _Script.Shown.size(); }
	// The next n reports get the tick and the ignore button.
	void expectReports(size_t n)
	{
		for (size_t k = 0; k < n; ++k)
			_Script.click(VXWIN::ReportIgnoreBox).click(VXWIN::ReportIgnoreButton);
	}

private:
	template <class F> static void withClipboard(F f)
	{
		VXWIN::CClipboard& c = VXWIN::CClipboard::instance();
		if (c.open())
		{
			f(c);
			c.close();
		}
	}
	VXWIN::CScriptedReportWindow _Script;
	VXWIN::IReportWindowHandler* _Before = nullptr;
	VXMISC::CMsgBoxDisplayer _Box{"PS_FILL_MBD"};
	VXMISC::CMsgBoxDisplayer* _PreviousBox = nullptr;
	std::optional<std::string> _IgnoreVariable;
	bool _CrashReported = false;
	std::map<VXMISC::uint32, std::vector<VXMISC::uint8>> _Clip;
};

// Whether ticking "don't show again" on the report of one copy loop silences that loop alone;
// each failure is told on standard error.
bool eachCopyLoopIgnoresOnItsOwn(CPSLocated* loc)
{
	bool ok = true;
	auto check = [&ok](bool good, const char* what)
	{
		if (!good)
			std::fprintf(stderr, "%s\n", what);
		ok = ok && good;
	};
	CIgnoredScheme s;
	float out[4] = {};
	{
		// The report of the unit-step float array loop is ticked "don't show again".
		CIgnoringReports reports;
		reports.expectReports(1);
		s.setInput({K::InputDate, 0});
		s.makeN(loc, 0, out, 4, 2, 1);
		check(reports.shown() == 1u, "the first report is shown");
	}
	// That loop reports no more: dates and inverse masses, with or without particles.
	VXTEST::CAssertCounter asserts;
	s.makeN(loc, 0, out, 4, 2, 1);
	s.makeN(loc, 0, out, 4, 0, 0);
	s.setInput({K::InputInverseMass, 0});
	s.makeN(loc, 0, out, 4, 3, 1);
	check(asserts.count() == 0u, "the ignored loop reports no more");
	// The 13 other loops still do.
	struct CLoop
	{
		K::TInputKind Kind;
		uint32 Step;
	};
	const CLoop others[] = {
	    {K::InputDate, 0x8000},
	    {K::InputPosition, 0x10000},
	    {K::InputSpeed, 0x8000},
	    {K::InputRandom, 0x10000},
	    {K::InputUserParam, 0x8000},
	    {K::InputLOD, 0x10000},
	    {K::InputSquareLOD, 0x10000},
	    {K::InputClampedLOD, 0x10000},
	    {K::InputClampedSquareLOD, 0x10000},
	    {K::InputLOD, 0x8000},
	    {K::InputSquareLOD, 0x8000},
	    {K::InputClampedLOD, 0x8000},
	    {K::InputClampedSquareLOD, 0x8000},
	};
	for (const CLoop& l : others)
	{
		s.setInput({l.Kind, 0});
		s.makeN(loc, 0, out, 4, 0, 1, l.Step);
	}
	check(asserts.count() == 13u, "the 13 other loops report");
	check(out[0] == 0.f, "a single copy writes nothing");
	return ok;
}

// The ignore flags stay set for the process that ticks them: a child of its own does.
using PSFillDeathTest = PSFillTest;
TEST_F(PSFillDeathTest, EachCopyLoopHasItsOwnIgnoreFlag)
{
	const std::string style = GTEST_FLAG_GET(death_test_style);
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(std::exit(eachCopyLoopIgnoresOnItsOwn(Loc) ? 0 : 1), ::testing::ExitedWithCode(0), "");
	GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(PSFillTest, ExactColourBlend)
{
	Loc->setInitialLife(1.f);
	CPSColorBlenderExact s(CRGBA(0, 0, 0, 0), CRGBA(255, 255, 255, 255));
	const float ts[] = {0.25f, 0.5f, 0.75f, 1.f};
	const uint8 expected[] = {62, 126, 190, 254};
	for (size_t k = 0; k < 4; ++k)
		EXPECT_EQ(one(s, K::InputDate, ts[k]), CRGBA(expected[k], expected[k], expected[k], expected[k])) << ts[k];
	CPSColorBlenderExact c(CRGBA(255, 0, 10, 255), CRGBA(0, 255, 200, 255));
	EXPECT_EQ(one(c, K::InputDate, 1.f), CRGBA(0, 254, 199, 255));
	// Wrapped: exactly 1 gives the start; a factor above 254 is never reached.
	EXPECT_EQ(one(c, K::InputInverseMass, 1.f), CRGBA(255, 0, 10, 255));
	EXPECT_EQ(one(c, K::InputInverseMass, 0.9999f).G, (255 * 254) >> 8);
	// A factor outside 0..255 is held there (a negative inverse mass, clamped).
	c.setClamping(true);
	EXPECT_EQ(one(c, K::InputInverseMass, -0.5f), CRGBA(255, 0, 10, 255));
	// Copies: the user parameter at 0.5 gives factor 127; a clamped speed of 2.5 factor 255.
	CPSColorBlenderExact grey(CRGBA(0, 0, 0, 0), CRGBA(255, 255, 255, 255));
	grey.setInput({K::InputUserParam, 2});
	Ps.setUserParam(2, 0.5f);
	CRGBA copies[4];
	grey.makeN(Loc, 0, copies, 4, 2, 2);
	Ps.setUserParam(2, 0.f);
	for (const CRGBA& v : copies)
		EXPECT_EQ(v, CRGBA(126, 126, 126, 126));
	grey.setInput({K::InputSpeed, 0});
	grey.setClamping(true);
	setInput(K::InputSpeed, 0, 2.5f);
	grey.makeN(Loc, 0, copies, 4, 1, 3);
	EXPECT_EQ(copies[2], CRGBA(254, 254, 254, 254));
	// Stride 8 keeps the vertex's other bytes; in colour type 1 the stored order is blended.
	std::vector<uint8> vertex(16, 0x5a);
	c.setColorType(CVertexBuffer::VertexColorBGRA);
	setInput(K::InputInverseMass, 0, 0.f);
	setInput(K::InputInverseMass, 1, 0.f);
	c.make(Loc, 0, vertex.data(), 8, 2);
	EXPECT_EQ(std::vector<uint8>(vertex.begin(), vertex.begin() + 8),
	          std::vector<uint8>({10, 0, 255, 255, 0x5a, 0x5a, 0x5a, 0x5a}));
}

TEST_F(PSFillTest, CurveEntries)
{
	using P = CPSFloatCurveFunctor::CCtrlPoint;
	// Entry i holds i: a straight line from (0, 0) to (1, n).
	auto curveOf = [](uint32 n)
	{
		CPSFloatCurve c;
		c.getFunctor().setSmoothing(false);
		c.getFunctor().setNumSamples(n);
		c.getFunctor().addCtrlPoint(P(0.f, 0.f));
		c.getFunctor().addCtrlPoint(P(1.f, float(n)));
		return c;
	};
	Loc->setInitialLife(1.f);
	struct CRow
	{
		uint32 Samples;
		K::TInputKind Kind;
		float Input, NbCycles;
		bool Clamp;
		float Entry;
	};
	const CRow rows[] = {
	    {128, K::InputDate, 0.f, 1, false, 0},          {128, K::InputDate, 0.5f, 1, false, 64},
	    {128, K::InputDate, 0.999f, 1, false, 127},     {128, K::InputDate, 1.f, 1, false, 128},
	    {3, K::InputDate, 0.5f, 1, false, 1},           {10, K::InputDate, 0.7f, 1, false, 7},
	    {1, K::InputDate, 0.99f, 1, false, 0},          {1, K::InputDate, 1.f, 1, false, 1},
	    {128, K::InputInverseMass, 1.f, 1, false, 0},   {128, K::InputInverseMass, 2.25f, 1, false, 32},
	    {128, K::InputInverseMass, 3.7f, 1, true, 128}, {128, K::InputDate, 0.75f, 2, true, 128},
	    {128, K::InputDate, 0.75f, 2, false, 64},       {128, K::InputDate, 0.75f, 0, false, 0},
	    {128, K::InputInverseMass, -3.f, 1, true, 0},   {128, K::InputDate, 1.5f, 1, false, 128},
	};
	for (const CRow& r : rows)
	{
		SCOPED_TRACE(testing::Message() << r.Samples << " samples, input " << r.Input << " cycles " << r.NbCycles);
		CPSFloatCurve c = curveOf(r.Samples);
		c.setNbCycles(r.NbCycles);
		c.setClamping(r.Clamp);
		const float v = one(c, r.Kind, r.Input);
		EXPECT_NEAR(v, r.Entry, 1e-4f);
	}
	// A curve never given a sample count has one entry, read for every input; a never-built
	// table gives 0.
	CPSFloatCurve single;
	single.getFunctor().addCtrlPoint(P(0.5f, 3.f));
	for (float t : {0.f, 0.5f, 1.f})
		EXPECT_EQ(one(single, K::InputDate, t), 3.f) << t;
	CPSFloatCurve empty;
	EXPECT_EQ(one(empty, K::InputDate, 0.5f), 0.f);
}

TEST_F(PSFillTest, IntegerBlends)
{
	Loc->setInitialLife(1.f);
	struct CSigned
	{
		sint32 A, B;
		float T;
		sint32 Expected;
	};
	const CSigned rows[] = {
	    {0, 10, 0.25f, 2},
	    {0, 10, 0.75f, 7},
	    {0, -10, 0.25f, -2},
	    {0, -10, 0.75f, -7},
	    {10, 0, 0.25f, 7},
	    {-3, 3, 0.25f, -1},
	    {-3, 3, 0.5f, 0},
	    {std::numeric_limits<sint32>::min(), std::numeric_limits<sint32>::max(), 0.5f, 0},
	    {0, 100000000, 0.3f, 30000001},
	};
	for (const CSigned& r : rows)
	{
		CPSIntBlender s(r.A, r.B);
		EXPECT_EQ(one(s, K::InputDate, r.T), r.Expected) << r.A << " " << r.B << " " << r.T;
	}
	// Wrapped, 0 -> 10 never reaches 10.
	CPSIntBlender w(0, 10);
	EXPECT_EQ(one(w, K::InputInverseMass, 1.f), 0);
	EXPECT_EQ(one(w, K::InputInverseMass, 0.9999f), 9);
	// Past the 32-bit range: saturated.
	CPSIntBlender big(0, std::numeric_limits<sint32>::max());
	big.setClamping(true);
	EXPECT_EQ(one(big, K::InputInverseMass, -2.f), std::numeric_limits<sint32>::min());

	struct CUnsigned
	{
		uint32 A, B;
		float T;
		uint32 Expected;
	};
	const CUnsigned urows[] = {
	    {0u, 4294967295u, 0.5f, 2147483647u}, {3000000000u, 4000000000u, 0.5f, 3500000000u},
	    {4000000000u, 7u, 0.f, 4000000000u},  {4000000000u, 7u, 1.f, 7u},
	    {0u, 4000000000u, 0.3f, 1200000047u}, {20u, 10u, 0.25f, 17u},
	};
	for (const CUnsigned& r : urows)
	{
		CPSUIntBlender s(r.A, r.B);
		EXPECT_EQ(one(s, K::InputDate, r.T), r.Expected) << r.A << " " << r.B << " " << r.T;
	}
	CPSUIntBlender u(0, 10);
	u.setClamping(true);
	EXPECT_EQ(one(u, K::InputInverseMass, -0.25f), 4294967294u);
	EXPECT_EQ(one(u, K::InputInverseMass, -0.05f), 0u);
	EXPECT_EQ(one(u, K::InputInverseMass, std::numeric_limits<float>::quiet_NaN()), 0u);
	CPSUIntBlender half(0, 35);
	const int mode = std::fegetround();
	std::fesetround(FE_UPWARD);
	const uint32 rounded = one(half, K::InputDate, 0.5f);
	const int after = std::fegetround();
	std::fesetround(mode);
	EXPECT_EQ(rounded, 17u);
	EXPECT_EQ(after, FE_UPWARD);

	// N copies at the user parameter; a clamped speed of 2.5 is t = 1.
	Ps.setUserParam(0, 0.55f);
	CPSIntBlender sn(0, -10);
	sn.setInput({K::InputUserParam, 0});
	sint32 s2[4];
	sn.makeN(Loc, 0, s2, 4, 2, 2);
	EXPECT_EQ(std::vector<sint32>(s2, s2 + 4), std::vector<sint32>(4, -5));
	CPSUIntBlender un(10, 0);
	un.setInput({K::InputUserParam, 0});
	uint32 u3[3];
	un.makeN(Loc, 0, u3, 4, 1, 3);
	EXPECT_EQ(u3[2], 4u);
	Ps.setUserParam(0, 0.f);
	CPSUIntBlender full(0, 4294967295u);
	full.setClamping(true);
	full.setInput({K::InputSpeed, 0});
	setInput(K::InputSpeed, 0, 2.5f);
	uint32 u2[2];
	full.makeN(Loc, 0, u2, 4, 1, 2);
	EXPECT_EQ(u2[0], 4294967295u);
	EXPECT_EQ(u2[1], 4294967295u);
}

TEST_F(PSFillTest, SampledColourEntries)
{
	CPSColorBlender s(CRGBA(0, 0, 0, 0), CRGBA(255, 255, 255, 255));
	const CPSValueBlendSampleFuncRGBA& f = s.getFunctor();
	Loc->setInitialLife(1.f);
	struct CRow
	{
		K::TInputKind Kind;
		float Input, NbCycles;
		bool Clamp;
		uint32 Entry;
	};
	const CRow rows[] = {
	    {K::InputDate, 0.5f, 1, false, 32},
	    {K::InputDate, 0.999f, 1, false, 63},
	    {K::InputDate, 1.f / 64.f, 1, false, 1},
	    {K::InputDate, 1.f, 1, false, 64},
	    {K::InputDate, 0.75f, 0.5f, false, 24},
	    {K::InputDate, 0.75f, 2, false, 32},
	    {K::InputDate, 0.75f, 2, true, 64},
	    {K::InputDate, 0.5f, 2, false, 0},
	    {K::InputDate, 0.99999994f, 1.0000001f, false, 0},
	    {K::InputDate, 0.99999994f, 1.0000001f, true, 64},
	    {K::InputInverseMass, -0.25f, 1, false, 16},
	    {K::InputLOD, -0.1f, 1, false, 6},
	    {K::InputSquareLOD, -0.1f, 1, false, 0},
	    {K::InputClampedLOD, -0.1f, 1, false, 64},
	    {K::InputClampedSquareLOD, -0.1f, 1, false, 64},
	    {K::InputInverseMass, -0.5f, 1, true, 0},
	    {K::InputInverseMass, std::numeric_limits<float>::quiet_NaN(), 1, true, 0},
	    {K::InputDate, 65.f / 64.f, 1, false, 64},
	    {K::InputInverseMass, 0.7f, 0, false, 0},
	    {K::InputInverseMass, 0.7f, 0, true, 0},
	    {K::InputInverseMass, 1.25f, 1, true, 64},
	    {K::InputInverseMass, 1.25f, 1, false, 16},
	};
	for (const CRow& r : rows)
	{
		SCOPED_TRACE(testing::Message() << "kind " << r.Kind << " input " << r.Input << " cycles " << r.NbCycles);
		s.setNbCycles(r.NbCycles);
		s.setClamping(r.Clamp);
		EXPECT_EQ(one(s, r.Kind, r.Input), f.getSample(r.Entry));
	}
	// make4 at stride 16 and steps, on dates k / 16.
	s.setNbCycles(1.f);
	s.setClamping(false);
	s.setInput({K::InputDate, 0});
	for (uint32 k = 0; k < 14; ++k)
		setInput(K::InputDate, k, float(k) / 16.f);
	std::vector<CRGBA> quad(32);
	s.make4(Loc, 2, quad.data(), 16, 2);
	EXPECT_EQ(quad[0], f.getSample(8));
	EXPECT_EQ(quad[12], f.getSample(8));
	EXPECT_EQ(quad[16], f.getSample(12));
	EXPECT_EQ(quad[1], CRGBA());
	CRGBA out[5];
	s.make(Loc, 4, out, 4, 4, false, 0x8000);
	const uint32 halves[] = {2, 2, 3, 3};
	for (uint32 i = 0; i < 4; ++i)
		EXPECT_EQ(out[i], f.getSample(halves[i] * 4)) << i;
	s.make(Loc, 4, out, 4, 3, false, 0x20000);
	const uint32 doubles[] = {8, 10, 12};
	for (uint32 i = 0; i < 3; ++i)
		EXPECT_EQ(out[i], f.getSample(doubles[i] * 4)) << i;
	// An unknown kind writes nothing.
	const CRGBA marker(1, 2, 3, 4);
	out[0] = marker;
	s.setInput({K::TInputKind(10), 0});
	EXPECT_EQ(s.make(Loc, 0, out, 4, 1), out);
	EXPECT_EQ(out[0], marker);
}

// Bytes of a value, for comparisons that NaNs and padding do not upset.
template <class T> std::vector<uint8> bytesOf(const T& v)
{
	std::vector<uint8> b(sizeof(T));
	std::memcpy(b.data(), &v, sizeof(T));
	return b;
}

// The gradients' batch fills read the table through a sampler: the same entry as the functor for
// every input, and, in every mode and layout, the bytes of a loop calling the functor per particle.
TEST_F(PSFillTest, GradientFillsGiveTheFunctorsBytes)
{
	uint32 seed = 11;
	const auto next = [&seed]
	{
		seed = seed * 1103515245u + 12345u;
		return seed;
	};
	std::vector<float> inputs = {-std::numeric_limits<float>::infinity(),
	                             -1.f,
	                             -0.f,
	                             0.f,
	                             1e-45f,
	                             1e-8f,
	                             0.5f,
	                             0.99999994f,
	                             1.f,
	                             1.0000001f,
	                             2.f,
	                             1e30f,
	                             std::numeric_limits<float>::infinity(),
	                             std::numeric_limits<float>::quiet_NaN()};
	for (int k = 0; k < 2000; ++k)
	{
		const uint32 bits = next();
		float f;
		std::memcpy(&f, &bits, 4);
		inputs.push_back(k % 2 ? f : float(bits >> 8) / float(1 << 24));
	}
	const auto sameLookups = [&](const auto& f, const char* name)
	{
		SCOPED_TRACE(name);
		const auto sampler = f.sampler();
		for (float x : inputs)
			ASSERT_EQ(bytesOf(sampler(x)), bytesOf(f(x))) << x;
	};
	const float floats[] = {0.5f, -2.f, 7.f};
	const CRGBA colours[] = {CRGBA(255, 0, 10, 255), CRGBA(0, 255, 200, 0), CRGBA(9, 8, 7, 6)};
	const sint32 ints[] = {-5, 1000, 3};
	CPSValueGradientFunc<float> f1, f64, empty;
	f1.setValues(floats, 2, 1);
	f64.setValues(floats, 3, 64);
	CPSValueGradientFuncRGBA c;
	c.setValues(colours, 3, 16);
	c.setColorType(1);
	CPSValueGradientFunc<sint32> i;
	i.setValues(ints, 3, 5);
	const CPlaneBasis bases[] = {CPlaneBasis(CVector(0, 0, 1)), CPlaneBasis(CVector(1, 0, 0))};
	CPSValueGradientFunc<CPlaneBasis> b;
	b.setValues(bases, 2, 8);
	sameLookups(f1, "float, one stage");
	sameLookups(f64, "float, 64 stages");
	sameLookups(empty, "empty");
	sameLookups(c, "colour");
	sameLookups(i, "integer");
	sameLookups(b, "plane basis");

	// Dates of a finite life: k / 13 and random ones.
	Loc->setInitialLife(1.f);
	CPSFloatGradient sizes(floats, 3, 64);
	CPSColorGradient tints(colours, 3, 16);
	const auto fills = [&](auto& scheme, const char* name)
	{
		using T = std::decay_t<decltype(scheme.getFunctor()(0.f))>;
		const auto& f = scheme.getFunctor();
		scheme.setInput({K::InputDate, 0});
		for (const float cycles : {1.f, 2.5f})
			for (const bool clamp : {false, true})
				for (const bool random : {false, true})
				{
					SCOPED_TRACE(testing::Message() << name << " cycles " << cycles << " clamp " << clamp
					                                << (random ? " random" : " fixed"));
					scheme.setNbCycles(cycles);
					scheme.setClamping(clamp);
					for (uint32 k = 0; k < 14; ++k)
						Loc->getTime()[k] = random ? float(next() >> 8) / float(1 << 24) : float(k) / 13.f;
					// Values 16 bytes apart over filler bytes, written once, four and three times.
					for (const uint32 copies : {1u, 4u, 3u})
					{
						const uint32 stride = 16;
						std::vector<uint8> got(14 * copies * stride, 0xee), plain = got;
						for (uint32 k = 0; k < 14; ++k)
						{
							float u = Loc->getTime()[k] * cycles;
							if (cycles > 1.f)
								u = clamp ? (u > 1.f ? 1.f : u) : fractionalPart(u);
							const T value = f(u);
							for (uint32 r = 0; r < copies; ++r)
								std::memcpy(&plain[(k * copies + r) * stride], &value, sizeof(T));
						}
						if (copies == 1)
							scheme.make(Loc, 0, got.data(), stride, 14);
						else if (copies == 4)
							scheme.make4(Loc, 0, got.data(), stride, 14);
						else
							scheme.makeN(Loc, 0, got.data(), stride, 14, 3);
						EXPECT_EQ(got, plain) << copies << " copies";
					}
				}
	};
	fills(sizes, "size");
	fills(tints, "colour");
}

} // namespace
} // namespace VX3DTEST
