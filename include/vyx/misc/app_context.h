// The per-module context: named process-wide singletons, the five logs, the default-displayer
// slots and the debug flags. Each module (executable or shared library) has its own pointer to
// "its" context; modules share state by sharing one context.
#ifndef VX_APP_CONTEXT_H
#define VX_APP_CONTEXT_H

#include <map>
#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// Gives code split over several modules one place to find shared objects and settings, reached
// through an abstract interface. CApplicationContext holds the values itself, while
// CLibraryContext holds none and passes each call to the context it was built on, so a change made
// through either is seen by both. The templates and macros at the end build singletons on top of
// this: a per-module cached pointer is tried first, then the registry by key, and an object is
// created and registered if both come up empty. Teardown runs the other way, with the registry
// entry released before the object is deleted.
class CLog;
class CMemDisplayer;
class CMsgBoxDisplayer;
class CLibrary;

// Callers work through this interface so that they need not know whether their module owns the
// state or borrows it. Adding an operation means implementing it in both derived classes, and the
// modules that exchange a context must be built with the same declaration, because the calls
// between them go through its virtual table.
class IVyxContext
{
public:
	// Virtual so that deleting a context through an IVyxContext pointer runs the derived
	// destructor.
	virtual ~IVyxContext();

	// Null means that nothing is registered, and the singleton code below reacts to it by creating
	// the object. The void pointer carries no type, so the caller must cast it back to exactly the
	// type that was registered under that key.
	virtual void* getSingletonPointer(const std::string& singletonName) = 0;
	virtual void setSingletonPointer(const std::string& singletonName, void* ptr) = 0;
	// The singleton macro calls this while the object is still alive and deletes the object
	// afterwards, so the registry is told before the pointer becomes invalid.
	virtual void releaseSingletonPointer(const std::string& singletonName, void* ptr) = 0;
	virtual CLog* getErrorLog() = 0;
	virtual void setErrorLog(CLog* log) = 0;
	virtual CLog* getWarningLog() = 0;
	virtual void setWarningLog(CLog* log) = 0;
	virtual CLog* getInfoLog() = 0;
	virtual void setInfoLog(CLog* log) = 0;
	virtual CLog* getDebugLog() = 0;
	virtual void setDebugLog(CLog* log) = 0;
	virtual CLog* getAssertLog() = 0;
	virtual void setAssertLog(CLog* log) = 0;
	virtual CMemDisplayer* getDefaultMemDisplayer() = 0;
	virtual void setDefaultMemDisplayer(CMemDisplayer* displayer) = 0;
	virtual CMsgBoxDisplayer* getDefaultMsgBoxDisplayer() = 0;
	virtual void setDefaultMsgBoxDisplayer(CMsgBoxDisplayer* displayer) = 0;
	virtual bool getAssertBreakRequested() = 0;
	virtual void setAssertBreakRequested(bool value) = 0;
	virtual bool getAssertsDisabled() = 0;
	virtual void setAssertsDisabled(bool value) = 0;
	virtual bool getDebugCreated() = 0;
	virtual void setDebugCreated(bool value) = 0;

	// The module's context, created (a private CApplicationContext) when there is none yet.
	static IVyxContext& getInstance();
	static bool isContextInitialised();
	// The module's context pointer.
	static IVyxContext** _getInstance();

protected:
	void contextReady();
};

// The context that stores state. Apart from the registry operations, its accessors are plain reads
// and writes of one member, with no check and no side effect.
class CApplicationContext : public IVyxContext
{
public:
	CApplicationContext();
	~CApplicationContext() override;

	void* getSingletonPointer(const std::string& singletonName) override;
	void setSingletonPointer(const std::string& singletonName, void* ptr) override;
	void releaseSingletonPointer(const std::string& singletonName, void* ptr) override;
	CLog* getErrorLog() override { return _ErrorLog; }
	// Only the pointer is replaced. The previous log is not deleted here, and null is accepted, so
	// whoever installs a log remains responsible for its lifetime. The other log and displayer
	// setters work the same way.
	void setErrorLog(CLog* log) override { _ErrorLog = log; }
	CLog* getWarningLog() override { return _WarningLog; }
	void setWarningLog(CLog* log) override { _WarningLog = log; }
	CLog* getInfoLog() override { return _InfoLog; }
	void setInfoLog(CLog* log) override { _InfoLog = log; }
	CLog* getDebugLog() override { return _DebugLog; }
	void setDebugLog(CLog* log) override { _DebugLog = log; }
	CLog* getAssertLog() override { return _AssertLog; }
	void setAssertLog(CLog* log) override { _AssertLog = log; }
	CMemDisplayer* getDefaultMemDisplayer() override { return _DefaultMemDisplayer; }
	void setDefaultMemDisplayer(CMemDisplayer* d) override { _DefaultMemDisplayer = d; }
	CMsgBoxDisplayer* getDefaultMsgBoxDisplayer() override { return _DefaultMsgBoxDisplayer; }
	void setDefaultMsgBoxDisplayer(CMsgBoxDisplayer* d) override { _DefaultMsgBoxDisplayer = d; }
	bool getAssertBreakRequested() override { return _AssertBreakRequested; }
	void setAssertBreakRequested(bool value) override { _AssertBreakRequested = value; }
	bool getAssertsDisabled() override { return _AssertsDisabled; }
	void setAssertsDisabled(bool value) override { _AssertsDisabled = value; }
	bool getDebugCreated() override { return _DebugCreated; }
	void setDebugCreated(bool value) override { _DebugCreated = value; }

private:
	// One object per key. Since the values are untyped pointers, destroying the map frees the
	// entries but not the objects. Deleting an object needs its real type, which is why
	// releaseInstance in the macro does it.
	std::map<std::string, void*> _SingletonRegistry;
	// The null initialisers here and below make an empty slot recognisable, rather than leaving an
	// indeterminate pointer until a setter is called.
	CLog* _ErrorLog = nullptr;
	CLog* _WarningLog = nullptr;
	CLog* _InfoLog = nullptr;
	CLog* _DebugLog = nullptr;
	CLog* _AssertLog = nullptr;
	CMemDisplayer* _DefaultMemDisplayer = nullptr;
	CMsgBoxDisplayer* _DefaultMsgBoxDisplayer = nullptr;
	bool _AssertBreakRequested = false;
	bool _AssertsDisabled = false;
	bool _DebugCreated = false;
};

// Forwards every operation to another module's context (not owned).
class CLibraryContext : public IVyxContext
{
public:
	// Binds to the given context without copying anything from it, so that context must outlive
	// this object.
	explicit CLibraryContext(IVyxContext& applicationContext);
	~CLibraryContext() override;

	// A library's registrations land in the target's registry. If the application has registered
	// "CBigFile", a library asking for "CBigFile" through this class gets that same object instead
	// of making a second one.
	void* getSingletonPointer(const std::string& n) override { return _ApplicationContext.getSingletonPointer(n); }
	void setSingletonPointer(const std::string& n, void* p) override { _ApplicationContext.setSingletonPointer(n, p); }
	void releaseSingletonPointer(const std::string& n, void* p) override
	{
		_ApplicationContext.releaseSingletonPointer(n, p);
	}
	// The target is asked on each call and nothing is cached, so a log installed in the
	// application after this object was built is still the one returned here.
	CLog* getErrorLog() override { return _ApplicationContext.getErrorLog(); }
	void setErrorLog(CLog* log) override { _ApplicationContext.setErrorLog(log); }
	CLog* getWarningLog() override { return _ApplicationContext.getWarningLog(); }
	void setWarningLog(CLog* log) override { _ApplicationContext.setWarningLog(log); }
	CLog* getInfoLog() override { return _ApplicationContext.getInfoLog(); }
	void setInfoLog(CLog* log) override { _ApplicationContext.setInfoLog(log); }
	CLog* getDebugLog() override { return _ApplicationContext.getDebugLog(); }
	void setDebugLog(CLog* log) override { _ApplicationContext.setDebugLog(log); }
	CLog* getAssertLog() override { return _ApplicationContext.getAssertLog(); }
	void setAssertLog(CLog* log) override { _ApplicationContext.setAssertLog(log); }
	CMemDisplayer* getDefaultMemDisplayer() override { return _ApplicationContext.getDefaultMemDisplayer(); }
	void setDefaultMemDisplayer(CMemDisplayer* d) override { _ApplicationContext.setDefaultMemDisplayer(d); }
	CMsgBoxDisplayer* getDefaultMsgBoxDisplayer() override { return _ApplicationContext.getDefaultMsgBoxDisplayer(); }
	void setDefaultMsgBoxDisplayer(CMsgBoxDisplayer* d) override { _ApplicationContext.setDefaultMsgBoxDisplayer(d); }
	bool getAssertBreakRequested() override { return _ApplicationContext.getAssertBreakRequested(); }
	void setAssertBreakRequested(bool v) override { _ApplicationContext.setAssertBreakRequested(v); }
	bool getAssertsDisabled() override { return _ApplicationContext.getAssertsDisabled(); }
	void setAssertsDisabled(bool v) override { _ApplicationContext.setAssertsDisabled(v); }
	bool getDebugCreated() override { return _ApplicationContext.getDebugCreated(); }
	void setDebugCreated(bool v) override { _ApplicationContext.setDebugCreated(v); }

private:
	// A reference cannot be rebound, so the target is fixed for the life of the object and the
	// class has no usable assignment operator. The target is called virtually and may itself be a
	// forwarding context.
	IVyxContext& _ApplicationContext;
};

// Hands the calling module's context to an engine library that lib has loaded: the library
// exports "libraryEntry", a variable holding the address of its entry function.
typedef void (*TLibraryEntryFunc)(IVyxContext& context);
// The exported symbol is a variable, so looking it up yields the address of a function pointer,
// which has to be read once to get the function to call. The context is passed by reference and
// must stay alive for as long as the library keeps using it.
void initVyxLibrary(CLibrary& lib);

// Step 2 of the safe-singleton lookup (the assertion when no context exists yet) and step 3
// (the lookup by key in the module's context); null when the key is not registered.
void* safeSingletonFind(const char* key);

// The plain lookup (no context check): the module's cached pointer, else the object registered
// under the key in the module's context, else a new object registered there.
template <class T> T* findOrCreatePlainSingleton(const char* key, T*& cached)
{
	// Once the cache is filled the registry is not consulted again, so later changes under the key
	// do not reach this module. The caller's pointer must start out null, or its value is returned
	// as it stands.
	if (cached == nullptr)
	{
		// This creates a context if the module has none, so an object made before the module is
		// given a shared context is registered in the private one.
		IVyxContext& context = IVyxContext::getInstance();
		void* found = context.getSingletonPointer(key);
		// Covers the case where another module came first. If module A registered its object under
		// the key, module B arrives with a null cache, finds A's pointer, caches it and constructs
		// nothing. The cast is unchecked, so both must use the same T for the key.
		if (found != nullptr)
			cached = static_cast<T*>(found);
		else
		{
			// Neither the cache nor the registry is set until the constructor returns, so T's
			// constructor must not look up its own key. If it throws, both stay empty and the next
			// call tries again.
			cached = new T();
			// Publishes the object so that modules sharing this context find it instead of
			// creating their own.
			context.setSingletonPointer(key, cached);
		}
	}
	return cached;
}

} // namespace VXMISC

// Safe singletons: the object looks itself up in the context by key on first use, creates and
// registers itself when absent, and is then cached per module.
// In the class: VXMISC_SAFE_SINGLETON_DECL(CFoo) (key "CFoo") or
// VXMISC_SAFE_SINGLETON_DECL_KEY(CFoo, "key"); in one source: VXMISC_SAFE_SINGLETON_IMPL(CFoo).
// The macro leaves the class in private access.
#define VXMISC_SAFE_SINGLETON_DECL_KEY(className, key)                                                                 \
private:                                                                                                               \
	static className* _CachedInstance;                                                                                 \
                                                                                                                       \
public:                                                                                                                \
	static const char* singletonKey()                                                                                  \
	{                                                                                                                  \
		return key;                                                                                                    \
	}                                                                                                                  \
	static className& getInstance()                                                                                    \
	{                                                                                                                  \
		if (_CachedInstance == nullptr)                                                                                \
		{                                                                                                              \
			void* found = VXMISC::safeSingletonFind(key);                                                              \
			if (found != nullptr)                                                                                      \
				_CachedInstance = static_cast<className*>(found);                                                      \
			else                                                                                                       \
			{                                                                                                          \
				_CachedInstance = new className;                                                                       \
				VXMISC::IVyxContext::getInstance().setSingletonPointer(key, _CachedInstance);                          \
			}                                                                                                          \
		}                                                                                                              \
		return *_CachedInstance;                                                                                       \
	}                                                                                                                  \
	static void releaseInstance()                                                                                      \
	{                                                                                                                  \
		if (_CachedInstance != nullptr)                                                                                \
		{                                                                                                              \
			VXMISC::IVyxContext::getInstance().releaseSingletonPointer(key, _CachedInstance);                          \
			delete _CachedInstance;                                                                                    \
			_CachedInstance = nullptr;                                                                                 \
		}                                                                                                              \
	}                                                                                                                  \
                                                                                                                       \
private:

// The key is the class name exactly as written, without its namespace:
// VXMISC_SAFE_SINGLETON_DECL(CBigFile) gives "CBigFile". Two classes of the same name in different
// namespaces would therefore share a key and need the explicit-key form, and renaming a class
// changes its key.
#define VXMISC_SAFE_SINGLETON_DECL(className) VXMISC_SAFE_SINGLETON_DECL_KEY(className, #className)

// Use it inside the class's namespace, once per module, since a second definition breaks the
// one-definition rule. The null is a constant initialiser, in place before any constructor of a
// static object runs, so getInstance can rely on it even that early. The semicolon is already
// included.
#define VXMISC_SAFE_SINGLETON_IMPL(className) className* className::_CachedInstance = nullptr;

#endif
