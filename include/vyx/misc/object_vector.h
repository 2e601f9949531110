// CObjectVector: an array without spare capacity, in a 16-byte aligned block.
#ifndef VX_OBJECT_VECTOR_H
#define VX_OBJECT_VECTOR_H

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

struct EReallocationFailed : public Exception
{
	EReallocationFailed() : Exception(std::string("Can't reallocate memory")) {}
};

// Every resize reallocates to the exact size. With ObjectBehaviour the elements are constructed and
// destroyed as they come and go; without it they are raw memory (byte buffers).
template <class T, bool ObjectBehaviour = true> class CObjectVector
{
public:
	CObjectVector() = default;

	CObjectVector(const CObjectVector& other)
	{
		resize(other._Size);
		copy(0, _Size, other._Data);
	}

	CObjectVector& operator=(const CObjectVector& other)
	{
		if (this != &other)
		{
			CObjectVector tmp(other);
			swap(tmp);
		}
		return *this;
	}

	~CObjectVector() { clear(); }

	void swap(CObjectVector& other) noexcept
	{
		std::swap(_Data, other._Data);
		std::swap(_Size, other._Size);
	}

	// n equal to the size: nothing; 0: clear. On failure the vector is unchanged.
	void resize(uint32 n)
	{
		if (n == _Size)
			return;
		if (n == 0)
		{
			clear();
			return;
		}
		if (uint64(n) * sizeof(T) > std::numeric_limits<size_t>::max() / 2)
			throw EReallocationFailed();
		T* block = static_cast<T*>(::operator new(size_t(n) * sizeof(T), std::align_val_t(16), std::nothrow));
		if (!block)
			throw EReallocationFailed();
		uint32 keep = n < _Size ? n : _Size;
		if constexpr (ObjectBehaviour)
		{
			uint32 built = 0;
			try
			{
				for (; built < keep; ++built)
					new (block + built) T(std::move(_Data[built]));
				for (; built < n; ++built)
					new (block + built) T();
			}
			catch (...)
			{
				for (uint32 i = 0; i < built; ++i)
					block[i].~T();
				::operator delete(block, std::align_val_t(16));
				throw;
			}
			destroyAll();
		}
		else
		{
			static_assert(std::is_trivially_copyable_v<T>, "raw CObjectVector needs trivially copyable elements");
			if (keep)
				std::memcpy(static_cast<void*>(block), _Data, size_t(keep) * sizeof(T));
		}
		freeBlock();
		_Data = block;
		_Size = n;
	}

	void clear()
	{
		if constexpr (ObjectBehaviour)
			destroyAll();
		freeBlock();
		_Data = nullptr;
		_Size = 0;
	}

	// Copies dstLast - dstFirst elements of src to the elements from dstFirst on; never writes past
	// the vector's elements.
	void copy(uint32 dstFirst, uint32 dstLast, const T* src)
	{
		vxassert(dstLast<=_Size);
		if (dstLast > _Size)
			dstLast = _Size;
		if (dstFirst >= dstLast)
			return;
		if constexpr (ObjectBehaviour)
		{
			for (uint32 i = dstFirst; i < dstLast; ++i)
				_Data[i] = src[i - dstFirst];
		}
		else
			std::memmove(static_cast<void*>(_Data + dstFirst), src, size_t(dstLast - dstFirst) * sizeof(T));
	}

	uint32 size() const { return _Size; }
	bool empty() const { return _Size == 0; }
	T* getPtr() { return _Data; }
	const T* getPtr() const { return _Data; }
	T& operator[](uint32 i) { return _Data[i]; }
	const T& operator[](uint32 i) const { return _Data[i]; }

private:
	void destroyAll()
	{
		for (uint32 i = 0; i < _Size; ++i)
			_Data[i].~T();
	}
	void freeBlock()
	{
		if (_Data)
			::operator delete(static_cast<void*>(_Data), std::align_val_t(16));
	}

	T* _Data = nullptr;
	uint32 _Size = 0;
};

} // namespace VXMISC

#endif
