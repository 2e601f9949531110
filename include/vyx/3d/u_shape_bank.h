// The public shape bank of a driver, and the handle over a shape it holds.
#ifndef VX3D_U_SHAPE_BANK_H
#define VX3D_U_SHAPE_BANK_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IProgressCallback;
}

namespace VX3D
{

class IShape;

class UShape
{
public:
	UShape() = default;
	explicit UShape(IShape* object) : _Object(object) {}
	bool empty() const { return _Object == nullptr; }
	void attach(IShape* object) { _Object = object; }
	IShape* getObjectPtr() const { return _Object; }

private:
	IShape* _Object = nullptr;
};

class UShapeBank
{
public:
	virtual ~UShapeBank() {}
	virtual void addShapeCache(const std::string& cacheName) = 0;
	virtual bool removeShapeCache(const std::string& cacheName) = 0;
	// All shapes and caches go; the cache "default" comes back.
	virtual void reset() = 0;
	virtual void setShapeCacheSize(const std::string& cacheName, VXMISC::sint32 maxSize) = 0;
	virtual void linkShapeToShapeCache(const std::string& shapeName, const std::string& cacheName) = 0;
	virtual void preLoadShapesFromDirectory(const std::string& cacheName, const std::string& path,
	                                        const std::string& wildCard, bool recurse = false,
	                                        VXMISC::IProgressCallback* progress = nullptr,
	                                        bool flushTextures = false) = 0;
	virtual void preLoadShapesFromBNP(const std::string& cacheName, const std::string& bigFileName,
	                                  const std::string& wildCard, VXMISC::IProgressCallback* progress = nullptr,
	                                  bool flushTextures = false) = 0;
	// Empty when no shape of that name is loaded.
	virtual UShape getShape(const std::string& shapeName) = 0;
	virtual void buildCpuGeometryForShape(const std::string& shapeName) = 0;
};

} // namespace VX3D

#endif
