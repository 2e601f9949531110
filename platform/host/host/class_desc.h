// Host stand-in: class descriptors, the class directory, utility plug-ins and the plug-in loader.
#ifndef VX_HOST_CLASS_DESC_H
#define VX_HOST_CLASS_DESC_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/animatable.h"
#include "ui/host_controls.h"
#include "ui/windows.h"

class Interface;
class IUtil;

class VXHOST_API ClassDesc
{
public:
	virtual ~ClassDesc() = default;
	virtual int IsPublic() = 0;
	virtual void* Create(BOOL loading = FALSE) = 0;
	virtual const char* ClassName() = 0;
	virtual SClass_ID SuperClassID() = 0;
	virtual Class_ID ClassID() = 0;
	virtual const char* Category() = 0;
	virtual const char* InternalName() { return nullptr; }
	virtual HINSTANCE HInstance() { return nullptr; }
	// Class-wide settings back to their defaults (a new scene, or the host's reset).
	virtual void ResetClassParams(BOOL fileReset = FALSE) { (void)fileReset; }
};

class ClassDesc2;
class IParamMap2;
class IMtlParams;
class IAutoMParamDlg;

// The control that shows a parameter on its block's automatic rollup.
enum ControlType2
{
	TYPE_NO_UI = 0,
	TYPE_SPINNER = 1, // controls: the edit, then the spinner
	TYPE_RADIO = 2,   // one button per value
	TYPE_SINGLECHEKBOX = 3,
	TYPE_COLORSWATCH = 4,
	TYPE_TEXMAPBUTTON = 5
};

struct ParamUI
{
	ControlType2 Type = TYPE_NO_UI;
	std::vector<int> CtrlIds;
	// Radio buttons: the value of each button (none: its index).
	std::vector<int> RadioValues = {};
	EditSpinnerType Edit = EDITTYPE_FLOAT;
	float Scale = 0.1f;
};

// Parameter flags: animatable; a map held as one of the owner's references.
constexpr DWORD_t P_ANIMATABLE = 0x1, P_OWNERS_REF = 0x200;

// A parameter of a block description: id, internal name, type and (tables) count.
struct ParamSpec
{
	ParamID ID;
	std::string IntName;
	ParamType2 Type;
	int Count = 1;
	// The value of a new or reset block (every element of a table), when given.
	std::optional<ParamValue> Default = std::nullopt;
	// The range a user may set, when given (low <= high).
	float RangeLow = 1, RangeHigh = 0;
	DWORD_t Flags = 0;
	// With P_OWNERS_REF: the owner's reference that holds the map.
	int OwnerRef = -1;
	ParamUI UI = {};
};

// With P_AUTO_CONSTRUCT the descriptor makes the block; P_AUTO_UI marks a block whose panel the
// descriptor makes (flags 6: both).
constexpr DWORD_t P_AUTO_CONSTRUCT = 0x2, P_AUTO_UI = 0x4;

// A parameter block's description, made with its class's descriptor: with P_AUTO_CONSTRUCT the
// descriptor's MakeAutoParamBlocks makes the block for a new object, held as its reference ref_no.
class VXHOST_API ParamBlockDesc2
{
public:
	ParamBlockDesc2(short id, const char* intName, DWORD_t flags, int refNo, ClassDesc2* cd,
	                std::vector<ParamSpec> params);
	short ID;
	std::string int_name;
	DWORD_t flags;
	int ref_no;
	ClassDesc2* cd;
	std::vector<ParamSpec> Params;
	// The automatic rollup (P_AUTO_UI): dialog template of the descriptor's module, title,
	// rollup flags and category.
	int DialogId = 0;
	std::string Title;
	DWORD_t RollupFlags = 0;
	int Category = 4000;
	void SetRollup(int dialogId, std::string title, DWORD_t rollupFlags = 0, int category = 4000)
	{
		DialogId = dialogId, Title = std::move(title), RollupFlags = rollupFlags, Category = category;
	}
	const ParamSpec* Spec(ParamID id) const;
};

class VXHOST_API ClassDesc2 : public ClassDesc
{
public:
	void AddParamBlockDesc(ParamBlockDesc2* d);
	int NumParamBlockDescs() const { return int(_Descs.size()); }
	ParamBlockDesc2* GetParamBlockDesc(int i)
	{
		return i >= 0 && size_t(i) < _Descs.size() ? _Descs[size_t(i)] : nullptr;
	}
	ParamBlockDesc2* GetParamBlockDescByID(short id);
	// Makes the auto-constructed blocks of the owner: owned by it, its references by their
	// numbers and sub-animatables by their names; each parameter at its default.
	void MakeAutoParamBlocks(ReferenceMaker* owner);
	// Puts every parameter of the owner's auto-constructed blocks back to its default.
	void Reset(ReferenceMaker* owner, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

	// The automatic rollups of the owner's P_AUTO_UI blocks on the command panel, open from
	// BeginEditParams to EndEditParams.
	void BeginEditParams(Interface* ip, ReferenceMaker* owner, ULONG flags = 0, Animatable* prev = nullptr);
	void EndEditParams(Interface* ip, ReferenceMaker* owner, ULONG flags = 0, Animatable* next = nullptr);
	// The open command-panel map of a block description, if any.
	IParamMap2* GetParamMap(ParamBlockDesc2* d);
	// The automatic material-editor dialogs of the owner's P_AUTO_UI blocks; the caller ends
	// them with DeleteThis.
	IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* owner);

private:
	std::vector<ParamBlockDesc2*> _Descs; // not owned: the plug-in's
	std::vector<std::pair<ReferenceMaker*, IParamMap2*>> _OpenMaps;
};

// A utility plug-in's object, opened from the utility panel.
class VXHOST_API UtilityObj
{
public:
	virtual ~UtilityObj() = default;
	virtual void BeginEditParams(Interface* ip, IUtil* iu) = 0;
	virtual void EndEditParams(Interface* ip, IUtil* iu) = 0;
	virtual void SelectionSetChanged(Interface*, IUtil*) {}
	virtual void DeleteThis() = 0;
	virtual void SetStartupParam(MSTR) {}
};

class VXHOST_API IUtil
{
public:
	virtual ~IUtil() = default;
	virtual void CloseUtility() { Closed = true; }
	bool Closed = false;
};

// Every class the loaded plug-ins described, by super class and class id.
class VXHOST_API ClassDirectory
{
public:
	static ClassDirectory& Get();
	void AddClass(ClassDesc* desc, const std::string& library);
	void RemoveLibrary(const std::string& library);
	ClassDesc* FindClass(SClass_ID sid, Class_ID cid) const;
	// The library a class came from, as it was loaded (empty: no such class).
	std::string LibraryOf(SClass_ID sid, Class_ID cid) const;
	std::vector<ClassDesc*> ClassesOf(SClass_ID sid) const;
	std::vector<ClassDesc*> All() const;
	int Count() const { return int(_Entries.size()); }

private:
	struct CEntry
	{
		ClassDesc* Desc;
		std::string Library;
	};
	std::vector<CEntry> _Entries;
};
VXHOST_API void* CreateInstance(SClass_ID sid, Class_ID cid);

// The version word every plug-in must answer.
constexpr ULONG VERSION_3DSMAX = 0x27101700;
constexpr ULONG DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1;

// A loaded plug-in library.
class VXHOST_API CPluginLibrary
{
public:
	~CPluginLibrary();
	const std::string& Path() const { return _Path; }
	const std::string& Name() const { return _Name; }
	const std::string& Description() const { return _Description; }
	HINSTANCE Module() const { return _Module; }
	int NumClasses() const { return int(_Classes.size()); }
	ClassDesc* Class(int i) const { return i >= 0 && size_t(i) < _Classes.size() ? _Classes[size_t(i)] : nullptr; }
	bool CanAutoDefer() const { return _AutoDefer; }
	void* Symbol(const char* name) const;

	// Loads a plug-in by path; null and a reason when it is refused.
	static std::unique_ptr<CPluginLibrary> Load(const std::string& path, std::string* error);
	// The installed plug-in (a path in the host's library folder) whose script functions
	// include fn; empty when none does.
	static std::string Provider(const std::string& fn);

private:
	CPluginLibrary() = default;
	std::string _Path, _Name, _Description;
	void* _Handle = nullptr;
	HINSTANCE _Module = nullptr;
	std::vector<ClassDesc*> _Classes;
	bool _AutoDefer = false;
};

#endif
