// 4x4 transform matrix, column-major, with state bits that record which parts differ from identity.
// Points are column vectors: M maps p to M * p; setMulMatrix(A, B) builds A * B (B applied first).
#ifndef VX_MATRIX_H
#define VX_MATRIX_H

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vyx/misc/plane.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{

class IStream;

// Homogeneous 4-vector, used for the projection row and 4x4 products.
class CVector4
{
public:
	float x = 0.f, y = 0.f, z = 0.f, w = 0.f;

	constexpr CVector4() = default;
	constexpr CVector4(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}

	bool operator==(const CVector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
	bool operator!=(const CVector4& v) const { return !(*this == v); }
};

class CMatrix
{
public:
	enum TRotOrder
	{
		XYZ = 0,
		XZY,
		YXZ,
		YZX,
		ZXY,
		ZYX
	};

	static constexpr uint32 StateTranslation = 0x01;
	static constexpr uint32 StateRotation = 0x02;
	static constexpr uint32 StateScaleUniform = 0x04;
	static constexpr uint32 StateScaleAny = 0x08;
	static constexpr uint32 StateProjection = 0x10;
	static constexpr uint32 StateRotStored = 0x40;
	static constexpr uint32 StateProjStored = 0x80;

	// Identity: state 0 and translation (0,0,0); the other elements are not written.
	CMatrix() { Elements[12] = Elements[13] = Elements[14] = 0.f; }
	CMatrix(const CMatrix& m) { copyFrom(m); }
	CMatrix& operator=(const CMatrix& m)
	{
		if (this != &m)
			copyFrom(m);
		return *this;
	}

	void identity();
	void set(const float m[16]);

	// Setting parts (each keeps the parts it does not name).
	void setRot(const CVector& i, const CVector& j, const CVector& k, bool hintNoScale = false);
	void setRot(const float m33[9], bool hintNoScale = false);
	void setRotFromEuler(const CVector& angles, TRotOrder order);
	void setRotFromMatrix(const CMatrix& src);
	void setRotFromQuat(const CQuat& q);
	void setRotFromAxisI(const CVector& i);
	void setRotFromAxisJ(const CVector& j);
	void setRotFromAxisK(const CVector& k);
	void setPos(const CVector& v);
	void addPos(const CVector& v);
	void setProj(const CVector4& row);
	void resetProj();
	void setScale(float s);
	void setScale(const CVector& v);

	// Queries.
	bool hasScalePart() const { return (StateBits & (StateScaleUniform | StateScaleAny)) != 0; }
	bool hasScaleUniform() const { return (StateBits & (StateScaleUniform | StateScaleAny)) == StateScaleUniform; }
	bool hasProjectionPart() const { return (StateBits & StateProjection) != 0; }
	bool hasAllParts() const { return has3x3() && (StateBits & StateTranslation) && (StateBits & StateProjection); }
	float getScaleUniform() const { return hasScaleUniform() ? UniformScale : 1.f; }
	uint32 getStateBits() const { return StateBits; }
	// Whether the 3x3 part mirrors (a negative determinant): it turns the winding of faces.
	bool mirrors() const;

	void getRot(CVector& i, CVector& j, CVector& k) const;
	void getRot(float m33[9]) const;
	void getRot(CQuat& quat) const;
	CVector getI() const;
	CVector getJ() const;
	CVector getK() const;
	CVector getPos() const { return CVector(Elements[12], Elements[13], Elements[14]); }
	void getProj(CVector4& row) const;
	void get(float m[16]) const;
	const float* get() const;

	// Transforms applied on the right: M = M * T.
	void translate(const CVector& v);
	void rotateX(float a);
	void rotateY(float a);
	void rotateZ(float a);
	void rotate(const CVector& angles, TRotOrder order);
	void rotateByQuat(const CQuat& q);
	void scale(float f);
	void scaleByVector(const CVector& v);

	// Products. The result must be neither operand.
	inline void setMulMatrix(const CMatrix& a, const CMatrix& b);
	// The same product by the general case analysis alone (the reference of the faster paths).
	void setMulMatrixGeneral(const CMatrix& a, const CMatrix& b);
	void setMulMatrixNoProj(const CMatrix& a, const CMatrix& b);
	CMatrix& operator*=(const CMatrix& b);
	CVector mulVector(const CVector& v) const;
	CVector mulPoint(const CVector& p) const;
	CVector4 operator*(const CVector4& v) const;

	// Inversion and transposition.
	void transpose3x3();
	void transpose();
	void invert();
	CMatrix inverted() const;
	bool normalize(TRotOrder order);

	void serial(IStream& f);

	// Make the implied parts explicit in storage; allowed on const matrices (a cache).
	void expandRotIdentity() const;
	void expandProjDefault() const;

private:
	// The storage and the two "stored" bits behave as a cache filled by const reads.
	mutable float Elements[16];
	mutable float UniformScale = 1.f;
	mutable uint32 StateBits = 0;

	friend CPlane operator*(const CPlane& p, const CMatrix& m);

	bool has3x3() const { return (StateBits & (StateRotation | StateScaleUniform | StateScaleAny)) != 0; }
	void copyFrom(const CMatrix& m);
	void setMulMatrixAffine(const CMatrix& a, const CMatrix& b);
	// The products that setMulMatrix does not do in line.
	void setMulMatrixOther(const CMatrix& a, const CMatrix& b);
	void testTranslation();
	// The rotation by a about one axis: columns ca and cb turn, ca towards cb.
	void rotateAxis(float a, int ca, int cb);
	bool invertRotFast(CMatrix& ret) const;
	bool invertRotGeneral(CMatrix& ret) const;
	bool invertFull(CMatrix& ret) const;
};

// Products of translations (or identities) alone, of uniform scales alone and of rotations with or
// without translation are done in line: the cases and sums of the general code, without a call.
// Every input is read before the first store, as the compiler cannot know that the result is
// neither operand.
inline void CMatrix::setMulMatrix(const CMatrix& a, const CMatrix& b)
{
	const uint32 sa = a.StateBits & ~(StateRotStored | StateProjStored);
	const uint32 sb = b.StateBits & ~(StateRotStored | StateProjStored);
	const uint32 both = sa | sb;
	const float* ea = a.Elements;
	const float* eb = b.Elements;
	float* e = Elements;
#ifdef __SSE2__
	// Each case stores its own result: the 3x3 columns and the translation, then the scale and the
	// state beside it. Row 3 of the columns is written too, but the result does not store its
	// projection: it is read only after expandProjDefault has set it.
	static_assert(offsetof(CMatrix, StateBits) == offsetof(CMatrix, UniformScale) + 4, "scale and state adjacent");
	auto store = [e](__m128 c0, __m128 c1, __m128 c2, __m128 t)
	{
		_mm_storeu_ps(e, c0);
		_mm_storeu_ps(e + 4, c1);
		_mm_storeu_ps(e + 8, c2);
		_mm_storeu_ps(e + 12, t);
	};
	// Scale 1 and the state in one store from the integer side, which leaves the vector stores
	// to the columns. Each case gives its state as a constant where it knows it.
	auto storeUnitScaleState = [this](uint32 state)
	{
		const uint64 scaleState = uint64(state | StateRotStored) << 32 | 0x3f800000u;
		std::memcpy(&UniformScale, &scaleState, sizeof(scaleState));
	};
	// The states together tell the case by their value, as the bits are in order: above a rotation
	// with translation lie the scales, the projection and unknown bits; under it, the rotations
	// down to the translations alone. One compare parts these three, and each part then checks
	// its case in both operands, so that no case waits on the tests of another.
	static_assert(StateTranslation < StateRotation && StateRotation < StateScaleUniform, "state bit order");
	const uint32 each = sa & sb;
	if (both > (StateRotation | StateTranslation))
	{
		// Each a uniform scale: together nothing else, and neither the identity. Marked likely so
		// that the compiler lays this case out straight after its test: each jump taken more cost
		// the short cases a tenth of their time.
		if (__builtin_expect(both == StateScaleUniform, 1) && __builtin_expect((each & StateScaleUniform) != 0, 1))
		{
			const __m128 d0 = _mm_mul_ss(_mm_load_ss(ea), _mm_load_ss(eb));
			const __m128 d1 = _mm_mul_ss(_mm_load_ss(ea + 5), _mm_load_ss(eb + 5));
			const __m128 d2 = _mm_mul_ss(_mm_load_ss(ea + 10), _mm_load_ss(eb + 10));
			const __m128 scale = _mm_mul_ss(_mm_load_ss(&a.UniformScale), _mm_load_ss(&b.UniformScale));
			_mm_storeu_ps(e, d0);
			_mm_storeu_ps(e + 4, _mm_shuffle_ps(d1, d1, _MM_SHUFFLE(1, 1, 0, 1)));
			_mm_storeu_ps(e + 8, _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(1, 0, 1, 1)));
			const uint64 zero = 0;
			std::memcpy(e + 12, &zero, sizeof(zero));
			std::memcpy(e + 14, &zero, sizeof(zero));
			// The scale and the state beside it in one store.
			_mm_storel_epi64(reinterpret_cast<__m128i*>(&UniformScale),
			                 _mm_unpacklo_epi32(_mm_castps_si128(scale),
			                                    _mm_cvtsi32_si128(int(StateScaleUniform | StateRotStored))));
			return;
		}
		setMulMatrixOther(a, b);
		return;
	}
	// Translations or identities alone, marked likely so that they follow their test: a loop of
	// them then takes no jump but its own (laid out after the rotations, they took two a product).
	// b's translation, plus a's when it has one. Lane 3 holds the projection's last element, which
	// the result does not store (see store above).
	if (__builtin_expect(!(both & StateRotation), 1))
	{
		__m128 t = _mm_setzero_ps();
		if (both & StateTranslation)
		{
			t = _mm_loadu_ps(eb + 12);
			if (sa & StateTranslation)
				t = _mm_add_ps(t, _mm_loadu_ps(ea + 12));
		}
		store(_mm_setr_ps(1.f, 0.f, 0.f, 0.f), _mm_setr_ps(0.f, 1.f, 0.f, 0.f), _mm_setr_ps(0.f, 0.f, 1.f, 0.f), t);
		storeUnitScaleState(both);
		return;
	}
	// Each a rotation, one or both with a translation.
	if (__builtin_expect((each & StateRotation) != 0, 1))
	{
		// Column c of the 3x3 product, summed in the order of the general code. Row 3 of a's
		// columns (a projection that a has not, maybe never written) is not masked: it reaches
		// only row 3 of the result, which is not stored either.
		const __m128 a0 = _mm_loadu_ps(ea), a1 = _mm_loadu_ps(ea + 4), a2 = _mm_loadu_ps(ea + 8);
		// b's column is loaded once and its first three lanes spread, each by one shuffle that
		// leaves the column as it is (the float shuffle would need a copy first).
		auto column = [&](const float* bc)
		{
			const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bc));
			const __m128 b0 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(0, 0, 0, 0)));
			const __m128 b1 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(1, 1, 1, 1)));
			const __m128 b2 = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(2, 2, 2, 2)));
			__m128 s = _mm_mul_ps(a0, b0);
			s = _mm_add_ps(s, _mm_mul_ps(a1, b1));
			return _mm_add_ps(s, _mm_mul_ps(a2, b2));
		};
		const __m128 c0 = column(eb), c1 = column(eb + 4), c2 = column(eb + 8);
		if (__builtin_expect(both == StateRotation, 1))
		{
			store(c0, c1, c2, _mm_setzero_ps());
			storeUnitScaleState(StateRotation);
			return;
		}
		__m128 t = column(eb + 12);
		if (sa & StateTranslation)
			t = _mm_add_ps(t, _mm_loadu_ps(ea + 12));
		store(c0, c1, c2, t);
		storeUnitScaleState(StateRotation | StateTranslation);
		return;
	}
	setMulMatrixOther(a, b);
#else
	const bool moves = (both & ~StateTranslation) == 0;
	if (!moves && !(sa == StateScaleUniform && sb == StateScaleUniform))
	{
		setMulMatrixOther(a, b);
		return;
	}
	float d0 = 1.f, d1 = 1.f, d2 = 1.f, t0 = 0.f, t1 = 0.f, t2 = 0.f, scale = 1.f;
	if (!moves)
		d0 = ea[0] * eb[0], d1 = ea[5] * eb[5], d2 = ea[10] * eb[10], scale = a.UniformScale * b.UniformScale;
	else if (sa & StateTranslation)
		t0 = eb[12] + ea[12], t1 = eb[13] + ea[13], t2 = eb[14] + ea[14];
	else if (sb & StateTranslation)
		t0 = eb[12], t1 = eb[13], t2 = eb[14];
	e[0] = d0, e[1] = 0.f, e[2] = 0.f;
	e[4] = 0.f, e[5] = d1, e[6] = 0.f;
	e[8] = 0.f, e[9] = 0.f, e[10] = d2;
	e[12] = t0, e[13] = t1, e[14] = t2;
	StateBits = both | StateRotStored;
	UniformScale = scale;
#endif
}

// The plane as a row vector times the matrix. To move a plane by a placement M, pass M's inverse.
CPlane operator*(const CPlane& p, const CMatrix& m);

} // namespace VXMISC

#endif
