/*
 * Shows a workspace as a two-level tree: the root item stands for the workspace and each child for
 * one of its nodes. The items carry the object pointers as item data, a CParticleWorkspace on the
 * root and a CNode on the children, and later updates find and cast them by that level. The tree
 * does not own these objects, so it must be reset or rebuilt before they are destroyed.
 * Modification callbacks recompute the caption of the item concerned.
 */
#include "particle_tree_ctrl.h"

#include "vyx/3d/particle_system.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
enum : int
{
	ImageLoadedSystem = 6,
	ImageWorkspace = 9,
	ImageUnloadedSystem = 10
};
} // namespace

CParticleTreeCtrl::CParticleTreeCtrl(CParticleDlg* pdlg) : _ParticleDlg(pdlg)
{
	_ImageList.Create(16, 16, ILC_COLOR4, 0, 11);
}

CParticleTreeCtrl::~CParticleTreeCtrl()
{
	reset();
}

void CParticleTreeCtrl::reset()
{
	if (m_hWnd && IsWindow())
		DeleteAllItems();
	// The handle belongs to a deleted item from here on; left set, the next setActiveNode would
	// change the state of an item that is gone.
	_ActiveNodeItem = nullptr;
}

std::string CParticleTreeCtrl::computeCaption(const std::string& path, const std::string& userName,
                                              bool modified) const
{
	std::string caption = modified ? "* " : "";
	if (!userName.empty())
	{
		caption += userName;
		if (_ViewFilenameFlag)
			caption += " - ";
	}
	if (_ViewFilenameFlag)
		caption += CFile::getFilename(path);
	return caption;
}

// Prefixes go on from the inside out. A modified node named "fire" in fire.ps, with trigger "run"
// and a parent skeleton, reads "(L) (run) * fire - fire.ps". The system pointer is read only when
// the node is loaded.
std::string CParticleTreeCtrl::computeCaption(CParticleWorkspace::CNode& node) const
{
	std::string caption = node.isLoaded()
	                          ? computeCaption(node.getRelativePath(), node.getPSPointer()->getName(), node.isModified())
	                          : computeCaption(node.getRelativePath(), std::string(), false);
	if (!node.getTriggerAnim().empty())
		caption = "(" + node.getTriggerAnim() + ") " + caption;
	if (node.getParentSkel())
		caption = "(L) " + caption;
	return caption;
}

std::string CParticleTreeCtrl::computeCaption(CParticleWorkspace& ws) const
{
	return computeCaption(ws.getFilename(), ws.getName(), ws.isModified());
}

// Rebuilding drops the bold item, so setActiveNode has to be called again afterwards.
void CParticleTreeCtrl::buildTreeFromWorkspace(CParticleWorkspace& ws)
{
	reset();
	if (!m_hWnd)
		return;
	HTREEITEM root = InsertItem(computeCaption(ws).c_str(), ImageWorkspace, ImageWorkspace, TVI_ROOT, TVI_LAST);
	SetItemData(root, reinterpret_cast<LPARAM>(&ws));
	for (uint32 k = 0; k < ws.getNumNode(); ++k)
	{
		CParticleWorkspace::CNode* node = ws.getNode(k);
		const int image = node->isLoaded() ? ImageLoadedSystem : ImageUnloadedSystem;
		HTREEITEM item = InsertItem(computeCaption(*node).c_str(), image, image, root, TVI_LAST);
		SetItemData(item, reinterpret_cast<LPARAM>(node));
	}
}

// Searches the root's children for the one whose item data is this node, so the cost grows with
// the number of nodes.
HTREEITEM CParticleTreeCtrl::getTreeItem(CParticleWorkspace::CNode* node) const
{
	if (!node || !m_hWnd)
		return nullptr;
	HTREEITEM root = GetRootItem();
	for (HTREEITEM item = root ? GetChildItem(root) : nullptr; item; item = GetNextSiblingItem(item))
		if (GetItemData(item) == reinterpret_cast<LPARAM>(node))
			return item;
	return nullptr;
}

// The old item loses its bold first. A null node, or one without an item, leaves no item active.
void CParticleTreeCtrl::setActiveNode(CParticleWorkspace::CNode* node)
{
	if (_ActiveNodeItem)
		SetItemState(_ActiveNodeItem, 0, TVIS_BOLD);
	_ActiveNodeItem = getTreeItem(node);
	if (_ActiveNodeItem)
		SetItemState(_ActiveNodeItem, TVIS_BOLD, TVIS_BOLD);
}

void CParticleTreeCtrl::expandRoot()
{
	if (HTREEITEM root = m_hWnd ? GetRootItem() : nullptr)
		Expand(root, TVE_EXPAND);
}

void CParticleTreeCtrl::setViewFilenameFlag(bool on)
{
	if (on == _ViewFilenameFlag)
		return;
	_ViewFilenameFlag = on;
	updateAllCaptions();
}

void CParticleTreeCtrl::updateCaption(CParticleWorkspace::CNode& node)
{
	if (HTREEITEM item = getTreeItem(&node))
		SetItemText(item, computeCaption(node).c_str());
}

void CParticleTreeCtrl::updateAllCaptions()
{
	HTREEITEM root = m_hWnd ? GetRootItem() : nullptr;
	if (!root)
		return;
	if (auto* ws = reinterpret_cast<CParticleWorkspace*>(GetItemData(root)))
		SetItemText(root, computeCaption(*ws).c_str());
	for (HTREEITEM item = GetChildItem(root); item; item = GetNextSiblingItem(item))
		if (auto* node = reinterpret_cast<CParticleWorkspace::CNode*>(GetItemData(item)))
			SetItemText(item, computeCaption(*node).c_str());
}

void CParticleTreeCtrl::onWorkspaceModifiedChanged(CParticleWorkspace& ws)
{
	if (HTREEITEM root = m_hWnd ? GetRootItem() : nullptr)
		SetItemText(root, computeCaption(ws).c_str());
}

void CParticleTreeCtrl::onNodeModifiedChanged(CParticleWorkspace::CNode& node)
{
	updateCaption(node);
}

void CParticleTreeCtrl::onNodeSkelParentChanged(CParticleWorkspace::CNode& node)
{
	updateCaption(node);
}

} // namespace VXMI
