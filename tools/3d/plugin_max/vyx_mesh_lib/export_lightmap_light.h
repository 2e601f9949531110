// The exporter's scene lights: a light record taken from a host light node, the gathering of the
// scene's lightmap lights, and the per-mesh choice and grouping of the lights that light a mesh.
// Also the two globals every lightmap step reads.
#ifndef VX_EXPORT_LIGHTMAP_LIGHT_H
#define VX_EXPORT_LIGHTMAP_LIGHT_H

#include <set>
#include <string>
#include <vector>

#include "export_options.h"
#include "host/sdk.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

// The origin of every world position of the lightmap code (vertices, lights, shadow casters):
// zero at load, set for each lit mesh and left set afterwards.
extern VXMISC::CVector theExportOrigin;
// The options of the running lightmap calculation (its own copy; the lumel size already carries
// the node's multiplier).
extern CExportOptions theLightmapOptions;

struct SExportLight
{
	enum TType : VXMISC::uint32
	{
		AmbientLight = 0,
		PointLight = 1,
		DirectionalLight = 2,
		SpotLight = 3
	};

	std::string Name;
	std::string AnimationName;
	VXMISC::uint32 LightGroup = 0; // 0 always, 1 sun, 2 night
	VXMISC::uint32 Type = PointLight;
	VXMISC::CVector Position{0, 0, 0}; // relative to theExportOrigin
	VXMISC::CVector Direction{1, 0, 0};
	float AttenuationStart = 1.f;
	float AttenuationEnd = 2.f;
	float Hotspot = 0.f; // half angles, radians
	float Falloff = 0.f;
	VXMISC::CRGBA Ambient{0, 0, 0, 0};
	VXMISC::CRGBA Diffuse{0, 0, 0, 0};
	VXMISC::CRGBA Specular{0, 0, 0, 0};
	bool CastShadows = false;
	bool AmbientOnly = false;
	float Multiplier = 1.f;
	VXMISC::CBitmap ProjectorBitmap; // RGBA with mipmaps; empty when none
	VXMISC::CMatrix ProjectorMatrix;
	float DirectionalRadius = 0.f; // set by the mesh test
	std::set<std::string> ExcludedNodes;
	float SoftShadowRadius = 0.f;
	float SoftShadowConeLength = 0.f;

	// True when the node's world state is a light whose state evaluates at that time.
	static bool canConvertFromMaxLight(INode& node, TimeValue time);
	// Fills the record from a light node; a node that is not a light leaves it as it was.
	void convertFromMaxLight(INode& node, TimeValue time);

	// The distance attenuation at distance d of a point or spot light: 1 up to the start, 0
	// beyond the end, linear between. An end not above the start lights fully up to the start
	// and nothing beyond.
	float getDistanceAttenuation(float d) const;
};

// Of a light node: the first of the parameters the lighting reads (as a script names them) that is
// not finite, with its value ("multiplier is not finite (nan)"); empty when all are.
std::string getLightParameterFault(INode& node, TimeValue time);

// Index lists into a light vector: lights of one animation name and light group.
typedef std::vector<std::vector<VXMISC::uint32>> TLightGroups;

// The lightmap light nodes of the start node's subtree (the scene root's when null), parent
// before children, appended to nodes.
void gatherLightNodes(std::vector<INode*>& nodes, TimeValue time, Interface* ip, bool visibleOnly,
                      INode* start = nullptr);
// One light per lightmap light node of the scene, in gathering order (pass an empty vector).
void gatherLights(std::vector<SExportLight>& lights, TimeValue time, Interface* ip, bool visibleOnly);

// The mesh's world matrix: its default position, pivot, rotation and scale.
VXMISC::CMatrix getMeshWorldMatrix(const VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base);
// The box of the mesh's vertices; worldSpace moves them by the world matrix less theExportOrigin.
VXMISC::CAABBox getMeshBoundingBox(const VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base,
                                   bool worldSpace);
// The mesh test. A directional light takes the box's radius and centre (the light is changed).
bool doesLightAffectBox(SExportLight& light, const VXMISC::CAABBox& box);
bool doesLightAffectMesh(SExportLight& light, const VX3D::CMesh::CMeshBuild& mesh,
                         const VX3D::CMeshBase::CMeshBaseBuild& base);
// Keeps, in order, the lights that light the node's mesh and do not exclude the node.
void selectLightsForMesh(std::vector<SExportLight>& lights, const VX3D::CMesh::CMeshBuild& mesh,
                         const VX3D::CMeshBase::CMeshBaseBuild& base, INode& node);
// Appends the lights that light the mesh to groups of equal animation name and light group.
void buildLightGroups(const VX3D::CMesh::CMeshBuild& mesh, const VX3D::CMeshBase::CMeshBaseBuild& base,
                      std::vector<SExportLight>& lights, TLightGroups& groups);
// The same, of the mesh's getMeshBoundingBox in world space.
void selectLightsForBox(std::vector<SExportLight>& lights, const VXMISC::CAABBox& box, INode& node);
void buildLightGroups(const VXMISC::CAABBox& box, std::vector<SExportLight>& lights, TLightGroups& groups);

#endif
