/*
 * Owns the tracks of one animation and finds them by name or channel id, with cached begin time,
 * end time and loop state. Tracks arrive through addTrack() or serial(), while names map straight
 * to track indices. applyAnimHeaderCompression() then sorts the tracks by channel id and drops the
 * names; from there on name lookups go through the animation set, and neither addTrack() nor
 * serial() may be called. Track slots can be null after loading, so the loops over them test for
 * it.
 */
#include "vyx/3d/animation.h"

#include <algorithm>
#include <cfloat>

#include "vyx/3d/animation_set.h"
#include "vyx/3d/track_sampled_quat_small_header.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"

namespace VX3D
{

using VXMISC::EInvalidDataStream;
using VXMISC::IStream;

namespace
{

// The one timer of the animation's public operations.
VXMISC::CHTimer AnimationTimer("VX3D_UI_Animation");

// ('_' << 24) | ('X' << 16) | ('Y' << 8) | 'V', stored as the bytes "VYX_"; "MINA" as "ANIM".
constexpr uint32 fourCC(const char (&s)[5])
{
	return (uint32(uint8_t(s[0])) << 24) | (uint32(uint8_t(s[1])) << 16) | (uint32(uint8_t(s[2])) << 8) |
	       uint32(uint8_t(s[3]));
}

} // namespace

// The lowest float means no minimum, so getEndTime() then keeps the latest track end.
CAnimation::CAnimation() : _MinEndTime(-FLT_MAX) {}

CAnimation::~CAnimation()
{
	// This body runs before the members are destroyed, so the tracks go before the sample pack
	// that compression may have made for them.
	for (ITrack* track : _TrackVector)
		delete track;
}

void CAnimation::addTrack(const std::string& name, ITrack* track)
{
	// The animation takes ownership of the track. Its id is its index, which holds only while the
	// tracks are not yet sorted by channel.
	vxassert(_IdByChannelId.empty());
	_IdByName.insert(std::make_pair(name, uint32(_TrackVector.size())));
	_TrackVector.push_back(track);
	_BeginTimeTouched = _EndTimeTouched = _AnimLoopTouched = true;
}

uint32 CAnimation::getIdTrackByName(const std::string& name) const
{
	// A filled channel table marks the compressed state, in which _IdByName is empty and the owner
	// set must still exist to resolve the name.
	if (!_IdByChannelId.empty())
	{
		vxassert(_AnimationSetOwner);
		const uint32 channelId = _AnimationSetOwner->getChannelIdByName(name);
		if (channelId == NotFound)
			return NotFound;
		return getIdTrackByChannelId(uint16(channelId));
	}
	auto it = _IdByName.find(name);
	return it == _IdByName.end() ? NotFound : it->second;
}

uint32 CAnimation::getIdTrackByChannelId(uint16 channelId) const
{
	if (_IdByChannelId.empty())
		return NotFound;
	// Halves the range [lo, hi) until one entry is left, which needs the ids in ascending order.
	// For 5 in {2, 5, 9}: mid 1 moves lo to 1, mid 2 moves hi to 2, and entry 1 matches. An id
	// below the first entry ends at lo = 0 and fails the final comparison.
	uint32 lo = 0, hi = uint32(_IdByChannelId.size());
	while (lo + 1 < hi)
	{
		const uint32 mid = (lo + hi) / 2;
		if (channelId < _IdByChannelId[mid])
			hi = mid;
		else
			lo = mid;
	}
	return _IdByChannelId[lo] == channelId ? lo : NotFound;
}

void CAnimation::getTrackNames(std::set<std::string>& setString) const
{
	if (!_IdByChannelId.empty())
	{
		vxassert(_AnimationSetOwner);
		for (uint16 id : _IdByChannelId)
			setString.insert(_AnimationSetOwner->getChannelName(id));
		return;
	}
	for (const auto& entry : _IdByName)
		setString.insert(entry.first);
}

void CAnimation::applySampleDivisor(uint32 sampleDivisor)
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	for (ITrack* track : _TrackVector)
		if (track)
			track->applySampleDivisor(sampleDivisor);
}

void CAnimation::applyTrackQuatHeaderCompression()
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	// The pack exists once a pass has succeeded, so a second call changes nothing.
	if (_TrackSamplePack)
		return;
	// Pass 0 only collects the headers and the key count of the tracks that accept; with none, no
	// pack is made.
	CQuatHeaderCounter counter;
	bool accepted = false;
	for (ITrack* track : _TrackVector)
		if (track && track->applyTrackQuatHeaderCompressionPass0(counter))
			accepted = true;
	if (!accepted)
		return;
	_TrackSamplePack = std::make_unique<CTrackSamplePack>();
	_TrackSamplePack->TrackHeaders.resize(uint32(counter.TrackHeaders.size()));
	for (uint32 i = 0; i < counter.TrackHeaders.size(); ++i)
		_TrackSamplePack->TrackHeaders[i] = counter.TrackHeaders[i];
	// Sized in full before pass 1, in which the tracks share these arrays and move globalKeyOffset
	// on; the closing assertion checks that they filled exactly the keys counted.
	_TrackSamplePack->Times.resize(counter.NumKeys);
	_TrackSamplePack->Keys.resize(counter.NumKeys);
	uint32 globalKeyOffset = 0;
	for (ITrack*& track : _TrackVector)
	{
		if (!track)
			continue;
		// Null means the track stays as it is. A replacement takes over the same slot, so the ids
		// held in _IdByName remain right.
		if (ITrack* small = track->applyTrackQuatHeaderCompressionPass1(globalKeyOffset, *_TrackSamplePack))
		{
			delete track;
			track = small;
		}
	}
	vxassert(globalKeyOffset == _TrackSamplePack->Keys.size());
}

void CAnimation::applyAnimHeaderCompression(CAnimationSet* animationSetOwner,
                                            const std::map<std::string, uint32>& channelMap)
{
	vxassert(animationSetOwner);
	vxassert(_IdByChannelId.empty());
	std::vector<std::pair<uint16, ITrack*>> pairs(_TrackVector.size());
	for (uint32 i = 0; i < _TrackVector.size(); ++i)
		pairs[i] = std::make_pair(uint16(0), _TrackVector[i]);
	for (const auto& entry : _IdByName)
	{
		auto itChan = channelMap.find(entry.first);
		vxassert(itChan!=channelMap.end());
		if (itChan != channelMap.end() && entry.second < pairs.size())
			pairs[entry.second].first = uint16(itChan->second);
	}
	// getIdTrackByChannelId() searches by halves and depends on this order. Tracks 0 and 1 on
	// channels 7 and 3 become track 1 then track 0, with the ids {3, 7}.
	std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	_IdByChannelId.resize(pairs.size());
	for (uint32 i = 0; i < pairs.size(); ++i)
	{
		_IdByChannelId[i] = pairs[i].first;
		_TrackVector[i] = pairs[i].second;
	}
	// The indices in the map went stale with the sort.
	_IdByName.clear();
	_AnimationSetOwner = animationSetOwner;
}

void CAnimation::serial(IStream& f)
{
	// Once compressed the name map is empty, and the names could no longer be written.
	vxassert(_IdByChannelId.empty());
	f.serialCheckValue(fourCC("_XYV"));
	f.serialCheckValue(fourCC("MINA"));
	const uint32 version = f.serialVersion(2);
	f.serial(_Name);
	f.serialCont(_IdByName);

	// The tracks, one owner each: a damaged file must not hand one object to two slots.
	uint32 n = uint32(_TrackVector.size());
	f.serial(n);
	if (f.isReading())
	{
		if (n > 0x7fffffff)
			throw EInvalidDataStream(f, "Invalid track count");
		// Each track takes at least its 8-byte id.
		f.checkAvailableSize(n);
		_TrackVector.clear();
		for (uint32 i = 0; i < n; ++i)
		{
			VXMISC::IStreamable* object = nullptr;
			// The slot is added before the object is read: once a track exists, storing it needs
			// no allocation that could throw and lose it.
			_TrackVector.push_back(nullptr);
			bool made = false;
			bool accepted = true;
			try
			{
				// An object of another class is refused before it reads.
				accepted = f.serialIStreamable(object, made, &VXMISC::IStream::isStreamableOf<ITrack>);
			}
			catch (...)
			{
				// A fresh track that failed half-way is ours to free, with the others.
				if (made)
					_TrackVector.back() = dynamic_cast<ITrack*>(object);
				throw;
			}
			if (!accepted)
				throw EInvalidDataStream(f, "The animation holds an object that is not a track");
			// A null object is accepted and leaves its slot null.
			if (object)
			{
				ITrack* track = dynamic_cast<ITrack*>(object);
				// A back reference to an object of another class.
				if (!track)
					throw EInvalidDataStream(f, "The animation holds an object that is not a track");
				// The last slot is this track's own and still null, so the search stops before it.
				// One track in two slots would be deleted twice by the destructor.
				if (std::find(_TrackVector.begin(), _TrackVector.end() - 1, track) != _TrackVector.end() - 1)
					throw EInvalidDataStream(f, "The animation holds one track twice");
				_TrackVector.back() = track;
			}
		}
		// getTrackByName() indexes the tracks with these ids unchecked, so a bad one has to be
		// refused here.
		for (const auto& entry : _IdByName)
			if (entry.second >= _TrackVector.size())
				throw EInvalidDataStream(f, "Track id beyond the track count");
	}
	else
	{
		for (ITrack* track : _TrackVector)
		{
			VXMISC::IStreamable* object = track;
			f.serialIStreamable(object);
		}
	}
	// Streams of version 0 carry no minimum end time, and those below 2 no shapes; the members
	// then keep what they had.
	if (version >= 1)
		f.serial(_MinEndTime);
	if (version >= 2)
		f.serialCont(_SSSShapes);
}

UTrack* CAnimation::getTrackByName(const char* name)
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	const uint32 id = getIdTrackByName(name);
	return id == NotFound ? nullptr : _TrackVector[id];
}

// The track remains the animation's, so nothing is freed.
void CAnimation::releaseTrack(UTrack*)
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
}

float CAnimation::getBeginTime() const
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	if (_BeginTimeTouched)
	{
		bool first = true;
		for (ITrack* track : _TrackVector)
		{
			if (!track)
				continue;
			const float t = track->getBeginTime();
			// The first track sets the time whatever the cached value was, so a stale minimum
			// cannot survive.
			if (first || t < _BeginTime)
				_BeginTime = t;
			first = false;
		}
		// With no track at all the answer is 0 and the cache stays touched.
		if (first)
			return 0.f;
		_BeginTimeTouched = false;
	}
	return _BeginTime;
}

float CAnimation::getEndTime() const
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	if (_EndTimeTouched)
	{
		bool first = true;
		for (ITrack* track : _TrackVector)
		{
			if (!track)
				continue;
			const float t = track->getEndTime();
			if (first || t > _EndTime)
				_EndTime = t;
			first = false;
		}
		if (first)
			return 0.f;
		// Tracks ending at 2 with a minimum of 3 give 3. The minimum can only lengthen the
		// animation, and without tracks it plays no part.
		if (_MinEndTime > _EndTime)
			_EndTime = _MinEndTime;
		_EndTimeTouched = false;
	}
	return _EndTime;
}

bool CAnimation::allTracksLoop() const
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	if (_AnimLoopTouched)
	{
		// An animation without tracks counts as looping.
		_AnimLoop = true;
		for (ITrack* track : _TrackVector)
			if (track && !track->getLoopMode())
			{
				_AnimLoop = false;
				break;
			}
		_AnimLoopTouched = false;
	}
	return _AnimLoop;
}

UAnimation* UAnimation::loadFromFile(const char* fileName)
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	// If serial() throws on a damaged file, the pointer frees the animation and its tracks while
	// the exception goes on to the caller.
	std::unique_ptr<CAnimation> animation(new CAnimation);
	const std::string path = VXMISC::CPath::lookup(fileName, true, true, true);
	VXMISC::CIFile file;
	if (!file.open(path))
		return nullptr;
	animation->serial(file);
	return animation.release();
}

void UAnimation::destroyAnimation(UAnimation* animation)
{
	VXMISC::CHTimerScope scope(&AnimationTimer);
	delete animation;
}

} // namespace VX3D
