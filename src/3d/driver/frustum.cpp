/*
 * Describes a viewing volume by its rectangle on the near plane and its two depths, and converts
 * points between view space and normalised screen space. Depth runs along y, x goes right and z
 * goes up. The perspective formulas scale by Near / depth, while the orthographic projections use
 * x and z directly.
 */
#include "vyx/3d/frustum.h"

#include <cmath>

#include "vyx/misc/debug.h"

namespace VX3D
{

using VXMISC::CVector;

void CFrustum::initPerspective(float fov, float aspectRatio, float znear, float zfar)
{
	// The field of view is the full horizontal angle in radians: a right angle with znear 1 and
	// ratio 2 gives a width of 2 and a height of 1.
	float w = float(std::tan(fov / 2)) * 2 * znear;
	float h = aspectRatio != 0.f ? w / aspectRatio : 0.f;
	init(w, h, znear, zfar, true);
}

void CFrustum::getPlanes(std::vector<VXMISC::CPlane>& planes) const
{
	const CVector o(0, 0, 0);
	const CVector lb(Left, Near, Bottom), lt(Left, Near, Top);
	const CVector rb(Right, Near, Bottom), rt(Right, Near, Top);
	const CVector lbF(Left, Far, Bottom), ltF(Left, Far, Top);
	const CVector rbF(Right, Far, Bottom), rtF(Right, Far, Top);
	planes.resize(6);
	// Order is near, far, left, top, right, bottom; the order of the three points decides which
	// way each normal faces.
	planes[0].makeFromPoints(lt, lb, rt);
	planes[1].makeFromPoints(lbF, ltF, rtF);
	if (Perspective)
	{
		// The perspective sides all pass through the eye, so the origin serves as one of their
		// points.
		planes[2].makeFromPoints(o, lt, lb);
		planes[3].makeFromPoints(o, rt, lt);
		planes[4].makeFromPoints(o, rb, rt);
		planes[5].makeFromPoints(o, lb, rb);
	}
	else
	{
		planes[2].makeFromPoints(lt, ltF, lbF);
		planes[3].makeFromPoints(lt, rtF, ltF);
		planes[4].makeFromPoints(rt, rbF, rtF);
		planes[5].makeFromPoints(lb, lbF, rbF);
	}
}

float CFrustum::getAspectRatio() const
{
	if (Top == Bottom)
		return 1.f;
	return (Right - Left) / (Top - Bottom);
}

CVector CFrustum::project(const CVector& v) const
{
	const float w = Right - Left, h = Top - Bottom, sx = Right + Left, sz = Top + Bottom;
	float x, y;
	if (Perspective)
	{
		x = (2 * Near * v.x / v.y - sx) / w;
		y = (2 * Near * v.z / v.y - sz) / h;
	}
	else
	{
		x = (2 * v.x - sx) / w;
		y = (2 * v.z - sz) / h;
	}
	return CVector((x + 1) / 2, (y + 1) / 2, 0);
}

CVector CFrustum::projectZ(const CVector& v) const
{
	const float w = Right - Left, h = Top - Bottom, sx = Right + Left, sz = Top + Bottom;
	const float ow = w != 0.f ? 1.f / w : 1.f, oh = h != 0.f ? 1.f / h : 1.f;
	float x, y;
	if (Perspective)
	{
		x = (2 * Near * v.x / v.y - sx) * ow;
		y = (2 * Near * v.z / v.y - sz) * oh;
	}
	else
	{
		x = (2 * v.x - sx) * ow;
		y = (2 * v.z - sz) * oh;
	}
	return CVector((x + 1) / 2, (y + 1) / 2, -v.y);
}

CVector CFrustum::unProject(const CVector& v) const
{
	if (!Perspective)
	{
		vxstop;
		return v;
	}
	// Depth-buffer value to distance: 0 is Near, 1 is Far.
	const float d = 1.f / (1.f / Far + (1.f / Near - 1.f / Far) * (1.f - v.z));
	// The inverse of the distance is linear in the depth value: Near 1, Far 100 and depth 0.5 give
	// 1 / (0.01 + 0.99 * 0.5), about 1.98.
	return unProjectZ(CVector(v.x, v.y, d));
}

CVector CFrustum::unProjectZ(const CVector& v) const
{
	if (!Perspective)
		return CVector(v.x, -v.z, v.y);
	const float w = Right - Left, h = Top - Bottom, sx = Right + Left, sz = Top + Bottom;
	const float x = 2 * (v.x - 0.5f), y = 2 * (v.y - 0.5f), d = v.z;
	return CVector((x * d * w + sx * d) / (2 * Near), d, (y * d * h + sz * d) / (2 * Near));
}

} // namespace VX3D
