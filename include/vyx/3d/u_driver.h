// The engine's public driver: the window and its frame, immediate drawing, and the factory of
// every other public object.
#ifndef VX3D_U_DRIVER_H
#define VX3D_U_DRIVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/frustum.h"
#include "vyx/3d/light.h"
#include "vyx/3d/scissor.h"
#include "vyx/3d/u_camera.h"
#include "vyx/3d/u_material.h"
#include "vyx/3d/u_texture.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/event_listener.h"
#include "vyx/misc/event_server.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/triangle.h"
#include "vyx/misc/uv.h"

namespace VX3D
{

// Gives an application one abstract object through which it opens a window, draws simple
// primitives and creates scenes, textures, materials and listeners, together with the plain
// records those calls take. Control starts at createDriver, which hands back a concrete driver
// behind a UDriver pointer; setDisplay then gives it a display, and a frame typically clears the
// buffers, chooses a matrix mode, draws and ends with swapBuffers. Matrices, viewport, scissor,
// lights and fog are settings of the driver rather than arguments of the draw calls, so code that
// changes them for its own drawing has to put them back.
class U3dMouseListener;
class UAnimationSet;
class UScene;
class UShapeBank;
class UTextContext;
class UWaterEnvMap;
struct CPrimitiveProfile;

typedef VXMISC::CIntRect CRect;

// A light as the public layer hands it to the driver.
class ULight
{
public:
	// Held by value: getLight returns a reference to this member, valid only as long as the ULight
	// itself.
	CLight Light;
	const CLight& getLight() const { return Light; }
};

// The public display-mode record.
struct CScreenMode
{
	bool Windowed = false;
	uint16 Width = 0;
	uint16 Height = 0;
	uint8 Depth = 0;
	uint32 Frequency = 0;
	// Has to stay signed: in a uint8 the default of -1 would read as 255.
	sint8 AntiAlias = -1;

	CScreenMode() = default;
	// The two constructors start from different defaults. CScreenMode(800, 600) is windowed with a
	// depth of 32, while CScreenMode() is not windowed and has size and depth 0, so its fields
	// must be filled in before it describes a mode.
	CScreenMode(uint16 width, uint16 height, uint8 depth = 32, bool windowed = true, uint32 frequency = 0,
	            sint8 antiAlias = -1)
	    : Windowed(windowed), Width(width), Height(height), Depth(depth), Frequency(frequency), AntiAlias(antiAlias)
	{
	}
};

// Primitive records of immediate drawing.
struct CLineColor : public CLine
{
	VXMISC::CRGBA Color0, Color1;
};
struct CLineUV : public CLine
{
	VXMISC::CUV Uv0, Uv1;
};
struct CLineColorUV : public CLine
{
	VXMISC::CRGBA Color0, Color1;
	VXMISC::CUV Uv0, Uv1;
};
typedef VXMISC::CTriangle CTriangle;
struct CTriangleColor : public VXMISC::CTriangle
{
	VXMISC::CRGBA Color0, Color1, Color2;
};
struct CTriangleColorUV : public VXMISC::CTriangle
{
	VXMISC::CRGBA Color0, Color1, Color2;
	VXMISC::CUV Uv0, Uv1, Uv2;
};
struct CQuad
{
	VXMISC::CVector V0, V1, V2, V3;
	// Stores the corners in the order given. Nothing tests that they share a plane or follow the
	// outline, so that is up to the caller.
	void set(const VXMISC::CVector& v0, const VXMISC::CVector& v1, const VXMISC::CVector& v2, const VXMISC::CVector& v3)
	{
		V0 = v0;
		V1 = v1;
		V2 = v2;
		V3 = v3;
	}
};
struct CQuadColor : public CQuad
{
	VXMISC::CRGBA Color0, Color1, Color2, Color3;
};
struct CQuadUV : public CQuad
{
	VXMISC::CUV Uv0, Uv1, Uv2, Uv3;
};
struct CQuadColorUV : public CQuad
{
	VXMISC::CRGBA Color0, Color1, Color2, Color3;
	VXMISC::CUV Uv0, Uv1, Uv2, Uv3;
};
// Adds a second set of texture coordinates to CQuadColorUV. Being derived from it, the record also
// binds to parameters of the smaller type, where the second set is out of reach: drawQuad has no
// overload for it and sees only the first set.
struct CQuadColorUV2 : public CQuadColorUV
{
	VXMISC::CUV Uv02, Uv12, Uv22, Uv32;
};

// Apart from createDriver, the constructor, the destructor and the two 2D shorthands, the methods
// are pure virtual, so one added in that style must be implemented by every concrete driver before
// it can be created again. The virtual destructor lets the owner delete a driver through this
// type.
class UDriver
{
public:
	enum TDriverType
	{
		Direct3D = 0,
		OpenGL,
		OpenGLES
	};
	// Answers of systemMessageBox. The values run from 0 without gaps, so idCount equals 7, the
	// number of ids; a new id belongs before it. The same holds for typeCount, 6, and iconCount,
	// 9, below.
	enum TMessageBoxId
	{
		okId = 0,
		yesId,
		noId,
		abortId,
		retryId,
		cancelId,
		ignoreId,
		idCount
	};
	// Sets of buttons, a separate numbering from the ids: okCancelType and yesId are both 1, so an
	// answer must be compared with a TMessageBoxId and not with the type that was asked for.
	enum TMessageBoxType
	{
		okType = 0,
		okCancelType,
		yesNoType,
		abortRetryIgnoreType,
		yesNoCancelType,
		retryCancelType,
		typeCount
	};
	enum TMessageBoxIcon
	{
		noIcon = 0,
		waitIcon,
		questionIcon,
		exclamationIcon,
		blankIcon,
		warningIcon,
		errorIcon,
		informationIcon,
		stopIcon,
		iconCount
	};
	enum TPolygonMode
	{
		Filled = 0,
		Line,
		Point
	};

	// Both objects are part of the driver and die with it, so pointers to them must not outlive
	// it. Members are destroyed in reverse order of declaration: AsyncListener goes first, while
	// EventServer still exists.
	VXMISC::CEventServer EventServer;
	VXMISC::CEventListenerAsync AsyncListener;

	// The caller owns the driver; EDru when the driver library cannot be loaded.
	static UDriver* createDriver(uintptr_t windowIcon = 0, bool direct3d = false, emptyProc exitFunc = nullptr);
	// Chosen only when the second argument is a TDriverType. A plain integer doesn't convert to an
	// enum but does convert to bool, so createDriver(icon, 1) takes the overload above with
	// direct3d true, although 1 is the value of OpenGL here. Pass the enumerator by name.
	static UDriver* createDriver(uintptr_t windowIcon, TDriverType driverType, emptyProc exitFunc = nullptr);

	UDriver();
	// Also purges the water pools.
	virtual ~UDriver();
	// A copy would duplicate the event server and listener held by value; a driver is passed by
	// pointer or reference instead.
	UDriver(const UDriver&) = delete;
	UDriver& operator=(const UDriver&) = delete;

	// Orthographic, with x and y both running from 0 to 1 whatever the window's shape, so (0.5,
	// 0.5) is the middle. The depth range of -1 to 1 keeps flat drawing at z = 0 inside it.
	void setMatrixMode2D11() { setMatrixMode2D(CFrustum(0, 1, 0, 1, -1, 1, false)); }
	// Widens x to 4/3 so that a unit has the same length on both axes of a 4:3 view: at 800 by
	// 600, 800 / (4/3) = 600 pixels across and 600 up. The division must stay in floats, since the
	// integer 4 / 3 is 1.
	void setMatrixMode2D43() { setMatrixMode2D(CFrustum(0, 4.f / 3.f, 0, 1, -1, 1, false)); }

	virtual bool isLost() const = 0;
	virtual void forbidVertexPrograms() = 0;
	virtual void forbidPixelPrograms() = 0;
	virtual void forbidFastVertexMemory() = 0;
	virtual void forbidTextureShaders() = 0;
	// Default arguments come from the type the call is made through, so a call through UDriver
	// uses the ones written here even if an override declares others.
	virtual bool setDisplay(vxWindow wnd, const CScreenMode& mode, bool show = true, bool resizeable = true) = 0;
	virtual bool setDisplay(const CScreenMode& mode, bool show = true, bool resizeable = true) = 0;
	virtual bool setMode(const CScreenMode& mode) = 0;
	virtual bool getModes(std::vector<CScreenMode>& modes) = 0;
	virtual bool getCurrentScreenMode(CScreenMode& mode) = 0;
	virtual void setWindowStyle(uint32 style) = 0;
	virtual void setWindowIcon(uint32 iconId) = 0;
	virtual void setWindowPos(sint32 x, sint32 y) = 0;
	virtual void showWindow(bool show) = 0;
	virtual void beginDialogMode() = 0;
	virtual void endDialogMode() = 0;
	virtual void release() = 0;
	virtual bool activate() = 0;
	virtual bool isActive() = 0;
	virtual vxWindow getDisplay() = 0;

	virtual void clearRGBABuffer(VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void clearZBuffer() = 0;
	virtual void clearBuffers(VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void swapBuffers() = 0;
	virtual void beginFrameProfile() = 0;
	virtual void endFrameProfile() = 0;
	virtual void setSwapInterval(uint32 interval) = 0;
	virtual uint32 getSwapInterval() = 0;

	virtual bool fogEnabled() = 0;
	virtual void enableFog(bool enable) = 0;
	virtual void setupFog(float start, float end, VXMISC::CRGBA color) = 0;
	// The number is a uint8, so 256 arrives as 0. Compare a wider index with getMaxLight before it
	// is narrowed.
	virtual void setLight(uint8 num, const ULight& light) = 0;
	virtual void enableLight(uint8 num, bool enable = true) = 0;
	virtual void setAmbientColor(VXMISC::CRGBA color) = 0;
	virtual void setCullMode(uint32 mode) = 0;
	virtual uint32 getCullMode() const = 0;
	virtual void enableStencilTest(bool enable) = 0;
	virtual bool isStencilTestEnabled() const = 0;
	virtual void stencilFunc(uint32 function, sint32 ref, uint32 mask) = 0;
	virtual void stencilOp(uint32 fail, uint32 zfail, uint32 zpass) = 0;
	virtual void stencilMask(uint32 mask) = 0;

	// Objects made by the create calls go back through the matching delete call of the driver,
	// which therefore has to happen while the driver still exists. The pointer is passed by value,
	// so the caller's own copy is left dangling and should be cleared.
	virtual UScene* createScene(bool bSmallScene) = 0;
	virtual void deleteScene(UScene* scene) = 0;
	// Pass a std::string, not a bare literal: a char pointer converts to bool by a standard
	// conversion, which ranks above building a std::string, and so would select the overload
	// below.
	virtual UAnimationSet* createAnimationSet(const std::string& animationSetFile) = 0;
	virtual UAnimationSet* createAnimationSet(bool headerOptim = true) = 0;
	virtual void deleteAnimationSet(UAnimationSet* animationSet) = 0;
	virtual UTextContext* createTextContext(const std::string fontFileName, const std::string fontExFileName = "") = 0;
	virtual void deleteTextContext(UTextContext* textContext) = 0;
	virtual void setFontManagerMaxMemory(uint32 maxMem) = 0;
	virtual std::string getFontManagerCacheInformation() const = 0;
	virtual UTextureFile* createTextureFile(const std::string& file) = 0;
	virtual void deleteTextureFile(UTextureFile* textFile) = 0;
	virtual UTextureMem* createTextureMem(uint32 width, uint32 height, VXMISC::CBitmap::TPixelFormat texType) = 0;
	virtual void deleteTextureMem(UTextureMem* textRaw) = 0;
	virtual UMaterial createMaterial() = 0;
	// Takes a reference, unlike the other delete calls, because a UMaterial is a handle returned
	// by value; an implementation can thus alter the caller's handle.
	virtual void deleteMaterial(UMaterial& mat) = 0;

	virtual void setScissor(const CScissor& scissor) = 0;
	virtual CScissor getScissor() = 0;
	virtual void setViewport(const CViewport& viewport) = 0;
	virtual CViewport getViewport() = 0;
	virtual void setFrustum(const CFrustum& frust) = 0;
	virtual CFrustum getFrustum() = 0;
	// The non-const reference needs a named matrix: the result of getFrustumMatrix has to be kept
	// in a variable before it can be given back here.
	virtual void setFrustumMatrix(VXMISC::CMatrix& frust) = 0;
	virtual VXMISC::CMatrix getFrustumMatrix() = 0;
	virtual VXMISC::CMatrix getDriverViewMatrix() const = 0;
	virtual void setViewMatrix(const VXMISC::CMatrix& mat) = 0;
	// Returned by value, so the result can be saved before a change of matrices and handed to
	// setViewMatrix afterwards.
	virtual VXMISC::CMatrix getViewMatrix() = 0;
	virtual void setModelMatrix(const VXMISC::CMatrix& mat) = 0;
	virtual VXMISC::CMatrix getModelMatrix() = 0;
	virtual void setMatrixMode2D(const CFrustum& frust) = 0;
	virtual void setMatrixMode3D(UCamera& camera) = 0;
	virtual void setDepthRange(float znear, float zfar) = 0;
	virtual void getDepthRange(float& znear, float& zfar) = 0;
	virtual void setColorMask(bool bRed, bool bGreen, bool bBlue, bool bAlpha) = 0;

	virtual void drawLine(float x0, float y0, float x1, float y1,
	                      VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	// The static type of the record picks the overload. CLineColorUV derives straight from CLine,
	// so the same object passed as a CLine reference reaches the last overload, which can't see
	// its colours or texture coordinates.
	virtual void drawLine(const CLineColorUV& tri, UMaterial& mat) = 0;
	virtual void drawLine(const CLineUV& tri, UMaterial& mat) = 0;
	virtual void drawLine(const CLineColor& tri, UMaterial& mat) = 0;
	virtual void drawLine(const CLine& tri, UMaterial& mat) = 0;
	virtual void drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2,
	                          VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void drawTriangle(const CTriangleColorUV& tri, UMaterial& mat) = 0;
	virtual void drawTriangle(const CTriangleUV& tri, UMaterial& mat) = 0;
	virtual void drawTriangle(const CTriangleColor& tri, UMaterial& mat) = 0;
	virtual void drawTriangle(const CTriangle& tri, UMaterial& mat) = 0;
	// Three floats mean a centre and a radius, four mean two opposite corners. The wired versions
	// split the same way.
	virtual void drawQuad(float xcenter, float ycenter, float radius,
	                      VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void drawQuad(float x0, float y0, float x1, float y1,
	                      VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void drawQuad(const CQuadColorUV& quad, UMaterial& mat) = 0;
	virtual void drawQuad(const CQuadUV& quad, UMaterial& mat) = 0;
	virtual void drawQuad(const CQuadColor& quad, UMaterial& mat) = 0;
	virtual void drawQuad(const CQuad& quad, UMaterial& mat) = 0;
	// The count is in quads, not vertices. Keep the pointer's type true to the array: a
	// CQuadColorUV2 pointer converts silently to CQuadColorUV, and stepping by the smaller size
	// would misread the elements after the first. The vector overloads can't be mixed up this way,
	// as the two vector types don't convert.
	virtual void drawQuads(const CQuadColorUV2* quads, uint32 nbQuads, UMaterial& mat) = 0;
	virtual void drawQuads(const CQuadColorUV* quads, uint32 nbQuads, UMaterial& mat) = 0;
	virtual void drawQuads(const std::vector<CQuadColorUV2>& quads, UMaterial& mat) = 0;
	virtual void drawQuads(const std::vector<CQuadColorUV>& quads, UMaterial& mat) = 0;
	virtual void drawTriangles(const CTriangleColorUV* tris, uint32 nbTris, UMaterial& mat) = 0;
	virtual void drawTriangles(const std::vector<CTriangleColorUV>& tris, UMaterial& mat) = 0;
	// Takes a size where drawQuad takes a second corner: the area from (0.1, 0.2) to (0.4, 0.6) is
	// width 0.3 and height 0.4. To give a colour, blend must be given too.
	virtual void drawBitmap(float x, float y, float width, float height, UTexture& texture, bool blend = true,
	                        VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void drawWiredQuad(float xcenter, float ycenter, float radius,
	                           VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;
	virtual void drawWiredQuad(float x0, float y0, float x1, float y1,
	                           VXMISC::CRGBA col = VXMISC::CRGBA(255, 255, 255, 255)) = 0;

	virtual uint32 getMaxLight() const = 0;
	virtual uint32 getDriverVersion() = 0;
	virtual uint32 getVideoMemory() = 0;
	virtual uint32 getNbTextureStages() = 0;
	virtual void getWindowSize(uint32& width, uint32& height) = 0;
	virtual uint32 getWindowWidth() = 0;
	virtual uint32 getWindowHeight() = 0;
	virtual void getWindowPos(uint32& x, uint32& y) = 0;
	virtual const char* getVideocardName() = 0;
	virtual uint64 getFrameCount() const = 0;
	// The frame's pixels as RGBA, the top row first; a part's rectangle counts its rows from the
	// top too. The depth reads keep the same order.
	virtual void getBuffer(VXMISC::CBitmap& bitmap) = 0;
	// One float per pixel, row after row: in a window 640 wide, the depth at x = 10 in the third
	// row from the top is element 2 * 640 + 10 = 1290.
	virtual void getZBuffer(std::vector<float>& zbuffer) = 0;
	// The rectangle is passed by non-const reference, so an implementation may change it; pass a
	// copy when the original is needed later.
	virtual void getBufferPart(VXMISC::CBitmap& bitmap, CRect& rect) = 0;
	virtual void getZBufferPart(std::vector<float>& zbuffer, CRect& rect) = 0;
	virtual bool fillBuffer(VXMISC::CBitmap& bitmap) = 0;

	// The window's mouse events carry the motion since the previous one in place of the
	// position; returns the mode before (false when the window has no such mode).
	virtual bool setMouseRelative(bool enable) = 0;
	virtual void showCursor(bool show) = 0;
	virtual void setMousePos(float x, float y) = 0;
	virtual void setCapture(bool capture) = 0;
	virtual bool isSystemCursorCaptured() = 0;
	virtual void setCursorHotSpot(uint32 x, uint32 y) = 0;
	virtual void setCursorShape(uint32 width, uint32 height, bool colored, uint32 hotX, uint32 hotY, bool animated) = 0;
	virtual void setGamma(float gamma) = 0;
	virtual void resetGamma() = 0;

	virtual TMessageBoxId systemMessageBox(const char* message, const char* title, TMessageBoxType type = okType,
	                                       TMessageBoxIcon icon = noIcon) = 0;
	virtual void setPolygonMode(TPolygonMode mode) = 0;
	virtual TPolygonMode getPolygonMode() = 0;
	virtual U3dMouseListener* create3dMouseListener() = 0;
	virtual void delete3dMouseListener(U3dMouseListener* listener) = 0;
	virtual void forceCompressedUpload(bool force) = 0;
	virtual void setMaxAnisotropy(uint32 level) = 0;
	virtual void setTextureSizeDivisor(uint32 divisor) = 0;
	virtual bool supportTextureAddrMode(uint32 mode) = 0;
	// Has no delete counterpart: the bank is not the caller's to free.
	virtual UShapeBank* getShapeBank() = 0;

	virtual void profileRenderedPrimitives(CPrimitiveProfile& pIn, CPrimitiveProfile& pOut) = 0;
	virtual uint32 profileAllocatedTextureMemory() = 0;
	virtual uint32 profileMaterialSetups() = 0;
	virtual void resetProfileCounters() = 0;
	virtual void enableUsedTextureMemorySum(bool enable = true) = 0;
	virtual uint32 profileUsedTextureMemory() = 0;
	virtual void beginVertexLockProfile() = 0;
	virtual void endVertexLockProfile(std::vector<std::string>& result) = 0;
	virtual void profileVertexAllocation(std::vector<std::string>& result) = 0;
	virtual void beginIndexLockProfile() = 0;
	virtual void endIndexLockProfile(std::vector<std::string>& result) = 0;
	virtual void profileIndexAllocation(std::vector<std::string>& result) = 0;
	virtual void profileTextureUsage(std::vector<std::string>& result) = 0;

	virtual void setupAsyncTextureLod(uint32 baseLevel, uint32 maxLevel) = 0;
	virtual void setupAsyncTextureUploadBudget(uint32 maxup) = 0;
	virtual void setupAsyncTextureMemoryBudget(uint32 maxMemory) = 0;
	virtual void setupAsyncTextureColoringBudget(uint32 maxColoring) = 0;
	virtual void updateAsyncTexture() = 0;
	virtual uint32 getAsyncTextureTotalSize() = 0;
	virtual uint32 getAsyncTextureLastSize() = 0;
	virtual void loadHLSBank(const std::string& fileName) = 0;

	virtual bool supportBumpEnvMap() const = 0;
	virtual bool supportOcclusionQuery() const = 0;
	virtual void setCaptureOptions(bool frames, bool depth, bool stencil) = 0;
	virtual void resetCaptureOptions() = 0;
	virtual void setCaptureLimit(uint32 frames) = 0;
	virtual UWaterEnvMap* createWaterEnvMap() = 0;
	virtual void deleteWaterEnvMap(UWaterEnvMap* map) = 0;
	// 64 bits wide, where the uint32 of getVideoMemory can't go past 4294967295.
	virtual uint64 getTotalVideoMemory() = 0;
	virtual bool setAdapter(uint32 index) = 0;
	virtual bool setMonitor(uint32 index) = 0;
};

} // namespace VX3D

#endif
