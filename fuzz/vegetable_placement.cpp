// A vegetable shape file (.veget) read and planted: a few instances of it placed in one sort block
// of a vegetable manager on the null driver, the block sorted, then all of it released.
#include "driver_null.h"
#include "fuzz_target.h"
#include "fuzz_vegetable.h"
#include "vyx/3d/vegetable_instance_group.h"
#include "vyx/3d/vegetable_manager.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/3d/vegetable_sort_block.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CVegetableShape shape;
	shape.serial(s);
	IVyxContext::getInstance();
	CDriverNull drv;
	drv.Caps.VertexProgram = true;
	CVegetableManager mgr(64, 64, 20, 60.f);
	mgr.updateDriver(&drv);
	CVegetableClipBlock* clip = mgr.createClipBlock();
	CVegetableSortBlock* sort = mgr.createSortBlock(clip, CVector(0, 0, 0), 1.f);
	CVegetableInstanceGroup* ig = mgr.createIg(sort);
	const uint32 count = size % 5;
	CVegetableInstanceGroupReserve reserve;
	mgr.reserveIgAddInstances(reserve, &shape, WaterAbove, count);
	mgr.reserveIgCompile(ig, reserve);
	mgr.lockBuffers();
	for (uint32 i = 0; i < count; ++i)
	{
		CMatrix m;
		m.setPos(CVector(float(i), 0, 0));
		mgr.addInstance(ig, &shape, m, CRGBAF(0.5f, 0.5f, 0.5f, 1), CRGBAF(1, 1, 1, 1), 1.f, 0.25f, 1.f, 30.f,
		                WaterAbove, CVegetableUV8());
	}
	mgr.unlockBuffers();
	sort->updateSortBlock();
	mgr.deleteIg(ig);
	mgr.deleteSortBlock(sort);
	mgr.deleteClipBlock(clip);
	drv.release();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CMesh mesh;
	const CVegetableShapeBuild quad = fuzzVegetableQuad(mesh);
	// Blended (sorted per block) and opaque, lit and unlit.
	for (bool blend : {true, false})
	{
		CVegetableShapeBuild build = quad;
		build.Lighted = !blend;
		build.DoubleSided = blend;
		build.AlphaBlend = blend;
		CVegetableShape shape;
		shape.build(build);
		CMemStream s;
		shape.serial(s);
		seeds.add(s);
	}
}

const CFuzzTarget target("vegetable_placement", read, writeSeeds);

} // namespace
