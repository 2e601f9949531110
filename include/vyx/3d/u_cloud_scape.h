// The public cloud layer of a scene.
#ifndef VX3D_U_CLOUD_SCAPE_H
#define VX3D_U_CLOUD_SCAPE_H

#include "vyx/misc/types_vx.h"

namespace VX3D
{

struct SCloudScapeSetup;

class UCloudScape
{
public:
	virtual ~UCloudScape() {}
	// Null: the default setup.
	virtual void init(SCloudScapeSetup* setup = nullptr) = 0;
	// The setup the animation blends towards.
	virtual void set(SCloudScapeSetup& setup) = 0;
	virtual void anim(double elapsedTime) = 0;
	virtual void render() = 0;
	// Bytes of the clouds' pictures.
	virtual VXMISC::uint32 getMemSize() = 0;
	virtual void setQuality(float quality) = 0;
	// Half clouds updated in each 0.04-second period.
	virtual void setCloudUpdateRate(VXMISC::uint32 rate) = 0;
	virtual bool getSpareFlag() = 0;
	virtual void setSpareFlag(bool flag) = 0;
};

} // namespace VX3D

#endif
