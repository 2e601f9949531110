#include <algorithm>

#include "host/object.h"

Object* Object::ConvertToType(TimeValue, Class_ID cid)
{
	return cid == ClassID() ? this : nullptr;
}

RefTargetHandle TriObject::Clone(RemapDir&)
{
	TriObject* t = new TriObject;
	t->mesh = mesh;
	return t;
}

TriObject* CreateNewTriObject()
{
	return new TriObject;
}

Object* GenericGeomObject::ConvertToType(TimeValue, Class_ID cid)
{
	if (cid == _Cid)
		return this;
	if (cid != triObjectClassID || !_HasMesh)
		return nullptr;
	TriObject* t = new TriObject; // a temporary the caller deletes
	t->mesh = mesh;
	return t;
}

RefTargetHandle GenericGeomObject::Clone(RemapDir&)
{
	auto* g = new GenericGeomObject(_Cid, _Sid);
	if (_HasMesh)
		g->SetMesh(mesh);
	return g;
}

IDerivedObject::IDerivedObject(Object* base) : _Base(base)
{
}

IDerivedObject::~IDerivedObject()
{
	for (Modifier* m : _Mods)
		delete m;
	delete _Base;
}

Modifier* IDerivedObject::GetModifier(int i)
{
	return i >= 0 && size_t(i) < _Mods.size() ? _Mods[size_t(i)] : nullptr;
}

void IDerivedObject::AddModifier(Modifier* m, int before)
{
	if (!m)
		return;
	before = std::clamp(before, 0, int(_Mods.size()));
	_Mods.insert(_Mods.begin() + before, m);
}

void IDerivedObject::ReferenceObject(Object* base)
{
	if (base == _Base)
		return;
	delete _Base;
	_Base = base;
}

ObjectState IDerivedObject::Eval(TimeValue t)
{
	return _Base ? _Base->Eval(t) : ObjectState();
}

ObjectState IDerivedObject::Eval(TimeValue t, INode* node)
{
	ObjectState base = Eval(t);
	if (!base.obj || !node)
		return base;
	std::unique_ptr<TriObject> result;
	bool changed = false;
	// From the bottom of the stack up.
	for (size_t i = _Mods.size(); i-- > 0;)
	{
		if (!_Mods[i]->IsEnabled())
			continue;
		if (!result)
		{
			if (!base.obj->CanConvertToType(triObjectClassID))
				return base;
			Object* o = base.obj->ConvertToType(t, triObjectClassID);
			auto* tri = dynamic_cast<TriObject*>(o);
			if (!tri)
			{
				if (o && o != base.obj)
					o->DeleteThis();
				return base;
			}
			result.reset(new TriObject);
			result->mesh = tri->mesh;
			if (o != base.obj)
				o->DeleteThis();
		}
		changed |= _Mods[i]->Deform(node, t, result->mesh);
	}
	if (!changed)
		return base;
	_Result.reset(result.release());
	return ObjectState(_Result.get());
}

Object* IDerivedObject::ConvertToType(TimeValue t, Class_ID cid)
{
	return _Base ? _Base->ConvertToType(t, cid) : nullptr;
}

IDerivedObject* CreateDerivedObject(Object* base)
{
	return new IDerivedObject(base);
}

int ShapeObject::NumberOfPieces(TimeValue, int curve)
{
	return curve >= 0 && size_t(curve) < Curves.size() ? Curves[size_t(curve)].Pieces() : 0;
}

Point3 ShapeObject::InterpPiece3D(TimeValue, int curve, int piece, float param, int)
{
	if (curve < 0 || size_t(curve) >= Curves.size())
		return Point3();
	return Curves[size_t(curve)].Interp(piece, param);
}

Point3 ShapeObject::InterpCurve3D(TimeValue t, int curve, float param, int ptype)
{
	int n = NumberOfPieces(t, curve);
	if (n == 0)
		return InterpPiece3D(t, curve, 0, 0, ptype);
	float f = std::clamp(param, 0.f, 1.f) * float(n);
	int piece = std::min(int(f), n - 1);
	return InterpPiece3D(t, curve, piece, f - float(piece), ptype);
}

RefTargetHandle ShapeObject::Clone(RemapDir&)
{
	auto* s = new ShapeObject;
	s->Curves = Curves;
	return s;
}

RefTargetHandle GenericObject::Clone(RemapDir&)
{
	return new GenericObject(_Cid, _Sid);
}
