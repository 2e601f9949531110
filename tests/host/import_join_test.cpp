// The import's host vertices: corners at one place with one normal share one, unless a bone
// weight or a morph target tells them apart.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/deformer.h"
#include "host/sdk.h"
#include "host_import.h"

namespace
{
// A flat square of two triangles, (0,0)-(1,0)-(0,1) and (1,0)-(1,1)-(0,1), each with vertices of
// its own, normals +Z; optionally a morph target that lifts the second triangle alone or both by
// one unit, and a skin that binds each triangle to a bone of its own or both to the first.
struct CSheet
{
	enum TMorph
	{
		NoMorph,
		LiftSecond,
		LiftBoth
	} Morph;
	enum TSkin
	{
		NoSkin,
		BoneEach,
		OneBone
	} Skin;
	size_t Vertices; // the host mesh's
};

const float Places[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

float lift(const CSheet& sheet, int vertex)
{
	return sheet.Morph == CSheet::LiftBoth || (sheet.Morph == CSheet::LiftSecond && vertex >= 3) ? 1.f : 0.f;
}

int boneOf(const CSheet& sheet, int vertex)
{
	return sheet.Skin == CSheet::BoneEach && vertex >= 3 ? 1 : 0;
}

void put(std::string& bytes, const void* data, size_t size)
{
	bytes.append(static_cast<const char*>(data), size);
}

// The sheet as a glTF file and its buffer.
void writeSheet(const CSheet& sheet, const std::string& path)
{
	std::string bin;
	const float normal[3] = {0, 0, 1};
	for (const auto& p : Places)
		put(bin, p, sizeof p);
	for (int v = 0; v < 6; ++v)
		put(bin, normal, sizeof normal);
	for (int v = 0; v < 6; ++v)
	{
		const float delta[3] = {0, 0, lift(sheet, v)};
		put(bin, delta, sizeof delta);
	}
	for (int v = 0; v < 6; ++v)
	{
		const unsigned char joints[4] = {static_cast<unsigned char>(boneOf(sheet, v)), 0, 0, 0};
		put(bin, joints, sizeof joints);
	}
	for (int v = 0; v < 6; ++v)
	{
		const float weights[4] = {1, 0, 0, 0};
		put(bin, weights, sizeof weights);
	}
	for (unsigned short i = 0; i < 6; ++i)
		put(bin, &i, sizeof i);
	// The bones' inverse binding matrices: both at the origin.
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	for (int b = 0; b < 2; ++b)
		put(bin, identity, sizeof identity);
	std::ofstream(path + ".bin", std::ios::binary) << bin;

	const bool skinned = sheet.Skin != CSheet::NoSkin, morphed = sheet.Morph != CSheet::NoMorph;
	std::string attributes = "\"POSITION\":0,\"NORMAL\":1";
	if (skinned)
		attributes += ",\"JOINTS_0\":3,\"WEIGHTS_0\":4";
	const std::string name = path.substr(path.find_last_of('/') + 1);
	std::ofstream(path)
	    << "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0" << (skinned ? ",1,2" : "")
	    << "]}],\"nodes\":[{\"name\":\"sheet\",\"mesh\":0" << (skinned ? ",\"skin\":0" : "") << "}"
	    << (skinned ? ",{\"name\":\"first\"},{\"name\":\"second\"}" : "") << "],"
	    << (skinned ? "\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":6}]," : "")
	    << "\"meshes\":[{\"primitives\":[{\"attributes\":{" << attributes << "},\"indices\":5"
	    << (morphed ? ",\"targets\":[{\"POSITION\":2}]" : "") << "}]" << (morphed ? ",\"weights\":[0]" : "") << "}],"
	    << "\"buffers\":[{\"uri\":\"" << name << ".bin\",\"byteLength\":" << bin.size() << "}],\"bufferViews\":["
	    << "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":72},{\"buffer\":0,\"byteOffset\":72,\"byteLength\":72},"
	    << "{\"buffer\":0,\"byteOffset\":144,\"byteLength\":72},{\"buffer\":0,\"byteOffset\":216,\"byteLength\":24},"
	    << "{\"buffer\":0,\"byteOffset\":240,\"byteLength\":96},{\"buffer\":0,\"byteOffset\":336,\"byteLength\":12},"
	    << "{\"buffer\":0,\"byteOffset\":348,\"byteLength\":128}],"
	    << "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":6,\"type\":\"VEC3\","
	    << "\"min\":[0,0,0],\"max\":[1,1,0]},"
	    << "{\"bufferView\":1,\"componentType\":5126,\"count\":6,\"type\":\"VEC3\"},"
	    << "{\"bufferView\":2,\"componentType\":5126,\"count\":6,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[0,0,1]},"
	    << "{\"bufferView\":3,\"componentType\":5121,\"count\":6,\"type\":\"VEC4\"},"
	    << "{\"bufferView\":4,\"componentType\":5126,\"count\":6,\"type\":\"VEC4\"},"
	    << "{\"bufferView\":5,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"},"
	    << "{\"bufferView\":6,\"componentType\":5126,\"count\":2,\"type\":\"MAT4\"}]}\n";
}
} // namespace

// Each host face's corners lie where the file's do, in the mesh, in the morph target and on the
// skin's bones, and they share a vertex only where nothing tells them apart.
TEST(HostImportJoin, CornersShareAVertexUnlessWeightsOrTargetsDiffer)
{
	const CSheet cases[] = {
	    {CSheet::NoMorph, CSheet::NoSkin, 4},  {CSheet::LiftSecond, CSheet::NoSkin, 6},
	    {CSheet::LiftBoth, CSheet::NoSkin, 4}, {CSheet::NoMorph, CSheet::BoneEach, 6},
	    {CSheet::NoMorph, CSheet::OneBone, 4}, {CSheet::LiftSecond, CSheet::OneBone, 6},
	};
	Interface* ip = GetCOREInterface();
	for (const CSheet& sheet : cases)
	{
		SCOPED_TRACE("morph " + std::to_string(int(sheet.Morph)) + ", skin " + std::to_string(int(sheet.Skin)));
		writeSheet(sheet, "sheet.gltf");
		ip->ResetScene();
		CImportOptions options;
		options.UpAxis = CImportOptions::ZUp;
		std::string error;
		ASSERT_TRUE(ImportModel(ip, "sheet.gltf", options, &error)) << error;
		INode* node = ip->GetINodeByName("sheet");
		ASSERT_NE(node, nullptr);
		auto* derived = dynamic_cast<IDerivedObject*>(node->GetObjectRef());
		auto* base = dynamic_cast<TriObject*>(derived ? derived->GetObjRef() : node->GetObjectRef());
		ASSERT_NE(base, nullptr);
		const Mesh& mesh = base->mesh;
		EXPECT_EQ(size_t(mesh.getNumVerts()), sheet.Vertices);
		ASSERT_EQ(mesh.getNumFaces(), 2);

		const Mesh* target = nullptr;
		ISkinModifier* skin = nullptr;
		for (int m = 0; derived && m < derived->NumModifiers(); ++m)
		{
			if (auto* morpher = dynamic_cast<MorphR3*>(derived->GetModifier(m)))
				if (INode* t = morpher->GetChannelTarget(0))
					target = &static_cast<TriObject*>(t->GetObjectRef())->mesh;
			skin = skin ? skin : dynamic_cast<ISkinModifier*>(derived->GetModifier(m));
		}
		ASSERT_EQ(target != nullptr, sheet.Morph != CSheet::NoMorph);
		ASSERT_EQ(skin != nullptr, sheet.Skin != CSheet::NoSkin);
		if (skin)
		{
			ASSERT_EQ(skin->NodeContext(node).Points.size(), size_t(mesh.getNumVerts()));
		}
		for (int f = 0; f < 2; ++f)
			for (int c = 0; c < 3; ++c)
			{
				SCOPED_TRACE("face " + std::to_string(f) + ", corner " + std::to_string(c));
				const int file = 3 * f + c;
				const DWORD_t v = mesh.faces[f].v[c];
				ASSERT_LT(v, DWORD_t(mesh.getNumVerts()));
				const Point3 place(Places[file][0], Places[file][1], Places[file][2]);
				EXPECT_EQ(mesh.verts[v], place);
				if (target)
				{
					EXPECT_EQ(target->verts[v], place + Point3(0, 0, lift(sheet, file)));
				}
				if (skin)
				{
					// The importer gives a bone without weights one of 0 on the first vertex.
					std::vector<std::pair<std::string, float>> bones;
					for (const auto& [bone, weight] : skin->NodeContext(node).Points[v].Bones)
						if (weight > 0)
							bones.emplace_back(skin->GetBone(bone)->GetName(), weight);
					EXPECT_EQ(bones, (std::vector<std::pair<std::string, float>>{
					                     {boneOf(sheet, file) ? "second" : "first", 1.f}}));
				}
			}
	}
	ip->ResetScene();
}
