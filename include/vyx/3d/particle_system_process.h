// CParticleSystemProcess: the base of what a particle system holds in its process list (the
// located groups), and CPSEnterLeave, a scope tracer for debugging.
#ifndef VX3D_PARTICLE_SYSTEM_PROCESS_H
#define VX3D_PARTICLE_SYSTEM_PROCESS_H

#include <string>
#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"

namespace VX3D
{

using VXMISC::uint32;

class CParticleSystem;
class CFontGenerator;
class CFontManager;
class IDriver;
class ITexture;

// The basis in which positions are expressed.
enum TPSMatrixMode
{
	PSSystemMatrix = 0,
	PSWorldMatrix,
	PSUserMatrix,
	PSMatrixModeCount
};

// The passes of a step.
enum TPSProcessPass
{
	PSMotion = 0,
	PSSolidRender,
	PSBlendRender,
	PSToolRender
};

// Times of the simulation are kept as floats.
typedef float TAnimationTime;

typedef std::vector<VXMISC::CSmartPtr<ITexture>> TPSTextureList;

class CParticleSystemProcess : public VXMISC::IStreamable
{
public:
	CParticleSystemProcess() = default;
	~CParticleSystemProcess() override = default;

	// Version 2: owner, matrix mode.
	void serial(VXMISC::IStream& f) override;
	virtual void step(TPSProcessPass pass) = 0;
	// False when the process gives no box.
	virtual bool computeBBox(VXMISC::CAABBox& aabbox) = 0;
	virtual void releaseRefTo(const CParticleSystemProcess* other) = 0;
	virtual void releaseAllRef() = 0;
	virtual void setMatrixMode(TPSMatrixMode matrixMode);
	virtual bool hasParticles() const { return false; }
	virtual bool hasEmitters() const { return false; }
	virtual uint32 getNumWantedTris() const = 0;
	virtual bool isParametricMotionEnabled() const { return false; }
	virtual void performParametricMotion(TAnimationTime date);
	virtual void systemDateChanged() {}
	virtual bool isLocated() const { return false; }
	virtual uint32 getUserMatrixUsageCount() const;
	virtual void enumTexs(TPSTextureList& dest, IDriver& drv) = 0;
	virtual void setZBias(float value) = 0;
	virtual void onShow(bool shown) = 0;

	// Moves the process to another system, carrying its user-matrix references.
	void setOwner(CParticleSystem* ps);
	CParticleSystem* getOwner() { return _Owner; }
	const CParticleSystem* getOwner() const { return _Owner; }
	TPSMatrixMode getMatrixMode() const { return _MatrixMode; }

	// Kept by the owner: the position in its process list, which also selects the spawn buffer.
	uint32 getIndex() const { return _Index; }
	void setIndex(uint32 index) { _Index = index; }

	CFontGenerator* getFontGenerator();
	const CFontGenerator* getFontGenerator() const;
	CFontManager* getFontManager();
	const CFontManager* getFontManager() const;

protected:
	CParticleSystem* _Owner = nullptr;
	TPSMatrixMode _MatrixMode = PSSystemMatrix;
	uint32 _Index = 0;
};

// Reads a matrix mode stored as a 32-bit enum, refusing values outside the three.
void serialMatrixMode(VXMISC::IStream& f, TPSMatrixMode& mode);

// Logs entering and leaving a scope, indented by depth, while the depth is within the verbosity.
class CPSEnterLeave
{
public:
	explicit CPSEnterLeave(const char* name);
	~CPSEnterLeave();
	CPSEnterLeave(const CPSEnterLeave&) = delete;
	CPSEnterLeave& operator=(const CPSEnterLeave&) = delete;

	// The name of the system being processed, shown by the trace (empty at load).
	static std::string& currentSystemName();
	static VXMISC::sint32 depth();
	static const VXMISC::sint32 Verbosity = 1;

private:
	std::string _Name;
};

} // namespace VX3D

#endif
