// CPSAttribMakerBinOp<T>: the scheme whose value combines the values of two argument schemes of
// the same type (one of them, their product, sum or difference). Arguments may be operators in
// turn, so schemes form trees; the operator owns its arguments and passes the particle notices
// on to those that keep per-particle values.
#ifndef VX3D_PS_ATTRIB_MAKER_BIN_OP_H
#define VX3D_PS_ATTRIB_MAKER_BIN_OP_H

#include <memory>
#include <type_traits>

#include "vyx/3d/ps_attrib_maker.h"
#include "vyx/3d/ps_attrib_maker_bin_op_inline.h"
#include "vyx/3d/ps_attrib_maker_helper.h"

namespace VX3D
{

template <class T> class CPSAttribMakerBinOp : public CPSAttribMaker<T>
{
public:
	// Values asked of each argument at a time.
	static constexpr uint32 ChunkSize = 1024;

	CPSAttribMakerBinOp() : CPSAttribMaker<T>(1.f) { this->_HasMemory = true; }
	// A deep copy: the copy owns clones of the arguments (a missing one stays missing).
	CPSAttribMakerBinOp(const CPSAttribMakerBinOp& src)
	    : CPSAttribMaker<T>(src), _Op(src._Op), _Size(src._Size), _MaxSize(src._MaxSize)
	{
		std::unique_ptr<CPSAttribMaker<T>> a0(cloneArg(src._Arg[0]));
		std::unique_ptr<CPSAttribMaker<T>> a1(cloneArg(src._Arg[1]));
		_Arg[0] = a0.release();
		_Arg[1] = a1.release();
	}
	CPSAttribMakerBinOp& operator=(const CPSAttribMakerBinOp&) = delete;
	~CPSAttribMakerBinOp() override
	{
		delete _Arg[0];
		delete _Arg[1];
	}

	// Plane bases only compose; every other type takes all five operators.
	static bool supportOp(TPSBinOp op)
	{
		if constexpr (std::is_same_v<T, CPlaneBasis>)
			return op == CPSBinOp::selectArg1 || op == CPSBinOp::selectArg2 || op == CPSBinOp::modulate;
		else
			return true;
	}
	// An unsupported operator is reported and kept.
	void setOp(TPSBinOp op)
	{
		vxassert(supportOp(op));
		_Op = uint32(op);
	}
	TPSBinOp getOp() const { return TPSBinOp(_Op); }

	// Takes ownership of arg; one with per-particle values is sized to the particles known.
	void setArg(uint32 argNb, CPSAttribMaker<T>* arg)
	{
		vxassert(argNb < 2);
		if (argNb >= 2 || arg == _Arg[argNb])
			return;
		delete _Arg[argNb];
		_Arg[argNb] = arg;
		if (arg && arg->hasMemory())
			arg->resize(_MaxSize, _Size);
	}
	CPSAttribMaker<T>* getArg(uint32 argNb) const
	{
		vxassert(argNb < 2);
		return argNb < 2 ? _Arg[argNb] : nullptr;
	}

	T get(const CPSEmitterState& state) override
	{
		return single([&](CPSAttribMaker<T>* a) { return a->get(state); });
	}
	T get(CPSLocated* loc, uint32 index) override
	{
		return single([&](CPSAttribMaker<T>* a) { return a->get(loc, index); });
	}

	void* make(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, bool allowOwnData = false,
	           uint32 srcStep = (1 << 16), bool forceClamp = false) const override
	{
		if (!checkArgs())
			return dest;
		if (_Op == CPSBinOp::selectArg1 || _Op == CPSBinOp::selectArg2)
			return _Arg[_Op]->make(loc, firstIndex, dest, stride, count, allowOwnData, srcStep, forceClamp);
		chunks(loc, firstIndex, count, srcStep, forceClamp,
		       [&](const T* a, const T* b, uint32 done, uint32 n)
		       { PSBinOpBatch(static_cast<uint8*>(dest) + size_t(done) * stride, a, b, stride, n, _Op); });
		return dest;
	}
	void make4(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count,
	           uint32 srcStep = (1 << 16)) const override
	{
		if (!checkArgs())
			return;
		if (_Op == CPSBinOp::selectArg1 || _Op == CPSBinOp::selectArg2)
			return _Arg[_Op]->make4(loc, firstIndex, dest, stride, count, srcStep);
		chunks(loc, firstIndex, count, srcStep, false,
		       [&](const T* a, const T* b, uint32 done, uint32 n)
		       { PSBinOpBatch4(static_cast<uint8*>(dest) + size_t(done) * 4 * stride, a, b, stride, n, _Op); });
	}
	void makeN(CPSLocated* loc, uint32 firstIndex, void* dest, uint32 stride, uint32 count, uint32 nbReplicate,
	           uint32 srcStep = (1 << 16)) const override
	{
		if (!checkArgs())
			return;
		if (_Op == CPSBinOp::selectArg1 || _Op == CPSBinOp::selectArg2)
			return _Arg[_Op]->makeN(loc, firstIndex, dest, stride, count, nbReplicate, srcStep);
		chunks(loc, firstIndex, count, srcStep, false,
		       [&](const T* a, const T* b, uint32 done, uint32 n) {
			       PSBinOpBatchN(static_cast<uint8*>(dest) + size_t(done) * nbReplicate * stride, a, b, stride, n, _Op,
			                     nbReplicate);
		       });
	}

	// Numbers: the range of the operator over its arguments' ranges; colours and bases have none.
	T getMinValue() const override { return bound(false); }
	T getMaxValue() const override { return bound(true); }

	void newElement(const CPSEmitterState& state) override
	{
		for (CPSAttribMaker<T>* a : _Arg)
			if (a && a->hasMemory())
				a->newElement(state);
		if (_Size != _MaxSize)
			++_Size;
	}
	void deleteElement(uint32 index) override
	{
		for (CPSAttribMaker<T>* a : _Arg)
			if (a && a->hasMemory())
				a->deleteElement(index);
		vxassert(_Size != 0);
		if (_Size != 0)
			--_Size;
	}
	void resize(uint32 capacity, uint32 nbPresentElements) override
	{
		vxassert(capacity < (1 << 16));
		_MaxSize = capacity;
		_Size = nbPresentElements;
		for (CPSAttribMaker<T>* a : _Arg)
			if (a && a->hasMemory())
				a->resize(capacity, nbPresentElements);
	}

	// Version 1: the operator, both arguments (polymorphic pointers), the count and the capacity.
	// The number of cycles is not stored.
	void serial(VXMISC::IStream& f) override
	{
		f.serialVersion(1);
		PSSchemeDetail::CNestedRead depth(f);
		if (f.isReading())
		{
			delete _Arg[0];
			delete _Arg[1];
			_Arg[0] = _Arg[1] = nullptr;
		}
		sint32 op = sint32(_Op);
		f.serial(op);
		_Op = uint32(op);
		try
		{
			serialScheme(f, _Arg[0]);
			serialScheme(f, _Arg[1]);
			uint32 size = _Size, maxSize = _MaxSize;
			f.serial(size, maxSize);
			if (f.isReading())
			{
				if (maxSize >= (1u << 16) || size > maxSize)
					throw VXMISC::EInvalidDataStream(f, "particle operator scheme with a bad particle count");
				_Size = size;
				_MaxSize = maxSize;
			}
		}
		catch (...)
		{
			// A failed read leaves no argument: whoever frees the objects read so far (the caller,
			// or the system read's guard, one object at a time) never frees one twice.
			if (f.isReading())
			{
				delete _Arg[0];
				delete _Arg[1];
				_Arg[0] = _Arg[1] = nullptr;
			}
			throw;
		}
	}

	uint32 getSize() const { return _Size; }
	uint32 getMaxSize() const { return _MaxSize; }

protected:
	uint32 _Op = CPSBinOp::selectArg1;
	CPSAttribMaker<T>* _Arg[2] = {nullptr, nullptr};
	uint32 _Size = 0;
	uint32 _MaxSize = 0;

private:
	static CPSAttribMaker<T>* cloneArg(const CPSAttribMaker<T>* a)
	{
		return a ? static_cast<CPSAttribMaker<T>*>(a->clone()) : nullptr;
	}

	bool checkArgs() const
	{
		vxassert(_Arg[0] && _Arg[1]);
		return _Arg[0] && _Arg[1];
	}

	template <class Get> T single(Get get)
	{
		if (!checkArgs())
			return T();
		switch (_Op)
		{
			case CPSBinOp::selectArg1:
				return get(_Arg[0]);
			case CPSBinOp::selectArg2:
				return get(_Arg[1]);
			case CPSBinOp::modulate:
			{
				const T a = get(_Arg[0]);
				return PSBinOpModulate(a, get(_Arg[1]));
			}
			case CPSBinOp::add:
			{
				const T a = get(_Arg[0]);
				return PSBinOpAdd(a, get(_Arg[1]));
			}
			case CPSBinOp::subtract:
			{
				const T a = get(_Arg[0]);
				return PSBinOpSubtract(a, get(_Arg[1]));
			}
			default:
				vxstop;
				return T();
		}
	}

	// Both arguments' values, ChunkSize at a time, handed to write with the values done so far.
	template <class Write>
	void chunks(CPSLocated* loc, uint32 firstIndex, uint32 count, uint32 srcStep, bool forceClamp, Write write) const
	{
		T buf0[ChunkSize], buf1[ChunkSize];
		for (uint32 done = 0; done < count;)
		{
			const uint32 n = std::min(count - done, ChunkSize);
			const T* p0 = static_cast<const T*>(
			    _Arg[0]->make(loc, firstIndex + done, buf0, sizeof(T), n, true, srcStep, forceClamp));
			const T* p1 = static_cast<const T*>(
			    _Arg[1]->make(loc, firstIndex + done, buf1, sizeof(T), n, true, srcStep, forceClamp));
			write(p0, p1, done, n);
			done += n;
		}
	}

	T bound(bool upper) const
	{
		if constexpr (std::is_same_v<T, CRGBA> || std::is_same_v<T, CPlaneBasis>)
		{
			(void)upper;
			return CPSAttribMaker<T>::getMinValue();
		}
		else
		{
			if (!checkArgs())
				return T(0);
			const T min0 = _Arg[0]->getMinValue(), max0 = _Arg[0]->getMaxValue();
			const T min1 = _Arg[1]->getMinValue(), max1 = _Arg[1]->getMaxValue();
			return upper ? psBinOpMaxValue<T>(_Op, min0, max0, min1, max1)
			             : psBinOpMinValue<T>(_Op, min0, max0, min1, max1);
		}
	}
};

} // namespace VX3D

#endif
