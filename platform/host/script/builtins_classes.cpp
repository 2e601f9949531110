// Classes: plug-in classes by script name, the host's own classes by theirs, and classOf,
// superClassOf and isKindOf.
#include <algorithm>
#include <iterator>

#include "host/light.h"
#include "host/mtl.h"
#include "host/patch.h"
#include "script/builtins.h"

namespace HostScript
{
namespace
{
// The superclasses by their ids, as scripts name them.
constexpr std::pair<SClass_ID, const char*> SuperClasses[] = {{GEOMOBJECT_CLASS_ID, "GeometryClass"},
                                                              {CAMERA_CLASS_ID, "camera"},
                                                              {LIGHT_CLASS_ID, "light"},
                                                              {SHAPE_CLASS_ID, "shape"},
                                                              {HELPER_CLASS_ID, "helper"},
                                                              {MATERIAL_CLASS_ID, "material"},
                                                              {TEXMAP_CLASS_ID, "textureMap"},
                                                              {OSM_CLASS_ID, "modifier"},
                                                              {UTILITY_CLASS_ID, "utilityPlugin"},
                                                              {CTRL_FLOAT_CLASS_ID, "FloatController"},
                                                              {CTRL_POSITION_CLASS_ID, "PositionController"},
                                                              {CTRL_ROTATION_CLASS_ID, "RotationController"},
                                                              {CTRL_SCALE_CLASS_ID, "ScaleController"},
                                                              {CTRL_MATRIX3_CLASS_ID, "Matrix3Controller"},
                                                              {CTRL_POINT3_CLASS_ID, "Point3Controller"}};

// The host's own classes: objects, materials, maps, modifiers and controllers it makes itself.
struct CHostClass
{
	// Ids are unique here but names are not: three ids share "Editable_mesh". A lookup by id in
	// classOfAnimatable tells them apart no further than the name, and a lookup by name in
	// classNamed stops at the first of them.
	Class_ID Id;
	const char* Name;
};
constexpr CHostClass HostClasses[] = {{triObjectClassID, "Editable_mesh"},
                                      {EDITTRIOBJ_CLASS_ID, "Editable_mesh"},
                                      {defObjectClassID, "Editable_mesh"},
                                      {patchObjectClassID, "Editable_Patch"},
                                      {dummyClassID, "Dummy"},
                                      {splineShapeClassID, "SplineShape"},
                                      {TARGET_CAMERA_CLASS_ID, "Targetcamera"},
                                      {DMTL_CLASS_ID, "Standardmaterial"},
                                      {MULTI_CLASS_ID, "Multimaterial"},
                                      {VYX_MATERIAL_CLASS_ID, "VyxMaterial"},
                                      {Class_ID_BITMAP, "Bitmaptexture"},
                                      {PRS_CONTROL_CLASS_ID, "PRS"},
                                      {LOOKAT_CONTROL_CLASS_ID, "LookAt"},
                                      {BIPBODY_CONTROL_CLASS_ID, "Biped_Object"},
                                      {BIPSLAVE_CONTROL_CLASS_ID, "BipSlave_Control"}};

// The names classOf gives that no table above holds: the lights by type, the free camera, the
// value classes and their superclasses.
constexpr const char* OtherClassNames[] = {"Omnilight",
                                           "targetSpot",
                                           "Directionallight",
                                           "freeSpot",
                                           "TargetDirectionallight",
                                           "Freecamera",
                                           "Box",
                                           "Plane",
                                           "QuadPatch",
                                           "Skin",
                                           "Physique",
                                           "Morpher",
                                           "Integer",
                                           "Float",
                                           "String",
                                           "Name",
                                           "Array",
                                           "Point3",
                                           "BooleanClass",
                                           "UndefinedClass",
                                           "node",
                                           "Number",
                                           "Value",
                                           "PatchObject",
                                           "MAXWrapper",
                                           "Class"};

// Searches the table by id; an id it does not hold becomes "MAXWrapper", so the result is never
// empty. isKindOf accepts that same name for scene objects.
std::string superClassName(SClass_ID sid)
{
	for (const auto& [id, name] : SuperClasses)
		if (id == sid)
			return name;
	return "MAXWrapper";
}

// The object a node's class is read from: its stack's result.
Object* nodeObject(INode* n)
{
	// Evaluated at time 0, so modifiers count: the class is that of what comes out of the stack,
	// not of the object put in at its base.
	Object* o = n->EvalWorldState(0).obj;
	// When evaluation yields nothing the node's own reference stands in. That can be null too, so
	// callers test the result.
	return o ? o : n->GetObjectRef();
}

// The class value is built from a name alone, which is why isKindOf can compare classes by their
// text.
Value* classOf(BuiltinCall& c)
{
	check_arg_count(classOf, 1, int(c.Args.size()));
	return new ClassValue(classOfValue(c.Args[0]));
}

Value* superClassOf(BuiltinCall& c)
{
	check_arg_count(superClassOf, 1, int(c.Args.size()));
	return new ClassValue(superClassOfValue(c.Args[0]));
}

// True on any of four matches: the value's class, its superclass, "MAXWrapper" for something of
// the scene, or "Value" for everything. For the integer 5 the names are "Integer" and "Number", so
// Integer, Number and Value match, while Float and MAXWrapper do not. One superclass step is
// looked at, no longer chain.
Value* isKindOf(BuiltinCall& c)
{
	check_arg_count(isKindOf, 2, int(c.Args.size()));
	// The second argument has to be a class value; a string holding a class's name is a type
	// error, not a comparison.
	if (c.Args[1]->kind() != ValueKind::Class)
		throw TypeError("isKindOf", c.Args[1], &ClassValue::Class_class);
	const std::string want = c.Args[1]->to_string();
	// Nodes, sub-anims and texture maps count as scene objects; numbers, strings, arrays and other
	// plain values do not.
	const bool object = is_node(c.Args[0]) || c.Args[0]->kind() == ValueKind::SubAnim || is_texmap(c.Args[0]);
	return bool_result(same(classOfValue(c.Args[0]), want.c_str()) ||
	                   same(superClassOfValue(c.Args[0]), want.c_str()) || (object && same(want, "MAXWrapper")) ||
	                   same(want, "Value"));
}

// The keyword flag keeps its default of false, so these three refuse keyword arguments.
constexpr Builtin Functions[] = {{"classOf", classOf}, {"superClassOf", superClassOf}, {"isKindOf", isKindOf}};
} // namespace

std::span<const Builtin> classBuiltins()
{
	return Functions;
}

// Spaces become underscores so that the name can be written as one word in a script: "My Class"
// gives "My_Class". A class with a null name gives an empty string.
std::string scriptName(ClassDesc* d)
{
	std::string n = d->ClassName() ? d->ClassName() : "";
	std::replace(n.begin(), n.end(), ' ', '_');
	return n;
}

// Compares with the underscored form, so My_Class finds a plug-in class called "My Class". Classes
// without a name are passed over, and of two with the same name the first in the directory wins.
ClassDesc* pluginClass(const std::string& name)
{
	for (ClassDesc* d : ClassDirectory::Get().All())
		if (d->ClassName() && same(name, scriptName(d).c_str()))
			return d;
	return nullptr;
}

// The order decides who owns a name: superclasses, the host's classes, the other fixed names, then
// plug-ins, so a plug-in cannot take over a name from the tables. The value carries the spelling
// of the table or plug-in, not the caller's. Null means that no class has the name.
Value* classNamed(const std::string& name)
{
	for (const auto& [id, n] : SuperClasses)
		if (same(name, n))
			return new ClassValue(n);
	for (const CHostClass& h : HostClasses)
		if (same(name, h.Name))
			return new ClassValue(h.Name);
	for (const char* n : OtherClassNames)
		if (same(name, n))
			return new ClassValue(n);
	if (ClassDesc* d = pluginClass(name))
		return new ClassValue(scriptName(d));
	return nullptr;
}

// Tests run from the special to the general and the first answer wins. A name returned here should
// also be one classNamed finds, or a script could not write the class that classOf shows it.
std::string classOfAnimatable(Animatable* a)
{
	if (!a)
		return "UndefinedClass";
	if (auto* light = dynamic_cast<GenLight*>(a))
	{
		// Indexed by the light's Type(), so the order must follow the light type numbers: type 1
		// reads "targetSpot". Moving an entry would misname lights.
		static const char* const types[] = {"Omnilight", "targetSpot", "Directionallight", "freeSpot",
		                                    "TargetDirectionallight"};
		const int t = light->Type();
		// A type outside the table counts as an omni light rather than reading past its end.
		return t >= 0 && t < int(std::size(types)) ? types[t] : "Omnilight";
	}
	if (dynamic_cast<CameraObject*>(a))
		return a->ClassID() == TARGET_CAMERA_CLASS_ID ? "Targetcamera" : "Freecamera";
	// A primitive made by a script keeps its creation parameters in a block of its class's name.
	if (a->NumParamBlocks() > 0)
		for (const char* made : {"Box", "Plane", "QuadPatch"})
			if (a->GetParamBlock(0)->GetLocalName() == made)
				return made;
	// The directory is asked before the host's table, so a registered class with the same ids
	// supplies the name. One registered without a name falls through to the steps below.
	if (ClassDesc* d = ClassDirectory::Get().FindClass(a->SuperClassID(), a->ClassID()))
		if (d->ClassName())
			return scriptName(d);
	for (const CHostClass& h : HostClasses)
		if (h.Id == a->ClassID())
			return h.Name;
	// Last resort: the name the object gives itself, underscored as scriptName does it. An empty
	// one becomes "UnknownClass".
	MSTR name;
	a->GetClassName(name);
	std::replace(name.begin(), name.end(), ' ', '_');
	return name.empty() ? "UnknownClass" : name;
}

// Materials and maps return their own name even when it is empty; only modifiers fall back to the
// class name. A null pointer fails both casts and comes out as "UndefinedClass".
std::string nameOfAnimatable(Animatable* a)
{
	if (auto* m = dynamic_cast<MtlBase*>(a))
		return m->GetName();
	// A modifier given no name of its own goes by its class's.
	if (auto* m = dynamic_cast<Modifier*>(a); m && !m->Name().empty())
		return m->Name();
	return classOfAnimatable(a);
}

std::string classOfValue(Value* v)
{
	switch (v->kind())
	{
		case ValueKind::Node:
			// A node without any object passes for a "Dummy", which agrees with the "helper" that
			// superClassOfValue gives it.
			return nodeObject(v->to_node()) ? classOfAnimatable(nodeObject(v->to_node())) : "Dummy";
		case ValueKind::SubAnim:
			return classOfAnimatable(static_cast<SubAnimValue*>(v)->anim());
		case ValueKind::TextureMap:
			return classOfAnimatable(v->to_texmap());
		case ValueKind::Class:
			// A class value's own class is "Class", whatever class it names, so classOf applied
			// twice gives Class.
			return "Class";
		default:
			return v->className();
	}
}

std::string superClassOfValue(Value* v)
{
	switch (v->kind())
	{
		case ValueKind::Node:
		{
			Object* o = nodeObject(v->to_node());
			// Read from the evaluated object, as in classOfValue, so that both names describe the
			// same object.
			return o ? superClassName(o->SuperClassID()) : "helper";
		}
		case ValueKind::SubAnim:
			return superClassName(static_cast<SubAnimValue*>(v)->anim()->SuperClassID());
		case ValueKind::TextureMap:
			return "textureMap";
		case ValueKind::Integer:
		case ValueKind::Float:
			// Integers and floats share this superclass, so isKindOf with Number accepts either.
			return "Number";
		case ValueKind::Array:
		case ValueKind::Point3Value:
		case ValueKind::String:
		case ValueKind::Name:
		case ValueKind::Boolean:
		case ValueKind::Undefined:
		case ValueKind::Class:
			return "Value";
	}
	// A kind without a case above ends here and counts as a plain value.
	return "Value";
}
} // namespace HostScript
