// The public text context on the null driver: settings, the string cache and its free indices,
// formatting, string sizes and hot spots, shaded and clipped printing, letter colours.
#include "vyx/3d/text_context_user.h"

#include <gtest/gtest.h>

#include <memory>

#include "driver_null.h"
#include "test_font.h"
#include "test_support.h"
#include "timer_visits.h"
#include "vyx/3d/driver_user.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/dynloadlib.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

// Each test gets its own null driver with an 800 x 600 display and a context on the bitmap font.
// The library search paths and the texture loader's flag are shared by the whole process, so they
// are saved before the driver opens and put back after it is gone.
class TextContextUser : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// 'A' 6 x 10 on the baseline, 'g' 3 pixels below it.
		VX3DTEST::writeBitmapFont("public_text.bdf", {{'A', 6, 10, 0, 8}, {'g', 5, 8, -3, 6}});
	}
	void SetUp() override
	{
		// The paths are emptied so that the driver library is looked for in the null driver's
		// directory and not in those set earlier.
		_Saved = CLibrary::getLibrarySearchPaths();
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPath(VYX_NULL_DRIVER_DIR);
		_SavedNonPowerOfTwo = CTextureFile::SupportNonPowerOfTwoTextures;
		Driver.reset(static_cast<CDriverUser*>(UDriver::createDriver(0, false)));
		ASSERT_TRUE(U().setDisplay(CScreenMode(800, 600, 32, true)));
		Text = U().createTextContext("public_text.bdf");
		// The bitmap font renders one size only.
		Text->setFontSize(VX3DTEST::BitmapFontSize);
	}
	void TearDown() override
	{
		Driver.reset();
		// Opening a display sets the loader's process-wide flag.
		CTextureFile::SupportNonPowerOfTwoTextures = _SavedNonPowerOfTwo;
		CLibrary::clearLibrarySearchPaths();
		CLibrary::addLibrarySearchPaths(_Saved);
	}
	UDriver& U() { return *Driver; }
	// The cast holds only because SetUp loads the driver from the null driver's directory; it
	// gives access to the logged draws, matrices and viewport.
	CDriverNull& null() { return *static_cast<CDriverNull*>(Driver->getDriver()); }

	std::unique_ptr<CDriverUser> Driver;
	UTextContext* Text = nullptr;

private:
	std::vector<std::string> _Saved;
	bool _SavedNonPowerOfTwo = false;
};

TEST_F(TextContextUser, NewContextDefaults)
{
	// A second context is needed here, because SetUp has already changed the font size of Text.
	UTextContext* fresh = U().createTextContext("public_text.bdf");
	EXPECT_EQ(fresh->getFontSize(), 12u);
	EXPECT_EQ(fresh->getHotSpot(), UTextContext::HotSpotBottomLeft);
	EXPECT_EQ(fresh->getScaleX(), 1.f);
	EXPECT_EQ(fresh->getScaleY(), 1.f);
	EXPECT_FALSE(fresh->getShaded());
	EXPECT_EQ(fresh->getShadeColor(), CRGBA(0, 0, 0, 255));
	EXPECT_TRUE(fresh->getKeep800x600Ratio());
	CTextContext& engine = static_cast<CTextContextUser*>(fresh)->getTextContext();
	EXPECT_EQ(engine.getColor(), CRGBA(0, 0, 0, 255));
	EXPECT_EQ(engine.getShadeExtent(), 0.001f);
	EXPECT_EQ(CTextContextUser::engineContext(fresh), &engine);
	EXPECT_EQ(CTextContextUser::engineContext(nullptr), nullptr);
	Driver->deleteTextContext(fresh);
}

TEST_F(TextContextUser, SettingsAndSizesOpenTheContextsScope)
{
	// Four calls are timed, and they must add up to four visits: three under the settings and
	// sizes scope and one under the 3D printing scope. The names are summed at any depth, so
	// nesting does not matter.
	CHTimer::startBench(false, true, true);
	Text->setColor(CRGBA::White);
	Text->getFontSize();
	UTextContext::CStringInfo().getHotSpotVector(UTextContext::HotSpotCentre);
	Text->print3D(CMatrix(), ucstring("A"));
	CHTimer::endBench();
	const CHTimer::CNode& root = CHTimer::getRootNode();
	EXPECT_EQ(VX3DTEST::visits(root, "VX3D_UI_TextContext"), 3u);
	EXPECT_EQ(VX3DTEST::visits(root, "VX3D_Render_TextContext_3D"), 1u);
	CHTimer::clear();
}

TEST_F(TextContextUser, TheMachinesScalableFontComputesStrings)
{
	// The widths of this font are not known in advance, so the test compares sizes with each other
	// instead of with fixed numbers.
	UTextContext* scalable = U().createTextContext(VX3DTEST::ScalableTestFont);
	const float small = scalable->getStringInfo(ucstring("Hello")).Width;
	EXPECT_GT(small, 0.f);
	scalable->setFontSize(24);
	EXPECT_GT(scalable->getStringInfo(ucstring("Hello")).Width, small);
	const uint32 index = scalable->textPush("%s %d", "Hello", 42);
	EXPECT_GT(scalable->getStringInfo(index).Height, 0.f);
	Driver->deleteTextContext(scalable);
}

// Erased indices form a stack. Erasing 0 and then 2 makes the next pushes return 2, then 0, and
// only then the new index 3. Code that keeps an index after erasing it may therefore find another
// string there.
TEST_F(TextContextUser, FreedIndicesAreReusedLastFreedFirst)
{
	EXPECT_EQ(Text->textPush(ucstring("A")), 0u);
	EXPECT_EQ(Text->textPush("%s", "AA"), 1u);
	EXPECT_EQ(Text->textPush(ucstring("AAA")), 2u);
	Text->erase(1);
	EXPECT_EQ(Text->textPush(ucstring("g")), 1u);
	Text->erase(0);
	Text->erase(2);
	EXPECT_EQ(Text->textPush(ucstring("A")), 2u);
	EXPECT_EQ(Text->textPush(ucstring("A")), 0u);
	EXPECT_EQ(Text->textPush(ucstring("A")), 3u);
	// Clearing forgets the strings and the free indices together, so numbering starts again at 0.
	Text->clear();
	EXPECT_EQ(Text->textPush(ucstring("A")), 0u);

	// An unknown index is reported and leaves the cache as it was.
	VXTEST::CAssertCounter asserts;
	// Only index 0 is in use at this point. The push that follows returns 1 and not 5, which shows
	// that the bad index did not enter the free list.
	Text->erase(5);
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(Text->textPush(ucstring("A")), 1u);
}

TEST_F(TextContextUser, FormatsAreCutAt2047Characters)
{
	const std::string longText(3000, 'A');
	const uint32 index = Text->textPush("%s", longText.c_str());
	const UTextContext::CStringInfo info = Text->getStringInfo(index);
	// Each 'A' advances 8 pixels, so the 3000 letters cut to 2047 measure 2047 * 8 = 16376.
	EXPECT_EQ(info.Width, 2047.f * 8.f);
	// A short text formatted after the long one must measure 2 * 8 = 16, with nothing left over
	// from the earlier text.
	EXPECT_EQ(Text->getStringInfo(Text->textPush("%s", "AA")).Width, 16.f);
}

TEST_F(TextContextUser, StringInfoOfTextsAndIndices)
{
	// The width adds the advances, 8 + 6 = 14. The height runs from the top of 'A' to the bottom
	// of 'g', 10 + 3 = 13, and the descent is the 3 pixels below the baseline.
	const UTextContext::CStringInfo info = Text->getStringInfo(ucstring("Ag"));
	EXPECT_EQ(info.Width, 14.f);
	EXPECT_EQ(info.Height, 13.f);
	EXPECT_EQ(info.Descent, 3.f);
	const uint32 index = Text->textPush(ucstring("Ag"));
	EXPECT_EQ(Text->getStringInfo(index).Height, 13.f);
	// Past the cache: zeros, nothing else.
	const UTextContext::CStringInfo none = Text->getStringInfo(index + 1);
	EXPECT_EQ(none.Width + none.Height + none.Descent, 0.f);
	EXPECT_EQ(Text->getLastXBound(), 0.f);

	// Widths are divided by 800, heights and descents by 600: 400 / 800 = 0.5 and 60 / 600 = 0.1.
	// Multiplying back turns the height of 300 / 600 = 0.5 into 300 again.
	UTextContext::CStringInfo scaled(400, 300, 60);
	scaled.divideByWindowSize(Driver.get());
	EXPECT_EQ(scaled.Width, 0.5f);
	EXPECT_EQ(scaled.Descent, 0.1f);
	scaled.multiplyByWindowSize(Driver.get());
	EXPECT_EQ(scaled.Height, 300.f);
}

TEST_F(TextContextUser, HotSpotVectors)
{
	// The vector moves a string from its bottom left corner to the hot spot, using x for the width
	// and z for the height while y stays 0. For 100 x 20 the centre gives -100 / 2 = -50 and -20 /
	// 2 = -10. HotSpotCount is no hot spot and moves nothing.
	const UTextContext::CStringInfo info(100, 20, 0);
	const struct
	{
		UTextContext::THotSpot HotSpot;
		CVector Expected;
	} cases[] = {
	    {UTextContext::HotSpotBottomLeft, CVector(0, 0, 0)},
	    {UTextContext::HotSpotCentre, CVector(-50, 0, -10)},
	    {UTextContext::HotSpotTopLeft, CVector(0, 0, -20)},
	    {UTextContext::HotSpotTopRight, CVector(-100, 0, -20)},
	    {UTextContext::HotSpotMiddleRight, CVector(-100, 0, -10)},
	    {UTextContext::HotSpotCount, CVector(0, 0, 0)},
	};
	for (const auto& c : cases)
		EXPECT_EQ(info.getHotSpotVector(c.HotSpot), c.Expected) << int(c.HotSpot);
}

TEST_F(TextContextUser, ShadedStringsDrawTheirShadowFirst)
{
	Text->setColor(CRGBA(10, 20, 30, 128));
	Text->setShaded(true);
	Text->setShadeColor(CRGBA(200, 100, 50, 255));
	Text->setShadeExtent(0.01f);
	const uint32 index = Text->textPush(ucstring("A"));
	URenderStringBuffer* buffer = Text->newRenderBuffer();
	// The clip rectangle from 0 to 1 covers the whole window, so neither quad is cut and the
	// corners can be compared exactly.
	Text->printClipAt(*buffer, 0.5f, 0.5f, index, 0, 0, 1, 1);
	CRenderStringBuffer& quads = *static_cast<CRenderStringBuffer*>(buffer);
	ASSERT_EQ(quads.NumQuads, 2u);
	CVertexBufferRead r;
	quads.Vertices.lock(r);
	// A quad takes four vertices: 0 to 3 belong to the shadow and 4 to 7 to the letter. Vertices 0
	// and 4 are the same corner of each, so their difference is the shadow's offset.
	const CVector shadow = *static_cast<const CVector*>(r.getVertexCoordPointer(0));
	const CVector text = *static_cast<const CVector*>(r.getVertexCoordPointer(4));
	EXPECT_FLOAT_EQ(shadow.x - text.x, 8.f);  // + 0.01 of 800
	EXPECT_FLOAT_EQ(shadow.z - text.z, -6.f); // - 0.01 of 600
	const CRGBA shadowColor = *static_cast<const CRGBA*>(r.getColorPointer(0));
	const CRGBA textColor = *static_cast<const CRGBA*>(r.getColorPointer(4));
	EXPECT_EQ(shadowColor, CRGBA(200, 100, 50, 128)); // a shade of full alpha keeps the string's
	EXPECT_EQ(textColor, CRGBA(10, 20, 30, 128));
	r.unlock();

	// Flushing draws both quads at once and gives the matrices back.
	null().clearLogs();
	Text->flushRenderBuffer(buffer);
	ASSERT_EQ(null().getDraws().size(), 1u);
	EXPECT_EQ(null().getDraws()[0].Count, 2u);
	// Flushing empties the buffer but keeps it usable; without the reset, the second flush would
	// draw the same quads again.
	EXPECT_EQ(quads.NumQuads, 0u);
	null().clearLogs();
	Text->flushRenderBuffer(buffer); // empty: nothing drawn
	EXPECT_TRUE(null().getDraws().empty());
	Text->releaseRenderBuffer(buffer);
	// Releasing null must be accepted without effect.
	Text->releaseRenderBuffer(nullptr);

	// Immediate printing draws shadow, then string, with their colours.
	null().clearLogs();
	// Here each layer is a draw of its own, coloured by its material, whereas the render buffer
	// carries the colours in its vertices and needs one draw for both.
	Text->printAt(0.2f, 0.2f, index);
	ASSERT_EQ(null().getDraws().size(), 2u);
	EXPECT_EQ(null().getDraws()[0].Material.Color, CRGBA(200, 100, 50, 128));
	EXPECT_EQ(null().getDraws()[1].Material.Color, CRGBA(10, 20, 30, 128));
	null().clearLogs();
	// With shading off each of the two calls makes a single draw, 2 in all; a leftover shadow
	// would make it 4.
	Text->setShaded(false);
	Text->printfAt(0.2f, 0.2f, "%s", "AA");
	Text->printAt(0.2f, 0.2f, ucstring("AA"));
	EXPECT_EQ(null().getDraws().size(), 2u);
}

TEST_F(TextContextUser, CachedStringColourSelectionAndBadIndices)
{
	const uint32 index = Text->textPush(ucstring("AAA"));
	Text->setCachedStringColor(index, CRGBA(1, 2, 3, 4));
	Text->setCachedStringSelection(index, 1, 1);
	CComputedString* str = static_cast<CTextContextUser*>(Text)->getTextContext().getCachedString(index);
	ASSERT_NE(str, nullptr);
	EXPECT_EQ(str->Color, CRGBA(1, 2, 3, 4));
	// The selection starts at 1 and covers 1 letter, so the sum is 2.
	EXPECT_EQ(str->SelectStart + str->SelectSize, 2u);
	Text->clearCachedStringSelection(index);
	// A cleared selection is marked by the largest 32-bit size, not by 0.
	EXPECT_EQ(str->SelectSize, 0xFFFFFFFFu);
	// Past the cache: silently nothing.
	VXTEST::CAssertCounter asserts;
	Text->setCachedStringColor(9, CRGBA(1, 2, 3, 4));
	Text->setCachedStringSelection(9, 1, 1);
	Text->clearCachedStringSelection(9);
	EXPECT_EQ(asserts.count(), 0u);
	// Printing one is reported and draws nothing.
	null().clearLogs();
	Text->printAt(0, 0, 9u);
	// The counter has run since before the three silent calls, so this single report comes from
	// the printing.
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_TRUE(null().getDraws().empty());
}

TEST_F(TextContextUser, LetterColors)
{
	const uint32 index = Text->textPush(ucstring("AA"));
	// The caller owns the list it gets from createLetterColors, hence the smart pointers.
	std::unique_ptr<ULetterColors> colors(Text->createLetterColors());
	// A new string has no letter colours and so equals an empty list, while an index past the
	// cache equals no list, not even an empty one.
	EXPECT_TRUE(Text->isSameLetterColors(colors.get(), index));
	EXPECT_FALSE(Text->isSameLetterColors(colors.get(), index + 1));
	colors->pushLetterColor(1, CRGBA(255, 0, 0, 255));
	EXPECT_FALSE(Text->isSameLetterColors(colors.get(), index));
	Text->setLetterColors(colors.get(), index);
	EXPECT_TRUE(Text->isSameLetterColors(colors.get(), index));
	// The same count with another colour differs.
	std::unique_ptr<ULetterColors> other(Text->createLetterColors());
	other->pushLetterColor(1, CRGBA(255, 0, 0, 254));
	EXPECT_FALSE(other->isSameLetterColors(colors.get()));
	// Setting replaces the list; erasing the string empties it.
	Text->setLetterColors(colors.get(), index);
	const CLetterColors& held =
	    static_cast<CTextContextUser*>(Text)->getTextContext().getCachedString(index)->LetterColors;
	// The same one-entry list was set twice; appending would have left 2 entries.
	EXPECT_EQ(held.size(), 1u);
	Text->erase(index);
	// The reference is read after the erase, so the test relies on the cache keeping the erased
	// string's slot in place.
	EXPECT_TRUE(held.empty());

	// Asking an empty list for entry 3 gives a default entry, letter 0 in opaque black, instead of
	// reading out of range.
	const CLetterColors::CLetterColor& none = held.getLetterColorEntry(3);
	EXPECT_EQ(none.LetterIndex, 0u);
	EXPECT_EQ(none.Color, CRGBA(0, 0, 0, 255));
}

TEST_F(TextContextUser, PrintingGivesTheMatrixContextBack)
{
	CViewport viewport;
	viewport.init(0.25f, 0.25f, 0.5f, 0.5f);
	Driver->setViewport(viewport);
	CMatrix model;
	model.setPos(CVector(1, 2, 3));
	Driver->setModelMatrix(model);
	Text->printAt(0.5f, 0.5f, ucstring("A"));
	// Printing sets matrices of its own, so the caller's model position must be back afterwards;
	// below, the same holds for the position (5, 5, 5) given to the 3D calls.
	EXPECT_EQ(null().getModelMatrix().getPos(), CVector(1, 2, 3));
	CMatrix at;
	at.setPos(CVector(5, 5, 5));
	Text->print3D(at, ucstring("A"));
	Text->printf3D(at, "%s", "A");
	EXPECT_EQ(null().getModelMatrix().getPos(), CVector(1, 2, 3));
	CViewport now;
	// The viewport is read from the null driver and not from the user driver, to see what was
	// really handed down.
	null().getViewport(now);
	EXPECT_EQ(now.getX(), 0.25f);
}

} // namespace
