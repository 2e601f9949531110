// All the sound descriptions, by sheet id; the bank owns them. Reading them from the packed sheet
// comes with the sound data: load only marks the bank loaded until then.
#ifndef VX_SOUND_SOUND_BANK_H
#define VX_SOUND_SOUND_BANK_H

#include <map>
#include <string>
#include <vector>

#include "vyx/misc/sheet_id.h"

namespace VXSOUND
{

class CSound;

class CSoundBank
{
public:
	CSoundBank() = default;
	~CSoundBank();
	CSoundBank(const CSoundBank&) = delete;
	CSoundBank& operator=(const CSoundBank&) = delete;

	// packedSheetDir ends with a separator.
	void load(const std::string& packedSheetDir, bool update);
	bool isLoaded() const { return _Loaded; }
	CSound* getSound(const VXMISC::CSheetId& id) const;
	void getSheetIds(std::vector<VXMISC::CSheetId>& ids) const;
	// The bank takes the sound (replacing one of the same id).
	void addSound(CSound* sound);

private:
	std::map<VXMISC::CSheetId, CSound*> _Sounds;
	bool _Loaded = false;
};

} // namespace VXSOUND

#endif
