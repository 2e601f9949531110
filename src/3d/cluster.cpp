// The cluster's volume, its place in the clip traversal's grid and its clip walk; and the root
// model, whose walks only reach its sons.
#include "vyx/3d/cluster.h"

#include <cmath>

#include "vyx/3d/root_model.h"
#include "vyx/3d/scene.h"

namespace VX3D
{

using VXMISC::CPlane;

namespace
{

const float ClusterTolerance = 0.005f;

CAABBox transformedBox(const CAABBox& box, const CMatrix& m)
{
	const CVector c = box.getCenter(), h = box.getHalfSize();
	CAABBox out;
	for (int i = 0; i < 8; ++i)
	{
		const CVector corner(c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z));
		const CVector p = m.mulPoint(corner);
		if (i == 0)
		{
			out.setCenter(p);
			out.setHalfSize(CVector::Zero);
		}
		else
			out.extend(p);
	}
	return out;
}

} // namespace

CCluster::CCluster()
{
	setStateFlag(IsCluster, true);
}

CCluster::~CCluster()
{
	if (GridIterator.getNode() && _OwnerScene)
		_OwnerScene->getClipTrav().eraseClusterFromGrid(this);
}

void CCluster::registerBasic()
{
	CScene::registerModel(ClusterClassId, CClassId::Null, CCluster::creator);
}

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
	if (len > 0.f)
		plane = CPlane(plane.a / len, plane.b / len, plane.c / len, plane.d / len);
	if (_LocalVolume.empty())
		LocalBox.setCenter(p1);
	else
		LocalBox.extend(p1);
	_LocalVolume.push_back(plane);
	LocalBox.extend(p2);
	LocalBox.extend(p3);
	_Volume = _LocalVolume;
	WorldBox = LocalBox;
	return true;
}

bool CCluster::isIn(const CVector& p) const
{
	for (const CPlane& pl : _Volume)
		if (pl * p > ClusterTolerance)
			return false;
	return true;
}

bool CCluster::isIn(const CVector& center, float radius) const
{
	for (const CPlane& pl : _Volume)
		if (pl * center > radius)
			return false;
	return true;
}

void CCluster::setWorldMatrix(const CMatrix& m)
{
	const CMatrix inv = m.inverted();
	_Volume.resize(_LocalVolume.size());
	for (size_t i = 0; i < _LocalVolume.size(); ++i)
		_Volume[i] = _LocalVolume[i] * inv;
	WorldBox = transformedBox(LocalBox, m);
}

void CCluster::updateWorldMatrixRecurs()
{
	const sint64 date = getWorldDate();
	CTransform::updateWorldMatrixRecurs();
	if (getWorldDate() == date)
		return;
	setWorldMatrix(getWorldMatrix());
	if (!_LocalVolume.empty() && GridIterator.getNode() && _OwnerScene)
	{
		CClipTrav& clipTrav = _OwnerScene->getClipTrav();
		clipTrav.eraseClusterFromGrid(this);
		clipTrav.insertClusterInGrid(this);
	}
}

void CCluster::traverseClip()
{
	if (_OwnerScene)
	{
		CClipTrav& clipTrav = _OwnerScene->getClipTrav();
		if (clipTrav.isTrackingVisibleClusters())
			clipTrav.recordVisibleCluster(this);
	}
	// The sons may leave the list while it is walked: read it by index each time.
	for (uint32 i = 0; i < clipGetNumChildren(); ++i)
		clipGetChild(i)->traverseClip();
}

// The root model.

void CRootModel::registerBasic()
{
	CScene::registerModel(RootModelClassId, CClassId::Null, CRootModel::creator);
}

void CRootModel::updateWorldMatrixRecurs()
{
	for (uint32 i = 0; i < hrcGetNumChildren(); ++i)
		hrcGetChild(i)->updateWorldMatrixRecurs();
}

void CRootModel::traverseClip()
{
	for (uint32 i = 0; i < clipGetNumChildren(); ++i)
		clipGetChild(i)->traverseClip();
}

} // namespace VX3D
