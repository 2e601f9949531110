/*
 * Checks that a new value set starts with the identity quaternion.
 */
#include <gtest/gtest.h>

#include "vyx/3d/animated_value.h"

using namespace VX3D;

TEST(AnimatedValue, Placeholder)
{
	CAnimatedValueSet s;
	EXPECT_TRUE(s.ValueQuat.Value.isIdentity());
}
