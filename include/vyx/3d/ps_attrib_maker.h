// CPSAttribMaker<T>: the scheme that gives a per-particle value of type T (lives, masses,
// periods, colours, bases). The concrete schemes build on this interface.
#ifndef VX3D_PS_ATTRIB_MAKER_H
#define VX3D_PS_ATTRIB_MAKER_H

#include "vyx/3d/ps_attrib.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/rgba.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

namespace VX3D
{

class CPSLocated;
struct CPSEmitterState;

class CPSAttribMakerBase : public VXMISC::IStreamable
{
public:
	CPSAttribMakerBase();
	CPSAttribMakerBase(const CPSAttribMakerBase&);
	CPSAttribMakerBase& operator=(const CPSAttribMakerBase&) = default;
	~CPSAttribMakerBase() override;
};

namespace PSSchemeDetail
{
// Reads an owned scheme: a back reference (an object owned elsewhere) or an object of another
// class is refused with the stream exception.
CPSAttribMakerBase* readScheme(VXMISC::IStream& f, const std::type_info& wanted,
                               CPSAttribMakerBase* (*cast)(VXMISC::IStreamable*));
} // namespace PSSchemeDetail

// The input a functor-driven scheme reads for each particle.
struct CPSInputSource
{
	enum TInputKind
	{
		InputDate = 0,
		InputPosition,
		InputInverseMass,
		InputSpeed,
		InputRandom,
		InputUserParam,
		InputLOD,
		InputSquareLOD,
		InputClampedLOD,
		InputClampedSquareLOD,
		InputLast
	};
	static const uint32 MaxUserParam = 4;
	TInputKind Kind = InputDate;
	// Which of the system's four user parameters, for InputUserParam.
	uint32 UserParamIndex = 0;

	bool operator==(const CPSInputSource& o) const { return Kind == o.Kind && UserParamIndex == o.UserParamIndex; }
};

// The fixed name of each value type (the editor's scheme bank groups schemes by it).
template <class T> struct CPSTypeName;
template <> struct CPSTypeName<float>
{
	static constexpr const char* Name = "float";
};
template <> struct CPSTypeName<uint32>
{
	static constexpr const char* Name = "int32";
};
template <> struct CPSTypeName<sint32>
{
	static constexpr const char* Name = "UNKNOWN";
};
template <> struct CPSTypeName<CRGBA>
{
	static constexpr const char* Name = "CRGBA";
};
template <> struct CPSTypeName<CPlaneBasis>
{
	static constexpr const char* Name = "CPlaneBasis";
};

template <class T> class CPSAttribMaker : public CPSAttribMakerBase
{
public:
	explicit CPSAttribMaker(float nbCycles = 1.f) : _NbCycles(nbCycles) {}

	// Version 1, then the number of cycles.
	void serial(VXMISC::IStream& f) override
	{
		f.serialVersion(1);
		f.serial(_NbCycles);
		if (f.isReading() && !(_NbCycles >= 0.f))
			throw VXMISC::EInvalidDataStream(f, "particle scheme with a negative number of cycles");
	}
	virtual const char* getTypeName() const { return CPSTypeName<T>::Name; }
	// A new scheme equal to this one, owned by the caller.
	virtual CPSAttribMakerBase* clone() const = 0;

	// The value for one input in [0, 1].
	virtual T get(float /* input */)
	{
		vxassert(0);
		return T();
	}
	// The value for a particle created from that emitter state.
	virtual T get(const CPSEmitterState& state) = 0;
	// The value for particle index of the located.
	virtual T get(CPSLocated* loc, uint32 index) = 0;
	// count values from particle firstIndex into dest (stride bytes apart), or the scheme's own
	// storage when allowOwnData and it keeps them; srcStep is 16.16, 65536 for every particle.
	virtual void* make(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	                   bool allowOwnData = false, uint32 srcStep = (1 << 16), bool forceClamp = false) const = 0;
	// As make, each value written four times in a row (the corners of a quad).
	virtual void make4(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	                   uint32 srcStep = (1 << 16)) const = 0;
	// As make, each value written nbReplicate (at least 2) times in a row.
	virtual void makeN(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	                   uint32 srcStep = (1 << 16)) const = 0;
	virtual T getMinValue() const { return T(); }
	virtual T getMaxValue() const { return T(); }

	virtual bool hasInputChoice() const { return false; }
	virtual void setInput(const CPSInputSource& /* input */) {}
	virtual CPSInputSource getInput() const { return CPSInputSource(); }
	virtual bool supportsClamping() const { return false; }
	virtual void setClamping(bool /* enable */) {}
	virtual bool getClamping() const { return false; }

	// Schemes that keep one value per particle follow the located through these.
	virtual void deleteElement(uint32 /* index */) { vxassert(false); }
	virtual void newElement(const CPSEmitterState& /* state */) { vxassert(false); }
	virtual void resize(uint32 /* capacity */, uint32 /* nbPresentElements */) { vxassert(false); }
	// The driver's vertex colour byte order (colour schemes only).
	virtual void setColorType(CVertexBuffer::TVertexColorFormat /* format */) {}

	bool hasMemory() const { return _HasMemory; }
	void setNbCycles(float nbCycles)
	{
		vxassert(nbCycles >= 0);
		_NbCycles = nbCycles;
	}
	float getNbCycles() const { return _NbCycles; }

protected:
	float _NbCycles;
	bool _HasMemory = false;
};

// Replaces an owned scheme: the old one is deleted, and a new one that keeps per-particle values
// is sized to its owner's maximum and size at once.
template <class T, class TOwner>
void psReplaceScheme(CPSAttribMaker<T>*& slot, CPSAttribMaker<T>* scheme, const TOwner* owner)
{
	if (scheme == slot)
		return;
	delete slot;
	slot = scheme;
	if (scheme && owner && scheme->hasMemory())
		scheme->resize(owner->getMaxSize(), owner->getSize());
}

// The operators of the binary-operator schemes, stored as 32-bit integers.
struct CPSBinOp
{
	enum TBinOp : uint32
	{
		selectArg1 = 0,
		selectArg2,
		modulate,
		add,
		subtract,
		BinOpLast
	};
};
using TPSBinOp = CPSBinOp::TBinOp;

// Products, sums and differences of the operator schemes: floats in single precision, integers
// modulo 2^32 (signed ones as two's complement, without overflow).
template <class T> T psWrapMul(T a, T b)
{
	if constexpr (std::is_same_v<T, sint32>)
		return sint32(uint32(a) * uint32(b));
	else
		return a * b;
}
template <class T> T psWrapAdd(T a, T b)
{
	if constexpr (std::is_same_v<T, sint32>)
		return sint32(uint32(a) + uint32(b));
	else
		return a + b;
}
template <class T> T psWrapSub(T a, T b)
{
	if constexpr (std::is_same_v<T, sint32>)
		return sint32(uint32(a) - uint32(b));
	else
		return a - b;
}

// The range of a binary-operator scheme of float, uint32 or sint32 from its arguments' ranges.
// An unsigned subtraction never wraps below 0.
template <class T> T psBinOpMinValue(uint32 op, T min0, T max0, T min1, T max1)
{
	switch (op)
	{
		case CPSBinOp::selectArg1:
			return min0;
		case CPSBinOp::selectArg2:
			return min1;
		case CPSBinOp::modulate:
			if constexpr (std::is_same_v<T, uint32>)
				return min0 * min1;
			else
				return std::min(std::min(psWrapMul(min0, min1), psWrapMul(min0, max1)),
				                std::min(psWrapMul(max0, min1), psWrapMul(max0, max1)));
		case CPSBinOp::add:
			return psWrapAdd(min0, min1);
		case CPSBinOp::subtract:
			if constexpr (std::is_same_v<T, uint32>)
				return max1 > min0 ? 0 : min0 - max1;
			else
				return psWrapSub(min0, max1);
		default:
			vxassert(0);
			return T(0);
	}
}

template <class T> T psBinOpMaxValue(uint32 op, T min0, T max0, T min1, T max1)
{
	switch (op)
	{
		case CPSBinOp::selectArg1:
			return max0;
		case CPSBinOp::selectArg2:
			return max1;
		case CPSBinOp::modulate:
			if constexpr (std::is_same_v<T, uint32>)
				return max0 * max1;
			else
				return std::max(std::max(psWrapMul(min0, min1), psWrapMul(min0, max1)),
				                std::max(psWrapMul(max0, min1), psWrapMul(max0, max1)));
		case CPSBinOp::add:
			return psWrapAdd(max0, max1);
		case CPSBinOp::subtract:
			if constexpr (std::is_same_v<T, uint32>)
				return min1 > max0 ? 0 : max0 - min1;
			else
				return psWrapSub(max0, min1);
		default:
			vxassert(0);
			return T(0);
	}
}

// Writes or reads an owned scheme as a polymorphic pointer (null allowed). On reading, the
// pointer is replaced by what was read; the caller deletes what it held before.
template <class T> void serialScheme(VXMISC::IStream& f, CPSAttribMaker<T>*& scheme)
{
	if (!f.isReading())
	{
		VXMISC::IStreamable* p = scheme;
		f.serialIStreamable(p);
		return;
	}
	scheme = static_cast<CPSAttribMaker<T>*>(PSSchemeDetail::readScheme(
	    f, typeid(CPSAttribMaker<T>),
	    [](VXMISC::IStreamable* p) -> CPSAttribMakerBase* { return dynamic_cast<CPSAttribMaker<T>*>(p); }));
}

} // namespace VX3D

#endif
