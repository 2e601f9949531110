// An animatable with position, rotation (Euler angles or quaternion), scale and pivot, from
// which it rebuilds a dated local matrix when one of them was touched.
#ifndef VX3D_TRANSFORMABLE_H
#define VX3D_TRANSFORMABLE_H

#include "vyx/3d/animatable.h"
#include "vyx/misc/matrix.h"

namespace VX3D
{

using VXMISC::CMatrix;
using VXMISC::uint64;

class ITransformable : public IAnimatable
{
public:
	enum TTransformMode
	{
		DirectMatrix = 0,
		RotEuler,
		RotQuat
	};

	enum TAnimValues
	{
		// Set whenever any value of the object was touched.
		SelfTouchedBit = 0,
		PosValueId,
		RotEulerValueId,
		RotQuatValueId,
		ScaleValueId,
		PivotValueId,
		TransformValueCount
	};

	ITransformable();
	~ITransformable() override {}

	IAnimatedValue* getValue(uint32 valueId) override;
	const char* getValueName(uint32 valueId) const override;

	void setPos(const CVector& pos)
	{
		checkPosMode();
		_Pos.Value = pos;
		touchValue(PosValueId);
	}
	void setRotEuler(const CVector& rot)
	{
		checkEulerMode();
		_RotEuler.Value = rot;
		touchValue(RotEulerValueId);
	}
	void setRotQuat(const CQuat& quat)
	{
		checkQuatMode();
		_RotQuat.Value = quat;
		touchValue(RotQuatValueId);
	}
	void setScale(const CVector& scale)
	{
		checkPosMode();
		_Scale.Value = scale;
		touchValue(ScaleValueId);
	}
	void setPivot(const CVector& pivot)
	{
		checkPosMode();
		_Pivot.Value = pivot;
		touchValue(PivotValueId);
	}

	CVector getPos() const
	{
		checkPosMode();
		return _Pos.Value;
	}
	void getPos(CVector& pos) const { pos = getPos(); }
	CVector getRotEuler() const
	{
		checkEulerMode();
		return _RotEuler.Value;
	}
	void getRotEuler(CVector& rot) const { rot = getRotEuler(); }
	CQuat getRotQuat() const
	{
		checkQuatMode();
		return _RotQuat.Value;
	}
	void getRotQuat(CQuat& quat) const { quat = getRotQuat(); }
	CVector getScale() const
	{
		checkPosMode();
		return _Scale.Value;
	}
	void getScale(CVector& scale) const { scale = getScale(); }
	CVector getPivot() const
	{
		checkPosMode();
		return _Pivot.Value;
	}
	void getPivot(CVector& pivot) const { pivot = getPivot(); }

	// The next updateMatrix rebuilds, whatever changed.
	void setTransformMode(TTransformMode mode, uint32 rotOrder = CMatrix::XYZ)
	{
		_Mode = mode;
		_RotOrder = rotOrder;
		touchValue(PosValueId);
	}
	TTransformMode getTransformMode() const { return _Mode; }
	uint32 getRotOrder() const { return _RotOrder; }

	// Sets the matrix directly; touches nothing.
	void setMatrix(const CMatrix& mat)
	{
		checkDirectMode();
		_LocalMatrix = mat;
		++_LocalMatrixDate;
	}
	const CMatrix& getMatrix()
	{
		updateMatrix();
		return _LocalMatrix;
	}
	// Raised by every rebuild or direct set: observers compare it instead of matrices.
	uint64 getMatrixDate() const { return _LocalMatrixDate; }

	void updateMatrix();
	void clearTransformFlags()
	{
		clearFlag(PosValueId);
		clearFlag(RotEulerValueId);
		clearFlag(RotQuatValueId);
		clearFlag(ScaleValueId);
		clearFlag(PivotValueId);
		clearFlag(SelfTouchedBit);
	}

	// Points the Y axis from eye to target, Z as close to the world Z as it can, rolled about Y.
	void lookAt(const CVector& eye, const CVector& target, float roll = 0.f);

private:
	void touchValue(uint32 valueId)
	{
		touch(valueId);
		touch(SelfTouchedBit);
		touchParents();
	}
	void checkPosMode() const { vxassert(_Mode==RotEuler || _Mode==RotQuat); }
	void checkEulerMode() const { vxassert(_Mode==RotEuler); }
	void checkQuatMode() const { vxassert(_Mode==RotQuat); }
	void checkDirectMode() const { vxassert(_Mode==DirectMatrix); }

	CMatrix _LocalMatrix;
	TTransformMode _Mode = RotQuat;
	// Read only in RotEuler mode, which setTransformMode enters with an order.
	uint32 _RotOrder = CMatrix::XYZ;
	uint64 _LocalMatrixDate = 0;

	CAnimatedValueVector _Pos;
	CAnimatedValueVector _RotEuler;
	CAnimatedValueQuat _RotQuat;
	CAnimatedValueVector _Scale;
	CAnimatedValueVector _Pivot;
};

} // namespace VX3D

#endif
