// The collision export commands: one collision mesh build file per instance group, and the
// navigation primitives of a node set as one XML file. Both write through a temporary file, so
// a failure keeps the old file.
#include <algorithm>

#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/o_xml.h"
#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/primitive_block.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"

using namespace VXMISC;

std::string collisionFileName(const std::string& folder, const std::string& group)
{
	// No folder is the working folder, as for any relative one: never the file system's root.
	std::string path = folder;
	if (!path.empty() && path.back() != '\\' && path.back() != '/')
		path += '/';
	// A group name is one path component: it cannot lead the file out of the folder.
	std::string name = group;
	for (char& c : name)
		if (c == '/' || c == '\\')
			c = '_';
	return path + name + ".cmb";
}

namespace
{
// The reason the list builder reports no build of its own: a node with no object, or no node
// marked as collision mesh. Builds refused for their edges are reported as they fail.
void whyNoCollisionMesh(const std::string& folder, const std::vector<INode*>& nodes, TimeValue time)
{
	for (INode* node : nodes)
		if (!node->EvalWorldState(time).obj)
		{
			vxwarning("%s has no object to export", ScriptNodeRef(node->GetName()).c_str());
			return;
		}
	if (std::none_of(nodes.begin(), nodes.end(),
	                 [](INode* node) { return CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_COLLISION, 0) == 1; }))
		vxwarning("No collision mesh to export into '%s': no node is marked as one", folder.c_str());
}
} // namespace

bool CVyxExport::exportCollision(const std::string& folder, std::vector<INode*>& nodes, TimeValue time)
{
	std::vector<std::pair<std::string, VXPACS::CCollisionMeshBuild*>> list;
	std::vector<std::string> refused;
	const bool built = _ExportVyx->createCollisionMeshBuildList(nodes, time, list, &refused);
	if (!built)
		whyNoCollisionMesh(folder, nodes, time);
	// A group missing from the folder fails the call; the other groups still go out.
	for (const std::string& group : refused)
		TellUserFailure(collisionFileName(folder, group) + " is not written: the edges of the collision group '" +
		                group + "' do not link");
	bool written = false, every = refused.empty();
	// The group that first took each file name: a later one of that name would write over it.
	std::vector<std::pair<std::string, std::string>> taken;
	for (auto& [group, build] : list)
	{
		const std::string path = collisionFileName(folder, group);
		const auto first = std::find_if(taken.begin(), taken.end(), [&](const auto& t) { return t.first == path; });
		const std::string earlier = first != taken.end() ? first->second : std::string();
		if (first == taken.end())
			taken.emplace_back(path, group);
		// A build past the retrievers' reach, or of no face, would collide wrongly or nowhere:
		// the group fails, and the file it had stays as it was.
		const std::string why = !earlier.empty() ? "the collision group '" + group +
		                                               "' takes the file name of the collision group '" + earlier +
		                                               "': give one of them another name"
		                        : CExportVyx::isCollisionBuildTooLarge(*build)
		                            ? "The bounding box of the selection exceeds 512 meters large!"
		                        : build->Faces.empty() ? "the collision group '" + group + "' has no faces"
		                                               : std::string();
		if (!why.empty())
		{
			const std::string text = path + " is not written: " + why;
			vxwarning("%s", text.c_str());
			TellUserFailure(text);
			every = false;
			delete build;
			continue;
		}
		try
		{
			COFile file;
			if (openExportFile(file, path))
			{
				build->serial(file);
				file.close();
				written = true;
			}
			else
				every = false;
		}
		catch (const Exception& e)
		{
			every = false;
			if (!warnWriteFailure(std::current_exception()))
				vxwarning("%s", e.what());
		}
		delete build;
	}
	return built && written && every;
}

bool CVyxExport::exportPACSPrimitives(const std::string& path, std::vector<INode*> nodes, TimeValue time)
{
	VXPACS::CPrimitiveBlock block;
	if (!_ExportVyx->buildPrimitiveBlock(time, nodes, block))
		return false;
	COFile file;
	if (refuseSceneSource(path) || !file.open(path, false, false, true))
	{
		vxwarning("Can't open the file %s for writing", path.c_str());
		return false;
	}
	{
		COXml xml;
		if (!xml.init(&file, "1.0"))
		{
			vxwarning("Can't init XML stream with file %s", path.c_str());
			return false;
		}
		block.serial(xml);
		xml.flush();
	}
	try
	{
		file.close();
	}
	catch (const Exception& e)
	{
		// The file stays as it was.
		vxwarning("Can't write the file %s: %s", path.c_str(), e.what());
		return false;
	}
	return true;
}
