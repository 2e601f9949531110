// The paint window's key bindings and preview settings from keys.cfg, and what the keys do to
// the window state each frame.
#ifndef VX_PAINT_KEYS_H
#define VX_PAINT_KEYS_H

#include <string>
#include <vector>

#include "ui/windows.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class CConfigFile;
class CEventListenerAsync;
} // namespace VXMISC
class CPaintColor;

// The bindings in file order.
enum TPaintKey
{
	KeySelect,
	KeyPick,
	KeyFill0,
	KeyFill1,
	KeyFill2,
	KeyFill3,
	KeyModeTile,
	KeyModeColor,
	KeyModeDisplace,
	KeyToggleColor,
	KeySizeUp,
	KeySizeDown,
	KeyToggleTileSize,
	KeyGroupUp,
	KeyGroupDown,
	KeyBackgroundColor,
	KeyToggleArrows,
	KeyHardnessUp,
	KeyHardnessDown,
	KeyOpacityUp,
	KeyOpacityDown,
	KeyZouille,
	KeyAutomaticLighting,
	KeySelectColorBrush,
	KeyToggleColorBrushMode,
	KeyLockBorders,
	KeyZoomIn,
	KeyZoomOut,
	KeyGetState,
	PaintKeyCount
};

// The binding's name in keys.cfg.
const char* paintKeyName(int key);

// What keys.cfg configures; defaults when absent.
struct CPaintConfig
{
	CPaintConfig();
	int KeyBindings[PaintKeyCount];
	VXMISC::CVector LightDirection{1, 1, -1};
	VXMISC::CRGBA LightDiffuse{255, 255, 255, 255};
	VXMISC::CRGBA LightAmbiant{0, 0, 0, 255};
	float LightMultiply = 1.f;
	float ZoomSpeed = 300.f;
};
CPaintConfig& paintConfig();

// Each binding or setting the file names replaces its value; a missing one stays, and so does
// one that cannot be taken as written, whose reason (file, line, variable) is returned.
std::vector<std::string> loadKeyBindings(VXMISC::CConfigFile& file);
std::vector<std::string> loadLightAndZoomSettings(VXMISC::CConfigFile& file);
// Both, and a variable the file sets that is none of these (a misspelt name), as a problem.
std::vector<std::string> loadPaintConfig(VXMISC::CConfigFile& file);

// What the pushed keys ask of the paint window itself (dialogs and landscape refreshes).
struct CPaintKeyRequests
{
	bool ChooseColor1 = false;
	bool ChooseBackground = false;
	bool ArrowsToggled = false;
	bool LightingToggled = false;
	bool SelectColorBrush = false;
};
// One frame of the keys: the mode from the held keys, the pushed keys' changes of the window
// state, and the Zouille key. The colour painter (may be null) takes the brush mode key.
CPaintKeyRequests applyPaintKeys(VXMISC::CEventListenerAsync& keys, CPaintColor* colour);

// The sixteen custom colours of the colour dialogs in the registry; a key that cannot be opened
// leaves the table (or the registry) as it is.
void readCustomColors(COLORREF out[16]);
void writeCustomColors(const COLORREF in[16]);
// The colour dialog for Color1 or the background; true on OK.
bool chooseColor1();
bool chooseBackgroundColor();
// The brush file dialog: on OK the painter loads the image and turns its brush mode on.
bool selectColorBrush(HWND owner, CPaintColor& colour);
// The dialogs the frame's keys asked for.
void runPaintKeyDialogs(const CPaintKeyRequests& requests, HWND owner, CPaintColor* colour);

#endif
