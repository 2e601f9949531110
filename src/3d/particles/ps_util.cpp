/*
 * Registers the particle classes by name with the class registry, fills the shared lookup tables
 * and draws the wire shapes used as visual aids for tools. Registration and table building run
 * from a single entry point, which has to be called before the tables are read. The drawing
 * functions turn a shape into line segments or a small vertex and index buffer, then render it
 * with a common unlit, blended material. They work in the model matrix current in the driver,
 * except the basis display, which sets its own and places its labels in world space.
 */
#include "vyx/3d/ps_util.h"

#include <cmath>
#include <typeinfo>
#include <vector>

#include "vyx/3d/computed_string.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_dot.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_face.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_fan_light.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_isotropic_force.h"
#include "vyx/3d/ps_light.h"
#include "vyx/3d/ps_mesh.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/ps_plane_basis_maker.h"
#include "vyx/3d/ps_ribbon.h"
#include "vyx/3d/ps_ribbon_look_at.h"
#include "vyx/3d/ps_shock_wave.h"
#include "vyx/3d/ps_sound.h"
#include "vyx/3d/ps_tail_dot.h"
#include "vyx/3d/ps_zone.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/class_registry.h"
#include "vyx/misc/crt_rand.h"

namespace VX3D
{

using VXMISC::CMatrix;
using VXMISC::CRGBA;
using VXMISC::CVector;

// The cosine and sine tables cover one full turn in 256 steps, so an angle kept in a byte wraps
// around by itself. They hold zeros until buildCosTable has run.
float CPSUtil::_CosValues[256];
float CPSUtil::_SinValues[256];
bool CPSUtil::_CosTableInitialized = false;
float CPSUtil::_NoiseValues[CPSUtil::NoiseTableSize];
bool CPSUtil::_NoiseTableInitialized = false;

// ---------------------------------------------------------------------------------------------
// Registration

namespace
{
// Ties three things together in the registry: the name, the function that creates an object, and
// the run-time type name of T. The creator must build that same T, and nothing here checks that it
// does.
template <class T> void registerParticleClass(const char* name, VXMISC::IClassable* (*creator)())
{
	VXMISC::CClassRegistry::registerClass(name, creator, typeid(T).name());
}

// Needs a T with a default constructor; classes that want arguments are registered with a lambda
// instead. The caller receives the new object and its ownership.
template <class T> VXMISC::IClassable* createDefault()
{
	return new T;
}
} // namespace

void CPSUtil::registerParticleClasses()
{
	registerParticleClass<CPSLocated>("CPSLocated", createDefault<CPSLocated>);
	registerParticleClass<CParticleSystemShape>("CParticleSystemShape", createDefault<CParticleSystemShape>);
	registerParticleClass<CPSSound>("CPSSound", createDefault<CPSSound>);
	registerParticleClass<CPSLight>("CPSLight", createDefault<CPSLight>);
	registerPSRenderers();
	registerPSForces();
	registerPSEmitters();
	registerPSZones();
	registerPSAttribMakers();
	buildCosTable();
	// Takes NoiseTableSize numbers from the shared generator, so moving this call changes the
	// values that later users of crtRand get.
	buildNoiseTable();
	buildRendererTables();
}

void CPSUtil::registerPSRenderers()
{
	// The constructor is given an explicit argument here, so createDefault is not used.
	registerParticleClass<CPSFanLight>("CPSFanLight", []() -> VXMISC::IClassable* { return new CPSFanLight(7); });
	registerParticleClass<CPSTailDot>("CPSTailDot", createDefault<CPSTailDot>);
	registerParticleClass<CPSRibbon>("CPSRibbon", createDefault<CPSRibbon>);
	registerParticleClass<CPSRibbonLookAt>("CPSRibbonLookAt", createDefault<CPSRibbonLookAt>);
	registerParticleClass<CPSShockWave>("CPSShockWave",
	                                    []() -> VXMISC::IClassable* { return new CPSShockWave(9, 0.8f, nullptr); });
	registerParticleClass<CPSFace>("CPSFace", createDefault<CPSFace>);
	registerParticleClass<CPSFaceLookAt>("CPSFaceLookAt", createDefault<CPSFaceLookAt>);
	registerParticleClass<CPSMesh>("CPSMesh", createDefault<CPSMesh>);
	registerParticleClass<CPSConstraintMesh>("CPSConstraintMesh", createDefault<CPSConstraintMesh>);
	registerParticleClass<CPSDot>("CPSDot", createDefault<CPSDot>);
}

void CPSUtil::registerPSForces()
{
	// The strings are the keys under which the registry knows the classes, so their spelling,
	// double letters included, must stay as it is.
	registerParticleClass<CPSSpring>("CPSSpring", createDefault<CPSSpring>);
	registerParticleClass<CPSDirectionnalForce>("CPSDirectionnalForce", createDefault<CPSDirectionnalForce>);
	registerParticleClass<CPSGravity>("CPSGravity", createDefault<CPSGravity>);
	registerParticleClass<CPSBrownianForce>("CPSBrownianForce", createDefault<CPSBrownianForce>);
	registerParticleClass<CPSCentralGravity>("CPSCentralGravity", createDefault<CPSCentralGravity>);
	registerParticleClass<CPSFluidFriction>("CPSFluidFriction",
	                                        []() -> VXMISC::IClassable* { return new CPSFluidFriction(1.f); });
	registerParticleClass<CPSTurbul>("CPSTurbul", []() -> VXMISC::IClassable* { return new CPSTurbul(1.f, 4); });
	registerParticleClass<CPSCylindricVortex>("CPSCylindricVortex", createDefault<CPSCylindricVortex>);
	registerParticleClass<CPSMagneticForce>("CPSMagneticForce", createDefault<CPSMagneticForce>);
}

void CPSUtil::registerPSEmitters()
{
	registerParticleClass<CPSEmitterOmni>("CPSEmitterOmni", createDefault<CPSEmitterOmni>);
	registerParticleClass<CPSEmitterDirectionnal>("CPSEmitterDirectionnal", createDefault<CPSEmitterDirectionnal>);
	registerParticleClass<CPSEmitterRectangle>("CPSEmitterRectangle", createDefault<CPSEmitterRectangle>);
	registerParticleClass<CPSEmitterConic>("CPSEmitterConic", createDefault<CPSEmitterConic>);
	registerParticleClass<CPSSphericalEmitter>("CPSSphericalEmitter", createDefault<CPSSphericalEmitter>);
	registerParticleClass<CPSRadialEmitter>("CPSRadialEmitter", createDefault<CPSRadialEmitter>);
}

void CPSUtil::registerPSZones()
{
	registerParticleClass<CPSZonePlane>("CPSZonePlane", createDefault<CPSZonePlane>);
	registerParticleClass<CPSZoneSphere>("CPSZoneSphere", createDefault<CPSZoneSphere>);
	registerParticleClass<CPSZoneDisc>("CPSZoneDisc", createDefault<CPSZoneDisc>);
	registerParticleClass<CPSZoneRectangle>("CPSZoneRectangle", createDefault<CPSZoneRectangle>);
	registerParticleClass<CPSZoneCylinder>("CPSZoneCylinder", createDefault<CPSZoneCylinder>);
}

void CPSUtil::registerPSAttribMakers()
{
	registerIntSchemes();
	registerFloatSchemes();
	registerColorMakers();
	registerPlaneBasisMakers();
}

// Each of these classes fills static data of its own; they are gathered here so that one call
// prepares them together with the tables above.
void CPSUtil::buildRendererTables()
{
	CPSRotated2DParticle::initRotTable();
	CPSDot::initVertexBuffers();
	CPSQuad::initVbTab();
	CPSFanLight::initRandomPhaseTab();
	CPSConstraintMesh::initPreRotatedVBs();
	CPSBrownianForce::initPrecalc();
}

// ---------------------------------------------------------------------------------------------
// Tables

void CPSUtil::buildCosTable()
{
	// Pi is rounded to float before the double arithmetic, which affects the last digits of the
	// table entries.
	const double pi = double(float(3.14159265358979323846));
	for (uint32 i = 0; i < 256; ++i)
	{
		// Adding the fraction to itself gives two half turns: i = 64 yields 0.25 + 0.25 = 0.5,
		// times pi, a quarter turn, so the cosine is about 0 and the sine 1.
		const float angle = float((double(i) / 256.0 + double(i) / 256.0) * pi);
		_CosValues[i] = std::cos(angle);
		_SinValues[i] = std::sin(angle);
	}
	_CosTableInitialized = true;
}

void CPSUtil::buildNoiseTable()
{
	// The remainder lies between 0 and 29999, so the values run from 0 up to but not including 1.
	for (uint32 i = 0; i < NoiseTableSize; ++i)
		_NoiseValues[i] = float(VXMISC::crtRand() % 30000) / 30000.f;
	_NoiseTableInitialized = true;
}

// Builds a right-handed basis whose K is the direction of v; v must not be null, as it is
// normalized. For v = (0, 0, 2), K is (0, 0, 1), the helper axis is X, and the result is I = (0,
// 1, 0) and J = (-1, 0, 0).
void CPSUtil::buildBasisFromVector(const CVector& v, CMatrix& dest)
{
	const CVector k = v.normed();
	// The helper axis: the first of I, J, K not almost parallel to K.
	const CVector axes[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
	CVector a = axes[2];
	for (const CVector& axis : axes)
		if (1.f - std::fabs(k * axis) > 0.001f)
		{
			a = axis;
			break;
		}
	CVector i = k ^ a;
	// Removes what rounding left of K in I, so that the axes stay perpendicular after normalizing.
	i -= (i * k) * k;
	i.normalize();
	const CVector j = k ^ i;
	dest.setRot(i, j, k, true);
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace
{
// The unlit material of the tool drawings.
void setupToolMaterial(CMaterial& mat, CRGBA col)
{
	mat.initUnlit();
	mat.setColor(col);
	mat.setLighting(false, CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0), 10.f);
	mat.setBlend(true);
	mat.setBlendFunc(CMaterial::TBlend(0), CMaterial::TBlend(0));
	// Without depth writes, the tool drawings do not hide what is drawn after them.
	mat.setZWrite(false);
}

void drawSegments(IDriver& driver, const std::vector<CLine>& lines, CRGBA col)
{
	CMaterial mat;
	setupToolMaterial(mat, col);
	CDRU::drawLinesUnlit(lines, mat, driver);
}
} // namespace

void CPSUtil::print(IDriver* driver, const std::string& text, CFontGenerator& fg, CFontManager& fm, const CVector& pos,
                    float size, CRGBA col)
{
	vxassert(driver);
	if (!driver)
		return;
	CComputedString cptedString;
	fm.computeString(text, &fg, col, 16, driver, cptedString, true);
	// Makes the text face the viewer. The transpose of a rotation is its inverse, so the view
	// rotation is undone. The position is cleared before the transpose, which would otherwise move
	// it out of its column, and set at the end so that the scale leaves it alone.
	CMatrix mat = driver->getViewMatrix();
	mat.setPos(CVector(0, 0, 0));
	mat.scale(size);
	mat.transpose();
	mat.setPos(pos);
	cptedString.render3D(*driver, mat, CComputedString::Middle);
}

void CPSUtil::drawWireBox(IDriver& driver, const VXMISC::CAABBox& box, CRGBA col)
{
	const CVector mn = box.getCenter() - box.getHalfSize();
	const CVector mx = box.getCenter() + box.getHalfSize();
	// The corner number is a set of bits: 1 selects the maximum in x, 2 in y and 4 in z. Corner 5,
	// for example, is (mx.x, mn.y, mx.z).
	const CVector corners[8] = {
	    mn,
	    CVector(mx.x, mn.y, mn.z),
	    CVector(mn.x, mx.y, mn.z),
	    CVector(mx.x, mx.y, mn.z),
	    CVector(mn.x, mn.y, mx.z),
	    CVector(mx.x, mn.y, mx.z),
	    CVector(mn.x, mx.y, mx.z),
	    mx,
	};
	// Pairs of corner numbers, one pair per edge. The two numbers of an edge differ in one bit, as
	// 1 and 5 do in z; twelve pairs make the whole box.
	static const uint32 edges[24] = {0, 1, 1, 5, 5, 4, 4, 0, 0, 2, 1, 3, 4, 6, 5, 7, 6, 7, 7, 3, 3, 2, 2, 6};
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(8);
	{
		// The inner block ends the accessor's life before the buffer is handed to the driver.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint32 k = 0; k < 8; ++k)
			vba.setVertexCoord(k, corners[k]);
	}
	CIndexBuffer ib;
	ib.setFormat(CIndexBuffer::Indices16);
	ib.setNumIndexes(24);
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		for (uint32 k = 0; k < 12; ++k)
			iba.setLine(2 * k, edges[2 * k], edges[2 * k + 1]);
	}
	CMaterial mat;
	setupToolMaterial(mat, col);
	driver.activeVertexBuffer(vb);
	driver.activeIndexBuffer(ib);
	driver.renderLines(mat, 0, 12);
}

// Draws a line of length size times the norm of v, then a pyramid as its head. With a unit v and
// size 2, s is 0.2: the base is 0.4 wide around the end of the line and the tip lies 0.6 beyond
// it.
void CPSUtil::drawArrow(IDriver& driver, const CVector& start, const CVector& v, float size, CRGBA lineColor,
                        CRGBA headColor)
{
	const float s = 0.1f * size;
	const CVector end = start + size * v;
	CDRU::drawColoredLine(start, end, lineColor, driver);
	CMatrix m;
	buildBasisFromVector(v, m);
	CVertexBuffer vb;
	vb.setVertexFormat(CVertexBuffer::PositionFlag);
	vb.setNumVertices(5);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		vba.setVertexCoord(0, end + m.mulVector(CVector(0, 0, 3 * s)));
		vba.setVertexCoord(1, end + m.mulVector(CVector(-s, -s, 0)));
		vba.setVertexCoord(2, end + m.mulVector(CVector(s, -s, 0)));
		vba.setVertexCoord(3, end + m.mulVector(CVector(s, s, 0)));
		vba.setVertexCoord(4, end + m.mulVector(CVector(-s, s, 0)));
	}
	// The triangles do not depend on the arrow, so the index buffer is built on the first call and
	// kept. The vertices change with each arrow and are rebuilt.
	static CIndexBuffer ib;
	static bool ibBuilt = false;
	if (!ibBuilt)
	{
		static const uint32 tris[18] = {1, 2, 4, 4, 2, 3, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 0};
		ib.setFormat(CIndexBuffer::Indices16);
		ib.setNumIndexes(18);
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		for (uint32 k = 0; k < 6; ++k)
			iba.setTri(3 * k, tris[3 * k], tris[3 * k + 1], tris[3 * k + 2]);
		ibBuilt = true;
	}
	CMaterial mat;
	setupToolMaterial(mat, headColor);
	// The two triangles of the base wind the opposite way to the four sides, so one-sided drawing
	// would drop one group or the other.
	mat.setDoubleSided(true);
	driver.activeVertexBuffer(vb);
	driver.activeIndexBuffer(ib);
	driver.renderTriangles(mat, 0, 6);
}

void CPSUtil::displayBasis(IDriver* driver, const CMatrix& modelMat, const CMatrix& basis, float size,
                           CFontGenerator& fg, CFontManager& fm)
{
	vxassert(driver);
	if (!driver)
		return;
	// The arrows are given in the space of modelMat, which stays in the driver afterwards. Callers
	// that go on drawing in another space must set their matrix again.
	driver->setupModelMatrix(modelMat);
	const CVector o = basis.getPos();
	const CRGBA grey(127, 127, 127, 255);
	drawArrow(*driver, o, basis.getI(), size, grey, CRGBA(0, 0, 80, 255));
	drawArrow(*driver, o, basis.getJ(), size, grey, CRGBA(0, 0, 80, 255));
	drawArrow(*driver, o, basis.getK(), size, grey, CRGBA(200, 0, 80, 255));
	CMatrix toWorld = modelMat;
	// The labels need world positions, hence the product of both matrices. They sit at 1.4 times
	// size, just past the arrow tips, which end at 1.3 times size for unit axes.
	toWorld *= basis;
	const CRGBA white(255, 255, 255, 255);
	print(driver, "x", fg, fm, toWorld.mulPoint(CVector(1.4f * size, 0, 0)), 15.f * size, white);
	print(driver, "y", fg, fm, toWorld.mulPoint(CVector(0, 1.4f * size, 0)), 15.f * size, white);
	print(driver, "z", fg, fm, toWorld.mulPoint(CVector(0, 0, 1.4f * size)), 15.f * size, white);
}

// Projects the grid of a surrounding cube onto the sphere by normalizing its points. Each grid
// cell adds two segments from one corner, so 5 subdivisions give 6 * 5 * 5 * 2 = 300 lines. Zero
// subdivisions draw nothing, which also avoids a division by zero.
void CPSUtil::drawWireSphere(IDriver& driver, float radius, const CVector& center, uint32 nbSubdiv, CRGBA col)
{
	if (nbSubdiv == 0)
		return;
	static const CVector dirs[6] = {CVector(1, 0, 0),  CVector(-1, 0, 0), CVector(0, 1, 0),
	                                CVector(0, -1, 0), CVector(0, 0, 1),  CVector(0, 0, -1)};
	std::vector<CLine> lines;
	lines.reserve(12 * nbSubdiv * nbSubdiv);
	const float cell = 2.f / float(nbSubdiv);
	for (uint32 i = 0; i < 6; ++i)
	{
		const CVector& n = dirs[i];
		// Opposite directions are neighbours in the table, so a step of two lands on another axis,
		// perpendicular to n.
		const CVector& u = dirs[(i + 2) % 6];
		const CVector w = n ^ u;
		for (uint32 j = 0; j < nbSubdiv; ++j)
			for (uint32 k = 0; k < nbSubdiv; ++k)
			{
				// Grid coordinates start at -1 and advance by one cell: with 5 subdivisions they
				// are -1, -0.6, -0.2, 0.2 and 0.6, and the last cell ends at 1.
				const CVector s =
				    n + (2.f * float(j) / float(nbSubdiv) - 1.f) * u + (2.f * float(k) / float(nbSubdiv) - 1.f) * w;
				const CVector p = s + cell * u;
				const CVector q = s + cell * w;
				const CVector a = center + radius * s.normed();
				lines.emplace_back(a, center + radius * p.normed());
				lines.emplace_back(a, center + radius * q.normed());
			}
	}
	drawSegments(driver, lines, col);
}

void CPSUtil::drawWireDisc(IDriver& driver, float radius, const CVector& center, const CMatrix& basis, uint32 nbSubdiv,
                           CRGBA col)
{
	if (nbSubdiv == 0)
		return;
	// One full turn divided by the number of segments; 32 subdivisions give 11.25 degrees for
	// each.
	const float step = 6.2831855f / float(nbSubdiv);
	const CVector i = basis.getI(), j = basis.getJ();
	std::vector<CLine> lines;
	float theta = 0.f;
	for (uint32 k = 0; k < nbSubdiv; ++k)
	{
		lines.emplace_back(center + radius * (std::cos(theta) * i + std::sin(theta) * j),
		                   center + radius * (std::cos(theta + step) * i + std::sin(theta + step) * j));
		theta += step;
	}
	drawSegments(driver, lines, col);
}

void CPSUtil::drawWireCylinder(IDriver& driver, const CVector& center, const CMatrix& basis, const CVector& dim,
                               uint32 nbSubdiv, CRGBA col)
{
	if (nbSubdiv == 0)
		return;
	const float step = 6.2831855f / float(nbSubdiv);
	const CVector I = basis.getI(), J = basis.getJ(), K = basis.getK();
	auto at = [&](float theta, float side)
	{ return center + side * dim.z * K + dim.x * std::cos(theta) * I + dim.y * std::sin(theta) * J; };
	std::vector<CLine> lines;
	float theta = 0.f;
	for (uint32 k = 0; k < nbSubdiv; ++k)
	{
		lines.emplace_back(at(theta, 1.f), at(theta + step, 1.f));
		lines.emplace_back(at(theta, -1.f), at(theta + step, -1.f));
		lines.emplace_back(at(theta, -1.f), at(theta, 1.f));
		theta += step;
	}
	drawSegments(driver, lines, col);
}

// ends must hold two points per line, 2 * nbLines in all, with the start and the end of a line
// side by side.
void CPSUtil::drawLines(IDriver& driver, const CVector* ends, uint32 nbLines, CRGBA col)
{
	std::vector<CLine> lines;
	lines.reserve(nbLines);
	for (uint32 k = 0; k < nbLines; ++k)
		lines.emplace_back(ends[2 * k], ends[2 * k + 1]);
	drawSegments(driver, lines, col);
}

// The corners must be given in order around the outline, or the sides cross each other.
void CPSUtil::drawWireQuad(IDriver& driver, const CVector& p1, const CVector& p2, const CVector& p3, const CVector& p4,
                           CRGBA col)
{
	const std::vector<CLine> lines = {CLine(p1, p2), CLine(p2, p3), CLine(p3, p4), CLine(p4, p1)};
	drawSegments(driver, lines, col);
}

} // namespace VX3D
