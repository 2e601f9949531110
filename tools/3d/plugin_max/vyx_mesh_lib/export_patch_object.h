// What the export needs to know of the patch library's object: whether a node holds one.
#ifndef VX_EXPORT_PATCH_OBJECT_H
#define VX_EXPORT_PATCH_OBJECT_H

#include "fpo.h"

constexpr Class_ID VYX_PATCH_OBJECT_CLASS_ID = FENWAPATCHOBJ_CLASS_ID;

#endif
