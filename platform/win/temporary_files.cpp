#include "win/temporary_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace VXWIN
{

namespace
{

// A fixed table, so that a signal handler reads it without locks or allocation.
constexpr size_t SlotCount = 64, PathBytes = 1024;
enum : int
{
	Free,
	Busy,
	Recorded
};
struct CSlot
{
	std::atomic<int> State{Free};
	char Path[PathBytes];
};
CSlot Slots[SlotCount];
static_assert(std::atomic<int>::is_always_lock_free);

// SIGQUIT keeps its core dump: the handler ends by the default action.
const int Signals[] = {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT};

void onSignal(int signal)
{
	const int saved = errno;
	removeTemporaryFiles();
	// The signal's own end: its default action, delivered once this handler returns.
	struct sigaction plain = {};
	plain.sa_handler = SIG_DFL;
	sigemptyset(&plain.sa_mask);
	sigaction(signal, &plain, nullptr);
	raise(signal);
	errno = saved;
}

} // namespace

bool recordTemporaryFile(const std::string& path)
{
	if (path.empty() || path.size() >= PathBytes || path.find('\0') != std::string::npos)
		return false;
	for (CSlot& slot : Slots)
	{
		int expected = Free;
		if (!slot.State.compare_exchange_strong(expected, Busy, std::memory_order_acquire))
			continue;
		std::memcpy(slot.Path, path.c_str(), path.size() + 1);
		slot.State.store(Recorded, std::memory_order_release);
		return true;
	}
	return false;
}

void forgetTemporaryFile(const std::string& path)
{
	for (CSlot& slot : Slots)
	{
		if (slot.State.load(std::memory_order_acquire) != Recorded || path != slot.Path)
			continue;
		int expected = Recorded;
		if (slot.State.compare_exchange_strong(expected, Busy, std::memory_order_acquire))
		{
			slot.Path[0] = 0;
			slot.State.store(Free, std::memory_order_release);
			return;
		}
	}
}

bool createTemporaryFile(const std::string& prefix, std::string& path)
{
	static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
	thread_local std::mt19937_64 random{std::random_device{}() ^ (uint64_t(::getpid()) << 32)};
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		std::string name = prefix;
		for (int i = 0; i < 6; ++i)
			name += letters[random() % (sizeof(letters) - 1)];
		// Recorded before it exists: a signal between the two finds nothing to remove, never a
		// file it does not know.
		if (!recordTemporaryFile(name))
		{
			errno = ENAMETOOLONG;
			return false;
		}
		const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd >= 0)
		{
			::close(fd);
			path = name;
			return true;
		}
		const int err = errno;
		forgetTemporaryFile(name);
		errno = err;
		if (err != EEXIST)
			return false;
	}
	errno = EEXIST;
	return false;
}

void removeTemporaryFiles()
{
	for (CSlot& slot : Slots)
		if (slot.State.load(std::memory_order_acquire) == Recorded)
			::unlink(slot.Path);
}

void removeTemporaryFilesOnSignals()
{
	for (int signal : Signals)
	{
		struct sigaction now = {};
		if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
			continue;
		struct sigaction handler = {};
		handler.sa_handler = onSignal;
		sigemptyset(&handler.sa_mask);
		for (int other : Signals)
			sigaddset(&handler.sa_mask, other);
		sigaction(signal, &handler, nullptr);
	}
}

} // namespace VXWIN
