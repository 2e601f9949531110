// A live environment map for water: the surroundings are drawn into the faces of a cube a few at
// a time over an update period, then the cube's upper half is projected into a square texture.
#ifndef VX3D_WATER_ENV_MAP_H
#define VX3D_WATER_ENV_MAP_H

#include <limits>

#include "vyx/3d/texture.h"
#include "vyx/3d/texture_cube.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint32;
using VXMISC::uint64;
using VXMISC::uint8;

class IDriver;

class CWaterEnvMap
{
public:
	// Faces rendered per cycle; the face looking straight down (5) is never drawn.
	static constexpr uint32 NumRenderedFaces = 5;

	CWaterEnvMap();
	virtual ~CWaterEnvMap() = default;
	CWaterEnvMap(const CWaterEnvMap&) = delete;
	CWaterEnvMap& operator=(const CWaterEnvMap&) = delete;

	// Draws one cube face at the time given; the render target is already set.
	virtual void render(uint32 face, double time) = 0;

	// Both sizes powers of two. updateTime: seconds for a whole refresh; 0 or less refreshes
	// everything at every update.
	void init(uint32 cubeMapSize, uint32 projection2DSize, double updateTime, IDriver& driver);
	// Renders the faces due at that time, and projects after the fifth.
	void update(double time, IDriver& driver);
	// The next update restarts a cycle and renders every face.
	void invalidate();

	void setAlpha(uint8 alpha) { _Alpha = alpha; }
	uint8 getAlpha() const { return _Alpha; }
	CTextureCube* getCubeMap() const { return _CubeMap; }
	ITexture* getProjection2D() const { return _Projection2D; }
	uint32 getCubeMapSize() const { return _CubeMapSize; }
	uint32 getProjection2DSize() const { return _Projection2DSize; }
	uint32 getFacesDone() const { return _FacesDone; }
	double getUpdateTime() const { return _UpdateTime; }

	// Flatten mesh layout: 32 sectors of 11 rings.
	static constexpr uint32 FVBNumSectors = 32;
	static constexpr uint32 FVBNumSections = 10;
	static constexpr uint32 FVBNumRings = FVBNumSections + 1;
	static constexpr uint32 FVBNumVertices = FVBNumSectors * FVBNumRings;
	static constexpr uint32 FVBNumTriangles = FVBNumSectors * FVBNumSections * 2;
	static uint32 getFVBVertex(uint32 ring, uint32 sector);

private:
	void project(IDriver& driver);

	VXMISC::CSmartPtr<CTextureCube> _CubeMap;
	VXMISC::CSmartPtr<ITexture> _Projection2D;
	uint64 _LastFaceTick = std::numeric_limits<uint64>::max();
	double _LastUpdateTime = -1;
	double _UpdateTime = 0;
	double _CycleStartTime = -1;
	uint32 _FacesDone = 0;
	uint32 _CubeMapSize = 0;
	uint32 _Projection2DSize = 0;
	uint8 _Alpha = 255;
};

} // namespace VX3D

#endif
