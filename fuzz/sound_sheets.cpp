// A sheet of the sound designers' tools, read as the mixer's packers read one that is newer than
// its packed sheet: the same form as a sound (of any kind), a sound group and a user-variable
// binding, each record then packed and read back.
#include <memory>

#include "fuzz_sound_sheets.h"
#include "fuzz_target.h"
#include "vyx/dorvain/form_loader.h"
#include "vyx/misc/sheet_id.h"
#include "vyx/sound/clustered_sound.h"
#include "vyx/sound/group_controller_root.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/user_var_binding.h"

using namespace VXMISC;
using namespace VXSOUND;
using namespace VYXFUZZ;

namespace
{

// Reads the sheet into a record, packs it and reads the packed record back.
template <class T> void readSheet(VXDORVAIN::CFormLoader& loader, const std::string& name)
{
	CSmartPtr<VXDORVAIN::UForm> form = loader.loadForm(name.c_str());
	if (!form)
		return;
	T record;
	record.readDorvain(form, name);
	CMemStream out;
	record.serial(out);
	CMemStream in(true);
	in.fillFrom(out.buffer(), out.length());
	T back;
	back.serial(in);
}

void read(const uint8_t* data, size_t size)
{
	CSheetId::initWithoutSheet();
	// Sounds bind their group controller as they are read: a root for the call, unless the
	// process has one.
	std::unique_ptr<CGroupControllerRoot> root =
	    CGroupControllerRoot::isInitialized() ? nullptr : std::make_unique<CGroupControllerRoot>();
	const std::string sheet(reinterpret_cast<const char*>(data), size);
	CSoundSheetFiles files({{"fuzz.sound", sheet}, {"fuzz.sound_group", sheet}, {"fuzz.user_var_binding", sheet}});
	VXDORVAIN::CFormLoader loader;
	readSheet<CSoundSheetSerializer>(loader, "fuzz.sound");
	readSheet<CSoundGroupSerializer>(loader, "fuzz.sound_group");
	readSheet<CUserVarSerializer>(loader, "fuzz.user_var_binding");
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (const char* kind : {"sound", "sound_group", "user_var_binding"})
		for (const auto& form : soundForms(kind))
			seeds.add(form.second);
}

const CFuzzTarget target("sound_sheets", read, writeSeeds);

} // namespace
