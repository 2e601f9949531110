// IPSMover: how the editor moves, orients and scales instance k of a particle object.
#ifndef VX3D_PS_MOVER_H
#define VX3D_PS_MOVER_H

#include "vyx/misc/matrix.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class IPSMover
{
public:
	virtual ~IPSMover() = default;
	virtual bool supportsUniformScaling() const { return false; }
	virtual bool supportsNonUniformScaling() const { return false; }
	virtual void setScale(VXMISC::uint32 /* index */, const VXMISC::CVector& /* scale */) {}
	virtual void setScale(VXMISC::uint32 /* index */, float /* scale */) {}
	virtual VXMISC::CVector getScale(VXMISC::uint32 /* index */) const { return VXMISC::CVector(1.f, 1.f, 1.f); }
	// Objects that keep only a normal per instance (planes).
	virtual bool onlyStoresNormal() const { return false; }
	virtual VXMISC::CVector getNormal(VXMISC::uint32 /* index */) { return VXMISC::CVector(0.f, 0.f, 0.f); }
	virtual void setNormal(VXMISC::uint32 /* index */, VXMISC::CVector /* normal */) {}
	virtual void setMatrix(VXMISC::uint32 index, const VXMISC::CMatrix& m) = 0;
	virtual VXMISC::CMatrix getMatrix(VXMISC::uint32 index) const = 0;
};

} // namespace VX3D

#endif
