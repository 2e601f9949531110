// CLandscapeVBAllocator: the growable vertex buffer of one landscape pass type, with the buffer
// infos that its lock fills for the patch code.
#ifndef VX3D_LANDSCAPEVB_ALLOCATOR_H
#define VX3D_LANDSCAPEVB_ALLOCATOR_H

#include <string>

#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

class IDriver;

// Filled by a far lock, read by the patch renderer.
struct CFarVertexBufferInfo
{
	bool Locked = false;
};

// Filled by the tile lock.
struct CNearVertexBufferInfo
{
	bool Locked = false;
};

// Stub until the landscape vertex buffers come: it keeps its driver and lock state and records
// its calls.
class CLandscapeVBAllocator
{
public:
	enum TType
	{
		Far0 = 0,
		Far1,
		Tile
	};

	CLandscapeVBAllocator(TType type, const std::string& vbName);
	~CLandscapeVBAllocator();
	CLandscapeVBAllocator(const CLandscapeVBAllocator&) = delete;
	CLandscapeVBAllocator& operator=(const CLandscapeVBAllocator&) = delete;

	void updateDriver(IDriver* driver);
	void clear();
	void lockBuffer(CFarVertexBufferInfo& farInfo);
	void lockBuffer(CNearVertexBufferInfo& nearInfo);
	void unlockBuffer();

	TType getType() const { return _Type; }
	const std::string& getName() const { return _Name; }
	bool isBufferLocked() const { return _BufferLocked; }
	IDriver* getDriver() const { return _Driver; }

private:
	TType _Type;
	std::string _Name;
	IDriver* _Driver = nullptr;
	bool _BufferLocked = false;
	CFarVertexBufferInfo* _LockedFarInfo = nullptr;
	CNearVertexBufferInfo* _LockedNearInfo = nullptr;
};

} // namespace VX3D

#endif
