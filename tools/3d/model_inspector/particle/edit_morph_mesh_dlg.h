// The morph list of a constraint mesh: the shapes it morphs between, in order (add, remove,
// insert, change, up, down), at least two, and the morph value (a constant or a scheme).
#ifndef VX_MI_EDIT_MORPH_MESH_DLG_H
#define VX_MI_EDIT_MORPH_MESH_DLG_H

#include <string>

#include "particle_workspace.h"
#include "typed_attrib_dlg.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSConstraintMesh;
}

namespace VXMI
{

class CParticleDlg;

class CEditMorphMeshDlg : public CDialog, public CDialogStack
{
public:
	enum
	{
		IDD = 1110
	};

	class CMorphSchemeWrapper : public IPSSchemeWrapper<float>, public IPSWrapper<float>
	{
	public:
		VX3D::CPSConstraintMesh* CM = nullptr;
		float get() const override;
		void set(const float& value) override;
		VX3D::CPSAttribMaker<float>* getScheme() const override;
		void setScheme(VX3D::CPSAttribMaker<float>* scheme) override;
	};

	// cm is required; the node, the editor window and the owner to tell of the close may be null.
	CEditMorphMeshDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSConstraintMesh* cm, CWnd* parent,
	                  CParticleDlg* particleDlg, IPopupNotify* pn = nullptr);
	// A modeless popup of parent, shown.
	void init(CWnd* parent);

	CAttribDlgFloat* getMorphValueDlg() const { return _MorphValueDlg; }

	BOOL OnInitDialog() override;
	void OnClose();
	void OnCancel() override { OnClose(); }
	void OnOK() override {}
	void OnAdd();
	void OnRemove();
	void OnInsert();
	void OnChange();
	void OnUp();
	void OnDown();
	DECLARE_MESSAGE_MAP()

private:
	bool getShapeNameFromDlg(std::string& name);
	void updateValidFlag();
	// report: a shape file that cannot be read is shown in a message box.
	void updateMeshList(bool report = false);
	std::string getShapeDescStr(VXMISC::uint32 shapeIndex, VXMISC::sint32 numVerts) const;
	void touchPSState();
	void markModified();
	CListBox* list() { return GetDlgItemAs<CListBox>(1312); }

	CParticleWorkspace::CNode* _Node;
	VX3D::CPSConstraintMesh* _CM;
	CParticleDlg* _ParticleDlg;
	IPopupNotify* _PN;
	CMorphSchemeWrapper _MorphSchemeWrapper;
	CAttribDlgFloat* _MorphValueDlg = nullptr;
	CBitmap _MorphBitmap;
};

} // namespace VXMI

#endif
