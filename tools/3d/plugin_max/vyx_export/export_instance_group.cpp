// The instance-group command: the group of a node list, written through the stream's own
// temporary file, so a failure keeps the old file.
#include <memory>

#include "vyx/3d/instance_group.h"
#include "vyx/misc/file.h"
#include "vyx_export.h"

using namespace VXMISC;

bool CVyxExport::exportInstanceGroup(const std::string& path, const std::vector<INode*>& nodes)
{
	std::vector<INode*> instanceNodes;
	std::unique_ptr<VX3D::CInstanceGroup> group(
	    _ExportVyx->buildInstanceGroup(nodes, instanceNodes, _Ip ? _Ip->GetTime() : 0));
	// Nothing to write is no failure: a batch may export a selection that gives no group.
	if (!group)
		return true;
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
		MessageBoxA(nullptr, e.what(), "Vyx export", MB_OK | MB_ICONEXCLAMATION);
		return false;
	}
}
