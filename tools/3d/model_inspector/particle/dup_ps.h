// Copies of particle elements for the editor's clipboard: through serialisation, so that every
// class copies itself in full; an element of a system is copied with its whole system, so that
// its links inside the system hold, then taken out of the copy.
#ifndef VX_MI_DUP_PS_H
#define VX_MI_DUP_PS_H

#include <type_traits>

#include "vyx/3d/typed_streamable.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"

namespace VX3D
{
class CPSLocated;
class CPSLocatedBindable;
} // namespace VX3D

namespace VXMI
{

// A new object of the same class (the caller owns it); stream errors are thrown, and so is a
// read that makes an object of another kind.
template <class T> T* DupSerializable(const T* in)
{
	VXMISC::CMemStream ms;
	vxassert(!ms.isReading());
	T* source = const_cast<T*>(in);
	if constexpr (std::is_base_of_v<VXMISC::IStreamable, T>)
	{
		VXMISC::IStreamable* p = source;
		ms.serialIStreamable(p);
	}
	else
		ms.serialPtr(source);
	VXMISC::CMemStream in2(true);
	in2.fillFrom(ms.buffer(), ms.length());
	vxassert(in2.isReading());
	T* out = nullptr;
	if constexpr (std::is_base_of_v<VXMISC::IStreamable, T>)
	{
		bool made = false;
		out = VX3D::readTypedStreamable<T>(in2, "the copy is not of the copied kind", made);
	}
	else
		try
		{
			in2.serialPtr(out);
		}
		catch (...)
		{
			// The stream hands out what it made before the failure.
			delete out;
			throw;
		}
	return out;
}

// Null for null, or when the copy fails (a warning then says why). Owned by no system.
VX3D::CPSLocated* DupPSLocated(const VX3D::CPSLocated* in);
// Null for null, or when the copy fails (a warning then says why). Bound to no located.
VX3D::CPSLocatedBindable* DupPSLocatedBindable(const VX3D::CPSLocatedBindable* in);

} // namespace VXMI

#endif
