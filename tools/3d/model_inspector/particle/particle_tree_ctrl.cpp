/*
 * Keeps a tree control in step with a workspace, its particle systems and the located groups,
 * bound objects and instances within them. Each row's item data points to a record that names the
 * object behind the row; insertRecord takes ownership of the record, and removeTreePart or reset
 * frees it. Two maps lead back from a record or a system node to its row, and the owner of an
 * object is found by climbing the rows, so such lookups work only while the row exists. Selecting
 * a row builds the matching page in the dialog's right pane. Renaming and moving an instance write
 * through the selected record to the object itself.
 */
#include "particle_tree_ctrl.h"

#include <vector>

#include "main_frame.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "ps_mover_dlg.h"
#include "resource.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mover.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "message_helpers.h"

using namespace VXMISC;
using namespace VX3D;

namespace VXMI
{

// Records

CParticleTreeCtrl::CNodeType::CNodeType(CParticleWorkspace* ws) : Type(workspace), WS(ws)
{
	vxassert(ws);
}

// A record refers to its object without owning it. Type tells which of the pointers may be read,
// so code has to test it first.
CParticleTreeCtrl::CNodeType::CNodeType(CParticleWorkspace::CNode* node) : Type(particleSystem), PS(node) {}

CParticleTreeCtrl::CNodeType::CNodeType(CPSLocated* loc) : Type(located), Loc(loc)
{
	vxassert(loc);
}

CParticleTreeCtrl::CNodeType::CNodeType(CPSLocatedBindable* lb) : Type(locatedBindable), Bind(lb) {}

// The group and the index together name one instance. The index is a position in the group's
// arrays and goes stale when elements are removed.
CParticleTreeCtrl::CNodeType::CNodeType(CPSLocated* loc, uint32 index)
    : Type(locatedInstance), Loc(loc), LocatedInstanceIndex(index)
{
	vxassert(loc);
}

// Follows the owner links of the objects themselves, so unlike getOwnerNode it does not need the
// record to be in the tree.
CParticleSystem* CParticleTreeCtrl::CNodeType::getOwnerPS() const
{
	switch (Type)
	{
		case located:
		case locatedInstance:
			return Loc ? Loc->getOwner() : nullptr;
		case particleSystem:
			return PS ? PS->getPSPointer() : nullptr;
		case locatedBindable:
			// Two steps up: from the object to its located group, then to the system. An object
			// not bound yet gives null.
			return Bind && Bind->getOwner() ? Bind->getOwner()->getOwner() : nullptr;
		case workspace:
			return nullptr;
	}
	vxassert(0);
	return nullptr;
}

// Name counters

namespace
{
// Base name to the last number given; lives as long as the library.
std::map<std::string, int>& nameCounters()
{
	// A local static is built on first use and shared by all trees, so the counts run on across
	// workspaces.
	static std::map<std::string, int> counters;
	return counters;
}

// A new base starts at 0 and later calls give 1, 2 and so on.
int nextCount(const std::string& base)
{
	// emplace inserts 0 if the base is new and otherwise leaves the stored count alone, so one
	// lookup serves both cases.
	auto [it, added] = nameCounters().emplace(base, 0);
	if (!added)
		++it->second;
	return it->second;
}

// Whether a located group or a bound object of the system has the name.
bool holdsName(const CParticleSystem* ps, const std::string& name)
{
	// A null system ends the loop before it starts, and the name counts as free.
	for (uint32 k = 0; ps && k < ps->getNbProcess(); ++k)
		if (const auto* loc = dynamic_cast<const CPSLocated*>(ps->getProcess(k)))
		{
			if (loc->getName() == name)
				return true;
			// Bound objects are searched along with the groups, so a new name differs from those
			// of both kinds.
			for (uint32 b = 0; b < loc->getNbBoundObjects(); ++b)
				if (loc->getBoundObject(b)->getName() == name)
					return true;
		}
	return false;
}

// The next count of the base whose name the system does not hold: a system saved in another
// session has the names this session's counts give again.
std::string nextFreeName(const std::string& base, const std::string& prefix, const CParticleSystem* ps)
{
	// At least one count is used up per call. With a fresh counter and a system that already holds
	// "located 0" and "located 1", the loop passes over both and returns "located 2".
	std::string name;
	do
		name = prefix + std::to_string(nextCount(base));
	while (holdsName(ps, name));
	return name;
}

} // namespace

std::string CParticleTreeCtrl::nextLocatedName(const CParticleSystem* ps)
{
	// The counter's key has no blank but the prefix does, so the first name is "located 0".
	return nextFreeName("located", "located ", ps);
}

std::string CParticleTreeCtrl::nextBindableName(const std::string& base, const CParticleSystem* ps)
{
	// The count follows the base directly, without a blank.
	return nextFreeName(base, base, ps);
}

bool CParticleTreeCtrl::hasNameCounter(const std::string& base)
{
	// count is used rather than the index operator, which would create the counter while asking
	// about it.
	return nameCounters().count(base) != 0;
}

// Construction

BEGIN_MESSAGE_MAP(CParticleTreeCtrl, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, &CParticleTreeCtrl::OnSelchanged)
ON_NOTIFY_REFLECT(TVN_BEGINLABELEDITA, &CParticleTreeCtrl::OnBeginlabeledit)
ON_NOTIFY_REFLECT(TVN_ENDLABELEDITA, &CParticleTreeCtrl::OnEndlabeledit)
ON_NOTIFY_REFLECT(NM_DBLCLK, &CParticleTreeCtrl::OnDblclk)
ON_NOTIFY_REFLECT(TVN_KEYDOWN, &CParticleTreeCtrl::OnKeydown)
ON_WM_RBUTTONDOWN()
ON_WM_KEYUP()
END_MESSAGE_MAP()

CParticleTreeCtrl::CParticleTreeCtrl(CParticleDlg* pdlg) : _ParticleDlg(pdlg)
{
	_ImageList.Create(16, 16, ILC_COLOR4, 0, 11);
	// The order matters: a picture's position is the image index that insertRecord receives, and
	// for bound objects that index is the type number.
	static const UINT bitmaps[ImageCount] = {1013, 1011, 1012, 1015, 1014, 1075, 1009, 1010, 1042, 1136, 1141};
	for (UINT id : bitmaps)
	{
		::CBitmap bm;
		// The image list copies the pixels, so the bitmap may be destroyed at the end of each
		// pass.
		bm.LoadBitmap(id);
		_ImageList.Add(&bm, RGB(1, 1, 1));
	}
}

CParticleTreeCtrl::~CParticleTreeCtrl()
{
	// The clipboard copies are freed here and not in reset, so they survive a change of workspace.
	reset();
	delete _LocatedBindableCopy;
	delete _LocatedCopy;
}

void CParticleTreeCtrl::reset()
{
	// The rows go first, because the control can send notifications during deletion and the
	// records they refer to should still exist. The test covers a tree whose window is already
	// gone.
	if (m_hWnd && IsWindow())
		DeleteAllItems();
	// The map holds the records that insertRecord accepted, so freeing its keys frees them without
	// visiting the rows.
	for (auto& [nt, item] : _NodeTypes)
		delete nt;
	_NodeTypes.clear();
	_NodeItems.clear();
	_ActiveNodeItem = nullptr;
}

// Records and items

HTREEITEM CParticleTreeCtrl::insertRecord(CNodeType* nt, const std::string& text, int image, HTREEITEM parent,
                                          HTREEITEM after)
{
	// Takes ownership of nt. If there is no window or the control refuses the row, the record is
	// deleted and null returned, so the caller must not touch nt afterwards.
	HTREEITEM item = m_hWnd ? InsertItem(text.c_str(), image, image, parent, after) : nullptr;
	if (!item)
	{
		delete nt;
		return nullptr;
	}
	SetItemData(item, reinterpret_cast<LPARAM>(nt));
	// System rows are entered in a second map as well, so that a node can find its row without a
	// search.
	_NodeTypes[nt] = item;
	if (nt->Type == CNodeType::particleSystem)
		_NodeItems[nt->PS] = item;
	textsChanged();
	return item;
}

void CParticleTreeCtrl::setCaption(HTREEITEM item, const std::string& text)
{
	SetItemText(item, text.c_str());
	textsChanged();
}

void CParticleTreeCtrl::textsChanged()
{
	// Lets the dialog react to changed texts; a tree without a dialog skips it.
	if (_ParticleDlg)
		_ParticleDlg->treeTextsChanged();
}

void CParticleTreeCtrl::forgetRecord(HTREEITEM item)
{
	CNodeType* nt = getNodeType(item);
	if (!nt)
		return;
	// A record that is not registered is left alone, so it cannot be freed twice through this
	// path.
	auto it = _NodeTypes.find(nt);
	if (it == _NodeTypes.end())
		return;
	// Must come before the record is deleted, since the key is read from it. The row's item data
	// still holds the old pointer afterwards, so the row has to be deleted next, as removeTreePart
	// does.
	if (nt->Type == CNodeType::particleSystem)
		_NodeItems.erase(nt->PS);
	_NodeTypes.erase(it);
	delete nt;
}

void CParticleTreeCtrl::removeTreePart(HTREEITEM item)
{
	if (!item || !m_hWnd)
		return;
	// The children are collected first, because the next sibling cannot be asked of a row that has
	// been deleted.
	std::vector<HTREEITEM> children;
	for (HTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c))
		children.push_back(c);
	// From the last: the control trims the end of a long list cheaply.
	for (auto c = children.rbegin(); c != children.rend(); ++c)
		removeTreePart(*c);
	// By now the children are gone, so no row is left below a parent whose record has been freed.
	forgetRecord(item);
	// Keeps setActiveNode from later changing the state of a row that no longer exists.
	if (item == _ActiveNodeItem)
		_ActiveNodeItem = nullptr;
	DeleteItem(item);
}

CParticleTreeCtrl::CNodeType* CParticleTreeCtrl::getNodeType(HTREEITEM item) const
{
	// A null item or a missing window gives null, so the selected item can be passed in unchecked.
	return item && m_hWnd ? reinterpret_cast<CNodeType*>(GetItemData(item)) : nullptr;
}

HTREEITEM CParticleTreeCtrl::getTreeItem(const CNodeType* nt) const
{
	// The cast serves the map's key type; the record is not changed.
	auto it = _NodeTypes.find(const_cast<CNodeType*>(nt));
	return it == _NodeTypes.end() ? nullptr : it->second;
}

HTREEITEM CParticleTreeCtrl::getTreeItem(CParticleWorkspace::CNode* node) const
{
	auto it = _NodeItems.find(node);
	return it == _NodeItems.end() ? nullptr : it->second;
}

// Climbs from the record's own row to the nearest system row, so a system record yields its own
// node. The workspace, or a record without a row, yields null.
CParticleWorkspace::CNode* CParticleTreeCtrl::getOwnerNode(const CNodeType* nt) const
{
	for (HTREEITEM item = nt ? getTreeItem(nt) : nullptr; item; item = GetParentItem(item))
	{
		CNodeType* r = getNodeType(item);
		if (r && r->Type == CNodeType::particleSystem)
			return r->PS;
	}
	return nullptr;
}

// Building

void CParticleTreeCtrl::buildTreeFromWorkspace(CParticleWorkspace& ws)
{
	// Frees the records of the previous workspace; pointers to them are invalid from here on.
	reset();
	if (!m_hWnd)
		return;
	DeleteAllItems();
	HTREEITEM root = insertRecord(new CNodeType(&ws), computeCaption(ws), ImageWorkspace, TVI_ROOT, TVI_LAST);
	for (uint32 k = 0; k < ws.getNumNode(); ++k)
		buildTreeFromPS(*ws.getNode(k), root, TVI_LAST);
}

HTREEITEM CParticleTreeCtrl::buildTreeFromPS(CParticleWorkspace::CNode& node, HTREEITEM parent, HTREEITEM insertAfter)
{
	auto* nt = new CNodeType(&node);
	// An unloaded system gets a row without children, as it has no contents to list yet.
	if (!node.isLoaded())
		return insertRecord(nt, computeCaption(node), ImageUnloadedSystem, parent, insertAfter);
	HTREEITEM item = insertRecord(nt, computeCaption(node), ImageLoadedSystem, parent, insertAfter);
	if (!item)
		return nullptr;
	CParticleSystem* ps = node.getPSPointer();
	// A system may hold processes that are not located groups; these get no row. The isLocated
	// test is what makes the static_cast valid.
	for (uint32 k = 0; k < ps->getNbProcess(); ++k)
		if (ps->getProcess(k)->isLocated())
			createNodeFromLocated(static_cast<CPSLocated*>(ps->getProcess(k)), item);
	// Instances are added after all groups are complete, so they follow the bound objects in each
	// group. bindNewObject relies on that order when it places a row.
	rebuildLocatedInstance(node);
	return item;
}

// Builds the group's row and then one below it for each bound object. Instances are left to
// rebuildLocatedInstance.
void CParticleTreeCtrl::createNodeFromLocated(CPSLocated* loc, HTREEITEM parent)
{
	HTREEITEM item = insertRecord(new CNodeType(loc), loc->getName(), ImageLocated, parent, TVI_LAST);
	if (!item)
		return;
	for (uint32 k = 0; k < loc->getNbBoundObjects(); ++k)
		createNodeFromLocatedBindable(loc->getBoundObject(k), item);
}

void CParticleTreeCtrl::createNodeFromLocatedBindable(CPSLocatedBindable* lb, HTREEITEM parent)
{
	insertRecord(new CNodeType(lb), lb->getName(), int(lb->getType()), parent, TVI_LAST);
}

// Makes a named group, attaches it to the system and inserts its row. The result is either a valid
// record and row or two nulls. The modified flag is left to the caller.
std::pair<CParticleTreeCtrl::CNodeType*, HTREEITEM> CParticleTreeCtrl::createLocated(CParticleSystem* ps,
                                                                                     HTREEITEM parent)
{
	vxassert(ps);
	if (!ps)
		return {nullptr, nullptr};
	auto* loc = new CPSLocated;
	// The name is chosen before attaching, while the search covers the names already in the
	// system.
	loc->setName(nextLocatedName(ps));
	loc->setMatrixMode(PSSystemMatrix);
	// A system that must end refuses a group that lasts forever: give it a life of its own.
	if (ps->getBypassMaxNumIntegrationSteps())
		loc->setInitialLife(1.f);
	if (!ps->attach(loc))
		return {nullptr, nullptr}; // the refusing system deleted it
	auto* nt = new CNodeType(loc);
	HTREEITEM item = insertRecord(nt, loc->getName(), ImageLocated, parent, TVI_LAST);
	// insertRecord has already deleted the record, so nt must not be returned.
	if (!item)
		return {nullptr, nullptr};
	touchPSState(nt);
	return {nt, item};
}

// Only adds rows. Where instance rows exist already, suppressLocatedInstanceNbItem with 0 has to
// run first, or they would appear twice.
void CParticleTreeCtrl::rebuildLocatedInstance(CParticleWorkspace::CNode& node)
{
	HTREEITEM currPS = getTreeItem(&node);
	vxassert(currPS);
	if (!currPS)
		return;
	for (HTREEITEM item = GetChildItem(currPS); item; item = GetNextSiblingItem(item))
	{
		CNodeType* nt = getNodeType(item);
		vxassert(nt && nt->Type == CNodeType::located);
		if (!nt || nt->Type != CNodeType::located)
			continue;
		// One row per living element, numbered from 0 to the size less one; an empty group gets
		// none.
		for (uint32 k = 0; k < nt->Loc->getSize(); ++k)
			insertRecord(new CNodeType(nt->Loc, k), "instance", ImageInstance, item, TVI_LAST);
	}
	Invalidate();
}

// Removes the instance rows whose index is newSize or more, in each group of the system. With 2,
// rows 0 and 1 stay; with 0, all go.
void CParticleTreeCtrl::suppressLocatedInstanceNbItem(CParticleWorkspace::CNode& node, uint32 newSize)
{
	HTREEITEM currPS = getTreeItem(&node);
	if (!currPS)
		return;
	for (HTREEITEM item = GetChildItem(currPS); item; item = GetNextSiblingItem(item))
	{
		// Gathered first and removed afterwards, so the walk over the siblings is not cut off by a
		// deletion.
		std::vector<HTREEITEM> doomed;
		for (HTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c))
		{
			CNodeType* nt = getNodeType(c);
			if (nt && nt->Type == CNodeType::locatedInstance && nt->LocatedInstanceIndex >= newSize)
				doomed.push_back(c);
		}
		for (auto c = doomed.rbegin(); c != doomed.rend(); ++c)
			removeTreePart(*c);
	}
	Invalidate();
}

// Right pane

void CParticleTreeCtrl::clearEditedElement()
{
	// _LastActivePS is the system whose instance was shown last, set by updateRightPane.
	if (_LastActivePS)
		_LastActivePS->setCurrentEditedElement(nullptr, 0, nullptr);
}

// Replaces the right pane with the page for the record's type. Except for instances, the system's
// edited element is also cleared, so it does not outlast the selection of its row.
void CParticleTreeCtrl::updateRightPane(CNodeType& nt)
{
	vxassert(_ParticleDlg);
	if (!_ParticleDlg)
		return;
	CParticleWorkspace::CNode* owner = getOwnerNode(&nt);
	switch (nt.Type)
	{
		case CNodeType::located:
		{
			vxassert(owner);
			_ParticleDlg->setRightPane(createLocatedPage(owner, nt.Loc, _ParticleDlg));
			clearEditedElement();
			return;
		}
		case CNodeType::particleSystem:
			if (nt.PS && nt.PS->isLoaded())
				_ParticleDlg->setRightPane(createSystemPage(nt.PS, this, _ParticleDlg));
			else
				_ParticleDlg->setRightPane(nullptr);
			clearEditedElement();
			return;
		case CNodeType::locatedBindable:
		{
			vxassert(owner);
			CWnd* page;
			// The particular kinds are tried in turn and the general page takes whatever is left.
			// An object that matched two casts would get the page of the first.
			if (auto* emitter = dynamic_cast<CPSEmitter*>(nt.Bind))
				page = createEmitterPage(owner, emitter, _ParticleDlg);
			else if (auto* target = dynamic_cast<CPSTargetLocatedBindable*>(nt.Bind))
				page = createTargetPage(owner, target, _ParticleDlg);
			else if (auto* sound = dynamic_cast<CPSSound*>(nt.Bind))
				page = createSoundPage(owner, sound, _ParticleDlg);
			else if (auto* light = dynamic_cast<CPSLight*>(nt.Bind))
				page = createLightPage(owner, light, _ParticleDlg);
			else
				page = createBindablePage(owner, nt.Bind, _ParticleDlg);
			_ParticleDlg->setRightPane(page);
			clearEditedElement();
			return;
		}
		case CNodeType::locatedInstance:
		{
			CParticleSystem* ps = nt.Loc->getOwner();
			// Remembered so that clearEditedElement can reach this system once another row is
			// selected.
			_LastActivePS = ps;
			CModelInspector* inspector = _ParticleDlg->getModelInspector();
			CEvent3dMouseListener* listener = inspector ? &inspector->getMouseListener() : nullptr;
			CPSMoverDlg* page = createMoverPage(owner, this, listener, nt.Loc, nt.LocatedInstanceIndex, _ParticleDlg);
			_ParticleDlg->setRightPane(page);
			// The listener gets the instance's matrix only in move mode. getElementMatrix reads
			// the selected row, so this relies on nt being the selection.
			if (listener && inspector->getMainFrame() && inspector->getMainFrame()->isMoveElement())
				listener->setModelMatrix(getElementMatrix());
			// Comes after the page is made, because the page supplies the bound object that is
			// being edited.
			if (ps)
				ps->setCurrentEditedElement(nt.Loc, nt.LocatedInstanceIndex,
				                            page ? page->getLocatedBindable() : nullptr);
			return;
		}
		case CNodeType::workspace:
			clearEditedElement();
			_ParticleDlg->setRightPane(nullptr);
			return;
	}
	vxassert(0);
}

// Captions

std::string CParticleTreeCtrl::computeCaption(const std::string& path, const std::string& userName, bool modified) const
{
	// A modified item with user name "fire" gives "* fire - " followed by the file name, or just
	// "* fire" when file names are hidden. With no user name and file names hidden, the star at
	// most remains.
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

std::string CParticleTreeCtrl::computeCaption(CParticleWorkspace::CNode& node) const
{
	// An unloaded node has no system to ask for a name, so it shows the file name at most, without
	// a star.
	std::string caption =
	    node.isLoaded() ? computeCaption(node.getRelativePath(), node.getPSPointer()->getName(), node.isModified())
	                    : computeCaption(node.getRelativePath(), std::string(), false);
	// The prefixes are put in front one after the other, so a node with trigger animation "walk"
	// and a parent skeleton reads "(L) (walk) " and then the caption.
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

void CParticleTreeCtrl::setActiveNode(CParticleWorkspace::CNode* node)
{
	// The old row loses its bold face before the new one gets it, so one row at most is bold.
	// Null, or a node without a row, leaves none.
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
	// Saves rewriting the captions when nothing has changed.
	if (on == _ViewFilenameFlag)
		return;
	_ViewFilenameFlag = on;
	updateAllCaptions();
}

void CParticleTreeCtrl::updateCaption(CParticleWorkspace::CNode& node)
{
	if (HTREEITEM item = getTreeItem(&node))
		setCaption(item, computeCaption(node));
}

void CParticleTreeCtrl::updateAllCaptions()
{
	// Only system and workspace rows have computed captions; the others show a plain name that
	// does not depend on the flag.
	for (auto& [nt, item] : _NodeTypes)
		if (nt->Type == CNodeType::particleSystem)
			setCaption(item, computeCaption(*nt->PS));
		else if (nt->Type == CNodeType::workspace)
			setCaption(item, computeCaption(*nt->WS));
}

// Marks the model's opacity and lighting information for renewal. The record must still have its
// row, or no owner is found and nothing happens.
void CParticleTreeCtrl::touchPSState(CNodeType* nt)
{
	CParticleWorkspace::CNode* owner = getOwnerNode(nt);
	if (CParticleSystemModel* psm = owner ? owner->getPSModel() : nullptr)
	{
		psm->touchOpacityInfos();
		psm->touchLightingInfos();
	}
}

void CParticleTreeCtrl::onWorkspaceModifiedChanged(CParticleWorkspace& ws)
{
	// The root row is the workspace's.
	if (HTREEITEM root = m_hWnd ? GetRootItem() : nullptr)
		setCaption(root, computeCaption(ws));
}

// Adds or removes the star in the node's caption.
void CParticleTreeCtrl::onNodeModifiedChanged(CParticleWorkspace::CNode& node)
{
	updateCaption(node);
}

// The "(L) " prefix depends on the parent skeleton, so the caption is worked out again.
void CParticleTreeCtrl::onNodeSkelParentChanged(CParticleWorkspace::CNode& node)
{
	updateCaption(node);
}

// Instance editing

CMatrix CParticleTreeCtrl::getElementMatrix() const
{
	CMatrix result;
	CNodeType* nt = m_hWnd ? getNodeType(GetSelectedItem()) : nullptr;
	// Without a valid instance selected, the caller gets a default-constructed matrix. The index
	// is checked because the element may have gone while its row is still there.
	if (!nt || nt->Type != CNodeType::locatedInstance || nt->LocatedInstanceIndex >= nt->Loc->getSize())
		return result;
	result.setPos(nt->Loc->getPos()[nt->LocatedInstanceIndex]);
	// A position stored relative to the system is carried into world space; one in another mode is
	// returned as stored.
	if (nt->Loc->getMatrixMode() == PSSystemMatrix && _ParticleDlg)
	{
		CMatrix world;
		world.setMulMatrix(_ParticleDlg->getPSWorldMatrix(), result);
		return world;
	}
	return result;
}

// Takes a world-space matrix, the counterpart of getElementMatrix, and stores it in the space the
// group uses.
void CParticleTreeCtrl::moveElement(const CMatrix& mat)
{
	// An exact identity matrix is taken as no move.
	if (mat.getPos() == CVector::Zero && mat.getI() == CVector::AxisI && mat.getJ() == CVector::AxisJ &&
	    mat.getK() == CVector::AxisK)
		return;
	vxassert(_ParticleDlg);
	if (!_ParticleDlg || !m_hWnd)
		return;
	CNodeType* nt = getNodeType(GetSelectedItem());
	if (!nt || nt->Type != CNodeType::locatedInstance)
		return;
	CMatrix m;
	switch (nt->Loc->getMatrixMode())
	{
		case PSSystemMatrix:
			// The inverse brings the world matrix back into the system's space. With the system
			// moved to x = 10 and no rotation, a target of x = 12 is stored as x = 2.
			m.setMulMatrix(_ParticleDlg->getPSWorldMatrix().inverted(), mat);
			break;
		case PSWorldMatrix:
			m = mat;
			break;
		default:
			return;
	}
	// The move goes through the instance's page; when another page is shown, nothing is moved.
	auto* mover = dynamic_cast<CPSMoverDlg*>(_ParticleDlg->getRightPane());
	if (!mover)
		return;
	if (nt->LocatedInstanceIndex >= nt->Loc->getSize())
		return;
	IPSMover* psm = mover->getMoverInterface();
	// A bound object that can hold a full matrix receives it, rotation included. Otherwise only
	// the position is written to the group.
	if (psm && !psm->onlyStoresNormal())
		psm->setMatrix(nt->LocatedInstanceIndex, m);
	else
		nt->Loc->getPos()[nt->LocatedInstanceIndex] = m.getPos();
	// The page shows the position, so it is refreshed after the write.
	mover->updatePosition();
}

// Notifications

void CParticleTreeCtrl::OnSelchanged(NMHDR* hdr, LRESULT* result)
{
	auto* nm = reinterpret_cast<NMTREEVIEW*>(hdr);
	// The record comes from the notification's new item, so the selection need not be asked for.
	auto* nt = reinterpret_cast<CNodeType*>(nm->itemNew.lParam);
	vxassert(nt);
	if (nt)
		updateRightPane(*nt);
	*result = 0;
}

void CParticleTreeCtrl::OnBeginlabeledit(NMHDR* hdr, LRESULT* result)
{
	auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
	CNodeType* nt = reinterpret_cast<CNodeType*>(di->item.lParam);
	*result = 0;
	CEdit* edit = GetEditControl();
	if (!nt || !edit)
		return;
	// The edit box gets the bare name in place of the row's caption, so that the star, the
	// prefixes and the file name do not become part of the new name.
	switch (nt->Type)
	{
		case CNodeType::located:
			edit->SetWindowText(nt->Loc->getName().c_str());
			break;
		case CNodeType::particleSystem:
			edit->SetWindowText(nt->PS->isLoaded() ? nt->PS->getPSPointer()->getName().c_str() : "");
			break;
		case CNodeType::locatedBindable:
			edit->SetWindowText(nt->Bind->getName().c_str());
			break;
		case CNodeType::workspace:
			edit->SetWindowText(nt->WS->getName().c_str());
			break;
		case CNodeType::locatedInstance:
			break;
	}
}

void CParticleTreeCtrl::OnEndlabeledit(NMHDR* hdr, LRESULT* result)
{
	auto* di = reinterpret_cast<NMTVDISPINFO*>(hdr);
	*result = 0; // the control never applies the text itself
	CNodeType* nt = reinterpret_cast<CNodeType*>(di->item.lParam);
	// A null text means that the edit was cancelled.
	if (!nt || !di->item.pszText)
		return;
	// Copied because the buffer belongs to the control, and the calls below change the row's text.
	const std::string text = di->item.pszText;
	HTREEITEM item = di->item.hItem;
	switch (nt->Type)
	{
		case CNodeType::workspace:
			nt->WS->setName(text);
			// The caption is written here, since the result of 0 keeps the control from doing so.
			onWorkspaceModifiedChanged(*nt->WS);
			break;
		case CNodeType::particleSystem:
			if (nt->PS->isLoaded())
			{
				nt->PS->getPSPointer()->setName(text);
				nt->PS->setModified(true);
			}
			else
				localizedMessageBox(m_hWnd, 32901, 32861, MB_OK | MB_ICONWARNING);
			// Runs for the refused rename too, so the row shows its computed caption in both
			// cases.
			setCaption(item, computeCaption(*nt->PS));
			break;
		case CNodeType::located:
		{
			CParticleWorkspace::CNode* owner = getOwnerNode(nt);
			vxassert(owner);
			if (owner)
				owner->setModified(true);
			// A group's row shows the plain name, so the text is used as typed. It is not checked
			// against other names in the system.
			setCaption(item, text);
			nt->Loc->setName(text);
			break;
		}
		case CNodeType::locatedBindable:
		{
			CParticleWorkspace::CNode* owner = getOwnerNode(nt);
			vxassert(owner);
			if (owner)
				owner->setModified(true);
			setCaption(item, text);
			nt->Bind->setName(text);
			break;
		}
		case CNodeType::locatedInstance:
			break;
	}
}

void CParticleTreeCtrl::OnDblclk(NMHDR*, LRESULT* result)
{
	*result = 0;
	HTREEITEM item = GetSelectedItem();
	if (!item)
		return;
	CNodeType* nt = getNodeType(item);
	vxassert(nt);
	// Only a loaded system can become the active one; a double click on another row keeps the
	// control's usual behaviour.
	if (nt && nt->Type == CNodeType::particleSystem && nt->PS->isLoaded())
	{
		if (_ParticleDlg)
			_ParticleDlg->setActiveNode(nt->PS);
		setActiveNode(nt->PS);
		*result = 1; // no expanding or collapsing
	}
}

// A result of 0 leaves the key to the control's own incremental search. Delete and F2 are acted on
// in OnKeyUp.
void CParticleTreeCtrl::OnKeydown(NMHDR*, LRESULT* result)
{
	*result = 0;
}

} // namespace VXMI
