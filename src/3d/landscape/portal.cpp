/*
 * Models a polygonal opening that links up to two clusters, narrows a view pyramid to what is seen
 * through it and tests whether a segment passes through it. The polygon is held as local and as
 * world vertices: applyMatrix() remakes the world ones from the local ones, and the geometric
 * queries read the world ones. Occlusion models are kept as ids of the global string mapper but
 * streamed by name.
 */
#include "vyx/3d/portal.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/polygon.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

const char* const NoOcclusion = "no occlusion";

CStringIdMapper& mapper()
{
	return CStringIdMapper::getGlobalMapper();
}

// Every v strictly negative or every v strictly positive, v = ((b - a) ^ n) * (p - a) per edge.
bool insideEdges(const std::vector<CVector>& poly, const CVector& origin, const CVector& n, const CVector& p)
{
	bool negative = false, positive = false;
	// A point strictly inside a convex polygon gives the same sign for each edge, whichever way
	// the polygon is wound. A zero (a point on an edge's line) or a NaN counts as outside.
	for (size_t i = 0; i < poly.size(); ++i)
	{
		const CVector a = poly[i] - origin;
		const CVector b = poly[(i + 1) % poly.size()] - origin;
		const float v = ((b - a) ^ n) * (p - a);
		if (v < 0.f)
			negative = true;
		else if (v > 0.f)
			positive = true;
		else
			return false;
		if (negative && positive)
			return false;
	}
	return true;
}

} // namespace

CPortal::CPortal() : _Sides{nullptr, nullptr}, _IsOpen(true)
{
	_OcclusionModel = mapper().map(NoOcclusion);
	_OpenOcclusionModel = _OcclusionModel;
}

bool CPortal::attachCluster(CCluster* cluster)
{
	for (CCluster*& side : _Sides)
		if (!side)
		{
			side = cluster;
			return true;
		}
	return false;
}

int CPortal::clusterCount() const
{
	return (_Sides[0] ? 1 : 0) + (_Sides[1] ? 1 : 0);
}

void CPortal::clearClusters()
{
	_Sides[0] = _Sides[1] = nullptr;
}

bool CPortal::setPolygon(const std::vector<CVector>& poly)
{
	if (poly.size() < 3)
		return false;
	CPlane plane;
	plane.makeFromPoints(poly[0], poly[1], poly[2]);
	for (size_t i = 3; i < poly.size(); ++i)
		if (std::fabs(plane * poly[i]) > 0.005f)
			return false;
	// A refused polygon leaves the old one in place. An accepted one also resets the world
	// vertices, so an earlier matrix has to be applied again.
	_PolyLocal = poly;
	_PolyWorld = poly;
	return true;
}

void CPortal::setOcclusionModel(const std::string& name)
{
	_OcclusionModel = mapper().map(name);
}

void CPortal::setOpenOcclusionModel(const std::string& name)
{
	_OpenOcclusionModel = mapper().map(name);
}

std::string CPortal::getOcclusionModel() const
{
	return mapper().unmap(_OcclusionModel);
}

std::string CPortal::getOpenOcclusionModel() const
{
	return mapper().unmap(_OpenOcclusionModel);
}

bool CPortal::narrowPyramid(const CVector& observer, std::vector<CPlane>& pyramid) const
{
	if (!_IsOpen || _PolyWorld.size() < 3)
		return false;
	CPolygon clipped;
	clipped.Vertices = _PolyWorld;
	// Plane 0 takes no part in the clipping. The work is done on a copy, so a false return leaves
	// the pyramid as it was.
	if (pyramid.size() > 1)
		clipped.clip(pyramid.data() + 1, uint32(pyramid.size() - 1));
	std::vector<CVector>& q = clipped.Vertices;
	if (q.size() < 3)
		return false;
	const CVector n = (q[1] - q[0]) ^ (q[2] - q[0]);
	// Seen from behind: reversed, the new planes still face outwards.
	if ((observer - q[0]) * n < 0.f)
		std::reverse(q.begin(), q.end());
	// Planes 0 and 1 stay; the rest give way to one plane through the observer for each edge of
	// the clipped polygon, so a quad makes 6 planes in all.
	pyramid.resize(2 + q.size());
	for (size_t i = 0; i < q.size(); ++i)
		pyramid[2 + i].makeFromPoints(observer, q[i], q[(i + 1) % q.size()]);
	return true;
}

bool CPortal::facesPoint(const CVector& p) const
{
	if (_PolyWorld.size() < 3)
		return false;
	const CVector& w0 = _PolyWorld[0];
	return (p - w0) * ((_PolyWorld[1] - w0) ^ (_PolyWorld[2] - w0)) > 0.f;
}

bool CPortal::crossedBySegment(const CVector& start, const CVector& end) const
{
	if (_PolyWorld.size() < 3)
		return false;
	// Working relative to the first vertex keeps precision when the portal lies far from the world
	// origin.
	const CVector& w0 = _PolyWorld[0];
	const CVector s = start - w0, e = end - w0;
	CPlane plane;
	plane.makeFromPoints(CVector(0.f, 0.f, 0.f), _PolyWorld[1] - w0, _PolyWorld[2] - w0);
	const CVector n(plane.a, plane.b, plane.c);
	const float den = n * e - n * s;
	if (den == 0.f)
		return false;
	// t is the weight of the start point: 1 at start, 0 at end. With the portal at z = 0, normal
	// +z, start z = 3 and end z = -1, den = -4, t = -1 / -4 = 0.25 and h.z = 0.75 - 0.75 = 0.
	const float t = (n * e + plane.d) / den;
	if (t < 0.f || t > 1.f)
		return false;
	const CVector h = s * t + e * (1.f - t);
	return insideEdges(_PolyWorld, w0, n, h);
}

void CPortal::applyMatrix(const CMatrix& m)
{
	_PolyWorld.resize(_PolyLocal.size());
	for (size_t i = 0; i < _PolyLocal.size(); ++i)
		_PolyWorld[i] = m.mulPoint(_PolyLocal[i]);
}

void CPortal::serial(IStream& f)
{
	const uint32 version = f.serialVersion(1);
	f.serialCont(_PolyLocal);
	if (f.isReading())
		_PolyWorld = _PolyLocal;
	f.serial(_PortalName);
	if (version >= 1)
	{
		// The order here is the order in the stream. The default model is written as an empty name
		// and turned back on reading; version 0 holds no names and leaves both ids untouched.
		for (TTextId* id : {&_OcclusionModel, &_OpenOcclusionModel})
		{
			std::string name;
			if (f.isReading())
			{
				f.serial(name);
				*id = mapper().map(name.empty() ? std::string(NoOcclusion) : name);
			}
			else
			{
				name = mapper().unmap(*id);
				if (name == NoOcclusion)
					name.clear();
				f.serial(name);
			}
		}
	}
}

} // namespace VX3D
