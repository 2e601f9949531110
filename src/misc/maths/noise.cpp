#include "vyx/misc/noise.h"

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
		float tx = delta.x > 0.f ? (float(x) + 1.f - start.x) / delta.x : (float(x) - start.x) / delta.x;
		float ty = delta.y > 0.f ? (float(y) + 1.f - start.y) / delta.y : (float(y) - start.y) / delta.y;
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

} // namespace VXMISC
