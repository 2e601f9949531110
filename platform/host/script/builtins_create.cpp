// Objects made by scripts: Box, Plane, QuadPatch, plug-in objects and modifiers by class name,
// addModifier, convertTo.
#include <cmath>

#include "host/interface.h"
#include "host/patch.h"
#include "number_text.h"
#include "script/builtins.h"
#include "script/properties.h"

namespace HostScript
{
namespace
{
// A node made by a creation function: its object, its name unique after the class's, at pos:.
Value* newNode(Object* obj, const char* base, const Keywords& k)
{
	Interface* ip = GetCOREInterface();
	INode* n = ip->CreateObjectNode(obj);
	Value* name = keyword(k, "name");
	MSTR unique = name ? name->to_string() : base;
	if (!name)
		ip->MakeNameUnique(unique);
	n->SetName(unique.c_str());
	if (Value* pos = keyword(k, "pos"))
	{
		Matrix3 tm = n->GetNodeTM(0);
		tm.SetTrans(pos->to_point3());
		n->SetNodeTM(0, tm);
	}
	return new MAXNode(n);
}

// A box of length (y) × width (x) × height (z) standing on the origin, 12 triangles.
Mesh boxMesh(float length, float width, float height)
{
	Mesh m;
	m.setNumVerts(8);
	for (int i = 0; i < 8; ++i)
		m.setVert(i, Point3((i & 1 ? 0.5f : -0.5f) * width, (i & 2 ? 0.5f : -0.5f) * length, i & 4 ? height : 0.f));
	static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
	m.setNumFaces(12);
	for (int q = 0; q < 6; ++q)
	{
		m.faces[size_t(2 * q)].setVerts(quads[q][0], quads[q][1], quads[q][2]);
		m.faces[size_t(2 * q + 1)].setVerts(quads[q][2], quads[q][3], quads[q][0]);
		m.faces[size_t(2 * q)].setEdgeVisFlags(1, 1, 0);
		m.faces[size_t(2 * q + 1)].setEdgeVisFlags(1, 1, 0);
	}
	return m;
}

// A plane of length × width on the origin, facing up, of lengthsegs × widthsegs quads.
Mesh planeMesh(float length, float width, int ls, int ws)
{
	Mesh m;
	m.setNumVerts((ls + 1) * (ws + 1));
	for (int y = 0; y <= ls; ++y)
		for (int x = 0; x <= ws; ++x)
			m.setVert(y * (ws + 1) + x,
			          Point3(width * (float(x) / float(ws) - 0.5f), length * (float(y) / float(ls) - 0.5f), 0.f));
	m.setNumFaces(2 * ls * ws);
	for (int y = 0; y < ls; ++y)
		for (int x = 0; x < ws; ++x)
		{
			const int a = y * (ws + 1) + x, b = a + 1, c = a + ws + 2, d = a + ws + 1;
			const size_t f = size_t(2 * (y * ws + x));
			m.faces[f].setVerts(a, b, c);
			m.faces[f + 1].setVerts(c, d, a);
			m.faces[f].setEdgeVisFlags(1, 1, 0);
			m.faces[f + 1].setEdgeVisFlags(1, 1, 0);
		}
	return m;
}

int segments(const Keywords& k, const char* name, int fallback)
{
	int s = keyInt(k, name, fallback);
	if (s < 1 || s > 1000)
		throw RuntimeError(std::string(name) + ": " + std::to_string(s) + " segments, expected 1 to 1000");
	return s;
}

float extent(const Keywords& k, const char* name, float fallback)
{
	float v = keyFloat(k, name, fallback);
	if (!(v > 0.f) || !std::isfinite(v))
		throw RuntimeError(std::string(name) + ": " + realText(v) + ", expected a size above 0");
	return v;
}

Value* box(BuiltinCall& c)
{
	const Keywords& keys = c.Keys;
	onlyKeywords("Box", keys, {"length", "width", "height", "name", "pos"});
	check_arg_count(Box, 0, int(c.Args.size()));
	Mesh mesh = boxMesh(extent(keys, "length", 25.f), extent(keys, "width", 25.f), extent(keys, "height", 25.f));
	TriObject* o = CreateNewTriObject();
	o->mesh = std::move(mesh);
	return newNode(o, "Box", keys);
}

Value* plane(BuiltinCall& c)
{
	const Keywords& keys = c.Keys;
	onlyKeywords("Plane", keys, {"length", "width", "lengthsegs", "widthsegs", "name", "pos"});
	check_arg_count(Plane, 0, int(c.Args.size()));
	Mesh mesh = planeMesh(extent(keys, "length", 25.f), extent(keys, "width", 25.f), segments(keys, "lengthsegs", 4),
	                      segments(keys, "widthsegs", 4));
	TriObject* o = CreateNewTriObject();
	o->mesh = std::move(mesh);
	return newNode(o, "Plane", keys);
}

Value* quadPatch(BuiltinCall& c)
{
	const Keywords& keys = c.Keys;
	onlyKeywords("QuadPatch", keys, {"length", "width", "lengthsegs", "widthsegs", "name", "pos"});
	check_arg_count(QuadPatch, 0, int(c.Args.size()));
	const float length = extent(keys, "length", 25.f), width = extent(keys, "width", 25.f);
	const int ls = segments(keys, "lengthsegs", 1), ws = segments(keys, "widthsegs", 1);
	auto* o = new PatchObject;
	o->patch = QuadPatchGrid(ws, ls, width / float(ws), length / float(ls));
	return newNode(o, "QuadPatch", keys);
}

Value* addModifier(BuiltinCall& c)
{
	auto& args = c.Args;
	if (!c.Keys.empty())
		onlyKeywords("addModifier", c.Keys, {});
	check_arg_count(addModifier, 2, int(args.size()));
	type_check(args[0], MAXNode, "addModifier");
	Modifier* m = args[1]->kind() == ValueKind::SubAnim
	                  ? dynamic_cast<Modifier*>(static_cast<SubAnimValue*>(args[1])->A)
	                  : nullptr;
	if (!m)
		throw RuntimeError("addModifier: " + args[1]->print() + " is no modifier");
	auto owned = c.State.Fresh.find(m);
	if (owned == c.State.Fresh.end())
		throw RuntimeError("addModifier: " + args[1]->print() + " is on a stack already");
	c.State.Fresh.erase(owned);
	INode* n = args[0]->to_node();
	IDerivedObject* stack = n->ModifierStack();
	if (!stack)
		throw RuntimeError("addModifier: " + args[0]->print() + " has no object to modify");
	stack->AddModifier(m);
	n->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	return ok();
}

Value* convertTo(BuiltinCall& c)
{
	auto& args = c.Args;
	check_arg_count(convertTo, 2, int(args.size()));
	type_check(args[0], MAXNode, "convertTo");
	if (args[1]->tag() != &FunctionValue::Function_class || !same(args[1]->to_string(), "PatchObject"))
		throw RuntimeError("convertTo: " + args[1]->print() + " is no class to convert to (PatchObject)");
	INode* n = args[0]->to_node();
	ObjectState os = n->EvalWorldState(0);
	if (!os.obj || !os.obj->CanConvertToType(patchObjectClassID))
		return undefined;
	Object* p = os.obj->ConvertToType(0, patchObjectClassID);
	if (p == os.obj)
	{
		RemapDir remap;
		p = static_cast<Object*>(os.obj->Clone(remap));
	}
	n->SetObjectRef(p); // the stack collapses into the converted result
	return args[0];
}

constexpr Builtin Functions[] = {
    {"Box", box}, {"Plane", plane}, {"QuadPatch", quadPatch}, {"addModifier", addModifier}, {"convertTo", convertTo}};
} // namespace

std::span<const Builtin> createBuiltins()
{
	return Functions;
}

Value* createPluginObject(ClassDesc* d, BuiltinCall& c)
{
	const std::string& fn = c.Fn;
	check_arg_count(fn, 0, int(c.Args.size()));
	auto* a = static_cast<Animatable*>(d->Create(FALSE));
	if (!a)
		throw RuntimeError(fn + ": the class makes no object");
	try
	{
		for (const auto& [k, v] : c.Keys)
			if (!setPropertyOf(a, k, v))
				throw RuntimeError(fn + ": unknown parameter " + k + ":");
	}
	catch (...)
	{
		a->DeleteThis();
		throw;
	}
	if (auto* m = dynamic_cast<Modifier*>(a))
		c.State.Fresh.insert(m);
	return new SubAnimValue(a);
}
} // namespace HostScript
