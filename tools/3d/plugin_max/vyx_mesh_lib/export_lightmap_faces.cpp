// The lightmapped faces of a mesh: material sort, smoothing groups, lightmap coordinate checks and
// scaling, and the split of a group into planes.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "export_lightmap_light.h"
#include "export_lightmap_plane.h"
#include "export_lightmap_workers.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

SLMPoint uv2(const CMesh::CFace& face, uint32 corner)
{
	const CUVW& t = face.Corner[corner].TexCoords[1];
	return SLMPoint{t.U, t.V};
}

CVector uv2Point(const CMesh::CFace& face, uint32 corner)
{
	const CUVW& t = face.Corner[corner].TexCoords[1];
	return CVector(t.U, t.V, 0);
}

void progressLine(sint32 line, const std::string& text)
{
	if (IProgress* progress = theLightmapOptions.Progress)
	{
		progress->setLine(line, text);
		progress->update();
	}
}

} // namespace

void keepLightmappedFaces(const CMesh::CMeshBuild&, const CMeshBase::CMeshBaseBuild& base, TLMFaceList& faces)
{
	// A face naming no material of the base build is no lightmapped face.
	faces.erase(std::remove_if(faces.begin(), faces.end(),
	                           [&](const CMesh::CFace* face)
	                           {
		                           const sint32 m = face->MaterialId;
		                           return m < 0 || size_t(m) >= base.Materials.size() ||
		                                  base.Materials[size_t(m)].getShader() != CMaterial::LightMap;
	                           }),
	            faces.end());
}

void sortFacesByMaterial(TLMRunList& runs, TLMFaceIt first, uint32 count)
{
	// The order of a pairwise swap sort: for each i, every later j, swap when i's material is
	// smaller. A pass carries the face at i forward through the later faces of greater
	// materials, each taking the face carried before it. With few materials those faces are
	// found through the positions of each material instead of a scan. Faces already in
	// decreasing order are left as they are: the sort swaps none.
	bool sorted = true;
	for (uint32 i = 1; i < count && sorted; ++i)
		sorted = first[i - 1]->MaterialId >= first[i]->MaterialId;
	std::map<sint32, std::set<uint32>> positions;
	if (!sorted)
		for (uint32 i = 0; i < count; ++i)
			positions[first[i]->MaterialId].insert(i);
	if (!sorted && positions.size() > 64)
	{
		for (uint32 i = 0; i + 1 < count; ++i)
			for (uint32 j = i + 1; j < count; ++j)
				if (first[i]->MaterialId < first[j]->MaterialId)
					std::swap(first[i], first[j]);
	}
	else if (!sorted)
		for (uint32 i = 0; i + 1 < count; ++i)
		{
			CMesh::CFace* carried = first[i];
			sint32 material = carried->MaterialId;
			positions[material].erase(i);
			uint32 at = i;
			for (;;)
			{
				uint32 next = ~uint32(0);
				sint32 nextMaterial = material;
				for (auto m = positions.upper_bound(material); m != positions.end(); ++m)
				{
					const auto p = m->second.upper_bound(at);
					if (p != m->second.end() && *p < next)
					{
						next = *p;
						nextMaterial = m->first;
					}
				}
				if (next == ~uint32(0))
					break;
				positions[nextMaterial].erase(next);
				positions[material].insert(next);
				std::swap(carried, first[next]);
				material = nextMaterial;
				at = next;
			}
			first[i] = carried;
		}
	runs.clear();
	for (uint32 i = 0; i < count; ++i)
		if (i > 0 && first[i]->MaterialId == first[i - 1]->MaterialId)
			++runs.back();
		else
			runs.push_back(1);
}

bool areFacesContinuous(const CMesh::CFace& a, const CMesh::CFace& b, bool checkUV2, bool checkNormals)
{
	// The shared edge as two pairs of corners (of a, of b): of the last edge of a that b has, the
	// first place b has it.
	const sint32 va[3] = {a.Corner[0].Vertex, a.Corner[1].Vertex, a.Corner[2].Vertex};
	const sint32 vb[3] = {b.Corner[0].Vertex, b.Corner[1].Vertex, b.Corner[2].Vertex};
	uint32 pair[2][2];
	bool found = false;
	for (uint32 i = 3; i-- > 0 && !found;)
	{
		const uint32 i1 = i == 2 ? 0 : i + 1;
		for (uint32 j = 0; j < 3; ++j)
		{
			const uint32 j1 = j == 2 ? 0 : j + 1;
			if (va[i] == vb[j] && va[i1] == vb[j1])
			{
				pair[0][0] = i, pair[0][1] = j;
				pair[1][0] = i1, pair[1][1] = j1;
				found = true;
				break;
			}
			if (va[i] == vb[j1] && va[i1] == vb[j])
			{
				pair[0][0] = i1, pair[0][1] = j;
				pair[1][0] = i, pair[1][1] = j1;
				found = true;
				break;
			}
		}
	}
	if (!found)
		return false;
	for (const auto& p : pair)
	{
		const CMesh::CCorner& ca = a.Corner[p[0]];
		const CMesh::CCorner& cb = b.Corner[p[1]];
		if (checkNormals && 1.f - ca.Normal * cb.Normal > 0.001f)
			return false;
		if (checkUV2 && (std::fabs(ca.TexCoords[1].U - cb.TexCoords[1].U) > 0.001f ||
		                 std::fabs(ca.TexCoords[1].V - cb.TexCoords[1].V) > 0.001f))
			return false;
	}
	return true;
}

namespace
{

// Calls job(first, count) for blocks of FaceBlock faces of count, on the threads of workers when
// given and there are several blocks, else in turn.
constexpr uint32 FaceBlock = 256;
template <class TJob> void inFaceBlocks(uint32 count, CLumelWorkers* workers, const TJob& job)
{
	const size_t blocks = (size_t(count) + FaceBlock - 1) / FaceBlock;
	auto block = [&](size_t b)
	{ job(uint32(b * FaceBlock), uint32(std::min<size_t>(FaceBlock, count - b * FaceBlock))); };
	if (workers && blocks > 1)
		workers->run(blocks, block, 1, CLumelWorkers::Short);
	else
		for (size_t b = 0; b < blocks; ++b)
			block(b);
}

// Of faces 0 .. count - 1.
using SVertexFaces = SLMVertexFaces;
template <class TFaces> SVertexFaces facesByVertex(const TFaces& faces, uint32 count, CLumelWorkers* workers)
{
	SVertexFaces result;
	std::vector<std::pair<sint32, uint32>>& byVertex = result.Pairs;
	if (count == 0)
		return result;
	// The corners' vertices read once from the faces, side by side (on the threads of workers).
	std::vector<sint32> corners(size_t(count) * 3);
	inFaceBlocks(count, workers,
	             [&](uint32 begin, uint32 n)
	             {
		             for (uint32 i = begin; i < begin + n; ++i)
			             for (uint32 c = 0; c < 3; ++c)
				             corners[size_t(i) * 3 + c] = faces[i]->Corner[c].Vertex;
	             });
	sint32 low = corners[0], high = corners[0];
	for (const sint32 v : corners)
	{
		low = std::min(low, v);
		high = std::max(high, v);
	}
	const uint64 span = uint64(sint64(high) - low) + 1;
	if (span > uint64(count) * 8 + 1024)
	{
		byVertex.reserve(corners.size());
		for (size_t k = 0; k < corners.size(); ++k)
			byVertex.emplace_back(corners[k], uint32(k / 3));
		std::sort(byVertex.begin(), byVertex.end());
	}
	else
	{
		// Counted out by vertex, a face's corner left out when the face names its vertex at an
		// earlier corner: the faces come in increasing order within each vertex, without repeats.
		// Each vertex's count goes two places on, so that the sums leave where its faces begin one
		// place on, and the faces placed there move it to where they begin.
		auto forCorners = [&](auto func)
		{
			for (uint32 f = 0; f < count; ++f)
			{
				const sint32 a = corners[size_t(f) * 3], b = corners[size_t(f) * 3 + 1], c = corners[size_t(f) * 3 + 2];
				func(a, f);
				if (b != a)
					func(b, f);
				if (c != a && c != b)
					func(c, f);
			}
		};
		std::vector<uint32> start(size_t(span) + 2, 0);
		forCorners([&](sint32 v, uint32) { ++start[size_t(sint64(v) - low) + 2]; });
		for (size_t v = 1; v <= span; ++v)
			start[v + 1] += start[v];
		byVertex.resize(start[size_t(span) + 1]);
		forCorners([&](sint32 v, uint32 f) { byVertex[start[size_t(sint64(v) - low) + 1]++] = {v, f}; });
		start.pop_back();
		result.Low = low;
		result.Start = std::move(start);
		return result;
	}
	byVertex.erase(std::unique(byVertex.begin(), byVertex.end()), byVertex.end());
	return result;
}

// The faces around vertex.
using TFacesAround = std::pair<const std::pair<sint32, uint32>*, const std::pair<sint32, uint32>*>;
TFacesAround facesAround(const SVertexFaces& byVertex, sint32 vertex)
{
	const std::pair<sint32, uint32>* const pairs = byVertex.Pairs.data();
	const std::pair<sint32, uint32>* const pairsEnd = pairs + byVertex.Pairs.size();
	if (!byVertex.Start.empty())
	{
		const uint64 v = uint64(sint64(vertex) - byVertex.Low);
		if (v >= byVertex.Start.size() - 1)
			return {pairsEnd, pairsEnd};
		return {pairs + byVertex.Start[size_t(v)], pairs + byVertex.Start[size_t(v) + 1]};
	}
	const auto begin = std::lower_bound(pairs, pairsEnd, std::make_pair(vertex, uint32(0)));
	const auto end = std::upper_bound(begin, pairsEnd, vertex,
	                                  [](sint32 v, const std::pair<sint32, uint32>& e) { return v < e.first; });
	return {begin, end};
}

// A list of faces for each face from 0, made block after block of faces (each block on its own,
// so on any thread).
class CFaceLists
{
public:
	CFaceLists(uint32 count, uint32 block)
	    : _Count(count), _Block(block), _Overflow((count + block - 1) / block),
	      _Start(size_t(count) + _Overflow.size()), _Items(size_t(count) * Room)
	{
	}

	size_t blocks() const { return _Overflow.size(); }
	// Calls func(face, list) for each face of block b in turn, which appends the face's list. The
	// lists are made in a list the thread keeps, then copied to the block's share of the items,
	// or to a list of the block's own when they do not fit: so the lists are given back at once,
	// not one by one to the threads that made them.
	template <class TFunc> void fill(size_t b, TFunc func)
	{
		static thread_local std::vector<uint32> made;
		made.clear();
		const uint32 first = uint32(b) * _Block, end = std::min(_Count, first + _Block);
		uint32* start = _Start.data() + first + b;
		for (uint32 f = first; f < end; ++f)
		{
			*start++ = uint32(made.size());
			func(f, made);
		}
		*start = uint32(made.size());
		if (made.size() <= size_t(end - first) * Room)
			std::copy(made.begin(), made.end(), _Items.begin() + std::ptrdiff_t(size_t(first) * Room));
		else
			_Overflow[b] = made;
	}
	std::pair<const uint32*, const uint32*> of(uint32 face) const
	{
		const size_t b = face / _Block;
		const uint32* items = _Overflow[b].empty() ? _Items.data() + b * _Block * Room : _Overflow[b].data();
		const uint32* start = _Start.data() + face + b;
		return {items + start[0], items + start[1]};
	}

private:
	// Items kept side by side for each face.
	static constexpr uint32 Room = 4;
	uint32 _Count, _Block;
	std::vector<std::vector<uint32>> _Overflow;
	// Of each block, where each face's list begins, then its end.
	std::vector<uint32> _Start;
	std::vector<uint32> _Items;
};

// The faces other than self around both vertices of an edge of face, increasing: the only faces
// areFacesContinuous can find continuous with it. Any two corners make an edge, so these are the
// faces met in two of the corners' lists (a vertex named twice counts its list twice).
void facesSharingAnEdge(const SVertexFaces& byVertex, const CMesh::CFace& face, uint32 self, std::vector<uint32>& faces)
{
	faces.clear();
	auto [a, aEnd] = facesAround(byVertex, face.Corner[0].Vertex);
	auto [b, bEnd] = facesAround(byVertex, face.Corner[1].Vertex);
	auto [c, cEnd] = facesAround(byVertex, face.Corner[2].Vertex);
	constexpr uint32 None = ~uint32(0);
	// Once two lists are done no face is met twice.
	while (uint32(a == aEnd) + uint32(b == bEnd) + uint32(c == cEnd) < 2)
	{
		const uint32 fa = a != aEnd ? a->second : None, fb = b != bEnd ? b->second : None,
		             fc = c != cEnd ? c->second : None;
		const uint32 f = std::min(fa, std::min(fb, fc));
		const uint32 met = uint32(fa == f) + uint32(fb == f) + uint32(fc == f);
		a += fa == f;
		b += fb == f;
		c += fc == f;
		if (met >= 2 && f != self)
			faces.push_back(f);
	}
}

} // namespace

void buildSmoothGroups(TLMRunList& runs, TLMFaceIt first, uint32 count, CLumelWorkers* workers, bool report,
                       SLMVertexFaces* kept)
{
	const std::vector<CMesh::CFace*> faces(first, first + count);
	if (report)
		progressLine(4, "Grouping (1/2)");

	// Only the pairs of faces that share an edge are tested, each as a test of every pair would
	// (the later face first). A face's neighbours are found on their own, block after block of
	// faces on the threads, increasing as the candidates are, and kept one list a block.
	SVertexFaces byVertex = facesByVertex(first, count, workers);
	CFaceLists neighbours(count, 32);
	auto findNeighbours = [&](size_t b)
	{
		std::vector<uint32> candidates;
		neighbours.fill(b,
		                [&](uint32 j, std::vector<uint32>& found)
		                {
			                facesSharingAnEdge(byVertex, *faces[j], j, candidates);
			                for (uint32 i : candidates)
				                if (i > j ? areFacesContinuous(*faces[i], *faces[j], false, true)
				                          : areFacesContinuous(*faces[j], *faces[i], false, true))
					                found.push_back(i);
		                });
	};
	if (workers)
		workers->run(neighbours.blocks(), findNeighbours, 1, CLumelWorkers::Short);
	else
		for (size_t b = 0; b < neighbours.blocks(); ++b)
			findNeighbours(b);
	if (report)
		progressLine(4, "Grouping (2/2)");

	runs.clear();
	std::vector<uint8> visited(count, 0);
	std::vector<uint32> order;
	order.reserve(count);
	for (uint32 j = 0; j < count; ++j)
	{
		if (visited[j])
			continue;
		visited[j] = 1;
		size_t take = order.size();
		order.push_back(j);
		uint32 size = 1;
		for (; take < order.size(); ++take)
		{
			for (auto [n, end] = neighbours.of(order[take]); n != end; ++n)
			{
				if (!visited[*n])
				{
					visited[*n] = 1;
					order.push_back(*n);
					++size;
				}
			}
		}
		runs.push_back(size);
	}
	for (uint32 i = 0; i < count; ++i)
		first[i] = faces[order[i]];
	if (kept)
	{
		byVertex.Place.resize(count);
		for (uint32 i = 0; i < count; ++i)
			byVertex.Place[order[i]] = i;
		*kept = std::move(byVertex);
	}
}

bool isMappedUV2(TLMFaceIt first, uint32 count)
{
	double area = 0;
	for (uint32 i = 0; i < count; ++i)
	{
		const CMesh::CFace& face = *first[i];
		for (const CMesh::CCorner& corner : face.Corner)
			if (std::fabs(corner.TexCoords[1].U) > 64.f || std::fabs(corner.TexCoords[1].V) > 64.f)
				return false;
		area += getTriangleArea(uv2Point(face, 0), uv2Point(face, 1), uv2Point(face, 2));
	}
	return std::fabs(area) >= 0.000001;
}

bool normalizeGroupUV2(double lumelSize, const std::vector<CVector>& vertices, TLMFaceIt first, uint32 count,
                       CLumelWorkers* workers, double* deferred)
{
	auto vertex = [&](const CMesh::CCorner& corner)
	{
		const sint32 v = corner.Vertex;
		return v >= 0 && size_t(v) < vertices.size() ? vertices[size_t(v)] : CVector(0, 0, 0);
	};
	// Each face's areas on the threads, added in the faces' order.
	std::vector<float> worldAreas(count), mapAreas(count);
	inFaceBlocks(count, workers,
	             [&](uint32 begin, uint32 n)
	             {
		             for (uint32 i = begin; i < begin + n; ++i)
		             {
			             const CMesh::CFace& face = *first[i];
			             worldAreas[i] =
			                 getTriangleArea(vertex(face.Corner[0]), vertex(face.Corner[1]), vertex(face.Corner[2]));
			             mapAreas[i] = getTriangleArea(uv2Point(face, 0), uv2Point(face, 1), uv2Point(face, 2));
		             }
	             });
	double worldArea = 0, mapArea = 0;
	for (uint32 i = 0; i < count; ++i)
	{
		worldArea += worldAreas[i];
		mapArea += mapAreas[i];
	}
	if (mapArea < 0.00001)
		return false;
	const double factor = std::sqrt(worldArea / mapArea) * (1.0 / lumelSize);
	if (deferred)
	{
		*deferred = factor;
		return true;
	}
	inFaceBlocks(count, workers,
	             [&](uint32 begin, uint32 n) { scaleFacesUV2(first + std::ptrdiff_t(begin), n, factor); });
	return true;
}

namespace
{

// The lightmap boxes of the faces of a group, and the cell size of the hashes below: the mean
// extent of the faces.
struct SFaceBoxes
{
	struct SBox
	{
		double X0, Y0, X1, Y1;
		bool Finite;
	};
	std::vector<SBox> Boxes;
	double CellSize = 1.0;

	// The boxes on the threads of workers when given; their extents added in the faces' order.
	// scale: what the faces' lightmap coordinates are scaled by first, as scaleFacesUV2 does.
	SFaceBoxes(std::vector<CMesh::CFace*>& faces, CLumelWorkers* workers, const double* scale)
	{
		Boxes.resize(faces.size());
		inFaceBlocks(uint32(faces.size()), workers,
		             [&](uint32 begin, uint32 count)
		             {
			             if (scale)
				             scaleFacesUV2(faces.begin() + std::ptrdiff_t(begin), count, *scale);
			             for (uint32 i = begin; i < begin + count; ++i)
			             {
				             SBox b{1e300, 1e300, -1e300, -1e300, true};
				             for (uint32 c = 0; c < 3; ++c)
				             {
					             const SLMPoint p = uv2(*faces[i], c);
					             b.X0 = std::min(b.X0, p.x);
					             b.Y0 = std::min(b.Y0, p.y);
					             b.X1 = std::max(b.X1, p.x);
					             b.Y1 = std::max(b.Y1, p.y);
					             b.Finite = b.Finite && std::isfinite(p.x) && std::isfinite(p.y);
				             }
				             Boxes[i] = b;
			             }
		             });
		double extent = 0;
		uint32 n = 0;
		for (const SBox& b : Boxes)
		{
			const double e = std::max(b.X1 - b.X0, b.Y1 - b.Y0);
			if (e >= 0 && e < 1e30)
			{
				extent += e;
				++n;
			}
		}
		CellSize = n && extent > 0 ? extent / n : 1.0;
	}

	// False when doFacesOverlapUV2 rejects the faces by their boxes alone.
	bool mayOverlap(uint32 a, uint32 b) const
	{
		const SBox &p = Boxes[a], &q = Boxes[b];
		return !p.Finite || !q.Finite || !(p.X1 <= q.X0 || q.X1 <= p.X0 || p.Y1 <= q.Y0 || q.Y1 <= p.Y0);
	}
};

// Faces of a group in a hash of square cells of their lightmap boxes, so that a face meets only
// the faces added whose boxes may overlap its own. Faces over many cells are kept aside and
// always met. The cells are split in shards by key, so that all the faces can be added shard by
// shard on many threads; each cell lists its faces in the order they were added.
class CPlaneFaceCells
{
public:
	CPlaneFaceCells(const std::vector<CMesh::CFace*>& faces, const SFaceBoxes& boxes)
	    : _Faces(faces), _Boxes(boxes), _Shards(1)
	{
	}

	void clear()
	{
		_Shards.assign(1, TCells());
		_Large.clear();
		_Grid = SGrid();
	}

	void add(uint32 face)
	{
		SRange r;
		if (!range(face, r))
		{
			_Large.push_back(face);
			return;
		}
		for (sint64 y = r.Y0; y <= r.Y1; ++y)
			for (sint64 x = r.X0; x <= r.X1; ++x)
				cell(key(x, y)).push_back(face);
	}

	// Clears, then adds every face in order, as add would (add is not to follow). When the
	// faces' cells lie in a grid of not many more cells than faces, the cells are counted out
	// into that grid; else on the threads of workers when given: the cells of the faces found
	// and sorted by shard block after block, then each shard filled on its own from the blocks
	// in order.
	void addAll(CLumelWorkers* workers)
	{
		const uint32 count = uint32(_Faces.size());
		if (fillGrid())
			return;
		if (!workers || count <= FaceBlock)
		{
			clear();
			for (uint32 f = 0; f < count; ++f)
				add(f);
			return;
		}
		_Shards.assign(size_t(workers->threadCount()) * 2, TCells());
		_Large.clear();
		const size_t blocks = (size_t(count) + FaceBlock - 1) / FaceBlock;
		// Of each block, its faces' cells shard by shard, and its faces over too many cells.
		std::vector<std::vector<std::vector<std::pair<uint64, uint32>>>> bySharding(
		    blocks, std::vector<std::vector<std::pair<uint64, uint32>>>(_Shards.size()));
		std::vector<std::vector<uint32>> large(blocks);
		inFaceBlocks(count, workers,
		             [&](uint32 begin, uint32 n)
		             {
			             const size_t b = begin / FaceBlock;
			             for (uint32 f = begin; f < begin + n; ++f)
			             {
				             SRange r;
				             if (!range(f, r))
				             {
					             large[b].push_back(f);
					             continue;
				             }
				             for (sint64 y = r.Y0; y <= r.Y1; ++y)
					             for (sint64 x = r.X0; x <= r.X1; ++x)
					             {
						             const uint64 k = key(x, y);
						             bySharding[b][shardOf(k)].emplace_back(k, f);
					             }
			             }
		             });
		for (const std::vector<uint32>& faces : large)
			_Large.insert(_Large.end(), faces.begin(), faces.end());
		workers->run(
		    _Shards.size(),
		    [&](size_t s)
		    {
			    for (size_t b = 0; b < blocks; ++b)
				    for (const auto& [k, f] : bySharding[b][s])
					    _Shards[s][k].push_back(f);
		    },
		    1, CLumelWorkers::Short);
	}

	// True when the face overlaps one of the faces added other than skip.
	bool overlaps(uint32 face, uint32 skip = ~0u) const
	{
		if (_Grid.Width != 0)
			return overlapsIn(face, skip, [&](sint64 x, sint64 y, const SRange& r) { return _Grid.faces(x, y, r); });
		return overlapsIn(face, skip,
		                  [&](sint64 x, sint64 y, const SRange&) -> std::pair<const uint32*, const uint32*>
		                  {
			                  const uint64 k = key(x, y);
			                  const TCells& shard = _Shards[shardOf(k)];
			                  const auto cell = shard.find(k);
			                  if (cell == shard.end())
				                  return {nullptr, nullptr};
			                  return {cell->second.data(), cell->second.data() + cell->second.size()};
		                  });
	}

private:
	using TCells = std::unordered_map<uint64, std::vector<uint32>>;
	struct SRange
	{
		sint64 X0, Y0, X1, Y1;
	};
	// Every face's cells in one grid: the faces of each cell side by side, by where their cells
	// start (in the column and not the row of the cell, in both, in the row alone, in neither),
	// each kind in the order added; Start has where each kind of each cell begins.
	struct SGrid
	{
		sint64 X = 0, Y = 0;
		uint64 Width = 0, Height = 0;
		std::vector<uint32> Start, Faces;
		// Of each face, its cells, when it is in them.
		std::vector<SRange> Ranges;
		std::vector<uint8> InCells;

		static uint32 kind(const SRange& r, sint64 x, sint64 y)
		{
			return x == r.X0 ? (y == r.Y0 ? 1 : 0) : (y == r.Y0 ? 2 : 3);
		}
		// Of the faces of cell (x, y), those that a face over cells r meets there: the faces
		// whose first cell in both is the later of theirs and its.
		std::pair<const uint32*, const uint32*> faces(sint64 x, sint64 y, const SRange& r) const
		{
			if (x < X || y < Y || uint64(x - X) >= Width || uint64(y - Y) >= Height)
				return {nullptr, nullptr};
			const uint32* start = Start.data() + size_t(uint64(y - Y) * Width + uint64(x - X)) * 4;
			const uint32 from = y == r.Y0 ? 0 : 1, to = x == r.X0 ? (y == r.Y0 ? 4 : 3) : 2;
			return {Faces.data() + start[from], Faces.data() + start[to]};
		}
	};

	// addAll into the grid; false, with nothing added, when the grid would be too large.
	bool fillGrid()
	{
		const uint32 count = uint32(_Faces.size());
		std::vector<SRange> ranges(count);
		std::vector<uint8> inCells(count, 0);
		sint64 x0 = 0, y0 = 0, x1 = -1, y1 = -1;
		for (uint32 f = 0; f < count; ++f)
		{
			SRange& r = ranges[f];
			if (!range(f, r))
				continue;
			inCells[f] = 1;
			const bool first = x1 < x0;
			x0 = first ? r.X0 : std::min(x0, r.X0);
			y0 = first ? r.Y0 : std::min(y0, r.Y0);
			x1 = first ? r.X1 : std::max(x1, r.X1);
			y1 = first ? r.Y1 : std::max(y1, r.Y1);
		}
		const uint64 limit = uint64(count) * 8 + 4096;
		const uint64 width = x1 >= x0 ? uint64(x1 - x0) + 1 : 0, height = y1 >= y0 ? uint64(y1 - y0) + 1 : 0;
		if (width == 0 || width > limit || height > limit || width * height > limit)
			return false;
		clear();
		SGrid& grid = _Grid;
		grid.X = x0, grid.Y = y0, grid.Width = width, grid.Height = height;
		grid.Start.assign(size_t(width * height) * 4 + 1, 0);
		auto forCells = [&](uint32 f, auto func)
		{
			const SRange& r = ranges[f];
			for (sint64 y = r.Y0; y <= r.Y1; ++y)
				for (sint64 x = r.X0; x <= r.X1; ++x)
					func(size_t(uint64(y - y0) * width + uint64(x - x0)) * 4 + SGrid::kind(r, x, y));
		};
		for (uint32 f = 0; f < count; ++f)
			if (inCells[f])
				forCells(f, [&](size_t i) { ++grid.Start[i + 1]; });
			else
				_Large.push_back(f);
		for (size_t i = 0; i + 1 < grid.Start.size(); ++i)
			grid.Start[i + 1] += grid.Start[i];
		grid.Faces.resize(grid.Start.back());
		std::vector<uint32> next(grid.Start.begin(), grid.Start.end() - 1);
		for (uint32 f = 0; f < count; ++f)
			if (inCells[f])
				forCells(f, [&](size_t i) { grid.Faces[next[i]++] = f; });
		grid.Ranges = std::move(ranges);
		grid.InCells = std::move(inCells);
		return true;
	}

	// overlaps, with the faces of cell (x, y) from cellFaces(x, y).
	template <class TCellFaces> bool overlapsIn(uint32 face, uint32 skip, const TCellFaces& cellFaces) const
	{
		const CMesh::CFace& f = *_Faces[face];
		auto meets = [&](uint32 other)
		{ return other != skip && _Boxes.mayOverlap(face, other) && doFacesOverlapUV2(f, *_Faces[other]); };
		for (uint32 other : _Large)
			if (meets(other))
				return true;
		// The grid keeps each face's cells.
		const bool kept = _Grid.Width != 0;
		SRange r;
		if (kept ? !_Grid.InCells[face] : !range(face, r))
		{
			for (const uint32 other : _Grid.Faces)
				if (meets(other))
					return true;
			for (const TCells& shard : _Shards)
				for (const auto& cell : shard)
					for (uint32 other : cell.second)
						if (meets(other))
							return true;
			return false;
		}
		// A face over several of these cells is met in the first cell both boxes reach, which
		// holds the lowest corner of their overlap (boxes that overlap have one): the later of
		// their first cells, as the cell of a coordinate never decreases with it.
		if (kept)
			r = _Grid.Ranges[face];
		const double size = _Boxes.CellSize;
		const SFaceBoxes::SBox& b = _Boxes.Boxes[face];
		for (sint64 y = r.Y0; y <= r.Y1; ++y)
			for (sint64 x = r.X0; x <= r.X1; ++x)
			{
				const auto [first, last] = cellFaces(x, y, r);
				for (const uint32* it = first; it != last; ++it)
				{
					const uint32 other = *it;
					if (other == skip || !_Boxes.mayOverlap(face, other))
						continue;
					// The grid gives only the faces met in the cell.
					if (!kept)
					{
						const SFaceBoxes::SBox& o = _Boxes.Boxes[other];
						if (sint64(std::floor(std::max(b.X0, o.X0) / size)) != x ||
						    sint64(std::floor(std::max(b.Y0, o.Y0) / size)) != y)
							continue;
					}
					if (doFacesOverlapUV2(f, *_Faces[other]))
						return true;
				}
			}
		return false;
	}

	// The cells of the face's box; false for a box over too many cells (or not a number).
	bool range(uint32 face, SRange& r) const
	{
		const SFaceBoxes::SBox& b = _Boxes.Boxes[face];
		const double cell = _Boxes.CellSize;
		const double x0 = std::floor(b.X0 / cell), x1 = std::floor(b.X1 / cell);
		const double y0 = std::floor(b.Y0 / cell), y1 = std::floor(b.Y1 / cell);
		if (!(x1 - x0 <= 16 && y1 - y0 <= 16 && std::fabs(x0) < 1e15 && std::fabs(y0) < 1e15))
			return false;
		r = SRange{sint64(x0), sint64(y0), sint64(x1), sint64(y1)};
		return true;
	}

	static uint64 key(sint64 x, sint64 y) { return (uint64(x) * 0x9E3779B97F4A7C15ull) ^ uint64(y); }
	size_t shardOf(uint64 k) const { return size_t((k ^ (k >> 29)) % _Shards.size()); }
	std::vector<uint32>& cell(uint64 k) { return _Shards[shardOf(k)][k]; }

	const std::vector<CMesh::CFace*>& _Faces;
	const SFaceBoxes& _Boxes;
	std::vector<TCells> _Shards;
	std::vector<uint32> _Large;
	SGrid _Grid;
};

} // namespace

void splitGroupIntoPlanes(TLMRunList& runs, TLMFaceIt first, uint32 count, CLumelWorkers* workers,
                          const SLMVertexFaces* runFaces, uint32 runPlace, const double* scale)
{
	// Faces are known by their index at the start; at[] and pos[] follow the swaps. A face is
	// continuous only with faces that share an edge, so only those are tested, in the order of
	// their positions: the order a scan of every later position would test them in.
	std::vector<CMesh::CFace*> faces(first, first + count);
	std::vector<uint32> at(count), pos(count);
	for (uint32 i = 0; i < count; ++i)
		at[i] = pos[i] = i;
	// The faces around each vertex: of the run, kept from its grouping, the group's taken by their
	// place (a face shares an edge with the same faces of the group either way, in another order);
	// else found here.
	SVertexFaces own;
	if (!runFaces)
		own = facesByVertex(faces, count, workers);
	auto sharingAnEdge = [&](uint32 f, std::vector<uint32>& around)
	{
		if (!runFaces)
			return facesSharingAnEdge(own, *faces[f], f, around);
		facesSharingAnEdge(*runFaces, *faces[f], ~uint32(0), around);
		size_t kept = 0;
		for (const uint32 g : around)
		{
			const uint32 j = runFaces->Place[g] - runPlace;
			if (j < count && j != f)
				around[kept++] = j;
		}
		around.resize(kept);
	};

	// Of each face, found block after block (on the threads of workers): the faces it is
	// continuous with, and whether any other face of the group overlaps it. A face no other
	// overlaps never meets an overlap in a plane, so only the others are tested as they come.
	const SFaceBoxes boxes(faces, workers, scale);
	CPlaneFaceCells groupFaces(faces, boxes);
	groupFaces.addAll(workers);
	CFaceLists continuous(count, 64);
	std::vector<uint8> overlapped(count, 0);
	auto findBlock = [&](size_t b)
	{
		std::vector<uint32> around;
		continuous.fill(b,
		                [&](uint32 f, std::vector<uint32>& found)
		                {
			                sharingAnEdge(f, around);
			                for (uint32 j : around)
				                if (areFacesContinuous(*faces[f], *faces[j], true, true))
					                found.push_back(j);
			                overlapped[f] = groupFaces.overlaps(f, f) ? 1 : 0;
		                });
	};
	if (workers && continuous.blocks() > 1)
		workers->run(continuous.blocks(), findBlock, 1, CLumelWorkers::Short);
	else
		for (size_t b = 0; b < continuous.blocks(); ++b)
			findBlock(b);
	const bool anyOverlapped = std::find(overlapped.begin(), overlapped.end(), uint8(1)) != overlapped.end();

	runs.assign(count, 1);
	uint32 planes = 0, planeFirst = 0, planeLast = 0, k = 1;
	std::deque<uint32> queue;
	std::vector<uint32> candidates;
	CPlaneFaceCells planeFaces(faces, boxes);
	while (k <= count)
	{
		queue.push_back(at[planeFirst]);
		if (anyOverlapped)
		{
			planeFaces.clear();
			planeFaces.add(at[planeFirst]);
		}
		while (!queue.empty())
		{
			const uint32 f = queue.front();
			queue.pop_front();
			candidates.clear();
			for (auto [j, end] = continuous.of(f); j != end; ++j)
				if (pos[*j] >= k)
					candidates.push_back(pos[*j]);
			std::sort(candidates.begin(), candidates.end());
			for (uint32 g : candidates)
			{
				const uint32 j = at[g];
				if (overlapped[j] && planeFaces.overlaps(j))
					continue;
				queue.push_back(j);
				if (anyOverlapped)
					planeFaces.add(j);
				++planeLast;
				std::swap(at[g], at[planeLast]);
				pos[at[g]] = g;
				pos[at[planeLast]] = planeLast;
				++k;
				++runs[planes];
			}
		}
		++planes;
		planeFirst = planeLast = planeLast + 1;
		++k;
	}
	runs.resize(planes);
	for (uint32 p = 0; p < count; ++p)
		first[p] = faces[at[p]];
}

bool doFacesOverlapUV2(const CMesh::CFace& a, const CMesh::CFace& b)
{
	const SLMPoint pa[3] = {uv2(a, 0), uv2(a, 1), uv2(a, 2)};
	const SLMPoint pb[3] = {uv2(b, 0), uv2(b, 1), uv2(b, 2)};
	// Boxes that do not overlap strictly leave no room for a strict crossing or inner corner.
	auto lo = [](const SLMPoint* p, double SLMPoint::*c) { return std::min({p[0].*c, p[1].*c, p[2].*c}); };
	auto hi = [](const SLMPoint* p, double SLMPoint::*c) { return std::max({p[0].*c, p[1].*c, p[2].*c}); };
	if (hi(pa, &SLMPoint::x) <= lo(pb, &SLMPoint::x) || hi(pb, &SLMPoint::x) <= lo(pa, &SLMPoint::x) ||
	    hi(pa, &SLMPoint::y) <= lo(pb, &SLMPoint::y) || hi(pb, &SLMPoint::y) <= lo(pa, &SLMPoint::y))
		return false;
	// Each edge of a against each edge of b as doSegmentsCross tests them, and each corner against
	// the other face as isStrictlyInsideTriangle does, from the same products worked out once: of
	// the corner of a at i against the edge of b at j (tn, the inside test's), and of the corner
	// of b at j against the edge of a at i (sn, of the opposite sign to the inside test's).
	double ax[3], ay[3], bx[3], by[3];
	for (uint32 i = 0; i < 3; ++i)
	{
		ax[i] = pa[(i + 1) % 3].x - pa[i].x, ay[i] = pa[(i + 1) % 3].y - pa[i].y;
		bx[i] = pb[(i + 1) % 3].x - pb[i].x, by[i] = pb[(i + 1) % 3].y - pb[i].y;
	}
	double tn[3][3], sn[3][3];
	for (uint32 i = 0; i < 3; ++i)
		for (uint32 j = 0; j < 3; ++j)
		{
			const double dx = pa[i].x - pb[j].x, dy = pa[i].y - pb[j].y;
			tn[i][j] = bx[j] * dy - by[j] * dx;
			sn[i][j] = ax[i] * dy - ay[i] * dx;
		}
	for (uint32 i = 0; i < 3; ++i)
		for (uint32 j = 0; j < 3; ++j)
		{
			const double d = by[j] * ax[i] - bx[j] * ay[i];
			if (d == 0)
				continue;
			const double t = tn[i][j] / d;
			if (!(t > 0 && t < 1))
				continue;
			const double s = sn[i][j] / d;
			if (s > 0 && s < 1)
				return true;
		}
	auto sameSign = [](double e1, double e2, double e3)
	{ return (e1 < 0 && e2 < 0 && e3 < 0) || (e1 > 0 && e2 > 0 && e3 > 0); };
	for (uint32 i = 0; i < 3; ++i)
		if (sameSign(tn[i][0], tn[i][1], tn[i][2]) || sameSign(sn[0][i], sn[1][i], sn[2][i]))
			return true;
	return false;
}

float getTriangleArea(const CVector& a, const CVector& b, const CVector& c)
{
	return 0.5f * ((b - a) ^ (c - a)).norm();
}

void offsetFacesUV2(TLMFaceIt first, uint32 count, double du, double dv)
{
	for (uint32 i = 0; i < count; ++i)
		for (CMesh::CCorner& corner : first[i]->Corner)
		{
			corner.TexCoords[1].U = float(corner.TexCoords[1].U + du);
			corner.TexCoords[1].V = float(corner.TexCoords[1].V + dv);
		}
}

void scaleFacesUV2(TLMFaceIt first, uint32 count, double factor)
{
	for (uint32 i = 0; i < count; ++i)
		for (CMesh::CCorner& corner : first[i]->Corner)
		{
			corner.TexCoords[1].U = float(corner.TexCoords[1].U * factor);
			corner.TexCoords[1].V = float(corner.TexCoords[1].V * factor);
		}
}

void divideFacesUV2(TLMFaceIt first, uint32 count, double width, double height)
{
	for (uint32 i = 0; i < count; ++i)
		for (CMesh::CCorner& corner : first[i]->Corner)
		{
			corner.TexCoords[1].U = float(corner.TexCoords[1].U / width);
			corner.TexCoords[1].V = float(corner.TexCoords[1].V / height);
		}
}

bool isInsideTriangle(const SLMPoint& p, const SLMPoint& a, const SLMPoint& b, const SLMPoint& c)
{
	return SLightmapPlane::isPointInTriangle(p, a, b, c);
}

bool isStrictlyInsideTriangle(const SLMPoint& p, const SLMPoint& a, const SLMPoint& b, const SLMPoint& c)
{
	auto cross = [](const SLMPoint& o, const SLMPoint& e, const SLMPoint& q)
	{ return (e.x - o.x) * (q.y - o.y) - (e.y - o.y) * (q.x - o.x); };
	const double e1 = cross(a, b, p), e2 = cross(b, c, p), e3 = cross(c, a, p);
	return (e1 < 0 && e2 < 0 && e3 < 0) || (e1 > 0 && e2 > 0 && e3 > 0);
}

bool doSegmentsCross(const SLMPoint& p, const SLMPoint& q, const SLMPoint& a, const SLMPoint& b)
{
	return SLightmapPlane::segmentsCross(p, q, a, b);
}

bool isNear(const SLMPoint& p, const SLMPoint& q, double dx, double dy)
{
	return std::fabs(q.x - p.x) < dx && std::fabs(q.y - p.y) < dy;
}
