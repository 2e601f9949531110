// Host stand-in: materials and texture maps.
#ifndef VX_HOST_MTL_H
#define VX_HOST_MTL_H

#include <memory>
#include <string>
#include <vector>

#include "host/animatable.h"
#include "ui/windows.h"

class Texmap;
class PatchMesh;
class Interface;
class AttachMatDlgUser;

// The sub-map slots of the standard material that the system reads.
constexpr int ID_AM = 0, ID_DI = 1, ID_SP = 2, ID_SH = 3, ID_SS = 4, ID_SI = 5, ID_OP = 6, ID_FI = 7, ID_BU = 8;
// Texture tiling bits.
constexpr int U_WRAP = 1, V_WRAP = 2, U_MIRROR = 4, V_MIRROR = 8;

// Post-load steps: run once the whole scene is read.
class VXHOST_API PostLoadCallback
{
public:
	virtual ~PostLoadCallback() = default;
	virtual void proc(ILoad* iload) = 0;
	virtual int Priority() { return 5; }
};
// Registers a step for the end of the scene being read; run (lowest priority first) and deleted
// by the reader. Outside a scene read the step runs at once.
VXHOST_API void RegisterPostLoadCallback(PostLoadCallback* cb);
// Runs the steps registered so far, then deletes them.
VXHOST_API void RunPostLoadCallbacks(ILoad* iload);
VXHOST_API void BeginSceneLoad();

// What a map is evaluated at: the shading point's map coordinates and the g-buffer id.
class VXHOST_API ShadeContext
{
public:
	virtual ~ShadeContext() = default;
	virtual Point3 UVW(int channel = 1) { return channel == 1 ? uvw : Point3(); }
	virtual void SetGBufferID(int id) { gbufID = id; }
	Point3 uvw;
	int gbufID = 0;
	int mtlNum = 0;
};

class VXHOST_API ParamDlg
{
public:
	virtual ~ParamDlg() = default;
	virtual void DeleteThis() { delete this; }
};
class IMtlParams;
constexpr ULONG I_SUBMAP = 4432;
// The material editor's category of maps that combine others.
constexpr const char* TEXMAP_CAT_COMP = "Compositors";
constexpr USHORT MTLBASE_CHUNK = 0x4000;

class VXHOST_API MtlBase : public ReferenceTarget
{
public:
	const MSTR& GetName() const { return _Name; }
	void SetName(const MSTR& n) { _Name = n; }
	// The base's data (the name) in chunk 0x4000's payload: the caller opens the chunk.
	IOResult Save(ISave* s) override;
	IOResult Load(ILoad* l) override;
	// Flags such as 8: the map shows in the viewports.
	void SetMtlFlag(int mask, BOOL on = TRUE) { _MtlFlags = on ? _MtlFlags | mask : _MtlFlags & ~mask; }
	int TestMtlFlag(int mask) const { return _MtlFlags & mask; }
	virtual ParamDlg* CreateParamDlg(HWND, IMtlParams*) { return nullptr; }
	virtual void Reset() {}
	virtual void Update(TimeValue, Interval& valid) { valid &= FOREVER; }
	virtual Interval Validity(TimeValue) { return FOREVER; }
	// Sub-maps by slot; empty slots stay.
	virtual int NumSubTexmaps() { return int(_Maps.size()); }
	virtual Texmap* GetSubTexmap(int i);
	virtual void SetSubTexmap(int i, Texmap* m); // not owned
	virtual MSTR GetSubTexmapSlotName(int i) { return "Map " + std::to_string(i); }
	virtual BOOL SubTexmapOn(int) { return TRUE; }
	// The G-buffer id given to what the map renders; 0: none.
	int GetGBufID() const { return _GBufID; }
	void SetGBufID(int id) { _GBufID = id; }

private:
	MSTR _Name;
	int _GBufID = 0;
	std::vector<Texmap*> _Maps;
	int _MtlFlags = 0;
};
constexpr int MTL_TEX_DISPLAY_ENABLED = 8;

class VXHOST_API Mtl : public MtlBase
{
public:
	Mtl() = default;
	explicit Mtl(Class_ID cid) : _Cid(cid) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = "Material"; }
	// Sub-materials by slot; a null slot is kept as null.
	virtual int NumSubMtls() { return int(_Subs.size()); }
	virtual Mtl* GetSubMtl(int i);
	virtual void SetSubMtl(int i, Mtl* m); // not owned
	virtual BOOL IsMultiMtl() { return _Cid == MULTI_CLASS_ID; }
	// A multi-material's slot count; new slots are empty.
	virtual void SetNumSubMtls(int n);
	RefTargetHandle Clone(RemapDir&) override;
	Color Diffuse{0.5f, 0.5f, 0.5f}, Ambient{0.5f, 0.5f, 0.5f}, Specular{0.9f, 0.9f, 0.9f};
	virtual Color GetDiffuse(int = 0, BOOL = FALSE) { return Diffuse; }
	virtual Color GetAmbient(int = 0, BOOL = FALSE) { return Ambient; }
	virtual Color GetSpecular(int = 0, BOOL = FALSE) { return Specular; }

private:
	Class_ID _Cid = DMTL_CLASS_ID;
	std::vector<Mtl*> _Subs;
};

// A material as the viewports draw it: the colours of one (sub-)material.
class VXHOST_API Material
{
public:
	Point3 Ka{0.5f, 0.5f, 0.5f}, Kd{0.5f, 0.5f, 0.5f}, Ks{0.9f, 0.9f, 0.9f};
};

class VXHOST_API Texmap : public MtlBase
{
public:
	Texmap() = default;
	explicit Texmap(Class_ID cid) : _Cid(cid) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = "Texmap"; }
	virtual void GetUVTransform(Matrix3& m) { m = UVTransform; }
	virtual int GetMapChannel() { return MapChannel; }
	virtual int GetTextureTiling() { return Tiling; }
	// Evaluation at a shading point: black, its mean, no perturbation unless a map says otherwise.
	virtual AColor EvalColor(ShadeContext& sc);
	virtual float EvalMono(ShadeContext& sc);
	virtual Point3 EvalNormalPerturb(ShadeContext&) { return Point3(); }
	virtual int MapSlotType(int) { return _SlotType; }
	virtual void InitSlotType(int type) { _SlotType = type; }
	Matrix3 UVTransform;
	int MapChannel = 1;
	int Tiling = U_WRAP | V_WRAP;

private:
	Class_ID _Cid{0, 0};
	int _SlotType = 0;
};

// The standard material: colours and shininess at a time, a diffuse map.
class VXHOST_API StdMat : public Mtl
{
public:
	StdMat() : Mtl(DMTL_CLASS_ID) {}
	void SetDiffuse(const Color& c, TimeValue) { Diffuse = c; }
	void SetAmbient(const Color& c, TimeValue) { Ambient = c; }
	void SetSpecular(const Color& c, TimeValue) { Specular = c; }
	void SetShininess(float v, TimeValue) { Shininess = v; }
	float GetShininess(TimeValue) { return Shininess; }
	// The map shown in the viewports.
	void SetActiveTexmap(Texmap* m) { ActiveMap = m; }
	Texmap* GetActiveTexmap() { return ActiveMap; }
	RefTargetHandle Clone(RemapDir&) override;
	float Shininess = 0.25f;
	Texmap* ActiveMap = nullptr;
};
VXHOST_API StdMat* NewDefaultStdMat();
// What a holds directly: its references, sub-materials, sub-maps, blocks and their maps.
VXHOST_API std::vector<Animatable*> HeldDirectly(Animatable* a);
// Whether target is from, or is held by it at any depth: a map or material that holds the one it is
// put in would hold itself, and its changes and evaluation would never end.
VXHOST_API bool HoldsThroughMaps(Animatable* from, Animatable* target);
// The animatables HoldsThroughMaps has looked at in all, and at what each holds.
VXHOST_API uint64_t HoldsThroughMapsWork();
// A multi-material of ten empty slots, as the host makes one.
VXHOST_API Mtl* NewDefaultMultiMtl();

// Material ids of patches and multi-materials. The materials made belong to the scene
// (Interface::SceneMaterials).
// Ids past the multi-material's slots wrap into them (a single material: all become 0).
VXHOST_API void FitPatchIDsToMaterial(PatchMesh& patch, Mtl* mat);
// The material itself when its slots cover every id, else a multi-material with enough slots
// (the old ones first, a single material in slot 0).
VXHOST_API Mtl* FitMaterialToPatchIDs(PatchMesh& patch, Mtl* mat);
// A multi-material with m1's slots, then m2's from mat2Offset (m1's slot count).
VXHOST_API Mtl* CombineMaterials(Mtl* m1, Mtl* m2, int& mat2Offset);
// Condenses a multi-material in place to the slots the patches use, in order of first use, the
// ids renumbered to them; gives the material back. Another material is given back unchanged.
VXHOST_API Mtl* CondenseMatAssignments(PatchMesh& patch, Mtl* baseMtl);
// The attach options dialog: OK with the answer the test scripted (its options then set), else
// cancelled.
VXHOST_API BOOL DoAttachMatOptionDialog(Interface* ip, AttachMatDlgUser* user);
VXHOST_API void ScriptAttachMatOptionDialog(BOOL ok, int attachMat, BOOL condense);

// A pixel of 16 bits per channel.
struct BMM_Color_64
{
	std::uint16_t r = 0, g = 0, b = 0, a = 0;
};

// An image held in memory.
class VXHOST_API Bitmap
{
public:
	Bitmap(int w, int h) : _W(std::max(w, 0)), _H(std::max(h, 0)), _Pixels(size_t(_W) * size_t(_H)) {}
	int Width() { return _W; }
	int Height() { return _H; }
	// Copies n pixels of row y from column x (a run past the row is cut); the count copied.
	int GetPixels(int x, int y, int n, BMM_Color_64* out);
	int PutPixels(int x, int y, int n, const BMM_Color_64* in);
	const std::vector<BMM_Color_64>& Pixels() const { return _Pixels; }

private:
	int _W, _H;
	std::vector<BMM_Color_64> _Pixels;
};

// The bitmap texture (class 0x240).
class VXHOST_API BitmapTex : public Texmap
{
public:
	BitmapTex() : Texmap(Class_ID_BITMAP) {}
	void GetClassName(MSTR& s) override { s = "Bitmap"; }
	const char* GetMapName() { return _MapName.c_str(); }
	void SetMapName(const char* name) { _MapName = name ? name : ""; }
	void ReloadBitmapAndUpdate();
	int ReloadCount() const { return _Reloads; }
	// The image at t, or null when none was given.
	Bitmap* GetBitmap(TimeValue) { return _Bitmap.get(); }

	// Alpha settings: the source (0 the file's, 1 the RGB intensity, 3 none) and whether alpha
	// stands for the mono or the RGB output.
	void SetAlphaSource(int source) { AlphaSource = source; }
	int GetAlphaSource() const { return AlphaSource; }
	void SetAlphaAsMono(BOOL on) { AlphaAsMono = on != 0; }
	void SetAlphaAsRGB(BOOL on) { AlphaAsRGB = on != 0; }
	int AlphaSource = 0;
	bool AlphaAsMono = false, AlphaAsRGB = false;
	void SetBitmap(std::unique_ptr<Bitmap> b) { _Bitmap = std::move(b); }

private:
	std::string _MapName;
	std::unique_ptr<Bitmap> _Bitmap;
	int _Reloads = 0;
};
// A bitmap map with its block 0 ("bitmap"): the crop "apply" (off) and its rectangle "clipu",
// "clipv", "clipw", "cliph" (0, 0, 1, 1).
VXHOST_API BitmapTex* NewDefaultBitmapTex();

// The engine's material, a scripted material of the tool chain's host scripts.
constexpr Class_ID VYX_MATERIAL_CLASS_ID(0x64c75fec, 0x222b9eb9);
// One with every parameter its script declares in block 0 ("vyx"), at the script's defaults: the
// normal shader, lit, opaque, slots 1 to 8 off, each of the 4 texture stages modulating its
// texture by the previous stage (colour and alpha), no water.
VXHOST_API Mtl* NewVyxMtl();
// Gives an engine material read from a scene file, whose blocks keep names, types and values, the
// ranges a script may set its parameters in, as NewVyxMtl declares them.
VXHOST_API void DeclareVyxMtlRanges(Mtl& m);

// The scene's material library.
class VXHOST_API MtlBaseLib
{
public:
	int Count() const { return int(_Items.size()); }
	MtlBase* operator[](int i) { return i >= 0 && size_t(i) < _Items.size() ? _Items[size_t(i)] : nullptr; }
	void Add(MtlBase* m);
	void Remove(MtlBase* m);

private:
	std::vector<MtlBase*> _Items;
};

#endif
