// Where a window without a place opens: beside its anchor, clear of the others, inside the screen,
// at the screen sizes people have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/model.h"

using namespace VXUI;

namespace
{

bool apart(const RECT& a, const RECT& b)
{
	return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
}

bool within(const RECT& a, const RECT& area)
{
	return a.left >= area.left && a.top >= area.top && a.right <= area.right && a.bottom <= area.bottom;
}

std::string text(const RECT& r)
{
	return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
	       std::to_string(r.bottom) + ")";
}

RECT at(POINT p, SIZE s)
{
	return RECT{p.x, p.y, p.x + s.cx, p.y + s.cy};
}

} // namespace

// A window beside its owner: the first side with room, in the order right, left, below, above.
TEST(PlacementTest, BesideItsOwnerOnTheFirstSideWithRoom)
{
	const RECT screen{0, 0, 1920, 1200};
	const SIZE playback{385, 406};
	struct CCase
	{
		const char* Name;
		RECT Owner;
		RECT Expected;
	};
	const CCase cases[] = {
	    {"room on the right", {697, 437, 1222, 762}, {1222, 437, 1607, 843}},
	    {"at the right edge: left", {1395, 437, 1920, 762}, {1010, 437, 1395, 843}},
	    {"as wide as the screen: below", {0, 100, 1920, 425}, {0, 425, 385, 831}},
	    {"wide and low: above", {0, 700, 1920, 1025}, {0, 294, 385, 700}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const RECT r = at(placeBeside(playback, c.Owner, {}, screen), playback);
		EXPECT_EQ(text(r), text(c.Expected));
	}
}

// No side has room: where it covers the least of its owner, still inside the screen; a window
// larger than the screen at its top left.
TEST(PlacementTest, WhereItCoversTheLeastWhenNoSideHasRoom)
{
	const RECT screen{0, 0, 1280, 1024};
	const RECT owner{100, 100, 1180, 924};
	const SIZE size{400, 400};
	const RECT r = at(placeBeside(size, owner, {}, screen), size);
	EXPECT_TRUE(within(r, screen)) << text(r);
	// Pushed into a corner: it covers 300 x 300 of the owner, the least it can.
	EXPECT_EQ((std::min(r.right, owner.right) - std::max(r.left, owner.left)) *
	              (std::min(r.bottom, owner.bottom) - std::max(r.top, owner.top)),
	          300 * 300)
	    << text(r);
	const RECT big = at(placeBeside(SIZE{1400, 1100}, owner, {}, screen), SIZE{1400, 1100});
	EXPECT_EQ(big.left, 0);
	EXPECT_EQ(big.top, 0);
}

// A window keeps off its owner before it keeps off the others: the only side with room covers
// another window, and the side short of room by a few pixels would cover the owner's edge.
TEST(PlacementTest, ItCoversAnotherWindowBeforeItCoversItsOwner)
{
	const RECT screen{0, 0, 1280, 1024};
	const RECT frame{0, 0, 800, 700};
	const RECT owner{600, 551, 1280, 1024};
	const SIZE size{480, 554};
	const RECT r = at(placeBeside(size, owner, {frame}, screen, true), size);
	EXPECT_TRUE(within(r, screen)) << text(r);
	EXPECT_TRUE(apart(r, owner)) << text(r);
	// Beside a main window that does not own it, all it covers counts alike: the few pixels.
	const RECT beside = at(placeBeside(size, owner, {frame}, screen), size);
	EXPECT_FALSE(apart(beside, owner)) << text(beside);
	EXPECT_TRUE(apart(beside, frame)) << text(beside);
}

// A main window that fills a small screen: a window that must cover it keeps off its menu and tool
// bars (the area kept clear), over its view, whether the main window is its anchor or another
// window's; and a window moved from a kept place does the same. Taller than the screen below the
// bars, it covers them the least it can.
TEST(PlacementTest, WhereItMustCoverTheMainWindowItKeepsOffItsBars)
{
	const RECT screen{0, 0, 800, 600};
	const RECT frame{0, 0, 800, 600};
	const std::vector<RECT> bars = {{0, 0, 800, 68}};
	const SIZE size{437, 142};
	const RECT owned = at(placeBeside(size, frame, {}, screen, true, bars), size);
	EXPECT_TRUE(within(owned, screen)) << text(owned);
	EXPECT_TRUE(apart(owned, bars[0])) << text(owned);
	const RECT owner{0, 400, 300, 600};
	const RECT beside = at(placeBeside(size, owner, {frame}, screen, true, bars), size);
	EXPECT_TRUE(apart(beside, bars[0])) << text(beside);
	EXPECT_TRUE(apart(beside, owner)) << text(beside);
	const RECT near = at(placeNear(size, POINT{0, 0}, {frame}, screen, bars), size);
	EXPECT_TRUE(apart(near, bars[0])) << text(near);
	EXPECT_EQ(near.left, 0);
	EXPECT_EQ(near.top, 68);
	const SIZE tall{500, 560};
	const RECT r = at(placeBeside(tall, frame, {}, screen, true, bars), tall);
	EXPECT_TRUE(within(r, screen)) << text(r);
	EXPECT_EQ(r.top, 40) << text(r);
}

// Windows kept on a larger screen, brought onto a smaller one where they must cover something:
// each covers the main window's view before another tool window, so that the tool windows' controls
// all show.
TEST(PlacementTest, AWindowMovedFromItsKeptPlaceCoversTheMainViewBeforeAnotherWindow)
{
	const RECT screen{0, 0, 1024, 768};
	const RECT frame{0, 0, 800, 640};
	const std::vector<RECT> bars = {{0, 0, 800, 68}};
	const RECT slots{499, 0, 1024, 768};
	const SIZE set{437, 392}, animation{437, 142};
	const RECT first = at(placeNear(set, POINT{1740, 300}, {slots}, screen, bars, {frame}), set);
	EXPECT_TRUE(within(first, screen)) << text(first);
	EXPECT_TRUE(apart(first, slots)) << text(first);
	EXPECT_TRUE(apart(first, bars[0])) << text(first);
	const RECT second = at(placeNear(animation, POINT{1740, 1150}, {slots, first}, screen, bars, {frame}), animation);
	EXPECT_TRUE(within(second, screen)) << text(second);
	EXPECT_TRUE(apart(second, slots)) << text(second);
	EXPECT_TRUE(apart(second, first)) << text(second);
	EXPECT_TRUE(apart(second, bars[0])) << text(second);
}

// A tool window beside the main window that finds no room clear of everything covers the main
// window's view (never its bars) before another tool window's controls, at a small screen's larger
// text: the sun colours opened beside the background colour, the frame delay beside the light
// group factors.
TEST(PlacementTest, WhereItMustCoverSomethingItCoversTheMainViewBeforeAnotherWindow)
{
	const RECT screen{0, 0, 1024, 768};
	const RECT frame{0, 0, 800, 657};
	const std::vector<RECT> bars = {{0, 0, 800, 81}};
	struct CCase
	{
		const char* Name;
		SIZE Size;
		RECT Open;
	} const cases[] = {{"sun colours", {750, 476}, {774, 316, 1024, 768}},
	                   {"frame delay", {505, 82}, {399, 558, 1024, 768}}};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const RECT r = at(placeBeside(c.Size, frame, {c.Open}, screen, false, bars), c.Size);
		EXPECT_TRUE(within(r, screen)) << text(r);
		EXPECT_TRUE(apart(r, c.Open)) << text(r);
		EXPECT_TRUE(apart(r, bars[0])) << text(r);
	}
}

// Tool windows opened one after the other beside the main window: each clear of the main window
// and of those before it while the screen has room, all inside the screen, at both sizes.
TEST(PlacementTest, WindowsOpenedInTurnDoNotPileUp)
{
	const RECT screens[] = {{0, 0, 1920, 1200}, {0, 0, 1280, 1024}};
	const SIZE tools[] = {{360, 200}, {300, 340}, {250, 300}, {330, 200}, {280, 250}, {300, 180}};
	for (const RECT& screen : screens)
	{
		SCOPED_TRACE(text(screen));
		const RECT frame{0, 0, 816, 700};
		std::vector<RECT> open;
		for (const SIZE& s : tools)
		{
			const RECT r = at(placeBeside(s, frame, open, screen), s);
			EXPECT_TRUE(within(r, screen)) << text(r);
			EXPECT_TRUE(apart(r, frame)) << text(r);
			for (const RECT& o : open)
				EXPECT_TRUE(apart(r, o)) << text(r) << " and " << text(o);
			open.push_back(r);
		}
	}
}

// Whether a window at r leaves a piece of o's caption in sight, as long as the caption is tall,
// along its middle line.
bool leavesCaption(const RECT& r, const RECT& o, LONG caption)
{
	const LONG line = o.top + caption / 2;
	if (line < r.top || line >= r.bottom || r.right <= o.left || o.right <= r.left)
		return true;
	return std::max<LONG>(r.left - o.left, o.right - r.right) >= caption;
}

// Tool windows opened in turn beside the main window on screens with no room left for them (the
// viewer's at 1024 x 768 and 800 x 600): each, where it must cover others, leaves every caption of
// those opened before it and of the main window in sight wherever the screen has a place that
// does, the main window's bars clear; inside the screen.
TEST(PlacementTest, WindowsOpenedInTurnOnAFullScreenLeaveTheOthersCaptionsInSight)
{
	const LONG caption = 19;
	setCaptionHeight(caption);
	const RECT frame{0, 0, 800, 640};
	const std::vector<RECT> bars = {{0, 0, 800, 68}};
	const SIZE tools[] = {{437, 142}, {437, 392}, {525, 768}, {733, 451}, {773, 693}, {437, 51}, {791, 232}};
	for (const RECT& screen : {RECT{0, 0, 1024, 768}, RECT{0, 0, 800, 600}})
	{
		SCOPED_TRACE(text(screen));
		std::vector<RECT> open;
		for (const SIZE& s : tools)
		{
			const RECT r = at(placeBeside(s, frame, open, screen, false, bars), s);
			EXPECT_TRUE(within(r, screen) || s.cx > screen.right || s.cy > screen.bottom) << text(r);
			std::vector<RECT> captioned = open;
			captioned.push_back(frame);
			const auto leavesAll = [&](const RECT& at)
			{
				return std::all_of(captioned.begin(), captioned.end(),
				                   [&](const RECT& o) { return leavesCaption(at, o, caption); });
			};
			bool possible = false;
			for (LONG y = screen.top; y + s.cy <= screen.bottom && !possible; y += 2)
				for (LONG x = screen.left; x + s.cx <= screen.right && !possible; x += 2)
				{
					const RECT place{x, y, x + s.cx, y + s.cy};
					possible = apart(place, bars[0]) && leavesAll(place);
				}
			if (possible)
			{
				EXPECT_TRUE(apart(r, bars[0])) << text(r);
				for (const RECT& o : captioned)
					EXPECT_TRUE(leavesCaption(r, o, caption)) << text(r) << " hides the caption of " << text(o);
			}
			open.push_back(r);
		}
	}
	setCaptionHeight(0);
}

// A window at a place kept from an earlier session: moved only when it now covers a window more
// than the two covered each other then; then to the nearest place that covers the least.
TEST(PlacementTest, AKeptPlaceStaysUnlessItNowCoversMoreThanThen)
{
	const RECT screen{0, 0, 1280, 1024};
	const RECT frame{0, 0, 800, 640};
	const SIZE tool{437, 142};
	struct CCase
	{
		const char* Name;
		RECT Other, OtherThen; // the skeleton window now and as kept
		POINT Kept;
		bool Moves;
		RECT Expected;
	};
	const RECT grown{0, 640, 967, 964}, small{0, 640, 655, 964};
	const CCase cases[] = {
	    {"beside it then, covered now: above it, beside the frame",
	     grown,
	     small,
	     {660, 660},
	     true,
	     {800, 498, 1237, 640}},
	    {"beside it then and now", small, small, {660, 660}, false, {660, 660, 1097, 802}},
	    {"over it then, no more now", small, small, {600, 660}, false, {600, 660, 1037, 802}},
	    {"past the screen's edge, clear inside it", small, small, {1200, 700}, false, {843, 700, 1280, 842}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const RECT kept = at(c.Kept, tool);
		const POINT inside{std::min(c.Kept.x, screen.right - tool.cx), c.Kept.y};
		EXPECT_EQ(coversMoreThanKept(at(inside, tool), kept, {{frame, frame}, {c.Other, c.OtherThen}}), c.Moves);
		const RECT r = at(c.Moves ? placeNear(tool, inside, {frame, c.Other}, screen) : inside, tool);
		EXPECT_EQ(text(r), text(c.Expected));
	}
	// No room clear of them: the nearest of the places that cover the least, inside the screen.
	const SIZE large{700, 500};
	const RECT r = at(placeNear(large, POINT{0, 640}, {frame, grown}, screen), large);
	EXPECT_EQ(text(r), text(RECT{580, 140, 1280, 640}));
}

// A window moved from its kept place (a larger screen's) where it must cover some of the others
// leaves their captions in sight, as one opened in turn does, where the screen has such a place: the
// vegetable window over the water pool and day/night windows on a smaller screen.
TEST(PlacementTest, AWindowMovedFromItsKeptPlaceLeavesTheOthersCaptionsInSight)
{
	const LONG caption = 19;
	setCaptionHeight(caption);
	const RECT screen{0, 0, 1280, 1024};
	const RECT frame{0, 0, 800, 640};
	const std::vector<RECT> bars = {{0, 0, 800, 66}};
	const std::vector<RECT> others = {
	    {0, 66, 437, 208}, {318, 66, 755, 458}, {755, 0, 1280, 1024}, {0, 573, 733, 1024}, {318, 640, 755, 691}};
	const SIZE vegetable{773, 693};
	const RECT r = at(placeNear(vegetable, POINT{445, 331}, others, screen, bars, {frame}), vegetable);
	EXPECT_TRUE(within(r, screen)) << text(r);
	EXPECT_TRUE(apart(r, bars[0])) << text(r);
	for (const RECT& o : others)
		EXPECT_TRUE(leavesCaption(r, o, caption)) << text(r) << " hides the caption of " << text(o);
	setCaptionHeight(0);
}

// Tests of other screen sizes set a work area that the screen's calls read, without a screen too.
TEST(PlacementTest, AWorkAreaLimitStandsForTheScreen)
{
	RECT area{};
	EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
	setWorkAreaLimit(RECT{0, 0, 1280, 1024});
	EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
	EXPECT_EQ(text(area), text(RECT{0, 0, 1280, 1024}));
	EXPECT_TRUE(screenWorkArea(area));
	setWorkAreaLimit(std::nullopt);
	EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
	EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 0);
}
