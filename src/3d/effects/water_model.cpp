/*
 * Draws flat water by laying a screen-space grid over the view and casting it onto the water
 * plane; wave makers disturb the pools' height maps. clip() cuts the outline to the view and links
 * the model into the render traversal's list, getNumWantedVertices() sorts grid cells into whole
 * and cut ones, setupWaterVB() sizes the buffer, fillVB() writes triangles and traverseRender()
 * draws them. Filling reads the cell lists left by counting, and drawing reads the triangle range
 * left by filling, so that order must hold. Vertices are relative to the camera's x and y.
 * Orthographic views skip the grid.
 */
#include "vyx/3d/water_model.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/material.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_emboss.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/water_env_map.h"
#include "vyx/3d/water_height_map.h"
#include "vyx/3d/water_pool_manager.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/hierarchical_timer.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

constexpr float Pi = 3.14159265358979f;
constexpr uint32 Kind = CRenderTrav::VertexProgramConstants;

// Scratch of the frame: one thread draws (the models are not reentrant).
CPolygon2D ProjectedPoly;
CPolygon2D::TRowBorders OuterBorders;
std::vector<CPlane> EdgePlanes;
CPolygon CellQuad;
std::vector<CVector> BorderVertices;

// The materials, set up on first use.
CMaterial WaterMatVP;
CMaterial WaterMatFixed;
bool WaterMatFixedReady = false;
CMaterial WaterMatOrtho;
bool WaterMatOrthoReady = false;

// The driver the water buffers were last set up for.
CRefPtr<IDriver> WaterVBDriver;

// What the grid needs of the render traversal's camera.
struct CGridFrame
{
	CVector Cam, I, J, K;
	// Grid units to the direction offsets along I and K.
	float StepX = 0.f, StepY = 0.f;
	// Water height minus camera height, so negative when the camera is above. A camera at z 12
	// over water at z 2 gives -10.
	float H = 0.f;
	double Time = 0.;

	// StepX and StepY are the inverses of kx and ky in getNumWantedVertices(), so a grid point
	// goes back along the ray it was projected on. Both sides read the frustum and the grid size,
	// which must therefore stay the same between counting and filling.
	explicit CGridFrame(const CWaterModel& model)
	{
		const CScene* scene = model.getOwnerScene();
		const CRenderTrav& rt = const_cast<CScene*>(scene)->getRenderTrav();
		const CFrustum& f = rt.ViewFrustum;
		Cam = rt.CamMatrix.getPos();
		I = rt.CamMatrix.getI();
		J = rt.CamMatrix.getJ();
		K = rt.CamMatrix.getK();
		StepX = (f.Right - f.Left) / (float(CWaterShape::getScreenGridSizeX()) * f.Near);
		StepY = (f.Top - f.Bottom) / (float(CWaterShape::getScreenGridSizeY()) * f.Near);
		H = model.getWorldMatrix().getPos().z - Cam.z;
		Time = scene->getCurrentTime();
	}

	// The water point under grid point (gx, gy), relative to the camera's (x, y) and the water.
	CVector waterVertex(float gx, float gy) const
	{
		const CVector dir = J + (gx * StepX) * I + (gy * StepY) * K;
		// A ray parallel to the plane meets it nowhere; returning the zero vector avoids dividing
		// by zero.
		if (dir.z == 0.f)
			return CVector(0, 0, 0);
		// Stretches the ray until its z part spans the height difference: with H = -10 and dir.z =
		// -0.5, s is 20.
		const float s = H / dir.z;
		return CVector(s * dir.x, s * dir.y, 0.f);
	}
};

// Does on the CPU the environment lookup that the vertex program does on the other path: the unit
// vector e from the water point to the eye gives uv = 0.5 - 0.5 * e. An eye straight above has e =
// (0, 0, 1) and reads the centre of the map, (0.5, 0.5).
void writeSoft(uint8*& dest, const CVector& p, const CGridFrame& g)
{
	CVector e(-p.x, -p.y, -g.H);
	const float d = e.norm();
	if (d != 0.f)
		e *= 1.f / d;
	float uv[2] = {0.5f - 0.5f * e.x, 0.5f - 0.5f * e.y};
	if (d != 0.f)
	{
		// The ripple has full strength up to a distance of 5 and then fades as 5 / d, so at 10 it
		// is half as strong. This keeps far water from shimmering.
		const float m = std::min(1.f, 1.f / (d * 0.2f));
		// The cosine takes the world x, not the camera-relative one, so the ripple does not slide
		// along with the camera.
		uv[0] += float(std::cos(double(g.Cam.x + p.x) * 0.3 + g.Time * 1.7)) * m * 0.05f;
	}
	// Twelve bytes of position followed by eight of texture coordinates, the layout setupWaterVB()
	// asks for when there is no water shader.
	std::memcpy(dest, &p.x, 12);
	std::memcpy(dest + 12, uv, 8);
	dest += CWaterModel::WaterVertexSoftSize;
}

// Writes the position alone, since the vertex program derives the texture coordinates from it. The
// unused frame parameter lets fillGrid() call both writers alike.
void writeHard(uint8*& dest, const CVector& p, const CGridFrame&)
{
	std::memcpy(dest, &p.x, 12);
	dest += CWaterModel::WaterVertexHardSize;
}

// The border fans, then the inner quads as two triangles each.
template <class TWrite>
uint32 fillGrid(const CWaterModel& model, const std::vector<CVector2f>& borderVertices,
                const std::vector<uint32>& borderSizes, const std::vector<std::pair<sint32, sint32>>& inside,
                sint32 minY, uint8*& dest, TWrite write)
{
	const CGridFrame g(model);
	uint32 tris = 0;
	// The border polygons lie end to end in borderVertices; first is where the current one starts,
	// and borderSizes tells how far it goes.
	size_t first = 0;
	for (uint32 n : borderSizes)
	{
		// The points are cast onto the water once and kept, because the triangles of a fan share
		// them.
		BorderVertices.resize(n);
		for (uint32 k = 0; k < n; ++k)
			BorderVertices[k] = g.waterVertex(borderVertices[first + k].x, borderVertices[first + k].y);
		// A polygon of n points gives n - 2 triangles: five points give (0,1,2), (0,2,3) and
		// (0,3,4). Written as k + 2 < n, the test cannot wrap around for small unsigned n.
		for (uint32 k = 0; k + 2 < n; ++k)
		{
			write(dest, BorderVertices[0], g);
			write(dest, BorderVertices[k + 1], g);
			write(dest, BorderVertices[k + 2], g);
			++tris;
		}
		first += n;
	}
	for (size_t row = 0; row < inside.size(); ++row)
	{
		// Entry 0 is grid row minY, so with minY = -4 the entry at index 3 lies at y = -1.
		const float y = float(sint32(row) + minY);
		// Both ends belong to the range. An empty row is stored as (x, x - 1) and so runs no
		// iteration.
		for (sint32 x = inside[row].first; x <= inside[row].second; ++x)
		{
			const CVector a = g.waterVertex(float(x), y);
			const CVector b = g.waterVertex(float(x + 1), y);
			const CVector c = g.waterVertex(float(x + 1), y + 1.f);
			const CVector d = g.waterVertex(float(x), y + 1.f);
			write(dest, a, g);
			write(dest, c, g);
			write(dest, b, g);
			write(dest, a, g);
			write(dest, d, g);
			write(dest, c, g);
			tris += 2;
		}
	}
	return tris;
}

// The scroll of a bump map, kept small far from the origin.
CVector2f bumpOffset(const CVector2f& speed, const CVector2f& scale, double time, const CVector& cam)
{
	// Vertices are camera-relative, so cam * scale puts the world position back into the
	// coordinates. Whole repeats are dropped: a camera at x 12.5 with scale 0.1 gives 1.25, kept
	// as 0.25. The time part is reduced in double before narrowing, as a float would lose the
	// fraction after a long run.
	return CVector2f(float(std::fmod(time * speed.x, 1.0)) + std::fmod(cam.x * scale.x, 1.f),
	                 float(std::fmod(time * speed.y, 1.0)) + std::fmod(cam.y * scale.y, 1.f));
}

// Sets the states that are the same for every water model, once. Textures and the matrix of stage
// 1 change per draw and are left to setupMaterialFixed().
void setupStaticFixedMaterial()
{
	if (WaterMatFixedReady)
		return;
	WaterMatFixedReady = true;
	CMaterial& m = WaterMatFixed;
	m.initUnlit();
	m.setShader(CMaterial::Normal);
	m.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), 10.f);
	// The surface is drawn from above and from below, so neither face may be culled.
	m.setDoubleSided(true);
	m.setColor(CRGBA(255, 255, 255, 255));
	m.setBlend(true);
	m.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	m.setZWrite(true);
	m.texEnvOpRGB(0, CMaterial::Replace);
	m.texEnvOpAlpha(0, CMaterial::Replace);
	m.texEnvArg0RGB(0, CMaterial::Texture, CMaterial::SrcColor);
	m.texEnvArg0Alpha(0, CMaterial::Texture, CMaterial::SrcAlpha);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CWaterModel

void CWaterModel::registerBasic()
{
	CScene::registerModel(WaterModelClassId, TransformShapeClassId, CWaterModel::creator);
}

CWaterModel::CWaterModel()
{
	setTransparency(true);
	setOpacity(false);
	setOrderingLayer(1);
	setRenderFilterType(0x2);
}

// The listener is told first, while Shape can still answer which environment map is used. unlink()
// then takes the model out of the render list, which would otherwise keep a pointer to a destroyed
// object.
CWaterModel::~CWaterModel()
{
	if (CScene* scene = getOwnerScene())
		if (IWaterInstanceListener* listener = scene->getWaterCallback())
		{
			CWaterShape* shape = waterShape();
			vxassert(shape);
			listener->onWaterRemoved(shape && shape->usesSceneWaterEnvMap());
		}
	unlink();
}

CWaterShape* CWaterModel::waterShape() const
{
	// The cast is unchecked, so Shape must be a CWaterShape or null; CWaterShape::createInstance()
	// sets it that way.
	return static_cast<CWaterShape*>(Shape.getPtr());
}

ITrack* CWaterModel::getDefaultTrack(uint32 valueId)
{
	CWaterShape* shape = waterShape();
	vxassert(shape);
	if (!shape)
		return CTransform::getDefaultTrack(valueId);
	switch (valueId)
	{
		case PosValueId:
			return shape->getDefaultPos();
		case RotQuatValueId:
			return shape->getDefaultRotQuat();
		case ScaleValueId:
			return shape->getDefaultScale();
		default:
			return CTransform::getDefaultTrack(valueId);
	}
}

uint32 CWaterModel::getWaterPoolID() const
{
	const CWaterShape* shape = waterShape();
	return shape ? shape->getWaterPoolID() : 0;
}

float CWaterModel::getWaterHeightFactor() const
{
	const CWaterShape* shape = waterShape();
	return shape ? shape->getWaterHeightFactor() : 0.f;
}

// Height map values are offsets: they are scaled by the shape's factor and added to the model's z.
// Without a shape the factor is 0 and the flat level remains.
float CWaterModel::getSurfaceHeight(const CVector2f& pos) const
{
	CWaterHeightMap& hm = CWaterPoolManager::getInstance().getPoolByID(getWaterPoolID());
	return hm.getHeight(pos) * getWaterHeightFactor() + getPos().z;
}

// Fades the waves linearly with the viewer's distance, down to the flat level at half the width of
// the height map. With a unit size of 2 and a size of 128 that limit is 128, so a point 32 away
// keeps 1 - 32 / 128 = 0.75 of its wave.
float CWaterModel::getAttenuatedSurfaceHeight(const CVector2f& pos, const CVector& viewer) const
{
	CWaterHeightMap& hm = CWaterPoolManager::getInstance().getPoolByID(getWaterPoolID());
	const float maxDist = hm.getUnitSize() * float(hm.getSize() / 2);
	const float z = getPos().z;
	const float d = (CVector(pos.x, pos.y, z) - viewer).norm();
	if (maxDist < d)
		return z;
	return z + getWaterHeightFactor() * hm.getHeight(pos) * (1.f - d / maxDist);
}

// Puts the model at the head of an intrusive list. _Prev holds the address of the pointer that
// leads to this model, either the list head or another model's _Next, and a non-null _Prev is what
// marks a model as linked.
void CWaterModel::link()
{
	vxassert(_Next == nullptr);
	CScene* scene = getOwnerScene();
	vxassert(scene);
	if (!scene || _Prev)
		return;
	CWaterModel*& head = scene->getRenderTrav()._FirstWaterModel;
	_Next = head;
	// The old head is now reached through this model's _Next, so its back pointer must name that
	// field.
	if (_Next)
		_Next->_Prev = &_Next;
	_Prev = &head;
	head = this;
}

// Writing through _Prev bypasses this model whether it is the head or further down, with no
// search. An unlinked model is left alone, so repeated calls do no harm.
void CWaterModel::unlink()
{
	if (!_Prev)
	{
		vxassert(!_Next);
		return;
	}
	*_Prev = _Next;
	if (_Next)
		_Next->_Prev = _Prev;
	_Prev = nullptr;
	_Next = nullptr;
}

std::pair<const CVector*, const CVector*> CWaterModel::getClippedPolyRange() const
{
	const CVector* begin = _ClippedPoly.Vertices.data();
	return {begin, begin + _ClippedPoly.Vertices.size()};
}

// Returns true when some of the outline is in view, and only then puts the model in the render
// list.
bool CWaterModel::clip()
{
	HTIMER_SCOPE("VX3D_Water_Render");
	CScene* scene = getOwnerScene();
	if (!scene)
		return false;
	// With the camera exactly in the water plane the surface is seen edge-on. H would be 0 and
	// waterVertex() would collapse the grid into one point.
	if (getWorldMatrix().getPos().z == scene->getClipTrav().CamPos.z)
		return false;
	if (!Shape)
		return false;
	computeClippedPoly();
	if (_ClippedPoly.Vertices.empty())
		return false;
	// Unlinking first lets a model still listed from earlier move to the head; link() alone would
	// return early for it.
	unlink();
	link();
	return true;
}

// Leaves an empty polygon when there is no shape, no scene or nothing in view, which is what
// clip() and getNumWantedVertices() test for.
void CWaterModel::computeClippedPoly()
{
	CWaterShape* shape = waterShape();
	_ClippedPoly.Vertices.clear();
	if (!shape || !getOwnerScene())
		return;
	const CPolygon2D& poly = shape->getShape();
	_ClippedPoly.Vertices.resize(poly.Vertices.size());
	for (size_t i = 0; i < poly.Vertices.size(); ++i)
		_ClippedPoly.Vertices[i] = CVector(poly.Vertices[i].x, poly.Vertices[i].y, 0.f);
	const std::vector<CPlane>& world = getOwnerScene()->getClipTrav().WorldPlanes;
	std::vector<CPlane> local(world.size());
	// A plane times the world matrix gives the same plane in the model's own space. The outline is
	// thus clipped without transforming its points.
	for (size_t i = 0; i < world.size(); ++i)
		local[i] = world[i] * getWorldMatrix();
	_ClippedPoly.clip(local.data(), uint32(local.size()));
}

// Projects the clipped outline onto the screen grid, keeps whole cells as ranges in _Inside and
// cut cells as polygons, and returns the vertices fillGrid() will write for them. Orthographic
// views return 0, as renderOrtho() needs none of the shared buffer.
uint32 CWaterModel::getNumWantedVertices()
{
	HTIMER_SCOPE("VX3D_Water_Render");
	vxassert(!_ClippedPoly.Vertices.empty());
	// Nothing of an earlier frame is drawn when this frame fills nothing.
	_StartTri = 0;
	_NumTris = 0;
	_Inside.clear();
	_BorderPolyVertices.clear();
	_BorderPolySizes.clear();
	CScene* scene = getOwnerScene();
	if (_ClippedPoly.Vertices.empty() || !scene)
		return 0;
	const CRenderTrav& rt = scene->getRenderTrav();
	const CFrustum& f = rt.ViewFrustum;
	if (!f.Perspective)
		return 0;
	const float gridX = float(CWaterShape::getScreenGridSizeX());
	const float gridY = float(CWaterShape::getScreenGridSizeY());
	// Scales a view-space slope to grid units. With Near 1, a frustum from -1 to 1 and 20 cells,
	// kx is 10, so the screen's edges fall at -10 and 10 and a slope of 0.5 falls at 5.
	const float kx = f.Near * gridX / (f.Right - f.Left);
	const float ky = f.Near * gridY / (f.Top - f.Bottom);
	CMatrix modelView;
	modelView.setMulMatrix(rt.ViewMatrix, getWorldMatrix());
	ProjectedPoly.Vertices.resize(_ClippedPoly.Vertices.size());
	for (size_t i = 0; i < _ClippedPoly.Vertices.size(); ++i)
	{
		const CVector p = modelView.mulPoint(_ClippedPoly.Vertices[i]);
		// The view pyramid's near plane keeps p.y above 0.
		const float y = p.y > 1e-6f ? p.y : 1e-6f;
		ProjectedPoly.Vertices[i] = CVector2f(p.x / y * kx, p.z / y * ky);
	}

	ProjectedPoly.computeInnerBorders(_Inside, _MinYInside);
	sint32 minYBorder = 0;
	ProjectedPoly.computeOuterBorders(OuterBorders, minYBorder);
	if (OuterBorders.empty())
	{
		_Inside.clear();
		return 0;
	}
	// With no whole cells there is no inner first row, so the outer one serves. From here on both
	// lists must start at the same grid row, since one index walks them together.
	if (_Inside.empty())
		_MinYInside = minYBorder;
	vxassert(minYBorder == _MinYInside);
	if (minYBorder != _MinYInside)
	{
		_Inside.clear();
		return 0;
	}
	// The outline can touch rows below or above its whole cells; once the first rows agree, the
	// surplus of outer rows sits at the end of the list.
	const sint32 bottomGap = sint32(OuterBorders.size()) - sint32(_Inside.size());
	vxassert(bottomGap >= 0);
	if (bottomGap < 0)
	{
		_Inside.clear();
		return 0;
	}
	const size_t innerRows = _Inside.size();
	_Inside.resize(OuterBorders.size());
	// Surplus rows get an empty inner range starting at the outer first cell. For an outer range
	// of (3, 7) the inner one is (3, 2): the left loop below then does nothing and the right loop
	// takes cells 3 to 7, each once.
	for (size_t y = innerRows; y < _Inside.size(); ++y)
		_Inside[y] = std::pair<sint32, sint32>(OuterBorders[y].first, OuterBorders[y].first - 1);
	for (size_t y = 0; y < innerRows; ++y)
	{
		// Empty ranges are normalized so that the two border loops cover a row exactly once. An
		// empty inner range moves to the outer start, as above; an empty outer one becomes
		// (in.first, in.first - 1), which leaves just the whole cells.
		std::pair<sint32, sint32>& in = _Inside[y];
		std::pair<sint32, sint32>& out = OuterBorders[y];
		if (in.first > in.second)
			in = std::pair<sint32, sint32>(out.first, out.first - 1);
		else if (out.first > out.second)
			out = std::pair<sint32, sint32>(in.first, in.first - 1);
	}

	// One plane per edge of the projected outline, its inside behind it.
	const size_t n = ProjectedPoly.Vertices.size();
	EdgePlanes.resize(n);
	// The outline's winding depends on the side the water is seen from, so the planes may have to
	// be turned to keep the inside behind them.
	const bool ccw = ProjectedPoly.isCCWOriented();
	for (size_t i = 0; i < n; ++i)
	{
		const CVector2f& a = ProjectedPoly.Vertices[i];
		const CVector2f& b = ProjectedPoly.Vertices[(i + 1) % n];
		const CVector p0(a.x, a.y, 0.f), p1(b.x, b.y, 0.f);
		// The third point is the first one raised out of the grid plane, which makes the clip
		// plane stand upright on the edge. It is raised by the edge's length to keep the three
		// points well spread at any scale.
		EdgePlanes[i].makeFromPoints(p0, p1, CVector(a.x, a.y, (b - a).norm()));
		if (!ccw)
			EdgePlanes[i].invert();
	}

	uint32 count = 0;
	// Cuts one cell by the projected outline and stores what is left. Cells reduced to fewer than
	// three points have no area and add neither vertices nor a size.
	auto clipCell = [&](sint32 x, sint32 y)
	{
		CellQuad.Vertices = {CVector(float(x), float(y), 0.f), CVector(float(x + 1), float(y), 0.f),
		                     CVector(float(x + 1), float(y + 1), 0.f), CVector(float(x), float(y + 1), 0.f)};
		CellQuad.clip(EdgePlanes.data(), uint32(EdgePlanes.size()));
		const uint32 k = uint32(CellQuad.Vertices.size());
		if (k < 3)
			return;
		for (const CVector& v : CellQuad.Vertices)
			_BorderPolyVertices.push_back(CVector2f(v.x, v.y));
		_BorderPolySizes.push_back(k);
		// A fan of k points is k - 2 triangles, hence 3k - 6 vertices: a cell cut to five corners
		// needs 9. This must agree with fillGrid(), or the buffer comes out too small.
		count += 3 * k - 6;
	};
	for (size_t row = 0; row < _Inside.size(); ++row)
	{
		const sint32 y = sint32(row) + _MinYInside;
		const std::pair<sint32, sint32>& in = _Inside[row];
		const std::pair<sint32, sint32>& out = OuterBorders[row];
		vxassert(sint32(row) >= 0 && sint32(row) < (sint)_Inside.size());
		for (sint32 x = out.first; x < in.first; ++x)
			clipCell(x, y);
		for (sint32 x = in.second + 1; x <= out.second; ++x)
			clipCell(x, y);
		// Whole cells take two triangles of three vertices, so an inner range of 3 to 7 adds 5 * 6
		// = 30.
		if (in.first <= in.second)
			count += 6 * uint32(in.second - in.first + 1);
	}
	return count;
}

// Picks the writer by the same driver answer that setupWaterVB() used for the vertex format. The
// result is the next free triangle, ready to be the startTri of the next model: starting at 10 and
// writing 4 returns 14.
uint32 CWaterModel::fillVB(void* datas, uint32 startTri, IDriver& drv)
{
	return drv.supportWaterShader() ? fillVBHard(datas, startTri) : fillVBSoft(datas, startTri);
}

uint32 CWaterModel::fillVBHard(void* datas, uint32 startTri)
{
	_StartTri = startTri;
	uint8* const start = static_cast<uint8*>(datas);
	// datas is the start of the whole buffer, not of this model's part, so the triangles of
	// earlier models are skipped here.
	uint8* dest = start + size_t(startTri) * 3 * WaterVertexHardSize;
	_NumTris = fillGrid(*this, _BorderPolyVertices, _BorderPolySizes, _Inside, _MinYInside, dest, writeHard);
	// fillGrid() advances dest by reference; a remainder means the writer's step and the vertex
	// size disagree.
	vxassert((dest - start) % (3 * WaterVertexHardSize) == 0);
	return startTri + _NumTris;
}

uint32 CWaterModel::fillVBSoft(void* datas, uint32 startTri)
{
	_StartTri = startTri;
	uint8* const start = static_cast<uint8*>(datas);
	uint8* dest = start + size_t(startTri) * 3 * WaterVertexSoftSize;
	_NumTris = fillGrid(*this, _BorderPolyVertices, _BorderPolySizes, _Inside, _MinYInside, dest, writeSoft);
	vxassert((dest - start) % (3 * WaterVertexSoftSize) == 0);
	return startTri + _NumTris;
}

// Keeps one buffer for the frame's water, growing it in steps so that small changes in the count
// do not reallocate it.
void CWaterModel::setupWaterVB(CVertexBuffer& vb, uint32 numWantedVertices, IDriver& drv)
{
	if (numWantedVertices == 0)
		return;
	const uint32 format = drv.supportWaterShader() ? CVertexBuffer::PositionFlag
	                                               : CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag;
	// Also made again when the driver's answer changed: the fill writes the vertices of that answer.
	if (vb.getNumVertices() == 0 || WaterVBDriver.get() != &drv || vb.getVertexFormat() != format)
	{
		// Dropping to zero vertices before the format changes also makes the size test below
		// succeed, so the buffer is allocated again.
		vb.setNumVertices(0);
		vb.setName("Water");
		vb.setPreferredMemory(CVertexBuffer::AGPPreferred, false);
		vb.setVertexFormat(format);
		WaterVBDriver = &drv;
	}
	const uint32 want = std::max(numWantedVertices, 5000u);
	// Rounds up to whole thousands: 5001 gives 6000, while 5000 stays 5000.
	if (vb.getNumVertices() < want)
		vb.setNumVertices((want + 999) / 1000 * 1000);
}

// Combines the shape's colour map matrix with the inverse world matrix, so that world positions
// can be turned straight into texture coordinates. The result is kept until the world matrix gets
// a new date; force skips that test for a fresh instance.
void CWaterModel::updateColorMapMatrix(bool force)
{
	CWaterShape* shape = waterShape();
	if (!shape)
		return;
	// The local matrix brought up to date; the world matrix's date tells whether it moved.
	getMatrix();
	if (!force && getWorldDate() == _ColorMapMatDate)
		return;
	_ColorMapMatDate = getWorldDate();
	CVector2f c0, c1, pos;
	shape->getColorMapMatrix(c0, c1, pos);
	// The 2D part of the inverse world matrix: columns (a, b, 0), (c, d, 0), (tx, ty, 1).
	const CMatrix inv = getWorldMatrix().inverted();
	const CVector wi = inv.getI(), wj = inv.getJ(), wt = inv.getPos();
	// Multiplies one column of the inverse by the 2D colour map matrix. w is 0 for the axes, which
	// must not pick up the translation, and 1 for the position. For water at x 100 with a scale of
	// 0.01, the last column gets x = -1, so world x 150 maps to 1.5 - 1 = 0.5.
	auto apply = [&](float x, float y, float w)
	{ return CVector2f(c0.x * x + c1.x * y + pos.x * w, c0.y * x + c1.y * y + pos.y * w); };
	_ColorMapMat[0] = apply(wi.x, wi.y, 0.f);
	_ColorMapMat[1] = apply(wj.x, wj.y, 0.f);
	_ColorMapMat[2] = apply(wt.x, wt.y, 1.f);
}

// The caller must have checked both the shape and the scene, as neither is tested here.
ITexture* CWaterModel::chooseEnvMap(bool above) const
{
	CWaterShape* shape = waterShape();
	// Slot 1 serves the view from below, and only when it holds a texture; otherwise slot 0 serves
	// both sides.
	const uint index = !above && shape->getEnvMap(1) ? 1 : 0;
	// If the scene is asked for its map but has none, the shape's own texture is used.
	if (shape->getUseSceneWaterEnvMap(index))
		if (CWaterEnvMap* map = getOwnerScene()->getWaterEnvMap())
			return map->getProjection2D();
	return shape->getEnvMap(index);
}

// Sets up the shared material and the program constants for this model. The material is
// initialized again at each draw, and the program is made active before its constants are set.
void CWaterModel::setupMaterialVP(IDriver& drv, bool above)
{
	CWaterShape* shape = waterShape();
	CScene* scene = getOwnerScene();
	const CRenderTrav& rt = scene->getRenderTrav();
	const CVector cam = rt.CamMatrix.getPos();
	const double t = scene->getCurrentTime();
	CMaterial& m = WaterMatVP;
	m.initUnlit();
	m.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), 10.f);
	m.setDoubleSided(true);
	m.setColor(CRGBA(255, 255, 255, 255));
	m.setBlend(true);
	m.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
	m.setZWrite(true);
	m.setShader(CMaterial::Water);
	m.setTexture(0, shape->getBumpMap(0));
	m.setTexture(1, shape->getBumpMap(1));
	m.setTexture(2, chooseEnvMap(above));
	m.setTexture(3, shape->getColorMap());
	shape->updateBlendRegistration();

	const bool diffuse = shape->getColorMap() != nullptr;
	CVertexProgramWaterVPNoWave* program = CVertexProgramWaterVPNoWave::getProgram(diffuse);
	drv.activeVertexProgram(program);
	// Registers 0 to 3 and 4 are fixed in the program text; the remaining constants go through the
	// indices in m_Idx.
	drv.setProgramConstantMatrix(Kind, 0, IDriver::ModelViewProjection, IDriver::Identity);
	drv.setProgramConstantFog(Kind, 4);
	const CVertexProgramWaterVPNoWave::CIdx& idx = program->m_Idx;
	for (uint k = 0; k < 2; ++k)
	{
		const CVector2f scale = shape->getHeightMapScale(k);
		const CVector2f off = bumpOffset(shape->getHeightMapSpeed(k), scale, t, cam);
		drv.setProgramConstant4f(Kind, k == 0 ? idx.BumpMap0Scale : idx.BumpMap1Scale, scale.x, scale.y, 0.f, 0.f);
		drv.setProgramConstant4f(Kind, k == 0 ? idx.BumpMap0Offset : idx.BumpMap1Offset, off.x, off.y, 0.f, 1.f);
	}
	// The vertices are relative to the camera's x and y, so the eye sits at x = y = 0 and only its
	// height over the water is left.
	drv.setProgramConstant4f(Kind, idx.ObserverHeight, 0.f, 0.f, cam.z - getWorldMatrix().getPos().z, 1.f);
	drv.setProgramConstant4f(Kind, idx.ScaleReflectedRay, 0.5f, 0.5f, 0.f, 1.f);
	if (diffuse)
	{
		updateColorMapMatrix(false);
		const CVector2f& i = _ColorMapMat[0];
		const CVector2f& j = _ColorMapMat[1];
		const CVector2f& k = _ColorMapMat[2];
		// The last component adds the camera's x and y, which the vertices leave out. The dot
		// product with (p.x, p.y, 0, 1) thus equals the matrix applied to the world position.
		drv.setProgramConstant4f(Kind, idx.DiffuseMapVector0, i.x, j.x, 0.f, i.x * cam.x + j.x * cam.y + k.x);
		drv.setProgramConstant4f(Kind, idx.DiffuseMapVector1, i.y, j.y, 0.f, i.y * cam.x + j.y * cam.y + k.y);
	}
}

// Used without the water shader. Stage 0 takes the environment map with the coordinates from
// writeSoft(), and stage 1 the colour map or, without one, an emboss of the second bump map.
void CWaterModel::setupMaterialFixed(IDriver& /* drv */, bool above)
{
	setupStaticFixedMaterial();
	CWaterShape* shape = waterShape();
	CScene* scene = getOwnerScene();
	const CVector cam = scene->getRenderTrav().CamMatrix.getPos();
	CMaterial& m = WaterMatFixed;
	m.setTexture(0, chooseEnvMap(above));
	m.setTexCoordGen(1, true);
	m.setTexCoordGenMode(1, 1);
	m.enableUserTexMat(1, true);
	CMatrix tex;
	if (shape->getColorMap())
	{
		updateColorMapMatrix(false);
		m.setTexture(1, shape->getColorMap());
		const CVector2f& i = _ColorMapMat[0];
		const CVector2f& j = _ColorMapMat[1];
		const CVector2f& k = _ColorMapMat[2];
		tex.setRot(CVector(i.x, i.y, 0.f), CVector(j.x, j.y, 0.f), CVector(0.f, 0.f, 1.f));
		// Same camera term as in setupMaterialVP(), here in the translation of the texture matrix.
		tex.setPos(CVector(i.x * cam.x + j.x * cam.y + k.x, i.y * cam.x + j.y * cam.y + k.y, 0.f));
	}
	else
	{
		// The emboss texture is made on the first draw that needs it and then belongs to this
		// model; its height map is set again at each draw because the shape's may have changed.
		if (!_EmbossTexture)
		{
			_EmbossTexture = new CTextureEmboss;
			_EmbossTexture->setBumpFactor(4.f);
		}
		CTextureBump* bump = shape->getBumpMap(1);
		if (bump && bump->getHeightMap())
			_EmbossTexture->setHeightMap(bump->getHeightMap());
		m.setTexture(1, _EmbossTexture.getPtr());
		const CVector2f scale = shape->getHeightMapScale(1);
		const CVector2f off = bumpOffset(shape->getHeightMapSpeed(1), scale, scene->getCurrentTime(), cam);
		tex.setScale(CVector(scale.x, scale.y, 1.f));
		tex.setPos(CVector(off.x, off.y, 1.f));
	}
	m.setUserTexMat(1, tex);
}

// Draws the whole unclipped outline in the mean environment colour. The vertices are in the
// model's own space, so the full world matrix is set, unlike in the perspective path.
void CWaterModel::renderOrtho(IDriver& drv)
{
	CWaterShape* shape = waterShape();
	drv.setupModelMatrix(getWorldMatrix());
	if (!WaterMatOrthoReady)
	{
		WaterMatOrthoReady = true;
		WaterMatOrtho.initUnlit();
		WaterMatOrtho.setBlend(true);
		WaterMatOrtho.setBlendFunc(CMaterial::BlendSrcAlpha, CMaterial::BlendInvSrcAlpha);
		WaterMatOrtho.setDoubleSided(true);
	}
	WaterMatOrtho.setColor(shape->getMeanEnvMapColor());
	const std::vector<CVector2f>& v = shape->getShape().Vertices;
	std::vector<CTriangleUV> tris;
	// Fans out from the first vertex, which fits convex outlines. Fewer than three vertices give
	// no triangle.
	for (size_t k = 0; k + 2 < v.size(); ++k)
	{
		CTriangleUV t;
		t.V0 = CVector(v[0].x, v[0].y, 0.f);
		t.V1 = CVector(v[k + 1].x, v[k + 1].y, 0.f);
		t.V2 = CVector(v[k + 2].x, v[k + 2].y, 0.f);
		tris.push_back(t);
	}
	CDRU::drawTrianglesUnlit(tris, WaterMatOrtho, drv);
}

void CWaterModel::traverseRender()
{
	HTIMER_SCOPE("VX3D_Water_Render");
	CScene* scene = getOwnerScene();
	CWaterShape* shape = waterShape();
	IDriver* drv = scene ? scene->getDriver() : nullptr;
	if (!drv || !shape)
		return;
	const CRenderTrav& rt = scene->getRenderTrav();
	if (!rt.ViewFrustum.Perspective)
	{
		renderOrtho(*drv);
		return;
	}
	// getNumWantedVertices() resets the count, so a model that was counted but not filled stops
	// here.
	if (_NumTris == 0)
		return;
	const CVector cam = rt.CamMatrix.getPos();
	const float waterZ = getWorldMatrix().getPos().z;
	CMatrix modelMat;
	// The grid is already cast into world directions, so the matrix only moves it to the camera's
	// x and y and to the water's height, without rotation or scale.
	modelMat.setPos(CVector(cam.x, cam.y, waterZ));
	drv->setupModelMatrix(modelMat);
	const bool above = waterZ < cam.z;
	CVertexBuffer& vb = scene->getWaterVB();
	if (drv->supportWaterShader())
	{
		setupMaterialVP(*drv, above);
		vxassert(vb.getNumVertices() > 0);
		drv->activeVertexBuffer(vb);
		drv->renderRawTriangles(WaterMatVP, _StartTri * 3, _NumTris);
		// Switches the program off again, so that later draws do not run through it.
		drv->activeVertexProgram(nullptr);
	}
	else
	{
		setupMaterialFixed(*drv, above);
		drv->activeVertexBuffer(vb);
		drv->activeVertexProgram(nullptr);
		drv->renderRawTriangles(WaterMatFixed, _StartTri * 3, _NumTris);
	}
	// The shared materials keep no texture of a shape past its draw.
	for (uint8 stage = 0; stage < 4; ++stage)
	{
		WaterMatVP.setTexture(stage, nullptr);
		WaterMatFixed.setTexture(stage, nullptr);
	}
}

// ---------------------------------------------------------------------------------------------
// CWaveMakerModel

void CWaveMakerModel::registerBasic()
{
	CScene::registerModel(WaveMakerModelClassId, TransformShapeClassId, CWaveMakerModel::creator);
}

CWaveMakerModel::CWaveMakerModel()
{
	setIsForceAnimDetail(true);
}

CWaveMakerModel::~CWaveMakerModel() = default;

ITrack* CWaveMakerModel::getDefaultTrack(uint32 valueId)
{
	auto* shape = static_cast<CWaveMakerShape*>(Shape.getPtr());
	vxassert(shape);
	if (shape && valueId == PosValueId)
		return shape->getDefaultPos();
	return CTransform::getDefaultTrack(valueId);
}

// Advances the wave maker's clock and disturbs the pool at its world position. Impulsion mode
// gives one push per period; otherwise a cosine runs each frame, from full intensity at time 0 to
// its negative at half a period.
void CWaveMakerModel::traverseAnimDetail()
{
	CTransform::traverseAnimDetail();
	CScene* scene = getOwnerScene();
	vxassert(scene);
	auto* shape = static_cast<CWaveMakerShape*>(Shape.getPtr());
	if (!scene || !shape)
		return;
	const CVector world = getWorldMatrix().getPos();
	const CVector2f pos(world.x, world.y);
	CWaterHeightMap& hm = CWaterPoolManager::getInstance().getPoolByID(shape->getPoolID());
	// After a long frame the clock moves by at most one propagation time, so the wave maker does
	// not run ahead of the height map.
	_Time += std::min(scene->getEllapsedTime(), hm.getPropagationTime());
	// From a file: a wave maker without a period or smaller than a cell disturbs nothing.
	const float period = shape->getPeriod();
	// Written as negated comparisons, the test also turns away values that are not numbers, for
	// which every comparison is false.
	if (!(period > 0.f) || !(shape->getRadius() >= 1.f))
		return;
	if (shape->getImpulsionMode())
	{
		// Subtracting the period instead of resetting to 0 keeps the remainder: with a period of
		// 2, a time of 2.1 goes on from 0.1, and the pushes do not drift.
		if (_Time > period)
		{
			_Time -= period;
			hm.perturbate(pos, shape->getIntensity(), shape->getRadius());
		}
	}
	else
		hm.perturbate(pos, shape->getIntensity() * std::cos(_Time * Pi * (2.f / period)), shape->getRadius());
}

} // namespace VX3D
