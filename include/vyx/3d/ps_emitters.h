// The concrete emitters: omni-directional, directional, radial, conic, rectangle and spherical,
// and CPSModulatedEmitter, the emission strength they share (a constant or a scheme).
#ifndef VX3D_PS_EMITTERS_H
#define VX3D_PS_EMITTERS_H

#include "vyx/3d/ps_direction.h"
#include "vyx/3d/ps_emitter.h"
#include "vyx/3d/ps_mover.h"
#include "vyx/3d/ps_plane_basis.h"

namespace VX3D
{

// Supplies the starting position and speed of each emitted particle: every emitter here implements
// emit, which receives an instance index and a source point and writes both results. The strength
// is kept apart in a mixin, since it does not depend on the emission shape. CPSEmitter announces
// new instances, removals and capacity changes through its own-element hooks, and the emitters
// pass these on so that per-instance values stay in step with the owner's particles. The rectangle
// and the sphere also hold their geometry per instance, reachable through the mover interface.
class CPSModulatedEmitter
{
public:
	CPSModulatedEmitter() = default;
	// The class owns its scheme through a raw pointer, so a member-wise copy would leave two
	// objects owning one scheme. Deleting the copy here also makes every emitter derived from it
	// non-copyable.
	CPSModulatedEmitter(const CPSModulatedEmitter&) = delete;
	CPSModulatedEmitter& operator=(const CPSModulatedEmitter&) = delete;
	virtual ~CPSModulatedEmitter();
	// The mixin is not a bindable and has no owner of its own, so each emitter answers with its
	// _Owner.
	virtual CPSLocated* getModulatedOwner() = 0;

	void setEmissionStrength(float strength);
	float getEmissionStrength() const { return _EmissionStrength; }
	// Takes ownership of the scheme.
	void setEmissionStrengthScheme(CPSAttribMaker<float>* scheme);
	// Lends the pointer: ownership stays with the emitter, and the result is null while the
	// constant is in use.
	CPSAttribMaker<float>* getEmissionStrengthScheme() { return _EmissionStrengthScheme; }
	const CPSAttribMaker<float>* getEmissionStrengthScheme() const { return _EmissionStrengthScheme; }
	bool useEmissionStrengthScheme() const { return _EmissionStrengthScheme != nullptr; }

	// The strength, a constant or a scheme (no version of its own).
	void serialEmissionStrength(VXMISC::IStream& f);

protected:
	// The strength of instance index.
	float getStrength(uint32 index);
	// The three methods below are the targets of the emitter's own-element hooks; an emitter that
	// left one unforwarded would let a scheme's values drift from the instances.
	void newStrengthElement(const CPSEmitterState& info);
	void deleteStrengthElement(uint32 index);
	void resizeStrength(uint32 capacity);

	float _EmissionStrength = 1.f;
	// Null selects the constant; no separate flag records the choice.
	CPSAttribMaker<float>* _EmissionStrengthScheme = nullptr;
};

// Fires in random directions.
class CPSEmitterOmni : public CPSEmitter, public CPSModulatedEmitter
{
public:
	CPSEmitterOmni();
	std::string getClassName() override { return "CPSEmitterOmni"; }
	void serial(VXMISC::IStream& f) override;
	void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) override;
	CPSLocated* getModulatedOwner() override { return _Owner; }

protected:
	void newOwnElement(const CPSEmitterState& info) override { newStrengthElement(info); }
	void deleteOwnElement(uint32 index) override { deleteStrengthElement(index); }
	TCapacityName capacityName() const override { return TCapacityName::Capacity; }
	void resizeOwn(uint32 size) override { resizeStrength(size); }
};

// Fires along its direction (not normalised) times the strength.
class CPSEmitterDirectionnal : public CPSEmitter, public CPSModulatedEmitter, public CPSDirection
{
public:
	CPSEmitterDirectionnal();
	std::string getClassName() override { return "CPSEmitterDirectionnal"; }
	void serial(VXMISC::IStream& f) override;
	void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) override;
	CPSLocated* getModulatedOwner() override { return _Owner; }
	// Stored as given, so the length is kept: (0, 0, 2) reads back as (0, 0, 2).
	void setDirection(const CVector& dir) override { _Dir = dir; }
	CVector getDirection() const override { return _Dir; }

protected:
	void newOwnElement(const CPSEmitterState& info) override { newStrengthElement(info); }
	void deleteOwnElement(uint32 index) override { deleteStrengthElement(index); }
	TCapacityName capacityName() const override { return TCapacityName::Capacity; }
	void resizeOwn(uint32 size) override { resizeStrength(size); }

	CVector _Dir = CVector(0, 0, 1);
};

// Fires in the plane perpendicular to its (unit) direction.
class CPSRadialEmitter : public CPSEmitterDirectionnal
{
public:
	// The inherited setDirection does not normalise, so a unit length has to come from the caller.
	CPSRadialEmitter();
	std::string getClassName() override { return "CPSRadialEmitter"; }
	void serial(VXMISC::IStream& f) override;
	void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) override;
};

// Fires inside a cone around its direction; the tangent of the half-angle is the radius.
class CPSEmitterConic : public CPSEmitterDirectionnal
{
public:
	CPSEmitterConic();
	std::string getClassName() override { return "CPSEmitterConic"; }
	void serial(VXMISC::IStream& f) override;
	void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) override;
	void setDirection(const CVector& dir) override { _Dir = dir; }
	void setRadius(float r) { _Radius = r; }
	float getRadius() const { return _Radius; }

protected:
	// A radius of 1 is a tangent of 1, hence a half-angle of 45 degrees.
	float _Radius = 1.f;
};

// Fires from a random point of each instance's rectangle, with a direction in the rectangle's
// own frame (X, Y, X ^ Y).
class CPSEmitterRectangle : public CPSEmitter, public CPSModulatedEmitter, public IPSMover, public CPSDirection
{
public:
	CPSEmitterRectangle();
	std::string getClassName() override { return "CPSEmitterRectangle"; }
	void serial(VXMISC::IStream& f) override;
	void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) override;
	CPSLocated* getModulatedOwner() override { return _Owner; }
	void showTool() override;
	void setDirection(const CVector& dir) override { _Dir = dir; }
	CVector getDirection() const override { return _Dir; }

	bool supportsUniformScaling() const override { return true; }
	// Possible because width and height are held separately for each instance.
	bool supportsNonUniformScaling() const override { return true; }
	void setScale(uint32 index, const CVector& s) override;
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	// Returned by value, as the class stores a basis and two sizes rather than a matrix.
	CMatrix getMatrix(uint32 index) const override;

	const CPSAttrib<CPlaneBasis>& getBasis() const { return _Basis; }
	const CPSAttrib<float>& getWidth() const { return _Width; }
	const CPSAttrib<float>& getHeight() const { return _Height; }

protected:
	void newOwnElement(const CPSEmitterState& info) override;
	// The basis, width and height share one index, so a removal must treat all three alike or
	// later lookups would mix instances.
	void deleteOwnElement(uint32 index) override;
	void resizeOwn(uint32 size) override;

	CPSAttrib<CPlaneBasis> _Basis;
	CPSAttrib<float> _Width;
	CPSAttrib<float> _Height;
	// Expressed in the rectangle's frame: with X = (1, 0, 0) and Y = (0, 1, 0), X ^ Y is (0, 0,
	// 1), so the default points against that normal.
	CVector _Dir = CVector(0, 0, -1);
};

// Fires from a random point of each instance's sphere, straight outwards.
class CPSSphericalEmitter : public CPSEmitter, public CPSModulatedEmitter, public IPSMover
{
public:
	CPSSphericalEmitter();
	std::string getClassName() override { return "CPSSphericalEmitter"; }
	void serial(VXMISC::IStream& f) override;
	void emit(const CVector& srcPos, uint32 index, CVector& pos, CVector& speed) override;
	CPSLocated* getModulatedOwner() override { return _Owner; }
	void showTool() override;

	bool supportsUniformScaling() const override { return true; }
	using IPSMover::setScale;
	// Declaring this overload alone would hide the mover's vector version, which is why the using
	// declaration precedes it.
	void setScale(uint32 index, float scale) override;
	CVector getScale(uint32 index) const override;
	void setMatrix(uint32 index, const CMatrix& m) override;
	CMatrix getMatrix(uint32 index) const override;

	const CPSAttrib<float>& getRadius() const { return _Radius; }

protected:
	void newOwnElement(const CPSEmitterState& info) override;
	void deleteOwnElement(uint32 index) override;
	void resizeOwn(uint32 size) override;

	// One float per instance, which leaves room for a uniform scale only.
	CPSAttrib<float> _Radius;
};

} // namespace VX3D

#endif
