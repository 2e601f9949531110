// The patch paint modifier: its per-node data over the patch modifiers' shared code, the modifier
// with its rollup and scene chunks, the paint command mode, the tile sets the palette offers and
// the host lights of the paint window.
#ifndef VX_PAINT_MOD_H
#define VX_PAINT_MOD_H

#include <vector>

#include "export_lightmap_light.h"
#include "paint_undo.h"
#include "patch_mod_data.h"
#include "vyx_patch_paint.h"

namespace VX3D
{
class CScene;
class CPointLightModel;
} // namespace VX3D

class PaintPatchMod;
class PaintPatchData;

constexpr Class_ID PAINTPATCH_CLASS_ID(0x0C49560F, 0x3C3D68E7);
// The paint command mode's id and the rollup's controls.
constexpr int CID_EPM_PAINT = 0x100D1;
constexpr int IDD_PAINT_PANEL = 200;
constexpr int IDC_PAINT_BUTTON = 1073, IDC_PAINT_MESHES = 1074, IDC_PAINT_PRELOAD = 1075;
// The paint window's settings under HKEY_CURRENT_USER.
constexpr const char* PAINT_SETTINGS_KEY = "Software\\Trenic\\Tarvo\\edit_patch";
// Chunks of the modifier and of a node's data.
constexpr USHORT PAINT_MESHES_CHUNK = 0x2002, PAINT_PRELOAD_CHUNK = 0x2003;
constexpr USHORT PAINT_FLAGS_CHUNK = 0x1015, PAINT_PATCH_CHUNK = 0x1140, PAINT_FPATCH_CHUNK = 0x4001,
                 PAINT_RESERVED_CHUNK = 0x4003, PAINT_PRELOAD_AT_CREATION_CHUNK = 0x4010,
                 PAINT_OLD_FLAGS_CHUNK = 0x1000, PAINT_CHANGE_CHUNK = 0x2070;

// The modifier's data on one node: the mesh it last stored, handed down in place of the input.
class PaintPatchData : public CPatchModData<PaintPatchMod, PaintPatchData>
{
public:
	explicit PaintPatchData(PaintPatchMod* mod);
	// Flags, stored meshes and the option at creation; no records, no cache.
	PaintPatchData(const PaintPatchData& o);
	LocalModData* Clone() override { return new PaintPatchData(*this); }

	void Apply(TimeValue t, FPO* patchOb, int);
	void RescaleWorldUnits(float f) override;
	IOResult Save(ISave* isave);
	IOResult Load(ILoad* iload);

	// Kept through the scene; nothing reads it.
	BYTE reserved = 0;
	bool preloadTilesAtCreation = false;
};

using PaintPatchTempData = CPatchModTempData<PaintPatchMod, PaintPatchData>;
using PatchRestore = CPatchModRestore<PaintPatchMod, PaintPatchData>;

// The foreground callback of the paint mode: the modifier redraws its nodes.
class PaintChangeFGObject : public ChangeForegroundCallback
{
public:
	explicit PaintChangeFGObject(ReferenceTarget* o) : obj(o) {}
	// Run when the mode comes to the foreground.
	void callback(TimeValue t, IObjParam*);
	ReferenceTarget* obj;
};

// The host command mode of painting: a viewport click starts a painting pass.
class EPM_PaintCMode : public CommandMode
{
public:
	EPM_PaintCMode(PaintPatchMod* mod, IObjParam* i);
	int Class() override { return MODIFY_COMMAND; }
	int SuperClass() override { return 0; }
	int ID() override { return CID_EPM_PAINT; }
	MouseCallBack* MouseProc(int* numPoints) override
	{
		*numPoints = 2;
		return &eproc;
	}
	ChangeForegroundCallback* ChangeFGProc() override { return &fgProc; }
	BOOL ChangeFG(CommandMode* oldMode) override { return !oldMode || oldMode->ChangeFGProc() != &fgProc; }
	void EnterMode() override;
	void ExitMode() override;
	// One painting pass, with the open rollup only: collects the painted meshes, builds their tile
	// graph, loads the tile bank, runs the paint window and writes the meshes back as one host
	// undo step "Patch change".
	void DoPaint();

	PaintChangeFGObject fgProc;
	EPM_PaintMouseProc eproc;
	PaintPatchMod* paintMod;
	// Clicks that started a pass.
	int doPaintCalls = 0;
};

class PaintPatchMod : public CPatchModifier<PaintPatchMod, PaintPatchData>
{
public:
	PaintPatchMod();
	~PaintPatchMod() override;

	// Module-wide state, shared by every instance (one is edited at a time).
	static IObjParam* ip;
	static HWND hRollup;
	static int rollupOpen;
	static EPM_PaintCMode* paintMode;
	static ChannelMask channelsChanged;
	// Tile and displacement brush size of the paint window, 0..2.
	static int brushSize;

	void GetClassName(MSTR& s) override { s = "VyxPatchPaintMod"; }
	Class_ID ClassID() override { return PAINTPATCH_CLASS_ID; }
	void DeleteThis() override { delete this; }
	void BeginEditParams(IObjParam* iop, ULONG flags, Animatable* prev) override;
	void EndEditParams(IObjParam* iop, ULONG flags, Animatable* next) override;
	int NumRefs() override { return 0; }
	RefTargetHandle GetReference(int) override { return nullptr; }
	void SetReference(int, RefTargetHandle) override {}
	IOResult Save(ISave* isave) override;
	IOResult Load(ILoad* iload) override;
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override
	{
		return REF_SUCCEED;
	}
	RefTargetHandle Clone(RemapDir& remap) override;
	int Display(TimeValue, INode*, ViewExp*, int, ModContext*) override { return 0; }
	void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box, ModContext*) override { box.Init(); }
	const char* GetObjectName() override { return "Vyx Patch Painter"; }
	ChannelMask ChannelsUsed() override { return 0x77; }
	ChannelMask ChannelsChanged() override { return channelsChanged; }
	void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
	Class_ID InputType() override { return FENWAPATCHOBJ_CLASS_ID; }

	// Run after an undo or redo of a cached mesh: nothing to refresh here.
	void patchRestored() {}

	bool includeMeshes = false;
	bool preloadTiles = false;
};

// Every visible instance of the painted object of each context whose data was not yet handled in
// this pass, with the meshes its cache holds at t.
void BuildMeshList(EPM_PaintMeshList& meshList, ModContextList& contexts, INodeTab& nodes, PaintPatchMod* mod,
                   TimeValue t);

// What a painting pass hands to its paint window.
struct EPM_PaintThreadData
{
	EPM_PaintMouseProc* eproc;
	PaintPatchMod* paintMod;
	VXMISC::CVector center;
	TimeValue time;
	EPM_PaintMeshList* meshes;
};
// The paint window of a pass (paintWindow); it deletes its record. Tests may put another.
extern void (*myThread)(EPM_PaintThreadData* data);
void paintWindow(EPM_PaintThreadData* data);

// The icons of the overlay, in this order.
enum TPaintIcon
{
	IconBrush0,
	IconBrush1,
	IconBrush2,
	Icon256,
	Icon128,
	IconGroup0,
	IconGroupAll = IconGroup0 + 12,
	IconLighting,
	IconLock,
	IconOriented,
	IconStateN,
	IconStateR,
	IconStateG,
	PaintIconCount
};
// The plug-in's cursor resources.
constexpr int IDC_PAINT_PICK = 192, IDC_PAINT_FILL = 193, IDC_PAINT_ZOUILLE = 194, IDC_PAINT_GETSTATE = 195;

// The interface resources of one painting pass; the palettes go to the window state.
struct CPaintInterface
{
	VXMISC::CSmartPtr<VX3D::ITexture> Icons[PaintIconCount];
	HCURSOR CursorGetState = nullptr, CursorPick = nullptr, CursorFill = nullptr, CursorZouille = nullptr;
	CPaintUndo undo;
};
// Builds the resources for the bank and loads the registry settings; releasing saves them.
void createPaintInterface(const VX3D::CTileBank& bank);
void releasePaintInterface();
CPaintInterface* paintInterface();
// The colours, opacities and hardnesses under "Software\Trenic\Tarvo\edit_patch".
void loadPaintSettings();
void savePaintSettings();

// The rollup's dialog procedure.
INT_PTR PaintDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);

// The descriptor of the modifier's class.
class PaintPatchClassDesc : public ClassDesc
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL = FALSE) override { return new PaintPatchMod; }
	const char* ClassName() override { return "Vyx Painter"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return PAINTPATCH_CLASS_ID; }
	const char* Category() override { return "Vyx Tools"; }
	HINSTANCE HInstance() override;
};
ClassDesc* GetPaintPatchModDesc();
// The library's module handle (the registered resources before the host attaches it).
HINSTANCE paintModule();

// The tile sets the palette offers: those of one land of the bank, or every set.
class CTileSetSelection
{
public:
	void setSelection(int land, const VX3D::CTileBank& bank);
	// The bank tile set of entry i, -1 outside the selection.
	int getTileSet(int i) const;
	bool isSelected(int tileSet) const;
	int size() const { return int(_TileSet.size()); }

private:
	std::vector<VXMISC::sint32> _TileSet;
};
extern CTileSetSelection TileSetSelection;

// The host lights shown in the paint window, as point lights of its scene.
class CPaintLight
{
public:
	// The exportable lights of node and below, directional ones left out; a null node empties the
	// list and starts at the scene root.
	void build(Interface* ip, INode* node = nullptr);
	// One point light model per light (the models made are returned); the landscape opens to
	// dynamic lights.
	std::vector<VX3D::CPointLightModel*> setup(VX3D::CLandscape& landscape, VX3D::CScene& scene);
	const std::vector<SExportLight>& lights() const { return _Lights; }

private:
	std::vector<SExportLight> _Lights;
};

#endif
