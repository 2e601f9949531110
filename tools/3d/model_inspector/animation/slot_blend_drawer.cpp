/*
 * Draws a weight over time as a filled shape: a flat block at the start weight, ten slices through
 * the blend, and a flat block at the end weight. Frames become fractions of the view, clamped to
 * [0, 1], and pointAt and rectAt turn those into pixels. As v runs downwards, a weight w has its
 * top at v = 1 - w. Nothing is kept between calls; all input comes through the arguments.
 */
#include "slot_blend_drawer.h"

#include <algorithm>

#include "vyx/3d/animation_playlist.h"

namespace VXMI
{

CPoint CSlotBlendDrawer::pointAt(const RECT& rect, float u, float v)
{
	const float width = float(rect.right - rect.left), height = float(rect.bottom - rect.top);
	return CPoint(int(width * u) + rect.left, int(height * v) + rect.top);
}

CRect CSlotBlendDrawer::rectAt(const RECT& rect, float u, float v, float width, float height)
{
	const CPoint topLeft = pointAt(rect, u, v);
	const float w = float(rect.right - rect.left), h = float(rect.bottom - rect.top);
	// The far corner is computed from u + width rather than by adding a scaled width, so it
	// truncates as pointAt does and neighbouring shapes meet.
	return CRect(topLeft.x, topLeft.y, int(w * (u + width)) + rect.left, int(h * (v + height)) + rect.top);
}

void CSlotBlendDrawer::draw(const RECT& rect, CDC* dc, float startWeight, float endWeight, int startBlendFrame,
                            int endBlendFrame, float smoothness, float viewStart, float viewEnd,
                            bool hasAnimation) const
{
	const COLORREF blend = hasAnimation ? RGB(192, 43, 223) : RGB(140, 113, 142);
	const float view = viewEnd - viewStart;
	// In a view of 0 to 100, blend frames 20 and 40 give 0.2 and 0.4; frames outside the view
	// stick to its edge.
	const float x0 = std::clamp((float(startBlendFrame) - viewStart) / view, 0.f, 1.f);
	const float x1 = std::clamp((float(endBlendFrame) - viewStart) / view, 0.f, 1.f);

	CBrush background;
	background.CreateSolidBrush(::GetSysColor(COLOR_SCROLLBAR));
	dc->FillRect(&rect, &background);
	CBrush blendBrush(blend);
	const CRect before = rectAt(rect, 0.f, 1.f - startWeight, x0, startWeight);
	dc->FillRect(&before, &blendBrush);
	const CRect after = rectAt(rect, x1, 1.f - endWeight, 1.f - x1, endWeight);
	dc->FillRect(&after, &blendBrush);

	// Without a pen the slices get no outlines, so they read as one area.
	CPen nullPen(PS_NULL, 0, 0);
	CPen* oldPen = dc->SelectObject(&nullPen);
	CBrush* oldBrush = dc->SelectObject(&blendBrush);
	const float frames = float(endBlendFrame - startBlendFrame);
	for (int i = 0; i < 10; ++i)
	{
		const float xa = x0 + float(i) * (x1 - x0) / 10.f;
		const float xb = x0 + float(i + 1) * (x1 - x0) / 10.f;
		const float ta = float(startBlendFrame) + float(i) * frames / 10.f;
		const float tb = float(startBlendFrame) + float(i + 1) * frames / 10.f;
		const float wa = VX3D::CAnimationPlaylist::getWeightValue(startBlendFrame, endBlendFrame, ta, startWeight,
		                                                          endWeight, smoothness);
		const float wb = VX3D::CAnimationPlaylist::getWeightValue(startBlendFrame, endBlendFrame, tb, startWeight,
		                                                          endWeight, smoothness);
		// Bottom left, top left, top right, bottom right; each slice ends at the weight where the
		// next begins, so the top edge is continuous.
		const POINT slice[4] = {pointAt(rect, xa, 1.f), pointAt(rect, xa, 1.f - wa), pointAt(rect, xb, 1.f - wb),
		                        pointAt(rect, xb, 1.f)};
		dc->Polygon(slice, 4);
	}

	CPen black(PS_SOLID, 1, RGB(0, 0, 0));
	dc->SelectObject(&black);
	for (float x : {x0, x1})
	{
		dc->MoveTo(pointAt(rect, x, 0.f));
		dc->LineTo(pointAt(rect, x, 1.f));
	}
	dc->MoveTo(rect.left, rect.top);
	dc->LineTo(rect.right, rect.top);
	dc->LineTo(rect.right, rect.bottom);
	dc->LineTo(rect.left, rect.bottom);
	dc->LineTo(rect.left, rect.top);
	// The old pen and brush go back before the local ones are destroyed, since GDI objects must
	// not be deleted while selected.
	dc->SelectObject(oldPen);
	dc->SelectObject(oldBrush);
}

} // namespace VXMI
