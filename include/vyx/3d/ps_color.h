// The colour schemes: exact and sampled blenders, gradient, memory and operator, with their
// registration. Each keeps its colours in the driver's vertex colour order (setColorType), takes
// and gives colours in R, G, B, A order, and is written in that order, left in colour type 0.
#ifndef VX3D_PS_COLOR_H
#define VX3D_PS_COLOR_H

#include <string>

#include "vyx/3d/ps_attrib_maker_bin_op.h"
#include "vyx/3d/ps_attrib_maker_helper.h"
#include "vyx/3d/ps_attrib_maker_template.h"

namespace VX3D
{

class CPSColorBlenderExact : public CPSAttribMakerRGBA<CPSValueBlendFuncRGBA>
{
public:
	CPSColorBlenderExact(CRGBA startColor = CRGBA(255, 255, 255, 255), CRGBA endColor = CRGBA(0, 0, 0, 255),
	                     float nbCycles = 1.f)
	    : CPSAttribMakerRGBA<CPSValueBlendFuncRGBA>(nbCycles)
	{
		_F.setValues(startColor, endColor);
	}
	std::string getClassName() override { return "CPSColorBlenderExact"; }
	CPSAttribMakerBase* clone() const override { return new CPSColorBlenderExact(*this); }
};

class CPSColorBlender : public CPSAttribMakerRGBA<CPSValueBlendSampleFuncRGBA>
{
public:
	CPSColorBlender(CRGBA startColor = CRGBA(255, 255, 255, 255), CRGBA endColor = CRGBA(0, 0, 0, 255),
	                float nbCycles = 1.f)
	    : CPSAttribMakerRGBA<CPSValueBlendSampleFuncRGBA>(nbCycles)
	{
		_F.setValues(startColor, endColor);
	}
	std::string getClassName() override { return "CPSColorBlender"; }
	CPSAttribMakerBase* clone() const override { return new CPSColorBlender(*this); }
};

class CPSColorGradient : public CPSAttribMakerRGBA<CPSValueGradientFuncRGBA>
{
public:
	CPSColorGradient() : CPSAttribMakerRGBA<CPSValueGradientFuncRGBA>(1.f) {}
	CPSColorGradient(const CRGBA* colorTab, uint32 nbValues, uint32 nbStages, float nbCycles = 1.f)
	    : CPSAttribMakerRGBA<CPSValueGradientFuncRGBA>(nbCycles)
	{
		_F.setValues(colorTab, nbValues, nbStages);
	}
	std::string getClassName() override { return "CPSColorGradient"; }
	CPSAttribMakerBase* clone() const override { return new CPSColorGradient(*this); }
};

class CPSColorMemory : public CPSAttribMakerMemory<CRGBA>
{
public:
	CPSColorMemory() { _DefaultValue = CRGBA(255, 255, 255, 255); }
	std::string getClassName() override { return "CPSColorMemory"; }
	CPSAttribMakerBase* clone() const override { return new CPSColorMemory(*this); }

	// Converts the stored colours once per change of type; the source scheme is told every time.
	void setColorType(CVertexBuffer::TVertexColorFormat format) override;
	uint32 getColorType() const { return _ColorType; }
	void setDefaultValue(const CRGBA& value) override { _DefaultValue = toType(value); }
	CRGBA getDefaultValue() const override { return toType(_DefaultValue); }
	void serial(VXMISC::IStream& f) override;

private:
	CRGBA toType(CRGBA c) const { return _ColorType ? psSwapRB(c) : c; }
	uint32 _ColorType = 0;
};

class CPSColorBinOp : public CPSAttribMakerBinOp<CRGBA>
{
public:
	std::string getClassName() override { return "CPSColorBinOp"; }
	CPSAttribMakerBase* clone() const override { return new CPSColorBinOp(*this); }
	// Passed on to each argument present.
	void setColorType(CVertexBuffer::TVertexColorFormat format) override;
	void serial(VXMISC::IStream& f) override;
};

// Registers "CPSColorBlender", "CPSColorMemory", "CPSColorBinOp", "CPSColorBlenderExact" and
// "CPSColorGradient", in that order.
void registerColorMakers();

} // namespace VX3D

#endif
