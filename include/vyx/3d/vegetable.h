// CVegetable: one kind of vegetable scattered over the tiles: its shape, density, slope rule,
// scale, rotation, colour, wind bending and distance type. Every varying quantity is a noise
// value of the world position, so a place always grows the same vegetation.
#ifndef VX3D_VEGETABLE_H
#define VX3D_VEGETABLE_H

#include <string>
#include <vector>

#include "vyx/3d/vegetable_def.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"
#include "vyx/misc/vector_2f.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

class CVegetableManager;
class CVegetableShape;
class CVegetableInstanceGroup;
class CVegetableInstanceGroupReserve;

class CVegetable
{
public:
	enum TAngleMode : VXMISC::sint32
	{
		AngleFloor = 0,
		AngleCeiling,
		AngleWall,
		AngleModeCount
	};

	// Instances one vegetable may put on one tile; a larger density (a damaged or hostile
	// description) is cut to it.
	static constexpr float MaxInstancesPerGroup = 4096.f;
	// Vertices one vegetable may put on one tile (a large shape gets fewer instances).
	static constexpr VXMISC::uint32 MaxVerticesPerGroup = 1u << 18;

	// The random draws of every placement.
	static const VXMISC::CNoiseValue PlacementNoise;

	CVegetable();

	std::string ShapeName;
	VXMISC::CNoiseValue Density{0.f, 1.f, 1.f};
	// Negative: no bound.
	float MaxDensity = -1.f;
	VXMISC::CNoiseValue ScaleXY{1.f, 0.f, 1.f};
	VXMISC::CNoiseValue ScaleZ{1.f, 0.f, 1.f};
	VXMISC::CNoiseValue RotateX{0.f, 0.f, 1.f};
	VXMISC::CNoiseValue RotateY{0.f, 0.f, 1.f};
	VXMISC::CNoiseValue RotateZ{0.f, 0.f, 1.f};
	VXMISC::CNoiseValue BendFactor{1.f, 0.f, 1.f};
	VXMISC::CNoiseValue BendPhase{0.f, 1.f, 1.f};
	float BendFrequencyFactor = 1.f;
	VXMISC::CColorNoiseGradient ColorNoise;
	// 0 to 4: the instances exist while the viewer is nearer than (DistType + 1) x 10 m.
	VXMISC::uint32 DistType = 0;

	// Slope rules in terms of the z of the surface normal.
	void setAngleFloor(float normalZMin);
	void setAngleCeiling(float normalZMax);
	void setAngleWall(float normalZMin, float normalZMax);
	TAngleMode getAngleMode() const { return _AngleMode; }
	// The rule's bounds, as the setters left them.
	float getNormalZMin() const { return _NormalZMin; }
	float getNormalZMax() const { return _NormalZMax; }
	// 1 at the middle of the rule, 0 at its bounds.
	float slopeFactor(const VXMISC::CVector& surfaceNormal) const;

	// Fetches the shape from the manager; before any generation.
	void registerToManager(CVegetableManager* manager);
	CVegetableShape* getShape() const { return _Shape; }

	// Positions in [0, 1]^2 on a tile.
	void generateGroupFromCenter(const VXMISC::CVector& posInWorld, const VXMISC::CVector& surfaceNormal, float area,
	                             VXMISC::uint32 vegetSeed, std::vector<VXMISC::CVector2f>& instances) const;
	void generateGroupFromEdges(const VXMISC::CVector& posInWorld, const VXMISC::CVector posInWorldBorder[4],
	                            const VXMISC::CVector& surfaceNormal, float area, VXMISC::uint32 vegetSeed,
	                            std::vector<VXMISC::CVector2f>& instances) const;
	void generateGroupEx(float nbInst, const VXMISC::CVector& posInWorld, const VXMISC::CVector& surfaceNormal,
	                     VXMISC::uint32 vegetSeed, std::vector<VXMISC::CVector2f>& instances) const;

	void reserveIgAddInstances(CVegetableInstanceGroupReserve& reserve, TVegetableWater vegetWaterState,
	                           VXMISC::uint32 numInstances) const;
	void generateInstance(CVegetableInstanceGroup* ig, const VXMISC::CMatrix& posInWorld,
	                      const VXMISC::CRGBAF& modulateAmbientColor, const VXMISC::CRGBAF& modulateDiffuseColor,
	                      float blendDistMax, TVegetableWater vegetWaterState, CVegetableUV8 dlmUV) const;

	// Version 1 (version 0 has no frequency factor, read as 1).
	void serial(VXMISC::IStream& f);

private:
	float _NormalZMin = 0.f;
	float _NormalZMax = 2.f;
	float _NormalZMiddle = 1.f;
	float _InvNormalZDelta = 1.f;
	TAngleMode _AngleMode = AngleFloor;
	CVegetableManager* _Manager = nullptr;
	CVegetableShape* _Shape = nullptr;

	void updateSlopeRule();
};

} // namespace VX3D

#endif
