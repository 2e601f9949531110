// Objects spawned by a skeleton's spawn-script text, sticked to a bone or at the spawn origin.
#include <gtest/gtest.h>

#include "../../misc/text_log_capture.h"
#include "test_support.h"
#include "vyx/3d/particle_system_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{

class CBoxShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CBoxShape)
	void serial(IStream&) override {}
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
};

class CFxShape : public CBoxShape
{
public:
	CTransformShape* createInstance(CScene& scene) override
	{
		auto* model = dynamic_cast<CTransformShape*>(scene.createModel(ParticleSystemModelClassId));
		if (model)
			model->Shape = this;
		return model;
	}
};

CBoneBase bone(const std::string& name, sint32 father)
{
	CBoneBase b;
	b.BoneName = name;
	b.FatherId = father;
	return b;
}

class SpawnScriptTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
		Scene.initDefaultRoots();
		Scene.setShapeBank(&Bank);
		// The test keeps a hold on each shape so that the bank does not drop them when unused.
		for (const char* name : {"a.shape", "b.shape", "c.shape", "sword.shape", "fx.shape"})
		{
			Held.push_back(std::string(name) == "fx.shape" ? new CFxShape : new CBoxShape);
			Bank.add(name, Held.back());
		}
		Shape = new CSkeletonShape;
		static_cast<CSkeletonShape*>(Shape.getPtr())->build({bone("root", -1), bone("hand", 0), bone("right hand", 0)});
		Skel = static_cast<CSkeletonModel*>(Shape->createInstance(Scene));
	}
	void TearDown() override
	{
		EXPECT_EQ(Asserts.count(), 0u) << VXTEST::lastAssertExpression();
		Scene.release();
		CSceneModelRegistry::instance().clear();
		CScene::registerBasics();
	}
	void play(const std::string& text)
	{
		static_cast<CAnimatedValueString*>(Skel->getValue(CSkeletonModel::SpawnScriptValue))->Value = text;
		Skel->traverseAnimDetail();
	}
	const std::vector<CSkeletonSpawnScript::CInstance>& entries() { return Skel->getSpawnScriptState().getInstances(); }
	CTransform* model(size_t i) { return entries().at(i).Model; }
	IShape* shapeOf(size_t i)
	{
		auto* m = dynamic_cast<CTransformShape*>(model(i));
		return m ? static_cast<IShape*>(m->Shape) : nullptr;
	}
	size_t numModels() const { return Scene.getModels().size(); }

	std::vector<CSmartPtr<IShape>> Held;
	CShapeBank Bank;
	CScene Scene{true};
	CSmartPtr<IShape> Shape;
	CSkeletonModel* Skel = nullptr;
	VXTEST::CAssertCounter Asserts;
};

} // namespace

TEST_F(SpawnScriptTest, ChangedLinesRespawnOnlyWhatChanged)
{
	const size_t before = numModels();
	play("objw 1 a.shape\nobjl 2 b.shape hand\n");
	ASSERT_EQ(entries().size(), 2u);
	// Weak pointers tell a deleted model from a new one made at its address.
	CRefPtr<CTransform> a = model(0);
	CRefPtr<CTransform> b = model(1);
	ASSERT_NE(a.get(), nullptr);
	ASSERT_NE(b.get(), nullptr);
	EXPECT_EQ(shapeOf(0), Bank.getShape("a.shape"));
	// The world one follows the spawn origin through bone 0; the other is sticked to its bone.
	EXPECT_TRUE(a->getStateFlag(CTransform::IsStickedToSpawnOrigin));
	EXPECT_FALSE(b->getStateFlag(CTransform::IsStickedToSpawnOrigin));
	EXPECT_EQ(a->getFatherSkeletonModel(), Skel);
	EXPECT_EQ(Skel->getBoneUsage(1, CSkeletonModel::UsedBySticked), 1);
	EXPECT_EQ(numModels(), before + 2);

	play("objl 2 b.shape hand\nobjw 3 c.shape");
	ASSERT_EQ(entries().size(), 2u);
	ASSERT_NE(b.get(), nullptr);
	EXPECT_EQ(model(0), b.get());
	EXPECT_EQ(shapeOf(1), Bank.getShape("c.shape"));
	EXPECT_EQ(numModels(), before + 2);
	EXPECT_EQ(a.get(), nullptr);

	// An empty script deletes everything.
	play("");
	EXPECT_TRUE(entries().empty());
	EXPECT_EQ(numModels(), before);
	EXPECT_EQ(Skel->getBoneUsage(1, CSkeletonModel::UsedBySticked), 0);
}

TEST_F(SpawnScriptTest, LinesAndWords)
{
	// The bone name is the rest of the line; short lines and unknown commands spawn nothing.
	play("objl 4 sword.shape right hand\nobjl 4 sword.shape\nobjw 4\nobjx 5 a.shape\n\n");
	ASSERT_EQ(entries().size(), 1u);
	ASSERT_NE(model(0), nullptr);
	EXPECT_EQ(model(0)->getFatherSkeletonModel(), Skel);
	EXPECT_EQ(Skel->getBoneUsage(2, CSkeletonModel::UsedBySticked), 1);
	EXPECT_EQ(Skel->getBoneUsage(1, CSkeletonModel::UsedBySticked), 0);

	// Runs of spaces split like one, but the line is kept as written: this one respawns.
	CRefPtr<CTransform> first = model(0);
	play("objl  4   sword.shape right hand");
	ASSERT_EQ(entries().size(), 1u);
	EXPECT_EQ(first.get(), nullptr);
	EXPECT_NE(model(0), nullptr);
	EXPECT_EQ(Skel->getBoneUsage(2, CSkeletonModel::UsedBySticked), 1);

	// An unknown bone or shape keeps an entry without a model, not retried.
	VXTEST::CTextLogCapture capture;
	play("objl 1 sword.shape elbow\nobjw 2 missing.shape");
	ASSERT_EQ(entries().size(), 2u);
	EXPECT_EQ(model(0), nullptr);
	EXPECT_EQ(model(1), nullptr);
	EXPECT_TRUE(capture.contains("missing.shape"));
}

TEST_F(SpawnScriptTest, CreationsWaitForTheEndOfTheRender)
{
	play("objw 1 a.shape");
	CRefPtr<CTransform> a = model(0);
	Scene.beginPartRender();
	play("objw 2 b.shape");
	// The deletion is asked at once (the scene defers the model's end), the creation waits.
	ASSERT_EQ(entries().size(), 1u);
	EXPECT_EQ(model(0), nullptr);
	EXPECT_EQ(Scene.getNumSpawnScriptModelRequests(), 1u);
	Scene.endPartRender();
	EXPECT_EQ(a.get(), nullptr);
	ASSERT_NE(model(0), nullptr);
	EXPECT_EQ(shapeOf(0), Bank.getShape("b.shape"));
	EXPECT_EQ(Scene.getNumSpawnScriptModelRequests(), 0u);
}

TEST_F(SpawnScriptTest, AQueuedRequestLandsOnlyOnItsOwnLine)
{
	Scene.beginPartRender();
	play("objw 1 a.shape");
	// Before the render ends the line goes and another takes its index.
	play("objw 2 b.shape");
	Scene.endPartRender();
	ASSERT_EQ(entries().size(), 1u);
	ASSERT_NE(model(0), nullptr);
	EXPECT_EQ(shapeOf(0), Bank.getShape("b.shape"));
	EXPECT_EQ(Bank.getShape("a.shape")->getRefCount(), 2);

	// A request for a deleted skeleton does nothing.
	Scene.beginPartRender();
	play("objw 3 c.shape");
	Scene.deleteModel(Skel);
	Scene.endPartRender();
	Skel = nullptr;
	EXPECT_EQ(Bank.getShape("c.shape")->getRefCount(), 2);
}

TEST_F(SpawnScriptTest, ParticleSystemsGetTheSpawnOrigin)
{
	play("objw 1 fx.shape");
	ASSERT_EQ(entries().size(), 1u);
	auto* ps = dynamic_cast<CParticleSystemModel*>(model(0));
	ASSERT_NE(ps, nullptr);
	EXPECT_EQ(entries()[0].PS, ps);
	EXPECT_EQ(ps->getUserMatrix().getPos(), CVector::Zero);
	EXPECT_EQ(ps->getUserMatrix().getJ(), CVector(0, 1, 0));

	// Sticked to the spawn origin, it follows it rather than bone 0.
	Skel->Bones[0].setPos(CVector(3, 0, 0));
	Skel->traverseAnimDetail();
	ps->traverseAnimDetail();
	EXPECT_EQ(ps->getWorldMatrix().getPos(), CVector::Zero);
}

TEST_F(SpawnScriptTest, DeletingTheSkeletonDeletesWhatItSpawned)
{
	const size_t before = numModels();
	play("objw 1 a.shape\nobjl 2 b.shape hand");
	ASSERT_EQ(numModels(), before + 2);
	// One of them deleted by someone else meanwhile.
	Scene.deleteInstance(static_cast<CTransformShape*>(model(0)));
	EXPECT_EQ(model(0), nullptr);
	Scene.deleteModel(Skel);
	Skel = nullptr;
	EXPECT_EQ(numModels(), before - 1);
	EXPECT_EQ(Bank.getShape("b.shape")->getRefCount(), 2);
}
