// The MRM builder: turns a mesh build into the chain of levels of detail of an MRM geometry.
#ifndef VX_3D_MRM_BUILDER_H
#define VX_3D_MRM_BUILDER_H

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mesh_mrm_skinned.h"
#include "vyx/3d/mrm_internal.h"
#include "vyx/3d/mrm_mesh.h"
#include "vyx/3d/mrm_parameters.h"

namespace VX3D
{

// One builder serves one compile. Compiles are serialised process-wide: the wedge comparison
// settings are shared.
class CMRMBuilder
{
public:
	CMRMBuilder();

	void compileMRM(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList,
	                const CMRMParameters& params, CMeshMRMGeomBuild& mrmMesh, uint32 numMaxMaterial);
	void compileMRM(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList,
	                const CMRMParameters& params, CMeshMRMSkinnedGeom::CMeshBuildMRM& mrmMesh, uint32 numMaxMaterial);

	// Working mesh.
	void loadWorkMesh(const CMRMLevelMesh& baseMesh);
	sint32 finalVertexOf(sint32 v) const;
	sint32 finalWedgeOf(sint32 attrib, sint32 w) const;
	static bool containsIndex(const std::vector<sint32>& list, sint32 value);
	static bool removeIndex(std::vector<sint32>& list, sint32 value);

	// Edge collapse.
	bool isVertexWedgeUniform(sint32 v) const;
	bool isVertexMaterialUniform(sint32 v) const;
	bool isVertexSmooth(sint32 v) const { return isVertexWedgeUniform(v) && isVertexMaterialUniform(v); }
	bool isVertexInterior(sint32 v) const;
	float getNormalSpread(sint32 v) const;
	bool isEdgeSmooth(const CMRMEdgeKey& edge) const;
	bool isEdgeNearIsolatedFace(const CMRMEdgeKey& edge) const;
	// edgeFaces: the live faces on the edge, up to 2, when known; 0 counts them.
	float computeCollapseCost(const CMRMEdgeKey& edge, uint32 edgeFaces = 0) const;
	void queueFaceEdges(sint32 face);
	// The loaded level's face edges, in face order.
	void queueLoadedFaces();
	void unqueueFaceEdges(sint32 face);
	void collapseEdges(sint32 wantedFaces);
	sint32 collapseEdge(const CMRMEdgeKey& edge);
	bool areFaceWedgesMergeable(sint32 face, sint32 attrib, sint32 a, sint32 b) const;
	// The wedge of the attribute at the working face's corner of vertex v, -1 when v is not a corner.
	sint32 associatedWedge(sint32 face, sint32 attrib, sint32 v) const;
	bool faceHasWedge(sint32 face, sint32 attrib, sint32 wedge) const;
	sint32* cornerAttributes(sint32 face, sint corner)
	{
		return TmpCornerAttributes.data() + (size_t(face) * 3 + size_t(corner)) * size_t(NumAttributes);
	}
	const sint32* cornerAttributes(sint32 face, sint corner) const
	{
		return TmpCornerAttributes.data() + (size_t(face) * 3 + size_t(corner)) * size_t(NumAttributes);
	}
	CMesh::CSkinWeight collapseSkinWeight(const CMesh::CSkinWeight& sw1, const CMesh::CSkinWeight& sw2, float t) const;

	// LOD chain.
	void saveCoarserMesh(CMRMLevelMesh& coarser);
	void saveCoarserBlendShapes(std::vector<CMRMLevelBlendShape>& coarserBlendShapes);
	// Of the level saveCoarserMesh saved last.
	void makeLODMesh(CMRMLodMesh& lodMesh);
	void buildCoarserLevel(const CMRMLevelMesh& source, CMRMLodMesh& lod, CMRMLevelMesh& coarser, uint32 target);
	void buildAllLods(const CMRMLevelMesh& baseMesh, std::vector<CMRMLodMesh>& lods, uint32 nWantedLods,
	                  uint32 divisor);
	// The same, the base mesh moved into the finest LOD.
	void buildAllLods(CMRMLevelMesh&& baseMesh, std::vector<CMRMLodMesh>& lods, uint32 nWantedLods, uint32 divisor);
	void buildFinalMRM(std::vector<CMRMLodMesh>& lods, CMRMMeshFinal& finalMRM);

	// From the mesh build.
	bool buildMRMSewingMeshes(const CMesh::CMeshBuild& mbuild, uint32 nWantedLods, uint32 divisor);
	// The blend shapes given keep apart the vertices they move apart.
	uint32 buildMrmBaseMesh(const CMesh::CMeshBuild& mbuild, CMRMLevelMesh& baseMesh,
	                        const std::vector<CMesh::CMeshBuild*>& blendShapes = {});
	// Per vertex of the mesh build, its base vertex: vertices alike in position, skin, sewing and
	// blend-shape positions are one.
	void weldBaseVertices(const CMesh::CMeshBuild& mbuild, const std::vector<CMesh::CMeshBuild*>& blendShapes);
	sint32 addBaseWedge(CMRMLevelMesh& baseMesh, sint32 attrib, sint32 vertex, const CMRMValue& value);
	void buildBlendShapes(CMRMLevelMesh& baseMesh, std::vector<CMesh::CMeshBuild*>& bsList, uint32 flags);
	void normalizeBaseMeshSkin(CMRMLevelMesh& baseMesh) const;
	static CMesh::CSkinWeight sortAndNormalizeSkinWeight(const CMesh::CSkinWeight& sw);

	// Output.
	void buildMeshBuildMrm(const CMRMMeshFinal& finalMRM, CMeshMRMGeomBuild& mbuild, uint32 flags,
	                       uint32 numMaxMaterial, const CMesh::CMeshBuild& mb);
	void buildMeshBuildMrm(const CMRMMeshFinal& finalMRM, CMeshMRMSkinnedGeom::CMeshBuildMRM& mbuild, uint32 flags,
	                       uint32 numMaxMaterial, const CMesh::CMeshBuild& mb);
	static VXMISC::CRGBA toColor(const CMRMValue& v);

	// Working tables.
	std::vector<CMRMVertexBuild> TmpVertices;
	std::vector<CMRMWedgeBuild> TmpWedges[VX3D_MRM_MAX_ATTRIB];
	sint32 NumAttributes;
	std::vector<CMRMFaceBuild> TmpFaces;
	// The wedges of the working faces' corners, laid out as a level mesh's CornerAttributes.
	std::vector<sint32> TmpCornerAttributes;
	// Per working vertex its skin (skinned meshes only), and per working vertex and per wedge the
	// blend shapes' values, NumBlendShapes of them each.
	std::vector<CMesh::CSkinWeight> TmpSkins;
	std::vector<VXMISC::CVector> TmpBlendShapePositions;
	std::vector<CMRMValue> TmpWedgeBlendShapes[VX3D_MRM_MAX_ATTRIB];
	size_t NumBlendShapes = 0;
	CMRMEdgeQueue EdgeQueue;

	bool _Skinned;
	sint32 _SkinReduction;
	bool _HasSewing;
	std::vector<CMRMSewingMesh> _SewingMeshes;
	sint32 _CurrentLod;
	// Geomorph slot of a (start, end) wedge pair, the pair packed as start << 32 | end.
	CMRMKeyTable _GeomorphMap;
	// Per vertex of the mesh build, its base vertex (weldBaseVertices).
	std::vector<sint32> _BaseVertexOf;
	// Per attribute, the base wedges of each vertex in a list: the vertex's last made, and the
	// one made before each of the vertex's.
	std::vector<sint32> _BaseWedgeHeads[VX3D_MRM_MAX_ATTRIB];
	std::vector<sint32> _BaseWedgeNext[VX3D_MRM_MAX_ATTRIB];

private:
	// Per vertex, its normal spread as last computed, valid while the working mesh keeps the state
	// numbered Epoch (every collapse starts a new one); and its smoothness, kept until a collapse
	// changes its faces or the wedge of one of its corners.
	struct CVertexCostCache
	{
		uint32 SpreadEpoch = 0;
		float Spread = 0.f;
		bool Smooth = false;
		bool SmoothKnown = false;
		// The border edges of the vertex in its live faces, kept until a collapse changes one of
		// those faces.
		bool BorderKnown = false;
		uint32 BorderCount = 0;
		sint32 BorderEnds[2] = {-1, -1};
	};
	float cachedNormalSpread(sint32 v) const;
	// The number of border edges (edges of one live face) at v; the first two's other ends are kept.
	uint32 cachedBorder(sint32 v) const;
	// A border vertex with two border edges in one straight line: removing it keeps the outline.
	bool isStraightBorderVertex(sint32 v) const;
	// The number of live faces on the edge, counted up to limit.
	uint32 liveEdgeFaces(const CMRMEdgeKey& edge, uint32 limit = 0xFFFFFFFFu) const;
	// Both ends are border vertices and the edge lies in one live face.
	bool isAlongBorder(const CMRMEdgeKey& edge, uint32 edgeFaces = 0) const;
	// The ends share no neighbour but the third corners of the edge's faces: the collapse keeps
	// the surface a surface.
	bool keepsSurface(const CMRMEdgeKey& edge) const;
	// The spread computed and kept: cachedNormalSpread's work when the kept one is stale.
	[[gnu::noinline]] float updateNormalSpread(sint32 v) const;
	VXMISC::CVector computeFaceNormal(sint32 face) const;
	template <class TNormal> float normalSpread(sint32 v, TNormal&& normal) const;
	bool cachedVertexSmooth(sint32 v) const;

	mutable std::vector<CVertexCostCache> _VertexCosts;
	// Per face slot of the level as loaded, what is known of its edge from the vertex it runs
	// from, unless a face names that vertex twice: the live faces on it, up to 2 (0 when not
	// known), and the slot of an earlier face on it (-1 when none).
	struct CLoadedEdge
	{
		sint32 Earlier = -1;
		uint32 Faces = 0;
	};
	void findLoadedEdges();
	std::vector<CLoadedEdge> _LoadedEdges;
	// Per face slot of the level as loaded, its edge's cost; per vertex, whether a face names it
	// twice, and the face slot it was first met in from the vertex whose neighbours are counted.
	std::vector<float> _LoadedCosts;
	std::vector<uint8> _TwiceNamed;
	std::vector<sint32> _FirstMet;
	// A face's normal beside whether it is of the face's present corners.
	struct CFaceNormal
	{
		VXMISC::CVector Normal;
		uint32 Valid = 0;
	};
	mutable std::vector<CFaceNormal> _FaceNormals;
	// The working faces' normals kept for the level just saved from them, per face of it: the
	// next level, loaded from it, starts with them.
	void keepNormalsFor(const CMRMLevelMesh& saved);
	const CMRMLevelMesh* _KeptNormalsOf = nullptr;
	std::vector<CFaceNormal> _KeptNormals;
	uint32 _CostEpoch = 0;
	// The SavedIndex of the working vertices and of each attribute's wedges, side by side, as
	// saveCoarserMesh numbers them.
	std::vector<sint32> _SavedVertices, _SavedWedges[VX3D_MRM_MAX_ATTRIB];
	// Scratch lists of one collapse, kept to spare their allocation.
	std::vector<sint32> _Neighbours, _Removed, _Candidates;
	// Per removed face of a collapse, the attribute's value where the survivor goes, and its
	// blend shapes' values (the shapes' count a face).
	std::vector<CMRMValue> _RemovedValues, _RemovedBlendShapeValues;
	mutable std::vector<sint32> _Others;
	// Per working vertex, a count of one test: a count of an earlier test reads as none, so that
	// nothing is cleared between tests. A vertex's test and count side by side.
	struct CVertexTally
	{
		struct CSlot
		{
			uint32 Test = 0;
			uint32 Count = 0;
		};
		std::vector<CSlot> Slots;
		uint32 Current = 0;

		void reset(size_t numVertices);
		void begin();
		uint32 add(sint32 v)
		{
			CSlot& s = Slots[size_t(v)];
			if (s.Test != Current)
			{
				s.Test = Current;
				s.Count = 0;
			}
			return ++s.Count;
		}
		uint32 count(sint32 v) const
		{
			const CSlot& s = Slots[size_t(v)];
			return s.Test == Current ? s.Count : 0;
		}
	};
	mutable CVertexTally _Tally;

	template <class TRecord>
	void compile(const CMesh::CMeshBuild& mbuild, std::vector<CMesh::CMeshBuild*>& bsList, const CMRMParameters& params,
	             TRecord& mrmMesh, uint32 numMaxMaterial);
	template <class TRecord>
	void buildRecord(const CMRMMeshFinal& finalMRM, TRecord& mbuild, uint32 flags, uint32 numMaxMaterial,
	                 const CMesh::CMeshBuild& mb);
	bool blendShapeMatches(const CMesh::CMeshBuild& mbuild, const CMesh::CMeshBuild& bs) const;
};

} // namespace VX3D

#endif
