// The files of the lightmap calculation: lightmap names, the removal of older lightmaps, the
// texture write and the text log that lists the lights of each lightmap.
#ifndef VX_EXPORT_LIGHTMAP_FILE_H
#define VX_EXPORT_LIGHTMAP_FILE_H

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "export_lightmap_light.h"
#include "vyx/misc/file.h"

namespace VX3D
{
class ITexture;
}

// A node or scene name as one path component: both separators become "_".
std::string lightmapPathComponent(const std::string& name);
// The lightmap directory with a final "/" (empty stays empty: the current directory).
std::string lightmapDirectory(const std::string& directory);
// Scene base name + "_" + node name + "_" + k + ".tga", lower-cased, spaces as "_".
std::string getLightmapTextureName(const std::string& sceneBaseName, const std::string& nodeName, VXMISC::uint32 k);
// The host scene file's name without directory and extension.
std::string getLightmapSceneBaseName(Interface* ip);

// Opens the log (directory + scene + "_" + node + ".txt"); a warning and a closed file on failure.
void createLightmapLog(VXMISC::COFile& log, const std::string& directory, const std::string& sceneBaseName,
                       const std::string& nodeName);
// The texture path, " :", then a line per light of the group; a write error is a warning.
void appendLightmapLog(VXMISC::COFile& log, const std::string& texturePath, std::vector<VXMISC::uint32> group,
                       const std::vector<SExportLight>& lights);
// Removes prefix + i + ".tga" for i from 0 to 255, prefix being the path up to its last "_", but
// texturePath itself, which the new lightmap replaces when it is written whole.
void deleteOlderLightmaps(const std::string& texturePath);
// Opens the temporary file that writeLightmapTexture writes the lightmap at path through, so that
// it can be made ahead; dropped unwritten, it leaves nothing on the disk.
bool openLightmapFile(VXMISC::COFile& file, const std::string& path);
// The bytes of the file writeLightmapTexture writes for a lightmap of that many lumels.
VXMISC::uint64 lightmapFileBytes(VXMISC::uint64 lumels);
// Writes the texture's pixels as a 32-bit TGA; false, after a warning, when it cannot. It goes
// through a temporary file (opened, when given, the one openLightmapFile opened for path):
// beforeReplace, when given, is called once that file is on the disk, before it replaces the
// file at path. made, when given, is that TGA made already (writePlacedLayer). left, when given,
// gets what is left to do once the file replaced the one at path (CFile::replaceFile).
bool writeLightmapTexture(VX3D::ITexture& texture, const std::string& path, bool eightBits,
                          const std::function<void()>& beforeReplace = {}, VXMISC::COFile* opened = nullptr,
                          const std::vector<VXMISC::uint8>* made = nullptr,
                          VXMISC::CFile::SReplaceLeft* left = nullptr);

// What is left to do of lightmaps put in place (the older files released, their folder synced),
// done while the export goes on on one thread kept for the process, after what any start began
// before. The end waits for what was started. A copy has nothing left.
class CLightmapFolderSync
{
public:
	CLightmapFolderSync() = default;
	CLightmapFolderSync(const CLightmapFolderSync&) {}
	CLightmapFolderSync& operator=(const CLightmapFolderSync&) { return *this; }
	~CLightmapFolderSync();
	// Done by the next start.
	void add(VXMISC::CFile::SReplaceLeft&& left);
	// Does what was added since the last start; here when no thread can be started.
	void start();
	void wait();

private:
	std::vector<VXMISC::CFile::SReplaceLeft> _Left;
	std::future<void> _Synced;
};

#endif
