/*
 * Two tool windows that host colour editors and tie each editor to the viewer or the scene through
 * a wrapper's get and set. The constructors create the editors and bind the wrappers, and
 * OnInitDialog then gives the editors their windows at the placeholder controls. OnDestroy takes
 * down those child windows, while the editor objects live on until the destructor.
 */
#include "color_windows.h"

#include "color_edit.h"
#include "main_frame.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

namespace VXMI
{

CChooseBGColorDlg::CChooseBGColorDlg(CModelInspector* objView, CMainFrame* frame)
    : CToolWindow(1128, 32956, "choose_bg_color_dlg", true, frame), ObjView(objView), _Editor(new CColorEdit)
{
	vxassertmsg(objView, ("modelInspector"));
	Wrapper.ObjView = objView;
	Wrapper.Frame = frame;
	_Editor->setWrapper(&Wrapper);
}

void CChooseBGColorDlg::CBGColorWrapper::set(const VXMISC::CRGBA& c)
{
	ObjView->setBackGroundColor(c);
	if (Frame)
		Frame->BackGroundColor = c;
}

CChooseBGColorDlg::~CChooseBGColorDlg()
{
	// The test covers an editor whose window was never made as well as one that OnDestroy has
	// already taken down.
	if (_Editor->m_hWnd)
		_Editor->DestroyWindow();
	delete _Editor;
}

BEGIN_MESSAGE_MAP(CChooseBGColorDlg, CToolWindow)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CChooseBGColorDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	const CPoint at = controlOrigin(this, 1144);
	_Editor->init(VXMISC::uint32(at.x), VXMISC::uint32(at.y), this);
	return TRUE;
}

void CChooseBGColorDlg::OnDestroy()
{
	if (_Editor->m_hWnd)
		_Editor->DestroyWindow();
	CToolWindow::OnDestroy();
}

VXMISC::CRGBA CChooseSunColorDlg::CSunColorWrapper::get() const
{
	switch (Component)
	{
		case Ambient:
			return Scene->getSunAmbient();
		case Specular:
			return Scene->getSunSpecular();
		default:
			return Scene->getSunDiffuse();
	}
}

void CChooseSunColorDlg::CSunColorWrapper::set(const VXMISC::CRGBA& c)
{
	switch (Component)
	{
		case Ambient:
			Scene->setSunAmbient(c);
			break;
		case Specular:
			Scene->setSunSpecular(c);
			break;
		default:
			Scene->setSunDiffuse(c);
			break;
	}
}

CChooseSunColorDlg::CChooseSunColorDlg(VX3D::CScene* scene, CMainFrame* frame)
    : CToolWindow(1131, 32961, "choose_sun_color_dlg", true, frame), Scene(scene)
{
	vxassertmsg(scene, ("scene"));
	for (int c = 0; c < NumComponents; ++c)
	{
		// The editors are given pointers into Wrappers, so the wrappers must outlive them; the
		// destructor deletes the editors in its body, before the members go.
		Wrappers[c].Scene = scene;
		Wrappers[c].Component = TComponent(c);
		_Editors[c] = new CColorEdit;
		_Editors[c]->setWrapper(&Wrappers[c]);
	}
}

CChooseSunColorDlg::~CChooseSunColorDlg()
{
	for (CColorEdit* editor : _Editors)
	{
		if (editor->m_hWnd)
			editor->DestroyWindow();
		delete editor;
	}
}

BEGIN_MESSAGE_MAP(CChooseSunColorDlg, CToolWindow)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CChooseSunColorDlg::OnInitDialog()
{
	CToolWindow::OnInitDialog();
	// Indexed by TComponent: Diffuse (0) sits at 1373, Ambient (1) at 1374, Specular (2) at 1372.
	// Reordering the enum means reordering this table.
	static const int placeholders[NumComponents] = {1373, 1374, 1372};
	for (int c = 0; c < NumComponents; ++c)
	{
		const CPoint at = controlOrigin(this, placeholders[c]);
		_Editors[c]->init(VXMISC::uint32(at.x), VXMISC::uint32(at.y), this);
	}
	return TRUE;
}

void CChooseSunColorDlg::OnDestroy()
{
	for (CColorEdit* editor : _Editors)
		if (editor->m_hWnd)
			editor->DestroyWindow();
	CToolWindow::OnDestroy();
}

} // namespace VXMI
