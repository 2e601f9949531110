// A skeleton weight template: a weight per channel name, masking a mixer slot to part of a skeleton.
#ifndef VX3D_SKELETON_WEIGHT_H
#define VX3D_SKELETON_WEIGHT_H

#include <string>
#include <vector>

#include "vyx/misc/stream.h"

namespace VX3D
{

using VXMISC::uint32;

class CSkeletonWeight
{
public:
	struct CNode
	{
		std::string Name;
		float Weight = 1.f;
		void serial(VXMISC::IStream& f);
	};

	void build(const std::vector<CNode>& nodes) { _Elements = nodes; }
	uint32 getNumNodes() const { return uint32(_Elements.size()); }
	const std::string& getNodeName(uint32 node) const { return _Elements[node].Name; }
	float getNodeWeight(uint32 node) const { return _Elements[node].Weight; }

	// The .swt file.
	void serial(VXMISC::IStream& f);

private:
	std::vector<CNode> _Elements;
};

} // namespace VX3D

#endif
