#include "vyx/3d/transformable.h"

namespace VX3D
{

ITransformable::ITransformable()
{
	resize(TransformValueCount);
	_LocalMatrix.identity();
	_Scale.Value = CVector(1.f, 1.f, 1.f);
}

IAnimatedValue* ITransformable::getValue(uint32 valueId)
{
	switch (valueId)
	{
		case PosValueId:
			return &_Pos;
		case RotEulerValueId:
			return &_RotEuler;
		case RotQuatValueId:
			return &_RotQuat;
		case ScaleValueId:
			return &_Scale;
		case PivotValueId:
			return &_Pivot;
		default:
			break;
	}
	vxstop;
	return nullptr;
}

const char* ITransformable::getValueName(uint32 valueId) const
{
	switch (valueId)
	{
		case PosValueId:
			return "pos";
		case RotEulerValueId:
			return "roteuler";
		case RotQuatValueId:
			return "rotquat";
		case ScaleValueId:
			return "scale";
		case PivotValueId:
			return "pivot";
		default:
			break;
	}
	vxstop;
	return "";
}

void ITransformable::updateMatrix()
{
	if (_Mode == DirectMatrix || !isTouched(SelfTouchedBit))
		return;
	clearTransformFlags();
	++_LocalMatrixDate;
	_LocalMatrix.identity();
	_LocalMatrix.translate(_Pos.Value + _Pivot.Value);
	if (_Mode == RotEuler)
	{
		// An order outside the six known ones rotates in the first.
		uint32 order = _RotOrder <= CMatrix::ZYX ? _RotOrder : uint32(CMatrix::XYZ);
		_LocalMatrix.rotate(_RotEuler.Value, CMatrix::TRotOrder(order));
	}
	else
		_LocalMatrix.rotateByQuat(_RotQuat.Value);
	_LocalMatrix.scaleByVector(_Scale.Value);
	_LocalMatrix.translate(-_Pivot.Value);
}

void ITransformable::lookAt(const CVector& eye, const CVector& target, float roll)
{
	vxassert(_Mode==RotQuat || _Mode==DirectMatrix);
	CMatrix rollMatrix;
	rollMatrix.identity();
	if (roll != 0.f)
		rollMatrix.rotateY(roll);

	CVector j = target - eye;
	j.normalize();
	CVector i = j ^ CVector(0.f, 0.f, 1.f);
	CVector k = i ^ j;
	k.normalize();
	i = j ^ k;
	i.normalize();

	CMatrix m;
	m.identity();
	m.setRot(i, j, k);
	m.setPos(eye);
	m *= rollMatrix;

	if (_Mode == DirectMatrix)
		setMatrix(m);
	else
	{
		setScale(CVector(1.f, 1.f, 1.f));
		setPivot(CVector::Zero);
		setPos(m.getPos());
		CQuat q;
		m.getRot(q);
		setRotQuat(q);
	}
}

} // namespace VX3D
