// The vegetable editor's four property pages and their widgets: the noise-value editor with its
// scaling slider, the direct float range editor and the colour swatch list.
#ifndef VX_MI_VEGETABLE_PAGES_H
#define VX_MI_VEGETABLE_PAGES_H

#include <string>
#include <vector>

#include "editable_range.h"
#include "ui/framework.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/rgba.h"
#include "value_wrapper.h"

namespace VX3D
{
class CVegetable;
}

namespace VXMI
{

class CVegetableDlg;
class IVegetableRefresh;

// A range editor of one float, written directly, with a label on its left.
class CDirectEditableRangeFloat : public CEditableRangeT<float>
{
public:
	CDirectEditableRangeFloat(const std::string& id, float defaultMin, float defaultMax, const std::string& label);
	~CDirectEditableRangeFloat() override;
	// The editor 60 pixels right of (x, y), its label before it.
	void init(VXMISC::uint32 x, VXMISC::uint32 y, CWnd* parent) override;
	// Reads and writes *value, telling refresh after each write.
	void setFloat(float* value, IVegetableRefresh* refresh);

	class CDirectFloatWrapper : public IPSWrapper<float>
	{
	public:
		float* Value = nullptr;
		IVegetableRefresh* Refresh = nullptr;
		float get() const override { return Value ? *Value : 0.f; }
		void set(const float& value) override;
	};

private:
	std::string _Label;
	CStatic _StaticText;
	CDirectFloatWrapper _Wrapper;
};

// One noise value (Abs, Rand, Frequency), with a slider that scales Abs and Rand from a third to
// three times while it is dragged.
class CVegetableNoiseValueDlg : public CEditAttribDlg
{
public:
	explicit CVegetableNoiseValueDlg(const std::string& title);
	~CVegetableNoiseValueDlg() override;
	void setAbsRange(float min, float max) { _AbsRange = {min, max}; }
	void setRandRange(float min, float max) { _RandRange = {min, max}; }
	void setFrequencyRange(float min, float max) { _FreqRange = {min, max}; }
	void placeAt(int x, int y, CWnd* parent);
	void init(VXMISC::uint32 x, VXMISC::uint32 y, CWnd* parent) override { placeAt(int(x), int(y), parent); }
	void bindNoiseValue(VXMISC::CNoiseValue* value, IVegetableRefresh* refresh);
	void enableWindow(bool enabled) override;
	// The scale of a slider position: 1 near the middle, 3 at the top, a third at the bottom.
	static float scaleFactor(int position);
	CDirectEditableRangeFloat* absEditor() const { return _Abs; }
	CDirectEditableRangeFloat* randEditor() const { return _Rand; }
	CDirectEditableRangeFloat* frequencyEditor() const { return _Freq; }

	BOOL OnInitDialog() override;
	void OnDestroy();
	void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleasedSlider(NMHDR* header, LRESULT* result);
	DECLARE_MESSAGE_MAP()

private:
	void applyScale(int position);
	std::string _Title;
	std::pair<float, float> _AbsRange{0.f, 1.f}, _RandRange{0.f, 1.f}, _FreqRange{0.f, 1.f};
	CDirectEditableRangeFloat* _Abs = nullptr;
	CDirectEditableRangeFloat* _Rand = nullptr;
	CDirectEditableRangeFloat* _Freq = nullptr;
	VXMISC::CNoiseValue* _Value = nullptr;
	IVegetableRefresh* _Refresh = nullptr;
	bool _Dragging = false;
	float _AbsAtStart = 0.f, _RandAtStart = 0.f;
};

// A list of colour swatches, one item per colour.
class CVegetableListColor : public CListBox
{
public:
	void setItemSizes(int columnWidth, int itemHeight, int swatchWidth, int swatchHeight);
	void addColor(VXMISC::CRGBA color);
	void insertColor(VXMISC::CRGBA color);
	void removeColor();
	void setSelectedColor(VXMISC::CRGBA color);
	void resetColors();
	VXMISC::uint32 getCount() const { return VXMISC::uint32(_Colors.size()); }
	VXMISC::CRGBA getValue(VXMISC::uint32 id) const;
	void DrawItem(LPDRAWITEMSTRUCT item) override;
	void MeasureItem(LPMEASUREITEMSTRUCT item) override;
	int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }

private:
	std::vector<VXMISC::CRGBA> _Colors;
	int _ColumnWidth = 28, _ItemHeight = 28, _SwatchWidth = 18, _SwatchHeight = 18;
};

// What every page has: the editor and the bound vegetable.
class CVegetablePage : public CPropertyPage
{
public:
	using CPropertyPage::CPropertyPage;
	CVegetableDlg* VegetableDlg = nullptr;
	VX3D::CVegetable* Vegetable = nullptr;
	virtual void editVegetable(VX3D::CVegetable* vegetable) = 0;

protected:
	IVegetableRefresh* refresh() const;
	void notify() const;
};

class CVegetableDensityPage : public CVegetablePage
{
public:
	CVegetableDensityPage();
	~CVegetableDensityPage() override;
	void editVegetable(VX3D::CVegetable* vegetable) override;
	CVegetableNoiseValueDlg* densityEditor() const { return _Density; }
	CDirectEditableRangeFloat* maxDensityEditor() const { return _MaxDensity; }
	float getRememberedMaxDensity() const { return _LastMaxDensity; }

	BOOL OnInitDialog() override;
	void OnDestroy();
	void OnBrowse();
	void OnDistance();
	void OnMaxDensityEnabled();
	void OnFloor();
	void OnCeiling();
	void OnWall();
	void OnReleasedAngle(NMHDR* header, LRESULT* result);
	void OnKillFocusAngleMin();
	void OnKillFocusAngleMax();
	void OnChangeAngleMin();
	void OnChangeAngleMax();
	DECLARE_MESSAGE_MAP()

private:
	void enableAngleControls(int mode);
	void showAngle(int sliderId, int editId, float sine);
	void showAngleMin();
	void showAngleMax();
	// The edit's text as degrees (0 when not a number), clamped.
	float editAngle(int editId);
	void applyAngleMin(float sine);
	void applyAngleMax(float sine);
	void applyEdit(int editId);
	CVegetableNoiseValueDlg* _Density = nullptr;
	CDirectEditableRangeFloat* _MaxDensity = nullptr;
	float _LastMaxDensity = 50.f;
	float _Dummy = 0.f;
	bool _Writing = false;
};

class CVegetableApperancePage : public CVegetablePage
{
public:
	CVegetableApperancePage();
	~CVegetableApperancePage() override;
	void editVegetable(VX3D::CVegetable* vegetable) override;
	CVegetableListColor& colorList() { return _ColorList; }

	BOOL OnInitDialog() override;
	void OnDestroy();
	void OnAddColor();
	void OnInsertColor();
	void OnRemoveColor();
	void OnDblClkColor();
	void OnGetOtherList();
	DECLARE_MESSAGE_MAP()

private:
	void fillColorList();
	void storeColorList();
	CVegetableNoiseValueDlg* _BendPhase = nullptr;
	CVegetableNoiseValueDlg* _BendFactor = nullptr;
	CVegetableNoiseValueDlg* _ColorNoise = nullptr;
	CVegetableListColor _ColorList;
};

class CVegetableScalePage : public CVegetablePage
{
public:
	CVegetableScalePage();
	~CVegetableScalePage() override;
	void editVegetable(VX3D::CVegetable* vegetable) override;
	BOOL OnInitDialog() override;
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	CVegetableNoiseValueDlg* _ScaleXY = nullptr;
	CVegetableNoiseValueDlg* _ScaleZ = nullptr;
	CDirectEditableRangeFloat* _FreqFactor = nullptr;
};

class CVegetableRotatePage : public CVegetablePage
{
public:
	CVegetableRotatePage();
	~CVegetableRotatePage() override;
	void editVegetable(VX3D::CVegetable* vegetable) override;
	BOOL OnInitDialog() override;
	void OnDestroy();
	DECLARE_MESSAGE_MAP()

private:
	CVegetableNoiseValueDlg* _Rotate[3] = {};
};

} // namespace VXMI

#endif
