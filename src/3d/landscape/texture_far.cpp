/*
 * Keeps the far images of landscape patches in one shared texture and draws them in software.
 * allocatePatch takes a power-of-two rectangle from free lists kept by size, splitting a larger
 * one if needed, and records it by patch and by position; removePatch drops both records and gives
 * the rectangle back. Touched rectangles reach doGenerate, which finds the patch at each corner
 * and has rebuildPatch light it, through VX3D_expandLightmap unless the lighting is uniform, and
 * draw up to three tile layers. The two records must change together, since drawing looks patches
 * up by position and the touch walk goes through them by patch.
 */
#include "vyx/3d/texture_far.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patch.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/noise.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define VX_FAR_SSE2 1
#endif

using namespace VXMISC;

namespace VX3D
{

namespace
{

// These bound the thread_local buffers below: 16 tiles of 4 pixels make an edge of 64, and 16
// tiles have 17 corners. VX3D_expandLightmap and rebuildPatch check their sizes against them
// before filling anything.
constexpr uint MaxPatchTiles = 16;
constexpr uint MaxPixelsPerTile = 4;

// Repeats the top bits of each channel in its low bits so that both ends of the range are exact: a
// 5-bit 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132 and 0 stays 0.
CRGBA unpack565(uint16 c)
{
	const uint r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
	return CRGBA(uint8((r << 3) | (r >> 2)), uint8((g << 2) | (g >> 4)), uint8((b << 3) | (b >> 2)), 255);
}

// f counts 256ths from 0 to 255, so 0 gives a exactly while b is never fully reached; callers
// write the last value themselves. Two equal inputs come back unchanged, as the weights sum to
// 256.
CRGBA blendLine(const CRGBA& a, const CRGBA& b, uint f)
{
	return CRGBA(uint8((a.R * (256 - f) + b.R * f) >> 8), uint8((a.G * (256 - f) + b.G * f) >> 8),
	             uint8((a.B * (256 - f) + b.B * f) >> 8), uint8((a.A * (256 - f) + b.A * f) >> 8));
}

// One grid row of n values expanded to w values.
void expandLine(const CRGBA* src, uint n, CRGBA* dst, uint w)
{
	dst[0] = src[0];
	dst[w - 1] = src[n - 1];
	// Positions have 8 fractional bits, and rounding the step down keeps inner pixels before the
	// last source value. Three values spread over eight pixels give 512 / 7 = 73, so pixel 4 is at
	// 292: source 1 plus 36 / 256. Both n and w must be at least 2.
	const uint step = ((n - 1) * 256) / (w - 1);
	for (uint j = 1; j + 1 < w; ++j)
	{
		const uint pos = j * step;
		const uint srcIndex = pos >> 8;
		vxassert(srcIndex<n-1);
		dst[j] = blendLine(src[std::min(srcIndex, n - 2)], src[std::min(srcIndex, n - 2) + 1], pos & 255);
	}
}

// The corner grid (Width x Height) expanded to w x h colours.
void expandGrid(const CRGBA* grid, uint width, uint height, uint w, uint h, CRGBA* out)
{
	// A grid of one colour blends to that colour everywhere.
	if (std::all_of(grid + 1, grid + width * height, [grid](const CRGBA& c) { return c == grid[0]; }))
	{
		std::fill(out, out + w * h, grid[0]);
		return;
	}
	// Rows are widened first and blended vertically afterwards, so each grid row is expanded once.
	// The buffer holds 17 rows of 64, one set per thread.
	thread_local CRGBA lines[(MaxPatchTiles + 1) * MaxPatchTiles * MaxPixelsPerTile];
	for (uint y = 0; y < height; ++y)
		expandLine(grid + y * width, width, lines + y * w, w);
	const uint step = ((height - 1) * 256) / (h - 1);
	for (uint x = 0; x < w; ++x)
	{
		out[x] = lines[x];
		out[(h - 1) * w + x] = lines[(height - 1) * w + x];
	}
	for (uint i = 1; i + 1 < h; ++i)
	{
		const uint pos = i * step;
		const uint n = std::min(pos >> 8, height - 2);
		for (uint x = 0; x < w; ++x)
			out[i * w + x] = blendLine(lines[n * w + x], lines[(n + 1) * w + x], pos & 255);
	}
}

// A pixel from its light and its tile colour: min(255, 2 * (light x colour >> 8)) a channel.
CRGBA litPixel(const CRGBA& light, const CRGBA& u)
{
	// Light 200 on colour 132 gives 26400 >> 8 = 103, doubled to 206. A product of 128 or more
	// after the shift reaches the clamp.
	const auto lit = [](uint l, uint c) { return uint8(std::min(255u, 2 * ((l * c) >> 8))); };
	return CRGBA(lit(light.R, u.R), lit(light.G, u.G), lit(light.B, u.B));
}

// The patch's one lumel value when every block codes it with both ends and all indices on the
// first, 0 without lumels (they unpack to 0), else -1.
sint uniformLumel(const CPatch& pa)
{
	// Each tile has one 8-byte block: two end values, then six bytes of indices. Since 0 is also a
	// real lumel value, the caller has to test for a negative result and not for zero.
	const std::vector<uint8>& c = pa.CompressedLumels;
	if (c.size() != size_t(pa.OrderS) * pa.OrderT * 8)
		return 0;
	static constexpr uint8 zeros[6] = {};
	if (c.empty() || c[1] != c[0] || std::memcmp(&c[2], zeros, 6) != 0)
		return -1;
	// The first block has passed the test above, so byte equality with it is enough for the
	// others.
	for (size_t i = 8; i < c.size(); i += 8)
		if (std::memcmp(&c[i], &c[0], 8) != 0)
			return -1;
	return c[0];
}

} // namespace

// Corner colours are interpolated up to the pixel grid, while the lumels, 4 x 4 a tile, are
// averaged down to it. A patch of 4 x 2 tiles with MulFactor 2 has 5 x 3 corners, 16 x 8 lumels
// and 8 x 4 pixels, each lit by 2 x 2 lumels. Sizes that do not fit return with DstPixels
// untouched.
void VX3D_expandLightmap(const CExpandLightmapParams& p)
{
	const uint w = (p.Width - 1) * p.MulFactor, h = (p.Height - 1) * p.MulFactor;
	vxassert(p.Width >= 2 && p.Height >= 2 && w <= MaxPatchTiles * MaxPixelsPerTile &&
	         h <= MaxPatchTiles * MaxPixelsPerTile);
	vxassert(p.MulFactor == 1 || p.MulFactor == 2 || p.MulFactor == 4);
	// An edge of one pixel is refused as well, because the expansion divides by w - 1 and h - 1.
	if (p.Width < 2 || p.Height < 2 || w < 2 || h < 2 || w > MaxPatchTiles * MaxPixelsPerTile ||
	    h > MaxPatchTiles * MaxPixelsPerTile || (p.MulFactor != 1 && p.MulFactor != 2 && p.MulFactor != 4))
		return;

	thread_local CRGBA userGrid[(MaxPatchTiles + 1) * (MaxPatchTiles + 1)];
	thread_local CRGBA user[MaxPatchTiles * MaxPixelsPerTile * MaxPatchTiles * MaxPixelsPerTile];
	thread_local CRGBA tli[MaxPatchTiles * MaxPixelsPerTile * MaxPatchTiles * MaxPixelsPerTile];
	for (uint i = 0; i < p.Width * p.Height; ++i)
		userGrid[i] = unpack565(p.ColorTile[i]);
	expandGrid(userGrid, p.Width, p.Height, w, h, user);
	// Point-light corners that are all black expand to black and add nothing.
	bool pointLights = false;
	// If this stays false, tli still holds an earlier call's values, which is why both shading
	// loops test pointLights before reading it.
	for (uint i = 0; i < p.Width * p.Height && !pointLights; ++i)
		pointLights = p.TLIColor[i].R || p.TLIColor[i].G || p.TLIColor[i].B;
	if (pointLights)
		expandGrid(p.TLIColor, p.Width, p.Height, w, h, tli);

	const uint lumelLine = (p.Width - 1) * 4;
	// Each pixel lit by the mean of its block x block lumels.
	const auto shade = [&](auto blockSize)
	{
		// The block size arrives as a type, which gives the lumel loops constant bounds. The shift
		// divides the sum by 1, 4 or 16 and rounds down: lumels 10, 20, 30 and 41 sum to 101 and
		// give 25.
		constexpr uint block = decltype(blockSize)::value;
		constexpr uint shift = block == 1 ? 0 : (block == 2 ? 2 : 4);
		CRGBA lightRow[MaxPatchTiles * MaxPixelsPerTile];
		for (uint y = 0; y < h; ++y)
		{
			const uint8* lumels = p.LumelTile + y * block * lumelLine;
			const CRGBA* userRow = user + y * w;
			const CRGBA* tliRow = tli + y * w;
			CRGBA* dstRow = p.DstPixels + y * w;
			for (uint x = 0; x < w; ++x)
			{
				uint sum = 0;
				for (uint dy = 0; dy < block; ++dy)
					for (uint dx = 0; dx < block; ++dx)
						sum += lumels[dy * lumelLine + x * block + dx];
				lightRow[x] = p.StaticLightColor[sum >> shift];
			}
			uint x = 0;
#ifdef VX_FAR_SSE2
			// Four pixels at a time: saturated byte adds, 16-bit products (below 65536) and a
			// saturated pack give the same bytes as the lines below.
			const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(sint32(0xFF000000u));
			for (; x + 4 <= w; x += 4)
			{
				__m128i light = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lightRow + x));
				if (pointLights)
					light = _mm_adds_epu8(light, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tliRow + x)));
				const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(userRow + x));
				const auto half = [](__m128i l, __m128i c)
				{ return _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(l, c), 8), 1); };
				// The shift right by 8 comes before the doubling, as in litPixel, so the dropped
				// bits are the same. The largest lane is 2 * 254 = 508, which the pack clamps to
				// 255.
				const __m128i lo = half(_mm_unpacklo_epi8(light, zero), _mm_unpacklo_epi8(u, zero));
				const __m128i hi = half(_mm_unpackhi_epi8(light, zero), _mm_unpackhi_epi8(u, zero));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(dstRow + x), _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
			}
#endif
			// Finishes rows whose width is not a multiple of 4, such as the last two pixels of 6,
			// and does the whole row without SSE2.
			for (; x < w; ++x)
			{
				CRGBA light = lightRow[x];
				if (pointLights)
				{
					const CRGBA& pl = tliRow[x];
					light.R = uint8(std::min(255u, uint(light.R) + pl.R));
					light.G = uint8(std::min(255u, uint(light.G) + pl.G));
					light.B = uint8(std::min(255u, uint(light.B) + pl.B));
				}
				dstRow[x] = litPixel(light, userRow[x]);
			}
		}
	};
	if (p.MulFactor == 4)
		shade(std::integral_constant<uint, 1>());
	else if (p.MulFactor == 2)
		shade(std::integral_constant<uint, 2>());
	else
		shade(std::integral_constant<uint, 4>());
}

// ---------------------------------------------------------------------------------------------

void CTextureFar::CFreeList::push_back(const CFarPos& pos)
{
	// The capacity is 0 or a power of two, so masking with size - 1 replaces a modulo. Growth has
	// to come before the write, which would otherwise overwrite the oldest entry. With 8 entries
	// and the head at 6, entry 3 is read from slot (6 + 3) & 7 = 1.
	if (_Count == _Ring.size())
	{
		// Unrolled into twice the slots, the head at 0.
		std::vector<CFarPos> ring(std::max<size_t>(8, 2 * _Ring.size()));
		for (size_t i = 0; i < _Count; ++i)
			ring[i] = _Ring[(_Head + i) & (_Ring.size() - 1)];
		_Ring.swap(ring);
		_Head = 0;
	}
	_Ring[(_Head + _Count) & (_Ring.size() - 1)] = pos;
	++_Count;
}

// Returns the slot holding k or, failing that, the free slot where k belongs. The walk ends only
// because insert keeps half of the slots free, and it needs a table with slots, hence the _Count
// tests in find and erase.
size_t CTextureFar::CPosTable::slotOf(uint32 k) const
{
	const size_t mask = _Slots.size() - 1;
	size_t i = home(k);
	while (_Slots[i].Key != k && _Slots[i].Key != Empty)
		i = (i + 1) & mask;
	return i;
}

bool CTextureFar::CPosTable::find(const CFarPos& pos, CFarPatchId& pid) const
{
	if (_Count == 0)
		return false;
	const CSlot& s = _Slots[slotOf(key(pos))];
	if (s.Key == Empty)
		return false;
	pid.Patch = s.Patch;
	pid.FarIndex = s.FarIndex;
	return true;
}

void CTextureFar::CPosTable::insert(const CFarPos& pos, const CFarPatchId& pid)
{
	// At most half full.
	if (2 * (_Count + 1) > _Slots.size())
	{
		std::vector<CSlot> old(std::max<size_t>(64, 2 * _Slots.size()));
		// After the swap old holds the previous slots and _Slots the larger, empty table. Keys are
		// placed anew because the probe mask and _Shift follow the size. With 64 slots the 33rd
		// entry makes 66 > 64 and doubles the table to 128.
		old.swap(_Slots);
		// This must be set before the loop calls slotOf. 64 slots take 6 index bits, so the shift
		// is 26.
		_Shift = 32 - uint(ceilLog2(uint32(_Slots.size())));
		for (const CSlot& o : old)
			if (o.Key != Empty)
				_Slots[slotOf(o.Key)] = o;
	}
	const uint32 k = key(pos);
	CSlot& s = _Slots[slotOf(k)];
	// A position already present is overwritten in place and not counted again.
	if (s.Key == Empty)
		++_Count;
	s.Key = k;
	s.FarIndex = pid.FarIndex;
	s.Patch = pid.Patch;
}

// The gap is closed rather than left open, since slotOf stops at a free slot and would miss the
// keys behind it. With homes 5, 5 and 7 in slots 5, 6 and 7, erasing slot 5 moves the second key
// there; the third is at its home and stays, and slot 6 is cleared.
void CTextureFar::CPosTable::erase(const CFarPos& pos)
{
	if (_Count == 0)
		return;
	const size_t mask = _Slots.size() - 1;
	size_t i = slotOf(key(pos));
	if (_Slots[i].Key == Empty)
		return;
	--_Count;
	// Later slots of the run that may live at i move back into it.
	for (size_t j = (i + 1) & mask; _Slots[j].Key != Empty; j = (j + 1) & mask)
		if (((j - home(_Slots[j].Key)) & mask) >= ((j - i) & mask))
		{
			_Slots[i] = _Slots[j];
			i = j;
		}
	_Slots[i] = CSlot();
}

// Slot order changes with table growth and past erasures, so the sort makes a full rebuild visit
// the same set of patches in the same order. Positions are decoded from the key, x in the low half
// and y in the high.
std::vector<std::pair<CTextureFar::CFarPos, CTextureFar::CFarPatchId>> CTextureFar::CPosTable::sorted() const
{
	std::vector<std::pair<CFarPos, CFarPatchId>> all;
	all.reserve(_Count);
	for (const CSlot& s : _Slots)
		if (s.Key != Empty)
		{
			all.emplace_back();
			all.back().first.x = uint16(s.Key & 0xFFFF);
			all.back().first.y = uint16(s.Key >> 16);
			all.back().second.Patch = s.Patch;
			all.back().second.FarIndex = s.FarIndex;
		}
	std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	return all;
}

// ---------------------------------------------------------------------------------------------

CTextureFar::CTextureFar()
{
	setUploadFormat(RGB565);
	setFilterMode(Linear, LinearMipMapOff);
	setWrapS(Clamp);
	setWrapT(Clamp);
	// Rebuilt a rectangle at a time: the picture stays, so that a rebuild neither clears nor
	// reallocates it.
	setReleasable(false);
	// A texture linked to itself is a ring of one, so linking and unlinking need no null tests.
	_ULPrec = _ULNext = this;
	for (uint i = 0; i < VX_FAR_TEXTURE_EDGE_SIZE / VX_MAX_FAR_PATCH_EDGE; ++i)
		for (uint j = 0; j < VX_FAR_TEXTURE_EDGE_SIZE / VX_MAX_FAR_PATCH_EDGE; ++j)
		{
			CFarPos pos;
			pos.x = uint16(VX_MAX_FAR_PATCH_EDGE * i);
			pos.y = uint16(VX_MAX_FAR_PATCH_EDGE * j);
			_FreeSpaces[getFreeListId(VX_MAX_FAR_PATCH_EDGE, VX_MAX_FAR_PATCH_EDGE)].push_back(pos);
		}
	// The end position means that no touch walk is under way, and touchNextULPatch returns 0 until
	// startULTouch is called.
	_ItULPatch = _PatchToPosMap.end();
}

CTextureFar::~CTextureFar()
{
	vxassert(_ULPrec==this && _ULNext==this);
}

// Orders 8 x 16 at farIndex 2 give 16 x 32, swapped to 32 x 16 with rotated set, because the free
// lists hold only shapes at least as wide as high. The result is recomputed on removal, so a
// patch's orders must not change while it has a place here.
void CTextureFar::getPatchRectangle(const CPatch* patch, uint farIndex, uint& width, uint& height, bool& rotated)
{
	vxassert(farIndex >= 1 && farIndex <= 3);
	const uint shift = farIndex >= 1 ? std::min(farIndex, 3u) - 1 : 0;
	width = (uint(patch->OrderS) * 4) >> shift;
	height = (uint(patch->OrderT) * 4) >> shift;
	rotated = patch->OrderS < patch->OrderT;
	if (width < height)
		std::swap(width, height);
}

// The size level picks a group of lists and the aspect ratio a list within it. With a largest edge
// of 64, 32 x 8 is level 1 and ratio 2, so its list is 2 + VX_NUM_FAR_RECTANGLE_RATIO.
uint CTextureFar::getFreeListId(uint width, uint height)
{
	vxassert(width>=height);
	vxassert(isPowerOf2(sint(width)));
	vxassert(isPowerOf2(sint(height)));
	vxassert(width<=VX_MAX_FAR_PATCH_EDGE);
	const uint sizeIndex = ceilLog2(VX_MAX_FAR_PATCH_EDGE / std::max(width, 1u));
	const uint aspectRatioIndex = ceilLog2(width / std::max(height, 1u));
	vxassert(sizeIndex < VX_NUM_FAR_PATCH_EDGE_LEVEL);
	vxassert(aspectRatioIndex < VX_NUM_FAR_RECTANGLE_RATIO);
	return std::min(aspectRatioIndex, VX_NUM_FAR_RECTANGLE_RATIO - 1) +
	       VX_NUM_FAR_RECTANGLE_RATIO * std::min(sizeIndex, VX_NUM_FAR_PATCH_EDGE_LEVEL - 1);
}

// Steps to the shape that splits into this one: a flat rectangle doubles its height, a square both
// edges. 32 x 8 leads to 32 x 16, 32 x 32 and 64 x 64, where the result is false and the sizes
// stay as they are.
bool CTextureFar::getUpperSize(uint& width, uint& height)
{
	vxassert(width>=height);
	vxassert(isPowerOf2(sint(width)));
	vxassert(isPowerOf2(sint(height)));
	vxassert(width<=VX_MAX_FAR_PATCH_EDGE);
	if (width == height)
	{
		if (width > 63)
			return false;
		width *= 2;
		height *= 2;
		return true;
	}
	height *= 2;
	return true;
}

// Returns 0 for a free rectangle of the exact size, else the area of the smallest larger one that
// would have to be split, or -1 when there is none. A 16 x 8 patch with only a 32 x 32 free gives
// 1024. Nothing is reserved.
sint CTextureFar::fitPatch(const CPatch* patch, uint farIndex) const
{
	uint w, h;
	bool rot;
	getPatchRectangle(patch, farIndex, w, h, rot);
	if (!_FreeSpaces[getFreeListId(w, h)].empty())
		return 0;
	while (getUpperSize(w, h))
		if (!_FreeSpaces[getFreeListId(w, h)].empty())
			return sint(w * h);
	return -1;
}

// Splits one rectangle of the next size up into pieces of width x height, first making one by
// recursion if that list is empty. When no larger size has a free rectangle the lists stay
// unchanged, so the caller must test its list again.
void CTextureFar::recursSplitNext(uint width, uint height)
{
	uint wup = width, hup = height;
	const bool up = getUpperSize(wup, hup);
	vxassert(up);
	if (!up)
		return;
	const uint fatherListId = getFreeListId(wup, hup);
	if (_FreeSpaces[fatherListId].empty())
		recursSplitNext(wup, hup);
	vxassert(!_FreeSpaces[fatherListId].empty());
	if (_FreeSpaces[fatherListId].empty())
		return;
	const CFarPos pos = _FreeSpaces[fatherListId].front();
	_FreeSpaces[fatherListId].pop_front();
	CFreeList& list = _FreeSpaces[getFreeListId(width, height)];
	const auto at = [&pos](uint dx, uint dy)
	{
		CFarPos p;
		p.x = uint16(pos.x + dx);
		p.y = uint16(pos.y + dy);
		return p;
	};
	// The pieces mirror getUpperSize: a flat shape fills half of its parent and gets one sibling
	// below it, a square fills a quarter and gets three.
	if (height < width)
	{
		list.push_back(at(0, 0));
		list.push_back(at(0, height));
	}
	else
	{
		list.push_back(at(0, 0));
		list.push_back(at(width, 0));
		list.push_back(at(0, height));
		list.push_back(at(width, height));
	}
}

void CTextureFar::allocatePatch(CPatch* patch, uint farIndex, float& uScale, float& vScale, float& uBias, float& vBias,
                                bool& rotated)
{
	uint w, h;
	getPatchRectangle(patch, farIndex, w, h, rotated);
	const uint freeListId = getFreeListId(w, h);
	if (_FreeSpaces[freeListId].empty())
		recursSplitNext(w, h);
	vxassert(!_FreeSpaces[freeListId].empty());
	// Scales and biases of zero are what a caller sees when there is no room or the patch already
	// has a place at this farIndex.
	uScale = vScale = uBias = vBias = 0;
	if (_FreeSpaces[freeListId].empty())
		return;
	const CFarPos pos = _FreeSpaces[freeListId].front();
	CFarPatchId pid;
	pid.Patch = patch;
	pid.FarIndex = sint(farIndex);
	// One search serves as duplicate test and insertion hint. The test precedes pop_front, so a
	// repeated request does not lose a rectangle.
	const auto at = _PatchToPosMap.lower_bound(pid);
	const bool known = at != _PatchToPosMap.end() && !(pid < at->first);
	vxassert(!known);
	if (known)
		return;
	_PatchToPosMap.emplace_hint(at, pid, pos);
	_PosToPatch.insert(pos, pid);
	_FreeSpaces[freeListId].pop_front();
	touchRect(CIntRect(pos.x, pos.y, sint32(w), sint32(h)));

	const float size = float(VX_FAR_TEXTURE_EDGE_SIZE);
	// Coordinates run from the centre of the first texel to the centre of the last, so linear
	// filtering does not pull in a neighbouring patch. For w = 32 at x = 64 they span 64.5 to 95.5
	// texels.
	uScale = float(w - 1) / size;
	vScale = float(h - 1) / size;
	uBias = (float(pos.x) + 0.5f) / size;
	vBias = (float(pos.y) + 0.5f) / size;
}

void CTextureFar::removePatch(CPatch* patch, uint farIndex)
{
	CFarPatchId pid;
	pid.Patch = patch;
	pid.FarIndex = sint(farIndex);
	const auto it = _PatchToPosMap.find(pid);
	vxassert(it != _PatchToPosMap.end());
	if (it == _PatchToPosMap.end())
		return;
	// Erasing a map entry invalidates iterators to it, so a touch walk standing on this patch
	// moves on first.
	if (_ItULPatch == it)
		++_ItULPatch;
	const CFarPos pos = it->second;
	_PosToPatch.erase(pos);
	_PatchToPosMap.erase(it);
	uint w, h;
	bool rot;
	getPatchRectangle(patch, farIndex, w, h, rot);
	// The rectangle returns under its own size and is not joined with free neighbours, so a square
	// once split does not become whole again here.
	_FreeSpaces[getFreeListId(w, h)].push_back(pos);
}

bool CTextureFar::getPatchPos(CPatch* patch, uint farIndex, CFarPos& pos) const
{
	CFarPatchId pid;
	pid.Patch = patch;
	pid.FarIndex = sint(farIndex);
	const auto it = _PatchToPosMap.find(pid);
	if (it == _PatchToPosMap.end())
		return false;
	pos = it->second;
	return true;
}

// Leaves its present ring first, so a texture is in one ring at a time. textNext's old predecessor
// has to be read before it is replaced by this texture.
void CTextureFar::linkBeforeUL(CTextureFar* textNext)
{
	vxassert(textNext);
	if (!textNext)
		return;
	unlinkUL();
	_ULNext = textNext;
	_ULPrec = textNext->_ULPrec;
	_ULPrec->_ULNext = this;
	textNext->_ULPrec = this;
}

void CTextureFar::unlinkUL()
{
	_ULPrec->_ULNext = _ULNext;
	_ULNext->_ULPrec = _ULPrec;
	_ULPrec = _ULNext = this;
}

void CTextureFar::startULTouch()
{
	_ItULPatch = _PatchToPosMap.begin();
}

// Touches one patch a call and returns its area, 512 for 32 x 16, or 0 at the end, which lets a
// caller spread the work over several calls and add up its cost.
sint CTextureFar::touchNextULPatch()
{
	if (_ItULPatch == _PatchToPosMap.end())
		return 0;
	uint w, h;
	bool rot;
	getPatchRectangle(_ItULPatch->first.Patch, uint(_ItULPatch->first.FarIndex), w, h, rot);
	touchRect(CIntRect(_ItULPatch->second.x, _ItULPatch->second.y, sint32(w), sint32(h)));
	++_ItULPatch;
	return sint(w * h);
}

void CTextureFar::doGenerate(bool)
{
	// Pixels that this generation leaves alone keep what they last showed (zero at first), so
	// that a full upload never shows garbage.
	const uint size = VX_FAR_TEXTURE_EDGE_SIZE;
	if (getPixelFormat() != RGBA || getWidth(0) != size || getHeight(0) != size ||
	    getPixels(0).size() != size * size * 4)
		resize(sint32(size), sint32(size), RGBA, true);
	if (isAllInvalidated() || !touched())
	{
		// Without a list of rectangles to go by, every patch with a place is drawn.
		for (const auto& e : _PosToPatch.sorted())
			rebuildPatch(e.first, e.second);
		return;
	}
	for (const CIntRect& r : getListInvalidRect())
	{
		CFarPos pos;
		pos.x = uint16(r.X);
		pos.y = uint16(r.Y);
		CFarPatchId pid;
		// A rectangle whose patch has been removed since finds no entry and is skipped; if the
		// place has a new owner, that patch is drawn.
		if (_PosToPatch.find(pos, pid))
			rebuildPatch(pos, pid);
	}
}

namespace
{

// dest = src x light >> 8, alone or blended by the source alpha, with or without additive.
inline void drawPixel(CRGBA& dst, const CRGBA& src, const CRGBA* add, const CRGBA& light, bool first)
{
	// The first layer ignores its alpha and overwrites the pixel. Later ones weigh by alpha but
	// divide by 256, so an opaque value of 100 over black ends as 99. The additive colour joins
	// after lighting, unlit: source 200 under light 128 gives 100, and adding 180 clamps to 255.
	const uint a = src.A;
	const auto lit = [](uint s, uint l) { return (s * l) / 256; };
	uint c[3];
	const uint s3[3] = {src.R, src.G, src.B}, l3[3] = {light.R, light.G, light.B};
	uint8* d3[3] = {&dst.R, &dst.G, &dst.B};
	for (int k = 0; k < 3; ++k)
	{
		if (!add)
			c[k] = first ? (s3[k] * l3[k]) >> 8 : ((lit(s3[k], l3[k]) * a + *d3[k] * (255 - a)) >> 8);
		else
		{
			const uint add3[3] = {add->R, add->G, add->B};
			const uint v = std::min(255u, lit(s3[k], l3[k]) + add3[k]);
			c[k] = first ? v : ((a * v + (255 - a) * *d3[k]) >> 8);
		}
		*d3[k] = uint8(std::min(255u, c[k]));
	}
	dst.A = 255;
}

} // namespace

void CTextureFar::rebuildPatch(const CFarPos& pos, const CFarPatchId& pid)
{
	CPatch* patch = pid.Patch;
	vxassert(patch);
	vxassert(getPixelFormat()==RGBA);
	vxassert(getPixels().size()!=0);
	if (!patch || getPixelFormat() != RGBA || getPixels().size() == 0)
		return;
	const uint nS = patch->OrderS, nT = patch->OrderT;
	uint bankLevel, p;
	// p is the number of pixels along a tile edge, 4 >> (farIndex - 1), so nS * p and nT * p match
	// the edges that getPatchRectangle allocated.
	switch (pid.FarIndex)
	{
		case 1:
			bankLevel = 0, p = 4;
			break;
		case 2:
			bankLevel = 1, p = 2;
			break;
		case 3:
			bankLevel = 2, p = 1;
			break;
		default:
			vxassert(0);
			return;
	}
	vxassert(_Bank);
	CLandscape* land = patch->getLandscape();
	// The limits protect the fixed buffers below, and the two size tests the indexing of Tiles and
	// TileColors.
	if (!_Bank || !land || nS == 0 || nT == 0 || nS > MaxPatchTiles || nT > MaxPatchTiles ||
	    patch->Tiles.size() != size_t(nS) * nT || patch->TileColors.size() != size_t(nS + 1) * (nT + 1))
		return;
	const bool rotated = nS < nT;
	const uint texW = getWidth(0);
	CRGBA* pixels = reinterpret_cast<CRGBA*>(getPixels(0).getPtr());
	// Texture pixel of patch pixel (u along s, v along t).
	const auto dest = [&](uint u, uint v) -> CRGBA&
	{
		if (!rotated)
			return pixels[(pos.y + v) * texW + pos.x + u];
		// A patch longer in t lies on its side: v runs right and u runs up. With 1 x 2 tiles and p
		// = 4 the rectangle is 8 x 4, and patch pixel (0, 0) lands at its bottom left.
		return pixels[(pos.y + nS * p - 1 - u) * texW + pos.x + v];
	};

	// The patch's lighting at far resolution.
	thread_local uint16 userColors[(MaxPatchTiles + 1) * (MaxPatchTiles + 1)];
	thread_local CRGBA tliColors[(MaxPatchTiles + 1) * (MaxPatchTiles + 1)];
	thread_local uint8 lumels[MaxPatchTiles * 4 * MaxPatchTiles * 4];
	thread_local CRGBA lighting[MaxPatchTiles * MaxPixelsPerTile * MaxPatchTiles * MaxPixelsPerTile];
	const uint lightW = nS * p;
	bool uniform = nS * p >= 2 && nT * p >= 2;
	for (size_t i = 0; i < patch->TileColors.size(); ++i)
	{
		userColors[i] = patch->TileColors[i].Color;
		uniform = uniform && userColors[i] == userColors[0];
	}
	patch->computeHalfTLIColors(tliColors);
	for (size_t i = 0; i < patch->TileColors.size() && uniform; ++i)
		uniform = !(tliColors[i].R || tliColors[i].G || tliColors[i].B);
	// The lumels are examined only when the corner colours are equal and the point lights black.
	// The single colour then equals the full expansion, because blending equal colours and
	// averaging equal lumels change nothing.
	const sint lumel = uniform ? uniformLumel(*patch) : -1;
	if (lumel >= 0)
	{
		// One colour, one lumel and no point light: the expansion's pixel everywhere.
		std::fill(lighting, lighting + lightW * nT * p,
		          litPixel(land->getStaticLightTable()[lumel], unpack565(userColors[0])));
	}
	else
	{
		patch->unpackShadowMap(lumels);
		CExpandLightmapParams params;
		params.Width = nS + 1;
		params.Height = nT + 1;
		params.MulFactor = p;
		params.ColorTile = userColors;
		params.TLIColor = tliColors;
		params.LumelTile = lumels;
		params.StaticLightColor = land->getStaticLightTable();
		params.DstPixels = lighting;
		VX3D_expandLightmap(params);
	}

	for (uint i = 0; i < nT; ++i)
		for (uint j = 0; j < nS; ++j)
		{
			const CTileElement& te = patch->Tiles[i * nS + j];
			bool is256 = false;
			uint8 uvOff = 0;
			te.getTile256Info(is256, uvOff);
			// A tile whose first layer draws nothing is as in a fresh picture, not what a patch
			// drawn here before left.
			const auto clearTile = [&]
			{
				for (uint b = 0; b < p; ++b)
					for (uint a = 0; a < p; ++a)
						dest(j * p + a, i * p + b) = CRGBA(0, 0, 0, 0);
			};
			for (uint l = 0; l < 3; ++l)
			{
				const uint16 tile = te.Tile[l];
				if (tile == 0xFFFF)
				{
					if (l == 0)
						clearTile();
					break;
				}
				// Only the topmost layer present may contribute an additive image, so the next
				// slot is looked at in advance.
				const bool last = l == 2 || te.Tile[l + 1] == 0xFFFF;
				const CTileFar* far = tile < uint(_Bank->getTileCount()) ? _Bank->getTile(sint32(tile)) : nullptr;
				if (!far && _Bank->firstMissing(tile))
					vxwarning("FarBank is not valid!");
				const CTileFar::TOrder order = CTileFar::TOrder(bankLevel);
				// A 128 tile has p x p pixels at this level, a 256 tile 2p x 2p.
				const uint srcSide = is256 ? 2 * p : p;
				// The exact pixel count is required because the walk below indexes the image
				// without bounds checks: at p = 4 that is 16 pixels for a 128 tile and 64 for a
				// 256 one.
				const sint32 need = sint32(srcSide * srcSide);
				if (!far || !far->isFilled(CTileFar::diffuse) || far->getPixelCount(CTileFar::diffuse, order) != need)
				{
					if (l == 0)
						clearTile();
					// Layers above a failed one are still drawn; over a failed first layer they
					// blend onto the cleared pixels.
					continue;
				}
				const CRGBA* diffuse = far->getPixels(CTileFar::diffuse, order);
				const CRGBA* additive = nullptr;
				if (last && far->isFilled(CTileFar::additive) && far->getPixelCount(CTileFar::additive, order) == need)
					additive = far->getPixels(CTileFar::additive, order);
				uint colOff = 0, rowOff = 0;
				if (is256)
				{
					// A 256 tile covers four patch tiles, each showing one p x p quarter. Values 0
					// to 3 select row and column offsets (0, 0), (p, 0), (p, p) and (0, p).
					const uint q = uvOff & 3;
					colOff = (q == 2 || q == 3) ? p : 0;
					rowOff = (q == 1 || q == 2) ? p : 0;
				}
				// The tile's pixels walked in its orientation, the texture's in the patch's: a
				// step along u and along v in each.
				const sint32 s = sint32(srcSide), q = sint32(p) - 1;
				sint32 si0, siU, siV;
				// Each case starts at a different corner of the p x p square and turns the steps
				// by a quarter. With p = 4 and s = 4, orientation 1 starts at 3, steps 4 along u
				// and -1 along v, so u = 1, v = 2 reads 3 + 4 - 2 = 5.
				switch (te.getTileOrient(int(l)) & 3)
				{
					case 0:
						si0 = 0, siU = 1, siV = s;
						break;
					case 1:
						si0 = q, siU = s, siV = -1;
						break;
					case 2:
						si0 = q * s + q, siU = -1, siV = -s;
						break;
					default:
						si0 = q * s, siU = -s, siV = 1;
						break;
				}
				// The quarter's offset is added after orienting, so the turn stays inside that
				// quarter. For p = 4, s = 8 and the quarter at (p, p) it is 4 * 8 + 4 = 36.
				si0 += sint32(rowOff) * s + sint32(colOff);
				const uint u0 = j * p, v0 = i * p;
				CRGBA* dst0 = &dest(u0, v0);
				// These steps reproduce dest: u moves one texture row up when rotated, v one pixel
				// right.
				const sint32 dU = rotated ? -sint32(texW) : 1, dV = rotated ? 1 : sint32(texW);
				// The lighting buffer stays in patch order, with rows of lightW, even when the
				// texture rectangle is rotated.
				const CRGBA* light0 = lighting + v0 * lightW + u0;
				// An opaque first layer needs neither blending nor addition, so it skips drawPixel
				// and writes the same src * light >> 8 directly.
				if (l == 0 && !additive)
					for (uint b = 0; b < p; ++b)
					{
						const CRGBA* src = diffuse + si0 + sint32(b) * siV;
						CRGBA* dst = dst0 + sint32(b) * dV;
						const CRGBA* light = light0 + b * lightW;
						uint a = 0;
#ifdef VX_FAR_SSE2
						// Four pixels at once, the products below 65536 in 16-bit lanes.
						if (p == 4)
						{
							const auto at = [src, siU](sint32 k)
							{
								sint32 v;
								std::memcpy(&v, static_cast<const void*>(src + k * siU), 4);
								return v;
							};
							const __m128i zero = _mm_setzero_si128();
							// The source pixels lie siU apart and are gathered one by one, while
							// the light pixels are adjacent. _mm_set_epi32 takes the highest lane
							// first, hence the reversed order.
							const __m128i sv = _mm_set_epi32(at(3), at(2), at(1), at(0));
							const __m128i lv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(light));
							const __m128i lo = _mm_srli_epi16(
							    _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(lv, zero)), 8);
							const __m128i hi = _mm_srli_epi16(
							    _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(lv, zero)), 8);
							__m128i out = _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(sint32(0xFF000000u)));
							// An unrotated row is contiguous and stored at once. A rotated one
							// runs up a column, so its pixels are taken from the low lane one at a
							// time.
							if (dU == 1)
								_mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
							else
								for (sint32 k = 0; k < 4; ++k, out = _mm_srli_si128(out, 4))
								{
									const sint32 v = _mm_cvtsi128_si32(out);
									std::memcpy(static_cast<void*>(dst + k * dU), &v, 4);
								}
							// Goes on to the next row, as all four pixels are done and the loop
							// below would repeat them.
							continue;
						}
#endif
						for (; a < p; ++a, src += siU, dst += dU, ++light)
						{
							dst->R = uint8((src->R * light->R) >> 8);
							dst->G = uint8((src->G * light->G) >> 8);
							dst->B = uint8((src->B * light->B) >> 8);
							dst->A = 255;
						}
					}
				else
					for (uint b = 0; b < p; ++b)
						for (uint a = 0; a < p; ++a)
						{
							// One index serves both images, since the additive one passed the same
							// pixel count test as the diffuse one.
							const sint32 si = si0 + sint32(a) * siU + sint32(b) * siV;
							drawPixel(dst0[sint32(a) * dU + sint32(b) * dV], diffuse[si],
							          additive ? additive + si : nullptr, light0[b * lightW + a], l == 0);
						}
			}
		}
}

} // namespace VX3D
