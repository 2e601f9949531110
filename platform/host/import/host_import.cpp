#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "host/deformer.h"
#include "host/light.h"
#include "host/mtl.h"
#include "host/scene_file.h"
#include "host_import.h"

namespace
{
// Assimp's matrices transform column vectors; ours transform row vectors.
Matrix3 toMatrix(const aiMatrix4x4& m)
{
	return Matrix3(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
	               Point3(m.a4, m.b4, m.c4));
}

TriObject* joinMeshes(const aiScene* scene, const aiNode* node, const Matrix3& up)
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
			mesh.verts[v0 + v] = Point3(p.x, p.y, p.z) * up;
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
			DWORD_t a = DWORD_t(v0 + (inside ? face.mIndices[0] : 0)),
			        b = DWORD_t(v0 + (inside ? face.mIndices[1] : 0)),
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

struct CBuilt
{
	std::map<std::string, INode*> ByName; // the first node of a name
	std::vector<std::pair<const aiNode*, INode*>> MeshNodes;
	std::vector<std::unique_ptr<Mtl>> Materials;
	std::vector<std::unique_ptr<Texmap>> Maps;
	// The file's axes turned into the host's Z-up: points by Up, transforms by Down * m * Up.
	Matrix3 Up, Down;
	// The corner count of each face of each mesh, read before the faces were cut into triangles.
	std::map<const aiMesh*, std::vector<unsigned>> Polygons;
	Matrix3 turned(const Matrix3& m) const { return Down * m * Up; }
	// A scale along the file's axes, along the host's (the turn only swaps axes).
	Point3 turnedScale(const Point3& s) const
	{
		Point3 out(0, 0, 0);
		for (int i = 0; i < 3; ++i)
			for (int k = 0; k < 3; ++k)
				out[k] += std::fabs(Up.GetRow(i)[k]) * s[i];
		return out;
	}
};

// glTF is +Y up; the host is +Z up: a quarter turn about X (Y to Z, Z to -Y), and back.
const Matrix3 YUpToZUp(Point3(1.f, 0.f, 0.f), Point3(0.f, 0.f, 1.f), Point3(0.f, -1.f, 0.f), Point3());
const Matrix3 ZUpToYUp(Point3(1.f, 0.f, 0.f), Point3(0.f, 0.f, -1.f), Point3(0.f, 1.f, 0.f), Point3());

// A texture's file: a relative name (either separator) is taken from the model's folder;
// textures held in the file itself ("*N") are left out.
std::string texturePath(const std::string& modelPath, std::string name)
{
	if (name.empty() || name[0] == '*')
		return std::string();
	for (char& c : name)
		if (c == '\\')
			c = '/';
	while (name.compare(0, 2, "./") == 0)
		name.erase(0, 2);
	if (name[0] == '/')
		return name;
	const size_t slash = modelPath.find_last_of("/\\");
	return slash == std::string::npos ? name : modelPath.substr(0, slash + 1) + name;
}

Point3 colourOf(const aiMaterial& m, const char* key, unsigned type, unsigned index, const Point3& otherwise)
{
	aiColor3D c;
	if (m.Get(key, type, index, c) != AI_SUCCESS)
		return otherwise;
	return Point3(c.r, c.g, c.b);
}

// One standard material per material of the model: its colours, opacity and sidedness, and a
// bitmap map in the diffuse slot reading map channel 1 when it has a diffuse texture. A black
// diffuse colour under a texture (as formats that keep the colour in the texture write it)
// reads as white.
Mtl* standardMaterial(const aiMaterial& from, const std::string& modelPath, CBuilt& built)
{
	built.Materials.push_back(std::make_unique<Mtl>(DMTL_CLASS_ID));
	Mtl* mtl = built.Materials.back().get();
	aiString name;
	if (from.Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
		mtl->SetName(name.C_Str());
	aiString file;
	std::string texture;
	if (from.GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
		texture = texturePath(modelPath, file.C_Str());
	Point3 diffuse = colourOf(from, AI_MATKEY_COLOR_DIFFUSE, Point3(0.6f, 0.6f, 0.6f));
	if (!texture.empty() && diffuse == Point3(0, 0, 0))
		diffuse = Point3(1, 1, 1);
	// No ambient colour (or a black one) is the host's default: ambient locked to diffuse.
	Point3 ambient = colourOf(from, AI_MATKEY_COLOR_AMBIENT, Point3(0, 0, 0));
	if (ambient == Point3(0, 0, 0))
		ambient = diffuse;
	const Point3 specular = colourOf(from, AI_MATKEY_COLOR_SPECULAR, Point3(0, 0, 0));
	float opacity = 1, shininess = 0;
	from.Get(AI_MATKEY_OPACITY, opacity);
	from.Get(AI_MATKEY_SHININESS, shininess);
	int twoSided = 0;
	from.Get(AI_MATKEY_TWOSIDED, twoSided);
	mtl->Diffuse = Color(diffuse.x, diffuse.y, diffuse.z);
	mtl->Ambient = Color(ambient.x, ambient.y, ambient.z);
	mtl->Specular = Color(specular.x, specular.y, specular.z);

	IParamBlock2* pb = mtl->AddParamBlock(0, "standard");
	pb->AddParam(1, "mapEnables", TYPE_BOOL_TAB, ID_BU + 1);
	pb->AddParam(2, "diffuse", TYPE_RGBA);
	pb->SetValue(2, 0, diffuse);
	pb->AddParam(3, "ambient", TYPE_RGBA);
	pb->SetValue(3, 0, ambient);
	pb->AddParam(4, "specular", TYPE_RGBA);
	pb->SetValue(4, 0, specular);
	pb->AddParam(5, "opacity", TYPE_PCNT_FRAC);
	pb->SetValue(5, 0, std::isfinite(opacity) ? std::clamp(opacity, 0.f, 1.f) : 1.f);
	pb->AddParam(6, "specularLevel", TYPE_PCNT_FRAC);
	pb->SetValue(6, 0, specular == Point3(0, 0, 0) ? 0.f : 1.f);
	pb->AddParam(7, "glossiness", TYPE_PCNT_FRAC);
	// The exporter's shininess is 4 x 2^(10 x glossiness).
	const float gloss = std::isfinite(shininess) && shininess > 4 ? std::log2(shininess / 4) / 10 : 0.f;
	pb->SetValue(7, 0, std::clamp(gloss, 0.f, 1.f));
	pb->AddParam(8, "twoSided", TYPE_BOOL);
	pb->SetValue(8, 0, twoSided ? 1 : 0);
	if (texture.empty())
		return mtl;

	BitmapTex* bitmap = NewDefaultBitmapTex();
	built.Maps.emplace_back(bitmap);
	bitmap->SetName(file.C_Str());
	bitmap->SetMapName(texture.c_str());
	bitmap->MapChannel = 1;
	pb->SetValue(1, 0, 1, ID_DI);
	mtl->SetSubTexmap(ID_DI, bitmap);
	return mtl;
}

// Each mesh node's material: the material of its one mesh, or a multi-material whose sub k is
// the material of its mesh k (the face material ids of joinMeshes).
void addMaterials(const aiScene* scene, const std::string& modelPath, CBuilt& built)
{
	std::vector<Mtl*> byIndex(scene->mNumMaterials, nullptr);
	Mtl* fallback = nullptr;
	auto material = [&](unsigned index) -> Mtl*
	{
		if (index >= scene->mNumMaterials || !scene->mMaterials[index])
		{
			if (!fallback)
				fallback = standardMaterial(aiMaterial(), modelPath, built);
			return fallback;
		}
		if (!byIndex[index])
			byIndex[index] = standardMaterial(*scene->mMaterials[index], modelPath, built);
		return byIndex[index];
	};
	for (const auto& [from, node] : built.MeshNodes)
	{
		std::vector<Mtl*> subs;
		for (unsigned i = 0; i < from->mNumMeshes; ++i)
			if (from->mMeshes[i] < scene->mNumMeshes)
				subs.push_back(material(scene->mMeshes[from->mMeshes[i]]->mMaterialIndex));
		if (subs.size() == 1)
		{
			node->SetMtl(subs[0]);
			continue;
		}
		built.Materials.push_back(std::make_unique<Mtl>(MULTI_CLASS_ID));
		Mtl* multi = built.Materials.back().get();
		multi->SetName(std::string(from->mName.C_Str()) + " materials");
		for (size_t k = 0; k < subs.size(); ++k)
			multi->SetSubMtl(int(k), subs[k]);
		node->SetMtl(multi);
	}
}

// Whether one of the node's meshes has bones.
bool isSkinned(const aiScene* scene, const aiNode* from)
{
	for (unsigned i = 0; i < from->mNumMeshes; ++i)
		if (from->mMeshes[i] < scene->mNumMeshes && scene->mMeshes[from->mMeshes[i]]->HasBones())
			return true;
	return false;
}

// A node's world matrix in the file's tree, in the file's axes.
aiMatrix4x4 fileWorld(const aiNode* node)
{
	aiMatrix4x4 world;
	for (int depth = 0; node && depth < 1000; node = node->mParent, ++depth)
		world = node->mTransformation * world;
	return world;
}

// Where a skinned node's bones put its mesh at binding: the world of the first of its bones that is
// a node, times that bone's offset (which takes the mesh's space to the bone's). Some files leave
// the node's own transform out of the skinning (there it is the identity), others keep it (there it
// is the node's world); without a bone that is a node, the parent's place.
Matrix3 skinnedNodeWorld(const aiScene* scene, const aiNode* from, const Matrix3& parentTM)
{
	for (unsigned i = 0; i < from->mNumMeshes; ++i)
	{
		if (from->mMeshes[i] >= scene->mNumMeshes)
			continue;
		const aiMesh* mesh = scene->mMeshes[from->mMeshes[i]];
		for (unsigned b = 0; b < mesh->mNumBones; ++b)
			if (const aiNode* bone = scene->mRootNode->FindNode(mesh->mBones[b]->mName))
				return toMatrix(fileWorld(bone) * mesh->mBones[b]->mOffsetMatrix);
	}
	return parentTM;
}

// The corner counts of every face, before the triangulation cuts the polygons.
std::map<const aiMesh*, std::vector<unsigned>> polygonsOf(const aiScene* scene)
{
	std::map<const aiMesh*, std::vector<unsigned>> polygons;
	for (unsigned i = 0; i < scene->mNumMeshes; ++i)
		if (const aiMesh* m = scene->mMeshes[i])
			for (unsigned f = 0; f < m->mNumFaces; ++f)
				polygons[m].push_back(m->mFaces[f].mNumIndices);
	return polygons;
}

// The edges inside each polygon of the file hidden, as the host hides a polygon's diagonals: the
// triangles of a polygon follow one another, n - 2 of them for n corners (points and lines stay
// one face each, and are not in the mesh).
void hidePolygonEdges(const aiScene* scene, const aiNode* node, Mesh& mesh, const CBuilt& built)
{
	size_t f0 = 0;
	for (unsigned i = 0; i < node->mNumMeshes; ++i)
	{
		if (node->mMeshes[i] >= scene->mNumMeshes)
			continue;
		const aiMesh* m = scene->mMeshes[node->mMeshes[i]];
		auto found = built.Polygons.find(m);
		size_t triangles = 0;
		for (unsigned f = 0; f < m->mNumFaces; ++f)
			triangles += m->mFaces[f].mNumIndices == 3;
		size_t cut = 0;
		if (found != built.Polygons.end())
			for (unsigned corners : found->second)
				cut += corners >= 3 ? corners - 2 : 0;
		if (found == built.Polygons.end() || cut != triangles || f0 + triangles > size_t(mesh.getNumFaces()))
		{
			f0 += triangles;
			continue;
		}
		for (unsigned corners : found->second)
		{
			if (corners < 3)
				continue;
			const size_t first = f0, end = f0 + corners - 2;
			// Pairs of a polygon's triangles compared: a polygon of thousands of corners keeps its
			// edges shown rather than take that long.
			for (size_t a = first; corners <= 64 && a < end; ++a)
				for (int e = 0; e < 3; ++e)
				{
					const DWORD_t u = mesh.faces[a].v[e], w = mesh.faces[a].v[(e + 1) % 3];
					for (size_t b = first; b < end; ++b)
						for (int k = 0; b != a && k < 3; ++k)
							if (mesh.faces[b].v[k] == w && mesh.faces[b].v[(k + 1) % 3] == u)
								mesh.faces[a].flags &= ~(DWORD_t(1) << e);
				}
			f0 = end;
		}
	}
}

// The file's lights and cameras made the objects of the nodes they name (a node with a mesh of its
// own keeps it): a point light an omni light, a spot a free spot, a directional light a directional
// one, a camera a free camera with the file's field of view.
void addLightsAndCameras(const aiScene* scene, const CBuilt& built)
{
	const auto nodeOf = [&](const aiString& name) -> INode*
	{
		auto it = built.ByName.find(name.C_Str());
		return it == built.ByName.end() || it->second->GetObjectRef() ? nullptr : it->second;
	};
	for (unsigned i = 0; i < scene->mNumLights; ++i)
	{
		const aiLight* l = scene->mLights[i];
		INode* n = l ? nodeOf(l->mName) : nullptr;
		if (!n)
			continue;
		const bool spot = l->mType == aiLightSource_SPOT, directional = l->mType == aiLightSource_DIRECTIONAL;
		auto* light = new GenLight(Class_ID(spot          ? 0x1014
		                                    : directional ? 0x1013
		                                                  : 0x1011,
		                                    0),
		                           spot          ? FSPOT_LIGHT
		                           : directional ? DIR_LIGHT
		                                         : OMNI_LIGHT);
		IParamBlock2* pb = light->GetParamBlock(0);
		// The colour at most 1 a channel, the rest of its strength as the multiplier.
		const aiColor3D& c = l->mColorDiffuse;
		const float strength = std::max({c.r, c.g, c.b});
		if (std::isfinite(strength) && strength > 0)
		{
			pb->SetValue(GenLight::PColor, 0, Point3(c.r, c.g, c.b) / strength);
			pb->SetValue(GenLight::PMultiplier, 0, strength);
		}
		constexpr float degrees = float(180.0 / M_PI);
		if (spot && std::isfinite(l->mAngleOuterCone) && l->mAngleOuterCone > 0 && std::isfinite(l->mAngleInnerCone))
		{
			// Full cones, at most a half space.
			const float falloff = std::min(2 * l->mAngleOuterCone * degrees, 180.f);
			pb->SetValue(GenLight::PFalloff, 0, falloff);
			pb->SetValue(GenLight::PHotspot, 0, std::clamp(2 * l->mAngleInnerCone * degrees, 0.f, falloff));
		}
		n->SetObjectRef(light);
	}
	for (unsigned i = 0; i < scene->mNumCameras; ++i)
	{
		const aiCamera* c = scene->mCameras[i];
		INode* n = c ? nodeOf(c->mName) : nullptr;
		if (!n)
			continue;
		auto* camera = new CameraObject(Class_ID(0x1001, 0));
		if (std::isfinite(c->mHorizontalFOV) && c->mHorizontalFOV > 0)
			camera->GetParamBlock(0)->SetValue(1, 0, 2 * c->mHorizontalFOV);
		n->SetObjectRef(camera);
	}
}

void addNode(const aiScene* scene, const aiNode* from, INode* parent, const Matrix3& parentTM, int depth, CBuilt& built)
{
	auto* n = new INode;
	parent->AttachChild(n, 0);
	n->SetName(from->mName.C_Str());
	built.ByName.emplace(n->GetName(), n);
	Matrix3 world = toMatrix(from->mTransformation) * parentTM; // in the file's axes
	// A skinned mesh's vertices are where its bones put them at binding.
	n->SetNodeTM(0, built.turned(isSkinned(scene, from) ? skinnedNodeWorld(scene, from, parentTM) : world));
	if (from->mNumMeshes)
	{
		TriObject* tri = joinMeshes(scene, from, built.Up);
		hidePolygonEdges(scene, from, tri->mesh, built);
		n->SetObjectRef(tri);
		built.MeshNodes.emplace_back(from, n);
	}
	if (depth < 1000) // a tree deeper than that is damage
		for (unsigned i = 0; i < from->mNumChildren; ++i)
			addNode(scene, from->mChildren[i], n, world, depth + 1, built);
}

[[noreturn]] void refuse(const std::string& why)
{
	throw std::runtime_error(why);
}

// A bone's weight on a vertex, added to the one it has there already.
void addWeight(std::vector<std::pair<INode*, float>>& links, INode* bone, float weight)
{
	for (auto& [n, w] : links)
		if (n == bone)
		{
			w += weight;
			return;
		}
	links.emplace_back(bone, weight);
}

// The node's meshes' bones as a Skin or Physique modifier over its mesh.
void addSkin(const aiScene* scene, const aiNode* from, INode* node, const CBuilt& built, const CImportOptions& options)
{
	const bool physique = options.SkinAsPhysique;
	std::vector<const aiMesh*> meshes;
	bool bones = false;
	for (unsigned i = 0; i < from->mNumMeshes; ++i)
		if (from->mMeshes[i] < scene->mNumMeshes)
		{
			meshes.push_back(scene->mMeshes[from->mMeshes[i]]);
			bones |= meshes.back()->HasBones();
		}
	if (!bones)
		return;
	const Matrix3 meshWorld = node->GetObjectTM(0);
	size_t points = 0;
	for (const aiMesh* m : meshes)
		points += m->mNumVertices;
	// Per joined vertex: bone nodes and weights, checked against the mesh.
	std::vector<std::vector<std::pair<INode*, float>>> links(points);
	std::vector<std::pair<INode*, Matrix3>> boneList;
	size_t v0 = 0;
	for (const aiMesh* m : meshes)
	{
		for (unsigned b = 0; b < m->mNumBones; ++b)
		{
			const aiBone* bone = m->mBones[b];
			INode* boneNode = nullptr;
			auto it = built.ByName.find(bone->mName.C_Str());
			if (it != built.ByName.end())
			{
				boneNode = it->second;
				// The offset takes the mesh's space to the bone's at binding.
				Matrix3 offset = built.turned(toMatrix(bone->mOffsetMatrix));
				boneList.emplace_back(boneNode, Inverse(offset) * meshWorld);
			}
			else
			{
				// The importer knows a bone's place in the tree only through its node: with none,
				// no ancestor of it is known either, and its vertices stay with the skinned node.
				boneNode = node;
				boneList.emplace_back(boneNode, node->GetNodeTM(0));
				if (options.Warnings)
					options.Warnings->push_back(std::string("bone \"") + bone->mName.C_Str() +
					                            "\" is no node of the model: its weights go to \"" + node->GetName() +
					                            "\"");
			}
			for (unsigned w = 0; w < bone->mNumWeights; ++w)
			{
				const aiVertexWeight& vw = bone->mWeights[w];
				if (vw.mVertexId >= m->mNumVertices)
					refuse(std::string("bone \"") + bone->mName.C_Str() + "\": vertex " + std::to_string(vw.mVertexId) +
					       " is past the mesh's " + std::to_string(m->mNumVertices));
				if (!std::isfinite(vw.mWeight) || vw.mWeight < 0 || vw.mWeight > 1.001f)
					refuse(std::string("bone \"") + bone->mName.C_Str() + "\": bad weight " +
					       std::to_string(vw.mWeight));
				addWeight(links[v0 + vw.mVertexId], boneNode, vw.mWeight);
			}
		}
		v0 += m->mNumVertices;
	}
	auto* base = CreateNewTriObject();
	base->mesh = static_cast<TriObject*>(node->GetObjectRef())->mesh;
	auto* derived = CreateDerivedObject(base);
	node->SetObjectRef(derived);
	if (physique)
	{
		auto* phy = new IPhysiqueModifier;
		derived->AddModifier(phy);
		for (const auto& [n, tm] : boneList)
			phy->AddBone(n, tm);
		IPhysiqueModifier::CNodeData& d = phy->NodeData(node);
		d.Vertices.resize(points);
		for (size_t i = 0; i < points; ++i)
		{
			IPhysiqueModifier::CVertex& v = d.Vertices[i];
			v.Blended = links[i].size() != 1;
			for (const auto& [n, w] : links[i])
				v.Links.emplace_back(phy->AddBone(n, n->GetNodeTM(0)), v.Blended ? w : 1.f);
		}
	}
	else
	{
		auto* skin = new ISkinModifier;
		derived->AddModifier(skin);
		for (const auto& [n, tm] : boneList)
			skin->AddBone(n, tm);
		ISkinModifier::CContext& c = skin->NodeContext(node);
		c.Points.resize(points);
		for (size_t i = 0; i < points; ++i)
			for (const auto& [n, w] : links[i])
				c.Points[i].Bones.emplace_back(skin->AddBone(n, n->GetNodeTM(0)), w);
	}
}

TimeValue ticks(double time, double rate)
{
	double t = std::round(time * TIME_TICKSPERSEC / rate);
	if (!std::isfinite(t) || t < TIME_NegInfinity + 1.0 || t > TIME_PosInfinity - 1.0)
		refuse("key time " + std::to_string(time) + " out of range");
	return TimeValue(t);
}

// The first animation's channels as linear controllers; a kind without keys keeps the node's own.
void addAnimation(const aiScene* scene, const CBuilt& built)
{
	if (!scene->mNumAnimations || !scene->mAnimations[0])
		return;
	const aiAnimation* a = scene->mAnimations[0];
	const double rate = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0;
	for (unsigned c = 0; c < a->mNumChannels; ++c)
	{
		const aiNodeAnim* ch = a->mChannels[c];
		auto it = built.ByName.find(ch->mNodeName.C_Str());
		if (it == built.ByName.end())
			refuse(std::string("channel of \"") + ch->mNodeName.C_Str() + "\", no node of the model");
		INode* n = it->second;
		const aiNode* from = scene->mRootNode->FindNode(ch->mNodeName);
		// Nor its keys.
		if (from && isSkinned(scene, from))
			continue;
		// The keys are in the file's axes: turned as the nodes are.
		Matrix3 local = built.turned(from ? toMatrix(from->mTransformation) : Matrix3());
		AffineParts parts;
		decomp_affine(local, &parts);
		auto* pos = new Control(LININTERP_POSITION_CLASS_ID);
		auto* rot = new Control(LININTERP_ROTATION_CLASS_ID);
		auto* scl = new Control(LININTERP_SCALE_CLASS_ID);
		ILinPoint3Key pk;
		pk.val = parts.t;
		pos->SetKey(pk);
		ILinRotKey rk;
		rk.val = parts.q;
		rot->SetKey(rk);
		ILinScaleKey sk;
		sk.val = ScaleValue(parts.k * parts.f, parts.u);
		scl->SetKey(sk);
		if (ch->mNumPositionKeys)
			pos->SetKeys({});
		for (unsigned k = 0; k < ch->mNumPositionKeys; ++k)
		{
			const aiVectorKey& v = ch->mPositionKeys[k];
			pk.time = ticks(v.mTime, rate);
			pk.val = Point3(v.mValue.x, v.mValue.y, v.mValue.z) * built.Up;
			pos->SetKey(pk);
		}
		if (ch->mNumRotationKeys)
			rot->SetKeys({});
		for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
		{
			const aiQuatKey& v = ch->mRotationKeys[k];
			rk.time = ticks(v.mTime, rate);
			// Ours turns row vectors: the conjugate.
			rk.val = Quat(-v.mValue.x, -v.mValue.y, -v.mValue.z, v.mValue.w).Normalize();
			Matrix3 m;
			rk.val.MakeMatrix(m);
			rk.val = Quat(built.turned(m)).Normalize();
			rot->SetKey(rk);
		}
		if (ch->mNumScalingKeys)
			scl->SetKeys({});
		for (unsigned k = 0; k < ch->mNumScalingKeys; ++k)
		{
			const aiVectorKey& v = ch->mScalingKeys[k];
			sk.time = ticks(v.mTime, rate);
			sk.val = ScaleValue(built.turnedScale(Point3(v.mValue.x, v.mValue.y, v.mValue.z)));
			scl->SetKey(sk);
		}
		auto* prs = new Control(PRS_CONTROL_CLASS_ID);
		for (Control* sub : {pos, rot, scl})
		{
			if (ch->mPreState == aiAnimBehaviour_REPEAT)
				sub->SetORT(ORT_LOOP, ORT_BEFORE);
			if (ch->mPostState == aiAnimBehaviour_REPEAT)
				sub->SetORT(ORT_LOOP, ORT_AFTER);
		}
		prs->SetPositionController(pos);
		prs->SetRotationController(rot);
		prs->SetScaleController(scl);
		n->SetTMController(prs);
	}
}
// The node's morph targets as hidden target nodes of a Morpher at the bottom of its stack, and
// the first animation's morph weights (0 to 1) as percent keys of the channels' weights.
void addMorphs(const aiScene* scene, const aiNode* from, INode* node, INode* holder, const CBuilt& built)
{
	std::vector<const aiMesh*> meshes;
	unsigned targets = 0;
	for (unsigned i = 0; i < from->mNumMeshes; ++i)
		if (from->mMeshes[i] < scene->mNumMeshes)
		{
			meshes.push_back(scene->mMeshes[from->mMeshes[i]]);
			targets = std::max(targets, meshes.back()->mNumAnimMeshes);
		}
	if (!targets)
		return;
	targets = std::min<unsigned>(targets, MR3_NUM_CHANNELS);
	Object* obj = node->GetObjectRef();
	auto* derived = dynamic_cast<IDerivedObject*>(obj);
	const TriObject* base = static_cast<const TriObject*>(derived ? derived->GetObjRef() : obj);
	auto* morpher = new MorphR3;
	for (unsigned t = 0; t < targets; ++t)
	{
		auto* tri = CreateNewTriObject();
		tri->mesh = base->mesh;
		size_t v0 = 0;
		std::string name;
		for (const aiMesh* m : meshes)
		{
			const aiAnimMesh* am = t < m->mNumAnimMeshes ? m->mAnimMeshes[t] : nullptr;
			if (am && am->mVertices && am->mNumVertices == m->mNumVertices)
				for (unsigned v = 0; v < m->mNumVertices; ++v)
					tri->mesh.verts[v0 + v] =
					    Point3(am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z) * built.Up;
			if (am && name.empty())
				name = am->mName.C_Str();
			v0 += m->mNumVertices;
		}
		auto* target = new INode;
		holder->AttachChild(target, 0);
		target->SetName((name.empty() ? std::string(node->GetName()) + " target " + std::to_string(t) : name).c_str());
		target->SetNodeTM(0, node->GetNodeTM(0));
		target->SetObjectRef(tri);
		target->Hide(TRUE);
		morpher->SetChannelTarget(int(t), target);
	}
	if (!derived)
	{
		// The node's own object goes with SetObjectRef: the stack gets a copy.
		auto* copy = CreateNewTriObject();
		copy->mesh = base->mesh;
		derived = CreateDerivedObject(copy);
		node->SetObjectRef(derived);
	}
	derived->AddModifier(morpher, derived->NumModifiers());

	if (!scene->mNumAnimations || !scene->mAnimations[0])
		return;
	const aiAnimation* a = scene->mAnimations[0];
	const double rate = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0;
	for (unsigned c = 0; c < a->mNumMorphMeshChannels; ++c)
	{
		const aiMeshMorphAnim* ch = a->mMorphMeshChannels[c];
		if (!ch || built.ByName.count(ch->mName.C_Str()) == 0 || built.ByName.at(ch->mName.C_Str()) != node)
			continue;
		std::vector<Control*> weights(targets, nullptr);
		for (unsigned k = 0; k < ch->mNumKeys; ++k)
		{
			const aiMeshMorphKey& key = ch->mKeys[k];
			ILinFloatKey fk;
			fk.time = ticks(key.mTime, rate);
			for (unsigned w = 0; w < key.mNumValuesAndWeights; ++w)
			{
				const unsigned t = key.mValues[w];
				if (t >= targets || !std::isfinite(key.mWeights[w]))
					refuse("morph key of " + std::string(ch->mName.C_Str()) + ": target " + std::to_string(t) +
					       " or its weight does not fit");
				if (!weights[t])
					weights[t] = new Control(LININTERP_FLOAT_CLASS_ID);
				fk.val = float(key.mWeights[w] * 100.0);
				weights[t]->SetKey(fk);
			}
		}
		for (unsigned t = 0; t < targets; ++t)
			if (weights[t])
				morpher->ChannelBlock(int(t))->SetController(0, 0, weights[t]);
	}
}
void collectTree(INode* node, std::vector<INode*>& nodes)
{
	nodes.push_back(node);
	for (int i = 0; i < node->NumberOfChildren(); ++i)
		collectTree(node->GetChildNode(i), nodes);
}

// The file's own up axis: its declared one when it has one (1: +Y), else its format's: that of
// its extension, or, with none the importer knows, that of the reader that knows its content.
bool isYUp(const Assimp::Importer& importer, const aiScene* scene, const std::string& path)
{
	int32_t up = 0;
	if (scene->mMetaData && scene->mMetaData->Get("UpAxis", up))
		return up == 1;
	const size_t dot = path.find_last_of('.');
	std::string ext = dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos
	                      ? std::string()
	                      : path.substr(dot + 1);
	std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	const char* const keepAxes[] = {"blend", "stl", "hmp"};
	const Assimp::BaseImporter* reader = ext.empty() ? nullptr : importer.GetImporter(ext.c_str());
	for (size_t i = 0; !reader && i < importer.GetImporterCount(); ++i)
		if (importer.GetImporter(i) && importer.GetImporter(i)->CanRead(path, importer.GetIOHandler(), true))
			reader = importer.GetImporter(i);
	for (const char* k : keepAxes)
		if (reader && reader == importer.GetImporter(k))
			return false;
	return true;
}

// What reading a file in a child process of its own showed.
struct CProbe
{
	enum
	{
		Read,
		Failed,  // the importer's reason in Why
		Crashed, // the library itself died
		TooLarge,
		Unknown // no child could be started: read it here
	} Outcome = Unknown;
	std::string Why;
};

// A damaged file can crash the importer library itself or make it allocate without bound, so it
// is read first in a child process, its output dropped, its memory growth watched from here (the
// child starts no thread of its own).
constexpr long MaxReadBytes = 4L << 30;

long residentBytes(const std::string& statm)
{
	char text[64] = {};
	const int fd = open(statm.c_str(), O_RDONLY);
	if (fd < 0)
		return 0;
	const ssize_t n = read(fd, text, sizeof text - 1);
	close(fd);
	long pages = 0, resident = 0;
	return n > 0 && std::sscanf(text, "%ld %ld", &pages, &resident) == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

CProbe probeRead(const std::string& path)
{
	CProbe probe;
	int reason[2];
	if (pipe(reason) != 0)
		return probe;
	std::fflush(nullptr);
	const long start = residentBytes("/proc/self/statm");
	const pid_t child = fork();
	if (child < 0)
	{
		close(reason[0]);
		close(reason[1]);
		return probe;
	}
	if (child == 0)
	{
		close(reason[0]);
		const int null = open("/dev/null", O_WRONLY);
		if (null >= 0)
		{
			dup2(null, STDOUT_FILENO);
			dup2(null, STDERR_FILENO);
		}
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
		if (scene && scene->mRootNode && !(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
			_exit(0);
		// Within what the pipe holds, so that the write never waits for a reader.
		const char* why = importer.GetErrorString();
		[[maybe_unused]] const ssize_t written = write(reason[1], why, std::min<size_t>(std::strlen(why), 4000));
		_exit(3);
	}
	close(reason[1]);
	const std::string statm = "/proc/" + std::to_string(child) + "/statm";
	int status = 0;
	for (bool killed = false;;)
	{
		const pid_t done = waitpid(child, &status, WNOHANG);
		if (done == child)
		{
			if (killed)
				probe.Outcome = CProbe::TooLarge;
			break;
		}
		if (done < 0 && errno != EINTR)
		{
			close(reason[0]);
			return probe;
		}
		if (!killed && residentBytes(statm) - start > MaxReadBytes)
			killed = kill(child, SIGKILL) == 0;
		usleep(1000);
	}
	char buffer[4096];
	for (ssize_t n; (n = read(reason[0], buffer, sizeof buffer)) != 0;)
		if (n > 0)
			probe.Why.append(buffer, size_t(n));
		else if (errno != EINTR)
			break;
	close(reason[0]);
	if (probe.Outcome == CProbe::TooLarge)
		return probe;
	const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	probe.Outcome = code == 0 ? CProbe::Read : code == 3 ? CProbe::Failed : CProbe::Crashed;
	return probe;
}

// What a PLY file's header says: whether it ends, the faces it declares.
struct CPlyHeader
{
	bool IsPly = false, Ends = false;
	unsigned long Faces = 0;
};
CPlyHeader readPlyHeader(const std::string& path)
{
	CPlyHeader header;
	std::ifstream in(path, std::ios::binary);
	// A header line is short: one of a damaged file is read no further than this.
	char line[256];
	const auto next = [&]
	{
		in.getline(line, sizeof line);
		return bool(in);
	};
	if (!next() || (std::string(line) != "ply" && std::string(line) != "ply\r"))
		return header;
	header.IsPly = true;
	for (int i = 0; i < 1000 && next(); ++i)
	{
		std::istringstream words(line);
		std::string keyword, element;
		unsigned long count = 0;
		words >> keyword;
		if (keyword == "end_header")
		{
			header.Ends = true;
			break;
		}
		if (keyword == "element" && words >> element >> count && element == "face")
			header.Faces = count;
	}
	return header;
}

// Whether one of the scene's meshes has a face of three corners or more.
bool hasPolygons(const aiScene* scene)
{
	for (unsigned i = 0; i < scene->mNumMeshes; ++i)
		if (scene->mMeshes[i] &&
		    (scene->mMeshes[i]->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)))
			return true;
	return false;
}
} // namespace

bool IsYUpModel(const std::string& path)
{
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile(path, 0);
	return scene && isYUp(importer, scene, path);
}

bool ImportModel(Interface* ip, const std::string& path, std::string* error)
{
	return ImportModel(ip, path, CImportOptions(), error);
}

bool ImportModel(Interface* ip, const std::string& path, const CImportOptions& options, std::string* error)
{
	// A folder is no model (the importer looks for a reader of its format), nor a missing file.
	std::error_code ec;
	if (!std::filesystem::is_regular_file(path, ec) || !UnreadableFileCause(path).empty())
	{
		if (error)
		{
			const std::string cause = UnreadableFileCause(path);
			*error = path + ": cannot be opened: " + (cause.empty() ? "it is no plain file" : cause);
		}
		return false;
	}
	// The importer reads a PLY file whose header is cut for ever.
	const CPlyHeader ply = readPlyHeader(path);
	if (ply.IsPly && !ply.Ends)
	{
		if (error)
			*error = path + ": its header has no end (a cut or damaged file)";
		return false;
	}
	const CProbe probe = probeRead(path);
	if (probe.Outcome != CProbe::Read && probe.Outcome != CProbe::Unknown)
	{
		if (error)
			*error = path + ": " +
			         (probe.Outcome == CProbe::Crashed
			              ? std::string("the importer crashed reading it (a cut or damaged file)")
			          : probe.Outcome == CProbe::TooLarge
			              ? "reading it takes more than " + std::to_string(MaxReadBytes >> 30) +
			                    " GB of memory (a damaged or too large file)"
			              : (probe.Why.empty() ? std::string("not a model") : probe.Why));
		return false;
	}
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
	std::map<const aiMesh*, std::vector<unsigned>> polygons;
	if (scene && scene->mRootNode && !(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
	{
		// A cut file's faces may have no corners, which the triangulation takes for its own
		// fault and aborts the process on.
		for (unsigned i = 0; i < scene->mNumMeshes; ++i)
			for (unsigned f = 0; scene->mMeshes[i] && f < scene->mMeshes[i]->mNumFaces; ++f)
				if (!scene->mMeshes[i]->mFaces[f].mNumIndices || !scene->mMeshes[i]->mFaces[f].mIndices)
				{
					if (error)
						*error = path + ": face " + std::to_string(f) + " of mesh " + std::to_string(i) +
						         " has no corners (a cut or damaged file)";
					return false;
				}
		// A PLY file cut inside its vertex list reads as points, its faces gone.
		if (!hasPolygons(scene))
			if (const unsigned long declared = ply.Faces)
			{
				if (error)
					*error = path + ": declares " + std::to_string(declared) + " face" + (declared == 1 ? "" : "s") +
					         " but holds none (a cut or damaged file)";
				return false;
			}
		polygons = polygonsOf(scene);
		scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
	}
	if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
	{
		if (error)
			*error = path + ": " + (importer.GetErrorString()[0] ? importer.GetErrorString() : "not a model");
		return false;
	}
	INode holder; // built aside, handed over whole
	CBuilt built;
	built.Polygons = std::move(polygons);
	// A Y-up model comes in the host's axes, every node, key and vertex turned, under a group
	// node of the file's name, level at the origin (a skeleton is taken from there).
	INode* top = &holder;
	const bool yUp = options.UpAxis == CImportOptions::UpAxisOfFile ? isYUp(importer, scene, path)
	                                                                : options.UpAxis == CImportOptions::YUp;
	if (yUp)
	{
		built.Up = YUpToZUp;
		built.Down = ZUpToYUp;
		top = new INode;
		holder.AttachChild(top, 0);
		std::string stem =
		    path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
		stem = stem.substr(0, stem.find_last_of('.'));
		top->SetName((stem + " (Z up)").c_str());
	}
	addNode(scene, scene->mRootNode, top, Matrix3(), 0, built);
	addLightsAndCameras(scene, built);
	try
	{
		for (const auto& [from, node] : built.MeshNodes)
			addSkin(scene, from, node, built, options);
		addAnimation(scene, built);
		for (const auto& [from, node] : built.MeshNodes)
			addMorphs(scene, from, node, &holder, built);
		addMaterials(scene, path, built);
	}
	catch (const std::exception& e)
	{
		if (error)
			*error = path + ": " + e.what();
		return false;
	}
	// What was imported and shown is selected, as the host leaves an import, so that a View shows it.
	ip->ClearNodeSelection(FALSE);
	std::vector<INode*> imported;
	for (int i = 0; i < holder.NumberOfChildren(); ++i)
		collectTree(holder.GetChildNode(i), imported);
	while (holder.NumberOfChildren())
		ip->GetRootNode()->AttachChild(holder.GetChildNode(0), 0);
	for (INode* n : imported)
		if (!n->IsHidden())
			ip->SelectNode(n, 0);
	for (auto& m : built.Materials)
	{
		ip->GetMaterialLibrary().Add(m.get());
		ip->SceneMaterials().push_back(std::move(m));
	}
	for (auto& m : built.Maps)
		ip->SceneMaps().push_back(std::move(m));
	return true;
}
