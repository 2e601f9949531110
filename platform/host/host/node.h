// Host stand-in: scene nodes. Nodes keep stable addresses for their whole life.
#ifndef VX_HOST_NODE_H
#define VX_HOST_NODE_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/mtl.h"
#include "host/object.h"

class VXHOST_API INode : public ReferenceTarget
{
public:
	INode();
	~INode() override;
	SClass_ID SuperClassID() override { return 0x1; }
	Class_ID ClassID() override { return Class_ID(1, 0); }

	// Sub-animatables: the transform controller, the object and the material (each may be null),
	// then those added.
	int NumSubs() override { return 3 + Animatable::NumSubs(); }
	Animatable* SubAnim(int i) override;
	MSTR SubAnimName(int i) override;

	const char* GetName() { return _Name.c_str(); }
	// While the hold is holding, a change of name or material puts a record that undoes it.
	void SetName(const char* n);
	INode* GetParentNode() { return _Parent; }
	int NumberOfChildren() { return int(_Children.size()); }
	INode* GetChildNode(int i);
	// Takes the child out of its old parent; the tree owns its nodes. With keepTM the child keeps
	// its world transform, else its local one (it moves with its new parent).
	void AttachChild(INode* child, int keepTM = 1);
	// Takes every child of from, in their order, as AttachChild would one after the other.
	void AttachChildrenOf(INode& from, int keepTM = 1);
	BOOL IsRootNode() { return _Parent == nullptr && _IsRoot; }

	// The node's world transform is its local one times its parent's. SetNodeTM takes a world
	// transform and keeps it by changing the local one.
	Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
	void SetNodeTM(TimeValue t, const Matrix3& tm);
	// A transform controller gives the local transform at t instead; its inheritance flags drop
	// the parent's scale on their axes. A look-at controller places the node by its position
	// (in the parent's space), turns its -Z toward the target, rolls it about that axis by its roll
	// (radians) and scales it. Owned by the node.
	Control* GetTMController() { return _TMControl; }
	void SetTMController(Control* c);
	Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
	Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
	Matrix3 GetObjTMBeforeWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
	void SetObjOffset(const Matrix3& offset) { _Offset = offset; }
	Matrix3 GetObjOffset() const { return _Offset; }
	ScaleValue GetObjOffsetScale(); // the offset's scale part

	// The object: owned by the node.
	Object* GetObjectRef() { return _Object; }
	void SetObjectRef(Object* o);
	// The node's modifier stack, a new one over its object when it has none (over a copy when
	// other nodes share the object). Null for a node without object.
	IDerivedObject* ModifierStack();
	// The object's result at a time (obj is null for a node without object).
	const ObjectState& EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);

	Mtl* GetMtl() { return _Mtl; }
	void SetMtl(Mtl* m); // not owned: the scene keeps materials
	// The viewport materials of the node: one per slot of a multi-material (an empty slot draws
	// with the default), else one. The list stays in place until its count changes.
	Material* Mtls();
	int NumMtls();
	INode* GetTarget() { return _Target; }
	// Whether a node ever took this one as its target.
	bool EverAimedAt() const { return _Aimed; }
	void SetTarget(INode* t)
	{
		if (t)
			t->_Aimed = true;
		_Target = t;
		TransformsChanged();
	}

	BOOL IsHidden(DWORD_t = 0, BOOL = FALSE) { return _Hidden; }
	void Hide(BOOL on) { _Hidden = on != 0; }
	BOOL IsFrozen() { return _Frozen; }
	void Freeze(BOOL on) { _Frozen = on != 0; }
	int Selected() { return _Selected; }
	void SetSelected(bool on);
	BOOL CastShadows() { return _CastShadows; }
	void SetCastShadows(BOOL on) { _CastShadows = on != 0; }
	BOOL RcvShadows() { return _RcvShadows; }
	void SetRcvShadows(BOOL on) { _RcvShadows = on != 0; }
	// Vertex colours in the viewports: shown, shaded, and which channel (0 colour, 1 illumination,
	// 2 alpha).
	int GetCVertMode() { return _CVertMode; }
	void SetCVertMode(int on) { _CVertMode = on ? 1 : 0; }
	int GetShadeCVerts() { return _ShadeCVerts; }
	void SetShadeCVerts(int on) { _ShadeCVerts = on ? 1 : 0; }
	int GetVertexColorType() { return _CVertType; }
	void SetVertexColorType(int type) { _CVertType = std::clamp(type, 0, 2); }
	DWORD_t GetWireColor() { return _Wire; }
	void SetWireColor(DWORD_t c) { _Wire = c; }

	// A scene's root keeps the names of the nodes below it as they change, for UniqueNameBelow.
	void MarkAsRoot();
	// Removes the child from this node and gives it back to the caller.
	INode* ReleaseChild(INode* child);
	// For a scene's root: the name when no node below has it, else its stem (the name without its
	// last digits) with the first number from 1, as "%02d" writes it, that no node below has; the
	// name itself when all up to 99999 are taken.
	std::string UniqueNameBelow(const std::string& name);
	// The first node below of the name, depth first (the letter case as given); null for none.
	INode* FirstNamedBelow(const char* name);
	// For a scene's root: how many nodes below are selected, the i-th of them depth first (null past
	// the last), and each of them unselected.
	int SelectedBelowCount();
	INode* SelectedBelow(int i);
	void ClearSelectedBelow();
	// Expires when the node is destroyed: undo records that name a node hold it.
	std::weak_ptr<int> Life() const { return _Life; }

private:
	class CNameIndex;
	// The index of the scene this node is in; null when it is in none.
	CNameIndex* sceneNames();
	// Takes the child out without telling the index.
	INode* detach(INode* child);
	// The world at t, taken from the parent's and the controller's; iv comes in with FOREVER.
	Matrix3 worldAt(TimeValue t, Interval& iv);
	// A change of this node's own place: only its kept world is dropped while no other node's can
	// follow from it (it has no child and no node ever aimed at it), else every node's.
	void placeChanged();

	std::string _Name;
	INode* _Parent = nullptr;
	std::vector<std::unique_ptr<INode>> _Children;
	Matrix3 _Local, _Offset;
	// The world last given to SetNodeTM and the parent's world then: handed back as it was while
	// the parent stays where it was, so a transform read back is not rounded again.
	Matrix3 _Given, _GivenParent;
	bool _HasGiven = false;
	// The world last taken, for the times it holds at, until a transform of the process changes.
	struct CWorld
	{
		uint64_t Stamp = 0;
		Interval Valid = NEVER;
		Matrix3 TM;
	};
	CWorld _World;
	Control* _TMControl = nullptr;
	Object* _Object = nullptr;
	ObjectState _State;
	Mtl* _Mtl = nullptr;
	std::vector<Material> _Mtls;
	INode* _Target = nullptr;
	bool _InLookAt = false; // a look-at being evaluated (targets aiming at each other)
	bool _Aimed = false;    // set for good once a node takes this one as its target
	bool _Hidden = false, _Frozen = false, _Selected = false, _CastShadows = true, _RcvShadows = true, _IsRoot = false;
	DWORD_t _Wire = 0;
	int _CVertMode = 0, _ShadeCVerts = 0, _CVertType = 0;
	std::shared_ptr<int> _Life = std::make_shared<int>(0);
	std::unique_ptr<CNameIndex> _Names; // a scene's root only
};

// The nodes name lookups (Interface::GetINodeByName) have looked at so far, for tests.
VXHOST_API uint64_t NodesLookedAtByName();
// The nodes the selection's queries and its clearing (Interface) have looked at so far, for tests.
VXHOST_API uint64_t NodesLookedAtForSelection();
// The nodes deleting a node (Interface::DeleteNode) has looked at for its aimers, for tests.
VXHOST_API uint64_t NodesLookedAtForTargets();
// The children INode::GetChildNode has handed out on the calling thread so far, for tests.
VXHOST_API uint64_t ChildNodesGot();

// A node named by an undo record: null once the node is gone.
class VXHOST_API CNodeRef
{
public:
	CNodeRef(INode* n = nullptr) : _Node(n), _Life(n ? n->Life() : std::weak_ptr<int>()) {}
	INode* get() const { return _Life.expired() ? nullptr : _Node; }

private:
	INode* _Node;
	std::weak_ptr<int> _Life;
};

#endif
