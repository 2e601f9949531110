/*
 * Reads and writes a collision mesh of vertices and triangles, finds which faces are neighbours,
 * and moves the mesh. link() indexes vertices without checking, so it relies on the range test
 * serial() makes on reading, or on a mesh built with valid indices. Passing the result of
 * computeCenterTranslation() to translate() brings the centre of the bounding box to the origin.
 */
#include "vyx/pacs/collision_mesh_build.h"

#include <cmath>
#include <map>
#include <utility>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXPACS
{

// Edge is not stored; link() works it out.
void CCollisionFace::serial(IStream& f)
{
	f.serial(V[0], V[1], V[2]);
	f.serial(Visibility[0], Visibility[1], Visibility[2]);
	f.serial(Surface, Material);
}

void CCollisionMeshBuild::serial(IStream& f)
{
	f.serialCont(Vertices);
	f.serialCont(Faces);
	if (f.isReading())
	{
		// A vertex that is no number, or infinite, would border nothing a retriever can place.
		for (size_t v = 0; v < Vertices.size(); ++v)
			if (!std::isfinite(Vertices[v].x) || !std::isfinite(Vertices[v].y) || !std::isfinite(Vertices[v].z))
				throw EInvalidDataStream(f, toString("vertex %u is not finite", uint32(v)));
		for (const CCollisionFace& face : Faces)
			for (uint32 v : face.V)
				if (v >= Vertices.size())
					throw EInvalidDataStream(f, "face vertex index out of range");
	}
}

namespace
{

// The faces on both sides of a directed edge, -1 while none is known. The left face runs along the
// edge in the key's direction, the right face against it. LeftEdge and RightEdge are slots in
// those faces' Edge arrays.
struct CEdgeSides
{
	sint32 LeftFace = -1, LeftEdge = -1;
	sint32 RightFace = -1, RightEdge = -1;
};

std::string faceText(const CCollisionMeshBuild& b, const char* label, sint32 face, bool withSurface,
                     const std::function<std::string(uint32)>& origin)
{
	const CCollisionFace& f = b.Faces[size_t(face)];
	const CVector& v0 = b.Vertices[f.V[0]];
	const CVector& v1 = b.Vertices[f.V[1]];
	const CVector& v2 = b.Vertices[f.V[2]];
	std::string s = toString("%s:%d: v0:(%.2f,%.2f) v1:(%.2f,%.2f), v2:(%.2f,%.2f)", label, face, v0.x, v0.y, v1.x,
	                         v1.y, v2.x, v2.y);
	if (withSurface)
		s += toString(" surf=%d material=%d", f.Surface, f.Material);
	if (origin)
		s += origin(uint32(face));
	return s;
}

} // namespace

// Neighbours wound the same way run along their shared edge in opposite directions. A face that
// finds its edge (a, b) stored as (b, a) becomes the right face there; otherwise it is stored as
// the left one. Conflicts go into errors, the first face found keeps its place, and linking goes
// on.
void CCollisionMeshBuild::link(bool linkInterior, std::vector<std::string>& errors,
                               const std::function<std::string(uint32 face)>& faceOrigin)
{
	std::map<std::pair<uint32, uint32>, CEdgeSides> edges;
	for (size_t i = 0; i < Faces.size(); ++i)
	{
		CCollisionFace& face = Faces[i];
		// Skipped faces keep the Edge values they had.
		if (linkInterior ? face.Surface == -1 : face.Surface >= 0)
			continue;
		for (uint32 j = 0; j < 3; ++j)
		{
			face.Edge[j] = -1;
			const uint32 a = face.V[j], b = face.V[(j + 1) % 3];
			// A slot is named after the opposite vertex: the edge from V[0] to V[1] uses slot 2.
			const sint32 e = sint32((j + 2) % 3);
			// Written only for an issue: most edges link.
			const auto head = [&]
			{
				const CVector& va = Vertices[a];
				const CVector& vb = Vertices[b];
				return toString("Edge issue: (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) ", va.x, va.y, va.z, vb.x, vb.y, vb.z);
			};
			auto same = edges.find({a, b});
			if (same != edges.end())
			{
				errors.push_back(head() + "[left face already found]\n" +
				                 faceText(*this, "left.0", same->second.LeftFace, true, faceOrigin) + "\n" +
				                 faceText(*this, "left.1", sint32(i), true, faceOrigin));
				continue;
			}
			auto rev = edges.find({b, a});
			if (rev != edges.end())
			{
				if (rev->second.RightFace == -1)
				{
					rev->second.RightFace = sint32(i);
					rev->second.RightEdge = e;
				}
				else
				{
					errors.push_back(head() + "[right face already found]\n" +
					                 faceText(*this, "right.0", rev->second.RightFace, false, faceOrigin) + "\n" +
					                 faceText(*this, "right.1", sint32(i), false, faceOrigin));
				}
				continue;
			}
			CEdgeSides sides;
			sides.LeftFace = sint32(i);
			sides.LeftEdge = e;
			edges.emplace(std::make_pair(a, b), sides);
		}
	}
	// Done once all faces are known. An edge without a right face writes -1, which marks a border.
	for (const auto& [key, s] : edges)
	{
		if (s.LeftFace != -1)
			Faces[size_t(s.LeftFace)].Edge[s.LeftEdge] = s.RightFace;
		if (s.RightFace != -1)
			Faces[size_t(s.RightFace)].Edge[s.RightEdge] = s.LeftFace;
	}
}

CVector CCollisionMeshBuild::computeCenterTranslation() const
{
	if (Vertices.empty())
		return CVector::Zero;
	CAABBox box;
	// Starting at a vertex keeps the origin from being drawn into the box.
	box.setCenter(Vertices[0]);
	for (size_t i = 1; i < Vertices.size(); ++i)
		box.extend(Vertices[i]);
	return -box.getCenter();
}

void CCollisionMeshBuild::translate(const CVector& translation)
{
	for (CVector& v : Vertices)
		v += translation;
}

} // namespace VXPACS
