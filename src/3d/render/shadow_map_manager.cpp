// The shadow map manager: frame lists, the choice of the maps to regenerate, the texture pool,
// the generation into tiles of a render target (borders, blur, copy) and the projection.
#include "vyx/3d/shadow_map_manager.h"

#include "vyx/3d/visual_collision_manager.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/scissor.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/transform.h"
#include "vyx/3d/viewport.h"
#include "vyx/3d/visual_collision_manager.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Limit on the casters selected in one call. The others keep ageing, so their weight grows until
// they are chosen.
const uint32 MaxGeneratedPerFrame = 8;
// Upper limit for both sides of the tiled render target, whatever the window size.
const uint32 MaxRenderTargetSize = 256;
const uint32 FadeTextureWidth = 512;

struct CCasterWeight
{
	CTransform* Caster;
	float Weight;
};

// The working list of the selection, shared by every manager (one scene at a time).
std::vector<CCasterWeight>& casterWeights()
{
	static std::vector<CCasterWeight> list;
	return list;
}

// Rises from 0 to 1 for x in 0..1 with a flat slope at both ends, so the fades have no visible
// edge; 0.5 gives 0.5.
float smoothStep(float x)
{
	return 3.f * x * x - 2.f * x * x * x;
}

} // namespace

CShadowMapManager::CShadowMapManager()
{
	_TextureGroup = new CTextureGroup("SHADOW MANAGER");

	setReceiverGridSize(16, 8.f);
	_SmoothCasters = true;

	_FillQuads.setVertexFormat(CVertexBuffer::PositionFlag);
	_FillQuads.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
	_FillMaterial.initUnlit();
	_FillMaterial.setColor(CRGBA(0, 0, 0, 0));
	_FillMaterial.setZWrite(false);
	_FillMaterial.setZFunc(CMaterial::ZAlways);
	_FillMaterial.setDoubleSided(true);

	_CasterShadowMaterial.initUnlit();

	// Stage k keeps its own sample with weight constant / 255: four samples nearly averaged.
	const uint8 blurConstants[4] = {0, 128, 85, 64};
	for (CMaterial& mat : _BlurMaterials)
	{
		mat.initUnlit();
		mat.setColor(CRGBA(255, 255, 255, 255));
		mat.setZWrite(false);
		mat.setZFunc(CMaterial::ZAlways);
		mat.setDoubleSided(true);
		for (uint stage = 1; stage < 4; ++stage)
		{
			mat.texEnvOpRGB(stage, CMaterial::InterpolateConstant);
			mat.texEnvArg0RGB(stage, CMaterial::Texture, CMaterial::SrcColor);
			mat.texEnvArg1RGB(stage, CMaterial::Previous, CMaterial::SrcColor);
			mat.texEnvOpAlpha(stage, CMaterial::InterpolateConstant);
			mat.texEnvArg0Alpha(stage, CMaterial::Texture, CMaterial::SrcAlpha);
			mat.texEnvArg1Alpha(stage, CMaterial::Previous, CMaterial::SrcAlpha);
			const uint8 c = blurConstants[stage];
			mat.texConstantColor(stage, CRGBA(c, c, c, c));
		}
	}

	_BlurQuads.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
	                           CVertexBuffer::TexCoord1Flag | CVertexBuffer::TexCoord2Flag |
	                           CVertexBuffer::TexCoord3Flag);
	_BlurQuads.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
	_BlurQuads.setNumVertices(8);

	_CopyQuads.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
	_CopyQuads.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
	_CopyQuads.setNumVertices(4);
	{
		// The positions are a fixed unit square, written once. generateShadowMaps() changes only
		// the texture coordinates for each caster.
		CVertexBufferReadWrite vba;
		_CopyQuads.lock(vba);
		vba.setVertexCoord(0, CVector(0, 0, 0));
		vba.setVertexCoord(1, CVector(1, 0, 0));
		vba.setVertexCoord(2, CVector(1, 0, 1));
		vba.setVertexCoord(3, CVector(0, 0, 1));
	}
	_CopyMaterial.initUnlit();
	_CopyMaterial.setColor(CRGBA(255, 255, 255, 255));
	_CopyMaterial.setBlend(false);
	_CopyMaterial.setZFunc(CMaterial::ZAlways);
	_CopyMaterial.setDoubleSided(true);
	_CopyMaterial.setZWrite(false);
	_CopyMaterial.setAlphaTest(false);
	// The copy replaces the target's content, with no mixing.
	_CopyMaterial.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendZero);

	// Alpha fades in over the first 32 texels along the light and out over the last 128.
	{
		uint8* data = new uint8[FadeTextureWidth * 4];
		std::fill(data, data + FadeTextureWidth * 4, uint8(255));
		// Texel 16 gets smoothStep(0.5) * 255, stored as 127. At the other end texel 447 (j = 64)
		// gets the same value, and the 352 texels between the two ramps stay at 255.
		for (uint32 i = 0; i < 32; ++i)
			data[i * 4 + 3] = uint8(smoothStep(float(i) / 32.f) * 255.f);
		for (uint32 j = 0; j < 128; ++j)
			data[(FadeTextureWidth - 1 - j) * 4 + 3] = uint8(smoothStep(float(j) / 128.f) * 255.f);
		CTextureMem* fade =
		    new CTextureMem(data, FadeTextureWidth * 4, true, false, FadeTextureWidth, 1, CBitmap::RGBA);
		_FadeTexture = fade;
		fade->setWrapS(ITexture::Clamp);
		fade->setWrapT(ITexture::Clamp);
		fade->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
		fade->generate();
		fade->setReleasable(false);
		fade->setTextureGroup(_TextureGroup);
	}

	// The framebuffer is multiplied by one minus (1 - colour) x shadow alpha x fade alpha.
	_ProjectMaterial.initUnlit();
	_ProjectMaterial.setBlend(true);
	// With a shadow colour of 133 and both alphas at full, the stages give 1 - 133 / 255 = 0.48
	// and the framebuffer keeps 0.52 of its value. Where the shadow alpha is 0 the output is 0 and
	// nothing changes.
	_ProjectMaterial.setBlendFunc(CMaterial::BlendZero, CMaterial::BlendInvSrcColor);
	_ProjectMaterial.setZWrite(false);
	_ProjectMaterial.setAlphaTest(true);
	_ProjectMaterial.setAlphaTestThreshold(0.01f);
	for (uint stage = 0; stage < 2; ++stage)
	{
		_ProjectMaterial.enableUserTexMat(stage, true);
		_ProjectMaterial.setTexCoordGen(stage, true);
		_ProjectMaterial.setTexCoordGenMode(stage, 1);
		_ProjectMaterial.texEnvOpRGB(stage, CMaterial::Modulate);
		_ProjectMaterial.texEnvOpAlpha(stage, CMaterial::Replace);
	}
	_ProjectMaterial.texEnvArg0RGB(0, CMaterial::Diffuse, CMaterial::InvSrcColor);
	_ProjectMaterial.texEnvArg1RGB(0, CMaterial::Texture, CMaterial::SrcAlpha);
	_ProjectMaterial.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcAlpha);
	_ProjectMaterial.setTexture(1, _FadeTexture);
	_ProjectMaterial.texEnvArg0RGB(1, CMaterial::Previous, CMaterial::SrcColor);
	_ProjectMaterial.texEnvArg1RGB(1, CMaterial::Texture, CMaterial::SrcAlpha);
	_ProjectMaterial.texEnvArg0Alpha(1, CMaterial::Previous, CMaterial::SrcAlpha);

	_BlurQuads.setName("CShadowMapManager::_BlurQuads");
	_FillQuads.setName("CShadowMapManager::_FillQuads");
	_CopyQuads.setName("CShadowMapManager::_CopyQuads");
}

// Clears the generation marks first, which calls into the selected casters, so those must still
// exist. The materials then drop their textures before the pool is emptied.
CShadowMapManager::~CShadowMapManager()
{
	clearFrameLists();
	for (CMaterial& mat : _BlurMaterials)
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			mat.setTexture(stage, nullptr);
	_CopyMaterial.setTexture(0, nullptr);
	_ProjectMaterial.setTexture(0, nullptr);
	_ProjectMaterial.setTexture(1, nullptr);
	_FreeTextures.clear();
	_ShadowTextureMap.clear();
}

void CShadowMapManager::setReceiverGridSize(uint32 cellCount, float cellSize)
{
	_ReceiverGrid.create(cellCount, cellSize);
}

// The receiver's box is read once, here. If the receiver moves later in the frame, the grid still
// finds it at the old place.
void CShadowMapManager::addReceiver(CTransform* model)
{
	if (!model)
		return;
	CAABBox bb;
	model->getReceiverBBox(bb);
	_ReceiverGrid.insert(bb.getMin(), bb.getMax(), model);
}

void CShadowMapManager::clearFrameLists()
{
	_ReceiverGrid.clear();
	_Casters.clear();
	clearGenerateList();
}

// The mark on a caster and its place in _CastersToGenerate go together, so the marks are removed
// before the list is emptied.
void CShadowMapManager::clearGenerateList()
{
	for (CTransform* caster : _CastersToGenerate)
		caster->markShadowMapGeneration(false);
	_CastersToGenerate.clear();
}

// Chooses the casters whose maps are redrawn this frame. The old selection is dropped before any
// early return, so without a scene or the required flag nothing stays selected.
void CShadowMapManager::selectCastersToGenerate(CScene* scene)
{
	clearGenerateList();
	if (!scene || !(scene->getFilterRenderFlags() & 0x100))
		return;

	std::vector<CCasterWeight>& weights = casterWeights();
	weights.clear();
	weights.reserve(_Casters.size());
	const CVector camPos = scene->getRenderTrav().CamPos;
	for (CTransform* caster : _Casters)
	{
		CShadowMap* sm = caster->getShadowMap();
		// Written as a negated comparison so that a NaN fade is skipped too.
		if (!sm || !(sm->getFinalFade() < 1.f))
			continue;
		const float age = float(scene->getFrameCount() - sm->LastGeneratedFrame);
		const float dist = (caster->getWorldMatrix().getPos() - camPos).norm();
		// Old maps and near casters come first. An age of 30 frames at distance 15 weighs 2, and
		// an age of 60 at distance 100 weighs 0.6. Distances under 10 count as 10, which also
		// avoids a division by zero.
		weights.push_back({caster, age / std::max(dist, 10.f)});
	}
	std::sort(weights.begin(), weights.end(),
	          [](const CCasterWeight& a, const CCasterWeight& b) { return a.Weight < b.Weight; });
	const size_t n = std::min<size_t>(MaxGeneratedPerFrame, weights.size());
	// The sort is ascending, so the heaviest casters are read from the end of the list.
	for (size_t i = 0; i < n; ++i)
		_CastersToGenerate.push_back(weights[weights.size() - 1 - i].Caster);
	for (CTransform* caster : _CastersToGenerate)
		caster->markShadowMapGeneration(true);
}

// Texture pool.

ITexture* CShadowMapManager::newShadowTexture(uint32 width, uint32 height)
{
	const uint32 bytes = width * height * 4;
	uint8* data = new uint8[bytes];
	// Zero alpha means no shadow in the projection, so a map that has not been generated yet
	// darkens nothing.
	std::fill(data, data + bytes, uint8(0));
	CTextureMem* text = new CTextureMem(data, bytes, true, false, width, height, CBitmap::RGBA);
	text->setWrapS(ITexture::Clamp);
	text->setWrapT(ITexture::Clamp);
	text->setFilterMode(ITexture::Linear, ITexture::LinearMipMapOff);
	text->generate();
	text->setReleasable(false);
	text->setRenderTarget(true);
	text->setTextureGroup(_TextureGroup);
	return text;
}

// Takes a texture from the free list or creates one. A texture in use keeps its entry in
// _ShadowTextureMap and is merely absent from _FreeTextures. The size must be a power of 2, which
// CShadowMap::initTexture() ensures by rounding.
ITexture* CShadowMapManager::allocateTexture(uint32 textSize)
{
	vxassert(isPowerOf2(sint32(textSize)));
	if (!_FreeTextures.empty())
	{
		ItShadowTextureMap it = _FreeTextures.back();
		_FreeTextures.pop_back();
		ITexture* text = it->first;
		if (text->getWidth(0) == textSize)
			return text;
		// Only the last free texture is looked at; one of another size is dropped.
		_ShadowTextureMap.erase(it);
	}
	ITexture* text = newShadowTexture(textSize, textSize);
	_ShadowTextureMap[text] = text;
	return text;
}

// Null is ignored. A texture must come from allocateTexture() and be released once, because a
// second release would put the same entry in the free list twice and two maps could then share it.
void CShadowMapManager::releaseTexture(ITexture* text)
{
	if (!text)
		return;
	ItShadowTextureMap it = _ShadowTextureMap.find(text);
	vxassert(it!=_ShadowTextureMap.end());
	if (it == _ShadowTextureMap.end())
		return;
	_FreeTextures.push_back(it);
}

// Free textures whose width is not the scene's current map size are dropped first. Without a scene
// the wanted size is 0, so no texture with a real width is kept.
void CShadowMapManager::trimFreeTextures(CScene* scene)
{
	const uint32 wanted = scene ? scene->getShadowMapTextureSize() : 0;
	for (size_t i = 0; i < _FreeTextures.size();)
	{
		if (_FreeTextures[i]->first->getWidth(0) != wanted)
		{
			// The free list holds positions in the map, so both entries go together; one left
			// behind would refer to an erased element.
			_ShadowTextureMap.erase(_FreeTextures[i]);
			_FreeTextures.erase(_FreeTextures.begin() + sint64(i));
		}
		else
			++i;
	}
	// Beyond 20 free textures, the 10 oldest releases stay.
	if (_FreeTextures.size() > 20)
	{
		for (size_t i = 10; i < _FreeTextures.size(); ++i)
			_ShadowTextureMap.erase(_FreeTextures[i]);
		_FreeTextures.resize(10);
	}
}

// Generation.

void CShadowMapManager::computeLightDirection(CScene* scene, CTransform* caster, CVector& lightDir)
{
	const CLightContribution& lc = caster->getLightContribution();
	const CRGBA sunDiffuse = scene->getSunDiffuse();
	// Each light pulls the direction in proportion to its strength: its factor times the sum of
	// its diffuse components. A sun with factor 255 and diffuse (200, 200, 200) weighs 153000, and
	// a point light with factor 51 and the same colour weighs 30600, a fifth of that.
	lightDir = scene->getSunDirection() *
	           float(uint32(lc.SunContribution) * (uint32(sunDiffuse.R) + sunDiffuse.G + sunDiffuse.B));
	const CVector pos = caster->getWorldMatrix().getPos();
	for (uint i = 0; i < VX3D_MAX_LIGHT_CONTRIBUTION && lc.PointLight[i]; ++i)
	{
		const CPointLight* pl = lc.PointLight[i];
		const CRGBA d = pl->getDiffuse();
		// Points from the light to the caster, the way the light travels, in line with the use of
		// the sun direction.
		const CVector dir = (pos - pl->getPosition()).normed();
		lightDir += dir * float(uint32(lc.AttFactor[i]) * (uint32(d.R) + d.G + d.B));
	}
	lightDir.normalize();

	// A light too steep from below is bent down to the threshold, keeping its heading.
	const float t = caster->getShadowMapDirectionZThreshold();
	if (t < lightDir.z)
	{
		const float xy2 = lightDir.x * lightDir.x + lightDir.y * lightDir.y;
		// Scales the horizontal part so that the length stays 1. With a threshold of -0.5, the
		// direction (1, 0, 0) gets s = 0.866 and becomes (0.866, 0, -0.5). A vertical direction
		// has no heading, and s = 0 avoids dividing by zero.
		const float s = (lightDir.x != 0.f || lightDir.y != 0.f) ? std::sqrt((1.f - t * t) / xy2) : 0.f;
		lightDir.x *= s;
		lightDir.y *= s;
		lightDir.z = t;
		lightDir.normalize();
	}
}

// Does nothing while the size stays the same. Otherwise it replaces both textures, binds each one
// to the stages of its own blur material, and recomputes the texel sizes that setBlurQuad() uses.
void CShadowMapManager::resizeBlurTextures(IDriver* drv, uint32 width, uint32 height)
{
	width = std::max(width, 2u);
	height = std::max(height, 2u);
	if (width == _BlurTextureWidth && height == _BlurTextureHeight)
		return;
	// The materials let go of the old textures before these are replaced.
	for (CMaterial& mat : _BlurMaterials)
		for (uint8 stage = 0; stage < 4; ++stage)
			mat.setTexture(stage, nullptr);
	_BlurTextures[0] = nullptr;
	_BlurTextures[1] = nullptr;

	_BlurTextureWidth = width;
	_BlurTextureHeight = height;
	// Two textures are needed because each blur pass reads one while it renders into the other.
	for (uint i = 0; i < 2; ++i)
		_BlurTextures[i] = newShadowTexture(width, height);

	uint32 units = 0, blurStages = 0;
	if (drv)
		drv->getTextureUnitCounts(units, blurStages);
	blurStages = std::min<uint32>(blurStages, IDRV_MAT_MAXTEXTURES);
	for (uint i = 0; i < 2; ++i)
		for (uint32 stage = 0; stage < blurStages; ++stage)
			_BlurMaterials[i].setTexture(uint8(stage), _BlurTextures[i]);

	_BlurTextureOOW = 1.f / float(width);
	_BlurTextureOOH = 1.f / float(height);
	_BlurTextureD05W = 0.5f * _BlurTextureOOW;
	_BlurTextureD05H = 0.5f * _BlurTextureOOH;
}

// Writes the four corners of quad id, in pixels of the blur texture. The caller must have given
// _FillQuads enough vertices already.
void CShadowMapManager::setBorderQuad(uint32 id, sint32 x, sint32 y, sint32 w, sint32 h)
{
	CVertexBufferReadWrite vba;
	_FillQuads.lock(vba);
	const float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
	vba.setVertexCoord(id * 4 + 0, CVector(x0, 0, y0));
	vba.setVertexCoord(id * 4 + 1, CVector(x1, 0, y0));
	vba.setVertexCoord(id * 4 + 2, CVector(x1, 0, y1));
	vba.setVertexCoord(id * 4 + 3, CVector(x0, 0, y1));
}

// Clears the outermost texels of each used tile. The shadow textures clamp their coordinates, so a
// texel left in the border would be stretched over every receiver point outside the map.
void CShadowMapManager::drawBlackBorders(IDriver* drv, uint32 numPassText, uint32 numTextW, uint32 /* numTextH */,
                                         uint32 baseTextureSize)
{
	if (numPassText == 0 || numTextW == 0)
		return;
	const uint32 ts = baseTextureSize;
	// The tiles fill the rows from the left, and the last row may be partial. Six tiles with four
	// per row give full = 1, rest = 2, rows = 2, cols = 4, and so 12 quads.
	const uint32 full = numPassText / numTextW;
	const uint32 rest = numPassText % numTextW;
	const uint32 rows = full + (rest > 0 ? 1 : 0);
	const uint32 cols = full > 0 ? numTextW : rest;
	const uint32 numQuads = 2 * rows + 2 * cols;

	_FillQuads.setNumVertices(numQuads * 4);
	for (uint32 i = 0; i < rows; ++i)
	{
		// A line covers only the tiles in use. In the example above, row 0 is four tiles wide and
		// row 1 is two.
		const sint32 w = sint32((i < full ? numTextW : rest) * ts);
		setBorderQuad(2 * i, 0, sint32(i * ts), w, 1);
		setBorderQuad(2 * i + 1, 0, sint32((i + 1) * ts) - 1, w, 1);
	}
	for (uint32 j = 0; j < cols; ++j)
	{
		// Columns to the left of rest reach into the partial row: in the example, columns 0 and 1
		// are two tiles high and columns 2 and 3 only one.
		const sint32 h = sint32((j < rest ? rows : full) * ts);
		setBorderQuad(2 * rows + 2 * j, sint32(j * ts), 0, 1, h);
		setBorderQuad(2 * rows + 2 * j + 1, sint32((j + 1) * ts) - 1, 0, 1, h);
	}
	// Zero alpha is what counts here, since generateShadowMaps() lets only alpha be written.
	_FillMaterial.setColor(CRGBA(0, 0, 0, 0));
	if (drv)
	{
		drv->activeVertexBuffer(_FillQuads);
		drv->renderRawQuads(_FillMaterial, 0, numQuads);
	}
}

// Covers the same rectangle in position and in texture, with each of the four coordinate sets
// moved by half a texel along a diagonal. Linear filtering then makes every sample the mean of 2 x
// 2 texels. Together they weigh a 3 x 3 block: about 4/16 for the centre, 2/16 for each side and
// 1/16 for each corner.
void CShadowMapManager::setBlurQuad(uint32 id, sint32 x, sint32 y, sint32 w, sint32 h)
{
	const float uMin = float(x) * _BlurTextureOOW, vMin = float(y) * _BlurTextureOOH;
	const float uMax = float(x + w) * _BlurTextureOOW, vMax = float(y + h) * _BlurTextureOOH;
	const float hu = _BlurTextureD05W, hv = _BlurTextureD05H;
	const float us[4] = {uMin, uMax, uMax, uMin};
	const float vs[4] = {vMin, vMin, vMax, vMax};
	const float xs[4] = {float(x), float(x + w), float(x + w), float(x)};
	const float ys[4] = {float(y), float(y), float(y + h), float(y + h)};
	CVertexBufferReadWrite vba;
	_BlurQuads.lock(vba);
	for (uint32 c = 0; c < 4; ++c)
	{
		const uint32 v = id * 4 + c;
		vba.setVertexCoord(v, CVector(xs[c], 0, ys[c]));
		vba.setTexCoord(v, 0, us[c] - hu, vs[c] - hv);
		vba.setTexCoord(v, 1, us[c] + hu, vs[c] + hv);
		vba.setTexCoord(v, 2, us[c] - hu, vs[c] + hv);
		vba.setTexCoord(v, 3, us[c] + hu, vs[c] - hv);
	}
}

// Draws only the tiles in use, with at most two quads. Six tiles of 32 texels with four per row
// give one quad of 128 x 32 for the full row and one of 64 x 32 below the partial one.
void CShadowMapManager::blurMaps(IDriver* drv, uint32 numPassText, uint32 numTextW, uint32 /* numTextH */,
                                 uint32 baseTextureSize, uint32 source)
{
	if (numPassText == 0 || numTextW == 0)
		return;
	const uint32 ts = baseTextureSize;
	const uint32 full = numPassText / numTextW;
	uint32 quads = 0;
	if (full > 0)
		setBlurQuad(quads++, 0, 0, sint32(numTextW * ts), sint32(full * ts));
	if (numPassText % numTextW > 0)
		setBlurQuad(quads++, 0, sint32(full * ts), sint32((numPassText % numTextW) * ts), sint32(ts));
	if (drv)
	{
		drv->activeVertexBuffer(_BlurQuads);
		// Material i reads blur texture i, so source must be the texture that is not the current
		// render target.
		drv->renderRawQuads(_BlurMaterials[source & 1], 0, quads);
	}
}

// Draws the selected casters into tiles of a shared texture, blurs them all at once, then copies
// each tile into the caster's own map. It takes over the render target, viewport, scissor, fog,
// colour mask and camera, and sets them again at the end.
void CShadowMapManager::generateShadowMaps(CScene* scene)
{
	HTIMER_SCOPE("VX3D_ShadowManager_Generate");
	if (!scene)
		return;
	trimFreeTextures(scene);

	IDriver* drv = scene->getDriver();
	// Held by a smart pointer so that the previous target stays alive until it is set again.
	CSmartPtr<ITexture> previousRenderTarget = drv ? drv->getRenderTarget() : nullptr;

	uint32 wndW = _BlurTextureWidth, wndH = _BlurTextureHeight;
	if (drv)
		drv->getWindowSize(wndW, wndH);
	wndW = std::min(wndW, MaxRenderTargetSize);
	wndH = std::min(wndH, MaxRenderTargetSize);

	const uint32 ts = scene->getShadowMapTextureSize();
	// With no room for a single tile, or nothing to cast, all the frame lists are dropped, so
	// renderProject() finds no caster.
	if (!drv || _Casters.empty() || ts == 0 || wndW < ts || wndH < ts)
	{
		clearFrameLists();
		return;
	}
	// Nothing to redraw, but _Casters is kept: renderProject() still uses the maps made in earlier
	// frames.
	if (_CastersToGenerate.empty())
		return;

	uint32 numTextW = wndW / ts, numTextH = wndH / ts;
	// Rounds down to a power of 2. For 64 texel maps in a 1280 x 200 window, the limits are 256 x
	// 200, which gives 4 x 3 tiles; 3 becomes 4 / 2 = 2, so a batch holds 8 tiles.
	if (!isPowerOf2(sint32(numTextW)))
		numTextW = nextPowerOf2(numTextW) / 2;
	if (!isPowerOf2(sint32(numTextH)))
		numTextH = nextPowerOf2(numTextH) / 2;
	const uint32 perBatch = numTextW * numTextH;

	resizeBlurTextures(drv, numTextW * ts, numTextH * ts);
	const float W = float(_BlurTextureWidth), H = float(_BlurTextureHeight);

	CViewport oldViewport;
	drv->getViewport(oldViewport);
	const bool oldFog = drv->isFogActive();
	drv->enableFog(false);
	// From here to the end only alpha is written, since the shadow is stored in alpha alone.
	drv->setColorMask(false, false, false, true);

	CMatrix ident;
	ident.identity();
	const uint32 blurPasses = std::min(scene->getShadowMapBlurSize(), 3u);
	uint32 first = 0;
	uint32 remaining = uint32(_CastersToGenerate.size());
	while (remaining > 0)
	{
		// With 2 x 2 tiles, six casters take two batches of 4 and 2. The second uses rows = (2 +
		// 1) / 2 = 1 and cols = 2, so only that part is set as the render target.
		const uint32 count = std::min(remaining, perBatch);
		const uint32 rows = (count + numTextW - 1) / numTextW;
		const uint32 cols = std::min(count, numTextW);

		drv->setRenderTarget(_BlurTextures[0], 0, 0, cols * ts, rows * ts, 0, 0);
		if (_SmoothCasters)
			drv->enableShadowCasterState(true);
		uint32 col = 0, row = 0;
		for (uint32 i = 0; i < count; ++i)
		{
			CTransform* caster = _CastersToGenerate[first + i];
			CVector lightDir;
			computeLightDirection(scene, caster, lightDir);
			CViewport vp;
			vp.init(float(col * ts) / W, float(row * ts) / H, 1.f / float(numTextW), 1.f / float(numTextH));
			drv->setupViewport(vp);
			// The scissor matches the tile so that the clear below leaves the neighbouring tiles
			// alone.
			drv->setupScissor(CScissor(vp.getX(), vp.getY(), vp.getWidth(), vp.getHeight()));
			drv->clearRGBABuffer(CRGBA(0, 0, 0, 0));
			caster->generateShadowMap(lightDir);
			if (++col == numTextW)
			{
				col = 0;
				++row;
			}
		}
		if (_SmoothCasters)
			drv->enableShadowCasterState(false);

		// One unit is one pixel of the blur texture, x right and z up.
		drv->setupScissor(CScissor(0, 0, 1, 1));
		CViewport full;
		full.initFullScreen();
		drv->setupViewport(full);
		drv->setFrustum(0, W, 0, H, -1, 1, false);
		drv->setupViewMatrix(ident);
		drv->setupModelMatrix(ident);

		// Needed even without a blur pass, because the copied maps must end in empty texels.
		drawBlackBorders(drv, count, numTextW, numTextH, ts);
		uint32 last = 0;
		for (uint32 p = 0; p < blurPasses; ++p)
		{
			// The two textures swap roles at each pass. Pass 0 reads 0 and writes 1, and pass 1
			// reads 1 and writes 0. After three passes the result is in texture 1, and after none
			// it is still in texture 0.
			const uint32 dest = (p + 1) % 2, source = p % 2;
			drv->setRenderTarget(_BlurTextures[dest], 0, 0, cols * ts, rows * ts, 0, 0);
			blurMaps(drv, count, numTextW, numTextH, ts, source);
			// The blur has spread shadow from the second texel into the border, so the border is
			// cleared again after each pass.
			drawBlackBorders(drv, count, numTextW, numTextH, ts);
			last = dest;
		}

		_CopyMaterial.setTexture(0, _BlurTextures[last]);
		// Must walk the tiles in the same order as the drawing loop above, or casters would get
		// each other's shadows.
		col = 0;
		row = 0;
		for (uint32 i = 0; i < count; ++i)
		{
			CTransform* caster = _CastersToGenerate[first + i];
			CShadowMap* sm = caster->getShadowMap();
			if (sm && sm->getTexture())
			{
				drv->setRenderTarget(sm->getTexture(), 0, 0, ts, ts, 0, 0);
				drv->clearRGBABuffer(CRGBA(0, 0, 0, 0));
				// The copy quad is a unit square, so the frustum changes from pixels to 0..1 and
				// the quad fills the whole map.
				drv->setFrustum(0, 1, 0, 1, -1, 1, false);
				const float uMin = float(col * ts) / W, vMin = float(row * ts) / H;
				const float du = float(ts) / W, dv = float(ts) / H;
				{
					CVertexBufferReadWrite vba;
					_CopyQuads.lock(vba);
					vba.setTexCoord(0, 0, uMin, vMin);
					vba.setTexCoord(1, 0, uMin + du, vMin);
					vba.setTexCoord(2, 0, uMin + du, vMin + dv);
					vba.setTexCoord(3, 0, uMin, vMin + dv);
				}
				drv->activeVertexBuffer(_CopyQuads);
				drv->setupScissor(CScissor(0, 0, 1, 1));
				drv->setupViewMatrix(ident);
				drv->setupModelMatrix(ident);
				CViewport vp;
				vp.init(0, 0, 1, 1);
				drv->setupViewport(vp);
				drv->renderRawQuads(_CopyMaterial, 0, 1);
				drv->setRenderTarget(nullptr, 0, 0, 0, 0, 0, 0);
				// Updated only after a real copy, so a caster without a texture keeps ageing.
				sm->LastGeneratedFrame = scene->getFrameCount();
			}
			// A caster without a texture still takes its tile.
			if (++col == numTextW)
			{
				col = 0;
				++row;
			}
		}
		first += count;
		remaining -= count;
	}

	drv->setRenderTarget(previousRenderTarget, 0, 0, 0, 0, 0, 0);
	drv->setColorMask(true, true, true, true);
	drv->setupViewport(oldViewport);
	drv->enableFog(oldFog);
	drv->setupScissor(CScissor(0, 0, 1, 1));
	// The frustum and view matrix were overwritten, and traverse() goes on to draw landscapes with
	// the scene camera.
	scene->getRenderTrav().setupDriverCamera();
	clearGenerateList();
}

// Projection.

void CShadowMapManager::computeShadowLighting(CScene* scene, CTransform* caster, CRGBA& ambient, CRGBA& diffuse)
{
	const CLightContribution& lc = caster->getLightContribution();
	const CRGBA sunAmbient = scene->getSunAmbient();
	if (lc.FrozenStaticLightSetup)
	{
		if (const CPointLight* amb = lc.FrozenAmbientLight)
		{
			ambient = amb->getAmbient();
			if (amb->getAddAmbientWithSun())
			{
				// Keeps the light's own alpha, which the addition of the sun's ambient must not
				// change.
				const uint8 alpha = ambient.A;
				ambient.add(ambient, sunAmbient);
				ambient.A = alpha;
			}
		}
		else
			ambient = sunAmbient;
	}
	else
		ambient = lc.LocalAmbient;

	const CRGBA sun = scene->getSunDiffuse();
	// The sums are kept in 32 bits and reduced at the end. Sun red 200 with factor 255 plus a
	// point light's red 100 with factor 128 gives 51000 + 12800 = 63800, and the shift by 8 makes
	// 249. Larger results stop at 255.
	uint32 r = uint32(sun.R) * lc.SunContribution;
	uint32 g = uint32(sun.G) * lc.SunContribution;
	uint32 b = uint32(sun.B) * lc.SunContribution;
	for (uint i = 0; i < VX3D_MAX_LIGHT_CONTRIBUTION && lc.PointLight[i]; ++i)
	{
		const CRGBA d = lc.PointLight[i]->getDiffuse();
		r += uint32(d.R) * lc.AttFactor[i];
		g += uint32(d.G) * lc.AttFactor[i];
		b += uint32(d.B) * lc.AttFactor[i];
	}
	diffuse.R = uint8(std::min(r >> 8, 255u));
	diffuse.G = uint8(std::min(g >> 8, 255u));
	diffuse.B = uint8(std::min(b >> 8, 255u));
	diffuse.A = 255;
}

// The colour is the share of light left when the diffuse part is blocked. Ambient 130 and diffuse
// 238 give 130 * 256 / 249 = 133. With no diffuse light the result is 255, so there is no shadow
// at all.
CRGBA CShadowMapManager::computeShadowColor(CRGBA ambient, CRGBA diffuse, float finalFade)
{
	auto component = [finalFade](int amb, int dif)
	{
		// The minimum of 10 keeps the shadow from turning fully black and the divisor above zero.
		const int a = std::max(amb, 10);
		const int total = std::clamp(a + dif / 2, 1, 256);
		int c = std::clamp(int(float(a * 256) / float(total)), 0, 255);
		if (finalFade > 0.f)
		{
			const int k = std::clamp(int(std::floor(finalFade * 256.f)), 0, 256);
			// Moves the colour towards 255 as the map fades. With a fade of 0.5, k is 128 and 133
			// becomes (128 * 255 + 128 * 133) >> 8 = 194.
			c = (k * 255 + (256 - k) * c) >> 8;
		}
		return uint8(c);
	};
	return CRGBA(component(ambient.R, diffuse.R), component(ambient.G, diffuse.G), component(ambient.B, diffuse.B),
	             255);
}

// Projects each caster's map onto the receivers found in its shadow volume. The frame lists are
// emptied at the end, so casters and receivers must be added again for every frame.
void CShadowMapManager::renderProject(CScene* scene)
{
	HTIMER_SCOPE("VX3D_ShadowManager_Project");
	if (_Casters.empty() || !scene)
		return;
	IDriver* drv = scene->getDriver();
	if (!drv)
	{
		clearFrameLists();
		return;
	}

	// Fogged receivers blend their shadow towards black: no darkening in the fog.
	const CRGBA fogColor = drv->getFogColor();
	drv->setupFog(drv->getFogStart(), drv->getFogEnd(), CRGBA(0, 0, 0, 255));

	CRenderTrav& renderTrav = scene->getRenderTrav();
	renderTrav.resetLightSetup();
	drv->enableLight(0, true);

	for (CTransform* caster : _Casters)
	{
		CShadowMap* sm = caster->getShadowMap();
		vxassert(sm);
		// A fully faded map is skipped, and so is one whose texture went back to the pool.
		if (!sm || !sm->getTexture() || !(sm->getFinalFade() < 1.f))
			continue;

		const CVector casterPos = caster->getWorldMatrix().getPos();
		CAABBox worldBox = sm->ReceiverBox;
		// The box and the projection matrix are stored relative to the caster's position, so both
		// are moved by it here.
		worldBox.setCenter(worldBox.getCenter() + casterPos);

		CMatrix proj = sm->ProjectionMatrix;
		proj.setPos(proj.getPos() + casterPos);
		// The matrix takes the unit cube to the volume in the world; its inverse gives coordinates
		// of 0..1 inside the volume.
		_TexMatrices.setProjection(proj.inverted());

		_ProjectMaterial.setTexture(0, sm->getTexture());

		CRGBA ambient, diffuse;
		computeShadowLighting(scene, caster, ambient, diffuse);
		_ProjectMaterial.setColor(computeShadowColor(ambient, diffuse, sm->getFinalFade()));

		// The grid selection is only a coarse choice by box, and it replaces the one made for the
		// previous caster.
		_ReceiverGrid.select(worldBox.getMin(), worldBox.getMax());
		for (auto it = _ReceiverGrid.begin(); it != _ReceiverGrid.end(); ++it)
		{
			CTransform* receiver = *it;
			// Never onto itself.
			if (receiver == caster)
				continue;
			// Depends on the receiver's own matrix, so it is redone before each draw with the
			// shared material.
			_TexMatrices.applyToMaterial(receiver->getReceiverRenderWorldMatrix(), _ProjectMaterial);
			receiver->receiveShadowMap(sm, casterPos, _ProjectMaterial);
		}
		if (CVisualCollisionManager* vcm = scene->getVisualCollisionManagerForShadow())
			vcm->receiveShadowMap(drv, sm, casterPos, _ProjectMaterial, _TexMatrices);
	}

	drv->setupFog(drv->getFogStart(), drv->getFogEnd(), fogColor);
	// Light 0 was switched on directly in the driver, outside the cache of changeLightSetup(). The
	// reset brings the two back in line.
	renderTrav.resetLightSetup();
	clearFrameLists();
}

} // namespace VX3D
