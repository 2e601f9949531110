// A .zone file read and added to a landscape, as the viewer and the landscape tools add one, then
// a second zone read from the rest of the input added beside it, two frames refined and rendered
// on the null driver, the zones removed and the landscape cleared.
#include <vector>

#include "driver_null.h"
#include "fuzz_target.h"
#include "fuzz_zone.h"
#include "vyx/3d/landscape.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

using G = CLandscapeGlobals;

// The module-wide values a landscape writes, given back when it goes: the module's tests replay
// this target beside others that read them.
class CGlobalsKeeper
{
public:
	CGlobalsKeeper()
	    : _Floats{G::FarTransitionDistance,
	              G::TileNearDistance,
	              G::TileFarDistance,
	              G::TileNearDistanceSq,
	              G::TileFarDistanceSq,
	              G::OOTileDistanceDeltaSq,
	              G::TileTexelSize,
	              G::TileTexelBias128,
	              G::TileTexelScale128,
	              G::TileTexelBias256,
	              G::TileTexelScale256,
	              G::Threshold,
	              G::OOThreshold},
	      _MaxTileSubdivision(G::MaxTileSubdivision), _RefineOrigin(G::RefineOrigin),
	      _PZBModelPosition(G::PZBModelPosition), _RefineDate(G::RefineDate), _RenderDate(G::RenderDate),
	      _UseVertexProgram(G::UseVertexProgram)
	{
	}
	~CGlobalsKeeper()
	{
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
		for (size_t i = 0; i < sizeof(dst) / sizeof(dst[0]); ++i)
			*dst[i] = _Floats[i];
		G::MaxTileSubdivision = _MaxTileSubdivision;
		G::RefineOrigin = _RefineOrigin;
		G::PZBModelPosition = _PZBModelPosition;
		G::RefineDate = _RefineDate;
		G::RenderDate = _RenderDate;
		G::UseVertexProgram = _UseVertexProgram;
		G::NearTileBounds = G::FarTileBounds = CBSphere();
		G::CurrentFar0VBAllocator = G::CurrentFar1VBAllocator = G::CurrentTileVBAllocator = nullptr;
		for (CPlane& p : G::CurrentClipPlanes)
			p = CPlane();
	}
	CGlobalsKeeper(const CGlobalsKeeper&) = delete;
	CGlobalsKeeper& operator=(const CGlobalsKeeper&) = delete;

private:
	float _Floats[13];
	uint _MaxTileSubdivision;
	CVector _RefineOrigin, _PZBModelPosition;
	uint32 _RefineDate, _RenderDate;
	bool _UseVertexProgram;
};

// Planes that clip nothing.
const CPlane NoClip[4] = {CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1), CPlane(0, 0, 0, -1)};

void addAndDraw(const uint8_t* data, size_t size)
{
	CGlobalsKeeper keeper;
	CMemStream s(true);
	fillInput(s, data, size);
	CZone first, second;
	first.serial(s);
	const bool two = s.getPos() < sint32(s.length());
	if (two)
		second.serial(s);

	CDriverNull drv;
	CLandscape land;
	land.init();
	for (int i = 0; i < 4; ++i)
		land.TileBank.getTile(land.TileBank.createTile())->setFileName(CTile::diffuse, "tile.tga");
	land.setDriver(&drv);
	land.addZone(first);
	if (two)
		land.addZone(second);
	for (const CZone* z : {&first, &second})
	{
		const CVector eye = z->getZoneBB().getCenter() + CVector(0, 0, 5);
		land.clip(eye, {});
		land.refine(eye);
		land.render(eye, CVector(0, 1, 0), NoClip, false);
	}
	land.removeZone(first.getZoneId());
	land.clear();
}

// Two one-patch zones side by side, each bound to the other across their shared edge.
void writeBoundPair(CFuzzSeeds& seeds)
{
	CMemStream s;
	for (uint16 id = 1; id <= 2; ++id)
	{
		const float x = id == 1 ? 0.f : 10.f;
		const CVector c[4] = {CVector(x, 0, 0), CVector(x, 10, 0), CVector(x + 10, 10, 0), CVector(x + 10, 0, 0)};
		CPatchInfo pi;
		for (int i = 0; i < 4; ++i)
		{
			const CVector& next = c[(i + 1) & 3];
			pi.Patch.Vertices[i] = c[i];
			pi.Patch.Tangents[2 * i] = c[i] + (next - c[i]) * (1.f / 3.f);
			pi.Patch.Tangents[2 * i + 1] = c[i] + (next - c[i]) * (2.f / 3.f);
			pi.Patch.Interiors[i] = c[i] + (c[(i + 2) & 3] - c[i]) * (1.f / 3.f);
			pi.BaseVertices[i] = uint16(i);
		}
		pi.OrderS = pi.OrderT = 2;
		pi.Tiles.resize(4);
		for (size_t i = 0; i < pi.Tiles.size(); ++i)
			pi.Tiles[i].Tile[0] = uint16(i);
		pi.TileColors.resize(9);
		// Zone 1's edge 2 (corners 2 and 3) meets zone 2's edge 0 (corners 0 and 1).
		const int edge = id == 1 ? 2 : 0;
		pi.BindEdges[edge].NPatchs = 1;
		pi.BindEdges[edge].ZoneId = id == 1 ? 2 : 1;
		pi.BindEdges[edge].Edge[0] = uint8(2 - edge);
		std::vector<CBorderVertex> borders(2);
		borders[0] = id == 1 ? CBorderVertex{3, 2, 0} : CBorderVertex{0, 1, 3};
		borders[1] = id == 1 ? CBorderVertex{2, 2, 1} : CBorderVertex{1, 1, 2};
		CZone zone;
		zone.build(id, {pi}, borders);
		zone.serial(s);
	}
	seeds.add(s);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	addFuzzZoneSeeds(seeds);
	writeBoundPair(seeds);
}

const CFuzzTarget target("zone_landscape", addAndDraw, writeSeeds);

} // namespace
