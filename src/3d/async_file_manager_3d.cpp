#include "vyx/3d/async_file_manager_3d.h"

#include "vyx/3d/instance_group_user.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/path.h"

namespace VX3D
{

VXMISC_SAFE_SINGLETON_IMPL(CAsyncFileManager3D)

void CAsyncFileManager3D::CIGLoadUser::run()
{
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
	catch (const VXMISC::Exception& e)
	{
		// A damaged file must not take the worker thread down.
		vxwarning("Couldn't load '%s': %s", _FileName.c_str(), e.what());
		result = instanceGroupUserFailed();
	}
	if (result != group)
		delete group;
	VXMISC::publishAsyncResult(_Slot, result);
	delete this;
}

void CAsyncFileManager3D::CIGLoadUser::getName(std::string& result) const
{
	result = "LoadIGUser(" + _FileName + ")";
}

CAsyncFileManager3D::CTextureLoad::CTextureLoad(ITexture* texture, std::atomic<bool>* done,
                                               const VXMISC::CVector& position)
	: _Texture(texture), _Done(done)
{
	Position = position;
}

void CAsyncFileManager3D::CTextureLoad::run()
{
	try
	{
		if (_Texture)
			_Texture->generate(true);
	}
	catch (const VXMISC::Exception& e)
	{
		// The texture keeps what it has; the worker goes on.
		vxwarning("Couldn't generate a texture: %s", e.what());
	}
	if (_Done)
		_Done->store(true, std::memory_order_release);
	delete this;
}

void CAsyncFileManager3D::CTextureLoad::getName(std::string& result) const
{
	auto* file = dynamic_cast<const CTextureFile*>(_Texture);
	if (!_Texture)
		result = "LoadTexture(NULL)";
	else
		result = "LoadTexture(" + (file ? file->getFileName() : std::string()) + ")";
}

namespace
{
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
} // namespace

void CAsyncFileManager3D::loadTexture(ITexture* textureFile, std::atomic<bool>* pSgn, const VXMISC::CVector& position)
{
	vxassert(textureFile && pSgn);
	if (!textureFile || !pSgn)
		return;
	VXMISC::CAsyncFileManager::getInstance().addLoadTask(new CTextureLoad(textureFile, pSgn, position));
}

bool CAsyncFileManager3D::cancelLoadTexture(ITexture* textureFile)
{
	return VXMISC::CAsyncFileManager::getInstance().cancelLoadTask(CLoadTextureCancel(textureFile));
}

void releaseAsyncFileManager3D()
{
	CAsyncFileManager3D::releaseInstance();
}

} // namespace VX3D
