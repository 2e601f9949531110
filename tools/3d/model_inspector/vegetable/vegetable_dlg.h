// The vegetable editor: an ordered list of vegetables, saved as a vegetable set (.vegetset) or one
// by one (.vegetdesc), edited on the property pages and shown on the viewer's test landscape.
#ifndef VX_MI_VEGETABLE_DLG_H
#define VX_MI_VEGETABLE_DLG_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/framework.h"
#include "vyx/3d/tile_vegetable_desc.h"
#include "vyx/3d/vegetable.h"
#include "vyx/misc/file.h"
#include "tool_window.h"

namespace VXMI
{

class CVegetableDlg;
class CVegetableWindDlg;
class CVegetableDensityPage;
class CVegetableApperancePage;
class CVegetableScalePage;
class CVegetableRotatePage;

// What the pages call after each change they make to a vegetable.
class IVegetableRefresh
{
public:
	virtual void onVegetableEdited() = 0;

protected:
	~IVegetableRefresh() = default;
};

// One line of the editor's list.
struct CVegetableEntry
{
	// The vegetable, owned; its address stays while the entry lives (the pages keep it).
	std::unique_ptr<VX3D::CVegetable> Veget;
	std::string Label = "<default>";
	bool Shown = true;

	void initDefaultVegetable();
	void initVegetable(const VX3D::CVegetable& vegetable);
	void updateLabel();
	void deleteVeget();
};

// The editor's defaults for a new vegetable.
void initDefaultVegetable(VX3D::CVegetable& vegetable);
// "<default>" without a mesh, else the mesh cut before ".veget" and " - %dm".
std::string vegetableLabel(const VX3D::CVegetable& vegetable);
// The Abs and Rand of the three rotations: degrees to radians and back.
void vegetableRotationsToRadians(VX3D::CVegetable& vegetable);
void vegetableRotationsToDegrees(VX3D::CVegetable& vegetable);
// The files, written through a temporary file (the old file stays on failure); reads throw the
// stream's exceptions, the read object untouched on failure.
void saveVegetableDesc(const VX3D::CVegetable& vegetable, const std::string& path);
void loadVegetableDesc(const std::string& path, VX3D::CVegetable& vegetable);
void saveVegetableSet(const VX3D::CTileVegetableDesc& set, const std::string& path);
void loadVegetableSet(const std::string& path, VX3D::CTileVegetableDesc& set);

// The list box: its lines drawn by itself (hidden vegetables grey), its right-button menu.
class CVegetableListBox : public CListBox
{
public:
	CVegetableDlg* VegetableDlg = nullptr;
	void DrawItem(LPDRAWITEMSTRUCT item) override;
	void OnRButtonDown(UINT flags, CPoint point);
	BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
	DECLARE_MESSAGE_MAP()
};

class CVegetableDlg : public CToolWindow, public IVegetableRefresh
{
public:
	CVegetableDlg(CModelInspector* objView, CMainFrame* frame);
	~CVegetableDlg() override;
	CModelInspector* ObjView;

	// For the pages.
	void onVegetableEdited() override;
	VXMISC::uint32 vegetableCount() const { return VXMISC::uint32(_Vegetables.size()); }
	std::string getVegetableName(VXMISC::uint32 id) const;
	VX3D::CVegetable* getVegetable(VXMISC::uint32 id) const;
	void renameSelectedEntry();
	void bindPagesToVegetable(VX3D::CVegetable* vegetable);

	// The entries, in list order.
	const std::vector<CVegetableEntry>& entries() const { return _Vegetables; }
	bool isShown(VXMISC::uint32 id) const { return id >= _Vegetables.size() || _Vegetables[id].Shown; }
	void setShown(VXMISC::uint32 id, bool shown);
	void swapShown(VXMISC::uint32 id);
	void setShownAll(bool shown);
	const std::string& getLastVegetSetName() const { return _LastVegetSetName; }
	// The set the landscape would get (shown vegetables with a mesh, in radians).
	void buildVegetableSet(VX3D::CTileVegetableDesc& set, bool shownOnly) const;
	// Appends a set's vegetables (in degrees) to the list.
	void appendVegetableSet(const VX3D::CTileVegetableDesc& set);
	void refreshVegetableDisplay();
	// Whether Save Set would write another set than the one Load Set or Save Set last matched.
	bool isModified() const;
	// Before the list is replaced or the viewer closes with vegetables not saved as a set: save,
	// discard or cancel. False keeps the list (cancelled, or a save that failed or whose dialog was
	// cancelled).
	bool askToSaveBeforeClose();
	CVegetableWindDlg* getWindDlg() const { return _WindDlg; }
	CPropertySheet* getPropertySheet() const { return _PropertySheet; }
	CVegetableDensityPage* getDensityPage() const { return _DensityPage; }
	CVegetableApperancePage* getAppearancePage() const { return _AppearancePage; }
	CVegetableScalePage* getScalePage() const { return _ScalePage; }
	CVegetableRotatePage* getRotatePage() const { return _RotatePage; }

	BOOL OnInitDialog() override;
	void OnDestroy();
	void OnSelChangeList();
	void OnAdd();
	void OnInsert();
	void OnRemove();
	void OnClear();
	void OnCopy();
	void OnLoadDesc();
	void OnSaveDesc();
	void OnLoadSet();
	void OnAppendSet();
	void OnSaveSet();
	void OnShowLandscape();
	void OnAutomaticRefresh();
	void OnSnapToGround();
	void OnDisplayVegetables();
	void OnRefreshView();
	void OnSetupWind();
	DECLARE_MESSAGE_MAP()

private:
	void createPages();
	void destroyPages();
	void clearVegetables();
	bool readVegetableSet(VX3D::CTileVegetableDesc& set, const char* title);
	// The open file dialog, then the reader, each failure in its box: the path read, or nothing.
	std::optional<std::string> loadThroughDialog(const char* extension, const char* initial, const char* title,
	                                             const std::function<void(VXMISC::CIFile&)>& read);
	// The save file dialog, then the writer, each failure in its box: whether it was written.
	bool saveThroughDialog(const char* extension, const std::string& initial, const char* filter, const char* title,
	                       const std::function<void(VXMISC::COFile&)>& write);
	bool saveSet();
	// The bytes of the set the list makes, as Save Set writes it.
	std::vector<VXMISC::uint8> setBytes() const;
	// Those of a set already made.
	static std::vector<VXMISC::uint8> setBytes(VX3D::CTileVegetableDesc& set);
	int selection() const;
	bool checked(int id) const { return IsDlgButtonChecked(id) != 0; }

	CVegetableListBox _List;
	std::vector<CVegetableEntry> _Vegetables;
	std::string _LastVegetSetName = "*.vegetset";
	std::vector<VXMISC::uint8> _SavedSet;
	CPropertySheet* _PropertySheet = nullptr;
	CVegetableDensityPage* _DensityPage = nullptr;
	CVegetableApperancePage* _AppearancePage = nullptr;
	CVegetableScalePage* _ScalePage = nullptr;
	CVegetableRotatePage* _RotatePage = nullptr;
	CVegetableWindDlg* _WindDlg = nullptr;
};

// "Copy settings from a Vegetable": a source line and, optionally, the groups to copy.
class CVegetableCopyDlg : public CDialog
{
public:
	explicit CVegetableCopyDlg(CVegetableDlg* editor);
	// The chosen line, -1 for none.
	int VegetableSelected = -1;
	// The check boxes, kept for as long as the library is loaded.
	struct CChoices
	{
		int SubsetCopy = 0;
		int Mesh = 0, Distance = 0, Density = 0, MaxDensity = 0, AngleSetup = 0;
		int BendPhase = 0, BendFactor = 0, ColorNoise = 0, ColorSetup = 0;
		int ScaleXY = 0, ScaleZ = 0, RotateX = 0, RotateY = 0, RotateZ = 0;
	};
	static CChoices Choices;
	// What the choices copy from source into target.
	static void copyVegetable(const CChoices& choices, const VX3D::CVegetable& source, VX3D::CVegetable& target);

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnOK() override;
	void OnDestroy();
	void OnDblClk();
	void OnSubsetCopy();
	void OnGroup(UINT id);
	DECLARE_MESSAGE_MAP()

private:
	void enableChecks();
	CVegetableDlg* _Editor;
	CChoices _Choices;
};

// "Select Another Vegetable": a line of the editor's list, -1 for none.
class CVegetableSelectDlg : public CDialog
{
public:
	explicit CVegetableSelectDlg(CVegetableDlg* editor);
	int VegetableSelected = -1;
	BOOL OnInitDialog() override;
	void OnOK() override;
	void OnDblClk();
	DECLARE_MESSAGE_MAP()

private:
	CVegetableDlg* _Editor;
};

// The vegetables' wind: power, bend start and frequency on three sliders of 0..1000.
class CVegetableWindDlg : public CDialog
{
public:
	CVegetableWindDlg(CModelInspector* viewer, CWnd* parent);
	CModelInspector* ObjView;
	// The labels and sliders from the viewer's values.
	void updateView();
	BOOL OnInitDialog() override;
	void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
	void OnReleased(NMHDR* header, LRESULT* result);
	void OnCloseButton();
	void OnOK() override {}
	void OnCancel() override { ShowWindow(SW_HIDE); }
	DECLARE_MESSAGE_MAP()

private:
	void applyPosition(int sliderId, int position);
};

} // namespace VXMI

#endif
