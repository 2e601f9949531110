// Host stand-in: Bezier patch meshes. A quad patch has corners 0 to 3 at (u, v) = (0, 0), (0, 1),
// (1, 1), (1, 0); edge k runs from corner k to corner k + 1 with vector 2k near corner k and
// vector 2k + 1 near corner k + 1; interior k lies near corner k. A triangle patch numbers its
// three corners, six vectors and three interiors the same way.
#ifndef VX_HOST_PATCH_H
#define VX_HOST_PATCH_H

#include <array>
#include <functional>
#include <vector>

#include "host/animatable.h"
#include "host/max_types.h"

class PatchMesh;
class GraphicsWindow;
class Material;
class HitRegion;
class SubPatchHitList;
struct RECT;

constexpr int PATCH_UNDEF = 0, PATCH_TRI = 3, PATCH_QUAD = 4;
// Patch flags: bit 0 the interior type, bit 1 hidden, bits 16 to 31 the material id.
constexpr DWORD_t PATCH_AUTO = 0x1, PATCH_MANUAL = 0x0, PATCH_HIDDEN = 0x2;
constexpr int PATCH_MATID_SHIFT = 16;
// Vertex flags: bit 0 the type, bit 1 hidden.
constexpr DWORD_t PVERT_CORNER = 0x0, PVERT_COPLANAR = 0x1, PVERT_TYPE_MASK = 0x1, PVERT_HIDDEN = 0x2;
// Selection levels of a patch mesh.
constexpr DWORD_t PATCH_OBJECT = 1, PATCH_VERTEX = 2, PATCH_PATCH = 4, PATCH_EDGE = 8;
// Display flags.
constexpr DWORD_t DISP_VERTTICKS_P = 0x1, DISP_SELVERTS_P = 0x400, DISP_SELPATCHES = 0x800, DISP_SELEDGES = 0x1000,
                  DISP_LATTICE = 0x10000, DISP_VERTS = 0x20000;
// Copies of a patch mesh go by change parts (PART_TOPO, PART_GEOM, PART_TEXMAP, PART_SELECT,
// PART_SUBSEL_TYPE, PART_DISPLAY): PATCH_ALL_CHANNELS is all of them.
constexpr DWORD_t PATCH_ALL_CHANNELS = 0x77;
// Map channels run from -2 (alpha) and -1 (illumination) through 0 (vertex colour) upward.
constexpr int PATCH_MAP_FIRST = -2;

// Every element carries two tracking integers: aux1 the plug-ins', aux2 the host's (its index
// before an edit, written by RecordTopologyTags and Weld). Both are -1 in an element just made.
class VXHOST_API PatchVert
{
public:
	Point3 p;
	Tab<int> vectors; // the edge vectors at this vertex
	Tab<int> patches; // the patches using it
	DWORD_t flags = PVERT_CORNER;
	int aux1 = -1, aux2 = -1;
	PatchVert() = default;
	PatchVert(const Point3& at) : p(at) {}
	void SetType(DWORD_t type) { flags = (flags & ~PVERT_TYPE_MASK) | (type & PVERT_TYPE_MASK); }
	DWORD_t GetType() const { return flags & PVERT_TYPE_MASK; }
	void SetHidden(BOOL on) { flags = on ? flags | PVERT_HIDDEN : flags & ~PVERT_HIDDEN; }
	BOOL IsHidden() const { return (flags & PVERT_HIDDEN) != 0; }
	void ResetData()
	{
		vectors.ZeroCount();
		patches.ZeroCount();
	}
	bool operator==(const PatchVert& o) const = default;
};

class VXHOST_API PatchVec
{
public:
	Point3 p;
	int vert = -1; // the vertex it leaves from; -1 for an interior
	Tab<int> patches;
	DWORD_t flags = 0;
	int aux1 = -1, aux2 = -1;
	PatchVec() = default;
	PatchVec(const Point3& at) : p(at) {}
	bool operator==(const PatchVec& o) const = default;
};

class VXHOST_API PatchEdge
{
public:
	int v1 = -1, vec12 = -1, vec21 = -1, v2 = -1;
	Tab<int> patches; // one or two, in patch order
	int aux1 = -1, aux2 = -1;
	PatchEdge() = default;
	PatchEdge(int a, int ab, int ba, int b) : v1(a), vec12(ab), vec21(ba), v2(b) {}
	bool operator==(const PatchEdge& o) const = default;
};

class VXHOST_API Patch
{
public:
	int type = PATCH_UNDEF;
	int v[4] = {-1, -1, -1, -1};
	int vec[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
	int interior[4] = {-1, -1, -1, -1};
	int edge[4] = {-1, -1, -1, -1};
	// A triangle's quartic net besides its cubic vectors: its edges lifted to quartic, aux[3k] to
	// aux[3k + 2] along edge k from corner k. Its interiors are the quartic's inner points.
	Point3 aux[9];
	DWORD_t smGroup = 1;
	DWORD_t flags = PATCH_AUTO;
	int aux1 = -1, aux2 = -1;

	// Sets the type; with init, the indices go back to none.
	void SetType(int t, BOOL init = FALSE);
	int NumCorners() const { return type == PATCH_TRI ? 3 : type == PATCH_QUAD ? 4 : 0; }
	void setVerts(int a, int b, int c, int d = -1);
	void setVecs(const int* vecs); // 2 per corner
	void setInteriors(const int* ints);
	unsigned short getMatID() const { return (unsigned short)(flags >> PATCH_MATID_SHIFT); }
	void setMatID(unsigned short id) { flags = (flags & 0xffff) | (DWORD_t(id) << PATCH_MATID_SHIFT); }
	void SetAuto(BOOL on) { flags = on ? flags | PATCH_AUTO : flags & ~PATCH_AUTO; }
	BOOL IsAuto() const { return (flags & PATCH_AUTO) != 0; }
	void SetHidden(BOOL on) { flags = on ? flags | PATCH_HIDDEN : flags & ~PATCH_HIDDEN; }
	BOOL IsHidden() const { return (flags & PATCH_HIDDEN) != 0; }
	// The surface at (u, v): the bicubic Bezier of the 16 control points for a quad, the quartic
	// triangle of corners, lifted edges and interiors for a triangle (u and v weigh corners 1 and
	// 2). Bad indices give the origin.
	Point3 interp(PatchMesh* mesh, float u, float v) const;
	bool operator==(const Patch& o) const;
};

// The texture patch of a map channel: corner, handle and interior map vertices.
class VXHOST_API TVPatch
{
public:
	int tv[4] = {0, 0, 0, 0};
	int handles[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
	int interiors[4] = {-1, -1, -1, -1};
	void Init() { *this = TVPatch(); }
	void setTVerts(int a, int b, int c, int d = 0) { tv[0] = a, tv[1] = b, tv[2] = c, tv[3] = d; }
	bool operator==(const TVPatch& o) const = default;
};

class VXHOST_API PatchTVert
{
public:
	UVVert p;
	int aux1 = -1;
	PatchTVert() = default;
	PatchTVert(const Point3& at) : p(at) {}
	PatchTVert& operator=(const Point3& at)
	{
		p = at;
		return *this;
	}
	bool operator==(const PatchTVert& o) const = default;
};

// A hooked vertex and the edge it sits on.
struct PatchHook
{
	int vert = -1, edge = -1;
	bool operator==(const PatchHook& o) const = default;
};

// The tessellation of a patch surface for display or rendering.
constexpr int TESS_SET = 0, TESS_PARAM = 1, TESS_SPATIAL = 2, TESS_CURVE = 3;
class VXHOST_API TessApprox
{
public:
	int type = TESS_SET;
	int u = 2, v = 2;
	int view = 0;
	float merge = 0, edge = 10, ang = 20, dist = 0.5f;
	int minSub = 0, maxSub = 5, maxTris = 20000;
	IOResult Save(ISave* s) const;
	IOResult Load(ILoad* l);
	bool operator==(const TessApprox& o) const = default;
};

class VXHOST_API PatchMesh
{
public:
	PatchMesh() = default;

	int numVerts = 0, numVecs = 0, numPatches = 0, numEdges = 0;
	std::vector<PatchVert> verts;
	std::vector<PatchVec> vecs;
	std::vector<Patch> patches;
	std::vector<PatchEdge> edges;
	BitArray vertSel, edgeSel, patchSel;
	std::vector<PatchHook> hooks;
	DWORD_t selLevel = PATCH_OBJECT;
	DWORD_t dispFlags = 0;
	// The vector the last hit test found (-1: none).
	int hitVec = -1;

	BOOL setNumVerts(int n, BOOL keep = FALSE);
	BOOL setNumVecs(int n, BOOL keep = FALSE);
	BOOL setNumPatches(int n, BOOL keep = FALSE);
	BOOL setNumEdges(int n, BOOL keep = FALSE);
	int getNumVerts() const { return numVerts; }
	int getNumVecs() const { return numVecs; }
	int getNumPatches() const { return numPatches; }
	int getNumEdges() const { return numEdges; }
	void setVert(int i, const Point3& p);
	void setVec(int i, const Point3& p);
	PatchVert& getVert(int i) { return verts[size_t(i)]; }
	PatchVec& getVec(int i) { return vecs[size_t(i)]; }

	// Edges, vertex and vector adjacency from the patches. FALSE, the mesh unchanged, when a
	// patch names an element past the counts. An edge whose ends stay keeps its tracking integers.
	BOOL buildLinkages(int patch = -1);
	// The interiors of automatic patches: a quad's each complete the parallelogram at its corner;
	// a triangle's are the quartic inner points of the cubic whose centre is the mean of its
	// corners' parallelogram points. Then every triangle's aux net (computeAux).
	void computeInteriors();
	// Lifts every triangle's edges into its aux net.
	void computeAux();
	void ApplyConstraints(BOOL selOnly = FALSE);
	void InvalidateGeomCache() { _CacheValid = false; }
	void InvalidateMesh() { _CacheValid = false; }
	BOOL GetShowInterior() const { return _ShowInterior; }
	void SetShowInterior(BOOL on) { _ShowInterior = on != 0; }

	// Copies of the parts in channels (PART_TOPO, PART_GEOM, PART_TEXMAP, PART_SELECT,
	// PART_SUBSEL_TYPE, PART_DISPLAY).
	void DeepCopy(const PatchMesh* from, DWORD_t channels);
	void ShallowCopy(const PatchMesh* from, DWORD_t channels) { DeepCopy(from, channels); }
	bool operator==(const PatchMesh& o) const;

	// Chunks in the caller's chunk. A damaged stream gives IO_ERROR and an empty mesh.
	IOResult Save(ISave* s);
	IOResult Load(ILoad* l);

	// Map channels -2 to getNumMaps() - 1.
	int getNumMaps() const { return int(_Maps.size()) - 2; }
	void setNumMaps(int n, BOOL keep = TRUE);
	BOOL getMapSupport(int ch) const;
	void setMapSupport(int ch, BOOL on = TRUE);
	int getNumMapVerts(int ch) const;
	BOOL setNumMapVerts(int ch, int n, BOOL keep = FALSE);
	int getNumMapPatches(int ch) const;
	BOOL setNumMapPatches(int ch, int n, BOOL keep = FALSE);
	PatchTVert* mapVerts(int ch);
	TVPatch* mapPatches(int ch);
	int getNumTVerts() const { return getNumMapVerts(1); }
	BOOL ArePatchesCurvedMapped(int patch, int ch = 1);

	// Each vertex's, edge's and patch's own index into its aux2.
	void RecordTopologyTags();
	int getPatchMtlIndex(int i) const { return patches[size_t(i)].getMatID(); }
	void setPatchMtlIndex(int i, int id) { patches[size_t(i)].setMatID((unsigned short)id); }
	// Whether the selected patches (vertices) all have one interior type (vertex type).
	BOOL SelPatchesSameType();
	BOOL SelVertsSameType();
	// Sets the type of a vertex, or of every selected one with -1.
	void ChangeVertType(int vert, int type);
	// A patch's unit normal (from its corners).
	Point3 PatchNormal(int patch);
	// The vertices the current selection level moves.
	BitArray VertexTempSel();
	Box3 getBoundingBox(Matrix3* tm = nullptr);
	void Transform(const Matrix3& tm);

	// Merges selected vertices (index startVert on) within the threshold of an earlier selected one;
	// whether any merged. The vertices' and patches' indices go into their aux2 first.
	BOOL Weld(float threshold, BOOL identicalOnly = FALSE, int startVert = 0);
	// Appends another mesh, its material ids raised by mtlOffset.
	void Attach(PatchMesh* m, int mtlOffset);
	// Duplicates the selected patches' vertices, joining old and new by side patches along the
	// selection's border; the extruded patches stay selected. type 4 is the patch level.
	void CreateExtrusion(int type = 4, BOOL edgeClone = FALSE);
	// Places the extruded vertices at the total amount along the normal from where the
	// creation left them.
	void MoveNormal(float amount, BOOL useLocalNorms, int type = 4);
	void CreateBevel();
	// Places the outline at the total amount from the centre of the region (smoothing ignored).
	void Bevel(float amount, int smoothStart, int smoothEnd);
	// Moves each hooked vertex to the middle of its edge; hooks naming nothing go.
	void HookFixTopology();
	// After the vertices were renumbered (vertTo: old index to new, -1 gone) and the linkages
	// rebuilt: each hook takes its vertex's new index and the edge that now joins its old edge's
	// ends (oldEdges: the edges before). A hook whose vertex or edge went is dropped.
	void RenumberHooks(const std::vector<int>& vertTo, const std::vector<PatchEdge>& oldEdges);
	// Hits of vertices, vectors, patches or edges (SUBHIT_PATCH_*) in the region, through the
	// window's transform and view; back faces are passed over while it culls them. A vector hit
	// is remembered in hitVec.
	BOOL SubObjectHitTest(GraphicsWindow* gw, Material* ma, HitRegion* hr, DWORD_t flags, SubPatchHitList& hitList,
	                      int numMat = 1);
	// Draws the lattice and the surface's grid lines (recorded by the window).
	void render(GraphicsWindow* gw, Material* ma, RECT* rp, int compFlags, int numMat = 1);
	// A planar mapping in the xy plane of tm: map vertices at the mesh's vertices.
	void ApplyUVWMap(int type, float utile, float vtile, float wtile, int uflip, int vflip, int wflip, int cap,
	                 const Matrix3& tm, int channel = 1);

private:
	struct CMap
	{
		bool Supported = false;
		std::vector<PatchTVert> Verts;
		std::vector<TVPatch> Patches;
		bool operator==(const CMap& o) const = default;
	};
	CMap* map(int ch);
	const CMap* map(int ch) const;
	bool indicesValid() const;
	std::vector<CMap> _Maps = std::vector<CMap>(3); // -2, -1 and 0
	bool _ShowInterior = false;
	bool _CacheValid = false;
	// What an extrusion or a bevel outline left: the vertices that move, where they start and
	// their directions; vectors follow their owner by a fraction of its move.
	struct CMove
	{
		std::vector<int> Verts;
		std::vector<Point3> Base, Dir;
		Point3 Average;
		std::vector<int> Vecs, VecOwner;
		std::vector<Point3> VecBase;
		std::vector<float> VecFrac;
		bool operator==(const CMove&) const = default;
	};
	void applyMove(const CMove& m, float amount, bool local);
	CMove _Extrude, _Bevel;
};

// Quad patches on those vertices, each by its four corners in patch order (a fourth corner below 0
// makes a triangle patch of the first three): edge vectors a third along each edge (one for each
// direction, shared by the patches of an edge), interior vectors at the corners, linkages built.
VXHOST_API PatchMesh QuadPatchMesh(const std::vector<Point3>& verts, const std::vector<std::array<int, 4>>& quads);

// What a patch mesh of those counts takes at least, in bytes (its linkage lists at their usual
// lengths), saturating.
VXHOST_API uint64_t PatchMeshBytes(uint64_t verts, uint64_t vecs, uint64_t patches, uint64_t edges);
// Refuses (roomForMemory) a copy of mesh past the host's memory.
VXHOST_API void RoomForPatchCopy(const PatchMesh& mesh);

// A grid of xSegs × ySegs quad patches, step apart, centred on the origin, counter-clockwise seen
// from above; each vertex at the height height(x, y) gives it (x, y from the grid's corner, none:
// flat), edge vectors a third along each edge, interior vectors at the corners. One past the host's
// memory is refused before it is made (roomForMemory).
VXHOST_API PatchMesh QuadPatchGrid(int xSegs, int ySegs, float xStep, float yStep,
                                   const std::function<float(float, float)>& height = nullptr);

#endif
