/*
 * Hands out vertex numbers and stores the vertices in a software buffer, with an optional copy of
 * it in driver memory. Writers fill the software buffer, then flushVertex copies the changed
 * vertex across while both are locked. Drawing takes the hardware copy when there is one and the
 * software buffer otherwise. init comes first as it fixes the vertex layout, and updateDriver
 * supplies the driver that the hardware copy and activate need.
 */
#include "vyx/3d/vegetablevb_allocator.h"

#include <cstring>

#include "vyx/3d/driver.h"
#include "vyx/3d/vertex_program.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

CVegetableVBAllocator::CVegetableVBAllocator() : _VBSoft("CVegetableVBAllocator"), _VBHard("VegetableVB") {}

CVegetableVBAllocator::~CVegetableVBAllocator()
{
	clear();
}

void CVegetableVBAllocator::init(TVBType type, uint32 maxVertexInBufferHard)
{
	_Type = type;
	_MaxVertexInBufferHard = maxVertexInBufferHard;
	setupVBFormat(_VBSoft);
}

// Both buffers get their layout here because vertices are copied between them as raw bytes. The
// values add up to 64 bytes when lighted. Unlighted vertices have no normal but wider Position and
// TexCoord1, which makes 60.
void CVegetableVBAllocator::setupVBFormat(CVertexBuffer& vb) const
{
	vb.clearValueEx();
	const bool lighted = _Type == VBTypeLighted;
	vb.addValueEx(CVertexBuffer::Position, lighted ? CVertexBuffer::Float3 : CVertexBuffer::Float4);
	if (lighted)
		vb.addValueEx(CVertexBuffer::Normal, CVertexBuffer::Float3);
	vb.addValueEx(CVertexBuffer::TexCoord1, lighted ? CVertexBuffer::Float3 : CVertexBuffer::Float4);
	vb.addValueEx(CVertexBuffer::PrimaryColor, CVertexBuffer::UChar4);
	vb.addValueEx(CVertexBuffer::SecondaryColor, CVertexBuffer::UChar4);
	vb.addValueEx(CVertexBuffer::TexCoord0, CVertexBuffer::Float2);
	vb.addValueEx(CVertexBuffer::TexCoord2, CVertexBuffer::Float3);
	vb.initEx();
}

void CVegetableVBAllocator::updateDriver(IDriver* driver)
{
	vxassert(driver && !_VBHard.isLocked());
	if (!driver)
		return;
	if (_Driver && _Driver == driver && (_VBHard.isResident() || _MaxVertexInBufferHard == 0))
	{
		// A mirror that was dropped (lost or refused) is made again from the software copy.
		if (_VBHardOk && _VBHard.getNumVertices() == 0 && _VertexIds.getNumAllocated() > 0)
			allocateVertexBufferAndFillVBHard(_VertexIds.getNumAllocated());
		return;
	}
	// Done while _Driver still names the old driver, which the deletion expects to be set.
	deleteVertexBufferHard();
	_Driver = driver;
	// The hardware copy is tried only when it has a capacity and the driver supports it with a
	// quick unlock, since changed vertices are written to it again and again.
	_VBHardOk = _MaxVertexInBufferHard > 0 && driver->supportVBHard() && !driver->slowVBHardUnlock();
	vxassert(_Driver->supportVertexProgram(CVertexProgram::vyxvp));
	if (_VertexIds.getNumAllocated() > 0)
		allocateVertexBufferAndFillVBHard(_VertexIds.getNumAllocated());
}

void CVegetableVBAllocator::clear()
{
	_VertexIds.clear();
	unlockBuffer();
	// Must come before _Driver is reset, as deleting a filled hardware buffer asserts that a
	// driver is set.
	deleteVertexBufferHard();
	_VBSoft.deleteAllVertices();
	_Driver = nullptr;
	_VBHardOk = false;
}

void CVegetableVBAllocator::lockBuffer()
{
	unlockBuffer();
	// Without a hardware copy there is nothing to mirror, so both buffers stay unlocked and the
	// data pointers stay null.
	if (!_VBHardOk || _VBHard.getNumVertices() == 0)
		return;
	_VBHard.lock(_VBAHard);
	_VBSoft.lock(_VBASoft);
	// Position is the first value of the layout, so its address for vertex 0 is also the start of
	// the raw data.
	_HardData = static_cast<uint8*>(_VBAHard.getVertexCoordPointer(0));
	_SoftData = static_cast<const uint8*>(_VBASoft.getVertexCoordPointer(0));
}

void CVegetableVBAllocator::unlockBuffer()
{
	_VBAHard.unlock();
	_VBASoft.unlock();
	_HardData = nullptr;
	_SoftData = nullptr;
}

void CVegetableVBAllocator::flushVertex(uint32 i)
{
	if (!_VBHardOk)
		return;
	vxassert(_VBHard.getNumVertices() && _VBHard.isLocked() && _VBSoft.isLocked());
	if (!_HardData || !_SoftData || i >= _VBHard.getNumVertices() || i >= _VBSoft.getNumVertices())
		return;
	const uint32 size = _VBSoft.getVertexSize();
	// Vertex 3 of a 64-byte layout starts at byte 192. The product is made in size_t so that it
	// cannot wrap at 32 bits on a 64-bit build.
	std::memcpy(_HardData + size_t(i) * size, _SoftData + size_t(i) * size, size);
}

void CVegetableVBAllocator::activate()
{
	vxassert(_Driver);
	vxassert(!_VBHard.isLocked());
	vxassert(!_VBSoft.isLocked());
	if (!_Driver)
		return;
	if (_VBHard.getNumVertices() > 0)
		_Driver->activeVertexBuffer(_VBHard);
	else
		_Driver->activeVertexBuffer(_VBSoft);
}

void CVegetableVBAllocator::deleteVertexBufferHard()
{
	unlockBuffer();
	if (_VBHard.getNumVertices() > 0)
	{
		vxassert(_Driver!=NULL);
		_VBHard.deleteAllVertices();
	}
}

uint32 CVegetableVBAllocator::allocateVertex()
{
	// The last growth below the hardware capacity ends exactly on it.
	return _VertexIds.allocate([this](uint32 count) { allocateVertexBufferAndFillVBHard(count); },
	                           _MaxVertexInBufferHard);
}

// Only the number is given back; the bytes stay in both buffers until the vertex is written again.
void CVegetableVBAllocator::deleteVertex(uint32 vid)
{
	_VertexIds.release(vid);
}

void CVegetableVBAllocator::allocateVertexBufferAndFillVBHard(uint32 numVertices)
{
	vxassert(_Driver || !_VBHardOk);
	// Resizing needs both buffers unlocked, so the caller's lock is remembered here and taken
	// again at the end with fresh pointers.
	const bool wasLocked = _VBHard.isLocked();
	unlockBuffer();
	_VBSoft.setNumVertices(numVertices);

	// The hardware buffer is made at its full capacity in one go, so growth within that capacity
	// skips this block and just copies the data again.
	if (_VBHardOk && _VBHard.getNumVertices() != _MaxVertexInBufferHard)
	{
		if (_VBHard.getNumVertices() > 0)
		{
			vxassert(_Driver!=NULL);
			_VBHard.deleteAllVertices();
		}
		if (numVertices <= _MaxVertexInBufferHard && _Driver)
		{
			setupVBFormat(_VBHard);
			_VBHard.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
			_VBHard.setNumVertices(_MaxVertexInBufferHard);
			// Activating makes the driver create the buffer, and only then can its place in memory
			// be tested.
			const bool accepted = _Driver->activeVertexBuffer(_VBHard);
			vxassert(accepted);
			vxassert(_VBHard.isResident());
			// Left in system memory, it is no better than the software copy.
			if (!accepted || !_VBHard.isResident() || _VBHard.getLocation() == CVertexBuffer::RAMResident)
				_VBHard.deleteAllVertices();
			else
				_VBHard.setName("VegetableVB");
		}
		// From here on lockBuffer and flushVertex do nothing and activate falls back on the
		// software buffer.
		if (_VBHard.getNumVertices() == 0)
			_VBHardOk = false;
	}

	if (_VBHardOk)
	{
		lockBuffer();
		const uint32 n = std::min(numVertices, _VBHard.getNumVertices());
		if (_HardData && _SoftData && n)
			std::memcpy(_HardData, _SoftData, size_t(n) * _VBSoft.getVertexSize());
		if (!wasLocked)
			unlockBuffer();
	}
}

} // namespace VX3D
