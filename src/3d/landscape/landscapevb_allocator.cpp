#include "vyx/3d/landscapevb_allocator.h"

#include "vyx/3d/driver.h"
#include "vyx/3d/landscape_stub_log.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

// Stub until the landscape vertex buffers come: driver and lock state only.
CLandscapeVBAllocator::CLandscapeVBAllocator(TType type, const std::string& vbName) : _Type(type), _Name(vbName) {}

CLandscapeVBAllocator::~CLandscapeVBAllocator()
{
	unlockBuffer();
}

void CLandscapeVBAllocator::updateDriver(IDriver* driver)
{
	vxassert(driver);
	recordLandscapeStub("CLandscapeVBAllocator::updateDriver");
	_Driver = driver;
}

void CLandscapeVBAllocator::clear()
{
	recordLandscapeStub("CLandscapeVBAllocator::clear");
	unlockBuffer();
}

void CLandscapeVBAllocator::lockBuffer(CFarVertexBufferInfo& farInfo)
{
	vxassert(_Type == Far0 || _Type == Far1);
	unlockBuffer();
	_LockedFarInfo = &farInfo;
	farInfo.Locked = true;
	_BufferLocked = true;
}

void CLandscapeVBAllocator::lockBuffer(CNearVertexBufferInfo& nearInfo)
{
	vxassert(_Type == Tile);
	unlockBuffer();
	_LockedNearInfo = &nearInfo;
	nearInfo.Locked = true;
	_BufferLocked = true;
}

void CLandscapeVBAllocator::unlockBuffer()
{
	if (!_BufferLocked)
		return;
	if (_LockedFarInfo)
		_LockedFarInfo->Locked = false;
	if (_LockedNearInfo)
		_LockedNearInfo->Locked = false;
	_LockedFarInfo = nullptr;
	_LockedNearInfo = nullptr;
	_BufferLocked = false;
}

} // namespace VX3D
