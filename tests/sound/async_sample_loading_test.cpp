// Loading WAV samples into driver buffers on the async file manager's worker thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "../misc/text_log_capture.h"
#include "null_mixer_fixture.h"
#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/sound/async_file_manager_sound.h"

using namespace VXSOUND;
using namespace VXMISC;
using namespace VXTEST;

namespace
{

// Holds the worker thread until opened.
class CGate
{
public:
	// There is no way to close the gate again: once open, later waits return at once and a second
	// open() does no harm. TearDown relies on this when the test has already opened it.
	void open()
	{
		std::lock_guard<std::mutex> guard(_Lock);
		_Open = true;
		_Changed.notify_all();
	}
	void wait()
	{
		std::unique_lock<std::mutex> guard(_Lock);
		// The predicate covers both a spurious wakeup and a gate opened before the worker got
		// here.
		_Changed.wait(guard, [this] { return _Open; });
	}

private:
	std::mutex _Lock;
	std::condition_variable _Changed;
	bool _Open = false;
};

// Occupies the worker until the gate opens. run() ends by deleting the task, so it must come from
// new, and the gate and flag it refers to must outlive it.
class CGateTask : public IRunnable
{
public:
	CGateTask(CGate& gate, std::atomic<bool>& started) : _Gate(gate), _Started(started) {}
	void run() override
	{
		_Started = true;
		_Gate.wait();
		delete this;
	}

private:
	CGate& _Gate;
	std::atomic<bool>& _Started;
};

bool flagOf(bool* flag)
{
	return readAsyncResult(flag);
}

struct AsyncSampleLoading : CNullMixerFixture
{
	void SetUp() override
	{
		CNullMixerFixture::SetUp();
		init();
		Sound = &CAsyncFileManagerSound::getInstance();
	}
	void TearDown() override
	{
		// A test that stopped at a failed assertion may still hold the worker, and the signal
		// queued next would then never fire.
		Gate.open();
		bool done = false;
		CAsyncFileManager::getInstance().queueSignal(&done);
		// EXPECT, not ASSERT, so that the rest of the teardown runs even after a timeout.
		EXPECT_TRUE(waitUntil([&] { return flagOf(&done); }));
		CAsyncFileManagerSound::terminate();
		CAsyncFileManager::releaseInstance();
		// Queued loads keep raw pointers to these buffers, so they go only after the queue has
		// drained, and while the mixer fixture is still up.
		Buffers.clear();
		CNullMixerFixture::TearDown();
	}
	void holdWorker()
	{
		CAsyncFileManager::getInstance().addLoadTask(new CGateTask(Gate, Started));
		// Waiting for the start means the gate task has left the queue, so whatever a test adds
		// next stays waiting behind it. Started is not reset: a second call in one test would not
		// wait.
		ASSERT_TRUE(waitUntil([&] { return Started.load(); }));
	}
	// A buffer of the driver, named.
	CNullSoundBuffer* buffer(const std::string& name)
	{
		// The fixture owns the buffer. The returned pointer stays good as the vector grows, since
		// only the unique_ptrs move.
		Buffers.emplace_back(mixer().getSoundDriver()->createBuffer());
		Buffers.back()->setName(mixer().map(name));
		return static_cast<CNullSoundBuffer*>(Buffers.back().get());
	}
	static void writeWav(const std::string& file, const std::vector<uint8>& data, uint8 channels, uint8 bits)
	{
		CMemStream out(false);
		IBuffer::writeWav(data.data(), uint32(data.size()), IBuffer::FormatPCM, channels, bits, 11025, out);
		// The temporary stream closes at the end of this statement, so the file is complete before
		// a load of it is queued.
		std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.buffer()), out.length());
	}
	// Queues a signal and waits for it.
	void drain()
	{
		bool done = false;
		Sound->signal(&done);
		ASSERT_TRUE(waitUntil([&] { return flagOf(&done); }));
	}

	CAsyncFileManagerSound* Sound = nullptr;
	std::vector<std::unique_ptr<IBuffer>> Buffers;
	CGate Gate;
	std::atomic<bool> Started{false};
};

} // namespace

TEST_F(AsyncSampleLoading, AWavFillsItsNamedBufferUnconverted)
{
	// Two channels of 8 bits: the six bytes are three frames.
	const std::vector<uint8> bytes{128, 255, 0, 128, 10, 20};
	writeWav("door.wav", bytes, 2, 8);
	CNullSoundBuffer* door = buffer("door");
	// Named differently from the file's stem: the load asserts once, yet still fills the buffer
	// and renames it "door".
	CNullSoundBuffer* misnamed = buffer("gate");
	Sound->loadWavFile(door, "door.wav");
	CAssertCounter asserts;
	Sound->loadWavFile(misnamed, "door.wav");
	drain();
	for (CNullSoundBuffer* b : {door, misnamed})
	{
		IBuffer::TBufferFormat format;
		uint8 channels = 0, bits = 0;
		uint32 rate = 0;
		b->getFormat(format, channels, bits, rate);
		EXPECT_EQ(format, IBuffer::FormatPCM);
		EXPECT_EQ(channels, 2);
		EXPECT_EQ(bits, 8);
		EXPECT_EQ(rate, 11025u);
		EXPECT_EQ(b->getData(), bytes);
		EXPECT_EQ(b->getName(), mixer().map("door"));
	}
	EXPECT_EQ(asserts.count(), 1u);
	EXPECT_EQ(lastAssertExpression(), "nameId == _pDestbuffer->getName()");
}

TEST_F(AsyncSampleLoading, ASignalFiresAfterTheLoadsQueuedBeforeIt)
{
	writeWav("step.wav", {1, 0, 2, 0}, 1, 16);
	holdWorker();
	std::vector<CNullSoundBuffer*> steps;
	for (int i = 0; i < 5; ++i)
	{
		steps.push_back(buffer("step"));
		Sound->loadWavFile(steps.back(), "step.wav");
	}
	// Starts true so that the check below proves signal() itself clears the flag; the held worker
	// cannot have touched it.
	bool flag = true;
	Sound->signal(&flag);
	EXPECT_FALSE(flagOf(&flag));
	Gate.open();
	ASSERT_TRUE(waitUntil([&] { return flagOf(&flag); }));
	for (CNullSoundBuffer* b : steps)
		EXPECT_TRUE(b->isBufferLoaded());
}

TEST_F(AsyncSampleLoading, FailuresAreLoggedAndTheQueueGoesOn)
{
	writeWav("ok.wav", {1, 0, 2, 0}, 1, 16);
	std::ofstream("bad.wav", std::ios::binary) << "RIFF\x04\x00\x00\x00WAVE";
	CNullSoundBuffer* missing = buffer("gone");
	CNullSoundBuffer* bad = buffer("bad");
	CNullSoundBuffer* ok = buffer("ok");
	VXTEST::CTextLogCapture log;
	Sound->loadWavFile(missing, "gone.wav");
	Sound->loadWavFile(bad, "bad.wav");
	Sound->loadWavFile(nullptr, "ok.wav");
	Sound->loadWavFile(ok, "");
	Sound->cancelLoadWaveFile("ok.wav");
	// Queued last, so its success shows that the failures before it did not stop the worker.
	Sound->loadWavFile(ok, "ok.wav");
	drain();
	char line[128];
	snprintf(line, sizeof(line), "Exeption detected during IDriver::loadWavFile(%p, gone.wav)",
	         static_cast<void*>(missing));
	EXPECT_TRUE(log.contains(line));
	EXPECT_TRUE(log.contains("IBuffer::readWav returned false ! ("));
	EXPECT_TRUE(log.contains("bad.wav: WAV: Cannot find RIFF identifier)"));
	EXPECT_TRUE(log.contains("dest buffer ptr is null!"));
	EXPECT_TRUE(log.contains("dest buffer is null !"));
	EXPECT_TRUE(log.contains("file name is empty !"));
	EXPECT_TRUE(log.contains("filename is empty !"));
	EXPECT_TRUE(log.contains("cancelLoadWaveFile : not implemented yet !"));
	EXPECT_FALSE(missing->isBufferLoaded());
	EXPECT_FALSE(bad->isBufferLoaded());
	EXPECT_TRUE(ok->isBufferLoaded());
}

TEST_F(AsyncSampleLoading, BadRequestsQueueNothing)
{
	// With the worker held, the waiting count shows exactly what the requests below queue.
	holdWorker();
	VXTEST::CTextLogCapture log;
	uint8 *a = nullptr, *b = nullptr;
	Sound->loadFiles({"x", "y", "z"}, {&a, &b});
	EXPECT_TRUE(log.contains("number of filenames and pointer differ ! (3 file, 2 ptr)"));
	Sound->signal(nullptr);
	EXPECT_TRUE(log.contains("signal : trying to signal with a null pointer !"));
	Sound->cancelSignal(nullptr);
	EXPECT_TRUE(log.contains("cancelSignal : trying to remove a signal with a null pointer !"));
	EXPECT_EQ(CAsyncFileManager::getInstance().getWaitingTaskCount(), 0u);
	// The forwarders queue on the file manager.
	std::ofstream("raw.bin", std::ios::binary) << "abc";
	uint8* raw = nullptr;
	Sound->loadFile("raw.bin", &raw);
	bool flag = false;
	Sound->signal(&flag);
	Sound->cancelSignal(&flag);
	// The load and the signal made two, and the cancel took the signal out, leaving one.
	EXPECT_EQ(CAsyncFileManager::getInstance().getWaitingTaskCount(), 1u);
	Gate.open();
	drain();
	ASSERT_NE(readAsyncResult(&raw), nullptr);
	// The length is passed because the three bytes loaded carry no terminator.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 3), "abc");
	delete[] raw;
	// drain() queued its own signal later, so an uncancelled one would have fired by now.
	EXPECT_FALSE(flagOf(&flag));
}
