// Particle-system shapes and their .ps files, and the scene model that builds, animates, renders
// and drops a system.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "../../misc/vector_stream.h"
#include "driver_null.h"
#include "test_3d.h"
#include "ps_record_fixtures.h"
#include "test_support.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/mutex.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// A renderer whose textures are two files and a null slot; each draw records the system matrix.
class CTestRenderer : public CPSParticle
{
public:
	// This name must match the one given to the class registry in SetUp. A system stream stores a
	// renderer under its class name, and the damaged-name test looks for this same text in the
	// stored bytes.
	std::string getClassName() override { return "CPSTestRenderer"; }
	static IClassable* creator() { return new CTestRenderer; }
	// The renderer claims transparent faces and no opaque ones, so a visible model adds one entry
	// to draws() per frame. The model tests count on that.
	bool hasTransparentFaces() override { return true; }
	bool hasOpaqueFaces() override { return false; }
	bool hasLightableFaces() override { return false; }
	bool supportGlobalColorLighting() const override { return false; }
	uint32 getNumWantedTris() const override { return 0; }
	float getZBias() const override { return 0.f; }
	void newElement(const CPSEmitterState&) override {}
	void deleteElement(uint32) override {}
	void resize(uint32) override {}
	// The null slot sits between the two files on purpose: users of the list must step over it
	// without losing the texture that follows. The list therefore has three entries but leads to
	// two set-ups.
	void enumTexs(TPSTextureList& dest, IDriver&) override
	{
		dest.push_back(textures()[0]);
		dest.push_back(nullptr);
		dest.push_back(textures()[1]);
	}
	// The first getOwner() gives the located and the second its system. The position is read at
	// draw time, so when two models share one system, each draw records the matrix set for its own
	// model.
	void draw(bool) override { draws().push_back(getOwner()->getOwner()->getSysMat().getPos()); }

	// The list is a function-level static, so renderers rebuilt from a stream hand out the same
	// texture objects as the first one. The upload test compares texture addresses and would fail
	// if each renderer made its own.
	static std::vector<CSmartPtr<ITexture>>& textures()
	{
		static std::vector<CSmartPtr<ITexture>> t{new CTextureFile("fire.tga"), new CTextureFile("smoke.tga")};
		return t;
	}
	// Tests never hold the renderer that draws, because it is created from the shape's stream. The
	// record is therefore shared by all renderers and must be cleared between tests.
	static std::vector<CVector>& draws()
	{
		static std::vector<CVector> d;
		return d;
	}
};

// Counts texture set-ups without making driver records.
class CTextureCountingDriver : public CDriverNull
{
public:
	bool setupTexture(ITexture& tex) override
	{
		// The group is noted at the moment of the call and kept by name, with an empty string for
		// a texture without a group. A group assigned after the upload would show up as a
		// mismatch.
		Setups.push_back(&tex);
		Groups.push_back(tex.getTextureGroup() ? tex.getTextureGroup()->Name : "");
		return true;
	}
	std::vector<ITexture*> Setups;
	std::vector<std::string> Groups;
};

// One located with the test renderer and its particles, seen up to 100.
CParticleSystem* rendererSystem(uint32 particles = 2)
{
	// The caller owns the returned system; the tests put it in a unique_ptr. The located and its
	// renderer are handed over to the system by attach and bind.
	auto* ps = new CParticleSystem;
	ps->setMaxViewDist(100.f);
	auto* loc = new CPSLocated;
	ps->attach(loc);
	// Room for four is made before the particles are added below; the tests ask for none or two.
	loc->resize(4);
	loc->bind(new CTestRenderer);
	// A life of 10 outlasts the few steps the model tests run, at most 2 units per frame, so the
	// particles do not die of age in the middle of a test.
	loc->setInitialLife(10.f);
	for (uint32 k = 0; k < particles; ++k)
		loc->newElement(CVector(0, 0, 0.5f * float(k)));
	return ps;
}

std::vector<uint8> shapeFile(CParticleSystemShape& shape)
{
	CMemStream out;
	// The shape goes through the envelope that also writes its class name, so the bytes are those
	// of a whole shape file and not just the shape's own record.
	CShapeStream(&shape).serial(out);
	return std::vector<uint8>(out.buffer(), out.buffer() + out.length());
}

std::unique_ptr<CParticleSystemShape> readShapeFile(const std::vector<uint8>& bytes)
{
	CMemStream in(true);
	in.fillFrom(bytes.data(), uint32(bytes.size()));
	CShapeStream envelope;
	envelope.serial(in);
	// The envelope hands over a raw pointer, which is owned from here on. If the cast below fails,
	// this owner deletes the shape and the caller gets null.
	std::unique_ptr<IShape> shape(envelope.getShapePointer());
	auto* ps = dynamic_cast<CParticleSystemShape*>(shape.get());
	// Ownership moves only after the cast has succeeded; without the release both pointers would
	// delete the same shape.
	if (ps)
		shape.release();
	return std::unique_ptr<CParticleSystemShape>(ps);
}

// A shape's own record, as the shape stream holds it after the class name.
std::vector<uint8> shapeRecord(uint32 version, const std::vector<uint8>& system, bool withBox)
{
	// The record is written by hand, field by field, so the reader is tested against a fixed
	// layout and not against its own writer. Each block below adds what its version brought in, so
	// a version 1 record with three system bytes is 1 + 4 + 3 = 8 bytes.
	CMemStream s;
	s.serialVersion(version);
	uint32 n = uint32(system.size());
	s.serial(n);
	// An empty vector may have a null data pointer, so nothing is written for it beyond its count
	// of 0.
	if (n)
		s.serialBuffer(const_cast<uint8*>(system.data()), n);
	if (version > 1)
		for (float v : {0.25f, 0.5f, 0.75f, 1.f})
		{
			// Each default value carries a version byte of its own, here 0, ahead of the value.
			// The position, scale and rotation below do the same.
			s.serialVersion(0);
			s.serial(v);
		}
	if (version > 2)
	{
		CVector pos(1, 2, 3), scale(2, 2, 2);
		CQuat rot(0, 0, 1, 0);
		s.serialVersion(0);
		s.serial(pos);
		s.serialVersion(0);
		s.serial(scale);
		s.serialVersion(0);
		s.serial(rot);
	}
	if (version > 3)
	{
		float dist = 50.f;
		bool release = true, remove = true;
		s.serial(dist, release, remove);
	}
	if (version > 4)
	{
		// The flag is written even when no box follows, because the reader needs it to know
		// whether the next byte starts a box or the sharing flag.
		s.serial(withBox);
		if (withBox)
		{
			CAABBox box;
			box.setCenter(CVector(1, 1, 1));
			box.setHalfSize(CVector(2, 3, 4));
			s.serial(box);
		}
	}
	if (version > 5)
	{
		bool sharing = true;
		s.serial(sharing);
	}
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

// Base for the shape and model tests. It makes the test renderer known to the class registry, so
// systems that contain it can be read back, and starts each test with an empty draw record.
class PSShapeTest : public CPSRecordFixture
{
protected:
	void SetUp() override
	{
		CPSRecordFixture::SetUp();
		// The initializer of a static local runs once, so the class is registered by the first
		// test that gets here and not again by later ones in the same process.
		static const bool registered = []
		{
			CClassRegistry::registerClass("CPSTestRenderer", CTestRenderer::creator, typeid(CTestRenderer).name());
			return true;
		}();
		(void)registered;
		CTestRenderer::draws().clear();
	}
};

TEST_F(PSShapeTest, FileRoundTripsByteForByte)
{
	CParticleSystem::LoadNames = true;
	std::unique_ptr<CParticleSystem> ps(makeSampleSystem());
	ps->setMaxViewDist(80.f);
	ps->setReleaseRscWhenHidden(true);
	ps->setDestroyModelWhenOutOfRange(true);
	ps->enableSharing(true);
	ps->setAutoComputeBBox(false);
	CAABBox box;
	box.setCenter(CVector(0, 1, 2));
	box.setHalfSize(CVector(3, 4, 5));
	ps->setPrecomputedBBox(box);
	CParticleSystemShape shape;
	shape.buildFromPS(*ps);
	shape.getUserParamDefaultTrack(2)->setDefaultValue(0.5f);
	shape.getDefaultPos()->setDefaultValue(CVector(4, 5, 6));
	// Set to false, the opposite of the default, so that the check after reading can tell a value
	// that was not stored from one that was.
	shape.getDefaultTriggerTrack()->setDefaultValue(false);
	EXPECT_EQ(bytesOf(shape.getSystemStream()), writeBinary(ps.get()));
	EXPECT_FLOAT_EQ(shape.getMaxViewDist(), 80.f);
	EXPECT_TRUE(shape.getRemoveRscWhenNotVisible() && shape.getRemoveModelWhenOutOfRange() && shape.isShared());

	const std::vector<uint8> file = shapeFile(shape);
	std::unique_ptr<CParticleSystemShape> back = readShapeFile(file);
	ASSERT_TRUE(back);
	// Writing the shape that was read and comparing the bytes catches any stored field that the
	// reader drops or changes, including those with no check of their own below.
	EXPECT_EQ(shapeFile(*back), file);
	EXPECT_EQ(bytesOf(back->getSystemStream()), bytesOf(shape.getSystemStream()));
	EXPECT_FLOAT_EQ(back->getUserParamDefaultTrack(2)->getDefaultValue(), 0.5f);
	EXPECT_EQ(back->getDefaultPos()->getDefaultValue(), CVector(4, 5, 6));
	// Never stored: true after reading.
	EXPECT_TRUE(back->getDefaultTriggerTrack()->getDefaultValue());
	CAABBox got;
	back->getAABBox(got);
	EXPECT_EQ(got.getCenter(), CVector(0, 1, 2));
	EXPECT_EQ(got.getHalfSize(), CVector(3, 4, 5));
	// The box follows its flag: its 25 bytes, then the sharing flag, end the file.
	ASSERT_GE(file.size(), 27u);
	// Counting from the end, the last byte is the sharing flag, the 25 before it are the box and
	// the one before those is its flag: 1 + 25 + 1 = 27. The box starts with a version byte of 0,
	// followed by two vectors of three floats, 24 bytes.
	EXPECT_EQ(file[file.size() - 27], 1);
	EXPECT_EQ(file[file.size() - 26], 0);
	EXPECT_EQ(file.back(), 1);

	// The system stream builds a system equal to the one stored.
	std::unique_ptr<CParticleSystem> built(back->instantiateSystem(nullptr));
	EXPECT_EQ(writeBinary(built.get()), writeBinary(ps.get()));
}

TEST_F(PSShapeTest, OlderVersionsKeepTheirDefaults)
{
	const std::vector<uint8> system = {1, 2, 3};
	// One row per record to read, with the values expected afterwards. Flags stands for both the
	// release and the remove setting, and Box tells whether a precomputed box is in use.
	struct CCase
	{
		uint32 Version;
		bool WithBox;
		float MaxViewDist;
		bool Flags;
		float Param0;
		CVector Pos;
		bool Box;
	};
	// The rows show where each field starts to be read: the parameters at version 2, the transform
	// at 3, the distance and its two flags at 4, the box at 5. Below that version the expected
	// value is the shape's default.
	const CCase cases[] = {
	    {1, false, 100.f, false, 0.f, CVector(0, 0, 0), false},
	    {2, false, 100.f, false, 0.25f, CVector(0, 0, 0), false},
	    {3, false, 100.f, false, 0.25f, CVector(1, 2, 3), false},
	    {4, false, 50.f, true, 0.25f, CVector(1, 2, 3), false},
	    {5, false, 50.f, true, 0.25f, CVector(1, 2, 3), false},
	    {5, true, 50.f, true, 0.25f, CVector(1, 2, 3), true},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "version " << c.Version << (c.WithBox ? " with box" : ""));
		const std::vector<uint8> record = shapeRecord(c.Version, system, c.WithBox);
		CParticleSystemShape shape;
		// The record is read by the shape directly, without the envelope, so its first byte is the
		// shape's version.
		readBytes(shape, record);
		EXPECT_EQ(bytesOf(shape.getSystemStream()), std::string("\1\2\3"));
		EXPECT_FLOAT_EQ(shape.getMaxViewDist(), c.MaxViewDist);
		EXPECT_EQ(shape.getRemoveRscWhenNotVisible(), c.Flags);
		EXPECT_EQ(shape.getRemoveModelWhenOutOfRange(), c.Flags);
		EXPECT_EQ(shape.getUsePrecomputedBBox(), c.Box);
		// The sharing flag is written from version 6 on and no row goes that far, so it keeps its
		// default.
		EXPECT_FALSE(shape.isShared());
		EXPECT_FLOAT_EQ(shape.getUserParamDefaultTrack(0)->getDefaultValue(), c.Param0);
		EXPECT_EQ(shape.getDefaultPos()->getDefaultValue(), c.Pos);
		EXPECT_EQ(shape.getDefaultScale()->getDefaultValue(), c.Version > 2 ? CVector(2, 2, 2) : CVector(1, 1, 1));
		CAABBox box;
		shape.getAABBox(box);
		// Without a stored box the shape answers with a box around the origin of half size 1.
		EXPECT_EQ(box.getHalfSize(), c.Box ? CVector(2, 3, 4) : CVector(1, 1, 1));
		EXPECT_EQ(box.getCenter(), c.Box ? CVector(1, 1, 1) : CVector(0, 0, 0));
	}
	// The box holds 25 bytes right after its flag.
	EXPECT_EQ(shapeRecord(5, system, true).size(), shapeRecord(5, system, false).size() + 25);
}

TEST_F(PSShapeTest, DamagedFilesAreRefused)
{
	std::unique_ptr<CParticleSystem> ps(rendererSystem());
	CParticleSystemShape shape;
	shape.buildFromPS(*ps);
	const std::vector<uint8> file = shapeFile(shape);
	// Cut anywhere in the shape's own record.
	const size_t recordStart =
	    file.size() - shapeRecord(6, std::vector<uint8>(shape.getSystemStream().length()), false).size();
	// The shape's record is the last thing in the file, so its start is the file size less the
	// length of a version 6 record with an equally long system. The first cut leaves none of the
	// record; steps of 7 then sample cuts across its fields.
	for (size_t cut = recordStart; cut < file.size(); cut += 7)
	{
		SCOPED_TRACE(cut);
		std::vector<uint8> bytes(file.begin(), file.begin() + std::ptrdiff_t(cut));
		EXPECT_THROW(readShapeFile(bytes), EStream);
	}
	// A byte count beyond the file.
	std::vector<uint8> huge = file;
	// The version takes one byte and the four after it hold the system's byte count. Raising the
	// first and last of them gives a count of at least 0x7f000000 in either byte order, far more
	// than the file holds.
	huge[recordStart + 1] = 0xff;
	huge[recordStart + 4] = 0x7f;
	EXPECT_THROW(readShapeFile(huge), EStream);
	// A newer version.
	std::vector<uint8> newer = file;
	// The first byte of the record is its version. The shape writes 6, so 7 is the next one up and
	// must be refused, although the bytes after it are intact.
	newer[recordStart] = 7;
	EXPECT_THROW(readShapeFile(newer), EStream);
}

// Reports no size, as an XML stream without a binary source does, and keeps the largest read:
// a reader asks for no more than the buffer it holds.
class CUnsizedStream : public VXTEST::CVectorStream
{
public:
	explicit CUnsizedStream(std::vector<uint8> bytes) : CVectorStream(true, std::move(bytes), false) {}
	void serialBuffer(uint8* buf, uint32 len) override
	{
		// The length is noted before the base class reads, so a request that ends in an exception
		// is counted too.
		LargestRead = std::max(LargestRead, len);
		CVectorStream::serialBuffer(buf, len);
	}
	uint32 LargestRead = 0;
};

TEST_F(PSShapeTest, DamagedLengthInAStreamOfUnknownSizeAllocatesOnlyWhatArrives)
{
	std::vector<uint8> record = shapeRecord(6, std::vector<uint8>(10, 7), false);
	// What stays is the version byte, the four count bytes and the ten system bytes, 15 in all.
	// The count is then set to 0xffffffff, so the reader expects over four billion bytes and finds
	// ten.
	record.resize(1 + 4 + 10);
	std::fill(record.begin() + 1, record.begin() + 5, uint8(0xff));
	CUnsizedStream in(record);
	CParticleSystemShape shape;
	EXPECT_THROW(shape.serial(in), EStream);
	// The limit is 1048576 bytes. A reader that trusted the count and asked for everything in one
	// call would record 4294967295 here.
	EXPECT_LE(in.LargestRead, 1u << 20);
}

TEST_F(PSShapeTest, DamagedSystemThrowsAtInstantiationAndReleasesTheMutex)
{
	std::unique_ptr<CParticleSystem> ps(rendererSystem());
	CParticleSystemShape good;
	good.buildFromPS(*ps);
	const std::string bytes = bytesOf(good.getSystemStream());
	// Read back with its system cut in half, or with the class name of its renderer damaged.
	std::string damaged = bytes;
	const size_t name = damaged.find("CPSTestRenderer");
	ASSERT_NE(name, std::string::npos);
	// The name becomes "CPS#estRenderer". Its length is unchanged, so the rest of the stream still
	// lines up and the failure comes from the unknown class.
	damaged[name + 3] = '#';
	for (const std::string& system : {bytes.substr(0, bytes.size() / 2), damaged})
	{
		CParticleSystemShape bad;
		// The shape takes the system as plain bytes, so reading a damaged one succeeds. The error
		// appears when a system is built from those bytes.
		readBytes(bad, shapeRecord(6, std::vector<uint8>(system.begin(), system.end()), false));
		EXPECT_THROW(std::unique_ptr<CParticleSystem>(bad.instantiateSystem(nullptr)), VXMISC::Exception);
		CTextureCountingDriver drv;
		// Finding the textures also needs the system to be built, so this path fails on the same
		// bytes and must give up the mutex as well.
		EXPECT_THROW(bad.flushTextures(drv, 0), VXMISC::Exception);
	}
	// Another thread can take the mutex at once.
	bool taken = false;
	// A second thread is needed because a mutex that lets its owner enter again would hide a
	// missing leave from this thread. If the mutex were still held, the join would wait and the
	// test would hang.
	std::thread other(
	    [&]
	    {
		    CParticleSystemShape::getReadMutex().enter();
		    taken = true;
		    CParticleSystemShape::getReadMutex().leave();
	    });
	other.join();
	EXPECT_TRUE(taken);
	std::unique_ptr<CParticleSystem> fine(good.instantiateSystem(nullptr));
	EXPECT_EQ(fine->getNbProcess(), 1u);
}

TEST_F(PSShapeTest, SharedSystemLivesWhileAModelHoldsIt)
{
	std::unique_ptr<CParticleSystem> ps(rendererSystem());
	ps->enableSharing(true);
	CParticleSystemShape shape;
	shape.buildFromPS(*ps);
	ASSERT_TRUE(shape.isShared());
	// The models' smart pointers keep the shared system alive; the shape's own pointer does not.
	// Both calls here return the same system, and it goes when the last smart pointer is cleared.
	CSmartPtr<CParticleSystem> first = shape.instantiateSystem(nullptr);
	CSmartPtr<CParticleSystem> second = shape.instantiateSystem(nullptr);
	EXPECT_EQ(first, second);
	// A merge always gets a copy of its own.
	std::unique_ptr<CParticleSystem> copy(shape.instantiateSystem(nullptr, true));
	EXPECT_NE(copy.get(), static_cast<CParticleSystem*>(first));
	const CParticleSystem* old = first;
	first = nullptr;
	second = nullptr;
	EXPECT_EQ(shape.getSharedSystem(), nullptr);
	CSmartPtr<CParticleSystem> third = shape.instantiateSystem(nullptr);
	// The new system is not compared with the address of the first: freed memory may be handed out
	// again, so equal addresses would prove nothing.
	EXPECT_NE(third, nullptr);
	EXPECT_EQ(shape.getSharedSystem(), static_cast<CParticleSystem*>(third));
	(void)old;
	// Without sharing every instantiation builds a new system.
	CParticleSystemShape plain;
	// Sharing is a setting that the shape takes from the system in buildFromPS, so it must be
	// switched off before the build.
	ps->enableSharing(false);
	plain.buildFromPS(*ps);
	std::unique_ptr<CParticleSystem> a(plain.instantiateSystem(nullptr)), b(plain.instantiateSystem(nullptr));
	EXPECT_NE(a.get(), b.get());
}

TEST_F(PSShapeTest, TexturesAreUploadedOnceInTheirGroup)
{
	std::unique_ptr<CParticleSystem> ps(rendererSystem());
	CParticleSystemShape shape;
	shape.buildFromPS(*ps);
	CTextureCountingDriver drv;
	shape.flushTextures(drv, 0);
	// The second call must find the cached texture list and upload nothing, so the expected
	// set-ups below are still two.
	shape.flushTextures(drv, 0);
	const std::vector<ITexture*> expected{CTestRenderer::textures()[0], CTestRenderer::textures()[1]};
	EXPECT_EQ(drv.Setups, expected);
	EXPECT_EQ(drv.Groups, (std::vector<std::string>{"PARTICLE SYSTEM", "PARTICLE SYSTEM"}));
	EXPECT_EQ(shape.getCachedTextures().size(), 3u);
	EXPECT_EQ(shape.getProcessOrder(), (std::vector<uint32>{0}));

	// Building a system in a scene with a driver fills an empty cache the same way.
	CTextureCountingDriver sceneDrv;
	// The driver is declared before the scene and the two systems after it. Destruction runs in
	// reverse, so the systems go first and the driver outlives everything that refers to it.
	CScene scene(true);
	scene.setDriver(&sceneDrv);
	CParticleSystemShape other;
	other.buildFromPS(*ps);
	// The first instantiation fills the cache through the scene's driver. The second, and the
	// explicit flush further down, must add nothing to the two set-ups.
	std::unique_ptr<CParticleSystem> a(other.instantiateSystem(&scene)), b(other.instantiateSystem(&scene));
	EXPECT_EQ(a->getScene(), &scene);
	EXPECT_EQ(sceneDrv.Setups, expected);
	other.flushTextures(sceneDrv, 0);
	EXPECT_EQ(sceneDrv.Setups.size(), 2u);
	scene.release();
}

TEST_F(PSShapeTest, DefaultsAndASecondBuild)
{
	CParticleSystemShape shape;
	CAABBox box;
	shape.getAABBox(box);
	EXPECT_EQ(box.getCenter(), CVector(0, 0, 0));
	EXPECT_EQ(box.getHalfSize(), CVector(1, 1, 1));
	EXPECT_FLOAT_EQ(shape.getMaxViewDist(), 100.f);
	EXPECT_EQ(shape.getDefaultScale()->getDefaultValue(), CVector(1, 1, 1));
	EXPECT_EQ(shape.getDefaultRotQuat()->getDefaultValue(), CQuat(0, 0, 0, 1));
	EXPECT_TRUE(shape.getDefaultTriggerTrack()->getDefaultValue());
	EXPECT_EQ(shape.getNumTriangles(10.f), 0.f);
	// A fresh shape stores no system: none is built, nothing is uploaded.
	EXPECT_FALSE(shape.hasSystem());
	EXPECT_EQ(shape.instantiateSystem(nullptr), nullptr);
	CTextureCountingDriver drv;
	shape.flushTextures(drv, 0);
	EXPECT_TRUE(drv.Setups.empty());
	{
		VXTEST::CAssertCounter asserts;
		// The parameters are numbered 0 to 3, so 4 is the first index out of range. The call must
		// raise one assertion and still return.
		shape.getUserParamDefaultTrack(4);
		EXPECT_EQ(asserts.count(), 1u);
	}
	// A second build replaces the stored system: instances come from the new one only.
	std::unique_ptr<CParticleSystem> one(rendererSystem()), two(makeSampleSystem());
	shape.buildFromPS(*one);
	// This system was built from the first stream and belongs to the test, so it stays alive while
	// the shape's stored system is replaced.
	std::unique_ptr<CParticleSystem> before(shape.instantiateSystem(nullptr));
	shape.buildFromPS(*two);
	EXPECT_EQ(bytesOf(shape.getSystemStream()), writeBinary(two.get()));
	std::unique_ptr<CParticleSystem> after(shape.instantiateSystem(nullptr));
	// The renderer system has one process and the sample system two, so a count of 2 shows which
	// one was used.
	EXPECT_EQ(after->getNbProcess(), 2u);
}

// ---------------------------------------------------------------------------------------------
// The model in a scene

class CCountingObserver : public IPSModelObserver
{
public:
	// An observer may remove itself from inside the call. The model then changes its list while it
	// is telling the observers, and must still reach the ones that follow.
	void systemInvalidated(CParticleSystemModel* model) override
	{
		++Calls;
		if (RemoveSelf)
			model->removePSModelObserver(this);
	}
	int Calls = 0;
	bool RemoveSelf = false;
};

// Adds a scene with a null driver and a camera at the origin looking along +Y. A model at (0, y,
// 0) with positive y is in view at distance y, and one with negative y is behind the viewer.
class PSModelTest : public PSShapeTest
{
protected:
	void SetUp() override
	{
		PSShapeTest::SetUp();
		// The registry is shared by the whole process, so it is emptied and refilled to give each
		// test the same model classes. This has to come before createModel, which looks up the
		// camera's class.
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
		Camera = static_cast<CCamera*>(Scene.createModel(CameraClassId));
		Scene.setCam(Camera);
		// The far plane at 1000 lies well beyond the systems' view distance of 100, so a model at
		// 100.01 is dropped because of its own limit and not by clipping.
		Camera->setFrustum(CFrustum(-1, 1, -1, 1, 1, 1000, true));
	}
	void TearDown() override
	{
		// The scene is released while the driver is still alive; the registry is then put back to
		// the basic classes for whatever runs next.
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		PSShapeTest::TearDown();
	}
	// A shape of the renderer system, with its settings.
	CSmartPtr<CParticleSystemShape> makeShape(const std::function<void(CParticleSystem&)>& setup = nullptr,
	                                          uint32 particles = 2)
	{
		std::unique_ptr<CParticleSystem> ps(rendererSystem(particles));
		// The settings must be made before buildFromPS, which copies them into the shape. The
		// system itself is deleted on return, and models are built from the stored stream.
		if (setup)
			setup(*ps);
		CSmartPtr<CParticleSystemShape> shape = new CParticleSystemShape;
		shape->buildFromPS(*ps);
		return shape;
	}
	CParticleSystemModel* place(CParticleSystemShape& shape, const CVector& pos)
	{
		// The scene owns the model; the tests remove it with deleteModel and do not delete it
		// themselves.
		auto* m = dynamic_cast<CParticleSystemModel*>(shape.createInstance(Scene));
		EXPECT_TRUE(m);
		m->setPos(pos);
		return m;
	}
	void frame()
	{
		// Each frame moves the clock by 0.04, so the first one runs at 0.04 and not at 0. Tests
		// that need larger steps set the elapsed time on the model.
		Time += 0.04;
		Scene.animate(Time);
		Scene.render();
	}

	// The driver is declared before the scene so that it is destroyed after it.
	CDriverNull Drv;
	CScene Scene{true};
	CCamera* Camera = nullptr;
	double Time = 0;
};

TEST_F(PSModelTest, InstancesFollowTheirShape)
{
	CSmartPtr<CParticleSystemShape> shape = makeShape();
	shape->getDefaultPos()->setDefaultValue(CVector(1, 2, 3));
	shape->getDefaultScale()->setDefaultValue(CVector(2, 2, 2));
	CParticleSystemModel* m = place(*shape, CVector(0, 10, 0));
	m->setPos(CVector(0, 10, 0));
	EXPECT_EQ(m->getPSShape(), shape);
	EXPECT_EQ(m->getScale(), CVector(2, 2, 2));
	EXPECT_EQ(m->getLoadBalancingGroup(), "Fx");
	EXPECT_EQ(m->getRenderFilterType(), 0x400u);
	// Placing a model does not build its system; that waits for a frame in which the model is in
	// view and in range.
	EXPECT_EQ(m->getPS(), nullptr);
	EXPECT_STREQ(m->getValueName(CParticleSystemModel::PSParam2), "PSParam2");
	EXPECT_STREQ(m->getValueName(CParticleSystemModel::PSTrigger), "PSTrigger");
	// Addresses are compared: the model refers to the tracks of its shape and holds no copies, so
	// a later change to the shape's defaults is seen by its instances.
	EXPECT_EQ(m->getDefaultTrack(CParticleSystemModel::PSTrigger), shape->getDefaultTriggerTrack());
	EXPECT_EQ(m->getDefaultTrack(CParticleSystemModel::PSParam1), shape->getUserParamDefaultTrack(1));
	EXPECT_EQ(m->getDefaultTrack(ITransformable::PosValueId), shape->getDefaultPos());
	{
		VXTEST::CAssertCounter asserts;
		m->getValue(CParticleSystemModel::AnimValueLast);
		m->bypassGlobalUserParamValue(4);
		EXPECT_EQ(asserts.count(), 2u);
	}
	// The user matrix and a user parameter reach the system when it is built.
	CMatrix user;
	user.setPos(CVector(7, 0, 0));
	m->setUserMatrix(user);
	// There is no system yet, so the model has to keep both values itself and pass them on when
	// the first frame builds one.
	m->setUserParam(1, 0.5f);
	frame();
	ASSERT_NE(m->getPS(), nullptr);
	EXPECT_EQ(m->getUserMatrix().getPos(), CVector(7, 0, 0));
	EXPECT_FLOAT_EQ(m->getPS()->getUserParam(1), 0.5f);
	EXPECT_EQ(m->getPS()->getScene(), &Scene);
	EXPECT_EQ(Scene.getParticleSystemManager().getNumModels(), 1u);
	// Drawn in the blend pass with the model's world matrix.
	EXPECT_EQ(CTestRenderer::draws(), (std::vector<CVector>{CVector(0, 10, 0)}));
	Scene.deleteModel(m);
	EXPECT_EQ(Scene.getParticleSystemManager().getNumModels(), 0u);
}

TEST_F(PSModelTest, LifecycleRules)
{
	// One row is one life of a model: Before, a frame, the BuiltFirst check, Between, two more
	// frames and the HeldAfter check.
	struct CRow
	{
		const char* Name;
		// Set up before the first frame, then between the two frames.
		std::function<void(CParticleSystemModel&, CScene&)> Before, Between;
		bool BuiltFirst, HeldAfter, Hidden;
	};
	// The inner lambda captures y by value, because it is stored in the row and runs after this
	// call has returned.
	auto at = [](float y) { return [y](CParticleSystemModel& m, CScene&) { m.setPos(CVector(0, y, 0)); }; };
	auto nothing = [](CParticleSystemModel&, CScene&) {};
	// With the viewer at the origin, y is the distance. The limit is inclusive: a system at
	// exactly 100 is kept and one at 100.01 is dropped.
	const CRow rows[] = {
	    {"at 100 keeps", at(99.f), at(100.f), true, true, false},
	    {"at 100.01 drops", at(99.f), at(100.01f), true, false, false},
	    {"far never builds", at(100.01f), nothing, false, false, false},
	    {"filter bit off hides",
	     [](CParticleSystemModel& m, CScene& s)
	     {
		     m.setPos(CVector(0, 10, 0));
		     s.enableElementRender(0x400, false);
	     },
	     nothing, false, false, true},
	    {"trigger off drops", at(10.f), [](CParticleSystemModel& m, CScene&) { m.setTrigger(false); }, true, false,
	     false},
	    {"behind the viewer is not built", at(-10.f), nothing, false, false, false},
	};
	for (const CRow& row : rows)
	{
		SCOPED_TRACE(row.Name);
		CSmartPtr<CParticleSystemShape> shape = makeShape();
		CParticleSystemModel* m = place(*shape, CVector(0, 0, 0));
		row.Before(*m, Scene);
		frame();
		EXPECT_EQ(m->getPS() != nullptr, row.BuiltFirst);
		row.Between(*m, Scene);
		frame();
		frame();
		EXPECT_EQ(m->getPS() != nullptr, row.HeldAfter);
		// In all these rows the model stays valid: it has lost its system or never had one, but it
		// is not marked dead as in the destroy tests.
		EXPECT_FALSE(m->isInvalidated());
		if (row.Hidden)
		{
			EXPECT_FALSE(m->isClipVisible());
		}
		// The scene is shared by all rows, so the filter bit is switched on again for the next
		// one.
		Scene.enableElementRender(0x400, true);
		Scene.deleteModel(m);
	}
}

TEST_F(PSModelTest, DestroyConditionAndRangeInvalidateAndTellObservers)
{
	// Kind 0 starts without particles, so its destroy condition is met from the start. Kind 1 has
	// two particles and is destroyed by moving it to 200, past its limit of 100.
	for (int kind = 0; kind < 2; ++kind)
	{
		SCOPED_TRACE(kind == 0 ? "destroy condition" : "out of range");
		CSmartPtr<CParticleSystemShape> shape = makeShape(
		    [&](CParticleSystem& ps)
		    {
			    ps.enableAccurateIntegration(false);
			    if (kind == 0)
				    ps.setDestroyCondition(CParticleSystem::noMoreParticles);
			    else
				    ps.setDestroyModelWhenOutOfRange(true);
		    },
		    kind == 0 ? 0 : 2);
		CParticleSystemModel* m = place(*shape, CVector(0, 10, 0));
		CCountingObserver leaving, staying;
		leaving.RemoveSelf = true;
		m->registerPSModelObserver(&leaving);
		m->registerPSModelObserver(&staying);
		m->enableAutoGetEllapsedTime(false);
		m->setEllapsedTime(2.f);
		frame();
		ASSERT_NE(m->getPS(), nullptr);
		if (kind == 1)
			m->setPos(CVector(0, 200, 0));
		frame();
		frame();
		EXPECT_TRUE(m->isInvalidated());
		EXPECT_EQ(m->getPS(), nullptr);
		// Each observer is told once, although two frames have passed. The one registered second
		// must be reached even though the first removed itself during the call.
		EXPECT_EQ(leaving.Calls, 1);
		EXPECT_EQ(staying.Calls, 1);
		EXPECT_FALSE(m->isPSModelObserver(&leaving));
		// Dead for good.
		m->setPos(CVector(0, 10, 0));
		// At distance 10 a valid model would build its system again in this frame; an invalidated
		// one must not.
		frame();
		EXPECT_EQ(m->getPS(), nullptr);
		Scene.deleteModel(m);
	}
}

TEST_F(PSModelTest, SharedSystemIsAnimatedOnceAndDrawnPerModel)
{
	CSmartPtr<CParticleSystemShape> shape = makeShape(
	    [](CParticleSystem& ps)
	    {
		    ps.enableSharing(true);
		    ps.enableAccurateIntegration(false);
	    });
	CParticleSystemModel* a = place(*shape, CVector(-1, 10, 0));
	CParticleSystemModel* b = place(*shape, CVector(1, 10, 0));
	// Both models offer the shared system a step of 0.5 per frame. If each of them animated it,
	// its date would be 1 after the first frame and 2 after the second, not 0.5 and 1.
	for (CParticleSystemModel* m : {a, b})
	{
		m->enableAutoGetEllapsedTime(false);
		m->setEllapsedTime(0.5f);
	}
	frame();
	ASSERT_NE(a->getPS(), nullptr);
	EXPECT_EQ(a->getPS(), b->getPS());
	EXPECT_FLOAT_EQ(a->getPS()->getSystemDate(), 0.5f);
	frame();
	EXPECT_FLOAT_EQ(a->getPS()->getSystemDate(), 1.f);
	std::vector<CVector> draws = CTestRenderer::draws();
	// The order in which the scene draws the two models is not part of the test, so the record is
	// sorted by x first. Two models over two frames give four draws, the left one in front.
	std::sort(draws.begin(), draws.end(), [](const CVector& l, const CVector& r) { return l.x < r.x; });
	ASSERT_EQ(draws.size(), 4u);
	EXPECT_EQ(draws.front(), CVector(-1, 10, 0));
	EXPECT_EQ(draws.back(), CVector(1, 10, 0));
	// Released by one model: the other keeps it, and the parameters are not copied back.
	a->getPS()->setUserParam(0, 0.75f);
	a->releasePS();
	EXPECT_FLOAT_EQ(a->getUserParam(0), 0.f);
	EXPECT_NE(b->getPS(), nullptr);
	// This model is the last holder, so the system's parameters are copied back to it and 0.75
	// arrives here.
	b->releasePS();
	EXPECT_FLOAT_EQ(b->getUserParam(0), 0.75f);
	Scene.deleteModel(a);
	Scene.deleteModel(b);
}

TEST_F(PSModelTest, EditionModeBuildsAtOnceAndKeepsTheSystem)
{
	CSmartPtr<CParticleSystemShape> shape = makeShape([](CParticleSystem& ps) { ps.setReleaseRscWhenHidden(true); });
	// At y = -50 the model is behind the viewer but within 100, so visibility alone decides
	// whether the system is kept.
	CParticleSystemModel* m = place(*shape, CVector(0, -50, 0));
	m->setEditionMode(true);
	ASSERT_NE(m->getPS(), nullptr);
	frame();
	frame();
	EXPECT_NE(m->getPS(), nullptr);
	// Out of edition mode, a system behind the viewer is released as its shape says.
	m->setEditionMode(false);
	frame();
	EXPECT_EQ(m->getPS(), nullptr);
	// Releasing a hidden system is not the end of the model, unlike the destroy condition: it
	// stays valid.
	EXPECT_FALSE(m->isInvalidated());
	Scene.deleteModel(m);
}

} // namespace
} // namespace VX3DTEST
