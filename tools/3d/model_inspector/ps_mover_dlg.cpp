// Stub: the mover page's first form (see ps_mover_dlg.h).
#include "ps_mover_dlg.h"

#include "particle_dlg.h"

namespace VXMI
{

void CPSMoverDlg::init(CParticleDlg* dlg)
{
	if (dlg && dlg->m_hWnd)
		Create("STATIC", "", WS_CHILD, CRect(0, 0, 200, 100), dlg, 0);
}

} // namespace VXMI
