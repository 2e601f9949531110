// The particle editor's precomputed-rotations panel: whether the particles of a face or constraint
// mesh renderer share precomputed rotations, their count and speed range.
#ifndef VX_MI_PRECOMPUTED_ROTATIONS_DLG_H
#define VX_MI_PRECOMPUTED_ROTATIONS_DLG_H

#include "particle_workspace.h"
#include "ui/framework.h"

namespace VX3D
{
class CPSHintParticleRotateTheSame;
struct CPlaneBasis;
} // namespace VX3D

namespace VXMI
{

template <class T> class CAttribDlgOf;
using CAttribDlgPlaneBasis = CAttribDlgOf<VX3D::CPlaneBasis>;

class CPrecomputedRotationsDlg : public CDialog
{
public:
	enum
	{
		IDD = 1047
	};
	// None of the three is owned; the node and the plane-basis dialog may be null.
	CPrecomputedRotationsDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSHintParticleRotateTheSame* rotatedParticle,
	                         CAttribDlgPlaneBasis* attribDlgPlaneBasis);
	~CPrecomputedRotationsDlg() override;
	// Creates the window as a child of parent with its top-left corner at (x, y), and shows it.
	void init(CWnd* parent, int x, int y);
	// The edits and Update buttons follow the check box.
	void enablePrecompRotationControl();
	// The edits from the particle's hint, emptied while it is off.
	void updateValuesFromParticle();

	CEdit m_RotSpeedMinCtrl;
	CEdit m_NbModelsCtrl;
	CEdit m_RotSpeedMaxCtrl;
	CString m_RotSpeedMax;
	BOOL m_PrecomputedRotations = FALSE;
	CString m_RotSpeedMin;
	CString m_NbModels;

	void DoDataExchange(CDataExchange* dx) override;
	// The particle editor's handlers of the three buttons and the check box.
	void OnUpdateMinRotSpeed();
	void OnUpdateMaxRotSpeed();
	void OnUpdateNbModels();
	void OnHintPrecomputedRotations();
	DECLARE_MESSAGE_MAP()

protected:
	// Update of the minimum (true) or maximum speed from its edit.
	void updateSpeed(bool minimum);
	CParticleWorkspace::CNode* _Node;
	VX3D::CPSHintParticleRotateTheSame* _RotatedParticle;
	CAttribDlgPlaneBasis* _AttribDlgPlaneBasis;
};

} // namespace VXMI

#endif
