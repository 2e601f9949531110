// All the sound descriptions of the running system, by the short id of their sheet; the bank
// owns them. It also knows, per sample buffer name, the simple sounds that play it.
#ifndef VX_SOUND_SOUND_BANK_H
#define VX_SOUND_SOUND_BANK_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vyx/dorvain/u_form.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/sound/driver/sound_driver.h"
#include "vyx/sound/simple_sound.h"

namespace VXMISC
{
class IStream;
}

namespace VXSOUND
{

class CSound;
class CSimpleSound;

// One sound sheet in the packed sheet "sounds.packed_sheets": the sound's kind code, then its
// record (0xFFFFFFFF alone for a sheet no sound could be built from).
struct CSoundSheetSerializer
{
	std::unique_ptr<CSound> Sound;

	static VXMISC::uint32 packedSheetVersion;
	CSoundSheetSerializer();
	~CSoundSheetSerializer();
	CSoundSheetSerializer(CSoundSheetSerializer&&) noexcept;
	CSoundSheetSerializer& operator=(CSoundSheetSerializer&&) noexcept;
	void readDorvain(VXMISC::CSmartPtr<VXDORVAIN::UForm>& form, const std::string& name);
	void serial(VXMISC::IStream& s);
	void onSheetRemoved() {}
};

class CSoundBank
{
public:
	CSoundBank() = default;
	virtual ~CSoundBank();
	CSoundBank(const CSoundBank&) = delete;
	CSoundBank& operator=(const CSoundBank&) = delete;

	// Reads every sound sheet through packedSheetDir + "sounds.packed_sheets" (the directory ends
	// with its separator), rebuilding that file from the sheets when update is set.
	void load(const std::string& packedSheetDir, bool update);
	// Deletes every sound.
	void unload();
	bool isLoaded() const { return _Loaded; }
	// Null for the unknown id and empty slots; past the loaded ids, null with a warning.
	CSound* getSound(const VXMISC::CSheetId& id) const;
	// Appends the sheet id of every sound, in short-id order.
	void getNames(std::vector<VXMISC::CSheetId>& names) const;
	// Stores a sound at its short id (a sound already there is replaced, not deleted); the bank
	// owns it from then on.
	void addSound(CSound* sound);
	// Empties the slot of an id without deleting its sound.
	void removeSound(const VXMISC::CSheetId& id);

	void registerBufferAssoc(CSimpleSound* sound, IBuffer* buffer);
	void unregisterBufferAssoc(CSimpleSound* sound, IBuffer* buffer);
	// A sound going away, held buffer or not: out of the set of its buffer name.
	void forgetBufferAssoc(CSimpleSound* sound, TStringId bufferName);
	// Every simple sound of the buffer's name gets the buffer, or loses it.
	void onBufferLoaded(IBuffer* buffer);
	void onBufferUnloaded(TStringId bufferName);

	size_t numBufferAssocs() const { return _BufferAssocs.size(); }

private:
	std::unordered_map<TStringId, std::set<CSimpleSound*>> _BufferAssocs;
	std::vector<CSound*> _Sounds;
	bool _Loaded = false;
};

} // namespace VXSOUND

#endif
