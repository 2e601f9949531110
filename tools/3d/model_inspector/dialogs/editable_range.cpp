/*
 * Edits one number through a text box and a slider, both kept in step with the value held by a
 * wrapper. CEditableRange receives the window messages and hands them to virtual methods that
 * CEditableRangeT implements for float, uint32 and sint32. Typed text is parsed and checked
 * against the bounds before it reaches the wrapper; slider moves are turned into a share of the
 * current range and written directly. Ranges live in static maps keyed by id, so editors must
 * reread them with refreshRange to see a change made elsewhere.
 */
#include "editable_range.h"

#include <cmath>
#include <cstring>

#include "edit_ex.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXMI
{

template <class T> std::map<std::string, std::pair<T, T>> CRangeManager<T>::_RangeMap;
template <class T> std::set<std::string> CRangeManager<T>::_UserSet;

template <class T> std::pair<T, T> CRangeManager<T>::GetRange(const std::string& id, T defaultMin, T defaultMax)
{
	vxassertmsg(!id.empty(), ("!id.empty()"));
	auto it = _RangeMap.find(id);
	if (it == _RangeMap.end())
		it = _RangeMap.emplace(id, std::make_pair(defaultMin, defaultMax)).first;
	return it->second;
}

template <class T> std::pair<T, T> CRangeManager<T>::GetObjectRange(const std::string& id, T defaultMin, T defaultMax)
{
	vxassertmsg(!id.empty(), ("!id.empty()"));
	// Only a range stored by SetRange survives here. For another id the default replaces the
	// stored pair, so an object with 8 entries does not inherit the 0..3 of the previous one.
	if (_UserSet.count(id))
		return _RangeMap[id];
	return _RangeMap[id] = std::make_pair(defaultMin, defaultMax);
}

template <class T> void CRangeManager<T>::SetRange(const std::string& id, T min, T max)
{
	vxassertmsg(!id.empty(), ("!id.empty()"));
	_RangeMap[id] = std::make_pair(min, max);
	// Without this mark the next GetObjectRange would overwrite the user's choice with its
	// default.
	_UserSet.insert(id);
}

// The member definitions are visible only in this source, so other sources can link against just
// these three types.
template class CRangeManager<float>;
template class CRangeManager<uint32>;
template class CRangeManager<sint32>;

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEditableRange, CEditAttribDlg)
ON_NOTIFY(NM_RELEASEDCAPTURE, 1050, &CEditableRange::OnReleasedCaptureSlider)
ON_WM_HSCROLL()
ON_BN_CLICKED(1053, &CEditableRange::OnUpdateValue)
ON_BN_CLICKED(1051, &CEditableRange::OnSelectRange)
ON_EN_CHANGE(1054, &CEditableRange::OnChangeValue)
ON_EN_SETFOCUS(1054, &CEditableRange::OnSetFocusValue)
END_MESSAGE_MAP()

CEditableRange::CEditableRange(const std::string& id, IWorkspaceNode* node) : CEditAttribDlg(1007), _Id(id), _Node(node)
{
}

void CEditableRange::DoDataExchange(CDataExchange* dx)
{
	CEditAttribDlg::DoDataExchange(dx);
	DDX_Control(dx, 1050, _Slider);
	DDX_Slider(dx, 1050, _SliderPos);
	DDX_Text(dx, 1054, _Value);
	DDX_Text(dx, 1055, _MinRange);
	DDX_Text(dx, 1052, _MaxRange);
}

BOOL CEditableRange::OnInitDialog()
{
	// The base comes first, then the range, then the value: showValue places the slider by _Range,
	// which must be current by then.
	CEditAttribDlg::OnInitDialog();
	refreshRange();
	refreshValueFromWrapper();
	return TRUE;
}

void CEditableRange::init(uint32 x, uint32 y, CWnd* parent)
{
	createAt(int(x), int(y), parent);
	ShowWindow(SW_SHOW);
}

void CEditableRange::enableWindow(bool enabled)
{
	for (int id : {1054, 1050, 1053, 1051})
		if (CWnd* w = GetDlgItem(id))
			w->EnableWindow(enabled);
	pushToControls();
	EnableWindow(enabled);
}

void CEditableRange::refresh()
{
	refreshRange();
	refreshValueFromWrapper();
}

void CEditableRange::clearValue()
{
	// Only the display is emptied; the wrapper keeps its value, and refresh brings it back.
	_Value = "";
	_SliderPos = 0;
	pushToControls();
}

double CEditableRange::sliderFraction()
{
	const int smin = _Slider.GetRangeMin(), smax = _Slider.GetRangeMax();
	// On a 0..100 slider, position 25 gives 0.25. A slider without extent gives 0 instead of a
	// division by zero.
	return smax == smin ? 0.0 : double(_SliderPos) / double(smax - smin);
}

void CEditableRange::OnReleasedCaptureSlider(NMHDR*, LRESULT* result)
{
	UpdateData(TRUE);
	updateValueFromSlider(sliderFraction());
	if (result)
		*result = 0;
}

void CEditableRange::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
	if (code != SB_LINEUP && code != SB_LINEDOWN && code != SB_THUMBPOSITION && code != SB_THUMBTRACK)
		return;
	UpdateData(TRUE);
	// Only the two thumb codes carry a position in pos. For the line codes the position just read
	// by UpdateData is used.
	if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
	{
		_SliderPos = int(pos);
		pushToControls();
	}
	// This also runs while the thumb is being dragged, so the wrapper follows the drag and not
	// just its end.
	updateValueFromSlider(sliderFraction());
	CEditAttribDlg::OnHScroll(code, pos, bar);
}

void CEditableRange::OnUpdateValue()
{
	UpdateData(TRUE);
	applyValueText();
}

void CEditableRange::OnSelectRange()
{
	chooseRange();
}

void CEditableRange::OnChangeValue()
{
	UpdateData(TRUE);
	CEdit* box = GetDlgItemAs<CEdit>(1054);
	if (!box || box->GetLineCount() < 2)
		return;
	// Return in the box: its first two lines joined, then applied.
	char first[1001] = {}, second[1001] = {};
	// GetLine does not terminate the text; it returns the length copied, and the limit of 1000
	// leaves one byte for the zero. Return typed between "12" and "5" gives "125".
	first[box->GetLine(0, first, 1000)] = '\0';
	second[box->GetLine(1, second, 1000)] = '\0';
	const std::string joined = std::string(first) + second;
	box->SetWindowText(joined.c_str());
	// applyValueText reads _Value, not the box, so the joined text must be stored here as well.
	_Value = joined.c_str();
	applyValueText();
}

void CEditableRange::OnSetFocusValue()
{
	if (CWnd* box = GetDlgItem(1054))
	{
		// Posted rather than sent, so the whole text is selected after the current focus handling
		// has finished.
		box->PostMessage(EM_SETSEL, 0, -1);
		box->Invalidate();
	}
}

// --------------------------------------------------------------------------------------------

namespace
{
// A leading decimal integer (blanks and a sign first), saturated to 64 bits.
bool scanLeadingInt64(const char* text, long long& out)
{
	bool negative = false;
	const char* p = skipBlanksAndSign(text, negative);
	if (*p < '0' || *p > '9')
		return false;
	long long v = 0;
	// Growth stops once v exceeds 2^40, while the remaining digits are still consumed. Twenty
	// nines end as thirteen, which cannot overflow and is still far above the 32-bit limits the
	// callers clamp to.
	for (; *p >= '0' && *p <= '9'; ++p)
		v = v > (1LL << 40) ? v : v * 10 + (*p - '0');
	out = negative ? -v : v;
	return true;
}
} // namespace

template <> std::string CEditableRangeT<float>::toText(float value)
{
	// "%g" keeps six significant digits: 0.1234567 is shown as 0.123457, and reading that text
	// back gives the shorter number.
	return formatReal("%g", double(value));
}
template <> std::string CEditableRangeT<uint32>::toText(uint32 value)
{
	return toString(value);
}
template <> std::string CEditableRangeT<sint32>::toText(sint32 value)
{
	return toString(value);
}

// A null return means the text was accepted; otherwise the returned literal is the message to
// show.
template <> const char* CEditableRangeT<float>::fromText(const char* text, float& value)
{
	return scanLeadingFloat(text, value) ? nullptr : "invalid value";
}
template <> const char* CEditableRangeT<uint32>::fromText(const char* text, uint32& value)
{
	long long v = 0;
	if (!scanLeadingInt64(text, v))
		return "invalid value";
	// The whole text is searched, so a minus after the number is refused too. A lone "-" has
	// already failed as invalid.
	if (std::strchr(text, '-'))
		return "negative values not allowed";
	// 5000000000 becomes 4294967295 instead of wrapping around.
	value = uint32(v > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : v);
	return nullptr;
}
template <> const char* CEditableRangeT<sint32>::fromText(const char* text, sint32& value)
{
	return scanLeadingInt(text, value) ? nullptr : "invalid value";
}

namespace
{
// The share of the range below v, as the slider measures it.
double rangeShare(float v, float lo, float hi)
{
	return double(v - lo) / double(hi - lo);
}
double rangeShare(uint32 v, uint32 lo, uint32 hi)
{
	return double(uint32(v - lo)) / double(uint32(hi - lo));
}
double rangeShare(sint32 v, sint32 lo, sint32 hi)
{
	// Widened to 64 bits first: the span of -2000000000..2000000000 is 4000000000, more than
	// sint32 holds.
	return double(sint64(v) - lo) / double(sint64(hi) - lo);
}
float fromShare(float lo, float hi, double f)
{
	return lo + (hi - lo) * float(f);
}
uint32 fromShare(uint32 lo, uint32 hi, double f)
{
	// The scaled offset is cut to a whole number before lo is added: 10..20 at 0.25 gives 2 + 10 =
	// 12.
	return uint32(double(uint32(hi - lo)) * f) + lo;
}
sint32 fromShare(sint32 lo, sint32 hi, double f)
{
	return sint32(sint64(double(sint64(hi) - lo) * f) + lo);
}
} // namespace

template <class T> void CEditableRangeT<T>::showValue(T value)
{
	_Value = toText(value).c_str();
	// Before the slider window exists its limits cannot be asked for, so 0..100 stands in.
	const int smin = _Slider.m_hWnd ? _Slider.GetRangeMin() : 0, smax = _Slider.m_hWnd ? _Slider.GetRangeMax() : 100;
	const T lo = _Range.first, hi = _Range.second;
	// A value outside the range pins the slider to an end while the text still shows the real
	// number. With 0..10 on a 0..100 slider, 12 gives 100 and 2.5 gives 25. The equal-ends case
	// must precede rangeShare, which divides by the span.
	if (value < lo)
		_SliderPos = smin;
	else if (value > hi)
		_SliderPos = smax;
	else if (lo == hi)
		_SliderPos = smin;
	else
		_SliderPos = int(rangeShare(value, lo, hi) * double(smax - smin) + smin);
	pushToControls();
}

template <class T> void CEditableRangeT<T>::refreshRange()
{
	// In the second case the editor's current range is passed as the default, which matters only
	// while the id has no stored range.
	_Range = this->isDefaultRangeFromObject() ? CRangeManager<T>::GetObjectRange(_Id, _Default.first, _Default.second)
	                                          : CRangeManager<T>::GetRange(_Id, _Range.first, _Range.second);
	_MinRange = toText(_Range.first).c_str();
	_MaxRange = toText(_Range.second).c_str();
	pushToControls();
}

template <class T> void CEditableRangeT<T>::refreshValueFromWrapper()
{
	if (_Wrapper)
		showValue(_Wrapper->get());
}

template <class T> void CEditableRangeT<T>::updateValueFromSlider(double fraction)
{
	vxassertmsg(_Wrapper, ("_Wrapper"));
	if (!_Wrapper)
		return;
	const T value = fromShare(_Range.first, _Range.second, fraction);
	_Value = toText(value).c_str();
	_Wrapper->setAndUpdateModifiedFlag(value);
	pushToControls();
}

template <class T> void CEditableRangeT<T>::applyValueText()
{
	vxassertmsg(_Wrapper, ("_Wrapper"));
	if (!_Wrapper)
		return;
	T value{};
	const char* refusal = fromText(_Value, value);
	// The base depends on T, so its methods are found only through this->. The first refusal wins,
	// and the later checks are then skipped.
	if (!refusal)
		refusal = this->checkUpperBound(value);
	if (!refusal)
		refusal = this->checkLowerBound(value);
	if (refusal)
	{
		MessageBox(refusal, "error", MB_OK);
		// The edit shows the value kept.
		showValue(_Wrapper->get());
		return;
	}
	_Wrapper->setAndUpdateModifiedFlag(value);
	// What the edited object holds: it may have refused the value.
	showValue(_Wrapper->get());
}

// Both ends must satisfy the value's own bounds, because updateValueFromSlider writes what the
// range yields without checking it again.
template <class T> bool CEditableRangeT<T>::validateRange(const CString& lower, const CString& upper)
{
	T ends[2]{};
	const CString* texts[2] = {&lower, &upper};
	for (int i = 0; i < 2; ++i)
	{
		if (const char* refusal = fromText(*texts[i], ends[i]))
		{
			::MessageBoxA(nullptr, refusal, "Range selection error", MB_OK);
			return false;
		}
		const char* bound = this->checkUpperBound(ends[i]);
		if (!bound)
			bound = this->checkLowerBound(ends[i]);
		if (bound)
		{
			MessageBox(bound, "error", MB_OK);
			return false;
		}
	}
	// Written as a negation so that equal ends, such as 5 and 5, and unordered floats are refused
	// as well.
	if (!(ends[0] < ends[1]))
	{
		::MessageBoxA(nullptr, "upper bound must be strictly greater than lower bound", "Range selection error", MB_OK);
		return false;
	}
	return true;
}

template <class T> void CEditableRangeT<T>::chooseRange()
{
	CRangeSelector selector(toText(_Range.first).c_str(), toText(_Range.second).c_str(), this, this);
	if (selector.DoModal() != IDOK)
		return;
	// The dialog's OK has already passed these same texts through validateRange, so both are
	// expected to parse; an end that did not would keep its old value.
	T v{};
	if (!fromText(selector._LowerBound, v))
		_Range.first = v;
	if (!fromText(selector._UpperBound, v))
		_Range.second = v;
	// Store before refreshing: refreshRange reloads _Range from the registry and would otherwise
	// bring the old ends back.
	CRangeManager<T>::SetRange(_Id, _Range.first, _Range.second);
	refreshRange();
}

template class CEditableRangeT<float>;
template class CEditableRangeT<uint32>;
template class CEditableRangeT<sint32>;

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRangeSelector, CDialog)
ON_EN_SETFOCUS(1064, &CRangeSelector::OnSetFocusLower)
ON_EN_SETFOCUS(1065, &CRangeSelector::OnSetFocusUpper)
END_MESSAGE_MAP()

CRangeSelector::CRangeSelector(const CString& lower, const CString& upper, CEditableRange* range, CWnd* parent)
    : CDialog(1016, parent), _LowerBound(lower), _UpperBound(upper), _EditableRange(range)
{
}

void CRangeSelector::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	DDX_Text(dx, 1064, _LowerBound);
	DDX_Text(dx, 1065, _UpperBound);
}

BOOL CRangeSelector::OnInitDialog()
{
	CDialog::OnInitDialog();
	// Called directly so that the lower end starts out selected, ready to be typed over.
	OnSetFocusLower();
	return TRUE;
}

void CRangeSelector::OnSetFocusLower()
{
	if (CWnd* box = GetDlgItem(1064))
	{
		box->PostMessage(EM_SETSEL, 0, -1);
		box->Invalidate();
	}
}

void CRangeSelector::OnSetFocusUpper()
{
	if (CWnd* box = GetDlgItem(1065))
	{
		box->PostMessage(EM_SETSEL, 0, -1);
		box->Invalidate();
	}
}

void CRangeSelector::OnOK()
{
	// The base OnOK is not called: the dialog closes only when the range is accepted, and
	// otherwise stays open with the typed texts for correction.
	if (!UpdateData(TRUE))
		return;
	if (_EditableRange->validateRange(_LowerBound, _UpperBound))
		EndDialog(IDOK);
}

} // namespace VXMI
