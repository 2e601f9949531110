// The window-class-library face: dialogs, property sheets, data exchange, common dialogs.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "model_internal.h"
#include "ui/framework.h"
#include "vyx/misc/number_text.h"

// Runs dialogs, property sheets and the common file and colour dialogs on top of the Win32 calls,
// and moves values between controls and members. A dialog passes its own address through the
// create call, takes over its window at WM_INITDIALOG, and from there UpdateData loads the fields
// at init and reads them back on OK. The DDX functions first prepare a control, which makes it the
// target for focus on failure, then copy one way or the other by m_bSaveAndValidate. A refused
// value ends the exchange by exception, and recorded undo steps can put the members back.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

INT_PTR CDialog::afxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
	// The dialog's object takes over its window at init; from then on every message goes
	// through the object, and this procedure leaves the rest to the default handling.
	if (msg != WM_INITDIALOG || CWnd::FromHandlePermanent(hwnd) || !lParam)
		return FALSE;
	auto* dialog = reinterpret_cast<CDialog*>(lParam);
	// Attaching comes before WindowProc, so m_hWnd is already set when OnInitDialog runs and looks
	// up its controls.
	dialog->afxAttachSubclass(hwnd);
	// The object's address has served its purpose, so the handlers get 0 instead of a pointer in
	// lParam.
	return dialog->WindowProc(WM_INITDIALOG, wParam, 0);
}

// An explicit parent wins. Without one the main window is used if it still exists, and otherwise
// the dialog gets no owner.
HWND CDialog::parentHandle() const
{
	if (m_pParentWnd)
		return m_pParentWnd->m_hWnd;
	CWnd* main = AfxGetMainWnd();
	return main && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

// Makes the modeless window. An object that already has a window is refused, since it can stand
// for only one at a time.
BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
	if (m_hWnd)
		return FALSE;
	m_nIDTemplate = templateId;
	if (parent)
		m_pParentWnd = parent;
	HWND h =
	    ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCE(templateId), parent ? parent->m_hWnd : nullptr,
	                         &CDialog::afxDlgProc, reinterpret_cast<LPARAM>(this));
	// A window alone is not enough: m_hWnd equals h only if afxDlgProc attached this object during
	// the create call.
	return h != nullptr && m_hWnd == h;
}

// Returns -1 if the object already has a window; otherwise returns what DialogBoxParamA gives,
// normally the code passed to EndDialog.
INT_PTR CDialog::DoModal()
{
	if (m_hWnd)
		return -1;
	return ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDTemplate), parentHandle(),
	                         &CDialog::afxDlgProc, reinterpret_cast<LPARAM>(this));
}

// Loads the controls from the members. An override that does not call this must load them itself.
// TRUE leaves the initial focus to the dialog manager.
BOOL CDialog::OnInitDialog()
{
	UpdateData(FALSE);
	return TRUE;
}

void CDialog::OnOK()
{
	// Reading comes before closing, so after IDOK the members hold what the user entered.
	if (!UpdateData(TRUE))
		return; // the dialog stays, the control in error has the focus
	EndDialog(IDOK);
}

void CDialog::OnCancel()
{
	// The controls are not read here, so whatever was typed since the last exchange does not reach
	// the members.
	EndDialog(IDCANCEL);
}

void CDialog::GotoDlgCtrl(CWnd* control)
{
	if (!control)
		return;
	::SetFocus(control->m_hWnd);
	if (VXUI::state(control->m_hWnd).Kind == VXUI::KindEdit)
		::SendMessageA(control->m_hWnd, EM_SETSEL, 0, -1);
}

// WM_INITDIALOG is answered here rather than through the message map, and the return value of
// OnInitDialog becomes the message result. Everything else takes the normal window route.
BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	if (message == WM_INITDIALOG)
	{
		*result = OnInitDialog();
		return TRUE;
	}
	return CWnd::OnWndMsg(message, wParam, lParam, result);
}

// Property sheets

CPropertySheet::CPropertySheet(const char* caption, CWnd*, UINT selectPage)
    : _Caption(caption ? caption : ""), _Start(selectPage)
{
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd*, UINT selectPage) : _Start(selectPage)
{
	CString c;
	c.LoadString(captionId);
	_Caption = c.str();
}

// The sheet keeps the bare pointer, so the page object must live for as long as it is listed.
// Before the sheet has a window there is no tab control to update; Create then makes the tabs for
// the whole list.
void CPropertySheet::AddPage(CPropertyPage* page)
{
	if (!page)
		return;
	page->m_pSheet = this;
	_Pages.push_back(page);
	if (HWND tab = ::GetDlgItem(m_hWnd, int(AFX_IDC_TAB_CONTROL)))
	{
		struct
		{
			UINT mask;
			DWORD state, stateMask;
			LPSTR pszText;
		} item{1, 0, 0, const_cast<LPSTR>("")};
		::SendMessageA(tab, TCM_INSERTITEM, WPARAM(_Pages.size() - 1), reinterpret_cast<LPARAM>(&item));
	}
}

void CPropertySheet::RemovePage(int index)
{
	if (index < 0 || size_t(index) >= _Pages.size())
		return;
	CPropertyPage* page = _Pages[size_t(index)];
	if (page->m_hWnd)
		page->DestroyWindow();
	_Pages.erase(_Pages.begin() + index);
	// _Active is a position in _Pages, so it must follow the erase. With page 2 active, removing
	// page 0 makes it 1; removing page 2 itself makes it -1, and a live sheet then shows page 0.
	if (_Active == index)
		_Active = -1;
	else if (_Active > index)
		--_Active;
	if (_Active < 0 && !_Pages.empty() && m_hWnd)
		SetActivePage(0);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
	return index >= 0 && size_t(index) < _Pages.size() ? _Pages[size_t(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
	return GetPage(_Active);
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const
{
	auto it = std::find(_Pages.begin(), _Pages.end(), page);
	return it == _Pages.end() ? -1 : int(it - _Pages.begin());
}

// Pages sit below the tabs, inside the sheet's border.
constexpr int SheetBorder = 7, SheetTabHeight = 24;

// Builds the sheet window, its tab control and the tabs, then shows the start page. The pages' own
// windows come later, each when it is first activated.
BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle)
{
	using namespace VXUI;
	if (m_hWnd || _Pages.empty())
		return FALSE;
	if (style == DWORD(-1))
		style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
	HINSTANCE module = AfxGetResourceHandle();
	int width = 0, height = 0;
	// The sheet is sized for the widest and the tallest page, which may be different pages. All
	// templates are looked up before any window exists, so a missing one leaves nothing to
	// destroy.
	for (CPropertyPage* p : _Pages)
		if (const CDialogTemplate* t = findTemplate(module, int(p->m_nIDTemplate)))
		{
			width = std::max(width, dialogUnitsToPixelsX(t->Width));
			height = std::max(height, dialogUnitsToPixelsY(t->Height));
		}
		else
			return FALSE; // a page without its template
	HWND sheet;
	{
		// The lock covers the use of w, a direct pointer into the window model. Only the handle is
		// carried out of this block. For a 200 by 100 page the sheet is 214 by 138, and the tab
		// control spans 7,7 to 207,131.
		Lock l = lockModel();
		CWindow* w = createWindow(KindDialog, _Caption, style,
		                          RECT{0, 0, width + 2 * SheetBorder, height + 2 * SheetBorder + SheetTabHeight},
		                          parent ? parent->m_hWnd : nullptr, 0, module);
		w->ExStyle = exStyle;
		sheet = hwndOf(w->Handle);
		createWindow(KindTab, "", WS_CHILD | WS_VISIBLE,
		             RECT{SheetBorder, SheetBorder, SheetBorder + width, SheetBorder + height + SheetTabHeight}, sheet,
		             int(AFX_IDC_TAB_CONTROL), module);
	}
	afxAttachSubclass(sheet);
	HWND tab = ::GetDlgItem(sheet, int(AFX_IDC_TAB_CONTROL));
	for (size_t i = 0; i < _Pages.size(); ++i)
	{
		CString caption;
		// The page's own caption string comes first. If there is none or it does not load, the
		// template's caption is used, and failing that the tab stays blank.
		if (!_Pages[i]->m_nCaptionId || !caption.LoadString(_Pages[i]->m_nCaptionId))
			if (const CDialogTemplate* t = findTemplate(module, int(_Pages[i]->m_nIDTemplate)); t && t->Caption)
				caption = t->Caption;
		struct
		{
			UINT mask;
			DWORD state, stateMask;
			LPSTR pszText;
		} item{1, 0, 0, const_cast<LPSTR>(caption.GetString())};
		::SendMessageA(tab, TCM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item));
	}
	// A start index past the end falls back to the last page: 5 with three pages gives 2. The
	// early check for an empty list keeps size() - 1 from wrapping.
	return SetActivePage(int(std::min<size_t>(_Start, _Pages.size() - 1)));
}

// Switches pages from code. The old page is asked first through OnKillActive and can refuse, in
// which case nothing has changed yet. Asking for the page already active succeeds without calling
// either page.
BOOL CPropertySheet::SetActivePage(int index)
{
	CPropertyPage* page = GetPage(index);
	if (!page || !m_hWnd)
		return FALSE;
	if (index == _Active)
		return TRUE;
	if (CPropertyPage* old = GetActivePage(); old && old->m_hWnd)
	{
		if (!old->OnKillActive())
			return FALSE;
		old->ShowWindow(SW_HIDE);
	}
	if (!page->m_hWnd)
	{
		// Made once, as a hidden child of the sheet below the tabs.
		if (!page->Create(page->m_nIDTemplate, this))
			return FALSE;
		// The template may describe a popup with a caption. As a page it has to be a child, so
		// that it is placed relative to the sheet and moves with it.
		DWORD style = page->GetStyle();
		::SetWindowLongPtrA(page->m_hWnd, GWL_STYLE, LONG_PTR((style & ~DWORD(WS_POPUP | WS_CAPTION)) | WS_CHILD));
		RECT r;
		// The client size is taken after the style change and the page keeps it; only its position
		// is set, at 7,31 under the tabs.
		page->GetClientRect(&r);
		page->MoveWindow(SheetBorder, SheetBorder + SheetTabHeight, r.right, r.bottom);
	}
	_Active = index;
	page->ShowWindow(SW_SHOW);
	::SendMessageA(::GetDlgItem(m_hWnd, int(AFX_IDC_TAB_CONTROL)), TCM_SETCURSEL, WPARAM(index), 0);
	page->OnSetActive();
	return TRUE;
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
	auto* hdr = reinterpret_cast<NMHDR*>(lParam);
	if (hdr && hdr->idFrom == AFX_IDC_TAB_CONTROL)
	{
		// Comes before the tab changes. A nonzero result stops the change, so this is where the
		// old page validates for a click on a tab.
		if (hdr->code == TCN_SELCHANGING)
		{
			CPropertyPage* old = GetActivePage();
			*result = old && old->m_hWnd && !old->OnKillActive(); // a page that refuses keeps the tab
			return TRUE;
		}
		if (hdr->code == TCN_SELCHANGE)
		{
			int index = int(::SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
			if (CPropertyPage* old = GetActivePage(); old && old->m_hWnd)
				old->ShowWindow(SW_HIDE);
			// The old page already agreed during TCN_SELCHANGING. With _Active at -1,
			// SetActivePage finds no old page and does not call OnKillActive a second time, nor
			// does it stop early on an equal index.
			_Active = -1;
			SetActivePage(index);
			return TRUE;
		}
	}
	return CWnd::OnNotify(wParam, lParam, result);
}

// Data exchange

const char* const NumberMessage = "Enter a number.";
const char* const IntegerMessage = "Enter a whole number.";

std::string rangeMessage(const std::string& min, const std::string& max)
{
	return "Enter a value from " + min + " to " + max + ".";
}

// Finds the control and remembers it as the one Fail will focus. A missing control ends in an
// exception, so callers never get a null handle back.
HWND CDataExchange::PrepareCtrl(int id)
{
	HWND c = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
	if (!c)
	{
		VXUI::writeStderr("data exchange: no control " + std::to_string(id));
		Fail();
	}
	_Last = c;
	_LastEdit = false;
	return c;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
	HWND c = PrepareCtrl(id);
	// Must follow PrepareCtrl, which clears the flag. It makes Fail select the whole text as well
	// as set the focus.
	_LastEdit = true;
	return c;
}

// Always leaves by exception, so no later field of the same exchange is handled. Focus moves only
// when reading from the controls, not when loading them.
void CDataExchange::Fail()
{
	if (m_bSaveAndValidate && _Last)
	{
		::SetFocus(_Last);
		if (_LastEdit)
			::SendMessageA(_Last, EM_SETSEL, 0, -1);
	}
	throw CUserException();
}

void CDataExchange::rollBack()
{
	// Newest first matters when a member was assigned twice. Going 1, 2, 3 records 1 and then 2;
	// undoing in reverse restores 2 and ends at 1.
	for (auto it = _Undo.rbegin(); it != _Undo.rend(); ++it)
		(*it)();
	_Undo.clear();
}

static std::string controlText(HWND c)
{
	int n = ::GetWindowTextLengthA(c);
	// One extra byte for the terminating zero, which GetWindowTextLengthA does not count.
	std::vector<char> b(size_t(n) + 1);
	::GetWindowTextA(c, b.data(), n + 1);
	return b.data();
}

// Stores a value read from a control and records how to undo it. The undo step holds a reference
// to the member, so the member must outlive the recorded steps.
template <class T> static void assign(CDataExchange* dx, T& member, T value)
{
	T old = member;
	dx->remember([&member, old]() { member = old; });
	member = value;
}

// Does not return, because Fail throws; callers rely on that and use the parsed value right after.
// The message comes first, so the focus is set once the box has closed.
static void failWith(CDataExchange* dx, const char* message)
{
	AfxMessageBox(message, MB_ICONEXCLAMATION);
	dx->Fail();
}

// Whole numbers: blanks, a sign, digits, blanks; nothing else.
static bool parseWhole(const std::string& text, bool allowSign, long long& out)
{
	const char* p = text.c_str();
	while (*p == ' ' || *p == '\t')
		++p;
	bool negative = false;
	if (*p == '+' || *p == '-')
	{
		if (*p == '-' && !allowSign)
			return false;
		negative = *p == '-';
		++p;
	}
	if (*p < '0' || *p > '9')
		return false;
	long long v = 0;
	while (*p >= '0' && *p <= '9')
	{
		v = v * 10 + (*p - '0');
		// Tested after each digit, so v stays far below the limit of long long however long the
		// text is. The exact limits of the target type are left to wholeText.
		if (v > 0xFFFFFFFFLL)
			return false;
		++p;
	}
	while (*p == ' ' || *p == '\t')
		++p;
	// Anything left over refuses the whole text: " -12 " gives -12, while "12a" and "1 2" fail.
	if (*p)
		return false;
	out = negative ? -v : v;
	return true;
}

static bool parseReal(const std::string& text, double& out)
{
	const char* end = nullptr;
	double v = VXMISC::scanDouble(text.c_str(), &end);
	// An unmoved end pointer means no number was found, as with an empty field. This keeps blank
	// text from being read as zero.
	if (end == text.c_str())
		return false;
	while (*end == ' ' || *end == '\t')
		++end;
	if (*end)
		return false;
	out = v;
	return true;
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
	HWND c = dx->PrepareEditCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, CString(controlText(c)));
	else
		::SetWindowTextA(c, value);
}

template <class T> static void wholeText(CDataExchange* dx, int id, T& value, bool isSigned)
{
	HWND c = dx->PrepareEditCtrl(id);
	if (!dx->m_bSaveAndValidate)
	{
		::SetWindowTextA(c, std::to_string(value).c_str());
		return;
	}
	long long v;
	// The limits are those of 32 bits even where long is wider, so 2147483648 is refused for a
	// long but accepted for a UINT.
	const long long lo = isSigned ? -2147483648LL : 0, hi = isSigned ? 2147483647LL : 4294967295LL;
	// v has a value only if parsing succeeded, so the range tests must stay to the right of
	// parseWhole.
	if (!parseWhole(controlText(c), isSigned, v) || v < lo || v > hi)
		failWith(dx, IntegerMessage);
	assign(dx, value, T(v));
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
	wholeText(dx, id, value, true);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
	wholeText(dx, id, value, false);
}

void DDX_Text(CDataExchange* dx, int id, long& value)
{
	wholeText(dx, id, value, true);
}

template <class T> static void realText(CDataExchange* dx, int id, T& value, const char* format)
{
	HWND c = dx->PrepareEditCtrl(id);
	if (!dx->m_bSaveAndValidate)
	{
		::SetWindowTextA(c, VXMISC::formatReal(format, double(value)).c_str());
		return;
	}
	double v;
	if (!parseReal(controlText(c), v))
		failWith(dx, NumberMessage);
	assign(dx, value, T(v));
}

void DDX_Text(CDataExchange* dx, int id, float& value)
{
	// Six significant digits here and fifteen for a double are what each type can carry reliably,
	// so 0.1f shows as 0.1 without stray digits.
	realText(dx, id, value, "%.6g");
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
	realText(dx, id, value, "%.15g");
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
	HWND c = dx->PrepareCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, int(::SendMessageA(c, BM_GETCHECK, 0, 0)));
	else
		::SendMessageA(c, BM_SETCHECK, WPARAM(std::clamp(value, 0, 2)), 0);
}

// The radio buttons of the group that starts at first: up to the next group mark.
static std::vector<HWND> radioGroup(HWND first)
{
	std::vector<HWND> group;
	for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT))
	{
		VXUI::CWindowState s = VXUI::state(h);
		// The first button normally carries WS_GROUP itself, so only a later mark ends the group.
		// Other controls in between are skipped and do not count towards the index.
		if (h != first && (s.Style & WS_GROUP))
			break;
		DWORD type = s.Style & BS_TYPEMASK;
		if (s.Kind == VXUI::KindButton && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON))
			group.push_back(h);
	}
	return group;
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
	HWND first = dx->PrepareCtrl(id);
	std::vector<HWND> group = radioGroup(first);
	if (dx->m_bSaveAndValidate)
	{
		// -1 stands for no button checked. Loading -1 in turn matches no index and so clears the
		// whole group.
		int checked = -1;
		for (size_t i = 0; i < group.size(); ++i)
			if (::SendMessageA(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
				checked = int(i);
		assign(dx, value, checked);
		return;
	}
	for (size_t i = 0; i < group.size(); ++i)
		::SendMessageA(group[i], BM_SETCHECK, int(i) == value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value)
{
	HWND c = dx->PrepareCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, int(::SendMessageA(c, CB_GETCURSEL, 0, 0)));
	else
		::SendMessageA(c, CB_SETCURSEL, WPARAM(value), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value)
{
	HWND c = dx->PrepareCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, int(::SendMessageA(c, LB_GETCURSEL, 0, 0)));
	else
		::SendMessageA(c, LB_SETCURSEL, WPARAM(value), 0);
}

// Loading tries to select a list entry that begins with the text, searching from the top. If none
// matches, the text is put in the control directly.
void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
	HWND c = dx->PrepareCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, CString(controlText(c)));
	else if (::SendMessageA(c, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(value.GetString())) < 0)
		::SetWindowTextA(c, value);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value)
{
	HWND c = dx->PrepareCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, ::GetScrollPos(c, SB_CTL));
	else
		::SetScrollPos(c, SB_CTL, value, TRUE);
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
	HWND c = dx->PrepareCtrl(id);
	if (dx->m_bSaveAndValidate)
		assign(dx, value, int(::SendMessageA(c, TBM_GETPOS, 0, 0)));
	else
		::SendMessageA(c, TBM_SETPOS, TRUE, LPARAM(value));
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
	// An exchange may run many times, but attaching is needed once; later passes stop here.
	if (control.m_hWnd)
		return;
	HWND c = dx->PrepareCtrl(id);
	if (!control.SubclassWindow(c))
	{
		VXUI::writeStderr("data exchange: control " + std::to_string(id) + " already has an object");
		dx->Fail();
	}
}

// Runs after the matching DDX call, on the member it has just stored, and should follow it
// directly because Fail focuses the last prepared control. The test asks whether the value is
// inside, so a NaN, which fails every comparison, is refused.
template <class T>
static void checkRange(CDataExchange* dx, T value, T min, T max, const std::string& a, const std::string& b)
{
	if (!dx->m_bSaveAndValidate || (value >= min && value <= max))
		return;
	failWith(dx, rangeMessage(a, b).c_str());
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max)
{
	checkRange(dx, value, min, max, std::to_string(min), std::to_string(max));
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max)
{
	checkRange(dx, value, min, max, std::to_string(min), std::to_string(max));
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max)
{
	checkRange(dx, value, min, max, VXMISC::formatReal("%g", min), VXMISC::formatReal("%g", max));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max)
{
	checkRange(dx, value, min, max, VXMISC::formatReal("%g", min), VXMISC::formatReal("%g", max));
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int count)
{
	if (dx->m_bSaveAndValidate && value.GetLength() > count)
		failWith(dx, ("Enter no more than " + std::to_string(count) + " characters.").c_str());
}

// Common dialogs

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags, const char* filter,
                         CWnd* parent)
    : _Open(openFileDialog != 0), _DefExt(defExt ? defExt : ""), _File(260, 0)
{
	m_pParentWnd = parent;
	// "name|pattern|...||" becomes the zero-separated list the service reads.
	if (filter)
	{
		_Filter = filter;
		std::replace(_Filter.begin(), _Filter.end(), '|', '\0');
		// Ends the list even when the closing bars are left out: "Text|*.txt" becomes Text, zero,
		// *.txt, zero, and the string's own terminator supplies the second zero.
		_Filter += '\0';
	}
	if (fileName)
	{
		// At most 259 characters are copied, leaving the last zero of the 260-byte buffer as
		// terminator.
		size_t n = std::min<size_t>(std::strlen(fileName), _File.size() - 1);
		std::memcpy(_File.data(), fileName, n);
	}
	m_ofn.lStructSize = sizeof(m_ofn);
	// m_ofn points into this object's own strings and buffer, so those must not be reassigned or
	// resized while it is in use.
	m_ofn.lpstrFilter = _Filter.empty() ? nullptr : _Filter.c_str();
	m_ofn.lpstrFile = _File.data();
	m_ofn.nMaxFile = DWORD(_File.size());
	m_ofn.lpstrDefExt = _DefExt.empty() ? nullptr : _DefExt.c_str();
	m_ofn.Flags = flags | OFN_EXPLORER | OFN_NOCHANGEDIR;
}

INT_PTR CFileDialog::DoModal()
{
	m_ofn.hwndOwner = parentHandle();
	// The service returns zero both for cancel and for an error, so IDCANCEL covers the two.
	return (_Open ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn)) ? IDOK : IDCANCEL;
}

namespace
{
// A folder and a name of a multiple selection, joined with the folder's own separator.
CString joinPicked(const std::string& folder, const std::string& name)
{
	// Backslash is chosen only if the folder uses it and has no forward slash; a mixed path gets a
	// forward slash.
	const bool backslashes = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
	return CString(folder + (backslashes ? "\\" : "/") + name);
}
} // namespace

CString CFileDialog::GetPathName() const
{
	if (!m_ofn.lpstrFile)
		return CString();
	// With several files, the first one's full path.
	std::string first = m_ofn.lpstrFile;
	const char* next = m_ofn.lpstrFile + first.size() + 1;
	// A multiple selection holds the folder, a zero, then the names. For "/tmp" the first name is
	// at offset 5, which is size 4 plus 1. A single "/tmp/a.txt" also has offset 5, but its size
	// is 10, so it is taken as a full path.
	if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset == first.size() + 1 && *next)
		return joinPicked(first, next);
	return CString(first);
}

CString CFileDialog::GetFileName() const
{
	CString path = GetPathName();
	// The later of the two separators counts. With neither, both searches give -1 and Mid(0)
	// returns the whole path.
	int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
	return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
	CString name = GetFileName();
	int dot = name.ReverseFind('.');
	// Only the last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
	return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
	CString name = GetFileName();
	int dot = name.ReverseFind('.');
	return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
	CString path = GetPathName();
	int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
	return slash < 0 ? CString() : path.Left(slash);
}

// The position is a pointer into the file buffer, valid only while that buffer is unchanged. An
// empty buffer gives null, so a loop over the names does not start.
void* CFileDialog::GetStartPosition() const
{
	return m_ofn.lpstrFile && *m_ofn.lpstrFile ? m_ofn.lpstrFile : nullptr;
}

CString CFileDialog::GetNextPathName(void*& position) const
{
	const char* at = static_cast<const char*>(position);
	if (!at)
		return CString();
	const char* block = m_ofn.lpstrFile;
	std::string first = block;
	bool multi =
	    (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset == first.size() + 1 && block[first.size() + 1];
	if (!multi)
	{
		position = nullptr;
		return CString(first);
	}
	if (at == block)
		at = block + first.size() + 1; // the first name after the folder
	std::string name = at;
	const char* next = at + name.size() + 1;
	// A name is followed by its zero; a second zero ends the list. With a and b picked in /tmp,
	// the calls give /tmp/a, then /tmp/b, and the position becomes null with the second.
	position = *next ? const_cast<char*>(next) : nullptr;
	return joinPicked(first, name);
}

INT_PTR CColorDialog::DoModal()
{
	m_cc.hwndOwner = parentHandle();
	return ::ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}
