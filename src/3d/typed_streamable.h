// Reading a polymorphic pointer that must be of one class, without leaking what a damaged file
// makes nor freeing an object read before.
#ifndef VX_3D_TYPED_STREAMABLE_H
#define VX_3D_TYPED_STREAMABLE_H

#include "vyx/misc/stream.h"

namespace VX3D
{

// The stream position, or -1 when the stream cannot tell.
inline VXMISC::sint32 streamPosOrNone(const VXMISC::IStream& f)
{
	try
	{
		return f.isXmlMode() ? -1 : f.getPos();
	}
	catch (const VXMISC::ESeekNotSupported&)
	{
		return -1;
	}
}

// A polymorphic pointer of class T. An object this read made (more than its 8-byte id was read),
// but of another class or half read, is freed; a reference to an earlier object is not. made
// tells which it was; false also when the stream cannot tell.
template <class T> T* readTypedStreamable(VXMISC::IStream& f, const char* notOne, bool& made)
{
	VXMISC::IStreamable* object = nullptr;
	const VXMISC::sint32 start = streamPosOrNone(f);
	try
	{
		f.serialIStreamable(object);
	}
	catch (...)
	{
		// Once stored, only a new object's body runs.
		delete object;
		throw;
	}
	made = object && start >= 0 && f.getPos() - start > 8;
	T* typed = dynamic_cast<T*>(object);
	if (object && !typed)
	{
		if (made)
			delete object;
		throw VXMISC::EInvalidDataStream(f, notOne);
	}
	return typed;
}

} // namespace VX3D

#endif
