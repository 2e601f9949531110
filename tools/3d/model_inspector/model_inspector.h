// What the viewer library offers its callers: one viewer object per launch, to which shapes,
// skeletons, animations, instance groups and cameras are handed (it owns them from then on),
// and whose loop runs on the caller's thread until its window closes.
#ifndef VX_MODEL_INSPECTOR_H
#define VX_MODEL_INSPECTOR_H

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
class CWaterPoolManager;
struct CCameraInfo;
} // namespace VX3D
namespace VXPACS
{
class CGlobalRetriever;
}

class IModelInspector
{
public:
	// The one version the library serves.
	static constexpr int InterfaceVersion = 4;
	// An index that names no instance.
	static constexpr VXMISC::uint32 NoInstance = 0xFFFFFFFF;

	virtual ~IModelInspector() = default;

	// Reads model_inspector.cfg beside the library, makes the driver, scene and windows.
	virtual bool initUI(VxWindowTag* parent) = 0;
	// Runs the viewer's loop; returns when its window closes.
	virtual void go() = 0;
	virtual void closeUI() = 0;
	// The shape goes into the shape bank under name (deleted when the bank has that name); with
	// createInstance, an instance bound to skelIndex's skeleton is made and its index returned.
	virtual VXMISC::uint32 addMesh(VX3D::IShape* shape, const char* name, VXMISC::uint32 skelIndex,
	                               const char* bindBoneName, bool createInstance) = 0;
	virtual VXMISC::uint32 addSkel(VX3D::IShape* skeleton, const char* name) = 0;
	// Under name + ".anim", in that instance's set, and selected.
	virtual void addAnimation(VX3D::CAnimation* animation, const char* name, VXMISC::uint32 instance) = 0;
	virtual void setAutomaticAnimationSet(VX3D::CAnimationSet* animationSet) = 0;
	// The index of the first of the group's instances.
	virtual VXMISC::uint32 addInstanceGroup(VX3D::CInstanceGroup* group) = 0;
	virtual VXMISC::uint32 addCamera(const VX3D::CCameraInfo& camera, const char* name) = 0;
	virtual void setBackGroundColor(VXMISC::CRGBA color) = 0;
	virtual void setAmbientColor(VXMISC::CRGBA color) = 0;
	virtual void setupSceneLightingSystem(bool enable, const VXMISC::CVector& sunDirection, VXMISC::CRGBA sunAmbient,
	                                      VXMISC::CRGBA sunDiffuse, VXMISC::CRGBA sunSpecular) = 0;
	virtual void enableDynamicObjectLightingTest(VXPACS::CGlobalRetriever* retriever, VX3D::CInstanceGroup* group) = 0;
	virtual void setWaterPoolManager(VX3D::CWaterPoolManager& manager) = 0;
	// True while a viewer loop runs in the process.
	virtual bool isInstanceRunning() = 0;
	virtual void resetCamera() = 0;
};

// The library's two exports: a new viewer for version 4 (null, after a message, for another),
// and its deletion.
extern "C"
{
	typedef IModelInspector* (*TModelInspectorGetInterface)(int version);
	typedef void (*TModelInspectorReleaseInterface)(IModelInspector* viewer);
}
#define VYX_MODEL_INSPECTOR_GET_INTERFACE "VyxModelInspectorGetInterface"
#define VYX_MODEL_INSPECTOR_RELEASE_INTERFACE "VyxModelInspectorReleaseInterface"

#endif
