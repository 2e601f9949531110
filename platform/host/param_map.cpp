/*
 * Binds parameter blocks to dialog pages in both directions and manages the pages and maps around
 * them. A map reads its block's values into the page's controls, and a user's change comes back
 * through the page procedure and is stored in the block. The create functions make a map first and
 * then its page, handing the map's address to the dialog so that the first message can join the
 * two. Destroying a map removes its page and detaches it from its block. The class descriptors
 * open and close one map per automatic descriptor, and the last part moves values from an
 * old-style block into its successor after a load.
 */
#include <algorithm>

#include "host/interface.h"
#include "host/param_map.h"

namespace
{

// One slot shared by the whole process and built on first use. scriptMapBrowser fills it and a
// click on a map button reads it.
MapBrowserScript& browserScript()
{
	static MapBrowserScript script;
	return script;
}

// Channels outside 0 to 1 are clamped, and the added 0.5 rounds to the nearest byte: 0.5 gives
// 127.5 + 0.5 = 128.
COLORREF toColorRef(const Point3& c)
{
	auto byte = [](float v) { return BYTE(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
	return RGB(byte(c.x), byte(c.y), byte(c.z));
}

// The inverse of toColorRef for byte values: 128 becomes 128 / 255, which toColorRef turns back
// into 128.
Point3 fromColorRef(COLORREF c)
{
	return Point3(GetRValue(c) / 255.f, GetGValue(c) / 255.f, GetBValue(c) / 255.f);
}

// The table flag is masked off first, so a table of integers counts as an integer parameter.
bool isIntParam(ParamType2 t)
{
	ParamType2 base = ParamType2(t & ~TYPE_TAB);
	return base == TYPE_INT || base == TYPE_BOOL;
}

// Joins one block to one page. The block is borrowed, while the page and the user's procedure go
// when the map goes.
class CParamMap2 final : public IParamMap2
{
public:
	CParamMap2(IParamBlock2* pb, std::function<TimeValue()> time, std::function<void(HWND)> removePage,
	           ParamMap2UserDlgProc* proc)
	    : _Block(pb), _Time(std::move(time)), _RemovePage(std::move(removePage)), _Proc(proc)
	{
		if (_Block)
			_Block->SetMap(this);
	}

	// Detaches from the block, then from the page, and disposes of the user's procedure last,
	// after the page that could still call it is gone.
	~CParamMap2() override
	{
		// The block may have been given to another map since; its link is cleared only when it
		// still points here.
		if (_Block && _Block->GetMap() == this)
			_Block->SetMap(nullptr);
		HWND page = _Page;
		_Page = nullptr;
		if (page)
		{
			// The window's pointer to the map is cleared before the page is removed. Messages sent
			// during its destruction then find no map and pageProc returns at once.
			SetWindowLongPtrA(page, GWLP_USERDATA, 0);
			_RemovePage(page);
		}
		if (_Proc)
			_Proc->DeleteThis();
	}

	IParamBlock2* GetParamBlock() override { return _Block; }
	// Moves the map to another block, or to none with null. The old block is released before the
	// new one is linked, and the page is redrawn from the new values.
	void SetParamBlock(IParamBlock2* pb) override
	{
		if (_Block && _Block->GetMap() == this)
			_Block->SetMap(nullptr);
		_Block = pb;
		if (_Block)
			_Block->SetMap(this);
		Invalidate();
	}
	HWND GetHWnd() override { return _Page; }
	TimeValue GetTime() override { return _Time(); }
	// The procedure held before is not deleted here. Setting null therefore leaves it with the
	// caller, which makeMap relies on when no page could be made.
	void SetUserDlgProc(ParamMap2UserDlgProc* proc) override { _Proc = proc; }
	ParamMap2UserDlgProc* GetUserDlgProc() override { return _Proc; }

	// May be called before the page exists or without a block, because show returns early in both
	// cases.
	void Invalidate() override
	{
		if (const ParamBlockDesc2* d = desc())
			for (const ParamSpec& p : d->Params)
				show(p);
	}

	void Invalidate(ParamID id, int) override
	{
		if (const ParamBlockDesc2* d = desc())
			if (const ParamSpec* p = d->Spec(id))
				show(*p);
	}

	// A parameter can have several controls, such as an edit and its spinner; they are switched
	// together.
	void Enable(ParamID id, BOOL on) override
	{
		const ParamBlockDesc2* d = desc();
		const ParamSpec* p = d ? d->Spec(id) : nullptr;
		if (!p || !_Page)
			return;
		for (int ctl : p->UI.CtrlIds)
			if (HWND w = GetDlgItem(_Page, ctl))
				EnableWindow(w, on);
	}

	// The dialog procedure of the map pages. Messages that arrive before WM_INITDIALOG find a zero
	// pointer in the window and get FALSE.
	static INT_PTR pageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
	{
		CParamMap2* map = nullptr;
		if (msg == WM_INITDIALOG)
		{
			map = reinterpret_cast<CParamMap2*>(lParam);
			SetWindowLongPtrA(page, GWLP_USERDATA, LONG_PTR(lParam));
			// bind and show look controls up through _Page, so it must be set before bind runs.
			map->_Page = page;
			map->bind();
		}
		else
			map = reinterpret_cast<CParamMap2*>(GetWindowLongPtrA(page, GWLP_USERDATA));
		if (!map)
			return FALSE;
		// A change is stored in the block before the user's procedure sees the message, so that
		// procedure can read the new value from it.
		if (msg != WM_INITDIALOG)
			map->fromControl(msg, wParam);
		if (map->_Proc)
			return map->_Proc->DlgProc(map->GetTime(), map, page, msg, wParam, lParam);
		// TRUE for WM_INITDIALOG lets the dialog manager set the default focus; other messages are
		// reported as not handled.
		return msg == WM_INITDIALOG;
	}

	HWND _Page = nullptr;

private:
	const ParamBlockDesc2* desc() { return _Block ? _Block->GetDesc() : nullptr; }

	// The spinners' edits, limits and scales, then every value.
	void bind()
	{
		const ParamBlockDesc2* d = desc();
		if (!d)
			return;
		// A spinner parameter lists its edit control first and the spinner second, so one with
		// fewer than two controls is passed over.
		for (const ParamSpec& p : d->Params)
			if (p.UI.Type == TYPE_SPINNER && p.UI.CtrlIds.size() >= 2)
				if (ISpinnerControl* s = GetISpinner(GetDlgItem(_Page, p.UI.CtrlIds[1])))
				{
					s->LinkToEdit(GetDlgItem(_Page, p.UI.CtrlIds[0]), p.UI.Edit);
					// A low bound above the high one means the parameter has no limits.
					if (p.RangeLow <= p.RangeHigh)
					{
						if (isIntParam(p.Type))
							s->SetLimits(int(p.RangeLow), int(p.RangeHigh), FALSE);
						else
							s->SetLimits(p.RangeLow, p.RangeHigh, FALSE);
					}
					s->SetScale(p.UI.Scale);
					ReleaseISpinner(s);
				}
		// Values come last, when the spinners already have their edits, limits and scales.
		Invalidate();
	}

	HWND control(const ParamSpec& p, size_t i)
	{
		return i < p.UI.CtrlIds.size() ? GetDlgItem(_Page, p.UI.CtrlIds[i]) : nullptr;
	}

	// Copies one parameter from the block to its control. The FALSE passed to the spinners and
	// swatches asks them not to notify, so a refresh does not come back as a user's edit.
	void show(const ParamSpec& p)
	{
		if (!_Page || !_Block || p.UI.Type == TYPE_NO_UI)
			return;
		TimeValue t = GetTime();
		Interval valid = FOREVER;
		switch (p.UI.Type)
		{
			case TYPE_SPINNER:
				if (ISpinnerControl* s = GetISpinner(control(p, 1)))
				{
					if (isIntParam(p.Type))
					{
						int v = 0;
						_Block->GetValue(p.ID, t, v, valid);
						s->SetValue(v, FALSE);
					}
					else
					{
						float v = 0;
						_Block->GetValue(p.ID, t, v, valid);
						s->SetValue(v, FALSE);
					}
					ReleaseISpinner(s);
				}
				break;
			case TYPE_COLORSWATCH:
				if (HWND w = control(p, 0))
				{
					Point3 c;
					_Block->GetValue(p.ID, t, c, valid);
					IColorSwatch* s = GetIColorSwatch(w, toColorRef(c));
					s->SetColor(toColorRef(c), FALSE);
					ReleaseIColorSwatch(s);
				}
				break;
			case TYPE_SINGLECHEKBOX:
				if (!p.UI.CtrlIds.empty())
				{
					int v = 0;
					_Block->GetValue(p.ID, t, v, valid);
					CheckDlgButton(_Page, p.UI.CtrlIds[0], v ? BST_CHECKED : BST_UNCHECKED);
				}
				break;
			case TYPE_RADIO:
			{
				int v = 0;
				_Block->GetValue(p.ID, t, v, valid);
				// Each button is set on its own, so a value that matches none of them leaves all
				// clear.
				for (size_t i = 0; i < p.UI.CtrlIds.size(); ++i)
					CheckDlgButton(_Page, p.UI.CtrlIds[i], radioValue(p, i) == v ? BST_CHECKED : BST_UNCHECKED);
				break;
			}
			case TYPE_TEXMAPBUTTON:
				if (ICustButton* b = GetICustButton(control(p, 0)))
				{
					Texmap* m = nullptr;
					_Block->GetValue(p.ID, t, m, valid);
					// The button shows the map's own name, its class name when that is empty, and
					// this text when there is no map.
					MSTR name = "None";
					if (m)
					{
						name = m->GetName();
						if (name.empty())
							m->GetClassName(name);
					}
					b->SetText(name.c_str());
					ReleaseICustButton(b);
				}
				break;
			default:
				break;
		}
	}

	// Without a listed value a button stands for its position: the third button then means 2.
	static int radioValue(const ParamSpec& p, size_t i)
	{
		return i < p.UI.RadioValues.size() ? p.UI.RadioValues[i] : int(i);
	}

	// A user's change in a control sets its parameter.
	void fromControl(UINT msg, WPARAM wParam)
	{
		const ParamBlockDesc2* d = desc();
		if (!d || !_Block)
			return;
		int ctl = LOWORD(wParam);
		// The first parameter that lists the control takes the message, and the search ends there
		// even if the message changes nothing.
		for (const ParamSpec& p : d->Params)
		{
			auto at = std::find(p.UI.CtrlIds.begin(), p.UI.CtrlIds.end(), ctl);
			if (at == p.UI.CtrlIds.end())
				continue;
			size_t i = size_t(at - p.UI.CtrlIds.begin());
			TimeValue t = GetTime();
			// Only the spinner itself, second in the list, reports a change of value; its edit is
			// ignored here.
			if (msg == CC_SPINNER_CHANGE && p.UI.Type == TYPE_SPINNER && i == 1)
			{
				if (ISpinnerControl* s = GetISpinner(control(p, 1)))
				{
					if (isIntParam(p.Type))
						_Block->SetValue(p.ID, t, s->GetIVal());
					else
						_Block->SetValue(p.ID, t, s->GetFVal());
					ReleaseISpinner(s);
				}
			}
			else if (msg == CC_COLOR_CHANGE && p.UI.Type == TYPE_COLORSWATCH)
			{
				IColorSwatch* s = GetIColorSwatch(control(p, 0));
				_Block->SetValue(p.ID, t, fromColorRef(s->GetColor()));
				ReleaseIColorSwatch(s);
			}
			else if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
			{
				if (p.UI.Type == TYPE_SINGLECHEKBOX)
					_Block->SetValue(p.ID, t, IsDlgButtonChecked(_Page, ctl) == BST_CHECKED ? 1 : 0);
				else if (p.UI.Type == TYPE_RADIO)
					_Block->SetValue(p.ID, t, radioValue(p, i));
				else if (p.UI.Type == TYPE_TEXMAPBUTTON && browserScript())
					if (Texmap* m = browserScript()(this, p.ID))
						_Block->SetValue(p.ID, t, m);
			}
			return;
		}
	}

	IParamBlock2* _Block;
	std::function<TimeValue()> _Time;
	std::function<void(HWND)> _RemovePage;
	ParamMap2UserDlgProc* _Proc;
};

// The map has to exist before its page, since add passes its address to the dialog and
// WM_INITDIALOG fills in _Page. A null result leaves the procedure with the caller.
template <class AddPage>
IParamMap2* makeMap(IParamBlock2* pb, std::function<TimeValue()> time, std::function<void(HWND)> remove,
                    ParamMap2UserDlgProc* proc, AddPage add)
{
	if (!pb)
		return nullptr;
	auto* map = new CParamMap2(pb, std::move(time), std::move(remove), proc);
	if (!add(reinterpret_cast<LPARAM>(map)))
	{
		map->SetUserDlgProc(nullptr); // the caller keeps its procedure when nothing was made
		delete map;
		return nullptr;
	}
	return map;
}

} // namespace

// The result points into Params, so it holds only until that list changes.
const ParamSpec* ParamBlockDesc2::Spec(ParamID id) const
{
	for (const ParamSpec& p : Params)
		if (p.ID == id)
			return &p;
	return nullptr;
}

void scriptMapBrowser(MapBrowserScript script)
{
	browserScript() = std::move(script);
}

// The interface is captured by pointer for the time and for removing the page, so it must outlive
// the map.
IParamMap2* CreateCPParamMap2(IParamBlock2* pb, Interface* ip, HINSTANCE module, int dialogId, const char* title,
                              DWORD_t flags, ParamMap2UserDlgProc* proc, HWND oldRollup, int category)
{
	if (!ip)
		return nullptr;
	if (oldRollup)
		ip->DeleteRollupPage(oldRollup);
	return makeMap(
	    pb, [ip] { return ip->GetTime(); }, [ip](HWND page) { ip->DeleteRollupPage(page); }, proc,
	    [&](LPARAM map) {
		    return ip->AddRollupPage(module, MAKEINTRESOURCE(dialogId), CParamMap2::pageProc, title, map, flags,
		                             category);
	    });
}

void DestroyCPParamMap2(IParamMap2* map)
{
	delete map;
}

IParamMap2* CreateMParamMap2(IParamBlock2* pb, IMtlParams* ip, HINSTANCE module, HWND, int dialogId, const char* title,
                             DWORD_t flags, ParamMap2UserDlgProc* proc)
{
	if (!ip)
		return nullptr;
	return makeMap(
	    pb, [ip] { return ip->GetTime(); }, [ip](HWND page) { ip->DeleteRollupPage(page); }, proc,
	    [&](LPARAM map)
	    { return ip->AddRollupPage(module, MAKEINTRESOURCE(dialogId), CParamMap2::pageProc, title, map, flags); });
}

void DestroyMParamMap2(IParamMap2* map)
{
	delete map;
}

IMtlParams::IMtlParams()
    : _Panel(CreateWindowExA(0, "mtl_editor", "Material Editor", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 320, 700, nullptr, 0,
                             nullptr, nullptr))
{
}

IMtlParams::~IMtlParams()
{
	for (const CPage& p : _Pages)
		DestroyWindow(p.Window);
	if (IsWindow(_Panel))
		DestroyWindow(_Panel);
}

// A page is recorded only when its window was made. The flags and the category have no effect
// here.
HWND IMtlParams::AddRollupPage(HINSTANCE module, const char* templateName, DLGPROC proc, const char* title,
                               LPARAM param, DWORD_t, int)
{
	HWND page = CreateDialogParamA(module, templateName, _Panel, proc, param);
	if (!page)
		return nullptr;
	ShowWindow(page, SW_SHOW);
	_Pages.push_back(CPage{page, title ? title : ""});
	return page;
}

void IMtlParams::DeleteRollupPage(HWND page)
{
	auto it = std::find_if(_Pages.begin(), _Pages.end(), [page](const CPage& p) { return p.Window == page; });
	if (it == _Pages.end())
		return;
	// The entry goes before the window, so a nested call for the same page finds nothing and
	// returns.
	_Pages.erase(it);
	DestroyWindow(page);
}

IAutoMParamDlg::~IAutoMParamDlg()
{
	for (IParamMap2* m : _Maps)
		DestroyMParamMap2(m);
}

// Each map moves to the block with the same ID in the new thing; a map with no counterpart there
// keeps its block.
void IAutoMParamDlg::SetThing(ReferenceTarget* thing)
{
	if (!thing)
		return;
	_Thing = thing;
	for (IParamMap2* m : _Maps)
		if (IParamBlock2* old = m->GetParamBlock())
			if (IParamBlock2* pb = thing->GetParamBlockByID(old->ID()))
				m->SetParamBlock(pb);
}

void IAutoMParamDlg::SetTime(TimeValue t)
{
	// The maps take their time from this interface, so it must be set before they reload.
	if (_Ip)
		_Ip->Time = t;
	ReloadDialog();
}

void IAutoMParamDlg::ReloadDialog()
{
	for (IParamMap2* m : _Maps)
		m->Invalidate();
}

// Opens a map for each automatic descriptor whose block the owner has, and files it under the
// owner for EndEditParams to find.
void ClassDesc2::BeginEditParams(Interface* ip, ReferenceMaker* owner, ULONG, Animatable*)
{
	if (!ip || !owner)
		return;
	for (ParamBlockDesc2* d : _Descs)
		if (d->flags & P_AUTO_UI)
			if (IParamBlock2* pb = owner->GetParamBlockByID(d->ID))
				if (IParamMap2* m = CreateCPParamMap2(pb, ip, HInstance(), d->DialogId, d->Title.c_str(),
				                                      d->RollupFlags, nullptr, nullptr, d->Category))
					_OpenMaps.emplace_back(owner, m);
}

void ClassDesc2::EndEditParams(Interface*, ReferenceMaker* owner, ULONG, Animatable*)
{
	for (auto it = _OpenMaps.begin(); it != _OpenMaps.end();)
		if (it->first == owner)
		{
			DestroyCPParamMap2(it->second);
			it = _OpenMaps.erase(it);
		}
		else
			++it;
}

IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* d)
{
	for (auto& [owner, map] : _OpenMaps)
		if (map->GetParamBlock() && map->GetParamBlock()->GetDesc() == d)
			return map;
	return nullptr;
}

// These maps belong to the returned dialog, whose destructor destroys them; they are not entered
// in _OpenMaps. The dialog is returned even if it has no map.
IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* owner)
{
	if (!imp || !owner)
		return nullptr;
	auto* dlg = new IAutoMParamDlg(owner, imp);
	for (ParamBlockDesc2* d : _Descs)
		if (d->flags & P_AUTO_UI)
			if (IParamBlock2* pb = owner->GetParamBlockByID(d->ID))
				if (IParamMap2* m = CreateMParamMap2(pb, imp, HInstance(), hwMtlEdit, d->DialogId, d->Title.c_str(),
				                                     d->RollupFlags))
					dlg->AddMap(m);
	return dlg;
}

// Carries the old block into the new one by position: if entry 2 of the version's description has
// ID 7, the old third value goes to parameter 7.
void ParamBlock2PLCB::proc(ILoad*)
{
	if (!_Target || !_Desc)
		return;
	IParamBlock* old = _Target->GetOldParamBlock(_Ref);
	if (!old)
		return;
	const ParamVersionDesc* version = nullptr;
	for (int i = 0; i < _Count; ++i)
		if (_Versions[i].version == old->GetVersion())
			version = &_Versions[i];
	if (!version)
		return; // a version nobody describes stays as it was read
	IParamBlock2* pb = _Target->GetParamBlockByID(_Desc->ID);
	if (!pb && _Desc->cd)
	{
		// The owner may not have its new block yet, so it is made and looked up again.
		_Desc->cd->MakeAutoParamBlocks(_Target);
		pb = _Target->GetParamBlockByID(_Desc->ID);
	}
	if (!pb)
		return;
	IParamBlock2& from = old->Values();
	for (int i = 0; i < version->count && i < from.NumParams(); ++i)
	{
		ParamID src = from.IndextoID(i);
		ParamID dst = ParamID(version->desc[i].id);
		ParamType2 type = from.GetParameterType(src);
		if (pb->IDtoIndex(dst) < 0 || (pb->GetParameterType(dst) & ~TYPE_TAB) != (type & ~TYPE_TAB))
			continue; // the parameter went, or changed kind
		const IParamBlock2::CParam& p = from.Params()[size_t(i)];
		// Only a value that was set is copied, so other parameters keep what the new block already
		// holds.
		if (!p.Values.empty() && p.Set[0])
			std::visit(
			    [&](const auto& v)
			    {
				    using T = std::decay_t<decltype(v)>;
				    if constexpr (std::is_same_v<T, std::string>)
					    pb->SetValue(dst, 0, v.c_str());
				    else
					    pb->SetValue(dst, 0, v);
			    },
			    p.Values[0]);
		// The controller is taken out of the old block before that block is deleted below.
		if (Control* c = from.ReleaseController(src, 0))
			pb->SetController(dst, 0, c);
	}
	_Target->DeleteOldParamBlock(_Ref);
}
