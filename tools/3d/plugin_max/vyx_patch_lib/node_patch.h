// The landscape patch object of a scene node.
#ifndef VX_NODE_PATCH_H
#define VX_NODE_PATCH_H

#include "fpo.h"
#include "host/sdk.h"

// A node's world state at a time (hidden nodes included) and its conversion to the landscape
// patch object, made when first asked for. A conversion of its own (a temporary) is deleted by
// release or the destructor.
class CNodePatch
{
public:
	CNodePatch(INode* node, TimeValue t);
	~CNodePatch();
	CNodePatch(const CNodePatch&) = delete;
	CNodePatch& operator=(const CNodePatch&) = delete;

	INode* node() const { return _Node; }
	TimeValue time() const { return _Time; }
	// The evaluated object; null when the state holds none.
	Object* object() const { return _Obj; }
	bool hasObject() const { return _Obj != nullptr; }
	// Whether the patch object is a conversion of this one's.
	bool isTemporary() const { return _Temporary; }
	// Whether the patch object is the node's own object, which keeps an edit: neither a conversion
	// nor a modifier's result, which the next evaluation makes anew.
	bool isNodesOwn() const;
	// The patch object, converted on the first call (again after a temporary was released); null
	// when the object does not convert.
	FPO* patch();
	// Deletes a temporary conversion now.
	void release();

private:
	INode* _Node;
	TimeValue _Time;
	ObjectState _State;
	Object* _Obj = nullptr;
	FPO* _Patch = nullptr;
	bool _Temporary = false;
};

#endif
