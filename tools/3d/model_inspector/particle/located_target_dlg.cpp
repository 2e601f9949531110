/*
 * Builds a page that edits which located groups a bindable acts on and, below the two lists, the
 * editors that suit its concrete type. OnInitDialog does the filling: it splits the system's
 * located groups into targets and available ones, then tests the bindable with dynamic_cast and
 * stacks editors downwards. List items carry the located's pointer as item data, which the add and
 * remove handlers read back to attach or detach it. Editors are pushed on the dialog stack for the
 * destructor to destroy, while the wrappers they call are members of the page.
 */
#include "located_target_dlg.h"

#include <algorithm>
#include <set>

#include "collision_zone_dlg.h"
#include "direction_attr.h"
#include "editable_range.h"
#include "particle_dlg.h"
#include "particle_pages.h"
#include "typed_attrib_dlg.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_direction.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
// These numbers must match the dialog template IDD, where the lists and the two buttons are
// defined.
enum : int
{
	IdAvailableTargets = 1086,
	IdTargets = 1111,
	IdAddTarget = 1109,
	IdRemoveTarget = 1110
};
// Where the editors of the bindable's kind start, and the gap after each.
const int EditorsTop = 180, Gap = 3;
} // namespace

// F is null until OnInitDialog finds that the bindable has an intensity; the editor that calls
// this wrapper is created only in that case, so F is not tested here.
float CLocatedTargetDlg::CForceIntensityWrapper::get() const
{
	return F->getIntensity();
}

void CLocatedTargetDlg::CForceIntensityWrapper::set(const float& v)
{
	F->setIntensity(v);
}

VX3D::CPSAttribMaker<float>* CLocatedTargetDlg::CForceIntensityWrapper::getScheme() const
{
	return F->getIntensityScheme();
}

void CLocatedTargetDlg::CForceIntensityWrapper::setScheme(VX3D::CPSAttribMaker<float>* scheme)
{
	F->setIntensityScheme(scheme);
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CLocatedTargetDlg, CDialog)
ON_BN_CLICKED(IdAddTarget, &CLocatedTargetDlg::OnAddTarget)
ON_BN_CLICKED(IdRemoveTarget, &CLocatedTargetDlg::OnRemoveTarget)
END_MESSAGE_MAP()

CLocatedTargetDlg::CLocatedTargetDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSTargetLocatedBindable* lbTarget,
                                     CParticleDlg* pdlg)
    : CDialog(IDD), _Node(ownerNode), _LBTarget(lbTarget), _ParticleDlg(pdlg)
{
	vxassertmsg(pdlg, ("pdlg"));
	vxassertmsg(lbTarget, ("lbTarget"));
}

// The editors hold pointers to wrappers that are members of this page, so they are destroyed in
// the body, before the members go. Clearing the list afterwards leaves the CDialogStack base no
// pointers to destroyed windows.
CLocatedTargetDlg::~CLocatedTargetDlg()
{
	if (m_AvailableTargets.m_hWnd)
		m_AvailableTargets.DestroyWindow();
	if (m_Targets.m_hWnd)
		m_Targets.DestroyWindow();
	// The stacked editors, then the page.
	for (CWnd* wnd : _WndList)
		destroyPopup(wnd);
	_WndList.clear();
	if (m_hWnd)
		DestroyWindow();
}

// Create runs OnInitDialog before it returns, so the lists and editors are already in place when
// the page is shown.
void CLocatedTargetDlg::init(CWnd* parent)
{
	Create(IDD, parent);
	ShowWindow(SW_SHOW);
}

void CLocatedTargetDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Control(dx, IdAvailableTargets, m_AvailableTargets);
	DDX_Control(dx, IdTargets, m_Targets);
}

void CLocatedTargetDlg::modified()
{
	// The node may be null, in which case the change still reaches the bindable but nothing is
	// marked.
	if (_Node)
		_Node->setModified(true);
}

BOOL CLocatedTargetDlg::OnInitDialog()
{
	// Must come first: the base call runs the data exchange that attaches the two list boxes, and
	// AddString needs them attached.
	CDialog::OnInitDialog();
	// Remembers the groups already targeted, so that the second loop can leave them out and a
	// group appears in one list only.
	std::set<const VX3D::CPSLocated*> targets;
	for (uint32 k = 0; k < _LBTarget->getNbTargets(); ++k)
	{
		VX3D::CPSLocated* loc = _LBTarget->getTarget(k);
		const int index = m_Targets.AddString(loc->getName().c_str());
		// The pointer is stored at the index AddString returns, which in a sorted list need not be
		// the last one. Later lookups use this pointer, so two groups with the same name stay
		// distinct.
		m_Targets.SetItemData(index, reinterpret_cast<LPARAM>(loc));
		targets.insert(loc);
	}
	// A bindable with no owner, or whose owner belongs to no system, gets an empty list of
	// available groups.
	VX3D::CParticleSystem* ps = _LBTarget->getOwner() ? _LBTarget->getOwner()->getOwner() : nullptr;
	for (uint32 k = 0; ps && k < ps->getNbProcess(); ++k)
	{
		// A system's processes need not be located groups; the others give null here and are
		// skipped.
		auto* loc = dynamic_cast<VX3D::CPSLocated*>(ps->getProcess(k));
		if (!loc || targets.count(loc))
			continue;
		const int index = m_AvailableTargets.AddString(loc->getName().c_str());
		m_AvailableTargets.SetItemData(index, reinterpret_cast<LPARAM>(loc));
	}

	// Running top of the next editor, scaled to the dialog's font like the column where the ranges
	// start.
	int y = VXUI::fontPixelsY(EditorsTop);
	const int right = VXUI::fontPixelsX(145);
	CRect client;
	// Labels are allocated and pushed on the same stack as the editors, so the destructor disposes
	// of them too.
	auto label = [this, right](const char* text, int top, int bottom)
	{
		auto* s = new CStatic;
		s->Create(text, SS_LEFT, CRect(5, top, right - 1, bottom), this);
		s->SetFont(GetFont());
		pushWnd(s);
		s->ShowWindow(SW_SHOW);
	};
	// The tests that follow are independent, not alternatives: a bindable matching several types
	// gets the editors of each, one below the other.
	if (auto* zone = dynamic_cast<VX3D::CPSZone*>(_LBTarget))
	{
		auto* zoneDlg = new CCollisionZoneDlg(_Node, zone, _ParticleDlg);
		pushWnd(zoneDlg);
		zoneDlg->init(5, uint32(y), this);
	}
	if (auto* intensity = dynamic_cast<VX3D::CPSForceIntensity*>(_LBTarget))
	{
		auto* dlg = new CAttribDlgFloat("FORCE INTENSITY", _Node, 0.f, 100.f);
		pushWnd(dlg);
		// The wrapper gets its target before the editor is given the wrapper, as its get and set
		// use F at once.
		_ForceIntensityWrapper.F = intensity;
		dlg->setWrapper(&_ForceIntensityWrapper);
		dlg->setSchemeWrapper(&_ForceIntensityWrapper);
		_IntensityBitmap.LoadBitmap(1061);
		dlg->init(HBITMAP(_IntensityBitmap.m_hObject), 5, y, this);
		dlg->GetClientRect(&client);
		y += client.Height() + Gap;
	}
	if (auto* vortex = dynamic_cast<VX3D::CPSCylindricVortex*>(_LBTarget))
	{
		_RadialViscosityWrapper.E = vortex;
		_TangentialViscosityWrapper.E = vortex;
		// This table lives only for the loop, but the wrappers it points to are members, so the
		// ranges can keep using them afterwards.
		const struct
		{
			const char* Id;
			IPSWrapper<float>* Wrapper;
			const char* Label;
		} viscosities[] = {{"RADIAL_VISCOSITY", &_RadialViscosityWrapper, "Radial viscosity : "},
		                   {"TANGENTIAL_VISCOSITY", &_TangentialViscosityWrapper, "Tangential Viscosity : "}};
		for (const auto& v : viscosities)
		{
			auto* range = new CEditableRangeT<float>(v.Id, _Node, 0.f, 1.f);
			pushWnd(range);
			range->setWrapper(v.Wrapper);
			range->init(uint32(right), uint32(y), this);
			range->GetClientRect(&client);
			label(v.Label, y, y + client.Height());
			// Each range moves the next one down by its own height plus the gap: from y = 300 with
			// a height of 20, the second row starts at 323.
			y += client.Height() + Gap;
		}
	}
	if (auto* direction = dynamic_cast<VX3D::CPSDirection*>(_LBTarget))
	{
		auto* dlg = new CDirectionAttr("DIRECTION");
		pushWnd(dlg);
		_DirectionWrapper.E = direction;
		// The direction editor carries no node: the wrapper marks it.
		_DirectionWrapper.WorkspaceNode = _Node;
		dlg->setWrapper(&_DirectionWrapper);
		dlg->setDirectionWrapper(direction);
		dlg->init(5, uint32(y), this);
		dlg->GetClientRect(&client);
		y += client.Height();
	}
	if (auto* brownian = dynamic_cast<VX3D::CPSBrownianForce*>(_LBTarget))
	{
		auto* range = new CEditableRangeT<float>("PARAMETRIC_FACTOR", _Node, 0.f, 64.f);
		pushWnd(range);
		_ParamFactorWrapper.E = brownian;
		range->setWrapper(&_ParamFactorWrapper);
		range->init(uint32(right), uint32(y), this);
		range->GetClientRect(&client);
		label("Parametric factor : ", y, y + VXUI::fontPixelsY(40));
		y += client.Height() + Gap;
	}
	return TRUE;
}

// GetSelCount gives -1 on a single-selection list, which as a size would be enormous, so negatives
// are clamped to 0. The vector is then cut to the number of indices really returned. Both callers
// rely on the ascending order to correct indices as items leave the list.
std::vector<int> CLocatedTargetDlg::selection(CListBox& list)
{
	std::vector<int> items(size_t(std::max(list.GetSelCount(), 0)));
	if (!items.empty())
		items.resize(size_t(std::max(list.GetSelItems(int(items.size()), items.data()), 0)));
	std::sort(items.begin(), items.end());
	return items;
}

void CLocatedTargetDlg::move(CListBox& from, CListBox& to, int index)
{
	// The pointer must be read before DeleteString, since the item data goes with the item.
	auto* loc = reinterpret_cast<VX3D::CPSLocated*>(from.GetItemData(index));
	from.DeleteString(UINT(index));
	const int added = to.AddString(loc->getName().c_str());
	to.SetItemData(added, reinterpret_cast<LPARAM>(loc));
}

// Attaches the selected groups to the bindable. For a force, the whole selection is checked for
// groups that last forever before the first one is attached, so declining the warning leaves both
// lists and the bindable as they were.
void CLocatedTargetDlg::OnAddTarget()
{
	UpdateData(TRUE);
	if (m_AvailableTargets.GetCount() == 0)
		return;
	const std::vector<int> selected = selection(m_AvailableTargets);
	if (selected.empty())
		return;
	if (_LBTarget->getType() == VX3D::PSBindableForce)
	{
		bool forever = false;
		for (int s : selected)
		{
			auto* loc = reinterpret_cast<VX3D::CPSLocated*>(m_AvailableTargets.GetItemData(s));
			vxassertmsg(loc, ("loc"));
			forever = forever || (loc && loc->getLastForever());
		}
		if (forever && MessageBox("The target object last forever. Applying a force on such an object may result in "
		                          "instability in the system after a while. Continue ? (clue : you've been warned..)",
		                          "WARNING", MB_OKCANCEL) != IDOK)
			return;
	}
	int k = 0;
	for (int s : selected)
	{
		// Items removed earlier in the loop shift the later ones up. With 1, 3 and 4 selected, the
		// indices used are 1, 2 and 2.
		const int index = s - k++;
		auto* loc = reinterpret_cast<VX3D::CPSLocated*>(m_AvailableTargets.GetItemData(index));
		vxassertmsg(loc, ("loc"));
		if (!loc)
			continue;
		_LBTarget->attachTarget(loc);
		move(m_AvailableTargets, m_Targets, index);
	}
	UpdateData(FALSE);
	modified();
}

// The reverse of OnAddTarget, with the same index correction. Removing a target cannot introduce
// the unstable motion warned about there, so no question is asked.
void CLocatedTargetDlg::OnRemoveTarget()
{
	UpdateData(TRUE);
	if (m_Targets.GetCount() == 0)
		return;
	const std::vector<int> selected = selection(m_Targets);
	if (selected.empty())
		return;
	int k = 0;
	for (int s : selected)
	{
		const int index = s - k++;
		auto* loc = reinterpret_cast<VX3D::CPSLocated*>(m_Targets.GetItemData(index));
		vxassertmsg(loc, ("loc"));
		if (!loc)
			continue;
		// The bindable drops the target first, then the item moves across, which makes the group
		// available to be added again.
		_LBTarget->notifyTargetRemoved(loc);
		move(m_Targets, m_AvailableTargets, index);
	}
	UpdateData(FALSE);
	modified();
}

// -- target page
CWnd* createTargetPage(CParticleWorkspace::CNode* node, VX3D::CPSTargetLocatedBindable* target, CParticleDlg* dlg)
{
	// The editor window serves both as the page's parent and as the dialog handed on to the
	// collision zone editor.
	auto* page = new CLocatedTargetDlg(node, target, dlg);
	page->init(dlg);
	return page;
}

} // namespace VXMI
