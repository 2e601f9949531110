// The tail settings of a trail particle: fading, and for a ribbon its section shape (with a
// small preview) and orientation.
#ifndef VX_MI_TAIL_PARTICLE_DLG_H
#define VX_MI_TAIL_PARTICLE_DLG_H

#include "particle_workspace.h"
#include "ui/framework.h"

namespace VX3D
{
class CPSTailParticle;
class CPSRibbon;
} // namespace VX3D

namespace VXMI
{

class CTailParticleDlg : public CDialog
{
public:
	enum
	{
		IDD = 1048
	};
	// The particle is required and not owned; the node may be null.
	CTailParticleDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSTailParticle* tailParticle);
	// The page as a child of parent, its top-left corner at (x, y), shown.
	void init(CWnd* parent, int x, int y);

	CComboBox m_RibbonShape;
	CButton m_TailPersistAfterDeathCtrl;
	int m_TailFade = 0;
	int m_TailPersistAfterDeath = 0;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnTailFade();
	void OnTailPersistAfterDeath();
	void OnSelchangeRibbonShape();
	void OnSelchangeRibbonOrientation();
	void OnPaint();
	DECLARE_MESSAGE_MAP()

private:
	VX3D::CPSRibbon* ribbon() const;
	void markModified();
	VX3D::CPSTailParticle* _TailParticle;
	CParticleWorkspace::CNode* _Node;
};

} // namespace VXMI

#endif
