// CPSZone: the base of the collision zones of its targets.
#ifndef VX3D_PS_ZONE_H
#define VX3D_PS_ZONE_H

#include "vyx/3d/ps_located.h"

namespace VX3D
{

class CPSZone : public CPSTargetLocatedBindable
{
public:
	// What happens to a particle that hits the zone.
	enum TCollisionBehaviour
	{
		bounce = 0,
		destroy = 1
	};

	CPSZone() = default;

	uint32 getType() const override { return PSBindableZone; }
	uint32 getPriority() const override { return PSZonePriority; }
	bool doesProduceBBox() const override { return false; }
	// Version 1: the target record, then the zone's own fields.
	void serial(VXMISC::IStream& f) override;
	void attachTarget(CPSLocated* ptr) override;
	void releaseTargetRsc(CPSLocated* target) override;
	void step(TPSProcessPass /* pass */) override {}
	void newElement(const CPSEmitterState& /* info */) override {}
	void deleteElement(uint32 /* index */) override {}
	void resize(uint32 /* size */) override {}

	virtual void show() {}
	// For every particle from startIndex whose segment crosses the zone, merges a collision record
	// into the located's table, the nearest winning.
	virtual void computeCollisions(CPSLocated& target, uint32 firstInstanceIndex, const CVector* posBefore,
	                               const CVector* posAfter) = 0;

	void setCollisionBehaviour(TCollisionBehaviour behaviour) { _CollisionBehaviour = behaviour; }
	TCollisionBehaviour getCollisionBehaviour() const { return _CollisionBehaviour; }

protected:
	TCollisionBehaviour _CollisionBehaviour = bounce;
};

} // namespace VX3D

#endif
