// CPSAttrib: one per-particle table of a located group. All tables of a group run in parallel:
// element i of each belongs to particle i. Removal moves the last element into the hole.
#ifndef VX3D_PS_ATTRIB_H
#define VX3D_PS_ATTRIB_H

#include <utility>
#include <string>
#include <vector>

#include "vyx/misc/debug.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::CRGBA;
using VXMISC::CVector;
using VXMISC::sint32;
using VXMISC::uint32;
using VXMISC::uint8;

// Element of tables found only in old located records: read and dropped.
struct CDummyCollision
{
	void serial(VXMISC::IStream& f);
};

// A pair of radii, element of some renderers' and zones' tables.
struct CRadiusPair
{
	float R1 = 0.f, R2 = 0.f;
	void serial(VXMISC::IStream& f) { f.serial(R1, R2); }
	bool operator==(const CRadiusPair& o) const { return R1 == o.R1 && R2 == o.R2; }
};

namespace PSAttribDetail
{
// Bytes of one element in a binary stream, to check a stored count against what remains.
template <class T> constexpr uint32 streamBytes()
{
	// The stored types are plain floats and integers; the old collision element stores a version
	// byte, a float and two vectors.
	if constexpr (std::is_same_v<T, CDummyCollision>)
		return 29;
	else
		return uint32(sizeof(T));
}
// Refuses a stored maximum or count that no table may hold, before anything is allocated.
void checkStoredSize(VXMISC::IStream& f, uint32 value, const char* what);
void checkStoredCount(VXMISC::IStream& f, uint32 count, uint32 elementBytes);
[[noreturn]] void throwBadVersion(VXMISC::IStream& f, uint32 ver);
} // namespace PSAttribDetail

template <class T> class CPSAttrib
{
public:
	typedef typename std::vector<T>::iterator iterator;
	typedef typename std::vector<T>::const_iterator const_iterator;

	// The largest table allowed (exclusive).
	static constexpr uint32 SizeLimit = 1u << 16;

	CPSAttrib() = default;

	// Reserves nbInstances elements and makes it the maximum; the elements are kept.
	void resize(uint32 nbInstances)
	{
		vxassert(nbInstances < (1 << 16));
		_Tab.reserve(nbInstances);
		_MaxSize = nbInstances;
	}

	// Appends; -1 when the table holds its maximum and that maximum is above 1.
	sint32 insert(const T& value)
	{
		if (_Tab.size() == _MaxSize && _MaxSize > 1)
			return -1;
		_Tab.push_back(value);
		return sint32(_Tab.size() - 1);
	}

	void remove(uint32 index)
	{
		vxassert(index < _Tab.size());
		if (index >= _Tab.size())
			return;
		if (index != _Tab.size() - 1)
			_Tab[index] = _Tab.back();
		_Tab.pop_back();
	}

	uint32 getSize() const { return uint32(_Tab.size()); }
	uint32 getMaxSize() const { return _MaxSize; }

	T& operator[](uint32 index) { return _Tab[index]; }
	const T& operator[](uint32 index) const { return _Tab[index]; }
	iterator begin() { return _Tab.begin(); }
	iterator end() { return _Tab.end(); }
	const_iterator begin() const { return _Tab.begin(); }
	const_iterator end() const { return _Tab.end(); }
	T* data() { return _Tab.data(); }
	const T* data() const { return _Tab.data(); }
	// Storage reserved (for the automatic growth of a located).
	uint32 getCapacity() const { return uint32(_Tab.capacity()); }

	void clear() { _Tab.clear(); }
	// Exchanges contents and maxima.
	void swap(CPSAttrib& other)
	{
		_Tab.swap(other._Tab);
		std::swap(_MaxSize, other._MaxSize);
	}
	void release()
	{
		std::vector<T>().swap(_Tab);
		_MaxSize = 1;
	}

	// Record version 5: maximum, count, elements; versions 1, 3 and 4 read.
	void serial(VXMISC::IStream& f)
	{
		using namespace PSAttribDetail;
		const uint32 ver = f.serialVersion(5);
		if (!f.isReading())
		{
			uint32 maxSize = _MaxSize, count = uint32(_Tab.size());
			f.serial(maxSize, count);
			for (auto& e : _Tab)
				f.serial(e);
			return;
		}
		const uint32 elementBytes = streamBytes<T>();
		switch (ver)
		{
			case 5:
			{
				uint32 maxSize, count;
				f.serial(maxSize);
				checkStoredSize(f, maxSize, "maximum");
				f.serial(count);
				checkStoredSize(f, count, "count");
				checkStoredCount(f, count, elementBytes);
				std::vector<T> tab;
				tab.reserve(std::max(maxSize, count));
				tab.resize(count);
				for (auto& e : tab)
					f.serial(e);
				_Tab.swap(tab);
				_MaxSize = maxSize;
				break;
			}
			case 1:
			{
				uint32 count, maxSize;
				f.serial(count, maxSize);
				checkStoredSize(f, maxSize, "maximum");
				f.serial(count);
				checkStoredSize(f, count, "count");
				checkStoredCount(f, count, elementBytes);
				std::vector<T> tab;
				tab.reserve(std::max(maxSize, count));
				for (uint32 i = 0; i < count; ++i)
				{
					T e{};
					f.serial(e);
					tab.push_back(e);
				}
				vxassert(tab.size() == count);
				_Tab.swap(tab);
				_MaxSize = maxSize;
				break;
			}
			case 3:
			case 4:
			{
				uint32 maxSize, count, limit;
				f.serial(maxSize);
				checkStoredSize(f, maxSize, "maximum");
				f.serial(count);
				checkStoredSize(f, count, "count");
				if (ver == 3)
				{
					f.serial(limit);
					checkStoredSize(f, limit, "capacity");
				}
				else
					limit = maxSize;
				checkStoredCount(f, count, elementBytes);
				std::vector<T> tab;
				tab.reserve(std::max(maxSize, std::min(count, limit)));
				tab.resize(std::min(count, limit));
				for (auto& e : tab)
					f.serial(e);
				for (uint32 i = uint32(tab.size()); i < count; ++i)
				{
					T scratch{};
					f.serial(scratch);
				}
				_Tab.swap(tab);
				_MaxSize = maxSize;
				break;
			}
			default:
				// Version 2 was never a valid table record: nothing of it can be read in place.
				vxassert(0);
				throwBadVersion(f, ver);
		}
	}

private:
	std::vector<T> _Tab;
	uint32 _MaxSize = 1;
};

} // namespace VX3D

#endif
