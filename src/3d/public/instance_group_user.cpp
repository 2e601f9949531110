#include "vyx/3d/instance_group_user.h"

#include "vyx/3d/async_file_manager_3d.h"
#include "vyx/3d/mesh_multi_lod_instance.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

bool CInstanceGroupUser::init(const std::string& fileName, bool async)
{
	if (fileName.empty())
		return false;
	const std::string path = VXMISC::CPath::lookup(fileName, false);
	if (path.empty())
		return false;
	VXMISC::CIFile file;
	file.setAsyncLoading(async);
	if (!file.open(path))
		return false;
	try
	{
		_InstanceGroup.serial(file);
	}
	catch (const VXMISC::EStream& e)
	{
		vxwarning("Can't load instance group '%s': %s", path.c_str(), e.what());
		return false;
	}
	file.close();
	return true;
}

void CInstanceGroupUser::setCoarseMeshDist(uint32_t instanceIndex, float dist)
{
	if (instanceIndex >= _InstanceGroup.getNumInstance())
	{
		vxwarning("CInstanceGroupUser::setCoarseMeshDist : instance index %d is invalid", int(instanceIndex));
		return;
	}
	if (auto* multiLod = dynamic_cast<CMeshMultiLodInstance*>(_InstanceGroup.getInstanceModel(instanceIndex)))
		multiLod->_CoarseMeshDist = dist;
}

CInstanceGroupUser* createInstanceGroupUser(const std::string& name)
{
	CInstanceGroupUser* group = new CInstanceGroupUser;
	// Synchronous: the file keeps its own loading options.
	if (!group->init(name, false))
	{
		delete group;
		return nullptr;
	}
	return group;
}

void createInstanceGroupUserAsync(const std::string& name, CInstanceGroupUser** slot)
{
	if (slot == nullptr)
	{
		vxwarning("createInstanceGroupUserAsync: no result slot for '%s', nothing queued", name.c_str());
		return;
	}
	CAsyncFileManager3D::getInstance().loadIGUser(name, *slot);
}

void stopCreatingInstanceGroupUser(CInstanceGroupUser** slot)
{
	if (slot == nullptr)
	{
		vxwarning("stopCreatingInstanceGroupUser: no result slot");
		return;
	}
	CInstanceGroupUser* group;
	while ((group = VXMISC::readAsyncResult(slot)) == nullptr)
		VXMISC::sleepMs(2);
	if (group != instanceGroupUserFailed())
		delete group;
}

} // namespace VX3D
