// The base of every scene model: hierarchy, clip graph, update list, state flags, lazily dated
// world matrices, hierarchy freezing, channel-mixer binding and light contribution.
#ifndef VX3D_TRANSFORM_H
#define VX3D_TRANSFORM_H

#include <cstddef>
#include <string>
#include <vector>

#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/fast_ptr_list.h"
#include "vyx/3d/light_contribution.h"
#include "vyx/3d/transformable.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

using VXMISC::CAABBox;
using VXMISC::CRGBA;
using VXMISC::sint;
using VXMISC::sint32;
using VXMISC::sint64;
using VXMISC::uint64;
using VXMISC::uint8;

class CScene;
class CSkeletonModel;
class CChannelMixer;
class CInstanceGroup;
class CShadowMap;
class CMaterial;
class IDriver;
class CLoadBalancingGroup;
class CTransform;
class CPointLight;
// Only named here. A reference to a std::vector of an incomplete type may be declared, but code
// that fills or reads such a vector needs the full definition, and so does any override that
// touches its elements. The same holds for CSkinSpecularRdrPass.
struct CPointLightInfluence;
struct CShadowSkinVertex;
struct CSkinSpecularRdrPass;

// The owner of a model seen by the lighting: fills the model's static light set-up.
class ILogicInfo
{
public:
	virtual ~ILogicInfo() {}
	// Appends the static lights at the model with their influences.
	virtual void getStaticLightSetup(CRGBA sunAmbient, std::vector<CPointLightInfluence>& pointLightList,
	                                 uint8& sunContribution, CRGBA& localAmbient) = 0;
};

// What a user handle of a model holds: the model alone.
class CTransformUserHandle
{
public:
	explicit CTransformUserHandle(CTransform* model) : Model(model) {}
	virtual ~CTransformUserHandle() {}
	// A raw pointer that the handle neither owns nor deletes, so the handle must not be used to
	// reach the model once the model is destroyed.
	CTransform* Model;
};

// Most of the virtual methods below are neutral defaults: empty bodies, null, false or 0. A
// derived model overrides just the traversals and skin or shadow calls it supports, and sets the
// matching bits of _StateFlags through the setters. The cached matrices and visibility are plain
// members, so reading them never triggers a computation.
class CTransform : public ITransformable
{
public:
	enum TVisibility
	{
		Show = 0,
		Hide,
		Herit,
		// Equals 3, the number of settings above, because numbering starts at 0. A new setting has
		// to go before it to be counted.
		VisibilityCount
	};

	// Consecutive values, not bits: a model is in exactly one of these states, so compare with ==
	// instead of masking as for TState.
	enum TFreezeHRCState
	{
		FreezeHRCStateDisabled = 0,
		FreezeHRCStateRequest,
		FreezeHRCStateReady,
		FreezeHRCStateEnabled
	};

	// Each value is one distinct bit of _StateFlags, so values can be joined with | into a mask.
	// The highest in use is 0x10000000, bit 28, which leaves bits 29 to 31 free for new flags. A
	// new value must be a single unused bit, or setting it would also change another flag.
	enum TState : uint32
	{
		IsAnimDetailable = 0x1,
		IsLoadBalancable = 0x2,
		IsLightable = 0x4,
		IsRenderable = 0x8,
		IsTransparent = 0x10,
		IsOpaque = 0x20,
		QuadGridClipEnabled = 0x40,
		IsUserLightable = 0x80,
		IsFinalLightable = 0x100,
		IsBigLightable = 0x200,
		IsNeedUpdateLighting = 0x400,
		IsNeedUpdateFrozenStaticLightSetup = 0x800,
		IsSkeleton = 0x1000,
		IsSkinned = 0x2000,
		IsDeleteChannelMixer = 0x4000,
		IsForceAnimDetail = 0x8000,
		IsMeshBaseInstance = 0x10000,
		IsTransformShape = 0x20000,
		IsCluster = 0x40000,
		UserClipping = 0x80000,
		IsShadowMapCaster = 0x100000,
		// This is the bit canCastShadowMap tests. Setting IsShadowMapCaster alone does not make
		// that method return true.
		IsFinalShadowMapCaster = 0x200000,
		IsShadowMapReceiver = 0x400000,
		IsFinalShadowMapReceiver = 0x800000,
		IsGeneratingShadowMap = 0x1000000,
		ForceClipRoot = 0x2000000,
		ClusterSystemAuto = 0x4000000,
		IsStickedToSpawnOrigin = 0x8000000,
		BypassLodOpacity = 0x10000000
	};

	// The automatic cluster-system marker.
	static CInstanceGroup* const AutoClusterSystem;

	static void registerBasic();
	static CTransform* creator() { return new CTransform; }

	CTransform();
	// 1.
	~CTransform() override;

	// 4. Value ids 1 to 5; any other id asserts and gives null.
	ITrack* getDefaultTrack(uint32 valueId) override;
	// 5.
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	// 6.
	virtual void update();
	// 7.
	virtual void initModel();
	// 8.
	virtual void updateWorldMatrixRecurs();
	// 9.
	virtual void traverseClip();
	// 10.
	virtual void traverseAnimDetail();
	// 11.
	virtual void traverseLoadBalancing() {}
	// 12.
	virtual void traverseLight();
	// 13.
	virtual void traverseRender() {}
	// 14.
	virtual bool clip() { return true; }
	// 15.
	virtual void profileRender() {}
	// 16.
	virtual CTransformUserHandle* createUserHandle() { return new CTransformUserHandle(this); }
	// 17.
	virtual void getLightHotSpotInWorld(CVector& modelPos, float& modelRadius) const
	{
		// The default is a point at the origin, whatever the model's world position. Both outputs
		// are written, so the caller need not initialise them.
		modelPos = CVector::Zero;
		modelRadius = 0;
	}
	// 18.
	virtual void getAABBox(CAABBox& bbox) const;
	// 19.
	virtual bool getSkinBoneBBox(CAABBox& /* bbox */, uint32 /* boneId */) { return false; }
	// 20.
	virtual bool fastIntersect(const CVector& /* p0 */, const CVector& /* dir */, float& /* dist2D */,
	                           float& /* distZ */, bool /* computeDist2D */)
	{
		// dist2D and distZ are left untouched, so a caller may read them only after a true result.
		return false;
	}
	// 21.
	virtual void generateShadowMap(const CVector& /* lightDir */) {}
	// 22.
	virtual CShadowMap* getShadowMap() { return nullptr; }
	// 23.
	virtual void getReceiverBBox(CAABBox& bbox);
	// 24.
	virtual void receiveShadowMap(CShadowMap* /* shadowMap */, const CVector& /* casterPos */,
	                              const CMaterial& /* shadowMat */)
	{
	}
	// 25.
	virtual const CMatrix& getReceiverRenderWorldMatrix() const { return _WorldMatrix; }
	// 26.
	virtual bool computeWorldBBoxForShadow(CAABBox& /* worldBB */) { return false; }
	// 27.
	virtual void renderIntoSkeletonShadowMap(CSkeletonModel* /* rootSkeleton */, CMaterial& /* castMat */) {}
	// 28.
	virtual bool isFlare() const { return false; }
	// 29.
	virtual void unlinkFromQuadCluster() {}
	// 30.
	virtual bool isSkinnable() const { return false; }
	// 31.
	virtual void setApplySkin(bool state) { setStateFlag(IsSkinned, state); }
	// 32.
	virtual const std::vector<sint32>* getSkinBoneUsage() const { return nullptr; }
	// 33.
	virtual const std::vector<VXMISC::CBSphere>* getSkinBoneSphere() const { return nullptr; }
	// 34.
	virtual void renderSkin(float /* alphaMRM */) {}
	// 35.
	virtual bool supportSkinGrouping() const { return false; }
	// 36.
	virtual sint renderSkinGroupGeom(float /* alphaMRM */, uint32 /* remainingVertices */, uint8* /* dest */)
	{
		// Nothing is written to dest, which agrees with supportSkinGrouping returning false. A
		// model that overrides one of the group methods has to override the others to match.
		return 0;
	}
	// 37.
	virtual void renderSkinGroupPrimitives(uint32 /* baseVertex */,
	                                       std::vector<CSkinSpecularRdrPass>& /* specularRdrPasses */,
	                                       uint32 /* skinIndex */)
	{
	}
	// 38.
	virtual void renderSkinGroupSpecularRdrPass(uint32 /* rdrPass */) {}
	// 39.
	virtual bool supportShadowSkinGrouping() const { return false; }
	// 40.
	virtual sint renderShadowSkinGeom(uint32 /* remainingVertices */, uint8* /* dest */) { return 0; }
	// 41.
	virtual void renderShadowSkinPrimitives(CMaterial& /* castMat */, IDriver* /* drv */, uint32 /* baseVertex */) {}
	// 42.
	virtual bool supportIntersectSkin() const { return false; }
	// 43.
	virtual bool intersectSkin(const CMatrix& /* toRaySpace */, float& /* dist2D */, float& /* distZ */,
	                           bool /* computeDist2D */)
	{
		// As with fastIntersect, the distances keep the caller's values when the result is false.
		return false;
	}
	// 44.
	virtual void createShadowMap() {}
	// 45.
	virtual void deleteShadowMap() {}

	// Visibility: acts at the next hierarchy step.
	void show();
	void hide();
	void heritVisibility();
	// Gives the requested setting, which may still be Herit. For the visibility held for the
	// hierarchy, use isHrcVisible, which reads _WorldVis.
	TVisibility getVisibility() const { return Visibility; }

	void setTransparency(bool v);
	void setOpacity(bool v);
	void setIsLightable(bool v);
	void setUserLightable(bool v);
	bool getUserLightable() const { return getStateFlag(IsUserLightable) != 0; }
	// The inline setters of this group change their flag bit and nothing else: no list is updated
	// and no link is made by the call.
	void setIsRenderable(bool v) { setStateFlag(IsRenderable, v); }
	void setIsLoadbalancable(bool v) { setStateFlag(IsLoadBalancable, v); }
	void setIsBigLightable(bool v) { setStateFlag(IsBigLightable, v); }
	void setIsSkeleton(bool v) { setStateFlag(IsSkeleton, v); }
	void setIsForceAnimDetail(bool v);
	void setUserClipping(bool v) { setStateFlag(UserClipping, v); }
	bool getUserClipping() const { return getStateFlag(UserClipping) != 0; }
	void setBypassLodOpacity(bool v) { setStateFlag(BypassLodOpacity, v); }

	// Returns the masked bits, not 0 or 1: with flags 0xA0, the mask IsOpaque gives 0x20 and
	// IsLightable gives 0. Compare with 0, never with 1 or true. For a mask of several bits, a
	// nonzero result means that at least one of them is set.
	uint32 getStateFlag(uint32 mask) const { return _StateFlags & mask; }
	uint32 getStateFlags() const { return _StateFlags; }

	// Hierarchy.
	void hrcLinkSon(CTransform* son);
	void hrcUnlink();
	// Null while the model has no hierarchy parent, so a walk up the hierarchy must test for it.
	CTransform* hrcGetParent() const { return _HrcParent; }
	uint32 hrcGetNumChildren() const { return _HrcSons.size(); }
	// Null for an index out of range.
	CTransform* hrcGetChild(uint32 index) const;

	// Clip graph.
	void clipAddChild(CTransform* son);
	void clipDelChild(CTransform* son);
	void clipUnlinkFromAll();
	// Unlike the hierarchy, which has a single parent, the clip graph lets a model have several,
	// so code that looks for one parent has to go through all the indices or call clipHasParent.
	uint32 clipGetNumParents() const { return uint32(_ClipParents.size()); }
	CTransform* clipGetParent(uint32 index) const;
	uint32 clipGetNumChildren() const { return _ClipSons.size(); }
	CTransform* clipGetChild(uint32 index) const;
	bool clipHasParent(CTransform* parent) const;
	void clipDelFromParent(CTransform* parent);

	// Freezing.
	void freeze();
	// Stores the flag and does nothing more; no child changes state during the call.
	void setDontUnfreezeChildren(bool val) { _DontUnfreezeChildren = val; }
	void freezeHRC();
	void unfreezeHRC();
	TFreezeHRCState getFreezeHRCState() const { return _FreezeHRCState; }
	// Reads _Frozen, which is a separate member from _FreezeHRCState. Progress of the hierarchy
	// freezing has to be read through getFreezeHRCState.
	bool isFrozen() const { return _Frozen; }

	// Update list.
	void linkToUpdateList();
	void unlinkFromUpdateList();
	CTransform* getNextModelToUpdate() const { return _NextModelToUpdate; }
	CTransform* getPrevModelToUpdate() const { return _PrevModelToUpdate; }

	// Lighting.
	void resetLighting();
	// The array parameter is really a pointer, so the compiler does not check its size.
	// numPointLights tells how many entries count and must not exceed VX3D_MAX_LIGHT_CONTRIBUTION.
	void freezeStaticLightSetup(CPointLight* pointLight[VX3D_MAX_LIGHT_CONTRIBUTION], uint numPointLights,
	                            uint8 sunContribution, CPointLight* frozenAmbientLight);
	void unfreezeStaticLightSetup();
	const CLightContribution& getLightContribution() const { return _LightContribution; }
	CLightContribution& getLightContribution() { return _LightContribution; }
	// Keeps a raw pointer without taking ownership. The object must outlive its use by the model,
	// or be replaced here by null first. Null is also the initial value, so users of getLogicInfo
	// must test it.
	void setLogicInfo(ILogicInfo* info) { _LogicInfo = info; }
	ILogicInfo* getLogicInfo() const { return _LogicInfo; }

	// Shadows.
	void enableCastShadowMap(bool state);
	bool canCastShadowMap() const { return getStateFlag(IsFinalShadowMapCaster) != 0; }
	// The generating flag, changed only on a model that can cast shadow maps.
	void markShadowMapGeneration(bool state)
	{
		// The test applies to clearing too, so the flag has to be cleared while the model still
		// has its IsFinalShadowMapCaster bit.
		if (canCastShadowMap())
			setStateFlag(IsGeneratingShadowMap, state);
	}
	bool isGeneratingShadowMap() const { return getStateFlag(IsGeneratingShadowMap) != 0; }
	void setShadowMapDirectionZThreshold(float zthre);
	float getShadowMapDirectionZThreshold() const { return _ShadowMapDirectionZThreshold; }
	void setShadowMapMaxDepth(float depth);
	float getShadowMapMaxDepth() const { return _ShadowMapMaxDepth; }

	// Cluster system, clip root, load balancing, colour.
	void setClusterSystem(CInstanceGroup* clusterSystem);
	CInstanceGroup* getClusterSystem();
	void setForceClipRoot(bool forceClipRoot);
	bool getForceClipRoot() const { return getStateFlag(ForceClipRoot) != 0; }
	void setLoadBalancingGroup(const std::string& group);
	const std::string& getLoadBalancingGroup() const;
	// Null until a group has been assigned.
	CLoadBalancingGroup* getLoadBalancingGroupPtr() const { return _LoadBalancingGroup; }
	void setMeanColor(CRGBA color);
	CRGBA getMeanColor() const { return _MeanColor; }

	void forceCompute();
	void updateWorldMatrixFromFather();
	void updateClipTravForAncestorSkeleton();
	// The hierarchy step of this model alone.
	void updateWorld();

	CScene* getOwnerScene() const { return _OwnerScene; }
	CChannelMixer* getChannelMixer() const { return _ChannelMixer; }
	CSkeletonModel* getFatherSkeletonModel() const { return _FatherSkeletonModel; }
	CSkeletonModel* getAncestorSkeletonModel() const { return _AncestorSkeletonModel; }

	const CMatrix& getLocalMatrix() const { return _LocalMatrix; }
	// The cached matrix, returned as it stands. A position or rotation set since the last
	// hierarchy step does not show in it yet.
	const CMatrix& getWorldMatrix() const { return _WorldMatrix; }
	bool isHrcVisible() const { return _WorldVis; }
	bool isClipVisible() const { return _Visible; }
	sint64 getWorldDate() const { return _WorldDate; }
	// Starts at -1, which is no valid index, so test the sign before using it on a list.
	sint32 getIndexInVisibleList() const { return _IndexInVisibleList; }
	uint8 getIndexInRenderList() const { return _IndexLSBInRenderList; }
	// Keeps 8 bits only: a larger index is reduced modulo 256 on the way in, so 257 is stored as
	// 1. Equal values therefore do not prove equal positions in a list of more than 256 models.
	void setIndexInRenderList(uint8 index) { _IndexLSBInRenderList = index; }
	bool isTransformDirty() const { return _TransformDirty; }

	uint32 getRenderFilterType() const { return _RenderFilterType; }
	void setRenderFilterType(uint32 type) { _RenderFilterType = type; }
	uint8 getOrderingLayer() const { return _OrderingLayer; }
	void setOrderingLayer(uint8 layer) { _OrderingLayer = layer; }
	uint8 getTransparencyPriority() const { return _TransparencyPriority; }
	void setTransparencyPriority(uint8 priority) { _TransparencyPriority = priority; }
	bool getForceCLodSticked() const { return _ForceCLodSticked; }
	void setForceCLodSticked(bool v) { _ForceCLodSticked = v; }
	bool getSupportFastIntersect() const { return _SupportFastIntersect; }

	// The user's visibility.
	TVisibility Visibility = Herit;

protected:
	// Sets or clears all the bits of mask together and leaves the others as they were. From 0xA0,
	// clearing IsOpaque (0x20) gives 0x80, and setting it again gives 0xA0. The flags are read and
	// written in separate steps without a lock, so two threads must not change flags of one model
	// at once.
	void setStateFlag(uint32 mask, bool val)
	{
		// Clearing first is what makes val false work, since the next line then only ors in 0.
		_StateFlags &= ~mask;
		_StateFlags |= val ? mask : 0;
	}
	// Announces support without providing it: the base fastIntersect still returns false, so a
	// class that turns this on must override that method.
	void setSupportFastIntersect(bool v) { _SupportFastIntersect = v; }
	// For models that clip themselves.
	void setClipVisible(bool v) { _Visible = v; }
	// For models placed by others outside the hierarchy pass.
	void setWorldMatrix(const CMatrix& m) { _WorldMatrix = m; }
	void dirtSkinRenderLists();
	// The local matrix and visibility from the transformable, when they changed.
	void updateLocalMatrix();
	// The detail channels of the bound mixer, at the anim-detail traversal's date.
	void animDetailChannelMixer();

private:
	// Friendship is not inherited, so a derived model outside this list cannot reach the private
	// members and has to use the protected setters above.
	friend class CScene;
	friend class CClipTrav;
	friend class CLightingManager;
	friend class CSkeletonModel;
	friend class CSkeletonSpawnScript;

	// Separate from setWorldMatrix, which leaves the date alone. Whoever replaces the matrix and
	// wants the change to be noticed by date must set both.
	void setWorldDate(sint64 date) { _WorldDate = date; }

	// A link of the clip graph: the node in a parent's clip sons, with that parent.
	struct CClipNode
	{
		// One node serves one parent, hence a CClipNode for each clip parent, where the single
		// _HrcNode is enough for the hierarchy.
		CFastPtrListNode ClipNode;
		CTransform* Parent = nullptr;
	};

protected:
	CSkeletonModel* _FatherSkeletonModel = nullptr;
	// Has a meaning only while _FatherSkeletonModel is not null; the initial 0 does not by itself
	// point to a bone.
	uint32 _FatherBoneId = 0;
	CLightContribution _LightContribution;
	// Place in the lighting manager's four static grids (their nodes; null when out).
	void* _LightedModelIt[4] = {nullptr, nullptr, nullptr, nullptr};

	CScene* _OwnerScene = nullptr;

private:
	CFastPtrListNode _HrcNode;
	CFastPtrList<CTransform> _HrcSons;
	CTransform* _HrcParent = nullptr;
	VXMISC::CRefPtr<CTransform> _HrcParentUnfreeze;
	CFastPtrList<CTransform> _ClipSons;
	// Holds pointers so that each node keeps its address when the vector grows. Nodes stored by
	// value would be moved while linked in a parent's sons.
	std::vector<CClipNode*> _ClipParents;
	// The update list runs through the models themselves, so linking needs no allocation, but a
	// model can be in one such list at a time.
	CTransform* _PrevModelToUpdate = nullptr;
	CTransform* _NextModelToUpdate = nullptr;
	VXMISC::CRefPtr<CChannelMixer> _ChannelMixer;
	uint64 _LastTransformableMatrixDate = 0;
	VXMISC::CRefPtr<CInstanceGroup> _ClusterSystem;
	TFreezeHRCState _FreezeHRCState = FreezeHRCStateDisabled;
	uint8 _OrderingLayer = 2;
	uint8 _TransparencyPriority = 0;
	// These three bit-fields have no initialiser here, unlike the plain members around them, so
	// the constructor must give each a value before it is read.
	bool _ForceCLodSticked : 1;
	bool _TransformDirty : 1;
	bool _SupportFastIntersect : 1;
	ILogicInfo* _LogicInfo = nullptr;
	CRGBA _MeanColor = CRGBA(255, 255, 255, 255);
	// Index in the scene's shadow-caster list; -1 when not listed.
	sint32 _ShadowCasterIndex = -1;
	float _ShadowMapDirectionZThreshold = -0.5f;
	float _ShadowMapMaxDepth = 8.f;
	// The initial value is 0x20 | 0x80 = 0xA0. IsRenderable and IsTransparent start clear, so a
	// model that draws needs them set explicitly.
	uint32 _StateFlags = IsOpaque | IsUserLightable;
	uint32 _RenderFilterType = 0xffffffff;

	CMatrix _LocalMatrix;
	// Held apart from the public Visibility, so a write to that member takes effect only when
	// updateLocalMatrix carries it over.
	TVisibility _LocalVis = Herit;
	sint64 _LocalDate = 0;
	CMatrix _WorldMatrix;
	// Starts below the initial _LocalDate of 0, so a new model's world matrix is dated older than
	// its local one.
	sint64 _WorldDate = -1;
	bool _WorldVis = true;
	bool _Frozen = false;
	bool _DontUnfreezeChildren = false;
	bool _ClipLinkedInSonsOfAncestorSkeletonModelGroup = false;
	CSkeletonModel* _AncestorSkeletonModel = nullptr;
	uint64 _ClipDate = 0;
	sint32 _IndexInVisibleList = -1;
	// Starts false although _WorldVis starts true: a new model is visible in the hierarchy but not
	// in the clip result until something sets this.
	bool _Visible = false;
	uint8 _IndexLSBInRenderList = 0;
	CLoadBalancingGroup* _LoadBalancingGroup = nullptr;
};

} // namespace VX3D

#endif
