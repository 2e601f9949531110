// The viewer's configuration file beside its library: the driver choice, then the full read.
#include <unistd.h>

#include <filesystem>

#include "fuzz_target.h"
#include "inspector.h"
#include "vyx/misc/path.h"
#include "win/message_box.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// Boxes are answered unseen.
class CSilentBoxes : public VXWIN::IMessageBoxHandler
{
public:
	VXWIN::sint32 show(const VXWIN::CMessageBoxCall&) override { return VXWIN::IdOk; }
};

// Each input becomes a real file in a scratch folder, because the viewer looks for its
// configuration beside its module.
void read(const uint8_t* data, size_t size)
{
	static CSilentBoxes boxes;
	// The process id in the name keeps fuzzers running side by side out of each other's files.
	static const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("vyx_fuzz_viewer_" + std::to_string(::getpid()));
	std::filesystem::create_directories(dir);
	VXWIN::IMessageBoxHandler* previous = VXWIN::setMessageBoxHandler(&boxes);
	writeFile((dir / "model_inspector.cfg").string(), data, size);
	// Only the folder of this path has a use here: no library is created, just the configuration
	// file next to where it would be.
	VXMI::CModelInspector::ModuleFileForTests = (dir / "libmodel_inspector_dll_r.so").string();
	{
		// The inner block destroys the viewer while the module path and the silent boxes are still
		// in place.
		VXMI::CModelInspector viewer;
		viewer.readDriverConfig();
		viewer.loadConfigFile();
	}
	VXMI::CModelInspector::ModuleFileForTests.clear();
	VXWIN::setMessageBoxHandler(previous);
	// With an error code, remove_all reports a failed removal there instead of throwing.
	std::error_code ignored;
	std::filesystem::remove_all(dir, ignored);
	// CPath is shared by the whole process, so it is emptied before the next input.
	CPath::clearMap();
	CPath::clearAltPaths();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add("camera_focal = 60;\n");
	seeds.add(
	    "driver = \"direct3d\";\nsearch_pathes = { \"/nowhere\" };\nextensions_remapping = { \"dds\", \"tga\" };\n"
	    "sample_path = \"samples\";\npacked_sheet_path = \"sheets\";\nscene_light_enabled = 1;\n"
	    "scene_light_sun_ambiant = { 300, 20, 20 };\nscene_light_sun_dir = { 0, 0, 0 };\n"
	    "character_scale_pos = 2;\nfog = 1;\nfog_start = 1;\nfog_end = 50;\nfog_color = { 1, 2, 3 };\n"
	    "cloud_count = 9;\ncloud_diffuse = { 4, 5, 6 };\ncloud_ambient = { 7, 8, 9 };\ncloud_speed = 1;\n"
	    "cloud_update_period = 3;\ncloud_wind_speed = 4;\n");
	seeds.add("scene_light_sun_diffuse = { 1 };\n");
}

const CFuzzTarget target("model_inspector_config", read, writeSeeds);

} // namespace
