// Classes created by name: the registry behind polymorphic pointers in streams.
#ifndef VX_CLASS_REGISTRY_H
#define VX_CLASS_REGISTRY_H

#include <string>
#include <typeinfo>
#include <unordered_map>

#include "vyx/misc/common.h"
#include "vyx/misc/stream.h"

namespace VXMISC
{

// Root of every class that can be created by name.
class IClassable
{
public:
	// The name the class is registered under; this is the text files store.
	virtual std::string getClassName() = 0;
	virtual ~IClassable() {}
};

// A classable object with its two-way serialisation.
class IStreamable : public IClassable
{
public:
	virtual void serial(IStream& f) = 0;
};

struct ERegistry : public Exception
{
	explicit ERegistry(const std::string& reason) : Exception(reason) {}
};

struct ERegisteredClass : public ERegistry
{
	ERegisteredClass() : ERegistry("Class already registered") {}
};

struct EUnregisteredClass : public ERegistry
{
	EUnregisteredClass() : ERegistry("Class not registered") {}
};

// Module-wide table from class name to creator. Filled at start-up on one thread; not locked.
class CClassRegistry
{
public:
	using TCreateFunction = IClassable* (*)();

	static void initRegistry();
	static void releaseRegistry();

	// A second registration of a name keeps the first, reports a stop and throws ERegisteredClass.
	static void registerClass(const std::string& className, TCreateFunction creator, const std::string& typeName);

	// A new instance owned by the caller, or null when the name is not registered.
	static IClassable* create(const std::string& className);

	// True when the object's name is registered for the object's own dynamic type.
	static bool checkClassType(IClassable* obj);

	struct ClassEntry
	{
		std::string TypeName;
		TCreateFunction CreateFunction;
	};

private:
	static std::unordered_map<std::string, ClassEntry>* Registry;
};

// In a registrable class: its name and creator.
#define VXMISC_DECLARE_CLASS(_class_)                                                                                  \
	virtual std::string getClassName() override                                                                        \
	{                                                                                                                  \
		return #_class_;                                                                                               \
	}                                                                                                                  \
	static VXMISC::IClassable* creator()                                                                               \
	{                                                                                                                  \
		return new _class_;                                                                                            \
	}

// Registers a class declared with VXMISC_DECLARE_CLASS.
#define VXMISC_REGISTER_CLASS(_class_)                                                                                 \
	VXMISC::CClassRegistry::registerClass(#_class_, _class_::creator, typeid(_class_).name())

} // namespace VXMISC

#endif
