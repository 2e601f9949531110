// CInstanceLighter: computes once, at export time, the static lighting of an instance group: the
// sun contribution, the two point lights and the local ambient light of every instance and of
// every cell of the sample grids laid over its walking surfaces.
#ifndef VX3D_INSTANCE_LIGHTER_H
#define VX3D_INSTANCE_LIGHTER_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/cube_grid.h"
#include "vyx/3d/ig_surface_light.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/point_light_named_array.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/3d/surface_light_grid.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IShape;
class CLandscape;
class CIGSurfaceLightBuild;
struct CIGSurfaceSampleCell;

class CInstanceLighter
{
public:
	// Sun samples of one instance or surface cell, at most.
	static constexpr VXMISC::uint32 MaxOverSamples = 16;

	struct CLightDesc
	{
		// Every instance and cell gets 0, and no sun test is made.
		bool NoSunContribution = false;
		// The way sunlight travels; normalised where it is used.
		VXMISC::CVector SunDirection = VXMISC::CVector(1, 1, -1);
		// Cells per side (a power of two) and cell size of the obstacle grids.
		VXMISC::uint32 ObstacleGridSize = 512;
		float ObstacleGridCellSize = 4.f;
		// False: no segment is tested; the sun reaches everything, no light is occluded.
		bool CastShadows = true;
		// Sun samples per instance: 0 (the centre), 2, 4, 8 or 16.
		VXMISC::uint32 OverSampling = 0;
		// Shapes the caller holds, searched by shape name first; never deleted here.
		std::map<std::string, IShape*> PreloadedShapes;
	};

	// An obstacle in world space.
	struct CTriangle
	{
		VXMISC::CTriangle Triangle;
		// Instance whose shape gave the triangle; -1 for none (landscape).
		VXMISC::sint32 OwnerInstance = -1;
		// Filled by light().
		VXMISC::CPlane Plane;

		CTriangle() = default;
		CTriangle(const VXMISC::CTriangle& tri, VXMISC::sint32 owner) : Triangle(tri), OwnerInstance(owner) {}
	};

	struct CPointLightRT
	{
		CPointLightNamed PointLight;
		// 1 / (end - begin); 1e10 when that range is not positive.
		float InvAttenuationRange = 1e10f;
		VXMISC::CBSphere BSphere;
		CCubeGrid<const CTriangle*> OccluderGrid;
		// Instances and cells that chose the light, as point or ambient light.
		VXMISC::uint32 UseCount = 0;
		// Index in the output point-light list.
		VXMISC::uint32 OutputIndex = 0;

		CPointLightRT() = default;
		explicit CPointLightRT(const CPointLightNamed& light);

		bool isLitAt(const VXMISC::CVector& point, VXMISC::sint32 instanceIndex);
		bool isAmbient() const;
	};

	// Orders lights by clamped attenuation factor at a point, greater first, then by distance.
	struct CLightInfluenceOrder
	{
		VXMISC::CVector Point;
		explicit CLightInfluenceOrder(const VXMISC::CVector& point) : Point(point) {}
		bool operator()(const CPointLightRT* a, const CPointLightRT* b) const;
	};

	struct CInstanceSamples
	{
		VXMISC::CVector Centre;
		VXMISC::CVector Samples[MaxOverSamples];
		CPointLightRT* Lights[2] = {nullptr, nullptr};
		CPointLightRT* AmbientLight = nullptr;
	};

	CInstanceLighter();
	virtual ~CInstanceLighter();
	CInstanceLighter(const CInstanceLighter&) = delete;
	CInstanceLighter& operator=(const CInstanceLighter&) = delete;

	// Shows progress; does nothing here.
	virtual void progress(const char* message, float progress);

	// Lights igIn into igOut (rebuilt). The obstacles' planes are written. One call per lighter.
	void light(const CInstanceGroup& igIn, CInstanceGroup& igOut, const CLightDesc& lightDesc,
	           std::vector<CTriangle>& obstacles, CLandscape* landscape = nullptr,
	           CIGSurfaceLightBuild* igSurfaceLightBuild = nullptr);

	// Before light(). The group name callers pass is not used.
	void addPointLight(const CPointLightNamed& light, const char* groupName = nullptr);

	// The triangles of a mesh shape (a plain or MRM mesh; other shapes add nothing), in world space.
	static void addShapeTriangles(const IShape* shape, const VXMISC::CMatrix& worldMatrix,
	                              std::vector<CTriangle>& triangles, VXMISC::sint32 instanceId);

	// The leaves of the listed zones' tessellation refined to the tile subdivision (with no
	// threshold), as obstacles of no instance; the tessellation is merged back afterwards.
	static void addLandscapeTriangles(CLandscape& landscape, const std::vector<VXMISC::uint32>& zoneIds,
	                                  VXMISC::uint32 tileSubdivision, std::vector<CTriangle>& triangles);

	// Loads the group's shapes as obstacles (when shadows are cast), adds its point lights and
	// lights it, with no landscape and no surface cells.
	static void lightIgSimple(CInstanceLighter& lighter, const CInstanceGroup& igIn, CInstanceGroup& igOut,
	                          const CLightDesc& lightDesc);

	// T * R * S of an instance record.
	static VXMISC::CMatrix instanceMatrix(const CInstanceGroup::CInstance& instance);
	// A sample count light() can take: after its assertion, the largest of 0, 2, 4, 8, 16 not above.
	static VXMISC::uint32 checkOverSampling(VXMISC::uint32 overSampling);
	// Shape names ending in this are collision primitives, not shapes.
	static bool isPacsPrimName(const std::string& shapeName);

	// Shapes loaded by name for one call, deleted with the cache. The preloaded ones are searched
	// first and never deleted.
	class CShapeCache
	{
	public:
		explicit CShapeCache(const std::map<std::string, IShape*>& preloaded) : _Preloaded(preloaded) {}
		~CShapeCache();
		CShapeCache(const CShapeCache&) = delete;
		CShapeCache& operator=(const CShapeCache&) = delete;
		// Null, after "WARNING can't load shape %s\n", when the shape cannot be had.
		IShape* find(const std::string& shapeName);

	private:
		const std::map<std::string, IShape*>& _Preloaded;
		std::map<std::string, IShape*> _Loaded;
	};

	// Cell walk over the destination grids and the build's sample cells.
	void beginCell();
	void nextCell();
	bool isEndCell() const { return _IsEndCell; }
	CSurfaceLightGrid::CCellCorner& getCurrentCell();
	CIGSurfaceSampleCell& getCurrentCellInfo();
	bool isCurrentNeighborCellInSurface(VXMISC::sint32 xnb, VXMISC::sint32 ynb);
	CSurfaceLightGrid::CCellCorner& getCurrentNeighborCell(VXMISC::sint32 xnb, VXMISC::sint32 ynb);
	CIGSurfaceSampleCell& getCurrentNeighborCellInfo(VXMISC::sint32 xnb, VXMISC::sint32 ynb);
	void reportCellProgress(const char* message);

	const std::vector<CPointLightRT>& getPointLights() const { return _PointLights; }

	void buildPointLightGrids(VXMISC::uint32 gridSize, float cellSize, const std::vector<CTriangle>& obstacles,
	                          bool castShadows);
	void processIGPointLightRT(std::vector<CPointLightNamed>& pointLights);
	void dilateSurfaceCells();

private:
	typedef CIGSurfaceLight::TRetrieverGridMap TDestGrids;

	void computeSunContribution(const CLightDesc& lightDesc, std::vector<CTriangle>& obstacles, CLandscape* landscape);
	// Chooses the two point lights and the ambient light at a point, for an owner (-1: a cell).
	void computeLights(const VXMISC::CVector& point, VXMISC::sint32 owner, CPointLightRT* lights[2],
	                   CPointLightRT*& ambient);

	std::vector<CInstanceGroup::CInstance> _Instances;
	std::vector<CInstanceSamples> _InstanceSamples;
	VXMISC::sint32 _CurrentInstanceComputed = -1;
	CIGSurfaceLightBuild* _IGSurfaceLightBuild = nullptr;
	TDestGrids _IGRetrieverGridMap;
	std::vector<CPointLightRT> _PointLights;
	CQuadGrid<CPointLightRT*> _PointLightQuadGrid;

	// The grid being walked and its sample grid.
	CSurfaceLightGrid& currentGrid();
	CIGSurfaceSampleCell& currentSampleCell(VXMISC::uint32 index);
	// Index of the neighbour in the current grid; false outside it.
	bool neighbourIndex(VXMISC::sint32 xnb, VXMISC::sint32 ynb, VXMISC::uint32& index);
	// Asserts that the build has the walked retriever.
	bool checkRetrieverInfo() const;
	// Moves past grids without cells.
	void skipEmptyGrids();

	TDestGrids::iterator _ItRetriever;
	VXMISC::uint32 _ItCurrentGrid = 0;
	VXMISC::uint32 _ItCurrentCell = 0;
	bool _IsEndCell = true;
	VXMISC::uint32 _ItCellsDone = 0;
	VXMISC::uint32 _TotalCellNumber = 0;
	float _LastCellProgress = 0.f;
};

} // namespace VX3D

#endif
