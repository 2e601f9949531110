// The host scene built straight into an engine scene: landscape zones, one shape and instance
// per mesh, an instance group of them and of the real-time lights, lit, and the host's sun and
// ambient light. Nothing is written to disk.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "export_lightmap_light.h"
#include "export_patch_object.h"
#include "export_vyx.h"
#include "ig_lighter_lib.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/common.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Zones built by scene exports are numbered on across calls.
std::atomic<uint32> theSceneZoneCounter{0};

// The lighter of the scene's group: its progress goes to the caller's sink, when one is given.
class CSceneLighter : public CInstanceLighter
{
public:
	explicit CSceneLighter(IProgress* progress) : _Progress(progress) {}
	void progress(const char* message, float fraction) override
	{
		if (!_Progress)
			return;
		_Progress->setLine(0, std::string(message ? message : "") + " " + toStringEnglish(int(fraction * 100.f)) + "%");
		_Progress->update();
	}

private:
	IProgress* _Progress;
};

// The zone of a patch object (through its user data's FPatchMesh::exportZone, with a fresh zone
// symmetrisation, snap cell 160, weld threshold 1 and no forced symmetry).
bool exportPatchObjectZone(INode& node, Object& patchObject, CZone& zone, uint32 zoneId)
{
	auto* fpo = dynamic_cast<FPO*>(&patchObject);
	if (!fpo || !fpo->PatchData)
		return false;
	CZoneSymmetrisation symmetry;
	return fpo->PatchData->exportZone(&node, &fpo->patch, zone, symmetry, int(zoneId), 160.f, 1.f, false);
}

// Shape name to bank key and map name: "Table.shape" is keyed table.shape and mapped as Table; a
// name with neither ".shape" nor ".ps" gets ".shape" and is mapped as it was.
void sceneShapeNames(const std::string& shapeName, std::string& bankKey, std::string& mapName)
{
	std::string name = shapeName;
	if (name.find(".shape") == std::string::npos && name.find(".ps") == std::string::npos)
	{
		mapName = name;
		name += ".shape";
	}
	else
	{
		const size_t pos = name.find('.');
		vxassert(pos != std::string::npos);
		mapName = name.substr(0, pos);
	}
	bankKey = toLower(name);
}

} // namespace

uint32 lighterOverSampling(sint32 option)
{
	const uint32 samples = std::min(nextPowerOf2(uint32(std::max(option, 0))), uint32(32));
	return samples == 1 ? 0 : samples;
}

CInstanceGroup* CExportVyx::buildScene(CScene& scene, CShapeBank& shapeBank, IDriver& driver, TimeValue time,
                                       CLandscape* landscape, IProgress* progress, bool buildHidden, bool onlySelected,
                                       bool buildLods)
{
	CScene::registerBasics();
	_Options.Progress = progress;

	std::vector<INode*> igNodes;
	std::map<std::string, CSmartPtr<IShape>> shapes;
	CVector sunDirection(0, 1, -1);
	CRGBA sunColor(255, 255, 255, 255);

	INode* root = getRootNode();
	for (int c = 0; root && c < root->NumberOfChildren(); ++c)
	{
		INode* node = root->GetChildNode(c);
		if (!node || (node->IsHidden() && !buildHidden) || (onlySelected && !node->Selected()))
			continue;
		if (progress)
		{
			progress->setLine(0, "Object Name: " + getName(*node));
			for (int line = 1; line < 10; ++line)
				progress->setLine(line, "");
			progress->setLine(10, "Last Error");
			progress->update();
		}
		if (landscape && FPO::isPatchObjectNode(*node, time))
		{
			// The zone is read at the host's current time, not the one given.
			const TimeValue now = _Ip ? _Ip->GetTime() : time;
			Object* obj = node->EvalWorldState(now).obj;
			if (obj && obj->CanConvertToType(VYX_PATCH_OBJECT_CLASS_ID))
				if (Object* patch = obj->ConvertToType(now, VYX_PATCH_OBJECT_CLASS_ID))
				{
					CZone zone;
					if (exportPatchObjectZone(*node, *patch, zone, theSceneZoneCounter++))
						landscape->addZone(zone);
					if (patch != obj)
						patch->DeleteThis();
				}
			continue;
		}
		if (!isMesh(*node, time, true) ||
		    (getScriptAppData(*node, VYX3D_APPDATA_ACCEL, VYX3D_APPDATA_ACCEL_DEFAULT) & 3))
			continue;
		IShape* shape = buildShape(*node, time, nullptr, buildLods);
		if (!shape)
			continue;
		CSmartPtr<IShape> held(shape);
		std::string bankKey, mapName;
		sceneShapeNames(getVyxObjectName(*node), bankKey, mapName);
		shapeBank.add(bankKey, shape);
		scene.createInstance(bankKey);
		shapes.emplace(mapName, held);
		igNodes.push_back(node);
	}

	if (_Options.ExportLighting)
	{
		std::vector<INode*> nodes;
		getObjectNodes(nodes, time);
		for (INode* node : nodes)
		{
			if (!SExportLight::canConvertFromMaxLight(*node, time))
				continue;
			SExportLight light;
			light.convertFromMaxLight(*node, time);
			if (light.Type != SExportLight::DirectionalLight)
				igNodes.push_back(node);
			else if (getScriptAppData(*node, VYX3D_APPDATA_REALTIME_SUN_LIGHT, 0) == 1)
			{
				igNodes.push_back(node);
				sunDirection = light.Direction;
				sunColor = light.Diffuse;
			}
		}
	}
	_Options.Progress = nullptr;

	std::vector<INode*> instanceNodes;
	CInstanceGroup* group = buildInstanceGroup(igNodes, instanceNodes, time);
	if (group)
	{
		if (_Options.ExportLighting)
		{
			CSceneLighter lighter(progress);
			CInstanceLighter::CLightDesc desc;
			for (const auto& [name, shape] : shapes)
				desc.PreloadedShapes[name] = shape;
			desc.CastShadows = _Options.Shadow;
			desc.OverSampling = lighterOverSampling(_Options.OverSampling);
			desc.SunDirection = sunDirection.normed();
			desc.NoSunContribution = !group->getRealtimeSunLit();
			CIgLighterLib::CSurfaceLightingSetup setup;
			if (_Options.TestSurfaceLighting)
			{
				setup.CellSize = std::clamp(_Options.SurfaceCellSize, 0.001f, 1000000.f);
				setup.RayDeltaZ = _Options.SurfaceDeltaZ;
				setup.CollisionPrefix = "col_";
				setup.CollisionSuffix = "_";
			}
			auto* lit = new CInstanceGroup;
			CIgLighterLib::lightIg(lighter, *group, *lit, desc, setup, "");
			delete group;
			group = lit;
		}
		// The group stays with the scene.
		group->addToScene(scene, &driver);
		group->freezeHRC();
	}

	if (_Options.ExportLighting)
	{
		const CRGBA ambient = getSceneAmbientColor(time);
		driver.setAmbientColor(CRGBA(0, 0, 0, 255));
		scene.setAmbientGlobal(CRGBA(0, 0, 0, 255));
		scene.enableLightingSystem(true);
		scene.setSunAmbient(ambient);
		scene.setSunDiffuse(sunColor);
		scene.setSunSpecular(sunColor);
		scene.setSunDirection(sunDirection);
	}
	_Options.Progress = nullptr;
	return group;
}
