#include "vyx/pacs/global_retriever.h"

#include <map>
#include <set>

#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"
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
			uint8* dst = Buffer.prepareFillBuffer(size);
			file.serialBuffer(dst, size);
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

const CLocalRetriever& CGlobalRetriever::getRetriever(sint32 id) const
{
	vxassert(_Bank != nullptr);
	return _Bank->getRetriever(uint32(id));
}

void CGlobalRetriever::resetWorld()
{
	_WorldBox.setCenter(CVector::Zero);
	_WorldBox.setHalfSize(CVector::Zero);
	_Grid.create(128, 160.0f);
}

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
	_Grid.insert(inst._Bounds.getMin(), inst._Bounds.getMax(), uint32(slot));
	return _Instances[slot];
}

void CGlobalRetriever::rebuildInstanceGrid()
{
	_Grid.clear();
	_Grid.create(128, 160.0f);
	for (size_t i = 0; i < _Instances.size(); ++i)
		_Grid.insert(_Instances[i]._Bounds.getMin(), _Instances[i]._Bounds.getMax(), uint32(i));
}

void CGlobalRetriever::rebuildAll(bool initInstances)
{
	if (initInstances && _Bank != nullptr)
		for (CRetrieverInstance& inst : _Instances)
			if (inst._InstanceId != -1 && inst._RetrieverId != -1 && uint32(inst._RetrieverId) < _Bank->size())
				inst.initLinks(_Bank->getRetriever(uint32(inst._RetrieverId)));
	rebuildInstanceGrid();
}

bool CGlobalRetriever::selectInstances(const CAABBox& box, CCollisionScratch& scratch, sint32 kind) const
{
	scratch.SelectedInstances.clear();
	CQuadGrid<uint32>& grid = const_cast<CQuadGrid<uint32>&>(_Grid);
	grid.select(box.getMin(), box.getMax());
	bool all = true;
	for (auto it = grid.begin(); it != grid.end(); ++it)
	{
		const uint32 id = *it;
		if (id >= _Instances.size())
			continue;
		const CRetrieverInstance& inst = _Instances[id];
		if ((kind == 1 && inst._Kind == CRetrieverInstance::Interior) || (kind == 2 && inst._Kind == CRetrieverInstance::Landscape))
			continue;
		if (!inst._Bounds.intersect(box))
			continue;
		scratch.SelectedInstances.push_back(id);
		if (_Bank == nullptr || inst._RetrieverId < 0 || !_Bank->isLoaded(uint32(inst._RetrieverId)))
			all = false;
	}
	return all;
}

void CGlobalRetriever::makeLinks(uint32 n)
{
	if (n >= _Instances.size())
		return;
	if (_Bank == nullptr)
		return;
	selectInstances(_Instances[n]._Bounds, _Scratch, 0);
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
			vxwarning("caught an exception during linkage of %d and %d: %s", a._InstanceId, other._InstanceId, e.what());
		}
	}
	CRetrieverInstance& a = _Instances[n];
	// A retriever id outside the bank (read from a file) is a retriever that is not loaded.
	if (_Bank != nullptr && _Bank->isLoaded(uint32(a._RetrieverId)) && getRetriever(a._RetrieverId)._Kind == CLocalRetriever::Interior)
		a.linkEdgeQuad(*this);
}

void CGlobalRetriever::resetAllLinks()
{
	for (CRetrieverInstance& inst : _Instances)
		inst.unlink(_Instances);
}

void CGlobalRetriever::makeAllLinks()
{
	resetAllLinks();
	for (size_t i = 0; i < _Instances.size(); ++i)
		makeLinks(uint32(i));
}

sint32 CGlobalRetriever::findLocalRetriever(const std::string& identifier) const
{
	if (_Bank == nullptr)
		return -1;
	for (size_t i = 0; i < _Bank->_Retrievers.size(); ++i)
		if (_Bank->_Retrievers[i]._Identifier == identifier)
			return sint32(i);
	return -1;
}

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

void CGlobalRetriever::removeInstance(sint32 instanceId)
{
	if (instanceId >= 0 && size_t(instanceId) < _Instances.size() && _Instances[size_t(instanceId)]._InstanceId >= 0)
		_Instances[size_t(instanceId)].unlink(_Instances);
	else
		vxwarning("CGlobalRetriever::removeInstance(): Can't unlink instance %d, doesn't exist", instanceId);
}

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
			if (e.Exterior.RetrieverInstanceId < -1 || e.Exterior.RetrieverInstanceId >= count || e.Interior.RetrieverInstanceId < -1 ||
			    e.Interior.RetrieverInstanceId >= count)
				throw EInvalidDataStream(f, "edge entry instance out of range");
	}
	(void)banked;
}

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
			const sint32 b = -256 - chain.Right;
			if (b >= sint32(inst._BorderChainLinks.size()))
			{
				vxwarning("retriever %d, instance %d, chain %d: reference on right link is not valid", rid, inst._InstanceId, sj);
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
					if (l.SurfaceId < other._Surfaces.size())
						ok = (l.ChainId < other._Chains.size() && l.BorderChainIndex < other._BorderChains.size()) ||
						     inst._Kind == CRetrieverInstance::Interior;
				}
			}
			if (!ok)
				vxwarning("retriever %d, instance %d, link %d: reference on instance may be not valid [Inst=%d, Surf=%d, Chain=%d, "
				          "BorderChain=%d]",
				          rid, inst._InstanceId, b, sint32(l.Instance), sint32(l.SurfaceId), sint32(l.ChainId), sint32(l.BorderChainIndex));
		}
	}
}

// Queries (position retrieval and movement come with the world's collision tests) -------------

bool CGlobalRetriever::validInstance(const UGlobalPos& pos) const
{
	return pos.InstanceId >= 0 && size_t(pos.InstanceId) < _Instances.size() && _Instances[size_t(pos.InstanceId)]._InstanceId != -1;
}

bool CGlobalRetriever::reservedQuery(uint32, uint32) const
{
	return false;
}

float CGlobalRetriever::getGroundHeight(const UGlobalPos& pos) const
{
	return pos.LocalPosition.Estimate.z;
}

const std::string& CGlobalRetriever::getIdentifier(const UGlobalPos& pos) const
{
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

uint32 CGlobalRetriever::getMaterial(const UGlobalPos&) const
{
	return 0xFFFFFFFF;
}

UGlobalPos CGlobalRetriever::retrievePosition(const CDoubleVector&, double) const
{
	_ExcludedInstances.clear();
	return UGlobalPos();
}

UGlobalPos CGlobalRetriever::retrievePosition(const CVector& estimated, float threshold) const
{
	return retrievePosition(CDoubleVector(estimated), double(threshold));
}

UGlobalPos CGlobalRetriever::retrievePosition(const CDoubleVector& estimated) const
{
	return retrievePosition(estimated, 1.0e10);
}

UGlobalPos CGlobalRetriever::retrievePosition(const CVector& estimated) const
{
	return retrievePosition(CDoubleVector(estimated), 1.0e10);
}

const std::vector<CCollisionContact>* CGlobalRetriever::testCylinderMovement(const UGlobalPos& start, const CVector&, float,
                                                                             CCollisionScratch& scratch) const
{
	if (!validInstance(start))
		return nullptr;
	scratch.CollisionContacts.clear();
	return &scratch.CollisionContacts;
}

bool CGlobalRetriever::testPosition(UGlobalPos& pos) const
{
	return validInstance(pos);
}

bool CGlobalRetriever::insurePosition(UGlobalPos& pos) const
{
	return validInstance(pos);
}

bool CGlobalRetriever::isInterior(const UGlobalPos& pos) const
{
	return validInstance(pos) && _Instances[size_t(pos.InstanceId)]._Kind == CRetrieverInstance::Interior;
}

bool CGlobalRetriever::isWaterPosition(const UGlobalPos&, float& waterHeight) const
{
	waterHeight = 0.f;
	return false;
}

float CGlobalRetriever::distanceToSurfaceBorder(const UGlobalPos&) const
{
	return 0.f;
}

void CGlobalRetriever::getBorders(const CAABBox&, std::vector<CBorderSegment>& edges) const
{
	edges.clear();
}

void CGlobalRetriever::getBorders(const UGlobalPos&, std::vector<CBorderSegment>& edges) const
{
	edges.clear();
}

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

// Loading around a position ---------------------------------------------------------------------

void CGlobalRetriever::diffAround(const CVector& position, float radius, std::set<uint32>& toLoad, std::map<uint32, CVector>& positions)
{
	CAABBox box;
	box.setCenter(position);
	box.setHalfSize(CVector(radius, radius, 1000.f));
	selectInstances(box, _Scratch, 0);
	std::set<uint32> wanted;
	for (uint32 id : _Scratch.SelectedInstances)
	{
		const CRetrieverInstance& inst = _Instances[id];
		const uint32 r = uint32(inst._RetrieverId);
		wanted.insert(r);
		positions.emplace(r, inst._Bounds.getCenter());
	}
	std::set<uint32> toUnload;
	bank().diffLoaded(wanted, toLoad, toUnload);
	for (uint32 id : toUnload)
		bank().unloadRetriever(id);
}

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
		CAsyncFileManager::getInstance().addLoadTask(&loader);
	}
}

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

UGlobalRetriever* UGlobalRetriever::createGlobalRetriever(const char* globalRetriever, const CRetrieverBank* retrieverBank)
{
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
	vxassert(dynamic_cast<VXPACS::CGlobalRetriever*>(retriever));
	delete retriever;
}

} // namespace VXPACS
