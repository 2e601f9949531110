// The particle editor's light page: the colour and the attenuation start and end of a particle
// light, each a constant or a scheme.
#ifndef VX_MI_EDIT_PS_LIGHT_H
#define VX_MI_EDIT_PS_LIGHT_H

#include "particle_workspace.h"
#include "typed_attrib_dlg.h"
#include "ui/framework.h"
#include "vyx/3d/ps_light.h"
#include "ps_wrapper.h"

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

	using CColorWrapper =
	    CPSMemberSchemeWrapper<VXMISC::CRGBA, VX3D::CPSLight, &VX3D::CPSLight::getColor, &VX3D::CPSLight::setColor,
	                           &VX3D::CPSLight::getColorScheme, &VX3D::CPSLight::setColorScheme>;
	using CAttenStartWrapper =
	    CPSMemberSchemeWrapper<float, VX3D::CPSLight, &VX3D::CPSLight::getAttenStart, &VX3D::CPSLight::setAttenStart,
	                           &VX3D::CPSLight::getAttenStartScheme, &VX3D::CPSLight::setAttenStartScheme>;
	using CAttenEndWrapper =
	    CPSMemberSchemeWrapper<float, VX3D::CPSLight, &VX3D::CPSLight::getAttenEnd, &VX3D::CPSLight::setAttenEnd,
	                           &VX3D::CPSLight::getAttenEndScheme, &VX3D::CPSLight::setAttenEndScheme>;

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
