// Reader of XML packs: one text file holding many small files between tag lines. Entries are
// named "pack.xml_pack@@file.xml".
#ifndef VX_XML_PACK_H
#define VX_XML_PACK_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

class CXMLPack
{
	VXMISC_SAFE_SINGLETON_DECL(CXMLPack)

public:
	struct CPackedFile
	{
		TTextId Name = nullptr;
		uint32 Offset = 0; // of the content from the start of the pack file
		uint32 Size = 0;
	};

	struct CPack
	{
		std::map<TTextId, CPackedFile> Files;
	};

	// Scans and registers a pack; a failed scan registers nothing.
	bool add(const std::string& packPath);
	// Appends the names of the pack's files (the vector is not cleared).
	void listFiles(const std::string& packPath, std::vector<std::string>& names);
	// A new handle on the pack of "pack@@file", not positioned; the caller closes it.
	FILE* getFile(const std::string& name, uint32& size, uint32& offset, bool& cacheOnOpen, bool& keepOpen);

private:
	CXMLPack() = default;
	~CXMLPack() = default;

	std::map<TTextId, CPack> _XMLPacks;
};

} // namespace VXMISC

#endif
