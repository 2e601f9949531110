// The entries' animation: the per-frame play lists and mixers in both modes, the play-list root
// motion, the sound animations in play, and loading animations into the entries.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "inspector.h"
#include "main_frame.h"
#include "message_helpers.h"
#include "sound_anim_dlg.h"
#include "sound_system.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/mesh_base.h"
#include "vyx/3d/mesh_base_instance.h"
#include "vyx/3d/seg_remanence.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/3d/skeleton_weight.h"
#include "vyx/3d/track.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx/sound/sound.h"
#include "select_string.h"
#include "animation_dlg.h"
#include "animation_set_dlg.h"
#include "slot_dlg.h"

using namespace VXMISC;
using VX3D::CVYXU;

namespace VXMI
{

// Index into _Instances of the entry the sounds come from. At -1, out of range, or on an entry
// without a shape, evalSoundTrack places the sounds at the origin.
sint32 CModelInspector::SoundSourceIndex = -1;

namespace
{
constexpr char Title[] = "Vyx model inspector";
const char* const RootChannels[] = {"pos", "rotquat", "roteuler"};

// Turns a missing track into null, which rootMatrix reads as no motion, so callers need not test
// for it. The animation itself must not be null.
VX3D::ITrack* trackOf(VX3D::CAnimation* animation, const char* name)
{
	const uint32 id = animation->getIdTrackByName(name);
	return id == VX3D::CAnimation::NotFound ? nullptr : animation->getTrack(id);
}

// The matrix of a root position and rotation at a time; no track: no move.
CMatrix rootMatrix(VX3D::ITrack* pos, VX3D::ITrack* rot, float time)
{
	CQuat q = CQuat::Identity;
	CVector v(0, 0, 0);
	if (rot)
		rot->interpolate(time, q);
	if (pos)
		pos->interpolate(time, v);
	CMatrix s;
	s.identity();
	s.setRotFromQuat(q);
	s.setPos(v);
	return s;
}

// The play list's names that the entry's set holds: a name it does not hold plays nothing.
std::vector<uint32> playListAnimations(const CInstanceEntry& entry)
{
	// List order and repeated names are kept. Because names not found are dropped, an index into
	// the result is not an index into Saved.PlayList.
	std::vector<uint32> ids;
	for (const std::string& name : entry.Saved.PlayList)
	{
		const uint32 id = entry.AnimationSet.getAnimationIdByName(name);
		if (id != VX3D::CAnimationSet::NotFound)
			ids.push_back(id);
	}
	return ids;
}
} // namespace

// Frames per second, used to turn animation times in seconds into slot frames. Without the
// animation window it is 30.
float CModelInspector::getFrameRate() const
{
	return _AnimationDlg ? _AnimationDlg->Speed : 30.f;
}

void CModelInspector::setAnimTime(float animStart, float animEnd)
{
	if (_SlotDlg)
		_SlotDlg->setAnimTime(animStart, animEnd);
	if (_AnimationDlg)
		_AnimationDlg->setFrameRange(animStart, animEnd);
	if (_SoundAnimDlg)
		_SoundAnimDlg->setAnimTime(animStart, animEnd);
}

// Folds one animation's root at the given time into m. With chain set, the next animation's root
// at its start is then divided out, so that the next one begins where this one stopped. If the
// first ends at x = 5 and the next starts at x = 2, unrotated, m is left at 3, and the next start
// gives 3 + 2 = 5. Without chain, m is the final placement.
void CModelInspector::accumulateRootMotion(CMatrix& m, VX3D::CAnimation*, float nextTime, float time, VX3D::ITrack* pos,
                                           VX3D::ITrack* rot, VX3D::ITrack* nextPos, VX3D::ITrack* nextRot, bool chain)
{
	// In place, the root tracks are ignored altogether: the identity goes back to the caller,
	// which then puts the model at the origin, unrotated.
	if (_AnimationDlg && _AnimationDlg->InPlace)
	{
		m.identity();
		return;
	}
	const CMatrix s = rootMatrix(pos, rot, time);
	// Without increment, m is overwritten, so whatever earlier animations in the list contributed
	// is lost and the current one plays from its own root position.
	if (!_AnimationDlg || _AnimationDlg->IncrementPos)
		m *= s;
	else
		m = s;
	if (!chain)
		return;
	m *= rootMatrix(nextPos, nextRot, nextTime).inverted();
	// Only the heading is carried from one animation to the next.
	CVector i = m.getI(), j = m.getJ();
	// With z cleared, i and j lie in the ground plane and their cross product k is vertical.
	// Rebuilding i from j and k makes the three axes perpendicular again, with j giving the
	// heading. A lean or tilt at the end of one animation therefore does not tip the next.
	i.z = 0;
	j.z = 0;
	j.normalize();
	CVector k = i ^ j;
	k.normalize();
	i = j ^ k;
	i.normalize();
	// The translation keeps its z, so a change of height is carried over even though tilt is not.
	const CVector translation = m.getPos();
	m.setRot(i, j, k);
	m.setPos(translation);
}

// Sets each entry's mixer, and in play-list mode its root placement, for time t in seconds. The
// play list is replayed from its start on every call, so the result depends on t and not on the
// previous frame, and the time may jump backwards freely.
void CModelInspector::setupInstancesAnimation(float t)
{
	// The mixers too for t, which a shot's Reset camera takes at its frame, ahead of the clock.
	const double now = double(t);
	const bool mixerMode = _AnimationSetDlg && _AnimationSetDlg->UseMixer == 1;
	for (CInstanceEntry* e : _Instances)
	{
		// Slots are emptied first because the play-list branch fills slot 0 alone; whatever mixer
		// mode left in the others would otherwise still be set.
		for (uint8 slot = 0; slot < VX3D::CChannelMixer::NumAnimationSlot; ++slot)
			e->SlotPlaylist.setAnimation(slot, VX3D::CAnimationPlaylist::empty);
		if (mixerMode)
		{
			// No root motion is worked out here: in this mode enableRootChannels leaves the root
			// channels on, and the mixer drives them itself.
			e->setupPlaylist(getFrameRate());
			e->SlotPlaylist.setupMixer(e->ChannelMixer, now);
			continue;
		}
		const std::vector<uint32> ids = playListAnimations(*e);
		if (ids.empty())
		{
			// An instance of a group stands where its group puts it.
			auto* mesh = e->TransformShape && e->MustDelete
			                 ? dynamic_cast<VX3D::CMeshBase*>(static_cast<VX3D::IShape*>(e->TransformShape->Shape))
			                 : nullptr;
			if (mesh)
			{
				e->TransformShape->setPos(mesh->getDefaultPos()->getDefaultValue());
				e->TransformShape->setRotQuat(mesh->getDefaultRotQuat()->getDefaultValue());
				e->TransformShape->setScale(mesh->getDefaultScale()->getDefaultValue());
			}
			if (e->Camera)
			{
				// With nothing to play, the camera goes back to its default position and target. A
				// default track that is missing or of another type leaves that value as it is.
				auto* pos = dynamic_cast<VX3D::CTrackDefaultVector*>(
				    e->Camera->getDefaultTrack(VX3D::ITransformable::PosValueId));
				auto* target =
				    dynamic_cast<VX3D::CTrackDefaultVector*>(e->Camera->getDefaultTrack(VX3D::CCamera::TargetValue));
				if (pos)
					e->Camera->setPos(pos->getDefaultValue());
				if (target)
					e->Camera->setTargetPos(target->getDefaultValue());
			}
			continue;
		}
		const size_t k = ids.size();
		CMatrix m;
		m.identity();
		VX3D::CAnimation* a = e->AnimationSet.getAnimation(ids[0]);
		VX3D::ITrack* p = trackOf(a, "pos");
		VX3D::ITrack* r = trackOf(a, "rotquat");
		const bool hasRoot = p || r;
		float acc = 0.f, end = a->getEndTime() - a->getBeginTime();
		size_t i = 0;
		// Finds the animation playing at t; acc is its start in the list and end its finish. With
		// lengths of 2 s and 3 s and t = 2.5, one pass gives i = 1, acc = 2 and end = 5, so the
		// second plays 0.5 s in. At exactly t = 2 the second is already current, because the test
		// is <=.
		while (end <= t)
		{
			++i;
			// Past the list's end, a is still the last animation and acc its start. Its root is
			// taken at its end time, with no chaining as nothing follows.
			if (i == k)
			{
				accumulateRootMotion(m, a, 0.f, a->getEndTime(), p, r, nullptr, nullptr, false);
				break;
			}
			VX3D::CAnimation* b = e->AnimationSet.getAnimation(ids[i]);
			VX3D::ITrack* p2 = trackOf(b, "pos");
			VX3D::ITrack* r2 = trackOf(b, "rotquat");
			accumulateRootMotion(m, a, b->getBeginTime(), a->getEndTime(), p, r, p2, r2, true);
			a = b;
			p = p2;
			r = r2;
			acc = end;
			end = acc + (a->getEndTime() - a->getBeginTime());
		}
		// The slot plays from the animation's first key on at the list's time where it starts (the
		// play list adds the begin time itself); past the list the last one is held at its end.
		if (i < k)
			accumulateRootMotion(m, a, 0.f, a->getBeginTime() + t - acc, p, r, nullptr, nullptr, false);
		// After the loop has run off the end, i equals k, so the index is held to the last
		// animation.
		const uint32 id = ids[std::min(i, k - 1)];
		e->SlotPlaylist.setTimeOrigin(0, double(acc));
		e->SlotPlaylist.setWrapMode(0, VX3D::CAnimationPlaylist::Clamp);
		// Both weights are 1, so the slot plays at full strength without a blend.
		e->SlotPlaylist.setStartWeight(0, 1.f, 0.);
		e->SlotPlaylist.setEndWeight(0, 1.f, 1.);
		e->SlotPlaylist.setAnimation(0, id);
		e->SlotPlaylist.setupMixer(e->ChannelMixer, now);
		if (!hasRoot)
			continue;
		// The mixer's root channels are off in this mode, so the accumulated placement has to be
		// written to the shape and camera by hand. Skeletons have their position, not their
		// rotation, scaled by _CharacterScalePos.
		CVector pos = m.getPos();
		if (dynamic_cast<VX3D::CSkeletonModel*>(e->TransformShape))
			pos *= _CharacterScalePos;
		CQuat rotation;
		m.getRot(rotation);
		if (e->TransformShape)
		{
			e->TransformShape->setPos(pos);
			e->TransformShape->setRotQuat(rotation);
		}
		if (e->Camera)
		{
			e->Camera->setPos(pos);
			e->Camera->setRotQuat(rotation);
		}
	}
}

std::vector<CSoundTrackStep> CModelInspector::soundTrackSteps(CInstanceEntry& entry, float lastTime, float currentTime,
                                                              bool currentIncluded)
{
	std::vector<CSoundTrackStep> steps;
	float start = 0.f;
	for (const std::string& name : entry.Saved.PlayList)
	{
		const uint32 id = entry.AnimationSet.getAnimationIdByName(name);
		// An unknown name adds no time, which keeps the starts in line with those
		// setupInstancesAnimation gets from the filtered list.
		if (id == VX3D::CAnimationSet::NotFound)
			continue;
		VX3D::CAnimation* a = entry.AnimationSet.getAnimation(id);
		const float end = start + (a->getEndTime() - a->getBeginTime());
		// Each animation the span meets plays its part of it, so that the markers at the end of
		// one still play when the frame is already in the next one (or past the list's end).
		if (start < currentTime && lastTime <= end)
			steps.push_back({name, lastTime - start, currentTime - start, currentIncluded});
		start = end;
	}
	return steps;
}

void CModelInspector::evalSoundTrack(float lastTime, float currentTime, bool currentIncluded)
{
	// One context for the process: the first four arguments come from the sound-animation window.
	static VXSOUND::CSoundContext context;
	for (CInstanceEntry* e : _Instances)
	{
		const std::vector<CSoundTrackStep> steps = soundTrackSteps(*e, lastTime, currentTime, currentIncluded);
		for (const CSoundTrackStep& step : steps)
		{
			for (int i = 0; i < 4; ++i)
			{
				// The zeroed buffer makes an argument 0 when there is no window to read; atoi also
				// gives 0 for text that does not begin with a number.
				char text[1025] = {};
				HWND edit =
				    _SoundAnimDlg && _SoundAnimDlg->m_hWnd ? ::GetDlgItem(_SoundAnimDlg->m_hWnd, 1358 + i) : nullptr;
				vxassertmsg(edit || !_SoundAnimDlg, ("edit"));
				if (edit)
					::GetWindowTextA(edit, text, sizeof(text));
				context.ArgValues[i] = sint32(std::atoi(text));
			}
			context.SourcePos = CVector(0, 0, 0);
			// The sign is tested before the cast to unsigned.
			if (SoundSourceIndex >= 0 && uint32(SoundSourceIndex) < _Instances.size() &&
			    _Instances[size_t(SoundSourceIndex)]->TransformShape)
			{
				VX3D::CTransformShape* model = _Instances[size_t(SoundSourceIndex)]->TransformShape;
				// The matrix is brought up to date before it is read, since
				// setupInstancesAnimation moves the shape through its position and rotation.
				model->updateMatrix();
				context.SourcePos = model->getMatrix().getPos();
			}
			// The markers play over [From, To): just past To takes those at To.
			CSoundSystem::playSoundAnimation(
			    step.Name, step.From,
			    step.ToIncluded ? std::nextafter(step.To, std::numeric_limits<float>::infinity()) : step.To, context);
		}
	}
}

void CModelInspector::playSoundTrack()
{
	// The empty span yields no steps, as no animation starts before time 0.
	if (!_AnimationDlg)
		return evalSoundTrack(0.f, 0.f);
	// A shot's clock steps by itself; the window's may have wrapped or stopped at the end.
	if (isShot())
		return evalSoundTrack(_AnimationDlg->getPreviousTime(), _AnimationDlg->getCurrentTime());
	// When the clock wraps, the played time is more than one span, and each is evaluated with its
	// own rule for including its end.
	for (const CAnimationDlg::CTimeSpan& span : _AnimationDlg->getPlayedSpans())
		evalSoundTrack(span.From, span.To, span.ToIncluded);
}

void CModelInspector::refreshSoundAnimWindow()
{
	if (_SoundAnimDlg)
		_SoundAnimDlg->refresh();
}

void CModelInspector::refreshAnimationWindows()
{
	if (_AnimationSetDlg)
		_AnimationSetDlg->refresh(true);
	if (_SlotDlg)
		_SlotDlg->refresh();
	if (_SoundAnimDlg)
		_SoundAnimDlg->refresh();
}

void CModelInspector::resetAnimation(uint32 entryIndex)
{
	CInstanceEntry* entry = getInstance(entryIndex);
	if (!entry)
		return;
	// The mixer lets go of the animations before they are freed, and is bound to the empty set.
	entry->ChannelMixer.emptyAllSlots();
	entry->AnimationSet.reset();
	// This rebinds the mixers of all entries, not just the one being reset.
	reinitChannels();
	for (CSlotSetup& slot : entry->Saved.SlotSetups)
		slot.AnimationName.clear();
	entry->Saved.PlayList.clear();
	entry->Saved.AnimationFileNames.clear();
	entry->Saved.SkeletonWeightFileNames.clear();
	// The windows are refreshed last, once the slots and saved lists they show are cleared.
	refreshAnimationWindows();
}

// Rebuilds the link between mixers and what they animate: clear the channels, bind the set,
// register the shape and camera, then switch the root channels. Call it after an animation set
// changes.
void CModelInspector::reinitChannels()
{
	for (CInstanceEntry* e : _Instances)
	{
		e->ChannelMixer.clearChannels();
		e->ChannelMixer.setAnimationSet(&e->AnimationSet);
		auto* mbi = dynamic_cast<VX3D::CMeshBaseInstance*>(e->TransformShape);
		auto* mesh = mbi ? dynamic_cast<VX3D::CMeshBase*>(static_cast<VX3D::IShape*>(mbi->Shape)) : nullptr;
		// The scene animates the shapes marked for automatic animation.
		if (mesh && mesh->getAutoAnim())
			continue;
		if (e->TransformShape)
			e->TransformShape->registerToChannelMixer(&e->ChannelMixer, "");
		if (e->Camera)
			e->Camera->registerToChannelMixer(&e->ChannelMixer, "");
	}
	enableRootChannels();
}

void CModelInspector::enableRootChannels()
{
	// Reads the window's controls into its members first, so that UseMixer reflects the choice on
	// screen.
	if (_AnimationSetDlg && _AnimationSetDlg->m_hWnd)
		_AnimationSetDlg->UpdateData(TRUE);
	// Root channels run in mixer mode alone. In play-list mode the mixer would otherwise compete
	// with the placement written by setupInstancesAnimation.
	const bool mixerMode = _AnimationSetDlg && _AnimationSetDlg->UseMixer == 1;
	for (CInstanceEntry* e : _Instances)
		for (const char* name : RootChannels)
		{
			const uint32 id = e->AnimationSet.getChannelIdByName(name);
			if (id != VX3D::CAnimationSet::NotFound)
				e->ChannelMixer.setChannelEnabled(id, mixerMode);
		}
}

void CModelInspector::enableFXs(bool start)
{
	auto apply = [start](VX3D::CTransformShape* model)
	{
		// The cast gives null for an entry without a shape as well as for other kinds of model, so
		// both are passed over.
		if (auto* trail = dynamic_cast<VX3D::CSegRemanence*>(model))
		{
			if (start)
				trail->start();
			else
				trail->stop();
		}
	};
	for (CInstanceEntry* e : _Instances)
		apply(e->TransformShape);
	for (VX3D::CInstanceGroup* group : _InstanceGroups)
		for (uint32 i = 0; i < group->getNumInstance(); ++i)
			apply(group->getInstanceModel(i));
}

void CModelInspector::addAnimation(VX3D::CAnimation* animation, const char* name, uint32 instance)
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	// A null name becomes an empty one. The saved file name is made from the name, as the
	// animation comes from memory.
	const std::string animationName = name ? name : "";
	playAnimation(animation, animationName, animationName + ".anim", instance);
}

void CModelInspector::addAnimationFile(VX3D::CAnimation* animation, const std::string& fileName, uint32 instance)
{
	playAnimation(animation, CFile::getFilenameWithoutExtension(fileName), fileName, instance);
}

// Takes ownership of the animation, freeing it if the instance is out of range. Otherwise it goes
// into the set before slot 0 refers to it by name.
void CModelInspector::playAnimation(VX3D::CAnimation* animation, const std::string& animationName,
                                    const std::string& fileName, uint32 instance)
{
	if (instance >= _Instances.size() || !animation)
	{
		delete animation;
		return;
	}
	_SelectedInstance = sint32(instance);
	addInstanceAnimation(animation, fileName.c_str(), animationName.c_str(), instance);
	if (_AnimationSetDlg)
		_AnimationSetDlg->setMode(1);
	CSlotSetup* slots = _Instances[instance]->Saved.SlotSetups;
	const float rate = getFrameRate();
	slots[0].AnimationName = animationName;
	slots[0].SkeletonWeightName.clear();
	slots[0].Offset = 0;
	// Seconds become whole frames, rounded down for positive times: at 30 frames per second, an
	// end of 1.99 s gives 59.
	slots[0].StartBlendTime = sint32(animation->getBeginTime() * rate);
	slots[0].EndBlendTime = sint32(animation->getEndTime() * rate);
	slots[0].StartWeight = 1.f;
	slots[0].EndWeight = 1.f;
	slots[0].Enable = true;
	for (uint32 s = 1; s < VX3D::CChannelMixer::NumAnimationSlot; ++s)
		slots[s].Enable = false;
	refreshAnimationWindows();
	// The range widens to hold the whole of what the slot plays, as the slot's Set anim makes it, so
	// that a take longer than the range is played and reached to its end.
	if (_SlotDlg)
	{
		_SlotDlg->Slots[0].extendFrameRange();
		_SlotDlg->Slots[0].updateScrollBar();
	}
	// addInstanceAnimation rebuilds the set but does not touch the mixer's channels, so they are
	// registered again here.
	reinitChannels();
}

// Owns the animation from the call on, and deletes it when there is no such entry. The set is
// built after the addition so that the build covers it.
void CModelInspector::addInstanceAnimation(VX3D::CAnimation* animation, const char* fileName, const char* name,
                                           uint32 instance)
{
	CInstanceEntry* entry = getInstance(instance);
	if (!entry)
	{
		delete animation;
		return;
	}
	entry->AnimationSet.addAnimation(name, animation);
	entry->Saved.AnimationFileNames.push_back(fileName);
	entry->AnimationSet.build();
	if (CVYXU::Driver && CVYXU::ShapeBank)
		entry->AnimationSet.preloadSSShapes(*CVYXU::Driver, *CVYXU::ShapeBank);
	if (_SoundAnimDlg)
		_SoundAnimDlg->refresh();
}

void CModelInspector::loadAnimation(const char* fileName, uint32 instance)
{
	CIFile file;
	if (!file.open(fileName))
	{
		::MessageBoxA(_MainFrame ? _MainFrame->m_hWnd : nullptr, openForReadFailedText(fileName).c_str(), Title,
		              MB_OK | MB_ICONWARNING);
		return;
	}
	// The unique_ptr frees the animation if reading throws; release then passes it to
	// addInstanceAnimation, which also handles a bad index.
	auto animation = std::make_unique<VX3D::CAnimation>();
	animation->serial(file);
	addInstanceAnimation(animation.release(), fileName, CFile::getFilenameWithoutExtension(fileName).c_str(), instance);
}

void CModelInspector::loadSWT(const char* fileName, uint32 instance)
{
	CInstanceEntry* entry = getInstance(instance);
	// Checked before reading, as nothing is loaded for a missing entry.
	if (!entry)
		return;
	CIFile file;
	if (!file.open(fileName))
	{
		::MessageBoxA(_MainFrame ? _MainFrame->m_hWnd : nullptr, openForReadFailedText(fileName).c_str(), Title,
		              MB_OK | MB_ICONWARNING);
		return;
	}
	auto weight = std::make_unique<VX3D::CSkeletonWeight>();
	weight->serial(file);
	entry->AnimationSet.addSkeletonWeight(CFile::getFilenameWithoutExtension(fileName).c_str(), weight.release());
	entry->Saved.SkeletonWeightFileNames.push_back(fileName);
}

bool CModelInspector::isSkeletonPresent() const
{
	for (CInstanceEntry* e : _Instances)
		if (dynamic_cast<VX3D::CSkeletonModel*>(e->TransformShape))
			return true;
	return false;
}

// Offers the bones of the first skeleton found; later ones are not considered. On cancel, or with
// no skeleton, it returns false and leaves the outputs unchanged. The two name pointers may be
// null.
bool CModelInspector::chooseBone(const std::string& title, VX3D::CSkeletonModel*& skeleton, uint32& bone,
                                 std::string* skeletonShapeName, std::string* boneName)
{
	AFX_MANAGE_STATE(AfxGetStaticModuleState());
	for (CInstanceEntry* e : _Instances)
	{
		auto* model = dynamic_cast<VX3D::CSkeletonModel*>(e->TransformShape);
		if (!model)
			continue;
		std::vector<std::string> names;
		// Names are added in bone order, so the dialog's selection is the bone index.
		for (const VX3D::CBone& b : model->Bones)
			names.push_back(b.getBoneName());
		CSelectString dialog(names, title, _MainFrame, false);
		if (dialog.DoModal() != IDOK || dialog.Selection < 0 || size_t(dialog.Selection) >= names.size())
			return false;
		bone = uint32(dialog.Selection);
		skeleton = model;
		if (skeletonShapeName)
			*skeletonShapeName = e->Saved.ShapeFilename;
		if (boneName)
			*boneName = names[bone];
		return true;
	}
	return false;
}

} // namespace VXMI
