// The instance group export: the group of a node set, written through a temporary file.
#include "vyx/3d/instance_group.h"
#include "vyx/misc/file.h"
#include "vyx_export.h"

using namespace VXMISC;

bool CVyxExport::exportInstanceGroup(const std::string& path, const std::vector<INode*>& nodes)
{
	std::vector<INode*> instanceNodes;
	VX3D::CInstanceGroup* group =
	    _ExportVyx->buildInstanceGroup(nodes, instanceNodes, _Ip ? _Ip->GetTime() : 0);
	if (!group)
		return true;
	bool ok = true;
	try
	{
		COFile file;
		if (file.open(path, false, false, true))
		{
			group->serial(file);
			file.close();
		}
	}
	catch (const Exception& e)
	{
		MessageBoxA(nullptr, e.what(), "Vyx export", MB_OK | MB_ICONWARNING);
		ok = false;
	}
	delete group;
	return ok;
}
