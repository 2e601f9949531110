// Memory schemes: values fixed at birth, kept in step with the particles, read in batches, and
// their records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ps_doubles.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

class PSMemoryTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		registerSerial3d();
		State.EmitterLocated = &Emitter;
	}
	// A float memory holding values, its source a blender that gives its start value.
	void store(CPSFloatMemory& m, std::initializer_list<float> values)
	{
		for (float v : values)
		{
			static_cast<CPSFloatBlender*>(m.getScheme())->getFunctor().setValues(v, v);
			m.newElement(State);
		}
	}
	CPSLocated Emitter;
	CPSEmitterState State;
};

TEST_F(PSMemoryTest, ValuesFollowTheParticles)
{
	CPSFloatMemory m;
	m.setScheme(new CPSFloatBlender);
	m.setDefaultValue(-1.f);
	m.resize(10, 0);
	store(m, {5.f, 7.f, 9.f});
	// Born without an emitter: the default.
	m.newElement(CPSEmitterState());
	EXPECT_EQ(m.getMemory()[3], -1.f);
	m.deleteElement(3);
	m.deleteElement(0);
	EXPECT_EQ(m.get(nullptr, 0), 9.f);
	EXPECT_EQ(m.get(nullptr, 1), 7.f);
	EXPECT_EQ(m.get(nullptr, 2), -1.f);
	EXPECT_EQ(m.get(State), -1.f);

	m.resize(10, 4);
	ASSERT_EQ(m.getMemory().getSize(), 4u);
	EXPECT_EQ(m.getMemory()[2], -1.f);
	EXPECT_EQ(m.getMemory()[3], -1.f);
	m.resize(10, 1);
	ASSERT_EQ(m.getMemory().getSize(), 1u);
	EXPECT_EQ(m.getMemory()[0], 9.f);
	// More particles than the capacity: the table stops at its maximum.
	m.resize(3, 5);
	EXPECT_EQ(m.getMemory().getSize(), 3u);
	m.resize(2, 0);
	store(m, {1.f, 2.f, 3.f});
	EXPECT_EQ(m.getMemory().getSize(), 2u);
}

TEST_F(PSMemoryTest, RangeOfStoredValues)
{
	CPSFloatMemory m;
	m.setScheme(new CPSFloatBlender);
	m.resize(10, 0);
	store(m, {3.f, 1.f, 4.f});
	EXPECT_EQ(m.getMinValue(), 1.f);
	EXPECT_EQ(m.getMaxValue(), 4.f);
	m.deleteElement(2);
	EXPECT_EQ(m.getMaxValue(), 4.f);
	// Read back, the range is that of the table.
	CPSFloatMemory back;
	readBytes(back, writeBytes(m));
	EXPECT_EQ(back.getMinValue(), 1.f);
	EXPECT_EQ(back.getMaxValue(), 3.f);
}

TEST_F(PSMemoryTest, Batches)
{
	CPSFloatMemory m;
	m.setScheme(new CPSFloatBlender);
	m.resize(10, 0);
	store(m, {0.f, 1.f, 2.f, 3.f, 4.f});
	float out[12];
	// Positions 0x10000, 0x18000, 0x20000 after a start at 2 × 0x8000.
	EXPECT_EQ(m.make(nullptr, 2, out, 4, 3, false, 0x8000), out);
	EXPECT_EQ(out[0], 1.f);
	EXPECT_EQ(out[1], 1.f);
	EXPECT_EQ(out[2], 2.f);
	// The table itself at the natural stride, not at another one.
	std::fill(std::begin(out), std::end(out), -1.f);
	EXPECT_EQ(m.make(nullptr, 1, out, 4, 3, true), m.getMemory().data() + 1);
	EXPECT_EQ(out[0], -1.f);
	EXPECT_EQ(m.make(nullptr, 1, out, 8, 3, true), out);
	EXPECT_EQ(out[4], 3.f);
	EXPECT_EQ(out[5], -1.f);
	EXPECT_EQ(m.make(nullptr, 0, out, 4, 0, true), out);
	m.make4(nullptr, 3, out, 4, 2);
	EXPECT_EQ(std::vector<float>(out, out + 8), std::vector<float>({3, 3, 3, 3, 4, 4, 4, 4}));
	m.makeN(nullptr, 0, out, 4, 3, 3, 0x10000);
	EXPECT_EQ(std::vector<float>(out, out + 9), std::vector<float>({0, 0, 0, 1, 1, 1, 2, 2, 2}));
	// Past the table: the default value.
	m.make(nullptr, 4, out, 4, 2);
	EXPECT_EQ(out[1], 0.f);
}

TEST_F(PSMemoryTest, MissingSourceStoresTheDefault)
{
	CPSIntMemory m;
	m.setDefaultValue(42);
	m.resize(4, 0);
	VXTEST::CAssertCounter asserts;
	m.newElement(State);
	EXPECT_EQ(m.get(nullptr, 0), 42);
	m.deleteElement(0);
	EXPECT_EQ(m.getMemory().getSize(), 0u);
	EXPECT_EQ(asserts.count(), 2u);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Scheme");
}

TEST_F(PSMemoryTest, SourceWithMemoryIsKeptInStep)
{
	auto* inner = new CPSFloatMemory;
	inner->setScheme(new CPSFloatBlender(6.f, 6.f));
	CPSFloatMemory m;
	m.resize(8, 0);
	m.setScheme(inner);
	m.newElement(State);
	EXPECT_EQ(inner->getMemory().getSize(), 1u);
	// The source's value for the emitter's state is its default.
	EXPECT_EQ(m.get(nullptr, 0), 0.f);
	m.resize(8, 3);
	EXPECT_EQ(inner->getMemory().getSize(), 3u);
	m.deleteElement(0);
	EXPECT_EQ(inner->getMemory().getSize(), 2u);

	// An empty memory sized to five particles holds five defaults, its source too; to two, it
	// drops the last three. Deleting the first of three moves the last in, in both.
	auto* source = new CPSFloatMemory;
	source->setScheme(new CPSFloatBlender);
	source->setDefaultValue(2.f);
	CPSFloatMemory sized;
	sized.setScheme(source);
	sized.setDefaultValue(-3.f);
	sized.resize(100, 5);
	EXPECT_EQ(std::vector<float>(sized.getMemory().begin(), sized.getMemory().end()), std::vector<float>(5, -3.f));
	EXPECT_EQ(source->getMemory().getSize(), 5u);
	EXPECT_EQ(source->getMemory().getMaxSize(), 100u);
	sized.resize(100, 2);
	EXPECT_EQ(sized.getMemory().getSize(), 2u);
	EXPECT_EQ(source->getMemory().getSize(), 2u);
	sized.resize(100, 0);
	for (float v : {10.f, 20.f, 30.f})
	{
		sized.setDefaultValue(v);
		source->setDefaultValue(v / 10.f);
		sized.newElement(CPSEmitterState());
	}
	sized.deleteElement(0);
	EXPECT_EQ(sized.get(nullptr, 0), 30.f);
	EXPECT_EQ(sized.get(nullptr, 1), 20.f);
	EXPECT_EQ(source->get(nullptr, 0), 3.f);
	EXPECT_EQ(source->get(nullptr, 1), 2.f);
	EXPECT_EQ(source->getMemory().getSize(), 2u);
}

TEST_F(PSMemoryTest, RecordRoundTripAndDamage)
{
	CPSUIntMemory m;
	m.setScheme(new CPSUIntBlender(7, 9));
	m.setDefaultValue(5);
	m.resize(6, 0);
	m.newElement(State);
	m.newElement(CPSEmitterState());
	m.setNbCycles(2.f);
	const std::vector<uint8> bytes = writeBytes(m);
	CPSUIntMemory back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getDefaultValue(), 5u);
	EXPECT_EQ(back.getNbCycles(), 2.f);
	ASSERT_EQ(back.getMemory().getSize(), 2u);
	EXPECT_EQ(back.getMemory()[0], 7u);
	EXPECT_EQ(back.getMemory()[1], 5u);
	EXPECT_EQ(back.getMemory().getMaxSize(), 6u);
	ASSERT_NE(dynamic_cast<CPSUIntBlender*>(back.getScheme()), nullptr);
	EXPECT_EQ(back.getMinValue(), 5u);
	EXPECT_EQ(back.getMaxValue(), 7u);
	EXPECT_EQ(writeBytes(back), bytes);
	std::unique_ptr<CPSAttribMakerBase> copy(back.clone());
	EXPECT_EQ(writeBytes(*copy), bytes);

	for (size_t cut : {size_t(2), bytes.size() / 2, bytes.size() - 1})
	{
		CPSUIntMemory part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream)
		    << cut;
	}
	// The scheme slot naming an unregistered class.
	std::vector<uint8> bad = bytes;
	const size_t name = std::string(bytes.begin(), bytes.end()).find("CPSUIntBlender");
	ASSERT_NE(name, std::string::npos);
	bad[name + 3] = 'X';
	CPSUIntMemory damaged;
	EXPECT_THROW(readBytes(damaged, bad), EUnregisteredClass);

	// A null source scheme reads back as none.
	CPSFloatMemory empty;
	CPSFloatMemory emptyBack;
	emptyBack.setScheme(new CPSFloatBlender);
	readBytes(emptyBack, writeBytes(empty));
	EXPECT_EQ(emptyBack.getScheme(), nullptr);
}

} // namespace
} // namespace VX3DTEST
