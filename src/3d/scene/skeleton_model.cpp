/*
 * Keeps a skeleton's bones up to date and manages the models that hang on it. Skins and sticked
 * objects are the two kinds of sons: sticking one raises usage counts on a bone and its fathers,
 * and those counts, the bone LOD level and the LOD character state decide which bones are
 * computed. Changes only raise a dirty flag; traverseAnimDetail later rebuilds the list, evaluates
 * the channels, computes the listed bones and then passes on to the skins. The code relies on
 * fathers standing before their sons in Bones, so one forward pass finds each father ready.
 * forceComputeBone is the way round that cycle, for a caller that needs one bone at once.
 */
#include "vyx/3d/skeleton_model.h"

#include <algorithm>

#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/track.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The spawn script's default: one empty text for every skeleton.
CTrackDefaultString& emptyStringTrack()
{
	// Built on the first call, so a caller that runs before this file's own globals are set up
	// still gets a constructed track.
	static CTrackDefaultString track;
	return track;
}

// Loaded with the library, as every skeleton shares it.
[[maybe_unused]] const CTrackDefaultString& EmptyStringTrackAtLoad = emptyStringTrack();

// Bounds the father walks in forceComputeBone, where it also sizes an array on the stack. A longer
// chain is cut at the root end, since the walk starts from the followed bone.
constexpr uint32 MaxNumBones = 256;

// Calls f on bone i, then on each father up to the root. Fathers come first in the list, so the
// walk ends; the step count guards a bad list.
template <class F> void forBoneAndFathers(const std::vector<CBone>& bones, uint i, F&& f)
{
	for (size_t steps = 0; steps <= bones.size(); ++steps)
	{
		// f runs before the range check, so an index past the list still reaches it once. The
		// callback must check the index itself, as usageCounter does.
		f(i);
		if (i >= bones.size())
			return;
		const sint32 father = bones[i].getFatherId();
		if (father < 0)
			return;
		i = uint(father);
	}
}

} // namespace

void CSkeletonModel::registerBasic()
{
	CScene::registerModel(SkeletonModelClassId, TransformShapeClassId, CSkeletonModel::creator);
}

CSkeletonModel::CSkeletonModel()
{
	IAnimatable::resize(AnimValueLast);
	setIsSkeleton(true);
	setOpacity(true);
	setTransparency(false);
	setIsForceAnimDetail(true);
	setIsLoadbalancable(true);
	setIsLightable(true);
	setIsRenderable(true);
	setRenderFilterType(0x100);
	setStateFlag(IsShadowMapCaster, true);
	setDefaultLevelDetail();
}

CSkeletonModel::~CSkeletonModel()
{
	if (_OwnerScene)
	{
		// Also when the text was emptied but not yet followed: what it spawned goes.
		_SpawnScriptValue.Value.clear();
		_SpawnScript.reset(_OwnerScene);
		if (_InSceneList)
			_OwnerScene->eraseSkeletonModelToList(_SceneListPos);
		_InSceneList = false;
	}

	// Each detach erases from the set, so the loop takes the first element again instead of
	// holding an iterator. It ends because every model in the set names this skeleton as its
	// father; detachSkeletonSon erases nothing for any other.
	while (!_SkinnedSons.empty())
		detachSkeletonSon(*_SkinnedSons.begin());
	while (!_StickedSons.empty())
		detachSkeletonSon(*_StickedSons.begin());
	// Comes while _OwnerScene is still set: the LOD character instance is given back through the
	// scene's manager.
	setCLodShapeId(-1);
	deleteShadowMap();
}

void CSkeletonModel::initModel()
{
	if (_OwnerScene)
	{
		// The position is kept so the destructor can erase this entry; it means something only
		// while _InSceneList is true.
		_SceneListPos = _OwnerScene->appendSkeletonModelToList(this);
		_InSceneList = true;
	}
	CTransformShape::initModel();
}

IAnimatedValue* CSkeletonModel::getValue(uint32 valueId)
{
	if (valueId == SpawnScriptValue)
		return &_SpawnScriptValue;
	return CTransformShape::getValue(valueId);
}

const char* CSkeletonModel::getValueName(uint32 valueId) const
{
	if (valueId == SpawnScriptValue)
		return "spawn_script";
	return CTransformShape::getValueName(valueId);
}

ITrack* CSkeletonModel::getDefaultTrack(uint32 valueId)
{
	if (valueId == SpawnScriptValue)
		return &emptyStringTrack();
	return CTransformShape::getDefaultTrack(valueId);
}

void CSkeletonModel::registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix)
{
	// Without a mixer the id becomes -1, which rebuildComputedBoneList reads as no script channel
	// to switch.
	_SpawnScriptChannelId = chanMixer ? addValue(chanMixer, SpawnScriptValue, OwnerBit, prefix, true) : -1;
	CTransformShape::registerToChannelMixer(chanMixer, prefix);
	// Each bone gets its own name added to the prefix: with prefix "a." and a bone named "Hand",
	// it registers under "a.Hand.".
	if (chanMixer)
		for (CBone& bone : Bones)
			bone.registerToChannelMixer(chanMixer, prefix + bone.getBoneName() + ".");
	// The channels to enable follow the usage again.
	_ComputedBonesDirty = true;
}

// Bones.

sint32 CSkeletonModel::getBoneIdByName(const std::string& name) const
{
	// A null or foreign shape gives a null pointer here, and the search falls back to the bones
	// themselves, where the first of several equal names wins.
	const auto* shape = dynamic_cast<const CSkeletonShape*>(static_cast<const IShape*>(Shape));
	if (shape)
		return shape->getBoneIdByName(name);
	// A skeleton built by hand has no shape: its bones' own names.
	for (size_t i = 0; i < Bones.size(); ++i)
		if (Bones[i].getBoneName() == name)
			return sint32(i);
	return -1;
}

// Needs Bones to be filled already, and drops the counts held so far, so it belongs before any son
// is sticked or skin usage is counted.
void CSkeletonModel::resetBoneUsage()
{
	_BoneUsage.assign(Bones.size(), CBoneUsageRecord());
	// Until the first rebuild each bone stands for itself.
	for (uint32 i = 0; i < _BoneUsage.size(); ++i)
		_BoneUsage[i].SkinMatrixBone = i;
	_ComputedBones.clear();
	_ComputedBones.reserve(Bones.size());
	// The empty list counts as up to date: nothing is computed until a count, the LOD level or the
	// display mode changes.
	_ComputedBonesDirty = false;
	_CurrentBoneLod = 0;
	_BoneLodBlend = 1.f;
	// The inverse of the blend distance, so 2 means that blending covers the last 0.5 units before
	// the next level.
	_BoneLodBlendMultiplier = 2.f;
}

// Gives null for an index past the records, which the callers take as nothing to do. A type other
// than the first two falls to the LOD character counter.
uint16* CSkeletonModel::usageCounter(uint i, TBoneUsageType usageType)
{
	vxassert(i<_BoneUsage.size());
	if (i >= _BoneUsage.size())
		return nullptr;
	CBoneUsageRecord& r = _BoneUsage[i];
	if (usageType == UsedBySkin)
		return &r.SkinUsage;
	if (usageType == UsedBySticked)
		return &r.StickUsage;
	return &r.CLodStickUsage;
}

void CSkeletonModel::incBoneUsage(uint i, TBoneUsageType usageType)
{
	uint16* usagePtr = usageCounter(i, usageType);
	if (!usagePtr)
		return;
	vxassert(*usagePtr<65535);
	// A full counter stays at 65535. Wrapping to 0 would make a bone in use look unused.
	if (*usagePtr == 65535)
		return;
	// Only the step from 0 to 1 can change which bones are needed; going from 1 to 2 leaves the
	// list valid.
	if ((*usagePtr)++ == 0)
		_ComputedBonesDirty = true;
}

void CSkeletonModel::decBoneUsage(uint i, TBoneUsageType usageType)
{
	uint16* usagePtr = usageCounter(i, usageType);
	if (!usagePtr)
		return;
	vxassert(*usagePtr>0);
	// Stops at 0, as an unsigned count would otherwise wrap to 65535 and keep the bone computed.
	if (*usagePtr == 0)
		return;
	if (--(*usagePtr) == 0)
		_ComputedBonesDirty = true;
}

// The fathers are counted too, because a bone's matrix is built on its father's. Sticking to bone
// 5 with fathers 2 and 0 adds one to all three.
void CSkeletonModel::incBoneUsageAndFathers(uint i, bool forceCLod)
{
	const TBoneUsageType kind = forceCLod ? UsedByCLodSticked : UsedBySticked;
	forBoneAndFathers(Bones, i, [&](uint bone) { incBoneUsage(bone, kind); });
}

// Must get the same bone and forceCLod as the matching increment, or one counter stays raised
// while another is lowered.
void CSkeletonModel::decBoneUsageAndFathers(uint i, bool forceCLod)
{
	const TBoneUsageType kind = forceCLod ? UsedByCLodSticked : UsedBySticked;
	forBoneAndFathers(Bones, i, [&](uint bone) { decBoneUsage(bone, kind); });
}

uint16 CSkeletonModel::getBoneUsage(uint i, TBoneUsageType usageType) const
{
	if (i >= _BoneUsage.size())
		return 0;
	const CBoneUsageRecord& r = _BoneUsage[i];
	if (usageType == UsedBySkin)
		return r.SkinUsage;
	if (usageType == UsedBySticked)
		return r.StickUsage;
	return r.CLodStickUsage;
}

void CSkeletonModel::flagBoneAndParents(uint32 boneId, std::vector<bool>& boneUsage) const
{
	vxassert(boneUsage.size()==Bones.size());
	vxassert(boneId<Bones.size());
	// Walks up at most once per bone, whatever the parent links say.
	for (size_t steps = 0; boneId < Bones.size() && boneId < boneUsage.size() && steps < Bones.size(); ++steps)
	{
		boneUsage[boneId] = true;
		sint32 father = Bones[boneId].getFatherId();
		if (father < 0)
			break;
		boneId = uint32(father);
	}
}

// Both results run parallel to bonesName. A missing bone gets id -1, so the caller can tell, but
// remap 0, so the remap still names a bone on any skeleton that has one.
void CSkeletonModel::remapSkinBones(const std::vector<std::string>& bonesName, std::vector<sint32>& bonesId,
                                    std::vector<uint32>& remap) const
{
	bonesId.resize(bonesName.size());
	remap.resize(bonesName.size());
	for (size_t i = 0; i < bonesName.size(); ++i)
	{
		const sint32 id = getBoneIdByName(bonesName[i]);
		bonesId[i] = id;
		if (id < 0)
		{
			vxwarning("Bone %s not found in the skeleton.", bonesName[i].c_str());
			remap[i] = 0;
		}
		else
			remap[i] = uint32(id);
	}
}

// A bone that is switched off answers with the matrix of its nearest computed ancestor, as
// recorded by the last rebuild, so its vertices follow that ancestor instead of a stale matrix.
const CMatrix& CSkeletonModel::getBoneSkinMatrix(uint boneId) const
{
	vxassert(boneId < Bones.size());
	static const CMatrix identity;
	if (boneId >= Bones.size())
		return identity;
	uint32 use = boneId < _BoneUsage.size() ? _BoneUsage[boneId].SkinMatrixBone : boneId;
	if (use >= Bones.size())
		use = boneId;
	return Bones[use].getBoneSkinMatrix();
}

// ComputeNow dates from the last rebuild, so a usage change made since then does not show here
// yet.
bool CSkeletonModel::isBoneComputedNow(uint boneId) const
{
	if (boneId >= _BoneUsage.size())
		return false;
	return _BoneUsage[boneId].ComputeNow != 0 && isClipVisible();
}

void CSkeletonModel::setBoneController(uint boneId, IBoneController* ctrl)
{
	if (boneId < Bones.size())
		Bones[boneId].setBoneController(ctrl);
}

IBoneController* CSkeletonModel::getBoneController(uint boneId) const
{
	return boneId < Bones.size() ? Bones[boneId].getBoneController() : nullptr;
}

// Stored as an inverse to spare a division per frame: 4 is kept as 0.25. Zero and negative
// distances are kept as 0, which switches blending off and is tested before each use.
void CSkeletonModel::setBoneLodBlendDistance(float d)
{
	d = std::max(d, 0.f);
	_BoneLodBlendMultiplier = d == 0.f ? 0.f : 1.f / d;
}

float CSkeletonModel::getBoneLodBlendDistance() const
{
	return _BoneLodBlendMultiplier == 0.f ? 0.f : 1.f / _BoneLodBlendMultiplier;
}

// Ignores usage and LOD. The plain forward loop is enough because each father has been computed
// before its sons are reached.
void CSkeletonModel::computeEveryBone(const CMatrix& rootMatrix)
{
	for (CBone& bone : Bones)
	{
		const sint32 father = bone.getFatherId();
		CBone* fatherBone = father >= 0 && size_t(father) < Bones.size() ? &Bones[size_t(father)] : nullptr;
		bone.compute(fatherBone, rootMatrix, nullptr);
	}
}

void CSkeletonModel::rebuildComputedBoneList()
{
	if (!_ComputedBonesDirty)
		return;
	CChannelMixer* mixer = getChannelMixer();
	const auto* shape = dynamic_cast<const CSkeletonShape*>(static_cast<const IShape*>(Shape));
	const std::vector<CSkeletonShape::CBoneLodLevel>* levels = shape ? &shape->getBoneLodLevels() : nullptr;
	// Null when there is no shape or the level does not exist; the bones are then all treated as
	// enabled.
	const CSkeletonShape::CBoneLodLevel* level =
	    levels && _CurrentBoneLod < levels->size() ? &(*levels)[_CurrentBoneLod] : nullptr;
	const CSkeletonShape::CBoneLodLevel* next =
	    levels && _CurrentBoneLod + 1 < levels->size() ? &(*levels)[_CurrentBoneLod + 1] : nullptr;
	if (_BoneUsage.size() != Bones.size())
		resetBoneUsage();
	_ComputedBones.clear();

	for (uint32 i = 0; i < Bones.size(); ++i)
	{
		CBoneUsageRecord& r = _BoneUsage[i];
		// Without a level every bone is on.
		const uint16 enabled = level && i < level->BoneEnabled.size() ? level->BoneEnabled[i] : 0xFF;
		// Tested as counts: a skin count that is a multiple of 256 still needs the bone.
		const bool need = !_ShownAsCLod && ((r.SkinUsage != 0 && enabled != 0) || r.StickUsage != 0);
		// The LOD character count stands outside the need test: a bone that carries such a son is
		// computed even while this skeleton is drawn as a character.
		r.ComputeNow = need || r.CLodStickUsage != 0 ? 1 : 0;
		const sint32 father = Bones[i].getFatherId();
		// The father must have a lower index, as its record has then been settled earlier in this
		// same pass.
		const bool hasFather = father >= 0 && uint32(father) < i;
		if (r.ComputeNow)
		{
			if (mixer)
				Bones[i].lodEnableChannels(mixer, true);
			r.SkinMatrixBone = i;
			CComputedBone cb;
			cb.Bone = &Bones[i];
			cb.FatherBone = hasFather ? &Bones[uint32(father)] : nullptr;
			// Marks a bone that is on now but off at the next level, so it can slide onto its
			// father before it is dropped. Bones with anything sticked to them are left out, since
			// they stay computed at the next level.
			cb.BlendWithFather = next && _BoneLodBlendMultiplier > 0.f && i < next->BoneEnabled.size() &&
			                     next->BoneEnabled[i] == 0 && r.StickUsage == 0 && r.CLodStickUsage == 0 && hasFather;
			_ComputedBones.push_back(cb);
		}
		else
		{
			if (mixer)
				Bones[i].lodEnableChannels(mixer, false);
			// Takes over the father's answer, not the father itself. With a chain 0, 1, 2 where
			// only 0 is computed, bone 1 records 0 and bone 2 copies that 0.
			r.SkinMatrixBone = hasFather ? _BoneUsage[uint32(father)].SkinMatrixBone : i;
		}
	}

	// Matches traverseAnimDetail, which does not run the spawn script while the LOD character is
	// shown.
	if (_SpawnScriptChannelId >= 0 && mixer)
		mixer->lodEnableChannel(uint32(_SpawnScriptChannelId), !_ShownAsCLod);
	_ComputedBonesDirty = false;
}

void CSkeletonModel::traverseAnimDetail()
{
	// A skeleton drawn as LOD character still computes its bones for the shadow it casts.
	CSkeletonModel* ancestor = getAncestorSkeletonModel();
	const CTransform* genRef = ancestor ? static_cast<const CTransform*>(ancestor) : this;
	bool restoreCLod = false;
	if (genRef->isGeneratingShadowMap() && _ShownAsCLod && isHrcVisible())
	{
		// Switching the state also marks the bone list dirty, so the rebuild below brings the
		// bones back in. The switch back at the end marks it again for the next traversal.
		setShownAsCLod(false);
		restoreCLod = true;
	}

	// Comes first because both the LOD distance and the bones are worked out from this world
	// matrix.
	updateWorldMatrixFromFather();

	const CVector camPos = _OwnerScene ? _OwnerScene->getClipTrav().CamPos : CVector::Zero;
	const float dist = (getWorldMatrix().getPos() - camPos).norm();

	const auto* shape = dynamic_cast<const CSkeletonShape*>(static_cast<const IShape*>(Shape));
	const uint32 numLevels = shape ? shape->getNumBoneLodLevels() : 0;
	const uint32 newLod = _BoneLodEnabled && numLevels ? shape->getBoneLodLevel(dist) : 0;
	if (newLod != _CurrentBoneLod)
	{
		_CurrentBoneLod = newLod;
		_ComputedBonesDirty = true;
	}

	rebuildComputedBoneList();

	// Runs after the rebuild, which decides what channels are enabled, and before the bones are
	// computed from their values.
	animDetailChannelMixer();

	if (!_ShownAsCLod)
		_SpawnScript.update(this);

	float f = 1.f;
	bool blend = false;
	if (_CurrentBoneLod + 1 < numLevels && _BoneLodBlendMultiplier > 0.f && _BoneLodEnabled)
	{
		const float nextDist = shape->getBoneLodLevels()[_CurrentBoneLod + 1].Distance;
		// Falls from 1 to 0 on the way to the next level. With that level at 20 and a multiplier
		// of 2, f is 1 up to 19.5, 0.5 at 19.75 and 0 from 20 on.
		f = std::clamp((nextDist - dist) * _BoneLodBlendMultiplier, 0.f, 1.f);
		blend = f < 1.f;
	}
	_BoneLodBlend = f;

	// The list keeps the order of Bones, so a father is computed and blended before its son blends
	// towards it. Its pointers lead into Bones, which must not be resized while the list is in
	// use.
	for (CComputedBone& cb : _ComputedBones)
	{
		cb.Bone->compute(cb.FatherBone, getWorldMatrix(), this);
		if (blend && cb.BlendWithFather && cb.FatherBone)
			cb.Bone->blendSkinMatrix(cb.FatherBone->getBoneSkinMatrix(), f);
	}

	clearFlag(OwnerBit);

	if (restoreCLod)
		setShownAsCLod(true);

	// Left to the end so that the skins find this traversal's bone matrices.
	for (CTransform* skin : _AnimDetailSkinList)
		skin->traverseAnimDetail();
}

// Works in three steps: climb from this model to the topmost one, evaluate just the channels
// needed along the way, then recompute matrices from the top down. It returns false only for a
// bone index without a usage record.
bool CSkeletonModel::forceComputeBone(uint boneId)
{
	if (boneId >= _BoneUsage.size())
		return false;

	// This model and every model it hangs under, each with the bone its son follows.
	std::vector<CForceComputeEntry> chain;
	{
		CForceComputeEntry first;
		first.Transform = this;
		first.StickBoneID = boneId;
		chain.push_back(first);
	}
	std::set<CTransform*> seen = {this};
	for (CTransform* model = this;;)
	{
		CTransform* next = model->hrcGetParent() ? model->hrcGetParent() : model->getFatherSkeletonModel();
		// A loop of links would never end: stop where it closes.
		if (!next || !seen.insert(next).second)
			break;
		CForceComputeEntry e;
		// The 0 is only a filler: later loops test whether the son follows a bone before they use
		// the number.
		e.Transform = next;
		// A model sticked to this skeleton names the bone it follows.
		e.StickBoneID = model->getFatherSkeletonModel() == next ? model->_FatherBoneId : 0;
		chain.push_back(e);
		model = next;
	}

	// Each skeleton evaluates, in its own mixer, the channels of the bone its son follows and of
	// its fathers.
	for (size_t k = 0; k < chain.size(); ++k)
	{
		auto* skel = dynamic_cast<CSkeletonModel*>(chain[k].Transform);
		if (!skel)
			continue;
		// Entry 0 is this model with the bone asked for; any other skeleton counts only when the
		// entry below is sticked to it, not merely linked under it.
		const bool followsBone = k == 0 || chain[k - 1].Transform->getFatherSkeletonModel() == skel;
		CChannelMixer* mixer = skel->getChannelMixer();
		if (!followsBone || !mixer)
			continue;
		const uint32 boneId = chain[k].StickBoneID;
		const uint32 currStickBone = boneId;
		vxassert(boneId < skel->_BoneUsage.size());
		vxassert(currStickBone < skel->Bones.size());
		std::vector<sint32> channels;
		sint32 currBoneIndex = sint32(currStickBone);
		for (uint32 steps = 0; currBoneIndex >= 0 && uint32(currBoneIndex) < skel->Bones.size() && steps < MaxNumBones;
		     ++steps)
		{
			vxassert((uint) currBoneIndex < skel->Bones.size());
			const CBone& bone = skel->Bones[uint32(currBoneIndex)];
			// Only the transform values from position to pivot are gathered; a negative id means
			// the value has no channel in the mixer.
			for (uint32 v = PosValueId; v <= PivotValueId; ++v)
				if (bone.getChannelId(v) >= 0)
					channels.push_back(bone.getChannelId(v));
			currBoneIndex = bone.getFatherId();
		}
		if (!channels.empty())
			mixer->evalChannels(channels.data(), uint32(channels.size()));
	}

	// From the top down.
	CMatrix fatherMatrix;
	fatherMatrix.identity();
	// Counts down with an unsigned index: the test comes before the decrement, so the body sees
	// size - 1 down to 0 and the loop then stops.
	for (size_t k = chain.size(); k-- > 0;)
	{
		CTransform* model = chain[k].Transform;
		model->updateLocalMatrix();
		model->_WorldMatrix.setMulMatrix(fatherMatrix, model->_LocalMatrix);
		auto* skel = dynamic_cast<CSkeletonModel*>(model);
		// The son follows this skeleton's bone only when sticked to it.
		const bool sonFollowsBone = k == 0 || chain[k - 1].Transform->getFatherSkeletonModel() == skel;
		if (!skel || !sonFollowsBone)
		{
			fatherMatrix = model->_WorldMatrix;
			continue;
		}
		const CForceComputeEntry* it = &chain[k];
		const uint32 stick = it->StickBoneID;
		vxassert(it->StickBoneID < skel->Bones.size());
		if (stick >= skel->Bones.size())
		{
			fatherMatrix = model->_WorldMatrix;
			continue;
		}
		if (k > 0 && chain[k - 1].Transform->getStateFlag(IsStickedToSpawnOrigin))
		{
			// The son follows the spawn origin, not a bone.
			fatherMatrix = skel->getSpawnOriginMatrix();
			continue;
		}
		uint32 bones[MaxNumBones];
		uint32 numBones = 0;
		sint32 currBoneIndex = sint32(stick);
		vxassert(currBoneIndex != -1);
		for (; currBoneIndex >= 0 && uint32(currBoneIndex) < skel->Bones.size();
		     currBoneIndex = skel->Bones[uint32(currBoneIndex)].getFatherId())
		{
			vxassert(numBones < MaxNumBones);
			if (numBones >= MaxNumBones)
				break;
			bones[numBones++] = uint32(currBoneIndex);
		}
		// The walk went from the bone to the root, so it is replayed backwards: 7, 3, 0 is
		// computed as 0, 3, 7, each father ahead of its son.
		for (uint32 n = numBones; n-- > 0;)
		{
			CBone& bone = skel->Bones[bones[n]];
			const sint32 father = bone.getFatherId();
			CBone* fatherBone =
			    father >= 0 && uint32(father) < skel->Bones.size() ? &skel->Bones[uint32(father)] : nullptr;
			bone.compute(fatherBone, skel->_WorldMatrix, nullptr);
		}
		fatherMatrix = skel->Bones[stick].getWorldMatrix();
	}
	return true;
}

CMatrix CSkeletonModel::getSpawnOriginMatrix() const
{
	CMatrix m;
	// The spawn direction becomes the Y axis. X and Z are only starting axes, and the
	// normalisation squares the three up before the position is set.
	m.setRot(CVector(1, 0, 0), _SpawnOriginDir, CVector(0, 0, 1));
	m.normalize(CMatrix::YZX);
	m.setPos(_SpawnOriginPos);
	return m;
}

// Sons.

bool CSkeletonModel::bindSkin(CTransform* mi)
{
	vxassert(mi);
	if (!mi || !mi->isSkinnable())
		return false;
	// The old link is cut first, even when it leads to this same skeleton, because detaching puts
	// the model back under the root and would undo the steps below.
	if (CSkeletonModel* old = mi->getFatherSkeletonModel())
		old->detachSkeletonSon(mi);
	_SkinnedSons.insert(mi);
	mi->_FatherSkeletonModel = this;
	mi->setApplySkin(true);
	mi->unfreezeHRC();
	// From here the skin is reached through this skeleton's own lists, so it leaves the update
	// list, the hierarchy and the clip links. detachSkeletonSon puts it back in all three when the
	// scene has a root.
	mi->unlinkFromUpdateList();
	mi->hrcUnlink();
	mi->clipUnlinkFromAll();
	mi->_ClipLinkedInSonsOfAncestorSkeletonModelGroup = false;
	_CLodVertexAlphaDirty = true;
	_SkinRenderListsDirty = true;
	return true;
}

void CSkeletonModel::stickObjectEx(CTransform* mi, uint boneId, bool forceCLod)
{
	vxassert(mi);
	if (!mi)
		return;
	// A bone out of range would stick the model to nothing: the usage change reports it, and
	// nothing is sticked.
	if (boneId >= _BoneUsage.size())
	{
		incBoneUsage(boneId, forceCLod ? UsedByCLodSticked : UsedBySticked);
		return;
	}
	// A skeleton son may have to be shown in full while this one is a LOD character, so its bone
	// is counted as needed in that state too.
	if (mi->getStateFlag(IsSkeleton))
		forceCLod = true;
	if (CSkeletonModel* old = mi->getFatherSkeletonModel())
		old->detachSkeletonSon(mi);
	_StickedSons.insert(mi);
	incBoneUsageAndFathers(boneId, forceCLod);
	mi->_FatherSkeletonModel = this;
	// The bone and the final forceCLod are kept on the son, so that detaching lowers exactly the
	// counters raised here.
	mi->_FatherBoneId = boneId;
	mi->_ForceCLodSticked = forceCLod;
	hrcLinkSon(mi);
	_CLodVertexAlphaDirty = true;
}

void CSkeletonModel::detachSkeletonSon(CTransform* tr)
{
	vxassert(tr);
	if (!tr || tr->getFatherSkeletonModel() != this)
		return;
	_SkinnedSons.erase(tr);
	_StickedSons.erase(tr);
	// Read before setApplySkin(false) is called, as the steps further down still need to know
	// which kind of son it was.
	const bool wasSkin = tr->getStateFlag(IsSkinned) != 0;
	if (wasSkin)
		tr->setApplySkin(false);
	else
		decBoneUsageAndFathers(tr->_FatherBoneId, tr->_ForceCLodSticked);
	tr->_FatherSkeletonModel = nullptr;
	tr->_ForceCLodSticked = false;
	if (_OwnerScene && _OwnerScene->getRoot())
	{
		_OwnerScene->getRoot()->hrcLinkSon(tr);
		if (wasSkin)
			_OwnerScene->getRoot()->clipAddChild(tr);
	}
	else
		tr->hrcUnlink();
	if (wasSkin)
		tr->linkToUpdateList();
	_CLodVertexAlphaDirty = true;
	if (wasSkin)
	{
		_SkinRenderListsDirty = true;
		// The lists are rebuilt lazily and hold bare pointers, so the son is taken out now and not
		// left for the next rebuild.
		dropFromSkinLists(tr);
	}
}

// Uses the pointer only as a key and never looks into the model. The bone usage counts are left as
// they are.
void CSkeletonModel::forgetSon(CTransform* son)
{
	_SkinnedSons.erase(son);
	_StickedSons.erase(son);
	_SkinRenderListsDirty = true;
	_CLodVertexAlphaDirty = true;
	dropFromSkinLists(son);
}

} // namespace VX3D
