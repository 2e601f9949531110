// Host stand-in: objects, their conversion to triangle meshes, modifier stacks and shapes.
#ifndef VX_HOST_OBJECT_H
#define VX_HOST_OBJECT_H

#include <memory>
#include <vector>

#include "host/animatable.h"
#include "host/mesh.h"
#include "host/named_sel.h"
#include "host/patch.h"

class Object;
class INode;
class Modifier;
class Interface;
class ViewExp;
class HitRecord;
class XFormModes;
class SubObjAxisCallback;
class ISubObjType;
class IDerivedObject;

// Object channels and their masks: chMask[n] is channel n's.
using ChannelMask = DWORD_t;
constexpr int NUM_OBJ_CHANNELS = 11;
constexpr int TOPO_CHAN_NUM = 0, GEOM_CHAN_NUM = 1, TEXMAP_CHAN_NUM = 2, MTL_CHAN_NUM = 3, SELECT_CHAN_NUM = 4,
              SUBSEL_TYPE_CHAN_NUM = 5, DISP_ATTRIB_CHAN_NUM = 6, VERT_COLOR_CHAN_NUM = 7, GFX_DATA_CHAN_NUM = 8,
              DISP_APPROX_CHAN_NUM = 9, EXTENSION_CHAN_NUM = 10;
constexpr ChannelMask TOPO_CHANNEL = 0x1, GEOM_CHANNEL = 0x2, TEXMAP_CHANNEL = 0x4, MTL_CHANNEL = 0x8,
                      SELECT_CHANNEL = 0x10, SUBSEL_TYPE_CHANNEL = 0x20, DISP_ATTRIB_CHANNEL = 0x40,
                      VERTCOLOR_CHANNEL = 0x80, GFX_DATA_CHANNEL = 0x100, DISP_APPROX_CHANNEL = 0x200,
                      EXTENSION_CHANNEL = 0x2000, ALL_CHANNELS = 0x23ff, OBJ_CHANNELS = 0x77;
inline constexpr ChannelMask chMask[NUM_OBJ_CHANNELS] = {0x1,  0x2,  0x4,   0x8,   0x10,  0x20,
                                                         0x40, 0x80, 0x100, 0x200, 0x2000};

constexpr Class_ID patchObjectClassID(0x1030, 0);
constexpr Class_ID EDITTRIOBJ_CLASS_ID(0xe44f10b3, 0);
constexpr ULONG I_SUBMTLAPI = 0x1090, I_PATCHSELECT = 0x1120, I_PATCHSELECTDATA = 0x1130, I_PATCHOPS = 0x1140;

// Interactive creation of an object: mouse messages and what the callback answers.
constexpr int CREATE_CONTINUE = 1, CREATE_STOP = 0, CREATE_ABORT = -1;
class VXHOST_API CreateMouseCallBack
{
public:
	virtual ~CreateMouseCallBack() = default;
	virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};

// A render view: the camera's transform and the projection's size.
class VXHOST_API View
{
public:
	virtual ~View() = default;
	Matrix3 worldToView;
	int width = 640, height = 480;
	float screenW = 640, screenH = 480;
};

class VXHOST_API ObjectState
{
public:
	Object* obj = nullptr;
	ObjectState() = default;
	explicit ObjectState(Object* o) : obj(o) {}
};

class VXHOST_API Object : public ReferenceTarget
{
public:
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	virtual int CanConvertToType(Class_ID cid) { return cid == ClassID(); }
	// Gives this object when it is of that class, else a new object the caller deletes, or null.
	virtual Object* ConvertToType(TimeValue t, Class_ID cid);
	virtual int IsSubClassOf(Class_ID cid) { return cid == ClassID(); }
	virtual ObjectState Eval(TimeValue) { return ObjectState(this); }
	virtual Object* FindBaseObject() { return this; }
	virtual BOOL IsShapeObject() { return FALSE; }
	virtual int IsParticleSystem() { return FALSE; }

	// Channel validity: FOREVER until a setter or an invalidation narrows it.
	virtual Interval ChannelValidity(TimeValue t, int nchan);
	virtual void SetChannelValidity(int nchan, Interval v);
	void UpdateValidity(int nchan, Interval v); // intersects
	virtual void InvalidateChannels(ChannelMask channels);
	// The intersection of every channel's validity.
	virtual Interval ObjectValidity(TimeValue t);
	// Locked channels belong to another object (the pipeline's input): a modifier readies what it
	// changes, which copies and unlocks it.
	void LockChannels(ChannelMask channels) { _Locks |= channels; }
	void UnlockChannels(ChannelMask channels) { _Locks &= ~channels; }
	ChannelMask GetChannelLocks() const { return _Locks; }
	void SetChannelLocks(ChannelMask m) { _Locks = m; }
	void LockObject() { _ObjectLocked = true; }
	void UnlockObject() { _ObjectLocked = false; }
	BOOL IsObjLocked() const { return _ObjectLocked; }
	virtual void ReadyChannelsForMod(ChannelMask channels);
	// A new object holding these channels of this one (the stand-in copies them whole); null
	// when the class cannot copy itself.
	virtual Object* MakeShallowCopy(ChannelMask channels);
	// Takes these channels (data and validity) from another object of the class.
	virtual void ShallowCopy(Object* from, ChannelMask channels);
	virtual void FreeChannels(ChannelMask channels) { InvalidateChannels(channels); }
	virtual void NewAndCopyChannels(ChannelMask channels) { UnlockChannels(channels); }
	// The classes this object collapses to, with their names (owned by the caller).
	virtual void GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist);
	// The mesh to render: a mesh of the object's own, or a new one the caller deletes (needDelete).
	virtual Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete);
	int NumValidityChannels() const { return NUM_OBJ_CHANNELS; }
	// Drawing in a viewport; the default draws nothing.
	virtual int Display(TimeValue, INode*, ViewExp*, int) { return 0; }
	// Interactive creation, and the names the create panel gives.
	virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
	virtual const char* GetObjectName() { return ""; }
	virtual void InitNodeName(TSTR& s) { s.clear(); }

private:
	Interval _Valid[NUM_OBJ_CHANNELS] = {FOREVER, FOREVER, FOREVER, FOREVER, FOREVER, FOREVER,
	                                     FOREVER, FOREVER, FOREVER, FOREVER, FOREVER};
	ChannelMask _Locks = 0;
	bool _ObjectLocked = false;
};

class VXHOST_API GeomObject : public Object
{
};

// A triangle-mesh object.
class VXHOST_API TriObject : public GeomObject
{
public:
	Class_ID ClassID() override { return triObjectClassID; }
	void GetClassName(MSTR& s) override { s = "Editable Mesh"; }
	int CanConvertToType(Class_ID cid) override
	{
		return cid == ClassID() || cid == triObjectClassID || cid == defObjectClassID;
	}
	Object* ConvertToType(TimeValue t, Class_ID cid) override;
	int IsSubClassOf(Class_ID cid) override { return cid == ClassID() || cid == triObjectClassID; }
	Mesh& GetMesh() { return mesh; }
	RefTargetHandle Clone(RemapDir&) override;
	Object* MakeShallowCopy(ChannelMask channels) override;
	void ShallowCopy(Object* from, ChannelMask channels) override;
	Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
	Mesh mesh;
};
VXHOST_API TriObject* CreateNewTriObject();

// The editable mesh: a triangle object of its own class.
class VXHOST_API EditTriObject : public TriObject
{
public:
	Class_ID ClassID() override { return EDITTRIOBJ_CLASS_ID; }
	RefTargetHandle Clone(RemapDir&) override;
	Object* MakeShallowCopy(ChannelMask channels) override;
};

// The interfaces a patch object or a patch modifier of a plug-in implements; the host asks for
// them by id (I_SUBMTLAPI, I_PATCHSELECT, I_PATCHSELECTDATA, I_PATCHOPS).
class ModContext;
using MtlID = unsigned short;
class VXHOST_API ISubMtlAPI
{
public:
	virtual ~ISubMtlAPI() = default;
	virtual MtlID GetNextAvailMtlID(ModContext* mc) = 0;
	virtual BOOL HasFaceSelection(ModContext* mc) = 0;
	virtual void SetSelFaceMtlID(ModContext* mc, MtlID id, BOOL bResetUnsel = FALSE) = 0;
	virtual int GetSelFaceUniqueMtlID(ModContext* mc) = 0;
	virtual int GetSelFaceAnyMtlID(ModContext* mc) = 0;
	virtual int GetMaxMtlID(ModContext* mc) = 0;
};
class VXHOST_API IPatchSelect
{
public:
	virtual ~IPatchSelect() = default;
	virtual DWORD_t GetSelLevel() = 0;
	virtual void SetSelLevel(DWORD_t level) = 0;
	virtual void LocalDataChanged() = 0;
};
class GenericNamedSelSetList;
class VXHOST_API IPatchSelectData
{
public:
	virtual ~IPatchSelectData() = default;
	virtual BitArray GetVertSel() = 0;
	virtual BitArray GetEdgeSel() = 0;
	virtual BitArray GetPatchSel() = 0;
	virtual void SetVertSel(BitArray& set, IPatchSelect* imod, TimeValue t) = 0;
	virtual void SetEdgeSel(BitArray& set, IPatchSelect* imod, TimeValue t) = 0;
	virtual void SetPatchSel(BitArray& set, IPatchSelect* imod, TimeValue t) = 0;
	virtual GenericNamedSelSetList& GetNamedVertSelList() = 0;
	virtual GenericNamedSelSetList& GetNamedEdgeSelList() = 0;
	virtual GenericNamedSelSetList& GetNamedPatchSelList() = 0;
};
class VXHOST_API IPatchOps
{
public:
	virtual ~IPatchOps() = default;
	virtual void StartCommandMode(int mode) = 0;
	virtual void ButtonOp(int op) = 0;
	virtual void GetUIParam(int uiCode, int& ret) = 0;
	virtual void SetUIParam(int uiCode, int val) = 0;
	virtual void GetUIParam(int uiCode, float& ret) = 0;
	virtual void SetUIParam(int uiCode, float val) = 0;
};
class VXHOST_API AttachMatDlgUser
{
public:
	virtual ~AttachMatDlgUser() = default;
	virtual int GetAttachMat() = 0;
	virtual BOOL GetCondenseMat() = 0;
	virtual void SetAttachMat(int value) = 0;
	virtual void SetCondenseMat(BOOL sw) = 0;
};
constexpr int ATTACHMAT_IDTOMAT = 0, ATTACHMAT_MATTOID = 1, ATTACHMAT_NEITHER = 2;

// A patch object: a patch mesh with its tessellation settings. It converts to itself for its own
// class and the default one, and to a triangle object through the patches' surfaces.
class VXHOST_API PatchObject : public GeomObject,
                               public IPatchOps,
                               public IPatchSelect,
                               public IPatchSelectData,
                               public ISubMtlAPI,
                               public AttachMatDlgUser
{
public:
	PatchObject();
	PatchObject(const PatchObject& from);
	~PatchObject() override;
	// 0x1090 ISubMtlAPI, 0x1120 IPatchSelect, 0x1130 IPatchSelectData, 0x1140 IPatchOps.
	void* GetInterface(ULONG id) override;

	// The patch operations of a bare patch object: commands and buttons are recorded; user
	// interface parameters do nothing.
	void StartCommandMode(int mode) override { Commands.push_back(mode); }
	void ButtonOp(int op) override { Buttons.push_back(op); }
	void GetUIParam(int, int&) override {}
	void SetUIParam(int, int) override {}
	void GetUIParam(int, float&) override {}
	void SetUIParam(int, float) override {}
	std::vector<int> Commands, Buttons;
	// Levels: 0 object, 1 vertex, 2 edge, 3 patch (the mesh's selection level follows).
	DWORD_t GetSelLevel() override;
	void SetSelLevel(DWORD_t level) override;
	void LocalDataChanged() override {}
	BitArray GetVertSel() override { return patch.vertSel; }
	BitArray GetEdgeSel() override { return patch.edgeSel; }
	BitArray GetPatchSel() override { return patch.patchSel; }
	void SetVertSel(BitArray& set, IPatchSelect*, TimeValue) override;
	void SetEdgeSel(BitArray& set, IPatchSelect*, TimeValue) override;
	void SetPatchSel(BitArray& set, IPatchSelect*, TimeValue) override;
	GenericNamedSelSetList& GetNamedVertSelList() override { return *_Named[0]; }
	GenericNamedSelSetList& GetNamedEdgeSelList() override { return *_Named[1]; }
	GenericNamedSelSetList& GetNamedPatchSelList() override { return *_Named[2]; }
	// Material ids of the patches: the next unused id, the selection's ids, the highest.
	MtlID GetNextAvailMtlID(ModContext* mc) override;
	BOOL HasFaceSelection(ModContext* mc) override;
	void SetSelFaceMtlID(ModContext* mc, MtlID id, BOOL bResetUnsel = FALSE) override;
	int GetSelFaceUniqueMtlID(ModContext* mc) override;
	int GetSelFaceAnyMtlID(ModContext* mc) override;
	int GetMaxMtlID(ModContext* mc) override;
	int GetAttachMat() override { return _AttachMat; }
	BOOL GetCondenseMat() override { return _Condense; }
	void SetAttachMat(int v) override { _AttachMat = v; }
	void SetCondenseMat(BOOL on) override { _Condense = on != 0; }
	Class_ID ClassID() override { return patchObjectClassID; }
	void GetClassName(MSTR& s) override { s = "Patch"; }
	int CanConvertToType(Class_ID cid) override;
	Object* ConvertToType(TimeValue t, Class_ID cid) override;
	int IsSubClassOf(Class_ID cid) override { return cid == patchObjectClassID || cid == ClassID(); }
	RefTargetHandle Clone(RemapDir&) override { return new PatchObject(*this); }
	Object* MakeShallowCopy(ChannelMask channels) override;
	void ShallowCopy(Object* from, ChannelMask channels) override;
	void FreeChannels(ChannelMask channels) override;
	void NewAndCopyChannels(ChannelMask channels) override { UnlockChannels(channels); }
	Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
	void GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist) override;
	IOResult Save(ISave* s) override;
	IOResult Load(ILoad* l) override;
	virtual void PointsWereChanged() { patch.InvalidateGeomCache(); }
	// Draws the lattice and the surface through the node's object transform.
	int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
	// The triangles of the patches at steps subdivisions a side: one grid per patch, each
	// triangle with its patch's material id, smoothing and hidden state.
	void BuildMesh(Mesh& out, int steps);

	int GetMeshSteps() const { return _Steps; }
	void SetMeshSteps(int n) { _Steps = std::clamp(n, 0, 100); }
	int GetMeshStepsRender() const { return _RenderSteps; }
	void SetMeshStepsRender(int n) { _RenderSteps = std::clamp(n, 0, 100); }
	BOOL GetShowInterior() const { return patch.GetShowInterior(); }
	void SetShowInterior(BOOL on) { patch.SetShowInterior(on); }
	TessApprox& GetViewTess() { return _ViewTess; }
	void SetViewTess(const TessApprox& t) { _ViewTess = t; }
	TessApprox& GetProdTess() { return _ProdTess; }
	void SetProdTess(const TessApprox& t) { _ProdTess = t; }
	TessApprox& GetDispTess() { return _DispTess; }
	void SetDispTess(const TessApprox& t) { _DispTess = t; }
	BOOL GetViewTessNormals() const { return _ViewNormals; }
	void SetViewTessNormals(BOOL on) { _ViewNormals = on != 0; }
	BOOL GetProdTessNormals() const { return _ProdNormals; }
	void SetProdTessNormals(BOOL on) { _ProdNormals = on != 0; }
	BOOL GetViewTessWeld() const { return _ViewWeld; }
	void SetViewTessWeld(BOOL on) { _ViewWeld = on != 0; }
	BOOL GetProdTessWeld() const { return _ProdWeld; }
	void SetProdTessWeld(BOOL on) { _ProdWeld = on != 0; }
	BOOL ShowLattice() const { return (patch.dispFlags & DISP_LATTICE) != 0; }
	void SetShowLattice(BOOL on)
	{
		patch.dispFlags = on ? patch.dispFlags | DISP_LATTICE : patch.dispFlags & ~DISP_LATTICE;
	}
	bool SettingsEqual(const PatchObject& o) const;

	PatchMesh patch;
	BOOL showMesh = TRUE; // the surface is displayed

private:
	int _Steps = 5, _RenderSteps = 5;
	TessApprox _ViewTess, _ProdTess, _DispTess;
	bool _ViewNormals = true, _ProdNormals = true, _ViewWeld = false, _ProdWeld = false;
	std::unique_ptr<GenericNamedSelSetList> _Named[3];
	int _AttachMat = ATTACHMAT_IDTOMAT;
	bool _Condense = true;
};

// Plain geometry of another class (a box, a plug-in's object) that converts to a triangle object
// by copying its mesh; the class id is the object's own.
class VXHOST_API GenericGeomObject : public GeomObject
{
public:
	GenericGeomObject(Class_ID cid, SClass_ID sid) : _Cid(cid), _Sid(sid) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return _Sid; }
	int CanConvertToType(Class_ID cid) override { return cid == _Cid || (cid == triObjectClassID && _HasMesh); }
	Object* ConvertToType(TimeValue t, Class_ID cid) override;
	void SetMesh(const Mesh& m)
	{
		mesh = m;
		_HasMesh = true;
	}
	bool HasMesh() const { return _HasMesh; }
	RefTargetHandle Clone(RemapDir&) override;
	Mesh mesh;

private:
	Class_ID _Cid;
	SClass_ID _Sid;
	bool _HasMesh = false;
};

// What a modifier keeps per node: its own data, owned by the node's context.
class VXHOST_API LocalModData
{
public:
	virtual ~LocalModData() = default;
	virtual LocalModData* Clone() = 0;
	virtual void* GetInterface(ULONG) { return nullptr; }
	// Scaling of world units of the data.
	virtual void RescaleWorldUnits(float) {}
};

// A modifier's context on one node; owns its local data and a copy clones it.
class VXHOST_API ModContext
{
public:
	ModContext() = default;
	ModContext(const ModContext& from);
	ModContext& operator=(const ModContext&) = delete;
	~ModContext();
	Matrix3* tm = nullptr;
	Box3* box = nullptr;
	LocalModData* localData = nullptr;
};
class VXHOST_API ModContextList : public Tab<ModContext*>
{
};
class VXHOST_API ModContextEnumProc
{
public:
	virtual ~ModContextEnumProc() = default;
	virtual BOOL proc(ModContext* mc) = 0; // FALSE stops
};

constexpr ULONG BEGIN_EDIT_CREATE = 0x1, BEGIN_EDIT_MOTION = 0x2, BEGIN_EDIT_HIERARCHY = 0x3, END_EDIT_REMOVEUI = 0x1;

// A modifier of a stack. The pipeline hands ModifyObject its input converted to InputType, the
// channels in ChannelsChanged readied; a modifier that changes no channel is passed over. The
// default ModifyObject deforms a triangle object's mesh through Deform.
class VXHOST_API Modifier : public ReferenceTarget
{
public:
	Modifier() = default;
	Modifier(Class_ID cid, std::string name) : _Cid(cid), _Name(std::move(name)) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = _Name; }
	const std::string& Name() const { return _Name; }
	void SetName(std::string name) { _Name = std::move(name); }
	BOOL IsEnabled() const { return _Enabled; }
	void EnableMod() { _Enabled = true; }
	void DisableMod() { _Enabled = false; }
	// Deforms the node's mesh at t (object space); false when this modifier changes nothing.
	virtual bool Deform(INode*, TimeValue, Mesh&) { return false; }

	// The pipeline
	virtual ChannelMask ChannelsUsed() { return OBJ_CHANNELS; }
	virtual ChannelMask ChannelsChanged() { return 0; }
	virtual Class_ID InputType() { return triObjectClassID; }
	virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node);
	virtual Interval LocalValidity(TimeValue) { return FOREVER; }
	virtual void NotifyInputChanged(const Interval&, PartID, RefMessage, ModContext*) {}
	virtual BOOL DependOnTopology(ModContext&) { return FALSE; }
	virtual IOResult SaveLocalData(ISave*, LocalModData*) { return IO_OK; }
	virtual IOResult LoadLocalData(ILoad*, LocalModData**) { return IO_OK; }
	// Every context of this modifier in the scene.
	void EnumModContexts(ModContextEnumProc* proc);

	// The modify panel
	virtual void BeginEditParams(Interface*, ULONG, Animatable*) {}
	virtual void EndEditParams(Interface*, ULONG, Animatable*) {}
	virtual const char* GetObjectName() { return _Name.c_str(); }

	// Sub-objects
	virtual void Move(TimeValue, Matrix3&, Matrix3&, Point3&, BOOL = FALSE) {}
	virtual void Rotate(TimeValue, Matrix3&, Matrix3&, Quat&, BOOL = FALSE) {}
	virtual void Scale(TimeValue, Matrix3&, Matrix3&, Point3&, BOOL = FALSE) {}
	virtual void TransformStart(TimeValue) {}
	virtual void TransformFinish(TimeValue) {}
	virtual void TransformCancel(TimeValue) {}
	virtual void SelectSubComponent(HitRecord*, BOOL, BOOL, BOOL = FALSE) {}
	virtual void ClearSelection(int) {}
	virtual void SelectAll(int) {}
	virtual void InvertSelection(int) {}
	virtual int SubObjectIndex(HitRecord*) { return 0; }
	virtual void ActivateSubobjSel(int, XFormModes&) {}
	virtual BOOL SupportsNamedSubSels() { return FALSE; }
	virtual void ActivateSubSelSet(TSTR&) {}
	virtual void NewSetFromCurSel(TSTR&) {}
	virtual void RemoveSubSelSet(TSTR&) {}
	virtual void SetupNamedSelDropDown() {}
	virtual int NumNamedSelSets() { return 0; }
	virtual TSTR GetNamedSelSetName(int) { return TSTR(); }
	virtual void SetNamedSelSetName(int, TSTR&) {}
	virtual void NewSetByOperator(TSTR&, Tab<int>&, int) {}
	virtual void GetSubObjectCenters(SubObjAxisCallback*, TimeValue, INode*, ModContext*) {}
	virtual void GetSubObjectTMs(SubObjAxisCallback*, TimeValue, INode*, ModContext*) {}
	virtual int NumSubObjTypes() { return 0; }
	virtual ISubObjType* GetSubObjType(int) { return nullptr; }
	virtual int HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*, ModContext*) { return 0; }
	virtual int Display(TimeValue, INode*, ViewExp*, int, ModContext*) { return 0; }
	virtual void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3&, ModContext*) {}

private:
	Class_ID _Cid{0, 0};
	std::string _Name;
	bool _Enabled = true;
};

// A modifier stack over a base object. Owns its modifiers (index 0 is the top of the stack) and
// a context for each. The base is reference 0, modifier i reference 1 + i.
class VXHOST_API IDerivedObject : public Object
{
public:
	explicit IDerivedObject(Object* base = nullptr);
	~IDerivedObject() override;
	Class_ID ClassID() override { return derivObjClassID; }
	SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
	int NumModifiers() { return int(_Mods.size()); }
	Modifier* GetModifier(int i);
	ModContext* GetModContext(int i);
	void AddModifier(Modifier* m, int before = 0, ModContext* mc = nullptr); // takes ownership of both
	void DeleteModifier(int i);
	// Takes modifier i out without deleting it: the caller owns it (its context goes).
	Modifier* ReleaseModifier(int i);
	Object* GetObjRef() { return _Base; }
	void ReferenceObject(Object* base); // takes ownership
	ObjectState Eval(TimeValue t) override;
	// The node's result at t: the stack run bottom to top on a copy of the base object (the base
	// itself when no enabled modifier changes a channel). A result is kept while its validity holds;
	// a change of the base or of a modifier drops it. A result a caller holds stays valid while it
	// evaluates the node again.
	ObjectState Eval(TimeValue t, INode* node);
	Object* FindBaseObject() override { return _Base ? _Base->FindBaseObject() : nullptr; }
	int CanConvertToType(Class_ID cid) override { return _Base && _Base->CanConvertToType(cid); }
	Object* ConvertToType(TimeValue t, Class_ID cid) override;
	RefTargetHandle Clone(RemapDir& remap) override;
	RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID, RefMessage message,
	                           BOOL propagate) override;
	// The node this stack belongs to (set by the node).
	INode* GetOwner() { return _Owner; }
	void SetOwner(INode* n) { _Owner = n; }
	// Drops the result; modifiers above 'from' (all with -1) hear that their input changed.
	void InvalidateResult(int from, const Interval& changeInt, PartID parts, RefMessage message);
	// What the last evaluation skipped, as "<modifier>: <reason>".
	const std::vector<std::string>& EvalLog() const { return _Log; }
	int EvaluationCount() const { return _Evaluations; }

private:
	void relink();
	void retire(); // the result joins those callers may still hold
	Object* _Base = nullptr;
	std::vector<Modifier*> _Mods;
	std::vector<std::unique_ptr<ModContext>> _Contexts;
	INode* _Owner = nullptr;
	struct CResult
	{
		TimeValue Time = 0;
		INode* Node = nullptr;
		Interval Valid = NEVER;
		std::unique_ptr<Object> Obj;
	};
	CResult _Cache;
	static constexpr size_t MaxRetired = 3;
	std::vector<CResult> _Retired; // oldest first
	std::vector<std::string> _Log;
	int _Evaluations = 0;
	bool _Evaluating = false;
};
VXHOST_API IDerivedObject* CreateDerivedObject(Object* base = nullptr);

// A shape object: curves made of pieces.
class VXHOST_API ShapeObject : public Object
{
public:
	Class_ID ClassID() override { return splineShapeClassID; }
	SClass_ID SuperClassID() override { return SHAPE_CLASS_ID; }
	BOOL IsShapeObject() override { return TRUE; }
	int NumberOfCurves() { return int(Curves.size()); }
	int NumberOfPieces(TimeValue t, int curve);
	Point3 InterpPiece3D(TimeValue t, int curve, int piece, float param, int ptype = 0);
	Point3 InterpCurve3D(TimeValue t, int curve, float param, int ptype = 0);
	RefTargetHandle Clone(RemapDir&) override;
	std::vector<PolyCurve> Curves;
};

// Objects of other classes the scene holds as they were stored (a camera, a light, a helper):
// class ids and parameter blocks, no geometry.
class VXHOST_API GenericObject : public Object
{
public:
	GenericObject(Class_ID cid, SClass_ID sid) : _Cid(cid), _Sid(sid) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return _Sid; }
	RefTargetHandle Clone(RemapDir&) override;

private:
	Class_ID _Cid;
	SClass_ID _Sid;
};

// The collision primitives of a scene: an oriented box and a vertical cylinder. Block 0 holds
// their collision parameters, block 1 their size, which scripts reach as $.box (or $.cylinder).
constexpr Class_ID PACS_BOX_CLASS_ID(0x7f374277, 0x5d3971df), PACS_CYLINDER_CLASS_ID(0x62a56810, 0x4b3d601c);

class VXHOST_API PacsPrimitiveObject : public GenericObject
{
public:
	// Both blocks with their defaults.
	explicit PacsPrimitiveObject(Class_ID cid);
	~PacsPrimitiveObject() override;
	static bool IsPacsClass(Class_ID cid) { return cid == PACS_BOX_CLASS_ID || cid == PACS_CYLINDER_CLASS_ID; }
	bool IsBox() { return ClassID() == PACS_BOX_CLASS_ID; }
	// The size block, after the animatable's own sub-animatables.
	int NumSubs() override { return GenericObject::NumSubs() + 1; }
	Animatable* SubAnim(int i) override;
	MSTR SubAnimName(int i) override;
	RefTargetHandle Clone(RemapDir&) override;

private:
	std::unique_ptr<Animatable> _Size;
};

#endif
