/*
 * Wraps a CAnimationSet behind the public interface: the methods open a timer scope and pass the
 * call on. Files are read into a fresh animation or skeleton weight, whose pointer then goes to
 * the engine set under the given name. build() finishes the engine set first and preloads its
 * shapes through the owner's driver afterwards.
 */
#include "vyx/3d/animation_set_user.h"

#include "vyx/3d/driver_user.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

CHTimer UIAnimSetTimer("VX3D_UI_AnimationSet");
CHTimer LoadAnimSetTimer("VX3D_Load_AnimationSetFiles");

// The name getters return a reference, so the empty name needs static lifetime; a local string
// would be gone before the caller read it.
const std::string& noName()
{
	static const std::string none;
	return none;
}

} // namespace

CAnimationSetUser::CAnimationSetUser(CDriverUser* owner, bool headerOptim)
    : _AnimationSet(new CAnimationSet(headerOptim)), _Owner(owner)
{
	// Ids from the engine set are returned unconverted and compared with the public NotFound, so
	// the two constants must stay equal.
	static_assert((uint)UAnimationSet::NotFound == (uint)CAnimationSet::NotFound);
	vxassert(owner);
}

CAnimationSetUser::CAnimationSetUser(CDriverUser* owner, IStream& f)
    : _AnimationSet(new CAnimationSet(false)), _Owner(owner)
{
	vxassert(owner);
	_AnimationSet->serial(f);
}

CAnimationSetUser::~CAnimationSetUser() = default;

void CAnimationSetUser::setSampleDivisor(uint32 sampleDivisor)
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	_AnimationSet->setSampleDivisor(sampleDivisor);
}

uint32 CAnimationSetUser::getSampleDivisor() const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getSampleDivisor();
}

uint32 CAnimationSetUser::addAnimation(const char* fileName, const char* animName,
                                       bool displayMissingFileWarningMessage)
{
	CHTimerScope timerScope(&LoadAnimSetTimer);
	std::unique_ptr<CAnimation> animation = std::make_unique<CAnimation>();
	// With false as its second argument the lookup gives an empty path for a missing file. The
	// name is then tried as it stands, so a file outside the search paths can still open.
	std::string path = CPath::lookup(fileName, false, displayMissingFileWarningMessage, true);
	if (path.empty())
		path = fileName;
	CIFile file;
	if (!file.open(path))
		return NotFound;
	// A damaged file raises the stream's exception; the animation goes with it.
	animation->serial(file);
	file.close();
	return _AnimationSet->addAnimation(animName, animation.release());
}

void CAnimationSetUser::build()
{
	CHTimerScope timerScope(&LoadAnimSetTimer);
	_AnimationSet->build();
	// Where the assert does not stop the program, the test after it skips the preload instead of
	// using a null driver; the set itself is already built by then.
	vxassert(_Owner && _Owner->getDriver());
	if (_Owner && _Owner->getDriver())
		_AnimationSet->preloadSSShapes(*_Owner->getDriver(), _Owner->getEngineShapeBank());
}

uint32 CAnimationSetUser::addSkeletonWeight(const char* fileName, const char* skelName)
{
	CHTimerScope timerScope(&LoadAnimSetTimer);
	std::unique_ptr<CSkeletonWeight> weight = std::make_unique<CSkeletonWeight>();
	// Missing from the search paths: EPathNotFound.
	const std::string path = CPath::lookup(fileName, true, true, true);
	CIFile file;
	if (!file.open(path))
		return NotFound;
	weight->serial(file);
	file.close();
	// release() gives up ownership as the set takes the pointer. Until here the unique_ptr frees
	// the weight if open() fails or serial() throws.
	return _AnimationSet->addSkeletonWeight(skelName, weight.release());
}

uint32 CAnimationSetUser::getNumAnimation() const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getNumAnimation();
}

uint32 CAnimationSetUser::getAnimationIdByName(const std::string& name) const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getAnimationIdByName(name);
}

const std::string& CAnimationSetUser::getAnimationName(uint32 animationId) const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	// With 3 animations, id 2 is passed on, while id 3 is reported and gives the empty name.
	if (animationId >= _AnimationSet->getNumAnimation())
	{
		vxerror("getAnimation*(): bad animation Id");
		return noName();
	}
	return _AnimationSet->getAnimationName(animationId);
}

UAnimation* CAnimationSetUser::getAnimation(uint32 animId)
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getAnimation(animId);
}

uint32 CAnimationSetUser::getNumSkeletonWeight() const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getNumSkeletonWeight();
}

uint32 CAnimationSetUser::getSkeletonWeightIdByName(const std::string& name) const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getSkeletonWeightIdByName(name);
}

const std::string& CAnimationSetUser::getSkeletonWeightName(uint32 skeletonId) const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	if (skeletonId >= _AnimationSet->getNumSkeletonWeight())
	{
		vxerror("getSkeletonWeight*(): bad SkeletonWeight Id");
		return noName();
	}
	return _AnimationSet->getSkeletonWeightName(skeletonId);
}

uint32 CAnimationSetUser::getChannelIdByName(const std::string& name) const
{
	CHTimerScope timerScope(&UIAnimSetTimer);
	return _AnimationSet->getChannelIdByName(name);
}

} // namespace VX3D
