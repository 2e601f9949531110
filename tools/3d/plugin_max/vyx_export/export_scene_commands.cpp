// The vegetable, LOD character and zone commands: each builds its object and writes the destination through
// the stream's own temporary file, so a failure keeps the old file.
#include "vyx/3d/lod_character_shape.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/misc/file.h"
#include "vyx_export.h"

using namespace VXMISC;

bool CVyxExport::exportVegetable(const char* path, INode& node, TimeValue time)
{
	VX3D::CVegetableShape shape;
	if (!_ExportVyx->buildVegetableShape(shape, node, time))
		return false;
	COFile output;
	if (!output.open(path, false, false, true))
		return false;
	try
	{
		shape.serial(output);
		output.close();
		return true;
	}
	catch (const Exception&)
	{
		_ExportVyx->outputErrorMessage("Error during vegetable serialisation");
		return false;
	}
}

bool CVyxExport::exportZone(const char* /* path */, INode& /* node */, TimeValue /* time */)
{
	// The zone comes from the landscape patch library, which this build does not have yet.
	return false;
}

bool CVyxExport::exportLodCharacter(const char* path, INode& node, TimeValue time)
{
	if (!node.EvalWorldState(time).obj)
		return false;
	TInodePtrInt boneMap;
	const bool skinned = makeBoneIndexMap(node, time, boneMap);
	VX3D::CLodCharacterShapeBuild build;
	if (!_ExportVyx->buildLodCharacter(build, node, time, skinned ? &boneMap : nullptr))
		return false;
	COFile output;
	if (!output.open(path, false, false, true))
		return false;
	try
	{
		build.serial(output);
		output.close();
		return true;
	}
	catch (...)
	{
		return false;
	}
}
