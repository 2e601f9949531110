/*
 * Turns a point of the viewport into a ray from the camera position through the matching point of
 * the near plane; the direction is not normalised.
 */
#include "vyx/3d/viewport.h"

#include "vyx/3d/frustum.h"

using namespace VXMISC;

namespace VX3D
{

void CViewport::getRayFromPoint(float x, float y, CVector& start, CVector& dir, const CMatrix& camMatrix,
                                const CFrustum& camFrust) const
{
	const float u = (x - _X) / _Width;
	const float v = (y - _Y) / _Height;
	start = camMatrix.getPos();
	// The position is cleared because dir is a direction: it must turn with the camera but not
	// shift with it.
	CMatrix rot = camMatrix;
	rot.setPos(CVector(0, 0, 0));
	const CVector local(camFrust.Left + (camFrust.Right - camFrust.Left) * u, camFrust.Near,
	                    camFrust.Bottom + (camFrust.Top - camFrust.Bottom) * v);
	dir = rot.mulPoint(local);
}

} // namespace VX3D
