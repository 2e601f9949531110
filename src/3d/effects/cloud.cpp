/*
 * Turns animated 3D noise into a flat picture of a cloud. buildDensity() sums noise octaves into
 * an atlas whose cells are horizontal slices of the volume, computeLighting() carries light from
 * slice to slice into a second atlas, renderBillboard() draws the stacked slices into a texture,
 * and drawBillboard() cross-fades the previous texture into the current one. Nearly all drawing
 * goes through one quad buffer owned by the scape, so corners and texture coordinates must be set
 * before each draw that needs new ones. The stages also hand over render target, viewport and
 * filter state, which makes their order matter.
 */
#include "vyx/3d/cloud.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/cloud_scape.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/noise_3d.h"
#include "vyx/3d/scissor.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/common.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

using namespace VXMISC;

// A null scape leaves _Driver null, and the building, lighting and billboard methods return early
// on that before they reach _CloudScape.
CCloud::CCloud(CCloudScape* cloudScape)
    : _CloudScape(cloudScape), _Driver(cloudScape ? cloudScape->getDriver() : nullptr)
{
}

void CCloud::init(uint32 w, uint32 h, uint32 d, float noiseScale, uint32 nbOctaves)
{
	// The octave offsets double as the initialised flag, so later calls keep the first sizes and
	// offsets.
	if (!_UStart.empty())
		return;
	_NoiseScale = noiseScale;
	_NbOctaves = nbOctaves;
	_UStart.resize(nbOctaves);
	_VStart.resize(nbOctaves);
	_WStart.resize(nbOctaves);
	for (uint32 i = 0; i < nbOctaves; ++i)
	{
		// Random starting offsets between 0 and 1 give each cloud its own part of the noise.
		_UStart[i] = double(crtRand()) / double(CrtRandMax);
		_VStart[i] = double(crtRand()) / double(CrtRandMax);
		_WStart[i] = double(crtRand()) / double(CrtRandMax);
	}
	// Sizes are rounded to powers of two before the grid is computed, because the grid has to hold
	// the rounded depth: one cell per slice.
	_Width = nextPowerOf2(w);
	_Height = nextPowerOf2(h);
	_Depth = nextPowerOf2(d);
	computeSliceGrid(_Depth, _NbW, _NbH);
}

void CCloud::animate(double dt)
{
	for (uint32 i = 0; i < _NbOctaves; ++i)
	{
		// Each octave moves twice as fast as the one before, in line with its doubled frequency in
		// buildDensity(). With dt 5000, octave 0 moves by 1 and octave 2 by 4.
		const double step = std::ldexp(1.0, int(i)) * dt / 5000.0;
		_UStart[i] += step;
		_VStart[i] += step;
		_WStart[i] += step;
	}
}

// ---------------------------------------------------------------------------------------------

void CCloud::setQuad(const CVector (&corners)[4])
{
	// Corner order matters to callers: setQuadUV() gives corners 0 to 3 the pairs (u0,v0),
	// (u1,v0), (u1,v1) and (u0,v1), so positions must go round the quad in the same sense.
	CVertexBuffer& vb = _CloudScape->getQuadVertexBuffer();
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	for (uint32 k = 0; k < 4; ++k)
		vba.setVertexCoord(k, corners[k]);
}

void CCloud::setQuadUV(float u0, float v0, float u1, float v1)
{
	CVertexBuffer& vb = _CloudScape->getQuadVertexBuffer();
	CVertexBufferReadWrite vba;
	vb.lock(vba);
	// Both coordinate sets get the same values, so a material with two textures, such as the
	// billboard cross-fade, samples them at the same place.
	const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
	for (uint32 k = 0; k < 4; ++k)
		for (uint8 set = 0; set < 2; ++set)
			vba.setTexCoord(k, set, us[k], vs[k]);
}

void CCloud::drawQuad(CMaterial& material)
{
	_Driver->activeVertexBuffer(_CloudScape->getQuadVertexBuffer());
	_Driver->renderRawQuads(material, 0, 1);
}

// Sets everything for flat drawing except the frustum, which callers choose themselves to fit
// their units: pixels, texels or the 0 to 1 range.
void CCloud::setup2DRendering()
{
	_Driver->setupScissor(CScissor(0.f, 0.f, 1.f, 1.f));
	CViewport vp;
	vp.init(0.f, 0.f, 1.f, 1.f);
	_Driver->setupViewport(vp);
	CMatrix view;
	// Maps x to the right, y to the driver's upward z axis and z to depth, so quads can be given
	// in the xy plane. A corner (3, 2, 0) ends up at (3, 0, 2).
	view.setRot(CVector(1.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(0.f, -1.f, 0.f));
	_Driver->setupViewMatrix(view);
	_Driver->setupModelMatrix(CMatrix());
}

// ---------------------------------------------------------------------------------------------

void CCloud::buildDensity(CCloudNoise3D& noise)
{
	if (!_Driver || !_VolumeTextures || !_ClampTexture || _NbOctaves == 0)
		return;
	CCloudSliceTextures& vt = *_VolumeTextures;
	const uint32 aw = _Width * _NbW, ah = _Height * _NbH;
	// Only the part of the atlas used by this cloud is the target, aw by ah pixels, while the
	// frustum spans the whole texture so that one unit equals one pixel.
	_Driver->setRenderTarget(vt.SliceAtlas, 0, 0, aw, ah);
	_Driver->setFrustum(0.f, float(vt.SliceAtlas->getWidth()), 0.f, float(vt.SliceAtlas->getHeight()), -1.f, 1.f,
	                    false);
	setup2DRendering();

	const CVector atlas[4] = {CVector(0.f, 0.f, 0.f), CVector(float(aw), 0.f, 0.f), CVector(float(aw), float(ah), 0.f),
	                          CVector(0.f, float(ah), 0.f)};
	setQuad(atlas);
	CMaterial& clear = _CloudScape->getQuadMaterial();
	clear.setColor(CRGBA(0, 0, 0, 0));
	drawQuad(clear);

	for (uint32 i = 0; i < _NbOctaves; ++i)
	{
		// Frequency doubles per octave. The shift is capped at 31 because shifting a 32-bit value
		// by 32 or more is undefined.
		const float f = float(1u << std::min<uint32>(i, 31));
		// The last argument is the octave's weight: 0.5, 0.25, 0.125 and so on, so the weights add
		// up to less than 1 however many octaves there are.
		noise.drawGrid(_NbW, _NbH, _Width, _Height, float(_UStart[i]), float(_VStart[i]), float(_WStart[i]),
		               float(_Width) * _NoiseScale / float(noise.getWidth()) * f,
		               float(_Height) * _NoiseScale / float(noise.getHeight()) * f,
		               float(_Depth) * _NoiseScale / float(noise.getDepth()) * f, float(std::ldexp(1.0, -int(i + 1))));
		noise.flush();
	}

	// The ellipsoid clamp: fully clear when the cloud is absent or faded out by distance.
	setQuadUV(0.f, 0.f, 1.f, 1.f);
	// The product is taken in 32 bits before the division, as it would not fit a byte. Full power
	// with no distance fade gives 0, zero power or full distance fade gives 255, and power 128
	// with distance fade 55 gives 255 - 128 * 200 / 255 = 155.
	const uint8 fade = uint8(255 - uint32(_CloudPower) * (255 - uint32(_DistanceFade)) / 255);
	_ClampTexture->Material.setColor(CRGBA(255, 255, 255, fade));
	// Reuses the corners set for the clear, so the noise pass must leave the positions in the
	// shared quad buffer alone.
	drawQuad(_ClampTexture->Material);

	_Driver->setRenderTarget(nullptr);
	// Nearest filtering keeps neighbouring atlas cells from blending into each other. It lasts
	// until computeLighting() ends by switching the atlas back to linear.
	vt.SliceAtlas->setFilterMode(ITexture::Nearest, ITexture::NearestMipMapOff);
}

// Walks the slices in atlas order with SliceBuffer as a running accumulator: its colour holds the
// light that reaches the current slice, its alpha the opacity of that slice. After each step the
// buffer is stored in the matching cell of SecondAtlas. Since drawSlices() puts cell 0 at the top
// of the cloud, the light travels downwards.
void CCloud::computeLighting()
{
	if (!_Driver || !_VolumeTextures)
		return;
	CCloudSliceTextures& vt = *_VolumeTextures;
	const CVector unit[4] = {CVector(0.f, 0.f, 0.f), CVector(1.f, 0.f, 0.f), CVector(1.f, 1.f, 0.f),
	                         CVector(0.f, 1.f, 0.f)};
	setQuad(unit);
	_Driver->setRenderTarget(vt.SliceBuffer, 0, 0, _Width, _Height);
	setup2DRendering();
	_Driver->setFrustum(0.f, 1.f, 0.f, 1.f, -1.f, 1.f, false);
	CViewport full;
	full.init(0.f, 0.f, 1.f, 1.f);
	_Driver->setupViewport(full);

	_DiffuseColor.A = 255;
	_Driver->activeVertexBuffer(_CloudScape->getQuadVertexBuffer());
	// The first slice has nothing above it and receives the diffuse colour undimmed.
	_Driver->clearRGBABuffer(_DiffuseColor);

	const float cw = 1.f / float(_NbW), ch = 1.f / float(_NbH);
	bool first = true;
	uint32 prevC = 0, prevR = 0;
	for (uint32 r = 0; r < _NbH; ++r)
		for (uint32 c = 0; c < _NbW; ++c)
		{
			// Set again for every slice, because the fallback at the end of the loop leaves
			// SecondAtlas and a cell viewport active.
			_Driver->setRenderTarget(vt.SliceBuffer, 0, 0, _Width, _Height);
			_Driver->setupViewport(full);
			// The light crossing the slice above is dimmed by its transparency.
			if (!first)
			{
				_Driver->setColorMask(true, true, true, false);
				// The previous cell is remembered rather than computed as c - 1, since it may lie
				// on the row above. In a 4 by 2 grid, the cell at c 0, r 1 reads c 3, r 0, which
				// is u 0.75 to 1 and v 0 to 0.5.
				setQuadUV(float(prevC) * cw, float(prevR) * ch, float(prevC + 1) * cw, float(prevR + 1) * ch);
				drawQuad(vt.LightingMaterial);
			}
			// This slice's opacity into the alpha.
			_Driver->setColorMask(false, false, false, true);
			setQuadUV(float(c) * cw, float(r) * ch, float(c + 1) * cw, float(r + 1) * ch);
			drawQuad(vt.BillboardMaterial);
			// All channels must be writable again before the fallback draw, which would otherwise
			// store only alpha.
			_Driver->setColorMask(true, true, true, true);

			if (!_Driver->copyFrameBufferToTexture(vt.SecondAtlas, 0, c * _Width, r * _Height, 0, 0, _Width, _Height))
			{
				// Drawn instead of copied.
				_Driver->setRenderTarget(vt.SecondAtlas, c * _Width, r * _Height, _Width, _Height);
				CViewport cell;
				cell.init(float(c) * cw, float(r) * ch, cw, ch);
				_Driver->setupViewport(cell);
				setQuadUV(0.f, 0.f, 1.f, 1.f);
				drawQuad(vt.ClearMaterial);
			}
			first = false;
			prevC = c;
			prevR = r;
		}
	_Driver->setRenderTarget(nullptr);
	vt.SliceAtlas->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
}

// ---------------------------------------------------------------------------------------------

void CCloud::computeBillboardFrame(const CVector& viewer, const CVector& centre, const CVector& size, CVector& I,
                                   CVector& J, CVector& K, float& left, float& right, float& up, float& down,
                                   float& near, float& far)
{
	// Builds a view frame with J pointing from the viewer to the centre, then finds the tightest
	// near-plane rectangle that encloses the box. Viewer and centre must differ, or J has no
	// direction. renderBillboard() uses the result as its frustum and drawBillboard() as the quad,
	// so the picture fits the geometry.
	J = (centre - viewer).normed();
	// The helper axis is the one of y and z along which J extends less, which keeps the cross
	// product from vanishing. For a centre at (0, 10, 1) seen from the origin that is z; taking y
	// would be almost parallel to J.
	const CVector K0 = std::fabs(centre.y - viewer.y) <= std::fabs(centre.z - viewer.z) ? CVector(0.f, 1.f, 0.f)
	                                                                                    : CVector(0.f, 0.f, 1.f);
	I = (J ^ K0).normed();
	K = (I ^ J).normed();
	CMatrix m;
	m.setRot(I, J, K);
	m.setPos(viewer);
	m.invert();
	CVector p[8];
	for (uint32 k = 0; k < 8; ++k)
	{
		// The three low bits of k pick the side on x, y and z: k 5 is +x, -y, +z.
		const CVector corner(centre.x + ((k & 1) ? size.x : -size.x) / 2, centre.y + ((k & 2) ? size.y : -size.y) / 2,
		                     centre.z + ((k & 4) ? size.z : -size.z) / 2);
		p[k] = m.mulPoint(corner);
	}
	near = 1000.f;
	far = -1000.f;
	for (const CVector& q : p)
	{
		near = std::min(near, q.y);
		far = std::max(far, q.y);
	}
	left = 1000.f;
	right = -1000.f;
	down = 1000.f;
	up = -1000.f;
	for (const CVector& q : p)
	{
		// Perspective projection onto the near plane, which is why near must be final before this
		// loop starts. With near 10, a corner at depth 20 and x 4 lands at x 2.
		const float x = q.x * near / q.y, z = q.z * near / q.y;
		left = std::min(left, x);
		right = std::max(right, x);
		down = std::min(down, z);
		up = std::max(up, z);
	}
}

void CCloud::drawSlices(CMaterial& material)
{
	const uint32 n = _NbW * _NbH;
	const float cw = 1.f / float(_NbW), ch = 1.f / float(_NbH);
	for (uint32 i = 0; i < _NbH; ++i)
		for (uint32 j = 0; j < _NbW; ++j)
		{
			const uint32 k = i * _NbW + j;
			// Cell 0 is the top of the box and the last cell lies one step above the bottom: with
			// 8 slices the heights run from 8/8 down to 1/8 of the size. The row-major numbering
			// must stay the same as in computeLighting().
			const float z = _Pos.z + _Size.z * float(n - k) / float(n);
			const CVector quad[4] = {CVector(_Pos.x, _Pos.y, z), CVector(_Pos.x + _Size.x, _Pos.y, z),
			                         CVector(_Pos.x + _Size.x, _Pos.y + _Size.y, z),
			                         CVector(_Pos.x, _Pos.y + _Size.y, z)};
			setQuad(quad);
			setQuadUV(float(j) * cw, float(i) * ch, float(j + 1) * cw, float(i + 1) * ch);
			drawQuad(material);
		}
}

// ---------------------------------------------------------------------------------------------

namespace
{

// A square RGBA render target over its own zeroed memory.
CTextureMem* makeBillboard(uint32 size, uint8*& mem)
{
	// Four bytes per RGBA texel, so a size of 4 takes 64 bytes.
	const uint32 bytes = 4 * size * size;
	mem = new uint8[bytes]();
	auto* tex = new CTextureMem(mem, bytes, true, false, size, size, CBitmap::RGBA);
	tex->setWrapS(ITexture::Clamp);
	tex->setWrapT(ITexture::Clamp);
	tex->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	tex->setReleasable(false);
	tex->generate();
	tex->setRenderTarget(true);
	return tex;
}

} // namespace

void CCloud::clearBillboards(CCamera*)
{
	if (!_Driver)
		return;
	if (_BillSize != 4)
	{
		_BillSize = 4;
		_TexBill = makeBillboard(_BillSize, _BillMem);
	}
	if (_OldBillSize != 4)
	{
		_OldBillSize = 4;
		_TexOldBill = makeBillboard(_OldBillSize, _OldBillMem);
	}
	// The quad is 5 units wide against a frustum of 4, so it covers the whole 4 by 4 target
	// including its edges.
	const CVector quad[4] = {CVector(0.f, 0.f, 0.f), CVector(5.f, 0.f, 0.f), CVector(5.f, 5.f, 0.f),
	                         CVector(0.f, 5.f, 0.f)};
	setQuad(quad);
	CMaterial& clear = _CloudScape->getQuadMaterial();
	clear.setColor(CRGBA(0, 0, 0, 0));
	_Driver->activeVertexBuffer(_CloudScape->getQuadVertexBuffer());

	_Driver->setRenderTarget(_TexBill, 0, 0, 4, 4);
	setup2DRendering();
	_Driver->setFrustum(0.f, 4.f, 0.f, 4.f, -1.f, 1.f, false);
	drawQuad(clear);
	_Driver->setRenderTarget(_TexOldBill, 0, 0, 4, 4);
	// The frustum is not set again: the one chosen for the first target still holds, as both are 4
	// by 4.
	setup2DRendering();
	drawQuad(clear);
	_Driver->setRenderTarget(nullptr);

	_BillViewer = CVector(0.f, 0.f, 0.f);
	// Equal centres make both quads coincide, so a cross-fade begins without movement.
	_BillCenter = _OldBillCenter = _Pos + _Size * 0.5f;
}

void CCloud::renderBillboard(CCamera*, uint32 billSize)
{
	if (!_Driver || !_VolumeTextures || billSize == 0)
		return;
	// Size, memory and texture describe one billboard and must swap together. The current picture
	// becomes the old one, and the older texture is drawn over, so a new one is made only when the
	// size differs.
	std::swap(_BillSize, _OldBillSize);
	std::swap(_BillMem, _OldBillMem);
	std::swap(_TexBill, _TexOldBill);
	if (billSize != _BillSize || !_TexBill)
	{
		_BillSize = billSize;
		_TexBill = makeBillboard(_BillSize, _BillMem);
	}

	CViewport saved;
	_Driver->getViewport(saved);
	_Driver->setRenderTarget(_TexBill, 0, 0, billSize, billSize);
	CViewport vp;
	vp.init(0.f, 0.f, float(billSize + 1) / float(_TexBill->getWidth()),
	        float(billSize + 1) / float(_TexBill->getHeight()));
	_Driver->setupViewport(vp);

	CVector I, J, K;
	float left, right, up, down, near, far;
	const CVector centre = _Pos + _Size * 0.5f;
	// The viewer is the origin here, so _Pos counts as relative to the viewer.
	computeBillboardFrame(CVector(0.f, 0.f, 0.f), centre, _Size, I, J, K, left, right, up, down, near, far);

	// Cleared first.
	_Driver->setFrustum(0.f, 1.f, 0.f, 1.f, -1.f, 1.f, false);
	// With an identity view the driver looks along y, so this clearing quad lies in the xz plane,
	// unlike those drawn after setup2DRendering().
	_Driver->setupViewMatrix(CMatrix());
	_Driver->setupModelMatrix(CMatrix());
	const CVector flat[4] = {CVector(0.f, 0.f, 0.f), CVector(1.f, 0.f, 0.f), CVector(1.f, 0.f, 1.f),
	                         CVector(0.f, 0.f, 1.f)};
	setQuad(flat);
	CMaterial& clear = _CloudScape->getQuadMaterial();
	clear.setColor(CRGBA(0, 0, 0, 0));
	drawQuad(clear);

	_Driver->setFrustum(left, right, down, up, near, far, true);
	CMatrix m;
	m.setRot(I, J, K);
	// Inverting the rotation alone is enough for the view matrix, because the viewer sits at the
	// origin.
	m.invert();
	_Driver->setupViewMatrix(m);
	_Driver->setupModelMatrix(CMatrix());
	_VolumeTextures->MultiplyMaterial.setColor(_AmbientColor);
	drawSlices(_VolumeTextures->MultiplyMaterial);

	_Driver->setRenderTarget(nullptr);
	_Driver->setupViewport(saved);

	// Must come before _BillCenter is overwritten, so that the old texture keeps the centre it was
	// drawn for.
	_OldBillCenter = _BillCenter;
	_BillViewer = CVector(0.f, 0.f, 0.f);
	_BillCenter = centre;
	// drawBillboard() shows nothing until this reaches zero: starting from 2, the cloud appears
	// after the second render.
	if (_WaitCount > 0)
		--_WaitCount;
	_LastX = _Pos.x;
}

void CCloud::drawBillboard(CCamera*)
{
	if (!_Driver || !_BillMem || !_OldBillMem || !_TexBill || !_TexOldBill || _WaitCount > 0)
		return;
	// A cross-fade of no length shows the current billboard alone.
	double t = 1.0;
	if (_Duration > 0)
	{
		_Elapsed = std::min(_Elapsed, _Duration);
		t = std::clamp(_Elapsed / _Duration, 0.0, 1.0);
	}
	// Rebuilds the near-plane rectangle the picture was rendered through. Only the centre differs
	// between the two quads; viewer and size are shared.
	const auto quadOf = [this](const CVector& centre, CVector(&q)[4])
	{
		CVector I, J, K;
		float left, right, up, down, near, far;
		computeBillboardFrame(_BillViewer, centre, _Size, I, J, K, left, right, up, down, near, far);
		const CVector o = _BillViewer + J * near;
		q[0] = o + I * left + K * down;
		q[1] = o + I * right + K * down;
		q[2] = o + I * right + K * up;
		q[3] = o + I * left + K * up;
	};
	CVector cur[4], old[4], drawn[4];
	quadOf(_BillCenter, cur);
	quadOf(_OldBillCenter, old);
	const float ft = float(t);
	// The corners glide from the old quad to the current one at the same rate as the fade. With
	// duration 8 and elapsed 2, t is 0.25: corners have moved a quarter of the way and the alpha
	// is 63. At either end the exact quad is used.
	for (uint32 k = 0; k < 4; ++k)
		drawn[k] = t >= 1.0 ? cur[k] : (t <= 0.0 ? old[k] : cur[k] * ft + old[k] * (1.f - ft));
	setQuad(drawn);
	setQuadUV(0.f, 0.f, 1.f, 1.f);

	CMaterial& bill = _CloudScape->getBillboardMaterial();
	bill.setTexture(0, _TexOldBill);
	bill.setTexture(1, _TexBill);
	bill.setColor(CRGBA(255, 255, 255, uint8(t * 255)));
	drawQuad(bill);

	if (_CloudScape->isDebugDisplay())
	{
		static CMaterial debug = []
		{
			CMaterial m;
			m.initUnlit();
			m.setBlend(false);
			m.setDoubleSided(true);
			return m;
		}();
		CRGBA colour(255, 0, 0, 255);
		// The outline colour shows the length of the cross-fade, from dark green up to 4 to red
		// above 20; a duration of 10 gives (127, 255, 0).
		if (_Duration <= 4)
			colour = CRGBA(0, 127, 0, 255);
		else if (_Duration <= 8)
			colour = CRGBA(0, 255, 0, 255);
		else if (_Duration <= 12)
			colour = CRGBA(127, 255, 0, 255);
		else if (_Duration <= 16)
			colour = CRGBA(255, 255, 0, 255);
		else if (_Duration <= 20)
			colour = CRGBA(255, 127, 0, 255);
		debug.setColor(colour);
		_Driver->setPolygonMode(IDriver::Line);
		drawQuad(debug);
		// Polygon mode is driver state, so leaving it on Line would turn later drawing into
		// wireframe.
		_Driver->setPolygonMode(IDriver::Filled);
	}
}

void CCloud::debugDrawDensity()
{
	if (!_Driver || !_VolumeTextures || !_VolumeTextures->SliceAtlas)
		return;
	static CMaterial density = []
	{
		CMaterial m;
		m.initUnlit();
		m.texEnvOpRGB(0, CMaterial::Replace);
		m.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
		// Drawn over whatever is on screen, without touching the depth buffer.
		m.setZFunc(CMaterial::ZAlways);
		m.setZWrite(false);
		m.setDoubleSided(true);
		m.setBlend(false);
		return m;
	}();
	CTextureMem& atlas = *_VolumeTextures->SliceAtlas;
	setup2DRendering();
	_Driver->setFrustum(0.f, 1.f, 0.f, 1.f, -1.f, 1.f, false);
	// Gives one texel per pixel on an 800 by 600 viewport: an atlas 400 wide covers half the
	// width.
	const float w = float(atlas.getWidth()) / 800.f, h = float(atlas.getHeight()) / 600.f;
	const CVector corners[4] = {CVector(0.f, 0.f, 0.f), CVector(w, 0.f, 0.f), CVector(w, h, 0.f), CVector(0.f, h, 0.f)};
	setQuad(corners);
	setQuadUV(0.f, 0.f, 1.f, 1.f);
	density.setTexture(0, &atlas);
	drawQuad(density);
	// The material outlives the scape: it keeps no texture.
	density.setTexture(0, nullptr);
}

} // namespace VX3D
