// The public face of the mouse camera listener.
#ifndef VX3D_U_3D_MOUSE_LISTENER_H
#define VX3D_U_3D_MOUSE_LISTENER_H

#include "vyx/3d/frustum.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class U3dMouseListener
{
public:
	enum TMouseMode
	{
		defaultMode = 0,
		objectMode,
		firstPersonMode
	};

	virtual ~U3dMouseListener() {}
	virtual void setMatrix(const VXMISC::CMatrix& matrix) = 0;
	virtual void setFrustum(const CFrustum& frustum) = 0;
	virtual void setViewport(const CViewport& viewport) = 0;
	virtual void setHotSpot(const VXMISC::CVector& hotSpot) = 0;
	virtual void setMouseMode(TMouseMode mode) = 0;
	// Units per second of the first-person keys.
	virtual void setSpeed(float speed) = 0;
	// The view matrix after the first-person keys' move; once per frame.
	virtual const VXMISC::CMatrix& getViewMatrix() = 0;
	virtual VXMISC::CVector getHotSpot() const = 0;
	virtual VXMISC::IEventListener& getEventListener() = 0;
};

} // namespace VX3D

#endif
