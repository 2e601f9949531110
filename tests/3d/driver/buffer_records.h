// Driver records over RAM, standing in for a driver's copies of vertex and index buffers.
#ifndef VX_TEST_3D_BUFFER_RECORDS_H
#define VX_TEST_3D_BUFFER_RECORDS_H

#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/vertex_buffer.h"

namespace VXTEST
{

// Counts its locks and unlocks; its memory grows to the largest range locked.
template <class TBase, class TBuffer, class TIterator, size_t UnitBytes> class CRamRecord : public TBase
{
public:
	explicit CRamRecord(TBuffer* owner) : TBase(nullptr, TIterator(), owner) {}

	void* lockRange(VXMISC::uint32 begin, VXMISC::uint32 end, bool readOnly)
	{
		(void)begin;
		if (Memory.size() < size_t(end) * UnitBytes)
			Memory.resize(size_t(end) * UnitBytes);
		++Locks;
		LastReadOnly = readOnly;
		return Memory.data();
	}

	std::vector<VXMISC::uint8> Memory;
	int Locks = 0;
	int Unlocks = 0;
	bool LastReadOnly = false;
};

class CRamVBRecord : public CRamRecord<VX3D::IVBDrvInfos, VX3D::CVertexBuffer, VX3D::ItVBDrvInfoPtrList, 1>
{
public:
	using CRamRecord::CRamRecord;
	VXMISC::uint8* lock(VXMISC::uint begin, VXMISC::uint end, bool readOnly) override
	{
		return static_cast<VXMISC::uint8*>(lockRange(begin, end, readOnly));
	}
	void unlock(VXMISC::uint, VXMISC::uint) override { ++Unlocks; }
};

class CRamIBRecord : public CRamRecord<VX3D::IIBDrvInfos, VX3D::CIndexBuffer, VX3D::ItIBDrvInfoPtrList, 4>
{
public:
	using CRamRecord::CRamRecord;
	void* lock(VXMISC::uint first, VXMISC::uint last, bool readOnly) override
	{
		return lockRange(first, last, readOnly);
	}
	void unlock(VXMISC::uint, VXMISC::uint) override { ++Unlocks; }
};

// What a driver does when it takes a buffer: a record, then the move of the content.
template <class TRecord, class TBuffer>
TRecord* makeResident(TBuffer& buffer, VX3D::CVertexBuffer::TLocation location = VX3D::CVertexBuffer::RAMResident)
{
	auto* record = new TRecord(&buffer);
	buffer.DrvInfos = record;
	buffer.setLocation(location);
	return record;
}

} // namespace VXTEST

#endif
