// The shape bank: the shapes of a scene by lower-cased name, loaded at once or in the background,
// with named caches of bounded size for the shapes no instance uses.
#ifndef VX3D_SHAPE_BANK_H
#define VX3D_SHAPE_BANK_H

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/shape.h"
#include "vyx/misc/progress_callback.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::uint8;

class ITexture;

// Where a background load publishes its shape. The loader keeps the slot alive while it works, so
// a cancelled load or a destroyed bank never leaves it writing into freed memory; a shape published
// into a slot that the bank no longer wants is freed with the slot.
class CAsyncShapeSlot
{
public:
	~CAsyncShapeSlot();

	// From the loader's thread, once: the loaded shape, or null when the file could not be read or
	// held no shape.
	void publish(IShape* shape);

	// The bank's side.
	static IShape* failed() { return reinterpret_cast<IShape*>(~uintptr_t(0)); }
	IShape* get() const { return _Shape.load(std::memory_order_acquire); }
	// The bank takes the shape over.
	IShape* take() { return _Shape.exchange(nullptr, std::memory_order_acq_rel); }

private:
	std::atomic<IShape*> _Shape{nullptr};
};

// The background loader of shape files that the bank queues its loads on.
class IAsyncShapeLoader
{
public:
	virtual ~IAsyncShapeLoader() {}
	virtual void loadMesh(const std::string& shapeName, std::shared_ptr<CAsyncShapeSlot> slot, IDriver* driver,
	                      const VXMISC::CVector& position, uint selectedTexture) = 0;
	// Drops the queued load of the name that has not started yet; whether one was dropped.
	virtual bool cancelLoadMesh(const std::string& shapeName) = 0;
};

class CShapeBank
{
public:
	enum TShapeState
	{
		NotPresent = 0,
		Present,
		AsyncLoadError,
		AsyncLoadShape,
		AsyncLoadTexture,
		AsyncLoadReady,
		AsyncLoadDone
	};

	CShapeBank();
	~CShapeBank();
	CShapeBank(const CShapeBank&) = delete;
	CShapeBank& operator=(const CShapeBank&) = delete;

	// The process's background loader; null puts back the default, the 3D file manager.
	static void setAsyncLoader(IAsyncShapeLoader* loader);
	static IAsyncShapeLoader* getAsyncLoader();

	TShapeState getPresentState(const std::string& shapeName);
	IShape* getShape(const std::string& shapeName);
	void load(const std::string& shapeName);
	void add(const std::string& shapeName, IShape* shape);
	IShape* addRef(const std::string& shapeName);
	void release(IShape* shape);

	void loadAsync(const std::string& shapeName, IDriver* driver, const VXMISC::CVector& position, bool* completionFlag,
	               uint selectedTexture);
	void cancelLoadAsync(const std::string& shapeName);
	void processWaitingShapes();
	void setMaxBytesToUpload(uint32 bytes) { _MaxUploadPerFrame = bytes; }

	void addShapeCache(const std::string& shapeCacheName);
	void removeShapeCache(const std::string& shapeCacheName);
	bool isShapeCache(const std::string& shapeCacheName) const;
	void setShapeCacheSize(const std::string& shapeCacheName, sint32 maxSize);
	sint32 getShapeCacheFreeSpace(const std::string& shapeCacheName) const;
	void linkShapeToShapeCache(const std::string& shapeName, const std::string& shapeCacheName);
	void preloadShapes(const std::string& shapeCacheName, const std::vector<std::string>& listFile,
	                   const std::string& wildCardNotLwr, VXMISC::IProgressCallback* progress = nullptr,
	                   bool flushTextures = false, IDriver* drv = nullptr);
	void buildCpuGeometryForShape(const std::string& shapeName);
	void reset();

private:
	struct CShapeCache
	{
		std::list<IShape*> Elements;
		sint32 MaxSize = 0;
	};
	struct CShapeInfo
	{
		CShapeCache* ShapeCache = nullptr;
		std::string ShapeName;
		bool IsInCache = false;
	};
	struct CWaitingShape
	{
		std::shared_ptr<CAsyncShapeSlot> Slot;
		uint32 RefCounter = 0;
		TShapeState State = AsyncLoadShape;
		std::set<bool*> Signal;
		uint32 UpTextProgress = 0;
		uint8 UpTextMipMap = 0;
		uint32 UpTextLine = 0;
	};

	CShapeCache* getShapeCachePtrFromShapeName(const std::string& shapeName);
	void checkShapeCache(CShapeCache* cache);
	bool processWSUploadTexture(CWaitingShape& ws, uint32& totalUploaded, ITexture* texture);
	void processWaitingShapeTextures(CWaitingShape& ws, IShape* shape, uint32& totalUploaded);

	std::map<std::string, VXMISC::CSmartPtr<IShape>> ShapeMap;
	std::map<std::string, CWaitingShape> WaitingShapes;
	uint32 _MaxUploadPerFrame = 16384;
	IDriver* _Driver = nullptr;
	std::map<std::string, std::string> ShapeNameToShapeCacheName;
	std::map<std::string, CShapeCache> ShapeCacheNameToShapeCache;
	std::map<IShape*, CShapeInfo> ShapePtrToShapeInfo;
	std::set<std::string> _ShapeNeedingCpuGeometry;
};

} // namespace VX3D

#endif
