// Colour schemes: the gradient's table and colour order, the classes by name, the memory's and
// the operator's colour order, and their records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../particles/ps_doubles.h"
#include "test_3d.h"
#include "test_support.h"
#include "vyx/3d/ps_color.h"

using namespace VX3D;
using namespace VXMISC;

namespace VX3DTEST
{
namespace
{

// Red and Blue turn into each other when the first and third channels are swapped, so a colour
// read in the wrong order shows up as the other one.
const CRGBA White(255, 255, 255, 255), Black(0, 0, 0, 255), Red(255, 0, 0, 255), Blue(0, 0, 255, 255);

// Registers the classes after the base set-up, before each test, so registerSerial3d has to bear
// repeated calls in one process. registerColorMakers does not: it throws when its classes are
// already registered.
class PSColorTest : public CPSFixture
{
protected:
	void SetUp() override
	{
		CPSFixture::SetUp();
		registerSerial3d();
	}
};

TEST_F(PSColorTest, GradientTableAndColourOrder)
{
	const CRGBA two[] = {White, Black};
	CPSColorGradient g(two, 2, 1);
	EXPECT_EQ(g.getFunctor().getTable(), std::vector<CRGBA>({White, Black}));
	// Halfway along a table of two entries the index truncates to 0, so the first colour comes
	// back and no blend is made.
	EXPECT_EQ(g.get(0.5f), White);

	const CRGBA keys[] = {Red, CRGBA(0, 255, 0, 128), CRGBA(10, 20, 30, 40)};
	CPSColorGradient three(keys, 3, 4);
	// Two intervals of 4 stages plus the last key: 2 * 4 + 1 = 9 entries. Key 1 therefore sits at
	// entry 4.
	ASSERT_EQ(three.getFunctor().getTable().size(), 9u);
	EXPECT_EQ(three.getFunctor().getValue(1), three.getFunctor().getTable()[4]);
	three.setColorType(CVertexBuffer::VertexColorBGRA);
	// The table itself is stored in the swapped order, while getValue undoes the swap and returns
	// the key as it was given.
	EXPECT_EQ(three.getFunctor().getTable()[0], Blue);
	EXPECT_EQ(three.getFunctor().getValue(0), Red);
	CRGBA back[3];
	three.getFunctor().getValues(back);
	EXPECT_EQ(back[2], keys[2]);
	three.setColorType(CVertexBuffer::VertexColorBGRA);
	// Asking for the type already in use must change nothing; a second swap would bring Red back
	// into the table.
	EXPECT_EQ(three.getFunctor().getTable()[0], Blue);
	// A clone keeps the type and the table as they are.
	std::unique_ptr<CPSColorGradient> copy(static_cast<CPSColorGradient*>(three.clone()));
	EXPECT_EQ(copy->getFunctor().getColorType(), 1u);
	EXPECT_EQ(copy->getFunctor().getTable(), three.getFunctor().getTable());
	// Written in the plain order, and left in type 0.
	const std::vector<uint8> bytes = writeBytes(three);
	EXPECT_EQ(three.getFunctor().getColorType(), 0u);
	CPSColorGradient plain(keys, 3, 4);
	// A gradient whose order was never switched gives the same bytes, so a record does not depend
	// on the order in use when it is written.
	EXPECT_EQ(writeBytes(plain), bytes);

	three.setNbCycles(2.f);
	const std::vector<CRGBA>& tab = three.getFunctor().getTable();
	// With 2 cycles, 0.5 becomes exactly 1, which reads the last entry instead of wrapping to the
	// first. 0.75 becomes 1.5, wraps to 0.5 and reads entry 4; with clamping it stops at 1 and
	// reads entry 8.
	EXPECT_EQ(three.getFromInput(0.5f), tab[8]);
	EXPECT_EQ(three.getFromInput(0.75f), tab[4]);
	three.setClamping(true);
	EXPECT_EQ(three.getFromInput(0.75f), tab[8]);
}

TEST_F(PSColorTest, GradientRecords)
{
	// 300 keys are more than one byte can count, and the channels wrap around at 256. The table
	// compared below then has 299 * 2 + 1 = 599 entries.
	std::vector<CRGBA> keys(300);
	for (uint32 k = 0; k < 300; ++k)
		keys[k] = CRGBA(uint8(k), uint8(k * 7), uint8(255 - k % 256), 255);
	CPSColorGradient g(keys.data(), 300, 2);
	g.setInput({CPSInputSource::InputUserParam, 1});
	const std::vector<uint8> bytes = writeBytes(g);
	CPSColorGradient back;
	readBytes(back, bytes);
	EXPECT_EQ(back.getFunctor().getTable(), g.getFunctor().getTable());
	EXPECT_EQ(back.getInput(), (CPSInputSource{CPSInputSource::InputUserParam, 1}));

	// Version 1: the kind and no index, then the clamping flag.
	const CRGBA two[] = {White, Black};
	CPSColorGradient small(two, 2, 3);
	small.setInput({CPSInputSource::InputSpeed, 0});
	small.setClamping(true);
	std::vector<uint8> v1 = writeBytes(small);
	// Changing the leading byte alone is enough, because for this input the remaining bytes read
	// the same under both versions.
	v1[0] = 1;
	CPSColorGradient old;
	old.setInput({CPSInputSource::InputDate, 2});
	readBytes(old, v1);
	// The kind comes from the record, but the index stays at the 2 set beforehand, since version 1
	// has none to read.
	EXPECT_EQ(old.getInput(), (CPSInputSource{CPSInputSource::InputSpeed, 2}));
	EXPECT_TRUE(old.getClamping());

	// Truncated, a single key, no stages: refused, the old table kept.
	std::vector<uint8> oneKey = writeBytes(small);
	oneKey[11] = 1; // version 2, version 1, cycles (4), functor version, stages (4) at 7, keys at 11
	std::vector<uint8> noStage = writeBytes(small);
	// Byte 7 is the low byte of the stage count, so 3 becomes 0.
	noStage[7] = 0;
	// The first record stops after 40 bytes, in the middle of its 300 keys.
	const std::vector<std::vector<uint8>> bad = {std::vector<uint8>(bytes.begin(), bytes.begin() + 40), oneKey,
	                                             noStage};
	for (const std::vector<uint8>& b : bad)
	{
		CPSColorGradient kept(two, 2, 3);
		EXPECT_THROW(readBytes(kept, b), EStream);
		// The old table has 1 * 3 + 1 = 4 entries. A reader has to check keys and stages before it
		// replaces anything, or a refused record would leave a damaged gradient.
		EXPECT_EQ(kept.getFunctor().getTable().size(), 4u);
	}
}

TEST_F(PSColorTest, ClassesByName)
{
	const char* names[] = {"CPSColorBlender", "CPSColorMemory", "CPSColorBinOp", "CPSColorBlenderExact",
	                       "CPSColorGradient"};
	for (const char* name : names)
	{
		std::unique_ptr<IClassable> object(CClassRegistry::create(name));
		// The registry returns the general base, so the cast also proves that the class is a
		// colour scheme.
		auto* scheme = dynamic_cast<CPSAttribMaker<CRGBA>*>(object.get());
		ASSERT_NE(scheme, nullptr) << name;
		EXPECT_EQ(scheme->getClassName(), name);
		EXPECT_STREQ(scheme->getTypeName(), "CRGBA");
	}
	std::unique_ptr<IClassable> exact(CClassRegistry::create("CPSColorBlenderExact"));
	auto* e = static_cast<CPSColorBlenderExact*>(exact.get());
	EXPECT_EQ(e->get(0.f), White);
	EXPECT_EQ(e->get(1.f), CRGBA(0, 0, 0, 255));
	std::unique_ptr<IClassable> sampled(CClassRegistry::create("CPSColorBlender"));
	EXPECT_EQ(static_cast<CPSColorBlender*>(sampled.get())->get(1.f), Black);
	std::unique_ptr<IClassable> memory(CClassRegistry::create("CPSColorMemory"));
	EXPECT_EQ(static_cast<CPSColorMemory*>(memory.get())->getDefaultValue(), White);
	VXTEST::CAssertCounter asserts;
	try
	{
		registerColorMakers();
		ADD_FAILURE() << "registered twice";
	}
	catch (const ERegisteredClass& ex)
	{
		EXPECT_STREQ(ex.what(), "Class already registered");
	}
}

TEST_F(PSColorTest, MemoryColourOrder)
{
	CPSColorMemory m;
	// The memory takes over the source, so nothing here deletes it; the pointer is good for as
	// long as m lives.
	auto* source = new CPSColorBlenderExact(Red, Red);
	m.setScheme(source);
	m.resize(4, 0);
	CPSLocated emitter;
	CPSEmitterState state;
	state.EmitterLocated = &emitter;
	m.newElement(state);
	m.setColorType(CVertexBuffer::VertexColorBGRA);
	m.setDefaultValue(Red);
	EXPECT_EQ(m.getDefaultValue(), Red);
	// One particle exists so far, at index 0. Slot 1 shows the default colour instead, set as Red
	// and held swapped.
	EXPECT_EQ(m.get(nullptr, 1), Blue); // stored in the driver's order
	// This colour was taken before the switch, so the switch has to convert what is already
	// stored.
	EXPECT_EQ(m.get(nullptr, 0), Blue);
	EXPECT_EQ(source->getFunctor().getColorType(), 1u);
	// A second switch converts nothing more but still reaches the source.
	source->setColorType(CVertexBuffer::VertexColorRGBA);
	m.setColorType(CVertexBuffer::VertexColorBGRA);
	EXPECT_EQ(m.get(nullptr, 0), Blue);
	EXPECT_EQ(source->getFunctor().getColorType(), 1u);
	// New particles take the source's colours in the same order.
	m.newElement(state);
	EXPECT_EQ(m.get(nullptr, 1), Blue);
	// Written in the plain order, left in type 0.
	const std::vector<uint8> bytes = writeBytes(m);
	EXPECT_EQ(m.getColorType(), 0u);
	EXPECT_EQ(m.get(nullptr, 0), Red);
	CPSColorMemory back;
	readBytes(back, bytes);
	// The reading side never had its type switched, so Red here shows that elements and default
	// were both written unswapped.
	EXPECT_EQ(back.get(nullptr, 1), Red);
	EXPECT_EQ(back.getDefaultValue(), Red);
	EXPECT_EQ(writeBytes(back), bytes);
	// One cut falls right at the start, the other loses just the last byte; both must throw.
	for (size_t cut : {size_t(2), bytes.size() - 1})
	{
		CPSColorMemory part;
		EXPECT_THROW(readBytes(part, std::vector<uint8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut))), EStream);
	}
}

TEST_F(PSColorTest, OperatorPassesTheOrderOn)
{
	CPSColorBinOp op;
	auto* arg = new CPSColorBlender(Red, Red);
	op.setArg(1, arg);
	op.setColorType(CVertexBuffer::VertexColorBGRA);
	EXPECT_EQ(arg->getFunctor().getColorType(), 1u);
	op.setArg(0, new CPSColorBlenderExact(CRGBA(100, 0, 0, 255), CRGBA(100, 0, 0, 255)));
	op.setOp(CPSBinOp::add);
	// The first argument was set after the earlier switch and is still in the plain order. A
	// second call brings both arguments into line before they are added.
	op.setColorType(CVertexBuffer::VertexColorBGRA);
	// Swapped, the arguments are (0, 0, 100, 255) and (0, 0, 255, 255). Their sum stops at 255 in
	// each channel instead of wrapping.
	EXPECT_EQ(op.get(CPSEmitterState()), CRGBA(0, 0, 255, 255));
	const std::vector<uint8> bytes = writeBytes(op);
	// Writing the operator puts its arguments back into type 0 too, so the driver's order must be
	// set again before further use.
	EXPECT_EQ(arg->getFunctor().getColorType(), 0u);
	CPSColorBinOp back;
	readBytes(back, bytes);
	EXPECT_EQ(back.get(CPSEmitterState()), CRGBA(255, 0, 0, 255));
	EXPECT_EQ(writeBytes(back), bytes);
}

} // namespace
} // namespace VX3DTEST
