/*
 * Checks how a vertex program keeps its source variants and what compiling adds to it. Sources go
 * in through addSource, the driver double compiles them into a record, and built-in indices are
 * then read through the program. Sources must be added before compilation, and the record goes
 * when either the program or the driver lets go.
 */
#include <gtest/gtest.h>

#include "driver_double.h"
#include "test_support.h"
#include "vyx/3d/vertex_program.h"

using namespace VX3D;
using namespace VX3DTEST;
using VXMISC::CSmartPtr;

TEST(Program, SourcesAreIndexedInOrderAndAddingAfterCompilationAsserts)
{
	CSmartPtr<CVertexProgram> program = new CVertexProgram;
	for (uint32 i = 0; i < 3; ++i)
		EXPECT_EQ(program->addSource(new IProgram::CSource), i);

	CDriverDouble driver;
	ASSERT_TRUE(driver.compileVertexProgram(program));
	EXPECT_EQ(program->getCompiledSource(), program->getSource(0));
	VXTEST::CAssertCounter asserts;
	EXPECT_EQ(program->addSource(new IProgram::CSource), 3u);
	EXPECT_EQ(asserts.count(), 1u);
	// Dropping the last reference must remove the record while the driver is still alive, so this
	// comes before the driver's release.
	program = nullptr;
	EXPECT_EQ(driver.programRecordCount(), 0u);
	driver.release();
}

TEST(Program, TextConstructorMakesOneVyxvpVariant)
{
	CVertexProgram program("!!VP1.0\nEND");
	ASSERT_EQ(program.getSourceNb(), 1u);
	IProgram::CSource* source = program.getSource(0);
	EXPECT_EQ(source->Profile, 0x31010001u);
	EXPECT_EQ(std::string(source->SourceText, source->SourceLen), "!!VP1.0\nEND");
	// The text pointer refers to the source's own copy, so the caller's string need not outlive
	// the constructor.
	EXPECT_EQ(source->SourceText, source->SourceCopy.c_str());
}

TEST(Program, BuiltinIndicesComeFromTheDriverRecord)
{
	CSmartPtr<CVertexProgram> program = new CVertexProgram;
	IProgram::CSource* source = new IProgram::CSource;
	source->ParamIndices["modelViewProjection"] = 0;
	source->ParamIndices["fog"] = 4;
	program->addSource(source);
	CDriverDouble driver;
	driver.compileVertexProgram(program);
	EXPECT_EQ(program->getBuiltinIndex(IProgram::ModelViewProjection), 0u);
	EXPECT_EQ(program->getBuiltinIndex(IProgram::Fog), 4u);
	// A parameter absent from ParamIndices gives ~0u, since 0 is a valid index.
	EXPECT_EQ(program->getBuiltinIndex(IProgram::ModelView), ~0u);
	EXPECT_EQ(driver.programRecordCount(), 1u);
	// The record dies with the driver's release; the program keeps its variants.
	driver.release();
	EXPECT_EQ(program->m_DrvInfo.get(), nullptr);
	EXPECT_EQ(program->getSourceNb(), 1u);
}

TEST(Program, SharedSourceOutlivesOneHolder)
{
	CSmartPtr<IProgram::CSource> keep = new IProgram::CSource;
	keep->setSource(std::string("shared"));
	{
		CVertexProgram a, b;
		a.addSource(keep);
		b.addSource(keep);
		// One reference for keep and one for each program.
		EXPECT_EQ(keep->getRefCount(), 3);
	}
	EXPECT_EQ(keep->getRefCount(), 1);
	EXPECT_EQ(keep->SourceCopy, "shared");
}
