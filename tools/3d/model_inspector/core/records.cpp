// The saved records of an entry (its slots and how it was built) and the slots' play list.
#include "inspector.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"

using namespace VXMISC;

namespace VXMI
{

// Writes and reads alike, so the order of these calls is the saved format; a new field needs a new
// version and a test on it.
void CSlotSetup::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(AnimationName);
	f.serial(SkeletonWeightName);
	f.serial(Offset);
	f.serial(StartBlendTime);
	f.serial(EndBlendTime);
	f.serial(StartWeight);
	f.serial(EndWeight);
	f.serial(Smoothness);
	f.serial(SpeedFactor);
	f.serial(WrapMode);
	f.serial(SkeletonInverted);
	f.serial(Enable);
}

void CInstanceSave::serial(IStream& f)
{
	const uint32 version = f.serialVersion(1);
	f.serial(PlayList);
	// As many as the mixer has slots, without a count.
	for (CSlotSetup& slot : SlotSetups)
		f.serial(slot);
	f.serial(ShapeFilename);
	// The index is stored unsigned: -1 goes out as 4294967295 and the cast back restores -1.
	uint32 skeleton = uint32(SkeletonId);
	f.serial(skeleton);
	SkeletonId = sint32(skeleton);
	f.serial(BindBoneName);
	f.serial(IsSkeleton);
	f.serial(AnimationFileNames);
	f.serial(SkeletonWeightFileNames);
	// A version 0 record ends here; reading one leaves both camera members as they were.
	if (version >= 1)
	{
		f.serial(IsCamera);
		f.serial(CameraSetup);
	}
}

void CInstanceEntry::setupPlaylist(float frameRate)
{
	for (uint8 slot = 0; slot < VX3D::CChannelMixer::NumAnimationSlot; ++slot)
	{
		const CSlotSetup& setup = Saved.SlotSetups[slot];
		// A disabled slot is passed over, so the play list keeps what it held for it.
		if (!setup.Enable)
			continue;
		SlotPlaylist.setAnimation(slot, AnimationSet.getAnimationIdByName(setup.AnimationName));
		const uint32 weight = AnimationSet.getSkeletonWeightIdByName(setup.SkeletonWeightName);
		// Inversion is passed on only with a weight that the set knows.
		SlotPlaylist.setSkeletonWeight(slot, weight, weight != VX3D::CAnimationSet::NotFound && setup.SkeletonInverted);
		// Frames become seconds, so frameRate must not be 0: an offset of 15 at 30 frames a second
		// is 0.5.
		SlotPlaylist.setTimeOrigin(slot, double(setup.Offset) / frameRate);
		SlotPlaylist.setSpeedFactor(slot, setup.SpeedFactor);
		SlotPlaylist.setStartWeight(slot, setup.StartWeight, double(setup.StartBlendTime) / frameRate);
		SlotPlaylist.setEndWeight(slot, setup.EndWeight, double(setup.EndBlendTime) / frameRate);
		SlotPlaylist.setWeightSmoothness(slot, setup.Smoothness);
		// A mode outside 0 to 2 is not cast; the slot keeps its wrap mode.
		if (setup.WrapMode >= 0 && setup.WrapMode <= 2)
			SlotPlaylist.setWrapMode(slot, VX3D::CAnimationPlaylist::TWrapMode(setup.WrapMode));
	}
}

} // namespace VXMI
