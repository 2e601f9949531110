// A 2D collision edge and the tests of a moving point, circle, segment or box against it.
#ifndef VX_PACS_EDGE_COLLIDE_H
#define VX_PACS_EDGE_COLLIDE_H

#include "vyx/misc/vector_2f.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

// An exact time of crossing; 1/1 for no collision, -1/1 for a problem.
class CRational64
{
public:
	sint64 Numerator = 0;
	sint64 Denominator = 1;

	constexpr CRational64() = default;
	constexpr CRational64(sint64 n, sint64 d) : Numerator(n), Denominator(d) {}

	// Exact comparisons of two fractions with positive denominators.
	bool operator<(const CRational64& o) const
	{
		return __int128(Numerator) * o.Denominator < __int128(o.Numerator) * Denominator;
	}
	bool operator==(const CRational64& o) const
	{
		return __int128(Numerator) * o.Denominator == __int128(o.Numerator) * Denominator;
	}
	bool operator!=(const CRational64& o) const { return !(*this == o); }
	bool operator<=(const CRational64& o) const { return !(o < *this); }
};

class CEdgeCollide
{
public:
	enum TPointMoveIssue
	{
		ParallelEdges = 0,
		StartOnEdge,
		StopOnEdge,
		TraverseEndPoint,
		EdgeNull
	};

	VXMISC::CVector2f P0;
	VXMISC::CVector2f P1;
	VXMISC::CVector2f Dir;
	VXMISC::CVector2f Normal;
	float ProjP0 = 0.f;
	float ProjP1 = 0.f;
	float LineOffset = 0.f;

	void make(const VXMISC::CVector2f& p0, const VXMISC::CVector2f& p1);

	CRational64 testPointMove(const VXMISC::CVector2f& start, const VXMISC::CVector2f& end,
	                          TPointMoveIssue& issue) const;
	float testCircleMove(const VXMISC::CVector2f& start, const VXMISC::CVector2f& delta, float radius,
	                     VXMISC::CVector2f& normal) const;
	bool testEdgeMove(const VXMISC::CVector2f& q0, const VXMISC::CVector2f& q1, const VXMISC::CVector2f& delta,
	                  float& tMin, float& tMax, bool& normalOnBox) const;
	// Corners counter-clockwise, as at the start of the move.
	float testBBoxMove(const VXMISC::CVector2f& start, const VXMISC::CVector2f& delta,
	                   const VXMISC::CVector2f corners[4], VXMISC::CVector2f& normal) const;
	bool testBBoxCollide(const VXMISC::CVector2f corners[4]) const;

	static bool intersectSegments(const CFixedVector2& a0, const CFixedVector2& a1, const CFixedVector2& b0,
	                              const CFixedVector2& b1, double* ta, double* tb);

private:
	static float testCircleMoveVertex(const VXMISC::CVector2f& start, const VXMISC::CVector2f& delta, float radius,
	                                  const VXMISC::CVector2f& point);
};

typedef CEdgeCollide::TPointMoveIssue TPointMoveIssue;

} // namespace VXPACS

#endif
