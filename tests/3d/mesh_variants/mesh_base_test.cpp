// Mesh-base bodies of older writers, and the damage a reader refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "../../misc/vector_stream.h"
#include "test_support.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"

using namespace VX3D;
using namespace VXMISC;
using VXTEST::CVectorStream;

namespace
{

// Makes the abstract mesh base concrete for these tests. serial() goes straight to
// serialMeshBase(), so a stream holds the mesh-base body alone and a test can compare the end
// position with the number of bytes.
class CBareMeshBase : public CMeshBase
{
public:
	VXMISC_DECLARE_CLASS(CBareMeshBase)
	void serial(IStream& f) override { serialMeshBase(f); }
	void render(IDriver*, CTransformShape*, bool) override {}
	float getNumTriangles(float) override { return 0; }
};

// A body of the given version up to its lightmap part: no blend shape, default tracks (the position
// at (1, 2, 3), the pivot at (4, 5, 6)), the materials, the animated materials by key, and an old
// lightmap table of one light.
std::vector<uint8> oldBody(uint32 version, std::vector<CMaterial> materials, std::vector<uint32> animatedKeys,
                           sint32 blendShapes = 0)
{
	// A stream made without arguments writes. The tests hand its Bytes to a second stream, made
	// with true, which reads them.
	CVectorStream f;
	f.serialVersion(version);
	// Version 1 has no blend shape count, so for it the argument is ignored and the tracks follow
	// the version byte directly.
	if (version >= 2)
		f.serial(blendShapes);
	// Nothing in the body names a track, so only this order tells the reader which is which.
	// Position and pivot get different values so that a swap would show.
	CBareMeshBase defaults;
	defaults.getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
	defaults.getDefaultPivot()->setDefaultValue(CVector(4, 5, 6));
	defaults.getDefaultPos()->serial(f);
	defaults.getDefaultPivot()->serial(f);
	defaults.getDefaultRotEuler()->serial(f);
	defaults.getDefaultRotQuat()->serial(f);
	defaults.getDefaultScale()->serial(f);
	f.serialCont(materials);
	// The map is written by hand as a count and then key and material pairs, which lets a test
	// choose a key with no material behind it.
	sint32 n = sint32(animatedKeys.size());
	f.serial(n);
	for (uint32 key : animatedKeys)
	{
		f.serial(key);
		CMeshBase::CMaterialBase mb;
		mb.serial(f);
	}
	if (version < 8)
	{
		// One light with two pairs, so four id bytes follow. A reader that miscounted them would
		// take every later field from the wrong place.
		sint32 lights = 1, pairs = 2;
		std::string name = "lamp";
		f.serial(lights);
		f.serial(name);
		f.serial(pairs);
		uint8 ids[4] = {0, 1, 0, 2};
		f.serialBuffer(ids, 4);
	}
	return f.Bytes;
}

} // namespace

TEST(MeshBaseOld, VersionOneTakesLightingFromTheShaders)
{
	CMaterial lightmap, normal;
	lightmap.setShader(CMaterial::LightMap);
	// Version 1 stores no lighting flag, so the reader has to derive it: a lightmap material alone
	// gives false, and one more material with the default shader gives true.
	for (auto [mats, lightable] : {std::pair{std::vector<CMaterial>{lightmap}, false},
	                               std::pair{std::vector<CMaterial>{lightmap, normal}, true}})
	{
		CVectorStream in(true, oldBody(1, mats, {}));
		CBareMeshBase mb;
		mb.serial(in);
		EXPECT_EQ(mb.isLightable(), lightable);
		EXPECT_FALSE(mb.useLightingLocalAttenuation());
		EXPECT_FALSE(mb.getAutoAnim());
		EXPECT_EQ(mb.getDistMax(), -1.f);
		EXPECT_EQ(mb.getCollisionMeshGeneration(), CMeshBase::CollisionMeshAuto);
		EXPECT_TRUE(mb.getLightInfos().empty());
		EXPECT_EQ(mb.getLodCharacterTexture(), nullptr);
		// Ending on the last byte shows that the old light table was read through, though none of
		// it is kept.
		EXPECT_EQ(in.Pos, in.Bytes.size());
	}
}

TEST(MeshBaseOld, VersionSevenDropsTheOldLightmapTable)
{
	std::vector<uint8> body = oldBody(7, {CMaterial()}, {});
	CVectorStream tail;
	bool lightable = true, localAtt = true, autoAnim = true;
	float distMax = 25.f;
	// A null texture pointer is a 64-bit zero in the stream.
	uint64 noTexture = 0;
	tail.serial(lightable, localAtt, autoAnim, distMax, noTexture);
	body.insert(body.end(), tail.Bytes.begin(), tail.Bytes.end());
	CVectorStream in(true, body);
	CBareMeshBase mb;
	mb.serial(in);
	EXPECT_TRUE(mb.getLightInfos().empty());
	EXPECT_TRUE(mb.getAutoAnim());
	EXPECT_EQ(mb.getDistMax(), 25.f);
	EXPECT_EQ(in.Pos, in.Bytes.size());
}

TEST(MeshBaseOld, EachVersionReadsTheFieldsItHolds)
{
	for (uint32 version = 3; version <= 9; ++version)
	{
		SCOPED_TRACE(version);
		std::vector<uint8> body = oldBody(version, {CMaterial()}, {});
		// Each field holds a value other than the one a reader that skips it would give.
		CVectorStream tail;
		// From version 8 on, a light info count stands where oldBody() would have put the old
		// table; zero means that no entry follows.
		if (version >= 8)
		{
			sint32 noLightInfo = 0;
			tail.serial(noLightInfo);
		}
		bool lightable = false, localAtt = true, autoAnim = true;
		float distMax = 25.f;
		uint64 noTexture = 0;
		sint32 collision = CMeshBase::CollisionMeshAlways;
		tail.serial(lightable);
		if (version >= 4)
			tail.serial(localAtt);
		if (version >= 5)
			tail.serial(autoAnim);
		if (version >= 6)
			tail.serial(distMax);
		if (version >= 7)
			tail.serial(noTexture);
		if (version >= 9)
			tail.serial(collision);
		body.insert(body.end(), tail.Bytes.begin(), tail.Bytes.end());
		CVectorStream in(true, body);
		CBareMeshBase mb;
		mb.serial(in);
		EXPECT_EQ(in.Pos, in.Bytes.size());
		EXPECT_EQ(mb.getDefaultPos()->getDefaultValue(), CVector(1, 2, 3));
		EXPECT_EQ(mb.getDefaultPivot()->getDefaultValue(), CVector(4, 5, 6));
		EXPECT_FALSE(mb.isLightable());
		// A field the version lacks must come out at its default. At version 5 the tail ends with
		// autoAnim, so the distance stays -1 and the collision mesh automatic.
		EXPECT_EQ(mb.useLightingLocalAttenuation(), version >= 4);
		EXPECT_EQ(mb.getAutoAnim(), version >= 5);
		EXPECT_EQ(mb.getDistMax(), version >= 6 ? 25.f : -1.f);
		EXPECT_EQ(mb.getCollisionMeshGeneration(),
		          version >= 9 ? CMeshBase::CollisionMeshAlways : CMeshBase::CollisionMeshAuto);
	}
}

TEST(MeshBaseOld, DamageIsRefused)
{
	// The whole body is one zero byte, so the version has to be refused before any other field is
	// read.
	CVectorStream zero(true, {0});
	CBareMeshBase a;
	try
	{
		a.serial(zero);
		ADD_FAILURE();
	}
	catch (const EStream& e)
	{
		EXPECT_NE(std::string(e.what()).find("Mesh in Stream is too old (MeshBase version < 1)"), std::string::npos);
	}
	// An animated material keyed past the materials.
	CVectorStream badKey(true, oldBody(1, {CMaterial()}, {1}));
	CBareMeshBase b;
	EXPECT_THROW(b.serial(badKey), EStream);
	// A blend shape count far past the bytes there are.
	CVectorStream manyShapes(true, oldBody(2, {CMaterial()}, {}, -1));
	CBareMeshBase d;
	EXPECT_THROW(d.serial(manyShapes), EStream);
	// The control for the refused key: the same body with key 0, which the one material does
	// cover.
	CVectorStream goodKey(true, oldBody(1, {CMaterial()}, {0}));
	CBareMeshBase c;
	c.serial(goodKey);
	EXPECT_NE(c.getAnimatedMaterial(0), nullptr);
}

TEST(MeshBaseOld, DefaultTransformThatIsNotFiniteIsRefused)
{
	// Version 1: its byte, then each default track's version byte and value.
	const size_t pos = 2, pivot = pos + 13, euler = pivot + 13, quat = euler + 13, scale = quat + 17;
	// A vector track takes 1 + 12 bytes and the quaternion 1 + 16, so the values start at 2, 15,
	// 28, 41 and 58. The offsets hold for version 1 only, as a later version puts the blend shape
	// count before the tracks.
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	const std::pair<size_t, float> cases[] = {{pos, nan},       {pos + 8, inf}, {pivot + 4, -inf}, {euler, nan},
	                                          {quat + 12, nan}, {quat, inf},    {scale + 4, nan}};
	for (const auto& [offset, value] : cases)
	{
		std::vector<uint8> body = oldBody(1, {CMaterial()}, {});
		// Overwrites one float in place. The length and all other bytes stay as they were, so the
		// value alone can cause the refusal.
		std::memcpy(&body[offset], &value, sizeof(value));
		CVectorStream in(true, body);
		CBareMeshBase mb;
		try
		{
			mb.serial(in);
			ADD_FAILURE() << "read at " << offset;
		}
		catch (const EStream& e)
		{
			EXPECT_NE(std::string(e.what()).find("default transform that is not finite"), std::string::npos)
			    << e.what();
		}
	}
	// The body as written reads.
	CVectorStream good(true, oldBody(1, {CMaterial()}, {}));
	CBareMeshBase mb;
	mb.serial(good);
	EXPECT_EQ(good.Pos, good.Bytes.size());
}
