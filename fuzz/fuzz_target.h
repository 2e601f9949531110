// A fuzz target: one reader fed as the engine feeds it a file, with the writer of its seeds.
// Each fuzz/<target>.cpp registers one CFuzzTarget; fuzz/targets.cmake names its module.
// An engine exception is a clean answer; anything else escapes to the caller.
#ifndef VYX_FUZZ_TARGET_H
#define VYX_FUZZ_TARGET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyx/misc/class_registry.h"
#include "vyx/misc/mem_stream.h"

namespace VYXFUZZ
{

// The seeds of a target: valid inputs made by the format's own writers.
class CFuzzSeeds
{
public:
	void add(const std::string& bytes) { Seeds.push_back(bytes); }
	void add(const VXMISC::CMemStream& s);
	// Adds the seeds of another target of the same program.
	void addSeedsOf(const char* target);
	std::vector<std::string> Seeds;
};

typedef void (*TFuzzEntry)(const uint8_t* data, size_t size);
typedef void (*TFuzzSeedWriter)(CFuzzSeeds& seeds);

struct CFuzzTarget
{
	// Registers the target; made once, as a static object of its source.
	CFuzzTarget(const char* name, TFuzzEntry entry, TFuzzSeedWriter seeds);
	const char* Name;
	TFuzzEntry Entry;
	TFuzzSeedWriter Seeds;
};

// The targets linked in this program.
const std::vector<const CFuzzTarget*>& fuzzTargets();
const CFuzzTarget* findFuzzTarget(const char* name);

// Runs the target on one input, an engine exception being a clean answer.
void runFuzzTarget(const CFuzzTarget& target, const uint8_t* data, size_t size);
// The seeds of the target, as its writer makes them.
std::vector<std::string> fuzzSeeds(const CFuzzTarget& target);

// The context, made once; in the fuzz programs its logs display nothing, as every refused input
// logs its exception.
void ensureFuzzContext();

// A per-process file holding the input, for the readers that open a path; removed after it.
// Each one made gets a fresh name, so no reader's cache of names sees an input twice.
class CTempFile
{
public:
	CTempFile(const char* ext, const uint8_t* data, size_t size);
	~CTempFile();
	CTempFile(const CTempFile&) = delete;
	CTempFile& operator=(const CTempFile&) = delete;
	std::string Path;
};

// Writes bytes to a file of the working folder.
void writeFile(const std::string& path, const void* data, size_t size);
inline void writeFile(const std::string& path, const std::string& bytes)
{
	writeFile(path, bytes.data(), bytes.size());
}

// The input as a memory stream to read.
void fillInput(VXMISC::CMemStream& s, const uint8_t* data, size_t size);

// A polymorphic record read from the stream and owned by the caller; a record whose body throws
// is freed before the exception goes on.
inline std::unique_ptr<VXMISC::IStreamable> readStreamable(VXMISC::IStream& s)
{
	VXMISC::IStreamable* object = nullptr;
	try
	{
		s.serialIStreamable(object);
	}
	catch (...)
	{
		delete object;
		throw;
	}
	return std::unique_ptr<VXMISC::IStreamable>(object);
}

// Reads a whole entry through the engine's file stream.
void readWholeEntry(const std::string& name);

} // namespace VYXFUZZ

#endif
