/*
 * Hosts the start and end value editors of a blender scheme in one popup. A client makes the
 * editors and wraps the blend functor, so the dialog needs no knowledge of the value type. The
 * editors exist only after init, whose Create call runs OnInitDialog.
 */
#include "value_blender_dlg.h"

#include "color_edit.h"
#include "vyx/misc/debug.h"

namespace VXMI
{

CEditAttribDlg* CRGBABlenderDlgClient::newDialog(const std::string&, IPSWrapper<VXMISC::CRGBA>* wrapper)
{
	// The colour editor takes no id, so the first parameter is unused.
	auto* edit = new CColorEdit(nullptr);
	edit->setWrapper(wrapper);
	return edit;
}

BEGIN_MESSAGE_MAP(CValueBlenderDlg, CDialog)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CValueBlenderDlg::CValueBlenderDlg(IValueBlenderDlgClient* client, bool destroyClient, CWnd* parent,
                                   IPopupNotify* notify, IWorkspaceNode* node)
    : CDialog(1033, parent), _CreateInterface(client), _DestroyInterface(destroyClient), _Notify(notify), _Node(node)
{
}

CValueBlenderDlg::~CValueBlenderDlg()
{
	if (_DestroyInterface)
		delete _CreateInterface;
	destroyPopup(_Dlg1);
	destroyPopup(_Dlg2);
}

void CValueBlenderDlg::init(CWnd* parent)
{
	Create(1033, parent);
	ShowWindow(SW_SHOW);
}

BOOL CValueBlenderDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	vxassertmsg(_CreateInterface, ("_CreateInterface"));
	if (!_CreateInterface)
		return TRUE;
	_Dlg1 = _CreateInterface->createDialog(0, _Node);
	_Dlg2 = _CreateInterface->createDialog(1, _Node);
	// Controls 1090 and 1091 only mark where the two editors go.
	const CPoint at1 = controlOrigin(this, 1090), at2 = controlOrigin(this, 1091);
	_Dlg1->init(uint32_t(at1.x), uint32_t(at1.y), this);
	_Dlg2->init(uint32_t(at2.x), uint32_t(at2.y), this);
	UpdateData(FALSE);
	return TRUE;
}

void CValueBlenderDlg::OnClose()
{
	if (_Notify)
		_Notify->childPopupClosed(this); // destroys this popup
}

} // namespace VXMI
