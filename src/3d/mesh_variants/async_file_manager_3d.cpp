/*
 * Queues background loads of shapes, instance groups, textures and raw files on the shared
 * CAsyncFileManager, and holds the tasks that its worker runs. The load functions wrap a request
 * in a heap-allocated task; its run() reads the file, catches standard exceptions, hands over a
 * result and finally deletes the task itself. Shape and group loads answer through a slot, which
 * receives either the object or a failure marker distinct from null, so a waiting caller can tell
 * "failed" from "not ready". Texture loads answer through an atomic flag instead. The cancel
 * functions find a queued task by shape name or texture pointer.
 */
#include "vyx/3d/async_file_manager_3d.h"

#include <exception>
#include <set>

#include "vyx/3d/driver.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/instance_group_user.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

namespace VX3D
{

VXMISC_SAFE_SINGLETON_IMPL(CAsyncFileManager3D)

namespace
{

// Opens a file of the search paths for a worker read: read whole at open, marked asynchronous.
// A name that is nowhere throws EPathNotFound; false when the file does not open.
bool openForWorker(VXMISC::CIFile& file, const std::string& name)
{
	const std::string path = VXMISC::CPath::lookup(name, true, true, true);
	// Both flags have to be in place before open, because they govern how open itself reads the
	// file.
	file.setAsyncLoading(true);
	file.setCacheFileOnOpen(true);
	return file.open(path);
}

} // namespace

// ---------------------------------------------------------------------------------------------

CAsyncFileManager3D::CMeshLoad::CMeshLoad(const std::string& shapeName, IShape** slot, IDriver* driver,
                                          const VXMISC::CVector& position, uint32 selectedTexture)
    : _Slot(slot), _Driver(driver), _SelectedTexture(selectedTexture), _ShapeName(shapeName)
{
	Position = position;
}

CAsyncFileManager3D::CMeshLoad::CMeshLoad(const std::string& shapeName, std::shared_ptr<CAsyncShapeSlot> slot,
                                          IDriver* driver, const VXMISC::CVector& position, uint32 selectedTexture)
    : _Slot(nullptr), _SharedSlot(std::move(slot)), _Driver(driver), _SelectedTexture(selectedTexture),
      _ShapeName(shapeName)
{
	Position = position;
}

// Gives up ownership of the shape. The shared slot wins over the raw pointer slot; with neither,
// the shape has no taker and is deleted here, except for the failure marker, which is not a real
// object and must not reach delete.
void CAsyncFileManager3D::CMeshLoad::publish(IShape* shape)
{
	if (_SharedSlot)
		_SharedSlot->publish(shape);
	else if (_Slot)
		VXMISC::publishAsyncResult(_Slot, shape);
	else if (shape != asyncLoadFailedMarker<IShape>())
		delete shape;
}

// Generates the mesh's textures on the worker, so that this cost does not fall on the thread that
// later draws the shape. Shapes that are not a CMeshBase are left alone. It runs before publish,
// while the task is still the sole owner of the shape.
void CAsyncFileManager3D::CMeshLoad::readAheadTextures(IShape* shape)
{
	auto* mesh = dynamic_cast<CMeshBase*>(shape);
	if (!mesh)
		return;
	if (!_Driver)
	{
		vxwarning("mesh or driver is NULL for file '%s'", _ShapeName.c_str());
		return;
	}
	// Share names generated in this run: a texture on several stages or materials goes once.
	std::set<std::string> handled;
	auto prepare = [&](ITexture* texture, bool selectSet)
	{
		if (!texture || !texture->supportSharing())
			return;
		// Selection comes before the presence test and the share name, so that both concern the
		// selected texture. Light maps pass selectSet as false and keep their own choice.
		if (selectSet)
			texture->selectTexture(_SelectedTexture);
		if (_Driver->isTexturePresent(*texture))
			return;
		// insert reports true for a new name alone: two stages sharing one name lead to one
		// generate call, on the first of them.
		if (handled.insert(texture->getShareName()).second)
			texture->generate(true);
	};
	for (uint32 m = 0; m < mesh->getNbMaterial(); ++m)
	{
		const CMaterial& mat = mesh->getMaterial(m);
		for (uint8 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
			if (mat.texturePresent(stage))
				prepare(mat.getTexture(stage), true);
		// Light maps are kept apart from the ordinary stages and have no count here; the first
		// null one ends the loop.
		if (mat.getShader() == CMaterial::LightMap)
			for (uint lm = 0; ITexture* lightMap = mat.getLightMap(lm); ++lm)
				prepare(lightMap, false);
	}
}

// Reads the shape, prepares its textures, then publishes, in that order: once the slot is filled
// another thread may use or delete the shape, so the worker must not touch it afterwards.
void CAsyncFileManager3D::CMeshLoad::run()
{
	IShape* shape = nullptr;
	try
	{
		VXMISC::CIFile file;
		if (openForWorker(file, _ShapeName))
		{
			CShapeStream stream;
			stream.serial(file);
			file.close();
			shape = stream.getShapePointer();
		}
	}
	catch (const VXMISC::EPathNotFound&)
	{
		// No warning here, since the common null test below reports a missing file and an unopened
		// one alike.
		shape = nullptr;
	}
	catch (const std::exception& e)
	{
		// A damaged or truncated file fails this load only: the worker goes on.
		vxwarning("Couldn't read '%s': %s", _ShapeName.c_str(), e.what());
		shape = nullptr;
	}
	if (!shape)
	{
		vxwarning("Couldn't load '%s'", _ShapeName.c_str());
		// The marker goes out instead of null, which a caller polling the slot could not tell from
		// a load still in progress.
		publish(asyncLoadFailedMarker<IShape>());
		delete this;
		return;
	}
	try
	{
		readAheadTextures(shape);
	}
	catch (const std::exception& e)
	{
		// The shape stands; its textures are made again when they are set up.
		vxwarning("Couldn't prepare the textures of '%s': %s", _ShapeName.c_str(), e.what());
	}
	publish(shape);
	// The task owns itself, so it must come from new, and no member may be used past this point.
	delete this;
}

void CAsyncFileManager3D::CMeshLoad::getName(std::string& result) const
{
	result = "LoadMesh (" + _ShapeName + ")";
}

// ---------------------------------------------------------------------------------------------

void CAsyncFileManager3D::CIGLoad::run()
{
	// Declared outside the try block so that the handlers can delete a group whose serial threw
	// halfway. It stays null when the file does not open, and delete on null does nothing.
	CInstanceGroup* group = nullptr;
	try
	{
		VXMISC::CIFile file;
		if (openForWorker(file, _FileName))
		{
			group = new CInstanceGroup;
			group->serial(file);
			file.close();
		}
	}
	catch (const VXMISC::EPathNotFound&)
	{
		delete group;
		group = nullptr;
	}
	catch (const std::exception& e)
	{
		vxwarning("Couldn't read '%s': %s", _FileName.c_str(), e.what());
		delete group;
		group = nullptr;
	}
	if (!group)
	{
		vxwarning("Couldn't load '%s'", _FileName.c_str());
		group = asyncLoadFailedMarker<CInstanceGroup>();
	}
	// The slot takes over the group. Without a slot a real group is deleted, while the marker is
	// just dropped.
	if (_Slot)
		VXMISC::publishAsyncResult(_Slot, group);
	else if (group != asyncLoadFailedMarker<CInstanceGroup>())
		delete group;
	delete this;
}

void CAsyncFileManager3D::CIGLoad::getName(std::string& result) const
{
	result = "LoadIG(" + _FileName + ")";
}

// ---------------------------------------------------------------------------------------------

void CAsyncFileManager3D::CIGLoadUser::run()
{
	// Here the group exists before the file is looked up, because init does its own reading. Two
	// pointers are kept: group is the real object, result is what gets published. They differ
	// exactly when the load failed, and then group still has to be deleted.
	CInstanceGroupUser* group = new CInstanceGroupUser;
	CInstanceGroupUser* result = group;
	try
	{
		if (!group->init(_FileName, true))
		{
			vxwarning("Couldn't init '%s'", _FileName.c_str());
			result = instanceGroupUserFailed();
		}
	}
	catch (const VXMISC::EPathNotFound&)
	{
		vxwarning("Couldn't load '%s'", _FileName.c_str());
		result = instanceGroupUserFailed();
	}
	catch (const std::exception& e)
	{
		// A damaged file must not take the worker thread down.
		vxwarning("Couldn't load '%s': %s", _FileName.c_str(), e.what());
		result = instanceGroupUserFailed();
	}
	if (result != group)
		delete group;
	if (_Slot)
		VXMISC::publishAsyncResult(_Slot, result);
	else if (result != instanceGroupUserFailed())
		delete result;
	delete this;
}

void CAsyncFileManager3D::CIGLoadUser::getName(std::string& result) const
{
	result = "LoadIGUser(" + _FileName + ")";
}

// ---------------------------------------------------------------------------------------------

CAsyncFileManager3D::CTextureLoad::CTextureLoad(ITexture* texture, std::atomic<bool>* done,
                                                const VXMISC::CVector& position)
    : _Texture(texture), _Done(done)
{
	Position = position;
}

// Generates the texture and raises the flag, on failure too: the flag means that the worker has
// finished, not that the pixels are good. A waiter would otherwise wait forever on a damaged file.
void CAsyncFileManager3D::CTextureLoad::run()
{
	try
	{
		if (_Texture)
			_Texture->generate(true);
	}
	catch (const std::exception& e)
	{
		// The texture keeps what it has; the worker goes on.
		vxwarning("Couldn't generate a texture: %s", e.what());
	}
	// The release store pairs with the acquire load of the reader, which then sees the pixels
	// written above. From here on the owner may drop the texture, so run() does not use it again.
	if (_Done)
		_Done->store(true, std::memory_order_release);
	delete this;
}

void CAsyncFileManager3D::CTextureLoad::getName(std::string& result) const
{
	// dynamic_cast on a null pointer yields null, so the cast may precede the null test. A texture
	// that is not a CTextureFile gets an empty name between the parentheses.
	auto* file = dynamic_cast<const CTextureFile*>(_Texture);
	if (!_Texture)
		result = "LoadTexture(NULL)";
	else
		result = "LoadTexture(" + (file ? file->getFileName() : std::string()) + ")";
}

// ---------------------------------------------------------------------------------------------

namespace
{

// Accepts the first queued load of exactly that shape name (case counts), nothing else.
class CLoadMeshCancel : public VXMISC::CAsyncFileManager::ICancelCallback
{
public:
	explicit CLoadMeshCancel(const std::string& name) : _Name(name) {}
	bool shouldCancel(const VXMISC::IRunnable* task) const override
	{
		auto* load = dynamic_cast<const CAsyncFileManager3D::CMeshLoad*>(task);
		return load && load->getShapeName() == _Name;
	}

private:
	// A reference, not a copy: the callback must not outlive the string. cancelLoadMesh meets this
	// by building it as a temporary for a single call.
	const std::string& _Name;
};

// Accepts the queued texture task of one texture, nothing else.
class CLoadTextureCancel : public VXMISC::CAsyncFileManager::ICancelCallback
{
public:
	explicit CLoadTextureCancel(const ITexture* texture) : _Texture(texture) {}
	bool shouldCancel(const VXMISC::IRunnable* task) const override
	{
		auto* load = dynamic_cast<const CAsyncFileManager3D::CTextureLoad*>(task);
		return load && load->getTexture() == _Texture;
	}

private:
	const ITexture* _Texture;
};

VXMISC::CAsyncFileManager& baseManager()
{
	return VXMISC::CAsyncFileManager::getInstance();
}

} // namespace

// Keeps the address of slot until the task has run, so the pointer variable must stay alive and in
// place until it is filled or the load is cancelled. An empty name is warned about but still
// queued.
void CAsyncFileManager3D::loadMesh(const std::string& shapeName, IShape*& slot, IDriver* driver,
                                   const VXMISC::CVector& position, uint32 selectedTexture)
{
	if (shapeName.empty())
		vxwarning("Can't load an empty filename");
	baseManager().addLoadTask(new CMeshLoad(shapeName, &slot, driver, position, selectedTexture));
}

// The task holds a share of the slot, so the requester may drop its own share before the load
// ends.
void CAsyncFileManager3D::loadMesh(const std::string& shapeName, std::shared_ptr<CAsyncShapeSlot> slot, IDriver* driver,
                                   const VXMISC::CVector& position, uint selectedTexture)
{
	if (shapeName.empty())
		vxwarning("Can't load an empty filename");
	baseManager().addLoadTask(new CMeshLoad(shapeName, std::move(slot), driver, position, selectedTexture));
}

bool CAsyncFileManager3D::cancelLoadMesh(const std::string& shapeName)
{
	return baseManager().cancelLoadTask(CLoadMeshCancel(shapeName));
}

// As with loadMesh, the caller's pointer variable is written later by the worker and must outlive
// the task.
void CAsyncFileManager3D::loadIG(const std::string& fileName, CInstanceGroup*& slot)
{
	baseManager().addLoadTask(new CIGLoad(fileName, &slot));
}

void CAsyncFileManager3D::loadIGUser(const std::string& fileName, CInstanceGroupUser*& slot)
{
	baseManager().addLoadTask(new CIGLoadUser(fileName, &slot));
}

void CAsyncFileManager3D::loadTexture(ITexture* textureFile, std::atomic<bool>* pSgn, const VXMISC::CVector& position)
{
	// With either pointer null no task is queued, and a flag that was passed stays as it was.
	vxassert(textureFile && pSgn);
	if (!textureFile || !pSgn)
		return;
	baseManager().addLoadTask(new CTextureLoad(textureFile, pSgn, position));
}

bool CAsyncFileManager3D::cancelLoadTexture(ITexture* textureFile)
{
	return baseManager().cancelLoadTask(CLoadTextureCancel(textureFile));
}

void CAsyncFileManager3D::loadFile(const std::string& fileName, VXMISC::uint8** destination)
{
	baseManager().queueFileLoad(fileName, destination);
}

void CAsyncFileManager3D::loadFiles(const std::vector<std::string>& fileNames,
                                    const std::vector<VXMISC::uint8**>& destinations)
{
	baseManager().queueMultipleFileLoad(fileNames, destinations);
}

void CAsyncFileManager3D::signal(bool* flag)
{
	baseManager().queueSignal(flag);
}

void CAsyncFileManager3D::cancelSignal(bool* flag)
{
	baseManager().cancelQueuedSignal(flag);
}

void releaseAsyncFileManager3D()
{
	CAsyncFileManager3D::releaseInstance();
}

} // namespace VX3D
