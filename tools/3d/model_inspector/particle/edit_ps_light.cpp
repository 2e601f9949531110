/*
 * Puts three attribute editors on a page, all working on one light. Each editor gets a wrapper as
 * both its constant and its scheme source, so edits go through the wrapper to the light. The
 * constructor aims the wrappers at the light before init hands them to the editors.
 */
#include "edit_ps_light.h"

#include "particle_dlg.h"
#include "particle_pages.h"
#include "vyx/3d/ps_light.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

CEditPSLight::CEditPSLight(CParticleWorkspace::CNode* ownerNode, VX3D::CPSLight* light)
    : CDialog(IDD), _Node(ownerNode), _Light(light)
{
	vxassertmsg(light, ("light"));
	_ColorWrapper.E = _AttenStartWrapper.E = _AttenEndWrapper.E = light;
}

CEditPSLight::~CEditPSLight()
{
	destroyPopups(_ColorDlg, _AttenStartDlg, _AttenEndDlg);
}

void CEditPSLight::init(CWnd* parent)
{
	vxassertmsg(_Light, ("_Light"));
	// On failure the three editor pointers stay null, and so do the getters' results.
	if (!createPage(*this, IDD, parent))
		return;

	_ColorDlg = new CAttribDlgRGBA("LIGHT_COLOR", _Node);
	_ColorDlg->setWrapper(&_ColorWrapper);
	_ColorDlg->setSchemeWrapper(&_ColorWrapper);
	// The editor receives only the raw handle, so the bitmap object is a member that lives as long
	// as the page.
	_ColorBitmap.LoadBitmap(1029);
	CPoint at = controlOrigin(this, 1368);
	_ColorDlg->init(HBITMAP(_ColorBitmap.m_hObject), at.x, at.y, this);

	// Both radii must stay above 0.01.
	_AttenStartDlg = new CAttribDlgFloat("LIGHT_ATTEN_START", _Node, 0.01f, 5.f);
	_AttenStartDlg->enableLowerBound(0.01f, true);
	_AttenStartDlg->setWrapper(&_AttenStartWrapper);
	_AttenStartDlg->setSchemeWrapper(&_AttenStartWrapper);
	_AttenStartBitmap.LoadBitmap(1130);
	at = controlOrigin(this, 1369);
	_AttenStartDlg->init(HBITMAP(_AttenStartBitmap.m_hObject), at.x, at.y, this);

	_AttenEndDlg = new CAttribDlgFloat("LIGHT_ATTEN_END", _Node, 0.01f, 5.f);
	_AttenEndDlg->enableLowerBound(0.01f, true);
	_AttenEndDlg->setWrapper(&_AttenEndWrapper);
	_AttenEndDlg->setSchemeWrapper(&_AttenEndWrapper);
	_AttenEndBitmap.LoadBitmap(1131);
	at = controlOrigin(this, 1370);
	_AttenEndDlg->init(HBITMAP(_AttenEndBitmap.m_hObject), at.x, at.y, this);

	ShowWindow(SW_SHOW);
	UpdateData(FALSE);
}

// -- light page
CWnd* createLightPage(CParticleWorkspace::CNode* node, VX3D::CPSLight* light, CParticleDlg* dlg)
{
	// The page is allocated here and returned even if init stopped early.
	auto* page = new CEditPSLight(node, light);
	page->init(dlg);
	return page;
}

} // namespace VXMI
