// Host stand-in: materials and texture maps.
#ifndef VX_HOST_MTL_H
#define VX_HOST_MTL_H

#include <memory>
#include <string>
#include <vector>

#include "host/animatable.h"

class Texmap;

// The sub-map slots of the standard material that the system reads.
constexpr int ID_AM = 0, ID_DI = 1, ID_SP = 2, ID_SH = 3, ID_SS = 4, ID_SI = 5, ID_OP = 6, ID_FI = 7, ID_BU = 8;
// Texture tiling bits.
constexpr int U_WRAP = 1, V_WRAP = 2, U_MIRROR = 4, V_MIRROR = 8;

class VXHOST_API MtlBase : public ReferenceTarget
{
public:
	const MSTR& GetName() const { return _Name; }
	void SetName(const MSTR& n) { _Name = n; }
	// Sub-maps by slot; empty slots stay.
	virtual int NumSubTexmaps() { return int(_Maps.size()); }
	virtual Texmap* GetSubTexmap(int i);
	virtual void SetSubTexmap(int i, Texmap* m); // not owned
	virtual MSTR GetSubTexmapSlotName(int i) { return "Map " + std::to_string(i); }

private:
	MSTR _Name;
	std::vector<Texmap*> _Maps;
};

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
	Color Diffuse{0.5f, 0.5f, 0.5f}, Ambient{0.5f, 0.5f, 0.5f}, Specular{0.9f, 0.9f, 0.9f};
	virtual Color GetDiffuse(int = 0, BOOL = FALSE) { return Diffuse; }
	virtual Color GetAmbient(int = 0, BOOL = FALSE) { return Ambient; }
	virtual Color GetSpecular(int = 0, BOOL = FALSE) { return Specular; }

private:
	Class_ID _Cid = DMTL_CLASS_ID;
	std::vector<Mtl*> _Subs;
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
	Matrix3 UVTransform;
	int MapChannel = 1;
	int Tiling = U_WRAP | V_WRAP;

private:
	Class_ID _Cid{0, 0};
};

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
	void SetBitmap(std::unique_ptr<Bitmap> b) { _Bitmap = std::move(b); }

private:
	std::string _MapName;
	std::unique_ptr<Bitmap> _Bitmap;
	int _Reloads = 0;
};
VXHOST_API BitmapTex* NewDefaultBitmapTex();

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
