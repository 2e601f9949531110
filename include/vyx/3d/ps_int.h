// The integer schemes, signed (sint32) and unsigned (uint32): blender, memory, operator and
// gradient of each, with their registration.
#ifndef VX3D_PS_INT_H
#define VX3D_PS_INT_H

#include <string>

#include "vyx/3d/ps_attrib_maker_bin_op.h"
#include "vyx/3d/ps_attrib_maker_helper.h"
#include "vyx/3d/ps_attrib_maker_template.h"

namespace VX3D
{

namespace PSIntDetail
{
// The names of one value type's four classes.
template <class T> struct CNames;
// CNames has a body for sint32 and uint32 alone, so getClassName of the templates below compiles
// for these two types and no other.
template <> struct CNames<sint32>
{
	static constexpr const char* Blender = "CPSIntBlender";
	static constexpr const char* Memory = "CPSIntMemory";
	static constexpr const char* BinOp = "CPSIntBinOp";
	static constexpr const char* Gradient = "CPSIntGradient";
};
template <> struct CNames<uint32>
{
	static constexpr const char* Blender = "CPSUIntBlender";
	static constexpr const char* Memory = "CPSUIntMemory";
	static constexpr const char* BinOp = "CPSUIntBinOp";
	static constexpr const char* Gradient = "CPSUIntGradient";
};

template <class T> class CBlender : public CPSValueBlender<T>
{
public:
	// With no arguments this blends from 0 to 10 over one cycle; the cycle count goes to the base,
	// the two end values to the functor.
	CBlender(T startValue = 0, T endValue = 10, float nbCycles = 1.f) : CPSValueBlender<T>(nbCycles)
	{
		// The base depends on T, so _F is found only through this->; the bare name would not
		// compile.
		this->_F.setValues(startValue, endValue);
	}
	std::string getClassName() override { return CNames<T>::Blender; }
	// Inside the template CBlender means CBlender<T>, so the heap copy keeps its value type and
	// its class name.
	CPSAttribMakerBase* clone() const override { return new CBlender(*this); }
};

template <class T> class CMemory : public CPSAttribMakerMemory<T>
{
public:
	CMemory() { this->setDefaultValue(0); }
	std::string getClassName() override { return CNames<T>::Memory; }
	CPSAttribMakerBase* clone() const override { return new CMemory(*this); }
};

// Adds no state to the operator base, so the implicit constructors are enough and clone copies
// just what the base holds.
template <class T> class CBinOp : public CPSAttribMakerBinOp<T>
{
public:
	std::string getClassName() override { return CNames<T>::BinOp; }
	CPSAttribMakerBase* clone() const override { return new CBinOp(*this); }
};

template <class T> class CGradient : public CPSValueGradient<T>
{
public:
	// The keys 0 and 10.
	static const T DefaultGradient[2];
	// valueTab and nbValues go together: the default count of 2 fits DefaultGradient, so a caller
	// with a table of five keys must pass 5 as well, and a one-key table must not rely on the
	// default.
	CGradient(const T* valueTab = DefaultGradient, uint32 nbValues = 2, uint32 nbStages = 10, float nbCycles = 1.f)
	    : CPSValueGradient<T>(nbCycles)
	{
		this->_F.setValues(valueTab, nbValues, nbStages);
	}
	std::string getClassName() override { return CNames<T>::Gradient; }
	CPSAttribMakerBase* clone() const override { return new CGradient(*this); }
};
// One array per value type, initialised from constants, so a gradient built during static
// initialisation already reads 0 and 10.
template <class T> inline const T CGradient<T>::DefaultGradient[2] = {0, 10};
} // namespace PSIntDetail

using CPSIntBlender = PSIntDetail::CBlender<sint32>;
using CPSIntMemory = PSIntDetail::CMemory<sint32>;
using CPSIntBinOp = PSIntDetail::CBinOp<sint32>;
using CPSIntGradient = PSIntDetail::CGradient<sint32>;
using CPSUIntBlender = PSIntDetail::CBlender<uint32>;
using CPSUIntMemory = PSIntDetail::CMemory<uint32>;
using CPSUIntBinOp = PSIntDetail::CBinOp<uint32>;
using CPSUIntGradient = PSIntDetail::CGradient<uint32>;

// Registers "CPSIntBlender", "CPSIntMemory", "CPSIntBinOp", "CPSIntGradient", then the same four
// of "CPSUInt"; a second run throws ERegisteredClass at the first.
void registerIntSchemes();

} // namespace VX3D

#endif
