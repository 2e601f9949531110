// Host stand-in: animatables, references, application data, controllers and parameter blocks.
#ifndef VX_HOST_ANIMATABLE_H
#define VX_HOST_ANIMATABLE_H

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "host/chunk_io.h"
#include "host/max_types.h"

class ReferenceTarget;
class IParamBlock2;
class NoteTrack;
class INode;
class ParamBlockDesc2;
class Texmap;
class Control;
class IParamMap2;
class IParamBlock;

// Memory whose ownership passes to the scene (application data).
VXHOST_API void* MAX_malloc(size_t size);
VXHOST_API void MAX_free(void* p);

struct VXHOST_API AppDataChunk
{
	Class_ID classID;
	SClass_ID superClassID;
	unsigned long subID;
	unsigned long length;
	void* data; // owned (MAX_malloc)
	AppDataChunk(Class_ID c, SClass_ID s, unsigned long sub, unsigned long len, void* d)
	    : classID(c), superClassID(s), subID(sub), length(len), data(d)
	{
	}
	~AppDataChunk();
	AppDataChunk(const AppDataChunk&) = delete;
	AppDataChunk& operator=(const AppDataChunk&) = delete;
};

using RefResult = int;
using RefMessage = unsigned int;
using PartID = unsigned long;
constexpr RefResult REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3;
constexpr RefMessage REFMSG_CHANGE = 0x50, REFMSG_TARGET_DELETED = 0x20, REFMSG_BEGIN_EDIT = 0x90,
                     REFMSG_END_EDIT = 0xA0, REFMSG_MOD_DISPLAY_ON = 0xF2, REFMSG_MOD_DISPLAY_OFF = 0xF3,
                     REFMSG_MOD_EVAL = 0xF4, REFMSG_TEST_DEPENDENCY = 0x107;
// Change parts: one per object channel, and their usual unions.
constexpr PartID PART_TOPO = 0x1, PART_GEOM = 0x2, PART_TEXMAP = 0x4, PART_MTL = 0x8, PART_SELECT = 0x10,
                 PART_SUBSEL_TYPE = 0x20, PART_DISPLAY = 0x40, PART_VERTCOLOR = 0x80, PART_OBJ = 0x77,
                 PART_ALL = 0x800037FF, PART_CLONE = 0x800027FF;
// Animatable flags the host and the modifiers set.
constexpr DWORD_t A_MOD_BEING_EDITED = 0x40, A_HELD = 0x1000, A_RESCALE_GUARD = 0x10000000;
// Set on every dependent a dependency test (REFMSG_TEST_DEPENDENCY) reaches.
constexpr DWORD_t A_DEPENDENCY_TEST = 0x20000000;
using RefTargetHandle = ReferenceTarget*;
using Interface_ID = Class_ID;

class VXHOST_API RemapDir
{
public:
	virtual ~RemapDir() = default;
	virtual RefTargetHandle CloneRef(RefTargetHandle from);
};

class VXHOST_API Animatable
{
public:
	Animatable();
	virtual ~Animatable();
	Animatable(const Animatable&) = delete;
	Animatable& operator=(const Animatable&) = delete;

	virtual Class_ID ClassID() { return Class_ID(0, 0); }
	virtual SClass_ID SuperClassID() { return 0; }
	virtual void GetClassName(MSTR& s) { s = "Animatable"; }
	virtual void DeleteThis() { delete this; }
	// Interfaces by id; a controller answers 0x1001 with itself.
	virtual void* GetInterface(ULONG) { return nullptr; }
	// Gives back an interface GetInterface handed out.
	virtual void ReleaseInterface(ULONG, void*) {}

	// Sub-animatables by index, with their names.
	virtual int NumSubs() { return int(_Subs.size()); }
	virtual Animatable* SubAnim(int i);
	virtual MSTR SubAnimName(int i);
	void AddSubAnim(const std::string& name, Animatable* sub);   // not owned
	void AdoptSubAnim(const std::string& name, Animatable* sub); // owned from then on
	const std::vector<std::pair<std::string, Animatable*>>& AddedSubAnims() const { return _Subs; }
	void SetAddedSubAnim(size_t i, Animatable* sub) // not owned
	{
		if (i < _Subs.size())
			_Subs[i].second = sub;
	}

	// Parameter blocks owned by this animatable.
	virtual int NumParamBlocks() { return int(_Blocks.size()); }
	virtual IParamBlock2* GetParamBlock(int i);
	virtual IParamBlock2* GetParamBlockByID(short id);
	IParamBlock2* AddParamBlock(short id, const std::string& name);
	// Block replacement (a clone given a copy of its original's block): the new block is owned in
	// the old one's place and sub-animatable entries, the old block is deleted.
	IParamBlock2* ReplaceParamBlock(IParamBlock2* old, IParamBlock2* by);
	// Blocks of the older kind read from a scene, by the reference number they stood at, until a
	// post-load step converts them.
	void SetOldParamBlock(int refNum, IParamBlock* block); // owned from then on
	IParamBlock* GetOldParamBlock(int refNum);
	void DeleteOldParamBlock(int refNum);
	const std::vector<std::pair<int, std::unique_ptr<IParamBlock>>>& OldParamBlocks() const { return _OldBlocks; }

	// Application data by (class, super class, sub id). Added data belongs to the scene.
	void AddAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub, unsigned long len, void* data);
	AppDataChunk* GetAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub);
	BOOL RemoveAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub);
	void ClearAllAppData();
	const std::vector<std::unique_ptr<AppDataChunk>>& AppData() const { return _AppData; }

	// Note tracks, owned by this animatable.
	int NumNoteTracks() { return int(_Notes.size()); }
	NoteTrack* GetNoteTrack(int i);
	void AddNoteTrack(NoteTrack* track);
	void DeleteNoteTrack(NoteTrack* track);

	// Live objects, so that tests catch leaked temporaries.
	static int LiveCount();

	// Whether something may hold it other than by a reference or as its own block (a block's map,
	// a material's sub-material or map kept by the host's own classes): then what holds it cannot
	// be told from its dependents. Once so, so for good.
	bool HeldOutsideReferences() const { return _HeldLoose; }
	void MarkHeldOutsideReferences() { _HeldLoose = true; }
	// The animatable whose own block it is (AddParamBlock, ReplaceParamBlock); null for none.
	Animatable* BlockOwner() const { return _BlockOf; }

	void SetAFlag(DWORD_t mask) { _AFlags |= mask; }
	void ClearAFlag(DWORD_t mask) { _AFlags &= ~mask; }
	BOOL TestAFlag(DWORD_t mask) const { return (_AFlags & mask) != 0; }
	// Scaling of world units: the owner's data; nothing here.
	virtual void RescaleWorldUnits(float) {}

private:
	std::vector<std::unique_ptr<AppDataChunk>> _AppData;
	std::vector<std::unique_ptr<IParamBlock2>> _Blocks;
	std::vector<std::pair<int, std::unique_ptr<IParamBlock>>> _OldBlocks;
	std::vector<std::pair<std::string, Animatable*>> _Subs;
	std::vector<Animatable*> _OwnedSubs;
	std::vector<NoteTrack*> _Notes;
	DWORD_t _AFlags = 0;
	Animatable* _BlockOf = nullptr;
	bool _HeldLoose = false;
};

// A hold on an animatable from outside the scene (a script's value): it turns null when the
// animatable is deleted or its node leaves the scene, keeping the operation under way then.
class VXHOST_API AnimHandle
{
public:
	explicit AnimHandle(Animatable* a = nullptr);
	~AnimHandle();
	AnimHandle(const AnimHandle&) = delete;
	AnimHandle& operator=(const AnimHandle&) = delete;
	Animatable* Get() const { return _Target; }
	bool Deleted() const { return _Deleted; }
	// The operation named by the innermost CDeletingOperation then; empty for none.
	const std::string& DeletedBy() const { return _By; }
	// Every hold on a turns null (its deletion, or its node's removal from the scene).
	static void Forget(Animatable* a);
	// The heap a hold takes beside itself, at most: its place in its animatable's list of holds,
	// with room to grow, and its share of that list's entry.
	static constexpr size_t HeapBytes = 96;

private:
	Animatable* _Target;
	size_t _Place = 0; // in the list of its animatable's holds
	bool _Deleted = false;
	std::string _By;
};

// Names the operation under way on this thread for the holds its deletions clear; the innermost wins.
class VXHOST_API CDeletingOperation
{
public:
	explicit CDeletingOperation(std::string name);
	~CDeletingOperation();
	CDeletingOperation(const CDeletingOperation&) = delete;
	CDeletingOperation& operator=(const CDeletingOperation&) = delete;
	const std::string& Name() const { return _Name; }

private:
	std::string _Name;
	const CDeletingOperation* _Outer;
};

class VXHOST_API ReferenceMaker : public Animatable
{
public:
	~ReferenceMaker() override;
	virtual int NumRefs() { return int(_Refs.size()); }
	virtual RefTargetHandle GetReference(int i);
	virtual void SetReference(int i, RefTargetHandle target);
	RefResult ReplaceReference(int i, RefTargetHandle target);
	void DeleteAllRefsFromMe();
	virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
	                                   RefMessage message, BOOL propagate);
	// A plug-in class's own data in the scene file, as chunks.
	virtual IOResult Save(ISave*) { return IO_OK; }
	virtual IOResult Load(ILoad*) { return IO_OK; }
	// The reference slot a reference stored at index i of an older file goes to.
	virtual int RemapRefOnLoad(int i) { return i; }

protected:
	// Slot i set to target, the slots from i on moving one up; slot i removed, the later ones
	// moving down. The other targets keep their count, so a long list changes by one slot.
	void InsertReference(int i, RefTargetHandle target);
	void RemoveReference(int i);

private:
	void countSlot(RefTargetHandle target);
	void uncountSlot(RefTargetHandle target);
	std::vector<RefTargetHandle> _Refs;
	// How many slots point at each target: a maker of many slots is cleared in linear time.
	std::unordered_map<RefTargetHandle, size_t> _SlotsOf;
};

class VXHOST_API ReferenceTarget : public ReferenceMaker
{
public:
	~ReferenceTarget() override;
	// Tells every maker that references this target.
	RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
	                           SClass_ID sclass = 0xfffffff0, BOOL propagate = TRUE);
	virtual RefTargetHandle Clone(RemapDir&) { return nullptr; }
	const std::vector<ReferenceMaker*>& Dependents() const { return _Dependents; }
	// The NotifyDependents calls made on this target, by their message, and their part masks: the
	// last ones, at least NotifyLogKept of them, so that a target told of every change below it in
	// a long chain holds no more.
	static constexpr size_t NotifyLogKept = 256;
	const std::vector<RefMessage>& NotifyLog() const { return _NotifyLog; }
	const std::vector<PartID>& NotifyParts() const { return _NotifyParts; }

private:
	friend class ReferenceMaker;
	std::vector<ReferenceMaker*> _Dependents;
	std::vector<RefMessage> _NotifyLog;
	std::vector<PartID> _NotifyParts;
};

// A note track: keys of text at tick times. The default one is of class (0xFF, 0); a slot of its
// key table may be empty.
constexpr Class_ID NOTETRACK_CLASS_ID(0xff, 0);
struct NoteKey
{
	TimeValue time = 0;
	MSTR note;
	DWORD_t flags = 0;
	NoteKey() = default;
	NoteKey(TimeValue t, MSTR n, DWORD_t f = 0) : time(t), note(std::move(n)), flags(f) {}
};
using NoteKeyTab = Tab<NoteKey*>;

class VXHOST_API NoteTrack : public ReferenceTarget
{
public:
	SClass_ID SuperClassID() override { return 0x9300; }
	Class_ID ClassID() override { return NOTETRACK_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = "Note Track"; }
};

class VXHOST_API DefNoteTrack : public NoteTrack
{
public:
	DefNoteTrack() = default;
	// Another class id stands for a note track of another kind.
	explicit DefNoteTrack(Class_ID cid) : _Cid(cid) {}
	~DefNoteTrack() override;
	Class_ID ClassID() override { return _Cid; }
	// Takes the key (null for an empty slot); keys stay in the order added.
	void AddNote(NoteKey* key);
	int NumKeys() { return keys.Count(); }
	NoteKeyTab keys; // owned

private:
	Class_ID _Cid = NOTETRACK_CLASS_ID;
};

// Keys as the key interface hands them out: one record class per controller kind.
struct VXHOST_API IKey
{
	virtual ~IKey() = default;
	TimeValue time = 0;
	DWORD_t flags = 0;
};
struct ILinFloatKey : IKey
{
	float val = 0;
};
struct ILinPoint3Key : IKey
{
	Point3 val;
};
struct ILinRotKey : IKey
{
	Quat val;
};
struct ILinScaleKey : IKey
{
	ScaleValue val;
};
// Bezier keys: the out-tangent type sits in flags bits 10 to 12 (BEZKEY_STEP holds the value).
constexpr int BEZKEY_OUTTYPESHIFT = 10;
constexpr DWORD_t BEZKEY_TYPEMASK = 7, BEZKEY_SMOOTH = 0, BEZKEY_LINEAR = 1, BEZKEY_STEP = 2;
struct IBezFloatKey : IKey
{
	float intan = 0, outtan = 0, val = 0;
};
struct IBezPoint3Key : IKey
{
	Point3 intan, outtan, val;
};
struct IBezQuatKey : IKey
{
	Quat val;
};
struct IBezScaleKey : IKey
{
	Point3 intan, outtan;
	ScaleValue val;
};
// TCB keys: tension, continuity, bias, ease in and ease out, then the value.
struct ITCBKey : IKey
{
	float tens = 0, cont = 0, bias = 0, easeIn = 0, easeOut = 0;
};
struct ITCBFloatKey : ITCBKey
{
	float val = 0;
};
struct ITCBPoint3Key : ITCBKey
{
	Point3 val;
};
struct ITCBRotKey : ITCBKey
{
	AngAxis val;
};
struct ITCBScaleKey : ITCBKey
{
	ScaleValue val;
};

// The key interface of a keyed controller (0x1060).
class VXHOST_API IKeyControl
{
public:
	virtual ~IKeyControl() = default;
	virtual int GetNumKeys() = 0;
	// Fills the record of key i; a record of another kind, or a bad index, is left alone.
	virtual void GetKey(int i, IKey* key) = 0;
};
constexpr ULONG I_KEYCONTROL = 0x1060;

// Super classes of controllers, by the value they give.
constexpr SClass_ID CTRL_POSITION_CLASS_ID = 0x900b, CTRL_ROTATION_CLASS_ID = 0x900c, CTRL_SCALE_CLASS_ID = 0x900d,
                    CTRL_MATRIX3_CLASS_ID = 0x9008, CTRL_POINT3_CLASS_ID = 0x9005;
// Linear key controllers.
constexpr Class_ID LININTERP_FLOAT_CLASS_ID(0x2001, 0), LININTERP_POSITION_CLASS_ID(0x2002, 0),
    LININTERP_ROTATION_CLASS_ID(0x2003, 0), LININTERP_SCALE_CLASS_ID(0x2004, 0);
// Bezier and TCB key controllers.
constexpr Class_ID HYBRIDINTERP_FLOAT_CLASS_ID(0x2007, 0), HYBRIDINTERP_POSITION_CLASS_ID(0x2008, 0),
    HYBRIDINTERP_ROTATION_CLASS_ID(0x2009, 0), HYBRIDINTERP_POINT3_CLASS_ID(0x200a, 0),
    HYBRIDINTERP_SCALE_CLASS_ID(0x2010, 0);
constexpr Class_ID TCBINTERP_FLOAT_CLASS_ID(0x442311, 0), TCBINTERP_POSITION_CLASS_ID(0x442312, 0),
    TCBINTERP_ROTATION_CLASS_ID(0x442313, 0), TCBINTERP_POINT3_CLASS_ID(0x442314, 0),
    TCBINTERP_SCALE_CLASS_ID(0x442315, 0);
// The position-rotation-scale transform controller and the look-at one.
constexpr Class_ID PRS_CONTROL_CLASS_ID(0x2005, 0), LOOKAT_CONTROL_CLASS_ID(0x2006, 0);

// Out-of-range types: before the first key and after the last one.
constexpr int ORT_BEFORE = 1, ORT_AFTER = 2;
constexpr int ORT_CONSTANT = 1, ORT_CYCLE = 2, ORT_LOOP = 3;
// GetValue: set the value, or (transform controllers) multiply it into the one given.
constexpr int CTRL_ABSOLUTE = 0, CTRL_RELATIVE = 1;
// Inheritance flags: a set bit is an axis whose parent's scale is not inherited.
constexpr DWORD_t INHERIT_SCL_X = 0x40, INHERIT_SCL_Y = 0x80, INHERIT_SCL_Z = 0x100, INHERIT_ALL = 0x1c0;
constexpr DWORD_t TIMERANGE_ALL = 0;

// Nodes keep their world transform for the time it holds at: a change that may move a node (a
// transform, a parent, a target, a transform controller, its keys or its settings) calls
// TransformsChanged, after which every node takes its world again.
VXHOST_API void TransformsChanged();
VXHOST_API uint64_t TransformsStamp();
// While one lives, the changes this thread makes are to controllers no node holds yet (a reader
// making them): they keep every world.
class VXHOST_API CUnheldControllers
{
public:
	CUnheldControllers();
	~CUnheldControllers();
	CUnheldControllers(const CUnheldControllers&) = delete;
	CUnheldControllers& operator=(const CUnheldControllers&) = delete;
};

// A setting a controller's value depends on, as a plain member: setting it is such a change.
template <class T> class CTransformSetting
{
public:
	CTransformSetting(T v = T()) : _V(v) {}
	CTransformSetting(const CTransformSetting&) = default;
	CTransformSetting& operator=(T v)
	{
		_V = v;
		TransformsChanged();
		return *this;
	}
	CTransformSetting& operator=(const CTransformSetting& o) { return *this = o._V; }
	operator T() const { return _V; }

private:
	T _V;
};

// A controller: a value over time. The plain one (a linear float without keys) holds a
// constant in Value; keyed ones interpolate their keys linearly; a transform controller combines
// its position, rotation and scale sub-controllers.
class VXHOST_API Control : public ReferenceTarget, public IKeyControl
{
public:
	Control() = default;
	explicit Control(Class_ID cid);
	~Control() override;
	SClass_ID SuperClassID() override;
	Class_ID ClassID() override { return _ClassID; }
	void* GetInterface(ULONG id) override;
	void GetClassName(MSTR& s) override { s = "Control"; }
	// A copy: keys, range, out-of-range types, flags; sub-controllers cloned through the map.
	RefTargetHandle Clone(RemapDir& remap) override;
	CTransformSetting<float> Value = 0.f;

	// Sub-controllers of a transform controller; owned by it once set.
	virtual Control* GetPositionController() { return _Sub[0]; }
	virtual Control* GetRotationController() { return _Sub[1]; }
	virtual Control* GetScaleController() { return _Sub[2]; }
	virtual Control* GetRollController() { return _Sub[3]; }
	BOOL SetPositionController(Control* c) { return setSub(0, c); }
	BOOL SetRotationController(Control* c) { return setSub(1, c); }
	BOOL SetScaleController(Control* c) { return setSub(2, c); }
	BOOL SetRollController(Control* c) { return setSub(3, c); }

	DWORD_t GetInheritanceFlags() { return _Inherit; }
	void SetInheritanceFlags(DWORD_t f)
	{
		_Inherit = f & INHERIT_ALL;
		TransformsChanged();
	}

	// The stored range, else the first to the last key; NEVER without keys.
	Interval GetTimeRange(DWORD_t flags = TIMERANGE_ALL);
	void SetTimeRange(const Interval& range) { _Range = range; }
	const Interval& StoredTimeRange() const { return _Range; }
	int GetORT(int type) { return type == ORT_BEFORE ? _Ort[0] : _Ort[1]; }
	void SetORT(int ort, int type)
	{
		(type == ORT_BEFORE ? _Ort[0] : _Ort[1]) = ort;
		TransformsChanged();
	}

	int NumKeys() { return int(_Keys.size()); }
	TimeValue GetKeyTime(int i);
	int GetNumKeys() override { return NumKeys(); }
	void GetKey(int i, IKey* key) override;
	// Adds or replaces the key at the record's time; false for a record of another kind.
	bool SetKey(const IKey& key);

	// val: float, Point3, Quat, ScaleValue or (transform controllers) Matrix3, by the kind.
	virtual void GetValue(TimeValue t, void* val, Interval& valid, int method = CTRL_ABSOLUTE);

	// Stored keys: the value in the kind's slots (float x, point, quaternion, scale and its axis;
	// a TCB rotation's axis in P, its angle in Angle); Bezier tangents (a float's in x), TCB terms.
	struct CKey
	{
		TimeValue Time = 0;
		DWORD_t Flags = 0;
		Point3 P;
		Quat Q;
		Point3 In, Out;
		float Tension = 0, Continuity = 0, Bias = 0, EaseIn = 0, EaseOut = 0, Angle = 0;
	};
	// Bezier or TCB keys: a record of tangents or terms besides the value.
	bool HasCurveKeys() const { return scheme() != EScheme::Linear && IsKeyed(); }
	const std::vector<CKey>& Keys() const { return _Keys; }
	// Replaces the keys; they must be in strictly increasing time (false and unchanged if not, or
	// if the controller holds no keys).
	bool SetKeys(std::vector<CKey> keys);
	bool IsKeyed() const { return kind() != EKind::Transform && kind() != EKind::Other; }
	Control* GetSub(int i) { return i >= 0 && i < 4 ? _Sub[i] : nullptr; }
	BOOL SetSub(int i, Control* c) { return i >= 0 && i < 4 ? setSub(i, c) : FALSE; }

private:
	enum class EKind
	{
		Float,
		Position,
		Rotation,
		Scale,
		Transform,
		Other
	};
	enum class EScheme
	{
		Linear,
		Bezier,
		TCB
	};
	friend class BipedControl;
	EKind kind() const;
	EScheme scheme() const;
	BOOL setSub(int i, Control* c);
	TimeValue wrap(TimeValue t) const;
	CKey sample(TimeValue t);
	void curveValue(TimeValue t, void* val);
	class CCurve; // the engine track of Bezier and TCB keys, made on first evaluation
	CCurve* _Curve = nullptr;

	Class_ID _ClassID = LININTERP_FLOAT_CLASS_ID;
	Control* _Sub[4] = {};
	DWORD_t _Inherit = 0;
	Interval _Range = NEVER;
	int _Ort[2] = {ORT_CONSTANT, ORT_CONSTANT};
	std::vector<CKey> _Keys;
};
constexpr ULONG I_CONTROL = 0x1001;

// Biped: a body controller at the skeleton's root and slave controllers on its other bones. Their
// keys hold local transforms; a biped controller is its own rotation sub-controller and has no
// position or scale one.
constexpr Class_ID BIPBODY_CONTROL_CLASS_ID(0x9156, 0), BIPSLAVE_CONTROL_CLASS_ID(0x9154, 0);
constexpr ULONG I_BIPINTERFACE = 0x100101;

struct IBipedKey : IKey
{
	Point3 pos;
	Quat rot;
	Point3 scale{1, 1, 1};
};

// A biped controller's keys in time order, read as a vector; each change moves the nodes.
class VXHOST_API CBipedKeys
{
public:
	using const_iterator = std::vector<IBipedKey>::const_iterator;
	size_t size() const { return _Keys.size(); }
	bool empty() const { return _Keys.empty(); }
	const IBipedKey& operator[](size_t i) const { return _Keys[i]; }
	const IBipedKey& front() const { return _Keys.front(); }
	const IBipedKey& back() const { return _Keys.back(); }
	const_iterator begin() const { return _Keys.begin(); }
	const_iterator end() const { return _Keys.end(); }
	void push_back(const IBipedKey& key);
	void clear();
	// Adds the key, or replaces the one at its time.
	void set(const IBipedKey& key);

private:
	std::vector<IBipedKey> _Keys;
};

// The biped's export interface.
class VXHOST_API IBipedExport
{
public:
	virtual ~IBipedExport() = default;
	// While on, key scales are dropped.
	virtual void RemoveNonUniformScale(BOOL on) = 0;
};

class VXHOST_API BipedControl : public Control, public IBipedExport
{
public:
	explicit BipedControl(bool body) : Control(body ? BIPBODY_CONTROL_CLASS_ID : BIPSLAVE_CONTROL_CLASS_ID) {}
	SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
	void* GetInterface(ULONG id) override;
	void GetClassName(MSTR& s) override { s = IsBody() ? "Biped Body" : "Biped Slave"; }
	RefTargetHandle Clone(RemapDir& remap) override;
	bool IsBody() const { return ClassIDConst() == BIPBODY_CONTROL_CLASS_ID; }

	Control* GetPositionController() override { return nullptr; }
	Control* GetRotationController() override { return this; }
	Control* GetScaleController() override { return nullptr; }
	Control* GetRollController() override { return nullptr; }

	// Any record takes the time; a biped record the transform too.
	int GetNumKeys() override { return int(BipKeys.size()); }
	void GetKey(int i, IKey* key) override;
	// Adds or replaces the key at the record's time.
	bool SetBipedKey(const IBipedKey& key);
	// The local transform at t (times the given matrix with CTRL_RELATIVE).
	void GetValue(TimeValue t, void* val, Interval& valid, int method = CTRL_ABSOLUTE) override;
	void RemoveNonUniformScale(BOOL on) override
	{
		_NoScale = on != 0;
		TransformsChanged();
	}
	bool RemovesNonUniformScale() const { return _NoScale; }

	// The body's in-place modes: while on, its x and y (or one of them) stay at the first key's.
	CTransformSetting<bool> InPlace = false, InPlaceX = false, InPlaceY = false;
	// The body's limb table, by limb name ("larm", "rarm", "spine", "tail").
	static const char* const LimbNames[4];
	bool SetLimbNode(const std::string& limb, INode* node);
	INode* GetLimbNode(const std::string& limb);

	CBipedKeys BipKeys;

private:
	Class_ID ClassIDConst() const { return _ClassID; }
	bool _NoScale = false;
};

// Parameter types, as the host numbers them.
enum ParamType2
{
	TYPE_FLOAT = 0,
	TYPE_INT = 1,
	TYPE_RGBA = 2,
	TYPE_POINT3 = 3,
	TYPE_BOOL = 4,
	TYPE_ANGLE = 5,
	TYPE_PCNT_FRAC = 6,
	TYPE_WORLD = 7,
	TYPE_STRING = 8,
	TYPE_FILENAME = 9,
	TYPE_TEXMAP = 15,
	TYPE_INODE = 17,
	TYPE_TAB = 0x800,
	TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB,
	TYPE_INT_TAB = TYPE_INT | TYPE_TAB,
	TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB,
	TYPE_STRING_TAB = TYPE_STRING | TYPE_TAB,
	TYPE_FILENAME_TAB = TYPE_FILENAME | TYPE_TAB,
	TYPE_TEXMAP_TAB = TYPE_TEXMAP | TYPE_TAB
};
using ParamID = short;

struct ParamDef
{
	ParamID ID = 0;
	const char* int_name = "";
	ParamType2 type = TYPE_FLOAT;
	// The range a user may set (no range when low > high).
	float range_low = 1, range_high = 0;
};

// One parameter's elements: a plain parameter has one, a table parameter any number.
using ParamValue = std::variant<float, int, Point3, std::string, Texmap*>;

// A parameter block: a reference target, so that it can stand as a sub-animatable.
class VXHOST_API IParamBlock2 : public ReferenceTarget
{
public:
	IParamBlock2(short id, std::string name) : _Id(id), _Name(std::move(name)) {}
	~IParamBlock2() override;
	void GetClassName(MSTR& s) override { s = "ParamBlock2"; }
	// A copy of the values; controllers are cloned through the map.
	RefTargetHandle Clone(RemapDir& remap) override;
	// The description it was made from, if any.
	ParamBlockDesc2* GetDesc() { return _Desc; }
	void SetDesc(ParamBlockDesc2* d) { _Desc = d; }
	short ID() const { return _Id; }
	const std::string& GetLocalName() const { return _Name; }
	// The rollup showing the block, if one is open: each change refreshes its control.
	IParamMap2* GetMap() { return _Map; }
	void SetMap(IParamMap2* map) { _Map = map; }
	// The parameter of the last change.
	ParamID LastNotifyParamID() const { return _LastNotify; }
	// The maker a P_OWNERS_REF map parameter keeps its value in (as the reference given).
	ReferenceMaker* GetOwner() { return _Owner; }
	void SetOwner(ReferenceMaker* owner) { _Owner = owner; }
	void SetOwnerRef(ParamID id, int refNum);

	// Declares a parameter (test fixtures and plug-ins build their blocks with it).
	void AddParam(ParamID id, const std::string& name, ParamType2 type, int count = 1);
	int NumParams() const { return int(_Params.size()); }
	ParamID IndextoID(int i) const;
	int IDtoIndex(ParamID id) const;
	// The id of the first parameter of that name, -1 when there is none.
	ParamID NameToID(const std::string& name) const;
	ParamDef& GetParamDef(ParamID id);
	ParamType2 GetParameterType(ParamID id) const;

	// Reads fail (FALSE) for an unknown id, a bad tab index or a type that does not fit.
	BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0);
	BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0);
	BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0);
	BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0);
	BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0);
	BOOL GetValue(ParamID id, TimeValue t, const char*& v, Interval& valid, int tabIndex = 0);
	BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
	BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
	BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
	BOOL SetValue(ParamID id, TimeValue t, const char* v, int tabIndex = 0);
	BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
	// A string never set reads as null.
	const char* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
	float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
	int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
	Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
	int Count(ParamID id) const;
	void SetCount(ParamID id, int n);
	Control* GetController(ParamID id, int tabIndex = 0);
	void SetController(ParamID id, int tabIndex, Control* c); // owned by the block once set
	// Takes the controller out of the block: the caller owns it.
	Control* ReleaseController(ParamID id, int tabIndex = 0);

	struct CParam
	{
		ParamDef Def;
		std::string Name;
		std::vector<ParamValue> Values;
		std::vector<bool> Set;
		std::vector<Control*> Controllers;
		int OwnerRef = -1;
	};
	const std::vector<CParam>& Params() const { return _Params; }

private:
	CParam* find(ParamID id);
	const CParam* find(ParamID id) const;
	template <class T> BOOL getAs(ParamID id, int tab, T& out, bool (*accept)(ParamType2));
	BOOL setRaw(ParamID id, int tab, ParamValue v, bool (*accept)(ParamType2));
	void changed(ParamID id, int tab);
	ParamBlockDesc2* _Desc = nullptr;
	IParamMap2* _Map = nullptr;
	ReferenceMaker* _Owner = nullptr;
	ParamID _LastNotify = -1;
	short _Id;
	std::string _Name;
	std::vector<CParam> _Params;
};

// A parameter block of the older kind: parameters by index (their ids), and the version its
// owner saved it with. A post-load step turns it into its owner's current block.
class VXHOST_API IParamBlock : public ReferenceTarget
{
public:
	explicit IParamBlock(DWORD_t version) : _Version(version), _Values(0, "") {}
	void GetClassName(MSTR& s) override { s = "ParamBlock"; }
	DWORD_t GetVersion() const { return _Version; }
	IParamBlock2& Values() { return _Values; }

private:
	DWORD_t _Version;
	IParamBlock2 _Values;
};

// A parameter of an older block version: its type, whether it was animatable, and the id of
// the current parameter it becomes.
struct ParamBlockDescID
{
	ParamType2 type;
	void* user;
	BOOL animatable;
	DWORD_t id;
};

struct ParamVersionDesc
{
	ParamBlockDescID* desc;
	int count;
	DWORD_t version;
};

#endif
