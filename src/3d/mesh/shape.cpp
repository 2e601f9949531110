#include "vyx/3d/shape.h"

#include "vyx/3d/scene.h"
#include "vyx/3d/transform_shape.h"

using namespace VXMISC;

namespace VX3D
{

CTransformShape* IShape::createInstance(CScene& scene)
{
	auto* model = dynamic_cast<CTransformShape*>(scene.createModel(TransformShapeClassId));
	if (model)
		model->Shape = this;
	return model;
}

bool IShape::clip(const std::vector<CPlane>& /* pyramid */, const CMatrix& /* worldMatrix */)
{
	return true;
}

void IShape::getAABBox(CAABBox& bbox) const
{
	bbox.setCenter(CVector(0, 0, 0));
	bbox.setHalfSize(CVector(0, 0, 0));
}

void IShape::profileSceneRender(CRenderTrav* /* rdrTrav */, CTransformShape* /* trans */, bool /* opaquePass */) {}

bool IShape::useLightingLocalAttenuation() const
{
	return false;
}

IMeshGeom* IShape::supportMeshBlockRendering(CTransformShape* /* trans */, float& /* polygonCount */) const
{
	return nullptr;
}

void IShape::buildCpuGeometry() {}

void IShape::setDistMax(float distMax)
{
	_DistMax = distMax < 0 ? -1.f : distMax;
}

void CShapeStream::serial(IStream& f)
{
	f.serialCheckValue(Tag);
	if (!f.isReading())
	{
		IStreamable* object = _Shape;
		f.serialIStreamable(object);
		return;
	}

	_Shape = nullptr;
	IStreamable* object = nullptr;
	bool created = false;
	bool accepted = true;
	try
	{
		// Only a shape is made: any other class is refused before it reads its own graph.
		accepted = f.serialIStreamable(object, created, &IStream::isStreamableOf<IShape>);
	}
	catch (...)
	{
		// The object the registry made is half read: nobody else will free it.
		if (created)
			delete object;
		throw;
	}
	if (!accepted)
		throw EInvalidDataStream(f, "The object stored is not a shape");
	IShape* shape = dynamic_cast<IShape*>(object);
	if (object && !shape)
		throw EInvalidDataStream(f, "The object stored is not a shape");
	_Shape = shape;
}

} // namespace VX3D
