// Where a Skin or Physique modifier bound the node it deforms.
#ifndef VX_HOST_SKIN_BINDING_H
#define VX_HOST_SKIN_BINDING_H

#include "host/deformer.h"

// The node's object matrix when the modifier bound it; false when the modifier is no Skin or
// Physique modifier, or does not deform the node.
VXHOST_API bool GetSkinnedNodeInitTM(Modifier& modifier, INode& node, Matrix3& tm);

#endif
