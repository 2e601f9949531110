// Rings of tessellation faces and the priority lists that hand faces over for their split and
// merge tests as the refine centre moves.
#ifndef VX3D_TESS_FACE_PRIORITY_LIST_H
#define VX3D_TESS_FACE_PRIORITY_LIST_H

#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CTessFace;

// A node of a circular doubly linked ring; alone, it points at itself both ways. A ring's root
// holds no face.
class CTessFaceRingNode
{
public:
	CTessFaceRingNode() : _Prev(this), _Next(this) {}
	// A copy is a ring of its own.
	CTessFaceRingNode(const CTessFaceRingNode&) : _Prev(this), _Next(this) {}
	CTessFaceRingNode& operator=(const CTessFaceRingNode&) { return *this; }
	~CTessFaceRingNode() { unlinkSelf(); }

	// Leaves the current ring and goes right after root.
	void linkAfter(CTessFaceRingNode& root);
	void unlinkSelf();
	// Moves every node of other's ring into this one, after this node; other is left alone.
	void takeAllFrom(CTessFaceRingNode& other);

	bool isAlone() const { return _Next == this; }
	CTessFaceRingNode* getNext() const { return _Next; }
	CTessFaceRingNode* getPrev() const { return _Prev; }
	// Number of other nodes in the ring.
	VXMISC::uint32 countOthers() const;

private:
	CTessFaceRingNode* _Prev;
	CTessFaceRingNode* _Next;
};

class CTessFacePriorityList
{
public:
	CTessFacePriorityList() = default;
	~CTessFacePriorityList() { clear(); }
	CTessFacePriorityList(const CTessFacePriorityList&) = delete;
	CTessFacePriorityList& operator=(const CTessFacePriorityList&) = delete;

	void init(float distStep, VXMISC::uint numEntries, float distMaxMod, VXMISC::uint numQuadrant);
	void clear();
	VXMISC::uint selectQuadrant(const VXMISC::CVector& direction) const;
	void insert(VXMISC::uint quadrantId, float distance, CTessFace* face);
	// The faces whose turn has come for a movement of deltaPos join pulledFaces.
	void shift(const VXMISC::CVector& deltaPos, CTessFaceRingNode& pulledFaces);
	void shiftAll(CTessFaceRingNode& pulledFaces);

	float getOODistStep() const { return _OODistStep; }
	VXMISC::uint32 getNumEntries() const { return _NEntries; }
	VXMISC::uint32 getNumQuadrant() const { return _NumQuadrant; }
	float getDistMaxMod() const { return _DistMaxMod; }

private:
	float _OODistStep = 1.f;
	VXMISC::uint32 _NEntries = 0;
	VXMISC::uint32 _NumQuadrant = 0;
	float _DistMaxMod = 0.f;
	// Stub until the rolling tables come with the tessellation: one ring holds every face filed.
	CTessFaceRingNode _StubRing;
};

} // namespace VX3D

#endif
