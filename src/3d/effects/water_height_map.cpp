/*
 * Simulates waves on a square grid that follows the user. Three maps hold the previous, current
 * and next heights; animate fills the next one a few rows at a time, first propagating and then
 * smoothing, and rotates the maps when a step is complete. Each map is twice the grid's size both
 * ways, so the window around the user can slide inside it and is copied only when it enters
 * another block. Disturbances are written into the next map, while getHeight blends the previous
 * and current ones. setSize must come before the rest, as it allocates the maps.
 */
#include "vyx/3d/water_height_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vyx/misc/crt_rand.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{
constexpr float Pi = 3.14159265358979f;
}

void CWaterHeightMap::setSize(uint32 size)
{
	vxassert(isValidSize(size));
	if (!isValidSize(size))
		return;
	_Size = size;
	for (std::vector<float>& map : _Maps)
	{
		// Twice the size each way makes four times the cells: a size of 64 gives 128 * 128 = 16384
		// heights.
		map.assign(size_t(4) * size * size, 0.f);
	}
}

// Every propagated height is multiplied by this, so a value below 1 makes waves die out.
void CWaterHeightMap::setDamping(float damping)
{
	vxassert(damping >= 0 && damping < 1);
	_Damping = damping;
}

// A period of 0 asks for one wave on each animate call. With border set, waves start along one
// edge of the window instead of anywhere inside it.
void CWaterHeightMap::setWaves(float intensity, float period, uint32 radius, bool border)
{
	_WaveIntensity = intensity;
	_WavePeriod = period;
	// Waves disturb discs of that radius, and a bank with none is refused: the previous stays.
	vxassert(radius > 0);
	if (radius > 0)
		_WaveImpulsionRadius = radius;
	_BorderWaves = border;
}

void CWaterHeightMap::setPropagationTime(float time)
{
	_PropagationTime = time;
	// Progress is measured against the old duration, so the step starts over, on flat water.
	_PropagationProgress = 0.f;
	for (std::vector<float>& map : _Maps)
		std::fill(map.begin(), map.end(), 0.f);
}

// The move waits for the end of the step. Until then _X and _Y stay put, because rows already
// worked out for this step are laid out around them.
void CWaterHeightMap::setUserPos(sint32 x, sint32 y)
{
	_NewX = x;
	_NewY = y;
}

void CWaterHeightMap::getUserPos(sint32& x, sint32& y) const
{
	x = _X;
	y = _Y;
}

// Division rounded down, also for negative cells, which plain integer division would round towards
// zero. With a size of 64, cell 130 is in block 2, cells -1 and -64 are in block -1, and cell -65
// is in block -2.
sint32 CWaterHeightMap::blockIndex(sint32 v) const
{
	const sint64 s = sint64(_Size);
	const sint64 q = v >= 0 ? sint64(v) / s : (sint64(v) + 1) / s - 1;
	return sint32(q);
}

// A cell minus its block's origin always lies between 0 and size - 1, so a window starting there
// fits in the doubled map.
sint32 CWaterHeightMap::blockOrigin(sint32 v) const
{
	return sint32(sint64(blockIndex(v)) * sint64(_Size));
}

void CWaterHeightMap::animate(float deltaT)
{
	// Written as a negated test so that NaN also becomes 0.
	if (!(deltaT > 0.f))
		deltaT = 0.f;
	if (_PropagationTime < deltaT)
	{
		// A frame longer than a step runs one whole step and drops the remaining time, so the
		// water slows down rather than running several steps to catch up.
		propagatePart(0.f, _PropagationTime);
		endStep();
		_PropagationProgress = 0.f;
	}
	else
	{
		const float t = _PropagationProgress + deltaT;
		if (t < _PropagationTime)
		{
			propagatePart(_PropagationProgress, t);
			_PropagationProgress = t;
		}
		else
		{
			// Finishes the rows that are left and drops the overshoot: with a duration of 0.1,
			// progress 0.08 and a frame of 0.05, the extra 0.03 is not carried over.
			propagatePart(_PropagationProgress, _PropagationTime);
			endStep();
			_PropagationProgress = 0.f;
		}
	}
	emitWaves(deltaT);
}

void CWaterHeightMap::endStep()
{
	updateUserPos();
	// The map just filled becomes the current one and the current one becomes the previous,
	// without copying: with index 0 current, index 1 was being filled and becomes current, and 0
	// is then found as (1 + 2) % 3.
	_CurrMap = uint8((_CurrMap + 1) % 3);
}

// The first half of a step propagates and the second half filters, each sweeping the rows in
// proportion to time. With a size of 64 and a duration of 1, going from 0.4 to 0.6 propagates rows
// 51 to 63, then filters rows 0 to 11. The end row of one call is the start row of the next, so
// none is skipped.
void CWaterHeightMap::propagatePart(float from, float to)
{
	const float p = _PropagationTime;
	if (!(p > 0.f))
		return;
	const float s2 = 2.f * float(_Size);
	// Rounding can leave a value just below zero, and converting a negative float to unsigned is
	// undefined.
	auto row = [](float v) { return v > 0.f ? uint32(v) : 0u; };
	if (to < p * 0.5f)
		propagate(row(s2 * from / p), row(s2 * to / p));
	else if (from < p * 0.5f)
	{
		// Propagation is finished to the last row before filtering starts, because the filter
		// reads the row ahead.
		propagate(row(s2 * from / p), _Size);
		filter(0, row(s2 * (to / p - 0.5f)));
	}
	else
		filter(row(s2 * (from / p - 0.5f)), row(s2 * (to / p - 0.5f)));
}

// Flattens the four edges of the window. Propagation and filtering never write these cells but do
// read them as neighbours.
void CWaterHeightMap::clearWindowBorder(uint map)
{
	const uint32 s = _Size;
	const uint32 s2 = 2 * s;
	const uint32 px = uint32(_X - blockOrigin(_X));
	const uint32 py = uint32(_Y - blockOrigin(_Y));
	float* m = _Maps[map].data();
	for (uint32 c = 0; c < s; ++c)
	{
		m[px + c + py * s2] = 0.f;
		m[px + c + (py + s - 1) * s2] = 0.f;
	}
	for (uint32 r = 0; r < s; ++r)
	{
		m[px + (py + r) * s2] = 0.f;
		m[px + s - 1 + (py + r) * s2] = 0.f;
	}
}

void CWaterHeightMap::propagate(uint32 first, uint32 last)
{
	vxassert(_Size != 0);
	if (_Size == 0)
		return;
	clearWindowBorder(0);
	clearWindowBorder(1);
	// The edge rows are left out since their outer neighbours lie outside the window.
	first = std::max(first, 1u);
	last = std::min(last, _Size - 1);
	if (last <= first)
		return;
	const uint32 s2 = 2 * _Size;
	const uint32 px = uint32(_X - blockOrigin(_X));
	const uint32 py = uint32(_Y - blockOrigin(_Y));
	const float* cur = _Maps[_CurrMap].data();
	const float* prev = _Maps[(_CurrMap + 2) % 3].data();
	float* next = _Maps[(_CurrMap + 1) % 3].data();
	for (uint32 r = first; r < last; ++r)
	{
		const uint32 base = px + (py + r) * s2;
		for (uint32 c = 1; c < _Size - 1; ++c)
		{
			const uint32 i = base + c;
			// The wave step: half the sum of the four neighbours, less the height one step
			// earlier, then damped. Neighbours of 1, 1, 0 and 0 with a previous height of 0.5 and
			// damping 0.9 give 0.9 * (1 - 0.5) = 0.45.
			next[i] = _Damping * ((cur[i + 1] + cur[i - 1] + cur[i + s2] + cur[i - s2]) * 0.5f - prev[i]);
		}
	}
}

void CWaterHeightMap::filter(uint32 first, uint32 last)
{
	vxassert(_Size != 0);
	if (_Size == 0)
		return;
	first = std::max(first, 1u);
	last = std::min(last, _Size - 1);
	if (last <= first)
		return;
	const uint32 s2 = 2 * _Size;
	const uint32 px = uint32(_X - blockOrigin(_X));
	const uint32 py = uint32(_Y - blockOrigin(_Y));
	const float w = _FilterWeight;
	// Divides by the sum of the weights, so a flat area keeps its height.
	const float norm = 1.f / (w + 4.f);
	float* next = _Maps[(_CurrMap + 1) % 3].data();
	for (uint32 r = first; r < last; ++r)
	{
		const uint32 base = px + (py + r) * s2;
		for (uint32 c = 1; c < _Size - 1; ++c)
		{
			const uint32 i = base + c;
			// Smooths in place, so the neighbours before this cell are already filtered and those
			// after it are not. With a weight of 4, a lone peak of 1 becomes 4 / 8 = 0.5.
			next[i] = (next[i] * w + next[i + 1] + next[i - 1] + next[i + s2] + next[i - s2]) * norm;
		}
	}
}

void CWaterHeightMap::emitWaves(float deltaT)
{
	if (!_WavesEnabled || _Size == 0)
		return;
	uint32 count = 0;
	if (_WavePeriod == 0.f)
		count = 1;
	else
	{
		_WaveTime += deltaT;
		if (_WavePeriod < _WaveTime)
		{
			const float n = _WaveTime / _WavePeriod;
			// A huge frame still emits at most ten waves; a negative period from a file, none.
			const uint32 due = !(n > 0.f) ? 0u : n < 4294967040.f ? uint32(n) : ~0u;
			// Takes off all the waves due, not just the ten emitted, so the surplus of a long
			// frame is not paid out later. With a period of 0.5 and a time of 1.2, two waves are
			// due and 0.2 remains.
			_WaveTime -= float(due) * _WavePeriod;
			count = std::min(due, 10u);
		}
	}
	// Capped so that the conversion to a signed radius cannot turn negative.
	const sint32 radius = sint32(std::min(_WaveImpulsionRadius, 0x7fffffffu));
	const uint32 s = _Size;
	auto place = [s]() { return sint32(uint32(crtRand()) % s); };
	if (!_BorderWaves)
	{
		// A disc overwrites what it covers, so waves of zero intensity would wipe out the surface
		// instead of leaving it alone.
		if (_WaveIntensity == 0.f)
			return;
		for (uint32 k = 0; k < count; ++k)
		{
			// Drawn into separate variables because the order in which arguments are evaluated is
			// not fixed, and the random sequence would then depend on the compiler.
			const sint32 first = place();
			const sint32 second = place();
			perturbate(_NewX + second, _NewY + first, radius, _WaveIntensity);
		}
		return;
	}
	// One edge is picked for all the waves of this call.
	const uint32 border = uint32(crtRand()) % 4;
	for (uint32 k = 0; k < count; ++k)
	{
		const sint32 along = place();
		switch (border)
		{
			case 0:
				perturbate(_NewX + along, _NewY, radius, _WaveIntensity);
				break;
			case 1:
				perturbate(_NewX + along, _NewY + sint32(s) - 1, radius, _WaveIntensity);
				break;
			case 2:
				perturbate(_NewX + sint32(s) - 1, _NewY + along, radius, _WaveIntensity);
				break;
			default:
				perturbate(_NewX, _NewY + along, radius, _WaveIntensity);
				break;
		}
	}
}

// Takes world cells and overwrites heights rather than adding to them, so where discs overlap the
// last one wins. Offsets stay below the radius: a radius of 3 reaches from -2 to 2. Cells beyond
// the doubled map are skipped.
void CWaterHeightMap::perturbate(sint32 x, sint32 y, sint32 radius, float intensity)
{
	vxassert(_Size != 0);
	vxassert(radius > 0);
	if (_Size == 0 || radius <= 0)
		return;
	// The maps are still laid out around _X and _Y, even when the caller placed the disc from the
	// new position.
	const sint64 originX = blockOrigin(_X);
	const sint64 originY = blockOrigin(_Y);
	const sint64 s2 = 2 * sint64(_Size);
	// The offsets inside both the disc's square and the buffer: the loops never leave either.
	const sint64 iFirst = std::max<sint64>(1 - sint64(radius), originX - x);
	const sint64 iLast = std::min<sint64>(sint64(radius) - 1, originX + s2 - 1 - x);
	const sint64 jFirst = std::max<sint64>(1 - sint64(radius), originY - y);
	const sint64 jLast = std::min<sint64>(sint64(radius) - 1, originY + s2 - 1 - y);
	float* next = _Maps[(_CurrMap + 1) % 3].data();
	const float fr = float(radius);
	for (sint64 i = iFirst; i <= iLast; ++i)
	{
		const sint64 bx = sint64(x) + i - originX;
		for (sint64 j = jFirst; j <= jLast; ++j)
		{
			const sint64 by = sint64(y) + j - originY;
			const float d = (fr - std::sqrt(float(i * i + j * j))) / fr;
			next[bx + by * s2] = d < fr ? intensity * std::cos(d * Pi * 0.5f) : 0.f;
		}
	}
}

namespace
{

// trunc toward zero, kept inside the 32-bit range.
sint32 truncCell(float v)
{
	// The bounds are the largest floats inside the 32-bit range; converting anything beyond them
	// is undefined. NaN fails both comparisons and ends at the negative limit.
	if (!(v > -2147483520.f && v < 2147483520.f))
		return v > 0.f ? 0x7fffff80 : -0x7fffff80;
	return sint32(v);
}

} // namespace

// The position is in world units and is scaled to cells, but the radius is already in cells and is
// only truncated. Below 1 it becomes 0, which the cell version refuses.
void CWaterHeightMap::perturbate(const CVector2f& pos, float strength, float radius)
{
	const float inv = 1.f / _UnitSize;
	perturbate(truncCell(pos.x * inv), truncCell(pos.y * inv), truncCell(radius), strength);
}

void CWaterHeightMap::perturbateCell(const CVector2f& pos, float strength)
{
	if (_Size == 0)
		return;
	const float inv = 1.f / _UnitSize;
	const sint64 gx = truncCell(pos.x * inv);
	const sint64 gy = truncCell(pos.y * inv);
	const sint64 bx = gx - blockOrigin(_X);
	const sint64 by = gy - blockOrigin(_Y);
	const sint64 s2 = 2 * sint64(_Size);
	// Cells outside the doubled map are ignored, while those inside it but outside the window are
	// still written.
	if (bx < 0 || bx >= s2 || by < 0 || by >= s2)
		return;
	_Maps[(_CurrMap + 1) % 3][size_t(bx + by * s2)] = strength;
}

// At t = 0 this is the previous map and at t = 1 the current one. Rotating the maps at the end of
// a step turns current into previous, so the shown height goes on without a jump. The cell is not
// checked, so callers must keep it inside the map.
float CWaterHeightMap::blendedHeight(sint32 gx, sint32 gy, float t) const
{
	const sint64 s2 = 2 * sint64(_Size);
	const size_t i = size_t((sint64(gx) - blockOrigin(_X)) + (sint64(gy) - blockOrigin(_Y)) * s2);
	return t * _Maps[_CurrMap][i] + (1.f - t) * _Maps[(_CurrMap + 2) % 3][i];
}

float CWaterHeightMap::getHeight(const CVector2f& pos)
{
	if (_Size == 0)
		return 0.f;
	const float inv = 1.f / _UnitSize;
	const float fx = pos.x * inv;
	const float fy = pos.y * inv;
	// Rounding down keeps the fractions between 0 and 1 on the negative side too: -0.25 is cell -1
	// with a fraction of 0.75.
	const float flx = std::floor(fx);
	const float fly = std::floor(fy);
	if (!(flx > -2147483520.f && flx < 2147483520.f && fly > -2147483520.f && fly < 2147483520.f))
		return 0.f;
	const sint32 gx = sint32(flx);
	const sint32 gy = sint32(fly);
	const sint64 dxCell = sint64(gx) - _X;
	const sint64 dyCell = sint64(gy) - _Y;
	// Blending also needs the next cell both ways, so the last column and row are left out: with a
	// size of 64 and _X at 10, cells 10 to 72 are accepted. Elsewhere the water is flat.
	if (dxCell < 0 || dxCell > sint64(_Size) - 2 || dyCell < 0 || dyCell > sint64(_Size) - 2)
		return 0.f;
	const float dx = fx - flx;
	const float dy = fy - fly;
	// A duration of zero would otherwise divide zero by zero.
	const float t = _PropagationTime == 0.f ? 0.f : _PropagationProgress / _PropagationTime;
	const float h00 = blendedHeight(gx, gy, t);
	const float h10 = blendedHeight(gx + 1, gy, t);
	const float h11 = blendedHeight(gx + 1, gy + 1, t);
	const float h01 = blendedHeight(gx, gy + 1, t);
	// Bilinear blend of the four corners: halfway along x with dy = 0, it is the mean of h00 and
	// h10.
	return (1.f - dx) * ((1.f - dy) * h00 + dy * h01) + dx * ((1.f - dy) * h10 + dy * h11);
}

// Takes coordinates inside the map, not world cells, and cuts the rectangle to the map's bounds.
void CWaterHeightMap::clearArea(uint map, sint32 x, sint32 y, sint32 width, sint32 height)
{
	vxassert(_Size > 1);
	vxassert(width >= 0);
	vxassert(height >= 0);
	if (_Size <= 1 || width <= 0 || height <= 0 || map >= 3)
		return;
	const sint64 s2 = 2 * sint64(_Size);
	sint64 x0 = x, y0 = y, x1 = sint64(x) + width, y1 = sint64(y) + height;
	x0 = std::max<sint64>(x0, 0);
	y0 = std::max<sint64>(y0, 0);
	x1 = std::min(x1, s2);
	y1 = std::min(y1, s2);
	if (x1 <= x0 || y1 <= y0)
		return;
	float* m = _Maps[map].data();
	for (sint64 r = y0; r < y1; ++r)
		std::fill(m + r * s2 + x0, m + r * s2 + x1, 0.f);
}

// Moves a rectangle within one map, so source and destination may overlap.
void CWaterHeightMap::makeCpy(uint map, uint32 dX, uint32 dY, uint32 sX, uint32 sY, uint32 width, uint32 height)
{
	const uint64 s2 = 2 * uint64(_Size);
	vxassert(dX <= (2 * _Size));
	vxassert(dY <= (2 * _Size));
	vxassert(sX <= (2 * _Size));
	vxassert(sY <= (2 * _Size));
	vxassert(dX + width <= 2 * _Size);
	vxassert(sX + width <= 2 * _Size);
	vxassert(dY + height <= 2 * _Size);
	vxassert(sY + height <= 2 * _Size);
	if (width == 0 || height == 0 || map >= 3)
		return;
	if (uint64(dX) + width > s2 || uint64(sX) + width > s2 || uint64(dY) + height > s2 || uint64(sY) + height > s2)
		return;
	float* m = _Maps[map].data();
	auto copyRow = [&](uint32 r)
	{ std::memmove(m + (dY + r) * s2 + dX, m + (sY + r) * s2 + sX, width * sizeof(float)); };
	// When rows move to higher numbers the last is copied first. Moving down by one from the top
	// would overwrite row 1 before it was read. Overlap within a row is left to memmove.
	if (sY < dY)
		for (uint32 r = height; r-- > 0;)
			copyRow(r);
	else
		for (uint32 r = 0; r < height; ++r)
			copyRow(r);
}

// Brings the window to the requested position, keeping the heights that both windows share and
// flattening the cells that enter. All three maps are treated alike, since the next step reads
// both the current and the previous one.
void CWaterHeightMap::updateUserPos()
{
	vxassert(_Size != 0);
	if (_Size == 0)
		return;
	if (_NewX == _X && _NewY == _Y)
		return;
	const sint64 s = sint64(_Size);
	const sint64 ddx = sint64(_NewX) - _X;
	const sint64 ddy = sint64(_NewY) - _Y;
	const sint64 newOriginX = blockOrigin(_NewX);
	const sint64 newOriginY = blockOrigin(_NewY);
	if (std::abs(ddx) >= s || std::abs(ddy) >= s)
	{
		// The whole new window starts flat: nothing of the old surface is near enough to keep.
		for (uint m = 0; m < 3; ++m)
			clearArea(m, sint32(_NewX - newOriginX), sint32(_NewY - newOriginY), sint32(s), sint32(s));
		_X = _NewX;
		_Y = _NewY;
		return;
	}
	const sint64 oldOriginX = blockOrigin(_X);
	const sint64 oldOriginY = blockOrigin(_Y);
	// Within the same block a world cell keeps its place in the map and nothing has to move. In
	// another block the shared part is copied to its new place. With a size of 64 and _X going
	// from 60 to 70, cells 70 to 123 move from column 70 to column 6.
	if (oldOriginX != newOriginX || oldOriginY != newOriginY)
	{
		const sint64 ox0 = std::max(_X, _NewX), oy0 = std::max(_Y, _NewY);
		const sint64 ox1 = std::min(_X, _NewX) + s, oy1 = std::min(_Y, _NewY) + s;
		if (ox1 > ox0 && oy1 > oy0)
			for (uint m = 0; m < 3; ++m)
				makeCpy(m, uint32(ox0 - newOriginX), uint32(oy0 - newOriginY), uint32(ox0 - oldOriginX),
				        uint32(oy0 - oldOriginY), uint32(ox1 - ox0), uint32(oy1 - oy0));
	}
	// The cells that enter the window, in the new block's coordinates.
	const sint32 wx = sint32(_NewX - newOriginX);
	const sint32 wy = sint32(_NewY - newOriginY);
	for (uint m = 0; m < 3; ++m)
	{
		// Moving right opens a strip on the right and moving left one on the left. In the move
		// from 60 to 70 the strip is 10 wide and starts at column 60 + 64 - 64 = 60.
		if (ddx > 0)
			clearArea(m, sint32(sint64(_X) + s - newOriginX), wy, sint32(ddx), sint32(s));
		else if (ddx < 0)
			clearArea(m, wx, wy, sint32(-ddx), sint32(s));
		if (ddy > 0)
			clearArea(m, wx, sint32(sint64(_Y) + s - newOriginY), sint32(s), sint32(ddy));
		else if (ddy < 0)
			clearArea(m, wx, wy, sint32(s), sint32(-ddy));
	}
	_X = _NewX;
	_Y = _NewY;
}

void CWaterHeightMap::serial(IStream& f, uint64* bankCells)
{
	f.xmlPushBegin("WaterHeightMap");
	f.xmlSetAttrib("NAME");
	f.serial(Name);
	f.xmlPushEnd();
	uint32 ver = f.serialVersion(0);
	if (f.isReading() && ver > 0)
		throw ENewerStream(f, ver, 0);
	// Read into a local, so that _Size changes only through setSize, together with the maps.
	uint32 size = _Size;
	f.xmlSerial(size, "SIZE");
	if (f.isReading())
	{
		// Refused before the maps are allocated.
		if (!isValidSize(size))
			throw EInvalidDataStream(f, "CWaterHeightMap: bad grid size");
		// The caller passes one running total to every map of a bank, so many maps of valid size
		// cannot together exceed the limit. A null pointer skips this check.
		if (bankCells)
		{
			*bankCells += cellsOf(size);
			if (*bankCells > MaxBankCells)
				throw EInvalidDataStream(f, "CWaterHeightMap: the bank's maps are too large");
		}
		setSize(size);
	}
	auto number = [&](float& value, const char* tag, const char* what)
	{
		f.xmlSerial(value, tag);
		// A NaN or an infinity here would spread through the heights at each step.
		if (f.isReading() && !std::isfinite(value))
			throw EInvalidDataStream(f, std::string("CWaterHeightMap: bad ") + what + " (not a finite number)");
	};
	number(_Damping, "DAMPING", "damping");
	number(_FilterWeight, "FILTER_WEIGHT", "filter weight");
	number(_UnitSize, "WATER_UNIT_SIZE", "unit size");
	f.xmlSerial(_WavesEnabled, "WavesEnabled");
	// The wave settings and the propagation time are in the stream only when waves are enabled;
	// otherwise the members keep the values they had.
	if (_WavesEnabled)
	{
		f.xmlPush("WavesParams");
		number(_WaveIntensity, "WAVE_INTENSITY", "wave intensity");
		number(_WavePeriod, "WAVE_PERIOD", "wave period");
		f.xmlSerial(_WaveImpulsionRadius, "WAVE_IMPULSION_RADIUS");
		// The waves disturb discs of that radius.
		if (f.isReading() && _WaveImpulsionRadius == 0)
			throw EInvalidDataStream(f, "CWaterHeightMap: waves without a radius");
		f.xmlSerial(_BorderWaves, "BORDER_WAVES");
		number(_PropagationTime, "PROPAGATION_TIME", "propagation time");
		f.xmlPop();
	}
	f.xmlPop();
}

} // namespace VX3D
