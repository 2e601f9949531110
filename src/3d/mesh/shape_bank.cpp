/*
 * Keeps shapes by lower-case name, loads them at once or in the background, and holds unused ones
 * in caches of limited size. ShapeMap holds the bank's reference to a shape, and
 * ShapePtrToShapeInfo its name and cache; the two are filled and emptied together. addRef takes a
 * shape out of its cache, release puts it back once the bank's reference is the only one, and an
 * overfull cache deletes from its old end. Background loads wait in WaitingShapes until
 * processWaitingShapes has uploaded their textures within a budget and added the shape.
 */
#include "vyx/3d/shape_bank.h"

#include "vyx/3d/async_file_manager_3d.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using VXMISC::toLower;

namespace
{

// Shared by all banks. While it is null, getAsyncLoader falls back on CAsyncFileManager3D.
std::atomic<IAsyncShapeLoader*> AsyncLoader{nullptr};

// The failed marker is not null, so both have to be ruled out before a slot's pointer is deleted.
bool holdsShape(IShape* shape)
{
	return shape && shape != CAsyncShapeSlot::failed();
}

} // namespace

CAsyncShapeSlot::~CAsyncShapeSlot()
{
	IShape* shape = _Shape.load(std::memory_order_acquire);
	if (holdsShape(shape))
		delete shape;
}

void CAsyncShapeSlot::publish(IShape* shape)
{
	// A file without a shape is a failed load: the bank could not tell it from one still running.
	IShape* previous = _Shape.exchange(shape ? shape : failed(), std::memory_order_acq_rel);
	// The exchange hands the earlier shape to this call alone, so it can be deleted here.
	if (holdsShape(previous))
		delete previous;
}

void CShapeBank::setAsyncLoader(IAsyncShapeLoader* loader)
{
	AsyncLoader.store(loader);
}
IAsyncShapeLoader* CShapeBank::getAsyncLoader()
{
	IAsyncShapeLoader* loader = AsyncLoader.load();
	return loader ? loader : &CAsyncFileManager3D::getInstance();
}

CShapeBank::CShapeBank()
{
	addShapeCache("default");
}

CShapeBank::~CShapeBank()
{
	// Pending loads keep their slots: a shape published later is freed with its slot.
	if (!WaitingShapes.empty())
	{
		IAsyncShapeLoader* loader = getAsyncLoader();
		for (auto& entry : WaitingShapes)
			loader->cancelLoadMesh(entry.first);
	}
	WaitingShapes.clear();
}

CShapeBank::TShapeState CShapeBank::getPresentState(const std::string& shapeNameNotLwr)
{
	const std::string shapeName = toLower(shapeNameNotLwr);
	// A loaded shape wins over a pending load of the same name.
	if (ShapeMap.count(shapeName))
		return Present;
	auto it = WaitingShapes.find(shapeName);
	return it == WaitingShapes.end() ? NotPresent : it->second.State;
}

IShape* CShapeBank::getShape(const std::string& shapeNameNotLwr)
{
	auto it = ShapeMap.find(toLower(shapeNameNotLwr));
	return it == ShapeMap.end() ? nullptr : static_cast<IShape*>(it->second);
}

void CShapeBank::load(const std::string& shapeNameNotLwr)
{
	const std::string shapeName = toLower(shapeNameNotLwr);
	if (ShapeMap.count(shapeName) || WaitingShapes.count(shapeName))
		return;
	VXMISC::CIFile file;
	// The file as named first (a full path keeps its case), then the bank's lower-case name.
	std::string path = VXMISC::CPath::lookup(shapeNameNotLwr, false, false);
	if (path.empty())
		path = VXMISC::CPath::lookup(shapeName, false, true);
	if (path.empty() || !file.open(path))
	{
		vxwarning("CShapeBank::load() : Can't open file %s", shapeName.c_str());
		return;
	}
	CShapeStream mesh;
	mesh.serial(file);
	file.close();
	if (IShape* shape = mesh.getShapePointer())
	{
		add(shapeName, shape);
		// A name already present keeps its shape: the one read is nobody's then.
		if (ShapePtrToShapeInfo.find(shape) == ShapePtrToShapeInfo.end())
			delete shape;
	}
}

void CShapeBank::add(const std::string& shapeNameNotLwr, IShape* pShp)
{
	vxassert(pShp);
	if (!pShp)
		return;
	const std::string shapeName = toLower(shapeNameNotLwr);
	if (_ShapeNeedingCpuGeometry.count(shapeName))
		pShp->buildCpuGeometry();
	// The first shape under a name stays. A refused one gets no entry in ShapePtrToShapeInfo,
	// which is how load and processWaitingShapes know that they still own it.
	if (ShapeMap.count(shapeName))
		return;
	ShapeMap[shapeName] = pShp;
	CShapeCache* cache = getShapeCachePtrFromShapeName(shapeName);
	CShapeInfo& info = ShapePtrToShapeInfo[pShp];
	info.ShapeCache = cache;
	info.ShapeName = shapeName;
	info.IsInCache = false;
}

CShapeBank::CShapeCache* CShapeBank::getShapeCachePtrFromShapeName(const std::string& shapeName)
{
	auto link = ShapeNameToShapeCacheName.find(shapeName);
	if (link != ShapeNameToShapeCacheName.end())
	{
		auto cache = ShapeCacheNameToShapeCache.find(link->second);
		if (cache != ShapeCacheNameToShapeCache.end())
			return &cache->second;
	}
	// Reached without a link, or with a link to a cache that does not exist; the name is then tied
	// to the default cache.
	ShapeNameToShapeCacheName[shapeName] = "default";
	return &ShapeCacheNameToShapeCache["default"];
}

// Returns a plain pointer and counts no reference itself. What it does is take the shape off its
// cache list, so that an eviction cannot delete it before the caller holds it.
IShape* CShapeBank::addRef(const std::string& shapeNameNotLwr)
{
	const std::string shapeName = toLower(shapeNameNotLwr);
	auto it = ShapeMap.find(shapeName);
	if (it == ShapeMap.end())
		return nullptr;
	IShape* shape = it->second;
	auto scfpmIt = ShapePtrToShapeInfo.find(shape);
	vxassert(scfpmIt != ShapePtrToShapeInfo.end());
	if (scfpmIt == ShapePtrToShapeInfo.end() || !scfpmIt->second.IsInCache)
		return shape;
	scfpmIt->second.IsInCache = false;
	std::list<IShape*>& elements = scfpmIt->second.ShapeCache->Elements;
	for (auto e = elements.begin(); e != elements.end(); ++e)
	{
		auto info = ShapePtrToShapeInfo.find(*e);
		if (info != ShapePtrToShapeInfo.end() && info->second.ShapeName == shapeName)
		{
			elements.erase(e);
			return shape;
		}
	}
	vxstop;
	return shape;
}

void CShapeBank::release(IShape* shape)
{
	auto it = ShapePtrToShapeInfo.find(shape);
	if (it == ShapePtrToShapeInfo.end())
	{
		vxwarning("Trying to release a mesh that have not be added to the shape bank");
		return;
	}
	// A count of 1 is the bank's own reference; at 2 somebody still uses the shape and nothing
	// happens. The IsInCache test keeps a second release from listing the shape twice.
	if (shape->StrongRefs != 1 || it->second.IsInCache)
		return;
	CShapeCache* cache = it->second.ShapeCache;
	// Shapes enter at the front and are evicted from the back, so the one released longest ago
	// goes first. In a cache of size 0 the shape is deleted within this call, so the pointer must
	// not be used afterwards.
	cache->Elements.push_front(shape);
	it->second.IsInCache = true;
	checkShapeCache(cache);
}

void CShapeBank::checkShapeCache(CShapeCache* cache)
{
	while (sint32(cache->Elements.size()) > cache->MaxSize)
	{
		IShape* shape = cache->Elements.back();
		cache->Elements.pop_back();
		auto info = ShapePtrToShapeInfo.find(shape);
		if (info == ShapePtrToShapeInfo.end())
			continue;
		// Copied, because erasing the info destroys the name that ShapeMap still needs.
		const std::string name = info->second.ShapeName;
		ShapePtrToShapeInfo.erase(info);
		// Dropping the bank's reference deletes the shape.
		ShapeMap.erase(name);
	}
}

void CShapeBank::loadAsync(const std::string& shapeNameNotLwr, IDriver* driver, const VXMISC::CVector& position,
                           bool* completionFlag, uint selectedTexture)
{
	const std::string shapeName = toLower(shapeNameNotLwr);
	if (ShapeMap.count(shapeName))
		return;
	_Driver = driver;
	auto inserted = WaitingShapes.emplace(shapeName, CWaitingShape());
	CWaitingShape& ws = inserted.first->second;
	ws.Signal.insert(completionFlag);
	++ws.RefCounter;
	// Only the first request starts a load, with its own position and texture choice. Later ones
	// add their flag and count to the entry.
	if (!inserted.second)
		return;
	ws.Slot = std::make_shared<CAsyncShapeSlot>();
	getAsyncLoader()->loadMesh(shapeName, ws.Slot, driver, position, selectedTexture);
}

void CShapeBank::cancelLoadAsync(const std::string& shapeNameNotLwr)
{
	const std::string shapeName = toLower(shapeNameNotLwr);
	auto it = WaitingShapes.find(shapeName);
	if (it == WaitingShapes.end())
		return;
	CWaitingShape& ws = it->second;
	// Each request takes one cancel: with 2 requests the first cancel only lowers the count, the
	// second drops the load.
	if (--ws.RefCounter != 0)
		return;
	getAsyncLoader()->cancelLoadMesh(shapeName);
	// Once done, the shape has left the slot for the bank; after an error the slot has only the
	// failed marker. In the other states it may still own a shape, which is taken out and freed
	// here.
	if (ws.State != AsyncLoadDone && ws.State != AsyncLoadError)
	{
		IShape* shape = ws.Slot->take();
		if (holdsShape(shape))
		{
			vxassert(ShapePtrToShapeInfo.find(shape)==ShapePtrToShapeInfo.end());
			delete shape;
		}
	}
	// A load still running keeps the slot alive and frees what it publishes into it.
	WaitingShapes.erase(it);
}

void CShapeBank::processWaitingShapes()
{
	uint32 totalUploaded = 0;
	for (auto it = WaitingShapes.begin(); it != WaitingShapes.end();)
	{
		CWaitingShape& ws = it->second;
		// An entry moves one state at most per call. For a loaded shape without textures and with
		// one request, the fourth call sets the flag.
		switch (ws.State)
		{
			case AsyncLoadShape:
			{
				IShape* shape = ws.Slot->get();
				if (shape == CAsyncShapeSlot::failed())
					ws.State = AsyncLoadError;
				else if (shape)
					ws.State = AsyncLoadTexture;
				break;
			}
			case AsyncLoadTexture:
				if (totalUploaded <= _MaxUploadPerFrame)
				{
					processWaitingShapeTextures(ws, ws.Slot->get(), totalUploaded);
					// Past the budget the entry stays in this state, and the next call resumes
					// from the progress kept in ws.
					if (totalUploaded <= _MaxUploadPerFrame)
						ws.State = AsyncLoadReady;
				}
				break;
			case AsyncLoadReady:
			{
				IShape* shape = ws.Slot->take();
				add(it->first, shape);
				if (ShapePtrToShapeInfo.find(shape) == ShapePtrToShapeInfo.end())
					delete shape;
				ws.State = AsyncLoadDone;
				break;
			}
			case AsyncLoadError:
			case AsyncLoadDone:
				if (--ws.RefCounter == 0)
				{
					for (bool* flag : ws.Signal)
					{
						if (!flag)
							continue;
						bool shared = false;
						// One flag may cover several loads. It is set only when no other waiting
						// entry carries it, so a caller with three shapes on one flag sees true
						// after the last. This entry is still in the map, hence the address test.
						for (const auto& other : WaitingShapes)
							if (&other.second != &ws && other.second.Signal.count(flag))
								shared = true;
						if (!shared)
							*flag = true;
					}
					// erase gives the next entry, so the increment below has to be skipped.
					it = WaitingShapes.erase(it);
					continue;
				}
				break;
			default:
				vxstop;
				break;
		}
		++it;
	}
}

void CShapeBank::processWaitingShapeTextures(CWaitingShape& ws, IShape* shape, uint32& totalUploaded)
{
	auto* mesh = dynamic_cast<CMeshBase*>(shape);
	// Without a driver there is nowhere to upload to.
	if (!mesh || !_Driver)
		return;
	uint32 slot = 0;
	// Texture places are numbered in the same order on each call, empty ones included. With
	// UpTextProgress at 5, places 0 to 4 are passed over.
	auto handle = [&](ITexture* texture) -> bool
	{
		// false: stop for this call.
		const uint32 index = slot++;
		if (index < ws.UpTextProgress || !texture)
			return true;
		// Presence in the driver is not enough: a texture part way through its upload has a level
		// or line above 0 and must go on.
		if (_Driver->isTexturePresent(*texture) && ws.UpTextMipMap == 0 && ws.UpTextLine == 0)
		{
			if (texture->getReleasable())
				texture->release();
		}
		else if (!processWSUploadTexture(ws, totalUploaded, texture))
			return false;
		ws.UpTextProgress = index + 1;
		return true;
	};
	for (uint32 m = 0; m < mesh->getNbMaterial(); ++m)
	{
		const CMaterial& mat = mesh->getMaterial(m);
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
		{
			if (!handle(mat.getTexture(stage)))
				return;
			if (totalUploaded > _MaxUploadPerFrame)
				return;
		}
		if (mat.getShader() == CMaterial::LightMap)
			for (uint32 lm = 0; lm < mat.getNumLightMaps() && mat.getLightMap(lm); ++lm)
			{
				if (!handle(mat.getLightMap(lm)))
					return;
				if (totalUploaded > _MaxUploadPerFrame)
					return;
			}
		if (totalUploaded > _MaxUploadPerFrame)
			return;
	}
}

bool CShapeBank::processWSUploadTexture(CWaitingShape& ws, uint32& totalUploaded, ITexture* texture)
{
	if (!_Driver)
		return true;
	// Setup runs only at the very start, not on a resumed upload. The texture is made
	// non-releasable meanwhile, since the upload below still reads its pixels.
	if (ws.UpTextMipMap == 0 && ws.UpTextLine == 0)
	{
		const bool releasable = texture->getReleasable();
		texture->setReleasable(false);
		bool allUploaded = false;
		_Driver->setupTextureEx(*texture, false, allUploaded);
		texture->setReleasable(releasable);
		if (allUploaded)
			return true;
	}
	const uint32 levels = texture->mipMapOn() ? texture->getMipMapCount() : 1;
	const uint32 faces = texture->isTextureCube() ? 6 : 1;
	const uint32 bpp = VXMISC::CBitmap::bitPerPixels[texture->getPixelFormat()];
	while (ws.UpTextMipMap < levels)
	{
		const uint32 w = texture->getWidth(ws.UpTextMipMap);
		const uint32 h = texture->getHeight(ws.UpTextMipMap);
		// Bytes left in this level, for all faces. A 64 by 64 level at 16 bits with 32 lines done
		// leaves (4096 - 2048) * 16 / 8 = 4096 for one face.
		uint64 size = (uint64(w) * h - uint64(w) * ws.UpTextLine) * bpp / 8 * faces;
		if (size == 0)
			size = 1;
		VXMISC::CIntRect rect;
		const uint8 level = ws.UpTextMipMap;
		if (totalUploaded + size > _MaxUploadPerFrame)
		{
			const uint32 room = _MaxUploadPerFrame - totalUploaded;
			uint32 lineSize = w * bpp / 8;
			if (lineSize == 0)
				lineSize = 1;
			lineSize *= faces;
			// Whole groups of 4 lines, which suits block-compressed formats, and at least one
			// group so that each call gets on. Room for 3000 bytes at 128 a line gives 23 lines,
			// cut to 20.
			uint32 lines = (room / lineSize) & ~3u;
			if (lines < 4)
				lines = 4;
			uint32 end = ws.UpTextLine + lines;
			if (end > h)
				end = h;
			rect.setWH(0, sint32(ws.UpTextLine), sint32(w), sint32(end - ws.UpTextLine));
			ws.UpTextLine = end;
			if (end == h)
			{
				ws.UpTextLine = 0;
				++ws.UpTextMipMap;
			}
		}
		else
		{
			rect.setWH(0, sint32(ws.UpTextLine), sint32(w), sint32(h - ws.UpTextLine));
			ws.UpTextLine = 0;
			++ws.UpTextMipMap;
		}
		if (faces == 6)
			for (uint8 face = 0; face < 6; ++face)
				_Driver->uploadTextureCube(*texture, rect, level, face);
		else
			_Driver->uploadTexture(*texture, rect, level);
		// The whole rest of the level is charged even when a part was sent. That takes the total
		// past the budget, so a partial upload ends the call here.
		const uint64 total = totalUploaded + size;
		totalUploaded = total > 0xffffffffu ? 0xffffffffu : uint32(total);
		if (totalUploaded > _MaxUploadPerFrame)
			return false;
	}
	if (texture->getReleasable())
		texture->release();
	// Also reached by a resumed call whose levels were all sent before. Back at zero, the next
	// texture begins with its setup.
	ws.UpTextMipMap = 0;
	ws.UpTextLine = 0;
	return true;
}

void CShapeBank::addShapeCache(const std::string& shapeCacheName)
{
	ShapeCacheNameToShapeCache.emplace(shapeCacheName, CShapeCache());
}

void CShapeBank::removeShapeCache(const std::string& shapeCacheName)
{
	if (shapeCacheName == "default")
		return;
	auto it = ShapeCacheNameToShapeCache.find(shapeCacheName);
	if (it == ShapeCacheNameToShapeCache.end())
		return;
	CShapeCache* cache = &it->second;
	// Size 0 evicts the cached shapes first, so those still tied to this cache are in use. They
	// and the name links move to the default cache before the erase, or they would refer to a
	// cache that is gone.
	cache->MaxSize = 0;
	checkShapeCache(cache);
	CShapeCache* fallback = &ShapeCacheNameToShapeCache["default"];
	for (auto& link : ShapeNameToShapeCacheName)
		if (link.second == shapeCacheName)
			link.second = "default";
	for (auto& info : ShapePtrToShapeInfo)
		if (info.second.ShapeCache == cache)
			info.second.ShapeCache = fallback;
	ShapeCacheNameToShapeCache.erase(it);
}

bool CShapeBank::isShapeCache(const std::string& shapeCacheName) const
{
	return ShapeCacheNameToShapeCache.count(shapeCacheName) != 0;
}

void CShapeBank::setShapeCacheSize(const std::string& shapeCacheName, sint32 maxSize)
{
	auto it = ShapeCacheNameToShapeCache.find(shapeCacheName);
	if (it == ShapeCacheNameToShapeCache.end())
		return;
	it->second.MaxSize = maxSize;
	checkShapeCache(&it->second);
}

sint32 CShapeBank::getShapeCacheFreeSpace(const std::string& shapeCacheName) const
{
	auto it = ShapeCacheNameToShapeCache.find(shapeCacheName);
	if (it == ShapeCacheNameToShapeCache.end())
		return 0;
	return it->second.MaxSize - sint32(it->second.Elements.size());
}

void CShapeBank::linkShapeToShapeCache(const std::string& shapeNameNotLwr, const std::string& shapeCacheName)
{
	// A loaded shape is moved at once, unless it sits on a cache list, which would then disagree
	// with its info. An absent one only gets a link that add reads later, and the cache name is
	// not checked until then.
	const std::string shapeName = toLower(shapeNameNotLwr);
	auto shape = ShapeMap.find(shapeName);
	if (shape != ShapeMap.end())
	{
		auto cache = ShapeCacheNameToShapeCache.find(shapeCacheName);
		if (cache == ShapeCacheNameToShapeCache.end())
			return;
		auto info = ShapePtrToShapeInfo.find(shape->second);
		if (info == ShapePtrToShapeInfo.end() || info->second.ShapeCache == &cache->second || info->second.IsInCache)
			return;
		info->second.ShapeCache = &cache->second;
		return;
	}
	ShapeNameToShapeCacheName[shapeName] = shapeCacheName;
}

void CShapeBank::preloadShapes(const std::string& shapeCacheName, const std::vector<std::string>& listFile,
                               const std::string& wildCardNotLwr, VXMISC::IProgressCallback* progress,
                               bool flushTextures, IDriver* drv)
{
	if (!isShapeCache(shapeCacheName))
		return;
	const std::string wildCard = toLower(wildCardNotLwr);
	for (uint32 i = 0; i < listFile.size(); ++i)
	{
		if (progress)
			progress->progress(float(i) / float(listFile.size()));
		const std::string fileName = toLower(VXMISC::CFile::getFilename(listFile[i]));
		if (!VXMISC::matchWildcard(fileName, wildCard))
			continue;
		linkShapeToShapeCache(fileName, shapeCacheName);
		// A full cache takes no more files, since each new shape would push out an earlier one.
		if (getPresentState(fileName) == NotPresent && getShapeCacheFreeSpace(shapeCacheName) > 0)
		{
			load(fileName);
			if (getPresentState(fileName) == Present)
			{
				// load leaves the shape outside the cache list; the addRef and release pair puts
				// it there.
				IShape* shape = addRef(fileName);
				if (flushTextures && drv)
					shape->flushTextures(*drv, 0);
				release(shape);
			}
		}
	}
}

void CShapeBank::buildCpuGeometryForShape(const std::string& shapeName)
{
	// Takes effect in add, so it has to be called before the shape is added.
	_ShapeNeedingCpuGeometry.insert(toLower(shapeName));
}

void CShapeBank::reset()
{
	// Emptying the caches deletes the unused shapes. Those in use stay in the bank, and their
	// cache pointers are set to the new default cache after the old caches are gone.
	for (auto& cache : ShapeCacheNameToShapeCache)
	{
		cache.second.MaxSize = 0;
		checkShapeCache(&cache.second);
	}
	ShapeNameToShapeCacheName.clear();
	ShapeCacheNameToShapeCache.clear();
	addShapeCache("default");
	CShapeCache* fallback = &ShapeCacheNameToShapeCache["default"];
	for (auto& info : ShapePtrToShapeInfo)
		info.second.ShapeCache = fallback;
}

} // namespace VX3D
