/*
 * Turns a triangle mesh into the data of an indoor retriever: surfaces, the border chains around
 * them, and the outline that joins it to the outside. computeRetriever drives the steps: link and
 * move the mesh, trace the exterior outline, flood the faces into surfaces and walk their borders,
 * let the retriever build its tables, then match outline edges with border chains. Both walks
 * share the faces' EdgeFlags as marks for edges already done, so buildExteriorMesh and
 * buildSurfaces clear them first. The index arithmetic relies on edge e of a face lying opposite
 * its vertex e.
 */
#include "vyx/pacs/build_indoor.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"
#include "vyx/pacs/pacs_error.h"

using namespace VXMISC;

namespace VXPACS
{

namespace
{

// The surface across edge e of the face, or -1 (visible) / -2 (invisible) without a face there.
sint32 side(const CCollisionMeshBuild& cmb, const CCollisionFace& f, uint32 e)
{
	const sint32 n = f.Edge[e];
	if (n >= 0)
		return cmb.Faces[size_t(n)].InternalSurface;
	return f.Visibility[e] ? -1 : -2;
}

// The edge of face n that names face c, 3 when none.
uint32 edgeTowards(const CCollisionFace& n, sint32 c)
{
	uint32 o = 0;
	while (o < 3 && n.Edge[o] != c)
		++o;
	return o;
}

} // namespace

// Walks the border between this surface and whatever lies across the given edge, pushing the
// points it meets, until a third surface turns up or the walk comes to a marked edge. sens is 1 or
// 2 and gives the direction of turning; pivot == (e + sens) % 3 holds at the top of each step.
// loop tells the caller that the border closed on itself.
void followBorder(CInteriorSurface& surface, uint32 first, uint32 edge, uint32 sens, std::vector<CVector>& vertices,
                  bool& loop)
{
	CCollisionMeshBuild& cmb = *surface.CollisionMeshBuild;
	sint32 c = sint32(surface.Faces[first]);
	CCollisionFace* f = &cmb.Faces[size_t(c)];
	auto across = [&](uint32 e) { return f->Edge[e] >= 0 ? &cmb.Faces[size_t(f->Edge[e])] : nullptr; };
	f->EdgeFlags[edge] = true;
	const sint32 currentSurfId = f->InternalSurface;
	const sint32 opposite = side(cmb, *f, edge);
	uint32 pivot = (edge + sens) % 3;
	uint32 e = edge;
	CCollisionFace* next = across(e);
	// The second walk of an open border starts on an edge that the first one has already marked,
	// so the mark is ignored for the first step.
	bool allowThis = true;
	vertices.push_back(cmb.Vertices[f->V[pivot]]);
	// Each edge is walked at most once per side: a bound against damaged links.
	for (size_t guard = 0; guard < cmb.Faces.size() * 6 + 6; ++guard)
	{
		loop = false;
		const sint32 s = side(cmb, *f, e);
		if (s != currentSurfId && s != opposite)
			return;
		if (f->EdgeFlags[e] && !allowThis)
		{
			loop = true;
			return;
		}
		if (s == opposite)
		{
			f->EdgeFlags[e] = true;
			// The twin edge on the other surface is marked too, so that the border is not produced
			// again when that surface's turn comes.
			if (opposite >= 0 && next != nullptr)
			{
				const uint32 oedge = edgeTowards(*next, c);
				vxassert(oedge != 3);
				if (oedge != 3)
				{
					vxassert(allowThis || !next->EdgeFlags[oedge]);
					next->EdgeFlags[oedge] = true;
				}
			}
			pivot = (pivot + sens) % 3;
			e = (e + sens) % 3;
			next = across(e);
			vertices.push_back(cmb.Vertices[f->V[pivot]]);
		}
		else
		{
			if (next == nullptr)
				return;
			vxassert(next->InternalSurface == currentSurfId);
			const uint32 oedge = edgeTowards(*next, c);
			vxassert(oedge != 3);
			// A fourth edge does not exist: the walk stops here.
			if (oedge == 3)
				return;
			// The edge lies inside the surface, so the walk crosses into the neighbour and stays
			// on the same vertex, which adds no point. With sens 1 and oedge 0, pivot becomes 2
			// and e becomes 1, the other edge that touches vertex 2. Adding 3 before subtracting
			// keeps the unsigned index from wrapping.
			c = sint32(next - cmb.Faces.data());
			f = next;
			pivot = (oedge + 3 - sens) % 3;
			e = (oedge + sens) % 3;
			next = across(e);
		}
		allowThis = false;
	}
}

void computeSurfaceBorders(CInteriorSurface& surface, std::vector<CInteriorBorder>& borders)
{
	CCollisionMeshBuild& cmb = *surface.CollisionMeshBuild;
	for (uint32 i = 0; i < surface.Faces.size(); ++i)
	{
		for (uint32 e = 0; e < 3; ++e)
		{
			CCollisionFace& f = cmb.Faces[surface.Faces[i]];
			const sint32 n = f.Edge[e];
			if (n >= 0 && cmb.Faces[size_t(n)].InternalSurface == surface.Id)
				continue;
			if (f.EdgeFlags[e])
				continue;
			CInteriorBorder border;
			border.Left = f.InternalSurface;
			border.Right = n >= 0 ? cmb.Faces[size_t(n)].InternalSurface : (f.Visibility[e] ? -1 : -2);
			vxdebug("generate border %d (%d-%d)", sint32(borders.size()), border.Left, border.Right);
			std::vector<CVector> walk;
			bool loop = false;
			followBorder(surface, i, e, 2, walk, loop);
			border.Vertices.assign(walk.rbegin(), walk.rend());
			if (loop)
			{
				if (!border.Vertices.empty())
					border.Vertices.push_back(border.Vertices.front());
			}
			else
			{
				// An open border is extended the other way from the same edge. With e = 0 the
				// first walk gives V[2], V[1], P, reversed to P, V[1], V[2]; the last two are
				// dropped because the second walk pushes V[1] and V[2] again before going on.
				border.Vertices.resize(border.Vertices.size() >= 2 ? border.Vertices.size() - 2 : 0);
				followBorder(surface, i, e, 1, border.Vertices, loop);
			}
			borders.push_back(std::move(border));
		}
	}
}

void buildSurfaces(CCollisionMeshBuild& cmb, CLocalRetriever& lr)
{
	std::vector<CInteriorSurface> surfaces;
	for (CCollisionFace& f : cmb.Faces)
		f.InternalSurface = -1;
	for (size_t i = 0; i < cmb.Faces.size(); ++i)
	{
		CCollisionFace& start = cmb.Faces[i];
		// Faces whose Surface is -1 start no surface and keep InternalSurface -1, which side then
		// reports like a visible edge with no face across.
		if (start.Surface == -1 || start.InternalSurface != -1)
			continue;
		CInteriorSurface s;
		s.CollisionMeshBuild = &cmb;
		s.Id = sint32(surfaces.size());
		s.Material = start.Material;
		start.InternalSurface = s.Id;
		std::vector<uint32> stack(1, uint32(i));
		while (!stack.empty())
		{
			const uint32 fi = stack.back();
			stack.pop_back();
			s.Faces.push_back(fi);
			const CCollisionFace& f = cmb.Faces[fi];
			for (uint32 e = 0; e < 3; ++e)
			{
				const sint32 n = f.Edge[e];
				if (n < 0)
					continue;
				CCollisionFace& nf = cmb.Faces[size_t(n)];
				if (nf.InternalSurface != -1 || nf.Surface != f.Surface)
					continue;
				// Marked when pushed, not when popped, so that a face reached from two neighbours
				// enters the stack once.
				nf.InternalSurface = s.Id;
				stack.push_back(uint32(n));
			}
		}
		surfaces.push_back(std::move(s));
	}
	// Cleared once for the whole mesh, not per surface: the marks left by one surface stop the
	// next from repeating a shared border.
	for (CCollisionFace& f : cmb.Faces)
		f.EdgeFlags[0] = f.EdgeFlags[1] = f.EdgeFlags[2] = false;

	std::vector<CInteriorBorder> borders;
	for (CInteriorSurface& s : surfaces)
	{
		computeSurfaceBorders(s, borders);

		CVector sum = CVector::Zero;
		float total = 0.f;
		for (uint32 fi : s.Faces)
		{
			const CCollisionFace& f = cmb.Faces[fi];
			const CVector &a = cmb.Vertices[f.V[0]], &b = cmb.Vertices[f.V[1]], &c = cmb.Vertices[f.V[2]];
			// The length of the cross product is twice the triangle's area, and the factor cancels
			// in the division by total. Faces of area 1 and 3 give w = 2 and 6, so their centres
			// count for 1/4 and 3/4.
			const float w = ((c - a) ^ (b - a)).norm();
			sum += (a + b + c) * (w / 3.0f);
			total += w;
		}
		s.Center = sum * (1.0f / total);

		CAABBox box;
		box.setCenter(cmb.Vertices[cmb.Faces[s.Faces[0]].V[0]]);
		for (uint32 fi : s.Faces)
			for (uint32 v : cmb.Faces[fi].V)
				box.extend(cmb.Vertices[v]);
		const CVector h = box.getHalfSize();
		CSurfaceQuadTree tree;
		tree.init(4.0f, 6, box.getCenter(), std::max(h.x, h.y));
		for (uint32 fi : s.Faces)
			for (uint32 v : cmb.Faces[fi].V)
				tree.addPoint(cmb.Vertices[v]);
		tree.collapse();
		// Surfaces go in by rising Id and before the first chain, since the chains below name them
		// by that Id.
		lr.appendSurface(0, 0, uint8(s.Material), 0, 0, false, 0.f, false, s.Center, tree, 0);
	}

	sint32 door = 0;
	for (const CInteriorBorder& b : borders)
	{
		// Each invisible border gets a right id of its own, counting down from -256: the third one
		// gets -256 - 2 = -258. Other values pass unchanged.
		const sint32 right = b.Right == -2 ? -256 - door++ : b.Right;
		if (b.Left < 0 || b.Left >= sint32(surfaces.size()) || right >= sint32(surfaces.size()))
		{
			static std::atomic<bool> ignore{false};
			if (!ignore)
				VXMISC::assertFailed(ignore, __LINE__, __FILE__, VX_FUNCTION, "");
		}
		lr.addChain(b.Vertices, b.Left, right);
	}
}

void buildExteriorMesh(CCollisionMeshBuild& cmb, CExteriorEdgeMesh& mesh)
{
	for (CCollisionFace& f : cmb.Faces)
		f.EdgeFlags[0] = f.EdgeFlags[1] = f.EdgeFlags[2] = false;
	sint32 linkCounter = 0;
	std::vector<CExteriorEdge> edges;
	for (;;)
	{
		sint32 face = -1;
		uint32 e = 0;
		for (size_t i = 0; i < cmb.Faces.size() && face < 0; ++i)
		{
			const CCollisionFace& f = cmb.Faces[i];
			if (f.Surface != -1)
				continue;
			for (uint32 k = 0; k < 3; ++k)
				if (f.Edge[k] < 0 && !f.EdgeFlags[k])
				{
					face = sint32(i), e = k;
					break;
				}
		}
		// The edge found is open and unmarked, so the walk below marks at least that one; this is
		// what brings the outer loop to an end.
		if (face < 0)
			break;
		const size_t firstEdge = edges.size();
		uint32 pivot = (e + 1) % 3, edge = e;
		for (size_t guard = 0; guard < cmb.Faces.size() * 6 + 6; ++guard)
		{
			CCollisionFace& f = cmb.Faces[size_t(face)];
			if (f.EdgeFlags[edge])
				break;
			if (f.Edge[edge] < 0)
			{
				f.EdgeFlags[edge] = true;
				// Invisible edges are numbered from 0 in walking order, and linkExteriorToInterior
				// uses the number as an index into its links. Visible ones keep -1.
				sint32 link = -1;
				if (!f.Visibility[edge])
					link = linkCounter++;
				const CVector& p = cmb.Vertices[f.V[pivot]];
				edges.emplace_back(p, link);
				vxdebug("border: vertex=%d (%.2f,%.2f,%.2f) link=%d", sint32(f.V[pivot]), p.x, p.y, p.z, link);
				pivot = (pivot + 1) % 3;
				edge = (edge + 1) % 3;
			}
			else
			{
				const sint32 n = f.Edge[edge];
				const uint32 oedge = edgeTowards(cmb.Faces[size_t(n)], face);
				vxassert(oedge != 3);
				// A fourth edge does not exist: the walk stops here.
				if (oedge == 3)
					break;
				face = n;
				pivot = (oedge + 2) % 3;
				edge = (oedge + 1) % 3;
			}
		}
		if (edges.size() > firstEdge)
		{
			// Repeats the first point, so that the last edge also finds its end at i + 1. A
			// triangular outline gives four entries, and the negative link keeps the step from
			// here to the next outline from being taken for an edge to link.
			CExteriorEdge closing = edges[firstEdge];
			closing.Link = -2;
			edges.push_back(closing);
		}
	}
	mesh.assignEdges(edges);
}

void linkExteriorToInterior(CLocalRetriever& lr)
{
	CExteriorEdgeMesh mesh = lr._ExteriorEdgeMesh;
	const std::vector<CExteriorEdge> edges = mesh.Edges;
	std::vector<CExteriorLink> links;

	for (uint16 chain : lr._BorderChains)
	{
		std::string line = toString("chain=%d ", sint32(chain));
		for (uint16 sub : lr._Chains[chain].SubChains)
		{
			line += toString("subchain=%d", sint32(sub));
			for (const CVector& v : lr._FullSubChains[sub].Vertices)
				line += toString(" (%.2f,%.2f)", v.x, v.y);
		}
		vxinfo("%s", line.c_str());
	}

	for (size_t i = 0; i + 1 < edges.size(); ++i)
	{
		if (edges[i].Link < 0)
			continue;
		const CVector& start = edges[i].Start;
		const CVector& stop = edges[i + 1].Start;
		CExteriorLink link;
		bool found = false;
		for (size_t b = 0; b < lr._BorderChains.size() && !found; ++b)
		{
			const uint16 chain = lr._BorderChains[b];
			// The two end distances are added, so 0.06 at one end and 0.05 at the other is already
			// too far. Start is compared with start and stop with end, so direction counts.
			if ((start - lr.getChainStart(chain)).norm() + (stop - lr.getChainEnd(chain)).norm() < 0.1f)
			{
				link.BorderChainIndex = uint16(b);
				link.ChainId = chain;
				link.SurfaceId = uint16(lr._Chains[chain].Left);
				found = true;
			}
		}
		if (!found)
		{
			vxwarning("in linkInteriorToExterior():");
			vxwarning("couldn't find any link to the exterior edge %d!!", sint32(i));
		}
		// The slot is filled even when no chain was found, so that an index in links is still the
		// edge's link number. If two edges share a number, the later one wins after a warning.
		const size_t index = size_t(edges[i].Link);
		if (links.size() <= index)
			links.resize(index + 1);
		CExteriorLink& slot = links[index];
		if (slot.BorderChainIndex != 0xFFFF || slot.ChainId != 0xFFFF || slot.SurfaceId != 0xFFFF)
		{
			vxwarning("in linkInteriorToExterior():");
			vxwarning("link %d already set!!", edges[i].Link);
		}
		slot = link;
	}
	mesh.assignEdges(edges);
	mesh.ExteriorLinks = links;
	lr._ExteriorEdgeMesh = mesh;
}

// Returns false, with the reasons in error, when linking reports problems. The mesh has not been
// translated by then, but lr._Kind and, with recenter, translation are already set. Without
// recenter the caller's translation is applied as it is.
bool computeRetriever(CCollisionMeshBuild& cmb, CLocalRetriever& lr, CVector& translation, std::string& error,
                      bool recenter)
{
	lr._Kind = CLocalRetriever::Interior;
	if (recenter)
	{
		translation = cmb.computeCenterTranslation();
		// Rounded up to whole units: 12.3 becomes 13 and -4.7 becomes -4.
		translation.x = std::ceil(translation.x);
		translation.y = std::ceil(translation.y);
		translation.z = 0.f;
	}
	std::vector<std::string> errors;
	// Both passes run before the test, so that error lists what either of them found.
	cmb.link(false, errors);
	cmb.link(true, errors);
	if (!errors.empty())
	{
		vxwarning("Edge issues reported !!");
		error.clear();
		for (const std::string& e : errors)
			error += e + "\n";
		return false;
	}
	// Must come before the outline, the surfaces and the vertex copy: they read positions from the
	// mesh and have to agree.
	cmb.translate(translation);

	CExteriorEdgeMesh mesh;
	buildExteriorMesh(cmb, mesh);
	lr._ExteriorEdgeMesh = mesh;
	buildSurfaces(cmb, lr);

	lr._InteriorVertices = cmb.Vertices;
	lr._InteriorTriangles.clear();
	for (const CCollisionFace& f : cmb.Faces)
	{
		CInteriorTriangle t;
		t.Vertices[0] = f.V[0], t.Vertices[1] = f.V[1], t.Vertices[2] = f.V[2];
		// A face without a surface has InternalSurface -1, which is stored here as 0xFFFFFFFF.
		t.Surface = uint32(f.InternalSurface);
		lr._InteriorTriangles.push_back(t);
	}
	lr.buildInteriorFaceGrid();

	lr.computeLoopsAndTips();
	lr.numberBorderChains();
	lr.updateChainIds();
	lr.buildRegions();
	lr.buildChainGrid();
	// Stores chain ids and positions in _BorderChains, so it comes after the chain numbering
	// above.
	linkExteriorToInterior(lr);

	CAABBox box;
	bool started = false;
	auto add = [&](const CVector& p)
	{
		// The first point places the box, so that the origin is not drawn in when the points lie
		// far from it.
		if (!started)
			box.setCenter(p), box.setHalfSize(CVector::Zero), started = true;
		else
			box.extend(p);
	};
	const std::vector<CExteriorEdge>& edges = lr._ExteriorEdgeMesh.Edges;
	for (const CExteriorEdge& e : edges)
		add(e.Start);
	for (const CFullSubChain& sub : lr._FullSubChains)
		for (const CVector& v : sub.Vertices)
			add(CVector(v.x, v.y, 0.f));
	CVector h = box.getHalfSize();
	// The half height is a fixed 10000, whatever the z of the points; just x and y keep their
	// measured extent.
	h.z = 10000.f;
	box.setHalfSize(h);
	lr._Bounds = box;
	return true;
}

} // namespace VXPACS
