/*
 * Holds a triangle mesh with its map channels and selections, and derives normals, bounds and
 * equality from them. The sizing methods check for memory before they change an array. Map access
 * runs through slot(), which turns a channel number into storage, while mapSupport() gates the
 * count and pointer getters. Render normals are a stored result that buildRenderNormals must
 * refresh after the geometry changes. PolyCurve interpolates along a list of points.
 */
#include <algorithm>
#include <string>

#include "host/mesh.h"
#include "host/script.h"

namespace
{
// Refuses growing from `had` to n items of size each past the host's memory.
void roomForGrowth(size_t had, int n, BOOL keep, size_t each, const char* what)
{
	// With keep, only items beyond the retained ones count: going from 100 to 150 asks for 50, and
	// shrinking asks for 0. n must not be negative because it is cast to size_t; the callers
	// reject that first.
	const size_t kept = keep ? std::min(had, size_t(n)) : 0;
	roomForMemory(itemBytes(size_t(n) - kept, each), "a mesh of " + std::to_string(n) + " " + what);
}
} // namespace

BOOL Mesh::setNumVerts(int n, BOOL keep)
{
	if (n < 0)
		return FALSE;
	roomForGrowth(verts.size(), n, keep, sizeof(Point3), "vertices");
	if (!keep)
		verts.clear();
	verts.resize(size_t(n));
	// The selection and hide bits must stay as long as verts, and a new vertex count makes the
	// cached box stale.
	vertSel.SetSize(n, keep);
	vertHide.SetSize(n, keep);
	_BoxValid = false;
	return TRUE;
}

BOOL Mesh::setNumFaces(int n, BOOL keep)
{
	if (n < 0)
		return FALSE;
	roomForGrowth(faces.size(), n, keep, sizeof(Face), "faces");
	if (!keep)
		faces.clear();
	faces.resize(size_t(n));
	faceSel.SetSize(n, keep);
	edgeSel.SetSize(n * 3, keep);
	return TRUE;
}

int Mesh::getNumMaps() const
{
	int n = 0;
	// The result is the highest supported channel plus one, so gaps count: channels 1 and 3 give
	// 4. Hidden channels are left out.
	for (size_t i = 0; i < _Maps.size(); ++i)
		if (_Maps[i].Supported)
			n = int(i) + 1;
	return n;
}

MeshMap* Mesh::slot(int ch)
{
	if (ch < -NUM_HIDDENMAPS || ch >= MAX_MESHMAPS)
		return nullptr;
	// Negative channels count down into the hidden maps: -1 is index 0 and -2 is index 1.
	if (ch < 0)
		return &_Hidden[-1 - ch];
	// Storage grows on demand, so fetch a map pointer again after asking for a higher channel. The
	// const overload cannot grow and returns null instead.
	if (size_t(ch) >= _Maps.size())
		_Maps.resize(size_t(ch) + 1);
	return &_Maps[size_t(ch)];
}

const MeshMap* Mesh::slot(int ch) const
{
	if (ch < -NUM_HIDDENMAPS || ch >= MAX_MESHMAPS)
		return nullptr;
	if (ch < 0)
		return &_Hidden[-1 - ch];
	return size_t(ch) < _Maps.size() ? &_Maps[size_t(ch)] : nullptr;
}

BOOL Mesh::mapSupport(int ch) const
{
	const MeshMap* m = slot(ch);
	return m && m->Supported;
}

MeshMap& Mesh::Map(int ch)
{
	static MeshMap none;
	MeshMap* m = slot(ch);
	if (!m)
	{
		// An invalid channel yields a shared blank map that is reset on each such request, so
		// nothing written to it lasts.
		none = MeshMap();
		return none;
	}
	return *m;
}

void Mesh::setMapSupport(int ch, BOOL support)
{
	MeshMap* m = slot(ch);
	if (!m)
		return;
	m->Supported = support != 0;
	// A supported channel needs one map face per mesh face. Calling this again with support on
	// realigns them after the face count has changed.
	if (support && m->tf.size() != faces.size())
		m->tf.resize(faces.size());
	if (!support)
		*m = MeshMap();
}

void Mesh::setNumMapVerts(int ch, int n, BOOL keep)
{
	MeshMap* m = slot(ch);
	if (n < 0 || !m)
		return;
	// Sizing does not switch support on; getNumMapVerts keeps reporting 0 until setMapSupport
	// does.
	roomForGrowth(m->tv.size(), n, keep, sizeof(UVVert), "map vertices");
	if (!keep)
		m->tv.clear();
	m->tv.resize(size_t(n));
}

void Mesh::setNumMapFaces(int ch, int n, BOOL keep)
{
	MeshMap* m = slot(ch);
	if (n < 0 || !m)
		return;
	roomForGrowth(m->tf.size(), n, keep, sizeof(TVFace), "map faces");
	if (!keep)
		m->tf.clear();
	m->tf.resize(size_t(n));
}

int Mesh::getNumMapVerts(int ch) const
{
	return mapSupport(ch) ? int(slot(ch)->tv.size()) : 0;
}

UVVert* Mesh::mapVerts(int ch)
{
	MeshMap* m = mapSupport(ch) ? slot(ch) : nullptr;
	return m && !m->tv.empty() ? m->tv.data() : nullptr;
}

TVFace* Mesh::mapFaces(int ch)
{
	MeshMap* m = mapSupport(ch) ? slot(ch) : nullptr;
	return m && !m->tf.empty() ? m->tf.data() : nullptr;
}

Point3 Mesh::FaceNormal(int f, bool normalize) const
{
	const Face& face = faces[size_t(f)];
	// A face that refers to a missing vertex gets a zero normal. The index f itself is not
	// checked.
	if (face.v[0] >= verts.size() || face.v[1] >= verts.size() || face.v[2] >= verts.size())
		return Point3();
	Point3 a = verts[face.v[0]], b = verts[face.v[1]], c = verts[face.v[2]];
	// Counter-clockwise faces point towards the viewer: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
	// Unnormalised, the length is twice the area.
	Point3 n = CrossProd(b - a, c - b);
	return normalize ? n.Normalize() : n;
}

Point3 Mesh::getFaceNormal(int f) const
{
	return FaceNormal(f, true);
}

void Mesh::setSpecifiedNormal(int vertex, const Point3& n)
{
	_Specified.emplace_back(vertex, n);
}

void Mesh::buildRenderNormals()
{
	_RVerts.assign(verts.size(), RVertex());
	// Per vertex, faces whose smoothing groups share a bit pool their normals.
	std::vector<std::vector<RNormal>> pools(verts.size());
	for (size_t f = 0; f < faces.size(); ++f)
	{
		const Face& face = faces[f];
		// Faces without a smoothing group add nothing to the pools.
		if (!face.smGroup)
			continue;
		Point3 n = FaceNormal(int(f), true);
		for (DWORD_t v : face.v)
		{
			if (v >= verts.size())
				continue;
			auto& pool = pools[v];
			RNormal* into = nullptr;
			for (RNormal& r : pool)
				if (r.smGroup & face.smGroup)
				{
					if (!into)
					{
						into = &r;
						r.normal += n;
						r.smGroup |= face.smGroup;
					}
					else
					{
						// A face that bridges two pools merges them.
						into->normal += r.normal;
						into->smGroup |= r.smGroup;
						r.smGroup = 0;
					}
				}
			// No pool is added while into points into the vector, so the pointer stays valid. With
			// pools 1 and 2, a face of groups 3 joins the first, absorbs the second and zeroes its
			// group, which marks it for the erase below.
			if (!into)
				pool.push_back(RNormal{n, face.smGroup});
			pool.erase(std::remove_if(pool.begin(), pool.end(), [](const RNormal& r) { return r.smGroup == 0; }),
			           pool.end());
		}
	}
	for (size_t v = 0; v < verts.size(); ++v)
	{
		RVertex& rv = _RVerts[v];
		auto& pool = pools[v];
		for (RNormal& r : pool)
			r.normal = r.normal.Normalize();
		// The flags carry the number of normals. A single one goes in rn, while none or several
		// leave the list in ern.
		rv.rFlags = DWORD_t(pool.size()) & NORCT_MASK;
		if (pool.size() == 1)
			rv.rn = pool[0];
		else
			rv.ern = pool;
	}
	// Specified normals are applied last so that they override the smoothed ones; for a repeated
	// vertex the latest entry wins.
	for (auto& [v, n] : _Specified)
		if (v >= 0 && size_t(v) < _RVerts.size())
		{
			_RVerts[size_t(v)].rFlags = SPECIFIED_NORMAL | 1;
			_RVerts[size_t(v)].rn.normal = n;
			_RVerts[size_t(v)].ern.clear();
		}
}

void Mesh::buildBoundingBox()
{
	_Box.Init();
	for (const Point3& p : verts)
		_Box += p;
	_BoxValid = true;
}

Box3 Mesh::getBoundingBox(Matrix3* tm)
{
	if (!tm)
	{
		if (!_BoxValid)
			buildBoundingBox();
		return _Box;
	}
	// Transforming each vertex gives a tighter box than transforming the corners of the cached
	// one. This result is not cached.
	Box3 b;
	for (const Point3& p : verts)
		b += p * *tm;
	return b;
}

void Mesh::DeepCopy(const Mesh& from)
{
	*this = from;
}

bool Mesh::operator==(const Mesh& o) const
{
	if (verts != o.verts || faces.size() != o.faces.size() || getNumMaps() != o.getNumMaps())
		return false;
	for (size_t i = 0; i < faces.size(); ++i)
	{
		const Face &a = faces[i], &b = o.faces[i];
		if (!std::equal(a.v, a.v + 3, b.v) || a.smGroup != b.smGroup || a.flags != b.flags)
			return false;
	}
	// Starting below zero includes the hidden maps. Selections, hide bits and normals do not
	// affect equality.
	for (int ch = -NUM_HIDDENMAPS; ch < getNumMaps(); ++ch)
	{
		if (mapSupport(ch) != o.mapSupport(ch))
			return false;
		if (!mapSupport(ch))
			continue;
		const MeshMap &a = *slot(ch), &b = *o.slot(ch);
		if (a.tv != b.tv || a.tf.size() != b.tf.size())
			return false;
		for (size_t i = 0; i < a.tf.size(); ++i)
			if (!std::equal(a.tf[i].t, a.tf[i].t + 3, b.tf[i].t))
				return false;
	}
	return true;
}

Point3 PolyCurve::Interp(int piece, float param) const
{
	int n = int(Points.size());
	if (n == 0)
		return Point3();
	if (n == 1 || piece < 0)
		return Points[0];
	piece = std::min(piece, Pieces() - 1);
	const Point3& a = Points[size_t(piece)];
	// The modulo lets a closing piece wrap: with 4 points, piece 3 runs from point 3 to point 0.
	// param is not clamped, so values outside 0..1 extrapolate.
	const Point3& b = Points[size_t((piece + 1) % n)];
	return a + (b - a) * param;
}
