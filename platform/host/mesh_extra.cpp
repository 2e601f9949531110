// Meshes: ray intersection, deltas, hit tests and chunks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/chunk_io.h"
#include "host/mesh.h"
#include "host/viewport.h"
#include "vyx/misc/triangle_ray.h"

// Tries every face and keeps the nearest hit that is not behind the ray's start. The four outputs
// are written only on a hit, so a caller must look at the result before reading them.
BOOL Mesh::IntersectRay(const Ray& ray, float& at, Point3& normal, DWORD_t& face, Point3& bary)
{
	auto vector = [](const Point3& p) { return VXMISC::CVector(p.x, p.y, p.z); };
	const VXMISC::CTriangleRay line(vector(ray.p), vector(ray.dir));
	bool found = false;
	float best = 0;
	for (size_t f = 0; f < faces.size(); ++f)
	{
		const Face& fc = faces[f];
		// A face naming a vertex past the end of the array is passed over, since the reads just
		// below are unchecked.
		if (fc.v[0] >= verts.size() || fc.v[1] >= verts.size() || fc.v[2] >= verts.size())
			continue;
		const Point3 a = verts[fc.v[0]], b = verts[fc.v[1]], c = verts[fc.v[2]];
		VXMISC::CTriangleRay::CHit hit;
		if (!line.intersect(vector(a), vector(b), vector(c), hit))
			continue;
		const float t = float(hit.T);
		// Hits at t = 5, -1, 3 and 3 go as follows: 5 is taken, -1 is behind the start, 3 replaces
		// 5, and the second 3 loses, so the lower face index wins a tie.
		if (t < 0 || (found && t >= best))
			continue;
		found = true;
		best = t;
		face = DWORD_t(f);
		bary = Point3(float(hit.Bary[0]), float(hit.Bary[1]), float(hit.Bary[2]));
		// The normal follows the winding of the corners: swapping two of them turns it round.
		normal = Normalize(CrossProd(b - a, c - a));
	}
	if (found)
		at = best;
	return found;
}

BOOL Mesh::IntersectRay(const Ray& ray, float& at, Point3& normal)
{
	DWORD_t face;
	Point3 bary;
	return IntersectRay(ray, at, normal, face, bary);
}

// Projects the vertices once, then tests vertices, faces and edges in that order as the flags ask,
// logging each hit with the distance the window gives. An edge is logged as face * 3 + corner, the
// numbering edgeSel uses.
BOOL Mesh::SubObjectHitTest(GraphicsWindow* gw, Material*, HitRegion* hr, DWORD_t flags, SubObjHitList& hits, int)
{
	if (!gw || !hr)
		return FALSE;
	gw->setHitRegion(hr);
	const bool cull = (gw->getRndLimits() & GW_BACKCULL) != 0;
	std::vector<Point2> screen(verts.size());
	// False marks a vertex that could not be projected; its entry in screen is then not used by
	// any test.
	std::vector<bool> seen(verts.size());
	for (size_t i = 0; i < verts.size(); ++i)
		seen[i] = gw->project(verts[i], screen[i]);
	// With neither flag everything passes; with both flags nothing does.
	auto wanted = [&](const BitArray& sel, int i)
	{ return !((flags & SUBHIT_SELONLY) && !sel[i]) && !((flags & SUBHIT_UNSELONLY) && sel[i]); };
	// The index check has to come first, because seen and screen are indexed by the same values. A
	// face with even one unprojected corner is left out whole.
	auto faceOk = [&](size_t f)
	{
		const Face& fc = faces[f];
		if (fc.Hidden() || fc.v[0] >= verts.size() || fc.v[1] >= verts.size() || fc.v[2] >= verts.size())
			return false;
		if (!seen[fc.v[0]] || !seen[fc.v[1]] || !seen[fc.v[2]])
			return false;
		return !(cull && gw->backFacing(screen[fc.v[0]], screen[fc.v[1]], screen[fc.v[2]]));
	};
	bool any = false;
	// The result tells the caller to stop, not whether a hit was logged. Callers test d >= 0
	// first, so a miss is not added.
	auto add = [&](int d, int index)
	{
		hits.AddHit(DWORD_t(d), index);
		any = true;
		return (flags & SUBHIT_ABORTONHIT) != 0;
	};
	if (flags & SUBHIT_VERTS)
	{
		// A vertex counts when a face it belongs to can be seen (every vertex without culling).
		std::vector<bool> shown(verts.size(), !cull);
		for (size_t f = 0; cull && f < faces.size(); ++f)
			if (faceOk(f))
				for (DWORD_t v : faces[f].v)
					shown[v] = true;
		for (size_t i = 0; i < verts.size(); ++i)
			if (seen[i] && shown[i] && !vertHide[int(i)] && wanted(vertSel, int(i)))
				if (int d = gw->hitPoint(screen[i]); d >= 0 && add(d, int(i)))
					return TRUE;
	}
	if (flags & SUBHIT_FACES)
		for (size_t f = 0; f < faces.size(); ++f)
			if (faceOk(f) && wanted(faceSel, int(f)))
				if (int d = gw->hitTriangle(screen[faces[f].v[0]], screen[faces[f].v[1]], screen[faces[f].v[2]]);
				    d >= 0 && add(d, int(f)))
					return TRUE;
	// Edge 2 runs from corner 2 back to corner 0. An edge shared by two faces is tested once for
	// each, so it can be logged under two indices: edge 1 of face 2 is 7.
	if (flags & SUBHIT_EDGES)
		for (size_t f = 0; f < faces.size(); ++f)
			if (faceOk(f))
				for (int e = 0; e < 3; ++e)
					if (faces[f].getEdgeVis(e) && wanted(edgeSel, int(f) * 3 + e))
						if (int d = gw->hitSegment(screen[faces[f].v[e]], screen[faces[f].v[(e + 1) % 3]]);
						    d >= 0 && add(d, int(f) * 3 + e))
							return TRUE;
	return any;
}

// Chunks

namespace
{
// Load compares these ids as a range from CH_VERTS to CH_MAP, so a new id between them would also
// be refused before the head.
constexpr USHORT CH_HEAD = 0x2200, CH_VERTS = 0x2210, CH_FACES = 0x2220, CH_SEL = 0x2230, CH_MAP = 0x2240;

void put(std::vector<uint8_t>& b, const void* p, size_t n)
{
	b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
}
// Writes the bit count, then the bits with the lowest first. Ten bits with 0 and 9 set give a
// count of 10 and the bytes 0x01 and 0x02.
void putBits(std::vector<uint8_t>& b, const BitArray& bits)
{
	const int32_t n = bits.GetSize();
	put(b, &n, 4);
	for (int k = 0; k < n; k += 8)
	{
		uint8_t byte = 0;
		for (int j = 0; j < 8 && k + j < n; ++j)
			byte |= uint8_t(bits[k + j] << j);
		b.push_back(byte);
	}
}
// EndChunk is called even after a failed write, to keep the chunks balanced. The buffer is emptied
// so that the caller can fill it for the next chunk.
IOResult chunk(ISave* s, USHORT id, std::vector<uint8_t>& b)
{
	ULONG w;
	s->BeginChunk(id);
	IOResult r = s->Write(b.data(), ULONG(b.size()), &w);
	s->EndChunk();
	b.clear();
	return r;
}

struct CBadMesh
{
};
// Holds the whole of the current chunk in memory and hands it out from a cursor. At stays at or
// below B.size(), so the subtractions of the two cannot wrap. Anything short throws CBadMesh,
// which Mesh::Load turns into IO_ERROR.
struct CIn
{
	std::vector<uint8_t> B;
	size_t At = 0;
	explicit CIn(ILoad* l)
	{
		B.resize(l->CurChunkLength());
		ULONG n;
		if (!B.empty() && l->Read(B.data(), ULONG(B.size()), &n) != IO_OK)
			throw CBadMesh();
	}
	void get(void* p, size_t n)
	{
		// Compared with what is left, because At + n could overflow.
		if (n > B.size() - At)
			throw CBadMesh();
		std::memcpy(p, B.data() + At, n);
		At += n;
	}
	int32_t i()
	{
		int32_t v;
		get(&v, 4);
		return v;
	}
	// A count of records of 'each' bytes that the chunk holds.
	size_t count(size_t each)
	{
		const int32_t n = i();
		if (n < 0 || size_t(n) > (B.size() - At) / each)
			throw CBadMesh();
		return size_t(n);
	}
	// The stored count must equal the size the caller expects. The test of i() runs first and
	// moves the cursor past the count, so the space check covers only the packed bits.
	void bits(BitArray& b, int size)
	{
		if (i() != size || (size_t(size) + 7) / 8 > B.size() - At)
			throw CBadMesh();
		b.SetSize(size);
		for (int k = 0; k < size; ++k)
			b.Set(k, (B[At + size_t(k / 8)] >> (k % 8)) & 1);
		At += (size_t(size) + 7) / 8;
	}
};
} // namespace

// The head goes first because Load sizes everything from it, and the maps go last in channel
// order. After a failure r keeps the first error and no later chunk is written.
IOResult Mesh::Save(ISave* s)
{
	std::vector<uint8_t> b;
	// The leading 1 is the value Load insists on before it reads the rest.
	const int32_t head[6] = {1, getNumVerts(), getNumFaces(), getNumMaps(), selLevel, int32_t(dispFlags)};
	put(b, head, sizeof(head));
	IOResult r = chunk(s, CH_HEAD, b);
	for (const Point3& v : verts)
		put(b, &v, 12);
	r = r ? r : chunk(s, CH_VERTS, b);
	// Twenty bytes a face, the figure Load checks the chunk's length against.
	for (const Face& f : faces)
		put(b, f.v, 12), put(b, &f.smGroup, 4), put(b, &f.flags, 4);
	r = r ? r : chunk(s, CH_FACES, b);
	putBits(b, vertSel), putBits(b, faceSel), putBits(b, edgeSel), putBits(b, vertHide);
	r = r ? r : chunk(s, CH_SEL, b);
	for (int ch = 0; ch < getNumMaps(); ++ch)
	{
		const MeshMap& m = _Maps[size_t(ch)];
		const int32_t h[4] = {ch, m.Supported, int32_t(m.tv.size()), int32_t(m.tf.size())};
		put(b, h, sizeof(h));
		for (const UVVert& v : m.tv)
			put(b, &v, 12);
		for (const TVFace& f : m.tf)
			put(b, f.t, 12);
		r = r ? r : chunk(s, CH_MAP, b);
	}
	return r;
}

// Reads into a local mesh and moves it into place only when all the parts have arrived. A failure
// leaves this mesh empty, without its earlier contents.
IOResult Mesh::Load(ILoad* l)
{
	Mesh m;
	try
	{
		IOResult r;
		int maps = -1, mapsRead = 0;
		bool gotVerts = false, gotFaces = false, gotSel = false;
		while ((r = l->OpenChunk()) == IO_OK)
		{
			const USHORT id = l->CurChunkID();
			CIn in(l);
			// The parts cannot be checked without the head's counts. Chunks with ids outside the
			// range are read and ignored.
			if (id != CH_HEAD && id >= CH_VERTS && id <= CH_MAP && maps < 0)
				throw CBadMesh();
			if (id == CH_HEAD)
			{
				if (maps >= 0 || in.i() != 1)
					throw CBadMesh();
				const int32_t nv = in.i(), nf = in.i();
				maps = in.i();
				m.selLevel = in.i();
				m.dispFlags = DWORD_t(in.i());
				// The counts are bounded before the arrays are resized, so a damaged head cannot
				// ask for a huge allocation. A negative maps would also read as no head yet.
				if (nv < 0 || nf < 0 || nv > (1 << 24) || nf > (1 << 24) || maps < 0 || maps > MAX_MESHMAPS)
					throw CBadMesh();
				m.verts.resize(size_t(nv));
				m.faces.resize(size_t(nf));
			}
			else if (id == CH_VERTS)
			{
				if (gotVerts || in.B.size() != m.verts.size() * 12)
					throw CBadMesh();
				for (Point3& v : m.verts)
					in.get(&v, 12);
				gotVerts = true;
			}
			else if (id == CH_FACES)
			{
				if (gotFaces || in.B.size() != m.faces.size() * 20)
					throw CBadMesh();
				for (Face& f : m.faces)
				{
					in.get(f.v, 12), in.get(&f.smGroup, 4), in.get(&f.flags, 4);
					// Checked against the count from the head, so the faces may come before or
					// after the vertices.
					for (DWORD_t v : f.v)
						if (v >= m.verts.size())
							throw CBadMesh();
				}
				gotFaces = true;
			}
			else if (id == CH_SEL)
			{
				if (gotSel)
					throw CBadMesh();
				in.bits(m.vertSel, m.getNumVerts());
				in.bits(m.faceSel, m.getNumFaces());
				in.bits(m.edgeSel, m.getNumFaces() * 3);
				in.bits(m.vertHide, m.getNumVerts());
				gotSel = true;
			}
			else if (id == CH_MAP)
			{
				// Channels must arrive as 0, 1, 2 and so on, which lets mapsRead serve as both the
				// count and the next channel expected.
				if (in.i() != mapsRead || mapsRead >= maps)
					throw CBadMesh();
				m.setMapSupport(mapsRead, in.i() != 0);
				MeshMap& map = m._Maps[size_t(mapsRead++)];
				const int32_t ntv = in.i(), ntf = in.i();
				// Each count is bounded by the chunk's size before it is multiplied. With 4 map
				// vertices and 2 map faces, exactly 72 bytes must be left.
				if (ntv < 0 || ntf < 0 || size_t(ntv) > in.B.size() / 12 || size_t(ntf) > in.B.size() / 12 ||
				    in.B.size() - in.At != size_t(ntv) * 12 + size_t(ntf) * 12)
					throw CBadMesh();
				map.tv.resize(size_t(ntv));
				for (UVVert& v : map.tv)
					in.get(&v, 12);
				map.tf.resize(size_t(ntf));
				for (TVFace& f : map.tf)
				{
					in.get(f.t, 12);
					for (DWORD_t t : f.t)
						if (t >= map.tv.size())
							throw CBadMesh();
				}
			}
			l->CloseChunk();
			// The selection, then the maps, come last: what follows belongs to the caller.
			if (maps >= 0 && gotVerts && gotFaces && gotSel && mapsRead == maps)
				break;
		}
		if (r == IO_ERROR || maps < 0 || !gotVerts || !gotFaces || !gotSel || mapsRead != maps)
			throw CBadMesh();
	}
	catch (const CBadMesh&)
	{
		*this = Mesh();
		return IO_ERROR;
	}
	*this = std::move(m);
	return IO_OK;
}

// Deltas

void MeshDelta::InitToMesh(const Mesh& m)
{
	ClearAllOps();
	// These counts stand for the mesh the delta was made for: Apply does nothing to a mesh where
	// either differs.
	_Verts = m.getNumVerts(), _Faces = m.getNumFaces();
	_DeleteFaces.SetSize(_Faces);
	// The hidden channels first.
	_MapVerts.assign(size_t(NUM_HIDDENMAPS + std::max(m.getNumMaps(), 0)), 0);
	// Channel ch sits at ch + NUM_HIDDENMAPS, so the negative channels fill the first entries.
	// mapOps reads these counts as the base for new map vertices.
	for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch)
		_MapVerts[size_t(ch + NUM_HIDDENMAPS)] = m.mapSupport(ch) ? m.getNumMapVerts(ch) : 0;
}

void MeshDelta::ClearAllOps()
{
	_Moves.clear();
	_NewVerts.clear();
	_NewFaces.clear();
	_DeleteFaces.ClearAll();
	_MapOps.clear();
}

void MeshDelta::Move(int vert, const Point3& by)
{
	_Moves.emplace_back(vert, by);
}

// Returns the index the vertex will have once applied: on a mesh of 8 vertices the first call
// gives 8 and the second 9. This relies on Apply appending them in order.
int MeshDelta::VCreate(const Point3& p)
{
	_NewVerts.push_back(p);
	return _Verts + int(_NewVerts.size()) - 1;
}

// Unlike VCreate, returns the position among the new faces only, not an index into the mesh.
int MeshDelta::FCreate(const Face& f)
{
	_NewFaces.push_back(f);
	return int(_NewFaces.size()) - 1;
}

void MeshDelta::FDelete(const BitArray& del)
{
	_DeleteFaces |= del;
}

// The order matters: vertices are appended before the new faces are checked against them, and the
// face count is settled before the map channels are sized to it.
void MeshDelta::Apply(Mesh& m)
{
	if (m.getNumVerts() != _Verts || m.getNumFaces() != _Faces)
		return; // made for another mesh
	for (const auto& [v, by] : _Moves)
		if (v >= 0 && v < m.getNumVerts() + int(_NewVerts.size()) && v < m.getNumVerts())
			m.verts[size_t(v)] += by;
	m.verts.insert(m.verts.end(), _NewVerts.begin(), _NewVerts.end());
	// Vertices keep their indices, so their flags are kept. Faces may be renumbered, so the face
	// and edge selections below are not carried over.
	m.vertSel.SetSize(m.getNumVerts(), TRUE);
	m.vertHide.SetSize(m.getNumVerts(), TRUE);
	std::vector<Face> kept;
	for (int f = 0; f < m.getNumFaces(); ++f)
		if (!_DeleteFaces[f])
			kept.push_back(m.faces[size_t(f)]);
	// Faces may name vertices made by VCreate; one naming a vertex beyond those is dropped.
	for (const Face& f : _NewFaces)
		if (f.v[0] < m.verts.size() && f.v[1] < m.verts.size() && f.v[2] < m.verts.size())
			kept.push_back(f);
	m.faces = std::move(kept);
	m.faceSel.SetSize(m.getNumFaces(), FALSE);
	m.edgeSel.SetSize(m.getNumFaces() * 3, FALSE);
	for (const CMapOps& o : _MapOps)
	{
		// Edits to a channel the mesh lacks are ignored unless AddMapSupport was called for it.
		if (!m.mapSupport(o.Ch))
		{
			if (!o.Support)
				continue;
			m.setMapSupport(o.Ch);
			m.setNumMapVerts(o.Ch, 0);
			m.setNumMapFaces(o.Ch, m.getNumFaces());
		}
		MeshMap& map = m.Map(o.Ch);
		// Base is the count taken in InitToMesh, so the new vertices land on the indices
		// MapVCreate returned.
		map.tv.resize(size_t(o.Base));
		map.tv.insert(map.tv.end(), o.New.begin(), o.New.end());
		map.tf.resize(size_t(m.getNumFaces()));
		for (const auto& [face, corner, vert] : o.Remaps)
			if (face >= 0 && size_t(face) < map.tf.size() && corner >= 0 && corner < 3 && vert >= 0 &&
			    size_t(vert) < map.tv.size())
				map.tf[size_t(face)].t[corner] = DWORD_t(vert);
	}
	m.InvalidateGeomCache();
	// Empties the delta and takes the new counts, so applying it again repeats nothing.
	InitToMesh(m);
}

// Map channel edits

MeshDelta::CMapOps& MeshDelta::mapOps(int ch)
{
	// One entry is kept for each channel. Callers use the returned reference at once, before
	// another entry is added.
	for (CMapOps& o : _MapOps)
		if (o.Ch == ch)
			return o;
	CMapOps o;
	o.Ch = ch;
	const int at = ch + NUM_HIDDENMAPS;
	o.Base = at >= 0 && size_t(at) < _MapVerts.size() ? _MapVerts[size_t(at)] : 0;
	_MapOps.push_back(o);
	return _MapOps.back();
}

void MeshDelta::AddMapSupport(int ch)
{
	mapOps(ch).Support = true;
}

int MeshDelta::MapVCreate(int ch, const UVVert& v)
{
	CMapOps& o = mapOps(ch);
	o.New.push_back(v);
	return o.Base + int(o.New.size()) - 1;
}

void MeshDelta::MapFRemap(int ch, int face, int corner, int mapVert)
{
	// Recorded unchecked; Apply skips a remap whose face, corner or vertex is out of range.
	mapOps(ch).Remaps.push_back({face, corner, mapVert});
}
