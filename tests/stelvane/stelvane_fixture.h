// What the Stelvane script tests share: the utility's objects attached to a module beside a
// stelvane.cfg, script calls by name, zones of unit quads and a registered tile bank.
#ifndef VX_TEST_STELVANE_FIXTURE_H
#define VX_TEST_STELVANE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "fpo.h"
#include "max_to_kest.h"
#include "patch_fixture.h"
#include "test_support.h"
#include "ui/model.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/file.h"
#include "vyx_patch_mesh.h"

extern "C" BOOL DllMain(HINSTANCE instance, ULONG reason, void*);

namespace VXSTELVANETEST
{

namespace fs = std::filesystem;

// Where the utility's objects believe their library lies: stelvane.cfg is read from there.
inline const fs::path& pluginDir()
{
	static const fs::path dir = VXTEST::workDir() / "plugin";
	return dir;
}

// Cells of three units with vertices every unit: each cell side has two vertices, a third of
// the side from its corners, as a symmetrical edge has.
inline void writeConfig(const std::string& extra = "")
{
	fs::create_directories(pluginDir());
	std::ofstream(pluginDir() / "stelvane.cfg") << "cell_size = 3.0;\nsnap = 0.1;\nzone_snapeshot_res = 64;\n"
	                                               "primitive_class_filename = \"\";\n"
	                                            << extra;
}

inline void attachUtility()
{
	static const bool attached = []
	{
		writeConfig();
		HINSTANCE module = VXUI::attachModule("stelvane_utility", (pluginDir() / "stelvane_utility.so").string());
		return DllMain(module, DLL_PROCESS_ATTACH, nullptr) == TRUE;
	}();
	EXPECT_TRUE(attached);
}

inline Value* call(const char* name, std::vector<Value*> args)
{
	Primitive* p = Primitive::Find(name);
	if (!p)
		throw std::runtime_error(std::string("no script function ") + name);
	return p->Fn()(args.data(), int(args.size()));
}
inline Value* str(const std::string& s)
{
	return new String(s);
}
inline Value* integer(int v)
{
	return Integer::intern(v);
}
inline Array* array(std::vector<Value*> items = {})
{
	auto* a = new Array;
	a->Items = std::move(items);
	return a;
}

// Quads by their corners, counter-clockwise, in one patch object.
inline FPO* zoneOfQuads(const std::vector<VXPATCHTEST::TQuad>& q)
{
	PatchObject po;
	po.patch = VXPATCHTEST::quadMesh(q);
	auto* fpo = new FPO(po);
	for (int i = 0; i < fpo->PatchData->getUIPatchSize(); ++i)
		fpo->PatchData->getUIPatch(i).Init(1, 1);
	return fpo;
}

// Unit quads at the given lower-left corners.
inline FPO* zoneOf(const std::vector<std::pair<int, int>>& quads)
{
	std::vector<VXPATCHTEST::TQuad> q;
	for (auto [x, y] : quads)
		q.push_back({{{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}});
	return zoneOfQuads(q);
}

// The unit quads of cells (three units a side) at the given cell indices.
inline std::vector<std::pair<int, int>> cells(const std::vector<std::pair<int, int>>& at)
{
	std::vector<std::pair<int, int>> quads;
	for (auto [cx, cy] : at)
		for (int dy = 0; dy < 3; ++dy)
			for (int dx = 0; dx < 3; ++dx)
				quads.emplace_back(3 * cx + dx, 3 * cy + dy);
	return quads;
}

class CStelvaneTest : public VXPATCHTEST::CPatchTest
{
protected:
	void SetUp() override
	{
		CPatchTest::SetUp();
		attachUtility();
		Ip = GetCOREInterface();
		Ip->ResetScene();
		Ip->SetTime(0);
		resetBanks();
	}
	void TearDown() override
	{
		writeConfig();
		resetBanks();
		Ip->ResetScene();
		collectValues();
		CPatchTest::TearDown();
	}
	static void resetBanks()
	{
		for (VXKEST::CBankSlots* s : {&VXKEST::exportBankSlots(), &VXKEST::snapshotBankSlots()})
		{
			s->TileBank.reset();
			s->FarBank.reset();
		}
	}

	INode* addZone(const char* name, const std::vector<std::pair<int, int>>& cellIndices)
	{
		return addQuads(name, zoneOf(cells(cellIndices)));
	}
	INode* addQuads(const char* name, FPO* zone)
	{
		INode* n = Ip->CreateObjectNode(zone);
		n->SetName(name);
		return n;
	}
	static Value* node(INode* n) { return new MAXNode(n); }

	// A tile bank and its far bank named in the registry, in a directory of their own.
	void registerBank(bool withFarBank = true)
	{
		const fs::path dir = VXTEST::workDir() / "banks";
		fs::create_directories(dir);
		VX3D::CTileBank bank;
		bank.addTileSet("s");
		VXMISC::COFile f((dir / "kest.bank").string());
		bank.serial(f);
		f.close();
		fs::remove(dir / "kest.farbank");
		if (withFarBank)
		{
			VX3D::CTileFarBank far;
			VXMISC::COFile ff((dir / "kest.farbank").string());
			far.serial(ff);
			ff.close();
		}
		SetBankPathInRegistry((dir / "kest.bank").string());
	}

	// A fresh directory under the working directory, with the given subdirectories.
	static fs::path freshDir(const std::string& name, const std::vector<std::string>& subdirs = {})
	{
		const fs::path dir = VXTEST::workDir() / name;
		fs::remove_all(dir);
		fs::create_directories(dir);
		for (const std::string& s : subdirs)
			fs::create_directories(dir / s);
		return dir;
	}
	static std::set<std::string> filesIn(const fs::path& dir)
	{
		std::set<std::string> names;
		for (const auto& e : fs::recursive_directory_iterator(dir))
			if (e.is_regular_file())
				names.insert(fs::relative(e.path(), dir).generic_string());
		return names;
	}
	// The listener's lines.
	static std::vector<std::string> lines() { return theListener().Lines(); }

	Interface* Ip = nullptr;
};

} // namespace VXSTELVANETEST

#endif
