// The background and sun colour windows.
#ifndef VX_MI_COLOR_WINDOWS_H
#define VX_MI_COLOR_WINDOWS_H

#include "tool_window.h"
#include "value_wrapper.h"
#include "vyx/misc/rgba.h"

namespace VX3D
{
class CScene;
} // namespace VX3D

namespace VXMI
{

class CColorEdit;

// The background colour: a colour editor at group box 1144; each change clears the view with it.
class CChooseBGColorDlg : public CToolWindow
{
public:
	class CBGColorWrapper : public IPSWrapper<VXMISC::CRGBA>
	{
	public:
		CModelInspector* ObjView = nullptr;
		// The frame keeps the colour chosen for the next session.
		CMainFrame* Frame = nullptr;
		VXMISC::CRGBA get() const override { return ObjView->getBackGroundColor(); }
		void set(const VXMISC::CRGBA& c) override;
	};
	CChooseBGColorDlg(CModelInspector* objView, CMainFrame* frame);
	~CChooseBGColorDlg() override;
	CModelInspector* ObjView;
	CBGColorWrapper Wrapper;
	CColorEdit* getEditor() const { return _Editor; }
	BOOL OnInitDialog() override;
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	CColorEdit* _Editor;
};

// The sun colour: diffuse, ambient and specular editors at group boxes 1373, 1374 and 1372.
class CChooseSunColorDlg : public CToolWindow
{
public:
	enum TComponent
	{
		Diffuse,
		Ambient,
		Specular,
		NumComponents
	};
	class CSunColorWrapper : public IPSWrapper<VXMISC::CRGBA>
	{
	public:
		VX3D::CScene* Scene = nullptr;
		TComponent Component = Diffuse;
		VXMISC::CRGBA get() const override;
		void set(const VXMISC::CRGBA& c) override;
	};
	CChooseSunColorDlg(VX3D::CScene* scene, CMainFrame* frame);
	~CChooseSunColorDlg() override;
	VX3D::CScene* Scene;
	CSunColorWrapper Wrappers[NumComponents];
	CColorEdit* getEditor(TComponent c) const { return _Editors[c]; }
	BOOL OnInitDialog() override;
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	CColorEdit* _Editors[NumComponents];
};

} // namespace VXMI

#endif
