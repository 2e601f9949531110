// A ring of vertex buffers, or one volatile buffer, for geometry rebuilt every frame: the
// processor fills one buffer while the driver may still draw from the previous ones.
#ifndef VX3D_VERTEX_STREAM_MANAGER_H
#define VX3D_VERTEX_STREAM_MANAGER_H

#include <string>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CVertexStreamManager
{
public:
	CVertexStreamManager();
	~CVertexStreamManager();
	CVertexStreamManager(const CVertexStreamManager&) = delete;
	CVertexStreamManager& operator=(const CVertexStreamManager&) = delete;

	// Builds numVBHard buffers of maxVertices named vbName + index, or, when the driver has them
	// and allowVolatileVertexBuffer is set, one volatile buffer. A zero count leaves it unset.
	void init(IDriver* driver, uint32 vertexFormat, uint32 maxVertices, uint32 numVBHard, const std::string& vbName,
	          bool allowVolatileVertexBuffer);
	void release();

	// Per use: lock, write at most getMaxVertices(), unlock(written), activate, draw, swapVBHard.
	void* lock();
	void unlock(uint32 numVertices);
	void activate();
	void swapVBHard();
	// True when the locked buffer stores its colours in BGRA order.
	bool isBRGA() const;

	bool isInitOk() const { return _InitOk; }
	// The driver of the last init; null before.
	IDriver* getDriver() const { return _Driver; }
	bool supportVolatileVB() const { return _SupportVolatileVB; }
	uint32 getVertexFormat() const { return _VertexFormat; }
	uint32 getVertexSize() const { return _VertexSize; }
	uint32 getMaxVertices() const { return _MaxVertices; }
	uint32 getNumVB() const { return _NumVB; }
	uint32 getCurrentVB() const { return _CurrentVB; }
	// The ring buffer i, or the volatile buffer.
	const CVertexBuffer& getVB(uint32 i) const { return _VB[i]; }
	const CVertexBuffer& getVBVolatile() const { return _VBVolatile; }

private:
	CVertexBuffer& current() { return _SupportVolatileVB ? _VBVolatile : _VB[_CurrentVB]; }
	void setup(CVertexBuffer& vb, uint32 vertexFormat, uint32 maxVertices, CVertexBuffer::TPreferredMemory memory,
	           const std::string& name);

	uint32 _NumVB = 0;
	VXMISC::CRefPtr<IDriver> _Driver;
	std::vector<CVertexBuffer> _VB;
	CVertexBuffer _VBVolatile;
	CVertexBufferReadWrite _VBA;
	bool _InitOk = false;
	bool _SupportVolatileVB = false;
	bool _LockDone = false;
	uint32 _VertexFormat = 0;
	uint32 _VertexSize = 0;
	uint32 _MaxVertices = 0;
	uint32 _CurrentVB = 0;
};

} // namespace VX3D

#endif
