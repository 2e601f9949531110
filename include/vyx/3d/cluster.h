// A cell of an instance group's cluster system.
#ifndef VX3D_CLUSTER_H
#define VX3D_CLUSTER_H

#include <string>

#include "vyx/3d/transform.h"

namespace VX3D
{

class CInstanceGroup;

class CCluster : public CTransform
{
public:
	static void registerBasic();
	static CTransform* creator() { return new CCluster; }

	CCluster();

	std::string Name;
	// The group whose cluster system holds this cluster.
	CInstanceGroup* Group = nullptr;
};

} // namespace VX3D

#endif
