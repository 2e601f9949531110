#include "vyx/3d/tess_face_priority_list.h"

#include "vyx/3d/landscape_stub_log.h"
#include "vyx/3d/tessellation.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CTessFaceRingNode::linkAfter(CTessFaceRingNode& root)
{
	if (&root == this)
		return;
	unlinkSelf();
	_Prev = &root;
	_Next = root._Next;
	root._Next->_Prev = this;
	root._Next = this;
}

void CTessFaceRingNode::unlinkSelf()
{
	_Prev->_Next = _Next;
	_Next->_Prev = _Prev;
	_Prev = _Next = this;
}

void CTessFaceRingNode::takeAllFrom(CTessFaceRingNode& other)
{
	if (&other == this || other.isAlone())
		return;
	CTessFaceRingNode* first = other._Next;
	CTessFaceRingNode* last = other._Prev;
	other._Prev = other._Next = &other;
	// Splice first..last right after this node.
	last->_Next = _Next;
	_Next->_Prev = last;
	_Next = first;
	first->_Prev = this;
}

uint32 CTessFaceRingNode::countOthers() const
{
	uint32 n = 0;
	for (const CTessFaceRingNode* node = _Next; node != this; node = node->_Next)
		++n;
	return n;
}

// Stub until the rolling tables come with the tessellation: init keeps its settings, insert
// files every face in one ring, shift hands nothing over and shiftAll hands everything.
void CTessFacePriorityList::init(float distStep, uint numEntries, float distMaxMod, uint numQuadrant)
{
	vxassert(distStep > 0);
	clear();
	_OODistStep = distStep > 0 ? 1.f / distStep : 1.f;
	_NEntries = numEntries;
	_DistMaxMod = distMaxMod;
	_NumQuadrant = numQuadrant;
}

void CTessFacePriorityList::clear()
{
	while (!_StubRing.isAlone())
		_StubRing.getNext()->unlinkSelf();
}

uint CTessFacePriorityList::selectQuadrant(const CVector&) const
{
	return 0;
}

void CTessFacePriorityList::insert(uint, float, CTessFace* face)
{
	recordLandscapeStub("CTessFacePriorityList::insert");
	if (face)
		face->linkAfter(_StubRing);
}

void CTessFacePriorityList::shift(const CVector&, CTessFaceRingNode&)
{
	recordLandscapeStub("CTessFacePriorityList::shift");
}

void CTessFacePriorityList::shiftAll(CTessFaceRingNode& pulledFaces)
{
	recordLandscapeStub("CTessFacePriorityList::shiftAll");
	pulledFaces.takeAllFrom(_StubRing);
}

} // namespace VX3D
