// Ownership of the objects a stream creates while a primitive tree is read: a damaged stream
// can hand back an object it already gave (a back reference), which must never get a second
// owner, and an object whose read failed must be destroyed exactly once.
#ifndef VX_KEST_KEST_STREAM_READ_H
#define VX_KEST_KEST_STREAM_READ_H

#include "vyx/misc/class_registry.h"
#include "vyx/misc/stream.h"

namespace VXKEST
{
namespace KestStreamRead
{

// Open while a tree is read; the outermost scope forgets the objects met and destroys the
// properties that were replaced during the read.
class CScope
{
public:
	CScope();
	~CScope();
	CScope(const CScope&) = delete;
	CScope& operator=(const CScope&) = delete;
};

// One level of primitive nesting while a stream is read: a stream deeper than any tree a file
// holds is refused with EInvalidDataStream before the recursion can exhaust the stack.
class CLevel
{
public:
	explicit CLevel(VXMISC::IStream& f);
	~CLevel();
	CLevel(const CLevel&) = delete;
	CLevel& operator=(const CLevel&) = delete;
};
constexpr int MaxLevels = 256;

// Called by every primitive and property as its stream read starts.
void noteObject(const void* object);

// Destroyed when the outermost scope closes (the stream may still name it).
void retire(VXMISC::IStreamable* object);

// Reads one polymorphic pointer that the caller is to own. A back reference, a null pointer or
// an object that is not a T is refused with EInvalidDataStream; an object created by the call
// is destroyed when its read fails or when it is refused.
template <class T> T* readOwned(VXMISC::IStream& f);

// Implementation detail of readOwned.
VXMISC::IStreamable* readOwnedStreamable(VXMISC::IStream& f, bool (*isWanted)(VXMISC::IStreamable*));

template <class T> T* readOwned(VXMISC::IStream& f)
{
	VXMISC::IStreamable* p =
	    readOwnedStreamable(f, [](VXMISC::IStreamable* s) { return dynamic_cast<T*>(s) != nullptr; });
	return dynamic_cast<T*>(p);
}

} // namespace KestStreamRead
} // namespace VXKEST

#endif
