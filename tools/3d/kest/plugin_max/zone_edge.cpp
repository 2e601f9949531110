/*
 * Fills, checks, flips and stores one border edge in a frame that runs along x from 0 to the cell
 * size. Both build and a read refuse vertex and id lists of unequal length or a rotation above 3,
 * and the checks rely on this when they look up an id by its vertex. Distances are measured
 * against the snap, and findings go to the caller's report.
 */
#include "zone_edge.h"

#include <algorithm>
#include <cmath>

#include "vyx/kest/kest_config.h"
#include "vyx/misc/debug.h"
#include "zone_template.h"

using namespace VXMISC;

namespace VXKEST
{

namespace
{

constexpr sint32 NoArgument = -1;

} // namespace

bool CZoneEdge::build(const std::vector<CVector>& theEdge, const std::vector<uint32>& theId, uint32 rotation,
                      sint32 offsetX, sint32 offsetY, const CKestConfig& config, CKestErrorReport& errors)
{
	vxassert(rotation <= 3);
	vxassert(theEdge.size() == theId.size());
	errors.clear();
	// An edge always holds its two corners; without them there is nothing to place.
	if (theEdge.empty())
	{
		errors.addVertexError(CKestErrorReport::UnknownError, 0, NoArgument);
		return false;
	}
	bool ok = true;
	const CVector& first = theEdge.front();
	// Height is left out of both corner tests. At cell size 2 and snap 0.1, a start of (0.05, 0,
	// 7) passes and (0.2, 0, 0) does not.
	if (CVector(first.x, first.y, 0).norm() > config.Snap)
	{
		errors.addVertexError(CKestErrorReport::UnknownError, 0, NoArgument);
		ok = false;
	}
	const CVector& last = theEdge.back();
	if (CVector(last.x - config.CellSize, last.y, 0).norm() > config.Snap)
	{
		errors.addVertexError(CKestErrorReport::UnknownError, 0, NoArgument);
		ok = false;
	}
	if (!ok || rotation > 3 || theEdge.size() != theId.size())
		return false;
	_Vertices = theEdge;
	_VerticesId = theId;
	_Rotation = rotation;
	_OffsetX = offsetX;
	_OffsetY = offsetY;
	return true;
}

bool CZoneEdge::checkSymmetry(const CKestConfig& config, CKestErrorReport& errors) const
{
	errors.clear();
	bool ok = true;
	for (size_t i = 0; i < _Vertices.size(); ++i)
	{
		// Only x is flipped, so height must match too. At cell size 2, a vertex at x 0.5 needs one
		// near 1.5, anywhere in the list.
		const CVector mirror(config.CellSize - _Vertices[i].x, _Vertices[i].y, _Vertices[i].z);
		// A vertex in the middle of the edge is its own mirror.
		bool found = false;
		for (size_t j = 0; j < _Vertices.size() && !found; ++j)
			found = (_Vertices[j] - mirror).norm() <= config.Snap;
		if (!found)
		{
			errors.addVertexError(CKestErrorReport::NotSymmetrical, _VerticesId[i], NoArgument);
			errors.mainCode = CKestErrorReport::NotSymmetrical;
			ok = false;
		}
	}
	return ok;
}

bool CZoneEdge::checkSameAs(const CZoneEdge& other, const CKestConfig& config, CKestErrorReport& errors) const
{
	// The loop below walks both lists with one counter, so unequal counts must end here.
	if (_Vertices.size() != other._Vertices.size())
	{
		errors.mainCode = CKestErrorReport::NotSameVertexCount;
		return false;
	}
	bool ok = true;
	for (size_t i = 0; i < _Vertices.size(); ++i)
		if ((_Vertices[i] - other._Vertices[i]).norm() > config.Snap)
		{
			errors.addVertexError(CKestErrorReport::NotSameVertices, other._VerticesId[i], NoArgument);
			errors.mainCode = CKestErrorReport::NotSameVertices;
			ok = false;
		}
	return ok;
}

void CZoneEdge::reverse(const CKestConfig& config)
{
	const size_t n = _Vertices.size();
	std::vector<CVector> reversed(n);
	for (size_t i = 0; i < n; ++i)
	{
		// Reading from the back while flipping x keeps the start corner first: at cell size 2, x
		// values 0, 0.5, 2 become 0, 1.5, 2.
		const CVector& v = _Vertices[n - 1 - i];
		reversed[i] = CVector(config.CellSize - v.x, v.y, v.z);
	}
	_Vertices.swap(reversed);
}

void CZoneEdge::computeMatrix(CMatrix& matrix, const CKestConfig& config) const
{
	matrix.identity();
	matrix.rotateZ(float(_Rotation) * 3.1415927f / 2.f);
	// The offset counts cells: (2, 3) at cell size 2 puts the start corner at (4, 6).
	matrix.setPos(CVector(float(_OffsetX) * config.CellSize, float(_OffsetY) * config.CellSize, 0));
}

void CZoneEdge::serial(IStream& s)
{
	s.serialVersion(0);
	s.xmlPush("VERTICES");
	s.serialCont(_Vertices);
	s.xmlPop();
	s.xmlPush("VERTICES_ID");
	s.serialCont(_VerticesId);
	s.xmlPop();
	s.xmlSerial(_Rotation, "ROTATION");
	s.xmlPush("OFFSET");
	s.serial(_OffsetX, _OffsetY);
	s.xmlPop();
	// A record read from outside must keep what the edge promises: paired lists, a direction, and
	// vertices that are numbers (one that is not would pass every comparison).
	const auto finite = [](const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
	// The members are already overwritten when this throws, so an edge whose read failed must not
	// be used.
	if (s.isReading() && (_Vertices.size() != _VerticesId.size() || _Rotation > 3 ||
	                      !std::all_of(_Vertices.begin(), _Vertices.end(), finite)))
		throw EInvalidDataStream(s, "Invalid zone edge");
}

} // namespace VXKEST
