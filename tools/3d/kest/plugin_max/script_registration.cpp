// The thirteen script functions, registered in this order when the library loads.
#include "script_functions.h"

// The macro adds _cf to its first argument to reach the C++ function, so export_material is tied
// to export_material_cf and the two must be renamed together. The string is the name scripts call,
// so changing it breaks the scripts that use it.
def_visible_primitive(export_material, "VyxKestExportMaterial");
def_visible_primitive(export_transition, "VyxKestExportTransition");
def_visible_primitive(export_zone, "VyxKestExportZone");
def_visible_primitive(get_error_zone_template, "VyxKestGetErrorZoneTemplate");
def_visible_primitive(get_snap, "VyxKestGetSnap");
def_visible_primitive(get_cell_size, "VyxKestGetCellSize");
def_visible_primitive(check_zone_with_material, "VyxKestCheckZoneWithMaterial");
def_visible_primitive(check_zone_with_transition, "VyxKestCheckZoneWithTransition");
def_visible_primitive(get_error_string, "VyxKestGetErrorString");
def_visible_primitive(set_directory, "VyxKestSetDirectory");
def_visible_primitive(get_zone_mask, "VyxKestGetZoneMask");
def_visible_primitive(make_snapshot, "VyxKestMakeSnapShot");
def_visible_primitive(get_zone_size, "VyxKestGetZoneSize");
