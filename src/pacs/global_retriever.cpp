/*
 * Joins many local retrievers, placed in the world as instances, into one space where positions
 * are found, moved and routed. A quad grid over the instance bounds picks the instances near a
 * box; their retrievers then work relative to the instance origin, and border chain links lead
 * from one instance to the next. Collision tests first gather the nearby chains into the caller's
 * scratch, then walk them from surface to surface. Position queries share the scratch member and
 * the list of excluded instances, so one query overwrites the results of the last. The bank's
 * retrievers can come and go through background loads.
 */
#include "vyx/pacs/global_retriever.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"
#include "vyx/misc/variable.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

// Loaders ---------------------------------------------------------------------------------------

CGlobalRetriever::CLrLoader::CLrLoader(const CLrLoader& o)
    : IRunnablePos(o), Done(o.Done.load(std::memory_order_acquire)), Succeeded(o.Succeeded), RetrieverId(o.RetrieverId),
      FileName(o.FileName), Buffer(o.Buffer)
{
}

void CGlobalRetriever::CLrLoader::getName(std::string& result) const
{
	result = "LoadLR(" + FileName + ")";
}

// Reports failure through Succeeded and does not let an Exception out of the task. Done is stored
// last and with release order, so a thread that sees it through an acquiring load also sees the
// final Succeeded and Buffer. Nothing here may touch the loader after that store, because the
// owner is then free to erase it.
void CGlobalRetriever::CLrLoader::run()
{
	Succeeded = false;
	try
	{
		CIFile file;
		file.setAsyncLoading(true);
		file.setCacheFileOnOpen(true);
		const std::string path = CPath::lookup(FileName, false, true, true);
		if (path.empty() || !file.open(path))
		{
			vxwarning("Couldn't find file '%s' to load, retriever loading aborted", FileName.c_str());
			Buffer.clear();
		}
		else
		{
			if (!Buffer.isReading())
				Buffer.switchMode();
			const uint32 size = file.getStreamSize();
			// The whole file goes into memory in one read. Parsing is left to the thread that
			// takes the finished load in, so the bank is not touched from this task.
			uint8* dst = Buffer.prepareFillBuffer(size);
			file.serialBuffer(dst, size);
			Buffer.setStreamName(file.getStreamName());
			Succeeded = true;
		}
	}
	catch (const Exception& e)
	{
		vxwarning("Couldn't read file '%s': %s", FileName.c_str(), e.what());
		Buffer.clear();
		Succeeded = false;
	}
	Done.store(true, std::memory_order_release);
}

// World -----------------------------------------------------------------------------------------

CGlobalRetriever::CGlobalRetriever(const CRetrieverBank* bank) : _Bank(bank) {}

// Queued tasks hold plain pointers to the elements of _Loaders, so the list has to outlive their
// runs.
CGlobalRetriever::~CGlobalRetriever()
{
	// A damaged file met while taking in the last loads is logged: nothing may leave here.
	try
	{
		finishPendingLoads();
	}
	catch (const std::exception& e)
	{
		vxwarning("CGlobalRetriever: exception while finishing the pending loads: %s", e.what());
	}
	// Loaders whose reading failed above may still be queued; wait for their runs to end.
	for (CLrLoader& l : _Loaders)
		while (!l.isDone())
			sleepMs(0);
}

// The bank must be set. The id goes to the bank without a range test here, and a negative one
// turns into a very large unsigned number, so callers check it first.
const CLocalRetriever& CGlobalRetriever::getRetriever(sint32 id) const
{
	vxassert(_Bank != nullptr);
	return _Bank->getRetriever(uint32(id));
}

void CGlobalRetriever::resetWorld()
{
	// A zero half size marks a world that has no bounds yet. makeInstance tests for it and takes
	// the first box whole, where extending would stretch the world from the origin to that box.
	_WorldBox.setCenter(CVector::Zero);
	_WorldBox.setHalfSize(CVector::Zero);
	_Grid.create(128, 160.0f);
}

// Takes the first slot whose _InstanceId is -1 and grows the list only when there is none, and
// passes the slot index to make as the instance id. Growing may move the list, so references to
// instances must not be kept across this call. An instance whose bounds are flat in both x and y
// is returned before it reaches the world box and the grid, so area queries do not select it.
CRetrieverInstance& CGlobalRetriever::makeInstance(sint32 lr, uint8 orientation, const CVector& origin)
{
	size_t slot = 0;
	while (slot < _Instances.size() && _Instances[slot]._InstanceId != -1)
		++slot;
	if (slot == _Instances.size())
		_Instances.emplace_back();
	const CLocalRetriever& retriever = getRetriever(lr);
	CRetrieverInstance& inst = _Instances[slot];
	inst.make(sint32(slot), lr, retriever, orientation, origin);
	const CVector h = inst._Bounds.getHalfSize();
	if (h.x == 0.f && h.y == 0.f)
		return inst;
	if (_WorldBox.getHalfSize() == CVector::Zero)
		_WorldBox = inst._Bounds;
	else
	{
		_WorldBox.extend(inst._Bounds.getMin());
		_WorldBox.extend(inst._Bounds.getMax());
	}
	if (retriever._Kind == CLocalRetriever::Interior)
		inst.initEdgeQuad(*this);
	// The insertion comes after initEdgeQuad, so a grid query made while the edge quad is built
	// cannot select the new instance itself.
	_Grid.insert(inst._Bounds.getMin(), inst._Bounds.getMax(), uint32(slot));
	return _Instances[slot];
}

// The stream carries the instances and the world box but not the grid, so reading has to end with
// this call. The arguments to create are those of resetWorld and should stay the same in both
// places.
void CGlobalRetriever::rebuildInstanceGrid()
{
	_Grid.clear();
	_Grid.create(128, 160.0f);
	for (size_t i = 0; i < _Instances.size(); ++i)
		_Grid.insert(_Instances[i]._Bounds.getMin(), _Instances[i]._Bounds.getMax(), uint32(i));
}

// With initInstances set, links are prepared again for slots in use whose retriever id lies inside
// the bank; the others, which a file may hold, are passed over. The grid is rebuilt in either
// case.
void CGlobalRetriever::rebuildAll(bool initInstances)
{
	if (initInstances && _Bank != nullptr)
		for (CRetrieverInstance& inst : _Instances)
			if (inst._InstanceId != -1 && inst._RetrieverId != -1 && uint32(inst._RetrieverId) < _Bank->size())
				inst.initLinks(_Bank->getRetriever(uint32(inst._RetrieverId)));
	rebuildInstanceGrid();
}

// Fills scratch.SelectedInstances with the instances whose bounds meet the box; the grid only
// offers candidates, so the bounds are tested again. Kind 1 leaves out interiors, kind 2 leaves
// out landscapes, and other values keep both. The result is false when at least one selected
// instance has no loaded retriever, but that instance stays in the list, so callers have to test
// each one before using its data. An empty selection gives true.
bool CGlobalRetriever::selectInstances(const CAABBox& box, CCollisionScratch& scratch, sint32 kind) const
{
	scratch.SelectedInstances.clear();
	// The grid holds the outcome of select in itself, for begin and end to walk, which is why a
	// const method needs it writable. The walk must be over before the same grid is asked again.
	CQuadGrid<uint32>& grid = const_cast<CQuadGrid<uint32>&>(_Grid);
	grid.select(box.getMin(), box.getMax());
	bool all = true;
	for (auto it = grid.begin(); it != grid.end(); ++it)
	{
		const uint32 id = *it;
		if (id >= _Instances.size())
			continue;
		const CRetrieverInstance& inst = _Instances[id];
		if ((kind == 1 && inst._Kind == CRetrieverInstance::Interior) ||
		    (kind == 2 && inst._Kind == CRetrieverInstance::Landscape))
			continue;
		if (!inst._Bounds.intersect(box))
			continue;
		scratch.SelectedInstances.push_back(id);
		if (_Bank == nullptr || inst._RetrieverId < 0 || !_Bank->isLoaded(uint32(inst._RetrieverId)))
			all = false;
	}
	return all;
}

// Links instance n with the instances whose bounds meet its own, in both directions. The selection
// contains n as well, which is skipped by its id. A pair that fails to link is logged and the
// remaining pairs are still linked.
void CGlobalRetriever::makeLinks(uint32 n)
{
	if (n >= _Instances.size())
		return;
	// A slot never made into an instance (a file may hold one) links nothing.
	if (_Bank == nullptr || _Instances[n]._InstanceId != sint32(n))
		return;
	selectInstances(_Instances[n]._Bounds, _Scratch, 0);
	// The list is copied because _Scratch is shared: a query made during the linking would
	// overwrite the list being walked.
	const std::vector<uint32> selected = _Scratch.SelectedInstances;
	for (uint32 b : selected)
	{
		CRetrieverInstance& a = _Instances[n];
		CRetrieverInstance& other = _Instances[b];
		if (other._InstanceId == a._InstanceId)
			continue;
		try
		{
			a.link(other, _Bank->_Retrievers);
			other.link(a, _Bank->_Retrievers);
		}
		catch (const Exception& e)
		{
			vxwarning("in VXPACS::CGlobalRetriever::makeLinks()");
			vxwarning("caught an exception during linkage of %d and %d: %s", a._InstanceId, other._InstanceId,
			          e.what());
		}
	}
	CRetrieverInstance& a = _Instances[n];
	// A retriever id outside the bank (read from a file) is a retriever that is not loaded.
	// Unlinking forgot what lies beyond the doors of an interior: the edge quad is built again
	// against the world as it is now, then linked.
	if (_Bank != nullptr && _Bank->isLoaded(uint32(a._RetrieverId)) &&
	    getRetriever(a._RetrieverId)._Kind == CLocalRetriever::Interior)
	{
		a.initEdgeQuad(*this);
		a.linkEdgeQuad(*this);
	}
}

void CGlobalRetriever::resetAllLinks()
{
	for (CRetrieverInstance& inst : _Instances)
		inst.unlink(_Instances);
}

// makeLinks removes nothing, so the old links are cut first, for all instances and not one by one,
// or a later cut would undo links just made. Two instances that meet are visited twice, once from
// either index.
void CGlobalRetriever::makeAllLinks()
{
	resetAllLinks();
	for (size_t i = 0; i < _Instances.size(); ++i)
		makeLinks(uint32(i));
}

// Searches the bank in order, so the first of several equal identifiers wins; -1 means no match or
// no bank.
sint32 CGlobalRetriever::findLocalRetriever(const std::string& identifier) const
{
	if (_Bank == nullptr)
		return -1;
	for (size_t i = 0; i < _Bank->_Retrievers.size(); ++i)
		if (_Bank->_Retrievers[i]._Identifier == identifier)
			return sint32(i);
	return -1;
}

// The instance is made before it is linked, because makeLinks selects neighbours by the bounds
// that makeInstance has just set. instanceId is -1 on each failing return and receives the slot
// index only at the end. The position is narrowed to float on the way in, and the orientation is
// 0.
bool CGlobalRetriever::buildInstance(const std::string& identifier, const CDoubleVector& position, sint32& instanceId)
{
	instanceId = -1;
	const sint32 r = findLocalRetriever(identifier);
	if (r < 0)
		return false;
	CRetrieverInstance& inst = makeInstance(r, 0, position.asVector());
	if (inst._InstanceId == -1 || inst._RetrieverId != r)
		return false;
	const sint32 id = inst._InstanceId;
	makeLinks(uint32(id));
	instanceId = id;
	return true;
}

// Works by cutting the links with the neighbours. The list is not shortened, so the ids of the
// other instances remain their slot indices.
void CGlobalRetriever::removeInstance(sint32 instanceId)
{
	if (instanceId >= 0 && size_t(instanceId) < _Instances.size() && _Instances[size_t(instanceId)]._InstanceId >= 0)
		_Instances[size_t(instanceId)].unlink(_Instances);
	else
		vxwarning("CGlobalRetriever::removeInstance(): Can't unlink instance %d, doesn't exist", instanceId);
}

// Refuses a stream whose instance indices would reach past the list, before anything follows them.
// The value -1 stands for none in instance, retriever and neighbour ids, and an unset border link
// is passed over. Orientations run from 0 to 3. The retriever id has no upper limit here, so code
// that uses it must test it against the bank, as loadedRetriever does.
void CGlobalRetriever::checkRead(IStream& f) const
{
	const sint32 count = sint32(_Instances.size());
	const uint32 banked = _Bank != nullptr ? _Bank->size() : 0;
	for (sint32 i = 0; i < count; ++i)
	{
		const CRetrieverInstance& inst = _Instances[size_t(i)];
		if (inst._InstanceId != i && inst._InstanceId != -1)
			throw EInvalidDataStream(f, "instance id does not match its slot");
		if (inst._RetrieverId < -1 || inst._Orientation > 3)
			throw EInvalidDataStream(f, "damaged instance");
		for (sint32 n : inst._Neighbors)
			if (n < -1 || n >= count)
				throw EInvalidDataStream(f, "neighbour instance out of range");
		for (const CBorderChainLink& l : inst._BorderChainLinks)
			if (!l.isUnset() && l.Instance >= count)
				throw EInvalidDataStream(f, "link instance out of range");
		for (const CExteriorEdgeEntry& e : inst._EdgeQuad._EdgeEntries)
			if (e.Exterior.RetrieverInstanceId < -1 || e.Exterior.RetrieverInstanceId >= count ||
			    e.Interior.RetrieverInstanceId < -1 || e.Interior.RetrieverInstanceId >= count)
				throw EInvalidDataStream(f, "edge entry instance out of range");
	}
	(void)banked;
}

// The checks come before the rebuild, because the grid stores slot numbers of the instances just
// read. When a check throws, the old instances are already replaced, so the object should be
// dropped, as createGlobalRetriever does.
void CGlobalRetriever::serial(IStream& f)
{
	f.serialVersion(0);
	f.serialCont(_Instances);
	f.serial(_WorldBox);
	if (f.isReading())
	{
		checkRead(f);
		rebuildAll(false);
	}
}

// Logs the inconsistencies it finds and changes nothing. Each index is range tested before it is
// followed, and a failed test moves on to the next chain or instance, so one run can report many
// problems.
void CGlobalRetriever::check() const
{
	const uint32 banked = _Bank != nullptr ? _Bank->size() : 0;
	for (size_t i = 0; i < _Instances.size(); ++i)
	{
		const CRetrieverInstance& inst = _Instances[i];
		const sint32 si = sint32(i);
		if (inst._InstanceId == -1)
		{
			vxwarning("Uninitialized instance %d", si);
			continue;
		}
		if (inst._InstanceId != si)
			vxwarning("InstanceId for instance %d is not correctly initialized", si);
		if (inst._RetrieverId == -1)
		{
			vxwarning("No retriever at instance %d", si);
			continue;
		}
		if (inst._RetrieverId < 0 || uint32(inst._RetrieverId) >= banked)
		{
			vxwarning("Instance %d has wrong retriever reference", si);
			continue;
		}
		const sint32 rid = inst._RetrieverId;
		const CLocalRetriever& lr = _Bank->_Retrievers[size_t(rid)];
		for (size_t j = 0; j < lr._Chains.size(); ++j)
		{
			const CChain& chain = lr._Chains[j];
			const sint32 sj = sint32(j);
			for (size_t k = 0; k < chain.SubChains.size(); ++k)
			{
				const uint16 sub = chain.SubChains[k];
				if (sub >= lr._SubChains.size())
					vxwarning("retriever %d, chain %d: subchain %d reference is not valid", rid, sj, sint32(k));
				else if (lr._SubChains[sub].ParentId != j)
					vxwarning("retriever %d, ochain %d: reference on parent is not valid", rid, sint32(sub));
				else if (lr._SubChains[sub].IndexInParent != k)
					vxwarning("retriever %d, ochain %d: index on parent is not valid", rid, sint32(sub));
			}
			if (chain.Left < 0 || chain.Left >= sint32(lr._Surfaces.size()))
				vxwarning("retriever %d, chain %d: reference on left surface is not valid", rid, sj);
			if (chain.Right >= sint32(lr._Surfaces.size()))
				vxwarning("retriever %d, chain %d: reference on right surface is not valid", rid, sj);
			if (chain.Right > -256)
				continue;
			// A right side of -256 or lower is not a surface but a border link, numbered -256 -
			// Right: -256 is link 0 and -259 is link 3. Values from -255 to -1 name neither a
			// surface nor a link. The same coding is undone in findCollisionChains and
			// findAStarPath.
			const sint32 b = -256 - chain.Right;
			if (b >= sint32(inst._BorderChainLinks.size()))
			{
				vxwarning("retriever %d, instance %d, chain %d: reference on right link is not valid", rid,
				          inst._InstanceId, sj);
				continue;
			}
			const CBorderChainLink& l = inst._BorderChainLinks[size_t(b)];
			if (l.isUnset())
				continue;
			bool ok = false;
			if (l.Instance < _Instances.size())
			{
				const sint32 orid = _Instances[l.Instance]._RetrieverId;
				if (orid >= 0 && uint32(orid) < banked)
				{
					const CLocalRetriever& other = _Bank->_Retrievers[size_t(orid)];
					// The linked surface has to exist in each case. The linked chain and border
					// chain must exist too, except when the instance being checked is an interior,
					// for which the surface is enough.
					if (l.SurfaceId < other._Surfaces.size())
						ok = (l.ChainId < other._Chains.size() && l.BorderChainIndex < other._BorderChains.size()) ||
						     inst._Kind == CRetrieverInstance::Interior;
				}
			}
			if (!ok)
				vxwarning("retriever %d, instance %d, link %d: reference on instance may be not valid [Inst=%d, "
				          "Surf=%d, Chain=%d, "
				          "BorderChain=%d]",
				          rid, inst._InstanceId, b, sint32(l.Instance), sint32(l.SurfaceId), sint32(l.ChainId),
				          sint32(l.BorderChainIndex));
		}
	}
}

// Position retrieval and position queries -------------------------------------------------------

namespace
{

// Any value but 0 makes retrievePosition log its results and its failures; the variable below
// exposes it by name.
uint32 PacsRetrieveVerbose = 0;
CVariablePtr<uint32> PacsRetrieveVerboseVariable("vyx", "PacsRetrieveVerbose",
                                                 "Allow retrieve position to dump info (uint)", &PacsRetrieveVerbose);

// x and y down to the 1/1024 grid; z kept.
void snapEstimate(CVector& v)
{
	// Rounds down and not to the nearest step, so negative values move away from zero: 0.0015
	// becomes 1/1024, while -0.0015 becomes -2/1024. Moves depend on this grid, and doMove asserts
	// that its start already lies on it.
	v.x = std::floor(float(v.x * 1024.f)) / 1024.f;
	v.y = std::floor(float(v.y * 1024.f)) / 1024.f;
}

bool isExcluded(const std::vector<uint32>& excluded, uint32 id)
{
	return std::find(excluded.begin(), excluded.end(), id) != excluded.end();
}

} // namespace

bool CGlobalRetriever::validInstance(const UGlobalPos& pos) const
{
	return validInstance(pos.InstanceId);
}

// A slot within range can still be unused, which an _InstanceId of -1 marks.
bool CGlobalRetriever::validInstance(sint32 id) const
{
	return id >= 0 && size_t(id) < _Instances.size() && _Instances[size_t(id)]._InstanceId != -1;
}

// The gate to pass before touching retriever data: null for an id out of range, a missing bank, an
// unused slot or a retriever that is not loaded. The pointer leads into the bank's own list, so it
// must not be kept over a call that may load or unload retrievers.
const CLocalRetriever* CGlobalRetriever::loadedRetriever(sint32 instanceId) const
{
	if (instanceId < 0 || size_t(instanceId) >= _Instances.size() || _Bank == nullptr)
		return nullptr;
	// A slot never made into an instance (a file may hold one) has no retriever in use.
	if (_Instances[size_t(instanceId)]._InstanceId != instanceId)
		return nullptr;
	const sint32 r = _Instances[size_t(instanceId)]._RetrieverId;
	if (r < 0 || !_Bank->isLoaded(uint32(r)))
		return nullptr;
	return &_Bank->_Retrievers[size_t(r)];
}

// Null means either that there is no such surface or that its retriever is not loaded. Callers
// that treat the two cases differently ask loadedRetriever first, as the collision walks do.
const CRetrieverSurface* CGlobalRetriever::getSurfaceRecord(const CSurfaceRef& ref) const
{
	if (ref.RetrieverInstanceId < 0 || ref.SurfaceIndex < 0)
		return nullptr;
	const CLocalRetriever* lr = loadedRetriever(ref.RetrieverInstanceId);
	if (lr == nullptr || size_t(ref.SurfaceIndex) >= lr->_Surfaces.size())
		return nullptr;
	return &lr->_Surfaces[size_t(ref.SurfaceIndex)];
}

// A side without a record counts as neither floor nor ceiling, so a chain with no record on either
// side is a wall. One floor or ceiling on either side is enough for the answer to be false.
bool CGlobalRetriever::isWallChain(const CCollidingChain& chain) const
{
	const CRetrieverSurface* left = getSurfaceRecord(chain.LeftSurface);
	const CRetrieverSurface* right = getSurfaceRecord(chain.RightSurface);
	return (left == nullptr || (!left->IsFloor && !left->IsCeiling)) &&
	       (right == nullptr || (!right->IsFloor && !right->IsCeiling));
}

bool CGlobalRetriever::reservedQuery(uint32, uint32) const
{
	return false;
}

// Fills _Scratch.Candidates with the surfaces found at the point and returns 0, even when the list
// is empty. It returns -1 for a point outside the world box, and -2 when an instance near the
// point is not loaded, since the best surface might be in the missing one. The list lasts only
// until the next query that uses _Scratch.
sint32 CGlobalRetriever::gatherCandidates(const CDoubleVector& point, sint32 kind, bool sortByDistance) const
{
	const CVector p = point.asVector();
	if (!_WorldBox.include(p))
	{
		_ExcludedInstances.clear();
		return -1;
	}
	CAABBox box;
	box.setCenter(p);
	box.setHalfSize(CVector(0.5f, 0.5f, 0.5f));
	if (!selectInstances(box, _Scratch, kind))
		return -2;
	std::vector<CSurfaceCandidate>& candidates = _Scratch.Candidates;
	candidates.clear();
	for (uint32 id : _Scratch.SelectedInstances)
	{
		if (isExcluded(_ExcludedInstances, id))
			continue;
		const CLocalRetriever* lr = loadedRetriever(sint32(id));
		if (lr != nullptr)
			_Instances[id].retrievePosition(point, *lr, _Scratch, sortByDistance);
	}
	// An exclusion holds for one query: the collision code sets it just before it asks for the
	// surface beyond a door.
	_ExcludedInstances.clear();
	// Without the distance, the surfaces sort by height from the lowest up.
	std::sort(candidates.begin(), candidates.end(),
	          [](const CSurfaceCandidate& a, const CSurfaceCandidate& b) { return a.Distance < b.Distance; });
	return 0;
}

// On failure the result keeps the ids that UGlobalPos starts with and carries the world point
// itself as its estimate. getGlobalPosition relies on this when it hands back the estimate of a
// position without a valid instance.
UGlobalPos CGlobalRetriever::retrievePosition(const CDoubleVector& point, double, sint32 kind) const
{
	HTIMER_SCOPE("VXPACS_Retrieve_Position");
	UGlobalPos result;
	result.LocalPosition.Estimate = point.asVector();
	if (gatherCandidates(point, kind, true) != 0)
		return result;
	const std::vector<CSurfaceCandidate>& candidates = _Scratch.Candidates;
	if (candidates.empty())
	{
		if (PacsRetrieveVerbose)
			vxwarning("PACS: unable to retrieve correct position (%f,%f,%f)", point.x, point.y, point.z);
		return result;
	}

	// An interior surface within 6 units of the closest candidate wins over landscape.
	size_t chosen = 0;
	// The huge start value lets an interior in first place win at once. After that best is the
	// distance of the first candidate: with landscapes at 2 and 5 and an interior at 7, the
	// interior is chosen, as 7 is below 2 + 6; at 9 the first landscape would stay chosen. The
	// list is sorted, so the first interior met is also the nearest.
	float best = 1.0e10f;
	for (size_t w = 0; w < candidates.size(); ++w)
	{
		if (_Instances[candidates[w].Instance]._Kind == CRetrieverInstance::Interior &&
		    candidates[w].Distance < best + 6.f)
		{
			chosen = w;
			break;
		}
		if (w == 0)
			best = candidates[0].Distance;
	}
	const CSurfaceCandidate c = candidates[chosen];
	placeCandidate(c, point, result);

	if (PacsRetrieveVerbose)
	{
		const CLocalRetriever& lr = *loadedRetriever(c.Instance);
		const CVector& e = result.LocalPosition.Estimate;
		vxinfo("retrievePosition(%f,%f,%f) -> %d/%d/(%f,%f,%f) - %s/%s", point.x, point.y, point.z, result.InstanceId,
		       result.LocalPosition.Surface, e.x, e.y, e.z, lr._Identifier.c_str(),
		       lr._Kind == CLocalRetriever::Interior ? "Interior" : "Landscape");
	}
	return result;
}

// The candidate must come from gatherCandidates, which asks only instances with a loaded
// retriever; that is why the pointer is used here without a test. The order matters: the point is
// made local, put on the 1/1024 grid and moved inside the surface if it is near an edge, and only
// then does snap work on the final x and y.
void CGlobalRetriever::placeCandidate(const CSurfaceCandidate& c, const CDoubleVector& point, UGlobalPos& result) const
{
	const CRetrieverInstance& inst = _Instances[c.Instance];
	const CLocalRetriever& lr = *loadedRetriever(c.Instance);
	result.InstanceId = c.Instance;
	result.LocalPosition.Surface = c.Surface;
	result.LocalPosition.Estimate = inst.getLocalPosition(point);
	snapEstimate(result.LocalPosition.Estimate);
	if (c.NearEdge)
	{
		uint32 calls = 0;
		bool moved;
		do
		{
			// insurePosition returns true when it had to move the estimate. One move can carry the
			// point over another edge, so the call is repeated until it reports none, at most 100
			// times. The last call of a successful run moves nothing, hence calls - 1 in the
			// message.
			moved = lr.insurePosition(result.LocalPosition);
			++calls;
		} while (moved && calls < 100);
		if (calls > 1)
			vxdebug("PACS: insured position inside surface (%d,%d)-(%f,%f,%f), %d moves needed", result.InstanceId,
			        result.LocalPosition.Surface, point.x, point.y, point.z, sint32(calls - 1));
		if (moved)
			vxwarning("PACS: couldn't insure position (%.f,%.f) within the surface (surf=%d,inst=%d) after 100 retries",
			          result.LocalPosition.Estimate.x, result.LocalPosition.Estimate.y, result.LocalPosition.Surface,
			          result.InstanceId);
	}
	inst.snap(result.LocalPosition, lr);
}

// Gives access to the candidates one by one, ordered by height from the lowest up. status is 0 on
// success, -1 when the point is outside the world or index is past the last candidate, and -2 when
// a retriever near the point is not loaded. A caller can count index up from 0 until status is no
// longer 0.
UGlobalPos CGlobalRetriever::retrievePosition(const CDoubleVector& point, uint32 index, sint32& status) const
{
	UGlobalPos result;
	result.LocalPosition.Estimate = point.asVector();
	status = gatherCandidates(point, 0, false);
	if (status != 0)
		return result;
	if (index >= _Scratch.Candidates.size())
	{
		status = -1;
		return result;
	}
	placeCandidate(_Scratch.Candidates[index], point, result);
	return result;
}

UGlobalPos CGlobalRetriever::retrievePosition(const CDoubleVector& estimated, double threshold) const
{
	return retrievePosition(estimated, threshold, 0);
}

UGlobalPos CGlobalRetriever::retrievePosition(const CVector& estimated, float threshold) const
{
	return retrievePosition(CDoubleVector(estimated), double(threshold), 0);
}

UGlobalPos CGlobalRetriever::retrievePosition(const CDoubleVector& estimated) const
{
	return retrievePosition(estimated, 1.0e10, 0);
}

UGlobalPos CGlobalRetriever::retrievePosition(const CVector& estimated) const
{
	return retrievePosition(CDoubleVector(estimated), 1.0e10, 0);
}

// Falls back to the z of the estimate when the instance, its loaded retriever or the surface is
// missing, so the caller gets a height in any case and no sign of the failure.
float CGlobalRetriever::getGroundHeight(const UGlobalPos& pos) const
{
	const CLocalRetriever* lr = loadedRetriever(pos.InstanceId);
	if (lr == nullptr || !validInstance(pos) || pos.LocalPosition.Surface < 0 ||
	    size_t(pos.LocalPosition.Surface) >= lr->_Surfaces.size())
		return pos.LocalPosition.Estimate.z;
	return lr->getGroundHeight(pos.LocalPosition);
}

float CGlobalRetriever::getInteriorGroundHeight(const UGlobalPos& pos, float tolerance) const
{
	const CLocalRetriever* lr = loadedRetriever(pos.InstanceId);
	if (lr == nullptr || !validInstance(pos) || pos.LocalPosition.Surface < 0 ||
	    size_t(pos.LocalPosition.Surface) >= lr->_Surfaces.size())
		return pos.LocalPosition.Estimate.z;
	return lr->getInteriorGroundHeight(pos.LocalPosition, tolerance);
}

const std::string& CGlobalRetriever::getIdentifier(const UGlobalPos& pos) const
{
	// The method returns a reference, so the fallback has to outlive the call.
	static const std::string empty;
	const sint32 r = getLocalRetrieverId(pos);
	if (r < 0 || _Bank == nullptr || uint32(r) >= _Bank->size())
		return empty;
	return _Bank->_Retrievers[size_t(r)]._Identifier;
}

sint32 CGlobalRetriever::getLocalRetrieverId(const UGlobalPos& pos) const
{
	return validInstance(pos) ? _Instances[size_t(pos.InstanceId)]._RetrieverId : -1;
}

// 0xFFFFFFFF is returned when there is no surface record to read, which includes a retriever that
// is not loaded.
uint32 CGlobalRetriever::getMaterial(const UGlobalPos& pos) const
{
	const CRetrieverSurface* s = getSurfaceRecord(CSurfaceRef(pos.InstanceId, pos.LocalPosition.Surface));
	return s != nullptr ? uint32(s->Material) : 0xFFFFFFFF;
}

bool CGlobalRetriever::testPosition(UGlobalPos& pos) const
{
	if (!validInstance(pos))
		return false;
	const CRetrieverInstance& inst = _Instances[size_t(pos.InstanceId)];
	// The bounds are in world coordinates and the estimate is local, so the origin is added for
	// this test. It rejects distant points before the costlier surface test.
	if (!inst._Bounds.include(pos.LocalPosition.Estimate + inst._Origin))
		return false;
	const CLocalRetriever* lr = loadedRetriever(pos.InstanceId);
	return lr != nullptr && lr->testPosition(pos.LocalPosition, _Scratch);
}

bool CGlobalRetriever::insurePosition(UGlobalPos& pos) const
{
	if (!validInstance(pos))
		return false;
	const CLocalRetriever* lr = loadedRetriever(pos.InstanceId);
	return lr != nullptr && lr->insurePosition(pos.LocalPosition);
}

bool CGlobalRetriever::isInterior(const UGlobalPos& pos) const
{
	return validInstance(pos) && _Instances[size_t(pos.InstanceId)]._Kind == CRetrieverInstance::Interior;
}

// waterHeight is written whenever the surface has a record, even if the surface is not water, and
// is left alone when there is none. Only the return value tells whether the height means anything.
bool CGlobalRetriever::isWaterPosition(const UGlobalPos& pos, float& waterHeight) const
{
	const CRetrieverSurface* s =
	    validInstance(pos) ? getSurfaceRecord(CSurfaceRef(pos.InstanceId, pos.LocalPosition.Surface)) : nullptr;
	if (s == nullptr)
		return false;
	waterHeight = s->WaterHeight;
	return (s->Flags & CRetrieverSurface::IsWaterBit) != 0;
}

float CGlobalRetriever::distanceToSurfaceBorder(const UGlobalPos& pos) const
{
	if (pos.InstanceId < 0 || size_t(pos.InstanceId) >= _Instances.size())
		return 0.f;
	const CLocalRetriever* lr = loadedRetriever(pos.InstanceId);
	return lr != nullptr ? lr->distanceToSurfaceBorder(pos.LocalPosition) : 0.f;
}

// Lists border segments in world coordinates; instances that are not loaded are passed over. Kind
// 1 is a chain between two surfaces of one retriever, 3 the same where just one side is water, 2 a
// chain that leads to another instance, and 0 a chain with neither on its right. Kinds 4 and 5 are
// exterior edges without and with a link.
void CGlobalRetriever::getBorders(const CAABBox& box, std::vector<CBorderSegment>& edges) const
{
	edges.clear();
	selectInstances(box, _Scratch, 0);
	const float centreZ = box.getCenter().z;
	for (uint32 id : _Scratch.SelectedInstances)
	{
		const CLocalRetriever* lr = loadedRetriever(sint32(id));
		if (lr == nullptr)
			continue;
		const CVector origin = _Instances[id]._Origin;
		CAABBox local = box;
		// The chain grid works in coordinates relative to the instance, so the box is shifted by
		// its origin, and the vertices found are shifted back below.
		local.setCenter(box.getCenter() - origin);
		lr->_ChainGrid.selectEdges(local, _Scratch);
		for (const CEdgeRange& range : _Scratch.EdgeRanges)
		{
			if (range.SubChain >= lr->_SubChains.size())
				continue;
			const CSubChain& sub = lr->_SubChains[range.SubChain];
			if (sub.ParentId >= lr->_Chains.size())
				continue;
			const CChain& chain = lr->_Chains[sub.ParentId];
			uint8 kind = 0;
			if (chain.Right >= 0)
			{
				kind = 1;
				const size_t l = size_t(chain.Left), r = size_t(chain.Right);
				// The exclusive or leaves the water bit set only when one surface is water and the
				// other is not, which is a shore line.
				if (l < lr->_Surfaces.size() && r < lr->_Surfaces.size() &&
				    ((lr->_Surfaces[l].Flags ^ lr->_Surfaces[r].Flags) & CRetrieverSurface::IsWaterBit) != 0)
					kind = 3;
			}
			else if (chain.Right <= -256)
				kind = 2;
			// The edge range indexes the packed vertices, so the full ones can stand in for them
			// only when their number is the same. Otherwise the packed vertices are used, and
			// their segments are laid flat at the height of the centre of the box.
			const bool full = !lr->_FullSubChains.empty() && range.SubChain < lr->_FullSubChains.size() &&
			                  lr->_FullSubChains[range.SubChain].Vertices.size() == sub.Vertices.size();
			for (uint32 k = range.FirstEdge; k < range.EndEdge && size_t(k) + 1 < sub.Vertices.size(); ++k)
			{
				CBorderSegment seg;
				seg.Kind = kind;
				if (full)
				{
					seg.Start = lr->_FullSubChains[range.SubChain].Vertices[k] + origin;
					seg.End = lr->_FullSubChains[range.SubChain].Vertices[k + 1] + origin;
				}
				else
				{
					seg.Start = sub.Vertices[k].unpack3f() + origin;
					seg.End = sub.Vertices[k + 1].unpack3f() + origin;
					seg.Start.z = seg.End.z = centreZ;
				}
				edges.push_back(seg);
			}
		}
		// Every exterior edge, whatever the box: the polylines end at a Link of -2.
		const CExteriorEdge* previous = nullptr;
		for (const CExteriorEdge& e : lr->_ExteriorEdgeMesh.Edges)
		{
			if (previous != nullptr)
			{
				CBorderSegment seg;
				seg.Start = previous->Start + origin;
				seg.End = e.Start + origin;
				seg.Kind = previous->Link >= 0 ? 5 : 4;
				edges.push_back(seg);
			}
			// An entry closes the segment begun by the one before it, and an entry with Link -2
			// begins none. Entries A, B, C, D with -2 at B give the segments A-B and C-D, but not
			// B-C.
			previous = e.Link == -2 ? nullptr : &e;
		}
	}
}

void CGlobalRetriever::getBorders(const UGlobalPos& pos, std::vector<CBorderSegment>& edges) const
{
	edges.clear();
	if (pos.InstanceId < 0)
		return;
	CAABBox box;
	box.setCenter(getDoubleGlobalPosition(pos).asVector());
	// The box reaches 50 units to each side in x and y, and 100 up and down.
	box.setHalfSize(CVector(50.f, 50.f, 100.f));
	getBorders(box, edges);
}

// Without a valid instance the estimate is returned unchanged, as if it were a world position
// already.
CVector CGlobalRetriever::getGlobalPosition(const UGlobalPos& pos) const
{
	if (!validInstance(pos))
		return pos.LocalPosition.Estimate;
	return _Instances[size_t(pos.InstanceId)].getGlobalPosition(pos.LocalPosition.Estimate);
}

CDoubleVector CGlobalRetriever::getDoubleGlobalPosition(const UGlobalPos& pos) const
{
	if (!validInstance(pos))
		return CDoubleVector(pos.LocalPosition.Estimate);
	return _Instances[size_t(pos.InstanceId)].getDoubleGlobalPosition(pos.LocalPosition.Estimate);
}

// Collision tests and movement ------------------------------------------------------------------

namespace
{

// The exterior edges a movement crossed, with their direction, kept across the restarts of one
// move. One list per thread: moves on two threads never share it.
thread_local std::vector<std::pair<uint32, bool>> MoveExteriorEdges;

// Index of the key in the memory, or -1.
sint32 findEdgeKey(const std::vector<std::pair<uint32, bool>>& memory, uint32 key)
{
	for (size_t i = 0; i < memory.size(); ++i)
		if (memory[i].first == key)
			return sint32(i);
	return -1;
}

uint32 edgeKey(const CCollidingChain& c)
{
	// The instance goes in the upper 16 bits and the chain in the lower ones: instance 2 with
	// chain 5 gives 131077. testMovementWithCollisionChains builds the same key by hand from a
	// crossing, so the two must be changed together.
	return uint32(c.LeftSurface.RetrieverInstanceId) * 65536u + c.ChainId;
}

// Indexed by the issue value that testPointMove sets, so the names must keep the order of that
// enumeration.
const char* const PointMoveIssues[] = {"ParallelEdges", "StartOnEdge", "StopOnEdge", "TraverseEndPoint", "EdgeNull"};

// A restart leaving an interior that exceeds this is taken as blocked: the crossings are
// remembered, so only damaged data goes round for long.
const uint32 MaxMoveRestarts = 64;

// The corners of a box at s, and the gathering box of the four at z 0 and moved by delta.
CAABBox boxCorners(const CVector2f& s, const CVector2f& locI, const CVector2f& locJ, const CVector& delta,
                   CVector2f corners[4])
{
	// The corners go round the box in order, with locI and locJ as half axes: s at (0, 0), locI
	// (2, 0) and locJ (0, 1) give (-2, -1), (2, -1), (2, 1) and (-2, 1).
	corners[0] = s - locI - locJ;
	corners[1] = s + locI - locJ;
	corners[2] = s + locI + locJ;
	corners[3] = s - locI + locJ;
	CAABBox box;
	box.setMinMax(CVector(corners[0].x, corners[0].y, 0.f), CVector(corners[0].x, corners[0].y, 0.f));
	for (int k = 0; k < 4; ++k)
	{
		// Both the resting and the moved corner are taken in, so the box covers the whole sweep of
		// the move.
		box.extend(CVector(corners[k].x, corners[k].y, 0.f));
		box.extend(CVector(corners[k].x, corners[k].y, 0.f) + delta);
	}
	return box;
}

} // namespace

// Collects the chains near the box from the loaded instances it meets. Box and results are
// relative to origin, while each retriever has its own coordinates, so the box is shifted by d and
// the opposite offset is passed along. With origin x at 100 and an instance at 160, d is -60: a
// box at 70 is searched at 10, and the offset of 60 leads back to 70.
void CGlobalRetriever::findCollisionChains(CCollisionScratch& scratch, const CAABBox& box, const CVector& origin) const
{
	scratch.CollidingChains.clear();
	// Chains refer to edge nodes by index, so both lists are emptied together; a chain left over
	// would point into nodes that are used again.
	scratch.resetEdgeNodes();
	CAABBox world = box;
	world.setCenter(box.getCenter() + origin);
	selectInstances(world, scratch, 0);
	const sint32 count = sint32(_Instances.size());
	for (uint32 i : scratch.SelectedInstances)
	{
		const CRetrieverInstance& inst = _Instances[i];
		if (inst._RetrieverId < 0)
			continue;
		const CLocalRetriever* lr = loadedRetriever(sint32(i));
		if (lr == nullptr)
		{
			vxwarning("local retriever %d in %s not loaded, findCollisionChains in this retriever aborted",
			          inst._RetrieverId, _Bank != nullptr ? _Bank->_BankName.c_str() : "");
			continue;
		}
		const CVector d = origin - inst._Origin;
		CAABBox local = box;
		local.setCenter(box.getCenter() + d);
		const CVector2f offset(-d.x, -d.y);
		const size_t first = scratch.CollidingChains.size();
		lr->gatherCollisionChains(scratch, local, offset);
		if (inst._Kind == CRetrieverInstance::Interior)
			inst.collideExteriorEdges(scratch, local, offset, *lr);
		size_t last = scratch.CollidingChains.size();

		for (size_t j = first; j < last; ++j)
		{
			CCollidingChain& cc = scratch.CollidingChains[j];
			// Exterior edges keep the surface references they got from collideExteriorEdges; the
			// link table below does not apply to them.
			if (cc.IsExteriorEdge)
				continue;
			cc.LeftSurface.RetrieverInstanceId = sint32(i);
			if (cc.RightSurface.SurfaceIndex <= -256)
			{
				const size_t b = size_t(-256 - cc.RightSurface.SurfaceIndex);
				// A link table shorter than the border chains (read from a file) links nothing.
				const CBorderChainLink l =
				    b < inst._BorderChainLinks.size() ? inst._BorderChainLinks[b] : CBorderChainLink();
				// The link's instance and surface replace the coded border number. An instance of
				// 0xFFFF turns into -1 through the cast, and the surface is then set to -1 as
				// well, which the walks treat as a wall.
				cc.RightSurface.RetrieverInstanceId = sint16(l.Instance);
				cc.RightSurface.SurfaceIndex = sint16(l.Instance) < 0 ? -1 : sint16(l.SurfaceId);
			}
			else
				cc.RightSurface.RetrieverInstanceId = sint32(i);
			vxassert(cc.LeftSurface.RetrieverInstanceId < (sint)_Instances.size());
			vxassert(cc.RightSurface.RetrieverInstanceId < (sint)_Instances.size());
		}

		// A border chain seen from both of its instances is kept once.
		for (size_t j = first; j < last;)
		{
			CCollidingChain& cj = scratch.CollidingChains[j];
			bool joined = false;
			if (!cj.IsExteriorEdge || cj.LeftSurface.RetrieverInstanceId == -1)
				for (size_t k = 0; k < first; ++k)
				{
					// Only chains of instances handled earlier, those below first, are compared. A
					// chain with both sides in the same instance is no border between instances
					// and is skipped at once.
					const CCollidingChain& ck = scratch.CollidingChains[k];
					if (cj.LeftSurface.RetrieverInstanceId == cj.RightSurface.RetrieverInstanceId ||
					    cj.LeftSurface != ck.RightSurface || cj.RightSurface != ck.LeftSurface)
						continue;
					// A pair whose instance id is -1 is not joined.
					if (cj.LeftSurface.RetrieverInstanceId < 0 || ck.LeftSurface.RetrieverInstanceId < 0)
						continue;
					const CLocalRetriever* rj = loadedRetriever(cj.LeftSurface.RetrieverInstanceId);
					const CLocalRetriever* rk = loadedRetriever(ck.LeftSurface.RetrieverInstanceId);
					if (rj == nullptr || rk == nullptr)
					{
						auto rid = [&](sint32 n)
						{ return n >= 0 && n < count ? _Instances[size_t(n)]._RetrieverId : -1; };
						vxwarning("using not loaded retriever %d or %d in bank '%s', aborted",
						          rid(cj.LeftSurface.RetrieverInstanceId), rid(ck.LeftSurface.RetrieverInstanceId),
						          _Bank != nullptr ? _Bank->_BankName.c_str() : "");
						continue;
					}
					const bool borders = !cj.IsExteriorEdge && !ck.IsExteriorEdge && cj.ChainId < rj->_Chains.size() &&
					                     ck.ChainId < rk->_Chains.size() && rj->_Chains[cj.ChainId].Right <= -256 &&
					                     rk->_Chains[ck.ChainId].Right <= -256;
					vxassert(borders);
					if (!borders)
						continue;
					const std::vector<CBorderChainLink>& lj =
					    _Instances[size_t(cj.LeftSurface.RetrieverInstanceId)]._BorderChainLinks;
					const std::vector<CBorderChainLink>& lk =
					    _Instances[size_t(ck.LeftSurface.RetrieverInstanceId)]._BorderChainLinks;
					const size_t bj = size_t(-256 - rj->_Chains[cj.ChainId].Right),
					             bk = size_t(-256 - rk->_Chains[ck.ChainId].Right);
					// Mirrored surfaces are not proof enough, since the same two surfaces can meet
					// along several chains. The chains are one border only when the link of each
					// names the other.
					if (bj < lj.size() && bk < lk.size() && lj[bj].ChainId == ck.ChainId &&
					    lk[bk].ChainId == cj.ChainId)
					{
						// The duplicate is swapped with the last chain and cut off. j does not
						// advance in this case, because the chain swapped into its place still has
						// to be tested.
						if (j != last - 1)
							std::swap(scratch.CollidingChains[j], scratch.CollidingChains[last - 1]);
						--last;
						scratch.CollidingChains.resize(last);
						joined = true;
						break;
					}
				}
			if (!joined)
				++j;
		}
	}
}

// Spreads outward from the start surface. Each pass tests the unvisited chains that touch the
// current surface and lists the surface behind each chain that is hit, in order of time; the next
// listed surface then becomes the current one. The walk ends when the list is used up or when a
// surface blocks. Kind 0 tests a circle with the radius, other values a box with the corners.
// start and delta are relative to the origin of the start instance.
void CGlobalRetriever::testCollisionWithCollisionChains(CCollisionScratch& scratch, const CVector2f& start,
                                                        const CVector2f& delta, sint32 startInstance,
                                                        sint32 startSurface, float radius, const CVector2f corners[4],
                                                        int kind) const
{
	std::vector<CCollisionContact>& contacts = scratch.CollisionContacts;
	contacts.clear();
	for (CCollidingChain& c : scratch.CollidingChains)
		c.Visited = false;
	std::vector<std::pair<uint32, bool>> memory;
	const CVector startOrigin =
	    validInstance(startInstance) ? _Instances[size_t(startInstance)]._Origin : CVector::Zero;
	CSurfaceRef current(startInstance, startSurface);
	size_t l = 0;
	// Each pass visits chains not yet visited, so the passes end with the chains.
	for (;;)
	{
		for (CCollidingChain& c : scratch.CollidingChains)
		{
			if ((c.LeftSurface != current && c.RightSurface != current) || c.Visited)
				continue;
			vxassert(c.LeftSurface.RetrieverInstanceId < (sint)_Instances.size());
			vxassert(c.RightSurface.RetrieverInstanceId < (sint)_Instances.size());
			c.Visited = true;
			if (c.IsExteriorEdge && c.LeftSurface.RetrieverInstanceId != -1)
			{
				const bool entering = current.RetrieverInstanceId == c.RightSurface.RetrieverInstanceId;
				// A door is remembered with the direction of its first crossing. Passing it the
				// other way is ignored, so the walk cannot go straight back through the door it
				// came by.
				const sint32 at = findEdgeKey(memory, edgeKey(c));
				if (at >= 0 && memory[size_t(at)].second != entering)
					continue;
				if (at < 0)
					memory.emplace_back(edgeKey(c), entering);
			}
			// A time of 1 is the end of the move, so only a contact strictly before it counts. The
			// chain's earliest edge gives the time and the normal.
			float t = 1.f;
			CVector2f normal(0.f, 0.f);
			for (sint32 n = c.FirstEdgeNode; n >= 0 && size_t(n) < scratch.EdgeNodes.size();
			     n = scratch.EdgeNodes[size_t(n)].Next)
			{
				const CEdgeCollide& edge = scratch.EdgeNodes[size_t(n)].Edge;
				CVector2f nn;
				const float tn = kind == 0 ? edge.testCircleMove(start, delta, radius, nn)
				                           : edge.testBBoxMove(start, delta, corners, nn);
				if (tn < t)
					t = tn, normal = nn;
			}
			if (!(t < 1.f))
				continue;
			CSurfaceRef collided = c.RightSurface == current ? c.LeftSurface : c.RightSurface;
			if (c.IsExteriorEdge && current == c.LeftSurface)
			{
				// Leaving the interior: the surface beyond is the one under the point of contact.
				const CVector2f p = start + delta * t;
				const float h = getGroundHeight(
				    UGlobalPos(current.RetrieverInstanceId, ULocalPos(current.SurfaceIndex, CVector(p.x, p.y, 0.f))));
				const CDoubleVector world(double(startOrigin.x) + double(p.x), double(startOrigin.y) + double(p.y),
				                          double(h));
				// The interior being left is excluded, since its own floor at the point of contact
				// could otherwise be found again in place of the surface outside.
				_ExcludedInstances.assign(1, uint32(current.RetrieverInstanceId));
				const UGlobalPos beyond = retrievePosition(world);
				collided = CSurfaceRef(beyond.InstanceId, beyond.LocalPosition.Surface);
				vxassert(collided.RetrieverInstanceId < (sint)_Instances.size());
			}
			// Time order; a surface already listed keeps its earlier contact.
			const size_t n = contacts.size();
			size_t ins = n;
			sint32 found = -1;
			bool insSet = false;
			// One pass finds both the place for the new time and an earlier entry for the same
			// surface. It starts at l, so contacts already walked keep their places. With A at
			// 0.2, B at 0.5 and C at 0.7, a new C at 0.4 goes between A and B and the old C is
			// dropped; a new C at 0.9 is ignored.
			for (size_t i = l; i < n; ++i)
			{
				if (!insSet && contacts[i].Time > double(t))
					ins = i, insSet = true;
				if (contacts[i].Surface == collided)
				{
					found = sint32(i);
					break;
				}
			}
			if (found >= 0 && !insSet)
				continue;
			CCollisionContact contact;
			contact.Normal = CDoubleVector(normal.x, normal.y, 0.0);
			contact.Time = double(t);
			contact.Surface = collided;
			if (found >= 0 && size_t(found) == ins)
				contacts[ins] = contact;
			else
			{
				// The old entry lies behind the insertion place here, so erasing it does not shift
				// that place.
				if (found >= 0)
					contacts.erase(contacts.begin() + found);
				contacts.insert(contacts.begin() + sint64(ins), contact);
			}
		}
		if (l >= contacts.size())
			break;
		current = contacts[l].Surface;
		bool blocks = current.SurfaceIndex < 0 || !validInstance(current.RetrieverInstanceId);
		// A missing surface or instance blocks, and so does a surface that is neither floor nor
		// ceiling. When the retriever is not loaded there is no record to judge by, and the
		// surface does not block.
		if (!blocks)
		{
			const CLocalRetriever* lr = loadedRetriever(current.RetrieverInstanceId);
			if (lr != nullptr)
			{
				const CRetrieverSurface* s = getSurfaceRecord(current);
				blocks = s == nullptr || (!s->IsFloor && !s->IsCeiling);
			}
		}
		if (blocks)
		{
			// Nothing behind a blocking surface can be reached, so the list ends with it and later
			// contacts are dropped.
			contacts.resize(l + 1);
			break;
		}
		++l;
	}
}

// Follows a point from start to end and returns the instance and surface it ends on, or a code in
// both numbers. -1 means blocked, -2 that the end must be shifted a little and tried again, and -3
// that the point left an interior and goes on from restart, which is written only in that case.
// The remembered doors are cleared on the other returns but kept for -2 and -3, after which doMove
// calls again and needs them.
std::pair<sint32, sint32> CGlobalRetriever::testMovementWithCollisionChains(CCollisionScratch& scratch,
                                                                            const CVector2f& start,
                                                                            const CVector2f& end, sint32 startInstance,
                                                                            sint32 startSurface,
                                                                            UGlobalPos& restart) const
{
	std::vector<std::pair<uint32, bool>>& memory = MoveExteriorEdges;
	std::vector<CMoveCrossing>& crossings = scratch.MoveCrossings;
	crossings.clear();
	const CVector2f move = end - start;
	for (const CCollidingChain& c : scratch.CollidingChains)
	{
		// A door already crossed in this move is left out after a restart, or the same crossing
		// would be found again.
		if (c.IsExteriorEdge && findEdgeKey(memory, edgeKey(c)) >= 0)
			continue;
		for (sint32 n = c.FirstEdgeNode; n >= 0 && size_t(n) < scratch.EdgeNodes.size();
		     n = scratch.EdgeNodes[size_t(n)].Next)
		{
			const CEdgeCollide& edge = scratch.EdgeNodes[size_t(n)].Edge;
			TPointMoveIssue issue = CEdgeCollide::ParallelEdges;
			CRational64 t = edge.testPointMove(start, end, issue);
			// The fraction -1/1 is not a time but a sign that issue holds a reason. A start on an
			// edge counts as blocked, EdgeNull becomes time 1 and so no crossing, and the other
			// reasons ask for a slightly different end.
			if (t.Numerator == -1 && t.Denominator == 1)
			{
				if (issue == CEdgeCollide::StartOnEdge)
				{
					vxinfo("COL: Precision Problem: %s", PointMoveIssues[issue]);
					memory.clear();
					return {-1, -1};
				}
				if (issue != CEdgeCollide::EdgeNull)
					return {-2, -2};
				t = CRational64(1, 1);
			}
			if (t < CRational64(1, 1))
			{
				CMoveCrossing x;
				x.Time = t;
				x.LeftSurface = c.LeftSurface;
				x.RightSurface = c.RightSurface;
				x.IsExteriorEdge = c.IsExteriorEdge;
				x.ChainId = c.ChainId;
				x.MovesRight = move * edge.Normal >= 0.f;
				crossings.push_back(x);
			}
		}
	}
	std::sort(crossings.begin(), crossings.end());

	const CVector startOrigin =
	    validInstance(startInstance) ? _Instances[size_t(startInstance)]._Origin : CVector::Zero;
	CSurfaceRef current(startInstance, startSurface);
	// The crossings must be taken in order of time, as each one changes the current surface. The
	// edge test knows only x and y, so chains of storeys above or below are crossed as well; those
	// that do not touch the current surface are skipped.
	for (const CMoveCrossing& x : crossings)
	{
		if (x.LeftSurface != current && x.RightSurface != current)
			continue;
		if (x.IsExteriorEdge && x.LeftSurface.RetrieverInstanceId != -1)
		{
			const bool entering = current.RetrieverInstanceId == x.RightSurface.RetrieverInstanceId;
			// Entering counts only for a move against the edge normal, and leaving only for one
			// along it or parallel to the edge; other crossings do not open the door.
			if (entering == x.MovesRight)
				continue;
			const uint32 key = uint32(x.LeftSurface.RetrieverInstanceId) * 65536u + x.ChainId;
			const sint32 at = findEdgeKey(memory, key);
			if (at >= 0 && memory[size_t(at)].second != entering)
				continue;
			if (at < 0)
				memory.emplace_back(key, entering);
			if (!entering)
			{
				// Out of the interior: start again from the surface under the door.
				const float u = float(double(x.Time.Numerator) / double(x.Time.Denominator));
				const CVector2f p = end * u + start * (1.f - u);
				const float h = getInteriorGroundHeight(
				    UGlobalPos(current.RetrieverInstanceId, ULocalPos(current.SurfaceIndex, CVector(p.x, p.y, 0.f))),
				    0.1f);
				const CDoubleVector world(double(startOrigin.x) + double(p.x), double(startOrigin.y) + double(p.y),
				                          double(h));
				_ExcludedInstances.assign(1, uint32(current.RetrieverInstanceId));
				restart = retrievePosition(world);
				return {-3, -3};
			}
		}
		current = x.RightSurface == current ? x.LeftSurface : x.RightSurface;
		bool blocks = current.SurfaceIndex < 0 || !validInstance(current.RetrieverInstanceId);
		if (!blocks && loadedRetriever(current.RetrieverInstanceId) != nullptr)
		{
			const CRetrieverSurface* s = getSurfaceRecord(current);
			blocks = s == nullptr || (!s->IsFloor && !s->IsCeiling);
		}
		if (blocks)
		{
			memory.clear();
			return {-1, -1};
		}
	}
	memory.clear();
	return {current.RetrieverInstanceId, current.SurfaceIndex};
}

// Keeps the start and the delta of the tested move, so that doMove can tell whether the chains in
// the scratch were gathered for the same move. An invalid start leaves the contacts empty and the
// stored move as it was.
bool CGlobalRetriever::beginMove(const UGlobalPos& start, const CVector& delta, CCollisionScratch& scratch) const
{
	scratch.CollisionContacts.clear();
	if (!validInstance(start))
		return false;
	scratch.MoveStart = start;
	scratch.MoveDelta = delta;
	scratch.MoveValid = true;
	return true;
}

// Returns the contact list inside scratch, which lasts until that scratch is used again. Null
// means the start is not valid, while an empty list means that nothing was hit. A zero delta
// gathers and tests nothing.
const std::vector<CCollisionContact>* CGlobalRetriever::testCylinderMovement(const UGlobalPos& start,
                                                                             const CVector& delta, float radius,
                                                                             CCollisionScratch& scratch) const
{
	if (!beginMove(start, delta, scratch))
		return nullptr;
	if (!(delta == CVector::Zero))
	{
		const CVector e = start.LocalPosition.Estimate, f = e + delta, r(radius, radius, 0.f);
		CAABBox box;
		// The box encloses the circle at both ends of the move, and so also on the way between
		// them.
		box.setMinMax(e - r, e + r);
		box.extend(f - r);
		box.extend(f + r);
		findCollisionChains(scratch, box, _Instances[size_t(start.InstanceId)]._Origin);
		const CVector2f corners[4] = {CVector2f(0.f, 0.f), CVector2f(0.f, 0.f), CVector2f(0.f, 0.f),
		                              CVector2f(0.f, 0.f)};
		testCollisionWithCollisionChains(scratch, CVector2f(e.x, e.y), CVector2f(delta.x, delta.y), start.InstanceId,
		                                 start.LocalPosition.Surface, radius, corners, 0);
	}
	return &scratch.CollisionContacts;
}

// Follows the same steps as testCylinderMovement, with the four corners in place of the radius.
// locI and locJ are half axes relative to the centre, so the full side of the box is twice their
// length.
const std::vector<CCollisionContact>* CGlobalRetriever::testBoxMovement(const UGlobalPos& start, const CVector& delta,
                                                                        const CVector2f& locI, const CVector2f& locJ,
                                                                        CCollisionScratch& scratch) const
{
	if (!beginMove(start, delta, scratch))
		return nullptr;
	if (!(delta == CVector::Zero))
	{
		const CVector e = start.LocalPosition.Estimate;
		CVector2f corners[4];
		const CAABBox box = boxCorners(CVector2f(e.x, e.y), locI, locJ, delta, corners);
		findCollisionChains(scratch, box, _Instances[size_t(start.InstanceId)]._Origin);
		testCollisionWithCollisionChains(scratch, CVector2f(e.x, e.y), CVector2f(delta.x, delta.y), start.InstanceId,
		                                 start.LocalPosition.Surface, 0.f, corners, 1);
	}
	return &scratch.CollisionContacts;
}

const std::vector<CCollisionContact>* CGlobalRetriever::testBoxRotation(const UGlobalPos& start, const CVector2f& locI,
                                                                        const CVector2f& locJ,
                                                                        CCollisionScratch& scratch) const
{
	scratch.CollisionContacts.clear();
	// The chains gathered here replace those of an earlier movement test. Clearing the mark makes
	// a later doMove without rebuildChains refuse them.
	scratch.MoveValid = false;
	if (!validInstance(start))
		return nullptr;
	const CVector e = start.LocalPosition.Estimate;
	CVector2f corners[4];
	const CAABBox box = boxCorners(CVector2f(e.x, e.y), locI, locJ, CVector::Zero, corners);
	findCollisionChains(scratch, box, _Instances[size_t(start.InstanceId)]._Origin);
	testRotationWithCollisionChains(scratch, CSurfaceRef(start.InstanceId, start.LocalPosition.Surface), corners);
	return &scratch.CollisionContacts;
}

// First keeps the chains with at least one edge that touches the box, then spreads from the start
// surface through them. Nothing moves, so each contact has time 0 and no normal. Unlike the
// movement test, the walk does not stop at walls, and a surface reached through two chains is
// listed twice. Visited lets a chain add one contact at most, so the list cannot grow without end.
void CGlobalRetriever::testRotationWithCollisionChains(CCollisionScratch& scratch, const CSurfaceRef& startSurface,
                                                       const CVector2f corners[4]) const
{
	scratch.RotationContacts.clear();
	std::vector<CCollisionContact>& contacts = scratch.CollisionContacts;
	contacts.clear();
	for (const CCollidingChain& c : scratch.CollidingChains)
		for (sint32 n = c.FirstEdgeNode; n >= 0 && size_t(n) < scratch.EdgeNodes.size();
		     n = scratch.EdgeNodes[size_t(n)].Next)
			if (scratch.EdgeNodes[size_t(n)].Edge.testBBoxCollide(corners))
			{
				CRotationContact r;
				r.Visited = false;
				r.LeftSurface = c.LeftSurface;
				r.RightSurface = c.RightSurface;
				scratch.RotationContacts.push_back(r);
				break;
			}
	CSurfaceRef current = startSurface;
	size_t j = 0;
	for (;;)
	{
		for (CRotationContact& r : scratch.RotationContacts)
		{
			if (r.Visited || (r.LeftSurface != current && r.RightSurface != current))
				continue;
			r.Visited = true;
			CCollisionContact c;
			c.Normal = CDoubleVector(0.0, 0.0, 0.0);
			c.Time = 0.0;
			c.Surface = r.LeftSurface == current ? r.RightSurface : r.LeftSurface;
			contacts.push_back(c);
		}
		if (j >= contacts.size())
			break;
		current = contacts[j].Surface;
		++j;
	}
}

// Moves the point by delta * t, with t held between 0 and 1, and returns start unchanged when the
// move is blocked or refused. Without rebuildChains the chains of the preceding movement test are
// used again, so start and delta must equal those given to it exactly; only t may differ. The
// contact list is emptied in any case, so its entries have to be read before this call.
UGlobalPos CGlobalRetriever::doMove(const UGlobalPos& start, const CVector& delta, float t, CCollisionScratch& scratch,
                                    bool rebuildChains) const
{
	t = std::min(std::max(t, 0.f), 1.f);
	scratch.CollisionContacts.clear();
	if (!validInstance(start))
		return start;
	if (rebuildChains)
		scratch.MoveValid = false;
	else
	{
		const UGlobalPos& m = scratch.MoveStart;
		const bool same = scratch.MoveValid && m.InstanceId == start.InstanceId &&
		                  m.LocalPosition.Surface == start.LocalPosition.Surface &&
		                  m.LocalPosition.Estimate == start.LocalPosition.Estimate && scratch.MoveDelta == delta;
		if (!same)
			return start;
	}
	const CVector o = _Instances[size_t(start.InstanceId)]._Origin;
	CVector s = start.LocalPosition.Estimate;
	CVector e = s + delta * t;
	if (rebuildChains)
	{
		// The margin of 4/128 is wider than the largest shift of the end tried below, 4/1024, so
		// shifted ends stay inside the gathered box.
		const CVector m(4.f / 128.f, 4.f / 128.f, 0.f);
		CAABBox box;
		box.setMinMax(s - m, s + m);
		box.extend(e - m);
		box.extend(e + m);
		findCollisionChains(scratch, box, o);
	}
	snapEstimate(e);
	// Each retry shifts this end and not the one tried last, so the shifts do not add up.
	const CVector e0 = e;
	{
		CVector startTest = s;
		snapEstimate(startTest);
		// The start has to lie on the 1/1024 grid already. It is only checked, since rounding it
		// here could carry it over an edge and away from its surface.
		vxassert(s == startTest);
	}
	static const CVector2f Directions[8] = {CVector2f(1, 0),  CVector2f(1, 1),   CVector2f(0, 1),  CVector2f(-1, 1),
	                                        CVector2f(-1, 0), CVector2f(-1, -1), CVector2f(0, -1), CVector2f(1, -1)};
	uint32 tries = 0, restarts = 0;
	sint32 curInstance = start.InstanceId, curSurface = start.LocalPosition.Surface;
	std::pair<sint32, sint32> r(-1, -1);
	for (;;)
	{
		snapEstimate(e);
		// When the move vanishes in x and y after rounding, the start's instance and surface are
		// kept and only the height is taken over.
		if (s.x == e.x && s.y == e.y)
		{
			UGlobalPos same = start;
			same.LocalPosition.Estimate.z = e.z;
			return same;
		}
		UGlobalPos restart;
		r = testMovementWithCollisionChains(scratch, CVector2f(s.x, s.y), CVector2f(e.x, e.y), curInstance, curSurface,
		                                    restart);
		if (r.first == -3)
		{
			// Nothing under the door, or a door crossed too often: blocked.
			if (!validInstance(restart) || ++restarts > MaxMoveRestarts)
			{
				MoveExteriorEdges.clear();
				r = {-1, -1};
				break;
			}
			// The restart is relative to its own instance, but the gathered edges are relative to
			// the start instance. The point therefore goes through world coordinates and back to
			// the origin o.
			const CDoubleVector w = getDoubleGlobalPosition(restart);
			s = CDoubleVector(w.x - double(o.x), w.y - double(o.y), w.z - double(o.z)).asVector();
			curInstance = restart.InstanceId;
			curSurface = restart.LocalPosition.Surface;
			CVector startTest = s;
			snapEstimate(startTest);
			vxassert(s == startTest);
			continue;
		}
		if (r.first == -2)
		{
			if (tries > 31)
			{
				MoveExteriorEdges.clear();
				r = {-1, -1};
				break;
			}
			// Eight directions are tried at growing distance: try 0 shifts the end by (1, 0)/1024,
			// try 8 by (2, 0)/1024 and try 31, the last, by (4, -4)/1024. After that the move
			// counts as blocked.
			const CVector2f d = Directions[tries % 8] * (float(tries / 8 + 1) / 1024.f);
			e = CVector(e0.x + d.x, e0.y + d.y, e0.z);
			++tries;
			continue;
		}
		break;
	}
	// The end is still relative to the start instance, so it is changed over to the instance
	// reached: an end x of 70 from origin 100 becomes 10 in an instance at 160.
	if (r.second != -1 && validInstance(r.first))
		return UGlobalPos(r.first, ULocalPos(r.second, e + o - _Instances[size_t(r.first)]._Origin));
	return start;
}

// Path search -----------------------------------------------------------------------------------

void CGlobalRetriever::initSurfaceNodes()
{
	// Gives each loaded instance one node per surface, placed at the world x and y of the surface
	// centre. Cost, F and Parent may still hold values of an earlier search; this is harmless as
	// long as the search reads them only from nodes it has itself put in one of its lists.
	for (size_t i = 0; i < _Instances.size(); ++i)
	{
		CRetrieverInstance& inst = _Instances[i];
		const CLocalRetriever* lr = inst._InstanceId == -1 ? nullptr : loadedRetriever(sint32(i));
		if (lr == nullptr)
			continue;
		inst._SurfaceNodes.resize(lr->_Surfaces.size());
		for (size_t s = 0; s < lr->_Surfaces.size(); ++s)
		{
			const CVector c = inst.getGlobalPosition(lr->_Surfaces[s].Center);
			inst._SurfaceNodes[s].Position = CVector2f(c.x, c.y);
		}
	}
}

// Tests the retriever as well as the table, since a table built earlier stays in place after its
// retriever has been unloaded.
CSurfaceNodeInfo* CGlobalRetriever::surfaceNode(sint32 instance, uint32 surface)
{
	if (instance < 0 || size_t(instance) >= _Instances.size() || loadedRetriever(instance) == nullptr)
		return nullptr;
	std::vector<CSurfaceNodeInfo>& nodes = _Instances[size_t(instance)]._SurfaceNodes;
	return surface < nodes.size() ? &nodes[surface] : nullptr;
}

// An A* search in which surfaces are the nodes and the chains between them the links. The cost is
// the flat distance from centre to centre, and the estimate the flat distance to the end position.
// On success path runs from begin to end, and Through in each entry names the chain by which that
// surface is left, 0xFFFF in the last. An empty path means no route, an end without a node, or a
// search that was cut short.
void CGlobalRetriever::findAStarPath(const UGlobalPos& begin, const UGlobalPos& end, std::vector<CSurfaceNodeRef>& path,
                                     uint32 forbidFlags)
{
	path.clear();
	initSurfaceNodes();
	if (begin.LocalPosition.Surface < 0 || end.LocalPosition.Surface < 0)
		return;
	CSurfaceNodeInfo* beginNode = surfaceNode(begin.InstanceId, uint32(begin.LocalPosition.Surface));
	const CSurfaceNodeInfo* endNode = surfaceNode(end.InstanceId, uint32(end.LocalPosition.Surface));
	if (beginNode == nullptr || endNode == nullptr)
		return;

	CSurfaceNodeRef b, e;
	b.Instance = begin.InstanceId, b.Node = uint16(begin.LocalPosition.Surface), b.Through = 0xFFFF;
	e.Instance = end.InstanceId, e.Node = uint16(end.LocalPosition.Surface), e.Through = 0xFFFF;
	beginNode->Parent = CSurfaceNodeRef();
	// A parent with instance -1 stops the walk back at the start node; a parent left from an
	// earlier search would lead it further.
	beginNode->Parent.Instance = -1, beginNode->Parent.Node = 0, beginNode->Parent.Through = 0;
	beginNode->Cost = 0.f;
	beginNode->F = (endNode->Position - beginNode->Position).norm();

	// Several nodes can have the same f, hence the multimap; its first entry is the most promising
	// node.
	std::multimap<float, CSurfaceNodeRef> open;
	std::vector<CSurfaceNodeRef> close;
	open.emplace(beginNode->F, b);
	const CVector gw = getGlobalPosition(end);
	const CVector2f goal(gw.x, gw.y);

	// Equal costs re-add a node, so zero-length links could cycle: the examinations are bounded.
	size_t total = 0;
	for (const CRetrieverInstance& inst : _Instances)
		total += inst._SurfaceNodes.size();
	// With 10 nodes in all, the search may examine 224 entries before it gives up.
	const size_t maxExaminations = 16 * total + 64;
	size_t examinations = 0;

	auto sameNode = [](const CSurfaceNodeRef& a, const CSurfaceNodeRef& o)
	{ return a.Instance == o.Instance && a.Node == o.Node; };
	for (;;)
	{
		if (open.empty())
			return;
		if (++examinations > maxExaminations)
		{
			vxwarning("PACS: path search from (%d,%d) to (%d,%d) stopped after %u examinations", b.Instance,
			          sint32(b.Node), e.Instance, sint32(e.Node), uint32(maxExaminations));
			return;
		}
		const CSurfaceNodeRef node = open.begin()->second;
		open.erase(open.begin());
		if (sameNode(node, e))
			break;
		// Only nodes that surfaceNode has already found are queued, so neither this pointer nor
		// the retriever below can be null here.
		CSurfaceNodeInfo& info = *surfaceNode(node.Instance, node.Node);
		vxinfo("examine node (instance=%d,surf=%d,cost=%g)", node.Instance, sint32(node.Node), double(info.Cost));

		const CRetrieverInstance& inst = _Instances[size_t(node.Instance)];
		const CLocalRetriever& lr = *loadedRetriever(node.Instance);
		const std::vector<CSurfaceChainLink>& links = lr._Surfaces[node.Node].ChainLinks;
		for (size_t i = 0; i < links.size(); ++i)
		{
			const sint32 chain = links[i].Chain, other = links[i].OtherSurface;
			CSurfaceNodeRef m;
			m.Through = 0xFFFF;
			if (other <= -256)
			{
				// The neighbour behind a border is looked up in the links of the instance and not
				// in the retriever, as one retriever may stand in the world several times with
				// different neighbours. 0xFFFF means that nothing is linked there.
				const size_t bi = size_t(-256 - other);
				if (bi >= inst._BorderChainLinks.size() || inst._BorderChainLinks[bi].Instance == 0xFFFF)
					continue;
				m.Instance = inst._BorderChainLinks[bi].Instance;
				m.Node = inst._BorderChainLinks[bi].SurfaceId;
			}
			else if (other < 0)
				continue;
			else
			{
				m.Instance = node.Instance;
				m.Node = uint16(other);
			}
			CSurfaceNodeInfo* mi = surfaceNode(m.Instance, m.Node);
			if (mi == nullptr)
				continue;
			// One forbidden flag is enough to bar a surface. The test is made on entering, so the
			// start surface is exempt, while a barred end surface is reached only if it is also
			// the start.
			if ((loadedRetriever(m.Instance)->_Surfaces[m.Node].Flags & forbidFlags) != 0)
				continue;
			const float cost = info.Cost + (mi->Position - info.Position).norm();
			const float f = cost + (mi->Position - goal).norm();

			auto inClose =
			    std::find_if(close.begin(), close.end(), [&](const CSurfaceNodeRef& c) { return sameNode(c, m); });
			auto inOpen = open.end();
			for (auto it = open.begin(); it != open.end(); ++it)
				if (sameNode(it->second, m))
				{
					inOpen = it;
					break;
				}
			// A known node is left alone when the new way is worse. An equal or better way takes
			// it out of its list and queues it again with the new parent, even if it had been
			// examined before.
			if ((inClose != close.end() && f > mi->F) || (inOpen != open.end() && f > mi->F))
				continue;
			// The multimap is sorted by f, and a key cannot be changed in place, so the entry is
			// removed and added anew.
			if (inOpen != open.end())
				open.erase(inOpen);
			if (inClose != close.end())
				close.erase(inClose);
			mi->Parent.Instance = node.Instance;
			mi->Parent.Node = node.Node;
			mi->Parent.Through = uint16(chain);
			mi->Cost = cost;
			mi->F = f;
			vxinfo("  adding node (instance=%d,surf=%d) f=%g, through=%d", m.Instance, sint32(m.Node), double(f),
			       sint32(i));
			open.emplace(f, m);
		}
		close.push_back(node);
	}

	// Back from the end; a parent walk longer than the nodes is a cycle, and no route.
	std::vector<CSurfaceNodeRef> route;
	CSurfaceNodeRef at = e;
	at.Through = 0xFFFF;
	while (at.Instance != -1)
	{
		if (route.size() > total)
		{
			vxwarning("PACS: path search found a cycle of parents, no route");
			return;
		}
		route.push_back(at);
		const CSurfaceNodeInfo* info = surfaceNode(at.Instance, at.Node);
		if (info == nullptr)
			return;
		at = info->Parent;
	}
	// The route was collected from the end to the start, so it is copied in reverse.
	path.assign(route.rbegin(), route.rend());

	vxinfo("found a path");
	// The path is complete at this point; what follows only logs it.
	for (size_t k = 0; k < path.size(); ++k)
	{
		const CSurfaceNodeRef& p = path[k];
		vxinfo("pathNode %d = (Inst=%d, Node=%d, Through=%d)", sint32(k), p.Instance, sint32(p.Node),
		       sint32(p.Through));
		if (p.Through == 0xFFFF)
			continue;
		const CLocalRetriever& lr = *loadedRetriever(p.Instance);
		if (p.Through >= lr._Chains.size())
			continue;
		const CChain& c = lr._Chains[p.Through];
		vxinfo("   chain: left=%d right=%d", c.Left, c.Right);
		if (c.Right <= -256)
		{
			const std::vector<CBorderChainLink>& links = _Instances[size_t(p.Instance)]._BorderChainLinks;
			const size_t bi = size_t(-256 - c.Right);
			if (bi < links.size())
				vxinfo("      right: instance=%d surf=%d", sint32(links[bi].Instance), sint32(links[bi].SurfaceId));
		}
	}
	vxinfo("open.size()=%d", sint32(open.size()));
	vxinfo("close.size()=%d", sint32(close.size()));
}

// Turns the surface route into one step per surface, with start, end and inner path in the
// coordinates of the step's own instance. The steps are joined in order: each one starts where the
// step before it ended, carried over through world coordinates, so the end of a step must be set
// before the next is begun. Without a route, path is left empty.
void CGlobalRetriever::findPath(const UGlobalPos& begin, const UGlobalPos& end, std::vector<CPathStep>& path,
                                uint32 forbidFlags)
{
	std::vector<CSurfaceNodeRef> route;
	findAStarPath(begin, end, route, forbidFlags);
	path.clear();
	path.resize(route.size());
	for (size_t k = 0; k < route.size(); ++k)
	{
		CPathStep& step = path[k];
		const CSurfaceNodeRef& entry = route[k];
		step.InstanceId = entry.Instance;
		const CRetrieverInstance& inst = _Instances[size_t(entry.Instance)];
		const CLocalRetriever& lr = *loadedRetriever(entry.Instance);
		if (k == 0)
			step.Start = begin.LocalPosition;
		else
		{
			const CPathStep& prev = path[k - 1];
			const CVector world = _Instances[size_t(prev.InstanceId)].getGlobalPosition(prev.End.Estimate);
			step.Start.Estimate = inst.getLocalPosition(world);
			step.Start.Surface = entry.Node;
		}
		if (k + 1 == route.size())
			step.End = end.LocalPosition;
		else
		{
			step.End.Surface = entry.Node;
			// The middle of the chain the route leaves by.
			if (entry.Through < lr._Chains.size() && !lr._Chains[entry.Through].SubChains.empty())
			{
				const CChain& c = lr._Chains[entry.Through];
				// Adds up the sub chains until the sum passes half the length: with lengths 3, 4
				// and 5 the half is 6, the sums are 3 and 7, and the second sub chain is taken. If
				// rounding keeps the sum from passing the half, the last one visited is used.
				const float half = c.Length * 0.5f;
				float sum = 0.f;
				uint16 middle = c.SubChains.front();
				for (uint16 sub : c.SubChains)
				{
					if (sub >= lr._SubChains.size())
						break;
					middle = sub;
					sum += lr._SubChains[sub].Length;
					if (sum > half)
						break;
				}
				if (middle < lr._SubChains.size())
				{
					const std::vector<CFixedVector2>& v = lr._SubChains[middle].Vertices;
					const size_t n = v.size();
					// An odd number of vertices has one in the middle, such as index 2 of 5. An
					// even number takes the midpoint of the two central ones, such as indices 1
					// and 2 of 4.
					if (n % 2 == 1)
						step.End.Estimate = v[n / 2].unpack3f();
					else if (n >= 2)
						step.End.Estimate = (v[n / 2 - 1].unpack3f() + v[n / 2].unpack3f()) * 0.5f;
				}
			}
		}
		lr.findPath(step.Start, step.End, step.Path, _Scratch);
	}
}

// Loading around a position ---------------------------------------------------------------------

void CGlobalRetriever::diffAround(const CVector& position, float radius, std::set<uint32>& toLoad,
                                  std::map<uint32, CVector>& positions)
{
	CAABBox box;
	box.setCenter(position);
	// The box is very tall, so that in practice the distance in x and y decides what is wanted.
	box.setHalfSize(CVector(radius, radius, 1000.f));
	selectInstances(box, _Scratch, 0);
	std::set<uint32> wanted;
	for (uint32 id : _Scratch.SelectedInstances)
	{
		const CRetrieverInstance& inst = _Instances[id];
		const uint32 r = uint32(inst._RetrieverId);
		wanted.insert(r);
		// When several instances use the same retriever, emplace keeps the centre of the first.
		// One position is enough, as the retriever is loaded once for all of them.
		positions.emplace(r, inst._Bounds.getCenter());
	}
	std::set<uint32> toUnload;
	bank().diffLoaded(wanted, toLoad, toUnload);
	// Unloading happens here at once, while loading is left to the caller. Pointers from
	// loadedRetriever must therefore not be kept across a refresh.
	for (uint32 id : toUnload)
		bank().unloadRetriever(id);
}

// Made to be called again and again as the position moves. Each call hands at most one finished
// load to the bank, which limits the parsing done in one go, then unloads what is out of range and
// queues background tasks for what is missing. Until those are taken in, queries there can meet
// instances that are not loaded.
void CGlobalRetriever::refreshLrAround(const CVector& position, float radius)
{
	HTIMER_SCOPE("VXPACS_Refresh_LR_Around");
	if (_Bank == nullptr || _Bank->_AllInMemory)
		return;
	for (auto it = _Loaders.begin(); it != _Loaders.end(); ++it)
	{
		if (!it->isDone() || !it->Succeeded)
			continue;
		if (!it->Buffer.isReading())
			it->Buffer.switchMode();
		it->Buffer.resetBufPos();
		const uint32 id = it->RetrieverId;
		// A damaged file leaves its loader listed, to be tried again on the next call.
		bank().loadRetriever(id, it->Buffer);
		it->Buffer.clear();
		_Loaders.erase(it);
		break;
	}
	std::set<uint32> toLoad;
	std::map<uint32, CVector> positions;
	diffAround(position, radius, toLoad, positions);
	for (uint32 id : toLoad)
	{
		// A retriever whose load is still under way is not in the bank yet, so it can turn up in
		// toLoad again. The look through the loaders keeps it from being queued twice.
		bool queued = false;
		for (const CLrLoader& l : _Loaders)
			if (l.RetrieverId == id)
				queued = true;
		if (queued)
			continue;
		auto pos = positions.find(id);
		vxassert(pos != positions.end());
		if (pos == positions.end())
			continue;
		_Loaders.push_back(CLrLoader(pos->second));
		CLrLoader& loader = _Loaders.back();
		loader.Done.store(false, std::memory_order_relaxed);
		loader.RetrieverId = id;
		loader.FileName = _Bank->getRetrieverFileName(id);
		// The task works on the list element itself, so the fields are filled in before it is
		// handed over, and the element must stay at its address until Done is set.
		CAsyncFileManager::getInstance().addLoadTask(&loader);
	}
}

// The blocking counterpart of refreshLrAround: on return, the retrievers around the position are
// loaded, apart from those whose file could not be opened, which are logged. Background loads are
// finished first, so that a retriever is not loaded a second time here while its task is still
// pending.
void CGlobalRetriever::refreshLrAroundNow(const CVector& position, float radius)
{
	if (_Bank == nullptr || _Bank->_AllInMemory)
		return;
	finishPendingLoads();
	std::set<uint32> toLoad;
	std::map<uint32, CVector> positions;
	diffAround(position, radius, toLoad, positions);
	for (uint32 id : toLoad)
	{
		const std::string name = _Bank->getRetrieverFileName(id);
		const std::string path = CPath::lookup(name, false, true, true);
		CIFile file;
		if (path.empty() || !file.open(path))
		{
			vxwarning("Couldn't find file '%s' to load, retriever loading aborted", name.c_str());
			continue;
		}
		bank().loadRetriever(id, file);
	}
}

// Waits until the loader list is empty. Each pass takes in the first finished loader and then
// starts the scan afresh, because erasing ends the use of the iterator; between passes the thread
// yields. If the bank throws on damaged data, that loader is removed before the exception goes on,
// so a further call does not meet it again, while the other loaders stay listed.
void CGlobalRetriever::finishPendingLoads()
{
	while (!_Loaders.empty())
	{
		for (auto it = _Loaders.begin(); it != _Loaders.end(); ++it)
		{
			if (!it->isDone())
				continue;
			// A failed loader holds nothing to read: it is dropped.
			if (it->Succeeded && _Bank != nullptr)
			{
				if (!it->Buffer.isReading())
					it->Buffer.switchMode();
				it->Buffer.resetBufPos();
				const uint32 id = it->RetrieverId;
				try
				{
					bank().loadRetriever(id, it->Buffer);
				}
				catch (...)
				{
					_Loaders.erase(it);
					throw;
				}
			}
			it->Buffer.clear();
			_Loaders.erase(it);
			break;
		}
		if (!_Loaders.empty())
			sleepMs(0);
	}
}

// The interface's factory -----------------------------------------------------------------------

UGlobalRetriever* UGlobalRetriever::createGlobalRetriever(const char* globalRetriever,
                                                          const CRetrieverBank* retrieverBank)
{
	// Returns null when the file cannot be opened. Damaged content is reported by an exception
	// instead, after the half-read object has been deleted. The caller owns the result and gives
	// it back through deleteGlobalRetriever.
	CIFile file;
	if (!file.open(CPath::lookup(globalRetriever, true, true, true)))
		return nullptr;
	CGlobalRetriever* retriever = new CGlobalRetriever(nullptr);
	retriever->setRetrieverBank(retrieverBank);
	try
	{
		file.serial(*retriever);
	}
	catch (...)
	{
		delete retriever;
		throw;
	}
	retriever->rebuildAll(false);
	return retriever;
}

void UGlobalRetriever::deleteGlobalRetriever(UGlobalRetriever* retriever)
{
	// Confirms that the object is of the class created above; a null pointer fails the assertion
	// too, though deleting null would do nothing.
	vxassert(dynamic_cast<VXPACS::CGlobalRetriever*>(retriever));
	delete retriever;
}

} // namespace VXPACS
