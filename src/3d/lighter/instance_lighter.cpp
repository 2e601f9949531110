/*
 * Computes the static lighting of an instance group and, when surface grids are given, of their
 * cells. light copies the group's contents into members, places sun samples for each instance,
 * then runs the sun pass, the point light pass and the dilation before building the output group.
 * The passes share the instance list, the samples and a cell cursor held in members, so their
 * order matters. Sun visibility comes from the landscape where it has an answer, and otherwise
 * from segment tests against obstacle triangles. lightIgSimple is the short way in: it gathers
 * obstacles and lights from the input group itself.
 */
#include "vyx/3d/instance_lighter.h"

#include <algorithm>
#include <memory>

#include "vyx/3d/cluster.h"
#include "vyx/3d/ig_surface_light_build.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_multi_lod.h"
#include "vyx/3d/ray_mesh.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/visual_collision_entity.h"
#include "vyx/3d/visual_collision_manager.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

// ---------------------------------------------------------------------------------------------
// Set-up

CInstanceLighter::CInstanceLighter() : _PointLightQuadGrid(16) {}

CInstanceLighter::~CInstanceLighter() = default;

void CInstanceLighter::progress(const char* /* message */, float /* progress */) {}

// Used both for the sun samples and for the obstacle triangles, so that the two end up in the same
// world space.
CMatrix CInstanceLighter::instanceMatrix(const CInstanceGroup::CInstance& instance)
{
	CMatrix m;
	m.identity();
	m.setPos(instance.Position);
	m.setRotFromQuat(instance.Rotation);
	m.scaleByVector(instance.Scale);
	return m;
}

bool CInstanceLighter::isPacsPrimName(const std::string& shapeName)
{
	return toLower(CFile::getExtension(shapeName)) == "pacs_prim";
}

// Where the assertion does not stop the program, the count drops to the nearest supported one
// below: 5 becomes 4, 100 becomes 16 and 1 becomes 0. localSamples has a case for each result.
uint32 CInstanceLighter::checkOverSampling(uint32 overSampling)
{
	vxassertmsg(overSampling == 0 || overSampling == 2 || overSampling == 4 || overSampling == 8 || overSampling == 16,
	            ("lightDesc.OverSampling==0 || lightDesc.OverSampling==2 || lightDesc.OverSampling==4 || "
	             "lightDesc.OverSampling==8 || lightDesc.OverSampling==16"));
	for (uint32 n : {16u, 8u, 4u, 2u})
		if (overSampling >= n)
			return n;
	return 0;
}

// ---------------------------------------------------------------------------------------------
// Shapes

CInstanceLighter::CShapeCache::~CShapeCache()
{
	// Only shapes loaded here are deleted. Preloaded ones belong to the caller, and pointers to
	// loaded shapes must not outlive the cache.
	for (auto& entry : _Loaded)
		delete entry.second;
}

// Tries the preloaded shapes under the exact name first, then the shapes already loaded, then the
// file. Returns null on failure, and since failures are not remembered, the next request tries the
// file again.
IShape* CInstanceLighter::CShapeCache::find(const std::string& shapeName)
{
	auto pre = _Preloaded.find(shapeName);
	if (pre != _Preloaded.end())
		return pre->second;
	std::string name = shapeName;
	// The extension is added before the lookup, and the resolved name is the cache key, so "a" and
	// "a.shape" share one loaded shape.
	if (name.find('.') == std::string::npos)
		name += ".shape";
	const std::string found = CPath::lookup(name, false, false);
	if (!found.empty())
		name = found;
	auto loaded = _Loaded.find(name);
	if (loaded != _Loaded.end())
		return loaded->second;

	IShape* shape = nullptr;
	CIFile f;
	if (!shapeName.empty() && f.open(name))
	{
		try
		{
			CShapeStream stream;
			stream.serial(f);
			shape = stream.getShapePointer();
		}
		catch (const Exception& e)
		{
			vxwarning("%s: %s", name.c_str(), e.what());
		}
	}
	if (!shape)
	{
		vxwarning("WARNING can't load shape %s\n", shapeName.c_str());
		return nullptr;
	}
	_Loaded[name] = shape;
	return shape;
}

// Appends the shape's triangles in world space, tagged with their owner so that an instance can be
// kept from shadowing itself. Other kinds of shape add nothing. The planes are left for light to
// fill in.
void CInstanceLighter::addShapeTriangles(const IShape* shape, const CMatrix& worldMatrix,
                                         std::vector<CTriangle>& triangles, sint32 instanceId)
{
	std::vector<VXMISC::CTriangle> local;
	if (const CMesh* mesh = dynamic_cast<const CMesh*>(shape))
		appendGeomTriangles(mesh->getMeshGeom(), local);
	else if (const CMeshMRM* mrm = dynamic_cast<const CMeshMRM*>(shape))
		appendGeomTriangles(mrm->getMeshGeom(), local);
	else if (const CMeshMultiLod* multiLod = dynamic_cast<const CMeshMultiLod*>(shape))
	{
		// Only the mesh in slot 0 casts shadows; the other slots are ignored.
		const IMeshGeom* geom = multiLod->getNumSlotMesh() != 0 ? multiLod->getMeshGeom(0) : nullptr;
		if (const CMeshGeom* plain = dynamic_cast<const CMeshGeom*>(geom))
			appendGeomTriangles(*plain, local);
		else if (const CMeshMRMGeom* mrmGeom = dynamic_cast<const CMeshMRMGeom*>(geom))
			appendGeomTriangles(*mrmGeom, local);
	}
	triangles.reserve(triangles.size() + local.size());
	for (const VXMISC::CTriangle& t : local)
		triangles.emplace_back(
		    VXMISC::CTriangle(worldMatrix.mulPoint(t.V0), worldMatrix.mulPoint(t.V1), worldMatrix.mulPoint(t.V2)),
		    instanceId);
}

// ---------------------------------------------------------------------------------------------
// Lighting

namespace
{

// The local sun samples of a box of centre c, a quarter of whose size is q.
uint32 localSamples(uint32 overSampling, const CVector& c, const CVector& q, CVector samples[])
{
	// The counts returned here must match the max(1, OverSampling) used in computeSunContribution,
	// which reads that many samples.
	switch (overSampling)
	{
		case 2:
			samples[0] = c + CVector(0, 0, q.z);
			samples[1] = c - CVector(0, 0, q.z);
			return 2;
		case 4:
			// Four of the eight corners of the inner box, chosen so that no two share an edge;
			// each face of that box still has two.
			samples[0] = c + CVector(-q.x, -q.y, -q.z);
			samples[1] = c + CVector(q.x, -q.y, q.z);
			samples[2] = c + CVector(-q.x, q.y, q.z);
			samples[3] = c + CVector(q.x, q.y, -q.z);
			return 4;
		case 8:
		case 16:
		{
			// The bits of k pick the signs: k = 5 gives +x, -y, +z.
			for (uint32 k = 0; k < 8; ++k)
				samples[k] = c + CVector((k & 1) ? q.x : -q.x, (k & 2) ? q.y : -q.y, (k & 4) ? q.z : -q.z);
			if (overSampling == 8)
				return 8;
			// Splits each of the eight samples in two along the diagonal. With a half size of 4, q
			// is 2 and e is 1, so an offset of 2 becomes 1 and 3, both inside the box. The upper
			// half is written first because it needs samples[k] before it is moved.
			const CVector e = q * 0.5f;
			for (uint32 k = 0; k < 8; ++k)
			{
				samples[8 + k] = samples[k] + e;
				samples[k] = samples[k] - e;
			}
			return 16;
		}
		default:
			samples[0] = c;
			return 1;
	}
}

// A quad grid of obstacles in the sun's space, and the segment test towards the sun.
class CSunShadowGrid
{
public:
	// The grid keeps pointers into obstacles, so the vector must not be resized or destroyed while
	// this object is in use.
	CSunShadowGrid(const CVector& sunDirection, uint32 gridSize, float cellSize,
	               std::vector<CInstanceLighter::CTriangle>& obstacles)
	    : _Grid(16), _Direction(sunDirection.normed())
	{
		// The helper axis must not be parallel to the sun direction, or the cross product would
		// vanish; y replaces x when the direction is nearly along x.
		const CVector a = std::fabs(_Direction.x) > 0.99f ? CVector(0, 1, 0) : CVector(1, 0, 0);
		// With k pointing towards the sun, every sun ray runs along the grid's third axis and
		// stays in one column of cells.
		const CVector k = -_Direction;
		const CVector j = (k ^ a).normed();
		const CVector i = (j ^ k).normed();
		CMatrix basis;
		basis.setRot(i, j, k, true);
		const CMatrix toLight = basis.inverted();
		_Grid.changeBase(toLight);
		_Grid.create(gridSize, cellSize);
		for (CInstanceLighter::CTriangle& o : obstacles)
		{
			// The box is measured in the sun's space, where it fits the grid cells, but its
			// corners are handed over in world space, like the point in shadowed.
			CAABBox box;
			box.setCenter(toLight.mulPoint(o.Triangle.V0));
			box.setHalfSize(CVector::Zero);
			box.extend(toLight.mulPoint(o.Triangle.V1));
			box.extend(toLight.mulPoint(o.Triangle.V2));
			_Grid.insert(basis.mulPoint(box.getMin()), basis.mulPoint(box.getMax()), &o);
		}
	}

	// True when a triangle not owned by skipOwner (-1: none skipped) hides the sample.
	bool shadowed(const CVector& sample, sint32 skipOwner)
	{
		// The segment starts 1000 units towards the sun, so an obstacle farther away than that
		// casts no shadow. Start and sample lie in the same column, which is why selecting at
		// start alone is enough.
		const CVector start = sample - _Direction * 1000.f;
		_Grid.select(start, start);
		for (auto it = _Grid.begin(); it != _Grid.end(); ++it)
		{
			const CInstanceLighter::CTriangle* t = *it;
			if (skipOwner >= 0 && t->OwnerInstance == skipOwner)
				continue;
			CVector hit;
			// The plane is read here, so light must have filled it in for every obstacle
			// beforehand.
			if (t->Triangle.intersect(start, sample, hit, t->Plane))
				return true;
		}
		return false;
	}

	// 255 times the share of the samples the sun reaches.
	uint8 contribution(const CVector* samples, uint32 count, sint32 skipOwner)
	{
		// With 4 samples and 1 of them hidden, 1020 - 255 = 765, and 765 / 4 gives 191. count must
		// be at least 1.
		uint32 total = 255 * count;
		for (uint32 s = 0; s < count; ++s)
			if (shadowed(samples[s], skipOwner))
				total -= 255;
		return uint8(total / count);
	}

private:
	CQuadGrid<const CInstanceLighter::CTriangle*> _Grid;
	CVector _Direction;
};

} // namespace

// Lights igIn into igOut. The planes of obstacles are overwritten, and the owner of each obstacle
// must be an instance index in igIn's order, or -1. Point lights have to be added to the lighter
// before this call.
void CInstanceLighter::light(const CInstanceGroup& igIn, CInstanceGroup& igOut, const CLightDesc& lightDescIn,
                             std::vector<CTriangle>& obstacles, CLandscape* landscape,
                             CIGSurfaceLightBuild* igSurfaceLightBuild)
{
	CLightDesc lightDesc = lightDescIn;
	lightDesc.OverSampling = checkOverSampling(lightDesc.OverSampling);

	// Written as a negation so that a NaN cell size is refused too. The rest of the run then goes
	// on as if no surfaces had been given.
	if (igSurfaceLightBuild && !(igSurfaceLightBuild->CellSize > 0))
	{
		vxwarning("Surface lighting: cell size %g is not above 0, the surfaces get no light grids",
		          double(igSurfaceLightBuild->CellSize));
		igSurfaceLightBuild = nullptr;
	}
	_IGSurfaceLightBuild = igSurfaceLightBuild;
	_IGRetrieverGridMap.clear();
	_TotalCellNumber = 0;
	if (_IGSurfaceLightBuild)
	{
		for (const auto& entry : _IGSurfaceLightBuild->RetrieverGridMap)
		{
			if (entry.second.Grids.empty())
				continue;
			std::vector<CSurfaceLightGrid>& dest = _IGRetrieverGridMap[uint32(entry.first)].PerSurface;
			// Every surface gets its slot, even one without cells, so that surface indices stay
			// the same in input and output.
			dest.resize(entry.second.Grids.size());
			for (size_t g = 0; g < dest.size(); ++g)
			{
				const CIGSurfaceLightBuild::CSampleGrid& src = entry.second.Grids[g];
				CSurfaceLightGrid& surfDst = dest[g];
				surfDst.Origin = CVector2f(src.OriginX, src.OriginY);
				surfDst.Width = src.Width;
				surfDst.Height = src.Height;
				// A surface left without a light grid (too large for its cells) keeps none.
				if (src.Cells.empty())
					continue;
				surfDst.Cells.assign(src.Cells.size(), CSurfaceLightGrid::CCellCorner());
				for (CSurfaceLightGrid::CCellCorner& c : surfDst.Cells)
				{
					// Starting values for cells that later passes do not reach: no sun, and 0xFF
					// for no light.
					c.SunFactor = 0;
					c.LightIds[0] = c.LightIds[1] = 0xFF;
					c.AmbientLightId = 0xFF;
				}
				vxassertmsg(surfDst.Cells.size() == size_t(surfDst.Width) * surfDst.Height,
				            ("surfDst.Cells.size() == surfDst.Width*surfDst.Height"));
				vxassertmsg(surfDst.Width >= 2, ("surfDst.Width>= 2"));
				vxassertmsg(surfDst.Height >= 2, ("surfDst.Height>= 2"));
				_TotalCellNumber += uint32(surfDst.Cells.size());
			}
		}
	}
	_IsEndCell = true;

	CVector globalPos;
	std::vector<CCluster*> clusters;
	std::vector<CPortal> portals;
	std::vector<CPointLightNamed> pointLights;
	igIn.extractContents(globalPos, _Instances, clusters, portals, pointLights);
	// Takes ownership of the extracted clusters. The raw pointers in clusters stay valid for
	// igOut.build, and the clusters are released when light returns.
	std::vector<std::unique_ptr<CCluster>> ownedClusters(clusters.begin(), clusters.end());
	_InstanceSamples.assign(_Instances.size(), CInstanceSamples());

	{
		CShapeCache shapes(lightDesc.PreloadedShapes);
		for (size_t i = 0; i < _Instances.size(); ++i)
		{
			CInstanceGroup::CInstance& inst = _Instances[i];
			if (inst.NoStaticLightPrecompute)
			{
				inst.HasStaticLight = false;
				continue;
			}
			inst.HasStaticLight = true;

			const IShape* shape = nullptr;
			if (isPacsPrimName(inst.ShapeName))
				// Lit as a point at its position.
				vxwarning("EXPORT BUG: Can't read %s (not a shape), should not be part of .ig!",
				          inst.ShapeName.c_str());
			else
				shape = shapes.find(inst.ShapeName);

			const CMeshBase* mesh = dynamic_cast<const CMeshBase*>(shape);
			// A mesh that cannot be lit is also marked as not precomputed, and that mark goes into
			// the output group with the instance.
			if (mesh && !mesh->isLightable())
			{
				inst.NoStaticLightPrecompute = true;
				inst.HasStaticLight = false;
				continue;
			}

			// Without a shape the box stays empty at the origin, so all samples fall on the
			// instance's position.
			CAABBox box;
			box.setCenter(CVector::Zero);
			box.setHalfSize(CVector::Zero);
			if (shape)
				shape->getAABBox(box);
			CVector samples[MaxOverSamples];
			const uint32 n = localSamples(lightDesc.OverSampling, box.getCenter(), box.getHalfSize() * 0.5f, samples);
			const CMatrix m = instanceMatrix(inst);
			CInstanceSamples& out = _InstanceSamples[i];
			out.Centre = m.mulPoint(box.getCenter());
			// The samples are laid out in the shape's own space and moved afterwards, so they
			// follow the instance's rotation and scale.
			for (uint32 j = 0; j < n; ++j)
				out.Samples[j] = m.mulPoint(samples[j]);
		}
	}

	// Must come before the sun pass, whose intersection tests read these planes.
	for (CTriangle& o : obstacles)
		o.Plane.makeFromPoints(o.Triangle.V0, o.Triangle.V1, o.Triangle.V2);

	computeSunContribution(lightDesc, obstacles, landscape);
	buildPointLightGrids(lightDesc.ObstacleGridSize, lightDesc.ObstacleGridCellSize, obstacles, lightDesc.CastShadows);
	// The lights extracted from igIn are dropped; the output gets the list handed to
	// processIGPointLightRT.
	pointLights.clear();
	processIGPointLightRT(pointLights);
	if (_IGSurfaceLightBuild)
		dilateSurfaceCells();

	if (_IGSurfaceLightBuild)
		igOut.build(globalPos, _Instances, clusters, portals, pointLights, &_IGRetrieverGridMap,
		            _IGSurfaceLightBuild->CellSize);
	else
		igOut.build(globalPos, _Instances, clusters, portals, pointLights);
}

// Fills SunVisibility for the instances and the sun value of the surface cells in one of three
// ways: all 0 without sun contribution, landscape value or full sun without shadows, and shadow
// tests otherwise. Instances without static light are left untouched.
void CInstanceLighter::computeSunContribution(const CLightDesc& lightDesc, std::vector<CTriangle>& obstacles,
                                              CLandscape* landscape)
{
	// The landscape's sun at a position, from its lumels: false outside every patch.
	std::unique_ptr<CVisualCollisionManager> vcm;
	CVisualCollisionEntity* entity = nullptr;
	if (landscape)
	{
		vcm = std::make_unique<CVisualCollisionManager>();
		vcm->attachLandscape(landscape);
		entity = vcm->createEntity();
	}
	// Declared after vcm and therefore destroyed before it, so the entity is deleted while its
	// manager still exists, on every way out.
	struct CEntityRelease
	{
		CVisualCollisionManager* Manager;
		CVisualCollisionEntity* Entity;
		~CEntityRelease()
		{
			if (Manager)
				Manager->deleteEntity(Entity);
		}
	} release{vcm.get(), entity};
	std::vector<CPointLightInfluence> dummyLights;
	const auto landscapeSun = [&](const CVector& pos, uint8& sun)
	{
		if (!entity)
			return false;
		CRGBA ambient;
		dummyLights.clear();
		return entity->getLightSetup(CRGBA(0, 0, 0, 255), pos, dummyLights, sun, ambient);
	};

	const uint32 numInstances = uint32(_Instances.size());
	const uint32 numSamples = std::max<uint32>(1, lightDesc.OverSampling);
	auto setCells = [&](uint8 value, bool report)
	{
		if (!_IGSurfaceLightBuild)
			return;
		for (beginCell(); !isEndCell(); nextCell())
		{
			if (report)
				reportCellProgress("Compute SunContribution on Surfaces");
			CIGSurfaceSampleCell& cell = getCurrentCellInfo();
			if (!cell.OnSurface)
				continue;
			getCurrentCell().SunFactor = value;
			cell.SunContribution = value;
		}
	};

	if (lightDesc.NoSunContribution)
	{
		for (CInstanceGroup::CInstance& inst : _Instances)
			if (inst.HasStaticLight)
				inst.SunVisibility = 0;
		setCells(0, false);
		return;
	}

	if (!lightDesc.CastShadows)
	{
		for (uint32 i = 0; i < numInstances; ++i)
		{
			progress("Compute SunContribution on Instances", float(i) / float(numInstances));
			if (!_Instances[i].HasStaticLight)
				continue;
			uint8 sun = 255;
			// The failed call may have written to sun, so full sun is set again.
			if (!landscapeSun(_InstanceSamples[i].Centre, sun))
				sun = 255;
			_Instances[i].SunVisibility = sun;
		}
		setCells(255, true);
		return;
	}

	CSunShadowGrid grid(lightDesc.SunDirection, lightDesc.ObstacleGridSize, lightDesc.ObstacleGridCellSize, obstacles);
	for (uint32 i = 0; i < numInstances; ++i)
	{
		progress("Compute SunContribution on Instances", float(i) / float(numInstances));
		if (!_Instances[i].HasStaticLight)
			continue;
		_CurrentInstanceComputed = sint32(i);
		uint8 sun = 255;
		// The landscape's answer replaces the shadow test altogether. Otherwise the instance's own
		// triangles are skipped, or it would shadow itself.
		if (landscapeSun(_InstanceSamples[i].Centre, sun))
			_Instances[i].SunVisibility = sun;
		else
			_Instances[i].SunVisibility = grid.contribution(_InstanceSamples[i].Samples, numSamples, sint32(i));
	}

	if (!_IGSurfaceLightBuild)
		return;
	_CurrentInstanceComputed = -1;
	// Surface cells have no owner, so with -1 the triangles of every instance can shadow them.
	for (beginCell(); !isEndCell(); nextCell())
	{
		reportCellProgress("Compute SunContribution on Surfaces");
		CIGSurfaceSampleCell& cell = getCurrentCellInfo();
		if (!cell.OnSurface)
			continue;
		vxassertmsg(cell.SampleCount >= 1, ("nSamples>=1"));
		// A cell without samples is tested at its centre.
		const uint8 sun = cell.SampleCount >= 1
		                      ? grid.contribution(cell.Samples, std::min<uint32>(cell.SampleCount, MaxOverSamples), -1)
		                      : grid.contribution(&cell.Centre, 1, -1);
		getCurrentCell().SunFactor = sun;
		cell.SunContribution = sun;
	}
}

// Appends the fully refined landscape as obstacles. The leaves are collected from the whole
// landscape; zoneIds only decides which patches are opened to full refinement, and ids without a
// zone are skipped.
void CInstanceLighter::addLandscapeTriangles(CLandscape& landscape, const std::vector<uint32>& zoneIds,
                                             uint32 tileSubdivision, std::vector<CTriangle>& triangles)
{
	for (uint32 zoneId : zoneIds)
		if (const CZone* zone = landscape.getZone(sint(zoneId)))
			for (sint i = 0; i < zone->getNumPatchs(); ++i)
				landscape.excludePatchFromFullRefine(uint16(zoneId), uint(i), false);
	// A threshold of 0 asks for the finest tessellation, with tileSubdivision as the limit for
	// tiles.
	landscape.setThreshold(0);
	landscape.setTileMaxSubdivision(tileSubdivision);
	landscape.refineAllZones(CVector::Zero);

	std::vector<const CTessFace*> leaves;
	landscape.collectTessellationLeaves(leaves);
	triangles.reserve(triangles.size() + leaves.size());
	for (const CTessFace* face : leaves)
	{
		CTriangle tri;
		// The corners are copied out now, because the passes below change the tessellation the
		// faces belong to.
		tri.Triangle = VXMISC::CTriangle(face->VBase->EndPos, face->VLeft->EndPos, face->VRight->EndPos);
		// With -1 no instance counts these triangles as its own, so they are never skipped.
		tri.OwnerInstance = -1;
		triangles.push_back(tri);
	}

	// The tessellation merges back over a few passes.
	landscape.setThreshold(1000);
	// The landscape keeps these values after the call, so a caller that needs other settings must
	// set them again.
	landscape.setTileMaxSubdivision(0);
	for (int i = 0; i < 10; ++i)
		landscape.refineAllZones(CVector::Zero);
}

// Lights a group on its own, with no landscape and no surface grids. Its instances serve as
// obstacles for each other, unless shadows are off, in which case no shape is loaded here.
void CInstanceLighter::lightIgSimple(CInstanceLighter& lighter, const CInstanceGroup& igIn, CInstanceGroup& igOut,
                                     const CLightDesc& lightDesc)
{
	std::vector<CTriangle> obstacles;
	if (lightDesc.CastShadows)
	{
		CShapeCache shapes(lightDesc.PreloadedShapes);
		const uint32 n = igIn.getNumInstance();
		for (uint32 i = 0; i < n; ++i)
		{
			lighter.progress("Loading Shapes obstacles", float(i) / float(n));
			const CInstanceGroup::CInstance& inst = igIn.getInstance(i);
			if (inst.NoShadowCasting || isPacsPrimName(inst.ShapeName))
				continue;
			// The index i becomes the owner, which has to match the instance's place in light. The
			// triangles are copies, so the cache may go before lighting starts.
			if (const IShape* shape = shapes.find(inst.ShapeName))
				addShapeTriangles(shape, instanceMatrix(inst), obstacles, sint32(i));
		}
	}
	for (const CPointLightNamed& pl : igIn.getPointLightArray().getPointLights())
		lighter.addPointLight(pl);
	lighter.light(igIn, igOut, lightDesc, obstacles, nullptr, nullptr);
}

} // namespace VX3D
