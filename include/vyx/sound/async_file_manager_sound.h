// Loads WAV samples into driver buffers on the async file manager's worker thread.
#ifndef VX_SOUND_ASYNC_FILE_MANAGER_SOUND_H
#define VX_SOUND_ASYNC_FILE_MANAGER_SOUND_H

#include <string>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/win_thread.h"

namespace VXSOUND
{

class IBuffer;

class CAsyncFileManagerSound
{
	VXMISC_SAFE_SINGLETON_DECL(CAsyncFileManagerSound)

public:
	// Releases the registered instance (nothing without one).
	static void terminate() { releaseInstance(); }

	// Queues the load of a WAV file into the buffer, which must outlive the task.
	void loadWavFile(IBuffer* pdestBuffer, const std::string& filename);
	// Not supported: a queued load always runs.
	void cancelLoadWaveFile(const std::string& filename);
	void loadFile(const std::string& fileName, VXMISC::uint8** pDestBuffer);
	void loadFiles(const std::vector<std::string>& vFileNames, const std::vector<VXMISC::uint8**>& vPtrs);
	// False at once, true once every task queued before has run.
	void signal(bool* pSgn);
	void cancelSignal(bool* pSgn);

	// One queued load; it deletes itself once run.
	class CLoadWavFile : public VXMISC::IRunnable
	{
	public:
		CLoadWavFile(IBuffer* pdestBuffer, const std::string& filename);
		void run() override;

		IBuffer* _pDestbuffer;
		std::string _Filename;
	};

private:
	CAsyncFileManagerSound() = default;
};

} // namespace VXSOUND

#endif
