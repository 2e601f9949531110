// The shape part of a mesh particle's page: the shape file and "Browse...", and for a constraint
// mesh "morph" with "Edit...", which opens the morph list, and the shapes' error text.
#ifndef VX_MI_MESH_DLG_H
#define VX_MI_MESH_DLG_H

#include <string>
#include <vector>

#include "color_edit.h"
#include "particle_workspace.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSShapeParticle;
class CPSConstraintMesh;
} // namespace VX3D

namespace VXMI
{

class CEditMorphMeshDlg;
class CParticleDlg;

// The text of a shape's vertex count code (-1, -2, -3); empty for a count.
std::string shapeErrorText(VXMISC::sint32 code);
// The vertex count codes of the mesh's shapes (loading them again); false when they cannot be
// used. A shape file that cannot be read counts as not loaded; error, when given, gets the
// reader's message.
bool checkMeshShapes(VX3D::CPSConstraintMesh& cm, std::vector<VXMISC::sint32>& numVerts, std::string* error = nullptr);
// Marks the node's system model for new opacity and lighting information, when it has one.
void touchPSModel(CParticleWorkspace::CNode* node);

class CMeshDlg : public CDialog, public IPopupNotify
{
public:
	enum
	{
		IDD = 1050
	};
	// None is owned; the node and the editor window may be null.
	CMeshDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSShapeParticle* sp, CParticleDlg* particleDlg);
	~CMeshDlg() override;
	// A child of parent moved by (x, y), shown.
	void init(CWnd* parent, int x, int y);
	void childPopupClosed(CWnd* child) override;

	CEditMorphMeshDlg* getMorphDlg() const { return _EMMD; }
	CColorStatic& meshErrorCtrl() { return _MeshErrorMsg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnBrowseShape();
	void OnEnableMorphing();
	void OnEditMorph();
	DECLARE_MESSAGE_MAP()

	CString m_ShapeName;

private:
	void updateForMorph();
	// report: a shape file that cannot be read is shown in a message box.
	void updateMeshErrorString(bool report = false);
	VX3D::CPSConstraintMesh* constraintMesh() const;

	CParticleWorkspace::CNode* _Node;
	VX3D::CPSShapeParticle* _ShapeParticle;
	CParticleDlg* _ParticleDlg;
	CEditMorphMeshDlg* _EMMD = nullptr;
	CColorStatic _MeshErrorMsg;
};

} // namespace VXMI

#endif
