// The per-user settings file of the registry stand-in, decoded as it comes, then again with its
// checksum made right so that a changed byte reaches the keys. A tree that decodes is encoded
// and decoded again, which must give the same tree (a difference aborts: the fuzzer reports it).
#include <cctype>
#include <cstdlib>
#include <vector>
#include <zlib.h>

#include "fuzz_target.h"
#include "win/registry.h"

using namespace VXWIN;
using namespace VYXFUZZ;

namespace
{

void decodeAndCompare(const uint8_t* data, size_t size)
{
	CRegKey root;
	std::string error;
	if (!CRegistry::decode(data, size, root, error))
		return;
	const std::vector<uint8> again = CRegistry::encode(root);
	CRegKey back;
	if (!CRegistry::decode(again.data(), again.size(), back, error) || !(back == root))
		std::abort();
}

void read(const uint8_t* data, size_t size)
{
	decodeAndCompare(data, size);
	if (size < 4)
		return;
	std::vector<uint8> fixed(data, data + size);
	const size_t body = size - 4;
	const uint32 crc = uint32(crc32(0, fixed.data(), uInt(body)));
	for (int i = 0; i < 4; ++i)
		fixed[body + i] = uint8(crc >> (8 * i));
	decodeAndCompare(fixed.data(), fixed.size());
}

CRegKey key(const std::string& name)
{
	CRegKey k;
	k.Name = name;
	return k;
}

// Keys and values are filed under their lower-case names.
std::string lowerName(std::string name)
{
	for (char& c : name)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return name;
}

void addValue(CRegKey& k, const std::string& name, const CRegValue& v)
{
	k.Values[lowerName(name)] = {name, v};
}

void addKey(CRegKey& parent, const CRegKey& k)
{
	parent.SubKeys[lowerName(k.Name)] = k;
}

void writeSeeds(CFuzzSeeds& seeds)
{
	auto add = [&](const CRegKey& root)
	{
		const std::vector<uint8> bytes = CRegistry::encode(root);
		seeds.add(std::string(bytes.begin(), bytes.end()));
	};
	add(CRegKey());
	// The settings the tools keep: strings, numbers, a binary blob, a multi-string and the
	// default value, in keys three deep.
	CRegKey root;
	CRegKey software = key("Software");
	CRegKey tool = key("Vyx");
	CRegKey viewer = key("Model Inspector");
	addValue(viewer, "", CRegValue::fromString("default"));
	addValue(viewer, "WindowX", CRegValue::fromDword(120));
	addValue(viewer, "LastFile", CRegValue::fromString("C:/data/shapes/tree.shape"));
	CRegValue blob;
	blob.Type = RegBinary;
	blob.Data = {0, 1, 2, 250, 251};
	addValue(viewer, "Places", blob);
	CRegValue multi;
	multi.Type = RegMultiSz;
	multi.Data = {'a', 0, 'b', 'c', 0, 0};
	addValue(viewer, "Recent", multi);
	CRegKey painter = key("Painter");
	addValue(painter, "BrushSize", CRegValue::fromDword(7));
	CRegValue expand;
	expand.Type = RegExpandSz;
	expand.Data = {'%', 'H', 'O', 'M', 'E', '%', 0};
	addValue(painter, "Bank", expand);
	addKey(tool, viewer);
	addKey(tool, painter);
	addKey(software, tool);
	addKey(root, software);
	add(root);
}

const CFuzzTarget target("registry", read, writeSeeds);

} // namespace
