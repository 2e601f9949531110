// The LOD character build of a skinned node: its mesh undeformed, through the MRM builder at a
// single level, read back as the positions, skin weights, UVs, normals and triangles the LOD
// character manager draws.
#include <cstring>

#include "export_vyx.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/lod_character_shape.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/mrm_parameters.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The deformer stays off only for the time of the build.
class CDeformerOff
{
public:
	explicit CDeformerOff(INode& node) : _Node(node) { CExportVyx::setSkinModifierEnabled(_Node, false); }
	~CDeformerOff() { CExportVyx::setSkinModifierEnabled(_Node, true); }
	// A copy would run the destructor a second time and switch the modifier back on while the
	// build may still need it off.
	CDeformerOff(const CDeformerOff&) = delete;
	CDeformerOff& operator=(const CDeformerOff&) = delete;

private:
	INode& _Node;
};

// Fills the build from a single-LOD skinned geometry; false when it has no positions or no skin.
bool readGeometry(CLodCharacterShapeBuild& lodBuild, const CMeshMRMGeom& meshMRMGeom)
{
	const CVertexBuffer& vb = meshMRMGeom.getVertexBuffer();
	if (!(vb.getVertexFormat() & CVertexBuffer::PositionFlag) || !meshMRMGeom.isSkinned())
		return false;
	CVertexBufferRead vba;
	vb.lock(vba);
	const uint32 numVerts = vb.getNumVertices();
	lodBuild.Vertices.resize(numVerts);
	// Each position is fetched through the buffer's own vertex pointer, since the other components
	// of the format lie between one position and the next.
	for (uint32 i = 0; i < numVerts; ++i)
		std::memcpy(&lodBuild.Vertices[i], vba.getVertexCoordPointer(i), sizeof(CVector));
	lodBuild.SkinWeights = meshMRMGeom.getSkinWeights();
	vxassert(lodBuild.SkinWeights.size() == numVerts);
	// The arrays of the build run in parallel, one entry per vertex. Where the assertion is
	// compiled out, this pads or cuts the weights to the vertex count.
	lodBuild.SkinWeights.resize(numVerts);
	lodBuild.UVs.assign(numVerts, CTexCoord(0.f, 0.f));
	if (vb.getVertexFormat() & CVertexBuffer::TexCoord0Flag)
		for (uint32 i = 0; i < numVerts; ++i)
			std::memcpy(&lodBuild.UVs[i], vba.getTexCoordPointer(i, 0), sizeof(CTexCoord));
	// A format without normals leaves them all along +Z, so that the array still has one entry per
	// vertex, as the UVs do with (0, 0).
	lodBuild.Normals.assign(numVerts, CVector(0.f, 0.f, 1.f));
	if (vb.getVertexFormat() & CVertexBuffer::NormalFlag)
		for (uint32 i = 0; i < numVerts; ++i)
			std::memcpy(&lodBuild.Normals[i], vba.getNormalCoordPointer(i), sizeof(CVector));
	return true;
}

} // namespace

bool CExportVyx::buildLodCharacter(CLodCharacterShapeBuild& lodBuild, INode& node, TimeValue time,
                                   const TInodePtrInt* nodeMap)
{
	if (!nodeMap)
		return false;
	// It must precede EvalWorldState, or the evaluated object would already be deformed by the
	// skin. Being the first local, it is destroyed last, after triOwner, on every return path
	// below.
	const CDeformerOff deformerOff(node);

	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return false;
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return false;
	// ConvertToType may hand back the object itself or a new one. Only a new one belongs to the
	// caller, and it is released on every return after this.
	struct CTriOwner
	{
		TriObject* Tri;
		Object* Obj;
		~CTriOwner()
		{
			if (Tri != Obj)
				Tri->DeleteThis();
		}
	} triOwner{tri, obj};

	Matrix3 local;
	getLocalMatrix(local, node, time);
	CMatrix nodeMatrix;
	convertMatrix(nodeMatrix, local);
	CMaxBaseBuild maxBaseBuild;
	CMeshBase::CMeshBaseBuild meshBaseBuild;
	// This runs before the mesh build, which reads the materials and the maxBaseBuild records
	// filled here.
	buildBaseMeshInterface(meshBaseBuild, maxBaseBuild, node, time, nodeMatrix);
	CMesh::CMeshBuild meshBuild;
	buildMeshInterface(*tri, meshBuild, meshBaseBuild.Materials, maxBaseBuild, node, time, nodeMap, CMatrix(),
	                   CMatrix(), false);

	CMRMParameters parameters;
	parameters.StepCount = 1;
	parameters.Divisor = 1;
	CMeshMRM meshMRM;
	std::vector<CMesh::CMeshBuild*> noBlendShapes;
	meshMRM.build(meshBaseBuild, meshBuild, noBlendShapes, parameters);
	const CMeshMRMGeom& meshMRMGeom = meshMRM.getMeshGeom();
	vxassert(meshMRMGeom.getNbLod() == 1);
	if (meshMRMGeom.getNbLod() < 1)
		return false;

	// The result is gathered in a local and moved out at the very end, so a failure leaves the
	// caller's lodBuild as it was.
	CLodCharacterShapeBuild filled;
	const uint32 numFaces = uint32(meshBuild.Faces.size());
	if (!readGeometry(filled, meshMRMGeom))
		return false;

	// Triangles in pass order; material 0's are the ones the texture shows.
	filled.TriangleIndices.assign(size_t(numFaces) * 3, 0);
	std::vector<bool> triangleSelection(numFaces, false);
	// This counts indices, not triangles: after a pass of two triangles it is 6, and the next pass
	// starts at triangle 6 / 3 = 2.
	size_t dstTriIdx = 0;
	for (uint32 pass = 0; pass < meshMRMGeom.getNbRdrPass(0); ++pass)
	{
		const CIndexBuffer& pb = meshMRMGeom.getRdrPassPrimitiveBlock(0, pass);
		const uint32 count = pb.getNumIndexes();
		vxassert(dstTriIdx + count <= filled.TriangleIndices.size());
		// This stops the copy below from running past the array when the passes hold more indices
		// than three per face of the mesh.
		if (dstTriIdx + count > filled.TriangleIndices.size())
			return false;
		CIndexBufferRead iba;
		pb.lock(iba);
		if (pb.getFormat() == CIndexBuffer::Indices32)
			std::memcpy(&filled.TriangleIndices[dstTriIdx], iba.getPtr(), count * sizeof(uint32));
		else
		{
			vxassert(pb.getFormat() == CIndexBuffer::Indices16);
			const auto* src = static_cast<const uint16*>(iba.getPtr());
			for (uint32 i = 0; i < count; ++i)
				filled.TriangleIndices[dstTriIdx + i] = src[i];
		}
		// With dstTriIdx at 6 and a count of 9, triangles 2, 3 and 4 are selected.
		if (meshMRMGeom.getRdrPassMaterial(0, pass) == 0)
			for (size_t t = dstTriIdx / 3; t < (dstTriIdx + count) / 3; ++t)
				triangleSelection[t] = true;
		dstTriIdx += count;
	}
	vxassert(dstTriIdx == filled.TriangleIndices.size());
	// Slots that no pass filled still hold zeros and would be degenerate triangles on vertex 0.
	// The selection is cut to match, one flag per remaining triangle.
	filled.TriangleIndices.resize(dstTriIdx);
	triangleSelection.resize(dstTriIdx / 3);
	filled.BoneNames = meshMRMGeom.getBonesName();
	filled.compile(triangleSelection, 25);
	lodBuild = std::move(filled);
	return true;
}
