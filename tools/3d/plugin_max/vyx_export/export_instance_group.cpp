// The instance-group command: the group of a node list, written through the stream's own
// temporary file, so a failure keeps the old file.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "vyx/3d/instance_group.h"
#include "vyx/misc/file.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"

using namespace VXMISC;

bool CVyxExport::exportInstanceGroup(const std::string& path, const std::vector<INode*>& nodes)
{
	std::vector<INode*> instanceNodes;
	const TimeValue time = _Ip ? _Ip->GetTime() : 0;
	std::unique_ptr<VX3D::CInstanceGroup> group(_ExportVyx->buildInstanceGroup(nodes, instanceNodes, time));
	// Nothing to write is no failure: a batch may export a selection that gives no group.
	if (!group)
		return true;
	// An instance of no shape is never drawn: a node without a name gives one. A dummy names none.
	for (size_t i = 0; i < instanceNodes.size(); ++i)
		if (group->getInstance(uint32(i)).ShapeName.empty() && !CExportVyx::isDummy(*instanceNodes[i], time))
		{
			const std::string name = instanceNodes[i]->GetName();
			vxwarning("the instance %s names no shape%s", ScriptNodeRef(name).c_str(),
			          name.empty() ? ": its node has no name (name it, or set its Instance shape)" : "");
			return false;
		}
	// A placement that is not finite puts the instance nowhere.
	auto finite = [](std::initializer_list<float> values)
	{ return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); }); };
	for (size_t i = 0; i < instanceNodes.size(); ++i)
	{
		const VX3D::CInstanceGroup::CInstance& inst = group->getInstance(uint32(i));
		const CVector& p = inst.Position;
		const CVector& s = inst.Scale;
		const CQuat& r = inst.Rotation;
		const char* what = !finite({p.x, p.y, p.z})        ? "is placed at a position"
		                   : !finite({s.x, s.y, s.z})      ? "has a scale"
		                   : !finite({r.x, r.y, r.z, r.w}) ? "has a rotation"
		                                                   : nullptr;
		if (what)
		{
			vxwarning("the instance %s %s that is not finite", ScriptNodeRef(instanceNodes[i]->GetName()).c_str(),
			          what);
			return false;
		}
	}
	// Each instance stands relative to its host parent, in the group or not: one whose parent is
	// left out and placed elsewhere than the origin lands where the group does not show it.
	for (INode* node : instanceNodes)
	{
		INode* parent = node->GetParentNode();
		if (!parent || parent->IsRootNode() ||
		    std::find(instanceNodes.begin(), instanceNodes.end(), parent) != instanceNodes.end() ||
		    parent->GetNodeTM(0).Equals(Matrix3(), 1e-5f))
			continue;
		vxwarnuser("the instance " + ScriptNodeName(node->GetName()) + " is placed relative to its parent " +
		           ScriptNodeName(parent->GetName()) + ", which is not in the group: put " +
		           ScriptNodeName(parent->GetName()) + " in the group or link " + ScriptNodeName(node->GetName()) +
		           " to the scene root");
	}
	COFile output;
	if (!openExportFile(output, path))
		return false;
	try
	{
		group->serial(output);
		output.close();
		return true;
	}
	catch (const Exception& e)
	{
		warnWriteFailure(std::current_exception());
		MessageBoxA(nullptr, e.what(), "Vyx export", MB_OK | MB_ICONEXCLAMATION);
		return false;
	}
}
