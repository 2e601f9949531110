// The particle editor's light page: the colour and the attenuation start and end of a particle
// light, each a constant or a scheme.
#ifndef VX_MI_EDIT_PS_LIGHT_H
#define VX_MI_EDIT_PS_LIGHT_H

#include "particle_workspace.h"
#include "ps_wrapper.h"
#include "typed_attrib_dlg.h"
#include "ui/framework.h"

namespace VX3D
{
class CPSLight;
}

namespace VXMI
{

class CEditPSLight : public CDialog
{
public:
	enum
	{
		IDD = 1129
	};
	// The light must be present; the node may be null.
	CEditPSLight(CParticleWorkspace::CNode* ownerNode, VX3D::CPSLight* light);
	~CEditPSLight() override;
	// Creates the page as a child of parent, with its three attribute dialogs, and shows it.
	void init(CWnd* parent);

	CAttribDlgRGBA* getColorDlg() const { return _ColorDlg; }
	CAttribDlgFloat* getAttenStartDlg() const { return _AttenStartDlg; }
	CAttribDlgFloat* getAttenEndDlg() const { return _AttenEndDlg; }

	void OnOK() override {}
	void OnCancel() override {}

	class CColorWrapper : public IPSWrapper<VXMISC::CRGBA>, public IPSSchemeWrapper<VXMISC::CRGBA>
	{
	public:
		VX3D::CPSLight* Light = nullptr;
		VXMISC::CRGBA get() const override;
		void set(const VXMISC::CRGBA& v) override;
		VX3D::CPSAttribMaker<VXMISC::CRGBA>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<VXMISC::CRGBA>* s) override;
	};
	class CAttenStartWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		VX3D::CPSLight* Light = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* s) override;
	};
	class CAttenEndWrapper : public IPSWrapper<float>, public IPSSchemeWrapper<float>
	{
	public:
		VX3D::CPSLight* Light = nullptr;
		float get() const override;
		void set(const float& v) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* s) override;
	};

private:
	CParticleWorkspace::CNode* _Node;
	VX3D::CPSLight* _Light;
	CAttribDlgRGBA* _ColorDlg = nullptr;
	CAttribDlgFloat* _AttenStartDlg = nullptr;
	CAttribDlgFloat* _AttenEndDlg = nullptr;
	CBitmap _ColorBitmap, _AttenStartBitmap, _AttenEndBitmap;
	CColorWrapper _ColorWrapper;
	CAttenStartWrapper _AttenStartWrapper;
	CAttenEndWrapper _AttenEndWrapper;
};

} // namespace VXMI

#endif
