// What the converter tests share: the plug-in loaded as the host loads it, script calls by name
// and patch objects built from quads.
#ifndef VX_TEST_CONVERTER_FIXTURE_H
#define VX_TEST_CONVERTER_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "fpo.h"
#include "patch_fixture.h"
#include "vyx_3dsmax_shared.h"

namespace VXCONVERTERTEST
{

// The library stays loaded for the life of the process, as the host keeps it.
inline CPluginLibrary& converter()
{
	static CPluginLibrary* lib = []
	{
		std::string error;
		CPluginLibrary* l = CPluginLibrary::Load(VYX_PATCH_CONVERTER, &error).release();
		if (!l)
			ADD_FAILURE() << error;
		return l;
	}();
	return *lib;
}

inline ClassDesc* converterClass(int i)
{
	auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(converter().Symbol("LibClassDesc"));
	return classDesc ? classDesc(i) : nullptr;
}

// Calls a script function of the converter.
inline Value* call(const char* name, std::vector<Value*> args)
{
	(void)converter();
	Primitive* p = Primitive::Find(name);
	if (!p)
		throw std::runtime_error(std::string("no script function ") + name);
	return p->Fn()(args.data(), int(args.size()));
}

inline Value* node(INode* n)
{
	return new MAXNode(n);
}
inline Value* integer(int v)
{
	return Integer::intern(v);
}

// A landscape patch object of quads, every patch with 2^u by 2^v tiles.
inline FPO* patchObject(const PatchMesh& mesh, int u = 2, int v = 2)
{
	PatchObject po;
	po.patch = mesh;
	auto* fpo = new FPO(po);
	for (int i = 0; i < fpo->PatchData->getUIPatchSize(); ++i)
		fpo->PatchData->getUIPatch(i).Init(u, v);
	return fpo;
}

// Two quads side by side: patch 0 on [0, 1] x [0, 1], patch 1 on [1, 2] x [0, 1].
inline PatchMesh twoQuads()
{
	return VXPATCHTEST::quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, {{{1, 0}, {1, 1}, {2, 1}, {2, 0}}}});
}

inline PatchMesh oneQuad()
{
	return VXPATCHTEST::quadMesh({{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}});
}

// A host object whose landscape patch object is only ever a new conversion.
class CTemporaryPatch : public PatchObject
{
public:
	int CanConvertToType(Class_ID id) override
	{
		return id == FENWAPATCHOBJ_CLASS_ID || PatchObject::CanConvertToType(id);
	}
	Object* ConvertToType(TimeValue t, Class_ID id) override
	{
		return id == FENWAPATCHOBJ_CLASS_ID ? new FPO(*this) : PatchObject::ConvertToType(t, id);
	}
};

class CConverterTest : public VXPATCHTEST::CPatchTest
{
protected:
	void SetUp() override
	{
		CPatchTest::SetUp();
		(void)converter();
		// The plug-in logs into the shared context's logs.
		_PluginWarnings = GetSharedVyxContext()->getWarningLog();
		if (_PluginWarnings == VXMISC::WarningLog.getLog())
			_PluginWarnings = nullptr;
		if (_PluginWarnings)
			_PluginWarnings->addDisplayer(&Warnings);
		Ip = GetCOREInterface();
		Ip->ResetScene();
		Ip->SetTime(0);
	}
	void TearDown() override
	{
		Ip->ResetScene();
		collectValues();
		if (_PluginWarnings)
			_PluginWarnings->removeDisplayer(&Warnings);
		CPatchTest::TearDown();
	}

	INode* addNode(const char* name, Object* obj)
	{
		INode* n = Ip->CreateObjectNode(obj);
		n->SetName(name);
		return n;
	}
	// The warnings logged since the last clear, without their line ends.
	std::vector<std::string> warnings() const
	{
		std::vector<std::string> texts = Warnings.texts();
		for (std::string& t : texts)
			while (!t.empty() && t.back() == '\n')
				t.pop_back();
		return texts;
	}
	// The node's own object as a landscape patch object.
	static FPO* fpoOf(INode* n) { return static_cast<FPO*>(n->GetObjectRef()); }

	Interface* Ip = nullptr;

private:
	VXMISC::CLog* _PluginWarnings = nullptr;
};

} // namespace VXCONVERTERTEST

#endif
