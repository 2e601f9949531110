// The value functors of the schemes: blending between two values (exact, or through 64 colour
// samples), and gradients pre-sampled into a table between evenly spread keys. Each answers
// `T operator()(float x) const` for x in [0, 1], which CPSAttribMakerT calls per particle.
#ifndef VX3D_PS_ATTRIB_MAKER_TEMPLATE_H
#define VX3D_PS_ATTRIB_MAKER_TEMPLATE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vyx/3d/ps_attrib_maker_helper.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

// start × (1 − a) + end × a; numbers in double precision with one rounding (integers truncate
// toward zero), colours by the factor trunc(a × 255), plane bases rebuilt from the blended normals.
inline float blendValues(float a, float b, float alpha)
{
	const double t = alpha;
	return float(double(a) * (1.0 - t) + double(b) * t);
}
inline sint32 blendValues(sint32 a, sint32 b, float alpha)
{
	const double t = alpha;
	const double v = double(a) * (1.0 - t) + double(b) * t;
	// Saturated, and a NaN blend gives 0: no conversion outside the integer's range.
	return std::isnan(v) ? 0 : sint32(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
inline uint32 blendValues(uint32 a, uint32 b, float alpha)
{
	const double t = alpha;
	const double v = double(a) * (1.0 - t) + double(b) * t;
	// Through a 64-bit integer, keeping the low 32 bits; a NaN blend gives 0.
	return std::isnan(v) ? 0u : uint32(int64_t(std::clamp(std::trunc(v), -9.2e18, 9.2e18)));
}
inline CRGBA blendValues(CRGBA a, CRGBA b, float alpha)
{
	const float f = alpha * 255.f;
	CRGBA r;
	r.blend(a, b, !(f > 0.f) ? 0u : f >= 255.f ? 255u : uint(f));
	return r;
}
inline CPlaneBasis blendValues(const CPlaneBasis& a, const CPlaneBasis& b, float alpha)
{
	const VXMISC::CVector n = (1.f - alpha) * (a.X ^ a.Y) + alpha * (b.X ^ b.Y);
	return CPlaneBasis(n);
}

// The colour functors keep their colours in the driver's vertex colour order: 0 R, G, B, A;
// 1 B, G, R, A.
inline CRGBA psSwapRB(CRGBA c)
{
	return CRGBA(c.B, c.G, c.R, c.A);
}

template <class T> class CPSValueBlendFuncBase
{
public:
	virtual ~CPSValueBlendFuncBase() = default;
	virtual void getValues(T& startValue, T& endValue) const = 0;
	virtual void setValues(T startValue, T endValue) = 0;
};

template <class T> class CPSValueBlendFunc : public CPSValueBlendFuncBase<T>
{
public:
	T operator()(float x) const { return blendValues(_StartValue, _EndValue, x); }
	// The evaluations at 0 and 1 (a colour's end comes back as its blend by 255).
	void getValues(T& startValue, T& endValue) const override
	{
		startValue = (*this)(0.f);
		endValue = (*this)(1.f);
	}
	void setValues(T startValue, T endValue) override
	{
		_StartValue = startValue;
		_EndValue = endValue;
	}
	// Version 1, the start and the end value.
	void serial(VXMISC::IStream& f)
	{
		f.serialVersion(1);
		f.serial(_StartValue, _EndValue);
	}
	// The smaller and the larger of the two ends (numbers only).
	T getMinValue() const { return std::min((*this)(0.f), (*this)(1.f)); }
	T getMaxValue() const { return std::max((*this)(0.f), (*this)(1.f)); }

protected:
	T _StartValue{};
	T _EndValue{};
};

class CPSValueBlendFuncRGBA : public CPSValueBlendFunc<CRGBA>
{
public:
	void setColorType(uint32 type)
	{
		if (type == _ColorType)
			return;
		_StartValue = psSwapRB(_StartValue);
		_EndValue = psSwapRB(_EndValue);
		_ColorType = type;
	}
	uint32 getColorType() const { return _ColorType; }
	// The two operations the colour-order functors add to the blend functors' three: colours have
	// no order, both give opaque black.
	virtual CRGBA getMinValue() const { return CRGBA(0, 0, 0, 255); }
	virtual CRGBA getMaxValue() const { return CRGBA(0, 0, 0, 255); }
	void setValues(CRGBA startValue, CRGBA endValue) override
	{
		CPSValueBlendFunc<CRGBA>::setValues(toType(startValue), toType(endValue));
	}
	void getValues(CRGBA& startValue, CRGBA& endValue) const override
	{
		CPSValueBlendFunc<CRGBA>::getValues(startValue, endValue);
		startValue = toType(startValue);
		endValue = toType(endValue);
	}
	// Always in the plain order: the functor is left in colour type 0.
	void serial(VXMISC::IStream& f)
	{
		setColorType(0);
		CPSValueBlendFunc<CRGBA>::serial(f);
	}

private:
	CRGBA toType(CRGBA c) const { return _ColorType ? psSwapRB(c) : c; }
	uint32 _ColorType = 0;
};

template <class T, uint N> class CPSValueBlendSampleFunc;

// 64 samples from start to end plus the end colour: one product, a floor and a read per value.
template <> class CPSValueBlendSampleFunc<CRGBA, 64> : public CPSValueBlendFuncBase<CRGBA>
{
public:
	CRGBA operator()(float x) const
	{
		const float at = x * 64.f;
		return _Values[!(at > 0.f) ? 0 : at >= 64.f ? 64 : uint(at)];
	}
	void getValues(CRGBA& startValue, CRGBA& endValue) const override
	{
		startValue = _Values[0];
		endValue = _Values[64];
	}
	void setValues(CRGBA startValue, CRGBA endValue) override
	{
		float alpha = 0.f;
		for (uint i = 0; i < 64; ++i)
		{
			_Values[i].blend(startValue, endValue, uint(alpha * 255.f));
			alpha += 1.f / 64.f;
		}
		_Values[64] = endValue;
	}
	// Version 1, the start and the end colour; reading samples them again.
	void serial(VXMISC::IStream& f)
	{
		f.serialVersion(1);
		CRGBA start = _Values[0], end = _Values[64];
		f.serial(start, end);
		if (f.isReading())
			setValues(start, end);
	}
	const CRGBA& getSample(uint i) const { return _Values[std::min(i, 64u)]; }

protected:
	CRGBA _Values[65];
};

class CPSValueBlendSampleFuncRGBA : public CPSValueBlendSampleFunc<CRGBA, 64>
{
public:
	void setColorType(uint32 type)
	{
		if (type == _ColorType)
			return;
		for (CRGBA& c : _Values)
			c = psSwapRB(c);
		_ColorType = type;
	}
	uint32 getColorType() const { return _ColorType; }
	// As the exact functor's: opaque black for both.
	virtual CRGBA getMinValue() const { return CRGBA(0, 0, 0, 255); }
	virtual CRGBA getMaxValue() const { return CRGBA(0, 0, 0, 255); }
	void setValues(CRGBA startValue, CRGBA endValue) override
	{
		CPSValueBlendSampleFunc<CRGBA, 64>::setValues(toType(startValue), toType(endValue));
	}
	void getValues(CRGBA& startValue, CRGBA& endValue) const override
	{
		startValue = toType(_Values[0]);
		endValue = toType(_Values[64]);
	}
	// The scheme switches to colour type 0 before this runs; done here too so that the sampled
	// colours are rebuilt in the functor's own type.
	void serial(VXMISC::IStream& f)
	{
		setColorType(0);
		CPSValueBlendSampleFunc<CRGBA, 64>::serial(f);
	}

private:
	CRGBA toType(CRGBA c) const { return _ColorType ? psSwapRB(c) : c; }
	uint32 _ColorType = 0;
};

// The most entries a gradient table may hold; a stream asking for more is refused.
constexpr uint64_t PSMaxGradientEntries = uint64_t(1) << 20;

// Whether numValues keys of nbStages entries each fit in a gradient table.
constexpr bool psGradientFits(uint64_t numValues, uint64_t nbStages)
{
	return numValues < 2 || (numValues - 1) * nbStages + 1 <= PSMaxGradientEntries;
}

// Samples numValues keys into grad, nbStages entries per segment, α growing by repeated
// single-precision additions of 1 / nbStages; the last entry is the last key. The minimum and
// the maximum are taken over all keys (lexicographic for plane bases, key 0 for colours).
void computeGradient(const float* valueTab, uint32 numValues, uint32 nbStages, std::vector<float>& grad,
                     float& minValue, float& maxValue);
void computeGradient(const sint32* valueTab, uint32 numValues, uint32 nbStages, std::vector<sint32>& grad,
                     sint32& minValue, sint32& maxValue);
void computeGradient(const uint32* valueTab, uint32 numValues, uint32 nbStages, std::vector<uint32>& grad,
                     uint32& minValue, uint32& maxValue);
void computeGradient(const CPlaneBasis* valueTab, uint32 numValues, uint32 nbStages, std::vector<CPlaneBasis>& grad,
                     CPlaneBasis& minValue, CPlaneBasis& maxValue);
// Colours: with MMXAvailable set, a 16-bit fixed-point ramp of (b − a) × step × 127 per stage
// from a × 128, read back >> 7 (each segment climbs 127/128 of the way); otherwise blendValues.
void computeGradient(const CRGBA* valueTab, uint32 numValues, uint32 nbStages, std::vector<CRGBA>& grad,
                     CRGBA& minValue, CRGBA& maxValue);

// The lexicographic order of plane bases (X, then Y, each on x, y, z) and the numeric order
// of the numbers; colours are not ordered.
inline bool psValueLess(float a, float b)
{
	return a < b;
}
inline bool psValueLess(sint32 a, sint32 b)
{
	return a < b;
}
inline bool psValueLess(uint32 a, uint32 b)
{
	return a < b;
}
inline bool psValueLess(const CPlaneBasis& a, const CPlaneBasis& b)
{
	if (a.X != b.X)
		return a.X < b.X;
	return a.Y < b.Y;
}
inline bool psValueLess(const CRGBA&, const CRGBA&)
{
	return false;
}

// A table sampled from evenly spread keys: entry k × nbStages holds key k.
template <class T> class CPSValueGradientFunc
{
public:
	virtual void getValues(T* tab) const
	{
		vxassert(tab);
		if (!tab)
			return;
		const uint32 n = getNumValues();
		for (uint32 j = 0; j < n; ++j)
			tab[j] = at(uint64_t(j) * _NbStages);
	}
	virtual T getValue(uint32 index) const
	{
		vxassert(index < getNumValues());
		return at(uint64_t(index) * _NbStages);
	}
	virtual void setValues(const T* valueTab, uint32 numValues, uint32 nbStages)
	{
		vxassert(numValues > 1);
		vxassert(nbStages > 0);
		if (!valueTab || numValues < 2 || nbStages == 0)
			return;
		// A table the stream would refuse is not built: the gradient stays as it was.
		if (!psGradientFits(numValues, nbStages))
			return;
		computeGradient(valueTab, numValues, nbStages, _Tab, _MinValue, _MaxValue);
		_NbStages = nbStages;
		_LastIndex = uint32(_Tab.size() - 1);
	}
	// A table already sampled, (numValues − 1) × nbStages + 1 entries; its bounds cover them all.
	virtual void setSampledValues(const T* sampledTab, uint32 numValues, uint32 nbStages)
	{
		if (!sampledTab || numValues < 2 || nbStages == 0)
			return;
		if (!psGradientFits(numValues, nbStages))
			return;
		const uint64_t last = uint64_t(numValues - 1) * nbStages;
		_NbStages = nbStages;
		_LastIndex = uint32(last);
		_Tab.assign(sampledTab, sampledTab + last + 1);
		_MinValue = _MaxValue = _Tab[0];
		for (const T& v : _Tab)
		{
			if (psValueLess(v, _MinValue))
				_MinValue = v;
			if (psValueLess(_MaxValue, v))
				_MaxValue = v;
		}
	}
	// Version 1: the stages, the key count and the keys. A bad record leaves the functor as it was.
	virtual void serial(VXMISC::IStream& f)
	{
		f.serialVersion(1);
		if (!f.isReading())
		{
			uint32 nbStages = _NbStages, numValues = _Tab.empty() ? 0 : getNumValues();
			f.serial(nbStages, numValues);
			for (uint32 j = 0; j < numValues; ++j)
			{
				T key = at(uint64_t(j) * _NbStages);
				f.serial(key);
			}
			return;
		}
		uint32 nbStages = 0, numValues = 0;
		f.serial(nbStages, numValues);
		if (numValues < 2 || nbStages == 0)
			throw VXMISC::EInvalidDataStream(f, "particle gradient with fewer than two keys or no stages");
		if (!psGradientFits(numValues, nbStages))
			throw VXMISC::EInvalidDataStream(f, "particle gradient table too large");
		f.checkAvailableSize(uint32(uint64_t(numValues) * KeyBytes));
		T fixedKeys[256];
		std::vector<T> heapKeys;
		T* keys = fixedKeys;
		if (numValues >= 256)
		{
			heapKeys.resize(numValues);
			keys = heapKeys.data();
		}
		for (uint32 j = 0; j < numValues; ++j)
			f.serial(keys[j]);
		setValues(keys, numValues, nbStages);
	}
	virtual ~CPSValueGradientFunc() = default;

	uint32 getNumValues() const { return _NbStages ? _LastIndex / _NbStages + 1 : 0; }
	uint32 getNumStages() const { return _NbStages; }
	// Samples the same keys again with another number of stages.
	void setNbStages(uint32 nbStages)
	{
		std::vector<T> keys(getNumValues());
		if (keys.empty())
			return;
		getValues(keys.data());
		setValues(keys.data(), uint32(keys.size()), nbStages);
	}
	// The entry floor(float(_LastIndex × x)), held within the table; an empty table gives T().
	T operator()(float x) const
	{
		const float pos = float(_LastIndex) * x;
		return at(!(pos > 0.f) ? 0 : pos >= float(_LastIndex) ? _LastIndex : uint64_t(pos));
	}
	T getMinValue() const { return _MinValue; }
	T getMaxValue() const { return _MaxValue; }
	const std::vector<T>& getTable() const { return _Tab; }

	// operator() with the table's place read once, for the batch fills.
	class CSampler
	{
	public:
		explicit CSampler(const CPSValueGradientFunc& f)
		    : _Tab(f._Tab.empty() ? nullptr : f._Tab.data()), _Last(f._LastIndex),
		      _Max(f._Tab.empty() ? 0 : uint32(f._Tab.size() - 1)), _LastF(float(f._LastIndex))
		{
		}
		T operator()(float x) const
		{
			if (!_Tab)
				return T();
			const float pos = _LastF * x;
			const uint32 i = !(pos > 0.f) ? 0 : pos >= _LastF ? _Last : uint32(pos);
			return _Tab[std::min(i, _Max)];
		}

	private:
		const T* _Tab;
		uint32 _Last, _Max;
		float _LastF;
	};
	CSampler sampler() const { return CSampler(*this); }

protected:
	static constexpr uint32 KeyBytes = uint32(sizeof(T));
	T at(uint64_t index) const
	{
		if (_Tab.empty())
			return T();
		return _Tab[size_t(std::min<uint64_t>(index, _Tab.size() - 1))];
	}

	std::vector<T> _Tab;
	uint32 _NbStages = 0;
	uint32 _LastIndex = 0;
	T _MaxValue{};
	T _MinValue{};
};

// The colour gradient: samples through the colour computeGradient and follows the driver's
// colour order like the blend functors.
class CPSValueGradientFuncRGBA : public CPSValueGradientFunc<CRGBA>
{
public:
	void setColorType(uint32 type)
	{
		if (type == _ColorType)
			return;
		for (CRGBA& c : _Tab)
			c = psSwapRB(c);
		_MinValue = psSwapRB(_MinValue);
		_MaxValue = psSwapRB(_MaxValue);
		_ColorType = type;
	}
	uint32 getColorType() const { return _ColorType; }
	// As the blend functors': colours have no order, both give opaque black.
	virtual CRGBA getMinValue() const { return CRGBA(0, 0, 0, 255); }
	virtual CRGBA getMaxValue() const { return CRGBA(0, 0, 0, 255); }
	// Keys and sampled tables are given and returned in the plain order.
	void setValues(const CRGBA* valueTab, uint32 numValues, uint32 nbStages) override
	{
		if (!_ColorType || !valueTab)
			return CPSValueGradientFunc<CRGBA>::setValues(valueTab, numValues, nbStages);
		std::vector<CRGBA> keys(valueTab, valueTab + numValues);
		for (CRGBA& c : keys)
			c = psSwapRB(c);
		CPSValueGradientFunc<CRGBA>::setValues(keys.data(), numValues, nbStages);
	}
	void setSampledValues(const CRGBA* sampledTab, uint32 numValues, uint32 nbStages) override
	{
		if (!_ColorType || !sampledTab || numValues < 2 || nbStages == 0 ||
		    uint64_t(numValues - 1) * nbStages >= PSMaxGradientEntries)
			return CPSValueGradientFunc<CRGBA>::setSampledValues(sampledTab, numValues, nbStages);
		std::vector<CRGBA> tab(sampledTab, sampledTab + uint64_t(numValues - 1) * nbStages + 1);
		for (CRGBA& c : tab)
			c = psSwapRB(c);
		CPSValueGradientFunc<CRGBA>::setSampledValues(tab.data(), numValues, nbStages);
	}
	void getValues(CRGBA* tab) const override
	{
		CPSValueGradientFunc<CRGBA>::getValues(tab);
		if (_ColorType && tab)
			for (uint32 j = 0, n = getNumValues(); j < n; ++j)
				tab[j] = psSwapRB(tab[j]);
	}
	CRGBA getValue(uint32 index) const override
	{
		const CRGBA c = CPSValueGradientFunc<CRGBA>::getValue(index);
		return _ColorType ? psSwapRB(c) : c;
	}
	void serial(VXMISC::IStream& f) override
	{
		setColorType(0);
		CPSValueGradientFunc<CRGBA>::serial(f);
	}

private:
	uint32 _ColorType = 0;
};

// A colour scheme whose functor follows the driver's vertex colour order; it is written in the
// plain order and left in colour type 0.
template <class F> class CPSAttribMakerRGBA : public CPSAttribMakerT<CRGBA, F>
{
public:
	explicit CPSAttribMakerRGBA(float nbCycles) : CPSAttribMakerT<CRGBA, F>(nbCycles) {}
	void setColorType(CVertexBuffer::TVertexColorFormat format) override
	{
		this->getFunctor().setColorType(uint32(format));
	}
	void serial(VXMISC::IStream& f) override
	{
		setColorType(CVertexBuffer::VertexColorRGBA);
		CPSAttribMakerT<CRGBA, F>::serial(f);
	}
};

template <class T> struct CPSTypeText<CPSValueBlendFunc<T>>
{
	static std::string get() { return "class VX3D::CPSValueBlendFunc<" + psTemplateArgs(CPSTypeText<T>::get()) + ">"; }
};
template <class T> struct CPSTypeText<CPSValueGradientFunc<T>>
{
	static std::string get()
	{
		return "class VX3D::CPSValueGradientFunc<" + psTemplateArgs(CPSTypeText<T>::get()) + ">";
	}
};
template <> struct CPSTypeText<CPSValueBlendFuncRGBA>
{
	static std::string get() { return "class VX3D::CPSValueBlendFuncRGBA"; }
};
template <> struct CPSTypeText<CPSValueBlendSampleFuncRGBA>
{
	static std::string get() { return "class VX3D::CPSValueBlendSampleFuncRGBA"; }
};
template <> struct CPSTypeText<CPSValueGradientFuncRGBA>
{
	static std::string get() { return "class VX3D::CPSValueGradientFuncRGBA"; }
};

// The blender schemes of numbers and plane bases: their range is that of the two ends.
template <class T> class CPSValueBlender : public CPSAttribMakerT<T, CPSValueBlendFunc<T>>
{
public:
	explicit CPSValueBlender(float nbCycles) : CPSAttribMakerT<T, CPSValueBlendFunc<T>>(nbCycles) {}
	T getMinValue() const override
	{
		const T b0 = this->_F(0.f), b1 = this->_F(1.f);
		return psValueLess(b1, b0) ? b1 : b0;
	}
	T getMaxValue() const override
	{
		const T b0 = this->_F(0.f), b1 = this->_F(1.f);
		return psValueLess(b0, b1) ? b1 : b0;
	}
};

// The gradient schemes of numbers and plane bases: their range is that of the keys.
template <class T> class CPSValueGradient : public CPSAttribMakerT<T, CPSValueGradientFunc<T>>
{
public:
	explicit CPSValueGradient(float nbCycles) : CPSAttribMakerT<T, CPSValueGradientFunc<T>>(nbCycles) {}
	T getMinValue() const override { return this->_F.getMinValue(); }
	T getMaxValue() const override { return this->_F.getMaxValue(); }
};

} // namespace VX3D

#endif
