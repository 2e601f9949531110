// The exporter's zone command: a landscape patch object's zone written to a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "export_fixture.h"
#include "unit_patch_object.h"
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

} // namespace

// Exports the node, then reads the file back through CZone::serial, so the content is checked and
// not the bytes. The last argument of exportZone is the zone id that getZoneId must return.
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
	// Fatal on a mismatch, since the next lines index patches[0].
	ASSERT_EQ(patches.size(), 1u);
	EXPECT_EQ(patches[0].OrderS, 4);
	EXPECT_EQ(patches[0].OrderT, 2);

	// A node without an object has no patch: the call must return false and leave no file at the
	// destination.
	INode* empty = addNode("Nothing", nullptr);
	EXPECT_FALSE(theCVyxExport.exportZone((VXTEST::workDir() / "none.zone").string().c_str(), *empty, 0));
	EXPECT_FALSE(fs::exists(VXTEST::workDir() / "none.zone"));
}
