/*
 * Places a local retriever in the world by quarter turn and origin, joins it to its neighbours and
 * answers position and collision queries. make comes first, since the other steps use the ids,
 * origin and orientation it sets. link pairs the border chains of two instances, while
 * initEdgeQuad followed by linkEdgeQuad ties an interior to the surfaces outside it.
 * retrievePosition and collideExteriorEdges append results to a shared CCollisionScratch and put
 * back the lookup entries they used. unlink has to precede reset, which forgets the ids through
 * which neighbours are reached.
 */
#include "vyx/pacs/retriever_instance.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

void CRetrieverInstance::make(sint32 instanceId, sint32 retrieverId, const CLocalRetriever& retriever,
                              uint8 orientation, const CVector& origin)
{
	// Both ids are -1 in an instance that is free to be set; reset brings a used one back to that
	// state.
	if (_InstanceId != -1 || _RetrieverId != -1)
	{
		vxwarning("in call to VXPACS::CRetrieverInstance::make");
		vxwarning("_InstanceId=%d _RetrieverId=%d _Orientation=%d", _InstanceId, _RetrieverId, sint32(_Orientation));
		vxwarning("instanceId=%d retrieverId=%d orientation=%d", instanceId, retrieverId, sint32(orientation));
		vxpacsfatal("Retriever instance %d has already been set", _InstanceId);
	}
	_InstanceId = instanceId;
	_RetrieverId = retrieverId;
	// Wraps to 0..3, the values the position conversions handle; 5, for example, becomes 1.
	_Orientation = uint8(orientation % 4);
	_Origin = origin;
	_Bounds = retriever._Bounds;
	_Bounds.setCenter(_Bounds.getCenter() + origin);
	// An odd number of quarter turns exchanges the x and y extents: half sizes (8, 3, 2) become
	// (3, 8, 2).
	if (_Orientation == 1 || _Orientation == 3)
	{
		const CVector h = _Bounds.getHalfSize();
		_Bounds.setHalfSize(CVector(h.y, h.x, h.z));
	}
	initLinks(retriever);
	// One search record per surface, at the surface's centre in the world.
	_SurfaceNodes.clear();
	// getGlobalPosition reads _Origin and _Orientation, so this has to come after both are set. A
	// retriever that is not loaded leaves the list empty.
	if (retriever._IsLoaded)
		for (const CRetrieverSurface& surface : retriever._Surfaces)
		{
			CSurfaceNodeInfo node;
			const CVector c = getGlobalPosition(surface.Center);
			node.Position = CVector2f(c.x, c.y);
			_SurfaceNodes.push_back(node);
		}
}

void CRetrieverInstance::initLinks(const CLocalRetriever& retriever)
{
	// Without loaded contents the kind and the number of border chains are unknown, so both
	// members stay as they were.
	if (!retriever._IsLoaded)
		return;
	_Kind = retriever._Kind == CLocalRetriever::Interior ? Interior : Landscape;
	_BorderChainLinks.resize(retriever._BorderChains.size());
}

void CRetrieverInstance::reset()
{
	_SurfaceNodes.clear();
	_InstanceId = -1;
	_RetrieverId = -1;
	_Orientation = 0;
	_Origin = CVector::Zero;
	_Kind = Landscape;
	_BorderChainLinks.clear();
	_EdgeQuad.clear();
	resetLinks();
}

void CRetrieverInstance::resetLinks()
{
	// Entries are overwritten with -1 and not removed; unlink skips negative ids when it walks
	// this list.
	std::fill(_Neighbors.begin(), _Neighbors.end(), -1);
	_BorderChainLinks.clear();
	for (CExteriorEdgeEntry& e : _EdgeQuad._EdgeEntries)
		e.Exterior = CSurfaceRef(-1, -1);
}

void CRetrieverInstance::resetBorderChainLinks(const std::vector<uint32>& links)
{
	for (uint32 b : links)
	{
		// Ids past the end grow the list, so the links may be named before their slots exist.
		if (b >= _BorderChainLinks.size())
			_BorderChainLinks.resize(size_t(b) + 1);
		_BorderChainLinks[b].reset();
	}
}

void CRetrieverInstance::link(CRetrieverInstance& neighbour, const std::vector<CLocalRetriever>& retrievers)
{
	// Linking is recorded on both sides at once, so a second call for the same pair, from either
	// instance, normally ends here.
	if (std::find(_Neighbors.begin(), _Neighbors.end(), neighbour._InstanceId) != _Neighbors.end())
		return;
	if (_RetrieverId < 0 || size_t(_RetrieverId) >= retrievers.size() || neighbour._RetrieverId < 0 ||
	    size_t(neighbour._RetrieverId) >= retrievers.size())
		vxpacsfatal("cannot link instances %d and %d: bad retriever reference", _InstanceId, neighbour._InstanceId);
	const CLocalRetriever& a = retrievers[size_t(_RetrieverId)];
	const CLocalRetriever& b = retrievers[size_t(neighbour._RetrieverId)];
	// When the size already fits, resize keeps existing entries, so links made earlier to other
	// instances survive and their chains are passed over below.
	_BorderChainLinks.resize(a._BorderChains.size());
	neighbour._BorderChainLinks.resize(b._BorderChains.size());

	std::vector<CVector> startA, endA, startB, endB;
	for (uint16 chain : a._BorderChains)
	{
		startA.push_back(a.getChainStart(chain));
		endA.push_back(a.getChainEnd(chain));
	}
	const CVector d = neighbour._Origin - _Origin;
	for (uint16 chain : b._BorderChains)
	{
		startB.push_back(b.getChainStart(chain) + d);
		endB.push_back(b.getChainEnd(chain) + d);
	}
	for (size_t ia = 0; ia < startA.size(); ++ia)
	{
		if (!_BorderChainLinks[ia].isUnset())
			continue;
		float best = 1.0f;
		sint32 choice = -1;
		for (size_t ib = 0; ib < startB.size(); ++ib)
		{
			if (!neighbour._BorderChainLinks[ib].isUnset())
				continue;
			// Chains shared by two instances run in opposite directions, so the start of one is
			// measured against the end of the other and the two gaps are added.
			const float dist = (startA[ia] - endB[ib]).norm() + (endA[ia] - startB[ib]).norm();
			if (dist < best)
				best = dist, choice = sint32(ib);
		}
		// The limit applies to the sum of both gaps: 0.03 and 0.04 give 0.07 and match, 0.06 and
		// 0.06 give 0.12 and do not. An unmatched chain keeps its unset link.
		if (choice >= 0 && best <= 0.1f)
		{
			const uint16 chainB = b._BorderChains[size_t(choice)], chainA = a._BorderChains[ia];
			CBorderChainLink& la = _BorderChainLinks[ia];
			la.Instance = uint16(neighbour._InstanceId);
			la.BorderChainIndex = uint16(choice);
			la.ChainId = chainB;
			la.SurfaceId = uint16(b._Chains[chainB].Left);
			CBorderChainLink& lb = neighbour._BorderChainLinks[size_t(choice)];
			lb.Instance = uint16(_InstanceId);
			lb.BorderChainIndex = uint16(ia);
			lb.ChainId = chainA;
			lb.SurfaceId = uint16(a._Chains[chainA].Left);
		}
	}
	// The instances become neighbours even if no chain matched, which also stops a later call from
	// trying again.
	_Neighbors.push_back(neighbour._InstanceId);
	neighbour._Neighbors.push_back(_InstanceId);
}

void CRetrieverInstance::unlink(std::vector<CRetrieverInstance>& instances)
{
	// The neighbours must be told before resetLinks, which overwrites the ids this loop reads.
	for (sint32 n : _Neighbors)
		if (n >= 0 && size_t(n) < instances.size())
			instances[size_t(n)].unlinkFrom(_InstanceId);
	resetLinks();
}

void CRetrieverInstance::unlinkFrom(sint32 instanceId)
{
	// Drops this side's references to the given instance: the neighbour entry, the border chain
	// links and the exterior ends of the edge quad. The slots themselves stay, so indices held
	// elsewhere keep their meaning.
	_Neighbors.erase(std::remove(_Neighbors.begin(), _Neighbors.end(), instanceId), _Neighbors.end());
	for (CBorderChainLink& l : _BorderChainLinks)
		if (l.Instance == uint16(instanceId))
			l.reset();
	for (CExteriorEdgeEntry& e : _EdgeQuad._EdgeEntries)
		if (e.Exterior.RetrieverInstanceId == instanceId)
			e.Exterior = CSurfaceRef(-1, -1);
}

void CRetrieverInstance::initEdgeQuad(CGlobalRetriever& global)
{
	const CLocalRetriever& lr = global.getRetriever(_RetrieverId);
	if (lr._Kind != CLocalRetriever::Interior)
		vxpacsfatal("Attempt to init the edgequad of instance %d whereas local retriever %d is not interior",
		            _InstanceId, _RetrieverId);
	// Built apart: the instance may already be in the world, and its collisions must not see a
	// half-built quad of its own.
	_EdgeQuad.clear();
	CEdgeQuad quad;
	quad.build(lr._ExteriorEdgeMesh, global, global._Scratch, _InstanceId);
	_EdgeQuad = quad;
}

void CRetrieverInstance::linkEdgeQuad(CGlobalRetriever& global)
{
	const CExteriorEdgeMesh& mesh = global.getRetriever(_RetrieverId)._ExteriorEdgeMesh;
	// Relies on the entries built by initEdgeQuad; with an empty quad nothing is linked.
	for (const CExteriorEdgeEntry& entry : _EdgeQuad._EdgeEntries)
	{
		if (entry.EdgeId >= mesh.Edges.size())
			continue;
		const sint32 linkIndex = mesh.Edges[entry.EdgeId].Link;
		if (linkIndex < 0 || size_t(linkIndex) >= mesh.ExteriorLinks.size())
			continue;
		const CExteriorLink& l = mesh.ExteriorLinks[size_t(linkIndex)];
		if (l.SurfaceId == 0xFFFF || l.ChainId == 0xFFFF || l.BorderChainIndex == 0xFFFF)
			continue;
		if (l.BorderChainIndex >= _BorderChainLinks.size())
			_BorderChainLinks.resize(size_t(l.BorderChainIndex) + 1);
		CBorderChainLink& k = _BorderChainLinks[l.BorderChainIndex];
		// The link leads to a surface with no matching border chain on the other side, so both
		// chain fields hold the unset value.
		k.BorderChainIndex = 0xFFFF;
		k.ChainId = 0xFFFF;
		const uint16 inst = uint16(entry.Exterior.RetrieverInstanceId), surf = uint16(entry.Exterior.SurfaceIndex);
		// The first target wins. If entries for one border chain lead to instance 5 surface 2,
		// again to 5 and 2, then to 6 and 1, the repeat is accepted quietly and the third warns,
		// leaving 5 and 2 in place.
		if ((k.Instance == 0xFFFF && k.SurfaceId == 0xFFFF) || (k.Instance == inst && k.SurfaceId == surf))
		{
			k.Instance = inst;
			k.SurfaceId = surf;
		}
		else
		{
			vxwarning(
			    "Instance %d, borderLink %d: link already set to inst=%d, surf=%d, try to set to inst=%d, surf=%d",
			    _InstanceId, sint32(l.BorderChainIndex), sint32(k.Instance), sint32(k.SurfaceId),
			    entry.Exterior.RetrieverInstanceId, entry.Exterior.SurfaceIndex);
		}
	}
}

void CRetrieverInstance::badOrientation() const
{
	vxwarning("in VXPACS::CRetrieverInstance::getLocalPosition()");
	vxpacsfatal("unexpected orientation value (%d)", sint32(_Orientation));
}

// Exact inverse of getGlobalPosition, so a change to one case needs the matching change in the
// other. With origin (10, 20) and orientation 1, local (3, 4) maps to world (6, 23), and here (23
// - 20, 10 - 6) gives (3, 4) again.
CVector CRetrieverInstance::getLocalPosition(const CVector& w) const
{
	const CVector& o = _Origin;
	switch (_Orientation)
	{
		case 0:
			return CVector(w.x - o.x, w.y - o.y, w.z - o.z);
		case 1:
			return CVector(w.y - o.y, o.x - w.x, w.z - o.z);
		case 2:
			return CVector(o.x - w.x, o.y - w.y, w.z - o.z);
		case 3:
			return CVector(o.y - w.y, w.x - o.x, w.z - o.z);
		default:
			badOrientation();
	}
	return CVector::Zero;
}

CVector CRetrieverInstance::getLocalPosition(const CDoubleVector& w) const
{
	// The origin is subtracted in double and the small difference is narrowed afterwards. Near
	// 20000 a float moves in steps of 1/512, so narrowing first would lose fine detail.
	const CDoubleVector o(_Origin);
	switch (_Orientation)
	{
		case 0:
			return CDoubleVector(w.x - o.x, w.y - o.y, w.z - o.z).asVector();
		case 1:
			return CDoubleVector(w.y - o.y, o.x - w.x, w.z - o.z).asVector();
		case 2:
			return CDoubleVector(o.x - w.x, o.y - w.y, w.z - o.z).asVector();
		case 3:
			return CDoubleVector(o.y - w.y, w.x - o.x, w.z - o.z).asVector();
		default:
			badOrientation();
	}
	return CVector::Zero;
}

CVector CRetrieverInstance::getGlobalPosition(const CVector& l) const
{
	const CVector& o = _Origin;
	switch (_Orientation)
	{
		case 0:
			return CVector(o.x + l.x, o.y + l.y, o.z + l.z);
		case 1:
			return CVector(o.x - l.y, o.y + l.x, o.z + l.z);
		case 2:
			return CVector(o.x - l.x, o.y - l.y, o.z + l.z);
		case 3:
			return CVector(o.x + l.y, o.y - l.x, o.z + l.z);
		default:
			badOrientation();
	}
	return CVector::Zero;
}

CDoubleVector CRetrieverInstance::getDoubleGlobalPosition(const CVector& lf) const
{
	// Widened before adding, so the local part is not rounded away against a large origin.
	const CDoubleVector o(_Origin), l(lf);
	switch (_Orientation)
	{
		case 0:
			return CDoubleVector(o.x + l.x, o.y + l.y, o.z + l.z);
		case 1:
			return CDoubleVector(o.x - l.y, o.y + l.x, o.z + l.z);
		case 2:
			return CDoubleVector(o.x - l.x, o.y - l.y, o.z + l.z);
		case 3:
			return CDoubleVector(o.x + l.y, o.y - l.x, o.z + l.z);
		default:
			badOrientation();
	}
	return CDoubleVector();
}

void CRetrieverInstance::retrievePosition(const CVector& estimate, const CLocalRetriever& retriever,
                                          CCollisionScratch& scratch, bool sortByDistance) const
{
	retrievePosition(CDoubleVector(estimate), retriever, scratch, sortByDistance);
}

void CRetrieverInstance::retrievePosition(const CDoubleVector& estimate, const CLocalRetriever& retriever,
                                          CCollisionScratch& scratch, bool sortByDistance) const
{
	CVector p = getLocalPosition(estimate);
	// Snaps x and y down to a 1/1024 grid. floor keeps the direction the same for negative values:
	// -0.3 scales to -307.2 and becomes -308/1024. z is left unrounded.
	p.x = std::floor(float(p.x * 1024.0f)) / 1024.0f;
	p.y = std::floor(float(p.y * 1024.0f)) / 1024.0f;
	if (_Kind != Landscape && _Kind != Interior)
		vxpacsfatal("Unknown instance type %d !!", sint32(_Kind));
	retriever.countSurfaceCrossings(p, scratch);
	for (uint16 s : scratch.TouchedSurfaces)
	{
		CSurfaceLookupEntry& look = scratch.SurfaceLookup[s];
		// A count of 2 makes the surface a candidate, 0 is ignored, and other values are reported
		// and dropped.
		if (look.Counter == 2)
		{
			float value = 0.f;
			bool found = true;
			if (_Kind == Landscape)
			{
				// Landscape height comes from the surface's class: class 3 gives 7, so an estimate
				// at z 5.5 has distance 1.5. Without sortByDistance the candidate's Distance field
				// carries the height, 7, instead.
				const float h = float(2 * sint32(retriever._Surfaces[s].HeightClass) + 1);
				value = sortByDistance ? std::fabs(p.z - h) : h;
			}
			else
			{
				ULocalPos q(s, p);
				bool snapped = false;
				retriever.snapToInteriorFloor(q, snapped);
				// An interior surface with no floor found at this point is not a candidate.
				found = snapped;
				value = sortByDistance ? std::fabs(p.z - q.Estimate.z) : q.Estimate.z;
			}
			if (found)
			{
				CSurfaceCandidate c;
				c.Surface = s;
				c.Instance = uint16(_InstanceId);
				c.Distance = value;
				c.NearEdge = look.NearEdge;
				scratch.Candidates.push_back(c);
			}
		}
		else if (look.Counter != 0)
		{
			vxwarning("PACS: unexpected surface (%d) count (%d) at instance %d (pos=(%f,%f,%f))", sint32(s),
			          sint32(look.Counter), _InstanceId, estimate.x, estimate.y, estimate.z);
		}
		// The lookup table is shared between queries, so each touched entry is zeroed; leftover
		// counts would otherwise add to those of the next instance.
		look.Marked = 0;
		look.NearEdge = 0;
		look.Counter = 0;
	}
	scratch.OutsideCount = 0;
}

void CRetrieverInstance::snap(ULocalPos& position, const CLocalRetriever& retriever) const
{
	// Landscape replaces z alone; interiors leave the correction to the retriever, and the caller
	// is not told whether a floor was found.
	if (_Kind == Landscape)
		position.Estimate.z = retriever.getGroundHeight(position);
	else if (_Kind == Interior)
	{
		bool snapped;
		retriever.snapToInteriorFloor(position, snapped);
	}
	else
		vxwarning("PACS: unknown instance (%d) type %d", _InstanceId, sint32(_Kind));
}

void CRetrieverInstance::collideExteriorEdges(CCollisionScratch& scratch, const CAABBox& box, const CVector2f& offset,
                                              const CLocalRetriever& retriever) const
{
	const std::vector<CExteriorEdge>& edges = retriever._ExteriorEdgeMesh.Edges;
	const sint32 n = _EdgeQuad.selectEdges(box, scratch);
	// Chains already in the list belong to earlier collision steps; remembering the start keeps
	// the final loop away from them.
	const size_t first = scratch.CollidingChains.size();
	for (sint32 i = 0; i < n; ++i)
	{
		const uint16 k = scratch.ExteriorEdgeHits[size_t(i)];
		const CExteriorEdgeEntry& e = _EdgeQuad._EdgeEntries[k];
		// An edge ends where the next one starts, so the last mesh entry serves as an end point
		// and has no segment of its own.
		if (size_t(e.EdgeId) + 1 >= edges.size())
			continue;
		size_t chainIndex;
		// ChainLookup maps an edge quad entry to its chain in CollidingChains, with 0xFFFF for
		// none yet. Entries must therefore be 0xFFFF on arrival.
		if (scratch.ChainLookup[k] == 0xFFFF)
		{
			CCollidingChain c;
			c.FirstEdgeNode = -1;
			c.Visited = false;
			c.IsExteriorEdge = true;
			c.ChainId = k;
			c.LeftSurface = e.Interior;
			c.RightSurface = e.Exterior;
			chainIndex = scratch.CollidingChains.size();
			scratch.ChainLookup[k] = uint16(chainIndex);
			scratch.CollidingChains.push_back(c);
		}
		else
			chainIndex = scratch.ChainLookup[k];
		const CVector& a = edges[e.EdgeId].Start;
		const CVector& b = edges[size_t(e.EdgeId) + 1].Start;
		const sint32 node = scratch.allocEdgeNodes(1);
		// Taken after the push_back above, which may move the chains and leave an older reference
		// dangling. The new node goes to the front of the chain's list.
		CCollidingChain& chain = scratch.CollidingChains[chainIndex];
		scratch.EdgeNodes[size_t(node)].Next = chain.FirstEdgeNode;
		chain.FirstEdgeNode = node;
		scratch.EdgeNodes[size_t(node)].Edge.make(CVector2f(a.x + offset.x, a.y + offset.y),
		                                          CVector2f(b.x + offset.x, b.y + offset.y));
	}
	for (size_t c = first; c < scratch.CollidingChains.size(); ++c)
	{
		CCollidingChain& chain = scratch.CollidingChains[c];
		// Until here ChainId held the quad entry index, needed to find the lookup slot to restore.
		// It now becomes the mesh edge id: a chain made for entry 4 with EdgeId 9 ends up with 9.
		const uint16 k = chain.ChainId;
		scratch.ChainLookup[k] = 0xFFFF;
		chain.ChainId = _EdgeQuad._EdgeEntries[k].EdgeId;
	}
}

void CRetrieverInstance::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	f.serial(_InstanceId, _RetrieverId, _Orientation, _Origin);
	f.serialCont(_Neighbors);
	if (f.isReading())
		_BorderChainLinks.clear();
	f.serialCont(_BorderChainLinks);
	f.serial(_Bounds);
	// The stream carries the number of records but not their positions; records added on reading
	// are default-constructed.
	uint16 nodes = uint16(_SurfaceNodes.size());
	f.serial(nodes);
	if (f.isReading())
		_SurfaceNodes.resize(nodes);
	// Version 0 streams end before the kind and the edge quad, so reading one leaves both members
	// as they were.
	if (ver >= 1)
	{
		f.serialEnum(_Kind);
		// Folds any other stored value into Landscape, so retrievePosition and snap meet a kind
		// they know.
		if (_Kind != Interior)
			_Kind = Landscape;
		f.serial(_EdgeQuad);
	}
}

} // namespace VXPACS
