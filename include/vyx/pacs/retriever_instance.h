// One placed copy of a local retriever in the world: ids, placement, world box, links to the
// neighbouring instances and, for an interior, its edge quad.
#ifndef VX_PACS_RETRIEVER_INSTANCE_H
#define VX_PACS_RETRIEVER_INSTANCE_H

#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector_2f.h"
#include "vyx/misc/vector_d.h"
#include "vyx/pacs/collision_scratch.h"
#include "vyx/pacs/edge_quad.h"
#include "vyx/pacs/local_retriever.h"

namespace VXPACS
{

// Ties a local retriever, named by its index in the bank, to one place in the world and keeps what
// belongs to that place alone: origin, orientation, world box, links and path search records. The
// geometry stays in the retriever, so the methods that need it take it as an argument, and
// position queries leave their results in the caller's scratch. The global retriever's header
// includes this one, hence only a forward declaration here.
class CGlobalRetriever;

// The route of findAStarPath is a list of these. The defaults, -1 and 0xFFFF, name no surface.
class CSurfaceNodeRef
{
public:
	sint32 Instance = -1;
	uint16 Node = 0xFFFF;
	uint16 Through = 0xFFFF;
};

// Parent refers to another record by instance and node instead of by pointer, so it does not
// dangle when a vector of records reallocates.
class CSurfaceNodeInfo
{
public:
	VXMISC::CVector2f Position;
	float Cost = 0.f;
	float F = 0.f;
	CSurfaceNodeRef Parent;
};

class CBorderChainLink
{
public:
	uint16 Instance = 0xFFFF;
	uint16 BorderChainIndex = 0xFFFF;
	uint16 ChainId = 0xFFFF;
	uint16 SurfaceId = 0xFFFF;

	// All four fields must be 0xFFFF; a link with even one field filled in counts as set.
	bool isUnset() const
	{
		return Instance == 0xFFFF && BorderChainIndex == 0xFFFF && ChainId == 0xFFFF && SurfaceId == 0xFFFF;
	}
	void reset() { *this = CBorderChainLink(); }
	void serial(VXMISC::IStream& f) { f.serial(Instance, BorderChainIndex, ChainId, SurfaceId); }
};

class CRetrieverInstance
{
public:
	// The values equal those of CLocalRetriever::EType, but the kind argument of
	// CGlobalRetriever::retrievePosition is shifted by one: there 0 means any, 1 landscape and 2
	// interior.
	enum EType : sint32
	{
		Landscape = 0,
		Interior
	};

	// Search state lives in the instance itself, so searches over the same world share these
	// records and must not overlap.
	std::vector<CSurfaceNodeInfo> _SurfaceNodes;
	sint32 _InstanceId = -1;
	sint32 _RetrieverId = -1;
	EType _Kind = Landscape;
	uint8 _Orientation = 0;
	VXMISC::CVector _Origin;
	VXMISC::CAABBox _Bounds;
	std::vector<sint32> _Neighbors;
	std::vector<CBorderChainLink> _BorderChainLinks;
	CEdgeQuad _EdgeQuad;

	CRetrieverInstance() { reset(); }

	sint32 getInstanceId() const { return _InstanceId; }
	sint32 getRetrieverId() const { return _RetrieverId; }
	EType getType() const { return _Kind; }
	uint8 getOrientation() const { return _Orientation; }
	const VXMISC::CVector& getOrigin() const { return _Origin; }
	const VXMISC::CAABBox& getBBox() const { return _Bounds; }
	const std::vector<sint32>& getNeighbors() const { return _Neighbors; }
	const std::vector<CBorderChainLink>& getBorderChainLinks() const { return _BorderChainLinks; }
	const CEdgeQuad& getEdgeQuad() const { return _EdgeQuad; }

	void make(sint32 instanceId, sint32 retrieverId, const CLocalRetriever& retriever, uint8 orientation,
	          const VXMISC::CVector& origin);
	void initLinks(const CLocalRetriever& retriever);
	void reset();
	void resetLinks();
	void resetBorderChainLinks(const std::vector<uint32>& links);
	void link(CRetrieverInstance& neighbour, const std::vector<CLocalRetriever>& retrievers);
	void unlink(std::vector<CRetrieverInstance>& instances);
	void unlinkFrom(sint32 instanceId);
	void initEdgeQuad(CGlobalRetriever& global);
	void linkEdgeQuad(CGlobalRetriever& global);

	// The retriever passed in has to be the one _RetrieverId names, since the instance holds no
	// pointer to it.
	void retrievePosition(const VXMISC::CDoubleVector& estimate, const CLocalRetriever& retriever,
	                      CCollisionScratch& scratch, bool sortByDistance = false) const;
	void retrievePosition(const VXMISC::CVector& estimate, const CLocalRetriever& retriever, CCollisionScratch& scratch,
	                      bool sortByDistance = false) const;
	void snap(ULocalPos& position, const CLocalRetriever& retriever) const;

	VXMISC::CVector getLocalPosition(const VXMISC::CVector& world) const;
	// Near 20000 a float moves in steps of about 0.002; a double world position comes in without
	// that rounding, while the local result, being close to the origin, fits a float well.
	VXMISC::CVector getLocalPosition(const VXMISC::CDoubleVector& world) const;
	VXMISC::CVector getGlobalPosition(const VXMISC::CVector& local) const;
	VXMISC::CDoubleVector getDoubleGlobalPosition(const VXMISC::CVector& local) const;

	void collideExteriorEdges(CCollisionScratch& scratch, const VXMISC::CAABBox& box, const VXMISC::CVector2f& offset,
	                          const CLocalRetriever& retriever) const;

	// Ids, orientation and links are checked by the global retriever that reads the instances.
	void serial(VXMISC::IStream& f);

private:
	void badOrientation() const;
};

} // namespace VXPACS

#endif
