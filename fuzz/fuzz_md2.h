// A writer of small MD2 files, for the seeds of the import's fuzz targets and for the tests that
// import them.
#ifndef VYX_FUZZ_MD2_H
#define VYX_FUZZ_MD2_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace VYXFUZZ
{

// One triangle, no skin, and the frames given, each moving the triangle one unit further.
inline std::string md2File(int32_t frames)
{
	std::string out;
	const auto i32 = [&](int32_t v)
	{
		for (int k = 0; k < 4; ++k)
			out += char(uint32_t(v) >> (8 * k) & 0xff);
	};
	const auto i16 = [&](int16_t v) { out += char(v & 0xff), out += char(uint16_t(v) >> 8); };
	const auto f32 = [&](float v)
	{
		int32_t bits = 0;
		std::memcpy(&bits, &v, 4);
		i32(bits);
	};
	const int32_t corners = 3, frameSize = 40 + 4 * corners, st = 68, tris = st + 4 * 3, firstFrame = tris + 12,
	              glCommands = firstFrame + frameSize * (frames > 0 ? frames : 0), end = glCommands + 4;
	out = "IDP2";
	// Version, skin size, frame size, counts of skins, corners, coordinates, triangles, GL commands
	// and frames, then the offsets of skins, coordinates, triangles, frames, GL commands and end.
	for (const int32_t v : {8, 8, 8, frameSize, 0, corners, 3, 1, 1, frames, st, st, tris, firstFrame, glCommands, end})
		i32(v);
	for (const int16_t c : {0, 0, 8, 0, 0, 8})
		i16(c);
	for (const int16_t c : {0, 1, 2, 0, 1, 2})
		i16(c);
	for (int32_t f = 0; f < frames; ++f)
	{
		for (const float v : {1.f, 1.f, 1.f, 0.f, 0.f, float(f)})
			f32(v);
		const std::string name = "frame" + std::to_string(f);
		out += name.substr(0, 15) + std::string(16 - std::min<size_t>(name.size(), 15), '\0');
		for (const char* corner : {"\0\0\0", "\x01\0\0", "\0\x01\0"})
			out.append(corner, 3), out += '\0';
	}
	// The GL commands' end, alone.
	i32(0);
	return out;
}

} // namespace VYXFUZZ

#endif
