// A viewer library for the launch tests: loaded under the viewer's name, it records each call
// of its viewer object and frees what it is handed, as the viewer does.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model_inspector.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/light.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/shape.h"

using namespace VXMISC;

namespace
{

// The answers are read when a call arrives, not when a viewer is made, so changing them also
// affects a viewer that already exists.
struct CSetup
{
	bool Running = false;
	bool InitOk = true;
};

// The list belongs to the library and not to a viewer, so a test can still read it after the
// viewer is deleted, "releaseInterface" included.
std::vector<std::string> Calls;
CSetup Setup;
// Where a caller keeps what the next viewers are handed, to free it itself.
std::vector<VX3D::IShape*>* KeptShapes = nullptr;
// Null means that nobody keeps them and the viewer deletes what it was handed.
std::vector<VX3D::CAnimation*>* KeptAnimations = nullptr;
// The shape each instance of the last group names.
std::vector<std::string> GroupShapes;

class CRecordingViewer : public IModelInspector
{
public:
	// Shapes and animations are passed on or deleted only here, so a caller that keeps them sees
	// them once the viewer is released. The animation set and the group are freed with the viewer
	// in either case.
	~CRecordingViewer() override
	{
		if (KeptShapes)
			KeptShapes->insert(KeptShapes->end(), Shapes.begin(), Shapes.end());
		else
			for (VX3D::IShape* s : Shapes)
				delete s;
		if (KeptAnimations)
			KeptAnimations->insert(KeptAnimations->end(), Animations.begin(), Animations.end());
		else
			for (VX3D::CAnimation* a : Animations)
				delete a;
	}
	bool initUI(VxWindowTag*) override
	{
		Calls.push_back("initUI");
		return Setup.InitOk;
	}
	void go() override { Calls.push_back("go"); }
	void closeUI() override { Calls.push_back("closeUI"); }
	sint32 addMesh(VX3D::IShape* shape, const char* name, sint32 skelIndex, const char* bone,
	               bool createInstance) override
	{
		// A mesh without a skeleton reads "addMesh rock.shape -1"; one skinned to instance 0, with
		// an instance of its own, reads "addMesh Left 0 instance".
		Calls.push_back(std::string("addMesh ") + name + " " + std::to_string(skelIndex) + (bone ? " bone" : "") +
		                (createInstance ? " instance" : ""));
		// The first shape of a name stays. A later one is deleted at once and so never reaches a
		// caller that keeps the shapes, though its call is recorded and it can still get an
		// instance.
		if (!Names.insert(name).second)
			delete shape;
		else
			Shapes.push_back(shape);
		return createInstance ? sint32(NextInstance++) : NoInstance;
	}
	sint32 addSkel(VX3D::IShape* skeleton, const char* name) override
	{
		Calls.push_back(std::string("addSkel ") + name);
		Shapes.push_back(skeleton);
		// Skeletons, meshes, groups and cameras draw on one counter, so a skeleton added first is
		// 0 and the mesh instance after it 1.
		return sint32(NextInstance++);
	}
	void addAnimation(VX3D::CAnimation* animation, const char* name, uint32 instance) override
	{
		Calls.push_back(std::string("addAnimation ") + name + " " + std::to_string(instance));
		Animations.push_back(animation);
	}
	void setAutomaticAnimationSet(VX3D::CAnimationSet* set) override
	{
		// The count is taken before the set is stored; storing frees any earlier set.
		Calls.push_back("setAutomaticAnimationSet " + std::to_string(set->getNumAnimation()));
		AnimationSet.reset(set);
	}
	uint32 addInstanceGroup(VX3D::CInstanceGroup* group) override
	{
		Calls.push_back("addInstanceGroup " + std::to_string(group->getNumInstance()));
		// The names are copied out because the group dies with the viewer, while the test reads
		// them afterwards.
		GroupShapes.clear();
		for (uint32 i = 0; i < group->getNumInstance(); ++i)
			GroupShapes.push_back(group->getInstance(i).ShapeName);
		// A group takes a run of numbers: with 2 as the next free one, a group of three returns 2
		// and leaves 5.
		const uint32 first = NextInstance;
		NextInstance += group->getNumInstance();
		Group.reset(group);
		return first;
	}
	uint32 addCamera(const VX3D::CCameraDesc&, const char* name) override
	{
		Calls.push_back(std::string("addCamera ") + name);
		return NextInstance++;
	}
	void removeAllInstancesFromScene() override { Calls.push_back("removeAllInstancesFromScene"); }
	bool loadMesh(std::vector<std::string>& files, const char*) override
	{
		Calls.push_back("loadMesh " + std::to_string(files.size()));
		return true;
	}
	void setBackGroundColor(const CRGBA& c) override { Calls.push_back("setBackGroundColor " + text(c)); }
	void setAmbientColor(const CRGBA& c) override { Calls.push_back("setAmbientColor " + text(c)); }
	void setLight(uint8 index, const VX3D::CLight&) override { Calls.push_back("setLight " + std::to_string(index)); }
	void setupSceneLightingSystem(bool enable, const CVector&, CRGBA ambient, CRGBA diffuse, CRGBA) override
	{
		// Only the switch, ambient and diffuse colours are recorded; the direction and the last
		// colour are dropped, so a test can't check them here.
		Calls.push_back(std::string("setupSceneLightingSystem ") + (enable ? "on " : "off ") + text(ambient) + " " +
		                text(diffuse));
	}
	void enableDynamicObjectLightingTest(VXPACS::UGlobalRetriever*, VX3D::CInstanceGroup*) override
	{
		Calls.push_back("enableDynamicObjectLightingTest");
	}
	void setWaterPoolManager(VX3D::CWaterPoolManager&) override { Calls.push_back("setWaterPoolManager"); }
	bool isInstanceRunning() override
	{
		Calls.push_back("isInstanceRunning");
		return Setup.Running;
	}
	void resetCamera() override { Calls.push_back("resetCamera"); }

private:
	static std::string text(CRGBA c)
	{
		return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," + std::to_string(c.A);
	}
	std::vector<VX3D::IShape*> Shapes;
	std::vector<VX3D::CAnimation*> Animations;
	std::unique_ptr<VX3D::CAnimationSet> AnimationSet;
	std::unique_ptr<VX3D::CInstanceGroup> Group;
	// Holds mesh names only: a skeleton and a mesh may share a name without either being dropped.
	std::set<std::string> Names;
	uint32 NextInstance = 0;
};

} // namespace

// C linkage keeps the names unmangled, so that dlsym finds them by their plain spelling.
extern "C"
{
	__attribute__((visibility("default"))) IModelInspector* VyxModelInspectorGetInterface(int version)
	{
		Calls.push_back("getInterface " + std::to_string(version));
		// The request is recorded even when another version is asked for and null is returned.
		return version == IModelInspector::InterfaceVersion ? new CRecordingViewer : nullptr;
	}
	__attribute__((visibility("default"))) void VyxModelInspectorReleaseInterface(IModelInspector* viewer)
	{
		Calls.push_back("releaseInterface");
		// The viewer is deleted by the library that allocated it.
		delete viewer;
	}
	// The calls since the last reset, and the answers of the next viewer.
	__attribute__((visibility("default"))) std::vector<std::string>* recordingViewerCalls(bool running, bool initOk)
	{
		Setup.Running = running;
		Setup.InitOk = initOk;
		// The list is not emptied here: the caller clears it. The pointer is good only while the
		// library stays loaded.
		return &Calls;
	}
	__attribute__((visibility("default"))) std::vector<std::string>* recordingViewerGroupShapes()
	{
		return &GroupShapes;
	}
	// The skeletons and meshes, and the animations, the next viewers are handed go there in their
	// order, the caller's to free; null frees them with the viewer again.
	__attribute__((visibility("default"))) void recordingViewerKeep(std::vector<VX3D::IShape*>* shapes,
	                                                                std::vector<VX3D::CAnimation*>* animations)
	{
		// Only the pointers are stored, so both vectors must outlive the viewer, or be reset to
		// null after its release and before they go.
		KeptShapes = shapes;
		KeptAnimations = animations;
	}
}
