// CVertexBuffer: the vertices handed to a 3D driver, their format of up to 16 typed values, the
// lock objects through which they are read and written, and the driver record that holds them
// while the buffer is resident.
#ifndef VX_3D_VERTEX_BUFFER_H
#define VX_3D_VERTEX_BUFFER_H

#include <list>
#include <string>
#include <vector>

#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint8;

class IDriver;
class CVertexBuffer;
class IVBDrvInfos;
class CVertexBufferRead;
class CVertexBufferReadWrite;
struct CBufferMemory;

typedef std::list<IVBDrvInfos*> TVBDrvInfoPtrList;
typedef TVBDrvInfoPtrList::iterator ItVBDrvInfoPtrList;

// The four matrix slots of a palette-skinned vertex.
struct CPaletteSkin
{
	uint8 MatrixId[4] = {0, 0, 0, 0};
};

// A driver's record of one vertex buffer. Ranges are in bytes.
class IVBDrvInfos : public VXMISC::CRefCount
{
public:
	IVBDrvInfos(IDriver* drv, ItVBDrvInfoPtrList it, CVertexBuffer* vb);
	virtual uint8* lock(uint begin, uint end, bool readOnly) = 0;
	virtual void unlock(uint begin, uint end) = 0;
	// Leaves the driver's list (when it has a driver) and the owner.
	virtual ~IVBDrvInfos();

	VXMISC::CRefPtr<CVertexBuffer> OwnerBuffer;

protected:
	// The driver clears the link of the records it leaves behind.
	friend class IDriver;
	IDriver* _Driver;
	ItVBDrvInfoPtrList _DriverIterator;
};

class CVertexBuffer : public VXMISC::CRefCount
{
public:
	enum TValue
	{
		Position = 0,
		Normal = 1,
		TexCoord0 = 2,
		TexCoord1 = 3,
		TexCoord2 = 4,
		TexCoord3 = 5,
		TexCoord4 = 6,
		TexCoord5 = 7,
		TexCoord6 = 8,
		TexCoord7 = 9,
		PrimaryColor = 10,
		SecondaryColor = 11,
		Weight = 12,
		PaletteSkin = 13,
		Fog = 14,
		Empty = 15,
		NumValue = 16
	};

	enum
	{
		PositionFlag = 0x0001,
		NormalFlag = 0x0002,
		TexCoord0Flag = 0x0004,
		TexCoord1Flag = 0x0008,
		TexCoord2Flag = 0x0010,
		TexCoord3Flag = 0x0020,
		TexCoord4Flag = 0x0040,
		TexCoord5Flag = 0x0080,
		TexCoord6Flag = 0x0100,
		TexCoord7Flag = 0x0200,
		PrimaryColorFlag = 0x0400,
		SecondaryColorFlag = 0x0800,
		WeightFlag = 0x1000,
		PaletteSkinFlag = 0x3000,
		FogFlag = 0x4000
	};

	enum
	{
		MaxStage = 8,
		MaxWeight = 4
	};

	enum TType
	{
		Double1 = 0,
		Float1,
		Short1,
		Double2,
		Float2,
		Short2,
		Double3,
		Float3,
		Short3,
		Double4,
		Float4,
		Short4,
		UChar4,
		NumType
	};

	enum TPreferredMemory
	{
		RAMPreferred = 0,
		AGPPreferred,
		StaticPreferred,
		RAMVolatile,
		AGPVolatile,
		PreferredCount
	};

	enum TLocation
	{
		RAMResident = 0,
		AGPResident,
		VRAMResident,
		NotResident,
		LocationCount
	};

	enum TVertexColorFormat
	{
		VertexColorRGBA = 0,
		VertexColorBGRA = 1
	};

	// Bits of the touch word read by drivers.
	enum
	{
		TouchedNumVertices = 0x0002,
		TouchedAll = 0xFFFF
	};

	static const uint SizeType[NumType];
	static const uint NumComponentsType[NumType];
	static const TType DefaultValueType[NumValue];
	static const char* const ValueNames[NumValue];
	static const char* const TypeNames[NumType];

	CVertexBuffer();
	explicit CVertexBuffer(const char* name);
	CVertexBuffer(const CVertexBuffer& vb);
	~CVertexBuffer();
	CVertexBuffer& operator=(const CVertexBuffer& vb);

	// Format.
	bool setVertexFormat(uint32 flags);
	void clearValueEx();
	void addValueEx(TValue valueId, TType type);
	// Whether a value takes that type: a normal three components, a colour four, fog one, ...
	static bool typeFitsValue(TValue valueId, TType type);
	void initEx();
	bool hasValueEx(TValue valueId) const { return (_Flags & (1 << valueId)) != 0; }
	uint16 getVertexFormat() const { return _Flags; }
	uint16 getVertexSize() const { return _VertexSize; }
	uint32 getNumVertices() const { return _NbVerts; }
	uint32 getCapacity() const { return _Capacity; }
	TType getValueType(uint value) const;
	const uint8* getValueTypePointer() const { return _Type; }
	uint16 getValueOffEx(TValue valueId) const;
	uint16 getNormalOff() const;
	uint16 getColorOff() const;
	uint16 getSpecularOff() const;
	uint16 getTexCoordOff(uint8 stage = 0) const;
	uint getNumTexCoordUsed() const;
	uint8 getNumWeight() const;
	static TValue valueIdOfNumber(uint number);
	void dumpFormat() const;

	// Size and memory.
	void reserve(uint32 n);
	void setNumVertices(uint32 n);
	void deleteAllVertices();
	void setPreferredMemory(TPreferredMemory preferredMemory, bool keepLocalMemory);
	TPreferredMemory getPreferredMemory() const { return _PreferredMemory; }
	bool getKeepLocalMemory() const { return _KeepLocalMemory; }
	bool setVertexColorFormat(TVertexColorFormat format);
	TVertexColorFormat getVertexColorFormat() const { return TVertexColorFormat(_VertexColorFormat); }
	void copyVertices(CVertexBuffer& dest) const;
	void restoreLocalMemory();
	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }

	// Texture-coordinate set read by each stage.
	void setUVRouting(uint8 stage, uint8 uvId) { _UVRouting[stage & 7] = uvId; }
	const uint8* getUVRouting() const { return _UVRouting; }

	// Locking; (0, 0) locks the whole buffer.
	void lock(CVertexBufferReadWrite& vba, uint first = 0, uint last = 0);
	void lock(CVertexBufferRead& vba, uint first = 0, uint last = 0) const;
	void unlock(uint first, uint last);
	void unlock() const;
	bool isLocked() const { return _LockCounter != 0; }
	bool isResident() const;
	bool checkLockedBuffer() const;

	// Driver side.
	TLocation getLocation() const { return _Location; }
	void setLocation(TLocation newLocation);
	void fillBuffer();
	uint32 getResidentSize() const { return _ResidentSize; }

	// Files.
	void serial(VXMISC::IStream& f);
	void serialHeader(VXMISC::IStream& f);
	void serialSubset(VXMISC::IStream& f, uint vertexStart, uint vertexEnd);
	void serialOldV1Minus(VXMISC::IStream& f, sint32 version);

	// A preferred memory as a sint32; a value outside the kinds is damaged data.
	static TPreferredMemory serialPreferredMemory(VXMISC::IStream& f, TPreferredMemory value);

	// The old 32-bit format word of versions 0 and 1: the flags and the weight count (0 to 4).
	static void convertOldFlags(uint32 oldFlags, uint16& flags, uint& weightCount);

	VXMISC::CRefPtr<IVBDrvInfos> DrvInfos;

private:
	friend class CVertexBufferRead;
	friend class CVertexBufferReadWrite;
	friend struct CBufferMemory;

	// The bytes of value i of vertex n inside a locked memory block.
	bool isValuePresent(uint value) const { return (_Flags & (1 << value)) != 0; }
	// True when the present values lie packed at their offsets, so vertices are one block.
	bool isLayoutPacked() const;
	void lockInternal(uint first, uint last, bool readOnly) const;
	void swapColorBytes();
	void initDefault();

	uint8 _Type[NumValue];
	uint8 _VertexColorFormat;
	uint16 _VertexSize;
	uint16 _Flags;

public:
	// Touch word: TouchedNumVertices when the count changes, TouchedAll after any move back to
	// local memory and on assignment, 0 when made resident.
	uint16 _InternalFlags;

private:
	uint32 _NbVerts;
	uint32 _Capacity;
	std::vector<uint8> _NonResidentVertices;
	mutable uint8* _LockedBuffer;
	uint16 _Offset[NumValue];
	uint8 _UVRouting[MaxStage];
	mutable uint32 _LockCounter;
	TPreferredMemory _PreferredMemory;
	TLocation _Location;
	uint32 _ResidentSize;
	std::string _Name;
	bool _KeepLocalMemory;
};

// Read access to a locked buffer. Releasing it unlocks the buffer.
class CVertexBufferRead
{
public:
	CVertexBufferRead() = default;
	~CVertexBufferRead() { unlock(); }
	CVertexBufferRead(const CVertexBufferRead&) = delete;
	CVertexBufferRead& operator=(const CVertexBufferRead&) = delete;

	void unlock();
	const CVertexBuffer* getParent() const { return _Parent; }

	const void* getVertexCoordPointer(uint idx = 0) const;
	const void* getNormalCoordPointer(uint idx = 0) const;
	const void* getColorPointer(uint idx = 0) const;
	const void* getSpecularPointer(uint idx = 0) const;
	const void* getTexCoordPointer(uint idx = 0, uint stage = 0) const;
	const void* getWeightPointer(uint idx = 0, uint wgt = 0) const;
	const void* getPaletteSkinPointer(uint idx = 0) const;
	void touchVertices(uint first, uint last)
	{
		_First = first;
		_Last = last;
	}

private:
	friend class CVertexBuffer;
	friend struct CBufferMemory;
	const CVertexBuffer* _Parent = nullptr;
	uint _First = 0;
	uint _Last = 0;
};

// Read and write access to a locked buffer. Releasing it unlocks the buffer.
class CVertexBufferReadWrite
{
public:
	CVertexBufferReadWrite() = default;
	~CVertexBufferReadWrite() { unlock(); }
	CVertexBufferReadWrite(const CVertexBufferReadWrite&) = delete;
	CVertexBufferReadWrite& operator=(const CVertexBufferReadWrite&) = delete;

	void unlock();
	CVertexBuffer* getParent() const { return _Parent; }

	void* getVertexCoordPointer(uint idx = 0);
	void* getNormalCoordPointer(uint idx = 0);
	void* getColorPointer(uint idx = 0);
	void* getSpecularPointer(uint idx = 0);
	void* getTexCoordPointer(uint idx = 0, uint stage = 0);
	void* getWeightPointer(uint idx = 0, uint wgt = 0);
	void* getPaletteSkinPointer(uint idx = 0);

	void setVertexCoord(uint idx, float x, float y, float z);
	void setVertexCoord(uint idx, const VXMISC::CVector& v);
	void setNormalCoord(uint idx, const VXMISC::CVector& v);
	void setColor(uint idx, VXMISC::CRGBA rgba);
	void setSpecular(uint idx, VXMISC::CRGBA rgba);
	void setTexCoord(uint idx, uint8 stage, float u, float v);
	void setTexCoord(uint idx, uint8 stage, const VXMISC::CUV& uv) { setTexCoord(idx, stage, uv.u, uv.v); }
	void setWeight(uint idx, uint8 wgt, float w);
	void setPaletteSkin(uint idx, const CPaletteSkin& ps);
	void setValueFloat3Ex(CVertexBuffer::TValue valueId, uint idx, float x, float y, float z);
	void touchVertices(uint first, uint last)
	{
		_First = first;
		_Last = last;
	}

private:
	friend class CVertexBuffer;
	friend struct CBufferMemory;
	void writeColor(uint idx, uint16 flag, CVertexBuffer::TValue value, VXMISC::CRGBA rgba);
	CVertexBuffer* _Parent = nullptr;
	uint _First = 0;
	uint _Last = 0;
};

} // namespace VX3D

#endif
