// The state of a particle system before it is played: how many particles each located group
// had, their positions and speeds, and the matrix and scale of every instance of the bound
// objects that move per instance. Restoring puts the system back as it was.
#ifndef VX_MI_PS_INITIAL_POS_H
#define VX_MI_PS_INITIAL_POS_H

#include <utility>
#include <vector>

#include "vyx/misc/matrix.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VX3D
{
class CParticleSystem;
class CPSLocated;
class CPSLocatedBindable;
class IPSMover;
} // namespace VX3D

namespace VXMI
{

class CPSInitialPos
{
public:
	CPSInitialPos() = default;

	// Takes the snapshot; none may be held.
	void copySystemInitialPos(VX3D::CParticleSystem* ps);
	// Puts the system back, emitting nothing, and drops the snapshot; one must be held.
	void restoreSystem();
	// The element is about to go: its records are dropped so that a restore never touches it.
	void removeLocated(VX3D::CPSLocated* loc);
	void removeLocatedBindable(VX3D::CPSLocatedBindable* lb);
	bool isStateMemorized() const { return _PS != nullptr; }
	// Empties the records (the system stays).
	void reset();
	// Empties the records and drops the snapshot (its system is going).
	void clear()
	{
		reset();
		_PS = nullptr;
	}

	struct CInitPSInstanceInfo
	{
		VXMISC::uint32 Index;
		VX3D::CPSLocated* Loc;
		VXMISC::CVector Speed;
		VXMISC::CVector Pos;
	};
	struct CRotScaleInfo
	{
		VXMISC::uint32 Index;
		VX3D::CPSLocated* Loc;
		VX3D::CPSLocatedBindable* LB;
		VX3D::IPSMover* Psm;
		VXMISC::CMatrix Rot;
		VXMISC::CVector Scale;
	};
	const std::vector<CInitPSInstanceInfo>& getInstances() const { return _InitInfoVect; }
	const std::vector<CRotScaleInfo>& getMovers() const { return _RotScaleInfoVect; }
	const std::vector<std::pair<VX3D::CPSLocated*, VXMISC::uint32>>& getSizes() const { return _InitialSizeVect; }

private:
	std::vector<CInitPSInstanceInfo> _InitInfoVect;
	std::vector<CRotScaleInfo> _RotScaleInfoVect;
	std::vector<std::pair<VX3D::CPSLocated*, VXMISC::uint32>> _InitialSizeVect;
	VX3D::CParticleSystem* _PS = nullptr;
};

} // namespace VXMI

#endif
