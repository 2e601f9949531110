/*
 * Holds the animations and skeleton weights a mixer plays, owns them, and gives each an id equal
 * to its index in a vector, with a map from name to id beside it. Animations arrive through
 * addAnimation, loadFromFiles or a read by serial; build then turns their track names into channel
 * ids. loadFromFiles calls build itself, while after addAnimation the caller does. With header
 * optimisation build closes the set: addAnimation asserts and another build does nothing.
 */
#include "vyx/3d/animation_set.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "vyx/3d/shape.h"
#include "vyx/3d/shape_bank.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using VXMISC::EInvalidDataStream;
using VXMISC::IStream;

namespace
{

// The first character goes to the highest byte: fourCC('M', 'I', 'N', 'A') is 0x4D494E41, which
// reads ANIM from the low byte up. The tags in serial are spelt backwards for that reason.
constexpr uint32 fourCC(char a, char b, char c, char d)
{
	return (uint32(uint8_t(a)) << 24) | (uint32(uint8_t(b)) << 16) | (uint32(uint8_t(c)) << 8) | uint32(uint8_t(d));
}

// Reads a vector of owned pointers: each one fresh and non-null, so that every object has one owner.
template <class T> void readOwned(IStream& f, std::vector<T*>& cont, const char* what)
{
	uint32 n = 0;
	f.serial(n);
	if (n > 0x7fffffff)
		throw EInvalidDataStream(f, std::string("Invalid count of ") + what);
	f.checkAvailableSize(n);
	for (uint32 i = 0; i < n; ++i)
	{
		T* p = nullptr;
		try
		{
			f.serialPtr(p);
		}
		catch (...)
		{
			// serialPtr hands out the fresh object before reading it.
			if (p && std::find(cont.begin(), cont.end(), p) == cont.end())
				cont.push_back(p);
			throw;
		}
		if (!p)
			throw EInvalidDataStream(f, std::string("Null entry in the ") + what);
		// deleteAll frees each entry once per slot, so an object held in two slots would be freed
		// twice.
		if (std::find(cont.begin(), cont.end(), p) != cont.end())
			throw EInvalidDataStream(f, std::string("Shared entry in the ") + what);
		cont.push_back(p);
	}
}

template <class T> void writePtrs(IStream& f, std::vector<T*>& cont)
{
	uint32 n = uint32(cont.size());
	f.serial(n);
	for (T* p : cont)
		f.serialPtr(p);
}

void checkMap(IStream& f, const std::map<std::string, uint32>& map, size_t size, const char* what)
{
	// Ids are indices, so with 3 objects 0 to 2 pass and 3 throws.
	for (const auto& entry : map)
		if (entry.second >= size)
			throw EInvalidDataStream(f, std::string("Id beyond the ") + what);
}

} // namespace

CAnimationSet::CAnimationSet(bool headerOptim) : _AnimHeaderOptimisation(headerOptim) {}

CAnimationSet::~CAnimationSet()
{
	deleteAll();
}

const std::string& CAnimationSet::emptyName()
{
	static const std::string empty;
	return empty;
}

// Frees the objects but leaves the names and maps, which reset clears and a read replaces. The
// vectors are emptied so that the destructor does not free the same objects again.
void CAnimationSet::deleteAll()
{
	for (CAnimation* animation : _Animation)
		delete animation;
	for (CSkeletonWeight* weight : _SkeletonWeight)
		delete weight;
	_Animation.clear();
	_SkeletonWeight.clear();
}

// Takes ownership of the animation, which must not be null as build dereferences it. A name added
// twice keeps its first id in the map: adding "walk" twice gives ids 0 and 1, and the name still
// leads to 0. A later change of the sample divisor does not reach animations already added.
uint32 CAnimationSet::addAnimation(const char* name, CAnimation* animation)
{
	vxassert(! (_Built && _AnimHeaderOptimisation));
	if (_SampleDivisor > 1)
		animation->applySampleDivisor(_SampleDivisor);
	if (_AnimHeaderOptimisation)
		animation->applyTrackQuatHeaderCompression();
	const uint32 id = uint32(_Animation.size());
	_Animation.push_back(animation);
	_AnimationName.push_back(name);
	_AnimationIdByName.insert(std::make_pair(std::string(name), id));
	return id;
}

uint32 CAnimationSet::addSkeletonWeight(const char* name, CSkeletonWeight* skeletonWeight)
{
	const uint32 id = uint32(_SkeletonWeight.size());
	_SkeletonWeight.push_back(skeletonWeight);
	_SkeletonWeightName.push_back(name);
	_SkeletonWeightIdByName.insert(std::make_pair(std::string(name), id));
	return id;
}

void CAnimationSet::buildChannelNameFromMap()
{
	_ChannelName.clear();
	_ChannelName.resize(_ChannelIdByName.size());
	for (const auto& entry : _ChannelIdByName)
		if (entry.second < _ChannelName.size())
			_ChannelName[entry.second] = entry.first;
}

void CAnimationSet::build()
{
	if (_Built && _AnimHeaderOptimisation)
		return;
	_Built = true;
	_ChannelName.clear();
	_ChannelIdByName.clear();
	// The ordered set merges equal names and fixes the numbering: tracks b, a and b give a the id
	// 0 and b the id 1. Building again with new names can therefore renumber the channels.
	std::set<std::string> names;
	for (CAnimation* animation : _Animation)
		animation->getTrackNames(names);
	uint32 id = 0;
	for (const std::string& name : names)
		_ChannelIdByName.insert(std::make_pair(name, id++));
	buildChannelNameFromMap();
	if (_AnimHeaderOptimisation)
		for (CAnimation* animation : _Animation)
			animation->applyAnimHeaderCompression(this, _ChannelIdByName);
	for (CAnimation* animation : _Animation)
		_SSSShapes.insert(animation->getSSSShapes().begin(), animation->getSSSShapes().end());
}

// Reads and writes the fields in the same order. A failed read throws, and the objects read up to
// then stay in the vectors, still owned by the set.
void CAnimationSet::serial(IStream& f)
{
	vxassert(!_AnimHeaderOptimisation);
	f.serialCheckValue(fourCC('_', 'X', 'Y', 'V'));
	f.serialCheckValue(fourCC('M', 'I', 'N', 'A'));
	f.serialCheckValue(fourCC('T', 'E', 'S', '_'));
	const uint32 version = f.serialVersion(1);
	if (!f.isReading())
	{
		writePtrs(f, _Animation);
		writePtrs(f, _SkeletonWeight);
		f.serial(_AnimationName, _SkeletonWeightName);
		f.serial(_ChannelIdByName, _AnimationIdByName, _SkeletonWeightIdByName);
		if (version >= 1)
			f.serial(_ChannelName);
		return;
	}

	deleteAll();
	// An animation's tracks belong to it alone: a track object met twice in one file is given up
	// by its later holders, so that nothing is freed twice.
	auto dropSharedTracks = [this]()
	{
		std::unordered_set<ITrack*> seen;
		bool shared = false;
		for (CAnimation* animation : _Animation)
			for (ITrack*& track : animation->_TrackVector)
				if (track && !seen.insert(track).second)
				{
					track = nullptr;
					shared = true;
				}
		return shared;
	};
	try
	{
		readOwned(f, _Animation, "animations");
	}
	catch (...)
	{
		// The set will free what was read so far, so shared tracks must be dropped before the
		// error goes on.
		dropSharedTracks();
		throw;
	}
	if (dropSharedTracks())
		throw EInvalidDataStream(f, "Two animations share a track");
	readOwned(f, _SkeletonWeight, "skeleton weights");
	f.serial(_AnimationName, _SkeletonWeightName);
	f.serial(_ChannelIdByName, _AnimationIdByName, _SkeletonWeightIdByName);
	if (version >= 1)
		f.serial(_ChannelName);
	else
	{
		// Version 0 holds no list of channel names. It is rebuilt from the map, whose ids must lie
		// below the map's own size.
		checkMap(f, _ChannelIdByName, _ChannelIdByName.size(), "channel map");
		buildChannelNameFromMap();
	}
	if (_AnimationName.size() != _Animation.size() || _SkeletonWeightName.size() != _SkeletonWeight.size())
		throw EInvalidDataStream(f, "Name count differs from the object count");
	checkMap(f, _ChannelIdByName, _ChannelName.size(), "channel names");
	checkMap(f, _AnimationIdByName, _Animation.size(), "animations");
	checkMap(f, _SkeletonWeightIdByName, _SkeletonWeight.size(), "skeleton weights");
}

bool CAnimationSet::loadFromFiles(const std::string& path, bool recurse, const char* ext, bool wantWarningMessage)
{
	std::vector<std::string> files;
	VXMISC::CPath::listPathContent(path, recurse, false, true, files);
	bool result = true;
	for (const std::string& file : files)
	{
		if (VXMISC::CFile::getExtension(file) != ext)
			continue;
		// Owns the animation until addAnimation takes it, so that a file failing halfway leaks
		// nothing.
		std::unique_ptr<CAnimation> animation;
		try
		{
			VXMISC::CIFile input;
			if (!input.open(file))
				throw VXMISC::EFile(file, "can't open the file");
			animation = std::make_unique<CAnimation>();
			animation->serial(input);
			addAnimation(VXMISC::CFile::getFilenameWithoutExtension(file).c_str(), animation.release());
		}
		catch (const VXMISC::Exception& e)
		{
			if (wantWarningMessage)
				vxinfo("Unable to load an automatic animation : %s", e.what());
			// A bad file turns the result false without stopping the others, and build still runs
			// on what was loaded.
			result = false;
		}
	}
	build();
	return result;
}

void CAnimationSet::preloadSSShapes(IDriver& drv, CShapeBank& shapeBank)
{
	const std::string cacheName = "SSS_PreLoad";
	if (!shapeBank.isShapeCache(cacheName))
	{
		shapeBank.addShapeCache(cacheName);
		shapeBank.setShapeCacheSize(cacheName, 1000000);
	}
	// Each shape is linked to the cache, but none is loaded once the cache has no free space. The
	// addRef and release pair holds the shape just while its textures are flushed.
	for (const std::string& shape : _SSSShapes)
	{
		const std::string name = VXMISC::toLower(shape);
		shapeBank.linkShapeToShapeCache(name, cacheName);
		if (shapeBank.getPresentState(name) == CShapeBank::NotPresent &&
		    shapeBank.getShapeCacheFreeSpace(cacheName) > 0)
		{
			shapeBank.load(name);
			if (shapeBank.getPresentState(name) == CShapeBank::Present)
			{
				IShape* s = shapeBank.addRef(name);
				s->flushTextures(drv, 0);
				shapeBank.release(s);
			}
		}
	}
}

void CAnimationSet::reset()
{
	// The set owns what it holds.
	deleteAll();
	_ChannelName.clear();
	_AnimationName.clear();
	_SkeletonWeightName.clear();
	_ChannelIdByName.clear();
	_AnimationIdByName.clear();
	_SkeletonWeightIdByName.clear();
	_SSSShapes.clear();
}

} // namespace VX3D
