#include "vyx/3d/flare_shape.h"

#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

CFlareShape::CFlareShape()
{
	for (uint i = 0; i < MaxFlareNum; ++i)
	{
		_Size[i] = 1.f;
		_Pos[i] = float(i) * 0.1f;
	}
}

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
	if (name == _OcclusionTestMeshName)
		return;
	_OcclusionTestMeshName = name;
	_OcclusionTestMesh = nullptr;
}

void CFlareShape::serial(IStream& f)
{
	f.serialVersion(0);
	for (uint i = 0; i < MaxFlareNum; ++i)
	{
		serialTexture(f, _Tex[i]);
		f.serial(_Size[i]);
		f.serial(_Pos[i]);
	}
	f.serial(_Color);
	f.serial(_Persistence);
	f.serial(_Spacing);
	f.serial(_Attenuable);
	f.serial(_AttenuationRange);
	f.serial(_FirstFlareKeepSize);
	f.serial(_DazzleActivated);
	f.serial(_DazzleColor);
	f.serial(_DazzleAttenuationRange);
	f.serial(_MaxViewDist);
	f.serial(_MaxViewDistRatio);
	f.serial(_LookAtMode);
	f.serial(_ScaleWhenDisappear);
	f.serial(_SizeDisappear);
	f.serial(_AngleDisappear);
	std::string name = _OcclusionTestMeshName;
	f.serial(name);
	if (f.isReading())
		setOcclusionTestMeshName(name);
	f.serial(_OcclusionTestMeshInheritScaleRot);
	_DefaultPos.serial(f);
}

} // namespace VX3D
