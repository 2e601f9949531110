// The workspace tree's popup menus and the commands that edit elements: new located groups,
// binding objects, instances, copy and paste, delete, level of detail, extern id and depth bias.
#include <memory>

#include "dup_ps.h"
#include "lb_extern_id_dlg.h"
#include "particle_dlg.h"
#include "particle_tree_ctrl.h"
#include "start_stop_particle_system.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "message_helpers.h"
#include "set_value_dlg.h"

using namespace VXMISC;
using namespace VX3D;

namespace VXMI
{

namespace
{
// The values have to match the ids in the menu resources, since nothing ties the two together at
// compile time.
enum : UINT
{
	// Menu resources that OnRButtonDown picks by the row's type. A particle system has two, one
	// while it is loaded and one while it is not.
	MenuLocated = 1017,
	MenuBindable = 1025,
	MenuLoadedSystem = 1026,
	MenuInstance = 1056,
	MenuWorkspace = 1140,
	MenuUnloadedSystem = 1142,

	CmdInstanciate = 32807,
	CmdNewLocated = 32804,
	CmdCopyLocated = 32885,
	CmdCopyBindable = 32887,
	CmdPasteLocated = 32889,
	CmdPasteBindable = 32888,
	CmdAllLOD = 32823,
	CmdLOD1 = 32824,
	CmdLOD2 = 32825,
	CmdExternID = 32859,
	CmdForceZBias = 32967,
	CmdDeleteLocated = 32793,
	CmdDeleteBindable = 32806,
	CmdDeleteInstance = 32814,
	CmdRemoveFromWorkspace = 32975
};

// One object of the bind menus: its command in the located menu and in the system menu.
struct CBindCommand
{
	// LocatedId binds the object to the selected located group. SystemId is sent on a system row
	// and first makes a new located group to hold the object.
	UINT LocatedId, SystemId;
	// The lambdas capture nothing, so they convert to plain function pointers. The caller owns the
	// object that comes back.
	CPSLocatedBindable* (*Create)();
};

// findBind returns the first match in either column, so an id may appear once in the whole table.
// For example 32773 binds a CPSDot to the selected located group, while 2000 sent on a system row
// makes a new group and binds a CPSDot there.
const CBindCommand BindCommands[] = {
    {32773, 2000, []() -> CPSLocatedBindable* { return new CPSDot; }},
    {32774, 2001, []() -> CPSLocatedBindable* { return new CPSFaceLookAt(nullptr); }},
    {32775, 2002, []() -> CPSLocatedBindable* { return new CPSFanLight(7); }},
    {32776, 2003, []() -> CPSLocatedBindable* { return new CPSRibbon; }},
    {32777, 2004, []() -> CPSLocatedBindable* { return new CPSTailDot; }},
    {32778, 2005, []() -> CPSLocatedBindable* { return new CPSMesh(""); }},
    {32779, 2006, []() -> CPSLocatedBindable* { return new CPSConstraintMesh; }},
    {32780, 2007, []() -> CPSLocatedBindable* { return new CPSFace(nullptr); }},
    {32813, 2008, []() -> CPSLocatedBindable* { return new CPSShockWave(9, 0.8f, nullptr); }},
    {32865, 32866, []() -> CPSLocatedBindable* { return new CPSRibbonLookAt; }},
    {32786, 2009, []() -> CPSLocatedBindable* { return new CPSGravity(9.8f); }},
    {32820, 2010, []() -> CPSLocatedBindable* { return new CPSDirectionnalForce(1.f); }},
    {32787, 2011, []() -> CPSLocatedBindable* { return new CPSSpring(1.f); }},
    {32816, 2012, []() -> CPSLocatedBindable* { return new CPSFluidFriction(1.f); }},
    {32821, 2013, []() -> CPSLocatedBindable* { return new CPSCentralGravity(1.f); }},
    {32818, 2014, []() -> CPSLocatedBindable* { return new CPSCylindricVortex(1.f); }},
    {32822, 2015, []() -> CPSLocatedBindable* { return new CPSBrownianForce(1.f); }},
    {32867, 32868, []() -> CPSLocatedBindable* { return new CPSMagneticForce(1.f); }},
    {32788, 2016, []() -> CPSLocatedBindable* { return new CPSZonePlane; }},
    {32789, 2017, []() -> CPSLocatedBindable* { return new CPSZoneSphere; }},
    {32790, 2018, []() -> CPSLocatedBindable* { return new CPSZoneRectangle; }},
    {32791, 2019, []() -> CPSLocatedBindable* { return new CPSZoneDisc; }},
    {32792, 2020, []() -> CPSLocatedBindable* { return new CPSZoneCylinder; }},
    {32781, 2021, []() -> CPSLocatedBindable* { return new CPSEmitterDirectionnal; }},
    {32782, 2022, []() -> CPSLocatedBindable* { return new CPSEmitterOmni; }},
    {32783, 2023, []() -> CPSLocatedBindable* { return new CPSEmitterRectangle; }},
    {32784, 2024, []() -> CPSLocatedBindable* { return new CPSEmitterConic; }},
    {32819, 2025, []() -> CPSLocatedBindable* { return new CPSSphericalEmitter; }},
    {32869, 32870, []() -> CPSLocatedBindable* { return new CPSRadialEmitter; }},
    {32857, 2026, []() -> CPSLocatedBindable* { return new CPSSound; }},
    {32957, 32958, []() -> CPSLocatedBindable* { return new CPSLight; }},
};

// The result points into the static table, so it stays valid and is not to be freed. An id in
// neither column gives null, which OnCmdMsg uses to tell bind commands from the other edits.
const CBindCommand* findBind(UINT id)
{
	for (const CBindCommand& c : BindCommands)
		if (c.LocatedId == id || c.SystemId == id)
			return &c;
	return nullptr;
}

// The ids that the system and workspace commands handle.
bool isSystemOrWorkspaceId(UINT id)
{
	// OnCmdMsg sends the ids listed here to onSystemOrWorkspaceCommand before it looks at its own
	// switch. A new command of that kind has to be added here too, or it goes straight to the base
	// class.
	switch (id)
	{
		case 32976:
		case 32808:
		case 32982:
		case 32803:
		case 32974:
		case 32864:
		case 32969:
		case 32970:
		case 32972:
		case 32973:
		case 32981:
		case 32977:
		case 32978:
			return true;
		default:
			return false;
	}
}

// Shown by bindNewObject when a located group that already exists refuses the object.
const char* const BindRefusedText =
    "The system is flagged with 'No max Nb steps',  or uses the preset 'Spell FX'. System "
    "must have finite duration. Can't add object. To solve this,  set a limited life time "
    "for the father.";

// A C-library scan of "%f\n%d": a number, blanks, then an integer.
bool scanFloatThenInt(const std::string& text, float& value)
{
	// An end still at the start of the text means that no number was read.
	const char* end = nullptr;
	value = scanFloat(text.c_str(), &end);
	if (end == text.c_str())
		return false;
	// The line break between the two numbers counts as a blank here. With "1.5\n0" the scan stops
	// after 1.5, skips the break and finds the 0, so it succeeds. With "1.5abc\n0" it stops at the
	// a, which is no digit, and fails.
	bool negative = false;
	const char* digits = skipBlanksAndSign(end, negative);
	// One digit is proof enough of the integer; its value is not used.
	return *digits >= '0' && *digits <= '9';
}

// The clipboard's copy gives way to a copy of source, made by dup (null when it fails).
template <class T> void replaceCopy(T*& clipboard, const T* source, T* (*dup)(const T*))
{
	// With nothing to copy, the clipboard keeps what it had.
	if (!source)
		return;
	// The duplicate is made before the old copy is deleted. If dup fails, the clipboard ends up
	// null rather than keeping the earlier copy.
	T* copy = dup(source);
	delete clipboard;
	clipboard = copy;
}

} // namespace

// The caller owns the new object. An id that is not a bind command gives null.
CPSLocatedBindable* CParticleTreeCtrl::createBindable(UINT id)
{
	const CBindCommand* c = findBind(id);
	return c ? c->Create() : nullptr;
}

// Tells the two columns of the table apart: true means that bindNewObject must create a located
// group first.
bool CParticleTreeCtrl::isSystemBindCommand(UINT id)
{
	const CBindCommand* c = findBind(id);
	return c && c->SystemId == id;
}

// Copy, paste and instancing are refused while the owning system's state is memorized or while the
// whole set is playing. PlayingOne alone does not refuse them, and without a start/stop dialog the
// memorized state decides.
bool CParticleTreeCtrl::copyPasteAllowed(CNodeType* nt) const
{
	// The workspace row has no system above it, so it gets false here.
	CParticleWorkspace::CNode* owner = getOwnerNode(nt);
	if (!owner || owner->isStateMemorized())
		return false;
	CStartStopParticleSystem* ss = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr;
	return !ss || ss->getState() != CStartStopParticleSystem::PlayingAll;
}

void CParticleTreeCtrl::OnRButtonDown(UINT, CPoint point)
{
	// The edited element is dropped first; selecting an instance row below can set it again
	// through updateRightPane.
	clearEditedElement();
	HTREEITEM item = HitTest(point);
	if (!item)
		return;
	// The clicked row has to become the selection before the menu opens, because OnCmdMsg applies
	// commands to the selected row and not to the row under the mouse.
	SelectItem(item);
	CNodeType* nt = getNodeType(item);
	if (!nt)
		return;
	const UINT enable = copyPasteAllowed(nt) ? MF_ENABLED : (MF_DISABLED | MF_GRAYED);
	CMenu menu;
	switch (nt->Type)
	{
		case CNodeType::located:
			menu.LoadMenu(MenuLocated);
			menu.EnableMenuItem(CmdInstanciate, MF_BYCOMMAND | enable);
			menu.EnableMenuItem(CmdCopyLocated, MF_BYCOMMAND | enable);
			menu.EnableMenuItem(CmdPasteBindable, MF_BYCOMMAND | enable);
			break;
		case CNodeType::particleSystem:
			// The pointer to the system is usable once the node is loaded, so an unloaded one gets
			// a menu without the paste entry.
			if (nt->PS->isLoaded())
			{
				menu.LoadMenu(MenuLoadedSystem);
				menu.EnableMenuItem(CmdPasteLocated, MF_BYCOMMAND | enable);
			}
			else
				menu.LoadMenu(MenuUnloadedSystem);
			break;
		case CNodeType::locatedBindable:
			menu.LoadMenu(MenuBindable);
			// The three level of detail entries work as a radio group: all are cleared, then the
			// one matching the object's present value is checked.
			for (UINT id : {CmdAllLOD, CmdLOD1, CmdLOD2})
				menu.CheckMenuItem(id, MF_BYCOMMAND | MF_UNCHECKED);
			switch (nt->Bind->getLOD())
			{
				case PSLodBoth:
					menu.CheckMenuItem(CmdAllLOD, MF_BYCOMMAND | MF_CHECKED);
					break;
				case PSLod1Only:
					menu.CheckMenuItem(CmdLOD1, MF_BYCOMMAND | MF_CHECKED);
					break;
				case PSLod2Only:
					menu.CheckMenuItem(CmdLOD2, MF_BYCOMMAND | MF_CHECKED);
					break;
				default:
					break;
			}
			menu.EnableMenuItem(CmdCopyBindable, MF_BYCOMMAND | enable);
			break;
		case CNodeType::locatedInstance:
			menu.LoadMenu(MenuInstance);
			break;
		case CNodeType::workspace:
			menu.LoadMenu(MenuWorkspace);
			break;
		default:
			return;
	}
	// A menu resource is loaded as a bar; the popup to show is its first entry.
	CMenu* popup = menu.GetSubMenu(0);
	if (!popup)
		return;
	CRect r;
	GetWindowRect(&r);
	// TrackPopupMenu takes screen coordinates, so the window's corner is added to the click point.
	// The chosen command is sent to this window and arrives in OnCmdMsg.
	popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left + point.x, r.top + point.y, this);
	menu.DestroyMenu();
}

// Delete is the selected row's own delete or remove command, F2 its rename (the label edit).
void CParticleTreeCtrl::OnKeyUp(UINT ch, UINT, UINT)
{
	HTREEITEM item = GetSelectedItem();
	CNodeType* nt = item ? getNodeType(item) : nullptr;
	if (nt && ch == UINT(VK_DELETE))
	{
		// Stays 0 for the workspace row, which cannot be deleted; the key then falls through to
		// the default handling.
		UINT id = 0;
		switch (nt->Type)
		{
			case CNodeType::located:
				id = CmdDeleteLocated;
				break;
			case CNodeType::locatedBindable:
				id = CmdDeleteBindable;
				break;
			case CNodeType::locatedInstance:
				id = CmdDeleteInstance;
				break;
			case CNodeType::particleSystem:
				id = CmdRemoveFromWorkspace;
				break;
			default:
				break;
		}
		if (id)
		{
			// The same message that a menu entry sends, so key and menu share deleteSelection. The
			// record nt may be deleted when the call returns, hence the immediate return.
			SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
			return;
		}
	}
	if (nt && ch == UINT(VK_F2))
	{
		EditLabel(item);
		return;
	}
	Default();
}

// Commands are tried in a fixed order: system and workspace ids, then deletions, then binding,
// then the remaining edits. Notifications other than CN_COMMAND, such as requests to update a
// command's state, go straight to the base class.
BOOL CParticleTreeCtrl::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo)
{
	if (code != CN_COMMAND)
		return CTreeCtrl::OnCmdMsg(id, code, extra, handlerInfo);
	// The record may be null, when there is no window or no selection. onSystemOrWorkspaceCommand
	// gets it in that state, whereas the edits further down require it.
	CNodeType* nt = m_hWnd ? getNodeType(GetSelectedItem()) : nullptr;
	if (isSystemOrWorkspaceId(id))
	{
		if (onSystemOrWorkspaceCommand(id, nt))
			return TRUE;
		return CTreeCtrl::OnCmdMsg(id, code, extra, handlerInfo);
	}
	switch (id)
	{
		case CmdDeleteLocated:
		case CmdDeleteBindable:
		case CmdDeleteInstance:
		case CmdRemoveFromWorkspace:
			// All four ids end here because deleteSelection goes by the type of the selected row,
			// not by the id. Returning at once matters, as the record in nt may be gone.
			deleteSelection();
			return TRUE;
		default:
			break;
	}
	if (nt)
	{
		if (const CBindCommand* bind = findBind(id))
		{
			// A system id needs a loaded system row and a located id needs a located row. On
			// another row the command binds nothing.
			const bool fromSystem = bind->SystemId == id;
			if (fromSystem ? nt->Type == CNodeType::particleSystem && nt->PS->isLoaded()
			               : nt->Type == CNodeType::located)
				bindNewObject(id, *nt);
		}
		else
			switch (id)
			{
				case CmdInstanciate:
					if (nt->Type == CNodeType::located)
						instanciate(*nt);
					break;
				case CmdNewLocated:
					// An unloaded node has no system to attach the group to.
					if (nt->Type == CNodeType::particleSystem && nt->PS->isLoaded())
					{
						nt->PS->setModified(true);
						createLocated(nt->PS->getPSPointer(), getTreeItem(nt));
						Invalidate();
					}
					break;
				case CmdCopyLocated:
					copyLocated(*nt);
					break;
				case CmdCopyBindable:
					copyBindable(*nt);
					break;
				case CmdPasteLocated:
					pasteLocated(*nt);
					break;
				case CmdPasteBindable:
					pasteBindable(*nt);
					break;
				case CmdAllLOD:
					setLOD(*nt, PSLodBoth);
					break;
				case CmdLOD1:
					setLOD(*nt, PSLod1Only);
					break;
				case CmdLOD2:
					setLOD(*nt, PSLod2Only);
					break;
				case CmdExternID:
					editExternID(*nt);
					break;
				case CmdForceZBias:
					forceZBias(*nt);
					break;
				default:
					break;
			}
	}
	// Bind and edit commands reach the base class as well, and its result is what the caller gets.
	return CTreeCtrl::OnCmdMsg(id, code, extra, handlerInfo);
}

// Creates the object, finds or makes its located group, binds the two and then adds the row. The
// row comes last so that a refused bind leaves no row for an object that is about to be freed.
void CParticleTreeCtrl::bindNewObject(UINT id, CNodeType& nt)
{
	// The smart pointer owns the object until the bind succeeds, so the early returns below free
	// it.
	std::unique_ptr<CPSLocatedBindable> object(createBindable(id));
	if (!object)
		return;
	CStartStopParticleSystem* ss = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr;
	// A new sound is silenced unless a system is being played at this moment.
	if (auto* sound = dynamic_cast<CPSSound*>(object.get()))
		if (!ss || (ss->getState() != CStartStopParticleSystem::PlayingOne &&
		            ss->getState() != CStartStopParticleSystem::PlayingAll))
			sound->stopSound();
	CParticleWorkspace::CNode* owner = getOwnerNode(&nt);
	CPSLocated* target = nullptr;
	CNodeType* targetRecord = nullptr;
	HTREEITEM parent = nullptr;
	const bool fromSystem = isSystemBindCommand(id);
	if (fromSystem)
	{
		vxassert(owner && owner->getPSPointer());
		if (!owner || !owner->getPSPointer())
			return;
		CParticleSystem* ps = owner->getPSPointer();
		// createLocated has attached the group and inserted its row by the time it returns. Null
		// means that the system or the tree control refused it.
		auto [record, item] = createLocated(ps, getTreeItem(&nt));
		if (!record)
			return;
		target = record->Loc;
		targetRecord = record;
		parent = item;
		if (ps->getBypassMaxNumIntegrationSteps() && (object->getType() == 1 || object->getType() == 2))
			target->setInitialLife(1.f);
	}
	else
	{
		target = nt.Loc;
		targetRecord = &nt;
		parent = getTreeItem(&nt);
	}
	// A refused object still belongs to the smart pointer and is freed on return.
	if (!target->bind(object.get()))
	{
		// A located just made for the object takes it: a refusal there is a fault.
		vxassert(!fromSystem);
		MessageBox(BindRefusedText, "Error", MB_OK | MB_ICONWARNING);
		return;
	}
	// From here on the located group owns the object.
	CPSLocatedBindable* lb = object.release();
	// The object's own name serves as the base and a count is appended, so a base of "dot" could
	// give "dot0" and later "dot1". The group's owner is searched so that the name is new in that
	// system.
	lb->setName(nextBindableName(lb->getName(), target->getOwner()));
	// After the last bound object, before the first instance.
	HTREEITEM after = TVI_LAST;
	if (!fromSystem)
	{
		// With children a, b, instance, instance the new row goes after b. If the first child is
		// an instance it goes to the very front, and without instances the search changes nothing
		// and the row goes last. A group just made has no children, so the search is skipped.
		HTREEITEM prev = nullptr;
		for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
		{
			CNodeType* r = getNodeType(c);
			if (r && r->Type == CNodeType::locatedInstance)
			{
				after = prev ? prev : TVI_FIRST;
				break;
			}
			prev = c;
		}
	}
	if (owner)
		owner->setModified(true);
	// The object's type number doubles as its index in the image list.
	insertRecord(new CNodeType(lb), lb->getName(), int(lb->getType()), parent, after);
	// The new object may change how the system is drawn, so the model's opacity and lighting
	// information is marked for renewal.
	touchPSState(targetRecord);
	Invalidate();
	if (ss)
		ss->markAutoCountStale(owner, true);
}

void CParticleTreeCtrl::instanciate(CNodeType& nt)
{
	if (nt.Type != CNodeType::located)
		return;
	CParticleWorkspace::CNode* owner = getOwnerNode(&nt);
	if (owner)
		owner->setModified(true);
	if (CStartStopParticleSystem* ss = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr)
		ss->markAutoCountStale(owner, true);
	CPSLocated* loc = nt.Loc;
	// A full group is enlarged by one place, for example from 10 to 11, so that the new element
	// has room. The page is rebuilt because it was made for the old maximum.
	if (loc->getSize() == loc->getMaxSize())
	{
		loc->resize(loc->getMaxSize() + 1);
		updateRightPane(nt);
	}
	// The element starts at the zero position. A negative index means that none was created, so no
	// row is added.
	const sint32 index = loc->newElement(CVector::Zero, CVector::Zero, nullptr, 0, loc->getMatrixMode(), false);
	if (index < 0)
		return;
	// The row remembers its element by index, which is why deleting an element forces the instance
	// rows to be rebuilt.
	insertRecord(new CNodeType(loc, uint32(index)), "instance", ImageInstance, getTreeItem(&nt), TVI_LAST);
	Invalidate();
}

// The clipboard holds a duplicate that the tree owns, not a pointer to the group in the system. It
// is replaced by the next copy or freed by the destructor.
void CParticleTreeCtrl::copyLocated(CNodeType& nt)
{
	vxassert(nt.Type == CNodeType::located);
	vxassert(nt.Loc);
	if (nt.Type == CNodeType::located)
		replaceCopy(_LocatedCopy, nt.Loc, DupPSLocated);
}

// Bound objects have a clipboard of their own, so copying one leaves a copied located group in
// place.
void CParticleTreeCtrl::copyBindable(CNodeType& nt)
{
	vxassert(nt.Type == CNodeType::locatedBindable);
	vxassert(nt.Bind);
	if (nt.Type == CNodeType::locatedBindable)
		replaceCopy(_LocatedBindableCopy, nt.Bind, DupPSLocatedBindable);
}

void CParticleTreeCtrl::pasteLocated(CNodeType& nt)
{
	vxassert(nt.Type == CNodeType::particleSystem);
	vxassert(nt.PS);
	if (nt.Type != CNodeType::particleSystem || !nt.PS || !nt.PS->isLoaded())
		return;
	CParticleWorkspace::CNode* owner = nt.PS;
	owner->setModified(true);
	if (CStartStopParticleSystem* ss = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr)
		ss->markAutoCountStale(owner, true);
	// The clipboard is duplicated again rather than handed over, so the same copy can be pasted
	// many times.
	CPSLocated* copy = DupPSLocated(_LocatedCopy);
	if (!copy)
		return;
	// Ownership passes to the system whether it accepts or not, so the copy must not be deleted or
	// used after a refusal.
	if (!owner->getPSPointer()->attach(copy))
	{
		// The refusing system deleted the copy.
		localizedMessageBox(m_hWnd, 32869, 32861, MB_OK | MB_ICONWARNING);
		return;
	}
	// Adds rows for the group and its bound objects, but none for instances.
	createNodeFromLocated(copy, getTreeItem(&nt));
	Invalidate();
}

void CParticleTreeCtrl::pasteBindable(CNodeType& nt)
{
	vxassert(nt.Type == CNodeType::located);
	vxassert(nt.Loc);
	if (nt.Type != CNodeType::located || !nt.Loc)
		return;
	CParticleWorkspace::CNode* owner = getOwnerNode(&nt);
	if (owner)
		owner->setModified(true);
	if (CStartStopParticleSystem* ss = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr)
		ss->markAutoCountStale(owner, true);
	CPSLocatedBindable* copy = DupPSLocatedBindable(_LocatedBindableCopy);
	if (!copy)
		return;
	if (!nt.Loc->bind(copy))
	{
		// Unlike attach, a refused bind leaves the copy with the caller, who has to free it.
		delete copy;
		localizedMessageBox(m_hWnd, 32869, 32861, MB_OK | MB_ICONWARNING);
		return;
	}
	createNodeFromLocatedBindable(copy, getTreeItem(&nt));
	Invalidate();
}

// A row that is not a bound object is ignored. The menu's check mark needs no update here, as it
// is worked out afresh each time the menu opens.
void CParticleTreeCtrl::setLOD(CNodeType& nt, int lod)
{
	if (nt.Type != CNodeType::locatedBindable || !nt.Bind)
		return;
	nt.Bind->setLOD(TPSBindableLod(lod));
	if (CParticleWorkspace::CNode* owner = getOwnerNode(&nt))
		owner->setModified(true);
}

void CParticleTreeCtrl::editExternID(CNodeType& nt)
{
	vxassert(nt.Bind);
	if (nt.Type != CNodeType::locatedBindable || !nt.Bind)
		return;
	CLBExternIDDlg dlg(nt.Bind->getExternID(), nullptr);
	// Cancelling leaves both the id and the modified flag as they were.
	if (dlg.DoModal() != IDOK)
		return;
	nt.Bind->setExternID(dlg.getID());
	if (CParticleWorkspace::CNode* owner = getOwnerNode(&nt))
		owner->setModified(true);
}

// Works on the whole system that owns the selected row, whatever that row's type.
void CParticleTreeCtrl::forceZBias(CNodeType& nt)
{
	CSetValueDlg dlg(nullptr);
	dlg.Value = "0.00";
	dlg.Title = getStrRsc(32881).c_str();
	if (dlg.DoModal() != IDOK)
		return;
	float value = 0.f;
	// The appended "\n0" supplies the integer that the scan asks for, so trailing letters after
	// the number are rejected while "0.25" passes.
	if (!scanFloatThenInt(std::string(dlg.Value) + "\n0", value))
	{
		localizedMessageBox(m_hWnd, 32880, 32854, MB_OK | MB_ICONERROR);
		return;
	}
	CParticleWorkspace::CNode* owner = getOwnerNode(&nt);
	vxassert(owner && owner->getPSPointer());
	if (!owner || !owner->getPSPointer())
		return;
	// The sign is turned round: entering 0.5 stores a bias of -0.5.
	owner->getPSPointer()->setZBias(-value);
	owner->setModified(true);
}

// In the cases that free or release something, what is needed later is read out of the record
// first, because removeTreePart deletes the record along with the row.
void CParticleTreeCtrl::deleteSelection()
{
	HTREEITEM item = m_hWnd ? GetSelectedItem() : nullptr;
	CNodeType* nt = getNodeType(item);
	if (!nt)
		return;
	CStartStopParticleSystem* ss = _ParticleDlg ? _ParticleDlg->getStartStopDlg() : nullptr;
	switch (nt->Type)
	{
		case CNodeType::located:
		{
			// The page edits the group that is about to go, so it is closed first.
			if (_ParticleDlg)
				_ParticleDlg->setRightPane(nullptr);
			// Has to run while the row is still in the tree, since the owning system is found by
			// climbing the rows.
			touchPSState(nt);
			CParticleWorkspace::CNode* ownerNode = getOwnerNode(nt);
			vxassert(ownerNode);
			if (!ownerNode)
				return;
			ownerNode->setModified(true);
			CPSLocated* loc = nt->Loc;
			ownerNode->removeLocated(loc);
			if (ss)
				ss->markAutoCountStale(ownerNode, true);
			// Read before removeTreePart, which deletes nt. The group itself is removed from its
			// system last, after the rows that point to it.
			CParticleSystem* ps = nt->getOwnerPS();
			removeTreePart(item);
			if (ps)
				ps->remove(loc);
			return;
		}
		case CNodeType::particleSystem:
		{
			CParticleWorkspace::CNode* node = nt->PS;
			// The dialog may veto the removal, in which case nothing has been changed yet.
			if (_ParticleDlg && node && !_ParticleDlg->mayLetSystemGo(*node))
				return;
			// The active system is cleared both in the tree and in the dialog, so neither keeps
			// pointing at a node on its way out.
			if (item == _ActiveNodeItem)
			{
				setActiveNode(nullptr);
				if (_ParticleDlg)
					_ParticleDlg->setActiveNode(nullptr);
			}
			// The page goes before what it edits.
			if (_ParticleDlg)
				_ParticleDlg->setRightPane(nullptr);
			// Holds a reference while the row and the workspace let go of the node, so that it
			// stays valid until the end of this block.
			VXMISC::CSmartPtr<CParticleWorkspace::CNode> keep(node);
			removeTreePart(item);
			if (CParticleWorkspace* ws = node->getWorkspace())
				ws->removeNode(node);
			return;
		}
		case CNodeType::locatedBindable:
		{
			// Needs the row in place, as the owner is looked up through the tree.
			touchPSState(nt);
			CParticleWorkspace::CNode* ownerNode = getOwnerNode(nt);
			vxassert(ownerNode);
			if (!ownerNode)
				return;
			// The page goes before what it edits.
			if (_ParticleDlg)
				_ParticleDlg->setRightPane(nullptr);
			// Saved because the record is deleted with the row, while the object is still needed
			// to reach its group below.
			CPSLocatedBindable* lb = nt->Bind;
			ownerNode->removeLocatedBindable(lb);
			ownerNode->setModified(true);
			if (ss)
				ss->markAutoCountStale(ownerNode, true);
			removeTreePart(item);
			if (CPSLocated* loc = lb->getOwner())
				loc->remove(lb);
			return;
		}
		case CNodeType::locatedInstance:
		{
			CParticleWorkspace::CNode* ownerNode = getOwnerNode(nt);
			vxassert(ownerNode);
			if (!ownerNode)
				return;
			ownerNode->setModified(true);
			if (ss)
				ss->markAutoCountStale(ownerNode, true);
			CPSLocated* loc = nt->Loc;
			const uint32 index = nt->LocatedInstanceIndex;
			// The row's index is checked against the present size, since the group may have shrunk
			// after the row was made.
			if (index < loc->getSize())
			{
				// The flag is static and so affects all emitters; it is raised around this one
				// deletion and lowered straight after.
				CPSEmitter::SuppressEmitOnDeath = true;
				loc->deleteElement(index);
				CPSEmitter::SuppressEmitOnDeath = false;
			}
			// Selecting the parent first replaces the instance's page before its row disappears.
			SelectItem(GetParentItem(item));
			removeTreePart(item);
			// Deleting an element can leave the other rows with wrong indices. Of rows 0, 1 and 2,
			// removing 1 leaves 0 and 2 for elements 0 and 1. A new size of 0 drops all instance
			// rows of the system, and the rebuild numbers them again.
			suppressLocatedInstanceNbItem(*ownerNode, 0);
			rebuildLocatedInstance(*ownerNode);
			return;
		}
		case CNodeType::workspace:
			return;
	}
	// Each known type returns from the switch, so getting here means a corrupt record.
	vxassert(0);
}

} // namespace VXMI
