// The editor of one float, uint32 or sint32 value: a slider over a range shared by every editor
// of the same id and type, a typed box, and the range selection dialog; with its bound checker
// and the per-type range registries.
#ifndef VX_MI_EDITABLE_RANGE_H
#define VX_MI_EDITABLE_RANGE_H

#include <map>
#include <set>
#include <string>
#include <utility>

#include "ui/framework.h"
#include "vyx/misc/types_vx.h"
#include "value_wrapper.h"

namespace VXMI
{

// Refuses values beyond an upper or a lower limit; an excluded limit refuses the limit itself.
// Copied into every range editor of one value, it also tells whether their default range is
// computed from the edited object.
template <class T> class CBoundChecker
{
public:
	// A default range taken from the edited object (a count it holds) is not kept as the id's
	// range for later objects; a range the user chose still is.
	void setDefaultRangeFromObject(bool on) { _DefaultRangeFromObject = on; }
	bool isDefaultRangeFromObject() const { return _DefaultRangeFromObject; }
	void enableUpperBound(T bound, bool excluded)
	{
		_UpperBoundEnabled = true;
		_UpperBoundExcluded = excluded;
		_UpperBound = bound;
	}
	void enableLowerBound(T bound, bool excluded)
	{
		_LowerBoundEnabled = true;
		_LowerBoundExcluded = excluded;
		_LowerBound = bound;
	}
	void disableUpperBound() { _UpperBoundEnabled = false; }
	void disableLowerBound() { _LowerBoundEnabled = false; }
	bool isUpperBoundEnabled() const { return _UpperBoundEnabled; }
	bool isLowerBoundEnabled() const { return _LowerBoundEnabled; }
	T getUpperBound() const { return _UpperBound; }
	T getLowerBound() const { return _LowerBound; }
	bool isUpperBoundExcluded() const { return _UpperBoundExcluded; }
	bool isLowerBoundExcluded() const { return _LowerBoundExcluded; }
	// Null when accepted.
	const char* checkUpperBound(T v) const
	{
		if (!_UpperBoundEnabled)
			return nullptr;
		return (_UpperBoundExcluded ? v >= _UpperBound : v > _UpperBound) ? "value too high" : nullptr;
	}
	const char* checkLowerBound(T v) const
	{
		if (!_LowerBoundEnabled)
			return nullptr;
		return (_LowerBoundExcluded ? v <= _LowerBound : v < _LowerBound) ? "value too low" : nullptr;
	}
	void duplicateBoundChecker(const CBoundChecker<T>& other) { *static_cast<CBoundChecker<T>*>(this) = other; }

protected:
	bool _UpperBoundEnabled = false;
	bool _UpperBoundExcluded = false;
	T _UpperBound{};
	bool _LowerBoundEnabled = false;
	bool _LowerBoundExcluded = false;
	T _LowerBound{};
	bool _DefaultRangeFromObject = false;
};

// The ranges chosen per id, for the life of the process.
template <class T> class CRangeManager
{
public:
	// Stores the default for a new id first.
	static std::pair<T, T> GetRange(const std::string& id, T defaultMin, T defaultMax);
	// For a default computed from the edited object: the range the user set for the id, else
	// this default, stored in place of an earlier default.
	static std::pair<T, T> GetObjectRange(const std::string& id, T defaultMin, T defaultMax);
	// The user's range.
	static void SetRange(const std::string& id, T min, T max);
	// Forgets every range (tests only).
	static void clearRanges()
	{
		_RangeMap.clear();
		_UserSet.clear();
	}

private:
	static std::map<std::string, std::pair<T, T>> _RangeMap;
	// The ids whose range SetRange stored.
	static std::set<std::string> _UserSet;
};

class CEditableRange : public CEditAttribDlg
{
public:
	CEditableRange(const std::string& id, IWorkspaceNode* node);
	void enableWindow(bool enabled) override;
	void init(uint32 x, uint32 y, CWnd* parent) override;
	// The range, then the value, read again.
	void refresh();
	// An empty value and the slider at 0.
	void clearValue();
	const std::string& getRangeId() const { return _Id; }
	IWorkspaceNode* getWorkspaceNode() const { return _Node; }

	virtual void refreshRange() = 0;
	virtual void refreshValueFromWrapper() = 0;
	// Run by the range selection dialog's OK: true to accept.
	virtual bool validateRange(const CString& lower, const CString& upper) = 0;
	virtual void updateValueFromSlider(double fraction) = 0;
	virtual void applyValueText() = 0;
	virtual void chooseRange() = 0;

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnReleasedCaptureSlider(NMHDR* header, LRESULT* result);
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnUpdateValue();
	void OnSelectRange();
	void OnChangeValue();
	void OnSetFocusValue();
	DECLARE_MESSAGE_MAP()

protected:
	double sliderFraction();
	std::string _Id;
	IWorkspaceNode* _Node;
	CSliderCtrl _Slider;
	int _SliderPos = 0;
	CString _Value, _MinRange, _MaxRange;
};

template <class T> class CEditableRangeT : public CEditableRange, public CBoundChecker<T>
{
public:
	CEditableRangeT(const std::string& id, IWorkspaceNode* node, T defaultMin, T defaultMax)
	    : CEditableRange(id, node), _Range(defaultMin, defaultMax), _Default(defaultMin, defaultMax)
	{
	}
	// Before init; the wrapper marks the editor's node.
	void setWrapper(IPSWrapper<T>* wrapper)
	{
		_Wrapper = wrapper;
		if (wrapper)
			wrapper->WorkspaceNode = _Node;
	}
	IPSWrapper<T>* getWrapper() const { return _Wrapper; }
	T getMinRange() const { return _Range.first; }
	T getMaxRange() const { return _Range.second; }
	void showValue(T value);

	void refreshRange() override;
	void refreshValueFromWrapper() override;
	bool validateRange(const CString& lower, const CString& upper) override;
	void updateValueFromSlider(double fraction) override;
	void applyValueText() override;
	void chooseRange() override;

	// The text forms: "%g" and "%d" written; a leading number read, or the refusal's message.
	static std::string toText(T value);
	static const char* fromText(const char* text, T& value);

private:
	std::pair<T, T> _Range, _Default;
	IPSWrapper<T>* _Wrapper = nullptr;
};

using CEditableRangeFloat = CEditableRangeT<float>;
using CEditableRangeUInt = CEditableRangeT<VXMISC::uint32>;
using CEditableRangeInt = CEditableRangeT<VXMISC::sint32>;

// "Select range": the two ends as texts, validated by the editable range on OK.
class CRangeSelector : public CDialog
{
public:
	CRangeSelector(const CString& lower, const CString& upper, CEditableRange* range, CWnd* parent);
	CString _LowerBound, _UpperBound;
	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override;
	void OnSetFocusLower();
	void OnSetFocusUpper();
	DECLARE_MESSAGE_MAP()

private:
	CEditableRange* _EditableRange;
};

} // namespace VXMI

#endif
