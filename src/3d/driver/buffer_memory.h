// Size, count, locking and residency code shared by CIndexBuffer and CVertexBuffer. Both keep
// a local copy of their elements and hand a driver record ranges in its own unit: indices for
// an index buffer, bytes for a vertex buffer.
#ifndef VX_3D_BUFFER_MEMORY_H
#define VX_3D_BUFFER_MEMORY_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// The code below names fields as the classes do, so that an assertion reads the same from the
// shared code as it did from either class.
struct CBufferMemory
{
	// Fields under one name for both buffers.
	static uint32& count(CIndexBuffer& b) { return b._NbIndexes; }
	static uint32& count(CVertexBuffer& b) { return b._NbVerts; }
	static uint32 count(const CIndexBuffer& b) { return b._NbIndexes; }
	static uint32 count(const CVertexBuffer& b) { return b._NbVerts; }
	static std::vector<uint8>& local(CIndexBuffer& b) { return b._NonResidentIndexes; }
	static std::vector<uint8>& local(CVertexBuffer& b) { return b._NonResidentVertices; }
	static const std::vector<uint8>& local(const CIndexBuffer& b) { return b._NonResidentIndexes; }
	static const std::vector<uint8>& local(const CVertexBuffer& b) { return b._NonResidentVertices; }
	static uint16 touchedCount(const CIndexBuffer&) { return CIndexBuffer::TouchedNumIndexes; }
	static uint16 touchedCount(const CVertexBuffer&) { return CVertexBuffer::TouchedNumVertices; }
	// Bytes of one element, driver units per element and bytes per driver unit.
	static size_t elementBytes(const CIndexBuffer& b) { return b.getIndexNumBytes(); }
	static size_t elementBytes(const CVertexBuffer& b) { return b._VertexSize; }
	static uint driverUnits(const CIndexBuffer&) { return 1; }
	static uint driverUnits(const CVertexBuffer& b) { return b._VertexSize; }
	static size_t unitBytes(const CIndexBuffer& b) { return b.getIndexNumBytes(); }
	static size_t unitBytes(const CVertexBuffer&) { return 1; }

	// What differs in making a buffer resident: the check of the local copy before it is sent
	// (false skips the copy), and the resident size kept afterwards.
	static bool checkSentCopy(const CIndexBuffer& ib, size_t /* size */)
	{
		const std::vector<uint8>& _NonResidentIndexes = ib._NonResidentIndexes;
		const uint32 _Capacity = ib._Capacity;
		const size_t b = ib.getIndexNumBytes();
		vxassert(_NonResidentIndexes.size() / b == _Capacity);
		return _Capacity != 0;
	}
	static bool checkSentCopy(const CVertexBuffer& vb, size_t size)
	{
		const std::vector<uint8>& _NonResidentVertices = vb._NonResidentVertices;
		vxassert(size <= _NonResidentVertices.size());
		return true;
	}
	static void checkFilled(const CIndexBuffer& ib, size_t bytes)
	{
		const std::vector<uint8>& _NonResidentIndexes = ib._NonResidentIndexes;
		vxassert(bytes <= _NonResidentIndexes.size());
	}
	static void checkFilled(const CVertexBuffer& vb, size_t size)
	{
		const std::vector<uint8>& _NonResidentVertices = vb._NonResidentVertices;
		vxassert(size <= _NonResidentVertices.size());
	}
	static void checkReadable(const CIndexBuffer& ib)
	{
		const CVertexBuffer::TLocation _Location = ib._Location;
		vxassertmsg(_Location == CVertexBuffer::RAMResident, ("Try to read a write only index buffer"));
	}
	static void checkReadable(const CVertexBuffer& vb)
	{
		using enum CVertexBuffer::TLocation;
		const CVertexBuffer::TLocation _Location = vb._Location;
		vxassertmsg(_Location == RAMResident, ("Try to read a write only vertex buffer"));
	}
	static void checkUnlock(const CIndexBuffer& ib)
	{
		const uint32 _LockCounter = ib._LockCounter;
		const uint8* _LockedBuffer = ib._LockedBuffer;
		const std::vector<uint8>& _NonResidentIndexes = ib._NonResidentIndexes;
		auto isResident = [&ib] { return ib.isResident(); };
		vxassertmsg(_LockCounter != 0, ("Index buffer not locked"));
		vxassert(_LockedBuffer || (!isResident() && _NonResidentIndexes.empty()));
	}
	static void checkUnlock(const CVertexBuffer& vb)
	{
		const uint32 _LockCounter = vb._LockCounter;
		const uint8* _LockedBuffer = vb._LockedBuffer;
		const std::vector<uint8>& _NonResidentVertices = vb._NonResidentVertices;
		auto isResident = [&vb] { return vb.isResident(); };
		vxassertmsg(_LockCounter != 0, ("Vertex buffer not locked"));
		vxassert(_LockedBuffer || (!isResident() && _NonResidentVertices.empty()));
	}
	static uint32 residentSize(const CIndexBuffer& b, size_t /* bytes */) { return b._Capacity; }
	static uint32 residentSize(const CVertexBuffer&, size_t bytes) { return uint32(bytes); }
	// The range a refill hands the driver.
	static uint fillRange(const CIndexBuffer& b, size_t /* bytes */) { return b._NbIndexes; }
	static uint fillRange(const CVertexBuffer&, size_t bytes) { return uint(bytes); }

	template <class TBuffer> static void reserve(TBuffer& b, uint32 n)
	{
		auto isLocked = [&b] { return b.isLocked(); };
		vxassert(!isLocked());
		if (b._Capacity != n)
		{
			b._Capacity = n;
			count(b) = std::min(count(b), b._Capacity);
			b.restoreLocalMemory();
		}
	}

	template <class TBuffer> static void setCount(TBuffer& b, uint32 n)
	{
		if (b._Capacity < n)
			b.reserve(n);
		if (count(b) != n)
		{
			b._InternalFlags |= touchedCount(b);
			count(b) = n;
		}
	}

	template <class TBuffer> static void deleteAll(TBuffer& b)
	{
		auto isLocked = [&b] { return b.isLocked(); };
		const auto& DrvInfos = b.DrvInfos;
		if (b._Capacity == 0)
			return;
		vxassert(!isLocked());
		std::vector<uint8>().swap(local(b));
		b._Capacity = 0;
		if (count(b) != 0)
		{
			count(b) = 0;
			b._InternalFlags |= touchedCount(b);
		}
		b.restoreLocalMemory();
		vxassert(DrvInfos == 0);
	}

	template <class TBuffer>
	static void setPreferredMemory(TBuffer& b, CVertexBuffer::TPreferredMemory preferredMemory, bool keepLocalMemory)
	{
		if (b._PreferredMemory != preferredMemory || b._KeepLocalMemory != keepLocalMemory)
		{
			// Back to local memory under the old preference first: a buffer that kept no local
			// copy must read its content back before the new one says a copy exists.
			b.restoreLocalMemory();
			b._PreferredMemory = preferredMemory;
			b._KeepLocalMemory = keepLocalMemory;
		}
	}

	template <class TBuffer> static void restoreLocalMemory(TBuffer& b)
	{
		b.setLocation(CVertexBuffer::NotResident);
		if (b.DrvInfos)
		{
			b.DrvInfos->OwnerBuffer = nullptr;
			b.DrvInfos.kill();
		}
	}

	template <class TBuffer> static bool isResident(const TBuffer& b)
	{
		return b._Location != CVertexBuffer::NotResident && b.DrvInfos != 0;
	}

	template <class TBuffer> static bool checkLockedBuffer(const TBuffer& b)
	{
		return b._LockedBuffer || (!b.isResident() && local(b).empty());
	}

	// Points a lock object at its buffer, releasing whatever it held.
	template <class TLock, class TBuffer> static void attach(TLock& lockObject, TBuffer* parent)
	{
		if (lockObject._Parent)
			lockObject.unlock();
		lockObject._Parent = parent;
		lockObject._First = 0;
		lockObject._Last = 0;
	}

	template <class TBuffer> static void lockInternal(const TBuffer& b, uint first, uint last, bool readOnly)
	{
		uint8*& _LockedBuffer = b._LockedBuffer;
		if (b._LockCounter != 0)
		{
			// Nested locks share the memory of the first one.
			vxassert((first == 0) && (last == 0));
		}
		else
		{
			vxassert(_LockedBuffer == nullptr);
			if (b.isResident() && !b._KeepLocalMemory)
			{
				if (readOnly)
					checkReadable(b);
				if (last == 0)
					last = count(b);
				const uint units = driverUnits(b);
				b._LockedBuffer = static_cast<uint8*>(b.DrvInfos->lock(first * units, last * units, readOnly));
			}
			else
				b._LockedBuffer = local(b).empty() ? nullptr : const_cast<uint8*>(local(b).data());
		}
		++b._LockCounter;
	}

	template <class TBuffer> static void unlock(const TBuffer& b)
	{
		checkUnlock(b);
		if (b._LockCounter)
			--b._LockCounter;
		if (b._LockCounter == 0)
		{
			// The touched range is not passed on: the driver flushes the whole buffer.
			if (b.isResident() && !b._KeepLocalMemory)
				b.DrvInfos->unlock(0, 0);
			b._LockedBuffer = nullptr;
		}
	}

	template <class TBuffer> static void setLocation(TBuffer& b, CVertexBuffer::TLocation newLocation)
	{
		const size_t eb = elementBytes(b);
		std::vector<uint8>& mem = local(b);
		const auto& DrvInfos = b.DrvInfos;
		if (newLocation == CVertexBuffer::NotResident)
		{
			const size_t size = eb * b._Capacity;
			mem.resize(size);
			if (b._Location == CVertexBuffer::RAMResident && b._PreferredMemory != CVertexBuffer::RAMVolatile &&
			    b._PreferredMemory != CVertexBuffer::AGPVolatile && !b._KeepLocalMemory)
			{
				vxassert(DrvInfos);
				// A record that died with its driver has nothing left to read back.
				if (b.DrvInfos)
				{
					const void* src = b.DrvInfos->lock(0, b._ResidentSize, true);
					size_t bytes = std::min(unitBytes(b) * b._ResidentSize, size);
					if (src && bytes)
						std::memcpy(mem.data(), src, bytes);
					b.DrvInfos->unlock(0, 0);
				}
			}
			b._Location = CVertexBuffer::NotResident;
			b._ResidentSize = 0;
			b._InternalFlags = TBuffer::TouchedAll;
		}
		else
		{
			vxassert(DrvInfos);
			if (!b.DrvInfos)
				return;
			bool isVolatile =
			    b._PreferredMemory == CVertexBuffer::RAMVolatile || b._PreferredMemory == CVertexBuffer::AGPVolatile;
			const uint32 n = isVolatile ? count(b) : b._Capacity;
			const size_t size = eb * n;
			if (b._Location != CVertexBuffer::NotResident)
				b.setLocation(CVertexBuffer::NotResident);
			void* dst = b.DrvInfos->lock(0, uint(size_t(driverUnits(b)) * n), false);
			const bool send = checkSentCopy(b, size);
			size_t bytes = std::min(size, mem.size());
			if (send && dst && bytes)
				std::memcpy(dst, mem.data(), bytes);
			b.DrvInfos->unlock(0, 0);
			if (b._PreferredMemory != CVertexBuffer::StaticPreferred && !b._KeepLocalMemory)
				std::vector<uint8>().swap(mem);
			b._InternalFlags = 0;
			b._Location = newLocation;
			b._ResidentSize = residentSize(b, size);
		}
	}

	template <class TBuffer> static void fillBuffer(TBuffer& b)
	{
		if (b.DrvInfos && b._KeepLocalMemory)
		{
			const std::vector<uint8>& mem = local(b);
			size_t bytes = size_t(count(b)) * elementBytes(b);
			checkFilled(b, bytes);
			bytes = std::min(bytes, mem.size());
			const uint range = fillRange(b, bytes);
			void* dst = b.DrvInfos->lock(0, range, false);
			if (dst && bytes)
				std::memcpy(dst, mem.data(), bytes);
			b.DrvInfos->unlock(0, range);
		}
	}
};

} // namespace VX3D

#endif
