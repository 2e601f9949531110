// An object with numbered animated values, a 32-bit set of the values touched since it last looked,
// and a father that it marks when it is touched.
#ifndef VX3D_ANIMATABLE_H
#define VX3D_ANIMATABLE_H

#include <string>

#include "vyx/3d/animated_value.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class ITrack;
class CChannelMixer;

class IAnimatable : public VXMISC::CRefCount
{
public:
	IAnimatable() = default;
	virtual ~IAnimatable() {}

	virtual IAnimatedValue* getValue(uint32 valueId) = 0;
	virtual const char* getValueName(uint32 valueId) const = 0;
	// The track that gives the value when no animation drives it.
	virtual ITrack* getDefaultTrack(uint32 valueId) = 0;
	virtual void registerToChannelMixer(CChannelMixer* chanMixer, const std::string& prefix) = 0;

	// The bit set has a fixed width: value ids run from 0 to 31.
	void resize(uint32 count) { vxassert(count<=32); }

	void touch(uint32 valueId) { _BitSet |= bit(valueId); }
	bool isTouched(uint32 valueId) const { return (_BitSet & bit(valueId)) != 0; }
	void clearFlag(uint32 valueId) { _BitSet &= ~bit(valueId); }

	// Stores the father and the bit this object sets in it, then marks the father.
	void setFather(IAnimatable* father, uint32 fatherOwnerBit)
	{
		_Father = father;
		_FatherOwnerBit = fatherOwnerBit;
		touchParents();
	}

	// Marks the fathers up to the first one that already holds this object's owner bit.
	void touchParents()
	{
		IAnimatable* current = this;
		while (current->_Father && !current->_Father->isTouched(_FatherOwnerBit))
		{
			current->_Father->touch(current->_FatherOwnerBit);
			current = current->_Father;
		}
	}

	// Registers one value as a channel named prefix + value name; the channel id, or -1.
	sint32 addValue(CChannelMixer* chanMixer, uint32 valueId, uint32 ownerValueId, const std::string& prefix,
	                bool detail);

private:
	// Ids beyond 31 give no bit, so that they touch and test nothing.
	static uint32 bit(uint32 valueId) { return valueId < 32 ? uint32(1) << valueId : 0; }

	uint32 _BitSet = 0;
	IAnimatable* _Father = nullptr;
	uint32 _FatherOwnerBit = 0;
};

} // namespace VX3D

#endif
