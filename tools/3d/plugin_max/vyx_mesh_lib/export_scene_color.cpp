// The scene's ambient and background colours as the host holds them, its lights as engine
// lights, and what a node's material asks of the shaders.
#include <algorithm>

#include "export_vyx.h"
#include "vyx/3d/light.h"

using namespace VXMISC;

namespace
{

// Each channel times 255, clamped; opaque.
CRGBA sceneColor(const Point3& c)
{
	// The clamp comes before the cast because a float outside the range has no defined conversion
	// to an 8-bit integer. The cast drops the fraction: 0.5 gives 127.5 and so 127, while 1.2
	// gives 306 and is held at 255.
	auto channel = [](float v) { return uint8(std::clamp(v * 255.f, 0.f, 255.f)); };
	return CRGBA(channel(c.x), channel(c.y), channel(c.z), 255);
}

} // namespace

CRGBA CExportVyx::getSceneAmbientColor(TimeValue time)
{
	if (!_Ip)
		return CRGBA(0, 0, 0, 255);
	Interval valid = FOREVER;
	return sceneColor(_Ip->GetAmbient(time, valid));
}

CRGBA CExportVyx::getSceneBackgroundColor(TimeValue time)
{
	if (!_Ip)
		return CRGBA(0, 0, 0, 255);
	Interval valid = FOREVER;
	return sceneColor(_Ip->GetBackGround(time, valid));
}

// Host lights as engine driver lights ---------------------------------------------------------

bool CExportVyx::convertHostLight(LightObject& light, VX3D::CLight& out, INode& node, TimeValue time)
{
	LightState state;
	Interval valid = FOREVER;
	// A failed evaluation or a type outside the known range returns false with out untouched, so
	// the caller must drop the light.
	if (!light.EvalLightState(time, valid, &state) || state.type < 0 || state.type > TDIR_LIGHT)
		return false;
	using VX3D::CLight;
	switch (state.type)
	{
		case OMNI_LIGHT:
			out.Type = CLight::PointLight;
			break;
		case DIR_LIGHT:
		case TDIR_LIGHT:
			out.Type = CLight::DirectionalLight;
			break;
		// After the range check above only the two spot types, targeted and free, get here.
		default:
			out.Type = CLight::SpotLight;
			break;
	}
	// The intensity is folded into the colour: a red of 0.5 at intensity 2 goes in as 1.
	const CRGBA colour(
	    CRGBAF(state.color.r * state.intens, state.color.g * state.intens, state.color.b * state.intens, 1.f));
	const CRGBA black(0, 0, 0, 255);
	if (state.ambientOnly)
	{
		out.AmbientColor = colour;
		out.DiffuseColor = out.SpecularColor = black;
	}
	else
	{
		out.AmbientColor = black;
		out.DiffuseColor = state.affectDiffuse ? colour : black;
		out.SpecularColor = state.affectSpecular ? colour : black;
	}
	const Matrix3 world = node.GetNodeTM(time);
	convertVector(out.Position, world.GetTrans());
	// A targeted light points from its own position to its target. A free one shines down its
	// local negative z axis, and row 2 of the matrix is that z axis in world space.
	CVector direction;
	if (INode* target = node.GetTarget())
		convertVector(direction, target->GetNodeTM(time).GetTrans() - world.GetTrans());
	else
		convertVector(direction, -world.GetRow(2));
	direction.normalize();
	out.Direction = direction;
	constexpr float DegToRad = float(3.14159265358979323846 / 180.0);
	// The host gives full cone angles in degrees and the engine light takes half angles in
	// radians: a fallsize of 90 gives about 0.785.
	out.SpotCutoff = state.fallsize * DegToRad / 2.f;
	out.setupSpotExponent(state.hotsize * DegToRad / 2.f);
	if (state.useAtten)
		out.setupAttenuation(state.attenStart == 0.f ? 0.1f : state.attenStart, state.attenEnd);
	else
		out.clearAttenuation();
	return true;
}

void CExportVyx::gatherHostLights(std::vector<VX3D::CLight>& lights, TimeValue time, INode* node)
{
	if (!node)
		node = getRootNode();
	if (!node)
		return;
	const ObjectState& os = node->EvalWorldState(time);
	if (os.obj && os.obj->SuperClassID() == LIGHT_CLASS_ID)
		if (auto* light = dynamic_cast<LightObject*>(os.obj))
		{
			VX3D::CLight engineLight;
			if (convertHostLight(*light, engineLight, *node, time))
				lights.push_back(engineLight);
		}
	for (int c = 0; c < node->NumberOfChildren(); ++c)
		gatherHostLights(lights, time, node->GetChildNode(c));
}

// Material queries ------------------------------------------------------------------------------

bool CExportVyx::findPerPixelLightingShader(INode& node, TimeValue time, uint32& shader)
{
	Mtl* material = node.GetMtl();
	return material && findPerPixelLightingShader(*material, time, shader);
}

// Sub-materials are walked depth first and the first match wins. A material that has sub-materials
// never has its own iShaderType read. shader is written only when the result is true.
bool CExportVyx::findPerPixelLightingShader(Mtl& material, TimeValue time, uint32& shader)
{
	if (material.NumSubMtls() > 0)
	{
		for (int i = 0; i < material.NumSubMtls(); ++i)
			if (Mtl* sub = material.GetSubMtl(i))
				if (findPerPixelLightingShader(*sub, time, shader))
					return true;
		return false;
	}
	int type = 0;
	if (!getValueByNameUsingParamBlock2(material, "iShaderType", TYPE_INT, &type, time))
		type = 0;
	// A material without the parameter counts as type 0 and so asks for no such shader.
	if (type == 7)
		shader = 6;
	else if (type == 8)
		shader = 7;
	else
		return false;
	return true;
}
