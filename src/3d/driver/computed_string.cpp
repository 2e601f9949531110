/*
 * Draws laid-out text held as vertex quads, four vertices a quad, either straight from a string's
 * own buffer or by way of a shared CRenderStringBuffer. render2D and render3D set up the model
 * matrix and material and end in drawQuads. The clipped path goes through appendClipped, which
 * copies the selected quads in window pixels, cut to a rectangle, behind those already queued;
 * render2DUnProjected then turns the new vertices into 3D points. Queued quads are drawn once
 * flush or flushUnProjected is called with a material, which also empties the queue.
 */
#include "vyx/3d/computed_string.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vyx/3d/driver.h"
#include "vyx/3d/frustum.h"
#include "vyx/3d/material.h"
#include "vyx/3d/viewport.h"

namespace VX3D
{

using namespace VXMISC;

CRenderStringBuffer::CRenderStringBuffer()
{
	Vertices.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag |
	                         CVertexBuffer::PrimaryColorFlag);
	// With a local copy kept, locks work on that memory, so render2DUnProjected can read back and
	// rewrite vertices that appendClipped wrote.
	Vertices.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
	Vertices.setName("CRenderStringBuffer");
}

void CRenderStringBuffer::flush(IDriver& driver, CMaterial* fontMat)
{
	// Without a material the quads stay queued, because the return comes before NumQuads is reset.
	if (NumQuads == 0 || !fontMat)
		return;
	uint32 w = 0, h = 0;
	driver.getWindowSize(w, h);
	// The frustum spans the window in pixels, matching the coordinates appendClipped stores, so
	// both matrices stay identity.
	driver.setFrustum(0, float(w), 0, float(h), -1, 1, false);
	CMatrix identity;
	identity.identity();
	driver.setupViewMatrix(identity);
	driver.setupModelMatrix(identity);
	fontMat->setZFunc(CMaterial::ZAlways);
	fontMat->setZWrite(false);
	driver.activeVertexBuffer(Vertices);
	driver.renderRawQuads(*fontMat, 0, NumQuads);
	NumQuads = 0;
}

// Frustum and matrices are left as the caller set them: the vertices were already turned into 3D
// points, and depth is tested here, unlike in flush.
void CRenderStringBuffer::flushUnProjected(IDriver& driver, CMaterial* fontMat, bool zwrite)
{
	if (NumQuads == 0 || !fontMat)
		return;
	fontMat->setZFunc(CMaterial::ZLessEqual);
	fontMat->setZWrite(zwrite);
	driver.activeVertexBuffer(Vertices);
	driver.renderRawQuads(*fontMat, 0, NumQuads);
	NumQuads = 0;
}

bool CLetterColors::isSameLetterColors(const ULetterColors* letterColors) const
{
	const CLetterColors* other = dynamic_cast<const CLetterColors*>(letterColors);
	return other != nullptr && other->_Colors == _Colors;
}

const CLetterColors::CLetterColor& CLetterColors::getLetterColorEntry(uint32 i) const
{
	static const CLetterColor none{0, VXMISC::CRGBA(0, 0, 0, 255)};
	return i < _Colors.size() ? _Colors[i] : none;
}

CComputedString::CComputedString(bool setupVB)
{
	if (setupVB)
	{
		Vertices.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
		Vertices.setPreferredMemory(CVertexBuffer::RAMVolatile, true);
		Vertices.setName("CComputedString");
	}
}

CVector CComputedString::getHotSpotVector(THotSpot hotspot) const
{
	// Vertices start from the bottom left corner, so each case shifts by minus the hot spot's
	// position: Middle of a 100 by 20 string gives (-50, 0, -10).
	const float w = StringWidth, h = StringHeight;
	switch (hotspot)
	{
		case MiddleLeft:
			return CVector(0, 0, -h / 2);
		case TopLeft:
			return CVector(0, 0, -h);
		case MiddleBottom:
			return CVector(-w / 2, 0, 0);
		case Middle:
			return CVector(-w / 2, 0, -h / 2);
		case MiddleTop:
			return CVector(-w / 2, 0, -h);
		case BottomRight:
			return CVector(-w, 0, 0);
		case MiddleRight:
			return CVector(-w, 0, -h / 2);
		case TopRight:
			return CVector(-w, 0, -h);
		default:
			return CVector(0, 0, 0);
	}
}

void CComputedString::selectedQuads(uint32& first, uint32& count) const
{
	// A selection past the quads draws nothing rather than reading past them.
	const uint32 quads = Vertices.getNumVertices() / 4;
	// With 10 quads, a start of 8 and a size of 5 give first 8 and count 2; a start of 12 gives 10
	// and 0. Capping first beforehand keeps quads - first from wrapping.
	first = std::min(SelectStart, quads);
	count = std::min(quads - first, SelectSize);
}

void CComputedString::drawQuads(IDriver& driver)
{
	uint32 first, count;
	selectedQuads(first, count);
	driver.activeVertexBuffer(Vertices);
	driver.renderRawQuads(*Material, first * 4, count);
}

void CComputedString::render2D(IDriver& driver, float x, float z, THotSpot hotspot, float scaleX, float scaleZ,
                               float rotateY, bool useScreenAR43, bool roundToNearestPixel)
{
	if (Vertices.getNumVertices() == 0 || !Material)
		return;
	uint32 wndWidth = 0, wndHeight = 0;
	driver.getWindowSize(wndWidth, wndHeight);
	CViewport viewport;
	driver.getViewport(viewport);
	const float width = float(uint32(float(wndWidth) * viewport.getWidth()));
	const float height = float(uint32(float(wndHeight) * viewport.getHeight()));
	driver.setFrustum(0, width, 0, height, -1, 1, false);
	x *= width;
	z *= height;

	CMatrix matrix;
	matrix.identity();
	driver.setupViewMatrix(matrix);
	matrix.translate(CVector(x, 0, z));
	matrix.rotateY(rotateY);
	matrix.scaleByVector(CVector(scaleX, 1, scaleZ));
	// Scales the width by the ratio to 4:3: 1920 by 1080 gives 5760 / 4320 = 1.33, 800 by 600
	// gives 1.
	if (useScreenAR43)
		matrix.scaleByVector(CVector((3.f * width) / (4.f * height), 1, 1));
	matrix.translate(getHotSpotVector(hotspot));
	if (roundToNearestPixel)
	{
		// Rounded after the hot spot shift, which may add half pixels: 10.5 becomes 11, 10.4
		// becomes 10.
		CVector pos = matrix.getPos();
		pos.x = std::floor(pos.x + 0.5f);
		pos.z = std::floor(pos.z + 0.5f);
		matrix.setPos(pos);
	}
	driver.setupModelMatrix(matrix);

	Material->setZFunc(CMaterial::ZAlways);
	Material->setZWrite(false);
	Material->setColor(Color);
	drawQuads(driver);
}

void CComputedString::render3D(IDriver& driver, const CMatrix& matrix, THotSpot hotspot)
{
	if (Vertices.getNumVertices() == 0 || !Material)
		return;
	uint32 wndWidth = 0, wndHeight = 0;
	driver.getWindowSize(wndWidth, wndHeight);
	if (wndHeight == 0)
		return;
	CMatrix m = matrix;
	// Sizes are in pixels, so a 20 pixel high string in a 1000 pixel high window becomes 0.02
	// units high before the caller's matrix applies.
	m.scale(1.f / float(wndHeight));
	m.translate(getHotSpotVector(hotspot));
	driver.setupModelMatrix(m);

	Material->setZFunc(CMaterial::ZLessEqual);
	Material->setZWrite(true);
	Material->setColor(Color);
	drawQuads(driver);
}

namespace
{

struct CQuadVertex
{
	CVector Pos;
	float U, V;
};

// Cuts a copied quad (bottom left, bottom right, top right, top left) to the rectangle.
void clipQuad(CQuadVertex q[4], float xmin, float ymin, float xmax, float ymax)
{
	if (q[0].Pos.x < xmin)
	{
		// appendClipped has dropped quads wholly left of xmin, so the right edge is at or past
		// xmin and the divisor is positive. A quad from 10 to 20 cut at 15 has r = 0.5, and its
		// left U moves half way to the right one.
		const float r = (xmin - q[0].Pos.x) / (q[1].Pos.x - q[0].Pos.x);
		q[0].Pos.x = q[3].Pos.x = xmin;
		q[0].U += r * (q[1].U - q[0].U);
		q[3].U += r * (q[2].U - q[3].U);
	}
	if (q[0].Pos.z < ymin)
	{
		const float r = (ymin - q[0].Pos.z) / (q[3].Pos.z - q[0].Pos.z);
		q[0].Pos.z = q[1].Pos.z = ymin;
		q[0].V += r * (q[3].V - q[0].V);
		q[1].V += r * (q[2].V - q[1].V);
	}
	if (q[2].Pos.x > xmax)
	{
		const float r = (q[2].Pos.x - xmax) / (q[2].Pos.x - q[3].Pos.x);
		q[2].Pos.x = q[1].Pos.x = xmax;
		q[2].U += r * (q[3].U - q[2].U);
		q[1].U += r * (q[0].U - q[1].U);
	}
	if (q[2].Pos.z > ymax)
	{
		const float r = (q[2].Pos.z - ymax) / (q[2].Pos.z - q[1].Pos.z);
		q[2].Pos.z = q[3].Pos.z = ymax;
		q[2].V += r * (q[1].V - q[2].V);
		q[3].V += r * (q[0].V - q[3].V);
	}
}

} // namespace

bool CComputedString::appendClipped(IDriver& driver, CRenderStringBuffer& rdrBuffer, float x, float z, float xmin,
                                    float ymin, float xmax, float ymax, bool unProjected, uint32& firstVertex,
                                    uint32& numVertices)
{
	firstVertex = numVertices = 0;
	if (Vertices.getNumVertices() == 0 || SelectSize == 0)
		return false;
	uint32 wndWidth = 0, wndHeight = 0;
	driver.getWindowSize(wndWidth, wndHeight);
	const float W = float(wndWidth), H = float(wndHeight);
	const float px = x * W, pz = z * H;
	xmin *= W;
	xmax *= W;
	ymin *= H;
	ymax *= H;
	if (XMin + px > xmax || XMax + px < xmin || ZMin + pz > ymax || ZMax + pz < ymin)
		return false;
	// Unprojected text gets a little slack, so that rounding errors at the edges do not force it
	// through the cutting path.
	const float tol = unProjected ? 0.001f : 0.f;
	const bool allIn =
	    XMin + px >= xmin - tol && XMax + px <= xmax + tol && ZMin + pz >= ymin - tol && ZMax + pz <= ymax + tol;

	uint32 first, n;
	selectedQuads(first, n);
	if (n == 0)
		return false;
	CVertexBuffer& dst = rdrBuffer.Vertices;
	// Room for the whole selection is made up front; clipping may fill less of it, and the buffer
	// is not shrunk again, so NumQuads, not the vertex count, says what is valid.
	if (dst.getNumVertices() < 4 * (rdrBuffer.NumQuads + n))
		dst.setNumVertices(4 * (rdrBuffer.NumQuads + n));
	const CVertexBuffer::TVertexColorFormat colorFormat =
	    driver.getVertexColorFormat() == 1 ? CVertexBuffer::VertexColorBGRA : CVertexBuffer::VertexColorRGBA;
	Vertices.setVertexColorFormat(colorFormat);
	dst.setVertexColorFormat(colorFormat);

	CVertexBufferRead src;
	Vertices.lock(src);
	CVertexBufferReadWrite out;
	dst.lock(out);
	firstVertex = rdrBuffer.NumQuads * 4;
	uint32 d = firstVertex;
	CRGBA color = Color;
	uint32 j = 0;
	for (uint32 i = 0; i < n; ++i)
	{
		// Entries are taken in order and hold until the next one: with entries at 0 and 5, quads 0
		// to 4 use the first and later ones the second.
		if (!unProjected && !LetterColors.empty() && LetterColors.getLetterIndex(j) == i)
		{
			color.modulate(Color, LetterColors.getLetterColor(j));
			if (j + 1 < LetterColors.size())
				++j;
		}
		CQuadVertex q[4];
		for (uint32 k = 0; k < 4; ++k)
		{
			const uint32 s = (first + i) * 4 + k;
			q[k].Pos = *static_cast<const CVector*>(src.getVertexCoordPointer(s)) + CVector(px, 0, pz);
			const float* uv = static_cast<const float*>(src.getTexCoordPointer(s, 0));
			q[k].U = uv[0];
			q[k].V = uv[1];
		}
		if (!allIn)
		{
			// Skipping leaves d in place, so surviving quads sit side by side in the output.
			if (q[0].Pos.x > xmax || q[2].Pos.x < xmin || q[0].Pos.z > ymax || q[2].Pos.z < ymin)
				continue;
			clipQuad(q, xmin, ymin, xmax, ymax);
		}
		for (uint32 k = 0; k < 4; ++k, ++d)
		{
			out.setVertexCoord(d, q[k].Pos);
			out.setTexCoord(d, 0, q[k].U, q[k].V);
			out.setColor(d, color);
		}
	}
	numVertices = d - firstVertex;
	rdrBuffer.NumQuads += numVertices / 4;
	if (unProjected)
		return true;
	return numVertices != 0;
}

void CComputedString::render2DClip(IDriver& driver, CRenderStringBuffer& rdrBuffer, float x, float z, float xmin,
                                   float ymin, float xmax, float ymax)
{
	uint32 first, count;
	appendClipped(driver, rdrBuffer, x, z, xmin, ymin, xmax, ymax, false, first, count);
}

void CComputedString::render2DUnProjected(IDriver& driver, CRenderStringBuffer& rdrBuffer, CFrustum& frustum,
                                          const CMatrix& scaleMatrix, float x, float z, float depth, float xmin,
                                          float ymin, float xmax, float ymax)
{
	uint32 first, count;
	// count is tested as well, since unprojected mode returns true even if clipping skipped all
	// the quads.
	if (!appendClipped(driver, rdrBuffer, x, z, xmin, ymin, xmax, ymax, true, first, count) || count == 0)
		return;
	uint32 wndWidth = 0, wndHeight = 0;
	driver.getWindowSize(wndWidth, wndHeight);
	if (wndWidth == 0 || wndHeight == 0)
		return;
	const float W = float(wndWidth), H = float(wndHeight);
	CVertexBufferReadWrite out;
	rdrBuffer.Vertices.lock(out);
	for (uint32 v = first; v < first + count; ++v)
	{
		// Pixels go back to window fractions, 960 of 1920 becoming 0.5, before depth is added, the
		// scale applied and the point unprojected.
		const CVector p = *static_cast<const CVector*>(out.getVertexCoordPointer(v));
		out.setVertexCoord(v, frustum.unProjectZ(scaleMatrix.mulPoint(CVector(p.x / W, p.z / H, depth))));
	}
}

} // namespace VX3D
