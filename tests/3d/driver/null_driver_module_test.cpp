// The null driver as a module loaded at run time, and the fake modules of the loading checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "test_displayer.h"
#include "removed_at_end.h"
#include "test_support.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"

using namespace VX3D;
using namespace VXMISC;
namespace fs = std::filesystem;

namespace
{

// The address looked up by name is cast to this type before the call. The caller owns the driver
// it gets back: the tests here release and delete each one themselves.
typedef IDriver* (*TCreateDriver)();
typedef uint32 (*TInterfaceVersion)();

// Base names without decoration; modulePath adds the platform's library naming. The fake modules
// exist under the same three names, one set per subdirectory.
const char* const DriverNames[] = {"vyx_drv_opengl_win", "vyx_drv_opengles_win", "vyx_drv_direct3d_win"};

std::string modulePath(const std::string& dir, const std::string& name)
{
	return dir + "/" + CLibrary::decorateLibName(name);
}

// Loaded as the engine loads drivers: never freed.
void loadByPath(CLibrary& lib, const std::string& path)
{
	// ASSERT_TRUE can only return from a void function, so the library is filled in through a
	// reference. Checking the file first tells a missing module apart from one that is there but
	// fails to load.
	ASSERT_TRUE(fs::exists(path)) << path;
	// The path is already decorated and carries its directory, so the first two flags, which the
	// base-name test passes as true, stay off.
	ASSERT_TRUE(lib.loadLibrary(path, false, false, false)) << path;
}

// Records what reaches the assertion log of the shared context (modules report there).
class CAssertLogWatch
{
public:
	CAssertLogWatch()
	{
		initDebugLogs();
		IVyxContext::getInstance().getAssertLog()->addDisplayer(&Displayer);
	}
	// The log holds a pointer to a member of this object, so it must be taken off before the
	// member dies.
	~CAssertLogWatch() { IVyxContext::getInstance().getAssertLog()->removeDisplayer(&Displayer); }
	VXTEST::CRecordingDisplayer Displayer;
};

} // namespace

TEST(NullDriverModule, LoadsByBaseNameFromARegisteredDirectory)
{
	// A directory of its own, under a name of its own, so that the driver names stay free for
	// other loading tests of this process. The directory and its search path go at the end.
	const fs::path dir = VXTEST::workDir() / "null_driver_dir";
	// Locals die in reverse order: the library object first, then the search paths are put back,
	// and the directory is removed last.
	const VXTEST::CRemovedAtEnd gone{{dir}};
	struct CRestorePaths
	{
		std::vector<std::string> Paths = CLibrary::getLibrarySearchPaths();
		~CRestorePaths()
		{
			// Adding the saved paths alone would leave the test's directory registered, so the
			// list is emptied first.
			CLibrary::clearLibrarySearchPaths();
			CLibrary::addLibrarySearchPaths(Paths);
		}
	} restore;
	fs::create_directories(dir);
	// The link gives the module a second name without a copy. It is decorated too, because the
	// lookup of "null_probe" decorates the name it searches for.
	fs::create_symlink(modulePath(VYX_NULL_DRIVER_DIR, DriverNames[0]), dir / CLibrary::decorateLibName("null_probe"));
	CLibrary::addLibrarySearchPath(dir.string());

	CLibrary lib;
	ASSERT_TRUE(lib.loadLibrary("null_probe", true, true, false));
	// The full path through the link shows that the registered directory supplied the module.
	EXPECT_EQ(lib.getLibName(), (dir / CLibrary::decorateLibName("null_probe")).string());
	EXPECT_TRUE(lib.hasLibraryInterface());
	auto version = reinterpret_cast<TInterfaceVersion>(lib.getSymbolAddress("VX3D_interfaceVersion"));
	ASSERT_NE(version, nullptr);
	EXPECT_EQ(version(), IDriver::InterfaceVersion);
}

TEST(NullDriverModule, EachDriverNameGivesANewDriverPerCall)
{
	for (const char* name : DriverNames)
	{
		CLibrary lib;
		loadByPath(lib, modulePath(VYX_NULL_DRIVER_DIR, name));
		auto create = reinterpret_cast<TCreateDriver>(lib.getSymbolAddress("VX3D_createIDriverInstance"));
		ASSERT_NE(create, nullptr);
		IDriver* a = create();
		// A second call must build a second object; a factory handing out one shared driver would
		// fail the comparison below and be deleted twice.
		IDriver* b = create();
		ASSERT_NE(a, nullptr);
		EXPECT_NE(a, b);
		for (IDriver* d : {a, b})
		{
			d->release();
			delete d;
		}
	}
}

TEST(NullDriverModule, ALoadedDriverDrawsTheCallersResources)
{
	CAssertLogWatch watch;
	VXTEST::CAssertCounter asserts;
	CLibrary lib;
	loadByPath(lib, modulePath(VYX_NULL_DRIVER_DIR, DriverNames[2]));
	auto create = reinterpret_cast<TCreateDriver>(lib.getSymbolAddress("VX3D_createIDriverInstance"));
	ASSERT_NE(create, nullptr);
	IDriver* drv = create();
	ASSERT_NE(drv, nullptr);
	ASSERT_TRUE(drv->init(0, nullptr));
	ASSERT_TRUE(drv->setDisplay(0, CDisplayMode(800, 600, 32, true, false, 0, -1), true, true));
	ASSERT_TRUE(drv->activate());

	{
		// The block makes the buffers, texture and material die before the driver is deleted.
		CVertexBuffer vb;
		vb.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
		vb.setNumVertices(3);
		CIndexBuffer ib;
		ib.setNumIndexes(3);
		{
			CIndexBufferReadWrite iba;
			ib.lock(iba);
			iba.setTri(0, 0, 1, 2);
		}
		// 4 x 4 pixels of 4 bytes each: 64 bytes.
		uint32 size = 4 * 4 * 4;
		CSmartPtr<ITexture> tex = new CTextureMem(new uint8[size](), size, true, false, 4, 4, CBitmap::RGBA);
		CMaterial mat;
		mat.initUnlit();
		mat.setTexture(0, tex);

		ASSERT_TRUE(drv->activeVertexBuffer(vb));
		ASSERT_TRUE(drv->activeIndexBuffer(ib));
		EXPECT_TRUE(drv->renderTriangles(mat, 0, 1));
		// Two triangles need six indices and the buffer has three, so the draw is refused without
		// an assertion.
		EXPECT_FALSE(drv->renderTriangles(mat, 0, 2));
		EXPECT_EQ(vb.getLocation(), CVertexBuffer::RAMResident);
		EXPECT_NE(tex->TextureDrvShare.get(), nullptr);
		// The draw set the material up, which clears its touched bits.
		EXPECT_EQ(mat.getTouched(), 0u);
		EXPECT_TRUE(drv->release());
		// The buffers are back in their own memory.
		EXPECT_EQ(vb.getLocation(), CVertexBuffer::NotResident);
		EXPECT_EQ(vb.DrvInfos.get(), nullptr);
	}
	delete drv;
	EXPECT_EQ(asserts.count(), 0u);
	EXPECT_TRUE(watch.Displayer.Lines.empty()) << watch.Displayer.Lines.front().Text;

	// The watch does see the module's assertions: a driver deleted with a record still alive.
	IDriver* careless = create();
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	// Activation alone creates the record, even on a driver that was never initialised; the
	// missing release() then leaves it for the destructor to find.
	ASSERT_TRUE(careless->activeVertexBuffer(vb));
	delete careless;
	ASSERT_FALSE(watch.Displayer.Lines.empty());
	EXPECT_NE(watch.Displayer.texts().front().find("_VBDrvInfos.size() == 0"), std::string::npos)
	    << watch.Displayer.texts().front();
}

TEST(NullDriverModule, FakeModulesCoverEveryLoadingBranch)
{
	// VersionValue is read only when Version is true, and MakesDriver only when Factory is true.
	struct Case
	{
		const char* Dir;
		bool Factory;
		bool Version;
		uint32 VersionValue;
		bool MakesDriver;
	};
	// "old" and "new" sit one below and one above the value of "good", yet still load and make a
	// driver: at this level a version is only reported, not judged. "null_factory" exports the
	// factory but gets null from it, unlike "no_factory", where the symbol itself is absent.
	const Case cases[] = {
	    {"good", true, true, 0x6D, true},         {"old", true, true, 0x6C, true},
	    {"new", true, true, 0x6E, true},          {"no_version", true, false, 0, true},
	    {"no_factory", false, true, 0x6D, false}, {"null_factory", true, true, 0x6D, false},
	};
	for (const Case& c : cases)
		for (const char* name : DriverNames)
		{
			SCOPED_TRACE(std::string(c.Dir) + " " + name);
			CLibrary lib;
			loadByPath(lib, modulePath(std::string(VYX_FAKE_DRIVER_DIR) + "/" + c.Dir, name));
			// Holds for all six kinds, so a missing factory or version symbol does not show here.
			EXPECT_TRUE(lib.hasLibraryInterface());
			auto create = reinterpret_cast<TCreateDriver>(lib.getSymbolAddress("VX3D_createIDriverInstance"));
			auto version = reinterpret_cast<TInterfaceVersion>(lib.getSymbolAddress("VX3D_interfaceVersion"));
			EXPECT_EQ(create != nullptr, c.Factory);
			EXPECT_EQ(version != nullptr, c.Version);
			if (version)
			{
				EXPECT_EQ(version(), c.VersionValue);
			}
			if (create)
			{
				IDriver* drv = create();
				EXPECT_EQ(drv != nullptr, c.MakesDriver);
				if (drv)
				{
					drv->release();
					delete drv;
				}
			}
		}
}
