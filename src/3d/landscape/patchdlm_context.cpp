/*
 * Lights one landscape patch on the CPU, one texel per grid vertex, and uploads the result to a
 * rectangle allocated in a texture. A point light is first compiled into attenuation and cone
 * terms plus a bounding sphere; addPointLightInfluence then walks a flattened cluster tree to find
 * the vertices it may reach and adds its colour to the map in memory. copyToTexture modulates and
 * uploads that map. generate has to run first, and a lighting pass then goes clearLightMap, the
 * lights, copyToTexture. Vertices and clusters are built on the first light, and two all-black
 * flags spare needless clears and uploads.
 */
#include "vyx/3d/patchdlm_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/3d/bezier_patch.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/point_light.h"
#include "vyx/3d/texture_dlm.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Compiled point light.

void CPatchDLMPointLight::compile(const CPointLight& pl, CRGBA landDiffMat, float maxAttEnd)
{
	vxassert(maxAttEnd>0);
	if (!(maxAttEnd > 0))
		maxAttEnd = 1;
	const CRGBA diff = pl.getDiffuse();
	// The +1 lets a material of 255 keep the light colour exact: 255 * 256 >> 8 = 255, while 255
	// with a material of 128 gives 128.
	ColorR = float((uint(diff.R) * (uint(landDiffMat.R) + 1)) >> 8);
	ColorG = float((uint(diff.G) * (uint(landDiffMat.G) + 1)) >> 8);
	ColorB = float((uint(diff.B) * (uint(landDiffMat.B) + 1)) >> 8);

	IsSpot = pl.getType() == CPointLight::SpotLight;
	Position = pl.getPosition();
	Direction = pl.getSpotDirection();
	if (IsSpot)
	{
		CosInner = std::cos(pl.getSpotAngleBegin());
		CosOuter = std::cos(pl.getSpotAngleEnd());
	}
	else
	{
		CosInner = -1;
		CosOuter = -2;
	}
	// Equal cones light fully inside and nothing outside.
	CosScale = CosInner > CosOuter ? 1.f / (CosInner - CosOuter) : FLT_MAX;

	AttEnd = pl.getAttenuationEnd();
	AttBegin = pl.getAttenuationBegin();
	// An end of 0 stands for a light without attenuation. It still needs a finite reach for the
	// bounding sphere, so it fades over the last hundredth of maxAttEnd.
	if (AttEnd == 0)
	{
		AttEnd = maxAttEnd;
		AttBegin = 0.99f * maxAttEnd;
	}
	else if (maxAttEnd < AttEnd)
	{
		AttEnd = maxAttEnd;
		AttBegin = std::min(AttBegin, 0.99f * maxAttEnd);
	}
	// A start not below the end lights fully up to the end.
	AttScale = AttBegin < AttEnd ? 1.f / (AttBegin - AttEnd) : -FLT_MAX;

	// An outer half-angle above 90 degrees makes the cone wider than a half space, so it gets the
	// full sphere, as does a light that is not a spot.
	if (!IsSpot || CosOuter < 0)
	{
		BSphere.Center = Position;
		BSphere.Radius = AttEnd;
	}
	else
	{
		// Two candidate spheres for a cone of unit length, scaled by AttEnd afterwards. The first
		// is centred halfway along the axis, the second at the depth of the rim, and each radius
		// reaches the apex, the rim and the tip of the cap. At 30 degrees they are about 0.62 and
		// 0.87, so the first is kept.
		const float sinOuter = std::sqrt(std::max(0.f, 1 - CosOuter * CosOuter));
		const float rA = std::max(0.5f, std::sqrt(sinOuter * sinOuter + (CosOuter - 0.5f) * (CosOuter - 0.5f)));
		const float rB = std::max(std::max(1 - CosOuter, CosOuter), sinOuter);
		const bool useA = rB > rA;
		BSphere.Center = Position + Direction * ((useA ? 0.5f : CosOuter) * AttEnd);
		BSphere.Radius = (useA ? rA : rB) * AttEnd;
	}
	BBox.setCenter(BSphere.Center);
	BBox.setHalfSize(CVector(BSphere.Radius, BSphere.Radius, BSphere.Radius));
}

// ---------------------------------------------------------------------------------------------
// Context.

CPatchDLMContext::~CPatchDLMContext()
{
	// The rectangle is given back while TexX and TexY still identify it. _TextureDLM is null when
	// the allocation failed, so nothing is released then.
	if (_TextureDLM)
		_TextureDLM->releaseLightMap(TexX, TexY);
	_Patch = nullptr;
	_TextureDLM = nullptr;
	if (_ContextList)
		_ContextList->remove(this);
	_ContextList = nullptr;
}

bool CPatchDLMContext::generate(CPatch* patch, CTextureDLM* textureDLM, CTessList<CPatchDLMContext>* ctxList)
{
	vxassert(patch);
	vxassert(textureDLM);
	vxassert(ctxList);
	if (!patch || !textureDLM || !ctxList)
		return false;
	_Patch = patch;
	_TextureDLM = textureDLM;
	_ContextList = ctxList;
	_ContextList->append(this);

	// A patch of order 8 has 9 vertices along that side, hence 9 texels.
	Width = uint32(patch->OrderS) + 1;
	Height = uint32(patch->OrderT) + 1;
	// A failed allocation is not an error: lights still accumulate in _LightMap, copyToTexture
	// skips the upload, and generate returns true.
	if (!_TextureDLM->createLightMap(Width, Height, TexX, TexY))
		_TextureDLM = nullptr;

	if (_TextureDLM)
	{
		// Patch coordinates 0 and 1 map to the centres of the first and last texel, so filtering
		// stays inside the rectangle. With TexX 10, Width 9 and a texture 256 wide, U runs from
		// 10.5/256 to 18.5/256.
		const float w = float(_TextureDLM->getWidth()), h = float(_TextureDLM->getHeight());
		UScale = float(Width - 1) / w;
		VScale = float(Height - 1) / h;
		UBias = (float(TexX) + 0.5f) / w;
		VBias = (float(TexY) + 0.5f) / h;
	}
	else
	{
		// The texture's last texel, opaque black.
		UScale = VScale = 0;
		UBias = VBias = 1;
	}
	const auto to8 = [](float v) { return std::clamp(v * 255.f, 0.f, 255.f); };
	// The 8-bit bounds round inwards, so a clamped coordinate can't leave the rectangle: the range
	// above becomes 11 to 18. The max keeps the upper bound from falling below the lower one.
	UMin8 = uint8(std::ceil(to8(UBias)));
	UMax8 = uint8(std::max(float(UMin8), std::floor(to8(UScale + UBias))));
	VMin8 = uint8(std::ceil(to8(VBias)));
	VMax8 = uint8(std::max(float(VMin8), std::floor(to8(VScale + VBias))));

	_LightMap.assign(size_t(Width) * Height, CRGBA(0, 0, 0, 0));
	_Vertices.clear();
	_Clusters.clear();
	_GeometryBuilt = false;
	_FarColors.clear();
	clearLightMap();
	return true;
}

// Runs its work once, on demand. Without a patch the vertex array stays empty, which
// addPointLightInfluence takes as a reason to return. Both orders must be at least 1, since the
// steps divide by them.
void CPatchDLMContext::buildGeometry() const
{
	if (_GeometryBuilt || !_Patch)
		return;
	_GeometryBuilt = true;
	_Vertices.resize(size_t(Width) * Height);
	const CBezierPatch* bp = _Patch->unpackIntoCache();
	const float ds = 1.f / float(Width - 1), dt = 1.f / float(Height - 1);
	float t = 0;
	for (uint32 y = 0; y < Height; ++y, t += dt)
	{
		float s = 0;
		for (uint32 x = 0; x < Width; ++x, s += ds)
		{
			CVertex& v = _Vertices[y * Width + x];
			v.Pos = bp->eval(s, t);
			v.Normal = bp->evalNormal(s, t);
		}
	}
	buildClusters();
}

// Builds up to three levels of boxes bottom-up, then writes them parent first into one flat array.
// An 8x8 patch has 4x4 leaves under 2x2 parents, 20 clusters in all. Needs _Vertices to be filled.
void CPatchDLMContext::buildClusters() const
{
	struct CLevel
	{
		uint32 NX = 0, NY = 0;
		// Child blocks per cluster along s and t.
		uint32 RX = 1, RY = 1;
		std::vector<CAABBox> Boxes;
	};
	std::vector<CLevel> levels(1);
	CLevel& leaves = levels[0];
	leaves.NX = std::max<uint32>((Width - 1) / 2, 1);
	leaves.NY = std::max<uint32>((Height - 1) / 2, 1);
	leaves.Boxes.resize(size_t(leaves.NX) * leaves.NY);
	for (uint32 cy = 0; cy < leaves.NY; ++cy)
		for (uint32 cx = 0; cx < leaves.NX; ++cx)
		{
			CAABBox& box = leaves.Boxes[cy * leaves.NX + cx];
			// A leaf spans 2x2 quads, so 3x3 vertices, and shares its border vertices with its
			// neighbours. The min covers an order of 1, which has only two vertices.
			const uint32 x1 = std::min(2 * cx + 3, Width), y1 = std::min(2 * cy + 3, Height);
			// The box starts as a point on its first vertex; starting anywhere else would stretch
			// it to a place the patch may not touch.
			box.setCenter(_Vertices[2 * cy * Width + 2 * cx].Pos);
			box.setHalfSize(CVector::Zero);
			for (uint32 y = 2 * cy; y < y1; ++y)
				for (uint32 x = 2 * cx; x < x1; ++x)
					box.extend(_Vertices[y * Width + x].Pos);
		}

	while (levels.size() < 3)
	{
		const CLevel& child = levels.back();
		const uint32 nx = std::max<uint32>(child.NX / 2, 1), ny = std::max<uint32>(child.NY / 2, 1);
		// A single root is left out, so the top level can hold several clusters.
		if (nx * ny <= 1)
			break;
		CLevel up;
		up.NX = nx;
		up.NY = ny;
		// A side already down to one cluster keeps a ratio of 1 while the other goes on halving,
		// as with 1x8 leaves under 1x4 parents.
		up.RX = child.NX / nx;
		up.RY = child.NY / ny;
		vxassert(up.RX > 1 || up.RY > 1);
		up.Boxes.resize(size_t(nx) * ny);
		for (uint32 cy = 0; cy < ny; ++cy)
			for (uint32 cx = 0; cx < nx; ++cx)
			{
				CAABBox& box = up.Boxes[cy * nx + cx];
				for (uint32 j = 0; j < up.RY; ++j)
					for (uint32 i = 0; i < up.RX; ++i)
					{
						const CAABBox& c = child.Boxes[(cy * up.RY + j) * child.NX + cx * up.RX + i];
						box = (i == 0 && j == 0) ? c : CAABBox::computeAABBoxUnion(box, c);
					}
			}
		// The push may reallocate the vector and leave child dangling, so the next pass takes a
		// new reference.
		levels.push_back(std::move(up));
	}

	std::vector<uint32> skip(levels.size(), 0);
	size_t total = levels[0].Boxes.size();
	for (size_t l = 1; l < levels.size(); ++l)
	{
		// SkipCount is the number of descendants: 0 for a leaf, 4 for a parent of 2x2 leaves, 4 *
		// (4 + 1) = 20 one level higher.
		skip[l] = levels[l].RX * levels[l].RY * (skip[l - 1] + 1);
		total += levels[l].Boxes.size();
	}
	_Clusters.assign(total, CCluster());
	size_t iDstCluster = 0;
	const auto emit = [&](auto& self, size_t level, uint32 cx, uint32 cy) -> void
	{
		vxassert(iDstCluster<_Clusters.size());
		if (iDstCluster >= _Clusters.size())
			return;
		const CLevel& lv = levels[level];
		const CAABBox& box = lv.Boxes[cy * lv.NX + cx];
		// The slot is taken before the recursion, so a cluster's descendants follow it directly.
		// The jump by SkipCount relies on this order.
		CCluster& c = _Clusters[iDstCluster++];
		c.BSphere = CBSphere(box.getCenter(), box.getHalfSize().norm());
		c.SkipCount = skip[level];
		if (level == 0)
		{
			c.X = uint16(cx);
			c.Y = uint16(cy);
			return;
		}
		for (uint32 j = 0; j < lv.RY; ++j)
			for (uint32 i = 0; i < lv.RX; ++i)
				self(self, level - 1, cx * lv.RX + i, cy * lv.RY + j);
	};
	const size_t top = levels.size() - 1;
	for (uint32 cy = 0; cy < levels[top].NY; ++cy)
		for (uint32 cx = 0; cx < levels[top].NX; ++cx)
			emit(emit, top, cx, cy);
	vxassert(iDstCluster == _Clusters.size());
}

// _SrcAllBlack must be true only while the map is all zero, so code that writes to _LightMap has
// to reset it, or this clear would be skipped.
void CPatchDLMContext::clearLightMap()
{
	if (_SrcAllBlack)
		return;
	if (!_LightMap.empty())
		std::fill(_LightMap.begin(), _LightMap.end(), CRGBA(0, 0, 0, 0));
	_SrcAllBlack = true;
}

// Adds to what is already in the map, so several lights sum up until the next clearLightMap.
void CPatchDLMContext::addPointLightInfluence(const CPatchDLMPointLight& pl)
{
	buildGeometry();
	const size_t nverts = _Vertices.size();
	vxassert(nverts==_LightMap.size());
	if (nverts == 0 || nverts != _LightMap.size())
		return;

	uint32 minX = 0xFFFF, minY = 0xFFFF, maxX = 0, maxY = 0;
	bool reached = false;
	for (size_t i = 0; i < _Clusters.size();)
	{
		const CCluster& c = _Clusters[i];
		const float r = c.BSphere.Radius + pl.BSphere.Radius;
		if ((c.BSphere.Center - pl.BSphere.Center).sqrnorm() <= r * r)
		{
			// A touched leaf widens the rectangle of leaves to light. A touched parent only leads
			// on to its first child, the next entry.
			if (c.SkipCount == 0)
			{
				reached = true;
				minX = std::min<uint32>(minX, c.X);
				maxX = std::max<uint32>(maxX, c.X);
				minY = std::min<uint32>(minY, c.Y);
				maxY = std::max<uint32>(maxY, c.Y);
			}
			++i;
		}
		else
			i += size_t(c.SkipCount) + 1;
	}
	if (!reached)
		return;

	// Leaf indices become vertex indices: leaves 1 to 2 give vertices 2 to 6, the end being
	// exclusive. The rectangle may include leaves the light missed; the attenuation below gives
	// their vertices nothing if they are out of range.
	const uint32 x0 = 2 * minX, x1 = std::min(2 * maxX + 3, Width);
	const uint32 y0 = 2 * minY, y1 = std::min(2 * maxY + 3, Height);
	// Saturates at 255 instead of wrapping. Each contribution is floored, so one below 1 adds
	// nothing, however many such lights there are.
	const auto add = [](uint8& dst, float c, float f) { dst = uint8(std::min(255.f, float(dst) + std::floor(c * f))); };
	for (uint32 y = y0; y < y1; ++y)
		for (uint32 x = x0; x < x1; ++x)
		{
			const CVertex& v = _Vertices[y * Width + x];
			const CVector d = v.Pos - pl.Position;
			const float dist = d.norm();
			// A vertex exactly at the light has no direction, and normalizing would divide by
			// zero.
			if (!(dist > 0))
				continue;
			const CVector dir = d * (1.f / dist);
			// AttScale is negative, so the factor falls with distance: for a begin of 10 and an
			// end of 20, a distance of 15 gives (15 - 20) * -0.1 = 0.5.
			float f = std::clamp((dist - pl.AttEnd) * pl.AttScale, 0.f, 1.f);
			// dir points from the light to the vertex, hence the minus sign; surfaces turned away
			// clamp to 0.
			f *= std::clamp(-(v.Normal * dir), 0.f, 1.f);
			if (pl.IsSpot)
				f *= std::clamp((dir * pl.Direction - pl.CosOuter) * pl.CosScale, 0.f, 1.f);
			CRGBA& texel = _LightMap[y * Width + x];
			add(texel.R, pl.ColorR, f);
			add(texel.G, pl.ColorG, f);
			add(texel.B, pl.ColorB, f);
		}
	_SrcAllBlack = false;
}

// Draws the far tiles into an image of 2x2 texels per tile with a border one texel wide, then
// averages the four texels around each vertex and tints them with the tile colour. Without a
// landscape the image stays black.
void CPatchDLMContext::computeFarColors() const
{
	const uint32 orderS = Width - 1, orderT = Height - 1;
	const uint32 w2 = 2 * orderS + 2, h2 = 2 * orderT + 2;
	std::vector<CRGBA> img(size_t(w2) * h2, CRGBA(0, 0, 0, 0));
	CLandscape* land = _Patch->getLandscape();
	const CTileFarBank* bank = land ? &land->TileFarBank : nullptr;

	for (uint32 ts = 0; bank && ts < orderS; ++ts)
		for (uint32 tt = 0; tt < orderT; ++tt)
		{
			const size_t tileIndex = size_t(tt) * orderS + ts;
			if (tileIndex >= _Patch->Tiles.size())
				continue;
			const CTileElement& te = _Patch->Tiles[tileIndex];
			bool is256 = false;
			uint8 uvOff = 0;
			te.getTile256Info(is256, uvOff);
			CRGBA* dst = &img[(2 * tt + 1) * w2 + 2 * ts + 1];
			for (int k = 0; k < 3; ++k)
			{
				// Layer 0 is copied and the next two are blended over it. The first unusable layer
				// ends the tile, so a bad layer 0 leaves it black.
				const uint16 tile = te.Tile[k];
				if (tile == 0xFFFF || tile >= uint32(bank->getTileCount()))
					break;
				const CTileFar* far = bank->getTile(sint32(tile));
				const sint32 n = is256 ? 4 : 2;
				// The pixel count must match exactly, as the offsets below reach up to index 15
				// for a 4x4 tile and 3 for a 2x2 one.
				if (!far || !far->isFilled(CTileFar::diffuse) ||
				    far->getPixelCount(CTileFar::diffuse, CTileFar::order1) != n * n)
					break;
				const CRGBA* src = far->getPixels(CTileFar::diffuse, CTileFar::order1);
				// First pixel of each 2x2 quarter in a 4x4 image, indexed by uvOff.
				static const sint32 quarter[4] = {0, 8, 10, 2};
				sint32 start = is256 ? quarter[uvOff & 3] : 0;
				sint32 stepS = 1, stepT = n;
				// Rotation moves the start to another corner and changes the two steps. In a 2x2
				// tile, orientation 1 reads pixels 1, 3, 0, 2 and orientation 2 reads 3, 2, 1, 0.
				switch (te.getTileOrient(k) & 3)
				{
					case 1:
						start += 1;
						stepS = n;
						stepT = -1;
						break;
					case 2:
						start += n + 1;
						stepS = -1;
						stepT = -n;
						break;
					case 3:
						start += n;
						stepS = -n;
						stepT = 1;
						break;
					default:
						break;
				}
				const CRGBA px[4] = {src[start], src[start + stepS], src[start + stepT], src[start + stepS + stepT]};
				CRGBA* out[4] = {dst, dst + 1, dst + w2, dst + w2 + 1};
				for (int p = 0; p < 4; ++p)
				{
					if (k == 0)
					{
						*out[p] = px[p];
						continue;
					}
					const uint a = px[p].A;
					out[p]->R = uint8((uint(out[p]->R) * (256 - a) + uint(px[p].R) * a) >> 8);
					out[p]->G = uint8((uint(out[p]->G) * (256 - a) + uint(px[p].G) * a) >> 8);
					out[p]->B = uint8((uint(out[p]->B) * (256 - a) + uint(px[p].B) * a) >> 8);
				}
			}
		}
	// Borders repeat the inner rows and columns.
	for (uint32 x = 1; x + 1 < w2; ++x)
	{
		img[x] = img[w2 + x];
		img[(h2 - 1) * w2 + x] = img[(h2 - 2) * w2 + x];
	}
	// Runs after the rows, so the corners are copied from border rows that are already filled.
	for (uint32 y = 0; y < h2; ++y)
	{
		img[y * w2] = img[y * w2 + 1];
		img[y * w2 + w2 - 1] = img[y * w2 + w2 - 2];
	}

	_FarColors.resize(size_t(Width) * Height);
	for (uint32 y = 0; y < Height; ++y)
		for (uint32 x = 0; x < Width; ++x)
		{
			// Vertex x reads columns 2x and 2x + 1: the last texel of the tile before it and the
			// first of the tile after it, or a border texel at the patch edge.
			const CRGBA& a = img[2 * y * w2 + 2 * x];
			const CRGBA& b = img[2 * y * w2 + 2 * x + 1];
			const CRGBA& c = img[(2 * y + 1) * w2 + 2 * x];
			const CRGBA& d = img[(2 * y + 1) * w2 + 2 * x + 1];
			uint r = (uint(a.R) + b.R + c.R + d.R + 1) >> 2;
			uint g = (uint(a.G) + b.G + c.G + d.G + 1) >> 2;
			uint bl = (uint(a.B) + b.B + c.B + d.B + 1) >> 2;
			const size_t vi = size_t(y) * Width + x;
			// A vertex without a tile colour counts as white. Even white darkens slightly, since
			// 31 * 255 >> 5 = 247.
			const uint16 col = vi < _Patch->TileColors.size() ? _Patch->TileColors[vi].Color : 0xFFFF;
			r = ((col >> 11) * r) >> 5;
			g = (((col >> 5) & 63) * g) >> 6;
			bl = ((col & 31) * bl) >> 5;
			_FarColors[vi] = CRGBA(uint8(r), uint8(g), uint8(bl), 255);
		}
}

void CPatchDLMContext::copyToTexture(uint mode, CRGBA constantColor)
{
	// Black over black needs no upload. A black map over a lit rectangle still goes through once
	// to erase it.
	if (_SrcAllBlack && _DstAllBlack)
		return;
	if (!_LightMap.empty() && _TextureDLM)
	{
		if (_SrcAllBlack)
			_TextureDLM->fillRect(TexX, TexY, Width, Height, 0);
		else if (mode == 0)
		{
			// The cast below reads the tile colours as an array of 16-bit words, which holds only
			// while the struct is exactly that size.
			static_assert(sizeof(CTileColor) == sizeof(uint16), "CTileColor is one 565 word");
			// One tile colour per texel is required; with any other count the light map is
			// uploaded unmodulated.
			if (_Patch->TileColors.size() == _LightMap.size())
				_TextureDLM->modulateAndFillRect565(TexX, TexY, Width, Height, _LightMap.data(),
				                                    reinterpret_cast<const uint16*>(_Patch->TileColors.data()));
			else
				_TextureDLM->copyRect(TexX, TexY, Width, Height, _LightMap.data());
		}
		else if (mode == 1)
			_TextureDLM->modulateAndFillRect8888(TexX, TexY, Width, Height, _LightMap.data(), getFarColors().data());
		else if (mode == 2)
			_TextureDLM->modulateConstantAndFillRect(TexX, TexY, Width, Height, _LightMap.data(), constantColor);
		else
			_TextureDLM->copyRect(TexX, TexY, Width, Height, _LightMap.data());
	}
	_DstAllBlack = _SrcAllBlack;
}

size_t CPatchDLMContext::getMemoryUsage() const
{
	// Counts elements in use, not vector capacity, so the memory really held can be larger.
	return sizeof(CPatchDLMContext) + _Clusters.size() * sizeof(CCluster) + _Vertices.size() * sizeof(CVertex) +
	       _LightMap.size() * sizeof(CRGBA) + _FarColors.size() * sizeof(CRGBA);
}

} // namespace VX3D
