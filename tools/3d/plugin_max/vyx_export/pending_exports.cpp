// Stand-ins for exports that land with other parts: the zone, vegetable and LOD character exports
// and the viewer launch refuse; the skeleton and animation exports are weak, so the real ones
// replace them when they link in.
#include "pending_exports.h"

#include "vyx/misc/debug.h"
#include "vyx_export.h"

using namespace VXMISC;

bool FPO::isPatchObjectNode(INode& node, TimeValue time)
{
	Object* object = node.EvalWorldState(time).obj;
	return object && object->CanConvertToType(FPO_CLASS_ID);
}

bool CVyxExport::exportZone(const char*, INode& node, TimeValue time)
{
	vxwarning("Zone export of %s: the patch library is not part of this build", node.GetName());
	(void)time;
	return false;
}

bool CVyxExport::exportVegetable(const char*, INode& node, TimeValue)
{
	vxwarning("Vegetable export of %s is not available yet", node.GetName());
	return false;
}

bool CVyxExport::exportLodCharacter(const char*, INode& node, TimeValue)
{
	vxwarning("LOD character export of %s is not available yet", node.GetName());
	return false;
}

void CVyxExport::viewMesh(TimeValue)
{
	vxwarning("The viewer launch is not available yet");
}

__attribute__((weak)) bool CVyxExport::exportSkeleton(const char*, INode& root, TimeValue)
{
	vxwarning("Skeleton export of %s is not available yet", root.GetName());
	return false;
}

__attribute__((weak)) bool CVyxExport::exportAnim(const char*, const std::vector<INode*>&, TimeValue, bool)
{
	vxwarning("Animation export is not available yet");
	return false;
}
