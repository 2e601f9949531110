/*
 * Passes sound loading to the shared asynchronous file manager. Plain files and signals go
 * straight to its queue, while a WAV file becomes a CLoadWavFile task that run() later carries
 * out, filling the destination buffer through loadWav(). The task holds the bare buffer pointer,
 * so the buffer must stay alive until the task has run.
 */
#include "vyx/sound/async_file_manager_sound.h"

#include <memory>

#include "vyx/misc/async_file_manager.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/sound/audio_mixer_user.h"

using namespace VXMISC;

namespace VXSOUND
{

VXMISC_SAFE_SINGLETON_IMPL(CAsyncFileManagerSound)

void CAsyncFileManagerSound::loadWavFile(IBuffer* pdestBuffer, const std::string& filename)
{
	CAsyncFileManager::getInstance().addLoadTask(new CLoadWavFile(pdestBuffer, filename));
}

void CAsyncFileManagerSound::cancelLoadWaveFile(const std::string& /* filename */)
{
	vxwarning("CAsyncFileManagerSound::cancelLoadWaveFile : not implemented yet !");
}

void CAsyncFileManagerSound::loadFile(const std::string& fileName, uint8** pDestBuffer)
{
	CAsyncFileManager::getInstance().queueFileLoad(fileName, pDestBuffer);
}

void CAsyncFileManagerSound::loadFiles(const std::vector<std::string>& vFileNames, const std::vector<uint8**>& vPtrs)
{
	// Names and pointers are paired by index, so lists of different length are refused as a whole
	// and nothing is queued.
	if (vFileNames.size() != vPtrs.size())
	{
		vxwarning("CAsyncFileManagerSound::loadFiles : number of filenames and pointer differ ! (%u file, %u ptr)",
		          uint32(vFileNames.size()), uint32(vPtrs.size()));
		return;
	}
	CAsyncFileManager::getInstance().queueMultipleFileLoad(vFileNames, vPtrs);
}

void CAsyncFileManagerSound::signal(bool* pSgn)
{
	if (!pSgn)
	{
		vxwarning("CAsyncFileManagerSound::signal : trying to signal with a null pointer !");
		return;
	}
	CAsyncFileManager::getInstance().queueSignal(pSgn);
}

void CAsyncFileManagerSound::cancelSignal(bool* pSgn)
{
	if (!pSgn)
	{
		vxwarning("CAsyncFileManagerSound::cancelSignal : trying to remove a signal with a null pointer !");
		return;
	}
	CAsyncFileManager::getInstance().cancelQueuedSignal(pSgn);
}

CAsyncFileManagerSound::CLoadWavFile::CLoadWavFile(IBuffer* pdestBuffer, const std::string& filename)
    : _pDestbuffer(pdestBuffer), _Filename(filename)
{
	// The constructor only warns. The task is still queued, and run() makes the same checks again
	// and gives up there.
	if (_Filename.empty())
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::CLoadWavFile : file name is empty !");
	if (!_pDestbuffer)
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::CLoadWavFile : dest buffer ptr is null!");
}

namespace
{

void loadWav(IBuffer* _pDestbuffer, const std::string& filename)
{
	static const TStringId empty = CStringIdMapper::getGlobalMapper().map("");
	const TStringId nameId = CStringIdMapper::getGlobalMapper().map(CFile::getFilenameWithoutExtension(filename));
	// The buffer is named after the file without its folder and extension, so "steps/grass.wav"
	// gives "grass". This comes before the read, so the name is set even when the file then cannot
	// be decoded.
	if (nameId != empty)
	{
		vxassertmsg(nameId == _pDestbuffer->getName(), ("The preset buffer name doesn't match!"));
		_pDestbuffer->setName(nameId);
	}
	const std::string path = CPath::lookup(filename, true, true, true);
	std::vector<uint8> samples;
	IBuffer::TBufferFormat format;
	uint8 channels = 0, bits = 0;
	uint32 rate = 0;
	std::string why;
	if (!IBuffer::readWavFile(path, samples, format, channels, bits, rate, &why))
	{
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : IBuffer::readWav returned false ! (%s: %s)",
		          path.c_str(), why.c_str());
		return;
	}
	// The format is set before fill() hands over the raw bytes, which carry no description of
	// their own.
	_pDestbuffer->setFormat(format, channels, bits, rate);
	if (!_pDestbuffer->fill(samples.data(), uint32(samples.size())))
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : _pDest_pDestbuffer->fill returned false !");
}

} // namespace

// Each check ends the task with a warning and leaves the buffer untouched. Since the task deletes
// itself on every way out, it must have been made with new and must not be used after this call.
void CAsyncFileManagerSound::CLoadWavFile::run()
{
	// The queue keeps no reference to a task once run: it frees itself.
	std::unique_ptr<CLoadWavFile> self(this);
	vxdebug("Loading sample %s...", _Filename.c_str());
	if (!CAudioMixerUser::isInitialized())
	{
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : mixer is not avalable !");
		return;
	}
	if (!CAudioMixerUser::instance()->getSoundDriver())
	{
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : sound driver is null !");
		return;
	}
	if (!_pDestbuffer)
	{
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : dest buffer is null !");
		return;
	}
	if (_Filename.empty())
	{
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : filename is empty !");
		return;
	}
	try
	{
		// Everything thrown by the lookup, the reading or the buffer stops in the handler below,
		// so no exception reaches the caller of run(). The members are still valid there, because
		// self is destroyed only when the function ends.
		loadWav(_pDestbuffer, _Filename);
	}
	catch (...)
	{
		vxwarning("CAsyncFileManagerSound::CLoadWavFile::run : Exeption detected during IDriver::loadWavFile(%p, %s)",
		          static_cast<void*>(_pDestbuffer), _Filename.c_str());
	}
}

} // namespace VXSOUND
