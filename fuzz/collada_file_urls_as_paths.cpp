// The import's copy of a Collada file whose images are named by file URLs: none when it names
// none, else a shorter text, each such name replaced by its path.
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
	const std::string copy = ColladaFileUrlsAsPaths(text);
	if (!copy.empty() && copy.size() >= text.size())
		std::abort();
}

// Images named by an absolute, a local host's, a relative and another host's URL, a plain name,
// a surface's image reference, a self-closed and a cut element.
void writeSeeds(CFuzzSeeds& seeds)
{
	const std::string head = "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">\n<library_images>\n";
	const std::string tail = "</library_images>\n</COLLADA>\n";
	seeds.add(head + "<image id=\"a\"><init_from>file:///maps/a%20b.png</init_from></image>\n" +
	          "<image id=\"b\"><init_from> file://localhost/maps/b.png </init_from></image>\n" +
	          "<image id=\"c\"><init_from>FILE:maps\\c.png</init_from></image>\n" +
	          "<image id=\"d\"><init_from>file://..\\maps\\d.png</init_from></image>\n" + tail);
	seeds.add(head + "<image id=\"e\"><init_from>file://server/share/e.png</init_from></image>\n" +
	          "<image id=\"f\"><init_from>f.png</init_from></image><surface><init_from>f</init_from></surface>\n" +
	          tail);
	seeds.add(head + "<image><init_from/></image><image><init_from>file:");
}

const CFuzzTarget target("collada_file_urls_as_paths", read, writeSeeds);

} // namespace
