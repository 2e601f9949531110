#include <gtest/gtest.h>

#include "test_support.h"
#include "vyx/misc/smart_ptr.h"

using namespace VXMISC;

namespace
{

struct CTracked : public CRefCount
{
	explicit CTracked(int* deaths) : Deaths(deaths) {}
	virtual ~CTracked() { ++*Deaths; }
	int* Deaths;
	int Value = 0;
};

struct CDerived : public CTracked
{
	using CTracked::CTracked;
};

} // namespace

TEST(SmartPtr, DerivedPointersConvertAndDeleteThroughTheVirtualDestructor)
{
	int deaths = 0;
	CSmartPtr<CDerived> d(new CDerived(&deaths));
	{
		CSmartPtr<CTracked> base = d;
		EXPECT_EQ(d->getRefCount(), 2);
	}
	CSmartPtr<CTracked> base;
	base = d;
	d = nullptr;
	EXPECT_EQ(deaths, 0);
	base = nullptr;
	EXPECT_EQ(deaths, 1);
}

TEST(SmartPtr, LastStrongHolderDeletesAndWeakPointersReadNull)
{
	int deaths = 0;
	CTracked* raw = new CTracked(&deaths);
	CRefPtr<CTracked> weak(raw);
	{
		CSmartPtr<CTracked> a(raw);
		CSmartPtr<CTracked> b(a);
		EXPECT_EQ(raw->getRefCount(), 2);
		a = raw; // self-assignment: the count rises before it falls
		EXPECT_EQ(raw->getRefCount(), 2);
		b = nullptr;
		EXPECT_EQ(raw->getRefCount(), 1);
		EXPECT_EQ(deaths, 0);
		EXPECT_EQ((CTracked*)weak, raw);
	}
	EXPECT_EQ(deaths, 1);
	EXPECT_TRUE(weak == 0);
	EXPECT_EQ((CTracked*)weak, nullptr);
	// The orphaned record stays until the last weak pointer lets go.
	EXPECT_FALSE(weak.record()->IsNull);
	EXPECT_EQ(weak.record()->Object, nullptr);
}

TEST(SmartPtr, WeakRecordComesAndGoesWithWeakPointers)
{
	int deaths = 0;
	CTracked obj(&deaths);
	EXPECT_TRUE(obj.WeakRecord->IsNull);
	const CRefCount::CWeakRecord* first;
	{
		CRefPtr<CTracked> p(&obj);
		CRefPtr<CTracked> q;
		q = p;
		first = obj.WeakRecord;
		EXPECT_FALSE(first->IsNull);
		EXPECT_EQ(first->WeakRefs, 2);
		EXPECT_EQ(q.record(), first);
		q = &obj; // same object again: the record is kept
		EXPECT_EQ(obj.WeakRecord->WeakRefs, 2);
	}
	// The last weak pointer gave the object back the shared null record.
	EXPECT_EQ(obj.WeakRecord, &CRefCount::NullWeakRecord);
	CRefPtr<CTracked> again(&obj);
	EXPECT_FALSE(obj.WeakRecord->IsNull);
	EXPECT_EQ(obj.WeakRecord->WeakRefs, 1);
	EXPECT_EQ(obj.getRefCount(), 0); // weak pointers never count as strong holders
}

TEST(SmartPtr, CopyOfAnObjectSharesNothing)
{
	int deaths = 0;
	CTracked* raw = new CTracked(&deaths);
	CSmartPtr<CTracked> strong(raw);
	CRefPtr<CTracked> weak(raw);
	CTracked copy(*raw);
	EXPECT_EQ(copy.getRefCount(), 0);
	EXPECT_EQ(copy.WeakRecord, &CRefCount::NullWeakRecord);
	copy = *raw; // assignment does not take the source's counts either
	EXPECT_EQ(copy.getRefCount(), 0);
	EXPECT_EQ(raw->getRefCount(), 1);
}

TEST(SmartPtr, KillDeletesWhateverStrongPointersHold)
{
	int deaths = 0;
	CTracked* raw = new CTracked(&deaths);
	CRefPtr<CTracked> weak(raw);
	CRefPtr<CTracked> other(raw);
	weak.kill();
	EXPECT_EQ(deaths, 1);
	EXPECT_TRUE(weak == 0);
	EXPECT_TRUE(other == 0);

	CRefPtr<CTracked> empty;
	empty.kill(); // deletes nothing
	EXPECT_TRUE(empty == 0);
	EXPECT_EQ(deaths, 1);
}

TEST(SmartPtr, NullRecordCountIsResetInsteadOfFreed)
{
	const sint32 saved = CRefCount::NullWeakRecord.WeakRefs;
	CRefCount::NullWeakRecord.WeakRefs = 2;
	{
		CRefPtr<CTracked> a;
		CRefPtr<CTracked> b;
		a = nullptr; // releases the null record once
		EXPECT_EQ(CRefCount::NullWeakRecord.WeakRefs, 1);
	}
	// The next release would have reached 0: set back to the top, never freed.
	EXPECT_EQ(CRefCount::NullWeakRecord.WeakRefs, 2147483646);
	EXPECT_TRUE(CRefCount::NullWeakRecord.IsNull);
	CRefCount::NullWeakRecord.WeakRefs = saved;
}

TEST(SmartPtr, ComparingWithANonZeroIntegerAsserts)
{
	int deaths = 0;
	CTracked obj(&deaths);
	CRefPtr<CTracked> p(&obj);
	VXTEST::CAssertCounter counter;
	EXPECT_FALSE(p == 1);
	EXPECT_EQ(counter.count(), 1u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "null == 0");
	EXPECT_FALSE(p == 0);
	EXPECT_EQ(counter.count(), 1u);
}
