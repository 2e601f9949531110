/*
 * Fills one repeating alpha texture with random bytes and draws clouds from it as batches of
 * additive quads. A slice is not a separate layer but a random UV offset into that texture, and
 * the depth of a cell picks two slices to blend. After init, drawGrid starts a batch over,
 * drawSlice appends to it, and flush renders what is pending and empties it. The two slices are
 * mixed by the material when the driver supports the cloud path, and by two overlaid quads
 * otherwise.
 */
#include "vyx/3d/noise_3d.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/material.h"
#include "vyx/misc/common.h"
#include "vyx/misc/crt_rand.h"

using namespace VXMISC;

namespace VX3D
{

// Splits the exponent of depth between the axes and gives an odd factor of two to the height.
// Depth 32 has exponent 5, so the grid is 4 by 8; depth 16 gives 4 by 4.
void computeSliceGrid(uint32 depth, uint32& nbW, uint32& nbH)
{
	const uint32 e = VXMISC::ceilLog2(depth);
	nbW = 1u << (e / 2);
	nbH = (e & 1) ? 2 * nbW : nbW;
}

CCloudNoise3D::CCloudNoise3D(IDriver* driver)
    : _VertexBuffer("CloudNoise3D"), _Driver(driver), _TwoStages(driver && driver->supportCloudRenderPath())
{
}

CCloudNoise3D::~CCloudNoise3D() = default;

namespace
{

uint32 noiseSize(uint32 v)
{
	// Sizes end up as powers of two from 4 to 64: 20 becomes 32, while 100 becomes 128 and is cut
	// to 64.
	return std::clamp<uint32>(nextPowerOf2(v), 4, 64);
}

float frac(float v)
{
	return v - std::floor(v);
}

} // namespace

void CCloudNoise3D::init(uint32 w, uint32 h, uint32 d)
{
	if (_Texture)
		return;
	_Width = noiseSize(w);
	_Height = noiseSize(h);
	_Depth = noiseSize(d);
	computeSliceGrid(_Depth, _NbSliceW, _NbSliceH);
	_ScaleW = 1.f / float(_NbSliceW);
	_ScaleH = 1.f / float(_NbSliceH);

	const uint32 size = _Width * _Height * _Depth;
	_Mem = new uint8[size];
	// The top random value would scale to 256 and wrap to 0 as a byte, hence the cap at 255.
	for (uint32 i = 0; i < size; ++i)
		_Mem[i] = uint8(std::min<uint32>(255, uint32(crtRand()) * 256 / CrtRandMax));
	_Offsets.resize(_Depth);
	for (CVector2f& o : _Offsets)
	{
		o.x = float(crtRand()) / float(CrtRandMax);
		o.y = float(crtRand()) / float(CrtRandMax);
	}

	_Texture = new CTextureMem(_Mem, size, true, false, _Width * _NbSliceW, _Height * _NbSliceH, CBitmap::Alpha);
	// The random offsets push coordinates past 1, so both axes must repeat.
	_Texture->setWrapS(ITexture::Repeat);
	_Texture->setWrapT(ITexture::Repeat);
	_Texture->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	_Texture->touch();
	_Texture->generate();

	_Material = std::make_unique<CMaterial>();
	_Material->initUnlit();
	if (_TwoStages)
	{
		_Material->setShader(CMaterial::Cloud);
		_Material->setTexture(0, _Texture);
		_Material->setTexture(1, _Texture);
		_VertexBuffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
		                              CVertexBuffer::TexCoord1Flag | CVertexBuffer::PrimaryColorFlag);
	}
	else
	{
		_Material->setShader(CMaterial::Normal);
		_Material->setTexture(0, _Texture);
		_VertexBuffer.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
		                              CVertexBuffer::PrimaryColorFlag);
	}
	_Material->setColor(CRGBA(255, 255, 255, 255));
	_Material->setBlend(true);
	_Material->setBlendFunc(CMaterial::BlendOne, CMaterial::BlendOne);
	_Material->setZFunc(CMaterial::ZAlways);
	_Material->setZWrite(false);
}

void CCloudNoise3D::appendCell(CVertexBufferReadWrite& vba, uint32 first, const CVector (&corners)[4],
                               const CUV (&uvs)[4], float depth, float intensity)
{
	const float p = frac(depth);
	// A tiny negative depth can make frac round up to 1, so the index is held to the last slice.
	// The slice after that one is slice 0, which makes the noise loop in depth.
	const uint32 s = std::min(uint32(float(_Depth) * p), _Depth - 1);
	const uint32 s1 = s + 1 == _Depth ? 0 : s + 1;
	const float a = 1.f - frac(float(_Depth) * p);
	uint32 v = first;
	const auto quad = [&](uint32 slice, uint32 slice1, uint8 alpha)
	{
		for (uint32 k = 0; k < 4; ++k, ++v)
		{
			vba.setVertexCoord(v, corners[k]);
			vba.setTexCoord(v, 0, uvs[k].u + _Offsets[slice].x, uvs[k].v + _Offsets[slice].y);
			if (_TwoStages)
				vba.setTexCoord(v, 1, uvs[k].u + _Offsets[slice1].x, uvs[k].v + _Offsets[slice1].y);
			vba.setColor(v, CRGBA(255, 255, 255, alpha));
		}
	};
	if (_TwoStages)
		quad(s, s1, uint8(a * 255));
	else
	{
		quad(s, s, uint8(a * 255 * intensity));
		quad(s1, s1, uint8(intensity * (1 - a) * 255));
	}
}

void CCloudNoise3D::drawGrid(uint32 nbw, uint32 nbh, uint32 w, uint32 h, float uStart, float vStart, float wStart,
                             float du, float dv, float dw, float intensity)
{
	// Reset before the early return, so a refused grid leaves nothing for flush to draw.
	_NbVertices = 0;
	if (!_Texture || nbw == 0 || nbh == 0)
		return;
	const uint32 count = nbw * nbh * verticesPerCell();
	if (_VertexBuffer.getNumVertices() < count)
		_VertexBuffer.setNumVertices(count);

	const float uLow = uStart / float(_NbSliceW), vLow = vStart / float(_NbSliceH);
	const float uHigh = (uStart + du) / float(_NbSliceW), vHigh = (vStart + dv) / float(_NbSliceH);
	const CUV uvs[4] = {CUV(uLow, vLow), CUV(uHigh, vLow), CUV(uHigh, vHigh), CUV(uLow, vHigh)};
	if (_TwoStages)
		_Intensity = intensity;

	CVertexBufferReadWrite vba;
	_VertexBuffer.lock(vba);
	for (uint32 i = 0; i < nbh; ++i)
		for (uint32 j = 0; j < nbw; ++j)
		{
			const CVector corners[4] = {
			    CVector(float(j * w), float(i * h), 0.f), CVector(float((j + 1) * w), float(i * h), 0.f),
			    CVector(float((j + 1) * w), float((i + 1) * h), 0.f), CVector(float(j * w), float((i + 1) * h), 0.f)};
			// Depth advances with the cell index: 2 by 2 cells with dw of 1 sit at wStart plus 0,
			// 0.25, 0.5 and 0.75.
			appendCell(vba, (j + i * nbw) * verticesPerCell(), corners, uvs,
			           wStart + float(j + i * nbw) * dw / float(nbw * nbh), intensity);
		}
	_NbVertices = count;
}

void CCloudNoise3D::drawSlice(const CVector (&corners)[4], const CUV (&uvs)[4], float w, float intensity)
{
	if (!_Texture)
		return;
	const uint32 first = _NbVertices;
	if (_VertexBuffer.getNumVertices() < first + verticesPerCell())
		_VertexBuffer.setNumVertices(first + verticesPerCell());
	const CUV scaled[4] = {CUV(uvs[0].u * _ScaleW, uvs[0].v * _ScaleH), CUV(uvs[1].u * _ScaleW, uvs[1].v * _ScaleH),
	                       CUV(uvs[2].u * _ScaleW, uvs[2].v * _ScaleH), CUV(uvs[3].u * _ScaleW, uvs[3].v * _ScaleH)};
	// flush puts this value in the material colour, so one intensity serves the whole batch and
	// the last call decides it.
	if (_TwoStages)
		_Intensity = intensity;
	CVertexBufferReadWrite vba;
	_VertexBuffer.lock(vba);
	appendCell(vba, first, corners, scaled, w, intensity);
	_NbVertices = first + verticesPerCell();
}

void CCloudNoise3D::flush()
{
	if (!_Material || !_Driver)
		return;
	if (_TwoStages)
		_Material->setColor(CRGBA(0, 0, 0, uint8(_Intensity * 255)));
	_Driver->activeVertexBuffer(_VertexBuffer);
	_Driver->renderRawQuads(*_Material, 0, _NbVertices / 4);
	_NbVertices = 0;
}

} // namespace VX3D
