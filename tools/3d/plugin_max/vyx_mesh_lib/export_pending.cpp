// Stand-in of an exporter operation that lands with the skinning export: no mirror.
#include "export_vyx.h"

bool CExportVyx::mirrorPhysiqueSelection(INode&, TimeValue, const std::vector<VXMISC::uint32>&, float)
{
	return false;
}
