/*
 * Stores 16-bit or 32-bit indices and hands sizing, locking and residency over to CBufferMemory,
 * which vertex-style buffers can drive through the same fields. Callers lock the buffer through a
 * read or read-write object, which then computes addresses in the locked memory from the current
 * format. Files hold indices as 32-bit values whatever the format, so serial converts through a
 * temporary vector. A driver record points back to its buffer and unlinks itself from the driver
 * when destroyed.
 */
#include "vyx/3d/index_buffer.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"

#include "buffer_memory.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Driver record

IIBDrvInfos::IIBDrvInfos(IDriver* drv, ItIBDrvInfoPtrList it, CIndexBuffer* ib)
    : OwnerBuffer(ib), _Driver(drv), _DriverIterator(it)
{
}

IIBDrvInfos::~IIBDrvInfos()
{
	// The iterator is the record's own place in the driver's list, so the driver can drop it
	// without a search; a null driver means there is no list to leave.
	if (_Driver)
		_Driver->unlinkIndexBufferRecord(_DriverIterator);
	OwnerBuffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction

void CIndexBuffer::initDefault()
{
	// Common starting state of the constructors: empty, unlocked, not resident and 32-bit.
	_InternalFlags = 0;
	_Format = Indices32;
	_NbIndexes = 0;
	_Capacity = 0;
	_LockedBuffer = nullptr;
	_LockCounter = 0;
	_Location = CVertexBuffer::NotResident;
	_PreferredMemory = CVertexBuffer::RAMPreferred;
	_ResidentSize = 0;
	_KeepLocalMemory = false;
}

CIndexBuffer::CIndexBuffer()
{
	initDefault();
}

CIndexBuffer::CIndexBuffer(const char* name)
{
	initDefault();
	_Name = name ? name : "";
}

CIndexBuffer::CIndexBuffer(const CIndexBuffer& ib) : CRefCount()
{
	// The assignment first asserts that this buffer is not locked, so the lock fields need their
	// values before it runs.
	initDefault();
	operator=(ib);
}

CIndexBuffer::~CIndexBuffer()
{
	if (DrvInfos)
	{
		// The back pointer is cleared before the record goes, so its destruction cannot reach a
		// buffer that is itself being destroyed.
		DrvInfos->OwnerBuffer = nullptr;
		DrvInfos.kill();
	}
}

CIndexBuffer& CIndexBuffer::operator=(const CIndexBuffer& ib)
{
	// Copies the local indices and settings but not the residency: the target becomes non-resident
	// with everything marked touched. The name is left as it was.
	vxassertmsg(!isLocked(), ("The index buffer is locked."));
	if (this == &ib)
		return *this;
	_NbIndexes = ib._NbIndexes;
	_Capacity = ib._Capacity;
	_NonResidentIndexes = ib._NonResidentIndexes;
	_PreferredMemory = ib._PreferredMemory;
	_KeepLocalMemory = ib._KeepLocalMemory;
	_Format = ib._Format;
	_InternalFlags = TouchedAll;
	_Location = CVertexBuffer::NotResident;
	_ResidentSize = 0;
	return *this;
}

// ---------------------------------------------------------------------------------------------
// Size and memory

void CIndexBuffer::setFormat(TFormat format)
{
	if (format == _Format)
		return;
	// The count is saved, the indices are deleted under the old width, and the same count is set
	// again under the new one. Values are not converted, so the caller has to fill the buffer
	// afterwards.
	uint32 count = _NbIndexes;
	deleteAllIndexes();
	_Format = format;
	setNumIndexes(count);
}

void CIndexBuffer::reserve(uint32 n)
{
	CBufferMemory::reserve(*this, n);
}

void CIndexBuffer::setNumIndexes(uint32 n)
{
	CBufferMemory::setCount(*this, n);
}

void CIndexBuffer::deleteAllIndexes()
{
	CBufferMemory::deleteAll(*this);
}

void CIndexBuffer::setPreferredMemory(TPreferredMemory preferredMemory, bool keepLocalMemory)
{
	CBufferMemory::setPreferredMemory(*this, preferredMemory, keepLocalMemory);
}

void CIndexBuffer::restoreLocalMemory()
{
	CBufferMemory::restoreLocalMemory(*this);
}

// ---------------------------------------------------------------------------------------------
// Locking

bool CIndexBuffer::isResident() const
{
	return CBufferMemory::isResident(*this);
}

bool CIndexBuffer::checkLockedBuffer() const
{
	return CBufferMemory::checkLockedBuffer(*this);
}

void CIndexBuffer::lock(CIndexBufferReadWrite& lockObject, uint first, uint last)
{
	// The lock object is tied to the buffer first, then the memory is locked for writing; the
	// const overload does the same with the read-only flag.
	CBufferMemory::attach(lockObject, this);
	lockInternal(first, last, false);
}

void CIndexBuffer::lock(CIndexBufferRead& lockObject, uint first, uint last) const
{
	CBufferMemory::attach(lockObject, this);
	lockInternal(first, last, true);
}

void CIndexBuffer::lockInternal(uint first, uint last, bool readOnly) const
{
	CBufferMemory::lockInternal(*this, first, last, readOnly);
}

void CIndexBuffer::unlock(uint /* first */, uint /* last */)
{
	// The range is not used: unlocking applies to the buffer as a whole.
	unlock();
}

void CIndexBuffer::unlock() const
{
	CBufferMemory::unlock(*this);
}

// ---------------------------------------------------------------------------------------------
// Residency

void CIndexBuffer::setLocation(TLocation newLocation)
{
	CBufferMemory::setLocation(*this, newLocation);
}

void CIndexBuffer::fillBuffer()
{
	CBufferMemory::fillBuffer(*this);
}

// ---------------------------------------------------------------------------------------------
// Files

void CIndexBuffer::toSerialVector(std::vector<uint32>& dest) const
{
	// Takes no more than the local copy really holds: 6 indices of 16 bits with 8 bytes stored
	// yield 4.
	size_t count = std::min<size_t>(_NbIndexes, _NonResidentIndexes.size() / getIndexNumBytes());
	dest.resize(count);
	if (_Format == Indices32)
	{
		// An empty vector may return a null data pointer, which memcpy must not be given.
		if (count)
			std::memcpy(dest.data(), _NonResidentIndexes.data(), count * 4);
	}
	else
	{
		const uint8* src = _NonResidentIndexes.data();
		for (size_t k = 0; k < count; ++k)
		{
			uint16 v;
			// Copying bytes avoids reading a uint16 through a byte pointer.
			std::memcpy(&v, src + 2 * k, 2);
			dest[k] = v;
		}
	}
}

void CIndexBuffer::restoreFromSerialVector(const std::vector<uint32>& src)
{
	if (_Format == Indices16)
	{
		_NonResidentIndexes.resize(2 * src.size());
		uint8* dst = _NonResidentIndexes.data();
		for (size_t k = 0; k < src.size(); ++k)
		{
			// When called from serial this holds already, because the values were checked against
			// the 16-bit limit there.
			vxassert(src[k] <= 0xffff);
			uint16 v = uint16(src[k]);
			std::memcpy(dst + 2 * k, &v, 2);
		}
	}
	else
	{
		vxassert(_Format == Indices32);
		_NonResidentIndexes.resize(4 * src.size());
		if (!src.empty())
			std::memcpy(_NonResidentIndexes.data(), src.data(), 4 * src.size());
	}
}

void CIndexBuffer::serial(IStream& f)
{
	uint32 version = f.serialVersion(2);
	std::vector<uint32> indices;
	if (version == 0)
	{
		vxassert(f.isReading());
		if (!f.isReading())
			return;
		// Version 0 stores three groups, each a pair of counts and a list. The middle one is kept;
		// the others are read just to move past them.
		uint32 a0, a1, b0, b1, c0, c1;
		std::vector<uint32> dropped;
		f.serial(a0, a1);
		f.serialCont(dropped);
		f.serial(b0, b1);
		f.serialCont(indices);
		f.serial(c0, c1);
		f.serialCont(dropped);
		// Three indices per triangle.
		if (b0 > 0x55555555u || b1 > 0x55555555u)
			throw EInvalidDataStream("Invalid triangle count %u", std::max(b0, b1));
		// The limit above keeps both products within 32 bits, since 3 * 0x55555555 is 0xFFFFFFFF.
		_NbIndexes = 3 * b0;
		_Capacity = 3 * b1;
	}
	else
	{
		if (f.isReading())
		{
			f.serial(_NbIndexes, _Capacity);
			f.serialCont(indices);
		}
		else
		{
			toSerialVector(indices);
			f.serial(_NbIndexes, _Capacity);
			f.serialCont(indices);
		}
		_PreferredMemory = CVertexBuffer::serialPreferredMemory(f, _PreferredMemory);
		if (version == 1)
		{
			// Version 1 has five booleans here that are read and thrown away to keep the stream
			// position right.
			bool dropped[5] = {false, false, false, false, false};
			for (bool& b : dropped)
				f.serial(b);
		}
	}
	if (f.isReading())
	{
		if (_NbIndexes > _Capacity)
			throw EInvalidDataStream("Index count above the capacity %u", _Capacity);
		// The capacity sizes the local copy: no buffer wants more memory than its whole file.
		uint32 total = f.getStreamSize();
		// A stream size of 0 skips this test. The product is taken in 64 bits because 0x40000000
		// indices of 4 bytes would wrap to 0 in 32.
		if (total && uint64(_Capacity) * getIndexNumBytes() > total)
			throw EStreamOverflow("Index capacity %u larger than the stream", _Capacity);
		// The width is not stored: a 16-bit buffer cannot take what does not fit it.
		if (_Format == Indices16)
			for (uint32 index : indices)
				if (index > 0xffff)
					throw EInvalidDataStream("Index %u beyond a 16-bit index buffer", index);
		restoreFromSerialVector(indices);
		// Comes last, when count, capacity and local bytes have all been read and checked.
		restoreLocalMemory();
	}
}

// ---------------------------------------------------------------------------------------------
// Lock objects

void CIndexBufferRead::unlock()
{
	if (_Parent)
	{
		// The parent is cleared before the buffer is unlocked, so a second call does nothing. The
		// cast is needed because the overload taking a range is not const.
		const CIndexBuffer* parent = _Parent;
		_Parent = nullptr;
		const_cast<CIndexBuffer*>(parent)->unlock(_First, _Last);
	}
}

void CIndexBufferReadWrite::unlock()
{
	if (_Parent)
	{
		CIndexBuffer* parent = _Parent;
		_Parent = nullptr;
		parent->unlock(_First, _Last);
	}
}

CIndexBuffer::TFormat CIndexBufferRead::getFormat() const
{
	vxassert(_Parent);
	return _Parent->getFormat();
}

uint CIndexBufferRead::getIndexNumBytes() const
{
	vxassert(_Parent);
	return _Parent->getIndexNumBytes();
}

// Valid while the buffer is locked. The index is scaled by the format's width, so index 5 is at
// byte 10 or byte 20.
const void* CIndexBufferRead::getPtr(uint index) const
{
	vxassert(_Parent->checkLockedBuffer());
	switch (_Parent->_Format)
	{
		case CIndexBuffer::Indices16:
			return _Parent->_LockedBuffer + 2 * size_t(index);
		case CIndexBuffer::Indices32:
			return _Parent->_LockedBuffer + 4 * size_t(index);
		default:
			vxassert(0);
			return nullptr;
	}
}

CIndexBuffer::TFormat CIndexBufferReadWrite::getFormat() const
{
	vxassert(_Parent);
	return _Parent->getFormat();
}

uint CIndexBufferReadWrite::getIndexNumBytes() const
{
	vxassert(_Parent);
	return _Parent->getIndexNumBytes();
}

void* CIndexBufferReadWrite::getPtr(uint index)
{
	vxassert(_Parent->checkLockedBuffer());
	switch (_Parent->_Format)
	{
		case CIndexBuffer::Indices16:
			return _Parent->_LockedBuffer + 2 * size_t(index);
		case CIndexBuffer::Indices32:
			return _Parent->_LockedBuffer + 4 * size_t(index);
		default:
			vxassert(0);
			return nullptr;
	}
}

namespace
{
// Writes n consecutive indices from position index without a bounds check. In the 16-bit format
// the values must fit: 70000 would be stored as 4464.
void writeIndices(CIndexBuffer::TFormat format, uint8* base, uint index, const uint32* values, uint n)
{
	if (format == CIndexBuffer::Indices16)
	{
		for (uint k = 0; k < n; ++k)
		{
			uint16 v = uint16(values[k]);
			std::memcpy(base + 2 * (size_t(index) + k), &v, 2);
		}
	}
	else if (format == CIndexBuffer::Indices32)
		std::memcpy(base + 4 * size_t(index), values, 4 * n);
	else
		vxassert(0);
}
} // namespace

// The position counts indices, not lines, so line k starts at 2 * k.
void CIndexBufferReadWrite::setLine(uint index, uint32 i0, uint32 i1)
{
	vxassert(_Parent->checkLockedBuffer());
	const uint32 v[2] = {i0, i1};
	writeIndices(_Parent->_Format, _Parent->_LockedBuffer, index, v, 2);
}

// Triangle k starts at position 3 * k.
void CIndexBufferReadWrite::setTri(uint index, uint32 i0, uint32 i1, uint32 i2)
{
	vxassert(_Parent->checkLockedBuffer());
	const uint32 v[3] = {i0, i1, i2};
	writeIndices(_Parent->_Format, _Parent->_LockedBuffer, index, v, 3);
}

} // namespace VX3D
