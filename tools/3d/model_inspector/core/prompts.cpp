/*
 * Moves each prompt's members into its edit controls when it opens, and back when the user accepts
 * it.
 */
#include "prompts.h"

namespace VXMI
{

void CSceneRotDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1359, RotX);
	DDX_Text(dx, 1345, RotY);
	DDX_Text(dx, 1347, RotZ);
}

void CSelectMovieSize::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1364, Width);
	DDX_Text(dx, 1365, Height);
}

} // namespace VXMI
