// A sound made of other sounds: one after the other with cross-fades (Chained) or delays
// (Sparse), or all at once (AllInOne).
#ifndef VX_SOUND_COMPLEX_SOUND_H
#define VX_SOUND_COMPLEX_SOUND_H

#include <string>
#include <utility>
#include <vector>

#include "vyx/sound/sound.h"

namespace VXSOUND
{

class CComplexSound : public CSound
{
public:
	enum TComplexMode
	{
		ModeUndefined = 0,
		ModeChained = 1,
		ModeAllInOne = 2,
		ModeSparse = 3,
	};
	TSoundKind getKind() const override { return KindComplex; }
	void importForm(const std::string& filename, VXDORVAIN::UFormElm& root) override;
	// Computed from the sub-sounds the mixer holds, then kept.
	uint32 getLength() override;
	float getMaxDistance() const override;
	// The sounds of the list, found through the mixer's sound bank (null when absent).
	void listSubSounds(std::vector<std::pair<std::string, CSound*>>& subs) override;
	void serial(VXMISC::IStream& s) override;
	virtual float getBeat() const { return _Beat; }
	virtual void setBeat(float beat) { _Beat = beat; }

	TComplexMode getPatternMode() const { return _Mode; }
	// The sheet at index modulo the list's size; unknown when the list is empty.
	VXMISC::CSheetId getSoundSheet(uint32 index) const
	{
		return _SoundList.empty() ? VXMISC::CSheetId::Unknown : _SoundList[index % _SoundList.size()];
	}
	const std::vector<uint32>& getSoundSeq() const { return _SoundSeq; }
	const std::vector<uint32>& getDelaySeq() const { return _DelaySeq; }
	uint32 getFadeLength() const { return _XFadeLength; }
	bool doFadeIn() const { return _DoFadeIn; }
	bool doFadeOut() const { return _DoFadeOut; }
	float getTicksPerSecond() const { return _Beat; }
	// ';'-separated unsigned numbers, each times factor; an empty item is 0, a trailing ';' adds none.
	static void parseSequence(const std::string& text, std::vector<uint32>& list, uint32 factor = 1);

	// Set by the import and the record, or in code.
	TComplexMode _Mode = ModeUndefined;
	std::vector<VXMISC::CSheetId> _SoundList;
	float _Beat = 1.f;
	std::vector<uint32> _SoundSeq;
	std::vector<uint32> _DelaySeq;
	uint32 _XFadeLength = 3000;
	bool _DoFadeIn = false, _DoFadeOut = false;
	mutable bool _MaxDistanceValid = false;
	uint32 _PlayLength = 0;
	bool _PlayLengthValid = false;
};

} // namespace VXSOUND

#endif
