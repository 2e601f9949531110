// The texture part of a textured particle's page: one texture through a texture chooser, or an
// animated group of same-size textures edited in the value gradient dialog and played through
// a texture index (a constant or a scheme); with a second stage, "Multitexturing" and "Edit...".
#ifndef VX_MI_TEXTURE_ANIM_DLG_H
#define VX_MI_TEXTURE_ANIM_DLG_H

#include "particle_workspace.h"
#include "typed_attrib_dlg.h"
#include "value_gradient_dlg.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSTexturedParticle;
class CPSMultiTexturedParticle;
} // namespace VX3D

namespace VXMI
{

class CMultiTexDlg;
class CTextureChooser;

class CTextureAnimDlg : public CDialog, public IPopupNotify
{
public:
	enum
	{
		IDD = 1057
	};

	// The single texture: set drops a texture group and its index scheme.
	class CTextureWrapper : public IPSWrapperTexture
	{
	public:
		VX3D::CPSTexturedParticle* P = nullptr;
		VX3D::ITexture* get() override;
		void set(VX3D::ITexture* texture) override;
	};
	// The index into the group, a constant or a scheme.
	class CTextureIndexWrapper : public IPSWrapper<VXMISC::sint32>, public IPSSchemeWrapper<VXMISC::sint32>
	{
	public:
		VX3D::CPSTexturedParticle* P = nullptr;
		VXMISC::sint32 get() const override;
		void set(const VXMISC::sint32& index) override;
		VX3D::CPSAttribMaker<VXMISC::sint32>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<VXMISC::sint32>* scheme) override;
	};
	// The group's textures as the value gradient dialog's list.
	class CGradientInterface : public IValueGradientDlgClient
	{
	public:
		// One texture of the group; a new one must match the group's first in size and format.
		class CTextureWrapper : public IPSWrapperTexture
		{
		public:
			VX3D::CPSTexturedParticle* P = nullptr;
			CValueGradientDlg* GradDlg = nullptr;
			VXMISC::uint32 Pos = 0;
			VX3D::ITexture* get() override;
			void set(VX3D::ITexture* texture) override;
		};

		CValueGradientDlg* Dlg = nullptr;
		VX3D::CPSTexturedParticle* P = nullptr;
		CTextureWrapper TW;

		CEditAttribDlg* createDialog(VXMISC::uint32 index, CValueGradientDlg* grad, IWorkspaceNode* node) override;
		void modifyGradient(TAction action, VXMISC::uint32 index) override;
		void displayValue(CDC* dc, VXMISC::uint32 index, VXMISC::sint32 x, VXMISC::sint32 y) override;
		VXMISC::uint32 getSchemeSize() const override;
		VXMISC::uint32 getNbSteps() const override { return 1; }
		void setNbSteps(VXMISC::uint32 nbSteps) override;
	};

	// p is required; multiTexturedParticle is null for a renderer with one stage. None is owned.
	CTextureAnimDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSTexturedParticle* p,
	                VX3D::CPSMultiTexturedParticle* multiTexturedParticle);
	~CTextureAnimDlg() override;
	// A child of parent at (x, y), shown.
	void init(VXMISC::uint32 x, VXMISC::uint32 y, CWnd* parent);
	// While the multi-texturing window is open, the page is disabled.
	void enableWindow(bool enabled);
	void childPopupClosed(CWnd* child) override;

	CTextureChooser* getTextureChooser() const { return _TextureChooser; }
	CAttribDlgInt* getTextureIndexDialog() const { return _TextureIndexDialog; }
	CMultiTexDlg* getMultiTexDlg() const { return _MultiTexDlg; }

	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnEnableTextureAnim();
	void OnChooseTextures();
	void OnMultitexturing();
	void OnEditMultitexturing();
	DECLARE_MESSAGE_MAP()

	BOOL m_EnableTextureAnim = FALSE;
	BOOL m_MultiTexture = FALSE;

private:
	void setupDlg();
	void cleanCtrl();

	VX3D::CPSTexturedParticle* _EditedParticle;
	VX3D::CPSMultiTexturedParticle* _MTP;
	CParticleWorkspace::CNode* _Node;
	CTextureChooser* _TextureChooser = nullptr;
	CAttribDlgInt* _TextureIndexDialog = nullptr;
	CMultiTexDlg* _MultiTexDlg = nullptr;
	CTextureWrapper _TextureWrapper;
	CTextureIndexWrapper _TextureIndexWrapper;
	CGradientInterface _GradientInterface;
	CBitmap _IndexBitmap;
};

} // namespace VXMI

#endif
