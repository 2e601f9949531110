// A collision world for the dynamic-object lighting test: flat ground and a step.
#ifndef VX_MI_STEP_RETRIEVER_H
#define VX_MI_STEP_RETRIEVER_H

#include <string>
#include <vector>

#include "vyx/pacs/u_global_retriever.h"

namespace VXMITEST
{

using VXMISC::CVector;
using VXPACS::UGlobalPos;

// Flat ground at z 0 below x 5, a step up to z 1 beyond; instance 0, surface 0 or 1.
class CStepRetriever : public VXPACS::UGlobalRetriever
{
public:
	// Mutable because the lookups that count are const. The retrievePosition overloads all end in
	// the one taking a single CVector, so one call through any of them adds exactly one; nothing
	// here sets it back to 0.
	mutable int Finds = 0;
	bool reservedQuery(VXMISC::uint32, VXMISC::uint32) const override { return false; }
	const VXMISC::CAABBox& getBBox() const override { return _Box; }
	// The height is the z stored in the position, not worked out again from x: a position whose x
	// is moved past 5 by hand keeps its old height until it is retrieved anew.
	float getGroundHeight(const UGlobalPos& p) const override { return p.LocalPosition.Estimate.z; }
	const std::string& getIdentifier(const UGlobalPos&) const override { return _Id; }
	VXMISC::sint32 findLocalRetriever(const std::string&) const override { return 0; }
	// Positions from retrievePosition have instance 0 and so give 7; a negative instance gives -1.
	VXMISC::sint32 getLocalRetrieverId(const UGlobalPos& p) const override { return p.InstanceId < 0 ? -1 : 7; }
	bool buildInstance(const std::string&, const VXMISC::CDoubleVector&, VXMISC::sint32&) override { return false; }
	void removeInstance(VXMISC::sint32) override {}
	VXMISC::uint32 getMaterial(const UGlobalPos&) const override { return 0; }
	// The second argument is dropped in this overload and the float one.
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& e, double) const override
	{
		return retrievePosition(e.asVector());
	}
	UGlobalPos retrievePosition(const CVector& e, float) const override { return retrievePosition(e); }
	UGlobalPos retrievePosition(const VXMISC::CDoubleVector& e) const override
	{
		return retrievePosition(e.asVector());
	}
	UGlobalPos retrievePosition(const CVector& e) const override
	{
		++Finds;
		// The edge belongs to the step, and the z passed in is ignored: (5, 2, 9) gives surface 1
		// at (5, 2, 1), (4.9, 2, 9) gives surface 0 at (4.9, 2, 0).
		const bool up = e.x >= 5.f;
		return UGlobalPos(0, VXPACS::ULocalPos(up ? 1 : 0, CVector(e.x, e.y, up ? 1.f : 0.f)));
	}
	bool testPosition(UGlobalPos&) const override { return true; }
	bool insurePosition(UGlobalPos&) const override { return true; }
	bool isInterior(const UGlobalPos&) const override { return false; }
	// The height reference is left unwritten.
	bool isWaterPosition(const UGlobalPos&, float&) const override { return false; }
	float distanceToSurfaceBorder(const UGlobalPos&) const override { return 0.f; }
	// Both overloads leave the vector as it came, without clearing it.
	void getBorders(const VXMISC::CAABBox&, std::vector<VXPACS::CBorderSegment>&) const override {}
	void getBorders(const UGlobalPos&, std::vector<VXPACS::CBorderSegment>&) const override {}
	CVector getGlobalPosition(const UGlobalPos& p) const override { return p.LocalPosition.Estimate; }
	VXMISC::CDoubleVector getDoubleGlobalPosition(const UGlobalPos& p) const override
	{
		return VXMISC::CDoubleVector(p.LocalPosition.Estimate);
	}
	void refreshLrAround(const CVector&, float) override {}
	void refreshLrAroundNow(const CVector&, float) override {}

private:
	VXMISC::CAABBox _Box;
	std::string _Id;
};

} // namespace VXMITEST

#endif
