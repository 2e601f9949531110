/*
 * Lets the user edit one vegetable on four property pages, writing each change straight into the
 * CVegetable object. bindPagesToVegetable hands the selected vegetable to the pages'
 * editVegetable, which keeps the pointer and binds the float and noise editors to its fields. An
 * edit then goes through that pointer and is announced with onVegetableEdited, so a bound
 * vegetable has to stay at its address while it is shown. The child editors are made in
 * OnInitDialog and destroyed in OnDestroy, and a page fills its controls only while it has a
 * window. createPages therefore activates every page once before any vegetable is bound.
 */
#include "vegetable_pages.h"
#include "file_dialog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "vegetable_dlg.h"
#include "vyx/3d/vegetable.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"

namespace VXMI
{

using namespace VXMISC;
using namespace VXUI;
using VX3D::CVegetable;

namespace
{
constexpr double Pi = 3.14159265358979323846;

// Taking the pointer by reference lets it be cleared, so OnDestroy and the destructor can both
// call this for the same child and the second call does nothing. The window goes before the object
// that handles its messages.
template <class T> void destroyWidget(T*& widget)
{
	if (!widget)
		return;
	if (widget->m_hWnd)
		widget->DestroyWindow();
	delete widget;
	widget = nullptr;
}

// The ranges must be set before placeAt, because creating the window runs OnInitDialog, which
// passes them on to the three float editors. The caller owns the result and releases it with
// destroyWidget.
CVegetableNoiseValueDlg* makeNoiseEditor(const char* title, std::pair<float, float> absRange,
                                         std::pair<float, float> randRange, int x, int y, CWnd* parent)
{
	auto* editor = new CVegetableNoiseValueDlg(title);
	editor->setAbsRange(absRange.first, absRange.second);
	editor->setRandRange(randRange.first, randRange.second);
	editor->setFrequencyRange(0.0001f, 1.f);
	editor->placeAt(VXUI::fontPixelsX(x), VXUI::fontPixelsY(y), parent);
	return editor;
}

void bindNoise(CVegetableNoiseValueDlg* editor, CNoiseValue* value, IVegetableRefresh* refresh)
{
	if (editor)
		editor->bindNoiseValue(value, refresh);
}
} // namespace

// The direct float editor --------------------------------------------------------------------

void CDirectEditableRangeFloat::CDirectFloatWrapper::set(const float& value)
{
	// Writes into the bound field and then reports the edit. Either pointer may be null and is
	// then left out.
	if (Value)
		*Value = value;
	if (Refresh)
		Refresh->onVegetableEdited();
}

CDirectEditableRangeFloat::CDirectEditableRangeFloat(const std::string& id, float defaultMin, float defaultMax,
                                                     const std::string& label)
    : CEditableRangeT<float>(id, nullptr, defaultMin, defaultMax), _Label(label)
{
}

CDirectEditableRangeFloat::~CDirectEditableRangeFloat() = default;

void CDirectEditableRangeFloat::init(uint32 x, uint32 y, CWnd* parent)
{
	// The label 40 dialog units wide (60 pixels in an 8-point font), the editor right of it.
	const int label = dialogUnitsToPixelsX(40);
	CEditableRangeT<float>::init(x + uint32(label), y, parent);
	const CRect r(int(x), int(y) + VXUI::fontPixelsY(10), int(x) + label, int(y) + VXUI::fontPixelsY(25));
	_StaticText.Create(_Label.c_str(), WS_CHILD | WS_VISIBLE, r, parent);
	// A control created in code starts with the system font, so the label takes over the dialog's.
	if (parent)
		_StaticText.SetFont(parent->GetFont());
}

// Points the one wrapper object at another float, which is how an editor moves from vegetable to
// vegetable without being rebuilt. The float must not be null and has to outlive the binding.
// Before init there is no window, and only the binding is stored.
void CDirectEditableRangeFloat::setFloat(float* value, IVegetableRefresh* refresh)
{
	vxassertmsg(value != nullptr, ("value"));
	_Wrapper.Value = value;
	_Wrapper.Refresh = refresh;
	setWrapper(&_Wrapper);
	if (m_hWnd)
		refreshValueFromWrapper();
}

// The noise editor ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVegetableNoiseValueDlg, CEditAttribDlg)
ON_WM_DESTROY()
ON_WM_VSCROLL()
ON_NOTIFY(NM_RELEASEDCAPTURE, 1198, &CVegetableNoiseValueDlg::OnReleasedSlider)
END_MESSAGE_MAP()

CVegetableNoiseValueDlg::CVegetableNoiseValueDlg(const std::string& title) : CEditAttribDlg(1093), _Title(title) {}

CVegetableNoiseValueDlg::~CVegetableNoiseValueDlg()
{
	destroyWidget(_Abs);
	destroyWidget(_Rand);
	destroyWidget(_Freq);
}

void CVegetableNoiseValueDlg::placeAt(int x, int y, CWnd* parent)
{
	createAt(x, y, parent);
	ShowWindow(SW_SHOW);
}

BOOL CVegetableNoiseValueDlg::OnInitDialog()
{
	CEditAttribDlg::OnInitDialog();
	// The title makes the ids differ between editors: "Density" gives "Density_VEGET_AbsValue".
	// Two editors with the same title would share their ids.
	const std::string prefix = _Title + "_VEGET_";
	_Abs = new CDirectEditableRangeFloat(prefix + "AbsValue", _AbsRange.first, _AbsRange.second, "AbsValue:");
	_Rand = new CDirectEditableRangeFloat(prefix + "RandValue", _RandRange.first, _RandRange.second, "RandValue:");
	_Freq = new CDirectEditableRangeFloat(prefix + "Frequency", _FreqRange.first, _FreqRange.second, "Frequency:");
	_Freq->enableLowerBound(0.f, true);
	_Abs->init(uint32(VXUI::fontPixelsX(10)), uint32(VXUI::fontPixelsY(8)), this);
	_Rand->init(uint32(VXUI::fontPixelsX(10)), uint32(VXUI::fontPixelsY(42)), this);
	_Freq->init(uint32(VXUI::fontPixelsX(10)), uint32(VXUI::fontPixelsY(76)), this);
	CSliderCtrl* slider = GetDlgItemAs<CSliderCtrl>(1198);
	slider->SetRange(0, 1000);
	// The middle of the range stands for a factor of 1, shown as 100%; OnReleasedSlider brings the
	// slider back here.
	slider->SetPos(500);
	SetDlgItemText(1204, _Title.c_str());
	SetDlgItemText(1239, "100%");
	// A value bound before the window existed was only remembered, since the three editors were
	// not there yet. It is bound to them now.
	if (_Value)
		bindNoiseValue(_Value, _Refresh);
	return TRUE;
}

void CVegetableNoiseValueDlg::OnDestroy()
{
	destroyWidget(_Abs);
	destroyWidget(_Rand);
	destroyWidget(_Freq);
	CEditAttribDlg::OnDestroy();
}

// Keeps the value and the refresh even when the editors are missing, so that OnInitDialog can
// finish the binding. All three editors get the same refresh, and the slider uses it too.
void CVegetableNoiseValueDlg::bindNoiseValue(CNoiseValue* value, IVegetableRefresh* refresh)
{
	_Value = value;
	_Refresh = refresh;
	if (!value || !_Abs)
		return;
	_Abs->setFloat(&value->AbsValue, refresh);
	_Rand->setFloat(&value->RandValue, refresh);
	_Freq->setFloat(&value->Frequency, refresh);
}

void CVegetableNoiseValueDlg::enableWindow(bool enabled)
{
	for (CDirectEditableRangeFloat* e : {_Abs, _Rand, _Freq})
		if (e)
			e->enableWindow(enabled);
	if (CWnd* slider = GetDlgItem(1198))
		slider->EnableWindow(enabled);
	EnableWindow(enabled);
}

// Turns a slider position of 0 to 1000 into a factor from 3 down to 1/3, linear on each side of
// the middle: 0 gives 3, 250 gives 2, 500 gives 1, 750 gives about 0.67 and 1000 gives about 0.33.
// A vertical slider has its 0 at the top, so pushing it up enlarges.
float CVegetableNoiseValueDlg::scaleFactor(int position)
{
	const float t = float(500 - position) / 500.f;
	// Positions 486 to 514 count as the middle, so a slider left roughly there changes nothing.
	if (std::fabs(t) < 0.03f)
		return 1.f;
	if (t > 0.f)
		return 3.f * t + (1.f - t);
	return -t / 3.f + (1.f + t);
}

void CVegetableNoiseValueDlg::applyScale(int position)
{
	if (!_Value)
		return;
	// The first call of a drag records the starting values, and each later one scales those, not
	// the current values. From an AbsValue of 2, position 250 gives 4 and going on to 0 gives 6;
	// scaling the current value would give 12.
	if (!_Dragging)
	{
		_Dragging = true;
		_AbsAtStart = _Value->AbsValue;
		_RandAtStart = _Value->RandValue;
	}
	const float f = scaleFactor(position);
	_Value->AbsValue = _AbsAtStart * f;
	_Value->RandValue = _RandAtStart * f;
	// The values were changed behind the editors' backs, so these have to read them again.
	// Frequency is not scaled and its editor is left alone.
	for (CDirectEditableRangeFloat* e : {_Abs, _Rand})
		if (e && e->m_hWnd)
			e->refreshValueFromWrapper();
	CString label;
	label.Format("%d%%", int(f * 100.f));
	SetDlgItemText(1239, label);
}

void CVegetableNoiseValueDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
	// A slider sends its moves as scroll messages with its own window in place of the scroll bar,
	// hence the cast and the check of the id.
	const bool fromSlider = bar && reinterpret_cast<CWnd*>(bar)->GetDlgCtrlID() == 1198;
	// Only these two codes carry a position in pos. The others go to the default handling.
	if (fromSlider && (code == SB_THUMBTRACK || code == SB_THUMBPOSITION))
	{
		applyScale(int(pos));
		return;
	}
	Default();
}

void CVegetableNoiseValueDlg::OnReleasedSlider(NMHDR*, LRESULT* result)
{
	CSliderCtrl* slider = GetDlgItemAs<CSliderCtrl>(1198);
	// A click beside the thumb sends no tracking message. applyScale then starts the drag itself,
	// with the current values as the base.
	applyScale(slider->GetPos());
	// Back in the middle, the scaled values become the new 100% for the next drag. The edit is
	// reported after _Dragging is cleared, once for the whole drag.
	slider->SetPos(500);
	_Dragging = false;
	SetDlgItemText(1239, "100%");
	if (_Refresh)
		_Refresh->onVegetableEdited();
	if (result)
		*result = 0;
}

// The colour list ----------------------------------------------------------------------------

void CVegetableListColor::setItemSizes(int columnWidth, int itemHeight, int swatchWidth, int swatchHeight)
{
	_ColumnWidth = columnWidth;
	_ItemHeight = itemHeight;
	_SwatchWidth = swatchWidth;
	_SwatchHeight = swatchHeight;
	// A list that exists already has been measured, so new sizes must be pushed to it. Before that
	// they are only kept, for MeasureItem and DrawItem.
	if (m_hWnd)
	{
		SetColumnWidth(columnWidth);
		SetItemHeight(0, UINT(itemHeight));
	}
}

void CVegetableListColor::addColor(CRGBA color)
{
	// Line n of the list box shows entry n of _Colors. The text is a mere placeholder, so every
	// addition, insertion or removal has to be made in both places.
	_Colors.push_back(color);
	AddString(" ");
}

void CVegetableListColor::insertColor(CRGBA color)
{
	const int sel = GetCurSel();
	if (sel == LB_ERR)
	{
		addColor(color);
		return;
	}
	// The new colour takes the selected line's place and pushes that line down. With no selection
	// it goes to the end.
	_Colors.insert(_Colors.begin() + sel, color);
	InsertString(sel, " ");
}

void CVegetableListColor::removeColor()
{
	int sel = GetCurSel();
	if (sel == LB_ERR || size_t(sel) >= _Colors.size())
		return;
	_Colors.erase(_Colors.begin() + sel);
	DeleteString(UINT(sel));
	// The same line number stays selected and now holds the next colour. Removing the last of
	// three, index 2, selects index 1; once the list is empty nothing is selected.
	if (sel >= int(_Colors.size()))
		sel = int(_Colors.size()) - 1;
	if (sel >= 0)
		SetCurSel(sel);
}

void CVegetableListColor::setSelectedColor(CRGBA color)
{
	const int sel = GetCurSel();
	if (sel == LB_ERR || size_t(sel) >= _Colors.size())
		return;
	_Colors[size_t(sel)] = color;
	// The line's text does not change with its colour, so the list box has to be told to redraw.
	Invalidate();
}

void CVegetableListColor::resetColors()
{
	_Colors.clear();
	ResetContent();
}

CRGBA CVegetableListColor::getValue(uint32 id) const
{
	vxassertmsg(id < _Colors.size(), ("id < _Colors.size()"));
	// An index past the end gives white.
	return id < _Colors.size() ? _Colors[id] : CRGBA::White;
}

void CVegetableListColor::MeasureItem(LPMEASUREITEMSTRUCT item)
{
	item->itemWidth = UINT(_ColumnWidth);
	item->itemHeight = UINT(_ItemHeight);
}

void CVegetableListColor::DrawItem(LPDRAWITEMSTRUCT item)
{
	// For an empty list Windows may ask to draw item -1. As an unsigned number that is larger than
	// any size, so this test stops it too.
	if (item->CtlType != ODT_LISTBOX || item->itemID >= _Colors.size())
		return;
	CDC dc;
	dc.Attach(item->hDC);
	const RECT& r = item->rcItem;
	dc.FillSolidRect(&r, RGB(200, 200, 200));
	const CRGBA c = _Colors[item->itemID];
	const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
	// Right and bottom are counted from left and top, which keeps odd sizes whole: a width of 17
	// starts 8 left of the centre and ends 9 right of it.
	const RECT swatch{cx - _SwatchWidth / 2, cy - _SwatchHeight / 2, cx - _SwatchWidth / 2 + _SwatchWidth,
	                  cy - _SwatchHeight / 2 + _SwatchHeight};
	dc.FillSolidRect(&swatch, RGB(c.R, c.G, c.B));
	CBrush frame((item->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : RGB(255, 255, 255));
	dc.FrameRect(&r, &frame);
	// The device context belongs to the list box. Left attached, it would be deleted along with
	// dc.
	dc.Detach();
}

// Pages --------------------------------------------------------------------------------------

IVegetableRefresh* CVegetablePage::refresh() const
{
	return VegetableDlg;
}

void CVegetablePage::notify() const
{
	if (VegetableDlg)
		VegetableDlg->onVegetableEdited();
}

// General/Density.
namespace
{
enum : int
{
	IdMeshName = 1240,
	IdBrowse = 1233,
	IdDistance = 1070,
	IdMaxDensityGroup = 1229,
	IdMaxDensityEnabled = 1228,
	IdFloor = 1223,
	IdWall = 1224,
	IdCeiling = 1225,
	IdAngleMinSlider = 1198,
	IdAngleMaxSlider = 1199,
	IdAngleMinEdit = 1226,
	IdAngleMaxEdit = 1227
};
} // namespace

BEGIN_MESSAGE_MAP(CVegetableDensityPage, CPropertyPage)
ON_WM_DESTROY()
ON_BN_CLICKED(IdBrowse, &CVegetableDensityPage::OnBrowse)
ON_CBN_SELCHANGE(IdDistance, &CVegetableDensityPage::OnDistance)
ON_BN_CLICKED(IdMaxDensityEnabled, &CVegetableDensityPage::OnMaxDensityEnabled)
ON_BN_CLICKED(IdFloor, &CVegetableDensityPage::OnFloor)
ON_BN_CLICKED(IdCeiling, &CVegetableDensityPage::OnCeiling)
ON_BN_CLICKED(IdWall, &CVegetableDensityPage::OnWall)
ON_NOTIFY(NM_RELEASEDCAPTURE, IdAngleMinSlider, &CVegetableDensityPage::OnReleasedAngle)
ON_NOTIFY(NM_RELEASEDCAPTURE, IdAngleMaxSlider, &CVegetableDensityPage::OnReleasedAngle)
ON_EN_KILLFOCUS(IdAngleMinEdit, &CVegetableDensityPage::OnKillFocusAngleMin)
ON_EN_KILLFOCUS(IdAngleMaxEdit, &CVegetableDensityPage::OnKillFocusAngleMax)
ON_EN_CHANGE(IdAngleMinEdit, &CVegetableDensityPage::OnChangeAngleMin)
ON_EN_CHANGE(IdAngleMaxEdit, &CVegetableDensityPage::OnChangeAngleMax)
END_MESSAGE_MAP()

CVegetableDensityPage::CVegetableDensityPage() : CVegetablePage(1091) {}

CVegetableDensityPage::~CVegetableDensityPage()
{
	destroyWidget(_Density);
	destroyWidget(_MaxDensity);
}

BOOL CVegetableDensityPage::OnInitDialog()
{
	CPropertyPage::OnInitDialog();
	SetDlgItemText(IdMeshName, "");
	CComboBox* distance = GetDlgItemAs<CComboBox>(IdDistance);
	distance->ResetContent();
	for (const char* d : {"10 m", "20 m", "30 m", "40 m", "50 m"})
		distance->AddString(d);
	_Density = makeNoiseEditor("Density", {-10.f, 10.f}, {0.f, 10.f}, 5, 130, this);
	_MaxDensity = new CDirectEditableRangeFloat("VEGET_MAX_DENSITY", 0.f, 50.f, "MaxDensity");
	_MaxDensity->enableLowerBound(0.f, false);
	// Placed from the group box's real position, so the editor stays inside it when the font
	// changes the layout.
	const CPoint group = controlOrigin(this, IdMaxDensityGroup);
	_MaxDensity->init(uint32(group.x + VXUI::fontPixelsX(15)), uint32(group.y + VXUI::fontPixelsY(45)), this);
	// 256 steps stand for 90 degrees, about 0.35 degrees a step. showAngle and OnReleasedAngle
	// both count on this range.
	for (int id : {IdAngleMinSlider, IdAngleMaxSlider})
		GetDlgItemAs<CSliderCtrl>(id)->SetRange(-256, 256);
	return TRUE;
}

void CVegetableDensityPage::OnDestroy()
{
	destroyWidget(_Density);
	destroyWidget(_MaxDensity);
	CPropertyPage::OnDestroy();
}

void CVegetableDensityPage::editVegetable(CVegetable* v)
{
	Vegetable = v;
	// With a null vegetable only the pointer changes, and that is enough to make the handlers of
	// this page return early.
	if (!v || !m_hWnd)
		return;
	SetDlgItemText(IdMeshName, v->ShapeName.c_str());
	// The combo box has five lines, 0 for "10 m" up to 4 for "50 m". A larger type is lowered to 4
	// in the vegetable itself, not only on the page.
	if (v->DistType > 4)
		v->DistType = 4;
	GetDlgItemAs<CComboBox>(IdDistance)->SetCurSel(int(v->DistType));
	bindNoise(_Density, &v->Density, refresh());
	// A MaxDensity of exactly -1 means that there is no maximum; any other value ticks the box.
	if (v->MaxDensity != -1.f)
	{
		CheckDlgButton(IdMaxDensityEnabled, BST_CHECKED);
		_MaxDensity->setFloat(&v->MaxDensity, refresh());
		_MaxDensity->enableWindow(true);
	}
	else
	{
		CheckDlgButton(IdMaxDensityEnabled, BST_UNCHECKED);
		// The disabled editor is bound to a spare float, so it neither shows the -1 nor writes
		// over it.
		_MaxDensity->setFloat(&_Dummy, refresh());
		_MaxDensity->enableWindow(false);
		// The value a first tick of the box will give: the top of the editor's range, not what
		// another vegetable had.
		_LastMaxDensity = 50.f;
	}
	// Checking a radio button from code does not clear the others, so all three are cleared first.
	for (int id : {IdFloor, IdWall, IdCeiling})
		CheckDlgButton(id, BST_UNCHECKED);
	const int mode = int(v->getAngleMode());
	// Indexed by the angle mode, so the order must stay floor, ceiling, wall, like the mode's
	// values.
	static const int radios[] = {IdFloor, IdCeiling, IdWall};
	if (mode >= 0 && mode < 3)
	{
		CheckDlgButton(radios[mode], BST_CHECKED);
		enableAngleControls(mode);
	}
	showAngleMin();
	showAngleMax();
}

// A floor has only a lower limit, a ceiling only an upper one and a wall both, so the controls of
// the unused limit are greyed.
void CVegetableDensityPage::enableAngleControls(int mode)
{
	const bool minOn = mode == CVegetable::AngleFloor || mode == CVegetable::AngleWall;
	const bool maxOn = mode == CVegetable::AngleCeiling || mode == CVegetable::AngleWall;
	for (int id : {IdAngleMinSlider, IdAngleMinEdit})
		GetDlgItem(id)->EnableWindow(minOn);
	for (int id : {IdAngleMaxSlider, IdAngleMaxEdit})
		GetDlgItem(id)->EnableWindow(maxOn);
}

// The vegetable keeps the sine of the angle while the page shows degrees. A sine of 0.5 is 30
// degrees: the slider goes to 85, as 85.33 is cut, and the field reads "30.00".
void CVegetableDensityPage::showAngle(int sliderId, int editId, float sine)
{
	// A sine a rounding error past 1 would make asin return NaN.
	const double a = std::asin(std::clamp(double(sine), -1.0, 1.0));
	const int pos = std::clamp(int(a / (Pi / 2) * 256.0), -256, 256);
	GetDlgItemAs<CSliderCtrl>(sliderId)->SetPos(pos);
	// Marks the text as written by the page, so the change handlers do not take it for typing.
	_Writing = true;
	SetDlgItemText(editId, formatReal("%.2f", a * 180.0 / Pi).c_str());
	_Writing = false;
}

void CVegetableDensityPage::showAngleMin()
{
	if (Vegetable)
		showAngle(IdAngleMinSlider, IdAngleMinEdit, Vegetable->getNormalZMin());
}

void CVegetableDensityPage::showAngleMax()
{
	if (Vegetable)
		showAngle(IdAngleMaxSlider, IdAngleMaxEdit, Vegetable->getNormalZMax());
}

void CVegetableDensityPage::OnBrowse()
{
	if (!Vegetable)
		return;
	const auto picked = askFileToOpen(this, {"veget", "*.veget", OFN_HIDEREADONLY, nullptr, "Open Vegetable Shape"});
	if (!picked)
		return;
	const std::string& path = *picked;
	// Only the bare name is stored in the vegetable, and the mesh is later found through the
	// search paths. That is why the file's folder is added to them first.
	const std::string name = CFile::getFilename(path);
	CPath::addSearchPath(CFile::getPath(path), false, true);
	try
	{
		// Called for its exception alone: it proves that the bare name can be found before
		// anything is changed.
		CPath::lookup(name, true);
	}
	catch (const EPathNotFound& e)
	{
		MessageBox(e.what(), "Can't open file", MB_OK);
		return;
	}
	// A file the landscape cannot read would leave the vegetable undrawn without a word.
	try
	{
		VX3D::CVegetableShape shape;
		if (!shape.loadShape(name))
			throw Exception("%s cannot be opened", path.c_str());
	}
	catch (const Exception& e)
	{
		MessageBox(e.what(), "Can't open file", MB_OK);
		return;
	}
	// Reached only when the name was found and the shape was read, so a failed choice leaves the
	// old mesh in place.
	Vegetable->ShapeName = name;
	SetDlgItemText(IdMeshName, name.c_str());
	if (VegetableDlg)
		VegetableDlg->renameSelectedEntry();
	notify();
}

void CVegetableDensityPage::OnDistance()
{
	if (!Vegetable)
		return;
	const int sel = GetDlgItemAs<CComboBox>(IdDistance)->GetCurSel();
	if (sel >= 0 && sel <= 4)
		Vegetable->DistType = uint32(sel);
	// The list's label shows the distance as well as the mesh, so it is made again here.
	if (VegetableDlg)
		VegetableDlg->renameSelectedEntry();
	notify();
}

void CVegetableDensityPage::OnMaxDensityEnabled()
{
	if (!Vegetable)
		return;
	if (IsDlgButtonChecked(IdMaxDensityEnabled))
	{
		// Stored before the binding, so that the editor shows the restored value at once.
		Vegetable->MaxDensity = _LastMaxDensity;
		_MaxDensity->setFloat(&Vegetable->MaxDensity, refresh());
		_MaxDensity->enableWindow(true);
	}
	else
	{
		// The maximum is saved before -1 replaces it: a limit of 12 switched off and on again
		// comes back as 12. The editor moves to the spare float first, so it never displays the
		// -1.
		_LastMaxDensity = Vegetable->MaxDensity;
		_MaxDensity->setFloat(&_Dummy, refresh());
		_MaxDensity->enableWindow(false);
		Vegetable->MaxDensity = -1.f;
	}
	notify();
}

void CVegetableDensityPage::OnFloor()
{
	if (!Vegetable)
		return;
	enableAngleControls(CVegetable::AngleFloor);
	// Sets the mode together with its limit, so the angle starts again at 0 degrees on each click,
	// even when this mode was already chosen. OnCeiling does the same for the upper limit.
	Vegetable->setAngleFloor(0.f);
	showAngleMin();
	notify();
}

void CVegetableDensityPage::OnCeiling()
{
	if (!Vegetable)
		return;
	enableAngleControls(CVegetable::AngleCeiling);
	Vegetable->setAngleCeiling(0.f);
	showAngleMax();
	notify();
}

void CVegetableDensityPage::OnWall()
{
	if (!Vegetable)
		return;
	enableAngleControls(CVegetable::AngleWall);
	// Sines of -1 and 1 are -90 and 90 degrees, so a new wall accepts the whole range until it is
	// narrowed.
	Vegetable->setAngleWall(-1.f, 1.f);
	showAngleMin();
	showAngleMax();
	notify();
}

void CVegetableDensityPage::applyAngleMin(float s)
{
	// A wall takes both limits in one call, so the other one is read back and passed along
	// unchanged. applyAngleMax mirrors this.
	if (Vegetable->getAngleMode() == CVegetable::AngleWall)
		Vegetable->setAngleWall(s, Vegetable->getNormalZMax());
	else
		Vegetable->setAngleFloor(s);
}

void CVegetableDensityPage::applyAngleMax(float s)
{
	if (Vegetable->getAngleMode() == CVegetable::AngleWall)
		Vegetable->setAngleWall(Vegetable->getNormalZMin(), s);
	else
		Vegetable->setAngleCeiling(s);
}

void CVegetableDensityPage::OnReleasedAngle(NMHDR* header, LRESULT* result)
{
	if (result)
		*result = 0;
	if (!Vegetable || !header)
		return;
	const int id = int(header->idFrom);
	// The slider at 128 is 45 degrees, stored as a sine of about 0.707.
	const double angle = std::clamp(double(GetDlgItemAs<CSliderCtrl>(id)->GetPos()) * 90.0 / 256.0, -90.0, 90.0);
	const float s = float(std::sin(angle * Pi / 180.0));
	if (id == IdAngleMinSlider)
	{
		applyAngleMin(s);
		showAngleMin();
	}
	else
	{
		applyAngleMax(s);
		showAngleMax();
	}
	notify();
}

// Reads the field as degrees within -90 to 90. Empty or unreadable text counts as 0, and 120
// becomes 90.
float CVegetableDensityPage::editAngle(int editId)
{
	char text[256] = {};
	::GetDlgItemTextA(m_hWnd, editId, text, 255);
	const char* end = text;
	float degrees = scanFloat(text, &end);
	if (end == text || !std::isfinite(degrees))
		degrees = 0.f;
	return std::clamp(degrees, -90.f, 90.f);
}

// Runs when a field loses the focus or Return is typed in it. Unlike applyAngleMin and
// applyAngleMax, it checks the mode on both branches, so a field that the mode does not use cannot
// switch it. The text is then rewritten from the stored limit, which replaces unreadable or
// out-of-range input with what really applies.
void CVegetableDensityPage::applyEdit(int editId)
{
	if (!Vegetable)
		return;
	const float s = float(std::sin(double(editAngle(editId)) * Pi / 180.0));
	const CVegetable::TAngleMode mode = Vegetable->getAngleMode();
	if (editId == IdAngleMinEdit)
	{
		if (mode == CVegetable::AngleWall)
			Vegetable->setAngleWall(s, Vegetable->getNormalZMax());
		else if (mode == CVegetable::AngleFloor)
			Vegetable->setAngleFloor(s);
		showAngleMin();
	}
	else
	{
		if (mode == CVegetable::AngleWall)
			Vegetable->setAngleWall(Vegetable->getNormalZMin(), s);
		else if (mode == CVegetable::AngleCeiling)
			Vegetable->setAngleCeiling(s);
		showAngleMax();
	}
	notify();
}

void CVegetableDensityPage::OnKillFocusAngleMin()
{
	applyEdit(IdAngleMinEdit);
}

void CVegetableDensityPage::OnKillFocusAngleMax()
{
	applyEdit(IdAngleMaxEdit);
}

namespace
{
// Return in a multi-line edit: the first two lines joined into one; true when it happened.
bool joinReturn(CWnd* page, int editId)
{
	CEdit* edit = page->GetDlgItemAs<CEdit>(editId);
	// A second line can only come from a Return, so a single line means ordinary typing, which
	// waits for the loss of focus.
	if (edit->GetLineCount() < 2)
		return false;
	char first[256] = {}, second[256] = {};
	const int n1 = edit->GetLine(0, first, 255);
	const int n2 = edit->GetLine(1, second, 255);
	// Joining drops the line break: a Return typed between the digits of 45 gives "45" again, so
	// no digits are lost.
	const std::string joined =
	    std::string(first, size_t(std::max(n1, 0))) + std::string(second, size_t(std::max(n2, 0)));
	edit->SetWindowText(joined.c_str());
	return true;
}
} // namespace

void CVegetableDensityPage::OnChangeAngleMin()
{
	if (!_Writing && joinReturn(this, IdAngleMinEdit))
		applyEdit(IdAngleMinEdit);
}

void CVegetableDensityPage::OnChangeAngleMax()
{
	if (!_Writing && joinReturn(this, IdAngleMaxEdit))
		applyEdit(IdAngleMaxEdit);
}

// Appearance.
BEGIN_MESSAGE_MAP(CVegetableApperancePage, CPropertyPage)
ON_WM_DESTROY()
ON_BN_CLICKED(1238, &CVegetableApperancePage::OnAddColor)
ON_BN_CLICKED(1171, &CVegetableApperancePage::OnInsertColor)
ON_BN_CLICKED(1172, &CVegetableApperancePage::OnRemoveColor)
ON_BN_CLICKED(1173, &CVegetableApperancePage::OnGetOtherList)
ON_LBN_DBLCLK(1237, &CVegetableApperancePage::OnDblClkColor)
END_MESSAGE_MAP()

CVegetableApperancePage::CVegetableApperancePage() : CVegetablePage(1095) {}

CVegetableApperancePage::~CVegetableApperancePage()
{
	destroyWidget(_BendPhase);
	destroyWidget(_BendFactor);
	destroyWidget(_ColorNoise);
}

BOOL CVegetableApperancePage::OnInitDialog()
{
	CPropertyPage::OnInitDialog();
	_BendPhase = makeNoiseEditor("BendPhase", {0.f, 2.f}, {0.f, 2.f}, 5, 10, this);
	_BendFactor = makeNoiseEditor("BendFactor", {0.f, 1.f}, {0.f, 1.f}, 5, 140, this);
	_ColorNoise = makeNoiseEditor("Color Noise", {-1.f, 3.f}, {-1.f, 3.f}, 5, 270, this);
	// Attaches the list of the dialog template to the member object, whose DrawItem then draws the
	// colours. The sizes come after it, since they are sent to the window only once there is one.
	_ColorList.SubclassDlgItem(1237, this);
	_ColorList.setItemSizes(28, 28, 18, 18);
	return TRUE;
}

void CVegetableApperancePage::OnDestroy()
{
	destroyWidget(_BendPhase);
	destroyWidget(_BendFactor);
	destroyWidget(_ColorNoise);
	// The member outlives the window, so it lets go of it before the page is taken down.
	if (_ColorList.m_hWnd)
		_ColorList.UnsubclassWindow();
	CPropertyPage::OnDestroy();
}

void CVegetableApperancePage::editVegetable(CVegetable* v)
{
	Vegetable = v;
	if (!v || !m_hWnd)
		return;
	bindNoise(_BendPhase, &v->BendPhase, refresh());
	bindNoise(_BendFactor, &v->BendFactor, refresh());
	bindNoise(_ColorNoise, &v->ColorNoise.NoiseValue, refresh());
	fillColorList();
}

void CVegetableApperancePage::fillColorList()
{
	_ColorList.resetColors();
	if (!Vegetable)
		return;
	// The gradient's floats, expected within 0 to 1, become bytes with the fraction cut: 0.5 is
	// 127.5 and gives 127.
	for (const CRGBAF& c : Vegetable->ColorNoise.Gradients)
		_ColorList.addColor(CRGBA(uint8(c.R * 255.f), uint8(c.G * 255.f), uint8(c.B * 255.f), uint8(c.A * 255.f)));
}

void CVegetableApperancePage::storeColorList()
{
	if (!Vegetable)
		return;
	std::vector<CRGBAF>& g = Vegetable->ColorNoise.Gradients;
	// The gradient is rebuilt from the whole list, so after any change every colour has passed
	// through 8 bits, not just the edited one.
	g.clear();
	for (uint32 i = 0; i < _ColorList.getCount(); ++i)
	{
		const CRGBA c = _ColorList.getValue(i);
		CRGBAF f;
		f.R = float(c.R) / 255.f;
		f.G = float(c.G) / 255.f;
		f.B = float(c.B) / 255.f;
		f.A = float(c.A) / 255.f;
		g.push_back(f);
	}
	notify();
}

void CVegetableApperancePage::OnAddColor()
{
	const uint32 n = _ColorList.getCount();
	// A new colour repeats the last one, ready to be changed by a double click; an empty list
	// starts with white.
	_ColorList.addColor(n ? _ColorList.getValue(n - 1) : CRGBA(255, 255, 255, 255));
	storeColorList();
}

void CVegetableApperancePage::OnInsertColor()
{
	const int sel = _ColorList.GetCurSel();
	// Inserts a copy of the selected colour in front of it, or appends white when nothing is
	// selected.
	if (sel != LB_ERR)
		_ColorList.insertColor(_ColorList.getValue(uint32(sel)));
	else
		_ColorList.addColor(CRGBA(255, 255, 255, 255));
	storeColorList();
}

void CVegetableApperancePage::OnRemoveColor()
{
	_ColorList.removeColor();
	storeColorList();
}

void CVegetableApperancePage::OnDblClkColor()
{
	const int sel = _ColorList.GetCurSel();
	if (sel == LB_ERR)
		return;
	const CRGBA c = _ColorList.getValue(uint32(sel));
	CColorDialog dialog(RGB(c.R, c.G, c.B), CC_FULLOPEN, this);
	if (dialog.DoModal() != IDOK)
		return;
	const COLORREF chosen = dialog.GetColor();
	// The colour dialog knows no alpha, so a chosen colour is stored fully opaque.
	_ColorList.setSelectedColor(CRGBA(GetRValue(chosen), GetGValue(chosen), GetBValue(chosen), 255));
	storeColorList();
}

void CVegetableApperancePage::OnGetOtherList()
{
	if (!Vegetable || !VegetableDlg)
		return;
	CVegetableSelectDlg dialog(VegetableDlg);
	// The dialog can be accepted with no line chosen, which it reports as -1. That has to be
	// stopped before the cast to unsigned.
	if (dialog.DoModal() != IDOK || dialog.VegetableSelected < 0)
		return;
	const CVegetable* other = VegetableDlg->getVegetable(uint32(dialog.VegetableSelected));
	if (!other)
		return;
	// Copied by value, so the two vegetables share nothing afterwards and later edits to one leave
	// the other alone.
	const std::vector<CRGBAF> colors = other->ColorNoise.Gradients;
	Vegetable->ColorNoise.Gradients = colors;
	fillColorList();
	notify();
}

// Scale.
BEGIN_MESSAGE_MAP(CVegetableScalePage, CPropertyPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVegetableScalePage::CVegetableScalePage() : CVegetablePage(1096) {}

CVegetableScalePage::~CVegetableScalePage()
{
	destroyWidget(_ScaleXY);
	destroyWidget(_ScaleZ);
	destroyWidget(_FreqFactor);
}

BOOL CVegetableScalePage::OnInitDialog()
{
	CPropertyPage::OnInitDialog();
	_ScaleXY = makeNoiseEditor("Scale X/Y", {0.f, 1.f}, {0.f, 1.f}, 5, 10, this);
	_ScaleZ = makeNoiseEditor("Scale Z", {0.f, 1.f}, {0.f, 1.f}, 5, 140, this);
	_FreqFactor = new CDirectEditableRangeFloat("VEGET_BEND_FREQ_FACTOR", 0.f, 4.f, "FreqFactor");
	_FreqFactor->enableLowerBound(0.f, false);
	_FreqFactor->init(uint32(VXUI::fontPixelsX(15)), uint32(VXUI::fontPixelsY(295)), this);
	return TRUE;
}

void CVegetableScalePage::OnDestroy()
{
	destroyWidget(_ScaleXY);
	destroyWidget(_ScaleZ);
	destroyWidget(_FreqFactor);
	CPropertyPage::OnDestroy();
}

void CVegetableScalePage::editVegetable(CVegetable* v)
{
	Vegetable = v;
	if (!v || !m_hWnd)
		return;
	bindNoise(_ScaleXY, &v->ScaleXY, refresh());
	bindNoise(_ScaleZ, &v->ScaleZ, refresh());
	_FreqFactor->setFloat(&v->BendFrequencyFactor, refresh());
}

// Rotation.
BEGIN_MESSAGE_MAP(CVegetableRotatePage, CPropertyPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVegetableRotatePage::CVegetableRotatePage() : CVegetablePage(1098) {}

CVegetableRotatePage::~CVegetableRotatePage()
{
	for (CVegetableNoiseValueDlg*& r : _Rotate)
		destroyWidget(r);
}

BOOL CVegetableRotatePage::OnInitDialog()
{
	CPropertyPage::OnInitDialog();
	static const char* const titles[] = {"Rotate X", "Rotate Y", "Rotate Z"};
	for (int i = 0; i < 3; ++i)
		_Rotate[i] = makeNoiseEditor(titles[i], {-90.f, 90.f}, {-90.f, 90.f}, 5, 10 + 130 * i, this);
	return TRUE;
}

void CVegetableRotatePage::OnDestroy()
{
	for (CVegetableNoiseValueDlg*& r : _Rotate)
		destroyWidget(r);
	CPropertyPage::OnDestroy();
}

void CVegetableRotatePage::editVegetable(CVegetable* v)
{
	Vegetable = v;
	if (!v || !m_hWnd)
		return;
	bindNoise(_Rotate[0], &v->RotateX, refresh());
	bindNoise(_Rotate[1], &v->RotateY, refresh());
	bindNoise(_Rotate[2], &v->RotateZ, refresh());
}

// The editor's sheet -------------------------------------------------------------------------

void CVegetableDlg::createPages()
{
	_PropertySheet = new CPropertySheet();
	_DensityPage = new CVegetableDensityPage();
	_AppearancePage = new CVegetableApperancePage();
	_ScalePage = new CVegetableScalePage();
	_RotatePage = new CVegetableRotatePage();
	for (CVegetablePage* p :
	     std::initializer_list<CVegetablePage*>{_DensityPage, _AppearancePage, _ScalePage, _RotatePage})
	{
		// Set before the page gets a window, as refresh and notify reach the editor through this
		// pointer.
		p->VegetableDlg = this;
		_PropertySheet->AddPage(p);
	}
	// Right of the list's column (106 dialog units wide, or as wide as the font makes its
	// controls), in what the window's client leaves of 1000 x 570: a child shows no more of itself
	// than that.
	const int left =
	    std::max({160, dialogUnitsToPixelsX(108),
	              controlsRight(this, CRect(0, 0, dialogUnitsToPixelsX(108), INT_MAX)) + dialogUnitsToPixelsX(2)});
	_PropertySheet->Create(this, WS_CHILD | WS_VISIBLE, 0);
	CRect client;
	GetClientRect(&client);
	// With a client 900 wide and a left edge of 160, the sheet gets 740 instead of 1000.
	_PropertySheet->MoveWindow(left, 0, std::min(1000, client.Width() - left), std::min(570, client.Height()));
	// A property sheet creates a page's window only when the page is first activated. Visiting all
	// four gives each its controls, without which editVegetable would return early; the final 0
	// leaves the first page in front.
	for (int i : {0, 1, 2, 3, 0})
		_PropertySheet->SetActivePage(i);
}

void CVegetableDlg::destroyPages()
{
	// The windows are destroyed while all the objects still exist, so each page's OnDestroy can
	// release its editors. Only then are the pages and the sheet deleted. Cleared pointers make a
	// second call harmless.
	for (CVegetablePage* p :
	     std::initializer_list<CVegetablePage*>{_DensityPage, _AppearancePage, _ScalePage, _RotatePage})
		if (p && p->m_hWnd)
			p->DestroyWindow();
	if (_PropertySheet && _PropertySheet->m_hWnd)
		_PropertySheet->DestroyWindow();
	delete _DensityPage;
	delete _AppearancePage;
	delete _ScalePage;
	delete _RotatePage;
	delete _PropertySheet;
	_DensityPage = nullptr;
	_AppearancePage = nullptr;
	_ScalePage = nullptr;
	_RotatePage = nullptr;
	_PropertySheet = nullptr;
}

// Null stands for no selection: the sheet is hidden and control 1230 is shown in its place. The
// pages are filled before the sheet appears, so it does not show the former vegetable's values.
void CVegetableDlg::bindPagesToVegetable(CVegetable* vegetable)
{
	if (CWnd* text = GetDlgItem(1230))
		text->ShowWindow(vegetable ? SW_HIDE : SW_SHOW);
	for (CVegetablePage* p :
	     std::initializer_list<CVegetablePage*>{_DensityPage, _AppearancePage, _ScalePage, _RotatePage})
		if (p)
			p->editVegetable(vegetable);
	if (_PropertySheet && _PropertySheet->m_hWnd)
		_PropertySheet->ShowWindow(vegetable ? SW_SHOW : SW_HIDE);
}

} // namespace VXMI
