// The instance lighter's point lights, and the walk over the surface cells that its passes share.
#include <algorithm>
#include <cmath>

#include "vyx/3d/ig_surface_light_build.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// The byte naming a light: 255 for none, and for every light from the 256th on.
uint8 lightByte(const CInstanceLighter::CPointLightRT* light)
{
	// The index is compared before the cast, so 256 becomes 255 here and does not wrap round to 0,
	// the byte of the first light.
	return light && light->OutputIndex < 255 ? uint8(light->OutputIndex) : uint8(0xFF);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Point lights

CInstanceLighter::CPointLightRT::CPointLightRT(const CPointLightNamed& light) : PointLight(light)
{
	// Factor that turns a distance within the attenuation zone into 0..1: with begin 10 and end 20
	// it is 0.1. When the end does not lie beyond the begin, the huge factor makes the clamp in
	// CLightInfluenceOrder act as a step, and nothing is divided by zero.
	const float range = light.getAttenuationEnd() - light.getAttenuationBegin();
	InvAttenuationRange = range > 0 ? 1.f / range : 1e10f;
	BSphere = CBSphere(light.getPosition(), light.getAttenuationEnd());
}

bool CInstanceLighter::CPointLightRT::isAmbient() const
{
	return PointLight.getType() == CPointLight::AmbientLight;
}

// Tells whether the light reaches the point, with the triangle tests last: sphere, type and spot
// attenuation come first. The grid keeps its selection cursor inside the light, so two callers
// must not query the same light at once.
bool CInstanceLighter::CPointLightRT::isLitAt(const CVector& point, sint32 instanceIndex)
{
	// Squared lengths are compared, which saves a square root; a point exactly on the sphere still
	// passes.
	if ((point - BSphere.Center).sqrnorm() > BSphere.Radius * BSphere.Radius)
		return false;
	// Ambient lights do not compete for the two light slots; computeLights picks them by depth
	// instead.
	if (isAmbient())
		return false;
	if (PointLight.getType() == CPointLight::SpotLight && PointLight.computeLinearAttenuation(point) == 0.f)
		return false;
	const CVector& from = PointLight.getPosition();
	for (OccluderGrid.select(point); !OccluderGrid.isEndSel(); OccluderGrid.nextSel())
	{
		const CTriangle* t = OccluderGrid.getSel();
		// An instance does not shadow itself. Owner -1, used for surface cells, skips no triangle.
		if (instanceIndex >= 0 && t->OwnerInstance == instanceIndex)
			continue;
		CVector hit;
		if (t->Triangle.intersect(from, point, hit, t->Plane))
			return false;
	}
	return true;
}

// Sorts the stronger light first: the factor is 1 up to the attenuation begin and falls to 0 at
// the end. With begin 10 and end 20, distances 12 and 15 give 0.8 and 0.5. Equal factors, as for
// two lights at full strength, are decided by the nearer centre.
bool CInstanceLighter::CLightInfluenceOrder::operator()(const CPointLightRT* a, const CPointLightRT* b) const
{
	const float da = (a->BSphere.Center - Point).norm();
	const float db = (b->BSphere.Center - Point).norm();
	const float fa = std::clamp((a->PointLight.getAttenuationEnd() - da) * a->InvAttenuationRange, 0.f, 1.f);
	const float fb = std::clamp((b->PointLight.getAttenuationEnd() - db) * b->InvAttenuationRange, 0.f, 1.f);
	if (fa != fb)
		return fa > fb;
	return da < db;
}

// Lights must be added before buildPointLightGrids runs: a later one would be in no grid, and the
// grid keeps the addresses of the elements in _PointLights.
void CInstanceLighter::addPointLight(const CPointLightNamed& light, const char* /* groupName */)
{
	_PointLights.emplace_back(light);
}

// Prepares what computeLights reads: one grid that finds the lights around a point, and for each
// light a grid of the triangles that may block it. The light grids keep pointers into obstacles,
// so that vector must stay alive and unchanged until processIGPointLightRT is done.
void CInstanceLighter::buildPointLightGrids(uint32 gridSize, float cellSize, const std::vector<CTriangle>& obstacles,
                                            bool castShadows)
{
	_PointLightQuadGrid.create(gridSize, cellSize);
	const CVector one(1, 1, 1);
	// Each light goes in with the box around its sphere; isLitAt later rejects points in the
	// corners of the box.
	for (CPointLightRT& pl : _PointLights)
		_PointLightQuadGrid.insert(pl.BSphere.Center - one * pl.BSphere.Radius,
		                           pl.BSphere.Center + one * pl.BSphere.Radius, &pl);

	const uint32 n = uint32(_PointLights.size());
	if (!castShadows)
	{
		for (uint32 i = 0; i < n; ++i)
		{
			progress("Compute Influences of PointLights 1/2", float(i) / float(n));
			CPointLightRT& pl = _PointLights[i];
			// Without shadows the grid is still created and compiled, but left empty: isLitAt
			// walks it in either case and then finds nothing in the way.
			pl.OccluderGrid.create(pl.PointLight.getPosition(), 4);
			pl.OccluderGrid.compile();
			pl.UseCount = 0;
		}
		return;
	}

	CQuadGrid<const CTriangle*> obstacleGrid(16);
	obstacleGrid.create(gridSize, cellSize);
	for (const CTriangle& o : obstacles)
	{
		CAABBox box;
		box.setCenter(o.Triangle.V0);
		box.setHalfSize(CVector::Zero);
		box.extend(o.Triangle.V1);
		box.extend(o.Triangle.V2);
		obstacleGrid.insert(box.getMin(), box.getMax(), &o);
	}
	for (uint32 i = 0; i < n; ++i)
	{
		progress("Compute Influences of PointLights 1/2", float(i) / float(n));
		CPointLightRT& pl = _PointLights[i];
		pl.OccluderGrid.create(pl.PointLight.getPosition(), 16);
		// An ambient light keeps an empty grid, as isLitAt turns it down before looking at
		// triangles.
		if (!pl.isAmbient())
		{
			const CVector r = one * pl.BSphere.Radius;
			obstacleGrid.select(pl.PointLight.getPosition() - r, pl.PointLight.getPosition() + r);
			for (auto it = obstacleGrid.begin(); it != obstacleGrid.end(); ++it)
				pl.OccluderGrid.insert((*it)->Triangle, *it);
		}
		pl.OccluderGrid.compile();
		pl.UseCount = 0;
	}
}

// Picks the two strongest lights that reach the point and the ambient light that holds it deepest,
// and counts each pick in UseCount. Lights that reach the point but lose out are not counted, so
// they may be left out of the final list. Unfilled slots become null.
void CInstanceLighter::computeLights(const CVector& point, sint32 owner, CPointLightRT* lights[2],
                                     CPointLightRT*& ambient)
{
	std::vector<CPointLightRT*> candidates;
	ambient = nullptr;
	float best = 0;
	_PointLightQuadGrid.select(point, point);
	for (auto it = _PointLightQuadGrid.begin(); it != _PointLightQuadGrid.end(); ++it)
	{
		CPointLightRT* pl = *it;
		if (pl->isLitAt(point, owner))
			candidates.push_back(pl);
		if (pl->isAmbient())
		{
			// Depth is how far the point lies inside the sphere: radius 10 at distance 4 gives 6
			// and beats radius 30 at distance 27, which gives 3. On or outside the sphere the
			// light is not taken.
			const float depth = pl->BSphere.Radius - (pl->BSphere.Center - point).norm();
			if (depth > 0 && depth > best)
			{
				best = depth;
				ambient = pl;
			}
		}
	}
	if (ambient)
		++ambient->UseCount;
	std::sort(candidates.begin(), candidates.end(), CLightInfluenceOrder(point));
	for (uint32 k = 0; k < 2; ++k)
	{
		lights[k] = k < candidates.size() ? candidates[k] : nullptr;
		if (lights[k])
			++lights[k]->UseCount;
	}
}

// A light's number is known only after the uses are counted, so the samples first receive light
// pointers, then the used lights are numbered, and last the pointers become bytes in the instances
// and surface cells. buildPointLightGrids must have run before.
void CInstanceLighter::processIGPointLightRT(std::vector<CPointLightNamed>& pointLights)
{
	pointLights.clear();
	pointLights.reserve(1024);
	const uint32 numInstances = uint32(_Instances.size());
	for (uint32 i = 0; i < numInstances; ++i)
	{
		if (!_Instances[i].HasStaticLight)
			continue;
		_CurrentInstanceComputed = sint32(i);
		progress("Compute Influences of PointLights 2/2", float(i) / float(numInstances));
		CInstanceSamples& s = _InstanceSamples[i];
		computeLights(s.Centre, sint32(i), s.Lights, s.AmbientLight);
	}
	if (_IGSurfaceLightBuild)
	{
		_CurrentInstanceComputed = -1;
		for (beginCell(); !isEndCell(); nextCell())
		{
			reportCellProgress("Compute PointLights on Surfaces");
			CIGSurfaceSampleCell& cell = getCurrentCellInfo();
			if (cell.OnSurface)
				computeLights(cell.Centre, -1, cell.Lights, cell.AmbientLight);
		}
	}

	uint32 index = 0;
	for (CPointLightRT& pl : _PointLights)
	{
		// Unused lights take no number: with use counts 3, 0 and 5 the first light gets 0 and the
		// third gets 1, which are their places in pointLights.
		if (pl.UseCount == 0)
			continue;
		if (index > 255)
			vxwarning("ERROR: Too many Static Point Lights influence the IG!!");
		else
			pointLights.push_back(pl.PointLight);
		// Numbering goes on for lights left out of the list, so lightByte writes them as none
		// instead of naming another light.
		pl.OutputIndex = index++;
	}

	auto write = [](uint8 ids[2], uint8& ambientId, CPointLightRT* const lights[2], const CPointLightRT* ambient)
	{
		ids[0] = lightByte(lights[0]);
		ids[1] = lightByte(lights[1]);
		// Keeps a light in the first slot if there is one: 255 and 4 become 4 and 255.
		if (ids[0] == 0xFF)
			std::swap(ids[0], ids[1]);
		ambientId = lightByte(ambient);
	};
	for (uint32 i = 0; i < numInstances; ++i)
	{
		CInstanceGroup::CInstance& inst = _Instances[i];
		if (inst.HasStaticLight)
			write(inst.Light, inst.LocalAmbientId, _InstanceSamples[i].Lights, _InstanceSamples[i].AmbientLight);
	}
	if (_IGSurfaceLightBuild)
		for (beginCell(); !isEndCell(); nextCell())
		{
			const CIGSurfaceSampleCell& cell = getCurrentCellInfo();
			if (!cell.OnSurface)
				continue;
			CSurfaceLightGrid::CCellCorner& corner = getCurrentCell();
			write(corner.LightIds, corner.AmbientLightId, cell.Lights, cell.AmbientLight);
		}
}

// Fills cells off the surface from the surface cells around them. It copies light bytes, so it
// belongs after processIGPointLightRT. OnSurface stays false on a filled cell, so the fill reaches
// one cell outwards and does not depend on the order of the walk.
void CInstanceLighter::dilateSurfaceCells()
{
	for (beginCell(); !isEndCell(); nextCell())
	{
		reportCellProgress("Dilate Surfaces grids");
		CIGSurfaceSampleCell& cell = getCurrentCellInfo();
		if (cell.OnSurface)
			continue;
		CSurfaceLightGrid::CCellCorner& corner = getCurrentCell();
		uint32 sum = 0, count = 0;
		for (sint32 ynb = -1; ynb <= 1; ++ynb)
			for (sint32 xnb = -1; xnb <= 1; ++xnb)
			{
				if ((xnb == 0 && ynb == 0) || !isCurrentNeighborCellInSurface(xnb, ynb))
					continue;
				const CSurfaceLightGrid::CCellCorner& nb = getCurrentNeighborCell(xnb, ynb);
				// Light bytes and height come from the last neighbour found, as each overwrites
				// the one before. The sun factor is averaged instead: 100 and 101 give 100.
				corner.LightIds[0] = nb.LightIds[0];
				corner.LightIds[1] = nb.LightIds[1];
				corner.AmbientLightId = nb.AmbientLightId;
				cell.Centre.z = getCurrentNeighborCellInfo(xnb, ynb).Centre.z;
				sum += nb.SunFactor;
				++count;
			}
		if (count)
		{
			corner.SunFactor = uint8(sum / count);
			cell.SunContribution = corner.SunFactor;
			cell.Dilated = true;
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Cell walk

bool CInstanceLighter::checkRetrieverInfo() const
{
	const bool found = _IGSurfaceLightBuild->RetrieverGridMap.count(sint32(_ItRetriever->first)) != 0;
	vxassertmsg(found, ("_ItRetrieverInfo != _IGSurfaceLightBuild->RetrieverGridMap.end()"));
	return found;
}

CSurfaceLightGrid& CInstanceLighter::currentGrid()
{
	return _ItRetriever->second.PerSurface[_ItCurrentGrid];
}

// The build keeps its sample cells under the same retriever, grid and cell numbers as the light
// grids, so both must have the same layout; at() throws where a number is missing.
CIGSurfaceSampleCell& CInstanceLighter::currentSampleCell(uint32 index)
{
	return _IGSurfaceLightBuild->RetrieverGridMap.at(sint32(_ItRetriever->first))
	    .Grids.at(_ItCurrentGrid)
	    .Cells.at(index);
}

// Moves on to the first grid that has cells, starting with the current one, or raises _IsEndCell.
// It leaves _ItCurrentCell alone, so callers set that to 0 first.
void CInstanceLighter::skipEmptyGrids()
{
	while (!_IsEndCell)
	{
		if (_ItCurrentGrid < _ItRetriever->second.PerSurface.size())
		{
			if (!currentGrid().Cells.empty())
				return;
			++_ItCurrentGrid;
			continue;
		}
		_ItCurrentGrid = 0;
		++_ItRetriever;
		// A retriever the build lacks is not walked.
		while (_ItRetriever != _IGRetrieverGridMap.end() && !checkRetrieverInfo())
			++_ItRetriever;
		if (_ItRetriever == _IGRetrieverGridMap.end())
			_IsEndCell = true;
	}
}

// The end flag is raised first, so an early return leaves a walk that is already over. The cursor
// belongs to the lighter itself, so one walk cannot be nested in another.
void CInstanceLighter::beginCell()
{
	_IsEndCell = true;
	if (!_IGSurfaceLightBuild || _IGRetrieverGridMap.empty())
		return;
	_ItRetriever = _IGRetrieverGridMap.begin();
	while (_ItRetriever != _IGRetrieverGridMap.end() && !checkRetrieverInfo())
		++_ItRetriever;
	if (_ItRetriever == _IGRetrieverGridMap.end())
		return;
	_ItCurrentGrid = 0;
	_ItCurrentCell = 0;
	_ItCellsDone = 0;
	_LastCellProgress = 0;
	_IsEndCell = false;
	skipEmptyGrids();
}

void CInstanceLighter::nextCell()
{
	vxassertmsg(!isEndCell(), ("!isEndCell()"));
	if (isEndCell())
		return;
	++_ItCurrentCell;
	++_ItCellsDone;
	if (_ItCurrentCell >= currentGrid().Cells.size())
	{
		_ItCurrentCell = 0;
		++_ItCurrentGrid;
		skipEmptyGrids();
	}
}

CSurfaceLightGrid::CCellCorner& CInstanceLighter::getCurrentCell()
{
	vxassertmsg(!isEndCell(), ("!isEndCell()"));
	return currentGrid().Cells[_ItCurrentCell];
}

CIGSurfaceSampleCell& CInstanceLighter::getCurrentCellInfo()
{
	vxassertmsg(!isEndCell(), ("!isEndCell()"));
	return currentSampleCell(_ItCurrentCell);
}

// Cells are stored row by row. In a grid 4 wide and 3 high, cell 7 is x 3, y 1: offset (-1, 1)
// gives index 10, while (1, 0) is refused, since 8 would be the start of the next row.
bool CInstanceLighter::neighbourIndex(sint32 xnb, sint32 ynb, uint32& index)
{
	const CSurfaceLightGrid& grid = currentGrid();
	const sint32 w = sint32(grid.Width), h = sint32(grid.Height);
	if (w <= 0)
		return false;
	const sint32 x = sint32(_ItCurrentCell) % w + xnb;
	const sint32 y = sint32(_ItCurrentCell) / w + ynb;
	if (x < 0 || x >= w || y < 0 || y >= h)
		return false;
	index = uint32(x + y * w);
	return index < grid.Cells.size();
}

bool CInstanceLighter::isCurrentNeighborCellInSurface(sint32 xnb, sint32 ynb)
{
	vxassertmsg(!isEndCell(), ("!isEndCell()"));
	uint32 index = 0;
	return !isEndCell() && neighbourIndex(xnb, ynb, index) && currentSampleCell(index).OnSurface;
}

// Callers ask isCurrentNeighborCellInSurface first, as dilateSurfaceCells does; the result of
// neighbourIndex is not looked at here.
CSurfaceLightGrid::CCellCorner& CInstanceLighter::getCurrentNeighborCell(sint32 xnb, sint32 ynb)
{
	vxassertmsg(isCurrentNeighborCellInSurface(xnb, ynb), ("isCurrentNeighborCellInSurface(xnb, ynb)"));
	uint32 index = _ItCurrentCell;
	neighbourIndex(xnb, ynb, index);
	return currentGrid().Cells[index];
}

CIGSurfaceSampleCell& CInstanceLighter::getCurrentNeighborCellInfo(sint32 xnb, sint32 ynb)
{
	vxassertmsg(isCurrentNeighborCellInSurface(xnb, ynb), ("isCurrentNeighborCellInSurface(xnb, ynb)"));
	uint32 index = _ItCurrentCell;
	neighbourIndex(xnb, ynb, index);
	return currentSampleCell(index);
}

// Passes progress on in steps of more than 5 percent: with 1000 cells the first report comes at 51
// done. A total of zero reports nothing.
void CInstanceLighter::reportCellProgress(const char* message)
{
	const float f = _TotalCellNumber ? float(_ItCellsDone) / float(_TotalCellNumber) : 0.f;
	if (f > _LastCellProgress + 0.05f)
	{
		progress(message, f);
		_LastCellProgress = f;
	}
}

} // namespace VX3D
