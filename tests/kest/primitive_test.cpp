#include <gtest/gtest.h>

#include "kest_test_support.h"
#include "vyx/kest/primitive.h"

using namespace VXKEST;
using namespace VXKESTTEST;

namespace
{
VXTEST::StartHook RegisterClasses([] { registerPrimitiveClasses(); });
}

TEST(KestTree, InsertAtFrontRenumbers)
{
	CPrimNode root;
	IPrimitive *a = new CPrimNode, *b = new CPrimNode, *c = new CPrimNode;
	ASSERT_TRUE(root.addChild(a));
	ASSERT_TRUE(root.addChild(b));
	ASSERT_TRUE(root.addChild(c));
	IPrimitive *front = new CPrimNode;
	ASSERT_TRUE(root.addChild(front, 0));
	uint32 index;
	ASSERT_TRUE(root.getChildIndex(index, a));
	EXPECT_EQ(index, 1u);
	ASSERT_TRUE(root.getChildIndex(index, b));
	EXPECT_EQ(index, 2u);
	ASSERT_TRUE(root.getChildIndex(index, c));
	EXPECT_EQ(index, 3u);
}
