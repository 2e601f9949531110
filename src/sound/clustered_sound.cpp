/*
 * Works out which clusters the listener can hear and keeps one looping source per sound group,
 * placed towards the nearest audible cluster of that group. init() loads the table from group to
 * sound and stores the limits. update() asks the scene for the clusters at the listener, lets
 * soundTraverse() fill _AudibleClusters through portals, children and fathers, and then matches
 * _Sources to the result. The traversal runs in rounds: accepted steps wait in _NextTraversalStep
 * and are walked in the next round. update() finally hands the environment of the first listener
 * cluster to the mixer when it has changed.
 */
#include "vyx/sound/clustered_sound.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <set>

#include "vyx/3d/cluster.h"
#include "vyx/3d/clip_trav.h"
#include "vyx/3d/portal.h"
#include "vyx/3d/scene.h"
#include "vyx/dorvain/load_form.h"
#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/stream.h"
#include "vyx/sound/audio_mixer_user.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/u_source.h"

using namespace VXMISC;
using VX3D::CCluster;
using VX3D::CPortal;

namespace VXSOUND
{

uint32 CSoundGroupSerializer::packedSheetVersion = 1;
std::map<std::string, CSoundGroupSerializer> CClusteredSound::SoundGroupSheets;

// Appends one pair of group id and sound sheet per readable entry of .Items. A form without that
// array adds nothing. Group names go through the global string mapper so that they can be looked
// up by a cluster's SoundGroupId.
void CSoundGroupSerializer::readDorvain(CSmartPtr<VXDORVAIN::UForm>& form, const std::string& name)
{
	VXDORVAIN::UFormElm* items = nullptr;
	if (!form->getRootNode().getNodeByName(&items, ".Items", nullptr, false, 0) || !items || !items->isArray())
		return;
	uint32 size = 0;
	items->getArraySize(size);
	for (uint32 i = 0; i < size; ++i)
	{
		VXDORVAIN::UFormElm* item = nullptr;
		if (!items->getArrayNode(&item, i) || !item)
			continue;
		std::string group, sound;
		item->getValueByName(group, ".SoundGroup");
		item->getValueByName(sound, ".Sound");
		_SoundGroupAssoc.emplace_back(CStringIdMapper::getGlobalMapper().map(group),
		                              CSound::soundSheetOf(name, "Items", sound));
	}
}

void CSoundGroupSerializer::serial(IStream& s)
{
	uint32 n = uint32(_SoundGroupAssoc.size());
	s.serial(n);
	if (s.isReading())
	{
		// A pair takes at least two length words.
		if (s.getStreamSize() != 0 && uint64(n) * 8 > uint64(s.getStreamSize()))
			throw EInvalidDataStream(s, "Invalid data format");
		// Gives the list its size first, because the loop below serves both directions and fills
		// or writes the pairs in place.
		_SoundGroupAssoc.assign(n, {nullptr, CSheetId::Unknown});
	}
	for (auto& pair : _SoundGroupAssoc)
	{
		CStringIdMapper::getGlobalMapper().serial(s, pair.first);
		pair.second.serialString(s, "sound");
	}
}

namespace
{

bool hasSoundGroup(const CCluster* c)
{
	// Text ids are pointers to strings, so both null and an empty string mean that the cluster has
	// no group.
	return c->SoundGroupId && !c->SoundGroupId->empty();
}

// Clamps each axis on its own. For a box from 0 to 10 on all axes, (12, 5, -3) gives (10, 5, 0); a
// point inside comes back unchanged, at distance 0.
CVector nearestInBox(const CAABBox& box, const CVector& p)
{
	const CVector lo = box.getMin(), hi = box.getMax();
	return CVector(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z));
}

// The result can be null when the portal has no cluster on that side, so soundTraverse() tests it.
CCluster* otherSide(const CPortal* portal, const CCluster* cluster)
{
	CCluster* a = portal->getCluster(0);
	return a == cluster ? portal->getCluster(1) : a;
}

// Warns once per cluster name of each memory.
void reportSmallPortal(std::set<std::string>& reported, const CCluster* cluster, const CPortal* portal)
{
	// The sets passed in are static in soundTraverse() and so shared by all instances; one lock
	// covers them all.
	static std::mutex lock;
	std::lock_guard<std::mutex> guard(lock);
	if (reported.insert(cluster->ClusterName).second)
		vxwarning("Cluster [%s] contains a portal [%s] with less than 3 vertex !", cluster->ClusterName.c_str(),
		          portal->getName().empty() ? "no name" : portal->getName().c_str());
}

} // namespace

void CClusteredSound::init(VX3D::CScene* scene, float portalInterpolate, float maxEarDistance, float minGain)
{
	if (CAudioMixerUser::isInitialized())
	{
		CAudioMixerUser* mixer = CAudioMixerUser::instance();
		SoundGroupSheets.clear();
		::loadForm("sound_group", mixer->getPackedSheetPath() + "sound_groups.packed_sheets", SoundGroupSheets,
		           mixer->getPackedSheetUpdate(), false);
		// emplace() keeps an existing entry, so when two sheets name the same group the sheet that
		// sorts first by name wins.
		for (const auto& sheet : SoundGroupSheets)
			for (const auto& pair : sheet.second._SoundGroupAssoc)
				_SoundGroupToSound.emplace(pair.first, pair.second);
	}
	_Scene = scene;
	_PortalInterpolate = portalInterpolate;
	_MaxEarDistance = maxEarDistance;
	_MinGain = minGain;
	_RootCluster = scene ? scene->getRootCluster() : nullptr;
}

const SAudibleClusterStatus* CClusteredSound::getAudibleClusterStatus(CCluster* cluster) const
{
	// The pointer leads into _AudibleClusters and is good until the next update(), which clears
	// that map.
	auto found = _AudibleClusters.find(cluster);
	return found == _AudibleClusters.end() ? nullptr : &found->second;
}

USource* CClusteredSound::getGroupSource(TTextId soundGroup) const
{
	// The map keeps ownership: update() deletes the source once no audible cluster has its group.
	auto found = _Sources.find(soundGroup);
	return found == _Sources.end() ? nullptr : found->second.first;
}

CSheetId CClusteredSound::getSoundGroupSound(TTextId soundGroup) const
{
	auto found = _SoundGroupToSound.find(soundGroup);
	return found == _SoundGroupToSound.end() ? CSheetId::Unknown : found->second;
}

void CClusteredSound::update(const CVector& listenerPos, const CVector& /* front */, const CVector& /* up */)
{
	HTIMER_SCOPE("VXSOUND_ClusteredSoundUpdate");
	if (!_Scene)
	{
		static std::atomic<bool> reported{false};
		if (!reported.exchange(true))
			vxinfo("CClusteredSound::update : no scene specified !");
		return;
	}
	std::vector<CCluster*> clusters;
	_Scene->getClipTrav().fullSearch(clusters, listenerPos);
	_AudibleClusters.clear();
	SSoundTraverseContext start;
	start.Position = listenerPos;
	soundTraverse(clusters, start);

	// Distances of the previous update must not compete with new ones. At FLT_MAX, the first
	// audible cluster of a group takes over the old source, and after that a cluster has to be at
	// least as near.
	for (auto& source : _Sources)
		source.second.second = FLT_MAX;
	CAudioMixerUser* mixer = CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance() : nullptr;
	// Sources still needed move from _Sources to this map. What remains in _Sources after the loop
	// belongs to groups that fell silent and is deleted.
	std::unordered_map<TTextId, std::pair<USource*, float>> kept;
	// Puts the source at the path distance along the direction the sound arrives from, not at the
	// cluster itself. With the listener at the origin, direction (1, 0, 0) and distance 30 give
	// (30, 0, 2).
	auto place = [&](USource* source, const SAudibleClusterStatus& s)
	{ source->setPos(listenerPos + s.Direction * s.Dist + CVector(0, 0, 2.f)); };
	for (const auto& audible : _AudibleClusters)
	{
		CCluster* cluster = audible.first;
		const SAudibleClusterStatus& s = audible.second;
		if (!hasSoundGroup(cluster))
			continue;
		const TTextId group = cluster->SoundGroupId;
		auto held = kept.find(group);
		if (held == kept.end())
		{
			auto previous = _Sources.find(group);
			if (previous != _Sources.end())
			{
				held = kept.emplace(group, previous->second).first;
				_Sources.erase(previous);
			}
		}
		if (held != kept.end())
		{
			if (s.Dist <= held->second.second)
			{
				held->second.second = s.Dist;
				place(held->second.first, s);
				// The fourth power keeps the gain nearly flat close by and drops it near the
				// hearing limit: a DistFactor of 0.5 leaves 0.9375 of the gain, 0.9 leaves about
				// 0.34.
				held->second.first->setRelativeGain(s.DistFactor < 1.f ? s.Gain * (1.f - std::pow(s.DistFactor, 4.f))
				                                                       : s.Gain);
			}
			continue;
		}
		auto sound = _SoundGroupToSound.find(group);
		// Without a mixer the audible clusters are still computed, but no source can be made.
		if (sound == _SoundGroupToSound.end() || !mixer)
			continue;
		if (USource* source = mixer->createSource(sound->second, false, nullptr, nullptr, cluster, nullptr, nullptr))
		{
			place(source, s);
			source->setRelativeGain(s.DistFactor < 1.f ? s.Gain * (1.f - s.DistFactor * s.DistFactor) : s.Gain);
			source->setLooping(true);
			// Recorded at once, so that another cluster of this group later in the loop competes
			// for this source instead of creating a second one.
			kept.emplace(group, std::make_pair(source, s.Dist));
		}
	}
	for (auto& previous : _Sources)
		delete previous.second.first;
	// Must come after the deletion above: the swap leaves the deleted pointers in kept, which is
	// not read again.
	_Sources.swap(kept);
	// Sources start here, after position and gain are set, so none is heard from a wrong place
	// first.
	for (auto& source : _Sources)
		if (!source.second.first->isPlaying())
			source.second.first->play();

	if (mixer && mixer->useEnvironmentEffects() && !clusters.empty() && clusters.front())
	{
		HTIMER_SCOPE("VXSOUND_ClusteredSound_updateEnvFx");
		CCluster* first = clusters.front();
		const TTextId fx = first->EnvironmentFxId;
		float size = 100.f;
		if (first != _RootCluster)
		{
			const CVector half = first->WorldBox.getHalfSize();
			// The size is the shortest full side of the box, held between 1 and 100: half sizes of
			// 20, 15 and 4 give 8. The root cluster keeps 100.
			size = std::clamp(2.f * std::min({half.x, half.y, half.z}), 1.f, 100.f);
		}
		// The mixer is called only when the effect or the size differs from the last one applied.
		if (fx != _LastEnv || size != _LastEnvSize)
		{
			vxdebug("AM: CClusteredSound => setEnvironment %s %f", fx ? fx->c_str() : "", double(size));
			mixer->applyEnvironment(fx, size);
			_LastEnv = fx;
			_LastEnvSize = size;
		}
	}
}

// Returns true when the cluster is new or is now reached by a strictly shorter path. The traversal
// goes on only after true, so a ring of portals ends by itself: coming back around is not shorter.
// Distance must be below _MaxEarDistance, which the callers check before a step that adds
// distance.
bool CClusteredSound::addAudibleCluster(CCluster* cluster, const SAudibleClusterStatus& status)
{
	vxassertmsg(status.Dist < _MaxEarDistance, ("soundStatus.Dist < _MaxEarDistance"));
	vxassertmsg(status.Direction.norm() <= 1.01f, ("soundStatus.Direction.norm() <= 1.01f"));
	auto found = _AudibleClusters.find(cluster);
	if (found == _AudibleClusters.end())
	{
		_AudibleClusters.emplace(cluster, status);
		return true;
	}
	if (found->second.Dist > status.Dist)
	{
		found->second = status;
		return true;
	}
	return false;
}

// Blends the direction to the target with the one heard through earlier portals, and updates
// previousDirection and alpha for the next step. With _PortalInterpolate 20, a first step at
// distance 5 gives the plain direction and alpha 0.25. A step at 10 after one portal has k 0.5, so
// the new direction weighs 0.5 * 0.75 = 0.375 against 0.25 for the old. Once alpha is 1 the old
// direction has full weight and later portals no longer turn it.
CVector CClusteredSound::interpolateSourceDirection(const SSoundTraverseContext& context, float distance,
                                                    const CVector& target, const CVector& listenerSide,
                                                    CVector& previousDirection, float& alpha) const
{
	const CVector t = (target - listenerSide).normed();
	CVector direction;
	if (_PortalInterpolate < distance || alpha >= 1.f)
	{
		direction = context.PortalCount == 0 ? t : (t * (1.f - alpha) + previousDirection * alpha).normed();
		alpha = 1.f;
	}
	else
	{
		const float k = distance / _PortalInterpolate;
		if (context.PortalCount == 0)
		{
			alpha = k;
			direction = t;
		}
		else
		{
			const float next = k * (1.f - alpha);
			direction = (t * next + previousDirection * alpha).normed();
			alpha = next;
		}
	}
	previousDirection = direction;
	vxassertmsg(direction.norm() <= 1.01f, ("direction.norm() <= 1.01f"));
	return direction;
}

// Finds the point of a portal where the sound passes: the projection on its plane if that lies
// inside, else a point on an edge, else the nearest vertex. The polygon needs at least three
// points, which the caller checks, and the edge test expects it to be flat and convex.
CVector CClusteredSound::nearestPortalPoint(const std::vector<CVector>& poly, const CVector& pos)
{
	const CVector n = ((poly[1] - poly[0]) ^ (poly[2] - poly[0])).normed();
	const CVector projection = pos - n * ((pos - poly[0]) * n);
	CVector nearest = poly[0];
	float nearestDist = (poly[0] - pos).norm();
	bool outside = false;
	for (size_t i = 0; i < poly.size(); ++i)
	{
		const CVector& a = poly[i];
		const CVector& b = poly[(i + 1) % poly.size()];
		const float d = (a - pos).norm();
		if (d < nearestDist)
		{
			nearestDist = d;
			nearest = a;
		}
		// n follows the winding of the polygon, so a negative value means outside this edge for
		// either winding.
		if (n * ((b - a) ^ (projection - a)) < 0.f)
		{
			outside = true;
			const float length = (b - a).norm();
			if (length <= 0.f)
				continue;
			const CVector edge = (b - a) * (1.f / length);
			const float t = edge * (projection - a);
			// The foot of the perpendicular counts only within the edge. On an edge from (0, 0, 0)
			// to (10, 0, 0), a projection at (4, -3, 0) gives (4, 0, 0).
			if (t >= 0.f && t <= length)
				return a + edge * t;
		}
	}
	if (!outside && (projection - pos).norm() < nearestDist)
		return projection;
	return nearest;
}

// Keeps one context per cluster, the one with the smallest Dist, so a round walks a cluster at
// most once.
void CClusteredSound::queue(CCluster* cluster, const SSoundTraverseContext& context)
{
	auto found = _NextTraversalStep.find(cluster);
	if (found == _NextTraversalStep.end())
		_NextTraversalStep.emplace(cluster, context);
	else if (context.Dist < found->second.Dist)
		found->second = context;
}

void CClusteredSound::soundTraverse(const std::vector<CCluster*>& listenerClusters, const SSoundTraverseContext& start)
{
	HTIMER_SCOPE("VXSOUND_soundTraverse");
	static std::set<std::string> reportedListener, reportedWalk;
	_AudioPath.clear();
	_NextTraversalStep.clear();
	const CVector L = start.Position;
	std::vector<std::pair<CCluster*, SSoundTraverseContext>> stack;

	for (CCluster* c : listenerClusters)
	{
		if (!c)
			continue;
		bool rejected = false;
		for (const CPortal* portal : c->Portals)
		{
			const std::vector<CVector>& poly = portal->getWorldPolygon();
			if (poly.size() < 3)
			{
				reportSmallPortal(reportedListener, c, portal);
				rejected = true;
				break;
			}
			const CVector n = (poly[0] - poly[1]) ^ (poly[2] - poly[1]);
			// Only the signs of the two products are compared, so the length and the facing of n
			// do not matter. A cluster is dropped when the listener lies beyond one of its portals
			// and the cluster on that other side is a listener cluster too.
			const float listenerSide = (L - poly[0]) * n;
			const float centreSide = (c->WorldBox.getCenter() - poly[0]) * n;
			if (((listenerSide > 0.f && centreSide < 0.f) || (listenerSide < 0.f && centreSide > 0.f)) &&
			    std::find(listenerClusters.begin(), listenerClusters.end(), otherSide(portal, c)) !=
			        listenerClusters.end())
			{
				rejected = true;
				break;
			}
		}
		if (rejected)
			continue;
		stack.emplace_back(c, start);
		SAudibleClusterStatus status;
		status.Position = L;
		_AudibleClusters[c] = status;
	}

	// Each pass moves the pending steps to the stack and walks them; the search ends when a pass
	// leaves nothing pending.
	for (;;)
	{
		for (const auto& pending : _NextTraversalStep)
			stack.push_back(pending);
		_NextTraversalStep.clear();
		if (stack.empty())
			break;
		while (!stack.empty())
		{
			CCluster* const C = stack.back().first;
			// Copied, not referenced, because pop_back() destroys the element while the steps
			// below still use it.
			const SSoundTraverseContext X = stack.back().second;
			stack.pop_back();

			// The status of a step to T, and the context it leaves with (null when not accepted).
			auto step = [&](CCluster* target, const CVector& T, float dist, float gain, float interpolation,
			                SSoundTraverseContext& next)
			{
				SAudibleClusterStatus s;
				s.Gain = gain;
				s.Dist = dist;
				s.DistFactor = dist / _MaxEarDistance;
				// next starts as a copy and takes the changes to direction and alpha, so X stays
				// untouched and all steps out of C begin from the same state.
				next = X;
				s.Direction =
				    interpolateSourceDirection(X, interpolation, T, X.Position, next.PreviousDirection, next.Alpha);
				s.Position = T + s.Direction * dist;
				s.PosAlpha = _PortalInterpolate > 0.f ? std::min(dist / _PortalInterpolate, 1.f) : 1.f;
				if (!addAudibleCluster(target, s))
					return false;
				next.Direction = s.Direction;
				// Keeps the next round from stepping straight back into C.
				next.FromCluster = C;
				next.PortalDirection = (T - X.Position).normed();
				return true;
			};

			for (const CPortal* portal : C->Portals)
			{
				CCluster* O = otherSide(portal, C);
				vxassertmsg(O != C, ("otherCluster != cluster"));
				if (!O || O == C || O == X.FromCluster)
					continue;
				const std::vector<CVector>& poly = portal->getWorldPolygon();
				if (poly.size() < 3)
				{
					reportSmallPortal(reportedWalk, C, portal);
					continue;
				}
				// Length of the cross product of two sides at one corner, which is the full area
				// of a rectangle. A 20 by 18 opening gives 360 and counts as large; a 10 by 10 one
				// gives 100.
				const float area = ((poly[2] - poly[1]) ^ (poly[0] - poly[1])).norm();
				SSoundTraverseContext next;
				if (area > 340.f)
				{
					const CVector T = nearestInBox(O->WorldBox, X.Position);
					const float d = (T - X.Position).norm();
					if (X.Dist + d >= _MaxEarDistance)
						continue;
					const float dist = X.Dist + d;
					if (step(O, T, dist, X.Gain, dist + X.Dist, next))
					{
						_AudioPath.emplace_back(X.Position, T);
						// A large portal is treated as open space: next keeps the Position, Dist,
						// Gain and PortalCount of X, so later distances are still measured in a
						// straight line from the same point.
						queue(O, next);
					}
				}
				else
				{
					const CVector T = nearestPortalPoint(poly, X.Position);
					const float d = (T - X.Position).norm();
					if (X.Dist + d >= _MaxEarDistance)
						continue;
					const CVector u = (T - X.Position).normed();
					float gain = X.Gain;
					// The first small portal costs no gain, as there is no earlier portal to turn
					// away from.
					if (X.PortalCount >= 1)
					{
						const CVector& q = X.PortalDirection;
						const float turn = (u ^ q).norm() * 2000.f;
						// Grows with the turn between the previous portal direction and this one:
						// 0 straight on, 2000 at a right angle, 4000 straight back. The gain is
						// then multiplied by 1, about 0.56 and about 0.32.
						float obstruction = u * q < 0.f ? 4000.f - turn : turn;
						// Close to the listener the loss fades in, so a path of length 1 gets half
						// of it.
						if (X.Dist < 2.f)
							obstruction *= X.Dist / 2.f;
						gain = X.Gain * float(std::pow(10.0, -obstruction / 8000.0));
					}
					const float dist = X.Dist + d;
					if (step(O, T, dist, gain, dist + X.Dist, next))
					{
						_AudioPath.emplace_back(X.Position, T);
						// From here on distances are measured from the portal point, so Position
						// and Dist have to change together.
						next.Position = T;
						next.Gain = gain;
						next.Dist = dist;
						next.PortalCount = X.PortalCount + 1;
						next.PortalDirection = u;
						queue(O, next);
					}
				}
			}

			for (CCluster* K : C->ChildClusters)
			{
				// _MaxEarDistance - X.Dist is the reach left after the path so far: with a limit
				// of 100 and 60 used up, 40.
				if (!K || K == X.FromCluster || !K->HeardFromFather || !K->isIn(X.Position, _MaxEarDistance - X.Dist))
					continue;
				const CVector T = nearestInBox(K->WorldBox, X.Position);
				const float d = (T - X.Position).norm();
				if (X.Dist + d >= _MaxEarDistance)
					continue;
				const float dist = X.Dist + d;
				SSoundTraverseContext next;
				if (step(K, T, dist, X.Gain, dist + X.Dist, next))
				{
					_AudioPath.emplace_back(X.Position, T);
					queue(K, next);
				}
			}

			CCluster* F = C->FatherCluster;
			// Going up depends on the cluster's own HearsFather flag and on a gain still above
			// _MinGain, while going down asks the child's HeardFromFather.
			if (F && F != X.FromCluster && C->HearsFather && _MinGain < X.Gain)
			{
				const CVector T = F == _RootCluster ? X.Position : nearestInBox(F->WorldBox, X.Position);
				SSoundTraverseContext next;
				// This step adds no distance, so the father is accepted only if it is new or was
				// reached by a longer path. An entry already pending for it is left as it is.
				if (step(F, T, X.Dist, X.Gain, X.Dist, next) && !_NextTraversalStep.count(F))
					_NextTraversalStep.emplace(F, next);
			}
		}
	}
}

} // namespace VXSOUND
