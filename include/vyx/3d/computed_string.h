// A string turned into textured quads cut from the glyph cache, in pixel units, with its size
// and baseline; it draws itself in screen space or in the scene, or appends its quads, clipped,
// to a buffer that draws many strings at once.
#ifndef VX3D_COMPUTED_STRING_H
#define VX3D_COMPUTED_STRING_H

#include <vector>

#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CFrustum;
class CMaterial;
class IDriver;

// The public face of a render-string buffer.
class URenderStringBuffer
{
public:
	virtual ~URenderStringBuffer() = default;
};

// Quads of many strings, drawn in one call.
class CRenderStringBuffer : public URenderStringBuffer
{
public:
	CRenderStringBuffer();

	CVertexBuffer Vertices;
	uint32 NumQuads = 0;

	// Draws the quads appended since the last flush in screen space, then empties the buffer.
	void flush(IDriver& driver, CMaterial* fontMat);
	// The same with the caller's matrices, for quads turned back into camera space.
	void flushUnProjected(IDriver& driver, CMaterial* fontMat, bool zwrite);
};

// The public face of a per-letter colour list.
class ULetterColors
{
public:
	virtual ~ULetterColors() = default;
	// Same entries, in the same order.
	virtual bool isSameLetterColors(const ULetterColors* letterColors) const = 0;
	virtual void pushLetterColor(uint32 index, VXMISC::CRGBA color) = 0;
};

// Colours of letters from a letter index on, consumed in list order.
class CLetterColors : public ULetterColors
{
public:
	struct CLetterColor
	{
		uint32 LetterIndex;
		VXMISC::CRGBA Color;
		bool operator==(const CLetterColor& o) const { return LetterIndex == o.LetterIndex && Color == o.Color; }
	};

	bool isSameLetterColors(const ULetterColors* letterColors) const override;
	void pushLetterColor(uint32 index, VXMISC::CRGBA color) override { _Colors.push_back(CLetterColor{index, color}); }
	void clear() { _Colors.clear(); }
	bool empty() const { return _Colors.empty(); }
	uint32 size() const { return uint32(_Colors.size()); }
	// 0xFFFFFFFF past the end.
	uint32 getLetterIndex(uint32 i) const { return i < _Colors.size() ? _Colors[i].LetterIndex : 0xFFFFFFFF; }
	// Opaque black past the end.
	VXMISC::CRGBA getLetterColor(uint32 i) const
	{
		return i < _Colors.size() ? _Colors[i].Color : VXMISC::CRGBA(0, 0, 0, 255);
	}
	// The i-th entry; past the end one shared entry of index 0, opaque black.
	const CLetterColor& getLetterColorEntry(uint32 i) const;

private:
	std::vector<CLetterColor> _Colors;
};

class CComputedString
{
public:
	enum THotSpot
	{
		BottomLeft = 0,
		MiddleLeft,
		TopLeft,
		MiddleBottom,
		Middle,
		MiddleTop,
		BottomRight,
		MiddleRight,
		TopRight,
		HotSpotCount
	};

	CVertexBuffer Vertices;
	CMaterial* Material = nullptr;
	VXMISC::CRGBA Color;
	float StringWidth = 0.f;
	float StringHeight = 0.f;
	float XMin = 0.f, ZMin = 0.f, XMax = 0.f, ZMax = 0.f;
	float BaselineOffset = 0.f;
	uint32 SelectStart = 0;
	uint32 SelectSize = 0xFFFFFFFF;
	CLetterColors LetterColors;

	// With setupVB the buffer gets its format, memory and name.
	explicit CComputedString(bool setupVB = true);

	VXMISC::CVector getHotSpotVector(THotSpot hotspot) const;

	// At (x, z), 0 to 1 of the viewport.
	void render2D(IDriver& driver, float x, float z, THotSpot hotspot = BottomLeft, float scaleX = 1.f,
	              float scaleZ = 1.f, float rotateY = 0.f, bool useScreenAR43 = false, bool roundToNearestPixel = true);
	// In the scene, placed by a world matrix; one pixel of the string is 1 / window height.
	void render3D(IDriver& driver, const VXMISC::CMatrix& matrix, THotSpot hotspot = BottomLeft);
	// Appends the quads at (x, z), cut to the rectangle (xmin, ymin)-(xmax, ymax); all 0 to 1 of
	// the window.
	void render2DClip(IDriver& driver, CRenderStringBuffer& rdrBuffer, float x, float z, float xmin = 0.f,
	                  float ymin = 0.f, float xmax = 1.f, float ymax = 1.f);
	// As render2DClip, then the appended vertices are turned back into camera space at depth.
	void render2DUnProjected(IDriver& driver, CRenderStringBuffer& rdrBuffer, CFrustum& frustum,
	                         const VXMISC::CMatrix& scaleMatrix, float x, float z, float depth, float xmin = 0.f,
	                         float ymin = 0.f, float xmax = 1.f, float ymax = 1.f);

private:
	// The quads drawn: from quad SelectStart, at most SelectSize.
	void selectedQuads(uint32& first, uint32& count) const;
	void drawQuads(IDriver& driver);
	// Appends the clipped quads; returns the first appended vertex and how many, or false.
	bool appendClipped(IDriver& driver, CRenderStringBuffer& rdrBuffer, float x, float z, float xmin, float ymin,
	                   float xmax, float ymax, bool unProjected, uint32& firstVertex, uint32& numVertices);
};

} // namespace VX3D

#endif
