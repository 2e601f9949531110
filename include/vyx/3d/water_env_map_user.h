// The public water environment map over the engine's, drawn by the client's renderer.
#ifndef VX3D_WATER_ENV_MAP_USER_H
#define VX3D_WATER_ENV_MAP_USER_H

#include "vyx/3d/u_water_env_map.h"
#include "vyx/3d/water_env_map.h"

namespace VX3D
{

// Alpha, invalidation and the client's callback go straight to one embedded engine map, which
// holds the driver and callback pointers itself because its render override has no route back to
// the wrapper around it.
class CDriverUser;

class CWaterEnvMapUser : public UWaterEnvMap
{
public:
	class CWaterEnvMapInternal : public CWaterEnvMap
	{
	public:
		// Asks the client's renderer for the face.
		void render(uint32 face, double time) override;

		CDriverUser* Driver = nullptr;
		// Null until setWaterEnvMapRenderCallback is called; the defaulted destructor does not
		// delete it, so the callback's lifetime stays with the client.
		IWaterEnvMapRender* Render = nullptr;
	};

	explicit CWaterEnvMapUser(CDriverUser* drv) { EnvMap.Driver = drv; }
	~CWaterEnvMapUser() override = default;

	void init(VXMISC::uint cubeMapSize, VXMISC::uint projection2DSize, double updateTime) override;
	void setWaterEnvMapRenderCallback(IWaterEnvMapRender* rdr) override { EnvMap.Render = rdr; }
	IWaterEnvMapRender* getWaterEnvMapRenderCallback() const override { return EnvMap.Render; }
	void invalidate() override { EnvMap.invalidate(); }
	void setAlpha(VXMISC::uint8 alpha) override { EnvMap.setAlpha(alpha); }
	VXMISC::uint8 getAlpha() const override { return EnvMap.getAlpha(); }
	// Refers to a member, so the reference must not outlive this object.
	CWaterEnvMap& getEnvMap() override { return EnvMap; }
	CDriverUser* getDriverUser() const { return EnvMap.Driver; }

	CWaterEnvMapInternal EnvMap;
};

} // namespace VX3D

#endif
