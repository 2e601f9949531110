/*
 * Keeps a particle system as bytes in a memory stream and makes live systems by reading those
 * bytes again. The bytes come from buildFromPS or from serial, and both then drop the cached
 * textures, the process order and the shared system, which belong to the previous bytes.
 * instantiateSystem and flushTextures read the stream through readSystem, each holding the read
 * mutex because reading moves the stream's position. createInstance places a model with the
 * default transform, and render steps the system that model holds.
 */
#include "vyx/3d/particle_system_shape.h"

#include <memory>

#include "vyx/3d/driver.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/mutex.h"

namespace VX3D
{

namespace
{
// Serialises every reading of a shape's stream; built when the library loads.
VXMISC::CFairMutex ShapeReadMutex("CParticleSystemShape");

// Owns one reference to the texture group until the library unloads.
struct CTextureGroupHolder
{
	VXMISC::CSmartPtr<CTextureGroup> Group;
	CTextureGroupHolder() : Group(new CTextureGroup("PARTICLE SYSTEM")) {}
};

// Holds the mutex for a scope, also when the scope throws.
class CReadLock
{
public:
	CReadLock() { ShapeReadMutex.enter(); }
	~CReadLock() { ShapeReadMutex.leave(); }
	CReadLock(const CReadLock&) = delete;
	CReadLock& operator=(const CReadLock&) = delete;
};
} // namespace

VXMISC::CFairMutex& CParticleSystemShape::getReadMutex()
{
	return ShapeReadMutex;
}

CTextureGroup* CParticleSystemShape::getTextureGroup()
{
	// Built on the first call. The holder's smart pointer keeps the group alive, so callers can
	// use the raw pointer without owning it.
	static CTextureGroupHolder holder;
	return holder.Group;
}

CParticleSystemShape::CParticleSystemShape()
{
	for (CTrackDefaultFloat& t : _UserParamDefaultTrack)
		t.setDefaultValue(0.f);
	_DefaultPos.setDefaultValue(CVector(0, 0, 0));
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
	_DefaultRotQuat.setDefaultValue(VXMISC::CQuat(0, 0, 0, 1));
	_DefaultTriggerTrack.setDefaultValue(true);
}

CTrackDefaultFloat* CParticleSystemShape::getUserParamDefaultTrack(uint32 numTrack)
{
	vxassert(numTrack < 4);
	return &_UserParamDefaultTrack[numTrack < 4 ? numTrack : 3];
}

void CParticleSystemShape::setPrecomputedBBox(const VXMISC::CAABBox* box)
{
	// A null box only turns the precomputed box off; the stored value stays but getAABBox no
	// longer uses it.
	_UsePrecomputedBBox = box != nullptr;
	if (box)
		_PrecomputedBBox = *box;
}

void CParticleSystemShape::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(6);
	if (f.isReading())
	{
		uint32 size = 0;
		f.serial(size);
		// Grown only as bytes arrive: a damaged length allocates no more than the stream holds.
		std::vector<uint8> bytes;
		f.readBoundedBlock(bytes, size);
		// An earlier readSystem leaves the stream in reading mode, so it is switched back before
		// being refilled.
		if (_SystemStream.isReading())
			_SystemStream.switchMode();
		_SystemStream.clear();
		_SystemStream.fillFrom(bytes.data(), size);
		_SystemStream.setStreamName(f.getStreamName());
		// Another system: its textures and order are found again.
		_CachedTextures.clear();
		_ProcessOrder.clear();
		_SharedSystem = nullptr;
	}
	else
	{
		uint32 size = _SystemStream.length();
		f.serial(size);
		if (size)
			f.serialBuffer(const_cast<uint8*>(_SystemStream.buffer()), size);
	}
	// Each block depends on the version, and fields missing from an older record keep their
	// current values. A version 3 record, for example, brings the user tracks and the default
	// transform but no view distance, box or sharing flag.
	if (ver > 1)
		for (CTrackDefaultFloat& t : _UserParamDefaultTrack)
			t.serial(f);
	if (ver > 2)
	{
		_DefaultPos.serial(f);
		_DefaultScale.serial(f);
		_DefaultRotQuat.serial(f);
	}
	if (ver > 3)
		f.serial(_MaxViewDist, _RemoveRscWhenNotVisible, _RemoveModelWhenOutOfRange);
	if (ver > 4)
	{
		f.serial(_UsePrecomputedBBox);
		if (_UsePrecomputedBBox)
			f.serial(_PrecomputedBBox);
	}
	if (ver > 5)
		f.serial(_Sharing);
	// Not stored: always the constant true.
	if (f.isReading())
		_DefaultTriggerTrack.setDefaultValue(true);
}

void CParticleSystemShape::buildFromPS(CParticleSystem& ps)
{
	// A fresh stream: instances never come from an older system's bytes.
	if (_SystemStream.isReading())
		_SystemStream.switchMode();
	_SystemStream.clear();
	// Written with serialPtr because readSystem reads the system back through a pointer; the two
	// must stay paired.
	CParticleSystem* p = &ps;
	_SystemStream.serialPtr(p);
	_MaxViewDist = ps.getMaxViewDist();
	_RemoveRscWhenNotVisible = ps.getReleaseRscWhenHidden();
	_RemoveModelWhenOutOfRange = ps.getDestroyModelWhenOutOfRange();
	_Sharing = ps.isSharingEnabled();
	// The box is frozen only for a system that does not compute its own; otherwise getAABBox
	// answers with its fallback.
	if (ps.getAutoComputeBBox())
		_UsePrecomputedBBox = false;
	else
	{
		_UsePrecomputedBBox = true;
		ps.computeBBox(_PrecomputedBBox);
	}
	_CachedTextures.clear();
	_ProcessOrder.clear();
	_SharedSystem = nullptr;
}

CParticleSystem* CParticleSystemShape::readSystem()
{
	if (!_SystemStream.isReading())
		_SystemStream.switchMode();
	// Every read starts at the first byte with a reset pointer table, so the same bytes can be
	// turned into a new system again and again.
	_SystemStream.resetPointerTable();
	_SystemStream.seek(0, VXMISC::IStream::begin);
	CParticleSystem* ps = nullptr;
	try
	{
		_SystemStream.serialPtr(ps);
	}
	catch (...)
	{
		// The pointer may already be set when a later part of the record throws. Deleting it is
		// harmless if it is still null.
		delete ps;
		throw;
	}
	if (!ps)
		throw VXMISC::EInvalidDataStream(_SystemStream, "particle system shape without a system");
	return ps;
}

void CParticleSystemShape::setupTextures(IDriver& driver)
{
	for (VXMISC::CSmartPtr<ITexture>& tex : _CachedTextures)
	{
		if (!tex)
			continue;
		// The group is assigned before the driver sets the texture up, so it is already known at
		// that point.
		tex->setTextureGroup(getTextureGroup());
		driver.setupTexture(*tex);
	}
}

CParticleSystem* CParticleSystemShape::instantiateSystem(CScene* scene, bool forceNew)
{
	// A shared system is handed out again without reading the stream; forceNew skips this and also
	// keeps the new system out of _SharedSystem below.
	if (_Sharing && _SharedSystem && !forceNew)
		return _SharedSystem;
	if (!hasSystem())
		return nullptr;
	CReadLock lock;
	// Owned here until release() passes it to the caller, so an exception in the texture work does
	// not leak it.
	std::unique_ptr<CParticleSystem> ps(readSystem());
	ps->setScene(scene);
	// Only an empty cache is filled, so later instances normally skip the texture search.
	if (_CachedTextures.empty() && scene && scene->getDriver())
	{
		IDriver& drv = *scene->getDriver();
		ps->enumTexs(_CachedTextures, drv);
		setupTextures(drv);
	}
	if (_Sharing && !forceNew)
		_SharedSystem = ps.get();
	return ps.release();
}

void CParticleSystemShape::flushTextures(IDriver& driver, uint /* selectedTexture */)
{
	if (!_CachedTextures.empty())
		return;
	if (_SharedSystem)
		_SharedSystem->enumTexs(_CachedTextures, driver);
	else if (hasSystem())
	{
		// No live shared system exists, so a temporary one is read just to list its textures and
		// process order. It is deleted at the end of this block.
		CReadLock lock;
		std::unique_ptr<CParticleSystem> ps(readSystem());
		ps->enumTexs(_CachedTextures, driver);
		_ProcessOrder.clear();
		ps->getSortingByEmitterPrecedence(_ProcessOrder);
	}
	setupTextures(driver);
}

void CParticleSystemShape::getAABBox(VXMISC::CAABBox& bbox) const
{
	if (_UsePrecomputedBBox)
	{
		bbox = _PrecomputedBBox;
		return;
	}
	// Without a stored box the answer is a cube around the origin, from -1 to 1 on each axis.
	bbox.setCenter(CVector(0, 0, 0));
	bbox.setHalfSize(CVector(1, 1, 1));
}

CTransformShape* CParticleSystemShape::createInstance(CScene& scene)
{
	auto* model = dynamic_cast<CParticleSystemModel*>(scene.createModel(ParticleSystemModelClassId));
	if (!model)
		return nullptr;
	model->Shape = this;
	model->setScene(&scene);
	model->setPos(_DefaultPos.getDefaultValue());
	model->setRotQuat(_DefaultRotQuat.getDefaultValue());
	model->setScale(_DefaultScale.getDefaultValue());
	model->setLoadBalancingGroup("Fx");
	return model;
}

void CParticleSystemShape::render(IDriver* drv, CTransformShape* trans, bool opaquePass)
{
	HTIMER_SCOPE("VX3D_Particles_Render");
	vxassert(drv);
	auto* model = dynamic_cast<CParticleSystemModel*>(trans);
	if (!drv || !model || model->isInvalidated())
		return;
	CParticleSystem* ps = model->getPS();
	if (!ps)
		return;
	vxassert(ps->getScene());
	// Several models can show one shared system, so this model's matrices are set just before the
	// step. Otherwise the system would be drawn with those of the model rendered before it.
	if (ps->isSharingEnabled())
	{
		ps->setSysMat(&model->getWorldMatrix());
		ps->setUserMatrix(&model->getUserMatrix());
	}
	ps->setDriver(drv);
	ps->step(opaquePass ? PSSolidRender : PSBlendRender, model->getEllapsedTime(), *this, *model);
	if (model->isToolDisplayEnabled())
		ps->step(PSToolRender, model->getEllapsedTime(), *this, *model);
}

} // namespace VX3D
