// Threads and processes: the engine's thin layer over POSIX threads and the /proc process table.
#ifndef VX_WIN_THREAD_H
#define VX_WIN_THREAD_H

#include <atomic>
#include <pthread.h>
#include <string>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{

// Code run by a thread or a task.
class IRunnable
{
public:
	// Must not let an exception escape (one that does is logged and ends the thread).
	virtual void run() = 0;
	virtual ~IRunnable() {}
	virtual void getName(std::string& result) const { result = "NoName"; }
};

struct EThread : public Exception
{
	explicit EThread(const char* reason) : Exception(std::string(reason)) {}
};

class IThread
{
public:
	virtual ~IThread() {}
	virtual void start() = 0;
	virtual bool isRunning() = 0;
	virtual void terminate() = 0;
	virtual void wait() = 0;
	virtual IRunnable* getRunnable() = 0;
	virtual bool setCPUMask(uint64 cpuMask) = 0;
	virtual uint64 getCPUMask() = 0;
	virtual void setPriority(int priority) = 0;
	virtual std::string getUserName() = 0;

	// A new thread object for the runnable, not started; the caller owns it (the runnable stays
	// the caller's). stackSize 0 gives the system's default.
	static IThread* create(IRunnable* runnable, uint32 stackSize = 0);

	// The calling thread's object: the started thread's, the main-thread wrapper on the thread
	// that loaded the library, null on any other thread.
	static IThread* getCurrentThread();
};

class CWinThread : public IThread
{
public:
	explicit CWinThread(IRunnable* runnable, uint32 stackSize = 0);
	// The main-thread wrapper of the calling thread (only the library builds it).
	CWinThread(pthread_t threadHandle, uint32 threadId);
	// A thread still running is never killed: this warns and waits for it.
	~CWinThread() override;

	void start() override;
	bool isRunning() override;
	// There is no safe way to kill a thread here: this warns and waits for the thread to end.
	void terminate() override;
	void wait() override;
	IRunnable* getRunnable() override { return Runnable; }
	bool setCPUMask(uint64 cpuMask) override;
	uint64 getCPUMask() override;
	// Sets the thread's nice value from the one it started with: -1 adds 5, -2 adds 10, lower gives
	// 19, normal and above keep the start's (a raise above normal needs a privilege: it is only
	// recorded).
	void setPriority(int priority) override;
	std::string getUserName() override;

	// Recorded only (the sense of the flag is: true enables boosting).
	void enablePriorityBoost(bool enabled);
	// Suspension is bookkeeping of the count: POSIX cannot suspend a single thread.
	void incSuspendCount();
	void decSuspendCount();
	void suspend();
	void resume();

	sint32 getSuspendCount() const { return _SuspendCount; }
	int getPriority() const { return _Priority; }
	bool isMainThreadWrapper() const { return _MainThread; }
	uint32 getThreadId() const { return ThreadId; }

	IRunnable* Runnable;

private:
	struct CHandle
	{
		pthread_t Thread;
	};

	static void* ProxyFunc(void* param);

	std::atomic<sint32> _SuspendCount;
	// Null while there is no system thread.
	CHandle* ThreadHandle;
	std::atomic<uint32> ThreadId;
	bool _MainThread;

	uint32 _StackSize;
	std::atomic<bool> _Finished;
	int _Priority;
	bool _PriorityBoost;
	// The nice value the thread started with, read once by the thread itself before it runs:
	// priorities are taken from it.
	std::atomic<int> _StartNice{0};
};

class IProcess
{
public:
	virtual ~IProcess() {}
	virtual uint64 getCPUMask() = 0;
	virtual bool setCPUMask(uint64 mask) = 0;

	static IProcess* getCurrentProcess();
};

// The process table. Modules are the files mapped into a process (/proc/<id>/maps).
class CWinProcess : public IProcess
{
public:
	explicit CWinProcess(uint32 processId);

	// Affinity of the process (on this system, of each of its threads).
	uint64 getCPUMask() override;
	bool setCPUMask(uint64 mask) override;

	static bool enumProcessesId(std::vector<uint32>& processesId);
	static bool getProcessModules(uint32 processId, std::vector<std::string>& moduleNames);
	static uint32 findProcessIdByModuleName(const std::string& moduleFileName);
	// Kills the process; the exit code cannot be chosen from outside on this system.
	static bool terminateProcess(uint32 processId, uint exitCode = 0);
	static bool terminateProcessByModuleName(const std::string& moduleFileName, uint exitCode = 0);

private:
	uint32 _ProcessHandle;
};

// The process-status functions, bound once. Tests may replace the functions after init.
struct CPSAPILib
{
	// Fills ids (bytes long) with process ids; *bytesUsed receives the bytes written.
	using TEnumProcesses = bool (*)(uint32* ids, uint32 bytes, uint32* bytesUsed);
	// Fills the module handles of a process; *bytesNeeded receives the bytes the whole list needs.
	using TEnumProcessModules = bool (*)(uint32 processId, uint32* modules, uint32 bytes, uint32* bytesNeeded);
	// Copies a module's full file name (zero-terminated, cut to size); returns its length, 0 on failure.
	using TGetModuleFileNameExA = uint32 (*)(uint32 processId, uint32 module, char* name, uint32 size);
	// Whether a process can be opened for information query and memory read.
	using TOpenProcess = bool (*)(uint32 processId);

	static TEnumProcesses EnumProcesses;
	static TGetModuleFileNameExA GetModuleFileNameExA;
	static TEnumProcessModules EnumProcessModules;
	static TOpenProcess OpenProcess;
	static bool _LoadFailed;
	static bool _Loaded;

	static bool init();
};

} // namespace VXMISC

#endif
