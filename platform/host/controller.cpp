/*
 * Stores animation keys and evaluates them at a time in ticks, for floats, positions, rotations,
 * scales and transforms put together from sub-controllers. The class id decides both the kind of
 * value and the interpolation scheme, and these two decide which key types are accepted and what
 * type the output pointer must have. Linear keys are blended here, while Bezier and TCB keys go
 * through an engine track that is built on first use and dropped when a key setter changes the
 * keys. Control's setters keep keys in strictly rising time order, which the binary searches and
 * divisions rely on. The biped controller has its own list of whole-pose keys and blends them
 * itself.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "host/animatable.h"
#include "host/node.h"
#include "vyx/3d/track_keyframer.h"

namespace
{
Quat slerp(const Quat& a, Quat b, float u)
{
	// The dot product is the cosine of the angle between the quaternions. As q and -q are the same
	// rotation, a negative value means that b's negation is the nearer one.
	float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
	if (d < 0) // the short way round
		b = Quat(-b.x, -b.y, -b.z, -b.w), d = -d;
	float wa = 1 - u, wb = u;
	// For nearly equal rotations the sine in the divisor approaches zero, so the plain linear
	// weights stay. The limit is an angle of about 0.032 radians, where the two blends hardly
	// differ, and Normalize restores the unit length.
	if (d < 0.9995f)
	{
		float th = std::acos(std::min(d, 1.f)), sn = std::sin(th);
		wa = std::sin((1 - u) * th) / sn;
		wb = std::sin(u * th) / sn;
	}
	return Quat(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w).Normalize();
}
} // namespace

Control::Control(Class_ID cid) : _ClassID(cid) {}

// Bezier and TCB keys are evaluated by the engine track the exporter makes of them, so that both
// sides agree: seconds = ticks / 4800, tangents of points x 4800, quaternions (x, y, z, -w), TCB
// rotation angles negated, scale values as the diagonal of R^-1 S R.
class Control::CCurve
{
public:
	std::unique_ptr<VX3D::ITrack> Track;
	// Receives the result of each eval; curveValue reads it straight afterwards.
	VX3D::CAnimatedValueSet Values;
};

namespace
{
float seconds(TimeValue t)
{
	// The division is done in double because a float holds whole ticks exactly only up to
	// 16777216, which is less than an hour at 4800 ticks a second.
	return float(double(t) / TIME_TICKSPERSEC);
}

VXMISC::CVector vec(const Point3& p)
{
	return VXMISC::CVector(p.x, p.y, p.z);
}

// Gives the scale along the unrotated axes when s acts along axes turned by q. Only the diagonal
// is kept, as the vector tracks carry three numbers. With s = (2, 1, 1) and q a quarter turn about
// z the result is (1, 2, 1); with no turn it is s itself.
Point3 scaleVector(const Point3& s, const Quat& q)
{
	Matrix3 r;
	q.MakeMatrix(r);
	Matrix3 m = Inverse(r) * ScaleMatrix(s) * r;
	return Point3(m[0][0], m[1][1], m[2][2]);
}

// Makes a track of the given type from the keys. The fill function sets the value and shape fields
// of each engine key, and the time is passed separately, in seconds.
template <class Track, class Key, class Fill>
std::unique_ptr<VX3D::ITrack> build(const std::vector<Control::CKey>& keys, Fill fill)
{
	auto track = std::make_unique<Track>();
	for (const Control::CKey& k : keys)
	{
		Key e;
		fill(e, k);
		track->insertKey(e, seconds(k.Time));
	}
	return track;
}

template <class Key> void tcb(Key& e, const Control::CKey& k)
{
	e.Tension = k.Tension, e.Continuity = k.Continuity, e.Bias = k.Bias;
	e.ArriveEase = k.EaseIn, e.LeaveEase = k.EaseOut;
}

bool step(const Control::CKey& k)
{
	// Only the outgoing tangent type is looked at, since a hold concerns the span that follows the
	// key.
	return ((k.Flags >> BEZKEY_OUTTYPESHIFT) & BEZKEY_TYPEMASK) == BEZKEY_STEP;
}
} // namespace

Control::~Control()
{
	// The sub-controllers are owned, and are released through DeleteThis() rather than delete; a
	// slot may be empty.
	for (Control* c : _Sub)
		if (c)
			c->DeleteThis();
	delete _Curve;
}

Control::EKind Control::kind() const
{
	// The numbers below apply only to ids whose second part is zero. Any other id is turned into 0
	// and so falls to Other, even if its first part happens to match.
	const ULONG a = _ClassID.PartB() ? 0 : _ClassID.PartA();
	switch (a)
	{
		case 0x2001:
		case 0x2007:
		case 0x442311:
			return EKind::Float;
		case 0x2002:
		case 0x2008:
		case 0x200a:
		case 0x442312:
		case 0x442314:
			return EKind::Position;
		case 0x2003:
		case 0x2009:
		case 0x442313:
			return EKind::Rotation;
		case 0x2004:
		case 0x2010:
		case 0x442315:
			return EKind::Scale;
		case 0x2005:
		case 0x2006:
			return EKind::Transform;
		default:
			return EKind::Other;
	}
}

Control::EScheme Control::scheme() const
{
	// Together with kind() this splits an id into value and scheme: 0x2002 is a linear position,
	// 0x2008 a Bezier one and 0x442312 a TCB one. Ids outside both ranges, transforms among them,
	// count as linear.
	const ULONG a = _ClassID.PartA();
	if (a >= 0x2007 && a <= 0x2010)
		return EScheme::Bezier;
	if (a >= 0x442311 && a <= 0x442315)
		return EScheme::TCB;
	return EScheme::Linear;
}

SClass_ID Control::SuperClassID()
{
	switch (kind())
	{
		case EKind::Position:
			// Point3 controllers share the Position kind, as their keys and values are handled
			// alike, and differ only in the superclass they report.
			return _ClassID == HYBRIDINTERP_POINT3_CLASS_ID || _ClassID == TCBINTERP_POINT3_CLASS_ID
			           ? CTRL_POINT3_CLASS_ID
			           : CTRL_POSITION_CLASS_ID;
		case EKind::Rotation:
			return CTRL_ROTATION_CLASS_ID;
		case EKind::Scale:
			return CTRL_SCALE_CLASS_ID;
		case EKind::Transform:
			return CTRL_MATRIX3_CLASS_ID;
		default:
			return CTRL_FLOAT_CLASS_ID;
	}
}

RefTargetHandle Control::Clone(RemapDir& remap)
{
	// The evaluation track is not copied; the clone builds one from its own keys when it is first
	// needed. Sub-controllers are cloned through the remap, so the two controllers do not own the
	// same ones.
	auto* c = new Control(_ClassID);
	c->Value = Value;
	c->_Inherit = _Inherit;
	c->_Range = _Range;
	c->_Ort[0] = _Ort[0], c->_Ort[1] = _Ort[1];
	c->_Keys = _Keys;
	for (int i = 0; i < 4; ++i)
		if (_Sub[i])
			c->_Sub[i] = dynamic_cast<Control*>(remap.CloneRef(_Sub[i]));
	return c;
}

void* Control::GetInterface(ULONG id)
{
	if (id == I_CONTROL)
		return this;
	// The result travels as void*, so the cast must already have moved the pointer to the
	// IKeyControl part of the object.
	if (id == I_KEYCONTROL && IsKeyed())
		return static_cast<IKeyControl*>(this);
	return nullptr;
}

BOOL Control::setSub(int i, Control* c)
{
	// Each slot holds a controller of its own value, which readers take by that type: position,
	// rotation, scale, roll (a float).
	static constexpr EKind SlotKinds[4] = {EKind::Position, EKind::Rotation, EKind::Scale, EKind::Float};
	// The index must be 0 to 3. A null controller is accepted and clears the slot; the controller
	// itself is refused, as evaluating it would never end.
	if (kind() != EKind::Transform || c == this || (c && c->kind() != SlotKinds[i]))
		return FALSE;
	// The slot owns what it holds, so the old controller is released. Setting the same one again
	// must not release it, or the slot would keep a dead pointer.
	if (_Sub[i] && _Sub[i] != c)
		_Sub[i]->DeleteThis();
	_Sub[i] = c;
	TransformsChanged();
	return TRUE;
}

Interval Control::GetTimeRange(DWORD_t)
{
	// A range set explicitly wins over the span of the keys.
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
	// Time and flags are written only along with a value. If the caller's key type does not fit
	// both the scheme and the kind, the key is left untouched.
	bool filled = false;
	const EKind kd = kind();
	if (scheme() == EScheme::Bezier)
	{
		if (auto* r = dynamic_cast<IBezFloatKey*>(key); r && kd == EKind::Float)
			r->val = k.P.x, r->intan = k.In.x, r->outtan = k.Out.x, filled = true;
		else if (auto* p = dynamic_cast<IBezPoint3Key*>(key); p && kd == EKind::Position)
			p->val = k.P, p->intan = k.In, p->outtan = k.Out, filled = true;
		else if (auto* q = dynamic_cast<IBezQuatKey*>(key); q && kd == EKind::Rotation)
			q->val = k.Q, filled = true;
		else if (auto* sc = dynamic_cast<IBezScaleKey*>(key); sc && kd == EKind::Scale)
			sc->val = ScaleValue(k.P, k.Q), sc->intan = k.In, sc->outtan = k.Out, filled = true;
		if (filled)
			key->time = k.Time, key->flags = k.Flags;
		return;
	}
	if (scheme() == EScheme::TCB)
	{
		// Gives access to the fields shared by the TCB key types; it is used only after one of the
		// casts below has matched.
		auto* t = dynamic_cast<ITCBKey*>(key);
		if (auto* r = dynamic_cast<ITCBFloatKey*>(key); r && kd == EKind::Float)
			r->val = k.P.x, filled = true;
		else if (auto* p = dynamic_cast<ITCBPoint3Key*>(key); p && kd == EKind::Position)
			p->val = k.P, filled = true;
		else if (auto* q = dynamic_cast<ITCBRotKey*>(key); q && kd == EKind::Rotation)
			q->val = AngAxis(k.P, k.Angle), filled = true;
		else if (auto* sc = dynamic_cast<ITCBScaleKey*>(key); sc && kd == EKind::Scale)
			sc->val = ScaleValue(k.P, k.Q), filled = true;
		if (filled)
		{
			key->time = k.Time, key->flags = k.Flags;
			t->tens = k.Tension, t->cont = k.Continuity, t->bias = k.Bias, t->easeIn = k.EaseIn, t->easeOut = k.EaseOut;
		}
		return;
	}
	switch (kd)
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
		default:
			break;
	}
	if (filled)
		key->time = k.Time, key->flags = k.Flags;
}

bool Control::SetKey(const IKey& key)
{
	// The key is gathered in a local first, so a key of the wrong type returns false without
	// changing the stored ones.
	CKey k;
	k.Time = key.time;
	k.Flags = key.flags;
	const EKind kd = kind();
	const EScheme sc = scheme();
	const auto* t = dynamic_cast<const ITCBKey*>(&key);
	if (t)
		k.Tension = t->tens, k.Continuity = t->cont, k.Bias = t->bias, k.EaseIn = t->easeIn, k.EaseOut = t->easeOut;
	if (sc == EScheme::Bezier)
	{
		if (auto* f = dynamic_cast<const IBezFloatKey*>(&key); f && kd == EKind::Float)
			k.P.x = f->val, k.In.x = f->intan, k.Out.x = f->outtan;
		else if (auto* p = dynamic_cast<const IBezPoint3Key*>(&key); p && kd == EKind::Position)
			k.P = p->val, k.In = p->intan, k.Out = p->outtan;
		else if (auto* q = dynamic_cast<const IBezQuatKey*>(&key); q && kd == EKind::Rotation)
			k.Q = q->val;
		else if (auto* s = dynamic_cast<const IBezScaleKey*>(&key); s && kd == EKind::Scale)
			k.P = s->val.s, k.Q = s->val.q, k.In = s->intan, k.Out = s->outtan;
		else
			return false;
	}
	else if (sc == EScheme::TCB)
	{
		// A TCB rotation is kept as an axis in P and an angle in Angle, not as a quaternion in Q;
		// GetKey and curveValue read it back the same way.
		if (auto* f = dynamic_cast<const ITCBFloatKey*>(&key); f && kd == EKind::Float)
			k.P.x = f->val;
		else if (auto* p = dynamic_cast<const ITCBPoint3Key*>(&key); p && kd == EKind::Position)
			k.P = p->val;
		else if (auto* q = dynamic_cast<const ITCBRotKey*>(&key); q && kd == EKind::Rotation)
			k.P = q->val.axis, k.Angle = q->val.angle;
		else if (auto* s = dynamic_cast<const ITCBScaleKey*>(&key); s && kd == EKind::Scale)
			k.P = s->val.s, k.Q = s->val.q;
		else
			return false;
	}
	else if (auto* f = dynamic_cast<const ILinFloatKey*>(&key); f && kind() == EKind::Float)
		k.P.x = f->val;
	else if (auto* p = dynamic_cast<const ILinPoint3Key*>(&key); p && kind() == EKind::Position)
		k.P = p->val;
	else if (auto* r = dynamic_cast<const ILinRotKey*>(&key); r && kind() == EKind::Rotation)
		k.Q = r->val;
	else if (auto* s = dynamic_cast<const ILinScaleKey*>(&key); s && kind() == EKind::Scale)
		k.P = s->val.s, k.Q = s->val.q;
	else
		return false;
	// Finds the first key that is not earlier than the new one. With keys at 0, 4800 and 9600, a
	// key at 4800 replaces the second, while one at 5000 is inserted before the third.
	auto it =
	    std::lower_bound(_Keys.begin(), _Keys.end(), k.Time, [](const CKey& a, TimeValue t) { return a.Time < t; });
	if (it != _Keys.end() && it->Time == k.Time)
		*it = k;
	else
		_Keys.insert(it, k);
	// The track was built from the old keys, so it must go; the next evaluation builds a new one.
	delete _Curve;
	_Curve = nullptr;
	TransformsChanged();
	return true;
}

bool Control::SetKeys(std::vector<CKey> keys)
{
	// A controller without keys of its own accepts only an empty list.
	if (!IsKeyed())
		return keys.empty();
	// Times must rise strictly. Equal times would make sample() divide by zero, and unsorted ones
	// would break the binary searches. On refusal the old keys stay.
	for (size_t i = 1; i < keys.size(); ++i)
		if (keys[i].Time <= keys[i - 1].Time)
			return false;
	_Keys = std::move(keys);
	delete _Curve;
	_Curve = nullptr;
	TransformsChanged();
	return true;
}

// The keys' value at t: the end keys' outside the range, or the range repeated under cycle and
// loop; linear (rotations spherical) between keys.
TimeValue Control::wrap(TimeValue t) const
{
	// There must be at least one key; GetValue deals with an empty list before it gets here.
	const TimeValue first = _Keys.front().Time, last = _Keys.back().Time;
	// The behaviour before the first key and the one after the last are set separately.
	const int ort = t < first ? _Ort[0] : _Ort[1];
	if ((t < first || t > last) && last > first && (ort == ORT_CYCLE || ort == ORT_LOOP))
	{
		// With keys from 100 to 500, time 1000 gives 900 % 400 = 100 and so 200. Time 50 gives
		// -50, as the remainder keeps the sign, and adding 400 leads to 450. The wider type keeps
		// t - first from overflowing, and the last > first test above rules out a zero length.
		long long len = last - first, off = ((long long)t - first) % len;
		t = TimeValue(first + (off < 0 ? off + len : off));
	}
	// Under the other out-of-range types this holds the value of the nearer end key.
	return std::clamp(t, first, last);
}

Control::CKey Control::sample(TimeValue t)
{
	const TimeValue first = _Keys.front().Time, last = _Keys.back().Time;
	t = wrap(t);
	// These two returns also ensure that the search below finds a key with another before it.
	if (t <= first)
		return _Keys.front();
	if (t >= last)
		return _Keys.back();
	auto next = std::upper_bound(_Keys.begin(), _Keys.end(), t, [](TimeValue v, const CKey& a) { return v < a.Time; });
	const CKey& b = *next;
	const CKey& a = *(next - 1);
	// The fraction of the span that has passed: between keys at 0 and 4800, time 1200 gives 0.25.
	float u = float(t - a.Time) / float(b.Time - a.Time);
	// Only the time, P and Q are filled in, which is all that the linear kinds read. A scale thus
	// blends its factors in P linearly and its axes in Q spherically.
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
		// An empty slot leaves its part at the default value. The roll in slot 3 takes no part in
		// the matrix.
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
		// Scale comes first, then rotation. The position is set afterwards, so that neither of
		// them changes it.
		Matrix3 local = ScaleMatrix(s.s) * rot;
		local.SetTrans(p);
		// In relative mode val is also an input: it must hold the parent matrix on entry, which is
		// applied after the local one.
		auto* m = static_cast<Matrix3*>(val);
		*m = method == CTRL_RELATIVE ? local * *m : local;
		return;
	}
	if (_Keys.empty())
	{
		// A float, or a controller of no known kind, has a constant to fall back on; the other
		// kinds give their default value.
		if (k == EKind::Float || k == EKind::Other)
			*static_cast<float*>(val) = Value;
		else if (k == EKind::Position)
			*static_cast<Point3*>(val) = Point3();
		else if (k == EKind::Rotation)
			*static_cast<Quat*>(val) = Quat();
		else
			*static_cast<ScaleValue*>(val) = ScaleValue();
		// A constant does not narrow the interval, so whatever the caller passed in stays as it
		// was.
		valid &= FOREVER;
		return;
	}
	// With keys the value is reported as valid for this instant alone, even where an end key's
	// value is held.
	valid.SetInstant(t);
	if (scheme() != EScheme::Linear)
	{
		curveValue(t, val);
		return;
	}
	CKey v = sample(t);
	switch (k)
	{
		case EKind::Float:
			*static_cast<float*>(val) = v.P.x;
			break;
		case EKind::Position:
			*static_cast<Point3*>(val) = v.P;
			break;
		case EKind::Rotation:
			*static_cast<Quat*>(val) = v.Q;
			break;
		default:
			*static_cast<ScaleValue*>(val) = ScaleValue(v.P, v.Q);
			break;
	}
}

void Control::curveValue(TimeValue t, void* val)
{
	using namespace VX3D;
	using VXMISC::CQuat;
	// Repeating and holding are settled before the track is asked, so it is evaluated only within
	// the range of the keys.
	t = wrap(t);
	const EKind k = kind();
	// At a key, its own value (a scale keeps its axis).
	auto at = std::lower_bound(_Keys.begin(), _Keys.end(), t, [](const CKey& a, TimeValue v) { return a.Time < v; });
	if (at != _Keys.end() && at->Time == t && k == EKind::Scale)
	{
		*static_cast<ScaleValue*>(val) = ScaleValue(at->P, at->Q);
		return;
	}
	if (!_Curve)
	{
		// Held by a smart pointer until it is complete, so that an exception while the keys are
		// inserted neither leaks it nor leaves a half-built curve in _Curve.
		auto c = std::make_unique<CCurve>();
		const bool bez = scheme() == EScheme::Bezier;
		// Only position tangents are converted to the track's seconds: 0.01 becomes 48 at 4800
		// ticks a second. Float and scale tangents are passed on as they are.
		const float tangentScale = k == EKind::Position ? float(TIME_TICKSPERSEC) : 1.f;
		if (bez && k == EKind::Float)
			c->Track = build<CTrackKeyFramerBezierFloat, CKeyBezier<float>>(
			    _Keys, [](CKeyBezier<float>& e, const CKey& h)
			    { e.Value = h.P.x, e.InTangent = h.In.x, e.OutTangent = h.Out.x, e.Hold = step(h); });
		else if (bez && (k == EKind::Position || k == EKind::Scale))
			c->Track = build<CTrackKeyFramerBezierVector, CKeyBezier<VXMISC::CVector>>(
			    _Keys,
			    [k, tangentScale](CKeyBezier<VXMISC::CVector>& e, const CKey& h)
			    {
				    // The track blends the three diagonal factors, so between keys a scale comes
				    // out without an axis rotation.
				    e.Value = vec(k == EKind::Scale ? scaleVector(h.P, h.Q) : h.P);
				    e.InTangent = vec(h.In * tangentScale), e.OutTangent = vec(h.Out * tangentScale), e.Hold = step(h);
			    });
		else if (bez)
			c->Track = build<CTrackKeyFramerBezierQuat, CKeyBezier<CQuat>>(
			    _Keys, [](CKeyBezier<CQuat>& e, const CKey& h) { e.Value = CQuat(h.Q.x, h.Q.y, h.Q.z, -h.Q.w); });
		else if (k == EKind::Float)
			c->Track = build<CTrackKeyFramerTCBFloat, CKeyTCB<float>>(_Keys, [](CKeyTCB<float>& e, const CKey& h)
			                                                          { e.Value = h.P.x, tcb(e, h); });
		else if (k == EKind::Position || k == EKind::Scale)
			c->Track = build<CTrackKeyFramerTCBVector, CKeyTCB<VXMISC::CVector>>(
			    _Keys, [k](CKeyTCB<VXMISC::CVector>& e, const CKey& h)
			    { e.Value = vec(k == EKind::Scale ? scaleVector(h.P, h.Q) : h.P), tcb(e, h); });
		else
			c->Track = build<CTrackKeyFramerTCBQuat, CKeyTCB<VXMISC::CAngleAxis>>(
			    _Keys, [](CKeyTCB<VXMISC::CAngleAxis>& e, const CKey& h)
			    { e.Value = VXMISC::CAngleAxis(vec(h.P), -h.Angle), tcb(e, h); });
		_Curve = c.release();
	}
	// The result lands in the field for the track's value type, so the switch below must read the
	// field that matches the track built above.
	_Curve->Track->eval(seconds(t), _Curve->Values);
	const CAnimatedValueSet& v = _Curve->Values;
	switch (k)
	{
		case EKind::Float:
			*static_cast<float*>(val) = v.ValueFloat.Value;
			break;
		case EKind::Position:
			*static_cast<Point3*>(val) = Point3(v.ValueVector.Value.x, v.ValueVector.Value.y, v.ValueVector.Value.z);
			break;
		case EKind::Scale:
			*static_cast<ScaleValue*>(val) =
			    ScaleValue(Point3(v.ValueVector.Value.x, v.ValueVector.Value.y, v.ValueVector.Value.z));
			break;
		default:
		{
			// Flips w back, undoing the sign change made when the keys went in; for TCB keys the
			// negated angle plays the same part.
			const CQuat& q = v.ValueQuat.Value;
			*static_cast<Quat*>(val) = Quat(q.x, q.y, q.z, -q.w);
			break;
		}
	}
}

// Biped

const char* const BipedControl::LimbNames[4] = {"larm", "rarm", "spine", "tail"};

void* BipedControl::GetInterface(ULONG id)
{
	if (id == I_BIPINTERFACE)
		return static_cast<IBipedExport*>(this);
	// Answered here without asking IsKeyed(), because the keys meant are those in BipKeys and not
	// the base class's list.
	if (id == I_KEYCONTROL)
		return static_cast<IKeyControl*>(this);
	return Control::GetInterface(id);
}

void BipedControl::GetKey(int i, IKey* key)
{
	if (!key || i < 0 || size_t(i) >= BipKeys.size())
		return;
	// A biped key receives the whole stored pose. Any other key type gets just the time and flags,
	// so a caller can still list the key times.
	if (auto* b = dynamic_cast<IBipedKey*>(key))
		*b = BipKeys[size_t(i)];
	else
		key->time = BipKeys[size_t(i)].time, key->flags = BipKeys[size_t(i)].flags;
}

void CBipedKeys::push_back(const IBipedKey& key)
{
	// Appends without sorting, so callers must add keys in rising time order; set() and GetValue
	// search the list by halves.
	_Keys.push_back(key);
	TransformsChanged();
}

void CBipedKeys::clear()
{
	_Keys.clear();
	TransformsChanged();
}

void CBipedKeys::set(const IBipedKey& key)
{
	// Unlike push_back this accepts keys in any order: one with the same time is replaced,
	// otherwise the new key goes in at its sorted place.
	auto it = std::lower_bound(_Keys.begin(), _Keys.end(), key.time,
	                           [](const IBipedKey& a, TimeValue t) { return a.time < t; });
	if (it != _Keys.end() && it->time == key.time)
		*it = key;
	else
		_Keys.insert(it, key);
	TransformsChanged();
}

bool BipedControl::SetBipedKey(const IBipedKey& key)
{
	BipKeys.set(key);
	return true;
}

void BipedControl::GetValue(TimeValue t, void* val, Interval& valid, int method)
{
	if (!val)
		return;
	// Without keys these defaults make up the result, and the validity interval is left alone.
	Point3 pos, scale(1, 1, 1);
	Quat rot;
	if (!BipKeys.empty())
	{
		valid.SetInstant(t);
		const IBipedKey &first = BipKeys.front(), &last = BipKeys.back();
		// The end poses are held outside the range; cycle and loop are not considered here. Once
		// both tests fail, the time lies strictly between two keys, so next and its predecessor
		// exist.
		if (t <= first.time || BipKeys.size() == 1)
			pos = first.pos, rot = first.rot, scale = first.scale;
		else if (t >= last.time)
			pos = last.pos, rot = last.rot, scale = last.scale;
		else
		{
			auto next = std::upper_bound(BipKeys.begin(), BipKeys.end(), t,
			                             [](TimeValue v, const IBipedKey& a) { return v < a.time; });
			const IBipedKey &b = *next, &a = *(next - 1);
			float u = float(t - a.time) / float(b.time - a.time);
			pos = a.pos + (b.pos - a.pos) * u;
			scale = a.scale + (b.scale - a.scale) * u;
			rot = slerp(a.rot, b.rot, u);
		}
		// In-place motion pins the body to the first key's place after blending. InPlace covers
		// both axes, and the other two flags one each, while z stays animated. With a first
		// position of (10, 0, 90), a blended (60, 20, 95) becomes (10, 20, 95) under InPlaceX.
		if (IsBody() && (InPlace || InPlaceX))
			pos.x = first.pos.x;
		if (IsBody() && (InPlace || InPlaceY))
			pos.y = first.pos.y;
	}
	// Comes after the blend, so it overrides the scale of the keys without changing them.
	if (_NoScale)
		scale = Point3(1, 1, 1);
	Matrix3 r;
	rot.MakeMatrix(r);
	// Same order as for a transform controller: scale, rotation, then a position that neither
	// affects.
	Matrix3 local = ScaleMatrix(scale) * r;
	local.SetTrans(pos);
	auto* m = static_cast<Matrix3*>(val);
	*m = method == CTRL_RELATIVE ? local * *m : local;
}

RefTargetHandle BipedControl::Clone(RemapDir&)
{
	auto* b = new BipedControl(IsBody());
	b->BipKeys = BipKeys;
	b->InPlace = InPlace, b->InPlaceX = InPlaceX, b->InPlaceY = InPlaceY;
	b->_NoScale = _NoScale;
	// The copy refers to the same limb nodes as the original; they are not cloned along with it.
	for (const char* l : LimbNames)
		b->SetLimbNode(l, GetLimbNode(l));
	return b;
}

bool BipedControl::SetLimbNode(const std::string& limb, INode* node)
{
	// A limb's place in LimbNames is also its reference number, so reordering the names would tie
	// them to other references. "spine", for example, is reference 2.
	for (int i = 0; i < 4; ++i)
		if (limb == LimbNames[i])
		{
			ReplaceReference(i, node);
			return true;
		}
	return false;
}

INode* BipedControl::GetLimbNode(const std::string& limb)
{
	// Null comes back for an unknown name, for an empty reference and for one that is not a node.
	for (int i = 0; i < 4; ++i)
		if (limb == LimbNames[i])
			return dynamic_cast<INode*>(GetReference(i));
	return nullptr;
}
