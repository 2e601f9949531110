// An instance group file read into a fresh group, queried and written back.
#include <vector>

#include "fuzz_target.h"
#include "vyx/3d/cluster.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/point_light.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// The loops take their bounds from the group that serial has just filled, so an input that yields
// no instances or no grids skips those queries and goes straight to the write.
void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CInstanceGroup group;
	group.serial(s);
	CMatrix m;
	for (uint32 i = 0; i < group.getNumInstance(); ++i)
		group.getInstanceMatrix(i, m);
	std::vector<CPointLightInfluence> lights;
	uint8 sun;
	CRGBA ambient;
	// The last place is finite but far outside the sint32 range, so the lookup also meets
	// coordinates that no integer cell index can hold. For the grid seeded below under key 3, with
	// one surface, this gives three lookups.
	const CVector places[] = {CVector(), CVector(1.5f, 0.5f, 0.f), CVector(-1e30f, 1e30f, 0.f)};
	for (const auto& entry : group.getSurfaceLight().getGrids())
		for (sint32 surface = 0; surface < sint32(entry.second.PerSurface.size()); ++surface)
			for (const CVector& place : places)
				group.getSurfaceLight().getStaticLightSetup(CRGBA(), entry.first, surface, place, lights, sun, ambient);
	CMemStream out;
	group.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CInstanceGroup::TInstanceArray instances(2);
	instances[0].ShapeName = "tree.shape";
	instances[0].HasStaticLight = true;
	instances[0].Light[0] = 0;
	instances[0].LocalAmbientId = 0;
	instances[1].ShapeName = "rock";
	instances[1].ParentIndex = 0;
	instances[1].ClusterIndices = {0};
	std::vector<CPortal> portals(1);
	// All three corners have y = 0, which is the plane shared by the two clusters below.
	portals[0].setPolygon({CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(1.f, 0.f, 1.f)});
	portals[0].setName("door");
	// Lights in two groups; the grid's corners name them, one as its local ambient.
	std::vector<CPointLightNamed> lights(2);
	lights[0].AnimatedLightName = "torch";
	lights[1].LightGroup = 1;
	lights[1].setAddAmbientWithSun(true);
	CSurfaceLightGrid grid;
	grid.Width = 3;
	grid.Height = 2;
	// Width times Height, 3 * 2 = 6 cells, so the last valid index is 5.
	grid.Cells.resize(6);
	grid.Cells[1].LightIds[0] = 0;
	grid.Cells[1].LightIds[1] = 1;
	grid.Cells[4].AmbientLightId = 1;
	grid.Cells[5].SunFactor = 255;
	CIGSurfaceLight::TRetrieverGridMap grids;
	grids[3].PerSurface.push_back(grid);

	CInstanceGroup::TInstanceArray unlit = instances;
	// Cleared because the plain group is built without a light list, while the first instance
	// names light 0.
	unlit[0].HasStaticLight = false;
	CInstanceGroup plain;
	plain.build(CVector(1.f, 2.f, 3.f), unlit, {}, {});
	CMemStream a;
	plain.serial(a);
	seeds.add(a);

	// Two clusters either side of the portal's plane y = 0.
	CCluster below, above;
	// Inside is where every plane is negative or zero: y and -y - 1 leave -1 <= y <= 0 here, and
	// the other cluster gets 0 <= y <= 1.
	below._LocalVolume = {CPlane(0.f, 1.f, 0.f, 0.f), CPlane(0.f, -1.f, 0.f, -1.f)};
	above._LocalVolume = {CPlane(0.f, -1.f, 0.f, 0.f), CPlane(0.f, 1.f, 0.f, -1.f)};
	below._Volume = below._LocalVolume;
	above._Volume = above._LocalVolume;
	above.ClusterName = "above";
	// Declared after the clusters whose addresses it is given, so it is destroyed before them.
	CInstanceGroup full;
	full.build(CVector(), instances, {&below, &above}, portals, lights, &grids, 2.f);
	CMemStream b;
	full.serial(b);
	seeds.add(b);
}

const CFuzzTarget target("ig", read, writeSeeds);

} // namespace
