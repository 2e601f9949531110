/*
 * Holds what a particle process does whatever its kind: saving its matrix mode, following its
 * owning system, and reaching the fonts through that owner. The owner is told how many user matrix
 * uses the process makes, so mode and owner go through setters that keep it informed.
 * CPSEnterLeave is separate: a scoped trace object sharing one depth counter and one system name.
 */
#include "vyx/3d/particle_system_process.h"

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_read_guard.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

void serialMatrixMode(VXMISC::IStream& f, TPSMatrixMode& mode)
{
	if (!f.isReading())
	{
		f.serialEnum(mode);
		return;
	}
	// The number is read as a plain integer and checked before the cast, so -1 or
	// PSMatrixModeCount throws and leaves mode unchanged.
	VXMISC::sint32 value;
	f.serial(value);
	if (value < 0 || value >= PSMatrixModeCount)
		throw VXMISC::EInvalidDataStream(f, "particle matrix mode out of range");
	mode = TPSMatrixMode(value);
}

void CParticleSystemProcess::serial(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(2);
	CPSReadGuard::serialOwner(f, _Owner);
	if (ver == 1)
	{
		vxassert(f.isReading());
		// Version 1 stored one flag: true becomes PSSystemMatrix and false PSWorldMatrix, so such
		// a record cannot yield PSUserMatrix.
		bool usesSystemBasis = true;
		f.serial(usesSystemBasis);
		_MatrixMode = usesSystemBasis ? PSSystemMatrix : PSWorldMatrix;
	}
	if (ver >= 2)
		serialMatrixMode(f, _MatrixMode);
}

void CParticleSystemProcess::setMatrixMode(TPSMatrixMode matrixMode)
{
	vxassert((uint32)matrixMode < PSMatrixModeCount);
	if ((uint32)matrixMode >= PSMatrixModeCount)
		return;
	// The owner hears of the change while _MatrixMode still has the old value.
	if (matrixMode != _MatrixMode && _Owner)
		_Owner->matrixModeChanged(this, _MatrixMode, matrixMode);
	_MatrixMode = matrixMode;
}

void CParticleSystemProcess::performParametricMotion(TAnimationTime /* date */)
{
	// Only processes that support parametric motion may be asked.
	vxassert(0);
}

uint32 CParticleSystemProcess::getUserMatrixUsageCount() const
{
	return _MatrixMode == PSUserMatrix ? 1 : 0;
}

void CParticleSystemProcess::setOwner(CParticleSystem* ps)
{
	if (ps == _Owner)
		return;
	// Detaching runs releaseAllRef first, while _Owner still points to the old system.
	if (!ps)
		releaseAllRef();
	if (_Owner)
		_Owner->releaseRefForUserSysCoordInfo(getUserMatrixUsageCount());
	_Owner = ps;
	if (_Owner)
		_Owner->addRefForUserSysCoordInfo(getUserMatrixUsageCount());
}

CFontGenerator* CParticleSystemProcess::getFontGenerator()
{
	vxassert(_Owner);
	return _Owner ? _Owner->getFontGenerator() : nullptr;
}

const CFontGenerator* CParticleSystemProcess::getFontGenerator() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getFontGenerator() : nullptr;
}

CFontManager* CParticleSystemProcess::getFontManager()
{
	vxassert(_Owner);
	return _Owner ? _Owner->getFontManager() : nullptr;
}

const CFontManager* CParticleSystemProcess::getFontManager() const
{
	vxassert(_Owner);
	return _Owner ? _Owner->getFontManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace
{
VXMISC::sint32 EnterLeaveDepth = 0;
// The name of the system being processed, as the trace shows it.
std::string CurrentSystemName;
} // namespace

std::string& CPSEnterLeave::currentSystemName()
{
	return CurrentSystemName;
}

VXMISC::sint32 CPSEnterLeave::depth()
{
	return EnterLeaveDepth;
}

CPSEnterLeave::CPSEnterLeave(const char* name) : _Name(name ? name : "")
{
	++EnterLeaveDepth;
	if (EnterLeaveDepth <= Verbosity)
		vxinfo("Entering %s in %s", (std::string(size_t(EnterLeaveDepth), ' ') + _Name).c_str(),
		       currentSystemName().c_str());
}

CPSEnterLeave::~CPSEnterLeave()
{
	// Tested and printed before the decrement, so this line uses the same depth and indent as its
	// "Entering" line.
	if (EnterLeaveDepth <= Verbosity)
		vxinfo("Leaving %s in %s", (std::string(size_t(EnterLeaveDepth), ' ') + _Name).c_str(),
		       currentSystemName().c_str());
	--EnterLeaveDepth;
}

} // namespace VX3D
