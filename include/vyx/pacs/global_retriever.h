// The collision world: placed instances of the bank's local retrievers, their links, a grid of
// them for spatial selection, and the background loads of an on-demand bank.
#ifndef VX_PACS_GLOBAL_RETRIEVER_H
#define VX_PACS_GLOBAL_RETRIEVER_H

#include <atomic>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "vyx/misc/mem_stream.h"
#include "vyx/misc/task_manager.h"
#include "vyx/pacs/collision_scratch.h"
#include "vyx/pacs/quad_grid.h"
#include "vyx/pacs/retriever_bank.h"
#include "vyx/pacs/retriever_instance.h"
#include "vyx/pacs/u_global_retriever.h"

namespace VXPACS
{

// One surface of a route: where it is entered and left, in its instance's frame, and the walk
// between.
class CPathStep
{
public:
	sint32 InstanceId = -1;
	ULocalPos Start;
	ULocalPos End;
	std::vector<CFixedVector2> Path;
};

class CGlobalRetriever : public UGlobalRetriever
{
public:
	// Reads one retriever file into memory on the file manager's worker; Done hands the result
	// over (released by the worker, acquired by the user thread).
	class CLrLoader : public VXMISC::IRunnablePos
	{
	public:
		std::atomic<bool> Done{true};
		bool Succeeded = false;
		uint32 RetrieverId = 0;
		std::string FileName;
		VXMISC::CMemStream Buffer{false, false, 0};

		explicit CLrLoader(const VXMISC::CVector& position) { Position = position; }
		CLrLoader(const CLrLoader& o);
		void run() override;
		void getName(std::string& result) const override;
		bool isDone() const { return Done.load(std::memory_order_acquire); }
	};

	std::list<CLrLoader> _Loaders;
	mutable CCollisionScratch _Scratch;
	const CRetrieverBank* _Bank = nullptr;
	std::vector<CRetrieverInstance> _Instances;
	CQuadGrid<uint32> _Grid;
	VXMISC::CAABBox _WorldBox;
	mutable std::vector<uint32> _ExcludedInstances;

	explicit CGlobalRetriever(const CRetrieverBank* bank = nullptr);
	~CGlobalRetriever() override;

	void setRetrieverBank(const CRetrieverBank* bank) { _Bank = bank; }
	const CRetrieverBank* getRetrieverBank() const { return _Bank; }
	const CLocalRetriever& getRetriever(sint32 id) const;
	const CRetrieverInstance& getInstance(sint32 id) const { return _Instances[size_t(id)]; }
	const std::vector<CRetrieverInstance>& getInstances() const { return _Instances; }
	CCollisionScratch& getInternalScratch() const { return _Scratch; }

	void resetWorld();
	CRetrieverInstance& makeInstance(sint32 lr, uint8 orientation, const VXMISC::CVector& origin);
	void rebuildInstanceGrid();
	void rebuildAll(bool initInstances);
	void makeLinks(uint32 n);
	void resetAllLinks();
	void makeAllLinks();
	bool selectInstances(const VXMISC::CAABBox& box, CCollisionScratch& scratch, sint32 kind = 0) const;
	// Ids, orientations, neighbour and link instances and edge quads are checked on reading.
	void serial(VXMISC::IStream& f);
	void check() const;

	void finishPendingLoads();

	// Retrieval: instance kind 0 any, 1 landscape only, 2 interiors only; the threshold is unused.
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& point, double threshold, sint32 kind) const;
	// The index-th surface under the point from the lowest up; status 0, -1 (none, or outside the
	// world) or -2 (a retriever there is not loaded).
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& point, uint32 index, sint32& status) const;
	float getInteriorGroundHeight(const UGlobalPos& pos, float tolerance) const;
	// Null for a negative or unknown instance or surface, or a retriever not loaded.
	const CRetrieverSurface* getSurfaceRecord(const CSurfaceRef& ref) const;
	bool isWallChain(const CCollidingChain& chain) const;

	// Collision and movement. The box is in the frame whose world place is origin.
	void findCollisionChains(CCollisionScratch& scratch, const VXMISC::CAABBox& box,
	                         const VXMISC::CVector& origin) const;
	// Kind 0 sweeps a circle of the radius, kind 1 the quadrilateral of the corners.
	void testCollisionWithCollisionChains(CCollisionScratch& scratch, const VXMISC::CVector2f& start,
	                                      const VXMISC::CVector2f& delta, sint32 startInstance, sint32 startSurface,
	                                      float radius, const VXMISC::CVector2f corners[4], int kind) const;
	// The surface reached, or (-1, -1) blocked, (-2, -2) a precision problem, (-3, -3) out of an
	// interior with restart set.
	std::pair<sint32, sint32> testMovementWithCollisionChains(CCollisionScratch& scratch,
	                                                          const VXMISC::CVector2f& start,
	                                                          const VXMISC::CVector2f& end, sint32 startInstance,
	                                                          sint32 startSurface, UGlobalPos& restart) const;
	// The contacts in time order, or null when start is on no instance.
	const std::vector<CCollisionContact>* testCylinderMovement(const UGlobalPos& start, const VXMISC::CVector& delta,
	                                                           float radius, CCollisionScratch& scratch) const;
	const std::vector<CCollisionContact>* testBoxMovement(const UGlobalPos& start, const VXMISC::CVector& delta,
	                                                      const VXMISC::CVector2f& locI, const VXMISC::CVector2f& locJ,
	                                                      CCollisionScratch& scratch) const;
	const std::vector<CCollisionContact>* testBoxRotation(const UGlobalPos& start, const VXMISC::CVector2f& locI,
	                                                      const VXMISC::CVector2f& locJ,
	                                                      CCollisionScratch& scratch) const;
	void testRotationWithCollisionChains(CCollisionScratch& scratch, const CSurfaceRef& startSurface,
	                                     const VXMISC::CVector2f corners[4]) const;
	// Moves start by delta x t through the surfaces; a blocked move answers start.
	UGlobalPos doMove(const UGlobalPos& start, const VXMISC::CVector& delta, float t, CCollisionScratch& scratch,
	                  bool rebuildChains = false) const;

	// Path search over the surfaces of the instances; an empty route when there is none. The
	// search records of loaded instances are made first.
	void findAStarPath(const UGlobalPos& begin, const UGlobalPos& end, std::vector<CSurfaceNodeRef>& path,
	                   uint32 forbidFlags);
	// The route walked inside each surface; the surfaces' own faults throw EPacsError.
	void findPath(const UGlobalPos& begin, const UGlobalPos& end, std::vector<CPathStep>& path, uint32 forbidFlags);

	// UGlobalRetriever ----------------------------------------------------------------------
	bool reservedQuery(uint32 a, uint32 b) const override;
	const VXMISC::CAABBox& getBBox() const override { return _WorldBox; }
	float getGroundHeight(const UGlobalPos& pos) const override;
	const std::string& getIdentifier(const UGlobalPos& pos) const override;
	sint32 findLocalRetriever(const std::string& identifier) const override;
	sint32 getLocalRetrieverId(const UGlobalPos& pos) const override;
	bool buildInstance(const std::string& identifier, const VXMISC::CDoubleVector& position,
	                   sint32& instanceId) override;
	void removeInstance(sint32 instanceId) override;
	uint32 getMaterial(const UGlobalPos& pos) const override;
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& estimated, double threshold) const override;
	UGlobalPos retrievePosition(const VXMISC::CVector& estimated, float threshold) const override;
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& estimated) const override;
	UGlobalPos retrievePosition(const VXMISC::CVector& estimated) const override;
	bool testPosition(UGlobalPos& pos) const override;
	bool insurePosition(UGlobalPos& pos) const override;
	bool isInterior(const UGlobalPos& pos) const override;
	bool isWaterPosition(const UGlobalPos& pos, float& waterHeight) const override;
	float distanceToSurfaceBorder(const UGlobalPos& pos) const override;
	void getBorders(const VXMISC::CAABBox& box, std::vector<CBorderSegment>& edges) const override;
	void getBorders(const UGlobalPos& pos, std::vector<CBorderSegment>& edges) const override;
	VXMISC::CVector getGlobalPosition(const UGlobalPos& pos) const override;
	VXMISC::CDoubleVector getDoubleGlobalPosition(const UGlobalPos& pos) const override;
	void refreshLrAround(const VXMISC::CVector& position, float radius) override;
	void refreshLrAroundNow(const VXMISC::CVector& position, float radius) override;

private:
	bool validInstance(const UGlobalPos& pos) const;
	bool validInstance(sint32 id) const;
	// The loaded local retriever of an instance, or null.
	const CLocalRetriever* loadedRetriever(sint32 instanceId) const;
	// Selects the instances at the point and lists their surfaces under it, sorted: 0, or -1
	// outside the world, -2 when a retriever there is not loaded.
	sint32 gatherCandidates(const VXMISC::CDoubleVector& point, sint32 kind, bool sortByDistance) const;
	void placeCandidate(const CSurfaceCandidate& c, const VXMISC::CDoubleVector& point, UGlobalPos& result) const;
	// Clears the contacts and records the movement; false when start is on no instance.
	bool beginMove(const UGlobalPos& start, const VXMISC::CVector& delta, CCollisionScratch& scratch) const;
	void initSurfaceNodes();
	CSurfaceNodeInfo* surfaceNode(sint32 instance, uint32 surface);
	void checkRead(VXMISC::IStream& f) const;
	// Steps shared by both refreshes: the wanted retrievers around the position, unloading
	// those no longer wanted at once.
	void diffAround(const VXMISC::CVector& position, float radius, std::set<uint32>& toLoad,
	                std::map<uint32, VXMISC::CVector>& positions);
	CRetrieverBank& bank() const { return const_cast<CRetrieverBank&>(*_Bank); }
};

} // namespace VXPACS

#endif
