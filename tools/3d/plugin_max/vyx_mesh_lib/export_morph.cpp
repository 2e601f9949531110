// Morph targets: the targets of a node's morpher become blend shapes of a plain mesh, or
// stand-alone mesh builds for the multi-resolution build.
#include <cstdio>
#include <memory>

#include "export_vyx.h"
#include "vyx/3d/mesh_morpher.h"
#include "vyx/3d/mesh_vertex_program.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

constexpr int MorphChannelCount = 100;
// Channel 0 is held by reference 101 and the last channel, 99, by reference 200.
constexpr int MorphFirstTargetRef = 101;

CRGBAF toFloats(const CRGBA& c)
{
	return CRGBAF(float(c.R) / 255.f, float(c.G) / 255.f, float(c.B) / 255.f, float(c.A) / 255.f);
}

CVector toVector(const CUVW& uvw)
{
	return CVector(uvw.U, uvw.V, uvw.W);
}

// True when vertex v of the build is linked to a mesh interface.
bool onInterface(const CMesh::CMeshBuild& build, sint32 v)
{
	// The sign is tested before the cast, as a negative index would become a huge unsigned one. A
	// build without interfaces has no flags, so the size test answers false for each vertex.
	return v >= 0 && uint32(v) < build.InterfaceVertexFlag.size() && build.InterfaceVertexFlag.get(v);
}

} // namespace

std::vector<std::pair<int, INode*>> CExportVyx::getMorphTargets(INode& node)
{
	std::vector<std::pair<int, INode*>> targets;
	Modifier* morpher = getModifier(node, MORPHER_CLASS_ID);
	if (!morpher)
		return targets;
	// Empty slots are skipped, so the channel is stored with its node: targets in channels 0 and 2
	// sit at positions 0 and 1 of the list. The bound on NumRefs stops early for a morpher with
	// fewer references.
	for (int channel = 0; channel < MorphChannelCount && MorphFirstTargetRef + channel < morpher->NumRefs(); ++channel)
		if (auto* target = dynamic_cast<INode*>(morpher->GetReference(MorphFirstTargetRef + channel)))
			targets.emplace_back(channel, target);
	return targets;
}

void CExportVyx::buildBlendShapeMeshBuilds(std::vector<CMesh::CMeshBuild*>& builds, INode& node, TimeValue time,
                                           bool skinned)
{
	if (!getModifier(node, MORPHER_CLASS_ID))
		return;
	const std::vector<std::pair<int, INode*>> targets = getMorphTargets(node);
	CMatrix finalSpace;
	// A skinned mesh is built in the node's world space. Base and targets get the same matrix, so
	// their vertices and normals can be compared directly.
	if (skinned)
		convertMatrix(finalSpace, node.GetNodeTM(time));
	CMeshBase::CMeshBaseBuild* baseBuild = nullptr;
	// The base is built for its interface flags and normals and is freed on return. The second
	// build that comes back through baseBuild is not needed here and belongs to this function,
	// hence the delete.
	std::unique_ptr<CMesh::CMeshBuild> base(buildNodeMeshBuild(node, time, baseBuild, finalSpace, false));
	delete baseBuild;
	const size_t first = builds.size();
	// Entries already in the list stay in front, and the new builds follow in the order of
	// getMorphTargets. They are handed over as raw pointers for the caller to delete.
	builds.resize(first + targets.size(), nullptr);
	for (size_t t = 0; t < targets.size(); ++t)
	{
		CMesh::CMeshBuild* target = buildNodeMeshBuild(*targets[t].second, time, baseBuild, finalSpace, true);
		delete baseBuild;
		builds[first + t] = target;
		// The seams that interfaces weld keep the base's normals.
		if (base->InterfaceVertexFlag.size() == 0)
			continue;
		// A target may have a different number of faces here, so only the faces that both have are
		// paired.
		const size_t faces = std::min(base->Faces.size(), target->Faces.size());
		for (size_t f = 0; f < faces; ++f)
			for (int c = 0; c < 3; ++c)
			{
				CMesh::CCorner& corner = target->Faces[f].Corner[c];
				if (onInterface(*base, corner.Vertex))
					corner.Normal = base->Faces[f].Corner[c].Normal;
			}
	}
}

void CExportVyx::buildMeshMorph(CMesh::CMeshBuild& buildMesh, INode& node, TimeValue time, bool skinned)
{
	if (!getModifier(node, MORPHER_CLASS_ID))
		return;

	// The tangents ride in the highest UV set when the vertex program wants them.
	bool tangents = false;
	uint32 tangentSet = 0;
	if (buildMesh.MeshVertexProgram && buildMesh.MeshVertexProgram->needTangentSpace())
	{
		// The loop runs on after a hit so that the highest set wins: with sets 0, 1 and 3 present,
		// tangentSet is 3. A result of 0 switches the tangent deltas off.
		for (uint32 i = 0; i < 8; ++i)
			if (buildMesh.VertexFlags & (CVertexBuffer::TexCoord0Flag << i))
				tangentSet = i;
		vxassertmsg(tangentSet != 0, ("tangentSpaceTexCoord != 0"));
		vxassertmsg(buildMesh.NumCoords[tangentSet] == 3, ("buildMesh.NumCoords[tangentSpaceTexCoord] == 3"));
		tangents = tangentSet != 0;
	}

	// Deltas are stored per vertex-buffer vertex, so VertexLinks must be filled before this call.
	// The highest ID plus one is the size: IDs 0, 1 and 4 need 5 entries.
	uint32 wedgeCount = 0;
	for (const CMesh::CVertexLink& link : buildMesh.VertexLinks)
		wedgeCount = std::max(wedgeCount, link.VertexId + 1);
	const size_t faceCount = buildMesh.Faces.size(), vertexCount = buildMesh.Vertices.size();

	CMatrix finalSpace;
	if (skinned)
		convertMatrix(finalSpace, node.GetNodeTM(time));
	for (const auto& [channel, targetNode] : getMorphTargets(node))
	{
		CMeshBase::CMeshBaseBuild* baseBuild = nullptr;
		std::unique_ptr<CMesh::CMeshBuild> target(buildNodeMeshBuild(*targetNode, time, baseBuild, finalSpace, true));
		delete baseBuild;
		const char* mismatch = nullptr;
		// Base and target are paired purely by face, corner and vertex index, so differing counts
		// would match unrelated points. Such a target is reported and skipped, and the others are
		// still built.
		if (target->Vertices.size() != vertexCount)
			mismatch = "vertex";
		else if (target->Faces.size() != faceCount)
			mismatch = "polygon";
		if (mismatch)
		{
			char text[512];
			std::snprintf(
			    text, sizeof(text),
			    "The morph target \"%s\" in slot %d has not the same %s count than the original object \"%s\".",
			    targetNode->GetName(), channel + 1, mismatch, node.GetName());
			outputErrorMessage(text);
			continue;
		}

		CBlendShape shape;
		shape.Name = targetNode->GetName();
		shape.PosDeltas.assign(wedgeCount, CVector(0, 0, 0));
		shape.NormalDeltas.assign(wedgeCount, CVector(0, 0, 0));
		if (tangents)
			shape.TangentDeltas.assign(wedgeCount, CVector(0, 0, 0));
		shape.UVDeltas.assign(wedgeCount, CUV(0, 0));
		shape.ColorDeltas.assign(wedgeCount, CRGBAF(0, 0, 0, 0));
		// 0xffffffff marks a vertex that has not moved. Any delta that passes its threshold below
		// replaces the mark with the vertex's own index.
		shape.VertexIds.assign(wedgeCount, 0xffffffff);
		bool usedPos = false, usedNorm = false, usedTangent = false, usedUV = false, usedColor = false;
		for (const CMesh::CVertexLink& link : buildMesh.VertexLinks)
		{
			if (link.Face >= faceCount || link.Corner >= 3)
				continue;
			const CMesh::CCorner& b = buildMesh.Faces[link.Face].Corner[link.Corner];
			const CMesh::CCorner& t = target->Faces[link.Face].Corner[link.Corner];
			if (b.Vertex < 0 || t.Vertex < 0 || size_t(b.Vertex) >= vertexCount || size_t(t.Vertex) >= vertexCount)
				continue;
			const uint32 w = link.VertexId;
			const CVector dp = target->Vertices[size_t(t.Vertex)] - buildMesh.Vertices[size_t(b.Vertex)];
			if (dp.norm() > 0.001f)
			{
				shape.PosDeltas[w] = dp;
				shape.VertexIds[w] = w;
				usedPos = true;
			}
			// Vertices on an interface get no normal delta, so the normals along the seam stay the
			// same while the mesh morphs.
			if (!onInterface(buildMesh, b.Vertex))
			{
				const CVector dn = t.Normal - b.Normal;
				if (dn.norm() > 0.001f)
				{
					shape.NormalDeltas[w] = dn;
					shape.VertexIds[w] = w;
					usedNorm = true;
				}
			}
			if (tangents)
			{
				const CVector dt = toVector(t.TexCoords[tangentSet]) - toVector(b.TexCoords[tangentSet]);
				if (dt.norm() > 0.001f)
				{
					shape.TangentDeltas[w] = dt;
					shape.VertexIds[w] = w;
					usedTangent = true;
				}
			}
			const CUV duv(t.TexCoords[0].U - b.TexCoords[0].U, t.TexCoords[0].V - b.TexCoords[0].V);
			// This compares a squared length, so the limit is a shift of 0.01 in UV. Only UV set 0
			// is morphed.
			if (duv.u * duv.u + duv.v * duv.v > 0.0001f)
			{
				shape.UVDeltas[w] = duv;
				shape.VertexIds[w] = w;
				usedUV = true;
			}
			const CRGBAF tc = toFloats(t.Color), bc = toFloats(b.Color);
			const CRGBAF dc(tc.R - bc.R, tc.G - bc.G, tc.B - bc.B, tc.A - bc.A);
			// The limit is squared here too: a change of 2 steps of 255 in one channel gives about
			// 0.00006 and is dropped, while 3 steps give about 0.00014 and are kept.
			if (dc.R * dc.R + dc.G * dc.G + dc.B * dc.B + dc.A * dc.A > 0.0001f)
			{
				shape.ColorDeltas[w] = dc;
				shape.VertexIds[w] = w;
				usedColor = true;
			}
		}

		// Only the vertices that move are kept, in vertex-buffer order.
		uint32 kept = 0;
		// The arrays are packed in place, which works because kept never exceeds w. If vertices 1
		// and 4 of 5 move, their deltas end up in slots 0 and 1 and VertexIds becomes 1, 4.
		for (uint32 w = 0; w < wedgeCount; ++w)
		{
			if (shape.VertexIds[w] == 0xffffffff)
				continue;
			shape.PosDeltas[kept] = shape.PosDeltas[w];
			shape.NormalDeltas[kept] = shape.NormalDeltas[w];
			if (tangents)
				shape.TangentDeltas[kept] = shape.TangentDeltas[w];
			shape.UVDeltas[kept] = shape.UVDeltas[w];
			shape.ColorDeltas[kept] = shape.ColorDeltas[w];
			shape.VertexIds[kept] = shape.VertexIds[w];
			++kept;
		}
		// Each delta array is either empty or as long as VertexIds, so that entry i of any filled
		// array belongs to vertex VertexIds[i].
		shape.PosDeltas.resize(usedPos ? kept : 0);
		shape.NormalDeltas.resize(usedNorm ? kept : 0);
		shape.TangentDeltas.resize(usedTangent ? kept : 0);
		shape.UVDeltas.resize(usedUV ? kept : 0);
		shape.ColorDeltas.resize(usedColor ? kept : 0);
		shape.VertexIds.resize(kept);
		// A target that moves nothing still adds a shape with empty arrays, so its name remains in
		// the list.
		buildMesh.BlendShapes.push_back(std::move(shape));
	}
}
