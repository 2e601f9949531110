/*
 * Implements a 4 x 4 matrix stored by column, with StateBits recording which parts (rotation,
 * scale, translation, projection) may differ from identity, so that products, inversions and
 * transforms can skip the rest. The elements of an absent 3x3 part or projection row may be
 * unwritten; expandRotIdentity and expandProjDefault fill them on demand and mark them with the
 * stored bits. The translation elements hold valid values even without a translation. Code that
 * changes elements has to keep StateBits and UniformScale in step, because later products,
 * inversions and serial rely on them.
 */
#include "vyx/misc/matrix.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cmath>
#include <utility>

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

namespace VXMISC
{

namespace
{
// With any of these bits set, the 3x3 elements hold real values; with none, the 3x3 part counts as
// identity whatever Elements contains.
constexpr uint32 Rot3x3Bits = CMatrix::StateRotation | CMatrix::StateScaleUniform | CMatrix::StateScaleAny;
constexpr uint32 ScaleBits = CMatrix::StateScaleUniform | CMatrix::StateScaleAny;
constexpr uint32 StoredBits = CMatrix::StateRotStored | CMatrix::StateProjStored;

// Element of row r, column c.
inline int at(int r, int c)
{
	// Row 1, column 3 gives 3 * 4 + 1 = 13, the y translation; row 3 of the four columns gives 3,
	// 7, 11 and 15, the projection row.
	return c * 4 + r;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction, copy, caches

void CMatrix::copyFrom(const CMatrix& m)
{
	// The copy starts without stored defaults: when m lacks a part, its elements are not copied
	// below, and a kept flag would vouch for old values of this matrix.
	StateBits = m.StateBits & ~StoredBits;
	if (m.hasAllParts())
	{
		for (int i = 0; i < 16; ++i)
			Elements[i] = m.Elements[i];
		UniformScale = m.UniformScale;
		return;
	}
	if (m.has3x3())
	{
		for (int c = 0; c < 3; ++c)
			for (int r = 0; r < 3; ++r)
				Elements[at(r, c)] = m.Elements[at(r, c)];
		UniformScale = m.UniformScale;
	}
	if (m.StateBits & StateProjection)
	{
		Elements[3] = m.Elements[3];
		Elements[7] = m.Elements[7];
		Elements[11] = m.Elements[11];
		Elements[15] = m.Elements[15];
	}
	// Copied without looking at StateTranslation, since these three elements are kept at zero when
	// there is no translation.
	Elements[12] = m.Elements[12];
	Elements[13] = m.Elements[13];
	Elements[14] = m.Elements[14];
}

void CMatrix::expandRotIdentity() const
{
	// Returns when real values or earlier defaults are in place; overwriting the former would
	// destroy a rotation or scale. The writes below happen in a const method, so even a read such
	// as get() can modify the object, which matters when threads share one matrix.
	if (StateBits & (Rot3x3Bits | StateRotStored))
		return;
	float* e = Elements;
	e[0] = 1.f, e[1] = 0.f, e[2] = 0.f;
	e[4] = 0.f, e[5] = 1.f, e[6] = 0.f;
	e[8] = 0.f, e[9] = 0.f, e[10] = 1.f;
	UniformScale = 1.f;
	StateBits |= StateRotStored;
}

void CMatrix::expandProjDefault() const
{
	if (StateBits & (StateProjection | StateProjStored))
		return;
	Elements[3] = 0.f;
	Elements[7] = 0.f;
	Elements[11] = 0.f;
	Elements[15] = 1.f;
	StateBits |= StateProjStored;
}

void CMatrix::testTranslation()
{
	if (Elements[12] != 0.f || Elements[13] != 0.f || Elements[14] != 0.f)
		StateBits |= StateTranslation;
	else
		StateBits &= ~StateTranslation;
}

void CMatrix::identity()
{
	// Leaves the 3x3 part and row 3 unwritten; with StateBits at 0 they count as identity, and the
	// expand methods write them when raw elements are needed.
	StateBits = 0;
	Elements[12] = Elements[13] = Elements[14] = 0.f;
}

void CMatrix::set(const float m[16])
{
	// Nothing is known about m, so the 3x3 part is declared a rotation with arbitrary scale, which
	// sends inverted() to a general inverse rather than the transpose.
	StateBits = StateRotation | StateScaleAny;
	for (int i = 0; i < 16; ++i)
		Elements[i] = m[i];
	UniformScale = 1.f;
	testTranslation();
	if (Elements[3] == 0.f && Elements[7] == 0.f && Elements[11] == 0.f && Elements[15] == 1.f)
	{
		StateBits &= ~StateProjection;
		StateBits |= StateProjStored;
	}
	else
		StateBits |= StateProjection;
}

// ---------------------------------------------------------------------------------------------
// Setting parts

void CMatrix::setRot(const CVector& i, const CVector& j, const CVector& k, bool hintNoScale)
{
	float* e = Elements;
	e[0] = i.x, e[1] = i.y, e[2] = i.z;
	e[4] = j.x, e[5] = j.y, e[6] = j.z;
	e[8] = k.x, e[9] = k.y, e[10] = k.z;
	// The hint is not checked. With it set, inverted() merely transposes the 3x3 part, so i, j and
	// k must be perpendicular and of unit length for the inverse to be right.
	if (hintNoScale)
	{
		StateBits &= ~Rot3x3Bits;
		StateBits |= StateRotation;
	}
	else
		StateBits |= StateRotation | StateScaleAny;
	UniformScale = 1.f;
}

void CMatrix::setRot(const float m33[9], bool hintNoScale)
{
	setRot(CVector(m33[0], m33[1], m33[2]), CVector(m33[3], m33[4], m33[5]), CVector(m33[6], m33[7], m33[8]),
	       hintNoScale);
}

void CMatrix::setRotFromEuler(const CVector& angles, TRotOrder order)
{
	CMatrix tmp;
	tmp.identity();
	tmp.rotate(angles, order);
	float m33[9];
	tmp.getRot(m33);
	setRot(m33, true);
}

void CMatrix::setRotFromMatrix(const CMatrix& src)
{
	StateBits = (StateBits & ~Rot3x3Bits) | (src.StateBits & Rot3x3Bits);
	if (!src.has3x3())
	{
		// Nothing is copied here, so the old elements may not be identity; clearing the flag makes
		// expandRotIdentity write them anew.
		StateBits &= ~StateRotStored;
		return;
	}
	for (int c = 0; c < 3; ++c)
		for (int r = 0; r < 3; ++r)
			Elements[at(r, c)] = src.Elements[at(r, c)];
	// Without a uniform scale the factor must read 1: a stale one would leak into later products
	// and inversions once a uniform scale is multiplied in.
	UniformScale = hasScaleUniform() ? src.UniformScale : 1.f;
}

void CMatrix::setRotFromQuat(const CQuat& q)
{
	StateBits &= ~Rot3x3Bits;
	UniformScale = 1.f;
	float* e = Elements;
	if (q.isIdentity())
	{
		e[0] = 1.f, e[1] = 0.f, e[2] = 0.f;
		e[4] = 0.f, e[5] = 1.f, e[6] = 0.f;
		e[8] = 0.f, e[9] = 0.f, e[10] = 1.f;
		return;
	}
	StateBits |= StateRotation;
	// The doubled products give a pure rotation only for a unit quaternion: 90 degrees about Z has
	// z = w = 0.7071, so zz = zw = 1, e[0] = 0 and e[1] = 1, which turns X onto Y.
	float xx = q.x * q.x * 2.f, yy = q.y * q.y * 2.f, zz = q.z * q.z * 2.f;
	float xy = q.x * q.y * 2.f, xz = q.x * q.z * 2.f, yz = q.y * q.z * 2.f;
	float xw = q.x * q.w * 2.f, yw = q.y * q.w * 2.f, zw = q.z * q.w * 2.f;
	e[0] = 1.f - (yy + zz);
	e[4] = xy - zw;
	e[8] = xz + yw;
	e[1] = xy + zw;
	e[5] = 1.f - (zz + xx);
	e[9] = yz - xw;
	e[2] = xz - yw;
	e[6] = yz + xw;
	e[10] = 1.f - (yy + xx);
}

void CMatrix::setRotFromAxisI(const CVector& i)
{
	// J is only a filler, since normalize(XZY) rebuilds it from K ^ I. K is a helper that must not
	// be parallel to i, or the cross product would be zero: for i = (0, 0, 1) the test picks AxisI
	// instead of AxisK. The 0.9 limit presumes an i of unit length.
	setRot(i, CVector::AxisJ, std::fabs(i.z) < 0.9f ? CVector::AxisK : CVector::AxisI);
	normalize(XZY);
}

void CMatrix::setRotFromAxisJ(const CVector& j)
{
	setRot(CVector::AxisI, j, std::fabs(j.z) < 0.9f ? CVector::AxisK : CVector::AxisJ);
	normalize(YZX);
}

void CMatrix::setRotFromAxisK(const CVector& k)
{
	setRot(CVector::AxisI, std::fabs(k.y) < 0.9f ? CVector::AxisJ : CVector::AxisK, k);
	normalize(ZYX);
}

void CMatrix::setPos(const CVector& v)
{
	Elements[12] = v.x;
	Elements[13] = v.y;
	Elements[14] = v.z;
	testTranslation();
}

void CMatrix::addPos(const CVector& v)
{
	Elements[12] += v.x;
	Elements[13] += v.y;
	Elements[14] += v.z;
	testTranslation();
}

void CMatrix::setProj(const CVector4& row)
{
	Elements[3] = row.x;
	Elements[7] = row.y;
	Elements[11] = row.z;
	Elements[15] = row.w;
	if (row.x == 0.f && row.y == 0.f && row.z == 0.f && row.w == 1.f)
	{
		StateBits &= ~StateProjection;
		StateBits |= StateProjStored;
	}
	else
		StateBits |= StateProjection;
}

void CMatrix::resetProj()
{
	Elements[3] = 0.f;
	Elements[7] = 0.f;
	Elements[11] = 0.f;
	Elements[15] = 1.f;
	StateBits &= ~StateProjection;
	StateBits |= StateProjStored;
}

void CMatrix::setScale(float s)
{
	float* e = Elements;
	e[0] = s, e[1] = 0.f, e[2] = 0.f;
	e[4] = 0.f, e[5] = s, e[6] = 0.f;
	e[8] = 0.f, e[9] = 0.f, e[10] = s;
	StateBits &= ~Rot3x3Bits;
	StateBits |= StateScaleUniform | StateRotStored;
	UniformScale = s;
}

void CMatrix::setScale(const CVector& v)
{
	if (v.x == v.y && v.y == v.z)
	{
		setScale(v.x);
		return;
	}
	float* e = Elements;
	e[0] = v.x, e[1] = 0.f, e[2] = 0.f;
	e[4] = 0.f, e[5] = v.y, e[6] = 0.f;
	e[8] = 0.f, e[9] = 0.f, e[10] = v.z;
	StateBits &= ~Rot3x3Bits;
	StateBits |= StateScaleAny | StateRotStored;
}

// ---------------------------------------------------------------------------------------------
// Queries

void CMatrix::getRot(CVector& i, CVector& j, CVector& k) const
{
	i = getI();
	j = getJ();
	k = getK();
}

void CMatrix::getRot(float m33[9]) const
{
	if (!has3x3())
	{
		for (int n = 0; n < 9; ++n)
			m33[n] = (n % 4 == 0) ? 1.f : 0.f;
		return;
	}
	const float* e = Elements;
	m33[0] = e[0], m33[1] = e[1], m33[2] = e[2];
	m33[3] = e[4], m33[4] = e[5], m33[5] = e[6];
	m33[6] = e[8], m33[7] = e[9], m33[8] = e[10];
}

CVector CMatrix::getI() const
{
	return has3x3() ? CVector(Elements[0], Elements[1], Elements[2]) : CVector(1.f, 0.f, 0.f);
}

CVector CMatrix::getJ() const
{
	return has3x3() ? CVector(Elements[4], Elements[5], Elements[6]) : CVector(0.f, 1.f, 0.f);
}

CVector CMatrix::getK() const
{
	return has3x3() ? CVector(Elements[8], Elements[9], Elements[10]) : CVector(0.f, 0.f, 1.f);
}

bool CMatrix::mirrors() const
{
	// This is the sign of the 3x3 determinant: a scale of (-1, 1, 1) gives I ^ J = (0, 0, -1),
	// whose dot product with K is -1, hence true. Two mirrored axes cancel out and give false.
	return ((getI() ^ getJ()) * getK()) < 0.f;
}

void CMatrix::getProj(CVector4& row) const
{
	if (StateBits & StateProjection)
		row = CVector4(Elements[3], Elements[7], Elements[11], Elements[15]);
	else
		row = CVector4(0.f, 0.f, 0.f, 1.f);
}

void CMatrix::get(float m[16]) const
{
	const float* e = get();
	for (int i = 0; i < 16; ++i)
		m[i] = e[i];
}

const float* CMatrix::get() const
{
	// Both defaults must be in place before the raw array is handed out. The pointer refers to
	// this matrix's own storage, so later changes show through it, and after a change get() has to
	// run again before absent parts can be read.
	expandRotIdentity();
	expandProjDefault();
	return Elements;
}

void CMatrix::getRot(CQuat& quat) const
{
	if (!(StateBits & StateRotation))
	{
		quat = CQuat::Identity;
		return;
	}
	const CMatrix* src = this;
	CMatrix normed;
	if (StateBits & ScaleBits)
	{
		normed = *this;
		normed.normalize(ZYX);
		src = &normed;
	}
	const float* e = src->Elements;
	float t = e[0] + e[5] + e[10];
	if (t > 0.f)
	{
		// For a rotation, t + 1 equals 4 * w * w, so r is 2 * w. It exceeds 1 in this branch,
		// which keeps the division by r accurate.
		float r = std::sqrt(t + 1.f);
		float f = 0.5f / r;
		quat.w = r / 2.f;
		quat.x = (e[6] - e[9]) * f;
		quat.y = (e[8] - e[2]) * f;
		quat.z = (e[1] - e[4]) * f;
		return;
	}
	// With a trace of zero or less, w may be near zero, so the largest diagonal element picks the
	// component to divide by. A half turn about X has the diagonal (1, -1, -1): i is 0, rad is 1 +
	// 2 + 1 = 4 and r is 2, so x = 1 and w = 0.
	int i = 0;
	if (e[0] < e[5])
		i = 1;
	if (e[i * 5] < e[10])
		i = 2;
	int j = (i + 1) % 3;
	int k = (j + 1) % 3;
	// Rounding can make the radicand slightly negative on a rotation; clamp rather than produce NaN.
	float rad = e[i * 5] - (e[j * 5] + e[k * 5]) + 1.f;
	float r = rad > 0.f ? std::sqrt(rad) : 0.f;
	float f = r == 0.f ? 0.f : 0.5f / r;
	float comp[3];
	comp[i] = r * 0.5f;
	comp[j] = (e[i * 4 + j] + e[j * 4 + i]) * f;
	comp[k] = (e[i * 4 + k] + e[k * 4 + i]) * f;
	quat.x = comp[0];
	quat.y = comp[1];
	quat.z = comp[2];
	quat.w = (e[j * 4 + k] - e[k * 4 + j]) * f;
}

// ---------------------------------------------------------------------------------------------
// Transforms on the right

void CMatrix::translate(const CVector& v)
{
	float* e = Elements;
	// The offset is given in the matrix's own axes, so the 3x3 part turns and scales it before it
	// is added; without that part it is added as is.
	if (has3x3())
	{
		e[12] += e[0] * v.x + e[4] * v.y + e[8] * v.z;
		e[13] += e[1] * v.x + e[5] * v.y + e[9] * v.z;
		e[14] += e[2] * v.x + e[6] * v.y + e[10] * v.z;
	}
	else
	{
		e[12] += v.x;
		e[13] += v.y;
		e[14] += v.z;
	}
	if (StateBits & StateProjection)
		e[15] += e[3] * v.x + e[7] * v.y + e[11] * v.z;
	testTranslation();
}

void CMatrix::rotateAxis(float a, int ca, int cb)
{
	if (a == 0.f)
		return;
	float c = float(std::cos(double(a)));
	float s = float(std::sin(double(a)));
	float* e = Elements;
	if (has3x3())
	{
		// a' = c*a + s*b, b' = c*b - s*a on the two columns.
		for (int r = 0; r < 3; ++r)
		{
			float va = e[ca * 4 + r];
			float vb = e[cb * 4 + r];
			e[ca * 4 + r] = c * va + s * vb;
			e[cb * 4 + r] = c * vb - s * va;
		}
	}
	else
	{
		// The loop writes only columns ca and cb, so the third must already hold its identity
		// values. This has to run before StateRotation is set below, since that bit makes
		// expandRotIdentity return at once.
		expandRotIdentity();
		for (int r = 0; r < 3; ++r)
		{
			e[ca * 4 + r] = r == ca ? c : (r == cb ? s : 0.f);
			e[cb * 4 + r] = r == cb ? c : (r == ca ? -s : 0.f);
		}
	}
	if (StateBits & StateProjection)
	{
		float pa = e[ca * 4 + 3], pb = e[cb * 4 + 3];
		e[ca * 4 + 3] = c * pa + s * pb;
		e[cb * 4 + 3] = c * pb - s * pa;
	}
	StateBits |= StateRotation;
}

void CMatrix::rotateX(float a)
{
	rotateAxis(a, 1, 2);
}

void CMatrix::rotateY(float a)
{
	// K' = cK + sI, I' = cI - sK.
	rotateAxis(a, 2, 0);
}

void CMatrix::rotateZ(float a)
{
	rotateAxis(a, 0, 1);
}

namespace
{
// The axes (0 for X, 1 for Y, 2 for Z) of each rotation order, the first applied first.
const int OrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

bool isRotOrder(CMatrix::TRotOrder order)
{
	return uint32(order) < 6;
}

// XYZ, YZX and ZXY keep the axes' cyclic order; the other three reverse it.
bool isCyclicOrder(CMatrix::TRotOrder order)
{
	return order == CMatrix::XYZ || order == CMatrix::YZX || order == CMatrix::ZXY;
}
} // namespace

void CMatrix::rotate(const CVector& angles, TRotOrder order)
{
	// The columns each axis turns, as rotateX, rotateY and rotateZ do.
	static const int columns[3][2] = {{1, 2}, {2, 0}, {0, 1}};
	const float angle[3] = {angles.x, angles.y, angles.z};
	CMatrix rot;
	rot.identity();
	// Each turn multiplies on the right, so XYZ builds X * Y * Z, and a point multiplied by the
	// result meets the Z turn first. An order out of range leaves rot as identity, and this matrix
	// keeps its value.
	if (isRotOrder(order))
		for (int axis : OrderAxes[order])
			rot.rotateAxis(angle[axis], columns[axis][0], columns[axis][1]);
	*this *= rot;
}

void CMatrix::rotateByQuat(const CQuat& q)
{
	CMatrix rot;
	rot.identity();
	rot.setRotFromQuat(q);
	*this *= rot;
}

void CMatrix::scale(float f)
{
	if (f == 1.f)
		return;
	// Once the scale is non-uniform, UniformScale no longer describes the elements, so the vector
	// form takes over. The two methods cannot call each other endlessly: this one hands over only
	// with StateScaleAny set, the other only without it.
	if (StateBits & StateScaleAny)
	{
		scaleByVector(CVector(f, f, f));
		return;
	}
	// Must come before the scale bit is set, or the 3x3 part would pass for present and unwritten
	// elements would be multiplied.
	expandRotIdentity();
	StateBits |= StateScaleUniform;
	UniformScale *= f;
	float* e = Elements;
	for (int c = 0; c < 3; ++c)
		for (int r = 0; r < 3; ++r)
			e[at(r, c)] *= f;
	if (StateBits & StateProjection)
	{
		e[3] *= f;
		e[7] *= f;
		e[11] *= f;
	}
}

void CMatrix::scaleByVector(const CVector& v)
{
	if (v.x == 1.f && v.y == 1.f && v.z == 1.f)
		return;
	if (!(StateBits & StateScaleAny) && v.x == v.y && v.y == v.z)
	{
		scale(v.x);
		return;
	}
	expandRotIdentity();
	StateBits |= StateScaleAny;
	float* e = Elements;
	const float f[3] = {v.x, v.y, v.z};
	for (int c = 0; c < 3; ++c)
		for (int r = 0; r < 3; ++r)
			e[at(r, c)] *= f[c];
	if (StateBits & StateProjection)
	{
		e[3] *= v.x;
		e[7] *= v.y;
		e[11] *= v.z;
	}
}

// ---------------------------------------------------------------------------------------------
// Products

namespace
{
#ifdef __SSE2__
// Column c of A * B, summed in the order of the scalar code, with separate multiplies and adds
// so that every value is the same to the bit.
inline __m128 productColumn(const float* ea, const float* ebc)
{
	// The column loaded once, each lane spread by an integer shuffle.
	const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ebc));
	const __m128 b0 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(0, 0, 0, 0)));
	const __m128 b1 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(1, 1, 1, 1)));
	const __m128 b2 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(2, 2, 2, 2)));
	const __m128 b3 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(3, 3, 3, 3)));
	__m128 s = _mm_mul_ps(_mm_loadu_ps(ea), b0);
	s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(ea + 4), b1));
	s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(ea + 8), b2));
	return _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(ea + 12), b3));
}
#endif

// The full 4 x 4 product, every term in the order of the general code below.
inline void fullProduct(float* e, const float* ea, const float* eb)
{
#ifdef __SSE2__
	// The four columns are computed before the first store, so here e could overlap an input. The
	// scalar branch writes while it still reads, so callers must keep the output separate.
	__m128 c0 = productColumn(ea, eb);
	__m128 c1 = productColumn(ea, eb + 4);
	__m128 c2 = productColumn(ea, eb + 8);
	__m128 c3 = productColumn(ea, eb + 12);
	_mm_storeu_ps(e, c0);
	_mm_storeu_ps(e + 4, c1);
	_mm_storeu_ps(e + 8, c2);
	_mm_storeu_ps(e + 12, c3);
#else
	for (int c = 0; c < 4; ++c)
		for (int r = 0; r < 4; ++r)
			e[at(r, c)] = ea[at(r, 0)] * eb[at(0, c)] + ea[at(r, 1)] * eb[at(1, c)] + ea[at(r, 2)] * eb[at(2, c)] +
			              ea[at(r, 3)] * eb[at(3, c)];
#endif
}
} // namespace

void CMatrix::setMulMatrixOther(const CMatrix& a, const CMatrix& b)
{
	// Both with rotation, translation and projection: every term of the general code is there,
	// so the plain 4 x 4 product gives the same bits.
	constexpr uint32 Full = StateRotation | StateTranslation | StateProjection;
	const uint32 sa = a.StateBits, sb = b.StateBits;
	if ((sa & sb & Full) == Full)
	{
		fullProduct(Elements, a.Elements, b.Elements);
		StateBits = ((sa | sb) & ~StoredBits) | StateRotation | StateScaleAny | StateRotStored | StateProjStored;
		UniformScale = 1.f;
		return;
	}
#ifdef __SSE2__
	if (!((sa | sb) & StateProjection))
	{
		setMulMatrixAffine(a, b);
		return;
	}
#endif
	setMulMatrixGeneral(a, b);
}

#ifdef __SSE2__
namespace
{
// Rows 0 to 2 of a column; row 3 (projection, maybe never written) is read as 0.
inline __m128 load3(const float* p)
{
	return _mm_and_ps(_mm_loadu_ps(p), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}

// Column c of the 3x3 product A * B, summed in the order of the general code.
inline __m128 column3(const float* ea, const float* ebc)
{
	__m128 s = _mm_mul_ps(load3(ea), _mm_set1_ps(ebc[0]));
	s = _mm_add_ps(s, _mm_mul_ps(load3(ea + 4), _mm_set1_ps(ebc[1])));
	return _mm_add_ps(s, _mm_mul_ps(load3(ea + 8), _mm_set1_ps(ebc[2])));
}
} // namespace

// Neither operand has a projection: the cases and sums of the general code, each 3x3 column and
// the translation in one register, written once. Row 3 is written as 0: the result does not
// store its projection.
void CMatrix::setMulMatrixAffine(const CMatrix& a, const CMatrix& b)
{
	const uint32 sa = a.StateBits, sb = b.StateBits;
	// An absent 3x3 part has no rotation bit either, so aS is true whenever a3 is. The identity
	// cases below must therefore be tested before the diagonal ones, which would read unwritten
	// elements.
	const bool a3 = !(sa & Rot3x3Bits), b3 = !(sb & Rot3x3Bits);
	const bool aS = !(sa & StateRotation), bS = !(sb & StateRotation);
	const float* ea = a.Elements;
	const float* eb = b.Elements;
	const __m128 zero = _mm_setzero_ps();
	__m128 c0, c1, c2;
	if (!a3 && !b3 && !aS && !bS)
	{
		c0 = column3(ea, eb);
		c1 = column3(ea, eb + 4);
		c2 = column3(ea, eb + 8);
	}
	else if (a3 && b3)
	{
		c0 = _mm_set_ps(0.f, 0.f, 0.f, 1.f);
		c1 = _mm_set_ps(0.f, 0.f, 1.f, 0.f);
		c2 = _mm_set_ps(0.f, 1.f, 0.f, 0.f);
	}
	else if (a3 || b3)
	{
		const float* src = a3 ? eb : ea;
		c0 = load3(src);
		c1 = load3(src + 4);
		c2 = load3(src + 8);
	}
	else if (aS && bS)
	{
		c0 = _mm_set_ps(0.f, 0.f, 0.f, ea[0] * eb[0]);
		c1 = _mm_set_ps(0.f, 0.f, ea[5] * eb[5], 0.f);
		c2 = _mm_set_ps(0.f, ea[10] * eb[10], 0.f, 0.f);
	}
	else if (aS)
	{
		const __m128 d = _mm_set_ps(0.f, ea[10], ea[5], ea[0]);
		c0 = _mm_mul_ps(d, load3(eb));
		c1 = _mm_mul_ps(d, load3(eb + 4));
		c2 = _mm_mul_ps(d, load3(eb + 8));
	}
	else
	{
		c0 = _mm_mul_ps(load3(ea), _mm_set1_ps(eb[0]));
		c1 = _mm_mul_ps(load3(ea + 4), _mm_set1_ps(eb[5]));
		c2 = _mm_mul_ps(load3(ea + 8), _mm_set1_ps(eb[10]));
	}

	__m128 t = zero;
	if ((sa | sb) & StateTranslation)
	{
		// The new translation is A's 3x3 part applied to B's translation, plus A's own: with A
		// scaling by 2 and moving x by 1, and B moving x by 3, it is 2 * 3 + 1 = 7.
		if (a3)
			t = load3(eb + 12);
		else if (aS)
			t = _mm_mul_ps(_mm_set_ps(0.f, ea[10], ea[5], ea[0]), load3(eb + 12));
		else
			t = column3(ea, eb + 12);
		if (sa & StateTranslation)
			t = _mm_add_ps(t, load3(ea + 12));
	}

	float* e = Elements;
	_mm_storeu_ps(e, c0);
	_mm_storeu_ps(e + 4, c1);
	_mm_storeu_ps(e + 8, c2);
	_mm_storeu_ps(e + 12, t);
	const uint32 bits = ((sa | sb) & ~StoredBits) | StateRotStored;
	StateBits = bits;
	if ((bits & ScaleBits) == StateScaleUniform)
	{
		// An operand without a 3x3 part may carry an old UniformScale; expanding it sets the
		// factor to 1 before the multiplication.
		if (a3)
			a.expandRotIdentity();
		if (b3)
			b.expandRotIdentity();
		UniformScale = a.UniformScale * b.UniformScale;
	}
	else
		UniformScale = 1.f;
}
#endif

void CMatrix::setMulMatrixGeneral(const CMatrix& a, const CMatrix& b)
{
	// Clears the state and translation of this matrix before the operands are read, so neither a
	// nor b may be this object; the temporary in operator*= takes care of that.
	identity();
	StateBits = (a.StateBits | b.StateBits) & ~StoredBits;

	const bool a3 = !a.has3x3(), b3 = !b.has3x3();
	const bool aS = !(a.StateBits & StateRotation), bS = !(b.StateBits & StateRotation);
	float* e = Elements;
	const float* ea = a.Elements;
	const float* eb = b.Elements;

	if (!a3 && !b3 && !aS && !bS)
	{
		for (int c = 0; c < 3; ++c)
			for (int r = 0; r < 3; ++r)
				e[at(r, c)] = ea[at(r, 0)] * eb[at(0, c)] + ea[at(r, 1)] * eb[at(1, c)] + ea[at(r, 2)] * eb[at(2, c)];
	}
	else if (a3 && b3)
		expandRotIdentity();
	else if (a3 || b3)
	{
		const float* src = a3 ? eb : ea;
		for (int c = 0; c < 3; ++c)
			for (int r = 0; r < 3; ++r)
				e[at(r, c)] = src[at(r, c)];
	}
	else if (aS && bS)
	{
		e[0] = ea[0] * eb[0], e[1] = 0.f, e[2] = 0.f;
		e[4] = 0.f, e[5] = ea[5] * eb[5], e[6] = 0.f;
		e[8] = 0.f, e[9] = 0.f, e[10] = ea[10] * eb[10];
	}
	else if (aS)
	{
		// A is diagonal: row r of B scaled by A's diagonal element r.
		for (int c = 0; c < 3; ++c)
			for (int r = 0; r < 3; ++r)
				e[at(r, c)] = ea[r * 5] * eb[at(r, c)];
	}
	else
	{
		vxassert(!aS && bS);
		// B is diagonal: column c of A scaled by B's diagonal element c.
		for (int c = 0; c < 3; ++c)
			for (int r = 0; r < 3; ++r)
				e[at(r, c)] = ea[at(r, c)] * eb[c * 5];
	}

	// A's translation meets B's projection row: it feeds the 3x3 part.
	if ((a.StateBits & StateTranslation) && (b.StateBits & StateProjection))
	{
		// The sum leaves the 3x3 part with no known structure. The bits are set before the uniform
		// scale test below, so that UniformScale becomes 1 instead of a product that no longer
		// fits.
		StateBits |= StateRotation | StateScaleAny;
		for (int c = 0; c < 3; ++c)
			for (int r = 0; r < 3; ++r)
				e[at(r, c)] += ea[12 + r] * eb[c * 4 + 3];
	}

	if (hasScaleUniform())
	{
		a.expandRotIdentity();
		b.expandRotIdentity();
		UniformScale = a.UniformScale * b.UniformScale;
	}
	else
		UniformScale = 1.f;

	StateBits |= StateRotStored;

	if (StateBits & StateTranslation)
	{
		CVector t;
		if (a3)
			t = CVector(eb[12], eb[13], eb[14]);
		else if (aS)
			t = CVector(ea[0] * eb[12], ea[5] * eb[13], ea[10] * eb[14]);
		else
			t = CVector(ea[0] * eb[12] + ea[4] * eb[13] + ea[8] * eb[14],
			            ea[1] * eb[12] + ea[5] * eb[13] + ea[9] * eb[14],
			            ea[2] * eb[12] + ea[6] * eb[13] + ea[10] * eb[14]);
		if (a.StateBits & StateTranslation)
		{
			// The exact factor is B's element 15, which may be unwritten when B has no projection.
			// It then stands for 1, so the translation is added unscaled.
			if (b.StateBits & StateProjection)
				t += CVector(ea[12], ea[13], ea[14]) * eb[15];
			else
				t += CVector(ea[12], ea[13], ea[14]);
		}
		e[12] = t.x;
		e[13] = t.y;
		e[14] = t.z;
	}

	if (StateBits & StateProjection)
	{
		// Row 3 of the product reads all of B and row 3 of A, so the defaults of both must be in
		// Elements first. With no projection in A, its row is 0, 0, 0, 1 and the result is B's row
		// 3.
		a.expandRotIdentity();
		a.expandProjDefault();
		b.expandRotIdentity();
		b.expandProjDefault();
		for (int c = 0; c < 4; ++c)
			e[c * 4 + 3] = ea[3] * eb[c * 4] + ea[7] * eb[c * 4 + 1] + ea[11] * eb[c * 4 + 2] + ea[15] * eb[c * 4 + 3];
		StateBits |= StateProjStored;
	}
}

void CMatrix::setMulMatrixNoProj(const CMatrix& a, const CMatrix& b)
{
	a.expandRotIdentity();
	b.expandRotIdentity();
	const float* ea = a.Elements;
	const float* eb = b.Elements;
	float* e = Elements;
	for (int c = 0; c < 3; ++c)
		for (int r = 0; r < 3; ++r)
			e[at(r, c)] = ea[at(r, 0)] * eb[at(0, c)] + ea[at(r, 1)] * eb[at(1, c)] + ea[at(r, 2)] * eb[at(2, c)];
	for (int r = 0; r < 3; ++r)
		e[12 + r] = ea[at(r, 0)] * eb[12] + ea[at(r, 1)] * eb[13] + ea[at(r, 2)] * eb[14] + ea[12 + r];
	// A projection in either operand is ignored, and both of its bits are cleared so that row 3
	// counts as the default.
	StateBits = (a.StateBits | b.StateBits | StateRotStored) & ~(StateProjection | StateProjStored);
	if (hasScaleUniform())
		UniformScale = a.UniformScale * b.UniformScale;
	else
		UniformScale = 1.f;
}

CMatrix& CMatrix::operator*=(const CMatrix& b)
{
	CMatrix tmp;
	tmp.setMulMatrix(*this, b);
	*this = tmp;
	return *this;
}

CVector CMatrix::mulVector(const CVector& v) const
{
	if (!has3x3())
		return v;
	const float* e = Elements;
	return CVector(e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z,
	               e[2] * v.x + e[6] * v.y + e[10] * v.z);
}

CVector CMatrix::mulPoint(const CVector& p) const
{
	// Row 3 is not applied and there is no division by w; the product with a CVector4 is the one
	// that includes the projection.
	CVector r = mulVector(p);
	if (StateBits & StateTranslation)
	{
		r.x += Elements[12];
		r.y += Elements[13];
		r.z += Elements[14];
	}
	return r;
}

CVector4 CMatrix::operator*(const CVector4& v) const
{
	const float* e = get();
	return CVector4(
	    e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12] * v.w, e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13] * v.w,
	    e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14] * v.w, e[3] * v.x + e[7] * v.y + e[11] * v.z + e[15] * v.w);
}

CPlane operator*(const CPlane& p, const CMatrix& m)
{
	const float* e = m.get();
	const uint32 bits = m.StateBits;
	// The plane is a row vector times the matrix, which takes it from the target space of m back
	// to the source space: with m moving z by 2, plane (0, 0, 1, -5) becomes (0, 0, 1, -3), as a
	// point at z = 3 lands on z = 5.
	if (bits &
	    (CMatrix::StateRotation | CMatrix::StateScaleUniform | CMatrix::StateScaleAny | CMatrix::StateProjection))
		return CPlane(
		    p.a * e[0] + p.b * e[1] + p.c * e[2] + p.d * e[3], p.a * e[4] + p.b * e[5] + p.c * e[6] + p.d * e[7],
		    p.a * e[8] + p.b * e[9] + p.c * e[10] + p.d * e[11], p.a * e[12] + p.b * e[13] + p.c * e[14] + p.d * e[15]);
	if (bits & CMatrix::StateTranslation)
		return CPlane(p.a, p.b, p.c, p.a * e[12] + p.b * e[13] + p.c * e[14] + p.d * e[15]);
	return p;
}

// ---------------------------------------------------------------------------------------------
// Inversion and transposition

void CMatrix::transpose3x3()
{
	if (!has3x3())
		return;
	float* e = Elements;
	std::swap(e[1], e[4]);
	std::swap(e[2], e[8]);
	std::swap(e[6], e[9]);
}

void CMatrix::transpose()
{
	transpose3x3();
	const uint32 tp = StateBits & (StateTranslation | StateProjection);
	if (tp)
	{
		// With a translation alone, row 3 may be unwritten, and the swap would carry those values
		// into the translation.
		expandProjDefault();
		float* e = Elements;
		std::swap(e[3], e[12]);
		std::swap(e[7], e[13]);
		std::swap(e[11], e[14]);
		if (tp != (StateTranslation | StateProjection))
			StateBits ^= StateTranslation | StateProjection;
	}
	StateBits &= ~StateProjStored;
}

bool CMatrix::invertRotFast(CMatrix& ret) const
{
	const float* e = Elements;
	float* r = ret.Elements;
	float f = 1.f;
	// Transposing a rotation scaled by s leaves the factor s where 1 / s is needed, so the result
	// is divided by s squared: with s = 2, a diagonal element of 2 becomes 2 * 0.25 = 0.5. A zero
	// scale has no inverse.
	if (StateBits & StateScaleUniform)
	{
		if (UniformScale == 0.f)
			return false;
		double inv = 1.0 / double(UniformScale);
		ret.UniformScale = float(inv);
		f = float(inv * inv);
	}
	else
		ret.UniformScale = 1.f;
	for (int c = 0; c < 3; ++c)
		for (int rr = 0; rr < 3; ++rr)
			r[at(rr, c)] = e[at(c, rr)] * f;
	return true;
}

bool CMatrix::invertRotGeneral(CMatrix& ret) const
{
	// The rows of the inverse are cross products of column pairs divided by the determinant, so
	// each row gives 1 with its own column and 0 with the other two. Only a determinant of exactly
	// zero is refused.
	const CVector i = getI(), j = getJ(), k = getK();
	const CVector jk = j ^ k, ki = k ^ i, ij = i ^ j;
	const double det = double(i.x) * jk.x + double(i.y) * jk.y + double(i.z) * jk.z;
	if (det == 0.0)
		return false;
	const float f = float(1.0 / det);
	const CVector rows[3] = {jk * f, ki * f, ij * f};
	float* r = ret.Elements;
	for (int row = 0; row < 3; ++row)
	{
		r[at(row, 0)] = rows[row].x;
		r[at(row, 1)] = rows[row].y;
		r[at(row, 2)] = rows[row].z;
	}
	ret.UniformScale = 1.f;
	return true;
}

bool CMatrix::invertFull(CMatrix& ret) const
{
	const float* e = Elements;
	auto m = [e](int r, int c) { return e[at(r, c)]; };
	float cof[4][4];
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
		{
			// The 3x3 minor without row r and column c.
			int rs[3], cs[3];
			for (int n = 0, k = 0; n < 4; ++n)
				if (n != r)
					rs[k++] = n;
			for (int n = 0, k = 0; n < 4; ++n)
				if (n != c)
					cs[k++] = n;
			float a = m(rs[0], cs[0]), b = m(rs[0], cs[1]), cc = m(rs[0], cs[2]);
			float d = m(rs[1], cs[0]), ee = m(rs[1], cs[1]), f = m(rs[1], cs[2]);
			float g = m(rs[2], cs[0]), h = m(rs[2], cs[1]), i = m(rs[2], cs[2]);
			float minor = a * ee * i + b * f * g + cc * d * h - cc * ee * g - b * d * i - a * f * h;
			cof[r][c] = ((r + c) & 1) ? -minor : minor;
		}
	double det = 0.0;
	for (int c = 0; c < 4; ++c)
		det += double(m(0, c)) * double(cof[0][c]);
	if (det == 0.0)
		return false;
	const float f = float(1.0 / det);
	float* out = ret.Elements;
	// Transposed adjugate: element (r, c) of the inverse is cofactor (c, r).
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			out[at(r, c)] = cof[c][r] * f;
	ret.UniformScale = 1.f;
	return true;
}

CMatrix CMatrix::inverted() const
{
	expandRotIdentity();
	expandProjDefault();
	CMatrix ret;
	ret.identity();

	if (StateBits & StateProjection)
	{
		// A singular matrix gives identity, here and in the affine case below, so the result alone
		// does not tell the caller of a failure.
		if (!invertFull(ret))
		{
			ret.identity();
			return ret;
		}
		const float* r = ret.Elements;
		ret.StateBits = (r[12] != 0.f || r[13] != 0.f || r[14] != 0.f) ? 0x1B : 0x1A;
		if (r[3] == 0.f && r[7] == 0.f && r[11] == 0.f && r[15] == 1.f)
			ret.StateBits &= ~StateProjection;
		return ret;
	}

	// Without StateScaleAny the 3x3 part is a rotation with at most a uniform scale, so its
	// transpose suffices; otherwise the determinant is needed.
	bool ok = (StateBits & StateScaleAny) ? invertRotGeneral(ret) : invertRotFast(ret);
	if (!ok)
	{
		ret.identity();
		return ret;
	}
	float* r = ret.Elements;
	if (StateBits & StateTranslation)
	{
		// From y = A * x + t follows x = inv(A) * y - inv(A) * t, so the 3x3 part of ret must be
		// finished by now. A scale of 2 with x moved by 6 inverts to 0.5 and -3.
		const float* e = Elements;
		for (int row = 0; row < 3; ++row)
			r[12 + row] = -(r[at(row, 0)] * e[12] + r[at(row, 1)] * e[13] + r[at(row, 2)] * e[14]);
	}
	else
		r[12] = r[13] = r[14] = 0.f;
	// The bits copied below include the stored flags left by the expand calls on entry, so row 3
	// of ret must really hold its default values.
	r[3] = 0.f;
	r[7] = 0.f;
	r[11] = 0.f;
	r[15] = 1.f;
	ret.StateBits = StateBits;
	return ret;
}

void CMatrix::invert()
{
	*this = inverted();
}

bool CMatrix::normalize(TRotOrder order)
{
	CVector i = getI(), j = getJ(), k = getK();
	expandRotIdentity();
	if (isRotOrder(order))
	{
		// The first axis keeps its direction, the second stays in the plane of the first two.
		CVector* axes[3] = {&i, &j, &k};
		CVector& first = *axes[OrderAxes[order][0]];
		CVector& second = *axes[OrderAxes[order][1]];
		CVector& third = *axes[OrderAxes[order][2]];
		const bool cyclic = isCyclicOrder(order);
		first.normalize();
		// The factors follow the axis order so that the result is right-handed: XYZ takes X ^ Y
		// for Z, while XZY takes Z ^ X for Y. A mirrored matrix therefore loses its mirroring.
		third = cyclic ? first ^ second : second ^ first;
		third.normalize();
		second = cyclic ? third ^ first : first ^ third;
	}
	// On false no column has been replaced, so the matrix keeps its former rotation and scale.
	if (i == CVector::Zero || j == CVector::Zero || k == CVector::Zero)
		return false;
	float* e = Elements;
	e[0] = i.x, e[1] = i.y, e[2] = i.z;
	e[4] = j.x, e[5] = j.y, e[6] = j.z;
	e[8] = k.x, e[9] = k.y, e[10] = k.z;
	StateBits &= ~ScaleBits;
	StateBits |= StateRotation;
	UniformScale = 1.f;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Serial

void CMatrix::serial(IStream& f)
{
	const bool reading = f.isReading();
	// The stream carries no translation when its bit is clear, so those elements must be zeroed
	// beforehand.
	if (reading)
		identity();
	(void)f.serialVersion(0);
	f.serial(StateBits);
	// The stored bits are written with the rest but dropped on reading, because the defaults they
	// speak of are not in the stream.
	if (reading)
		StateBits &= ~StoredBits;

	float us = reading ? 1.f : (hasScaleUniform() ? UniformScale : 1.f);
	f.serial(us);
	if (reading)
		UniformScale = us;

	if (StateBits & Rot3x3Bits)
	{
		// The 3x3 part goes row by row, although Elements is stored by column; another order would
		// misread streams already written.
		static const int order[9] = {0, 4, 8, 1, 5, 9, 2, 6, 10};
		for (int idx : order)
			f.serial(Elements[idx]);
	}
	// When reading, the bits that have just arrived decide which parts follow, so StateBits has to
	// precede them in the stream.
	if (StateBits & StateTranslation)
	{
		f.serial(Elements[12]);
		f.serial(Elements[13]);
		f.serial(Elements[14]);
	}
	if (StateBits & StateProjection)
	{
		f.serial(Elements[3]);
		f.serial(Elements[7]);
		f.serial(Elements[11]);
		f.serial(Elements[15]);
	}
}

} // namespace VXMISC
