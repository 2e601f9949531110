/*
 * Stores vertices as one interleaved block of bytes whose layout is described by flags, types and
 * offsets, and reads and writes that block in several stream versions. A format is built by
 * clearing the values, adding the wanted ones and calling initEx, which fixes the offsets and the
 * vertex size. Vertices are reached through lock objects, whose pointers are computed from the
 * locked base, the vertex size and the offset of a value. Memory, residency and lock counting are
 * left to CBufferMemory, while this code keeps the layout consistent with the bytes.
 */
#include "vyx/3d/vertex_buffer.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"

#include "buffer_memory.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Tables

const uint CVertexBuffer::SizeType[NumType] = {8, 4, 2, 16, 8, 4, 24, 12, 6, 32, 16, 8, 4};

// Parallel to SizeType and TypeNames, with a type as the index. The types come in threes of
// double, float and short for one component count, so moving from Float1 to Float2 or from Float2
// to Float3 is the same step, and the stream code relies on that.
const uint CVertexBuffer::NumComponentsType[NumType] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4};

// Indexed by value, in the order of ValueNames. These types are used for absent values and for old
// streams that store no types.
const CVertexBuffer::TType CVertexBuffer::DefaultValueType[NumValue] = {Float3, Float3, Float2, Float2, Float2, Float2,
                                                                        Float2, Float2, Float2, Float2, UChar4, UChar4,
                                                                        Float4, UChar4, Float1, Float1};

const char* const CVertexBuffer::ValueNames[NumValue] = {
    "Position",  "Normal",    "TexCoord0",    "TexCoord1",      "TexCoord2", "TexCoord3",   "TexCoord4", "TexCoord5",
    "TexCoord6", "TexCoord7", "PrimaryColor", "SecondaryColor", "Weight",    "PaletteSkin", "Fog",       "Empty"};

const char* const CVertexBuffer::TypeNames[NumType] = {"Double1", "Float1",  "Short1", "Double2", "Float2",
                                                       "Short2",  "Double3", "Float3", "Short3",  "Double4",
                                                       "Float4",  "Short4",  "UChar4"};

namespace
{
// Refuses a count of vertices whose bytes the stream cannot hold, before anything is allocated.
void checkVertexBytes(IStream& f, uint64 count, uint64 bytesPerVertex)
{
	// The product is taken in 64 bits: 200,000,000 vertices of 36 bytes make 7.2 billion, which 32
	// bits would wrap to a smaller, believable number.
	uint64 bytes = count * bytesPerVertex;
	if (bytes > 0xFFFFFFFFu)
		throw EStreamOverflow("vertex data of %u bytes per vertex is larger than any stream", uint32(bytesPerVertex));
	f.checkAvailableSize(uint32(bytes));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Driver record

IVBDrvInfos::IVBDrvInfos(IDriver* drv, ItVBDrvInfoPtrList it, CVertexBuffer* vb)
    : OwnerBuffer(vb), _Driver(drv), _DriverIterator(it)
{
}

// A record still tied to a driver takes itself out of the driver's list through the iterator it
// was given at creation, so the list keeps no pointer to a deleted record.
IVBDrvInfos::~IVBDrvInfos()
{
	if (_Driver)
		_Driver->unlinkVertexBufferRecord(_DriverIterator);
	OwnerBuffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction

void CVertexBuffer::initDefault()
{
	_Flags = 0;
	_Capacity = 0;
	_NbVerts = 0;
	_InternalFlags = 0;
	_VertexSize = 0;
	_VertexColorFormat = VertexColorRGBA;
	_LockCounter = 0;
	_LockedBuffer = nullptr;
	_PreferredMemory = RAMPreferred;
	_Location = NotResident;
	_ResidentSize = 0;
	_KeepLocalMemory = false;
	for (uint i = 0; i < NumValue; ++i)
	{
		_Type[i] = uint8(DefaultValueType[i]);
		_Offset[i] = 0;
	}
	// Each stage starts out reading its own texture coordinates.
	for (uint i = 0; i < MaxStage; ++i)
		_UVRouting[i] = uint8(i);
}

CVertexBuffer::CVertexBuffer()
{
	initDefault();
}

CVertexBuffer::CVertexBuffer(const char* name)
{
	initDefault();
	_Name = name ? name : "";
}

CVertexBuffer::CVertexBuffer(const CVertexBuffer& vb) : CRefCount()
{
	// The defaults come first because the assignment reads the lock state of this object before it
	// sets the members. The base is built with CRefCount() so that the copy begins with its own
	// reference count.
	initDefault();
	operator=(vb);
}

CVertexBuffer::~CVertexBuffer()
{
	if (DrvInfos)
	{
		// The back pointer is cleared before the record is killed, so that nothing run by its
		// destruction can reach a buffer that is already being destroyed.
		DrvInfos->OwnerBuffer = nullptr;
		DrvInfos.kill();
	}
}

// Copies the layout, the settings and the bytes in local memory. The driver record and the name
// are not taken from vb, and both buffers have to be unlocked, since the vector that locked
// pointers may refer to is replaced.
CVertexBuffer& CVertexBuffer::operator=(const CVertexBuffer& vb)
{
	vxassertmsg(!isLocked(), ("The vertex buffer is locked."));
	vxassertmsg(!vb.isLocked(), ("Source buffer is locked."));
	if (this == &vb)
		return *this;
	_VertexSize = vb._VertexSize;
	_Flags = vb._Flags;
	_NbVerts = vb._NbVerts;
	_Capacity = vb._Capacity;
	_NonResidentVertices = vb._NonResidentVertices;
	_VertexColorFormat = vb._VertexColorFormat;
	_PreferredMemory = vb._PreferredMemory;
	_KeepLocalMemory = vb._KeepLocalMemory;
	std::memcpy(_Offset, vb._Offset, sizeof(_Offset));
	std::memcpy(_Type, vb._Type, sizeof(_Type));
	std::memcpy(_UVRouting, vb._UVRouting, sizeof(_UVRouting));
	_LockCounter = 0;
	_LockedBuffer = nullptr;
	// The copy starts outside driver memory with everything marked as changed, whatever the state
	// of the source.
	_InternalFlags = TouchedAll;
	_Location = NotResident;
	_ResidentSize = 0;
	return *this;
}

// ---------------------------------------------------------------------------------------------
// Format

bool CVertexBuffer::setVertexFormat(uint32 flags)
{
	// Builds a format from flags with a fixed type for each kind of value. Offsets follow the
	// order of the value ids, not the order of the calls below, so Fog is added early yet lies
	// behind the colours.
	vxassertmsg(!isLocked(), ("The vertex buffer is locked."));
	clearValueEx();
	if (flags & PositionFlag)
		addValueEx(Position, Float3);
	if (flags & NormalFlag)
		addValueEx(Normal, Float3);
	for (uint i = 0; i < MaxStage; ++i)
		if (flags & (TexCoord0Flag << i))
			addValueEx(TValue(TexCoord0 + i), Float2);
	if (flags & FogFlag)
		addValueEx(Fog, Float1);
	if (flags & PrimaryColorFlag)
		addValueEx(PrimaryColor, UChar4);
	if (flags & SecondaryColorFlag)
		addValueEx(SecondaryColor, UChar4);
	if (flags & WeightFlag)
		addValueEx(Weight, Float4);
	// This flag is compared as a whole, so a caller who sets just part of its bits does not get
	// the value.
	if ((flags & PaletteSkinFlag) == uint32(PaletteSkinFlag))
		addValueEx(PaletteSkin, UChar4);
	initEx();
	restoreLocalMemory();
	return true;
}

void CVertexBuffer::clearValueEx()
{
	vxassertmsg(!isLocked(), ("The vertex buffer is locked."));
	// Types and offsets keep their old contents, and presence is decided by the flags alone. The
	// layout is usable again after the values have been added and initEx has run.
	_Flags = 0;
}

void CVertexBuffer::addValueEx(TValue valueId, TType type)
{
	vxassertmsg(!isLocked(), ("The vertex buffer is locked."));
	if (uint(valueId) >= NumValue || uint(type) >= NumType)
	{
		vxstop;
		return;
	}
	// The type is stored without updating any offset, so the new value has no valid place in the
	// vertex until initEx.
	_Flags |= uint16(1 << valueId);
	_Type[valueId] = uint8(type);
	vxassert(typeFitsValue(valueId, type));
}

// Compares component counts and leaves the component type open: a colour may be UChar4 but also
// Short4, and a normal may be Float3, Double3 or Short3. Texture coordinates accept whatever type
// is given.
bool CVertexBuffer::typeFitsValue(TValue valueId, TType type)
{
	const uint n = NumComponentsType[type];
	switch (valueId)
	{
		case Position:
			return n >= 2;
		case Normal:
			return n == 3;
		case PrimaryColor:
		case SecondaryColor:
		case PaletteSkin:
			return n == 4;
		case Weight:
			// Old formats carry one to four weights.
			return n >= 1 && n <= 4;
		case Fog:
			return n == 1;
		default:
			return true;
	}
}

void CVertexBuffer::initEx()
{
	vxassert(!isLocked());
	uint size = 0;
	// Lays the present values out without gaps in id order. Position, Normal, TexCoord0 and
	// PrimaryColor with their default types get the offsets 0, 12, 24 and 32, and the vertex size
	// is 36. No padding is added, so a Short3 normal after a Float3 position puts the next value
	// at 18.
	for (uint i = 0; i < NumValue; ++i)
	{
		if (isValuePresent(i))
		{
			_Offset[i] = uint16(size);
			size += SizeType[_Type[i] < NumType ? uint(_Type[i]) : uint(Float1)];
		}
	}
	_VertexSize = uint16(size);
	// The old bytes mean nothing in the new layout, so the count drops to zero. The memory is kept
	// and measured anew: 3600 bytes hold 100 vertices of 36.
	_NbVerts = 0;
	_Capacity = _VertexSize ? uint32(_NonResidentVertices.size() / _VertexSize) : 0;
	restoreLocalMemory();
}

// Tells whether the offsets equal what initEx would compute from the current types. Buffers read
// by serialOldV1Minus can differ, because their weight type is narrowed after the layout was made
// for four weights.
bool CVertexBuffer::isLayoutPacked() const
{
	uint size = 0;
	for (uint i = 0; i < NumValue; ++i)
	{
		if (isValuePresent(i))
		{
			if (_Offset[i] != size || _Type[i] >= NumType)
				return false;
			size += SizeType[_Type[i]];
		}
	}
	return size == _VertexSize;
}

CVertexBuffer::TType CVertexBuffer::getValueType(uint value) const
{
	vxassert(value < NumValue);
	return TType(_Type[value < NumValue ? value : 0]);
}

uint16 CVertexBuffer::getValueOffEx(TValue valueId) const
{
	vxassert(_Flags & (1 << valueId));
	return _Offset[valueId];
}

uint16 CVertexBuffer::getNormalOff() const
{
	vxassert(_Flags & NormalFlag);
	return _Offset[Normal];
}

uint16 CVertexBuffer::getColorOff() const
{
	vxassert(_Flags & PrimaryColorFlag);
	return _Offset[PrimaryColor];
}

uint16 CVertexBuffer::getSpecularOff() const
{
	vxassert(_Flags & SecondaryColorFlag);
	return _Offset[SecondaryColor];
}

uint16 CVertexBuffer::getTexCoordOff(uint8 stage) const
{
	vxassert(_Flags & (TexCoord0Flag << stage));
	// The mask keeps the index inside the eight texture stages.
	return _Offset[TexCoord0 + (stage & 7)];
}

// Gives the highest stage in use plus one, not the number of stages: with stages 0 and 2 present
// the result is 3.
uint CVertexBuffer::getNumTexCoordUsed() const
{
	for (sint32 i = MaxStage - 1; i >= 0; --i)
		if (_Flags & (TexCoord0Flag << i))
			return uint(i + 1);
	return 0;
}

// Looks at the type alone, so it does not tell whether the vertex has weights: the default type
// yields 4 even without the Weight flag. Types other than the four float ones give 0.
uint8 CVertexBuffer::getNumWeight() const
{
	switch (_Type[Weight])
	{
		case Float1:
			return 1;
		case Float2:
			return 2;
		case Float3:
			return 3;
		case Float4:
			return 4;
		default:
			return 0;
	}
}

CVertexBuffer::TValue CVertexBuffer::valueIdOfNumber(uint number)
{
	static const TValue table[NumValue] = {Position,    Weight,    Normal,    PrimaryColor, SecondaryColor, Fog,
	                                       PaletteSkin, Empty,     TexCoord0, TexCoord1,    TexCoord2,      TexCoord3,
	                                       TexCoord4,   TexCoord5, TexCoord6, TexCoord7};
	// The mask wraps the number into the table, so 16 gives Position again.
	return table[number & 15];
}

void CVertexBuffer::dumpFormat() const
{
	for (uint i = 0; i < NumValue; ++i)
		if (isValuePresent(i))
			vxinfo("Component :%s; type :%s", ValueNames[i], _Type[i] < NumType ? TypeNames[_Type[i]] : "???");
}

// ---------------------------------------------------------------------------------------------
// Size and memory

void CVertexBuffer::reserve(uint32 n)
{
	CBufferMemory::reserve(*this, n);
}

void CVertexBuffer::setNumVertices(uint32 n)
{
	CBufferMemory::setCount(*this, n);
}

void CVertexBuffer::deleteAllVertices()
{
	CBufferMemory::deleteAll(*this);
}

void CVertexBuffer::setPreferredMemory(TPreferredMemory preferredMemory, bool keepLocalMemory)
{
	CBufferMemory::setPreferredMemory(*this, preferredMemory, keepLocalMemory);
}

void CVertexBuffer::swapColorBytes()
{
	const uint values[2] = {PrimaryColor, SecondaryColor};
	// Limited by the bytes really present in local memory, which may be fewer than _NbVerts needs.
	// A vertex size of zero gives no vertices instead of a division by zero.
	size_t count = std::min<size_t>(_NbVerts, _VertexSize ? _NonResidentVertices.size() / _VertexSize : 0);
	for (uint value : values)
	{
		if (!isValuePresent(value) || _Type[value] != UChar4)
			continue;
		uint8* p = _NonResidentVertices.data() + _Offset[value];
		// Swapping the first and third byte turns RGBA into BGRA and back, so the same pass serves
		// both directions.
		for (size_t i = 0; i < count; ++i, p += _VertexSize)
			std::swap(p[0], p[2]);
	}
}

bool CVertexBuffer::setVertexColorFormat(TVertexColorFormat format)
{
	// The conversion rewrites the colours in local memory, so a resident buffer refuses the change
	// and the caller gets false. Otherwise the bytes and _VertexColorFormat change together, or
	// writeColor would mix two orders in one buffer.
	if (isResident())
		return false;
	vxassert(!isLocked());
	if (_VertexColorFormat == uint8(format))
		return true;
	swapColorBytes();
	_VertexColorFormat = uint8(format);
	restoreLocalMemory();
	return true;
}

void CVertexBuffer::copyVertices(CVertexBuffer& dest) const
{
	vxassert(_PreferredMemory != RAMVolatile);
	vxassert(_PreferredMemory != AGPVolatile);
	// The assignment brings over the layout and the local bytes. The copy through the two locks
	// then takes the vertices from wherever the source's lock points, which need not be its local
	// memory.
	dest = *this;
	CVertexBufferReadWrite destLock;
	dest.lock(destLock);
	CVertexBufferRead srcLock;
	lock(srcLock);
	vxassert(dest.getLocation() == NotResident);
	size_t bytes = size_t(_NbVerts) * _VertexSize;
	const void* src = srcLock.getVertexCoordPointer();
	void* dst = destLock.getVertexCoordPointer();
	// Null pointers and an empty buffer skip the copy, and the destination's own size bounds it.
	if (bytes && src && dst && bytes <= dest._NonResidentVertices.size())
		std::memcpy(dst, src, bytes);
}

void CVertexBuffer::restoreLocalMemory()
{
	CBufferMemory::restoreLocalMemory(*this);
}

// ---------------------------------------------------------------------------------------------
// Locking

bool CVertexBuffer::isResident() const
{
	return CBufferMemory::isResident(*this);
}

bool CVertexBuffer::checkLockedBuffer() const
{
	return CBufferMemory::checkLockedBuffer(*this);
}

void CVertexBuffer::lock(CVertexBufferReadWrite& lockObject, uint first, uint last)
{
	// The lock object is tied to this buffer before the lock is taken, and its unlock() leads back
	// to unlock() here.
	CBufferMemory::attach(lockObject, this);
	lockInternal(first, last, false);
}

void CVertexBuffer::lock(CVertexBufferRead& lockObject, uint first, uint last) const
{
	CBufferMemory::attach(lockObject, this);
	lockInternal(first, last, true);
}

// Const because reading locks go through it too, so the lock state has to be changeable in a const
// buffer.
void CVertexBuffer::lockInternal(uint first, uint last, bool readOnly) const
{
	CBufferMemory::lockInternal(*this, first, last, readOnly);
}

// The range is ignored: an unlock ends the lock as a whole.
void CVertexBuffer::unlock(uint /* first */, uint /* last */)
{
	unlock();
}

void CVertexBuffer::unlock() const
{
	CBufferMemory::unlock(*this);
}

// ---------------------------------------------------------------------------------------------
// Residency

void CVertexBuffer::setLocation(TLocation newLocation)
{
	CBufferMemory::setLocation(*this, newLocation);
}

void CVertexBuffer::fillBuffer()
{
	CBufferMemory::fillBuffer(*this);
}

// ---------------------------------------------------------------------------------------------
// Files

void CVertexBuffer::convertOldFlags(uint32 oldFlags, uint16& flags, uint& weightCount)
{
	flags = 0;
	if (oldFlags & 0x1)
		flags |= PositionFlag;
	if (oldFlags & 0x20)
		flags |= NormalFlag;
	if (oldFlags & 0x40)
		flags |= PrimaryColorFlag;
	if (oldFlags & 0x80)
		flags |= SecondaryColorFlag;
	for (uint i = 0; i < MaxStage; ++i)
		if (oldFlags & (0x100u << i))
			flags |= uint16(TexCoord0Flag << i);
	// The highest weight bit decides the count. Bits 0x2, 0x4 and 0x8 together give 3, and 0x8 on
	// its own gives 3 as well.
	weightCount = 0;
	for (uint i = 0; i < 4; ++i)
		if (oldFlags & (0x2u << i))
			weightCount = i + 1;
	if (weightCount)
		flags |= WeightFlag;
	if (oldFlags & 0x1001E)
		flags |= PaletteSkinFlag;
}

CVertexBuffer::TPreferredMemory CVertexBuffer::serialPreferredMemory(IStream& f, TPreferredMemory value)
{
	sint32 v = sint32(value);
	f.serial(v);
	// The cast makes a negative number large, so one comparison rejects both ends of the range.
	if (uint32(v) >= PreferredCount)
		throw EInvalidDataStream("Invalid preferred memory %u", uint32(v));
	return TPreferredMemory(v);
}

void CVertexBuffer::serial(IStream& f)
{
	vxassert(!isLocked());
	sint32 version = sint32(f.serialVersion(2));
	if (version < 2)
	{
		serialOldV1Minus(f, version);
		return;
	}
	// The header has to come first: on reading it sets up the layout and _NbVerts, which the call
	// after it uses as the end of the range.
	serialHeader(f);
	serialSubset(f, 0, _NbVerts);
}

void CVertexBuffer::serialHeader(IStream& f)
{
	uint32 version = f.serialVersion(3);
	if (version >= 1)
	{
		f.serial(_Flags);
		for (uint i = 0; i < NumValue; ++i)
		{
			// A type is stored for all values, present or not. Absent ones are reset first, so
			// that a type left over from an earlier format does not end up in the stream.
			if (!isValuePresent(i))
				_Type[i] = uint8(DefaultValueType[i]);
			f.serial(_Type[i]);
			// A type the value cannot take (a normal of two floats) is damage too, found before the
			// layout is built from it.
			if (f.isReading() && isValuePresent(i) &&
			    (_Type[i] >= NumType || !typeFitsValue(TValue(i), TType(_Type[i]))))
				throw EInvalidDataStream("Invalid vertex value type %u", _Type[i]);
		}
	}
	else
	{
		vxassert(f.isReading());
		uint32 oldFlags = 0;
		f.serial(oldFlags);
		uint weightCount;
		convertOldFlags(oldFlags, _Flags, weightCount);
		for (uint i = 0; i < NumValue; ++i)
			_Type[i] = uint8(DefaultValueType[i]);
		// Three weights give Float1 plus two steps of three types, which is Float3. Here the type
		// is set before initEx runs below, so the vertex has room for just the weights in use.
		if (weightCount)
			_Type[Weight] = uint8(Float1 + (weightCount - 1) * (Float2 - Float1));
	}

	uint32 nbVerts = _NbVerts;
	f.serial(nbVerts);
	if (version >= 2)
	{
		f.serial(_VertexColorFormat);
		if (f.isReading() && _VertexColorFormat > VertexColorBGRA)
			throw EInvalidDataStream("Invalid vertex colour order %u", _VertexColorFormat);
	}
	if (version >= 3)
	{
		_PreferredMemory = serialPreferredMemory(f, _PreferredMemory);
		f.serial(_Name);
	}
	else if (f.isReading())
	{
		_PreferredMemory = RAMPreferred;
		_Name.clear();
	}

	if (f.isReading())
	{
		reserve(0);
		// The flags are saved because clearValueEx zeroes them, and the values are then added
		// again one by one with the types just read.
		uint16 flags = _Flags;
		clearValueEx();
		for (uint i = 0; i < NumValue; ++i)
			if (flags & (1 << i))
				addValueEx(TValue(i), TType(_Type[i]));
		initEx();
		// This has to stand between initEx, which provides the vertex size, and setNumVertices,
		// which makes room for the vertices.
		checkVertexBytes(f, nbVerts, _VertexSize);
		setNumVertices(nbVerts);
	}
}

// Transfers the vertices from vertexStart up to but not including vertexEnd, in either direction,
// followed by the UV routing. The buffer must already have its format and count, and the vertices
// must be in local memory, since the bytes are taken from there. In a buffer of 100 vertices the
// range 100 to 100 is valid and moves no vertex.
void CVertexBuffer::serialSubset(IStream& f, uint vertexStart, uint vertexEnd)
{
	// An empty range at the end is an MRM level that adds no vertex; a range past the vertices
	// is a damaged file or a caller's fault.
	if (vertexStart > vertexEnd || vertexEnd > _NbVerts ||
	    size_t(vertexEnd) * _VertexSize > _NonResidentVertices.size())
		throw EStream(f, "Vertex range out of the buffer");

	uint32 version = f.serialVersion(2);
	uint8* base = _NonResidentVertices.data();
	if (isLayoutPacked())
	{
		// The stored layout is the memory layout: one block.
		size_t bytes = size_t(vertexEnd - vertexStart) * _VertexSize;
		if (bytes)
			f.serialBuffer(base + size_t(vertexStart) * _VertexSize, uint32(bytes));
	}
	else
	{
		// Values are stored one after the other with the size of their type, so gaps in the memory
		// layout do not reach the stream. Reading with the same offsets puts them back around the
		// gaps.
		for (uint id = vertexStart; id < vertexEnd; ++id)
		{
			uint8* vertex = base + size_t(id) * _VertexSize;
			for (uint value = 0; value < NumValue; ++value)
			{
				if (!isValuePresent(value))
					continue;
				uint size = SizeType[_Type[value] < NumType ? uint(_Type[value]) : uint(Float1)];
				// Old layouts keep the room of four weights; a larger type never leaves the vertex.
				if (_Offset[value] + size > _VertexSize)
					throw EStream(f, "Vertex value out of the vertex");
				f.serialBuffer(vertex + _Offset[value], size);
			}
		}
	}
	// Streams before version 2 hold no routing, so each stage gets its own coordinates, as in a
	// new buffer.
	if (version >= 2)
		f.serialBuffer(_UVRouting, MaxStage);
	else
		for (uint i = 0; i < MaxStage; ++i)
			_UVRouting[i] = uint8(i);
	if (f.isReading())
		restoreLocalMemory();
}

// Reads the two oldest stream versions, in which the vertices follow the flags and the count
// directly and are stored value by value. Stored and in-memory vertices can differ in size:
// position, normal, one texture coordinate, two weights and palette indices take 44 bytes in the
// stream but 52 in memory, where the weights have room for four.
void CVertexBuffer::serialOldV1Minus(IStream& f, sint32 version)
{
	vxassert(f.isReading());
	if (!f.isReading())
		return;
	uint32 oldFlags = 0, nbVerts = 0;
	f.serial(oldFlags);
	f.serial(nbVerts);
	uint16 flags;
	uint weightCount;
	convertOldFlags(oldFlags, flags, weightCount);
	// Version 0 stores no palette indices even when the converted flags ask for them, so they are
	// neither counted nor read below.
	bool palette = version >= 1 && (flags & PaletteSkinFlag) == PaletteSkinFlag;

	// Bytes of one stored vertex.
	uint stored = 0;
	if (flags & PositionFlag)
		stored += 12;
	if (flags & NormalFlag)
		stored += 12;
	for (uint i = 0; i < MaxStage; ++i)
		if (flags & (TexCoord0Flag << i))
			stored += 8;
	if (flags & PrimaryColorFlag)
		stored += 4;
	if (flags & SecondaryColorFlag)
		stored += 4;
	stored += 4 * weightCount;
	if (palette)
		stored += 4;
	checkVertexBytes(f, nbVerts, stored);

	for (uint i = 0; i < NumValue; ++i)
		_Type[i] = uint8(DefaultValueType[i]);
	reserve(0);
	setVertexFormat(flags);
	// Vertices with nothing stored still take memory: no more than their whole file.
	uint32 total = f.getStreamSize();
	// With nothing stored per vertex, the earlier check multiplies by zero and passes whatever the
	// count is. Version 0 with old flags of 0x10000 is such a case: the format has a palette value
	// of 4 bytes, yet the stream holds none.
	if (stored == 0 && total && uint64(nbVerts) * _VertexSize > total)
		throw EStreamOverflow("%u empty vertices larger than the stream", nbVerts);
	setNumVertices(nbVerts);
	// Done after setVertexFormat, which would set the type back to Float4. The offsets and vertex
	// size stay as they are, so two weights fill 8 of the 16 bytes reserved and isLayoutPacked()
	// becomes false.
	if (weightCount)
		_Type[Weight] = uint8(Float1 + (weightCount - 1) * (Float2 - Float1));

	if (stored)
	{
		uint8* base = _NonResidentVertices.data();
		for (uint32 id = 0; id < nbVerts; ++id)
		{
			// The values are read in the order of the old stream, which puts the colours before
			// the weights, and each goes to its offset in the new layout.
			uint8* vertex = base + size_t(id) * _VertexSize;
			if (flags & PositionFlag)
				f.serialBuffer(vertex + _Offset[Position], 12);
			if (flags & NormalFlag)
				f.serialBuffer(vertex + _Offset[Normal], 12);
			for (uint i = 0; i < MaxStage; ++i)
				if (flags & (TexCoord0Flag << i))
					f.serialBuffer(vertex + _Offset[TexCoord0 + i], 8);
			if (flags & PrimaryColorFlag)
				f.serialBuffer(vertex + _Offset[PrimaryColor], 4);
			if (flags & SecondaryColorFlag)
				f.serialBuffer(vertex + _Offset[SecondaryColor], 4);
			if (weightCount)
				f.serialBuffer(vertex + _Offset[Weight], 4 * weightCount);
			if (palette)
				f.serialBuffer(vertex + _Offset[PaletteSkin], 4);
		}
	}
	_InternalFlags = 0;
	restoreLocalMemory();
}

// ---------------------------------------------------------------------------------------------
// Lock objects

void CVertexBufferRead::unlock()
{
	if (_Parent)
	{
		// _Parent is cleared before the call, so a second unlock() on the same object does nothing
		// and the buffer's lock is given back once. The cast is needed because the overload with a
		// range is not const, though it ends in the const one.
		const CVertexBuffer* parent = _Parent;
		_Parent = nullptr;
		const_cast<CVertexBuffer*>(parent)->unlock(_First, _Last);
	}
}

void CVertexBufferReadWrite::unlock()
{
	if (_Parent)
	{
		CVertexBuffer* parent = _Parent;
		_Parent = nullptr;
		parent->unlock(_First, _Last);
	}
}

// Defines a getter for one value of a vertex. It needs a locked buffer and returns null when the
// format lacks the value. The vertex number is not compared with the count, so the caller has to
// keep it in range.
#define VX3D_VB_VALUE_POINTER(Class, Const, Name, Value, Flag)                                                         \
	Const void* Class::Name(uint idx) Const                                                                            \
	{                                                                                                                  \
		vxassert(_Parent->checkLockedBuffer());                                                                        \
		if (!(_Parent->_Flags & (Flag)))                                                                               \
			return nullptr;                                                                                            \
		return _Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize + _Parent->_Offset[Value];                  \
	}

// Defines the whole set of getters for one lock class, so that the reading and writing classes
// cannot drift apart. getVertexCoordPointer leaves out the offset because Position is the first
// value and lies at 0 when present; without it the result is still the start of the vertex.
// Weights are addressed as floats, 4 bytes apart, so weight 2 lies 8 bytes after the first.
#define VX3D_VB_POINTERS(Class, Const)                                                                                 \
	Const void* Class::getVertexCoordPointer(uint idx) Const                                                           \
	{                                                                                                                  \
		vxassert(_Parent->checkLockedBuffer());                                                                        \
		return _Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize;                                            \
	}                                                                                                                  \
	VX3D_VB_VALUE_POINTER(Class, Const, getNormalCoordPointer, CVertexBuffer::Normal, CVertexBuffer::NormalFlag)       \
	VX3D_VB_VALUE_POINTER(Class, Const, getColorPointer, CVertexBuffer::PrimaryColor, CVertexBuffer::PrimaryColorFlag) \
	VX3D_VB_VALUE_POINTER(Class, Const, getSpecularPointer, CVertexBuffer::SecondaryColor,                             \
	                      CVertexBuffer::SecondaryColorFlag)                                                           \
	Const void* Class::getTexCoordPointer(uint idx, uint stage) Const                                                  \
	{                                                                                                                  \
		vxassert(_Parent->checkLockedBuffer());                                                                        \
		if (stage >= CVertexBuffer::MaxStage || !(_Parent->_Flags & (CVertexBuffer::TexCoord0Flag << stage)))          \
			return nullptr;                                                                                            \
		return _Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize +                                           \
		       _Parent->_Offset[CVertexBuffer::TexCoord0 + stage];                                                     \
	}                                                                                                                  \
	Const void* Class::getWeightPointer(uint idx, uint wgt) Const                                                      \
	{                                                                                                                  \
		vxassert(_Parent->checkLockedBuffer());                                                                        \
		vxassert(wgt < CVertexBuffer::MaxWeight);                                                                      \
		if (!(_Parent->_Flags & CVertexBuffer::WeightFlag))                                                            \
			return nullptr;                                                                                            \
		return _Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize + _Parent->_Offset[CVertexBuffer::Weight] + \
		       4 * (wgt & 3);                                                                                          \
	}                                                                                                                  \
	Const void* Class::getPaletteSkinPointer(uint idx) Const                                                           \
	{                                                                                                                  \
		vxassert(_Parent->checkLockedBuffer());                                                                        \
		if ((_Parent->_Flags & CVertexBuffer::PaletteSkinFlag) != CVertexBuffer::PaletteSkinFlag)                      \
			return nullptr;                                                                                            \
		return _Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize +                                           \
		       _Parent->_Offset[CVertexBuffer::PaletteSkin];                                                           \
	}

// The writing class passes nothing for Const, which gives it plain methods that return writable
// pointers.
VX3D_VB_POINTERS(CVertexBufferRead, const)
VX3D_VB_POINTERS(CVertexBufferReadWrite, )

#undef VX3D_VB_POINTERS
#undef VX3D_VB_VALUE_POINTER

namespace
{
// Copies bytes instead of assigning through a float pointer, because a layout with short types can
// put a float at an offset that is not a multiple of four.
void writeFloats(void* dst, const float* src, uint n)
{
	std::memcpy(dst, src, n * sizeof(float));
}
} // namespace

void CVertexBufferReadWrite::setVertexCoord(uint idx, float x, float y, float z)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert(_Parent->_Flags & CVertexBuffer::PositionFlag);
	vxassert(_Parent->_Type[CVertexBuffer::Position] == CVertexBuffer::Float3);
	const float v[3] = {x, y, z};
	// The pointer getter does not look for a position, so the format is checked by the assertions
	// above alone.
	writeFloats(getVertexCoordPointer(idx), v, 3);
}

void CVertexBufferReadWrite::setVertexCoord(uint idx, const VXMISC::CVector& v)
{
	setVertexCoord(idx, v.x, v.y, v.z);
}

void CVertexBufferReadWrite::setNormalCoord(uint idx, const VXMISC::CVector& v)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert(_Parent->_Flags & CVertexBuffer::NormalFlag);
	vxassert(_Parent->_Type[CVertexBuffer::Normal] == CVertexBuffer::Float3);
	if (void* p = getNormalCoordPointer(idx))
	{
		const float f[3] = {v.x, v.y, v.z};
		writeFloats(p, f, 3);
	}
}

// Stores a colour in the byte order of the buffer, so callers pass RGBA whatever the format is.
// Opaque red is written as 255, 0, 0, 255 in RGBA order and as 0, 0, 255, 255 in BGRA order. A
// format without the colour asserts, and if execution goes on nothing is written.
void CVertexBufferReadWrite::writeColor(uint idx, uint16 flag, CVertexBuffer::TValue value, VXMISC::CRGBA rgba)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert(_Parent->_Flags & flag);
	vxassert(_Parent->_Type[value] == CVertexBuffer::UChar4);
	if (!(_Parent->_Flags & flag))
		return;
	uint8* p = _Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize + _Parent->_Offset[value];
	uint8 bytes[4] = {rgba.R, rgba.G, rgba.B, rgba.A};
	if (_Parent->_VertexColorFormat == CVertexBuffer::VertexColorBGRA)
		std::swap(bytes[0], bytes[2]);
	std::memcpy(p, bytes, 4);
}

void CVertexBufferReadWrite::setColor(uint idx, VXMISC::CRGBA rgba)
{
	writeColor(idx, CVertexBuffer::PrimaryColorFlag, CVertexBuffer::PrimaryColor, rgba);
}

void CVertexBufferReadWrite::setSpecular(uint idx, VXMISC::CRGBA rgba)
{
	writeColor(idx, CVertexBuffer::SecondaryColorFlag, CVertexBuffer::SecondaryColor, rgba);
}

void CVertexBufferReadWrite::setTexCoord(uint idx, uint8 stage, float u, float v)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert(stage < CVertexBuffer::MaxStage);
	vxassert(_Parent->_Flags & (CVertexBuffer::TexCoord0Flag << stage));
	vxassert(_Parent->_Type[CVertexBuffer::TexCoord0 + (stage & 7)] == CVertexBuffer::Float2);
	if (void* p = getTexCoordPointer(idx, stage))
	{
		const float f[2] = {u, v};
		writeFloats(p, f, 2);
	}
}

// wgt has to be below the number of weights in the format, because the address is simply the
// weight offset plus 4 * wgt. In a format with two weights, the bytes after them may belong to the
// next value.
void CVertexBufferReadWrite::setWeight(uint idx, uint8 wgt, float w)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert(wgt < CVertexBuffer::MaxWeight);
	vxassert(_Parent->_Flags & CVertexBuffer::WeightFlag);
	if (void* p = getWeightPointer(idx, wgt))
		writeFloats(p, &w, 1);
}

void CVertexBufferReadWrite::setPaletteSkin(uint idx, const CPaletteSkin& ps)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert((_Parent->_Flags & CVertexBuffer::PaletteSkinFlag) == CVertexBuffer::PaletteSkinFlag);
	vxassert(_Parent->_Type[CVertexBuffer::PaletteSkin] == CVertexBuffer::UChar4);
	// The four matrix ids are copied as they stand, one byte each, in the order of MatrixId. They
	// are not affected by the colour order, although they have the same type as a colour.
	if (void* p = getPaletteSkinPointer(idx))
		std::memcpy(p, ps.MatrixId, 4);
}

// Writes three floats to a value chosen at run time. For a Float4 value the fourth component keeps
// what it had, so a caller who needs it must set it separately. The address is computed here
// because no getter takes a value id.
void CVertexBufferReadWrite::setValueFloat3Ex(CVertexBuffer::TValue valueId, uint idx, float x, float y, float z)
{
	vxassert(_Parent->checkLockedBuffer());
	vxassert(uint(valueId) < CVertexBuffer::NumValue);
	vxassert(_Parent->_Flags & (1 << valueId));
	vxassert((_Parent->_Type[valueId] == CVertexBuffer::Float4) || (_Parent->_Type[valueId] == CVertexBuffer::Float3));
	if (uint(valueId) >= CVertexBuffer::NumValue || !(_Parent->_Flags & (1 << valueId)))
		return;
	const float f[3] = {x, y, z};
	writeFloats(_Parent->_LockedBuffer + size_t(idx) * _Parent->_VertexSize + _Parent->_Offset[valueId], f, 3);
}

} // namespace VX3D
