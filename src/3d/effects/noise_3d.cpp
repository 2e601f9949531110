#include "vyx/3d/noise_3d.h"

#include "vyx/misc/common.h"

namespace VX3D
{

void computeSliceGrid(uint32 depth, uint32& nbW, uint32& nbH)
{
	const uint32 e = VXMISC::ceilLog2(depth);
	nbW = 1u << (e / 2);
	nbH = (e & 1) ? 2 * nbW : nbW;
}

void CCloudNoise3D::init(uint32 w, uint32 h, uint32 d)
{
	if (_Init)
		return;
	_Width = VXMISC::nextPowerOf2(w);
	_Height = VXMISC::nextPowerOf2(h);
	_Depth = VXMISC::nextPowerOf2(d);
	computeSliceGrid(_Depth, _NbW, _NbH);
	_Init = true;
}

} // namespace VX3D
