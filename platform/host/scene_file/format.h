// The scene file's frame: its first record, its version, the bytes of a line of binary data, its
// bounds, and the parameter types it writes as numbers, points, texts and maps.
#ifndef VX_HOST_SCENE_FILE_FORMAT_H
#define VX_HOST_SCENE_FILE_FORMAT_H

#include <cstddef>
#include <string>

#include "host/object.h"
#include "host/param_map.h"

namespace SceneFile
{
constexpr const char* Magic = "vyx-scene";
constexpr int FormatVersion = 1;
constexpr size_t BytesPerLine = 32;
// A scene file is read whole: a larger one, or one with a longer line, is refused unread, and a
// scene that would be written as one is not saved.
constexpr size_t MaxFileBytes = size_t(1) << 30;
constexpr size_t MaxLineBytes = size_t(64) << 20;

// Why a real the host writes only finite (a transform, a key, a vertex, a size or a position) is
// refused: "node \"Box01\": transform value nan is not finite".
inline std::string notFinite(const std::string& where, const std::string& what, const std::string& value)
{
	return where + what + " value " + value + " is not finite";
}

inline bool isFloatType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_FLOAT || t == TYPE_PCNT_FRAC || t == TYPE_ANGLE || t == TYPE_WORLD;
}
inline bool isIntType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_INT || t == TYPE_BOOL;
}
inline bool isPointType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_RGBA || t == TYPE_POINT3;
}
inline bool isStringType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_STRING || t == TYPE_FILENAME;
}
// A size or a position, which the host writes only finite.
inline bool isSizeOrPlaceType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_WORLD || t == TYPE_POINT3;
}
inline bool isTexmapType(int t)
{
	return (t & ~TYPE_TAB) == TYPE_TEXMAP;
}

} // namespace SceneFile

#endif
