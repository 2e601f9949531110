// Small Ogg Vorbis files made with the encoder library, for the sound tests and seeds.
#ifndef VYX_FUZZ_OGG_H
#define VYX_FUZZ_OGG_H

#include <string>
#include <utility>
#include <vector>

namespace VYXFUZZ
{

// A sine tone of the given length; comments are (tag, value) pairs such as ("title", "x").
std::string encodeOgg(int channels, long rate, double seconds,
                      const std::vector<std::pair<std::string, std::string>>& comments = {});

} // namespace VYXFUZZ

#endif
