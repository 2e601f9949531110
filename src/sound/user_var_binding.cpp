/*
 * Loads and stores bindings that let a named user variable control the gain or pitch of a list of
 * sounds. readDorvain builds one binding from a sheet form and appends it, while serial moves the
 * whole list to or from a stream.
 */
#include "vyx/sound/user_var_binding.h"

#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_mapper.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

uint32 CUserVarSerializer::packedSheetVersion = 2;

void CControledSources::serial(IStream& s)
{
	CStringIdMapper& mapper = CStringIdMapper::getGlobalMapper();
	// The name is stored as text, since the id belongs to the mapper of the running program;
	// reading maps it to an id again.
	std::string name = s.isReading() ? std::string() : mapper.unmap(Name);
	s.serial(name);
	uint32 param = uint32(ParamId);
	s.serial(param);
	uint32 count = uint32(SoundIds.size());
	s.serial(count);
	if (s.isReading())
	{
		Name = mapper.map(name);
		// Just 1 reads as Pitch and other numbers become Gain, so the number written for Pitch
		// must stay 1.
		ParamId = param == 1 ? Pitch : Gain;
		// Grown as read: a damaged count meets the end of the stream, not a huge allocation.
		SoundIds.clear();
		for (uint32 i = 0; i < count; ++i)
		{
			CSheetId id;
			id.serialString(s, "sound");
			SoundIds.push_back(id);
		}
	}
	else
		for (CSheetId& id : SoundIds)
			id.serialString(s, "sound");
	Value = 0.f;
}

void CUserVarSerializer::serial(IStream& s)
{
	sint32 count = sint32(Controlers.size());
	s.serial(count);
	if (s.isReading())
	{
		// Tested before the list is cleared, so a bad count leaves the present bindings untouched.
		// Without the test the loop would be skipped and the damage go unnoticed.
		if (count < 0)
			throw EStream("Negative count of user variable bindings");
		Controlers.clear();
		for (sint32 i = 0; i < count; ++i)
		{
			CControledSources c;
			c.serial(s);
			Controlers.push_back(std::move(c));
		}
	}
	else
		for (CControledSources& c : Controlers)
			c.serial(s);
}

void CUserVarSerializer::readDorvain(CSmartPtr<VXDORVAIN::UForm>& form, const std::string& name)
{
	VXDORVAIN::UFormElm& root = form->getRootNode();
	std::string varName, paramId;
	root.getValueByName(varName, ".Name", VXDORVAIN::UFormElm::EvalFull);
	root.getValueByName(paramId, ".ParamId", VXDORVAIN::UFormElm::EvalFull);
	CControledSources binding;
	binding.Name = CStringIdMapper::getGlobalMapper().map(varName);
	// Another parameter name, or a missing one, drops the binding without a message.
	if (paramId == "Gain")
		binding.ParamId = CControledSources::Gain;
	else if (paramId == "Pitch")
		binding.ParamId = CControledSources::Pitch;
	else
		return;
	VXDORVAIN::UFormElm* sounds = nullptr;
	if (root.getNodeByName(&sounds, ".Sounds", nullptr, true, 0) && sounds)
	{
		uint32 size = 0;
		sounds->getArraySize(size);
		for (uint32 i = 0; i < size; ++i)
		{
			std::string soundName;
			sounds->getArrayValue(soundName, i, VXDORVAIN::UFormElm::EvalFull);
			// The form's own name goes along with the entry, so the sheet is looked up with the
			// place it was named in.
			binding.SoundIds.push_back(CSound::soundSheetOf(name, "Sounds", soundName));
		}
	}
	// A binding with no sounds would control nothing and is not kept.
	if (!binding.SoundIds.empty())
		Controlers.push_back(binding);
}

} // namespace VXSOUND
