// Host stand-in: everything a plug-in includes.
#ifndef VX_HOST_SDK_H
#define VX_HOST_SDK_H

#include "host/animatable.h"
#include "host/chunk_io.h"
#include "host/class_desc.h"
#include "host/deformer.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/max_types.h"
#include "host/mesh.h"
#include "host/mtl.h"
#include "host/named_sel.h"
#include "host/node.h"
#include "host/object.h"
#include "host/param_map.h"
#include "host/viewport.h"
#include "host/patch.h"
#include "host/script.h"
#include "ui/host_controls.h"
#include "ui/windows.h"

#endif
