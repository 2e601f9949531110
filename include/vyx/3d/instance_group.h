// A group of instances with its clusters and portals.
#ifndef VX3D_INSTANCE_GROUP_H
#define VX3D_INSTANCE_GROUP_H

#include <vector>

#include "vyx/misc/smart_ptr.h"

namespace VX3D
{

class CCluster;

class CInstanceGroup : public VXMISC::CRefCount
{
public:
	virtual ~CInstanceGroup() {}

	std::vector<CCluster*> _ClusterInstances;
};

} // namespace VX3D

#endif
