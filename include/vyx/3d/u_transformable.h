// A handle over a transformable model: one pointer, never owned.
#ifndef VX3D_U_TRANSFORMABLE_H
#define VX3D_U_TRANSFORMABLE_H

#include "vyx/3d/transformable.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/quat.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

// Copies of a handle share one model, and a change made through one shows in the others. The calls
// that forward to the model do not test the pointer, so the handle must not be empty then, and the
// model must outlive its use.
class UTransformable
{
public:
	// Values are taken from ITransformable, which lets setTransformMode and getTransformMode
	// convert by a plain cast.
	enum TTransformMode
	{
		DirectMatrix = ITransformable::DirectMatrix,
		RotEuler = ITransformable::RotEuler,
		RotQuat = ITransformable::RotQuat
	};

	UTransformable() = default;
	explicit UTransformable(ITransformable* object) : _Object(object) {}

	bool empty() const { return _Object == nullptr; }
	// Replaces the pointer only; a model attached before is neither deleted nor told.
	void attach(ITransformable* object) { _Object = object; }
	void detach() { _Object = nullptr; }
	ITransformable* getObjectPtr() const { return _Object; }

	// The value names are static and need no model. Compare them by content, not by address.
	static const char* getPosValueName() { return "pos"; }
	static const char* getRotEulerValueName() { return "roteuler"; }
	static const char* getRotQuatValueName() { return "rotquat"; }
	static const char* getScaleValueName() { return "scale"; }
	static const char* getPivotValueName() { return "pivot"; }

	void setMatrix(const VXMISC::CMatrix& mat) { _Object->setMatrix(mat); }
	// Brought up to date from the current values first.
	VXMISC::CMatrix getMatrix() const
	{
		// Allowed in a const method because constness covers the pointer, not the model, which may
		// change here.
		_Object->updateMatrix();
		return _Object->getMatrix();
	}
	void setTransformMode(TTransformMode mode, VXMISC::CMatrix::TRotOrder order = VXMISC::CMatrix::XYZ)
	{
		_Object->setTransformMode(ITransformable::TTransformMode(mode), uint32(order));
	}
	void setPos(const VXMISC::CVector& pos) { _Object->setPos(pos); }
	void setRotEuler(const VXMISC::CVector& rot) { _Object->setRotEuler(rot); }
	void setRotQuat(const VXMISC::CQuat& quat) { _Object->setRotQuat(quat); }
	// The rotation whose J axis is jdir, K up.
	void setRotQuat(const VXMISC::CVector& jdir) { setRotQuat(jdir, VXMISC::CVector(0, 0, 1)); }
	void setRotQuat(const VXMISC::CVector& jdir, const VXMISC::CVector& vup)
	{
		VXMISC::CMatrix mat;
		mat.setRot(VXMISC::CVector(1, 0, 0), jdir, vup);
		// Must come before getRot, since a quaternion can hold only a pure rotation. jdir needs a
		// length and a direction other than vup's, or the pair fixes no rotation.
		mat.normalize(VXMISC::CMatrix::TRotOrder(3));
		VXMISC::CQuat quat;
		mat.getRot(quat);
		setRotQuat(quat);
	}
	void setScale(const VXMISC::CVector& scale) { _Object->setScale(scale); }
	void setPivot(const VXMISC::CVector& pivot) { _Object->setPivot(pivot); }

	TTransformMode getTransformMode() const { return TTransformMode(_Object->getTransformMode()); }
	VXMISC::CMatrix::TRotOrder getRotOrder() const { return VXMISC::CMatrix::TRotOrder(_Object->getRotOrder()); }

	void getPos(VXMISC::CVector& pos) const { _Object->getPos(pos); }
	void getRotEuler(VXMISC::CVector& rot) const { _Object->getRotEuler(rot); }
	void getRotQuat(VXMISC::CQuat& quat) const { _Object->getRotQuat(quat); }
	void getScale(VXMISC::CVector& scale) const { _Object->getScale(scale); }
	void getPivot(VXMISC::CVector& pivot) const { _Object->getPivot(pivot); }
	VXMISC::CVector getPos() const { return _Object->getPos(); }
	VXMISC::CVector getRotEuler() const { return _Object->getRotEuler(); }
	VXMISC::CQuat getRotQuat() const { return _Object->getRotQuat(); }
	VXMISC::CVector getScale() const { return _Object->getScale(); }
	VXMISC::CVector getPivot() const { return _Object->getPivot(); }

	void lookAt(const VXMISC::CVector& eye, const VXMISC::CVector& target, float roll = 0.f)
	{
		_Object->lookAt(eye, target, roll);
	}

protected:
	// Protected so that derived handles can reach the model.
	ITransformable* _Object = nullptr;
};

} // namespace VX3D

#endif
