#include "vyx/3d/cloud.h"

#include <cmath>

#include "vyx/3d/cloud_scape.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/noise_3d.h"
#include "vyx/misc/common.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

using namespace VXMISC;

CCloud::CCloud(CCloudScape* cloudScape) : _CloudScape(cloudScape), _Driver(cloudScape ? cloudScape->getDriver() : nullptr)
{
}

void CCloud::init(uint32 w, uint32 h, uint32 d, float noiseScale, uint32 nbOctaves)
{
	if (!_UStart.empty())
		return;
	_NoiseScale = noiseScale;
	_NbOctaves = nbOctaves;
	_UStart.resize(nbOctaves);
	_VStart.resize(nbOctaves);
	_WStart.resize(nbOctaves);
	for (uint32 i = 0; i < nbOctaves; ++i)
	{
		_UStart[i] = double(crtRand()) / double(CrtRandMax);
		_VStart[i] = double(crtRand()) / double(CrtRandMax);
		_WStart[i] = double(crtRand()) / double(CrtRandMax);
	}
	_Width = nextPowerOf2(w);
	_Height = nextPowerOf2(h);
	_Depth = nextPowerOf2(d);
	computeSliceGrid(_Depth, _NbW, _NbH);
}

namespace
{

// A transparent square billboard, set up on the driver as the drawing into it would.
CTextureMem* makeBillboard(IDriver* driver, uint32 size)
{
	const uint32 bytes = 4 * size * size;
	uint8* mem = new uint8[bytes]();
	auto* tex = new CTextureMem(mem, bytes, true, false, size, size, CBitmap::RGBA);
	tex->setWrapS(ITexture::Clamp);
	tex->setWrapT(ITexture::Clamp);
	tex->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	tex->setReleasable(false);
	tex->setRenderTarget(true);
	tex->generate();
	if (driver)
		driver->setupTexture(*tex);
	return tex;
}

} // namespace

void CCloud::reset(CCamera*)
{
	++NumResets;
	_BillSize = 4;
	_OldBillSize = 4;
	_TexBill = makeBillboard(_Driver, _BillSize);
	_TexOldBill = makeBillboard(_Driver, _OldBillSize);
}

void CCloud::anim(double noiseDelta, double /* windDelta */)
{
	for (uint32 i = 0; i < _NbOctaves; ++i)
	{
		const double step = std::ldexp(1.0, int(i)) * noiseDelta / 5000.0;
		_UStart[i] += step;
		_VStart[i] += step;
		_WStart[i] += step;
	}
}

void CCloud::generate(CCloudNoise3D& noise)
{
	noise.flush();
	++NumGenerates;
}

void CCloud::light()
{
	++NumLights;
}

void CCloud::genBill(CCamera*, uint32 billSize)
{
	++NumGenBills;
	_OldBillSize = _BillSize;
	_TexOldBill = _TexBill;
	_BillSize = billSize > 128 ? 128 : billSize;
	_TexBill = makeBillboard(_Driver, _BillSize);
}

void CCloud::dispBill(CCamera*)
{
	++NumDispBills;
}

} // namespace VX3D
