// The arithmetic of the binary-operator schemes: one pair of values (the schemes' get), and two
// arrays of values whose results go to a strided destination once, four or N times a value.
// Floats follow single precision; uint32 wraps except that a subtraction stops at 0; sint32
// wraps; colours saturate per channel; plane bases only compose (modulate).
#ifndef VX3D_PS_ATTRIB_MAKER_BIN_OP_INLINE_H
#define VX3D_PS_ATTRIB_MAKER_BIN_OP_INLINE_H

#include <cstring>

#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{

inline float PSBinOpModulate(float a, float b)
{
	return psWrapMul(a, b);
}
inline float PSBinOpAdd(float a, float b)
{
	return psWrapAdd(a, b);
}
inline float PSBinOpSubtract(float a, float b)
{
	return psWrapSub(a, b);
}

inline uint32 PSBinOpModulate(uint32 a, uint32 b)
{
	return psWrapMul(a, b);
}
inline uint32 PSBinOpAdd(uint32 a, uint32 b)
{
	return psWrapAdd(a, b);
}
inline uint32 PSBinOpSubtract(uint32 a, uint32 b)
{
	return a >= b ? a - b : 0;
}

inline sint32 PSBinOpModulate(sint32 a, sint32 b)
{
	return psWrapMul(a, b);
}
inline sint32 PSBinOpAdd(sint32 a, sint32 b)
{
	return psWrapAdd(a, b);
}
inline sint32 PSBinOpSubtract(sint32 a, sint32 b)
{
	return psWrapSub(a, b);
}

inline CRGBA PSBinOpModulate(CRGBA a, CRGBA b)
{
	CRGBA r;
	r.modulate(a, b);
	return r;
}
inline CRGBA PSBinOpAdd(CRGBA a, CRGBA b)
{
	CRGBA r;
	r.add(a, b);
	return r;
}
inline CRGBA PSBinOpSubtract(CRGBA a, CRGBA b)
{
	CRGBA r;
	r.sub(a, b);
	return r;
}

// b's axes expressed in the frame (a.X, a.Y, a.X × a.Y).
inline CPlaneBasis PSBinOpModulate(const CPlaneBasis& a, const CPlaneBasis& b)
{
	const CVector n = a.X ^ a.Y;
	CPlaneBasis r;
	r.X = b.X.x * a.X + b.X.y * a.Y + b.X.z * n;
	r.Y = b.Y.x * a.X + b.Y.y * a.Y + b.Y.z * n;
	return r;
}
// Not supported on plane bases: reported, the basis of the null normal.
inline CPlaneBasis PSBinOpAdd(const CPlaneBasis&, const CPlaneBasis&)
{
	vxassert(0);
	return CPlaneBasis(CVector(0, 0, 0));
}
inline CPlaneBasis PSBinOpSubtract(const CPlaneBasis&, const CPlaneBasis&)
{
	vxassert(0);
	return CPlaneBasis(CVector(0, 0, 0));
}

namespace PSBinOpDetail
{
template <class T, class Op>
void batch(void* dest, const T* src1, const T* src2, uint32 stride, uint32 n, uint32 nbReplicate, Op op)
{
	uint8* out = static_cast<uint8*>(dest);
	for (uint32 i = 0; i < n; ++i)
	{
		const T value = op(src1[i], src2[i]);
		for (uint32 r = 0; r < nbReplicate; ++r, out += stride)
			std::memcpy(out, &value, sizeof(T));
	}
}

// The operator is tested once; any value but modulate, add and subtract writes nothing.
template <class T>
void batchByOp(void* dest, const T* src1, const T* src2, uint32 stride, uint32 n, uint32 op, uint32 nbReplicate)
{
	switch (op)
	{
		case CPSBinOp::modulate:
			batch(dest, src1, src2, stride, n, nbReplicate,
			      [](const T& a, const T& b) { return PSBinOpModulate(a, b); });
			break;
		case CPSBinOp::add:
			batch(dest, src1, src2, stride, n, nbReplicate, [](const T& a, const T& b) { return PSBinOpAdd(a, b); });
			break;
		case CPSBinOp::subtract:
			batch(dest, src1, src2, stride, n, nbReplicate,
			      [](const T& a, const T& b) { return PSBinOpSubtract(a, b); });
			break;
		default:
			break;
	}
}

// Colours go through the colour array operations, which write each result nbReplicate times.
inline void batchByOp(void* dest, const CRGBA* src1, const CRGBA* src2, uint32 stride, uint32 n, uint32 op,
                      uint32 nbReplicate)
{
	if (n == 0)
		return;
	CRGBA* out = static_cast<CRGBA*>(dest);
	switch (op)
	{
		case CPSBinOp::modulate:
			CRGBA::modulateColors(out, src1, src2, n, sizeof(CRGBA), stride, nbReplicate);
			break;
		case CPSBinOp::add:
			CRGBA::addColors(out, src1, src2, n, sizeof(CRGBA), stride, nbReplicate);
			break;
		case CPSBinOp::subtract:
			CRGBA::subtractColors(out, src1, src2, n, sizeof(CRGBA), stride, nbReplicate);
			break;
		default:
			break;
	}
}
} // namespace PSBinOpDetail

template <class T> void PSBinOpBatch(void* dest, const T* src1, const T* src2, uint32 stride, uint32 n, uint32 op)
{
	PSBinOpDetail::batchByOp(dest, src1, src2, stride, n, op, 1);
}
template <class T> void PSBinOpBatch4(void* dest, const T* src1, const T* src2, uint32 stride, uint32 n, uint32 op)
{
	PSBinOpDetail::batchByOp(dest, src1, src2, stride, n, op, 4);
}
template <class T>
void PSBinOpBatchN(void* dest, const T* src1, const T* src2, uint32 stride, uint32 n, uint32 op, uint32 nbReplicate)
{
	vxassert(nbReplicate > 1);
	PSBinOpDetail::batchByOp(dest, src1, src2, stride, n, op, nbReplicate);
}

} // namespace VX3D

#endif
