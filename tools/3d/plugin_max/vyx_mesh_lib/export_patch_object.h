// What the export needs to know of the patch library's object: whether a node holds one.
#ifndef VX_EXPORT_PATCH_OBJECT_H
#define VX_EXPORT_PATCH_OBJECT_H

#include "host/sdk.h"

// The editable patch object of the patch library.
constexpr Class_ID VYX_PATCH_OBJECT_CLASS_ID(0x368c679f, 0x711c22ee);

class FPO
{
public:
	// True when the node's evaluated object is a patch object.
	static bool isPatchObjectNode(INode& node, TimeValue time)
	{
		Object* obj = node.EvalWorldState(time).obj;
		return obj && obj->ClassID() == VYX_PATCH_OBJECT_CLASS_ID;
	}
};

#endif
