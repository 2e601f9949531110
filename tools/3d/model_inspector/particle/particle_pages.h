// The pages of the particle editor's right pane: one factory for each kind of tree item. A factory
// makes its page, calls the page's init with the editor window and returns it; the tree then sets
// it as the right pane (which owns and destroys it).
#ifndef VX_MI_PARTICLE_PAGES_H
#define VX_MI_PARTICLE_PAGES_H

#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CPSLocated;
class CPSLocatedBindable;
class CPSEmitter;
class CPSTargetLocatedBindable;
class CPSSound;
class CPSLight;
class CEvent3dMouseListener;
} // namespace VX3D

namespace VXMI
{

class CParticleDlg;
class CParticleTreeCtrl;
class CPSMoverDlg;

// A located group: CLocatedProperties.
CWnd* createLocatedPage(CParticleWorkspace::CNode* node, VX3D::CPSLocated* located, CParticleDlg* dlg);
// A loaded particle system: CParticleSystemEdit.
CWnd* createSystemPage(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree, CParticleDlg* dlg);
// An emitter: CEmitterDlg.
CWnd* createEmitterPage(CParticleWorkspace::CNode* node, VX3D::CPSEmitter* emitter, CParticleDlg* dlg);
// A force or a zone: CLocatedTargetDlg.
CWnd* createTargetPage(CParticleWorkspace::CNode* node, VX3D::CPSTargetLocatedBindable* target, CParticleDlg* dlg);
// A sound: CEditPSSound.
CWnd* createSoundPage(CParticleWorkspace::CNode* node, VX3D::CPSSound* sound, CParticleDlg* dlg);
// A light: CEditPSLight.
CWnd* createLightPage(CParticleWorkspace::CNode* node, VX3D::CPSLight* light, CParticleDlg* dlg);
// Any other bound object (the particles): CLocatedBindableDialog.
CWnd* createBindablePage(CParticleWorkspace::CNode* node, VX3D::CPSLocatedBindable* bindable, CParticleDlg* dlg);
// One particle of a located group: the instance mover.
CPSMoverDlg* createMoverPage(CParticleWorkspace::CNode* node, CParticleTreeCtrl* tree,
                             VX3D::CEvent3dMouseListener* mouseListener, VX3D::CPSLocated* located,
                             VXMISC::uint32 index, CParticleDlg* dlg);

} // namespace VXMI

#endif
