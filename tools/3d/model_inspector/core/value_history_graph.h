// A small graph of the recent history of one value, drawn over the 3D view: one sample per pixel
// column, with the peak and the mean of the samples held.
#ifndef VX_MI_VALUE_HISTORY_GRAPH_H
#define VX_MI_VALUE_HISTORY_GRAPH_H

#include <deque>

#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{
class IDriver;
}

namespace VXMI
{

class CValueHistoryGraph
{
public:
	// Lower-left corner and size in window pixels; Width is also the number of samples kept.
	float X = 0.f, Y = 0.f;
	float Width = 100.f, Height = 50.f;
	VXMISC::CRGBA BackColor = VXMISC::CRGBA(0, 0, 128, 128);
	// The value drawn at full height.
	float MaxValue = 1.f;
	// The largest sample seen by the last draw.
	float Peak = 0.f;
	bool LineMode = false;
	float PrevY = 0.f;
	std::deque<float> Values;
	// Length of a time slot and start of the current one, in milliseconds.
	VXMISC::sint64 TimeStep = 100;
	VXMISC::sint64 SlotStart = 0;

	// One sample, negative values as 0; the oldest go beyond Width.
	void pushValue(float value);
	// Adds to the sample of the current time slot, opening a slot per step elapsed.
	void addToCurrentSlot(float value);
	// The same at a given time, in milliseconds.
	void addToCurrentSlotAt(float value, VXMISC::sint64 nowMs);
	// With the viewer's driver; nothing without one.
	void draw();
	void draw(VX3D::IDriver& driver);

private:
	bool _SlotStarted = false;
};

} // namespace VXMI

#endif
