/*
 * Keeps a float curve over dates from 0 to 1 as control points sorted by date, and bakes it into a
 * table of evenly spaced samples with their minimum and maximum. Each edit takes the same path:
 * change the points or settings, sort again if a date may have moved, then let updateSamples()
 * refill the table through getValue(). Reading from a stream joins that path once the data has
 * been checked. registerFloatSchemes() is separate and registers the float scheme classes by name.
 */
#include "vyx/3d/ps_float.h"

#include <algorithm>
#include <cmath>

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Curve

void CPSFloatCurveFunctor::addCtrlPoint(const CCtrlPoint& ctrlPoint)
{
	_CtrlPoints.push_back(ctrlPoint);
	// The new point was added last and the sort is stable, so it stays behind older points of the
	// same date. With (0.5, 1) and then (0.5, 3), getValue(0.5) gives 3.
	sortCtrlPoints();
	updateSamples();
}

void CPSFloatCurveFunctor::setCtrlPoint(uint32 index, const CCtrlPoint& ctrlPoint)
{
	vxassert(ctrlPoint.Date >= 0 && ctrlPoint.Date <= 1);
	vxassert(index < _CtrlPoints.size());
	if (index >= _CtrlPoints.size())
		return;
	_CtrlPoints[index] = ctrlPoint;
	sortCtrlPoints();
	updateSamples();
}

void CPSFloatCurveFunctor::removeCtrlPoint(uint32 index)
{
	vxassert(_CtrlPoints.size() > 1);
	vxassert(index < _CtrlPoints.size());
	if (index >= _CtrlPoints.size())
		return;
	// Erasing keeps the rest in order, so only the samples need rebuilding.
	_CtrlPoints.erase(_CtrlPoints.begin() + index);
	updateSamples();
}

void CPSFloatCurveFunctor::setNumSamples(uint32 numSamples)
{
	vxassert(numSamples > 0);
	vxassert(numSamples <= MaxSamples);
	_NumSamples = std::min(numSamples, MaxSamples);
	updateSamples();
}

void CPSFloatCurveFunctor::setSmoothing(bool smoothing)
{
	_Smoothing = smoothing;
	updateSamples();
}

void CPSFloatCurveFunctor::sortCtrlPoints()
{
	// A NaN date would break the order the sort relies on: it sorts first.
	std::stable_sort(_CtrlPoints.begin(), _CtrlPoints.end(),
	                 [](const CCtrlPoint& a, const CCtrlPoint& b)
	                 {
		                 const bool an = std::isnan(a.Date), bn = std::isnan(b.Date);
		                 if (an || bn)
			                 return an && !bn;
		                 return a.Date < b.Date;
	                 });
}

// Slope between the two neighbours of point i, or one-sided at either end, so at least two points
// are needed. For values 0, 1, 4 at dates 0, 0.5, 1 the middle slope is 4 and the first is 2.
float CPSFloatCurveFunctor::getTangent(uint32 i) const
{
	const uint32 n = uint32(_CtrlPoints.size());
	const uint32 lo = i == 0 ? 0 : i == n - 1 ? n - 2 : i - 1;
	const uint32 hi = i == 0 ? 1 : i == n - 1 ? n - 1 : i + 1;
	const CCtrlPoint &a = _CtrlPoints[lo], &b = _CtrlPoints[hi];
	return float((double(b.Value) - double(a.Value)) / (double(b.Date) - double(a.Date)));
}

float CPSFloatCurveFunctor::getValue(float date) const
{
	if (_CtrlPoints.empty())
		return 0.f;
	if (date < 0.f)
		date = 0.f;
	else if (date > 1.f)
		date = 1.f;
	// The first point past the date (the points are sorted).
	const auto next = std::upper_bound(_CtrlPoints.begin(), _CtrlPoints.end(), date,
	                                   [](float d, const CCtrlPoint& p) { return d < p.Date; });
	// Outside the span of the points the curve is flat: it holds the first or the last value.
	if (next == _CtrlPoints.begin())
		return next->Value;
	if (next == _CtrlPoints.end())
		return _CtrlPoints.back().Value;
	const auto prev = next - 1;
	// Here prev->Date <= date < next->Date, so the divisor is above zero even when other points
	// share a date. Between (0.2, 1) and (0.6, 3), date 0.3 gives t = 0.25 and a linear value of
	// 1.5.
	const float t = (date - prev->Date) / (next->Date - prev->Date);
	if (!_Smoothing)
		return t * next->Value + (1.f - t) * prev->Value;
	// Tangents are slopes per unit of date, while the cubic runs over t from 0 to 1, hence the
	// scaling by the span.
	const float span = next->Date - prev->Date;
	const uint32 ip = uint32(prev - _CtrlPoints.begin());
	const float m0 = getTangent(ip) * span;
	const float m1 = getTangent(ip + 1) * span;
	const float t2 = t * t;
	const float t3 = t2 * t;
	const float h00 = 2.f * t3 - 3.f * t2 + 1.f;
	const float h01 = -2.f * t3 + 3.f * t2;
	const float h10 = t3 - 2.f * t2 + t;
	const float h11 = t3 - t2;
	return h00 * prev->Value + h01 * next->Value + h10 * m0 + h11 * m1;
}

void CPSFloatCurveFunctor::updateSamples()
{
	// The dates are running float sums of the step, as the editor has always sampled them.
	const float step = 1.f / float(_NumSamples);
	// One entry more than the number of steps, so that both ends are sampled: 4 steps give 5
	// entries, at 0, 0.25, 0.5, 0.75 and 1.
	_SampleTab.resize(size_t(_NumSamples) + 1);
	float date = 0.f;
	for (float& v : _SampleTab)
	{
		v = getValue(date);
		date += step;
	}
	_MinValue = _MaxValue = _SampleTab[0];
	for (float v : _SampleTab)
	{
		_MinValue = std::min(_MinValue, v);
		_MaxValue = std::max(_MaxValue, v);
	}
}

void CPSFloatCurveFunctor::serial(IStream& f)
{
	f.serialVersion(1);
	if (!f.isReading())
	{
		f.serial(_NumSamples, _Smoothing);
		f.serialCont(_CtrlPoints);
		return;
	}
	// Read into locals first, so that a rejected stream leaves the curve as it was.
	uint32 numSamples = 0;
	bool smoothing = true;
	std::vector<CCtrlPoint> points;
	f.serial(numSamples, smoothing);
	if (numSamples > MaxSamples)
		throw EInvalidDataStream(f, "particle curve with too many samples");
	f.serialCont(points);
	// Written as a negated range test so that a NaN date is refused too.
	for (const CCtrlPoint& p : points)
		if (!(p.Date >= 0.f && p.Date <= 1.f))
			throw EInvalidDataStream(f, "particle curve point outside [0, 1]");
	_NumSamples = numSamples;
	_Smoothing = smoothing;
	_CtrlPoints.swap(points);
	sortCtrlPoints();
	updateSamples();
}

// ---------------------------------------------------------------------------------------------
// Registration

void registerFloatSchemes()
{
	using PSSchemeDetail::registerScheme;
	registerScheme<CPSFloatBlender>("CPSFloatBlender");
	registerScheme<CPSFloatGradient>("CPSFloatGradient");
	registerScheme<CPSFloatMemory>("CPSFloatMemory");
	registerScheme<CPSFloatBinOp>("CPSFloatBinOp");
	registerScheme<CPSFloatCurve>("CPSFloatCurve");
}

} // namespace VX3D
