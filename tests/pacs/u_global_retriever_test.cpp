// The world's interface called from a library built apart reaches each operation by its slot.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "vyx/pacs/u_global_retriever.h"

using namespace VXMISC;
using namespace VXPACS;

namespace
{

// Slot numbers in the order they were reached, with 0 for the destructor. The list stands outside
// the recorder because the library deletes that object before the list is read.
std::vector<int> Calls;

// Each override notes its own number, then gives a dummy value through the comma operator. The
// numbers follow the calls in vyxCallEverySlot, so a call that lands on another operation puts a
// wrong number in the list.
class CRecordingRetriever : public UGlobalRetriever
{
public:
	~CRecordingRetriever() override { Calls.push_back(0); }
	bool reservedQuery(uint32, uint32) const override { return note(1), false; }
	const CAABBox& getBBox() const override { return note(2), Box; }
	float getGroundHeight(const UGlobalPos&) const override { return note(3), 0.f; }
	const std::string& getIdentifier(const UGlobalPos&) const override { return note(4), Name; }
	sint32 findLocalRetriever(const std::string&) const override { return note(5), -1; }
	sint32 getLocalRetrieverId(const UGlobalPos&) const override { return note(6), -1; }
	bool buildInstance(const std::string&, const CDoubleVector&, sint32&) override { return note(7), false; }
	void removeInstance(sint32) override { note(8); }
	uint32 getMaterial(const UGlobalPos&) const override { return note(9), 0; }
	UGlobalPos retrievePosition(const CDoubleVector&, double) const override { return note(10), UGlobalPos(); }
	UGlobalPos retrievePosition(const CVector&, float) const override { return note(11), UGlobalPos(); }
	UGlobalPos retrievePosition(const CDoubleVector&) const override { return note(12), UGlobalPos(); }
	UGlobalPos retrievePosition(const CVector&) const override { return note(13), UGlobalPos(); }
	bool testPosition(UGlobalPos&) const override { return note(14), false; }
	bool insurePosition(UGlobalPos&) const override { return note(15), false; }
	bool isInterior(const UGlobalPos&) const override { return note(16), false; }
	bool isWaterPosition(const UGlobalPos&, float&) const override { return note(17), false; }
	float distanceToSurfaceBorder(const UGlobalPos&) const override { return note(18), 0.f; }
	void getBorders(const CAABBox&, std::vector<CBorderSegment>&) const override { note(19); }
	void getBorders(const UGlobalPos&, std::vector<CBorderSegment>&) const override { note(20); }
	CVector getGlobalPosition(const UGlobalPos&) const override { return note(21), CVector(); }
	CDoubleVector getDoubleGlobalPosition(const UGlobalPos&) const override { return note(22), CDoubleVector(); }
	void refreshLrAround(const CVector&, float) override { note(23); }
	void refreshLrAroundNow(const CVector&, float) override { note(24); }

private:
	// Members, since getBBox and getIdentifier return references that must outlive the call.
	CAABBox Box;
	std::string Name;
	static void note(int slot) { Calls.push_back(slot); }
};

} // namespace

TEST(UGlobalRetriever, EverySlotIsReachedInOrderFromAnotherLibrary)
{
	void* lib = dlopen(VYX_PACS_SLOT_LIB, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << dlerror();
	// The unmangled C name carries no parameter types, so this cast has to match the library's
	// function by hand.
	auto call = reinterpret_cast<void (*)(UGlobalRetriever*)>(dlsym(lib, "vyxCallEverySlot"));
	ASSERT_NE(call, nullptr);
	Calls.clear();
	// The library deletes the recorder, so it must come from new and must not be deleted here.
	call(new CRecordingRetriever);
	std::vector<int> expected;
	// 1 to 24 for the operations, then 0 for the deletion. Comparing whole lists catches a call
	// that is missing, repeated or swapped with another, such as two retrievePosition overloads.
	for (int i = 1; i <= 24; ++i)
		expected.push_back(i);
	expected.push_back(0);
	EXPECT_EQ(Calls, expected);
	dlclose(lib);
}
