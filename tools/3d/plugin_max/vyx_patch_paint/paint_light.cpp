// The host scene's lights in the paint window.
#include "export_vyx.h"
#include "paint_mod.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/point_light_model.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/class_id.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/matrix.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{
// Export property of a light node: 0 keeps it out of the export and of the paint window.
constexpr uint32_t LightExportAppData = 0x54D2363C;
} // namespace

// A null node starts a new collection: the list is emptied and the walk begins at the scene root.
// The recursive calls pass children and only add to the list.
void CPaintLight::build(Interface* ip, INode* node)
{
	if (!node)
	{
		_Lights.clear();
		node = ip ? ip->GetRootNode() : nullptr;
		if (!node)
			return;
	}
	if (SExportLight::canConvertFromMaxLight(*node, 0) &&
	    CExportVyx::getScriptAppData(*node, LightExportAppData, 1) == 1)
	{
		SExportLight light;
		light.convertFromMaxLight(*node, 0);
		// Directional lights are left out here, which is why setup has no branch for them and
		// asserts on a type it does not know.
		if (light.Type != SExportLight::DirectionalLight)
			_Lights.push_back(light);
	}
	// Children are visited whether or not their parent was kept, so a light below an excluded node
	// is still found.
	for (int i = 0; i < node->NumberOfChildren(); ++i)
		build(ip, node->GetChildNode(i));
}

// The models come back in the order of _Lights. If the scene fails to create one, the lights after
// it are skipped and the models made so far are returned.
std::vector<CPointLightModel*> CPaintLight::setup(CLandscape& landscape, CScene& scene)
{
	std::vector<CPointLightModel*> made;
	landscape.setDynamicLightMaxRange(1000.f);
	scene.enableLightingSystem(true);
	for (const SExportLight& light : _Lights)
	{
		auto* model = dynamic_cast<CPointLightModel*>(scene.createModel(PointLightModelClassId));
		if (!model)
			return made;
		made.push_back(model);
		model->setTransformMode(ITransformable::DirectMatrix);
		CMatrix m;
		m.identity();
		m.setPos(light.Position);
		model->setMatrix(m);
		CPointLight& pl = model->PointLight;
		pl.setupAttenuation(light.AttenuationStart, light.AttenuationEnd);
		CRGBA ambient = light.Ambient;
		ambient.A = 255;
		pl.setAmbient(ambient);
		pl.setDiffuse(light.Diffuse);
		pl.setSpecular(light.Specular);
		// AmbientOnly is tested before the type, so a spot light with that flag becomes an ambient
		// light and gets neither a direction nor a cone.
		if (light.AmbientOnly || light.Type == SExportLight::AmbientLight)
			pl.setType(CPointLight::AmbientLight);
		else if (light.Type == SExportLight::PointLight)
			pl.setType(CPointLight::PointLight);
		else if (light.Type == SExportLight::SpotLight)
		{
			pl.setType(CPointLight::SpotLight);
			// The target is a point along the light's direction, so position plus direction turns
			// the model to face that way.
			model->lookAt(light.Position, light.Position + light.Direction, 0.f);
			pl.setupSpotAngle(light.Hotspot, light.Falloff);
		}
		else
			vxassertmsg(false, ("CPaintLight::setup"));
	}
	return made;
}
