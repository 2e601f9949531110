// The public cloud layer over the engine's, on the scene's camera and driver.
#ifndef VX3D_CLOUD_SCAPE_USER_H
#define VX3D_CLOUD_SCAPE_USER_H

#include "vyx/3d/u_cloud_scape.h"

namespace VX3D
{

// Puts the UCloudScape interface over one CCloudScape, held by pointer next to its scene; both
// types are only declared here, so code using getCloudScape must include cloud_scape.h itself.
class CCloudScape;
class CScene;

class CCloudScapeUser : public UCloudScape
{
public:
	explicit CCloudScapeUser(CScene* scene);
	~CCloudScapeUser() override;
	// A memberwise copy would leave two objects holding the same raw pointers.
	CCloudScapeUser(const CCloudScapeUser&) = delete;
	CCloudScapeUser& operator=(const CCloudScapeUser&) = delete;

	void init(SCloudScapeSetup* setup = nullptr) override;
	void set(SCloudScapeSetup& setup) override;
	void anim(double elapsedTime) override;
	void render() override;
	VXMISC::uint32 getMemSize() override;
	void setQuality(float quality) override;
	void setCloudUpdateRate(VXMISC::uint32 rate) override;
	bool getSpareFlag() override;
	void setSpareFlag(bool flag) override;

	// The reference is valid only while the object behind _CloudScape lives.
	CCloudScape& getCloudScape() { return *_CloudScape; }

private:
	CCloudScape* _CloudScape;
	CScene* _Scene;
};

} // namespace VX3D

#endif
