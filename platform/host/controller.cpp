#include <algorithm>
#include <cmath>

#include "host/animatable.h"

namespace
{
Quat slerp(const Quat& a, Quat b, float u)
{
	float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
	if (d < 0) // the short way round
		b = Quat(-b.x, -b.y, -b.z, -b.w), d = -d;
	float wa = 1 - u, wb = u;
	if (d < 0.9995f)
	{
		float th = std::acos(std::min(d, 1.f)), sn = std::sin(th);
		wa = std::sin((1 - u) * th) / sn;
		wb = std::sin(u * th) / sn;
	}
	return Quat(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w).Normalize();
}
} // namespace

Control::Control(Class_ID cid) : _ClassID(cid)
{
}

Control::~Control()
{
	for (Control* c : _Sub)
		if (c)
			c->DeleteThis();
}

Control::EKind Control::kind() const
{
	if (_ClassID == LININTERP_FLOAT_CLASS_ID)
		return EKind::Float;
	if (_ClassID == LININTERP_POSITION_CLASS_ID)
		return EKind::Position;
	if (_ClassID == LININTERP_ROTATION_CLASS_ID)
		return EKind::Rotation;
	if (_ClassID == LININTERP_SCALE_CLASS_ID)
		return EKind::Scale;
	if (_ClassID == PRS_CONTROL_CLASS_ID)
		return EKind::Transform;
	return EKind::Other;
}

SClass_ID Control::SuperClassID()
{
	switch (kind())
	{
		case EKind::Position: return CTRL_POSITION_CLASS_ID;
		case EKind::Rotation: return CTRL_ROTATION_CLASS_ID;
		case EKind::Scale: return CTRL_SCALE_CLASS_ID;
		case EKind::Transform: return CTRL_MATRIX3_CLASS_ID;
		default: return CTRL_FLOAT_CLASS_ID;
	}
}

void* Control::GetInterface(ULONG id)
{
	if (id == I_CONTROL)
		return this;
	if (id == I_KEYCONTROL && IsKeyed())
		return static_cast<IKeyControl*>(this);
	return nullptr;
}

BOOL Control::setSub(int i, Control* c)
{
	if (kind() != EKind::Transform || c == this)
		return FALSE;
	if (_Sub[i] && _Sub[i] != c)
		_Sub[i]->DeleteThis();
	_Sub[i] = c;
	return TRUE;
}

Interval Control::GetTimeRange(DWORD_t)
{
	if (!_Range.Empty())
		return _Range;
	if (_Keys.empty())
		return NEVER;
	return Interval(_Keys.front().Time, _Keys.back().Time);
}

TimeValue Control::GetKeyTime(int i)
{
	return i >= 0 && size_t(i) < _Keys.size() ? _Keys[size_t(i)].Time : 0;
}

void Control::GetKey(int i, IKey* key)
{
	if (!key || i < 0 || size_t(i) >= _Keys.size())
		return;
	const CKey& k = _Keys[size_t(i)];
	bool filled = false;
	switch (kind())
	{
		case EKind::Float:
			if (auto* r = dynamic_cast<ILinFloatKey*>(key))
				r->val = k.P.x, filled = true;
			break;
		case EKind::Position:
			if (auto* r = dynamic_cast<ILinPoint3Key*>(key))
				r->val = k.P, filled = true;
			break;
		case EKind::Rotation:
			if (auto* r = dynamic_cast<ILinRotKey*>(key))
				r->val = k.Q, filled = true;
			break;
		case EKind::Scale:
			if (auto* r = dynamic_cast<ILinScaleKey*>(key))
				r->val = ScaleValue(k.P, k.Q), filled = true;
			break;
		default: break;
	}
	if (filled)
		key->time = k.Time, key->flags = k.Flags;
}

bool Control::SetKey(const IKey& key)
{
	CKey k;
	k.Time = key.time;
	k.Flags = key.flags;
	if (auto* f = dynamic_cast<const ILinFloatKey*>(&key); f && kind() == EKind::Float)
		k.P.x = f->val;
	else if (auto* p = dynamic_cast<const ILinPoint3Key*>(&key); p && kind() == EKind::Position)
		k.P = p->val;
	else if (auto* r = dynamic_cast<const ILinRotKey*>(&key); r && kind() == EKind::Rotation)
		k.Q = r->val;
	else if (auto* s = dynamic_cast<const ILinScaleKey*>(&key); s && kind() == EKind::Scale)
		k.P = s->val.s, k.Q = s->val.q;
	else
		return false;
	auto it = std::lower_bound(_Keys.begin(), _Keys.end(), k.Time,
							   [](const CKey& a, TimeValue t) { return a.Time < t; });
	if (it != _Keys.end() && it->Time == k.Time)
		*it = k;
	else
		_Keys.insert(it, k);
	return true;
}

bool Control::SetKeys(std::vector<CKey> keys)
{
	if (!IsKeyed())
		return keys.empty();
	for (size_t i = 1; i < keys.size(); ++i)
		if (keys[i].Time <= keys[i - 1].Time)
			return false;
	_Keys = std::move(keys);
	return true;
}

// The keys' value at t: the end keys' outside the range, or the range repeated under cycle and
// loop; linear (rotations spherical) between keys.
Control::CKey Control::sample(TimeValue t)
{
	const TimeValue first = _Keys.front().Time, last = _Keys.back().Time;
	const int ort = t < first ? _Ort[0] : _Ort[1];
	if ((t < first || t > last) && last > first && (ort == ORT_CYCLE || ort == ORT_LOOP))
	{
		long long len = last - first, off = ((long long)t - first) % len;
		t = TimeValue(first + (off < 0 ? off + len : off));
	}
	if (t <= first)
		return _Keys.front();
	if (t >= last)
		return _Keys.back();
	auto next = std::upper_bound(_Keys.begin(), _Keys.end(), t, [](TimeValue v, const CKey& a) { return v < a.Time; });
	const CKey& b = *next;
	const CKey& a = *(next - 1);
	float u = float(t - a.Time) / float(b.Time - a.Time);
	CKey r;
	r.Time = t;
	r.P = a.P + (b.P - a.P) * u;
	r.Q = slerp(a.Q, b.Q, u);
	return r;
}

void Control::GetValue(TimeValue t, void* val, Interval& valid, int method)
{
	if (!val)
		return;
	const EKind k = kind();
	if (k == EKind::Transform)
	{
		Point3 p;
		Quat q;
		ScaleValue s;
		if (_Sub[0])
			_Sub[0]->GetValue(t, &p, valid);
		if (_Sub[1])
			_Sub[1]->GetValue(t, &q, valid);
		if (_Sub[2])
			_Sub[2]->GetValue(t, &s, valid);
		Matrix3 rot;
		q.MakeMatrix(rot);
		Matrix3 local = ScaleMatrix(s.s) * rot;
		local.SetTrans(p);
		auto* m = static_cast<Matrix3*>(val);
		*m = method == CTRL_RELATIVE ? local * *m : local;
		return;
	}
	if (_Keys.empty())
	{
		if (k == EKind::Float || k == EKind::Other)
			*static_cast<float*>(val) = Value;
		else if (k == EKind::Position)
			*static_cast<Point3*>(val) = Point3();
		else if (k == EKind::Rotation)
			*static_cast<Quat*>(val) = Quat();
		else
			*static_cast<ScaleValue*>(val) = ScaleValue();
		valid &= FOREVER;
		return;
	}
	CKey v = sample(t);
	valid.SetInstant(t);
	switch (k)
	{
		case EKind::Float: *static_cast<float*>(val) = v.P.x; break;
		case EKind::Position: *static_cast<Point3*>(val) = v.P; break;
		case EKind::Rotation: *static_cast<Quat*>(val) = v.Q; break;
		default: *static_cast<ScaleValue*>(val) = ScaleValue(v.P, v.Q); break;
	}
}
