// Stub: empty pages for the tree items whose pages are not built yet. Each block goes when its
// page's own factory is written beside the page.
#include "particle_dlg.h"
#include "particle_pages.h"
#include "ps_mover_dlg.h"

namespace VXMI
{

void CEmptyPage::init(CParticleDlg* dlg)
{
	if (dlg && dlg->m_hWnd)
		Create("STATIC", "", WS_CHILD, CRect(0, 0, 200, 100), dlg, 0);
}

namespace
{
CWnd* emptyPage(const char* pageClass, CParticleWorkspace::CNode* node, const void* object, CParticleDlg* dlg)
{
	auto* page = new CEmptyPage(pageClass, node, object);
	page->init(dlg);
	return page;
}
} // namespace

// -- emitter page
CWnd* createEmitterPage(CParticleWorkspace::CNode* node, VX3D::CPSEmitter* emitter, CParticleDlg* dlg)
{
	return emptyPage("CEmitterDlg", node, emitter, dlg);
}

// -- sound page
CWnd* createSoundPage(CParticleWorkspace::CNode* node, VX3D::CPSSound* sound, CParticleDlg* dlg)
{
	return emptyPage("CEditPSSound", node, sound, dlg);
}

// -- light page
CWnd* createLightPage(CParticleWorkspace::CNode* node, VX3D::CPSLight* light, CParticleDlg* dlg)
{
	return emptyPage("CEditPSLight", node, light, dlg);
}

// -- bindable page
CWnd* createBindablePage(CParticleWorkspace::CNode* node, VX3D::CPSLocatedBindable* bindable, CParticleDlg* dlg)
{
	return emptyPage("CLocatedBindableDialog", node, bindable, dlg);
}

// -- mover page
CPSMoverDlg* createMoverPage(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree,
							 VX3D::CEvent3dMouseListener* mouseListener, VX3D::CPSLocated* located,
							 VXMISC::uint32 index, CParticleDlg* dlg)
{
	auto* page = new CPSMoverDlg(node, tree, mouseListener, located, index);
	page->init(dlg);
	return page;
}

} // namespace VXMI
