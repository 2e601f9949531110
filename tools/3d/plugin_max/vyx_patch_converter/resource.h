// Resource ids of the patch converter.
#ifndef VX_PATCH_CONVERTER_RESOURCE_H
#define VX_PATCH_CONVERTER_RESOURCE_H

#define IDS_LIBDESCRIPTION 1
#define IDS_CATEGORY 2
#define IDS_CLASS_NAME 3
#define IDS_PARAMS 4
#define IDS_SPIN 5

#define IDD_PANEL 101
#define IDC_VERSION 1003
#define IDC_SPIN_EDIT 1490
#define IDC_SPIN 1496

#endif
