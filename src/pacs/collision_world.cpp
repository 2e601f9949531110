/*
 * Turns named mesh groups into a collision world: each group that converts becomes a retriever in
 * a new bank, then an instance in a new global retriever. A group that fails to convert is logged
 * and left out. buildCollisionWorld() consumes the meshes, and the caller owns the two objects it
 * returns.
 */
#include "vyx/pacs/collision_world.h"

#include <memory>

#include "vyx/misc/debug.h"
#include "vyx/pacs/build_indoor.h"

using namespace VXMISC;

namespace VXPACS
{

// Leaves igName alone if the name does not match. With prefix "ig_" and suffix "_x", "ig_town_x"
// gives "town".
void takeInstanceGroupName(const std::string& groupName, const std::string& prefix, const std::string& suffix,
                           std::string& igName)
{
	if (groupName.compare(0, prefix.size(), prefix) != 0)
		return;
	if (suffix.empty())
	{
		igName = groupName.substr(prefix.size());
		return;
	}
	const size_t end = groupName.find(suffix, prefix.size());
	if (end != std::string::npos)
		igName = groupName.substr(prefix.size(), end - prefix.size());
}

void buildCollisionWorld(TCollisionMeshBuildList& builds, CRetrieverBank*& bank, CGlobalRetriever*& globalRetriever,
                         const std::string& prefix, const std::string& suffix, std::string& igName)
{
	bank = nullptr;
	globalRetriever = nullptr;
	igName.clear();
	if (builds.empty())
		return;
	auto newBank = std::make_unique<CRetrieverBank>();
	newBank->_AllInMemory = true;
	auto world = std::make_unique<CGlobalRetriever>(nullptr);
	world->resetWorld();

	std::vector<std::pair<uint32, CVector>> placed;
	for (std::pair<std::string, CCollisionMeshBuild*>& group : builds)
	{
		// Ownership is taken at once, so the mesh is freed on every path and the list keeps no
		// pointer to it.
		std::unique_ptr<CCollisionMeshBuild> build(group.second);
		group.second = nullptr;
		if (build != nullptr)
		{
			CLocalRetriever lr;
			CVector translation;
			std::string error;
			bool built = false;
			try
			{
				built = computeRetriever(*build, lr, translation, error, true);
			}
			catch (const Exception& e)
			{
				error = e.what();
			}
			if (built)
			{
				lr._Identifier = group.first;
				lr._IsLoaded = true;
				placed.emplace_back(newBank->addRetriever(lr), translation);
			}
			else
				vxwarning("The collision group '%s' is left out of the collision world: %s", group.first.c_str(),
				          error.c_str());
		}
		takeInstanceGroupName(group.first, prefix, suffix, igName);
	}
	builds.clear();

	world->setRetrieverBank(newBank.get());
	for (const std::pair<uint32, CVector>& p : placed)
		world->makeInstance(sint32(p.first), 0, CVector::Zero - p.second);
	world->rebuildInstanceGrid();
	world->makeAllLinks();
	// Ownership passes on only here; an exception before this frees both objects and leaves the
	// outputs null.
	bank = newBank.release();
	globalRetriever = world.release();
}

} // namespace VXPACS
