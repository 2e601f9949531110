// The texture mix-ins of the renderers (single texture or animated group, the second stage and
// its bump and alternate paths, their records) and the quad base: the shared buffer table, the
// buffer chosen for each setting, the per-batch colours and coordinates and the material.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver_null.h"
#include "ps_record_fixtures.h"
#include "test_support.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/3d/texture_mem.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

using VXTEST::CAssertCounter;
using VXTEST::lastAssertExpression;

// A bump texture with a known normalisation factor.
class CFixedBump : public CTextureBump
{
public:
	// Together with the bump factor of 0.5 used below, it makes the diagonal of the bump matrix
	// exactly 1, which is easy to find in the driver's log.
	float getNormalizationFactor() override { return 2.f; }
};

// A stored texture index scheme of one value.
class CStoredSint : public CTableScheme<sint32>
{
public:
	// The default argument is what creator relies on: an object made by name starts at 0 and gets
	// its value from serial.
	explicit CStoredSint(sint32 v = 0) : CTableScheme<sint32>({v}) {}
	// Must be the name registered in SetUp. A record stores schemes by class, and reading one back
	// goes through the registry.
	std::string getClassName() override { return "CPSTestStoredSint"; }
	CPSAttribMakerBase* clone() const override { return new CStoredSint(at(0)); }
	// Values has its one element from the constructor on, so reading can write straight into it.
	void serial(IStream& f) override { f.serial(Values[0]); }
	static IClassable* creator() { return new CStoredSint; }
};

// A group of n one-pixel textures, generated so that each has its own coordinates; or of n
// texture files, for records.
CTextureGrouped* makeGroup(uint32 n, bool files = false)
{
	// Holds a reference to the new textures while the plain pointers that setTextures takes are
	// being collected.
	std::vector<CSmartPtr<ITexture>> keep;
	std::vector<ITexture*> texs;
	for (uint32 k = 0; k < n; ++k)
	{
		if (files)
			keep.push_back(new CTextureFile("frame" + std::to_string(k) + ".tga"));
		else
			keep.push_back(CTextureMem::getWhitePixelTexture());
		texs.push_back(keep.back());
	}
	auto* group = new CTextureGrouped;
	group->setTextures(texs.data(), n, false);
	// Generating is what gives the textures their coordinates in the group. The file group goes
	// without it: the record test writes and reads its textures and does not use their
	// coordinates.
	if (!files)
		group->generate();
	// No reference is held on the result yet, so the caller has to put it in a smart pointer or
	// hand it to a renderer.
	return group;
}

class PSQuadTest : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		// A static local runs the lambda once in the life of the program, whereas SetUp runs for
		// each test. Registering a name a second time is an error.
		static const bool registered = []
		{
			CClassRegistry::registerClass("CPSTestStoredSint", CStoredSint::creator, typeid(CStoredSint).name());
			return true;
		}();
		(void)registered;
		// The forced caps are one static setting for the whole class, not a member of the quad.
		// The value found here is put back in TearDown, so that a test that forces them does not
		// affect the next.
		SavedBasicCaps = CPSMultiTexturedParticle::areBasicCapsForced();
		ASSERT_TRUE(Drv.init(0, nullptr));
		ASSERT_TRUE(Drv.setDisplay(0, CDisplayMode(64, 64, 32, true, false, 0, -1), true, true));
		PS.setDriver(&Drv);
		PS.setSysMat(&Identity);
		PS.setViewMatrix(CMatrix());
		// Loc and Quad are not deleted in this fixture: attach hands the located to the system and
		// bind hands the quad to the located.
		Loc = new CPSLocated;
		PS.attach(Loc);
		// Room for 16 particles, more than the tests below add.
		Loc->resize(16);
		Quad = new CPSFaceLookAt;
		Loc->bind(Quad);
	}
	void TearDown() override
	{
		// Tests resize and write the shared quad buffers: the table as its set-up leaves it.
		CPSQuad::initVbTab();
		CPSMultiTexturedParticle::forceBasicCaps(SavedBasicCaps);
		// The system holds the addresses of Drv and Identity, so both are taken back before the
		// members are destroyed.
		PS.setDriver(nullptr);
		PS.setSysMat(nullptr);
		CPSRecordFixture::TearDown();
	}
	// Particle k sits at (k, 0, 0), so the particles do not coincide.
	void addParticles(uint32 n)
	{
		for (uint32 k = 0; k < n; ++k)
			Loc->newElement(CVector(float(k), 0, 0));
	}
	// The bytes of one mix-in record.
	template <class F> std::vector<uint8> record(F&& write)
	{
		// A stream made without an argument is for writing. The ones made with true further down
		// are for reading, after fillFrom has copied the bytes in.
		CMemStream s;
		write(s);
		return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
	}

	CDriverNull Drv;
	CParticleSystem PS;
	// Declared after PS and therefore destroyed before it, which is why TearDown must clear the
	// matrix pointer.
	CMatrix Identity;
	CPSLocated* Loc = nullptr;
	CPSFaceLookAt* Quad = nullptr;
	bool SavedBasicCaps = false;
};

// ---------------------------------------------------------------------------------------------
// Texture mix-ins

TEST_F(PSQuadTest, TextureOrGroupWithItsIndexScheme)
{
	CSmartPtr<ITexture> tex = new CTextureFile("a.tga");
	CSmartPtr<CTextureGrouped> group = makeGroup(3);
	{
		CAssertCounter asserts;
		// The scheme picks a texture within a group, and with no group set there is nothing to
		// pick from. Hence the order used below: group first, then scheme.
		Quad->setTextureIndexScheme(new CTableScheme<sint32>({1}));
		EXPECT_EQ(asserts.count(), 1u);
		EXPECT_EQ(lastAssertExpression(), "_TexGroup");
	}
	Quad->setTextureGroup(group);
	Quad->setTextureIndexScheme(new CTableScheme<sint32>({2}));
	// A texture drops the group and the scheme.
	Quad->setTexture(tex);
	EXPECT_EQ(Quad->getTexture(), tex.getPtr());
	EXPECT_EQ(Quad->getTextureGroup(), nullptr);
	EXPECT_EQ(Quad->getTextureIndexScheme(), nullptr);
	EXPECT_EQ(Quad->getMaterial().getTexture(0), tex.getPtr());
	// A group drops the texture and keeps the scheme.
	Quad->setTextureGroup(group);
	Quad->setTextureIndexScheme(new CTableScheme<sint32>({2}));
	CSmartPtr<CTextureGrouped> other = makeGroup(2);
	Quad->setTextureGroup(other);
	EXPECT_EQ(Quad->getTexture(), nullptr);
	EXPECT_NE(Quad->getTextureIndexScheme(), nullptr);
	EXPECT_EQ(Quad->getMaterial().getTexture(0), other.getPtr());
	// A constant index and a scheme exclude each other, so setting the index drops the scheme. The
	// 5 is kept as given although this group has two textures.
	Quad->setTextureIndex(5);
	EXPECT_EQ(Quad->getTextureIndexScheme(), nullptr);
	EXPECT_EQ(Quad->getTextureIndex(), 5);
	// The texture was dropped when the group was set, so the group is the single entry listed.
	TPSTextureList list;
	Quad->enumTexs(list, Drv);
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].getPtr(), other.getPtr());
}

TEST_F(PSQuadTest, SecondStageStates)
{
	// Values other than the defaults go in first; otherwise the checks below could not tell that
	// enabling multitexturing resets the scrolling and the local date.
	Quad->setScrollSpeed(0, CVector2f(1, 1));
	Quad->setUseLocalDate(true);
	Quad->enableMultiTexture();
	EXPECT_EQ(Quad->getMainTexOp(), CPSMultiTexturedParticle::Modulate);
	EXPECT_EQ(Quad->getScrollSpeed(0), CVector2f(0, 0));
	EXPECT_EQ(Quad->getScrollSpeed(1), CVector2f(0, 0));
	EXPECT_FALSE(Quad->isAlternateTexEnabled());
	EXPECT_FALSE(Quad->getUseLocalDate());

	CSmartPtr<ITexture> plain = new CTextureFile("bump.tga");
	CSmartPtr<ITexture> alt = new CTextureFile("alt.tga");
	// The operation is still Modulate, so the texture is stored as it is. The wrapping is left to
	// the change of operation further down.
	Quad->setTexture2(plain);
	Quad->enableAlternateTex();
	EXPECT_EQ(Quad->getAlternateTexOp(), CPSMultiTexturedParticle::Modulate);
	Quad->setTexture2Alternate(alt);
	// The bump operation wraps the plain texture; another operation gives it back.
	Quad->setMainTexOp(CPSMultiTexturedParticle::EnvBumpMap);
	ASSERT_NE(Quad->getTexture2(), nullptr);
	// The assertion guards the cast on the next line, which is valid for a bump texture alone.
	ASSERT_TRUE(Quad->getTexture2()->isBumpMap());
	EXPECT_EQ(static_cast<CTextureBump*>(Quad->getTexture2())->getHeightMap(), plain.getPtr());
	Quad->setMainTexOp(CPSMultiTexturedParticle::Modulate);
	// The same object must come back, not a copy: the bump texture has kept it as its height map.
	EXPECT_EQ(Quad->getTexture2(), plain.getPtr());
	// The alternate goes alone.
	Quad->enableAlternateTex(false);
	EXPECT_EQ(Quad->getTexture2Alternate(), nullptr);
	EXPECT_EQ(Quad->getTexture2(), plain.getPtr());
	// A third stage is refused and changes nothing.
	{
		CAssertCounter asserts;
		Quad->setScrollSpeed(2, CVector2f(3, 3));
		EXPECT_EQ(Quad->getScrollSpeed(2), CVector2f(0, 0));
		// Two reports, one from the setter and one from the getter, which answers with zero for a
		// stage that does not exist.
		EXPECT_EQ(asserts.count(), 2u);
		EXPECT_EQ(lastAssertExpression(), "stage < 2");
	}
	Quad->enableMultiTexture(false);
	EXPECT_EQ(Quad->getTexture2(), nullptr);
	// The exact comparison shows that the other state bits are gone. Touched remains, so that the
	// material is set up anew without the second stage.
	EXPECT_EQ(Quad->getMultiTexState(), CPSMultiTexturedParticle::Touched);
}

TEST_F(PSQuadTest, BumpMappingByDriverCaps)
{
	CSmartPtr<ITexture> tex = new CTextureFile("a.tga");
	CSmartPtr<ITexture> alt = new CTextureFile("alt.tga");
	Quad->setTexture(tex);
	Quad->enableMultiTexture();
	Quad->setMainTexOp(CPSMultiTexturedParticle::EnvBumpMap);
	CSmartPtr<ITexture> bump = new CFixedBump;
	Quad->setTexture2(bump);
	// Multiplied by the normalisation factor of the bump texture: 0.5 x 2 = 1.
	Quad->setBumpFactor(0.5f);
	CMaterial& mat = Quad->getMaterial();
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag);

	// Offset texturing: stage 1's matrix (f nf, 0, 0, f nf), coordinate sets swapped.
	Drv.clearLogs();
	Quad->setupMaterial(tex, Drv, mat, vb);
	// A reference to the driver's own log, so the search after the second set-up sees the calls
	// made since the log was last cleared.
	const auto& log = Drv.getCallLog();
	// The first number is the stage and the other four are the matrix.
	EXPECT_NE(std::find(log.begin(), log.end(), "setOffsetAddrModeMatrix 1 1 0 0 1"), log.end());
	EXPECT_EQ(vb.getUVRouting()[0], 1u);
	EXPECT_EQ(vb.getUVRouting()[1], 0u);
	// The bump texture goes to stage 0, because its texels are the offsets that stage 1 applies
	// when it looks up the visible texture. The swapped coordinate sets follow from that order.
	EXPECT_EQ(mat.getTexture(0), bump.getPtr());
	EXPECT_EQ(mat.getTexture(1), tex.getPtr());
	EXPECT_EQ(mat.getTexAddressingMode(1), CMaterial::OffsetTexture);
	EXPECT_TRUE(Quad->isEnvBumpMapUsed());
	EXPECT_FALSE(Quad->isAlternateTexUsed(Drv));

	// Bump mapping from stage 1 on: stage 1 reads set 1, stage 0 and 2 set 0.
	Drv.Caps.TextureAddrMode = false;
	Drv.Caps.FirstBumpEnvStage = 1;
	// The caps were changed on the driver and not through a setter of the quad, so the quad has to
	// be told that its material is out of date.
	Quad->touch();
	Drv.clearLogs();
	Quad->setupMaterial(tex, Drv, mat, vb);
	EXPECT_NE(std::find(log.begin(), log.end(), "setBumpEnvMatrix 1 1 0 0 1"), log.end());
	EXPECT_EQ(vb.getUVRouting()[0], 0u);
	EXPECT_EQ(vb.getUVRouting()[1], 1u);
	EXPECT_EQ(vb.getUVRouting()[2], 0u);
	EXPECT_EQ(mat.getTexture(0), tex.getPtr());
	EXPECT_EQ(mat.getTexture(1), bump.getPtr());
	EXPECT_EQ(mat.getTexEnvOpRGB(1), CMaterial::BumpEnvMap);
	// The visible texture is in stage 0 and again in stage 2, where it is read with the offsets
	// from the bump stage before it.
	EXPECT_EQ(mat.getTexture(2), tex.getPtr());

	// Basic caps forced: the alternate texture, or the first texture alone.
	CPSMultiTexturedParticle::forceBasicCaps(true);
	// The answer depends on the operation and the caps. It is already true here, before an
	// alternate texture has been enabled.
	EXPECT_TRUE(Quad->isAlternateTexUsed(Drv));
	Quad->enableAlternateTex();
	Quad->setTexture2Alternate(alt);
	Quad->setAlternateTexOp(CPSMultiTexturedParticle::Add);
	Quad->setupMaterial(tex, Drv, mat, vb);
	EXPECT_EQ(mat.getTexture(0), tex.getPtr());
	EXPECT_EQ(mat.getTexture(1), alt.getPtr());
	EXPECT_EQ(mat.getTexEnvOpRGB(1), CMaterial::Add);
	Quad->enableAlternateTex(false);
	// Emptied by hand, since the set-up with the alternate texture left one there. The check below
	// then shows that the first texture is drawn alone.
	mat.setTexture(1, nullptr);
	Quad->setupMaterial(tex, Drv, mat, vb);
	EXPECT_EQ(mat.getTexture(0), tex.getPtr());
	EXPECT_EQ(mat.getTexture(1), nullptr);
	// Setting up the material clears the mark, so the next batch need not repeat the work unless a
	// setting changes.
	EXPECT_FALSE(Quad->isTouched());
}

TEST_F(PSQuadTest, TextureRecordsRoundTrip)
{
	CSmartPtr<ITexture> tex = new CTextureFile("a.tga");
	// Plain texture, a group with its index, a group with a scheme.
	for (int kind = 0; kind < 3; ++kind)
	{
		SCOPED_TRACE(kind);
		CPSFaceLookAt src;
		if (kind == 0)
			src.setTexture(tex);
		else
		{
			src.setTextureGroup(makeGroup(4, true));
			if (kind == 1)
				src.setTextureIndex(3);
			else
				src.setTextureIndexScheme(new CStoredSint(2));
		}
		const auto bytes = record([&](CMemStream& s) { src.serialTextureScheme(s); });
		CMemStream in(true);
		in.fillFrom(bytes.data(), uint32(bytes.size()));
		CPSFaceLookAt dst;
		dst.serialTextureScheme(in);
		// Writing the copy out again compares the whole record, including the value of the scheme,
		// which the two checks below do not look at.
		EXPECT_EQ(record([&](CMemStream& s) { dst.serialTextureScheme(s); }), bytes);
		EXPECT_EQ(dst.getTextureGroup() != nullptr, kind != 0);
		// With a scheme the constant index is not in use and reads as 0; the scheme's 2 must not
		// show up here.
		EXPECT_EQ(dst.getTextureIndex(), kind == 1 ? 3 : 0);
	}

	// Multitexturing off: one byte after the version.
	CPSFaceLookAt off;
	EXPECT_EQ(record([&](CMemStream& s) { off.serialMultiTex(s); }).size(), 2u);
	// On, with bump and alternate.
	CPSFaceLookAt on;
	on.enableMultiTexture();
	// Here the operation is set before the texture, the reverse of SecondStageStates. The copy
	// read back must still hold a bump texture.
	on.setMainTexOp(CPSMultiTexturedParticle::EnvBumpMap);
	on.setTexture2(new CTextureFile("b.tga"));
	on.setBumpFactor(0.25f);
	on.setScrollSpeed(1, CVector2f(0.5f, -1));
	on.enableAlternateTex();
	on.setTexture2Alternate(new CTextureFile("c.tga"));
	on.setAlternateScrollSpeed(0, CVector2f(2, 0));
	on.setUseLocalDateAlternate(true);
	const auto bytes = record([&](CMemStream& s) { on.serialMultiTex(s); });
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CPSFaceLookAt back;
	back.serialMultiTex(in);
	EXPECT_EQ(record([&](CMemStream& s) { back.serialMultiTex(s); }), bytes);
	EXPECT_FLOAT_EQ(back.getBumpFactor(), 0.25f);
	EXPECT_TRUE(back.getTexture2()->isBumpMap());
	EXPECT_EQ(back.getAlternateScrollSpeed(0), CVector2f(2, 0));
	EXPECT_TRUE(back.getUseLocalDateAlternate());

	// Damaged records: cut anywhere, an unknown operation, a plain texture where a group goes.
	for (size_t cut = 0; cut < bytes.size(); ++cut)
	{
		CMemStream t(true);
		t.fillFrom(bytes.data(), uint32(cut));
		CPSFaceLookAt r;
		EXPECT_THROW(r.serialMultiTex(t), EStream) << cut;
	}
	std::vector<uint8> badOp = bytes;
	// Byte 2 follows the version and the on/off flag and holds the main operation. 7 is not one of
	// the operations.
	badOp[2] = 7;
	CMemStream bad(true);
	bad.fillFrom(badOp.data(), uint32(badOp.size()));
	CPSFaceLookAt r;
	EXPECT_THROW(r.serialMultiTex(bad), EInvalidDataStream);
	// A record built by hand: version, a flag saying that a group follows, then a texture file in
	// its place. The fields must go in the order in which serialTextureScheme reads them.
	CMemStream group;
	uint8 ver = 1;
	bool useGroup = true;
	group.serial(ver, useGroup);
	IStreamable* plain = tex.getPtr();
	group.serialIStreamable(plain);
	CMemStream groupIn(true);
	groupIn.fillFrom(group.buffer(), group.length());
	EXPECT_THROW(r.serialTextureScheme(groupIn), EInvalidDataStream);
}

// ---------------------------------------------------------------------------------------------
// Quad base

TEST_F(PSQuadTest, SharedBufferTable)
{
	// Renderers change the counts and the written sets: the table as its set-up leaves it.
	CPSQuad::initVbTab();
	// The index is a sum of flags: 1 colour, 2 first coordinate set, 4 first set rewritten per
	// batch, 8 second set, 16 second set rewritten. 4 makes sense only with 2, 16 only with 8, and
	// 8 only with 2, which leaves 14 of the 32 sums.
	const uint32 present[] = {0, 1, 2, 3, 6, 7, 10, 11, 14, 15, 26, 27, 30, 31};
	// 12 bytes of position, 4 more for the colour and 8 for each coordinate set. Entry 11 has 12 +
	// 4 + 16 = 32. The flags 4 and 16 change how a set is filled, not the size, so entries 2 and 6
	// both have 20.
	const uint32 sizes[] = {12, 16, 20, 24, 20, 24, 28, 32, 28, 32, 28, 32, 28, 32};
	uint32 nonNull = 0;
	for (uint32 k = 0; k < 32; ++k)
		nonNull += CPSQuad::getVbTab(k) != nullptr;
	EXPECT_EQ(nonNull, 14u);
	for (size_t e = 0; e < std::size(present); ++e)
	{
		const uint32 k = present[e];
		SCOPED_TRACE(k);
		CVertexBuffer* vb = CPSQuad::getVbTab(k);
		ASSERT_NE(vb, nullptr);
		EXPECT_EQ(vb->getName(), "CPSQuad");
		EXPECT_EQ(vb->getPreferredMemory(), CVertexBuffer::AGPVolatile);
		EXPECT_TRUE(vb->getKeepLocalMemory());
		EXPECT_EQ(vb->getVertexSize(), sizes[e]);
		EXPECT_EQ(vb->getNumVertices(), 3200u);
		CVertexBufferRead vba;
		vb->lock(vba);
		// A set that is not rewritten per batch must have its corners from the start. One that is
		// rewritten has no fixed content to check.
		const bool set0 = (k & 2) && !(k & 4), set1 = (k & 8) && !(k & 16);
		// The first and the last quad: 3200 vertices are 800 quads of 4, and the last one starts
		// at 3196.
		for (uint32 v : {0u, 1u, 2u, 3u, 3196u, 3197u, 3198u, 3199u})
		{
			const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
			for (uint32 set = 0; set < 2; ++set)
				if (set == 0 ? set0 : set1)
				{
					const auto* uv = static_cast<const float*>(vba.getTexCoordPointer(v, set));
					EXPECT_EQ(uv[0], corner[v % 4][0]);
					EXPECT_EQ(uv[1], corner[v % 4][1]);
				}
		}
	}
	// The colour comes last: entry 11's are its last 4 bytes.
	CVertexBuffer* vb11 = CPSQuad::getVbTab(11);
	CVertexBufferRead vba;
	vb11->lock(vba);
	// Position and two coordinate sets come first, 12 + 8 + 8 = 28 bytes.
	EXPECT_EQ(static_cast<const uint8*>(vba.getColorPointer(0)) -
	              static_cast<const uint8*>(vba.getVertexCoordPointer(0)),
	          28);
	// One past the largest sum of flags, 31: the answer is null.
	EXPECT_EQ(CPSQuad::getVbTab(32), nullptr);
}

TEST_F(PSQuadTest, BufferChoice)
{
	CSmartPtr<ITexture> tex = new CTextureFile("a.tga");
	CSmartPtr<ITexture> second = new CTextureFile("b.tga");
	struct CRow
	{
		const char* Name;
		std::function<void(CPSFaceLookAt&)> Setup;
		uint32 Flags;
	};
	// The expected flags add up from the settings. A group counts as 2 + 4, since its coordinates
	// depend on the index of each particle, and with colours it is 7. A scrolling second stage is
	// 2 + 8 + 16 = 26.
	const CRow rows[] = {
	    {"plain", [](CPSFaceLookAt&) {}, 0},
	    {"colour scheme", [](CPSFaceLookAt& q) { q.setColorScheme(new CTableScheme<CRGBA>({CRGBA::Red})); }, 1},
	    {"texture", [&](CPSFaceLookAt& q) { q.setTexture(tex); }, 2},
	    {"group", [](CPSFaceLookAt& q) { q.setTextureGroup(makeGroup(2)); }, 6},
	    {"group and colours",
	     [](CPSFaceLookAt& q)
	     {
		     q.setTextureGroup(makeGroup(2));
		     q.setColorScheme(new CTableScheme<CRGBA>({CRGBA::Red}));
	     },
	     7},
	    {"static second stage",
	     [&](CPSFaceLookAt& q)
	     {
		     q.setTexture(tex);
		     q.enableMultiTexture();
		     q.setTexture2(second);
	     },
	     10},
	    {"static second stage, colours",
	     [&](CPSFaceLookAt& q)
	     {
		     q.setTexture(tex);
		     q.enableMultiTexture();
		     q.setTexture2(second);
		     q.setColorScheme(new CTableScheme<CRGBA>({CRGBA::Red}));
	     },
	     11},
	    {"second stage scrolling",
	     [&](CPSFaceLookAt& q)
	     {
		     q.setTexture(tex);
		     q.enableMultiTexture();
		     q.setTexture2(second);
		     q.setScrollSpeed(1, CVector2f(0.5f, 0));
	     },
	     26},
	    {"decal ignores the second scroll",
	     [&](CPSFaceLookAt& q)
	     {
		     q.setTexture(tex);
		     q.enableMultiTexture();
		     q.setTexture2(second);
		     q.setMainTexOp(CPSMultiTexturedParticle::Decal);
		     q.setScrollSpeed(1, CVector2f(0.5f, 0));
		     // The first stage does scroll, which adds 4: 2 + 4 + 8 = 14. Had the second scroll
		     // counted too, the sum would be 30.
		     q.setScrollSpeed(0, CVector2f(0, 0.25f));
	     },
	     14},
	    {"alternate scrolling",
	     [&](CPSFaceLookAt& q)
	     {
		     // With basic caps the bump operation falls back to the alternate texture, so the
		     // alternate scroll speeds decide the flags. Both stages move: 2 + 4 + 8 + 16 = 30.
		     CPSMultiTexturedParticle::forceBasicCaps(true);
		     q.setTexture(tex);
		     q.enableMultiTexture();
		     q.setMainTexOp(CPSMultiTexturedParticle::EnvBumpMap);
		     q.setTexture2(second);
		     q.enableAlternateTex();
		     q.setTexture2Alternate(second);
		     q.setAlternateScrollSpeed(0, CVector2f(1, 0));
		     q.setAlternateScrollSpeed(1, CVector2f(0, 1));
	     },
	     30},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		// The last row forces the caps for the whole class; each row must start without them.
		CPSMultiTexturedParticle::forceBasicCaps(false);
		auto* q = new CPSFaceLookAt;
		Loc->bind(q);
		row.Setup(*q);
		EXPECT_EQ(q->getNeededVBFlags(Drv), row.Flags);
		EXPECT_EQ(q->getNeededVB(Drv), CPSQuad::getVbTab(row.Flags));
		Loc->remove(q);
	}
}

TEST_F(PSQuadTest, BatchColoursAndCoordinates)
{
	addParticles(3);
	// An empty batch locks nothing.
	CVertexBuffer* vb = CPSQuad::getVbTab(7);
	// The step is 16.16 fixed point, so 1 << 16 moves on by one particle per quad.
	Quad->updateVbColNUVForRender(*vb, 0, 0, 1 << 16, Drv);
	EXPECT_FALSE(vb->isLocked());

	// Group of 4: indices 1, 5 (wraps to 1) and -1 (the last one).
	CSmartPtr<CTextureGrouped> group = makeGroup(4);
	Quad->setTextureGroup(group);
	Quad->setTextureIndexScheme(new CTableScheme<sint32>({1, 5, -1}));
	Quad->setColorScheme(new CTableScheme<CRGBA>({CRGBA(1, 2, 3, 4), CRGBA(5, 6, 7, 8), CRGBA(9, 10, 11, 12)}));
	// Stops here if the settings call for another buffer, since the batch below is written to vb.
	ASSERT_EQ(Quad->getNeededVB(Drv), vb);
	// Three quads of 4 vertices.
	vb->setNumVertices(12);
	Quad->updateVbColNUVForRender(*vb, 0, 3, 1 << 16, Drv);
	CVertexBufferRead vba;
	vb->lock(vba);
	const sint32 expectIndex[3] = {1, 1, 3};
	// If these two entries had the same coordinates, a wrong index could go unnoticed below.
	ASSERT_NE(group->getTexUV(1).uv0.v, group->getTexUV(3).uv0.v);
	for (uint32 q = 0; q < 3; ++q)
	{
		const CTextureGrouped::TFourUV& uv = group->getTexUV(uint(expectIndex[q]));
		const CUV* corner[4] = {&uv.uv0, &uv.uv1, &uv.uv2, &uv.uv3};
		for (uint32 c = 0; c < 4; ++c)
		{
			const auto* t = static_cast<const float*>(vba.getTexCoordPointer(4 * q + c, 0));
			EXPECT_EQ(t[0], corner[c]->u);
			EXPECT_EQ(t[1], corner[c]->v);
			const auto* col = static_cast<const uint8*>(vba.getColorPointer(4 * q + c));
			// The colours count up from 1 to 12, so particle q has red 1 + 4q and alpha 4 + 4q.
			// The four corners of a quad must share them.
			EXPECT_EQ(col[0], 1 + 4 * q);
			EXPECT_EQ(col[3], 4 + 4 * q);
		}
	}
	// The same accessor is used for another buffer further down, so it has to let go of this one
	// first.
	vba.unlock();

	// Scrolling stage 1 by date and stage 0 by age; a still stage is left as it was.
	CPSFaceLookAt* s = new CPSFaceLookAt;
	Loc->bind(s);
	s->setTexture(new CTextureFile("a.tga"));
	s->enableMultiTexture();
	s->setTexture2(new CTextureFile("b.tga"));
	s->setScrollSpeed(1, CVector2f(0.5f, 0));
	CVertexBuffer* vb26 = s->getNeededVB(Drv);
	ASSERT_EQ(vb26, CPSQuad::getVbTab(26));
	// Scrolling moves the coordinates by speed times date: 0.5 x 4 = 2 in u and nothing in v.
	PS.setSystemDate(4.f);
	vb26->setNumVertices(12);
	s->updateVbColNUVForRender(*vb26, 0, 3, 1 << 16, Drv);
	vb26->lock(vba);
	for (uint32 v = 0; v < 12; ++v)
	{
		const auto* t1 = static_cast<const float*>(vba.getTexCoordPointer(v, 1));
		// The offset of 2 is added to the corner, whose u is 1 for corners 1 and 2.
		EXPECT_FLOAT_EQ(t1[0], 2.f + ((v % 4 == 1 || v % 4 == 2) ? 1.f : 0.f));
		EXPECT_FLOAT_EQ(t1[1], (v % 4 >= 2) ? 1.f : 0.f);
		// Set 0 belongs to the still stage. The batch does not write it, and the corners from the
		// table's set-up must have survived the change of vertex count.
		const auto* t0 = static_cast<const float*>(vba.getTexCoordPointer(v, 0));
		EXPECT_FLOAT_EQ(t0[0], (v % 4 == 1 || v % 4 == 2) ? 1.f : 0.f);
	}
	vba.unlock();
	PS.setSystemDate(0.f);

	// The scrolled texture repeats along the scrolled axis only; the other clamps.
	s->updateMatBeforeRendering(Drv, *vb26);
	// An offset that grows with time leaves the range 0 to 1, so u must repeat. v stays within it.
	EXPECT_EQ(s->getTexture2()->getWrapS(), ITexture::Repeat);
	EXPECT_EQ(s->getTexture2()->getWrapT(), ITexture::Clamp);
	EXPECT_EQ(s->getTexture()->getWrapS(), ITexture::Clamp);
}

// Textured or not, a look-at of one colour for all (no colour scheme) draws its quads without asking
// its buffer for a colour it does not hold.
TEST_F(PSQuadTest, OneColourForAllDrawsWithoutTheBuffersColour)
{
	addParticles(3);
	for (const bool textured : {false, true})
	{
		SCOPED_TRACE(textured ? "textured" : "untextured");
		Quad->setTexture(textured ? CTextureMem::getWhitePixelTexture() : nullptr);
		// The condition the test depends on: if the chosen buffer had a colour, the draw could not
		// run into a missing one.
		ASSERT_FALSE(Quad->getNeededVB(Drv)->getVertexFormat() & CVertexBuffer::PrimaryColorFlag);
		CAssertCounter asserts;
		// Both passes are run; the quad draws in the one that fits its material.
		Quad->step(PSSolidRender);
		Quad->step(PSBlendRender);
		EXPECT_EQ(asserts.count(), 0u) << lastAssertExpression();
	}
}

TEST_F(PSQuadTest, MaterialBeforeABatch)
{
	addParticles(1);
	// Entry 0 holds positions alone, so the colour has to come from the material.
	CVertexBuffer* vb = CPSQuad::getVbTab(0);
	Quad->setColor(CRGBA(100, 100, 100, 255));
	// Plain: the constant colour itself.
	Quad->updateMatBeforeRendering(Drv, *vb);
	EXPECT_EQ(Quad->getMaterial().getColor(), CRGBA(100, 100, 100, 255));
	EXPECT_EQ(Quad->getMaterial().getTexture(1), nullptr);
	// A user colour tints the constant colour.
	PS.setUserColor(CRGBA(128, 128, 128, 255));
	// The global colour is what the renderers read. It is worked out from the user colour by this
	// call, so it must come after setUserColor.
	PS.updateGlobalColor(0.f);
	Quad->updateMatBeforeRendering(Drv, *vb);
	CRGBA tinted;
	// Uses the library's own modulate so that the rounding is the same. Each of red, green and
	// blue ends up near half of 100.
	tinted.modulate(PS.getGlobalColor(), CRGBA(100, 100, 100, 255));
	EXPECT_EQ(Quad->getMaterial().getColor(), tinted);
	// Multitextured, with or without a colour scheme: the material colour is the global colour.
	Quad->enableMultiTexture();
	Quad->updateMatBeforeRendering(Drv, *vb);
	EXPECT_EQ(Quad->getMaterial().getColor(), PS.getGlobalColor());
	// Makes sure that the check above could tell the global colour from the tinted one.
	EXPECT_NE(PS.getGlobalColor(), tinted);
	// Switched off again, because the next case is about a colour scheme without multitexturing.
	Quad->enableMultiTexture(false);
	// With a colour scheme the tint goes on stage 1 as a constant colour.
	Quad->setColorScheme(new CTableScheme<CRGBA>({CRGBA::Red}));
	Quad->updateMatBeforeRendering(Drv, *vb);
	EXPECT_NE(Quad->getMaterial().getTexture(1), nullptr);
	EXPECT_EQ(Quad->getMaterial().getTexEnvOpRGB(1), CMaterial::Modulate);
	// Material defaults, kept through a record.
	EXPECT_FALSE(Quad->getMaterial().isLighted());
	EXPECT_TRUE(Quad->getMaterial().getDoubleSided());
	// One particle is one quad, two triangles.
	EXPECT_EQ(Quad->getNumWantedTris(), 2u);
	{
		CAssertCounter asserts;
		// More quads than the quad base accepts. The number of reports is left open, as long as
		// there is one.
		Quad->resize(65536);
		EXPECT_GE(asserts.count(), 1u);
	}
	// The box grows by the largest size.
	Quad->setSizeScheme(new CTableScheme<float>({-3.f, 2.f}));
	CAABBox box;
	box.setHalfSize(CVector(1, 1, 1));
	// Largest means by magnitude: the scheme's range is -3 to 2, so 3 is added to the half size of
	// 1, which gives 4 along each axis.
	EXPECT_TRUE(Quad->completeBBox(box));
	EXPECT_EQ(box.getHalfSize(), CVector(4, 4, 4));
}

} // namespace
} // namespace VX3DTEST
