// User variables: named values that scale the gain or set the pitch of the playing sources of
// the sounds bound to them, the bindings coming from "user_var_binding" sheets.
#ifndef VX_SOUND_USER_VAR_BINDING_H
#define VX_SOUND_USER_VAR_BINDING_H

#include <set>
#include <string>
#include <vector>

#include "vyx/dorvain/u_form.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/sound/driver/sound_driver.h"

namespace VXSOUND
{

class CSourceCommon;

struct CControledSources
{
	enum TParamId : uint32
	{
		Gain = 0,
		Pitch = 1,
	};
	TStringId Name = nullptr;
	TParamId ParamId = Gain;
	std::vector<VXMISC::CSheetId> SoundIds;
	float Value = 0.f;
	std::set<CSourceCommon*> Sources;

	void serial(VXMISC::IStream& s);
};

// The packed-sheet record of one "user_var_binding" sheet.
struct CUserVarSerializer
{
	std::vector<CControledSources> Controlers;

	static VXMISC::uint32 packedSheetVersion;
	void readDorvain(VXMISC::CSmartPtr<VXDORVAIN::UForm>& form, const std::string& name);
	void serial(VXMISC::IStream& s);
	void onSheetRemoved() {}
};

} // namespace VXSOUND

#endif
