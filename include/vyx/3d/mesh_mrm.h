// CMeshMRMGeom, the geometry of a multi-resolution mesh: one vertex buffer shared by a chain of
// levels of detail, each drawing triangle lists over a prefix of the buffer and blending its
// first vertices (geomorphs) towards the next LOD. Stored with a LOD offset table so that the
// LODs can be streamed in one by one.
#ifndef VX_3D_MESH_MRM_H
#define VX_3D_MESH_MRM_H

#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/mrm_level_detail.h"
#include "vyx/3d/shadow_skin.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/uv.h"

namespace VX3D
{

// Geomorph k blends vertex k of the buffer between Start and End.
struct CMRMGeomorph
{
	uint32 Start = 0;
	uint32 End = 0;

	void serial(VXMISC::IStream& f) { f.serial(Start, End); }
};

// Raw skin records: their own bone ids and weights, then the position, normal, u, v block that
// the morpher rebuilds through VertexRemap.
struct CRawSkinVertex1
{
	uint32 MatrixId = 0;
	VXMISC::CVector Vertex;
	VXMISC::CVector Normal;
	VXMISC::CUV UV;
};

template <uint N> struct CRawSkinVertexN
{
	uint32 MatrixId[N] = {};
	float Weights[N] = {};
	VXMISC::CVector Vertex;
	VXMISC::CVector Normal;
	VXMISC::CUV UV;
};
using CRawSkinVertex2 = CRawSkinVertexN<2>;
using CRawSkinVertex3 = CRawSkinVertexN<3>;
using CRawSkinVertex4 = CRawSkinVertexN<4>;

// The current LOD's skin laid out for grouped skinning: in each array, SoftVertices[i] records
// read by geomorphs, then HardVertices[i] others.
class CRawSkinCache
{
public:
	std::vector<CRawSkinVertex1> Vertices1;
	std::vector<CRawSkinVertex2> Vertices2;
	std::vector<CRawSkinVertex3> Vertices3;
	std::vector<CRawSkinVertex4> Vertices4;
	uint32 SoftVertices[4] = {0, 0, 0, 0};
	uint32 HardVertices[4] = {0, 0, 0, 0};
	uint32 TotalSoftVertices = 0;
	uint32 TotalHardVertices = 0;
	// Start and End index the soft vertex sequence.
	std::vector<CMRMGeomorph> Geomorphs;
	std::vector<CIndexBuffer> RdrPasses;
	// Per vertex of the final buffer: its record's Vertex field, or null.
	std::vector<float*> VertexRemap;
	// The LOD held, -1 for none, and the geometry data it was made from.
	sint32 LodId = -1;
	uint32 MeshDataId = 0;

	// Frees the records and the remap, and empties the geomorphs and the passes.
	void clearArrays();
};

class CSkeletonModel;

// Skins the cache into 32-byte position, normal, uv vertices at dest: the geomorph slots, then the
// soft vertices, then the hard ones, with the bones of matrixInfluences. alphaLod is clamped to
// [0, 1]. Counts that do not match the records skin nothing.
void applyRawSkinCache(const std::vector<uint32>& matrixInfluences, CRawSkinCache& raw, const CSkeletonModel* skeleton,
                       uint8* dest, float alphaLod);

// A LOD's triangles shifted into the skeleton's shared skin vertex stream.
class CShiftedTriangleCache
{
public:
	struct CRdrPass
	{
		uint32 Triangles = 0;
		uint32 NumTriangles = 0;
	};
	CShiftedTriangleCache() { RawIndices.setName("CShiftedTriangleCache"); }

	// One range per source pass, its indices raised by baseVertex. Past 16-bit indices, nothing
	// is drawn.
	void build(const std::vector<const CIndexBuffer*>& sources, uint32 baseVertex);

	CIndexBuffer RawIndices;
	std::vector<CRdrPass> RdrPasses;
	sint32 LodId = -1;
	uint32 MeshDataId = 0;
	uint32 BaseVertex = 0;
};

// A pass left for the skeleton to draw in its specular order.
struct CSkinSpecularRdrPass
{
	uint16 SkinIndex = 0;
	uint16 RdrPassIndex = 0;
	uint32 SpecId = 0;
};

// Refuses geomorphs and per-bone-count vertex lists that index past the LOD's numWedges vertices.
void checkMRMLodVertices(VXMISC::IStream& f, uint32 numWedges, const std::vector<CMRMGeomorph>& geomorphs,
                         const std::vector<uint32> (&vertexLists)[VX3D_MESH_SKINNING_MAX_MATRIX]);

class CMeshMRMGeomBuild;
class CMeshMRMInstance;

class CMeshMRMGeom : public IMeshGeom
{
public:
	class CRdrPass : public CMeshRdrPass
	{
	public:
		CRdrPass() : CMeshRdrPass("CMeshMRM::CRdrPass::PBlock", "CMeshMRM::CRdrPass::VBHeapPBlock") {}
		CRdrPass(const CRdrPass& other) : CRdrPass() { *this = other; }
		CRdrPass& operator=(const CRdrPass&) = default;
	};

	// A run of consecutive skinned vertices.
	struct CSkinVertexBlock
	{
		uint32 FirstVertex = 0;
		uint32 NumVertices = 0;

		void serial(VXMISC::IStream& f) { f.serial(FirstVertex, NumVertices); }
	};

	class CLod
	{
	public:
		// The LOD uses vertices 0 to NumWedges-1.
		uint32 NumWedges = 0;
		std::vector<CMRMGeomorph> Geomorphs;
		std::vector<CRdrPass> RdrPasses;
		// List i: the skinned vertices influenced by i+1 matrices.
		std::vector<uint32> InfluencedVertices[VX3D_MESH_SKINNING_MAX_MATRIX];
		std::vector<uint32> MatrixInfluences;
		// Not stored.
		bool OriginalSkinRestored = false;
		std::vector<CSkinVertexBlock> SkinVertexBlocks;

		void serial(VXMISC::IStream& f) { serialVersioned(f); }
		// The version read or written.
		uint32 serialVersioned(VXMISC::IStream& f);
	};

	// The vertices a LOD adds, and where its data lies in the stream it was read from.
	struct CLodInfo
	{
		uint32 FirstWedge = 0;
		uint32 EndWedge = 0;
		// Absolute stream position; filled when the header is read, never stored.
		uint32 LodOffset = 0;

		void serial(VXMISC::IStream& f);
	};

	CMeshMRMGeom();
	CMeshMRMGeom(const CMeshMRMGeom& other) : IMeshGeom(other) { copyFrom(other); }
	CMeshMRMGeom& operator=(const CMeshMRMGeom& other);
	~CMeshMRMGeom() override;

	VXMISC_DECLARE_CLASS(CMeshMRMGeom)

	// Builds from a mesh build through the MRM builder.
	void build(CMesh::CMeshBuild& m, std::vector<CMesh::CMeshBuild*>& bsList, uint32 numMaxMaterial,
	           const CMRMParameters& params = CMRMParameters());
	// The build from the builder's record; m gives the box, the vertex program and the bone names.
	void build(const CMesh::CMeshBuild& m, CMeshMRMGeomBuild& record, uint32 numMaxMaterial);

	void applyMaterialRemap(const std::vector<sint32>& remap);
	// Ignored unless 0 <= finest < middle < coarsest.
	void changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest);

	// Streaming.
	void loadFirstLod(VXMISC::IStream& f);
	void loadNextLod(VXMISC::IStream& f);
	void unloadNextLod(VXMISC::IStream& f);
	uint32 getNbLodLoaded() const { return _NumLodLoaded; }

	uint32 getNbLod() const { return uint32(_Lods.size()); }
	const CLod& getLod(uint32 lodId) const { return _Lods[lodId]; }
	const std::vector<CLodInfo>& getLodInfos() const { return _LodInfos; }
	uint32 getNbRdrPass(uint32 lodId) const { return uint32(_Lods[lodId].RdrPasses.size()); }
	uint32 getRdrPassMaterial(uint32 lodId, uint32 passId) const { return _Lods[lodId].RdrPasses[passId].MaterialId; }
	const CIndexBuffer& getRdrPassPrimitiveBlock(uint32 lodId, uint32 passId) const
	{
		return _Lods[lodId].RdrPasses[passId].PBlock;
	}
	const CVertexBuffer& getVertexBuffer() const { return _VBufferFinal; }
	CVertexBuffer& getVertexBufferForWrite() { return _VBufferFinal; }
	const CMRMLevelDetail& getLevelDetail() const { return _LevelDetail; }
	const std::vector<CMesh::CSkinWeight>& getSkinWeights() const { return _SkinWeights; }
	const std::vector<std::string>& getBonesName() const { return _BonesName; }
	const std::vector<sint32>& getBonesId() const { return _BonesId; }
	const std::vector<VXMISC::CVector>& getOriginalSkinVertices() const { return _OriginalSkinVertices; }
	const std::vector<VXMISC::CVector>& getOriginalSkinNormals() const { return _OriginalSkinNormals; }
	const CMeshMorpher& getMeshMorpher() const { return _MeshMorpher; }
	IMeshVertexProgram* getMeshVertexProgram() const { return _MeshVertexProgram; }
	const CShadowSkin& getShadowSkin() const { return _ShadowSkin; }
	bool isSkinned() const { return _Skinned; }
	bool isBoneIdComputed() const { return _BoneIdComputed; }
	bool isPreciseClipping() const { return _PreciseClipping; }
	bool supportSkinGrouping() const { return _SupportSkinGrouping; }
	bool supportShadowSkinGrouping() const { return _SupportShadowSkinGrouping; }
	uint32 getMeshDataId() const { return _MeshDataId; }

	void setShadowMesh(const std::vector<CShadowVertex>& shadowVertices, const std::vector<uint32>& triangles);
	uint32 getNumShadowSkinVertices() const { return uint32(_ShadowSkin.Vertices.size()); }

	void compileRunTime();
	void dirtMeshDataId() { ++_MeshDataId; }

	// Unskinned copies of the vertices.
	void bkupOriginalSkinVertices();
	void bkupOriginalSkinVerticesSubset(uint32 wedgeStart, uint32 wedgeEnd);
	void restoreOriginalSkinVertices();
	void restoreOriginalSkinPart(CLod& lod);
	// Software skinning of the LOD's vertices into _VBufferFinal: positions; positions and normals;
	// and also the tangent vector held in texture-coordinate set tangentSpaceTexCoord.
	void applySkin(CLod& lod, const CSkeletonModel* skeleton);
	void applySkinWithNormal(CLod& lod, const CSkeletonModel* skeleton);
	void applySkinWithTangentSpace(CLod& lod, const CSkeletonModel* skeleton, uint tangentSpaceTexCoord);
	// Skins the raw cache into 32-byte position, normal, uv vertices at dest: the geomorphs, then
	// the soft vertices, then the hard ones. alphaLod is clamped to [0, 1].
	void applyRawSkinWithNormal(CLod& lod, CRawSkinCache& rawSkinLod, const CSkeletonModel* skeleton, uint8* dest,
	                            float alphaLod);
	// One 8-float vertex per geomorph into dst: a x src[Start] + b x src[End].
	static void applyGeomorphPosNormalUV0(const std::vector<CMRMGeomorph>& geoms, const uint8* src, uint8* dst,
	                                      uint32 vertexSize, float a, float b);

	// Streams of version 2 or less hold skeleton bone ids: the ones the weights use.
	void buildBoneUsageVer2();

	// LOD choice and geomorphs.
	uint32 chooseLod(float levelDetail, float& alphaLod) const;
	void applyGeomorph(std::vector<CMRMGeomorph>& geoms, float alphaLod);
	// Into vbDst (one vertex per geomorph, the buffer's layout), or into the buffer itself.
	void applyGeomorphWithVBHardPtr(std::vector<CMRMGeomorph>& geoms, float alphaLod, uint8* vbDst);
	// The LOD's positions and triangles as drawn at alphaLod 0; false when it cannot be read.
	bool buildGeometryForLod(uint32 lodId, std::vector<VXMISC::CVector>& vertices, std::vector<uint32>& triangles);

	// Bones.
	void computeBonesId(CSkeletonModel* skeleton);
	void updateSkeletonUsage(CSkeletonModel* skeleton, bool increment);
	bool getSkinBoneBBox(CSkeletonModel* skeleton, VXMISC::CAABBox& bbox, uint32 boneId) const;
	const std::vector<uint32>& getBonesIdExtended() const { return _BonesIdExtended; }
	const std::vector<VXMISC::CBSphere>& getBonesSphere() const { return _BonesSphere; }
	bool isBoneIdExtended() const { return _BoneIdExtended; }
	// Skin groups: the skin skinned into the skeleton's shared stream and drawn from it.
	// Disabled, drops the instance's raw cache; enabled, (re)builds it for the LOD.
	void updateRawSkinNormal(bool enabled, CMeshMRMInstance* mi, sint curLodId);
	// Vertices written, -1 when the destination is too small, 0 when nothing is drawn.
	sint renderSkinGroupGeom(CMeshMRMInstance* mi, float alphaMRM, uint32 remainingVertices, uint8* vbDest);
	void renderSkinGroupPrimitives(CMeshMRMInstance* mi, uint32 baseVertex,
	                               std::vector<CSkinSpecularRdrPass>& specularRdrPasses, uint32 skinIndex);
	void renderSkinGroupSpecularRdrPass(CMeshMRMInstance* mi, uint32 rdrPassId);
	void updateShiftedTriangleCache(CMeshMRMInstance* mi, sint curLodId, uint32 baseVertex);
	sint renderShadowSkinGeom(CMeshMRMInstance* mi, uint32 remainingVertices, uint8* vbDest);
	void renderShadowSkinPrimitives(CMeshMRMInstance* mi, CMaterial& castMat, IDriver* drv, uint32 baseVertex);
	bool intersectSkin(CMeshMRMInstance* mi, const VXMISC::CMatrix& toRaySpace, float& dist2D, float& distZ,
	                   bool computeDist2D);

	// IMeshGeom.
	void serial(VXMISC::IStream& f) override;
	void initInstance(CMeshBaseInstance* mbi) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, float polygonCount, uint32 rdrFlags, float globalAlpha) override;
	void renderSkin(CTransformShape* trans, float alphaMRM) override;
	bool hasMeshVertexProgram() const override { return _MeshVertexProgram != nullptr; }
	void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, float polygonCount, uint32 rdrFlags) override;
	float getNumTriangles(float distance) override;
	const VXMISC::CAABBoxExt& getBoundingBox() const override { return _BBox; }
	// Never drawn by the mesh-block renderer.
	bool supportMeshBlockRendering() const override { return false; }
	bool sortPerMaterial() const override { return false; }
	uint getNumRdrPassesForMesh() const override { return 0; }
	uint getNumRdrPassesForInstance(CMeshBaseInstance* inst) const override;
	void beginMesh(CMeshBlockRenderContext& rdrCtx) override;
	void activeInstance(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
	                    void* vbDst) override;
	void renderPass(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
	                uint rdrPass) override;
	void endMesh(CMeshBlockRenderContext& rdrCtx) override;
	bool getVBHeapInfo(uint& vertexFormat, uint& numVertices) override;
	void computeMeshVBHeap(void* dst, uint indexStart) override;
	bool isActiveInstanceNeedVBFill() const override { return true; }

private:
	void copyFrom(const CMeshMRMGeom& other);
	void save(VXMISC::IStream& f);
	void load(VXMISC::IStream& f);
	uint32 loadHeader(VXMISC::IStream& f);
	void loadLod(VXMISC::IStream& f, uint32 lodId);
	void serialLodVertexData(VXMISC::IStream& f, uint32 wedgeStart, uint32 wedgeEnd);
	void buildSkinVertexBlocks(CLod& lod);
	void optimizeTriangleOrder(CLod& lod);
	// Refuses a LOD record that indexes past its vertices or bones.
	void checkLod(VXMISC::IStream& f, const CLod& lod) const;
	void checkSkinWeights(VXMISC::IStream& f, uint32 first, uint32 end) const;

	bool _Skinned;
	std::vector<VXMISC::CVector> _OriginalSkinVertices;
	std::vector<VXMISC::CVector> _OriginalSkinNormals;
	std::vector<VXMISC::CVector> _OriginalTGSpace;
	CVertexBuffer _VBufferOriginal;
	CVertexBuffer _VBufferFinal;
	std::vector<CMesh::CSkinWeight> _SkinWeights;
	bool _BoneIdComputed;
	bool _BoneIdExtended;
	bool _SupportSkinGrouping;
	uint8 _LastSkinGroupLod;
	std::vector<std::string> _BonesName;
	std::vector<sint32> _BonesId;
	std::vector<uint32> _BonesIdExtended;
	std::vector<VXMISC::CBSphere> _BonesSphere;
	std::vector<CLod> _Lods;
	VXMISC::CAABBoxExt _BBox;
	std::vector<CLodInfo> _LodInfos;
	uint32 _NumLodLoaded;
	CMRMLevelDetail _LevelDetail;
	bool _PreciseClipping;
	CMeshMorpher _MeshMorpher;
	VXMISC::CSmartPtr<IMeshVertexProgram> _MeshVertexProgram;
	bool _SupportMeshBlockRendering;
	bool _MBRBkupNormalize;
	uint32 _MBRCurrentLodId;
	CShadowSkin _ShadowSkin;
	bool _SupportShadowSkinGrouping;
	uint32 _MeshDataId;
};

// The shape of a multi-resolution mesh: the mesh-base part and one MRM geometry, drawn at the
// instance's triangle budget.
class CMeshMRM : public CMeshBase
{
public:
	CMeshMRM() = default;

	VXMISC_DECLARE_CLASS(CMeshMRM)

	void build(CMeshBase::CMeshBaseBuild& mbase, CMesh::CMeshBuild& m, std::vector<CMesh::CMeshBuild*>& listBS,
	           const CMRMParameters& params = CMRMParameters());
	void build(CMeshBase::CMeshBaseBuild& mbase, const CMeshMRMGeom& mgeom);
	// Drops the materials no pass uses; remap gets each old material's new index, or -1.
	void optimizeMaterialUsage(std::vector<sint32>& remap);
	CMeshMRMGeom& getMeshGeom() { return _MeshMRMGeom; }
	const CMeshMRMGeom& getMeshGeom() const { return _MeshMRMGeom; }
	void computeBonesId(CSkeletonModel* skeleton) { _MeshMRMGeom.computeBonesId(skeleton); }
	void updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
	{
		_MeshMRMGeom.updateSkeletonUsage(skeleton, increment);
	}
	void changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
	{
		_MeshMRMGeom.changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
	}

	// IShape.
	void serial(VXMISC::IStream& f) override;
	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass) override;
	float getNumTriangles(float distance) override { return _MeshMRMGeom.getNumTriangles(distance); }
	IMeshGeom* supportMeshBlockRendering(CTransformShape* trans, float& polygonCount) const override;
	void buildCpuGeometry() override;

private:
	CMeshMRMGeom _MeshMRMGeom;
};

// What the MRM builder produces and the geometry's build copies.
class CMeshMRMGeomBuild
{
public:
	bool Skinned = false;
	std::vector<CMesh::CSkinWeight> SkinWeights;
	CVertexBuffer VBuffer;
	std::vector<CMeshMRMGeom::CLod> Lods;
	std::vector<CBlendShape> BlendShapes;
	float DistanceFinest = 0.f;
	float DistanceMiddle = 0.f;
	float DistanceCoarsest = 0.f;
};

} // namespace VX3D

#endif
