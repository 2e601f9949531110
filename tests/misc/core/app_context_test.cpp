#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "test_displayer.h"
#include "test_support.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using VXTEST::CRecordingDisplayer;

namespace
{

// Runs a test body with the module's context pointer set aside, so that a test can build and
// destroy contexts of its own; the module's context comes back afterwards, with the module's
// commands, which the end of a test context took out of the registry, and with the module's
// default displayers, which a set-up in a test context would replace.
struct ContextSwap
{
	IVyxContext* Saved;
	CStdDisplayer* Std = DefaultStdDisplayer;
	CMsgBoxDisplayer* MsgBox = DefaultMsgBoxDisplayer;
	CFileDisplayer* File = DefaultFileDisplayer;
	CMemDisplayer* Mem = DefaultMemDisplayer;
	ContextSwap() : Saved(*IVyxContext::_getInstance())
	{
		*IVyxContext::_getInstance() = nullptr;
		DefaultStdDisplayer = nullptr;
		DefaultMsgBoxDisplayer = nullptr;
		DefaultFileDisplayer = nullptr;
		DefaultMemDisplayer = nullptr;
	}
	~ContextSwap()
	{
		*IVyxContext::_getInstance() = Saved;
		DefaultStdDisplayer = Std;
		DefaultMsgBoxDisplayer = MsgBox;
		DefaultFileDisplayer = File;
		DefaultMemDisplayer = Mem;
		if (Saved != nullptr)
			ICommand::registerLocalCommands();
	}
};

struct CDummySingleton
{
	VXMISC_SAFE_SINGLETON_DECL(CDummySingleton)
public:
	int Value = 7;
};
VXMISC_SAFE_SINGLETON_IMPL(CDummySingleton)

// A loaded test library and the entry points it exports.
struct CContextLib
{
	void* Handle = nullptr;
	void (*init)(IVyxContext*) = nullptr;
	bool (*hasContext)() = nullptr;
	IVyxContext* (*context)() = nullptr;
	int (*bumpCounter)() = nullptr;
	void (*setSingleton)(const char*, void*) = nullptr;
	void* (*getSingleton)(const char*) = nullptr;
	void* (*commandRegistry)() = nullptr;
	bool (*initDebugLogs)() = nullptr;
	void (*info)(const char*) = nullptr;
	void (*failAssert)(int) = nullptr;
	void (*release)() = nullptr;

	explicit CContextLib(const char* path)
	{
		Handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
		if (!Handle)
			return;
		bind(init, "ctxlibInit");
		bind(hasContext, "ctxlibHasContext");
		bind(context, "ctxlibContext");
		bind(bumpCounter, "ctxlibBumpCounter");
		bind(setSingleton, "ctxlibSetSingleton");
		bind(getSingleton, "ctxlibGetSingleton");
		bind(commandRegistry, "ctxlibCommandRegistry");
		bind(initDebugLogs, "ctxlibInitDebugLogs");
		bind(info, "ctxlibInfo");
		bind(failAssert, "ctxlibAssert");
		bind(release, "ctxlibRelease");
	}
	~CContextLib()
	{
		// The libraries stay loaded: their contexts and static objects live for the process.
	}
	template <class F> void bind(F& f, const char* name) { f = reinterpret_cast<F>(dlsym(Handle, name)); }
	bool complete() const { return Handle && init && hasContext && context && bumpCounter && failAssert && release; }
};

} // namespace

TEST(AppContext, GetInstanceCreatesAPrivateContext)
{
	ContextSwap swap;
	EXPECT_FALSE(IVyxContext::isContextInitialised());
	IVyxContext& c = IVyxContext::getInstance();
	EXPECT_TRUE(IVyxContext::isContextInitialised());
	EXPECT_EQ(&IVyxContext::getInstance(), &c);
	EXPECT_NE(dynamic_cast<CApplicationContext*>(&c), nullptr);
	delete &c;
	EXPECT_FALSE(IVyxContext::isContextInitialised());
}

TEST(AppContext, SingletonRegistryRules)
{
	ContextSwap swap;
	CApplicationContext context;
	VXTEST::CAssertCounter counter;
	int a = 1, b = 2;
	EXPECT_EQ(context.getSingletonPointer("CPath"), nullptr);
	context.setSingletonPointer("CPath", &a);
	EXPECT_EQ(counter.count(), 0u);
	context.setSingletonPointer("CPath", &b); // asserts, then the second pointer is registered
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(context.getSingletonPointer("CPath"), &b);
	EXPECT_EQ(context.getSingletonPointer("cpath"), nullptr); // keys are case-sensitive

	context.releaseSingletonPointer("Never", &a); // asserts, registry unchanged
	EXPECT_EQ(counter.count(), 2u);
	EXPECT_EQ(context.getSingletonPointer("CPath"), &b);
	context.releaseSingletonPointer("CPath", &a); // wrong pointer: asserts, removed anyway
	EXPECT_EQ(counter.count(), 3u);
	EXPECT_EQ(context.getSingletonPointer("CPath"), nullptr);
	releaseDebugLogs();
}

TEST(AppContext, SecondContextInAModuleAsserts)
{
	ContextSwap swap;
	VXTEST::CAssertCounter counter;
	CApplicationContext first;
	{
		CApplicationContext second;
		EXPECT_EQ(counter.count(), 1u);
		EXPECT_EQ(&IVyxContext::getInstance(), &second);
		*IVyxContext::_getInstance() = &first; // hand the module back before second dies
	}
	EXPECT_EQ(&IVyxContext::getInstance(), &first);
	releaseDebugLogs();
}

TEST(AppContext, SafeSingletonFindsItselfAndSurvivesTheContext)
{
	ContextSwap swap;
	CDummySingleton* created;
	{
		CApplicationContext context;
		created = &CDummySingleton::getInstance();
		EXPECT_EQ(context.getSingletonPointer("CDummySingleton"), created);
		EXPECT_EQ(&CDummySingleton::getInstance(), created);
	}
	// A new context has an empty registry; the cached pointer still names the old object.
	CApplicationContext next;
	EXPECT_EQ(next.getSingletonPointer("CDummySingleton"), nullptr);
	EXPECT_EQ(&CDummySingleton::getInstance(), created);
	next.setSingletonPointer("CDummySingleton", created);
	CDummySingleton::releaseInstance();
	EXPECT_EQ(next.getSingletonPointer("CDummySingleton"), nullptr);
}

TEST(AppContext, SafeSingletonWithoutContextAssertsThenMakesOne)
{
	ContextSwap swap;
	VXTEST::CAssertCounter counter;
	void* found = safeSingletonFind("Nothing");
	EXPECT_EQ(found, nullptr);
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "VXMISC::IVyxContext::isContextInitialised()");
	EXPECT_TRUE(IVyxContext::isContextInitialised());
	releaseDebugLogs();
	delete &IVyxContext::getInstance();
}

TEST(AppContext, LibraryContextForwardsEverything)
{
	ContextSwap swap;
	CApplicationContext app;
	*IVyxContext::_getInstance() = nullptr; // as if in another module
	CLibraryContext lib(app);
	int x;
	lib.setSingletonPointer("K", &x);
	EXPECT_EQ(app.getSingletonPointer("K"), &x);
	CLog log;
	lib.setInfoLog(&log);
	EXPECT_EQ(app.getInfoLog(), &log);
	lib.setAssertsDisabled(true);
	lib.setDebugCreated(true);
	lib.setAssertBreakRequested(true);
	EXPECT_TRUE(app.getAssertsDisabled() && app.getDebugCreated() && app.getAssertBreakRequested());
	lib.releaseSingletonPointer("K", &x);
	EXPECT_EQ(app.getSingletonPointer("K"), nullptr);
	app.setInfoLog(nullptr);
}

TEST(AppContext, TwoLibrariesKeepTheirStateAndShareOneContextWhenTold)
{
	CContextLib a(VYX_CTXLIB_A), b(VYX_CTXLIB_B);
	ASSERT_TRUE(a.complete()) << dlerror();
	ASSERT_TRUE(b.complete()) << dlerror();

	// Module state is per library.
	EXPECT_EQ(a.bumpCounter(), 1);
	EXPECT_EQ(a.bumpCounter(), 2);
	EXPECT_EQ(b.bumpCounter(), 1);
	EXPECT_FALSE(a.hasContext());
	EXPECT_FALSE(b.hasContext());

	// a gets a private context, shared with nobody.
	IVyxContext* privateA = a.context();
	EXPECT_NE(privateA, &IVyxContext::getInstance());
	EXPECT_FALSE(b.hasContext());

	// b shares the test module's context: singletons, logs, command registry and debug set-up.
	IVyxContext& shared = IVyxContext::getInstance();
	initDebugLogs();
	b.init(&shared);
	int marker = 0;
	b.setSingleton("SharedThing", &marker);
	EXPECT_EQ(shared.getSingletonPointer("SharedThing"), &marker);
	EXPECT_EQ(a.getSingleton("SharedThing"), nullptr);
	// (This module may have cached the registry of an earlier test context: compare with the
	// shared context's entry.)
	EXPECT_EQ(b.commandRegistry(), shared.getSingletonPointer("CCommandRegistry"));
	EXPECT_NE(a.commandRegistry(), b.commandRegistry());
	EXPECT_TRUE(static_cast<CCommandRegistry*>(b.commandRegistry())->commandExists("libCommand"));
	EXPECT_TRUE(static_cast<CCommandRegistry*>(a.commandRegistry())->commandExists("libCommand"));

	EXPECT_TRUE(b.initDebugLogs()); // already created by the first module: creates nothing
	CRecordingDisplayer d;
	InfoLog->addDisplayer(&d);
	b.info("through the shared log");
	InfoLog->removeDisplayer(&d);
	EXPECT_EQ(d.texts(), std::vector<std::string>{"through the shared log\n"});

	// Its failed assertion prints through the first module's logs and asks for a break,
	// which the installed hook absorbs.
	CRecordingDisplayer asserts;
	AssertLog->addDisplayer(&asserts);
	uint32 breaks = VXTEST::breakCount();
	b.failAssert(1);
	AssertLog->removeDisplayer(&asserts);
	EXPECT_EQ(asserts.texts(), std::vector<std::string>{"\"x == 0\" \n"});
	EXPECT_EQ(VXTEST::breakCount(), breaks + 1);
	shared.releaseSingletonPointer("SharedThing", &marker);
	// The library's commands leave the shared registry; the test module's stay.
	b.release();
	EXPECT_FALSE(
	    static_cast<CCommandRegistry*>(shared.getSingletonPointer("CCommandRegistry"))->commandExists("libCommand"));
}
