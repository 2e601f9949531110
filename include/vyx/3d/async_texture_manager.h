// Streams the textures of mesh instances: each file is loaded once, reduced, on the background
// loader, then uploaded in slices under a per-frame byte budget; once nothing waits, the most
// wanted textures get a high-definition version swapped in within a total memory budget.
#ifndef VX3D_ASYNC_TEXTURE_MANAGER_H
#define VX3D_ASYNC_TEXTURE_MANAGER_H

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "vyx/3d/hls_texture_manager.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CMeshBaseInstance;
class IDriver;

class CAsyncTextureManager
{
public:
	CAsyncTextureManager();
	~CAsyncTextureManager();
	CAsyncTextureManager(const CAsyncTextureManager&) = delete;
	CAsyncTextureManager& operator=(const CAsyncTextureManager&) = delete;

	// Banks of recolourable textures: a name they know is built instead of read.
	CHLSTextureManager HLSManager;

	// Levels skipped at first load and by the high-definition version (baseLevel >= maxLevel).
	void setupLod(uint32 baseLevel, uint32 maxLevel);
	// 0 is ignored.
	void setupMaxUploadPerFrame(uint32 bytes);
	// 0 is ignored.
	void setupMaxHLSColoringPerFrame(uint32 amount);
	void setupMaxTotalTextureSize(uint32 bytes);
	uint32 getTotalTextureSizeAsked() const { return _TotalTextureSizeAsked; }
	uint32 getLastTextureSizeGot() const { return _LastTextureSizeGot; }

	// The id of the texture (names differing only in case share one), counting one more user.
	uint32 addTextureRef(const std::string& textName, CMeshBaseInstance* instance, const VXMISC::CVector& position);
	// One user less; the entry goes with its last one. A bad id does nothing.
	void releaseTexture(uint32 id, CMeshBaseInstance* instance);
	bool isTextureUpLoaded(uint32 id) const;
	// The reduced level 0 of an uploaded texture, null otherwise.
	const VXMISC::CBitmap* getCoarseBitmap(uint32 id) const;

	// One frame of work.
	void update(IDriver* pDriver);

private:
	struct CTextureEntry;

	struct CTextureBase
	{
		VXMISC::CSmartPtr<CTextureFile> Texture;
		bool IsTextureEntry = false;
	};

	struct CTextureLod : public CTextureBase
	{
		CTextureEntry* TextureEntry = nullptr;
		float Weight = 0.f;
		uint8 Level = 0;
		// Set by the loader's worker.
		std::atomic<bool> Loaded = false;
		bool UpLoaded = false;
		uint32 ExtraSize = 0;
	};

	typedef std::map<std::string, uint32> TTextureEntryMap;

	struct CTextureEntry : public CTextureBase
	{
		TTextureEntryMap::iterator ItMap;
		// Set by the loader's worker (or at once for a bank texture).
		std::atomic<bool> Loaded = false;
		bool UpLoaded = false;
		bool CanHaveLOD = false;
		bool BuildFromHLSManager = false;
		sint32 HLSManagerTextId = -1;
		uint32 BaseSize = 0;
		std::vector<CMeshBaseInstance*> Instances;
		float MinDistance = 0.f;
		VXMISC::CVector MinPosition;
		uint32 TotalTextureSizeAsked = 0;
		CTextureLod HDLod;
		VXMISC::CBitmap CoarseBitmap;

		CTextureEntry() { IsTextureEntry = true; }
		void createCoarseBitmap();
	};

	struct CTextureLodToSort
	{
		CTextureLod* Lod = nullptr;
		VXMISC::CVector Position;
		bool operator<(const CTextureLodToSort& other) const { return Lod->Weight < other.Lod->Weight; }
	};

	uint32 _BaseLodLevel = 3;
	uint32 _MaxLodLevel = 1;
	uint32 _MaxUploadPerFrame = 65536;
	uint32 _MaxHLSColoringPerFrame = 20 * 1024;
	uint32 _MaxTotalTextureSize = 10 * 1024 * 1024;
	uint32 _TotalTextureSizeAsked = 0;
	uint32 _LastTextureSizeGot = 0;
	std::vector<CTextureEntry*> _TextureEntries;
	std::vector<uint32> _FreeTextureIds;
	TTextureEntryMap _TextureEntryMap;
	std::vector<uint32> _WaitingTextures;
	CTextureBase* _CurrentUploadTexture = nullptr;
	uint32 _CurrentUploadTextureMipMap = 0;
	uint32 _CurrentUploadTextureLine = 0;
	CTextureLod* _CurrentTextureLodLoaded = nullptr;
	VXMISC::CSmartPtr<CTextureGroup> _TextureCategory;
	// Kept between passes of the high-definition stage.
	std::vector<CTextureLodToSort> _TextureLodToSort;

	bool validId(uint32 id) const { return id < _TextureEntries.size() && _TextureEntries[id]; }
	void deleteTextureEntry(uint32 id);
	void getNextTextureToUpLoad(uint32& nTotalColored, IDriver* pDriver);
	bool uploadTexturePart(ITexture* pText, IDriver* pDriver, uint32& nTotalUploaded);
	void updateTextureLodSystem(IDriver* pDriver);
	static bool canUseAsyncUpload(const ITexture* text);
};

} // namespace VX3D

#endif
