/*
 * Copies one element of a particle system by duplicating the system around it and taking the
 * element out of the duplicate. The element is found in the copy by its index in the source, as
 * the order is the same in both. Stream and registry errors end in a warning and a null result.
 */
#include "dup_ps.h"

#include <memory>

#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_located.h"

using namespace VX3D;
using namespace VXMISC;

namespace VXMI
{

CPSLocated* DupPSLocated(const CPSLocated* in)
{
	if (!in)
		return nullptr;
	try
	{
		const CParticleSystem* srcPS = in->getOwner();
		// With no system around it, the located is copied alone.
		if (!srcPS)
			return DupSerializable<CPSLocated>(in);
		const uint32 index = srcPS->getIndexOf(*in);
		std::unique_ptr<CParticleSystem> copy(DupSerializable<CParticleSystem>(srcPS));
		if (!copy || index >= copy->getNbProcess())
			return nullptr;
		copy->setScene(srcPS->getScene());
		std::unique_ptr<CParticleSystemProcess> process(copy->detach(index));
		auto* located = dynamic_cast<CPSLocated*>(process.get());
		// Ownership passes to the caller only if the cast worked; otherwise the detached process
		// is deleted here. The rest of the copied system is deleted on return in both cases.
		if (located)
			process.release();
		return located;
	}
	catch (const EStream& e)
	{
		vxwarning("Copy of a located: %s", e.what());
	}
	catch (const ERegistry& e)
	{
		vxwarning("Copy of a located: %s", e.what());
	}
	return nullptr;
}

CPSLocatedBindable* DupPSLocatedBindable(const CPSLocatedBindable* in)
{
	if (!in)
		return nullptr;
	try
	{
		const CPSLocated* srcLoc = in->getOwner();
		const CParticleSystem* srcPS = srcLoc ? srcLoc->getOwner() : nullptr;
		if (!srcLoc)
			return DupSerializable<CPSLocatedBindable>(in);
		if (!srcPS)
		{
			// A located of no system: copied with its located.
			std::unique_ptr<CPSLocated> loc(DupSerializable<CPSLocated>(srcLoc));
			const uint32 bindIndex = srcLoc->getIndexOf(in);
			return loc && bindIndex < loc->getNbBoundObjects() ? loc->unbind(bindIndex) : nullptr;
		}
		const uint32 locIndex = srcPS->getIndexOf(*srcLoc);
		const uint32 bindIndex = srcLoc->getIndexOf(in);
		std::unique_ptr<CParticleSystem> copy(DupSerializable<CParticleSystem>(srcPS));
		if (!copy || locIndex >= copy->getNbProcess())
			return nullptr;
		copy->setScene(srcPS->getScene());
		auto* loc = dynamic_cast<CPSLocated*>(copy->getProcess(locIndex));
		if (!loc || bindIndex >= loc->getNbBoundObjects())
			return nullptr;
		// The unbound object outlives the copied system, which is destroyed on return.
		return loc->unbind(bindIndex);
	}
	catch (const EStream& e)
	{
		vxwarning("Copy of a bound object: %s", e.what());
	}
	catch (const ERegistry& e)
	{
		vxwarning("Copy of a bound object: %s", e.what());
	}
	return nullptr;
}

} // namespace VXMI
