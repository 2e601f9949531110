/*
 * Keeps the scene tree: nodes own their children, share counted objects, and answer for their
 * world transform, name and selection. A root holds an index of names and selected nodes, which
 * attaching, releasing, renaming and selecting keep in step with the tree; a loose tree has none
 * and is walked instead. Worlds are evaluated through the parents and cached against a global
 * stamp, which is raised when a change may reach other nodes. An object is deleted with its last
 * user, and ModifierStack wraps it in a modifier stack on demand.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "host/hold.h"
#include "host/node.h"

namespace
{
// The fourth row holds the translation, so a parent that has merely moved counts as different too.
bool sameMatrix(const Matrix3& a, const Matrix3& b)
{
	for (int i = 0; i < 4; ++i)
		if (!(a[i] == b[i]))
			return false;
	return true;
}

// Nodes per object: instances share their object, which goes with the last of them.
std::map<Object*, int>& objectUsers()
{
	static std::map<Object*, int> users;
	return users;
}

// A cached world holds the stamp it was evaluated under and is reused only while the two agree, so
// one increment here outdates the caches of all nodes at once.
std::atomic<uint64_t> transformsStamp{1};
// Look-at nodes being evaluated on this thread: while one is, a world may be taken without its
// target's aim (targets aiming at each other), so none is kept or reused.
thread_local int lookAtsUnderWay = 0;
thread_local int unheldControllers = 0;

// Drops one node's use of o. With two users the count goes from 2 to 1 and the object stays; the
// next call takes it to 0, forgets the entry and deletes the object. An object without an entry is
// deleted at once.
void releaseObject(Object* o)
{
	if (!o)
		return;
	auto it = objectUsers().find(o);
	if (it != objectUsers().end() && --it->second > 0)
		return;
	if (it != objectUsers().end())
		objectUsers().erase(it);
	delete o;
}
} // namespace

// The nodes of a scene by name, and per stem the lowest number that may be free, so that naming a
// node or looking one up by name costs no walk of the tree.
class INode::CNameIndex
{
public:
	void add(const std::string& name, INode& n)
	{
		// The list is in order of arrival, not of the tree, which is why first() has to walk when
		// several nodes share a name.
		_Nodes[name].Nodes.push_back(&n);
		++_Changes;
	}
	void remove(const std::string& name, INode& n)
	{
		++_Changes;
		auto it = _Nodes.find(name);
		if (it == _Nodes.end())
			return;
		std::vector<INode*>& nodes = it->second.Nodes;
		nodes.erase(std::remove(nodes.begin(), nodes.end(), &n), nodes.end());
		if (!nodes.empty())
			return;
		_Nodes.erase(it);
		size_t stem = 0, number = 0;
		// The freed number may now be the lowest: if "Box03" goes while _Next has 7 for "Box", it
		// drops to 3. Without this unique() would pass over the gap.
		if (numbered(name, stem, number))
			if (auto next = _Next.find(name.substr(0, stem)); next != _Next.end() && number < next->second)
				next->second = number;
	}
	// Takes in n itself and what hangs below it, with the selection flags they carry: a node
	// selected while its tree was loose enters the scene's selection here.
	void addTree(INode& n)
	{
		add(n._Name, n);
		if (n._Selected)
			select(n, true);
		for (const std::unique_ptr<INode>& c : n._Children)
			addTree(*c);
	}
	void removeTree(INode& n)
	{
		remove(n._Name, n);
		if (n._Selected)
			select(n, false);
		for (const std::unique_ptr<INode>& c : n._Children)
			removeTree(*c);
	}
	// A tree moved from one scene to another leaves the one's index for the other's; a move within
	// one changes the order of its nodes.
	static void move(CNameIndex* from, CNameIndex* to, INode& n)
	{
		if (from == to)
		{
			if (to)
				++to->_Changes;
			return;
		}
		if (from)
			from->removeTree(n);
		if (to)
			to->addTree(n);
	}
	std::string unique(const std::string& name)
	{
		if (!_Nodes.count(name))
			return name;
		const std::string base = name.substr(0, stemSize(name));
		// Numbers below next are taken, since remove() lowers it when one falls free, so the
		// search resumes there. With "Box", "Box01" and "Box02" in use, asking for "Box" or
		// "Box02" gives "Box03". next stays on the number given out, and a later call steps past
		// it if it was used. At Limit the name comes back unchanged.
		size_t& next = _Next.try_emplace(base, 1).first->second;
		while (next < Limit && _Nodes.count(base + digits(next)))
			++next;
		return next < Limit ? base + digits(next) : name;
	}
	// The first node of the name depth first; of several, the one found is kept until the scene
	// changes.
	INode* first(const std::string& name, uint64_t& lookedAt)
	{
		auto it = _Nodes.find(name);
		++lookedAt;
		if (it == _Nodes.end())
			return nullptr;
		CNamed& named = it->second;
		if (named.Nodes.size() == 1)
			return named.Nodes[0];
		if (named.Changes != _Changes || !named.First)
		{
			// The answer is stored with the state of the tree it belongs to; a rename, attach or
			// release in the scene makes it stale.
			named.First = firstInTree(name, named.Nodes[0], lookedAt);
			named.Changes = _Changes;
		}
		return named.First;
	}

	void select(INode& n, bool on)
	{
		// insert and erase tell whether the set really changed, so selecting a node twice leaves
		// the ordered list valid.
		if (on ? _Selected.insert(&n).second : _Selected.erase(&n) > 0)
			++_SelectionChanges;
	}
	// The selected nodes depth first: walked for again once the scene or the selection changes.
	const std::vector<INode*>& selected(uint64_t& lookedAt)
	{
		if (_Order.Changes == _Changes && _Order.SelectionChanges == _SelectionChanges)
			return _Order.Nodes;
		_Order = {{}, _Changes, _SelectionChanges};
		if (_Selected.size() == 1)
			_Order.Nodes.push_back(*_Selected.begin());
		else if (!_Selected.empty())
		{
			// The index covers one tree, so climbing from whichever selected node the set yields
			// first reaches the same root.
			INode* top = *_Selected.begin();
			while (top->_Parent)
				top = top->_Parent;
			walk(*top,
			     [&](INode& n)
			     {
				     ++lookedAt;
				     if (n._Selected)
					     _Order.Nodes.push_back(&n);
				     return false;
			     });
		}
		return _Order.Nodes;
	}
	size_t selectedCount() const { return _Selected.size(); }
	std::vector<INode*> selectedNodes() const { return {_Selected.begin(), _Selected.end()}; }

private:
	// Each node below top, depth first, until f is true of one: that one, or null.
	template <class F> static INode* walk(INode& top, F&& f)
	{
		// An explicit stack instead of recursion, so a deep hierarchy cannot exhaust the call
		// stack.
		std::vector<std::pair<INode*, size_t>> down{{&top, 0}}; // a node and its next child
		while (!down.empty())
		{
			auto& [at, next] = down.back();
			if (next == at->_Children.size())
			{
				down.pop_back();
				continue;
			}
			// next is advanced before the push below: emplace_back may move the vector's storage,
			// and at and next are references into it.
			INode* c = at->_Children[next++].get();
			if (f(*c))
				return c;
			down.emplace_back(c, 0);
		}
		return nullptr;
	}
	struct CNamed
	{
		std::vector<INode*> Nodes;
		INode* First = nullptr; // of Nodes depth first, as found at Changes
		uint64_t Changes = 0;
	};
	// The first node of the name below the top of n's tree, depth first, as a walk finds it.
	static INode* firstInTree(const std::string& name, INode* n, uint64_t& lookedAt)
	{
		while (n->_Parent)
			n = n->_Parent;
		return walk(*n,
		            [&](INode& c)
		            {
			            ++lookedAt;
			            return c._Name == name;
		            });
	}

private:
	static constexpr size_t Limit = 100000;
	static size_t stemSize(const std::string& name)
	{
		// "Box12" has a stem of 3 characters, "Box" is all stem, and "12" has an empty one.
		size_t stem = name.size();
		while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9')
			--stem;
		return stem;
	}
	static std::string digits(size_t number)
	{
		char text[16];
		// At least two digits: 7 is written "07", while 123 stays "123".
		std::snprintf(text, sizeof(text), "%02d", int(number));
		return text;
	}
	// Whether the name is its stem and a number as digits() writes it, from 1 to Limit - 1.
	static bool numbered(const std::string& name, size_t& stem, size_t& number)
	{
		stem = stemSize(name);
		const size_t count = name.size() - stem;
		// Lets "Box07" and "Box123" through but not "Box7" or "Box007", which digits() would not
		// write; "Box00" falls at the last test. Five digits reach 99999, one below Limit.
		if (count < 2 || count > 5 || (count > 2 && name[stem] == '0'))
			return false;
		number = 0;
		for (size_t i = stem; i < name.size(); ++i)
			number = number * 10 + size_t(name[i] - '0');
		return number >= 1;
	}

	std::unordered_map<std::string, CNamed> _Nodes;
	std::unordered_map<std::string, size_t> _Next;
	uint64_t _Changes = 1; // of names and of the tree's order
	std::unordered_set<INode*> _Selected;
	uint64_t _SelectionChanges = 1;
	struct
	{
		std::vector<INode*> Nodes;
		// Zero differs from the counters above, which start at 1, so the first call of selected()
		// builds the list.
		uint64_t Changes = 0, SelectionChanges = 0;
	} _Order;
};

void TransformsChanged()
{
	// Does nothing while a CUnheldControllers exists on this thread, so worlds cached earlier stay
	// in use through such a scope.
	if (unheldControllers == 0)
		transformsStamp.fetch_add(1, std::memory_order_relaxed);
}

CUnheldControllers::CUnheldControllers()
{
	// A count rather than a flag, so scopes can nest: the end of an inner one does not lift the
	// outer one.
	++unheldControllers;
}

CUnheldControllers::~CUnheldControllers()
{
	--unheldControllers;
}

uint64_t TransformsStamp()
{
	return transformsStamp.load(std::memory_order_relaxed);
}

INode::INode() = default;

// Climbs to the top of the tree and gives its index, or null when that top has none. The cost is
// the node's depth, not the size of the scene.
INode::CNameIndex* INode::sceneNames()
{
	INode* top = this;
	while (top->_Parent)
		top = top->_Parent;
	return top->_Names.get();
}

void INode::MarkAsRoot()
{
	_IsRoot = true;
	// A second call keeps the index there is. On the first, nodes already below are entered, while
	// the root's own name and selection stay out.
	if (_Names)
		return;
	_Names = std::make_unique<CNameIndex>();
	for (const std::unique_ptr<INode>& c : _Children)
		_Names->addTree(*c);
}

std::string INode::UniqueNameBelow(const std::string& name)
{
	return _Names ? _Names->unique(name) : name;
}

namespace
{
std::atomic<uint64_t> lookedAtByName{0};

// Serves trees without an index. A node is tested before its children, the same order as the
// index's walk, so both ways find the same node.
INode* walkForName(INode* n, const char* name, uint64_t& lookedAt)
{
	for (int i = 0; i < n->NumberOfChildren(); ++i)
	{
		INode* c = n->GetChildNode(i);
		++lookedAt;
		if (std::strcmp(c->GetName(), name) == 0)
			return c;
		if (INode* f = walkForName(c, name, lookedAt))
			return f;
	}
	return nullptr;
}

std::atomic<uint64_t> lookedAtForSelection{0};

void lookedForSelection(uint64_t n)
{
	lookedAtForSelection.fetch_add(n, std::memory_order_relaxed);
}

void walkForSelected(INode* n, std::vector<INode*>& out)
{
	for (int i = 0; i < n->NumberOfChildren(); ++i)
	{
		INode* c = n->GetChildNode(i);
		lookedForSelection(1);
		if (c->Selected())
			out.push_back(c);
		walkForSelected(c, out);
	}
}
} // namespace

uint64_t NodesLookedAtForSelection()
{
	return lookedAtForSelection.load(std::memory_order_relaxed);
}

void INode::SetSelected(bool on)
{
	if (_Selected == on)
		return;
	// Set in a loose tree as well, where addTree() picks the flag up once the tree is attached to
	// a scene.
	_Selected = on;
	// A root's own flag is none of its scene's selection.
	if (CNameIndex* names = _Parent ? sceneNames() : nullptr)
		names->select(*this, on);
}

int INode::SelectedBelowCount()
{
	if (_Names)
		return int(_Names->selectedCount());
	std::vector<INode*> all;
	walkForSelected(this, all);
	return int(all.size());
}

INode* INode::SelectedBelow(int i)
{
	if (i < 0)
		return nullptr;
	std::vector<INode*> all;
	uint64_t lookedAt = 0;
	// With an index the ordered list is kept between calls, so stepping through i costs one walk
	// at most while nothing changes; without one, each call walks the subtree again.
	const std::vector<INode*>& nodes = _Names ? _Names->selected(lookedAt) : (walkForSelected(this, all), all);
	lookedForSelection(lookedAt);
	return size_t(i) < nodes.size() ? nodes[size_t(i)] : nullptr;
}

void INode::ClearSelectedBelow()
{
	std::vector<INode*> all;
	if (_Names)
		all = _Names->selectedNodes();
	else
		walkForSelected(this, all);
	// Runs over a copy, since SetSelected takes nodes out of the index's own set as the loop goes
	// on.
	for (INode* n : all)
		n->SetSelected(false);
}

uint64_t NodesLookedAtByName()
{
	return lookedAtByName.load(std::memory_order_relaxed);
}

INode* INode::FirstNamedBelow(const char* name)
{
	if (!name)
		return nullptr;
	uint64_t lookedAt = 0;
	INode* n = _Names ? _Names->first(name, lookedAt) : walkForName(this, name, lookedAt);
	lookedAtByName.fetch_add(lookedAt, std::memory_order_relaxed);
	return n;
}

namespace
{
// Puts back a node's earlier name or material, and the later one on redo.
const char* argument(const std::string& s)
{
	return s.c_str();
}
Mtl* argument(Mtl* m)
{
	return m;
}

// Set is the node's own setter, so undo and redo take the same path as an edit and keep the name
// index right. T is what is stored and Arg what the setter takes; argument() bridges the two, as
// from std::string to const char*.
template <class T, class Arg, void (INode::*Set)(Arg)> class CNodeValueRestore : public RestoreObj
{
public:
	CNodeValueRestore(INode* n, T before, T after) : _Node(n), _Before(before), _After(after) {}
	void Restore(int) override { set(_Before); }
	void Redo() override { set(_After); }
	TSTR Description() override { return TSTR("Node change"); }

private:
	void set(const T& v)
	{
		if (INode* n = _Node.get())
		{
			// The setter records an undo step when the hold is active; suspending it keeps an undo
			// from recording itself.
			theHold.Suspend();
			(n->*Set)(argument(v));
			theHold.Resume();
		}
	}
	CNodeRef _Node;
	T _Before, _After;
};
} // namespace

void INode::SetName(const char* n)
{
	std::string name = n ? n : "";
	if (name == _Name)
		return;
	if (theHold.Holding())
		theHold.Put(new CNodeValueRestore<std::string, const char*, &INode::SetName>(this, _Name, name));
	// A root's own name is none of its scene's.
	if (CNameIndex* names = _Parent ? sceneNames() : nullptr)
	{
		// The index finds the entry by the old name, so this has to come before _Name is
		// overwritten.
		names->remove(_Name, *this);
		names->add(name, *this);
	}
	_Name = std::move(name);
}

void INode::SetMtl(Mtl* m)
{
	if (theHold.Holding() && m != _Mtl)
		theHold.Put(new CNodeValueRestore<Mtl*, Mtl*, &INode::SetMtl>(this, _Mtl, m));
	_Mtl = m;
}

INode::~INode()
{
	// Worlds cached elsewhere may rest on this node, so they are outdated first. The node owns its
	// children and its controller, the object goes with its last user, and the material is left
	// alone.
	TransformsChanged();
	_Children.clear();
	releaseObject(_Object);
	if (_TMControl)
		_TMControl->DeleteThis();
}

Material* INode::Mtls()
{
	// A multi-material without sub-materials still gets one entry, so the array is not empty.
	const int n = _Mtl && _Mtl->IsMultiMtl() ? std::max(_Mtl->NumSubMtls(), 1) : 1;
	if (int(_Mtls.size()) != n)
		_Mtls.resize(size_t(n));
	for (int i = 0; i < n; ++i)
	{
		Mtl* m = _Mtl && _Mtl->IsMultiMtl() ? _Mtl->GetSubMtl(i) : _Mtl;
		Material& out = _Mtls[size_t(i)];
		// Refilled on each call, so edits to a material show; a null one leaves the defaults. The
		// pointer returned may go stale when a later call finds a different count.
		out = Material();
		if (m)
			out.Ka = m->GetAmbient(), out.Kd = m->GetDiffuse(), out.Ks = m->GetSpecular();
	}
	return _Mtls.data();
}

int INode::NumMtls()
{
	Mtls();
	return int(_Mtls.size());
}

namespace
{
thread_local uint64_t childNodesGot = 0;
} // namespace

uint64_t ChildNodesGot()
{
	return childNodesGot;
}

INode* INode::GetChildNode(int i)
{
	++childNodesGot;
	return i >= 0 && size_t(i) < _Children.size() ? _Children[size_t(i)].get() : nullptr;
}

// Hands the child to the caller, who then owns it, or gives null when it is not a child of this
// node. The index is asked of this node, because the detached child no longer leads up to it.
INode* INode::ReleaseChild(INode* child)
{
	INode* n = detach(child);
	if (CNameIndex* names = n ? sceneNames() : nullptr)
		names->removeTree(*n);
	return n;
}

INode* INode::detach(INode* child)
{
	auto it = std::find_if(_Children.begin(), _Children.end(),
	                       [child](const std::unique_ptr<INode>& c) { return c.get() == child; });
	if (it == _Children.end())
		return nullptr;
	// Ownership is given up before the erase; erasing a filled unique_ptr would delete the child
	// with its subtree.
	INode* n = it->release();
	_Children.erase(it);
	n->_Parent = nullptr;
	n->placeChanged();
	return n;
}

void INode::AttachChild(INode* child, int keepTM)
{
	if (!child || child == this)
		return;
	for (INode* p = this; p; p = p->_Parent)
		if (p == child)
			return; // would make a cycle
	// The world, like the old index below, is read while the child still hangs from its old
	// parent; after detach() neither could be reached through it.
	Matrix3 world = child->GetNodeTM(0);
	// A move within one scene leaves its index as it is.
	CNameIndex* from = child->sceneNames();
	CNameIndex* to = sceneNames();
	if (child->_Parent)
		child->_Parent->detach(child);
	CNameIndex::move(from, to, *child);
	child->_Parent = this;
	_Children.emplace_back(child);
	child->placeChanged();
	if (keepTM)
		child->SetNodeTM(0, world);
}

void INode::AttachChildrenOf(INode& from, int keepTM)
{
	for (INode* p = this; p; p = p->_Parent)
		if (p == &from)
			return; // would make a cycle
	std::vector<std::unique_ptr<INode>> moved;
	// The whole list is taken at once, which spares a search per child. The children's _Parent
	// still points to from, so the worlds below are still the old ones.
	moved.swap(from._Children);
	std::vector<Matrix3> worlds;
	if (keepTM)
		for (const std::unique_ptr<INode>& c : moved)
			worlds.push_back(c->GetNodeTM(0));
	CNameIndex* src = from.sceneNames();
	CNameIndex* to = sceneNames();
	// Ties worlds to children: with 2 children here and 3 moved in, first is 2 and worlds[0]
	// belongs to _Children[2].
	const size_t first = _Children.size();
	for (std::unique_ptr<INode>& c : moved)
	{
		CNameIndex::move(src, to, *c);
		c->_Parent = this;
		_Children.push_back(std::move(c));
	}
	// One rise of the stamp covers the whole batch, also when keepTM is off and no SetNodeTM
	// follows.
	TransformsChanged();
	for (size_t i = 0; i < worlds.size(); ++i)
		_Children[first + i]->SetNodeTM(0, worlds[i]);
}

Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid)
{
	const uint64_t stamp = TransformsStamp();
	// The cached world serves while nothing has raised the stamp and t lies in its interval; at a
	// time outside it the world is evaluated anew.
	if (lookAtsUnderWay == 0 && _World.Stamp == stamp && _World.Valid.InInterval(t))
	{
		if (valid)
			*valid = _World.Valid;
		return _World.TM;
	}
	Interval iv = FOREVER;
	const Matrix3 tm = worldAt(t, iv);
	// If something raised the stamp during the evaluation, the result may mix old and new state,
	// so it is returned but not kept.
	if (lookAtsUnderWay == 0 && TransformsStamp() == stamp)
		_World = {stamp, iv, tm};
	if (valid)
		*valid = iv;
	return tm;
}

Matrix3 INode::worldAt(TimeValue t, Interval& iv)
{
	Matrix3 parent;
	// GetNodeTM overwrites the interval instead of narrowing it, so the parent must come before
	// the controllers, which narrow iv.
	if (_Parent)
		parent = _Parent->GetNodeTM(t, &iv);
	Matrix3 tm = _Local;
	if (_TMControl && _TMControl->ClassID() == LOOKAT_CONTROL_CLASS_ID)
	{
		Point3 pos;
		ScaleValue scale;
		float roll = 0;
		if (Control* c = _TMControl->GetPositionController())
			c->GetValue(t, &pos, iv);
		if (Control* c = _TMControl->GetScaleController())
			c->GetValue(t, &scale, iv);
		if (Control* c = _TMControl->GetRollController())
			c->GetValue(t, &roll, iv);
		// Only the position goes through the parent: a look-at node takes neither rotation nor
		// scale from it.
		const Point3 at = pos * parent;
		Point3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
		if (_Target && !_InLookAt)
		{
			// Two nodes aiming at each other would recurse without end. The flag makes the inner
			// visit leave out the aim, and the raised count keeps such a partial world out of the
			// caches.
			_InLookAt = true;
			++lookAtsUnderWay;
			Interval tv = FOREVER;
			Point3 dir = _Target->GetNodeTM(t, &tv).GetTrans() - at;
			--lookAtsUnderWay;
			_InLookAt = false;
			iv &= tv;
			if (dir.Length() > 0)
			{
				// The node looks down its negative z axis. At (0,10,0) with its target at the
				// origin, z is (0,1,0), x is (-1,0,0) and y is (0,0,1). When z runs along the
				// world's up axis the cross product vanishes, so y stands in as up.
				z = -dir.Normalize();
				Point3 up(0, 0, 1);
				if (CrossProd(up, z).Length() < 1e-6f)
					up = Point3(0, 1, 0);
				x = CrossProd(up, z).Normalize();
				y = CrossProd(z, x);
			}
		}
		// Turns x and y about z: a quarter turn gives rx = y and ry = -x.
		const float c = std::cos(roll), s = std::sin(roll);
		const Point3 rx = x * c + y * s, ry = y * c - x * s;
		tm = ScaleMatrix(scale.s) * Matrix3(rx, ry, z, Point3());
		tm.SetTrans(at);
	}
	else if (_TMControl)
	{
		DWORD_t drop = _TMControl->GetInheritanceFlags();
		// Normalising a row of the parent takes its scale out along that axis and keeps the
		// direction.
		for (int axis = 0; axis < 3; ++axis)
			if (drop & (INHERIT_SCL_X << axis))
				parent.SetRow(axis, parent.GetRow(axis).Normalize());
		tm = parent;
		// tm goes in holding the parent's world, and with CTRL_RELATIVE the controller applies its
		// value on top of that.
		_TMControl->GetValue(t, &tm, iv, CTRL_RELATIVE);
	}
	else if (_HasGiven && sameMatrix(parent, _GivenParent))
		tm = _Given;
	else
		tm = _Local * parent;
	return tm;
}

void INode::SetTMController(Control* c)
{
	// Setting the controller already in place must not reach the DeleteThis below, which would
	// destroy the one being kept. Otherwise the node takes c over; null removes the controller.
	if (c == _TMControl)
		return;
	if (_TMControl)
		_TMControl->DeleteThis();
	_TMControl = c;
	placeChanged();
}

void INode::placeChanged()
{
	// A leaf that is not aimed at affects no other world, so dropping its own cache is enough and
	// the rest of the scene stays cached.
	if (_Children.empty() && !_Aimed)
		_World = CWorld();
	else
		TransformsChanged();
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm)
{
	if (!_Parent)
	{
		_Local = tm;
		_HasGiven = false;
		placeChanged();
		return;
	}
	// The parent's world is taken before this one's change, which then drops what it must.
	_GivenParent = _Parent->GetNodeTM(t);
	_Local = tm * Inverse(_GivenParent);
	// Kept beside _Local because tm * Inverse(parent) * parent need not give tm back exactly.
	// worldAt() returns this matrix while the parent's world equals _GivenParent.
	_Given = tm;
	_HasGiven = true;
	placeChanged();
}

ScaleValue INode::GetObjOffsetScale()
{
	AffineParts parts;
	decomp_affine(_Offset, &parts);
	// f is the sign of the determinant, so a mirrored offset comes out with negative scale.
	return ScaleValue(parts.k * parts.f, parts.u);
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid)
{
	return _Offset * GetNodeTM(t, valid);
}

void INode::SetObjectRef(Object* o)
{
	if (o == _Object)
		return;
	// Counted before the old object is released. A stack shared by several nodes is left with the
	// last node to take it as its owner.
	if (o)
		++objectUsers()[o];
	releaseObject(_Object);
	_Object = o;
	if (auto* d = dynamic_cast<IDerivedObject*>(o))
		d->SetOwner(this);
}

IDerivedObject* INode::ModifierStack()
{
	if (auto* d = dynamic_cast<IDerivedObject*>(_Object))
		return d;
	if (!_Object)
		return nullptr;
	Object* base = _Object;
	auto it = objectUsers().find(base);
	// Other nodes still use the object, so this one gets a clone to put its modifiers on: with 3
	// users, 2 keep the original. A sole user's object goes into the stack itself and leaves the
	// count, since the stack then owns it.
	if (it != objectUsers().end() && it->second > 1)
	{
		--it->second;
		RemapDir remap;
		base = static_cast<Object*>(base->Clone(remap));
	}
	else if (it != objectUsers().end())
		objectUsers().erase(it);
	// Cleared so that SetObjectRef does not release the base, which now belongs to the stack.
	_Object = nullptr;
	IDerivedObject* d = CreateDerivedObject(base);
	SetObjectRef(d);
	return d;
}

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL)
{
	if (auto* d = dynamic_cast<IDerivedObject*>(_Object))
		_State = d->Eval(t, this);
	else
		_State = _Object ? _Object->Eval(t) : ObjectState();
	// The reference is to a member that the next call overwrites, so a caller comparing two times
	// has to copy the first state.
	return _State;
}

Animatable* INode::SubAnim(int i)
{
	switch (i)
	{
		case 0:
			return _TMControl;
		case 1:
			return _Object;
		case 2:
			return _Mtl;
		default:
			// The node's three come first, so inherited ones start at index 3. SubAnimName uses
			// the same shift and must change with this.
			return Animatable::SubAnim(i - 3);
	}
}

MSTR INode::SubAnimName(int i)
{
	static const char* const names[] = {"Transform", "Object", "Material"};
	return i >= 0 && i < 3 ? MSTR(names[i]) : Animatable::SubAnimName(i - 3);
}
