// Stub: empty pages for the tree items whose pages are not built yet. Each block goes when its
// page's own factory is written beside the page.
#include "particle_dlg.h"
#include "particle_pages.h"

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

// -- located page
CWnd* createLocatedPage(CParticleWorkspace::CNode* node, VX3D::CPSLocated* located, CParticleDlg* dlg)
{
	return emptyPage("CLocatedProperties", node, located, dlg);
}

// -- system page
CWnd* createSystemPage(CParticleWorkspace::CNode* node, CParticleTreeCtrl*, CParticleDlg* dlg)
{
	return emptyPage("CParticleSystemEdit", node, node, dlg);
}

// -- target page
CWnd* createTargetPage(CParticleWorkspace::CNode* node, VX3D::CPSTargetLocatedBindable* target, CParticleDlg* dlg)
{
	return emptyPage("CLocatedTargetDlg", node, target, dlg);
}

// -- bindable page
CWnd* createBindablePage(CParticleWorkspace::CNode* node, VX3D::CPSLocatedBindable* bindable, CParticleDlg* dlg)
{
	return emptyPage("CLocatedBindableDialog", node, bindable, dlg);
}

} // namespace VXMI
