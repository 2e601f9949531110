// The cloud layer's 3D noise volume, shared by every cloud. The volume itself is not drawn yet:
// it keeps its sizes and counts the calls made on it.
#ifndef VX3D_NOISE_3D_H
#define VX3D_NOISE_3D_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint32;

class IDriver;

class CCloudNoise3D
{
public:
	explicit CCloudNoise3D(IDriver* driver) : _Driver(driver) {}

	// Sizes rounded up to powers of two; later calls do nothing.
	void init(uint32 w = 64, uint32 h = 64, uint32 d = 32);
	bool isInit() const { return _Init; }
	uint32 getWidth() const { return _Width; }
	uint32 getHeight() const { return _Height; }
	uint32 getDepth() const { return _Depth; }
	void flush() { ++NumFlushes; }

	uint32 NumFlushes = 0;

private:
	IDriver* _Driver;
	bool _Init = false;
	uint32 _Width = 0, _Height = 0, _Depth = 0;
	uint32 _NbW = 0, _NbH = 0;
};

// The slice grid of a volume of the given depth: nbW x nbH = depth (a power of two).
void computeSliceGrid(uint32 depth, uint32& nbW, uint32& nbH);

} // namespace VX3D

#endif
