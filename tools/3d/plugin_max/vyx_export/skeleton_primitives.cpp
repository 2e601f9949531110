// VyxExportSkeleton and VyxExportAnimation: each initialises the utility's exporter, then runs
// its command at the host's current time.
#include "skeleton_primitives.h"

#include "vyx/misc/debug.h"
#include "vyx_export.h"

using namespace VXMISC;

Value* export_skeleton_cf(Value** args, int count)
{
	check_arg_count(VyxExportSkeleton, 2, count);
	type_check(args[0], MAXNode, "VyxExportSkeleton [root node] [Filename]");
	type_check(args[1], String, "VyxExportSkeleton [root node] [Filename]");
	INode* node = args[0]->to_node();
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args[1]->to_string();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	bool ret = false;
	try
	{
		ret = theCVyxExport.exportSkeleton(path.c_str(), *node, ip->GetTime());
	}
	catch (const Exception& e)
	{
		vxwarning("ERROR (VyxExportSkeleton) %s", e.what());
	}
	catch (...)
	{
		vxwarning("ERROR (VyxExportSkeleton) catch (...)");
	}
	return bool_result(ret);
}

Value* export_animation_cf(Value** args, int count)
{
	static const char* const usage = "VyxExportAnimation [node array] [Filename.anim] [bool_scene_animation]";
	check_arg_count(VyxExportAnimation, 3, count);
	type_check(args[0], Array, usage);
	type_check(args[1], String, usage);
	type_check(args[2], Boolean, usage);
	Array& array = *static_cast<Array*>(args[0]);
	std::vector<INode*> nodes;
	for (Value* item : array.Items)
	{
		type_check(item, MAXNode, usage);
		nodes.push_back(item->to_node());
		if (!nodes.back())
			return false_value;
	}
	const std::string path = args[1]->to_string();
	const bool scene = args[2]->to_bool() != 0;
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	if (nodes.empty())
		return false_value;
	bool ret = false;
	try
	{
		ret = theCVyxExport.exportAnim(path.c_str(), nodes, ip->GetTime(), scene);
		if (!ret)
			mxs_thread_local(current_stdout)
			    ->printf("Error exporting animation %s in the file\n%s\n", nodes.front()->GetName(), path.c_str());
	}
	catch (const Exception& e)
	{
		vxwarning("ERROR (VyxExportAnimation) %s", e.what());
	}
	catch (...)
	{
		vxwarning("ERROR (VyxExportAnimation) catch (...)");
	}
	return bool_result(ret);
}
