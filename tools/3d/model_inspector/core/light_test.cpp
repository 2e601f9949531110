// The dynamic-object lighting test: an object snapped each frame onto the collision surfaces and
// lit from the surface lighting of an instance group.
#include "inspector.h"

#include "main_frame.h"
#include "ui/framework.h"
#include "vyx/3d/ig_surface_light.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/quat.h"
#include "vyx/pacs/u_global_retriever.h"

namespace VXMI
{

using VX3D::CVYXU;
using namespace VXMISC;

// Answers for the position stepLightTest stored last in GPos; without a retriever or group the
// outputs keep the caller's values.
void CModelInspector::CMILogicInfo::getStaticLightSetup(CRGBA sunAmbient,
                                                        std::vector<VX3D::CPointLightInfluence>& pointLightList,
                                                        uint8& sunContribution, CRGBA& localAmbient)
{
	if (!GlobalRetriever || !IG)
		return;
	const sint32 retriever = GlobalRetriever->getLocalRetrieverId(GPos);
	IG->getSurfaceLight().getStaticLightSetup(sunAmbient, uint32(retriever), GPos.LocalPosition.Surface,
	                                          GPos.LocalPosition.Estimate, pointLightList, sunContribution,
	                                          localAmbient);
}

// A previous test object is dropped first, so a null retriever simply switches the test off.
void CModelInspector::enableDynamicObjectLightingTest(VXPACS::UGlobalRetriever* retriever, VX3D::CInstanceGroup* group)
{
	// Selects this module's MFC state until return, since the caller may belong to another module.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	if (_ObjectLightTest)
	{
		if (CVYXU::Scene)
			CVYXU::Scene->deleteInstance(_ObjectLightTest);
		_ObjectLightTest = nullptr;
	}
	_GlobalRetriever = retriever;
	if (!retriever)
		return;
	vxassertmsg(group != nullptr, ("ig"));
	if (!group)
	{
		// Nothing to light the object from: the test stays off.
		_GlobalRetriever = nullptr;
		return;
	}
	VX3D::CTransformShape* instance = nullptr;
	if (CVYXU::Scene && !_ObjectLightTestShape.empty())
		instance = CVYXU::Scene->createInstance(_ObjectLightTestShape);
	if (instance)
	{
		_ObjectLightTest = instance;
		if (_RootTransform)
			_RootTransform->hrcLinkSon(instance);
		instance->getMatrix();
		_ObjectLightTestMatrix = instance->getMatrix();
		_LogicInfo.GlobalRetriever = retriever;
		_LogicInfo.IG = group;
		// No position is retrieved yet; the first stepLightTest overwrites GPos whole.
		_LogicInfo.GPos.InstanceId = -1;
		// The instance gets the address of a member, so the inspector must outlive it.
		instance->setLogicInfo(&_LogicInfo);
		return;
	}
	// An empty shape name ends the test silently; only a named shape that gave no instance is
	// reported.
	if (!_ObjectLightTestShape.empty())
	{
		const std::string text = "Path not found for Light Test Shape: " + _ObjectLightTestShape;
		::MessageBoxA(nullptr, text.c_str(), "Dynamic Object Light Test", MB_OK | MB_ICONWARNING);
	}
	_ObjectLightTest = nullptr;
	_GlobalRetriever = nullptr;
}

void CModelInspector::stepLightTest()
{
	if (!_ObjectLightTest || !_GlobalRetriever)
		return;
	// Snapping starts from the kept matrix, not from the instance, so outside move mode 3 the
	// results do not accumulate.
	const VXPACS::UGlobalPos g = _GlobalRetriever->retrievePosition(_ObjectLightTestMatrix.getPos());
	const CVector p = _GlobalRetriever->getGlobalPosition(g);
	CQuat rotation;
	_ObjectLightTestMatrix.getRot(rotation);
	_ObjectLightTest->setTransformMode(VX3D::ITransformable::RotQuat);
	_ObjectLightTest->setPos(p);
	_ObjectLightTest->setRotQuat(rotation);
	// In mode 3 the mouse edits this matrix, so the snapped position goes back to both, and the
	// next drag starts on the surface. In other modes the listener holds another matrix, such as
	// the scene root's in mode 1, which this would overwrite.
	if (_MainFrame && _MainFrame->MoveMode == 3)
	{
		_ObjectLightTestMatrix.setPos(p);
		_MouseListener.setModelMatrix(_ObjectLightTestMatrix);
	}
	_LogicInfo.GPos = g;
}

} // namespace VXMI
