/*
 * Keeps a queue of samples, newest at the back, and draws it from the right edge leftwards. Values
 * added over time gather in the last sample until its time slot ends; elapsed slots then push
 * zeros, so idle time stays visible. New samples enter through pushValue, which bounds the queue,
 * and drawing recomputes the peak and mean from what is held.
 */
#include "value_history_graph.h"

#include <algorithm>

#include "vyx/3d/dru.h"
#include "vyx/3d/viewport.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/time_vx.h"

namespace VXMI
{

using namespace VXMISC;

void CValueHistoryGraph::pushValue(float value)
{
	Values.push_back(std::max(value, 0.f));
	// A Width below 1 leaves the list empty, so code that follows a push still has to test for
	// that.
	while (!Values.empty() && float(Values.size()) > Width)
		Values.pop_front();
}

void CValueHistoryGraph::addToCurrentSlot(float value)
{
	const double seconds = CTime::ticksToSeconds(CTime::getPerformanceTicks());
	addToCurrentSlotAt(value, sint64(seconds * 1000.0));
}

void CValueHistoryGraph::addToCurrentSlotAt(float value, sint64 nowMs)
{
	if (!_SlotStarted)
	{
		// The first slot starts now, not at the counter's origin.
		_SlotStarted = true;
		SlotStart = nowMs;
		if (Values.empty())
			pushValue(0.f);
	}
	if (TimeStep <= 0)
	{
		// No slot length: everything goes to the last sample.
		if (Values.empty())
			pushValue(0.f);
	}
	else
	{
		// The slots to open: while the list is empty or the current slot has ended.
		sint64 count = 0;
		// A slot includes its end. With a step of 100 and a start at 0, time 100 opens none, 200
		// opens one, and 250 opens (250 + 99) / 100 - 1 = 2 and moves the start to 200.
		if (SlotStart + TimeStep < nowMs)
			count = (nowMs - SlotStart + TimeStep - 1) / TimeStep - 1;
		if (Values.empty())
			count = std::max<sint64>(count, 1);
		// The start moves by the full count even when fewer zeros are pushed: after 36000 idle
		// slots and a Width of 100, 101 pushes already flush every old sample.
		SlotStart += count * TimeStep;
		// Only the last Width slots can stay.
		const sint64 kept = std::min<sint64>(count, sint64(std::max(Width, 0.f)) + 1);
		for (sint64 i = 0; i < kept; ++i)
			pushValue(0.f);
	}
	if (!Values.empty())
		Values.back() += value;
}

void CValueHistoryGraph::draw()
{
	if (VX3D::CVYXU::Driver)
		draw(*VX3D::CVYXU::Driver);
}

void CValueHistoryGraph::draw(VX3D::IDriver& driver)
{
	uint32 w = 0, h = 0;
	driver.getWindowSize(w, h);
	if (w == 0 || h == 0)
		return;
	const float fw = float(w), fh = float(h);
	const VX3D::CViewport viewport;
	VX3D::CDRU::drawQuad(X / fw, Y / fh, (X + Width) / fw, (Y + Height) / fh, driver, BackColor, viewport);
	// Values above MaxValue are cut at Height; a MaxValue of 0 or less cannot scale, so everything
	// is drawn at full height.
	auto heightOf = [&](float v) { return MaxValue > 0.f ? std::min(v * Height / MaxValue, Height) : Height; };
	Peak = 0.f;
	float sum = 0.f;
	const CRGBA sampleColor =
	    LineMode ? CRGBA(BackColor.R, BackColor.G, BackColor.B, 255) : CRGBA(255, 255, 255, BackColor.A);
	float x = X + Width - 1.f;
	for (auto it = Values.rbegin(); it != Values.rend(); ++it)
	{
		const float s = *it;
		const float t = heightOf(s);
		if (LineMode)
		{
			VX3D::CDRU::drawLine((x - 1.f) / fw, PrevY / fh, x / fw, (Y + t) / fh, driver, sampleColor, viewport);
			PrevY = Y + t;
		}
		else
			VX3D::CDRU::drawLine(x / fw, Y / fh, x / fw, (Y + t) / fh, driver, sampleColor, viewport);
		x -= 1.f;
		Peak = std::max(Peak, s);
		sum += s;
	}
	// Capped because 2 * 128 = 256 would wrap to 0 in a byte.
	auto twice = [](uint8 c) { return uint8(std::min(2 * int(c), 255)); };
	const CRGBA reference(twice(BackColor.R), twice(BackColor.G), twice(BackColor.B), twice(BackColor.A));
	const float peak = heightOf(Peak);
	VX3D::CDRU::drawLine(X / fw, (Y + peak) / fh, (X + Width) / fw, (Y + peak) / fh, driver, reference, viewport);
	// Without samples there is no mean to show.
	if (Values.empty())
		return;
	const float mean = heightOf(sum / float(Values.size()));
	VX3D::CDRU::drawLine(X / fw, (Y + mean) / fh, (X + Width) / fw, (Y + mean) / fh, driver, reference, viewport);
}

} // namespace VXMI
