// A flat water surface of a pool. Only its two environment maps live here so far: one for a
// viewer above the water, one for a viewer under it.
#ifndef VX3D_WATER_SHAPE_H
#define VX3D_WATER_SHAPE_H

#include "vyx/3d/shape.h"
#include "vyx/3d/texture.h"

namespace VX3D
{

class CWaterShape : public IShape
{
public:
	CWaterShape();
	~CWaterShape() override;

	// Registers with the pool manager while one of the two maps is a blend texture.
	void setEnvMap(uint index, ITexture* envMap);
	ITexture* getEnvMap(uint index) const;
	void setUseSceneWaterEnvMap(uint index, bool enable);
	bool getUseSceneWaterEnvMap(uint index) const;
	uint32 getWaterPoolID() const { return _WaterPoolID; }
	void setWaterPoolID(uint32 id) { _WaterPoolID = id; }

	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void flushTextures(IDriver& driver, uint selectedTexture) override;
	float getNumTriangles(float distance) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CWaterShape)

private:
	void updateObserverState();

	VXMISC::CSmartPtr<ITexture> _EnvMap[2];
	bool _UsesSceneWaterEnvMap[2] = {false, false};
	uint32 _WaterPoolID = 0;
};

} // namespace VX3D

#endif
