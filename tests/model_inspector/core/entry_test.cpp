// The library's exports as a caller built apart finds them, and the interface's slot order.
#include <dlfcn.h>

#include <cstring>

#include "viewer_fixture.h"

using namespace VXMI;
using namespace VXMITEST;

namespace
{

// The virtual-table index of a virtual member function (the ABI's pointer is 1 + its offset).
template <class F> size_t slotOf(F f)
{
	ptrdiff_t offset = 0;
	static_assert(sizeof(F) >= sizeof(offset));
	std::memcpy(&offset, &f, sizeof(offset));
	return size_t(offset - 1) / sizeof(void*);
}

} // namespace

TEST(ViewerInterface, OperationsInTheirSlotOrder)
{
	// Slot 0 is the destructor, which takes two entries of the table.
	const std::pair<const char*, size_t> slots[] = {
	    {"initUI", slotOf(&IModelInspector::initUI)},
	    {"isInstanceRunning", slotOf(&IModelInspector::isInstanceRunning)},
	    {"go", slotOf(&IModelInspector::go)},
	    {"closeUI", slotOf(&IModelInspector::closeUI)},
	    {"addMesh", slotOf(&IModelInspector::addMesh)},
	    {"addSkel", slotOf(&IModelInspector::addSkel)},
	    {"addCamera", slotOf(&IModelInspector::addCamera)},
	    {"removeAllInstancesFromScene", slotOf(&IModelInspector::removeAllInstancesFromScene)},
	    {"loadMesh", slotOf(&IModelInspector::loadMesh)},
	    {"resetCamera", slotOf(&IModelInspector::resetCamera)},
	    {"addAnimation", slotOf(&IModelInspector::addAnimation)},
	    {"setAutomaticAnimationSet", slotOf(&IModelInspector::setAutomaticAnimationSet)},
	    {"setAmbientColor", slotOf(&IModelInspector::setAmbientColor)},
	    {"setBackGroundColor", slotOf(&IModelInspector::setBackGroundColor)},
	    {"setLight", slotOf(&IModelInspector::setLight)},
	    {"setWaterPoolManager", slotOf(&IModelInspector::setWaterPoolManager)},
	    {"addInstanceGroup", slotOf(&IModelInspector::addInstanceGroup)},
	    {"setupSceneLightingSystem", slotOf(&IModelInspector::setupSceneLightingSystem)},
	    {"enableDynamicObjectLightingTest", slotOf(&IModelInspector::enableDynamicObjectLightingTest)},
	};
	for (size_t i = 0; i < std::size(slots); ++i)
		EXPECT_EQ(slots[i].second, i + 2) << slots[i].first << " is slot " << i + 1;
}

// The library stays loaded: the engine registries that its viewers fill live with it.
TEST_F(CViewerTest, ExportsGiveViewersOfVersionFourOnly)
{
	void* Module = ::dlopen(VYX_MODEL_INSPECTOR, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(Module, nullptr) << ::dlerror();
	auto get = reinterpret_cast<TModelInspectorGetInterface>(::dlsym(Module, VYX_MODEL_INSPECTOR_GET_INTERFACE));
	auto release =
	    reinterpret_cast<TModelInspectorReleaseInterface>(::dlsym(Module, VYX_MODEL_INSPECTOR_RELEASE_INTERFACE));
	ASSERT_TRUE(get && release);
	for (int version : {3, 5})
		EXPECT_EQ(get(version), nullptr);
	ASSERT_EQ(Boxes.Calls.size(), 2u);
	for (const VXWIN::CMessageBoxCall& box : Boxes.Calls)
	{
		EXPECT_EQ(box.Text, "Bad version of model_inspector.dll.");
		EXPECT_EQ(box.Caption, "Vyx model inspector");
		EXPECT_EQ(box.Type & VXWIN::MbIconMask, VXWIN::MbIconWarning);
		EXPECT_EQ(box.Owner, nullptr);
	}
	IModelInspector* a = get(4);
	IModelInspector* b = get(4);
	ASSERT_TRUE(a && b);
	EXPECT_NE(a, b);
	EXPECT_FALSE(a->isInstanceRunning());
	release(a);
	release(b);
	release(nullptr);
}

TEST_F(CViewerTest, CallbacksRunInRegistrationOrderAndLeaveByTheirFirstRegistration)
{
	CModelInspector& viewer = open();
	std::string calls;
	CCallback a, b;
	a.Pre = [&] { calls += "a<"; };
	a.Post = [&] { calls += "a>"; };
	b.Pre = [&] { calls += "b<"; };
	b.Post = [&]
	{
		calls += "b>";
		// Removed during the frame: the list of this frame's after-drawing calls is already taken.
		viewer.removeMainLoopCallBack(&a);
		postKey(27);
	};
	viewer.addMainLoopCallBack(&a);
	viewer.addMainLoopCallBack(&b);
	viewer.addMainLoopCallBack(&a);
	viewer.go();
	// Two frames: the Escape posted in the first is seen after the second.
	EXPECT_EQ(calls, "a<b<a<a>b>a>"
	                 "b<a<b>a>");
	// Both registrations of a went during the frames.
	viewer.removeMainLoopCallBack(&b);
	VXTEST::CAssertCounter asserts;
	viewer.removeMainLoopCallBack(&a);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "it != _CallBackList.end()");
}
