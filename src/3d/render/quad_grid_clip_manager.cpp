// The quad-grid clip manager: a window of cells around the camera, the filing of moving shape
// models into them, their clip walk and statistics.
#include "vyx/3d/quad_grid_clip_manager.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/clip_trav.h"
#include "vyx/3d/quad_grid_clip_cluster.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/transform_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// Cell coordinates, clamped far inside the integer range.
sint32 toCell(double v)
{
	const double limit = 1073741824.0;
	// Written as a negation so that NaN, which fails every comparison, also lands on the lower
	// limit instead of reaching the cast.
	if (!(v > -limit))
		return -sint32(limit);
	if (v > limit)
		return sint32(limit);
	return sint32(v);
}

} // namespace

void CQuadGridClipManager::registerBasic()
{
	CScene::registerModel(QuadGridClipManagerClassId, TransformClassId, CQuadGridClipManager::creator);
}

CQuadGridClipManager::CQuadGridClipManager() = default;

CQuadGridClipManager::~CQuadGridClipManager()
{
	reset();
}

void CQuadGridClipManager::init(float clusterSize, uint numDist, float maxDist, float radiusMax)
{
	// Must come first: it frees the cells by the old window and sets ClusterSize to 0.
	reset();
	vxassert(clusterSize>0);
	ClusterSize = clusterSize;
	NumDist = sint32(numDist);
	MaxDist = maxDist;
	RadiusMax = radiusMax;
}

void CQuadGridClipManager::reset()
{
	if (_OwnerScene)
	{
		CClipTrav& clipTrav = _OwnerScene->getClipTrav();
		// With a scene, cells go through deleteCaseModels() so that their sons are reset in the
		// clip traversal before the delete. The window bounds are cleared only afterwards, because
		// that call needs them to find each cell.
		for (sint32 y = _Y; y < _Y + _Height; ++y)
			for (sint32 x = _X; x < _X + _Width; ++x)
				deleteCaseModels(&clipTrav, x, y);
	}
	else
		for (CQuadGridClipCluster* cell : Cells)
			delete cell;
	Cells.clear();
	// A size of 0 makes updateClustersFromCamera() and linkModel() do nothing until init() sets
	// one.
	ClusterSize = 0.f;
	_X = _Y = _Width = _Height = 0;
}

CQuadGridClipCluster* CQuadGridClipManager::getCell(sint32 x, sint32 y) const
{
	if (x < _X || x >= _X + _Width || y < _Y || y >= _Y + _Height)
		return nullptr;
	// Cells are stored row by row from the window's corner. With _X = -2, _Y = 3 and a width of 4,
	// cell (0, 4) is at 2 + 1 * 4 = 6.
	return Cells[size_t(x - _X) + size_t(y - _Y) * size_t(_Width)];
}

void CQuadGridClipManager::updateClustersFromCamera(const CVector& camPos)
{
	HTIMER_SCOPE("VX3D_QuadClip_updateClusters");
	// Without a positive cell size the window stays empty.
	if (!(ClusterSize > 0.f))
		return;
	const double s = ClusterSize, r = RadiusMax;
	// The window covers RadiusMax on each side, with x1 and y1 exclusive. Cell size 10, radius 25
	// and a camera at 0 give floor(-2.5) = -3 and ceil(2.5) = 3, so cells -3 to 2.
	sint32 x0 = toCell(std::floor((camPos.x - r) / s));
	sint32 x1 = toCell(std::ceil((camPos.x + r) / s));
	sint32 y0 = toCell(std::floor((camPos.y - r) / s));
	sint32 y1 = toCell(std::ceil((camPos.y + r) / s));

	// A side that would move inwards keeps one more cell.
	if (x0 >= _X + 1)
		x0 -= 1;
	if (y0 >= _Y + 1)
		y0 -= 1;
	if (_X + _Width - 1 >= x1)
		x1 += 1;
	if (_Y + _Height - 1 >= y1)
		y1 += 1;

	if (x0 == _X && y0 == _Y && x1 - x0 == _Width && y1 - y0 == _Height)
		return;

	CClipTrav* clipTrav = _OwnerScene ? &_OwnerScene->getClipTrav() : nullptr;
	// Cells that leave are deleted while _X, _Y and the sizes still describe the old window, which
	// deleteCaseModels() uses for its index.
	for (sint32 y = _Y; y < _Y + _Height; ++y)
		for (sint32 x = _X; x < _X + _Width; ++x)
			if (x < x0 || x >= x1 || y < y0 || y >= y1)
				deleteCaseModels(clipTrav, x, y);

	std::vector<CQuadGridClipCluster*> newCells(size_t(x1 - x0) * size_t(y1 - y0), nullptr);
	for (sint32 y = y0; y < y1; ++y)
		for (sint32 x = x0; x < x1; ++x)
		{
			CQuadGridClipCluster*& cell = newCells[size_t(x - x0) + size_t(y - y0) * size_t(x1 - x0)];
			// A cell in both windows moves over by pointer and keeps its models; only new
			// positions get a fresh cell, whose box starts as a flat square at height 0.
			if (x >= _X && x < _X + _Width && y >= _Y && y < _Y + _Height)
				cell = Cells[size_t(x - _X) + size_t(y - _Y) * size_t(_Width)];
			else
			{
				CAABBox box;
				box.setMinMax(CVector(float(x * s), float(y * s), 0.f),
				              CVector(float((x + 1) * s), float((y + 1) * s), 0.f));
				newCaseModels(cell, box);
			}
		}
	Cells.swap(newCells);
	_X = x0;
	_Y = y0;
	_Width = x1 - x0;
	_Height = y1 - y0;
}

bool CQuadGridClipManager::linkModel(CTransform* model)
{
	HTIMER_SCOPE("VX3D_QuadClip_linkModel");
	// Each refusal comes before anything is changed, so a model that is turned down stays linked
	// as it was.
	if (!model || !model->getStateFlag(IsTransformShape) || !(ClusterSize > 0.f))
		return false;
	CTransformShape* shape = static_cast<CTransformShape*>(model);

	CAABBox local;
	shape->getAABBox(local);
	const CMatrix& wm = shape->getWorldMatrix();
	const CVector c = wm.mulPoint(local.getCenter());
	CAABBox worldBox;
	worldBox.setCenter(c);
	worldBox.setHalfSize(CVector::Zero);
	const CVector lc = local.getCenter(), lh = local.getHalfSize();
	// The three low bits of i choose the sign on each axis, which gives all 8 corners. Each is
	// transformed on its own because a rotated box needs a new axis-aligned one around it.
	for (int i = 0; i < 8; ++i)
		worldBox.extend(wm.mulPoint(CVector(lc.x + ((i & 1) ? lh.x : -lh.x), lc.y + ((i & 2) ? lh.y : -lh.y),
		                                    lc.z + ((i & 4) ? lh.z : -lh.z))));

	// The centre alone picks the cell, so a model is filed in one cell even if its box reaches
	// into others. floor matters below zero: x = -0.5 with cell size 10 belongs to cell -1, where
	// plain truncation would give 0.
	const sint32 x = toCell(std::floor(double(c.x) / ClusterSize));
	const sint32 y = toCell(std::floor(double(c.y) / ClusterSize));
	CQuadGridClipCluster* cell = getCell(x, y);
	if (!cell)
		return false;
	// Asked before addModel(), since afterwards the cell would no longer count as empty and would
	// miss the list that traverseClip() walks.
	if (cell->isEmpty())
		NotEmptyCells.insert(cell, &cell->ListNode);
	shape->unlinkFromQuadCluster();
	cell->addModel(worldBox, shape);
	return true;
}

void CQuadGridClipManager::deleteCaseModels(CClipTrav* clipTrav, sint32 x, sint32 y)
{
	HTIMER_SCOPE("VX3D_QuadClip_deleteCaseModels");
	vxassert(x>=_X && x<_X+_Width && y>=_Y && y<_Y+_Height);
	if (x < _X || x >= _X + _Width || y < _Y || y >= _Y + _Height)
		return;
	// A reference to the slot, so that the null written below stays in Cells and a second call for
	// the same cell does nothing.
	CQuadGridClipCluster*& cell = Cells[size_t(x - _X) + size_t(y - _Y) * size_t(_Width)];
	if (!cell)
		return;
	if (clipTrav)
		cell->resetSons(*clipTrav);
	delete cell;
	cell = nullptr;
}

void CQuadGridClipManager::newCaseModels(CQuadGridClipCluster*& cluster, const CAABBox& box)
{
	HTIMER_SCOPE("VX3D_QuadClip_newCaseModels");
	// A negative NumDist is raised to 0, as the unsigned cast would make it a huge count.
	cluster = new CQuadGridClipCluster(uint32(std::max(NumDist, 0)), MaxDist, box);
}

void CQuadGridClipManager::traverseClip()
{
	if (!_OwnerScene)
		return;
	CClipTrav& clipTrav = _OwnerScene->getClipTrav();
	for (uint32 i = 0; i < NotEmptyCells.size(); ++i)
		NotEmptyCells.begin()[i]->clip(clipTrav);
}

void CQuadGridClipManager::profile() const
{
	vxinfo(" ***** CQuadGridClipManager stats");
	vxinfo(" There is %d clusters", _Width * _Height);
	sint32 numEmpty = 0;
	float minArea = 1000.f, maxArea = 0.f, sumArea = 0.f;
	const float cellArea = ClusterSize * ClusterSize;
	for (const CQuadGridClipCluster* cell : Cells)
	{
		if (!cell || cell->isEmpty())
		{
			++numEmpty;
			continue;
		}
		const CVector hs = cell->getBBox().getHalfSize();
		// The area of the cell's box seen from above, relative to the cell: half sizes 10 and 5 in
		// a cell of size 10 give 200 / 100 = 2, so models reach outside the cell.
		const float ratio = cellArea > 0.f ? (2.f * hs.x) * (2.f * hs.y) / cellArea : 0.f;
		minArea = std::min(minArea, ratio);
		maxArea = std::max(maxArea, ratio);
		sumArea += ratio;
	}
	const sint32 total = sint32(Cells.size());
	const sint32 numNotEmpty = total - numEmpty;
	// Leaves before the means below, which divide by this count.
	if (numNotEmpty == 0)
	{
		vxinfo(" The ClipManager is completely Empty!!!!");
		return;
	}
	vxinfo("    This Level has %d clusters not empty over %d", numNotEmpty, total);
	vxinfo("     . minAreaRatio= %f", minArea);
	vxinfo("     . maxAreaRatio= %f", maxArea);
	vxinfo("     . meanAreaRatio= %f", sumArea / float(numNotEmpty));
	for (sint32 l = 0; l <= NumDist; ++l)
	{
		// One level more than NumDist is printed, the last with -1 as its distance. NumDist 4 and
		// MaxDist 200 give 50, 100, 150, 200 and -1; with NumDist 0 only the last remains and the
		// division is not reached.
		const float dist = l < NumDist ? float(l + 1) * MaxDist / float(NumDist) : -1.f;
		vxinfo("    * Stats for Distance up to %f m", dist);
		sint32 minChildren = 100000000, maxChildren = 0, totalChildren = 0;
		for (const CQuadGridClipCluster* cell : Cells)
		{
			if (!cell || cell->isEmpty())
				continue;
			const sint32 n = sint32(cell->profileNumChildren(uint32(l)));
			minChildren = std::min(minChildren, n);
			maxChildren = std::max(maxChildren, n);
			totalChildren += n;
		}
		vxinfo("     . minNumChildren= %d", minChildren);
		vxinfo("     . maxNumChildren= %d", maxChildren);
		vxinfo("     . meanNumChildren= %f", float(totalChildren) / float(numNotEmpty));
		vxinfo("     . totalNumChildren= %d", totalChildren);
	}
}

} // namespace VX3D
