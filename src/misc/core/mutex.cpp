#include "vyx/misc/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <ctime>

#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"

namespace VXMISC
{

// ---------------------------------------------------------------------------------------------
// CFairMutex

CFairMutex::CFairMutex() : _Name("unset mutex name")
{
	init();
}

CFairMutex::CFairMutex(const std::string& name) : _Name(name)
{
	init();
}

void CFairMutex::init()
{
	pthread_mutexattr_t attr;
	bool ok = pthread_mutexattr_init(&attr) == 0;
	ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
	ok = ok && pthread_mutex_init(&_CriticalSection, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	_Valid = ok;
	if (!ok)
		vxerror("Error entering critical section");
}

CFairMutex::~CFairMutex()
{
	if (_Valid)
		pthread_mutex_destroy(&_CriticalSection);
}

void CFairMutex::enter()
{
	if (_Valid)
		pthread_mutex_lock(&_CriticalSection);
}

void CFairMutex::leave()
{
	if (_Valid)
		pthread_mutex_unlock(&_CriticalSection);
}

// ---------------------------------------------------------------------------------------------
// System mutexes

namespace
{
std::atomic<uint32> MutexWaitLimitMs{10000};

pthread_mutex_t* createSystemMutex(bool processShared)
{
	pthread_mutex_t* m = new pthread_mutex_t;
	pthread_mutexattr_t attr;
	bool ok = pthread_mutexattr_init(&attr) == 0;
	ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
	ok = ok && pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0;
	if (processShared)
		ok = ok && pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0;
	ok = ok && pthread_mutex_init(m, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	if (!ok)
	{
		delete m;
		return nullptr;
	}
	return m;
}

void destroySystemMutex(pthread_mutex_t* m)
{
	if (m)
	{
		pthread_mutex_destroy(m);
		delete m;
	}
}
} // namespace

uint32 getMutexWaitLimitMs()
{
	return MutexWaitLimitMs.load();
}

void setMutexWaitLimitMs(uint32 ms)
{
	MutexWaitLimitMs.store(ms);
}

void EnterMutex(pthread_mutex_t* handle)
{
	if (handle == nullptr)
	{
		vxerror("EnterMutex failed");
		throw Exception("EnterMutex failed");
	}
#if defined(__SANITIZE_THREAD__)
	// The thread sanitizer does not follow a clock lock: take the lock it tracks, no time limit.
	int locked = pthread_mutex_lock(handle);
	if (locked == EOWNERDEAD)
	{
		pthread_mutex_consistent(handle);
		vxerror("A thread forgot to release the mutex");
	}
	else if (locked != 0)
		throw Exception("EnterMutex failed");
#else
	timespec deadline;
	clock_gettime(CLOCK_MONOTONIC, &deadline);
	uint32 limit = MutexWaitLimitMs.load();
	deadline.tv_sec += limit / 1000;
	deadline.tv_nsec += long(limit % 1000) * 1000000L;
	if (deadline.tv_nsec >= 1000000000L)
	{
		deadline.tv_sec += 1;
		deadline.tv_nsec -= 1000000000L;
	}
	int r = pthread_mutex_clocklock(handle, CLOCK_MONOTONIC, &deadline);
	if (r == 0)
		return;
	if (r == EOWNERDEAD)
	{
		// Handed over by the system: the caller holds it now.
		pthread_mutex_consistent(handle);
		vxerror("A thread forgot to release the mutex");
		return;
	}
	if (r == ETIMEDOUT)
		vxerror("Dead lock in a mutex (or more that 10s for the critical section");
	else
		vxerror("EnterMutex failed");
	// The guarded code never runs without the mutex: keep waiting after the report.
	r = pthread_mutex_lock(handle);
	if (r == EOWNERDEAD)
	{
		pthread_mutex_consistent(handle);
		return;
	}
	if (r != 0)
		throw Exception("EnterMutex failed");
#endif
}

void LeaveMutex(pthread_mutex_t* handle)
{
	int r = handle ? pthread_mutex_unlock(handle) : EINVAL;
	if (r != 0)
		vxerror("error while releasing the mutex (0x%x %d), %p", unsigned(r), r, (void*)handle);
}

// ---------------------------------------------------------------------------------------------
// CUnfairMutex

CUnfairMutex::CUnfairMutex() : _Mutex(createSystemMutex(false))
{
	vxassert(_Mutex != NULL);
}

CUnfairMutex::CUnfairMutex(const std::string&) : CUnfairMutex() {}

CUnfairMutex::~CUnfairMutex()
{
	destroySystemMutex(_Mutex);
}

void CUnfairMutex::enter()
{
	EnterMutex(_Mutex);
}

void CUnfairMutex::leave()
{
	LeaveMutex(_Mutex);
}

// ---------------------------------------------------------------------------------------------
// CNamedMutex: a process-shared mutex in a shared memory object named after the mutex. Each
// object holds a shared lock on the memory object's file while it lives; one that leaves and
// can take the lock exclusively is its last user and removes the name. A process that dies
// drops its locks, so the name does not outlive its users for long.

struct CNamedMutexShared
{
	// 0 in a new object, 1 while its first user initialises the mutex, 2 once it is ready.
	std::atomic<uint32> State;
	pthread_mutex_t Mutex;
};

namespace
{

// "/vyx_mutex." and the name, with every byte but letters, digits, '-' and '_' as %XX; empty
// when the result is too long for a shared memory name.
std::string sharedObjectName(const char* name)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string object = "/vyx_mutex.";
	for (const char* p = name; *p; ++p)
	{
		unsigned char c = static_cast<unsigned char>(*p);
		if (std::isalnum(c) || c == '-' || c == '_')
			object += char(c);
		else
		{
			object += '%';
			object += hex[c >> 4];
			object += hex[c & 15];
		}
	}
	return object.size() < NAME_MAX ? object : std::string();
}

bool initSharedMutex(pthread_mutex_t* m)
{
	pthread_mutexattr_t attr;
	bool ok = pthread_mutexattr_init(&attr) == 0;
	ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
	ok = ok && pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0;
	ok = ok && pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0;
	ok = ok && pthread_mutex_init(m, &attr) == 0;
	pthread_mutexattr_destroy(&attr);
	return ok;
}

// False when the memory object behind fd was removed since it was opened.
bool stillNamed(int fd)
{
	struct stat st;
	return fstat(fd, &st) == 0 && st.st_nlink != 0;
}
} // namespace

CNamedMutex::CNamedMutex() = default;

CNamedMutex::~CNamedMutex()
{
	destroy();
}

bool CNamedMutex::createByName(const char* name)
{
	if (name == nullptr)
		return false;
	destroy();
	const std::string object = sharedObjectName(name);
	if (object.empty())
		return false;
	// A few rounds: the object opened may be removed by its last user before it is ours.
	for (int round = 0; round < 16; ++round)
	{
		int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		if (fd < 0)
			return false;
		if (flock(fd, LOCK_SH) != 0)
		{
			close(fd);
			return false;
		}
		if (!stillNamed(fd))
		{
			close(fd);
			continue;
		}
		// Growing to the same size twice is harmless; the new bytes are zero.
		struct stat st;
		bool ok = fstat(fd, &st) == 0 &&
		          (st.st_size >= off_t(sizeof(CNamedMutexShared)) || ftruncate(fd, sizeof(CNamedMutexShared)) == 0);
		void* p = ok ? mmap(nullptr, sizeof(CNamedMutexShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
		CNamedMutexShared* shared = p == MAP_FAILED ? nullptr : static_cast<CNamedMutexShared*>(p);
		if (shared)
		{
			uint32 fresh = 0;
			if (shared->State.compare_exchange_strong(fresh, 1))
				shared->State.store(initSharedMutex(&shared->Mutex) ? 2 : 0);
			// Another user initialises it: that takes no time, but give up after a second.
			for (int wait = 0; wait < 1000 && shared->State.load() == 1; ++wait)
				sleepMs(1);
			if (shared->State.load() != 2)
			{
				munmap(shared, sizeof(CNamedMutexShared));
				shared = nullptr;
			}
		}
		if (shared == nullptr)
		{
			close(fd);
			return false;
		}
		_Shared = shared;
		_File = fd;
		_ObjectName = object;
		return true;
	}
	return false;
}

void CNamedMutex::destroy()
{
	if (_Shared == nullptr)
		return;
	munmap(_Shared, sizeof(CNamedMutexShared));
	// Exclusive at once only when no other object, here or elsewhere, still uses the name.
	if (flock(_File, LOCK_EX | LOCK_NB) == 0)
		shm_unlink(_ObjectName.c_str());
	close(_File);
	_Shared = nullptr;
	_File = -1;
	_ObjectName.clear();
}

pthread_mutex_t* CNamedMutex::handle() const
{
	return _Shared ? &_Shared->Mutex : nullptr;
}

void CNamedMutex::enter()
{
	EnterMutex(handle());
}

void CNamedMutex::leave()
{
	LeaveMutex(handle());
}

// ---------------------------------------------------------------------------------------------
// CSpinMutex

namespace
{
std::atomic<CSpinMutex::TSleepFunction> SpinSleep{nullptr};
}

uint32 CSpinMutex::backOffMs(uint32 i)
{
	uint32 w = i + 6;
	if (w > 27)
		w = 27;
	return w <= 20 ? 0 : (1u << (w - 20));
}

void CSpinMutex::setSleepFunction(TSleepFunction f)
{
	SpinSleep.store(f);
}

void CSpinMutex::enterSlow()
{
	for (uint32 i = 0;; ++i)
	{
		uint32 wait = backOffMs(i < 64 ? i : 64);
		if (_Lock.exchange(1, std::memory_order_seq_cst) == 0)
			return;
		TSleepFunction f = SpinSleep.load();
		if (f)
			f(wait);
		else
			sleepMs(wait);
	}
}

} // namespace VXMISC
