// What the viewer library offers its callers: one viewer object per launch, to which shapes,
// skeletons, animations, instance groups and cameras are handed (it owns them from then on),
// and whose loop runs on the caller's thread until its window closes. The operations are
// declared in their slot order: callers built apart rely on it.
#ifndef VX_MODEL_INSPECTOR_H
#define VX_MODEL_INSPECTOR_H

#include <string>
#include <vector>

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

struct VxWindowTag;

namespace VX3D
{
class IShape;
class CAnimation;
class CAnimationSet;
class CInstanceGroup;
class CLight;
class CWaterPoolManager;
struct CCameraDesc;
} // namespace VX3D
namespace VXPACS
{
class UGlobalRetriever;
}

class IModelInspector
{
public:
	// The one version the library serves.
	static constexpr int InterfaceVersion = 4;
	// An index that names no instance.
	static constexpr VXMISC::sint32 NoInstance = -1;

	// A new viewer for version 4 (the caller owns it); another version shows "Bad version of
	// model_inspector.dll." and gives null.
	static IModelInspector* getInterface(int version);
	// Deletes the viewer; null does nothing.
	static void releaseInterface(IModelInspector* viewer);

	virtual ~IModelInspector() = default;

	// Reads model_inspector.cfg beside the library, makes the frame, driver, scene and tool
	// windows; false when the 3D driver cannot be opened.
	virtual bool initUI(VxWindowTag* parent) = 0;
	// True while a viewer loop runs in the process.
	virtual bool isInstanceRunning() = 0;
	// Runs the viewer's loop; returns when its window closes or Escape is pushed in its view.
	virtual void go() = 0;
	virtual void closeUI() = 0;
	// The shape goes into the shape bank under name (deleted when the bank has that name); with
	// createInstance, an instance bound to skelIndex's skeleton (-1: none) is made and its index
	// returned, else -1.
	virtual VXMISC::sint32 addMesh(VX3D::IShape* shape, const char* name, VXMISC::sint32 skelIndex,
	                               const char* bindBoneName, bool createInstance) = 0;
	// The skeleton's instance, -1 when the shape makes no skeleton model.
	virtual VXMISC::sint32 addSkel(VX3D::IShape* skeleton, const char* name) = 0;
	virtual VXMISC::uint32 addCamera(const VX3D::CCameraDesc& camera, const char* name) = 0;
	virtual void removeAllInstancesFromScene() = 0;
	// Shape files, bound to the skeleton file when one is named (null or empty: none); false
	// only when the skeleton cannot be read.
	virtual bool loadMesh(std::vector<std::string>& meshFilenames, const char* skeleton) = 0;
	virtual void resetCamera() = 0;
	// Into that instance's set, and played.
	virtual void addAnimation(VX3D::CAnimation* animation, const char* name, VXMISC::uint32 instance) = 0;
	virtual void setAutomaticAnimationSet(VX3D::CAnimationSet* animationSet) = 0;
	virtual void setAmbientColor(const VXMISC::CRGBA& color) = 0;
	virtual void setBackGroundColor(const VXMISC::CRGBA& color) = 0;
	virtual void setLight(VXMISC::uint8 index, const VX3D::CLight& light) = 0;
	virtual void setWaterPoolManager(VX3D::CWaterPoolManager& manager) = 0;
	// The index of the first of the group's instances.
	virtual VXMISC::uint32 addInstanceGroup(VX3D::CInstanceGroup* group) = 0;
	virtual void setupSceneLightingSystem(bool enable, const VXMISC::CVector& sunDirection, VXMISC::CRGBA sunAmbient,
	                                      VXMISC::CRGBA sunDiffuse, VXMISC::CRGBA sunSpecular) = 0;
	virtual void enableDynamicObjectLightingTest(VXPACS::UGlobalRetriever* retriever, VX3D::CInstanceGroup* group) = 0;
};

// The library's two exports, which give getInterface and releaseInterface to a caller that
// finds them by name.
extern "C"
{
	typedef IModelInspector* (*TModelInspectorGetInterface)(int version);
	typedef void (*TModelInspectorReleaseInterface)(IModelInspector* viewer);
}
#define VYX_MODEL_INSPECTOR_GET_INTERFACE "VyxModelInspectorGetInterface"
#define VYX_MODEL_INSPECTOR_RELEASE_INTERFACE "VyxModelInspectorReleaseInterface"

#endif
