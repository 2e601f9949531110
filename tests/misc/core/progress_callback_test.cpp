/*
 * Checks that pushed ranges nest: getCropedValue maps a value linearly through the innermost range
 * into the ones around it, and a pop brings the enclosing range back. A pop without a matching
 * push asserts and leaves the mapping as it was.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/misc/progress_callback.h"

using namespace VXMISC;

TEST(ProgressCallback, NestedRangesComposeLinearly)
{
	IProgressCallback cb;
	EXPECT_FLOAT_EQ(cb.getCropedValue(0.25f), 0.25f);

	cb.pushCropedValues(0.f, 0.5f);
	EXPECT_FLOAT_EQ(cb.getCropedValue(1.f), 0.5f);
	cb.popCropedValues();
	EXPECT_FLOAT_EQ(cb.getCropedValue(1.f), 1.f);

	cb.pushCropedValues(0.5f, 1.f);
	cb.pushCropedValues(0.2f, 0.4f);
	// The inner range 0.2 to 0.4 lies within 0.5 to 1, so 0 maps to 0.5 + 0.2 * 0.5 = 0.6 and 1 to
	// 0.5 + 0.4 * 0.5 = 0.7.
	EXPECT_FLOAT_EQ(cb.getCropedValue(0.f), 0.6f);
	EXPECT_FLOAT_EQ(cb.getCropedValue(1.f), 0.7f);
	EXPECT_FLOAT_EQ(cb.getCropedValue(0.5f), 0.65f);
	cb.popCropedValues();
	// Nothing clamps values outside 0 to 1.
	EXPECT_FLOAT_EQ(cb.getCropedValue(2.f), 1.5f);
	EXPECT_FLOAT_EQ(cb.getCropedValue(-1.f), 0.f);
	cb.popCropedValues();
	EXPECT_FLOAT_EQ(cb.getCropedValue(0.3f), 0.3f);

	cb.progress(0.5f); // the default shows nothing
	EXPECT_TRUE(cb.DisplayText.empty());
}

TEST(ProgressCallback, UnmatchedPopKeepsTheWholeRange)
{
	IProgressCallback cb;
	VXTEST::CAssertCounter asserts;
	cb.popCropedValues();
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_CropedValues.size ()>1");
	EXPECT_FLOAT_EQ(cb.getCropedValue(0.5f), 0.5f);
	cb.pushCropedValues(0.f, 0.5f);
	EXPECT_FLOAT_EQ(cb.getCropedValue(1.f), 0.5f);
	EXPECT_EQ(asserts.count(), 1u);
}
