// The public wrapper of an instance group, and its synchronous and background creation.
#ifndef VX3D_INSTANCE_GROUP_USER_H
#define VX3D_INSTANCE_GROUP_USER_H

#include <cstdint>
#include <string>

#include "vyx/3d/instance_group.h"

namespace VX3D
{

class CInstanceGroupUser
{
public:
	CInstanceGroupUser() = default;
	virtual ~CInstanceGroupUser() = default;
	CInstanceGroupUser(const CInstanceGroupUser&) = delete;
	CInstanceGroupUser& operator=(const CInstanceGroupUser&) = delete;

	// Finds the file in the search paths and reads the group; false for an empty name, a file
	// that is nowhere or does not open, or a stream that fails.
	bool init(const std::string& fileName, bool async);

	CInstanceGroup& getInternalIG() { return _InstanceGroup; }

	// Where a multi-LOD instance of the group reaches its last slot; other instances ignore it.
	void setCoarseMeshDist(uint32_t instanceIndex, float dist);

private:
	CInstanceGroup _InstanceGroup;
};

// The slot value of a background creation that failed.
inline CInstanceGroupUser* instanceGroupUserFailed()
{
	return reinterpret_cast<CInstanceGroupUser*>(~uintptr_t(0));
}

// The caller owns the result; null when the group cannot be loaded.
CInstanceGroupUser* createInstanceGroupUser(const std::string& name);
// Queues the load and returns at once; the caller nulls *slot first. The worker stores the new
// wrapper (owned by the caller) or instanceGroupUserFailed().
void createInstanceGroupUserAsync(const std::string& name, CInstanceGroupUser** slot);
// Waits until the worker has written *slot, then deletes the wrapper it holds, if any. The slot
// itself is left as it is.
void stopCreatingInstanceGroupUser(CInstanceGroupUser** slot);

} // namespace VX3D

#endif
