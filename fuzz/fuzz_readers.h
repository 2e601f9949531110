// Entries of the fuzz targets: each feeds its bytes to one reader as the engine reads a file.
// An engine exception is a clean answer; anything else escapes to the caller.
#ifndef VYX_FUZZ_READERS_H
#define VYX_FUZZ_READERS_H

#include <cstddef>
#include <cstdint>

namespace VYXFUZZ
{

typedef void (*TFuzzEntry)(const uint8_t* data, size_t size);

struct CFuzzReader
{
	const char* Name;
	TFuzzEntry Entry;
};

// Every target, ended by a null name.
extern const CFuzzReader FuzzReaders[];

// Runs the named target on one input; false when no target has that name.
bool runFuzzReader(const char* name, const uint8_t* data, size_t size);

} // namespace VYXFUZZ

#endif
