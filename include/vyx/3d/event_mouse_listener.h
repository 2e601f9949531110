// Mouse and keyboard navigation of a 3D view: orbit, pan, vertical move and dolly about a hot
// spot, the wheel toward it, and first-person flight on the arrow and page keys. Keeps the view
// matrix and, with model edition on, the matrix of one moved object.
#ifndef VX3D_EVENT_MOUSE_LISTENER_H
#define VX3D_EVENT_MOUSE_LISTENER_H

#include "vyx/3d/u_3d_mouse_listener.h"
#include "vyx/misc/event_server.h"

namespace VX3D
{

class CEvent3dMouseListener : public VXMISC::IEventListener, public U3dMouseListener
{
public:
	enum TAxis
	{
		xAxis = 0,
		yAxis,
		zAxis
	};

	CEvent3dMouseListener();
	~CEvent3dMouseListener() override;

	void setMatrix(const VXMISC::CMatrix& matrix) override { _Matrix = matrix; }
	void setFrustum(const CFrustum& frustum) override { _Frustum = frustum; }
	void setViewport(const CViewport& viewport) override { _Viewport = viewport; }
	void setHotSpot(const VXMISC::CVector& hotSpot) override { _HotSpot = hotSpot; }
	void setMouseMode(TMouseMode mode) override { _MouseMode = mode; }
	void setSpeed(float speed) override { _Speed = speed; }
	const VXMISC::CMatrix& getViewMatrix() override;
	VXMISC::CVector getHotSpot() const override { return _HotSpot; }
	VXMISC::IEventListener& getEventListener() override { return *this; }

	void addToServer(VXMISC::CEventServer& server);
	void removeFromServer(VXMISC::CEventServer& server);

	void enableModelMatrixEdition(bool enable = true) { _EnableModelMatrix = enable; }
	void setModelMatrix(const VXMISC::CMatrix& matrix) { _ModelMatrix = matrix; }
	const VXMISC::CMatrix& getModelMatrix() const { return _ModelMatrix; }
	void setModelMatrixRotationAxis(TAxis axis) { _ModelMatrixAxis = axis; }
	TAxis getModelMatrixRotationAxis() const { return _ModelMatrixAxis; }
	void setModelSpaceMatrix(const VXMISC::CMatrix& matrix) { _ModelSpaceMatrix = matrix; }
	const VXMISC::CMatrix& getModelSpaceMatrix() const { return _ModelSpaceMatrix; }
	void enableHorizontalPlaneTranslation(bool enable) { _XYPlaneTranslation = enable; }
	void enableModelTranslationAxis(VXMISC::uint axis, bool enabled);
	bool isModelTranslationEnabled(VXMISC::uint axis) const;
	// Zeroes each component whose model translation is off.
	void truncateVector(VXMISC::CVector& v) const;

	void process(const VXMISC::CInputEvent& event) override;

private:
	enum TAction
	{
		noAction,
		orbitAction,
		panAction,
		verticalAction,
		dollyAction
	};
	TAction chooseAction(VXMISC::uint32 button) const;
	void orbit(float x, float y);
	void translate(TAction action, float x, float y);
	// Where the camera's ray through a point of the window meets the plane.
	VXMISC::CVector pointOnPlane(const VXMISC::CMatrix& camera, const VXMISC::CPlane& plane, float x, float y) const;

	TAxis _ModelMatrixAxis = zAxis;
	bool _TranslateXModel = true;
	bool _TranslateYModel = true;
	bool _TranslateZModel = true;
	VXMISC::CMatrix _Matrix;
	VXMISC::CMatrix _ModelMatrix;
	bool _EnableModelMatrix = false;
	CFrustum _Frustum;
	VXMISC::CVector _HotSpot = VXMISC::CVector(0.f, 0.f, 0.f);
	CViewport _Viewport;
	// Set by the first mouse event; the window centre until then.
	float _X = 0.5f;
	float _Y = 0.5f;
	float _Speed = 10.f;
	VXMISC::uint64 _LastTime;
	TMouseMode _MouseMode = defaultMode;
	bool _XYPlaneTranslation = false;
	VXMISC::CEventListenerAsync _AsyncListener;
	VXMISC::CMatrix _ModelSpaceMatrix;
};

} // namespace VX3D

#endif
