#include "vyx/3d/water_shape.h"

#include "vyx/3d/texture_blend.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

CWaterShape::CWaterShape()
{
	_DefaultScale.setDefaultValue(CVector(1, 1, 1));
}

CWaterShape::~CWaterShape()
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	if (mgr.isWaterShapeObserver(this))
		mgr.unregisterWaterShape(this);
}

void CWaterShape::setShape(const CPolygon2D& shape)
{
	vxassert(!shape.Vertices.empty());
	_Poly = shape;
}

void CWaterShape::setHeightMap(uint index, ITexture* map)
{
	vxassert(index < 2);
	if (index < 2)
		_HeightMap[index] = map;
}

ITexture* CWaterShape::getHeightMap(uint index) const
{
	vxassert(index < 2);
	return index < 2 ? _HeightMap[index].getPtr() : nullptr;
}

void CWaterShape::setHeightMapScale(uint index, const CVector2f& scale)
{
	vxassert(index < 2);
	if (index < 2)
		_HeightMapScale[index] = scale;
}

CVector2f CWaterShape::getHeightMapScale(uint index) const
{
	vxassert(index < 2);
	return index < 2 ? _HeightMapScale[index] : CVector2f();
}

void CWaterShape::setHeightMapSpeed(uint index, const CVector2f& speed)
{
	vxassert(index < 2);
	if (index < 2)
		_HeightMapSpeed[index] = speed;
}

CVector2f CWaterShape::getHeightMapSpeed(uint index) const
{
	vxassert(index < 2);
	return index < 2 ? _HeightMapSpeed[index] : CVector2f();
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
	vxassertmsg(index < 2, ("index < 2"));
	if (index < 2)
		_UsesSceneWaterEnvMap[index] = enable;
}

bool CWaterShape::getUseSceneWaterEnvMap(uint index) const
{
	vxassert(index < 2);
	return index < 2 && _UsesSceneWaterEnvMap[index];
}

void CWaterShape::setDiffuseMapTransform(const CVector2f& column0, const CVector2f& column1, const CVector2f& offset)
{
	_ColorMapMatColumn0 = column0;
	_ColorMapMatColumn1 = column1;
	_ColorMapMatPos = offset;
}

void CWaterShape::getDiffuseMapTransform(CVector2f& column0, CVector2f& column1, CVector2f& offset) const
{
	column0 = _ColorMapMatColumn0;
	column1 = _ColorMapMatColumn1;
	offset = _ColorMapMatPos;
}

void CWaterShape::updateObserverState()
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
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
	f.serialVersion(0);
	_Poly.serial(f);
	for (uint k = 0; k < 2; ++k)
	{
		serialTexture(f, _HeightMap[k]);
		_HeightMapScale[k].serial(f);
		_HeightMapSpeed[k].serial(f);
	}
	for (uint k = 0; k < 2; ++k)
	{
		serialTexture(f, _EnvMap[k]);
		f.serial(_UsesSceneWaterEnvMap[k]);
	}
	serialTexture(f, _DiffuseMap);
	_ColorMapMatColumn0.serial(f);
	_ColorMapMatColumn1.serial(f);
	_ColorMapMatPos.serial(f);
	f.serial(_WaterPoolID);
	f.serial(_WaveHeightFactor);
	f.serial(_SplashEnabled);
	_DefaultPos.serial(f);
	_DefaultRotQuat.serial(f);
	_DefaultScale.serial(f);
	if (f.isReading())
		updateObserverState();
}

CWaveMakerShape::CWaveMakerShape() = default;

void CWaveMakerShape::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(Period);
	f.serial(Radius);
	f.serial(PoolID);
	f.serial(Intensity);
	f.serial(ImpulsionMode);
	_DefaultPos.serial(f);
}

} // namespace VX3D
