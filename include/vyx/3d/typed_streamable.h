// Reading a polymorphic pointer that must be of one class, without leaking what a damaged file
// makes nor freeing an object read before.
#ifndef VX_3D_TYPED_STREAMABLE_H
#define VX_3D_TYPED_STREAMABLE_H

#include "vyx/misc/stream.h"

namespace VX3D
{

// A polymorphic pointer of class T. An object of another class is refused before it reads
// anything; one this read made but half read is freed; a reference to an earlier object is not.
// made tells whether this read made the object.
template <class T> T* readTypedStreamable(VXMISC::IStream& f, const char* notOne, bool& made)
{
	VXMISC::IStreamable* object = nullptr;
	made = false;
	bool accepted = true;
	try
	{
		accepted = f.serialIStreamable(object, made, &VXMISC::IStream::isStreamableOf<T>);
	}
	catch (...)
	{
		if (made)
			delete object;
		throw;
	}
	T* typed = dynamic_cast<T*>(object);
	if (!accepted || (object && !typed))
		throw VXMISC::EInvalidDataStream(f, notOne);
	return typed;
}

} // namespace VX3D

#endif
