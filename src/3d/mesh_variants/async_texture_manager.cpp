/*
 * Streams textures for mesh instances in two stages: first a coarse version with mipmaps skipped
 * at load, then a high-definition one for the most wanted, within a memory budget. addTextureRef
 * queues a worker load or marks the entry for colouring by HLSManager; update then picks textures
 * whose Loaded flag is set and sends them to the driver in slices, under a byte limit per call.
 * Once no coarse texture waits, updateTextureLodSystem loads or drops one high-definition version
 * at a time. The Loaded flags are the link with the worker; the lists, cursor and counters have no
 * lock, so these methods belong on one thread.
 */
#include "vyx/3d/async_texture_manager.h"

#include <algorithm>
#include <cfloat>

#include "vyx/3d/async_file_manager_3d.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{
// A format outside the table counts as 0 bits, so the sizes computed from it become 0 instead of
// reading past the array.
inline uint32 bitsPerPixel(const CBitmap& bitmap)
{
	const uint32 format = bitmap.getPixelFormat();
	return format < CBitmap::ModeCount ? CBitmap::bitPerPixels[format] : 0;
}
} // namespace

// Copies the bitmap part of the texture and drops the copy's mipmaps. It needs the pixels, so
// update calls it before releasing the texture.
void CAsyncTextureManager::CTextureEntry::createCoarseBitmap()
{
	vxassert(Texture);
	vxassert(Texture && Texture->getSize() > 0);
	if (!Texture)
		return;
	CoarseBitmap = *Texture;
	CoarseBitmap.releaseMipMaps();
}

CAsyncTextureManager::CAsyncTextureManager() : _TextureCategory(new CTextureGroup("ASYNC ENTITY MANAGER")) {}

CAsyncTextureManager::~CAsyncTextureManager()
{
	// Deletes entries that instances still refer to as well; their pending counters are lowered on
	// the way. Deletion nulls the element without shrinking the vector, so the index loop stays
	// valid.
	for (uint32 id = 0; id < _TextureEntries.size(); ++id)
		if (_TextureEntries[id])
			deleteTextureEntry(id);
	vxassert(_WaitingTextures.empty() && _TextureEntryMap.empty() && _CurrentUploadTexture == NULL &&
	         _CurrentTextureLodLoaded == NULL);
}

// Levels are numbers of mipmaps skipped at load, so the base level, being coarser, is the larger.
// Equal levels switch the high-definition stage off for textures uploaded afterwards.
void CAsyncTextureManager::setupLod(uint32 baseLevel, uint32 maxLevel)
{
	vxassert(baseLevel >= maxLevel);
	_BaseLodLevel = baseLevel;
	_MaxLodLevel = maxLevel;
}

void CAsyncTextureManager::setupMaxUploadPerFrame(uint32 bytes)
{
	if (bytes > 0)
		_MaxUploadPerFrame = bytes;
}

void CAsyncTextureManager::setupMaxHLSColoringPerFrame(uint32 amount)
{
	// Zero is ignored: with a limit of 0 the test in getNextTextureToUpLoad would hold from the
	// start, and no coloured texture would get through.
	if (amount > 0)
		_MaxHLSColoringPerFrame = amount;
}

void CAsyncTextureManager::setupMaxTotalTextureSize(uint32 bytes)
{
	_MaxTotalTextureSize = bytes;
}

// Finds or creates the entry for the lower-cased name and adds one reference. Names that differ in
// case alone share an entry and an id. Pair each call with a releaseTexture for the same instance.
uint32 CAsyncTextureManager::addTextureRef(const std::string& textNameNotLwr, CMeshBaseInstance* instance,
                                           const CVector& position)
{
	const std::string textName = toLower(textNameNotLwr);
	TTextureEntryMap::iterator it = _TextureEntryMap.find(textName);
	uint32 id;
	if (it == _TextureEntryMap.end())
	{
		if (!_FreeTextureIds.empty())
		{
			id = _FreeTextureIds.back();
			_FreeTextureIds.pop_back();
		}
		else
			id = uint32(_TextureEntries.size());
		if (id == _TextureEntries.size())
		{
			_TextureEntries.push_back(nullptr);
			// There can be no more free ids than entries, so with this capacity the push_back in
			// deleteTextureEntry has no need to allocate.
			_FreeTextureIds.reserve(_TextureEntries.capacity());
		}
		CTextureEntry* text = new CTextureEntry;
		_TextureEntries[id] = text;
		text->Texture = new CTextureFile;
		text->Texture->setAllowDegradation(false);
		text->Texture->setTextureGroup(_TextureCategory);
		text->Texture->setFileName(textName);
		text->ItMap = _TextureEntryMap.emplace(textName, id).first;

		const sint32 hlsId = HLSManager.findTexture(textName);
		if (hlsId >= 0)
		{
			// No worker takes part here: the entry counts as loaded at once, and its pixels are
			// built later, in getNextTextureToUpLoad. Relaxed order is enough because no other
			// thread knows the flag yet.
			text->Loaded.store(true, std::memory_order_relaxed);
			text->BuildFromHLSManager = true;
			text->HLSManagerTextId = hlsId;
		}
		else
		{
			text->Texture->setMipMapSkipAtLoad(uint8(_BaseLodLevel));
			CAsyncFileManager3D::getInstance().loadTexture(text->Texture, &text->Loaded, position);
		}
		_WaitingTextures.push_back(id);
	}
	else
		id = it->second;

	CTextureEntry* text = _TextureEntries[id];
	// An instance that asks twice is listed twice and counted twice, and releaseTexture removes
	// one occurrence per call. A null instance keeps the entry alive but has no counter.
	text->Instances.push_back(instance);
	if (!text->UpLoaded && instance)
		instance->_AsyncTextureToLoadRefCount++;
	return id;
}

void CAsyncTextureManager::releaseTexture(uint32 id, CMeshBaseInstance* instance)
{
	vxassert(id < _TextureEntries.size());
	vxassert(id < _TextureEntries.size() && _TextureEntries[id]);
	if (!validId(id))
		return;
	CTextureEntry* text = _TextureEntries[id];
	std::vector<CMeshBaseInstance*>& instances = text->Instances;
	std::vector<CMeshBaseInstance*>::iterator it = std::find(instances.begin(), instances.end(), instance);
	if (it != instances.end())
	{
		if (!text->UpLoaded && instance)
			instance->_AsyncTextureToLoadRefCount--;
		*it = instances.back();
		// The last element has filled the gap, so removal does not shift the list; its order
		// carries no meaning.
		instances.pop_back();
	}
	if (instances.empty())
		deleteTextureEntry(id);
}

bool CAsyncTextureManager::isTextureUpLoaded(uint32 id) const
{
	vxassert(id < _TextureEntries.size());
	vxassert(id < _TextureEntries.size() && _TextureEntries[id]);
	return validId(id) && _TextureEntries[id]->UpLoaded;
}

// Null until the upload is done. The pointer leads into the entry and dies with it, that is, when
// the last reference is released.
const CBitmap* CAsyncTextureManager::getCoarseBitmap(uint32 id) const
{
	if (!validId(id) || !_TextureEntries[id]->UpLoaded)
		return nullptr;
	return &_TextureEntries[id]->CoarseBitmap;
}

void CAsyncTextureManager::deleteTextureEntry(uint32 id)
{
	CTextureEntry* text = _TextureEntries[id];
	// The worker must be done with the pixels before they go.
	if (!text->Loaded.load(std::memory_order_acquire))
		CAsyncFileManager3D::getInstance().cancelLoadTexture(text->Texture);

	// ItMap is stored in the entry, so the map must be cleaned before the entry is deleted.
	_TextureEntryMap.erase(text->ItMap);
	std::vector<uint32>::iterator itWait = std::find(_WaitingTextures.begin(), _WaitingTextures.end(), id);
	if (itWait != _WaitingTextures.end())
		_WaitingTextures.erase(itWait);
	if (_CurrentUploadTexture == text)
		_CurrentUploadTexture = nullptr;

	if (!text->UpLoaded)
		for (CMeshBaseInstance* instance : text->Instances)
			if (instance)
				instance->_AsyncTextureToLoadRefCount--;

	_TotalTextureSizeAsked -= text->TotalTextureSizeAsked;

	// HDLod is a part of the entry, not a separate object. Pointers to it must be cleared before
	// the delete below, or the next update would follow them into freed memory.
	if (_CurrentTextureLodLoaded == &text->HDLod)
	{
		if (!text->HDLod.Loaded.load(std::memory_order_acquire))
			CAsyncFileManager3D::getInstance().cancelLoadTexture(text->HDLod.Texture);
		if (_CurrentUploadTexture == &text->HDLod)
			_CurrentUploadTexture = nullptr;
		_CurrentTextureLodLoaded = nullptr;
	}

	delete text;
	_TextureEntries[id] = nullptr;
	_FreeTextureIds.push_back(id);
}

// Both totals start at 0 in each call, which makes the limits apply per call. A texture left half
// sent is resumed first; picking another would reset the upload cursor and lose its place.
void CAsyncTextureManager::update(IDriver* pDriver)
{
	uint32 nTotalUploaded = 0;
	uint32 nTotalColored = 0;

	if (!_CurrentUploadTexture)
		getNextTextureToUpLoad(nTotalColored, pDriver);

	while (_CurrentUploadTexture)
	{
		// False means that the byte limit is spent; the cursor remembers where to go on. True also
		// covers textures that cannot be sent in slices, which then count as uploaded without high
		// definition.
		if (!uploadTexturePart(_CurrentUploadTexture->Texture, pDriver, nTotalUploaded))
			return;

		if (_CurrentUploadTexture->IsTextureEntry)
		{
			CTextureEntry* text = static_cast<CTextureEntry*>(_CurrentUploadTexture);
			text->UpLoaded = true;
			text->CanHaveLOD = canUseAsyncUpload(text->Texture) && _MaxLodLevel < _BaseLodLevel;
			const uint32 bytes = text->Texture->getSize(0) * bitsPerPixel(*text->Texture) / 8;
			// The factor approximates a full mipmap chain, 1 + 1/4 + 1/16 and so on: 4096 bytes at
			// level 0 give 5447.
			text->BaseSize = uint32(float(bytes) * 1.33f);
			for (CMeshBaseInstance* instance : text->Instances)
				if (instance)
					instance->_AsyncTextureToLoadRefCount--;
			text->createCoarseBitmap();
			if (text->CanHaveLOD)
			{
				text->HDLod.TextureEntry = text;
				text->HDLod.Level = uint8(_MaxLodLevel);
				// Each mipmap level less to skip makes the texture four times as large. With base
				// level 3, maximum level 1 and BaseSize 5447, the shift is 4: 87152 - 5447 = 81705
				// extra bytes.
				text->HDLod.ExtraSize = (text->BaseSize << (2 * (_BaseLodLevel - _MaxLodLevel))) - text->BaseSize;
				text->HDLod.Loaded.store(false, std::memory_order_relaxed);
				text->HDLod.UpLoaded = false;
			}
			text->TotalTextureSizeAsked = text->BaseSize + (text->CanHaveLOD ? text->HDLod.ExtraSize : 0);
			_TotalTextureSizeAsked += text->TotalTextureSizeAsked;
		}
		else
		{
			CTextureLod* textLod = static_cast<CTextureLod*>(_CurrentUploadTexture);
			// Everything drawing with the entry's texture now draws the high-definition pixels.
			if (pDriver)
				pDriver->swapTextureHandle(*textLod->Texture, *textLod->TextureEntry->Texture);
			textLod->UpLoaded = true;
			// Clearing this lets the LOD system choose its next change; while it is set, no other
			// high-definition load begins.
			_CurrentTextureLodLoaded = nullptr;
		}

		_CurrentUploadTexture->Texture->release();
		_CurrentUploadTexture = nullptr;
		getNextTextureToUpLoad(nTotalColored, pDriver);
	}
}

// Takes the first waiting texture that is loaded, passing over those still with the worker. Coarse
// textures come first: high definition is considered when the waiting list is empty.
void CAsyncTextureManager::getNextTextureToUpLoad(uint32& nTotalColored, IDriver* pDriver)
{
	_CurrentUploadTexture = nullptr;
	_CurrentUploadTextureMipMap = 0;
	_CurrentUploadTextureLine = 0;

	for (std::vector<uint32>::iterator it = _WaitingTextures.begin(); it != _WaitingTextures.end(); ++it)
	{
		CTextureEntry* text = _TextureEntries[*it];
		if (!text->Loaded.load(std::memory_order_acquire))
			continue;
		if (text->BuildFromHLSManager)
		{
			// Tested before colouring, so one texture may go past the limit. The return also holds
			// back loaded textures further down the list until the next update.
			if (nTotalColored >= _MaxHLSColoringPerFrame)
				return;
			// A failed colouring leaves the texture as it is; it is uploaded all the same.
			const bool built = HLSManager.buildTexture(text->HLSManagerTextId, *text->Texture);
			vxassert(built);
			text->Texture->validateGenerateFlag();
			nTotalColored += uint32(float(text->Texture->getSize(0)) * 1.33f);
		}
		_CurrentUploadTexture = text;
		// Erasing invalidates the iterator, hence the return right after it.
		_WaitingTextures.erase(it);
		return;
	}

	if (!_WaitingTextures.empty())
		return;

	if (_CurrentTextureLodLoaded)
	{
		if (_CurrentTextureLodLoaded->Loaded.load(std::memory_order_acquire))
			_CurrentUploadTexture = _CurrentTextureLodLoaded;
	}
	else
		updateTextureLodSystem(pDriver);
}

// Slices need a mipmapped texture in a DXTC format; these store blocks of 4 by 4 pixels, which is
// why uploadTexturePart cuts at multiples of 4 lines.
bool CAsyncTextureManager::canUseAsyncUpload(const ITexture* text)
{
	if (!text || text->getMipMapCount() <= 1)
		return false;
	switch (text->getPixelFormat())
	{
		case CBitmap::DXTC1:
		case CBitmap::DXTC1Alpha:
		case CBitmap::DXTC3:
		case CBitmap::DXTC5:
			return true;
		default:
			return false;
	}
}

bool CAsyncTextureManager::uploadTexturePart(ITexture* pText, IDriver* pDriver, uint32& nTotalUploaded)
{
	// Both cursors at 0 mean that nothing was sent yet. Each slice moves at least one of them, so
	// this setup runs once per texture.
	if (_CurrentUploadTextureMipMap == 0 && _CurrentUploadTextureLine == 0)
	{
		if (!canUseAsyncUpload(pText) || !pDriver)
			return true;
		// The driver frees releasable pixels after an upload: not yet.
		const bool releasable = pText->getReleasable();
		pText->setReleasable(false);
		bool allUploaded = false;
		pDriver->setupTextureEx(*pText, false, allUploaded, true);
		pText->setReleasable(releasable);
		if (allUploaded)
			return true;
	}

	const uint32 bpp = bitsPerPixel(*pText);
	const uint32 numMipMap = pText->getMipMapCount();
	while (_CurrentUploadTextureMipMap < numMipMap)
	{
		const uint32 mipMap = _CurrentUploadTextureMipMap;
		const uint32 width = pText->getWidth(mipMap);
		const uint32 height = pText->getHeight(mipMap);
		const uint32 line = _CurrentUploadTextureLine;
		const uint32 bytesLeft = (width * height - width * line) * bpp / 8;
		CIntRect rect;
		// When the rest of the mipmap exceeds the limit, a slice is cut. With a limit of 1000,
		// nothing sent, and a 64 by 64 level at 8 bits: 4096 bytes are left, a line takes 64, 15
		// lines fit, and 12 are sent.
		if (nTotalUploaded + bytesLeft > _MaxUploadPerFrame)
		{
			// A slice of whole groups of 4 lines, at least one group.
			const uint32 allowed = _MaxUploadPerFrame - std::min(nTotalUploaded, _MaxUploadPerFrame);
			const uint32 lineBytes = std::max<uint32>(std::max(width, 4u) * bpp / 8, 1);
			const uint32 lines = allowed / lineBytes;
			// With less than 4 lines allowed a group of 4 still goes out, so an upload advances
			// however small the limit is.
			const uint32 sliceHeight = lines > 3 ? 4 * (lines / 4) : 4;
			const uint32 end = std::min(line + sliceHeight, height);
			rect.setWH(0, sint32(line), sint32(width), sint32(end - line));
			pDriver->uploadTexture(*pText, rect, uint8(mipMap));
			_CurrentUploadTextureLine = end;
			if (end == height)
			{
				_CurrentUploadTextureLine = 0;
				++_CurrentUploadTextureMipMap;
			}
		}
		else
		{
			rect.setWH(0, sint32(line), sint32(width), sint32(height - line));
			pDriver->uploadTexture(*pText, rect, uint8(mipMap));
			_CurrentUploadTextureLine = 0;
			++_CurrentUploadTextureMipMap;
		}
		// Adds the whole remainder even after a slice. That puts the total over the limit, so a
		// cut mipmap ends this call's uploads.
		nTotalUploaded += bytesLeft;
		if (nTotalUploaded > _MaxUploadPerFrame)
			return false;
	}
	return true;
}

// Ranks the textures by weight, works out which should be in high definition, and makes one step
// towards that: one load started or one version dropped. Repeated calls bring the loaded set to
// the wanted one.
void CAsyncTextureManager::updateTextureLodSystem(IDriver* pDriver)
{
	uint32 baseSizeSum = 0;
	_TextureLodToSort.clear();
	for (CTextureEntry* text : _TextureEntries)
	{
		if (!text || !text->CanHaveLOD)
			continue;
		text->MinDistance = FLT_MAX;
		for (CMeshBaseInstance* instance : text->Instances)
			if (instance && instance->getAsyncTextureDistance() < text->MinDistance)
			{
				text->MinPosition = instance->getPos();
				text->MinDistance = instance->getAsyncTextureDistance();
			}
		// The floor of 1 prevents a division by zero and ranks everything nearer than 1 alike. At
		// level 1 a distance of 10 gives weight 0.2, and 4 gives 0.5. An entry without instances
		// keeps FLT_MAX and a weight near 0.
		text->MinDistance = std::max(text->MinDistance, 1.f);
		baseSizeSum += text->BaseSize;
		text->HDLod.Weight = float(1u << text->HDLod.Level) / text->MinDistance;
		CTextureLodToSort rec;
		rec.Lod = &text->HDLod;
		rec.Position = text->MinPosition;
		_TextureLodToSort.push_back(rec);
	}
	std::sort(_TextureLodToSort.begin(), _TextureLodToSort.end());

	// The most wanted are last: take them down until the budget is passed.
	uint32 wantedSize = baseSizeSum;
	uint32 loadedSize = baseSizeSum;
	sint32 boundary = 0;
	sint32 i = sint32(_TextureLodToSort.size()) - 1;
	for (; i >= 0; --i)
	{
		CTextureLod* lod = _TextureLodToSort[i].Lod;
		wantedSize += lod->ExtraSize;
		if (lod->UpLoaded)
			loadedSize += lod->ExtraSize;
		// The texture that crosses the budget still belongs to the wanted ones. With a budget of
		// 100, base sizes of 40 in total and extras of 30, the sum goes 70, 100, 130, so the third
		// from the end becomes the boundary.
		if (wantedSize > _MaxTotalTextureSize)
		{
			boundary = i;
			break;
		}
	}
	// High-definition versions below the boundary still occupy memory, so they count as loaded.
	// They are what the else branch below drops.
	for (sint32 j = i - 1; j >= 0; --j)
		if (_TextureLodToSort[j].Lod->UpLoaded)
			loadedSize += _TextureLodToSort[j].Lod->ExtraSize;
	_LastTextureSizeGot = loadedSize;

	if (loadedSize < wantedSize)
	{
		CTextureLodToSort* textLod = nullptr;
		for (sint32 k = sint32(_TextureLodToSort.size()) - 1; k >= boundary; --k)
			if (!_TextureLodToSort[k].Lod->UpLoaded)
			{
				textLod = &_TextureLodToSort[k];
				break;
			}
		// If everything from the boundary up were uploaded, loadedSize would be at least
		// wantedSize; so one that is not must exist here.
		vxassert(textLod);
		if (!textLod)
			return;
		CTextureLod* lod = textLod->Lod;
		vxassert(lod->Texture == NULL);
		lod->Texture = new CTextureFile;
		lod->Texture->setAllowDegradation(false);
		// It reads the same file as the entry's coarse texture but skips fewer mipmaps, so the two
		// must not be shared as one.
		lod->Texture->enableSharing(false);
		lod->Texture->setFileName(lod->TextureEntry->Texture->getFileName());
		lod->Texture->setMipMapSkipAtLoad(lod->Level);
		lod->Texture->setTextureGroup(_TextureCategory);
		lod->Loaded.store(false, std::memory_order_relaxed);
		_CurrentTextureLodLoaded = lod;
		CAsyncFileManager3D::getInstance().loadTexture(lod->Texture, &lod->Loaded, textLod->Position);
	}
	else
	{
		CTextureLod* lod = nullptr;
		// Starts with the least wanted. Dropping it lowers loadedSize, which can let a later call
		// load a more wanted one.
		for (sint32 k = 0; k < boundary; ++k)
			if (_TextureLodToSort[k].Lod->UpLoaded)
			{
				lod = _TextureLodToSort[k].Lod;
				break;
			}
		if (!lod)
			return;
		vxassert(lod->Texture != NULL);
		if (!lod->Texture)
			return;
		// Undoes the swap made in update: the entry's texture gets its coarse handle back before
		// the high-definition texture is let go.
		if (pDriver)
			pDriver->swapTextureHandle(*lod->Texture, *lod->TextureEntry->Texture);
		lod->UpLoaded = false;
		lod->Loaded.store(false, std::memory_order_relaxed);
		lod->Texture = nullptr;
	}
}

} // namespace VX3D
