// A streamed sound whose user supplies the data.
#ifndef VX_SOUND_STREAM_SOUND_H
#define VX_SOUND_STREAM_SOUND_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/sound.h"

namespace VXSOUND
{

class CStreamSound : public CSound
{
public:
	TSoundKind getKind() const override { return KindStream; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	// Zero because the data arrives from the user during play; the sound itself has nothing to
	// measure.
	uint32 getLength() override { return 0; }
	// A stream is made of no other sounds, so the list is left as it came.
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& /* subs */) override {}
	void serial(VXMISC::IStream& s) override;
	float getAlpha() const { return _Alpha; }

	float _Alpha = 1.f;
};

} // namespace VXSOUND

#endif
