// The texture coordinate sets a Collada file's materials bind their textures to: each one a place
// among a mesh's sets below the importer's count.
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	for (const auto& [material, set] : ColladaBoundSets(text))
		if (set < 0 || set >= 8)
			std::abort();
}

// A square of two sets whose material binds the second, bound on a mesh and through a skin's
// controller, a set in the mesh's vertices, and the file cut inside its scene.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string head =
	    "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<library_effects><effect id=\"fx\"><profile_COMMON>"
	    "<technique sid=\"common\"><lambert><diffuse><texture texture=\"s\" texcoord=\"UV\"/></diffuse></lambert>"
	    "</technique></profile_COMMON></effect></library_effects>\n<library_materials><material id=\"m\" "
	    "name=\"mat\"><instance_effect url=\"#fx\"/></material></library_materials>\n<library_geometries>"
	    "<geometry id=\"g\"><mesh><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>";
	const std::string primitive = "</vertices><triangles material=\"sym\" count=\"1\"><input semantic=\"VERTEX\" "
	                              "source=\"#v\" offset=\"0\"/>";
	const std::string sets = "<input semantic=\"TEXCOORD\" source=\"#a\" offset=\"0\" set=\"0\"/>"
	                         "<input semantic=\"TEXCOORD\" source=\"#b\" offset=\"0\" set=\"1\"/>";
	const std::string geometry = "<p>0 1 2</p></triangles></mesh></geometry></library_geometries>\n";
	const std::string material = "<bind_material><technique_common><instance_material symbol=\"sym\" target=\"#m\">"
	                             "<bind_vertex_input semantic=\"UV\" input_semantic=\"TEXCOORD\" input_set=\"1\"/>"
	                             "</instance_material></technique_common></bind_material>";
	const std::string scene = "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\">";
	const std::string tail = "</node></visual_scene></library_visual_scenes>\n</COLLADA>\n";
	seeds.add(head + primitive + sets + geometry + scene + "<instance_geometry url=\"#g\">" + material +
	          "</instance_geometry>" + tail);
	seeds.add(head + primitive + sets + geometry +
	          "<library_controllers><controller id=\"c\"><skin source=\"#g\"/></controller></library_controllers>" +
	          scene + "<instance_controller url=\"#c\">" + material + "</instance_controller>" + tail);
	seeds.add(head + "<input semantic=\"TEXCOORD\" source=\"#a\" set=\"0\"/>" + primitive +
	          "<input semantic=\"TEXCOORD\" source=\"#b\" offset=\"0\" set=\"1\"/>" + geometry + scene +
	          "<instance_geometry url=\"#g\">" + material + "</instance_geometry>" + tail);
	seeds.add(head + primitive + sets + geometry + scene + "<instance_geometry url=\"#g\">" +
	          material.substr(0, material.size() / 2));
}

const CFuzzTarget target("collada_bound_sets", read, writeSeeds);

} // namespace
