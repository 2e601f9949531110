/*
 * Turns a stored patch, made of packed control points and of tile tables sized by its two orders,
 * into two root faces of a tessellation, and ties their edges to the neighbouring patches. A patch
 * is read and checked by serial, compiled, bound, unbound and released, in that order. Corners and
 * edges are numbered 0 to 3 around the patch, edge i running from corner i to the next. Surface
 * points are evaluated from a single cache of unpacked control points that all patches share. Many
 * methods only check that both roots exist and then hand the work down to them.
 */
#include "vyx/3d/patch.h"

#include <algorithm>
#include <cmath>

#include "vyx/3d/landscape.h"
#include "vyx/3d/patchdlm_context.h"
#include "vyx/3d/patchuv_locator.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// The tile-corner colour of records before version 7: the colour, then a light vector that is
// read and dropped.
struct CTileColorOldPatchVersion6
{
	uint16 Color = 0;
	uint8 LightX = 0, LightY = 0, LightZ = 0;

	void serial(IStream& f)
	{
		vxassert(f.isReading());
		f.xmlSerial(Color, "COLOR");
		f.xmlPush("LIGHT_VECTOR");
		f.serial(LightX, LightY, LightZ);
		f.xmlPop();
	}
};

bool isValidOrder(uint8 order)
{
	// compile relies on the orders being powers of two, since it turns them into levels through
	// log2Order.
	return order == 2 || order == 4 || order == 8 || order == 16;
}

void refuse(IStream& f, const char* what, size_t count, size_t expected)
{
	throw EInvalidDataStream(f, toString("Invalid patch record: %s count %u where the orders give %u", what,
	                                     uint32(count), uint32(expected)));
}

} // namespace

void CVector3s::serial(IStream& f)
{
	f.serial(x, y, z);
}

namespace
{

// The cast drops the fraction: with bias 10 and scale 0.25, the value 10.6 gives 2.4, is stored as
// 2 and unpacks to 10.5. Clamping comes first because converting a float outside the range of
// sint16 is undefined.
sint16 packAxis(float v, float bias, float scale)
{
	float q = (v - bias) / scale;
	// NaN and infinities clamp like any value out of range.
	if (!(q >= -32768.f))
		q = -32768.f;
	if (q > 32767.f)
		q = 32767.f;
	return sint16(q);
}

} // namespace

void CVector3s::pack(const CVector& v, const CVector& bias, float scale)
{
	x = packAxis(v.x, bias.x, scale);
	y = packAxis(v.y, bias.y, scale);
	z = packAxis(v.z, bias.z, scale);
}

// Reverses pack only when given the same bias and scale, which for a patch come from its zone.
void CVector3s::unpack(CVector& v, const CVector& bias, float scale) const
{
	v.x = float(x) * scale + bias.x;
	v.y = float(y) * scale + bias.y;
	v.z = float(z) * scale + bias.z;
}

// Reads records from version 2 on and writes the current version. Fields that an older record
// lacks get defaults. On reading, the orders are checked first and then the length of each array
// against them; a mismatch throws.
void CPatch::serial(IStream& f)
{
	const uint32 ver = f.serialVersion(CurrentVersion);
	if (ver < 2)
		throw EOlderStream(f, ver, 2);

	f.xmlPush("VERTICIES");
	for (CVector3s& v : Vertices)
		f.serial(v);
	f.xmlPop();
	f.xmlPush("TANGENTS");
	for (CVector3s& v : Tangents)
		f.serial(v);
	f.xmlPop();
	f.xmlPush("INTERIORS");
	for (CVector3s& v : Interiors)
		f.serial(v);
	f.xmlPop();

	f.xmlSerial(Tiles, "TILES");
	if (ver >= 7)
		f.xmlSerial(TileColors, "TILE_COLORS");
	else
	{
		std::vector<CTileColorOldPatchVersion6> oldColors;
		f.xmlSerial(oldColors, "TILE_COLORS");
		TileColors.resize(oldColors.size());
		for (size_t i = 0; i < oldColors.size(); ++i)
			TileColors[i].Color = oldColors[i].Color;
	}

	f.xmlSerial(OrderS, "ORDER_S");
	f.xmlSerial(OrderT, "ORDER_T");
	f.xmlSerial(CompressedLumels, "COMPRESSED_LUMELS");

	if (ver >= 3)
	{
		f.xmlSerial(NoiseRotation, "NOISE_ROTATION");
		f.xmlSerial(_CornerSmoothFlag, "CORNER_SMOOTH_FLAG");
	}
	else
	{
		NoiseRotation = 0;
		_CornerSmoothFlag = 0;
	}

	// Records without flags get 0x3C, which is bits 2 to 5: the smooth bits of all four edges as
	// setSmoothFlag lays them out.
	if (ver >= 4)
		f.xmlSerial(Flags, "FLAGS");
	else
		Flags = 0x3C;

	if (!f.isReading())
	{
		f.xmlSerial(TileLightInfluences, "TILE_LIGHT_INFLUENCES");
		return;
	}

	// The orders size every array; the code that compiles a patch indexes them by the orders.
	if (!isValidOrder(OrderS) || !isValidOrder(OrderT))
		throw EInvalidDataStream(f, toString("Invalid patch record: orders %u x %u", uint32(OrderS), uint32(OrderT)));
	// Orders 4 x 8 call for 32 tiles, 5 x 9 = 45 tile colours, 256 lumel bytes and 3 x 5 = 15
	// light influences.
	const size_t s = OrderS, t = OrderT;
	if (Tiles.size() != s * t)
		refuse(f, "tile", Tiles.size(), s * t);
	if (TileColors.size() != (s + 1) * (t + 1))
		refuse(f, "tile colour", TileColors.size(), (s + 1) * (t + 1));
	if (CompressedLumels.size() != s * t * 8)
		refuse(f, "compressed lumel byte", CompressedLumels.size(), s * t * 8);

	if (ver >= 5)
	{
		f.xmlSerial(TileLightInfluences, "TILE_LIGHT_INFLUENCES");
		if (TileLightInfluences.size() != (s / 2 + 1) * (t / 2 + 1))
			refuse(f, "light influence", TileLightInfluences.size(), (s / 2 + 1) * (t / 2 + 1));
	}
	else
		clearTileLightInfluences();

	// Tiles of records before version 6 are all set to AboveWater, whatever their flags held.
	if (ver < 6)
		for (CTileElement& tile : Tiles)
			tile.setVegetableState(CTileElement::AboveWater);
}

// Each corner has its own bit, so corner 2 uses mask 4. The test after the assert ignores a corner
// out of range if execution gets past the assert.
void CPatch::setCornerSmoothFlag(uint corner, bool smooth)
{
	vxassert(corner <= 3);
	if (corner > 3)
		return;
	const uint8 mask = uint8(1u << corner);
	_CornerSmoothFlag = smooth ? uint8(_CornerSmoothFlag | mask) : uint8(_CornerSmoothFlag & ~mask);
}

bool CPatch::getCornerSmoothFlag(uint corner) const
{
	vxassert(corner <= 3);
	return corner <= 3 && (_CornerSmoothFlag & (1u << corner)) != 0;
}

// The orders must be set before this runs, as they give the size. Both light ids of each entry
// become 0xFF.
void CPatch::clearTileLightInfluences()
{
	TileLightInfluences.assign(size_t(OrderS / 2 + 1) * size_t(OrderT / 2 + 1), CTileLightInfluence());
	for (CTileLightInfluence& tli : TileLightInfluences)
		tli.LightIds[0] = tli.LightIds[1] = 0xFF;
}

namespace
{

// The patch whose points the cache holds; forgotten when that patch is released or destroyed.
const CPatch* CachePatch = nullptr;

// This is one object for the whole program, not one per thread, so surface points must be computed
// on a single thread.
CBezierPatch& cacheBezier()
{
	static CBezierPatch cache;
	return cache;
}

// The cache is matched by address alone. If a freed patch stayed registered, a new patch allocated
// at the same address would be given the old points.
void forgetCache(const CPatch* patch)
{
	if (CachePatch == patch)
		CachePatch = nullptr;
}

uint log2Order(uint8 order)
{
	// Finds the largest l with 2^l <= order: 16 gives 4, and 0 or 1 gives 0.
	uint l = 0;
	while ((1u << (l + 1)) <= order)
		++l;
	return l;
}

} // namespace

CPatch::~CPatch()
{
	release();
	VegetableClipBlocks.clear();
	TessBlocks.clear();
}

// Attaches the patch to its zone and builds the roots. The orders passed in must equal those
// already stored, and all four corner vertices must exist; otherwise it returns before changing
// anything. An errorSize of 0 asks for a default, which has to be computed after Zone is set
// because unpack takes bias and scale from the zone.
void CPatch::compile(CZone* z, uint patchId, uint8 orderS, uint8 orderT, CTessVertex* baseVertices[4], float errorSize)
{
	vxassert(z);
	vxassert(patchId < 0x10000);
	vxassert(orderS == 2 || orderS == 4 || orderS == 8 || orderS == 16);
	vxassert(orderT == 2 || orderT == 4 || orderT == 8 || orderT == 16);
	vxassert(OrderS == orderS);
	vxassert(OrderT == orderT);
	if (!z || !isValidOrder(orderS) || !isValidOrder(orderT) || OrderS != orderS || OrderT != orderT)
		return;
	for (int i = 0; i < 4; ++i)
		vxassert(baseVertices[i]);
	if (!baseVertices[0] || !baseVertices[1] || !baseVertices[2] || !baseVertices[3])
		return;
	Zone = z;
	// A patch starts as a list of one, linked to itself, and release asserts that it is back in
	// that state.
	_ULNearPrec = _ULNearNext = this;
	MasterBlock.init(this);
	PatchId = uint16(patchId);
	if (errorSize != 0)
		ErrorSize = errorSize;
	else
		computeDefaultErrorSize();

	// For orders 16 x 4, ls = 4 and lt = 2, so the three limits become 6, 4 and 2.
	const sint32 ls = sint32(log2Order(orderS)), lt = sint32(log2Order(orderT));
	TileLimitLevel = ls + lt;
	TessBlockLimitLevel = ls + lt - 2;
	SquareLimitLevel = std::max(ls, lt) - std::min(ls, lt);

	for (int i = 0; i < 4; ++i)
		BaseVertices[i] = baseVertices[i];
	makeRoots();
}

namespace
{

// The same four corners as CornerST in the same order, with 0x8000 in the place of 1.
const CParamCoord CornerParams[4] = {CParamCoord(uint16(0), uint16(0)), CParamCoord(uint16(0), uint16(0x8000)),
                                     CParamCoord(uint16(0x8000), uint16(0x8000)),
                                     CParamCoord(uint16(0x8000), uint16(0))};
const float CornerST[4][2] = {{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}};

} // namespace

// Places the corner vertices, then cuts the patch along a diagonal into two faces. It returns
// without roots if there is no landscape to allocate them from or if roots already exist.
void CPatch::makeRoots()
{
	for (int i = 0; i < 4; ++i)
	{
		CTessVertex& v = *BaseVertices[i];
		v.Pos = v.StartPos = v.EndPos = computeVertex(CornerST[i][0], CornerST[i][1]);
		BaseFarVertices[i].Source = &v;
		BaseFarVertices[i].Param = CornerParams[i];
	}
	vxassert(isRenderClipped() == true);
	vxassert(Son0 == NULL);
	vxassert(Son1 == NULL);
	CLandscape* land = getLandscape();
	vxassert(land);
	if (!land || Son0 || Son1)
		return;

	Son0 = land->allocTessFace();
	Son1 = land->allocTessFace();
	// (base, left, right) corners of each root.
	static const int SquareOrWide[2][3] = {{1, 2, 0}, {3, 0, 2}};
	static const int Tall[2][3] = {{0, 1, 3}, {2, 3, 1}};
	// A tall patch is cut between corners 1 and 3, a square or wide one between corners 0 and 2.
	// getRootFaceForEdge, getRootVertexForEdge and changeEdgeNeighbor have this layout written
	// into them and must change along with it.
	const int(*corners)[3] = OrderS < OrderT ? Tall : SquareOrWide;
	CTessFace* roots[2] = {Son0, Son1};
	for (int r = 0; r < 2; ++r)
	{
		CTessFace& f = *roots[r];
		const int b = corners[r][0], l = corners[r][1], rt = corners[r][2];
		f.Patch = this;
		f.Level = 0;
		f.VBase = BaseVertices[b];
		f.VLeft = BaseVertices[l];
		f.VRight = BaseVertices[rt];
		f.FVBase = &BaseFarVertices[b];
		f.FVLeft = &BaseFarVertices[l];
		f.FVRight = &BaseFarVertices[rt];
		f.ParamBase = CornerParams[b];
		f.ParamLeft = CornerParams[l];
		f.ParamRight = CornerParams[rt];
		// Each root covers half of the patch and so gets half of its error size.
		f.FaceSize = ErrorSize / 2;
		f.FLeft = f.FRight = nullptr;
		f.computeSplitCenter();
	}
	// The diagonal is the base edge of both roots, which makes each the base neighbour of the
	// other.
	Son0->FBase = Son1;
	Son1->FBase = Son0;

	clearTessBlocks();
	resetMasterBlock();
	for (CTessFarVertex& fv : BaseFarVertices)
		appendFarVertexToRenderList(&fv);
	appendFaceToRenderList(Son0);
	appendFaceToRenderList(Son1);

	for (CTessFace* f : roots)
		for (CTessVertex* v : {f->VBase, f->VLeft, f->VRight})
		{
			v->LargestFaceSize = 1.f;
			v->MaxNearLimit = 1.f;
		}
}

// Undoes compile. It can be called twice, or on a patch that was never compiled, since the steps
// that need a zone are skipped without one. The patch should be unbound by now, as the asserts on
// the edge links expect.
void CPatch::release()
{
	// Only a compiled patch can be in the render thread's cache: one outside any landscape (a zone
	// read on the zone loader's thread, deleted there) leaves it alone.
	if (Zone)
		forgetCache(this);
	if (Zone)
	{
		if (!isRenderClipped())
		{
			deleteVBAndFaceVector();
			Zone->setPatchRenderClippedBoth(PatchId);
		}
		vxassert(Son0 && Son1);
		if (Son0 && Son1)
		{
			vxassert(Son0->isLeaf() && Son1->isLeaf());
			vxassert(Son0->FLeft == NULL);
			vxassert(Son0->FRight == NULL);
			vxassert(Son1->FLeft == NULL);
			vxassert(Son1->FRight == NULL);
			// A patch released while split gives its whole tree back all the same.
			Son0->forceMerge();
			Son1->forceMerge();
		}
		freeFarRenderPasses();
		if (CLandscape* land = getLandscape())
		{
			land->freeTessFace(Son0);
			land->freeTessFace(Son1);
		}
	}
	// The orders stay: they belong to the stored record, which a released zone still gives out.
	Son0 = Son1 = nullptr;
	if (Zone)
		Zone->setPatchRenderClippedBoth(PatchId);
	clearTessBlocks();
	resetMasterBlock();
	// Cleared only now, because getLandscape reaches the landscape through Zone and the faces
	// above are given back to it.
	Zone = nullptr;
	if (_ULNearPrec)
	{
		vxassert(_ULNearPrec == this && _ULNearNext == this);
		_ULNearPrec = _ULNearNext = nullptr;
	}
	delete _DLMContext;
	_DLMContext = nullptr;
	_DLMContextRefCount = 0;
	for (CTessVertex*& v : BaseVertices)
		v = nullptr;
	for (CZone*& z : _BindZoneNeighbor)
		z = nullptr;
}

namespace
{

// The faces that stand for a split neighbour while an edge bound to 2 or 4 smaller patches is
// bound: one edge face per edge, two quarter faces per edge. One set per thread, so that
// landscapes of two threads never share them.
CTessFace* bindEdgeFace(uint edge)
{
	// The next bind of the same edge on this thread overwrites the face, whichever patch it is
	// for, so its contents must not be relied on after that.
	thread_local CTessFace faces[4];
	return &faces[edge & 3];
}

CTessFace* bindQuarterFace(uint edge, uint quarter)
{
	thread_local CTessFace faces[8];
	return &faces[2 * (edge & 3) + (quarter & 1)];
}

// Empties a static face for a new bind.
CTessFace* resetBindFace(CTessFace* f)
{
	f->Patch = nullptr;
	f->FBase = f->FLeft = f->FRight = nullptr;
	f->SonLeft = f->SonRight = nullptr;
	f->VBase = f->VLeft = f->VRight = nullptr;
	return f;
}

} // namespace

// Follows the corner layout of makeRoots: in a tall patch Son0 has corners 0, 1 and 3 and so owns
// edges 0 and 3; otherwise it has corners 0, 1 and 2 and owns edges 0 and 1.
CTessFace* CPatch::getRootFaceForEdge(sint edge) const
{
	vxassert(edge >= 0 && edge <= 3);
	if (edge < 0 || edge > 3)
		return nullptr;
	if (OrderS < OrderT)
		return (edge == 0 || edge == 3) ? Son0 : Son1;
	return (edge == 0 || edge == 1) ? Son0 : Son1;
}

// Gives the vertex at the first corner of the edge, which is corner 2 for edge 2. In a tall patch
// that is the base of Son1, in the others the left vertex of Son0.
CTessVertex* CPatch::getRootVertexForEdge(sint edge) const
{
	vxassert(edge >= 0 && edge <= 3);
	if (edge < 0 || edge > 3 || !Son0 || !Son1)
		return nullptr;
	if (OrderS < OrderT)
	{
		switch (edge)
		{
			case 0:
				return Son0->VBase;
			case 1:
				return Son0->VLeft;
			case 2:
				return Son1->VBase;
			default:
				return Son0->VRight;
		}
	}
	switch (edge)
	{
		case 0:
			return Son0->VRight;
		case 1:
			return Son0->VBase;
		case 2:
			return Son0->VLeft;
		default:
			return Son1->VBase;
	}
}

// Sets this patch's side of the link only; the neighbour's side has to be set separately.
void CPatch::changeEdgeNeighbor(sint edge, CTessFace* to)
{
	vxassert(edge >= 0 && edge <= 3);
	if (edge < 0 || edge > 3)
		return;
	CTessFace* root = getRootFaceForEdge(edge);
	if (!root)
		return;
	// Tall patches link their long edges 0 and 2 on the left, the others on the right.
	const bool left = OrderS < OrderT ? (edge == 0 || edge == 2) : (edge == 1 || edge == 3);
	(left ? root->FLeft : root->FRight) = to;
}

CTessFace* CPatch::linkTessFaceWithEdge(const CVector2f& uv0, const CVector2f& uv1, CTessFace* linkTo)
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return nullptr;
	CTessFace* found = Son0->linkTessFaceWithEdge(uv0, uv1, linkTo);
	return found ? found : Son1->linkTessFaceWithEdge(uv0, uv1, linkTo);
}

namespace
{

// The first and second points of an edge, in tile units.
void edgePoints(const CPatch& pa, uint edge, CVector2f& first, CVector2f& second)
{
	const float s = pa.OrderS, t = pa.OrderT;
	const CVector2f corners[4] = {CVector2f(0, 0), CVector2f(0, t), CVector2f(s, t), CVector2f(s, 0)};
	first = corners[edge & 3];
	second = corners[(edge + 1) & 3];
}

} // namespace

// Links the outer edges of the roots to the neighbours. NPatchs is 1 for one neighbour patch along
// the whole edge, 2 or 4 for that many smaller ones, and 5 when this patch takes up only part of a
// bigger neighbour's edge. Both roots must be unsplit and unlinked on entry.
void CPatch::bind(CBindInfo bindInfos[4], bool rebind)
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	vxassert(Son0->isLeaf() && Son1->isLeaf());
	vxassert(Son0->FLeft == NULL);
	vxassert(Son0->FRight == NULL);
	vxassert(Son1->FLeft == NULL);
	vxassert(Son1->FRight == NULL);

	// All four edges are recorded before any is linked: the case of a bigger neighbour reads its
	// entry back through getBindNeighbor, and other patches look at these entries to tell whether
	// this one has been bound.
	for (int e = 0; e < 4; ++e)
		_BindZoneNeighbor[e] = bindInfos[e].Zone;

	if (rebind)
	{
		// The three vertices of Son0 and the base of Son1 are the four corners; the other two
		// vertices of Son1 are shared with Son0.
		checkFillVertexVBFar(Son0->FVBase);
		checkFillVertexVBFar(Son0->FVLeft);
		checkFillVertexVBFar(Son0->FVRight);
		checkFillVertexVBFar(Son1->FVBase);
	}
	else
	{
		// The corners are moved first, because the split centres below are computed from them.
		for (int i = 0; i < 4; ++i)
		{
			CTessVertex& v = *BaseVertices[i];
			v.Pos = v.StartPos = v.EndPos = computeVertex(CornerST[i][0], CornerST[i][1]);
		}
		Son0->computeSplitCenter();
		Son1->computeSplitCenter();
	}

	for (int e = 0; e < 4; ++e)
	{
		CBindInfo& bind = bindInfos[e];
		vxassert(bind.NPatchs==0 || bind.NPatchs==1 || bind.NPatchs==2 || bind.NPatchs==4 || bind.NPatchs==5);
		const sint n = bind.NPatchs;
		// A neighbour the zone could not find binds nothing on that edge.
		bool complete = n >= 1 && n <= 5;
		for (sint k = 0; complete && k < (n == 5 ? 1 : n); ++k)
			complete =
			    bind.Next[k] && bind.Next[k]->Son0 && bind.Next[k]->Son1 && bind.Edge[k] >= 0 && bind.Edge[k] <= 3;
		if (!complete)
			continue;
		CTessFace* root = getRootFaceForEdge(e);

		if (n == 1)
		{
			// Both sides are linked here, whichever of the two patches is bound first.
			changeEdgeNeighbor(e, bind.Next[0]->getRootFaceForEdge(bind.Edge[0]));
			bind.Next[0]->changeEdgeNeighbor(bind.Edge[0], root);
		}
		else if (n == 2 || n == 4)
		{
			// One root edge meets several patches, so a substitute face plays the part of a
			// neighbour that is already split. With two patches its sons are their roots; with
			// four, its sons are two quarter faces holding two roots each. SonRight takes the
			// patches that come first along the edge, SonLeft the later ones.
			CTessFace* ef = resetBindFace(bindEdgeFace(uint(e)));
			changeEdgeNeighbor(e, ef);
			ef->FBase = root;
			if (n == 2)
			{
				ef->SonRight = bind.Next[0]->getRootFaceForEdge(bind.Edge[0]);
				ef->SonLeft = bind.Next[1]->getRootFaceForEdge(bind.Edge[1]);
				ef->VBase = bind.Next[0]->getRootVertexForEdge(bind.Edge[0]);
			}
			else
			{
				CTessFace* q0 = resetBindFace(bindQuarterFace(uint(e), 0));
				CTessFace* q1 = resetBindFace(bindQuarterFace(uint(e), 1));
				ef->SonRight = q0;
				ef->SonLeft = q1;
				ef->VBase = bind.Next[1]->getRootVertexForEdge(bind.Edge[1]);
				q0->FBase = &CTessFace::MultiBindMarkerFace;
				q0->SonRight = bind.Next[0]->getRootFaceForEdge(bind.Edge[0]);
				q0->SonLeft = bind.Next[1]->getRootFaceForEdge(bind.Edge[1]);
				q0->VBase = bind.Next[0]->getRootVertexForEdge(bind.Edge[0]);
				q1->FBase = &CTessFace::MultiBindMarkerFace;
				q1->SonRight = bind.Next[2]->getRootFaceForEdge(bind.Edge[2]);
				q1->SonLeft = bind.Next[3]->getRootFaceForEdge(bind.Edge[3]);
				q1->VBase = bind.Next[2]->getRootVertexForEdge(bind.Edge[2]);
			}
			// The smaller patches get the shared marker as neighbour instead of this root, which
			// sets a multiple bind apart from a plain one.
			for (sint k = 0; k < n; ++k)
				bind.Next[k]->changeEdgeNeighbor(bind.Edge[k], &CTessFace::MultiBindMarkerFace);
		}
		else if (n == 5)
		{
			CPatch* big = bind.Next[0];
			if (rebind)
				vxassert(bind.Next[0]->_BindZoneNeighbor[bind.Edge[0]]);
			// Without the bigger patch bound yet, its own bind links this one.
			if (!big->_BindZoneNeighbor[bind.Edge[0]])
				continue;
			CBindInfo bindInfo;
			getBindNeighbor(uint(e), bindInfo);
			vxassert(bindInfo.Zone!=NULL && bindInfo.NPatchs==1);
			if (!bindInfo.Zone || bindInfo.NPatchs != 1)
				continue;
			// Maps both ends of this edge into the bigger patch and divides by that patch's
			// orders, giving coordinates from 0 to 1. If either end falls in some other patch, the
			// edge is left unlinked.
			CPatchUVLocator locator;
			locator.build(this, e, bindInfo);
			CVector2f ends[2];
			edgePoints(*this, uint(e), ends[0], ends[1]);
			bool ok = true;
			for (CVector2f& p : ends)
			{
				CPatch* patchNeighbor = nullptr;
				CVector2f q;
				locator.locateUV(p, locator.selectPatch(p), patchNeighbor, q);
				vxassert(patchNeighbor == bindInfo.Next[0]);
				ok = ok && patchNeighbor == big;
				p = CVector2f(q.x / float(big->OrderS), q.y / float(big->OrderT));
			}
			if (!ok)
				continue;
			CTessFace* faceNeighbor = big->linkTessFaceWithEdge(ends[0], ends[1], root);
			vxassert(faceNeighbor);
			if (faceNeighbor)
				changeEdgeNeighbor(e, faceNeighbor);
		}
	}

	// Comes after the loop, so that the roots see the links of all four edges.
	Son0->updateBind();
	Son1->updateBind();
}

// Takes the links away before merging, and leaves the roots as bind and release expect them:
// unsplit and without edge neighbours.
void CPatch::unbind()
{
	vxassert(Son0 && Son1);
	if (Son0 && Son1)
	{
		Son0->unbind();
		Son1->unbind();
		Son0->forceMerge();
		Son1->forceMerge();
		vxassert(Son0->isLeaf() && Son1->isLeaf());
		vxassert(Son0->FLeft == NULL);
		vxassert(Son0->FRight == NULL);
		vxassert(Son1->FLeft == NULL);
		vxassert(Son1->FRight == NULL);
	}
	for (CZone*& z : _BindZoneNeighbor)
		z = nullptr;
}

// An edge without a recorded zone gives a null Zone and a count of 0, so callers must test Zone
// before using the rest.
void CPatch::getBindNeighbor(uint edge, CBindInfo& bindInfo) const
{
	vxassert(edge < 4);
	if (edge < 4 && _BindZoneNeighbor[edge] && Zone)
		Zone->buildBindInfo(PatchId, edge, _BindZoneNeighbor[edge], bindInfo);
	else
	{
		bindInfo.Zone = nullptr;
		bindInfo.NPatchs = 0;
		bindInfo.MultipleBindNum = 0;
	}
}

CLandscape* CPatch::getLandscape() const
{
	return Zone ? Zone->getLandscape() : nullptr;
}

void CPatch::unpack(CBezierPatch& p) const
{
	vxassert(Zone);
	const CVector bias = Zone ? Zone->getPatchBias() : CVector();
	const float scale = Zone ? Zone->getPatchScale() : 1.f;
	for (int i = 0; i < 4; ++i)
		Vertices[i].unpack(p.Vertices[i], bias, scale);
	for (int i = 0; i < 8; ++i)
		Tangents[i].unpack(p.Tangents[i], bias, scale);
	for (int i = 0; i < 4; ++i)
		Interiors[i].unpack(p.Interiors[i], bias, scale);
}

// The result points to the shared cache and holds this patch's points only until another patch is
// unpacked, so it should be used at once and not kept.
const CBezierPatch* CPatch::unpackIntoCache() const
{
	if (CachePatch != this)
	{
		unpack(cacheBezier());
		CachePatch = this;
	}
	return &cacheBezier();
}

// Evaluates the surface at s and t, each from 0 to 1, and adds noise only if the landscape has it
// enabled. A patch without a zone has no landscape and gives the bare surface.
CVector CPatch::computeVertex(float s, float t) const
{
	CVector p = unpackIntoCache()->eval(s, t);
	const CLandscape* land = getLandscape();
	if (!land || !land->isNoiseEnabled())
		return p;
	// A bank with no map but the empty one displaces nothing.
	const CTileBank& bank = land->TileBank;
	const uint maps = bank.getDisplacementMapCount();
	if (maps == 0 || (maps == 1 && bank.getDisplacementMapName(0) == "EmptyDisplacementMap"))
		return p;
	return p + computeNoiseDisplacement(s, t);
}

// At a corner, the corner vertex's own position is returned instead of a newly evaluated one. The
// comparison is exact, so a coordinate that is off by rounding is treated as an ordinary point.
CVector CPatch::computeVertexButCorner(float s, float t, bool& onCorner) const
{
	vxassert(Zone);
	onCorner = false;
	for (int i = 0; i < 4; ++i)
		if (s == CornerST[i][0] && t == CornerST[i][1] && BaseVertices[i])
		{
			onCorner = true;
			return BaseVertices[i]->EndPos;
		}
	return computeVertex(s, t);
}

// Makes adjoining patches meet along an edge by taking the mean of both surfaces: heights 4 and 6
// give 5. Corners use their vertex, and inner points need this patch alone.
CVector CPatch::computeContinousVertex(float s, float t) const
{
	vxassert(Zone);
	// Turns the coordinates into edge numbers: s = 0 is edge 0, t = 1 is edge 1, s = 1 is edge 2
	// and t = 0 is edge 3. Two matches mean a corner, none an inner point.
	const int es = s == 0.f ? 0 : (s == 1.f ? 2 : -1);
	const int et = t == 0.f ? 3 : (t == 1.f ? 1 : -1);
	if (es < 0 && et < 0)
		return computeVertex(s, t);
	if (es >= 0 && et >= 0)
	{
		// Corners (0, 3) -> 0, (0, 1) -> 1, (2, 1) -> 2, (2, 3) -> 3.
		const int corner = es == 0 ? (et == 3 ? 0 : 1) : (et == 1 ? 2 : 3);
		if (BaseVertices[corner])
			return BaseVertices[corner]->EndPos;
		return computeVertex(s, t);
	}
	const CVector p = computeVertex(s, t);
	CBindInfo bindInfo;
	getBindNeighbor(uint(es >= 0 ? es : et), bindInfo);
	if (!bindInfo.Zone)
		return p;
	CPatchUVLocator locator;
	locator.build(this, es >= 0 ? es : et, bindInfo);
	// The locator works in tile units, so t = 0.5 with order 16 goes in as 8. Its result is
	// divided by the neighbour's own orders, which may differ from these.
	const CVector2f st(s * float(OrderS), t * float(OrderT));
	CPatch* neighbor = nullptr;
	CVector2f nst;
	locator.locateUV(st, locator.selectPatch(st), neighbor, nst);
	if (!neighbor || !neighbor->Zone)
		return p;
	bool onCorner = false;
	const CVector q =
	    neighbor->computeVertexButCorner(nst.x / float(neighbor->OrderS), nst.y / float(neighbor->OrderT), onCorner);
	// A point on this edge can be a corner of the neighbour, as where two smaller patches meet.
	// That corner already has its position, so it is taken as it is and not averaged.
	return onCorner ? q : (p + q) * 0.5f;
}

namespace
{

float clamp01(float v)
{
	// NaN fails the first comparison and gives 0.
	return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;
}

} // namespace

CVector CPatch::getTesselatedPos(const CVector2f& uv) const
{
	vxassert(Son0 && Son1);
	CVector ret(0, 0, 0);
	if (!Son0 || !Son1)
		return ret;
	const CVector2f p(clamp01(uv.x), clamp01(uv.y));
	Son0->getTesselatedPos(p, true, ret);
	Son1->getTesselatedPos(p, true, ret);
	return ret;
}

void CPatch::appendTessellationLeaves(std::vector<const CTessFace*>& leaves) const
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	Son0->appendTessellationLeaves(leaves);
	Son1->appendTessellationLeaves(leaves);
}

// Returns null if the tile table does not match the orders. A coordinate of 1 would fall just past
// the table and is pulled back: with order 4 it gives 1152 >> 8 = 4, clamped to tile 3.
CTileElement* CPatch::getTileElement(const CVector2f& uv)
{
	if (OrderS == 0 || OrderT == 0 || Tiles.size() != size_t(OrderS) * OrderT)
		return nullptr;
	const auto index = [](float v, uint order) -> uint
	{
		const float f = std::floor(256.f * float(order) * v + 128.f);
		// NaN and negatives give 0.
		uint i = f > 0.f ? (f < 65536.f ? uint(f) >> 8 : 256u) : 0u;
		return std::min(i, order - 1);
	};
	return &Tiles[index(uv.x, OrderS) + index(uv.y, OrderT) * OrderS];
}

uint8 CPatch::getOrderForEdge(sint8 edge) const
{
	// Edges 1 and 3 run along s, edges 0 and 2 along t.
	return (edge & 1) ? OrderS : OrderT;
}

void CPatch::setSmoothFlag(uint edge, bool smooth)
{
	// Edges 0 to 3 use bits 2 to 5, so edge 2 has mask 0x10. Larger edge numbers wrap around.
	const uint8 mask = uint8(1u << ((edge & 3) + 2));
	Flags = smooth ? uint8(Flags | mask) : uint8(Flags & ~mask);
}

// A Bezier surface stays within the hull of its control points, so a box around all of them
// encloses it. The noise that computeVertex may add is not counted. The points go to a local
// patch, which leaves the shared cache alone.
CAABBox CPatch::computeBBox() const
{
	CBezierPatch p;
	unpack(p);
	CAABBox box;
	box.setCenter(p.Vertices[0]);
	box.setHalfSize(CVector());
	for (const CVector& v : p.Vertices)
		box.extend(v);
	for (const CVector& v : p.Tangents)
		box.extend(v);
	for (const CVector& v : p.Interiors)
		box.extend(v);
	return box;
}

void CPatch::computeDefaultErrorSize()
{
	CBezierPatch p;
	unpack(p);
	// The length of the cross product is the area of the parallelogram spanned by corners 0, 1 and
	// 2: a flat patch of 10 by 20 gives 200, and each root then gets 100.
	ErrorSize = ((p.Vertices[1] - p.Vertices[0]) ^ (p.Vertices[2] - p.Vertices[0])).norm();
}

void CPatch::refineAll()
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	Son0->refineAll();
	Son1->refineAll();
}

void CPatch::averageTesselationVertices()
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	// The corners are put back on the surface before the roots pass the call down, because the
	// faces below are built on them.
	for (int i = 0; i < 4; ++i)
		BaseVertices[i]->Pos = BaseVertices[i]->StartPos = BaseVertices[i]->EndPos =
		    computeVertex(CornerST[i][0], CornerST[i][1]);
	Son0->averageTesselationVertices();
	Son1->averageTesselationVertices();
}

void CPatch::refreshTesselationGeometry()
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	for (int i = 0; i < 4; ++i)
		BaseVertices[i]->Pos = BaseVertices[i]->StartPos = BaseVertices[i]->EndPos =
		    computeVertex(CornerST[i][0], CornerST[i][1]);
	Son0->refreshTesselationGeometry();
	Son1->refreshTesselationGeometry();
}

void CPatch::forceMergeAtTileLevel()
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	Son0->forceMergeAtTileLevel();
	Son1->forceMergeAtTileLevel();
}

void CPatch::deleteTileUvs()
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	Son0->deleteTileUvs();
	Son1->deleteTileUvs();
}

void CPatch::recreateTileUvs()
{
	vxassert(Son0 && Son1);
	if (!Son0 || !Son1)
		return;
	Son0->recreateTileUvs();
	Son1->recreateTileUvs();
}

// Copies the flags and nothing else of each tile. The orders must match, as otherwise the same
// index would mean a different place on the patch.
void CPatch::copyTileFlagsFromPatch(const CPatch* src)
{
	vxassert(src);
	if (!src)
		return;
	vxassert(OrderS == src->OrderS && OrderT == src->OrderT);
	if (OrderS != src->OrderS || OrderT != src->OrderT)
		return;
	const size_t n = std::min(Tiles.size(), src->Tiles.size());
	for (size_t i = 0; i < n; ++i)
		Tiles[i].Flags = src->Tiles[i].Flags;
}

void CPatch::setupColorsFromTileFlags(const CRGBA colors[4])
{
	if (OrderS == 0 || OrderT == 0 || Tiles.size() != size_t(OrderS) * OrderT ||
	    TileColors.size() != size_t(OrderS + 1) * (OrderT + 1))
		return;
	for (uint j = 0; j <= OrderT; ++j)
		for (uint i = 0; i <= OrderS; ++i)
		{
			// Colours sit on tile corners, one more per side than there are tiles, so the last
			// column and row borrow the last tile: with OrderS = 4, i = 4 uses tile 3.
			const uint ts = std::min(i, uint(OrderS) - 1), tt = std::min(j, uint(OrderT) - 1);
			// The mask keeps the index within the four colours passed in.
			const CRGBA& c = colors[Tiles[ts + tt * OrderS].getVegetableState() & 3];
			// Packs to 5, 6 and 5 bits by dropping the low ones: (255, 128, 0) gives 31, 32 and 0,
			// which is 0xFC00.
			TileColors[i + j * (OrderS + 1)].Color = uint16(((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3));
		}
}

} // namespace VX3D
