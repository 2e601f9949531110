// The tree's system and workspace commands: make active, save, save as, clear content, reload,
// merge, remove from workspace, and the workspace's load, save, insert, create, remove all, sort.
#include "particle_tree_ctrl.h"

namespace VXMI
{

// Stub: the system and workspace commands are not handled yet; every id goes on to the default
// routing.
bool CParticleTreeCtrl::onSystemOrWorkspaceCommand(UINT /* id */, CNodeType* /* nt */)
{
	return false;
}

// Stub: inserting existing system files into the workspace.
void CParticleTreeCtrl::insertNewPS(CParticleWorkspace& /* pws */) {}

// Stub: creating a new system file in the workspace.
void CParticleTreeCtrl::createNewPS(CParticleWorkspace& /* pws */) {}

// Stub: removing every system from the workspace.
void CParticleTreeCtrl::removeAllPS(CParticleWorkspace& /* pws */) {}

// Stub: sorting the workspace's systems.
void CParticleTreeCtrl::sortWorkspace(CParticleWorkspace& /* pws */, CParticleWorkspace::ISort& /* predicate */) {}

} // namespace VXMI
