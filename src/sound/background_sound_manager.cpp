/*
 * Plays ambient sounds, loads sample banks and switches environment effects according to where the
 * listener stands among flat zones, paths and points. load() fills the zone lists either from a
 * binary cache or from the region's primitive tree, which the load...FromPrimitives methods walk
 * and pass on to the add methods. While playing, updateBackgroundSound() does the work, called
 * from play() and whenever the listener position changes; a registration with the mixer is held
 * while filter fades run. Sources are created on first need, kept in their zone record, and
 * deleted on unload or when a cache replaces the zones.
 */
#include "vyx/sound/background_sound_manager.h"

#include <algorithm>
#include <map>

#include "vyx/3d/cluster.h"
#include "vyx/kest/primitive.h"
#include "vyx/kest/primitive_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/hierarchical_timer.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/path.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/time_vx.h"
#include "vyx/sound/background_source.h"
#include "vyx/sound/clustered_sound.h"
#include "vyx/sound/sample_bank_manager.h"
#include "vyx/sound/sound.h"
#include "vyx/sound/sound_bank.h"
#include "vyx/sound/source_common.h"

using namespace VXMISC;
using VXKEST::CPrimZone;
using VXKEST::IPrimitive;

namespace VXSOUND
{

namespace
{

// Raise this whenever the layout written by CZones::serial changes. load() then ignores older
// cache files and goes back to the primitives instead of misreading them.
const uint32 CacheVersion = 1;

// Null while no mixer is initialized, so callers test the result before using it.
CAudioMixerUser* mixer()
{
	return CAudioMixerUser::isInitialized() ? CAudioMixerUser::instance() : nullptr;
}

// An empty result means the node has no class, which loadAudioFromPrimitives uses to recognize a
// wrapper node.
std::string primitiveClass(const IPrimitive& p)
{
	std::string cls;
	if (!p.getPropertyByName("class", cls))
		cls.clear();
	return cls;
}

std::vector<CVector> primitivePoints(const IPrimitive& p)
{
	std::vector<CVector> points;
	const VXKEST::CPrimVertex* v = p.getPoints();
	for (uint32 i = 0; v && i < p.getPointCount(); ++i)
		points.push_back(v[i]);
	return points;
}

// The points' box in x and y, z 0.
void boxOf(const std::vector<CVector>& points, CVector& bmin, CVector& bmax)
{
	bmin = bmax = CVector();
	for (size_t i = 0; i < points.size(); ++i)
	{
		const CVector& p = points[i];
		// The first point seeds the box. Starting from the origin instead would stretch the box of
		// far-off points back to it.
		if (i == 0)
		{
			bmin = bmax = CVector(p.x, p.y, 0);
			continue;
		}
		bmin.x = std::min(bmin.x, p.x);
		bmin.y = std::min(bmin.y, p.y);
		bmax.x = std::max(bmax.x, p.x);
		bmax.y = std::max(bmax.y, p.y);
	}
}

// Height is ignored and the edges count as inside, so a box of zero width still accepts its own
// point.
bool inBox(const CVector& p, const CVector& bmin, const CVector& bmax)
{
	return p.x >= bmin.x && p.x <= bmax.x && p.y >= bmin.y && p.y <= bmax.y;
}

// Element by element, so that a damaged count runs out of data before it allocates much.
template <class T, class F> void serialVector(IStream& s, std::vector<T>& v, F each)
{
	uint32 n = uint32(v.size());
	s.serial(n);
	if (s.isReading())
	{
		v.clear();
		for (uint32 i = 0; i < n; ++i)
		{
			v.emplace_back();
			each(v.back());
		}
	}
	else
		for (T& e : v)
			each(e);
}

void serialVec(IStream& s, CVector& v)
{
	s.serial(v.x);
	s.serial(v.y);
	s.serial(v.z);
}

void serialPoints(IStream& s, std::vector<CVector>& points)
{
	serialVector(s, points, [&](CVector& v) { serialVec(s, v); });
}

// The records a cache holds: a copy of the manager's lists when writing, a staging area when
// reading.
struct CZones
{
	std::vector<CBackgroundSoundManager::SBankZone> Banks;
	std::vector<CBackgroundSoundManager::SBackgroundSoundData>
	    Layers[CBackgroundSoundManager::BackgroundSoundLayerCount];
	std::vector<CBackgroundSoundManager::SFxZone> FxZones;

	// One routine serves both directions, so the order of the calls here is the file layout.
	void serial(IStream& s)
	{
		serialVector(s, Banks,
		             [&](CBackgroundSoundManager::SBankZone& z)
		             {
			             serialVector(s, z.BankNames, [&](std::string& name) { s.serial(name); });
			             serialVec(s, z.BoxMin);
			             serialVec(s, z.BoxMax);
			             serialPoints(s, z.Points);
		             });
		for (auto& layer : Layers)
			serialVector(s, layer,
			             [&](CBackgroundSoundManager::SBackgroundSoundData& d)
			             {
				             d.SheetId.serialString(s, "sound");
				             serialVec(s, d.BoxMin);
				             serialVec(s, d.BoxMax);
				             s.serial(d.Area);
				             s.serial(d.MaxDistance);
				             s.serial(d.IsPath);
				             serialPoints(s, d.Points);
				             // Pointers can't be stored. The sound is looked up again from its
				             // sheet id, and the source stays null until an update needs it.
				             if (s.isReading())
				             {
					             CAudioMixerUser* m = mixer();
					             d.Sound = m && m->getSoundBank() ? m->getSoundBank()->getSound(d.SheetId) : nullptr;
					             d.Source = nullptr;
					             d.Active = false;
				             }
			             });
		serialVector(s, FxZones,
		             [&](CBackgroundSoundManager::SFxZone& z)
		             {
			             // FxName is a pointer handed out by the string mapper, so the text itself
			             // is stored and mapped again on reading.
			             std::string name = z.FxName ? *z.FxName : std::string();
			             s.serial(name);
			             if (s.isReading())
				             z.FxName = CStringIdMapper::getGlobalMapper().map(name);
			             serialPoints(s, z.Points);
			             serialVec(s, z.BoxMin);
			             serialVec(s, z.BoxMax);
		             });
	}
};

} // namespace

CBackgroundSoundManager::CBackgroundSoundManager()
{
	// A value of 1 belongs to a cleared background flag and 0 to a set one; fades move between the
	// two.
	std::fill(std::begin(_FilterValues), std::end(_FilterValues), 1.f);
}

CBackgroundSoundManager::~CBackgroundSoundManager()
{
	unload();
}

void CBackgroundSoundManager::registerForUpdates(bool on)
{
	if (on == _Registered)
		return;
	if (CAudioMixerUser* m = mixer())
	{
		if (on)
			m->registerUpdate(this);
		else
			m->unregisterUpdate(this);
		// Recorded only when a mixer took the call, so a request made without one isn't mistaken
		// for done and goes through on a later call.
		_Registered = on;
	}
}

// The stream's direction decides: writing copies the lists out, reading replaces them. Both begin
// with the version word, and a mismatch throws.
void CBackgroundSoundManager::serialCache(IStream& s)
{
	uint32 version = CacheVersion;
	s.serial(version);
	if (version != CacheVersion)
		throw EInvalidDataStream(s, "Invalid data format");
	CZones zones;
	if (!s.isReading())
	{
		zones.Banks = _Banks;
		for (uint32 i = 0; i < BackgroundSoundLayerCount; ++i)
			zones.Layers[i] = _Layers[i];
		zones.FxZones = _FxZones;
		zones.serial(s);
		return;
	}
	// Read aside: a damaged record throws and leaves what the manager had.
	zones.serial(s);
	// The old records are about to be swapped into the local zones, which vanishes on return, so
	// their sources have to be deleted here first.
	for (auto& layer : _Layers)
		for (SBackgroundSoundData& d : layer)
		{
			delete d.Source;
			d.Source = nullptr;
		}
	_Banks.swap(zones.Banks);
	for (uint32 i = 0; i < BackgroundSoundLayerCount; ++i)
		_Layers[i].swap(zones.Layers[i]);
	_FxZones.swap(zones.FxZones);
}

void CBackgroundSoundManager::writeCache(const std::string& path)
{
	// Through a temporary file: a failed write leaves the previous cache, or none.
	COFile file;
	if (!file.open(path, false, false, true))
	{
		vxwarning("Can't write the background sound cache '%s'", path.c_str());
		return;
	}
	serialCache(file);
	file.close();
}

// The primitive file must exist even when a cache does. The cache is used only if its version
// matches and it is newer; otherwise the XML is parsed and, if the mixer asks for packed sheet
// updates, the cache is written anew.
void CBackgroundSoundManager::load(const std::string& region, VXKEST::CKestConfig& config)
{
	const std::string primPath = CPath::lookup(region + "_audio.primitive", false, true, true);
	if (primPath.empty())
		return;
	CIFile file;
	if (!file.open(primPath))
		return;

	const std::string cachePath = CPath::lookup(region + ".background_primitive", false, false, false);
	// Equal dates count as stale, so the cache has to be strictly newer than the primitive.
	if (!cachePath.empty() && CFile::getFileModificationDate(cachePath) > CFile::getFileModificationDate(primPath))
	{
		CIFile cache;
		if (cache.open(cachePath))
		{
			// The version is read here first because serialCache() throws on a mismatch, while an
			// outdated cache should merely fall through to the primitives.
			uint32 version = 0;
			cache.serial(version);
			if (version == CacheVersion)
			{
				vxinfo("loading '%s'", cachePath.c_str());
				// serialCache() reads the version word itself, so the stream goes back to the
				// start.
				cache.seek(0, IStream::begin);
				serialCache(cache);
				return;
			}
			cache.close();
		}
	}

	vxinfo("loading '%s'", primPath.c_str());
	CIXml xml(true);
	{
		HTIMER_SCOPE("BackgroundSoundMangerLoad_xml_init");
		if (!xml.init(file))
			return;
	}
	VXKEST::CPrimitives primitives;
	bool read;
	{
		HTIMER_SCOPE("BackgroundSoundMangerLoad_primitive_read");
		// The context is a shared instance. It points at the local primitives only during the read
		// and is restored on an exception too, or it would keep pointing at a destroyed object.
		VXKEST::CKestContext& context = VXKEST::CKestContext::instance();
		VXKEST::CPrimitives* previous = context.CurrentPrimitive;
		context.CurrentPrimitive = &primitives;
		try
		{
			read = primitives.read(xml.getRootNode(), primPath.c_str(), config);
		}
		catch (...)
		{
			context.CurrentPrimitive = previous;
			throw;
		}
		context.CurrentPrimitive = previous;
	}
	file.close();
	if (!read || !primitives.RootNode)
		return;
	{
		HTIMER_SCOPE("BackgroundSoundMangerLoad_loadAudioFromPrimitive");
		loadAudioFromPrimitives(*primitives.RootNode);
	}

	CAudioMixerUser* m = mixer();
	if (m && m->getPackedSheetUpdate())
		writeCache(m->getPackedSheetPath() + region + ".background_primitive");
}

// A node without a class is taken as a wrapper: its first child of class "audio" is loaded and
// later ones are ignored. A node of another class than "audio" changes nothing.
void CBackgroundSoundManager::loadAudioFromPrimitives(const IPrimitive& node)
{
	const std::string cls = primitiveClass(node);
	if (cls.empty())
	{
		for (uint32 i = 0; i < node.getNumChildren(); ++i)
		{
			const IPrimitive* child = nullptr;
			if (node.getChild(child, i) && child && primitiveClass(*child) == "audio")
			{
				loadAudioFromPrimitives(*child);
				return;
			}
		}
		return;
	}
	if (cls != "audio")
		return;
	// Taken before unload(), whose stop() clears _Playing; read afterwards it would be false and
	// playback would not resume.
	const bool wasPlaying = _Playing;
	unload();
	for (uint32 i = 0; i < node.getNumChildren(); ++i)
	{
		const IPrimitive* child = nullptr;
		if (!node.getChild(child, i) || !child)
			continue;
		const std::string childClass = primitiveClass(*child);
		if (childClass == "sounds")
			loadSoundsFromPrimitives(*child);
		else if (childClass == "sample_banks")
			loadSamplesFromPrimitives(*child);
		else if (childClass == "env_fx")
			loadEffectsFromPrimitives(*child);
	}
	if (wasPlaying)
		play();
}

// Calls itself for nested folders, which is why "sound_folder" is accepted as the starting class
// beside "sounds".
void CBackgroundSoundManager::loadSoundsFromPrimitives(const IPrimitive& node)
{
	const std::string cls = primitiveClass(node);
	if (cls != "sounds" && cls != "sound_folder")
		return;
	for (uint32 i = 0; i < node.getNumChildren(); ++i)
	{
		const IPrimitive* child = nullptr;
		if (!node.getChild(child, i) || !child)
			continue;
		const std::string childClass = primitiveClass(*child);
		if (childClass.empty())
			continue;
		std::string layerText, name, sound;
		uint32 layer = 0;
		if (child->getPropertyByName("layer", layerText) && !layerText.empty())
		{
			// The last character is the layer digit: "layer_2" gives 2. A character that is no
			// valid layer index gives 4, while a missing or empty property leaves layer 0.
			const int l = layerText.back() - '0';
			layer = l >= 0 && l < int(BackgroundSoundLayerCount) ? uint32(l) : 4;
		}
		child->getPropertyByName("name", name);
		// Without a sound property, the primitive's name serves as the sound name.
		if (!child->getPropertyByName("sound", sound) || sound.empty())
			sound = name;
		const std::vector<CVector> points = primitivePoints(*child);
		if (childClass == "sound_zone")
		{
			if (points.size() < 3)
				vxwarning("A background sound patatoid have less than 3 points '%s'", name.c_str());
			else
				addSound(sound, layer, points, false);
		}
		else if (childClass == "sound_path")
		{
			if (points.size() < 2)
				vxwarning("A background sound path have less than 2 points '%s'", name.c_str());
			else
				addSound(sound, layer, points, true);
		}
		else if (childClass == "sound_point")
		{
			// A point sound uses its first vertex only. The single point makes an area of 0, so
			// the update handles it before larger zones of its layer.
			if (!points.empty())
				addSound(sound, layer, {points.front()}, false);
		}
		else if (childClass == "sound_folder")
			loadSoundsFromPrimitives(*child);
	}
}

void CBackgroundSoundManager::loadSamplesFromPrimitives(const IPrimitive& node)
{
	// Replaces the list rather than adding to it: with several "sample_banks" nodes under one
	// audio node, the last one wins.
	_Banks.clear();
	if (primitiveClass(node) != "sample_banks")
		return;
	for (uint32 i = 0; i < node.getNumChildren(); ++i)
	{
		const IPrimitive* child = nullptr;
		const std::vector<std::string>* names = nullptr;
		if (node.getChild(child, i) && child && primitiveClass(*child) == "sample_bank_zone" &&
		    child->getPropertyByName("bank_names", names) && names)
			addSampleBankZone(*names, primitivePoints(*child));
	}
}

void CBackgroundSoundManager::loadEffectsFromPrimitives(const IPrimitive& node)
{
	// As with the banks, a later "env_fx" node replaces the zones of an earlier one.
	_FxZones.clear();
	if (primitiveClass(node) != "env_fx")
		return;
	for (uint32 i = 0; i < node.getNumChildren(); ++i)
	{
		const IPrimitive* child = nullptr;
		std::string fx;
		if (node.getChild(child, i) && child && primitiveClass(*child) == "env_fx_zone" &&
		    child->getPropertyByName("fx_name", fx))
			addFxZone(fx, primitivePoints(*child));
	}
}

void CBackgroundSoundManager::addSound(const std::string& soundName, uint32 layer, const std::vector<CVector>& points,
                                       bool isPath)
{
	SBackgroundSoundData d;
	d.SheetId = CSheetId(soundName, "sound");
	CAudioMixerUser* m = mixer();
	d.Sound = m && m->getSoundBank() ? m->getSoundBank()->getSound(d.SheetId) : nullptr;
	d.Points = points;
	d.IsPath = isPath;
	// A zone whose sound doesn't resolve is dropped, because the code below and the update read
	// from d.Sound.
	if (!d.Sound)
	{
		vxwarning("The sound '%s' can't be loaded", d.SheetId.toString().c_str());
		return;
	}
	boxOf(points, d.BoxMin, d.BoxMax);
	// The area is taken before the box is widened, so it reflects the zone and not the sound's
	// reach. A 20 by 10 zone with a maximum distance of 5 gets area 200 and a box of 30 by 20,
	// which lets the update find listeners outside the zone but within hearing range.
	d.Area = (d.BoxMax.x - d.BoxMin.x) * (d.BoxMax.y - d.BoxMin.y);
	d.MaxDistance = d.Sound->getMaxDistance();
	d.BoxMin -= CVector(d.MaxDistance, d.MaxDistance, 0);
	d.BoxMax += CVector(d.MaxDistance, d.MaxDistance, 0);
	_Layers[std::min(layer, BackgroundSoundLayerCount - 1)].push_back(std::move(d));
}

// Takes sound and layer from a dashed name. With two dashes, "zone-rain-1" plays "rain" on layer
// 0; with three, "zone-b-rain-1" plays "rain" on layer 1. Other dash counts only log a warning.
void CBackgroundSoundManager::addSound(const std::string& zoneName, const std::vector<CVector>& points, bool isPath)
{
	std::vector<size_t> dashes;
	for (size_t i = 0; i < zoneName.size(); ++i)
		if (zoneName[i] == '-')
			dashes.push_back(i);
	if (dashes.size() == 2)
		addSound(zoneName.substr(dashes[0] + 1, dashes[1] - dashes[0] - 1), 0, points, isPath);
	else if (dashes.size() == 3)
	{
		const char c = char(std::tolower(static_cast<unsigned char>(zoneName[dashes[0] + 1])));
		// Letters a to e, in either case, map to layers 0 to 4; another character gives 4.
		const uint32 layer = c >= 'a' && c <= 'e' ? uint32(c - 'a') : 4;
		addSound(zoneName.substr(dashes[1] + 1, dashes[2] - dashes[1] - 1), layer, points, isPath);
	}
	else
		vxwarning("zone have the malformated name '%s", zoneName.c_str());
}

void CBackgroundSoundManager::addSampleBankZone(const std::vector<std::string>& bankNames,
                                                const std::vector<CVector>& points)
{
	SBankZone z;
	for (const std::string& name : bankNames)
		if (!name.empty())
			z.BankNames.push_back(name);
	boxOf(points, z.BoxMin, z.BoxMax);
	z.Points = points;
	_Banks.push_back(std::move(z));
}

void CBackgroundSoundManager::addFxZone(const std::string& fxName, const std::vector<CVector>& points)
{
	SFxZone z;
	z.FxName = CStringIdMapper::getGlobalMapper().map(fxName);
	z.Points = points;
	boxOf(points, z.BoxMin, z.BoxMax);
	_FxZones.push_back(std::move(z));
}

void CBackgroundSoundManager::play()
{
	if (_Playing)
		return;
	// Set before the update at the end, which returns at once unless _Playing is true.
	_Playing = true;
	registerForUpdates(true);
	for (uint32 i = 0; i < 32; ++i)
	{
		// A start of 0 marks a filter with no fade running, so the values jump straight to the
		// state the flags ask for.
		_FilterFadesStart[i] = 0;
		_FilterValues[i] = _BackgroundFlags.Flags[i] ? 0.f : 1.f;
	}
	// No fade is pending, but this makes the update pass the filter values on to the sources. That
	// same update then clears it and drops the registration made above.
	_DoFade = true;
	updateBackgroundSound();
}

// The sources are stopped but not deleted, so a later play() can use them again.
void CBackgroundSoundManager::stop()
{
	if (!_Playing)
		return;
	for (auto& layer : _Layers)
		for (SBackgroundSoundData& d : layer)
			if (d.Source && d.Source->isPlaying())
				d.Source->stop();
	registerForUpdates(false);
	_Playing = false;
}

void CBackgroundSoundManager::unload()
{
	// Stops playback while the sources still exist; they are deleted right after. _LoadedBanks is
	// left as it is, so the next update while playing can release the banks that no zone wants.
	stop();
	for (auto& layer : _Layers)
	{
		for (SBackgroundSoundData& d : layer)
			delete d.Source;
		layer.clear();
	}
	_Banks.clear();
}

void CBackgroundSoundManager::setListenerPosition(const CVector& position)
{
	// An unchanged position skips the whole update, including the bank and effect checks.
	if (position == _LastPosition)
		return;
	_LastPosition = position;
	updateBackgroundSound();
}

void CBackgroundSoundManager::setBackgroundFlags(const UAudioMixer::TBackgroundFlagStates& flags)
{
	const sint64 now = CTime::getLocalTime();
	for (uint32 i = 0; i < 32; ++i)
	{
		if (flags.Flags[i] == _BackgroundFlags.Flags[i])
			continue;
		// The start is set back in time so that a fade reversed halfway goes on from its current
		// value. With a value of 0.25 and a FadeOut of 1000, the start lies 750 in the past, and
		// the update computes 1 - 0.75 = 0.25 again.
		if (flags.Flags[i])
			_FilterFadesStart[i] = now - sint64((1.f - _FilterValues[i]) * float(_BackgroundFlagFades.FadeOut[i]));
		else
			_FilterFadesStart[i] = now - sint64(_FilterValues[i] * float(_BackgroundFlagFades.FadeIn[i]));
		_DoFade = true;
	}
	_BackgroundFlags = flags;
	if (_DoFade)
		registerForUpdates(true);
}

void CBackgroundSoundManager::updateBackgroundSound()
{
	if (!_Playing)
		return;
	HTIMER_SCOPE("VXSOUND_UpdateBackgroundSound");
	CAudioMixerUser* m = mixer();
	if (!m)
		return;
	CClusteredSound* clustered = m->getClusteredSound();
	VX3D::CCluster* root = clustered ? clustered->getRootCluster() : nullptr;

	// The zone tests use a flat position. When the root cluster has an audible status, the
	// position given there replaces the listener's.
	CVector pos(_LastPosition.x, _LastPosition.y, 0);
	if (root)
		if (const SAudibleClusterStatus* status = clustered->getAudibleClusterStatus(root))
			pos = CVector(status->Position.x, status->Position.y, 0);

	if (m->useEnvironmentEffects())
	{
		HTIMER_SCOPE("VXSOUND_EvaluateEnvFx");
		// The first zone containing the position wins, so list order settles overlaps. Outside the
		// zones, nothing is changed here.
		for (const SFxZone& z : _FxZones)
			if (inBox(pos, z.BoxMin, z.BoxMax) && CPrimZone::contains(pos, z.Points))
			{
				if (root)
					root->setEnvironmentFx(z.FxName);
				else if (z.FxName != _LastEnv)
				{
					// Remembered so that moving about within one zone doesn't apply the same
					// effect again on each update.
					_LastEnv = z.FxName;
					m->applyEnvironment(z.FxName, 10.f);
				}
				break;
			}
	}

	{
		HTIMER_SCOPE("VXSOUND_LoadUnloadSampleBank");
		// The banks of all zones around the position are collected first, then compared with
		// _LoadedBanks. A bank shared by two overlapping zones therefore stays loaded when the
		// listener leaves just one of them.
		std::set<std::string> wanted;
		for (const SBankZone& z : _Banks)
			if (inBox(pos, z.BoxMin, z.BoxMax) && CPrimZone::contains(pos, z.Points))
				wanted.insert(z.BankNames.begin(), z.BankNames.end());
		for (const std::string& name : wanted)
			if (_LoadedBanks.insert(name).second)
				m->loadSampleBank(true, name, nullptr);
		for (auto it = _LoadedBanks.begin(); it != _LoadedBanks.end();)
		{
			if (wanted.count(*it))
			{
				++it;
				continue;
			}
			// A bank the manager doesn't know has nothing to release, so its name is simply
			// forgotten.
			const bool known = m->getSampleBankManager() && m->getSampleBankManager()->findBank(m->map(*it));
			if (!known || m->releaseSampleBank(*it))
				it = _LoadedBanks.erase(it);
			else
				++it; // still loading: tried again next time
		}
	}

	{
		HTIMER_SCOPE("VXSOUND_UpdateSoundLayer");
		// The zone tests ignore height, so sources are placed 5 above the listener's own height.
		const float height = _LastPosition.z + 5.f;
		struct SSoundStatus
		{
			SBackgroundSoundData* Data;
			CVector Position;
			float Gain;
			float Distance;
			bool Inside;
		};
		for (auto& layer : _Layers)
		{
			// Sorted by area, smallest first, so that a small zone can mask the larger ones around
			// it. Being a multimap, it keeps zones of equal area. Masking works within one layer
			// only.
			std::multimap<float, SSoundStatus> statuses;
			for (SBackgroundSoundData& d : layer)
			{
				if (!inBox(pos, d.BoxMin, d.BoxMax))
				{
					// The source is kept for the next visit. Clearing Active also takes it out of
					// the filter updates below.
					if (d.Active && d.Source)
					{
						d.Active = false;
						if (d.Source->isPlaying())
							d.Source->stop();
					}
					continue;
				}
				float distance = 0.f;
				CVector nearest;
				const bool inside = CPrimZone::contains(pos, d.Points, distance, nearest, d.IsPath);
				SSoundStatus s{&d, nearest, 0.f, distance, inside};
				if (inside)
				{
					// Inside a zone the sound goes along with the listener; outside, it comes from
					// the nearest point.
					s.Position = _LastPosition;
					s.Gain = 1.f;
				}
				else
					s.Gain = d.MaxDistance > 0.f && distance < d.MaxDistance ? 1.f : 0.f;
				statuses.emplace(d.Area, s);
			}
			float mask = 1.f;
			for (auto& entry : statuses)
			{
				SSoundStatus& s = entry.second;
				SBackgroundSoundData& d = *s.Data;
				const CVector place(s.Position.x, s.Position.y, height);
				auto create = [&]()
				{
					if (!d.Source)
						d.Source = m->createSource(d.Sound, false, nullptr, nullptr, root, nullptr, nullptr);
				};
				// Music is neither masked by smaller zones nor does it lower the mask for larger
				// ones, and its gain is left alone.
				if (d.Sound->getKind() == CSound::KindMusic)
				{
					if (s.Gain > 0.f)
					{
						d.Active = true;
						create();
						if (d.Source)
						{
							d.Source->setPos(place);
							if (!d.Source->isPlaying())
								d.Source->play();
						}
					}
					else if (d.Source && d.Source->isPlaying())
						d.Source->stop();
					continue;
				}
				if (mask > 0.f && s.Gain > 0.f)
				{
					// Computed before the mask is lowered, so a zone never masks itself. Paths and
					// single points ignore the mask.
					const float gain = d.IsPath || d.Points.size() < 2 ? s.Gain : mask * s.Gain;
					d.Active = true;
					if (s.Inside)
						mask = std::clamp(mask - s.Distance / 10.f, 0.f, 1.f);
					create();
					if (d.Source)
					{
						d.Source->setRelativeGain(gain);
						d.Source->setPos(place);
						auto* common = static_cast<CSourceCommon*>(d.Source);
						if (!d.Source->isPlaying())
							d.Source->play();
						else if (common->getType() != CSourceCommon::SOURCE_SIMPLE)
							common->restartStoppedLoops();
					}
				}
				else if (d.Source && d.Source->isPlaying())
					d.Source->stop();
			}
		}
	}

	if (_DoFade)
	{
		HTIMER_SCOPE("VXSOUND_DoFadeInOut");
		// Cleared first and set again below by a fade that is still running, so after the loop it
		// tells whether more updates are needed.
		_DoFade = false;
		const sint64 now = CTime::getLocalTime();
		for (uint32 i = 0; i < 32; ++i)
		{
			if (!_FilterFadesStart[i])
				continue;
			const sint64 elapsed = now - _FilterFadesStart[i];
			const bool set = _BackgroundFlags.Flags[i];
			const sint64 duration = set ? _BackgroundFlagFades.FadeOut[i] : _BackgroundFlagFades.FadeIn[i];
			// A duration of 0 goes to the other branch, which sets the end value and avoids
			// dividing by zero.
			if (elapsed <= duration && duration > 0)
			{
				// With a duration of 400 and 100 elapsed, t is 0.25: a set flag gives 0.75 on its
				// way to 0, a cleared one 0.25 on its way to 1.
				const float t = float(elapsed) / float(duration);
				_FilterValues[i] = set ? 1.f - t : t;
				_DoFade = true;
			}
			else
			{
				_FilterValues[i] = set ? 0.f : 1.f;
				_FilterFadesStart[i] = 0;
			}
		}
		// The type is checked before the cast, since only background sources take filter values.
		for (auto& layer : _Layers)
			for (SBackgroundSoundData& d : layer)
				if (d.Active && d.Source &&
				    static_cast<CSourceCommon*>(d.Source)->getType() == CSourceCommon::SOURCE_BACKGROUND)
					static_cast<CBackgroundSource*>(d.Source)->updateFilterValues(_FilterValues);
		// The last fade has ended, so the registration is given up until setBackgroundFlags() or
		// play() asks for it again.
		if (!_DoFade)
			registerForUpdates(false);
	}
}

} // namespace VXSOUND
