// The tree's system and workspace commands: make active, save, save as, clear content, reload,
// merge, and the workspace's load, save, insert, create, remove all, sort.
#include "file_dialog.h"
#include "particle_tree_ctrl.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "create_file_dlg.h"
#include "inspector.h"
#include "particle_dlg.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "message_helpers.h"

using namespace VX3D;
using namespace VXMISC;

namespace VXMI
{

namespace
{
// Carries out the system and workspace commands of the tree's popup menus.
// onSystemOrWorkspaceCommand checks the record it is given, then hands over to the helpers for one
// system or to the members for the workspace. Clearing and merging stop playback, take the active
// node off both the tree and the dialog, rebuild the system's item in place and then set the node
// active again. The workspace node outlives such a rebuild, but its tree items and their records
// do not, so the code goes on with the node and the newly returned item.
enum : UINT
{
	CmdSetActive = 32976,
	CmdSave = 32808,
	CmdSaveAs = 32982,
	CmdClearContent = 32803,
	CmdReload = 32974,
	CmdMerge = 32864,
	CmdLoadWorkspace = 32969,
	CmdSaveWorkspace = 32970,
	CmdInsert = 32972,
	CmdCreate = 32973,
	CmdRemoveAll = 32981,
	CmdSortByFilename = 32977,
	CmdSortByName = 32978,
	StrError = 32861,
	StrAutoCountStale = 32862,
	StrWarning = 32863,
	StrMergeRefused = 32869,
	StrEditorTitle = 32872,
	StrAlreadyPresent = 32896,
	StrBadShape = 32897,
	StrClearContent = 32899,
	StrClearTitle = 32900,
	StrCreateTitle = 32902,
	StrRemoveAll = 32907
};
constexpr UINT Warning = MB_OK | MB_ICONEXCLAMATION;
const char* const PSFilter = "ps & shapes files(*.ps;*.shape)|*.ps; *.shape||";

// Where a rebuilt item goes: after the old one's previous sibling, first when it had none.
HTREEITEM insertPlace(HTREEITEM previous)
{
	return previous ? previous : TVI_FIRST;
}

using CNodeType = CParticleTreeCtrl::CNodeType;

void saveSystemAs(CParticleTreeCtrl& tree, CParticleWorkspace::CNode& node);
HTREEITEM rebuildSystemItem(CParticleTreeCtrl& tree, CParticleWorkspace::CNode& node, HTREEITEM item);
bool clearContent(CParticleTreeCtrl& tree, CNodeType& nt);
void reloadSystem(CParticleTreeCtrl& tree, CParticleWorkspace::CNode& node);
// Whether the command was handled; done tells whether the system was rebuilt.
bool mergeSystem(CParticleTreeCtrl& tree, CNodeType& nt, bool& done);
} // namespace

namespace
{

// System commands -------------------------------------------------------------------------------

void saveSystemAs(CParticleTreeCtrl& tree, CParticleWorkspace::CNode& node)
{
	CParticleDlg& dlg = *tree.getParticleDlg();
	// Saving is refused only when all three hold: the count is stale, the system is loaded and it
	// uses the automatic count. The loaded test must precede getPSPointer().
	if (node.isAutoCountStale() && node.isLoaded() && node.getPSPointer()->getAutoCountFlag())
	{
		localizedMessageBox(tree.m_hWnd, (node.getFilename() + getStrRsc(StrAutoCountStale)).c_str(), StrWarning,
		                    Warning);
		return;
	}
	// Playback stops before the file is asked for, so it stays stopped even when the user cancels.
	dlg.getStartStopDlg()->stop();
	if (auto path = askFileToSave(&tree, {".ps", node.getFilename().c_str(), OFN_OVERWRITEPROMPT, PSFilter}))
		dlg.savePSAs(tree, node, *path, false);
}

// The item of a system again at the place of the old one, which goes with its records.
HTREEITEM rebuildSystemItem(CParticleTreeCtrl& tree, CParticleWorkspace::CNode& node, HTREEITEM item)
{
	// The neighbour and the parent are read first, because the handle is no longer valid once
	// removeTreePart has run. Callers must likewise drop the old handle and use the returned one.
	const HTREEITEM previous = tree.GetPrevSiblingItem(item);
	const HTREEITEM parent = tree.GetParentItem(item);
	tree.removeTreePart(item);
	return tree.buildTreeFromPS(node, parent, insertPlace(previous));
}

bool clearContent(CParticleTreeCtrl& tree, CNodeType& nt)
{
	if (localizedMessageBox(tree.m_hWnd, StrClearContent, StrClearTitle, MB_YESNO) != IDYES)
		return false;
	CParticleDlg& dlg = *tree.getParticleDlg();
	// Taken from nt while the record exists: removing the system's item below also deletes the
	// records under it, nt's included, so nt must not be used after that.
	CParticleWorkspace::CNode* owner = tree.getOwnerNode(&nt);
	vxassertmsg(owner, ("ownerNode"));
	// The system's own item, whichever of its items the command came from.
	HTREEITEM item = owner ? tree.getTreeItem(owner) : nullptr;
	if (!owner || !item)
		return false;
	// The playing state and the page refer to the system that goes.
	dlg.getStartStopDlg()->stop();
	dlg.setRightPane(nullptr);
	owner->setAutoCountStale(false);
	// Compared while the old handle is valid; after the rebuild the item has a different one.
	const bool wasActive = item == tree.getActiveNodeItem();
	if (wasActive)
	{
		tree.setActiveNode(nullptr);
		dlg.setActiveNode(nullptr);
	}
	const HTREEITEM previous = tree.GetPrevSiblingItem(item);
	const HTREEITEM parent = tree.GetParentItem(item);
	tree.removeTreePart(item);
	// The new system is made only after the old items are gone, since their records hold plain
	// pointers to the old system's located groups and bound objects.
	owner->createEmptyPS();
	owner->setModified(true);
	const HTREEITEM rebuilt = tree.buildTreeFromPS(*owner, parent, insertPlace(previous));
	if (wasActive)
	{
		tree.setActiveNode(owner);
		dlg.setActiveNode(owner);
	}
	if (CNodeType* record = tree.getNodeType(rebuilt))
		tree.updateRightPane(*record);
	return true;
}

void reloadSystem(CParticleTreeCtrl& tree, CParticleWorkspace::CNode& node)
{
	tree.getParticleDlg()->loadPS(tree, node, CParticleDlg::ReportError);
	// When loading fails, the item stays in place as an unloaded system and the command can be
	// tried again.
	if (!node.isLoaded())
		return;
	HTREEITEM item = tree.getTreeItem(&node);
	if (!item)
		return;
	const HTREEITEM rebuilt = rebuildSystemItem(tree, node, item);
	if (CNodeType* record = tree.getNodeType(rebuilt))
		tree.updateRightPane(*record);
}

// A cancelled choice, an unreadable file or a refused merge returns true with done left false. A
// file that yields no particle system model returns false, and the caller passes that on.
bool mergeSystem(CParticleTreeCtrl& tree, CNodeType& nt, bool& done)
{
	CParticleDlg& dlg = *tree.getParticleDlg();
	CStartStopParticleSystem* playback = dlg.getStartStopDlg();
	playback->stop();
	const auto picked = askFileToOpen(nullptr, {".ps", "*.ps;*.shape", 0, PSFilter});
	if (!picked)
		return true;
	CParticleWorkspace::CNode* owner = tree.getOwnerNode(&nt);
	vxassertmsg(owner, ("ownerNode"));
	// The system's own item, whichever of its items the command came from.
	HTREEITEM item = owner ? tree.getTreeItem(owner) : nullptr;
	if (!owner || !owner->isLoaded() || !item || !CVYXU::Scene)
		return true;
	const std::string path = withSlashes(*picked);
	// So that the merged system finds its textures.
	CPath::addSearchPath(CFile::getPath(path), false, true, nullptr);

	// The command's own bank: it goes, with what it holds, whatever the outcome.
	auto bank = std::make_unique<CShapeBank>();
	const std::string shapeName = CFile::getFilename(path);
	try
	{
		CIFile file;
		if (!file.open(path))
			throw EFile(path, notOpenedText(path));
		CShapeStream ss;
		ss.serial(file);
		// The pointer owns the shape until release() hands it to the bank, so an exception from
		// readSystemOnce does not leak it.
		std::unique_ptr<IShape> shape(ss.getShapePointer());
		CModelInspector::readSystemOnce(shape.get());
		bank->add(shapeName, shape.release());
	}
	catch (const Exception& e)
	{
		localizedMessageBox(tree.m_hWnd, e.what(), StrError, Warning);
		return true;
	}
	CScene& scene = *CVYXU::Scene;
	CTransformShape* instance;
	{
		// The instance is looked up by name in the command's own bank, and the braces keep the
		// swap to this one call. Deleting the instance later needs the same swap.
		CSceneShapeBank swap(scene, bank.get());
		instance = scene.createInstance(shapeName);
	}
	auto* psm = dynamic_cast<CParticleSystemModel*>(instance);
	if (!psm)
	{
		// The cast gives null both for a missing instance and for one of another type; only the
		// latter has something to delete.
		if (instance)
		{
			CSceneShapeBank swap(scene, bank.get());
			scene.deleteInstance(instance);
		}
		localizedMessageBox(tree.m_hWnd, StrBadShape, StrError, Warning);
		return false;
	}

	owner->setAutoCountStale(false);
	const bool wasActive = item == tree.getActiveNodeItem();
	if (wasActive)
		playback->stop();
	if (CTransform* root = dlg.getModelInspector()->getRootTransform())
		root->hrcLinkSon(psm);
	// The merge reads the shape through psm, so the model must live until it returns. It is
	// deleted before the result is tested, which releases it on both outcomes and before the bank
	// goes.
	const bool merged =
	    owner->getPSPointer()->merge(static_cast<CParticleSystemShape*>(static_cast<IShape*>(psm->Shape)));
	{
		CSceneShapeBank swap(scene, bank.get());
		scene.deleteInstance(psm);
	}
	if (!merged)
	{
		localizedMessageBox(tree.m_hWnd, StrMergeRefused, StrError, Warning);
		return true;
	}

	// A refused merge has returned by now, so the active node, the modified flag and the tree
	// items change only after a successful one.
	if (wasActive)
	{
		tree.setActiveNode(nullptr);
		dlg.setActiveNode(nullptr);
	}
	owner->setModified(true);
	const HTREEITEM rebuilt = rebuildSystemItem(tree, *owner, item);
	// Selecting the new item brings its page to the right pane, which may still show an element of
	// the removed items.
	tree.SelectItem(rebuilt);
	if (wasActive)
	{
		tree.setActiveNode(owner);
		dlg.setActiveNode(owner);
	}
	done = true;
	return true;
}

} // namespace

// Returning true means the id belongs here, even if nothing was done. Assertions on the record are
// followed by a real test, so a wrong or null record ends in no action.
bool CParticleTreeCtrl::onSystemOrWorkspaceCommand(UINT id, CNodeType* nt)
{
	class CSortByFilename : public CParticleWorkspace::ISort
	{
	public:
		bool before(const CParticleWorkspace::CNode& lhs, const CParticleWorkspace::CNode& rhs) const override
		{
			// Plain string order, so capitals sort before small letters: "B.ps" comes before
			// "a.ps".
			return lhs.getFilename() < rhs.getFilename();
		}
	};
	class CSortByName : public CParticleWorkspace::ISort
	{
	public:
		// Loaded systems first, by system name, then the others by file name.
		bool before(const CParticleWorkspace::CNode& lhs, const CParticleWorkspace::CNode& rhs) const override
		{
			// With a loaded "smoke" and an unloaded "a.ps", before(smoke, a.ps) is true and the
			// reverse is false. Equal keys give false both ways, as a strict order requires.
			if (rhs.isLoaded())
				return lhs.isLoaded() && lhs.getPSPointer()->getName() < rhs.getPSPointer()->getName();
			return lhs.isLoaded() || lhs.getFilename() < rhs.getFilename();
		}
	};

	switch (id)
	{
		case CmdSetActive:
			vxassertmsg(nt && nt->Type == CNodeType::particleSystem, ("nt->Type == CNodeType::particleSystem"));
			if (nt && nt->Type == CNodeType::particleSystem)
			{
				setActiveNode(nt->PS);
				_ParticleDlg->setActiveNode(nt->PS);
			}
			return true;
		case CmdSave:
		{
			// Goes through the owner, so the command also works from a located group or a bound
			// object inside the system.
			CParticleWorkspace::CNode* owner = getOwnerNode(nt);
			vxassertmsg(owner, ("getOwnerNode(nt)"));
			if (owner)
				_ParticleDlg->savePS(*this, *owner, false);
			return true;
		}
		case CmdSaveAs:
			if (CParticleWorkspace::CNode* node = getOwnerNode(nt))
				saveSystemAs(*this, *node);
			return true;
		case CmdClearContent:
			// _LastActivePS is a counted pointer: left set, it would keep the replaced system
			// alive and still count as the one last edited.
			if (nt && clearContent(*this, *nt))
				_LastActivePS = nullptr;
			return true;
		case CmdReload:
			vxassertmsg(nt && nt->Type == CNodeType::particleSystem && !nt->PS->isLoaded(), ("!nt->PS->isLoaded()"));
			if (nt && nt->Type == CNodeType::particleSystem && !nt->PS->isLoaded())
				reloadSystem(*this, *nt->PS);
			return true;
		case CmdMerge:
		{
			bool done = false;
			const bool handled = nt ? mergeSystem(*this, *nt, done) : true;
			if (done)
				_LastActivePS = nullptr;
			return handled;
		}
		case CmdLoadWorkspace:
			_ParticleDlg->OnLoadPSWorkspace();
			return true;
		case CmdSaveWorkspace:
			_ParticleDlg->OnSavePsWorkspace();
			return true;
		case CmdInsert:
		case CmdCreate:
		case CmdRemoveAll:
		case CmdSortByFilename:
		case CmdSortByName:
		{
			vxassertmsg(nt && nt->Type == CNodeType::workspace, ("nt->Type == CNodeType::workspace"));
			// The type is tested before WS is read, because WS shares a union with the other
			// pointers and is valid only in a workspace record.
			if (!nt || nt->Type != CNodeType::workspace || !nt->WS)
				return true;
			CParticleWorkspace& ws = *nt->WS;
			if (id == CmdInsert)
				insertNewPS(ws);
			else if (id == CmdCreate)
				createNewPS(ws);
			else if (id == CmdRemoveAll)
				removeAllPS(ws);
			else if (id == CmdSortByFilename)
			{
				CSortByFilename byFilename;
				sortWorkspace(ws, byFilename);
			}
			else
			{
				CSortByName byName;
				sortWorkspace(ws, byName);
			}
			return true;
		}
		default:
			return false;
	}
}

// Workspace commands ----------------------------------------------------------------------------

void CParticleTreeCtrl::insertNewPS(CParticleWorkspace& pws)
{
	std::vector<std::string> paths = askFilesToOpen(
	    this, {".ps", "*.ps", OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Vyx Particle systems (*.ps)|*.ps||"}, 65535);
	if (paths.empty())
		return;
	for (std::string& path : paths)
		path = withSlashes(path);

	// Read before anything is added: the first loaded system becomes active only if none was
	// active already.
	CParticleWorkspace::CNode* const activeBefore = _ParticleDlg->getActiveNode();
	// No notifications while the systems are added.
	CParticleWorkspace::IModificationCallback* callback = pws.getModificationCallback();
	// Every path out of the loop must reach the line that restores the callback; an early return
	// would leave the workspace without notifications.
	pws.setModificationCallback(nullptr);
	bool reportLoads = true, reportDuplicates = true;
	CParticleWorkspace::CNode* firstLoaded = nullptr;
	for (size_t k = 0; k < paths.size(); ++k)
	{
		const bool more = k + 1 < paths.size();
		CParticleWorkspace::CNode* node = pws.addNode(paths[k]);
		if (node)
		{
			// Only a message with more files to come offers to skip the rest. With three paths,
			// the first two use ReportErrorSkippable and the last ReportError; once the user
			// skips, later files still load, but silently.
			CParticleDlg::TReportMode mode = CParticleDlg::Silent;
			if (reportLoads)
				mode = more ? CParticleDlg::ReportErrorSkippable : CParticleDlg::ReportError;
			const bool goOn = _ParticleDlg->loadPS(*this, *node, mode);
			if (reportLoads)
				reportLoads = goOn;
			// A node that failed to load is taken out again by the last index, which relies on
			// addNode having appended it.
			if (node->isLoaded())
			{
				if (!firstLoaded)
					firstLoaded = node;
				buildTreeFromPS(*node, GetRootItem(), TVI_LAST);
			}
			else
				pws.removeNode(pws.getNumNode() - 1);
		}
		else if (reportDuplicates)
		{
			if (more)
			{
				CSkippableMessageBox box(getStrRsc(StrError), paths[k] + getStrRsc(StrAlreadyPresent), this);
				box.DoModal();
				reportDuplicates = !box.getBypassFlag();
			}
			else
				localizedMessageBox(m_hWnd, (CFile::getFilename(paths[k]) + getStrRsc(StrAlreadyPresent)).c_str(),
				                    StrError, Warning);
		}
	}
	// Restored before setModified(true), so that this change reaches the callback.
	pws.setModificationCallback(callback);
	if (firstLoaded)
	{
		expandRoot();
		pws.setModified(true);
		if (!activeBefore)
		{
			_ParticleDlg->setActiveNode(firstLoaded);
			setActiveNode(firstLoaded);
		}
	}
	setCaption(GetRootItem(), computeCaption(pws));
}

void CParticleTreeCtrl::createNewPS(CParticleWorkspace& pws)
{
	CCreateFileDlg dlg(getStrRsc(StrCreateTitle), pws.getWindowsPath(), "ps", this);
	if (dlg.DoModal() != IDOK)
		return;
	// Checked before touchFile(), so a name already in the workspace leaves the disk alone.
	if (pws.containsFile(dlg.getFileName()))
	{
		localizedMessageBox(m_hWnd, (CFile::getFilename(dlg.getFileName()) + getStrRsc(StrAlreadyPresent)).c_str(),
		                    StrError, Warning);
		return;
	}
	if (!dlg.touchFile())
		return;
	CParticleWorkspace::CNode* node = pws.addNode(dlg.getFullPath());
	vxassertmsg(node, ("node"));
	if (!node)
		return;
	// The node gets its empty system first, is then written to the file just made, and only then
	// gets an item. Unlike insertion, this does not make the new system active.
	node->createEmptyPS();
	_ParticleDlg->savePS(*this, *node, false);
	buildTreeFromPS(*node, GetRootItem(), TVI_LAST);
}

void CParticleTreeCtrl::removeAllPS(CParticleWorkspace& pws)
{
	if (localizedMessageBox(m_hWnd, StrRemoveAll, StrEditorTitle, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
		return;
	// The systems' edits saved or let go first; cancelled, or a save failed, all stay.
	if (pws.isContentModified() && !_ParticleDlg->saveWorkspaceContent(true, true))
		return;
	// Nothing may play or be edited in a system that goes.
	_ParticleDlg->getStartStopDlg()->stop();
	_ParticleDlg->setRightPane(nullptr);
	setActiveNode(nullptr);
	_ParticleDlg->setActiveNode(nullptr);
	// Index 0 is removed each time because the remaining nodes move down; k only counts. Three
	// nodes mean three removals at 0.
	for (uint32 k = pws.getNumNode(); k > 0; --k)
		pws.removeNode(0u);
	reset();
	buildTreeFromWorkspace(pws);
}

void CParticleTreeCtrl::sortWorkspace(CParticleWorkspace& pws, CParticleWorkspace::ISort& predicate)
{
	vxassertmsg(_ParticleDlg, ("_ParticleDlg"));
	_ParticleDlg->getStartStopDlg()->stop();
	// The node is kept rather than its item, since reset() discards the items.
	// setActiveNode(active) then marks the node's new item, or none when active is null.
	CParticleWorkspace::CNode* active = _ParticleDlg->getActiveNode();
	setActiveNode(nullptr);
	reset();
	pws.sort(predicate);
	buildTreeFromWorkspace(pws);
	SelectSetFirstVisible(GetRootItem());
	setActiveNode(active);
	expandRoot();
}

} // namespace VXMI
