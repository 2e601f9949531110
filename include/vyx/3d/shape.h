// IShape: the shared, drawable description that scenes instance (meshes, skeletons, particle
// systems...), and CShapeStream: the envelope of a shape file, a tag then the shape as a
// polymorphic object.
#ifndef VX_3D_SHAPE_H
#define VX_3D_SHAPE_H

#include <vector>

#include "vyx/misc/aabbox.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/plane.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

using VXMISC::uint;
using VXMISC::uint32;

class IDriver;
class IMeshGeom;
class CScene;
class CRenderTrav;
class CTransformShape;

class IShape : public VXMISC::CRefCount, public VXMISC::IStreamable
{
public:
	IShape() = default;
	~IShape() override = default;

	// A new model of the scene showing this shape; the scene owns it.
	virtual CTransformShape* createInstance(CScene& scene);
	// True when the shape may be visible through the pyramid.
	virtual bool clip(const std::vector<VXMISC::CPlane>& pyramid, const VXMISC::CMatrix& worldMatrix);
	virtual void render(IDriver* drv, CTransformShape* trans, bool opaquePass) = 0;
	// Sets every texture of the shape up in the driver now.
	virtual void flushTextures(IDriver& driver, uint selectedTexture) = 0;
	virtual void getAABBox(VXMISC::CAABBox& bbox) const;
	virtual void profileSceneRender(CRenderTrav* rdrTrav, CTransformShape* trans, bool opaquePass);
	virtual float getNumTriangles(float distance) = 0;
	virtual bool useLightingLocalAttenuation() const;
	// The geometry the mesh-block renderer draws for the instance; null when it cannot.
	virtual IMeshGeom* supportMeshBlockRendering(CTransformShape* trans, float& polygonCount) const;
	// A main-memory copy of the triangles for fast ray tests.
	virtual void buildCpuGeometry();

	// Maximum display distance; -1: never hidden for being far.
	float getDistMax() const { return _DistMax; }
	void setDistMax(float distMax);

protected:
	float _DistMax = -1.f;
};

// The envelope of a shape file. It never owns the shape: the reader owns the shape it read.
class CShapeStream
{
public:
	static constexpr uint32 Tag = 0x50414853; // "SHAP"

	CShapeStream() = default;
	explicit CShapeStream(IShape* shape) : _Shape(shape) {}
	virtual ~CShapeStream() = default;

	void setShapePointer(IShape* shape) { _Shape = shape; }
	IShape* getShapePointer() const { return _Shape; }

	// Reading an object that is not a shape, or whose body throws, frees it and throws.
	virtual void serial(VXMISC::IStream& f);

private:
	IShape* _Shape = nullptr;
};

} // namespace VX3D

#endif
