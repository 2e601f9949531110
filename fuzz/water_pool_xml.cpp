// A .wpf water pool bank as the viewer's water pool editor saves it (XML) read into the pool
// manager, then saved and read again: the same pools must come back (a difference aborts: the
// fuzzer reports it).
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "fuzz_water_pool.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

// The bank in the editor's file form.
CMemStream save(CWaterPoolManager& mgr)
{
	CMemStream s;
	{
		COXml xml;
		xml.init(&s, "1.0");
		mgr.serial(xml);
		xml.flush();
	}
	return s;
}

// Reads the bank; false when the bytes are no XML document.
bool load(CWaterPoolManager& mgr, const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CIXml xml;
	if (!xml.init(s))
		return false;
	mgr.serial(xml);
	return true;
}

// Each pool's id, name, size and damping.
std::vector<std::string> describe(CWaterPoolManager& mgr)
{
	std::vector<std::string> pools;
	for (uint i = 0; i < mgr.getNumPools(); ++i)
	{
		const uint32 id = mgr.getPoolID(i);
		const CWaterHeightMap& m = mgr.getPoolByID(id);
		pools.push_back(std::to_string(id) + " " + m.getName() + " " + std::to_string(m.getSize()) + " " +
		                std::to_string(m.getDamping()));
	}
	return pools;
}

void read(const uint8_t* data, size_t size)
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	mgr.reset();
	struct CReset
	{
		~CReset() { CWaterPoolManager::getInstance().reset(); }
	} reset;
	if (!load(mgr, data, size))
		return;
	const std::vector<std::string> first = describe(mgr);
	CMemStream saved = save(mgr);
	mgr.reset();
	if (!load(mgr, saved.buffer(), saved.length()) || describe(mgr) != first)
		std::abort();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CWaterPoolManager& mgr = CWaterPoolManager::getInstance();
	mgr.reset();
	seeds.add(save(mgr));
	makeFuzzWaterPools(mgr);
	seeds.add(save(mgr));
	mgr.reset();
}

const CFuzzTarget target("water_pool_xml", read, writeSeeds);

} // namespace
