// A music file decoded on a thread of its own into the three buffers of a stream source.
#ifndef VX_SOUND_STREAM_FILE_SOURCE_H
#define VX_SOUND_STREAM_FILE_SOURCE_H

#include <atomic>

#include "vyx/misc/win_thread.h"
#include "vyx/sound/stream_file_sound.h"
#include "vyx/sound/stream_source.h"

namespace VXSOUND
{

class CStreamFileSound;
class IAudioDecoder;

class CStreamFileSource : public CStreamSource, private VXMISC::IRunnable
{
public:
	CStreamFileSource(CStreamFileSound* streamFileSound, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
	                  VX3D::CCluster* cluster = nullptr, CGroupController* groupController = nullptr);
	~CStreamFileSource() override;

	void play() override;
	void stop() override;
	// While the decoding thread runs, loading and draining included.
	bool isPlaying() override;
	TSourceType getType() const override { return SOURCE_STREAM_FILE; }

	void pause();
	void resume();
	bool isEnded();
	bool isLoadingAsync() const { return m_WaitingForPlay; }
	// Seconds; 0 without a decoder.
	float getLength();

	CStreamFileSound* getStreamFileSound() const { return m_StreamFileSound; }

private:
	void run() override;
	void getName(std::string& result) const override { result = "CStreamFileSource"; }
	bool prepareDecoder();
	bool threadRunning() const;

	CStreamFileSound* m_StreamFileSound;
	VXMISC::IThread* m_Thread = nullptr;
	// Touched by the caller's thread before the decoding thread starts, then by that thread only.
	IAudioDecoder* m_AudioDecoder = nullptr;
	std::atomic<bool> m_Paused{false};
	// The decoder's length, kept for the caller while the thread owns the decoder.
	std::atomic<float> m_Length{0.f};
};

} // namespace VXSOUND

#endif
