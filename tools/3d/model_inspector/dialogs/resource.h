// Resource ids of the viewer library: its icon, version, frame menu, tool bar, popups, strings
// and the dialog templates listed in its resource tables.
#ifndef VX_MODEL_INSPECTOR_RESOURCE_H
#define VX_MODEL_INSPECTOR_RESOURCE_H

#include "ui/model.h"

namespace VXMI
{

enum : int
{
	IDR_MAINFRAME_MENU = 1065,
	IDR_MAINFRAME_TOOLBAR = 1069,
	IDR_POPUP_ROTATE = 1055,
	IDR_POPUP_VEGETABLE = 1121,
	IDI_MODEL_INSPECTOR = 1074,
	IDD_ABOUT = 1079,
	IDD_VEGETABLE = 1090,
	IDD_VEGETABLE_DENSITY = 1091,
	IDD_VEGETABLE_APPEARANCE = 1095,
	IDD_VEGETABLE_SCALE = 1096,
	IDD_VEGETABLE_ROTATE = 1098,
	IDD_WATER_POOL = 3666,
	IDC_VERSION = 1164
};

// The library's resources, registered under its module at load.
VXUI::CModuleResources modelInspectorResources();
// The templates of the tool windows, prompts and editor pages beyond those of resources.cpp.
std::vector<VXUI::CDialogTemplate> dialogTemplates();
// A popup menu of the particle editor's tree (1017, 1025, 1026, 1056, 1140, 1142).
VXUI::CMenuTemplate particleTreeMenu(int id);
// The vegetable editor's pages.
std::vector<VXUI::CDialogTemplate> vegetableTemplates();

} // namespace VXMI

#endif
