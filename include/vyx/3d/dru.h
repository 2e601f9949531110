// Loading of the 3D driver libraries, the exceptions of a failed load, and immediate drawing of
// lines, triangles, quads and pictures through a driver.
#ifndef VX3D_DRU_H
#define VX3D_DRU_H

#include <string>
#include <vector>

#include "vyx/3d/viewport.h"
#include "vyx/misc/common.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/uv.h"
#include "vyx/misc/vector.h"

namespace VX3D
{

class CMaterial;
class IDriver;
class ITexture;

// A 3D segment.
struct CLine
{
	VXMISC::CVector V0, V1;

	CLine() = default;
	CLine(const VXMISC::CVector& v0, const VXMISC::CVector& v1) : V0(v0), V1(v1) {}
};

// A 3D triangle with a texture coordinate at each corner.
struct CTriangleUV
{
	VXMISC::CVector V0, V1, V2;
	VXMISC::CUV Uv0, Uv1, Uv2;
};

struct EDru : public VXMISC::Exception
{
	explicit EDru(const std::string& reason) : VXMISC::Exception(reason) {}
};

#define VX3D_EDRU_CLASS(_name_, _text_)                                                                                \
	struct _name_ : public EDru                                                                                        \
	{                                                                                                                  \
		_name_() : EDru(_text_) {}                                                                                     \
	}

VX3D_EDRU_CLASS(EDruOpenglDriverNotFound, "vyx_drv_opengl_win not found");
VX3D_EDRU_CLASS(EDruOpenglDriverCorrupted, "Can't get VX3D_createIDriverInstance from vyx_drv_opengl_win (Bad dll?)");
VX3D_EDRU_CLASS(EDruOpenglDriverOldVersion, "vyx_drv_opengl_win is a too old version. Ask for a more recent file");
VX3D_EDRU_CLASS(EDruOpenglDriverUnknownVersion, "vyx_drv_opengl_win is more recent than the application");
VX3D_EDRU_CLASS(EDruOpenglDriverCantCreateDriver, "vyx_drv_opengl_win can't create driver");
VX3D_EDRU_CLASS(EDruOpenglEsDriverNotFound, "vyx_drv_opengles_win not found");
VX3D_EDRU_CLASS(EDruOpenglEsDriverCantCreateDriver, "vyx_drv_opengles_win can't create driver");
VX3D_EDRU_CLASS(EDruDirect3dDriverNotFound, "vyx_drv_direct3d_win not found");
VX3D_EDRU_CLASS(EDruDirect3dDriverCorrupted,
                "Can't get VX3D_createIDriverInstance from vyx_drv_direct3d_win (Bad dll?)");
VX3D_EDRU_CLASS(EDruDirect3dDriverOldVersion, "vyx_drv_direct3d_win is a too old version. Ask for a more recent file");
VX3D_EDRU_CLASS(EDruDirect3dDriverUnknownVersion, "vyx_drv_direct3d_win is more recent than the application");
VX3D_EDRU_CLASS(EDruDirect3dDriverCantCreateDriver, "vyx_drv_direct3d_win can't create driver");

#undef VX3D_EDRU_CLASS

class CDRU
{
public:
	// A new driver from its library (the caller owns it), or an EDru exception.
	static IDriver* createGlDriver();
	static IDriver* createGlEsDriver();
	static IDriver* createD3DDriver();

	// Screen space: coordinates are fractions of the viewport from its bottom left. Each call sets
	// the viewport, identity view and model matrices and a 0..1 orthographic frustum on the
	// driver, and leaves them so.
	static void drawBitmap(float x, float y, float width, float height, ITexture& texture, IDriver& driver,
	                       CViewport viewport, bool blend);
	static void drawLine(float x0, float y0, float x1, float y1, IDriver& driver, VXMISC::CRGBA col,
	                     CViewport viewport);
	static void drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, IDriver& driver,
	                         VXMISC::CRGBA col, CViewport viewport);
	static void drawQuad(float x0, float y0, float x1, float y1, IDriver& driver, VXMISC::CRGBA col,
	                     CViewport viewport);
	static void drawQuad(float x, float y, float halfSize, IDriver& driver, VXMISC::CRGBA col, CViewport viewport);
	static void drawQuad(float x0, float y0, float x1, float y1, VXMISC::CRGBA col0, VXMISC::CRGBA col1,
	                     VXMISC::CRGBA col2, VXMISC::CRGBA col3, IDriver& driver, CViewport viewport);
	static void drawWiredQuad(float x0, float y0, float x1, float y1, IDriver& driver, VXMISC::CRGBA col,
	                          CViewport viewport);
	static void drawWiredQuad(float x, float y, float halfSize, IDriver& driver, VXMISC::CRGBA col, CViewport viewport);

	// Unlit 3D, under the driver's current matrices, viewport and frustum. Lists longer than
	// 16-bit indices reach go out in several draws.
	static void drawTrianglesUnlit(const CTriangleUV* trilist, uint ntris, CMaterial& mat, IDriver& driver);
	static void drawTrianglesUnlit(const std::vector<CTriangleUV>& trilist, CMaterial& mat, IDriver& driver);
	static void drawLinesUnlit(const CLine* linelist, uint nlines, CMaterial& mat, IDriver& driver);
	static void drawLinesUnlit(const std::vector<CLine>& linelist, CMaterial& mat, IDriver& driver);
	static void drawColoredLine(const VXMISC::CVector& a, const VXMISC::CVector& b, VXMISC::CRGBA color,
	                            IDriver& driver);
	// The twelve edges of the box spanned by three edges from a corner.
	static void drawWiredBox(const VXMISC::CVector& corner, const VXMISC::CVector& vi, const VXMISC::CVector& vj,
	                         const VXMISC::CVector& vk, VXMISC::CRGBA color, IDriver& driver);
};

} // namespace VX3D

#endif
