// CMesh, the plain mesh, and the build records that exporters fill and the mesh builders read:
// one shared position list and faces whose corners carry their own normals, texture
// coordinates and colours.
#ifndef VX_3D_MESH_H
#define VX_3D_MESH_H

#include <string>
#include <vector>

#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/mesh_vertex_program.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/bit_set.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

// Bones per skinned vertex.
constexpr uint32 VX3D_MESH_SKINNING_MAX_MATRIX = 4;

// A texture coordinate of up to three components.
struct CUVW
{
	float U = 0.f, V = 0.f, W = 0.f;
};

class CMeshGeom;
class CSkeletonModel;
class CIndexBuffer;

// The plain mesh shape: the mesh-base part and one plain geometry, which it owns.
class CMesh : public CMeshBase
{
public:
	struct CCorner
	{
		sint32 Vertex = 0;
		VXMISC::CVector Normal{0, 0, 0};
		CUVW TexCoords[CVertexBuffer::MaxStage];
		VXMISC::CRGBA Color{255, 255, 255, 255};
		VXMISC::CRGBA Specular{0, 0, 0, 0};

		// Build records are never stored: reports, then serialises the fields.
		void serial(VXMISC::IStream& f);
	};

	struct CFace
	{
		CCorner Corner[3];
		sint32 MaterialId = 0;
		sint32 SmoothGroup = 0;

		void serial(VXMISC::IStream& f);
	};

	struct CSkinWeight
	{
		uint32 MatrixId[VX3D_MESH_SKINNING_MAX_MATRIX] = {0, 0, 0, 0};
		float Weights[VX3D_MESH_SKINNING_MAX_MATRIX] = {0, 0, 0, 0};

		// Ids and weights interleaved, no version.
		void serial(VXMISC::IStream& f);
	};

	// Which built vertex a face corner became.
	struct CVertexLink
	{
		uint32 Face = 0;
		uint32 Corner = 0;
		uint32 VertexId = 0;
	};

	struct CInterfaceVertex
	{
		VXMISC::CVector Pos;
		VXMISC::CVector Normal;
	};

	// An ordered loop along a border shared with another mesh.
	struct CInterface
	{
		std::vector<CInterfaceVertex> Vertices;
	};

	struct CInterfaceLink
	{
		sint32 InterfaceId = 0;
		uint32 InterfaceVertexId = 0;
	};

	struct CMeshBuild
	{
		CMeshBuild();

		// The vertex format wanted, as CVertexBuffer flags; position is always built.
		uint32 VertexFlags = 0;
		// Coordinates (2 or 3) of each texture-coordinate set.
		uint8 NumCoords[CVertexBuffer::MaxStage];
		// Texture-coordinate set read by each stage.
		uint8 UVRouting[CVertexBuffer::MaxStage];
		std::vector<VXMISC::CVector> Vertices;
		std::vector<CSkinWeight> SkinWeights;
		std::vector<std::string> BonesNames;
		std::vector<CFace> Faces;
		std::vector<CBlendShape> BlendShapes;
		// Written by the plain build.
		std::vector<CVertexLink> VertexLinks;
		VXMISC::CSmartPtr<IMeshVertexProgram> MeshVertexProgram;
		std::vector<CInterface> Interfaces;
		std::vector<CInterfaceLink> InterfaceLinks;
		VXMISC::CBitSet InterfaceVertexFlag;

		// Throws when a face names a vertex beyond the list.
		void checkFaceVertices() const;
	};

	CMesh();
	// The copy gets its own geometry.
	CMesh(const CMesh& other);
	CMesh& operator=(const CMesh& other);
	~CMesh() override;

	VXMISC_DECLARE_CLASS(CMesh)

	void build(CMeshBase::CMeshBaseBuild& mbase, CMeshBuild& m);
	void build(CMeshBase::CMeshBaseBuild& mbase, const CMeshGeom& meshGeom);
	void setBlendShapes(std::vector<CBlendShape>& bsList);
	// Drops the materials no pass uses; remap gets each old material's new index, or -1.
	void removeUnusedMaterials(std::vector<VXMISC::sint>& remap);
	void computeBonesId(CSkeletonModel* skeleton);
	void updateSkeletonUsage(CSkeletonModel* skeleton, bool increment);
	// Derived data, after every build and every read: the visual collision mesh.
	void compileRunTime();

	CMeshGeom& getMeshGeom() const { return *_MeshGeom; }
	const VXMISC::CAABBoxExt& getBoundingBox() const;
	const CVertexBuffer& getVertexBuffer() const;
	uint32 getNbMatrixBlock() const;
	uint32 getNbRdrPass(uint32 matrixBlockIndex) const;
	const CIndexBuffer& getRdrPassPrimitiveBlock(uint32 matrixBlockIndex, uint32 renderingPassIndex) const;
	uint32 getRdrPassMaterial(uint32 matrixBlockIndex, uint32 renderingPassIndex) const;

	// IShape.
	void serial(VXMISC::IStream& f) override;
	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass) override;
	// A plain mesh has no levels of detail to trade.
	float getNumTriangles(float /* distance */) override { return 0.f; }
	IMeshGeom* supportMeshBlockRendering(CTransformShape* trans, float& polygonCount) const override;
	void buildCpuGeometry() override;

private:
	// Refuses passes naming a material the mesh lacks.
	void checkPassMaterials(VXMISC::IStream& f) const;

	CMeshGeom* _MeshGeom;
};

} // namespace VX3D

#endif
