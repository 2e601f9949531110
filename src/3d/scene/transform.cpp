/*
 * Implements the base scene node: its links to parents and sons, its flags, and the steps it goes
 * through each frame. update() copies the transform into a dated local matrix, updateWorld()
 * combines it with the parent's, and traverseClip() decides visibility and hands visible models to
 * the light, animation, load balancing and render passes. Comparing dates lets unchanged models
 * skip the matrix work. A model below a skeleton takes another path: updateWorld() leaves its
 * world matrix alone, and updateWorldMatrixFromFather() derives it from a bone, the skeleton or
 * the parent. Lighting is cached in _LightContribution and recomputed when a flag asks for it.
 */
#include "vyx/3d/transform.h"

#include <cmath>

#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/track.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// A marker with all bits set, not the address of a group. setClusterSystem turns it into a flag
// and getClusterSystem can return it, so callers must compare against it before following the
// pointer.
CInstanceGroup* const CTransform::AutoClusterSystem = reinterpret_cast<CInstanceGroup*>(~uintptr_t(0));

namespace
{

// The default tracks of the five transform values.
struct CTransformDefaultTracks
{
	CTrackDefaultVector Pos, RotEuler, Scale, Pivot;
	CTrackDefaultQuat RotQuat;
	CTransformDefaultTracks()
	{
		Pos.setDefaultValue(CVector::Zero);
		RotEuler.setDefaultValue(CVector::Zero);
		RotQuat.setDefaultValue(VXMISC::CQuat::Identity);
		Scale.setDefaultValue(CVector(1, 1, 1));
		Pivot.setDefaultValue(CVector::Zero);
	}
};

CTransformDefaultTracks& defaultTracks()
{
	// One set of tracks is built on first use and shared by every transform, so changing a value
	// through getDefaultTrack would change the default of all of them.
	static CTransformDefaultTracks tracks;
	return tracks;
}

} // namespace

void CTransform::registerBasic()
{
	CScene::registerModel(TransformClassId, CClassId::Null, CTransform::creator);
}

// Starting dirty makes the first updateLocalMatrix fill the local matrix, its date and the local
// visibility.
CTransform::CTransform() : _ForceCLodSticked(false), _TransformDirty(true), _SupportFastIntersect(false) {}

CTransform::~CTransform()
{
	if (_FatherSkeletonModel)
	{
		// Skinned classes detach themselves from their skeleton before this runs; one that did not
		// still leaves the skeleton's lists.
		if (getStateFlag(IsSkinned))
		{
			vxstop;
			_FatherSkeletonModel->forgetSon(this);
		}
		else
			_FatherSkeletonModel->detachSkeletonSon(this);
	}
	_FatherSkeletonModel = nullptr;

	resetLighting();
	if (_OwnerScene)
		_OwnerScene->getLightTrav().LightingManager.eraseStaticLightedModel(this);

	// The mixer is killed only when this model owns it, which IsDeleteChannelMixer records.
	// Otherwise the reference is just dropped.
	if (getStateFlag(IsDeleteChannelMixer))
		_ChannelMixer.kill();
	_ChannelMixer = nullptr;

	unlinkFromUpdateList();

	if (_OwnerScene && canCastShadowMap())
		_OwnerScene->unregisterShadowCasterToList(this);

	// The entry is set to null instead of being removed, so the indices that other models hold
	// into the visible list stay right. Code that walks the list after this has to accept null
	// entries.
	if (_IndexInVisibleList >= 0 && _OwnerScene)
	{
		CClipTrav& clipTrav = _OwnerScene->getClipTrav();
		vxassert(_IndexInVisibleList < (sint)clipTrav._CurrentNumVisibleModels);
		// Only an entry inside the list is cleared.
		if (_IndexInVisibleList < sint32(clipTrav._CurrentNumVisibleModels) &&
		    uint32(_IndexInVisibleList) < clipTrav._VisibleList.size())
			clipTrav._VisibleList[_IndexInVisibleList] = nullptr;
		_IndexInVisibleList = -1;
	}

	// Cleared first because hrcUnlink asserts that the flag is off.
	setStateFlag(ForceClipRoot, false);
	hrcUnlink();
	clipUnlinkFromAll();
	// Each call takes the son out of _HrcSons, so the loop takes the first entry until none is
	// left instead of advancing an iterator over a changing list.
	while (_HrcSons.size())
		(*_HrcSons.begin())->hrcUnlink();
	while (_ClipSons.size())
		clipDelChild(*_ClipSons.begin());

	vxassert(_HrcSons.empty());
	vxassert(_HrcParent==NULL);
	vxassert(_ClipSons.empty());
	vxassert(_ClipParents.empty());
}

ITrack* CTransform::getDefaultTrack(uint32 valueId)
{
	CTransformDefaultTracks& t = defaultTracks();
	switch (valueId)
	{
		case PosValueId:
			return &t.Pos;
		case RotEulerValueId:
			return &t.RotEuler;
		case RotQuatValueId:
			return &t.RotQuat;
		case ScaleValueId:
			return &t.Scale;
		case PivotValueId:
			return &t.Pivot;
		default:
			vxstop;
			return nullptr;
	}
}

void CTransform::dirtSkinRenderLists()
{
	if (!getStateFlag(IsSkinned))
		return;
	vxassert(_FatherSkeletonModel);
	if (_FatherSkeletonModel)
		_FatherSkeletonModel->dirtSkinRenderListsOfSkeleton();
}

void CTransform::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	// An owned mixer is killed before it is replaced, and the ownership flag goes with it.
	// Registering the same mixer again keeps both.
	if (getStateFlag(IsDeleteChannelMixer) && _ChannelMixer != chanMixer)
	{
		_ChannelMixer.kill();
		setStateFlag(IsDeleteChannelMixer, false);
	}
	_ChannelMixer = chanMixer;
	// Kept in step with setIsForceAnimDetail: the model is detailable with a mixer or when forced,
	// so passing a null mixer does not clear a forced flag.
	setStateFlag(IsAnimDetailable, _ChannelMixer != nullptr || getStateFlag(IsForceAnimDetail));
	dirtSkinRenderLists();
	if (!chanMixer)
		return;
	for (uint32 id = PosValueId; id <= PivotValueId; ++id)
		addValue(chanMixer, id, 0, prefix, false);
}

void CTransform::initModel()
{
	if (_OwnerScene)
		_LoadBalancingGroup = _OwnerScene->getLoadBalancingTrav().getDefaultGroup();
}

void CTransform::getAABBox(CAABBox& bbox) const
{
	// The base box is a point at the local origin. With it, traverseLight measures light
	// attenuation from the model's position.
	bbox.setCenter(CVector::Zero);
	bbox.setHalfSize(CVector::Zero);
}

void CTransform::getReceiverBBox(CAABBox& bbox)
{
	bbox.setCenter(CVector::Zero);
	bbox.setHalfSize(CVector::Zero);
}

// Visibility and flags.

void CTransform::show()
{
	if (Visibility != Show)
	{
		// updateLocalMatrix copies Visibility into _LocalVis only when the transform is dirty, so
		// without this the change would not reach updateWorld.
		_TransformDirty = true;
		Visibility = Show;
	}
	dirtSkinRenderLists();
}

void CTransform::hide()
{
	if (Visibility != Hide)
	{
		_TransformDirty = true;
		Visibility = Hide;
	}
	dirtSkinRenderLists();
}

void CTransform::heritVisibility()
{
	if (Visibility != Herit)
	{
		_TransformDirty = true;
		Visibility = Herit;
	}
	dirtSkinRenderLists();
}

void CTransform::setTransparency(bool v)
{
	// The flag is compared with zero before it meets the bool, so any non-zero flag value counts
	// as true. An unchanged state returns early and spares the skeleton a rebuild of its lists.
	if ((getStateFlag(IsTransparent) != 0) == v)
		return;
	setStateFlag(IsTransparent, v);
	dirtSkinRenderLists();
}

void CTransform::setOpacity(bool v)
{
	if ((getStateFlag(IsOpaque) != 0) == v)
		return;
	setStateFlag(IsOpaque, v);
	dirtSkinRenderLists();
}

void CTransform::setIsLightable(bool v)
{
	setStateFlag(IsLightable, v);
	// The final flag is the AND of the two requests, and both setters recompute it. A lightable
	// model that the user switched off stays unlit until both are true, whichever setter is called
	// last.
	setStateFlag(IsFinalLightable, getStateFlag(IsLightable) && getStateFlag(IsUserLightable));
}

void CTransform::setUserLightable(bool v)
{
	setStateFlag(IsUserLightable, v);
	setStateFlag(IsFinalLightable, getStateFlag(IsLightable) && getStateFlag(IsUserLightable));
}

void CTransform::setIsForceAnimDetail(bool v)
{
	setStateFlag(IsForceAnimDetail, v);
	setStateFlag(IsAnimDetailable, _ChannelMixer != nullptr || getStateFlag(IsForceAnimDetail));
	dirtSkinRenderLists();
}

// Hierarchy.

void CTransform::hrcLinkSon(CTransform* son)
{
	// A son in any freezing state is refused, including one that is only requested, and linking to
	// the current parent again does nothing.
	if (!son || son->_FreezeHRCState != FreezeHRCStateDisabled || son->_HrcParent == this)
		return;
	son->hrcUnlink();
	_HrcSons.insert(son, &son->_HrcNode);
	son->_HrcParent = this;
	son->_HrcParentUnfreeze = this;
	// A date of -1 is older than any local date, so the next updateWorld rebuilds the world matrix
	// even if neither matrix changed.
	son->_WorldDate = -1;
}

void CTransform::hrcUnlink()
{
	if (!_HrcParent)
		return;
	vxassert(!getStateFlag(ForceClipRoot));
	_HrcNode.unlink();
	_HrcParent = nullptr;
	_HrcParentUnfreeze = nullptr;
	_WorldDate = -1;
}

CTransform* CTransform::hrcGetChild(uint32 index) const
{
	vxassert(index < _HrcSons.size());
	if (index >= _HrcSons.size())
		return nullptr;
	return const_cast<CFastPtrList<CTransform>&>(_HrcSons).begin()[index];
}

// Clip graph.

void CTransform::clipAddChild(CTransform* son)
{
	if (!son || son->clipHasParent(this))
		return;
	// A model can have several clip parents, so each link needs a list node of its own. The link
	// belongs to the son's _ClipParents and is deleted in clipDelFromParent.
	CClipNode* link = new CClipNode;
	link->Parent = this;
	son->_ClipParents.push_back(link);
	_ClipSons.insert(son, &link->ClipNode);
}

void CTransform::clipDelChild(CTransform* son)
{
	if (son)
		son->clipDelFromParent(this);
}

void CTransform::clipUnlinkFromAll()
{
	while (!_ClipParents.empty())
		clipDelFromParent(_ClipParents.front()->Parent);
}

CTransform* CTransform::clipGetParent(uint32 index) const
{
	vxassert(index < _ClipParents.size());
	if (index >= _ClipParents.size())
		return nullptr;
	return _ClipParents[index]->Parent;
}

CTransform* CTransform::clipGetChild(uint32 index) const
{
	vxassert(index < _ClipSons.size());
	if (index >= _ClipSons.size())
		return nullptr;
	return const_cast<CFastPtrList<CTransform>&>(_ClipSons).begin()[index];
}

bool CTransform::clipHasParent(CTransform* parent) const
{
	for (const CClipNode* link : _ClipParents)
		if (link->Parent == parent)
			return true;
	return false;
}

void CTransform::clipDelFromParent(CTransform* parent)
{
	for (size_t i = 0; i < _ClipParents.size(); ++i)
	{
		if (_ClipParents[i]->Parent != parent)
			continue;
		CClipNode* link = _ClipParents[i];
		link->ClipNode.unlink();
		// The last link fills the gap, so the order is not kept: removing the first of parents 10,
		// 20, 30 leaves 30, 20. Indices given to clipGetParent are stale after a removal.
		_ClipParents[i] = _ClipParents.back();
		_ClipParents.pop_back();
		delete link;
		return;
	}
}

// Freezing.

void CTransform::freeze()
{
	// update() must come first, because updateLocalMatrix clears _Frozen when the transform is
	// dirty.
	update();
	_Frozen = true;
}

void CTransform::freezeHRC()
{
	if (_FreezeHRCState != FreezeHRCStateDisabled)
		return;
	// This only files the request; update() carries it out over two calls. Marking the transform
	// dirty makes the next one store a fresh local matrix first.
	_FreezeHRCState = FreezeHRCStateRequest;
	setStateFlag(QuadGridClipEnabled, true);
	if (!_Frozen)
		_TransformDirty = true;
}

void CTransform::unfreezeHRC()
{
	if (_FreezeHRCState == FreezeHRCStateDisabled)
		return;
	if (_FreezeHRCState == FreezeHRCStateEnabled)
	{
		vxassert(_HrcParent == NULL);
		// The state has to be reset before linking, since hrcLinkSon refuses a son that is not in
		// the disabled state. Without a kept parent the model goes under the scene root.
		_FreezeHRCState = FreezeHRCStateDisabled;
		CTransform* parent = _HrcParentUnfreeze;
		if (parent)
			parent->hrcLinkSon(this);
		else if (_OwnerScene && _OwnerScene->getRoot())
			_OwnerScene->getRoot()->hrcLinkSon(this);
		linkToUpdateList();
		if (getStateFlag(IsFinalLightable) && _OwnerScene)
			_OwnerScene->getLightTrav().LightingManager.eraseStaticLightedModel(this);
	}
	else
		_FreezeHRCState = FreezeHRCStateDisabled;
	unlinkFromQuadCluster();
	setStateFlag(QuadGridClipEnabled, false);
}

// Update list.

void CTransform::linkToUpdateList()
{
	// The head of the list has no previous model, so a null _PrevModelToUpdate does not prove that
	// the model is unlinked. The comparison with the head settles it and prevents linking twice.
	if (!_OwnerScene || _PrevModelToUpdate || _OwnerScene->_UpdateModelList == this)
		return;
	_NextModelToUpdate = _OwnerScene->_UpdateModelList;
	if (_NextModelToUpdate)
		_NextModelToUpdate->_PrevModelToUpdate = this;
	_OwnerScene->_UpdateModelList = this;
}

void CTransform::unlinkFromUpdateList()
{
	if (!_OwnerScene || (!_PrevModelToUpdate && _OwnerScene->_UpdateModelList != this))
		return;
	if (_PrevModelToUpdate)
		_PrevModelToUpdate->_NextModelToUpdate = _NextModelToUpdate;
	else
		_OwnerScene->_UpdateModelList = _NextModelToUpdate;
	if (_NextModelToUpdate)
		_NextModelToUpdate->_PrevModelToUpdate = _PrevModelToUpdate;
	// Both links are cleared, and update() can get here while it freezes a model. A walk over the
	// list must therefore read the next model before it calls update().
	_PrevModelToUpdate = nullptr;
	_NextModelToUpdate = nullptr;
}

// Shadows and others.

void CTransform::enableCastShadowMap(bool state)
{
	bool wasOn = getStateFlag(IsFinalShadowMapCaster) != 0;
	// Without IsShadowMapCaster the request is refused and counts as off. The map is created or
	// deleted only when the final state changes.
	bool on = getStateFlag(IsShadowMapCaster) ? state : false;
	setStateFlag(IsFinalShadowMapCaster, on);
	if (!wasOn && on)
	{
		createShadowMap();
		vxassert(getShadowMap());
		if (_OwnerScene)
			_OwnerScene->registerShadowCasterToList(this);
	}
	else if (wasOn && !on)
	{
		// The model leaves the scene's caster list before its map is deleted, so the list does not
		// hold a caster without a map.
		if (_OwnerScene)
			_OwnerScene->unregisterShadowCasterToList(this);
		deleteShadowMap();
	}
}

void CTransform::setShadowMapDirectionZThreshold(float zthre)
{
	// Clamps to [-1, 1], so 5 becomes 1 and -3 becomes -1. std::fmin returns the other operand for
	// a NaN, which therefore ends as 1.
	_ShadowMapDirectionZThreshold = std::fmax(-1.f, std::fmin(1.f, zthre));
}

void CTransform::setShadowMapMaxDepth(float depth)
{
	_ShadowMapMaxDepth = std::fmax(0.f, depth);
}

void CTransform::setClusterSystem(CInstanceGroup* clusterSystem)
{
	if (clusterSystem)
		vxassert(!getStateFlag(ForceClipRoot));
	if (clusterSystem == AutoClusterSystem)
	{
		_ClusterSystem = nullptr;
		setStateFlag(ClusterSystemAuto, true);
	}
	else
	{
		_ClusterSystem = clusterSystem;
		setStateFlag(ClusterSystemAuto, false);
	}
}

CInstanceGroup* CTransform::getClusterSystem()
{
	if (getStateFlag(ClusterSystemAuto))
		return AutoClusterSystem;
	return _ClusterSystem;
}

void CTransform::setForceClipRoot(bool forceClipRoot)
{
	if ((getStateFlag(ForceClipRoot) != 0) == forceClipRoot)
		return;
	if (forceClipRoot)
	{
		// A forced clip root hangs directly under the scene root and has no cluster system. The
		// flag is set after these steps because hrcUnlink asserts that it is off.
		hrcUnlink();
		if (_OwnerScene && _OwnerScene->getRoot())
			_OwnerScene->getRoot()->hrcLinkSon(this);
		setClusterSystem(nullptr);
	}
	setStateFlag(ForceClipRoot, forceClipRoot);
}

void CTransform::setLoadBalancingGroup(const std::string& group)
{
	if (_OwnerScene)
		_LoadBalancingGroup = _OwnerScene->getLoadBalancingTrav().getLoadBalancingGroup(group);
}

const std::string& CTransform::getLoadBalancingGroup() const
{
	// Static because the function returns a reference, which must outlive the call when there is
	// no group.
	static const std::string none;
	return _LoadBalancingGroup ? _LoadBalancingGroup->Name : none;
}

void CTransform::setMeanColor(CRGBA color)
{
	if (color != _MeanColor)
		_MeanColor = color;
}

// Frame steps.

void CTransform::update()
{
	// Freezing takes two updates: the first moves the request to ready, the second unlinks the
	// model. Whatever runs between them still finds the model in the hierarchy.
	if (_FreezeHRCState == FreezeHRCStateRequest)
		_FreezeHRCState = FreezeHRCStateReady;
	else if (_FreezeHRCState == FreezeHRCStateReady)
	{
		// Out of the hierarchy and the update list; the lighting now finds it in its static grids.
		// The parent is kept for unfreezing.
		CTransform* keptParent = _HrcParentUnfreeze;
		hrcUnlink();
		_HrcParentUnfreeze = keptParent;
		unlinkFromUpdateList();
		if (getStateFlag(IsFinalLightable) && _OwnerScene)
		{
			CLightingManager& lm = _OwnerScene->getLightTrav().LightingManager;
			// Erasing before inserting keeps a model that is already in the static grids from
			// being entered twice.
			lm.eraseStaticLightedModel(this);
			lm.insertStaticLightedModel(this);
		}
		_FreezeHRCState = FreezeHRCStateEnabled;
	}

	updateLocalMatrix();
}

void CTransform::updateLocalMatrix()
{
	// The matrix is rebuilt when its date moved on or, outside DirectMatrix mode, when one of the
	// separate values was touched.
	if (_LastTransformableMatrixDate < getMatrixDate() ||
	    (getTransformMode() != DirectMatrix && isTouched(SelfTouchedBit)))
	{
		updateMatrix();
		_LastTransformableMatrixDate = getMatrixDate();
		_TransformDirty = true;
	}

	if (_TransformDirty)
	{
		_LocalMatrix = getMatrix();
		_LastTransformableMatrixDate = getMatrixDate();
		_LocalVis = Visibility;
		// This date is what tells updateWorld that the local matrix is newer than the world
		// matrix.
		_LocalDate = _OwnerScene ? _OwnerScene->getHrcTrav().CurrentDate : 0;
		_Frozen = false;
		_TransformDirty = false;
	}
}

void CTransform::updateWorldMatrixRecurs()
{
	// The parent comes before its sons, because each son reads the parent's fresh world matrix,
	// date, visibility and ancestor skeleton.
	updateWorld();
	uint32 n = _HrcSons.size();
	CTransform** sons = _HrcSons.begin();
	for (uint32 i = 0; i < n; ++i)
		sons[i]->updateWorldMatrixRecurs();
}

void CTransform::updateWorld()
{
	const CMatrix* fatherWM;
	bool fatherVis;
	bool fatherChanged = false;
	if (_HrcParent)
	{
		fatherWM = &_HrcParent->_WorldMatrix;
		fatherVis = _HrcParent->_WorldVis;
		if (!_HrcParent->_Frozen && !_HrcParent->_DontUnfreezeChildren)
			_Frozen = false;
		// The parent's ancestor wins, so this is the outermost skeleton. For a sword sticked to a
		// rider who is sticked to a horse, the rider's ancestor is the horse and the sword gets
		// the horse too, not the rider.
		_AncestorSkeletonModel =
		    _HrcParent->_AncestorSkeletonModel ? _HrcParent->_AncestorSkeletonModel : _FatherSkeletonModel;
		fatherChanged = _HrcParent->_WorldDate > _WorldDate;
	}
	else
	{
		static const CMatrix identity;
		fatherWM = &identity;
		fatherVis = true;
		_AncestorSkeletonModel = nullptr;
	}

	// With a world date of 10, a parent dated 12 triggers a rebuild and the new date passes the
	// change on to the sons. Models below a skeleton are left out, since their matrix depends on
	// bones and is set by updateWorldMatrixFromFather.
	if ((_LocalDate > _WorldDate || fatherChanged) && !_AncestorSkeletonModel)
	{
		_WorldMatrix = *fatherWM;
		_WorldMatrix *= _LocalMatrix;
		_WorldDate = _OwnerScene ? _OwnerScene->getHrcTrav().CurrentDate : 0;
		if (!_Frozen && getStateFlag(IsTransformShape) && !getStateFlag(ForceClipRoot) && _OwnerScene)
			_OwnerScene->getHrcTrav()._MovingObjects.push_back(static_cast<CTransformShape*>(this));
	}

	if (!_LightContribution.FrozenStaticLightSetup && !_AncestorSkeletonModel && getStateFlag(IsFinalLightable))
		resetLighting();

	if (_LocalVis == Show)
		_WorldVis = true;
	else if (_LocalVis == Hide)
		_WorldVis = false;
	else
		_WorldVis = fatherVis;

	updateClipTravForAncestorSkeleton();
}

void CTransform::updateClipTravForAncestorSkeleton()
{
	if (!_OwnerScene)
		return;
	CTransform* skelRoot = reinterpret_cast<CTransform*>(_OwnerScene->getSonsOfAncestorSkeletonModelGroup());
	if (_AncestorSkeletonModel && !_ClipLinkedInSonsOfAncestorSkeletonModelGroup)
	{
		// All clip links are dropped, so the model is reached through the skeleton group alone.
		// The flag keeps this from being repeated on each pass.
		clipUnlinkFromAll();
		if (skelRoot)
			skelRoot->clipAddChild(this);
		_ClipLinkedInSonsOfAncestorSkeletonModelGroup = true;
	}
	else if (!_AncestorSkeletonModel && _ClipLinkedInSonsOfAncestorSkeletonModelGroup)
	{
		// The model returns to the root only when the group is its sole clip parent. Links made in
		// the meantime are left as they are.
		if (skelRoot && _ClipParents.size() == 1 && clipHasParent(skelRoot))
		{
			clipUnlinkFromAll();
			if (_OwnerScene->getRoot())
				_OwnerScene->getRoot()->clipAddChild(this);
		}
		_ClipLinkedInSonsOfAncestorSkeletonModelGroup = false;
	}
}

void CTransform::traverseClip()
{
	if (!_OwnerScene)
		return;
	CClipTrav& clipTrav = _OwnerScene->getClipTrav();
	// With several clip parents a model can be reached more than once in a pass. One already found
	// visible returns here, so it is not added to the lists twice.
	if (_ClipDate == clipTrav.CurrentDate && _Visible)
		return;
	_ClipDate = clipTrav.CurrentDate;
	_Visible = false;

	if (_WorldVis)
	{
		if (_AncestorSkeletonModel)
		{
			// The skeleton's clip visibility, but hidden with a father shown as a LOD character
			// unless sticked to stay shown with it.
			_Visible = _AncestorSkeletonModel->isClipVisible();
			if (_Visible && _FatherSkeletonModel && _FatherSkeletonModel->isDisplayedAsLodCharacter() &&
			    !_ForceCLodSticked)
				_Visible = false;
		}
		else if (_OwnerScene->getFilterRenderFlags() & _RenderFilterType)
			_Visible = getStateFlag(UserClipping) ? true : clip();
	}

	if (_Visible)
	{
		clipTrav.addVisibleModel(this);
		// A model below a skeleton is not added to the light and animation passes itself, but it
		// still joins load balancing and rendering.
		if (!_AncestorSkeletonModel)
		{
			if (getStateFlag(IsFinalLightable))
				_OwnerScene->getLightTrav().addLightedModel(this);
			if (getStateFlag(IsAnimDetailable))
				_OwnerScene->getAnimDetailTrav().addVisibleModel(this);
		}
		if (getStateFlag(IsLoadBalancable))
			_OwnerScene->getLoadBalancingTrav().addVisibleModel(this);
		if (getStateFlag(IsRenderable))
			_OwnerScene->getRenderTrav().addRenderModel(this);
	}

	uint32 n = _ClipSons.size();
	CTransform** sons = _ClipSons.begin();
	for (uint32 i = 0; i < n; ++i)
		sons[i]->traverseClip();
}

void CTransform::updateWorldMatrixFromFather()
{
	// A sticked model follows its skeleton even before a hierarchy pass found its ancestor.
	if (getStateFlag(IsSkinned) || (!_AncestorSkeletonModel && !_FatherSkeletonModel))
		return;
	if (_FatherSkeletonModel)
	{
		const CSkeletonModel* skel = _FatherSkeletonModel;
		if (getStateFlag(IsStickedToSpawnOrigin))
			_WorldMatrix.setMulMatrix(skel->getSpawnOriginMatrix(), _LocalMatrix);
		else if (_FatherBoneId < skel->Bones.size())
			_WorldMatrix.setMulMatrix(skel->Bones[_FatherBoneId].getWorldMatrix(), _LocalMatrix);
		else
			_WorldMatrix.setMulMatrix(skel->getWorldMatrix(), _LocalMatrix);
	}
	else if (_HrcParent)
		_WorldMatrix.setMulMatrix(_HrcParent->_WorldMatrix, _LocalMatrix);
	else
		_WorldMatrix = _LocalMatrix;
}

void CTransform::animDetailChannelMixer()
{
	CChannelMixer* mixer = _ChannelMixer;
	if (mixer && _OwnerScene)
		mixer->eval(true, _OwnerScene->getAnimDetailTrav().CurrentDate);
}

void CTransform::traverseAnimDetail()
{
	updateWorldMatrixFromFather();
	animDetailChannelMixer();
}

void CTransform::traverseLight()
{
	if (!getStateFlag(IsNeedUpdateLighting) || !_OwnerScene)
		return;
	if (getStateFlag(IsNeedUpdateFrozenStaticLightSetup))
	{
		CAABBox box;
		getAABBox(box);
		// The frozen lights are attenuated at the centre of the box in world space, so the world
		// matrix must be up to date before this step.
		CVector center = _WorldMatrix.mulPoint(box.getCenter());
		for (uint32 i = 0; i < _LightContribution.NumFrozenStaticLight; ++i)
		{
			CPointLight* pl = _LightContribution.PointLight[i];
			if (!pl)
				break;
			float dist = (pl->getPosition() - center).norm();
			// The attenuation is stored as a byte rounded down, so 0.5 gives 127 and 1 gives 255.
			_LightContribution.AttFactor[i] = uint8(std::floor(255.f * pl->computeLinearAttenuation(center, dist)));
		}
		setStateFlag(IsNeedUpdateFrozenStaticLightSetup, false);
	}
	_OwnerScene->getLightTrav().LightingManager.computeModelLightContributions(_OwnerScene->getSunAmbient(), this,
	                                                                           _LightContribution, _LogicInfo);
	setStateFlag(IsNeedUpdateLighting, false);
}

void CTransform::resetLighting()
{
	// A set flag means the lights were already released, so a second call must not remove the
	// model from them again.
	if (getStateFlag(IsNeedUpdateLighting))
		return;
	// Frozen lights fill the first slots and are skipped, because freezeStaticLightSetup stores
	// them without a TransformIterator. Only the slots after them are released, up to the first
	// null.
	uint32 start = _LightContribution.FrozenStaticLightSetup ? _LightContribution.NumFrozenStaticLight : 0;
	for (uint32 i = start; i < VX3D_MAX_LIGHT_CONTRIBUTION; ++i)
	{
		CPointLight* pl = _LightContribution.PointLight[i];
		if (!pl)
			break;
		pl->removeLightedModel(_LightContribution.TransformIterator[i]);
	}
	// The null ends the list right after the frozen lights. Without it, later loops would read the
	// released ones.
	if (start < VX3D_MAX_LIGHT_CONTRIBUTION)
		_LightContribution.PointLight[start] = nullptr;
	setStateFlag(IsNeedUpdateLighting, true);
}

void CTransform::freezeStaticLightSetup(CPointLight* pointLight[VX3D_MAX_LIGHT_CONTRIBUTION], uint numPointLights,
                                        uint8 sunContribution, CPointLight* frozenAmbientLight)
{
	vxassert(numPointLights <= VX3D_MAX_LIGHT_CONTRIBUTION);
	// At most six slots exist.
	if (numPointLights > VX3D_MAX_LIGHT_CONTRIBUTION)
		numPointLights = VX3D_MAX_LIGHT_CONTRIBUTION;
	// The old lights have to be released while the frozen count still describes the old slots.
	// Afterwards the slots are overwritten and their iterators no longer match.
	resetLighting();
	_LightContribution.FrozenStaticLightSetup = true;
	_LightContribution.NumFrozenStaticLight = uint8(numPointLights);
	_LightContribution.SunContribution = sunContribution;
	_LightContribution.FrozenAmbientLight = frozenAmbientLight;
	for (uint i = 0; i < numPointLights; ++i)
	{
		_LightContribution.PointLight[i] = pointLight[i];
		_LightContribution.Factor[i] = 255;
	}
	// The attenuation factors are left to traverseLight, which has the model's world position at
	// hand.
	setStateFlag(IsNeedUpdateFrozenStaticLightSetup, true);
	if (numPointLights < VX3D_MAX_LIGHT_CONTRIBUTION)
		_LightContribution.PointLight[numPointLights] = nullptr;
}

void CTransform::unfreezeStaticLightSetup()
{
	// Called while the setup still counts as frozen, so that the frozen lights are not asked to
	// remove a model they do not list.
	resetLighting();
	_LightContribution.FrozenStaticLightSetup = false;
	_LightContribution.NumFrozenStaticLight = 0;
	_LightContribution.FrozenAmbientLight = nullptr;
	_LightContribution.PointLight[0] = nullptr;
	setStateFlag(IsNeedUpdateFrozenStaticLightSetup, false);
}

void CTransform::forceCompute()
{
	// The bone or parent is computed first, since the world matrix at the end is a product of its
	// matrix and the local one that update() refreshes.
	if (_FatherSkeletonModel)
		_FatherSkeletonModel->forceComputeBone(_FatherBoneId);
	else if (_HrcParent)
		_HrcParent->forceCompute();
	update();
	updateWorldMatrixFromFather();
}

} // namespace VX3D
