/*
 * Copies the fog distances to or from their text controls, as MFC's exchange directs.
 */
#include "fog_dlg.h"

namespace VXMI
{

void CFogDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1343, FogStart);
	DDX_Text(dx, 1344, FogEnd);
}

} // namespace VXMI
