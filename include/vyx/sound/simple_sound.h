// A sound that plays one sample of a sample bank, looked up by name when first needed.
#ifndef VX_SOUND_SIMPLE_SOUND_H
#define VX_SOUND_SIMPLE_SOUND_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/sound.h"

namespace VXSOUND
{

class CSimpleSound : public CSound
{
public:
	CSimpleSound() = default;
	~CSimpleSound() override;
	CSimpleSound(const CSimpleSound&) = delete;
	CSimpleSound& operator=(const CSimpleSound&) = delete;
	TSoundKind getKind() const override { return KindSimple; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	uint32 getLength() override;
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;

	// The sample buffer, searched in the sample banks while none is held; null when no loaded
	// bank has it.
	IBuffer* fetchBuffer();
	// Gives the buffer (or takes it back), keeping the sound bank's association up to date.
	void setBuffer(IBuffer* buffer);
	TStringId getBuffername() const { return _BufferName; }
	double getAlpha() const { return _Alpha; }
	// For descriptions built in code.
	void setBuffername(TStringId name) { _BufferName = name; }
	void setAlpha(double alpha) { _Alpha = alpha; }

private:
	// Registers the association under the buffer's name, which the destructor leaves again.
	void registerAssoc(CSoundBank* bank, IBuffer* buffer);

	bool _AssocRegistered = false;
	// The name the bank keeps this sound under (a buffer given in code may bear another).
	TStringId _AssocName = nullptr;
	IBuffer* _Buffer = nullptr;
	double _Alpha = 1.0;
	TStringId _BufferName = nullptr;
};

} // namespace VXSOUND

#endif
