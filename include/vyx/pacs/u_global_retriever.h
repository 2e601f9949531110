// The collision world as another library sees it. The order of the operations is fixed: a
// caller built apart from the world calls them by their slot.
#ifndef VX_PACS_U_GLOBAL_RETRIEVER_H
#define VX_PACS_U_GLOBAL_RETRIEVER_H

#include <string>
#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_d.h"
#include "vyx/pacs/u_global_position.h"

namespace VXPACS
{

class CRetrieverBank;

// A border edge near a position: 0 wall, 1 between surfaces, 2 towards another instance, 3
// between surfaces of different water flags, 4 an interior's exterior edge, 5 one of its doors.
class CBorderSegment
{
public:
	VXMISC::CVector Start;
	VXMISC::CVector End;
	uint8 Kind = 0;
};

class UGlobalRetriever
{
public:
	virtual ~UGlobalRetriever() {}
	virtual bool reservedQuery(uint32 a, uint32 b) const = 0;
	virtual const VXMISC::CAABBox& getBBox() const = 0;
	virtual float getGroundHeight(const UGlobalPos& pos) const = 0;
	virtual const std::string& getIdentifier(const UGlobalPos& pos) const = 0;
	virtual sint32 findLocalRetriever(const std::string& identifier) const = 0;
	virtual sint32 getLocalRetrieverId(const UGlobalPos& pos) const = 0;
	virtual bool buildInstance(const std::string& identifier, const VXMISC::CDoubleVector& position,
	                           sint32& instanceId) = 0;
	virtual void removeInstance(sint32 instanceId) = 0;
	virtual uint32 getMaterial(const UGlobalPos& pos) const = 0;
	virtual UGlobalPos retrievePosition(const VXMISC::CDoubleVector& estimated, double threshold) const = 0;
	virtual UGlobalPos retrievePosition(const VXMISC::CVector& estimated, float threshold) const = 0;
	virtual UGlobalPos retrievePosition(const VXMISC::CDoubleVector& estimated) const = 0;
	virtual UGlobalPos retrievePosition(const VXMISC::CVector& estimated) const = 0;
	virtual bool testPosition(UGlobalPos& pos) const = 0;
	virtual bool insurePosition(UGlobalPos& pos) const = 0;
	virtual bool isInterior(const UGlobalPos& pos) const = 0;
	virtual bool isWaterPosition(const UGlobalPos& pos, float& waterHeight) const = 0;
	virtual float distanceToSurfaceBorder(const UGlobalPos& pos) const = 0;
	virtual void getBorders(const VXMISC::CAABBox& box, std::vector<CBorderSegment>& edges) const = 0;
	virtual void getBorders(const UGlobalPos& pos, std::vector<CBorderSegment>& edges) const = 0;
	virtual VXMISC::CVector getGlobalPosition(const UGlobalPos& pos) const = 0;
	virtual VXMISC::CDoubleVector getDoubleGlobalPosition(const UGlobalPos& pos) const = 0;
	virtual void refreshLrAround(const VXMISC::CVector& position, float radius) = 0;
	virtual void refreshLrAroundNow(const VXMISC::CVector& position, float radius) = 0;

	// Reads a world file found through the search paths; null when it cannot be opened.
	static UGlobalRetriever* createGlobalRetriever(const char* globalRetriever, const CRetrieverBank* retrieverBank);
	static void deleteGlobalRetriever(UGlobalRetriever* retriever);
};

} // namespace VXPACS

#endif
