/*
 * Puts a transformable through its setters and checks the matrix it composes, the date that counts
 * rebuilds and the touched bits that call for one. The last tests follow such bits up a chain of
 * fathers and register a value with a channel mixer. A small concrete subclass stands in for a
 * scene object, and each test builds its own on the stack. Misuse is checked through the
 * assertions it reports, since the calls go on after reporting.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "test_support.h"
#include "vyx/3d/animation_set.h"
#include "vyx/3d/channel_mixer.h"
#include "vyx/3d/transformable.h"

using namespace VX3D;

namespace
{

constexpr float HalfPi = float(std::numbers::pi / 2);

class CTestTransformable : public ITransformable
{
public:
	ITrack* getDefaultTrack(uint32) override { return nullptr; }
	void registerToChannelMixer(CChannelMixer* mixer, const std::string& prefix) override
	{
		LastChannel = addValue(mixer, PosValueId, SelfTouchedBit, prefix, false);
	}
	// Starts at 0, so the -1 of a registration that finds no channel differs from no call at all.
	sint32 LastChannel = 0;
};

// Compares with a tolerance because a quarter turn in floats leaves rounding errors; values that
// are stored and read back unchanged are compared exactly instead.
void expectNear(const CVector& v, const CVector& expected)
{
	EXPECT_NEAR(v.x, expected.x, 1e-5f);
	EXPECT_NEAR(v.y, expected.y, 1e-5f);
	EXPECT_NEAR(v.z, expected.z, 1e-5f);
}

} // namespace

TEST(Transformable, MatrixScalesAndRotatesAboutThePivotThenPlaces)
{
	CTestTransformable t;
	EXPECT_EQ(t.getTransformMode(), ITransformable::RotQuat);
	EXPECT_EQ(t.getScale(), CVector(1, 1, 1));
	t.setPos(CVector(1, 2, 3));
	// Without the pivot the point tested below would land at (1, 5, 3), so the expected (1.5, 4,
	// 3) shows that the pivot is taken off before scaling and added back after.
	t.setPivot(CVector(0.5f, 0, 0));
	t.setScale(CVector(2, 2, 2));
	CQuat q;
	q.setAngleAxis(CVector(0, 0, 1), HalfPi);
	t.setRotQuat(q);
	// One unit along X from the pivot: scaled to 2, turned onto Y, placed at pos + pivot.
	expectNear(t.getMatrix().mulPoint(CVector(1.5f, 0, 0)), CVector(1.5f, 4, 3));

	t.setTransformMode(ITransformable::RotEuler, CMatrix::ZYX);
	EXPECT_EQ(t.getRotOrder(), uint32(CMatrix::ZYX));
	// The same quarter turn given as angles must move the point to the same place, so position,
	// pivot and scale have to survive the mode change.
	t.setRotEuler(CVector(0, 0, HalfPi));
	expectNear(t.getMatrix().mulPoint(CVector(1.5f, 0, 0)), CVector(1.5f, 4, 3));
}

TEST(Transformable, DateRisesOncePerRebuild)
{
	CTestTransformable t;
	EXPECT_EQ(t.getMatrixDate(), 0u);
	t.getMatrix();
	// Reading an untouched object does not count as a rebuild.
	EXPECT_EQ(t.getMatrixDate(), 0u);

	t.setPos(CVector(1, 0, 0));
	// Two changes before one read cost a single rebuild: the date counts rebuilds, not setter
	// calls.
	t.setPos(CVector(2, 0, 0));
	EXPECT_TRUE(t.isTouched(ITransformable::PosValueId));
	t.getMatrix();
	t.getMatrix();
	EXPECT_EQ(t.getMatrixDate(), 1u);
	EXPECT_FALSE(t.isTouched(ITransformable::SelfTouchedBit));
	EXPECT_FALSE(t.isTouched(ITransformable::PosValueId));

	// A mode change alone rebuilds.
	t.setTransformMode(ITransformable::RotEuler, 3);
	t.getMatrix();
	EXPECT_EQ(t.getMatrixDate(), 2u);
}

TEST(Transformable, DirectMatrixIsSetAndNeverRebuilt)
{
	CTestTransformable t;
	t.setTransformMode(ITransformable::DirectMatrix);
	// Touched, but a direct matrix is never rebuilt.
	t.updateMatrix();
	EXPECT_EQ(t.getMatrixDate(), 0u);
	// With the flags down first, the SelfTouchedBit check below shows that setMatrix itself leaves
	// none raised.
	t.clearTransformFlags();

	CMatrix m;
	m.identity();
	m.setPos(CVector(4, 5, 6));
	t.setMatrix(m);
	// In this mode it is setMatrix that raises the date; the read that follows leaves it at 1.
	EXPECT_EQ(t.getMatrixDate(), 1u);
	EXPECT_FALSE(t.isTouched(ITransformable::SelfTouchedBit));
	EXPECT_EQ(t.getMatrix().getPos(), CVector(4, 5, 6));
	EXPECT_EQ(t.getMatrixDate(), 1u);

	// A setter in the wrong mode reports and goes on.
	VXTEST::CAssertCounter asserts;
	t.setPos(CVector(1, 1, 1));
	EXPECT_EQ(asserts.count(), 1u);
	// The text of the asserted condition is compared, so rewording that condition in the class
	// breaks this test.
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Mode==RotEuler || _Mode==RotQuat");
	t.setRotQuat(CQuat());
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Mode==RotQuat");
	t.setTransformMode(ITransformable::RotQuat);
	t.setMatrix(m);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Mode==DirectMatrix");
	t.setRotEuler(CVector());
	EXPECT_EQ(VXTEST::lastAssertExpression(), "_Mode==RotEuler");
	// One report for each of the four setters called in the wrong mode; the mode switch between
	// them adds none.
	EXPECT_EQ(asserts.count(), 4u);
}

TEST(Transformable, LookAtPointsYAtTheTarget)
{
	CTestTransformable t;
	t.setScale(CVector(2, 2, 2));
	t.setPivot(CVector(1, 1, 1));
	t.lookAt(CVector(1, 2, 3), CVector(4, 2, 3));
	EXPECT_EQ(t.getScale(), CVector(1, 1, 1));
	EXPECT_EQ(t.getPivot(), CVector::Zero);
	EXPECT_EQ(t.getPos(), CVector(1, 2, 3));
	const CMatrix& m = t.getMatrix();
	// The target lies 3 units along X, but local Y maps to a step of length 1: (1, 2, 3) becomes
	// (2, 2, 3). Local Z stays upright.
	expectNear(m.mulPoint(CVector(0, 1, 0)), CVector(2, 2, 3));
	expectNear(m.mulPoint(CVector(0, 0, 1)), CVector(1, 2, 4));

	// The roll turns the object about its own Y axis.
	CTestTransformable direct;
	direct.setTransformMode(ITransformable::DirectMatrix);
	direct.lookAt(CVector::Zero, CVector(0, 5, 0), HalfPi);
	const CMatrix& r = direct.getMatrix();
	expectNear(r.mulPoint(CVector(0, 1, 0)), CVector(0, 1, 0));
	// Only the axis is fixed: X must end up along Z, in either direction.
	EXPECT_NEAR(std::fabs(r.mulPoint(CVector(1, 0, 0)).z), 1.f, 1e-5f);
	EXPECT_EQ(direct.getMatrixDate(), 1u);
}

TEST(Transformable, ValueIdsAndNames)
{
	CTestTransformable t;
	const char* names[] = {"pos", "roteuler", "rotquat", "scale", "pivot"};
	for (uint32 id = 1; id <= 5; ++id)
	{
		EXPECT_STREQ(t.getValueName(id), names[id - 1]);
		EXPECT_NE(t.getValue(id), nullptr);
	}
	VXTEST::CAssertCounter asserts;
	// Ids 0 and 6 lie just outside the range 1 to 5; each reports once and yields an empty result.
	EXPECT_EQ(t.getValue(0), nullptr);
	EXPECT_STREQ(t.getValueName(6), "");
	EXPECT_EQ(asserts.count(), 2u);

	t.resize(33);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "count<=32");
}

TEST(Animatable, TouchMarksFathersUpToTheFirstAlreadyMarked)
{
	CTestTransformable grand, father, child;
	father.setFather(&grand, 7);
	// Linking alone already marks the father with the bit given for the link. It is cleared so
	// that the next mark must come from the child's side.
	EXPECT_TRUE(grand.isTouched(7));
	grand.clearFlag(7);

	child.setFather(&father, 6);
	EXPECT_TRUE(father.isTouched(6));
	// The walk tests the starting object's bit (6) at every level and sets each link's own bit.
	EXPECT_TRUE(grand.isTouched(7));

	// A father already holding the child's bit stops the walk.
	grand.clearFlag(7);
	child.touchParents();
	EXPECT_FALSE(grand.isTouched(7));

	CTestTransformable marked, son;
	marked.touch(6);
	son.setFather(&marked, 6);
	// Neither touch(6) nor a link on a bit already held raises bit 0 as well.
	EXPECT_FALSE(marked.isTouched(0));
}

TEST(Animatable, AddValueRegistersThroughTheMixer)
{
	CTestTransformable t;
	CAnimationSet animationSet;
	CChannelMixer mixer;
	mixer.setAnimationSet(&animationSet);
	t.registerToChannelMixer(&mixer, "bone.");
	// The animation set has no channel of that name.
	EXPECT_EQ(t.LastChannel, -1);

	VXTEST::CAssertCounter asserts;
	t.registerToChannelMixer(nullptr, "");
	EXPECT_EQ(t.LastChannel, -1);
	// An unknown name and a null mixer both give -1; the reported condition tells the two apart.
	EXPECT_EQ(VXTEST::lastAssertExpression(), "chanMixer");
	EXPECT_EQ(asserts.count(), 1u);
}
