/*
 * Maps class names to creator functions and type names, so objects can be made by name and checked
 * against their registration.
 */
#include "vyx/misc/class_registry.h"

#include "vyx/misc/debug.h"

namespace VXMISC
{

// Null before any dynamic initializer runs, so static constructors may already register classes.
std::unordered_map<std::string, CClassRegistry::ClassEntry>* CClassRegistry::Registry = nullptr;

void CClassRegistry::initRegistry()
{
	if (!Registry)
		Registry = new std::unordered_map<std::string, ClassEntry>(8);
}

void CClassRegistry::releaseRegistry()
{
	delete Registry;
	// Null makes the next initRegistry() build a fresh, empty table.
	Registry = nullptr;
}

void CClassRegistry::registerClass(const std::string& className, TCreateFunction creator, const std::string& typeName)
{
	initRegistry();
	// On a duplicate name emplace keeps the first entry.
	bool inserted = Registry->emplace(className, ClassEntry{typeName, creator}).second;
	if (!inserted)
	{
		vxstop;
		throw ERegisteredClass();
	}
}

IClassable* CClassRegistry::create(const std::string& className)
{
	initRegistry();
	auto it = Registry->find(className);
	if (it == Registry->end())
		return nullptr;
	return it->second.CreateFunction();
}

bool CClassRegistry::checkClassType(IClassable* obj)
{
	initRegistry();
	if (!obj)
		return false;
	auto it = Registry->find(obj->getClassName());
	if (it == Registry->end())
		return false;
	// Matches only if typeName was registered as the typeid name() string.
	return it->second.TypeName == typeid(*obj).name();
}

} // namespace VXMISC
