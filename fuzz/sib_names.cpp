// A SIB file's name read again from its bytes: the input's first byte is the length of the name as
// the importer read it, taken from the bytes that follow it; the name comes back as read or with
// one character more.
#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "fuzz_utf16.h"
#include "host_import.h"

using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	if (size == 0)
		return;
	const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
	const std::string cut = bytes.substr(0, std::min<size_t>(data[0], bytes.size()));
	const std::string whole = SibFullName(bytes, cut);
	if (whole.compare(0, cut.size(), cut) != 0 || whole.size() > cut.size() + 3)
		std::abort();
}

// Names as a SIB file writes them (their length in bytes, then UTF-16 characters), once and twice,
// with a character that is not ASCII, and cut.
void writeSeeds(CFuzzSeeds& seeds)
{
	seeds.add(std::string("\x03", 1) + "Gri" + sibName(u"Grid"));
	seeds.add(std::string("\x08", 1) + "Heffalum" + "SNAM" + sibName(u"Heffalump") + sibName(u"Heffalump"));
	seeds.add(std::string("\x04", 1) + "T\xc3\xaat" + sibName(u"T\u00eate"));
	seeds.add(std::string("\x03", 1) + "Gri" + sibName(u"Grid").substr(0, 9));
}

const CFuzzTarget target("sib_names", read, writeSeeds);

} // namespace
