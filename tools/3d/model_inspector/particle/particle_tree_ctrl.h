// The particle editor's workspace tree: the workspace at the root, one item per system file, and
// under each loaded system its located groups, their bound objects and one item per live
// particle. Selecting an item puts the element's page in the editor's right pane; the popup menus
// of the items create, bind, copy, paste and delete elements.
#ifndef VX_MI_PARTICLE_TREE_CTRL_H
#define VX_MI_PARTICLE_TREE_CTRL_H

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "particle_workspace.h"
#include "ui/framework.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class CParticleSystem;
class CPSLocated;
class CPSLocatedBindable;
} // namespace VX3D

namespace VXMI
{

class CParticleDlg;

class CParticleTreeCtrl : public CTreeCtrl, public CParticleWorkspace::IModificationCallback
{
public:
	// The record attached to every item as its data.
	struct CNodeType
	{
		enum TType
		{
			located = 0,
			particleSystem,
			locatedBindable,
			locatedInstance,
			workspace
		};
		TType Type;
		union
		{
			CParticleWorkspace* WS;
			CParticleWorkspace::CNode* PS;
			VX3D::CPSLocated* Loc;
			VX3D::CPSLocatedBindable* Bind;
		};
		// The particle index of an instance.
		VXMISC::uint32 LocatedInstanceIndex = 0;

		explicit CNodeType(CParticleWorkspace* ws);
		explicit CNodeType(CParticleWorkspace::CNode* node);
		explicit CNodeType(VX3D::CPSLocated* loc);
		explicit CNodeType(VX3D::CPSLocatedBindable* lb);
		CNodeType(VX3D::CPSLocated* loc, VXMISC::uint32 index);
		// The system the item belongs to; none for the workspace or an unloaded system.
		VX3D::CParticleSystem* getOwnerPS() const;
	};

	// The images, by index.
	enum TImage : int
	{
		ImageForce = 0,
		ImageParticle,
		ImageEmitter,
		ImageLight,
		ImageZone,
		ImageSound,
		ImageLoadedSystem,
		ImageLocated,
		ImageInstance,
		ImageWorkspace,
		ImageUnloadedSystem,
		ImageCount
	};

	explicit CParticleTreeCtrl(CParticleDlg* pdlg);
	~CParticleTreeCtrl() override;

	CImageList& getImageList() { return _ImageList; }
	CParticleDlg* getParticleDlg() const { return _ParticleDlg; }

	// Building.
	void reset();
	void buildTreeFromWorkspace(CParticleWorkspace& ws);
	// The system's item, inserted after insertAfter under parent.
	HTREEITEM buildTreeFromPS(CParticleWorkspace::CNode& node, HTREEITEM parent, HTREEITEM insertAfter = TVI_LAST);
	void createNodeFromLocated(VX3D::CPSLocated* loc, HTREEITEM parent);
	void createNodeFromLocatedBindable(VX3D::CPSLocatedBindable* lb, HTREEITEM parent);
	// A new located group with the next default name, attached to ps, and its item under parent.
	std::pair<CNodeType*, HTREEITEM> createLocated(VX3D::CParticleSystem* ps, HTREEITEM parent);
	// One instance item per live particle of every located of the node's system.
	void rebuildLocatedInstance(CParticleWorkspace::CNode& node);
	// Removes the instance items whose index is newSize or more.
	void suppressLocatedInstanceNbItem(CParticleWorkspace::CNode& node, VXMISC::uint32 newSize);
	// Removes the item, its children and their records.
	void removeTreePart(HTREEITEM item);

	// Lookups (by tables kept beside the records, not by walking the items).
	HTREEITEM getTreeItem(const CNodeType* nt) const;
	// The item of a node; null when it has none.
	HTREEITEM getTreeItem(CParticleWorkspace::CNode* node) const;
	CNodeType* getNodeType(HTREEITEM item) const;
	// The node of the system an item belongs to; none for the workspace or null.
	CParticleWorkspace::CNode* getOwnerNode(const CNodeType* nt) const;
	// Every record of the tree, with its item.
	const std::unordered_map<CNodeType*, HTREEITEM>& getNodeTypes() const { return _NodeTypes; }

	// Selection, right pane and captions.
	void updateRightPane(CNodeType& nt);
	void updateCaption(CParticleWorkspace::CNode& node);
	void updateAllCaptions();
	bool getViewFilenameFlag() const { return _ViewFilenameFlag; }
	void setViewFilenameFlag(bool on);
	void setActiveNode(CParticleWorkspace::CNode* node);
	HTREEITEM getActiveNodeItem() const { return _ActiveNodeItem; }
	void expandRoot();
	// Marks the opacity and lighting of the record's system model for recomputation.
	void touchPSState(CNodeType* nt);
	// Sets the current edited element of the system last edited to nothing.
	void clearEditedElement();

	// The captions: "* " when modified, the name, " - " and the file name when file names show.
	std::string computeCaption(const std::string& path, const std::string& userName, bool modified) const;
	std::string computeCaption(CParticleWorkspace::CNode& node) const;
	std::string computeCaption(CParticleWorkspace& ws) const;

	// Instance editing with the mouse.
	VXMISC::CMatrix getElementMatrix() const;
	void moveElement(const VXMISC::CMatrix& mat);

	void onWorkspaceModifiedChanged(CParticleWorkspace& ws) override;
	void onNodeModifiedChanged(CParticleWorkspace::CNode& node) override;
	void onNodeSkelParentChanged(CParticleWorkspace::CNode& node) override;

	// The process-wide name counters (never reset): the next default name of a located group,
	// "located 0", then "located 1", ...; and of a bound object, base + "0", then base + "1", ...;
	// a count whose name the system already holds is passed over.
	static std::string nextLocatedName(const VX3D::CParticleSystem* ps = nullptr);
	static std::string nextBindableName(const std::string& base, const VX3D::CParticleSystem* ps = nullptr);
	// Whether a base name has had a number yet.
	static bool hasNameCounter(const std::string& base);

	// Commands.
	BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
	// Deletes the element of the selected item.
	void deleteSelection();
	// The popup menu of the item under the point (client coordinates).
	void OnRButtonDown(UINT flags, CPoint point);
	// A new object of a bind command (located or system menu); null for other ids.
	static VX3D::CPSLocatedBindable* createBindable(UINT id);
	// Whether the id binds from the system menu (a new located) rather than the located menu.
	static bool isSystemBindCommand(UINT id);
	// Binds a new object of the command to the record's located, or to a new located of its system.
	void bindNewObject(UINT id, CNodeType& nt);
	void instanciate(CNodeType& nt);
	void copyLocated(CNodeType& nt);
	void copyBindable(CNodeType& nt);
	void pasteLocated(CNodeType& nt);
	void pasteBindable(CNodeType& nt);
	void setLOD(CNodeType& nt, int lod);
	void editExternID(CNodeType& nt);
	void forceZBias(CNodeType& nt);
	VX3D::CPSLocated* getLocatedCopy() const { return _LocatedCopy; }
	VX3D::CPSLocatedBindable* getLocatedBindableCopy() const { return _LocatedBindableCopy; }

	// The system and workspace commands (particle_tree_ws_commands.cpp): true when id is one of them.
	bool onSystemOrWorkspaceCommand(UINT id, CNodeType* nt);
	void insertNewPS(CParticleWorkspace& pws);
	void createNewPS(CParticleWorkspace& pws);
	void removeAllPS(CParticleWorkspace& pws);
	void sortWorkspace(CParticleWorkspace& pws, CParticleWorkspace::ISort& predicate);

	// Notifications of the tree control.
	void OnSelchanged(NMHDR* hdr, LRESULT* result);
	void OnBeginlabeledit(NMHDR* hdr, LRESULT* result);
	void OnEndlabeledit(NMHDR* hdr, LRESULT* result);
	void OnDblclk(NMHDR* hdr, LRESULT* result);
	void OnKeydown(NMHDR* hdr, LRESULT* result);
	void OnKeyUp(UINT ch, UINT repeat, UINT flags);
	DECLARE_MESSAGE_MAP()

private:
	// Inserts an item with its record and keeps the lookup tables in step.
	HTREEITEM insertRecord(CNodeType* nt, const std::string& text, int image, HTREEITEM parent, HTREEITEM after);
	// A row's text set; the editor widens for it.
	void setCaption(HTREEITEM item, const std::string& text);
	void textsChanged();
	void forgetRecord(HTREEITEM item);
	bool copyPasteAllowed(CNodeType* nt) const;

	CImageList _ImageList;
	CParticleDlg* _ParticleDlg;
	VXMISC::CRefPtr<VX3D::CParticleSystem> _LastActivePS;
	// The records (owned) and their items.
	std::unordered_map<CNodeType*, HTREEITEM> _NodeTypes;
	std::unordered_map<CParticleWorkspace::CNode*, HTREEITEM> _NodeItems;
	VX3D::CPSLocated* _LocatedCopy = nullptr;
	VX3D::CPSLocatedBindable* _LocatedBindableCopy = nullptr;
	HTREEITEM _ActiveNodeItem = nullptr;
	bool _ViewFilenameFlag = true;
};

} // namespace VXMI

#endif
