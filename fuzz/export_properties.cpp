// A per-node property chunk read as every value type the exporter stores, and as the LOD list
// and wind-tree record that read many keys.
#include <cstring>

#include "export_vyx.h"
#include "fuzz_target.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

// The input as the chunk of each key the readers below ask for.
void fill(Animatable& node, const uint8_t* data, size_t size, uint32_t key)
{
	void* copy = MAX_malloc(size ? size : 1);
	if (size)
		std::memcpy(copy, data, size);
	node.AddAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, key, (unsigned long)size, copy);
}

void read(const uint8_t* data, size_t size)
{
	Animatable node;
	const uint32_t key = VYX3D_APPDATA_LOD_DIST_MAX;
	fill(node, data, size, key);
	fill(node, data, size, VYX3D_APPDATA_LOD_NAME_COUNT);
	fill(node, data, size, VYX3D_APPDATA_LOD_NAME);
	fill(node, data, size, VYX3D_APPDATA_VPWT_FREQ);
	(void)CExportVyx::getScriptAppData(node, key, 7);
	(void)CExportVyx::getScriptAppData(node, key, 1.5f);
	(void)CExportVyx::getScriptAppData(node, key, std::string("default"));
	(void)CExportVyx::getScriptAppData(node, key, CRGBA(1, 2, 3, 4));
	(void)CExportVyx::getLodNames(node);
	CVPWindTreeAppData wind;
	CExportVyx::getScriptAppDataVPWT(node, wind);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	Animatable node;
	const uint32_t key = VYX3D_APPDATA_LOD_DIST_MAX;
	auto add = [&]
	{
		AppDataChunk* c = node.GetAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, key);
		seeds.add(std::string(static_cast<const char*>(c->data), c->length));
	};
	CExportVyx::setScriptAppData(node, key, 42);
	add();
	CExportVyx::setScriptAppData(node, key, 1234567.f);
	add();
	CExportVyx::setScriptAppData(node, key, std::string("12,5"));
	add();
	CExportVyx::setScriptAppData(node, key, CRGBA(10, 20, 30, 40));
	add();
}

const CFuzzTarget target("export_properties", read, writeSeeds);

} // namespace
