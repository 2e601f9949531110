// A small writer of 3DS files: chunks of meshes, cameras, lights and keyframer nodes.
#ifndef VX_TEST_THREE_DS_FILE_H
#define VX_TEST_THREE_DS_FILE_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace VYXTEST3DS
{
inline std::string word(uint32_t v, size_t n)
{
	std::string s;
	for (size_t i = 0; i < n; ++i)
		s += char((v >> (8 * i)) & 0xff);
	return s;
}

inline std::string floats(std::initializer_list<float> values)
{
	std::string s;
	for (float f : values)
	{
		uint32_t v;
		std::memcpy(&v, &f, 4);
		s += word(v, 4);
	}
	return s;
}

inline std::string chunk(uint16_t id, const std::string& body)
{
	return word(id, 2) + word(uint32_t(6 + body.size()), 4) + body;
}

inline std::string object(const std::string& name, const std::string& body)
{
	return chunk(0x4000, name + '\0' + body);
}

// A triangle in the XY plane, ten units a side.
inline std::string triangle()
{
	return chunk(0x4100, chunk(0x4110, word(3, 2) + floats({0, 0, 0, 10, 0, 0, 0, 10, 0})) +
	                         chunk(0x4120, word(1, 2) + word(0, 2) + word(1, 2) + word(2, 2) + word(0, 2)));
}

inline std::string camera(std::initializer_list<float> pos, std::initializer_list<float> target, float bank, float lens)
{
	std::string body;
	for (float f : pos)
		body += floats({f});
	for (float f : target)
		body += floats({f});
	return chunk(0x4700, body + floats({bank, lens}));
}

// An omni light, or a spot aiming at target with its cones (degrees).
inline std::string light(std::initializer_list<float> pos, const std::string& spot = {})
{
	std::string body;
	for (float f : pos)
		body += floats({f});
	return chunk(0x4600, body + chunk(0x0010, floats({1, 1, 1})) + spot);
}

inline std::string spot(std::initializer_list<float> target, float hotspot, float falloff)
{
	std::string body;
	for (float f : target)
		body += floats({f});
	return chunk(0x4610, body + floats({hotspot, falloff}));
}

// A keyframer track (0xb020 position, 0xb023 field of view, 0xb024 roll): its keys by frame, with
// no spline terms.
inline std::string track(uint16_t id, const std::vector<std::pair<int, std::vector<float>>>& keys)
{
	std::string body = word(0, 2) + word(0, 4) + word(0, 4) + word(uint32_t(keys.size()), 4);
	for (const auto& [frame, values] : keys)
	{
		body += word(uint32_t(frame), 4) + word(0, 2);
		for (float f : values)
			body += floats({f});
	}
	return chunk(id, body);
}

// A keyframer node (0xb002 object, 0xb003 camera, 0xb004 its target, 0xb005 omni, 0xb006 a spot's
// target, 0xb007 spot) of the object of name, at the top of the hierarchy.
inline std::string node(uint16_t tag, uint16_t id, const std::string& name, const std::string& tracks)
{
	return chunk(tag, chunk(0xb030, word(id, 2)) +
	                      chunk(0xb010, name + '\0' + word(0, 2) + word(0, 2) + word(0xffff, 2)) + tracks);
}

inline std::string file(const std::string& objects, const std::string& keyframer = {})
{
	return chunk(0x4d4d, chunk(0x0002, word(3, 4)) + chunk(0x3d3d, chunk(0x3d3e, word(3, 4)) + objects) +
	                         (keyframer.empty() ? std::string() : chunk(0xb000, keyframer)));
}
} // namespace VYXTEST3DS

#endif
