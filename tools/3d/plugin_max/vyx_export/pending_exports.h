// Services the panel and the script functions call that the patch library provides: the patch
// object test, from the export library.
#ifndef VX_PENDING_EXPORTS_H
#define VX_PENDING_EXPORTS_H

#include "export_patch_object.h"

constexpr Class_ID FPO_CLASS_ID = VYX_PATCH_OBJECT_CLASS_ID;

#endif
