// The registry of the fuzz targets and the helpers they share.
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/log.h"
#include "win/registry.h"

using namespace VXMISC;

namespace VYXFUZZ
{
namespace
{

std::vector<const CFuzzTarget*>& registry()
{
	static std::vector<const CFuzzTarget*> targets;
	return targets;
}

} // namespace

void CFuzzSeeds::add(const CMemStream& s)
{
	Seeds.emplace_back(reinterpret_cast<const char*>(s.buffer()), s.length());
}

void CFuzzSeeds::addSeedsOf(const char* target)
{
	const CFuzzTarget* other = findFuzzTarget(target);
	if (!other)
	{
		std::fprintf(stderr, "seeds of %s asked for, but no such target is linked\n", target);
		std::abort();
	}
	other->Seeds(*this);
}

CFuzzTarget::CFuzzTarget(const char* name, TFuzzEntry entry, TFuzzSeedWriter seeds)
    : Name(name), Entry(entry), Seeds(seeds)
{
	registry().push_back(this);
}

const std::vector<const CFuzzTarget*>& fuzzTargets()
{
	return registry();
}

const CFuzzTarget* findFuzzTarget(const char* name)
{
	for (const CFuzzTarget* t : registry())
		if (std::strcmp(t->Name, name) == 0)
			return t;
	return nullptr;
}

void runFuzzTarget(const CFuzzTarget& target, const uint8_t* data, size_t size)
{
	ensureFuzzContext();
	try
	{
		target.Entry(data, size);
	}
	catch (const VXMISC::Exception&)
	{
		// The engine's answer to bad data.
	}
}

std::vector<std::string> fuzzSeeds(const CFuzzTarget& target)
{
	ensureFuzzContext();
	CFuzzSeeds seeds;
	target.Seeds(seeds);
	return seeds.Seeds;
}

void ensureFuzzContext()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	IVyxContext& context = IVyxContext::getInstance();
#ifdef VYX_FUZZ_QUIET_LOGS
	// The fuzz programs keep their settings in memory, never in the user's file.
	VXWIN::CRegistry::instance().setStorageFile("");
	initDebugLogs(nullptr, false);
	for (CLog* log : {context.getDebugLog(), context.getInfoLog(), context.getWarningLog(), context.getAssertLog(),
	                  context.getErrorLog()})
		for (const char* name : {"DEFAULT_SD", "DEFAULT_MD", "DEFAULT_MBD"})
			log->removeDisplayer(name);
#else
	(void)context;
#endif
}

CTempFile::CTempFile(const char* ext, const uint8_t* data, size_t size)
{
	static uint64 serial = 0;
	Path = (std::filesystem::temp_directory_path() /
	        ("vyx_fuzz_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ext))
	           .string();
	writeFile(Path, data, size);
}

CTempFile::~CTempFile()
{
	std::remove(Path.c_str());
	// The configuration reader keeps a copy of a file it cannot parse in the working folder, under
	// the file's name: one a rejected input would fill the disk on a long run.
	std::remove(("debug_" + std::filesystem::path(Path).filename().string()).c_str());
}

void writeFile(const std::string& path, const void* data, size_t size)
{
	if (FILE* f = std::fopen(path.c_str(), "wb"))
	{
		if (size)
			std::fwrite(data, 1, size, f);
		std::fclose(f);
	}
}

void fillInput(CMemStream& s, const uint8_t* data, size_t size)
{
	if (size)
		s.fillFrom(data, uint32(size));
}

void readWholeEntry(const std::string& name)
{
	CIFile f;
	f.setAllowArchiveCacheOnOpen(false);
	if (!f.open(name))
		return;
	std::vector<uint8> bytes(f.getStreamSize());
	if (!bytes.empty())
		f.serialBuffer(bytes.data(), uint32(bytes.size()));
}

} // namespace VYXFUZZ
