// Two popups of the system settings page: the automatic level of detail and the system's global
// colour scheme.
#ifndef VX_MI_SYSTEM_POPUPS_H
#define VX_MI_SYSTEM_POPUPS_H

#include "ui/framework.h"
#include "vyx/misc/rgba.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CParticleSystem;
}

namespace VXMI
{

// Declared without its body: the header uses it just through pointers, so the alias can be named
// without pulling in the template.
template <class T> class CAttribDlgOf;
using CAttribDlgRGBA = CAttribDlgOf<VXMISC::CRGBA>;

class CAutoLODDlg : public CDialog, public CDialogStack
{
public:
	// Adapter between a float editor and the system: the editor calls get and set and needs to
	// know nothing of PS. PS starts null, so it has to be pointed at a system before use.
	class CDistRatioWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		float get() const override;
		void set(const float& v) override;
	};
	class CMaxDistLODBiasWrapper : public IPSWrapper<float>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		float get() const override;
		void set(const float& v) override;
	};

	CAutoLODDlg(IWorkspaceNode* node, VX3D::CParticleSystem* ps, IPopupNotify* notify, CWnd* parent);
	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnSelchangeDegradationExponent();
	void OnSkipParticles();
	void OnClose();
	// Escape reaches a dialog as a cancel command; sending it to OnClose gives one way out and
	// bypasses the base class, which would end the dialog itself.
	void OnCancel() override { OnClose(); }
	// Enter in a field triggers OK; the empty body keeps it from closing the popup.
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	IWorkspaceNode* _Node;
	VX3D::CParticleSystem* _PS;
	IPopupNotify* _Notify;
	CDistRatioWrapper _DistRatioWrapper;
	CMaxDistLODBiasWrapper _MaxDistLODBiasWrapper;
	int _SkipParticles = 0;
};

class CPSGlobalColorDlg : public CDialog, public CDialogStack
{
public:
	// Unlike the float wrappers above, it carries a scheme and no constant value.
	class CGlobalColorWrapper : public IPSSchemeWrapper<VXMISC::CRGBA>
	{
	public:
		VX3D::CParticleSystem* PS = nullptr;
		VX3D::CPSAttribMaker<VXMISC::CRGBA>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<VXMISC::CRGBA>* scheme) override;
	};

	CPSGlobalColorDlg(IWorkspaceNode* node, IPopupNotify* notify, CWnd* parent);
	CAttribDlgRGBA* getAttribDlg() const { return _AttribDlg; }
	BOOL OnInitDialog() override;
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	DECLARE_MESSAGE_MAP()

private:
	IWorkspaceNode* _Node;
	IPopupNotify* _Notify;
	CGlobalColorWrapper _GlobalColorWrapper;
	// May be null, and getAttribDlg returns it unchecked.
	CAttribDlgRGBA* _AttribDlg = nullptr;
	CBitmap _Bitmap;
};

} // namespace VXMI

#endif
