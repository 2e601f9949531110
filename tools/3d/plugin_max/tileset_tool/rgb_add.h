// The additive texture map: two colours, each replaceable by a map, added and clamped at 1.
#ifndef VX_RGB_ADD_H
#define VX_RGB_ADD_H

#include <memory>
#include <vector>

#include "host/sdk.h"

constexpr Class_ID RGBADD_CLASS_ID(0x05621932, 0x565a6387);
constexpr ULONG RGBADD_INTERFACE_A = 49901427, RGBADD_INTERFACE_B = 1722840042;
// Scene chunks: the base's data, the version, the block marker; the older flags and alpha choice.
constexpr USHORT RGBADD_VERSION_CHUNK = 0x2020, RGBADD_PARAM2_CHUNK = 0x2030, RGBADD_MAP1_OFF_CHUNK = 0x1000,
                 RGBADD_MAP2_OFF_CHUNK = 0x1001, RGBADD_ALPHA_CHUNK = 0x2010;

// Parameter ids of block 0.
enum
{
	rgbadd_color1,
	rgbadd_color2,
	rgbadd_map1,
	rgbadd_map2,
	rgbadd_map1_on,
	rgbadd_map2_on,
	rgbadd_alpha_from
};

class RGBAdd : public Texmap
{
public:
	RGBAdd();
	~RGBAdd() override;

	IParamBlock2* pblock = nullptr;
	Texmap* subTex[2] = {nullptr, nullptr};
	Color col[2];
	BOOL mapOn[2] = {TRUE, TRUE};
	int alphaFrom = 2;
	Interval ivalid = NEVER;
	bool Transfer = false, OldRefs = false;

	void Init();
	void Reset() override;
	void Update(TimeValue t, Interval& valid) override;
	Interval Validity(TimeValue t) override;
	AColor EvalColor(ShadeContext& sc) override;
	float EvalMono(ShadeContext& sc) override;
	Point3 EvalNormalPerturb(ShadeContext& sc) override;
	void GetUVTransform(Matrix3& m) override { m.IdentityMatrix(); }
	ParamDlg* CreateParamDlg(HWND editor, IMtlParams* imp) override;

	int NumSubTexmaps() override { return 2; }
	Texmap* GetSubTexmap(int i) override { return i == 0 || i == 1 ? subTex[i] : nullptr; }
	void SetSubTexmap(int i, Texmap* m) override;
	MSTR GetSubTexmapSlotName(int i) override;
	BOOL SubTexmapOn(int) override { return TRUE; }

	void* GetInterface(ULONG id) override;
	Class_ID ClassID() override { return RGBADD_CLASS_ID; }
	SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = "RGB Additive"; }
	void DeleteThis() override { delete this; }
	int NumSubs() override { return 3; }
	Animatable* SubAnim(int i) override;
	MSTR SubAnimName(int i) override;
	int NumRefs() override { return 3; }
	RefTargetHandle GetReference(int i) override;
	void SetReference(int i, RefTargetHandle target) override;
	int NumParamBlocks() override { return 1; }
	IParamBlock2* GetParamBlock(int) override { return pblock; }
	IParamBlock2* GetParamBlockByID(short id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
	RefTargetHandle Clone(RemapDir& remap) override;
	RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID, RefMessage message,
	                           BOOL propagate) override;
	int RemapRefOnLoad(int i) override { return OldRefs ? i + 1 : i; }
	IOResult Save(ISave* isave) override;
	IOResult Load(ILoad* iload) override;

private:
	// The map's G-buffer id, when it has one, is the context's for its sub-maps.
	void giveGBufferId(ShadeContext& sc) const;
	// Maps a clone made of this one's; the scene owns the others.
	std::vector<std::unique_ptr<Texmap>> _OwnedMaps;
};

ClassDesc2* GetRGBAddDesc();
ParamBlockDesc2& rgbAddParamBlockDesc();

// The library's module handle and strings (one buffer, null when missing).
HINSTANCE tilesetModule();
const char* GetString(int id);

#endif
