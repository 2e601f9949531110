// The landscape tools' patch object: a host patch object whose patch mesh carries the tile user
// data, drawn, converted and rendered as its tiled mesh, with channel validity of its own.
#ifndef VX_FPO_H
#define VX_FPO_H

#include <memory>

#include "host/sdk.h"
#include "vyx_patch_mesh.h"

constexpr Class_ID FENWAPATCHOBJ_CLASS_ID(0x368c679f, 0x711c22ee);
// The scene chunk of the user data and the version inside it.
constexpr USHORT FPO_USER_DATA_CHUNK = 0x8FD;
constexpr uint32_t FPO_USER_DATA_VERSION = 0;
// The host's patch mesh and the display mesh follow the user data chunk. Scenes of an earlier
// layout wrapped each of them in a chunk of its own; they still load.
constexpr USHORT FPO_OLD_PATCH_MESH_CHUNK = 0x8FE, FPO_OLD_DISPLAY_MESH_CHUNK = 0x8FF;

class FPO : public PatchObject
{
public:
	FPO();
	// The user data is made from the source's patch mesh, its hooks turned into bindings.
	explicit FPO(PatchObject& from);
	~FPO() override;

	// The user data; shared by shallow copies. SetPatchData hands a new one to the object.
	FPatchMesh* PatchData = nullptr;
	void SetPatchData(FPatchMesh* data);

	Interval TopologyValidity = FOREVER, GeometryValidity = FOREVER, SelectionValidity = FOREVER,
	         MappingValidity = FOREVER;
	// Validity of every other channel, by the channel's mask bit.
	DWORD_t ChannelBits = 0xffffffff;

	void GetClassName(MSTR& s) override { s = "Fenwa Patch Object"; }
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	Class_ID ClassID() override { return FENWAPATCHOBJ_CLASS_ID; }
	void DeleteThis() override { delete this; }
	void FreeCaches() { patch.InvalidateGeomCache(); }
	void BeginEditParams(Interface*, ULONG, Animatable*) {}
	void EndEditParams(Interface*, ULONG, Animatable*) {}
	int IsSubClassOf(Class_ID id) override;
	IOResult Save(ISave* isave) override;
	IOResult Load(ILoad* iload) override;
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override
	{
		return REF_SUCCEED;
	}
	RefTargetHandle Clone(RemapDir& remap) override;
	int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
	CreateMouseCallBack* GetCreateMouseCallBack() override;
	const char* GetObjectName() override { return "Fenwa Patch Object"; }
	void InitNodeName(TSTR& s) override { s = "Fenwa Patch Object"; }
	ObjectState Eval(TimeValue) override { return ObjectState(this); }
	void PointsWereChanged() override;
	void ApplyUVWMap(int type, float utile, float vtile, float wtile, int uflip, int vflip, int wflip, int cap,
	                 const Matrix3& tm, int channel = 1)
	{
		patch.ApplyUVWMap(type, utile, vtile, wtile, uflip, vflip, wflip, cap, tm, channel);
	}
	int CanConvertToType(Class_ID id) override;
	Object* ConvertToType(TimeValue t, Class_ID id) override;
	void GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist) override;
	Interval ChannelValidity(TimeValue t, int nchan) override;
	void SetChannelValidity(int nchan, Interval v) override;
	void InvalidateChannels(ChannelMask channels) override;
	Interval ObjectValidity(TimeValue t) override;
	Object* MakeShallowCopy(ChannelMask channels) override;
	void ShallowCopy(Object* from, ChannelMask channels) override;
	void FreeChannels(ChannelMask channels) override;
	void NewAndCopyChannels(ChannelMask channels) override;
	Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;

	// The attach-material settings, shared by every patch object.
	int GetAttachMat() override;
	BOOL GetCondenseMat() override;
	void SetAttachMat(int value) override;
	void SetCondenseMat(BOOL sw) override;

	// Whether the node's object at the time can become a patch object of this class.
	static bool isPatchObjectNode(INode& node, TimeValue time);

private:
	void adopt();
	void copyValidity(FPO* from, ChannelMask channels);
	void copySettings(FPO& to);
	Interval conversionValidity(TimeValue t);
	// Owns PatchData together with the objects that share it.
	std::shared_ptr<FPatchMesh> _Owned;
};

// The creation callback of the class: it places the object at the first point.
class FPOCreateCallBack : public CreateMouseCallBack
{
public:
	int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
	FPO* Object = nullptr;
	IPoint2 FirstPoint;
	Point3 FirstPosition;
};

// The class descriptor of the patch object (not offered in the create panel).
class FPOClassDesc : public ClassDesc
{
public:
	int IsPublic() override { return FALSE; }
	void* Create(BOOL = FALSE) override { return new FPO; }
	const char* ClassName() override { return "FnwPatch"; }
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	Class_ID ClassID() override { return FENWAPATCHOBJ_CLASS_ID; }
	const char* Category() override { return "Fenwa Tools"; }
};
ClassDesc* GetFPODesc();

// An integer of a node's text app data (class (0x04d64858, 0x16d1751d), super class 0x1020); def
// when there is none or it does not start with a number.
int getScriptAppData(Animatable* node, int id, int def);

#endif
