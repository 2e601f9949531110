/*
 * Loads a bank file's samples into driver buffers and gives them out by name. load reads the file
 * on the calling thread, turns its blocks into buffers and informs the sound bank; unload stops
 * the sources using them and frees them. A bank enters itself into the manager's table on
 * construction, leaves it on destruction, and adds its bytes to the manager's total while loaded.
 */
#include "vyx/sound/sample_bank.h"

#include <algorithm>

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/sound/async_file_manager_sound.h"
#include "vyx/sound/background_sound_manager.h"
#include "vyx/sound/sample_bank_header.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{
const std::string& unmapName(TStringId id)
{
	static const std::string empty;
	return id ? CStringIdMapper::getGlobalMapper().unmap(id) : empty;
}

// Whether a file lies under a directory (both as the lookups give them).
bool isInside(const std::string& file, const std::string& dir)
{
	if (dir.empty())
		return false;
	const std::string d = CPath::makeAbsolutePath(dir, true);
	const std::string f = CPath::makeAbsolutePath(file, false);
	// A plain prefix test on absolute paths; the file's has to be longer, so the directory itself
	// does not count.
	return f.size() > d.size() && f.compare(0, d.size(), d) == 0;
}
} // namespace

CSampleBank::CSampleBank(TStringId name, CSampleBankManager* manager) : _Manager(manager), _Name(name)
{
	if (_Manager)
		_Manager->_Banks.emplace(name, this);
}

CSampleBank::~CSampleBank()
{
	if (_Manager && _Manager->_Mixer)
		_Manager->_Mixer->unregisterUpdate(this);
	// Loading runs on this thread: it is done whenever the bank can be destroyed.
	vxassert(_LoadingDone);
	if (_Loaded)
		unload();
	// Matched by pointer, so another bank's entry under the same name is left alone.
	if (_Manager)
		for (auto it = _Manager->_Banks.begin(); it != _Manager->_Banks.end(); ++it)
			if (it->second == this)
			{
				_Manager->_Banks.erase(it);
				break;
			}
	for (auto& sample : _Samples)
		delete sample.second;
	_Samples.clear();
}

void CSampleBank::load(bool async)
{
	CAudioMixerUser* mixer = _Manager ? _Manager->_Mixer : nullptr;
	if (const std::vector<CSampleBankManager::SFilteredBank>* members =
	        _Manager ? _Manager->findVirtualBank(_Name) : nullptr)
	{
		vxinfo("Loading virtual sample bank %s", unmapName(_Name).c_str());
		UAudioMixer::TBackgroundFlagStates flags;
		if (mixer && mixer->getBackgroundSoundManager())
			flags = mixer->getBackgroundSoundManager()->getBackgroundFlags();
		// A member loads when its filter is in range and that background flag is on; a bank
		// listing itself is skipped, or the recursion would not end.
		for (const CSampleBankManager::SFilteredBank& member : *members)
			if (member.Filter < UAudioMixer::TBackgroundFlags_NbFlags && flags.Flags[member.Filter])
				if (CSampleBank* bank = _Manager->findBank(member.BankName); bank && bank != this)
					bank->load(async);
	}
	if (_Loaded)
	{
		vxwarning("Trying to load an already loaded bank : %s", unmapName(_Name).c_str());
		return;
	}
	const std::string filename = unmapName(_Name) + ".sample_bank";
	const std::string path = CPath::lookup(filename, false, true, true);
	if (path.empty())
	{
		vxwarning("Could not find sample bank [%s]", filename.c_str());
		return;
	}
	ISoundDriver* driver = mixer ? mixer->getSoundDriver() : nullptr;
	CSoundBank* soundBank = mixer ? mixer->getSoundBank() : nullptr;
	const bool adpcm = mixer && mixer->useADPCM();
	_LoadError.clear();
	try
	{
		// The file object lives inside the try block, so it is destroyed before the handler below
		// may delete that file.
		CIFile file;
		if (!file.open(path))
			throw EFileNotOpened(path);
		CSampleBankHeader header;
		header.serial(file);
		_LoadingDone = false;
		// Starts where the header ended, since the block offsets count from there. All blocks are
		// checked against the file size before the first callback, so an offset out of range
		// throws with no buffer created.
		readSampleBankBlocks(
		    file, header, adpcm,
		    [&](size_t i, const std::vector<uint8>& data)
		    {
			    if (!driver)
				    return;
			    IBuffer* buffer = driver->createBuffer();
			    vxassert(buffer);
			    if (!buffer)
				    return;
			    // The header holds file names: "step.wav" becomes the sample "step".
			    const TStringId name =
			        CStringIdMapper::getGlobalMapper().map(CFile::getFilenameWithoutExtension(header.Name[i]));
			    buffer->setName(name);
			    buffer->setFormat(adpcm ? IBuffer::FormatADPCM : IBuffer::FormatPCM, 1, 16, header.SampleRate[i]);
			    if (!buffer->fill(data.data(), uint32(data.size())))
				    vxwarning(adpcm ? "AM: ibuffer->fill returned false with FormatADPCM"
				                    : "AM: ibuffer->fill returned false with FormatPCM");
			    _ByteSize += buffer->getSize();
			    IBuffer*& slot = _Samples[name];
			    if (slot && slot != buffer)
				    delete slot;
			    slot = buffer;
			    if (soundBank)
				    soundBank->onBufferLoaded(buffer);
		    });
		file.close();
	}
	catch (const Exception& e)
	{
		vxwarning("Exception %s during loading of sample bank %s", e.what(), path.c_str());
		_LoadError = e.what();
		if (mixer && mixer->getPackedSheetUpdate())
		{
			// Only a bank the builder makes again is deleted.
			if (isInside(path, mixer->getSampleBankPath()))
			{
				vxinfo("Deleting offending sound bank, you need to restart to recreate it!");
				CFile::deleteFile(path);
			}
			else
				vxwarning("The offending sample bank %s lies outside the sample bank directory: kept", path.c_str());
		}
	}
	if (_Manager)
		_Manager->_LoadedSize += _ByteSize;
	// Also reached after a caught exception: the bank then counts as loaded with the samples it
	// got, and unload can free them.
	_Loaded = true;
	_LoadingDone = true;
}

bool CSampleBank::unload()
{
	if (!_Loaded)
	{
		vxwarning("Trying to unload an already unloaded bank : %s", unmapName(_Name).c_str());
		return true;
	}
	// False tells the caller that nothing was freed because a load is still under way.
	if (!_LoadingDone)
		return false;
	CAudioMixerUser* mixer = _Manager ? _Manager->_Mixer : nullptr;
	for (auto& sample : _Samples)
	{
		IBuffer* buffer = sample.second;
		if (!buffer)
			continue;
		// Order matters: the name is read while the buffer lives, and its sources are stopped
		// before it is deleted. The slot is kept as null, so getSample then returns null for that
		// name.
		const TStringId name = buffer->getName();
		if (mixer)
			mixer->stopSourcesOfBuffer(buffer);
		if (mixer && mixer->getSoundBank())
			mixer->getSoundBank()->onBufferUnloaded(name);
		sample.second = nullptr;
		delete buffer;
	}
	_Loaded = false;
	// Subtracts no more than the total holds: with 100 in total and 150 here, it ends at 0.
	if (_Manager)
		_Manager->_LoadedSize -= std::min(_Manager->_LoadedSize, _ByteSize);
	_ByteSize = 0;
	return true;
}

IBuffer* CSampleBank::getSample(TStringId name) const
{
	auto it = _Samples.find(name);
	return it == _Samples.end() ? nullptr : it->second;
}

uint32 CSampleBank::getSize() const
{
	uint32 size = 0;
	// Slots emptied by unload add nothing.
	for (const auto& sample : _Samples)
		if (sample.second)
			size += sample.second->getSize();
	return size;
}

void CSampleBank::onUpdate()
{
	if (!_SplitLoadDone)
		return;
	vxdebug("Some samples have been loaded");
	CAudioMixerUser* mixer = _Manager ? _Manager->_Mixer : nullptr;
	if (!_PendingFiles.empty())
	{
		// Cleared before the requests, because its address goes to signal after them and a later
		// clearing could wipe out the answer. With 25 pending files, three rounds request 10, 10
		// and 5, and a fourth finishes the load.
		_SplitLoadDone = false;
		for (uint32 i = 0; i < 10 && !_PendingFiles.empty(); ++i)
		{
			CAsyncFileManagerSound::getInstance().loadWavFile(_PendingFiles.front().first,
			                                                  unmapName(_PendingFiles.front().second) + ".wav");
			_PendingFiles.pop_front();
		}
		CAsyncFileManagerSound::getInstance().signal(&_SplitLoadDone);
		return;
	}
	_ByteSize += getSize();
	if (_Manager)
		_Manager->_LoadedSize += _ByteSize;
	if (mixer)
		mixer->unregisterUpdate(this);
	_LoadingDone = true;
	// Sounds stopped for lack of samples can start now.
	if (mixer && mixer->getBackgroundSoundManager())
		mixer->getBackgroundSoundManager()->updateBackgroundSound();
	vxinfo("Sample bank %s loaded.", unmapName(_Name).c_str());
}

} // namespace VXSOUND
