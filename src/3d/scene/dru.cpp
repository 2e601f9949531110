/*
 * Creates a rendering driver from a dynamic library and draws simple shapes through any such
 * driver at once. The create functions share loadDriver, which checks the library's interface
 * version before it makes the driver. The screen-space functions set their own viewport, matrices
 * and material, then fill a small buffer and draw it. The unlit triangle and line functions, and
 * the coloured line and box built on them, use the matrices already on the driver. Buffers and
 * built-in materials are static and reused, so calls must come from one thread at a time.
 */
#include "vyx/3d/dru.h"

#include <algorithm>

#include "vyx/3d/driver.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/matrix.h"

using VXMISC::CMatrix;
using VXMISC::CRGBA;
using VXMISC::CVector;

namespace VX3D
{

namespace
{

// These signatures must match the functions the library exports, because the casts from a symbol
// address below are not checked by the compiler.
typedef IDriver* (*TCreateDriver)();
typedef VXMISC::uint32 (*TInterfaceVersion)();

// Loads the library (never freed) and creates its driver; each failure throws its own class.
template <class ENotFound, class ECorrupted, class EOldVersion, class EUnknownVersion, class ECantCreate>
IDriver* loadDriver(const char* baseName)
{
	// lib ends with this function while the returned driver still runs code from the library, so
	// the library has to stay loaded without it.
	VXMISC::CLibrary lib;
	if (!lib.loadLibrary(baseName, true, true, false))
		throw ENotFound();
	vxinfo("Using the library '%s' that is in the directory: '%s'", baseName, lib.getLibName().c_str());

	auto create = reinterpret_cast<TCreateDriver>(lib.getSymbolAddress("VX3D_createIDriverInstance"));
	if (!create)
		throw ECorrupted();
	auto version = reinterpret_cast<TInterfaceVersion>(lib.getSymbolAddress("VX3D_interfaceVersion"));
	// The version is compared before create is called, since a driver built for another IDriver
	// interface could not be used through this one. A library that does not export the symbol
	// skips the comparison.
	if (version)
	{
		VXMISC::uint32 v = version();
		if (v < IDriver::InterfaceVersion)
			throw EOldVersion();
		if (v > IDriver::InterfaceVersion)
			throw EUnknownVersion();
	}
	IDriver* drv = create();
	if (!drv)
		throw ECantCreate();
	return drv;
}

// The OpenGL ES library has no classes of its own for a bad module or version.
struct EDruOpenglEsDriverCorrupted : public EDru
{
	EDruOpenglEsDriverCorrupted() : EDru("Can't get VX3D_createIDriverInstance from vyx_drv_opengles_win (Bad dll?)") {}
};
struct EDruOpenglEsDriverOldVersion : public EDru
{
	EDruOpenglEsDriverOldVersion() : EDru("vyx_drv_opengles_win is a too old version. Ask for a more recent file") {}
};
struct EDruOpenglEsDriverUnknownVersion : public EDru
{
	EDruOpenglEsDriverUnknownVersion() : EDru("vyx_drv_opengles_win is more recent than the application") {}
};

} // namespace

// The template arguments are told apart only by position: not found, corrupted, old version,
// unknown version, cannot create. Swapping two still compiles but throws the wrong class.
IDriver* CDRU::createGlDriver()
{
	return loadDriver<EDruOpenglDriverNotFound, EDruOpenglDriverCorrupted, EDruOpenglDriverOldVersion,
	                  EDruOpenglDriverUnknownVersion, EDruOpenglDriverCantCreateDriver>("vyx_drv_opengl_win");
}

// Three of the classes are local to this source file, so callers elsewhere can catch them only
// through EDru.
IDriver* CDRU::createGlEsDriver()
{
	return loadDriver<EDruOpenglEsDriverNotFound, EDruOpenglEsDriverCorrupted, EDruOpenglEsDriverOldVersion,
	                  EDruOpenglEsDriverUnknownVersion, EDruOpenglEsDriverCantCreateDriver>("vyx_drv_opengles_win");
}

IDriver* CDRU::createD3DDriver()
{
	return loadDriver<EDruDirect3dDriverNotFound, EDruDirect3dDriverCorrupted, EDruDirect3dDriverOldVersion,
	                  EDruDirect3dDriverUnknownVersion, EDruDirect3dDriverCantCreateDriver>("vyx_drv_direct3d_win");
}

// ---------------------------------------------------------------------------------------------
// Immediate drawing

namespace
{

// The most triangles and segments one draw can index with 16-bit indices.
constexpr uint MaxTrianglesPerDraw = 0xffff / 3;
// 21845 triangles use 65535 vertices, with 65534 as the highest index; 32767 segments use 65534
// vertices, with 65533 as the highest.
constexpr uint MaxLinesPerDraw = 0xffff / 2;

// Maps the viewport to 0 to 1 on both axes, with an orthographic frustum and identity matrices.
// The screen plane is x and z, which is why the callers pass 0 as the second coordinate, inside
// the depth range of -1 to 1. The earlier matrices and viewport are not put back.
void setupScreenSpace(IDriver& driver, const CViewport& viewport)
{
	driver.setupViewport(viewport);
	CMatrix identity;
	identity.identity();
	driver.setupViewMatrix(identity);
	driver.setupModelMatrix(identity);
	driver.setFrustum(0, 1, 0, 1, -1, 1, false);
}

// Unlit, blended by its alpha, over everything drawn before.
void setupScreenMaterial(CMaterial& mat, const CRGBA* col)
{
	mat.initUnlit();
	mat.setSrcBlend(CMaterial::BlendSrcAlpha);
	mat.setDstBlend(CMaterial::BlendInvSrcAlpha);
	mat.setBlend(true);
	// Null when the vertices carry their own colours, as in the four-colour drawQuad.
	if (col)
		mat.setColor(*col);
	mat.setZFunc(CMaterial::ZAlways);
}

// Prepares a reused buffer for new contents: the name is given once, while format and size are set
// on each call, before the caller locks the buffer to write it. Volatile memory suits vertices
// that are rewritten for each draw.
void prepareVertices(CVertexBuffer& vb, const char* name, uint32 format, uint32 numVertices)
{
	if (vb.getName().empty())
		vb.setName(name);
	vb.setVertexFormat(format);
	vb.setNumVertices(numVertices);
	vb.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
}

void prepareIndices(CIndexBuffer& ib, const char* name, uint32 numIndexes)
{
	if (ib.getName().empty())
		ib.setName(name);
	ib.setFormat(CIndexBuffer::Indices16);
	ib.setNumIndexes(numIndexes);
	ib.setPreferredMemory(CVertexBuffer::RAMVolatile, false);
}

// One quad of the screen plane, corner i coloured by cols[i] when given.
void drawScreenQuad(CVertexBuffer& vb, CMaterial& mat, const float (&corners)[4][2], const CRGBA* cols, IDriver& driver)
{
	const uint32 format = CVertexBuffer::PositionFlag | (cols ? CVertexBuffer::PrimaryColorFlag : 0);
	prepareVertices(vb, "CDRU::drawQuad", format, 4);
	{
		// The enclosing block destroys vba before the driver is given the buffer, so no accessor
		// is still open while it is drawn. The other functions here do the same.
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint i = 0; i < 4; ++i)
		{
			vba.setVertexCoord(i, corners[i][0], 0, corners[i][1]);
			if (cols)
				vba.setColor(i, cols[i]);
		}
	}
	driver.activeVertexBuffer(vb);
	driver.renderRawQuads(mat, 0, 1);
}

// One segment (2 corners) or triangle (3 corners) of the screen plane, by its indices.
void drawScreenPrimitive(CVertexBuffer& vb, CIndexBuffer& ib, CMaterial& mat, const char* name,
                         const float (*corners)[2], uint numCorners, IDriver& driver)
{
	// numCorners must be 2 or 3; a value other than 2 is indexed as a triangle.
	prepareVertices(vb, name, CVertexBuffer::PositionFlag, numCorners);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		for (uint i = 0; i < numCorners; ++i)
			vba.setVertexCoord(i, corners[i][0], 0, corners[i][1]);
	}
	driver.activeVertexBuffer(vb);
	prepareIndices(ib, name, numCorners);
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		if (numCorners == 2)
			iba.setLine(0, 0, 1);
		else
			iba.setTri(0, 0, 1, 2);
	}
	driver.activeIndexBuffer(ib);
	if (numCorners == 2)
		driver.renderLines(mat, 0, 1);
	else
		driver.renderTriangles(mat, 0, 1);
}

} // namespace

// Coordinates are fractions of the viewport with y pointing up, so x and y give the lower left
// corner: 0.25, 0.25 with a width and height of 0.5 centres the picture. With blend false, the
// texture's alpha does not mix it with the background.
void CDRU::drawBitmap(float x, float y, float width, float height, ITexture& texture, IDriver& driver,
                      CViewport viewport, bool blend)
{
	setupScreenSpace(driver, viewport);
	static CMaterial mat;
	mat.initUnlit();
	mat.setTexture(0, &texture);
	mat.setBlend(blend);
	mat.setZFunc(CMaterial::ZAlways);

	static CVertexBuffer vb;
	prepareVertices(vb, "CDRU::drawBitmap", CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag, 4);
	{
		CVertexBufferReadWrite vba;
		vb.lock(vba);
		vba.setVertexCoord(0, x, 0, y);
		vba.setVertexCoord(1, x + width, 0, y);
		vba.setVertexCoord(2, x + width, 0, y + height);
		vba.setVertexCoord(3, x, 0, y + height);
		// The lower corners take v = 1 and the upper ones v = 0, so the texture's v axis runs down
		// the screen while y runs up.
		vba.setTexCoord(0, 0, 0, 1);
		vba.setTexCoord(1, 0, 1, 1);
		vba.setTexCoord(2, 0, 1, 0);
		vba.setTexCoord(3, 0, 0, 0);
	}
	driver.activeVertexBuffer(vb);

	static CIndexBuffer ib;
	prepareIndices(ib, "CDRU::drawBitmap", 6);
	{
		CIndexBufferReadWrite iba;
		ib.lock(iba);
		// The first argument is a position in the index buffer, not a triangle number, so the
		// second triangle starts at 3. The two share the diagonal from corner 0 to corner 2.
		iba.setTri(0, 0, 1, 2);
		iba.setTri(3, 2, 3, 0);
	}
	driver.activeIndexBuffer(ib);
	driver.renderTriangles(mat, 0, 2);
}

// Sets the whole screen-space state for each segment, so a figure made of many lines repeats that
// work for every one.
void CDRU::drawLine(float x0, float y0, float x1, float y1, IDriver& driver, CRGBA col, CViewport viewport)
{
	setupScreenSpace(driver, viewport);
	static CMaterial mat;
	setupScreenMaterial(mat, &col);
	static CVertexBuffer vb;
	static CIndexBuffer ib;
	const float corners[2][2] = {{x0, y0}, {x1, y1}};
	drawScreenPrimitive(vb, ib, mat, "CDRU::drawLine", corners, 2, driver);
}

void CDRU::drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, IDriver& driver, CRGBA col,
                        CViewport viewport)
{
	setupScreenSpace(driver, viewport);
	static CMaterial mat;
	setupScreenMaterial(mat, &col);
	static CVertexBuffer vb;
	static CIndexBuffer ib;
	const float corners[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
	drawScreenPrimitive(vb, ib, mat, "CDRU::drawTriangle", corners, 3, driver);
}

// The two points are opposite corners. The corner list goes round the outline, as a quad needs;
// listing them crosswise would fold it.
void CDRU::drawQuad(float x0, float y0, float x1, float y1, IDriver& driver, CRGBA col, CViewport viewport)
{
	setupScreenSpace(driver, viewport);
	static CMaterial mat;
	setupScreenMaterial(mat, &col);
	static CVertexBuffer vb;
	const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
	drawScreenQuad(vb, mat, corners, nullptr, driver);
}

// Takes a centre and half a side: 0.5, 0.5 with a halfSize of 0.1 covers 0.4 to 0.6 on both axes.
void CDRU::drawQuad(float x, float y, float halfSize, IDriver& driver, CRGBA col, CViewport viewport)
{
	setupScreenSpace(driver, viewport);
	static CMaterial mat;
	setupScreenMaterial(mat, &col);
	static CVertexBuffer vb;
	const float h = halfSize;
	const float corners[4][2] = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
	drawScreenQuad(vb, mat, corners, nullptr, driver);
}

// The colours follow the corner list: col0 at (x0, y0), col1 at (x1, y0), col2 at (x1, y1) and
// col3 at (x0, y1).
void CDRU::drawQuad(float x0, float y0, float x1, float y1, CRGBA col0, CRGBA col1, CRGBA col2, CRGBA col3,
                    IDriver& driver, CViewport viewport)
{
	setupScreenSpace(driver, viewport);
	static CMaterial mat;
	setupScreenMaterial(mat, nullptr);
	static CVertexBuffer vb;
	const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
	const CRGBA cols[4] = {col0, col1, col2, col3};
	drawScreenQuad(vb, mat, corners, cols, driver);
}

// Draws the outline as four separate lines, so each call sets the screen-space state four times.
void CDRU::drawWiredQuad(float x0, float y0, float x1, float y1, IDriver& driver, CRGBA col, CViewport viewport)
{
	drawLine(x0, y0, x0, y1, driver, col, viewport);
	drawLine(x1, y0, x1, y1, driver, col, viewport);
	drawLine(x0, y1, x1, y1, driver, col, viewport);
	drawLine(x0, y0, x1, y0, driver, col, viewport);
}

void CDRU::drawWiredQuad(float x, float y, float halfSize, IDriver& driver, CRGBA col, CViewport viewport)
{
	drawWiredQuad(x - halfSize, y - halfSize, x + halfSize, y + halfSize, driver, col, viewport);
}

// Draws in the space of the matrices already on the driver, with the caller's material. Long lists
// are split so that indices fit in 16 bits: 50000 triangles go out as 21845, 21845 and 6310. The
// buffers are refilled for each part, so indices restart at 0. A count of 0 draws nothing.
void CDRU::drawTrianglesUnlit(const CTriangleUV* trilist, uint ntris, CMaterial& mat, IDriver& driver)
{
	static CVertexBuffer vb;
	static CIndexBuffer ib;
	for (uint first = 0; first < ntris; first += MaxTrianglesPerDraw)
	{
		const uint n = std::min(ntris - first, MaxTrianglesPerDraw);
		const CTriangleUV* tris = trilist + first;
		prepareVertices(vb, "CDRU::drawTrianglesUnlit", CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag,
		                3 * n);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (uint i = 0; i < n; ++i)
			{
				// Each triangle gets three vertices of its own, even where positions coincide,
				// because neighbours may have different texture coordinates.
				vba.setVertexCoord(3 * i, tris[i].V0);
				vba.setVertexCoord(3 * i + 1, tris[i].V1);
				vba.setVertexCoord(3 * i + 2, tris[i].V2);
				vba.setTexCoord(3 * i, 0, tris[i].Uv0);
				vba.setTexCoord(3 * i + 1, 0, tris[i].Uv1);
				vba.setTexCoord(3 * i + 2, 0, tris[i].Uv2);
			}
		}
		prepareIndices(ib, "CDRU::drawTrianglesUnlit", 3 * n);
		{
			CIndexBufferReadWrite iba;
			ib.lock(iba);
			for (uint i = 0; i < n; ++i)
				iba.setTri(3 * i, 3 * i, 3 * i + 1, 3 * i + 2);
		}
		driver.activeVertexBuffer(vb);
		driver.activeIndexBuffer(ib);
		driver.renderTriangles(mat, 0, n);
	}
}

void CDRU::drawTrianglesUnlit(const std::vector<CTriangleUV>& trilist, CMaterial& mat, IDriver& driver)
{
	if (!trilist.empty())
		drawTrianglesUnlit(trilist.data(), uint(trilist.size()), mat, driver);
}

// Splits like drawTrianglesUnlit, with two vertices a segment: 40000 lines go out as 32767 and
// 7233.
void CDRU::drawLinesUnlit(const CLine* linelist, uint nlines, CMaterial& mat, IDriver& driver)
{
	static CVertexBuffer vb;
	static CIndexBuffer ib;
	for (uint first = 0; first < nlines; first += MaxLinesPerDraw)
	{
		const uint n = std::min(nlines - first, MaxLinesPerDraw);
		const CLine* lines = linelist + first;
		prepareVertices(vb, "CDRU::drawLinesUnlit", CVertexBuffer::PositionFlag, 2 * n);
		{
			CVertexBufferReadWrite vba;
			vb.lock(vba);
			for (uint i = 0; i < n; ++i)
			{
				vba.setVertexCoord(2 * i, lines[i].V0);
				vba.setVertexCoord(2 * i + 1, lines[i].V1);
			}
		}
		prepareIndices(ib, "CDRU::drawLinesUnlit", 2 * n);
		{
			CIndexBufferReadWrite iba;
			ib.lock(iba);
			for (uint i = 0; i < n; ++i)
				iba.setLine(2 * i, 2 * i, 2 * i + 1);
		}
		driver.activeVertexBuffer(vb);
		driver.activeIndexBuffer(ib);
		driver.renderLines(mat, 0, n);
	}
}

void CDRU::drawLinesUnlit(const std::vector<CLine>& linelist, CMaterial& mat, IDriver& driver)
{
	if (!linelist.empty())
		drawLinesUnlit(linelist.data(), uint(linelist.size()), mat, driver);
}

void CDRU::drawColoredLine(const CVector& a, const CVector& b, CRGBA color, IDriver& driver)
{
	static CMaterial mat;
	static bool matInit = false;
	// The material is set up once and only its colour changes afterwards. Unlike the screen-space
	// materials it gets no blending or depth settings of its own here, so the defaults of
	// initUnlit hold.
	if (!matInit)
	{
		mat.initUnlit();
		matInit = true;
	}
	mat.setColor(color);
	static CLine line;
	line.V0 = a;
	line.V1 = b;
	drawLinesUnlit(&line, 1, mat, driver);
}

// vi, vj and vk are edge vectors from corner and need not be at right angles. The twelve edges
// come as three from corner, three from the opposite corner and six that join the ends of the
// first three to those of the second. Each edge is a draw of its own.
void CDRU::drawWiredBox(const CVector& corner, const CVector& vi, const CVector& vj, const CVector& vk, CRGBA color,
                        IDriver& driver)
{
	drawColoredLine(corner, corner + vi, color, driver);
	drawColoredLine(corner, corner + vj, color, driver);
	drawColoredLine(corner, corner + vk, color, driver);
	const CVector opposite = corner + vi + vj + vk;
	drawColoredLine(opposite, opposite - vi, color, driver);
	drawColoredLine(opposite, opposite - vj, color, driver);
	drawColoredLine(opposite, opposite - vk, color, driver);
	drawColoredLine(corner + vi, corner + vi + vj, color, driver);
	drawColoredLine(corner + vi, corner + vi + vk, color, driver);
	drawColoredLine(corner + vj, corner + vj + vi, color, driver);
	drawColoredLine(corner + vj, corner + vj + vk, color, driver);
	drawColoredLine(corner + vk, corner + vk + vi, color, driver);
	drawColoredLine(corner + vk, corner + vk + vj, color, driver);
}

} // namespace VX3D
