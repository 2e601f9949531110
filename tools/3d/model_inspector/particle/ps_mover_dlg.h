// The particle editor's page of one particle of a located group (the instance mover): its
// position typed per coordinate, and the scale or direction of each bound object that can be
// moved per particle. The viewer's "Move FX element" mouse mode moves the same particle.
#ifndef VX_MI_PS_MOVER_DLG_H
#define VX_MI_PS_MOVER_DLG_H

#include "editable_range.h"
#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"
#include "value_wrapper.h"

namespace VX3D
{
class CPSLocated;
class CPSLocatedBindable;
class CEvent3dMouseListener;
class IPSMover;
} // namespace VX3D

namespace VXMI
{

class CParticleDlg;
class CParticleTreeCtrl;
class CDirectionAttr;

class CPSMoverDlg : public CDialog
{
public:
	enum
	{
		IDD = 1043
	};
	// None is owned; node, tree and listener may be null.
	CPSMoverDlg(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree, VX3D::CEvent3dMouseListener* mouseListener,
	            VX3D::CPSLocated* located, VXMISC::uint32 index);
	~CPSMoverDlg() override;
	// Creates the page under the editor window, shows it and builds the selected object's editors.
	void init(CParticleDlg* dlg);
	// The bound object chosen in the page's list, or null.
	VX3D::CPSLocatedBindable* getLocatedBindable() const;
	// The mover of the chosen object, or null.
	VX3D::IPSMover* getMoverInterface() const;
	// Shows the particle's position again (after the mouse moved it).
	void updatePosition();

	CParticleWorkspace::CNode* getNode() const { return _Node; }
	VX3D::CPSLocated* getLocated() const { return _EditedLocated; }
	VXMISC::uint32 getLocatedIndex() const { return _EditedLocatedIndex; }
	// The editors of the selected object; null when it has none of that kind.
	CEditableRangeFloat* getUniformScaleDlg() const { return _Scale; }
	CEditableRangeFloat* getScaleDlg(int axis) const { return axis == 0 ? _XScale : axis == 1 ? _YScale : _ZScale; }
	CDirectionAttr* getDirectionDlg() const { return _DirectionDlg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnUpdateXpos();
	void OnUpdateYpos();
	void OnUpdateZpos();
	void OnSelchangeSubComponent();
	DECLARE_MESSAGE_MAP()

	CString m_X, m_Y, m_Z;

	struct CMoverWrapper
	{
		VX3D::IPSMover* M = nullptr;
		VXMISC::uint32 Index = 0;
	};
	class CUniformScaleWrapper : public IPSWrapper<float>, public CMoverWrapper
	{
	public:
		float get() const override;
		void set(const float& v) override;
	};
	// One component of the scale; the others are kept.
	class CAxisScaleWrapper : public IPSWrapper<float>, public CMoverWrapper
	{
	public:
		int Axis = 0;
		float get() const override;
		void set(const float& v) override;
	};
	class CDirectionWrapper : public IPSWrapper<VXMISC::CVector>, public CMoverWrapper
	{
	public:
		VXMISC::CVector get() const override;
		void set(const VXMISC::CVector& v) override;
	};

private:
	void updateListBox();
	void createScaleControls();
	void cleanScaleCtrl();
	void updateEditedElement();
	void writePositionTexts();
	// The coordinate typed in text, refused when it is not a number.
	void updatePosCoordinate(int axis, const CString& text);
	CListBox* list() const { return GetDlgItemAs<CListBox>(1119); }
	CStatic* makeLabel(const char* text, int y);

	CParticleWorkspace::CNode* _Node;
	CParticleTreeCtrl* _Tree;
	VX3D::CEvent3dMouseListener* _MouseListener;
	VX3D::CPSLocated* _EditedLocated;
	VXMISC::uint32 _EditedLocatedIndex;
	CParticleDlg* _ParentDlg = nullptr;

	CEditableRangeFloat* _Scale = nullptr;
	CEditableRangeFloat* _XScale = nullptr;
	CEditableRangeFloat* _YScale = nullptr;
	CEditableRangeFloat* _ZScale = nullptr;
	CStatic* _ScaleText = nullptr;
	CStatic* _XScaleText = nullptr;
	CStatic* _YScaleText = nullptr;
	CStatic* _ZScaleText = nullptr;
	CDirectionAttr* _DirectionDlg = nullptr;

	CUniformScaleWrapper _UniformScaleWrapper;
	CAxisScaleWrapper _XScaleWrapper, _YScaleWrapper, _ZScaleWrapper;
	CDirectionWrapper _DirectionWrapper;
};

} // namespace VXMI

#endif
