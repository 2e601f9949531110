/*
 * Decides how many plants of one kind grow on a tile, where they stand and how each one is turned,
 * scaled, coloured and bent. The generateGroup methods turn density, slope and noise into a list
 * of positions, and generateInstance hands one plant at a time to the manager. The draws come from
 * noise evaluated at the position, not from a running random generator. registerToManager has to
 * run first, also after loading, as the stream holds neither manager nor shape.
 */
#include "vyx/3d/vegetable.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/vegetable_manager.h"
#include "vyx/3d/vegetable_sort_block.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

constexpr float PosStepX = 0.513f;
constexpr float PosStepY = 0.267f;

// Draws the few instances of a sparse tile towards its middle.
float smoothTowardsMiddle(float v)
{
	// Leaves 0, 0.5 and 1 in place and pulls the rest inwards: 0.25 gives 0.5 - 0.15625 = 0.34375.
	return 2.f * v - (3.f * v * v - 2.f * v * v * v);
}

CRGBAF mul(const CRGBAF& a, const CRGBAF& b)
{
	return CRGBAF(a.R * b.R, a.G * b.G, a.B * b.B, a.A * b.A);
}

} // namespace

const CNoiseValue CVegetable::PlacementNoise(0.f, 1.f, 7.68f);

CVegetable::CVegetable() = default;

void CVegetable::setAngleFloor(float normalZMin)
{
	_AngleMode = AngleFloor;
	_NormalZMin = normalZMin;
	// Mirrors the limit around 1 so that flat ground gets the full density: a floor of 0.5 gives a
	// maximum of 1.5, a middle of 1 and a factor that falls to 0 at 0.5.
	_NormalZMax = (1.f - normalZMin) + 1.f;
	updateSlopeRule();
}

void CVegetable::setAngleCeiling(float normalZMax)
{
	_AngleMode = AngleCeiling;
	_NormalZMax = normalZMax;
	// The same mirror around -1: a ceiling of -0.5 gives a minimum of -1.5.
	_NormalZMin = -1.f - (normalZMax + 1.f);
	updateSlopeRule();
}

void CVegetable::setAngleWall(float normalZMin, float normalZMax)
{
	_AngleMode = AngleWall;
	_NormalZMin = normalZMin;
	_NormalZMax = normalZMax;
	updateSlopeRule();
}

void CVegetable::updateSlopeRule()
{
	_NormalZMiddle = (_NormalZMin + _NormalZMax) / 2.f;
	const float d = _NormalZMax - _NormalZMiddle;
	// An empty range gets 0, which makes slopeFactor return 1 for every finite normal instead of
	// dividing by zero.
	_InvNormalZDelta = d != 0.f ? 1.f / d : 0.f;
}

float CVegetable::slopeFactor(const CVector& n) const
{
	const float x = (n.z - _NormalZMiddle) * _InvNormalZDelta;
	return std::max(0.f, 1.f - x * x);
}

void CVegetable::registerToManager(CVegetableManager* manager)
{
	vxassert(manager);
	_Manager = manager;
	_Shape = manager ? manager->getVegetableShape(ShapeName) : nullptr;
}

void CVegetable::generateGroupEx(float nbInst, const CVector& posInWorld, const CVector& surfaceNormal,
                                 uint32 vegetSeed, std::vector<CVector2f>& instances) const
{
	vxassert(_Manager);
	float n = nbInst * slopeFactor(surfaceNormal) * (_Manager ? _Manager->getGlobalDensity() : 1.f);
	if (!std::isfinite(n))
	{
		vxwarning("CVegetable '%s': density is not a number, no instance", ShapeName.c_str());
		n = 0.f;
	}
	else if (n > MaxInstancesPerGroup)
	{
		vxwarning("CVegetable '%s': %g instances asked on one tile, cut to %g", ShapeName.c_str(), double(n),
		          double(MaxInstancesPerGroup));
		n = MaxInstancesPerGroup;
	}
	// The noise decides whether the fraction becomes a plant: n = 2.3 with noise 0.8 gives
	// floor(3.092) = 3, with noise 0.5 floor(2.795) = 2.
	const float count = std::floor(n + 0.99f * PlacementNoise.evalRandom(posInWorld));
	uint32 num = count > 0.f ? uint32(count) : 0u;
	const uint32 shapeVerts = _Shape ? _Shape->VB.getNumVertices() : 0;
	// Divides the limit rather than multiplying the counts, which could overflow 32 bits.
	if (shapeVerts > 0 && num > MaxVerticesPerGroup / shapeVerts)
	{
		vxwarning("CVegetable '%s': %u instances of %u vertices on one tile, cut to %u", ShapeName.c_str(), num,
		          shapeVerts, MaxVerticesPerGroup / shapeVerts);
		num = MaxVerticesPerGroup / shapeVerts;
	}
	// A blended shape's instances are sorted per tile, in 16-bit numbers.
	const uint32 shapeTris = _Shape && _Shape->AlphaBlend ? _Shape->getNumIndices() / 3 : 0;
	if (shapeTris > 0 && num > CVegetableSortBlock::MaxTriangles / shapeTris)
	{
		vxwarning("CVegetable '%s': %u instances of %u blended triangles on one tile, cut to %u (a tile sorts at "
		          "most %u)",
		          ShapeName.c_str(), num, shapeTris, CVegetableSortBlock::MaxTriangles / shapeTris,
		          CVegetableSortBlock::MaxTriangles);
		num = CVegetableSortBlock::MaxTriangles / shapeTris;
	}
	instances.resize(num);
	CVector p = posInWorld;
	// Different seeds read the noise at different heights; with the same seed, vegetables on one
	// tile would draw the same spots.
	p.z += float(vegetSeed) * 0.723f;
	for (uint32 i = 0; i < num; ++i)
	{
		const float x = PlacementNoise.evalRandom(p);
		// The noise position moves in x after the first draw and in y after the second, so
		// changing this order changes where the plants stand.
		p.x += PosStepX;
		const float y = PlacementNoise.evalRandom(p);
		p.y += PosStepY;
		instances[i] = CVector2f(x, y);
	}
}

void CVegetable::generateGroupFromCenter(const CVector& posInWorld, const CVector& surfaceNormal, float area,
                                         uint32 vegetSeed, std::vector<CVector2f>& instances) const
{
	float d = Density.eval(posInWorld);
	// A negative MaxDensity means no limit.
	if (MaxDensity >= 0.f)
		d = std::min(d, MaxDensity);
	generateGroupEx(area * d, posInWorld, surfaceNormal, vegetSeed, instances);
}

void CVegetable::generateGroupFromEdges(const CVector& posInWorld, const CVector posInWorldBorder[4],
                                        const CVector& surfaceNormal, float area, uint32 vegetSeed,
                                        std::vector<CVector2f>& instances) const
{
	float c[4];
	for (int i = 0; i < 4; ++i)
	{
		c[i] = Density.eval(posInWorldBorder[i]) * area;
		if (MaxDensity >= 0.f)
			c[i] = std::min(c[i], area * MaxDensity);
		c[i] = std::max(c[i], 0.f);
	}
	const float edgeX = (c[0] + c[1]) / 2.f;
	const float edgeY = (c[2] + c[3]) / 2.f;
	generateGroupEx((edgeX + edgeY) / 2.f, posInWorld, surfaceNormal, vegetSeed, instances);

	// Positions on the thin side of the tile move to the thick side.
	auto mirror = [](float v, float edge, float c0, float c1, float r)
	{
		// Also keeps a zero edge out of the division below.
		if (edge <= 1.f)
			return smoothTowardsMiddle(smoothTowardsMiddle(v));
		// Interpolates the count between the two borders: c0 = 2, c1 = 6 and v = 0.25 give 3
		// against an edge of 4, so v moves to 0.75 when r is below 0.25.
		const float dv = (1.f - v) * c0 + v * c1;
		if (dv < edge && dv / edge + r < 1.f)
			return 1.f - v;
		return v;
	};
	for (CVector2f& inst : instances)
	{
		const CVector r3(12.25f * inst.x, 12.25f * inst.y, 0.f);
		const float r = PlacementNoise.evalRandom(r3);
		inst.x = mirror(inst.x, edgeX, c[0], c[1], r);
		inst.y = mirror(inst.y, edgeY, c[2], c[3], r);
	}
}

void CVegetable::reserveIgAddInstances(CVegetableInstanceGroupReserve& reserve, TVegetableWater vegetWaterState,
                                       uint32 numInstances) const
{
	vxassert(_Manager);
	if (_Manager && _Shape)
		_Manager->reserveIgAddInstances(reserve, _Shape, vegetWaterState, numInstances);
}

void CVegetable::generateInstance(CVegetableInstanceGroup* ig, const CMatrix& posInWorld,
                                  const CRGBAF& modulateAmbientColor, const CRGBAF& modulateDiffuseColor,
                                  float blendDistMax, TVegetableWater vegetWaterState, CVegetableUV8 dlmUV) const
{
	vxassert(_Manager);
	if (!_Manager)
		return;
	const CVector pos = posInWorld.getPos();

	CMatrix rot;
	rot.setRotFromEuler(CVector(RotateX.eval(pos), RotateY.eval(pos), RotateZ.eval(pos)), CMatrix::ZXY);
	// Four zeros mean no scaling at all, not a plant shrunk to nothing.
	if (ScaleXY.AbsValue != 0.f || ScaleXY.RandValue != 0.f || ScaleZ.AbsValue != 0.f || ScaleZ.RandValue != 0.f)
	{
		const float s = ScaleXY.eval(pos);
		rot.scaleByVector(CVector(s, s, ScaleZ.eval(pos)));
	}
	CMatrix m;
	m.setMulMatrix(posInWorld, rot);

	CRGBAF color(1.f, 1.f, 1.f, 1.f);
	ColorNoise.eval(pos, color);
	CRGBAF ambient = color, diffuse = color;
	// Unlit shapes ignore the ambient and diffuse modulation and keep the noise colour.
	if (_Shape && _Shape->Lighted)
	{
		ambient = mul(modulateAmbientColor, color);
		diffuse = mul(modulateDiffuseColor, color);
	}
	const float bendFactor = BendFactor.eval(pos);
	const float bendPhase = BendPhase.eval(pos);
	if (_Shape)
		_Manager->addInstance(ig, _Shape, m, ambient, diffuse, bendFactor, bendPhase, BendFrequencyFactor, blendDistMax,
		                      vegetWaterState, dlmUV);
}

void CVegetable::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	f.serial(ShapeName);
	Density.serial(f);
	f.serial(MaxDensity);
	f.serial(_NormalZMin);
	f.serial(_NormalZMax);
	f.serial(_NormalZMiddle);
	f.serial(_InvNormalZDelta);
	sint32 mode = _AngleMode;
	f.serial(mode);
	if (f.isReading())
	{
		// Checked before the cast, so that _AngleMode holds a known mode.
		if (mode < 0 || mode >= AngleModeCount)
			throw EInvalidDataStream(f, "CVegetable: bad angle mode");
		_AngleMode = TAngleMode(mode);
	}
	ScaleXY.serial(f);
	ScaleZ.serial(f);
	RotateX.serial(f);
	RotateY.serial(f);
	RotateZ.serial(f);
	BendFactor.serial(f);
	BendPhase.serial(f);
	ColorNoise.serial(f);
	f.serial(DistType);
	// Version 0 streams carry no frequency factor, so reading one sets 1.
	if (ver >= 1)
		f.serial(BendFrequencyFactor);
	else if (f.isReading())
		BendFrequencyFactor = 1.f;
}

} // namespace VX3D
