// The vegetable, LOD character and zone commands: each builds its object and writes the destination through
// the stream's own temporary file, so a failure keeps the old file.
#include "vyx/3d/lod_character_shape.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "fpo.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{
// The node's object at the time; null, with a warning naming the node, when it has none.
Object* objectToExport(INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj)
		vxwarning("%s has no object to export", ScriptNodeRef(node.GetName()).c_str());
	return obj;
}
} // namespace

// All checks and the build come before the destination is opened, so a node that can't be exported
// never touches the file at the path.
bool CVyxExport::exportVegetable(const char* path, INode& node, TimeValue time)
{
	Object* obj = objectToExport(node, time);
	if (!obj)
		return false;
	if (!obj->CanConvertToType(triObjectClassID))
	{
		vxwarning("%s gives no vegetable: it is no mesh", ScriptNodeRef(node.GetName()).c_str());
		return false;
	}
	if (!finiteNodeGeometry(node, time))
		return false;
	VX3D::CVegetableShape shape;
	// The shape is complete in memory before any output exists; from here on only opening or
	// writing can fail.
	if (!_ExportVyx->buildVegetableShape(shape, node, time))
		return false;
	COFile output;
	if (!openExportFile(output, path))
		return false;
	try
	{
		shape.serial(output);
		// Closed inside the try, so an error raised while finishing the file is reported like one
		// from serial and true is returned only after both.
		output.close();
		return true;
	}
	catch (const Exception&)
	{
		warnWriteFailure(std::current_exception());
		_ExportVyx->outputErrorMessage("Error during vegetable serialisation");
		return false;
	}
}

bool CVyxExport::exportZone(const char* path, INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID))
		return false;
	// The conversion may hand back the object itself or a new one; the pointer comparison below
	// tells which.
	Object* converted = obj->ConvertToType(time, FENWAPATCHOBJ_CLASS_ID);
	FPO* patchObject = dynamic_cast<FPO*>(converted);
	VX3D::CZone zone;
	VX3D::CZoneSymmetrisation symmetry;
	// The && chain stops at a null cast or null PatchData, so exportZone is reached only with a
	// real patch object.
	const bool built =
	    patchObject && patchObject->PatchData &&
	    patchObject->PatchData->exportZone(&node, &patchObject->patch, zone, symmetry, 0, 160.f, 1.f, false);
	// A separate converted object belongs to this function and is deleted whether or not the build
	// worked. It must outlive exportZone, which reads its patch; the node's own object is never
	// deleted here.
	if (converted && converted != obj)
		converted->DeleteThis();
	if (!built)
		return false;
	COFile output;
	// The refusal is tested first, so a refused path is never opened.
	if (refuseSceneSource(path) || !output.open(path, false, false, true))
		return false;
	try
	{
		zone.serial(output);
		output.close();
		return true;
	}
	catch (const Exception&)
	{
		warnWriteFailure(std::current_exception());
		_ExportVyx->outputErrorMessage("Error during zone serialisation");
		return false;
	}
}

bool CVyxExport::exportLodCharacter(const char* path, INode& node, TimeValue time)
{
	if (!objectToExport(node, time))
		return false;
	if (!finiteNodeGeometry(node, time))
		return false;
	TInodePtrInt boneMap;
	const bool skinned = makeBoneIndexMap(node, time, boneMap);
	VX3D::CLodCharacterShapeBuild build;
	// Without a bone map the builder gets null rather than an empty map.
	if (!_ExportVyx->buildLodCharacter(build, node, time, skinned ? &boneMap : nullptr))
	{
		// The reason follows from what is known: a map was made but the build failed, a skin
		// modifier exists but gave no map, or there is no skin modifier at all.
		vxwarning("%s gives no LOD character: %s", ScriptNodeRef(node.GetName()).c_str(),
		          skinned                             ? "its skinned mesh does not build"
		          : CExportVyx::hasSkinModifier(node) ? "its skin has no root bone"
		                                              : "it is not skinned");
		return false;
	}
	COFile output;
	if (!openExportFile(output, path))
		return false;
	try
	{
		build.serial(output);
		output.close();
		return true;
	}
	catch (...)
	{
		warnWriteFailure(std::current_exception());
		return false;
	}
}
