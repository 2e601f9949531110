// What the landscape answers about its surface: patch queries, box queries, collision faces and
// tessellation leaves; its height field; the vegetation settings; the shadow receiver.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vyx/3d/height_map.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/shadow_map.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Patch queries.

namespace
{

// The patch of a loaded zone; null when the zone is not loaded.
template <class TZone> auto* patchOf(TZone* zone, const CPatchIdent& patchId)
{
	// The decltype gives a const or non-const patch pointer to match the zone, and makes the
	// returns agree on one type. Its getPatch call is not evaluated, so the null zone is not
	// touched.
	if (!zone)
		return decltype(zone->getPatch(0))(nullptr);
	vxassert(patchId.PatchId<zone->getNumPatchs());
	// Repeats the asserted condition so that a bad patch number still gives null where assertions
	// are compiled out.
	if (patchId.PatchId >= zone->getNumPatchs())
		return decltype(zone->getPatch(0))(nullptr);
	return zone->getPatch(patchId.PatchId);
}

} // namespace

CTileElement* CLandscape::getTileElement(const CPatchIdent& patchId, const CVector2f& uv)
{
	CPatch* pa = patchOf(getZone(sint(patchId.ZoneId)), patchId);
	return pa ? pa->getTileElement(uv) : nullptr;
}

CVector CLandscape::getTesselatedPos(const CPatchIdent& patchId, const CVector2f& uv) const
{
	using G = CLandscapeGlobals;
	// The globals are shared by all landscapes and may hold another one's values, so this
	// landscape's settings are written before the patch computes its position. With a near
	// distance of 50 the far one is 70, the squares are 2500 and 4900, and the reciprocal is 1 /
	// 2400.
	G::UseVertexProgram = _VertexProgramOk;
	if (_VertexProgramOk)
	{
		G::TileNearDistance = _TileNearDistance;
		G::TileFarDistance = _TileNearDistance + 20;
		G::TileNearDistanceSq = G::TileNearDistance * G::TileNearDistance;
		G::TileFarDistanceSq = G::TileFarDistance * G::TileFarDistance;
		G::OOTileDistanceDeltaSq = 1.f / (G::TileFarDistanceSq - G::TileNearDistanceSq);
		G::Threshold = _RefineThreshold;
		// A zero threshold gets the largest finite float, which avoids a division by zero.
		G::OOThreshold = _RefineThreshold == 0 ? std::numeric_limits<float>::max() : 1.f / _RefineThreshold;
		G::RefineOrigin = _LastRefineCenter;
	}
	const CPatch* pa = patchOf(getZone(sint(patchId.ZoneId)), patchId);
	return pa ? pa->getTesselatedPos(uv) : CVector(0, 0, 0);
}

uint8 CLandscape::getLumel(const CPatchIdent& patchId, const CVector2f& uv) const
{
	const CPatch* pa = patchOf(getZone(sint(patchId.ZoneId)), patchId);
	// Without a loaded patch the answer is the highest lumel value, so the place reads as fully
	// lit rather than dark.
	return pa ? pa->getLumel(uv) : uint8(255);
}

// Adds to the caller's list without clearing it, unlike the box queries below.
void CLandscape::appendTileLightInfluences(const CPatchIdent& patchId, const CVector2f& uv,
                                           std::vector<CPointLightInfluence>& pointLightList) const
{
	if (const CPatch* pa = patchOf(getZone(sint(patchId.ZoneId)), patchId))
		pa->appendTileLightInfluences(uv, pointLightList);
}

// The caller fills in PatchBlockId beforehand, since it selects the patch. If that patch is not
// found, the block is left as it was.
void CLandscape::fillPatchQuadBlock(CPatchQuadBlock& quadBlock) const
{
	const CPatch* pa = patchOf(getZone(sint(quadBlock.PatchBlockId.PatchId.ZoneId)), quadBlock.PatchBlockId.PatchId);
	if (pa)
		pa->fillPatchQuadBlock(quadBlock);
}

void CLandscape::collectTrianglesInBox(const CAABBox& bbox, std::vector<CTrianglePatch>& triangles, uint8 tileTessLevel)
{
	triangles.clear();
	// The selection is stored in the grid itself. It is wiped here so that results of an earlier
	// query do not mix in, and no other query may start while this one is walking it.
	_PatchGrid.clearSelection();
	_PatchGrid.select(bbox.getMin(), bbox.getMax());
	for (auto it = _PatchGrid.begin(); it != _PatchGrid.end(); ++it)
		if ((*it).Patch)
			(*it).Patch->addTrianglesInBBox(*it, bbox, triangles, tileTessLevel);
}

void CLandscape::collectPatchBlocksInBox(const CAABBox& bbox, std::vector<CPatchBlockIdent>& blocks)
{
	blocks.clear();
	_PatchGrid.clearSelection();
	_PatchGrid.select(bbox.getMin(), bbox.getMax());
	for (auto it = _PatchGrid.begin(); it != _PatchGrid.end(); ++it)
		if ((*it).Patch)
			(*it).Patch->addPatchBlocksInBBox(*it, bbox, blocks);
}

// ---------------------------------------------------------------------------------------------
// Collision faces and leaves.

namespace
{

// Two triangles per tile of the patch surface (with noise).
void appendPatchFaces(const CPatch& pa, std::vector<CTriangle>& faces, const CAABBox* splitBox)
{
	const uint os = pa.OrderS, ot = pa.OrderT;
	// An order of zero would divide by zero in the vertex parameters below.
	if (os == 0 || ot == 0)
		return;
	// Corners are computed once and shared, so neighbouring tiles meet exactly. A patch of 4 by 2
	// tiles needs 15 vertices and yields at most 16 triangles.
	std::vector<CVector> grid((os + 1) * (ot + 1));
	for (uint t = 0; t <= ot; ++t)
		for (uint s = 0; s <= os; ++s)
			grid[s + t * (os + 1)] = pa.computeVertex(float(s) / float(os), float(t) / float(ot));
	const auto at = [&](uint s, uint t) -> const CVector& { return grid[s + t * (os + 1)]; };
	for (uint t = 0; t < ot; ++t)
		for (uint s = 0; s < os; ++s)
		{
			// Both triangles use the diagonal from (s, t) to (s + 1, t + 1) and turn the same way
			// round.
			const CTriangle a(at(s, t), at(s, t + 1), at(s + 1, t + 1));
			const CTriangle b(at(s, t), at(s + 1, t + 1), at(s + 1, t));
			for (const CTriangle* tri : {&a, &b})
				if (!splitBox || splitBox->intersect(tri->V0, tri->V1, tri->V2))
					faces.push_back(*tri);
		}
}

} // namespace

// Narrows down by bounding spheres, first zones and then patches, against the sphere around the
// box. With faceSplit the triangles are also tested against the box itself, but those that touch
// it are kept whole, not cut. Without it, faces well outside the box can be returned, because a
// patch that passes the sphere test gives all its faces.
void CLandscape::buildCollideFaces(const CAABBoxExt& bbox, std::vector<CTriangle>& faces, bool faceSplit)
{
	faces.clear();
	const CBSphere query(bbox.getCenter(), bbox.RadiusMax);
	for (auto& z : Zones)
	{
		const CZone& zone = *z.second;
		const CBSphere zoneSphere(zone.getZoneBB().getCenter(), zone.getZoneBB().RadiusMax);
		if (!zoneSphere.intersect(query))
			continue;
		for (sint i = 0; i < zone.getNumPatchs(); ++i)
			if (zone.getPatchSphere(uint(i)).intersect(query))
				appendPatchFaces(*zone.getPatch(i), faces, faceSplit ? &bbox : nullptr);
	}
}

void CLandscape::buildCollideFaces(sint zoneId, sint patch, std::vector<CTriangle>& faces)
{
	faces.clear();
	const CZone* zone = getZone(zoneId);
	if (!zone)
		return;
	vxassert(patch>=0);
	vxassert(patch<zone->getNumPatchs());
	if (patch < 0 || patch >= zone->getNumPatchs())
		return;
	appendPatchFaces(*zone->getPatch(patch), faces, nullptr);
}

void CLandscape::collectTessellationLeaves(std::vector<const CTessFace*>& leaves) const
{
	leaves.clear();
	for (const auto& z : Zones)
		for (sint i = 0; i < z.second->getNumPatchs(); ++i)
			z.second->getPatch(i)->appendTessellationLeaves(leaves);
}

// ---------------------------------------------------------------------------------------------
// Height field.

void CZBezierPatch::makeInteriors()
{
	// Each interior point completes a parallelogram from a corner and its two neighbouring
	// tangents: corner 10 with tangents 11 and 12 gives 13. Vertices and tangents must therefore
	// be set first.
	Interiors[0] = Tangents[7] + Tangents[0] - Vertices[0];
	Interiors[1] = Tangents[1] + Tangents[2] - Vertices[1];
	Interiors[2] = Tangents[3] + Tangents[4] - Vertices[2];
	Interiors[3] = Tangents[5] + Tangents[6] - Vertices[3];
}

// Evaluates a bicubic Bezier surface of heights. s runs from vertex 0 to vertex 3 and t from
// vertex 0 to vertex 1, which are x and y in the height field. The weights of each basis sum to 1,
// so a flat patch stays flat; at 0.5 they are 1/8, 3/8, 3/8 and 1/8.
float CZBezierPatch::eval(float s, float t) const
{
	const auto basis = [](float u, float b[4])
	{
		const float v = 1 - u;
		b[0] = v * v * v;
		b[1] = 3 * u * v * v;
		b[2] = 3 * u * u * v;
		b[3] = u * u * u;
	};
	float bs[4], bt[4];
	basis(s, bs);
	basis(t, bt);
	const float grid[4][4] = {{Vertices[0], Tangents[7], Tangents[6], Vertices[3]},
	                          {Tangents[0], Interiors[0], Interiors[3], Tangents[5]},
	                          {Tangents[1], Interiors[1], Interiors[2], Tangents[4]},
	                          {Vertices[1], Tangents[2], Tangents[3], Vertices[2]}};
	float r = 0;
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			r += bt[i] * bs[j] * grid[i][j];
	return r;
}

void CLandscape::buildHeightField(const CHeightMap& heightMap)
{
	const sint w = sint(heightMap.getWidth()), h = sint(heightMap.getHeight());
	// A patch needs two samples in each direction; a smaller map leaves the previous height field
	// in place.
	if (w <= 1 || h <= 1)
		return;
	CHeightField& hf = _HeightField;
	hf.OriginX = heightMap.OriginX;
	hf.OriginY = heightMap.OriginY;
	hf.SizeX = heightMap.SizeX;
	hf.SizeY = heightMap.SizeY;
	hf.OOSizeX = 1 / hf.SizeX;
	hf.OOSizeY = 1 / hf.SizeY;
	// Patches lie between samples, so a map of 5 by 3 samples makes 4 by 2 patches.
	hf.Width = w - 1;
	hf.Height = h - 1;
	hf.ZPatchs.assign(size_t(hf.Width) * size_t(hf.Height), CZBezierPatch());
	const auto z = [&](sint x, sint y) { return heightMap.getZ(uint32(x), uint32(y)); };
	const auto inside = [&](sint x, sint y) { return x >= 0 && x < w && y >= 0 && y < h; };
	// Tangent k: its vertex, the vertex it points to, the point beyond its vertex.
	static const sint Offsets[8][3][2] = {
	    {{0, 0}, {0, 1}, {0, -1}}, {{0, 1}, {0, 0}, {0, 2}},  {{0, 1}, {1, 1}, {-1, 1}}, {{1, 1}, {0, 1}, {2, 1}},
	    {{1, 1}, {1, 0}, {1, 2}},  {{1, 0}, {1, 1}, {1, -1}}, {{1, 0}, {0, 0}, {2, 0}},  {{0, 0}, {1, 0}, {-1, 0}}};
	for (sint y = 0; y < hf.Height; ++y)
		for (sint x = 0; x < hf.Width; ++x)
		{
			CZBezierPatch& p = hf.ZPatchs[size_t(x + y * hf.Width)];
			p.Vertices[0] = z(x, y);
			p.Vertices[1] = z(x, y + 1);
			p.Vertices[2] = z(x + 1, y + 1);
			p.Vertices[3] = z(x + 1, y);
			for (int k = 0; k < 8; ++k)
			{
				const sint x0 = x + Offsets[k][0][0], y0 = y + Offsets[k][0][1];
				const sint x1 = x + Offsets[k][1][0], y1 = y + Offsets[k][1][1];
				const sint x2 = x + Offsets[k][2][0], y2 = y + Offsets[k][2][1];
				const float z0 = z(x0, y0), d1 = z(x1, y1) - z0;
				// The slope averages the steps on both sides of the vertex, or takes the one inner
				// step at the map's edge. With heights 0 beyond, 2 at the vertex and 6 ahead, d is
				// (4 + 2) / 2 = 3 and the tangent is 2 + 3 / 3 = 3. The patch on the other side
				// finds the same slope with opposite sign, so the surface has no crease there.
				const float d = inside(x2, y2) ? (d1 - (z(x2, y2) - z0)) / 2 : d1;
				p.Tangents[k] = z0 + d / 3;
			}
			p.makeInteriors();
		}
}

CVector CLandscape::getHeightFieldOffset(float x, float y) const
{
	const CHeightField& hf = _HeightField;
	if (hf.ZPatchs.empty())
		return CVector(0, 0, 0);
	// With an origin of 100 and a spacing of 10, x = 125 gives 2.5: patch 2, evaluated at 0.5.
	// Positions outside the field, its upper edges included, get no offset.
	const float fx = (x - hf.OriginX) * hf.OOSizeX, fy = (y - hf.OriginY) * hf.OOSizeY;
	const float flx = std::floor(fx), fly = std::floor(fy);
	// Tested in floating point first: far or non-finite positions never reach the conversion.
	if (!(flx >= 0 && flx < float(hf.Width) && fly >= 0 && fly < float(hf.Height)))
		return CVector(0, 0, 0);
	const sint ix = sint(flx), iy = sint(fly);
	if (ix < 0 || ix >= hf.Width || iy < 0 || iy >= hf.Height)
		return CVector(0, 0, 0);
	return CVector(0, 0, hf.ZPatchs[size_t(ix + iy * hf.Width)].eval(fx - flx, fy - fly));
}

// ---------------------------------------------------------------------------------------------
// Vegetation.

void CLandscape::setVegetableEnabled(bool enable)
{
	_VegetationEnabled = enable;
	// The manager has to know the tiles' vegetation before the patches below create their blocks
	// from it.
	if (enable)
		TileBank.registerTileVegetableDescs(_Vegetables);
	for (auto& z : Zones)
		for (sint i = 0; i < z.second->getNumPatchs(); ++i)
		{
			CPatch* pa = z.second->getPatch(i);
			if (enable)
				pa->recreateAllVegetableBlocks();
			else
				pa->deleteAllVegetableBlocks();
		}
}

void CLandscape::loadVegetableTexture(const std::string& textureFileName)
{
	_Vegetables->loadTexture(textureFileName);
}

void CLandscape::setupVegetableLighting(const CRGBA& ambient, const CRGBA& diffuse, const CVector& directionalLight)
{
	_Vegetables->setDirectionalLight(ambient, diffuse, directionalLight);
}

void CLandscape::setVegetableWind(const CVector& windDir, float windFreq, float windPower, float windBendMin)
{
	_Vegetables->setWind(windDir, windFreq, windPower, windBendMin);
}

void CLandscape::setVegetableTime(double time)
{
	_Vegetables->setTime(time);
}

void CLandscape::setVegetableLightingTime(double time)
{
	_Vegetables->setUpdateLightingTime(time);
}

void CLandscape::setVegetableLightingFrequency(float freq)
{
	_Vegetables->setUpdateLightingFrequency(freq);
}

uint CLandscape::getVegetableFaceCount() const
{
	return _Vegetables->getNumFacesRendered();
}

void CLandscape::createVegetableBlendLayerModels(CScene* scene)
{
	_Vegetables->createVegetableBlendLayersModels(scene);
}

void CLandscape::setVegetableDensity(float density)
{
	// Rebuilding the vegetation of all loaded patches is costly, so an unchanged density ends
	// here.
	if (density == _Vegetables->getGlobalDensity())
		return;
	// Set before the rebuild, so that the recreated blocks pick up the new density.
	_Vegetables->setGlobalDensity(density);
	for (auto& z : Zones)
		for (sint i = 0; i < z.second->getNumPatchs(); ++i)
		{
			CPatch* pa = z.second->getPatch(i);
			pa->deleteAllVegetableBlocks();
			pa->recreateAllVegetableBlocks();
		}
}

float CLandscape::getVegetableDensity() const
{
	return _Vegetables->getGlobalDensity();
}

void CLandscape::colourTilesByVegetableState(const CRGBA colors[4])
{
	for (auto& z : Zones)
		z.second->colourTilesByVegetableState(colors);
}

// ---------------------------------------------------------------------------------------------
// Shadows.

sint32 CLandscape::addFaceToShadowReceiver(CTessFace* face)
{
	if (!face || !face->VBase || !face->VLeft || !face->VRight)
		return -1;
	// The returned number has three ranges: 0 and above is a triangle in the receiver, -1 means
	// the face has none, and below -1 is a stamp for a face waiting until the receiver is built.
	// Stamps count downwards, so they also record the order of arrival.
	if (!_ShadowReceiverBuilt)
		return _NextShadowStamp--;
	const CTriangle tri(face->VBase->EndPos, face->VLeft->EndPos, face->VRight->EndPos);
	const uint32 id = _ShadowReceiver.insertTriangle(tri);
	return id == CShadowPolyReceiver::NoTriangle ? -1 : sint32(id);
}

void CLandscape::removeFaceFromShadowReceiver(sint32 id)
{
	// Stamped faces have no triangle to remove. One that disappears before the build is simply not
	// found among the leaves later.
	if (id >= 0)
		_ShadowReceiver.removeTriangle(uint32(id));
}

// Finds the waiting faces by walking the current leaves, so no separate list has to be kept up to
// date. Stamps fall with time, so sorting from high to low puts the oldest first: -2, then -3,
// then -4.
std::vector<CTessFace*> CLandscape::stampedShadowFaces() const
{
	std::vector<const CTessFace*> leaves;
	collectTessellationLeaves(leaves);
	std::vector<CTessFace*> faces;
	faces.reserve(leaves.size());
	for (const CTessFace* f : leaves)
		if (f->ShadowMapTriId < -1)
			faces.push_back(const_cast<CTessFace*>(f));
	std::sort(faces.begin(), faces.end(),
	          [](const CTessFace* a, const CTessFace* b) { return a->ShadowMapTriId > b->ShadowMapTriId; });
	return faces;
}

// Puts off filling the receiver until a shadow or a collision query first needs it. Afterwards new
// faces are inserted directly by addFaceToShadowReceiver.
void CLandscape::buildShadowReceiver() const
{
	if (_ShadowReceiverBuilt)
		return;
	// Set before the loop, because addFaceToShadowReceiver would otherwise hand out new stamps
	// instead of inserting triangles.
	_ShadowReceiverBuilt = true;
	CLandscape& self = const_cast<CLandscape&>(*this);
	for (CTessFace* f : stampedShadowFaces())
		f->ShadowMapTriId = self.addFaceToShadowReceiver(f);
}

// Closes the gaps left by vanished faces while keeping their order: stamps -5, -9 and -12 become
// -2, -3 and -4, and the next face gets -5.
void CLandscape::renumberShadowStamps()
{
	_NextShadowStamp = -2;
	for (CTessFace* f : stampedShadowFaces())
		f->ShadowMapTriId = _NextShadowStamp--;
}

void CLandscape::renderReceivedShadow(IDriver* drv, CShadowMap* shadowMap, const CVector& casterPos,
                                      const CMaterial& shadowMat, const CVector& pzb)
{
	if (!drv || !shadowMap)
		return;
	buildShadowReceiver();
	// The caller's material is altered just for this draw; its former bias is put back below, so
	// later uses see no change.
	CMaterial& mat = const_cast<CMaterial&>(shadowMat);
	const float bias = mat.getZBias();
	mat.setZBias(-0.02f);
	_ShadowReceiver.renderShadow(drv, mat, shadowMap, casterPos, -pzb);
	mat.setZBias(bias);
}

// The first call may have to build the receiver and then takes longer. Mode 2 selects the cone and
// 1 the other shape with a radius; the ray query below uses 0 with no radius.
float CLandscape::getShadowReceiverCollision(const CVector& start, const CVector& end, float radius, bool cone)
{
	buildShadowReceiver();
	return _ShadowReceiver.computeCameraCollision(start, end, cone ? 2 : 1, radius);
}

float CLandscape::getShadowReceiverRayCollision(const CVector& start, const CVector& end)
{
	buildShadowReceiver();
	return _ShadowReceiver.computeCameraCollision(start, end, 0, 0.f);
}

} // namespace VX3D
