// The 3D engine's loads on the engine's background file manager.
#ifndef VX3D_ASYNC_FILE_MANAGER_3D_H
#define VX3D_ASYNC_FILE_MANAGER_3D_H

#include <atomic>
#include <string>

#include "vyx/misc/app_context.h"
#include "vyx/misc/task_manager.h"

namespace VX3D
{

class CInstanceGroupUser;
class ITexture;

class CAsyncFileManager3D
{
	VXMISC_SAFE_SINGLETON_DECL(CAsyncFileManager3D)

public:
	// Loads a public instance group on the worker and stores it, or the failure marker, in the
	// caller's slot; deletes itself after its run.
	class CIGLoadUser : public VXMISC::IRunnable
	{
	public:
		CIGLoadUser(const std::string& fileName, CInstanceGroupUser** slot) : _FileName(fileName), _Slot(slot) {}
		void run() override;
		void getName(std::string& result) const override;

	private:
		std::string _FileName;
		CInstanceGroupUser** _Slot;
	};

	// Generates a texture's pixels on the worker (reading files asynchronously), then sets the
	// caller's done flag; deletes itself after its run. The texture stays the caller's.
	class CTextureLoad : public VXMISC::IRunnablePos
	{
	public:
		CTextureLoad(ITexture* texture, std::atomic<bool>* done, const VXMISC::CVector& position);
		void run() override;
		void getName(std::string& result) const override;
		ITexture* getTexture() const { return _Texture; }

	private:
		ITexture* _Texture;
		std::atomic<bool>* _Done;
	};

	// Queues the generation of a texture; done is set once its pixels are there.
	void loadTexture(ITexture* textureFile, std::atomic<bool>* pSgn, const VXMISC::CVector& position);
	// Removes the queued task of that texture; when none is queued, returns false once no task runs.
	bool cancelLoadTexture(ITexture* textureFile);

private:
	CAsyncFileManager3D() = default;
};

// Unregisters and deletes this module's 3D file manager; nothing when there is none.
void releaseAsyncFileManager3D();

} // namespace VX3D

#endif
