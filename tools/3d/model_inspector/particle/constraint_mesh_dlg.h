// The constraint mesh parts of a mesh particle's page: the forced colour modulation of the four
// texture stages and vertex-colour lighting; the texture animation type and the global texture
// animation of one stage (translation, scale, rotation in 14 float boxes).
#ifndef VX_MI_CONSTRAINT_MESH_DLG_H
#define VX_MI_CONSTRAINT_MESH_DLG_H

#include "edit_ex.h"
#include "value_wrapper.h"

namespace VX3D
{
class CPSConstraintMesh;
}

namespace VXMI
{

// Each takes the mesh (required, not owned) and, to mark it modified on every change, the
// workspace node (may be null).
class CConstraintMeshDlg : public CDialog
{
public:
	enum
	{
		IDD = 1106
	};
	CConstraintMeshDlg(VX3D::CPSConstraintMesh* cm, CWnd* parent = nullptr, IWorkspaceNode* ownerNode = nullptr);
	// A child of parent at (x, y), shown.
	void init(int x, int y, CWnd* parent);

	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnForceStage0();
	void OnForceStage1();
	void OnForceStage2();
	void OnForceStage3();
	void OnForceVertexColorLighting();
	DECLARE_MESSAGE_MAP()

	BOOL m_ForceStageModulation[4] = {FALSE, FALSE, FALSE, FALSE};
	BOOL m_ForceVertexColorLighting = FALSE;

private:
	void forceStage(VXMISC::uint32 stage);
	VX3D::CPSConstraintMesh* _CM;
	IWorkspaceNode* _Node;
};

class CConstraintMeshGlobalTexAnimDlg : public CDialog, public CEditEx::IListener
{
public:
	enum
	{
		IDD = 1109
	};
	// The boxes in the record's order.
	static const int BoxIds[14];

	CConstraintMeshGlobalTexAnimDlg(VX3D::CPSConstraintMesh* cm, VXMISC::uint32 stage, CWnd* parent = nullptr,
	                                IWorkspaceNode* ownerNode = nullptr);
	void init(int x, int y, CWnd* parent);
	VXMISC::uint32 getStage() const { return _Stage; }
	CEditEx& box(VXMISC::uint32 index) { return _Boxes[index]; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void editExValueChanged(CEditEx* box) override;

private:
	VX3D::CPSConstraintMesh* _CM;
	VXMISC::uint32 _Stage;
	IWorkspaceNode* _Node;
	CEditEx _Boxes[14];
};

class CConstraintMeshTexDlg : public CDialog
{
public:
	enum
	{
		IDD = 1107
	};
	CConstraintMeshTexDlg(VX3D::CPSConstraintMesh* cm, CWnd* parent = nullptr, IWorkspaceNode* ownerNode = nullptr);
	~CConstraintMeshTexDlg() override;
	void init(int x, int y, CWnd* parent);
	CConstraintMeshGlobalTexAnimDlg* getGlobalTexAnimDlg() const { return _GlobalAnimDlg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnSelchangeTexAnimType();
	void OnSelchangeStage();
	void OnReinitWhenNewElement();
	DECLARE_MESSAGE_MAP()

private:
	void updateGlobalTexAnim();
	void setupGlobalTexAnim(VXMISC::uint32 stage);
	void destroyGlobalTexAnim();

	VX3D::CPSConstraintMesh* _CM;
	IWorkspaceNode* _Node;
	CConstraintMeshGlobalTexAnimDlg* _GlobalAnimDlg = nullptr;
};

} // namespace VXMI

#endif
