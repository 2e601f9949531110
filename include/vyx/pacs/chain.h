// Chains: the borders between surfaces, cut into x-ordered subchains kept quantised and full.
#ifndef VX_PACS_CHAIN_H
#define VX_PACS_CHAIN_H

#include <vector>

#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

// A subchain at full precision: the same points as its quantised twin, in the same order.
class CFullSubChain
{
public:
	std::vector<VXMISC::CVector> Vertices;
	bool Forward = true;
	uint16 ParentId = 0;
	uint16 IndexInParent = 0;

	void serial(VXMISC::IStream& f);
};

// A piece of a chain whose points strictly increase in the (x, y) order, in 1/128 m units.
class CSubChain
{
public:
	std::vector<CFixedVector2> Vertices;
	bool Forward = true;
	uint16 ParentId = 0;
	uint16 IndexInParent = 0;
	float Length = 0.f;
	CFixedVector2 Min;
	CFixedVector2 Max;

	void pack(const CFullSubChain& full);
	void computeBounds();
	void moveBy(const VXMISC::CVector& offset);
	// Appends the vertices passed walking from a point of fromEdge to a point of toEdge.
	void traverse(sint32 fromEdge, sint32 toEdge, bool forward, std::vector<CFixedVector2>& path) const;
	// Smallest 2D distance from the position to the edges; 1e10 below two vertices.
	float distance(const VXMISC::CVector& position) const;

	void serial(VXMISC::IStream& f);
};

class CChain
{
public:
	std::vector<uint16> SubChains;
	sint32 Left = -1;
	sint32 Right = -1;
	uint16 StartTip = 0xFFFF;
	uint16 StopTip = 0xFFFF;
	float Length = 0.f;
	uint8 LeftLoop = 0;
	uint8 LeftLoopIndex = 0;
	uint8 RightLoop = 0;
	uint8 RightLoopIndex = 0;

	// Cuts the vertices into monotone subchains appended to the two arrays (or into freed slots).
	void make(const std::vector<VXMISC::CVector>& vertices, sint32 left, sint32 right,
	          std::vector<CSubChain>& subChains, uint16 thisId, std::vector<CFullSubChain>& fullSubChains,
	          std::vector<uint32>& freeIds);
	// Makes consecutive subchains share exactly their end points.
	void unify(std::vector<CSubChain>& subChains);

	CFixedVector2 getStartVertex(const std::vector<CSubChain>& subChains) const;
	CFixedVector2 getStopVertex(const std::vector<CSubChain>& subChains) const;
	void setStartVertex(std::vector<CSubChain>& subChains, const CFixedVector2& v) const;
	void setStopVertex(std::vector<CSubChain>& subChains, const CFixedVector2& v) const;

	// Number of strictly monotone runs make cuts the vertices into.
	static uint32 countRuns(const std::vector<VXMISC::CVector>& vertices);

	void serial(VXMISC::IStream& f);
};

} // namespace VXPACS

#endif
