// Resource ids of the patch edit plug-in: dialog templates, controls and strings.
#ifndef VX_PATCH_EDIT_RESOURCE_H
#define VX_PATCH_EDIT_RESOURCE_H

// Rollups
constexpr int IDD_EDPATCH_SELECT = 1057;
constexpr int IDD_EDPATCH_OPS = 1058;
constexpr int IDD_EDPATCH_SURF = 1149;
constexpr int IDD_EDPATCH_TILE = 1151;
constexpr int IDD_EDPATCH_EDGE = 1152;

// Geometry rollup buttons
constexpr int IDC_DETACH = 1026;
constexpr int IDC_WELD = 1041;
constexpr int IDC_ATTACH = 1052;
constexpr int IDC_ADDTRI = 1065;
constexpr int IDC_ADDQUAD = 1066;
constexpr int IDC_HIDE = 1069;
constexpr int IDC_UNHIDE = 1070;
constexpr int IDC_BIND = 1071;
constexpr int IDC_UNBIND = 1072;
constexpr int IDC_PATCH_DELETE = 1188;
constexpr int IDC_SUBDIVIDE = 1233;
constexpr int IDC_EP_EXTRUDE = 1338;
constexpr int IDC_EP_BEVEL = 1738;

// Named-set dialogs
constexpr int IDD_NAMEDSET_PASTE = 213;
constexpr int IDD_NAMEDSET_COPY = 214;
constexpr int IDC_NS_LIST = 1007;
constexpr int IDC_NS_NAME = 1008;

// Selection rollup controls
constexpr int IDC_NUMSEL_LABEL = 1013;
constexpr int IDC_NS_COPY = 1435;
constexpr int IDC_NS_PASTE = 1436;

// Strings
constexpr int IDS_TH_VERTEX = 40030;
constexpr int IDS_TH_EDITPATCHMOD_TITLE = 40032;
constexpr int IDS_TH_EDITPATCH = 40083;
constexpr int IDS_TH_PATCH = 40084;
constexpr int IDS_TH_EDGE = 40171;
constexpr int IDS_TH_SELECTION = 40416;
constexpr int IDS_TH_GEOMETRY = 40420;
constexpr int IDS_TH_SURFACE_PROPERTIES = 40459;
constexpr int IDS_TH_BAD_PATCH = 40504;
constexpr int IDS_TH_WELDVERTS = 40056;
constexpr int IDS_TH_NOWELDPERFORMED = 40057;
constexpr int IDS_TH_NOVERTSSEL = 40071;
constexpr int IDS_TH_VERTEXDELETE = 40080;
constexpr int IDS_TH_PATCHDELETE = 40086;
constexpr int IDS_TH_NOPATCHESSEL = 40087;
constexpr int IDS_TH_EDGEDELETE = 40433;
constexpr int IDS_TH_NOEDGESSEL = 40434;
constexpr int IDS_TH_VERTEXCHANGE = 40072;
constexpr int IDS_TH_PATCHCHANGE = 40186;
constexpr int IDS_TH_SELECT = 10007;
constexpr int IDS_TH_WHOLE_OBJECT = 40417;
constexpr int IDS_TH_NUMVERTSEL1 = 40418;
constexpr int IDS_TH_NUMVERTSEL = 40419;
constexpr int IDS_TH_NUMEDGESEL1 = 40422;
constexpr int IDS_TH_NUMEDGESEL = 40423;
constexpr int IDS_TH_NUMPATCHSEL1 = 40424;
constexpr int IDS_TH_NUMPATCHSEL = 40425;

#endif
