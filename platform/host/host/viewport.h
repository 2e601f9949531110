// Host stand-in: viewports, graphics windows and hit testing. A view is what a test sets: its
// size, the world-to-view transform (the camera looks down its -z) and an orthographic scale or a
// perspective field of view. Screen y runs down.
#ifndef VX_HOST_VIEWPORT_H
#define VX_HOST_VIEWPORT_H

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "host/max_types.h"
#include "ui/windows.h"

class INode;
class ModContext;
class Mesh;
class PatchMesh;
class Material;
class ViewExp;

// Hit regions.
constexpr int POINT_RGN = 1, RECT_RGN = 2, CIRCLE_RGN = 3, FENCE_RGN = 4;
constexpr int HITTYPE_POINT = 1, HITTYPE_BOX = 2, HITTYPE_CIRCLE = 3, HITTYPE_FENCE = 5;
class VXHOST_API HitRegion
{
public:
	int type = POINT_RGN;
	int crossing = 1;
	int epsilon = 4;
	IPoint2 pt;
	IPoint2 rect[2]; // corners of a box
	int radius = 0;
};
// A region around points (a point, a box's two corners, a circle's centre and edge).
VXHOST_API void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, IPoint2* p);

// Render limits.
constexpr DWORD_t GW_LIGHTING = 0x2, GW_BACKCULL = 0x100, GW_PICK = 0x1000, GW_WIREFRAME = 0x1;
constexpr int LINE_COLOR = 0;

// The drawing surface of a viewport: records what it is asked to draw and projects points with its
// viewport's view.
class VXHOST_API GraphicsWindow
{
public:
	explicit GraphicsWindow(ViewExp* vpt) : _Vpt(vpt) {}
	void setTransform(const Matrix3& m) { _TM = m; }
	const Matrix3& getTransform() const { return _TM; }
	DWORD_t getRndLimits() const { return _Limits; }
	void setRndLimits(DWORD_t l) { _Limits = l; }
	void setColor(int kind, float r, float g, float b);
	void marker(Point3* xyz, int type);
	void polyline(int ct, Point3* xyz, Point3* rgb, Point3* uvw, int closed, int* es = nullptr);
	void setHitRegion(HitRegion* hr) { _Region = hr ? *hr : HitRegion(); }
	const HitRegion& getHitRegion() const { return _Region; }
	void clearHitCode() { _HitCode = false, _HitDist = 0x7fffffff; }
	BOOL checkHitCode() const { return _HitCode; }
	DWORD_t getHitDistance() const { return DWORD_t(_HitDist); }
	Material* getMaterial() { return nullptr; }
	// A point of the current transform's space on the screen; false behind the eye.
	bool project(const Point3& p, Point2& screen) const;
	// Whether the triangle faces away from the eye (screen winding clockwise).
	bool backFacing(const Point2& a, const Point2& b, const Point2& c) const;
	// The hit distance of a point, a segment and a triangle against the region (-1: no hit).
	int hitPoint(const Point2& p) const;
	int hitSegment(const Point2& a, const Point2& b) const;
	int hitTriangle(const Point2& a, const Point2& b, const Point2& c) const;
	// Every call made, as text ("setColor 0 1 0 0", "marker 13", "polyline 2 open").
	const std::vector<std::string>& Calls() const { return _Calls; }
	// Records a call that draws through the window.
	void RecordCall(std::string call) { _Calls.push_back(std::move(call)); }
	void ClearCalls() { _Calls.clear(); }
	// The material list and count of every mesh and patch-mesh render, in call order.
	struct RenderMaterials
	{
		Material* List;
		int Count;
	};
	const std::vector<RenderMaterials>& RenderedMaterials() const { return _RenderMaterials; }
	void RecordMaterials(Material* list, int count) { _RenderMaterials.push_back({list, count}); }

private:
	ViewExp* _Vpt;
	Matrix3 _TM;
	DWORD_t _Limits = GW_LIGHTING;
	HitRegion _Region;
	bool _HitCode = false;
	int _HitDist = 0x7fffffff;
	std::vector<std::string> _Calls;
	std::vector<RenderMaterials> _RenderMaterials;
};

class VXHOST_API HitData
{
public:
	virtual ~HitData() = default;
};

class VXHOST_API HitRecord
{
public:
	HitRecord* Next() { return next; }
	HitRecord* next = nullptr;
	INode* nodeRef = nullptr;
	ModContext* modContext = nullptr;
	DWORD_t distance = 0;
	ULONG hitInfo = 0;
	HitData* hitData = nullptr; // owned by the log
};

// Hits logged during a hit test, in the order logged; owns their data.
class VXHOST_API HitLog
{
public:
	HitLog() = default;
	HitLog(const HitLog&) = delete;
	HitLog& operator=(const HitLog&) = delete;
	~HitLog() { Clear(); }
	void LogHit(INode* nr, ModContext* mc, DWORD_t dist, ULONG info, HitData* hitdat = nullptr);
	HitRecord* First() { return _Records.empty() ? nullptr : _Records.front().get(); }
	HitRecord* ClosestHit();
	int Count() const { return int(_Records.size()); }
	void Clear();

private:
	std::vector<std::unique_ptr<HitRecord>> _Records;
};

class VXHOST_API ViewExp
{
public:
	ViewExp();
	~ViewExp();
	GraphicsWindow* getGW() { return &_GW; }
	// The view: size in pixels, world-to-view transform, and the projection (an orthographic
	// scale in pixels a unit, or a perspective field of view in radians).
	void SetView(int width, int height, const Matrix3& worldToView, bool perspective, float scaleOrFov);
	void GetAffineTM(Matrix3& tm) const { tm = _Affine; }
	BOOL IsPerspView() const { return _Persp; }
	int Width() const { return _W; }
	int Height() const { return _H; }
	// The ray of a screen point in world space.
	Ray MapScreenToWorldRay(float sx, float sy) const;
	// The view-space point of a screen point at a depth (negative in front of the eye).
	Point3 MapScreenToView(const IPoint2& sp, float depth) const;
	// A view-space point on the screen; false behind the eye.
	bool MapViewToScreen(const Point3& view, Point2& screen) const;
	// The point where the screen ray meets the construction plane (the xy plane of plane2d, or of
	// the world), in the plane's coordinates; no snapping.
	Point3 SnapPoint(const IPoint2& in, IPoint2& out, Matrix3* plane2d = nullptr, DWORD_t flags = 0);
	void LogHit(INode* nr, ModContext* mc, DWORD_t dist, ULONG info, HitData* hitdat = nullptr)
	{
		_Hits.LogHit(nr, mc, dist, info, hitdat);
	}
	HitLog& GetSubObjHitList() { return _Hits; }
	void ClearSubObjHitList() { _Hits.Clear(); }
	int NumSubObjHits() { return _Hits.Count(); }
	HitRecord* GetClosestHit() { return _Hits.ClosestHit(); }
	// The area to redraw.
	void InvalidateRect(const RECT& r) { _Damage = r, _Damaged = true; }
	RECT GetDammageRect() const { return _Damage; }
	HWND GetHWnd() const { return _Hwnd; }
	void SetHWnd(HWND h) { _Hwnd = h; }

private:
	GraphicsWindow _GW;
	HitLog _Hits;
	int _W = 640, _H = 480;
	Matrix3 _Affine;
	bool _Persp = false;
	float _Scale = 10;
	RECT _Damage{};
	bool _Damaged = false;
	HWND _Hwnd = nullptr;
};

// Sub-object hit lists of meshes and patch meshes.
class VXHOST_API MeshSubHitRec
{
public:
	MeshSubHitRec* Next() { return next; }
	MeshSubHitRec* next = nullptr;
	DWORD_t dist = 0;
	int index = 0;
};
class VXHOST_API SubObjHitList
{
public:
	MeshSubHitRec* First() { return _Records.empty() ? nullptr : &_Records.front(); }
	void AddHit(DWORD_t dist, int index);
	int Count() const { return int(_Records.size()); }

private:
	std::list<MeshSubHitRec> _Records; // stable addresses
};

constexpr int PATCH_HIT_PATCH = 0, PATCH_HIT_EDGE = 1, PATCH_HIT_VERTEX = 2, PATCH_HIT_VECTOR = 3,
              PATCH_HIT_INTERIOR = 4;
class VXHOST_API PatchSubHitRec
{
public:
	PatchSubHitRec* Next() { return next; }
	PatchSubHitRec* next = nullptr;
	DWORD_t dist = 0;
	PatchMesh* patch = nullptr;
	int index = 0;
	int type = 0;
};
class VXHOST_API SubPatchHitList
{
public:
	PatchSubHitRec* First() { return _Records.empty() ? nullptr : &_Records.front(); }
	void AddHit(DWORD_t dist, PatchMesh* patch, int index, int type);
	int Count() const { return int(_Records.size()); }

private:
	std::list<PatchSubHitRec> _Records;
};

// Hit data of a patch hit: the mesh, the element and its kind.
class VXHOST_API PatchHitData : public HitData
{
public:
	PatchHitData(PatchMesh* p, int i, int t) : patch(p), index(i), type(t) {}
	PatchMesh* patch;
	int index;
	int type;
};

// Sub-object hit levels and options.
constexpr DWORD_t SUBHIT_SELONLY = 0x1, SUBHIT_UNSELONLY = 0x2, SUBHIT_ABORTONHIT = 0x4, SUBHIT_SELSOLID = 0x8,
                  SUBHIT_USEFACESEL = 0x10;
constexpr DWORD_t SUBHIT_PATCH_VERTS = 0x1000000, SUBHIT_PATCH_VECS = 0x2000000, SUBHIT_PATCH_PATCHES = 0x4000000,
                  SUBHIT_PATCH_EDGES = 0x8000000;
constexpr DWORD_t SUBHIT_VERTS = 0x1000000, SUBHIT_FACES = 0x2000000, SUBHIT_EDGES = 0x4000000;

#endif
