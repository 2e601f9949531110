// The shadow world of one lightmap calculation: the scene meshes that can cast shadows on the
// node being lit, their vertices in world space relative to the export origin (of their faces
// only the corners' vertices, material ids and first texture coordinates), one accelerator per
// light, and the shadow test of a lumel towards a light.
#ifndef VX_EXPORT_LIGHTMAP_WORLD_H
#define VX_EXPORT_LIGHTMAP_WORLD_H

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "export_lightmap_accel.h"
#include "export_lightmap_light.h"
#include "host/sdk.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/rgba.h"

class CExportVyx;
class CLumelWorkers;
namespace VX3D
{
class ITexture;
}

// What the shadow test keeps of one light.
struct SShadowLightInfo
{
	VXMISC::uint32 Kind = 0; // 0 no shadow (ambient), 1 point and spot, 2 directional
	VXMISC::CVector Position;
	VXMISC::CVector Direction;
	float SoftShadowRadius = 0.f;
	float SoftShadowConeLength = 0.f;
};

// How lightmaps are calculated. The plain way (the grids' own selections, every lumel in turn on
// the caller's thread) is what the fast one is checked against; both give the same bits.
struct SLightmapExecution
{
	bool Plain = false;
	VXMISC::uint32 Threads = 0; // 0: one per processor
	// Set by each calculation: the seconds it spent on its files (the lightmaps written and
	// synced, the older ones removed), so that the calculation can be timed apart.
	double FileSeconds = 0;
};
extern SLightmapExecution theLightmapExecution;

// A shadow-casting triangle as the fast shadow rays test it: its corners, its plane and the
// normals of its edges within the plane, computed once as the ray test computes them.
struct SShadowTriangle
{
	VXMISC::CVector V0, V1, V2;
	VXMISC::CVector N;
	float D = 0.f;
	VXMISC::CVector E0, E1, E2;
	VXMISC::uint32 Cell = 0; // in CRayTraceWorld::ShadowCells
	bool Opaque = true;
};

// The fast form of a light's accelerator: the same cells holding the same triangles.
struct SShadowLightGrids
{
	CFlatShadowGrid Faces[CRTLightAccelPoint::FaceCount]; // a directional light uses the first
	VXMISC::CMatrix ToLightSpace;
	float MinDistance = 100000.f;
	// Of a directional light, the triangles in the order of insertion, for the soft shadows.
	std::vector<VXMISC::uint32> Inserted;
	VXMISC::uint32 GridSize = 0;
	float HalfCell = 0.f;
};

class CRayTraceWorld
{
public:
	typedef std::set<INode*> TNodeSet;

	std::vector<std::unique_ptr<SCasterMesh>> Meshes;
	std::vector<VX3D::CMeshBase::CMeshBaseBuild*> MeshBaseBuilds; // owned
	std::vector<INode*> Nodes;
	std::vector<IRTLightAccel*> Accelerators; // owned; null for lights of kind 0
	std::vector<SShadowLightInfo> LightInfos;
	VXMISC::CVector Offset;
	Interface* HostInterface = nullptr;
	bool AbsolutePath = false;
	bool View = false;
	bool ErrorInDialog = false;
	std::string ErrorTitle;
	CExportVyx* Exporter = nullptr;

	CRayTraceWorld(bool errorInDialog, bool view, bool absolutePath, Interface* ip, std::string errorTitle,
	               CExportVyx* exporter);
	~CRayTraceWorld();
	CRayTraceWorld(const CRayTraceWorld&) = delete;
	CRayTraceWorld& operator=(const CRayTraceWorld&) = delete;

	// Gathers the shadow meshes (the selected and forced nodes with onlySelected, else the whole
	// scene) and builds one accelerator per light. Excluded nodes never cast shadows.
	// The lights' grids are built on the threads of workers when given.
	void build(const std::vector<SExportLight>& lights, const VXMISC::CVector& offset, bool onlySelected,
	           const TNodeSet& excludedNodes, const TNodeSet& forcedNodes, CLumelWorkers* workers = nullptr);
	// The two steps of build. Gathering the meshes calls the host: it runs on the host's thread.
	// The accelerators read only what was gathered and may be built on another thread. With
	// workers, ready is called once the world may be traced, before buildAccelerators returns:
	// by the job that ends the build's last part, which may be on any of their threads.
	void addCasters(const std::vector<SExportLight>& lights, const VXMISC::CVector& offset, bool onlySelected,
	                const TNodeSet& excludedNodes, const TNodeSet& forcedNodes);
	void buildAccelerators(const std::vector<SExportLight>& lights, CLumelWorkers* workers,
	                       const std::function<void()>& ready = {});

	// The part of light i that reaches p; code counts the opaque occluders met, 255 once a
	// translucent one was met. Any number of threads may trace at once unless the world is plain.
	VXMISC::CRGBAF traceShadow(const VXMISC::CVector& p, VXMISC::uint32 light, VXMISC::uint8& code, bool soft);
	// Applies one triangle between start and end to the factor.
	void attenuateByFace(VXMISC::CRGBAF& factor, const SGridCell& cell, const VXMISC::CVector& start,
	                     const VXMISC::CVector& end, VXMISC::uint8& code);

	// Whether the rays go through the grids' selections (theLightmapExecution.Plain at construction).
	bool Plain = false;
	// The unit of the ray's fixed lengths (how far short of the lumel it stops, how near a
	// triangle's edge it still meets the triangle, those of the soft shadows): 1 for a scene at
	// full size, smaller for one drawn smaller, so that it is shadowed as at full size.
	float Unit = 1.f;
	// The unit of a scene lit at that lumel size: 1 from lumels of 0.125 on, else in proportion.
	static float unitOfLumel(float lumelSize);
	// Of the fast rays: every casting triangle once and its cell, gathered with the meshes (the
	// triangles' corners; the rest by buildAccelerators), and the grids of each light.
	std::vector<SShadowTriangle> ShadowTriangles;
	std::vector<SGridCell> ShadowCells;
	std::vector<SShadowLightGrids> ShadowGrids;

	void addNode(INode& node, const std::vector<SExportLight>& lights, const TNodeSet& excludedNodes, TimeValue time);
	void addSelectedNodes(const std::vector<SExportLight>& lights, const TNodeSet& excludedNodes,
	                      const TNodeSet& forcedNodes, TimeValue time);
	// The node (the scene root when null) and its descendants, parent first.
	void addNodeTree(const std::vector<SExportLight>& lights, const TNodeSet& excludedNodes, TimeValue time,
	                 INode* start = nullptr);

	// Coarse reach tests of the world build.
	static bool doesLightReachBox(const SExportLight& light, const VXMISC::CAABBox& box);
	static bool doesLightReachMesh(const SExportLight& light, const VX3D::CMesh::CMeshBuild& mesh,
	                               const VX3D::CMeshBase::CMeshBaseBuild& base, const VXMISC::CVector& offset);
	static bool doesSphereTouchCylinder(const VXMISC::CVector& centre, float radius, const VXMISC::CVector& axisPoint,
	                                    const VXMISC::CVector& axisDirection, float cylinderRadius);
	static bool doesTriangleTouchSphere(const VXMISC::CVector& t0, const VXMISC::CVector& t1, const VXMISC::CVector& t2,
	                                    const VXMISC::CVector& centre, float radius);

private:
	std::set<VX3D::ITexture*> _GeneratedTextures;
	// Of each mesh, its first triangle in ShadowTriangles.
	std::vector<size_t> _FirstTriangles;
	// Guards the textures' generation and the accelerators that soft shadows select through.
	std::mutex _Mutex;

	void buildShadowGrids(const std::vector<SExportLight>& lights, CLumelWorkers* workers,
	                      const std::function<void()>& ready);
	VXMISC::CRGBAF traceShadowFast(const VXMISC::CVector& p, VXMISC::uint32 light, VXMISC::uint8& code, bool soft);
	// The colour and translucency part of attenuateByFace, for a segment that meets the face at hit.
	void attenuateByMaterial(VXMISC::CRGBAF& factor, const SGridCell& cell, const VXMISC::CTriangle& tri,
	                         const VXMISC::CVector& hit, VXMISC::uint8& code);
	// Calls func(corners, cell) for each triangle of the casters the light does not exclude.
	template <class TFunc> void forEachCasterTriangle(const SExportLight& light, TFunc func);
	// The face's three corner positions; false when a corner's vertex is outside the mesh.
	static bool getTriangle(const SCasterMesh& mesh, const SCasterFace& face, VXMISC::CVector t[3]);
};

#endif
