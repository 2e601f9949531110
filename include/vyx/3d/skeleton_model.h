// The scene model of an animated skeleton: its bones, which of them to compute, the skins bound to
// it and the models sticked to its bones.
#ifndef VX_3D_SKELETON_MODEL_H
#define VX_3D_SKELETON_MODEL_H

#include <set>
#include <string>
#include <vector>

#include "vyx/3d/animated_value.h"
#include "vyx/3d/bone.h"
#include "vyx/3d/lod_character_instance.h"
#include "vyx/3d/mrm_level_detail.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/skeleton_spawn_script.h"
#include "vyx/3d/transform_shape.h"

namespace VX3D
{

using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;

class CLodCharacterManager;
class CShadowMap;

class CSkeletonModel : public CTransformShape
{
public:
	enum TAnimValues
	{
		// Set by any bone, and by the spawn script value, whose value changed.
		OwnerBit = TransformValueCount,
		SpawnScriptValue,
		AnimValueLast
	};

	// Which counter of a bone a usage change acts on.
	enum TBoneUsageType
	{
		UsedBySkin = 0,
		UsedBySticked,
		UsedByCLodSticked,
		// Former names.
		UsageNormal = UsedBySkin,
		UsageForced = UsedBySticked,
		UsageCLodForced = UsedByCLodSticked
	};

	struct CBoneUsageRecord
	{
		uint16 SkinUsage = 0;
		uint16 StickUsage = 0;
		uint16 CLodStickUsage = 0;
		uint16 ComputeNow = 0;
		// The bone whose skin matrix stands for this one: itself when computed, else its nearest
		// computed father.
		uint32 SkinMatrixBone = 0;
	};

	struct CComputedBone
	{
		CBone* Bone = nullptr;
		CBone* FatherBone = nullptr;
		bool BlendWithFather = false;
	};

	static void registerBasic();
	static CTransform* creator() { return new CSkeletonModel; }
	CSkeletonModel();
	CSkeletonModel(const CSkeletonModel&) = delete;
	CSkeletonModel& operator=(const CSkeletonModel&) = delete;
	~CSkeletonModel() override;

	// Animation.
	IAnimatedValue* getValue(uint32 valueId) override;
	const char* getValueName(uint32 valueId) const override;
	ITrack* getDefaultTrack(uint32 valueId) override;
	void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) override;
	void initModel() override;
	void traverseAnimDetail() override;
	void traverseRender() override;
	void getLightHotSpotInWorld(CVector& modelPos, float& modelRadius) const override;
	bool fastIntersect(const CVector& p0, const CVector& dir, float& dist2D, float& distZ, bool computeDist2D) override;
	void generateShadowMap(const CVector& lightDir) override;
	CShadowMap* getShadowMap() override { return _ShadowMap; }
	bool computeWorldBBoxForShadow(CAABBox& worldBB) override;
	void renderIntoSkeletonShadowMap(CSkeletonModel* rootSkeleton, CMaterial& castMat) override;
	void createShadowMap() override;
	void deleteShadowMap() override;
	// 0 when shown as LOD character, else the summed skins' faces at that distance.
	float getNumTriangles(float distance) override;

	std::vector<CBone> Bones;

	// Bones.
	// -1 when the shape has no such bone (or there is no skeleton shape).
	sint32 getBoneIdByName(const std::string& name) const;
	// One zeroed usage record per bone; run after the bones are set.
	void resetBoneUsage();
	void initBoneUsages() { resetBoneUsage(); }
	void incBoneUsage(uint i, TBoneUsageType usageType);
	void decBoneUsage(uint i, TBoneUsageType usageType);
	// The sticked kind (or the LOD-character one) on the bone and every father up to the root.
	void incBoneUsageAndFathers(uint i, bool forceCLod);
	void decBoneUsageAndFathers(uint i, bool forceCLod);
	uint16 getBoneUsage(uint i, TBoneUsageType usageType) const;
	const std::vector<CBoneUsageRecord>& getBoneUsageRecords() const { return _BoneUsage; }
	bool isBoneUsageDirty() const { return _ComputedBonesDirty; }
	const std::vector<CComputedBone>& getComputedBones() const { return _ComputedBones; }
	uint32 getCurrentBoneLod() const { return _CurrentBoneLod; }
	float getBoneLodBlend() const { return _BoneLodBlend; }

	// Sets the flag of the bone and of all its parents.
	void flagBoneAndParents(uint32 boneId, std::vector<bool>& boneUsage) const;
	// Per name, the bone of that name (or -1) in bonesId and that bone (or 0) in remap.
	void remapSkinBones(const std::vector<std::string>& bonesName, std::vector<sint32>& bonesId,
	                    std::vector<uint32>& remap) const;
	// The skin matrix of the bone, or of its nearest computed father when it is not computed.
	const VXMISC::CMatrix& getBoneSkinMatrix(uint boneId) const;
	// Computed this frame and the skeleton was seen by the last clip pass.
	bool isBoneComputedNow(uint boneId) const;
	void setBoneController(uint boneId, IBoneController* ctrl);
	IBoneController* getBoneController(uint boneId) const;
	void enableBoneLod(bool enable) { _BoneLodEnabled = enable; }
	bool isBoneLodEnabled() const { return _BoneLodEnabled; }
	// Below 0 counts as 0, which blends nothing.
	void setBoneLodBlendDistance(float d);
	float getBoneLodBlendDistance() const;
	void computeEveryBone(const VXMISC::CMatrix& rootMatrix);
	// Brings the bone's world matrix up to date now, through every skeleton it hangs under; false
	// for a bone out of range.
	bool forceComputeBone(uint boneId);
	void rebuildComputedBoneList();

	// Sons.
	// False when the model cannot be skinned.
	bool bindSkin(CTransform* mi);
	void stickObject(CTransform* mi, uint boneId) { stickObjectEx(mi, boneId, false); }
	void stickObjectEx(CTransform* mi, uint boneId, bool forceCLod);
	void detachSkeletonSon(CTransform* tr);
	const std::set<CTransform*>& getSkinnedSons() const { return _SkinnedSons; }
	const std::set<CTransform*>& getStickedSons() const { return _StickedSons; }

	// Spawn script.
	const std::string& getSpawnScript() const { return _SpawnScriptValue.Value; }
	CSkeletonSpawnScript& getSpawnScriptState() { return _SpawnScript; }
	const VXMISC::CVector& getSpawnOriginPos() const { return _SpawnOriginPos; }
	const VXMISC::CVector& getSpawnOriginDir() const { return _SpawnOriginDir; }
	// Axes (1, 0, 0), the spawn direction and (0, 0, 1) made orthonormal with the direction kept,
	// at the spawn position.
	VXMISC::CMatrix getSpawnOriginMatrix() const;
	sint32 getSpawnScriptChannelId() const { return _SpawnScriptChannelId; }

	// Skin rendering.
	// Rebuilds the three skin lists, the bones' skin spheres and the summed level detail when a
	// skin changed.
	void updateSkinRenderLists();
	bool areSkinRenderListsDirty() const { return _SkinRenderListsDirty; }
	void dirtSkinRenderListsOfSkeleton() { _SkinRenderListsDirty = true; }
	const std::vector<CTransform*>& getOpaqueSkinList() const { return _OpaqueSkinList; }
	const std::vector<CTransform*>& getTransparentSkinList() const { return _TransparentSkinList; }
	const std::vector<CTransform*>& getAnimDetailSkinList() const { return _AnimDetailSkinList; }
	const CMRMLevelDetail& getSkinsLevelDetail() const { return _SkinsLevelDetail; }
	// Draws the skin list of the current pass.
	void renderSkins();
	// Ignored unless 0 <= finest < middle < coarsest; the skins' own distances are no longer taken.
	void setMRMDistances(float distanceFinest, float distanceMiddle, float distanceCoarsest);
	void restoreSkinMRMDistances();

	// LOD character.
	// The distance that scales the LOD character priority; 0 or less: never shown as one.
	void setCLodRange(float dist);
	float getCLodRange() const { return _CLodRange; }
	void setLodCharacterDistance(float dist) { setCLodRange(dist); }
	float getLodCharacterDistance() const { return _CLodRange; }
	// Binds the instance to that shape of the scene's LOD character manager; negative: none.
	void setCLodShapeId(sint32 shapeId);
	void setCLodAnimId(uint32 animId) { _CLodInstance.AnimId = animId; }
	void setCLodAnimTime(double animTime) { _CLodInstance.AnimTime = animTime; }
	void setCLodWrapMode(bool wrapMode) { _CLodInstance.WrapMode = wrapMode; }
	void setCLodEmissive(VXMISC::CRGBA emissive) { _CLodEmissive = emissive; }
	VXMISC::CRGBA getCLodEmissive() const { return _CLodEmissive; }
	bool hasLodCharacterShape() const { return _CLodInstance.ShapeId != 0xFFFFFFFF; }
	CLodCharacterInstance& getCLodInstance() { return _CLodInstance; }
	const CLodCharacterInstance& getCLodInstance() const { return _CLodInstance; }
	// 0 without a range or a LOD character shape, or when not clip-visible (the ancestor's flag
	// for a skeleton under another); else the distance from the camera to the skeleton (its
	// ancestor's) divided by its range.
	float computeCLodPriority() const;
	float getLodCharacterPriority(const VXMISC::CVector& cameraPos) const;
	// Only with a range and a LOD character shape; a change rebuilds the computed bones.
	void setShownAsCLod(bool shown);
	bool isShownAsCLod() const { return _ShownAsCLod; }
	void setDisplayLodCharacterFlag(bool displayCLod) { setShownAsCLod(displayCLod); }
	bool isDisplayedAsLodCharacter() const { return _ShownAsCLod; }
	bool isCLodVertexAlphaDirty() const { return _CLodVertexAlphaDirty; }
	// The instance's texture slot from the skins' LOD textures.
	void computeLodTexture();
	// The instance's vertex alphas: 255 on the vertices of bones that skins or sticked models use.
	void updateCLodVertexAlpha(CLodCharacterManager* manager);
	void renderCLod();

	// The clip pass's visibility and the world matrix, for a skeleton outside the traversals.
	void setClipVisible(bool visible) { _Visible = visible; }
	void setWorldMatrix(const VXMISC::CMatrix& m) { _WorldMatrix = m; }
	void setWorldPosition(const VXMISC::CVector& pos) { _WorldMatrix.setPos(pos); }
	VXMISC::CVector getWorldPosition() const { return getWorldMatrix().getPos(); }
	CSkeletonModel* getAncestorSkeleton() const { return getAncestorSkeletonModel(); }

	// Shadows, boxes, spheres.
	// Reallocates the map's texture when the scene's shadow-map size changed.
	void updateShadowMap(IDriver* driver);
	void renderSkinsIntoShadowMap(CMaterial& castMat);
	// The positions of the bones computed now; false when culled or none.
	bool computeComputedBonesBox(CAABBox& bbox, bool world) const;
	void getWorldBoneSpheres(std::vector<VXMISC::CBSphere>& spheres) const;
	bool computeBoneSpheresBox(CAABBox& bbox, bool world);
	// Evaluates the animation now; the positions of every bone, or of the used ones.
	bool computeAnimatedBonesBox(CAABBox& bbox, bool allBones, bool world);

private:
	friend class CSkeletonSpawnScript;
	friend class CTransform;

	struct CForceComputeEntry
	{
		CTransform* Transform = nullptr;
		uint32 StickBoneID = 0;
	};

	// The counter of the kind, or null after the range assertion.
	uint16* usageCounter(uint i, TBoneUsageType usageType);
	// Leaves the sets without touching the son (it is being destroyed).
	void forgetSon(CTransform* son);
	void setDefaultLevelDetail();
	// Until the next rebuild, the lists keep no pointer to a son that left.
	void dropFromSkinLists(CTransform* son);
	void drawSkinList(const std::vector<CTransform*>& list, float levelDetail);

	std::set<CTransform*> _SkinnedSons;
	std::set<CTransform*> _StickedSons;
	bool _SkinRenderListsDirty = false;
	bool _SkinMRMDistances = true;
	std::vector<CTransform*> _OpaqueSkinList;
	std::vector<CTransform*> _TransparentSkinList;
	std::vector<CTransform*> _AnimDetailSkinList;
	CMRMLevelDetail _SkinsLevelDetail;
	CShadowMap* _ShadowMap = nullptr;
	std::vector<CBoneUsageRecord> _BoneUsage;
	std::vector<CComputedBone> _ComputedBones;
	bool _ComputedBonesDirty = false;
	uint32 _CurrentBoneLod = 0;
	float _BoneLodBlend = 1.f;
	float _BoneLodBlendMultiplier = 2.f;
	bool _ShownAsCLod = false;
	bool _BoneLodEnabled = true;
	float _CLodRange = 0.f;
	float _CLodRangeInv = 0.f;
	CLodCharacterInstance _CLodInstance;
	bool _CLodVertexAlphaDirty = true;
	VXMISC::CRGBA _CLodEmissive = VXMISC::CRGBA(0, 0, 0, 255);
	CAnimatedValueString _SpawnScriptValue;
	CSkeletonSpawnScript _SpawnScript;
	VXMISC::CVector _SpawnOriginPos = VXMISC::CVector(0, 0, 0);
	VXMISC::CVector _SpawnOriginDir = VXMISC::CVector(0, 1, 0);
	sint32 _SpawnScriptChannelId = -1;
	CScene::ItSkeletonModelList _SceneListPos;
	bool _InSceneList = false;
};

} // namespace VX3D

#endif
