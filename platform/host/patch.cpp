/*
 * Holds a mesh of cubic Bezier patches: its storage, linkage, evaluation, editing, copying and
 * chunk format. Patches name their vertices and vectors by index, and the edges and back
 * references are derived from them by buildLinkages, which has to run after an edit that changes
 * those indices. Interior vectors of automatic patches and the quartic edge points of triangles
 * are derived in turn from the vertices and edge vectors, so edits that move these finish with
 * computeInteriors or computeAux. The element counts are kept beside the vectors and must match
 * their sizes. Extrusion and bevel work in two steps, where a create call records base positions
 * and a move call places points relative to them. Loading fills a separate mesh, checks its
 * indices and replaces this one only when everything held.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "host/patch.h"
#include "host/script.h"

namespace
{

bool inRange(int i, int n)
{
	return i >= 0 && i < n;
}
// -1 stands for an absent index throughout the mesh; other negative values are refused.
bool noneOrIn(int i, int n)
{
	return i == -1 || inRange(i, n);
}

// A cubic Bezier curve at t.
Point3 cubic(const Point3& a, const Point3& b, const Point3& c, const Point3& d, float t)
{
	// At t = 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8, which is how HookFixTopology finds
	// the middle of an edge.
	const float s = 1 - t;
	return a * (s * s * s) + b * (3 * t * s * s) + c * (3 * t * t * s) + d * (t * t * t);
}

// The quartic edge points of a triangle patch, lifted from its cubic edges: three per edge k, from
// corner k toward corner k + 1, at aux[3k] to aux[3k + 2]. False when an index names nothing.
bool liftTriangleEdges(const std::vector<PatchVert>& verts, const std::vector<PatchVec>& vecs, const Patch& p,
                       Point3 aux[9])
{
	const int nv = int(verts.size()), nc = int(vecs.size());
	for (int k = 0; k < 3; ++k)
	{
		// Vector 2k lies next to corner k and vector 2k + 1 next to corner k + 1, both on edge k.
		const int a = p.v[k], b = p.v[(k + 1) % 3], ta = p.vec[2 * k], tb = p.vec[2 * k + 1];
		if (!inRange(a, nv) || !inRange(b, nv) || !inRange(ta, nc) || !inRange(tb, nc))
			return false;
		const Point3 &A = verts[size_t(a)].p, &B = verts[size_t(b)].p, &TA = vecs[size_t(ta)].p,
		             &TB = vecs[size_t(tb)].p;
		// Raises the degree without changing the curve. Cubic points at 0, 1, 2 and 3 on a line
		// give 0.75, 1.5 and 2.25 between the same ends.
		aux[3 * k] = (A + TA * 3.f) / 4.f;
		aux[3 * k + 1] = (TA + TB) / 2.f;
		aux[3 * k + 2] = (TB * 3.f + B) / 4.f;
	}
	return true;
}

// Sizes a vector and its separate count together, treating a negative n as 0. Without keep, every
// element is made afresh.
template <class T> void resize(std::vector<T>& v, int& count, int n, BOOL keep, const char* what)
{
	n = std::max(n, 0);
	// Only the elements to be added are asked for: growing from 100 to 150 asks for 50 with keep
	// and for 150 without. The request comes before the vector is touched.
	const size_t kept = keep ? std::min(v.size(), size_t(n)) : 0;
	roomForMemory(itemBytes(size_t(n) - kept, sizeof(T)), "a patch mesh of " + std::to_string(n) + " " + what);
	if (!keep)
		v.clear();
	v.resize(size_t(n));
	count = n;
}

} // namespace

// Patch

void Patch::SetType(int t, BOOL init)
{
	// With init, all indices become -1 so that none refers to an element by accident; without it,
	// they stay as they were.
	type = t;
	if (init)
	{
		std::fill(std::begin(v), std::end(v), -1);
		std::fill(std::begin(vec), std::end(vec), -1);
		std::fill(std::begin(interior), std::end(interior), -1);
		std::fill(std::begin(edge), std::end(edge), -1);
	}
}

// A negative fourth vertex makes the patch a triangle. This sets the type, so it comes before
// setVecs and setInteriors, which take their counts from it.
void Patch::setVerts(int a, int b, int c, int d)
{
	v[0] = a, v[1] = b, v[2] = c, v[3] = d;
	type = d < 0 ? PATCH_TRI : PATCH_QUAD;
}

// Reads two vectors per corner, so the array must hold six for a triangle and eight for a quad.
void Patch::setVecs(const int* vecs)
{
	for (int i = 0; i < 2 * NumCorners(); ++i)
		vec[i] = vecs[i];
}

void Patch::setInteriors(const int* ints)
{
	for (int i = 0; i < NumCorners(); ++i)
		interior[i] = ints[i];
}

// Compares all slots, used or not, so a triangle's leftover fourth entries and the derived edge
// indices count too.
bool Patch::operator==(const Patch& o) const
{
	return type == o.type && std::equal(v, v + 4, o.v) && std::equal(vec, vec + 8, o.vec) &&
	       std::equal(interior, interior + 4, o.interior) && std::equal(edge, edge + 4, o.edge) &&
	       std::equal(aux, aux + 9, o.aux) && smGroup == o.smGroup && flags == o.flags && aux1 == o.aux1 &&
	       aux2 == o.aux2;
}

// Evaluates the surface at one parameter pair, as a bicubic for a quad and as a quartic for a
// triangle. A missing mesh or an index that is out of range, -1 included, gives the default point.
Point3 Patch::interp(PatchMesh* mesh, float u, float w) const
{
	const int n = NumCorners();
	if (!mesh || n == 0)
		return Point3();
	for (int i = 0; i < n; ++i)
		if (!inRange(v[i], mesh->numVerts) || !inRange(vec[2 * i], mesh->numVecs) ||
		    !inRange(vec[2 * i + 1], mesh->numVecs) || !inRange(interior[i], mesh->numVecs))
			return Point3();
	// These index without checks, which the loop above has made unnecessary. T(0) and T(7) both
	// lie next to corner 0 of a quad, one on the first edge and one on the last.
	auto V = [&](int i) { return mesh->verts[size_t(v[i])].p; };
	auto T = [&](int i) { return mesh->vecs[size_t(vec[i])].p; };
	auto I = [&](int i) { return mesh->vecs[size_t(interior[i])].p; };
	if (n == 4)
	{
		// Rows by the power of v, columns by the power of u.
		const Point3 grid[4][4] = {
		    {V(0), T(7), T(6), V(3)}, {T(0), I(0), I(3), T(5)}, {T(1), I(1), I(2), T(4)}, {V(1), T(2), T(3), V(2)}};
		// Parameters (0, 0) give corner 0, (0, 1) corner 1, (1, 1) corner 2 and (1, 0) corner 3.
		const float su = 1 - u, sv = 1 - w;
		const float bu[4] = {su * su * su, 3 * u * su * su, 3 * u * u * su, u * u * u};
		const float bv[4] = {sv * sv * sv, 3 * w * sv * sv, 3 * w * w * sv, w * w * w};
		Point3 p;
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				p += grid[r][c] * (bu[c] * bv[r]);
		return p;
	}
	// The quartic triangle of its corners, its edges lifted to quartic and its three interiors
	// (interior k next to corner k); a, b, c weigh corners 0, 1, 2.
	Point3 e[9];
	// The result can be ignored because the same indices were checked at the top.
	liftTriangleEdges(mesh->verts, mesh->vecs, *this, e);
	// u = 1 reaches corner 1, w = 1 corner 2, and both at 0 corner 0. The weights sum to 1: at u =
	// w = 1/3 the corners take 3/81, the edge points 42/81 and the interiors 36/81.
	const float b = u, c = w, a = 1 - u - w;
	const float a2 = a * a, b2 = b * b, c2 = c * c;
	return V(0) * (a2 * a2) + V(1) * (b2 * b2) + V(2) * (c2 * c2) + e[0] * (4 * a2 * a * b) + e[1] * (6 * a2 * b2) +
	       e[2] * (4 * a * b2 * b) + e[3] * (4 * b2 * b * c) + e[4] * (6 * b2 * c2) + e[5] * (4 * b * c2 * c) +
	       e[6] * (4 * c * c2 * a) + e[7] * (6 * c2 * a2) + e[8] * (4 * c * a2 * a) + I(0) * (12 * a2 * b * c) +
	       I(1) * (12 * a * b2 * c) + I(2) * (12 * a * b * c2);
}

// TessApprox

IOResult TessApprox::Save(ISave* s) const
{
	// The record is seven integers, four floats and one more integer, 48 bytes. Load requires the
	// leading 1, and the order here must match its reads.
	const int32_t ints[7] = {1, type, u, v, view, minSub, maxSub};
	const float floats[4] = {merge, edge, ang, dist};
	ULONG w;
	s->BeginChunk(0x2100);
	IOResult r = s->Write(ints, sizeof(ints), &w);
	if (r == IO_OK)
		r = s->Write(floats, sizeof(floats), &w);
	const int32_t tris = maxTris;
	if (r == IO_OK)
		r = s->Write(&tris, sizeof(tris), &w);
	// The chunk is closed even after a failed write, so that the chunks stay balanced.
	s->EndChunk();
	return r;
}

// Members are assigned only after the whole record was read and its type checked, so a bad record
// leaves them as they were. Chunks with other IDs are closed unread.
IOResult TessApprox::Load(ILoad* l)
{
	IOResult r;
	while ((r = l->OpenChunk()) == IO_OK)
	{
		if (l->CurChunkID() == 0x2100)
		{
			int32_t ints[7], tris;
			float floats[4];
			ULONG n;
			if (l->Read(ints, sizeof(ints), &n) != IO_OK || l->Read(floats, sizeof(floats), &n) != IO_OK ||
			    l->Read(&tris, sizeof(tris), &n) != IO_OK || ints[0] != 1 || ints[1] < TESS_SET || ints[1] > TESS_CURVE)
				return IO_ERROR;
			type = ints[1], u = ints[2], v = ints[3], view = ints[4], minSub = ints[5], maxSub = ints[6];
			merge = floats[0], edge = floats[1], ang = floats[2], dist = floats[3];
			maxTris = tris;
		}
		l->CloseChunk();
	}
	// Running out of chunks is the normal end; another result is an error.
	return r == IO_END ? IO_OK : IO_ERROR;
}

// PatchMesh: sizes and maps

BOOL PatchMesh::setNumVerts(int n, BOOL keep)
{
	resize(verts, numVerts, n, keep, "vertices");
	vertSel.SetSize(numVerts, keep);
	return TRUE;
}

BOOL PatchMesh::setNumVecs(int n, BOOL keep)
{
	resize(vecs, numVecs, n, keep, "vectors");
	return TRUE;
}

BOOL PatchMesh::setNumPatches(int n, BOOL keep)
{
	resize(patches, numPatches, n, keep, "patches");
	patchSel.SetSize(numPatches, keep);
	return TRUE;
}

BOOL PatchMesh::setNumEdges(int n, BOOL keep)
{
	resize(edges, numEdges, n, keep, "edges");
	edgeSel.SetSize(numEdges, keep);
	return TRUE;
}

// An index out of range is ignored.
void PatchMesh::setVert(int i, const Point3& p)
{
	if (inRange(i, numVerts))
		verts[size_t(i)].p = p;
}

void PatchMesh::setVec(int i, const Point3& p)
{
	if (inRange(i, numVecs))
		vecs[size_t(i)].p = p;
}

// Channels start below zero, so channel ch is kept at entry ch + 2: channel 0 is entry 2. The
// pointer lasts until _Maps is resized.
PatchMesh::CMap* PatchMesh::map(int ch)
{
	return ch >= PATCH_MAP_FIRST && ch < getNumMaps() ? &_Maps[size_t(ch + 2)] : nullptr;
}

const PatchMesh::CMap* PatchMesh::map(int ch) const
{
	return ch >= PATCH_MAP_FIRST && ch < getNumMaps() ? &_Maps[size_t(ch + 2)] : nullptr;
}

// n counts the channels from 0 upward, and two more entries hold the negative ones: n = 1 makes 3
// entries and the greatest, 100, makes 102.
void PatchMesh::setNumMaps(int n, BOOL keep)
{
	n = std::clamp(n, 0, 100);
	if (!keep)
		for (CMap& m : _Maps)
			m = CMap();
	_Maps.resize(size_t(n + 2));
}

BOOL PatchMesh::getMapSupport(int ch) const
{
	const CMap* m = map(ch);
	return m && m->Supported;
}

// Turning on a channel past the end adds the ones before it too: channel 5 makes the count 6.
// Turning a channel off drops its data.
void PatchMesh::setMapSupport(int ch, BOOL on)
{
	if (ch >= getNumMaps() && ch < 100 && on)
		setNumMaps(ch + 1, TRUE);
	if (CMap* m = map(ch))
	{
		m->Supported = on != 0;
		if (!on)
			m->Verts.clear(), m->Patches.clear();
	}
}

int PatchMesh::getNumMapVerts(int ch) const
{
	const CMap* m = map(ch);
	return m ? int(m->Verts.size()) : 0;
}

// Creates the channel when needed. FALSE means the channel cannot exist or n is negative.
BOOL PatchMesh::setNumMapVerts(int ch, int n, BOOL keep)
{
	if (!map(ch))
		setMapSupport(ch, TRUE);
	// Looked up again, because turning on support may have created the channel.
	CMap* m = map(ch);
	if (!m || n < 0)
		return FALSE;
	m->Supported = true;
	if (!keep)
		m->Verts.clear();
	m->Verts.resize(size_t(n));
	return TRUE;
}

int PatchMesh::getNumMapPatches(int ch) const
{
	const CMap* m = map(ch);
	return m ? int(m->Patches.size()) : 0;
}

BOOL PatchMesh::setNumMapPatches(int ch, int n, BOOL keep)
{
	if (!map(ch))
		setMapSupport(ch, TRUE);
	CMap* m = map(ch);
	if (!m || n < 0)
		return FALSE;
	m->Supported = true;
	if (!keep)
		m->Patches.clear();
	m->Patches.resize(size_t(n));
	return TRUE;
}

// The pointer goes straight into the channel's storage and no longer holds once the vertices are
// resized. An empty channel gives null.
PatchTVert* PatchMesh::mapVerts(int ch)
{
	CMap* m = map(ch);
	return m && !m->Verts.empty() ? m->Verts.data() : nullptr;
}

TVPatch* PatchMesh::mapPatches(int ch)
{
	CMap* m = map(ch);
	return m && !m->Patches.empty() ? m->Patches.data() : nullptr;
}

// The first handle decides: -1 there means the patch is mapped without handles.
BOOL PatchMesh::ArePatchesCurvedMapped(int patch, int ch)
{
	const CMap* m = map(ch);
	return m && inRange(patch, int(m->Patches.size())) && m->Patches[size_t(patch)].handles[0] >= 0;
}

// Topology

bool PatchMesh::indicesValid() const
{
	// Corners must name real vertices, while vectors and interiors may be absent.
	for (const Patch& p : patches)
	{
		const int n = p.NumCorners();
		if (n == 0)
			return false;
		for (int i = 0; i < n; ++i)
			if (!inRange(p.v[i], numVerts) || !noneOrIn(p.vec[2 * i], numVecs) ||
			    !noneOrIn(p.vec[2 * i + 1], numVecs) || !noneOrIn(p.interior[i], numVecs))
				return false;
	}
	return true;
}

// Rebuilds the edges, the patches' edge indices and the lists in vertices and vectors from the
// patches' indices alone. On a bad index it returns FALSE before changing anything.
BOOL PatchMesh::buildLinkages(int)
{
	if (!indicesValid())
		return FALSE;
	std::map<std::pair<int, int>, int> byEnds; // the old edges' tags, by their ends
	// minmax puts the ends in order, so 5 to 2 and 2 to 5 share a key; emplace keeps the first
	// edge of each pair.
	for (size_t e = 0; e < edges.size(); ++e)
		byEnds.emplace(std::minmax(edges[e].v1, edges[e].v2), int(e));
	std::vector<PatchEdge> built;
	// The edges made, by their lower end: room there for each side of a patch it is the lower end
	// of, filled as the edges are made.
	struct CFound
	{
		int High, Up, Down, Edge; // the other end, the vectors from the lower end and back
	};
	// Each vertex gets a run of slots, as long as the number of sides it is the lower end of. A
	// single triangle 0, 1, 2 has lower ends 0, 1 and 0, so first becomes 0, 2, 3, 3: vertex 0
	// owns slots 0 and 1, and vertex 1 owns slot 2.
	std::vector<uint32_t> first(verts.size() + 1, 0), used(verts.size(), 0);
	for (const Patch& p : patches)
		for (int k = 0, n = p.NumCorners(); k < n; ++k)
			++first[size_t(std::min(p.v[k], p.v[(k + 1) % n])) + 1];
	for (size_t i = 1; i < first.size(); ++i)
		first[i] += first[i - 1];
	std::vector<CFound> found(first.back());
	for (PatchVert& v : verts)
		v.ResetData();
	// Vectors that no patch uses keep -1 as their vertex and an empty patch list.
	for (PatchVec& v : vecs)
		v.patches.ZeroCount(), v.vert = -1;
	for (int pi = 0; pi < numPatches; ++pi)
	{
		Patch& p = patches[size_t(pi)];
		const int n = p.NumCorners();
		for (int k = 0; k < n; ++k)
		{
			// Sides are compared from their lower end. One patch going 3 to 7 with vectors 10 and
			// 11, and its neighbour going 7 to 3 with 11 and 10, both give 7, 10, 11. Sides with
			// the same ends but different vectors stay separate edges.
			int a = p.v[k], b = p.v[(k + 1) % n], ab = p.vec[2 * k], ba = p.vec[2 * k + 1];
			// One edge for both directions.
			const CFound key = a < b ? CFound{b, ab, ba, -1} : CFound{a, ba, ab, -1};
			const size_t low = size_t(std::min(a, b));
			int edge = -1;
			for (uint32_t i = first[low]; i < first[low] + used[low] && edge < 0; ++i)
				if (const CFound& f = found[i]; f.High == key.High && f.Up == key.Up && f.Down == key.Down)
					edge = f.Edge;
			if (edge < 0)
			{
				PatchEdge e(a, ab, ba, b);
				// The tags survive the rebuild when an old edge joined the same two vertices.
				if (auto old = byEnds.find(std::minmax(a, b)); old != byEnds.end())
					e.aux1 = edges[size_t(old->second)].aux1, e.aux2 = edges[size_t(old->second)].aux2;
				edge = int(built.size());
				found[first[low] + used[low]++] = {key.High, key.Up, key.Down, edge};
				built.push_back(e);
			}
			// Taken after push_back, which may have moved the vector's storage.
			PatchEdge& e = built[size_t(edge)];
			// Patches are visited in order, so a repeat can only be the last entry. A patch that
			// uses one edge twice is then listed once.
			if (e.patches.Count() == 0 || e.patches[e.patches.Count() - 1] != pi)
				e.patches.Append(1, &pi);
			p.edge[k] = edge;
			PatchVert& va = verts[size_t(a)];
			va.patches.Append(1, &pi);
			// The two vectors at corner k are the one leaving it and the last one of the side
			// before: for a quad's corner 0 these are vec[0] and vec[7].
			for (int vi : {ab, p.vec[(2 * k + 2 * n - 1) % (2 * n)]})
				if (vi >= 0)
				{
					bool listed = false;
					for (int j = 0; j < va.vectors.Count(); ++j)
						listed |= va.vectors[j] == vi;
					if (!listed)
						va.vectors.Append(1, &vi);
					vecs[size_t(vi)].vert = a;
				}
			// Interiors learn which patches use them but get no vertex, so code that follows a
			// vertex's vectors passes them by.
			for (int vi : {ab, ba, p.interior[k]})
				if (vi >= 0)
				{
					Tab<int>& ps = vecs[size_t(vi)].patches;
					if (ps.Count() == 0 || ps[ps.Count() - 1] != pi)
						ps.Append(1, &pi);
				}
		}
		// A triangle has no fourth edge.
		for (int k = n; k < 4; ++k)
			p.edge[k] = -1;
	}
	// An edge whose ends stay keeps its selection.
	BitArray sel(int(built.size()));
	// edgeSel is still numbered by the old edges, so the selection is carried over before they are
	// replaced.
	for (size_t e = 0; e < built.size(); ++e)
		if (auto old = byEnds.find(std::minmax(built[e].v1, built[e].v2)); old != byEnds.end())
			sel.Set(int(e), edgeSel[old->second]);
	edges = std::move(built);
	numEdges = int(edges.size());
	edgeSel = sel;
	return TRUE;
}

void PatchMesh::computeInteriors()
{
	for (Patch& p : patches)
	{
		// Patches not marked automatic keep the interiors they were given.
		const int n = p.NumCorners();
		if (!p.IsAuto() || n == 0)
			continue;
		// Each corner's parallelogram point; a triangle takes their mean as the centre of its cubic
		// and keeps that cubic's quartic interiors.
		Point3 corner[4];
		bool valid = true;
		for (int k = 0; k < n; ++k)
		{
			// The vectors on either side of corner k. For corner 0 of a triangle they are vec[0]
			// and vec[5].
			const int t0 = p.vec[2 * k], t1 = p.vec[(2 * k + 2 * n - 1) % (2 * n)];
			valid = valid && inRange(p.interior[k], numVecs) && inRange(t0, numVecs) && inRange(t1, numVecs) &&
			        inRange(p.v[k], numVerts);
			if (valid)
				corner[k] = vecs[size_t(t0)].p + vecs[size_t(t1)].p - verts[size_t(p.v[k])].p;
		}
		// A patch with a missing vector, interior or vertex is left as it is, and the others are
		// still computed.
		if (!valid)
			continue;
		const Point3 centre = n == 3 ? (corner[0] + corner[1] + corner[2]) / 3.f : Point3();
		// For a quad with a corner at (0, 0) and vectors at (1, 0) and (0, 1), the interior lands
		// at (1, 1). A triangle's interior is a degree raise of the cubic: half the centre plus a
		// quarter of each neighbouring vector.
		for (int k = 0; k < n; ++k)
			vecs[size_t(p.interior[k])].p =
			    n == 4 ? corner[k]
			           : (centre * 2.f + vecs[size_t(p.vec[2 * k])].p + vecs[size_t(p.vec[(2 * k + 5) % 6])].p) / 4.f;
	}
	// The quartic edge points also depend on positions, so they are refreshed with the interiors.
	computeAux();
	InvalidateGeomCache();
}

void PatchMesh::computeAux()
{
	// Only triangles use aux; what a quad holds there is not touched.
	for (Patch& p : patches)
		if (p.type == PATCH_TRI)
			liftTriangleEdges(verts, vecs, p, p.aux);
}

void PatchMesh::ApplyConstraints(BOOL)
{
	// Vectors stay where they are: the stand-in applies no coplanar constraint.
	InvalidateGeomCache();
}

// Copies

void PatchMesh::DeepCopy(const PatchMesh* from, DWORD_t channels)
{
	if (!from || from == this)
		return;
	if (channels & PART_TOPO)
	{
		// Memory for the copy is asked for before a member changes.
		RoomForPatchCopy(*from);
		// The structure, each element keeping its own position where it has one.
		std::vector<PatchVert> v = from->verts;
		std::vector<PatchVec> w = from->vecs;
		// Structure without geometry keeps this mesh's positions by index, and elements beyond its
		// old size start at the default point.
		if (!(channels & PART_GEOM))
		{
			for (size_t i = 0; i < v.size(); ++i)
				v[i].p = i < verts.size() ? verts[i].p : Point3();
			for (size_t i = 0; i < w.size(); ++i)
				w[i].p = i < vecs.size() ? vecs[i].p : Point3();
		}
		verts = std::move(v), vecs = std::move(w);
		numVerts = from->numVerts, numVecs = from->numVecs;
		patches = from->patches, numPatches = from->numPatches;
		edges = from->edges, numEdges = from->numEdges;
		hooks = from->hooks;
		_ShowInterior = from->_ShowInterior;
		_Extrude = from->_Extrude, _Bevel = from->_Bevel;
		// Without the selection bit, this mesh's own flags stay, cut or extended to the new
		// counts.
		if (!(channels & PART_SELECT))
		{
			vertSel.SetSize(numVerts, TRUE);
			edgeSel.SetSize(numEdges, TRUE);
			patchSel.SetSize(numPatches, TRUE);
		}
	}
	else if (channels & PART_GEOM)
	{
		// Geometry alone moves what both meshes have; the rest keeps its place.
		for (size_t i = 0; i < verts.size() && i < from->verts.size(); ++i)
			verts[i].p = from->verts[i].p;
		for (size_t i = 0; i < vecs.size() && i < from->vecs.size(); ++i)
			vecs[i].p = from->vecs[i].p;
	}
	if (channels & PART_TEXMAP)
		_Maps = from->_Maps;
	if (channels & PART_SELECT)
	{
		// The source may have other counts when topology was not copied, so the flags are resized
		// to this mesh.
		vertSel = from->vertSel, edgeSel = from->edgeSel, patchSel = from->patchSel;
		vertSel.SetSize(numVerts, TRUE);
		edgeSel.SetSize(numEdges, TRUE);
		patchSel.SetSize(numPatches, TRUE);
	}
	if (channels & PART_SUBSEL_TYPE)
		selLevel = from->selLevel;
	if (channels & PART_DISPLAY)
		dispFlags = from->dispFlags;
	InvalidateGeomCache();
}

bool PatchMesh::operator==(const PatchMesh& o) const
{
	// The recorded extrusion and bevel moves do not take part.
	return numVerts == o.numVerts && numVecs == o.numVecs && numPatches == o.numPatches && numEdges == o.numEdges &&
	       verts == o.verts && vecs == o.vecs && patches == o.patches && edges == o.edges && vertSel == o.vertSel &&
	       edgeSel == o.edgeSel && patchSel == o.patchSel && hooks == o.hooks && selLevel == o.selLevel &&
	       dispFlags == o.dispFlags && _Maps == o._Maps && _ShowInterior == o._ShowInterior;
}

// Chunks

namespace
{

// The IDs are 0x10 apart, so (id - CH_HEADER) >> 4 numbers them 0 to 7; Load relies on this for
// its table of chunks seen.
constexpr USHORT CH_HEADER = 0x2000, CH_VERTS = 0x2010, CH_VECS = 0x2020, CH_PATCHES = 0x2030, CH_EDGES = 0x2040,
                 CH_SEL = 0x2050, CH_MAP = 0x2060, CH_HOOKS = 0x2070;

// Thrown wherever a chunk's content does not hold and caught inside Load, so it does not leave
// this file.
struct CBad
{
};

// Collects a chunk in memory and writes it in one go. Values are stored in the machine's own byte
// order, and CGet must read them in the same sequence.
class CPut
{
public:
	void i(int32_t v) { raw(&v, 4); }
	void u(uint32_t v) { raw(&v, 4); }
	void f(float v) { raw(&v, 4); }
	void p(const Point3& v) { f(v.x), f(v.y), f(v.z); }
	void tab(const Tab<int>& t)
	{
		i(t.Count());
		for (int k = 0; k < t.Count(); ++k)
			i(t[k]);
	}
	// The count comes first, then eight flags a byte with the lowest bit first. Ten flags with 0
	// and 9 set make the bytes 0x01 and 0x02.
	void bits(const BitArray& b)
	{
		i(b.GetSize());
		for (int k = 0; k < b.GetSize(); k += 8)
		{
			uint8_t byte = 0;
			for (int j = 0; j < 8 && k + j < b.GetSize(); ++j)
				byte |= uint8_t(b[k + j] << j);
			raw(&byte, 1);
		}
	}
	void raw(const void* d, size_t n) { Bytes.insert(Bytes.end(), (const uint8_t*)d, (const uint8_t*)d + n); }
	IOResult chunk(ISave* s, USHORT id)
	{
		ULONG w;
		s->BeginChunk(id);
		IOResult r = s->Write(Bytes.data(), ULONG(Bytes.size()), &w);
		s->EndChunk();
		// Emptied even after a failed write, because the next chunk uses the same buffer.
		Bytes.clear();
		return r;
	}
	std::vector<uint8_t> Bytes;
};

// Reads the whole open chunk at once and then hands out values, checking each against what is
// left. Pos never passes the size, so the subtraction Bytes.size() - Pos cannot wrap.
class CGet
{
public:
	explicit CGet(ILoad* l)
	{
		Bytes.resize(l->CurChunkLength());
		ULONG n;
		if (!Bytes.empty() && l->Read(Bytes.data(), ULONG(Bytes.size()), &n) != IO_OK)
			throw CBad();
	}
	int32_t i()
	{
		int32_t v;
		raw(&v, 4);
		return v;
	}
	uint32_t u() { return uint32_t(i()); }
	float f()
	{
		float v;
		raw(&v, 4);
		return v;
	}
	Point3 p()
	{
		float x = f(), y = f(), z = f();
		return {x, y, z};
	}
	// A count of elements of at least 'each' bytes, checked against what is left.
	int count(size_t each)
	{
		int32_t n = i();
		// Dividing what is left avoids the overflow that multiplying n could cause. With 40 bytes
		// left and 16 an element, a count of 2 passes and 3 fails.
		if (n < 0 || size_t(n) > (Bytes.size() - Pos) / std::max<size_t>(each, 1))
			throw CBad();
		return n;
	}
	// Every index read must lie from 0 to limit - 1; -1 is not accepted in a list.
	void tab(Tab<int>& t, int limit)
	{
		t.SetCount(count(4));
		for (int k = 0; k < t.Count(); ++k)
			if (!inRange(t[k] = i(), limit))
				throw CBad();
	}
	void bits(BitArray& b, int size)
	{
		// The stored count has to equal the mesh's own, and the packed bytes must be there before
		// the flags are sized.
		if (i() != size || (size_t(size) + 7) / 8 > Bytes.size() - Pos)
			throw CBad();
		b.SetSize(size);
		for (int k = 0; k < size; ++k)
			b.Set(k, (Bytes[Pos + size_t(k / 8)] >> (k % 8)) & 1);
		Pos += (size_t(size) + 7) / 8;
	}
	void raw(void* d, size_t n)
	{
		if (n > Bytes.size() - Pos)
			throw CBad();
		std::memcpy(d, Bytes.data() + Pos, n);
		Pos += n;
	}
	// Bytes left over mean that the content and its reader disagree, which counts as damage.
	void end() const
	{
		if (Pos != Bytes.size())
			throw CBad();
	}
	std::vector<uint8_t> Bytes;
	size_t Pos = 0;
};

} // namespace

// The header goes first because Load needs its counts to check the rest, and the hooks go last
// because Load stops after them. The first error is kept and no further chunk is written after it.
IOResult PatchMesh::Save(ISave* s)
{
	CPut o;
	for (int32_t v : {1, numVerts, numVecs, numPatches, numEdges, int(selLevel), int(dispFlags), int(_ShowInterior),
	                  int(_Maps.size()), int(hooks.size())})
		o.i(v);
	IOResult r = o.chunk(s, CH_HEADER);
	for (const PatchVert& v : verts)
		o.p(v.p), o.u(v.flags), o.i(v.aux1), o.i(v.aux2), o.tab(v.vectors), o.tab(v.patches);
	r = r ? r : o.chunk(s, CH_VERTS);
	for (const PatchVec& v : vecs)
		o.p(v.p), o.i(v.vert), o.u(v.flags), o.i(v.aux1), o.i(v.aux2), o.tab(v.patches);
	r = r ? r : o.chunk(s, CH_VECS);
	for (const Patch& p : patches)
	{
		o.i(p.type);
		for (int k = 0; k < 4; ++k)
			o.i(p.v[k]), o.i(p.vec[2 * k]), o.i(p.vec[2 * k + 1]), o.i(p.interior[k]), o.i(p.edge[k]);
		for (const Point3& a : p.aux)
			o.p(a);
		o.u(p.smGroup), o.u(p.flags), o.i(p.aux1), o.i(p.aux2);
	}
	r = r ? r : o.chunk(s, CH_PATCHES);
	for (const PatchEdge& e : edges)
		o.i(e.v1), o.i(e.vec12), o.i(e.vec21), o.i(e.v2), o.i(e.aux1), o.i(e.aux2), o.tab(e.patches);
	r = r ? r : o.chunk(s, CH_EDGES);
	o.bits(vertSel), o.bits(edgeSel), o.bits(patchSel);
	r = r ? r : o.chunk(s, CH_SEL);
	for (size_t c = 0; c < _Maps.size(); ++c)
	{
		// One chunk per channel in ascending order, empty channels included; the stored number is
		// the entry less 2, so it starts at -2.
		const CMap& m = _Maps[c];
		o.i(int(c) - 2), o.i(m.Supported);
		o.i(int(m.Verts.size()));
		for (const PatchTVert& t : m.Verts)
			o.p(t.p), o.i(t.aux1);
		o.i(int(m.Patches.size()));
		for (const TVPatch& t : m.Patches)
		{
			for (int k = 0; k < 4; ++k)
				o.i(t.tv[k]), o.i(t.handles[2 * k]), o.i(t.handles[2 * k + 1]), o.i(t.interiors[k]);
		}
		r = r ? r : o.chunk(s, CH_MAP);
	}
	for (const PatchHook& h : hooks)
		o.i(h.vert), o.i(h.edge);
	return r ? r : o.chunk(s, CH_HOOKS);
}

IOResult PatchMesh::Load(ILoad* l)
{
	// Everything is read into a separate mesh. It replaces this one at the end, while a failure
	// leaves this mesh empty and not half filled.
	PatchMesh m;
	try
	{
		bool header = false;
		int maps = 0, nhooks = 0, mapsRead = 0;
		bool seen[8] = {};
		IOResult r;
		while ((r = l->OpenChunk()) == IO_OK)
		{
			const USHORT id = l->CurChunkID();
			// The other chunks are checked against the header's counts. Map chunks make this test
			// in their own case.
			if (id >= CH_VERTS && id <= CH_HOOKS && id != CH_MAP && !header)
				throw CBad();
			CGet g(l);
			if (id >= CH_HEADER && id <= CH_HOOKS && id != CH_MAP)
			{
				// Each of these chunks may come once; map chunks repeat and are counted by
				// mapsRead instead.
				if (seen[(id - CH_HEADER) >> 4])
					throw CBad();
				seen[(id - CH_HEADER) >> 4] = true;
			}
			switch (id)
			{
				case CH_HEADER:
				{
					if (g.i() != 1)
						throw CBad();
					int counts[4];
					// Each count may be at most 1 << 24, which is 16,777,216.
					for (int& c : counts)
						if ((c = g.i()) < 0 || c > (1 << 24))
							throw CBad();
					m.numVerts = counts[0], m.numVecs = counts[1], m.numPatches = counts[2], m.numEdges = counts[3];
					m.selLevel = g.u(), m.dispFlags = g.u(), m._ShowInterior = g.i() != 0;
					maps = g.i(), nhooks = g.i();
					// At least channel 0 beside the two negative channels, at most 102 entries in
					// all, and no more hooks than vertices.
					if (maps < 3 || maps > 102 || nhooks < 0 || nhooks > m.numVerts)
						throw CBad();
					header = true;
					m._Maps.resize(size_t(maps));
					break;
				}
				case CH_VERTS:
					// A vertex takes at least 32 bytes: 12 for its position, 4 for flags, 8 for
					// tags and 8 for two empty lists. A count the chunk could not hold is refused
					// before memory is taken for it.
					if (g.Bytes.size() / 32 < size_t(m.numVerts))
						throw CBad();
					m.verts.resize(size_t(m.numVerts));
					for (PatchVert& v : m.verts)
					{
						v.p = g.p(), v.flags = g.u(), v.aux1 = g.i(), v.aux2 = g.i();
						g.tab(v.vectors, m.numVecs);
						g.tab(v.patches, m.numPatches);
					}
					break;
				case CH_VECS:
					// Position 12, vertex 4, flags 4, tags 8 and one empty list 4 make 32 bytes at
					// least.
					if (g.Bytes.size() / 32 < size_t(m.numVecs))
						throw CBad();
					m.vecs.resize(size_t(m.numVecs));
					for (PatchVec& v : m.vecs)
					{
						v.p = g.p(), v.vert = g.i(), v.flags = g.u(), v.aux1 = g.i(), v.aux2 = g.i();
						if (!noneOrIn(v.vert, m.numVerts))
							throw CBad();
						g.tab(v.patches, m.numPatches);
					}
					break;
				case CH_PATCHES:
					// A patch has a fixed size: 4 for the type, 80 for the indices, 108 for nine
					// points and 16 for the last four values, 208 in all.
					if (g.Bytes.size() / 208 < size_t(m.numPatches))
						throw CBad();
					m.patches.resize(size_t(m.numPatches));
					for (Patch& p : m.patches)
					{
						p.type = g.i();
						for (int k = 0; k < 4; ++k)
							p.v[k] = g.i(), p.vec[2 * k] = g.i(), p.vec[2 * k + 1] = g.i(), p.interior[k] = g.i(),
							p.edge[k] = g.i();
						for (Point3& a : p.aux)
							a = g.p();
						p.smGroup = g.u(), p.flags = g.u(), p.aux1 = g.i(), p.aux2 = g.i();
						if (p.type != PATCH_TRI && p.type != PATCH_QUAD)
							throw CBad();
						// A triangle's fourth vertex must be exactly -1. Vectors, interiors and
						// edges may be absent in every slot.
						for (int k = 0; k < 4; ++k)
							if (!(k < p.NumCorners() ? inRange(p.v[k], m.numVerts) : p.v[k] == -1) ||
							    !noneOrIn(p.vec[2 * k], m.numVecs) || !noneOrIn(p.vec[2 * k + 1], m.numVecs) ||
							    !noneOrIn(p.interior[k], m.numVecs) || !noneOrIn(p.edge[k], m.numEdges))
								throw CBad();
					}
					break;
				case CH_EDGES:
					// Six integers and the count of an empty list make 28 bytes at least.
					if (g.Bytes.size() / 28 < size_t(m.numEdges))
						throw CBad();
					m.edges.resize(size_t(m.numEdges));
					for (PatchEdge& e : m.edges)
					{
						e.v1 = g.i(), e.vec12 = g.i(), e.vec21 = g.i(), e.v2 = g.i(), e.aux1 = g.i(), e.aux2 = g.i();
						if (!inRange(e.v1, m.numVerts) || !inRange(e.v2, m.numVerts) || !noneOrIn(e.vec12, m.numVecs) ||
						    !noneOrIn(e.vec21, m.numVecs))
							throw CBad();
						g.tab(e.patches, m.numPatches);
					}
					break;
				case CH_SEL:
					g.bits(m.vertSel, m.numVerts);
					g.bits(m.edgeSel, m.numEdges);
					g.bits(m.patchSel, m.numPatches);
					break;
				case CH_MAP:
				{
					if (!header || mapsRead >= maps)
						throw CBad();
					const int ch = g.i();
					// Channels must come in the order they were saved, without gaps: the first
					// chunk holds -2, the next -1.
					if (ch != mapsRead - 2)
						throw CBad();
					CMap& c = m._Maps[size_t(mapsRead++)];
					c.Supported = g.i() != 0;
					// A map vertex takes 16 bytes, and a map patch 64 for its sixteen indices.
					c.Verts.resize(size_t(g.count(16)));
					for (PatchTVert& t : c.Verts)
						t.p = g.p(), t.aux1 = g.i();
					c.Patches.resize(size_t(g.count(64)));
					const int nv = int(c.Verts.size());
					for (TVPatch& t : c.Patches)
						for (int k = 0; k < 4; ++k)
						{
							t.tv[k] = g.i(), t.handles[2 * k] = g.i(), t.handles[2 * k + 1] = g.i(),
							t.interiors[k] = g.i();
							// In a channel without vertices the corner indices must be 0 and the
							// handles and interiors -1, as there is nothing to refer to.
							if ((nv ? !inRange(t.tv[k], nv) : t.tv[k] != 0) || !noneOrIn(t.handles[2 * k], nv) ||
							    !noneOrIn(t.handles[2 * k + 1], nv) || !noneOrIn(t.interiors[k], nv))
								throw CBad();
						}
					break;
				}
				case CH_HOOKS:
					m.hooks.resize(size_t(nhooks));
					for (PatchHook& h : m.hooks)
						if (!inRange(h.vert = g.i(), m.numVerts) || !inRange(h.edge = g.i(), m.numEdges))
							throw CBad();
					break;
				default:
					break; // a later version's chunk
			}
			// Known chunks must be read to their last byte; unknown ones are passed over whatever
			// they hold.
			if (id >= CH_HEADER && id <= CH_HOOKS)
				g.end();
			l->CloseChunk();
			// The hooks come last: what follows belongs to the caller.
			if (id == CH_HOOKS)
				break;
		}
		// Entry 6 belongs to the map chunks, whose number is compared with the header's below.
		for (bool s : {seen[0], seen[1], seen[2], seen[3], seen[4], seen[5], seen[7]})
			if (!s)
				throw CBad();
		if (r == IO_ERROR || mapsRead != maps)
			throw CBad();
	}
	catch (const CBad&)
	{
		*this = PatchMesh();
		return IO_ERROR;
	}
	*this = std::move(m);
	// Scenes saved before the triangles' nets were kept hold zeros there: they follow from the rest.
	computeAux();
	return IO_OK;
}

// Tags, types and selections

void PatchMesh::RecordTopologyTags()
{
	// Each element is tagged with its own index, so its origin can still be told after later edits
	// renumber things.
	for (int i = 0; i < numVerts; ++i)
		verts[size_t(i)].aux2 = i;
	for (int i = 0; i < numEdges; ++i)
		edges[size_t(i)].aux2 = i;
	for (int i = 0; i < numPatches; ++i)
		patches[size_t(i)].aux2 = i;
}

BOOL PatchMesh::SelPatchesSameType()
{
	// -1 means no selected patch was seen yet. An empty selection therefore counts as being of one
	// type.
	int type = -1;
	for (int i = 0; i < numPatches; ++i)
		if (patchSel[i])
		{
			const int t = int(patches[size_t(i)].flags & PATCH_AUTO);
			if (type >= 0 && t != type)
				return FALSE;
			type = t;
		}
	return TRUE;
}

BOOL PatchMesh::SelVertsSameType()
{
	int type = -1;
	for (int i = 0; i < numVerts; ++i)
		if (vertSel[i])
		{
			const int t = int(verts[size_t(i)].GetType());
			if (type >= 0 && t != type)
				return FALSE;
			type = t;
		}
	return TRUE;
}

void PatchMesh::ChangeVertType(int vert, int type)
{
	// A vertex index changes that one; a negative value changes all the selected vertices. The
	// interiors are worked out again afterwards.
	for (int i = 0; i < numVerts; ++i)
		if (vert == i || (vert < 0 && vertSel[i]))
			verts[size_t(i)].SetType(DWORD_t(type));
	computeInteriors();
}

Point3 PatchMesh::PatchNormal(int patch)
{
	// A bad patch or corner index gives the default point, not a direction.
	if (!inRange(patch, numPatches))
		return Point3();
	const Patch& p = patches[size_t(patch)];
	const int n = p.NumCorners();
	for (int k = 0; k < n; ++k)
		if (!inRange(p.v[k], numVerts))
			return Point3();
	auto V = [&](int k) { return verts[size_t(p.v[k])].p; };
	// Along v cross along u, as the landscape's patches take their normals.
	if (n == 4)
		return Normalize(CrossProd((V(1) + V(2)) - (V(0) + V(3)), (V(3) + V(2)) - (V(0) + V(1))));
	return Normalize(CrossProd(V(2) - V(0), V(1) - V(0)));
}

// Turns the selection of the current level into vertices: the ends of selected edges or the
// corners of selected patches. At any other level all vertices are taken.
BitArray PatchMesh::VertexTempSel()
{
	BitArray s(numVerts);
	switch (selLevel)
	{
		case PATCH_VERTEX:
			s = vertSel;
			break;
		case PATCH_EDGE:
			for (int e = 0; e < numEdges; ++e)
				if (edgeSel[e])
					s.Set(edges[size_t(e)].v1), s.Set(edges[size_t(e)].v2);
			break;
		case PATCH_PATCH:
			for (int p = 0; p < numPatches; ++p)
				if (patchSel[p])
					for (int k = 0; k < patches[size_t(p)].NumCorners(); ++k)
						s.Set(patches[size_t(p)].v[k]);
			break;
		default:
			s.SetAll();
			break;
	}
	s.SetSize(numVerts, TRUE);
	return s;
}

// Boxes the vertices and vectors, not the surface itself. A Bezier patch stays inside the hull of
// its control points, so the box may be larger than the surface. With tm the points are
// transformed first.
Box3 PatchMesh::getBoundingBox(Matrix3* tm)
{
	Box3 b;
	for (const PatchVert& v : verts)
		b += tm ? v.p * *tm : v.p;
	for (const PatchVec& v : vecs)
		b += tm ? v.p * *tm : v.p;
	return b;
}

void PatchMesh::Transform(const Matrix3& tm)
{
	for (PatchVert& v : verts)
		v.p = v.p * tm;
	for (PatchVec& v : vecs)
		v.p = v.p * tm;
	// aux holds positions of its own derived from these, so it has to follow the move.
	computeAux();
	InvalidateGeomCache();
}

// Edits of the stand-in's own

BOOL PatchMesh::Weld(float threshold, BOOL identicalOnly, int startVert)
{
	// The tags record the numbering before the weld, and they are set even if nothing turns out to
	// merge.
	for (int i = 0; i < numVerts; ++i)
		verts[size_t(i)].aux2 = i;
	for (int i = 0; i < numPatches; ++i)
		patches[size_t(i)].aux2 = i;
	// Where each vertex goes: itself, or the earlier vertex it merges into.
	std::vector<int> to(static_cast<size_t>(numVerts));
	for (int i = 0; i < numVerts; ++i)
		to[size_t(i)] = i;
	bool merged = false;
	// An identical-only weld looks at every vertex; a threshold weld at the selected ones.
	auto takes = [&](int v) { return identicalOnly || vertSel[v]; };
	// Only vertices from startVert on can be merged away, though they may merge into earlier ones.
	for (int j = std::max(startVert, 0); j < numVerts; ++j)
	{
		if (!takes(j))
			continue;
		for (int i = 0; i < j; ++i)
		{
			// A vertex already merged takes no others, so chains do not form. With positions 0,
			// 0.8 and 1.6 and a threshold of 1, vertex 1 joins vertex 0; vertex 2 skips vertex 1,
			// is too far from vertex 0 and stays.
			if (!takes(i) || to[size_t(i)] != i)
				continue;
			const Point3 d = verts[size_t(j)].p - verts[size_t(i)].p;
			if (identicalOnly ? verts[size_t(j)].p == verts[size_t(i)].p : d.Length() <= threshold)
			{
				to[size_t(j)] = i;
				merged = true;
				break;
			}
		}
	}
	if (!merged)
		return FALSE;
	// Survivors keep their order; a merged vertex takes its survivor's new index.
	std::vector<int> index(static_cast<size_t>(numVerts), -1);
	std::vector<PatchVert> kept;
	BitArray sel;
	for (int i = 0; i < numVerts; ++i)
		if (to[size_t(i)] == i)
		{
			index[size_t(i)] = int(kept.size());
			kept.push_back(verts[size_t(i)]);
		}
	// With to = 0, 1, 0, 3 the survivors get 0, 1 and 2, and vertex 2 then takes vertex 0's index,
	// giving 0, 1, 0, 2. Survivors point to themselves, so working in place is fine.
	for (int i = 0; i < numVerts; ++i)
		index[size_t(i)] = index[size_t(to[size_t(i)])];
	sel.SetSize(int(kept.size()));
	// A survivor is selected if any of the vertices merged into it was.
	for (int i = 0; i < numVerts; ++i)
		if (vertSel[i])
			sel.Set(index[size_t(i)]);
	for (Patch& p : patches)
		for (int k = 0; k < p.NumCorners(); ++k)
			p.v[k] = index[size_t(p.v[k])];
	// Edges that now join the same vertices share the first one's vectors.
	std::map<std::pair<int, int>, std::pair<int, int>> sides; // (low, high) -> vectors near low, high
	for (Patch& p : patches)
	{
		const int n = p.NumCorners();
		for (int k = 0; k < n; ++k)
		{
			const int a = p.v[k], b = p.v[(k + 1) % n];
			// Both ends of this side were merged into one vertex, so there is no pair to share
			// vectors by.
			if (a == b)
				continue;
			const bool up = a < b;
			const std::pair<int, int> key = std::minmax(a, b);
			const std::pair<int, int> vecs2 =
			    up ? std::make_pair(p.vec[2 * k], p.vec[2 * k + 1]) : std::make_pair(p.vec[2 * k + 1], p.vec[2 * k]);
			auto [it, fresh] = sides.emplace(key, vecs2);
			if (!fresh)
			{
				// The stored pair runs from the low end to the high end, so a side that goes
				// downward takes it swapped. Without shared vectors buildLinkages would see two
				// edges here.
				p.vec[2 * k] = up ? it->second.first : it->second.second;
				p.vec[2 * k + 1] = up ? it->second.second : it->second.first;
			}
		}
	}
	// RenumberHooks needs the edges with their old vertex numbers, so they are copied before the
	// loop below changes them.
	const std::vector<PatchEdge> oldEdges = edges;
	for (PatchEdge& e : edges)
	{
		// With the new numbers in place, buildLinkages can match the old edges by their ends and
		// keep their tags and selection.
		e.v1 = inRange(e.v1, numVerts) ? index[size_t(e.v1)] : -1;
		e.v2 = inRange(e.v2, numVerts) ? index[size_t(e.v2)] : -1;
	}
	verts = std::move(kept);
	numVerts = int(verts.size());
	vertSel = sel;
	// The order matters: the hooks are renumbered against the new edges, then their vertices are
	// put back on the edges, and the interiors follow the final positions.
	buildLinkages();
	RenumberHooks(index, oldEdges);
	HookFixTopology();
	computeInteriors();
	return TRUE;
}

void PatchMesh::Attach(PatchMesh* m, int mtlOffset)
{
	if (!m || m == this)
		return;
	// The sizes before appending are the shifts for the other mesh's indices.
	const int v0 = numVerts, w0 = numVecs, p0 = numPatches;
	// Moves a real index and leaves -1 alone: with a shift of 10, 3 becomes 13 and -1 stays.
	auto shift = [](int i, int by) { return i < 0 ? i : i + by; };
	for (PatchVert v : m->verts)
	{
		v.ResetData();
		// -1 in the tags marks elements that have no counterpart in the earlier mesh.
		v.aux1 = v.aux2 = -1;
		verts.push_back(v);
	}
	for (PatchVec v : m->vecs)
	{
		v.vert = shift(v.vert, v0), v.patches.ZeroCount();
		v.aux1 = v.aux2 = -1;
		vecs.push_back(v);
	}
	for (Patch p : m->patches)
	{
		// Edge indices are left out here because buildLinkages numbers the edges anew.
		for (int k = 0; k < 4; ++k)
			p.v[k] = shift(p.v[k], v0), p.vec[2 * k] = shift(p.vec[2 * k], w0),
			p.vec[2 * k + 1] = shift(p.vec[2 * k + 1], w0), p.interior[k] = shift(p.interior[k], w0), p.edge[k] = -1;
		// The material ID is held in 16 bits, so a sum past 65535 wraps round.
		p.setMatID((unsigned short)(p.getMatID() + mtlOffset));
		p.aux1 = p.aux2 = -1;
		patches.push_back(p);
	}
	numVerts = int(verts.size()), numVecs = int(vecs.size()), numPatches = int(patches.size());
	vertSel.SetSize(numVerts, TRUE);
	patchSel.SetSize(numPatches, TRUE);
	// Map channels both have: the other's map vertices appended, its patches shifted.
	for (int ch = PATCH_MAP_FIRST; ch < getNumMaps(); ++ch)
	{
		CMap* mine = map(ch);
		if (!mine->Supported)
			continue;
		const CMap* theirs = m->map(ch);
		// Brought to the old patch count first, so that each map patch appended lines up with its
		// patch.
		mine->Patches.resize(size_t(p0));
		const int t0 = int(mine->Verts.size());
		if (theirs && theirs->Supported && theirs->Patches.size() == size_t(m->numPatches))
		{
			mine->Verts.insert(mine->Verts.end(), theirs->Verts.begin(), theirs->Verts.end());
			for (TVPatch t : theirs->Patches)
			{
				// Corner indices have no absent value and are added to directly, while handles and
				// interiors keep their -1.
				for (int k = 0; k < 4; ++k)
					t.tv[k] += t0, t.handles[2 * k] = shift(t.handles[2 * k], t0),
					                             t.handles[2 * k + 1] = shift(t.handles[2 * k + 1], t0),
					                             t.interiors[k] = shift(t.interiors[k], t0);
				mine->Patches.push_back(t);
			}
		}
		else
			mine->Patches.resize(size_t(numPatches));
	}
	if (!buildLinkages())
		numEdges = int(edges.size());
	InvalidateGeomCache();
}

void PatchMesh::applyMove(const CMove& m, float amount, bool local)
{
	// Positions are set from the recorded base, not added to the present ones: an amount of 3
	// followed by 5 gives 5, not 8. With local each vertex follows its own direction, otherwise
	// all follow the average.
	std::vector<Point3> offset(m.Verts.size());
	for (size_t k = 0; k < m.Verts.size(); ++k)
	{
		offset[k] = (local ? m.Dir[k] : m.Average) * amount;
		if (inRange(m.Verts[k], numVerts))
			verts[size_t(m.Verts[k])].p = m.Base[k] + offset[k];
	}
	// A vector moves by its share of its owner's offset, so a share of 1/3 and an offset of 6 give
	// 2. Vectors with owner -1 are not moved here.
	for (size_t k = 0; k < m.Vecs.size(); ++k)
		if (inRange(m.Vecs[k], numVecs) && m.VecOwner[k] >= 0 && size_t(m.VecOwner[k]) < offset.size())
			vecs[size_t(m.Vecs[k])].p = m.VecBase[k] + offset[size_t(m.VecOwner[k])] * m.VecFrac[k];
	computeInteriors();
}

void PatchMesh::CreateExtrusion(int type, BOOL)
{
	_Extrude = CMove();
	// Only type 4 is handled. buildLinkages must succeed first, since the border is found from the
	// patch lists of the edges.
	if (type != 4 || patchSel.NumberSet() == 0 || !buildLinkages())
		return;
	const int oldPatches = numPatches;
	std::map<int, int> newVert, newVec; // old index to the copy
	std::map<int, Point3> normal;
	Point3 average;
	for (int p = 0; p < oldPatches; ++p)
		if (patchSel[p])
		{
			const Point3 n = PatchNormal(p);
			average += n;
			// The normals of the selected patches are summed at each corner, so a shared vertex
			// gets a direction between them.
			for (int k = 0; k < patches[size_t(p)].NumCorners(); ++k)
				normal[patches[size_t(p)].v[k]] += n;
		}
	// Copies a vertex once, however many selected patches share it, and records it for MoveNormal.
	// The copy starts in the same place as the original.
	auto copyVert = [&](int v)
	{
		auto it = newVert.find(v);
		if (it != newVert.end())
			return it->second;
		PatchVert c(verts[size_t(v)].p);
		c.flags = verts[size_t(v)].flags;
		verts.push_back(c);
		const int at = int(verts.size()) - 1;
		newVert[v] = at;
		_Extrude.Verts.push_back(at);
		_Extrude.Base.push_back(c.p);
		_Extrude.Dir.push_back(Normalize(normal[v]));
		return at;
	};
	// The point is taken by value because push_back may move the storage that a reference into
	// vecs would point to.
	auto addVec = [&](Point3 p, int owner, float frac)
	{
		vecs.push_back(PatchVec(p));
		const int at = int(vecs.size()) - 1;
		_Extrude.Vecs.push_back(at);
		_Extrude.VecBase.push_back(p);
		_Extrude.VecOwner.push_back(owner);
		_Extrude.VecFrac.push_back(frac);
		return at;
	};
	// Owners are positions in _Extrude.Verts, not mesh indices, since applyMove keeps its offsets
	// in that order.
	auto ownerOf = [&](int newV)
	{ return int(std::find(_Extrude.Verts.begin(), _Extrude.Verts.end(), newV) - _Extrude.Verts.begin()); };
	// An absent vector stays absent, and one shared by two selected patches is copied once so that
	// they stay joined.
	auto copyVec = [&](int w, int cornerNew)
	{
		if (w < 0)
			return w;
		auto it = newVec.find(w);
		if (it != newVec.end())
			return it->second;
		const int at = addVec(vecs[size_t(w)].p, ownerOf(cornerNew), 1.f);
		newVec[w] = at;
		return at;
	};
	// The border: edges with exactly one selected patch.
	std::vector<PatchEdge> border;
	for (const PatchEdge& e : edges)
	{
		int n = 0;
		for (int i = 0; i < e.patches.Count(); ++i)
			n += patchSel[e.patches[i]];
		if (n == 1)
			border.push_back(e);
	}
	// Selected patches are moved onto the copies, while their neighbours keep the old vertices and
	// vectors. The sides fill the gap between the two.
	for (int p = 0; p < oldPatches; ++p)
	{
		if (!patchSel[p])
			continue;
		Patch& pa = patches[size_t(p)];
		const int n = pa.NumCorners();
		int nv[4];
		for (int k = 0; k < n; ++k)
			nv[k] = copyVert(pa.v[k]);
		for (int k = 0; k < n; ++k)
		{
			// Each vector goes with the corner it lies next to: 2k with corner k and 2k + 1 with
			// the following corner.
			pa.vec[2 * k] = copyVec(pa.vec[2 * k], nv[k]);
			pa.vec[2 * k + 1] = copyVec(pa.vec[2 * k + 1], nv[(k + 1) % n]);
			pa.interior[k] = copyVec(pa.interior[k], nv[k]);
			pa.v[k] = nv[k];
		}
	}
	// Side patches: old v1, new v1, new v2, old v2; the rising edges shared by neighbours.
	std::map<int, std::pair<int, int>> rising; // old vertex: the vectors near the old and new ends
	auto rise = [&](int oldV)
	{
		auto it = rising.find(oldV);
		if (it != rising.end())
			return it->second;
		const int nv = newVert[oldV], owner = ownerOf(nv);
		const Point3 p = verts[size_t(oldV)].p;
		// Both vectors start at the old vertex and travel a third and two thirds of the way. After
		// a move of 9 they lie at 3 and 6, which keeps the rising edge straight.
		std::pair<int, int> r{addVec(p, owner, 1.f / 3), addVec(p, owner, 2.f / 3)};
		rising[oldV] = r;
		return r;
	};
	for (const PatchEdge& e : border)
	{
		if (!newVert.count(e.v1) || !newVert.count(e.v2))
			continue;
		Patch side;
		side.setVerts(e.v1, newVert[e.v1], newVert[e.v2], e.v2);
		const auto r1 = rise(e.v1), r2 = rise(e.v2);
		const int top12 = newVec.count(e.vec12) ? newVec[e.vec12] : -1;
		const int top21 = newVec.count(e.vec21) ? newVec[e.vec21] : -1;
		// In the order of the side's corners: up from old v1, across the top, down to old v2 and
		// back along the bottom with the original edge's vectors.
		const int sideVecs[8] = {r1.first, r1.second, top12, top21, r2.second, r2.first, e.vec21, e.vec12};
		side.setVecs(sideVecs);
		// Each side gets interiors of its own. Their owner is -1, so applyMove leaves them out.
		for (int k = 0; k < 4; ++k)
			side.interior[k] = addVec(verts[size_t(side.v[k])].p, -1, 0);
		patches.push_back(side);
	}
	numVerts = int(verts.size()), numVecs = int(vecs.size()), numPatches = int(patches.size());
	vertSel.SetSize(numVerts, TRUE);
	patchSel.SetSize(numPatches, TRUE);
	_Extrude.Average = Normalize(average);
	// Channels that have map patches get empty ones for the new sides, so the counts agree again.
	for (int ch = PATCH_MAP_FIRST; ch < getNumMaps(); ++ch)
		if (CMap* m = map(ch); m->Supported && !m->Patches.empty())
			m->Patches.resize(size_t(numPatches));
	buildLinkages();
	computeInteriors();
}

// Can be called again with another amount after one CreateExtrusion, since the base positions are
// kept. Types other than 4 do nothing.
void PatchMesh::MoveNormal(float amount, BOOL useLocalNorms, int type)
{
	if (type == 4)
		applyMove(_Extrude, amount, useLocalNorms != 0);
}

void PatchMesh::CreateBevel()
{
	// The earlier record is dropped first, so with nothing selected a later Bevel moves nothing.
	_Bevel = CMove();
	BitArray corners(numVerts);
	for (int p = 0; p < numPatches; ++p)
		if (patchSel[p])
			for (int k = 0; k < patches[size_t(p)].NumCorners(); ++k)
				corners.Set(patches[size_t(p)].v[k]);
	if (corners.NumberSet() == 0)
		return;
	Point3 centre;
	for (int v = 0; v < numVerts; ++v)
		if (corners[v])
			centre += verts[size_t(v)].p;
	// The mean of the distinct corners; a vertex shared by several selected patches counts once.
	centre = centre / float(corners.NumberSet());
	for (int v = 0; v < numVerts; ++v)
		if (corners[v])
		{
			_Bevel.Verts.push_back(v);
			_Bevel.Base.push_back(verts[size_t(v)].p);
			// Directions point away from the centre and have unit length, so the corners move by
			// equal distances.
			_Bevel.Dir.push_back(Normalize(verts[size_t(v)].p - centre));
		}
	// The edge vectors of the selected patches follow their vertex.
	for (int w = 0; w < numVecs; ++w)
	{
		// The owner comes from the last buildLinkages, which gives interiors none, so they are
		// passed over here.
		const int owner = vecs[size_t(w)].vert;
		auto it = std::find(_Bevel.Verts.begin(), _Bevel.Verts.end(), owner);
		if (owner < 0 || it == _Bevel.Verts.end())
			continue;
		_Bevel.Vecs.push_back(w);
		_Bevel.VecBase.push_back(vecs[size_t(w)].p);
		_Bevel.VecOwner.push_back(int(it - _Bevel.Verts.begin()));
		_Bevel.VecFrac.push_back(1.f);
	}
}

void PatchMesh::Bevel(float amount, int, int)
{
	// Each corner follows its own outward direction, so the average is not used.
	applyMove(_Bevel, amount, true);
}

void PatchMesh::HookFixTopology()
{
	// Puts each hooked vertex on the middle of its edge and drops the hooks whose vertex or edge
	// no longer exists.
	std::vector<PatchHook> kept;
	for (const PatchHook& h : hooks)
	{
		if (!inRange(h.vert, numVerts) || !inRange(h.edge, numEdges))
			continue;
		const PatchEdge& e = edges[size_t(h.edge)];
		if (!inRange(e.v1, numVerts) || !inRange(e.v2, numVerts))
			continue;
		const Point3 a = verts[size_t(e.v1)].p, d = verts[size_t(e.v2)].p;
		// An absent vector is replaced by the nearer end, which makes a straight edge.
		const Point3 b = inRange(e.vec12, numVecs) ? vecs[size_t(e.vec12)].p : a;
		const Point3 c = inRange(e.vec21, numVecs) ? vecs[size_t(e.vec21)].p : d;
		verts[size_t(h.vert)].p = cubic(a, b, c, d, 0.5f);
		kept.push_back(h);
	}
	hooks = std::move(kept);
}

// vertTo maps old vertices to new, and oldEdges must still hold the old numbers. A hook is carried
// over by taking its edge's two ends through the map and finding the new edge that joins them;
// without one it is dropped.
void PatchMesh::RenumberHooks(const std::vector<int>& vertTo, const std::vector<PatchEdge>& oldEdges)
{
	auto to = [&](int v) { return v >= 0 && size_t(v) < vertTo.size() ? vertTo[size_t(v)] : -1; };
	std::map<std::pair<int, int>, int> byEnds;
	for (int e = 0; e < numEdges; ++e)
		byEnds.emplace(std::minmax(edges[size_t(e)].v1, edges[size_t(e)].v2), e);
	std::vector<PatchHook> kept;
	for (const PatchHook& h : hooks)
	{
		if (h.edge < 0 || size_t(h.edge) >= oldEdges.size())
			continue;
		const PatchEdge& old = oldEdges[size_t(h.edge)];
		const int v = to(h.vert), a = to(old.v1), b = to(old.v2);
		if (v < 0 || a < 0 || b < 0)
			continue;
		auto e = byEnds.find(std::minmax(a, b));
		if (e != byEnds.end())
			kept.push_back({v, e->second});
	}
	hooks = std::move(kept);
}

void PatchMesh::ApplyUVWMap(int, float utile, float vtile, float wtile, int uflip, int vflip, int wflip, int,
                            const Matrix3& tm, int channel)
{
	if (channel < PATCH_MAP_FIRST || channel >= 100)
		return;
	// The channel gets one map vertex for each mesh vertex, so the patches' corner indices can be
	// reused for it unchanged.
	setMapSupport(channel, TRUE);
	setNumMapVerts(channel, numVerts);
	setNumMapPatches(channel, numPatches);
	// Fetched after the channel has been created and sized.
	CMap* m = map(channel);
	for (int v = 0; v < numVerts; ++v)
	{
		const Point3 q = verts[size_t(v)].p * tm;
		// The half shift moves -0.5 to 0.5 onto 0 to 1 before tiling: x = 0.25 with a tile of 2
		// gives 1.5, or -1.5 when flipped.
		float u = (q.x + 0.5f) * utile, w = (q.y + 0.5f) * vtile, z = q.z * wtile;
		m->Verts[size_t(v)] = Point3(uflip ? -u : u, vflip ? -w : w, wflip ? -z : z);
	}
	for (int p = 0; p < numPatches; ++p)
	{
		TVPatch& t = m->Patches[size_t(p)];
		t.Init();
		for (int k = 0; k < patches[size_t(p)].NumCorners(); ++k)
			t.tv[k] = patches[size_t(p)].v[k];
	}
}

// Builds a mesh with straight edges from vertices and patches of four corners, or three when the
// last index is negative. Vertex indices are used unchecked, so they must be valid.
PatchMesh QuadPatchMesh(const std::vector<Point3>& verts, const std::vector<std::array<int, 4>>& quads)
{
	// Two patches at most share an edge: at least two edges a patch.
	roomForMemory(PatchMeshBytes(verts.size(), 8 * quads.size(), quads.size(), 2 * quads.size()),
	              "a patch mesh of " + std::to_string(quads.size()) + " patches");
	PatchMesh m;
	const auto cornersOf = [](const std::array<int, 4>& v) { return v[3] < 0 ? 3 : 4; };
	// The vectors leaving each vertex, found among its few: room for each edge it starts in either
	// direction, filled as the vectors are made.
	std::vector<uint32_t> first(verts.size() + 1, 0), used(verts.size(), 0);
	size_t uses = 0;
	// Every side is counted at both of its ends, because it has one vector leaving each. A lone
	// quad makes eight uses.
	for (const std::array<int, 4>& v : quads)
		for (int k = 0, n = cornersOf(v); k < n; ++k)
		{
			++first[size_t(v[k]) + 1];
			++first[size_t(v[(k + 1) % n]) + 1];
			uses += 2;
		}
	for (size_t i = 1; i < first.size(); ++i)
		first[i] += first[i - 1];
	std::vector<std::pair<int, int>> out(uses); // the far end and the vector
	std::vector<Point3> vecs;
	vecs.reserve(uses);
	// Gives the vector near a toward b, making it on first use. Neighbours thus get the same
	// indices and buildLinkages joins their sides into one edge. With ends at 0 and 3, the two
	// vectors lie at 1 and 2.
	auto vec = [&](int a, int b)
	{
		const uint32_t from = first[size_t(a)], end = from + used[size_t(a)];
		for (uint32_t i = from; i < end; ++i)
			if (out[i].first == b)
				return out[i].second;
		vecs.push_back(verts[size_t(a)] + (verts[size_t(b)] - verts[size_t(a)]) / 3.f);
		out[end] = {b, int(vecs.size()) - 1};
		++used[size_t(a)];
		return int(vecs.size()) - 1;
	};
	m.setNumPatches(int(quads.size()));
	for (size_t i = 0; i < quads.size(); ++i)
	{
		const std::array<int, 4>& v = quads[i];
		Patch& p = m.patches[i];
		const int corners = cornersOf(v);
		p.SetType(corners == 3 ? PATCH_TRI : PATCH_QUAD);
		p.setVerts(v[0], v[1], v[2], corners == 3 ? -1 : v[3]);
		for (int k = 0; k < corners; ++k)
		{
			p.vec[2 * k] = vec(v[k], v[(k + 1) % corners]);
			p.vec[2 * k + 1] = vec(v[(k + 1) % corners], v[k]);
		}
	}
	// Swapping with an empty vector gives the memory back at once, before the mesh's own vectors
	// are made.
	std::vector<uint32_t>().swap(first);
	std::vector<uint32_t>().swap(used);
	std::vector<std::pair<int, int>>().swap(out);
	const size_t edgeVecs = vecs.size();
	size_t interiors = 0;
	for (const Patch& p : m.patches)
		interiors += size_t(p.NumCorners());
	m.setNumVecs(int(edgeVecs + interiors));
	for (size_t i = 0; i < edgeVecs; ++i)
		m.vecs[i].p = vecs[i];
	std::vector<Point3>().swap(vecs);
	size_t at = edgeVecs;
	for (Patch& p : m.patches)
		for (int k = 0; k < p.NumCorners(); ++k)
		{
			// Every corner of every patch gets an interior numbered after the edge vectors. It
			// holds the corner's position until computeInteriors places it.
			m.vecs[at].p = verts[size_t(p.v[k])];
			p.interior[k] = int(at++);
		}
	m.setNumVerts(int(verts.size()));
	for (size_t i = 0; i < verts.size(); ++i)
		m.verts[i].p = verts[i];
	// Comes last, as it checks the patches' indices against the counts of vertices and vectors.
	m.buildLinkages();
	return m;
}

uint64_t PatchMeshBytes(uint64_t verts, uint64_t vecs, uint64_t patches, uint64_t edges)
{
	// A vertex lists about four vectors and four patches, a vector and an edge two patches.
	const uint64_t parts[] = {itemBytes(verts, sizeof(PatchVert) + 8 * sizeof(int)),
	                          itemBytes(vecs, sizeof(PatchVec) + 2 * sizeof(int)), itemBytes(patches, sizeof(Patch)),
	                          itemBytes(edges, sizeof(PatchEdge) + 2 * sizeof(int))};
	uint64_t sum = 0;
	// The test comes before the addition, so a sum too large for 64 bits stays at the maximum and
	// does not wrap to a small number.
	for (uint64_t b : parts)
		sum = b > UINT64_MAX - sum ? UINT64_MAX : sum + b;
	return sum;
}

void RoomForPatchCopy(const PatchMesh& mesh)
{
	roomForMemory(PatchMeshBytes(mesh.verts.size(), mesh.vecs.size(), mesh.patches.size(), mesh.edges.size()),
	              "a copy of a patch mesh of " + std::to_string(mesh.patches.size()) + " patches");
}

PatchMesh QuadPatchGrid(int xSegs, int ySegs, float xStep, float yStep,
                        const std::function<float(float, float)>& height)
{
	{
		const uint64_t x = uint64_t(std::max(xSegs, 0)), y = uint64_t(std::max(ySegs, 0));
		// A grid of 2 by 1 has 2 patches and 2 * 2 + 1 * 3 = 7 edges, hence 14 edge vectors and 8
		// interiors. The 64-bit counts keep these products from overflowing as int would.
		const uint64_t patches = x * y, edges = x * (y + 1) + y * (x + 1);
		roomForMemory(PatchMeshBytes((x + 1) * (y + 1), 2 * edges + 4 * patches, patches, edges),
		              "a patch grid of " + std::to_string(x) + " by " + std::to_string(y) + " segments");
	}
	const int w = xSegs + 1;
	const float xExtent = xStep * float(xSegs), yExtent = yStep * float(ySegs);
	std::vector<Point3> verts;
	for (int y = 0; y <= ySegs; ++y)
		for (int x = 0; x <= xSegs; ++x)
		{
			// The height function gets coordinates counted from the grid's corner, while the
			// vertices are centred on the origin: 4 segments of 2 ask for 0 to 8 and are placed
			// from -4 to 4.
			const float px = float(x) * xStep, py = float(y) * yStep;
			verts.emplace_back(px - xExtent / 2, py - yExtent / 2, height ? height(px, py) : 0.f);
		}
	std::vector<std::array<int, 4>> quads;
	for (int y = 0; y < ySegs; ++y)
		for (int x = 0; x < xSegs; ++x)
			quads.push_back({y * w + x, y * w + x + 1, (y + 1) * w + x + 1, (y + 1) * w + x});
	return QuadPatchMesh(verts, quads);
}
