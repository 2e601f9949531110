// The main job on sample data. It grows with the engine: today it runs the base of the engine
// over sample files it makes (a configuration file and an image), finds them through the
// search paths, reads them back, and reports what it did.
#include <cstdio>
#include <cstring>
#include <string>

#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/config_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/rgba.h"

using namespace VXMISC;

namespace
{
void writeText(const std::string& path, const std::string& text)
{
	COFile f;
	if (!f.open(path, false, true, true))
		throw Exception(std::string("cannot write ") + path);
	f.serialBuffer(reinterpret_cast<uint8*>(const_cast<char*>(text.data())), uint32(text.size()));
	f.close();
}
} // namespace

int main(int argc, char** argv)
{
	std::string dataDir = "tests/data", outDir = ".";
	for (int i = 1; i < argc; ++i)
	{
		if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
			dataDir = argv[++i];
		else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
			outDir = argv[++i];
		else
		{
			std::fprintf(stderr, "usage: vyx_demo [--data DIR] [--out DIR]\n");
			return 1;
		}
	}
	CApplicationContext context;
	initDebugLogs(outDir.c_str());
	try
	{
		std::printf("vyx_demo: sample data in %s, output in %s\n", dataDir.c_str(), outDir.c_str());

		// A configuration file in the engine's language.
		const std::string cfg = outDir + "/demo.cfg";
		writeText(cfg, "ShapeName = \"box.shape\";\nLodDistances = { 10, 20.5, 40 };\nMipMaps = 7 / 2.5;\n");
		CConfigFile config;
		config.load(cfg);
		std::printf("vyx_demo: parsed %s: ShapeName = %s, LodDistances has %u values, MipMaps = %d\n", cfg.c_str(),
					config.getVar("ShapeName").asString().c_str(), config.getVar("LodDistances").size(),
					config.getVar("MipMaps").asInt());

		// An image written as TGA, then found by name through the search paths and read back.
		CBitmap picture;
		picture.resize(64, 32, CBitmap::RGBA);
		auto& pixels = picture.getPixels();
		for (uint32 y = 0; y < 32; ++y)
			for (uint32 x = 0; x < 64; ++x)
			{
				uint8* p = &pixels[(y * 64 + x) * 4];
				p[0] = uint8(x * 4);
				p[1] = uint8(y * 8);
				p[2] = 128;
				p[3] = 255;
			}
		{
			COFile f;
			if (!f.open(outDir + "/Gradient.tga", false, false, true) || !picture.writeTGA(f, 32))
				throw Exception("cannot write the sample image");
			f.close();
		}
		CPath::addSearchPath(outDir, true, false);
		std::string found = CPath::lookup("gradient.tga");
		CBitmap back;
		CIFile in;
		if (!in.open(found))
			throw Exception(std::string("cannot open ") + found);
		uint8 depth = back.readTGA(in);
		bool same = depth == 32 && back.getWidth() == 64 && back.getHeight() == 32 &&
					std::memcmp(&back.getPixels()[0], &pixels[0], 64 * 32 * 4) == 0;
		std::printf("vyx_demo: wrote a 64x32 image, looked up \"gradient.tga\" as %s, read it back at %u bits: %s\n",
					found.c_str(), depth, same ? "identical" : "DIFFERENT");
		std::printf("vyx_demo: no exporter or viewer is built yet, so no host scene was exported or shown\n");
		return same ? 0 : 1;
	}
	catch (const Exception& e)
	{
		std::fprintf(stderr, "vyx_demo: %s\n", e.what());
		return 1;
	}
}
