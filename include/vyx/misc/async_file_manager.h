// Background loading of whole files, on the task manager's worker thread.
#ifndef VX_ASYNC_FILE_MANAGER_H
#define VX_ASYNC_FILE_MANAGER_H

#include <atomic>
#include <string>
#include <vector>

#include "vyx/misc/app_context.h"
#include "vyx/misc/task_manager.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// Results of the file loads: the caller sets its pointer to null and polls it; the worker stores
// a new buffer holding the whole file (freed by the caller with delete[]) or this marker when the
// file cannot be opened or read whole.
inline uint8* asyncLoadFailed()
{
	return reinterpret_cast<uint8*>(~uintptr_t(0));
}

// A result slot is written once by the worker (release) and polled by the caller (acquire).
template <class T> void publishAsyncResult(T* destination, T value)
{
	std::atomic_ref<T>(*destination).store(value, std::memory_order_release);
}

template <class T> T readAsyncResult(T* source)
{
	return std::atomic_ref<T>(*source).load(std::memory_order_acquire);
}

class CAsyncFileManager : public CTaskManager
{
	VXMISC_SAFE_SINGLETON_DECL(CAsyncFileManager)

public:
	class ICancelCallback
	{
	public:
		virtual ~ICancelCallback() {}
		virtual bool shouldCancel(const IRunnable* task) const = 0;
	};

	// Queues a task with priority 0; the task deletes itself at the end of its run.
	void addLoadTask(IRunnable* task);
	void queueFileLoad(const std::string& fileName, uint8** destination);
	// One destination per name (a request with a different count is refused with a warning).
	void queueMultipleFileLoad(const std::vector<std::string>& fileNames, const std::vector<uint8**>& destinations);
	// Sets *flag false now; the worker sets it true once every task queued before has run.
	void queueSignal(bool* flag);
	// Removes and deletes the first queued task the callback matches; when none is queued, waits
	// for the running task (which may be the one) and answers false.
	bool cancelLoadTask(const ICancelCallback& callback);
	void cancelQueuedSignal(bool* flag);

	class CFileLoad : public IRunnable
	{
	public:
		CFileLoad(const std::string& fileName, uint8** destination);
		void run() override;
		void getName(std::string& result) const override;

		std::string _FileName;
		uint8** _Destination;
	};

	class CMultipleFileLoad : public IRunnable
	{
	public:
		CMultipleFileLoad(const std::vector<std::string>& fileNames, const std::vector<uint8**>& destinations);
		void run() override;
		void getName(std::string& result) const override;

		std::vector<std::string> _FileNames;
		std::vector<uint8**> _Destinations;
	};

	class CSignal : public IRunnable
	{
	public:
		explicit CSignal(bool* flag);
		void run() override;
		void getName(std::string& result) const override;

		bool* _Flag;
	};

	// The whole file, or asyncLoadFailed() (with the warning) when it cannot be opened or read.
	static uint8* loadWholeFile(const std::string& fileName);

	// The worker ends before anything of this class goes.
	~CAsyncFileManager() override { stop(); }

private:
	CAsyncFileManager() = default;
};

} // namespace VXMISC

#endif
