// The blend preview of an animation slot: how the slot's weight rises or falls over a window of
// time, drawn into a rectangle of its dialog.
#ifndef VX_MI_SLOT_BLEND_DRAWER_H
#define VX_MI_SLOT_BLEND_DRAWER_H

#include "ui/framework.h"

namespace VXMI
{

class CSlotBlendDrawer
{
public:
	// (u, v) in [0, 1] of rect: u from the left edge, v from the top edge.
	static CPoint pointAt(const RECT& rect, float u, float v);
	static CRect rectAt(const RECT& rect, float u, float v, float width, float height);
	// The weights and smoothness in [0, 1]; the blend frames and the view in frames.
	void draw(const RECT& rect, CDC* dc, float startWeight, float endWeight, int startBlendFrame, int endBlendFrame,
	          float smoothness, float viewStart, float viewEnd, bool hasAnimation) const;
};

} // namespace VXMI

#endif
