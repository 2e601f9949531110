// The lightmapped faces of a mesh: material sort, smoothing groups, lightmap coordinate checks and
// scaling, and the split of a group into planes.
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "export_lightmap_light.h"
#include "export_lightmap_plane.h"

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
	                           [&](const CMesh::CFace* face) {
		                           const sint32 m = face->MaterialId;
		                           return m < 0 || size_t(m) >= base.Materials.size() ||
		                                  base.Materials[size_t(m)].getShader() != CMaterial::LightMap;
	                           }),
	            faces.end());
}

void sortFacesByMaterial(TLMRunList& runs, TLMFaceIt first, uint32 count)
{
	for (uint32 i = 0; i + 1 < count; ++i)
		for (uint32 j = i + 1; j < count; ++j)
			if (first[i]->MaterialId < first[j]->MaterialId)
				std::swap(first[i], first[j]);
	runs.clear();
	for (uint32 i = 0; i < count; ++i)
		if (i > 0 && first[i]->MaterialId == first[i - 1]->MaterialId)
			++runs.back();
		else
			runs.push_back(1);
}

bool areFacesContinuous(const CMesh::CFace& a, const CMesh::CFace& b, bool checkUV2, bool checkNormals)
{
	// The shared edge as two pairs of corners (of a, of b).
	sint32 pair[2][2] = {{-1, -1}, {-1, -1}};
	for (uint32 i = 0; i < 3; ++i)
	{
		const uint32 i1 = (i + 1) % 3;
		for (uint32 j = 0; j < 3; ++j)
		{
			const uint32 j1 = (j + 1) % 3;
			const sint32 ai = a.Corner[i].Vertex, ai1 = a.Corner[i1].Vertex;
			const sint32 bj = b.Corner[j].Vertex, bj1 = b.Corner[j1].Vertex;
			if (ai == bj && ai1 == bj1)
			{
				pair[0][0] = sint32(i), pair[0][1] = sint32(j);
				pair[1][0] = sint32(i1), pair[1][1] = sint32(j1);
				break;
			}
			if (ai == bj1 && ai1 == bj)
			{
				pair[0][0] = sint32(i1), pair[0][1] = sint32(j);
				pair[1][0] = sint32(i), pair[1][1] = sint32(j1);
				break;
			}
		}
	}
	if (pair[0][0] < 0)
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

void buildSmoothGroups(TLMRunList& runs, TLMFaceIt first, uint32 count)
{
	struct SFaceGraphNode
	{
		CMesh::CFace* Face = nullptr;
		std::vector<uint32> Neighbours;
		bool Visited = false;
	};
	std::vector<SFaceGraphNode> nodes(count);
	for (uint32 i = 0; i < count; ++i)
		nodes[i].Face = first[i];
	progressLine(4, "Grouping (1/2)");

	// Faces that share an edge share a vertex: only those pairs are tested. Each neighbour list
	// comes out increasing, as a test of every pair (later face first) would make it.
	std::unordered_map<sint32, std::vector<uint32>> byVertex;
	for (uint32 i = 0; i < count; ++i)
		for (const CMesh::CCorner& corner : first[i]->Corner)
		{
			std::vector<uint32>& list = byVertex[corner.Vertex];
			if (list.empty() || list.back() != i)
				list.push_back(i);
		}
	std::vector<uint32> candidates;
	for (uint32 j = 0; j < count; ++j)
	{
		candidates.clear();
		for (const CMesh::CCorner& corner : first[j]->Corner)
			for (uint32 i : byVertex[corner.Vertex])
				if (i > j)
					candidates.push_back(i);
		std::sort(candidates.begin(), candidates.end());
		candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
		for (uint32 i : candidates)
			if (areFacesContinuous(*first[i], *first[j], false, true))
			{
				nodes[j].Neighbours.push_back(i);
				nodes[i].Neighbours.push_back(j);
			}
	}
	progressLine(4, "Grouping (2/2)");
	// The lists of earlier faces were filled first: sort each into increasing order.
	for (SFaceGraphNode& node : nodes)
		std::sort(node.Neighbours.begin(), node.Neighbours.end());

	runs.clear();
	std::vector<uint32> order;
	order.reserve(count);
	for (uint32 j = 0; j < count; ++j)
	{
		if (nodes[j].Visited)
			continue;
		nodes[j].Visited = true;
		size_t take = order.size();
		order.push_back(j);
		uint32 size = 1;
		for (; take < order.size(); ++take)
			for (uint32 n : nodes[order[take]].Neighbours)
				if (!nodes[n].Visited)
				{
					nodes[n].Visited = true;
					order.push_back(n);
					++size;
				}
		runs.push_back(size);
	}
	for (uint32 i = 0; i < count; ++i)
		first[i] = nodes[order[i]].Face;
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

bool normalizeGroupUV2(double lumelSize, const std::vector<CVector>& vertices, TLMFaceIt first, uint32 count)
{
	auto vertex = [&](const CMesh::CCorner& corner) {
		const sint32 v = corner.Vertex;
		return v >= 0 && size_t(v) < vertices.size() ? vertices[size_t(v)] : CVector(0, 0, 0);
	};
	double worldArea = 0, mapArea = 0;
	for (uint32 i = 0; i < count; ++i)
	{
		const CMesh::CFace& face = *first[i];
		worldArea += getTriangleArea(vertex(face.Corner[0]), vertex(face.Corner[1]), vertex(face.Corner[2]));
		mapArea += getTriangleArea(uv2Point(face, 0), uv2Point(face, 1), uv2Point(face, 2));
	}
	if (mapArea < 0.00001)
		return false;
	scaleFacesUV2(first, count, std::sqrt(worldArea / mapArea) * (1.0 / lumelSize));
	return true;
}

void splitGroupIntoPlanes(TLMRunList& runs, TLMFaceIt first, uint32 count)
{
	runs.assign(count, 1);
	uint32 planes = 0, planeFirst = 0, planeLast = 0, k = 1;
	std::deque<CMesh::CFace*> queue;
	while (k <= count)
	{
		queue.push_back(first[planeFirst]);
		while (!queue.empty())
		{
			const CMesh::CFace* f = queue.front();
			queue.pop_front();
			for (uint32 g = k; g < count; ++g)
			{
				if (!areFacesContinuous(*f, *first[g], true, true))
					continue;
				bool overlaps = false;
				for (uint32 p = planeFirst; p <= planeLast && !overlaps; ++p)
					overlaps = doFacesOverlapUV2(*first[g], *first[p]);
				if (overlaps)
					continue;
				queue.push_back(first[g]);
				++planeLast;
				std::swap(first[g], first[planeLast]);
				++k;
				++runs[planes];
			}
		}
		++planes;
		planeFirst = planeLast = planeLast + 1;
		++k;
	}
	runs.resize(planes);
}

bool doFacesOverlapUV2(const CMesh::CFace& a, const CMesh::CFace& b)
{
	const SLMPoint pa[3] = {uv2(a, 0), uv2(a, 1), uv2(a, 2)};
	const SLMPoint pb[3] = {uv2(b, 0), uv2(b, 1), uv2(b, 2)};
	for (uint32 i = 0; i < 3; ++i)
		for (uint32 j = 0; j < 3; ++j)
			if (doSegmentsCross(pa[i], pa[(i + 1) % 3], pb[j], pb[(j + 1) % 3]))
				return true;
	for (uint32 i = 0; i < 3; ++i)
		if (isStrictlyInsideTriangle(pa[i], pb[0], pb[1], pb[2]) || isStrictlyInsideTriangle(pb[i], pa[0], pa[1], pa[2]))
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
	auto cross = [](const SLMPoint& o, const SLMPoint& e, const SLMPoint& q) {
		return (e.x - o.x) * (q.y - o.y) - (e.y - o.y) * (q.x - o.x);
	};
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
