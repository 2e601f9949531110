// Where windows open on the screen: a window with no place of its own opens beside the one it
// belongs to, clear of the others where the screen has room; the work area that keeps them, and
// the heights a menu bar and a caption take there.
#include <algorithm>
#include <optional>
#include <tuple>

#include "model_internal.h"
#include "ui/model.h"

namespace VXUI
{

namespace
{

std::optional<RECT> WorkAreaLimit;
int MenuBarHeight = 0;
int CaptionHeight = 0;
int ScreenScale = 1;

LONG overlapArea(const RECT& a, const RECT& b)
{
	const LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
	const LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
	return w > 0 && h > 0 ? w * h : 0;
}

// The side of the anchor a rectangle lies on, in the order a place is looked for: right, left,
// below, above; 4 when it covers part of the anchor's span on both axes.
int sideOf(const RECT& r, const RECT& anchor)
{
	if (r.left >= anchor.right)
		return 0;
	if (r.right <= anchor.left)
		return 1;
	if (r.top >= anchor.bottom)
		return 2;
	if (r.bottom <= anchor.top)
		return 3;
	return 4;
}

// Inside the area; one larger than it at its top left.
LONG inside(LONG v, LONG low, LONG high, LONG extent)
{
	return std::max(low, std::min(v, high - extent));
}

// The corners a window of that size may take against the others' sides, added to xs and ys.
void addCornersBeside(SIZE size, const std::vector<RECT>& others, std::vector<LONG>& xs, std::vector<LONG>& ys)
{
	for (const RECT& o : others)
	{
		xs.insert(xs.end(), {o.right, o.left - size.cx, o.left});
		ys.insert(ys.end(), {o.bottom, o.top - size.cy, o.top});
	}
}

// A caption's height: the face's, else a window manager's common one.
LONG captionHeight()
{
	Lock l = lockModel();
	return CaptionHeight > 0 ? CaptionHeight : 20;
}

// The corners that leave a piece of the others' captions in sight, added to xs and ys: beside
// their captions' ends, under them.
void addCornersBesideCaptions(SIZE size, const std::vector<RECT>& others, std::vector<LONG>& xs, std::vector<LONG>& ys)
{
	const LONG caption = captionHeight();
	for (const RECT& o : others)
	{
		xs.insert(xs.end(), {o.left + caption, o.right - caption - size.cx});
		ys.push_back(o.top + caption);
	}
}

// How many of the others' captions a window there hides: those of which it leaves no piece as long
// as the caption is tall (along the caption's middle line), so that each can still be clicked.
int captionsHidden(const RECT& r, const std::vector<RECT>& others)
{
	const LONG caption = captionHeight();
	int hidden = 0;
	for (const RECT& o : others)
	{
		const LONG line = o.top + caption / 2;
		if (line < r.top || line >= r.bottom || r.right <= o.left || o.right <= r.left)
			continue;
		const LONG before = std::max<LONG>(0, r.left - o.left), after = std::max<LONG>(0, o.right - r.right);
		hidden += std::max(before, after) < std::min<LONG>(caption, o.right - o.left) ? 1 : 0;
	}
	return hidden;
}

LONG coveredArea(const RECT& r, const std::vector<RECT>& others)
{
	LONG covered = 0;
	for (const RECT& o : others)
		covered += overlapArea(r, o);
	return covered;
}

} // namespace

POINT placeBeside(SIZE size, const RECT& anchor, const std::vector<RECT>& others, const RECT& area, bool anchorOwnsIt,
                  const std::vector<RECT>& keepClear)
{
	const LONG w = size.cx, h = size.cy;
	std::vector<LONG> xs = {anchor.right, anchor.left - w, anchor.left, anchor.right - w, area.left, area.right - w};
	std::vector<LONG> ys = {anchor.top, anchor.bottom, anchor.top - h, anchor.bottom - h, area.top, area.bottom - h};
	addCornersBeside(size, others, xs, ys);
	addCornersBeside(size, keepClear, xs, ys);
	// Where it must cover some of them, it leaves their captions (the anchor's too) in sight.
	std::vector<RECT> captioned = others;
	captioned.push_back(anchor);
	addCornersBesideCaptions(size, captioned, xs, ys);
	using CCost = std::tuple<LONG, int, LONG, LONG, LONG, LONG, int, LONG, LONG>;
	std::optional<CCost> best;
	POINT at{inside(anchor.left, area.left, area.right, w), inside(anchor.top, area.top, area.bottom, h)};
	for (LONG x0 : xs)
		for (LONG y0 : ys)
		{
			const LONG x = inside(x0, area.left, area.right, w), y = inside(y0, area.top, area.bottom, h);
			const RECT r{x, y, x + w, y + h};
			// What it covers of what it should keep clear, the captions it hides, what it covers of its
			// owner, then of the others, then of the anchor when it is not the owner (the main
			// window's view before another window's controls), then how far from the anchor it is,
			// its side, and how far along that side from the anchor's corner.
			const LONG clearCovered = coveredArea(r, keepClear);
			const LONG ownerCovered = anchorOwnsIt ? overlapArea(r, anchor) : 0;
			const LONG covered = coveredArea(r, others);
			const LONG anchorCovered = anchorOwnsIt ? 0 : overlapArea(r, anchor);
			const LONG gap = std::max<LONG>({0, anchor.left - r.right, r.left - anchor.right}) +
			                 std::max<LONG>({0, anchor.top - r.bottom, r.top - anchor.bottom});
			const int side = sideOf(r, anchor);
			const LONG along = side < 2 ? std::abs(r.top - anchor.top) : std::abs(r.left - anchor.left);
			const CCost cost{clearCovered,
			                 captionsHidden(r, captioned),
			                 ownerCovered,
			                 covered,
			                 anchorCovered,
			                 gap,
			                 side,
			                 along,
			                 std::abs(r.left - anchor.left) + std::abs(r.top - anchor.top)};
			if (!best || cost < *best)
			{
				best = cost;
				at = POINT{x, y};
			}
		}
	return at;
}

bool coversMoreThanKept(const RECT& at, const RECT& kept, const std::vector<std::pair<RECT, RECT>>& others)
{
	return std::any_of(others.begin(), others.end(),
	                   [&](const auto& other)
	                   { return overlapArea(at, other.first) > overlapArea(kept, other.second); });
}

POINT placeNear(SIZE size, POINT wanted, const std::vector<RECT>& others, const RECT& area,
                const std::vector<RECT>& keepClear, const std::vector<RECT>& frames)
{
	const LONG w = size.cx, h = size.cy;
	const POINT from{inside(wanted.x, area.left, area.right, w), inside(wanted.y, area.top, area.bottom, h)};
	std::vector<LONG> xs = {from.x, area.left, area.right - w}, ys = {from.y, area.top, area.bottom - h};
	addCornersBeside(size, others, xs, ys);
	addCornersBeside(size, keepClear, xs, ys);
	addCornersBeside(size, frames, xs, ys);
	// Where it must cover some of them, it leaves their captions in sight.
	std::vector<RECT> captioned = others;
	captioned.insert(captioned.end(), frames.begin(), frames.end());
	addCornersBesideCaptions(size, captioned, xs, ys);
	// What it covers of what it should keep clear, the captions it hides, what it covers of the
	// others, of the main windows, then how far it moves.
	std::optional<std::tuple<LONG, int, LONG, LONG, LONG>> best;
	POINT at = from;
	for (LONG x0 : xs)
		for (LONG y0 : ys)
		{
			const LONG x = inside(x0, area.left, area.right, w), y = inside(y0, area.top, area.bottom, h);
			const RECT r{x, y, x + w, y + h};
			const std::tuple<LONG, int, LONG, LONG, LONG> cost{coveredArea(r, keepClear), captionsHidden(r, captioned),
			                                                   coveredArea(r, others), coveredArea(r, frames),
			                                                   std::abs(x - from.x) + std::abs(y - from.y)};
			if (!best || cost < *best)
			{
				best = cost;
				at = POINT{x, y};
			}
		}
	return at;
}

void setKeptPlace(HWND hwnd, const RECT& kept)
{
	Lock l = lockModel();
	if (CWindow* w = find(hwnd))
		w->Kept = kept;
}

void setWorkAreaLimit(std::optional<RECT> area)
{
	Lock l = lockModel();
	WorkAreaLimit = area;
}

std::optional<RECT> workAreaLimit()
{
	Lock l = lockModel();
	return WorkAreaLimit;
}

void setMenuBarHeight(int pixels)
{
	Lock l = lockModel();
	MenuBarHeight = std::max(0, pixels);
}

void setCaptionHeight(int pixels)
{
	Lock l = lockModel();
	CaptionHeight = std::max(0, pixels);
}

void setScreenScale(int scale)
{
	Lock l = lockModel();
	ScreenScale = std::clamp(scale, 1, 8);
}

int screenScale()
{
	Lock l = lockModel();
	return ScreenScale;
}

} // namespace VXUI

int GetSystemMetrics(int index)
{
	VXUI::Lock l = VXUI::lockModel();
	return index == SM_CYMENU ? VXUI::MenuBarHeight : index == SM_CYCAPTION ? VXUI::CaptionHeight : 0;
}

// The work area the screen has; none without a screen.
BOOL SystemParametersInfoA(UINT action, UINT, void* param, UINT)
{
	RECT area{};
	if (action != SPI_GETWORKAREA || !param || !VXUI::screenWorkArea(area))
		return FALSE;
	*static_cast<RECT*>(param) = area;
	return TRUE;
}
