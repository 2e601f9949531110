// Resource ids of the export plug-in: dialog templates, controls and strings.
#ifndef VX_VYX_EXPORT_RESOURCE_H
#define VX_VYX_EXPORT_RESOURCE_H

// Strings
constexpr int IDS_LIBDESCRIPTION = 1;
constexpr int IDS_PARAMS = 4;

// Dialogs
constexpr int IDD_PANEL = 101;
// Opened modally by the IDC_OPTIONS button; a nonzero result makes the panel save the options.
constexpr int IDD_OPTIONS = 104;
// Created modeless by CProgressBar::initProgressBar, with ProgressDlgProc as its procedure.
constexpr int IDD_CALCULATING = 106;

// Panel controls
constexpr int IDC_EXPORT_MODEL = 1001;
// The numbers must match the dialog templates, which find controls by id. A new panel button also
// needs an entry in the Commands table and a case in the panel's command function, or its clicks
// are ignored.
constexpr int IDC_EXPORT_MODEL_ANIMATION = 1002;
constexpr int IDC_EXPORT_SCENE_ANIMATION = 1003;
constexpr int IDC_EXPORT_SKELETON = 1004;
constexpr int IDC_VIEW = 1005;
constexpr int IDC_EXPORT_SWT = 1006;
constexpr int IDC_EXPORT_INSTANCE_GROUP = 1007;
constexpr int IDC_NODE_PROPERTIES = 1009;
constexpr int IDC_EXPORT_COLLISION = 1010;
// Has the same value as IDC_EXPORT_LIGHTING. Ids need to differ only within one dialog, and these
// two belong to the panel and to the options dialog.
constexpr int IDC_TEST_INTERFACE_MESH = 1011;
constexpr int IDC_OPTIONS = 1503;
constexpr int IDC_VERSION = 1054;

// Progress dialog controls
constexpr int IDC_PROGRESS1 = 1025;
constexpr int IDC_STATICTIMELEFT = 1026;
constexpr int IDC_BUTTONCANCEL = 1027;
constexpr int IDC_STATICINFO = 1055;

// Options dialog controls
constexpr int IDC_EXPORT_LIGHTING = 1011;
constexpr int IDC_RADIORAYTRACE = 1012;
constexpr int IDC_RADIOSOFTSHADOW = 1013;
constexpr int IDC_OUTPUT_LIGHTMAP_LOG = 1014;
constexpr int IDC_EDITEXPORTLIGHTING = 1018;
constexpr int IDC_BUTTONEXPORTLIGHTING = 1019;
constexpr int IDC_EDITLUMELSIZE = 1020;
constexpr int IDC_RADIOSS1 = 1021;
constexpr int IDC_RADIOSS2 = 1022;
constexpr int IDC_RADIOSS3 = 1023;
constexpr int IDC_RADIOSS4 = 1024;
constexpr int IDC_SHADOW = 1028;
constexpr int IDC_EXCLUDE = 1029;
constexpr int IDC_SHOWLUMEL = 1056;
constexpr int IDC_EDITCELLSIZE = 1128;
constexpr int IDC_EDITDELTAZ = 1129;
constexpr int IDC_STATICDELTAZ = 1130;
constexpr int IDC_TEST_SURFACE_LIGHTING = 1498;
constexpr int IDC_EXPORT_BG_COLOR = 1504;

#endif
