// The plane-basis schemes (the orientation of face and mesh particles): blender, gradient,
// memory, operator, the spinner about an axis and the basis that follows each particle's speed,
// with their registration.
#ifndef VX3D_PS_PLANE_BASIS_MAKER_H
#define VX3D_PS_PLANE_BASIS_MAKER_H

#include <string>
#include <vector>

#include "vyx/3d/ps_attrib_maker_bin_op.h"
#include "vyx/3d/ps_attrib_maker_helper.h"
#include "vyx/3d/ps_attrib_maker_template.h"

namespace VX3D
{

// _NbSamples turns of a base frame about an axis, entry k turned by 2π k / _NbSamples; the
// table holds _NbSamples + 1 entries, the last a full turn.
class CSpinnerFunctor
{
public:
	// The most samples a record may ask for.
	static constexpr uint32 MaxSamples = 1u << 16;

	// Each change builds the table again (a zero count builds nothing).
	void setAxis(const CVector& axis);
	const CVector& getAxis() const { return _Axis; }
	void setNumSamples(uint32 nbSamples);
	uint32 getNumSamples() const { return _NbSamples; }
	const std::vector<CPlaneBasis>& getRotations() const { return _Rotations; }

	// Entry floor(float(_NbSamples × t)), held within the table; without a table, the unturned
	// frame of the axis.
	CPlaneBasis operator()(float t) const
	{
		if (_Rotations.empty())
			return CPlaneBasis(_Axis);
		const float at = float(_NbSamples) * t;
		const size_t last = _Rotations.size() - 1;
		return _Rotations[!(at > 0.f) ? 0 : at >= float(last) ? last : size_t(at)];
	}

	// Version 1: the axis and the sample count. A count above MaxSamples is refused, the functor
	// left as it was.
	void serial(VXMISC::IStream& f);

private:
	void updateSamples();

	std::vector<CPlaneBasis> _Rotations;
	uint32 _NbSamples = 0;
	CVector _Axis = CVector(0, 0, 1);
};

template <> struct CPSTypeText<CSpinnerFunctor>
{
	static std::string get() { return "class VX3D::CSpinnerFunctor"; }
};

class CPSPlaneBasisBlender : public CPSValueBlender<CPlaneBasis>
{
public:
	CPSPlaneBasisBlender(const CPlaneBasis& startBasis = CPlaneBasis(CVector(1, 0, 0)),
	                     const CPlaneBasis& endBasis = CPlaneBasis(CVector(0, 1, 0)), float nbCycles = 1.f)
	    : CPSValueBlender<CPlaneBasis>(nbCycles)
	{
		_F.setValues(startBasis, endBasis);
	}
	std::string getClassName() override { return "CPSPlaneBasisBlender"; }
	CPSAttribMakerBase* clone() const override { return new CPSPlaneBasisBlender(*this); }
};

class CPSPlaneBasisGradient : public CPSValueGradient<CPlaneBasis>
{
public:
	// The bases of the normals I and J, 16 stages.
	CPSPlaneBasisGradient();
	CPSPlaneBasisGradient(const CPlaneBasis* basisTab, uint32 nbValues, uint32 nbStages, float nbCycles = 1.f)
	    : CPSValueGradient<CPlaneBasis>(nbCycles)
	{
		_F.setValues(basisTab, nbValues, nbStages);
	}
	std::string getClassName() override { return "CPSPlaneBasisGradient"; }
	CPSAttribMakerBase* clone() const override { return new CPSPlaneBasisGradient(*this); }
};

class CPSPlaneBasisMemory : public CPSAttribMakerMemory<CPlaneBasis>
{
public:
	CPSPlaneBasisMemory() { _DefaultValue = CPlaneBasis(CVector(0, 0, 1)); }
	std::string getClassName() override { return "CPSPlaneBasisMemory"; }
	CPSAttribMakerBase* clone() const override { return new CPSPlaneBasisMemory(*this); }
};

class CPSPlaneBasisBinOp : public CPSAttribMakerBinOp<CPlaneBasis>
{
public:
	std::string getClassName() override { return "CPSPlaneBasisBinOp"; }
	CPSAttribMakerBase* clone() const override { return new CPSPlaneBasisBinOp(*this); }
};

class CPSBasisSpinner : public CPSAttribMakerT<CPlaneBasis, CSpinnerFunctor>
{
public:
	CPSBasisSpinner() : CPSAttribMakerT<CPlaneBasis, CSpinnerFunctor>(1.f) {}
	std::string getClassName() override { return "CPSBasisSpinner"; }
	CPSAttribMakerBase* clone() const override { return new CPSBasisSpinner(*this); }
};

// Each particle's basis from its own speed: faced along it, or lying in an axis plane with X
// along the projected speed. Only make applies the plane; make4, makeN and get face the speed.
class CPSPlaneBasisFollowSpeed : public CPSAttribMaker<CPlaneBasis>
{
public:
	// Any stored 32-bit value is a value of the type; those outside the four are refused by make.
	enum TProjectionPlane : sint32
	{
		NoProjection = 0,
		ProjectXY,
		ProjectXZ,
		ProjectYZ
	};

	CPSPlaneBasisFollowSpeed() : CPSAttribMaker<CPlaneBasis>(1.f) {}
	std::string getClassName() override { return "CPSPlaneBasisFollowSpeed"; }
	CPSAttribMakerBase* clone() const override { return new CPSPlaneBasisFollowSpeed(*this); }

	void setProjectionPlane(TProjectionPlane plane) { _ProjectionPlane = plane; }
	TProjectionPlane getProjectionPlane() const { return _ProjectionPlane; }

	CPlaneBasis get(const CPSEmitterState& state) override { return CPlaneBasis(state.Speed); }
	CPlaneBasis get(CPSLocated* loc, uint32 index) override;
	void* make(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, bool allowOwnData = false,
	           uint32 srcStep = (1 << 16), bool forceClamp = false) const override;
	void make4(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	           uint32 srcStep = (1 << 16)) const override;
	void makeN(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	           uint32 srcStep = (1 << 16)) const override;

	// Version 2: the projection plane (versions 0 and 1 have none: NoProjection).
	void serial(VXMISC::IStream& f) override;

	// The basis for one speed with a projection plane.
	static CPlaneBasis projected(const CVector& speed, TProjectionPlane plane);

private:
	template <class Basis>
	void fill(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	          uint32 srcStep, Basis basis) const;

	TProjectionPlane _ProjectionPlane = NoProjection;
};

// Registers "CPSPlaneBasisBlender", "CPSPlaneBasisGradient", "CPSPlaneBasisMemory",
// "CPSPlaneBasisBinOp", "CPSPlaneBasisFollowSpeed" and "CPSBasisSpinner", in that order.
void registerPlaneBasisMakers();

} // namespace VX3D

#endif
