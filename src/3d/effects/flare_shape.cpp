/*
 * Holds the settings a flare is drawn from: per-slot textures, sizes and positions, fading and
 * distance limits, and the name of an optional occlusion mesh. createInstance makes the scene
 * model that points back to this shape and reads these values while rendering. The mesh is looked
 * up in the shape bank on first request and then kept. serial both reads and writes the settings,
 * with version checks for older streams.
 */
#include "vyx/3d/flare_shape.h"

#include "vyx/3d/driver.h"
#include "vyx/3d/flare_model.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/plane.h"

namespace VX3D
{

using namespace VXMISC;

CFlareShape::CFlareShape()
{
	_DistMax = 1000.f;
	for (uint i = 0; i < MaxFlareNum; ++i)
	{
		_Size[i] = 1.f;
		// Spreads the slots evenly along the line drawFlares uses: slot 0 on the flare itself,
		// slot 5 at 0.5.
		_Pos[i] = float(i) * 0.1f;
	}
}

// A null texture empties the slot, and drawFlares skips it. Clamping stops filtering at the quad's
// edges from picking up texels of the opposite side.
void CFlareShape::setTexture(uint index, ITexture* texture)
{
	vxassertmsg(index < MaxFlareNum, ("index < MaxFlareNum"));
	if (index >= MaxFlareNum)
		return;
	_Tex[index] = texture;
	if (texture)
	{
		texture->setWrapS(ITexture::Clamp);
		texture->setWrapT(ITexture::Clamp);
	}
}

ITexture* CFlareShape::getTexture(uint index) const
{
	vxassertmsg(index < MaxFlareNum, ("index < MaxFlareNum"));
	return index < MaxFlareNum ? _Tex[index].getPtr() : nullptr;
}

void CFlareShape::setSize(uint index, float size)
{
	vxassertmsg(index < MaxFlareNum, ("index < MaxFlareNum"));
	if (index < MaxFlareNum)
		_Size[index] = size;
}

// An index out of range gives 0 where asserts do not stop the program.
float CFlareShape::getSize(uint index) const
{
	vxassertmsg(index < MaxFlareNum, ("index < MaxFlareNum"));
	return index < MaxFlareNum ? _Size[index] : 0.f;
}

void CFlareShape::setRelativePos(uint index, float pos)
{
	vxassertmsg(index < MaxFlareNum, ("index < MaxFlareNum"));
	if (index < MaxFlareNum)
		_Pos[index] = pos;
}

float CFlareShape::getRelativePos(uint index) const
{
	vxassertmsg(index < MaxFlareNum, ("index < MaxFlareNum"));
	return index < MaxFlareNum ? _Pos[index] : 0.f;
}

void CFlareShape::setOcclusionTestMeshName(const std::string& name)
{
	// An equal name keeps the mesh already found. A different one drops it, as it belongs to the
	// old name.
	if (name == _OcclusionTestMeshName)
		return;
	_OcclusionTestMeshName = name;
	_OcclusionTestMesh = nullptr;
}

// Null means there is no usable mesh, and CFlareModel then tests a point instead. Since the model
// asks on each rendered pass, failure is remembered too, so a bad name does not cause a load every
// frame.
CMesh* CFlareShape::getOcclusionTestMesh(CShapeBank& bank)
{
	if (_OcclusionTestMesh)
		return _OcclusionTestMesh.getPtr();
	if (_OcclusionTestMeshFailed || _OcclusionTestMeshName.empty())
		return nullptr;
	if (bank.getPresentState(_OcclusionTestMeshName) != CShapeBank::Present)
		bank.load(_OcclusionTestMeshName);
	// The state is asked again because load's outcome is only seen here.
	if (bank.getPresentState(_OcclusionTestMeshName) != CShapeBank::Present || !bank.getShape(_OcclusionTestMeshName))
	{
		_OcclusionTestMeshFailed = true;
		return nullptr;
	}
	IShape* shape = bank.addRef(_OcclusionTestMeshName);
	if (auto* mesh = dynamic_cast<CMesh*>(shape))
	{
		_OcclusionTestMesh = mesh;
		return mesh;
	}
	_OcclusionTestMeshFailed = true;
	vxwarning("%s is not a mesh. Mesh required for occlusion testing", _OcclusionTestMeshName.c_str());
	// The reference taken by addRef is given back, since a shape that is not a mesh is not kept.
	if (shape)
		bank.release(shape);
	return nullptr;
}

CTransformShape* CFlareShape::createInstance(CScene& scene)
{
	auto* model = dynamic_cast<CFlareModel*>(scene.createModel(FlareModelClassId));
	if (!model)
		return nullptr;
	// The model finds its settings through this pointer; flareShape casts it back.
	model->Shape = this;
	model->setScene(&scene);
	model->setPos(_DefaultPos.getDefaultValue());
	return model;
}

bool CFlareShape::clip(const std::vector<CPlane>& pyramid, const CMatrix& worldMatrix)
{
	const CVector pos = worldMatrix.getPos();
	for (const CPlane& p : pyramid)
		if (p * pos > _Size[0])
			return false;
	return true;
}

void CFlareShape::flushTextures(IDriver& driver, uint selectedTexture)
{
	for (auto& texture : _Tex)
		if (texture)
		{
			texture->selectTexture(selectedTexture);
			driver.setupTexture(*texture);
		}
}

// A box of zero size at the origin: the flare's extent is not reported here, and clip uses the
// first size instead.
void CFlareShape::getAABBox(CAABBox& bbox) const
{
	bbox.setCenter(CVector(0, 0, 0));
	bbox.setHalfSize(CVector(0, 0, 0));
}

// Two triangles for each slot with a texture, so three textures give 6. Distance plays no part.
float CFlareShape::getNumTriangles(float /* distance */)
{
	float count = 0.f;
	for (const auto& texture : _Tex)
		if (texture)
			count += 2.f;
	return count;
}

// The order of the calls is the stream format, so fields cannot be moved. Each flag goes before
// the values that depend on it, because a reader needs it to know whether they follow.
void CFlareShape::serial(IStream& f)
{
	const sint version = f.serialVersion(5);
	f.serial(_Color);
	f.serial(_Persistence);
	f.serial(_Spacing);
	f.serial(_Attenuable);
	if (_Attenuable)
		f.serial(_AttenuationRange);
	f.serial(_FirstFlareKeepSize);
	// The value is present in older streams and must be read to stay in step, but it is then
	// overridden.
	if (f.isReading() && version <= 4)
		_FirstFlareKeepSize = false;
	for (uint i = 0; i < MaxFlareNum; ++i)
	{
		serialTexture(f, _Tex[i]);
		f.serial(_Size[i]);
		f.serial(_Pos[i]);
	}
	f.serial(_NoDistanceLimit);
	if (!_NoDistanceLimit)
	{
		f.serial(_MaxViewDist);
		f.serial(_MaxViewDistRatio);
	}
	f.serial(_DazzleActivated);
	if (_DazzleActivated)
	{
		f.serial(_DazzleColor);
		f.serial(_DazzleAttenuationRange);
	}
	f.serial(_NoDistanceLimit);
	if (version >= 2)
		f.serial(_DistMax);
	if (version >= 4)
	{
		// Goes through a local copy so that reading uses the setter, which drops a mesh found
		// under the previous name.
		std::string name = _OcclusionTestMeshName;
		f.serial(name);
		if (f.isReading())
			setOcclusionTestMeshName(name);
		f.serial(_ScaleWhenDisappear);
		f.serial(_SizeDisappear);
		f.serial(_AngleDisappear);
		f.serial(_OcclusionTestMeshInheritScaleRot);
		f.serial(_LookAtMode);
	}
}

} // namespace VX3D
