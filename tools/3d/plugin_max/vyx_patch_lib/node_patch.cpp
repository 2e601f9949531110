/*
 * Evaluates a node at one time and hands out its object as an FPO, converted by patch() on demand
 * and then kept. If the conversion made a new object, release() or the destructor deletes it; the
 * node's own object is left alone.
 */
#include "node_patch.h"

CNodePatch::CNodePatch(INode* node, TimeValue t) : _Node(node), _Time(t)
{
	if (!node)
		return;
	_State = node->EvalWorldState(t, TRUE);
	_Obj = _State.obj;
}

CNodePatch::~CNodePatch()
{
	release();
}

FPO* CNodePatch::patch()
{
	if (_Patch || !_Obj)
		return _Patch;
	Object* c = _Obj->ConvertToType(_Time, FENWAPATCHOBJ_CLASS_ID);
	if (!c)
		return nullptr;
	if (!c->IsSubClassOf(FENWAPATCHOBJ_CLASS_ID))
	{
		// Not what was asked for: nothing to work on.
		if (c != _Obj)
			c->DeleteThis();
		return nullptr;
	}
	_Patch = static_cast<FPO*>(c);
	_Temporary = c != _Obj;
	return _Patch;
}

void CNodePatch::release()
{
	if (!_Temporary)
		return;
	if (_Patch)
		_Patch->DeleteThis();
	_Patch = nullptr;
	_Temporary = false;
}

// False until patch() has succeeded, and false for a converted copy, where edits would not reach
// the node.
bool CNodePatch::isNodesOwn() const
{
	Object* own = _Node ? _Node->GetObjectRef() : nullptr;
	return _Patch && !_Temporary && own && own->FindBaseObject() == _Patch;
}
