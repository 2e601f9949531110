// The stelvane_utility library's resource tables: its dialog templates, strings and version.
#include "plugin_entry.h"
#include "max_to_kest.h"
#include "resource.h"

VXUI::CModuleResources pluginResources()
{
	VXUI::CModuleResources r;
	r.Name = "stelvane_utility";
	r.Strings = {{IDS_LIBDESCRIPTION, "Vyx Stelvane utility"},
	             {IDS_CATEGORY, "Vyx Tools"},
	             {IDS_CLASS_NAME, "Stelvane"},
	             {IDS_PARAMS, "Parameters"},
	             {IDS_SPIN, "Spin"}};
	return r;
}
