// The script functions of the export: each initialises the utility's exporter, then runs one
// export command at the host's current time.
#include "skeleton_primitives.h"
#include "vyx/misc/debug.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

Value* export_shape_cf(Value** args, int count)
{
	check_arg_count(export_shape, 2, count);
	type_check(args[0], MAXNode, "VyxExportShape [Object] [Filename.shape]");
	type_check(args[1], String, "VyxExportShape [Object] [Filename.shape]");
	INode* node = args[0]->to_node();
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args[1]->to_string();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	if (CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_DONT_EXPORT, 0) != 0 ||
	    CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_COLLISION, 0) == 1)
		return false_value;
	bool ret = false;
	try
	{
		ret = theCVyxExport.exportMesh(path.c_str(), *node, ip->GetTime());
	}
	catch (const Exception& e)
	{
		vxwarning("ERROR (VyxExportShape) %s", e.what());
	}
	catch (...)
	{
		vxwarning("ERROR (VyxExportShape) catch (...)");
	}
	vxinfo("ret");
	return bool_result(ret);
}

// Registered in this order when the library loads.
def_visible_primitive(export_shape, "VyxExportShape");
def_visible_primitive(export_skeleton, "VyxExportSkeleton");
def_visible_primitive(export_animation, "VyxExportAnimation");

} // namespace
