// VyxExportSkeleton and VyxExportAnimation: each initialises the utility's exporter, then runs
// its command at the host's current time.
#include "skeleton_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/script.h"
#include "vyx/3d/animation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "script_args.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"

using namespace VXMISC;

// A root turned by 90 degrees and standing at (1, 0, 0) gives "drops the turn of 90° and the place
// (1, 0, 0)", followed by whether the animation restores them and by the node to export from
// instead.
std::string skeletonRootWarning(INode& root, TimeValue time, bool animated)
{
	const Matrix3 world = root.GetNodeTM(time);
	if (StandsUnturnedAtOrigin(world))
		return std::string();
	const double turn = TurnDegrees(world);
	const Point3 t = world.GetTrans();
	// The three distances are summed, so an offset of (0.0001, 0.0001, 0) counts as moved with
	// 0.0002.
	const bool moved = std::fabs(t.x) + std::fabs(t.y) + std::fabs(t.z) >= 1e-4;
	std::string dropped;
	if (turn >= 0.05)
		dropped = "the turn of " + formatReal("%.0f", turn) + "\xc2\xb0";
	if (moved)
		dropped += (dropped.empty() ? "" : " and ") + std::string("the place (") + formatReal("%.4g", double(t.x)) +
		           ", " + formatReal("%.4g", double(t.y)) + ", " + formatReal("%.4g", double(t.z)) + ")";
	// The pronoun follows the number of dropped parts: "them" for turn and place together, "it"
	// for one.
	const char* what = turn >= 0.05 && moved ? "them" : "it";
	std::string text = "the skeleton's default pose drops " + dropped + " of " + ScriptNodeName(root.GetName()) +
	                   (animated ? std::string(": its animation restores ") + what
	                             : std::string(": it has no animation to restore ") + what) +
	                   "; ";
	// The node the host's listing marks as the skeleton's root.
	INode* above = SkeletonRootAbove(root, time);
	// Getting the root itself back means that no better node was found above it, which selects the
	// other ending.
	if (above != &root)
		text += "export from " + ScriptNodeName(above->GetName()) + " for the pose the shape was skinned in";
	else
		text += "no node above it stands unturned at the origin";
	return text;
}

Value* export_skeleton_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportSkeleton", "VyxExportSkeleton [root node] [Filename]",
	                       {&MAXNode_class, &String_class});
	INode* node = args.node(0);
	vxassert(node);
	// A null node ends the call before the exporter is initialised or a file is written.
	if (!node)
		return false_value;
	const std::string path = args.toString(1);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	bool ret = false;
	// An exception is logged and not passed on to the script host. ret keeps the value it had at
	// the throw, so one raised while the warning is prepared, after a successful export, still
	// returns true.
	try
	{
		ret = theCVyxExport.exportSkeleton(path.c_str(), *node, ip->GetTime());
		bool animated = false;
		// Only a root the default pose drops something of is told whether its animation restores it.
		if (ret && theCVyxExport._ExportVyx && !StandsUnturnedAtOrigin(node->GetNodeTM(ip->GetTime())))
		{
			// A scratch animation, built from the root just to count its tracks and then dropped;
			// one track or more means the pose can be restored.
			VX3D::CAnimation animation;
			theCVyxExport._ExportVyx->addAnimation(animation, *node, "", true);
			animated = animation.getNumTrack() != 0;
		}
		const std::string warning = ret ? skeletonRootWarning(*node, ip->GetTime(), animated) : std::string();
		// Told beside the call, as the other warnings of a call that goes on.
		if (!warning.empty())
			vxwarnuser(warning);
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
		// The constructor was given the class of the array alone, so its elements are checked here
		// one by one.
		args.check(item, &MAXNode_class);
		nodes.push_back(item->to_node());
		// One element without a node refuses the whole call, before the exporter is touched.
		if (!nodes.back())
			return false_value;
	}
	const std::string path = args.toString(1);
	const bool scene = args.toBool(2);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	// Past this test the list has a first node, which the error messages below rely on when they
	// call front().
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
