/*
 * Plays a complex sound by driving sub-sources from the mixer's timed events and updates. In
 * chained mode _Source1 is the current sound and _Source2 the next one: onEvent() starts the next,
 * and onUpdate() runs the cross-fade, moves _Source2 into _Source1 and plans the following event.
 * Sparse mode uses _Source1 alone, and each event removes the old sound and starts another. The
 * all-in-one mode fills _AllSources and, when not looping, needs a single event to end. The
 * sub-sources belong to this object, so stop() and the destructor delete them and withdraw the
 * pending events.
 */
#include "vyx/sound/complex_sound.h"
#include "vyx/sound/complex_source.h"

#include <algorithm>

#include "vyx/misc/debug.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/sound.h"

using namespace VXMISC;

namespace VXSOUND
{

namespace
{
uint64 now()
{
	return uint64(CTime::getLocalTime());
}
CAudioMixerUser& mixer()
{
	return *CAudioMixerUser::instance();
}
} // namespace

CComplexSource::CComplexSource(CComplexSound* soundPattern, bool spawn, TSpawnEndCallback cb, void* cbUserParam,
                               VX3D::CCluster* cluster, CGroupController* groupController)
    : CSourceCommon(soundPattern, spawn, cb, cbUserParam, cluster, groupController), _PatternSound(soundPattern)
{
	vxassert(soundPattern && soundPattern->getKind() == CSound::KindComplex);
	if (_PatternSound)
	{
		_TicksPerSecond = _PatternSound->getTicksPerSecond();
		// A beat of 0 would divide by zero: one tick a second.
		if (!(_TicksPerSecond > 0.f))
			_TicksPerSecond = 1.f;
	}
}

CComplexSource::~CComplexSource()
{
	// Withdrawn first, so that the mixer holds no callback to an object whose sub-sources are
	// being deleted.
	mixer().unregisterUpdate(this);
	mixer().removeEvents(this);
	for (USource* s : _AllSources)
		delete s;
	_AllSources.clear();
	delete _Source1;
	delete _Source2;
}

CSound* CComplexSource::getSound()
{
	return _PatternSound;
}

CSound* CComplexSource::soundAt(uint32 value)
{
	return mixer().findSound(_PatternSound->getSoundSheet(value));
}

// Starts one sound and plans the event that follows its end and the next delay. At t 1000, with
// length 300, delay 2000 and 4 ticks a second, the event falls at 1000 + 300 + 500 = 1800. When
// the last delay is used up and the source does not loop, _LastSparseEvent makes that event stop
// the pattern.
bool CComplexSource::startSparseSound(CSound* sound, uint64 t, float relativeGain, bool lastWithoutDelay)
{
	_Source1 = createSub(sound);
	// Also catches a null sound, for which createSub() returns null, before its length is read
	// below.
	if (!_Source1)
		return false;
	startSub(_Source1, relativeGain);
	_StartTime1 = t;
	const std::vector<uint32>& delays = _PatternSound->getDelaySeq();
	if (_DelaySeqIndex < delays.size())
	{
		mixer().addEvent(this, sint64(t + sound->getLength() + uint64(delays[_DelaySeqIndex] / _TicksPerSecond)));
		++_DelaySeqIndex;
		_LastSparseEvent = _DelaySeqIndex >= delays.size() && !_Looping;
	}
	else
	{
		_LastSparseEvent = lastWithoutDelay;
		mixer().addEvent(this, sint64(t + sound->getLength()));
	}
	return true;
}

USource* CComplexSource::createSub(CSound* sound)
{
	if (!sound)
		return nullptr;
	return mixer().createSource(sound, false, nullptr, nullptr, _Cluster, nullptr, _GroupController);
}

void CComplexSource::startSub(USource* source, float relativeGain)
{
	// Gain, position and pitch are set before play(), so the sub-source does not begin with other
	// values.
	source->setPriority(_Priority);
	source->setRelativeGain(relativeGain);
	source->setPos(_Position);
	source->setPitch(source->getSound()->getPitch() * _Pitch);
	source->play();
}

void CComplexSource::play()
{
	// At gain 0 no sub-source is created. The start is put off until a gain call reaches
	// applyGains().
	if (_Gain != 0.f)
		playStuf();
	else
		_StartDeferred = true;
	CSourceCommon::play();
	// Remembers that the base play() ran, so that stop() can pair it with one base stop() even
	// after the pattern has cleared _Playing.
	_Started = true;
}

void CComplexSource::playStuf()
{
	const uint64 t = now();
	// The gain is cubed for the sub-sources: 0.5 becomes 0.125.
	const float cubed = _Gain * _Gain * _Gain;
	const std::vector<uint32>& seq = _PatternSound->getSoundSeq();
	const std::vector<uint32>& delays = _PatternSound->getDelaySeq();
	switch (_PatternSound->getPatternMode())
	{
		case CComplexSound::ModeChained:
		{
			_SoundSeqIndex = 0;
			_FadeFactor = 1.f;
			if (seq.empty())
				break;
			CSound* sound = soundAt(seq[_SoundSeqIndex++]);
			if (!sound)
				return;
			// The fade-in takes at most half of the sound: length 1000 and a fade of 4000 at 2
			// ticks a second give min(500, 2000) = 500. With 0, the first onUpdate() ends the fade
			// at once.
			_FadeLength = _PatternSound->doFadeIn() ? std::min(sound->getLength() / 2,
			                                                   uint32(_PatternSound->getFadeLength() / _TicksPerSecond))
			                                        : 0;
			// The first sound begins as _Source2, so onUpdate() fades it in and promotes it in the
			// same way as the later ones.
			_Source2 = createSub(sound);
			if (!_Source2)
				return;
			startSub(_Source2, 0.f);
			_StartTime2 = t;
			mixer().registerUpdate(this);
			break;
		}
		case CComplexSound::ModeSparse:
		{
			_SoundSeqIndex = 0;
			_DelaySeqIndex = 0;
			if (!delays.empty() && delays[0] != 0)
			{
				// A first delay other than 0 means silence first: only an event is planned, and
				// onEvent() starts the first sound.
				_LastSparseEvent = false;
				mixer().addEvent(this, sint64(t + uint64(delays[0] / _TicksPerSecond)));
				_DelaySeqIndex = 1;
				break;
			}
			// A first delay of 0 is used up here, so delays[1] follows the first sound.
			if (!delays.empty())
				_DelaySeqIndex = 1;
			if (seq.empty())
				break;
			if (!startSparseSound(soundAt(seq[_SoundSeqIndex++]), t, cubed, true))
				return;
			break;
		}
		case CComplexSound::ModeAllInOne:
		{
			// stop() empties this list, so the other branch serves a repeated start without a stop
			// and reuses the sources instead of doubling them.
			if (_AllSources.empty())
			{
				for (uint32 i = 0; i < _PatternSound->_SoundList.size(); ++i)
				{
					USource* s = createSub(mixer().findSound(_PatternSound->_SoundList[i]));
					if (!s)
						continue;
					startSub(s, cubed);
					_AllSources.push_back(s);
				}
			}
			else
				for (USource* s : _AllSources)
				{
					s->setRelativeGain(cubed);
					s->setPos(_Position);
					s->setPitch(s->getSound()->getPitch() * _Pitch);
					s->play();
				}
			if (!_Looping)
				mixer().addEvent(this, sint64(t + _PatternSound->getLength()));
			break;
		}
		default:
			vxdebug("Unknow pattern mode. Can't play.");
			break;
	}
	// The early returns above skip this line, so a deferred start that failed is tried again at
	// the next gain call.
	_StartDeferred = false;
}

void CComplexSource::onUpdate()
{
	vxassert(_PatternSound->getPatternMode() == CComplexSound::ModeChained);
	const uint64 t = now();
	// Share of the fade that has passed. After 200 of 500 it is 0.4, so _Source1 gets 0.6 and
	// _Source2 0.4 of the gain. A fade length of 0 counts as finished, which also avoids dividing
	// by it.
	_FadeFactor = _FadeLength > 0 ? float(double(t - _StartTime2) / _FadeLength) : 1.f;
	if (_FadeFactor < 1.f)
	{
		if (_Source1)
			_Source1->setRelativeGain((1.f - _FadeFactor) * _Gain);
		if (_Source2)
			_Source2->setRelativeGain(_FadeFactor * _Gain);
		return;
	}
	_FadeFactor = 1.f;
	delete _Source1;
	_Source1 = nullptr;
	if (_Source2)
	{
		_Source2->setRelativeGain(_Gain);
		// The faded-in source becomes the current one, and its start time moves with it because
		// the next event is counted from there.
		_Source1 = _Source2;
		_StartTime1 = _StartTime2;
		_Source2 = nullptr;
		// Back to 0, so that applyGains() gives _Source1 the full gain and the waiting _Source2
		// none.
		_FadeFactor = 0.f;
		const std::vector<uint32>& seq = _PatternSound->getSoundSeq();
		CSound* next = nullptr;
		if (_SoundSeqIndex < seq.size())
			next = soundAt(seq[_SoundSeqIndex++]);
		else if (_Looping && !seq.empty())
		{
			_SoundSeqIndex = 0;
			next = soundAt(seq[_SoundSeqIndex++]);
		}
		CSound* current = _Source1->getSound();
		const uint32 length = current->getLength();
		if (next)
		{
			// The overlap is at most half of either sound, so the fade into the next one cannot
			// run into the fade after it.
			_FadeLength =
			    std::min({length / 2, next->getLength() / 2, uint32(_PatternSound->getFadeLength() / _TicksPerSecond)});
			_Source2 = createSub(next);
			if (_Source2)
			{
				_Source2->setPriority(_Priority);
				// The next source is created now but started by this event, early enough to
				// overlap: start 0, length 1000 and fade 300 give 700.
				mixer().addEvent(this, sint64(_StartTime1 + length - _FadeLength));
			}
		}
		else
		{
			// Nothing follows, so the event finds _Source2 null and either begins the fade-out or
			// ends the pattern.
			vxdebug("Setting last event for sound %s in %u millisec.", current->getName().toString().c_str(), length);
			const uint32 fade = _PatternSound->doFadeOut() ? std::min(length, _PatternSound->getFadeLength()) : 0;
			mixer().addEvent(this, sint64(_StartTime1 + length - fade));
		}
	}
	else if (_PatternSound->doFadeOut())
		_Playing = false;
	// The fade is over; onEvent() registers again when the next one begins.
	mixer().unregisterUpdate(this);
}

void CComplexSource::onEvent()
{
	const uint64 t = now();
	const float cubed = _Gain * _Gain * _Gain;
	switch (_PatternSound->getPatternMode())
	{
		case CComplexSound::ModeChained:
			if (_Source2)
			{
				// onUpdate() measures the fade from this moment, so it is set before registering.
				_StartTime2 = t;
				_Source2->setRelativeGain(0.f);
				_Source2->setPitch(_Source2->getSound()->getPitch() * _Pitch);
				_Source2->setPos(_Position);
				_Source2->play();
				mixer().registerUpdate(this);
			}
			else if (_PatternSound->doFadeOut())
			{
				// With _Source2 null, onUpdate() lowers _Source1 alone, then deletes it and clears
				// _Playing.
				_StartTime2 = t;
				mixer().registerUpdate(this);
			}
			else
			{
				delete _Source1;
				_Source1 = nullptr;
				_Playing = false;
			}
			break;
		case CComplexSound::ModeSparse:
		{
			// Deleted before the next start, since startSparseSound() overwrites _Source1.
			delete _Source1;
			_Source1 = nullptr;
			const std::vector<uint32>& seq = _PatternSound->getSoundSeq();
			const std::vector<uint32>& delays = _PatternSound->getDelaySeq();
			// A loop goes back to index 1, as the delay at index 0 belongs to the start in
			// playStuf().
			if (_Looping && _DelaySeqIndex >= delays.size())
				_DelaySeqIndex = 1;
			if (seq.empty() || _LastSparseEvent)
			{
				stop();
				return;
			}
			// Sounds wrap on their own, apart from the delays: two sounds with five delays are
			// played in turn until the delays run out.
			if (_SoundSeqIndex >= seq.size())
				_SoundSeqIndex = 0;
			if (!startSparseSound(soundAt(seq[_SoundSeqIndex++]), t, cubed, !_Looping))
			{
				stop();
				return;
			}
			break;
		}
		case CComplexSound::ModeAllInOne:
			stop();
			break;
		default:
			vxassert(false);
			break;
	}
}

void CComplexSource::stop()
{
	delete _Source1;
	_Source1 = nullptr;
	delete _Source2;
	_Source2 = nullptr;
	for (USource* s : _AllSources)
	{
		if (s->isPlaying())
			s->stop();
		delete s;
	}
	_AllSources.clear();
	if (_PatternSound->getPatternMode() == CComplexSound::ModeChained)
		mixer().unregisterUpdate(this);
	mixer().removeEvents(this);
	// Also when the pattern already ended by itself; a source never played counts nothing.
	if (_Started)
	{
		_Started = false;
		// The pattern may have cleared _Playing already, so it is set for the base call and
		// cleared again below.
		_Playing = true;
		CSourceCommon::stop();
	}
	_Playing = false;
}

uint32 CComplexSource::getTime()
{
	if (!_Playing || _PlayStart == 0)
		return 0;
	return uint32(CTime::getLocalTime() - _PlayStart);
}

// Also reaches the _Source2 that is waiting for its event, along with the playing sub-sources.
template <class F> void CComplexSource::forEachSub(F f)
{
	for (USource* s : {_Source1, _Source2})
		if (s)
			f(*s);
	for (USource* s : _AllSources)
		f(*s);
}

void CComplexSource::setPos(const CVector& pos)
{
	CSourceCommon::setPos(pos);
	forEachSub([&pos](USource& s) { s.setPos(pos); });
}

void CComplexSource::setVelocity(const CVector& vel)
{
	CSourceCommon::setVelocity(vel);
	forEachSub([&vel](USource& s) { s.setVelocity(vel); });
}

void CComplexSource::setDirection(const CVector& dir)
{
	CSourceCommon::setDirection(dir);
	forEachSub([&dir](USource& s) { s.setDirection(dir); });
}

// Runs after the base class has taken the new gain. In chained mode the cross-fade weights stay in
// force: gain 0.5 with a fade factor of 0.4 gives 0.075 and 0.05. relativeToAll chooses which of
// the two gains is set on _AllSources.
void CComplexSource::applyGains(bool relativeToAll)
{
	const float g = _Gain, cubed = g * g * g;
	if (_PatternSound->getPatternMode() == CComplexSound::ModeChained)
	{
		if (_Source1)
			_Source1->setRelativeGain(cubed * (1.f - _FadeFactor));
		if (_Source2)
			_Source2->setRelativeGain(cubed * _FadeFactor);
	}
	else
		for (USource* s : {_Source1, _Source2})
			if (s)
				s->setRelativeGain(cubed);
	for (USource* s : _AllSources)
	{
		if (relativeToAll)
			s->setRelativeGain(g);
		else
			s->setGain(g);
	}
	// Carries out a start that play() put off because the gain was 0.
	if (_StartDeferred && _Playing)
		playStuf();
}

void CComplexSource::setGain(float gain)
{
	CSourceCommon::setGain(gain);
	applyGains(false);
}

void CComplexSource::setRelativeGain(float gain)
{
	CSourceCommon::setRelativeGain(gain);
	applyGains(true);
}

void CComplexSource::restartStoppedLoops()
{
	// A start still put off has no sub-sources to restart.
	if (_StartDeferred)
		return;
	for (USource* s : {_Source1, _Source2})
		if (s && s->getSound()->getLooping() && !s->isPlaying())
			s->play();
	for (USource* s : _AllSources)
	{
		if (s->getSound()->getLooping() && !s->isPlaying())
			s->play();
		// Passes the call down, so that a sub-source that is itself a pattern restarts its own
		// loops.
		if (s->getSound()->getKind() != CSound::KindSimple)
			static_cast<CSourceCommon*>(s)->restartStoppedLoops();
	}
}

} // namespace VXSOUND
