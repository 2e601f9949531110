/*
 * Keeps a water shape's two environment map slots in step with its registration at the water pool
 * manager. Setting a map checks whether either slot now holds a CTextureBlend: the shape is
 * registered while one does and unregistered once neither does. Rendering, texture flushing and
 * triangle counting do nothing here, and serialising throws.
 */
#include "vyx/3d/water_shape.h"

#include "vyx/3d/texture_blend.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

CWaterShape::CWaterShape() = default;

// The manager is handed this raw pointer, so a registration still standing must end before the
// object does.
CWaterShape::~CWaterShape()
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	if (mgr.isWaterShapeObserver(this))
		mgr.unregisterWaterShape(this);
}

void CWaterShape::setEnvMap(uint index, ITexture* envMap)
{
	vxassert(index < 2);
	if (index >= 2)
		return;
	_EnvMap[index] = envMap;
	updateObserverState();
}

ITexture* CWaterShape::getEnvMap(uint index) const
{
	vxassert(index < 2);
	return index < 2 ? _EnvMap[index].getPtr() : nullptr;
}

void CWaterShape::setUseSceneWaterEnvMap(uint index, bool enable)
{
	vxassert(index < 2);
	if (index < 2)
		_UsesSceneWaterEnvMap[index] = enable;
}

bool CWaterShape::getUseSceneWaterEnvMap(uint index) const
{
	vxassert(index < 2);
	return index < 2 && _UsesSceneWaterEnvMap[index];
}

void CWaterShape::updateObserverState()
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	// One blended map is enough. Comparing with the manager's present state keeps a second one
	// from registering the shape again.
	bool blends = dynamic_cast<CTextureBlend*>(_EnvMap[0].getPtr()) || dynamic_cast<CTextureBlend*>(_EnvMap[1].getPtr());
	bool registered = mgr.isWaterShapeObserver(this);
	if (blends && !registered)
		mgr.registerWaterShape(this);
	else if (!blends && registered)
		mgr.unregisterWaterShape(this);
}

void CWaterShape::render(IDriver*, CTransformShape*, bool)
{
}

void CWaterShape::flushTextures(IDriver&, uint)
{
}

float CWaterShape::getNumTriangles(float)
{
	return 0.f;
}

void CWaterShape::serial(IStream& f)
{
	throw EStream(f, "CWaterShape records cannot be stored yet");
}

} // namespace VX3D
