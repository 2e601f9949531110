// Host stand-in: animatables, references, application data, controllers and parameter blocks.
#ifndef VX_HOST_ANIMATABLE_H
#define VX_HOST_ANIMATABLE_H

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/chunk_io.h"
#include "host/max_types.h"

class ReferenceTarget;
class IParamBlock2;
class Texmap;
class Control;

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
constexpr RefMessage REFMSG_CHANGE = 0x50, REFMSG_TARGET_DELETED = 0x20;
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

	// Sub-animatables by index, with their names.
	virtual int NumSubs() { return int(_Subs.size()); }
	virtual Animatable* SubAnim(int i);
	virtual MSTR SubAnimName(int i);
	void AddSubAnim(const std::string& name, Animatable* sub); // not owned

	// Parameter blocks owned by this animatable.
	virtual int NumParamBlocks() { return int(_Blocks.size()); }
	virtual IParamBlock2* GetParamBlock(int i);
	virtual IParamBlock2* GetParamBlockByID(short id);
	IParamBlock2* AddParamBlock(short id, const std::string& name);

	// Application data by (class, super class, sub id). Added data belongs to the scene.
	void AddAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub, unsigned long len, void* data);
	AppDataChunk* GetAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub);
	BOOL RemoveAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub);
	void ClearAllAppData();
	const std::vector<std::unique_ptr<AppDataChunk>>& AppData() const { return _AppData; }

	// Live objects, so that tests catch leaked temporaries.
	static int LiveCount();

private:
	std::vector<std::unique_ptr<AppDataChunk>> _AppData;
	std::vector<std::unique_ptr<IParamBlock2>> _Blocks;
	std::vector<std::pair<std::string, Animatable*>> _Subs;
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

private:
	std::vector<RefTargetHandle> _Refs;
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

private:
	friend class ReferenceMaker;
	std::vector<ReferenceMaker*> _Dependents;
};

// A controller: a value over time. The plain one holds a constant.
class VXHOST_API Control : public ReferenceTarget
{
public:
	SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x2001, 0); }
	void* GetInterface(ULONG id) override { return id == 0x1001 ? this : nullptr; }
	void GetClassName(MSTR& s) override { s = "Control"; }
	float Value = 0.f;
};
constexpr ULONG I_CONTROL = 0x1001;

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
};

// One parameter's elements: a plain parameter has one, a table parameter any number.
using ParamValue = std::variant<float, int, Point3, std::string, Texmap*>;

class VXHOST_API IParamBlock2
{
public:
	IParamBlock2(short id, std::string name) : _Id(id), _Name(std::move(name)) {}
	short ID() const { return _Id; }
	const std::string& GetLocalName() const { return _Name; }

	// Declares a parameter (test fixtures and plug-ins build their blocks with it).
	void AddParam(ParamID id, const std::string& name, ParamType2 type, int count = 1);
	int NumParams() const { return int(_Params.size()); }
	ParamID IndextoID(int i) const;
	int IDtoIndex(ParamID id) const;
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
	void SetController(ParamID id, int tabIndex, Control* c); // not owned

	struct CParam
	{
		ParamDef Def;
		std::string Name;
		std::vector<ParamValue> Values;
		std::vector<bool> Set;
		std::vector<Control*> Controllers;
	};
	const std::vector<CParam>& Params() const { return _Params; }

private:
	CParam* find(ParamID id);
	const CParam* find(ParamID id) const;
	template <class T> BOOL getAs(ParamID id, int tab, T& out, bool (*accept)(ParamType2));
	BOOL setRaw(ParamID id, int tab, ParamValue v, bool (*accept)(ParamType2));
	short _Id;
	std::string _Name;
	std::vector<CParam> _Params;
};

#endif
