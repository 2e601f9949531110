// Resource ids of the patch edit plug-in: dialog templates, controls and strings.
#ifndef VX_PATCH_EDIT_RESOURCE_H
#define VX_PATCH_EDIT_RESOURCE_H

// Rollups
constexpr int IDD_EDPATCH_SELECT = 1057;
// The template for this page is assembled row by row and its height computed from the rows, so a
// new control goes into a row there and not at fixed coordinates.
constexpr int IDD_EDPATCH_OPS = 1058;
constexpr int IDD_EDPATCH_SURF = 1149;
constexpr int IDD_EDPATCH_TILE = 1151;
constexpr int IDD_EDPATCH_EDGE = 1152;

// Geometry rollup buttons
constexpr int IDC_DETACH = 1026;
constexpr int IDC_WELD = 1041;
// Has the same value as IDC_ATTACH_CUR. One numbers a control and the other a cursor resource, so
// the two are looked up separately and do not clash.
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
// The matching edit fields are listed further down. In both pairs the spinner follows its field:
// 1339 and 1340 for the extrusion, 1352 and 1353 for the outline.
constexpr int IDC_EP_EXTRUDESPINNER = 1340;
constexpr int IDC_EP_OUTLINESPINNER = 1353;
// Turns counterclockwise; IDC_EP_TURN2 is the clockwise button.
constexpr int IDC_EP_TURN = 1074;
constexpr int IDC_EP_TURN2 = 1075;
constexpr int IDC_EP_NORMAL_GROUP = 1115;
constexpr int IDC_EP_NORMAL_LOCAL = 1116;
// First of three consecutive ids for the Start column: Smooth, Linear, None. The template adds 0,
// 1 and 2 to this one, so the three must keep their order and have no gaps.
constexpr int IDC_EP_SM_SMOOTH = 1118;
constexpr int IDC_EP_SM_LINEAR = 1119;
constexpr int IDC_EP_SM_NONE = 1120;
// The same run for the End column, also reached by adding an index: 1121 + 2 is None.
constexpr int IDC_EP_SM_SMOOTH2 = 1121;
constexpr int IDC_EP_SM_LINEAR2 = 1122;
constexpr int IDC_EP_SM_NONE2 = 1123;

// Geometry rollup options and spinners
constexpr int IDC_WELDTHRESH = 1030;
constexpr int IDC_THRESHSPINNER = 1031;
constexpr int IDC_DETACHCOPY = 1050;
constexpr int IDC_ATTACHREORIENT = 1060;
constexpr int IDC_DETACHREORIENT = 1061;
// A push button captioned "Reset", placed beside Delete, although it is listed among the options.
constexpr int IDC_VERTRESET = 1189;
constexpr int IDC_PROPAGATE = 1235;
constexpr int IDC_STEPS = 1237;
constexpr int IDC_STEPSSPINNER = 1238;
constexpr int IDC_STEPS_RENDER = 1239;
constexpr int IDC_STEPSRENDERSPINNER = 1240;
constexpr int IDC_TILESTEPS = 1241;
constexpr int IDC_TILESTEPSSPINNER = 1242;
constexpr int IDC_TRANSITION = 1243;
constexpr int IDC_TRANSITIONSPINNER = 1244;
// The check box it numbers is captioned "Show Interior Edges".
constexpr int IDC_SHOW_INTERIOR_FACES = 1309;
constexpr int IDC_TILEMODE = 1310;
constexpr int IDC_KEEP_MAPPING = 1311;
constexpr int IDC_EP_EXTRUDEEDIT = 1339;
constexpr int IDC_EP_OUTLINEEDIT = 1352;

// Surface Properties and its selection dialogs
constexpr int IDD_SELECTBYMAT = 1059;
constexpr int IDD_SELECTBYSMOOTH = 143;
// Used with IDC_MAT_ID in both the Surface Properties page and the Select By Material ID dialog.
// An id has to be unique only within one dialog.
constexpr int IDC_MAT_IDSPIN = 1039;
constexpr int IDC_MAT_ID = 1040;
constexpr int IDC_TESS_USPIN = 1042;
constexpr int IDC_TESS_VSPIN = 1044;
constexpr int IDC_TESS_U = 1757;
constexpr int IDC_TESS_V = 1758;
constexpr int IDC_SELECT_BYID = 1200;
// Equals IDC_SELECT_BYID. That one is a push button on the Surface Properties page, this one a
// check box in the two selection dialogs, so code that receives 1200 must know which dialog it
// came from.
constexpr int IDC_CLEARSELECTION = 1200;
constexpr int IDC_SELECT_BYSMOOTH = 1201;
constexpr int IDC_SMOOTH_CLEAR = 1202;
constexpr int IDC_BALANCE_SELECTED = 1203;
// First of 32 consecutive ids, 1701 to 1732. Group n has the id IDC_SMOOTH_GRP1 + n - 1, so group
// 10 is 1710. Controls that share a dialog with the groups must stay out of this range.
constexpr int IDC_SMOOTH_GRP1 = 1701;

// Edge and Tile Properties
constexpr int IDC_NO_SMOOTH = 1064;
constexpr int IDC_TILENUM = 1759;
constexpr int IDC_TILENUMSPIN = 1760;
constexpr int IDC_TILEROT = 1761;
constexpr int IDC_TILEROTSPIN = 1762;

// Detach dialog
constexpr int IDD_DETACH = 109;
constexpr int IDC_DETACH_NAME = 1055;

// Cursors
constexpr int IDC_ATTACH_CUR = 1052;
constexpr int IDC_BIND_CUR = 101;
constexpr int IDC_EXTRUDECUR = 102;
constexpr int IDC_BEVELCUR = 170;

// Named-set dialogs
constexpr int IDD_NAMEDSET_PASTE = 213;
constexpr int IDD_NAMEDSET_COPY = 214;
constexpr int IDC_NS_LIST = 1007;
constexpr int IDC_NS_NAME = 1008;

// Selection rollup controls
constexpr int IDC_SELTYPE = 1045;
// Equals IDD_EDPATCH_SELECT, the page it sits on. Dialog templates and controls are numbered
// independently.
constexpr int IDC_LOCK_HANDLES = 1057;
constexpr int IDC_DISPLATTICE = 1229;
constexpr int IDC_DISPSURFACE = 1230;
constexpr int IDC_FILTVERTS = 1255;
constexpr int IDC_FILTVECS = 1256;
constexpr int IDC_VERSION = 1764;
constexpr int IDB_SELTYPES = 126;
constexpr int IDB_SELMASK = 169;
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
constexpr int IDS_TH_NOVALIDEDGESSEL = 40174;
constexpr int IDS_TH_ATTACH = 40069;
constexpr int IDS_TH_DETACHPATCH = 40193;
constexpr int IDS_TH_PATCHADD = 40175;
constexpr int IDS_TH_EDGESUBDIVIDE = 40176;
constexpr int IDS_TH_PATCHSUBDIVIDE = 40177;
constexpr int IDS_TH_PATCHMTLCHANGE = 40359;
constexpr int IDS_TH_SELECTBYMATID = 30285;
constexpr int IDS_TH_SELECTBYSMOOTH = 30286;
constexpr int IDS_TH_ASSIGNSMOOTH = 30280;
constexpr int IDS_TH_EXTRUDE = 30001;
constexpr int IDS_TH_BEVEL = 30738;
constexpr int IDS_TH_CORNER = 40074;
constexpr int IDS_TH_COPLANAR = 40187;
constexpr int IDS_TH_AUTOINTERIOR = 40172;
constexpr int IDS_TH_MANUALINTERIOR = 40173;
constexpr int IDS_TH_SELECT = 10007;
constexpr int IDS_TH_WHOLE_OBJECT = 40417;
// In this form the number tells which vertex is selected; in IDS_TH_NUMVERTSEL it is a count. The
// edge and patch strings are paired the same way.
constexpr int IDS_TH_NUMVERTSEL1 = 40418;
constexpr int IDS_TH_NUMVERTSEL = 40419;
constexpr int IDS_TH_NUMEDGESEL1 = 40422;
constexpr int IDS_TH_NUMEDGESEL = 40423;
constexpr int IDS_TH_NUMPATCHSEL1 = 40424;
constexpr int IDS_TH_NUMPATCHSEL = 40425;

#endif
