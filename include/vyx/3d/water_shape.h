// The shapes of water pools: the flat water surface, with its outline, scrolling height maps,
// environment maps and diffuse map, and the wave maker, a point that perturbs its pool.
#ifndef VX3D_WATER_SHAPE_H
#define VX3D_WATER_SHAPE_H

#include "vyx/3d/shape.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/track.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

class CWaterShape : public IShape
{
public:
	CWaterShape();
	~CWaterShape() override;

	// The outline seen from above, in the shape's space; it must not be empty.
	void setShape(const VXMISC::CPolygon2D& shape);
	const VXMISC::CPolygon2D& getShape() const { return _Poly; }
	// Height map 0 displaces the surface, height map 1 bumps it.
	void setHeightMap(uint index, ITexture* map);
	ITexture* getHeightMap(uint index) const;
	void setHeightMapScale(uint index, const VXMISC::CVector2f& scale);
	VXMISC::CVector2f getHeightMapScale(uint index) const;
	void setHeightMapSpeed(uint index, const VXMISC::CVector2f& speed);
	VXMISC::CVector2f getHeightMapSpeed(uint index) const;
	// Map 0 is seen from above the water, map 1 from under it. Registers with the pool manager
	// while one of the two is a blend texture.
	void setEnvMap(uint index, ITexture* envMap);
	ITexture* getEnvMap(uint index) const;
	void setUseSceneWaterEnvMap(uint index, bool enable);
	bool getUseSceneWaterEnvMap(uint index) const;
	void setDiffuseMap(ITexture* map) { _DiffuseMap = map; }
	ITexture* getDiffuseMap() const { return _DiffuseMap.getPtr(); }
	// u = column0.x * x + column1.x * y + offset.x, v likewise with the y parts.
	void setDiffuseMapTransform(const VXMISC::CVector2f& column0, const VXMISC::CVector2f& column1,
	                            const VXMISC::CVector2f& offset);
	void getDiffuseMapTransform(VXMISC::CVector2f& column0, VXMISC::CVector2f& column1,
	                            VXMISC::CVector2f& offset) const;
	uint32 getWaterPoolID() const { return _WaterPoolID; }
	void setWaterPoolID(uint32 id) { _WaterPoolID = id; }
	float getWaveHeightFactor() const { return _WaveHeightFactor; }
	void setWaveHeightFactor(float factor) { _WaveHeightFactor = factor; }
	bool isSplashEnabled() const { return _SplashEnabled; }
	void enableSplash(bool enable) { _SplashEnabled = enable; }

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }

	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void flushTextures(IDriver& driver, uint selectedTexture) override;
	float getNumTriangles(float distance) override;
	// Version 0: every field above, in declaration order.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CWaterShape)

private:
	void updateObserverState();

	VXMISC::CPolygon2D _Poly;
	VXMISC::CSmartPtr<ITexture> _HeightMap[2];
	VXMISC::CVector2f _HeightMapScale[2] = {{1.f, 1.f}, {1.f, 1.f}};
	VXMISC::CVector2f _HeightMapSpeed[2];
	VXMISC::CSmartPtr<ITexture> _EnvMap[2];
	bool _UsesSceneWaterEnvMap[2] = {false, false};
	VXMISC::CSmartPtr<ITexture> _DiffuseMap;
	VXMISC::CVector2f _ColorMapMatColumn0{1.f, 0.f};
	VXMISC::CVector2f _ColorMapMatColumn1{0.f, 1.f};
	VXMISC::CVector2f _ColorMapMatPos;
	uint32 _WaterPoolID = 0;
	float _WaveHeightFactor = 1.f;
	bool _SplashEnabled = true;
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultQuat _DefaultRotQuat;
	CTrackDefaultVector _DefaultScale;
};

class CWaveMakerShape : public IShape
{
public:
	CWaveMakerShape();

	float Period = 1.f;
	float Radius = 3.f;
	uint32 PoolID = 0;
	float Intensity = 1.f;
	bool ImpulsionMode = true;

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }

	void render(IDriver* /* drv */, CTransformShape* /* trans */, bool /* opaquePass */) override {}
	void flushTextures(IDriver& /* driver */, uint /* selectedTexture */) override {}
	float getNumTriangles(float /* distance */) override { return 0.f; }
	// Version 0: the fields above, then the default position.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CWaveMakerShape)

private:
	CTrackDefaultVector _DefaultPos;
};

} // namespace VX3D

#endif
