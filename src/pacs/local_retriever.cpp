/*
 * Holds surfaces bounded by chains, reads and writes them as a stream, and answers position,
 * height, collision and path queries on them. Chains are split into subchains stored twice under
 * the same id, packed to 16-bit coordinates in _SubChains and as full vectors in _FullSubChains.
 * Building goes from appendSurface to addChain, then numberBorderChains before updateChainIds, and
 * computeLoopsAndTips, buildRegions and buildChainGrid work on the links this leaves. Most
 * position and height queries return early until serial has read a stream and set _IsLoaded. Plane
 * queries take candidate edges from _ChainGrid, and the crossing counts, collision gathering and
 * path search share a CCollisionScratch whose lookup entries must be cleared after use.
 */
#include "vyx/pacs/local_retriever.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/debug.h"
#include "vyx/misc/plane.h"
#include "vyx/pacs/edge_collide.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

// Right values from -256 down number a border: -256 - i stands for entry i of _BorderChains, so
// -259 is entry 3. A plain -1 is no surface and no border.
bool isBorder(sint32 right)
{
	return right <= -256;
}

// The segment lo, lo + 1 of the x-ordered vertices with x(lo) <= qx < x(hi); true for a vertical
// piece, then widened over the vertices of the same x.
bool findSegment(const std::vector<CFixedVector2>& v, sint32 qx, size_t& lo, size_t& hi)
{
	// Needs at least two vertices and x(first) <= qx <= x(last). The search keeps x(lo) <= qx, and
	// qx < x(hi) as soon as hi has moved off the last vertex.
	lo = 0;
	hi = v.size() - 1;
	while (hi - lo > 1)
	{
		const size_t mid = (lo + hi) / 2;
		// An equal x moves lo, so with x values 0, 4, 9 and qx = 4 the result is the segment 4 to
		// 9. With qx = 9 hi stays on the last vertex, which callers detect by comparing qx with
		// x(hi).
		if (qx < v[mid].x)
			hi = mid;
		else
			lo = mid;
	}
	// Callers divide by x(hi) - x(lo), so false also promises that this difference is not zero.
	if (v[lo].x != v[hi].x)
		return false;
	while (lo > 0 && v[lo - 1].x == v[lo].x)
		--lo;
	while (hi + 1 < v.size() && v[hi + 1].x == v[hi].x)
		++hi;
	return true;
}

// Loop and chain indices of a chain are 8-bit.
const uint32 MaxLoops = 256;

} // namespace

// =============================================================================================
// Records

void CRetrieverSurface::serial(IStream& f)
{
	// One routine serves reading and writing, so the order of the fields is the stream format.
	// HeightTree and RegionIds are not part of it.
	const uint32 ver = f.serialVersion(2);
	if (ver < 2)
		throw EOlderStream(f, ver, 2);
	f.serial(NormalClass, OrientationClass, Material, CharacterClass, Level);
	f.serialCont(ChainLinks);
	f.serialCont(Loops);
	f.serial(Center, IsFloor, IsCeiling, Flags);
	if (ver >= 1)
		f.serial(WaterHeight);
	if (ver >= 2)
		f.serial(HeightClass);
}

// Leaves Bounds as it was; only the lists are emptied.
void CExteriorEdgeMesh::clear()
{
	Edges.clear();
	Runs.clear();
	ExteriorLinks.clear();
}

void CExteriorEdgeMesh::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(Edges);
	f.serialCont(Runs);
	f.serialCont(ExteriorLinks);
	f.serial(Bounds);
}

// Cuts the edges into runs whose Start values keep rising or keep falling. With Starts ordered
// like 0, 3, 5, 2 and no -2 link the runs are 0 to 2, increasing, and 2 to 3, decreasing. Fewer
// than two edges give no run.
void CExteriorEdgeMesh::assignEdges(const std::vector<CExteriorEdge>& edges)
{
	Edges = edges;
	Runs.clear();
	const size_t n = Edges.size();
	size_t i = 0;
	while (i + 1 < n)
	{
		CExteriorEdgeRun run;
		run.First = uint32(i);
		run.Increasing = Edges[i].Start < Edges[i + 1].Start;
		size_t j = i + 1;
		// A Link of -2 closes the run at that edge, even when the order would go on.
		while (j + 1 < n && Edges[j].Link != -2 &&
		       (run.Increasing ? Edges[j].Start < Edges[j + 1].Start : Edges[j + 1].Start < Edges[j].Start))
			++j;
		run.Last = uint32(j);
		Runs.push_back(run);
		// Neighbouring runs share the edge where the order turns. After a -2 link nothing is
		// shared, and the next run starts one edge further.
		i = Edges[j].Link == -2 ? j + 1 : j;
	}
}

// =============================================================================================
// The file

void CLocalRetriever::reset()
{
	_Chains.clear();
	_SubChains.clear();
	_FullSubChains.clear();
	_Surfaces.clear();
	_ChainTips.clear();
	_BorderChains.clear();
	for (TRegions& r : _Regions)
		r.clear();
	_ChainGrid.clear();
	_ExteriorEdgeMesh.clear();
	_InteriorVertices.clear();
	_InteriorTriangles.clear();
	_FaceGrid.clear();
	_Identifier.clear();
	_IsLoaded = false;
	_BankMark = false;
}

// Reads or writes the whole retriever. A read that fails at any point, the index check included,
// empties the object before the exception goes on, so no half-read tables stay behind. A failed
// write leaves the data alone.
void CLocalRetriever::serial(IStream& f)
{
	const bool reading = f.isReading();
	try
	{
		const uint32 ver = f.serialVersion(4);
		if (ver < 4)
			throw EOlderStream(f, ver, 4);
		f.serialCont(_Chains);
		f.serialCont(_SubChains);
		f.serialCont(_FullSubChains);
		f.serialCont(_Surfaces);
		f.serialCont(_ChainTips);
		f.serialCont(_BorderChains);
		f.serial(_ChainGrid);
		f.serial(_Bounds);
		f.serialEnum(_Kind);
		f.serial(_ExteriorEdgeMesh);
		// Any stored kind other than Interior is taken as Landscape, so later tests need to know
		// only these two values.
		if (reading && _Kind != Interior)
			_Kind = Landscape;
		f.serialCont(_InteriorVertices);
		f.serialCont(_InteriorTriangles);
		f.serial(_FaceGrid);
		f.serial(_Identifier);
		// Must run inside the try block, so that a refused index also leads to reset.
		if (reading)
			checkIndices(f);
	}
	catch (...)
	{
		if (reading)
			reset();
		throw;
	}
	if (reading)
	{
		// Regions are not streamed. The old lists would hold surface ids of the previous content.
		for (TRegions& r : _Regions)
			r.clear();
		// These ids named free slots in the previous subchain table and could now point at
		// subchains in use.
		_FreeSubChainIds.clear();
		_IsLoaded = true;
		_BankMark = false;
	}
}

// Checks the stored indices once at load, because the queries use most of them without a test of
// their own. It throws at the first bad one and changes nothing.
void CLocalRetriever::checkIndices(IStream& f) const
{
	auto fail = [&f](const char* what) { throw EInvalidDataStream(f, std::string("Local retriever: ") + what); };
	const size_t nSurf = _Surfaces.size(), nChain = _Chains.size(), nSub = _SubChains.size();
	// The scratch tables hold one entry per surface, chain and subchain id.
	if (nSurf > CCollisionScratch::LookupSize || nChain > CCollisionScratch::LookupSize ||
	    nSub > CCollisionScratch::LookupSize)
		fail("too many surfaces, chains or subchains");
	// One id addresses both tables, so they must have the same length.
	if (_FullSubChains.size() != nSub)
		fail("the full subchains do not match the subchains");
	// Negative values pass on purpose: they stand for no surface or for a numbered border.
	auto surfaceOk = [nSurf](sint32 s) { return s < sint32(nSurf); };

	for (const CChain& c : _Chains)
	{
		if (!surfaceOk(c.Left) || !surfaceOk(c.Right))
			fail("chain surface out of range");
		// Two vertices at least in both forms: the segment search and the chain end lookups need a
		// real edge in every subchain a chain uses.
		for (uint16 id : c.SubChains)
			if (id >= nSub || _SubChains[id].Vertices.size() < 2 || _FullSubChains[id].Vertices.size() < 2)
				fail("chain subchain out of range");
	}
	for (size_t i = 0; i < nSub; ++i)
	{
		const CSubChain& s = _SubChains[i];
		// An empty slot is one released by replaceChain. No chain may refer to it, which the loop
		// above has ensured, so its parent does not matter.
		if (s.Vertices.empty())
			continue;
		// Queries go from a grid hit to the chain through ParentId, and findPath steps from
		// IndexInParent, so both must be valid.
		if (s.ParentId >= nChain || s.IndexInParent >= _Chains[s.ParentId].SubChains.size())
			fail("subchain parent out of range");
	}
	for (const CRetrieverSurface& s : _Surfaces)
	{
		for (const CSurfaceChainLink& l : s.ChainLinks)
			if (l.Chain < 0 || size_t(l.Chain) >= nChain || !surfaceOk(l.OtherSurface))
				fail("surface link out of range");
		for (const CSurfaceLoop& loop : s.Loops)
			for (uint16 e : loop.Links)
				if (e >= s.ChainLinks.size())
					fail("surface loop out of range");
	}
	for (uint16 b : _BorderChains)
		if (b >= nChain)
			fail("border chain out of range");

	const CExteriorEdgeMesh& em = _ExteriorEdgeMesh;
	// -1 and -2 are the allowed negative links; -2 is the run end used by assignEdges.
	for (const CExteriorEdge& e : em.Edges)
		if (e.Link < -2 || (e.Link >= 0 && size_t(e.Link) >= em.ExteriorLinks.size()))
			fail("exterior edge link out of range");
	for (const CExteriorEdgeRun& r : em.Runs)
		if (r.First >= em.Edges.size() || r.Last >= em.Edges.size())
			fail("exterior edge run out of range");
	// 0xFFFF means no entry in each of the three fields and is accepted.
	for (const CExteriorLink& l : em.ExteriorLinks)
		if ((l.BorderChainIndex != 0xFFFF && l.BorderChainIndex >= _BorderChains.size()) ||
		    (l.ChainId != 0xFFFF && l.ChainId >= nChain) || (l.SurfaceId != 0xFFFF && l.SurfaceId >= nSurf))
			fail("exterior link out of range");

	for (const CInteriorTriangle& t : _InteriorTriangles)
	{
		for (uint32 v : t.Vertices)
			if (v >= _InteriorVertices.size())
				fail("interior triangle vertex out of range");
		// 0xFFFFFFFF marks a triangle that belongs to no surface.
		if (t.Surface != 0xFFFFFFFF && t.Surface >= nSurf)
			fail("interior triangle surface out of range");
	}
	if (!_ChainGrid.checkRanges(_SubChains))
		fail("chain grid record out of range");
	for (uint32 id : _FaceGrid._CellIds)
		if (id >= _InteriorTriangles.size())
			fail("face grid triangle out of range");
}

// =============================================================================================
// Building

uint32 CLocalRetriever::appendSurface(uint8 normalClass, uint8 orientationClass, uint8 material, uint8 characterClass,
                                      uint8 level, bool isWater, float waterHeight, bool hint, const CVector& center,
                                      const CSurfaceQuadTree& heightTree, sint8 heightClass)
{
	// The scratch lookup tables are indexed by surface id, so an id must stay below their size.
	if (_Surfaces.size() >= CCollisionScratch::LookupSize)
		vxpacsfatal("in VXPACS::CLocalRetriever::appendSurface(): reached the maximum number of surfaces");
	const uint32 index = uint32(_Surfaces.size());
	_Surfaces.emplace_back();
	CRetrieverSurface& s = _Surfaces.back();
	s.NormalClass = normalClass;
	s.OrientationClass = orientationClass;
	s.Material = material;
	s.CharacterClass = characterClass;
	s.Level = level;
	s.HeightTree = heightTree;
	s.Center = center;
	s.HeightClass = heightClass;
	// Class 0 and 1 are floor, 2 is slope, 3 and above ceiling. Exactly one of the three matching
	// flag bits gets set.
	s.IsFloor = normalClass < 2;
	s.IsCeiling = normalClass > 2;
	s.Flags = 0;
	if (s.IsFloor)
		s.Flags |= CRetrieverSurface::IsFloorBit;
	if (s.IsCeiling)
		s.Flags |= CRetrieverSurface::IsCeilingBit;
	if (!s.IsFloor && !s.IsCeiling)
		s.Flags |= CRetrieverSurface::IsSlopeBit;
	if (hint)
		s.Flags |= CRetrieverSurface::ClusterHintBit;
	if (isWater)
		s.Flags |= CRetrieverSurface::IsWaterBit;
	// Stored for dry surfaces too. getGroundHeight reads it only when IsWaterBit is set.
	s.WaterHeight = waterHeight;
	s.Flags |= CRetrieverSurface::LowBits;
	return index;
}

// Drops inner vertices that pack to the same point as a neighbour, since they would give edges of
// zero length. The first and last vertices are never dropped, so chain ends still meet. Returns
// false for a coordinate out of range, with the vertices untouched, or when fewer than two
// distinct points are left.
bool CLocalRetriever::cleanVertices(std::vector<CVector>& vertices, bool& outOfRange)
{
	outOfRange = false;
	std::vector<CFixedVector2> packed;
	packed.reserve(vertices.size());
	for (const CVector& v : vertices)
	{
		// Packing keeps 16 bits: a point beyond them would wrap to the other side.
		if (!fitsFixed(v.x) || !fitsFixed(v.y))
		{
			outOfRange = true;
			return false;
		}
		packed.emplace_back(v);
	}
	size_t i = 1;
	while (i + 1 < vertices.size())
	{
		// The index stays put after a removal, because the next vertex has moved into its place.
		// Packed points P, Q, Q, R lose the first Q, and the remaining Q is then compared with P
		// and R.
		if (packed[i] == packed[i - 1] || packed[i] == packed[i + 1])
		{
			// Both lists shrink together; packed[i] must go on describing vertices[i].
			packed.erase(packed.begin() + sint64(i));
			vertices.erase(vertices.begin() + sint64(i));
		}
		else
			++i;
	}
	return vertices.size() >= 2 && !(vertices.size() == 2 && packed[0] == packed[1]);
}

// Puts a chain at a given index, new or reused. The surfaces it names must already exist; negative
// sides are accepted. With addLinks false the caller has to repair the surface links itself, as
// replaceChain does.
void CLocalRetriever::storeChain(uint32 index, const std::vector<CVector>& vertices, sint32 left, sint32 right,
                                 std::vector<uint32>& freeIds, bool addLinks)
{
	if (left >= sint32(_Surfaces.size()))
		vxpacsfatal("left surface id MUST be id<%d (id=%d)", sint32(_Surfaces.size()), left);
	if (right >= sint32(_Surfaces.size()))
		vxpacsfatal("right surface id MUST be id<%d (id=%d)", sint32(_Surfaces.size()), right);
	// Subchains keep their parent as a 16-bit id, so 65535 is the last index that fits.
	if (index > 65535)
		vxpacsfatal("in VXPACS::CLocalRetriever::addChain(): reached the maximum number of chains");

	// Split first: make refuses before it changes anything.
	CChain chain;
	// 0xFFFF means that no tip is assigned yet.
	chain.StartTip = chain.StopTip = 0xFFFF;
	chain.make(vertices, left, right, _SubChains, uint16(index), _FullSubChains, freeIds);
	if (index >= _Chains.size())
		_Chains.resize(index + 1);
	_Chains[index] = std::move(chain);
	if (!addLinks)
		return;
	// Each real side gets a link that carries a copy of the opposite side. That copy goes stale
	// when numberBorderChains changes Right, which is why updateChainIds exists.
	if (left >= 0)
		_Surfaces[left].ChainLinks.emplace_back(sint32(index), right);
	if (right >= 0)
		_Surfaces[right].ChainLinks.emplace_back(sint32(index), left);
}

// Returns the new chain id, or -1 when the vertices are refused. The caller's list is not changed:
// cleaning works on a copy. Ids are handed out in order, so a refused chain uses none.
sint32 CLocalRetriever::addChain(const std::vector<CVector>& vertices, sint32 left, sint32 right)
{
	if (vertices.size() < 2)
	{
		vxwarning("in VXPACS::CLocalRetriever::addChain()");
		vxwarning("The chain has less than 2 vertices");
		return -1;
	}
	std::vector<CVector> v = vertices;
	bool outOfRange;
	if (!cleanVertices(v, outOfRange))
	{
		vxwarning("in VXPACS::CLocalRetriever::addChain()");
		if (outOfRange)
			vxwarning("The chain has a vertex out of the range -256 to 256");
		else
			vxwarning("The chain was snapped to a single point");
		return -1;
	}
	const uint32 c = uint32(_Chains.size());
	std::vector<uint32> noFreeIds;
	storeChain(c, v, left, right, noFreeIds, true);
	return sint32(c);
}

// A surface that is not on the left is taken to be on the right without a check, so callers must
// pass one of the chain's two sides.
void CLocalRetriever::loopOf(uint32 chain, sint32 surface, sint32& loop, sint32& index) const
{
	const CChain& c = _Chains[chain];
	if (c.Left == surface)
		loop = c.LeftLoop, index = c.LeftLoopIndex;
	else
		loop = c.RightLoop, index = c.RightLoopIndex;
}

// Both numbers are cut to 8 bits. computeLoopsAndTips keeps them below MaxLoops, so that 255 is
// the largest it stores.
void CLocalRetriever::setLoopOf(uint32 chain, sint32 surface, uint32 loop, uint32 index)
{
	CChain& c = _Chains[chain];
	if (c.Left == surface)
		c.LeftLoop = uint8(loop), c.LeftLoopIndex = uint8(index);
	else
		c.RightLoop = uint8(loop), c.RightLoopIndex = uint8(index);
}

// Orders the links of each surface into closed loops by joining the nearest free chain start to
// the current end. Chain ends are read as seen from the surface, so a chain on its right side is
// walked backwards. Loops are appended, so the surfaces must come in without any.
void CLocalRetriever::computeLoopsAndTips()
{
	for (uint32 s = 0; s < _Surfaces.size(); ++s)
	{
		CRetrieverSurface& surface = _Surfaces[s];
		const std::vector<CSurfaceChainLink>& links = surface.ChainLinks;
		std::vector<bool> used(links.size(), false);
		const sint32 ss = sint32(s);
		for (;;)
		{
			// Each pass opens a loop with the first link not yet taken; when none is left the
			// surface is done.
			size_t first = 0;
			while (first < links.size() && used[first])
				++first;
			if (first == links.size())
				break;
			if (surface.Loops.size() >= MaxLoops)
				vxpacsfatal("Too many loops on surface=%d", ss);
			const uint32 l = uint32(surface.Loops.size());
			surface.Loops.emplace_back();
			CSurfaceLoop& loop = surface.Loops.back();

			// This reference point stays fixed while end moves along. A chain that closes on
			// itself gives distance 0 and becomes a loop of one link.
			const CVector start = getChainStart(uint32(links[first].Chain), ss);
			CVector end = getChainEnd(uint32(links[first].Chain), ss);
			setLoopOf(uint32(links[first].Chain), ss, l, 0);
			loop.Links.push_back(uint16(first));
			used[first] = true;

			for (;;)
			{
				const float loopCloseDistance = (start - end).norm();
				float best = 1.0e10f;
				sint32 bestLink = -1;
				for (size_t i = 0; i < links.size(); ++i)
				{
					if (used[i])
						continue;
					const float d = (getChainStart(uint32(links[i].Chain), ss) - end).norm();
					if (d < best)
						best = d, bestLink = sint32(i);
				}
				// Stops with an error when neither going on nor closing is possible within 0.04:
				// for example the nearest free start is 0.5 away and the loop is still open by
				// 0.3.
				if ((bestLink < 0 || best > 0.04f) && loopCloseDistance > 0.04f)
				{
					vxwarning("in VXPACS::CLocalRetriever::computeTips()");
					dumpSurface(s, CVector::Zero);
					for (const CSurfaceChainLink& link : links)
					{
						const CVector a = getChainStart(uint32(link.Chain), ss),
						              b = getChainEnd(uint32(link.Chain), ss);
						vxinfo("surf=%d chain=%d", ss, link.Chain);
						vxinfo("start=(%f,%f,%f)", a.x, a.y, a.z);
						vxinfo("end=(%f,%f,%f)", b.x, b.y, b.z);
					}
					vxwarning("bestChain=%d best=%f", bestLink < 0 ? -1 : links[bestLink].Chain, best);
					vxwarning("loopCloseDistance=%f", loopCloseDistance);
					vxpacsfatal("Couldn't close loop on surface=%d", ss);
				}
				// Every link taken and the ends near enough: nothing else can close it.
				if ((best > 1.0f && loopCloseDistance < 0.03f) || loopCloseDistance < 0.001f || bestLink < 0)
					break;
				if (loop.Links.size() >= MaxLoops)
					vxpacsfatal("Too many chains in loop %d of surface=%d", sint32(l), ss);
				end = getChainEnd(uint32(links[bestLink].Chain), ss);
				// The position is the count of links before this one is added, so it equals the
				// index that the push below gives it.
				setLoopOf(uint32(links[bestLink].Chain), ss, l, uint32(loop.Links.size()));
				loop.Links.push_back(uint16(bestLink));
				used[bestLink] = true;
			}
		}
	}
	// findPath compares these sums to choose the shorter way round, so they must match the chains
	// in Links.
	for (CRetrieverSurface& surface : _Surfaces)
		for (CSurfaceLoop& loop : surface.Loops)
		{
			loop.Length = 0.f;
			for (uint16 e : loop.Links)
				loop.Length += _Chains[surface.ChainLinks[e].Chain].Length;
		}
}

// Replaces the border mark in Right by a number that leads back to _BorderChains: the first border
// gets -256, the third -258. Run it once per set of chains, since another run would append every
// border again under a new number.
void CLocalRetriever::numberBorderChains()
{
	for (size_t i = 0; i < _Chains.size(); ++i)
	{
		if (!isBorder(_Chains[i].Right))
			continue;
		_Chains[i].Right = -256 - sint32(_BorderChains.size());
		_BorderChains.push_back(uint16(i));
	}
}

// Refreshes the copy of the opposite side in each link from the chain itself. It also proves that
// every linked chain names the surface on one of its sides.
void CLocalRetriever::updateChainIds()
{
	for (uint32 s = 0; s < _Surfaces.size(); ++s)
		for (CSurfaceChainLink& link : _Surfaces[s].ChainLinks)
		{
			const CChain& c = _Chains[link.Chain];
			if (c.Left == sint32(s))
				link.OtherSurface = c.Right;
			else if (c.Right == sint32(s))
				link.OtherSurface = c.Left;
			else
			{
				vxwarning("in VXPACS::CLocalRetriever::updateEdgesOnSurfaces()");
				vxpacsfatal("Can't find back point to surface %d on chain %d", sint32(s), link.Chain);
			}
		}
}

// Floods connected surfaces into regions, once for each of the classes 0 and 1. With classes 0, 1,
// 0 in a row, pass 0 makes one region of all three and pass 1 a region of the middle one alone.
// RegionIds must be -1 on entry, because the region table is sized from the count of this run
// only.
void CLocalRetriever::buildRegions()
{
	for (uint m = 0; m < 2; ++m)
	{
		sint32 count = 0;
		std::vector<uint32> stack;
		for (uint32 i = 0; i < _Surfaces.size(); ++i)
		{
			// A region starts only from a surface of exactly this class, though it may spread to
			// higher ones.
			if (_Surfaces[i].RegionIds[m] != -1 || _Surfaces[i].CharacterClass != m)
				continue;
			stack.push_back(i);
			while (!stack.empty())
			{
				const uint32 d = stack.back();
				stack.pop_back();
				_Surfaces[d].RegionIds[m] = count;
				for (const CSurfaceChainLink& link : _Surfaces[d].ChainLinks)
				{
					const CChain& c = _Chains[link.Chain];
					const sint32 other = c.Left == sint32(d) ? c.Right : c.Left;
					if (other < 0 || other >= sint32(_Surfaces.size()))
						continue;
					CRetrieverSurface& o = _Surfaces[other];
					if (o.RegionIds[m] != -1 || o.CharacterClass < m)
						continue;
					// Marked before it is pushed, so a surface reached over several chains goes on
					// the stack once.
					o.RegionIds[m] = count;
					stack.push_back(uint32(other));
				}
			}
			++count;
		}
		_Regions[m].clear();
		_Regions[m].resize(size_t(count));
		for (uint32 i = 0; i < _Surfaces.size(); ++i)
			if (_Surfaces[i].RegionIds[m] >= 0)
				_Regions[m][size_t(_Surfaces[i].RegionIds[m])].push_back(sint32(i));
	}
}

// The grid refers to subchains and edges by index. Rebuild it after replaceChain, which reuses
// subchain ids and does not touch the grid.
void CLocalRetriever::buildChainGrid()
{
	_ChainGrid.build(*this);
}

// Files each triangle under its box in x and y. Height plays no part, so floors above each other
// share cells and nearestInteriorHeight must pick among them.
void CLocalRetriever::buildInteriorFaceGrid()
{
	CFaceGridBuild fgb;
	fgb.init(64, 4.0f);
	for (uint32 i = 0; i < _InteriorTriangles.size(); ++i)
	{
		const CInteriorTriangle& t = _InteriorTriangles[i];
		CAABBox box;
		box.setCenter(_InteriorVertices[t.Vertices[0]]);
		box.extend(_InteriorVertices[t.Vertices[1]]);
		box.extend(_InteriorVertices[t.Vertices[2]]);
		const CVector bmin = box.getMin(), bmax = box.getMax();
		fgb.insert(CVector2f(bmin.x, bmin.y), CVector2f(bmax.x, bmax.y), i);
	}
	_FaceGrid.create(fgb);
}

// Puts the substitutes in place of one chain and mends the links and loops of the surfaces that
// held it. Surfaces without a link to the old chain are not changed, even if a substitute names
// them. An unknown chain id does nothing.
void CLocalRetriever::replaceChain(uint32 chain, const std::vector<CChainSubstitute>& substitutes)
{
	if (chain >= _Chains.size())
		return;
	// Empties the slots of a chain and offers their ids for reuse. The tables keep their size, so
	// all other subchain ids stay valid.
	auto release = [this](uint32 c)
	{
		for (uint16 id : _Chains[c].SubChains)
		{
			_FreeSubChainIds.push_back(id);
			_SubChains[id] = CSubChain();
			_FullSubChains[id] = CFullSubChain();
		}
		_Chains[c].SubChains.clear();
	};
	release(chain);

	std::vector<bool> kept(substitutes.size(), false);
	for (size_t k = 0; k < substitutes.size(); ++k)
	{
		const CChainSubstitute& sub = substitutes[k];
		if (isBorder(sub.Right))
		{
			// Undoes the numbering of numberBorderChains: a Right of -258 gives entry 2.
			const uint32 b = uint32(-sub.Right - 256);
			if (b < _BorderChains.size())
			{
				if (!(_BorderChains[b] == chain && sub.Chain == chain))
					vxwarning("replaceChain(): replacement of a border is forced whereas this border is already used "
					          "and not replaced!");
			}
			else
			{
				if (b > _BorderChains.size())
					vxwarning("replaceChain(): _BorderChains size increased of more than 1 step, holes may result!");
				// Entries between the old end and b are filled with 0xFFFF, which stands for no
				// chain here.
				_BorderChains.resize(b + 1, 0xFFFF);
			}
			_BorderChains[b] = uint16(sub.Chain);
		}
		vxassert(sub.Vertices.size() >= 2);
		std::vector<CVector> v = sub.Vertices;
		bool outOfRange;
		const bool ok = v.size() >= 2 && cleanVertices(v, outOfRange);
		vxassert(v.size() >= 2);
		if (!ok)
		{
			// Refused as addChain refuses it: nothing of this substitute is stored.
			vxwarning("replaceChain(): substitute of chain %u refused", sub.Chain);
			continue;
		}
		// A reused id starts with no subchain.
		if (sub.Chain < _Chains.size() && sub.Chain != chain)
			release(sub.Chain);
		// The links are rebuilt below, so store the chain without them.
		storeChain(sub.Chain, v, sub.Left, sub.Right, _FreeSubChainIds, false);
		// A refused substitute must get no link below, since its id may name no stored chain.
		kept[k] = true;
	}

	for (uint32 s = 0; s < _Surfaces.size(); ++s)
	{
		CRetrieverSurface& surface = _Surfaces[s];
		size_t removed = surface.ChainLinks.size();
		for (size_t i = 0; i < surface.ChainLinks.size(); ++i)
			if (surface.ChainLinks[i].Chain == sint32(chain))
			{
				removed = i;
				break;
			}
		// The starting value, one past the last link, means that this surface never held the
		// chain.
		if (removed == surface.ChainLinks.size())
			continue;
		// Erase first, then append: the indices collected in added are those of the shortened
		// list.
		surface.ChainLinks.erase(surface.ChainLinks.begin() + sint64(removed));
		std::vector<uint16> added;
		for (size_t k = 0; k < substitutes.size(); ++k)
		{
			if (!kept[k])
				continue;
			const CChainSubstitute& sub = substitutes[k];
			added.push_back(uint16(surface.ChainLinks.size()));
			surface.ChainLinks.emplace_back(sint32(sub.Chain), sub.Left == sint32(s) ? sub.Right : sub.Left);
		}
		// Loop entries after the removed link move down one; the removed entry becomes the new
		// links, in substitute order.
		for (uint32 l = 0; l < surface.Loops.size(); ++l)
		{
			CSurfaceLoop& loop = surface.Loops[l];
			std::vector<uint16> entries;
			// With links to chains 10, 20, 30 and loop entries 0, 1, 2, replacing 20 by 40 and 41
			// gives links 10, 30, 40, 41. The loop entries become 0, 2, 3, 1, which is again 10,
			// 40, 41, 30.
			for (uint16 e : loop.Links)
			{
				if (e == removed)
				{
					for (uint16 a : added)
						entries.push_back(a);
				}
				else
					entries.push_back(uint16(e > removed ? e - 1 : e));
			}
			loop.Links.swap(entries);
			loop.Length = 0.f;
			for (uint32 p = 0; p < loop.Links.size(); ++p)
			{
				const uint32 c = uint32(surface.ChainLinks[loop.Links[p]].Chain);
				// Rewritten for every chain of the loop, because those behind the replaced one
				// have moved to other positions.
				setLoopOf(c, sint32(s), l, p);
				loop.Length += _Chains[c].Length;
			}
		}
	}
}

// Looks for boundary edges of a surface that cross each other, on the packed vertices the queries
// use. Every pair is tested, so the cost grows with the square of the number of edges. Needs the
// loops, as chains outside them are not looked at. An unknown surface gives false.
bool CLocalRetriever::checkSurfaceIntegrity(uint32 surface, const CVector& offset, bool verbose) const
{
	if (surface >= _Surfaces.size())
		return false;
	struct TEdge
	{
		CFixedVector2 A, B;
	};
	std::vector<TEdge> edges;
	const CRetrieverSurface& s = _Surfaces[surface];
	for (const CSurfaceLoop& loop : s.Loops)
		for (uint16 e : loop.Links)
			for (uint16 id : _Chains[s.ChainLinks[e].Chain].SubChains)
			{
				const std::vector<CFixedVector2>& v = _SubChains[id].Vertices;
				for (size_t k = 0; k + 1 < v.size(); ++k)
					edges.push_back({v[k], v[k + 1]});
			}

	bool ok = true;
	for (size_t i = 0; i < edges.size(); ++i)
		for (size_t j = i + 1; j < edges.size(); ++j)
		{
			const TEdge &a = edges[i], &b = edges[j];
			double ta, tb;
			if (!CEdgeCollide::intersectSegments(a.A, a.B, b.A, b.B, &ta, &tb))
				continue;
			const double la = std::sqrt((a.B - a.A).sqrnorm()), lb = std::sqrt((b.B - b.A).sqrnorm());
			const bool nearA = std::fabs(ta) * la < 0.04 || std::fabs(1.0 - ta) * la < 0.04;
			const bool nearB = std::fabs(tb) * lb < 0.04 || std::fabs(1.0 - tb) * lb < 0.04;
			// Edges joined at a common vertex meet near an end of both, which is normal. A hit
			// near an end of only one edge is still reported.
			if (nearA && nearB)
				continue;
			const CVector2f hit = (a.A + (a.B - a.A) * float(ta)).unpack();
			vxwarning("Surface %d has issue at position (%f,%f)", sint32(surface), hit.x - offset.x, hit.y - offset.y);
			if (verbose)
			{
				const CVector2f a0 = a.A.unpack(), a1 = a.B.unpack(), b0 = b.A.unpack(), b1 = b.B.unpack();
				vxwarning("  -- a0: (%f,%f)", a0.x - offset.x, a0.y - offset.y);
				vxwarning("  -- a1: (%f,%f)", a1.x - offset.x, a1.y - offset.y);
				vxwarning("  -- b0: (%f,%f)", b0.x - offset.x, b0.y - offset.y);
				vxwarning("  -- b1: (%f,%f)", b1.x - offset.x, b1.y - offset.y);
			}
			ok = false;
		}
	return ok;
}

// Goes on after the first bad surface so that one run reports them all.
bool CLocalRetriever::checkAllSurfaces(const CVector& offset, bool verbose) const
{
	bool ok = true;
	for (uint32 s = 0; s < _Surfaces.size(); ++s)
		if (!checkSurfaceIntegrity(s, offset, verbose))
		{
			ok = false;
			if (verbose)
				dumpSurface(s, offset);
		}
	return ok;
}

void CLocalRetriever::dumpSurface(uint32 surface, const CVector& offset) const
{
	if (surface >= _Surfaces.size())
		return;
	const CRetrieverSurface& s = _Surfaces[surface];
	vxinfo("dump surf %d", sint32(surface));
	vxinfo("%d chains, %d loops", sint32(s.ChainLinks.size()), sint32(s.Loops.size()));
	for (size_t i = 0; i < s.ChainLinks.size(); ++i)
	{
		const sint32 ci = s.ChainLinks[i].Chain;
		const CChain& c = _Chains[ci];
		vxinfo("-- chain %d[%d]: %d sub left=%d right=%d start=%d stop=%d", sint32(i), ci, sint32(c.SubChains.size()),
		       c.Left, c.Right, sint32(c.StartTip), sint32(c.StopTip));
		for (size_t j = 0; j < c.SubChains.size(); ++j)
		{
			const uint16 id = c.SubChains[j];
			const CSubChain& sub = _SubChains[id];
			const CFullSubChain& full = _FullSubChains[id];
			vxinfo("     subchain %d[%d]: fwd=%d parent=%d idx=%d", sint32(j), sint32(id), sub.Forward ? 1 : 0,
			       sint32(sub.ParentId), sint32(sub.IndexInParent));
			for (size_t k = 0; k < full.Vertices.size(); ++k)
			{
				const CVector v = full.Vertices[k] + offset;
				// The full subchain may hold more vertices than the packed one; a default point is
				// printed for those without a partner.
				const CFixedVector2 q = k < sub.Vertices.size() ? sub.Vertices[k] : CFixedVector2();
				vxinfo("       v[%d]=(%.3f,%.3f,%.3f) (%d,%d)", sint32(k), v.x, v.y, v.z, sint32(q.x), sint32(q.y));
			}
		}
	}
	for (size_t l = 0; l < s.Loops.size(); ++l)
	{
		const CSurfaceLoop& loop = s.Loops[l];
		vxinfo("-- loop %d: %d chains length=%.2f", sint32(l), sint32(loop.Links.size()), loop.Length);
		std::string line = "    chains:";
		for (uint16 e : loop.Links)
		{
			// The longest text is " 65535[-2147483648]", 19 characters and the terminator, so 32
			// bytes are enough.
			char part[32];
			snprintf(part, sizeof(part), " %d[%d]", sint32(e), e < s.ChainLinks.size() ? s.ChainLinks[e].Chain : -1);
			line += part;
		}
		vxinfo("%s", line.c_str());
	}
}

// Gives one box per surface, indexed like _Surfaces. A surface without triangles keeps a default
// box.
void CLocalRetriever::buildInteriorSurfaceBBoxes(std::vector<CAABBox>& boxes) const
{
	boxes.assign(_Surfaces.size(), CAABBox());
	std::vector<bool> started(_Surfaces.size(), false);
	for (const CInteriorTriangle& intFace : _InteriorTriangles)
	{
		if (intFace.Surface == 0xFFFFFFFF)
			continue;
		vxassert(intFace.Surface < _Surfaces.size());
		if (intFace.Surface >= _Surfaces.size())
			continue;
		CAABBox& box = boxes[intFace.Surface];
		// The first triangle places the box on one of its own vertices, so the default position of
		// the box does not get included.
		if (!started[intFace.Surface])
		{
			box.setCenter(_InteriorVertices[intFace.Vertices[0]]);
			started[intFace.Surface] = true;
		}
		else
			box.extend(_InteriorVertices[intFace.Vertices[0]]);
		box.extend(_InteriorVertices[intFace.Vertices[1]]);
		box.extend(_InteriorVertices[intFace.Vertices[2]]);
	}
}

// Moves the packed subchains, the centres and the height trees. _FullSubChains, _ChainGrid,
// _Bounds and the interior mesh keep their coordinates.
void CLocalRetriever::moveBy(const CVector& offset)
{
	for (CSubChain& s : _SubChains)
		s.moveBy(offset);
	for (CRetrieverSurface& s : _Surfaces)
	{
		s.Center += offset;
		s.HeightTree.moveBy(offset);
	}
}

// Appends one polygon per loop, walked with the surface on the left of the path. The last vertex
// of each subchain is left out, because the next one begins with it and the loop closes on its
// first.
void CLocalRetriever::buildPolygons(uint32 surface, std::vector<CPolygon>& polygons, bool full) const
{
	if (surface >= _Surfaces.size())
		return;
	const CRetrieverSurface& s = _Surfaces[surface];
	for (const CSurfaceLoop& loop : s.Loops)
	{
		polygons.emplace_back();
		std::vector<CVector>& out = polygons.back().Vertices;
		for (uint16 e : loop.Links)
		{
			const CChain& c = _Chains[s.ChainLinks[e].Chain];
			const bool onLeft = c.Left == sint32(surface);
			const size_t n = c.SubChains.size();
			for (size_t k = 0; k < n; ++k)
			{
				// From the right side the chain is walked backwards, so its subchains are taken
				// last to first.
				const uint16 id = c.SubChains[onLeft ? k : n - 1 - k];
				const CSubChain& sub = _SubChains[id];
				const size_t count = full ? _FullSubChains[id].Vertices.size() : sub.Vertices.size();
				auto vertex = [&](size_t i)
				{ return full ? _FullSubChains[id].Vertices[i] : sub.Vertices[i].unpack3f(); };
				if (count == 0)
					continue;
				// Stored order is used when chain direction and stored order are both kept or both
				// reversed. Three vertices give 0, 1 in stored order and 2, 1 otherwise.
				if (sub.Forward == onLeft)
					for (size_t i = 0; i + 1 < count; ++i)
						out.push_back(vertex(i));
				else
					for (size_t i = count - 1; i >= 1; --i)
						out.push_back(vertex(i));
			}
		}
	}
}

void CLocalRetriever::buildLoopPolygons(uint32 surface, std::vector<CPolygon>& polygons) const
{
	buildPolygons(surface, polygons, false);
}

void CLocalRetriever::buildFullLoopPolygons(uint32 surface, std::vector<CPolygon>& polygons) const
{
	buildPolygons(surface, polygons, true);
}

// =============================================================================================
// Queries

CVector CLocalRetriever::getChainStart(uint32 chain) const
{
	if (chain >= _Chains.size() || _Chains[chain].SubChains.empty())
		return CVector::Zero;
	const CFullSubChain& s = _FullSubChains[_Chains[chain].SubChains.front()];
	if (s.Vertices.empty())
		return CVector::Zero;
	return s.Forward ? s.Vertices.front() : s.Vertices.back();
}

CVector CLocalRetriever::getChainEnd(uint32 chain) const
{
	if (chain >= _Chains.size() || _Chains[chain].SubChains.empty())
		return CVector::Zero;
	const CFullSubChain& s = _FullSubChains[_Chains[chain].SubChains.back()];
	if (s.Vertices.empty())
		return CVector::Zero;
	return s.Forward ? s.Vertices.back() : s.Vertices.front();
}

// Start as seen from a surface: a chain on its right runs the other way, so its end comes first.
// Neighbours in a loop then join end to start whichever side each has.
CVector CLocalRetriever::getChainStart(uint32 chain, sint32 surface) const
{
	if (chain < _Chains.size() && _Chains[chain].Left == surface)
		return getChainStart(chain);
	return getChainEnd(chain);
}

CVector CLocalRetriever::getChainEnd(uint32 chain, sint32 surface) const
{
	if (chain < _Chains.size() && _Chains[chain].Left == surface)
		return getChainEnd(chain);
	return getChainStart(chain);
}

// Returns the chain next to this one in the loop of the surface, not a link index. -1 means a bad
// id or a chain without a usable loop. In a loop of one link the chain is its own neighbour.
sint32 CLocalRetriever::loopNeighbour(uint32 chain, sint32 surface, sint32 step) const
{
	if (chain >= _Chains.size() || surface < 0 || surface >= sint32(_Surfaces.size()))
		return -1;
	sint32 l, p;
	loopOf(chain, surface, l, p);
	const CRetrieverSurface& s = _Surfaces[size_t(surface)];
	if (l >= sint32(s.Loops.size()) || s.Loops[size_t(l)].Links.empty())
		return -1;
	const sint32 n = sint32(s.Loops[size_t(l)].Links.size());
	// Adding n keeps the remainder from going negative: position 0 of 4 with step -1 gives 3.
	return s.ChainLinks[s.Loops[size_t(l)].Links[size_t((p + n + step) % n)]].Chain;
}

sint32 CLocalRetriever::getLoopPredecessor(uint32 chain, sint32 surface) const
{
	return loopNeighbour(chain, surface, -1);
}

sint32 CLocalRetriever::getLoopSuccessor(uint32 chain, sint32 surface) const
{
	return loopNeighbour(chain, surface, 1);
}

// Puts a surface on the touched list once. The list is what lets the caller clear just the entries
// in use instead of the whole table. The surface must not be negative.
void CLocalRetriever::markSurface(CCollisionScratch& scratch, sint32 surface) const
{
	CSurfaceLookupEntry& e = scratch.SurfaceLookup[size_t(surface)];
	if (!e.Marked)
	{
		e.Marked = 1;
		// A position retrieval leaves its vertical marks behind: a count keeps only those it sets.
		e.VerticalEdge = 0;
		scratch.TouchedSurfaces.push_back(uint16(surface));
	}
}

void CLocalRetriever::addCrossing(CCollisionScratch& scratch, sint32 surface, sint32 step) const
{
	if (surface >= 0)
	{
		markSurface(scratch, surface);
		CSurfaceLookupEntry& e = scratch.SurfaceLookup[size_t(surface)];
		// The counter is 8-bit and may pass below zero on the way: 0 - 1 wraps to 255, and a later
		// + 1 brings it back to 0.
		e.Counter = uint8(e.Counter + step);
	}
	else
		scratch.OutsideCount = uint8(scratch.OutsideCount + step);
}

// Follows the vertical line through the point over the chains and scores each crossing for both
// sides. A side that faces the point gets +1, the other -1, so a surface below and above whose
// inner sides both face the point ends at 2. One lying wholly above gets -1 and +1, which is 0.
// The caller must clear the touched entries.
void CLocalRetriever::countSurfaceCrossings(const CVector& point, CCollisionScratch& scratch) const
{
	if (!_IsLoaded)
		return;
	CAABBox box;
	box.setMinMax(CVector(point.x - 0.02f, _Bounds.getMin().y, 0.f), CVector(point.x + 0.02f, _Bounds.getMax().y, 0.f));
	_ChainGrid.selectEdges(box, scratch);
	scratch.TouchedSurfaces.clear();
	const CFixedVector2 q(point);
	const sint32 qx = q.x, qy = q.y;

	// Only the subchain of a range is used, not its edges. A subchain is ordered in x and so
	// crosses the line once, and the count relies on it being listed once.
	for (const CEdgeRange& range : scratch.EdgeRanges)
	{
		const CSubChain& sub = _SubChains[range.SubChain];
		const CChain& chain = _Chains[sub.ParentId];
		const std::vector<CFixedVector2>& v = sub.Vertices;
		if (v.size() < 2 || qx < sub.Min.x || qx > sub.Max.x)
			continue;
		bool near = false, below;
		if (qy < sub.Min.y)
		{
			// The right end is left out, so a point exactly at the x of a shared vertex counts for
			// one of the two subchains, not both. It also skips vertical subchains above or below
			// the point.
			if (qx == sub.Max.x)
				continue;
			below = false;
		}
		else if (qy > sub.Max.y)
		{
			if (qx == sub.Max.x)
				continue;
			below = true;
		}
		else
		{
			size_t lo, hi;
			if (findSegment(v, qx, lo, hi))
			{
				if ((v[lo].y < qy && v[hi].y < qy) || (v[lo].y > qy && v[hi].y > qy))
					continue;
				// On a vertical piece: inside both sides, listed so that the caller clears them.
				for (sint32 side : {chain.Left, chain.Right})
					if (side >= 0)
					{
						markSurface(scratch, side);
						scratch.SurfaceLookup[size_t(side)].NearEdge = 1;
						scratch.SurfaceLookup[size_t(side)].VerticalEdge = 1;
					}
				continue;
			}
			// Same half-open rule as above, for a point inside the height range of the subchain.
			if (qx == v[hi].x)
				continue;
			if (v[lo].y < qy && v[hi].y < qy)
				below = true;
			else if (v[lo].y > qy && v[hi].y > qy)
				below = false;
			else
			{
				// The division is possible because findSegment returned false, so the two x values
				// differ.
				const sint32 y =
				    sint32(v[lo].y) + (sint32(v[hi].y) - v[lo].y) * (qx - v[lo].x) / (sint32(v[hi].x) - v[lo].x);
				// Packed coordinates have 128 steps to the unit, so 2.56 steps are 0.02.
				near = std::abs(qy - y) < 2.56f;
				below = y < qy;
			}
		}

		if (near)
		{
			// Too close to tell the side, so the point counts as facing both. Either surface can
			// then still reach 2, and NearEdge tells the caller about the doubt.
			addCrossing(scratch, chain.Left, 1);
			addCrossing(scratch, chain.Right, 1);
			for (sint32 side : {chain.Left, chain.Right})
				if (side >= 0)
					scratch.SurfaceLookup[size_t(side)].NearEdge = 1;
			continue;
		}
		// A chain running towards larger x has its left side above it. If it lies below the point,
		// below and Forward are both true and Left gets +1.
		const sint32 step = (below == sub.Forward) ? 1 : -1;
		addCrossing(scratch, chain.Left, step);
		addCrossing(scratch, chain.Right, -step);
	}
}

// Same scoring as countSurfaceCrossings but on packed integers without the near zone. A point
// exactly on a chain is reported through onChain, and the scores then do not decide alone.
void CLocalRetriever::countSurfaceCrossingsExact(const CFixedVector2& point, CCollisionScratch& scratch,
                                                 bool& onChain) const
{
	onChain = false;
	if (!_IsLoaded)
		return;
	const CVector p = point.unpack3f();
	CAABBox box;
	box.setMinMax(CVector(p.x - 0.02f, _Bounds.getMin().y, 0.f), CVector(p.x + 0.02f, _Bounds.getMax().y, 0.f));
	_ChainGrid.selectEdges(box, scratch);
	scratch.TouchedSurfaces.clear();
	const sint32 qx = point.x, qy = point.y;

	for (const CEdgeRange& range : scratch.EdgeRanges)
	{
		const CSubChain& sub = _SubChains[range.SubChain];
		const CChain& chain = _Chains[sub.ParentId];
		const std::vector<CFixedVector2>& v = sub.Vertices;
		if (v.size() < 2 || qx < sub.Min.x || qx > sub.Max.x)
			continue;
		bool below;
		if (qy < sub.Min.y || qy > sub.Max.y)
		{
			if (qx == sub.Max.x)
				continue;
			below = qy > sub.Max.y;
		}
		else
		{
			size_t lo, hi;
			if (findSegment(v, qx, lo, hi))
			{
				if ((v[lo].y < qy && v[hi].y < qy) || (v[lo].y > qy && v[hi].y > qy))
					continue;
				// No side is scored for a vertical piece; the flag is the whole answer.
				onChain = true;
				continue;
			}
			if (qx == v[hi].x)
				continue;
			// Differences of 16-bit values reach 65535, and their product 4294836225 needs 64
			// bits. For the edge (0,0) to (10,10) and the point (5,7) the result is 70 - 50 = 20,
			// positive, so the edge is below.
			const sint64 cross =
			    sint64(qy - v[lo].y) * (sint32(v[hi].x) - v[lo].x) - sint64(qx - v[lo].x) * (sint32(v[hi].y) - v[lo].y);
			if (cross == 0)
				onChain = true;
			below = cross > 0;
		}
		const sint32 step = (below == sub.Forward) ? 1 : -1;
		addCrossing(scratch, chain.Left, step);
		addCrossing(scratch, chain.Right, -step);
	}
}

// Tells whether the point lies in the surface it names, points near its edges included. The
// scratch entries touched on the way are cleared again before the return.
bool CLocalRetriever::testPosition(const ULocalPos& position, CCollisionScratch& scratch) const
{
	if (!_IsLoaded)
		return false;
	if (position.Surface < 0 || position.Surface >= sint32(_Surfaces.size()))
	{
		vxwarning("PACS: can't test inexistant surface %d", position.Surface);
		return false;
	}
	// Such a coordinate does not fit the packed form used for counting and would wrap round.
	if (std::fabs(position.Estimate.x) >= 256.f || std::fabs(position.Estimate.y) >= 256.f)
		return false;
	countSurfaceCrossings(position.Estimate, scratch);
	const CSurfaceLookupEntry& e = scratch.SurfaceLookup[size_t(position.Surface)];
	// A surface this count did not touch does not hold the point, whatever an earlier call left.
	const bool inside = e.Marked && (e.Counter == 2 || e.VerticalEdge != 0);
	// The result has to be taken before this, because e refers to one of the entries cleared here.
	for (uint16 s : scratch.TouchedSurfaces)
		scratch.SurfaceLookup[s].clear();
	return inside;
}

// Pushes a point that is within 0.02 of an edge to the inner side of it, then rounds it to a fixed
// grid. The return value tells only about the push; the rounding is done either way.
bool CLocalRetriever::insurePosition(ULocalPos& position) const
{
	if (!_IsLoaded)
		return false;
	if (position.Surface < 0 || position.Surface >= sint32(_Surfaces.size()))
	{
		vxwarning("PACS: can't insure position to inexistant surface %d", position.Surface);
		return false;
	}
	CVector2f p(position.Estimate.x, position.Estimate.y);
	bool moved = false;
	const CRetrieverSurface& surface = _Surfaces[size_t(position.Surface)];
	for (const CSurfaceChainLink& link : surface.ChainLinks)
	{
		const CChain& chain = _Chains[size_t(link.Chain)];
		const bool onLeft = chain.Left == position.Surface;
		for (uint16 id : chain.SubChains)
		{
			const CSubChain& sub = _SubChains[id];
			for (size_t k = 0; k + 1 < sub.Vertices.size(); ++k)
			{
				const CVector2f a = sub.Vertices[k].unpack(), b = sub.Vertices[k + 1].unpack();
				const CVector2f d = b - a;
				const float len2 = d.sqrnorm();
				if (len2 <= 0.f)
					continue;
				const float t = (d * (p - a)) / len2;
				// Edges whose ends the point lies beyond are ignored; only the part facing the
				// point can push it.
				if (t < 0.f || t > 1.f)
					continue;
				// The normal points into the surface: to the left of the stored edge when the
				// surface is on the left and the stored order follows the chain, or when both are
				// reversed.
				CVector2f n = (onLeft == sub.Forward) ? CVector2f(-d.y, d.x) : CVector2f(d.y, -d.x);
				n.normalize();
				const float dist = n * (p - a);
				if (dist > -0.02f && dist < 0.02f)
				{
					// Sets the distance to 0.022, just outside the zone tested above. At 0.005 the
					// point moves by 0.017, at -0.01 by 0.032. Later edges see the moved point.
					p += n * (1.1f * 0.02f - dist);
					moved = true;
				}
			}
		}
	}
	float* coords[2] = {&p.x, &p.y};
	for (float* c : coords)
	{
		// Rounds down to 1/1024, so 1.5004 becomes 1536 / 1024 = 1.5. A negative -0.0001 becomes
		// -1 / 1024.
		const float f1024 = std::floor(*c * 1024.f);
		// Converting a float outside the integer range is undefined, so larger values skip the
		// check.
		if (std::fabs(f1024) < 2.0e9f)
		{
			const sint32 i1024 = sint32(f1024);
			vxassert(float(i1024) == f1024);
		}
		*c = f1024 / 1024.f;
	}
	position.Estimate.x = p.x;
	position.Estimate.y = p.y;
	return moved;
}

// Finds the triangle of the position's surface that lies over or under the point with the least
// vertical distance. Returns false if there is none, and height is then not written, so callers
// must test the result first.
bool CLocalRetriever::nearestInteriorHeight(const ULocalPos& position, float tolerance, bool unitNormals, float& height,
                                            float& distance) const
{
	std::vector<uint32> ids;
	_FaceGrid.select(position.Estimate, ids);
	const CVector& est = position.Estimate;
	distance = 1.0e10f;
	bool found = false;
	for (uint32 id : ids)
	{
		if (id >= _InteriorTriangles.size())
			continue;
		const CInteriorTriangle& t = _InteriorTriangles[id];
		// As 64-bit numbers 0xFFFFFFFF and -1 differ, so the case without a surface needs its own
		// test.
		if (sint64(t.Surface) != sint64(position.Surface) && !(t.Surface == 0xFFFFFFFF && position.Surface == -1))
			continue;
		const CVector c[3] = {_InteriorVertices[t.Vertices[0]], _InteriorVertices[t.Vertices[1]],
		                      _InteriorVertices[t.Vertices[2]]};
		bool outside = false;
		for (int e = 0; e < 3 && !outside; ++e)
		{
			const CVector& c0 = c[e];
			const CVector& c1 = c[(e + 1) % 3];
			// This normal points left of the edge, so the inside test expects the corners
			// counterclockwise in x and y.
			CVector2f n(-(c1.y - c0.y), c1.x - c0.x);
			const CVector2f pc(est.x - c0.x, est.y - c0.y);
			if (unitNormals)
			{
				n.normalize();
				outside = n * pc < -tolerance;
			}
			else
				outside = n * pc < -tolerance * n.norm();
		}
		if (outside)
			continue;
		CPlane plane;
		plane.makeFromPoints(c[0], c[1], c[2]);
		const CVector h = plane.intersect(est, est + CVector(0.f, 0.f, 1.f));
		const float d = std::fabs(est.z - h.z);
		// Chooses between storeys: at z = 3.2 over floors at 0 and 3 the result is 3.
		if (d < distance)
		{
			distance = d;
			height = h.z;
			found = true;
		}
	}
	return found;
}

// Changes only the z of the position, and only if a floor is found less than 400 away. The
// tolerance is one step of the packed coordinates, so a point rounded just off a triangle still
// finds it.
void CLocalRetriever::snapToInteriorFloor(ULocalPos& position, bool& snapped) const
{
	snapped = false;
	if (!_IsLoaded)
		return;
	float h, d;
	if (nearestInteriorHeight(position, 1.f / 128.f, true, h, d) && d < 400.f)
	{
		position.Estimate.z = h;
		snapped = true;
	}
}

// Interiors use the mesh; otherwise the height tree comes first, then the water height, then the
// height class. When nothing fits, the z of the position is returned unchanged, and 0 before
// loading.
float CLocalRetriever::getGroundHeight(const ULocalPos& position) const
{
	if (!_IsLoaded)
		return 0.f;
	if (_Kind == Interior)
	{
		float h, d;
		if (nearestInteriorHeight(position, 0.f, false, h, d) && d < 200.f)
			return h;
		return position.Estimate.z;
	}
	if (position.Surface < 0 || position.Surface >= sint32(_Surfaces.size()))
		return position.Estimate.z;
	const CRetrieverSurface& s = _Surfaces[size_t(position.Surface)];
	if (s.HeightTree.getRoot() != nullptr)
	{
		// A leaf knows only its lowest and highest z, so the middle of them is given.
		const IQuadNode* leaf = s.HeightTree.getLeaf(position.Estimate);
		return leaf ? (leaf->getMinZ() + leaf->getMaxZ()) * 0.5f : position.Estimate.z;
	}
	if (s.Flags & CRetrieverSurface::IsWaterBit)
		return s.WaterHeight;
	// Height classes lie 2 apart: class 3 gives 7, class 0 gives 1 and class -2 gives -3.
	return float(2 * sint32(s.HeightClass) + 1);
}

// Like the interior case of getGroundHeight, but a point up to outsideTolerance beside a triangle
// still counts. Gives 0 when the retriever is not an interior.
float CLocalRetriever::getInteriorGroundHeight(const ULocalPos& position, float outsideTolerance) const
{
	if (!_IsLoaded || _Kind != Interior)
		return 0.f;
	float h, d;
	if (nearestInteriorHeight(position, outsideTolerance, false, h, d) && d < 200.f)
		return h;
	return position.Estimate.z;
}

// Gives 1.0e10 for an unknown surface or one without chains, but 0 before loading, so 0 alone does
// not prove contact with a border.
float CLocalRetriever::distanceToSurfaceBorder(const ULocalPos& position) const
{
	if (!_IsLoaded)
		return 0.f;
	if (position.Surface < 0 || position.Surface >= sint32(_Surfaces.size()))
		return 1.0e10f;
	float best = 1.0e10f;
	for (const CSurfaceChainLink& link : _Surfaces[size_t(position.Surface)].ChainLinks)
		for (uint16 id : _Chains[size_t(link.Chain)].SubChains)
		{
			const float d = _SubChains[id].distance(position.Estimate);
			if (d < best)
				best = d;
		}
	return best;
}

// Appends the chains near the box to the scratch, each once, with its edges moved by offset. The
// box must be in local coordinates, as it goes to the grid without the offset. ChainLookup must
// hold 0xFFFF for every chain on entry.
void CLocalRetriever::gatherCollisionChains(CCollisionScratch& scratch, const CAABBox& box,
                                            const CVector2f& offset) const
{
	if (!_IsLoaded)
		return;
	_ChainGrid.selectEdges(box, scratch);
	const size_t firstChain = scratch.CollidingChains.size();
	for (const CEdgeRange& range : scratch.EdgeRanges)
	{
		const CSubChain& sub = _SubChains[range.SubChain];
		const uint16 c = sub.ParentId;
		const CChain& chain = _Chains[c];
		if (_Kind == Interior && isBorder(chain.Right))
		{
			// Door edges collide through the instance's edge quad.
			bool door = false;
			for (const CExteriorLink& l : _ExteriorEdgeMesh.ExteriorLinks)
				if (l.ChainId == c)
				{
					door = true;
					break;
				}
			if (door)
				continue;
		}
		// Maps a chain to its place in CollidingChains, so several subchains of one chain add to
		// the same record.
		uint16& look = scratch.ChainLookup[c];
		if (look == 0xFFFF)
		{
			look = uint16(scratch.CollidingChains.size());
			scratch.CollidingChains.emplace_back();
			CCollidingChain& cc = scratch.CollidingChains.back();
			cc.FirstEdgeNode = -1;
			cc.LeftSurface.SurfaceIndex = chain.Left;
			cc.RightSurface.SurfaceIndex = chain.Right;
			cc.ChainId = c;
			cc.Visited = false;
			cc.IsExteriorEdge = false;
		}
		// Looked up only now, since adding a record may have moved the vector's storage.
		CCollidingChain& cc = scratch.CollidingChains[look];
		for (uint32 j = range.FirstEdge; j < range.EndEdge && j + 1 < sub.Vertices.size(); ++j)
		{
			// Nodes are linked by index, not by pointer, so the links hold even if the pool grows.
			// Each new node goes to the front, and the list runs from the last edge added to the
			// first.
			const sint32 node = scratch.allocEdgeNodes(1);
			CEdgeNode& en = scratch.EdgeNodes[size_t(node)];
			en.Next = cc.FirstEdgeNode;
			cc.FirstEdgeNode = node;
			en.Edge.make(sub.Vertices[j].unpack() + offset, sub.Vertices[j + 1].unpack() + offset);
		}
	}
	// Undoes just the entries made by this call. Another retriever uses the same chain ids with
	// the same scratch and must find them unset.
	for (size_t i = firstChain; i < scratch.CollidingChains.size(); ++i)
		scratch.ChainLookup[scratch.CollidingChains[i].ChainId] = 0xFFFF;
}

// Path inside a surface -------------------------------------------------------------------------

void CLocalRetriever::findPath(const ULocalPos& A, const ULocalPos& B, std::vector<CFixedVector2>& path,
                               CCollisionScratch& scratch) const
{
	if (A.Surface != B.Surface)
	{
		vxwarning("in VXPACS::CLocalRetriever::findPath()");
		vxpacsfatal("Try to find a path between 2 points that are not in the same surface (A=%d, B=%d)", A.Surface,
		            B.Surface);
	}
	const sint32 s = A.Surface;
	if (s < 0 || size_t(s) >= _Surfaces.size())
	{
		vxwarning("in VXPACS::CLocalRetriever::findPath()");
		vxpacsfatal("Try to find a path in the missing surface %d", s);
	}
	const CRetrieverSurface& surface = _Surfaces[size_t(s)];
	const CVector2f a(A.Estimate.x, A.Estimate.y), b(B.Estimate.x, B.Estimate.y);
	auto packed = [](const CVector2f& p) { return CFixedVector2(CVector(p.x, p.y, 0.f)); };

	_ChainGrid.selectEdges(CVector(a.x, a.y, 0.f), CVector(b.x, b.y, 0.f), scratch);
	std::vector<CPathIntersection> crossings;
	// Perpendicular to the line from a to b. The signs of s0 and s1 then tell on which side of the
	// line the edge's ends lie.
	const CVector2f n(a.y - b.y, b.x - a.x);
	for (const CEdgeRange& range : scratch.EdgeRanges)
	{
		if (range.SubChain >= _SubChains.size())
			continue;
		const CSubChain& sub = _SubChains[range.SubChain];
		const CChain& chain = _Chains[sub.ParentId];
		if (chain.Left != s && chain.Right != s)
			continue;
		for (uint32 e = range.FirstEdge; e < range.EndEdge && size_t(e) + 1 < sub.Vertices.size(); ++e)
		{
			const CVector2f p0 = sub.Vertices[e].unpack(), p1 = sub.Vertices[e + 1].unpack();
			const float s0 = (p0 - a) * n, s1 = (p1 - a) * n;
			if (s0 * s1 > 0.f)
				continue;
			const CVector2f w(p0.y - p1.y, p1.x - p0.x);
			const float t0 = (a - p0) * w, t1 = (b - p0) * w;
			// Equal values mean a parallel edge and would divide by zero below. If A equals B this
			// holds for every edge, and the path is just the two points.
			if (t0 * t1 > 0.f || t0 == t1)
				continue;
			CPathIntersection x;
			// Fraction of the way from a to b: t0 = 3 and t1 = -1 give 0.75.
			x.Distance = t0 / (t0 - t1);
			x.SubChain = range.SubChain;
			x.Edge = uint16(e);
			// t0 < t1 means moving to the left of the stored edge. With the surface on the left
			// and a Forward subchain that is going in: true != true is false, and false != true
			// gives true.
			x.Entering = ((chain.Left == s) != (t0 < t1)) != sub.Forward;
			crossings.push_back(x);
		}
	}
	std::sort(crossings.begin(), crossings.end(),
	          [](const CPathIntersection& x, const CPathIntersection& y) { return x.Distance < y.Distance; });

	// A segment starting on the border going in, or ending on it going out, crosses nothing.
	size_t first = 0, last = crossings.size();
	while (first < last && crossings[first].Entering && crossings[first].Distance < 0.0001f)
		++first;
	while (first < last && !crossings[last - 1].Entering && crossings[last - 1].Distance > 0.9999f)
		--last;

	auto loopOfChain = [&](const CChain& c, sint32& loop, sint32& index)
	{
		loop = c.Left == s ? c.LeftLoop : c.RightLoop;
		index = c.Left == s ? c.LeftLoopIndex : c.RightLoopIndex;
	};
	// Both end points are inside, so the line must come back in as often as it leaves.
	if ((last - first) % 2 != 0)
	{
		vxwarning("in VXPACS::CLocalRetriever::findPath()");
		vxpacsfatal("Found an odd (%d) number of intersections", sint32(crossings.size()));
	}
	// All pairs are checked before the first point is stored, so these errors are found while path
	// is still as the caller gave it.
	for (size_t i = first; i < last; i += 2)
	{
		sint32 l0, l1, i0, i1;
		loopOfChain(_Chains[_SubChains[crossings[i].SubChain].ParentId], l0, i0);
		loopOfChain(_Chains[_SubChains[crossings[i + 1].SubChain].ParentId], l1, i1);
		const char* fault = crossings[i].Entering        ? "Entered the surface before exited"
		                    : !crossings[i + 1].Entering ? "Exited twice the surface"
		                    : l0 != l1                   ? "Exited and rentered by a different loop"
		                                                 : nullptr;
		if (fault == nullptr &&
		    (size_t(l0) >= surface.Loops.size() || size_t(i0) >= surface.Loops[size_t(l0)].Links.size() ||
		     size_t(i1) >= surface.Loops[size_t(l0)].Links.size()))
			fault = "Crossed a chain outside the loops of the surface";
		if (fault != nullptr)
		{
			vxwarning("in VXPACS::CLocalRetriever::findPath()");
			vxpacsfatal("%s", fault);
		}
	}

	path.push_back(packed(a));
	for (size_t i = first; i < last; i += 2)
	{
		const CPathIntersection& out = crossings[i];
		const CPathIntersection& in = crossings[i + 1];
		const CSubChain& subOut = _SubChains[out.SubChain];
		const CSubChain& subIn = _SubChains[in.SubChain];
		const uint16 X = subOut.ParentId, Y = subIn.ParentId;
		sint32 loopIndex, xi, yi;
		loopOfChain(_Chains[X], loopIndex, xi);
		// Sets loopIndex a second time to the same value, since the pairs were checked to lie in
		// one loop.
		loopOfChain(_Chains[Y], loopIndex, yi);
		const CSurfaceLoop& loop = surface.Loops[size_t(loopIndex)];
		const sint32 entries = sint32(loop.Links.size());
		if (entries == 0)
		{
			vxwarning("in VXPACS::CLocalRetriever::findPath()");
			vxpacsfatal("Exited and rentered by a different loop");
		}

		bool forward;
		if (X == Y)
			forward = (_Chains[X].Left != s) != (subOut.IndexInParent < subIn.IndexInParent);
		else
		{
			// The exact crossing places are not measured; half of each end chain stands for them.
			// In a loop of lengths 10, 4, 6, 20 from the first to the third chain the sum is 8 + 4
			// = 12 against 28, so it goes forward.
			float sum = (_Chains[X].Length + _Chains[Y].Length) / 2.f;
			for (sint32 j = (xi + 1) % entries, steps = 0; j != yi && steps < entries; j = (j + 1) % entries, ++steps)
				sum += _Chains[size_t(surface.ChainLinks[loop.Links[size_t(j)]].Chain)].Length;
			forward = sum <= loop.Length - sum;
		}
		path.push_back(packed(a + (b - a) * out.Distance));

		// The walk keeps the current chain K, its place J in the loop, the subchain L and its
		// place M in the chain. f tells whether the chain itself runs in loop order for this
		// surface.
		sint32 K = X, J = xi;
		bool f = _Chains[size_t(K)].Left == s;
		uint16 L = out.SubChain;
		sint32 M = subOut.IndexInParent;
		// Around the whole loop at most: damaged loops end with an error, not for ever.
		const size_t maxSteps = _SubChains.size() + 2;
		for (size_t step = 0;; ++step)
		{
			if (step > maxSteps)
			{
				vxwarning("in VXPACS::CLocalRetriever::findPath()");
				vxpacsfatal("The loop of surface %d does not lead back into it", s);
			}
			const CSubChain& sub = _SubChains[L];
			// -1 means that the walk does not begin, or below does not end, on this subchain.
			const sint32 startEdge = L == out.SubChain ? out.Edge : -1;
			const sint32 endEdge = L == in.SubChain ? in.Edge : -1;
			bool stored = (f != forward) != sub.Forward;
			// Out and in on the same subchain: the edge numbers alone give the direction.
			if (startEdge != -1 && endEdge != -1)
				stored = startEdge < endEdge;
			sub.traverse(startEdge, endEdge, stored, path);
			if (L == in.SubChain)
				break;
			// A chain that runs against the direction of the walk is passed from its last subchain
			// to its first.
			M += f == forward ? 1 : -1;
			const CChain& k = _Chains[size_t(K)];
			if (M >= 0 && M < sint32(k.SubChains.size()))
			{
				L = k.SubChains[size_t(M)];
				continue;
			}
			// The wrap keeps the index in range both ways: from entry 0 of 4 backwards it is (0 +
			// 3) % 4 = 3.
			J = forward ? (J + 1) % entries : (J + entries - 1) % entries;
			K = surface.ChainLinks[loop.Links[size_t(J)]].Chain;
			const CChain& next = _Chains[size_t(K)];
			// Without a subchain there would be no valid index for the first step into this chain.
			if (next.SubChains.empty())
			{
				vxwarning("in VXPACS::CLocalRetriever::findPath()");
				vxpacsfatal("The loop of surface %d holds an empty chain", s);
			}
			f = next.Left == s;
			// Enter at the end of the chain that touches the one just left.
			M = f == forward ? 0 : sint32(next.SubChains.size()) - 1;
			L = next.SubChains[size_t(M)];
		}
		path.push_back(packed(a + (b - a) * in.Distance));
	}
	path.push_back(packed(b));
}

} // namespace VXPACS
