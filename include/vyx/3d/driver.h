// The 3D render driver as the engine sees it. Driver libraries implement the pure slots; the
// base keeps the books of every driver-side record, shares textures by name, reports texture
// memory and offers a console message box.
#ifndef VX3D_DRIVER_H
#define VX3D_DRIVER_H

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "vyx/3d/index_buffer.h"
#include "vyx/3d/program.h"
#include "vyx/3d/texture.h"
#include "vyx/3d/vertex_buffer.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/matrix.h"
#include "vyx/misc/mutex.h"
#include "vyx/misc/noise.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/types_vx.h"
#include "vyx/misc/vector.h"

namespace VXMISC
{
class IEventSource;
}

namespace VX3D
{

using VXMISC::sint32;
using VXMISC::sint8;
using VXMISC::uint;
using VXMISC::uint16;
using VXMISC::uint32;
using VXMISC::uint64;
using VXMISC::uint8;

class IDriver;
class CMaterial;
class CVertexProgram;
class ITextureDrvInfos;
class IMaterialDrvInfos;
// Described by the render traversals and the scene and user layers.
class CLight;
class CViewport;
class CScissor;
struct CPrimitiveProfile;

// A window of the platform, as a pointer-sized handle.
typedef uintptr_t vxWindow;
// The driver window's message procedure (window, message, first and second parameter).
typedef intptr_t (*TWindowProc)(vxWindow window, uint32 message, uintptr_t wParam, intptr_t lParam);
// Called by the driver when its window is closed.
typedef void (*emptyProc)();

typedef std::map<std::string, ITextureDrvInfos*> TTexDrvInfoPtrMap;
typedef TTexDrvInfoPtrMap::iterator ItTexDrvInfoPtrMap;
typedef std::list<CTextureDrvShare*> TTexDrvSharePtrList;
typedef TTexDrvSharePtrList::iterator ItTexDrvSharePtrList;
typedef std::list<IMaterialDrvInfos*> TMatDrvInfoPtrList;
typedef TMatDrvInfoPtrList::iterator ItMatDrvInfoPtrList;

// The driver's copy of a texture, shared by every texture of one share key.
class ITextureDrvInfos : public VXMISC::CRefCount
{
public:
	// A driver that keeps the record out of its share map passes a null driver.
	ITextureDrvInfos(IDriver* drv, ItTexDrvInfoPtrMap it);
	virtual ~ITextureDrvInfos();
	// Bytes the copy takes on the card.
	virtual uint32 getTextureMemoryUsed() const = 0;

protected:
	friend class IDriver;
	IDriver* _Driver;
	ItTexDrvInfoPtrMap _DriverIterator;
};

// One texture's link to a driver copy.
class CTextureDrvShare : public VXMISC::CRefCount
{
public:
	CTextureDrvShare(IDriver* drv, ItTexDrvSharePtrList it, ITexture* texture)
	    : _Driver(drv), _DriverIterator(it), TheTexture(texture)
	{
	}
	virtual ~CTextureDrvShare();

	VXMISC::CSmartPtr<ITextureDrvInfos> DrvTexture;

protected:
	friend class IDriver;
	IDriver* _Driver;
	ItTexDrvSharePtrList _DriverIterator;

public:
	// The texture served (not counted: the texture owns its share).
	ITexture* TheTexture;
};

// The driver's record of a material.
class IMaterialDrvInfos : public VXMISC::CRefCount
{
public:
	IMaterialDrvInfos(IDriver* drv, ItMatDrvInfoPtrList it) : _Driver(drv), _DriverIterator(it) {}
	virtual ~IMaterialDrvInfos();

protected:
	friend class IDriver;
	IDriver* _Driver;
	ItMatDrvInfoPtrList _DriverIterator;
};

// A display mode.
class CDisplayMode
{
public:
	bool OffScreen = false;
	bool Windowed = false;
	uint16 Width = 0;
	uint16 Height = 0;
	uint8 Depth = 0;
	uint32 Frequency = 0;
	sint8 AntiAlias = -1;

	CDisplayMode() = default;
	CDisplayMode(uint16 width, uint16 height, uint8 depth, bool windowed = true, bool offScreen = false,
	             uint32 frequency = 0, sint8 antiAlias = -1)
	    : OffScreen(offScreen), Windowed(windowed), Width(width), Height(height), Depth(depth), Frequency(frequency),
	      AntiAlias(antiAlias)
	{
	}
};

// An occlusion query made by the driver.
class IOcclusionQuery
{
public:
	enum TOcclusionType
	{
		NotAvailable = 0,
		Occluded,
		NotOccluded
	};
	virtual ~IOcclusionQuery() {}
	virtual void begin() = 0;
	virtual void end() = 0;
	virtual TOcclusionType getResultState() = 0;
	virtual uint32 getPassedSampleCount() = 0;
};

class IDriver : public VXMISC::CRefCount
{
public:
	static constexpr uint32 InterfaceVersion = 0x6D;
	// Size of the skinning matrix palette.
	static constexpr uint32 MaxModelMatrix = 16;

	// The matrices a program constant can track, and what is applied to them.
	enum TMatrix
	{
		ModelView = 0,
		Projection,
		ModelViewProjection,
		NumMatrix
	};
	enum TTransform
	{
		Identity = 0,
		Inverse,
		Transpose,
		InverseTranspose,
		NumTransform
	};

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

	IDriver();
	// Slot 0.
	virtual ~IDriver();

	virtual bool init(uintptr_t windowIcon = 0, emptyProc exitFunc = nullptr) = 0;
	// Deletes every driver-side record still alive.
	virtual bool release();
	virtual bool activate() = 0;
	virtual bool isLost() const = 0;
	virtual bool isActive() = 0;
	virtual uint64 getFrameCount() const = 0;
	virtual void forbidVertexPrograms() = 0;
	virtual void forbidPixelPrograms() = 0;
	virtual void forbidFastVertexMemory() = 0;
	virtual void forbidTextureShaders() = 0;
	// Slot 11.
	virtual bool setDisplay(vxWindow wnd, const CDisplayMode& mode, bool show = true, bool resizeable = true) = 0;
	virtual bool setMode(const CDisplayMode& mode) = 0;
	virtual bool getModes(std::vector<CDisplayMode>& modes) = 0;
	virtual void setWindowStyle(uint32 style) = 0;
	virtual void setWindowIcon(uint32 iconId) = 0;
	virtual void setWindowPos(sint32 x, sint32 y) = 0;
	virtual void showWindow(bool show) = 0;
	virtual bool getCurrentScreenMode(CDisplayMode& mode) = 0;
	virtual void beginDialogMode() = 0;
	virtual void endDialogMode() = 0;
	// Slot 21.
	virtual vxWindow getDisplay() = 0;
	virtual void setCursorMode(uint32 mode) = 0;
	virtual TWindowProc getWindowProcedure() = 0;
	virtual VXMISC::IEventSource* getEventEmitter() = 0;
	virtual void setMaxAnisotropy(uint32 level) = 0;
	virtual void setFramePacing(uint32 frames) = 0;
	virtual void reservedSlot27() = 0;
	// A console dialogue on standard input and output.
	virtual TMessageBoxId systemMessageBox(const char* message, const char* title, TMessageBoxType type = okType,
	                                       TMessageBoxIcon icon = noIcon);
	virtual void getWindowSize(uint32& width, uint32& height) = 0;
	virtual void getWindowPos(uint32& x, uint32& y) = 0;
	// Slot 31.
	virtual bool clearRGBABuffer(VXMISC::CRGBA col = VXMISC::CRGBA(0, 0, 0, 0)) = 0;
	virtual bool clearZBuffer(float zval = 1) = 0;
	virtual bool clearStencilBuffer(float stencilval = 0) = 0;
	virtual void setColorMask(bool red, bool green, bool blue, bool alpha) = 0;
	// The frame's pixels as RGBA, the top row first; a part's rectangle counts its rows from the
	// top too. The depth reads keep the same order.
	virtual bool getBuffer(VXMISC::CBitmap& bitmap) = 0;
	virtual void getZBuffer(std::vector<float>& zbuffer) = 0;
	virtual void getBufferPart(VXMISC::CBitmap& bitmap, VXMISC::CIntRect& rect) = 0;
	virtual void readDepthBufferRect(std::vector<float>& depths, VXMISC::CIntRect& rect) = 0;
	virtual bool fillBuffer(VXMISC::CBitmap& bitmap) = 0;
	virtual void setDepthRange(float znear, float zfar) = 0;
	// Slot 41.
	virtual void getDepthRange(float& znear, float& zfar) const = 0;
	virtual bool isTexturePresent(ITexture& tex) = 0;
	virtual bool setupTexture(ITexture& tex) = 0;
	virtual bool setupTextureEx(ITexture& tex, bool bUpload, bool& bAllUploaded,
	                            bool bMustRecreateSharedTexture = false) = 0;
	virtual bool uploadTexture(ITexture& tex, VXMISC::CIntRect& rect, uint8 nNumMipMap) = 0;
	virtual bool uploadTextureCube(ITexture& tex, VXMISC::CIntRect& rect, uint8 nNumMipMap, uint8 nNumFace) = 0;
	virtual void forceCompressedUpload(bool force) = 0;
	virtual void setTextureAnisotropy(sint32 level) = 0;
	virtual void setTextureSizeDivisor(uint32 divisor) = 0;
	virtual uint32 getNumTextureStages() const = 0;
	// Slot 51.
	virtual void getTextureUnitCounts(uint32& textureUnits, uint32& blurStages) const = 0;
	virtual bool usesTexelCoordinates(ITexture* tex) = 0;
	virtual bool supportNonPowerOfTwoTextures() const = 0;
	virtual bool stretchRect(ITexture* srcText, const VXMISC::CIntRect& srcRect, ITexture* destText,
	                         const VXMISC::CIntRect& destRect) = 0;
	virtual bool setupMaterial(CMaterial& mat) = 0;
	virtual void beginSkinBatch() = 0;
	virtual void endSkinBatch() = 0;
	virtual void reservedSlot58() = 0;
	virtual void reservedSlot59() = 0;
	virtual void reservedSlot60() = 0;
	// Slot 61.
	virtual bool supportPerPixelLighting(bool specular) const = 0;
	virtual void setFrustum(float left, float right, float bottom, float top, float znear, float zfar,
	                        bool perspective = true) = 0;
	virtual void setFrustumMatrix(const VXMISC::CMatrix& frust) = 0;
	virtual void setProjectionOffset(float offset) = 0;
	virtual VXMISC::CMatrix getFrustumMatrix() = 0;
	virtual void setupViewMatrix(const VXMISC::CMatrix& mtx) = 0;
	virtual void setupViewMatrixEx(const VXMISC::CMatrix& mtx, const VXMISC::CVector& cameraPos) = 0;
	virtual void setupModelMatrix(const VXMISC::CMatrix& mtx) = 0;
	virtual VXMISC::CMatrix getViewMatrix() const = 0;
	virtual void enableNormalize(bool normalize) = 0;
	// Slot 71.
	virtual bool isNormalizeEnabled() const = 0;
	virtual bool supportVBHard() const = 0;
	virtual bool supportVolatileVB() const = 0;
	virtual void reservedSlot74() = 0;
	virtual bool slowVBHardUnlock() const = 0;
	virtual uint32 getMaxHardVertexCount() const = 0;
	virtual void reservedSlot77() = 0;
	virtual void beginFrameProfile() = 0;
	virtual void endFrameProfile() = 0;
	virtual bool activeVertexBuffer(CVertexBuffer& vb) = 0;
	// Slot 81.
	virtual bool activeIndexBuffer(CIndexBuffer& ib) = 0;
	virtual bool renderLines(CMaterial& mat, uint32 firstIndex, uint32 nlines) = 0;
	virtual bool renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris) = 0;
	virtual bool renderSimpleTriangles(uint32 firstIndex, uint32 ntris) = 0;
	virtual bool renderRawPoints(CMaterial& mat, uint32 startVertex, uint32 numPoints) = 0;
	virtual void reservedSlot86() = 0;
	virtual bool renderRawTriangles(CMaterial& mat, uint32 startVertex, uint32 numTri) = 0;
	virtual void reservedSlot88() = 0;
	virtual void reservedSlot89() = 0;
	// Which texture-coordinate set of the vertices a texture stage reads (fixed-function path).
	virtual void routeStageToTexCoord(uint32 stage, uint32 uvId) = 0;
	// Slot 91.
	virtual bool renderRawQuads(CMaterial& mat, uint32 startVertex, uint32 numQuads) = 0;
	virtual void setStageTexGenMode(uint32 stage, uint32 mode) = 0;
	virtual bool swapBuffers() = 0;
	virtual void setSwapInterval(uint32 interval) = 0;
	virtual uint32 getSwapInterval() = 0;
	virtual void profileRenderedPrimitives(CPrimitiveProfile& pIn, CPrimitiveProfile& pOut) = 0;
	virtual uint32 profileAllocatedTextureMemory() = 0;
	virtual uint32 profileMaterialSetups() = 0;
	virtual void resetProfileCounters() = 0;
	virtual void enableUsedTextureMemorySum(bool enable = true) = 0;
	// Slot 101.
	virtual uint32 profileUsedTextureMemory() const = 0;
	virtual void beginVertexLockProfile() = 0;
	virtual void endVertexLockProfile(std::vector<std::string>& result) = 0;
	virtual void profileVertexAllocation(std::vector<std::string>& result) = 0;
	virtual void beginIndexLockProfile() = 0;
	virtual void endIndexLockProfile(std::vector<std::string>& result) = 0;
	virtual void profileIndexAllocation(std::vector<std::string>& result) = 0;
	virtual bool isFogActive() const = 0;
	virtual void enableFog(bool enable) = 0;
	virtual void setupFog(float start, float end, VXMISC::CRGBA color) = 0;
	// Slot 111.
	virtual float getFogStart() const = 0;
	virtual float getFogEnd() const = 0;
	virtual VXMISC::CRGBA getFogColor() const = 0;
	virtual void setupViewport(const CViewport& viewport) = 0;
	virtual void getViewport(CViewport& viewport) = 0;
	virtual void setupScissor(const CScissor& scissor) = 0;
	virtual uint32 getDriverVersion() = 0;
	virtual const char* getVideocardName() = 0;
	virtual uint32 getVideoMemory() = 0;
	virtual void showCursor(bool show) = 0;
	// Slot 121.
	virtual void setMousePos(float x, float y) = 0;
	virtual void setCursorClip(bool horizontal, bool vertical) = 0;
	virtual void setCapture(bool capture) = 0;
	virtual void setCursorHidden(bool hidden) = 0;
	virtual void setLowLatency(bool enable) = 0;
	virtual bool isSystemCursorCaptured() = 0;
	virtual void setCursorHotSpot(uint32 x, uint32 y) = 0;
	virtual void setCursorShape(uint32 width, uint32 height, bool colored, uint32 hotX, uint32 hotY, bool animated) = 0;
	virtual void setGamma(float gamma) = 0;
	virtual void resetGamma() = 0;
	// Slot 131.
	virtual bool setRenderTarget(ITexture* tex, uint32 x = 0, uint32 y = 0, uint32 width = 0, uint32 height = 0,
	                             uint32 mipmapLevel = 0, uint32 cubeFace = 0) = 0;
	virtual ITexture* getRenderTarget() const = 0;
	virtual void reservedSlot133() = 0;
	virtual bool copyFrameBufferToTexture(ITexture* tex, uint32 level, uint32 offsetx, uint32 offsety, uint32 x,
	                                      uint32 y, uint32 width, uint32 height) = 0;
	// Stores the mode that the user layer reads back.
	virtual void setPolygonMode(TPolygonMode mode);
	virtual uint32 getMaxLight() const = 0;
	virtual void setLight(uint8 num, const CLight& light) = 0;
	virtual void enableLight(uint8 num, bool enable = true) = 0;
	virtual void setAmbientColor(VXMISC::CRGBA color) = 0;
	virtual bool preparePerPixelLighting(VXMISC::CRGBA diffuse, VXMISC::CRGBA specular, float shininess) = 0;
	// Slot 141.
	virtual void setAuxiliaryLight(bool enable, const CLight& light) = 0;
	virtual bool isVertexProgramEmulated() const = 0;
	virtual bool supportVertexProgram(uint32 profile) const = 0;
	virtual bool compileVertexProgram(CVertexProgram* program) = 0;
	virtual bool activeVertexProgram(CVertexProgram* program) = 0;
	virtual bool supportSecondaryProgram(uint32 profile) const = 0;
	virtual bool compileSecondaryProgram(IProgram* program) = 0;
	virtual bool activeSecondaryProgram(IProgram* program) = 0;
	virtual bool supportTertiaryProgram(uint32 profile) const = 0;
	virtual bool compileTertiaryProgram(IProgram* program) = 0;
	// Slot 151.
	virtual bool activeTertiaryProgram(IProgram* program) = 0;
	virtual void setProgramConstant1f(uint32 kind, uint32 index, float f0) = 0;
	virtual void setProgramConstant2f(uint32 kind, uint32 index, float f0, float f1) = 0;
	virtual void setProgramConstant3f(uint32 kind, uint32 index, const VXMISC::CVector& v) = 0;
	virtual void setProgramConstant3f(uint32 kind, uint32 index, float f0, float f1, float f2) = 0;
	virtual void setProgramConstant4f(uint32 kind, uint32 index, const VXMISC::CVector4& v) = 0;
	virtual void setProgramConstant4f(uint32 kind, uint32 index, const VXMISC::CVector& v, float f3) = 0;
	virtual void setProgramConstant4f(uint32 kind, uint32 index, float f0, float f1, float f2, float f3) = 0;
	virtual void setProgramConstant1i(uint32 kind, uint32 index, sint32 i0) = 0;
	virtual void setProgramConstant2i(uint32 kind, uint32 index, sint32 i0, sint32 i1) = 0;
	// Slot 161.
	virtual void setProgramConstant3i(uint32 kind, uint32 index, sint32 i0, sint32 i1, sint32 i2) = 0;
	virtual void setProgramConstant4i(uint32 kind, uint32 index, sint32 i0, sint32 i1, sint32 i2, sint32 i3) = 0;
	virtual void setProgramConstant1u(uint32 kind, uint32 index, uint32 u0) = 0;
	virtual void setProgramConstant2u(uint32 kind, uint32 index, uint32 u0, uint32 u1) = 0;
	virtual void setProgramConstant3u(uint32 kind, uint32 index, uint32 u0, uint32 u1, uint32 u2) = 0;
	virtual void setProgramConstant4u(uint32 kind, uint32 index, uint32 u0, uint32 u1, uint32 u2, uint32 u3) = 0;
	virtual void setProgramConstant4x4(uint32 kind, uint32 index, const VXMISC::CMatrix& m) = 0;
	virtual void setProgramConstantVectors(uint32 kind, uint32 index, uint32 num, const float* src) = 0;
	virtual void setProgramConstantInts(uint32 kind, uint32 index, uint32 num, const sint32* src) = 0;
	virtual void setProgramConstantUints(uint32 kind, uint32 index, uint32 num, const uint32* src) = 0;
	// Slot 171: four registers of a driver-tracked matrix (TMatrix) with a transform (TTransform).
	virtual void setProgramConstantMatrix(uint32 kind, uint32 index, uint32 matrix, uint32 transform) = 0;
	virtual void setProgramConstantFog(uint32 kind, uint32 index) = 0;
	virtual bool hasPerProgramConstants() const = 0;
	virtual bool supportCloudRenderPath() const = 0;
	virtual bool supportAnisotropicFilter() const = 0;
	virtual void reservedSlot176() = 0;
	virtual void reservedSlot177() = 0;
	virtual void reservedSlot178() = 0;
	virtual bool supportWaterShader() const = 0;
	virtual bool supportTextureAddrMode(uint32 mode) const = 0;
	// Slot 181.
	virtual void setOffsetAddrModeMatrix(uint32 stage, const float mat[4]) = 0;
	virtual bool supportBumpEnvMap() const = 0;
	virtual bool isBumpEnvMapSupportedAtStage(uint32 stage) = 0;
	virtual void setBumpEnvMatrix(uint32 stage, const float mat[4]) = 0;
	virtual bool supportConstantBlendColor() const = 0;
	virtual void setConstantBlendColor(VXMISC::CRGBA col) = 0;
	virtual void reservedSlot187() = 0;
	virtual bool supportFrameBufferObjects() const = 0;
	virtual bool supportPackedDepthStencil() const = 0;
	virtual void enableShadowCasterState(bool enable) = 0;
	// Slot 191.
	virtual void reservedSlot191() = 0;
	virtual void swapTextureHandle(ITexture& tex0, ITexture& tex1) = 0;
	virtual uint32 getTextureHandle(const ITexture& tex) = 0;
	virtual bool supportMultiplyAddOperator() const = 0;
	virtual void reservedSlot195() = 0;
	virtual void reservedSlot196() = 0;
	virtual void reservedSlot197() = 0;
	// 0: RGBA, 1: BGRA.
	virtual uint32 getVertexColorFormat() const = 0;
	virtual void setCaptureOptions(bool frames, bool depth, bool stencil) = 0;
	virtual void resetCaptureOptions() = 0;
	// Slot 201.
	virtual void setCaptureLimit(uint32 frames) = 0;
	virtual bool supportOcclusionQuery() const = 0;
	virtual IOcclusionQuery* createOcclusionQuery() = 0;
	virtual void deleteOcclusionQuery(IOcclusionQuery* oq) = 0;
	virtual void setCullMode(uint32 mode) = 0;
	virtual uint32 getCullMode() const = 0;
	virtual void enableStencilTest(bool enable) = 0;
	virtual bool isStencilTestEnabled() const = 0;
	virtual void stencilFunc(uint32 function, sint32 ref, uint32 mask) = 0;
	virtual void stencilOp(uint32 fail, uint32 zfail, uint32 zpass) = 0;
	// Slot 211.
	virtual void stencilMask(uint32 mask) = 0;
	// Whether the texture is addressed in texels; the texel-coordinate answer unless overridden.
	virtual bool isTextureRectangle(ITexture* tex) { return usesTexelCoordinates(tex); }
	// The depth values of a screen rectangle.
	virtual void getZBufferPart(std::vector<float>& zbuffer, VXMISC::CIntRect& rect)
	{
		readDepthBufferRect(zbuffer, rect);
	}
	// Bytes of video memory in 64 bits; the 32-bit answer unless overridden.
	virtual uint64 getTotalVideoMemory() { return getVideoMemory(); }
	// The display adapter and the monitor the next display opens on; a driver without the
	// choice knows only the first of each.
	virtual bool setAdapter(uint32 index) { return index == 0; }
	virtual bool setMonitor(uint32 index) { return index == 0; }

	// Operations of the base.

	// The share key: lower-cased share name, "@Fmt:" and the upload format, "@MMp:On" or "@MMp:Off".
	static std::string getTextureShareName(const ITexture& tex);
	// Forgets the driver copy of the texture's key; false when the key is unknown.
	bool resetSharedTexture(ITexture& tex);
	// The texture-memory report.
	void profileTextureUsage(std::vector<std::string>& result);
	TPolygonMode getPolygonMode() const { return _PolygonMode; }
	void setReservedFlag(bool flag) { _ReservedFlag = flag; }

	// Changed by the driver library when it lost its resources.
	uint32 getResetCounter() const { return _ReservedCounter; }

protected:
	VXMISC::CFairMutex _SyncTexDrvInfos;
	// Under _SyncTexDrvInfos.
	TTexDrvInfoPtrMap _TexDrvInfos;
	TTexDrvSharePtrList _TexDrvShares;
	TMatDrvInfoPtrList _MatDrvInfos;
	TVBDrvInfoPtrList _VBDrvInfos;
	TIBDrvInfoPtrList _IBDrvInfos;
	TGPUPrgDrvInfoPtrList _GPUPrgDrvInfos;
	TPolygonMode _PolygonMode;
	// Held for drivers; the engine only reads the reset counter.
	uint32 _ReservedCounter;
	bool _ReservedFlag;

private:
	// Called by the records' destructors only.
	friend class ITextureDrvInfos;
	friend class CTextureDrvShare;
	friend class IMaterialDrvInfos;
	friend class IVBDrvInfos;
	friend class IIBDrvInfos;
	friend class IProgramDrvInfos;
	void unlinkTextureRecord(ItTexDrvInfoPtrMap it);
	void unlinkTextureShare(ItTexDrvSharePtrList it);
	void unlinkMaterialRecord(ItMatDrvInfoPtrList it);
	void unlinkVertexBufferRecord(ItVBDrvInfoPtrList it);
	void unlinkIndexBufferRecord(ItIBDrvInfoPtrList it);
	void unlinkProgramRecord(ItGPUPrgDrvInfoPtrList it);
	// The buffer parts of release and of the destructor.
	void releaseBufferRecords();
	void clearBufferRecordLinks();
};

} // namespace VX3D

#endif
