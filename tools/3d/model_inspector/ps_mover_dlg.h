// The page of one particle of a located group (the instance mover).
// Stub: this first form has only what the tree calls; the page itself comes with the mover page.
#ifndef VX_MI_PS_MOVER_DLG_H
#define VX_MI_PS_MOVER_DLG_H

#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CPSLocated;
class CPSLocatedBindable;
class CEvent3dMouseListener;
class IPSMover;
}

namespace VXMI
{

class CParticleDlg;
class CParticleTreeCtrl;

class CPSMoverDlg : public CWnd
{
public:
	CPSMoverDlg(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree, VX3D::CEvent3dMouseListener* mouseListener,
				VX3D::CPSLocated* located, VXMISC::uint32 index)
		: _Node(node), _Tree(tree), _MouseListener(mouseListener), _EditedLocated(located), _EditedLocatedIndex(index)
	{
	}
	void init(CParticleDlg* dlg);
	// The bound object chosen in the page's list; none in this form.
	VX3D::CPSLocatedBindable* getLocatedBindable() const { return nullptr; }
	// The mover of the chosen object; none in this form.
	VX3D::IPSMover* getMoverInterface() const { return nullptr; }
	// Shows the particle's position again; nothing in this form.
	void updatePosition() {}

	CParticleWorkspace::CNode* getNode() const { return _Node; }
	VX3D::CPSLocated* getLocated() const { return _EditedLocated; }
	VXMISC::uint32 getLocatedIndex() const { return _EditedLocatedIndex; }

private:
	CParticleWorkspace::CNode* _Node;
	CParticleTreeCtrl* _Tree;
	VX3D::CEvent3dMouseListener* _MouseListener;
	VX3D::CPSLocated* _EditedLocated;
	VXMISC::uint32 _EditedLocatedIndex;
};

} // namespace VXMI

#endif
