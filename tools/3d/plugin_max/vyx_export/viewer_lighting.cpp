/*
 * Turns the export options into a light description and a surface setup, then has CIgLighterLib
 * light one instance group into a fresh one while the lighter reports to its progress window.
 */
#include "viewer_lighting.h"

#include <algorithm>

#include "export_vyx.h"
#include "vyx/3d/instance_group.h"
#include "vyx/misc/common.h"

using namespace VXMISC;

void CMaxInstanceLighter::progress(const char* message, float fraction)
{
	Progress.setLine(0, message ? message : "");
	Progress.update();
	// The fraction runs from 0 to 1 and the bar was set up with 100 steps, so 0.25 shows as 25.
	Progress.updateProgressBar(sint32(fraction * 100.f));
}

VX3D::CInstanceGroup* lightViewerGroup(CExportVyx& exporter, Interface& ip, const VX3D::CInstanceGroup& group,
                                       const std::map<std::string, CRefPtr<VX3D::IShape>>& shapes,
                                       const CVector& sunDirection, TimeValue time, VXPACS::CRetrieverBank*& bank,
                                       VXPACS::CGlobalRetriever*& world)
{
	const CExportOptions& options = exporter.getOptions();
	auto* lit = new VX3D::CInstanceGroup;
	CMaxInstanceLighter lighter;
	lighter.Progress.initProgressBar(100, ip);
	VX3D::CInstanceLighter::CLightDesc desc;
	for (const auto& [name, shape] : shapes)
		if (shape)
			desc.PreloadedShapes[name] = shape;
	desc.CastShadows = options.Shadow;
	desc.OverSampling = lighterOverSampling(options.OverSampling);
	desc.SunDirection = sunDirection.normed();
	desc.NoSunContribution = !group.getRealtimeSunLit();
	CIgLighterLib::CSurfaceLightingSetup setup;
	if (options.TestSurfaceLighting)
	{
		// A cell size of 0, which the options dialog gives for text that is no number, becomes
		// 0.001 here, so the cells keep a positive size.
		setup.CellSize = std::clamp(options.SurfaceCellSize, 0.001f, 1000000.f);
		setup.RayDeltaZ = options.SurfaceDeltaZ;
		// bank and world are filled only on this path; otherwise they keep what the caller passed
		// in.
		exporter.computeCollisionRetriever(time, bank, world, "", "", setup.GroupName);
		setup.Bank = bank;
		setup.World = world;
	}
	CIgLighterLib::lightIg(lighter, group, *lit, desc, setup, "");
	lighter.Progress.uninitProgressBar();
	return lit;
}
