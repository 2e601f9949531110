/*
 * Turns host light nodes into SExportLight records and decides which of them light a given mesh.
 * gatherLights walks the node tree and converts each accepted node, selectLightsForBox then drops
 * the lights that exclude the node or miss its box, and buildLightGroups sorts the remaining
 * indices into groups that are lit together. Light positions and world-space boxes are both taken
 * relative to theExportOrigin, so it must hold its value for the mesh before either is computed.
 * The box test also writes to directional lights, so the light vectors are passed as mutable.
 */
#include "export_lightmap_light.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "export_vyx.h"
#include "host/light.h"
#include "host/mtl.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;
using namespace VX3D;

CVector theExportOrigin(0, 0, 0);
CExportOptions theLightmapOptions;

namespace
{

// The light object of a node whose light state evaluates at that time, else null.
LightObject* evalLight(INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || obj->SuperClassID() != LIGHT_CLASS_ID)
		return nullptr;
	auto* light = dynamic_cast<LightObject*>(obj);
	if (!light)
		return nullptr;
	Interval valid = FOREVER;
	LightState state;
	// Only a return of 1 counts as evaluated; the state itself is discarded.
	return light->EvalLightState(time, valid, &state) == 1 ? light : nullptr;
}

// A host colour channel times 255, truncated; kept in a byte.
uint8 channel(float c)
{
	const float v = c * 255.f;
	// Written as a negated test so that a NaN also gives 0 instead of reaching the cast. A channel
	// of 0.5 is 127.5 here and is stored as 127.
	if (!(v > 0.f))
		return 0;
	return v >= 255.f ? 255 : uint8(v);
}

// A float node property kept as text; a text that does not read gives 0.
float textProperty(INode& node, uint32_t id, float def)
{
	return toFloatEnglish(CExportVyx::getScriptAppData(node, id, toStringEnglish(def)));
}

} // namespace

bool SExportLight::canConvertFromMaxLight(INode& node, TimeValue time)
{
	return evalLight(node, time) != nullptr;
}

void SExportLight::convertFromMaxLight(INode& node, TimeValue time)
{
	// The getters below need a GenLight, a narrower type than canConvertFromMaxLight asks for.
	auto* light = dynamic_cast<GenLight*>(evalLight(node, time));
	if (!light)
		return;
	Interval valid = FOREVER;

	Name = CExportVyx::getName(node);
	AnimationName = CExportVyx::getAnimatedLight(node);
	LightGroup = uint32(CExportVyx::getLightGroup(node));

	// No host type gives AmbientLight: an ambient-only light keeps its shape and differs only in
	// which colour is filled.
	switch (light->Type())
	{
		case OMNI_LIGHT:
			Type = PointLight;
			break;
		case DIR_LIGHT:
		case TDIR_LIGHT:
			Type = DirectionalLight;
			break;
		case TSPOT_LIGHT:
		case FSPOT_LIGHT:
			Type = SpotLight;
			break;
		default:
			break;
	}

	const Point3 rgb = light->GetRGBColor(time, valid);
	const CRGBA color(channel(rgb.x), channel(rgb.y), channel(rgb.z), 255);
	// The colours start black, so a component the light does not affect adds nothing.
	// computeLumelLight applies neither the surface angle nor shadows to Ambient, which is why an
	// ambient-only light puts its colour there alone.
	Ambient = Diffuse = Specular = CRGBA(0, 0, 0, 255);
	AmbientOnly = light->GetAmbientOnly() != 0;
	if (AmbientOnly)
		Ambient = color;
	else
	{
		if (light->GetAffectDiffuse())
			Diffuse = color;
		if (light->GetAffectSpecular())
			Specular = color;
	}

	const Matrix3 nodeTM = node.GetNodeTM(time);
	CExportVyx::convertVector(Position, nodeTM.GetTrans());
	// The origin is subtracted once, here: changing theExportOrigin later does not move lights
	// already converted.
	Position -= theExportOrigin;

	if (INode* target = node.GetTarget())
	{
		CVector from, to;
		CExportVyx::convertVector(from, nodeTM.GetTrans());
		CExportVyx::convertVector(to, target->GetNodeTM(time).GetTrans());
		// Both ends are plain world positions, so the origin would cancel out and is not
		// subtracted.
		Direction = to - from;
	}
	else
	{
		CMatrix m;
		CExportVyx::convertMatrix(m, nodeTM);
		// Without a target the light looks down its own negative K axis.
		Direction = -m.getK();
	}
	// computeLumelLight takes the acos of a dot product with this vector for spots, which is an
	// angle only at unit length.
	Direction.normalize();

	// The host gives full cone angles in degrees, the record keeps half angles in radians: 90
	// degrees becomes 90 * pi / 360, about 0.785.
	const float halfAngle = float(M_PI) / 360.f;
	Hotspot = light->GetHotspot(time, valid) * halfAngle;
	Falloff = light->GetFallsize(time, valid) * halfAngle;

	// With attenuation off both distances are 10, so getDistanceAttenuation gives 1 up to 10 and 0
	// beyond.
	if (light->GetUseAtten())
	{
		AttenuationStart = light->GetAtten(time, ATTEN_START, valid);
		AttenuationEnd = light->GetAtten(time, ATTEN_END, valid);
	}
	else
		AttenuationStart = AttenuationEnd = 10.f;

	CastShadows = light->GetShadow() != 0;
	Multiplier = light->GetIntensity(time, valid);

	if (light->GetProjector())
		if (Texmap* map = light->GetProjMap())
		{
			// The matrix keeps its world position; the spot lighting reads only its I, J and K
			// axes and takes the place from Position.
			CExportVyx::convertMatrix(ProjectorMatrix, nodeTM);
			auto* bitmapTex = map->ClassID() == Class_ID_BITMAP ? dynamic_cast<BitmapTex*>(map) : nullptr;
			// A projector map that is not a bitmap texture leaves ProjectorBitmap empty, and the
			// spot lighting then skips the projection.
			if (Bitmap* bitmap = bitmapTex ? bitmapTex->GetBitmap(time) : nullptr)
			{
				const int w = bitmap->Width(), h = bitmap->Height();
				ProjectorBitmap.resize(w, h, CBitmap::RGBA, true);
				uint8* dst = ProjectorBitmap.getPixels(0).getPtr();
				std::vector<BMM_Color_64> row(size_t(std::max(w, 0)));
				for (int y = 0; y < h; ++y)
				{
					const int got = bitmap->GetPixels(0, y, w, row.data());
					// Only the pixels really read are copied, since row still holds the previous
					// line's values past them.
					for (int x = 0; x < got; ++x)
					{
						uint8* p = dst + (size_t(y) * size_t(w) + size_t(x)) * 4;
						// Keeps the high byte of each 16-bit channel: 0x8040 becomes 0x80.
						p[0] = uint8(row[size_t(x)].r >> 8);
						p[1] = uint8(row[size_t(x)].g >> 8);
						p[2] = uint8(row[size_t(x)].b >> 8);
						p[3] = uint8(row[size_t(x)].a >> 8);
					}
				}
				// Must follow the pixel copy, as the smaller levels are made from the full-size
				// one.
				ProjectorBitmap.buildMipMaps();
			}
		}

	// Exclusions are kept by name, to be matched with getName in selectLightsForBox. Names are
	// only added, so converting into a used record would keep its old ones.
	ExclList& excluded = light->GetExclusionList();
	for (int i = 0; i < excluded.Count(); ++i)
		if (INode* n = excluded[i])
			ExcludedNodes.insert(CExportVyx::getName(*n));

	SoftShadowRadius = textProperty(node, VYX3D_APPDATA_SOFT_SHADOW_RADIUS, VYX3D_APPDATA_SOFT_SHADOW_RADIUS_DEFAULT);
	SoftShadowConeLength =
	    textProperty(node, VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT, VYX3D_APPDATA_SOFT_SHADOW_CONE_HEIGHT_DEFAULT);
}

float SExportLight::getDistanceAttenuation(float d) const
{
	if (d < AttenuationStart)
		return 1.f;
	// Reached only for d at or past the start; it also keeps the division below from a zero or
	// negative range.
	if (!(AttenuationEnd > AttenuationStart))
		return d <= AttenuationStart ? 1.f : 0.f;
	if (d > AttenuationEnd)
		return 0.f;
	// With a start of 10 and an end of 30, a distance of 15 gives 1 - 5 / 20 = 0.75.
	return 1.f - (d - AttenuationStart) / (AttenuationEnd - AttenuationStart);
}

std::string getLightParameterFault(INode& node, TimeValue time)
{
	auto* light = dynamic_cast<GenLight*>(evalLight(node, time));
	if (!light)
		return std::string();
	// A type no light has (a damaged scene file) would light as a point light of no class.
	if (light->Type() < OMNI_LIGHT || light->Type() > TDIR_LIGHT)
		return "type is " + std::to_string(light->Type()) + ", valid values are " + std::to_string(OMNI_LIGHT) +
		       " to " + std::to_string(TDIR_LIGHT);
	Interval valid = FOREVER;
	const Point3 rgb = light->GetRGBColor(time, valid);
	const Point3 pos = node.GetNodeTM(time).GetTrans();
	const bool spot = light->Type() == TSPOT_LIGHT || light->Type() == FSPOT_LIGHT;
	const bool atten = light->GetUseAtten() != 0;
	// Every value is fetched, but Read limits the check to those that matter for this light: cone
	// angles for spots, distances when attenuation is on. The table's order decides which fault is
	// reported first.
	const struct
	{
		const char* Name;
		bool Read;
		std::initializer_list<float> Values;
	} parameters[] = {
	    {"pos", true, {pos.x, pos.y, pos.z}},
	    {"color", true, {rgb.x, rgb.y, rgb.z}},
	    {"multiplier", true, {light->GetIntensity(time, valid)}},
	    {"hotspot", spot, {light->GetHotspot(time, valid)}},
	    {"falloff", spot, {light->GetFallsize(time, valid)}},
	    {"attenFarStart", atten, {light->GetAtten(time, ATTEN_START, valid)}},
	    {"attenFarEnd", atten, {light->GetAtten(time, ATTEN_END, valid)}},
	};
	for (const auto& p : parameters)
		for (float v : p.Values)
			if (p.Read && !std::isfinite(v))
				return std::string(p.Name) + " is not finite (" + (std::isnan(v) ? "nan" : formatReal("%g", v)) + ")";
	return std::string();
}

void gatherLightNodes(std::vector<INode*>& nodes, TimeValue time, Interface* ip, bool visibleOnly, INode* start)
{
	if (!start)
		start = ip ? ip->GetRootNode() : nullptr;
	if (!start)
		return;
	// The property defaults to 1, so a light that never had it set takes part. A node refused
	// here, hidden ones included, still has its children visited below.
	if (SExportLight::canConvertFromMaxLight(*start, time) && (!visibleOnly || !start->IsHidden()) &&
	    CExportVyx::getScriptAppData(*start, VYX3D_APPDATA_LIGHTMAP_LIGHT, 1) == 1)
		nodes.push_back(start);
	for (int i = 0; i < start->NumberOfChildren(); ++i)
		if (INode* child = start->GetChildNode(i))
			gatherLightNodes(nodes, time, ip, visibleOnly, child);
}

void gatherLights(std::vector<SExportLight>& lights, TimeValue time, Interface* ip, bool visibleOnly)
{
	std::vector<INode*> nodes;
	gatherLightNodes(nodes, time, ip, visibleOnly);
	lights.resize(nodes.size());
	for (size_t i = 0; i < nodes.size(); ++i)
		lights[i].convertFromMaxLight(*nodes[i], time);
}

CMatrix getMeshWorldMatrix(const CMesh::CMeshBuild&, const CMeshBase::CMeshBaseBuild& base)
{
	CMatrix m;
	m.identity();
	// Rotation and scale act about the pivot: the last translate brings the pivot to the origin,
	// and this first one puts it back together with the position. The order of the calls is
	// therefore significant.
	m.translate(base.DefaultPos + base.DefaultPivot);
	m.rotateByQuat(base.DefaultRotQuat);
	m.scaleByVector(base.DefaultScale);
	m.translate(-base.DefaultPivot);
	return m;
}

CAABBox getMeshBoundingBox(const CMesh::CMeshBuild& mesh, const CMeshBase::CMeshBaseBuild& base, bool worldSpace)
{
	CMatrix m;
	if (worldSpace)
	{
		m = getMeshWorldMatrix(mesh, base);
		// Puts the box in the same frame as SExportLight::Position, which doesLightAffectBox
		// compares it with.
		m.setPos(m.getPos() - theExportOrigin);
	}
	CAABBox box;
	for (size_t i = 0; i < mesh.Vertices.size(); ++i)
	{
		const CVector v = worldSpace ? m.mulPoint(mesh.Vertices[i]) : mesh.Vertices[i];
		// The first vertex seeds the box, so that it does not also span the default box's centre.
		// A mesh without vertices returns the default box.
		if (i == 0)
		{
			box.setCenter(v);
			box.setHalfSize(CVector(0, 0, 0));
		}
		else
			box.extend(v);
	}
	return box;
}

bool doesLightAffectBox(SExportLight& light, const CAABBox& box)
{
	switch (light.Type)
	{
		case SExportLight::AmbientLight:
			return true;
		case SExportLight::DirectionalLight:
			// The radius is the box's half diagonal: a half size of (3, 4, 12) gives 13. Radius
			// and position describe the last box tested, so they must be refreshed for each mesh.
			light.DirectionalRadius = box.getHalfSize().norm();
			light.Position = box.getCenter();
			return true;
		case SExportLight::PointLight:
		case SExportLight::SpotLight:
		{
			CAABBox lightBox;
			lightBox.setCenter(light.Position);
			lightBox.setHalfSize(CVector(0, 0, 0));
			// The light's reach is taken as a cube of half side AttenuationEnd, and a spot's cone
			// is ignored. The test may thus keep a light that adds nothing, for instance near the
			// cube's corners.
			const float r = light.AttenuationEnd;
			lightBox.extend(light.Position + CVector(r, 0, 0));
			lightBox.extend(light.Position - CVector(r, 0, 0));
			lightBox.extend(light.Position + CVector(0, r, 0));
			lightBox.extend(light.Position - CVector(0, r, 0));
			lightBox.extend(light.Position + CVector(0, 0, r));
			lightBox.extend(light.Position - CVector(0, 0, r));
			// The include tests add the cases where one box holds the other's minimum corner.
			return lightBox.intersect(box) || box.include(lightBox.getMin()) || lightBox.include(box.getMin());
		}
		default:
			return false;
	}
}

bool doesLightAffectMesh(SExportLight& light, const CMesh::CMeshBuild& mesh, const CMeshBase::CMeshBaseBuild& base)
{
	return doesLightAffectBox(light, getMeshBoundingBox(mesh, base, true));
}

void selectLightsForMesh(std::vector<SExportLight>& lights, const CMesh::CMeshBuild& mesh,
                         const CMeshBase::CMeshBaseBuild& base, INode& node)
{
	selectLightsForBox(lights, getMeshBoundingBox(mesh, base, true), node);
}

void selectLightsForBox(std::vector<SExportLight>& lights, const CAABBox& box, INode& node)
{
	const std::string name = CExportVyx::getName(node);
	std::vector<SExportLight> kept;
	// The exclusion is tested first, so an excluded light is left unchanged; the copy is made
	// after the box test and so carries a directional light's new radius and position.
	for (SExportLight& light : lights)
		if (light.ExcludedNodes.count(name) == 0 && doesLightAffectBox(light, box))
			kept.push_back(light);
	// Positions in the vector change here, so groups, which hold indices, have to be built after
	// the selection.
	lights = kept;
}

void buildLightGroups(const CMesh::CMeshBuild& mesh, const CMeshBase::CMeshBaseBuild& base,
                      std::vector<SExportLight>& lights, TLightGroups& groups)
{
	buildLightGroups(getMeshBoundingBox(mesh, base, true), lights, groups);
}

void buildLightGroups(const CAABBox& box, std::vector<SExportLight>& lights, TLightGroups& groups)
{
	for (uint32 i = 0; i < uint32(lights.size()); ++i)
	{
		if (!doesLightAffectBox(lights[i], box))
			continue;
		// Comparing with a group's first light is enough, since a light joins only when it matches
		// that one. Lights named A, B, A of equal LightGroup give {0, 2} and {1}. Groups already
		// in the list are extended, not cleared.
		auto group = std::find_if(groups.begin(), groups.end(),
		                          [&](const std::vector<uint32>& g)
		                          {
			                          return !g.empty() && g[0] < lights.size() &&
			                                 lights[g[0]].AnimationName == lights[i].AnimationName &&
			                                 lights[g[0]].LightGroup == lights[i].LightGroup;
		                          });
		if (group != groups.end())
			group->push_back(i);
		else
			groups.push_back(std::vector<uint32>(1, i));
	}
}
