// Objects made by scripts: Box, Plane, QuadPatch, lights, the engine's material, a bitmap map,
// plug-in objects and modifiers by class name, addModifier, convertTo.
#include <cmath>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "host/interface.h"
#include "host/light.h"
#include "host/mtl.h"
#include "host/patch.h"
#include "number_text.h"
#include "script/builtins.h"
#include "script/properties.h"

namespace HostScript
{
namespace
{
// A node made by a creation function: its object, its name unique after the class's, at pos:.
// A bad name: or pos: deletes the object and makes no node.
Value* newNode(Object* obj, const char* base, const Keywords& k)
{
	Value* name = keyword(k, "name");
	Value* pos = keyword(k, "pos");
	MSTR unique = base;
	Point3 at;
	try
	{
		if (name)
			unique = name->to_string();
		if (pos)
			at = finitePosition(pos, "pos");
	}
	catch (...)
	{
		obj->DeleteThis();
		throw;
	}
	Interface* ip = GetCOREInterface();
	INode* n = ip->CreateObjectNode(obj);
	if (!name)
		ip->MakeNameUnique(unique);
	n->SetName(unique.c_str());
	if (pos)
	{
		Matrix3 tm = n->GetNodeTM(0);
		tm.SetTrans(at);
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
	roomForMemory(itemBytes(uint64_t(ls + 1) * uint64_t(ws + 1), sizeof(Point3)) +
	                  itemBytes(2 * uint64_t(ls) * uint64_t(ws), sizeof(Face)),
	              "a plane of " + std::to_string(ls) + " by " + std::to_string(ws) + " segments");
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
		throw RuntimeError(std::string(name) + ": " + numberText(v) + ", expected a finite size above 0");
	return v;
}

// The creation parameters of Box, Plane and QuadPatch: a block of the class's name on the object,
// which scripts read and set by name; a change makes the object again from them.
constexpr const char* Sizes[] = {"length", "width", "height"};
constexpr const char* Segments[] = {"lengthsegs", "widthsegs"};

IParamBlock2* creationBlock(Object* o)
{
	if (!o || o->NumParamBlocks() == 0)
		return nullptr;
	IParamBlock2* pb = o->GetParamBlock(0);
	for (const char* made : {"Box", "Plane", "QuadPatch"})
		if (pb->GetLocalName() == made)
			return pb;
	return nullptr;
}

// The object made again from its block.
void remake(Object* o, IParamBlock2* pb)
{
	const auto size = [&](const char* name) { return pb->GetFloat(pb->NameToID(name)); };
	const auto segs = [&](const char* name) { return pb->GetInt(pb->NameToID(name)); };
	if (pb->GetLocalName() == "Box")
		static_cast<TriObject*>(o)->mesh = boxMesh(size("length"), size("width"), size("height"));
	else if (pb->GetLocalName() == "Plane")
		static_cast<TriObject*>(o)->mesh =
		    planeMesh(size("length"), size("width"), segs("lengthsegs"), segs("widthsegs"));
	else
	{
		const int ls = segs("lengthsegs"), ws = segs("widthsegs");
		static_cast<PatchObject*>(o)->patch =
		    QuadPatchGrid(ws, ls, size("width") / float(ws), size("length") / float(ls));
	}
}

// The block of a new primitive, from the keywords or the defaults; a bad one deletes the object.
void addCreationBlock(Object* o, const char* cls, const Keywords& keys, int defaultSegs)
try
{
	IParamBlock2* pb = o->AddParamBlock(0, cls);
	ParamID id = 1;
	for (const char* n : Sizes)
		if (std::strcmp(cls, "Box") == 0 || std::strcmp(n, "height") != 0)
		{
			pb->AddParam(id, n, TYPE_WORLD);
			pb->SetValue(id++, 0, extent(keys, n, 25.f));
		}
	if (std::strcmp(cls, "Box") != 0)
		for (const char* n : Segments)
		{
			pb->AddParam(id, n, TYPE_INT);
			pb->SetValue(id++, 0, segments(keys, n, defaultSegs));
		}
	remake(o, pb);
}
catch (...)
{
	o->DeleteThis();
	throw;
}

Value* box(BuiltinCall& c)
{
	const Keywords& keys = c.Keys;
	onlyKeywords("Box", keys, {"length", "width", "height", "name", "pos"});
	check_arg_count(Box, 0, int(c.Args.size()));
	roomForObject(c.Fn);
	TriObject* o = CreateNewTriObject();
	addCreationBlock(o, "Box", keys, 1);
	return newNode(o, "Box", keys);
}

Value* plane(BuiltinCall& c)
{
	const Keywords& keys = c.Keys;
	onlyKeywords("Plane", keys, {"length", "width", "lengthsegs", "widthsegs", "name", "pos"});
	check_arg_count(Plane, 0, int(c.Args.size()));
	roomForObject(c.Fn);
	TriObject* o = CreateNewTriObject();
	addCreationBlock(o, "Plane", keys, 4);
	return newNode(o, "Plane", keys);
}

Value* quadPatch(BuiltinCall& c)
{
	const Keywords& keys = c.Keys;
	onlyKeywords("QuadPatch", keys, {"length", "width", "lengthsegs", "widthsegs", "name", "pos"});
	check_arg_count(QuadPatch, 0, int(c.Args.size()));
	roomForObject(c.Fn);
	auto* o = new PatchObject;
	addCreationBlock(o, "QuadPatch", keys, 1);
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
	                  ? dynamic_cast<Modifier*>(static_cast<SubAnimValue*>(args[1])->anim())
	                  : nullptr;
	if (!m)
		throw RuntimeError("addModifier: " + quoted(args[1]) + " is no modifier");
	auto owned = c.State.Fresh.find(m);
	if (owned == c.State.Fresh.end())
		throw RuntimeError("addModifier: " + quoted(args[1]) + " is on a stack already");
	c.State.Fresh.erase(owned);
	INode* n = args[0]->to_node();
	IDerivedObject* stack = n->ModifierStack();
	if (!stack)
		throw RuntimeError("addModifier: " + quoted(args[0]) + " has no object to modify");
	stack->AddModifier(m);
	n->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	return ok();
}

// Patches of a triangle mesh: two triangles joined along an edge both mark invisible make a quad
// patch, a triangle left over a triangle patch.
PatchMesh patchesOfMesh(const Mesh& mesh)
{
	const int faces = mesh.getNumFaces();
	std::map<std::pair<DWORD_t, DWORD_t>, std::pair<int, int>> hidden; // edge -> face, corner
	// The map's nodes, a hidden edge or so a face.
	roomForMemory(itemBytes(uint64_t(std::max(faces, 0)), 64),
	              "the patches of a mesh of " + std::to_string(faces) + " faces");
	for (int f = 0; f < faces; ++f)
		for (int e = 0; e < 3; ++e)
			if (!mesh.faces[size_t(f)].getEdgeVis(e))
				hidden[{mesh.faces[size_t(f)].v[e], mesh.faces[size_t(f)].v[(e + 1) % 3]}] = {f, e};
	std::vector<bool> used(size_t(faces), false);
	std::vector<std::array<int, 4>> patches;
	for (int f = 0; f < faces; ++f)
	{
		if (used[size_t(f)])
			continue;
		used[size_t(f)] = true;
		const DWORD_t* v = mesh.faces[size_t(f)].v;
		std::array<int, 4> patch = {int(v[0]), int(v[1]), int(v[2]), -1};
		for (int e = 0; e < 3; ++e)
		{
			if (mesh.faces[size_t(f)].getEdgeVis(e))
				continue;
			auto other = hidden.find({v[(e + 1) % 3], v[e]});
			if (other == hidden.end() || used[size_t(other->second.first)])
				continue;
			const auto& [g, ge] = other->second;
			used[size_t(g)] = true;
			// The quad goes round f from the far end of the shared edge, then g's third corner.
			patch = {int(v[(e + 1) % 3]), int(v[(e + 2) % 3]), int(v[e]), int(mesh.faces[size_t(g)].v[(ge + 2) % 3])};
			break;
		}
		patches.push_back(patch);
	}
	return QuadPatchMesh(mesh.verts, patches);
}

Value* convertTo(BuiltinCall& c)
{
	auto& args = c.Args;
	check_arg_count(convertTo, 2, int(args.size()));
	type_check(args[0], MAXNode, "convertTo");
	if (args[1]->kind() != ValueKind::Class ||
	    (!same(args[1]->to_string(), "PatchObject") && !same(args[1]->to_string(), "Editable_Patch")))
		throw RuntimeError("convertTo: " + quoted(args[1]) + " is no class to convert to (PatchObject)");
	INode* n = args[0]->to_node();
	roomForObject(c.Fn);
	ObjectState os = n->EvalWorldState(0);
	Object* p = nullptr;
	if (os.obj && os.obj->CanConvertToType(patchObjectClassID))
	{
		p = os.obj->ConvertToType(0, patchObjectClassID);
		if (p == os.obj)
		{
			RemapDir remap;
			p = static_cast<Object*>(os.obj->Clone(remap));
		}
	}
	else if (os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID && os.obj->CanConvertToType(triObjectClassID))
	{
		auto* mesh = static_cast<TriObject*>(os.obj->ConvertToType(0, triObjectClassID));
		auto* patch = new PatchObject;
		patch->patch = patchesOfMesh(mesh->mesh);
		if (mesh != os.obj)
			mesh->DeleteThis();
		p = patch;
	}
	else
		throw RuntimeError("convertTo: " + quoted(args[0]) + " is no mesh (" + classOfValue(args[0]) +
		                   "): only a mesh converts to a PatchObject");
	GetCOREInterface()->CloseModifierOf(n);
	n->SetObjectRef(p); // the stack collapses into the converted result
	return args[0];
}

// A new object made by a script call, its parameters set from the call's keywords.
Value* madeObject(Animatable* a, BuiltinCall& c)
{
	const std::string& fn = c.Fn;
	if (!a)
		throw RuntimeError(fn + ": the class makes no object");
	try
	{
		for (const auto& [k, v] : c.Keys)
			if (!setPropertyOf(a, k, v))
				throw RuntimeError(fn + ": unknown parameter " + QuotedName(k) + ":");
	}
	catch (...)
	{
		a->DeleteThis();
		throw;
	}
	if (auto* m = dynamic_cast<Modifier*>(a))
		c.State.Fresh.insert(m);
	// A plug-in's map is a map as a bitmap's is: the scene owns it, a material's slot takes it.
	if (auto* map = dynamic_cast<Texmap*>(a))
	{
		GetCOREInterface()->SceneMaps().emplace_back(map);
		return new MAXTexture(map);
	}
	return new SubAnimValue(a);
}

// The engine's material, as the host makes it; the scene owns it, so that a save keeps it.
Value* vyxMaterial(BuiltinCall& c)
{
	check_arg_count(VyxMaterial, 0, int(c.Args.size()));
	roomForObject(c.Fn);
	Mtl* m = NewVyxMtl();
	Value* made = madeObject(m, c);
	GetCOREInterface()->SceneMaterials().emplace_back(m);
	return made;
}

// A bitmap map of the file filename: names (its other parameters by name); the scene owns it.
Value* bitmapTexture(BuiltinCall& c)
{
	check_arg_count(Bitmaptexture, 0, int(c.Args.size()));
	roomForObject(c.Fn);
	std::unique_ptr<BitmapTex> map(NewDefaultBitmapTex());
	for (const auto& [k, v] : c.Keys)
		if (same(k, "filename"))
		{
			if (!is_string(v))
				throw TypeError("filename", v, &String_class);
			map->SetMapName(v->to_string());
		}
		else if (!setPropertyOf(map.get(), k, v))
			throw RuntimeError(c.Fn + ": unknown parameter " + QuotedName(k) + ":");
	auto* made = new MAXTexture(map.get());
	GetCOREInterface()->SceneMaps().emplace_back(map.release());
	return made;
}

// A light of the class called, its parameters from the keywords as the export reads them (color:,
// multiplier:, useAtten:, attenFarStart:, attenFarEnd:, castShadows:, hotspot:, falloff:, ...), with
// name:, pos: and, for a targeted light, target: the node it aims at.
Value* light(BuiltinCall& c)
{
	static constexpr std::tuple<const char*, int, const char*> Classes[] = {
	    {"Omnilight", OMNI_LIGHT, "Omni"},
	    {"targetSpot", TSPOT_LIGHT, "Spot"},
	    {"Directionallight", DIR_LIGHT, "Direct"},
	    {"freeSpot", FSPOT_LIGHT, "FSpot"},
	    {"TargetDirectionallight", TDIR_LIGHT, "TDirect"}};
	int type = OMNI_LIGHT;
	const char* base = "Omni";
	for (const auto& [name, t, b] : Classes)
		if (same(c.Fn, name))
			type = t, base = b;
	if (!c.Args.empty())
		throw ArgCountError(c.Fn.c_str(), 0, int(c.Args.size()));
	roomForObject(c.Fn);
	INode* target = nullptr;
	if (Value* t = keyword(c.Keys, "target"))
	{
		if (type != TSPOT_LIGHT && type != TDIR_LIGHT)
			throw RuntimeError(c.Fn + ": target: is a targeted light's (targetSpot, TargetDirectionallight)");
		if (!is_node(t))
			throw TypeError("target", t, &MAXNode_class);
		target = t->to_node();
	}
	if (Value* pos = keyword(c.Keys, "pos"))
		finitePosition(pos, "pos");
	std::unique_ptr<GenLight> made(NewLight(type));
	for (const auto& [k, v] : c.Keys)
		if (!same(k, "name") && !same(k, "pos") && !same(k, "target") &&
		    (same(k, "type") || !setPropertyOf(made.get(), k, v)))
			throw RuntimeError(c.Fn + ": unknown parameter " + QuotedName(k) + ":");
	Value* node = newNode(made.release(), base, c.Keys);
	node->to_node()->SetTarget(target);
	return node;
}

constexpr Builtin Functions[] = {{"Box", box, true},
                                 {"Plane", plane, true},
                                 {"QuadPatch", quadPatch, true},
                                 {"addModifier", addModifier, true},
                                 {"convertTo", convertTo},
                                 {"VyxMaterial", vyxMaterial, true},
                                 {"Bitmaptexture", bitmapTexture, true},
                                 {"Omnilight", light, true},
                                 {"targetSpot", light, true},
                                 {"Directionallight", light, true},
                                 {"freeSpot", light, true},
                                 {"TargetDirectionallight", light, true}};
} // namespace

std::span<const Builtin> createBuiltins()
{
	return Functions;
}

bool setCreationParameter(Object* o, const std::string& name, Value* v)
{
	IParamBlock2* pb = creationBlock(o);
	ParamID id = -1;
	for (int i = 0; pb && i < pb->NumParams(); ++i)
		if (same(name, pb->GetParamDef(pb->IndextoID(i)).int_name))
			id = pb->IndextoID(i);
	if (id == -1)
		return false;
	if (!isNumber(v))
		throw TypeError(name.c_str(), v, &Float_class);
	roomForObject(name);
	const Keywords checked{{pb->GetParamDef(id).int_name, v}};
	const bool whole = pb->GetParameterType(id) == TYPE_INT;
	const int segs = whole ? pb->GetInt(id) : 0;
	const float size = whole ? 0.f : pb->GetFloat(id);
	if (whole)
		pb->SetValue(id, 0, segments(checked, pb->GetParamDef(id).int_name, 1));
	else
		pb->SetValue(id, 0, extent(checked, pb->GetParamDef(id).int_name, 1.f));
	try
	{
		remake(o, pb);
	}
	catch (...)
	{
		// Refused (memory): the object keeps the size it is made to.
		if (whole)
			pb->SetValue(id, 0, segs);
		else
			pb->SetValue(id, 0, size);
		throw;
	}
	o->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	return true;
}

Value* createPluginObject(ClassDesc* d, BuiltinCall& c)
{
	if (!c.Args.empty())
		throw ArgCountError(c.Fn.c_str(), 0, int(c.Args.size()));
	// A utility's object is the plug-in's own, and no animatable.
	if (d->SuperClassID() == UTILITY_CLASS_ID)
		throw RuntimeError(c.Fn + ": the class makes no object");
	roomForObject(c.Fn);
	return madeObject(static_cast<Animatable*>(d->Create(FALSE)), c);
}
} // namespace HostScript
