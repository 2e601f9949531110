// CVegetableVBAllocator: vertex slots of one vegetation vertex format. The master copy is a
// software buffer that only grows; with a hardware capacity and a driver that offers hardware
// buffers, a fixed-size hardware buffer mirrors it vertex by vertex.
#ifndef VX3D_VEGETABLEVB_ALLOCATOR_H
#define VX3D_VEGETABLEVB_ALLOCATOR_H

#include <vector>

#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/vertex_id_free_list.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class IDriver;

class CVegetableVBAllocator
{
public:
	enum TVBType
	{
		// The passes lit by the vertex program.
		VBTypeLighted = 0,
		// The unlit and z-sorted passes.
		VBTypeUnlit,
		VBTypeCount
	};
	enum
	{
		FirstAllocation = 4048,
		NextAllocation = 1024
	};

	CVegetableVBAllocator();
	~CVegetableVBAllocator();
	CVegetableVBAllocator(const CVegetableVBAllocator&) = delete;
	CVegetableVBAllocator& operator=(const CVegetableVBAllocator&) = delete;

	void init(TVBType type, VXMISC::uint32 maxVertexInBufferHard);
	void updateDriver(IDriver* driver);
	void clear();

	CVertexBuffer& getSoftwareVertexBuffer() { return _VBSoft; }
	const CVertexBuffer& getSoftwareVertexBuffer() const { return _VBSoft; }
	// The mirror, for tests and the draws.
	CVertexBuffer& getHardwareVertexBuffer() { return _VBHard; }
	bool isVBHardOk() const { return _VBHardOk; }
	// Colours are written in the byte order of the buffer that is drawn: the mirror when in use
	// (the software copy goes to it byte for byte), else the software buffer.
	bool isBGRA() const
	{
		const CVertexBuffer& drawn = _VBHardOk ? _VBHard : _VBSoft;
		return drawn.getVertexColorFormat() == CVertexBuffer::VertexColorBGRA;
	}
	TVBType getType() const { return _Type; }
	VXMISC::uint32 getMaxVertexInBufferHard() const { return _MaxVertexInBufferHard; }
	VXMISC::uint32 getNumVerticesAllocated() const { return _VertexIds.getNumAllocated(); }
	VXMISC::uint32 getNumUserVerticesAllocated() const { return _VertexIds.getNumInUse(); }
	bool exceedMaxVertexInBufferHard(VXMISC::uint32 numAddVerts) const
	{
		return _MaxVertexInBufferHard < numAddVerts + getNumUserVerticesAllocated();
	}

	VXMISC::uint32 allocateVertex();
	void deleteVertex(VXMISC::uint32 vid);

	// Keeps the hardware buffer locked for writing and the software one for reading.
	void lockBuffer();
	void unlockBuffer();
	bool bufferLocked() const { return _HardData != nullptr; }
	// Copies vertex i to the mirror; both locks must be open.
	void flushVertex(VXMISC::uint32 i);
	// The mirror when it has vertices, else the software buffer.
	void activate();

private:
	void setupVBFormat(CVertexBuffer& vb) const;
	void deleteVertexBufferHard();
	void allocateVertexBufferAndFillVBHard(VXMISC::uint32 numVertices);

	TVBType _Type = VBTypeUnlit;
	CVertexIdFreeList _VertexIds{FirstAllocation, NextAllocation};
	CVertexBuffer _VBSoft;
	CVertexBuffer _VBHard;
	CVertexBufferRead _VBASoft;
	CVertexBufferReadWrite _VBAHard;
	VXMISC::CRefPtr<IDriver> _Driver;
	bool _VBHardOk = false;
	const VXMISC::uint8* _SoftData = nullptr;
	VXMISC::uint8* _HardData = nullptr;
	VXMISC::uint32 _MaxVertexInBufferHard = 0;
};

} // namespace VX3D

#endif
