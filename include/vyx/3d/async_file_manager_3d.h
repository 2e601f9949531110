// The 3D engine's loads on the engine's background file manager: shapes (with the textures of a
// mesh read ahead), instance groups, public instance groups and texture pixels. Each task writes
// its caller's result slot or done flag once, with release order; the caller polls with acquire.
#ifndef VX3D_ASYNC_FILE_MANAGER_3D_H
#define VX3D_ASYNC_FILE_MANAGER_3D_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyx/3d/shape_bank.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/task_manager.h"

namespace VX3D
{

class CInstanceGroup;
class CInstanceGroupUser;
class IDriver;
class IShape;
class ITexture;

// The slot value of a background load that failed: the pointer with all bits set.
template <class T> T* asyncLoadFailedMarker()
{
	return reinterpret_cast<T*>(~uintptr_t(0));
}

class CAsyncFileManager3D : public IAsyncShapeLoader
{
	VXMISC_SAFE_SINGLETON_DECL(CAsyncFileManager3D)

public:
	// Reads a shape file on the worker; for a mesh, generates the textures the driver does not
	// hold yet. Stores the shape (the caller's then) or the failure marker; deletes itself.
	class CMeshLoad : public VXMISC::IRunnablePos
	{
	public:
		CMeshLoad(const std::string& shapeName, IShape** slot, IDriver* driver, const VXMISC::CVector& position,
		          uint32 selectedTexture);
		// The shape bank's form: the slot outlives a cancelled bank entry.
		CMeshLoad(const std::string& shapeName, std::shared_ptr<CAsyncShapeSlot> slot, IDriver* driver,
		          const VXMISC::CVector& position, uint32 selectedTexture);
		void run() override;
		void getName(std::string& result) const override;
		const std::string& getShapeName() const { return _ShapeName; }

	private:
		void publish(IShape* shape);
		void readAheadTextures(IShape* shape);

		IShape** _Slot;
		std::shared_ptr<CAsyncShapeSlot> _SharedSlot;
		IDriver* _Driver;
		uint32 _SelectedTexture;
		std::string _ShapeName;
	};

	// Reads an instance group on the worker into the caller's slot; deletes itself.
	class CIGLoad : public VXMISC::IRunnable
	{
	public:
		CIGLoad(const std::string& fileName, CInstanceGroup** slot) : _FileName(fileName), _Slot(slot) {}
		void run() override;
		void getName(std::string& result) const override;

	private:
		std::string _FileName;
		CInstanceGroup** _Slot;
	};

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

	// The caller nulls the slot first and polls it (readAsyncResult) until it is not null.
	void loadMesh(const std::string& shapeName, IShape*& slot, IDriver* driver, const VXMISC::CVector& position,
	              uint32 selectedTexture);
	void loadMesh(const std::string& shapeName, std::shared_ptr<CAsyncShapeSlot> slot, IDriver* driver,
	              const VXMISC::CVector& position, uint selectedTexture) override;
	// Removes the first queued load of exactly that name; when none is queued, returns false once
	// no task runs (a load already running has then written its slot).
	bool cancelLoadMesh(const std::string& shapeName) override;
	void loadIG(const std::string& fileName, CInstanceGroup*& slot);
	void loadIGUser(const std::string& fileName, CInstanceGroupUser*& slot);

	// Queues the generation of a texture; done is set once its pixels are there.
	void loadTexture(ITexture* textureFile, std::atomic<bool>* pSgn, const VXMISC::CVector& position);
	// Removes the queued task of that texture; when none is queued, returns false once no task runs.
	bool cancelLoadTexture(ITexture* textureFile);

	// The plain requests of the base manager.
	void loadFile(const std::string& fileName, VXMISC::uint8** destination);
	void loadFiles(const std::vector<std::string>& fileNames, const std::vector<VXMISC::uint8**>& destinations);
	void signal(bool* flag);
	void cancelSignal(bool* flag);

private:
	CAsyncFileManager3D() = default;
};

// Unregisters and deletes this module's 3D file manager; nothing when there is none.
void releaseAsyncFileManager3D();

} // namespace VX3D

#endif
