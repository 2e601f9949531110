// The public scene: frames whole or in parts, the models and sub-objects that live in it, and its
// lighting, load-balancing, coarse-LOD, flare, shadow-map, wind and water settings.
#ifndef VX3D_U_SCENE_H
#define VX3D_U_SCENE_H

#include <map>
#include <string>

#include "vyx/3d/u_camera.h"
#include "vyx/3d/u_instance.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// Lets an application drive a scene through pure virtual methods: it creates objects, sets a
// camera and viewport, advances time with animate and draws. A frame is drawn either by one render
// call or by beginPartRender, some renderPart calls and endPartRender. Models come back as handles
// held by value, larger sub-objects as raw pointers, and both are returned to the scene's matching
// delete method. Background creation instead writes its result later into storage the caller
// supplied, which has to stay valid until then.
class IShadowProjectCallback;
class IWaterInstanceListener;
class UAnimationSet;
class UCloudScape;
class UInstanceGroup;
class ULandscape;
class UPlayListManager;
class UVisualCollisionManager;
class UWaterEnvMap;

// Told once when a group loaded in the background is about to join the scene.
class IInstanceGroupLoadCallback
{
public:
	// Virtual, so a listener can be deleted through this interface. The scene is handed a raw
	// pointer, so the listener has to live until the background load has ended.
	virtual ~IInstanceGroupLoadCallback() {}
	virtual void onInstanceGroupLoaded(UInstanceGroup* group) = 0;
};

class UScene
{
public:
	// The scene's own modes, value for value.
	enum TPolygonBalancingMode
	{
		PolygonBalancingOff = 0,
		PolygonBalancingOn,
		PolygonBalancingClamp,
		CountPolygonBalancing
	};
	// The parts of a frame that renderPart draws.
	enum TRenderPart
	{
		// The parts are single bits and can be combined: RenderOpaque | RenderTransparent is 3 and
		// leaves out the flares. A further part would need the next free bit, 8, and RenderAll
		// would then have to grow from 7 to 15.
		RenderNothing = 0,
		RenderOpaque = 1,
		RenderTransparent = 2,
		RenderFlare = 4,
		RenderAll = 7
	};
	// The statistics of a profiled frame.
	struct CBenchResults
	{
		std::map<VXMISC::uint32, VXMISC::uint32> MeshMRMProfileTriVBFormat;
		std::map<VXMISC::uint32, VXMISC::uint32> MeshProfileTriVBFormat;
		// Zeroed by the initializer, so a fresh structure reads as 0 in all sixteen entries before
		// getProfileResults is called.
		VXMISC::uint32 Counters[16] = {};
	};

	virtual ~UScene() {}

	// The defaults apply to calls made through UScene, whatever an override declares.
	virtual void render(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) = 0;
	// Opens a frame drawn in parts; the renderPart calls come next and endPartRender closes it.
	// The split leaves room for the caller's own drawing between two parts, for example after the
	// opaque one and before the transparent one.
	virtual void beginPartRender() = 0;
	// Takes an integer rather than TRenderPart because two enum values joined with | give an
	// integer, which would need a cast to become the enum again.
	virtual void renderPart(VXMISC::uint32 parts) = 0;
	// Takes the same two options as render, here at the close of the frame, since beginPartRender
	// has no parameters.
	virtual void endPartRender(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) = 0;
	// This is where handles given to createInstanceAsync get filled, so code that waits for such a
	// handle has to keep this running, and not just test the handle in a loop.
	virtual void updateWaitingInstances(double elapsedTime) = 0;
	virtual void animate(double time) = 0;

	virtual void setCam(UCamera cam) = 0;
	// The current camera; empty when the scene has none.
	virtual UCamera getCam() = 0;
	virtual void setViewport(const CViewport& viewport) = 0;
	virtual CViewport getViewport() = 0;
	// The end position is a non-const reference that the call may change, so pass a copy if the
	// original point is needed afterwards.
	virtual UInstanceGroup* findCameraClusterSystemFromRay(UInstanceGroup* startClusterSystem,
	                                                       const VXMISC::CVector& startPos,
	                                                       VXMISC::CVector& endPos) = 0;

	virtual UCamera createCamera() = 0;
	// The handle is taken by reference, but copies made earlier hold their own pointer and are not
	// updated. They must not be used once the camera is deleted; the same goes for the other
	// delete methods that take a handle.
	virtual void deleteCamera(UCamera& cam) = 0;
	virtual UInstance createInstance(const std::string& shapeName) = 0;
	// The handle is filled by a later updateWaitingInstances, once the scene made the instance.
	virtual void createInstanceAsync(const std::string& shapeName, UInstance* ppInstance,
	                                 const VXMISC::CVector& position, VXMISC::uint selectedTexture) = 0;
	virtual void deleteInstance(UInstance& inst) = 0;
	// *pIG gets the group once added, or the value with all bits set when it failed.
	virtual void createInstanceGroupAndAddToSceneAsync(const std::string& instanceGroup, UInstanceGroup** pIG,
	                                                   const VXMISC::CVector& offset, const VXMISC::CQuat& rotation,
	                                                   VXMISC::uint selectedTexture,
	                                                   IInstanceGroupLoadCallback* callback = nullptr) = 0;
	// Takes the address of the caller's pointer, the same one given at creation, because no group
	// may exist yet to identify the request. Since a failed load leaves all bits set in that
	// pointer, a test against null alone does not prove that there is a group to use.
	virtual void stopCreatingAndAddingIG(UInstanceGroup** pIG) = 0;
	virtual void deleteInstanceGroup(UInstanceGroup* group) = 0;
	virtual UTransform createTransform() = 0;
	// A UInstance, USkeleton or UPointLight also converts to UTransform&, so the compiler accepts
	// one here; use the delete method that matches the create call.
	virtual void deleteTransform(UTransform& tr) = 0;
	virtual USkeleton createSkeleton(const std::string& shapeName) = 0;
	virtual void deleteSkeleton(USkeleton& skel) = 0;
	virtual ULandscape* createLandscape() = 0;
	virtual void deleteLandscape(ULandscape* landscape) = 0;
	virtual UCloudScape* createCloudScape() = 0;
	virtual void deleteCloudScape(UCloudScape* cloudScape) = 0;
	virtual void setToGlobalInstanceGroup(UInstanceGroup* group) = 0;
	virtual UPointLight createPointLight() = 0;
	virtual void deletePointLight(UPointLight& light) = 0;
	// The manager owns the play lists it makes, so pointers to them must be dropped before the
	// manager is deleted.
	virtual UPlayListManager* createPlayListManager() = 0;
	virtual void deletePlayListManager(UPlayListManager* playListManager) = 0;
	virtual void setAutomaticAnimationSet(UAnimationSet* as) = 0;
	virtual UVisualCollisionManager* createVisualCollisionManager() = 0;
	virtual void deleteVisualCollisionManager(UVisualCollisionManager* manager) = 0;

	virtual void setPolygonBalancingMode(TPolygonBalancingMode polBalMode) = 0;
	virtual TPolygonBalancingMode getPolygonBalancingMode() const = 0;
	virtual float getNbFaceAsked() const = 0;
	// Limits are kept by group name, so a misspelt name is not caught by the compiler and concerns
	// another group than the one meant.
	virtual void setGroupLoadMaxPolygon(const std::string& group, VXMISC::uint nFaces) = 0;
	virtual VXMISC::uint getGroupLoadMaxPolygon(const std::string& group) = 0;
	virtual float getGroupNbFaceAsked(const std::string& group) const = 0;
	virtual void setMaxFullDetailSkeletons(VXMISC::uint m) = 0;
	virtual VXMISC::uint getMaxFullDetailSkeletons() const = 0;
	virtual void setCoarseMeshManagerTexture(const char* sPath) = 0;
	// The period is 8 bits wide, so it has to stay within 0 to 255: 300 would arrive as 300 - 256
	// = 44.
	virtual void setCoarseMeshLightingUpdate(VXMISC::uint8 period) = 0;
	virtual VXMISC::uint8 getCoarseMeshLightingUpdate() const = 0;

	virtual void enableLightingSystem(bool enable) = 0;
	virtual void setAmbientGlobal(VXMISC::CRGBA ambient) = 0;
	virtual void setSunAmbient(VXMISC::CRGBA ambient) = 0;
	virtual void setSunDiffuse(VXMISC::CRGBA diffuse) = 0;
	virtual void setSunSpecular(VXMISC::CRGBA specular) = 0;
	virtual void setSunDirection(const VXMISC::CVector& direction) = 0;
	virtual void setLightGroupColor(VXMISC::uint lightmapGroup, VXMISC::CRGBA color) = 0;
	virtual VXMISC::CRGBA getAmbientGlobal() const = 0;
	virtual VXMISC::CRGBA getSunAmbient() const = 0;
	virtual VXMISC::CRGBA getSunDiffuse() const = 0;
	virtual VXMISC::CRGBA getSunSpecular() const = 0;
	virtual VXMISC::CVector getSunDirection() const = 0;
	virtual void setMaxLightContribution(VXMISC::uint nlights) = 0;
	virtual VXMISC::uint getMaxLightContribution() const = 0;
	virtual void setLightTransitionThreshold(float lightTransitionThreshold) = 0;
	virtual float getLightTransitionThreshold() const = 0;
	virtual void setLayersRenderingOrder(bool directOrder = true) = 0;
	virtual bool getLayersRenderingOrder() const = 0;

	virtual void setGlobalWindPower(float gwp) = 0;
	virtual float getGlobalWindPower() const = 0;
	virtual void setGlobalWindDirection(const VXMISC::CVector& gwd) = 0;
	// Returns a reference, where getSunDirection returns a copy: copy the vector if the old
	// direction is still needed after a later setGlobalWindDirection.
	virtual const VXMISC::CVector& getGlobalWindDirection() const = 0;
	virtual void resetCLodManager() = 0;
	virtual VXMISC::uint32 loadCLodShapeBank(const std::string& fileName) = 0;
	virtual void deleteCLodShapeBank(VXMISC::uint32 bankId) = 0;
	// Signed, while getCLodAnimIdByName takes an unsigned shape id. Test for a negative result
	// before passing it on, as -1 would arrive there as 4294967295.
	virtual VXMISC::sint32 getCLodShapeIdByName(const std::string& name) const = 0;
	virtual VXMISC::sint32 getCLodAnimIdByName(VXMISC::uint32 shapeId, const std::string& name) const = 0;
	virtual VXMISC::uint getNumFlareContexts() const = 0;
	virtual void setFlareContext(VXMISC::uint context) = 0;
	virtual VXMISC::uint getFlareContext() const = 0;
	virtual void enableElementRender(VXMISC::uint32 elementMask, bool state) = 0;
	// Asks for the statistics ahead of the frame: call this, render, then read them with
	// getProfileResults.
	virtual void profileNextRender() = 0;
	virtual void getProfileResults(CBenchResults& results) = 0;
	virtual void profileQuadGridClipManager() = 0;

	virtual VXMISC::uint getShadowMapTextureSize() const = 0;
	virtual void setShadowMapTextureSize(VXMISC::uint size) = 0;
	virtual VXMISC::uint getShadowMapBlurSize() const = 0;
	virtual void setShadowMapBlurSize(VXMISC::uint bs) = 0;
	virtual void setRenderTravFlag(bool flag) = 0;
	virtual bool getRenderTravFlag() const = 0;
	// Start and end are set by separate calls, so the pair can be out of order in between. Going
	// from 40 and 50 to 60 and 80, setting the start first gives 60 and 50 for a moment; setting
	// the end first avoids it.
	virtual void setShadowMapDistFadeStart(float dist) = 0;
	virtual float getShadowMapDistFadeStart() const = 0;
	virtual void setShadowMapDistFadeEnd(float dist) = 0;
	virtual float getShadowMapDistFadeEnd() const = 0;
	virtual void setShadowMapMaxCasterInScreen(VXMISC::uint num) = 0;
	virtual VXMISC::uint getShadowMapMaxCasterInScreen() const = 0;
	virtual void setShadowMapMaxCasterAround(VXMISC::uint num) = 0;
	virtual VXMISC::uint getShadowMapMaxCasterAround() const = 0;
	virtual void setVisualCollisionManagerForShadows(UVisualCollisionManager* vcm) = 0;
	virtual void setWaterSurfaceCallback(IWaterInstanceListener* wcb) = 0;
	virtual IWaterInstanceListener* getWaterSurfaceCallback() const = 0;
	virtual void setPolyDrawingCallback(IShadowProjectCallback* callback) = 0;
	virtual IShadowProjectCallback* getPolyDrawingCallback() const = 0;
	// The priority is 8 bits wide, so the highest that can be asked for is 255.
	virtual void setupTransparencySorting(VXMISC::uint8 maxPriority = 0, VXMISC::uint numDistanceEntries = 1024) = 0;
	virtual void setWaterEnvMap(UWaterEnvMap* map) = 0;
	virtual UWaterEnvMap* getWaterEnvMap() const = 0;
	virtual void updateWaterEnvMaps(double time) = 0;
};

} // namespace VX3D

#endif
