// Stand-ins of exporter operations that land with the lightmap, scene and skinning export:
// nothing to delete, no group, no mirror.
#include "export_vyx.h"

void CExportVyx::deleteLM(INode&)
{
}

VX3D::CInstanceGroup* CExportVyx::buildInstanceGroup(const std::vector<INode*>&, std::vector<INode*>&, TimeValue)
{
	return nullptr;
}

bool CExportVyx::mirrorPhysiqueSelection(INode&, TimeValue, const std::vector<VXMISC::uint32>&, float)
{
	return false;
}
