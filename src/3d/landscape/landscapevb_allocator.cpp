/*
 * Manages one vertex buffer for a landscape level (Far0, Far1 or Tile) and the vertex programs
 * that morph its vertices by distance. updateDriver picks the vertex layout and compiles the
 * programs; it must run before vertices are allocated. Locking fills an info structure with write
 * pointers, and unlocking or resizing the buffer clears them. The buffer must be unlocked before
 * it is activated. Whether _VertexProgram[0] is set decides the layout used for locking, so the
 * program and the vertex format have to change together.
 */
#include "vyx/3d/landscapevb_allocator.h"

#include "vyx/3d/driver.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Buffer infos.

namespace
{

// Keeps a null base null; adding the offset would yield a bogus pointer that passes null tests.
uint8* at(uint8* base, uint32 off)
{
	return base ? base + off : nullptr;
}

} // namespace

// forVertexProgram must match the way the buffer's format was set up, because the two layouts are
// queried through different calls.
void CFarVertexBufferInfo::setupVertexBuffer(CVertexBuffer& vb, bool forVertexProgram)
{
	VertexFormat = vb.getVertexFormat();
	VertexSize = vb.getVertexSize();
	NumVertices = vb.getNumVertices();
	uint8* base = nullptr;
	// An empty buffer is not locked. All pointers then end up null, while the offsets and sizes
	// are still filled in.
	if (NumVertices > 0)
	{
		vb.lock(Accessor);
		base = static_cast<uint8*>(Accessor.getVertexCoordPointer());
	}
	VertexCoordPointer = base;
	ColorPointer = nullptr;
	ColorOff = 0;
	// Cleared before the branches, so that an info structure used again keeps no pointer from an
	// earlier lock in a field that this layout lacks.
	GeomInfoPointer = DeltaPosPointer = AlphaInfoPointer = nullptr;
	GeomInfoOff = DeltaPosOff = AlphaInfoOff = 0;
	if (forVertexProgram)
	{
		TexCoordOff0 = vb.getValueOffEx(CVertexBuffer::TexCoord0);
		TexCoordOff1 = vb.getValueOffEx(CVertexBuffer::TexCoord1);
		GeomInfoOff = vb.getValueOffEx(CVertexBuffer::TexCoord2);
		DeltaPosOff = vb.getValueOffEx(CVertexBuffer::TexCoord3);
		GeomInfoPointer = at(base, GeomInfoOff);
		DeltaPosPointer = at(base, DeltaPosOff);
		// Of the two far layouts only Far1 has this value; for Far0 the alpha pointer stays null.
		if (vb.hasValueEx(CVertexBuffer::TexCoord4))
		{
			AlphaInfoOff = vb.getValueOffEx(CVertexBuffer::TexCoord4);
			AlphaInfoPointer = at(base, AlphaInfoOff);
		}
	}
	else
	{
		TexCoordOff0 = vb.getTexCoordOff(0);
		TexCoordOff1 = vb.getTexCoordOff(1);
		if (VertexFormat & CVertexBuffer::PrimaryColorFlag)
		{
			ColorOff = vb.getColorOff();
			ColorPointer = at(base, ColorOff);
		}
	}
	TexCoordPointer0 = at(base, TexCoordOff0);
	TexCoordPointer1 = at(base, TexCoordOff1);
}

void CFarVertexBufferInfo::close()
{
	// The pointers are dropped with the lock because they lead into the locked memory. Sizes and
	// offsets stay as they were.
	Accessor.unlock();
	VertexCoordPointer = TexCoordPointer0 = TexCoordPointer1 = ColorPointer = nullptr;
	GeomInfoPointer = DeltaPosPointer = AlphaInfoPointer = nullptr;
}

void CNearVertexBufferInfo::setupVertexBuffer(CVertexBuffer& vb, bool forVertexProgram)
{
	VertexFormat = vb.getVertexFormat();
	VertexSize = vb.getVertexSize();
	NumVertices = vb.getNumVertices();
	uint8* base = nullptr;
	if (NumVertices > 0)
	{
		vb.lock(Accessor);
		base = static_cast<uint8*>(Accessor.getVertexCoordPointer());
	}
	VertexCoordPointer = base;
	GeomInfoPointer = DeltaPosPointer = nullptr;
	GeomInfoOff = DeltaPosOff = 0;
	if (forVertexProgram)
	{
		TexCoordOff0 = vb.getValueOffEx(CVertexBuffer::TexCoord0);
		TexCoordOff1 = vb.getValueOffEx(CVertexBuffer::TexCoord1);
		// In the program layout TexCoord2 and TexCoord3 carry the morph data, so the third uv pair
		// sits in TexCoord4. Without a program it is simply texture coordinate 2.
		TexCoordOff2 = vb.getValueOffEx(CVertexBuffer::TexCoord4);
		GeomInfoOff = vb.getValueOffEx(CVertexBuffer::TexCoord2);
		DeltaPosOff = vb.getValueOffEx(CVertexBuffer::TexCoord3);
		GeomInfoPointer = at(base, GeomInfoOff);
		DeltaPosPointer = at(base, DeltaPosOff);
	}
	else
	{
		TexCoordOff0 = vb.getTexCoordOff(0);
		TexCoordOff1 = vb.getTexCoordOff(1);
		TexCoordOff2 = vb.getTexCoordOff(2);
	}
	TexCoordPointer0 = at(base, TexCoordOff0);
	TexCoordPointer1 = at(base, TexCoordOff1);
	TexCoordPointer2 = at(base, TexCoordOff2);
}

void CNearVertexBufferInfo::close()
{
	Accessor.unlock();
	VertexCoordPointer = TexCoordPointer0 = TexCoordPointer1 = TexCoordPointer2 = nullptr;
	GeomInfoPointer = DeltaPosPointer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The landscape vertex program.

namespace
{

// v[0] start position, v[8] uv0, v[9] uv1, v[10] (geomorph factor, near limit), v[11] end - start,
// v[12] alpha info (Far1) or dynamic-lightmap uv (Tile). c[4] = (0, 1, 0.5, 0), c[5] refine
// centre, c[6] (tile far distance², 1 / tile distance delta²), c[12] model position.
const char* const GeomorphPart = "!!VP1.0\n"
                                 "ADD R0, v[0], -c[5];\n"
                                 "DP3 R2.x, R0, R0;\n"
                                 "RCP R0.y, R2.x;\n"
                                 "MUL R0.x, v[10].x, R0.y;\n"
                                 "ADD R0.z, c[6].x, -R2.x;\n"
                                 "MUL R0.z, R0.z, c[6].y;\n"
                                 "MAX R0.z, R0.z, c[4].x;\n"
                                 "MIN R0.z, R0.z, c[4].y;\n"
                                 "MUL R0.z, R0.z, R0.z;\n"
                                 "MUL R0.z, R0.z, R0.z;\n"
                                 "ADD R0.w, v[10].y, -R0.x;\n"
                                 "MAD R0.w, R0.z, R0.w, R0.x;\n"
                                 "MAX R0.x, R0.x, R0.w;\n"
                                 "ADD R0.x, R0.x, -c[4].y;\n"
                                 "MAX R0.x, R0.x, c[4].x;\n"
                                 "MIN R0.x, R0.x, c[4].y;\n"
                                 "MAD R1, v[11], R0.x, -c[12];\n"
                                 "MAD R1, R1, c[4].yyyx, v[0];\n";

// Expects the morphed position in R1, already relative to the model position in c[12], and
// multiplies it by the matrix rows c[0] to c[3].
const char* const PositionEnd = "DP4 o[HPOS].x, c[0], R1;\n"
                                "DP4 o[HPOS].y, c[1], R1;\n"
                                "DP4 o[HPOS].z, c[2], R1;\n"
                                "DP4 o[HPOS].w, c[3], R1;\n";

const char* const Far0End = "MOV o[TEX0], v[8];\n"
                            "MOV o[TEX1], v[9];\n"
                            "DP4 o[FOGC].x, c[10], R1;\n"
                            "END\n";

// Fades by squared distance: alpha is (R2.x - v[12].x) * v[12].y, held between 0 and 1. With v[12]
// = (100, 0.01), a squared distance of 150 gives 0.5. It must follow GeomorphPart, which leaves
// the squared distance in R2.x, and it may overwrite R0 because the morph is already in R1.
const char* const Far1Alpha = "ADD R0.x, R2.x, -v[12].x;\n"
                              "MUL R0.x, R0.x, v[12].y;\n"
                              "MAX R0.x, R0.x, c[4].x;\n"
                              "MOV o[COL0].xyz, c[4].yyyy;\n"
                              "MIN o[COL0].w, R0.x, c[4].y;\n";

// Differs from Far0End in the first output only: TEX0 gets the dynamic-lightmap uv in place of
// uv0.
const char* const LightmapEnd = "MOV o[TEX0], v[12];\n"
                                "MOV o[TEX1], v[9];\n"
                                "DP4 o[FOGC].x, c[10], R1;\n"
                                "END\n";

} // namespace

CVertexProgramLandscape::CVertexProgramLandscape(int type, bool lightmap)
{
	CSmartPtr<CSource> source = new CSource;
	source->Profile = vyxvp;
	std::string name = "Landscape/vyxvp";
	// The morph is v[10].x divided by the squared distance to the refine centre, minus 1, held
	// between 0 and 1. For v[10].x = 150, a squared distance of 150 gives 0 (start position), 100
	// gives 0.5 and 75 gives 1 (end position). Inside the tile distance the ratio is also raised
	// towards the near limit v[10].y, with a weight to the fourth power, so the limit fades in
	// smoothly.
	std::string text = GeomorphPart;
	// Each variant must finish with one of the parts that contain END. The lightmap flag changes
	// the program text for the tile type only.
	switch (type)
	{
		case CLandscapeVBAllocator::Far0:
			name += "/far0";
			text += std::string(PositionEnd) + Far0End;
			break;
		case CLandscapeVBAllocator::Far1:
			name += "/far1";
			text += std::string(Far1Alpha) + PositionEnd + Far0End;
			break;
		default:
			name += "/tile";
			text += std::string(PositionEnd) + (lightmap ? LightmapEnd : Far0End);
			break;
	}
	if (lightmap)
		name += "/lightmap";
	source->DisplayName = name;
	source->setSource(text);
	// These numbers are the c[] registers written in the program texts, so both must change
	// together. The matrix fills c[0] to c[3], which makes 4 the next free one.
	source->ParamIndices["modelViewProjection"] = 0;
	source->ParamIndices["programConstants0"] = 4;
	source->ParamIndices["refineCenter"] = 5;
	source->ParamIndices["tileDist"] = 6;
	source->ParamIndices["fog"] = 10;
	source->ParamIndices["pzbModelPosition"] = 12;
	addSource(source);
}

CVertexProgramLandscape::~CVertexProgramLandscape() = default;

void CVertexProgramLandscape::buildInfo()
{
	// Without driver information all four indices become ~0u, and the asserts below report it.
	const IProgramDrvInfos* info = m_DrvInfo.get();
	m_Idx.ProgramConstants0 = info ? info->getUniformIndex("programConstants0") : ~0u;
	m_Idx.RefineCenter = info ? info->getUniformIndex("refineCenter") : ~0u;
	m_Idx.TileDist = info ? info->getUniformIndex("tileDist") : ~0u;
	m_Idx.PZBModelPosition = info ? info->getUniformIndex("pzbModelPosition") : ~0u;
	vxassert(m_Idx.ProgramConstants0 != ~0u);
	vxassert(m_Idx.RefineCenter != ~0u);
	vxassert(m_Idx.TileDist != ~0u);
	vxassert(m_Idx.PZBModelPosition != ~0u);
}

// ---------------------------------------------------------------------------------------------
// The allocator.

CLandscapeVBAllocator::CLandscapeVBAllocator(TType type, const std::string& vbName)
    : _Type(type), _VertexBufferName(vbName)
{
}

CLandscapeVBAllocator::~CLandscapeVBAllocator()
{
	clear();
}

void CLandscapeVBAllocator::updateDriver(IDriver* driver)
{
	vxassert(driver);
	if (!driver || driver == _Driver)
		return;
	// The order matters: the lock is released while the old buffer still exists, the vertices go
	// before the format changes, and _Driver is set before the setup call, which compiles through
	// it.
	unlockBuffer();
	_VB.deleteAllVertices();
	_Driver = driver;
	deleteVertexProgram();
	// Emulated vertex programs count as unsupported, so such drivers get the plain layout.
	setupVBFormatAndVertexProgram(!driver->isVertexProgramEmulated() &&
	                              driver->supportVertexProgram(CVertexProgram::vyxvp));
	// Ids handed out earlier remain valid, but their vertices were deleted above. The buffer is
	// only sized again here; _ReallocationOccurs signals that the contents must be rewritten.
	if (_VertexIds.getNumAllocated() > 0)
		allocateVertexBuffer(_VertexIds.getNumAllocated());
}

void CLandscapeVBAllocator::clear()
{
	// Forgets all ids, so none from before may be used again. As _Driver becomes null,
	// updateDriver has to be called before the next allocation, even for the same driver.
	_VertexIds.clear();
	unlockBuffer();
	_VB.deleteAllVertices();
	deleteVertexProgram();
	_ReallocationOccurs = false;
	_Driver = nullptr;
}

uint32 CLandscapeVBAllocator::allocateVertex()
{
	// The callback can resize the buffer in the middle of this call, which ends a current lock and
	// sets _ReallocationOccurs. Pointers taken from a lock must not be kept across it.
	return _VertexIds.allocate([this](uint32 count) { allocateVertexBuffer(count); });
}

void CLandscapeVBAllocator::deleteVertex(uint32 vid)
{
	_VertexIds.release(vid);
}

void CLandscapeVBAllocator::lockBuffer(CFarVertexBufferInfo& farInfo)
{
	vxassert(_Type==Far0 || _Type==Far1);
	unlockBuffer();
	// Only the address is kept, so the caller's structure must outlive the lock; unlockBuffer
	// writes to it.
	_LockedFarInfo = &farInfo;
	farInfo.setupVertexBuffer(_VB, _VertexProgram[0] != nullptr);
	_BufferLocked = true;
}

void CLandscapeVBAllocator::lockBuffer(CNearVertexBufferInfo& nearInfo)
{
	vxassert(_Type==Tile);
	// Ends an earlier lock first, so at most one of the two info pointers is set at a time.
	unlockBuffer();
	_LockedNearInfo = &nearInfo;
	nearInfo.setupVertexBuffer(_VB, _VertexProgram[0] != nullptr);
	_BufferLocked = true;
}

void CLandscapeVBAllocator::unlockBuffer()
{
	// Makes repeated calls harmless, which lets the other methods unlock without asking first.
	if (!_BufferLocked)
		return;
	if (_LockedFarInfo)
		_LockedFarInfo->close();
	if (_LockedNearInfo)
		_LockedNearInfo->close();
	_LockedFarInfo = nullptr;
	_LockedNearInfo = nullptr;
	_BufferLocked = false;
}

void CLandscapeVBAllocator::activate(uint vpId)
{
	vxassert(_Driver);
	vxassert(!_BufferLocked);
	if (!_Driver || _BufferLocked)
		return;
	activateVP(vpId);
	_Driver->activeVertexBuffer(_VB);
}

// An empty slot activates nothing and leaves the driver's current program as it is. Slot 1 is
// filled for the Tile type only, with the lightmap variant.
void CLandscapeVBAllocator::activateVP(uint vpId)
{
	vxassert(_Driver);
	if (!_Driver || vpId >= MaxVertexProgram)
		return;
	if (_VertexProgram[vpId])
	{
		const bool ok = _Driver->activeVertexProgram(_VertexProgram[vpId]);
		vxassertmsg(ok, ("_Driver->activeVertexProgram(_VertexProgram[vpId])"));
		(void)ok;
	}
}

void CLandscapeVBAllocator::allocateVertexBuffer(uint32 numVertices)
{
	vxassert(_Driver);
	_ReallocationOccurs = true;
	// The resize would leave the pointers of a current lock stale, so the lock is closed first.
	unlockBuffer();
	_VB.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
	_VB.setNumVertices(numVertices);
	_VB.setName(_VertexBufferName);
}

void CLandscapeVBAllocator::setupVBFormatAndVertexProgram(bool withVertexProgram)
{
	// The plain layouts have no room for morph data. Returning early leaves the program slots
	// null, which lockBuffer reads as the sign to use this layout.
	if (!withVertexProgram)
	{
		switch (_Type)
		{
			case Far0:
				_VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
				                    CVertexBuffer::TexCoord1Flag);
				break;
			case Far1:
				// Far1 needs a colour per vertex here, as no program computes its fading alpha.
				_VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
				                    CVertexBuffer::TexCoord1Flag | CVertexBuffer::PrimaryColorFlag);
				break;
			default:
				_VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
				                    CVertexBuffer::TexCoord1Flag | CVertexBuffer::TexCoord2Flag);
				break;
		}
		return;
	}
	_VB.clearValueEx();
	_VB.addValueEx(CVertexBuffer::Position, CVertexBuffer::Float3);
	_VB.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float2);
	_VB.addValueEx(CVertexBuffer::TexCoord1, CVertexBuffer::Float2);
	// TexCoord4 is added at a different point for Tile than for Far1, so its offset differs. The
	// lock code asks for offsets by value and does not rely on the order.
	if (_Type == Tile)
		_VB.addValueEx(CVertexBuffer::TexCoord4, CVertexBuffer::Float2);
	_VB.addValueEx(CVertexBuffer::TexCoord2, CVertexBuffer::Float2);
	_VB.addValueEx(CVertexBuffer::TexCoord3, CVertexBuffer::Float3);
	if (_Type == Far1)
		_VB.addValueEx(CVertexBuffer::TexCoord4, CVertexBuffer::Float2);
	_VB.initEx();

	_VertexProgram[0] = new CVertexProgramLandscape(_Type, false);
	bool ok = _Driver->compileVertexProgram(_VertexProgram[0]);
	vxassertmsg(ok, ("_Driver->compileVertexProgram(_VertexProgram[0])"));
	if (_Type == Tile)
	{
		_VertexProgram[1] = new CVertexProgramLandscape(Tile, true);
		ok = _Driver->compileVertexProgram(_VertexProgram[1]);
		vxassertmsg(ok, ("_Driver->compileVertexProgram(_VertexProgram[1])"));
	}
	(void)ok;
}

void CLandscapeVBAllocator::deleteVertexProgram()
{
	for (CSmartPtr<CVertexProgramLandscape>& vp : _VertexProgram)
		vp = nullptr;
}

} // namespace VX3D
