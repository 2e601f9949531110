// Spawn-script texts played one after another on a skeleton, one of them while the scene renders.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_shape.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

class CFuzzBoxShape : public IShape
{
public:
	VXMISC_DECLARE_CLASS(CFuzzBoxShape)
	void serial(IStream&) override {}
	void render(IDriver*, CTransformShape*, bool) override {}
	void flushTextures(IDriver&, uint) override {}
	float getNumTriangles(float) override { return 0; }
};

CBoneBase bone(const char* name, sint32 father)
{
	CBoneBase b;
	b.BoneName = name;
	b.FatherId = father;
	return b;
}

// Every line's shape word (the third) names a shape of the bank.
bool onlyBankShapes(const std::string& text)
{
	size_t lineStart = 0;
	while (lineStart <= text.size())
	{
		size_t lineEnd = text.find('\n', lineStart);
		if (lineEnd == std::string::npos)
			lineEnd = text.size();
		std::vector<std::string> words;
		size_t at = lineStart;
		while (at < lineEnd && words.size() < 3)
		{
			while (at < lineEnd && text[at] == ' ')
				++at;
			size_t end = at;
			while (end < lineEnd && text[end] != ' ')
				++end;
			if (end > at)
				words.push_back(text.substr(at, end - at));
			at = end;
		}
		if (words.size() == 3 && words[2] != "a.shape" && words[2] != "b.shape")
			return false;
		lineStart = lineEnd + 1;
	}
	return true;
}

void read(const uint8_t* data, size_t size)
{
	static const bool registered = (CScene::registerBasics(), true);
	(void)registered;
	// Scripts are separated by a zero byte.
	std::vector<std::string> scripts(1);
	for (size_t i = 0; i < size; ++i)
	{
		if (data[i] == 0)
			scripts.emplace_back();
		else
			scripts.back().push_back(char(data[i]));
	}

	std::vector<CSmartPtr<IShape>> held;
	CShapeBank bank;
	for (const char* name : {"a.shape", "b.shape"})
	{
		held.push_back(new CFuzzBoxShape);
		bank.add(name, held.back());
	}
	CSmartPtr<IShape> skelShape = new CSkeletonShape;
	static_cast<CSkeletonShape*>(skelShape.getPtr())->build({bone("root", -1), bone("hand", 0), bone("right hand", 0)});
	CScene scene(true);
	scene.initDefaultRoots();
	scene.setShapeBank(&bank);
	auto* skel = static_cast<CSkeletonModel*>(skelShape->createInstance(scene));
	for (size_t i = 0; i < scripts.size() && i < 8; ++i)
	{
		// Shapes missing from the bank would be looked for on disk: keep to the bank's.
		if (!onlyBankShapes(scripts[i]))
			continue;
		const std::string& text = scripts[i];
		const bool rendering = i % 2 == 1;
		if (rendering)
			scene.beginPartRender();
		static_cast<CAnimatedValueString*>(skel->getValue(CSkeletonModel::SpawnScriptValue))->Value = text;
		skel->traverseAnimDetail();
		if (rendering)
			scene.endPartRender();
	}
	scene.deleteModel(skel);
	scene.release();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// The lines an exporter writes ("objw %d %s\n", "objl %d %s %s\n"), then a change of them.
	const std::string first = "objw 1 a.shape\nobjl 2 b.shape hand\n";
	const std::string second = "objl 2 b.shape hand\nobjl 3 a.shape right hand\n";
	seeds.add(first);
	seeds.add(first + std::string(1, '\0') + second + std::string(1, '\0'));
}

const CFuzzTarget target("spawn_script", read, writeSeeds);

} // namespace
