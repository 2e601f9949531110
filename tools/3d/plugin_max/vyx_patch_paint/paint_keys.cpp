/*
 * Turns a configuration file into key bindings and preview settings, and turns the state of the
 * keys into changes of the shared paint state. The loaders write straight into the one object
 * behind paintConfig() and hand back problems as text, so a bad value does not stop the rest.
 * applyPaintKeys reads those bindings, changes paintState() in place and returns requests for what
 * it leaves to the window; runPaintKeyDialogs then opens the dialogs among them. The colour
 * dialogs write their result back to paintState() and keep their custom colours in the registry.
 */
#include "paint_keys.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <utility>

#include "paint_color.h"
#include "paint_mod.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx_3dsmax_shared.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "win/registry.h"

using namespace VXMISC;

namespace
{

struct CBinding
{
	const char* Name;
	int Default;
};
// The row number is the TPaintKey value, so table and enum must keep the same order: a row moved
// alone would give keys each other's names and defaults. A missing row would still compile and
// leave a null name at the end.
constexpr CBinding Bindings[PaintKeyCount] = {{"Select", 0x20},
                                              {"Pick", 0x50},
                                              {"Fill0", 0x74},
                                              {"Fill1", 0x75},
                                              {"Fill2", 0x76},
                                              {"Fill3", 0x77},
                                              {"ModeTile", 0x70},
                                              {"ModeColor", 0x71},
                                              {"ModeDisplace", 0x72},
                                              {"ToggleColor", 0x58},
                                              {"SizeUp", 0x2D},
                                              {"SizeDown", 0x2E},
                                              {"ToggleTileSize", 0x57},
                                              {"GroupUp", 0x46},
                                              {"GroupDown", 0x56},
                                              {"BackgroundColor", 0x42},
                                              {"ToggleArrows", 0x43},
                                              {"HardnessUp", 0x21},
                                              {"HardnessDown", 0x22},
                                              {"OpacityUp", 0x24},
                                              {"OpacityDown", 0x23},
                                              {"Zouille", 0x7A},
                                              {"AutomaticLighting", 0x41},
                                              {"SelectColorBrush", 0x53},
                                              {"ToggleColorBrushMode", 0x51},
                                              {"LockBorders", 0x4C},
                                              {"ZoomIn", 0x31},
                                              {"ZoomOut", 0x32},
                                              {"GetState", 0x49}};

// The variable of that name, null when missing.
CConfigFile::CConfigVar* variable(CConfigFile& file, const char* name)
{
	// A missing variable is a normal case for the loaders, so the exception becomes a null that
	// they test with a plain if.
	try
	{
		return file.findVar(name);
	}
	catch (const EConfigFile&)
	{
		return nullptr;
	}
}

// Runs read, a setting that cannot be taken as written keeping its value: the reason goes to
// problems and is told as a warning, the window opening with the rest.
template <class F> void guarded(std::vector<std::string>& problems, F read)
{
	// Only EConfigFile is turned into a problem; other exceptions pass through. For the old value
	// to survive, read must finish its conversions before it assigns anything.
	try
	{
		read();
	}
	catch (const EConfigFile& e)
	{
		problems.push_back(std::string(e.what()) + ": it is ignored");
		vxwarnuser(problems.back());
	}
}

} // namespace

const char* paintKeyName(int key)
{
	// An index outside the table, PaintKeyCount included, gives an empty text and not null.
	return key >= 0 && key < PaintKeyCount ? Bindings[key].Name : "";
}

CPaintConfig::CPaintConfig()
{
	// The other settings get their defaults from the member initialisers; the array takes its own
	// from the table.
	for (int k = 0; k < PaintKeyCount; ++k)
		KeyBindings[k] = Bindings[k].Default;
}

CPaintConfig& paintConfig()
{
	// Built on the first call, so the defaults are in place before a loader writes to it. Callers
	// share this one object by reference and see each other's changes.
	static CPaintConfig config;
	return config;
}

std::vector<std::string> loadKeyBindings(CConfigFile& file)
{
	CPaintConfig& config = paintConfig();
	std::vector<std::string> problems;
	// The value is used later as a key number for isKeyHeld and isKeyPushed, hence the range from
	// 0 to NumKeys - 1.
	for (int k = 0; k < PaintKeyCount; ++k)
		if (CConfigFile::CConfigVar* v = variable(file, Bindings[k].Name))
			guarded(problems,
			        [&] { config.KeyBindings[k] = v->settingInt(0, sint32(CEventListenerAsync::NumKeys) - 1); });
	return problems;
}

std::vector<std::string> loadLightAndZoomSettings(CConfigFile& file)
{
	CPaintConfig& config = paintConfig();
	std::vector<std::string> problems;
	if (CConfigFile::CConfigVar* v = variable(file, "LightDirection"))
		guarded(problems,
		        [&]
		        {
			        // All three numbers are read before the vector is assigned, so a failure
			        // leaves the old direction whole. The vector is stored as written, without
			        // being normalised.
			        const std::vector<double> d = v->settingDoubles(3);
			        config.LightDirection = CVector(float(d[0]), float(d[1]), float(d[2]));
		        });
	// The pairs point into config, so one loop body fills both colours and each one fails on its
	// own: a bad LightDiffuse does not keep LightAmbiant from loading.
	for (const auto& entry : {std::pair<const char*, CRGBA*>{"LightDiffuse", &config.LightDiffuse},
	                          std::pair<const char*, CRGBA*>{"LightAmbiant", &config.LightAmbiant}})
	{
		CRGBA* colour = entry.second;
		if (CConfigFile::CConfigVar* v = variable(file, entry.first))
			guarded(problems,
			        [&]
			        {
				        // The range 0 to 255 makes the casts to uint8 lossless. Alpha is not part
				        // of the setting and keeps its value.
				        const std::vector<sint32> c = v->settingInts(3, 0, 255);
				        colour->R = uint8(c[0]), colour->G = uint8(c[1]), colour->B = uint8(c[2]);
			        });
	}
	if (CConfigFile::CConfigVar* v = variable(file, "LightMultiply"))
		guarded(problems, [&] { config.LightMultiply = float(v->settingDouble()); });
	if (CConfigFile::CConfigVar* v = variable(file, "ZoomSpeed"))
		guarded(problems, [&] { config.ZoomSpeed = float(v->settingDouble()); });
	return problems;
}

std::vector<std::string> loadPaintConfig(CConfigFile& file)
{
	// Key problems come first in the result, then those of the light and zoom settings, then the
	// unknown names.
	std::vector<std::string> problems = loadKeyBindings(file);
	const std::vector<std::string> light = loadLightAndZoomSettings(file);
	problems.insert(problems.end(), light.begin(), light.end());
	// Names accepted besides the bindings. A setting added to loadLightAndZoomSettings must be
	// added here too, or it would be loaded and still reported as unknown. RootConfigFilename is
	// only let through here; neither loader above reads it.
	static const char* const Others[] = {"LightDirection", "LightDiffuse", "LightAmbiant",
	                                     "LightMultiply",  "ZoomSpeed",    "RootConfigFilename"};
	for (const CConfigFile::CConfigVar& v : file.Variables)
	{
		const auto named = [&](const char* name) { return v.Name == name; };
		// Variables without a file name are passed over. The comparison is exact, so "zoomspeed"
		// is reported although "ZoomSpeed" is a setting.
		if (v.File.empty() || std::any_of(std::begin(Others), std::end(Others), named) ||
		    std::any_of(std::begin(Bindings), std::end(Bindings), [&](const CBinding& b) { return named(b.Name); }))
			continue;
		problems.push_back(v.where() + "variable \"" + v.Name + "\" is no setting of the painter: it is ignored");
		vxwarnuser(problems.back());
	}
	return problems;
}

CPaintKeyRequests applyPaintKeys(CEventListenerAsync& keys, CPaintColor* colour)
{
	CPaintState& s = paintState();
	const int* bind = paintConfig().KeyBindings;
	auto held = [&](int k) { return keys.isKeyHeld(uint(bind[k])); };
	auto pushed = [&](int k) { return keys.isKeyPushed(uint(bind[k]), true); };

	// The mode is rebuilt from 0 on each call, so it lasts only while its key is held. Later tests
	// win over earlier ones: Select and Pick held together give 2, and a fill key on top of them
	// gives 3.
	s.PaintMode = 0;
	if (held(KeySelect))
		s.PaintMode = 1;
	if (held(KeyPick))
		s.PaintMode = 2;
	if (held(KeyGetState))
		s.PaintMode = 4;
	// Relies on KeyFill0 to KeyFill3 being consecutive in the enum. With Fill1 and Fill3 held, the
	// last one wins and FillSlot is 3.
	for (int slot = 0; slot < 4; ++slot)
		if (held(KeyFill0 + slot))
		{
			s.PaintMode = 3;
			s.FillSlot = slot;
		}

	CPaintKeyRequests r;
	// Taken before the mode keys below change PaintSubMode: Select pushed in the same frame as
	// ModeColor opens no colour dialog unless the colour mode was already on.
	const bool colourMode = s.PaintSubMode == 1;
	if (pushed(KeySelect) && colourMode)
		r.ChooseColor1 = true;
	if (pushed(KeyModeTile))
		s.PaintSubMode = 0;
	if (pushed(KeyModeColor))
		s.PaintSubMode = 1;
	if (pushed(KeyModeDisplace))
		s.PaintSubMode = 2;
	// Tests the sub mode as the mode keys above left it, so a ModeColor push in the same frame
	// already counts. Colour, opacity and hardness are swapped together, which keeps each brush's
	// three values matched.
	if (pushed(KeyToggleColor) && s.PaintSubMode == 1)
	{
		std::swap(s.Color1, s.Color2);
		std::swap(s.Opa1, s.Opa2);
		std::swap(s.Hard1, s.Hard2);
	}
	// The colour brush has its own size from 0 to 10. The other sub modes share brushSize, whose
	// limit of 2 matches the three brush radii of the mouse listener.
	auto size = [&](int d)
	{
		if (s.PaintSubMode == 1)
			s.ColorBrushSize = std::clamp(s.ColorBrushSize + d, 0, 10);
		else
			PaintPatchMod::brushSize = std::clamp(PaintPatchMod::brushSize + d, 0, 2);
	};
	if (pushed(KeySizeDown))
		size(-1);
	if (pushed(KeySizeUp))
		size(1);
	if (pushed(KeyToggleTileSize))
		s.Tile256 = (s.Tile256 + 1) & 1;
	// The thirteen groups wrap around: up from 12 gives 0, and down from 0 gives 12.
	if (pushed(KeyGroupUp))
		s.TileGroup = s.TileGroup >= 12 ? 0 : s.TileGroup + 1;
	if (pushed(KeyGroupDown))
		s.TileGroup = s.TileGroup <= 0 ? 12 : s.TileGroup - 1;
	if (pushed(KeyBackgroundColor))
		r.ChooseBackground = true;
	// The flag is already flipped when the request goes out, so whoever handles it must read the
	// new state and not flip it again. The lighting key below works the same way.
	if (pushed(KeyToggleArrows))
	{
		s.ShowArrows = !s.ShowArrows;
		r.ArrowsToggled = true;
	}
	if (pushed(KeyAutomaticLighting))
	{
		s.AutomaticLightingOn = !s.AutomaticLightingOn;
		r.LightingToggled = true;
	}
	if (pushed(KeyLockBorders))
		s.BordersLocked = !s.BordersLocked;
	if (pushed(KeySelectColorBrush))
		r.SelectColorBrush = true;
	if (pushed(KeyToggleColorBrushMode) && colour)
		colour->setBrushMode(!colour->getBrushMode());
	// Clamping makes a step near an end irreversible: 0.9 goes up to 1, and the next step down
	// gives 0.8.
	auto step = [](float& v, float d) { v = std::clamp(v + d, 0.f, 1.f); };
	if (pushed(KeyHardnessUp))
		step(s.Hard1, 0.2f);
	if (pushed(KeyHardnessDown))
		step(s.Hard1, -0.2f);
	if (pushed(KeyOpacityUp))
		step(s.Opa1, 0.2f);
	if (pushed(KeyOpacityDown))
		step(s.Opa1, -0.2f);
	// Follows the key's held state, so it falls back to false in the first call after the release.
	s.ZouilleHeld = held(KeyZouille);
	return r;
}

namespace
{

const char* const SettingsKey = PAINT_SETTINGS_KEY;
// The tables of the Color1 and of the background dialog, both kept in the same registry values.
COLORREF Color1Custom[16] = {}, BackgroundCustom[16] = {};

// colour is both the dialog's starting choice and its result. A cancel returns before either
// colour or the registry is written. The table is read again at each opening, so custom colours
// saved by one dialog show up in the other.
bool chooseInto(uint32& colour, COLORREF custom[16])
{
	readCustomColors(custom);
	CHOOSECOLORA cc = {};
	cc.lStructSize = sizeof(cc);
	cc.rgbResult = colour;
	cc.lpCustColors = custom;
	// CC_RGBINIT makes the dialog start from rgbResult; without it the current colour would be
	// ignored.
	cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
	if (!ChooseColorA(&cc))
		return false;
	colour = cc.rgbResult;
	writeCustomColors(custom);
	return true;
}

} // namespace

void readCustomColors(COLORREF out[16])
{
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	if (!reg.keyExists(VXWIN::HKeyCurrentUser, SettingsKey))
		return;
	for (int i = 0; i < 16; ++i)
	{
		char name[16];
		// The values are named Color0 to Color15; writeCustomColors must build the same names.
		formatC(name, sizeof(name), "Color%d", i);
		VXWIN::CRegValue v;
		// Each entry stands alone: one that is missing or shorter than the four bytes of a
		// COLORREF keeps its old colour while the others are still read.
		if (reg.queryValue(VXWIN::HKeyCurrentUser, SettingsKey, name, v) && v.Data.size() >= 4)
			std::memcpy(&out[i], v.Data.data(), 4);
	}
}

void writeCustomColors(const COLORREF in[16])
{
	VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
	if (!reg.createKey(VXWIN::HKeyCurrentUser, SettingsKey))
		return;
	for (int i = 0; i < 16; ++i)
	{
		char name[16];
		formatC(name, sizeof(name), "Color%d", i);
		reg.setValue(VXWIN::HKeyCurrentUser, SettingsKey, name, VXWIN::CRegValue::fromDword(uint32(in[i])));
	}
}

bool chooseColor1()
{
	return chooseInto(paintState().Color1, Color1Custom);
}

bool chooseBackgroundColor()
{
	return chooseInto(paintState().Background, BackgroundCustom);
}

bool selectColorBrush(HWND owner, CPaintColor& colour)
{
	// The leading zero matters: the dialog takes the buffer's content as the initial file name,
	// and an empty one means none.
	std::vector<char> file(65535, 0);
	// Pairs of label and pattern, each ended by a null, with one more null closing the list. The
	// literal's own terminator supplies that last null.
	static const char filter[] = "Targa Files (*.tga)\0*.tga\0All Files (*.*)\0*.*\0";
	OPENFILENAMEA ofn = {};
	ofn.lStructSize = sizeof(ofn);
	ofn.hwndOwner = owner;
	ofn.lpstrFilter = filter;
	ofn.nFilterIndex = 0;
	ofn.lpstrFile = file.data();
	ofn.nMaxFile = DWORD(file.size());
	// Added when the user types a name without an extension: "stone" becomes "stone.tga".
	ofn.lpstrDefExt = "tga";
	ofn.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY;
	if (!GetOpenFileNameA(&ofn))
		return false;
	// An image that fails to load leaves the brush mode as it was. The result is still true, since
	// it tells that a file was chosen, not that it was loaded.
	if (colour.loadBrush(file.data()))
		colour.setBrushMode(true);
	return true;
}

// The dialogs are modal, so when several are asked for in one frame each opens after the previous
// one closes. Cancelling one does not skip the next.
void runPaintKeyDialogs(const CPaintKeyRequests& requests, HWND owner, CPaintColor* colour)
{
	if (requests.ChooseColor1)
		chooseColor1();
	if (requests.ChooseBackground)
		chooseBackgroundColor();
	if (requests.SelectColorBrush && colour)
		selectColorBrush(owner, *colour);
}
