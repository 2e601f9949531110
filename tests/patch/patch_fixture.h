// What the patch library tests share: host patch meshes built from quads given by their corners,
// the chunks of a host stream read and written, and a fixture that keeps the registry, the listener and the message
// boxes to the test.
#ifndef VX_TEST_PATCH_FIXTURE_H
#define VX_TEST_PATCH_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "host/sdk.h"
#include "test_displayer.h"
#include "vyx/misc/debug.h"
#include "win/message_box.h"
#include "win/registry.h"

namespace VXPATCHTEST
{

typedef std::array<std::pair<int, int>, 4> TQuad;

// Quads by their corners (x, y) in patch corner order: (0,0), (0,1), (1,1), (1,0) of the patch
// parameters. Vertices at equal positions are one vertex, numbered in order of first use; edge
// vectors sit at the edge thirds, shared by the patches of an edge.
inline PatchMesh quadMesh(const std::vector<TQuad>& quads)
{
	std::map<std::pair<int, int>, int> vertexOf;
	std::vector<Point3> verts;
	auto vertex = [&](std::pair<int, int> at)
	{
		auto it = vertexOf.find(at);
		if (it != vertexOf.end())
			return it->second;
		verts.emplace_back(float(at.first), float(at.second), 0.f);
		return vertexOf[at] = int(verts.size()) - 1;
	};
	std::vector<std::array<int, 4>> corners;
	for (const TQuad& q : quads)
		corners.push_back({vertex(q[0]), vertex(q[1]), vertex(q[2]), vertex(q[3])});
	return QuadPatchMesh(verts, corners);
}

// The ids of the chunks at the top of a stream, in order.
inline std::vector<USHORT> chunkIds(const std::vector<uint8_t>& bytes)
{
	std::vector<USHORT> ids;
	ILoad l(bytes);
	while (l.OpenChunk() == IO_OK)
	{
		ids.push_back(l.CurChunkID());
		l.CloseChunk();
	}
	return ids;
}

// The content of the first top-level chunk of that id (empty when there is none).
inline std::vector<uint8_t> chunkContent(const std::vector<uint8_t>& bytes, USHORT id)
{
	ILoad l(bytes);
	while (l.OpenChunk() == IO_OK)
	{
		if (l.CurChunkID() == id)
		{
			std::vector<uint8_t> out(l.CurChunkLength());
			ULONG nb;
			if (!out.empty())
				l.Read(out.data(), ULONG(out.size()), &nb);
			return out;
		}
		l.CloseChunk();
	}
	return {};
}

// Writes a chunk holding raw bytes, or sub-chunks written by a function.
inline void rawChunk(ISave& s, USHORT id, const void* data = nullptr, size_t size = 0)
{
	ULONG nb;
	s.BeginChunk(id);
	if (size)
		s.Write(data, ULONG(size), &nb);
	s.EndChunk();
}
template <class F> void nestedChunk(ISave& s, USHORT id, F body)
{
	s.BeginChunk(id);
	body();
	s.EndChunk();
}

// The bytes body writes.
template <class F> std::vector<uint8_t> written(F body)
{
	ISave s;
	body(s);
	return s.Bytes();
}

// The vertex at a position of a mesh made by quadMesh.
inline int vertexAt(const PatchMesh& m, int x, int y)
{
	for (int i = 0; i < m.numVerts; ++i)
		if (m.verts[size_t(i)].p == Point3(float(x), float(y), 0.f))
			return i;
	return -1;
}

class CPatchTest : public testing::Test
{
protected:
	void SetUp() override
	{
		_Storage = VXWIN::CRegistry::instance().storageFile();
		VXWIN::CRegistry::instance().setStorageFile("");
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		_PreviousBoxes = VXWIN::setMessageBoxHandler(&Boxes);
		theListener().Clear();
		VXMISC::initDebugLogs();
		VXMISC::WarningLog->addDisplayer(&Warnings);
	}
	void TearDown() override
	{
		VXMISC::WarningLog->removeDisplayer(&Warnings);
		theListener().Clear();
		VXWIN::setMessageBoxHandler(_PreviousBoxes);
		VXWIN::CRegistry::instance().clear(VXWIN::HKeyCurrentUser);
		VXWIN::CRegistry::instance().setStorageFile(_Storage);
	}

	bool warned(const std::string& text) const
	{
		for (const std::string& t : Warnings.texts())
			if (t.find(text) != std::string::npos)
				return true;
		return false;
	}

	VXWIN::CScriptedMessageBoxes Boxes;
	VXTEST::CRecordingDisplayer Warnings{"PATCH_WARNINGS"};

private:
	std::string _Storage;
	VXWIN::IMessageBoxHandler* _PreviousBoxes = nullptr;
};

// A manual triangle over (0, 0), (3, 0), (0, 3), its interior 1 raised by 2, and a manual quad
// beside it over [5, 6] x [0, 1] with uneven interiors; map channel 1 gives both patches texture
// corners, handles and interiors of their own, none symmetric.
inline PatchMesh mirrorProbe()
{
	PatchMesh m;
	const Point3 corners[7] = {Point3(0, 0, 0), Point3(3, 0, 0), Point3(0, 3, 0), Point3(5, 0, 0),
	                           Point3(5, 1, 0), Point3(6, 1, 0), Point3(6, 0, 0)};
	m.setNumVerts(7);
	m.setNumVecs(21);
	m.setNumPatches(2);
	for (int i = 0; i < 7; ++i)
		m.verts[size_t(i)].p = corners[i];
	int vec = 0;
	auto place = [&](Patch& p, int first, int n)
	{
		Point3 centre;
		for (int k = 0; k < n; ++k)
			centre += corners[first + k] / float(n);
		for (int k = 0; k < n; ++k)
		{
			const Point3 a = corners[first + k], b = corners[first + (k + 1) % n];
			p.v[k] = first + k;
			m.vecs[size_t(vec)].p = a + (b - a) / 3.f + Point3(0, 0, 0.1f * float(k));
			p.vec[2 * k] = vec++;
			m.vecs[size_t(vec)].p = b + (a - b) / 3.f - Point3(0, 0, 0.2f * float(k));
			p.vec[2 * k + 1] = vec++;
		}
		for (int k = 0; k < n; ++k)
		{
			m.vecs[size_t(vec)].p = (corners[first + k] + centre) / 2.f + Point3(0, 0, 0.3f * float(k));
			p.interior[k] = vec++;
		}
		p.SetAuto(FALSE);
	};
	m.patches[0].SetType(PATCH_TRI);
	place(m.patches[0], 0, 3);
	m.patches[0].interior[3] = -1;
	m.vecs[size_t(m.patches[0].interior[1])].p.z += 2.f;
	m.patches[1].SetType(PATCH_QUAD);
	place(m.patches[1], 3, 4);
	EXPECT_TRUE(m.buildLinkages());
	m.computeAux();
	m.setNumMaps(2);
	m.setMapSupport(1);
	m.setNumMapVerts(1, 28);
	m.setNumMapPatches(1, 2);
	for (int i = 0; i < 28; ++i)
		m.mapVerts(1)[i] = Point3(0.07f * float(i), 0.3f * float((i * 7) % 5), 0.f);
	int tv = 0;
	for (int p = 0; p < 2; ++p)
	{
		TVPatch& t = m.mapPatches(1)[p];
		const int n = m.patches[size_t(p)].NumCorners();
		for (int k = 0; k < n; ++k)
			t.tv[k] = tv++;
		for (int k = 0; k < 2 * n; ++k)
			t.handles[k] = tv++;
		for (int k = 0; k < n; ++k)
			t.interiors[k] = tv++;
	}
	return m;
}

// The texture coordinates of patch p at (u, v): its texture patch on the map vertices, evaluated
// as the surface is.
inline Point3 textureAt(PatchMesh& m, int p, float u, float v, int ch = 1)
{
	PatchMesh tex;
	tex.setNumVerts(m.getNumMapVerts(ch));
	tex.setNumVecs(m.getNumMapVerts(ch));
	for (int i = 0; i < m.getNumMapVerts(ch); ++i)
		tex.verts[size_t(i)].p = tex.vecs[size_t(i)].p = m.mapVerts(ch)[i].p;
	const TVPatch& t = m.mapPatches(ch)[p];
	Patch q;
	q.SetType(m.patches[size_t(p)].type);
	for (int k = 0; k < q.NumCorners(); ++k)
	{
		q.v[k] = t.tv[k];
		q.vec[2 * k] = t.handles[2 * k];
		q.vec[2 * k + 1] = t.handles[2 * k + 1];
		q.interior[k] = t.interiors[k];
	}
	return q.interp(&tex, u, v);
}

// Expects patch p' of after (mirrored through tm) to be patch p of before, point for point: the
// mirror turns (u, v) of a quad into (1 - u, v), of a triangle into (u, 1 - u - v).
inline void expectMirrored(PatchMesh& before, int p, PatchMesh& after, int mirrored, const Matrix3& tm)
{
	const bool quad = before.patches[size_t(p)].type == PATCH_QUAD;
	ASSERT_EQ(after.patches[size_t(mirrored)].type, before.patches[size_t(p)].type);
	for (float u : {0.f, 0.2f, 0.5f, 0.9f})
		for (float v : {0.f, 0.3f, 0.6f, 1.f})
		{
			if (!quad && u + v > 1.f)
				continue;
			const float bu = quad ? 1 - u : u, bv = quad ? v : 1 - u - v;
			const Point3 want = before.patches[size_t(p)].interp(&before, bu, bv) * tm;
			const Point3 got = after.patches[size_t(mirrored)].interp(&after, u, v);
			EXPECT_LT((got - want).Length(), 1e-4f)
			    << p << " (" << u << ", " << v << "): " << got.x << " " << got.y << " " << got.z << " for " << want.x
			    << " " << want.y << " " << want.z;
			const Point3 wantT = textureAt(before, p, bu, bv), gotT = textureAt(after, mirrored, u, v);
			EXPECT_LT((gotT - wantT).Length(), 1e-4f) << p << " texture (" << u << ", " << v << ")";
		}
}

// Expects quad q of after, made from quad p of before mirrored through tm, to show at each
// tile's centre the tile shown there before, at each colour's corner that colour, and at each
// edge's middle that edge's flags (a template: the host's own tests know no patch user data).
template <class TUIPatch>
void expectTilesInPlace(PatchMesh& before, const TUIPatch& was, int p, PatchMesh& after, const TUIPatch& now, int q,
                        const Matrix3& tm)
{
	ASSERT_EQ(now.Log2TilesU, was.Log2TilesU);
	ASSERT_EQ(now.Log2TilesV, was.Log2TilesV);
	const float w = float(1 << was.Log2TilesU), h = float(1 << was.Log2TilesV);
	// The surface points of a patch at (u, v) pairs.
	auto points = [](PatchMesh& m, int patch, const Matrix3& to, const std::vector<std::pair<float, float>>& at)
	{
		std::vector<Point3> out;
		for (const auto& [u, v] : at)
			out.push_back(m.patches[size_t(patch)].interp(&m, u, v) * to);
		return out;
	};
	// The point of from at the same place as at; -1 for none.
	auto source = [](const std::vector<Point3>& from, const Point3& at)
	{
		for (size_t i = 0; i < from.size(); ++i)
			if ((from[i] - at).Length() < 1e-4f)
				return int(i);
		return -1;
	};
	auto grid = [](int cols, int rows, float du, float dv, float shift)
	{
		std::vector<std::pair<float, float>> at;
		for (int y = 0; y < rows; ++y)
			for (int x = 0; x < cols; ++x)
				at.emplace_back((float(x) + shift) / du, (float(y) + shift) / dv);
		return at;
	};
	const auto tiles = grid(int(w), int(h), w, h, 0.5f);
	const std::vector<Point3> tilesBefore = points(before, p, tm, tiles),
	                          tilesAfter = points(after, q, Matrix3(), tiles);
	for (size_t i = 0; i < tiles.size(); ++i)
	{
		const int s = source(tilesBefore, tilesAfter[i]);
		ASSERT_GE(s, 0) << "no tile centre of before at tile " << i;
		EXPECT_TRUE(now.getTileDesc(int(i)) == was.getTileDesc(s)) << "tile " << i << " shows tile " << s << "'s place";
	}
	const auto colors = grid(int(w) + 1, int(h) + 1, w, h, 0.f);
	const std::vector<Point3> colorsBefore = points(before, p, tm, colors),
	                          colorsAfter = points(after, q, Matrix3(), colors);
	for (size_t i = 0; i < colors.size(); ++i)
	{
		const int s = source(colorsBefore, colorsAfter[i]);
		ASSERT_GE(s, 0) << "no colour corner of before at colour " << i;
		EXPECT_EQ(now.getColor(int(i)), was.getColor(s)) << "colour " << i;
	}
	// Edge k runs from corner k, at (0, 0), (0, 1), (1, 1) and (1, 0), to the next.
	const std::vector<std::pair<float, float>> middles = {{0.f, 0.5f}, {0.5f, 1.f}, {1.f, 0.5f}, {0.5f, 0.f}};
	const std::vector<Point3> edgesBefore = points(before, p, tm, middles),
	                          edgesAfter = points(after, q, Matrix3(), middles);
	for (int k = 0; k < 4; ++k)
	{
		const int s = source(edgesBefore, edgesAfter[size_t(k)]);
		ASSERT_GE(s, 0) << "edge " << k;
		EXPECT_EQ(now.EdgeFlag[k], was.EdgeFlag[s]) << "edge " << k;
	}
}

} // namespace VXPATCHTEST

#endif
