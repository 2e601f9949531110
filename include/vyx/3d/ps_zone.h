// CPSZone: the base of the collision zones of its targets, and the five zone shapes. Every
// particle of a zone's owner is one shape; the zone finds the particles of its targets whose move
// over a step enters a shape and records the nearest crossing with the corrected position and
// the reflected speed.
#ifndef VX3D_PS_ZONE_H
#define VX3D_PS_ZONE_H

#include "vyx/3d/ps_located.h"
#include "vyx/3d/ps_mover.h"
#include "vyx/3d/ps_plane_basis.h"

namespace VX3D
{

class CPSZone : public CPSTargetLocatedBindable
{
public:
	// What happens to a particle that hits the zone.
	enum TCollisionBehaviour
	{
		bounce = 0,
		destroy = 1
	};

	CPSZone() = default;

	uint32 getType() const override { return PSBindableZone; }
	uint32 getPriority() const override { return PSZonePriority; }
	// Version 1: the target record, the behaviour, the bounce factor.
	void serial(VXMISC::IStream& f) override;
	void attachTarget(CPSLocated* ptr) override;
	void releaseTargetRsc(CPSLocated* target) override;
	// Draws the shapes on the tool pass.
	void step(TPSProcessPass pass) override;
	void newElement(const CPSEmitterState& /* info */) override {}
	void deleteElement(uint32 /* index */) override {}
	void resize(uint32 /* size */) override {}

	virtual void show() {}
	// For every particle from startIndex whose segment crosses the zone, merges a collision record
	// into the located's table, the nearest winning.
	virtual void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                               const CVector* posAfter) = 0;

	void setCollisionBehaviour(TCollisionBehaviour behaviour) { _CollisionBehaviour = behaviour; }
	TCollisionBehaviour getCollisionBehaviour() const { return _CollisionBehaviour; }
	// Scales the reflected speed: 1 keeps it, 0 stops the particle.
	void setBounceFactor(float factor) { _BounceFactor = factor; }
	float getBounceFactor() const { return _BounceFactor; }

	// Distance kept between a corrected position and the surface; flat shapes accept half of it
	// on either side.
	static constexpr float CollisionEpsilon = 0.01f;

protected:
	// The editor colour of instance index: red when edited, grey otherwise.
	CRGBA getToolColor(uint32 index) const;
	// Merges one collision of particle index.
	void record(uint32 index, float dist, const CVector& newPos, const CVector& newSpeed);
	// Throws when a table read does not hold one entry per owner particle.
	void checkTableSize(VXMISC::IStream& f, uint32 size) const;

	float _BounceFactor = 1.f;
	TCollisionBehaviour _CollisionBehaviour = bounce;
};

// An infinite one-sided plane through each instance; particles crossing it from the normal's side
// bounce.
class CPSZonePlane : public CPSZone, public IPSMover
{
public:
	std::string getClassName() override { return "CPSZonePlane"; }
	void serial(VXMISC::IStream& f) override;
	void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                       const CVector* posAfter) override;
	void show() override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	bool onlyStoresNormal() const override { return true; }
	CVector getNormal(uint32 index) override;
	void setNormal(uint32 index, CVector n) override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

protected:
	CPSAttrib<CVector> _Normal;
};

class CPSZoneSphere : public CPSZone, public IPSMover
{
public:
	CPSZoneSphere();
	std::string getClassName() override { return "CPSZoneSphere"; }
	void serial(VXMISC::IStream& f) override;
	void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                       const CVector* posAfter) override;
	void show() override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	bool supportsUniformScaling() const override { return true; }
	using IPSMover::setScale;
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

	const CPSAttrib<CRadiusPair>& getRadius() const { return _Radius; }

protected:
	CPSAttrib<CRadiusPair> _Radius;
};

class CPSZoneDisc : public CPSZone, public IPSMover
{
public:
	CPSZoneDisc();
	std::string getClassName() override { return "CPSZoneDisc"; }
	void serial(VXMISC::IStream& f) override;
	void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                       const CVector* posAfter) override;
	void show() override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	bool supportsUniformScaling() const override { return true; }
	using IPSMover::setScale;
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	bool onlyStoresNormal() const override { return true; }
	CVector getNormal(uint32 index) override;
	void setNormal(uint32 index, CVector n) override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

	const CPSAttrib<CVector>& getNormals() const { return _Normal; }
	const CPSAttrib<CRadiusPair>& getRadius() const { return _Radius; }

protected:
	CPSAttrib<CVector> _Normal;
	CPSAttrib<CRadiusPair> _Radius;
};

// An elliptic cylinder with caps: semi-axes along the basis's X and Y, half-height along X ^ Y.
class CPSZoneCylinder : public CPSZone, public IPSMover
{
public:
	CPSZoneCylinder();
	std::string getClassName() override { return "CPSZoneCylinder"; }
	void serial(VXMISC::IStream& f) override;
	void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                       const CVector* posAfter) override;
	void show() override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	bool supportsUniformScaling() const override { return true; }
	bool supportsNonUniformScaling() const override { return true; }
	void setScale(uint32 index, const CVector& scale) override;
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

protected:
	CPSAttrib<CPlaneBasis> _Basis;
	CPSAttrib<CVector> _Dim;
};

// A rectangle of half-extents width along the basis's X and height along its Y.
class CPSZoneRectangle : public CPSZone, public IPSMover
{
public:
	CPSZoneRectangle();
	std::string getClassName() override { return "CPSZoneRectangle"; }
	void serial(VXMISC::IStream& f) override;
	void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                       const CVector* posAfter) override;
	void show() override;
	void newElement(const CPSEmitterState& info) override;
	void deleteElement(uint32 index) override;
	void resize(uint32 size) override;

	bool supportsUniformScaling() const override { return true; }
	bool supportsNonUniformScaling() const override { return true; }
	void setScale(uint32 index, const CVector& scale) override;
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

protected:
	CPSAttrib<CPlaneBasis> _Basis;
	CPSAttrib<float> _Width;
	CPSAttrib<float> _Height;
};

} // namespace VX3D

#endif
