// The public scene over the engine's: camera checks, the sub-objects it owns, and the hand-over of
// what is made in the background.
#ifndef VX3D_SCENE_USER_H
#define VX3D_SCENE_USER_H

#include <list>
#include <map>

#include "vyx/3d/cloud_scape_user.h"
#include "vyx/3d/landscape_user.h"
#include "vyx/3d/play_list_user.h"
#include "vyx/3d/ptr_set.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/u_scene.h"
#include "vyx/3d/visual_collision_manager_user.h"

namespace VX3D
{

class CDriverUser;
class CInstanceGroupUser;

// Wraps one engine scene held by value. Background work is bridged by two waiting containers: the
// engine or a loader fills an entry, and a later update on the rendering side passes the result to
// the caller's own variable.
class CSceneUser : public UScene
{
public:
	// A group created in the background, waiting to join the scene.
	struct CWaitingIG
	{
		// Null until the background creation delivers a group, so an entry with null here is not
		// ready to join the scene.
		CInstanceGroupUser* LoadedGroup = nullptr;
		// The address of the caller's pointer, not a copy of its value: that variable must stay
		// alive and in place while the entry waits.
		UInstanceGroup** CallerSlot = nullptr;
		VXMISC::CVector Offset;
		VXMISC::CQuat Rotation;
		VXMISC::uint32 SelectedTexture = 0;
		IInstanceGroupLoadCallback* Callback = nullptr;
	};

	CSceneUser(CDriverUser* drv, bool bSmallScene);
	// Waits for the group creations it started and deletes what they made.
	~CSceneUser() override;

	void render(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) override;
	// A frame split in parts runs begin, one or more parts, then end. The engine raises the frame
	// number in the first part and holds back model deletions asked for during rendering.
	void beginPartRender() override;
	// A mask of 1 opaque, 2 transparent and 4 flares: 3 draws opaque and transparent models
	// without flares, and 7 draws everything.
	void renderPart(VXMISC::uint32 parts) override;
	void endPartRender(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) override;
	// The engine's own update expects a step already held to 0.01 to 0.1 s. At its 6,553,600 bytes
	// per second, that is an upload budget of about 65,536 to 655,360 bytes.
	void updateWaitingInstances(double elapsedTime) override;
	void animate(double time) override;

	void setCam(UCamera cam) override;
	UCamera getCam() override;
	void setViewport(const CViewport& viewport) override;
	CViewport getViewport() override;
	// endPos is both input and output: the engine may move it just inside the nearest cluster, so
	// read it back after the call. A null result means the root cluster system.
	UInstanceGroup* findCameraClusterSystemFromRay(UInstanceGroup* startClusterSystem, const VXMISC::CVector& startPos,
	                                               VXMISC::CVector& endPos) override;

	UCamera createCamera() override;
	void deleteCamera(UCamera& cam) override;
	UInstance createInstance(const std::string& shapeName) override;
	// The engine fills a CTransformShape pointer, while the caller waits on a UInstance, so the
	// two are paired in _WaitingInstances until the shape is loaded and a frame has ended.
	void createInstanceAsync(const std::string& shapeName, UInstance* ppInstance, const VXMISC::CVector& position,
	                         VXMISC::uint selectedTexture) override;
	void deleteInstance(UInstance& inst) override;
	void createInstanceGroupAndAddToSceneAsync(const std::string& instanceGroup, UInstanceGroup** pIG,
	                                           const VXMISC::CVector& offset, const VXMISC::CQuat& rotation,
	                                           VXMISC::uint selectedTexture,
	                                           IInstanceGroupLoadCallback* callback = nullptr) override;
	// Requests carry no other identifier than the slot's address: pass the same address that was
	// given at creation, not a copy of the pointer.
	void stopCreatingAndAddingIG(UInstanceGroup** pIG) override;
	void deleteInstanceGroup(UInstanceGroup* group) override;
	UTransform createTransform() override;
	void deleteTransform(UTransform& tr) override;
	USkeleton createSkeleton(const std::string& shapeName) override;
	void deleteSkeleton(USkeleton& skel) override;
	ULandscape* createLandscape() override;
	void deleteLandscape(ULandscape* landscape) override;
	UCloudScape* createCloudScape() override;
	void deleteCloudScape(UCloudScape* cloudScape) override;
	void setToGlobalInstanceGroup(UInstanceGroup* group) override;
	UPointLight createPointLight() override;
	void deletePointLight(UPointLight& light) override;
	UPlayListManager* createPlayListManager() override;
	void deletePlayListManager(UPlayListManager* playListManager) override;
	void setAutomaticAnimationSet(UAnimationSet* as) override;
	UVisualCollisionManager* createVisualCollisionManager() override;
	void deleteVisualCollisionManager(UVisualCollisionManager* manager) override;

	void setPolygonBalancingMode(TPolygonBalancingMode polBalMode) override;
	TPolygonBalancingMode getPolygonBalancingMode() const override;
	float getNbFaceAsked() const override;
	void setGroupLoadMaxPolygon(const std::string& group, VXMISC::uint nFaces) override;
	VXMISC::uint getGroupLoadMaxPolygon(const std::string& group) override;
	float getGroupNbFaceAsked(const std::string& group) const override;
	void setMaxFullDetailSkeletons(VXMISC::uint m) override;
	VXMISC::uint getMaxFullDetailSkeletons() const override;
	void setCoarseMeshManagerTexture(const char* sPath) override;
	void setCoarseMeshLightingUpdate(VXMISC::uint8 period) override;
	VXMISC::uint8 getCoarseMeshLightingUpdate() const override;

	void enableLightingSystem(bool enable) override;
	void setAmbientGlobal(VXMISC::CRGBA ambient) override;
	void setSunAmbient(VXMISC::CRGBA ambient) override;
	void setSunDiffuse(VXMISC::CRGBA diffuse) override;
	void setSunSpecular(VXMISC::CRGBA specular) override;
	void setSunDirection(const VXMISC::CVector& direction) override;
	// The engine grows its colour list on demand and fills the gap with white: setting group 3 of
	// an empty list leaves groups 0 to 2 white.
	void setLightGroupColor(VXMISC::uint lightmapGroup, VXMISC::CRGBA color) override;
	VXMISC::CRGBA getAmbientGlobal() const override;
	VXMISC::CRGBA getSunAmbient() const override;
	VXMISC::CRGBA getSunDiffuse() const override;
	VXMISC::CRGBA getSunSpecular() const override;
	VXMISC::CVector getSunDirection() const override;
	void setMaxLightContribution(VXMISC::uint nlights) override;
	VXMISC::uint getMaxLightContribution() const override;
	void setLightTransitionThreshold(float lightTransitionThreshold) override;
	float getLightTransitionThreshold() const override;
	void setLayersRenderingOrder(bool directOrder = true) override;
	bool getLayersRenderingOrder() const override;

	void setGlobalWindPower(float gwp) override;
	float getGlobalWindPower() const override;
	// The engine drops z before normalising: (3, 4, 12) becomes (0.6, 0.8, 0).
	void setGlobalWindDirection(const VXMISC::CVector& gwd) override;
	const VXMISC::CVector& getGlobalWindDirection() const override;
	void resetCLodManager() override;
	VXMISC::uint32 loadCLodShapeBank(const std::string& fileName) override;
	void deleteCLodShapeBank(VXMISC::uint32 bankId) override;
	VXMISC::sint32 getCLodShapeIdByName(const std::string& name) const override;
	VXMISC::sint32 getCLodAnimIdByName(VXMISC::uint32 shapeId, const std::string& name) const override;
	VXMISC::uint getNumFlareContexts() const override;
	void setFlareContext(VXMISC::uint context) override;
	VXMISC::uint getFlareContext() const override;
	// Only the bits in the mask change: clearing 0x100 from 0xffffffff leaves 0xfffffeff, which
	// turns shadow maps off and keeps the rest.
	void enableElementRender(VXMISC::uint32 elementMask, bool state) override;
	void profileNextRender() override;
	// The counts come from a profiled frame, so call profileNextRender first, render, then read
	// them here.
	void getProfileResults(CBenchResults& results) override;
	void profileQuadGridClipManager() override;

	VXMISC::uint getShadowMapTextureSize() const override;
	// The engine raises the size to a power of two of at least 2: 100 becomes 128, so the getter
	// can differ from what was set.
	void setShadowMapTextureSize(VXMISC::uint size) override;
	VXMISC::uint getShadowMapBlurSize() const override;
	void setShadowMapBlurSize(VXMISC::uint bs) override;
	void setRenderTravFlag(bool flag) override;
	bool getRenderTravFlag() const override;
	void setShadowMapDistFadeStart(float dist) override;
	float getShadowMapDistFadeStart() const override;
	void setShadowMapDistFadeEnd(float dist) override;
	float getShadowMapDistFadeEnd() const override;
	void setShadowMapMaxCasterInScreen(VXMISC::uint num) override;
	VXMISC::uint getShadowMapMaxCasterInScreen() const override;
	void setShadowMapMaxCasterAround(VXMISC::uint num) override;
	VXMISC::uint getShadowMapMaxCasterAround() const override;
	void setVisualCollisionManagerForShadows(UVisualCollisionManager* vcm) override;
	void setWaterSurfaceCallback(IWaterInstanceListener* wcb) override;
	IWaterInstanceListener* getWaterSurfaceCallback() const override;
	// Despite the name, it takes the shadow projection callback, whose begin and end surround the
	// projection of shadow maps on receivers in the opaque part.
	void setPolyDrawingCallback(IShadowProjectCallback* callback) override;
	IShadowProjectCallback* getPolyDrawingCallback() const override;
	void setupTransparencySorting(VXMISC::uint8 maxPriority = 0, VXMISC::uint numDistanceEntries = 1024) override;
	void setWaterEnvMap(UWaterEnvMap* map) override;
	UWaterEnvMap* getWaterEnvMap() const override { return _WaterEnvMap; }
	void updateWaterEnvMaps(double time) override;

	// Hands over what the background made: instances, then groups, newest first.
	virtual void updateWaitingInstances();

	CScene& getScene() { return _Scene; }
	CDriverUser* getDriverUser() const { return _DriverUser; }
	const std::list<CWaitingIG>& getWaitingIGs() const { return _WaitingIGs; }

private:
	// The fatal error of a render with no camera; true when there is one.
	bool checkCamera() const;
	void restoreDriverContext(bool restore);

	CDriverUser* _DriverUser;
	// Declared before the sets below because members are destroyed in reverse order: the sets go
	// first, while the scene they work with still exists.
	CScene _Scene;
	CPtrSet<CLandscapeUser> _Landscapes;
	CPtrSet<CCloudScapeUser> _CloudScapes;
	CPtrSet<CVisualCollisionManagerUser> _VisualCollisionManagers;
	CPtrSet<CPlayListManagerUser> _PlayListManagers;
	// Keyed by the caller's handle, so a handle has at most one entry. Map nodes do not move, so a
	// value's address stays valid for the engine to fill while other entries come and go; a vector
	// would break that.
	std::map<UInstance*, CTransformShape*> _WaitingInstances;
	// A list for the same reason: adding or erasing one entry leaves the addresses of the others,
	// and of their LoadedGroup, unchanged.
	std::list<CWaitingIG> _WaitingIGs;
	// Kept in its public type, since the engine scene stores only its own CWaterEnvMap pointer and
	// the getter must return the UWaterEnvMap.
	UWaterEnvMap* _WaterEnvMap = nullptr;
};

} // namespace VX3D

#endif
