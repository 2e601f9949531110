// The float schemes: blender, gradient, memory, operator and the curve through control points,
// with their registration.
#ifndef VX3D_PS_FLOAT_H
#define VX3D_PS_FLOAT_H

#include <string>
#include <vector>

#include "vyx/3d/ps_attrib_maker_bin_op.h"
#include "vyx/3d/ps_attrib_maker_helper.h"
#include "vyx/3d/ps_attrib_maker_template.h"

namespace VX3D
{

// A curve over [0, 1] through control points, linear or smooth (cubic Hermite) between them,
// constant before the first and after the last, sampled into _NumSamples + 1 entries.
class CPSFloatCurveFunctor
{
public:
	struct CCtrlPoint
	{
		CCtrlPoint() = default;
		CCtrlPoint(float date, float value) : Date(date), Value(value) { vxassert(Date >= 0 && Date <= 1); }
		bool operator<(const CCtrlPoint& o) const { return Date < o.Date; }
		void serial(VXMISC::IStream& f) { f.serial(Date, Value); }
		float Date = 0.f;
		float Value = 0.f;
	};

	// The most samples a record may ask for.
	static constexpr uint32 MaxSamples = 1u << 20;

	// Each change keeps the points sorted by date and samples the curve again.
	void addCtrlPoint(const CCtrlPoint& ctrlPoint);
	void setCtrlPoint(uint32 index, const CCtrlPoint& ctrlPoint);
	void removeCtrlPoint(uint32 index);
	uint32 getNumCtrlPoints() const { return uint32(_CtrlPoints.size()); }
	const CCtrlPoint& getCtrlPoint(uint32 index) const { return _CtrlPoints[index]; }
	void setNumSamples(uint32 numSamples);
	uint32 getNumSamples() const { return _NumSamples; }
	void setSmoothing(bool smoothing);
	bool getSmoothing() const { return _Smoothing; }

	// The curve itself at a date (clamped to [0, 1]); 0 without points.
	float getValue(float date) const;
	// The sampled curve: entry floor(float(date × _NumSamples)), held within the table.
	float operator()(float date) const
	{
		if (_SampleTab.empty())
			return 0.f;
		const float at = date * float(_NumSamples);
		const size_t last = _SampleTab.size() - 1;
		return _SampleTab[!(at > 0.f) ? 0 : at >= float(last) ? last : size_t(at)];
	}
	float getMinValue() const { return _MinValue; }
	float getMaxValue() const { return _MaxValue; }
	const std::vector<float>& getSampleTab() const { return _SampleTab; }

	// Version 1: the sample count, the smoothing flag and the points. A damaged record (more than
	// MaxSamples samples, a date outside [0, 1]) is refused and leaves the curve as it was.
	void serial(VXMISC::IStream& f);

private:
	float getTangent(uint32 i) const;
	void sortCtrlPoints();
	void updateSamples();

	std::vector<CCtrlPoint> _CtrlPoints;
	uint32 _NumSamples = 0;
	std::vector<float> _SampleTab;
	bool _Smoothing = true;
	float _MinValue = 0.f;
	float _MaxValue = 0.f;
};

template <> struct CPSTypeText<CPSFloatCurveFunctor>
{
	static std::string get() { return "class VX3D::CPSFloatCurveFunctor"; }
};

class CPSFloatBlender : public CPSValueBlender<float>
{
public:
	CPSFloatBlender(float startValue = 0.1f, float endValue = 1.f, float nbCycles = 1.f)
	    : CPSValueBlender<float>(nbCycles)
	{
		_F.setValues(startValue, endValue);
	}
	std::string getClassName() override { return "CPSFloatBlender"; }
	CPSAttribMakerBase* clone() const override { return new CPSFloatBlender(*this); }
};

class CPSFloatGradient : public CPSValueGradient<float>
{
public:
	CPSFloatGradient() : CPSValueGradient<float>(1.f) {}
	CPSFloatGradient(const float* valueTab, uint32 nbValues, uint32 nbStages, float nbCycles = 1.f)
	    : CPSValueGradient<float>(nbCycles)
	{
		_F.setValues(valueTab, nbValues, nbStages);
	}
	std::string getClassName() override { return "CPSFloatGradient"; }
	CPSAttribMakerBase* clone() const override { return new CPSFloatGradient(*this); }
};

class CPSFloatMemory : public CPSAttribMakerMemory<float>
{
public:
	CPSFloatMemory() { setDefaultValue(0.f); }
	std::string getClassName() override { return "CPSFloatMemory"; }
	CPSAttribMakerBase* clone() const override { return new CPSFloatMemory(*this); }
};

class CPSFloatBinOp : public CPSAttribMakerBinOp<float>
{
public:
	std::string getClassName() override { return "CPSFloatBinOp"; }
	CPSAttribMakerBase* clone() const override { return new CPSFloatBinOp(*this); }
};

class CPSFloatCurve : public CPSAttribMakerT<float, CPSFloatCurveFunctor>
{
public:
	CPSFloatCurve() : CPSAttribMakerT<float, CPSFloatCurveFunctor>(1.f) {}
	std::string getClassName() override { return "CPSFloatCurve"; }
	CPSAttribMakerBase* clone() const override { return new CPSFloatCurve(*this); }
	float getMinValue() const override { return _F.getMinValue(); }
	float getMaxValue() const override { return _F.getMaxValue(); }
};

// Registers "CPSFloatBlender", "CPSFloatGradient", "CPSFloatMemory", "CPSFloatBinOp" and
// "CPSFloatCurve", in that order; a second run throws ERegisteredClass at the first.
void registerFloatSchemes();

} // namespace VX3D

#endif
