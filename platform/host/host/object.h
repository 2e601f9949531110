// Host stand-in: objects, their conversion to triangle meshes, modifier stacks and shapes.
#ifndef VX_HOST_OBJECT_H
#define VX_HOST_OBJECT_H

#include <memory>
#include <vector>

#include "host/animatable.h"
#include "host/mesh.h"

class Object;
class INode;
class Modifier;

class VXHOST_API ObjectState
{
public:
	Object* obj = nullptr;
	ObjectState() = default;
	explicit ObjectState(Object* o) : obj(o) {}
};

class VXHOST_API Object : public ReferenceTarget
{
public:
	SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
	virtual int CanConvertToType(Class_ID cid) { return cid == ClassID(); }
	// Gives this object when it is of that class, else a new object the caller deletes, or null.
	virtual Object* ConvertToType(TimeValue t, Class_ID cid);
	virtual int IsSubClassOf(Class_ID cid) { return cid == ClassID(); }
	virtual ObjectState Eval(TimeValue) { return ObjectState(this); }
	virtual Object* FindBaseObject() { return this; }
	virtual BOOL IsShapeObject() { return FALSE; }
	virtual int IsParticleSystem() { return FALSE; }
};

class VXHOST_API GeomObject : public Object
{
};

// A triangle-mesh object.
class VXHOST_API TriObject : public GeomObject
{
public:
	Class_ID ClassID() override { return triObjectClassID; }
	void GetClassName(MSTR& s) override { s = "Editable Mesh"; }
	Mesh& GetMesh() { return mesh; }
	RefTargetHandle Clone(RemapDir&) override;
	Mesh mesh;
};
VXHOST_API TriObject* CreateNewTriObject();

// Plain geometry of another class (a box, a plug-in's object) that converts to a triangle object
// by copying its mesh; the class id is the object's own.
class VXHOST_API GenericGeomObject : public GeomObject
{
public:
	GenericGeomObject(Class_ID cid, SClass_ID sid) : _Cid(cid), _Sid(sid) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return _Sid; }
	int CanConvertToType(Class_ID cid) override { return cid == _Cid || (cid == triObjectClassID && _HasMesh); }
	Object* ConvertToType(TimeValue t, Class_ID cid) override;
	void SetMesh(const Mesh& m)
	{
		mesh = m;
		_HasMesh = true;
	}
	bool HasMesh() const { return _HasMesh; }
	RefTargetHandle Clone(RemapDir&) override;
	Mesh mesh;

private:
	Class_ID _Cid;
	SClass_ID _Sid;
	bool _HasMesh = false;
};

// A modifier with an id, as stacks list them. Evaluation runs none here: a derived object gives
// its base object.
class VXHOST_API Modifier : public ReferenceTarget
{
public:
	Modifier() = default;
	Modifier(Class_ID cid, std::string name) : _Cid(cid), _Name(std::move(name)) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	void GetClassName(MSTR& s) override { s = _Name; }
	const std::string& Name() const { return _Name; }
	void SetName(std::string name) { _Name = std::move(name); }
	BOOL IsEnabled() const { return _Enabled; }
	void EnableMod() { _Enabled = true; }
	void DisableMod() { _Enabled = false; }
	// Deforms the node's mesh at t (object space); false when this modifier changes nothing.
	virtual bool Deform(INode*, TimeValue, Mesh&) { return false; }

private:
	Class_ID _Cid{0, 0};
	std::string _Name;
	bool _Enabled = true;
};

// A modifier stack over a base object. Owns its modifiers (index 0 is the top of the stack).
class VXHOST_API IDerivedObject : public Object
{
public:
	explicit IDerivedObject(Object* base = nullptr);
	~IDerivedObject() override;
	Class_ID ClassID() override { return derivObjClassID; }
	SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
	int NumModifiers() { return int(_Mods.size()); }
	Modifier* GetModifier(int i);
	void AddModifier(Modifier* m, int before = 0); // takes ownership
	Object* GetObjRef() { return _Base; }
	void ReferenceObject(Object* base); // takes ownership
	ObjectState Eval(TimeValue t) override;
	// The node's result: the base object, or a mesh the enabled deforming modifiers changed.
	// Like a pipeline cache, an evaluation giving a mesh held already returns that one, and the
	// last few results stay valid across evaluations in between (a caller may hold one while it
	// evaluates the node again).
	ObjectState Eval(TimeValue t, INode* node);
	Object* FindBaseObject() override { return _Base ? _Base->FindBaseObject() : nullptr; }
	int CanConvertToType(Class_ID cid) override { return _Base && _Base->CanConvertToType(cid); }
	Object* ConvertToType(TimeValue t, Class_ID cid) override;

private:
	Object* _Base = nullptr;
	std::vector<Modifier*> _Mods;
	struct CResult
	{
		TimeValue Time;
		std::unique_ptr<TriObject> Tri;
	};
	static constexpr size_t MaxResults = 4;
	std::vector<CResult> _Results; // oldest first
};
VXHOST_API IDerivedObject* CreateDerivedObject(Object* base = nullptr);

// A shape object: curves made of pieces.
class VXHOST_API ShapeObject : public Object
{
public:
	Class_ID ClassID() override { return splineShapeClassID; }
	SClass_ID SuperClassID() override { return SHAPE_CLASS_ID; }
	BOOL IsShapeObject() override { return TRUE; }
	int NumberOfCurves() { return int(Curves.size()); }
	int NumberOfPieces(TimeValue t, int curve);
	Point3 InterpPiece3D(TimeValue t, int curve, int piece, float param, int ptype = 0);
	Point3 InterpCurve3D(TimeValue t, int curve, float param, int ptype = 0);
	RefTargetHandle Clone(RemapDir&) override;
	std::vector<PolyCurve> Curves;
};

// Objects of other classes the scene holds as they were stored (a camera, a light, a helper):
// class ids and parameter blocks, no geometry.
class VXHOST_API GenericObject : public Object
{
public:
	GenericObject(Class_ID cid, SClass_ID sid) : _Cid(cid), _Sid(sid) {}
	Class_ID ClassID() override { return _Cid; }
	SClass_ID SuperClassID() override { return _Sid; }
	RefTargetHandle Clone(RemapDir&) override;

private:
	Class_ID _Cid;
	SClass_ID _Sid;
};

// The collision primitives of a scene: an oriented box and a vertical cylinder. Block 0 holds
// their collision parameters, block 1 their size, which scripts reach as $.box (or $.cylinder).
constexpr Class_ID PACS_BOX_CLASS_ID(0x7f374277, 0x5d3971df), PACS_CYLINDER_CLASS_ID(0x62a56810, 0x4b3d601c);

class VXHOST_API PacsPrimitiveObject : public GenericObject
{
public:
	// Both blocks with their defaults.
	explicit PacsPrimitiveObject(Class_ID cid);
	~PacsPrimitiveObject() override;
	static bool IsPacsClass(Class_ID cid) { return cid == PACS_BOX_CLASS_ID || cid == PACS_CYLINDER_CLASS_ID; }
	bool IsBox() { return ClassID() == PACS_BOX_CLASS_ID; }
	// The size block, after the animatable's own sub-animatables.
	int NumSubs() override { return GenericObject::NumSubs() + 1; }
	Animatable* SubAnim(int i) override;
	MSTR SubAnimName(int i) override;
	RefTargetHandle Clone(RemapDir&) override;

private:
	std::unique_ptr<Animatable> _Size;
};

#endif
