// VyxExportSkeleton and VyxExportAnimation: each initialises the utility's exporter, then runs
// its command at the host's current time.
#include "skeleton_primitives.h"

#include "vyx/misc/debug.h"
#include "script_args.h"
#include "vyx_export.h"

using namespace VXMISC;

Value* export_skeleton_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportSkeleton", "VyxExportSkeleton [root node] [Filename]",
	                       {&MAXNode_class, &String_class});
	INode* node = args.node(0);
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args.toString(1);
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

Value* export_animation_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportAnimation",
	                       "VyxExportAnimation [node array] [Filename.anim] [bool_scene_animation]",
	                       {&Array_class, &String_class, &Boolean_class});
	std::vector<INode*> nodes;
	for (Value* item : args.array(0)->Items)
	{
		args.check(item, &MAXNode_class);
		nodes.push_back(item->to_node());
		if (!nodes.back())
			return false_value;
	}
	const std::string path = args.toString(1);
	const bool scene = args.toBool(2);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	if (nodes.empty())
	{
		vxwarning("No node to export into '%s'", path.c_str());
		return false_value;
	}
	bool ret = false;
	try
	{
		ret = theCVyxExport.exportAnim(path.c_str(), nodes, ip->GetTime(), scene);
		if (!ret)
		{
			// The listener's line says it on one line; the log keeps the report as it was.
			vxwarning("Error exporting animation %s in the file\n%s", nodes.front()->GetName(), path.c_str());
			mxs_thread_local(current_stdout)
			    ->printf("Error exporting animation %s in the file %s\n", nodes.front()->GetName(), path.c_str());
		}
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
