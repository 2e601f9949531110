// Portal clusters: volume, portals, cluster tree, sound, the clip and ray walks and the record;
// and the root model, whose walks only reach its sons.
#include "vyx/3d/cluster.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/portal.h"
#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"
#include "vyx/misc/stream.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

const float ClusterTolerance = 0.005f;
const char* const NoFx = "no fx";

CStringIdMapper& mapper()
{
	return CStringIdMapper::getGlobalMapper();
}

// A plane as its record: four floats.
struct CPlaneRecord
{
	CPlane Plane;
	void serial(IStream& f) { f.serial(Plane.a, Plane.b, Plane.c, Plane.d); }
};

// The planes saved around each portal, one entry per depth of the walk, kept between frames.
struct CSavedPlanes
{
	std::vector<std::vector<CPlane>> Levels;
	size_t Depth = 0;
};

CSavedPlanes& savedPlanes()
{
	static CSavedPlanes saved;
	return saved;
}

} // namespace

CCluster::CCluster()
{
	setStateFlag(IsCluster, true);
	EnvironmentFxId = mapper().map(NoFx);
	SoundGroupId = mapper().map("");
}

CCluster::~CCluster()
{
	unlinkFromParent();
	unlinkChildren();
	// The grid stores plain pointers, so a filed cluster must leave it before the object is gone.
	if (GridIterator.getNode() && _OwnerScene)
		_OwnerScene->getClipTrav().eraseClusterFromGrid(this);
}

void CCluster::registerBasic()
{
	CScene::registerModel(ClusterClassId, CClassId::Null, CCluster::creator);
}

void CCluster::setSoundGroup(const std::string& soundGroup)
{
	SoundGroupId = mapper().map(soundGroup);
}

const std::string& CCluster::getSoundGroup() const
{
	return mapper().unmap(SoundGroupId);
}

void CCluster::setEnvironmentFx(const std::string& environmentFx)
{
	EnvironmentFxId = mapper().map(environmentFx);
}

const std::string& CCluster::getEnvironmentFx() const
{
	return mapper().unmap(EnvironmentFxId);
}

// Adds the plane through three points to the volume. False means that all three lie outside one
// existing plane, and nothing is added. True also covers a triangle on a plane already present,
// such as the second half of a square wall, which adds no plane.
bool CCluster::makeVolume(const CVector& p1, const CVector& p2, const CVector& p3)
{
	for (const CPlane& pl : _LocalVolume)
		if (std::fabs(pl * p1) < ClusterTolerance && std::fabs(pl * p2) < ClusterTolerance &&
		    std::fabs(pl * p3) < ClusterTolerance)
			return true;
	for (const CPlane& pl : _LocalVolume)
		if (pl * p1 > ClusterTolerance && pl * p2 > ClusterTolerance && pl * p3 > ClusterTolerance)
			return false;
	CPlane plane;
	plane.makeFromPoints(p1, p2, p3);
	const float len = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
	// With a unit normal, plane times point is a distance, which the tolerance and the radius test
	// of isIn rely on.
	if (len > 0.f)
		plane = CPlane(plane.a / len, plane.b / len, plane.c / len, plane.d / len);
	if (_LocalVolume.empty())
		LocalBox.setCenter(p1);
	else
		LocalBox.extend(p1);
	_LocalVolume.push_back(plane);
	LocalBox.extend(p2);
	LocalBox.extend(p3);
	// This puts the world volume back to the local one, so planes have to be added before the
	// cluster is placed by a matrix.
	_Volume = _LocalVolume;
	WorldBox = LocalBox;
	return true;
}

bool CCluster::isIn(const CVector& p) const
{
	// Normals point outwards, so positive means outside, and a point up to 0.005 out still counts
	// as in. With no planes at all, every point is in.
	for (const CPlane& pl : _Volume)
		if (pl * p > ClusterTolerance)
			return false;
	return true;
}

bool CCluster::isIn(const CVector& center, float radius) const
{
	// Each plane is tested alone, so a sphere near an edge may pass although it misses the volume;
	// the answer errs towards true.
	for (const CPlane& pl : _Volume)
		if (pl * center > radius)
			return false;
	return true;
}

bool CCluster::isIn(const CAABBox& box) const
{
	for (const CPlane& pl : _Volume)
		if (!box.clipBack(pl))
			return false;
	return true;
}

bool CCluster::isIn(CVector& p1, CVector& p2) const
{
	// The caller's own points go to each plane's clip in turn, so the next plane tests what the
	// last one left. Pass copies if the whole segment is needed later.
	for (const CPlane& pl : _Volume)
		if (!pl.clipSegmentBack(p1, p2))
			return false;
	return true;
}

void CCluster::unlinkPortal(CPortal* portal)
{
	auto it = std::find(Portals.begin(), Portals.end(), portal);
	if (it != Portals.end())
		Portals.erase(it);
}

void CCluster::unlinkFromParent()
{
	if (!FatherCluster)
		return;
	std::vector<CCluster*>& brothers = FatherCluster->ChildClusters;
	auto it = std::find(brothers.begin(), brothers.end(), this);
	if (it != brothers.end())
		brothers.erase(it);
	FatherCluster = nullptr;
}

void CCluster::unlinkChildren()
{
	// The father is cleared directly, because unlinkFromParent would erase from ChildClusters
	// while this loop walks it.
	for (CCluster* child : ChildClusters)
		if (child && child->FatherCluster == this)
			child->FatherCluster = nullptr;
	ChildClusters.clear();
}

// Starts from the local planes and box each time, so a new call replaces the former placement;
// with applyMatrix, successive calls add up.
void CCluster::setWorldMatrix(const CMatrix& m)
{
	const CMatrix inv = m.inverted();
	_Volume.resize(_LocalVolume.size());
	// Planes take the inverse matrix where the box, made of points, takes m itself.
	for (size_t i = 0; i < _LocalVolume.size(); ++i)
		_Volume[i] = _LocalVolume[i] * inv;
	WorldBox = CAABBox::transformAABBox(m, LocalBox);
}

void CCluster::applyMatrix(const CMatrix& m)
{
	// Both volumes hold the same planes in the same order, one in local and one in world space;
	// each is moved by the same step.
	vxassert(_Volume.size() == _LocalVolume.size());
	const CMatrix inv = m.inverted();
	for (CPlane& pl : _Volume)
		pl = pl * inv;
	for (CPlane& pl : _LocalVolume)
		pl = pl * inv;
	WorldBox = CAABBox::transformAABBox(m, WorldBox);
	LocalBox = CAABBox::transformAABBox(m, LocalBox);
}

void CCluster::updateWorldMatrixRecurs()
{
	const sint64 date = getWorldDate();
	CTransform::updateWorldMatrixRecurs();
	// An unchanged date means the matrix was not recomputed, so the planes, the portals and the
	// grid entry still fit.
	if (getWorldDate() == date)
		return;
	setWorldMatrix(getWorldMatrix());
	for (CPortal* portal : Portals)
		if (portal)
			portal->applyMatrix(getWorldMatrix());
	if (!_LocalVolume.empty() && GridIterator.getNode() && _OwnerScene)
	{
		CClipTrav& clipTrav = _OwnerScene->getClipTrav();
		// The grid files a cluster by its world box, which has just changed, so the entry is
		// removed and made again.
		clipTrav.eraseClusterFromGrid(this);
		clipTrav.insertClusterInGrid(this);
	}
}

void CCluster::traverseClip()
{
	traverseClipFrom(nullptr);
}

// Clips the sons, then goes on through portals, to the father and to child clusters. Visited stops
// loops while this call is open. It is cleared at the end so that another portal can enter the
// cluster again in the same frame with a different pyramid, which may show models the first one
// missed.
void CCluster::traverseClipFrom(CCluster* caller)
{
	if (Visited)
		return;
	Visited = true;

	// The sons may leave the list while it is walked: read it by index each time.
	for (uint32 i = 0; i < clipGetNumChildren(); ++i)
		clipGetChild(i)->traverseClip();

	if (_OwnerScene)
	{
		CClipTrav& clipTrav = _OwnerScene->getClipTrav();
		if (clipTrav.isTrackingVisibleClusters())
			clipTrav.recordVisibleCluster(this);

		CSavedPlanes& stack = savedPlanes();
		// Each open call has a level of its own, so a deeper walk cannot overwrite the planes
		// saved here.
		const size_t level = stack.Depth++;
		if (stack.Levels.size() <= level)
			stack.Levels.resize(level + 1);
		// By index: deeper walks may grow the levels.
		for (CPortal* portal : Portals)
		{
			if (!portal)
				continue;
			stack.Levels[level] = clipTrav.WorldPlanes;
			CCluster* other = portal->getCluster(0) == this ? portal->getCluster(1) : portal->getCluster(0);
			// Entered from the father, a cluster does not look back out through portals facing away.
			const bool skip =
			    FatherCluster && caller == FatherCluster && SeenFromFather && !portal->facesPoint(clipTrav.CamPos);
			if (!skip && other)
			{
				// With the camera inside the other cluster, the portal does not bound what can be
				// seen there, so the pyramid stays as it is.
				if (other->CameraInside)
					other->traverseClipFrom(this);
				else if (portal->narrowPyramid(clipTrav.CamPos, clipTrav.WorldPlanes))
					other->traverseClipFrom(this);
			}
			// Each portal has to start from the pyramid this cluster was entered with; otherwise
			// the cut made for one would hide what lies behind the next.
			clipTrav.WorldPlanes = stack.Levels[level];
		}
		--stack.Depth;
	}

	if (SeesFather && FatherCluster)
		FatherCluster->traverseClipFrom(this);
	for (size_t i = 0; i < ChildClusters.size(); ++i)
		if (ChildClusters[i] && ChildClusters[i]->SeenFromFather)
			ChildClusters[i]->traverseClipFrom(this);

	Visited = false;
}

void CCluster::walkRay(const CVector& start, const CVector& end, std::vector<CCluster*>& clusters)
{
	if (Visited)
		return;
	Visited = true;
	// Visited covers open calls alone, so a cluster may be entered twice by different ways; this
	// search keeps it listed once.
	if (std::find(clusters.begin(), clusters.end(), this) == clusters.end())
		clusters.push_back(this);
	for (CPortal* portal : Portals)
	{
		if (!portal)
			continue;
		CCluster* other = portal->getCluster(0) == this ? portal->getCluster(1) : portal->getCluster(0);
		if (other && portal->crossedBySegment(start, end))
			other->walkRay(start, end, clusters);
	}
	if (SeenFromFather && FatherCluster)
		FatherCluster->walkRay(start, end, clusters);
	for (size_t i = 0; i < ChildClusters.size(); ++i)
		if (ChildClusters[i] && ChildClusters[i]->SeesFather)
			ChildClusters[i]->walkRay(start, end, clusters);
	Visited = false;
}

void CCluster::serial(IStream& f)
{
	const uint32 version = f.serialVersion(3);
	if (version >= 1)
		f.serial(ClusterName);

	std::vector<CPlaneRecord> planes;
	// The record holds the local planes; on reading, the world volume and box start as copies of
	// the local ones.
	if (!f.isReading())
	{
		planes.resize(_LocalVolume.size());
		for (size_t i = 0; i < planes.size(); ++i)
			planes[i].Plane = _LocalVolume[i];
	}
	f.serialCont(planes);
	if (f.isReading())
	{
		_LocalVolume.resize(planes.size());
		for (size_t i = 0; i < planes.size(); ++i)
			_LocalVolume[i] = planes[i].Plane;
	}
	f.serial(LocalBox);
	f.serial(SeesFather);
	f.serial(SeenFromFather);
	if (f.isReading())
	{
		_Volume = _LocalVolume;
		WorldBox = LocalBox;
	}

	if (version >= 2)
	{
		std::string soundGroup, envFx;
		if (!f.isReading())
		{
			soundGroup = getSoundGroup();
			envFx = getEnvironmentFx();
			// The default effect is written as an empty string and turned back into "no fx" on
			// reading.
			if (envFx == NoFx)
				envFx.clear();
		}
		f.serial(soundGroup);
		f.serial(envFx);
		if (f.isReading())
		{
			setSoundGroup(soundGroup);
			setEnvironmentFx(envFx.empty() ? std::string(NoFx) : envFx);
		}
	}
	else if (f.isReading())
	{
		setSoundGroup(std::string());
		setEnvironmentFx(std::string(NoFx));
	}

	if (version >= 3)
	{
		f.serial(HeardFromFather);
		f.serial(HearsFather);
	}
	else if (f.isReading())
	{
		// Records below version 3 carry no hearing flags, so sound gets the same links to the
		// father as sight.
		HeardFromFather = SeenFromFather;
		HearsFather = SeesFather;
	}
}

// The root model.

void CRootModel::registerBasic()
{
	CScene::registerModel(RootModelClassId, CClassId::Null, CRootModel::creator);
}

void CRootModel::updateWorldMatrixRecurs()
{
	// The base class is not called, so the root's own matrix is not updated here; the sons do
	// their own work.
	for (uint32 i = 0; i < hrcGetNumChildren(); ++i)
		hrcGetChild(i)->updateWorldMatrixRecurs();
}

void CRootModel::traverseClip()
{
	for (uint32 i = 0; i < clipGetNumChildren(); ++i)
		clipGetChild(i)->traverseClip();
}

} // namespace VX3D
