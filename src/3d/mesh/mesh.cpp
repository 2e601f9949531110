/*
 * Builds, copies, loads, draws and queries a plain mesh by splitting the work between the
 * CMeshBase part, which holds the materials, and a CMeshGeom owned by the mesh. Building, copying,
 * assigning and reading end in compileRunTime, which renews the collision mesh from the new
 * geometry. Render passes name materials by index, so materials and geometry must change together.
 */
#include "vyx/3d/mesh.h"

#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/mesh_geom.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

void CMesh::CCorner::serial(IStream& f)
{
	vxassert(0);
	f.serial(Vertex);
	f.serial(Normal);
	for (CUVW& uvw : TexCoords)
		f.serial(uvw.U, uvw.V, uvw.W);
	f.serial(Color);
	f.serial(Specular);
}

void CMesh::CFace::serial(IStream& f)
{
	for (CCorner& c : Corner)
		c.serial(f);
	f.serial(MaterialId, SmoothGroup);
}

void CMesh::CSkinWeight::serial(IStream& f)
{
	// Index and weight alternate in the stream, pair by pair.
	for (uint32 i = 0; i < VX3D_MESH_SKINNING_MAX_MATRIX; ++i)
		f.serial(MatrixId[i], Weights[i]);
}

CMesh::CMeshBuild::CMeshBuild()
{
	for (uint32 i = 0; i < CVertexBuffer::MaxStage; ++i)
	{
		NumCoords[i] = 2;
		UVRouting[i] = uint8(i);
	}
}

} // namespace VX3D

// ---------------------------------------------------------------------------------------------
// The plain mesh shape

namespace VX3D
{

CMesh::CMesh() : _MeshGeom(new CMeshGeom) {}

// The geometry is copied, not shared, because each mesh deletes its own in the destructor.
CMesh::CMesh(const CMesh& other) : CMeshBase(other), _MeshGeom(new CMeshGeom(*other._MeshGeom))
{
	compileRunTime();
}

CMesh& CMesh::operator=(const CMesh& other)
{
	// Self-assignment is skipped, which also spares a needless rebuild of the collision mesh.
	if (this != &other)
	{
		CMeshBase::operator=(other);
		*_MeshGeom = *other._MeshGeom;
		compileRunTime();
	}
	return *this;
}

CMesh::~CMesh()
{
	delete _MeshGeom;
}

void CMesh::build(CMeshBase::CMeshBaseBuild& mbase, CMeshBuild& m)
{
	buildMeshBase(mbase);
	_MeshGeom->build(m, uint(mbase.Materials.size()));
	compileRunTime();
}

void CMesh::build(CMeshBase::CMeshBaseBuild& mbase, const CMeshGeom& meshGeom)
{
	buildMeshBase(mbase);
	*_MeshGeom = meshGeom;
	compileRunTime();
}

void CMesh::setBlendShapes(std::vector<CBlendShape>& bsList)
{
	_MeshGeom->setBlendShapes(bsList);
}

// Marks the materials that some render pass uses, then hands the marks to the base. The geometry
// must take the same remap afterwards, or its passes would go on using the old indices.
void CMesh::removeUnusedMaterials(std::vector<sint>& remap)
{
	std::vector<bool> used(_Materials.size(), false);
	for (uint32 mb = 0; mb < _MeshGeom->getNbMatrixBlock(); ++mb)
		for (uint32 pass = 0; pass < _MeshGeom->getNbRdrPass(mb); ++pass)
		{
			const uint32 matId = _MeshGeom->getRdrPassMaterial(mb, pass);
			if (matId < used.size())
				used[matId] = true;
		}
	applyMaterialUsageOptim(used, remap);
	_MeshGeom->applyMaterialRemap(remap);
}

void CMesh::computeBonesId(CSkeletonModel* skeleton)
{
	vxassert(_MeshGeom);
	_MeshGeom->computeBonesId(skeleton);
}

void CMesh::updateSkeletonUsage(CSkeletonModel* skeleton, bool increment)
{
	vxassert(_MeshGeom);
	_MeshGeom->updateSkeletonUsage(skeleton, increment);
}

// If the vertices cannot be retrieved, the triangles are not asked for, and haveGeometry tells the
// collision build that the lists are not usable.
void CMesh::compileRunTime()
{
	std::vector<CVector> vertices;
	std::vector<uint32> triangles;
	const bool haveGeometry = _MeshGeom->retrieveVertices(vertices) && _MeshGeom->retrieveTriangles(triangles);
	buildVisualCollisionMesh(vertices, triangles, _MeshGeom->getVertexBufferForWrite(), haveGeometry);
}

const CAABBoxExt& CMesh::getBoundingBox() const
{
	return _MeshGeom->getBoundingBox();
}

const CVertexBuffer& CMesh::getVertexBuffer() const
{
	return _MeshGeom->getVertexBuffer();
}

uint32 CMesh::getNbMatrixBlock() const
{
	return _MeshGeom->getNbMatrixBlock();
}

uint32 CMesh::getNbRdrPass(uint32 matrixBlockIndex) const
{
	return _MeshGeom->getNbRdrPass(matrixBlockIndex);
}

const CIndexBuffer& CMesh::getRdrPassPrimitiveBlock(uint32 matrixBlockIndex, uint32 renderingPassIndex) const
{
	return _MeshGeom->getRdrPassPrimitiveBlock(matrixBlockIndex, renderingPassIndex);
}

uint32 CMesh::getRdrPassMaterial(uint32 matrixBlockIndex, uint32 renderingPassIndex) const
{
	return _MeshGeom->getRdrPassMaterial(matrixBlockIndex, renderingPassIndex);
}

// Refuses a stream whose passes point past the material list: with 3 materials, index 3 throws.
void CMesh::checkPassMaterials(IStream& f) const
{
	for (uint32 mb = 0; mb < _MeshGeom->getNbMatrixBlock(); ++mb)
		for (uint32 pass = 0; pass < _MeshGeom->getNbRdrPass(mb); ++pass)
			if (_MeshGeom->getRdrPassMaterial(mb, pass) >= _Materials.size())
				throw EInvalidDataStream(f, "Mesh pass uses a material the mesh lacks");
}

void CMesh::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(6);
	if (ver < 6)
		throw EStream(f, "Mesh in Stream is too old (Mesh version < 6)");
	serialMeshBase(f);
	_MeshGeom->serial(f);
	// The check needs both parts loaded, and it comes before compileRunTime so that a bad stream
	// throws before anything is built from it.
	if (f.isReading())
	{
		checkPassMaterials(f);
		compileRunTime();
	}
}

CTransformShape* CMesh::createInstance(CScene& scene)
{
	return createMeshInstance(scene, MeshInstanceClassId, *_MeshGeom, 4, 8);
}

bool CMesh::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	return _MeshGeom->clip(pyramid, worldMatrix);
}

// The opaque pass sets a material flag and a pass flag; the transparent pass sets its material
// flag alone.
void CMesh::render(IDriver* drv, CTransformShape* trans, bool opaquePass)
{
	_MeshGeom->render(drv, trans, 0.f,
	                  opaquePass ? IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagOpaquePass
	                             : IMeshGeom::RdrFlagTransparentMaterial,
	                  1.f);
}

void CMesh::getAABBox(CAABBox& bbox) const
{
	const CAABBoxExt& box = _MeshGeom->getBoundingBox();
	bbox.setCenter(box.getCenter());
	bbox.setHalfSize(box.getHalfSize());
}

void CMesh::profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass)
{
	_MeshGeom->profileSceneRender(rdrTrav, trans, 0.f,
	                              opaquePass ? IMeshGeom::RdrFlagOpaqueMaterial | IMeshGeom::RdrFlagOpaquePass
	                                         : IMeshGeom::RdrFlagTransparentMaterial);
}

// The returned geometry still belongs to the mesh. On null, polygonCount is left as it was.
IMeshGeom* CMesh::supportMeshBlockRendering(CTransformShape* /* trans */, float& polygonCount) const
{
	if (!_MeshGeom->supportMeshBlockRendering())
		return nullptr;
	polygonCount = 0.f;
	return _MeshGeom;
}

// Leaves both lists empty for a skinned mesh. If either retrieval fails both are cleared, so
// triangles are not left without their vertices.
void CMesh::buildCpuGeometry()
{
	_CpuGeometry.Vertices.clear();
	_CpuGeometry.Triangles.clear();
	if (_MeshGeom->isSkinned())
		return;
	if (!_MeshGeom->retrieveVertices(_CpuGeometry.Vertices) || !_MeshGeom->retrieveTriangles(_CpuGeometry.Triangles))
	{
		_CpuGeometry.Vertices.clear();
		_CpuGeometry.Triangles.clear();
	}
}

} // namespace VX3D
