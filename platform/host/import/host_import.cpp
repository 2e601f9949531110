#include <assimp/BaseImporter.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/GltfMaterial.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "host/deformer.h"
#include "host/light.h"
#include "host/mtl.h"
#include "host/scene_file.h"
#include "host/script.h"
#include "held_image.h"
#include "host_import.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/mem_stream.h"
#include "win/temporary_files.h"

namespace
{
[[noreturn]] void refuse(const std::string& why)
{
	throw std::runtime_error(why);
}

// Assimp's matrices transform column vectors; ours transform row vectors.
Matrix3 toMatrix(const aiMatrix4x4& m)
{
	return Matrix3(Point3(m.a1, m.b1, m.c1), Point3(m.a2, m.b2, m.c2), Point3(m.a3, m.b3, m.c3),
	               Point3(m.a4, m.b4, m.c4));
}

// The corners of a node's meshes that the host's one smoothing group smooths across share a host
// vertex: those of one file vertex, and those at one place with one normal (the file's; for a mesh
// without normals, the faces around the place that turn less than CreaseDegrees from the
// corner's), the same bone weights and the same place in every morph target. Corners whose normals differ stay apart,
// so that the file's hard edges stay hard. Map channels keep the file's vertices, one per corner's vertex.
struct CJoined
{
	std::vector<DWORD_t> Corner; // the host vertex of each triangle corner, three a triangle in order
	std::vector<size_t> Source;  // the file vertex (counted over the node's meshes) of each host vertex
};

constexpr float CreaseDegrees = 45;
// Normals closer than this (a cosine) are one: a file's repeated normals differ by rounding only.
constexpr float SameNormal = 0.9999f;
// At most so many corners at one place are compared with one another (a damaged file may put them
// all there); past that a corner is compared with the first of them only.
constexpr size_t MostAtOnePlace = 64;

bool finite(const aiVector3D& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The unit normal, or 0 when it has none.
aiVector3D unit(const aiVector3D& v)
{
	const float length = v.Length();
	return finite(v) && length > 0 && std::isfinite(length) ? v / length : aiVector3D();
}

std::vector<const aiMesh*> meshesOf(const aiScene* scene, const aiNode* node)
{
	std::vector<const aiMesh*> meshes;
	for (unsigned i = 0; i < node->mNumMeshes; ++i)
		if (node->mMeshes[i] < scene->mNumMeshes)
			meshes.push_back(scene->mMeshes[node->mMeshes[i]]);
	return meshes;
}

CJoined joinCorners(const std::vector<const aiMesh*>& meshes)
{
	// Each file vertex: its place, its bone weights (by bone name) and its places in the targets
	// (morphs of them a vertex), those two kept only when a mesh has any.
	std::vector<aiVector3D> place;
	std::vector<std::vector<std::pair<unsigned, float>>> weights;
	std::vector<aiVector3D> targets;
	std::map<std::string, unsigned> boneIds;
	unsigned morphs = 0;
	size_t fileVertices = 0;
	bool bones = false;
	for (const aiMesh* m : meshes)
	{
		morphs = std::max(morphs, std::min<unsigned>(m->mNumAnimMeshes, MR3_NUM_CHANNELS));
		fileVertices += m->mNumVertices;
		bones = bones || m->HasBones();
	}
	if (bones)
		weights.resize(fileVertices);
	// Each triangle corner: its file vertex and its normal.
	struct CCorner
	{
		size_t Vertex;
		aiVector3D Normal;
	};
	std::vector<CCorner> corners;
	std::vector<bool> creased; // per triangle: its normals are the crease's
	std::vector<aiVector3D> faceNormal;
	size_t v0 = 0;
	for (const aiMesh* m : meshes)
	{
		for (unsigned v = 0; v < m->mNumVertices; ++v)
		{
			place.push_back(m->mVertices[v]);
			for (unsigned t = 0; t < morphs; ++t)
			{
				const aiAnimMesh* am = t < m->mNumAnimMeshes ? m->mAnimMeshes[t] : nullptr;
				targets.push_back(am && am->mVertices && am->mNumVertices == m->mNumVertices ? am->mVertices[v]
				                                                                             : m->mVertices[v]);
			}
		}
		for (unsigned b = 0; b < m->mNumBones; ++b)
		{
			const aiBone* bone = m->mBones[b];
			const unsigned id = boneIds.emplace(bone->mName.C_Str(), unsigned(boneIds.size())).first->second;
			for (unsigned w = 0; w < bone->mNumWeights; ++w)
				if (bone->mWeights[w].mVertexId < m->mNumVertices)
					weights[v0 + bone->mWeights[w].mVertexId].emplace_back(id, bone->mWeights[w].mWeight);
		}
		for (unsigned f = 0; f < m->mNumFaces; ++f)
		{
			const aiFace& face = m->mFaces[f];
			if (face.mNumIndices != 3)
				continue;
			bool inside = true;
			for (unsigned c = 0; c < 3; ++c)
				inside = inside && face.mIndices[c] < m->mNumVertices;
			const aiVector3D &a = m->mVertices[inside ? face.mIndices[0] : 0],
			                 &b = m->mVertices[inside ? face.mIndices[1] : 0],
			                 &c = m->mVertices[inside ? face.mIndices[2] : 0];
			faceNormal.push_back(unit((b - a) ^ (c - b)));
			creased.push_back(!m->HasNormals());
			for (unsigned k = 0; k < 3; ++k)
			{
				const unsigned v = inside ? face.mIndices[k] : 0;
				corners.push_back({v0 + v, m->HasNormals() ? unit(m->mNormals[v]) : aiVector3D()});
			}
		}
		v0 += m->mNumVertices;
	}
	for (auto& w : weights)
		std::sort(w.begin(), w.end());

	// The corners by place: those at one place follow one another, in their order; those of a vertex
	// that is not finite (which the export refuses, naming it) by their file vertex.
	std::vector<size_t> order(corners.size());
	for (size_t i = 0; i < order.size(); ++i)
		order[i] = i;
	const auto before = [&](size_t i, size_t k)
	{
		const aiVector3D &a = place[corners[i].Vertex], &b = place[corners[k].Vertex];
		const bool fa = finite(a), fb = finite(b);
		if (fa != fb)
			return fa;
		return fa ? std::tie(a.x, a.y, a.z, i) < std::tie(b.x, b.y, b.z, k)
		          : std::tie(corners[i].Vertex, i) < std::tie(corners[k].Vertex, k);
	};
	std::sort(order.begin(), order.end(), before);

	const float crease = std::cos(CreaseDegrees * float(M_PI) / 180);
	std::vector<size_t> group(corners.size()); // a vertex of the corner's place, by its first corner
	// The corner each file vertex's corners join.
	constexpr size_t None = ~size_t(0);
	std::vector<size_t> rootOf(place.size(), None);
	for (size_t start = 0; start < order.size();)
	{
		size_t end = start + 1;
		const size_t first = corners[order[start]].Vertex;
		const aiVector3D& p = place[first];
		while (end < order.size() &&
		       (finite(p) ? place[corners[order[end]].Vertex] == p : corners[order[end]].Vertex == first))
			++end;
		const bool few = end - start <= MostAtOnePlace;
		// A mesh without normals: the faces here that turn less than the crease from the corner's.
		for (size_t i = start; i < end; ++i)
		{
			CCorner& corner = corners[order[i]];
			const size_t face = order[i] / 3;
			if (!creased[face])
				continue;
			corner.Normal = faceNormal[face];
			for (size_t k = start; few && k < end; ++k)
			{
				const size_t other = order[k] / 3;
				if (other != face && creased[other] && faceNormal[face] * faceNormal[other] >= crease)
					corner.Normal += faceNormal[other];
			}
			corner.Normal = unit(corner.Normal);
		}
		// Each corner joins the vertex its file vertex joined, else the first one before it here that
		// it is the same as: corners of one file vertex stay one vertex, as the file has them.
		for (size_t i = start; i < end; ++i)
		{
			const CCorner& corner = corners[order[i]];
			size_t& root = rootOf[corner.Vertex];
			group[order[i]] = root != None ? root : order[i];
			const bool normal = corner.Normal != aiVector3D();
			for (size_t k = start; group[order[i]] == order[i] && k < i && (few || k < start + MostAtOnePlace); ++k)
			{
				const CCorner& other = corners[order[k]];
				if (group[order[k]] != order[k])
					continue;
				const bool same = normal && corner.Normal * other.Normal >= SameNormal && finite(p) &&
				                  (weights.empty() || weights[other.Vertex] == weights[corner.Vertex]) &&
				                  std::equal(targets.begin() + std::ptrdiff_t(other.Vertex * morphs),
				                             targets.begin() + std::ptrdiff_t((other.Vertex + 1) * morphs),
				                             targets.begin() + std::ptrdiff_t(corner.Vertex * morphs));
				if (same)
					group[order[i]] = order[k];
			}
			root = group[order[i]];
		}
		start = end;
	}
	// Host vertices in the order of their file vertices, so that a file whose corners share their
	// vertices keeps its own.
	std::vector<size_t> lowest(corners.size(), ~size_t(0));
	for (size_t i = 0; i < corners.size(); ++i)
		lowest[group[i]] = std::min(lowest[group[i]], corners[i].Vertex);
	std::vector<size_t> roots;
	for (size_t i = 0; i < corners.size(); ++i)
		if (group[i] == i)
			roots.push_back(i);
	std::sort(roots.begin(), roots.end(),
	          [&](size_t a, size_t b) { return lowest[a] != lowest[b] ? lowest[a] < lowest[b] : a < b; });
	CJoined joined;
	std::vector<DWORD_t> vertexOf(corners.size(), 0);
	for (size_t r = 0; r < roots.size(); ++r)
	{
		vertexOf[roots[r]] = DWORD_t(r);
		joined.Source.push_back(lowest[roots[r]]);
	}
	joined.Corner.resize(corners.size());
	for (size_t i = 0; i < corners.size(); ++i)
		joined.Corner[i] = vertexOf[group[i]];
	return joined;
}

TriObject* joinMeshes(const std::vector<const aiMesh*>& meshes, const CJoined& joined, const Matrix3& up)
{
	auto* tri = CreateNewTriObject();
	Mesh& mesh = tri->mesh;
	size_t verts = 0, faces = 0;
	for (const aiMesh* m : meshes)
	{
		verts += m->mNumVertices;
		for (unsigned f = 0; f < m->mNumFaces; ++f)
			faces += m->mFaces[f].mNumIndices == 3;
	}
	mesh.setNumVerts(int(joined.Source.size()));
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
	// Colours that are not all opaque bring their alpha too, as the host's alpha channel holds it:
	// grey, opaque where a mesh gives none.
	const auto seeThrough = [](const aiMesh* m)
	{
		if (!m->HasVertexColors(0))
			return false;
		for (unsigned v = 0; v < m->mNumVertices; ++v)
			if (m->mColors[0][v].a != 1)
				return true;
		return false;
	};
	if (std::any_of(meshes.begin(), meshes.end(), seeThrough))
		channels.push_back(MAP_ALPHA);
	for (int ch : channels)
		if (!mesh.mapSupport(ch))
		{
			mesh.setMapSupport(ch);
			mesh.setNumMapVerts(ch, int(verts));
			mesh.setNumMapFaces(ch, int(faces));
		}
	const bool alpha = mesh.mapSupport(MAP_ALPHA);
	if (alpha)
		std::fill(mesh.Map(MAP_ALPHA).tv.begin(), mesh.Map(MAP_ALPHA).tv.end(), Point3(1, 1, 1));
	std::vector<const aiVector3D*> places;
	size_t v0 = 0, f0 = 0;
	for (size_t k = 0; k < meshes.size(); ++k)
	{
		const aiMesh* m = meshes[k];
		for (unsigned v = 0; v < m->mNumVertices; ++v)
		{
			places.push_back(&m->mVertices[v]);
			if (m->HasVertexColors(0))
			{
				const aiColor4D& c = m->mColors[0][v];
				mesh.Map(0).tv[v0 + v] = Point3(c.r, c.g, c.b);
				if (alpha)
					mesh.Map(MAP_ALPHA).tv[v0 + v] = Point3(c.a, c.a, c.a);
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
			out.setVerts(int(joined.Corner[3 * f0]), int(joined.Corner[3 * f0 + 1]), int(joined.Corner[3 * f0 + 2]));
			out.setSmGroup(1);
			out.setMatID((unsigned short)k);
			for (int ch : channels)
				mesh.Map(ch).tf[f0] = TVFace(a, b, c);
			++f0;
		}
		v0 += m->mNumVertices;
	}
	for (size_t v = 0; v < joined.Source.size(); ++v)
	{
		const aiVector3D& p = *places[joined.Source[v]];
		mesh.verts[v] = Point3(p.x, p.y, p.z) * up;
	}
	return tri;
}

struct CBuilt
{
	std::map<std::string, INode*> ByName; // the first node of a name
	std::map<std::string, int> NameCount;
	std::vector<std::pair<const aiNode*, INode*>> MeshNodes;
	std::vector<std::unique_ptr<Mtl>> Materials;
	std::vector<std::unique_ptr<Texmap>> Maps;
	// The file's axes turned into the host's Z-up: points by Up, transforms by Down * m * Up. Up
	// is a turn times a uniform scale.
	Matrix3 Up, Down;
	// A skinned node's mesh in the node's space: points by Up, then by this.
	std::map<const INode*, Matrix3> MeshTM;
	// Each mesh node's corners joined into host vertices.
	std::map<const INode*, CJoined> Joined;
	// A skinned node's world at binding, in the host's axes, and where it stood when its mesh was
	// placed.
	std::map<const INode*, Matrix3> Binding, Placed;
	// A camera's or light's own place in its node, in the host's axes: where it stands, looking
	// down its -Z with its +Y up, as the host's cameras and lights do.
	std::map<const INode*, Matrix3> Aim;
	// The reader gives each camera's and light's place, look and up in its node (Collada, FBX and
	// glTF do; the 3DS and ASE readers leave the default look and give the node's place again,
	// their nodes alone placing them), and the camera's place is not the node's own again (glTF
	// gives it that).
	bool AimsInNodes = false, CameraPlaceInNode = true;
	// A 3DS file's cameras and lights as its chunks give them, by name: the importer leaves out
	// where they aim, and places those the keyframer holds no node of at the origin.
	std::map<std::string, C3dsAimed> Aimed3ds;
	// The file is an ASE one: its importer gives a camera's field of view whole, hangs its target
	// node under it, placed by the target's own place in the file less the camera's, and gives a
	// texture's offset, tiling and angle as the file writes them.
	bool Ase = false;
	// The file is an AC3D one: its importer gives an object's texture repeats and offset (texrep,
	// texoff) as a texture transform's scaling and translation.
	bool Ac = false;
	// The file is a Collada one: its importer gives a spot's cone (<falloff_angle>) whole as the
	// inner cone, and makes up an outer one of its falloff exponent.
	bool Collada = false;
	// The materials whose texture the file lays by a projection (a sphere, a cylinder, a box or a
	// plane) about the mesh: their coordinates are made at reading, in the set the material then
	// names. A LightWave file also gives the projection's repeats, as a scale.
	std::set<const aiMaterial*> Projected;
	bool Lwo = false;
	// An X3D file names a texture by a list of quoted places to look for it, which the importer
	// gives joined.
	bool X3d = false;
	// A .blend file's procedural texture, which its importer names "Procedural,num=N,type=KIND".
	bool Blend = false;
	// The animation read, of the file's takes.
	unsigned Take = 0;
	// The file writes a material's transparency as the amount let through, read as its opacity.
	bool OpacityLetThrough = false;
	// The file's materials are glTF's: a texture's coordinate set is the mesh's own of that number
	// (a Collada file's is the number the file gives it, which its meshes' sets need not have),
	// its transform given back by the importer in its own terms.
	bool GltfMaterials = false;
	// A Collada file's materials' texture coordinate sets, as it binds them (ColladaBoundSets).
	std::map<std::string, int> ColladaSets;
	std::map<const Mtl*, float> Opacity;
	// What the import tells its user of.
	std::vector<std::string> Warnings;
	// The images the file holds: the folder they are written to (none: they are left out), the
	// file's name, and the path each one went to in this import.
	const aiScene* Scene = nullptr;
	std::string TextureDir, TextureDirShown, ModelName;
	std::map<const aiTexture*, std::string> HeldTextures;
	// The corner count of each face of each mesh, read before the faces were cut into triangles.
	std::map<const aiMesh*, std::vector<unsigned>> Polygons;
	Matrix3 turned(const Matrix3& m) const { return Down * m * Up; }
	// A scale along the file's axes, along the host's (the turn only swaps axes; Up's uniform
	// scale leaves a scale as it is).
	Point3 turnedScale(const Point3& s) const
	{
		Point3 out(0, 0, 0);
		for (int i = 0; i < 3; ++i)
		{
			const Point3 row = Up.GetRow(i);
			const float length = Length(row);
			for (int k = 0; k < 3; ++k)
				out[k] += (length > 0 ? std::fabs(row[k]) / length : 0.f) * s[i];
		}
		return out;
	}
	Matrix3 meshTM(const INode* n) const
	{
		auto it = MeshTM.find(n);
		return it == MeshTM.end() ? Up : Up * it->second;
	}
};

// glTF is +Y up; the host is +Z up: a quarter turn about X (Y to Z, Z to -Y), and back.
const Matrix3 YUpToZUp(Point3(1.f, 0.f, 0.f), Point3(0.f, 0.f, 1.f), Point3(0.f, -1.f, 0.f), Point3());
const Matrix3 ZUpToYUp(Point3(1.f, 0.f, 0.f), Point3(0.f, 0.f, -1.f), Point3(0.f, 1.f, 0.f), Point3());

// The file's name without its folder.
std::string fileName(const std::string& path)
{
	const size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowered(std::string text)
{
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return text;
}

// The name with its percent-escapes decoded; none when one does not decode to a byte of a name
// (a malformed escape, or a NUL).
std::optional<std::string> percentDecoded(const std::string& name)
{
	std::string decoded;
	for (size_t i = 0; i < name.size(); ++i)
	{
		if (name[i] != '%')
		{
			decoded += name[i];
			continue;
		}
		unsigned byte = 0;
		if (i + 2 >= name.size() || !std::isxdigit(static_cast<unsigned char>(name[i + 1])) ||
		    !std::isxdigit(static_cast<unsigned char>(name[i + 2])))
			return std::nullopt;
		std::from_chars(name.data() + i + 1, name.data() + i + 3, byte, 16);
		if (byte == 0)
			return std::nullopt;
		decoded += char(byte);
		i += 2;
	}
	return decoded;
}

// The place a "file:" URL names, its escapes kept: a path (a relative one too, as some writers put
// it, "file://..\\maps\\a.png"), or none when it names a file of another host.
std::optional<std::string> fileUrlPlace(std::string url)
{
	for (char& c : url)
		if (c == '\\')
			c = '/';
	std::string path = url.substr(5);
	if (path.compare(0, 2, "//") == 0)
	{
		const size_t end = path.find('/', 2);
		const std::string host = path.substr(2, end == std::string::npos ? std::string::npos : end - 2);
		if (host == "." || host == "..")
			path.erase(0, 2);
		else if (host.empty() || lowered(host) == "localhost")
			path = end == std::string::npos ? std::string() : path.substr(end);
		else
			return std::nullopt;
	}
	return path;
}

bool isFileUrl(const std::string& name)
{
	return lowered(name.substr(0, 5)) == "file:";
}

// A texture's file: a relative name (either separator) is taken from the model's folder; a
// "file:" URL names the file it gives; textures held in the file itself ("*N") are left out.
std::string texturePath(const std::string& modelPath, std::string name)
{
	if (name.empty() || name[0] == '*')
		return std::string();
	if (isFileUrl(name))
		if (const std::optional<std::string> place = fileUrlPlace(name))
			if (const std::optional<std::string> path = percentDecoded(*place); path && !path->empty())
				name = *path;
	for (char& c : name)
		if (c == '\\')
			c = '/';
	while (name.compare(0, 2, "./") == 0)
		name.erase(0, 2);
	const size_t slash = modelPath.find_last_of("/\\");
	const auto placed = [&](const std::string& file)
	{ return file[0] == '/' || slash == std::string::npos ? file : modelPath.substr(0, slash + 1) + file; };
	// A plain name percent-escaped as a URL is: the file it decodes to when the name as written is none.
	std::error_code ec;
	if (name.find('%') != std::string::npos && !std::filesystem::exists(placed(name), ec))
		if (const std::optional<std::string> decoded = percentDecoded(name);
		    decoded && std::filesystem::exists(placed(*decoded), ec))
			return placed(*decoded);
	return placed(name);
}

// The bytes in place of the file at path: written into a temporary file beside it that replaces
// it once whole; a file that holds them already is left as it is. A failure names the file as shown.
void writeWhole(const std::filesystem::path& path, const std::filesystem::path& shown, const uint8_t* bytes,
                size_t size, const std::string& what)
{
	std::error_code ec;
	if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == size && !ec)
	{
		std::ifstream in(path, std::ios::binary);
		std::string held(size, '\0');
		if (in.read(held.data(), std::streamsize(size)) && std::memcmp(held.data(), bytes, size) == 0)
			return;
	}
	std::filesystem::create_directories(path.parent_path(), ec);
	std::string temporary;
	if (ec || !VXWIN::createTemporaryFile((path.parent_path() / ".texture").string(), temporary))
		refuse(what + ": the folder " + shown.parent_path().string() +
		       " cannot be written: " + (ec ? ec.message() : std::string(std::strerror(errno))));
	bool written = false;
	{
		std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
		written = out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size)) && out.flush();
	}
	if (written)
		std::filesystem::rename(temporary, path, ec);
	if (!written || ec)
	{
		std::filesystem::remove(temporary, ec);
		VXWIN::forgetTemporaryFile(temporary);
		refuse(what + ": " + shown.string() + " cannot be written");
	}
	VXWIN::forgetTemporaryFile(temporary);
}

// An image the file holds, written once per import into the texture folder: one in a format the
// engine reads (PNG, JPEG, TGA, DDS) as it is, a BMP, a GIF or texels as a PNG, texels of the key
// colour (a masked skin's transparent one) clear. Its path, or empty when held images are left out.
std::string writeHeldTexture(const aiTexture& held, int index, const std::string& named, CBuilt& built,
                             const std::optional<aiColor3D>& key = std::nullopt)
{
	if (built.TextureDir.empty())
		return std::string();
	if (auto done = built.HeldTextures.find(&held); done != built.HeldTextures.end())
		return done->second;
	const std::string what = "texture " + named + " held in " + built.ModelName;
	// Its own name when it has one, else the model's and its place.
	std::string name = fileName(held.mFilename.C_Str());
	std::replace(name.begin(), name.end(), '\\', '/');
	name = fileName(name);
	if (name.empty() || name == "." || name == "..")
		name = built.ModelName.substr(0, built.ModelName.find_last_of('.')) + "_" + std::to_string(index);
	const std::string stem = name.find('.') == std::string::npos ? name : name.substr(0, name.find_last_of('.'));
	VXMISC::CBitmap picture;
	std::vector<uint8_t> bytes;
	std::string extension;
	bool opaque = true;
	if (held.mHeight == 0)
	{
		// Compressed: mWidth bytes of a file in the format of the hint.
		std::string hint =
		    lowered(std::string(held.achFormatHint, strnlen(held.achFormatHint, sizeof held.achFormatHint)));
		if (hint == "jpeg")
			hint = "jpg";
		const bool converted = hint == "bmp" || hint == "gif";
		if (hint != "png" && hint != "jpg" && hint != "tga" && hint != "dds" && !converted)
			refuse(what + ": it is held as " + (hint.empty() ? std::string("an image of no known format") : hint) +
			       ", which the import does not convert");
		if (!held.pcData || held.mWidth == 0)
			refuse(what + ": it holds no image");
		const auto* data = reinterpret_cast<const uint8_t*>(held.pcData);
		if (converted)
		{
			std::string why;
			if (!(hint == "bmp" ? decodeBmp : decodeGif)(data, held.mWidth, picture, why))
				refuse(what + ": its " + hint + " image does not decode (" + why + ")");
			const auto& pixels = picture.getPixels();
			for (size_t i = 0; i < size_t(picture.getWidth()) * picture.getHeight() && opaque; ++i)
				opaque = pixels[i * 4 + 3] == 255;
		}
		else
		{
			bytes.assign(data, data + held.mWidth);
			bool read = false;
			std::string why;
			try
			{
				VXMISC::CMemStream in(true);
				in.fillFrom(bytes.data(), uint32_t(bytes.size()));
				read = picture.load(in) != 0 && picture.getWidth() > 0 && picture.getHeight() > 0;
				if (!read)
					why = VXMISC::unreadPictureFormat(in);
			}
			catch (const std::exception&)
			{
				read = false;
			}
			if (!read)
				refuse(what + ": its " + hint + " image does not decode" + (why.empty() ? "" : " (" + why + ")"));
			extension = hint;
		}
	}
	else
	{
		// Texels, blue, green, red and alpha, row by row.
		if (!held.pcData || held.mWidth == 0 || held.mWidth > HeldImageLargestSide ||
		    held.mHeight > HeldImageLargestSide)
			refuse(what + ": its " + std::to_string(held.mWidth) + " x " + std::to_string(held.mHeight) +
			       " texels are no image");
		picture.resize(held.mWidth, held.mHeight, VXMISC::CBitmap::RGBA);
		auto& pixels = picture.getPixels();
		for (size_t i = 0; i < size_t(held.mWidth) * held.mHeight; ++i)
		{
			const aiTexel& t = held.pcData[i];
			pixels[i * 4] = t.r;
			pixels[i * 4 + 1] = t.g;
			pixels[i * 4 + 2] = t.b;
			pixels[i * 4 + 3] = key && t.r == key->r && t.g == key->g && t.b == key->b ? 0 : t.a;
			opaque = opaque && pixels[i * 4 + 3] == 255;
		}
	}
	if (extension.empty())
	{
		VXMISC::CMemStream out;
		if (!picture.writePNG(out, opaque ? 24 : 32))
			refuse(what + ": it cannot be made a PNG");
		bytes.assign(out.buffer(), out.buffer() + out.length());
		extension = "png";
	}
	const std::filesystem::path path = std::filesystem::path(built.TextureDir) / (stem + "." + extension);
	writeWhole(path, std::filesystem::path(built.TextureDirShown) / (stem + "." + extension), bytes.data(),
	           bytes.size(), what);
	return built.HeldTextures[&held] = path.string();
}

std::optional<Matrix3> finiteTransform(const Matrix3& m)
{
	for (int i = 0; i < 4; ++i)
		for (int k = 0; k < 3; ++k)
			if (!std::isfinite(m.GetRow(i)[k]))
				return std::nullopt;
	return m;
}

// A glTF texture transform on the host's coordinates (v up, the file's v down). The importer gives
// the rotation negated and the offset moved, as if the texture turned and scaled about its centre:
// the file's offset comes back from that, and the file's own map (scale, then rotation, then
// offset) is made of it. Empty when a value is not finite.
std::optional<Matrix3> gltfTextureTransform(const aiUVTransform& t)
{
	const double r = -double(t.mRotation), c = std::cos(r), s = std::sin(r);
	const double sx = t.mScaling.x, sy = t.mScaling.y;
	const double ox = t.mTranslation.x - 0.5 * sx * (1 - c + s);
	const double oy = 0.5 * sy * (s + c - 1) + 1 - sy - t.mTranslation.y;
	// The file's u' = ox + c sx u + s sy v, v' = oy - s sx u + c sy v.
	return finiteTransform(Matrix3(Point3(float(c * sx), float(s * sx), 0.f),
	                               Point3(float(-s * sy), float(c * sy), 0.f), Point3(0.f, 0.f, 1.f),
	                               Point3(float(ox + s * sy), float(1 - oy - c * sy), 0.f)));
}

// An ASE texture's offset, tiling and angle (as the importer gives them) as the host's UV
// transform: the texture matrix the engine makes of a texture's offset, tiling and angle (a shift
// back by the offset, then a turn by the angle and a scale by the tiling about the texture's
// centre), which works with v up as the host's coordinates do.
std::optional<Matrix3> aseTextureTransform(const aiUVTransform& t)
{
	const double a = t.mRotation, c = std::cos(a), s = std::sin(a);
	const double tu = t.mTranslation.x, tv = t.mTranslation.y;
	// The engine's turn and scale, for column vectors.
	const double m00 = c * t.mScaling.x, m01 = -s * t.mScaling.x, m10 = s * t.mScaling.y, m11 = c * t.mScaling.y;
	// No -0: an untransformed texture's transform is the identity.
	const auto f = [](double x) { return float(x) + 0.f; };
	return finiteTransform(Matrix3(
	    Point3(f(m00), f(m10), 0.f), Point3(f(m01), f(m11), 0.f), Point3(0.f, 0.f, 1.f),
	    Point3(f(0.5 - m00 * (tu + 0.5) - m01 * (tv + 0.5)), f(0.5 - m10 * (tu + 0.5) - m11 * (tv + 0.5)), 0.f)));
}

// An HL1 model's material says whether its skin is chrome (a reflection map); other formats'
// say nothing.
std::optional<bool> hl1Chrome(const aiMaterial& m)
{
	int chrome = 0;
	if (m.Get("$mat.HL1.chrome", aiTextureType_DIFFUSE, 0, chrome) != AI_SUCCESS)
		return std::nullopt;
	return chrome != 0;
}

Point3 colourOf(const aiMaterial& m, const char* key, unsigned type, unsigned index, const Point3& otherwise)
{
	aiColor3D c;
	if (m.Get(key, type, index, c) != AI_SUCCESS)
		return otherwise;
	return Point3(c.r, c.g, c.b);
}

// An HL1 chrome skin's material, in place of the standard one last made: the engine's, its texture
// on the first stage with coordinates generated from the reflection, which its texture matrix lays
// over the skin once (-1 to 1 onto 0 to 1), as the file's coordinates for a chrome skin are none.
// The colours are the standard material's; a masked skin is cut out, an additive one adds.
Mtl* chromeMaterial(const aiMaterial& from, const std::string& name, const std::string& file,
                    const std::string& texture, bool masked, const std::array<Point3, 4>& colours, float opacity,
                    float gloss, bool twoSided, CBuilt& built)
{
	built.Materials.back().reset(NewVyxMtl());
	Mtl* mtl = built.Materials.back().get();
	mtl->SetName(name);
	const auto& [diffuse, ambient, specular, emissive] = colours;
	mtl->Diffuse = Color(diffuse.x, diffuse.y, diffuse.z);
	mtl->Ambient = Color(ambient.x, ambient.y, ambient.z);
	mtl->Specular = Color(specular.x, specular.y, specular.z);
	IParamBlock2* pb = mtl->GetParamBlock(0);
	const auto set = [&](const char* param, auto value) { pb->SetValue(pb->NameToID(param), 0, value); };
	set("cDiffuse", diffuse);
	set("cAmbient", ambient);
	set("cSpecular", specular);
	set("pSpecularLevel", specular == Point3(0, 0, 0) ? 0.f : 1.f);
	set("pGlossiness", gloss);
	set("pOpacity", opacity);
	built.Opacity[mtl] = opacity;
	set("bTwoSided", int(twoSided));
	set("bUseSelfIllumColor", 1);
	set("cSelfIllumColor", emissive);
	BitmapTex* bitmap = NewDefaultBitmapTex();
	built.Maps.emplace_back(bitmap);
	bitmap->SetName(file.c_str());
	bitmap->SetMapName(texture.c_str());
	bitmap->MapChannel = 1;
	// The host's transform, which the export turns into the engine's with v flipped on each side.
	bitmap->UVTransform =
	    Matrix3(Point3(0.5f, 0.f, 0.f), Point3(0.f, 0.5f, 0.f), Point3(0.f, 0.f, 1.f), Point3(0.5f, 0.f, 0.f));
	set("bEnableSlot_1", 1);
	set("tTexture_1", static_cast<Texmap*>(bitmap));
	set("bTexGen_1", 1);
	set("bExportTextureMatrix", 1);
	if (masked)
		set("bAlphaTest", 1);
	if (int blend = aiBlendMode_Default;
	    from.Get(AI_MATKEY_BLEND_FUNC, blend) == AI_SUCCESS && blend == aiBlendMode_Additive)
	{
		set("bAlphaBlend", 1);
		set("iBlendSrcFunc", 3);  // source alpha
		set("iBlendDestFunc", 1); // one
	}
	return mtl;
}

// One standard material per material of the model: its colours (emissive too), opacity and sidedness, and a
// bitmap map in the diffuse slot reading map channel 1 (a glTF file's: the channel of the
// coordinate set it names) when it has a diffuse texture. A black diffuse colour under a texture
// (as formats that keep the colour in the texture write it) reads as white.
Mtl* standardMaterial(const aiMaterial& from, const std::string& modelPath, CBuilt& built)
{
	built.Materials.push_back(std::make_unique<Mtl>(DMTL_CLASS_ID));
	Mtl* mtl = built.Materials.back().get();
	aiString name;
	if (from.Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
		mtl->SetName(name.C_Str());
	aiString file;
	std::string texture;
	std::optional<aiColor3D> key;
	if (from.GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS)
	{
		// Of an X3D file's list, its first place.
		if (const std::string list = file.C_Str(); built.X3d && list.find('"') != std::string::npos)
			if (const size_t start = list.find_first_not_of("\" \t\r\n"); start != std::string::npos)
				file.Set(list.substr(start, list.find('"', start) - start));
		const auto [held, index] = built.Scene ? built.Scene->GetEmbeddedTextureAndIndex(file.C_Str())
		                                       : std::pair<const aiTexture*, int>(nullptr, -1);
		// A name of the reader's own making ("$texture_dummy.bmp", a .blend file's procedural
		// texture) is no file.
		const std::string_view named = file.C_Str(), procedural = "Procedural,num=", kind = ",type=";
		if (!held && file.C_Str()[0] == '$')
			built.Warnings.push_back("material \"" + std::string(name.C_Str()) + "\" names the texture " +
			                         file.C_Str() + ", which " + built.ModelName +
			                         " does not hold: the material has no texture");
		else if (!held && built.Blend && named.substr(0, procedural.size()) == procedural &&
		         named.find(kind) != std::string_view::npos)
			built.Warnings.push_back("material \"" + std::string(name.C_Str()) + "\" has a procedural texture (" +
			                         std::string(named.substr(named.find(kind) + kind.size())) +
			                         "), which the import does not make: the material has no texture");
		else
		{
			// A skin of texels that its material masks (an HL1 model's) is clear where it has the
			// material's transparent colour, its bytes 0 to 255.
			int flags = 0;
			aiColor3D clear;
			if (held && held->mHeight && from.Get(AI_MATKEY_TEXFLAGS_DIFFUSE(0), flags) == AI_SUCCESS &&
			    (flags & aiTextureFlags_UseAlpha) && from.Get(AI_MATKEY_COLOR_TRANSPARENT, clear) == AI_SUCCESS)
				key = clear;
			texture =
			    held ? writeHeldTexture(*held, index, file.C_Str(), built, key) : texturePath(modelPath, file.C_Str());
		}
		// The material's one diffuse slot holds the first texture; the others are told as left out
		// (an HL1 model's are the skins of its other skin families).
		if (const unsigned count = from.GetTextureCount(aiTextureType_DIFFUSE); count > 1)
		{
			std::string others;
			for (unsigned i = 1; i < count; ++i)
				if (aiString other; from.GetTexture(aiTextureType_DIFFUSE, i, &other) == AI_SUCCESS)
					others += (others.empty() ? "" : ", ") + fileName(other.C_Str());
			built.Warnings.push_back("material \"" + ShownName(name.C_Str()) + "\"" +
			                         (hl1Chrome(from) ? ": of its " + std::to_string(count) + " skin families' skins,"
			                                          : " lays " + std::to_string(count) + " textures on its colour:") +
			                         " the first, " + fileName(file.C_Str()) + ", is read; " + others +
			                         (count > 2 ? " are" : " is") + " left out");
		}
	}
	Point3 diffuse = colourOf(from, AI_MATKEY_COLOR_DIFFUSE, Point3(0.6f, 0.6f, 0.6f));
	if (!texture.empty() && diffuse == Point3(0, 0, 0))
		diffuse = Point3(1, 1, 1);
	// No ambient colour (or a black one) is the host's default: ambient locked to diffuse.
	Point3 ambient = colourOf(from, AI_MATKEY_COLOR_AMBIENT, Point3(0, 0, 0));
	if (ambient == Point3(0, 0, 0))
		ambient = diffuse;
	const Point3 specular = colourOf(from, AI_MATKEY_COLOR_SPECULAR, Point3(0, 0, 0));
	// An emissive colour that scales an emissive texture, which the material does not carry, would
	// light the whole surface in place of the texture's marks: it is left out.
	Point3 emissive = from.GetTextureCount(aiTextureType_EMISSIVE) == 0
	                      ? colourOf(from, AI_MATKEY_COLOR_EMISSIVE, Point3(0, 0, 0))
	                      : Point3(0, 0, 0);
	if (!std::isfinite(emissive.x) || !std::isfinite(emissive.y) || !std::isfinite(emissive.z))
		emissive = Point3(0, 0, 0);
	float opacity = 1, shininess = 0;
	if (from.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && built.OpacityLetThrough)
		opacity = 1 - opacity;
	from.Get(AI_MATKEY_SHININESS, shininess);
	int twoSided = 0;
	from.Get(AI_MATKEY_TWOSIDED, twoSided);
	opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.f, 1.f) : 1.f;
	// The exporter's shininess is 4 x 2^(10 x glossiness).
	const float gloss = std::isfinite(shininess) && shininess > 4 ? std::log2(shininess / 4) / 10 : 0.f;
	if (!texture.empty() && hl1Chrome(from).value_or(false))
		return chromeMaterial(from, name.C_Str(), file.C_Str(), texture, key.has_value(),
		                      {diffuse, ambient, specular, emissive}, opacity, std::clamp(gloss, 0.f, 1.f),
		                      twoSided != 0, built);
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
	built.Opacity[mtl] = opacity;
	pb->SetValue(5, 0, opacity);
	pb->AddParam(6, "specularLevel", TYPE_PCNT_FRAC);
	pb->SetValue(6, 0, specular == Point3(0, 0, 0) ? 0.f : 1.f);
	pb->AddParam(7, "glossiness", TYPE_PCNT_FRAC);
	pb->SetValue(7, 0, std::clamp(gloss, 0.f, 1.f));
	pb->AddParam(8, "twoSided", TYPE_BOOL);
	pb->SetValue(8, 0, twoSided ? 1 : 0);
	// The file's emissive colour as the self-illumination colour.
	pb->AddParam(9, "useSelfIllumColor", TYPE_BOOL);
	pb->SetValue(9, 0, 1);
	pb->AddParam(10, "selfIllumColor", TYPE_RGBA);
	pb->SetValue(10, 0, emissive);
	if (texture.empty())
		return mtl;

	BitmapTex* bitmap = NewDefaultBitmapTex();
	built.Maps.emplace_back(bitmap);
	// The texture's alpha cuts the surface out (tested) or shows what is behind it (blended): the
	// texture is the material's opacity map too.
	const auto seeThrough = [&](bool tested)
	{
		pb->SetValue(1, 0, 1, ID_OP);
		mtl->SetSubTexmap(ID_OP, bitmap);
		pb->AddParam(11, "bAlphaTest", TYPE_BOOL);
		pb->SetValue(11, 0, tested ? 1 : 0);
	};
	bitmap->SetName(file.C_Str());
	bitmap->SetMapName(texture.c_str());
	bitmap->MapChannel = 1;
	if (built.GltfMaterials)
	{
		// The coordinate set the file maps it with, when it names one the host has a channel for.
		int set = 0;
		if (from.Get(AI_MATKEY_UVWSRC(aiTextureType_DIFFUSE, 0), set) == AI_SUCCESS && set > 0 &&
		    set + 1 < MAX_MESHMAPS)
			bitmap->MapChannel = set + 1;
		aiUVTransform placed;
		if (from.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0), placed) == AI_SUCCESS)
			if (const std::optional<Matrix3> m = gltfTextureTransform(placed))
				bitmap->UVTransform = *m;
		// The alpha mode: MASK cuts the surface out, BLEND shows what is behind it.
		aiString mode;
		if (from.Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS &&
		    (std::strcmp(mode.C_Str(), "MASK") == 0 || std::strcmp(mode.C_Str(), "BLEND") == 0))
			seeThrough(std::strcmp(mode.C_Str(), "MASK") == 0);
	}
	if (const auto bound = built.ColladaSets.find(name.C_Str());
	    bound != built.ColladaSets.end() && bound->second + 1 < MAX_MESHMAPS)
		bitmap->MapChannel = bound->second + 1;
	if (key)
		seeThrough(true);
	// A texture drawn additively (an HL1 skin's) blends, adding its colour to what is behind it.
	if (int blend = aiBlendMode_Default;
	    from.Get(AI_MATKEY_BLEND_FUNC, blend) == AI_SUCCESS && blend == aiBlendMode_Additive)
	{
		seeThrough(false);
		pb->AddParam(12, "opacityType", TYPE_INT);
		pb->SetValue(12, 0, 2);
	}
	if (built.Projected.count(&from))
	{
		int set = 0;
		if (from.Get(AI_MATKEY_UVWSRC(aiTextureType_DIFFUSE, 0), set) == AI_SUCCESS && set >= 0 &&
		    set + 1 < MAX_MESHMAPS)
			bitmap->MapChannel = set + 1;
		aiUVTransform repeats;
		if (built.Lwo && from.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0), repeats) == AI_SUCCESS &&
		    std::isfinite(repeats.mScaling.x) && std::isfinite(repeats.mScaling.y) && repeats.mScaling.x > 0 &&
		    repeats.mScaling.y > 0)
			bitmap->UVTransform = ScaleMatrix(Point3(repeats.mScaling.x, repeats.mScaling.y, 1.f));
	}
	aiUVTransform placed;
	if (built.Ase && from.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0), placed) == AI_SUCCESS)
		if (const std::optional<Matrix3> m = aseTextureTransform(placed))
			bitmap->UVTransform = *m;
	// An AC3D texture's coordinates are the file's times the repeats, plus the offset.
	if (built.Ac && from.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, 0), placed) == AI_SUCCESS)
		if (const std::optional<Matrix3> m = finiteTransform(
		        Matrix3(Point3(placed.mScaling.x, 0.f, 0.f), Point3(0.f, placed.mScaling.y, 0.f), Point3(0.f, 0.f, 1.f),
		                Point3(placed.mTranslation.x, placed.mTranslation.y, 0.f))))
			bitmap->UVTransform = *m;
	// A texture the file clamps (or lays once, as a decal) along an axis does not repeat along it.
	for (const auto& [key, wrap] :
	     {std::pair(_AI_MATKEY_MAPPINGMODE_U_BASE, U_WRAP), {_AI_MATKEY_MAPPINGMODE_V_BASE, V_WRAP}})
	{
		int mode = aiTextureMapMode_Wrap;
		if (from.Get(key, aiTextureType_DIFFUSE, 0, mode) == AI_SUCCESS &&
		    (mode == aiTextureMapMode_Clamp || mode == aiTextureMapMode_Decal))
			bitmap->Tiling &= ~wrap;
	}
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
	// The nodes of each material, in the order met, for the warning of one that is not seen; the
	// sets find a material and a name at once, as a file may hold many thousands of nodes.
	struct SUsers
	{
		Mtl* Material;
		std::vector<std::string> Names;
		std::unordered_set<std::string> Seen;
	};
	std::vector<SUsers> users;
	std::unordered_map<Mtl*, size_t> userOf;
	for (const auto& [from, node] : built.MeshNodes)
	{
		std::vector<Mtl*> subs;
		for (unsigned i = 0; i < from->mNumMeshes; ++i)
			if (from->mMeshes[i] < scene->mNumMeshes)
			{
				subs.push_back(material(scene->mMeshes[from->mMeshes[i]]->mMaterialIndex));
				const auto [at, added] = userOf.emplace(subs.back(), users.size());
				if (added)
					users.push_back({subs.back(), {}, {}});
				SUsers& user = users[at->second];
				std::string name = ScriptNodeName(node->GetName());
				if (user.Seen.insert(name).second)
					user.Names.push_back(std::move(name));
			}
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
	for (const SUsers& user : users)
	{
		Mtl* const mtl = user.Material;
		const std::vector<std::string>& nodes = user.Names;
		if (built.Opacity.count(mtl) == 0 || built.Opacity.at(mtl) > 0)
			continue;
		std::string names;
		for (const std::string& n : nodes)
			names += (names.empty() ? "" : ", ") + n;
		built.Warnings.push_back("material \"" + std::string(mtl->GetName()) +
		                         "\" has opacity 0: its shapes will not be seen (" + names + ")");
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

// Where a camera or a light stands in its node's space and which way it looks (and its up, when
// the file gives one), as a transform in the host's axes whose -Z looks that way and whose +Y is
// the up; none when it stands at the node's origin looking down the node's -Z, or the file's
// vectors are no way to look.
std::optional<Matrix3> aimOf(const aiVector3D& position, const aiVector3D& look, const aiVector3D& up,
                             const CBuilt& built)
{
	if (!finite(position) || !finite(look) || !finite(up))
		return std::nullopt;
	const Point3 at = Point3(position.x, position.y, position.z) * built.Up;
	Point3 z = -VectorTransform(built.Up, Point3(look.x, look.y, look.z));
	if (!(z.Length() > 1e-12f))
		return std::nullopt;
	z = z.Normalize();
	// The up kept square to the look; one along the look, or none, is the node's own up.
	Point3 x(0, 0, 0);
	for (const Point3& above : {VectorTransform(built.Up, Point3(up.x, up.y, up.z)), Point3(0, 1, 0), Point3(0, 0, 1)})
		if (x = CrossProd(above, z); x.Length() > 1e-6f * above.Length())
			break;
	x = x.Normalize();
	const Matrix3 aim(x, CrossProd(z, x), z, at);
	if (aim.IsIdentity())
		return std::nullopt;
	return aim;
}

// The node turned and moved by its camera's or light's aim, its children left where they stand.
void aimNode(INode* n, const Matrix3& aim, CBuilt& built)
{
	std::vector<Matrix3> worlds;
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		worlds.push_back(n->GetChildNode(i)->GetNodeTM(0));
	n->SetNodeTM(0, aim * n->GetNodeTM(0));
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		n->GetChildNode(i)->SetNodeTM(0, worlds[size_t(i)]);
	built.Aim[n] = aim;
}

// The file's lights and cameras made the objects of the nodes they name (a node with a mesh of its
// own keeps it): a point light an omni light, an ambient one an omni light that lights ambient
// only, a spot a free spot, a directional light a directional one, a camera a free camera with the
// file's field of view. Each stands and looks where the file puts it in its node.
void addLightsAndCameras(const aiScene* scene, CBuilt& built)
{
	const aiVector3D nowhere;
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
		const bool spot = l->mType == aiLightSource_SPOT, directional = l->mType == aiLightSource_DIRECTIONAL,
		           ambient = l->mType == aiLightSource_AMBIENT;
		// A 3DS spot aims at a target of its own.
		const auto of3ds = built.Aimed3ds.find(l->mName.C_Str());
		const bool targeted = spot && of3ds != built.Aimed3ds.end() && of3ds->second.Kind == C3dsAimed::Spot;
		GenLight* light = NewLight(targeted ? TSPOT_LIGHT : spot ? FSPOT_LIGHT : directional ? DIR_LIGHT : OMNI_LIGHT);
		IParamBlock2* pb = light->GetParamBlock(0);
		// The colour at most 1 a channel, the rest of its strength as the multiplier.
		const aiColor3D& c = ambient ? l->mColorAmbient : l->mColorDiffuse;
		const float strength = std::max({c.r, c.g, c.b});
		if (std::isfinite(strength) && strength > 0)
		{
			pb->SetValue(GenLight::PColor, 0, Point3(c.r, c.g, c.b) / strength);
			pb->SetValue(GenLight::PMultiplier, 0, strength);
		}
		constexpr float degrees = float(180.0 / M_PI);
		// Half cones, or the file's whole ones in degrees; a Collada spot's one cone, lit alike to its edge.
		float outer = 2 * l->mAngleOuterCone * degrees, inner = 2 * l->mAngleInnerCone * degrees;
		if (targeted)
			outer = of3ds->second.Falloff, inner = of3ds->second.Hotspot;
		else if (built.Collada)
			outer = inner = l->mAngleInnerCone * degrees;
		if (spot && std::isfinite(outer) && outer > 0 && std::isfinite(inner))
		{
			// Full cones, at most a half space.
			const float falloff = std::min(outer, 180.f);
			pb->SetValue(GenLight::PFalloff, 0, falloff);
			pb->SetValue(GenLight::PHotspot, 0, std::clamp(inner, 0.f, falloff));
		}
		if (ambient)
			pb->SetValue(GenLight::PAmbientOnly, 0, 1);
		n->SetObjectRef(light);
		// A point light has no way to look: where it stands alone.
		std::optional<Matrix3> aim;
		if (built.AimsInNodes && (spot || directional))
			aim = aimOf(l->mPosition, l->mDirection, l->mUp, built);
		else if (built.AimsInNodes && finite(l->mPosition) && l->mPosition != nowhere)
			aim = TransMatrix(Point3(l->mPosition.x, l->mPosition.y, l->mPosition.z) * built.Up);
		if (aim)
			aimNode(n, *aim, built);
	}
	for (unsigned i = 0; i < scene->mNumCameras; ++i)
	{
		const aiCamera* c = scene->mCameras[i];
		INode* n = c ? nodeOf(c->mName) : nullptr;
		if (!n)
			continue;
		// The importer gives half the field of view; an ASE file's whole; a 3DS file's lens as
		// degrees (its field of view is 2400 / lens degrees, as its keys give it).
		float fov = 2 * c->mHorizontalFOV;
		const auto of3ds = built.Aimed3ds.find(c->mName.C_Str());
		INode* target = nullptr;
		if (of3ds != built.Aimed3ds.end() && of3ds->second.Kind == C3dsAimed::Camera)
		{
			const C3dsAimed& a = of3ds->second;
			fov = float((a.FovKeys.empty() ? 2400 / double(a.Lens) : double(a.FovKeys.front().Value[0])) * M_PI / 180);
		}
		else if (built.Ase)
		{
			fov = c->mHorizontalFOV;
			const std::string targetName = std::string(c->mName.C_Str()) + ".Target";
			for (int k = 0; k < n->NumberOfChildren() && !target; ++k)
				if (targetName == n->GetChildNode(k)->GetName())
					target = n->GetChildNode(k);
		}
		const bool targeted = target || of3ds != built.Aimed3ds.end();
		auto* camera = new CameraObject(targeted ? TARGET_CAMERA_CLASS_ID : Class_ID(0x1001, 0));
		if (std::isfinite(fov) && fov > 0)
			camera->GetParamBlock(0)->SetValue(1, 0, fov);
		n->SetObjectRef(camera);
		if (target)
		{
			// Beside the camera, where the file puts it.
			const Matrix3 cameraLocal = n->GetNodeTM(0) * Inverse(n->GetParentNode()->GetNodeTM(0));
			const Matrix3 targetLocal = target->GetNodeTM(0) * Inverse(n->GetNodeTM(0));
			n->GetParentNode()->AttachChild(target, 0);
			target->SetNodeTM(0, TransMatrix(cameraLocal.GetTrans() + targetLocal.GetTrans()) *
			                         n->GetParentNode()->GetNodeTM(0));
			n->SetTarget(target);
		}
		if (!built.AimsInNodes)
			continue;
		if (const auto aim = aimOf(built.CameraPlaceInNode ? c->mPosition : nowhere, c->mLookAt, c->mUp, built))
			aimNode(n, *aim, built);
	}
}

// A mesh's lines and points, which a host mesh cannot hold, are warned of as left out.
void warnLinesAndPoints(const std::vector<const aiMesh*>& meshes, INode* node, CBuilt& built)
{
	for (const aiMesh* m : meshes)
	{
		size_t lines = 0, points = 0;
		for (unsigned f = 0; f < m->mNumFaces; ++f)
		{
			lines += m->mFaces[f].mNumIndices == 2;
			points += m->mFaces[f].mNumIndices == 1;
		}
		if (!lines && !points)
			continue;
		const auto counted = [](size_t n, const char* one, const char* many)
		{ return std::to_string(n) + " " + (n == 1 ? one : many); };
		const std::string held = lines && points
		                             ? counted(lines, "line", "lines") + " and " + counted(points, "point", "points")
		                         : lines ? counted(lines, "line", "lines")
		                                 : counted(points, "point", "points");
		built.Warnings.push_back(
		    ScriptNodeName(node->GetName()) + ": mesh \"" + ShownName(m->mName.C_Str()) + "\" holds " + held +
		    ", which a host mesh cannot hold: " + (lines + points == 1 ? "it is" : "they are") + " left out");
	}
}

// Each node of the file's tree under top, top first: each node before its children, and these in
// their order (the order aiNode::FindNode searches them).
template <class TVisit> void forEachFileNode(const aiNode* top, TVisit visit)
{
	for (std::vector<const aiNode*> pending{top}; !pending.empty();)
	{
		const aiNode* node = pending.back();
		pending.pop_back();
		if (!node)
			continue;
		visit(node);
		for (unsigned i = node->mChildren ? node->mNumChildren : 0; i-- > 0;)
			pending.push_back(node->mChildren[i]);
	}
}

void addNode(const aiScene* scene, const aiNode* from, INode* parent, const Matrix3& parentTM, int depth, CBuilt& built)
{
	auto* n = new INode;
	parent->AttachChild(n, 0);
	n->SetName(from->mName.C_Str());
	built.ByName.emplace(n->GetName(), n);
	++built.NameCount[n->GetName()];
	Matrix3 world = toMatrix(from->mTransformation) * parentTM; // in the file's axes
	// A skinned mesh's vertices are where its bones put them at binding, held in the mesh itself:
	// the node is where its parent is, so that its shape lies there alone, in a group and on its
	// skeleton (the export writes a skinned mesh's points in world space). One that other nodes
	// hang from (a motion file's root joint) keeps its own place, which carries them.
	if (isSkinned(scene, from))
	{
		const Matrix3 binding = built.turned(skinnedNodeWorld(scene, from, parentTM));
		const Matrix3 place = from->mNumChildren ? built.turned(world) : parent->GetNodeTM(0);
		n->SetNodeTM(0, place);
		built.Binding[n] = binding;
		built.Placed[n] = n->GetNodeTM(0);
		built.MeshTM[n] = binding * Inverse(place);
	}
	else
		n->SetNodeTM(0, built.turned(world));
	if (from->mNumMeshes)
	{
		const std::vector<const aiMesh*> meshes = meshesOf(scene, from);
		const CJoined& joined = built.Joined[n] = joinCorners(meshes);
		TriObject* tri = joinMeshes(meshes, joined, built.meshTM(n));
		hidePolygonEdges(scene, from, tri->mesh, built);
		n->SetObjectRef(tri);
		warnLinesAndPoints(meshes, n, built);
		built.MeshNodes.emplace_back(from, n);
	}
	if (depth < 1000) // a tree deeper than that is damage
		for (unsigned i = 0; i < from->mNumChildren; ++i)
			addNode(scene, from->mChildren[i], n, world, depth + 1, built);
	else if (from->mNumChildren && from->mChildren)
	{
		// The nodes under it, itself not counted.
		size_t below = 0;
		forEachFileNode(from, [&below](const aiNode*) { ++below; });
		--below;
		built.Warnings.push_back(ScriptNodeName(n->GetName()) + ": the " + std::to_string(below) +
		                         (below == 1 ? " node below it is" : " nodes below it are") +
		                         " left out: the file nests its nodes more than 1000 deep, past what a scene holds");
	}
}

// A skinned mesh is read where its node stands at time 0, by the export as by the skin: when its
// keys, or its parents', move it from where it was placed, its points are placed again so that
// there they lie where its bones put them at binding.
void placeSkinnedMesh(const aiScene* scene, const aiNode* from, INode* node, CBuilt& built)
{
	const auto bound = built.Binding.find(node);
	if (bound == built.Binding.end())
		return;
	const Matrix3 place = node->GetNodeTM(0);
	if (place.Equals(built.Placed[node], 0.f))
		return;
	built.MeshTM[node] = bound->second * Inverse(place);
	std::unique_ptr<TriObject> placed(joinMeshes(meshesOf(scene, from), built.Joined.at(node), built.meshTM(node)));
	static_cast<TriObject*>(node->GetObjectRef())->mesh.verts = placed->mesh.verts;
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
	const auto bound = built.Binding.find(node);
	const Matrix3 meshWorld = bound == built.Binding.end() ? node->GetObjectTM(0) : bound->second;
	size_t fileVertices = 0;
	for (const aiMesh* m : meshes)
		fileVertices += m->mNumVertices;
	// Per file vertex (counted over the node's meshes): bone nodes and weights, checked against the
	// mesh; a host vertex takes those of its file vertex, which the corners joined into it share.
	std::vector<std::vector<std::pair<INode*, float>>> links(fileVertices);
	const std::vector<size_t>& source = built.Joined.at(node).Source;
	const size_t points = source.size();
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
			v.Blended = links[source[i]].size() != 1;
			for (const auto& [n, w] : links[source[i]])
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
			for (const auto& [n, w] : links[source[i]])
				c.Points[i].Bones.emplace_back(skin->AddBone(n, n->GetNodeTM(0)), w);
	}
}

// The take's ticks a second: the file's rate, else frames of the host's scene (a format that gives
// none, as 3DS, has its keys in frames; a rate that is no rate, as a motion file's frame time of 0
// makes, is told by takeRateWarning).
double ticksPerSecond(const aiAnimation* a)
{
	return a && std::isfinite(a->mTicksPerSecond) && a->mTicksPerSecond > 0 ? a->mTicksPerSecond
	                                                                        : double(GetFrameRate());
}

// A key's time in the host's ticks; one past what they hold refuses the import, naming its node.
TimeValue ticks(double time, double rate, const char* node)
{
	double t = std::round(time * TIME_TICKSPERSEC / rate);
	if (!std::isfinite(t) || t < TIME_NegInfinity + 1.0 || t > TIME_PosInfinity - 1.0)
	{
		char text[160];
		std::snprintf(text, sizeof text, "a key of %s at %g s is past the host's time (%.0f s either way of 0)", node,
		              time / rate, (TIME_PosInfinity - 1.0) / TIME_TICKSPERSEC);
		refuse(text);
	}
	return TimeValue(t);
}

// A take's keys of one kind at their ticks, in time order: set one by one out of order they would
// take quadratic time. Of keys on one tick the file's last is kept; those of other times that fall
// on one tick are counted, with the node of the first, for warnMerged.
struct CKeyOrder
{
	double Rate = 0;
	unsigned Merged = 0;
	std::string FirstMerged;

	template <class TKey>
	std::vector<std::pair<TimeValue, unsigned>> operator()(const TKey* keys, unsigned count, const char* node)
	{
		std::vector<std::pair<TimeValue, unsigned>> order;
		order.reserve(count);
		std::map<TimeValue, double> seen;
		for (unsigned k = 0; k < count; ++k)
		{
			const TimeValue t = ticks(keys[k].mTime, Rate, node);
			if (const auto [at, fresh] = seen.emplace(t, keys[k].mTime);
			    !fresh && at->second != keys[k].mTime && !Merged++)
				FirstMerged = node;
			order.emplace_back(t, k);
		}
		std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
		return order;
	}
};

// The take as warnings name it.
std::string takeName(const CBuilt& built, const aiAnimation& a)
{
	return built.ModelName + ": take " + std::to_string(built.Take + 1) +
	       (a.mName.length ? " (" + ShownName(a.mName.C_Str()) + ")" : std::string());
}

void warnMerged(CBuilt& built, const aiAnimation& a, const CKeyOrder& order)
{
	if (order.Merged)
		built.Warnings.push_back(takeName(built, a) + ": " + std::to_string(order.Merged) +
		                         (order.Merged == 1 ? " key" : " keys") + " (the first of " + order.FirstMerged +
		                         ") fall on the tick (1/" + std::to_string(TIME_TICKSPERSEC) +
		                         " s) of an earlier key of their kind and replace it: the file's keys are finer "
		                         "than the host's time");
}

// The chosen take's channels as linear controllers; a kind without keys keeps the node's own.
void addAnimation(const aiScene* scene, CBuilt& built)
{
	if (built.Take >= scene->mNumAnimations || !scene->mAnimations[built.Take])
		return;
	const aiAnimation* a = scene->mAnimations[built.Take];
	const double rate = ticksPerSecond(a);
	if (a->mTicksPerSecond != 0 && !(rate == a->mTicksPerSecond))
	{
		char given[32];
		std::snprintf(given, sizeof given, "%g", a->mTicksPerSecond);
		built.Warnings.push_back(takeName(built, *a) + " gives " + given +
		                         " ticks a second, which is no rate: its keys are read as frames, " +
		                         std::to_string(GetFrameRate()) + " a second");
	}
	CKeyOrder inOrder;
	inOrder.Rate = rate;
	// The file's nodes by name, the first of a name in the order aiNode::FindNode searches them
	// (each node before its children), found once for all the channels.
	std::unordered_map<std::string_view, const aiNode*> fileNodes;
	forEachFileNode(scene->mRootNode, [&fileNodes](const aiNode* node)
	                { fileNodes.emplace(std::string_view(node->mName.C_Str()), node); });
	for (unsigned c = 0; c < a->mNumChannels; ++c)
	{
		const aiNodeAnim* ch = a->mChannels[c];
		auto it = built.ByName.find(ch->mNodeName.C_Str());
		if (it == built.ByName.end())
			refuse(std::string("channel of \"") + ch->mNodeName.C_Str() + "\", no node of the model");
		INode* n = it->second;
		const auto found = fileNodes.find(std::string_view(ch->mNodeName.C_Str()));
		const aiNode* from = found == fileNodes.end() ? nullptr : found->second;
		// Nor its keys, unless they carry other nodes.
		if (from && isSkinned(scene, from) && !from->mNumChildren)
			continue;
		// The keys are in the file's axes: turned as the nodes are.
		Matrix3 local = built.turned(from ? toMatrix(from->mTransformation) : Matrix3());
		// A camera's or light's keys carry its aim: turned by it, and moved where it stands.
		// A child of an aimed node keeps its world: its keys undo its parent's aim.
		const auto aimed = built.Aim.find(n);
		const auto parentAimed = built.Aim.find(n->GetParentNode());
		const Matrix3 aim = aimed == built.Aim.end() ? Matrix3() : aimed->second;
		const std::optional<Matrix3> unaim =
		    parentAimed == built.Aim.end() ? std::nullopt : std::optional(Inverse(parentAimed->second));
		const auto carried = [&](Matrix3 m)
		{
			if (aimed != built.Aim.end())
				m = aim * m;
			return unaim ? m * *unaim : m;
		};
		const auto carriedAt = [&](const Point3& p) { return unaim ? p * *unaim : p; };
		local = carried(local);
		AffineParts parts;
		decomp_affine(local, &parts);
		// The keys' times first: a time past the host's refuses the import before anything is made.
		const char* name = ch->mNodeName.C_Str();
		const auto posOrder = inOrder(ch->mPositionKeys, ch->mNumPositionKeys, name);
		const auto rotOrder = inOrder(ch->mRotationKeys, ch->mNumRotationKeys, name);
		const auto sclOrder = inOrder(ch->mScalingKeys, ch->mNumScalingKeys, name);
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
		for (const auto& [t, k] : posOrder)
		{
			const aiVectorKey& v = ch->mPositionKeys[k];
			pk.time = t;
			pk.val = carriedAt(Point3(v.mValue.x, v.mValue.y, v.mValue.z) * built.Up);
			pos->SetKey(pk);
		}
		if (ch->mNumRotationKeys)
			rot->SetKeys({});
		for (const auto& [t, k] : rotOrder)
		{
			const aiQuatKey& v = ch->mRotationKeys[k];
			rk.time = t;
			// Ours turns row vectors: the conjugate.
			rk.val = Quat(-v.mValue.x, -v.mValue.y, -v.mValue.z, v.mValue.w).Normalize();
			Matrix3 m;
			rk.val.MakeMatrix(m);
			rk.val = Quat(carried(built.turned(m))).Normalize();
			rot->SetKey(rk);
		}
		if (ch->mNumScalingKeys)
			scl->SetKeys({});
		for (const auto& [t, k] : sclOrder)
		{
			const aiVectorKey& v = ch->mScalingKeys[k];
			sk.time = t;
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
		if (aim.GetTrans() != Point3(0, 0, 0) && ch->mNumPositionKeys)
		{
			// Where it stands in the node is turned and scaled by the node at each key (the
			// node's turn, without the aim's).
			const Point3 stands = VectorTransform(Inverse(aim), aim.GetTrans());
			std::vector<ILinPoint3Key> keys;
			for (const auto& [t, k] : posOrder)
			{
				const aiVectorKey& v = ch->mPositionKeys[k];
				pk.time = t;
				Matrix3 at;
				Interval valid = FOREVER;
				prs->GetValue(t, &at, valid, CTRL_RELATIVE);
				pk.val = carriedAt(Point3(v.mValue.x, v.mValue.y, v.mValue.z) * built.Up) + VectorTransform(at, stands);
				keys.push_back(pk);
			}
			pos->SetKeys({});
			for (const ILinPoint3Key& key : keys)
				pos->SetKey(key);
		}
		n->SetTMController(prs);
	}
	warnMerged(built, *a, inOrder);
}
// The node's morph targets as hidden target nodes of a Morpher at the bottom of its stack, and
// the chosen take's morph weights (0 to 1) as percent keys of the channels' weights.
// A controller of keys of its own, a copy of another's.
Control* keysOf(Control& from)
{
	auto* c = new Control(from.ClassID());
	c->SetKeys(from.Keys());
	c->SetORT(from.GetORT(ORT_BEFORE), ORT_BEFORE);
	c->SetORT(from.GetORT(ORT_AFTER), ORT_AFTER);
	return c;
}

// A 3DS file's keys by frame, in time order, a later one of a tick replacing an earlier one.
template <class TKey, class TValue>
Control* keyed3ds(Class_ID cid, const std::vector<C3dsKey>& keys, double rate, const std::string& node, TValue value)
{
	std::vector<std::pair<TimeValue, const C3dsKey*>> order;
	for (const C3dsKey& k : keys)
		order.emplace_back(ticks(k.Frame, rate, node.c_str()), &k);
	std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
	auto* c = new Control(cid);
	for (const auto& [t, k] : order)
	{
		TKey key;
		key.time = t;
		key.val = value(*k);
		c->SetKey(key);
	}
	return c;
}

// A 3DS file's cameras and lights stand where its chunks put them, and its cameras and spots aim
// at a target node of their own beside them, which the file's target keys move: each is placed
// by a look-at controller, a camera's roll its bank.
void aim3ds(const aiScene* scene, CBuilt& built)
{
	const double rate = ticksPerSecond(built.Take < scene->mNumAnimations ? scene->mAnimations[built.Take] : nullptr);
	for (const auto& [name, a] : built.Aimed3ds)
	{
		const auto it = built.ByName.find(name);
		if (it == built.ByName.end() || !it->second->GetObjectRef() ||
		    (it->second->GetObjectRef()->SuperClassID() != CAMERA_CLASS_ID &&
		     it->second->GetObjectRef()->SuperClassID() != LIGHT_CLASS_ID))
			continue;
		INode* n = it->second;
		INode* parent = n->GetParentNode();
		const Matrix3 parentWorld = parent->GetNodeTM(0), unparent = Inverse(parentWorld);
		const auto inParent = [&](const float* p) { return Point3(p[0], p[1], p[2]) * built.Up * unparent; };
		// The keyframer's node places it; without one, its object chunk does.
		if (!a.Placed && finite(aiVector3D(a.Pos[0], a.Pos[1], a.Pos[2])))
			n->SetNodeTM(0, TransMatrix(inParent(a.Pos)) * parentWorld);
		const bool aims = a.Kind == C3dsAimed::Camera ||
		                  (a.Kind == C3dsAimed::Spot && n->GetObjectRef()->ClassID() == SPOT_LIGHT_CLASS_ID);
		if (!aims || !finite(aiVector3D(a.Target[0], a.Target[1], a.Target[2])))
			continue;
		auto* target = new INode;
		parent->AttachChild(target, 0);
		target->SetName((name + ".Target").c_str());
		target->SetNodeTM(0, TransMatrix(inParent(a.Target)) * parentWorld);
		if (!a.TargetKeys.empty())
		{
			auto* prs = new Control(PRS_CONTROL_CLASS_ID);
			prs->SetPositionController(keyed3ds<ILinPoint3Key>(LININTERP_POSITION_CLASS_ID, a.TargetKeys, rate,
			                                                   name + ".Target",
			                                                   [&](const C3dsKey& k) { return inParent(k.Value); }));
			prs->SetRotationController(new Control(LININTERP_ROTATION_CLASS_ID));
			prs->SetScaleController(new Control(LININTERP_SCALE_CLASS_ID));
			prs->GetRotationController()->SetKey(ILinRotKey());
			prs->GetScaleController()->SetKey(ILinScaleKey());
			target->SetTMController(prs);
		}
		auto* lookAt = new Control(LOOKAT_CONTROL_CLASS_ID);
		Control* was = n->GetTMController();
		if (was && was->GetPositionController())
			lookAt->SetPositionController(keysOf(*was->GetPositionController()));
		else
		{
			ILinPoint3Key at;
			at.val = (n->GetNodeTM(0) * unparent).GetTrans();
			lookAt->SetPositionController(new Control(LININTERP_POSITION_CLASS_ID));
			lookAt->GetPositionController()->SetKey(at);
		}
		if (was && was->GetScaleController())
			lookAt->SetScaleController(keysOf(*was->GetScaleController()));
		// The bank turns the other way round the look than the host's roll.
		constexpr double radians = M_PI / 180;
		if (a.Kind == C3dsAimed::Camera)
		{
			Control* roll = nullptr;
			if (!a.RollKeys.empty())
				roll = keyed3ds<ILinFloatKey>(LININTERP_FLOAT_CLASS_ID, a.RollKeys, rate, name,
				                              [](const C3dsKey& k) { return float(-k.Value[0] * radians); });
			else if (std::isfinite(a.Roll))
			{
				roll = new Control(LININTERP_FLOAT_CLASS_ID);
				roll->Value = float(-a.Roll * radians);
			}
			if (roll)
				lookAt->SetRollController(roll);
		}
		n->SetTMController(lookAt);
		n->SetTarget(target);
	}
}

void addMorphs(const aiScene* scene, const aiNode* from, INode* node, INode* holder, CBuilt& built)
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
	const Matrix3 points = built.meshTM(node);
	const std::vector<size_t>& source = built.Joined.at(node).Source;
	for (unsigned t = 0; t < targets; ++t)
	{
		auto* tri = CreateNewTriObject();
		tri->mesh = base->mesh;
		// Each file vertex's place in the target, for the host vertices made of it.
		std::vector<const aiVector3D*> moved;
		std::string name;
		for (const aiMesh* m : meshes)
		{
			const aiAnimMesh* am = t < m->mNumAnimMeshes ? m->mAnimMeshes[t] : nullptr;
			const bool whole = am && am->mVertices && am->mNumVertices == m->mNumVertices;
			for (unsigned v = 0; v < m->mNumVertices; ++v)
				moved.push_back(whole ? &am->mVertices[v] : nullptr);
			if (am && name.empty())
				name = am->mName.C_Str();
		}
		for (size_t v = 0; v < source.size(); ++v)
			if (const aiVector3D* p = moved[source[v]])
				tri->mesh.verts[v] = Point3(p->x, p->y, p->z) * points;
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

	if (built.Take >= scene->mNumAnimations || !scene->mAnimations[built.Take])
		return;
	const aiAnimation* a = scene->mAnimations[built.Take];
	CKeyOrder inOrder;
	inOrder.Rate = ticksPerSecond(a);
	for (unsigned c = 0; c < a->mNumMorphMeshChannels; ++c)
	{
		const aiMeshMorphAnim* ch = a->mMorphMeshChannels[c];
		if (!ch || built.ByName.count(ch->mName.C_Str()) == 0 || built.ByName.at(ch->mName.C_Str()) != node)
			continue;
		std::vector<std::unique_ptr<Control>> weights(targets);
		for (const auto& [time, k] : inOrder(ch->mKeys, ch->mNumKeys, ch->mName.C_Str()))
		{
			const aiMeshMorphKey& key = ch->mKeys[k];
			ILinFloatKey fk;
			fk.time = time;
			for (unsigned w = 0; w < key.mNumValuesAndWeights; ++w)
			{
				const unsigned t = key.mValues[w];
				if (t >= targets || !std::isfinite(key.mWeights[w]))
					refuse("morph key of " + std::string(ch->mName.C_Str()) + ": target " + std::to_string(t) +
					       " or its weight does not fit");
				if (!weights[t])
					weights[t] = std::make_unique<Control>(LININTERP_FLOAT_CLASS_ID);
				fk.val = float(key.mWeights[w] * 100.0);
				weights[t]->SetKey(fk);
			}
		}
		for (unsigned t = 0; t < targets; ++t)
			if (weights[t])
				morpher->ChannelBlock(int(t))->SetController(0, 0, weights[t].release());
	}
	warnMerged(built, *a, inOrder);
}

// The time of the take's last key the import reads (a node's or a morph weight's), in the file's
// ticks; NaN when it has none.
double lastKeyTime(const aiAnimation& a)
{
	double last = std::numeric_limits<double>::quiet_NaN();
	const auto see = [&last](double time)
	{
		if (std::isfinite(time) && (std::isnan(last) || time > last))
			last = time;
	};
	for (unsigned c = 0; a.mChannels && c < a.mNumChannels; ++c)
		if (const aiNodeAnim* ch = a.mChannels[c])
		{
			for (unsigned k = 0; ch->mPositionKeys && k < ch->mNumPositionKeys; ++k)
				see(ch->mPositionKeys[k].mTime);
			for (unsigned k = 0; ch->mRotationKeys && k < ch->mNumRotationKeys; ++k)
				see(ch->mRotationKeys[k].mTime);
			for (unsigned k = 0; ch->mScalingKeys && k < ch->mNumScalingKeys; ++k)
				see(ch->mScalingKeys[k].mTime);
		}
	for (unsigned c = 0; a.mMorphMeshChannels && c < a.mNumMorphMeshChannels; ++c)
		if (const aiMeshMorphAnim* ch = a.mMorphMeshChannels[c])
			for (unsigned k = 0; ch->mKeys && k < ch->mNumKeys; ++k)
				see(ch->mKeys[k].mTime);
	return last;
}

// The file's takes, as --list shows them: number, name, length. A take lasts to its last key, where
// the animation exported from it ends: some readers give a duration that its keys do not fill
// (an HL1 MDL sequence's frame count times its frame rate, read as ticks); one without a key that
// the import reads keeps the duration the file gives.
std::vector<CImportTake> takesOf(const aiScene* scene)
{
	std::vector<CImportTake> takes;
	for (unsigned i = 0; i < scene->mNumAnimations; ++i)
	{
		const aiAnimation* a = scene->mAnimations[i];
		const double rate = ticksPerSecond(a);
		const double last = a ? lastKeyTime(*a) : std::numeric_limits<double>::quiet_NaN();
		const double ticks = std::isfinite(last) ? last : a && std::isfinite(a->mDuration) ? a->mDuration : 0.0;
		const double seconds = ticks > 0 ? ticks / rate : 0.0;
		takes.push_back(CImportTake{a ? std::string(a->mName.C_Str()) : std::string(), seconds});
	}
	return takes;
}

std::string takeList(const std::vector<CImportTake>& takes)
{
	std::string list;
	for (size_t i = 0; i < takes.size(); ++i)
		list += (i ? ", " : "") + std::to_string(i + 1) + " " +
		        (takes[i].Name.empty() ? "(no name)" : ShownName(takes[i].Name));
	return list;
}

// The take the options name (by its name when one take alone has it, else by its number), or the
// first, said when there are several; false with the file's takes when none or several fit.
bool chooseTake(const aiScene* scene, const CImportOptions& options, CBuilt& built, std::string* error)
{
	const std::vector<CImportTake> takes = takesOf(scene);
	if (options.Takes)
		*options.Takes = takes;
	if (options.Take.empty())
	{
		if (takes.size() > 1)
			built.Warnings.push_back(built.ModelName + " holds " + std::to_string(takes.size()) + " takes: take 1" +
			                         (takes[0].Name.empty() ? std::string() : " (" + ShownName(takes[0].Name) + ")") +
			                         " is read (--take chooses another; --list lists them)");
		return true;
	}
	std::vector<unsigned> named;
	for (unsigned i = 0; i < takes.size(); ++i)
		if (takes[i].Name == options.Take)
			named.push_back(i);
	if (named.size() == 1)
	{
		built.Take = named[0];
		return true;
	}
	char* end = nullptr;
	errno = 0;
	const unsigned long number = std::strtoul(options.Take.c_str(), &end, 10);
	const bool isNumber = !options.Take.empty() && std::isdigit((unsigned char)options.Take[0]) && !*end && !errno;
	if (isNumber && number >= 1 && number <= takes.size())
	{
		built.Take = unsigned(number - 1);
		return true;
	}
	if (error)
		*error =
		    built.ModelName + ": " +
		    (takes.empty()      ? "holds no take, so none can be chosen with --take"
		     : named.size() > 1 ? "takes " + std::to_string(named[0] + 1) + " to " + std::to_string(named.back() + 1) +
		                              " are all named " + ShownName(options.Take) + ": choose one by number"
		                        : "no take is named or numbered " + ShownName(options.Take)) +
		    (takes.empty() ? std::string() : " (its takes: " + takeList(takes) + ")");
	return false;
}

// One warning for each name several nodes have: a script's $name reaches the first only.
void warnRepeatedNames(CBuilt& built)
{
	for (const auto& [name, count] : built.NameCount)
		if (count > 1)
			built.Warnings.push_back(std::to_string(count) + " nodes are named " + ScriptNodeName(name) + ": " +
			                         ScriptNodeName(name) + " reaches the first of them only");
}

void collectTree(INode* node, std::vector<INode*>& nodes)
{
	nodes.push_back(node);
	for (int i = 0; i < node->NumberOfChildren(); ++i)
		collectTree(node->GetChildNode(i), nodes);
}

// A node of the file that holds nothing and is no skin's bone groups its children: the host makes it
// a dummy, as a group node made by hand.
void addDummies(const aiScene* scene, INode* holder, const CBuilt& built)
{
	std::set<const INode*> bones;
	for (unsigned i = 0; i < scene->mNumMeshes; ++i)
		for (unsigned b = 0; scene->mMeshes[i] && b < scene->mMeshes[i]->mNumBones; ++b)
			if (const aiBone* bone = scene->mMeshes[i]->mBones[b])
				if (auto it = built.ByName.find(bone->mName.C_Str()); it != built.ByName.end())
					bones.insert(it->second);
	std::vector<INode*> nodes;
	for (int i = 0; i < holder->NumberOfChildren(); ++i)
		collectTree(holder->GetChildNode(i), nodes);
	for (INode* n : nodes)
		if (!n->GetObjectRef() && !bones.count(n))
			n->SetObjectRef(new GenericObject(dummyClassID, HELPER_CLASS_ID));
}

// The reader of a file: that of its extension, or, with none the importer knows, the one that
// knows its content.
const Assimp::BaseImporter* readerOf(const Assimp::Importer& importer, const std::string& path)
{
	const size_t dot = path.find_last_of('.');
	std::string ext = dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos
	                      ? std::string()
	                      : path.substr(dot + 1);
	std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	const Assimp::BaseImporter* reader = ext.empty() ? nullptr : importer.GetImporter(ext.c_str());
	for (size_t i = 0; !reader && i < importer.GetImporterCount(); ++i)
		if (importer.GetImporter(i) && importer.GetImporter(i)->CanRead(path, importer.GetIOHandler(), true))
			reader = importer.GetImporter(i);
	return reader;
}

bool readsAs(const Assimp::Importer& importer, const Assimp::BaseImporter* reader, const char* extension)
{
	return reader && reader == importer.GetImporter(extension);
}

// The first bytes of a file (64 KiB: where a format declares its axes), fewer when it is shorter.
std::string fileHead(const std::string& path, size_t bytes = 64 * 1024)
{
	std::ifstream in(path, std::ios::binary);
	std::string head(bytes, '\0');
	in.read(head.data(), std::streamsize(head.size()));
	head.resize(size_t(in.gcount()));
	return head;
}

// A file's whole bytes.
std::string fileText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text of a file the glTF reader takes (the importer reads no binary glTF 1.0 file), when it is
// no larger than the glTF 1.0 readers take; empty otherwise.
std::string gltfText(const Assimp::Importer& importer, const std::string& path)
{
	std::error_code ec;
	if (!readsAs(importer, readerOf(importer, path), "gltf"))
		return std::string();
	if (const auto size = std::filesystem::file_size(path, ec); ec || size > Gltf1MaxText)
		return std::string();
	return fileText(path);
}

// The up axis a Collada file declares ('X', 'Y' or 'Z'; 'Y', the format's default, when it
// declares none), from its asset block at its head.
char colladaUpAxis(const std::string& path)
{
	const std::string head = fileHead(path);
	const size_t open = head.find("<up_axis>");
	const size_t close = open == std::string::npos ? open : head.find("</up_axis>", open);
	if (close == std::string::npos)
		return 'Y';
	const std::string axis = head.substr(open + 9, close - open - 9);
	for (const char a : {'X', 'Y', 'Z'})
		if (axis.find(std::string(1, a) + "_UP") != std::string::npos)
			return a;
	return 'Y';
}

// Set before a file is read: a Collada file declaring Y or Z up is read as it is written, its
// axis followed here (one declaring X up the importer turns to Y up itself). Without
// skeletonMesh, a reader that finds no mesh makes none up of the file's nodes.
void prepareReading(Assimp::Importer& importer, const std::string& path, bool skeletonMesh)
{
	if (readsAs(importer, readerOf(importer, path), "dae") && colladaUpAxis(path) != 'X')
		importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
	if (!skeletonMesh)
		importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
}

// The file's own up axis: its declared one when it has one (1: +Y), else its format's. The
// importer leaves Blender, STL, HMP terrain, SMD, COB, Q3D, motion capture (CSM) and 3D printing
// (AMF, 3MF) files as written, in their own +Z up; a Collada or OpenGEX file declares its axis;
// every other format (AC3D among them) is +Y up by itself or turned so by the importer.
bool isYUp(const Assimp::Importer& importer, const aiScene* scene, const std::string& path)
{
	int32_t up = 0;
	if (scene->mMetaData && scene->mMetaData->Get("UpAxis", up))
		return up == 1;
	const Assimp::BaseImporter* reader = readerOf(importer, path);
	if (readsAs(importer, reader, "dae"))
		return colladaUpAxis(path) != 'Z';
	if (readsAs(importer, reader, "ogex"))
		return OgexUpAxis(fileHead(path)) == 'y';
	for (const char* zUp : {"blend", "stl", "hmp", "smd", "cob", "q3o", "csm", "amf", "3mf"})
		if (readsAs(importer, reader, zUp))
			return false;
	return true;
}

// The importer hands an HL1 model's bones over side by side under one node, each placed from its
// parent bone, which it gives only as the bone's parent link: they are hung from those parents, so
// that the default pose and the takes place them as the file does.
void linkHl1Bones(const Assimp::Importer& importer, const aiScene* scene, const std::string& path)
{
	if (!readsAs(importer, readerOf(importer, path), "mdl") || !scene->mRootNode)
		return;
	aiNode* group = scene->mRootNode->FindNode("<MDL_bones>");
	if (!group || !group->mNumChildren)
		return;
	const std::vector<aiNode*> bones(group->mChildren, group->mChildren + group->mNumChildren);
	std::map<const aiNode*, size_t> index;
	for (size_t i = 0; i < bones.size(); ++i)
		if (!bones[i] || bones[i]->mNumChildren || !index.emplace(bones[i], i).second)
			return;
	// Each bone's parent among them, none for a bone linked elsewhere; every chain ends.
	std::vector<int> parents(bones.size(), -1);
	for (size_t i = 0; i < bones.size(); ++i)
		if (auto it = index.find(bones[i]->mParent); it != index.end())
			parents[i] = int(it->second);
	for (size_t i = 0; i < bones.size(); ++i)
	{
		int at = int(i);
		for (size_t steps = 0; at >= 0; ++steps)
		{
			if (steps > bones.size())
				return;
			at = parents[size_t(at)];
		}
	}
	std::vector<std::vector<aiNode*>> children(bones.size());
	unsigned roots = 0;
	for (size_t i = 0; i < bones.size(); ++i)
		if (parents[i] < 0)
		{
			group->mChildren[roots++] = bones[i];
			bones[i]->mParent = group;
		}
		else
			children[size_t(parents[i])].push_back(bones[i]);
	group->mNumChildren = roots;
	for (size_t i = 0; i < bones.size(); ++i)
	{
		if (children[i].empty())
			continue;
		delete[] bones[i]->mChildren;
		bones[i]->mChildren = new aiNode*[children[i].size()];
		bones[i]->mNumChildren = unsigned(children[i].size());
		std::copy(children[i].begin(), children[i].end(), bones[i]->mChildren);
	}
}

// The importer builds a terrain's grid with its faces wound looking down, against the normals it
// gives: a grid wound against its normals as a whole is turned over, every face alike (a cliff's
// face may lean against its corners' smoothed normals).
void windTerrainUp(const Assimp::Importer& importer, const aiScene* scene, const std::string& path)
{
	if (!readsAs(importer, readerOf(importer, path), "hmp"))
		return;
	for (unsigned i = 0; i < scene->mNumMeshes; ++i)
	{
		const aiMesh* mesh = scene->mMeshes[i];
		if (!mesh || !mesh->HasNormals())
			continue;
		double agreement = 0;
		for (unsigned f = 0; f < mesh->mNumFaces; ++f)
		{
			const aiFace& face = mesh->mFaces[f];
			aiVector3D wound(0.f, 0.f, 0.f), normals(0.f, 0.f, 0.f);
			for (unsigned c = 0; c < face.mNumIndices; ++c)
			{
				const unsigned a = face.mIndices[c], b = face.mIndices[(c + 1) % face.mNumIndices];
				if (a >= mesh->mNumVertices || b >= mesh->mNumVertices)
					return;
				wound += mesh->mVertices[a] ^ mesh->mVertices[b];
				normals += mesh->mNormals[a];
			}
			agreement += double(wound * normals);
		}
		if (agreement < 0)
			for (unsigned f = 0; f < mesh->mNumFaces; ++f)
				std::reverse(mesh->mFaces[f].mIndices, mesh->mFaces[f].mIndices + mesh->mFaces[f].mNumIndices);
	}
}

// The rate the importer puts on a take whose file gives it otherwise: an MD5 take has 24 frames a
// second whatever its file says, and an SMD file, which gives none, 25; the file's rate holds, and
// a file without one has its keys in the host's frames.
void rateTakes(const Assimp::Importer& importer, const aiScene* scene, const std::string& path)
{
	const Assimp::BaseImporter* reader = readerOf(importer, path);
	double rate = -1;
	if (readsAs(importer, reader, "smd"))
		rate = 0;
	else if (readsAs(importer, reader, "md5mesh"))
	{
		// The .md5anim file the importer takes the take from: the model's own name with that
		// extension.
		const size_t dot = path.find_last_of('.');
		if (const double given =
		        Md5FrameRate(fileHead(dot == std::string::npos ? path : path.substr(0, dot + 1) + "md5anim")))
			rate = given;
	}
	for (unsigned i = 0; rate >= 0 && i < scene->mNumAnimations; ++i)
		if (scene->mAnimations[i])
			scene->mAnimations[i]->mTicksPerSecond = rate;
}

// A glTF 1.0 file's nodes given by translation, rotation and scale get the file's T·R·S transform,
// which the importer composes as R·S·T. The scene is left as it is unless each of its nodes but
// the root is a node of the file by its id, its children the file's in their order.
void mendGltf1Nodes(const aiScene* scene, const std::string& text)
{
	const std::map<std::string, CGltf1Node> nodes = Gltf1Nodes(text);
	if (nodes.empty())
		return;
	const auto nameOf = [](const aiNode* n) { return std::string(n->mName.C_Str()); };
	std::vector<std::pair<aiNode*, const CGltf1Node*>> given;
	std::set<const aiNode*> seen;
	std::vector<aiNode*> todo{scene->mRootNode};
	while (!todo.empty())
	{
		aiNode* node = todo.back();
		todo.pop_back();
		if (!seen.insert(node).second || (node->mNumChildren && !node->mChildren))
			return;
		const auto found = nodes.find(nameOf(node));
		if (found == nodes.end() && node != scene->mRootNode)
			return;
		if (found != nodes.end())
		{
			const std::vector<std::string>& children = found->second.Children;
			if (children.size() != node->mNumChildren)
				return;
			for (unsigned i = 0; i < node->mNumChildren; ++i)
				if (!node->mChildren[i] || nameOf(node->mChildren[i]) != children[i])
					return;
			if (found->second.Trs)
				given.emplace_back(node, &found->second);
		}
		for (unsigned i = 0; i < node->mNumChildren; ++i)
			if (node->mChildren[i])
				todo.push_back(node->mChildren[i]);
	}
	for (const auto& [node, n] : given)
		node->mTransformation =
		    aiMatrix4x4(aiVector3D(n->Scale[0], n->Scale[1], n->Scale[2]),
		                aiQuaternion(n->Rotation[3], n->Rotation[0], n->Rotation[1], n->Rotation[2]),
		                aiVector3D(n->Translation[0], n->Translation[1], n->Translation[2]));
}

// The formats whose reader puts its turn to +Y up, or the file's unit, on the root node.
bool turnsTheRoot(const Assimp::Importer& importer, const aiScene*, const std::string& path)
{
	const Assimp::BaseImporter* reader = readerOf(importer, path);
	for (const char* format : {"dae", "3ds", "ase", "md2", "mdc", "md5mesh", "dxf", "iqm", "ifc"})
		if (readsAs(importer, reader, format))
			return true;
	return false;
}

// A turn times a uniform scale above 0, moving nothing: what such a reader puts on its root.
bool isTurnAndScale(const Matrix3& m)
{
	if (m.GetTrans() != Point3(0, 0, 0))
		return false;
	const float scale = Length(m.GetRow(0));
	if (!std::isfinite(scale) || scale <= 0 || m.Determinant3() <= 0)
		return false;
	for (int i = 0; i < 3; ++i)
		for (int k = 0; k < 3; ++k)
		{
			const float dot = DotProd(m.GetRow(i), m.GetRow(k)) / (scale * scale);
			if (std::fabs(dot - (i == k ? 1.f : 0.f)) > 1e-4f)
				return false;
		}
	return true;
}

// Whether a channel of an animation moves the node.
bool isAnimated(const aiScene* scene, const aiNode* node)
{
	for (unsigned a = 0; a < scene->mNumAnimations; ++a)
		for (unsigned c = 0; scene->mAnimations[a] && c < scene->mAnimations[a]->mNumChannels; ++c)
			if (scene->mAnimations[a]->mChannels[c] && scene->mAnimations[a]->mChannels[c]->mNodeName == node->mName)
				return true;
	return false;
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

// Why a read scene is no model, or empty when it is one. A scene the reader marks incomplete
// (a motion file: a skeleton and its animation) is one when it holds a mesh, as a motion file
// read whole is, or a light or a camera.
std::string noModelReason(const Assimp::Importer& importer, const aiScene* scene)
{
	if (scene && scene->mRootNode &&
	    (!(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || (scene->mNumMeshes && scene->mMeshes) ||
	     (scene->mNumLights && scene->mLights) || (scene->mNumCameras && scene->mCameras)))
		return std::string();
	// The library tells an allocation it could not make by the exception's name.
	if (std::strcmp(importer.GetErrorString(), "std::bad_alloc") == 0)
		return "reading it needs more memory than can be had (a damaged or too large file)";
	if (importer.GetErrorString()[0])
		return importer.GetErrorString();
	if (scene && scene->mRootNode)
		return scene->mNumAnimations ? "holds no mesh to import, only an animation and its skeleton"
		                             : "holds no mesh to import";
	return "not a model";
}

// Whether text holds no control character but tabs, line ends and form feeds.
bool plainText(const std::string& text)
{
	return std::all_of(text.begin(), text.end(),
	                   [](char c)
	                   { return (unsigned char)c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f'; });
}

// The files the importer opens, a text one written in UTF-16 given as UTF-8: the importer reads
// text files (XML, AC3D, ASE, OBJ, ...) only in UTF-8 (or ASCII), and finds nothing in one in UTF-16.
class CUtf16TextIO : public Assimp::DefaultIOSystem
{
public:
	Assimp::IOStream* Open(const char* file, const char* mode = "rb") override
	{
		Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
		if (!stream || !mode || mode[0] != 'r' || stream->FileSize() < 2)
			return stream;
		unsigned char mark[2] = {};
		if (stream->Read(mark, 1, 2) != 2 ||
		    !((mark[0] == 0xff && mark[1] == 0xfe) || (mark[0] == 0xfe && mark[1] == 0xff)))
		{
			stream->Seek(0, aiOrigin_SET);
			return stream;
		}
		std::string bytes(stream->FileSize(), '\0');
		bytes[0] = char(mark[0]), bytes[1] = char(mark[1]);
		const size_t read = stream->Read(bytes.data() + 2, 1, bytes.size() - 2);
		bytes.resize(read + 2);
		std::string text = Utf16TextAsUtf8(bytes);
		const size_t first = text.find_first_not_of(" \t\r\n");
		if (first == std::string::npos ||
		    !(text[first] == '<' || text.compare(first, 4, "AC3D") == 0 || plainText(text)))
		{
			stream->Seek(0, aiOrigin_SET);
			return stream;
		}
		Close(stream);
		auto* copy = new uint8_t[text.size()];
		std::memcpy(copy, text.data(), text.size());
		return new Assimp::MemoryIOStream(copy, text.size(), true);
	}
};

// Reads a model as the importer reads it, a motion capture file through its roomy copy, a text file
// in UTF-16 as UTF-8.
const aiScene* readFile(Assimp::Importer& importer, const std::string& path, unsigned flags, std::string& why)
{
	importer.SetIOHandler(new CUtf16TextIO);
	const bool csm = readsAs(importer, readerOf(importer, path), "csm");
	if (!csm && !readsAs(importer, readerOf(importer, path), "dae"))
		return importer.ReadFile(path, flags);
	std::ifstream in(path, std::ios::binary);
	std::ostringstream whole;
	whole << in.rdbuf();
	if (!csm)
	{
		std::string copy = ColladaPointFloats(whole.str());
		if (std::string aligned = ColladaColoursLeftAligned(copy.empty() ? whole.str() : copy); !aligned.empty())
			copy = std::move(aligned);
		if (std::string aligned = ColladaWeightsLeftAligned(copy.empty() ? whole.str() : copy); !aligned.empty())
			copy = std::move(aligned);
		if (std::string paths = ColladaFileUrlsAsPaths(copy.empty() ? whole.str() : copy); !paths.empty())
			copy = std::move(paths);
		return copy.empty() ? importer.ReadFile(path, flags)
		                    : importer.ReadFileFromMemory(copy.data(), copy.size(), flags, "dae");
	}
	const std::string copy = RoomyMotionCapture(whole.str(), why);
	if (copy.empty())
		return nullptr;
	return importer.ReadFileFromMemory(copy.data(), copy.size(), flags, "csm");
}

// Leaves out the lights and cameras that stand at no node, named in left: nothing places them, and
// the importer's check refuses a file that has one (an OpenGEX reader gives a light twice, once
// without its node).
bool dropUnplaced(const aiScene* scene, const std::string& model, std::vector<std::string>* left)
{
	bool dropped = false;
	const auto drop = [&](auto** items, unsigned& count, const char* kind)
	{
		unsigned kept = 0;
		for (unsigned i = 0; items && i < count; ++i)
		{
			if (items[i] && scene->mRootNode->FindNode(items[i]->mName))
			{
				items[kept++] = items[i];
				continue;
			}
			dropped = true;
			if (items[i] && left)
				left->push_back(std::string(kind) + " \"" + items[i]->mName.C_Str() + "\" of " + model +
				                " stands at no node of the file: it is left out");
			delete items[i];
		}
		count = kept;
	};
	auto* edited = const_cast<aiScene*>(scene);
	drop(edited->mLights, edited->mNumLights, "light");
	drop(edited->mCameras, edited->mNumCameras, "camera");
	return dropped;
}

// A tree the reader left holes in (a RAW file of several groups: the last group's node alone is
// placed, the others' slots are left empty) loses its holes, and the meshes no node holds then come
// in at a node of no name under the root, told in left; a whole tree is left as it is.
bool mendHoles(const aiScene* scene, const std::string& model, std::vector<std::string>* left)
{
	bool holes = false;
	std::vector<bool> held(scene->mNumMeshes, false);
	std::vector<std::pair<aiNode*, int>> nodes{{scene->mRootNode, 0}};
	while (!nodes.empty())
	{
		const auto [node, depth] = nodes.back();
		nodes.pop_back();
		for (unsigned i = 0; node->mMeshes && i < node->mNumMeshes; ++i)
			if (node->mMeshes[i] < held.size())
				held[node->mMeshes[i]] = true;
		unsigned kept = 0;
		for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i)
			if (node->mChildren[i])
			{
				node->mChildren[kept++] = node->mChildren[i];
				if (depth < 1000)
					nodes.emplace_back(node->mChildren[i], depth + 1);
			}
		holes = holes || kept != node->mNumChildren;
		node->mNumChildren = kept;
	}
	std::vector<unsigned> loose;
	for (unsigned i = 0; i < held.size(); ++i)
		if (!held[i] && scene->mMeshes && scene->mMeshes[i])
			loose.push_back(i);
	if (!holes || loose.empty())
		return holes;
	auto* node = new aiNode;
	node->mParent = scene->mRootNode;
	node->mNumMeshes = unsigned(loose.size());
	node->mMeshes = new unsigned[loose.size()];
	std::copy(loose.begin(), loose.end(), node->mMeshes);
	aiNode* root = scene->mRootNode;
	auto** children = new aiNode*[root->mNumChildren + 1];
	std::copy(root->mChildren, root->mChildren + root->mNumChildren, children);
	children[root->mNumChildren] = node;
	delete[] root->mChildren;
	root->mChildren = children;
	++root->mNumChildren;
	if (left)
		left->push_back(std::to_string(loose.size()) + (loose.size() == 1 ? " mesh" : " meshes") + " of " + model +
		                " that the reader placed at no node of its tree " + (loose.size() == 1 ? "comes" : "come") +
		                " in at a node of no name, $'', under its root");
	return true;
}

// Leaves out the meshes of no vertex (an STL file's empty solid), told in left: the importer's check
// refuses a file that has one.
bool dropEmpty(const aiScene* scene, const std::string& model, std::vector<std::string>* left)
{
	auto* edited = const_cast<aiScene*>(scene);
	if (!edited->mMeshes)
		return false;
	std::vector<unsigned> index(edited->mNumMeshes);
	unsigned kept = 0;
	for (unsigned i = 0; i < edited->mNumMeshes; ++i)
	{
		aiMesh* mesh = edited->mMeshes[i];
		if (mesh && mesh->mNumVertices == 0)
		{
			if (left)
				left->push_back("mesh \"" + std::string(mesh->mName.C_Str()) + "\" of " + model +
				                " holds no vertex: it is left out");
			delete mesh;
			index[i] = ~0u;
			continue;
		}
		index[i] = kept;
		edited->mMeshes[kept++] = mesh;
	}
	if (kept == edited->mNumMeshes)
		return false;
	edited->mNumMeshes = kept;
	std::vector<std::pair<aiNode*, int>> nodes{{edited->mRootNode, 0}};
	while (!nodes.empty())
	{
		const auto [node, depth] = nodes.back();
		nodes.pop_back();
		unsigned held = 0;
		for (unsigned i = 0; node->mMeshes && i < node->mNumMeshes; ++i)
			if (node->mMeshes[i] < index.size() && index[node->mMeshes[i]] != ~0u)
				node->mMeshes[held++] = index[node->mMeshes[i]];
		node->mNumMeshes = held;
		for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i)
			if (node->mChildren[i] && depth < 1000)
				nodes.emplace_back(node->mChildren[i], depth + 1);
	}
	return true;
}

// Reads a model into a new importer, checked as flags ask. One that the check refuses is read again
// unchecked (by an importer of its own: a reader keeps what it read), and checked once its lights
// and cameras that stand at no node are left out and a tree with holes mended (told in left); when
// neither is found, the check's first reason stands.
const aiScene* readChecked(std::unique_ptr<Assimp::Importer>& importer, const std::string& path, unsigned flags,
                           std::string& why, std::vector<std::string>* left, bool skeletonMesh)
{
	importer = std::make_unique<Assimp::Importer>();
	prepareReading(*importer, path, skeletonMesh);
	const aiScene* scene = readFile(*importer, path, flags, why);
	const std::string refused = importer->GetErrorString();
	if (scene || !why.empty() || !(flags & aiProcess_ValidateDataStructure) ||
	    refused.rfind("Validation failed", 0) != 0)
		return scene;
	auto again = std::make_unique<Assimp::Importer>();
	prepareReading(*again, path, skeletonMesh);
	scene = readFile(*again, path, flags & ~aiProcess_ValidateDataStructure, why);
	std::vector<std::string> told;
	if (scene && scene->mRootNode)
	{
		const bool dropped = dropUnplaced(scene, fileName(path), &told);
		const bool emptied = dropEmpty(scene, fileName(path), &told);
		if (mendHoles(scene, fileName(path), &told) || dropped || emptied)
		{
			// Nothing left to place: no mesh, light or camera.
			if (!scene->mNumMeshes && !scene->mNumLights && !scene->mNumCameras)
			{
				why = "holds no mesh to import";
				return nullptr;
			}
			if (left)
				left->insert(left->end(), told.begin(), told.end());
			importer = std::move(again);
			return importer->ApplyPostProcessing(aiProcess_ValidateDataStructure);
		}
		// A point cloud: meshes of vertices without faces, which the check refuses as damage.
		size_t points = 0;
		bool faces = !scene->mNumMeshes || !scene->mMeshes;
		for (unsigned i = 0; !faces && i < scene->mNumMeshes; ++i)
		{
			faces = !scene->mMeshes[i] || scene->mMeshes[i]->mNumFaces;
			points += scene->mMeshes[i] ? scene->mMeshes[i]->mNumVertices : 0;
		}
		if (!faces && points)
		{
			why = "holds points alone (" + std::to_string(points) +
			      ", no faces), which a host mesh cannot hold: nothing to import";
			return nullptr;
		}
	}
	// A tree the reader did not make, of a file of objects that no node places.
	else if (scene && !scene->mRootNode && (!scene->mNumMeshes || !scene->mMeshes))
	{
		why = "holds no mesh to import";
		return nullptr;
	}
	why = refused;
	return nullptr;
}

// A reader that finds no mesh in a file makes one up of its nodes (a skeleton drawn as pyramids),
// marking the scene incomplete: that is a motion file's mesh when the file animates its nodes,
// and is left out of one that does not, whose nodes are lights, cameras or groups.
const aiScene* readModel(std::unique_ptr<Assimp::Importer>& importer, const std::string& path, unsigned flags,
                         std::string& why, std::vector<std::string>* left = nullptr)
{
	const size_t told = left ? left->size() : 0;
	const aiScene* scene = readChecked(importer, path, flags, why, left, true);
	if (!scene || !(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mNumMeshes || scene->mNumAnimations)
		return scene;
	if (left)
		left->resize(told);
	return readChecked(importer, path, flags, why, left, false);
}

CProbe probeRead(const std::string& path)
{
	CProbe probe;
	int reason[2];
	if (pipe(reason) != 0)
		return probe;
	std::fflush(nullptr);
	const long start = ResidentBytes("/proc/self/statm");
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
		std::unique_ptr<Assimp::Importer> reading;
		std::string why;
		const aiScene* scene = readModel(reading, path, aiProcess_ValidateDataStructure, why);
		Assimp::Importer& importer = *reading;
		if (why.empty())
			why = noModelReason(importer, scene);
		if (why.empty())
			_exit(0);
		// Within what the pipe holds, so that the write never waits for a reader.
		[[maybe_unused]] const ssize_t written = write(reason[1], why.data(), std::min<size_t>(why.size(), 4000));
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
		if (!killed && ResidentBytes(statm) - start > MaxReadBytes)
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

// Whether a header's count is written in digits alone.
bool countDigits(const std::string& w)
{
	return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// Past 18 digits a count is past any file's size.
bool countPastAnySize(const std::string& w)
{
	return countDigits(w) && w.size() > 18;
}
// The words that refuse a file whose header gives more than its size bytes hold: each count with
// its element's name ("vertex" and "face" as words, any other as written).
std::string countsPastSize(const std::vector<std::pair<std::string, std::string>>& elements, unsigned long long size)
{
	std::string gives;
	for (size_t i = 0; i < elements.size(); ++i)
	{
		const auto& [name, count] = elements[i];
		gives += (i == 0 ? "" : i + 1 == elements.size() ? " and " : ", ") + count + " ";
		gives += name == "vertex" ? (count == "1" ? "vertex" : "vertices")
		         : name == "face" ? (count == "1" ? "face" : "faces")
		                          : name;
	}
	return "its header gives " + gives + ", more than its " + std::to_string(size) + " bytes hold (a damaged file)";
}

// What a PLY file's header says: whether it ends, the faces it declares, its elements and the least
// bytes its body needs.
struct CPlyHeader
{
	bool IsPly = false, Ends = false;
	unsigned long Faces = 0;
	// Each element's name and count as written.
	std::vector<std::pair<std::string, std::string>> Elements;
	// The header's bytes, and the least its body needs (saturated); unknown when a type or the
	// format is not known, or a count is no number.
	unsigned long long HeaderBytes = 0, BodyBytes = 0;
	bool Sized = false;
};
CPlyHeader readPlyHeader(std::istream& in)
{
	CPlyHeader header;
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
	int format = -1; // 0 ASCII, 1 binary
	bool known = true;
	// The least bytes of one item of the element being read, and its count.
	unsigned long long item = 0, count = 0, body = 0;
	const auto add = [&]
	{
		if (!count || !item)
			return;
		body = count > (ULLONG_MAX - body) / item ? ULLONG_MAX : body + count * item;
	};
	const auto typeBytes = [&](const std::string& type) -> unsigned long long
	{
		static const std::map<std::string, unsigned> sizes = {
		    {"char", 1},   {"int8", 1},    {"uchar", 1},  {"uint8", 1},  {"short", 2}, {"int16", 2},
		    {"ushort", 2}, {"uint16", 2},  {"int", 4},    {"int32", 4},  {"uint", 4},  {"uint32", 4},
		    {"float", 4},  {"float32", 4}, {"double", 8}, {"float64", 8}};
		const auto found = sizes.find(type);
		if (found == sizes.end())
			known = false;
		return format == 0 ? 2 : found == sizes.end() ? 0 : found->second;
	};
	for (int i = 0; i < 1000 && next(); ++i)
	{
		std::istringstream words(line);
		std::string keyword;
		words >> keyword;
		if (keyword == "end_header")
		{
			header.Ends = true;
			break;
		}
		if (keyword == "format")
		{
			std::string kind;
			words >> kind;
			format = kind == "ascii" ? 0 : kind == "binary_little_endian" || kind == "binary_big_endian" ? 1 : -1;
		}
		else if (keyword == "element")
		{
			std::string element, written;
			if (!(words >> element >> written))
				continue;
			add();
			header.Elements.emplace_back(element, written);
			item = 0;
			if (!countPastAnySize(written) && !countDigits(written))
				known = false, count = 0;
			else
				count = countPastAnySize(written) ? ULLONG_MAX : std::stoull(written);
			if (element == "face" && count != ULLONG_MAX)
				header.Faces = count;
		}
		else if (keyword == "property" && !header.Elements.empty())
		{
			std::string type, countType;
			words >> type;
			// A list holds at least its count.
			if (type == "list")
				words >> countType, type = countType;
			item += typeBytes(type);
		}
	}
	add();
	header.HeaderBytes = (unsigned long long)std::max<std::streamoff>(in.tellg(), 0);
	header.Sized = header.Ends && known && format >= 0;
	// The last ASCII value may end the file without its blank.
	header.BodyBytes = format == 0 && body && body != ULLONG_MAX ? body - 1 : body;
	return header;
}
CPlyHeader readPlyHeader(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return readPlyHeader(in);
}

// Why a PLY file of the given header and size is damaged; empty when its body may hold what the
// header gives.
std::string plyCountsPastSize(const CPlyHeader& header, unsigned long long size)
{
	if (!header.Sized || header.Elements.empty() || header.BodyBytes <= size - std::min(size, header.HeaderBytes))
		return std::string();
	return countsPastSize(header.Elements, size);
}

// Why a file that the importer reads as one of extension ext gives more in its header than it holds,
// as check(the file's size) tells; empty when it does not, or when the importer reads it otherwise.
template <class F> std::string countsPastSizeAs(const std::string& path, const char* ext, F check)
{
	std::error_code ec;
	const auto size = std::filesystem::file_size(path, ec);
	if (ec)
		return std::string();
	std::string why = check(size);
	if (!why.empty())
	{
		Assimp::Importer importer;
		if (!readsAs(importer, readerOf(importer, path), ext))
			why.clear();
	}
	return why;
}

// The same of a PLY file, of that header.
std::string plyCountsPastSize(const std::string& path, const CPlyHeader& header)
{
	return countsPastSizeAs(path, "ply", [&](unsigned long long size) { return plyCountsPastSize(header, size); });
}

// The same of an OFF file, from its first bytes.
std::string offCountsPastSize(const std::string& path)
{
	const std::string head = fileHead(path, 4096);
	return countsPastSizeAs(path, "off", [&](unsigned long long size) { return OffCountsPastSize(head, size); });
}

// The same of a binary glTF file, from its header.
std::string glbLengthPastSize(const std::string& path)
{
	std::error_code ec;
	const auto size = std::filesystem::file_size(path, ec);
	return ec ? std::string() : GlbLengthPastSize(fileHead(path, 12), size);
}

// The materials whose diffuse texture is laid by a projection, and its kind.
std::map<const aiMaterial*, int> projectedMaterials(const aiScene* scene)
{
	std::map<const aiMaterial*, int> projected;
	for (unsigned i = 0; i < scene->mNumMaterials; ++i)
	{
		int mapping = aiTextureMapping_UV;
		if (const aiMaterial* m = scene->mMaterials[i];
		    m && m->GetTextureCount(aiTextureType_DIFFUSE) &&
		    m->Get(AI_MATKEY_MAPPING(aiTextureType_DIFFUSE, 0), mapping) == AI_SUCCESS &&
		    mapping != aiTextureMapping_UV)
			projected.emplace(m, mapping);
	}
	return projected;
}

// The importer starts a cylinder's or a sphere's coordinates a quarter turn round its axis from
// where LightWave starts them (as the same projection baked into a file's coordinates shows): the
// coordinates made for such a material are turned back.
void turnLightWaveProjections(const aiScene* scene, const std::map<const aiMaterial*, int>& projected)
{
	for (unsigned i = 0; i < scene->mNumMeshes; ++i)
	{
		aiMesh* mesh = scene->mMeshes[i];
		const aiMaterial* m =
		    mesh && mesh->mMaterialIndex < scene->mNumMaterials ? scene->mMaterials[mesh->mMaterialIndex] : nullptr;
		const auto found = projected.find(m);
		if (found == projected.end() ||
		    (found->second != aiTextureMapping_CYLINDER && found->second != aiTextureMapping_SPHERE))
			continue;
		int set = -1;
		if (m->Get(AI_MATKEY_UVWSRC(aiTextureType_DIFFUSE, 0), set) != AI_SUCCESS || set < 0 ||
		    set >= AI_MAX_NUMBER_OF_TEXTURECOORDS || !mesh->HasTextureCoords(unsigned(set)))
			continue;
		for (unsigned v = 0; v < mesh->mNumVertices; ++v)
			mesh->mTextureCoords[set][v].x -= 0.25f;
	}
}

// The importer reads each name of a SIB file without its last character: the names of its nodes,
// meshes, lights, cameras and materials, and its textures' files, are read again from its bytes.
void restoreSibNames(const aiScene* scene, const std::string& path)
{
	const std::string bytes = fileText(path);
	std::map<std::string, std::string> known;
	const auto restore = [&](aiString& name)
	{
		auto [at, fresh] = known.emplace(name.C_Str(), std::string());
		if (fresh)
			at->second = SibFullName(bytes, at->first);
		name.Set(at->second);
	};
	std::vector<std::pair<aiNode*, int>> nodes{{scene->mRootNode, 0}};
	while (!nodes.empty())
	{
		const auto [node, depth] = nodes.back();
		nodes.pop_back();
		restore(node->mName);
		for (unsigned i = 0; depth < 1000 && node->mChildren && i < node->mNumChildren; ++i)
			if (node->mChildren[i])
				nodes.emplace_back(node->mChildren[i], depth + 1);
	}
	for (unsigned i = 0; scene->mMeshes && i < scene->mNumMeshes; ++i)
		if (scene->mMeshes[i])
			restore(scene->mMeshes[i]->mName);
	for (unsigned i = 0; scene->mLights && i < scene->mNumLights; ++i)
		if (scene->mLights[i])
			restore(scene->mLights[i]->mName);
	for (unsigned i = 0; scene->mCameras && i < scene->mNumCameras; ++i)
		if (scene->mCameras[i])
			restore(scene->mCameras[i]->mName);
	for (unsigned i = 0; scene->mMaterials && i < scene->mNumMaterials; ++i)
	{
		aiMaterial* m = scene->mMaterials[i];
		if (!m)
			continue;
		// Each string the material names a file or itself by, set again once all are read.
		std::vector<std::tuple<std::string, unsigned, unsigned, aiString>> names;
		for (unsigned p = 0; p < m->mNumProperties; ++p)
		{
			const aiMaterialProperty* property = m->mProperties[p];
			aiString name;
			if (property && property->mType == aiPTI_String &&
			    (std::strcmp(property->mKey.C_Str(), _AI_MATKEY_TEXTURE_BASE) == 0 ||
			     std::strcmp(property->mKey.C_Str(), "?mat.name") == 0) &&
			    m->Get(property->mKey.C_Str(), property->mSemantic, property->mIndex, name) == AI_SUCCESS)
			{
				restore(name);
				names.emplace_back(property->mKey.C_Str(), property->mSemantic, property->mIndex, name);
			}
		}
		for (const auto& [key, semantic, index, name] : names)
			m->AddProperty(&name, key.c_str(), semantic, index);
	}
}

// For a file of an extension no reader of the importer knows, which a reader took for its own by
// its content: what it was read as (a VRML file that names Blender, read as a Blender file).
std::string takenFor(const std::string& path)
{
	const size_t dot = path.find_last_of('.');
	if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos || dot + 1 == path.size())
		return std::string();
	const std::string ext = lowered(path.substr(dot + 1));
	Assimp::Importer importer;
	if (importer.IsExtensionSupported("." + ext))
		return std::string();
	const Assimp::BaseImporter* reader = readerOf(importer, path);
	std::set<std::string> extensions;
	if (reader)
		const_cast<Assimp::BaseImporter*>(reader)->GetExtensionList(extensions);
	if (extensions.empty())
		return std::string();
	return " (the importer has no reader of ." + ext + " files: it read this one as a ." + *extensions.begin() +
	       " file)";
}

// Calls found(first, last) with the bounds of the text of each element of the name (its start tag
// "<name>" or "<name ...>", not a longer name's nor a self-closed one), each read once, from past
// the one before.
template <class F> void forEachElementText(const std::string& text, const std::string& name, F&& found)
{
	const std::string tag = "<" + name;
	for (size_t at = text.find(tag), from = 0; at != std::string::npos; at = text.find(tag, from))
	{
		from = at + 1;
		const size_t after = at + tag.size();
		if (after >= text.size() || !(text[after] == '>' || std::isspace((unsigned char)text[after])))
			continue;
		const size_t open = text.find('>', after);
		if (open == std::string::npos)
			return;
		if (text[open - 1] == '/')
			continue;
		const size_t close = text.find('<', open);
		if (close == std::string::npos)
			return;
		from = close;
		found(open + 1, close);
	}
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

double Md5FrameRate(const std::string& text)
{
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);)
	{
		std::istringstream words(line);
		std::string key, value;
		if (!(words >> key >> value) || key != "frameRate")
			continue;
		double rate = 0;
		const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), rate);
		return ec == std::errc() && end == value.data() + value.size() && std::isfinite(rate) && rate > 0 ? rate : 0;
	}
	return 0;
}

char OgexUpAxis(const std::string& text)
{
	// Metric (key = "up") {string {"y"}}, spaces allowed between the tokens.
	for (size_t at = text.find("Metric"); at != std::string::npos; at = text.find("Metric", at + 1))
	{
		size_t i = at + 6;
		bool matches = true;
		for (const char* token : {"(", "key", "=", "\"up\"", ")", "{", "string", "{", "\""})
		{
			while (i < text.size() && std::isspace((unsigned char)text[i]))
				++i;
			const size_t length = std::strlen(token);
			matches = text.compare(i, length, token) == 0;
			if (!matches)
				break;
			i += length;
		}
		if (matches && i + 1 < text.size() && text[i + 1] == '"' && (text[i] == 'y' || text[i] == 'z'))
			return text[i];
	}
	return 'z';
}

std::string Utf16TextAsUtf8(const std::string& bytes)
{
	if (bytes.size() < 2)
		return std::string();
	const auto at = [&](size_t i) { return unsigned((unsigned char)bytes[i]); };
	const bool little = at(0) == 0xff && at(1) == 0xfe;
	if (!little && !(at(0) == 0xfe && at(1) == 0xff))
		return std::string();
	const auto unit = [&](size_t i) { return little ? at(i) | at(i + 1) << 8 : at(i) << 8 | at(i + 1); };
	std::string text;
	text.reserve(bytes.size() / 2 * 3);
	for (size_t i = 2; i + 1 < bytes.size(); i += 2)
	{
		uint32_t code = unit(i);
		if (code >= 0xd800 && code < 0xdc00 && i + 3 < bytes.size() && unit(i + 2) >= 0xdc00 && unit(i + 2) < 0xe000)
		{
			code = 0x10000 + ((code - 0xd800) << 10) + (unit(i + 2) - 0xdc00);
			i += 2;
		}
		else if (code >= 0xd800 && code < 0xe000)
			code = 0xfffd;
		if (code < 0x80)
			text += char(code);
		else if (code < 0x800)
			text += char(0xc0 | code >> 6), text += char(0x80 | (code & 0x3f));
		else if (code < 0x10000)
			text += char(0xe0 | code >> 12), text += char(0x80 | (code >> 6 & 0x3f)),
			    text += char(0x80 | (code & 0x3f));
		else
			text += char(0xf0 | code >> 18), text += char(0x80 | (code >> 12 & 0x3f)),
			    text += char(0x80 | (code >> 6 & 0x3f)), text += char(0x80 | (code & 0x3f));
	}
	return text;
}

std::string OffCountsPastSize(const std::string& head, unsigned long long size)
{
	size_t at = 0;
	// The next word, past blanks and comments.
	const auto word = [&]
	{
		for (;;)
		{
			while (at < head.size() && std::isspace((unsigned char)head[at]))
				++at;
			if (at < head.size() && head[at] == '#')
			{
				at = head.find('\n', at);
				at = at == std::string::npos ? head.size() : at;
				continue;
			}
			break;
		}
		const size_t start = at;
		while (at < head.size() && !std::isspace((unsigned char)head[at]) && head[at] != '#')
			++at;
		return head.substr(start, at - start);
	};
	const std::string keyword = word();
	size_t k = 0;
	if (keyword.compare(0, 2, "ST") == 0)
		k = 2;
	for (const char flag : {'C', 'N', '4', 'n'})
		if (k < keyword.size() && keyword[k] == flag)
			++k;
	if (keyword.compare(k, std::string::npos, "OFF") != 0)
		return std::string();
	if (keyword.find("nOFF") != std::string::npos)
		word();
	const std::string vertices = word(), faces = word();
	if (!countDigits(vertices) || !countDigits(faces))
		return std::string();
	if (!countPastAnySize(vertices) && !countPastAnySize(faces) &&
	    std::stoull(vertices) * 6 + std::stoull(faces) * 2 <= size)
		return std::string();
	return countsPastSize({{"vertex", vertices}, {"face", faces}}, size);
}

std::string GlbLengthPastSize(const std::string& head, unsigned long long size)
{
	if (head.size() < 12 || head.compare(0, 4, "glTF") != 0)
		return std::string();
	const auto word = [&](size_t at)
	{
		uint32_t value = 0;
		for (int i = 3; i >= 0; --i)
			value = value << 8 | (unsigned char)head[at + i];
		return value;
	};
	const uint32_t version = word(4), length = word(8);
	if ((version != 1 && version != 2) || length <= size)
		return std::string();
	return "its header gives a length of " + std::to_string(length) + " bytes, more than the " + std::to_string(size) +
	       " it holds (a cut or damaged file)";
}

std::string PlyCountsPastSize(const std::string& head, unsigned long long size)
{
	std::istringstream in(head);
	return plyCountsPastSize(readPlyHeader(in), size);
}

std::string SibFullName(const std::string& bytes, const std::string& cut)
{
	// The name's UTF-16 units, from its UTF-8; a name that is no UTF-8 stays as read.
	std::u16string units;
	for (size_t i = 0; i < cut.size();)
	{
		const auto byte = [&](size_t k) { return (unsigned char)cut[k]; };
		const unsigned lead = byte(i);
		const size_t length = lead < 0x80         ? 1
		                      : (lead >> 5) == 6  ? 2
		                      : (lead >> 4) == 14 ? 3
		                      : (lead >> 3) == 30 ? 4
		                                          : 0;
		if (!length || i + length > cut.size())
			return cut;
		uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
		for (size_t k = 1; k < length; ++k)
		{
			if ((byte(i + k) & 0xc0) != 0x80)
				return cut;
			code = code << 6 | (byte(i + k) & 0x3f);
		}
		if (code >= 0x10000)
		{
			code -= 0x10000;
			units += char16_t(0xd800 + (code >> 10));
			units += char16_t(0xdc00 + (code & 0x3ff));
		}
		else
			units += char16_t(code);
		i += length;
	}
	if (units.empty() || units.size() > 4096)
		return cut;
	// Its length with one character more, then its characters, as the file writes them.
	std::string needle;
	const uint32_t size = uint32_t(units.size() + 1) * 2;
	for (int b = 0; b < 4; ++b)
		needle += char(size >> (8 * b) & 0xff);
	for (const char16_t u : units)
		needle += char(u & 0xff), needle += char(u >> 8);
	std::optional<char16_t> last;
	for (size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1))
	{
		const size_t next = at + needle.size();
		if (next + 2 > bytes.size())
			continue;
		const char16_t unit = char16_t((unsigned char)bytes[next] | (unsigned char)bytes[next + 1] << 8);
		if (last && *last != unit)
			return cut;
		last = unit;
	}
	// A character of a pair of units, or none, is not put back.
	if (!last || *last == 0 || (*last >= 0xd800 && *last < 0xe000))
		return cut;
	std::string full = cut;
	const unsigned u = *last;
	if (u < 0x80)
		full += char(u);
	else if (u < 0x800)
		full += char(0xc0 | u >> 6), full += char(0x80 | (u & 0x3f));
	else
		full += char(0xe0 | u >> 12), full += char(0x80 | (u >> 6 & 0x3f)), full += char(0x80 | (u & 0x3f));
	return full;
}

std::string ColladaPointFloats(const std::string& text)
{
	if (text.find("<COLLADA") == std::string::npos)
		return std::string();
	std::string copy;
	size_t copied = 0;
	const auto digits = [&](size_t& i, size_t end)
	{
		const size_t from = i;
		while (i < end && std::isdigit((unsigned char)text[i]))
			++i;
		return i > from;
	};
	// <float> itself, not <float_array> nor <float2>.
	forEachElementText(text, "float",
	                   [&](size_t first, size_t last)
	                   {
		                   // One number, blanks around it: a sign, digits, the comma, digits, an exponent.
		                   size_t i = first, end = last;
		                   while (i < end && std::isspace((unsigned char)text[i]))
			                   ++i;
		                   while (end > i && std::isspace((unsigned char)text[end - 1]))
			                   --end;
		                   if (i < end && (text[i] == '-' || text[i] == '+'))
			                   ++i;
		                   if (!digits(i, end) || i >= end || text[i] != ',')
			                   return;
		                   const size_t comma = i++;
		                   if (!digits(i, end))
			                   return;
		                   if (i < end && (text[i] == 'e' || text[i] == 'E'))
		                   {
			                   ++i;
			                   if (i < end && (text[i] == '-' || text[i] == '+'))
				                   ++i;
			                   if (!digits(i, end))
				                   return;
		                   }
		                   if (i != end)
			                   return;
		                   copy.append(text, copied, comma - copied).push_back('.');
		                   copied = comma + 1;
	                   });
	if (copied == 0)
		return std::string();
	return copy.append(text, copied, std::string::npos);
}

namespace
{
// The text with the blanks that begin each element of the names moved after its text; empty when
// no such element begins with blanks.
std::string leftAligned(const std::string& text, std::initializer_list<const char*> names)
{
	if (text.find("<COLLADA") == std::string::npos)
		return std::string();
	std::string copy;
	for (const char* name : names)
		forEachElementText(text, name,
		                   [&](size_t first, size_t last)
		                   {
			                   size_t number = first;
			                   while (number < last && std::isspace((unsigned char)text[number]))
				                   ++number;
			                   if (number == first || number == last)
				                   return;
			                   if (copy.empty())
				                   copy = text;
			                   copy.replace(first, last - first,
			                                text.substr(number, last - number) + text.substr(first, number - first));
		                   });
	return copy;
}
} // namespace

std::string ColladaColoursLeftAligned(const std::string& text)
{
	// <color> itself, not <color_target>.
	return leftAligned(text, {"color"});
}

std::string ColladaWeightsLeftAligned(const std::string& text)
{
	return leftAligned(text, {"vcount", "v"});
}

// The text with each image named by a "file:" URL named by the path it gives (its escapes kept,
// which the reader decodes); empty when no image is so named.
std::string ColladaFileUrlsAsPaths(const std::string& text)
{
	if (text.find("<COLLADA") == std::string::npos)
		return std::string();
	std::string copy;
	ptrdiff_t moved = 0;
	forEachElementText(text, "init_from",
	                   [&](size_t first, size_t last)
	                   {
		                   while (first < last && std::isspace((unsigned char)text[first]))
			                   ++first;
		                   while (last > first && std::isspace((unsigned char)text[last - 1]))
			                   --last;
		                   const std::string named = text.substr(first, last - first);
		                   if (!isFileUrl(named))
			                   return;
		                   const std::optional<std::string> place = fileUrlPlace(named);
		                   if (!place || place->empty())
			                   return;
		                   if (copy.empty())
			                   copy = text;
		                   copy.replace(size_t(ptrdiff_t(first) + moved), named.size(), *place);
		                   moved += ptrdiff_t(place->size()) - ptrdiff_t(named.size());
	                   });
	return copy;
}

namespace
{
// A JSON value as the glTF 1.0 nodes' reading keeps it.
struct CJson
{
	enum TKind
	{
		Null,
		Bool,
		Number,
		String,
		Array,
		Object
	} Kind = Null;
	double Value = 0; // NaN for a number past a double's range
	std::string Text;
	std::vector<CJson> Items;      // an array's, or an object's values
	std::vector<std::string> Keys; // an object's names, one for each of its values

	const CJson* member(const std::string& key) const
	{
		for (size_t i = 0; i < Keys.size() && i < Items.size(); ++i)
			if (Keys[i] == key)
				return &Items[i];
		return nullptr;
	}
};

// A strict JSON reader of one value, which keeps the values asked for and checks the others alone.
class CJsonReader
{
public:
	static constexpr int MaxDepth = 64;
	static constexpr size_t MaxKept = 1 << 20;

	explicit CJsonReader(const std::string& text) : Text(text) {}

	// The top object, its members named in kept read whole, the others checked only.
	bool readTop(CJson& top, std::initializer_list<const char*> kept)
	{
		skip();
		if (At >= Text.size() || Text[At] != '{')
			return false;
		top.Kind = CJson::Object;
		std::set<std::string> names;
		++At;
		skip();
		if (peek('}'))
			return end();
		for (;;)
		{
			std::string name;
			if (!key(name, names))
				return false;
			const bool keep = std::any_of(kept.begin(), kept.end(), [&](const char* k) { return name == k; });
			CJson value;
			if (!read(value, 1, keep))
				return false;
			if (keep)
				top.Keys.push_back(std::move(name)), top.Items.push_back(std::move(value));
			skip();
			if (peek('}'))
				return end();
			if (!peek(','))
				return false;
			skip();
		}
	}

private:
	const std::string& Text;
	size_t At = 0, Kept = 0;

	bool end()
	{
		skip();
		return At == Text.size();
	}
	void skip()
	{
		while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r'))
			++At;
	}
	bool peek(char c)
	{
		if (At >= Text.size() || Text[At] != c)
			return false;
		++At;
		return true;
	}
	bool literal(const char* word)
	{
		const size_t n = std::strlen(word);
		if (Text.compare(At, n, word) != 0)
			return false;
		At += n;
		return true;
	}
	// An object's member name, unique in it, and its colon.
	bool key(std::string& name, std::set<std::string>& names)
	{
		if (!peek('"') || !string(name, true) || !names.insert(name).second)
			return false;
		skip();
		if (!peek(':'))
			return false;
		skip();
		return true;
	}
	bool read(CJson& value, int depth, bool keep)
	{
		if (At >= Text.size() || depth > MaxDepth || (keep && ++Kept > MaxKept))
			return false;
		switch (Text[At])
		{
			case '{':
			case '[':
			{
				const bool object = Text[At] == '{';
				const char close = object ? '}' : ']';
				value.Kind = object ? CJson::Object : CJson::Array;
				std::set<std::string> names;
				++At;
				skip();
				if (peek(close))
					return true;
				for (;;)
				{
					std::string name;
					if (object && !key(name, names))
						return false;
					CJson item;
					if (!read(item, depth + 1, keep))
						return false;
					if (keep && object)
						value.Keys.push_back(std::move(name));
					if (keep)
						value.Items.push_back(std::move(item));
					skip();
					if (peek(close))
						return true;
					if (!peek(','))
						return false;
					skip();
				}
			}
			case '"':
				value.Kind = CJson::String;
				++At;
				return string(value.Text, keep);
			case 't':
				value.Kind = CJson::Bool, value.Value = 1;
				return literal("true");
			case 'f':
				value.Kind = CJson::Bool;
				return literal("false");
			case 'n':
				return literal("null");
			default:
				value.Kind = CJson::Number;
				return number(value.Value);
		}
	}
	bool digits()
	{
		const size_t from = At;
		while (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At])))
			++At;
		return At > from;
	}
	bool number(double& value)
	{
		const size_t from = At;
		peek('-');
		if (peek('0'))
		{
			if (At < Text.size() && std::isdigit(static_cast<unsigned char>(Text[At])))
				return false;
		}
		else if (!digits())
			return false;
		if (peek('.') && !digits())
			return false;
		if (peek('e') || peek('E'))
		{
			if (!peek('+'))
				peek('-');
			if (!digits())
				return false;
		}
		const auto [end, failed] = std::from_chars(Text.data() + from, Text.data() + At, value);
		if (failed == std::errc::result_out_of_range)
			value = std::numeric_limits<double>::quiet_NaN();
		return end == Text.data() + At && (failed == std::errc() || failed == std::errc::result_out_of_range);
	}
	bool hex4(unsigned& unit)
	{
		if (At + 4 > Text.size())
			return false;
		unit = 0;
		for (int i = 0; i < 4; ++i)
		{
			const char c = Text[At++];
			const int digit = c >= '0' && c <= '9'   ? c - '0'
			                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
			                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
			                                         : -1;
			if (digit < 0)
				return false;
			unit = unit * 16 + unsigned(digit);
		}
		return true;
	}
	// The rest of a string after its opening quote, its escapes undone, in UTF-8.
	bool string(std::string& out, bool keep)
	{
		for (;;)
		{
			const size_t from = At;
			while (At < Text.size() && Text[At] != '"' && Text[At] != '\\' &&
			       static_cast<unsigned char>(Text[At]) >= 0x20)
				++At;
			if (keep)
				out.append(Text, from, At - from);
			if (At >= Text.size() || static_cast<unsigned char>(Text[At]) < 0x20)
				return false;
			if (Text[At++] == '"')
				return true;
			if (At >= Text.size())
				return false;
			const char escape = Text[At++];
			const char* plain = std::strchr("\"\\/bfnrt", escape);
			if (escape && plain)
			{
				out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
				continue;
			}
			unsigned code = 0;
			if (escape != 'u' || !hex4(code) || (code >= 0xdc00 && code < 0xe000))
				return false;
			if (code >= 0xd800 && code < 0xdc00)
			{
				unsigned low = 0;
				if (!peek('\\') || !peek('u') || !hex4(low) || low < 0xdc00 || low >= 0xe000)
					return false;
				code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
			}
			if (code < 0x80)
				out += char(code);
			else if (code < 0x800)
				out += char(0xc0 | code >> 6), out += char(0x80 | (code & 0x3f));
			else if (code < 0x10000)
				out += char(0xe0 | code >> 12), out += char(0x80 | ((code >> 6) & 0x3f)),
				    out += char(0x80 | (code & 0x3f));
			else
				out += char(0xf0 | code >> 18), out += char(0x80 | ((code >> 12) & 0x3f)),
				    out += char(0x80 | ((code >> 6) & 0x3f)), out += char(0x80 | (code & 0x3f));
		}
	}
};

// The count finite numbers of a JSON array into to; false for any other value.
bool finiteNumbers(const CJson& array, size_t count, float* to)
{
	if (array.Kind != CJson::Array || array.Items.size() != count)
		return false;
	for (size_t i = 0; i < count; ++i)
	{
		const double v = array.Items[i].Value;
		if (array.Items[i].Kind != CJson::Number || !std::isfinite(v) ||
		    std::fabs(v) > std::numeric_limits<float>::max())
			return false;
		to[i] = float(v);
	}
	return true;
}
} // namespace

namespace
{
// Whether a glTF file's top value gives its asset's version as 1 or 1.x.
bool gltfVersion1(const CJson& top)
{
	const CJson* asset = top.member("asset");
	const CJson* version = asset ? asset->member("version") : nullptr;
	return version && (version->Kind == CJson::String
	                       ? version->Text.rfind('1', 0) == 0 && (version->Text.size() == 1 || version->Text[1] == '.')
	                       : version->Kind == CJson::Number && std::floor(version->Value) == 1);
}
} // namespace

std::map<std::string, CGltf1Node> Gltf1Nodes(const std::string& text)
{
	std::map<std::string, CGltf1Node> nodes;
	CJson top;
	if (text.size() > Gltf1MaxText || !CJsonReader(text).readTop(top, {"asset", "nodes"}))
		return nodes;
	const CJson* given = top.member("nodes");
	if (!gltfVersion1(top) || !given || given->Kind != CJson::Object)
		return nodes;
	for (size_t i = 0; i < given->Keys.size(); ++i)
	{
		const std::string& id = given->Keys[i];
		const CJson& node = given->Items[i];
		if (node.Kind != CJson::Object)
			return {};
		CGltf1Node& n = nodes[id];
		if (const CJson* children = node.member("children"))
		{
			if (children->Kind != CJson::Array)
				return {};
			for (const CJson& child : children->Items)
			{
				if (child.Kind != CJson::String)
					return {};
				n.Children.push_back(child.Text);
			}
		}
		const CJson *translation = node.member("translation"), *rotation = node.member("rotation"),
		            *scale = node.member("scale");
		if ((translation && !finiteNumbers(*translation, 3, n.Translation)) ||
		    (rotation && !finiteNumbers(*rotation, 4, n.Rotation)) || (scale && !finiteNumbers(*scale, 3, n.Scale)))
			return {};
		const double length = std::sqrt(double(n.Rotation[0]) * n.Rotation[0] + double(n.Rotation[1]) * n.Rotation[1] +
		                                double(n.Rotation[2]) * n.Rotation[2] + double(n.Rotation[3]) * n.Rotation[3]);
		if (!(length > 1e-12))
			return {};
		for (float& q : n.Rotation)
			q = float(q / length);
		n.Trs = !node.member("matrix") && (translation || rotation || scale);
	}
	return nodes;
}

size_t Gltf1Animations(const std::string& text)
{
	CJson top;
	if (text.size() > Gltf1MaxText || !CJsonReader(text).readTop(top, {"asset", "animations"}) || !gltfVersion1(top))
		return 0;
	const CJson* animations = top.member("animations");
	return animations && animations->Kind == CJson::Object ? animations->Keys.size() : 0;
}

size_t VertexAnimationFrames(const std::string& bytes)
{
	// Each kind's mark, the version it must give (-1: any), the header's size and where the count is.
	static const struct
	{
		const char* Mark;
		int32_t Version;
		size_t Size, Frames;
	} kinds[] = {
	    {"IDP2", 8, 68, 40},  {"IDP3", 15, 108, 76}, {"IDPC", 2, 112, 76}, {"IDPO", 6, 84, 68},
	    {"MDL3", -1, 84, 68}, {"MDL4", -1, 84, 68},  {"MDL5", -1, 84, 68},
	};
	const auto field = [&](size_t at)
	{
		uint32_t v = 0;
		for (size_t k = 0; k < 4; ++k)
			v |= uint32_t(uint8_t(bytes[at + k])) << (8 * k);
		return int32_t(v);
	};
	for (const auto& kind : kinds)
		if (bytes.size() >= kind.Size && bytes.compare(0, 4, kind.Mark) == 0)
		{
			if (kind.Version >= 0 && field(4) != kind.Version)
				return 0;
			return size_t(std::max(0, field(kind.Frames)));
		}
	return 0;
}

unsigned long AmfTriangles(const std::string& text)
{
	if (text.find("<amf") == std::string::npos || text.find("<!ENTITY") != std::string::npos ||
	    text.size() > size_t(std::numeric_limits<int>::max()))
		return 0;
	const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
	    xmlReaderForMemory(text.data(), int(text.size()), nullptr, nullptr,
	                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE),
	    xmlFreeTextReader);
	if (!reader)
		return 0;
	// The names of the open elements above the one read, outermost first.
	std::vector<std::string> open;
	unsigned long triangles = 0;
	int read = 0;
	while ((read = xmlTextReaderRead(reader.get())) == 1)
	{
		if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT)
			continue;
		const size_t depth = size_t(std::max(0, xmlTextReaderDepth(reader.get())));
		open.resize(std::min(depth, open.size()));
		const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
		if (name == "triangle" && depth == open.size() && depth >= 4 && open[depth - 1] == "volume" &&
		    open[depth - 2] == "mesh" && open[depth - 3] == "object" && open[0] == "amf")
			++triangles;
		if (!xmlTextReaderIsEmptyElement(reader.get()) && depth == open.size())
			open.push_back(name);
	}
	return read == 0 ? triangles : 0;
}

std::map<std::string, int> ColladaBoundSets(const std::string& text)
{
	std::map<std::string, int> bound;
	if (text.find("<COLLADA") == std::string::npos || text.size() > size_t(std::numeric_limits<int>::max()))
		return bound;
	// Declared entities could grow without end in the huge mode's reading: such a file binds nothing.
	if (text.find("<!ENTITY") != std::string::npos)
		return bound;
	// The whole text is in memory already: a long array's text node is no larger than it.
	const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
	    xmlReaderForMemory(text.data(), int(text.size()), nullptr, nullptr,
	                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE),
	    xmlFreeTextReader);
	if (!reader)
		return bound;
	const auto attribute = [&](const char* name)
	{
		std::string value;
		if (xmlChar* v = xmlTextReaderGetAttribute(reader.get(), BAD_CAST name))
		{
			value = reinterpret_cast<const char*>(v);
			xmlFree(v);
		}
		return value;
	};
	const auto local = [](const std::string& url) { return url.empty() || url[0] != '#' ? url : url.substr(1); };
	// A set number as written; none for one that is no number from 0.
	const auto number = [](const std::string& value, int otherwise) -> std::optional<int>
	{
		if (value.empty())
			return otherwise;
		int n = -1;
		const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
		if (ec != std::errc() || end != value.data() + value.size() || n < 0)
			return std::nullopt;
		return n;
	};
	struct CInstance
	{
		std::string Url, Symbol, Target;
		std::vector<std::pair<std::string, int>> Binds; // semantic, set
	};
	std::map<std::string, std::string> texcoordOf, effectOf, nameOf, sourceOf;
	std::map<std::string, std::map<std::string, std::set<int>>> setsOf; // geometry, symbol
	std::map<std::string, std::set<int>> vertexSets;                    // of a geometry's <vertices>
	std::vector<CInstance> instances;
	static const std::set<std::string> primitives = {"triangles", "polylist", "polygons",  "trifans",
	                                                 "tristrips", "lines",    "linestrips"};
	// The open elements: their names and ids (a primitive's symbol).
	std::vector<std::pair<std::string, std::string>> open;
	const auto within = [&](const char* name)
	{
		for (auto it = open.rbegin(); it != open.rend(); ++it)
			if (it->first == name)
				return &it->second;
		return static_cast<std::string*>(nullptr);
	};
	while (xmlTextReaderRead(reader.get()) == 1)
	{
		if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT)
			continue;
		const int depth = xmlTextReaderDepth(reader.get());
		if (depth < 0 || size_t(depth) > open.size())
			break;
		open.resize(size_t(depth));
		const xmlChar* named = xmlTextReaderConstLocalName(reader.get());
		const std::string name = named ? reinterpret_cast<const char*>(named) : "";
		const std::string parent = open.empty() ? std::string() : open.back().first;
		std::string id = attribute("id");
		if (name == "texture" && within("diffuse"))
		{
			if (const std::string* effect = within("effect"))
				texcoordOf.emplace(*effect, attribute("texcoord"));
		}
		else if (name == "material" && parent == "library_materials")
		{
			const std::string shown = attribute("name");
			nameOf.emplace(id, shown.empty() ? id : shown);
		}
		else if (name == "instance_effect" && parent == "material")
			effectOf.emplace(open.back().second, local(attribute("url")));
		else if ((name == "skin" || name == "morph") && parent == "controller")
			sourceOf.emplace(open.back().second, local(attribute("source")));
		else if (primitives.count(name) && parent == "mesh")
		{
			if (const std::string* geometry = within("geometry"))
			{
				id = attribute("material");
				std::set<int>& sets = setsOf[*geometry][id];
				sets.insert(vertexSets[*geometry].begin(), vertexSets[*geometry].end());
			}
		}
		else if (name == "input" && attribute("semantic") == "TEXCOORD" &&
		         (parent == "vertices" || primitives.count(parent)))
		{
			const std::string* geometry = within("geometry");
			const std::optional<int> set = number(attribute("set"), 0);
			if (geometry && set && *set < AI_MAX_NUMBER_OF_TEXTURECOORDS)
				(parent == "vertices" ? vertexSets[*geometry] : setsOf[*geometry][open.back().second]).insert(*set);
		}
		else if (name == "instance_geometry" || name == "instance_controller")
			id = local(attribute("url"));
		else if (name == "instance_material")
		{
			const std::string* url = within("instance_geometry");
			if (!url)
				url = within("instance_controller");
			if (url)
				instances.push_back({*url, attribute("symbol"), local(attribute("target")), {}});
		}
		else if (name == "bind_vertex_input" && parent == "instance_material" && !instances.empty() &&
		         attribute("input_semantic") == "TEXCOORD")
			if (const std::optional<int> set = number(attribute("input_set"), 0))
				instances.back().Binds.emplace_back(attribute("semantic"), *set);
		if (!xmlTextReaderIsEmptyElement(reader.get()))
			open.emplace_back(name, id);
	}
	// The first instance of a material decides.
	std::set<std::string> decided;
	for (const CInstance& instance : instances)
	{
		const auto named = nameOf.find(instance.Target);
		const std::string& name = named == nameOf.end() ? instance.Target : named->second;
		if (!decided.insert(name).second)
			continue;
		const auto effect = effectOf.find(instance.Target);
		const auto texcoord = effect == effectOf.end() ? texcoordOf.end() : texcoordOf.find(effect->second);
		if (texcoord == texcoordOf.end())
			continue;
		const auto bind = std::find_if(instance.Binds.begin(), instance.Binds.end(),
		                               [&](const auto& b) { return b.first == texcoord->second; });
		if (bind == instance.Binds.end())
			continue;
		// A controller's mesh, through a chain of them as long as there are controllers.
		std::string geometry = instance.Url;
		for (size_t hops = 0; !setsOf.count(geometry) && sourceOf.count(geometry) && hops <= sourceOf.size(); ++hops)
			geometry = sourceOf[geometry];
		const auto mesh = setsOf.find(geometry);
		if (mesh == setsOf.end() || !mesh->second.count(instance.Symbol))
			continue;
		const std::set<int>& sets = mesh->second.at(instance.Symbol);
		if (const auto set = sets.find(bind->second); set != sets.end())
			bound.emplace(name, int(std::distance(sets.begin(), set)));
	}
	return bound;
}

std::string RoomyMotionCapture(const std::string& text, std::string& why)
{
	constexpr long long Limit = 1LL << 30;
	const auto separates = [](char c) { return std::isspace((unsigned char)c) || c == ',' || c == '\0'; };
	size_t at = 0;
	// The next token's start and length; its start is past the text at the end.
	const auto next = [&]()
	{
		while (at < text.size() && separates(text[at]))
			++at;
		const size_t start = at;
		while (at < text.size() && !separates(text[at]))
			++at;
		return std::make_pair(start, at - start);
	};
	// The tokens up to the next '$' one, which is read next.
	const auto countTo = [&]()
	{
		size_t count = 0;
		for (size_t back = at;; ++count, back = at)
			if (const auto token = next(); !token.second || text[token.first] == '$')
			{
				at = back;
				return count;
			}
	};
	std::string copy;
	size_t copied = 0, markers = 0;
	long long last = 0;
	for (auto token = next(); token.second; token = next())
	{
		if (text[token.first] != '$')
			continue;
		const std::string word = lowered(text.substr(token.first, token.second));
		if (word == "$lastframe")
		{
			const size_t back = at;
			const auto given = next();
			if (given.second && text[given.first] == '$')
				at = back;
			const std::string value =
			    given.second && text[given.first] != '$' ? text.substr(given.first, given.second) : std::string();
			size_t d = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
			long long v = 0;
			for (; d < value.size() && std::isdigit((unsigned char)value[d]) && v <= Limit; ++d)
				v = v * 10 + (value[d] - '0');
			if (v > Limit)
			{
				why = "its $LastFrame " + value + " is past the frames a take can hold (a damaged file)";
				return std::string();
			}
			last = !value.empty() && value[0] == '-' ? -v : v;
		}
		else if (word == "$order")
			markers = countTo();
		else if (word == "$points")
		{
			const long long frames = (long long)(countTo() / (1 + markers)) + 2;
			copy.append(text, copied, token.first - copied);
			copied = token.first;
			copy += "$LastFrame " + std::to_string(last) + "\n$FirstFrame " +
			        std::to_string(last - std::min(frames, Limit)) + "\n";
		}
	}
	copy.append(text, copied, std::string::npos);
	return copy;
}

namespace
{
// A run of a 3DS file's bytes, read little-endian; a read past its end fails.
struct C3dsSpan
{
	const std::string* Bytes;
	size_t At, End;
	bool take(void* to, size_t n)
	{
		if (End - At < n)
			return false;
		std::memcpy(to, Bytes->data() + At, n);
		At += n;
		return true;
	}
	bool floats(float* to, size_t n)
	{
		for (size_t i = 0; i < n; ++i)
		{
			uint8_t b[4];
			if (!take(b, 4))
				return false;
			const uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
			std::memcpy(&to[i], &v, 4);
		}
		return true;
	}
	bool integer(uint32_t& v, size_t n)
	{
		uint8_t b[4] = {};
		if (!take(b, n))
			return false;
		v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
		return true;
	}
	bool name(std::string& to)
	{
		const size_t nul = Bytes->find('\0', At);
		if (nul == std::string::npos || nul >= End)
			return false;
		to.assign(*Bytes, At, nul - At);
		At = nul + 1;
		return true;
	}
	// The next chunk: its id and its body; false at the end or at one that does not fit.
	bool chunk(uint32_t& id, C3dsSpan& body)
	{
		uint32_t length = 0;
		const size_t start = At;
		if (!integer(id, 2) || !integer(length, 4) || length < 6 || length - 6 > End - At)
		{
			At = End;
			return false;
		}
		body = C3dsSpan{Bytes, At, start + length};
		At = body.End;
		return true;
	}
};

// A keyframer track's keys of n values each; false when they do not fit.
bool read3dsTrack(C3dsSpan track, size_t n, std::vector<C3dsKey>& keys)
{
	uint32_t count = 0, ignored = 0;
	if (!track.integer(ignored, 2) || !track.integer(ignored, 4) || !track.integer(ignored, 4) ||
	    !track.integer(count, 4) || count > (track.End - track.At) / (6 + 4 * n))
		return false;
	keys.clear();
	for (uint32_t k = 0; k < count; ++k)
	{
		C3dsKey key;
		uint32_t frame = 0, flags = 0;
		float spline[5];
		if (!track.integer(frame, 4) || !track.integer(flags, 2))
			return false;
		// Tension, continuity, bias and the eases, each there when its bit is set.
		for (int b = 0; b < 5; ++b)
			if (flags & (1u << b) && !track.floats(spline, 1))
				return false;
		if (!track.floats(key.Value, n))
			return false;
		key.Frame = int32_t(frame);
		keys.push_back(key);
	}
	return true;
}
} // namespace

std::vector<C3dsAimed> Read3dsAimed(const std::string& bytes)
{
	std::vector<C3dsAimed> aimed;
	std::map<std::string, size_t> byName; // the first of a name
	const auto named = [&](const std::string& name) -> C3dsAimed*
	{
		const auto it = byName.find(name);
		return it == byName.end() ? nullptr : &aimed[it->second];
	};
	C3dsSpan file{&bytes, 0, bytes.size()}, main;
	uint32_t id = 0;
	if (!file.chunk(id, main) || id != 0x4d4d)
		return aimed;
	for (C3dsSpan part; main.chunk(id, part);)
	{
		if (id == 0x3d3d)
			for (C3dsSpan object; part.chunk(id, object);)
			{
				C3dsAimed a;
				if (id != 0x4000 || !object.name(a.Name))
					continue;
				for (C3dsSpan what; object.chunk(id, what);)
					if (id == 0x4700 && what.floats(a.Pos, 3) && what.floats(a.Target, 3) && what.floats(&a.Roll, 1) &&
					    what.floats(&a.Lens, 1))
					{
						byName.emplace(a.Name, aimed.size());
						aimed.push_back(a);
					}
					else if (id == 0x4600 && what.floats(a.Pos, 3))
					{
						a.Kind = C3dsAimed::Omni;
						for (C3dsSpan spot; what.chunk(id, spot);)
							if (id == 0x4610 && spot.floats(a.Target, 3) && spot.floats(&a.Hotspot, 1) &&
							    spot.floats(&a.Falloff, 1))
								a.Kind = C3dsAimed::Spot;
						byName.emplace(a.Name, aimed.size());
						aimed.push_back(a);
					}
			}
		else if (id == 0xb000)
			// The nodes of cameras, their targets, omni lights, spots' targets and spots.
			for (C3dsSpan node; part.chunk(id, node);)
			{
				if (id < 0xb003 || id > 0xb007)
					continue;
				const uint32_t tag = id;
				std::string name;
				C3dsAimed* a = nullptr;
				for (C3dsSpan field; node.chunk(id, field);)
					if (id == 0xb010 && field.name(name))
						a = named(name);
					else if (a && id == 0xb020 && (tag == 0xb004 || tag == 0xb006))
						read3dsTrack(field, 3, a->TargetKeys);
					else if (a && id == 0xb023 && tag == 0xb003)
						read3dsTrack(field, 1, a->FovKeys);
					else if (a && id == 0xb024 && tag == 0xb003)
						read3dsTrack(field, 1, a->RollKeys);
				if (a && (tag == 0xb003 || tag == 0xb005 || tag == 0xb007))
					a->Placed = true;
			}
	}
	return aimed;
}

bool IsYUpModel(const std::string& path)
{
	std::unique_ptr<Assimp::Importer> reading;
	std::string refused;
	const aiScene* scene = readModel(reading, path, 0, refused);
	const Assimp::Importer& importer = *reading;
	return scene && isYUp(importer, scene, path);
}

bool ImportModel(Interface* ip, const std::string& path, std::string* error)
{
	return ImportModel(ip, path, CImportOptions(), error);
}

namespace
{
bool importModel(Interface* ip, const std::string& path, const CImportOptions& options, std::string* error)
{
	// A folder is no model (the importer looks for a reader of its format), nor a missing file.
	if (const std::string why = PlainFileOpenError(path); !why.empty())
	{
		if (error)
			*error = why;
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
	// The importer allocates what an OFF or PLY file's header gives before it reads on.
	if (const std::string why = ply.IsPly ? plyCountsPastSize(path, ply) : offCountsPastSize(path); !why.empty())
	{
		if (error)
			*error = path + ": " + why;
		return false;
	}
	// The importer tells a binary glTF file cut short as of no format it reads (version 1) or as
	// unreadable (version 2).
	if (const std::string why = glbLengthPastSize(path); !why.empty())
	{
		if (error)
			*error = path + ": " + why;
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
			              : (probe.Why.empty() ? std::string("not a model") : probe.Why)) +
			         (probe.Outcome == CProbe::Crashed || probe.Outcome == CProbe::Failed ? takenFor(path) : "");
		return false;
	}
	std::unique_ptr<Assimp::Importer> reading;
	std::string refused;
	std::vector<std::string> unplaced;
	const aiScene* scene = readModel(reading, path, aiProcess_ValidateDataStructure, refused, &unplaced);
	Assimp::Importer& importer = *reading;
	if (!refused.empty())
	{
		if (error)
			*error = path + ": " + refused;
		return false;
	}
	std::map<const aiMesh*, std::vector<unsigned>> polygons;
	std::map<const aiMaterial*, int> projected;
	// A glTF file's text, read once for the mends and warnings that read it.
	std::string gltf;
	if (noModelReason(importer, scene).empty())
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
		windTerrainUp(importer, scene, path);
		linkHl1Bones(importer, scene, path);
		rateTakes(importer, scene, path);
		gltf = gltfText(importer, path);
		mendGltf1Nodes(scene, gltf);
		polygons = polygonsOf(scene);
		projected = projectedMaterials(scene);
		scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_GenUVCoords);
		if (scene && readsAs(importer, readerOf(importer, path), "lwo"))
			turnLightWaveProjections(scene, projected);
		if (scene && readsAs(importer, readerOf(importer, path), "sib"))
			restoreSibNames(scene, path);
	}
	if (const std::string why = noModelReason(importer, scene); !why.empty())
	{
		if (error)
			*error = path + ": " + why;
		return false;
	}
	INode holder; // built aside, handed over whole
	CBuilt built;
	built.Scene = scene;
	built.TextureDir = options.TextureDir;
	built.TextureDirShown = options.TextureDirShown.empty() ? options.TextureDir : options.TextureDirShown;
	built.ModelName = fileName(path);
	built.Polygons = std::move(polygons);
	built.Warnings.insert(built.Warnings.end(), unplaced.begin(), unplaced.end());
	for (const auto& [material, mapping] : projected)
		built.Projected.insert(material);
	built.Lwo = readsAs(importer, readerOf(importer, path), "lwo");
	built.X3d = readsAs(importer, readerOf(importer, path), "x3d");
	// A Y-up model comes in the host's axes, every node, key and vertex turned, under a group
	// node of the file's name, level at the origin (a skeleton is taken from there).
	INode* top = &holder;
	const bool yUp = options.UpAxis == CImportOptions::UpAxisOfFile ? isYUp(importer, scene, path)
	                                                                : options.UpAxis == CImportOptions::YUp;
	// The turn and the unit a reader puts on the root go into the import's own turn, so that they
	// reach each node's own transform and mesh, which is all a shape exported alone keeps.
	Matrix3 rootTM = toMatrix(scene->mRootNode->mTransformation);
	if (turnsTheRoot(importer, scene, path) && !rootTM.IsIdentity() && isTurnAndScale(rootTM) &&
	    !isAnimated(scene, scene->mRootNode))
		const_cast<aiNode*>(scene->mRootNode)->mTransformation = aiMatrix4x4();
	else
		rootTM = Matrix3();
	built.Up = yUp ? rootTM * YUpToZUp : rootTM;
	built.Down = Inverse(built.Up);
	if (yUp)
	{
		top = new INode;
		holder.AttachChild(top, 0);
		std::string stem = fileName(path);
		stem = stem.substr(0, stem.find_last_of('.'));
		top->SetName((stem + " (Z up)").c_str());
	}
	// An OFF file's colours are bytes (0 to 255) where it writes them as integers, which the
	// importer gives as they are written: such a mesh's colours are made fractions, as the host's.
	if (readsAs(importer, readerOf(importer, path), "off"))
		for (unsigned i = 0; i < scene->mNumMeshes; ++i)
		{
			aiMesh* m = scene->mMeshes[i];
			if (!m || !m->HasVertexColors(0))
				continue;
			aiColor4D* colours = m->mColors[0];
			const bool bytes = std::any_of(colours, colours + m->mNumVertices,
			                               [](const aiColor4D& c) { return c.r > 1 || c.g > 1 || c.b > 1 || c.a > 1; });
			if (bytes)
				for (unsigned v = 0; v < m->mNumVertices; ++v)
					colours[v] = colours[v] * (1.f / 255);
		}
	// Some Collada writers give the amount let through where the format wants the amount held: an
	// opaque material then reads as fully transparent, which no file means for every material.
	if (readsAs(importer, readerOf(importer, path), "dae"))
		for (unsigned i = 0; i < scene->mNumMaterials && !built.OpacityLetThrough; ++i)
		{
			float opacity = 1;
			built.OpacityLetThrough = scene->mMaterials[i] &&
			                          scene->mMaterials[i]->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS &&
			                          opacity == 0;
		}
	if (readsAs(importer, readerOf(importer, path), "dae"))
	{
		built.ColladaSets = ColladaBoundSets(fileText(path));
	}
	built.GltfMaterials =
	    readsAs(importer, readerOf(importer, path), "gltf") || readsAs(importer, readerOf(importer, path), "glb");
	built.AimsInNodes = built.GltfMaterials || readsAs(importer, readerOf(importer, path), "dae") ||
	                    readsAs(importer, readerOf(importer, path), "fbx");
	built.CameraPlaceInNode = !built.GltfMaterials;
	built.Ase = readsAs(importer, readerOf(importer, path), "ase");
	built.Blend = readsAs(importer, readerOf(importer, path), "blend");
	built.Ac = readsAs(importer, readerOf(importer, path), "ac");
	built.Collada = readsAs(importer, readerOf(importer, path), "dae");
	// The importer reads the first volume of each AMF mesh alone: the triangles of the others are told.
	if (readsAs(importer, readerOf(importer, path), "amf"))
	{
		const unsigned long held = AmfTriangles(fileText(path));
		unsigned long read = 0;
		for (unsigned i = 0; i < scene->mNumMeshes; ++i)
			read += scene->mMeshes[i] ? scene->mMeshes[i]->mNumFaces : 0;
		if (held > read)
			built.Warnings.push_back(fileName(path) + " holds " + std::to_string(held) +
			                         " triangles, of which the importer read " + std::to_string(read) +
			                         " (the first volume of each mesh): the other " + std::to_string(held - read) +
			                         " are left out");
	}
	// The importer reads no animation of a glTF 1.0 file: those it holds are told.
	if (!scene->mNumAnimations && !gltf.empty())
	{
		if (const size_t held = Gltf1Animations(gltf))
			built.Warnings.push_back(
			    fileName(path) + " holds " + std::to_string(held) + (held == 1 ? " animation" : " animations") +
			    ", which the importer does not read from a glTF 1.0 file: " + (held == 1 ? "it is" : "they are") +
			    " left out");
	}
	// The importer reads the first frame of a vertex animation alone: the others are told.
	const Assimp::BaseImporter* reader = readerOf(importer, path);
	const auto vertexAnimated = [&](const char* ext) { return readsAs(importer, reader, ext); };
	if (!scene->mNumAnimations &&
	    (vertexAnimated("md2") || vertexAnimated("md3") || vertexAnimated("mdc") || vertexAnimated("mdl")))
	{
		if (const size_t held = VertexAnimationFrames(fileHead(path, 128)); held > 1)
			built.Warnings.push_back(fileName(path) + " holds " + std::to_string(held) +
			                         " frames, which the importer does not read past the first: they are left out");
	}
	if (readsAs(importer, readerOf(importer, path), "3ds"))
	{
		const std::string bytes = fileText(path);
		for (C3dsAimed& a : Read3dsAimed(bytes))
			built.Aimed3ds.emplace(a.Name, std::move(a));
	}
	if (built.OpacityLetThrough)
		built.Warnings.push_back(fileName(path) + " writes transparency as the amount let through: each "
		                                          "material's opacity is taken as 1 minus what it writes");
	if (!chooseTake(scene, options, built, error))
		return false;
	addNode(scene, scene->mRootNode, top, Matrix3(), 0, built);
	warnRepeatedNames(built);
	addLightsAndCameras(scene, built);
	try
	{
		addAnimation(scene, built);
		aim3ds(scene, built);
		for (const auto& [from, node] : built.MeshNodes)
		{
			placeSkinnedMesh(scene, from, node, built);
			addSkin(scene, from, node, built, options);
		}
		for (const auto& [from, node] : built.MeshNodes)
			addMorphs(scene, from, node, &holder, built);
		addMaterials(scene, path, built);
		addDummies(scene, &holder, built);
	}
	catch (const std::exception& e)
	{
		if (error)
			*error = path + ": " + e.what();
		return false;
	}
	if (options.Warnings)
		options.Warnings->insert(options.Warnings->end(), built.Warnings.begin(), built.Warnings.end());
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
} // namespace

bool ImportModel(Interface* ip, const std::string& path, const CImportOptions& options, std::string* error)
{
	try
	{
		return importModel(ip, path, options, error);
	}
	catch (const std::bad_alloc&)
	{
		if (error)
			*error = path + ": not enough memory to read it";
		return false;
	}
	catch (const RuntimeError& e)
	{
		// A mesh of the model past the host's memory.
		if (error)
			*error = path + ": " + e.what();
		return false;
	}
}
