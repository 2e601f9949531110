// CPSReadGuard: keeps the reading of a system record, or of a located read alone, safe on damaged
// data. While one is read, every particle object made (systems, locateds, bound objects, schemes)
// is tracked; at the end the graph is checked (each object owned once, every reference inside the
// system or the located, the registrations of forces and zones matching their targets). When the
// read throws or the check fails, every object made is freed without following its references,
// and the root is left empty.
#ifndef VX3D_PS_READ_GUARD_H
#define VX3D_PS_READ_GUARD_H

#include <functional>

#include "vyx/misc/stream.h"

namespace VX3D
{

class CParticleSystem;
class CPSLocated;
class CPSLocatedBindable;
class CPSAttribMakerBase;

class CPSReadGuard
{
public:
	// Runs body, the reading of root's record; the outermost call checks and cleans.
	static void readSystem(CParticleSystem& root, VXMISC::IStream& f, const std::function<void()>& body);
	// The same for a located read alone: owned by no system, it holds every object made.
	static void readLocated(CPSLocated& root, VXMISC::IStream& f, const std::function<void()>& body);
	// Runs body, the reading of a bound object's links to locateds (targets, emitted type). Within
	// a guarded read it just runs; outside one (a bound object read alone) a link may only lead
	// back to a located read before: one made there would be nobody's, and is refused. The caller
	// clears its links when this throws.
	static void readLinks(VXMISC::IStream& f, const std::function<void()>& body);

	// Called by the constructors and destructors of the tracked classes.
	static void created(CParticleSystem* ps);
	static void destroyed(CParticleSystem* ps);
	static void created(CPSLocated* loc);
	static void destroyed(CPSLocated* loc);
	static void created(CPSLocatedBindable* lb);
	static void destroyed(CPSLocatedBindable* lb);
	static void created(CPSAttribMakerBase* scheme);
	static void destroyed(CPSAttribMakerBase* scheme);

	// Frees an object read in a slot that refuses it, unless the guard will free it.
	static void discard(VXMISC::IStreamable* object);

	// True while a guarded read (a system, a located alone, links) runs on this thread.
	static bool reading();

	// An owner link: a bound object's located, a located's system. In a guarded read the owner
	// may first appear there, and the read frees what it made on a failure. An object read
	// alone links back to an owner read before it, or to none: one it made would be nobody's.
	template <class T> static void serialOwner(VXMISC::IStream& f, T*& owner)
	{
		if (reading())
			f.serialPtr(owner);
		else
			f.serialBackPtr(owner);
	}
};

} // namespace VX3D

#endif
