// Properties and indices of script values: a node's own (name, pos, material, modifiers, ...),
// parameters of its objects' and modifiers' blocks by name, a biped body's modes, array items.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "host/animatable.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "script/builtins.h"
#include "script/properties.h"

namespace HostScript
{
namespace
{
// The deepest a node nests under the scene root (its children 1 deep), so that no walk up or down
// the nodes runs out of stack.
constexpr int MaxNodeDepth = 1000;

// The node deepest below n (n itself when it has no child) and how many levels below n it is.
std::pair<INode*, int> deepestBelow(INode* n)
{
	// Walks with its own stack instead of recursing, so depth costs heap and not call stack. A
	// node replaces the deepest one only when its level is strictly greater, so among equals the
	// first visited is kept. A childless n gives {n, 0}.
	std::pair<INode*, int> deepest{n, 0};
	std::vector<std::pair<INode*, int>> todo{{n, 0}};
	while (!todo.empty())
	{
		const auto [node, level] = todo.back();
		todo.pop_back();
		if (level > deepest.second)
			deepest = {node, level};
		for (int i = 0; i < node->NumberOfChildren(); ++i)
			todo.emplace_back(node->GetChildNode(i), level + 1);
	}
	return deepest;
}

// Searches the blocks in order, ignoring case, and stops at the first match, so a name found in
// two blocks means the earlier one. block and id are written only on a match; callers must not use
// them when the result is null.
ParamDef* findParam(Animatable* a, const std::string& name, IParamBlock2*& block, ParamID& id)
{
	if (!a)
		return nullptr;
	// A block reached by its name holds its own parameters.
	auto* own = dynamic_cast<IParamBlock2*>(a);
	for (int b = 0; b < (own ? 1 : a->NumParamBlocks()); ++b)
	{
		IParamBlock2* pb = own ? own : a->GetParamBlock(b);
		for (int p = 0; p < pb->NumParams(); ++p)
		{
			ParamDef& d = pb->GetParamDef(pb->IndextoID(p));
			if (strcasecmp(d.int_name, name.c_str()) == 0)
			{
				block = pb, id = pb->IndextoID(p);
				return &d;
			}
		}
	}
	return nullptr;
}

// A parameter's number that is not finite would reach the exports as such: refused.
float finiteValue(const std::string& name, Value* v, float f)
{
	// Infinities and NaN can come from script arithmetic such as 1.0 / 0.0. Throwing here, while
	// the argument for SetValue is still being worked out, leaves the parameter as it was.
	if (!std::isfinite(f))
		throw RuntimeError(name + ": " + quoted(v) + " is not finite");
	return f;
}

// The biped body's in-place modes, by property name.
Mtl* multiMaterial(Value* v)
{
	// Null for whatever is not a multi-material held in a SubAnimValue, so callers use the result
	// itself as the test.
	auto* m = v->kind() == ValueKind::SubAnim ? dynamic_cast<Mtl*>(static_cast<SubAnimValue*>(v)->anim()) : nullptr;
	return m && m->IsMultiMtl() ? m : nullptr;
}

// Returns the address of the setting itself, so getProperty reads and setProperty writes through
// the same lookup. Null means that the owner is not a biped body or the name is not one of its
// modes, and the caller goes on to its other lookups.
CTransformSetting<bool>* inPlaceFlag(Value* owner, const std::string& prop)
{
	if (!owner || owner->kind() != ValueKind::SubAnim)
		return nullptr;
	auto* b = dynamic_cast<BipedControl*>(static_cast<SubAnimValue*>(owner)->anim());
	if (!b || !b->IsBody())
		return nullptr;
	if (strcasecmp(prop.c_str(), "inPlaceMode") == 0)
		return &b->InPlace;
	if (strcasecmp(prop.c_str(), "inPlaceXMode") == 0)
		return &b->InPlaceX;
	if (strcasecmp(prop.c_str(), "inPlaceYMode") == 0)
		return &b->InPlaceY;
	return nullptr;
}
} // namespace

// Looks among parameters first, then sub-animatables, then block names, so a parameter hides a
// block of the same name. Null means nothing has that name and lets getProperty try the next
// place; undefined means the name was found but has no value to show, as with an empty map slot,
// and ends the search.
Value* propertyOf(Animatable* a, const std::string& name)
{
	if (!a)
		return nullptr;
	IParamBlock2* pb = nullptr;
	ParamID id = 0;
	if (ParamDef* d = findParam(a, name, pb, id))
	{
		Interval valid = FOREVER;
		// The table bit is masked off so that a table parameter is handled by the type of its
		// elements.
		switch (ParamType2(d->type & ~TYPE_TAB))
		{
			case TYPE_FLOAT:
			case TYPE_PCNT_FRAC:
			case TYPE_ANGLE:
			case TYPE_WORLD:
				return Float::intern(pb->GetFloat(id));
			case TYPE_INT:
				return Integer::intern(pb->GetInt(id));
			case TYPE_BOOL:
				return bool_result(pb->GetInt(id) != 0);
			case TYPE_RGBA:
			case TYPE_POINT3:
			{
				Point3 v;
				pb->GetValue(id, 0, v, valid);
				return new Point3Value(v);
			}
			case TYPE_STRING:
			case TYPE_FILENAME:
			{
				const char* str = pb->GetStr(id);
				return new String(str ? str : "");
			}
			case TYPE_TEXMAP:
			{
				Texmap* m = pb->GetTexmap(id);
				return m ? static_cast<Value*>(new MAXTexture(m)) : undefined;
			}
			default:
				return undefined;
		}
	}
	// A sub-animatable that matches by name but is null does not end the search; a block of that
	// name can still answer.
	for (int i = 0; i < a->NumSubs(); ++i)
		if (strcasecmp(a->SubAnimName(i).c_str(), name.c_str()) == 0 && a->SubAnim(i))
			return new SubAnimValue(a->SubAnim(i));
	// A parameter block by its name: m.bend.angle.
	for (int b = 0; !dynamic_cast<IParamBlock2*>(a) && b < a->NumParamBlocks(); ++b)
		if (strcasecmp(a->GetParamBlock(b)->GetLocalName().c_str(), name.c_str()) == 0)
			return new SubAnimValue(a->GetParamBlock(b));
	return nullptr;
}

// Sets a parameter of a's blocks by name; false when a has none of that name.
bool setPropertyOf(Animatable* a, const std::string& name, Value* v)
{
	IParamBlock2* pb = nullptr;
	ParamID id = 0;
	ParamDef* d = findParam(a, name, pb, id);
	if (!d)
		return false;
	// Each case converts and checks v before it calls SetValue, so a refused value changes
	// nothing. For a table parameter only element 0 is written.
	switch (ParamType2(d->type & ~TYPE_TAB))
	{
		case TYPE_FLOAT:
		case TYPE_PCNT_FRAC:
		case TYPE_ANGLE:
		case TYPE_WORLD:
			pb->SetValue(id, 0, finiteValue(name, v, v->to_float()));
			break;
		case TYPE_INT:
			try
			{
				const int value = v->to_int();
				// Limits count only when low is not above high; a definition with low above high
				// accepts every integer. With limits 1 to 10, both ends are accepted and 11
				// throws.
				if (d->range_low <= d->range_high && (value < d->range_low || value > d->range_high))
					throw RuntimeError(name + ": " + std::to_string(value) + " is out of range, valid values are " +
					                   std::to_string(int(d->range_low)) + " to " + std::to_string(int(d->range_high)));
				pb->SetValue(id, 0, value);
			}
			catch (const ConversionError& e)
			{
				// A failed to_int does not know which property was being set, so the error is
				// thrown again with the name in front.
				throw RuntimeError(name + ": " + e.what());
			}
			break;
		case TYPE_BOOL:
			pb->SetValue(id, 0, int(v->to_bool() != 0));
			break;
		case TYPE_RGBA:
		case TYPE_POINT3:
		{
			// All three components are checked while the new point is built, so one bad component
			// keeps the other two from being stored as well.
			const Point3 p = v->to_point3();
			pb->SetValue(id, 0,
			             Point3(finiteValue(name, v, p.x), finiteValue(name, v, p.y), finiteValue(name, v, p.z)));
			break;
		}
		case TYPE_STRING:
		case TYPE_FILENAME:
			pb->SetValue(id, 0, v->to_string());
			break;
		case TYPE_TEXMAP:
			// undefined is let through because it clears the slot. The type test must precede the
			// next one, which already calls to_texmap.
			if (v != undefined && !is_texmap(v))
				throw TypeError(name.c_str(), v, &MAXTexture_class);
			// Asked for both a and pb, since the map could reach its destination through the owner
			// or through the block. A loop of maps would leave any walk through them without an
			// end.
			if (v != undefined && (HoldsThroughMaps(v->to_texmap(), a) || HoldsThroughMaps(v->to_texmap(), pb)))
				throw RuntimeError(name + ": " + quoted(v) +
				                   " holds the map it would be set in: a map cannot hold itself");
			pb->SetValue(id, 0, v == undefined ? nullptr : v->to_texmap());
			break;
		default:
			throw RuntimeError("Cannot set property: \"" + name + "\"");
	}
	return true;
}

// The order of the branches decides what a name means: an index first, then the in-place modes,
// then the built-in names of a node, then parameters. A branch that succeeds returns; a name that
// no branch takes reaches the throw at the end. A property of the node itself therefore wins over
// a parameter with the same name.
void setProperty(const Target& t, Value* v)
{
	Value* owner = t.Owner;
	const std::string& prop = t.Prop;
	if (t.Index)
	{
		// Indices start at 1. The current size is not tested, so an index past the end is passed
		// on to the array; 10000000 is the only upper limit. is_integer must come before to_int.
		if (!is_array(owner) || !is_integer(t.Index) || t.Index->to_int() < 1 || t.Index->to_int() > 10000000)
			throw RuntimeError("Cannot set " + quoted(owner) + "[" + quoted(t.Index) + "]");
		static_cast<Array*>(owner)->set(size_t(t.Index->to_int()), v);
		return;
	}
	if (CTransformSetting<bool>* flag = inPlaceFlag(owner, prop))
	{
		if (!is_bool(v))
			throw TypeError(prop.c_str(), v, &Boolean_class);
		*flag = v->to_bool() != 0;
		return;
	}
	if (is_node(owner))
	{
		INode* n = owner->to_node();
		if (same(prop, "name"))
		{
			if (!is_string(v))
				throw TypeError("name", v, &String_class);
			n->SetName(v->to_string());
			return;
		}
		if (same(prop, "pos"))
		{
			// Only the translation of the matrix at time 0 is replaced, so the node keeps its
			// rotation and scale.
			Matrix3 tm = n->GetNodeTM(0);
			tm.SetTrans(finitePosition(v, "pos"));
			n->SetNodeTM(0, tm);
			return;
		}
		// Linked under another node, or the scene root for undefined, staying where it stands.
		if (same(prop, "parent"))
		{
			if (v != undefined && !is_node(v))
				throw TypeError("parent", v, &MAXNode_class);
			INode* parent = v == undefined ? GetCOREInterface()->GetRootNode() : v->to_node();
			const std::string refused = "Cannot set property: \"parent\" in " + quoted(owner) + " to " + quoted(v);
			int depth = 0;
			// Climbs from the new parent to the root. Meeting n on the way means the parent is n
			// or lies below it, and linking would close a loop. The root is not counted, so depth
			// ends as the parent's own depth: 0 for the root, 1 for its children.
			for (INode* p = parent; p; p = p->GetParentNode())
			{
				if (p == n)
					throw RuntimeError(refused + ": a node cannot be linked under itself or its children");
				depth += p->IsRootNode() ? 0 : 1;
			}
			const auto [deepest, below] = deepestBelow(n);
			// The whole branch moves along, so its deepest node sets the limit. Under a parent 999
			// deep, a childless n lands at 999 + 1 + 0 = 1000 and is accepted; with one child it
			// would reach 1001 and is refused. This must be settled before AttachChild changes the
			// scene.
			if (depth + 1 + below > MaxNodeDepth)
				throw RuntimeError(refused + ": it would nest " + ScriptNodeRef(deepest->GetName()) + " " +
				                   std::to_string(depth + 1 + below) + " deep; a node nests at most " +
				                   std::to_string(MaxNodeDepth) + " deep");
			parent->AttachChild(n, 1);
			return;
		}
		if (same(prop, "material"))
		{
			Mtl* m = nullptr;
			if (v != undefined)
			{
				if (!is_texmap(v) && v->kind() != ValueKind::SubAnim)
					throw TypeError("material", v, &Material_class);
				// Both kinds of value can wrap a material, so the kind alone does not settle it;
				// the cast to Mtl does, and a plain map is refused. For undefined m stays null and
				// the node loses its material.
				Animatable* a = is_texmap(v) ? v->to_texmap() : static_cast<SubAnimValue*>(v)->anim();
				m = dynamic_cast<Mtl*>(a);
				if (!m)
					throw TypeError("material", v, &Material_class);
			}
			n->SetMtl(m);
			return;
		}
		// The first of the three that takes the name ends the search: creation parameters of the
		// base object, then its blocks, then the blocks of the node. A name none of them knows
		// falls to the throw at the end of the function.
		if (setCreationParameter(baseObjectOf(n), prop, v) || setPropertyOf(baseObjectOf(n), prop, v) ||
		    setPropertyOf(n, prop, v))
		{
			// Sent once the value is stored, so dependents that react by reading it get the new
			// one.
			n->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
			return;
		}
	}
	else if (owner->kind() == ValueKind::SubAnim && same(prop, "name") &&
	         (dynamic_cast<Modifier*>(static_cast<SubAnimValue*>(owner)->anim()) ||
	          dynamic_cast<MtlBase*>(static_cast<SubAnimValue*>(owner)->anim())))
	{
		if (!is_string(v))
			throw TypeError("name", v, &String_class);
		Animatable* a = static_cast<SubAnimValue*>(owner)->anim();
		// The condition of this branch lets in only a Modifier or a MtlBase, so whatever fails
		// this cast is a MtlBase and the static_cast below holds.
		if (auto* m = dynamic_cast<Modifier*>(a))
			m->SetName(v->to_string());
		else
			static_cast<MtlBase*>(a)->SetName(v->to_string());
		return;
	}
	else if (owner->kind() == ValueKind::SubAnim && dynamic_cast<Object*>(static_cast<SubAnimValue*>(owner)->anim()) &&
	         setCreationParameter(static_cast<Object*>(static_cast<SubAnimValue*>(owner)->anim()), prop, v))
		return;
	else if (owner->kind() == ValueKind::SubAnim && setPropertyOf(static_cast<SubAnimValue*>(owner)->anim(), prop, v))
	{
		// setPropertyOf needs only an Animatable, but only a ReferenceTarget has dependents to
		// tell, hence the cast; for others the value is set without a message.
		if (auto* r = dynamic_cast<ReferenceTarget*>(static_cast<SubAnimValue*>(owner)->anim()))
			r->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
		return;
	}
	else if (is_texmap(owner) && setPropertyOf(owner->to_texmap(), prop, v))
		return;
	throw RuntimeError("Cannot set property: \"" + QuotedName(prop) + "\" in " + quoted(owner));
}

Value* getIndex(Value* v, Value* i)
{
	if (is_array(v) && is_integer(i))
	{
		// Null from get is the sign of an index out of range. It is turned into an error here,
		// unlike a name that matches nothing, which gives undefined.
		Value* r = static_cast<Array*>(v)->get(i->to_int());
		if (!r)
			throw RuntimeError("-- Array index " + quoted(i) + " out of range 1 to " +
			                   std::to_string(static_cast<Array*>(v)->size()));
		return r;
	}
	if (is_array(v) && (is_name(i) || is_string(i)))
	{
		// modifiers[#Vyx_Convert]: by class script name or by name.
		for (Value* item : static_cast<Array*>(v)->Items)
			if (Animatable* a =
			        item->kind() == ValueKind::SubAnim ? static_cast<SubAnimValue*>(item)->target() : nullptr)
			{
				// Either match will do: the name of the modifier or the script name of its class.
				// The first item that fits is returned, so of two modifiers of one class the later
				// is reached by its own name or by number. Items that wrap no animatable are
				// passed over.
				auto* m = dynamic_cast<Modifier*>(a);
				ClassDesc* d = ClassDirectory::Get().FindClass(a->SuperClassID(), a->ClassID());
				if ((m && same(m->Name(), i->to_string())) || (d && same(scriptName(d), i->to_string())))
					return item;
			}
		return undefined;
	}
	// Indices 1 to 3 become components 0 to 2. Any other integer on a point falls through to the
	// general error below.
	if (v->kind() == ValueKind::Point3Value && is_integer(i) && i->to_int() >= 1 && i->to_int() <= 3)
		return Float::intern(v->to_point3()[i->to_int() - 1]);
	// A multi-material's slots, from 1; an empty one is undefined.
	if (Mtl* multi = multiMaterial(v); multi && is_integer(i))
	{
		if (i->to_int() < 1 || i->to_int() > multi->NumSubMtls())
			throw RuntimeError("-- Array index " + quoted(i) + " out of range 1 to " +
			                   std::to_string(multi->NumSubMtls()) + " of " + quoted(v));
		// Script slots count from 1 and GetSubMtl from 0, so slot 1 reads sub-material 0 and slot
		// NumSubMtls() is the last.
		Mtl* sub = multi->GetSubMtl(i->to_int() - 1);
		return sub ? static_cast<Value*>(new SubAnimValue(sub)) : undefined;
	}
	throw RuntimeError("Cannot index " + quoted(v) + " by " + quoted(i));
}

Value* getProperty(Value* v, const std::string& prop)
{
	Value* r = nullptr;
	// Tested first, as in setProperty, so reading and writing a mode agree on which setting the
	// name means.
	if (CTransformSetting<bool>* flag = inPlaceFlag(v, prop))
		return bool_result(*flag);
	if (is_node(v))
	{
		INode* n = v->to_node();
		if (same(prop, "name"))
			return new String(n->GetName());
		if (same(prop, "pos"))
			return new Point3Value(n->GetNodeTM(0).GetTrans());
		if (same(prop, "material"))
			return n->GetMtl() ? static_cast<Value*>(new SubAnimValue(n->GetMtl())) : undefined;
		if (same(prop, "controller") && n->GetTMController())
			return new SubAnimValue(n->GetTMController());
		if (same(prop, "modifiers"))
		{
			// Built anew at each read, so appending to the result does not add a modifier to the
			// node. The items still wrap the node's own modifiers, and setting their properties
			// does reach them.
			auto* a = new Array;
			for (Modifier* m : modifiersOf(n))
				a->append(new SubAnimValue(m));
			return a;
		}
		if (same(prop, "parent"))
		{
			INode* parent = n->GetParentNode();
			// A node directly under the scene root reports undefined, the same value that
			// setProperty takes to link a node there.
			return parent && !parent->IsRootNode() ? static_cast<Value*>(new MAXNode(parent)) : undefined;
		}
		if (same(prop, "children"))
		{
			std::vector<INode*> children;
			for (int i = 0; i < n->NumberOfChildren(); ++i)
				children.push_back(n->GetChildNode(i));
			return nodeArray(children);
		}
		if (same(prop, "baseObject"))
			return baseObjectOf(n) ? static_cast<Value*>(new SubAnimValue(baseObjectOf(n))) : undefined;
		// The object reference is asked first, then the base object if it is a different one, and
		// the node's own parameters last. Only null moves the search on; an undefined from an
		// earlier place is the answer.
		r = propertyOf(n->GetObjectRef(), prop);
		if (!r && baseObjectOf(n) != n->GetObjectRef())
			r = propertyOf(baseObjectOf(n), prop);
		if (!r)
			r = propertyOf(n, prop);
	}
	else if (v->kind() == ValueKind::SubAnim)
	{
		Animatable* a = static_cast<SubAnimValue*>(v)->anim();
		if (same(prop, "name"))
			return new String(nameOfAnimatable(a));
		// Answered before propertyOf, so a parameter named numsubs on a multi-material would not
		// be reached.
		if (Mtl* multi = multiMaterial(v); multi && same(prop, "numsubs"))
			return Integer::intern(multi->NumSubMtls());
		r = propertyOf(a, prop);
	}
	else if (is_texmap(v))
		r = propertyOf(v->to_texmap(), prop);
	else if (is_array(v) && same(prop, "count"))
		return Integer::intern(static_cast<Array*>(v)->size());
	else if (v->kind() == ValueKind::Point3Value && prop.size() == 1 && std::strchr("xyzXYZ", prop[0]))
		return Float::intern(v->to_point3()[std::tolower((unsigned char)prop[0]) - 'x']);
	// Only null counts as unknown here. A known property without a value arrives as undefined,
	// which is a real object, and is returned to the script.
	if (!r)
		throw RuntimeError("Unknown property: \"" + QuotedName(prop) + "\" in " + quoted(v));
	return r;
}
} // namespace HostScript
