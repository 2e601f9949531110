// CLandscapeVBAllocator: the growable vertex buffer of one landscape pass type (Far0, Far1,
// Tile), with the buffer infos that its lock fills for the patch code. CVertexProgramLandscape:
// the program that geomorphs landscape vertices on the graphics card.
#ifndef VX3D_LANDSCAPEVB_ALLOCATOR_H
#define VX3D_LANDSCAPEVB_ALLOCATOR_H

#include <string>
#include <vector>

#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/vertex_id_free_list.h"
#include "vyx/3d/vertex_program.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class IDriver;

// Filled by a far lock, read by the patch renderer: vertex n of a channel is at its pointer +
// n x VertexSize.
struct CFarVertexBufferInfo
{
	CVertexBufferReadWrite Accessor;
	VXMISC::uint16 VertexFormat = 0;
	VXMISC::uint32 VertexSize = 0;
	VXMISC::uint32 NumVertices = 0;
	VXMISC::uint8* VertexCoordPointer = nullptr;
	VXMISC::uint8* TexCoordPointer0 = nullptr;
	VXMISC::uint8* TexCoordPointer1 = nullptr;
	VXMISC::uint8* ColorPointer = nullptr;
	VXMISC::uint32 TexCoordOff0 = 0, TexCoordOff1 = 0, ColorOff = 0;
	VXMISC::uint8* GeomInfoPointer = nullptr;
	VXMISC::uint8* DeltaPosPointer = nullptr;
	VXMISC::uint8* AlphaInfoPointer = nullptr;
	VXMISC::uint32 GeomInfoOff = 0, DeltaPosOff = 0, AlphaInfoOff = 0;

	void setupVertexBuffer(CVertexBuffer& vb, bool forVertexProgram);
	void close();
};

// Filled by the tile lock; in the program layout the third set is the buffer's TexCoord4.
struct CNearVertexBufferInfo
{
	CVertexBufferReadWrite Accessor;
	VXMISC::uint16 VertexFormat = 0;
	VXMISC::uint32 VertexSize = 0;
	VXMISC::uint32 NumVertices = 0;
	VXMISC::uint8* VertexCoordPointer = nullptr;
	VXMISC::uint8* TexCoordPointer0 = nullptr;
	VXMISC::uint8* TexCoordPointer1 = nullptr;
	VXMISC::uint8* TexCoordPointer2 = nullptr;
	VXMISC::uint32 TexCoordOff0 = 0, TexCoordOff1 = 0, TexCoordOff2 = 0;
	VXMISC::uint8* GeomInfoPointer = nullptr;
	VXMISC::uint8* DeltaPosPointer = nullptr;
	VXMISC::uint32 GeomInfoOff = 0, DeltaPosOff = 0;

	void setupVertexBuffer(CVertexBuffer& vb, bool forVertexProgram);
	void close();
};

class CVertexProgramLandscape : public CVertexProgram
{
public:
	struct CIdx
	{
		VXMISC::uint32 ProgramConstants0 = ~0u;
		VXMISC::uint32 RefineCenter = ~0u;
		VXMISC::uint32 TileDist = ~0u;
		VXMISC::uint32 PZBModelPosition = ~0u;
	};

	// type: CLandscapeVBAllocator::TType; lightmap: the Tile variant of the lightmap pass.
	CVertexProgramLandscape(int type, bool lightmap);
	~CVertexProgramLandscape() override;

	CIdx m_Idx;

protected:
	void buildInfo() override;
};

class CLandscapeVBAllocator
{
public:
	enum TType
	{
		Far0 = 0,
		Far1,
		Tile
	};
	enum
	{
		FirstAllocation = 4048,
		NextAllocation = 1024,
		MaxVertexProgram = 2
	};

	CLandscapeVBAllocator(TType type, const std::string& vbName);
	~CLandscapeVBAllocator();
	CLandscapeVBAllocator(const CLandscapeVBAllocator&) = delete;
	CLandscapeVBAllocator& operator=(const CLandscapeVBAllocator&) = delete;

	void updateDriver(IDriver* driver);
	void clear();

	VXMISC::uint32 allocateVertex();
	void deleteVertex(VXMISC::uint32 vid);

	void lockBuffer(CFarVertexBufferInfo& farInfo);
	void lockBuffer(CNearVertexBufferInfo& nearInfo);
	void unlockBuffer();
	bool bufferLocked() const { return _BufferLocked; }
	bool reallocationOccurs() const { return _ReallocationOccurs; }
	void resetReallocation() { _ReallocationOccurs = false; }

	// Makes the buffer and program vpId current; the buffer must be unlocked.
	void activate(VXMISC::uint vpId);
	void activateVP(VXMISC::uint vpId);

	TType getType() const { return _Type; }
	const std::string& getName() const { return _VertexBufferName; }
	bool isBufferLocked() const { return _BufferLocked; }
	IDriver* getDriver() const { return _Driver; }
	VXMISC::uint32 getNumVerticesAllocated() const { return _VertexIds.getNumAllocated(); }
	// Entries handed out and not given back.
	VXMISC::uint32 getNumVerticesInUse() const { return _VertexIds.getNumInUse(); }
	const CVertexBuffer& getVertexBuffer() const { return _VB; }
	CVertexProgramLandscape* getVertexProgram(VXMISC::uint i) const
	{
		return i < MaxVertexProgram ? _VertexProgram[i].getPtr() : nullptr;
	}

private:
	void allocateVertexBuffer(VXMISC::uint32 numVertices);
	void setupVBFormatAndVertexProgram(bool withVertexProgram);
	void deleteVertexProgram();

	TType _Type;
	std::string _VertexBufferName;
	bool _ReallocationOccurs = false;
	CVertexIdFreeList _VertexIds{FirstAllocation, NextAllocation};
	CFarVertexBufferInfo* _LockedFarInfo = nullptr;
	CNearVertexBufferInfo* _LockedNearInfo = nullptr;
	VXMISC::CRefPtr<IDriver> _Driver;
	CVertexBuffer _VB;
	bool _BufferLocked = false;
	VXMISC::CSmartPtr<CVertexProgramLandscape> _VertexProgram[MaxVertexProgram];
};

} // namespace VX3D

#endif
