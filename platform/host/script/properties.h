// Properties and indices of script values, read and set.
#ifndef VX_HOST_SCRIPT_PROPERTIES_H
#define VX_HOST_SCRIPT_PROPERTIES_H

#include <string>

#include "script/values.h"

namespace HostScript
{
// A parameter of a's blocks by name, or a sub-animatable of that name; null when a has neither.
Value* propertyOf(Animatable* a, const std::string& name);
// Sets a parameter of a's blocks by name; false when a has none of that name.
bool setPropertyOf(Animatable* a, const std::string& name, Value* v);

// The last property or index an operand read, for an assignment to it.
struct Target
{
	Value* Owner = nullptr;
	std::string Prop;
	Value* Index = nullptr;
};

// v.prop; an unknown property is a runtime error.
Value* getProperty(Value* v, const std::string& prop);
// v[i]
Value* getIndex(Value* v, Value* i);
// What t names set to v.
void setProperty(const Target& t, Value* v);
} // namespace HostScript

#endif
