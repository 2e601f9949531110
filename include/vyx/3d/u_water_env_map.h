// The public water environment map, and the renderers a client gives it to draw its faces.
#ifndef VX3D_U_WATER_ENV_MAP_H
#define VX3D_U_WATER_ENV_MAP_H

#include "vyx/3d/u_camera.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CWaterEnvMap;
class UDriver;
class UScene;

// Draws one face (0 to 5) of a water environment map.
class IWaterEnvMapRender
{
public:
	virtual void render(VXMISC::uint face, double time, UDriver& drv) = 0;
	virtual ~IWaterEnvMapRender() {}
};

// Turns a face into the camera that looks through it.
class CWaterEnvMapRenderHelper : public IWaterEnvMapRender
{
public:
	void render(VXMISC::uint face, double time, UDriver& drv) override;
	~CWaterEnvMapRenderHelper() override {}
	// The camera matrix (a rotation, mirrored: its determinant is -1).
	virtual void doRender(const VXMISC::CMatrix& camMatrix, double time, UDriver& drv) = 0;
	// The rotation of a face's camera; the assertion "0" for a face past 5.
	static VXMISC::CMatrix faceMatrix(VXMISC::uint face);
};

// Renders a scene through a camera of its own into each face.
class CWaterEnvMapRenderFromUScene : public CWaterEnvMapRenderHelper
{
public:
	CWaterEnvMapRenderFromUScene() = default;
	~CWaterEnvMapRenderFromUScene() override {}
	void doRender(const VXMISC::CMatrix& camMatrix, double time, UDriver& drv) override;
	// Called around each face's render, for derived renderers.
	virtual void preRender(double /* time */, UDriver& /* drv */) {}
	virtual void postRender(double /* time */, UDriver& /* drv */) {}

	// A scene needs a camera.
	void setScene(UScene* scene, UCamera cam);
	UScene* getScene() const { return _Scene; }
	UCamera getCam() const { return _Cam; }
	void setZRange(float znear, float zfar)
	{
		_NearDist = znear;
		_FarDist = zfar;
	}
	float getZNear() const { return _NearDist; }
	float getZFar() const { return _FarDist; }
	void setRenderPart(VXMISC::uint32 renderPart) { _RenderPart = renderPart; }
	VXMISC::uint32 getRenderPart() const { return _RenderPart; }
	void setCamPos(const VXMISC::CVector& pos) { _CamPos = pos; }
	const VXMISC::CVector& getCamPos() const { return _CamPos; }

private:
	UCamera _Cam;
	UScene* _Scene = nullptr;
	float _NearDist = 0.1f;
	float _FarDist = 1000.f;
	VXMISC::uint32 _RenderPart = 7;
	// Set by the client before the first render.
	VXMISC::CVector _CamPos = VXMISC::CVector(0, 0, 0);
};

class UWaterEnvMap
{
public:
	virtual ~UWaterEnvMap() {}
	// Both sizes non-zero powers of two.
	virtual void init(VXMISC::uint cubeMapSize, VXMISC::uint projection2DSize, double updateTime) = 0;
	virtual void setWaterEnvMapRenderCallback(IWaterEnvMapRender* rdr) = 0;
	virtual IWaterEnvMapRender* getWaterEnvMapRenderCallback() const = 0;
	// Every face is drawn again at the next update.
	virtual void invalidate() = 0;
	virtual void setAlpha(VXMISC::uint8 alpha) = 0;
	virtual VXMISC::uint8 getAlpha() const = 0;
	virtual CWaterEnvMap& getEnvMap() = 0;
};

} // namespace VX3D

#endif
