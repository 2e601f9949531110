// The serialisable classes of the 3D engine, registered by name before any engine file is read.
#ifndef VX3D_REGISTER_3D_H
#define VX3D_REGISTER_3D_H

#include <span>

#include "vyx/misc/class_registry.h"

namespace VX3D
{

// One row of the registration table: a class's file name, its creator and its run-time type name.
struct CSerial3dClass
{
	const char* Name;
	VXMISC::CClassRegistry::TCreateFunction Creator;
	const char* TypeName;
};

// The whole table, in registration order.
std::span<const CSerial3dClass> serial3dClasses();

// Registers every class of the table once per library; later calls return at once. A name that
// another piece of code registered first throws ERegisteredClass and leaves the flag clear.
void registerSerial3d();

} // namespace VX3D

#endif
