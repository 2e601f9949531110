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
	for (CResult& held : _Results)
		if (held.Time == t && held.Tri->mesh == result->mesh)
			return ObjectState(held.Tri.get());
	if (_Results.size() >= MaxResults)
		_Results.erase(_Results.begin());
	_Results.push_back({t, std::move(result)});
	return ObjectState(_Results.back().Tri.get());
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

namespace
{

// The size as a sub-animatable: the owner's size block as its one block.
class CPacsSizeView : public Animatable
{
public:
	explicit CPacsSizeView(Animatable& owner) : _Owner(owner) {}
	int NumParamBlocks() override { return _Owner.GetParamBlockByID(1) ? 1 : 0; }
	IParamBlock2* GetParamBlock(int i) override { return i == 0 ? _Owner.GetParamBlockByID(1) : nullptr; }
	IParamBlock2* GetParamBlockByID(short id) override { return id == 1 ? _Owner.GetParamBlockByID(1) : nullptr; }

private:
	Animatable& _Owner;
};

} // namespace

PacsPrimitiveObject::PacsPrimitiveObject(Class_ID cid) : GenericObject(cid, GEOMOBJECT_CLASS_ID)
{
	IParamBlock2* pacs = AddParamBlock(0, "pacs");
	ParamID id = 0;
	auto add = [&](IParamBlock2* pb, const char* name, ParamType2 type, auto value)
	{
		pb->AddParam(++id, name, type);
		pb->SetValue(id, 0, value);
	};
	add(pacs, "Reaction", TYPE_INT, 1);
	add(pacs, "Obstacle", TYPE_BOOL, 1);
	add(pacs, "EnterTrigger", TYPE_BOOL, 0);
	add(pacs, "ExitTrigger", TYPE_BOOL, 0);
	add(pacs, "OverlapTrigger", TYPE_BOOL, 0);
	add(pacs, "CollisionMask", TYPE_INT, -1);
	add(pacs, "OcclusionMask", TYPE_INT, -1);
	for (const char* user : {"UserData0", "UserData1", "UserData2", "UserData3"})
		add(pacs, user, TYPE_INT, 0);
	add(pacs, "Absorbtion", TYPE_FLOAT, 1.f);
	IParamBlock2* size = AddParamBlock(1, IsBox() ? "box" : "cylinder");
	id = 0;
	add(size, "height", TYPE_FLOAT, 1.f);
	if (IsBox())
	{
		add(size, "width", TYPE_FLOAT, 1.f);
		add(size, "length", TYPE_FLOAT, 1.f);
	}
	else
		add(size, "radius", TYPE_FLOAT, 0.5f);
	_Size = std::make_unique<CPacsSizeView>(*this);
}

PacsPrimitiveObject::~PacsPrimitiveObject() = default;

Animatable* PacsPrimitiveObject::SubAnim(int i)
{
	return i == GenericObject::NumSubs() ? _Size.get() : GenericObject::SubAnim(i);
}

MSTR PacsPrimitiveObject::SubAnimName(int i)
{
	if (i == GenericObject::NumSubs())
		return IsBox() ? "box" : "cylinder";
	return GenericObject::SubAnimName(i);
}

RefTargetHandle PacsPrimitiveObject::Clone(RemapDir&)
{
	auto* o = new PacsPrimitiveObject(ClassID());
	for (short b = 0; b < 2; ++b)
	{
		IParamBlock2* from = GetParamBlockByID(b);
		IParamBlock2* to = o->GetParamBlockByID(b);
		for (int p = 0; from && to && p < from->NumParams(); ++p)
		{
			const ParamID id = from->IndextoID(p);
			if (from->GetParameterType(id) == TYPE_FLOAT)
				to->SetValue(id, 0, from->GetFloat(id));
			else
				to->SetValue(id, 0, from->GetInt(id));
		}
	}
	return o;
}
