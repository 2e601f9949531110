/*
 * Pins down a class identifier made of two 32-bit halves, its order, and the tables of identifiers
 * built from it. The expected values and row positions are written out, so changing an identifier
 * or moving a checked table row makes a test fail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "vyx/misc/class_id.h"

using namespace VXMISC;

TEST(ClassId, ValueAndUnsignedOrder)
{
	EXPECT_EQ(CClassId(0, 0), CClassId());
	EXPECT_EQ(CClassId(), CClassId::Null);
	EXPECT_EQ(CClassId(0x12345678, 0x9abcdef0).value(), 0x123456789abcdef0ull);
	EXPECT_EQ(CClassId(0xffffffff, 0).high(), 0xffffffffu);

	struct Case
	{
		CClassId A, B;
	} ordered[] = {
	    {CClassId(1, 0xffffffff), CClassId(2, 0)},          // the high half decides
	    {CClassId(0x7fffffff, 0), CClassId(0x80000000, 0)}, // unsigned high halves
	    {CClassId(5, 0x7fffffff), CClassId(5, 0x80000000)}, // unsigned low halves
	    {CClassId(0, 0), CClassId(0, 1)},
	};
	for (const Case& c : ordered)
	{
		// Both directions are checked, because std::set, used below, treats two elements as equal
		// when neither is less than the other.
		EXPECT_TRUE(c.A < c.B);
		EXPECT_FALSE(c.B < c.A);
		EXPECT_NE(c.A, c.B);
	}
	EXPECT_NE(CClassId(3, 4), CClassId(4, 3));
	EXPECT_FALSE(CClassId(3, 4) < CClassId(3, 4));
}

TEST(ClassId, TheThirtyFiveIdentifiersAreDistinct)
{
	// Eight named events; the other event identifiers and the model classes bring the list to 35.
	std::vector<CClassId> all = {KeyDownEventId,   KeyUpEventId,     FocusEventId,   CloseWindowEventId,
	                             MouseMoveEventId, MouseDownEventId, MouseUpEventId, MouseWheelEventId};
	for (const CClassId& id : OtherEventIds)
		all.push_back(id);
	for (const VX3D::CModelClassInfo& info : VX3D::BasicModelClasses)
		all.push_back(info.Id);
	ASSERT_EQ(all.size(), 35u);
	const std::set<CClassId> distinct(all.begin(), all.end());
	EXPECT_EQ(distinct.size(), 35u);
	// Null stands for "no base" in the model table, so no identifier may use it.
	EXPECT_EQ(distinct.count(CClassId::Null), 0u);
	// (0xb5cb1333, 0xd092e63a) orders after every other identifier of the set.
	EXPECT_EQ(*distinct.rbegin(), CClassId(0xb5cb1333, 0xd092e63a));

	// The event identifiers the drivers send.
	EXPECT_EQ(KeyDownEventId.value(), 0x3C2643DA43F802A1ull);
	EXPECT_EQ(KeyUpEventId.value(), 0x01E62E8568A35D46ull);
	EXPECT_EQ(FocusEventId.value(), 0x17650FAC19F85DDEull);
}

TEST(ClassId, RegistrationTable)
{
	using namespace VX3D;
	// Order, bases and the two classes entered without a base.
	EXPECT_EQ(std::string(BasicModelClasses[0].ClassName), "CTransform");
	EXPECT_EQ(BasicModelClasses[0].BaseId, CClassId::Null);
	// A fixed row: inserting a class ahead of it shifts the indexes checked here.
	EXPECT_EQ(BasicModelClasses[2].Id, MeshBaseInstanceClassId);
	EXPECT_EQ(BasicModelClasses[2].BaseId, TransformShapeClassId); // entered before its base
	EXPECT_EQ(BasicModelClasses[11].Id, ClusterClassId);
	EXPECT_EQ(BasicModelClasses[11].BaseId, CClassId::Null);
	EXPECT_EQ(BasicModelClasses[16].Id, RootModelClassId);
	EXPECT_EQ(BasicModelClasses[16].BaseId, CClassId::Null);
	EXPECT_EQ(BasicModelClasses[19].Id, QuadGridClipManagerClassId);
	EXPECT_EQ(CameraClassId, CClassId(0x5752634c, 0x6abe76f5));
	// Every registered base is itself a class of the table (or none).
	std::set<CClassId> ids;
	// All identifiers are gathered before any base is looked up, since a row may name a base
	// entered further down, as row 2 does.
	for (const CModelClassInfo& info : BasicModelClasses)
		ids.insert(info.Id);
	for (const CModelClassInfo& info : BasicModelClasses)
		EXPECT_TRUE(info.BaseId == CClassId::Null || ids.count(info.BaseId)) << info.ClassName;
}
