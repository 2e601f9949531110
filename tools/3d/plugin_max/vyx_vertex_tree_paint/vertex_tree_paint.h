// The vertex tree paint modifier: per node one colour record per mesh vertex (red the tree weight,
// green phase level 1, blue phase level 2), written into the vertex colours of the mesh, painted,
// filled and graded from its rollup.
#ifndef VX_VERTEX_TREE_PAINT_H
#define VX_VERTEX_TREE_PAINT_H

#include <vector>

#include "host/sdk.h"

constexpr Class_ID VERTEX_TREE_PAINT_CLASS_ID(0x40c7005e, 0x2a95082c);
constexpr int PAINT_MODE_ID = 82843;
// Scene chunks: the version of the modifier and of the local data, and the colour records.
constexpr USHORT VERSION_CHUNKID = 0x100, COLORLIST_CHUNKID = 0x120;
constexpr ChannelMask VERTEX_PAINT_USED = 247, VERTEX_PAINT_CHANGED = 131, VERTEX_PAINT_READIED = 135;

// One colour record: 0x00BBGGRR, red the weight, green phase 1, blue phase 2.
using ColorData = DWORD_t;

class VertexPaintData : public LocalModData
{
public:
	VertexPaintData() = default;
	explicit VertexPaintData(Mesh& m);
	~VertexPaintData() override;
	LocalModData* Clone() override;

	void SetCache(Mesh& m);
	void FreeCache();
	Mesh* GetMesh() { return mesh; }
	void SynchVerts(Mesh& m);
	void AllocColorData(int n);
	int GetNumColors() const { return numColors; }
	ColorData GetColor(int i) const;
	void PutColor(int i, ColorData c);
	// Moves one component of record i towards colour's by factor (0..1), truncated.
	void SetColor(int i, float factor, COLORREF c, int channel);
	const std::vector<std::pair<int, int>>& GetVertexFaces(int v) const;

	// Owned; the restore records move it in and out.
	ColorData* colordata = nullptr;
	int numColors = 0;

private:
	Mesh* mesh = nullptr;
	// Per vertex the (face, corner) pairs that use it, in face order.
	std::vector<std::vector<std::pair<int, int>>> faceLists;
};

class PaintMouseProc;
class PaintCommandMode;

class VertexPaint : public Modifier
{
public:
	VertexPaint();
	~VertexPaint() override;

	float bendPower = 0.f;
	ISpinnerControl* bendSpin = nullptr;
	ModContextList modContexts;
	INodeTab nodes;
	HWND hPaletteWnd[7] = {};
	float opacity = 1.f;
	ISpinnerControl* opacitySpin = nullptr;
	unsigned showEndResult : 1;
	int paintChannel = 0;
	bool resumePaint = false;

	void GetClassName(MSTR& s) override;
	Class_ID ClassID() override { return VERTEX_TREE_PAINT_CLASS_ID; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	void DeleteThis() override { delete this; }
	void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) override;
	void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override;
	int NumSubs() override { return 0; }
	Animatable* SubAnim(int) override { return nullptr; }
	MSTR SubAnimName(int) override { return ""; }
	int NumRefs() override { return 0; }
	RefTargetHandle GetReference(int) override { return nullptr; }
	void SetReference(int, RefTargetHandle) override {}
	IOResult Save(ISave* isave) override;
	IOResult Load(ILoad* iload) override;
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override
	{
		return REF_SUCCEED;
	}
	RefTargetHandle Clone(RemapDir&) override { return new VertexPaint; }
	CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
	const char* GetObjectName() override;
	BOOL ChangeTopology() { return FALSE; }
	Interval LocalValidity(TimeValue) override { return FOREVER; }
	ChannelMask ChannelsUsed() override { return VERTEX_PAINT_USED; }
	ChannelMask ChannelsChanged() override { return VERTEX_PAINT_CHANGED; }
	void NotifyInputChanged(const Interval& changeInt, PartID partID, RefMessage message, ModContext* mc) override;
	void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
	BOOL DependOnTopology(ModContext&) override { return TRUE; }
	Class_ID InputType() override { return triObjectClassID; }
	IOResult SaveLocalData(ISave* isave, LocalModData* ld) override;
	IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override;

	// Painting
	BOOL ActivatePaint(BOOL active, BOOL pick = FALSE);
	void FillChannel();
	void ApplyGradient();
	ModContext* FindModContext(INode* node);
	BOOL IsPaintNode(INode* node);
	// The paint colour: the rollup's paint swatch, else the remembered colour of the channel.
	COLORREF PaintColor();
	// Tells the dependents that the vertex colours changed.
	void NotifyColors();
	// Whether a face corner's vertex may change at the cached mesh's selection level.
	bool eligible(VertexPaintData& data, int face, int corner, bool skipHidden);

private:
	// Puts a restore record of every context's data in the hold, accepted under text.
	void holdAll(int textId);
};

// What the rollup and the painting share, for the life of the library.
struct CVertexPaintState
{
	Interface* ip = nullptr;
	VertexPaint* editMod = nullptr;
	HWND hParams = nullptr;
	ICustButton* paintButton = nullptr;
	ICustButton* pickButton = nullptr;
	IColorSwatch* tint = nullptr;
	IColorSwatch* gradient[2] = {nullptr, nullptr};
	COLORREF palette[9];
	COLORREF lastWeightColor;
	COLORREF lastPhaseColor = 0;
	BOOL lastShowEndResult = FALSE;
	HIMAGELIST images = nullptr;
	WNDPROC paletteProc = nullptr;
	CVertexPaintState();
};
CVertexPaintState& vertexPaintState();

// The paint mode and its mouse procedure.
class PaintMouseProc : public MouseCallBack
{
public:
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
	void PaintAt(HWND hwnd, IPoint2 m);
	void PickAt(HWND hwnd, IPoint2 m);
	void BeginStrokeHold();
	void AcceptStrokeHold();
	VertexPaint* Mod = nullptr;
	bool holdBegun = false;
	bool pickMode = false;
};

class PaintCommandMode : public CommandMode
{
public:
	int Class() override { return PICK_COMMAND; }
	int ID() override { return PAINT_MODE_ID; }
	MouseCallBack* MouseProc(int* numPoints) override
	{
		*numPoints = 2;
		return &Proc;
	}
	ChangeForegroundCallback* ChangeFGProc() override;
	BOOL ChangeFG(CommandMode*) override { return FALSE; }
	void EnterMode() override;
	void ExitMode() override;
	PaintMouseProc Proc;
	Interface* Ip = nullptr;
	VertexPaint* Mod = nullptr;
};
PaintCommandMode& paintMode();

// One node's colours before an operation, and after an undo.
class VertexPaintRestore : public RestoreObj
{
public:
	VertexPaintRestore(VertexPaintData* data, VertexPaint* mod);
	~VertexPaintRestore() override;
	void Restore(int isUndo) override;
	void Redo() override;
	int Size() override;

	VertexPaintData* pPaintData;
	VertexPaint* Mod;
	ColorData* undoColors = nullptr;
	int undoCount = 0;
	ColorData* redoColors = nullptr;
	int redoCount = 0;
};

// The module handle and strings of the library (one buffer, null when missing).
HINSTANCE vertexPaintModule();
const char* GetString(int id);
ClassDesc* GetVertexPaintDesc();
INT_PTR VertexPaintDlgProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

#endif
