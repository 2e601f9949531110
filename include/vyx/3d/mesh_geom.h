// IMeshGeom, the interface of every mesh geometry, and CMeshGeom, the geometry of the plain
// mesh: its vertex buffer, triangles grouped by bone palette and by material, box and skinning.
#ifndef VX_3D_MESH_GEOM_H
#define VX_3D_MESH_GEOM_H

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/mesh_vertex_program.h"
#include "vyx/3d/shadow_skin.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/bsphere.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

using VXMISC::sint;
using VXMISC::sint32;
using VXMISC::uint;
using VXMISC::uint32;
using VXMISC::uint8;

class IDriver;
class CScene;
class CRenderTrav;
class CTransformShape;
class CMeshBaseInstance;
class CMeshBlockManager;
class CSkeletonModel;
class CMaterial;
class IMeshGeom;
struct CMeshRenderProfile;

// What the mesh-block renderer hands to a geometry while it draws batched instances.
struct CMeshBlockRenderContext
{
	IDriver* Driver = nullptr;
	CScene* Scene = nullptr;
	CRenderTrav* RenderTrav = nullptr;
	// Instances are drawn from the shared vertex heap.
	bool RenderThroughVBHeap = false;
};

// Reads the vertex program pointer of a geometry file; refuses an object of another class.
IMeshVertexProgram* readMeshVertexProgram(VXMISC::IStream& f);
// Reads a geometry pointer whose object the caller will own: refuses an object of another class
// and, where the stream can tell, a reference to an object read before.
IMeshGeom* readOwnedMeshGeom(VXMISC::IStream& f);

class IMeshGeom : public VXMISC::IStreamable
{
public:
	enum TRenderFlag
	{
		RdrFlagOpaqueMaterial = 1,
		RdrFlagTransparentMaterial = 2,
		RdrFlagOpaquePass = 4,
		RdrFlagGlobalAlpha = 8,
		RdrFlagGlobalAlphaNoZWrite = 0x10
	};

	IMeshGeom() = default;
	// A copy starts outside any mesh-block manager.
	IMeshGeom(const IMeshGeom&) : IStreamable() {}
	IMeshGeom& operator=(const IMeshGeom&) { return *this; }
	// Frees the vertex-heap allocation, when there is one.
	~IMeshGeom() override;

	virtual void initInstance(CMeshBaseInstance* mbi) = 0;
	virtual bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix);
	virtual void render(IDriver* drv, CTransformShape* trans, float polygonCount, uint32 rdrFlags,
	                    float globalAlpha) = 0;
	virtual void renderSkin(CTransformShape* trans, float alphaMRM) = 0;
	virtual bool hasMeshVertexProgram() const;
	virtual void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, float polygonCount,
	                                uint32 rdrFlags) = 0;
	virtual float getNumTriangles(float distance) = 0;
	virtual const VXMISC::CAABBoxExt& getBoundingBox() const = 0;
	virtual bool supportMeshBlockRendering() const = 0;
	virtual bool sortPerMaterial() const = 0;
	virtual uint getNumRdrPassesForMesh() const = 0;
	virtual uint getNumRdrPassesForInstance(CMeshBaseInstance* inst) const = 0;
	virtual void beginMesh(CMeshBlockRenderContext& rdrCtx) = 0;
	virtual void activeInstance(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
	                            void* vbDst) = 0;
	virtual void renderPass(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
	                        uint rdrPass) = 0;
	virtual void endMesh(CMeshBlockRenderContext& rdrCtx) = 0;
	virtual bool getVBHeapInfo(uint& vertexFormat, uint& numVertices);
	virtual void computeMeshVBHeap(void* dst, uint indexStart);
	virtual bool isActiveInstanceNeedVBFill() const;

private:
	friend class CMeshBlockManager;

protected:
	// Sphere test of the box placed by the world matrix, then, when precise, the box itself.
	static bool clipMeshBox(const VXMISC::CAABBoxExt& box, bool preciseClipping,
	                        const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix);
	// The box of the vertices, from the first one; asserts there is one.
	static VXMISC::CAABBoxExt makeBBox(const std::vector<VXMISC::CVector>& vertices);
	// materialId becomes remap[materialId]; asserts the remap knows it, else leaves it.
	static void remapMaterialId(uint32& materialId, const std::vector<sint32>& remap);
	// Bone ids of a build become indices of names, in order of first use.
	class CBoneCompaction
	{
	public:
		CBoneCompaction(const std::vector<std::string>& buildNames, std::vector<std::string>& names)
		    : _BuildNames(buildNames), _Names(names)
		{
			_Names.clear();
		}
		// The compact index of the build's bone; a new bone appends its name (asserting it has one).
		uint32 compact(uint32 buildId);
		// The compact index of a bone already met, or -1.
		sint32 find(uint32 buildId) const;

	private:
		const std::vector<std::string>& _BuildNames;
		std::vector<std::string>& _Names;
		std::map<uint32, uint32> _Remap;
	};
	// A non-blending material goes with the opaque flag, a blending one with the transparent flag.
	static bool passSelected(const CMaterial& material, uint32 rdrFlags);
	// Null when the instance has no material of that index.
	static CMaterial* instanceMaterial(CMeshBaseInstance* mi, uint32 materialId);
	// dst gets src's indices plus indexStart, as 32-bit indices.
	static void copyHeapIndices(const CIndexBuffer& src, CIndexBuffer& dst, uint indexStart);
	// The bones used and all their parents, in increasing order.
	static void computeBonesIdExtended(const CSkeletonModel* skeleton, const std::vector<sint32>& bonesId,
	                                   std::vector<uint32>& bonesIdExtended);
	// A bone past the skeleton is reported, then skipped, or, allOrNothing, ends the call before any change.
	static void updateBonesUsage(CSkeletonModel* skeleton, const std::vector<uint32>& bonesIdExtended, bool increment,
	                             bool allOrNothing);
	// What every pass of one draw shares.
	struct CPassDraw
	{
		IDriver* Driver = nullptr;
		CScene* Scene = nullptr;
		CVertexBuffer* VB = nullptr;
		// Set when the vertex program runs.
		IMeshVertexProgram* Program = nullptr;
		bool GlobalAlpha = false;
		bool NoZWrite = false;
		float Alpha = 1.f;
		uint8 AlphaInt = 255;
	};
	static CPassDraw passDraw(IDriver* drv, CScene* scene, CVertexBuffer* vb, IMeshVertexProgram* program,
	                          uint32 rdrFlags, float globalAlpha);
	// The pass's triangles with the material, faded around the draw under a global alpha.
	static void drawPass(const CPassDraw& draw, CMaterial& material, CIndexBuffer& ib);

	// The boxes of the vertices each bone moves, in the bone's space.
	class CBoneBoxes
	{
	public:
		explicit CBoneBoxes(size_t numBones) : _Boxes(numBones), _Set(numBones, false) {}
		void add(size_t bone, const VXMISC::CVector& p);
		// One sphere per bone round its box; radius -1 for a bone that moves nothing.
		void getSpheres(std::vector<VXMISC::CBSphere>& spheres) const;

	private:
		std::vector<VXMISC::CAABBox> _Boxes;
		std::vector<bool> _Set;
	};

	void addProfile(CMeshRenderProfile& profile, const CVertexBuffer& vb, uint32 triCount, uint32 rdrFlags);
	// The same for a draw from a buffer of that format, in driver memory or not.
	void addProfile(CMeshRenderProfile& profile, uint32 vertexFormat, bool hardBuffer, uint32 triCount,
	                uint32 rdrFlags);
	// Calls f with every index of the pass's triangles, whatever their width.
	template <class F> static void forEachIndex(const CIndexBuffer& ib, F f)
	{
		const uint32 n = ib.getNumIndexes();
		if (n == 0)
			return;
		CIndexBufferRead iba;
		ib.lock(iba);
		const uint8* src = static_cast<const uint8*>(iba.getPtr());
		if (ib.getFormat() == CIndexBuffer::Indices32)
			for (uint32 k = 0; k < n; ++k)
			{
				uint32 index;
				std::memcpy(&index, src + 4 * size_t(k), 4);
				f(index);
			}
		else
			for (uint32 k = 0; k < n; ++k)
			{
				VXMISC::uint16 index;
				std::memcpy(&index, src + 2 * size_t(k), 2);
				f(uint32(index));
			}
	}

	sint32 _MeshBlockInstanceHead = -1;
	CMeshBlockManager* _MeshBlockManager = nullptr;
	uint32 _MeshVBHeapId = 0;
	uint32 _MeshVBHeapIndexStart = 0;
	uint32 _MeshVBHeapNumVertices = 0;
};

// The pass of one material in the plain and the MRM geometries: its triangles, three indices
// each (16-bit when read, unless the geometry has more than 65536 vertices), and the same
// triangles shifted into the mesh-block vertex heap (never stored).
class CMeshRdrPass
{
public:
	uint32 MaterialId = 0;
	CIndexBuffer PBlock;
	CIndexBuffer VBHeapPBlock;

	void serial(VXMISC::IStream& f);

protected:
	// The owner's names for the two buffers.
	CMeshRdrPass(const char* pBlockName, const char* vbHeapPBlockName);
};

class CMeshGeom : public IMeshGeom
{
public:
	enum
	{
		MBROk = 1,
		MBRSortPerMaterial = 2,
		MBRCurrentUseVP = 4
	};

	class CRdrPass : public CMeshRdrPass
	{
	public:
		CRdrPass() : CMeshRdrPass("CMesh::CRdrPass::PBlock", "CMesh::CRdrPass::VBHeapPBlock") {}
		CRdrPass(const CRdrPass& other) : CRdrPass() { *this = other; }
		CRdrPass& operator=(const CRdrPass&) = default;
	};

	class CMatrixBlock
	{
	public:
		// The bones of the palette: local bone ids, or skeleton bone ids once bound.
		uint32 MatrixId[16] = {};
		uint32 NumMatrix = 0;
		std::vector<CRdrPass> RdrPass;

		// The first slot below NumMatrix holding boneId, or -1.
		sint findMatrixSlot(uint32 boneId) const;
		void serial(VXMISC::IStream& f) { serial(f, false); }
		// wideIndices: the passes are read into 32-bit index buffers.
		void serial(VXMISC::IStream& f, bool wideIndices);
	};

	CMeshGeom();
	CMeshGeom(const CMeshGeom& other);
	CMeshGeom& operator=(const CMeshGeom& other);
	~CMeshGeom() override;

	VXMISC_DECLARE_CLASS(CMeshGeom)

	// Geometry from a build record; every face's material must be below numMaxMaterial.
	void build(CMesh::CMeshBuild& m, uint numMaxMaterial);
	void setBlendShapes(std::vector<CBlendShape>& bsList);
	void applyMaterialRemap(const std::vector<sint>& remap);

	const CVertexBuffer& getVertexBuffer() const { return _VBuffer; }
	CVertexBuffer& getVertexBufferForWrite() { return _VBuffer; }
	uint getNbMatrixBlock() const { return uint(_MatrixBlocks.size()); }
	const CMatrixBlock& getMatrixBlock(uint mb) const { return _MatrixBlocks[mb]; }
	uint getNbRdrPass(uint mb) const { return uint(_MatrixBlocks[mb].RdrPass.size()); }
	const CIndexBuffer& getRdrPassPrimitiveBlock(uint mb, uint pass) const
	{
		return _MatrixBlocks[mb].RdrPass[pass].PBlock;
	}
	uint32 getRdrPassMaterial(uint mb, uint pass) const { return _MatrixBlocks[mb].RdrPass[pass].MaterialId; }
	const CMeshMorpher& getMeshMorpher() const { return *_MeshMorpher; }
	IMeshVertexProgram* getMeshVertexProgram() const { return _MeshVertexProgram; }
	bool isSkinned() const { return _Skinned; }
	bool isPreciseClipping() const { return _PreciseClipping; }
	bool isBoneIdComputed() const { return _BoneIdComputed; }
	bool isOriginalSkinRestored() const { return _OriginalSkinRestored; }
	const std::vector<std::string>& getBonesName() const { return _BonesName; }
	const std::vector<sint32>& getBonesId() const { return _BonesId; }
	const std::vector<uint32>& getBonesIdExtended() const { return _BonesIdExtended; }
	const std::vector<VXMISC::CBSphere>& getBonesSphere() const { return _BonesSphere; }
	const CShadowSkin& getShadowSkin() const { return _ShadowSkin; }
	const std::vector<VXMISC::CVector>& getOriginalSkinVertices() const { return _OriginalSkinVertices; }

	// Copies for collision and picking; false when the buffers are held by a driver.
	bool retrieveVertices(std::vector<VXMISC::CVector>& vertices) const;
	bool retrieveTriangles(std::vector<uint32>& indices) const;

	// Derived data, after every build and every read.
	void compileRunTime();
	void optimizeTriangleOrder();

	// Skinning.
	void computeBonesId(CSkeletonModel* skeleton);
	void updateSkeletonUsage(CSkeletonModel* skeleton, bool increment);
	void bkupOriginalSkinVertices();
	void restoreOriginalSkinVertices();
	void applySkin(CSkeletonModel* skeleton);
	void buildShadowSkin();
	bool intersectSkin(CTransformShape* mi, const VXMISC::CMatrix& toRaySpace, float& dist2D, float& distZ,
	                   bool computeDist2D);

	// Draws every pass with one material: no skinning, morphing or vertex program.
	void renderSimpleWithMaterial(IDriver* drv, const VXMISC::CMatrix& worldMatrix, CMaterial& mat);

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
	bool supportMeshBlockRendering() const override { return _SupportMBRFlags != 0; }
	bool sortPerMaterial() const override { return (_SupportMBRFlags & MBRSortPerMaterial) != 0; }
	uint getNumRdrPassesForMesh() const override;
	uint getNumRdrPassesForInstance(CMeshBaseInstance* inst) const override;
	void beginMesh(CMeshBlockRenderContext& rdrCtx) override;
	void activeInstance(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
	                    void* vbDst) override;
	void renderPass(CMeshBlockRenderContext& rdrCtx, CMeshBaseInstance* inst, float polygonCount,
	                uint rdrPass) override;
	void endMesh(CMeshBlockRenderContext& rdrCtx) override;
	bool isActiveInstanceNeedVBFill() const override { return false; }
	bool getVBHeapInfo(uint& vertexFormat, uint& numVertices) override;
	void computeMeshVBHeap(void* dst, uint indexStart) override;

private:
	void copyFrom(const CMeshGeom& other);
	// Versions before 4 store skeleton ids in the blocks: the bones they use.
	void buildBoneUsageVer3();
	// Refuses blocks and indices that do not fit the vertex buffer.
	void checkReadGeometry(VXMISC::IStream& f) const;
	// The vertices that skinning moves: runs of consecutive vertices, each skinned by the first
	// block whose passes name it. Made from the passes when first needed for this vertex count.
	struct CSkinRun
	{
		uint32 First, Count, Block;
	};
	void buildSkinRuns(uint32 numVertices);

	std::vector<VXMISC::CVector> _OriginalSkinVertices;
	std::vector<VXMISC::CVector> _OriginalSkinNormals;
	std::vector<VXMISC::CVector> _OriginalTGSpace;
	CVertexBuffer _VBuffer;
	CVertexBuffer _VBufferOriginal;
	std::vector<CMatrixBlock> _MatrixBlocks;
	VXMISC::CAABBoxExt _BBox;
	bool _Skinned;
	bool _OriginalSkinRestored;
	bool _BoneIdComputed;
	bool _BoneIdExtended;
	std::vector<VXMISC::CBSphere> _BonesSphere;
	std::vector<std::string> _BonesName;
	std::vector<sint32> _BonesId;
	std::vector<uint32> _BonesIdExtended;
	// The skeleton bones of the ray test, kept from one call to the next.
	std::vector<uint32> _RayBonesId;
	static constexpr uint32 NoSkinRuns = ~uint32(0);
	std::vector<CSkinRun> _SkinRuns;
	uint32 _SkinRunsVertices = NoSkinRuns;
	uint8 _SupportMBRFlags;
	bool _PreciseClipping;
	CMeshMorpher* _MeshMorpher;
	VXMISC::CSmartPtr<IMeshVertexProgram> _MeshVertexProgram;
	CShadowSkin _ShadowSkin;
};

} // namespace VX3D

#endif
