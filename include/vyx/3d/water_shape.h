// The shapes of water pools: the flat water surface, with its outline, scrolling bump maps,
// environment maps and colour map, and the wave maker, a point that disturbs its pool. Beside
// them, the vertex program that draws water on drivers with the water shader.
#ifndef VX3D_WATER_SHAPE_H
#define VX3D_WATER_SHAPE_H

#include <vector>

#include "vyx/3d/shape.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/track.h"
#include "vyx/3d/vertex_program.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/polygon.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector_2f.h"

namespace VX3D
{

using VXMISC::sint;

// The water program, without or with the colour map (texture 3).
class CVertexProgramWaterVPNoWave : public CVertexProgram
{
public:
	struct CIdx
	{
		uint32 BumpMap0Scale = ~0u;
		uint32 BumpMap0Offset = ~0u;
		uint32 BumpMap1Scale = ~0u;
		uint32 BumpMap1Offset = ~0u;
		uint32 ObserverHeight = ~0u;
		uint32 ScaleReflectedRay = ~0u;
		uint32 DiffuseMapVector0 = ~0u;
		uint32 DiffuseMapVector1 = ~0u;
	};

	explicit CVertexProgramWaterVPNoWave(bool diffuse);
	~CVertexProgramWaterVPNoWave() override;

	bool isDiffuse() const { return _Diffuse; }
	CIdx m_Idx;

	// The two programs of the process, made together on first use.
	static CVertexProgramWaterVPNoWave* getProgram(bool diffuse);

protected:
	void buildInfo() override;

private:
	bool _Diffuse;
};

class CWaterShape : public IShape
{
public:
	CWaterShape();
	~CWaterShape() override;

	// The size of the screen grid that water models are drawn on, for the whole process.
	static void setScreenGridSize(sint x, sint y);
	static sint getScreenGridSizeX() { return _XScreenGridSize; }
	static sint getScreenGridSizeY() { return _YScreenGridSize; }

	// The outline seen from above, in the shape's plane; it must not be empty.
	void setShape(const VXMISC::CPolygon2D& poly);
	const VXMISC::CPolygon2D& getShape() const { return _Poly; }
	void computeBBox();
	// Bump map k wraps the height texture given here.
	void setHeightMap(uint k, ITexture* texture);
	ITexture* getHeightMap(uint k) const;
	CTextureBump* getBumpMap(uint k) const { return k < 2 ? _BumpMap[k].getPtr() : nullptr; }
	void setHeightMapScale(uint k, const VXMISC::CVector2f& scale);
	VXMISC::CVector2f getHeightMapScale(uint k) const;
	void setHeightMapSpeed(uint k, const VXMISC::CVector2f& speed);
	VXMISC::CVector2f getHeightMapSpeed(uint k) const;
	// Map 0 is seen from above the water, map 1 from under it.
	void setEnvMap(uint index, ITexture* texture);
	ITexture* getEnvMap(uint index) const;
	void setUseSceneWaterEnvMap(uint index, bool on);
	bool getUseSceneWaterEnvMap(uint index) const;
	bool usesSceneWaterEnvMap() const { return _UsesSceneWaterEnvMap[0] || _UsesSceneWaterEnvMap[1]; }
	void setColorMap(ITexture* texture) { _ColorMap = texture; }
	ITexture* getColorMap() const { return _ColorMap.getPtr(); }
	// u = column0.x * x + column1.x * y + pos.x, v likewise with the y parts.
	void setColorMapMatrix(const VXMISC::CVector2f& column0, const VXMISC::CVector2f& column1,
	                       const VXMISC::CVector2f& pos);
	void getColorMapMatrix(VXMISC::CVector2f& column0, VXMISC::CVector2f& column1, VXMISC::CVector2f& pos) const;
	uint32 getWaterPoolID() const { return _WaterPoolID; }
	void setWaterPoolID(uint32 id) { _WaterPoolID = id; }
	float getWaterHeightFactor() const { return _WaterHeightFactor; }
	void setWaterHeightFactor(float factor) { _WaterHeightFactor = factor; }
	bool isSplashEnabled() const { return _SplashEnabled; }
	void enableSplash(bool enable) { _SplashEnabled = enable; }

	// The mean colour of environment map 0, computed on the first call.
	VXMISC::CRGBA getMeanEnvMapColor();
	// Registered with the pool manager while an environment map is a blend texture.
	void updateBlendRegistration();
	void updateHeightMapNormalizationFactors();
	float getHeightMapNormalizationFactor(uint k) const { return k < 2 ? _HeightMapNormalizationFactor[k] : 1.f; }

	// The outline at the default place of instances, or through a matrix.
	void getWorldPolygon(std::vector<VXMISC::CVector>& out) const;
	void transformPolygon(std::vector<VXMISC::CVector>& out, const VXMISC::CMatrix& matrix) const;

	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }
	CTrackDefaultQuat* getDefaultRotQuat() { return &_DefaultRotQuat; }
	CTrackDefaultVector* getDefaultScale() { return &_DefaultScale; }

	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* drv, CTransformShape* trans, bool opaquePass) override;
	void flushTextures(IDriver& driver, uint selectedTexture) override;
	void getAABBox(VXMISC::CAABBox& bbox) const override;
	float getNumTriangles(float distance) override;
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CWaterShape)

private:
	static sint _XScreenGridSize;
	static sint _YScreenGridSize;

	VXMISC::CAABBox _BBox;
	VXMISC::CPolygon2D _Poly;
	uint32 _WaterPoolID = 0;
	VXMISC::CSmartPtr<ITexture> _EnvMap[2];
	bool _UsesSceneWaterEnvMap[2] = {false, false};
	VXMISC::CSmartPtr<CTextureBump> _BumpMap[2];
	VXMISC::CSmartPtr<ITexture> _ColorMap;
	VXMISC::CRGBA _MeanEnvMapColor = VXMISC::CRGBA(0, 0, 255, 255);
	bool _MeanEnvMapColorComputed = false;
	VXMISC::CVector2f _HeightMapScale[2] = {{1.f, 1.f}, {1.f, 1.f}};
	VXMISC::CVector2f _HeightMapSpeed[2];
	VXMISC::CVector2f _ColorMapColumn0{1.f, 0.f};
	VXMISC::CVector2f _ColorMapColumn1{0.f, 1.f};
	VXMISC::CVector2f _ColorMapPos;
	CTrackDefaultVector _DefaultPos;
	CTrackDefaultVector _DefaultScale;
	CTrackDefaultQuat _DefaultRotQuat;
	// Stored with the record and read back; nothing draws with them.
	float _TransitionRatio = 0.6f;
	float _WaterHeightFactor = 3.f;
	bool _ComputeLightmap = false;
	bool _SplashEnabled = true;
	bool _HeightMapTouch[2] = {true, true};
	float _HeightMapNormalizationFactor[2] = {1.f, 1.f};
};

class CWaveMakerShape : public IShape
{
public:
	CWaveMakerShape() = default;

	void setPeriod(float period) { _Period = period; }
	float getPeriod() const { return _Period; }
	// In cells of the pool.
	void setRadius(float radius) { _Radius = radius; }
	float getRadius() const { return _Radius; }
	void setPoolID(uint32 id) { _PoolID = id; }
	uint32 getPoolID() const { return _PoolID; }
	void setIntensity(float intensity) { _Intensity = intensity; }
	float getIntensity() const { return _Intensity; }
	// True: one impulse per period; false: a continuous sine.
	void setImpulsionMode(bool on) { _ImpulsionMode = on; }
	bool getImpulsionMode() const { return _ImpulsionMode; }
	CTrackDefaultVector* getDefaultPos() { return &_DefaultPos; }

	CTransformShape* createInstance(CScene& scene) override;
	bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix) override;
	void render(IDriver* /* drv */, CTransformShape* /* trans */, bool /* opaquePass */) override {}
	void flushTextures(IDriver& /* driver */, uint /* selectedTexture */) override {}
	float getNumTriangles(float /* distance */) override { return 0.f; }
	// The position is not part of the record.
	void serial(VXMISC::IStream& f) override;
	VXMISC_DECLARE_CLASS(CWaveMakerShape)

private:
	float _Period = 1.f;
	float _Radius = 3.f;
	uint32 _PoolID = 0;
	float _Intensity = 1.f;
	bool _ImpulsionMode = true;
	CTrackDefaultVector _DefaultPos;
};

} // namespace VX3D

#endif
