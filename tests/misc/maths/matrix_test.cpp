#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "maths_test_stream.h"
#include "vyx/misc/matrix.h"

using namespace VXMISC;

namespace
{
constexpr uint32 Trans = CMatrix::StateTranslation, Rot = CMatrix::StateRotation, ScaleU = CMatrix::StateScaleUniform,
                 ScaleA = CMatrix::StateScaleAny, Proj = CMatrix::StateProjection, RotStored = CMatrix::StateRotStored,
                 ProjStored = CMatrix::StateProjStored;

std::vector<float> elements(const CMatrix& m)
{
	const float* e = m.get();
	return std::vector<float>(e, e + 16);
}

std::vector<float> naiveProduct(const CMatrix& a, const CMatrix& b)
{
	std::vector<float> ea = elements(a), eb = elements(b), r(16);
	for (int c = 0; c < 4; ++c)
		for (int row = 0; row < 4; ++row)
			r[c * 4 + row] = ea[0 * 4 + row] * eb[c * 4 + 0] + ea[1 * 4 + row] * eb[c * 4 + 1] +
			                 ea[2 * 4 + row] * eb[c * 4 + 2] + ea[3 * 4 + row] * eb[c * 4 + 3];
	return r;
}

const std::vector<float> IdentityElements = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void expectNearIdentity(const std::vector<float>& e, float tol, const std::string& what)
{
	for (int i = 0; i < 16; ++i)
		EXPECT_NEAR(e[i], IdentityElements[i], tol) << what << " element " << i;
}

// A matrix of each kind the state bits tell apart.
struct CKind
{
	const char* Name;
	std::function<CMatrix()> Make;
};

std::vector<CKind> kinds()
{
	return {
	    {"identity", [] { return CMatrix(); }},
	    {"stale identity",
	     []
	     {
		     CMatrix m;
		     m.setRot(CVector(5, 6, 7), CVector(8, 9, 1), CVector(2, 3, 4));
		     m.identity();
		     return m;
	     }},
	    {"translation",
	     []
	     {
		     CMatrix m;
		     m.setPos(CVector(1, -2, 3));
		     return m;
	     }},
	    {"rotation",
	     []
	     {
		     CMatrix m;
		     m.rotateX(0.3f);
		     m.rotateZ(-1.1f);
		     return m;
	     }},
	    {"uniform scale",
	     []
	     {
		     CMatrix m;
		     m.setScale(2.5f);
		     return m;
	     }},
	    {"any scale",
	     []
	     {
		     CMatrix m;
		     m.setScale(CVector(2, 3, 0.5f));
		     return m;
	     }},
	    {"rotation, uniform scale, translation",
	     []
	     {
		     CMatrix m;
		     m.setPos(CVector(4, 5, 6));
		     m.rotateY(0.7f);
		     m.scale(3.f);
		     return m;
	     }},
	    {"rotation, any scale, translation",
	     []
	     {
		     CMatrix m;
		     m.setPos(CVector(-1, 0.5f, 2));
		     m.rotateZ(0.4f);
		     m.scaleByVector(CVector(1, 2, 3));
		     return m;
	     }},
	    {"projection",
	     []
	     {
		     CMatrix m;
		     m.setProj(CVector4(0.1f, 0.2f, -0.3f, 1.5f));
		     return m;
	     }},
	    {"full",
	     []
	     {
		     const float v[16] = {1, 0.5f, -2, 0.25f, 3, 1, 0, -0.5f, 0, 2, 1, 0.75f, 7, -3, 2, 2};
		     CMatrix m;
		     m.set(v);
		     return m;
	     }},
	    {"rotation, translation",
	     []
	     {
		     CMatrix m;
		     m.setPos(CVector(-3, 0.5f, 8));
		     m.rotateY(0.9f);
		     return m;
	     }},
	};
}
} // namespace

TEST(Matrix, ProductsMatchTheFullProductForEveryKindPair)
{
	for (const CKind& a : kinds())
		for (const CKind& b : kinds())
		{
			CMatrix ma = a.Make(), mb = b.Make(), r;
			r.setMulMatrix(ma, mb);
			const std::vector<float> expected = naiveProduct(a.Make(), b.Make());
			EXPECT_EQ(elements(r), expected) << a.Name << " * " << b.Name;

			CMatrix viaOperator = a.Make();
			viaOperator *= b.Make();
			EXPECT_EQ(elements(viaOperator), expected) << a.Name << " *= " << b.Name;
		}
}

namespace
{
// The product by setMulMatrix and by the general code, compared to the bit with their states.
void expectSameAsGeneral(const CMatrix& a, const CMatrix& b, const std::string& what)
{
	CMatrix fastA = a, fastB = b, generalA = a, generalB = b, fast, general;
	fast.setMulMatrix(fastA, fastB);
	general.setMulMatrixGeneral(generalA, generalB);
	ASSERT_EQ(fast.getStateBits(), general.getStateBits()) << what;
	const float fs = fast.getScaleUniform(), gs = general.getScaleUniform();
	ASSERT_EQ(std::memcmp(&fs, &gs, sizeof(float)), 0) << what;
	const std::vector<float> f = elements(fast), g = elements(general);
	ASSERT_EQ(std::memcmp(f.data(), g.data(), 16 * sizeof(float)), 0) << what;
	ASSERT_EQ(fastA.getStateBits(), generalA.getStateBits()) << what;
	ASSERT_EQ(fastB.getStateBits(), generalB.getStateBits()) << what;
}
} // namespace

TEST(Matrix, FastProductsMatchTheGeneralCodeToTheBit)
{
	for (const CKind& a : kinds())
		for (const CKind& b : kinds())
			expectSameAsGeneral(a.Make(), b.Make(), std::string(a.Name) + " * " + b.Name);

	// Random matrices of every state, with zeros of both signs among the elements.
	uint32 seed = 7;
	auto next = [&seed]
	{
		seed = seed * 214013u + 2531011u;
		return (seed >> 16) & 0x7fff;
	};
	auto value = [&next]
	{
		switch (next() % 6)
		{
			case 0:
				return 0.f;
			case 1:
				return -0.f;
			default:
				return std::ldexp(float(next()) - 16384.f, int(next() % 20) - 14);
		}
	};
	auto randomMatrix = [&]
	{
		CMatrix m;
		const uint32 parts = next();
		if (parts & 1)
			m.setPos(CVector(value(), value(), value()));
		if (parts & 2)
		{
			float r[9];
			for (float& x : r)
				x = value();
			// Half of them flagged as pure rotations, the kind that has its own product.
			m.setRot(r, (parts & 0x100) != 0);
		}
		if (parts & 4)
			m.setScale(value() + 1.5f);
		if (parts & 8)
			m.setScale(CVector(value(), value(), value()));
		if (parts & 16)
			m.scale(-2.f);
		if ((parts & 0x60) == 0x60)
			m.setProj(CVector4(value(), value(), value(), value()));
		if (parts & 0x80)
			m.setPos(CVector(-0.f, 0.f, -0.f));
		return m;
	};
	for (int i = 0; i < 20000; ++i)
	{
		const CMatrix a = randomMatrix(), b = randomMatrix();
		expectSameAsGeneral(a, b, "random pair " + std::to_string(i));
		if (HasFatalFailure())
			return;
	}
}

// A matrix that had a projection keeps the old row in storage when a rotation or a translation is
// copied over it. Products of rotations, translations and identities must neither use that row
// nor show it.
TEST(Matrix, ProductsOfRotationsAndTranslationsIgnoreAStaleProjectionRow)
{
	CMatrix rot;
	rot.rotateX(0.3f);
	rot.rotateY(0.7f);
	rot.rotateZ(-1.1f);
	CMatrix rotMoved = rot;
	rotMoved.setPos(CVector(1, -2, 3));
	CMatrix moved, none;
	moved.setPos(CVector(-4, 0.5f, 6));
	const CMatrix* kinds[][2] = {{&rot, &rot},        {&rot, &rotMoved}, {&rotMoved, &rot}, {&rotMoved, &rotMoved},
	                             {&moved, &moved},    {&none, &moved},   {&moved, &none},   {&none, &none},
	                             {&rotMoved, &moved}, {&moved, &rot}};
	for (const auto& pair : kinds)
	{
		CMatrix a, b;
		a.setProj(CVector4(std::nanf(""), 1e30f, -7.f, std::numeric_limits<float>::infinity()));
		b.setProj(
		    CVector4(1e-40f, -std::numeric_limits<float>::infinity(), 5.f, -std::numeric_limits<float>::infinity()));
		a = *pair[0];
		b = *pair[1];
		CMatrix fast, general;
		fast.setMulMatrix(a, b);
		general.setMulMatrixGeneral(*pair[0], *pair[1]);
		EXPECT_EQ(fast.getStateBits(), general.getStateBits());
		const std::vector<float> f = elements(fast), g = elements(general);
		EXPECT_EQ(std::memcmp(f.data(), g.data(), 16 * sizeof(float)), 0);
		CVector4 row;
		fast.getProj(row);
		EXPECT_EQ(row, CVector4(0, 0, 0, 1));
		// Nor does a product with a projection that takes the result further.
		CMatrix proj;
		proj.setProj(CVector4(0.5f, -1.f, 2.f, 3.f));
		for (const bool projFirst : {false, true})
		{
			CMatrix fastChain, generalChain;
			fastChain.setMulMatrix(projFirst ? proj : fast, projFirst ? fast : proj);
			generalChain.setMulMatrixGeneral(projFirst ? proj : general, projFirst ? general : proj);
			EXPECT_EQ(elements(fastChain), elements(generalChain)) << projFirst;
		}
	}
}

TEST(Matrix, FullProductsOfRandomMatricesAreBitExact)
{
	// Random elements of every magnitude and sign, zeros and infinities among them: the product
	// of two full matrices is the plain 4 x 4 sum to the bit, with the state of the general code.
	uint32 seed = 99;
	auto next = [&seed]
	{
		seed = seed * 214013u + 2531011u;
		return (seed >> 16) & 0x7fff;
	};
	auto randomFloat = [&next]
	{
		uint32 pick = next() % 16;
		if (pick == 0)
			return 0.f;
		if (pick == 1)
			return -0.f;
		if (pick == 2)
			return INFINITY;
		return std::ldexp(float(next()) - 16384.f, int(next() % 40) - 30);
	};
	for (int i = 0; i < 2000; ++i)
	{
		float va[16], vb[16];
		for (int k = 0; k < 16; ++k)
			va[k] = randomFloat(), vb[k] = randomFloat();
		// Translation and projection present in both.
		va[12] = vb[12] = 1.f;
		va[3] = vb[3] = 0.5f;
		CMatrix a, b, r;
		a.set(va);
		b.set(vb);
		ASSERT_EQ(a.getStateBits() & (Rot | Trans | Proj), Rot | Trans | Proj);
		r.setMulMatrix(a, b);
		const std::vector<float> expected = naiveProduct(a, b), got = elements(r);
		ASSERT_EQ(std::memcmp(got.data(), expected.data(), 16 * sizeof(float)), 0) << i;
		EXPECT_EQ(r.getStateBits() & ~(RotStored | ProjStored), Rot | ScaleA | Trans | Proj);
		EXPECT_FALSE(r.hasScaleUniform());
	}
}

TEST(Matrix, PointsAndVectorsMatchTheFullProduct)
{
	const CVector p(0.5f, -1.5f, 2.f);
	for (const CKind& k : kinds())
	{
		const CMatrix m = k.Make();
		if (m.hasProjectionPart())
			continue;
		const std::vector<float> e = elements(m);
		const CVector full(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
		                   e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
		EXPECT_EQ(m.mulPoint(p), full) << k.Name;
		EXPECT_EQ(m.mulVector(p) + m.getPos(), full) << k.Name;
		const CVector4 h = m * CVector4(p.x, p.y, p.z, 1.f);
		EXPECT_EQ(CVector(h.x, h.y, h.z), full) << k.Name;
		EXPECT_EQ(h.w, 1.f) << k.Name;
	}
}

TEST(Matrix, InversesUndoEveryKind)
{
	for (const CKind& k : kinds())
	{
		const CMatrix m = k.Make();
		const CMatrix inv = m.inverted();
		CMatrix r;
		r.setMulMatrix(m, inv);
		expectNearIdentity(elements(r), 1e-5f, k.Name);
		CMatrix self = m;
		self.invert();
		EXPECT_EQ(elements(self), elements(inv)) << k.Name;
	}
}

TEST(Matrix, InversionCases)
{
	// Uniform scale 0 is singular: identity.
	CMatrix zero;
	zero.setScale(0.f);
	const CMatrix zi = zero.inverted();
	EXPECT_EQ(zi.getStateBits() & 0x1f, 0u);
	EXPECT_EQ(elements(zi), IdentityElements);

	// diag(2) with translation (2,0,0): diag(0.5), translation (-1,0,0), uniform scale 0.5.
	CMatrix s;
	s.setScale(2.f);
	s.setPos(CVector(2, 0, 0));
	const CMatrix si = s.inverted();
	EXPECT_EQ(si.getPos(), CVector(-1, 0, 0));
	EXPECT_EQ(si.getScaleUniform(), 0.5f);
	EXPECT_EQ(si.getI(), CVector(0.5f, 0, 0));
	EXPECT_EQ(si.getK(), CVector(0, 0, 0.5f));

	// A singular general matrix and a singular projective one give the identity.
	CMatrix flat;
	flat.setScale(CVector(1, 0, 2));
	EXPECT_EQ(elements(flat.inverted()), IdentityElements);
	const float v[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5};
	CMatrix sing;
	sing.set(v);
	EXPECT_EQ(elements(sing.inverted()), IdentityElements);

	// A projective inverse keeps 0x10 only while its last row is not (0,0,0,1).
	const CMatrix proj = kinds()[8].Make().inverted();
	EXPECT_EQ(proj.getStateBits() & 0x1f, 0x1Au);
	CMatrix affine;
	const float a[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
	affine.set(a);
	affine.setProj(CVector4(0, 0, 0, 2)); // projection bit set, inverse row is (0,0,0,0.5)
	EXPECT_TRUE(affine.inverted().hasProjectionPart());
}

TEST(Matrix, StateBitEdgeCases)
{
	// identity after any history: the stale 3x3 storage is refilled by get().
	CMatrix m = kinds()[7].Make();
	m.identity();
	EXPECT_EQ(m.getStateBits(), 0u);
	EXPECT_EQ(elements(m), IdentityElements);

	// setScale(2) then rotateX(0): state 0x44, rotation reads as identity.
	CMatrix sc;
	sc.setScale(2.f);
	sc.rotateX(0.f);
	EXPECT_EQ(sc.getStateBits(), ScaleU | RotStored);
	CQuat q;
	sc.getRot(q);
	EXPECT_EQ(q, CQuat::Identity);

	// setRotFromQuat: the identity sets no rotation bit; (0,0,0,-1) does, through the formula.
	CMatrix qi;
	qi.setRotFromQuat(CQuat(0, 0, 0, 1));
	EXPECT_EQ(qi.getStateBits() & 0x0e, 0u);
	CMatrix qn;
	qn.setRotFromQuat(CQuat(0, 0, 0, -1));
	EXPECT_EQ(qn.getStateBits() & 0x0e, Rot);
	EXPECT_EQ(elements(qn), IdentityElements);

	// Scaling by 1 changes nothing, not even the state.
	CMatrix one = kinds()[3].Make();
	const uint32 before = one.getStateBits();
	one.scale(1.f);
	one.scaleByVector(CVector(1, 1, 1));
	EXPECT_EQ(one.getStateBits(), before);

	// scaleByVector((2,2,2)) without 0x08 is scale(2).
	CMatrix byVec = kinds()[3].Make(), byScale = kinds()[3].Make();
	byVec.scaleByVector(CVector(2, 2, 2));
	byScale.scale(2.f);
	EXPECT_EQ(byVec.getStateBits(), byScale.getStateBits());
	EXPECT_TRUE(byVec.hasScaleUniform());
	EXPECT_EQ(byVec.getScaleUniform(), 2.f);
	EXPECT_EQ(elements(byVec), elements(byScale));

	// Two pure translations: 0x41 with an explicit identity 3x3.
	CMatrix t1, t2, tt;
	t1.setPos(CVector(1, 0, 0));
	t2.setPos(CVector(0, 2, 0));
	tt.setMulMatrix(t1, t2);
	EXPECT_EQ(tt.getStateBits(), Trans | RotStored);
	EXPECT_EQ(tt.getPos(), CVector(1, 2, 0));
	// A translation times a projection gains 0x0A.
	CMatrix tp;
	tp.setMulMatrix(t1, kinds()[8].Make());
	EXPECT_EQ(tp.getStateBits() & (Rot | ScaleA), Rot | ScaleA);

	// The translation bit is not re-evaluated after a product.
	CMatrix back, cancel;
	back.setPos(CVector(-1, 0, 0));
	cancel.setMulMatrix(t1, back);
	EXPECT_EQ(cancel.getPos(), CVector(0, 0, 0));
	EXPECT_TRUE(cancel.getStateBits() & Trans);

	// Transposing a pure translation moves it into the projection row.
	CMatrix tr;
	tr.setPos(CVector(1, 2, 3));
	tr.transpose();
	EXPECT_EQ(tr.getStateBits() & 0x1f, Proj);
	CVector4 row;
	tr.getProj(row);
	EXPECT_EQ(row, CVector4(1, 2, 3, 1));
	EXPECT_EQ(tr.getPos(), CVector(0, 0, 0));
	EXPECT_FALSE(tr.getStateBits() & ProjStored);

	// normalize(XYZ) with J parallel to I fails and changes nothing.
	CMatrix par;
	par.setRot(CVector(1, 0, 0), CVector(2, 0, 0), CVector(0, 0, 1));
	const std::vector<float> parBefore = elements(par);
	const uint32 parBits = par.getStateBits() & 0x1f;
	EXPECT_FALSE(par.normalize(CMatrix::XYZ));
	EXPECT_EQ(elements(par), parBefore);
	EXPECT_EQ(par.getStateBits() & 0x1f, parBits);
}

TEST(Matrix, ConstReadsFillTheCache)
{
	CMatrix m;
	m.setPos(CVector(1, 1, 1));
	const CMatrix& c = m;
	EXPECT_EQ(c.getStateBits(), Trans);
	(void)c.get();
	EXPECT_EQ(c.getStateBits(), Trans | RotStored | ProjStored);
	// A copy never takes the storage bits.
	const CMatrix copy = c;
	EXPECT_EQ(copy.getStateBits(), Trans);
}

TEST(Matrix, QuaternionRoundTrip)
{
	const CVector axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-1, 0.5f, 0.2f}};
	const float angles[] = {0.1f, 1.f, 2.5f, 3.1f, -2.9f};
	for (const CVector& axis : axes)
		for (float angle : angles)
		{
			CQuat q;
			q.setAngleAxis(axis, angle);
			CMatrix m;
			m.setRotFromQuat(q);
			CQuat back;
			m.getRot(back);
			back.makeClosest(q);
			EXPECT_NEAR(back.x, q.x, 1e-5f) << angle;
			EXPECT_NEAR(back.y, q.y, 1e-5f) << angle;
			EXPECT_NEAR(back.z, q.z, 1e-5f) << angle;
			EXPECT_NEAR(back.w, q.w, 1e-5f) << angle;

			// A scaled rotation reads the same quaternion.
			m.scale(3.f);
			m.getRot(back);
			back.makeClosest(q);
			EXPECT_NEAR(back.w, q.w, 1e-5f) << angle;

			// rotateByQuat on identity gives the same matrix.
			CMatrix r;
			r.rotateByQuat(q);
			CMatrix direct;
			direct.setRotFromQuat(q);
			EXPECT_EQ(elements(r), elements(direct));
		}
}

// Each axis rotation turns its own two columns, on the implied identity and on a stored 3x3,
// and its projection entries alike; the untouched entries keep positive zeros.
TEST(Matrix, AxisRotationsElementByElement)
{
	const float a = -2.5f;
	const float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
	struct Axis
	{
		void (CMatrix::*Rotate)(float);
		int A, B; // column A turns towards column B
	} axes[] = {{&CMatrix::rotateX, 1, 2}, {&CMatrix::rotateY, 2, 0}, {&CMatrix::rotateZ, 0, 1}};
	for (const Axis& axis : axes)
	{
		CMatrix fromIdentity;
		(fromIdentity.*axis.Rotate)(a);
		std::vector<float> expected = elements(CMatrix());
		expected[axis.A * 4 + axis.A] = c;
		expected[axis.A * 4 + axis.B] = s;
		expected[axis.B * 4 + axis.A] = -s;
		expected[axis.B * 4 + axis.B] = c;
		const std::vector<float> got = elements(fromIdentity);
		EXPECT_EQ(got, expected) << axis.A;
		for (int i = 0; i < 16; ++i)
			EXPECT_EQ(std::signbit(got[size_t(i)]), std::signbit(expected[size_t(i)])) << axis.A << " " << i;

		CMatrix m;
		m.rotateX(0.4f);
		m.rotateY(0.7f);
		m.setProj(CVector4(0.1f, 0.2f, -0.3f, 1.5f));
		std::vector<float> before = elements(m);
		(m.*axis.Rotate)(a);
		expected = before;
		for (int r = 0; r < 4; ++r)
		{
			const float va = before[size_t(axis.A * 4 + r)], vb = before[size_t(axis.B * 4 + r)];
			expected[size_t(axis.A * 4 + r)] = c * va + s * vb;
			expected[size_t(axis.B * 4 + r)] = c * vb - s * va;
		}
		EXPECT_EQ(elements(m), expected) << axis.A;
	}
}

// Each order keeps its first axis's direction and the plane of its first two axes.
TEST(Matrix, NormalizeInEveryOrder)
{
	const CVector i0(1.f, 0.2f, -0.1f), j0(0.3f, 2.f, 0.4f), k0(-0.2f, 0.1f, 3.f);
	auto unit = [](CVector v)
	{
		v.normalize();
		return v;
	};
	struct Case
	{
		CMatrix::TRotOrder Order;
		CVector I, J, K;
	};
	std::vector<Case> cases;
	{
		CVector i = unit(i0), k = unit(i ^ j0);
		cases.push_back({CMatrix::XYZ, i, k ^ i, k});
	}
	{
		CVector i = unit(i0), j = unit(k0 ^ i);
		cases.push_back({CMatrix::XZY, i, j, i ^ j});
	}
	{
		CVector j = unit(j0), k = unit(i0 ^ j);
		cases.push_back({CMatrix::YXZ, j ^ k, j, k});
	}
	{
		CVector j = unit(j0), i = unit(j ^ k0);
		cases.push_back({CMatrix::YZX, i, j, i ^ j});
	}
	{
		CVector k = unit(k0), j = unit(k ^ i0);
		cases.push_back({CMatrix::ZXY, j ^ k, j, k});
	}
	{
		CVector k = unit(k0), i = unit(j0 ^ k);
		cases.push_back({CMatrix::ZYX, i, k ^ i, k});
	}
	for (const Case& c : cases)
	{
		CMatrix m;
		m.setRot(i0, j0, k0);
		ASSERT_TRUE(m.normalize(c.Order)) << c.Order;
		EXPECT_EQ(m.getI(), c.I) << c.Order;
		EXPECT_EQ(m.getJ(), c.J) << c.Order;
		EXPECT_EQ(m.getK(), c.K) << c.Order;
	}
}

TEST(Matrix, EulerOrdersAndAxisRotations)
{
	const CVector angles(0.3f, -0.8f, 1.4f);
	struct Order
	{
		CMatrix::TRotOrder Order;
		int Seq[3];
	} orders[] = {{CMatrix::XYZ, {0, 1, 2}}, {CMatrix::XZY, {0, 2, 1}}, {CMatrix::YXZ, {1, 0, 2}},
	              {CMatrix::YZX, {1, 2, 0}}, {CMatrix::ZXY, {2, 0, 1}}, {CMatrix::ZYX, {2, 1, 0}}};
	for (const Order& o : orders)
	{
		CMatrix manual;
		for (int axis : o.Seq)
		{
			if (axis == 0)
				manual.rotateX(angles.x);
			else if (axis == 1)
				manual.rotateY(angles.y);
			else
				manual.rotateZ(angles.z);
		}
		CMatrix viaRotate;
		viaRotate.rotate(angles, o.Order);
		EXPECT_EQ(elements(viaRotate), elements(manual)) << o.Order;
		CMatrix viaEuler;
		viaEuler.setRotFromEuler(angles, o.Order);
		EXPECT_EQ(elements(viaEuler), elements(manual)) << o.Order;
		EXPECT_EQ(viaEuler.getStateBits() & 0x0e, Rot);
	}

	// rotateZ(pi/2) maps X to Y; rounding of the double trigonometry is to float.
	CMatrix z;
	z.rotateZ(float(M_PI / 2));
	EXPECT_EQ(z.getI(), CVector(float(std::cos(double(float(M_PI / 2)))), 1.f, 0.f));

	// setRotFromAxis*: the given axis direction, orthonormal.
	const CVector dirs[] = {{0, 0, 1}, {1, 1, 0}, {0.2f, -0.3f, 0.95f}};
	for (const CVector& d : dirs)
	{
		CMatrix m;
		m.setRotFromAxisK(d);
		const CVector k = m.getK(), i = m.getI(), j = m.getJ();
		EXPECT_NEAR((k - d.normed()).norm(), 0.f, 1e-6f);
		EXPECT_NEAR(i * j, 0.f, 1e-6f);
		EXPECT_NEAR(j * k, 0.f, 1e-6f);
		EXPECT_NEAR(i.norm(), 1.f, 1e-6f);
		m.setRotFromAxisI(d);
		EXPECT_NEAR((m.getI() - d.normed()).norm(), 0.f, 1e-6f);
		m.setRotFromAxisJ(d);
		EXPECT_NEAR((m.getJ() - d.normed()).norm(), 0.f, 1e-6f);
	}
}

TEST(Matrix, TranslateAndPlanes)
{
	CMatrix m = kinds()[6].Make(); // rotation, uniform scale, translation
	CMatrix t;
	t.setPos(CVector(1, 2, 3));
	CMatrix expected;
	expected.setMulMatrix(m, t);
	m.translate(CVector(1, 2, 3));
	EXPECT_EQ(m.getPos(), expected.getPos());

	// A plane moved by a placement: pass the inverse. The moved point stays on the moved plane.
	const CPlane p(0, 0, 1, -2);
	CMatrix place = kinds()[7].Make();
	const CPlane moved = p * place.inverted();
	const CVector onPlane(3, -1, 2);
	EXPECT_NEAR(moved * place.mulPoint(onPlane), 0.f, 1e-5f);
	// Translation only: the normal is kept.
	CMatrix shift;
	shift.setPos(CVector(0, 0, 5));
	const CPlane shifted = p * shift;
	EXPECT_EQ(shifted, CPlane(0, 0, 1, 3));
	EXPECT_EQ(p * CMatrix(), p);
}

TEST(Matrix, SerialRoundTripAndLayout)
{
	// State 0x41 comes back as 0x01, and the 3x3 reads as identity.
	CMatrix t1, t2, m;
	t1.setPos(CVector(1, 0, 0));
	t2.setPos(CVector(0, 2, 0));
	m.setMulMatrix(t1, t2);
	ASSERT_EQ(m.getStateBits(), Trans | RotStored);
	VXTEST::CByteStream out;
	out.serial(m);
	// version, state, uniform scale, translation
	EXPECT_EQ(out.bytes().size(), 1u + 4 + 4 + 12);
	EXPECT_EQ(out.bytes()[0], 0);
	EXPECT_EQ(out.bytes()[1], 0x41);
	out.rewindForReading();
	CMatrix back = kinds()[9].Make();
	out.serial(back);
	EXPECT_EQ(back.getStateBits(), Trans);
	EXPECT_EQ(elements(back), elements(m));

	// Every kind round-trips exactly; the 3x3 is stored row by row.
	for (const CKind& k : kinds())
	{
		CMatrix src = k.Make();
		VXTEST::CByteStream s;
		s.serial(src);
		s.rewindForReading();
		CMatrix dst;
		s.serial(dst);
		EXPECT_EQ(elements(dst), elements(k.Make())) << k.Name;
		EXPECT_EQ(dst.getScaleUniform(), k.Make().getScaleUniform()) << k.Name;
		EXPECT_TRUE(s.atEnd()) << k.Name;
	}
	CMatrix any = kinds()[5].Make(); // diag(2, 3, 0.5)
	VXTEST::CByteStream s;
	s.serial(any);
	float second;
	std::memcpy(&second, &s.bytes()[1 + 4 + 4 + 4], 4); // element 4 (row 0, column 1)
	EXPECT_EQ(second, 0.f);
	std::memcpy(&second, &s.bytes()[1 + 4 + 4 + 16], 4); // element 5
	EXPECT_EQ(second, 3.f);
}

TEST(Matrix, SerialRefusesDamage)
{
	CMatrix full = kinds()[9].Make();
	VXTEST::CByteStream out;
	out.serial(full);
	// Truncated.
	const std::vector<uint8> written = out.bytes();
	std::vector<uint8> cut(written.begin(), written.end() - 3);
	VXTEST::CByteStream shortIn(cut);
	CMatrix m;
	EXPECT_THROW(shortIn.serial(m), EStream);
	// A newer version.
	std::vector<uint8> newer = out.bytes();
	newer[0] = 7;
	VXTEST::CByteStream newerIn(newer);
	EXPECT_THROW(newerIn.serial(m), EStream);
}
