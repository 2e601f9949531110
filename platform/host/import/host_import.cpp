#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <memory>

#include "host_import.h"

namespace
{
// Assimp's matrices transform column vectors; ours transform row vectors.
Matrix3 toMatrix(const aiMatrix4x4& m)
{
	return Matrix3(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
				   Point3(m.a4, m.b4, m.c4));
}

TriObject* joinMeshes(const aiScene* scene, const aiNode* node)
{
	auto* tri = CreateNewTriObject();
	Mesh& mesh = tri->mesh;
	std::vector<const aiMesh*> meshes;
	for (unsigned i = 0; i < node->mNumMeshes; ++i)
		if (node->mMeshes[i] < scene->mNumMeshes)
			meshes.push_back(scene->mMeshes[node->mMeshes[i]]);
	size_t verts = 0, faces = 0;
	for (const aiMesh* m : meshes)
	{
		verts += m->mNumVertices;
		for (unsigned f = 0; f < m->mNumFaces; ++f)
			faces += m->mFaces[f].mNumIndices == 3;
	}
	mesh.setNumVerts(int(verts));
	mesh.setNumFaces(int(faces));
	// Channels any of the meshes has: colours to 0, coordinate set c to c + 1.
	std::vector<int> channels;
	for (const aiMesh* m : meshes)
	{
		if (m->HasVertexColors(0))
			channels.push_back(0);
		for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS && int(c) + 1 < MAX_MESHMAPS; ++c)
			if (m->HasTextureCoords(c))
				channels.push_back(int(c) + 1);
	}
	for (int ch : channels)
		if (!mesh.mapSupport(ch))
		{
			mesh.setMapSupport(ch);
			mesh.setNumMapVerts(ch, int(verts));
			mesh.setNumMapFaces(ch, int(faces));
		}
	size_t v0 = 0, f0 = 0;
	for (size_t k = 0; k < meshes.size(); ++k)
	{
		const aiMesh* m = meshes[k];
		for (unsigned v = 0; v < m->mNumVertices; ++v)
		{
			const aiVector3D& p = m->mVertices[v];
			mesh.verts[v0 + v] = Point3(p.x, p.y, p.z);
			if (m->HasVertexColors(0))
			{
				const aiColor4D& c = m->mColors[0][v];
				mesh.Map(0).tv[v0 + v] = Point3(c.r, c.g, c.b);
			}
			for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS && int(c) + 1 < MAX_MESHMAPS; ++c)
				if (m->HasTextureCoords(c))
				{
					const aiVector3D& t = m->mTextureCoords[c][v];
					mesh.Map(int(c) + 1).tv[v0 + v] = Point3(t.x, t.y, t.z);
				}
		}
		for (unsigned f = 0; f < m->mNumFaces; ++f)
		{
			const aiFace& face = m->mFaces[f];
			if (face.mNumIndices != 3)
				continue; // points and lines
			bool inside = face.mIndices[0] < m->mNumVertices && face.mIndices[1] < m->mNumVertices &&
						  face.mIndices[2] < m->mNumVertices;
			DWORD_t a = DWORD_t(v0 + (inside ? face.mIndices[0] : 0)), b = DWORD_t(v0 + (inside ? face.mIndices[1] : 0)),
					c = DWORD_t(v0 + (inside ? face.mIndices[2] : 0));
			Face& out = mesh.faces[f0];
			out.setVerts(int(a), int(b), int(c));
			out.setSmGroup(1);
			out.setMatID((unsigned short)k);
			for (int ch : channels)
				mesh.Map(ch).tf[f0] = TVFace(a, b, c);
			++f0;
		}
		v0 += m->mNumVertices;
	}
	return tri;
}

void addNode(const aiScene* scene, const aiNode* from, INode* parent, const Matrix3& parentTM, int depth)
{
	auto* n = new INode;
	parent->AttachChild(n, 0);
	n->SetName(from->mName.C_Str());
	Matrix3 world = toMatrix(from->mTransformation) * parentTM;
	n->SetNodeTM(0, world);
	if (from->mNumMeshes)
		n->SetObjectRef(joinMeshes(scene, from));
	if (depth < 1000) // a tree deeper than that is damage
		for (unsigned i = 0; i < from->mNumChildren; ++i)
			addNode(scene, from->mChildren[i], n, world, depth + 1);
}
} // namespace

bool ImportModel(Interface* ip, const std::string& path, std::string* error)
{
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_ValidateDataStructure);
	if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
	{
		if (error)
			*error = path + ": " + (importer.GetErrorString()[0] ? importer.GetErrorString() : "not a model");
		return false;
	}
	INode holder; // built aside, handed over whole
	addNode(scene, scene->mRootNode, &holder, Matrix3(), 0);
	while (holder.NumberOfChildren())
		ip->GetRootNode()->AttachChild(holder.GetChildNode(0), 0);
	return true;
}
