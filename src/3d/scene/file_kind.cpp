// What an engine file holds, by its leading tag.
#include "vyx/3d/file_kind.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace VX3D
{

std::string engineFileKind(const std::string& path)
{
	// A pipe or a device is not opened: its reader may never come.
	std::error_code ec;
	if (!std::filesystem::is_regular_file(path, ec))
		return std::string();
	char head[EngineFileHeadSize] = {};
	std::ifstream in(path, std::ios::binary);
	in.read(head, sizeof head);
	return engineFileKindOfHead(std::string(head, size_t(in.gcount())));
}

std::string engineFileKindOfHead(const std::string& tag)
{
	// A shape stream names its class after its version and the name's length.
	static const std::string SkeletonClass = "CSkeletonShape";
	if (tag.rfind("SHAP", 0) == 0)
		return tag.size() >= 16 && tag.compare(16, SkeletonClass.size(), SkeletonClass) == 0 ? "a skeleton" : "a shape";
	if (tag.rfind("VYX_ANIM_SET", 0) == 0)
		return "an animation set";
	if (tag.rfind("VYX_ANIM", 0) == 0)
		return "an animation";
	if (tag.rfind("GRPT", 0) == 0)
		return "an instance group";
	// A zone's check value follows its version byte.
	if (tag.size() >= 5 && tag.compare(1, 4, "ZONE") == 0)
		return "a landscape zone";
	// A far bank starts with its tag; a tile bank's follows its version.
	if (tag.rfind("FAR_BANK", 0) == 0)
		return "a far tile bank";
	if (tag.size() >= 8 && tag.compare(4, 4, "BANK") == 0)
		return "a tile bank";
	if (tag.size() >= 17 && tag.compare(1, 16, "VYX__VEGETABLE__") == 0)
		return "a vegetable";
	if (tag.rfind("VYX_CLOD", 0) == 0)
		return "a LOD character";
	if (tag.rfind("SKWT", 0) == 0)
		return "a skeleton weight template";
	return std::string();
}

} // namespace VX3D
