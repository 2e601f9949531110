// What the tileset tool tests share: the library's module attached once, the tool reset and the
// host's scene emptied around each test.
#ifndef VX_TEST_TILESET_FIXTURE_H
#define VX_TEST_TILESET_FIXTURE_H

#include "patch_fixture.h"
#include "rgb_add.h"
#include "tileset_tool.h"
#include "ui/model.h"

extern "C" BOOL DllMain(HINSTANCE instance, ULONG reason, void*);

namespace VXTILESETTEST
{

class CTilesetTest : public VXPATCHTEST::CPatchTest
{
protected:
	void SetUp() override
	{
		CPatchTest::SetUp();
		// The library's module, as the host attaches it under its file.
		static const bool attached =
		    DllMain(VXUI::attachModule("tileset_tool", "tileset_tool.so"), DLL_PROCESS_ATTACH, nullptr);
		(void)attached;
		Ip = GetCOREInterface();
		Ip->ResetScene();
		resetTool();
	}
	void TearDown() override
	{
		if (theTileset_tool.hPanel)
			theTileset_tool.EndEditParams(Ip, &Util);
		resetTool();
		Ip->ResetScene();
		CPatchTest::TearDown();
	}
	static void resetTool()
	{
		theTileset_tool.Bank.clear();
		theTileset_tool.Path.clear();
		theTileset_tool.Land = 0;
	}

	Interface* Ip = nullptr;
	IUtil Util;
};

// A map of one colour, for the sub-maps of the additive map.
class CConstantMap : public Texmap
{
public:
	explicit CConstantMap(AColor c, float mono = 0.f) : C(c), Mono(mono) {}
	AColor EvalColor(ShadeContext&) override { return C; }
	float EvalMono(ShadeContext&) override { return Mono; }
	Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(C.r, 0, 0); }
	RefTargetHandle Clone(RemapDir&) override { return new CConstantMap(C, Mono); }
	AColor C;
	float Mono;
};

} // namespace VXTILESETTEST

#endif
