/*
 * Expands a short table of key values into a ramp with nbStages samples per pair of neighbouring
 * keys, closed by the last key itself. Numbers and plane bases share sampleGradient, which also
 * finds the lowest and highest key. Colours have a fixed-point path, chosen at run time by
 * MMXAvailable, and report the first key as both minimum and maximum.
 */
#include "vyx/3d/ps_attrib_maker_template.h"

#include <atomic>

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Where a segment starts: its first blend. A number starts on its key itself: a blend next to an
// infinite or NaN key would give NaN, and one of a zero key its sign of zero lost.
template <class T> T segmentStart(const T& a, const T& b)
{
	return blendValues(a, b, 0.f);
}
float segmentStart(float a, float)
{
	return a;
}

template <class T>
void sampleGradient(const T* valueTab, uint32 numValues, uint32 nbStages, std::vector<T>& grad, T& minValue,
                    T& maxValue)
{
	// Three keys with 4 stages give 2 * 4 + 1 = 9 entries. At least one key and one stage are
	// required, since the loops below write exactly this many values only then.
	grad.resize(size_t(numValues - 1) * nbStages + 1);
	const float step = 1.f / float(nbStages);
	T* dest = grad.data();
	for (uint32 i = 0; i + 1 < numValues; ++i)
	{
		*dest++ = segmentStart(valueTab[i], valueTab[i + 1]);
		// Accumulated by addition rather than computed as j * step, so changing this can alter the
		// last bits of the samples.
		float alpha = step;
		for (uint32 j = 1; j < nbStages; ++j)
		{
			*dest++ = blendValues(valueTab[i], valueTab[i + 1], alpha);
			alpha += step;
		}
	}
	*dest = valueTab[numValues - 1];
	minValue = maxValue = valueTab[0];
	for (uint32 k = 1; k < numValues; ++k)
	{
		if (psValueLess(valueTab[k], minValue))
			minValue = valueTab[k];
		if (psValueLess(maxValue, valueTab[k]))
			maxValue = valueTab[k];
	}
}

sint16 saturate16(int v)
{
	return sint16(std::clamp(v, -32768, 32767));
}

} // namespace

void computeGradient(const float* valueTab, uint32 numValues, uint32 nbStages, std::vector<float>& grad,
                     float& minValue, float& maxValue)
{
	sampleGradient(valueTab, numValues, nbStages, grad, minValue, maxValue);
}

void computeGradient(const sint32* valueTab, uint32 numValues, uint32 nbStages, std::vector<sint32>& grad,
                     sint32& minValue, sint32& maxValue)
{
	sampleGradient(valueTab, numValues, nbStages, grad, minValue, maxValue);
}

void computeGradient(const uint32* valueTab, uint32 numValues, uint32 nbStages, std::vector<uint32>& grad,
                     uint32& minValue, uint32& maxValue)
{
	sampleGradient(valueTab, numValues, nbStages, grad, minValue, maxValue);
}

void computeGradient(const CPlaneBasis* valueTab, uint32 numValues, uint32 nbStages, std::vector<CPlaneBasis>& grad,
                     CPlaneBasis& minValue, CPlaneBasis& maxValue)
{
	sampleGradient(valueTab, numValues, nbStages, grad, minValue, maxValue);
}

void computeGradient(const CRGBA* valueTab, uint32 numValues, uint32 nbStages, std::vector<CRGBA>& grad,
                     CRGBA& minValue, CRGBA& maxValue)
{
	vxassert(numValues > 1);
	vxassert(nbStages > 0);
	if (!valueTab || numValues < 2 || nbStages == 0)
		return;
	if (!MMXAvailable.load(std::memory_order_relaxed))
	{
		sampleGradient(valueTab, numValues, nbStages, grad, minValue, maxValue);
		// Replaces the ordered result of sampleGradient, so both colour paths report the same
		// bounds.
		minValue = maxValue = valueTab[0];
		return;
	}
	grad.resize(size_t(numValues - 1) * nbStages + 1);
	// Keys are scaled by 128 but steps by 127. From 0 to 255 in 4 stages, d is trunc(255 * 31.75)
	// = 8096, and the samples are 0, 63, 126 and 189; the exact 255 comes from the last key.
	const double scale = double(1.f / float(nbStages)) * 127.0;
	CRGBA* dest = grad.data();
	for (uint32 i = 0; i + 1 < numValues; ++i)
	{
		const uint8 a[4] = {valueTab[i].R, valueTab[i].G, valueTab[i].B, valueTab[i].A};
		const uint8 b[4] = {valueTab[i + 1].R, valueTab[i + 1].G, valueTab[i + 1].B, valueTab[i + 1].A};
		sint16 d[4], r[4];
		for (int c = 0; c < 4; ++c)
		{
			d[c] = sint16(std::trunc((int(b[c]) - int(a[c])) * scale));
			// The largest value, 255 * 128 = 32640, still fits in 16 signed bits.
			r[c] = sint16(a[c] * 128);
		}
		for (uint32 j = 0; j < nbStages; ++j)
		{
			uint8 out[4];
			for (int c = 0; c < 4; ++c)
			{
				out[c] = uint8(std::clamp(r[c] >> 7, 0, 255));
				r[c] = saturate16(r[c] + d[c]);
			}
			*dest++ = CRGBA(out[0], out[1], out[2], out[3]);
		}
	}
	*dest = valueTab[numValues - 1];
	minValue = maxValue = valueTab[0];
}

} // namespace VX3D
