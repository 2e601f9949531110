/*
 * Ties a particle system to a scene model and decides when that system exists. traverseClip
 * decides visibility, traverseAnimDetail then builds, steps or drops the system, and
 * traverseRender lights and draws it. Settings live in the model, so they survive the loss of a
 * system and are handed to the next one by setParticleSystem or doAnimate. Dropping the system
 * lets the model build another later, whereas invalidating it is lasting here: observers are told
 * once and the traversals then pass the model over. While a system is held, the model is
 * registered with a manager, and releasePSPointer undoes that.
 */
#include "vyx/3d/particle_system_model.h"

#include <algorithm>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"

namespace VX3D
{

namespace
{
// The filter bit by which the scene shows or hides particle systems.
const uint32 ParticleSystemRenderFilter = 0x400;

// Indexed by value id minus PSParam0, so the order must follow the ids.
const char* const PSParamNames[CParticleSystemModel::MaxPSUserParam] = {"PSParam0", "PSParam1", "PSParam2", "PSParam3"};
} // namespace

void CParticleSystemModel::registerBasic()
{
	CScene::registerModel(ParticleSystemModelClassId, TransformShapeClassId, CParticleSystemModel::creator);
}

CTransform* CParticleSystemModel::creator()
{
	return new CParticleSystemModel;
}

CParticleSystemModel::CParticleSystemModel()
{
	// Provisional until updateOpacityInfos asks a real system what it contains.
	setOpacity(false);
	setTransparency(true);
	IAnimatable::resize(AnimValueLast);
	setIsForceAnimDetail(true);
	setRenderFilterType(ParticleSystemRenderFilter);
	// traverseAnimDetail drops the system while the trigger is false, so a model without a trigger
	// track has to start with true.
	_TriggerAnimatedValue.Value = true;
	for (CAnimatedValueBlendable<float>& v : _UserParam)
		v.Value = 0.f;
}

CParticleSystemModel::~CParticleSystemModel()
{
	// Takes the model out of the manager's lists, which would otherwise still refer to it after
	// destruction.
	releasePS();
	if (_FatherSkeletonModel)
	{
		// The skeleton is expected to clear _FatherSkeletonModel during this call, as the
		// assertion checks.
		_FatherSkeletonModel->detachSkeletonSon(this);
		vxassert(_FatherSkeletonModel == nullptr);
	}
}

// Yields null when there is no shape or it is of another type, so callers have to test the result.
CParticleSystemShape* CParticleSystemModel::getPSShape() const
{
	return dynamic_cast<CParticleSystemShape*>(static_cast<IShape*>(Shape));
}

CParticleSystemManager* CParticleSystemModel::getManager() const
{
	// A manager given to setParticleSystem takes precedence over the scene's. The result is null
	// when there is neither a manager nor a scene.
	if (_Manager)
		return _Manager;
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	return scene ? &scene->getParticleSystemManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Animated values

IAnimatedValue* CParticleSystemModel::getValue(uint32 valueId)
{
	vxassert(valueId < AnimValueLast);
	// Ids below OwnerBit belong to the base class. The model's own ids map by offset, so PSParam2
	// gives _UserParam[2].
	if (valueId < OwnerBit)
		return ITransformable::getValue(valueId);
	if (valueId >= PSParam0 && valueId <= PSParam3)
		return &_UserParam[valueId - PSParam0];
	if (valueId == PSTrigger)
		return &_TriggerAnimatedValue;
	return nullptr;
}

const char* CParticleSystemModel::getPSParamName(uint32 valueId)
{
	vxassert(valueId < AnimValueLast);
	if (valueId >= PSParam0 && valueId <= PSParam3)
		return PSParamNames[valueId - PSParam0];
	return "";
}

const char* CParticleSystemModel::getValueName(uint32 valueId) const
{
	vxassert(valueId < AnimValueLast);
	if (valueId < OwnerBit)
		return ITransformable::getValueName(valueId);
	if (valueId >= PSParam0 && valueId <= PSParam3)
		return getPSParamName(valueId);
	if (valueId == PSTrigger)
		return "PSTrigger";
	return "";
}

ITrack* CParticleSystemModel::getDefaultTrack(uint32 valueId)
{
	vxassert(valueId < AnimValueLast);
	CParticleSystemShape* pss = getPSShape();
	vxassert(pss);
	if (!pss || valueId >= AnimValueLast)
		return nullptr;
	// Position, rotation, scale and trigger defaults come from the shape; other base ids fall
	// through to CTransform, and parameter ids index the shape's tracks by offset.
	switch (valueId)
	{
		case PosValueId:
			return pss->getDefaultPos();
		case RotQuatValueId:
			return pss->getDefaultRotQuat();
		case ScaleValueId:
			return pss->getDefaultScale();
		case PSTrigger:
			return pss->getDefaultTriggerTrack();
		default:
			break;
	}
	if (valueId < OwnerBit)
		return CTransform::getDefaultTrack(valueId);
	if (valueId >= PSParam0 && valueId <= PSParam3)
		return pss->getUserParamDefaultTrack(valueId - PSParam0);
	return nullptr;
}

void CParticleSystemModel::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	CTransform::registerToChannelMixer(chanMixer, prefix);
	if (!chanMixer)
		return;
	// Relies on the ids from PSParam0 to PSTrigger forming one unbroken run, so a value added
	// between them in the enum gets registered as well.
	for (uint32 id = PSParam0; id <= PSTrigger; ++id)
		addValue(chanMixer, id, OwnerBit, prefix, true);
}

// Marks the parameters as changed so that the next doAnimate passes all of them on. Without it a
// new system would not receive the values kept from the previous one.
void CParticleSystemModel::touchUserParams()
{
	for (uint32 k = 0; k < MaxPSUserParam; ++k)
		touch(PSParam0 + k);
	touch(OwnerBit);
	touchParents();
}

void CParticleSystemModel::setUserParam(uint32 index, float value)
{
	vxassert(index < MaxPSUserParam);
	if (index >= MaxPSUserParam)
		return;
	// Only stored and marked here; the system sees the value at the next doAnimate. An index
	// outside the range is ignored.
	_UserParam[index].Value = value;
	touch(PSParam0 + index);
	touch(OwnerBit);
	touchParents();
}

// ---------------------------------------------------------------------------------------------
// Building and dropping the system

void CParticleSystemModel::reallocRsc()
{
	vxassert(_ParticleSystem == nullptr);
	CParticleSystemShape* pss = getPSShape();
	vxassert(pss);
	if (!pss || _ParticleSystem)
		return;
	// A shape that stores no system yet (a fresh one) gives none.
	if (CParticleSystem* ps = pss->instantiateSystem(_Scene))
		setParticleSystem(ps);
}

// Replaces the current system, registers the model with its manager and reapplies the model's
// settings. With a null system the old one is still released and the model is left without any.
void CParticleSystemModel::setParticleSystem(CParticleSystem* ps, CParticleSystemManager* manager)
{
	// Must precede the change of _Manager: the handles are iterators into the old manager's lists
	// and have to be erased there.
	if (_ParticleSystem)
		releasePSPointer();
	if (manager)
		_Manager = manager;
	_ParticleSystem = ps;
	vxassert(ps);
	if (!ps)
		return;
	CParticleSystemManager* m = getManager();
	vxassert(m);
	if (m)
	{
		_ModelHandle = m->addSystemModel(this);
		_AnimType = ps->getAnimType();
		// Such a system is stepped by the manager through animatePermanentSystems, not by
		// traverseAnimDetail.
		if (_AnimType == CParticleSystem::AnimAlways)
			_AnimatedModelHandle = m->addPermanentlyAnimatedSystem(this);
	}
	touchUserParams();
	ps->setUserColor(_UserColor);
	// Just the off state is passed on here, as with sound below: an active flag does not start
	// anything in the new system.
	if (!_EmitterActive)
		ps->setEmittersActive(false);
	if (!_SoundActive)
		ps->stopSound();
	if (_ZBias != 0.f)
		ps->setZBias(_ZBias);
}

// Drops the system but leaves the model able to build another. The manager handles must be given
// back here, because refreshModels expects each listed model to hold a system.
void CParticleSystemModel::releasePSPointer()
{
	vxassert(_ParticleSystem != nullptr);
	CParticleSystem* ps = _ParticleSystem;
	if (!ps)
		return;
	// The last holder keeps the parameters for the next system.
	if (ps->getRefCount() == 1)
		for (uint32 k = 0; k < MaxPSUserParam; ++k)
			_UserParam[k].Value = ps->getUserParam(k);
	if (CParticleSystemManager* m = getManager())
	{
		if (_ModelHandle.Valid)
			m->removeSystemModel(_ModelHandle);
		if (_AnimatedModelHandle.Valid)
			m->removePermanentlyAnimatedSystem(_AnimatedModelHandle);
	}
	// The removals above clear the flags themselves; this covers the case where no manager can be
	// found.
	_ModelHandle.Valid = false;
	_AnimatedModelHandle.Valid = false;
	_ParticleSystem = nullptr;
}

void CParticleSystemModel::releasePS()
{
	if (_ParticleSystem)
		releasePSPointer();
}

void CParticleSystemModel::forceInstantiate()
{
	// An invalidated model stays without a system even on an explicit request.
	if (_Invalidated || _ParticleSystem)
		return;
	reallocRsc();
}

void CParticleSystemModel::invalidate()
{
	if (!_ParticleSystem)
		return;
	// Released before the observers are told, so in the callback the model no longer holds a
	// system. A model without a system is not marked by this method; traverseClip calls
	// markInvalidated directly for that.
	releasePSPointer();
	markInvalidated();
}

void CParticleSystemModel::markInvalidated()
{
	if (_Invalidated)
		return;
	// Set before the callbacks, so a nested call returns at once and nobody is told twice.
	_Invalidated = true;
	// A copy: observers may leave the list while they are told.
	const std::vector<IPSModelObserver*> toTell(_Observers);
	// The live list is asked again before each call, which skips an observer that an earlier one
	// has removed.
	for (IPSModelObserver* obs : toTell)
		if (isPSModelObserver(obs))
			obs->systemInvalidated(this);
}

// Returns true if the model was invalidated, and the caller must then stop using the system.
// Always-animated systems are left to animatePermanentSystems, which makes the same test after
// stepping them.
bool CParticleSystemModel::checkDestroyCondition(CParticleSystem* ps)
{
	vxassert(ps);
	if (!ps || _EditionMode || ps->getAnimType() == CParticleSystem::AnimAlways)
		return false;
	if (!ps->isDestroyConditionVerified())
		return false;
	invalidate();
	return true;
}

// Squared, so it has to be compared with a squared limit. Without a scene it gives 0, which counts
// as in range.
float CParticleSystemModel::distToViewer2(const VXMISC::CVector& pos) const
{
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	if (!scene)
		return 0.f;
	return (pos - scene->getClipTrav().CamPos).sqrnorm();
}

// Called in turn by the manager's refreshModels; returns true when the system was dropped. The
// cheap distance test runs before the one that needs a bounding box.
bool CParticleSystemModel::refreshRscDeletion(const std::vector<VXMISC::CPlane>& worldFrustumPyramid,
                                              const VXMISC::CVector& viewerPos)
{
	if (_EditionMode)
		return false;
	vxassert(_ParticleSystem);
	CParticleSystemShape* pss = getPSShape();
	if (!_ParticleSystem || !pss)
		return false;
	const float d2 = (getWorldMatrix().getPos() - viewerPos).sqrnorm();
	const float maxDist = pss->getMaxViewDist();
	// Squares are compared to avoid a root: with a limit of 40, a model 50 away gives 2500 > 1600
	// and is dropped.
	if (d2 > maxDist * maxDist)
	{
		// The shape chooses between losing the model for good and losing just the system, which
		// can be rebuilt later.
		if (pss->getRemoveModelWhenOutOfRange())
			invalidate();
		else
			releasePSPointer();
		return true;
	}
	if (pss->getRemoveRscWhenNotVisible() && !checkAgainstPyramid(worldFrustumPyramid))
	{
		if (pss->getRemoveModelWhenOutOfRange())
			invalidate();
		else
			releasePSPointer();
		return true;
	}
	return false;
}

bool CParticleSystemModel::checkAgainstPyramid(const std::vector<VXMISC::CPlane>& worldFrustumPyramid) const
{
	vxassert(_ParticleSystem);
	if (!_ParticleSystem)
		return false;
	VXMISC::CAABBox box;
	_ParticleSystem->computeBBox(box);
	const CMatrix& wm = getWorldMatrix();
	// The box is in the system's own space, so each world plane is brought there instead of moving
	// the box. One plane with the whole box in front of it is enough to reject. A box outside near
	// a corner may still pass, so true means "possibly visible".
	for (const VXMISC::CPlane& plane : worldFrustumPyramid)
		if (!box.clipBack(plane * wm))
			return false;
	return true;
}

// ---------------------------------------------------------------------------------------------
// Settings

void CParticleSystemModel::setEditionMode(bool on)
{
	// Edition needs a system to work on, so one is built now instead of waiting for the model to
	// become visible.
	if (on && !_ParticleSystem)
	{
		vxassert(_Scene);
		vxassert(getPSShape());
		if (getPSShape())
			reallocRsc();
	}
	_EditionMode = on;
}

void CParticleSystemModel::enableDisplayTools(bool on)
{
	_ToolDisplayEnabled = on;
	// Opacity depends on the tool display, so both cached states are marked for recomputation at
	// the next doAnimate.
	_TransparencyStateTouched = true;
	_LightableStateTouched = true;
}

void CParticleSystemModel::activateEmitters(bool active)
{
	if (active == _EmitterActive)
		return;
	// Remembered even without a system, so that setParticleSystem can stop the emitters of one
	// built later.
	_EmitterActive = active;
	if (_ParticleSystem)
		_ParticleSystem->setEmittersActive(active);
}

void CParticleSystemModel::stopSound()
{
	if (!_SoundActive)
		return;
	if (_ParticleSystem)
		_ParticleSystem->stopSound();
	// Kept apart from the system so that a later one also starts silent.
	_SoundActive = false;
}

void CParticleSystemModel::reactivateSound()
{
	if (_SoundActive)
		return;
	if (_ParticleSystem)
		_ParticleSystem->reactivateSound();
	_SoundActive = true;
}

void CParticleSystemModel::registerPSModelObserver(IPSModelObserver* obs)
{
	vxassert(!isPSModelObserver(obs));
	// Null and duplicates are refused, so one removal is enough to unregister an observer.
	if (!obs || isPSModelObserver(obs))
		return;
	_Observers.push_back(obs);
}

void CParticleSystemModel::removePSModelObserver(IPSModelObserver* obs)
{
	vxassert(isPSModelObserver(obs));
	auto it = std::find(_Observers.begin(), _Observers.end(), obs);
	if (it != _Observers.end())
		_Observers.erase(it);
}

bool CParticleSystemModel::isPSModelObserver(IPSModelObserver* obs) const
{
	return std::find(_Observers.begin(), _Observers.end(), obs) != _Observers.end();
}

void CParticleSystemModel::setUserColor(CRGBA c)
{
	_UserColor = c;
	if (_ParticleSystem)
		_ParticleSystem->setUserColor(c);
}

void CParticleSystemModel::setZBias(float value)
{
	if (value == _ZBias)
		return;
	_ZBias = value;
	if (_ParticleSystem)
		_ParticleSystem->setZBias(value);
}

void CParticleSystemModel::setUserMatrix(const CMatrix& m)
{
	_UserMatrix = m;
	// Passes the address of the model's own copy, so the caller's matrix need not outlive the
	// call. doAnimate passes it again before each step.
	if (_ParticleSystem)
		_ParticleSystem->setUserMatrix(&_UserMatrix);
}

void CParticleSystemModel::bypassGlobalUserParamValue(uint32 userParamIndex, bool byPass)
{
	// The mask belongs to this model and reaches the system in doAnimate, just before the
	// parameters.
	CParticleSystem::bypassGlobalUserParamValue(_BypassGlobalUserParam, userParamIndex, byPass);
}

bool CParticleSystemModel::isGlobalUserParamValueBypassed(uint32 userParamIndex) const
{
	return CParticleSystem::isGlobalUserParamValueBypassed(_BypassGlobalUserParam, userParamIndex);
}

// ---------------------------------------------------------------------------------------------
// Animation

void CParticleSystemModel::updateOpacityInfos()
{
	vxassert(_ParticleSystem);
	// Recomputed on request only; the flag is cleared afterwards so that the system is not queried
	// at each step.
	if (!_ParticleSystem || !_TransparencyStateTouched)
		return;
	setOpacity(_ParticleSystem->hasOpaqueObjects() || _ToolDisplayEnabled);
	setTransparency(_ParticleSystem->hasTransparentObjects());
	_TransparencyStateTouched = false;
}

void CParticleSystemModel::updateLightingInfos()
{
	vxassert(_ParticleSystem);
	if (!_ParticleSystem || !_LightableStateTouched)
		return;
	setIsLightable(_ParticleSystem->hasLightableObjects());
	_LightableStateTouched = false;
}

// Hands the model's state to the system and advances it by one step. It is reached from
// traverseAnimDetail or, for always-animated systems, from the manager, and everything must be set
// before the final step call.
void CParticleSystemModel::doAnimate()
{
	vxassert(!_Invalidated);
	CParticleSystem* ps = _ParticleSystem;
	CParticleSystemShape* pss = getPSShape();
	if (!ps || !pss)
		return;
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	ps->setHiddenFlag(!isHrcVisible());
	ps->setSysMat(&getWorldMatrix());
	ps->setUserMatrix(&_UserMatrix);
	if (scene)
		ps->setViewMatrix(scene->getClipTrav().ViewMatrix);
	updateOpacityInfos();
	updateLightingInfos();
	vxassert(ps->getScene());
	ps->setGrantedFaceCount(uint32(LoadBalancedFaceCount));
	ps->setBypassGlobalUserParamMask(_BypassGlobalUserParam);
	// Untouched parameters are not written, so the system keeps whatever values it has for them.
	// Clearing the bit makes each change go out once.
	for (uint32 k = 0; k < MaxPSUserParam; ++k)
		if (isTouched(PSParam0 + k))
		{
			ps->setUserParam(k, _UserParam[k].Value);
			clearFlag(PSParam0 + k);
		}
	// A ratio of 0.5 and a scene time of 0.04 give a step of 0.02. With the automatic mode off,
	// _EllapsedTime is used as it was set.
	if (_AutoGetEllapsedTime && scene)
		_EllapsedTime = _EllapsedTimeRatio * scene->getEllapsedTime();
	if (_EditionMode)
		pss->getProcessOrder().clear();
	ps->step(PSMotion, _EllapsedTime, *pss, *this);
}

// ---------------------------------------------------------------------------------------------
// Traversals

void CParticleSystemModel::updateWorldMatrixRecurs()
{
	CTransform::updateWorldMatrixRecurs();
	const bool shown = isHrcVisible();
	// The system hears about changes of visibility, not about each update. The new state is
	// recorded even without a system.
	if (shown == _LastVisibility)
		return;
	if (_ParticleSystem)
		_ParticleSystem->onShow(shown);
	_LastVisibility = shown;
}

void CParticleSystemModel::insertInVisibleList()
{
	// Several paths of traverseClip lead here, and the flag keeps the model from being listed
	// twice in a traversal. It is reset when the clip date changes.
	if (_InsertedInVisibleList)
		return;
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	if (!scene)
		return;
	setClipVisible(true);
	_InsertedInVisibleList = true;
	scene->getClipTrav().addVisibleModel(this);
	scene->getLoadBalancingTrav().addVisibleModel(this);
	if (getAncestorSkeletonModel())
		return;
	if (getStateFlag(IsFinalLightable))
		scene->getLightTrav().addLightedModel(this);
	scene->getAnimDetailTrav().addVisibleModel(this);
}

// Decides whether the model is visible in this traversal. Being inserted and being _ClipVisible
// are separate: an inserted model that is not _ClipVisible can still reach traverseAnimDetail,
// which may then drop its system.
void CParticleSystemModel::traverseClip()
{
	// Children come first, so the early returns below cannot cut them off.
	for (uint32 i = 0; i < clipGetNumChildren(); ++i)
		clipGetChild(i)->traverseClip();
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	if (!scene || !isHrcVisible() || _Invalidated)
		return;
	CClipTrav& clipTrav = scene->getClipTrav();
	// A new date marks the first visit of this traversal and clears the previous results. On a
	// later visit with the same date, a model already found visible returns just below.
	if (clipTrav.CurrentDate != _LastClipDate)
	{
		_InsertedInVisibleList = false;
		_ClipVisible = false;
		_LastClipDate = clipTrav.CurrentDate;
		setClipVisible(false);
	}
	if (_ClipVisible)
		return;

	if (CParticleSystem* ps = _ParticleSystem)
	{
		// Comes before any insertion, so a finished system is not listed for this traversal.
		if (checkDestroyCondition(ps))
			return;
		// The type can change while the system lives, so the registration for permanent animation
		// is brought in line with it here.
		if (int(ps->getAnimType()) != _AnimType)
		{
			CParticleSystemManager* m = getManager();
			if (_AnimType == CParticleSystem::AnimAlways && _AnimatedModelHandle.Valid && m)
				m->removePermanentlyAnimatedSystem(_AnimatedModelHandle);
			_AnimType = int(ps->getAnimType());
			if (_AnimType == CParticleSystem::AnimAlways && m)
				_AnimatedModelHandle = m->addPermanentlyAnimatedSystem(this);
		}
	}

	if ((scene->getFilterRenderFlags() & getRenderFilterType()) == 0)
	{
		setClipVisible(false);
		return;
	}

	CParticleSystemShape* pss = getPSShape();
	// Reads pss without a test, so callers check it first.
	auto outOfRange = [&](const VXMISC::CVector& pos)
	{
		const float maxDist = pss->getMaxViewDist();
		if (distToViewer2(pos) <= maxDist * maxDist)
			return false;
		setClipVisible(false);
		// There is no system at this point and invalidate() would do nothing, so the model is
		// marked directly.
		if (pss->getRemoveModelWhenOutOfRange())
			markInvalidated();
		return true;
	};

	if (CSkeletonModel* skel = getAncestorSkeletonModel())
	{
		// Under a skeleton, visibility follows the skeleton and no box is tested. If the skeleton
		// is shown as a lod character, the model is hidden unless it is forced to stay.
		bool visible = skel->isClipVisible();
		if (visible && _FatherSkeletonModel && _FatherSkeletonModel->isDisplayedAsLodCharacter() &&
		    !getForceCLodSticked())
			visible = false;
		if (visible)
		{
			insertInVisibleList();
			_ClipVisible = true;
			return;
		}
		if (!_ParticleSystem)
		{
			vxassert(pss);
			if (pss)
				outOfRange(skel->getWorldMatrix().getPos());
			return;
		}
		if (!_EditionMode)
			insertInVisibleList();
		return;
	}

	const CMatrix& wm = getWorldMatrix();
	// Without a system there is no live box, so the shape's distance limit and its stored box, or
	// just the origin, decide whether building one is worthwhile.
	if (!_ParticleSystem)
	{
		vxassert(pss);
		if (!pss || outOfRange(wm.getPos()))
			return;
		if (pss->getUsePrecomputedBBox())
		{
			VXMISC::CAABBox box;
			pss->getAABBox(box);
			for (const VXMISC::CPlane& plane : clipTrav.WorldPlanes)
				if (!box.clipBack(plane * wm))
				{
					// Inserted without setting _ClipVisible, so outside edition mode
					// traverseAnimDetail returns before building a system.
					insertInVisibleList();
					return;
				}
		}
		else
		{
			// Only the origin is tested: cheap, and the system is built once inside.
			for (const VXMISC::CPlane& plane : clipTrav.WorldPlanes)
				if ((plane * wm).d > 0.f)
				{
					// The d of a plane brought into the model's space is its value at the model's
					// origin: a plane at x=10 facing +x and a model at x=12 give 2, which is
					// outside.
					insertInVisibleList();
					return;
				}
		}
		insertInVisibleList();
		_ClipVisible = true;
		return;
	}

	CParticleSystem* ps = _ParticleSystem;
	if (_EditionMode)
	{
		vxassert(pss);
		// In edition mode the limit comes from the system itself, not from the shape. Outside it,
		// the distance of a live system is checked by refreshRscDeletion.
		const float maxDist = ps->getMaxViewDist();
		if (distToViewer2(wm.getPos()) > maxDist * maxDist)
			return;
	}
	if (checkAgainstPyramid(clipTrav.WorldPlanes))
	{
		insertInVisibleList();
		_ClipVisible = true;
	}
	else if (!_EditionMode)
		insertInVisibleList();
}

void CParticleSystemModel::traverseAnimDetail()
{
	CTransform::traverseAnimDetail();
	if (!isHrcVisible() || _Invalidated || Visibility == Hide)
		return;
	CParticleSystemShape* pss = getPSShape();
	if (!pss)
		return;
	// An unseen model gets no step here. Its system is kept unless the shape asks for removal when
	// not visible.
	if (!_EditionMode && !_ClipVisible)
	{
		if (pss->getRemoveRscWhenNotVisible())
		{
			if (pss->getRemoveModelWhenOutOfRange())
				invalidate();
			else
				releasePS();
		}
		return;
	}
	// Turning the trigger off drops the system; turning it on again builds a new one that receives
	// the stored parameters.
	if (!_EditionMode && !_TriggerAnimatedValue.Value)
	{
		releasePS();
		return;
	}
	if (!_ParticleSystem)
	{
		vxassert(_Scene);
		// The system is first built here, once the model is known to be visible, and the shape may
		// still give none.
		reallocRsc();
		if (!_ParticleSystem)
			return;
	}
	CParticleSystem* ps = _ParticleSystem;
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	if (_ClipVisible || ps->getAnimType() == CParticleSystem::AnimInCluster)
	{
		const sint64 date = scene ? sint64(scene->getClipTrav().CurrentDate) : 0;
		// A shared system is animated once per traversal, by the first of its models.
		const bool animate = !(ps->isSharingEnabled() && ps->getLastAnimDate() == date);
		// If two models share a system at date 7, the first finds an older date and steps it, and
		// the second finds 7 and skips.
		ps->setLastAnimDate(date);
		if (animate && ps->getAnimType() != CParticleSystem::AnimAlways)
			doAnimate();
	}
	if (_ClipVisible && scene)
		scene->getRenderTrav().addRenderModel(this);
}

void CParticleSystemModel::traverseRender()
{
	CParticleSystem* ps = _ParticleSystem;
	if (!ps)
		return;
	if (getStateFlag(IsLightable))
	{
		CScene* scene = _Scene ? _Scene : getOwnerScene();
		vxassert(scene);
		const CLightContribution& lc = getLightContribution();
		CRGBA result(0, 0, 0, 255);
		// The light list ends at the first null entry or at the maximum. The whole system gets one
		// summed colour, set before the base class call that renders.
		for (uint32 k = 0; k < VX3D_MAX_LIGHT_CONTRIBUTION && lc.PointLight[k]; ++k)
		{
			CRGBA c;
			c.modulateByFactor(lc.PointLight[k]->getDiffuse(), lc.AttFactor[k]);
			result.add(result, c);
		}
		if (scene)
		{
			CRGBA sun;
			sun.modulateByFactor(scene->getSunDiffuse(), lc.SunContribution);
			result.add(result, sun);
			sun.modulateByFactor(scene->getSunAmbient(), lc.SunContribution);
			result.add(result, sun);
		}
		ps->setLightingColor(result);
	}
	CTransformShape::traverseRender();
}

void CParticleSystemModel::getAABBox(CAABBox& bbox) const
{
	// The live box is the most exact; without a system the shape's box stands in, and without a
	// shape of the right type the base class answers.
	if (_ParticleSystem)
	{
		_ParticleSystem->computeBBox(bbox);
		return;
	}
	if (CParticleSystemShape* pss = getPSShape())
		pss->getAABBox(bbox);
	else
		CTransformShape::getAABBox(bbox);
}

float CParticleSystemModel::getNumTriangles(float distance)
{
	// A model not listed in this traversal asks for no faces, so it takes no share in load
	// balancing.
	if (!_ParticleSystem || !_InsertedInVisibleList)
		return 0.f;
	return _ParticleSystem->getWantedFaceCount(distance);
}

} // namespace VX3D
