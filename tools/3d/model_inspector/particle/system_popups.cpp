/*
 * Two popups edit a particle system in place: one its automatic LOD, the other its global colour.
 * The value editors reach the system through small wrappers holding a raw pointer, which
 * OnInitDialog() fills in, so a change goes straight to the system with no confirming step.
 * Closing a popup hides it and leaves its destruction to the notified owner.
 */
#include "system_popups.h"

#include <algorithm>

#include "editable_range.h"
#include "typed_attrib_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

float CAutoLODDlg::CDistRatioWrapper::get() const
{
	return PS->getAutoLODStartDistPercent();
}

void CAutoLODDlg::CDistRatioWrapper::set(const float& v)
{
	// setupAutoLOD() sets distance and exponent together, so the current exponent is passed back
	// to keep it. OnSelchangeDegradationExponent() does the same with the distance.
	PS->setupAutoLOD(v, PS->getAutoLODDegradationExponent());
}

float CAutoLODDlg::CMaxDistLODBiasWrapper::get() const
{
	return PS->getMaxDistLODBias();
}

void CAutoLODDlg::CMaxDistLODBiasWrapper::set(const float& v)
{
	PS->setMaxDistLODBias(v);
}

BEGIN_MESSAGE_MAP(CAutoLODDlg, CDialog)
ON_CBN_SELCHANGE(1070, &CAutoLODDlg::OnSelchangeDegradationExponent)
ON_BN_CLICKED(1335, &CAutoLODDlg::OnSkipParticles)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CAutoLODDlg::CAutoLODDlg(IWorkspaceNode* node, VX3D::CParticleSystem* ps, IPopupNotify* notify, CWnd* parent)
    : CDialog(1113, parent), _Node(node), _PS(ps), _Notify(notify)
{
	vxassertmsg(ps, ("ps"));
}

void CAutoLODDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Check(dx, 1335, _SkipParticles);
}

BOOL CAutoLODDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	// Has to come before the wrappers are handed to the ranges, because their get() and set() use
	// PS without a test.
	_DistRatioWrapper.PS = _PS;
	_MaxDistLODBiasWrapper.PS = _PS;
	auto* ratio = new CEditableRangeT<float>("AUTO_LOD_DIST_RATIO", _Node, 0.f, 0.99f);
	ratio->enableLowerBound(0.f, false);
	ratio->enableUpperBound(1.f, true);
	ratio->setWrapper(&_DistRatioWrapper);
	// The range is placed where control 1328 of the template sits, so moving that control moves
	// the range.
	CPoint at = controlOrigin(this, 1328);
	ratio->init(uint32(at.x), uint32(at.y), this);
	pushWnd(ratio);
	auto* bias = new CEditableRangeT<float>("MAX_DIST_LOD_BIAS", _Node, 0.f, 1.f);
	bias->enableLowerBound(0.f, false);
	bias->enableUpperBound(1.f, false);
	bias->setWrapper(&_MaxDistLODBiasWrapper);
	at = controlOrigin(this, 1329);
	bias->init(uint32(at.x), uint32(at.y), this);
	pushWnd(bias);
	// With sharing on, the bias is disabled and the skip check stays visible; with sharing off,
	// the check is hidden and the bias can be edited.
	if (_PS->isSharingEnabled())
	{
		bias->enableWindow(false);
		GetDlgItem(1367)->EnableWindow(FALSE);
	}
	else
		GetDlgItem(1335)->ShowWindow(SW_HIDE);
	CComboBox* exponent = GetDlgItemAs<CComboBox>(1070);
	exponent->ResetContent();
	for (const char* item : {"1", "2", "3", "4"})
		exponent->AddString(item);
	// Exponents 1 to 4 map to rows 0 to 3. A value outside is only displayed as the nearest one, 7
	// as "4"; the system keeps it until the user selects a row.
	exponent->SetCurSel(std::clamp<int>(_PS->getAutoLODDegradationExponent(), 1, 4) - 1);
	_SkipParticles = _PS->getAutoLODMode() ? 1 : 0;
	UpdateData(FALSE);
	return TRUE;
}

void CAutoLODDlg::OnSelchangeDegradationExponent()
{
	const int sel = GetDlgItemAs<CComboBox>(1070)->GetCurSel();
	// No selection gives -1 and is ignored; row 2 sets exponent 3.
	if (sel >= 0)
		_PS->setupAutoLOD(_PS->getAutoLODStartDistPercent(), uint8(sel + 1));
}

void CAutoLODDlg::OnSkipParticles()
{
	UpdateData(TRUE);
	_PS->setAutoLODMode(_SkipParticles != 0);
}

void CAutoLODDlg::OnClose()
{
	// The hide has to come first: once the owner is notified, no member may be touched.
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

// --------------------------------------------------------------------------------------------

VX3D::CPSAttribMaker<CRGBA>* CPSGlobalColorDlg::CGlobalColorWrapper::getScheme() const
{
	vxassertmsg(PS, ("PS"));
	return PS ? PS->getColorAttenuationScheme() : nullptr;
}

void CPSGlobalColorDlg::CGlobalColorWrapper::setScheme(VX3D::CPSAttribMaker<CRGBA>* scheme)
{
	vxassertmsg(PS, ("PS"));
	if (!PS)
	{
		// The caller gives the scheme up in either case, so with no system to receive it, it is
		// deleted here instead of leaking.
		delete scheme;
		return;
	}
	PS->setColorAttenuationScheme(scheme);
	if (!scheme)
		PS->updateGlobalColor(0.f); // white again
}

BEGIN_MESSAGE_MAP(CPSGlobalColorDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CPSGlobalColorDlg::CPSGlobalColorDlg(IWorkspaceNode* node, IPopupNotify* notify, CWnd* parent)
    : CDialog(1116, parent), _Node(node), _Notify(notify)
{
	vxassertmsg(node, ("_Node"));
}

BOOL CPSGlobalColorDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	// The system comes from the node and may be null; the wrapper then reports no scheme.
	_GlobalColorWrapper.PS = _Node ? _Node->getPSPointer() : nullptr;
	_AttribDlg = new CAttribDlgRGBA("GLOBAL_PS_COLOR", _Node);
	_AttribDlg->setSchemeWrapper(&_GlobalColorWrapper);
	_AttribDlg->enableMemoryScheme(false);
	_AttribDlg->enableNbCycles(false);
	_AttribDlg->enableSrcInput(false);
	_AttribDlg->enableConstantValue(false);
	// The bitmap is a member because the attribute dialog is given just its handle, which has to
	// stay valid while that dialog is in use.
	_Bitmap.LoadBitmap(1029);
	const CPoint at = controlOrigin(this, 1332);
	_AttribDlg->init(HBITMAP(_Bitmap.m_hObject), at.x, at.y, this);
	pushWnd(_AttribDlg);
	return TRUE;
}

void CPSGlobalColorDlg::OnClose()
{
	ShowWindow(SW_HIDE);
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

} // namespace VXMI
