// Copies of particle elements through serialisation.
#include "particle_editor_fixture.h"

#include "dup_ps.h"
#include "vyx/3d/ps_force.h"
#include "vyx/3d/ps_forces.h"

using namespace VX3D;
using namespace VXMI;
using namespace VXMITEST;
using namespace VXMISC;

namespace
{

// An emitter the class registry does not know: its copy cannot be read back.
class CUnknownEmitter : public CPSEmitterOmni
{
public:
	// The single override; the rest is CPSEmitterOmni's, so a failed copy comes down to this name.
	std::string getClassName() override { return "CUnknownEmitterForCopies"; }
};

// Serialises the system to memory so that two states can be compared byte for byte. The caller
// keeps ownership of ps.
std::vector<uint8> bytesOf(CParticleSystem* ps)
{
	CMemStream s;
	s.serialPtr(ps);
	// Copied out, as the buffer belongs to the local stream.
	return std::vector<uint8>(s.buffer(), s.buffer() + s.length());
}

class DupPSTest : public CParticleEditorTest
{
protected:
	void SetUp() override
	{
		CParticleEditorTest::SetUp();
		open();
		// Three located groups; the second's gravity acts on the third.
		PS.reset(makeSystem("fire", 3));
		for (const char* name : {"smoke", "sparks"})
		{
			auto* loc = new CPSLocated;
			loc->setName(name);
			PS->attach(loc);
		}
		auto* gravity = new CPSGravity;
		gravity->setName("down");
		located(1)->bind(gravity);
		// A link across groups: the gravity is bound to group 1 but points at group 2, which is no
		// part of a copy of the gravity alone.
		gravity->attachTarget(located(2));
	}
	// Index 0 is makeSystem's own group, 1 is "smoke" and 2 is "sparks"; null if the process is
	// not a CPSLocated.
	CPSLocated* located(uint32 k) { return dynamic_cast<CPSLocated*>(PS->getProcess(k)); }
	std::unique_ptr<CParticleSystem> PS;
};

} // namespace

TEST_F(DupPSTest, ElementsOfASystemComeAloneAndLeaveTheSourceAsItWas)
{
	// Taken before the first copy, to be compared once the copies are made.
	const std::vector<uint8> before = bytesOf(PS.get());
	std::unique_ptr<CPSLocated> loc(DupPSLocated(located(0)));
	ASSERT_TRUE(loc);
	EXPECT_EQ(loc->getOwner(), nullptr);
	EXPECT_EQ(loc->getName(), "loc");
	EXPECT_EQ(loc->getSize(), 3u);
	ASSERT_EQ(loc->getNbBoundObjects(), 1u);
	EXPECT_TRUE(dynamic_cast<CPSEmitterRectangle*>(loc->getBoundObject(0)));

	std::unique_ptr<CPSLocatedBindable> emitter(DupPSLocatedBindable(located(0)->getBoundObject(0)));
	ASSERT_TRUE(emitter);
	EXPECT_TRUE(dynamic_cast<CPSEmitterRectangle*>(emitter.get()));
	EXPECT_EQ(emitter->getOwner(), nullptr);
	std::unique_ptr<CPSLocatedBindable> gravity(DupPSLocatedBindable(located(1)->getBoundObject(0)));
	ASSERT_TRUE(gravity);
	EXPECT_EQ(gravity->getName(), "down");

	EXPECT_EQ(PS->getNbProcess(), 3u);
	// Finer than the count above: a name, element or link changed in the source by copying would
	// show here too.
	EXPECT_EQ(bytesOf(PS.get()), before);

	// A located of no system, and a bound object of no located.
	std::unique_ptr<CPSLocated> again(DupPSLocated(loc.get()));
	ASSERT_TRUE(again);
	EXPECT_EQ(again->getNbBoundObjects(), 1u);
	// The source here is itself a copy without an owner. The cast below yields null for a null
	// copy, so it checks both success and type.
	std::unique_ptr<CPSLocatedBindable> free(DupPSLocatedBindable(emitter.get()));
	EXPECT_TRUE(dynamic_cast<CPSEmitterRectangle*>(free.get()));
	EXPECT_EQ(DupPSLocated(nullptr), nullptr);
	EXPECT_EQ(DupPSLocatedBindable(nullptr), nullptr);
}

TEST_F(DupPSTest, AClassThatCannotBeReadBackGivesNull)
{
	located(2)->bind(new CUnknownEmitter);
	EXPECT_EQ(DupPSLocated(located(2)), nullptr);
	EXPECT_EQ(DupPSLocatedBindable(located(2)->getBoundObject(0)), nullptr);
	EXPECT_EQ(PS->getNbProcess(), 3u);
	// The one left is the unknown emitter: the gravity only targets this group and is bound to
	// group 1.
	EXPECT_EQ(located(2)->getNbBoundObjects(), 1u);
}
