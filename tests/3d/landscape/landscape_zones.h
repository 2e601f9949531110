// Flat square patches and a guard of the module-wide landscape values, shared by the landscape
// tests and the fuzz targets that build landscapes (no test framework here).
#ifndef VX_TEST_LANDSCAPE_ZONES_H
#define VX_TEST_LANDSCAPE_ZONES_H

#include "vyx/3d/landscape.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/plane.h"

namespace VXTEST
{

// A flat patch of side size with corner 0 at (x, y); base vertex i at corner i.
inline VX3D::CPatchInfo makeSquarePatchInfo(float x, float y, float size, VXMISC::uint8 orderS = 2,
                                            VXMISC::uint8 orderT = 2)
{
	using VXMISC::CVector;
	VX3D::CPatchInfo pi;
	// Goes round the square from corner 0 along y first, then along x. The loop below depends on
	// neighbours in this array sharing an edge.
	const CVector c[4] = {CVector(x, y, 0), CVector(x, y + size, 0), CVector(x + size, y + size, 0),
	                      CVector(x + size, y, 0)};
	for (int i = 0; i < 4; ++i)
	{
		pi.Patch.Vertices[i] = c[i];
		// The mask wraps corner 3 back to corner 0, which closes the outline.
		const CVector& next = c[(i + 1) & 3];
		// Edge i owns tangents 2i and 2i + 1, at one and two thirds of its length, which keeps the
		// edge straight and evenly spaced. With size 3 at the origin, edge 0 gets (0, 1) and (0,
		// 2).
		pi.Patch.Tangents[2 * i] = c[i] + (next - c[i]) * (1.f / 3.f);
		pi.Patch.Tangents[2 * i + 1] = c[i] + (next - c[i]) * (2.f / 3.f);
		// A third of the way to the opposite corner; in the same example, interior 0 is (1, 1).
		pi.Patch.Interiors[i] = c[i] + (c[(i + 2) & 3] - c[i]) * (1.f / 3.f);
	}
	pi.OrderS = orderS;
	pi.OrderT = orderT;
	// One entry per tile, in contrast to the colours below, which sit on tile corners: orders 2
	// and 2 give 4 tiles and 9 colours.
	pi.Tiles.resize(size_t(orderS) * orderT);
	for (size_t i = 0; i < pi.Tiles.size(); ++i)
		pi.Tiles[i].Tile[0] = VXMISC::uint16(i);
	pi.TileColors.resize(size_t(orderS + 1) * (orderT + 1));
	// Each patch gets 0 to 3, so a caller who joins several must renumber them where the vertices
	// differ.
	for (int i = 0; i < 4; ++i)
		pi.BaseVertices[i] = VXMISC::uint16(i);
	return pi;
}

// Gives back, when it goes, the module-wide values a landscape writes.
class CLandscapeGlobalsGuard
{
public:
	// Saves at construction, so the guard has to be declared before the landscape: it is then
	// destroyed after it and has the last word.
	CLandscapeGlobalsGuard() : _Saved(snapshot()) {}
	~CLandscapeGlobalsGuard() { restore(_Saved); }
	CLandscapeGlobalsGuard(const CLandscapeGlobalsGuard&) = delete;
	CLandscapeGlobalsGuard& operator=(const CLandscapeGlobalsGuard&) = delete;

private:
	struct CGlobals
	{
		// 13 are used; the rest are filled with 0.
		float Floats[16];
		VXMISC::uint MaxTileSubdivision;
		VXMISC::CVector RefineOrigin, PZBModelPosition;
		VXMISC::uint32 RefineDate, RenderDate;
		bool UseVertexProgram;
		VXMISC::CPlane ClipPlanes[4];
	};

	static CGlobals snapshot()
	{
		using G = VX3D::CLandscapeGlobals;
		// Positional, so the order must follow the fields of CGlobals, and the floats must also
		// follow the pointer list in restore().
		return {{G::FarTransitionDistance, G::TileNearDistance, G::TileFarDistance, G::TileNearDistanceSq,
		         G::TileFarDistanceSq, G::OOTileDistanceDeltaSq, G::TileTexelSize, G::TileTexelBias128,
		         G::TileTexelScale128, G::TileTexelBias256, G::TileTexelScale256, G::Threshold, G::OOThreshold, 0, 0,
		         0},
		        G::MaxTileSubdivision,
		        G::RefineOrigin,
		        G::PZBModelPosition,
		        G::RefineDate,
		        G::RenderDate,
		        G::UseVertexProgram,
		        {G::CurrentClipPlanes[0], G::CurrentClipPlanes[1], G::CurrentClipPlanes[2], G::CurrentClipPlanes[3]}};
	}

	static void restore(const CGlobals& g)
	{
		using G = VX3D::CLandscapeGlobals;
		float* dst[] = {&G::FarTransitionDistance,
		                &G::TileNearDistance,
		                &G::TileFarDistance,
		                &G::TileNearDistanceSq,
		                &G::TileFarDistanceSq,
		                &G::OOTileDistanceDeltaSq,
		                &G::TileTexelSize,
		                &G::TileTexelBias128,
		                &G::TileTexelScale128,
		                &G::TileTexelBias256,
		                &G::TileTexelScale256,
		                &G::Threshold,
		                &G::OOThreshold};
		// Bounded by the pointer list, so the unused floats are skipped.
		for (size_t i = 0; i < sizeof(dst) / sizeof(dst[0]); ++i)
			*dst[i] = g.Floats[i];
		G::MaxTileSubdivision = g.MaxTileSubdivision;
		G::RefineOrigin = g.RefineOrigin;
		G::PZBModelPosition = g.PZBModelPosition;
		G::RefineDate = g.RefineDate;
		G::RenderDate = g.RenderDate;
		G::UseVertexProgram = g.UseVertexProgram;
		// The bounds and the allocators are not part of the snapshot: they are reset to default
		// and null, whatever they held before the guard.
		G::NearTileBounds = G::FarTileBounds = VXMISC::CBSphere();
		G::CurrentFar0VBAllocator = G::CurrentFar1VBAllocator = G::CurrentTileVBAllocator = nullptr;
		for (int i = 0; i < 4; ++i)
			G::CurrentClipPlanes[i] = g.ClipPlanes[i];
	}

	CGlobals _Saved;
};

} // namespace VXTEST

#endif
