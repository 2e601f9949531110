// CIndexBuffer: 16- or 32-bit vertex indices of a render pass, with the lock objects through
// which they are read and written and the driver record that holds them while resident.
#ifndef VX_3D_INDEX_BUFFER_H
#define VX_3D_INDEX_BUFFER_H

#include <list>
#include <string>
#include <vector>

#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

class IDriver;
class CIndexBuffer;
class IIBDrvInfos;
class CIndexBufferRead;
class CIndexBufferReadWrite;

typedef std::list<IIBDrvInfos*> TIBDrvInfoPtrList;
typedef TIBDrvInfoPtrList::iterator ItIBDrvInfoPtrList;

// A driver's record of one index buffer. Ranges are in indices.
class IIBDrvInfos : public VXMISC::CRefCount
{
public:
	IIBDrvInfos(IDriver* drv, ItIBDrvInfoPtrList it, CIndexBuffer* ib);
	virtual void* lock(uint first, uint last, bool readOnly) = 0;
	virtual void unlock(uint first, uint last) = 0;
	// Leaves the driver's list (when it has a driver) and the owner.
	virtual ~IIBDrvInfos();

	VXMISC::CRefPtr<CIndexBuffer> OwnerBuffer;

protected:
	// The driver clears the link of the records it leaves behind.
	friend class IDriver;
	IDriver* _Driver;
	ItIBDrvInfoPtrList _DriverIterator;
};

class CIndexBuffer : public VXMISC::CRefCount
{
public:
	enum TFormat
	{
		Indices16 = 0,
		Indices32,
		IndicesUnknownFormat
	};

	typedef CVertexBuffer::TPreferredMemory TPreferredMemory;
	typedef CVertexBuffer::TLocation TLocation;

	enum
	{
		TouchedNumIndexes = 0x0002,
		TouchedAll = 0xFFFF
	};

	CIndexBuffer();
	explicit CIndexBuffer(const char* name);
	CIndexBuffer(const CIndexBuffer& ib);
	~CIndexBuffer();
	CIndexBuffer& operator=(const CIndexBuffer& ib);

	void setFormat(TFormat format);
	TFormat getFormat() const { return _Format; }
	uint getIndexNumBytes() const { return _Format == Indices32 ? 4 : 2; }
	uint32 getNumIndexes() const { return _NbIndexes; }
	uint32 getCapacity() const { return _Capacity; }
	TLocation getLocation() const { return _Location; }

	void reserve(uint32 n);
	void setNumIndexes(uint32 n);
	void deleteAllIndexes();
	void setPreferredMemory(TPreferredMemory preferredMemory, bool keepLocalMemory);
	TPreferredMemory getPreferredMemory() const { return _PreferredMemory; }
	bool getKeepLocalMemory() const { return _KeepLocalMemory; }
	void restoreLocalMemory();
	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }

	// Locking; (0, 0) locks the whole buffer.
	void lock(CIndexBufferReadWrite& iba, uint first = 0, uint last = 0);
	void lock(CIndexBufferRead& iba, uint first = 0, uint last = 0) const;
	void unlock(uint first, uint last);
	void unlock() const;
	bool isLocked() const { return _LockCounter != 0; }
	bool isResident() const;
	bool checkLockedBuffer() const;

	// Driver side.
	void setLocation(TLocation newLocation);
	void fillBuffer();
	uint32 getResidentSize() const { return _ResidentSize; }

	void serial(VXMISC::IStream& f);

	// The indices as 32-bit values, and back (count and capacity unchanged).
	void toSerialVector(std::vector<uint32>& dest) const;
	void restoreFromSerialVector(const std::vector<uint32>& src);

	VXMISC::CRefPtr<IIBDrvInfos> DrvInfos;

public:
	// Touch word: TouchedNumIndexes when the count changes, TouchedAll after any move back to
	// local memory and on assignment, 0 when made resident.
	uint16 _InternalFlags;

private:
	friend class CIndexBufferRead;
	friend class CIndexBufferReadWrite;
	friend struct CBufferMemory;
	void initDefault();
	void lockInternal(uint first, uint last, bool readOnly) const;

	TFormat _Format;
	uint32 _NbIndexes;
	uint32 _Capacity;
	std::vector<uint8> _NonResidentIndexes;
	mutable uint8* _LockedBuffer;
	mutable uint32 _LockCounter;
	TLocation _Location;
	TPreferredMemory _PreferredMemory;
	uint32 _ResidentSize;
	bool _KeepLocalMemory;
	std::string _Name;
};

class CIndexBufferRead
{
public:
	CIndexBufferRead() = default;
	~CIndexBufferRead() { unlock(); }
	CIndexBufferRead(const CIndexBufferRead&) = delete;
	CIndexBufferRead& operator=(const CIndexBufferRead&) = delete;

	void unlock();
	const CIndexBuffer* getParent() const { return _Parent; }
	CIndexBuffer::TFormat getFormat() const;
	uint getIndexNumBytes() const;
	const void* getPtr(uint index = 0) const;
	void touchIndexes(uint first, uint last)
	{
		_First = first;
		_Last = last;
	}

private:
	friend class CIndexBuffer;
	friend struct CBufferMemory;
	const CIndexBuffer* _Parent = nullptr;
	uint _First = 0;
	uint _Last = 0;
};

class CIndexBufferReadWrite
{
public:
	CIndexBufferReadWrite() = default;
	~CIndexBufferReadWrite() { unlock(); }
	CIndexBufferReadWrite(const CIndexBufferReadWrite&) = delete;
	CIndexBufferReadWrite& operator=(const CIndexBufferReadWrite&) = delete;

	void unlock();
	CIndexBuffer* getParent() const { return _Parent; }
	CIndexBuffer::TFormat getFormat() const;
	uint getIndexNumBytes() const;
	void* getPtr(uint index = 0);
	void setLine(uint index, uint32 i0, uint32 i1);
	void setTri(uint index, uint32 i0, uint32 i1, uint32 i2);
	void touchIndexes(uint first, uint last)
	{
		_First = first;
		_Last = last;
	}

private:
	friend class CIndexBuffer;
	friend struct CBufferMemory;
	CIndexBuffer* _Parent = nullptr;
	uint _First = 0;
	uint _Last = 0;
};

} // namespace VX3D

#endif
