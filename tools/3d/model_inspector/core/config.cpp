// model_inspector.cfg, the user's own else the one beside the library: the driver choice, then
// the full read.
#include <dlfcn.h>

#include <filesystem>

#include "inspector.h"
#include "sound_system.h"
#include "ui/framework.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/path.h"
#include "win/user_config.h"

using namespace VXMISC;

namespace VXMI
{

// When not empty, stands in for the library's own path in getModulePath, so the configuration is
// looked for beside that file instead.
std::string CModelInspector::ModuleFileForTests;

namespace
{
// The library's own file, as the loader found it.
std::string libraryFile()
{
	// dladdr maps an address to the loaded file that holds it; the address of this very function
	// therefore names this library, not the host program. The result is empty when the lookup
	// fails.
	Dl_info info{};
	if (::dladdr(reinterpret_cast<void*>(&libraryFile), &info) && info.dli_fname)
		return info.dli_fname;
	return std::string();
}
} // namespace

// Returns the path of the configuration file, not of the library: the library's folder with
// model_inspector.cfg appended. A library found as /opt/bin/../lib/x.so gives
// /opt/lib/model_inspector.cfg.
std::string CModelInspector::getModulePath()
{
	// Must come before AfxGetInstanceHandle, which answers for the current module state; the
	// second assertion below checks that the handle is not the host program's.
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	const HINSTANCE module = AfxGetInstanceHandle();
	vxassertmsg(module, ("hModule"));
	vxassertmsg(module != ::GetModuleHandleA(nullptr), ("hModule != GetModuleHandle(NULL)"));
	const std::string file = ModuleFileForTests.empty() ? libraryFile() : ModuleFileForTests;
	vxassertmsg(!file.empty(), ("res"));
	vxdebug("Model inspector module path is '%s'", file.c_str());
	// The host's run path reaches the library as bin/../lib: named plainly, as its folder is.
	return std::filesystem::path(CFile::getPath(file) + "model_inspector" + ".cfg").lexically_normal().string();
}

// Splits the path beside the library into file name and folder and lets userOrInstalledConfig
// choose between the user's file and that one. passedOver may be null; otherwise it is
// overwritten, with an empty text when no file was passed over.
std::string CModelInspector::getConfigPath(std::string* passedOver)
{
	const std::string beside = getModulePath();
	std::string skipped;
	const std::string path = VXWIN::userOrInstalledConfig(CFile::getFilename(beside), CFile::getPath(beside), skipped);
	vxinfo("Model inspector configuration file is '%s'", path.c_str());
	if (passedOver)
		*passedOver = skipped;
	return path;
}

// Reads the driver choice alone. Only the exact text "direct3d" selects Direct3D; a missing key,
// another value or a file that does not load leaves the flag false. An unknown driver name gets
// its message in loadConfigFile.
void CModelInspector::readDriverConfig()
{
	_Direct3d = false;
	try
	{
		CConfigFile config;
		config.load(getConfigPath());
		if (CConfigFile::CConfigVar* driver = config.findVar("driver"))
			_Direct3d = driver->asString() == "direct3d";
	}
	catch (const Exception&)
	{
		// The full read reports what is wrong with the file.
		_Direct3d = false;
	}
}

// Registers the configured folders and extension remappings with CPath, whose state is shared by
// the whole process. The function is usable without a viewer; kept, when given, receives each path
// with its recursive flag, in file order.
void CModelInspector::readSearchPaths(CConfigFile& config, std::vector<std::pair<std::string, bool>>* kept)
{
	// Each of these keys may be missing.
	auto optional = [&](const char* name, auto&& read)
	{
		// Only the missing key is swallowed here. Other exceptions leave this function, and in
		// loadConfigFile they end the whole read.
		try
		{
			CConfigFile::CConfigVar& var = config.getVar(name);
			read(var);
		}
		catch (const EUnknownVar&)
		{
		}
	};
	auto paths = [&](const char* name, bool recursive)
	{
		optional(name,
		         [&](CConfigFile::CConfigVar& var)
		         {
			         for (uint32 i = 0; i < var.size(); ++i)
			         {
				         const std::string path = var.asString(sint32(i));
				         if (!CFile::isDirectory(path) && !CFile::fileExists(path))
					         vxwarning("%s: %s '%s' is not found", config.getFilename().c_str(), name, path.c_str());
				         // A path that was not found is still added after its warning. The last
				         // argument is the opposite of recursive: a search_pathes entry passes
				         // false, true and a recursive_search_pathes entry true, false.
				         CPath::addSearchPath(path, recursive, !recursive);
				         if (kept)
					         kept->emplace_back(path, recursive);
			         }
		         });
	};
	paths("search_pathes", false);
	paths("recursive_search_pathes", true);
	optional("extensions_remapping",
	         [](CConfigFile::CConfigVar& var)
	         {
		         // Entries are taken in pairs, from and to: {"dds","tga"} makes one remapping.
		         // With an odd count none is applied, since the pairing would be uncertain.
		         if (var.size() % 2 != 0)
		         {
			         vxwarning("extensions_remapping must have a multiple of 2 entries (ex: "
			                   "extensions_remapping={\"dds\",\"tga\"};)");
			         return;
		         }
		         for (uint32 i = 0; i < var.size(); i += 2)
			         CPath::remapExtension(var.asString(sint32(i)), var.asString(sint32(i + 1)), true);
	         });
}

// Sets the light defaults, then reads the keys one by one through readConfigKey, so a refused
// value costs only its own key. An exception that gets past readConfigKey, such as a failed load,
// skips all the keys after it, and the members keep what they held. The texts gathered in problems
// are shown once at the end.
void CModelInspector::loadConfigFile()
{
	// The scene light's defaults hold unless the read sets them.
	_SceneLightEnabled = false;
	_SceneLightSunAmbient = CRGBA(0, 0, 0, 255);
	_SceneLightSunDiffuse = CRGBA(255, 255, 255, 255);
	_SceneLightSunSpecular = CRGBA(255, 255, 255, 255);
	_SceneLightSunDir = CVector(0, 1, -1);
	_SceneLightSunDir.normalize();
	// Keys whose value cannot be taken as written keep theirs; all are told in one box, after a
	// file of the user's passed over.
	std::string problems;
	const std::string configPath = getConfigPath(&problems);
	try
	{
		CConfigFile config;
		try
		{
			config.load(configPath);
		}
		catch (const Exception& e)
		{
			if (CFile::fileExists(configPath))
				throw;
			// In neither place: say where it was looked for, as the plug-ins do for their files.
			throw Exception(std::string(e.what()) + ": " + VXWIN::configNotFound("model_inspector.cfg", configPath));
		}
		// Each of these keys may be missing.
		auto optional = [&](const char* name, const std::function<void(CConfigFile::CConfigVar&)>& read)
		{ readConfigKey(config, name, problems, read); };
		const auto colour = [](CConfigFile::CConfigVar& var, CRGBA& c) { readConfigColour(var, c); };
		_ConfigSearchPaths.clear();
		readSearchPaths(config, &_ConfigSearchPaths);
		// Only checks the value so that a wrong name reaches the box; _Direct3d is set by
		// readDriverConfig and is not changed here.
		optional("driver",
		         [](CConfigFile::CConfigVar& var)
		         {
			         const std::string driver = var.settingString();
			         if (driver != "opengl" && driver != "direct3d")
				         throw EBadValue(var, "is \"" + driver + "\", which is no driver (\"opengl\" or \"direct3d\")");
		         });
		optional("sample_path",
		         [&](CConfigFile::CConfigVar& var)
		         {
			         CSoundSystem::setSamplePath(CPath::normalizePath(var.asString(), true));
			         // Without a folder of their own the packed sheets lie beside the sample banks,
			         // not in whatever folder the viewer was started in.
			         CSoundSystem::setPackedSheetPath(CSoundSystem::getSamplePath());
			         // Nested in the sample_path reader, so this key is looked at only when
			         // sample_path is present, and after the default above so that it can replace
			         // it.
			         optional("packed_sheet_path", [](CConfigFile::CConfigVar& packed)
			                  { CSoundSystem::setPackedSheetPath(CPath::normalizePath(packed.asString(), true)); });
		         });
		optional("camera_focal",
		         [&](CConfigFile::CConfigVar& var)
		         {
			         // The range test below is written as a negation so that NaN, which fails both
			         // comparisons, is refused too; 75 is taken, 0 and 180 are not.
			         const double focal = var.settingDouble();
			         // A field of view of 0, 180 degrees or more, or below 0 makes no perspective.
			         if (!(focal > 0.0 && focal < 180.0))
				         throw EBadValue(var, "is " + formatReal("%g", focal) +
				                                  ", which is no field of view (above 0 and below 180 degrees)");
			         _CameraFocal = float(focal);
		         });
		optional("scene_light_enabled",
		         [&](CConfigFile::CConfigVar& var) { _SceneLightEnabled = var.settingInt() != 0; });
		optional("scene_light_sun_ambiant", [&](CConfigFile::CConfigVar& var) { colour(var, _SceneLightSunAmbient); });
		optional("scene_light_sun_diffuse", [&](CConfigFile::CConfigVar& var) { colour(var, _SceneLightSunDiffuse); });
		optional("scene_light_sun_specular",
		         [&](CConfigFile::CConfigVar& var) { colour(var, _SceneLightSunSpecular); });
		optional("scene_light_sun_dir",
		         [&](CConfigFile::CConfigVar& var)
		         {
			         // Only the direction matters: 0, 3, -4 has length 5 and is stored as 0, 0.6,
			         // -0.8.
			         const std::vector<double> d = var.settingDoubles(3);
			         CVector dir{float(d[0]), float(d[1]), float(d[2])};
			         // A null vector stays null.
			         if (dir.norm() > 0.f)
				         dir.normalize();
			         _SceneLightSunDir = dir;
		         });
		optional("object_light_test", [&](CConfigFile::CConfigVar& var) { _ObjectLightTestShape = var.asString(); });
		loadVegetableConfig(config, problems);
		bool automatic = false;
		optional("automatic_animation_path",
		         [&](CConfigFile::CConfigVar& var)
		         {
			         // Set as soon as the key exists, even if loading fails, so the later warning
			         // speaks only of a missing key.
			         automatic = true;
			         // Handed to the scene if there is one; otherwise nothing else holds the set
			         // and it is deleted here.
			         auto* set = new VX3D::CAnimationSet;
			         if (!set->loadFromFiles(var.asString(), true, "anim", true))
				         vxwarning("Unable to load all automatic animation");
			         if (VX3D::CVYXU::Scene)
				         VX3D::CVYXU::Scene->setAutomaticAnimationSet(set);
			         else
				         delete set;
		         });
		if (!automatic)
			vxwarning("No automatic animation path specified");
		optional("character_scale_pos",
		         [&](CConfigFile::CConfigVar& var) { _CharacterScalePos = float(var.settingDouble()); });

		// From here a missing key leaves its member; the cloud count starts from none.
		_CloudScapeSetup.CloudCount = 0;
		optional("fog", [&](CConfigFile::CConfigVar& var) { _Fog = var.settingInt() != 0; });
		optional("fog_start", [&](CConfigFile::CConfigVar& var) { _FogStart = float(var.settingDouble()); });
		optional("fog_end", [&](CConfigFile::CConfigVar& var) { _FogEnd = float(var.settingDouble()); });
		optional("fog_color",
		         [&](CConfigFile::CConfigVar& var)
		         {
			         // readConfigColour leaves alpha alone, so the next line makes the fog colour
			         // opaque.
			         colour(var, _FogColor);
			         _FogColor.A = 255;
		         });
		optional("cloud_count",
		         [&](CConfigFile::CConfigVar& var) { _CloudScapeSetup.CloudCount = uint32(var.settingInt(0)); });
		optional("cloud_diffuse", [&](CConfigFile::CConfigVar& var) { colour(var, _CloudScapeSetup.Diffuse); });
		optional("cloud_ambient", [&](CConfigFile::CConfigVar& var) { colour(var, _CloudScapeSetup.Ambient); });
		optional("cloud_speed",
		         [&](CConfigFile::CConfigVar& var) { _CloudScapeSetup.CloudSpeed = float(var.settingDouble()); });
		optional("cloud_update_period",
		         [&](CConfigFile::CConfigVar& var) { _CloudScapeSetup.TransitionTime = float(var.settingDouble()); });
		optional("cloud_wind_speed",
		         [&](CConfigFile::CConfigVar& var) { _CloudScapeSetup.WindSpeed = float(var.settingDouble()); });
	}
	catch (const Exception& e)
	{
		problems += (problems.empty() ? "" : "\n") + std::string(e.what());
	}
	if (!problems.empty())
		::MessageBoxA(nullptr, problems.c_str(), "Modelinspector.cfg", MB_OK | MB_ICONWARNING);
}

// Runs read only when the key exists; a missing key is no problem and leaves its member as it was.
// An EConfigFile thrown by read becomes one line in problems, while other exceptions pass to the
// caller. Readers should convert and check the value before they assign, because nothing is rolled
// back here.
void readConfigKey(CConfigFile& config, const char* name, std::string& problems,
                   const std::function<void(CConfigFile::CConfigVar&)>& read)
{
	CConfigFile::CConfigVar* var = config.findVar(name);
	if (!var)
		return;
	try
	{
		read(*var);
	}
	catch (const EConfigFile& e)
	{
		problems += (problems.empty() ? "" : "\n") + std::string(e.what()) + ": it is ignored";
	}
}

void readConfigColour(CConfigFile::CConfigVar& var, CRGBA& colour)
{
	// The three values are fetched and held to 0..255 before any is stored, so the narrowing to
	// uint8 loses nothing and a refused value leaves the colour whole. Alpha is not touched.
	const std::vector<sint32> rgb = var.settingInts(3, 0, 255);
	colour.R = uint8(rgb[0]), colour.G = uint8(rgb[1]), colour.B = uint8(rgb[2]);
}

// Tries the name as given first, then searches CPath for its file name alone:
// /old/place/tree.shape is looked up as tree.shape. When both fail the name comes back unchanged,
// so a result does not prove that the file exists.
std::string findFileInPath(const std::string& name)
{
	if (CFile::isOpenable(name))
		return name;
	const std::string found = CPath::lookup(CFile::getFilename(name), false, false);
	return found.empty() ? name : found;
}

} // namespace VXMI
