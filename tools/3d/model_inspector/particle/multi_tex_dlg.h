// The "Multitexturing" window of a renderer with a second texture stage: the main and the
// alternate texture, their operations and scroll speeds, the bump factor, the particle-date
// flags and the program-wide basic-caps switch. Every change goes to the renderer at once.
#ifndef VX_MI_MULTI_TEX_DLG_H
#define VX_MI_MULTI_TEX_DLG_H

#include "ps_wrapper.h"

namespace VX3D
{
class CPSMultiTexturedParticle;
}

namespace VXMI
{

class CTextureChooser;

class CMultiTexDlg : public CDialog
{
public:
	enum
	{
		IDD = 1103
	};

	class CMainTexWrapper : public IPSWrapperTexture
	{
	public:
		VX3D::CPSMultiTexturedParticle* MTP = nullptr;
		VX3D::ITexture* get() override;
		void set(VX3D::ITexture* texture) override;
	};
	class CAlternateTexWrapper : public IPSWrapperTexture
	{
	public:
		VX3D::CPSMultiTexturedParticle* MTP = nullptr;
		VX3D::ITexture* get() override;
		void set(VX3D::ITexture* texture) override;
	};

	// The particle is required; the node and the owner to tell of the close may be null.
	CMultiTexDlg(IWorkspaceNode* ownerNode, VX3D::CPSMultiTexturedParticle* mtp, IPopupNotify* popupNotify,
	             CWnd* parent);
	~CMultiTexDlg() override;
	// A modeless window owned by parent, shown.
	void init(CWnd* parent);

	CTextureChooser* getMainChooser() const { return _MainTexDlg; }
	CTextureChooser* getAlternateChooser() const { return _AlternateTexDlg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	void OnUpdateSpeed();
	void OnUpdateSpeedAlternate();
	void OnEnableAlternate();
	void OnForceBasicCaps();
	void OnUseParticleDateAlternate();
	void OnUseParticleDate();
	void OnSelchangeMainOp();
	void OnSelchangeAlternateOp();
	DECLARE_MESSAGE_MAP()

	BOOL m_ForceBasicCaps = FALSE;
	BOOL m_UseParticleDateAlternate = FALSE;
	BOOL m_UseParticleDate = FALSE;

private:
	// The controls right of the choosers' places move right where a chooser, its texts measured
	// in the screen's font, is wider than its place; the window widens for them.
	void makeRoomForChoosers();
	void readValues(bool alternate);
	void writeValues(bool alternate);
	void updateAlternate();
	void updateBumpFactorEnabled();
	void markModified();

	VX3D::CPSMultiTexturedParticle* _MTP;
	IWorkspaceNode* _Node;
	IPopupNotify* _PN;
	CMainTexWrapper _MainTexWrapper;
	CAlternateTexWrapper _AlternateTexWrapper;
	CTextureChooser* _MainTexDlg = nullptr;
	CTextureChooser* _AlternateTexDlg = nullptr;
};

} // namespace VXMI

#endif
