// The part of the force target page that edits what a collision zone does to the particles that
// hit it: bounce with a factor, or die.
#ifndef VX_MI_COLLISION_ZONE_DLG_H
#define VX_MI_COLLISION_ZONE_DLG_H

#include "editable_range.h"
#include "particle_workspace.h"
#include "ui/framework.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSZone;
}

namespace VXMI
{

class CParticleDlg;

class CCollisionZoneDlg : public CDialog, public CDialogStack
{
public:
	enum
	{
		IDD = 1053
	};
	class CBounceFactorWrapper : public IPSWrapper<float>
	{
	public:
		CParticleWorkspace::CNode* Node = nullptr;
		VX3D::CPSZone* Z = nullptr;
		float get() const override;
		void set(const float& v) override;
	};

	// The node may be null; the editor window is required.
	CCollisionZoneDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSZone* zone, CParticleDlg* particleDlg);
	~CCollisionZoneDlg() override;
	// Dialog 1053 as a child of parent at (x, y), filled and shown.
	void init(VXMISC::uint32 x, VXMISC::uint32 y, CWnd* parent);
	CEditableRangeT<float>* getBounceFactorDlg() const { return _BounceFactorDlg; }

	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override {}
	void OnCancel() override {}
	void OnSelchangeCollisionBehaviour();
	DECLARE_MESSAGE_MAP()

public:
	int m_CollisionBehaviour = 0;

private:
	CParticleWorkspace::CNode* _Node;
	VX3D::CPSZone* _Zone;
	CParticleDlg* _ParticleDlg;
	CEditableRangeT<float>* _BounceFactorDlg = nullptr;
	CBounceFactorWrapper _BounceFactorWrapper;
};

} // namespace VXMI

#endif
