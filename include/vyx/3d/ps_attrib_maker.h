// CPSAttribMaker<T>: the scheme that gives a per-particle value of type T (lives, masses,
// periods, colours, bases). The concrete schemes build on this interface.
#ifndef VX3D_PS_ATTRIB_MAKER_H
#define VX3D_PS_ATTRIB_MAKER_H

#include "vyx/3d/ps_attrib.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/debug.h"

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

template <class T>
class CPSAttribMaker : public CPSAttribMakerBase
{
public:
	explicit CPSAttribMaker(float nbCycles = 1.f) : _NbCycles(nbCycles) {}

	// The value for particle index of the located.
	virtual T get(CPSLocated* loc, uint32 index) = 0;
	// The value for a particle created from that emitter state.
	virtual T get(const CPSEmitterState& state) = 0;
	// The value for one input in [0, 1].
	virtual T get(float /* input */)
	{
		vxassert(0);
		return T();
	}
	// count values from particle startIndex into tab (stride bytes apart), or the scheme's own
	// storage when allowNoCopy and it keeps them; srcStep is 16.16, 65536 for every particle.
	virtual void* make(CPSLocated* loc, uint32 startIndex, void* tab, uint32 stride, uint32 numAttrib,
	                   bool allowNoCopy = false, uint32 srcStep = (1 << 16), bool forceClampEntry = false) const = 0;
	virtual T getMinValue() const { return T(); }
	virtual T getMaxValue() const { return T(); }

	// Schemes that keep one value per particle follow the located through these.
	bool hasMemory() const { return _HasMemory; }
	virtual void newElement(const CPSEmitterState& /* state */) { vxassert(false); }
	virtual void deleteElement(uint32 /* index */) { vxassert(false); }
	virtual void resize(uint32 /* capacity */, uint32 /* nbPresentElements */) { vxassert(false); }

protected:
	float _NbCycles;
	bool _HasMemory = false;
};

// Writes or reads an owned scheme as a polymorphic pointer (null allowed). On reading, the
// pointer is replaced by what was read; the caller deletes what it held before.
template <class T>
void serialScheme(VXMISC::IStream& f, CPSAttribMaker<T>*& scheme)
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
