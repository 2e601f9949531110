// CPSDirection: an object of the particle code that has a direction the editor can set.
#ifndef VX3D_PS_DIRECTION_H
#define VX3D_PS_DIRECTION_H

#include <string>

#include "vyx/misc/vector.h"

namespace VX3D
{

class CPSDirection
{
public:
	virtual ~CPSDirection() = default;
	virtual void setDirection(const VXMISC::CVector& dir) = 0;
	virtual VXMISC::CVector getDirection() const = 0;
	// Whether the direction can follow a named global value.
	virtual bool supportsGlobalVectorValue() const { return false; }
	virtual void enableGlobalVectorValue(const std::string& /* name */) {}
	virtual std::string getGlobalVectorValueName() const { return std::string(); }
};

} // namespace VX3D

#endif
