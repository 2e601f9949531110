// The instance-group command: the group of a node list, written through the stream's own
// temporary file, so a failure keeps the old file.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>

#include "vyx/3d/instance_group.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{
// Whether two nodes draw one mesh: they share their object, or their meshes, pivots and materials
// are alike.
bool drawOneMesh(INode& a, INode& b)
{
	if (a.GetObjectRef() == b.GetObjectRef())
		return true;
	if (a.GetMtl() != b.GetMtl() || !a.GetObjOffset().Equals(b.GetObjOffset(), 0.f))
		return false;
	using TTri = std::unique_ptr<TriObject, void (*)(TriObject*)>;
	const auto mesh = [](INode& n, TTri& owned) -> Mesh*
	{
		Object* obj = n.EvalWorldState(0).obj;
		if (!obj || !obj->CanConvertToType(triObjectClassID))
			return nullptr;
		auto* tri = static_cast<TriObject*>(obj->ConvertToType(0, triObjectClassID));
		if (tri && tri != obj)
			owned.reset(tri);
		return tri ? &tri->GetMesh() : nullptr;
	};
	const auto release = [](TriObject* t) { t->DeleteThis(); };
	TTri ownedA(nullptr, release), ownedB(nullptr, release);
	Mesh* ma = mesh(a, ownedA);
	Mesh* mb = mesh(b, ownedB);
	return ma && mb && *ma == *mb;
}

// "1, 2 and 4"; a long list keeps its first numbers and its last ("1, 2, ... and 90 (12 in all)").
std::string listed(const std::vector<size_t>& numbers)
{
	constexpr size_t Shown = 8;
	std::string text;
	for (size_t i = 0; i < numbers.size(); ++i)
	{
		const bool last = i + 1 == numbers.size();
		if (!last && i + 1 >= Shown)
		{
			if (i + 1 == Shown)
				text += ", ...";
			continue;
		}
		text += (i == 0 ? "" : last ? " and " : ", ") + std::to_string(numbers[i]);
	}
	if (numbers.size() > Shown)
		text += " (" + std::to_string(numbers.size()) + " in all)";
	return text;
}

// The shape name an instance named after its node keeps: the engine adds ".shape" only to a name
// without a dot, so a name with one that is no shape file's ("Rock.01") gets it here.
std::string nodeShapeName(const std::string& name)
{
	const std::string ext = toLower(CFile::getExtension(name));
	const bool shapeFile = ext == "shape" || ext == "ps";
	return name.find('.') == std::string::npos || shapeFile ? name : name + ".shape";
}

// Instances named after their nodes whose meshes differ under one name all draw the one shape file
// of that name: told with where they stand in the node array.
void warnSharedShapeNames(const std::vector<INode*>& nodes, const std::vector<INode*>& instanceNodes,
                          const VX3D::CInstanceGroup& group)
{
	std::map<std::string, std::vector<size_t>> byName;
	for (size_t i = 0; i < instanceNodes.size(); ++i)
	{
		const std::string& shape = group.getInstance(uint32(i)).ShapeName;
		if (!shape.empty() && !CExportVyx::hasInstanceShape(*instanceNodes[i]) &&
		    shape == CExportVyx::getName(*instanceNodes[i]))
			byName[shape].push_back(i);
	}
	std::map<INode*, size_t> positionOf;
	for (size_t i = nodes.size(); i-- > 0;)
		positionOf[nodes[i]] = i + 1;
	for (const auto& [shape, instances] : byName)
	{
		INode& first = *instanceNodes[instances.front()];
		if (std::all_of(instances.begin() + 1, instances.end(),
		                [&](size_t i) { return drawOneMesh(first, *instanceNodes[i]); }))
			continue;
		std::vector<size_t> positions;
		for (size_t i : instances)
			positions.push_back(positionOf[instanceNodes[i]]);
		const std::string stored = nodeShapeName(shape);
		// The engine looks the shape up by its file name alone, whatever folder the name holds.
		const std::string file = CFile::getFilename(stored.find('.') == std::string::npos ? stored + ".shape" : stored);
		vxwarnuser("the instances at " + listed(positions) + " of the array, all " + ScriptNodeName(shape) +
		           ", hold different meshes but name one shape file, " + file +
		           ", which draws the same mesh for each: give each mesh a name or an Instance shape of its own");
	}
}
} // namespace

void warnOfLostSkew(INode& node, TimeValue time, const std::string& subject, const char* holder)
{
	INode* parent = node.GetParentNode();
	if (!parent || parent->IsRootNode())
		return;
	Matrix3 local;
	CExportVyx::getLocalMatrix(local, node, time);
	CVector scale, position;
	CQuat rotation;
	CExportVyx::decompMatrix(scale, rotation, position, local);
	CMatrix kept, wanted;
	kept.identity();
	kept.setRotFromQuat(rotation);
	kept.scaleByVector(scale);
	CExportVyx::convertMatrix(wanted, local);
	const CVector keptAxes[3] = {kept.getI(), kept.getJ(), kept.getK()};
	const CVector wantedAxes[3] = {wanted.getI(), wanted.getJ(), wanted.getK()};
	float size = 0;
	for (const CVector& a : wantedAxes)
		size = std::max(size, a.norm());
	bool held = true;
	for (int a = 0; a < 3; ++a)
		held = held && (keptAxes[a] - wantedAxes[a]).norm() <= 1e-3f * std::max(size, 1e-6f);
	if (held)
		return;
	const std::string name = ScriptNodeName(node.GetName()), parentName = ScriptNodeName(parent->GetName());
	vxwarnuser(subject + " is turned against the uneven scale of its parent " + parentName + ": " + holder +
	           " keeps no skew, so it draws " + name + " otherwise than the scene shows it (scale " + parentName +
	           " evenly, or link " + name + " to the scene root)");
}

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
	// Nor does a light whose numbers are not finite light anything.
	for (INode* node : nodes)
		if (const std::string fault = node ? CExportVyx::getGroupLightFault(*node, time) : std::string();
		    !fault.empty())
		{
			vxwarning("the light %s's %s", ScriptNodeRef(node->GetName()).c_str(), fault.c_str());
			return false;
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
		// A parent the array lists is one the group holds no instance of (a collision mesh).
		const std::string where =
		    std::find(nodes.begin(), nodes.end(), parent) != nodes.end()
		        ? ", which the group holds no instance of: link "
		        : ", which is not in the group: put " + ScriptNodeName(parent->GetName()) + " in the group or link ";
		vxwarnuser("the instance " + ScriptNodeName(node->GetName()) + " is placed relative to its parent " +
		           ScriptNodeName(parent->GetName()) + where + ScriptNodeName(node->GetName()) + " to the scene root");
	}
	for (INode* node : instanceNodes)
		warnOfLostSkew(*node, 0, "the instance " + ScriptNodeName(node->GetName()), "the group");
	warnSharedShapeNames(nodes, instanceNodes, *group);
	// A collision mesh is no instance: told, as the group may be left with nothing of it.
	for (INode* node : nodes)
		if (node && CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_COLLISION, 0) == 1 &&
		    std::find(instanceNodes.begin(), instanceNodes.end(), node) == instanceNodes.end())
			vxwarnuser(ScriptNodeName(node->GetName()) +
			           " is a collision mesh in its node properties: VyxExportCollision exports it, the group "
			           "holds no instance of it");
	for (size_t i = 0; i < instanceNodes.size(); ++i)
	{
		std::string& shape = group->getInstance(uint32(i)).ShapeName;
		if (shape == CExportVyx::getName(*instanceNodes[i]))
			shape = nodeShapeName(shape);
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
