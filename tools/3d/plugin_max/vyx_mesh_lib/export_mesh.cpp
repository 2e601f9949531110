// The triangle mesh of a host node as the engine's mesh build: vertex format, spaces, material
// ids, corner normals, texture coordinates and colours, skinning, interfaces, vertex program.
#include <algorithm>
#include <cmath>

#include "export_radial_normal.h"
#include "export_vyx.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_vp_wind_tree.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx_3dsmax_shared.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The host render normal of one face corner.
Point3 getSmoothedVertexNormal(Mesh& mesh, int face, int corner)
{
	const Face& f = mesh.faces[size_t(face)];
	const int vertex = int(f.v[corner]);
	if (f.smGroup == 0 || vertex < 0 || vertex >= mesh.numRVerts())
		return mesh.getFaceNormal(face);
	RVertex& rv = mesh.getRVert(vertex);
	if ((rv.rFlags & SPECIFIED_NORMAL) || (rv.rFlags & NORCT_MASK) == 1)
		return rv.rn.normal;
	if ((rv.rFlags & NORCT_MASK) > 1)
		for (const RNormal& n : rv.ern)
			if (n.smGroup & f.smGroup)
				return n.normal;
	return mesh.getFaceNormal(face);
}

// The map vertex of one face corner in a channel the mesh supports (the hidden alpha and
// illumination channels too); false when the channel's faces or vertices do not hold it.
bool mapVertex(Mesh& mesh, int channel, int face, int corner, Point3& out)
{
	if (channel < -NUM_HIDDENMAPS || channel >= MAX_MESHMAPS || !mesh.mapSupport(channel))
		return false;
	const MeshMap& map = mesh.Map(channel);
	if (size_t(face) >= map.tf.size())
		return false;
	const DWORD_t index = map.tf[size_t(face)].t[corner];
	if (index >= map.tv.size())
		return false;
	out = map.tv[index];
	return true;
}

// The map channel that feeds a UV source in this mesh: its own, else its alternative; -1 when
// the source has none or the mesh has neither (a hidden channel holds no coordinates).
int uvChannel(Mesh& mesh, const CTextureUVSource& src)
{
	if (src.MapChannel < 0)
		return -1;
	const int channel = mesh.mapSupport(src.MapChannel) ? src.MapChannel : src.AltMapChannel;
	return channel >= 0 && mesh.mapSupport(channel) ? channel : -1;
}

// A colour that is not a number (a damaged file's) is 0.
uint8 unitToByte(float c)
{
	return std::isnan(c) ? 0 : uint8(std::clamp(c * 255.f + 0.5f, 0.f, 255.f));
}

CVector transformNormal(const CMatrix& normalMatrix, const Point3& n)
{
	CVector v = normalMatrix.mulVector(CVector(n.x, n.y, n.z));
	v.normalize();
	return v;
}

} // namespace

bool CExportVyx::sourceUV(Mesh& mesh, const CTextureUVSource& src, bool textureMatrix, int face, int corner, CUVW& uv)
{
	// Channel 0 (vertex colours) is a valid UV source too.
	Point3 p;
	const int channel = uvChannel(mesh, src);
	if (channel < 0 || !mapVertex(mesh, channel, face, corner, p))
		return false;
	if (!textureMatrix)
		p = p * src.UVMatrix;
	uv.U = p.x * src.ClipW + src.ClipU;
	uv.V = (1.f - p.y) * src.ClipH + src.ClipV;
	return true;
}

void CExportVyx::buildMeshInterface(TriObject& triangleObject, CMesh::CMeshBuild& buildMesh,
                                    const std::vector<CMaterial>& materials, const CMaxBaseBuild& maxBaseBuild,
                                    INode& node, TimeValue time, const TInodePtrInt* nodeMap, const CMatrix& newBasis,
                                    const CMatrix& finalSpace, bool isMorphTarget, bool warnMissingUVs)
{
	Mesh& mesh = triangleObject.GetMesh();
	mesh.buildRenderNormals();
	buildMesh.VertexFlags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag;

	const bool skinned = nodeMap != nullptr;
	CMatrix vertexMatrix;
	if (skinned)
		convertMatrix(vertexMatrix, node.GetObjectTM(time));
	else
	{
		// The object's offset from the node's pivot, then the caller's spaces.
		CMatrix offset;
		convertMatrix(offset, node.GetObjectTM(time) * Inverse(node.GetNodeTM(time)));
		CMatrix tmp;
		tmp.setMulMatrix(newBasis, offset);
		vertexMatrix.setMulMatrix(tmp, finalSpace);
	}
	// Normals go by the inverse transpose.
	CMatrix normalMatrix = vertexMatrix.inverted();
	normalMatrix.setPos(CVector(0, 0, 0));
	normalMatrix.transpose3x3();

	if (mesh.mapSupport(0) && maxBaseBuild.UsesVertexColor)
		buildMesh.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
	for (uint i = 0; i < 8; ++i)
	{
		if (maxBaseBuild.StageUVSet[i] == i)
			buildMesh.VertexFlags |= CVertexBuffer::TexCoord0Flag << i;
		buildMesh.UVRouting[i] = maxBaseBuild.StageUVSet[i] == 0xff ? uint8(i) : maxBaseBuild.StageUVSet[i];
	}

	const int numVerts = mesh.getNumVerts(), numFaces = mesh.getNumFaces();
	buildMesh.Vertices.resize(size_t(numVerts));
	for (int v = 0; v < numVerts; ++v)
	{
		CVector p;
		convertVector(p, mesh.verts[size_t(v)]);
		buildMesh.Vertices[size_t(v)] = vertexMatrix.mulPoint(p);
	}
	buildMesh.Faces.assign(size_t(numFaces), CMesh::CFace());

	CRadialVertices radial;
	if (_Ip)
		radial.init(&node, &mesh, time, *_Ip, *this);

	const bool windTree = getScriptAppData(node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0) == 1;
	// The first map channel a face's material maps from that the mesh lacks (its alternative too).
	int missingChannel = -1;
	for (int f = 0; f < numFaces; ++f)
	{
		const Face& hostFace = mesh.faces[size_t(f)];
		CMesh::CFace& face = buildMesh.Faces[size_t(f)];
		const uint32 matId = hostFace.flags >> FACE_MATID_SHIFT;
		face.MaterialId = maxBaseBuild.FirstMaterial +
		                  (maxBaseBuild.NumMaterials > 0 ? sint32(matId % uint32(maxBaseBuild.NumMaterials)) : 0);
		vxassert(face.MaterialId >= 0);
		vxassert(face.MaterialId < sint32(maxBaseBuild.FirstMaterial + maxBaseBuild.NumMaterials));
		face.SmoothGroup = sint32(hostFace.smGroup);

		// A record or material out of reach leaves the default corners.
		const size_t infoIndex = size_t(face.MaterialId - maxBaseBuild.FirstMaterial);
		if (face.MaterialId < 0 || infoIndex >= maxBaseBuild.MaterialInfo.size() ||
		    size_t(face.MaterialId) >= materials.size())
			continue;
		const CMaterialExportInfo& info = maxBaseBuild.MaterialInfo[infoIndex];
		const CMaterial& material = materials[size_t(face.MaterialId)];
		for (size_t l = 0; l < info.UVSources.size() && l < 8 && missingChannel < 0; ++l)
			if (info.UVSources[l].MapChannel >= 0 && uvChannel(mesh, info.UVSources[l]) < 0)
				missingChannel = info.UVSources[l].MapChannel;

		for (int c = 0; c < 3; ++c)
		{
			CMesh::CCorner& corner = face.Corner[c];
			corner.Vertex = sint32(hostFace.v[c]);

			const Point3 n = _Ip && radial.isUsingRadialNormals(uint(f)) ? radial.getLocalNormal(hostFace.v[c], uint(f))
			                                                             : getSmoothedVertexNormal(mesh, f, c);
			corner.Normal = transformNormal(normalMatrix, n);

			for (size_t l = 0; l < info.UVSources.size() && l < 8; ++l)
			{
				corner.TexCoords[l] = CUVW();
				sourceUV(mesh, info.UVSources[l], info.ExportTextureMatrix, f, c, corner.TexCoords[l]);
			}

			sint32 alpha = 255;
			if (info.AlphaVertex)
			{
				// A mesh without a colour channel stays opaque.
				Point3 a;
				if ((buildMesh.VertexFlags & CVertexBuffer::PrimaryColorFlag) &&
				    mapVertex(mesh, info.AlphaVertexChannel, f, c, a))
				{
					const float sum = (a.x * 255.f + 0.5f) + (a.y * 255.f + 0.5f) + (a.z * 255.f + 0.5f);
					alpha = std::isnan(sum) ? 0 : sint32(std::clamp(sum / 3.f, 0.f, 255.f));
				}
			}
			corner.Color.A = uint8(alpha * sint32(material.getDiffuse().A) / 255);
			corner.Color.R = corner.Color.G = corner.Color.B = 255;

			Point3 color;
			if (((info.ColorVertex && (buildMesh.VertexFlags & CVertexBuffer::PrimaryColorFlag)) || windTree) &&
			    mapVertex(mesh, 0, f, c, color))
			{
				corner.Color.R = unitToByte(color.x);
				corner.Color.G = unitToByte(color.y);
				corner.Color.B = unitToByte(color.z);
			}
			// A wind tree's colours carry its program's data: no modulation.
			if (!windTree)
			{
				const CRGBA m = material.isLighted() ? material.getDiffuse() : material.getColor();
				corner.Color.R = uint8((uint32(corner.Color.R) * m.R) >> 8);
				corner.Color.G = uint8((uint32(corner.Color.G) * m.G) >> 8);
				corner.Color.B = uint8((uint32(corner.Color.B) * m.B) >> 8);
			}
		}
	}
	// One warning for the node, not one per corner: its coordinates stay 0.
	if (missingChannel >= 0 && warnMissingUVs)
		vxwarnuser(ScriptNodeName(node.GetName()) +
		           ": its material has a texture but the mesh has no texture coordinates: map channel " +
		           std::to_string(missingChannel) + " is missing, so its texture coordinates are 0");

	if (skinned)
	{
		const uint32 error = buildSkinning(buildMesh, *nodeMap, node);
		if (error)
		{
			static const char* const texts[] = {"", "Some vertices of the skin are not assigned.",
			                                    "The skin doesn't use the same skeleton."};
			const std::string text = getName(node) + " skin: " + (error < 3 ? texts[error] : "");
			MessageBoxA(nullptr, text.c_str(), "Vyx export", MB_OK | MB_ICONEXCLAMATION);
		}
		else
			buildMesh.VertexFlags |= CVertexBuffer::PaletteSkinFlag;
	}

	buildMesh.Interfaces.clear();
	buildMesh.InterfaceLinks.clear();
	if (!isMorphTarget)
	{
		CMatrix toWorld;
		if (!skinned)
		{
			CMatrix objectToWorld;
			convertMatrix(objectToWorld, node.GetObjectTM(time));
			toWorld.setMulMatrix(objectToWorld, vertexMatrix.inverted());
		}
		applyInterfaceToMeshBuild(node, buildMesh, toWorld, time);
	}

	uint32 shader = 0;
	if (findPerPixelLightingShader(node, time, shader))
		buildMesh.MeshVertexProgram = buildMeshMaterialShaderVP(sint32(shader), buildMesh);
	else
		switch (getScriptAppData(node, VYX3D_APPDATA_VERTEX_PROGRAM_ID, 0))
		{
			case 0:
				buildMesh.MeshVertexProgram = nullptr;
				break;
			case 1:
			{
				// The settings are slider positions 0..100 scaled by the two global factors.
				CVPWindTreeAppData windTreeData;
				getScriptAppDataVPWT(node, windTreeData);
				vxassert(CVPWindTreeAppData::HrcDepth == CMeshVPWindTree::HrcDepth);
				auto* windTree = new CMeshVPWindTree;
				windTree->SpecularLighting = windTreeData.SpecularLighting == 1;
				for (uint32 l = 0; l < CMeshVPWindTree::HrcDepth; ++l)
				{
					windTree->Frequency[l] = windTreeData.FreqScale * float(windTreeData.Frequency[l]) / 100;
					windTree->WindFrequencyFactor[l] =
					    float(windTreeData.FrequencyWindDep[l]) / 100 * windTreeData.FreqScale;
					windTree->AmplitudeXY[l] = windTreeData.DistScale * float(windTreeData.DistXY[l]) / 100;
					windTree->AmplitudeZ[l] = float(windTreeData.DistZ[l]) / 100 * windTreeData.DistScale;
					windTree->Bias[l] = float(windTreeData.Bias[l]) / 100 * 4 - 2;
				}
				buildMesh.MeshVertexProgram = windTree;
				break;
			}
			default:
				// None the export has (which it refuses beforehand): none.
				buildMesh.MeshVertexProgram = nullptr;
				break;
		}
}

bool CExportVyx::getNodeMeshBBox(INode& node, CAABBox& box, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return false;
	TriObject* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return false;
	Matrix3 tm = node.GetObjectTM(time);
	tri->GetMesh().buildBoundingBox();
	const Box3 b = tri->GetMesh().getBoundingBox(&tm);
	CVector bmin, bmax;
	convertVector(bmin, b.pmin);
	convertVector(bmax, b.pmax);
	box.setMinMax(bmin, bmax);
	if (tri != obj)
		tri->DeleteThis();
	return true;
}
