/*
 * Draws a light flare as additive textured quads whose brightness follows how much of the light
 * the depth buffer lets through. On each transparent pass traverseRender projects the flare to
 * pixels, reads an earlier occlusion query, issues a new one and moves Intensity towards the
 * result, then drawFlares builds the quads. With an occlusion mesh the test is drawn at once;
 * without one the model joins the scene's flare list, and updateOcclusionQuery, run between its
 * Begin and End calls, tests a single point. Queries, intensity and frame intervals are kept per
 * flare context, while buffers and materials are shared by all flares.
 */
#include "vyx/3d/flare_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vyx/3d/camera.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/render_trav.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

namespace
{

// One below the maximum on purpose: NoFrame + 1 must not wrap to 0, or the "drawn in the previous
// frame" test would succeed at frame 0 for a flare never drawn.
constexpr uint64 NoFrame = std::numeric_limits<uint64>::max() - 1;

// What every flare of every scene draws with, made on first use.
struct CFlareResources
{
	// A single world-space point, overwritten for each flare just before its query is drawn.
	CVertexBuffer PointVB;
	CVertexBuffer QuadVB;
	CMaterial MeasureMaterial;
	// Passes the depth test everywhere, so a query around it counts the pixels the mesh covers
	// whether hidden or not. This is the denominator of the visible ratio.
	CMaterial CountMaterial;
	CMaterial FlareMaterial;

	CFlareResources()
	{
		PointVB.setVertexFormat(CVertexBuffer::PositionFlag);
		PointVB.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
		PointVB.setNumVertices(1);
		PointVB.setName("CFlareModel::_OcclusionQueryVB");

		MeasureMaterial.initUnlit();
		MeasureMaterial.setZWrite(false);
		CountMaterial.initUnlit();
		CountMaterial.setZWrite(false);
		CountMaterial.setZFunc(CMaterial::ZAlways);

		QuadVB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
		QuadVB.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
		QuadVB.setNumVertices(4);
		QuadVB.setName("CFlareModel");
		{
			CVertexBufferReadWrite vba;
			QuadVB.lock(vba);
			// The order must match the corners given to drawQuad: X+Z, X-Z, -X-Z, -X+Z. These
			// never change, so later locks write positions only.
			const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
			for (uint i = 0; i < 4; ++i)
				vba.setTexCoord(i, 0, uv[i][0], uv[i][1]);
		}

		FlareMaterial.initUnlit();
		FlareMaterial.setBlend(true);
		// One plus One adds the flare to what is already on screen, so fading is done by darkening
		// the colour, not through alpha.
		FlareMaterial.setBlendFunc(CMaterial::BlendOne, CMaterial::BlendOne);
		FlareMaterial.setZWrite(false);
		// Flares ignore depth when drawn. Hiding them behind objects is the work of the queries
		// and Intensity alone.
		FlareMaterial.setZFunc(CMaterial::ZAlways);
		FlareMaterial.setLighting(false, CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255), CRGBA(0, 0, 0, 255),
		                          CRGBA(0, 0, 0, 255), 10.f);
		FlareMaterial.setDoubleSided(true);
	}
};

// The function-local static is built by the first call and reused by later ones, so callers share
// one set of buffers and must fill them right before drawing.
CFlareResources& resources()
{
	static CFlareResources r;
	return r;
}

void noPrograms(IDriver& drv)
{
	drv.activeVertexProgram(nullptr);
	drv.activeSecondaryProgram(nullptr);
	drv.activeTertiaryProgram(nullptr);
}

// Binds neither vertex buffer nor material: the caller must have set both, along with the model
// matrix. That lets occlusionTest draw the same mesh twice with different materials.
void drawMesh(IDriver& drv, const CMesh& mesh)
{
	for (uint32 block = 0; block < mesh.getNbMatrixBlock(); ++block)
		for (uint32 pass = 0; pass < mesh.getNbRdrPass(block); ++pass)
		{
			auto& ib = const_cast<CIndexBuffer&>(mesh.getRdrPassPrimitiveBlock(block, pass));
			drv.activeIndexBuffer(ib);
			drv.renderSimpleTriangles(0, ib.getNumIndexes() / 3);
		}
}

void drawQuad(IDriver& drv, ITexture* texture, const CVector& a, const CVector& b, const CVector& c, const CVector& d)
{
	CFlareResources& r = resources();
	{
		// The accessor lives in its own block so that it is gone before the buffer is activated
		// for drawing.
		CVertexBufferReadWrite vba;
		r.QuadVB.lock(vba);
		vba.setVertexCoord(0, a);
		vba.setVertexCoord(1, b);
		vba.setVertexCoord(2, c);
		vba.setVertexCoord(3, d);
	}
	r.FlareMaterial.setTexture(0, texture);
	drv.activeVertexBuffer(r.QuadVB);
	drv.renderRawQuads(r.FlareMaterial, 0, 1);
}

} // namespace

void CFlareModel::registerBasic()
{
	CScene::registerModel(FlareModelClassId, TransformShapeClassId, CFlareModel::creator);
}

CFlareModel::CFlareModel()
{
	std::fill(std::begin(LastRenderIntervalBegin), std::end(LastRenderIntervalBegin), NoFrame);
	std::fill(std::begin(LastRenderIntervalEnd), std::end(LastRenderIntervalEnd), NoFrame);
	// traverseRender returns during the opaque pass, so the model has to be registered as
	// transparent to be drawn at all.
	setTransparency(true);
	setOpacity(false);
	setRenderFilterType(RenderFilterFlag);
}

CFlareModel::~CFlareModel()
{
	releaseQueries();
}

// Yields null when Shape is empty or of another type, so callers check the result.
CFlareShape* CFlareModel::flareShape() const
{
	return dynamic_cast<CFlareShape*>(Shape.getPtr());
}

// The result indexes the per-context arrays. A model without a scene, or a context number out of
// range, falls back to slot 0.
uint CFlareModel::currentContext() const
{
	const uint c = _Scene ? _Scene->getFlareContext() : 0;
	return c < MaxNumFlareContexts ? c : 0;
}

void CFlareModel::releaseQueries()
{
	// Queries are deleted through the driver that made them. If that driver is no longer there,
	// the pointers are just cleared.
	IDriver* drv = _LastDrv.get();
	for (uint c = 0; c < MaxNumFlareContexts; ++c)
		for (uint slot = 0; slot < 2; ++slot)
		{
			for (IOcclusionQuery** q : {&OcclusionQuery[c][slot], &DrawQuery[c][slot]})
			{
				if (*q && drv)
					drv->deleteOcclusionQuery(*q);
				*q = nullptr;
			}
		}
}

void CFlareModel::traverseRender()
{
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	if (!scene)
		return;
	CRenderTrav& trav = scene->getRenderTrav();
	if (trav.isCurrentPassOpaque())
		return;
	IDriver* drv = trav.getDriver();
	vxassertmsg(drv, ("drv"));
	if (!drv || !drv->supportOcclusionQuery())
		return;
	if (drv != _LastDrv.get())
	{
		// Must run before _LastDrv changes, because releaseQueries deletes through _LastDrv.
		releaseQueries();
		_LastDrv = drv;
	}
	CFlareShape* shape = flareShape();
	vxassertmsg(shape, ("Shape"));
	if (!shape)
		return;

	const CFrustum& fr = trav.ViewFrustum;
	const CVector P = getWorldMatrix().getPos();
	const CVector V = trav.ViewMatrix.mulPoint(P);
	// View space has y as depth. Rejecting points at or before the near plane also keeps the
	// divisions by V.y below meaningful.
	if (V.y <= fr.Near)
		return;

	float distanceFactor = 1.f;
	if (!shape->getNoDistanceLimit())
	{
		const float maxDist = shape->getMaxViewDist();
		if (V.y > maxDist)
			return;
		const float d = V.y / maxDist;
		const float ratio = shape->getMaxViewDistRatio();
		// Full strength up to ratio, then a linear fade to 0 at maxDist. With maxDist 1000 and
		// ratio 0.8, a depth of 900 gives 1 - 0.1 / 0.2 = 0.5. A ratio of 1 never reaches the
		// division, as d is at most 1 here.
		if (d > ratio)
			distanceFactor = 1.f - (d - ratio) / (1.f - ratio);
	}

	uint32 width = 0, height = 0;
	drv->getWindowSize(width, height);
	const sint halfW = sint(width / 2), halfH = sint(height / 2);
	// Projects onto the near plane, then scales to pixels from the window centre. With Near 1,
	// Left -1, Right 1, width 800 and V.x / V.y = 2 / 4, the offset is 800 * 0.5 / 2 = 200, so sx
	// is 600.
	const sint sx =
	    halfW +
	    sint(std::trunc(float(width) * (fr.Near * V.x / V.y - (fr.Left + fr.Right) / 2) / (fr.Right - fr.Left)));
	// Subtracted from the centre because pixel rows grow downwards while view z grows upwards.
	const sint sy =
	    halfH -
	    sint(std::trunc(float(height) * (fr.Near * V.z / V.y - (fr.Bottom + fr.Top) / 2) / (fr.Top - fr.Bottom)));

	const uint64 f = drv->getFrameCount();
	CMesh* mesh = scene->getShapeBank() ? shape->getOcclusionTestMesh(*scene->getShapeBank()) : nullptr;
	const uint c = currentContext();

	// Read last frame's test; issue this frame's.
	bool issue = true, known = false;
	float v = 0.f;
	IOcclusionQuery* q1 = OcclusionQuery[c][1];
	IOcclusionQuery* d1 = DrawQuery[c][1];
	// Slot 1 is trusted only after two consecutive drawn frames. If the flare appears at frame 10,
	// frame 11 still skips the read and moves frame 10's query into slot 1, and frame 12 reads it.
	// Without this a query left from before a gap could set the brightness.
	if (LastRenderIntervalEnd[c] + 1 == f && LastRenderIntervalEnd[c] - LastRenderIntervalBegin[c] >= 1 && q1)
	{
		switch (q1->getResultState())
		{
			case IOcclusionQuery::NotAvailable:
				// The pending query stays in its slot and no new one is issued. Intensity keeps
				// its value for this frame.
				issue = false;
				break;
			case IOcclusionQuery::Occluded:
				v = 0.f;
				known = true;
				break;
			case IOcclusionQuery::NotOccluded:
				// A point test has no area to compare, so any visible sample means fully visible.
				// With a mesh the share counts: 30 of 120 pixels gives 0.25.
				if (!mesh || !d1)
				{
					v = 1.f;
					known = true;
				}
				else if (d1->getResultState() != IOcclusionQuery::NotAvailable)
				{
					const uint32 total = d1->getPassedSampleCount();
					// No pixel counted at all: the ratio says nothing.
					if (total != 0)
					{
						v = std::clamp(float(q1->getPassedSampleCount()) / float(total), 0.f, 1.f);
						known = true;
					}
				}
				break;
		}
	}
	if (issue)
	{
		// The newer queries move to slot 1 to be read later, and the ones just read return to slot
		// 0 for reuse. The swap must come before the test, which writes slot 0.
		std::swap(OcclusionQuery[c][0], OcclusionQuery[c][1]);
		std::swap(DrawQuery[c][0], DrawQuery[c][1]);
		if (mesh)
			occlusionTest(*mesh, *drv);
		else
		{
			// Pushes this model on the front of the scene's linked list. Its point test is not
			// drawn here but in updateOcclusionQuery.
			NextFlare = scene->_FirstFlare;
			scene->_FirstFlare = this;
		}
	}

	// A gap of even one frame starts a new interval at zero intensity, so a flare coming back into
	// view fades in instead of resuming its old brightness.
	if (LastRenderIntervalEnd[c] + 1 != f)
	{
		Intensity[c] = 0.f;
		LastRenderIntervalBegin[c] = f;
	}
	LastRenderIntervalEnd[c] = f;

	if (known)
	{
		vxassertmsg(v >= 0.f, ("visibilityRatio >= 0.f"));
		vxassertmsg(v <= 1.f, ("visibilityRatio <= 1.f"));
		const float persistence = shape->getPersistence();
		float& intensity = Intensity[c];
		if (persistence == 0.f)
			intensity = v;
		else
		{
			// Limits the change per frame, and the min and max stop it at v without overshoot.
			// With persistence 2 and an elapsed time of 0.5 the step is 0.25, so going from 0 to 1
			// takes four frames.
			const float step = scene->getEllapsedTime() / persistence;
			if (intensity > v)
				intensity = std::max(v, intensity - step);
			else if (intensity < v)
				intensity = std::min(v, intensity + step);
		}
	}
	if (Intensity[c] == 0.f)
		return;
	drawFlares(*drv, trav, sx, sy, width, height, distanceFactor, c);
}

void CFlareModel::drawFlares(IDriver& drv, const CRenderTrav& trav, sint sx, sint sy, uint32 width, uint32 height,
                             float distanceFactor, uint c)
{
	CFlareShape* shape = flareShape();
	if (!shape || width == 0 || height == 0)
		return;
	const CFrustum& fr = trav.ViewFrustum;
	const CVector I = trav.CamMatrix.getI(), J = trav.CamMatrix.getJ(), K = trav.CamMatrix.getK();
	const CVector camPos = trav.CamMatrix.getPos();
	const CVector P = getWorldMatrix().getPos();
	const float m = (fr.Near + fr.Far) / 2;
	const float r = m / fr.Near;
	const float intensity = Intensity[c];

	resources();
	noPrograms(drv);
	// In look-at mode the first quad is built in world space from the camera axes, so the matrix
	// is identity. Otherwise the world matrix places and turns it.
	drv.setupModelMatrix(shape->getLookAtMode() ? CMatrix() : getWorldMatrix());

	// Maps a pixel to a camera-space offset on the plane at depth m: column 0 gives Left * r and
	// column width gives Right * r. The y scale is negative, so row 0 lands on Top * r.
	const float xScale = (fr.Right - fr.Left) / float(width) * r, xOffset = fr.Left * r;
	const float yScale = -(fr.Top - fr.Bottom) / float(height) * r, yOffset = fr.Top * r;

	const sint halfW = sint(width / 2), halfH = sint(height / 2);
	// Distance from the window centre in half-widths: 1 at the left or right edge.
	const float dist =
	    std::sqrt(float((sx - halfW) * (sx - halfW) + (sy - halfH) * (sy - halfH))) / float(halfW ? halfW : 1);
	float factor;
	if (shape->getAttenuable())
	{
		const float range = shape->getAttenuationRange();
		// Leaving here when range is 0 also keeps the division below from dividing by zero.
		if (range == 0.f || dist > range)
			return;
		// Fades with distance from the centre. At full intensity, range 1 and dist 0.5, 255 * 0.5
		// is truncated to 127.
		factor = std::trunc(distanceFactor * 255.f * intensity * (1.f - dist / range));
	}
	else
		factor = std::trunc(distanceFactor * 255.f * intensity);
	CRGBA color = shape->getColor();
	color.modulateByFactor(color, uint(std::clamp(factor, 0.f, 255.f)));
	color.modulate(color, getMeanColor());
	// Black adds nothing under additive blending, so the quads are skipped.
	if (color == CRGBA(0, 0, 0, 255))
		return;
	resources().FlareMaterial.setColor(color);

	// Vector from the flare to the window centre, scaled by the spacing. The secondary flares are
	// strung along it.
	const float xDelta = float(halfW - sx) * shape->getFlareSpacing();
	const float yDelta = float(halfH - sy) * shape->getFlareSpacing();

	if (ITexture* first = shape->getTexture(0))
	{
		float size = shape->getSize(0);
		// Blends towards the disappear size as the flare fades. Size 2 and disappear size 4 at
		// intensity 0.25 give 0.5 + 3 = 3.5.
		if (shape->getScaleWhenDisappear())
			size = size * intensity + shape->getSizeDisappear() * (1.f - intensity);
		// Multiplying by depth along the view axis cancels perspective shrinking, so the size on
		// screen does not depend on distance.
		if (shape->getFirstFlareKeepSize())
			size *= fr.Near * ((P - camPos) * J);
		CVector X, Z;
		const bool lookAt = shape->getLookAtMode();
		if (shape->getAngleDisappear() != 0.f)
		{
			// No turn at full intensity, the whole angle at zero. 90 degrees at intensity 0.5
			// turns the quad by 45, converted here to radians.
			const float a = shape->getAngleDisappear() * (1.f - intensity) * 3.14159265358979f / 180.f;
			const float ca = std::cos(a), sa = std::sin(a);
			if (lookAt)
			{
				X = ca * I + sa * K;
				Z = ca * K - sa * I;
			}
			else
			{
				X = CVector(ca, 0, sa);
				Z = CVector(-sa, 0, ca);
			}
		}
		else if (lookAt)
		{
			X = I;
			Z = K;
		}
		else
		{
			X = CVector(1, 0, 0);
			Z = CVector(0, 0, 1);
		}
		const CVector base = lookAt ? P : CVector(0, 0, 0);
		drawQuad(drv, first, base + size * (X + Z), base + size * (X - Z), base + size * (-X - Z),
		         base + size * (-X + Z));
	}

	// The remaining quads have world-space corners, so the matrix set for the first one must be
	// reset.
	drv.setupModelMatrix(CMatrix());
	for (uint i = 1; i < CFlareShape::MaxFlareNum; ++i)
	{
		ITexture* texture = shape->getTexture(i);
		if (!texture)
			continue;
		const float rel = shape->getRelativePos(i);
		// A relative position of 0 sits on the flare, and with spacing 1 a position of 1 sits on
		// the window centre, larger values beyond it. For sx 600, centre 400 and rel 0.5 the
		// column is 500.
		const float vx = (rel * xDelta + float(sx)) * xScale + xOffset;
		const float vy = (rel * yDelta + float(sy)) * yScale + yOffset;
		const CVector centre = camPos + vx * I + m * J + vy * K;
		const float s = shape->getSize(i) * m * fr.Near;
		drawQuad(drv, texture, centre + s * (I + K), centre + s * (I - K), centre + s * (-I - K),
		         centre + s * (-I + K));
	}
}

// Sets the state shared by a run of updateOcclusionQuery calls. The matrix is identity because the
// points are in world space. Colour writes stay off until updateOcclusionQueryEnd, so that call
// must follow.
void CFlareModel::updateOcclusionQueryBegin(IDriver* drv)
{
	vxassertmsg(drv, ("drv"));
	if (!drv)
		return;
	noPrograms(*drv);
	drv->setupModelMatrix(CMatrix());
	resources();
	drv->setColorMask(false, false, false, false);
}

void CFlareModel::updateOcclusionQuery(IDriver* drv)
{
	vxassertmsg(drv, ("drv"));
	vxassertmsg(drv == _LastDrv.get(), ("drv == _LastDrv"));
	vxassertmsg(_Scene, ("_Scene"));
	// The queries belong to _LastDrv, so another driver must not use them.
	if (!drv || drv != _LastDrv.get())
		return;
	const uint c = currentContext();
	// A reference, so that a query created on first use is stored in the slot itself. Slot 0 is
	// the one traverseRender freed with its swap.
	IOcclusionQuery*& q = OcclusionQuery[c][0];
	if (!q)
	{
		vxassertmsg(drv->supportOcclusionQuery(), ("drv->supportOcclusionQuery()"));
		q = drv->createOcclusionQuery();
		if (!q)
			return;
	}
	CFlareResources& r = resources();
	{
		CVertexBufferReadWrite vba;
		r.PointVB.lock(vba);
		vba.setVertexCoord(0, getWorldMatrix().getPos());
	}
	drv->activeVertexBuffer(r.PointVB);
	q->begin();
	drv->renderRawPoints(r.MeasureMaterial, 0, 1);
	q->end();
}

void CFlareModel::updateOcclusionQueryEnd(IDriver* drv)
{
	if (drv)
		drv->setColorMask(true, true, true, true);
}

void CFlareModel::occlusionTest(CMesh& mesh, IDriver& drv)
{
	vxassertmsg(_Scene, ("_Scene"));
	CScene* scene = _Scene ? _Scene : getOwnerScene();
	if (!scene)
		return;
	CFlareResources& r = resources();
	const uint c = currentContext();
	// Both queries are obtained before any state is changed, so a failed creation returns with
	// colour writes still on.
	for (IOcclusionQuery** q : {&OcclusionQuery[c][0], &DrawQuery[c][0]})
		if (!*q)
		{
			vxassertmsg(drv.supportOcclusionQuery(), ("drv.supportOcclusionQuery()"));
			*q = drv.createOcclusionQuery();
			if (!*q)
				return;
		}
	drv.setColorMask(false, false, false, false);
	noPrograms(drv);
	setupOcclusionMeshMatrix(drv, *scene);
	drv.activeVertexBuffer(const_cast<CVertexBuffer&>(mesh.getVertexBuffer()));
	drv.setupMaterial(r.MeasureMaterial);
	// The mesh is drawn twice under one matrix: first depth-tested for the visible pixels, then
	// with CountMaterial for the total. Neither draw leaves colour or depth behind.
	OcclusionQuery[c][0]->begin();
	drawMesh(drv, mesh);
	OcclusionQuery[c][0]->end();
	drv.setupMaterial(r.CountMaterial);
	DrawQuery[c][0]->begin();
	drawMesh(drv, mesh);
	DrawQuery[c][0]->end();
	drv.setColorMask(true, true, true, true);
}

void CFlareModel::setupOcclusionMeshMatrix(IDriver& drv, CScene& scene) const
{
	CFlareShape* shape = flareShape();
	vxassertmsg(shape, ("Shape"));
	if (shape && shape->getOcclusionTestMeshInheritScaleRot())
	{
		drv.setupModelMatrix(getWorldMatrix());
		return;
	}
	vxassertmsg(scene.getCam(), ("scene.getCam()"));
	// Takes the camera's orientation at the flare's position, so the mesh keeps facing the viewer
	// and the pixel count does not depend on the model's own rotation.
	CMatrix m = scene.getCam() ? scene.getCam()->getWorldMatrix() : CMatrix();
	m.setPos(getWorldMatrix().getPos());
	drv.setupModelMatrix(m);
}

// Draws the mesh with the placement used by the test, but opens no query and sets no material or
// colour mask. Those are whatever the caller has active.
void CFlareModel::renderOcclusionTestMesh(IDriver& drv)
{
	vxassertmsg(_Scene, ("_Scene"));
	CFlareShape* shape = flareShape();
	vxassertmsg(shape, ("Shape"));
	if (!_Scene || !shape || !_Scene->getShapeBank())
		return;
	CMesh* mesh = shape->getOcclusionTestMesh(*_Scene->getShapeBank());
	if (!mesh)
		return;
	setupOcclusionMeshMatrix(drv, *_Scene);
	drv.activeVertexBuffer(const_cast<CVertexBuffer&>(mesh->getVertexBuffer()));
	drawMesh(drv, *mesh);
}

} // namespace VX3D
