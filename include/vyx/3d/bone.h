// Bones of a skeleton: the shared description of each bone and its current state.
#ifndef VX_3D_BONE_H
#define VX_3D_BONE_H

#include <string>

#include "vyx/misc/matrix.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::sint32;

// What every instance of a skeleton shares about one bone.
class CBoneBase : public VXMISC::CRefCount
{
public:
	std::string Name;
	// The parent bone, -1 for a root.
	sint32 FatherId = -1;
	// Object space of the bind pose to the bone's space.
	VXMISC::CMatrix InvBindPos;
};

class CBone
{
public:
	explicit CBone(CBoneBase* boneBase) : _BoneBase(boneBase) {}

	const CBoneBase& getBoneBase() const;
	// Object space of the bind pose to the bone's current position.
	const VXMISC::CMatrix& getBoneSkinMatrix() const { return _BoneSkinMatrix; }
	void setBoneSkinMatrix(const VXMISC::CMatrix& m) { _BoneSkinMatrix = m; }
	const VXMISC::CMatrix& getWorldMatrix() const { return _WorldMatrix; }
	void setWorldMatrix(const VXMISC::CMatrix& m) { _WorldMatrix = m; }

private:
	VXMISC::CSmartPtr<CBoneBase> _BoneBase;
	VXMISC::CMatrix _BoneSkinMatrix;
	VXMISC::CMatrix _WorldMatrix;
};

} // namespace VX3D

#endif
