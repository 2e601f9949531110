// The exporter's zone command: a landscape patch object's zone written to a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "export_fixture.h"
#include "fpo.h"
#include "test_support.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/file.h"
#include "vyx_export.h"

namespace fs = std::filesystem;
using namespace VXMISC;
using namespace VXEXPORTTEST;

namespace
{

class ZoneCommandTest : public CExportTest
{
};

// One patch over the unit square.
FPO* unitPatchObject()
{
	PatchObject host;
	PatchMesh& m = host.patch;
	m.setNumVerts(4);
	m.setNumVecs(12);
	m.setNumPatches(1);
	const Point3 corners[4] = {Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 1, 0), Point3(1, 0, 0)};
	for (int i = 0; i < 4; ++i)
		m.verts[size_t(i)].p = corners[i];
	Patch& p = m.patches[0];
	p.SetType(PATCH_QUAD);
	p.setVerts(0, 1, 2, 3);
	for (int k = 0; k < 4; ++k)
	{
		m.vecs[size_t(4 + 2 * k)].p = corners[k] + (corners[(k + 1) % 4] - corners[k]) / 3.f;
		m.vecs[size_t(5 + 2 * k)].p = corners[(k + 1) % 4] + (corners[k] - corners[(k + 1) % 4]) / 3.f;
		p.vec[2 * k] = 4 + 2 * k;
		p.vec[2 * k + 1] = 5 + 2 * k;
		p.interior[k] = k;
	}
	EXPECT_TRUE(m.buildLinkages());
	FPO* o = new FPO(host);
	o->PatchData->getUIPatch(0).Init(2, 1, false);
	return o;
}

} // namespace

TEST_F(ZoneCommandTest, WritesThePatchObjectsZoneAndRefusesOtherNodes)
{
	INode* node = addNode("Land", unitPatchObject());
	theCVyxExport.init(false, false, &Ip, false);
	const fs::path dest = VXTEST::workDir() / "land.zone";
	ASSERT_TRUE(theCVyxExport.exportZone(dest.string().c_str(), *node, 0));
	CIFile in;
	ASSERT_TRUE(in.open(dest.string()));
	VX3D::CZone zone;
	zone.serial(in);
	EXPECT_EQ(zone.getZoneId(), 0);
	std::vector<VX3D::CPatchInfo> patches;
	std::vector<VX3D::CBorderVertex> borders;
	zone.extractPatchInfos(patches, borders);
	ASSERT_EQ(patches.size(), 1u);
	EXPECT_EQ(patches[0].OrderS, 4);
	EXPECT_EQ(patches[0].OrderT, 2);

	INode* empty = addNode("Nothing", nullptr);
	EXPECT_FALSE(theCVyxExport.exportZone((VXTEST::workDir() / "none.zone").string().c_str(), *empty, 0));
	EXPECT_FALSE(fs::exists(VXTEST::workDir() / "none.zone"));
}
