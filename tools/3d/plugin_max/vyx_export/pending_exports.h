// Services the panel and the script functions call that other parts of the tool chain provide;
// until they land, the stand-ins in pending_exports.cpp answer.
#ifndef VX_PENDING_EXPORTS_H
#define VX_PENDING_EXPORTS_H

#include "host/sdk.h"

// The landscape patch object class.
class FPO
{
public:
	// True when the node's object at the time converts to the patch object class.
	static bool isPatchObjectNode(INode& node, TimeValue time);
};
constexpr Class_ID FPO_CLASS_ID(0x368c679f, 0x711c22ee);

#endif
