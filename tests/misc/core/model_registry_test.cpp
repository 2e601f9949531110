// Model classes created by class identifier through a registry.
#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"
#include "vyx/misc/model_registry.h"

using namespace VXMISC;

namespace
{
struct CModel
{
	virtual ~CModel() = default;
	virtual int kind() const { return 0; }
};
struct CModelA : CModel
{
	int kind() const override { return 1; }
};
struct CModelB : CModel
{
	int kind() const override { return 2; }
};
CModel* makeA()
{
	return new CModelA;
}
CModel* makeB()
{
	return new CModelB;
}
CModel* makeNothing()
{
	return nullptr;
}
} // namespace

TEST(ModelRegistry, CreatesReplacesAndRefuses)
{
	CModelRegistry<CModel> reg;
	const CClassId idA(1, 2), idB(3, 4);
	reg.registerModel(idA, CClassId::Null, &makeA);
	reg.registerModel(idB, idA, &makeB);
	EXPECT_EQ(reg.size(), 2u);
	ASSERT_NE(reg.find(idB), nullptr);
	EXPECT_EQ(reg.find(idB)->BaseId, idA);

	std::unique_ptr<CModel> a(reg.createModel(idA));
	ASSERT_TRUE(a);
	EXPECT_EQ(a->kind(), 1);

	// Registering again under an identifier replaces the entry.
	reg.registerModel(idA, CClassId::Null, &makeB);
	EXPECT_EQ(reg.size(), 2u);
	std::unique_ptr<CModel> replaced(reg.createModel(idA));
	EXPECT_EQ(replaced->kind(), 2);

	// A creator that gives nothing yields nothing.
	reg.registerModel(CClassId(9, 9), CClassId::Null, &makeNothing);
	EXPECT_EQ(reg.createModel(CClassId(9, 9)), nullptr);

	// Bad identifiers and missing creators: reported, refused, no model.
	VXTEST::CAssertCounter asserts;
	reg.registerModel(CClassId::Null, CClassId::Null, &makeA);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "idModel!=CClassId::Null");
	reg.registerModel(CClassId(7, 7), CClassId::Null, nullptr);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "creator");
	EXPECT_EQ(reg.size(), 3u);
	EXPECT_EQ(reg.createModel(CClassId::Null), nullptr);
	// An event identifier was never registered as a model: a stop report and no model.
	EXPECT_EQ(reg.createModel(VXMISC::MouseDownEventId), nullptr);
	EXPECT_EQ(VXTEST::lastAssertExpression(), "STOP");
	EXPECT_EQ(asserts.count(), 4u);

	// One registry per model type and library.
	EXPECT_EQ(&CModelRegistry<CModel>::instance(), &CModelRegistry<CModel>::instance());
	EXPECT_EQ(CModelRegistry<CModel>::instance().size(), 0u);
}
