/*
 * Turns mouse and keyboard input into motion of either a camera matrix or a model matrix. Once
 * registered with an event server, process() maps the buttons held during a move to an action and
 * applies the step between the last cursor position and the new one. _EnableModelMatrix decides
 * which of the two matrices moves. Keys work in first person mode and are applied in
 * getViewMatrix(), so that call advances the camera as well as returning it.
 */
#include "vyx/3d/event_mouse_listener.h"

#include "vyx/misc/class_id.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/time_vx.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

const float Pi = 3.14159265358979323846f;

CMatrix translation(const CVector& v)
{
	CMatrix m;
	m.identity();
	m.setPos(v);
	return m;
}

CMatrix product(const CMatrix& a, const CMatrix& b)
{
	CMatrix r;
	r.setMulMatrix(a, b);
	return r;
}

} // namespace

CEvent3dMouseListener::CEvent3dMouseListener() : _LastTime(uint64(CTime::getLocalTime()))
{
	_Matrix.identity();
	_ModelMatrix.identity();
	_ModelSpaceMatrix.identity();
	_Frustum.init(2.f, 2.f, -1.f, 1.f);
	_Viewport.initFullScreen();
}

CEvent3dMouseListener::~CEvent3dMouseListener() = default;

void CEvent3dMouseListener::addToServer(CEventServer& server)
{
	server.addListener(MouseMoveEventId, this);
	server.addListener(MouseDownEventId, this);
	server.addListener(MouseUpEventId, this);
	server.addListener(MouseWheelEventId, this);
	_AsyncListener.addToServer(server);
}

// Mirrors addToServer() id by id; an event id added to one has to be added to the other.
void CEvent3dMouseListener::removeFromServer(CEventServer& server)
{
	server.removeListener(MouseMoveEventId, this);
	server.removeListener(MouseDownEventId, this);
	server.removeListener(MouseUpEventId, this);
	server.removeListener(MouseWheelEventId, this);
	_AsyncListener.removeFromServer(server);
}

void CEvent3dMouseListener::enableModelTranslationAxis(uint axis, bool enabled)
{
	switch (axis)
	{
		case xAxis:
			_TranslateXModel = enabled;
			break;
		case yAxis:
			_TranslateYModel = enabled;
			break;
		case zAxis:
			_TranslateZModel = enabled;
			break;
		default:
			break;
	}
}

bool CEvent3dMouseListener::isModelTranslationEnabled(uint axis) const
{
	switch (axis)
	{
		case xAxis:
			return _TranslateXModel;
		case yAxis:
			return _TranslateYModel;
		case zAxis:
			return _TranslateZModel;
		default:
			return false;
	}
}

// Clears the components of the locked axes. Callers pass a vector already taken through
// _ModelSpaceMatrix, so the locks act on the axes of that space.
void CEvent3dMouseListener::truncateVector(CVector& v) const
{
	if (!_TranslateXModel)
		v.x = 0.f;
	if (!_TranslateYModel)
		v.y = 0.f;
	if (!_TranslateZModel)
		v.z = 0.f;
}

// defaultMode and objectMode compare the whole button mask, modifiers included: left with ctrl
// pans, and adding shift turns the pan into a vertical move. firstPersonMode tests the left button
// bit alone, so modifiers make no difference there. A mask that matches nothing gives noAction.
CEvent3dMouseListener::TAction CEvent3dMouseListener::chooseAction(uint32 button) const
{
	switch (_MouseMode)
	{
		case defaultMode:
			if (button == (rightButton | ctrlButton))
				return orbitAction;
			if (button == (leftButton | ctrlButton))
				return panAction;
			if (button == (leftButton | ctrlButton | shiftButton))
				return verticalAction;
			if (button == (leftButton | altButton))
				return dollyAction;
			break;
		case objectMode:
			if (button == (middleButton | altButton) || button == (leftButton | altButton))
				return orbitAction;
			if (button == (leftButton | ctrlButton) || button == middleButton)
				return panAction;
			if (button == (leftButton | ctrlButton | shiftButton) || button == (middleButton | ctrlButton))
				return verticalAction;
			if (button == (leftButton | shiftButton) || button == (middleButton | ctrlButton | altButton))
				return dollyAction;
			break;
		case firstPersonMode:
			if (button & leftButton)
				return orbitAction;
			break;
	}
	return noAction;
}

void CEvent3dMouseListener::process(const CInputEvent& event)
{
	if (event.ClassId == MouseDownEventId || event.ClassId == MouseUpEventId)
	{
		const CEventMouse& e = static_cast<const CEventMouse&>(event);
		// A press or a release also resets the reference point, so the next move is measured from
		// here and doesn't jump.
		_X = e.X;
		_Y = e.Y;
	}
	else if (event.ClassId == MouseMoveEventId)
	{
		const CEventMouse& e = static_cast<const CEventMouse&>(event);
		TAction action = chooseAction(e.Button);
		if (action == orbitAction)
			orbit(e.X, e.Y);
		else if (action != noAction)
			translate(action, e.X, e.Y);
		// Updated after orbit() and translate(), which read _X and _Y as the previous position.
		_X = e.X;
		_Y = e.Y;
	}
	else if (event.ClassId == MouseWheelEventId)
	{
		const CEventMouseWheel& e = static_cast<const CEventMouseWheel&>(event);
		// A wheel step covers a tenth of the way to the hot spot: from 50 units away a forward
		// step moves the camera by 5, the next one by 4.5.
		const CVector v = _HotSpot - _Matrix.getPos();
		const float f = e.Direction ? 0.1f : -0.1f;
		if (!_EnableModelMatrix)
			_Matrix.setPos(_Matrix.getPos() + v * f);
		else
		{
			CVector w = _ModelSpaceMatrix.mulVector(v * f);
			truncateVector(w);
			_ModelMatrix.setPos(_ModelMatrix.getPos() + w);
		}
	}
}

// A cursor step of 1 stands for a full turn, so a step of 0.25 across turns by 90 degrees. The
// camera turns around the hot spot, or around itself in first person mode; a model turns around
// one of its own axes.
void CEvent3dMouseListener::orbit(float x, float y)
{
	if (!_EnableModelMatrix)
	{
		const CVector pivot = _MouseMode == firstPersonMode ? _Matrix.getPos() : _HotSpot;
		const float dx = _X - x, dy = y - _Y;
		CMatrix m0 = _Matrix;
		// m0 has the camera's rotation but sits on the pivot. With rx between m0 and its inverse,
		// the pitch is about the camera's own X axis through the pivot.
		m0.setPos(pivot);
		CMatrix rz, rx;
		rz.identity();
		rz.rotateZ(2.f * Pi * dx);
		rx.identity();
		rx.rotateX(2.f * Pi * dy);
		// The product applies from right to left: pitch first, then the turn about the Z line
		// through the pivot. Turning about the fixed Z axis and not the camera's own keeps roll
		// from building up.
		CMatrix m = product(translation(pivot), rz);
		m = product(m, translation(-pivot));
		m = product(m, m0);
		m = product(m, rx);
		m = product(m, m0.inverted());
		m = product(m, _Matrix);
		// Rounding in repeated products would slowly skew and scale the axes.
		m.normalize(CMatrix::XYZ);
		_Matrix = m;
	}
	else
	{
		CVector axis = _ModelMatrixAxis == xAxis
		                   ? _ModelMatrix.getI()
		                   : (_ModelMatrixAxis == yAxis ? _ModelMatrix.getJ() : _ModelMatrix.getK());
		axis.normalize();
		CQuat q;
		q.setAngleAxis(axis, 2.f * Pi * (_X - x));
		CMatrix r;
		r.identity();
		r.setRotFromQuat(q);
		const CVector pos = _ModelMatrix.getPos();
		CMatrix m = product(r, _ModelMatrix);
		// r turns about the origin and would swing the model's position around it, so the old
		// position is put back.
		m.setPos(pos);
		m.normalize(CMatrix::XYZ);
		_ModelMatrix = m;
	}
}

CVector CEvent3dMouseListener::pointOnPlane(const CMatrix& camera, const CPlane& plane, float x, float y) const
{
	CVector start, dir;
	_Viewport.getRayFromPoint(x, y, start, dir, camera, _Frustum);
	return plane.intersect(start, start + dir);
}

void CEvent3dMouseListener::translate(TAction action, float x, float y)
{
	const CVector c = _EnableModelMatrix ? _ModelMatrix.getPos() : _HotSpot;
	CPlane plane;
	if (action == panAction && _XYPlaneTranslation)
		plane.make(CVector(0.f, 0.f, 1.f), CVector(0.f, 0.f, 0.f));
	else
		plane.make(_Matrix.getJ(), CVector(0.f, 0.f, 0.f));
	// The plane passes through the origin, so the camera is shifted by -c; this measures the drag
	// at the depth of the hot spot or the model.
	CMatrix v2 = _Matrix;
	v2.setPos(_Matrix.getPos() - c);
	const CVector p1 = pointOnPlane(v2, plane, _X, _Y);
	const CVector p2 = pointOnPlane(v2, plane, x, y);
	// The camera moves against the cursor, which keeps the grabbed point under it. A panned model
	// follows the cursor and uses p2 - p1.
	const CVector delta = p1 - p2;
	// Vertical and dolly moves need one signed length: a delta of (0.5, 0, 0.25) gives 0.75.
	const float s = delta.x + delta.y + delta.z;
	switch (action)
	{
		case panAction:
			if (!_EnableModelMatrix)
				_Matrix.setPos(_Matrix.getPos() + delta);
			else
			{
				CVector d = _ModelSpaceMatrix.mulVector(p2 - p1);
				truncateVector(d);
				_ModelMatrix.setPos(_ModelMatrix.getPos() + d);
			}
			break;
		case verticalAction:
			if (!_EnableModelMatrix)
				_Matrix.setPos(_Matrix.getPos() + _Matrix.getK() * s);
			else
			{
				CVector d = _ModelSpaceMatrix.mulVector(_Matrix.getK() * s);
				truncateVector(d);
				_ModelMatrix.setPos(_ModelMatrix.getPos() + d);
			}
			break;
		case dollyAction:
		{
			CVector u = (_HotSpot - _Matrix.getPos()).normed();
			if (!_EnableModelMatrix)
				_Matrix.setPos(_Matrix.getPos() + u * s);
			else
			{
				u = _ModelSpaceMatrix.mulVector(u).normed();
				_ModelMatrix.setPos(_ModelMatrix.getPos() + u * s);
			}
			break;
		}
		default:
			break;
	}
}

// Moves the camera by the time since the previous call, so the speed doesn't depend on how often
// it is called.
const CMatrix& CEvent3dMouseListener::getViewMatrix()
{
	const uint64 now = uint64(CTime::getLocalTime());
	if (_MouseMode == firstPersonMode)
	{
		CVector dir(0.f, 0.f, 0.f);
		bool any = false;
		struct
		{
			uint Key;
			CVector Dir;
		} keys[] = {{38, CVector(0, 1, 0)},  {40, CVector(0, -1, 0)}, {39, CVector(1, 0, 0)},
		            {37, CVector(-1, 0, 0)}, {34, CVector(0, 0, -1)}, {33, CVector(0, 0, 1)}};
		for (const auto& k : keys)
			if (_AsyncListener.isKeyHeld(k.Key))
			{
				dir += k.Dir;
				any = true;
			}
		if (any)
		{
			// Milliseconds to distance: 50 ms at a _Speed of 10 gives 0.5 units.
			const float dist = float(uint32(now - _LastTime)) * _Speed / 1000.f;
			// Opposite keys held together add up to zero, which can't be normalized. Two crossed
			// keys give a length of 1.41, which is brought back to 1 so that diagonals aren't
			// faster.
			if (dir.norm() > 0.f)
				dir.normalize();
			_Matrix.setPos(_Matrix.getPos() + _Matrix.mulVector(dir * dist));
		}
	}
	// Kept up to date in the other modes too, or entering first person mode with a key held would
	// jump by all the time spent outside it.
	_LastTime = now;
	return _Matrix;
}

} // namespace VX3D
