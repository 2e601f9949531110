// Handles over the scene's models: one pointer each, never owned (the scene creates and deletes
// the models).
#ifndef VX3D_U_INSTANCE_H
#define VX3D_U_INSTANCE_H

#include "vyx/3d/transform.h"
#include "vyx/3d/u_transformable.h"

namespace VX3D
{

class UTransform : public UTransformable
{
public:
	UTransform() = default;
	explicit UTransform(CTransform* object) : UTransformable(object) {}
	CTransform* getObjectPtr() const { return static_cast<CTransform*>(_Object); }
};

class UInstance : public UTransform
{
public:
	UInstance() = default;
	explicit UInstance(CTransform* object) : UTransform(object) {}
};

class USkeleton : public UTransform
{
public:
	USkeleton() = default;
	explicit USkeleton(CTransform* object) : UTransform(object) {}
};

class UPointLight : public UTransform
{
public:
	UPointLight() = default;
	explicit UPointLight(CTransform* object) : UTransform(object) {}
};

} // namespace VX3D

#endif
