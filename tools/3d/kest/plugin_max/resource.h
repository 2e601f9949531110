// Resource ids of the Stelvane utility.
#ifndef VX_STELVANE_RESOURCE_H
#define VX_STELVANE_RESOURCE_H

#define IDS_LIBDESCRIPTION 1
#define IDS_CATEGORY 2
#define IDS_CLASS_NAME 3
#define IDS_PARAMS 4
#define IDS_SPIN 5

#endif
