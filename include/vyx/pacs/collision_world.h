// The collision world of a set of instance groups: each group's collision mesh build becomes an
// interior local retriever of a bank in memory, placed back where the group stood.
#ifndef VX_PACS_COLLISION_WORLD_H
#define VX_PACS_COLLISION_WORLD_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/pacs/collision_mesh_build.h"
#include "vyx/pacs/global_retriever.h"
#include "vyx/pacs/retriever_bank.h"

namespace VXPACS
{

typedef std::vector<std::pair<std::string, CCollisionMeshBuild*>> TCollisionMeshBuildList;

// When the group name starts with prefix, igName takes the text after it up to the first
// suffix after it (to the end for an empty suffix); otherwise, or when the suffix is not
// found, igName is left as it is.
void takeInstanceGroupName(const std::string& groupName, const std::string& prefix, const std::string& suffix,
                           std::string& igName);

// Builds the world of the list, in order, and deletes every build (the list is emptied). A
// group whose retriever cannot be built is left out with a warning. The caller owns the bank
// and the global retriever; both stay null for an empty list.
void buildCollisionWorld(TCollisionMeshBuildList& builds, CRetrieverBank*& bank, CGlobalRetriever*& globalRetriever,
                         const std::string& prefix, const std::string& suffix, std::string& igName);

} // namespace VXPACS

#endif
