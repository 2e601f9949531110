// The host interface's command modes, mouse scripts, viewports, modify panel and small services.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>
#include <strings.h>

#include "host/hold.h"
#include "host/interface.h"
#include "host/script.h"
#include "ui/model.h"

// Modes

int ModBoxCMode::proc(HWND, int msg, int point, int flags, IPoint2 m)
{
	// Each call is logged as five numbers, "msg point flags x y". SelectModBoxCMode::proc calls
	// this first, so its events land here too.
	Events.push_back(std::to_string(msg) + " " + std::to_string(point) + " " + std::to_string(flags) + " " +
	                 std::to_string(m.x) + " " + std::to_string(m.y));
	// Kept for the point 1 call, where SelectModBoxCMode::proc uses it as the start of the click
	// or box.
	if (msg == MOUSE_POINT && point == 0)
		_Press = m;
	return TRUE;
}

namespace
{
bool isClick(IPoint2 a, IPoint2 b)
{
	// Allows two pixels of hand shake on each axis: a press at (100,100) let go at (102,98) is a
	// click, at (103,100) a box.
	return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
}

// A click selects the closest hit, a box every hit in it; without Ctrl the level's selection is
// cleared first, and a click on nothing clears it.
void selectGesture(SelectionProcessor& sp, ViewExp* vpt, HWND hwnd, IPoint2 start, IPoint2 m, int flags)
{
	const bool click = isClick(start, m);
	// The view and its hit list are shared, so leftovers must go before the test or they would
	// count as hits below.
	vpt->ClearSubObjHitList();
	IPoint2 pts[2] = {start, m};
	sp.HitTest(hwnd, vpt, pts, click ? HITTYPE_POINT : HITTYPE_BOX, 0);
	const bool ctrl = (flags & MOUSE_CTRL) != 0;
	const bool any = vpt->GetSubObjHitList().First() != nullptr;
	// Nothing hit leaves the selection alone for a box, and for a click with Ctrl held.
	if (any)
		sp.Select(vpt, !click, ctrl);
	else if (click && !ctrl)
		sp.ClearSelection();
	vpt->ClearSubObjHitList();
}
} // namespace

int SelectModBoxCMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m)
{
	// The base records the press point and the event, so it has to run before the early return
	// below.
	ModBoxCMode::proc(hwnd, msg, point, flags, m);
	// Only the second point, at a sub-object level, selects. Level 0 is the object level, where
	// this mode does nothing more.
	if (msg != MOUSE_POINT || point != 1 || !Mod || !Ip || Ip->GetSubObjectLevel() <= 0)
		return TRUE;
	// The select mode is a selection processor without a procedure of its own.
	struct CSelect : GenModSelectionProcessor
	{
		using GenModSelectionProcessor::GenModSelectionProcessor;
		// Not called on this path: selectGesture uses just HitTest, Select and ClearSelection.
		HCURSOR GetTransformCursor() override { return nullptr; }
	} sp(nullptr, Mod, Ip);
	ViewExp* vpt = Ip->GetViewport(hwnd);
	selectGesture(sp, vpt, hwnd, _Press, m, flags);
	Ip->ReleaseViewport(vpt);
	return TRUE;
}

// Asks whether the cursor is on something already selected, by a point test limited with
// SUBHIT_SELONLY. It empties the view's hit list before and after, so no caller can keep hits
// across it.
bool SelectionProcessor::overSelection(HWND hwnd, IPoint2 m)
{
	if (!_Ip || _Ip->GetSubObjectLevel() <= 0)
		return false;
	ViewExp* vpt = _Ip->GetViewport(hwnd);
	vpt->ClearSubObjHitList();
	// A point test gets the address of a single point here, while selectGesture passes two. A
	// HitTest override must not read p[1] for HITTYPE_POINT.
	HitTest(hwnd, vpt, &m, HITTYPE_POINT, int(SUBHIT_SELONLY));
	const bool over = vpt->GetSubObjHitList().First() != nullptr;
	vpt->ClearSubObjHitList();
	_Ip->ReleaseViewport(vpt);
	return over;
}

// The press decides who owns the gesture. On a selected part it goes to _Proc, with the moves and
// release that follow; elsewhere this class selects at the second point.
int SelectionProcessor::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m)
{
	if (msg == MOUSE_POINT && point == 0)
	{
		// Decided once per press, so a drag stays with _Proc even after the cursor has left the
		// selection.
		_Forwarding = _Proc && overSelection(hwnd, m);
		_Press = m;
	}
	// Free moves come between gestures: they show the cursor whatever the last gesture was.
	if ((_Forwarding && msg != MOUSE_FREEMOVE) || msg == MOUSE_PROPCLICK)
	{
		const int r = _Proc ? _Proc->proc(hwnd, msg, point, flags, m) : TRUE;
		// Only an abort clears the flag here. After a normal release it stays set until the next
		// press, which is why free moves are excepted above.
		if (msg == MOUSE_ABORT)
			_Forwarding = false;
		return r;
	}
	switch (msg)
	{
		case MOUSE_FREEMOVE:
			SetCursor(overSelection(hwnd, m) ? GetTransformCursor() : LoadCursorA(nullptr, IDC_ARROW));
			return TRUE;
		case MOUSE_POINT:
			// The press returns TRUE to keep the gesture going; RunMouseScript sends no drag or
			// release after a zero.
			if (point == 0 || !_Ip || _Ip->GetSubObjectLevel() <= 0)
				return TRUE;
			{
				ViewExp* vpt = _Ip->GetViewport(hwnd);
				selectGesture(*this, vpt, hwnd, _Press, m, flags);
				_Ip->ReleaseViewport(vpt);
			}
			return FALSE; // the selection ends the gesture
		default:
			return TRUE;
	}
}

// Runs the modifier's own hit test once for each selected node that carries it. GetModContexts
// appends to both tables together, so list[i] belongs to nodes[i].
void GenModSelectionProcessor::HitTest(HWND, ViewExp* vpt, IPoint2* p, int type, int flags)
{
	if (!_Mod || !_Ip)
		return;
	ModContextList list;
	INodeTab nodes;
	_Ip->GetModContexts(list, nodes);
	for (int i = 0; i < list.Count(); ++i)
		_Mod->HitTest(_Ip->GetTime(), nodes[i], type, type == HITTYPE_POINT ? 1 : 0, flags, p, vpt, list[i]);
	nodes.DisposeTemporary();
}

void GenModSelectionProcessor::Select(ViewExp* vpt, BOOL all, BOOL keep)
{
	// A box starts from the head of the hit list, a click takes the closest hit. With no hit the
	// function returns before clearing, so the old selection survives.
	HitRecord* hit = all ? vpt->GetSubObjHitList().First() : vpt->GetClosestHit();
	if (!_Mod || !_Ip || !hit)
		return;
	if (!keep)
		_Mod->ClearSelection(_Ip->GetSubObjectLevel());
	// Ctrl reaches the last argument only for a single hit. For a box it is FALSE, and Ctrl shows
	// only in the clear skipped above.
	_Mod->SelectSubComponent(hit, TRUE, all, all ? FALSE : keep);
}

void GenModSelectionProcessor::ClearSelection()
{
	if (_Mod && _Ip)
		_Mod->ClearSelection(_Ip->GetSubObjectLevel());
}

void RightClickMenuManager::Register(RightClickMenu* menu)
{
	// A second registration is ignored, or the menu would be initialised twice per click and its
	// items listed twice.
	if (menu && std::find(_Menus.begin(), _Menus.end(), menu) == _Menus.end())
		_Menus.push_back(menu);
}

void RightClickMenuManager::Unregister(RightClickMenu* menu)
{
	_Menus.erase(std::remove(_Menus.begin(), _Menus.end(), menu), _Menus.end());
	// Items hold a plain pointer to their menu, and Click calls Selected through it, so they must
	// go with the menu.
	_Items.erase(std::remove_if(_Items.begin(), _Items.end(), [menu](const CItem& i) { return i.Menu == menu; }),
	             _Items.end());
}

int RightClickMenuManager::AddMenu(RightClickMenu* menu, UINT flags, UINT id, const char* text)
{
	// Meant to be called from a menu's Init during Click, which empties the items first. The
	// result is the item's index in that click's list.
	_Items.push_back(CItem{menu, flags, id, text ? text : ""});
	return int(_Items.size()) - 1;
}

bool RightClickMenuManager::Click(HWND hwnd, IPoint2 m, UINT chooseId)
{
	_Items.clear();
	// Walks a copy, since an Init that registers or unregisters a menu would invalidate iterators
	// into _Menus.
	const std::vector<RightClickMenu*> menus = _Menus;
	for (RightClickMenu* menu : menus)
		menu->Init(this, hwnd, m);
	// With an id of 0 the menu is only built, so its items can be looked at without choosing one.
	if (chooseId == 0)
		return false;
	for (const CItem& i : _Items)
		if (i.Id == chooseId && !(i.Flags & MF_SEPARATOR_ITEM))
		{
			// The first item with this id wins. Returning straight after matters, as Selected may
			// change the list this loop walks.
			i.Menu->Selected(i.Id);
			return true;
		}
	return false;
}

namespace
{

// The standard pick mode: runs a pick callback's slots.
class CPickMode final : public CommandMode, public MouseCallBack
{
public:
	// Both pointers are borrowed. The callback has to outlive the mode, whose exit calls it once
	// more.
	CPickMode(Interface* ip, PickModeCallback* pc) : _Ip(ip), _Pc(pc) {}
	int Class() override { return PICK_COMMAND; }
	int ID() override { return CID_STDPICK; }
	MouseCallBack* MouseProc(int* numPoints) override
	{
		// A pick is complete at its first point, with no second one to wait for.
		if (numPoints)
			*numPoints = 1;
		return this;
	}
	ChangeForegroundCallback* ChangeFGProc() override { return &_FG; }
	BOOL ChangeFG(CommandMode*) override { return FALSE; }
	void EnterMode() override { _Pc->EnterMode(_Ip); }
	void ExitMode() override { _Pc->ExitMode(_Ip); }
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override
	{
		ViewExp* vpt = _Ip->GetViewport(hwnd);
		int keep = TRUE;
		switch (msg)
		{
			case MOUSE_POINT:
				// Pick runs only after a successful HitTest, and the mode ends only if both return
				// nonzero. A miss or a refused pick leaves the mode on for another try.
				if (point == 0 && _Pc->HitTest(_Ip, hwnd, vpt, m, flags) && _Pc->Pick(_Ip, vpt))
					keep = FALSE;
				break;
			// The hit test runs for its effect in the callback while hovering; its result is
			// ignored.
			case MOUSE_FREEMOVE:
				_Pc->HitTest(_Ip, hwnd, vpt, m, flags);
				break;
			case MOUSE_PROPCLICK:
				if (_Pc->RightClick(_Ip, vpt))
					keep = FALSE;
				break;
			default:
				break;
		}
		// Released before the mode may end, while _Ip is still certain to be readable.
		_Ip->ReleaseViewport(vpt);
		if (!keep)
			_Ip->ClearPickMode(); // deletes this mode: touch nothing after
		return keep;
	}
	PickModeCallback* Callback() { return _Pc; }

private:
	Interface* _Ip;
	PickModeCallback* _Pc;
	ChangeFGObject _FG;
};

} // namespace

// Replaces the top of the mode stack and leaves the modes below alone. The old mode exits before
// the switch, and the new one enters once it is already current.
void Interface::SetCommandMode(CommandMode* m)
{
	if (!m)
		return;
	CommandMode* old = GetCommandMode();
	// Setting the current mode again does nothing, so it gets no exit and enter pair.
	if (old == m)
		return;
	if (old)
		old->ExitMode();
	if (_Modes.empty())
		_Modes.push_back(m);
	else
		_Modes.back() = m;
	m->ChangeFG(old);
	m->EnterMode();
}

// The covered mode is exited but stays on the stack, and PopCommandMode enters it again when it
// resurfaces.
void Interface::PushCommandMode(CommandMode* m)
{
	if (!m)
		return;
	if (CommandMode* old = GetCommandMode())
		old->ExitMode();
	// Read again because ExitMode is a virtual call that may have changed the stack.
	CommandMode* old = GetCommandMode();
	_Modes.push_back(m);
	m->ChangeFG(old);
	m->EnterMode();
}

void Interface::PopCommandMode()
{
	if (_Modes.empty())
		return;
	// The mode exits while it is still the current one; only then is it taken off and the one
	// below entered.
	_Modes.back()->ExitMode();
	CommandMode* gone = _Modes.back();
	_Modes.pop_back();
	if (CommandMode* now = GetCommandMode())
	{
		now->ChangeFG(gone);
		now->EnterMode();
	}
}

void Interface::SetStdCommandMode(int cid)
{
	if (_StdModes.empty())
	{
		const int classes[6] = {MOVE_COMMAND,   ROTATE_COMMAND, SCALE_COMMAND,
		                        USCALE_COMMAND, SQUASH_COMMAND, SELECT_COMMAND};
		// Ids run from 1 in table order, so cid - 1 indexes this table and the sub-object one
		// below. They must keep the same order: cid 4 takes entry 3, USCALE_COMMAND or
		// _SubModes.uscale.
		for (int i = 0; i < 6; ++i)
			_StdModes.push_back(std::make_unique<ModBoxCMode>(classes[i], i + 1, nullptr, this));
	}
	if (cid < CID_OBJMOVE || cid > CID_OBJSELECT)
		return;
	CommandMode* sub[6] = {_SubModes.move,   _SubModes.rotate, _SubModes.nuscale,
	                       _SubModes.uscale, _SubModes.squash, _SubModes.select};
	// At a sub-object level the modifier's own mode is preferred; one it did not supply falls back
	// to the standard mode.
	CommandMode* m = _Level > 0 && sub[cid - 1] ? sub[cid - 1] : _StdModes[size_t(cid - 1)].get();
	// The pick mode is ended first so that SetCommandMode replaces the mode beneath it. Otherwise
	// _PickMode would stay set with its mode no longer on the stack.
	if (GetCommandMode() && GetCommandMode()->ID() == CID_STDPICK)
		ClearPickMode();
	SetCommandMode(m);
}

void Interface::DeleteMode(CommandMode* m)
{
	if (!m)
		return;
	CommandMode** sub[6] = {&_SubModes.move,    &_SubModes.rotate, &_SubModes.uscale,
	                        &_SubModes.nuscale, &_SubModes.squash, &_SubModes.select};
	// Must come before the fallback at the end, or SetStdCommandMode could choose the very mode
	// being removed. The order of this table does not matter, as entries are only compared.
	for (CommandMode** s : sub)
		if (*s == m)
			*s = nullptr;
	const bool current = GetCommandMode() == m;
	if (current)
		m->ExitMode();
	// Takes out every occurrence, covered ones included. The mode object itself is not freed here.
	_Modes.erase(std::remove(_Modes.begin(), _Modes.end(), m), _Modes.end());
	if (current)
		SetStdCommandMode(CID_OBJSELECT);
}

void Interface::SetPickMode(PickModeCallback* pc)
{
	if (!pc)
		return;
	// One pick mode exists at a time, so the previous one ends before its callback and owner are
	// overwritten.
	ClearPickMode();
	// Set before the push, so that GetCurPickMode already answers with this callback while its
	// EnterMode runs.
	_PickCallback = pc;
	_PickMode = std::make_unique<CPickMode>(this, pc);
	PushCommandMode(_PickMode.get());
}

void Interface::ClearPickMode()
{
	if (!_PickMode)
		return;
	// Moving the owner out first makes a nested call, say from the callback's ExitMode, find no
	// pick mode and return.
	std::unique_ptr<CommandMode> mode = std::move(_PickMode);
	_PickCallback = nullptr;
	// On top, the mode is popped, which runs its ExitMode and enters the one below. Covered by
	// another mode, it is just removed from the stack.
	if (GetCommandMode() == mode.get())
		PopCommandMode();
	else
		_Modes.erase(std::remove(_Modes.begin(), _Modes.end(), mode.get()), _Modes.end());
	// Keep the mode alive until its own mouse procedure has returned.
	static thread_local std::unique_ptr<CommandMode> ended;
	// The mode waits here until the next one ends on this thread, which frees it then.
	ended = std::move(mode);
}

PickModeCallback* Interface::GetCurPickMode()
{
	return _PickCallback;
}

INode* Interface::PickNode(HWND hwnd, IPoint2 pt, PickNodeCallback* filter)
{
	ViewExp* vpt = GetViewport(hwnd);
	const Ray ray = vpt->MapScreenToWorldRay(float(pt.x), float(pt.y));
	INode* best = nullptr;
	float bestAt = 0;
	// The list grows while it is walked, giving a breadth-first pass over the scene. It is read by
	// index because push_back may move the storage.
	std::vector<INode*> nodes{GetRootNode()};
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		INode* n = nodes[i];
		for (int c = 0; c < n->NumberOfChildren(); ++c)
			nodes.push_back(n->GetChildNode(c));
		// The children are already queued, so skipping a hidden or filtered node does not skip
		// what is below it.
		if (n->IsRootNode() || n->IsHidden() || !n->GetObjectRef() || (filter && !filter->Filter(n)))
			continue;
		Object* o = n->EvalWorldState(_Time).obj;
		if (!o || !o->CanConvertToType(triObjectClassID))
			continue;
		// The conversion may hand back the object itself or a new one. Only a new one is deleted
		// below.
		Object* t = o->ConvertToType(_Time, triObjectClassID);
		auto* tri = dynamic_cast<TriObject*>(t);
		if (tri)
		{
			// The ray in object space; distances compare in world units.
			const Matrix3 tm = n->GetObjectTM(_Time), inv = Inverse(tm);
			Ray local;
			local.p = ray.p * inv;
			local.dir = VectorTransform(inv, ray.dir);
			float at;
			Point3 normal;
			if (tri->mesh.IntersectRay(local, at, normal))
			{
				// The hit is taken back to world space before measuring, so scaled nodes compare
				// fairly. With a scale of 2 and a ray from the origin along z, a local hit at
				// (0,0,5) becomes (0,0,10), a distance of 10.
				const float world = ((local.p + local.dir * at) * tm - ray.p).Length();
				if (!best || world < bestAt)
					best = n, bestAt = world;
			}
		}
		if (t && t != o)
			t->DeleteThis();
	}
	// The node picked is the view's closest hit, where a pick mode's Pick finds it.
	vpt->ClearSubObjHitList();
	// The logged distance is a whole number, 12.7 becoming 12. The cap stays below 2^32, since
	// converting a float past the integer's range is undefined.
	if (best)
		vpt->LogHit(best, nullptr, DWORD_t(std::min(bestAt, 4e9f)), 0);
	ReleaseViewport(vpt);
	return best;
}

namespace
{
// The points on the view's screen, false when one is behind the eye or off the view.
bool onScreen(ViewExp& vpt, const std::vector<Point3>& points, std::vector<Point2>& at)
{
	Matrix3 affine;
	vpt.GetAffineTM(affine);
	// On a false return this holds only the points before the failing one, so it is good to use
	// only after true.
	at.clear();
	for (const Point3& p : points)
	{
		Point2 s;
		const Point3 v = p * affine;
		// A point the view's sums take past a float's range would map to the view's middle.
		if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !vpt.MapViewToScreen(v, s) ||
		    !(s.x >= 0 && s.y >= 0 && s.x <= float(vpt.Width()) && s.y <= float(vpt.Height())))
			return false;
		at.push_back(s);
	}
	// A view without perspective gives false even when all points fit, which makes ViewportStroke
	// reframe it.
	return vpt.IsPerspView() != 0;
}

// The view turned to look straight down on the points, in perspective, 75 degrees wide, as a
// user zooms to where they paint; false, the view left as it was, when the eye would stand past
// what a float holds (points near its limits).
bool frameFromAbove(ViewExp& vpt, const std::vector<Point3>& points)
{
	// Builds the bounding box from the first point, so the list must not be empty; ViewportStroke
	// returns early in that case.
	Point3 lo = points.front(), hi = points.front();
	for (const Point3& p : points)
		for (int k = 0; k < 3; ++k)
			lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
	const float fov = float(75.0 * M_PI / 180.0), aspect = float(vpt.Width()) / float(vpt.Height());
	const float reach = std::max((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f * aspect);
	// Chosen so the points fill at most 80 percent of the view. In an 800 by 600 view, a span of
	// 100 by 30 gives a reach of max(50, 20) = 50 and a height of 50 / (0.8 * 0.767), about 81.
	// The floor of 10 serves a single point, whose reach is 0.
	const float height = std::max(reach / (0.8f * std::tan(fov * 0.5f)), 10.f);
	// This is the view matrix's translation, hence the negated centre. With the highest point at z
	// 5 and a height of 81, z becomes -86.
	const Point3 eye(-(lo.x + hi.x) * 0.5f, -(lo.y + hi.y) * 0.5f, -(hi.z + height));
	if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z))
		return false;
	Matrix3 view(1);
	view.SetTrans(eye);
	// The view changes only here, after the last check that can fail.
	vpt.SetView(vpt.Width(), vpt.Height(), view, true, fov);
	return true;
}
} // namespace

void Interface::ViewportStroke(const std::vector<Point3>& points, bool right, const std::vector<WPARAM>& keys,
                               bool screen)
{
	if (points.empty())
		return;
	// The host's own modes paint nothing: a stroke there would do nothing at all.
	CommandMode* mode = GetCommandMode();
	// With no mode on, or one of the standard modes, the stroke is refused with an error instead
	// of silently doing nothing.
	if (!mode || std::any_of(_StdModes.begin(), _StdModes.end(), [mode](const auto& m) { return m.get() == mode; }))
		throw RuntimeError("viewportStroke: no paint mode is on, so the stroke would paint nothing "
		                   "(modPanel.pressButton \"Paint\" turns the paint modifier's on)");
	ViewExp* vpt = GetActiveViewport();
	std::vector<Point2> at; // on the screen, in pixels
	if (screen)
		for (const Point3& p : points)
			at.emplace_back(p.x * float(vpt->Width()), p.y * float(vpt->Height()));
	else if (!onScreen(*vpt, points, at) && (!frameFromAbove(*vpt, points) || !onScreen(*vpt, points, at)))
		throw RuntimeError("viewportStroke: the stroke cannot be brought into view: its points lie too far out");
	// The hand passes every few pixels between the points, as a mouse's moves come; counted first,
	// as so many moves take memory and painting time of their own.
	const auto stepsTo = [&](size_t i)
	{ return std::max(1, int(std::ceil(std::hypot(at[i].x - at[i - 1].x, at[i].y - at[i - 1].y) / 4.f))); };
	constexpr size_t MaxMoves = 10000000;
	// Starts at 1 for the first point. Each stretch then adds its length over 4 rounded up, and at
	// least 1: 10 pixels make 3 moves, two equal points make 1.
	size_t moves = 1;
	for (size_t i = 1; i < at.size(); ++i)
		moves += size_t(stepsTo(i));
	if (moves > MaxMoves)
		throw RuntimeError("viewportStroke: the stroke would make " + std::to_string(moves) +
		                   " moves, one every 4 pixels between its points; at most " + std::to_string(MaxMoves));
	std::vector<Point2> path{at.front()};
	path.reserve(moves);
	for (size_t i = 1; i < at.size(); ++i)
	{
		const float dx = at[i].x - at[i - 1].x, dy = at[i].y - at[i - 1].y;
		const int steps = stepsTo(i);
		// Starts at k = 1 because the stretch's first point is already in the path. From (0,0) to
		// (10,0) it adds x = 3.33, 6.67 and 10.
		for (int k = 1; k <= steps; ++k)
			path.emplace_back(at[i - 1].x + dx * float(k) / float(steps), at[i - 1].y + dy * float(k) / float(steps));
	}
	at = std::move(path);
	const float w = float(vpt->Width()), h = float(vpt->Height());
	const WPARAM buttonKey = right ? MK_RBUTTON : MK_LBUTTON;
	// The stroke as window messages. Keys go down before the button and come up after it in
	// reverse order, so they are held for the whole stroke.
	std::vector<VXUI::CHandInput> hand;
	for (WPARAM k : keys)
		hand.push_back({WM_KEYDOWN, k});
	// Positions are fractions of the view's size, so a window of another size can scale them:
	// pixel 320 of 1280 is 0.25.
	for (size_t i = 0; i < at.size(); ++i)
		hand.push_back({i == 0 ? (right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN) : UINT(WM_MOUSEMOVE), buttonKey, at[i].x / w,
		                at[i].y / h});
	hand.push_back({right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at.back().x / w, at.back().y / h});
	for (auto k = keys.rbegin(); k != keys.rend(); ++k)
		hand.push_back({WM_KEYUP, *k});
	hand.push_back({WM_CLOSE});
	// Handed over before the mouse script runs, because it is the script's events that reach the
	// mode and may bring up a window to take this input.
	VXUI::handInput(std::move(hand));

	std::vector<CMouseEvent> events;
	const auto point = [](const Point2& p) { return IPoint2(int(std::lround(p.x)), int(std::lround(p.y))); };
	// The same stroke as viewport events in whole pixels. A right stroke becomes one click at its
	// last point, since RunMouseScript has no right-button drag.
	if (right)
		events.push_back({CMouseEvent::RightClick, point(at.back())});
	else
	{
		events.push_back({CMouseEvent::Press, point(at.front())});
		for (size_t i = 1; i < at.size(); ++i)
			events.push_back({CMouseEvent::Drag, point(at[i])});
		events.push_back({CMouseEvent::Release, point(at.back())});
	}
	try
	{
		RunMouseScript(events, vpt->GetHWnd());
	}
	catch (...)
	{
		// Input left waiting after a failure would otherwise go to some later window.
		VXUI::dropHandInput();
		throw;
	}
	VXUI::dropHandInput(); // no window took it: the mode painted in the viewport, if at all
}

HWND Interface::PanelControl(const std::string& text) const
{
	// Returns the first match in page order, ignoring case. Only direct children of a page are
	// looked at, and a caption is compared by its first 255 characters.
	for (const CRollupPage& page : _Pages)
		for (HWND c = GetWindow(page.Window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
		{
			char shown[256] = {};
			GetWindowTextA(c, shown, sizeof(shown));
			if (strcasecmp(shown, text.c_str()) == 0)
				return c;
		}
	return nullptr;
}

int Interface::RunMouseScript(const std::vector<CMouseEvent>& events, HWND hwnd)
{
	int calls = 0;
	// True while the procedure wants more of the gesture. If the press returns 0, the following
	// drags and release are not sent, so a press, drag and release make one call.
	bool gesture = false;
	for (const CMouseEvent& e : events)
	{
		// Looked up anew for each event, because the previous one may have changed the mode, as a
		// finished pick does.
		CommandMode* mode = GetCommandMode();
		int points = 2;
		MouseCallBack* mp = mode ? mode->MouseProc(&points) : nullptr;
		if (!mp)
			continue;
		auto call = [&](int msg, int point, int flags)
		{
			++calls;
			return mp->proc(hwnd, msg, point, flags, e.Point);
		};
		switch (e.Kind)
		{
			case CMouseEvent::Press:
				gesture = call(MOUSE_POINT, 0, e.Flags | MOUSE_LBUTTON) != 0;
				break;
			case CMouseEvent::Drag:
				if (gesture)
					gesture = call(MOUSE_MOVE, 1, e.Flags | MOUSE_LBUTTON) != 0;
				break;
			case CMouseEvent::Release:
				if (gesture)
					call(MOUSE_POINT, 1, e.Flags);
				gesture = false;
				break;
			case CMouseEvent::Move:
				call(MOUSE_FREEMOVE, 0, e.Flags);
				break;
			case CMouseEvent::RightClick:
				// During a gesture the right button cancels it; otherwise it counts as a right
				// click of its own.
				if (gesture)
					call(MOUSE_ABORT, 0, e.Flags);
				else
					call(MOUSE_PROPCLICK, 0, e.Flags | MOUSE_RBUTTON);
				gesture = false;
				break;
		}
	}
	return calls;
}

// Viewports

ViewExp* Interface::GetViewport(HWND hwnd)
{
	// Every caller shares the one view, and the count tracks how many still hold it. A null window
	// leaves the view on the window it had.
	++_ViewsHeld;
	if (hwnd)
		_View.SetHWnd(hwnd);
	return &_View;
}

void Interface::ReleaseViewport(ViewExp* vpt)
{
	// A pointer to another view is ignored, and surplus releases cannot take the count below zero.
	if (vpt == &_View && _ViewsHeld > 0)
		--_ViewsHeld;
}

// The modify panel

void Interface::OpenModifier(Modifier* m)
{
	if (m == _EditMod)
		return;
	Modifier* prev = _EditMod;
	if (prev)
	{
		// Done while _EditMod is still the old modifier, so that it is the one told to leave its
		// sub-object level.
		SetSubObjectLevel(0);
		prev->EndEditParams(this, END_EDIT_REMOVEUI, m);
	}
	// Set before BeginEditParams, so calls the new modifier makes back into the interface already
	// find it as the edited one.
	_EditMod = m;
	_SubTypes.clear();
	if (!m)
		return;
	for (int i = 0; i < m->NumSubObjTypes(); ++i)
		if (ISubObjType* t = m->GetSubObjType(i))
			_SubTypes.push_back(t->GetName());
	m->BeginEditParams(this, 0, prev);
}

void Interface::CloseModifier()
{
	if (!_EditMod)
		return;
	Modifier* m = _EditMod;
	SetSubObjectLevel(0);
	// The modifier still finds its contexts while it takes its panel away.
	m->EndEditParams(this, END_EDIT_REMOVEUI, nullptr);
	_EditMod = nullptr;
	// These modes came from the modifier just closed, so the pointers are dropped with it.
	_SubModes = XFormModes();
}

void Interface::CloseModifierOf(INode* node)
{
	if (!_EditMod || !node)
		return;
	// Follows the chain of derived objects down to the base object. The class id check is what
	// makes the static_cast valid.
	for (Object* o = node->GetObjectRef(); o && o->ClassID() == derivObjClassID;)
	{
		auto* d = static_cast<IDerivedObject*>(o);
		for (int i = 0; i < d->NumModifiers(); ++i)
			if (d->GetModifier(i) == _EditMod)
			{
				CloseModifier();
				return;
			}
		o = d->GetObjRef();
	}
}

void Interface::GetModContexts(ModContextList& list, INodeTab& nodes)
{
	if (!_EditMod)
		return;
	// A modifier shared by several selected nodes gives one entry per node, each with that node's
	// own context.
	for (int i = 0; i < GetSelNodeCount(); ++i)
	{
		INode* n = GetSelNode(i);
		auto* d = dynamic_cast<IDerivedObject*>(n->GetObjectRef());
		for (int m = 0; d && m < d->NumModifiers(); ++m)
			if (d->GetModifier(m) == _EditMod)
			{
				ModContext* mc = d->GetModContext(m);
				list.Append(1, &mc);
				nodes.Append(1, &n);
			}
	}
}

void Interface::SetSubObjectLevel(int level, BOOL force)
{
	if (level == _Level && !force)
		return;
	// Negative levels count as 0, the object level.
	_Level = std::max(level, 0);
	if (!_EditMod)
		return;
	// Emptied first, so a mode the modifier does not fill in at this level is null rather than
	// left from the last one.
	_SubModes = XFormModes();
	_EditMod->ActivateSubobjSel(_Level, _SubModes);
	// If the modifier offers no select mode at this level, the current command mode stays.
	if (_Level > 0 && _SubModes.select)
		SetCommandMode(_SubModes.select);
	else if (_Level == 0)
		SetStdCommandMode(CID_OBJSELECT);
}

BOOL Interface::IsRollupPanelOpen(HWND page)
{
	// A page that is not in the list reads as closed.
	for (const CRollupPage& p : _Pages)
		if (p.Window == page)
			return (p.Flags & APPENDROLL_CLOSED) == 0;
	return FALSE;
}

void Interface::SetRollupPanelOpen(HWND page, BOOL open)
{
	for (CRollupPage& p : _Pages)
		if (p.Window == page)
			p.Flags = open ? p.Flags & ~APPENDROLL_CLOSED : p.Flags | APPENDROLL_CLOSED;
}

// Prompts

void Interface::PushPrompt(const char* s)
{
	_PromptStack.push_back(s ? s : "");
	// _PromptStack holds what is current, while _Prompts keeps a running log of the calls.
	_Prompts.push_back("push " + _PromptStack.back());
}

void Interface::PopPrompt()
{
	if (!_PromptStack.empty())
		_PromptStack.pop_back();
	// Logged even when the stack was already empty.
	_Prompts.push_back("pop");
}

void Interface::ReplacePrompt(const char* s)
{
	// Replacing with nothing pushed creates an entry, since back() on an empty vector is
	// undefined.
	if (_PromptStack.empty())
		_PromptStack.emplace_back();
	_PromptStack.back() = s ? s : "";
	_Prompts.push_back("replace " + _PromptStack.back());
}

void Interface::DisplayTempPrompt(const char* s, int msec)
{
	// Temporary prompts are only logged; no timer runs and the stack is untouched.
	_Prompts.push_back("temp " + std::to_string(msec) + " " + (s ? s : ""));
}

void Interface::RemoveTempPrompt()
{
	_Prompts.push_back("remove temp");
}

// Transforms and names

namespace
{
class CAxes : public SubObjAxisCallback
{
public:
	explicit CAxes(int want) : Want(want) {}
	void Center(Point3, int) override {}
	void TM(Matrix3 tm, int id) override
	{
		// Keeps the first matrix reported for the wanted id and ignores later ones.
		if (id == Want && !Found)
			Tm = tm, Found = true;
	}
	int Want;
	bool Found = false;
	Matrix3 Tm;
};
} // namespace

// At a sub-object level it asks the edited modifier for the axis of part subIndex and sets *local
// to TRUE. In other cases, or if the modifier reports no such part, the node's own matrix is
// returned with *local FALSE.
Matrix3 Interface::GetTransformAxis(INode* node, int subIndex, BOOL* local)
{
	if (local)
		*local = FALSE;
	if (!node)
		return Matrix3();
	auto* d = dynamic_cast<IDerivedObject*>(node->GetObjectRef());
	for (int m = 0; _EditMod && _Level > 0 && d && m < d->NumModifiers(); ++m)
		if (d->GetModifier(m) == _EditMod)
		{
			CAxes axes(subIndex);
			_EditMod->GetSubObjectTMs(&axes, _Time, node, d->GetModContext(m));
			if (axes.Found)
			{
				if (local)
					*local = TRUE;
				return axes.Tm;
			}
		}
	return node->GetNodeTM(_Time);
}

// The scene's root keeps its names, so that a script making thousands of nodes stays fast.
void Interface::MakeNameUnique(MSTR& name)
{
	name = _Root->UniqueNameBelow(name);
}

void Interface::SetPatchNamedSelClip(PatchNamedSelClip* clip, int type)
{
	// Takes ownership of the clip; the one held before for this type is deleted.
	_Clips[type].reset(clip);
}

PatchNamedSelClip* Interface::GetPatchNamedSelClip(int type)
{
	// Uses find because operator[] would add an empty entry for each type asked about.
	auto it = _Clips.find(type);
	return it == _Clips.end() ? nullptr : it->second.get();
}

void Interface::RegisterDeleteUser(EventUser* user)
{
	if (user && std::find(_DeleteUsers.begin(), _DeleteUsers.end(), user) == _DeleteUsers.end())
		_DeleteUsers.push_back(user);
}

void Interface::UnRegisterDeleteUser(EventUser* user)
{
	_DeleteUsers.erase(std::remove(_DeleteUsers.begin(), _DeleteUsers.end(), user), _DeleteUsers.end());
}

void Interface::PressDeleteKey()
{
	// Walks a copy, since a user may unregister itself while being notified.
	const std::vector<EventUser*> users = _DeleteUsers;
	for (EventUser* u : users)
		u->Notify();
}

void Interface::FileReset()
{
	// The scene goes first, closing the edited modifier and clearing the undo records, before the
	// classes' parameters are reset.
	ResetScene();
	GetSystemSetting(SYSSET_CLEAR_UNDO);
	for (ClassDesc* d : ClassDirectory::Get().All())
		d->ResetClassParams(TRUE);
}
