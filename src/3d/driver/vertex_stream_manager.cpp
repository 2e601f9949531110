/*
 * Streams vertices through reusable buffers: a caller locks one, writes into it, unlocks with the
 * number of vertices written, activates it for drawing and then swaps. One lock is allowed per
 * cycle, because _LockDone is set by lock() and stays set through unlock() until swapVBHard() or
 * release(). Without volatile support the swap steps round a ring of _NumVB buffers; with it the
 * ring index stands still and the volatile buffer serves each cycle.
 */
#include "vyx/3d/vertex_stream_manager.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

CVertexStreamManager::CVertexStreamManager() = default;

CVertexStreamManager::~CVertexStreamManager()
{
	// The lock goes before the buffers it points into.
	_VBA.unlock();
	release();
}

void CVertexStreamManager::setup(CVertexBuffer& vb, uint32 vertexFormat, uint32 maxVertices,
                                 CVertexBuffer::TPreferredMemory memory, const std::string& name)
{
	vb.setVertexFormat(vertexFormat);
	// Every stage samples coordinate set 0.
	for (uint8 stage = 0; stage < 8; ++stage)
		vb.setUVRouting(stage, 0);
	vb.setNumVertices(maxVertices);
	vb.setPreferredMemory(memory, false);
	vb.setName(name);
}

void CVertexStreamManager::init(IDriver* driver, uint32 vertexFormat, uint32 maxVertices, uint32 numVBHard,
                                const std::string& vbName, bool allowVolatileVertexBuffer)
{
	vxassert(driver);
	// A repeated init starts from the empty state. If either count is zero, that state remains and
	// _InitOk stays false.
	release();
	if (numVBHard == 0 || maxVertices == 0)
		return;
	_NumVB = numVBHard;
	_VB = std::vector<CVertexBuffer>(numVBHard);
	for (uint32 i = 0; i < numVBHard; ++i)
		setup(_VB[i], vertexFormat, maxVertices, CVertexBuffer::AGPPreferred, vbName + VXMISC::toString(i));
	_Driver = driver;
	_InitOk = true;
	_VertexFormat = _VB[0].getVertexFormat();
	_VertexSize = _VB[0].getVertexSize();
	_MaxVertices = maxVertices;
	_CurrentVB = 0;
	_SupportVolatileVB = driver->supportVolatileVB() && allowVolatileVertexBuffer;
	if (_SupportVolatileVB)
		setup(_VBVolatile, vertexFormat, maxVertices, CVertexBuffer::AGPVolatile, vbName + "Volatile");
}

void CVertexStreamManager::release()
{
	_VBA.unlock();
	_Driver = nullptr;
	_VB.clear();
	_InitOk = false;
	_LockDone = false;
	_VertexFormat = 0;
	_VertexSize = 0;
	_MaxVertices = 0;
	_CurrentVB = 0;
	_NumVB = 0;
}

void* CVertexStreamManager::lock()
{
	HTIMER_SCOPE("VX3D_VertexStreamManager_lock");
	vxassert(_InitOk);
	vxassert(!_LockDone);
	if (!_InitOk || _LockDone)
		return nullptr;
	_LockDone = true;
	current().lock(_VBA);
	return _VBA.getVertexCoordPointer(0);
}

void CVertexStreamManager::unlock(uint32 numVertices)
{
	HTIMER_SCOPE("VX3D_VertexStreamManager_unlock");
	vxassert(_InitOk);
	vxassert(_LockDone);
	// The range starts at vertex 0, like the pointer lock() returned, so callers must fill the
	// buffer from the front without gaps.
	_VBA.touchVertices(0, numVertices);
	_VBA.unlock();
}

void CVertexStreamManager::activate()
{
	HTIMER_SCOPE("VX3D_VertexStreamManager_activate");
	vxassert(_InitOk);
	if (!_InitOk)
		return;
	_Driver->activeVertexBuffer(current());
}

void CVertexStreamManager::swapVBHard()
{
	vxassert(_InitOk);
	if (!_InitOk)
		return;
	_LockDone = false;
	// With three buffers the index runs 0, 1, 2, 0. The modulo cannot divide by zero, since init()
	// sets _InitOk only for a nonzero count.
	if (!_SupportVolatileVB)
		_CurrentVB = (_CurrentVB + 1) % _NumVB;
}

bool CVertexStreamManager::isBRGA() const
{
	vxassert(_InitOk);
	vxassert(_LockDone);
	// The buffer locked stays the current one until swapVBHard.
	if (!_InitOk)
		return false;
	const CVertexBuffer& locked = _SupportVolatileVB ? _VBVolatile : _VB[_CurrentVB];
	return locked.getVertexColorFormat() == CVertexBuffer::VertexColorBGRA;
}

} // namespace VX3D
