// The public driver over an engine driver: it owns the driver and every public object made
// through it.
#ifndef VX3D_DRIVER_USER_H
#define VX3D_DRIVER_USER_H

#include "vyx/3d/animation_set_user.h"
#include "vyx/3d/async_texture_manager.h"
#include "vyx/3d/font_manager.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/lod_character_manager.h"
#include "vyx/3d/material.h"
#include "vyx/3d/ptr_set.h"
#include "vyx/3d/scene_user.h"
#include "vyx/3d/shape_bank_user.h"
#include "vyx/3d/text_context_user.h"
#include "vyx/3d/texture_user.h"
#include "vyx/3d/u_driver.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/3d/vertex_stream_manager.h"

namespace VX3D
{

// The immediate-mode state sent to the driver.
struct CImmediateContext
{
	// Scissor and Viewport are the members that are not transforms, so
	// restoreMatrixContextMatrixOnly leaves them out, while restoreMatrixContext sends them along
	// with the rest. A state without a field in this structure has no saved value that either call
	// could put back.
	CScissor Scissor;
	CViewport Viewport;
	CFrustum Frustum;
	VXMISC::CMatrix ViewMatrix;
	VXMISC::CMatrix ModelMatrix;
};

// Sits between the public types (UTexture, UMaterial, CScreenMode) and the engine types that
// IDriver takes (ITexture, CMaterial, CDisplayMode). What the immediate mode sets is kept in
// _CurrentContext, so it can be sent again after other code has used the same engine driver.
class CDriverUser : public UDriver
{
public:
	// EDru when the driver library cannot be loaded, or for a type outside the enumeration.
	CDriverUser(uintptr_t windowIcon, TDriverType driverType, emptyProc exitFunc);
	// The body runs while all members are still alive; only afterwards are they destroyed, from
	// the last declared to the first. _Driver is a plain pointer, so destroying the member does
	// not free the engine driver.
	~CDriverUser() override;

	bool isLost() const override;
	void forbidVertexPrograms() override;
	void forbidPixelPrograms() override;
	void forbidFastVertexMemory() override;
	void forbidTextureShaders() override;
	// The override repeats no default arguments, so a call through a CDriverUser must pass both
	// flags. IDriver receives the size in a CDisplayMode, where width and height have 16 bits and
	// the depth has 8, so a side cannot exceed 65535.
	bool setDisplay(vxWindow wnd, const CScreenMode& mode, bool show, bool resizeable) override;
	bool setDisplay(const CScreenMode& mode, bool show, bool resizeable) override;
	bool setMode(const CScreenMode& mode) override;
	bool getModes(std::vector<CScreenMode>& modes) override;
	bool getCurrentScreenMode(CScreenMode& mode) override;
	void setWindowStyle(uint32 style) override;
	void setWindowIcon(uint32 iconId) override;
	void setWindowPos(sint32 x, sint32 y) override;
	void showWindow(bool show) override;
	void beginDialogMode() override;
	void endDialogMode() override;
	// IDriver::release answers with a bool, but this signature returns nothing, so a caller cannot
	// learn the result here. The same holds for the colour clear, swapBuffers and getBuffer.
	void release() override;
	bool activate() override;
	bool isActive() override;
	vxWindow getDisplay() override;
	void clearRGBABuffer(VXMISC::CRGBA col) override;
	// There is no depth argument, unlike the engine slot, whose own default is 1.
	void clearZBuffer() override;
	void clearBuffers(VXMISC::CRGBA col) override;
	void swapBuffers() override;
	void beginFrameProfile() override;
	void endFrameProfile() override;
	void setSwapInterval(uint32 interval) override;
	uint32 getSwapInterval() override;
	bool fogEnabled() override;
	void enableFog(bool enable) override;
	void setupFog(float start, float end, VXMISC::CRGBA color) override;
	// The light number has 8 bits, so a wider value is cut down on the way in: 256 arrives as 0
	// and would address the first light. getMaxLight gives the driver's limit.
	void setLight(uint8 num, const ULight& light) override;
	void enableLight(uint8 num, bool enable) override;
	void setAmbientColor(VXMISC::CRGBA color) override;
	// Cull mode and stencil state, like fog and lights, have no field in CImmediateContext. Code
	// that changes them for a while has to put them back itself; getCullMode and
	// isStencilTestEnabled give the values to keep.
	void setCullMode(uint32 mode) override;
	uint32 getCullMode() const override;
	void enableStencilTest(bool enable) override;
	bool isStencilTestEnabled() const override;
	void stencilFunc(uint32 function, sint32 ref, uint32 mask) override;
	void stencilOp(uint32 fail, uint32 zfail, uint32 zpass) override;
	void stencilMask(uint32 mask) override;
	UScene* createScene(bool bSmallScene) override;
	void deleteScene(UScene* scene) override;
	// The file name must arrive as a std::string. A bare string literal converts to bool before it
	// converts to std::string, so it would select the overload below.
	UAnimationSet* createAnimationSet(const std::string& animationSetFile) override;
	UAnimationSet* createAnimationSet(bool headerOptim) override;
	void deleteAnimationSet(UAnimationSet* animationSet) override;
	// Both names are taken by value. Changing them to references here alone would no longer match
	// the virtual in UDriver, and override would stop the build.
	UTextContext* createTextContext(const std::string fontFileName, const std::string fontExFileName) override;
	void deleteTextContext(UTextContext* textContext) override;
	void setFontManagerMaxMemory(uint32 maxMem) override;
	std::string getFontManagerCacheInformation() const override;
	UTextureFile* createTextureFile(const std::string& file) override;
	void deleteTextureFile(UTextureFile* textFile) override;
	UTextureMem* createTextureMem(uint32 width, uint32 height, VXMISC::CBitmap::TPixelFormat texType) override;
	void deleteTextureMem(UTextureMem* textRaw) override;
	// The material comes back by value, unlike scenes and textures, and none of the pointer sets
	// below records it. deleteMaterial is the way to give it back.
	UMaterial createMaterial() override;
	void deleteMaterial(UMaterial& mat) override;
	void setScissor(const CScissor& scissor) override;
	// The result is a copy, as with the viewport and frustum getters. Changing it has no effect on
	// drawing until it is passed to the matching setter.
	CScissor getScissor() override;
	void setViewport(const CViewport& viewport) override;
	CViewport getViewport() override;
	void setFrustum(const CFrustum& frust) override;
	CFrustum getFrustum() override;
	// The argument is a non-const reference, so a temporary such as the result of getFrustumMatrix
	// must first be stored in a variable. The immediate context has a CFrustum but no field for a
	// raw projection matrix.
	void setFrustumMatrix(VXMISC::CMatrix& frust) override;
	VXMISC::CMatrix getFrustumMatrix() override;
	// Two view matrices exist, the one inside the engine driver and the one in _CurrentContext.
	// They can differ as soon as something sets the engine driver's matrix without going through
	// setViewMatrix.
	VXMISC::CMatrix getDriverViewMatrix() const override;
	void setViewMatrix(const VXMISC::CMatrix& mat) override;
	VXMISC::CMatrix getViewMatrix() override;
	void setModelMatrix(const VXMISC::CMatrix& mat) override;
	VXMISC::CMatrix getModelMatrix() override;
	void setMatrixMode2D(const CFrustum& frust) override;
	void setMatrixMode3D(UCamera& camera) override;
	// The depth range is not part of the immediate context, so read it with getDepthRange before
	// changing it for a while. The colour mask is not kept there either, and it has no getter.
	void setDepthRange(float znear, float zfar) override;
	void getDepthRange(float& znear, float& zfar) override;
	void setColorMask(bool bRed, bool bGreen, bool bBlue, bool bAlpha) override;
	void drawLine(float x0, float y0, float x1, float y1, VXMISC::CRGBA col) override;
	void drawLine(const CLineColorUV& tri, UMaterial& mat) override;
	void drawLine(const CLineUV& tri, UMaterial& mat) override;
	void drawLine(const CLineColor& tri, UMaterial& mat) override;
	void drawLine(const CLine& tri, UMaterial& mat) override;
	void drawTriangle(float x0, float y0, float x1, float y1, float x2, float y2, VXMISC::CRGBA col) override;
	void drawTriangle(const CTriangleColorUV& tri, UMaterial& mat) override;
	void drawTriangle(const CTriangleUV& tri, UMaterial& mat) override;
	void drawTriangle(const CTriangleColor& tri, UMaterial& mat) override;
	void drawTriangle(const CTriangle& tri, UMaterial& mat) override;
	// The number of floats selects the overload: three are a centre and a radius, four are two
	// corner points. The wired versions follow the same rule.
	void drawQuad(float xcenter, float ycenter, float radius, VXMISC::CRGBA col) override;
	void drawQuad(float x0, float y0, float x1, float y1, VXMISC::CRGBA col) override;
	void drawQuad(const CQuadColorUV& quad, UMaterial& mat) override;
	void drawQuad(const CQuadUV& quad, UMaterial& mat) override;
	void drawQuad(const CQuadColor& quad, UMaterial& mat) override;
	void drawQuad(const CQuad& quad, UMaterial& mat) override;
	// The pointer must lead to nbQuads quads in a row. The two quad types differ in vertex layout,
	// which is why each has a buffer of its own below.
	void drawQuads(const CQuadColorUV2* quads, uint32 nbQuads, UMaterial& mat) override;
	void drawQuads(const CQuadColorUV* quads, uint32 nbQuads, UMaterial& mat) override;
	void drawQuads(const std::vector<CQuadColorUV2>& quads, UMaterial& mat) override;
	void drawQuads(const std::vector<CQuadColorUV>& quads, UMaterial& mat) override;
	void drawTriangles(const CTriangleColorUV* tris, uint32 nbTris, UMaterial& mat) override;
	void drawTriangles(const std::vector<CTriangleColorUV>& tris, UMaterial& mat) override;
	void drawBitmap(float x, float y, float width, float height, UTexture& texture, bool blend,
	                VXMISC::CRGBA col) override;
	void drawWiredQuad(float xcenter, float ycenter, float radius, VXMISC::CRGBA col) override;
	void drawWiredQuad(float x0, float y0, float x1, float y1, VXMISC::CRGBA col) override;
	uint32 getMaxLight() const override;
	uint32 getDriverVersion() override;
	uint32 getVideoMemory() override;
	uint32 getNbTextureStages() override;
	void getWindowSize(uint32& width, uint32& height) override;
	// The engine driver reports the size only as a pair. When both sides are needed, getWindowSize
	// gives them from one query, so they belong to the same moment.
	uint32 getWindowWidth() override;
	uint32 getWindowHeight() override;
	void getWindowPos(uint32& x, uint32& y) override;
	const char* getVideocardName() override;
	uint64 getFrameCount() const override;
	void getBuffer(VXMISC::CBitmap& bitmap) override;
	void getZBuffer(std::vector<float>& zbuffer) override;
	// The rectangle is a non-const reference and must be a named variable. The engine slot counts
	// its rows from the top and delivers the top row first.
	void getBufferPart(VXMISC::CBitmap& bitmap, CRect& rect) override;
	void getZBufferPart(std::vector<float>& zbuffer, CRect& rect) override;
	bool fillBuffer(VXMISC::CBitmap& bitmap) override;
	bool setMouseRelative(bool enable) override;
	void showCursor(bool show) override;
	void setMousePos(float x, float y) override;
	void setCapture(bool capture) override;
	bool isSystemCursorCaptured() override;
	void setCursorHotSpot(uint32 x, uint32 y) override;
	void setCursorShape(uint32 width, uint32 height, bool colored, uint32 hotX, uint32 hotY, bool animated) override;
	void setGamma(float gamma) override;
	void resetGamma() override;
	// IDriver nests enumerations of the same names, but this class does not derive from it, so the
	// types here come from the public side. Converting by number works only while both lists keep
	// one order; in IDriver, yesId is 1 and cancelId is 5.
	TMessageBoxId systemMessageBox(const char* message, const char* title, TMessageBoxType type,
	                               TMessageBoxIcon icon) override;
	void setPolygonMode(TPolygonMode mode) override;
	TPolygonMode getPolygonMode() override;
	// None of the pointer sets below records listeners, so each one created has to be paired with
	// delete3dMouseListener. Water environment maps are in the same position.
	U3dMouseListener* create3dMouseListener() override;
	void delete3dMouseListener(U3dMouseListener* listener) override;
	void forceCompressedUpload(bool force) override;
	void setMaxAnisotropy(uint32 level) override;
	void setTextureSizeDivisor(uint32 divisor) override;
	bool supportTextureAddrMode(uint32 mode) override;
	UShapeBank* getShapeBank() override;
	void profileRenderedPrimitives(CPrimitiveProfile& pIn, CPrimitiveProfile& pOut) override;
	uint32 profileAllocatedTextureMemory() override;
	uint32 profileMaterialSetups() override;
	void resetProfileCounters() override;
	void enableUsedTextureMemorySum(bool enable) override;
	uint32 profileUsedTextureMemory() override;
	void beginVertexLockProfile() override;
	void endVertexLockProfile(std::vector<std::string>& result) override;
	void profileVertexAllocation(std::vector<std::string>& result) override;
	void beginIndexLockProfile() override;
	void endIndexLockProfile(std::vector<std::string>& result) override;
	void profileIndexAllocation(std::vector<std::string>& result) override;
	void profileTextureUsage(std::vector<std::string>& result) override;
	void setupAsyncTextureLod(uint32 baseLevel, uint32 maxLevel) override;
	void setupAsyncTextureUploadBudget(uint32 maxup) override;
	void setupAsyncTextureMemoryBudget(uint32 maxMemory) override;
	void setupAsyncTextureColoringBudget(uint32 maxColoring) override;
	void updateAsyncTexture() override;
	uint32 getAsyncTextureTotalSize() override;
	uint32 getAsyncTextureLastSize() override;
	void loadHLSBank(const std::string& fileName) override;
	bool supportBumpEnvMap() const override;
	bool supportOcclusionQuery() const override;
	void setCaptureOptions(bool frames, bool depth, bool stencil) override;
	void resetCaptureOptions() override;
	void setCaptureLimit(uint32 frames) override;
	UWaterEnvMap* createWaterEnvMap() override;
	void deleteWaterEnvMap(UWaterEnvMap* map) override;
	// getVideoMemory has 32 bits and ends at 4294967295 bytes, so a card with 6 GB (6442450944
	// bytes) needs this call. An engine driver that does not override the slot only widens its
	// 32-bit answer.
	uint64 getTotalVideoMemory() override;
	// The choice applies to the next display opened, so it has to come before setDisplay. An
	// engine driver without its own version accepts index 0 and answers false for any other;
	// setMonitor behaves alike.
	bool setAdapter(uint32 index) override;
	bool setMonitor(uint32 index) override;
	// Copies a rectangle between textures of this driver, drawing it when the driver cannot.
	virtual bool stretchRect(UScene* scene, UTexture& srcText, CRect& srcRect, UTexture& destText, CRect& destRect);
	// Draws into the texture (an empty wrapper gives back the frame buffer).
	virtual bool setRenderTarget(UTexture& uTex, uint32 x = 0, uint32 y = 0, uint32 width = 0, uint32 height = 0,
	                             uint32 mipmapLevel = 0, uint32 cubeFace = 0);

	// Sends the whole immediate context, or its matrices only, to the driver again.
	void restoreMatrixContext();
	void restoreMatrixContextMatrixOnly();

	// The driver stays owned by this object. State changed through the pointer bypasses
	// _CurrentContext, which then disagrees with the driver until restoreMatrixContext is called.
	IDriver* getDriver() const { return _Driver; }
	bool isDisplayOpen() const { return _DisplayOpen; }
	// The outer _ShapeBank is the public wrapper and the inner one is the engine bank it holds.
	// The reference must not be kept longer than this object.
	CShapeBank& getEngineShapeBank() { return _ShapeBank._ShapeBank; }
	CAsyncTextureManager& getAsyncTextureManager() { return _AsyncTextureManager; }
	CLodCharacterManager& getLodManager() { return _LodManager; }
	CFontManager& getFontManager() { return _FontManager; }
	size_t textureCount() const { return _Textures.size(); }
	size_t textContextCount() const { return _TextContexts.size(); }
	size_t sceneCount() const { return _Scenes.size(); }
	size_t animationSetCount() const { return _AnimationSets.size(); }

private:
	void eraseTexture(const UTexture* texture, const char* message);
	bool setRenderTargetTexture(ITexture* tex, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipmapLevel,
	                            uint32 cubeFace);
	// Buffers of one of the seven layouts.
	void setupVertexBuffer(CVertexBuffer& vb, uint32 format, uint32 numVertices, const char* name);
	// Writes one corner into a locked buffer.
	template <class TVba>
	static void writeCorner(TVba& vba, uint index, const VXMISC::CVector& pos, const VXMISC::CRGBA* color,
	                        const VXMISC::CUV* uv);
	// Serves single lines, triangles and quads, with 2, 3 or 4 corners. The layout of vb has to
	// match the arrays passed, since writeCorner fills position, colour and texture coordinates
	// from them.
	void drawSingle(CVertexBuffer& vb, CIndexBuffer* ib, uint32 numCorners, const VXMISC::CVector* pos,
	                const VXMISC::CRGBA* colors, const VXMISC::CUV* uvs, UMaterial& mat);
	template <class TQuad>
	void drawQuadList(CVertexBuffer& vb, const TQuad* quads, uint32 count, UMaterial& mat, bool secondSet);

	IDriver* _Driver = nullptr;
	bool _DisplayOpen = false;
	CImmediateContext _CurrentContext;
	// Declared above the sets on purpose of lifetime: destruction runs upwards, so animation sets,
	// scenes, text contexts and textures are gone before the font manager is.
	CFontManager _FontManager;
	CPtrSet<CTextureUser> _Textures;
	CPtrSet<CTextContextUser> _TextContexts;
	CPtrSet<CSceneUser> _Scenes;
	CPtrSet<CAnimationSetUser> _AnimationSets;
	CShapeBankUser _ShapeBank;
	CVertexStreamManager _MeshSkinManager;
	CVertexStreamManager _ShadowMeshSkinManager;
	CAsyncTextureManager _AsyncTextureManager;
	CLodCharacterManager _LodManager;
	// One buffer for each combination of with or without colour and with or without texture
	// coordinates, 2 x 2 = 4. With the three list buffers below, that makes the seven that
	// setupVertexBuffer prepares.
	CVertexBuffer _VBFlat, _VBColor, _VBUv, _VBColorUv;
	CIndexBuffer _PBLine, _PBTri;
	CVertexBuffer _VBQuadsColUv, _VBQuadsColUv2, _VBTrisColUv;
	// These are constructed before the engine materials on the next line and destroyed after them,
	// so a wrapper must not use its engine material during its own construction or destruction.
	UMaterial _MatFlat, _MatBitmap, _MatStretch;
	CMaterial _MatFlatInternal, _MatBitmapInternal, _MatStretchInternal;
};

} // namespace VX3D

#endif
