/*
 * Gives each module one context, through which named singletons are found and the module's
 * commands and instance counters are registered. A context's constructor calls contextReady, which
 * sets the module's pointer; the base destructor undoes the registrations and clears it. The
 * application context keeps the name-to-pointer registry but doesn't own the objects.
 * initVyxLibrary hands the current context to a loaded library through its entry function.
 */
#include "vyx/misc/app_context.h"

#include "vyx/misc/command.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/instance_counter.h"

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// IVyxContext

IVyxContext** IVyxContext::_getInstance()
{
	// One per module: the engine is linked into each module with hidden symbols.
	static IVyxContext* instance = nullptr;
	// Returns the address of the pointer, so that contextReady and the destructor can change it.
	return &instance;
}

IVyxContext& IVyxContext::getInstance()
{
	if (*_getInstance() == nullptr)
		new CApplicationContext; // sets the module's pointer in contextReady; never deleted
	return **_getInstance();
}

bool IVyxContext::isContextInitialised()
{
	return *_getInstance() != nullptr;
}

void IVyxContext::contextReady()
{
	// A module may have only one context at a time.
	vxassert(*(_getInstance()) == NULL);
	*_getInstance() = this;
	CInstanceCounterManager::getInstance().registerModuleCounters(&CModuleInstanceCounters::getInstance());
	ICommand::registerLocalCommands();
}

IVyxContext::~IVyxContext()
{
	// Only the context that the module points to undoes the registrations, in the reverse order of
	// contextReady, and clears the pointer last.
	if (*_getInstance() == this)
	{
		ICommand::unregisterLocalCommands();
		CInstanceCounterManager::getInstance().unregisterModuleCounters(&CModuleInstanceCounters::getInstance());
		*_getInstance() = nullptr;
	}
}

// ---------------------------------------------------------------------------------------------
// CApplicationContext

CApplicationContext::CApplicationContext()
{
	// Called in the constructor body, when the registry member already exists and the context can
	// be used.
	contextReady();
}

CApplicationContext::~CApplicationContext()
{
	// The singletons stay alive: modules that cached them keep using them.
	_SingletonRegistry.clear();
}

void* CApplicationContext::getSingletonPointer(const std::string& singletonName)
{
	auto it = _SingletonRegistry.find(singletonName);
	return it == _SingletonRegistry.end() ? nullptr : it->second;
}

void CApplicationContext::setSingletonPointer(const std::string& singletonName, void* ptr)
{
	// A name must be released before it can be registered again.
	vxassert(_SingletonRegistry.find(singletonName) == _SingletonRegistry.end());
	_SingletonRegistry[singletonName] = ptr;
}

void CApplicationContext::releaseSingletonPointer(const std::string& singletonName, void* ptr)
{
	vxassert(_SingletonRegistry.find(singletonName) != _SingletonRegistry.end());
	if (_SingletonRegistry.find(singletonName) == _SingletonRegistry.end())
		return;
	vxassert(_SingletonRegistry.find(singletonName)->second == ptr);
	_SingletonRegistry.erase(singletonName);
}

// ---------------------------------------------------------------------------------------------
// CLibraryContext

CLibraryContext::CLibraryContext(IVyxContext& applicationContext) : _ApplicationContext(applicationContext)
{
	// Sets the pointer of the module this code is linked into, which is separate from the
	// application's.
	contextReady();
}

CLibraryContext::~CLibraryContext() = default;

// ---------------------------------------------------------------------------------------------

void* safeSingletonFind(const char* key)
{
	if (!IVyxContext::isContextInitialised())
	{
		vxassertmsg(
		    VXMISC::IVyxContext::isContextInitialised(),
		    ("You are trying to access a safe singleton without having initialized a Vyx context. The simplest "
		     "correction is to add 'VXMISC::CApplicationContext myApplicationContext;' at the very beginning of "
		     "your application."));
	}
	// If there is still no context here, getInstance creates one, whose registry starts empty.
	return IVyxContext::getInstance().getSingletonPointer(key);
}

// ---------------------------------------------------------------------------------------------

void initVyxLibrary(CLibrary& lib)
{
	vxassert(lib.isLibraryLoaded());
	if (!lib.isLibraryLoaded())
		return;
	void* funptrptr = lib.getSymbolAddress("libraryEntry");
	vxassert(funptrptr != NULL);
	if (funptrptr == nullptr)
		return;
	// The exported symbol is a variable that holds the function pointer, not the function itself,
	// hence the extra dereference. An empty variable means that nothing is called.
	TLibraryEntryFunc entry = *static_cast<TLibraryEntryFunc*>(funptrptr);
	if (entry != nullptr)
		entry(IVyxContext::getInstance());
}

} // namespace VXMISC
