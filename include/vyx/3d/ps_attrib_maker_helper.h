// CPSAttribMakerT<T, F>: the scheme that reads one input per particle (its age, the length of
// its position or speed, its inverse mass, a random number, a user parameter or a level-of-detail
// value), runs it through its number of cycles, clamps or wraps it, and turns it into a T with
// the functor F. F is held by value and answers `T operator()(float x) const` for x in [0, 1]
// and `void serial(IStream&)`.
#ifndef VX3D_PS_ATTRIB_MAKER_HELPER_H
#define VX3D_PS_ATTRIB_MAKER_HELPER_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <type_traits>

#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/3d/ps_located.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

// The type texts of the schemes' reports, spelled as the engine's reports have always spelled
// them whatever the compiler: "float", "int", "class VX3D::CPSValueBlendFunc<float>"... Types
// without a text of their own give their run-time type name.
template <class T> struct CPSTypeText
{
	static std::string get() { return typeid(T).name(); }
};
template <> struct CPSTypeText<float>
{
	static std::string get() { return "float"; }
};
template <> struct CPSTypeText<sint32>
{
	static std::string get() { return "int"; }
};
template <> struct CPSTypeText<uint32>
{
	static std::string get() { return "unsigned int"; }
};
template <> struct CPSTypeText<CRGBA>
{
	static std::string get() { return "class VXMISC::CRGBA"; }
};
template <> struct CPSTypeText<CPlaneBasis>
{
	static std::string get() { return "class VX3D::CPlaneBasis"; }
};
// "a,b", with a blank before a closing bracket that follows another.
inline std::string psTemplateArgs(const std::string& a, const std::string& b = std::string())
{
	std::string args = b.empty() ? a : a + "," + b;
	if (!args.empty() && args.back() == '>')
		args += ' ';
	return args;
}

// |u - trunc(u)|: never negative; 1, 2 ... wrap to 0.
inline float fractionalPart(float u)
{
	return std::fabs(u - std::trunc(u));
}

// The input iterators: each yields the raw input of the current particle, then moves on by one
// particle. The element indices are held within their array as a guard.
struct CPSFloatInputIterator
{
	const float* It;
	const float* Last;
	float get() const { return *std::min(It, Last); }
	void advance() { ++It; }
};

struct CPSVectNormInputIterator
{
	const CVector* It;
	const CVector* Last;
	float get() const { return std::min(It, Last)->norm(); }
	void advance() { ++It; }
};

// 16.16 fixed-point walks: element Pos >> 16, Pos growing by Step.
struct CPSFloatStepInputIterator
{
	const float* Base;
	uint32 Pos, Step, Last;
	float get() const { return Base[std::min(Pos >> 16, Last)]; }
	void advance() { Pos += Step; }
};

struct CPSVectNormStepInputIterator
{
	const CVector* Base;
	uint32 Pos, Step, Last;
	float get() const { return Base[std::min(Pos >> 16, Last)].norm(); }
	void advance() { Pos += Step; }
};

// A new draw of the engine's 15-bit generator for each particle, scaled to [0, 1].
struct CPSRandomInputIterator
{
	float get() const { return float(double(VXMISC::crtRand()) * (1.0 / 32767.0)); }
	void advance() {}
};

// One value for every particle (the user parameter).
struct CPSConstantInputIterator
{
	float Value;
	float get() const { return Value; }
	void advance() {}
};

// t = position . LOD vector + offset: 0 at the viewer, 1 at the view distance.
template <CPSInputSource::TInputKind Kind> inline float psLODInput(float t)
{
	if constexpr (Kind == CPSInputSource::InputLOD)
		return std::min(std::fabs(t), 1.f);
	else if constexpr (Kind == CPSInputSource::InputSquareLOD)
		return std::min(t * t, 1.f);
	else if constexpr (Kind == CPSInputSource::InputClampedLOD)
		return t < 0.f ? 1.f : std::min(t, 1.f);
	else
		return t < 0.f ? 1.f : std::min(t * t, 1.f);
}

template <CPSInputSource::TInputKind Kind> struct CPSLODInputIterator
{
	const CVector* It;
	const CVector* Last;
	CVector V;
	float Offset;
	float get() const { return psLODInput<Kind>(*std::min(It, Last) * V + Offset); }
	void advance() { ++It; }
};

template <CPSInputSource::TInputKind Kind> struct CPSLODStepInputIterator
{
	const CVector* Base;
	uint32 Pos, Step, Last;
	CVector V;
	float Offset;
	float get() const { return psLODInput<Kind>(Base[std::min(Pos >> 16, Last)] * V + Offset); }
	void advance() { Pos += Step; }
};

template <class T, class F> class CPSAttribMakerT : public CPSAttribMaker<T>
{
public:
	explicit CPSAttribMakerT(float nbCycles) : CPSAttribMaker<T>(nbCycles) {}

	// Version 2: the scheme base, the functor, the input kind (with the user parameter's index
	// for that kind) and the clamping flag. A kind outside the ten or an index of 4 or more is
	// refused with the stream exception.
	void serial(VXMISC::IStream& f) override
	{
		const uint32 ver = f.serialVersion(2);
		CPSAttribMaker<T>::serial(f);
		_F.serial(f);
		if (ver == 1 || ver == 2)
		{
			sint32 kind = sint32(_InputType.Kind);
			f.serial(kind);
			if (f.isReading())
			{
				if (kind < 0 || kind >= sint32(CPSInputSource::InputLast))
					throw VXMISC::EInvalidDataStream(f, "particle scheme with an unknown input");
				_InputType.Kind = CPSInputSource::TInputKind(kind);
			}
			if (ver == 2 && _InputType.Kind == CPSInputSource::InputUserParam)
			{
				uint32 index = _InputType.UserParamIndex;
				f.serial(index);
				if (f.isReading() && index >= CPSInputSource::MaxUserParam)
					throw VXMISC::EInvalidDataStream(f, "particle scheme reading a user parameter beyond the four");
				_InputType.UserParamIndex = index;
			}
		}
		f.serial(_Clamp);
	}

	bool hasInputChoice() const override { return true; }
	void setInput(const CPSInputSource& input) override { _InputType = input; }
	CPSInputSource getInput() const override { return _InputType; }
	bool supportsClamping() const override { return true; }
	void setClamping(bool enable) override { _Clamp = enable; }
	bool getClamping() const override { return _Clamp; }

	F& getFunctor() { return _F; }
	const F& getFunctor() const { return _F; }

	// The value for one raw input, with the cycles and the clamping applied.
	virtual T getFromInput(float input) { return reduced(input * this->_NbCycles); }

	// The functor at the input itself: no cycles, no clamping.
	T get(float input) override
	{
		vxassert(input >= 0.f && input <= 1.f);
		return _F(input);
	}
	// The value for a particle about to be created, from its emitter's state.
	T get(const CPSEmitterState& state) override
	{
		return single(state.EmitterLocated, state.Time, state.Position, state.Speed, state.InverseMass);
	}
	// The value for one particle of the located.
	T get(CPSLocated* loc, uint32 index) override
	{
		vxassert(loc);
		if (!loc || index >= loc->getPos().getSize())
			return T();
		return single(loc, loc->getTime()[index], loc->getPos()[index], loc->getSpeed()[index],
		              loc->getInvMass()[index]);
	}

	// Always fills dest: the template keeps no values of its own.
	void* make(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	           bool /* allowOwnData */ = false, uint32 srcStep = (1 << 16), bool forceClamp = false) const override
	{
		dispatch(loc, firstIndex, count, srcStep,
		         [&](auto it, bool mayExceedOne)
		         { makeByIterator(it, dest, stride, count, mayExceedOne, forceClamp); });
		return dest;
	}
	void make4(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	           uint32 srcStep = (1 << 16)) const override
	{
		dispatch(loc, firstIndex, count, srcStep,
		         [&](auto it, bool mayExceedOne) { make4ByIterator(it, dest, stride, count, mayExceedOne); });
	}
	void makeN(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	           uint32 srcStep = (1 << 16)) const override
	{
		dispatch(loc, firstIndex, count, srcStep,
		         [&](auto it, bool mayExceedOne)
		         { makeNByIterator(it, dest, stride, count, nbReplicate, mayExceedOne); });
	}

	// The loops: one value per particle, written once, four times, or nbReplicate times in a
	// row, stride bytes apart.
	template <class It>
	void makeByIterator(It it, void* dest, uint32 stride, uint32 count, bool inputMayExceedOne, bool forceClamp) const
	{
		fill<1>(it, static_cast<uint8*>(dest), stride, count, 1, inputMayExceedOne, forceClamp);
	}
	template <class It>
	void make4ByIterator(It it, void* dest, uint32 stride, uint32 count, bool inputMayExceedOne) const
	{
		fill<4>(it, static_cast<uint8*>(dest), stride, count, 4, inputMayExceedOne, false);
	}
	template <class It>
	void makeNByIterator(It it, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	                     bool inputMayExceedOne) const
	{
		// Reported under the scheme's own instance, each instance with its own ignore flag.
		static std::atomic<bool> ignoreSite{false};
		if (nbReplicate < 2)
		{
			if (!ignoreSite)
			{
				static const std::string function = "VX3D::CPSAttribMakerT<" +
				                                    psTemplateArgs(CPSTypeText<T>::get(), CPSTypeText<F>::get()) +
				                                    ">::makeNByIterator";
				if (VXMISC::assertFailed(ignoreSite, __LINE__, __FILE__, function.c_str(), "nbReplicate > 1"))
					VX_DEBUG_BREAK;
			}
			return;
		}
		fill<0>(it, static_cast<uint8*>(dest), stride, count, nbReplicate, inputMayExceedOne, false);
	}

protected:
	F _F;
	CPSInputSource _InputType;
	bool _Clamp = false;

private:
	// x already multiplied by the cycles: held at 1 (clamping) or wrapped, 1 itself giving F(1).
	T reduced(float x) const
	{
		if (_Clamp)
			return x >= 1.f ? _F(1.f) : _F(x);
		return x == 1.f ? _F(1.f) : _F(fractionalPart(x));
	}

	// One particle's value from its data; the located serves the user parameter and the LOD.
	T single(CPSLocated* loc, float time, const CVector& pos, const CVector& speed, float invMass)
	{
		using K = CPSInputSource;
		switch (_InputType.Kind)
		{
			case K::InputDate:
				return getFromInput(time);
			case K::InputPosition:
				return getFromInput(pos.norm());
			case K::InputInverseMass:
				return getFromInput(invMass);
			case K::InputSpeed:
				return getFromInput(speed.norm());
			case K::InputRandom:
				return _F(CPSRandomInputIterator().get());
			case K::InputUserParam:
				return getFromInput(loc ? loc->getUserParam(std::min<uint32>(_InputType.UserParamIndex, 3)) : 0.f);
			case K::InputLOD:
			case K::InputSquareLOD:
			case K::InputClampedLOD:
			case K::InputClampedSquareLOD:
			{
				if (!loc)
					return T();
				CVector v;
				float offset = 0.f;
				loc->getLODVect(v, offset, loc->getMatrixMode());
				const float d = pos * v + offset;
				// The batch loops' input, then the cycles as for any other input.
				const float t = _InputType.Kind == K::InputLOD          ? psLODInput<K::InputLOD>(d)
				                : _InputType.Kind == K::InputSquareLOD  ? psLODInput<K::InputSquareLOD>(d)
				                : _InputType.Kind == K::InputClampedLOD ? psLODInput<K::InputClampedLOD>(d)
				                                                        : psLODInput<K::InputClampedSquareLOD>(d);
				return getFromInput(t);
			}
			default:
				return T();
		}
	}

	enum TMode
	{
		Direct,
		Clamp,
		Wrap
	};

	// Builds the iterator of the input kind and hands it to op (with whether the input can leave
	// [0, 1]); nothing for a null located or an unknown kind. With no particle to fill, op still
	// gets the kind's iterator type (so the N-fold check runs under its own instance), left empty:
	// nothing of the located is read.
	template <class Op> void dispatch(CPSLocated* loc, uint32 firstIndex, uint32 count, uint32 srcStep, Op op) const
	{
		vxassert(loc);
		if (!loc)
			return;
		const bool unit = srcStep == (1 << 16);
		const uint32 startPos = firstIndex * srcStep;
		auto none = [&](auto unitIt, auto stepIt, bool mayExceedOne)
		{
			if (unit)
				op(unitIt, mayExceedOne);
			else
				op(stepIt, mayExceedOne);
		};
		auto floats = [&](const CPSAttrib<float>& tab, bool mayExceedOne)
		{
			if (count == 0)
				return none(CPSFloatInputIterator{}, CPSFloatStepInputIterator{}, mayExceedOne);
			if (tab.getSize() == 0)
				return;
			const float* base = &tab[0];
			if (unit)
				op(CPSFloatInputIterator{base + firstIndex, base + tab.getSize() - 1}, mayExceedOne);
			else
				op(CPSFloatStepInputIterator{base, startPos, srcStep, tab.getSize() - 1}, mayExceedOne);
		};
		auto norms = [&](const CPSAttrib<CVector>& tab)
		{
			if (count == 0)
				return none(CPSVectNormInputIterator{}, CPSVectNormStepInputIterator{}, true);
			if (tab.getSize() == 0)
				return;
			const CVector* base = &tab[0];
			if (unit)
				op(CPSVectNormInputIterator{base + firstIndex, base + tab.getSize() - 1}, true);
			else
				op(CPSVectNormStepInputIterator{base, startPos, srcStep, tab.getSize() - 1}, true);
		};
		auto lod = [&](auto kind)
		{
			constexpr CPSInputSource::TInputKind K = decltype(kind)::value;
			if (count == 0)
				return none(CPSLODInputIterator<K>{}, CPSLODStepInputIterator<K>{}, false);
			const CPSAttrib<CVector>& tab = loc->getPos();
			if (tab.getSize() == 0)
				return;
			CVector v;
			float offset = 0.f;
			loc->getLODVect(v, offset, loc->getMatrixMode());
			const CVector* base = &tab[0];
			if (unit)
				op(CPSLODInputIterator<K>{base + firstIndex, base + tab.getSize() - 1, v, offset}, false);
			else
				op(CPSLODStepInputIterator<K>{base, startPos, srcStep, tab.getSize() - 1, v, offset}, false);
		};
		using K = CPSInputSource;
		switch (_InputType.Kind)
		{
			case K::InputDate:
				floats(loc->getTime(), loc->getLastForever());
				break;
			case K::InputPosition:
				norms(loc->getPos());
				break;
			case K::InputInverseMass:
				floats(loc->getInvMass(), true);
				break;
			case K::InputSpeed:
				norms(loc->getSpeed());
				break;
			case K::InputRandom:
				op(CPSRandomInputIterator{}, true);
				break;
			case K::InputUserParam:
				op(CPSConstantInputIterator{count ? loc->getUserParam(std::min<uint32>(_InputType.UserParamIndex, 3))
				                                  : 0.f},
				   false);
				break;
			case K::InputLOD:
				lod(std::integral_constant<K::TInputKind, K::InputLOD>());
				break;
			case K::InputSquareLOD:
				lod(std::integral_constant<K::TInputKind, K::InputSquareLOD>());
				break;
			case K::InputClampedLOD:
				lod(std::integral_constant<K::TInputKind, K::InputClampedLOD>());
				break;
			case K::InputClampedSquareLOD:
				lod(std::integral_constant<K::TInputKind, K::InputClampedSquareLOD>());
				break;
			default:
				break;
		}
	}

	// The mode and whether to multiply by the cycles are chosen once per call; Copies, when not
	// 0, is nbReplicate known at compile time.
	template <uint32 Copies, class It>
	void fill(It it, uint8* dest, uint32 stride, uint32 count, uint32 nbReplicate, bool inputMayExceedOne,
	          bool forceClamp) const
	{
		if (count == 0)
			return;
		const float nbCycles = this->_NbCycles;
		const bool reduce = nbCycles > 1.f || inputMayExceedOne || forceClamp;
		const TMode mode = !reduce ? Direct : (_Clamp || forceClamp) ? Clamp : Wrap;
		const bool unitCycles = nbCycles == 1.f;
		switch (mode)
		{
			case Direct:
				unitCycles ? loop<Direct, true, Copies>(it, dest, stride, count, nbReplicate)
				           : loop<Direct, false, Copies>(it, dest, stride, count, nbReplicate);
				break;
			case Clamp:
				unitCycles ? loop<Clamp, true, Copies>(it, dest, stride, count, nbReplicate)
				           : loop<Clamp, false, Copies>(it, dest, stride, count, nbReplicate);
				break;
			case Wrap:
				unitCycles ? loop<Wrap, true, Copies>(it, dest, stride, count, nbReplicate)
				           : loop<Wrap, false, Copies>(it, dest, stride, count, nbReplicate);
				break;
		}
	}

	// A functor with a sampler (the gradients) is read through it.
	template <TMode Mode, bool UnitCycles, uint32 Copies, class It>
	void loop(It it, uint8* dest, uint32 stride, uint32 count, uint32 nbReplicate) const
	{
		if constexpr (requires(const F& f) { f.sampler(); })
			loopWith<Mode, UnitCycles, Copies>(_F.sampler(), it, dest, stride, count, nbReplicate);
		else
			loopWith<Mode, UnitCycles, Copies>(_F, it, dest, stride, count, nbReplicate);
	}

	template <TMode Mode, bool UnitCycles, uint32 Copies, class G, class It>
	void loopWith(const G& f, It it, uint8* dest, uint32 stride, uint32 count, uint32 nbReplicate) const
	{
		const float nbCycles = this->_NbCycles;
		const uint32 copies = Copies ? Copies : nbReplicate;
		for (uint32 k = 0; k < count; ++k)
		{
			float u = it.get();
			if constexpr (!UnitCycles)
				u = u * nbCycles;
			float x;
			if constexpr (Mode == Clamp)
				x = u > 1.f ? 1.f : u;
			else if constexpr (Mode == Wrap)
				x = fractionalPart(u);
			else
				x = u;
			const T value = f(x);
			for (uint32 r = 0; r < copies; ++r, dest += stride)
				std::memcpy(dest, &value, sizeof(T));
			it.advance();
		}
	}
};

namespace PSSchemeDetail
{
// Registers a scheme class under its name; its creator gives a new object in its default state
// (null when the allocation fails).
template <class C> VXMISC::IClassable* createScheme()
{
	return new (std::nothrow) C;
}
template <class C> void registerScheme(const char* name)
{
	VXMISC::CClassRegistry::registerClass(name, createScheme<C>, typeid(C).name());
}

// The deepest nesting of schemes (operators, memories) that a record may hold: each operator
// level of plane bases takes 48 KiB of stack.
constexpr uint32 MaxNestedSchemes = 16;

// Counts one level of nested scheme reading on this thread; a level past the maximum is refused
// with the stream exception. Writing is not counted.
class CNestedRead
{
public:
	explicit CNestedRead(VXMISC::IStream& f);
	~CNestedRead();
	CNestedRead(const CNestedRead&) = delete;
	CNestedRead& operator=(const CNestedRead&) = delete;

private:
	bool _Counted = false;
};
} // namespace PSSchemeDetail

// The scheme that fixes each particle's value at its birth: its source scheme computes the value
// from the emitter's state, a per-particle table keeps it. The owner keeps the table in step with
// its particles through newElement, deleteElement and resize.
template <class T> class CPSAttribMakerMemoryBase : public CPSAttribMaker<T>
{
public:
	CPSAttribMakerMemoryBase() : CPSAttribMaker<T>(1.f) { this->_HasMemory = true; }
	// The copy owns a clone of the source scheme (none when the source has none).
	CPSAttribMakerMemoryBase(const CPSAttribMakerMemoryBase& src)
	    : CPSAttribMaker<T>(src), _Memory(src._Memory), _DefaultValue(src._DefaultValue)
	{
		vxassert(src._Scheme);
		if (src._Scheme)
			_Scheme = static_cast<CPSAttribMaker<T>*>(src._Scheme->clone());
	}
	CPSAttribMakerMemoryBase& operator=(const CPSAttribMakerMemoryBase&) = delete;
	~CPSAttribMakerMemoryBase() override { delete _Scheme; }

	// Takes ownership; a source with memory of its own is sized to this table.
	void setScheme(CPSAttribMaker<T>* scheme)
	{
		vxassert(scheme);
		if (scheme == _Scheme)
			return;
		delete _Scheme;
		_Scheme = scheme;
		if (_Scheme && _Scheme->hasMemory())
			_Scheme->resize(_Memory.getMaxSize(), _Memory.getSize());
	}
	CPSAttribMaker<T>* getScheme() { return _Scheme; }
	const CPSAttribMaker<T>* getScheme() const { return _Scheme; }

	virtual void setDefaultValue(const T& value) { _DefaultValue = value; }
	virtual T getDefaultValue() const { return _DefaultValue; }
	const CPSAttrib<T>& getMemory() const { return _Memory; }

	// A particle about to be born has no stored value yet.
	T get(const CPSEmitterState& /* state */) override { return _DefaultValue; }
	T get(CPSLocated* /* loc */, uint32 index) override { return at(index); }

	void* make(CPSLocated* /* loc */, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	           bool allowOwnData = false, uint32 srcStep = (1 << 16), bool /* forceClamp */ = false) const override
	{
		if (count == 0)
			return dest;
		// The table itself, when the caller reads consecutive values of its own size.
		if (allowOwnData && srcStep == (1 << 16) && stride == sizeof(T) &&
		    uint64_t(firstIndex) + count <= _Memory.getSize())
			return const_cast<T*>(_Memory.data() + firstIndex);
		copy(firstIndex, dest, stride, count, 1, srcStep);
		return dest;
	}
	void make4(CPSLocated* /* loc */, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	           uint32 srcStep = (1 << 16)) const override
	{
		copy(firstIndex, dest, stride, count, 4, srcStep);
	}
	void makeN(CPSLocated* /* loc */, uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	           uint32 srcStep = (1 << 16)) const override
	{
		vxassert(nbReplicate > 1);
		copy(firstIndex, dest, stride, count, nbReplicate, srcStep);
	}

	// Without a source scheme (reported) the particle takes the default value.
	void newElement(const CPSEmitterState& state) override
	{
		vxassert(_Scheme);
		if (_Scheme && _Scheme->hasMemory())
			_Scheme->newElement(state);
		const bool fromSource = _Scheme && state.EmitterLocated;
		if (_Memory.insert(fromSource ? _Scheme->get(state) : _DefaultValue) >= 0)
			onValueStored();
	}
	void deleteElement(uint32 index) override
	{
		vxassert(_Scheme);
		if (index < _Memory.getSize())
			_Memory.remove(index);
		if (_Scheme && _Scheme->hasMemory())
			_Scheme->deleteElement(index);
	}
	// Defaults appended or values dropped from the end until nbPresentElements remain; the table
	// never grows past its capacity (or past the largest table).
	void resize(uint32 capacity, uint32 nbPresentElements) override
	{
		vxassert(capacity < (1 << 16));
		const uint32 held = std::min<uint32>(capacity, CPSAttrib<T>::SizeLimit - 1);
		_Memory.resize(held);
		const uint32 wanted = std::min(nbPresentElements, std::max<uint32>(held, 1));
		while (_Memory.getSize() > wanted)
			_Memory.remove(_Memory.getSize() - 1);
		while (_Memory.getSize() < wanted && _Memory.insert(_DefaultValue) >= 0)
		{
		}
		if (_Scheme && _Scheme->hasMemory())
			_Scheme->resize(capacity, nbPresentElements);
	}

	// Version 1: the scheme base, the source scheme (a polymorphic pointer), the table and the
	// default value.
	void serial(VXMISC::IStream& f) override
	{
		f.serialVersion(1);
		PSSchemeDetail::CNestedRead depth(f);
		CPSAttribMaker<T>::serial(f);
		if (f.isReading())
		{
			delete _Scheme;
			_Scheme = nullptr;
		}
		try
		{
			serialScheme(f, _Scheme);
			f.serial(_Memory);
			f.serial(_DefaultValue);
		}
		catch (...)
		{
			// As the operators: a failed read keeps no source scheme.
			if (f.isReading())
			{
				delete _Scheme;
				_Scheme = nullptr;
			}
			throw;
		}
		if (f.isReading())
			onRead();
	}

protected:
	// Hooks of the numeric memories, which keep the range of the stored values.
	virtual void onValueStored() {}
	virtual void onRead() {}

	T at(uint32 index) const { return index < _Memory.getSize() ? _Memory[index] : _DefaultValue; }

	// count values, each written nbReplicate times stride apart, from particle firstIndex (or
	// from 16.16 position firstIndex × srcStep); indices past the table read the default value.
	void copy(uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate, uint32 srcStep) const
	{
		uint8* out = static_cast<uint8*>(dest);
		const bool unit = srcStep == (1 << 16);
		if (unit && uint64_t(firstIndex) + count <= _Memory.getSize())
		{
			// Consecutive stored values: no index to clamp.
			const T* src = _Memory.data() + firstIndex;
			for (uint32 k = 0; k < count; ++k)
				for (uint32 r = 0; r < nbReplicate; ++r, out += stride)
					std::memcpy(out, src + k, sizeof(T));
			return;
		}
		uint32 pos = firstIndex * srcStep;
		for (uint32 k = 0; k < count; ++k)
		{
			const T value = at(unit ? firstIndex + k : pos >> 16);
			pos += srcStep;
			for (uint32 r = 0; r < nbReplicate; ++r, out += stride)
				std::memcpy(out, &value, sizeof(T));
		}
	}

	CPSAttrib<T> _Memory;
	T _DefaultValue{};
	CPSAttribMaker<T>* _Scheme = nullptr;
};

// Numbers also keep the smallest and the largest value stored; colours and bases add nothing.
template <class T> class CPSAttribMakerMemory : public CPSAttribMakerMemoryBase<T>
{
public:
	CPSAttribMakerMemory() = default;
	CPSAttribMakerMemory(const CPSAttribMakerMemory&) = default;

	T getMinValue() const override { return _MinValue; }
	T getMaxValue() const override { return _MaxValue; }

protected:
	void onValueStored() override
	{
		const CPSAttrib<T>& m = this->_Memory;
		const T& last = m[m.getSize() - 1];
		if (m.getSize() < 2)
			_MinValue = _MaxValue = last;
		else
		{
			_MinValue = std::min(_MinValue, last);
			_MaxValue = std::max(_MaxValue, last);
		}
	}
	void onRead() override
	{
		const CPSAttrib<T>& m = this->_Memory;
		if (m.getSize() == 0)
			return;
		_MinValue = _MaxValue = m[0];
		for (const T& v : m)
		{
			_MinValue = std::min(_MinValue, v);
			_MaxValue = std::max(_MaxValue, v);
		}
	}

	T _MinValue{};
	T _MaxValue{};
};

template <> class CPSAttribMakerMemory<CRGBA> : public CPSAttribMakerMemoryBase<CRGBA>
{
};
template <> class CPSAttribMakerMemory<CPlaneBasis> : public CPSAttribMakerMemoryBase<CPlaneBasis>
{
};

} // namespace VX3D

#endif
