/*
 * Shows a renderer's multitexture settings in a modeless window and writes each edit straight back
 * to it. The renderer is the only store of these settings: OnInitDialog fills the controls from
 * it, handlers call its setters and then mark the workspace node modified, when there is one.
 * Textures take another path, through two small wrappers that the embedded choosers are given.
 * Speeds and the bump factor are read when an update button is pressed, while check boxes and
 * combo boxes act at once. The alternate controls follow the renderer's alternate flag, and the
 * bump controls follow its main operation.
 */
#include "multi_tex_dlg.h"

#include <algorithm>

#include "texture_chooser.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;
using VX3D::CPSMultiTexturedParticle;

namespace VXMI
{

namespace
{
// An edit box's text, at most 9 characters, read as one float as "%f" reads it.
bool readFloat(CWnd& dialog, int id, float& value)
{
	char buffer[10] = {};
	::GetDlgItemTextA(dialog.m_hWnd, id, buffer, sizeof(buffer));
	const char* end = buffer;
	const float v = scanFloat(buffer, &end);
	// Nothing was consumed, as with an empty box or "abc": the caller's value is left untouched.
	if (end == buffer)
		return false;
	value = v;
	return true;
}

void writeFloat(CWnd& dialog, int id, float value)
{
	dialog.SetDlgItemText(id, formatReal("%.3f", double(value)).c_str());
}

// Ordered x then y for stage 0, then x then y for stage 1, so stage s uses entries 2 * s and 2 * s
// + 1.
const int MainSpeedIds[4] = {1269, 1270, 1271, 1272};
const int AlternateSpeedIds[4] = {1278, 1279, 1280, 1281};
} // namespace

VX3D::ITexture* CMultiTexDlg::CMainTexWrapper::get()
{
	return MTP->getTexture2();
}

void CMultiTexDlg::CMainTexWrapper::set(VX3D::ITexture* texture)
{
	MTP->setTexture2(texture);
}

VX3D::ITexture* CMultiTexDlg::CAlternateTexWrapper::get()
{
	return MTP->getTexture2Alternate();
}

void CMultiTexDlg::CAlternateTexWrapper::set(VX3D::ITexture* texture)
{
	MTP->setTexture2Alternate(texture);
}

BEGIN_MESSAGE_MAP(CMultiTexDlg, CDialog)
ON_WM_CLOSE()
ON_BN_CLICKED(1287, &CMultiTexDlg::OnUpdateSpeed)
ON_BN_CLICKED(1171, &CMultiTexDlg::OnUpdateSpeedAlternate)
ON_BN_CLICKED(1289, &CMultiTexDlg::OnEnableAlternate)
ON_BN_CLICKED(1293, &CMultiTexDlg::OnForceBasicCaps)
ON_BN_CLICKED(1294, &CMultiTexDlg::OnUseParticleDateAlternate)
ON_BN_CLICKED(1295, &CMultiTexDlg::OnUseParticleDate)
ON_CBN_SELCHANGE(1070, &CMultiTexDlg::OnSelchangeMainOp)
ON_CBN_SELCHANGE(1071, &CMultiTexDlg::OnSelchangeAlternateOp)
END_MESSAGE_MAP()

CMultiTexDlg::CMultiTexDlg(IWorkspaceNode* ownerNode, CPSMultiTexturedParticle* mtp, IPopupNotify* popupNotify,
                           CWnd* parent)
    : CDialog(IDD, parent), _MTP(mtp), _Node(ownerNode), _PN(popupNotify)
{
	vxassertmsg(_MTP, ("_MTP"));
	// The flags are loaded before the window exists, so that the first data exchange shows the
	// real state instead of the FALSE defaults.
	m_ForceBasicCaps = CPSMultiTexturedParticle::areBasicCapsForced() ? TRUE : FALSE;
	if (_MTP)
	{
		m_UseParticleDate = _MTP->getUseLocalDate() ? TRUE : FALSE;
		m_UseParticleDateAlternate = _MTP->getUseLocalDateAlternate() ? TRUE : FALSE;
	}
}

CMultiTexDlg::~CMultiTexDlg()
{
	destroyPopup(_MainTexDlg);
	destroyPopup(_AlternateTexDlg);
}

void CMultiTexDlg::init(CWnd* parent)
{
	// Create runs OnInitDialog before it returns, so the choosers are placed and the window
	// widened before it is shown.
	Create(IDD, parent);
	ShowWindow(SW_SHOW);
}

// Needs both choosers to exist, since it measures each without a null test. Rectangles are
// converted to client coordinates, so that they can be compared with each other and passed to
// MoveWindow.
void CMultiTexDlg::makeRoomForChoosers()
{
	CRect place;
	GetDlgItem(1277)->GetWindowRect(&place);
	ScreenToClient(&place);
	int widest = place.right;
	for (CTextureChooser* chooser : {_MainTexDlg, _AlternateTexDlg})
	{
		CRect r;
		chooser->GetWindowRect(&r);
		ScreenToClient(&r);
		widest = std::max<int>(widest, r.right);
	}
	// If the group box ends at 200 and the wider chooser at 230, more is 30: each child starting
	// at 200 or beyond moves 30 to the right, the rest stay.
	const int more = widest - place.right;
	if (more <= 0)
		return;
	int right = 0;
	for (CWnd* c = GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
	{
		CRect r;
		c->GetWindowRect(&r);
		ScreenToClient(&r);
		if (r.left >= place.right)
		{
			r.OffsetRect(more, 0);
			c->MoveWindow(&r);
		}
		// Taken after the move, so it is the final right edge of all children.
		right = std::max<int>(right, r.right);
	}
	// With the last control ending at 430, a left margin of 10 and a client width of 420, the
	// window grows by 20. It never shrinks.
	CRect client, window;
	GetClientRect(&client);
	GetWindowRect(&window);
	// The margin the template keeps on the left, on the right too.
	const int wider = right + place.left - client.Width();
	if (wider > 0)
		SetWindowPos(nullptr, 0, 0, window.Width() + wider, window.Height(),
		             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMultiTexDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	int check = m_ForceBasicCaps ? 1 : 0;
	DDX_Check(dx, 1293, check);
	m_ForceBasicCaps = check ? TRUE : FALSE;
	check = m_UseParticleDateAlternate ? 1 : 0;
	DDX_Check(dx, 1294, check);
	m_UseParticleDateAlternate = check ? TRUE : FALSE;
	check = m_UseParticleDate ? 1 : 0;
	DDX_Check(dx, 1295, check);
	m_UseParticleDate = check ? TRUE : FALSE;
}

BOOL CMultiTexDlg::OnInitDialog()
{
	CDialog::OnInitDialog();
	if (!_MTP)
		return TRUE;
	// The wrappers use this pointer unchecked in get and set, so it is filled in before any
	// chooser receives them.
	_MainTexWrapper.MTP = _MTP;
	_AlternateTexWrapper.MTP = _MTP;
	_MainTexWrapper.WorkspaceNode = _Node;
	_AlternateTexWrapper.WorkspaceNode = _Node;

	auto place = [this](CTextureChooser*& chooser, IPSWrapperTexture& wrapper, int groupId)
	{
		chooser = new CTextureChooser(nullptr, _Node);
		chooser->setWrapper(&wrapper);
		CRect r;
		GetDlgItem(groupId)->GetWindowRect(&r);
		ScreenToClient(&r);
		chooser->init(uint32(r.left), uint32(r.top), this);
	};
	place(_MainTexDlg, _MainTexWrapper, 1277);
	place(_AlternateTexDlg, _AlternateTexWrapper, 1286);
	makeRoomForChoosers();

	auto* mainOp = GetDlgItemAs<CComboBox>(1070);
	auto* alternateOp = GetDlgItemAs<CComboBox>(1071);
	// Items are added only to an empty list. Their order matters: the selected index is cast to
	// TOperator and back, so inserting or sorting items would select the wrong operation.
	if (mainOp->GetCount() == 0)
		for (const char* item : {"Add", "Modulate", "Decal", "EnvBumpMap"})
			mainOp->AddString(item);
	if (alternateOp->GetCount() == 0)
		for (const char* item : {"Add", "Modulate", "Decal"})
			alternateOp->AddString(item);

	writeValues(false);
	updateAlternate();
	mainOp->SetCurSel(int(_MTP->getMainTexOp()));
	alternateOp->SetCurSel(int(_MTP->getAlternateTexOp()));
	UpdateData(FALSE);
	updateBumpFactorEnabled();
	CheckDlgButton(1289, _MTP->isAlternateTexEnabled() ? BST_CHECKED : BST_UNCHECKED);
	return TRUE;
}

void CMultiTexDlg::markModified()
{
	if (_Node)
		_Node->setModified(true);
}

void CMultiTexDlg::writeValues(bool alternate)
{
	if (!alternate)
	{
		for (uint stage = 0; stage < 2; ++stage)
		{
			writeFloat(*this, MainSpeedIds[2 * stage], _MTP->getScrollSpeed(stage).x);
			writeFloat(*this, MainSpeedIds[2 * stage + 1], _MTP->getScrollSpeed(stage).y);
		}
	}
	else if (_MTP->isAlternateTexEnabled())
	{
		for (uint stage = 0; stage < 2; ++stage)
		{
			writeFloat(*this, AlternateSpeedIds[2 * stage], _MTP->getAlternateScrollSpeed(stage).x);
			writeFloat(*this, AlternateSpeedIds[2 * stage + 1], _MTP->getAlternateScrollSpeed(stage).y);
		}
	}
	else
	{
		// While the alternate texture is off its boxes are blank; switching it on fills them from
		// the renderer again.
		for (int id : AlternateSpeedIds)
			SetDlgItemText(id, "");
	}
	writeFloat(*this, 1338, _MTP->getBumpFactor());
}

void CMultiTexDlg::readValues(bool alternate)
{
	float v[4] = {};
	if (!alternate)
	{
		bool ok = true;
		// The read stands before "&& ok" so that all four boxes are read even after one fails.
		// Speeds are stored all together or not at all: "1", "2", "", "4" changes neither stage.
		for (int k = 0; k < 4; ++k)
			ok = readFloat(*this, MainSpeedIds[k], v[k]) && ok;
		if (ok)
		{
			_MTP->setScrollSpeed(0, CVector2f(v[0], v[1]));
			_MTP->setScrollSpeed(1, CVector2f(v[2], v[3]));
			markModified();
		}
		else
			::MessageBoxA(m_hWnd, "Invalid value(s)", "Error", MB_OK | MB_ICONEXCLAMATION);
	}
	else if (_MTP->isAlternateTexEnabled())
	{
		bool ok = true;
		for (int k = 0; k < 4; ++k)
			ok = readFloat(*this, AlternateSpeedIds[k], v[k]) && ok;
		if (ok)
		{
			_MTP->setAlternateScrollSpeed(0, CVector2f(v[0], v[1]));
			_MTP->setAlternateScrollSpeed(1, CVector2f(v[2], v[3]));
			markModified();
		}
	}
	float bump = 0.f;
	// The bump factor shares both update buttons and is stored independently of whether the speeds
	// were accepted.
	if (readFloat(*this, 1338, bump))
	{
		_MTP->setBumpFactor(bump);
		markModified();
	}
}

void CMultiTexDlg::updateAlternate()
{
	// Called once the renderer's flag is final, because writeValues chooses between numbers and
	// blanks by that same flag.
	const BOOL on = _MTP->isAlternateTexEnabled() ? TRUE : FALSE;
	for (int id : {1278, 1279, 1280, 1281, 1171, 1071})
		GetDlgItem(id)->EnableWindow(on);
	if (_AlternateTexDlg)
		_AlternateTexDlg->enableWindow(on != FALSE);
	writeValues(true);
}

void CMultiTexDlg::updateBumpFactorEnabled()
{
	const BOOL on = _MTP->getMainTexOp() == CPSMultiTexturedParticle::EnvBumpMap ? TRUE : FALSE;
	GetDlgItem(1337)->EnableWindow(on);
	GetDlgItem(1338)->EnableWindow(on);
}

void CMultiTexDlg::OnUpdateSpeed()
{
	if (_MTP)
		readValues(false);
}

void CMultiTexDlg::OnUpdateSpeedAlternate()
{
	if (_MTP)
		readValues(true);
}

void CMultiTexDlg::OnEnableAlternate()
{
	if (!_MTP)
		return;
	// Toggles the renderer's own state instead of reading the check box; the two start equal
	// because OnInitDialog sets the box from the renderer.
	_MTP->enableAlternateTex(!_MTP->isAlternateTexEnabled());
	updateAlternate();
	markModified();
}

void CMultiTexDlg::OnForceBasicCaps()
{
	UpdateData(TRUE);
	// A static setting that belongs to no single renderer, so it works without one and does not
	// mark the node modified.
	CPSMultiTexturedParticle::forceBasicCaps(m_ForceBasicCaps != FALSE);
}

void CMultiTexDlg::OnUseParticleDateAlternate()
{
	UpdateData(TRUE);
	if (!_MTP)
		return;
	_MTP->setUseLocalDateAlternate(m_UseParticleDateAlternate != FALSE);
	markModified();
}

void CMultiTexDlg::OnUseParticleDate()
{
	UpdateData(TRUE);
	if (!_MTP)
		return;
	_MTP->setUseLocalDate(m_UseParticleDate != FALSE);
	markModified();
}

void CMultiTexDlg::OnSelchangeMainOp()
{
	const int sel = GetDlgItemAs<CComboBox>(1070)->GetCurSel();
	// GetCurSel gives a negative value when nothing is selected, which must not be cast to an
	// operation.
	if (!_MTP || sel < 0)
		return;
	_MTP->setMainTexOp(CPSMultiTexturedParticle::TOperator(sel));
	markModified();
	// Must follow setMainTexOp, as the bump controls are enabled from the operation the renderer
	// now reports.
	updateBumpFactorEnabled();
}

void CMultiTexDlg::OnSelchangeAlternateOp()
{
	const int sel = GetDlgItemAs<CComboBox>(1071)->GetCurSel();
	if (!_MTP || sel < 0)
		return;
	_MTP->setAlternateTexOp(CPSMultiTexturedParticle::TOperator(sel));
	markModified();
}

void CMultiTexDlg::OnClose()
{
	ShowWindow(SW_HIDE);
	// Has to stay the last step: no member may be touched once the owner has been told.
	if (_PN)
		_PN->childPopupClosed(this); // destroys this popup
}

} // namespace VXMI
