// The folder a tile bank's bitmaps are read from.
#include "tile_folder.h"

#include "vyx/3d/tile_bank.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace
{

// Whether one of the bank's bitmaps is a file in that folder.
bool holdsABitmap(const VX3D::CTileBank& bank, const std::string& folder)
{
	auto isFile = [&](const std::string& name)
	{
		const std::string path = folder + name;
		return !name.empty() && CFile::fileExists(path) && !CFile::isDirectory(path);
	};
	for (int t = 0; t < bank.getTileCount(); ++t)
		for (int b = 0; b < VX3D::CTile::bitmapCount; ++b)
			if (isFile(bank.getTile(t)->getFileName(VX3D::CTile::TBitmap(b))))
				return true;
	for (uint d = 0; d < bank.getDisplacementMapCount(); ++d)
		if (bank.getDisplacementMapName(d) != "EmptyDisplacementMap" && isFile(bank.getDisplacementMapName(d)))
			return true;
	return false;
}

} // namespace

void resolveTileFolder(VX3D::CTileBank& bank, const std::string& bankFile)
{
	if (bank.getAbsPath().empty() || holdsABitmap(bank, bank.getAbsPath()))
		return;
	const std::string own = CPath::makeAbsolutePath(CFile::getPath(bankFile), true);
	if (holdsABitmap(bank, own))
		bank.setAbsPath(own);
}
