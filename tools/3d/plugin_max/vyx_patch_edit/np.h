// The patch edit modifier of the landscape tools: the modifier, its per-node data with the vertex
// map that ties the edited mesh to its input, its undo records and the change records of older
// scenes.
#ifndef VX_PATCH_EDIT_NP_H
#define VX_PATCH_EDIT_NP_H

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fpo.h"
#include "host/sdk.h"
#include "patch_mod_data.h"
#include "resource.h"

class EditPatchMod;
class EditPatchData;

constexpr Class_ID EDIT_PATCH_CLASS_ID(0x4dd14a3c, 0x4ac23c0c);
// Sub-object levels.
constexpr int EP_OBJECT = 0, EP_VERTEX = 1, EP_EDGE = 2, EP_PATCH = 3, EP_TILE = 4;
// Ids of the modifier's own command modes.
constexpr int CID_EP_BIND = 0x100CA, CID_EP_EXTRUDE = 0x100CB, CID_EP_BEVEL = 0x100CC;

// The plug-in's library handle and strings (null while a string is missing).
HINSTANCE hInstance();
const char* GetString(int id);
// A string of the table, or the fallback while it is missing.
inline TSTR text(int id, const char* fallback)
{
	const char* s = GetString(id);
	return s ? s : fallback;
}

// One vertex or vector of the input: where it lives in the edited mesh, its last input position
// and the offset the edits added.
struct PatchVertexMapEntry
{
	VXMISC::sint32 baseStored = 0;
	VXMISC::sint32 index = 0; // -1: gone from the edited mesh
	Point3 base, delta;
	bool operator==(const PatchVertexMapEntry& o) const = default;
};

class PatchVertexMap
{
public:
	void Build(const PatchMesh& incoming);
	void RecordTopologyTags(PatchMesh& edited) const;
	void UpdateMapping(const PatchMesh& edited);
	void RecomputeDeltas(const PatchMesh& edited);
	void UpdateAndApplyDeltas(const PatchMesh& incoming, PatchMesh& edited);
	void RescaleWorldUnits(float factor);
	void Clear();
	IOResult Save(ISave* isave) const;
	IOResult Load(ILoad* iload);
	bool operator==(const PatchVertexMap& o) const = default;

	std::vector<PatchVertexMapEntry> verts, vecs;
};

// Position deltas of the vertices and vectors of a mesh, and flips of the vertices' flags.
class PatchVertexDelta
{
public:
	void SetSize(const PatchMesh& patch, BOOL emptyFirst = FALSE);
	void Zero();
	void Capture(const PatchMesh& patch, BOOL takePositions);
	void Apply(PatchMesh& patch);
	void ApplyVectors(PatchMesh& patch, int keptVector);
	BOOL IsCompatible(const PatchMesh& patch) const;
	IOResult Load(ILoad* iload);
	bool operator==(const PatchVertexDelta& o) const = default;

	std::vector<Point3> vtx, vec;
	std::vector<VXMISC::sint32> flip;
};

// The change records of older scenes, by their chunk ids.
enum : USHORT
{
	CLEARVERTSELRECORD_CHUNK = 0x2000,
	SETVERTSELRECORD_CHUNK = 0x2001,
	INVERTVERTSELRECORD_CHUNK = 0x2002,
	CLEAREDGESELRECORD_CHUNK = 0x2005,
	SETEDGESELRECORD_CHUNK = 0x2006,
	INVERTEDGESELRECORD_CHUNK = 0x2007,
	CLEARPATCHSELRECORD_CHUNK = 0x2010,
	SETPATCHSELRECORD_CHUNK = 0x2011,
	INVERTPATCHSELRECORD_CHUNK = 0x2012,
	VERTSELRECORD_CHUNK = 0x2020,
	EDGESELRECORD_CHUNK = 0x2025,
	PATCHSELRECORD_CHUNK = 0x2030,
	VERTMOVERECORD_CHUNK = 0x2040,
	PATCHDELETERECORD_CHUNK = 0x2050,
	VERTDELETERECORD_CHUNK = 0x2060,
	PATCHCHANGERECORD_CHUNK = 0x2070,
	VERTCHANGERECORD_CHUNK = 0x2080,
	PATCHADDRECORD_CHUNK = 0x2090,
	EDGESUBDIVIDERECORD_CHUNK = 0x20A0,
	PATCHSUBDIVIDERECORD_CHUNK = 0x20B0,
	VERTWELDRECORD_CHUNK = 0x20C0,
	ATTACHRECORD_CHUNK = 0x20D0,
	PATCHDETACHRECORD_CHUNK = 0x20E0,
	PATCHMTLRECORD_CHUNK = 0x20F0,
};
// A new, empty record of a chunk id; null for any other id.
PModRecord* newRecordOfChunk(USHORT id);

// Clearing, setting or inverting a whole selection (0 vertices, 1 edges, 2 patches).
class PSelAllRecord : public PModRecord
{
public:
	enum EOp
	{
		ClearAll,
		SetAll,
		InvertAll
	};
	PSelAllRecord(int what, EOp op) : What(what), Op(op) {}
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	int What;
	EOp Op;
	BitArray sel; // before the change
};

// A stored selection (0 vertices, 1 edges, 2 patches).
class PSelRecord : public PModRecord
{
public:
	explicit PSelRecord(int what) : What(what) {}
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	int What;
	BitArray oldSel, newSel;
};

class PVertMoveRecord : public PModRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	PatchVertexDelta delta;
};

// The records whose replay keeps a copy of the mesh with reRecord.
class PMeshKeepingRecord : public PModRecord
{
protected:
	void keep(PatchMesh* patch, FPatchMesh* fpatch);
	PatchMesh oldPatch;
	FPatchMesh oldFPatch;
};

class PatchDeleteRecord : public PMeshKeepingRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override { return loadRecordWithoutFields(iload); }
};

class PVertDeleteRecord : public PMeshKeepingRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override { return loadRecordWithoutFields(iload); }
};

class PVertChangeRecord : public PMeshKeepingRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	int index = -1, type = 0;
};

class PatchAddRecord : public PMeshKeepingRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	int type = PATCH_QUAD;
	BOOL postWeld = FALSE;
};

// Edge (patches false) or patch subdivision.
class PSubdivideRecord : public PMeshKeepingRecord
{
public:
	explicit PSubdivideRecord(bool patches) : Patches(patches) {}
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	bool Patches;
	BOOL propagate = FALSE;
};

class PVertWeldRecord : public PMeshKeepingRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	float thresh = 0;
};

class PAttachRecord : public PModRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	PatchMesh attPatch;
	int oldPatchCount = 0, mtlOffset = 0;
};

class PatchDetachRecord : public PMeshKeepingRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	int copy = 0;
};

class PatchMtlRecord : public PModRecord
{
public:
	BOOL Redo(PatchMesh* patch, FPatchMesh* fpatch, int reRecord) override;
	IOResult Load(ILoad* iload) override;
	MtlID index = 0;
};

// The plug-in's own hit kind beside the host's (PATCH_HIT_*): a tile.
constexpr int PATCH_HIT_TILE = 5;

// Transform procedures of sub-object moves.
class XFormProc
{
public:
	virtual ~XFormProc() = default;
	virtual Point3 proc(Point3& p, Matrix3& tm, Matrix3& itm) = 0;
	virtual void SetMat(Matrix3&) {}
};
class MoveXForm : public XFormProc
{
public:
	explicit MoveXForm(const Point3& p) : move(p) {}
	Point3 proc(Point3& p, Matrix3&, Matrix3&) override { return p + tp; }
	void SetMat(Matrix3& tm) override { tp = VectorTransform(Inverse(tm), move); }
	Point3 move, tp;
};
class RotateXForm : public XFormProc
{
public:
	explicit RotateXForm(const Quat& q) { q.MakeMatrix(rot); }
	Point3 proc(Point3& p, Matrix3&, Matrix3& itm) override { return (p * tm) * itm; }
	void SetMat(Matrix3& mat) override { tm = mat * rot; }
	Matrix3 rot, tm;
};
class ScaleXForm : public XFormProc
{
public:
	explicit ScaleXForm(const Point3& s) : scale(ScaleMatrix(s)) {}
	Point3 proc(Point3& p, Matrix3&, Matrix3& itm) override { return (p * tm) * itm; }
	void SetMat(Matrix3& mat) override { tm = mat * scale; }
	Matrix3 scale, tm;
};

// The modifier's own command modes: the Geometry rollup's button shows pressed while one is
// current.
class EPM_CommandMode : public CommandMode, public MouseCallBack
{
public:
	EPM_CommandMode(EditPatchMod* mod, IObjParam* ip, int id, int button) : pobj(mod), ip(ip), _Id(id), _Button(button)
	{
	}
	int Class() override { return MODIFY_COMMAND; }
	int SuperClass() override { return 0; }
	int ID() override { return _Id; }
	MouseCallBack* MouseProc(int* numPoints) override
	{
		if (numPoints)
			*numPoints = 2;
		return this;
	}
	ChangeForegroundCallback* ChangeFGProc() override { return &fgProc; }
	BOOL ChangeFG(CommandMode* oldMode) override { return oldMode->ChangeFGProc() != &fgProc; }
	void EnterMode() override { showButton(TRUE); }
	void ExitMode() override { showButton(FALSE); }
	ChangeFGObject fgProc;
	EditPatchMod* pobj;
	IObjParam* ip;

protected:
	void showButton(BOOL pressed);

private:
	int _Id, _Button;
};
// The bind mode: a click on a vertex, a dotted line to an edge, a click on the edge.
class EPM_BindCMode : public EPM_CommandMode
{
public:
	EPM_BindCMode(EditPatchMod* mod, IObjParam* ip) : EPM_CommandMode(mod, ip, CID_EP_BIND, IDC_BIND) {}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
	PatchMesh* patch = nullptr; // the mesh of the first click's vertex
	CVertexEdgeTable table;
	// The picked vertex and edge, the line's anchor and end.
	static int bindVertex, bindEdge;
	static IPoint2 anchor, lineEnd;

private:
	int hitTest(HWND hwnd, IPoint2 m, int level);
	void drawLine(HWND hwnd);
	int check(int& v0, int& v1, int& v2, int& v3);
};
// A vertical drag of the mouse as an amount: up positive, down negative.
float DragAmount(ViewExp* vpt, IPoint2 press, IPoint2 m);
// The viewport procedures of an extrusion (press, drag, release) and of a bevel (press, drag the
// extrusion, click, drag the outline, click).
class EPM_ExtrudeMouseProc : public MouseCallBack
{
public:
	EPM_ExtrudeMouseProc(EditPatchMod* mod, IObjParam* ip) : pobj(mod), ip(ip) {}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
	EditPatchMod* pobj;
	IObjParam* ip;
	IPoint2 om;
};
class EPM_BevelMouseProc : public MouseCallBack
{
public:
	EPM_BevelMouseProc(EditPatchMod* mod, IObjParam* ip) : pobj(mod), ip(ip) {}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;
	EditPatchMod* pobj;
	IObjParam* ip;
	IPoint2 om;
};
// The host's selection processor around them: a press over the selection drives the procedure,
// another press selects.
class EPM_ExtrudeSelectionProcessor : public GenModSelectionProcessor
{
public:
	EPM_ExtrudeSelectionProcessor(EPM_ExtrudeMouseProc* mc, EditPatchMod* mod, IObjParam* ip);
	HCURSOR GetTransformCursor() override;
};
class EPM_BevelSelectionProcessor : public GenModSelectionProcessor
{
public:
	EPM_BevelSelectionProcessor(EPM_BevelMouseProc* mc, EditPatchMod* mod, IObjParam* ip);
	HCURSOR GetTransformCursor() override;
};
class EPM_ExtrudeCMode : public EPM_CommandMode
{
public:
	EPM_ExtrudeCMode(EditPatchMod* mod, IObjParam* ip)
	    : EPM_CommandMode(mod, ip, CID_EP_EXTRUDE, IDC_EP_EXTRUDE), eproc(mod, ip), mouseProc(&eproc, mod, ip)
	{
	}
	MouseCallBack* MouseProc(int* numPoints) override
	{
		if (numPoints)
			*numPoints = 2;
		return &mouseProc;
	}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override
	{
		return mouseProc.proc(hwnd, msg, point, flags, m);
	}
	void ExitMode() override;
	EPM_ExtrudeMouseProc eproc;
	EPM_ExtrudeSelectionProcessor mouseProc;
};
class EPM_BevelCMode : public EPM_CommandMode
{
public:
	EPM_BevelCMode(EditPatchMod* mod, IObjParam* ip)
	    : EPM_CommandMode(mod, ip, CID_EP_BEVEL, IDC_EP_BEVEL), eproc(mod, ip), mouseProc(&eproc, mod, ip)
	{
	}
	MouseCallBack* MouseProc(int* numPoints) override
	{
		if (numPoints)
			*numPoints = 3;
		return &mouseProc;
	}
	int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override
	{
		return mouseProc.proc(hwnd, msg, point, flags, m);
	}
	void ExitMode() override;
	EPM_BevelMouseProc eproc;
	EPM_BevelSelectionProcessor mouseProc;
};

// Selection helpers: hidden elements out of a level's selection; a selection set to a named set
// keeping its own size; equal sizes and bits.
void DeselectHidden(int level, PatchMesh& patch);
void CopySetKeepSize(BitArray& selection, const BitArray& set);
bool SameBits(const BitArray& a, const BitArray& b);

// Removal of patches and vertices: the patches of patchSet, the vertices of vertexSet and what no
// kept patch uses any more (added to vertexSet). No vertex of vertexSet may be a corner of a kept
// patch.
void DeleteMeshParts(PatchMesh* patch, FPatchMesh* userData, BitArray& vertexSet, BitArray& patchSet);
void DeleteSelectedPatches(PatchMesh* patch, FPatchMesh* userData);
void DeleteSelectedVertices(PatchMesh* patch, FPatchMesh* userData);
// The handles of the selected vertices back on their tangent planes, a third along their edges.
void ResetVertexHandles(PatchMesh* patch);

// Splits the selected edges (level 0) or patches (level 1) at their middle; with propagate the
// split spreads until the mesh has no seam. The user data follows.
void SubdivideSelected(int level, BOOL propagate, PatchMesh* patch, FPatchMesh* fpatch);
// The split points: of patch p's edge from corner i through vectors j, k to corner l at t (the
// outputs get the four inner points of the two halves); of a row of the control net at one half;
// of a triangle's corner and centre pieces; the cubic vectors of a quartic edge Q0..Q4.
Point3 PatchEdgeSplit(PatchMesh* patch, int p, float t, int i, int j, int k, int l, Point3* o0 = nullptr,
                      Point3* o1 = nullptr, Point3* o2 = nullptr, Point3* o3 = nullptr);
Point3 SplitPatchRow(PatchMesh* patch, int p, int a, int b, int c, int d, Point3* ab = nullptr, Point3* abc = nullptr,
                     Point3* bcd = nullptr, Point3* cd = nullptr);
void TriCornerPoints(PatchMesh* patch, int p, int corner, Point3& o1, Point3& o2, Point3& o3);
void TriCornerInteriors(PatchMesh* patch, int p, int corner, Point3& o1, Point3& o2, Point3& o3);
void TriCentreInteriors(PatchMesh* patch, int p, Point3& o1, Point3& o2, Point3& o3);
void EdgeVectorsFromFivePoints(const Point3 q[5], Point3& atStart, Point3& atEnd);
void InitSplitRecord(int record[8]);

// One context's turn in EditPatchMod::forEachPatchData: its data, cached mesh and user data.
struct CPatchVisit
{
	EditPatchData& Data;
	PatchMesh& Patch;
	FPatchMesh* UserData;
	INode* Node;
	int Index;         // of the context
	bool Stop = false; // set by the visit: no context after this one
};

// What forEachPatchData does for each context before its visit, and which it passes over.
struct CPatchWalk
{
	bool BeginEdit = true;                      // the data keeps edits of its own from then on
	bool Prepare = false;                       // topology tags first, for an edit that may renumber the mesh
	bool UserData = false;                      // contexts without user data are passed over
	std::optional<TimeValue> At = std::nullopt; // the meshes' time, the current one by default
};

// The frame of an editing operation over every node's cached mesh: one undo step.
struct CPatchOperation
{
	CPatchOperation(std::function<bool(PatchMesh&)> qualifies, const char* label,
	                std::function<bool(PatchMesh&, FPatchMesh*)> work, PartID parts, TSTR accepted, TSTR noneQualified)
	    : Qualifies(std::move(qualifies)), Label(label), Work(std::move(work)), Parts(parts),
	      Accepted(std::move(accepted)), NoneQualified(std::move(noneQualified))
	{
	}
	// Whether a node's mesh takes part.
	std::function<bool(PatchMesh&)> Qualifies;
	const char* Label; // of each node's undo record
	// The change; false when it changed nothing after all (nothing is committed then).
	std::function<bool(PatchMesh&, FPatchMesh*)> Work;
	PartID Parts;
	TSTR Accepted;             // the undo entry's text
	TSTR NoneQualified;        // the prompt when no node took part
	TSTR NothingChanged;       // the prompt when nodes took part but none changed
	bool AlwaysAccept = false; // accepted, and never prompting, whatever happened
	// Off for edits that keep the topology: no tags, no before-change step, no resolve.
	bool Topology = true;
	// Off when the caller left a hold open for the operation to accept.
	bool OwnHold = true;
	// The undo record of each node: its selections alone (PatchSelRestore), or the whole mesh.
	bool SelectionRecord = false;
};

// Adds a patch of type (3 or 4) on each selected open edge; with postWeld the new vertices that
// lie exactly on another vertex are merged. The user data follows.
void AddPatchesOnOpenEdges(int type, PatchMesh* patch, FPatchMesh* userData, bool postWeld);
// A quarter turn of the selected patches and their user data; clockwise is three counter-clockwise
// steps.
void TurnPatch(PatchMesh* patch, FPatchMesh* userData, BOOL ccw);
// Hides the patches touched by the selection of a level (1 vertices, 2 edges, 3 patches), or
// shows every patch and vertex (level 0); false when the level has nothing to hide.
bool HidePatches(PatchMesh& patch, int level);
void UnhideAllPatches(PatchMesh& patch);
// Balances the tile counts of the patches around the selected ones.
void BalanceTiles(PatchMesh& patch, FPatchMesh& userData);

// The attach pick mode: a node whose object becomes a landscape patch object, not one the
// modifier edits nor one depending on it. Picks go on until a right click.
class PickPatchAttach : public PickModeCallback, public PickNodeCallback
{
public:
	BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
	BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
	BOOL RightClick(IObjParam*, ViewExp*) override { return TRUE; }
	void EnterMode(IObjParam* ip) override;
	void ExitMode(IObjParam* ip) override;
	HCURSOR GetHitCursor(IObjParam* ip) override;
	PickNodeCallback* GetFilter() override { return this; }
	BOOL Filter(INode* node) override;
	EditPatchMod* ep = nullptr;
};

// The detach name dialog: the name made unique among the scene's nodes; false when cancelled.
bool GetDetachName(IObjParam* ip, TSTR& name);
INT_PTR DetachDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// One map vertex at the origin and a default texture patch per patch on a channel.
void SetDefaultMapChannel(int channel, PatchMesh& mesh);

// The viewport right-click menu: vertex or patch interior type of what lies under the cursor.
class PatchRightMenu : public RightClickMenu
{
public:
	void Init(RightClickMenuManager* manager, HWND hWnd, IPoint2 m) override;
	void Selected(UINT id) override;
	EditPatchMod* ep = nullptr;
};

// The viewport delete key: deletes the selection of the current level.
class PatchDeleteUser : public EventUser
{
public:
	void Notify() override;
	EditPatchMod* ep = nullptr;
};

// The rollups' dialog procedures.
INT_PTR PatchSelectDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PatchOpsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PatchSurfDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PatchTileDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PatchEdgeDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SelectByMatDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR SelectBySmoothDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

class EditPatchMod : public CPatchModifier<EditPatchMod, EditPatchData>,
                     public IPatchOps,
                     public IPatchSelect,
                     public ISubMtlAPI,
                     public AttachMatDlgUser
{
public:
	EditPatchMod();
	~EditPatchMod() override;

	// Module-wide state, shared by every instance (one is edited at a time).
	static IObjParam* ip;
	static HWND hSelectPanel, hOpsPanel, hSurfPanel, hTilePanel, hEdgePanel;
	static BOOL rsSel, rsOps, rsSurf, rsTile, rsEdge; // open states of the rollups
	static BOOL surfUIValid, tileUIValid, edgeUIValid;
	static MoveModBoxCMode* moveMode;
	static RotateModBoxCMode* rotMode;
	static UScaleModBoxCMode* uscaleMode;
	static NUScaleModBoxCMode* nuscaleMode;
	static SquashModBoxCMode* squashMode;
	static SelectModBoxCMode* selectMode;
	static EPM_ExtrudeCMode* extrudeMode;
	static EPM_BevelCMode* bevelMode;
	static EPM_BindCMode* bindMode;
	static int attachMat;
	static BOOL condenseMat;
	static int attachReorient, detachCopy, detachReorient;
	static PickPatchAttach pickCB;
	static PatchRightMenu rightMenu;
	static PatchDeleteUser deleteUser;
	static int selByMatId;
	static BOOL selByMatClear;
	static DWORD_t changedChannels;
	// The single-vector drag of the current transform.
	static int handleMode, handleContext, handleVector;
	// The Selection rollup's Lock Handles option.
	static BOOL lockHandles;
	// The Geometry rollup's weld threshold, world units.
	static float weldThreshold;
	// The level whose hit flags a hit test uses instead of the current one (0: none).
	static int hitLevelOverride;
	// The Selection rollup's pick filters.
	static BOOL filterVerts, filterVecs;
	static void ResetClassParams();

	int selLevel = EP_OBJECT;
	int setNamesToCopy = 0;
	Tab<TSTR*> setNames[5];
	PatchMesh* rememberedPatch = nullptr;
	int rememberedIndex = -1, rememberedType = 0;
	int displaySurface = 1, displayLattice = 1;
	int meshSteps = 5, meshStepsRender = 5;
	int showInterior = 1;
	int tileLevel = 0;
	BYTE tileMode = 0, spareTileFlag = 0, keepMapping = 0;
	int transitionType = 1;
	int meshAdaptive = 0;
	TessApprox viewTess, prodTess, dispTess;
	int viewTessNormals = 0, prodTessNormals = 0, viewTessWeld = 0, prodTessWeld = 0;
	int propagate = 1;
	int inExtrude = 0, inBevel = 0;

	// Animatable and reference maker
	void* GetInterface(ULONG id) override;
	void GetClassName(MSTR& s) override { s = "EditPatchVyxMod"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return EDIT_PATCH_CLASS_ID; }
	void DeleteThis() override { delete this; }
	IOResult Save(ISave* isave) override;
	IOResult Load(ILoad* iload) override;
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override
	{
		return REF_SUCCEED;
	}
	RefTargetHandle Clone(RemapDir& remap) override;

	// Modifier
	void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
	void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
	const char* GetObjectName() override;
	ChannelMask ChannelsUsed() override { return OBJ_CHANNELS; }
	ChannelMask ChannelsChanged() override { return changedChannels; }
	Class_ID InputType() override { return FENWAPATCHOBJ_CLASS_ID; }
	void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
	int Display(TimeValue, INode*, ViewExp*, int, ModContext*) override { return 0; }
	void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box, ModContext*) override { box.Init(); }

	// Sub-objects
	void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
	void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE) override;
	void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE) override;
	void TransformStart(TimeValue t) override;
	void TransformFinish(TimeValue t) override;
	void TransformCancel(TimeValue t) override;
	int SubObjectIndex(HitRecord* hitRec) override;
	BOOL SupportsNamedSubSels() override { return TRUE; }
	void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
	void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) override;
	int NumSubObjTypes() override { return 4; }
	ISubObjType* GetSubObjType(int i) override;
	void ActivateSubobjSel(int level, XFormModes& modes) override;
	int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
	            ModContext* mc) override;
	void SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert = FALSE) override;
	void ClearSelection(int level) override;
	void SelectAll(int level) override;
	void InvertSelection(int level) override;
	void ChangeSelLevel(int level);
	void UpdateLevelPanels();
	// The Selection rollup's level tool bar: the current level's button pressed.
	void UpdateLevelButtons();
	void UpdatePasteButton();
	void ChangeSelPatches(int type);
	void ChangeSelVerts(int type);
	void ChangeRememberedPatch(int type);
	void ChangeRememberedVert(int type);
	void ChangePatchType(int type);
	void ChangeVertexType(int type);
	int RememberPatchAt(HWND hWnd, IPoint2 m);
	int RememberVertAt(HWND hWnd, IPoint2 m);

	// The edit protocol
	void XFormVerts(XFormProc* xproc, TimeValue t, Matrix3& partm, Matrix3& tmAxis);
	void XFormHandles(XFormProc* xproc, TimeValue t, Matrix3& partm, Matrix3& tmAxis, int object, int handleIndex);
	void RecordTopologyTags();
	void ResolveTopologyChanges();
	// Run after an undo or redo of a node's cached mesh.
	void patchRestored();
	void InvalidateSurfaceUI();
	void InvalidateTileUI();
	void InvalidateEdgeUI();
	void SetupNamedSelDropDown() override;
	void MatchNamedSelection();
	void ShowSelectionCount();
	int GetSubObjectLevel() { return ip ? ip->GetSubObjectLevel() : selLevel; }
	// Named sets
	int FindSet(const TSTR& name, int level);
	void AddSet(const TSTR& name, int level);
	void RemoveSet(const TSTR& name, int level);
	void CopySetNamesToLocalData();
	BitArray* GetLevelSelectionSet(PatchMesh* patch, FPatchMesh* fpatch);
	int NumNamedSelSets() override;
	TSTR GetNamedSelSetName(int i) override;
	void SetNamedSelSetName(int i, TSTR& newName) override;
	void NewSetByOperator(TSTR& newName, Tab<int>& sets, int op) override;
	void ActivateSubSelSet(TSTR& name) override;
	void NewSetFromCurSel(TSTR& name) override;
	void RemoveSubSelSet(TSTR& name) override;
	void CopyNamedSelection();
	void PasteNamedSelection();
	void SelectionChanged();
	// Visits the cached mesh of each context open in the panel, data that several contexts share
	// once. With an undo text the walk is one hold, accepted under the text when a visit answered
	// true (it changed something) and ended otherwise. True when a visit did.
	bool forEachPatchData(const char* undo, const std::function<bool(CPatchVisit&)>& visit,
	                      const CPatchWalk& walk = {});
	void RunOperation(const CPatchOperation& op);
	void DeleteSelection();
	void DoPatchDelete();
	void DoVertDelete();
	void DoEdgeDelete();
	void DoVertWeld();
	void DoVertReset();
	// The Geometry rollup's enables and registrations for the current level.
	void SetOpsDlgEnables();
	// Display settings, stored and copied into every local data.
	void SetMeshSteps(int v);
	void SetMeshStepsRender(int v);
	void SetShowInterior(int v);
	void SetTileSteps(int v);
	void SetTransitionType(int v);
	void SetTileMode(BOOL v);
	void SetKeepMapping(BOOL v);
	void SetDisplayLattice(BOOL v);
	void SetDisplaySurface(BOOL v);
	void SetPropagate(BOOL v) { propagate = v; }
	// Attach and detach
	int DoAttach(INode* node, PatchMesh* attPatch, FPatchMesh* attUserData, BOOL& canUndo);
	void DoPatchDetach(int copy, int reorient);
	// Add, subdivide, turn, hide
	void DoPatchAdd(int type);
	void DoSubdivide();
	void DoEdgeSubdivide();
	void DoPatchSubdivide();
	void DoTurnPatch(BOOL ccw);
	void DoHide();
	void DoUnhideAll();
	// Binding
	void DoAddHook(PatchMesh* patch, int nMid0, int nVert, int nMid1, int nSeg, int kind);
	void DoUnbind();
	// Material ids, tile counts and edge smoothing of the selection; the queries answer -1 for a
	// mixed or empty selection.
	int GetSelMatIndex();
	void SetSelMatIndex(int id);
	int GetSelTessU();
	int GetSelTessV();
	void SetSelTess(int u, int v);
	void BalanceSelPatch();
	// 0 none of the selected edges flagged, 1 all, 2 both kinds.
	int GetSelSmoothFlags();
	void SetSmoothFlags(int flag);
	void SelectByMat(int id, BOOL clear);
	// Smoothing groups of the selection: the first selected patch's, with the groups others
	// differ in; the groups any patch uses; selection by shared group; a change of some groups.
	DWORD_t GetSelSmoothBits(DWORD_t& invalid);
	DWORD_t GetUsedSmoothBits();
	void SelectBySmoothGroup(DWORD_t bits, BOOL clear);
	void SetSelSmoothBits(DWORD_t bits, DWORD_t which);
	void SetSurfDlgEnables();
	// Extrude and bevel interactions: start, any number of applies of the whole amount, finish.
	void StartExtrude(TimeValue t);
	void ApplyExtrude(TimeValue t, float amount, int useLocalNormals);
	void FinishExtrude(TimeValue t, int accept);
	void CreateExtrudePatches();
	void StartBevel(TimeValue t);
	void ApplyBevel(TimeValue t, float amount, int smoothStart, int smoothEnd);
	void FinishBevel(TimeValue t, int accept);
	void CreateBevelOutline();

	// IPatchOps
	void StartCommandMode(int mode) override;
	void ButtonOp(int op) override;
	void GetUIParam(int, int&) override {}
	void SetUIParam(int, int) override {}
	void GetUIParam(int, float&) override {}
	void SetUIParam(int, float) override {}
	// IPatchSelect
	DWORD_t GetSelLevel() override { return DWORD_t(selLevel); }
	void SetSelLevel(DWORD_t level) override;
	void LocalDataChanged() override {}
	// ISubMtlAPI
	MtlID GetNextAvailMtlID(ModContext* mc) override;
	BOOL HasFaceSelection(ModContext* mc) override;
	void SetSelFaceMtlID(ModContext* mc, MtlID id, BOOL bResetUnsel = FALSE) override;
	int GetSelFaceUniqueMtlID(ModContext* mc) override;
	int GetSelFaceAnyMtlID(ModContext* mc) override;
	int GetMaxMtlID(ModContext* mc) override;
	// AttachMatDlgUser
	int GetAttachMat() override { return attachMat; }
	BOOL GetCondenseMat() override { return condenseMat; }
	void SetAttachMat(int value) override { attachMat = value; }
	void SetCondenseMat(BOOL sw) override { condenseMat = sw; }

private:
	// A drag step's start on a node's mesh: a handle drag's deltas applied again, the others
	// zeroed; the first step records the mesh (with the user data given) for its undo; the deltas
	// sized to the mesh.
	void startDragStep(EditPatchData& d, PatchMesh& patch, FPatchMesh* recorded, const char* label);
	void setDisplayValue(const std::function<void(EditPatchData&)>& apply);
	void addRollups();
	void postOp(int control);
	void selectionOp(int level, int op);
	void changeSelTypes(bool patches, int type);
	void changeRemembered(bool patches, int type);
	int rememberAt(bool patches, HWND hWnd, IPoint2 m);
};

using EditPatchTempData = CPatchModTempData<EditPatchMod, EditPatchData>;

using PatchRestore = CPatchModRestore<EditPatchMod, EditPatchData>;

class EditPatchData : public CPatchModData<EditPatchMod, EditPatchData>
{
public:
	explicit EditPatchData(EditPatchMod* mod);
	EditPatchData(const EditPatchData& o);
	LocalModData* Clone() override { return new EditPatchData(*this); }

	void Apply(TimeValue t, FPO* patchOb, int selLevel);
	void PrepareChange(PatchMesh* patch);
	void CommitChange(PatchMesh* patch, FPatchMesh* fpatch, BOOL checkTopology);
	void RescaleWorldUnits(float f) override;
	IOResult Save(ISave* isave);
	IOResult Load(ILoad* iload);
	// The named sets of the modifier's level, or of level index k (0 vertex, 1 edge, 2 patch).
	GenericNamedSelSetList& NamedSetList(EditPatchMod* mod);
	GenericNamedSelSetList& NamedSetListAt(int k);

	int handleDrag = 0, handleIndex = -1;
	int meshSteps, meshStepsRender, showInterior;
	int tileLevel;
	BYTE tileMode, spareTileFlag, keepMapping;
	int transitionType;
	int meshAdaptive = 0;
	TessApprox viewTess, prodTess, dispTess;
	int viewTessNormals, prodTessNormals, viewTessWeld, prodTessWeld;
	int displaySurface, displayLattice;
	PatchVertexDelta vdelta;
	GenericNamedSelSetList vselSet, eselSet, pselSet;
	PatchVertexMap vertMap;
};

// A chunk holding the values' bytes one after the other.
template <class... T> void saveChunk(ISave* s, USHORT id, const T&... values)
{
	ULONG nb;
	s->BeginChunk(id);
	(s->Write(&values, sizeof(values), &nb), ...);
	s->EndChunk();
}

// Reads the values' bytes in turn; the first failure stops it.
template <class... T> IOResult loadChunkValues(ILoad* l, T&... values)
{
	ULONG nb;
	IOResult res = IO_OK;
	((res = res == IO_OK ? l->Read(&values, sizeof(values), &nb) : res), ...);
	return res;
}

// One chunk per tessellation (viewport, render, displacement), each under its id.
inline void saveTessChunks(ISave* s, std::initializer_list<std::pair<USHORT, const TessApprox*>> tess)
{
	for (const auto& [id, tx] : tess)
	{
		s->BeginChunk(id);
		tx->Save(s);
		s->EndChunk();
	}
}

// The contexts of the modifier open in the panel, with their nodes, for one walk.
struct CModContexts
{
	CModContexts() { EditPatchMod::ip->GetModContexts(List, Nodes); }
	~CModContexts() { Nodes.DisposeTemporary(); }
	CModContexts(const CModContexts&) = delete;
	CModContexts& operator=(const CModContexts&) = delete;
	EditPatchData* data(int i) { return static_cast<EditPatchData*>(List[i]->localData); }
	ModContextList List;
	INodeTab Nodes;
};

// Undo of a change of one set of a named-set list.
class ChangeNamedSetRestore : public RestoreObj
{
public:
	ChangeNamedSetRestore(GenericNamedSelSetList* list, int index, const BitArray& old)
	    : before(old), index(index), list(list)
	{
	}
	void Restore(int isUndo) override;
	void Redo() override;
	TSTR Description() override { return TSTR("Change Named Sel Set"); }
	BitArray before, after;
	int index;
	GenericNamedSelSetList* list;
};

// Undo of the rename of one of the modifier's set names (the nodes' lists keep the new name).
class EPSelSetNameRestore : public RestoreObj
{
public:
	EPSelSetNameRestore(EditPatchMod* m, TSTR* slot) : before(*slot), slot(slot), mod(m) {}
	void Restore(int isUndo) override;
	void Redo() override;
	TSTR Description() override { return TSTR("Sel Set Name"); }
	TSTR before, after;
	TSTR* slot;
	EditPatchMod* mod;
};

// Undo of a change of the vertex, edge and patch selections of a node's cached mesh.
class PatchSelRestore : public RestoreObj
{
public:
	PatchSelRestore(EditPatchData* d, EditPatchMod* m, PatchMesh* patch);
	void Restore(int isUndo) override { swap(isUndo != 0, true); }
	void Redo() override { swap(false, false); }
	void EndHold() override { mod->ClearAFlag(A_HELD); }
	TSTR Description() override { return TSTR("Patch Select restore"); }
	BitArray oldVSel, newVSel, oldESel, newESel, oldPSel, newPSel;
	int gotRedo = 0;
	TimeValue t;
	EditPatchData* data;
	EditPatchMod* mod;

private:
	void swap(bool undo, bool toOld);
};

// Undo of a change of a node's vertex map.
class EPVertMapRestore : public RestoreObj
{
public:
	explicit EPVertMapRestore(EditPatchData* d) : preMap(d->vertMap), ep(d) {}
	void Restore(int isUndo) override;
	void Redo() override { ep->vertMap = postMap; }
	TSTR Description() override { return TSTR("EPVertMapRestore"); }
	PatchVertexMap preMap, postMap;
	int gotRedo = 0;
	EditPatchData* ep;
};

// The class descriptor.
class EditPatchClassDesc : public ClassDesc
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL = FALSE) override { return new EditPatchMod; }
	const char* ClassName() override { return "Vyx Edit"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return EDIT_PATCH_CLASS_ID; }
	const char* Category() override { return "Vyx Tools"; }
	void ResetClassParams(BOOL) override { EditPatchMod::ResetClassParams(); }
	HINSTANCE HInstance() override { return hInstance(); }
};
ClassDesc* GetEditPatchModDesc();

#endif
