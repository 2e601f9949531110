// The public face of an animation: named tracks and their common time range.
#ifndef VX3D_U_ANIMATION_H
#define VX3D_U_ANIMATION_H

namespace VX3D
{

class UTrack;

class UAnimation
{
public:
	virtual ~UAnimation() {}
	// The track of that name, or null.
	virtual UTrack* getTrackByName(const char* name) = 0;
	// Tracks stay owned by the animation.
	virtual void releaseTrack(UTrack* track) = 0;
	virtual float getBeginTime() const = 0;
	virtual float getEndTime() const = 0;
	virtual bool allTracksLoop() const = 0;

	// A new animation read from the file, found through the search paths (throws when none is
	// found); null when the file can't be opened. The caller owns the result.
	static UAnimation* loadFromFile(const char* fileName);
	static void destroyAnimation(UAnimation* animation);
};

} // namespace VX3D

#endif
