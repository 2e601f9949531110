#include "vyx/misc/noise.h"

#include <algorithm>
#include <cmath>

#include "vyx/misc/crt_rand.h"
#include "vyx/misc/stream.h"

namespace VXMISC
{

namespace
{

CNoiseGrid buildGrid()
{
	CNoiseGrid g;
	CCrtRandom rnd(0);
	for (uint32 i = 0; i < CNoiseGrid::Size * CNoiseGrid::Size * CNoiseGrid::Size; ++i)
		g.Table[i] = uint8((rnd.next() >> 5) & 0xFF);
	float sum = 0.f;
	for (uint32 i = 0; i < 3; ++i)
	{
		g.OctaveWeights[i] = 1.f / float(1 << i);
		sum += g.OctaveWeights[i];
	}
	for (uint32 i = 0; i < 3; ++i)
		g.OctaveWeights[i] /= sum;
	for (uint32 i = 0; i < 3; ++i)
	{
		float x = float(rnd.next() / 32767.0 * 32);
		float y = float(rnd.next() / 32767.0 * 32);
		float z = float(rnd.next() / 32767.0 * 32);
		g.OctaveOffsets[i] = CVector(x, y, z);
	}
	g.OctaveOffsets[0] = CVector(0, 0, 0);
	return g;
}

// The cell index (wrapped into 0..31) and the fraction of one coordinate, for any float:
// huge values have no fraction, non-finite ones read as 0.
void split(float v, sint32& cell, float& frac)
{
	if (!std::isfinite(v))
	{
		cell = 0;
		frac = 0.f;
		return;
	}
	float f = std::floor(v);
	frac = v - f;
	double w = std::fmod(double(f), 32.0);
	if (w < 0)
		w += 32.0;
	cell = sint32(w) & 31;
}

float easeCurve(float t)
{
	return 3.f * t * t - 2.f * t * t * t;
}

} // namespace

const CNoiseGrid& CNoiseGrid::get()
{
	static const CNoiseGrid grid = buildGrid();
	return grid;
}

float CNoiseGrid::smooth(const CVector& p) const
{
	sint32 ix, iy, iz;
	float fx, fy, fz;
	split(p.x, ix, fx);
	split(p.y, iy, fy);
	split(p.z, iz, fz);
	fx = easeCurve(fx);
	fy = easeCurve(fy);
	fz = easeCurve(fz);
	float sum = 0.f;
	for (sint32 dz = 0; dz < 2; ++dz)
	{
		float wz = dz ? fz : 1.f - fz;
		for (sint32 dy = 0; dy < 2; ++dy)
		{
			float wy = dy ? fy : 1.f - fy;
			for (sint32 dx = 0; dx < 2; ++dx)
			{
				float wx = dx ? fx : 1.f - fx;
				sum += float(cell(ix + dx, iy + dy, iz + dz)) * wx * wy * wz;
			}
		}
	}
	return sum * 0.003921569f;
}

float CNoiseGrid::noise(const CVector& p) const
{
	return OctaveWeights[0] * smooth(p) + OctaveWeights[1] * smooth(p * 2.f + OctaveOffsets[1]) +
	       OctaveWeights[2] * smooth(p * 4.f + OctaveOffsets[2]);
}

float CNoiseGrid::cellValue(const CVector& p) const
{
	sint32 ix, iy, iz;
	float f;
	split(p.x, ix, f);
	split(p.y, iy, f);
	split(p.z, iz, f);
	return float(cell(ix, iy, iz)) / 255.f;
}

float CNoiseValue::eval(const CVector& pos) const
{
	return AbsValue + RandValue * CNoiseGrid::get().noise(pos * Frequency);
}

float CNoiseValue::evalRandom(const CVector& pos) const
{
	return AbsValue + RandValue * CNoiseGrid::get().cellValue(pos * Frequency);
}

void CNoiseValue::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(AbsValue);
	f.serial(RandValue);
	f.serial(Frequency);
}

void CColorNoiseGradient::eval(const CVector& pos, CRGBAF& out) const
{
	size_t n = Gradients.size();
	if (n == 0)
		return;
	if (n == 1)
	{
		out = Gradients[0];
		return;
	}
	float last = float(n - 1);
	float f = NoiseValue.eval(pos) * last;
	if (!(f >= 0.f)) // also a NaN
		f = 0.f;
	if (f > last)
		f = last;
	size_t i = size_t(std::floor(f));
	if (i > n - 2)
		i = n - 2;
	float t = f - float(i);
	if (t < 0.f)
		t = 0.f;
	if (t > 1.f)
		t = 1.f;
	out = Gradients[i] * (1.f - t) + Gradients[i + 1] * t;
}

void CColorNoiseGradient::serial(IStream& f)
{
	f.serialVersion(0);
	NoiseValue.serial(f);
	f.serialCont(Gradients);
}

namespace
{
// The start and length of the span between two coordinates, in either order.
void setSpan(sint32 a, sint32 b, sint32& start, sint32& length)
{
	start = a < b ? a : b;
	length = a < b ? b - a : a - b;
}
} // namespace

void CIntRect::set(sint32 x0, sint32 y0, sint32 x1, sint32 y1)
{
	setSpan(x0, x1, X, Width);
	setSpan(y0, y1, Y, Height);
}

void CIntRect::extend(sint32 x, sint32 y)
{
	if (x < X)
	{
		Width += X - x;
		X = x;
	}
	else if (x >= X + Width)
		Width = x - X + 1;
	if (y < Y)
	{
		Height += Y - y;
		Y = y;
	}
	else if (y >= Y + Height)
		Height = y - Y + 1;
}

namespace
{
// floor converted to int32, saturating (a huge or non-finite coordinate must not overflow).
sint32 floorToInt(double v)
{
	if (!(v == v))
		return 0;
	double f = std::floor(v);
	if (f <= -2147483648.0)
		return sint32(-2147483647 - 1);
	if (f >= 2147483647.0)
		return 2147483647;
	return sint32(f);
}

bool stepAxis(sint32& c, bool forward, sint32 end)
{
	if (forward)
	{
		if (c == 2147483647)
			return false;
		++c;
		return c <= end;
	}
	if (c == -2147483647 - 1)
		return false;
	--c;
	return c >= end;
}

// The part of the segment at which the walk leaves cell c along one axis, as nextCell reckons it:
// never decreasing along the walk.
float leaveAt(sint32 c, float start, float delta)
{
	return delta > 0.f ? (float(c) + 1.f - start) / delta : (float(c) - start) / delta;
}

// The first cell from c on, along the axis's direction, that the walk leaves later than t (at t or
// later when atOrAfter); false when the axis has none in the int range.
bool firstLeavingAfter(float start, float delta, float t, bool atOrAfter, sint32& c)
{
	const sint64 dirStep = delta > 0.f ? 1 : -1;
	const sint64 maxK = dirStep > 0 ? sint64(2147483647) - c : sint64(c) + 2147483648LL;
	auto after = [&](sint64 k)
	{
		const float at = leaveAt(sint32(c + dirStep * k), start, delta);
		return atOrAfter ? at >= t : at > t;
	};
	if (!after(maxK))
		return false;
	// after() never turns false again: the smallest k where it holds, by doubling then halving.
	sint64 lo = 0, hi = 1;
	if (!after(0))
	{
		while (hi < maxK && !after(hi))
		{
			lo = hi;
			hi = std::min(maxK, hi * 2);
		}
		while (hi - lo > 1)
		{
			const sint64 mid = lo + (hi - lo) / 2;
			(after(mid) ? hi : lo) = mid;
		}
		c = sint32(c + dirStep * hi);
	}
	return true;
}

// The walk's cell once coordinate a has stepped on to target (b the other coordinate). Each step
// of a waits for the steps of b that leave their cell first; a tie steps y.
bool stepTo(float startA, float deltaA, sint32& a, sint32 target, float startB, float deltaB, sint32& b, bool aIsX)
{
	const float t = leaveAt(target - (deltaA > 0.f ? 1 : -1), startA, deltaA);
	if (!(t <= 1.f))
		return false;
	if (!firstLeavingAfter(startB, deltaB, t, !aIsX, b))
		return false;
	a = target;
	return true;
}

bool finite(const CVector2f& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

void CGridTraversal::firstCell(const CVector2f& start, sint32& x, sint32& y)
{
	x = floorToInt(start.x);
	y = floorToInt(start.y);
}

bool CGridTraversal::nextCell(const CVector2f& start, const CVector2f& delta, sint32& x, sint32& y)
{
	if (delta.x != 0.f && delta.y != 0.f)
	{
		const float tx = leaveAt(x, start.x, delta.x);
		const float ty = leaveAt(y, start.y, delta.y);
		if (tx < ty)
		{
			if (!(tx <= 1.f))
				return false;
			x += delta.x > 0.f ? 1 : -1;
		}
		else
		{
			if (!(ty <= 1.f))
				return false;
			y += delta.y > 0.f ? 1 : -1;
		}
		return true;
	}
	// One axis only: the cell moves, then is compared with the segment's last cell.
	if (delta.x != 0.f)
		return stepAxis(x, delta.x > 0.f, floorToInt(double(start.x) + double(delta.x)));
	if (delta.y != 0.f)
		return stepAxis(y, delta.y > 0.f, floorToInt(double(start.y) + double(delta.y)));
	return false;
}

bool CGridTraversal::enterBox(const CVector2f& start, const CVector2f& delta, sint32 minX, sint32 minY, sint32 maxX,
                              sint32 maxY, sint32& x, sint32& y)
{
	if (!finite(start) || !finite(delta))
		return false;
	for (;;)
	{
		const bool inX = x >= minX && x <= maxX, inY = y >= minY && y <= maxY;
		if (inX && inY)
			return true;
		// Out on an axis that does not move toward the box: the walk never comes in.
		if (!inX && !(x < minX ? delta.x > 0.f : delta.x < 0.f))
			return false;
		if (!inY && !(y < minY ? delta.y > 0.f : delta.y < 0.f))
			return false;
		const bool alongX = !inX;
		sint32& a = alongX ? x : y;
		const sint32 target = alongX ? (x < minX ? minX : maxX) : (y < minY ? minY : maxY);
		if (delta.x != 0.f && delta.y != 0.f)
		{
			const bool reached = alongX ? stepTo(start.x, delta.x, x, target, start.y, delta.y, y, true)
			                            : stepTo(start.y, delta.y, y, target, start.x, delta.x, x, false);
			if (!reached)
				return false;
			continue;
		}
		// One axis only: it steps one cell at a time up to the segment's last cell.
		const float s = alongX ? start.x : start.y, d = alongX ? delta.x : delta.y;
		const sint32 last = floorToInt(double(s) + double(d));
		if (d > 0.f ? target > last : target < last)
			return false;
		a = target;
	}
}

} // namespace VXMISC
