// CMeshMRMSkinnedGeom, the geometry of a skinned multi-resolution mesh: one vertex layout
// (position, normal, first texture coordinate, one to four bones), every vertex packed in 24
// bytes, and a chain of levels of detail over it. The LOD and build records are the ones the MRM
// builder fills.
#ifndef VX_3D_MESH_MRM_SKINNED_H
#define VX_3D_MESH_MRM_SKINNED_H

#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mrm_level_detail.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/shadow_skin.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"

namespace VX3D
{

class CMeshMRMSkinnedInstance;
class CSkeletonModel;

using VXMISC::sint16;
using VXMISC::uint16;

constexpr uint32 VX3D_MESH_MRM_SKINNED_MAX_MATRIX = VX3D_MESH_SKINNING_MAX_MATRIX;
// The skeleton's shared skin stream holds fewer vertices than this.
constexpr uint32 VX3D_MESH_SKIN_MANAGER_MAXVERTICES = 5000;

class CMeshMRMSkinnedGeom : public IMeshGeom
{
public:
	// One vertex, quantised: position in units of the buffer's scale, normal x 32767, uv x 8192,
	// weights x 255 summing to 255.
	struct CPackedVertex
	{
		sint16 Position[3] = {0, 0, 0};
		sint16 Normal[3] = {0, 0, 0};
		sint16 UV[2] = {0, 0};
		uint8 Matrices[VX3D_MESH_MRM_SKINNED_MAX_MATRIX] = {0, 0, 0, 0};
		uint8 Weights[VX3D_MESH_MRM_SKINNED_MAX_MATRIX] = {0, 0, 0, 0};

		void serial(VXMISC::IStream& f);
	};

	class CPackedVertexBuffer
	{
	public:
		// Quantises the buffer's position, normal and first uv with the weights, one per vertex.
		void build(const CVertexBuffer& buffer, const std::vector<CMesh::CSkinWeight>& skinWeight);
		// Position, normal and first uv of every vertex, decompressed; every stage reads uv 0.
		void fillVertexBuffer(CVertexBuffer& buffer) const;
		uint32 getNumVertices() const { return uint32(_Vertices.size()); }
		// Null when empty.
		CPackedVertex* getPackedVertices() { return _Vertices.empty() ? nullptr : _Vertices.data(); }
		const CPackedVertex* getPackedVertices() const { return _Vertices.empty() ? nullptr : _Vertices.data(); }
		float getPositionScale() const { return _PositionScale; }
		void clear() { _Vertices.clear(); }

		void serial(VXMISC::IStream& f);

	private:
		friend class CMeshMRMSkinnedGeom;
		float _PositionScale = 0.f;
		std::vector<CPackedVertex> _Vertices;
	};

	class CRdrPass
	{
	public:
		uint32 MaterialId = 0;
		// Triangle list, three indices per triangle.
		std::vector<uint16> PBlock;

		void serial(VXMISC::IStream& f);
	};

	class CLod
	{
	public:
		// The LOD uses vertices 0 to NumWedges-1.
		uint32 NumWedges = 0;
		std::vector<CMRMGeomorph> Geomorphs;
		std::vector<CRdrPass> RdrPass;
		// List n-1: the LOD's vertices with n bones.
		std::vector<uint32> SkinnedVertices[VX3D_MESH_SKINNING_MAX_MATRIX];
		std::vector<uint32> MatrixInfluences;

		// Sixteen-bit triangle list of the pass, in order.
		void fillIndexBuffer(uint32 passId, CIndexBuffer& buffer) const;
		// Passes come before the geomorphs in a stream.
		void serial(VXMISC::IStream& f);
	};

	// What the MRM builder produces for a skinned geometry.
	class CMeshBuildMRM
	{
	public:
		bool Skinned = false;
		std::vector<CMesh::CSkinWeight> SkinWeights;
		CVertexBuffer VBuffer;
		std::vector<CLod> Lods;
		std::vector<CBlendShape> BlendShapes;
		float DistanceFinest = 0.f;
		float DistanceMiddle = 0.f;
		float DistanceCoarsest = 0.f;
	};

	CMeshMRMSkinnedGeom() = default;
	~CMeshMRMSkinnedGeom() override = default;

	VXMISC_DECLARE_CLASS(CMeshMRMSkinnedGeom)

	// Builds from a mesh build through the MRM builder; a build without vertex or face empties it.
	void build(CMesh::CMeshBuild& m, uint32 numMaxMaterial, const CMRMParameters& params = CMRMParameters());
	// The build from the builder's record; m gives the box and the bone names.
	void build(const CMesh::CMeshBuild& m, CMeshBuildMRM& record, uint32 numMaxMaterial);
	// Clip precision and shadow grouping, after every build and read.
	void compileRunTime();

	void applyMaterialRemap(const std::vector<sint32>& remap);
	// Ignored unless 0 <= finest < middle < coarsest.
	void changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest);

	uint32 getNbLod() const { return uint32(_Lods.size()); }
	const CLod& getLod(uint32 lodId) const { return _Lods[lodId]; }
	uint32 getNbRdrPass(uint32 lodId) const { return uint32(_Lods[lodId].RdrPass.size()); }
	uint32 getRdrPassMaterial(uint32 lodId, uint32 passId) const { return _Lods[lodId].RdrPass[passId].MaterialId; }
	const std::vector<std::string>& getBoneNames() const { return _BoneNames; }
	const CMRMLevelDetail& getLevelDetail() const { return _LevelDetail; }
	const CPackedVertexBuffer& getPackedVertexBuffer() const { return _VBufferFinal; }
	const CShadowSkin& getShadowSkin() const { return _ShadowSkin; }
	bool isBoneIdComputed() const { return _BoneIdComputed; }
	bool isBoneIdExtComputed() const { return _BoneIdExtComputed; }
	bool isPreciseClipping() const { return _PreciseClip; }
	uint32 getMeshDataVersion() const { return _MeshDataVersion; }
	const std::vector<sint32>& getBoneIds() const { return _BoneIds; }
	const std::vector<uint32>& getBoneIdsExt() const { return _BoneIdsExt; }
	const std::vector<VXMISC::CBSphere>& getBoneSpheres() const { return _BoneSpheres; }
	uint8 getLastGroupedLod() const { return _LastGroupedLod; }
	// Decompressed weights, one record per packed vertex.
	void getSkinWeights(std::vector<CMesh::CSkinWeight>& skinWeights) const;

	void setShadowMesh(const std::vector<CShadowVertex>& shadowVertices, const std::vector<uint32>& triangles);
	uint32 getNumShadowSkinVertices() const { return uint32(_ShadowSkin.Vertices.size()); }
	bool supportShadowSkinGrouping() const { return _ShadowSkinGroupable; }

	// LOD choice and geomorphs.
	uint32 chooseLod(float levelDetail, float& alphaLod) const;
	// Integer blend of the geomorph slots of the packed vertices, alphaLod clamped to [0, 1].
	void applyGeomorph(const std::vector<CMRMGeomorph>& geoms, float alphaLod);
	// One 8-float vertex per geomorph into dst: a x src[Start] + b x src[End].
	static void applyGeomorphPosNormalUV0(const std::vector<CMRMGeomorph>& geoms, const uint8* src, uint8* dst,
	                                      uint32 vertexSize, float a, float b)
	{
		CMeshMRMGeom::applyGeomorphPosNormalUV0(geoms, src, dst, vertexSize, a, b);
	}

	// Binding to a skeleton, once per geometry: bone names become skeleton bone ids in the
	// vertices, the LODs' bone lists and the shadow vertices.
	void computeBonesId(CSkeletonModel* skeleton);
	// A bone past the skeleton is reported and no count at all changes.
	void updateSkeletonUsage(CSkeletonModel* skeleton, bool increment);
	// The box, in the bone's space, of the vertices the bone moves; false when there are none.
	bool getSkinBoneBBox(CSkeletonModel* skeleton, VXMISC::CAABBox& bbox, uint32 boneId) const;

	// Skin groups: the skin skinned into the skeleton's shared stream and drawn from it.
	// Disabled, drops the instance's raw cache; enabled, (re)builds it for the LOD.
	void updateRawSkinNormal(bool enabled, CMeshMRMSkinnedInstance* mi, sint32 lodId);
	void applyRawSkinWithNormal(CLod& lod, CRawSkinCache& rawSkinLod, const CSkeletonModel* skeleton, uint8* dest,
	                            float alphaLod);
	bool supportSkinGrouping() const { return true; }
	// Vertices written, -1 when they do not fit, 0 when nothing is drawn.
	sint32 renderSkinGroupGeom(CMeshMRMSkinnedInstance* mi, float alphaMRM, uint32 remainingVertices, uint8* vbDest);
	void renderSkinGroupPrimitives(CMeshMRMSkinnedInstance* mi, uint32 baseVertex,
	                               std::vector<CSkinSpecularRdrPass>& specularRdrPasses, uint32 skinIndex);
	void renderSkinGroupSpecularRdrPass(CMeshMRMSkinnedInstance* mi, uint32 rdrPassId);
	void updateShiftedTriangleCache(CMeshMRMSkinnedInstance* mi, sint32 lodId, uint32 baseVertex);

	// Shadow skin, in the skeleton's shadow groups and ray tests.
	sint32 renderShadowSkinGeom(CMeshMRMSkinnedInstance* mi, uint32 remainingVertices, uint8* vbDest);
	void renderShadowSkinPrimitives(CMeshMRMSkinnedInstance* mi, CMaterial& castMat, IDriver* drv, uint32 baseVertex);
	bool intersectSkin(CMeshMRMSkinnedInstance* mi, const VXMISC::CMatrix& toRaySpace, float& dist2D, float& distZ,
	                   bool computeDist2D);

	// IMeshGeom.
	void serial(VXMISC::IStream& f) override;
	void initInstance(CMeshBaseInstance* /* mbi */) override {}
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, float polygonCount, uint32 rdrFlags, float globalAlpha) override;
	// Skinned instances draw through skin groups.
	void renderSkin(CTransformShape* /* trans */, float /* alphaMRM */) override {}
	bool hasMeshVertexProgram() const override { return false; }
	void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, float polygonCount, uint32 rdrFlags) override;
	float getNumTriangles(float distance) override { return _LevelDetail.getNumTriangles(distance); }
	const VXMISC::CAABBoxExt& getBoundingBox() const override { return _BoundingBox; }
	bool supportMeshBlockRendering() const override { return false; }
	bool sortPerMaterial() const override { return false; }
	uint getNumRdrPassesForMesh() const override { return 0; }
	uint getNumRdrPassesForInstance(CMeshBaseInstance* /* inst */) const override { return 0; }
	void beginMesh(CMeshBlockRenderContext& /* rdrCtx */) override {}
	void activeInstance(CMeshBlockRenderContext& /* rdrCtx */, CMeshBaseInstance* /* inst */, float /* polygonCount */,
	                    void* /* vbDst */) override
	{
	}
	void renderPass(CMeshBlockRenderContext& /* rdrCtx */, CMeshBaseInstance* /* inst */, float /* polygonCount */,
	                uint /* rdrPass */) override
	{
	}
	void endMesh(CMeshBlockRenderContext& /* rdrCtx */) override {}
	bool getVBHeapInfo(uint& /* vertexFormat */, uint& /* numVertices */) override { return false; }
	void computeMeshVBHeap(void* /* dst */, uint /* indexStart */) override {}
	bool isActiveInstanceNeedVBFill() const override { return false; }

private:
	// Refuses what indexes past the vertices, the bone names or the shadow vertices.
	void checkRead(VXMISC::IStream& f) const;
	// The passes' triangles reordered for a 10-entry vertex cache.
	void optimizeTriangleOrder();
	// Bone ids of the build become indices of the bone names, in order of first use.
	void compactBones(const CMesh::CMeshBuild& m);

	CPackedVertexBuffer _VBufferFinal;
	bool _BoneIdComputed = false;
	bool _BoneIdExtComputed = false;
	uint8 _LastGroupedLod = 0;
	std::vector<std::string> _BoneNames;
	std::vector<sint32> _BoneIds;
	std::vector<uint32> _BoneIdsExt;
	std::vector<VXMISC::CBSphere> _BoneSpheres;
	std::vector<CLod> _Lods;
	VXMISC::CAABBoxExt _BoundingBox;
	CMRMLevelDetail _LevelDetail;
	bool _PreciseClip = false;
	CShadowSkin _ShadowSkin;
	bool _ShadowSkinGroupable = false;
	uint32 _MeshDataVersion = 0;
};

// The shape side of a skinned MRM instance: the shape that holds the geometry it shows.
class IMeshMRMSkinnedShape
{
public:
	virtual ~IMeshMRMSkinnedShape() = default;
	virtual CMeshMRMSkinnedGeom& getMeshGeom() = 0;
};

// The shape of a skinned multi-resolution mesh: the mesh-base part and one skinned MRM geometry.
class CMeshMRMSkinned : public CMeshBase, public IMeshMRMSkinnedShape
{
public:
	CMeshMRMSkinned() = default;

	VXMISC_DECLARE_CLASS(CMeshMRMSkinned)

	// Position, normal, one 2-component uv set and bones, no blend shape, and few enough vertices
	// for the skeleton's shared skin stream.
	static bool isCompatible(const CMesh::CMeshBuild& m);
	void build(CMeshBase::CMeshBaseBuild& mbase, CMesh::CMeshBuild& m, const CMRMParameters& params = CMRMParameters());
	void build(CMeshBase::CMeshBaseBuild& mbase, const CMeshMRMSkinnedGeom& mgeom);
	// Drops the materials no pass uses; remap gets each old material's new index, or -1.
	void optimizeMaterialUsage(std::vector<sint32>& remap);
	void changeMRMDistanceSetup(float distanceFinest, float distanceMiddle, float distanceCoarsest)
	{
		_MeshMRMGeom.changeMRMDistanceSetup(distanceFinest, distanceMiddle, distanceCoarsest);
	}
	CMeshMRMSkinnedGeom& getMeshGeom() override { return _MeshMRMGeom; }
	const CMeshMRMSkinnedGeom& getMeshGeom() const { return _MeshMRMGeom; }
	void computeBonesId(CSkeletonModel* skeleton) { _MeshMRMGeom.computeBonesId(skeleton); }
	void updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
	{
		_MeshMRMGeom.updateSkeletonUsage(skeleton, increment);
	}

	// IShape.
	void serial(VXMISC::IStream& f) override;
	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass) override;
	float getNumTriangles(float distance) override { return _MeshMRMGeom.getNumTriangles(distance); }
	// Never drawn through mesh blocks.
	IMeshGeom* supportMeshBlockRendering(CTransformShape* /* trans */, float& /* polygonCount */) const override
	{
		return nullptr;
	}

private:
	CMeshMRMSkinnedGeom _MeshMRMGeom;
};

} // namespace VX3D

#endif
