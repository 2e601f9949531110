// The particle editor's workspace tree. Stub: this first form shows the workspace and one item
// per system, with their captions and the active system in bold; the located groups, bound
// objects, instances, pages and commands come with the full tree.
#ifndef VX_MI_PARTICLE_TREE_CTRL_H
#define VX_MI_PARTICLE_TREE_CTRL_H

#include <string>

#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/matrix.h"

namespace VXMI
{

class CParticleDlg;

class CParticleTreeCtrl : public CTreeCtrl, public CParticleWorkspace::IModificationCallback
{
public:
	explicit CParticleTreeCtrl(CParticleDlg* pdlg);
	~CParticleTreeCtrl() override;

	CImageList& getImageList() { return _ImageList; }
	void buildTreeFromWorkspace(CParticleWorkspace& ws);
	void reset();
	void setActiveNode(CParticleWorkspace::CNode* node);
	void expandRoot();
	bool getViewFilenameFlag() const { return _ViewFilenameFlag; }
	void setViewFilenameFlag(bool on);
	void updateCaption(CParticleWorkspace::CNode& node);
	void updateAllCaptions();
	// The item of a node; null when it has none.
	HTREEITEM getTreeItem(CParticleWorkspace::CNode* node) const;

	// The captions: "* " when modified, the name, " - " and the file name when file names show.
	std::string computeCaption(const std::string& path, const std::string& userName, bool modified) const;
	std::string computeCaption(CParticleWorkspace::CNode& node) const;
	std::string computeCaption(CParticleWorkspace& ws) const;

	// Stub: instance editing with the mouse waits for the tree's instance items.
	VXMISC::CMatrix getElementMatrix() const { return VXMISC::CMatrix(); }
	void moveElement(const VXMISC::CMatrix&) {}

	void onWorkspaceModifiedChanged(CParticleWorkspace& ws) override;
	void onNodeModifiedChanged(CParticleWorkspace::CNode& node) override;
	void onNodeSkelParentChanged(CParticleWorkspace::CNode& node) override;

private:
	CImageList _ImageList;
	CParticleDlg* _ParticleDlg;
	HTREEITEM _ActiveNodeItem = nullptr;
	bool _ViewFilenameFlag = true;
};

} // namespace VXMI

#endif
