// Host stand-in: triangle meshes with smoothing groups, map channels and render normals, and the
// curves of shape objects.
#ifndef VX_HOST_MESH_H
#define VX_HOST_MESH_H

#include <array>
#include <vector>

#include "host/max_types.h"

constexpr int MAX_MESHMAPS = 100;
// The hidden channels below channel 0: vertex illumination and vertex alpha (grey, a in r, g, b).
constexpr int NUM_HIDDENMAPS = 2, MAP_SHADING = -1, MAP_ALPHA = -2;
constexpr unsigned EDGE_A = 0x1, EDGE_B = 0x2, EDGE_C = 0x4, EDGE_ALL = 0x7, FACE_HIDDEN = 0x8;
constexpr unsigned FACE_MATID_SHIFT = 16;
constexpr unsigned SPECIFIED_NORMAL = 0x4000, NORCT_MASK = 0xff;
constexpr unsigned DISP_VERTTICKS = 0x1, DISP_SELVERTS = 0x400;
constexpr int MESH_OBJECT = 1, MESH_VERTEX = 2, MESH_EDGE = 3, MESH_FACE = 4;

class VXHOST_API Face
{
public:
	DWORD_t v[3] = {0, 0, 0};
	DWORD_t smGroup = 0;
	DWORD_t flags = EDGE_ALL;
	void setVerts(int a, int b, int c)
	{
		v[0] = DWORD_t(a);
		v[1] = DWORD_t(b);
		v[2] = DWORD_t(c);
	}
	DWORD_t getVert(int i) const { return v[i]; }
	unsigned short getMatID() const { return (unsigned short)(flags >> FACE_MATID_SHIFT); }
	void setMatID(unsigned short id) { flags = (flags & 0xffff) | (DWORD_t(id) << FACE_MATID_SHIFT); }
	DWORD_t getSmGroup() const { return smGroup; }
	void setSmGroup(DWORD_t g) { smGroup = g; }
	int getEdgeVis(int e) const { return (flags >> e) & 1; }
	void setEdgeVisFlags(int a, int b, int c)
	{
		flags = (flags & ~EDGE_ALL) | (a ? EDGE_A : 0) | (b ? EDGE_B : 0) | (c ? EDGE_C : 0);
	}
	bool Hidden() const { return (flags & FACE_HIDDEN) != 0; }
	void Hide() { flags |= FACE_HIDDEN; }
	void Show() { flags &= ~FACE_HIDDEN; }
};

class TVFace
{
public:
	DWORD_t t[3] = {0, 0, 0};
	TVFace() = default;
	TVFace(DWORD_t a, DWORD_t b, DWORD_t c) : t{a, b, c} {}
	void setTVerts(int a, int b, int c)
	{
		t[0] = DWORD_t(a);
		t[1] = DWORD_t(b);
		t[2] = DWORD_t(c);
	}
	DWORD_t getTVert(int i) const { return t[i]; }
};

class RNormal
{
public:
	Point3 normal;
	DWORD_t smGroup = 0;
	Point3& getNormal() { return normal; }
	DWORD_t getSmGroup() const { return smGroup; }
};

// The render normals of one vertex: one normal per group of faces that share smoothing.
class RVertex
{
public:
	DWORD_t rFlags = 0;       // low 8 bits: number of normals; SPECIFIED_NORMAL when set by hand
	RNormal rn;               // the normal when there is exactly one
	std::vector<RNormal> ern; // every normal when there are several
};

class VXHOST_API MeshMap
{
public:
	bool Supported = false;
	std::vector<UVVert> tv;
	std::vector<TVFace> tf;
};

class GraphicsWindow;
class Material;
class HitRegion;
class SubObjHitList;
struct RECT;
class ISave;
class ILoad;
using IOResult = int;

class VXHOST_API Mesh
{
public:
	std::vector<Point3> verts;
	std::vector<Face> faces;
	BitArray vertSel, faceSel, edgeSel; // edge bit 3 * face + edge
	BitArray vertHide;
	int selLevel = MESH_OBJECT;
	DWORD_t dispFlags = 0;

	int getNumVerts() const { return int(verts.size()); }
	int getNumFaces() const { return int(faces.size()); }
	BOOL setNumVerts(int n, BOOL keep = FALSE);
	BOOL setNumFaces(int n, BOOL keep = FALSE);
	Point3& getVert(int i) { return verts[size_t(i)]; }
	void setVert(int i, const Point3& p) { verts[size_t(i)] = p; }

	// Map channels 0 (vertex colour) to MAX_MESHMAPS - 1; channel 1 is also the texture vertices.
	// The hidden channels MAP_ALPHA and MAP_SHADING are kept too, and counted by no getNumMaps.
	int getNumMaps() const;
	BOOL mapSupport(int ch) const;
	void setMapSupport(int ch, BOOL support = TRUE);
	void setNumMapVerts(int ch, int n, BOOL keep = FALSE);
	void setNumMapFaces(int ch, int n, BOOL keep = FALSE);
	int getNumMapVerts(int ch) const;
	UVVert* mapVerts(int ch);
	TVFace* mapFaces(int ch);
	MeshMap& Map(int ch);
	int getNumTVerts() const { return getNumMapVerts(1); }
	UVVert* tVerts() { return mapVerts(1); }
	TVFace* tvFace() { return mapFaces(1); }
	int getNumVertCol() const { return getNumMapVerts(0); }
	VertColor* vertCol() { return mapVerts(0); }
	TVFace* vcFace() { return mapFaces(0); }

	// Render normals by smoothing group; a vertex's normal can be fixed by hand.
	void buildRenderNormals();
	void buildNormals() { buildRenderNormals(); }
	RVertex& getRVert(int i) { return _RVerts[size_t(i)]; }
	int numRVerts() const { return int(_RVerts.size()); }
	void setSpecifiedNormal(int vertex, const Point3& n);
	// The normals set by hand, in the order set (a later one for a vertex wins).
	const std::vector<std::pair<int, Point3>>& SpecifiedNormals() const { return _Specified; }
	Point3 getFaceNormal(int f) const;
	Point3 FaceNormal(int f, bool normalize = false) const;

	void buildBoundingBox();
	Box3 getBoundingBox(Matrix3* tm = nullptr);
	void InvalidateGeomCache() { _BoxValid = false; }
	void DeepCopy(const Mesh& from);
	bool operator==(const Mesh& o) const;
	void InvalidateTopologyCache() { _BoxValid = false; }

	// The nearest face the ray meets (either side): its distance along the ray, the face and the
	// barycentric coordinates of the hit; FALSE when it meets none.
	BOOL IntersectRay(const Ray& ray, float& at, Point3& normal, DWORD_t& face, Point3& bary);
	BOOL IntersectRay(const Ray& ray, float& at, Point3& normal);
	// Hits of vertices (SUBHIT_VERTS), faces (SUBHIT_FACES) or edges (SUBHIT_EDGES) in the region,
	// through the window's transform and view; back faces are passed over while it culls them.
	BOOL SubObjectHitTest(GraphicsWindow* gw, Material* ma, HitRegion* hr, DWORD_t flags, SubObjHitList& hitList,
	                      int numMat = 1);
	// Draws the mesh: recorded by the window as "mesh render <faces> <compFlags>".
	void render(GraphicsWindow* gw, Material* ma, RECT* rp, int compFlags, int numMat = 1);
	// Chunks in the caller's chunk; a damaged stream gives IO_ERROR and an empty mesh.
	IOResult Save(ISave* s);
	IOResult Load(ILoad* l);

private:
	// The channel's map, null for a channel no mesh has.
	MeshMap* slot(int ch);
	const MeshMap* slot(int ch) const;
	std::vector<MeshMap> _Maps;
	MeshMap _Hidden[NUM_HIDDENMAPS]; // MAP_SHADING first
	std::vector<RVertex> _RVerts;
	std::vector<std::pair<int, Point3>> _Specified;
	Box3 _Box;
	bool _BoxValid = false;
};

// Changes to a mesh as offsets and new elements, applied in one step.
class VXHOST_API MeshDelta
{
public:
	MeshDelta() = default;
	explicit MeshDelta(const Mesh& m) { InitToMesh(m); }
	void InitToMesh(const Mesh& m);
	void ClearAllOps();
	void Move(int vert, const Point3& by);
	int VCreate(const Point3& p); // the new vertex's index in the mesh once applied
	int FCreate(const Face& f);
	void FDelete(const BitArray& faces);
	void Apply(Mesh& m);
	bool IsEmpty() const
	{
		return _Moves.empty() && _NewVerts.empty() && _NewFaces.empty() && _DeleteFaces.NumberSet() == 0 &&
		       _MapOps.empty();
	}

	// Map channel edits, applied after the rest by the faces' indices before it: support added,
	// map vertices appended, face corners pointed at map vertices.
	void AddMapSupport(int ch);
	int MapVCreate(int ch, const UVVert& v); // the new map vertex's index once applied
	void MapFRemap(int ch, int face, int corner, int mapVert);

private:
	struct CMapOps
	{
		int Ch = 0;
		bool Support = false;
		int Base = 0;
		std::vector<UVVert> New;
		std::vector<std::array<int, 3>> Remaps; // face, corner, map vertex
	};
	CMapOps& mapOps(int ch);
	std::vector<CMapOps> _MapOps;
	std::vector<int> _MapVerts; // per channel at InitToMesh

	int _Verts = 0, _Faces = 0;
	std::vector<std::pair<int, Point3>> _Moves;
	std::vector<Point3> _NewVerts;
	std::vector<Face> _NewFaces;
	BitArray _DeleteFaces;
};

// A curve of a shape object: a polyline interpolated by parameter.
class VXHOST_API PolyCurve
{
public:
	std::vector<Point3> Points;
	bool Closed = false;
	int Pieces() const { return Points.size() < 2 ? 0 : int(Points.size()) - (Closed ? 0 : 1); }
	Point3 Interp(int piece, float param) const;
};

#endif
