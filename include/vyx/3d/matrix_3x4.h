// The upper three rows of a transform, for skinning: w × (M·v + t) and w × M·v, set or added.
#ifndef VX_3D_MATRIX_3X4_H
#define VX_3D_MATRIX_3X4_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// Holds an affine transform as twelve floats and multiplies points and directions by it. The
// fields have no initial values, so set must run before any product. A weighted blend starts with
// a mulSet call, which overwrites o, and goes on with mulAdd calls.
class CMatrix3x4
{
public:
	float a11, a12, a13, a14;
	float a21, a22, a23, a24;
	float a31, a32, a33, a34;

	void set(const VXMISC::CMatrix& mat)
	{
		// The source is read by columns, so a row takes every fourth element; 3, 7, 11 and 15 are
		// dropped.
		const float* m = mat.get();
		a11 = m[0];
		a12 = m[4];
		a13 = m[8];
		a14 = m[12];
		a21 = m[1];
		a22 = m[5];
		a23 = m[9];
		a24 = m[13];
		a31 = m[2];
		a32 = m[6];
		a33 = m[10];
		a34 = m[14];
	}

	// Unweighted: o = M·v + t and o = M·v.
	void mulSetPoint(const VXMISC::CVector& v, VXMISC::CVector& o) const
	{
		// o must not be v itself: o.x is written before the next rows read v.x.
		o.x = a11 * v.x + a12 * v.y + a13 * v.z + a14;
		o.y = a21 * v.x + a22 * v.y + a23 * v.z + a24;
		o.z = a31 * v.x + a32 * v.y + a33 * v.z + a34;
	}
	void mulSetVector(const VXMISC::CVector& v, VXMISC::CVector& o) const
	{
		o.x = a11 * v.x + a12 * v.y + a13 * v.z;
		o.y = a21 * v.x + a22 * v.y + a23 * v.z;
		o.z = a31 * v.x + a32 * v.y + a33 * v.z;
	}

	void mulSetPoint(const VXMISC::CVector& v, float w, VXMISC::CVector& o) const
	{
		o.x = w * (a11 * v.x + a12 * v.y + a13 * v.z + a14);
		o.y = w * (a21 * v.x + a22 * v.y + a23 * v.z + a24);
		o.z = w * (a31 * v.x + a32 * v.y + a33 * v.z + a34);
	}
	void mulAddPoint(const VXMISC::CVector& v, float w, VXMISC::CVector& o) const
	{
		// The weight scales the translation too: the origin under a14 of 4 and 8, weighted 0.25
		// and 0.75, gives 1 + 6 = 7.
		o.x += w * (a11 * v.x + a12 * v.y + a13 * v.z + a14);
		o.y += w * (a21 * v.x + a22 * v.y + a23 * v.z + a24);
		o.z += w * (a31 * v.x + a32 * v.y + a33 * v.z + a34);
	}
	void mulSetVector(const VXMISC::CVector& v, float w, VXMISC::CVector& o) const
	{
		o.x = w * (a11 * v.x + a12 * v.y + a13 * v.z);
		o.y = w * (a21 * v.x + a22 * v.y + a23 * v.z);
		o.z = w * (a31 * v.x + a32 * v.y + a33 * v.z);
	}
	void mulAddVector(const VXMISC::CVector& v, float w, VXMISC::CVector& o) const
	{
		// No translation here, and the sum is not renormalised.
		o.x += w * (a11 * v.x + a12 * v.y + a13 * v.z);
		o.y += w * (a21 * v.x + a22 * v.y + a23 * v.z);
		o.z += w * (a31 * v.x + a32 * v.y + a33 * v.z);
	}
};

} // namespace VX3D

#endif
