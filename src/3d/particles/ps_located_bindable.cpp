/*
 * Forwards particle births, deaths and resizes from a located to the instance tables of the object
 * bound to it, and gives that object its owner's matrices, driver and fonts. _Owner is the hub:
 * the getters go through it, some of them on to the particle system above, and the matrix getters
 * fall back to an identity when that chain is broken. Changing the owner moves a count of user
 * coordinate users from the old system to the new one. The second half adds a list of target
 * locateds, paired with destructor-observer registrations so that a dying target can be dropped
 * from the list.
 */
#include <algorithm>

#include "vyx/3d/dru.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_read_guard.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// Writing stores the name whatever LoadNames says; the flag matters for reading alone. The string
// must still be consumed then, or the next field would be read from the middle of the name.
void serialPSName(VXMISC::IStream& f, std::string& name)
{
	if (!f.isReading() || CParticleSystem::LoadNames)
	{
		f.serial(name);
		return;
	}
	// Read whole and dropped: works on every stream, seekable, XML or not.
	std::string dropped;
	f.serial(dropped);
}

// ---------------------------------------------------------------------------------------------
// CPSLocatedBindable

CPSLocatedBindable::CPSLocatedBindable()
{
	CPSReadGuard::created(this);
}

CPSLocatedBindable::~CPSLocatedBindable()
{
	CPSReadGuard::destroyed(this);
	if (_ExternID && _Owner && _Owner->getOwner())
		_Owner->getOwner()->unregisterLocatedBindableExternID(this);
}

void CPSLocatedBindable::newElement(const CPSEmitterState& emitterInfo)
{
	for (IPSInstanceTable* table : _InstanceTables)
		table->newElement(emitterInfo, _Owner);
}

void CPSLocatedBindable::deleteElement(uint32 index)
{
	for (IPSInstanceTable* table : _InstanceTables)
		table->deleteElement(index, _Owner);
}

// Both branches apply the same limit: 65535 passes, 65536 does not. The result is returned as well
// as asserted, so callers can refuse the size where asserts are compiled out.
bool CPSLocatedBindable::isValidInstanceCapacity(uint32 size, TCapacityName name)
{
	if (name == TCapacityName::Capacity)
	{
		const uint32 capacity = size;
		vxassert(capacity < (1 << 16));
	}
	else
		vxassert(size < (1 << 16));
	return size < (1 << 16);
}

// A refused size leaves the tables at their former capacity.
void CPSLocatedBindable::resize(uint32 size)
{
	if (isValidInstanceCapacity(size, capacityName()))
		resizeInstanceTables(size);
}

void CPSLocatedBindable::resizeInstanceTables(uint32 size)
{
	for (IPSInstanceTable* table : _InstanceTables)
		table->resize(size, _Owner);
}

// Fields were added by version: 1 has the owner alone, 2 adds the LOD, 3 the name and 4 the extern
// id. Fields absent from an older stream keep their current value.
void CPSLocatedBindable::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(4);
	CPSReadGuard::serialOwner(f, _Owner);
	if (ver >= 2)
	{
		if (f.isReading())
		{
			// Read as a plain integer so that the range can be tested before the cast; an
			// out-of-range value never reaches _LOD.
			VXMISC::sint32 lod;
			f.serial(lod);
			if (lod < 0 || lod >= PSLodCount)
				throw VXMISC::EInvalidDataStream(f, "particle bindable LOD out of range");
			_LOD = TPSBindableLod(lod);
		}
		else
			f.serialEnum(_LOD);
	}
	if (ver >= 3)
		serialPSName(f, _Name);
	if (ver >= 4)
	{
		if (f.isReading())
		{
			uint32 id;
			f.serial(id);
			// Goes through the setter rather than into the field, so that the id is also
			// registered when the owner already belongs to a system.
			setExternID(id);
		}
		else
			f.serial(_ExternID);
	}
}

void CPSLocatedBindable::finalize()
{
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->releaseRefForUserSysCoordInfo(usesUserSysCoord() ? 1 : 0);
}

void CPSLocatedBindable::notifyTargetRemoved(CPSLocated* ptr)
{
	ptr->unregisterDtorObserver(this);
}

// The order matters: references and elements are released while _Owner still points to the old
// located, then the old system's count is lowered, and the new system's count is raised after the
// switch. Setting the present owner again does nothing, which keeps the counts from drifting.
void CPSLocatedBindable::setOwner(CPSLocated* psl)
{
	if (psl == _Owner)
		return;
	if (!psl)
	{
		releaseAllRef();
		// deleteElement here touches the instance tables and not the located's size, so the count
		// is taken once and index 0 is deleted that many times. With 3 particles, the tables get
		// three deletions at index 0.
		if (_Owner)
			for (uint32 k = _Owner->getSize(); k != 0; --k)
				deleteElement(0);
	}
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->releaseRefForUserSysCoordInfo(usesUserSysCoord() ? 1 : 0);
	_Owner = psl;
	if (_Owner && _Owner->getOwner())
		_Owner->getOwner()->addRefForUserSysCoordInfo(usesUserSysCoord() ? 1 : 0);
}

// Within a system, going from id 5 to 7 first unregisters this object, then registers it under 7.
// Without a system, a nonzero id is just stored.
void CPSLocatedBindable::setExternID(uint32 id)
{
	if (id == _ExternID)
		return;
	CParticleSystem* ps = _Owner ? _Owner->getOwner() : nullptr;
	if (ps)
	{
		ps->unregisterLocatedBindableExternID(this);
		_ExternID = 0;
	}
	if (id != 0)
	{
		if (ps)
			ps->registerLocatedBindableExternID(id, this);
		_ExternID = id;
	}
}

namespace
{
const CMatrix& identityMatrix()
{
	// A static, because the getters return a reference that must outlive the call.
	static const CMatrix id;
	return id;
}
} // namespace

const CMatrix& CPSLocatedBindable::getSysMat() const
{
	vxassert(_Owner);
	if (!_Owner || !_Owner->getOwner())
		return identityMatrix();
	return _Owner->getOwner()->getSysMat();
}

const CMatrix& CPSLocatedBindable::getInvertedSysMat() const
{
	vxassert(_Owner);
	if (!_Owner || !_Owner->getOwner())
		return identityMatrix();
	return _Owner->getOwner()->getInvertedSysMat();
}

const CMatrix& CPSLocatedBindable::getViewMat() const
{
	vxassert(_Owner);
	if (!_Owner || !_Owner->getOwner())
		return identityMatrix();
	return _Owner->getOwner()->getViewMat();
}

const CMatrix& CPSLocatedBindable::getInvertedViewMat() const
{
	vxassert(_Owner);
	if (!_Owner || !_Owner->getOwner())
		return identityMatrix();
	return _Owner->getOwner()->getInvertedViewMat();
}

// Needs just the located, not a particle system above it, unlike the four getters before.
const CMatrix& CPSLocatedBindable::getLocalToWorldMatrix() const
{
	vxassert(_Owner);
	if (!_Owner)
		return identityMatrix();
	return _Owner->getLocalToWorldMatrix();
}

IDriver* CPSLocatedBindable::getDriver() const
{
	vxassert(_Owner);
	vxassert(_Owner->getDriver());
	return _Owner ? _Owner->getDriver() : nullptr;
}

CFontManager* CPSLocatedBindable::getFontManager()
{
	vxassert(_Owner);
	return _Owner ? _Owner->getFontManager() : nullptr;
}

CFontGenerator* CPSLocatedBindable::getFontGenerator()
{
	vxassert(_Owner);
	return _Owner ? _Owner->getFontGenerator() : nullptr;
}

void CPSLocatedBindable::setupDriverModelMatrix()
{
	IDriver* drv = getDriver();
	if (drv)
		drv->setupModelMatrix(getLocalToWorldMatrix());
}

void CPSLocatedBindable::displayIcon2d(const CVector tab[], uint32 nbSegs, float scale)
{
	if (!_Owner || _Owner->getSize() == 0)
		return;
	IDriver* drv = getDriver();
	if (!drv)
		return;
	setupDriverModelMatrix();
	const CVector i = _Owner->computeI();
	const CVector k = _Owner->computeK();

	CParticleSystem* ps = _Owner->getOwner();
	CPSLocated* editedLoc = nullptr;
	CPSLocatedBindable* editedBindable = nullptr;
	uint32 editedIndex = 0;
	if (ps)
		ps->getCurrentEditedElement(editedLoc, editedIndex, editedBindable);

	CMaterial mat;
	mat.initUnlit();
	mat.setBlend(true);
	mat.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	mat.setZWrite(false);

	std::vector<CLine> lines;
	const uint32 size = _Owner->getSize();
	for (uint32 p = 0; p < size; ++p)
	{
		lines.clear();
		const CVector& pos = _Owner->getPos()[p];
		for (uint32 s = 0; s < nbSegs; ++s)
		{
			const CVector& a = tab[2 * s];
			const CVector& b = tab[2 * s + 1];
			lines.emplace_back(pos + scale * (a.x * i + a.y * k), pos + scale * (b.x * i + b.y * k));
		}
		// A null editedBindable means the particle itself is being edited, so the icon of each
		// object bound to it turns red; otherwise just the edited one does. The colour can differ
		// per particle, hence one draw call for each.
		const bool selected = editedLoc == _Owner && editedIndex == p && (editedBindable == this || !editedBindable);
		mat.setColor(selected ? CRGBA(255, 0, 0, 255) : CRGBA(127, 127, 127, 255));
		CDRU::drawLinesUnlit(lines, mat, *drv);
	}
}

// ---------------------------------------------------------------------------------------------
// CPSTargetLocatedBindable

CPSTargetLocatedBindable::~CPSTargetLocatedBindable()
{
	// Without this, a target that outlived this object would later notify a destroyed observer.
	for (CPSLocated* target : _Targets)
		target->unregisterDtorObserver(this);
	_Targets.clear();
}

void CPSTargetLocatedBindable::serial(VXMISC::IStream& f)
{
	f.serialVersion(1);
	CPSReadGuard::serialOwner(f, _Owner);
	f.serial(_Name);
	if (!f.isReading())
	{
		f.serialStreamableCont(_Targets);
		return;
	}
	_Targets.clear();
	try
	{
		// Null and repeated targets are refused because the rest of the class relies on valid,
		// unique entries: targets are dereferenced without a test, and removal erases the first
		// match alone, so a second copy would stay behind.
		CPSReadGuard::readLinks(f,
		                        [&]()
		                        {
			                        f.serialStreamableCont(_Targets);
			                        for (size_t i = 0; i < _Targets.size(); ++i)
			                        {
				                        if (!_Targets[i])
					                        throw VXMISC::EInvalidDataStream(f, "particle target missing");
				                        // Searches just the entries before i, so an entry isn't
				                        // matched with itself.
				                        if (std::find(_Targets.begin(), _Targets.begin() + i, _Targets[i]) !=
				                            _Targets.begin() + i)
					                        throw VXMISC::EInvalidDataStream(f, "particle target listed twice");
			                        }
		                        });
	}
	catch (...)
	{
		// Targets refused are not registered with: none is followed when this object goes.
		_Targets.clear();
		throw;
	}
}

void CPSTargetLocatedBindable::finalize()
{
	for (CPSLocated* target : _Targets)
		releaseTargetRsc(target);
	CPSLocatedBindable::finalize();
}

// Attaching null or a target already listed has no effect beyond the assert. Each listed target
// thus has one entry and one observer registration.
void CPSTargetLocatedBindable::attachTarget(CPSLocated* ptr)
{
	vxassert(std::find(_Targets.begin(), _Targets.end(), ptr) == _Targets.end());
	if (!ptr || std::find(_Targets.begin(), _Targets.end(), ptr) != _Targets.end())
		return;
	_Targets.push_back(ptr);
	ptr->registerDtorObserver(this);
}

CPSLocated* CPSTargetLocatedBindable::getTarget(uint32 index)
{
	vxassert(index < _Targets.size());
	return index < _Targets.size() ? _Targets[index] : nullptr;
}

const CPSLocated* CPSTargetLocatedBindable::getTarget(uint32 index) const
{
	vxassert(index < _Targets.size());
	return index < _Targets.size() ? _Targets[index] : nullptr;
}

// Accepts a process that isn't a target and ignores it. The pointer is copied out first, since
// erasing invalidates the iterator.
void CPSTargetLocatedBindable::releaseRefTo(const CParticleSystemProcess* other)
{
	auto it = std::find(_Targets.begin(), _Targets.end(), other);
	if (it == _Targets.end())
		return;
	CPSLocated* target = *it;
	releaseTargetRsc(target);
	target->unregisterDtorObserver(this);
	_Targets.erase(it);
}

void CPSTargetLocatedBindable::releaseAllRef()
{
	for (CPSLocated* target : _Targets)
	{
		releaseTargetRsc(target);
		target->unregisterDtorObserver(this);
	}
	_Targets.clear();
	CPSLocatedBindable::releaseAllRef();
}

// Called for a target that is going away: its resources are released while the pointer is still
// listed, then the base method withdraws the observer registration.
void CPSTargetLocatedBindable::notifyTargetRemoved(CPSLocated* ptr)
{
	auto it = std::find(_Targets.begin(), _Targets.end(), ptr);
	vxassert(it != _Targets.end());
	if (it == _Targets.end())
		return;
	releaseTargetRsc(*it);
	_Targets.erase(it);
	CPSLocatedBindable::notifyTargetRemoved(ptr);
}

} // namespace VX3D
