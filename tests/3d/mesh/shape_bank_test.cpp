#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "driver_double.h"
#include "test_support.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Raised by the constructor and lowered by the destructor of CTestShape, so it is the number of
// shapes alive at the moment.
std::atomic<int> LiveShapes{0};

class CTestShape : public CMeshBase
{
public:
	CTestShape() { ++LiveShapes; }
	~CTestShape() override { --LiveShapes; }
	VXMISC_DECLARE_CLASS(CTestShape)
	void serial(IStream& f) override { f.serialVersion(0); }
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override { ++Flushes; }
	float getNumTriangles(float) override { return 0; }
	void addMaterial(ITexture* texture)
	{
		_Materials.emplace_back();
		_Materials.back().setTexture(0, texture);
	}
	int Flushes = 0;
};

class CTestTexture : public ITexture
{
public:
	VXMISC_DECLARE_CLASS(CTestTexture)
	void doGenerate(bool) override {}
};

// Records what the bank asks of the driver.
class CUploadDriver : public VX3DTEST::CDriverDouble
{
public:
	bool Present = false;
	std::vector<std::string> Log;
	bool isTexturePresent(ITexture&) override { return Present; }
	bool setupTextureEx(ITexture&, bool upload, bool& allUploaded, bool) override
	{
		Log.push_back(std::string("setup ") + (upload ? "1" : "0"));
		// Reports that the pixels are still to come, which leaves the bank to send them through
		// uploadTexture.
		allUploaded = false;
		return true;
	}
	bool uploadTexture(ITexture&, CIntRect& rect, uint8 level) override
	{
		Log.push_back("upload " + std::to_string(level) + " " + std::to_string(rect.Y) + " " +
		              std::to_string(rect.Y + rect.Height));
		return true;
	}
};

// Publishes at once, or keeps the slots for the test to publish.
class CFakeLoader : public IAsyncShapeLoader
{
public:
	bool Immediate = true;
	std::vector<std::string> Loads, Cancels;
	std::vector<std::shared_ptr<CAsyncShapeSlot>> Slots;
	std::function<IShape*()> Make = [] { return new CTestShape; };
	void loadMesh(const std::string& name, std::shared_ptr<CAsyncShapeSlot> slot, IDriver*, const CVector&,
	              uint) override
	{
		Loads.push_back(name);
		if (Immediate)
			slot->publish(Make());
		else
			Slots.push_back(slot);
	}
	bool cancelLoadMesh(const std::string& name) override
	{
		Cancels.push_back(name);
		return false;
	}
};

struct ShapeBank : ::testing::Test
{
	CFakeLoader Loader;
	void SetUp() override
	{
		IVyxContext::getInstance();
		CShapeBank::setAsyncLoader(&Loader);
	}
	void TearDown() override
	{
		// The bank keeps this pointer in a static, while Loader dies with the fixture.
		CShapeBank::setAsyncLoader(nullptr);
		// The test body is over, so its local banks and shapes are gone; a count above 0 is a
		// shape that nobody freed.
		EXPECT_EQ(LiveShapes.load(), 0);
	}
};

// The instance side: one reference while used.
struct CInstance
{
	CSmartPtr<IShape> Shape;
};

} // namespace

TEST_F(ShapeBank, NamesAreCaseInsensitiveAndTheFirstAddWins)
{
	CShapeBank bank;
	auto* a = new CTestShape;
	bank.add("Box.shape", a);
	EXPECT_EQ(bank.getPresentState("BOX.SHAPE"), CShapeBank::Present);
	// A stack object: the bank must turn it down, since owning it would end in deleting it.
	CTestShape second;
	bank.add("box.shape", &second);
	EXPECT_EQ(bank.getShape("box.shape"), a);
	EXPECT_EQ(bank.getPresentState("other"), CShapeBank::NotPresent);
	// Shape names ignore case, but cache names don't: "default" exists and "Default" doesn't.
	EXPECT_FALSE(bank.isShapeCache("Default"));
	EXPECT_EQ(bank.getShapeCacheFreeSpace("nothing"), 0);
	// Removing the default cache has no effect, as the next line shows.
	bank.removeShapeCache("default");
	EXPECT_TRUE(bank.isShapeCache("default"));
}

TEST_F(ShapeBank, CachesKeepTheLastReleased)
{
	CShapeBank bank;
	bank.addShapeCache("two");
	bank.setShapeCacheSize("two", 2);
	for (const char* name : {"a", "b", "c"})
	{
		bank.linkShapeToShapeCache(name, "two");
		bank.add(name, new CTestShape);
	}
	for (const char* name : {"a", "b", "c"})
	{
		CInstance i;
		i.Shape = bank.addRef(name);
		IShape* shape = i.Shape;
		// Still used by another instance: nothing happens.
		CInstance other;
		other.Shape = shape;
		i.Shape = nullptr;
		bank.release(shape);
		// For a, b and c the free space here is 2, 1 and 0: an instance still holds the shape, so
		// this release must not move it to the cache.
		EXPECT_EQ(bank.getShapeCacheFreeSpace("two"), 2 - (name[0] - 'a'));
		other.Shape = nullptr;
		// The last release puts the shape in the cache. With a and b inside, c makes it overflow
		// and a, the oldest, is deleted.
		bank.release(shape);
	}
	EXPECT_EQ(bank.getPresentState("a"), CShapeBank::NotPresent);
	EXPECT_EQ(bank.getPresentState("b"), CShapeBank::Present);
	EXPECT_EQ(bank.getPresentState("c"), CShapeBank::Present);
	EXPECT_EQ(LiveShapes.load(), 2);
	// Taking b out for use frees its place, so one of the two is free again.
	EXPECT_NE(bank.addRef("b"), nullptr);
	EXPECT_EQ(bank.getShapeCacheFreeSpace("two"), 1);

	// The default cache of size 0 deletes at the last release.
	bank.add("d", new CTestShape);
	IShape* d = bank.addRef("d");
	bank.release(d);
	EXPECT_EQ(bank.getPresentState("d"), CShapeBank::NotPresent);
	CTestShape stranger;
	// A shape the bank doesn't know must be left alone; deleting it would free stack memory.
	bank.release(&stranger);
	// Drops c, which just the cache held, and keeps b, which is still referenced.
	bank.reset();
	EXPECT_EQ(bank.getPresentState("c"), CShapeBank::NotPresent);
	EXPECT_EQ(bank.getPresentState("b"), CShapeBank::Present);
}

TEST_F(ShapeBank, LoadReadsShapeFilesAndPreloads)
{
	// Creating by name shows whether the class is registered already, as it is when the tests are
	// repeated in one process.
	if (IClassable* known = CClassRegistry::create("CTestShape"))
		delete known;
	else
		VXMISC_REGISTER_CLASS(CTestShape);
	{
		CTestShape shape;
		CShapeStream stream(&shape);
		COFile f("crate.shape");
		stream.serial(f);
		f.close();
	}
	CShapeBank bank;
	bank.load("CRATE.shape");
	EXPECT_EQ(bank.getPresentState("crate.shape"), CShapeBank::Present);
	bank.load("missing.shape");
	EXPECT_EQ(bank.getPresentState("missing.shape"), CShapeBank::NotPresent);

	CShapeBank other;
	other.addShapeCache("pre");
	// The new cache has no room yet, so the preloaded shape isn't kept. With size 5 it stays and 4
	// places are left; crate.txt fails the filter, which ignores case.
	other.preloadShapes("pre", {"dir/crate.shape", "dir/crate.txt"}, "*.SHAPE");
	EXPECT_EQ(other.getPresentState("crate.shape"), CShapeBank::NotPresent);
	other.setShapeCacheSize("pre", 5);
	CUploadDriver driver;
	other.preloadShapes("pre", {"dir/crate.shape", "dir/crate.txt"}, "*.SHAPE", nullptr, true, &driver);
	EXPECT_EQ(other.getPresentState("crate.shape"), CShapeBank::Present);
	EXPECT_EQ(other.getShapeCacheFreeSpace("pre"), 4);
	EXPECT_EQ(static_cast<CTestShape*>(other.getShape("crate.shape"))->Flushes, 1);
}

TEST_F(ShapeBank, BackgroundLoadsAreCountedOff)
{
	CShapeBank bank;
	bool done = false;
	bank.loadAsync("A", nullptr, CVector::Zero, &done, 0);
	bank.loadAsync("a", nullptr, CVector::Zero, &done, 0);
	EXPECT_EQ(Loader.Loads.size(), 1u);
	// Both requests share one record under the lowered name. The shape is present after the third
	// call, but the done flag comes with the fifth.
	const CShapeBank::TShapeState expected[] = {CShapeBank::AsyncLoadTexture, CShapeBank::AsyncLoadReady,
	                                            CShapeBank::Present, CShapeBank::Present};
	for (CShapeBank::TShapeState s : expected)
	{
		bank.processWaitingShapes();
		EXPECT_EQ(bank.getPresentState("a"), s);
		EXPECT_FALSE(done);
	}
	bank.processWaitingShapes();
	EXPECT_TRUE(done);

	// Two requests need two cancels; the loaded shape goes with the record.
	bank.loadAsync("b", nullptr, CVector::Zero, nullptr, 0);
	bank.loadAsync("b", nullptr, CVector::Zero, nullptr, 0);
	bank.cancelLoadAsync("b");
	EXPECT_EQ(bank.getPresentState("b"), CShapeBank::AsyncLoadShape);
	bank.cancelLoadAsync("b");
	EXPECT_EQ(bank.getPresentState("b"), CShapeBank::NotPresent);
	// The first cancel just takes back one request; the loader hears of the second alone.
	EXPECT_EQ(Loader.Cancels, std::vector<std::string>{"b"});

	// A file without a shape fails.
	Loader.Make = [] { return nullptr; };
	bool failed = false;
	bank.loadAsync("empty", nullptr, CVector::Zero, &failed, 0);
	bank.processWaitingShapes();
	EXPECT_EQ(bank.getPresentState("empty"), CShapeBank::AsyncLoadError);
	bank.processWaitingShapes();
	EXPECT_TRUE(failed);
}

TEST_F(ShapeBank, ResultsOfCancelledOrOrphanedLoadsAreFreed)
{
	Loader.Immediate = false;
	{
		CShapeBank bank;
		bank.loadAsync("late", nullptr, CVector::Zero, nullptr, 0);
		bank.loadAsync("pending", nullptr, CVector::Zero, nullptr, 0);
		bank.cancelLoadAsync("late");
		// The load was already running: it publishes into the slot it keeps.
		Loader.Slots[0]->publish(new CTestShape);
	}
	Loader.Slots[1]->publish(new CTestShape);
	// Loader outlives the count in TearDown, so slots left here could keep their shapes alive and
	// fail it.
	Loader.Slots.clear();
}

TEST_F(ShapeBank, TextureUploadFollowsTheByteBudget)
{
	CUploadDriver driver;
	CSmartPtr<ITexture> texture = new CTestTexture;
	texture->resize(256, 256, CBitmap::RGBA);
	texture->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	Loader.Make = [&]
	{
		auto* shape = new CTestShape;
		shape->addMaterial(texture);
		return shape;
	};
	CShapeBank bank;
	bank.loadAsync("m", &driver, CVector::Zero, nullptr, 0);
	bank.processWaitingShapes();
	// A line is 256 x 4 = 1024 bytes and each call sends 16 lines, 16384 bytes. The 256 lines take
	// 16 calls: 15 here and the one after the loop. With the setup that makes 17 log entries.
	for (int call = 0; call < 15; ++call)
	{
		bank.processWaitingShapes();
		ASSERT_EQ(bank.getPresentState("m"), CShapeBank::AsyncLoadTexture) << call;
	}
	bank.processWaitingShapes();
	EXPECT_EQ(bank.getPresentState("m"), CShapeBank::AsyncLoadReady);
	ASSERT_EQ(driver.Log.size(), 17u);
	EXPECT_EQ(driver.Log[0], "setup 0");
	EXPECT_EQ(driver.Log[1], "upload 0 0 16");
	EXPECT_EQ(driver.Log[16], "upload 0 240 256");
	bank.processWaitingShapes();
	EXPECT_EQ(bank.getPresentState("m"), CShapeBank::Present);

	// A texture the driver holds needs nothing.
	driver.Log.clear();
	driver.Present = true;
	bank.loadAsync("n", &driver, CVector::Zero, nullptr, 0);
	bank.processWaitingShapes();
	bank.processWaitingShapes();
	EXPECT_EQ(bank.getPresentState("n"), CShapeBank::AsyncLoadReady);
	EXPECT_TRUE(driver.Log.empty());

	// Without a driver the textures wait for a later setup.
	bank.loadAsync("o", nullptr, CVector::Zero, nullptr, 0);
	bank.processWaitingShapes();
	bank.processWaitingShapes();
	EXPECT_EQ(bank.getPresentState("o"), CShapeBank::AsyncLoadReady);
}
