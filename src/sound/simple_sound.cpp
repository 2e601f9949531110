/*
 * Ties a sound definition to a sample buffer that may come and go while the sound lives. The sound
 * keeps the sample's name id and treats the buffer pointer as a cache: importing or reading clears
 * it, and fetchBuffer fills it on demand from the sample banks. By registering with the sound bank
 * under the buffer's name, the sound gets a setBuffer call when that buffer is loaded or unloaded.
 * The destructor withdraws the registration.
 */
#include "vyx/sound/simple_sound.h"

#include <algorithm>
#include <cmath>

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/string_common.h"
#include "vyx/misc/stream.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/context_sound.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound_bank.h"

using namespace VXMISC;
using VXDORVAIN::UFormElm;

namespace VXSOUND
{

namespace
{
CSoundBank* mixerSoundBank()
{
	return CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance()->getSoundBank() : nullptr;
}
} // namespace

CSimpleSound::~CSimpleSound()
{
	// The bank keeps no pointer to a deleted sound, whether or not a buffer is held now.
	if (!_AssocRegistered)
		return;
	if (CSoundBank* bank = mixerSoundBank())
	{
		// The name registered last can differ from _BufferName, for instance after a new import,
		// so both are withdrawn.
		bank->forgetBufferAssoc(this, _AssocName);
		if (_AssocName != _BufferName)
			bank->forgetBufferAssoc(this, _BufferName);
	}
}

// Needs a bank and a buffer that are not null. The name is stored, not the pointer, so that the
// destructor can withdraw the registration after the buffer itself has gone.
void CSimpleSound::registerAssoc(CSoundBank* bank, IBuffer* buffer)
{
	bank->registerBufferAssoc(this, buffer);
	_AssocName = buffer->getName();
	_AssocRegistered = true;
}

void CSimpleSound::importForm(const std::string& filename, UFormElm& root)
{
	checkSoundType(root, "simple_sound.dfn");
	CSound::importForm(filename, root);
	std::string file;
	root.getValueByName(file, ".SoundType.Filename");
	const std::string name = CFile::getFilenameWithoutExtension(file);
	// An empty file name gives a null id, and fetchBuffer then searches no bank.
	_BufferName = name.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(name);
	setBuffer(nullptr);
	root.getValueByName(_MaxDistance, ".SoundType.MaxDistance", UFormElm::EvalFull);
	root.getValueByName(_MinDistance, ".SoundType.MinDistance", UFormElm::EvalFull);
	root.getValueByName(_Alpha, ".SoundType.Alpha", UFormElm::EvalFull);
}

void CSimpleSound::serial(IStream& s)
{
	CSound::serial(s);
	// _MaxDistance is not listed here because CSound::serial carries it already. Reading and
	// writing share this order, so a changed order makes stored data unreadable.
	s.serial(_MinDistance);
	s.serial(_Alpha);
	std::string name = _BufferName ? CStringIdMapper::getGlobalMapper().unmap(_BufferName) : std::string();
	s.serial(name);
	if (s.isReading())
	{
		_BufferName = name.empty() ? nullptr : CStringIdMapper::getGlobalMapper().map(name);
		setBuffer(nullptr);
	}
}

IBuffer* CSimpleSound::fetchBuffer()
{
	if (!_Buffer && _BufferName && CAudioMixerUser::isInitialized())
	{
		CAudioMixerUser* mixer = CAudioMixerUser::instance();
		if (CSampleBankManager* banks = mixer->getSampleBankManager())
			_Buffer = banks->findSample(_BufferName);
		if (CSoundBank* bank = mixer->getSoundBank(); bank && _Buffer)
			registerAssoc(bank, _Buffer);
	}
	return _Buffer;
}

void CSimpleSound::setBuffer(IBuffer* buffer)
{
	CSoundBank* bank = mixerSoundBank();
	// A change to a buffer of another name moves the registration along with it. A null buffer
	// only clears the pointer: the registration stays, so the bank can hand the sample back when
	// it is loaded again.
	if (_Buffer && buffer && _Buffer->getName() != buffer->getName())
	{
		if (bank)
		{
			bank->unregisterBufferAssoc(this, _Buffer);
			registerAssoc(bank, buffer);
		}
		_Buffer = buffer;
		return;
	}
	if (!_AssocRegistered && buffer && bank)
		registerAssoc(bank, buffer);
	_Buffer = buffer;
}

uint32 CSimpleSound::getLength()
{
	// Asking for the length may fetch and register the buffer as a side effect. The fraction is
	// cut off, and a missing sample counts as 0.
	IBuffer* buffer = fetchBuffer();
	return buffer ? uint32(buffer->getDuration()) : 0;
}

void CSimpleSound::listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs)
{
	// The sample the mixer must load a bank for.
	if (_BufferName && !fetchBuffer())
		subs.emplace_back(CStringIdMapper::getGlobalMapper().unmap(_BufferName) + " (sample)", nullptr);
}

} // namespace VXSOUND
