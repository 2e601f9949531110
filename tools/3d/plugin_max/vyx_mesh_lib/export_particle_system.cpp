// A particle-system helper of the scene: the .ps shape file it names, placed where its node is.
#include <memory>

#include "export_vyx.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;
using namespace VX3D;

CParticleSystemShape* CExportVyx::buildParticleSystem(INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	vxassert(obj);
	if (!obj)
		return nullptr;

	std::string fileName;
	// The helper's own parameter wins; the node's object name is looked up as a file only when the
	// parameter can't be read.
	if (!getValueByNameUsingParamBlock2(*obj, "ps_file_name", TYPE_STRING, &fileName, time))
	{
		const std::string shapeName = getVyxObjectName(node);
		if (shapeName.empty())
			return nullptr;
		fileName = CPath::lookup(shapeName, false, true, true);
	}
	// An empty name gives null without a message, unlike the failures below, which are printed to
	// the script listener.
	if (fileName.empty())
		return nullptr;

	CIFile file;
	if (!file.open(fileName))
	{
		mxs_thread_local(current_stdout)
		    ->printf("Error : Can't find %s while exporting a particle system \n", fileName.c_str());
		return nullptr;
	}
	CShapeStream stream;
	stream.serial(file);
	// Held here so that the early return on a wrong shape type frees it; system is only a typed
	// view of the same object.
	std::unique_ptr<IShape> shape(stream.getShapePointer());
	CParticleSystemShape* system = dynamic_cast<CParticleSystemShape*>(shape.get());
	if (!system)
	{
		mxs_thread_local(current_stdout)->printf("Error : Object shape %s isn't a particle system", fileName.c_str());
		return nullptr;
	}
	Matrix3 local;
	getLocalMatrix(local, node, time);
	CVector scale, position;
	CQuat rotation;
	decompMatrix(scale, rotation, position, local);
	// The node's placement becomes the default values of the shape's tracks.
	system->getDefaultPos()->setDefaultValue(position);
	system->getDefaultRotQuat()->setDefaultValue(rotation);
	system->getDefaultScale()->setDefaultValue(scale);
	// Ownership passes to the caller only now, after the last early return.
	shape.release();
	return system;
}
