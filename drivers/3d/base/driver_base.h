// The driver base of the 3D drivers: it keeps real RAM copies of the buffers and textures given
// to the driver, follows the engine's resource-record protocol, checks every draw against the
// active buffers, keeps counters and a call log, and answers with the capabilities it is given.
// Its frame buffer is an image that only clears and copies write; the null driver reads it back,
// a driver that renders for real keeps these books beside its own.
#ifndef VX3D_DRIVER_BASE_H
#define VX3D_DRIVER_BASE_H

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyx/3d/driver.h"
#include "vyx/3d/window_event_emitter.h"
#include "vyx/3d/light.h"
#include "vyx/3d/material.h"
#include "vyx/3d/primitive_profile.h"
#include "vyx/3d/scissor.h"
#include "vyx/3d/vertex_program.h"
#include "vyx/3d/viewport.h"
#include "vyx/misc/event_server.h"

namespace VX3D
{

class CDriverBase;

// The driver window's input, scripted by tests: each call queues one event, handed to the
// server on the next pump.
class CEventEmitterBase : public IWindowEventEmitter
{
public:
	CEventEmitterBase() = default;
	~CEventEmitterBase() override;
	CEventEmitterBase(const CEventEmitterBase&) = delete;
	CEventEmitterBase& operator=(const CEventEmitterBase&) = delete;

	void emitEvents(VXMISC::CEventServer& server, bool flag) override;
	bool setMouseRelative(bool enable) override;
	bool isMouseRelative() const override { return _Relative; }

	// Positions are fractions of the window from its bottom left; buttons are TMouseButton bits.
	void mouseMove(float x, float y, uint32 buttons);
	void mouseDown(float x, float y, uint32 buttons);
	void mouseUp(float x, float y, uint32 buttons);
	void mouseWheel(float x, float y, uint32 buttons, bool direction);
	// Platform virtual-key codes; buttons are the modifier bits. A key pressed again before its
	// release repeats (not its first time).
	void keyDown(uint32 key, uint32 buttons = 0);
	void keyUp(uint32 key);
	void setFocus(bool gained);
	void closeWindow();
	size_t pendingCount() const { return _Pending.size(); }
	// Called first when the server asks for the events (a driver with a window reads its input).
	std::function<void()> BeforeEmit;

private:
	// The position of the last mouse event, and that position as relative mode reports it.
	template <class TEvent, class... TMore> void queueMouse(float x, float y, uint32 buttons, TMore... more);

	std::deque<VXMISC::CInputEvent*> _Pending;
	bool _Relative = false;
	std::set<uint32> _KeysDown;
	float _LastX = 0.5f, _LastY = 0.5f;
};

// The driver copy of a vertex buffer: a RAM block of bytes.
class CVBDrvInfosBase : public IVBDrvInfos
{
public:
	CVBDrvInfosBase(CDriverBase* drv, ItVBDrvInfoPtrList it, CVertexBuffer* vb);
	uint8* lock(uint begin, uint end, bool readOnly) override;
	void unlock(uint begin, uint end) override;

	CDriverBase* const Owner;
	std::vector<uint8> Memory;
	uint32 Locks = 0;
	uint32 Unlocks = 0;
	// Locks that may write, and the loss of the content: a renderer's copy follows this count.
	uint32 Writes = 0;
	// Unique within the driver for its life (addresses of dead records come back).
	uint32 Serial = 0;
};

// The driver copy of an index buffer: a RAM block of 16- or 32-bit indices.
class CIBDrvInfosBase : public IIBDrvInfos
{
public:
	CIBDrvInfosBase(CDriverBase* drv, ItIBDrvInfoPtrList it, CIndexBuffer* ib);
	void* lock(uint first, uint last, bool readOnly) override;
	void unlock(uint first, uint last) override;
	// Index n of the copy; false past its end.
	bool index(uint32 n, uint32& value) const;

	CDriverBase* const Owner;
	const uint32 IndexBytes;
	std::vector<uint8> Memory;
	uint32 Locks = 0;
	uint32 Unlocks = 0;
	uint32 Writes = 0;
	uint32 Serial = 0;
	// The largest index of the range [MaxIndexFirst, MaxIndexEnd) of the copy as it was at write
	// MaxIndexWrites of MaxIndexBytes bytes.
	uint32 MaxIndex = 0;
	uint32 MaxIndexWrites = ~0u;
	size_t MaxIndexBytes = 0;
	uint64 MaxIndexFirst = 0, MaxIndexEnd = 0;
};

// The largest of the 2- or 4-byte indices [first, end) at p, 0 for none: the plain walk, and the
// one the driver uses (wider registers where the processor has them), which gives the same.
uint32 largestIndexPlain(const uint8* p, uint64 first, uint64 end, uint32 indexBytes);
uint32 largestIndex(const uint8* p, uint64 first, uint64 end, uint32 indexBytes);

// The driver copy of a texture: its size, and the bytes uploaded into each face and level.
class CTextureDrvInfosBase : public ITextureDrvInfos
{
public:
	// A record kept out of the share map has no map driver (mapDriver null).
	CTextureDrvInfosBase(CDriverBase* owner, IDriver* mapDriver, ItTexDrvInfoPtrMap it, uint32 handle)
	    : ITextureDrvInfos(mapDriver, it), Owner(owner), Handle(handle)
	{
	}
	// The bytes uploaded so far.
	uint32 getTextureMemoryUsed() const override;
	// Every face and level has been wholly uploaded.
	bool complete() const;
	uint32 levelIndex(uint32 face, uint32 level) const { return face * Levels + level; }

	CDriverBase* const Owner;
	const uint32 Handle;
	uint32 Width = 0;
	uint32 Height = 0;
	uint32 Levels = 1;
	uint32 Faces = 1;
	uint32 BitsPerPixel = 32;
	// By face, then level: the size of the level and the bytes uploaded into it (at most the size).
	std::vector<uint32> LevelBytes;
	std::vector<uint32> UploadedBytes;
};

// What a draw used of its material.
struct CMaterialSnapshot
{
	CMaterial::TShader Shader = CMaterial::Normal;
	uint32 Flags = 0;
	CMaterial::TBlend SrcBlend = CMaterial::BlendOne;
	CMaterial::TBlend DstBlend = CMaterial::BlendZero;
	CMaterial::TZFunc ZFunc = CMaterial::ZLessEqual;
	float ZBias = 0;
	VXMISC::CRGBA Color = VXMISC::CRGBA(255, 255, 255, 255);
	float AlphaTestThreshold = 0;
	std::array<const ITexture*, IDRV_MAT_MAXTEXTURES> Textures = {};
	std::array<uint32, IDRV_MAT_MAXTEXTURES> TexEnvModes = {};

	void take(const CMaterial& mat);
};

// The driver's record of a material: what it applied last.
class CMaterialDrvInfosBase : public IMaterialDrvInfos
{
public:
	CMaterialDrvInfosBase(CDriverBase* drv, ItMatDrvInfoPtrList it);

	CDriverBase* const Owner;
	CMaterialSnapshot Applied;
	// The touched bits of the last setup (cleared on the material once applied).
	uint32 LastTouched = 0;
	uint32 Setups = 0;
};

// A compiled program: constant indices come from its source's parameter table.
class CProgramDrvInfosBase : public IProgramDrvInfos
{
public:
	CProgramDrvInfosBase(CDriverBase* drv, ItGPUPrgDrvInfoPtrList it, IProgram::CSource* source);
	// ~0u for a name the source does not list.
	uint32 getUniformIndex(const char* name) const override;

	CDriverBase* const Owner;
	VXMISC::CSmartPtr<IProgram::CSource> Source;
};

// An occlusion query whose answer is scripted: end() gives the state and sample count set here.
class COcclusionQueryBase : public IOcclusionQuery
{
public:
	void begin() override;
	void end() override;
	// Not available until the driver's frame count has moved ScriptedPendingFrames past end().
	TOcclusionType getResultState() override { return pending() ? NotAvailable : _State; }
	uint32 getPassedSampleCount() override { return getResultState() == NotAvailable ? 0 : _Samples; }

	TOcclusionType ScriptedState = NotOccluded;
	uint32 ScriptedSamples = 1;
	uint32 ScriptedPendingFrames = 0;
	// The driver's frame count, when pending frames are scripted.
	const uint64* FrameCount = nullptr;
	bool Running = false;

private:
	bool pending() const { return FrameCount && *FrameCount - _EndFrame < ScriptedPendingFrames; }

	TOcclusionType _State = NotAvailable;
	uint32 _Samples = 0;
	uint64 _EndFrame = 0;
};

// The rectangle cut to a frame of the size given (empty when outside).
VXMISC::CIntRect clipToFrame(const VXMISC::CIntRect& rect, uint32 width, uint32 height);

// The null driver and the OpenGL driver derive from it.
class CDriverBase : public IDriver
{
public:
	enum TDrawKind
	{
		DrawLines = 0,
		DrawTriangles,
		DrawSimpleTriangles,
		DrawRawPoints,
		DrawRawTriangles,
		DrawRawQuads,
		DrawKindCount
	};
	static const char* const DrawKindNames[DrawKindCount];

	// One draw that passed its range check.
	struct CDrawRecord
	{
		TDrawKind Kind = DrawTriangles;
		uint32 First = 0;
		uint32 Count = 0;
		CMaterialSnapshot Material;
		const CVertexBuffer* VertexBuffer = nullptr;
		const CIndexBuffer* IndexBuffer = nullptr;
		uint32 VertexSize = 0;
		// The vertex bytes of the active buffer's used vertices, and the indices drawn.
		std::vector<uint8> Vertices;
		std::vector<uint32> Indices;
	};

	// One upload into a texture copy.
	struct CUploadRecord
	{
		const ITexture* Texture = nullptr;
		VXMISC::CIntRect Rect;
		uint32 Level = 0;
		uint32 Face = 0;
		uint32 Bytes = 0;
	};

	// Answers of the capability slots, settable by tests.
	struct CCaps
	{
		uint32 NumTextureStages = 4;
		uint32 TextureUnits = 4;
		uint32 BlurStages = 4;
		bool TexelCoordinates = false;
		bool NonPowerOfTwoTextures = true;
		bool StretchRect = true;
		bool PerPixelLighting = true;
		bool PerPixelLightingSpecular = true;
		bool VertexProgram = false;
		bool VertexProgramEmulated = true;
		bool SecondaryProgram = false;
		bool TertiaryProgram = false;
		bool PerProgramConstants = false;
		bool VBHard = true;
		bool VolatileVB = true;
		bool SlowVBHardUnlock = false;
		uint32 MaxHardVertexCount = 65535;
		uint32 MaxLight = 8;
		bool CloudRenderPath = true;
		bool AnisotropicFilter = false;
		bool WaterShader = true;
		bool TextureAddrMode = true;
		bool BumpEnvMap = true;
		uint32 FirstBumpEnvStage = 0;
		bool ConstantBlendColor = true;
		bool FrameBufferObjects = true;
		bool PackedDepthStencil = true;
		bool MultiplyAddOperator = true;
		// 0: RGBA, 1: BGRA.
		uint32 VertexColorFormat = 0;
		bool OcclusionQuery = true;
		// Off: copyFrameBufferToTexture fails, as on a driver that cannot copy.
		bool CopyFrameBuffer = true;
	};

	// Results of the start-up slots, for failure tests.
	struct CResults
	{
		bool Init = true;
		bool SetDisplay = true;
		bool Activate = true;
		uint64 TotalVideoMemory = 0;
		bool SetAdapter = true;
		bool SetMonitor = true;
	};

	static constexpr uint32 MaxLights = 8;

	// The warnings of the base start with the name its driver gives it ("OpenGL driver: ...").
	explicit CDriverBase(const char* warningName);
	~CDriverBase() override;

	// Controls and observations of tests.
	CCaps Caps;
	CResults Results;
	// Given to occlusion queries when they are made.
	IOcclusionQuery::TOcclusionType NextQueryState = IOcclusionQuery::NotOccluded;
	uint32 NextQuerySamples = 1;
	uint32 NextQueryPendingFrames = 0;
	// Scripts the live queries and the next ones alike.
	void scriptOcclusionQueries(IOcclusionQuery::TOcclusionType state, uint32 samples, uint32 pendingFrames);

	// The records hold the frame being drawn (after a swap, the frame just shown, until the next
	// frame's first call), or every frame when asked to keep them all.
	void setRecordAll(bool all) { _RecordAll = all; }
	bool getRecordAll() const { return _RecordAll; }
	static bool recordAllByDefault();
	const std::vector<std::string>& getCallLog() const { return _CallLog; }
	// Paints rows [firstRow, endRow) of the frame, row 0 at the top (for tests of what reads it back).
	void paintFrameRows(uint32 firstRow, uint32 endRow, VXMISC::CRGBA colour)
	{
		for (size_t i = size_t(firstRow) * _Mode.Width * 4;
		     i < std::min(_Frame.size(), size_t(endRow) * _Mode.Width * 4); i += 4)
		{
			_Frame[i] = colour.R;
			_Frame[i + 1] = colour.G;
			_Frame[i + 2] = colour.B;
			_Frame[i + 3] = colour.A;
		}
	}
	// Adds to this frame's primitive counts as draws would (for tests of what reads them).
	void countPrimitives(const CPrimitiveProfile& p) { _Primitives += p; }
	const std::vector<CDrawRecord>& getDraws() const { return _Draws; }
	const std::vector<CUploadRecord>& getUploads() const { return _Uploads; }
	// The texture pairs given to swapTextureHandle, in order.
	const std::vector<std::pair<const ITexture*, const ITexture*>>& getTextureSwaps() const { return _TextureSwaps; }
	void clearLogs();
	uint32 getRangeErrors() const { return _RangeErrors; }
	const CPrimitiveProfile& getPrimitiveCounts() const { return _Primitives; }
	uint32 getResetCounter() const { return _ReservedCounter; }
	void setResetCounter(uint32 value) { _ReservedCounter = value; }
	// The device is lost: every buffer copy loses its content, the reset counter steps, each
	// buffer that keeps its local memory is filled again, and render-target textures lose their
	// driver copy.
	void loseDevice();

	VXMISC::CRGBA getClearColor() const { return _ClearColor; }
	float getClearDepth() const { return _ClearDepth; }
	vxWindow getWindow() const { return _Window; }
	bool isShown() const { return _Shown; }
	uint32 getInitIcon() const { return _InitIcon; }
	void getFrustum(float& left, float& right, float& bottom, float& top, float& znear, float& zfar,
	                bool& perspective) const;
	const VXMISC::CMatrix& getModelMatrix() const { return _ModelMatrix; }
	const VXMISC::CVector& getCameraPos() const { return _CameraPos; }
	const CLight& getLight(uint8 num) const { return _Lights[num < MaxLights ? num : 0]; }
	bool isLightEnabled(uint8 num) const { return num < MaxLights && _LightEnabled[num]; }
	VXMISC::CRGBA getAmbientColor() const { return _AmbientColor; }
	bool isAuxiliaryLightEnabled() const { return _AuxiliaryLightEnabled; }
	const CLight& getAuxiliaryLight() const { return _AuxiliaryLight; }
	const CScissor& getScissor() const { return _Scissor; }
	// The float constant (kind, index); zero when never set.
	VXMISC::CVector4 getProgramConstant(uint32 kind, uint32 index) const;
	// The integer constant (kind, index), unsigned ones included.
	std::array<sint32, 4> getProgramConstantInt(uint32 kind, uint32 index) const;
	// The (matrix, transform) of setProgramConstantMatrix at (kind, index); (~0, ~0) when none.
	std::pair<uint32, uint32> getProgramConstantMatrix(uint32 kind, uint32 index) const;
	bool isProgramConstantFog(uint32 kind, uint32 index) const { return _FogConstants.count({kind, index}) != 0; }
	CVertexProgram* getActiveVertexProgram() const { return _ActiveVertexProgram; }
	CVertexBuffer* getActiveVertexBuffer() const { return _CurrentVB; }
	CIndexBuffer* getActiveIndexBuffer() const { return _CurrentIB; }
	CEventEmitterBase& getEmitter() { return _Emitter; }
	bool isInSkinBatch() const { return _InSkinBatch; }
	uint32 getStageTexGenMode(uint32 stage) const { return stage < IDRV_MAT_MAXTEXTURES ? _TexGenModes[stage] : 0; }
	size_t liveOcclusionQueries() const { return _Queries.size(); }

	// Record counts (the shares and the share map are the base's).
	size_t textureShareCount() const { return _TexDrvShares.size(); }
	size_t textureRecordCount();
	size_t materialRecordCount() const { return _MatDrvInfos.size(); }
	size_t vertexBufferRecordCount() const { return _VBDrvInfos.size(); }
	size_t indexBufferRecordCount() const { return _IBDrvInfos.size(); }
	size_t programRecordCount() const { return _GPUPrgDrvInfos.size(); }

	// The record of a resource when it is this driver's, else null.
	CVBDrvInfosBase* recordOf(const CVertexBuffer& vb) const;
	CIBDrvInfosBase* recordOf(const CIndexBuffer& ib) const;
	CMaterialDrvInfosBase* recordOf(const CMaterial& mat) const;
	CTextureDrvInfosBase* recordOf(const ITexture& tex) const;

	// IDriver.
	bool init(uintptr_t windowIcon, emptyProc exitFunc) override;
	bool release() override;
	bool activate() override;
	bool isLost() const override { return false; }
	bool isActive() override { return _Active; }
	uint64 getFrameCount() const override { return _FrameCount; }
	void forbidVertexPrograms() override;
	void forbidPixelPrograms() override;
	void forbidFastVertexMemory() override;
	void forbidTextureShaders() override;
	bool setDisplay(vxWindow wnd, const CDisplayMode& mode, bool show, bool resizeable) override;
	bool setMode(const CDisplayMode& mode) override;
	bool getModes(std::vector<CDisplayMode>& modes) override;
	void setWindowStyle(uint32 style) override;
	void setWindowIcon(uint32 iconId) override;
	void setWindowPos(sint32 x, sint32 y) override;
	void showWindow(bool show) override;
	bool getCurrentScreenMode(CDisplayMode& mode) override;
	void beginDialogMode() override;
	void endDialogMode() override;
	vxWindow getDisplay() override { return _Window; }
	void setCursorMode(uint32 mode) override;
	TWindowProc getWindowProcedure() override;
	VXMISC::IEventSource* getEventEmitter() override { return &_Emitter; }
	void setMaxAnisotropy(uint32 level) override;
	void setFramePacing(uint32 frames) override;
	void reservedSlot27() override {}
	void getWindowSize(uint32& width, uint32& height) override;
	void getWindowPos(uint32& x, uint32& y) override;
	bool clearRGBABuffer(VXMISC::CRGBA col) override;
	bool clearZBuffer(float zval) override;
	bool clearStencilBuffer(float stencilval) override;
	void setColorMask(bool red, bool green, bool blue, bool alpha) override;
	void setDepthRange(float znear, float zfar) override;
	void getDepthRange(float& znear, float& zfar) const override;
	bool isTexturePresent(ITexture& tex) override;
	bool setupTexture(ITexture& tex) override;
	bool setupTextureEx(ITexture& tex, bool bUpload, bool& bAllUploaded, bool bMustRecreateSharedTexture) override;
	bool uploadTexture(ITexture& tex, VXMISC::CIntRect& rect, uint8 nNumMipMap) override;
	bool uploadTextureCube(ITexture& tex, VXMISC::CIntRect& rect, uint8 nNumMipMap, uint8 nNumFace) override;
	void forceCompressedUpload(bool force) override;
	void setTextureAnisotropy(sint32 level) override;
	void setTextureSizeDivisor(uint32 divisor) override;
	uint32 getNumTextureStages() const override { return Caps.NumTextureStages; }
	void getTextureUnitCounts(uint32& textureUnits, uint32& blurStages) const override;
	bool usesTexelCoordinates(ITexture* tex) override;
	bool supportNonPowerOfTwoTextures() const override { return Caps.NonPowerOfTwoTextures; }
	bool stretchRect(ITexture* srcText, const VXMISC::CIntRect& srcRect, ITexture* destText,
	                 const VXMISC::CIntRect& destRect) override;
	bool setupMaterial(CMaterial& mat) override;
	void beginSkinBatch() override;
	void endSkinBatch() override;
	void reservedSlot58() override {}
	void reservedSlot59() override {}
	void reservedSlot60() override {}
	bool supportPerPixelLighting(bool specular) const override;
	void setFrustum(float left, float right, float bottom, float top, float znear, float zfar,
	                bool perspective) override;
	void setFrustumMatrix(const VXMISC::CMatrix& frust) override;
	void setProjectionOffset(float offset) override;
	VXMISC::CMatrix getFrustumMatrix() override { return _FrustumMatrix; }
	void setupViewMatrix(const VXMISC::CMatrix& mtx) override;
	void setupViewMatrixEx(const VXMISC::CMatrix& mtx, const VXMISC::CVector& cameraPos) override;
	void setupModelMatrix(const VXMISC::CMatrix& mtx) override;
	VXMISC::CMatrix getViewMatrix() const override { return _ViewMatrix; }
	void enableNormalize(bool normalize) override;
	bool isNormalizeEnabled() const override { return _Normalize; }
	bool supportVBHard() const override { return Caps.VBHard; }
	bool supportVolatileVB() const override { return Caps.VolatileVB; }
	void reservedSlot74() override {}
	bool slowVBHardUnlock() const override { return Caps.SlowVBHardUnlock; }
	uint32 getMaxHardVertexCount() const override { return Caps.MaxHardVertexCount; }
	void reservedSlot77() override {}
	void beginFrameProfile() override;
	void endFrameProfile() override;
	bool activeVertexBuffer(CVertexBuffer& vb) override;
	bool activeIndexBuffer(CIndexBuffer& ib) override;
	bool renderLines(CMaterial& mat, uint32 firstIndex, uint32 nlines) override;
	bool renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris) override;
	bool renderSimpleTriangles(uint32 firstIndex, uint32 ntris) override;
	bool renderRawPoints(CMaterial& mat, uint32 startVertex, uint32 numPoints) override;
	void reservedSlot86() override {}
	bool renderRawTriangles(CMaterial& mat, uint32 startVertex, uint32 numTri) override;
	void reservedSlot88() override {}
	void reservedSlot89() override {}
	void routeStageToTexCoord(uint32 stage, uint32 uvId) override;
	bool renderRawQuads(CMaterial& mat, uint32 startVertex, uint32 numQuads) override;
	void setStageTexGenMode(uint32 stage, uint32 mode) override;
	bool swapBuffers() override;
	void setSwapInterval(uint32 interval) override;
	uint32 getSwapInterval() override { return _SwapInterval; }
	void profileRenderedPrimitives(CPrimitiveProfile& pIn, CPrimitiveProfile& pOut) override;
	uint32 profileAllocatedTextureMemory() override;
	uint32 profileMaterialSetups() override { return _MaterialSetups; }
	void resetProfileCounters() override;
	void enableUsedTextureMemorySum(bool enable) override;
	uint32 profileUsedTextureMemory() const override;
	void beginVertexLockProfile() override;
	void endVertexLockProfile(std::vector<std::string>& result) override;
	void profileVertexAllocation(std::vector<std::string>& result) override;
	void beginIndexLockProfile() override;
	void endIndexLockProfile(std::vector<std::string>& result) override;
	void profileIndexAllocation(std::vector<std::string>& result) override;
	bool isFogActive() const override { return _FogActive; }
	void enableFog(bool enable) override;
	void setupFog(float start, float end, VXMISC::CRGBA color) override;
	float getFogStart() const override { return _FogStart; }
	float getFogEnd() const override { return _FogEnd; }
	VXMISC::CRGBA getFogColor() const override { return _FogColor; }
	void setupViewport(const CViewport& viewport) override;
	void getViewport(CViewport& viewport) override { viewport = _Viewport; }
	void setupScissor(const CScissor& scissor) override;
	uint32 getDriverVersion() override { return 1; }
	uint32 getVideoMemory() override { return 0; }
	uint64 getTotalVideoMemory() override;
	bool setAdapter(uint32 index) override;
	bool setMonitor(uint32 index) override;
	void showCursor(bool show) override;
	void setMousePos(float x, float y) override;
	void setCursorClip(bool horizontal, bool vertical) override;
	void setCapture(bool capture) override;
	void setCursorHidden(bool hidden) override;
	void setLowLatency(bool enable) override;
	bool isSystemCursorCaptured() override { return false; }
	void setCursorHotSpot(uint32 x, uint32 y) override;
	void setCursorShape(uint32 width, uint32 height, bool colored, uint32 hotX, uint32 hotY, bool animated) override;
	void setGamma(float gamma) override;
	void resetGamma() override;
	bool setRenderTarget(ITexture* tex, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipmapLevel,
	                     uint32 cubeFace) override;
	ITexture* getRenderTarget() const override { return _RenderTarget; }
	void reservedSlot133() override {}
	bool copyFrameBufferToTexture(ITexture* tex, uint32 level, uint32 offsetx, uint32 offsety, uint32 x, uint32 y,
	                              uint32 width, uint32 height) override;
	void setPolygonMode(TPolygonMode mode) override;
	uint32 getMaxLight() const override { return Caps.MaxLight < MaxLights ? Caps.MaxLight : MaxLights; }
	void setLight(uint8 num, const CLight& light) override;
	void enableLight(uint8 num, bool enable) override;
	void setAmbientColor(VXMISC::CRGBA color) override;
	bool preparePerPixelLighting(VXMISC::CRGBA diffuse, VXMISC::CRGBA specular, float shininess) override;
	void setAuxiliaryLight(bool enable, const CLight& light) override;
	bool isVertexProgramEmulated() const override { return Caps.VertexProgramEmulated; }
	bool supportVertexProgram(uint32 profile) const override;
	bool compileVertexProgram(CVertexProgram* program) override;
	bool activeVertexProgram(CVertexProgram* program) override;
	bool supportSecondaryProgram(uint32 profile) const override;
	bool compileSecondaryProgram(IProgram* program) override;
	bool activeSecondaryProgram(IProgram* program) override;
	bool supportTertiaryProgram(uint32 profile) const override;
	bool compileTertiaryProgram(IProgram* program) override;
	bool activeTertiaryProgram(IProgram* program) override;
	void setProgramConstant1f(uint32 kind, uint32 index, float f0) override;
	void setProgramConstant2f(uint32 kind, uint32 index, float f0, float f1) override;
	void setProgramConstant3f(uint32 kind, uint32 index, const VXMISC::CVector& v) override;
	void setProgramConstant3f(uint32 kind, uint32 index, float f0, float f1, float f2) override;
	void setProgramConstant4f(uint32 kind, uint32 index, const VXMISC::CVector4& v) override;
	void setProgramConstant4f(uint32 kind, uint32 index, const VXMISC::CVector& v, float f3) override;
	void setProgramConstant4f(uint32 kind, uint32 index, float f0, float f1, float f2, float f3) override;
	void setProgramConstant1i(uint32 kind, uint32 index, sint32 i0) override;
	void setProgramConstant2i(uint32 kind, uint32 index, sint32 i0, sint32 i1) override;
	void setProgramConstant3i(uint32 kind, uint32 index, sint32 i0, sint32 i1, sint32 i2) override;
	void setProgramConstant4i(uint32 kind, uint32 index, sint32 i0, sint32 i1, sint32 i2, sint32 i3) override;
	void setProgramConstant1u(uint32 kind, uint32 index, uint32 u0) override;
	void setProgramConstant2u(uint32 kind, uint32 index, uint32 u0, uint32 u1) override;
	void setProgramConstant3u(uint32 kind, uint32 index, uint32 u0, uint32 u1, uint32 u2) override;
	void setProgramConstant4u(uint32 kind, uint32 index, uint32 u0, uint32 u1, uint32 u2, uint32 u3) override;
	void setProgramConstant4x4(uint32 kind, uint32 index, const VXMISC::CMatrix& m) override;
	void setProgramConstantVectors(uint32 kind, uint32 index, uint32 num, const float* src) override;
	void setProgramConstantInts(uint32 kind, uint32 index, uint32 num, const sint32* src) override;
	void setProgramConstantUints(uint32 kind, uint32 index, uint32 num, const uint32* src) override;
	void setProgramConstantMatrix(uint32 kind, uint32 index, uint32 matrix, uint32 transform) override;
	void setProgramConstantFog(uint32 kind, uint32 index) override;
	bool hasPerProgramConstants() const override { return Caps.PerProgramConstants; }
	bool supportCloudRenderPath() const override { return Caps.CloudRenderPath; }
	bool supportAnisotropicFilter() const override { return Caps.AnisotropicFilter; }
	void reservedSlot176() override {}
	void reservedSlot177() override {}
	void reservedSlot178() override {}
	bool supportWaterShader() const override { return Caps.WaterShader; }
	bool supportTextureAddrMode(uint32 mode) const override;
	void setOffsetAddrModeMatrix(uint32 stage, const float mat[4]) override;
	bool supportBumpEnvMap() const override { return Caps.BumpEnvMap; }
	bool isBumpEnvMapSupportedAtStage(uint32 stage) override;
	void setBumpEnvMatrix(uint32 stage, const float mat[4]) override;
	bool supportConstantBlendColor() const override { return Caps.ConstantBlendColor; }
	void setConstantBlendColor(VXMISC::CRGBA col) override;
	void reservedSlot187() override {}
	bool supportFrameBufferObjects() const override { return Caps.FrameBufferObjects; }
	bool supportPackedDepthStencil() const override { return Caps.PackedDepthStencil; }
	void enableShadowCasterState(bool enable) override;
	void reservedSlot191() override {}
	void swapTextureHandle(ITexture& tex0, ITexture& tex1) override;
	uint32 getTextureHandle(const ITexture& tex) override;
	bool supportMultiplyAddOperator() const override { return Caps.MultiplyAddOperator; }
	void reservedSlot195() override {}
	void reservedSlot196() override {}
	void reservedSlot197() override {}
	uint32 getVertexColorFormat() const override { return Caps.VertexColorFormat; }
	void setCaptureOptions(bool frames, bool depth, bool stencil) override;
	void resetCaptureOptions() override;
	void setCaptureLimit(uint32 frames) override;
	bool supportOcclusionQuery() const override { return Caps.OcclusionQuery; }
	IOcclusionQuery* createOcclusionQuery() override;
	void deleteOcclusionQuery(IOcclusionQuery* oq) override;
	void setCullMode(uint32 mode) override;
	uint32 getCullMode() const override { return _CullMode; }
	void enableStencilTest(bool enable) override;
	bool isStencilTestEnabled() const override { return _StencilTest; }
	void stencilFunc(uint32 function, sint32 ref, uint32 mask) override;
	void stencilOp(uint32 fail, uint32 zfail, uint32 zpass) override;
	void stencilMask(uint32 mask) override;

protected:
	// Hooks of a driver that renders for real: a draw that passed its range check (false: the draw
	// failed), and an upload into a texture copy while the texture's pixels are still there.
	virtual bool renderDraw(const CDrawRecord& /* record */) { return true; }
	virtual void textureUploaded(CTextureDrvInfosBase& /* record */, ITexture& /* tex */,
	                             const VXMISC::CIntRect& /* rect */, uint32 /* level */, uint32 /* face */)
	{
	}
	// False: draws are checked and counted but not kept in the draw log (nor their bytes copied).
	bool _KeepDraws = true;
	// False: the calls are not written into the call log.
	bool _KeepCalls = true;
	// What the base's warnings start with.
	const char* const _WarningName;
	// The face texture of a cube (the texture itself otherwise).
	static ITexture& faceTexture(ITexture& tex, uint32 face);

	void note(std::string line)
	{
		if (keepingCalls())
			_CallLog.push_back(std::move(line));
	}
	void note(const char* line)
	{
		if (keepingCalls())
			_CallLog.emplace_back(line);
	}
	// Starts the frame's records; true when the calls are kept in the call log.
	bool keepingCalls()
	{
		beginRecords();
		return _KeepCalls;
	}
	// The records of a finished frame go when the next frame records its first call, unless
	// every record is kept.
	void beginRecords()
	{
		if (_FrameEnded)
		{
			_FrameEnded = false;
			if (!_RecordAll)
				clearLogs();
		}
	}
	void resizeFrame(uint32 width, uint32 height);
	// Applies the material (a record made once, its stage textures set up, its touched bits cleared).
	void applyMaterial(CMaterial& mat);
	// Checks the range against the active buffers, then counts and logs the draw.
	bool draw(TDrawKind kind, CMaterial* mat, uint32 first, uint32 count);
	bool checkRange(TDrawKind kind, uint32 first, uint32 count, CDrawRecord& record);
	// The texture's share and driver copy, made when missing; false when nothing could be set up.
	bool setupTextureRecord(ITexture& tex, bool upload, bool& allUploaded);
	void sizeRecord(CTextureDrvInfosBase& record, ITexture& tex);
	void uploadWhole(CTextureDrvInfosBase& record, ITexture& tex);
	bool uploadPart(ITexture& tex, const VXMISC::CIntRect& rect, uint32 level, uint32 face);
	// Every float constant write goes through here (a rendering driver follows them).
	virtual void setConstant(uint32 kind, uint32 index, const VXMISC::CVector4& v);
	void setIntConstant(uint32 kind, uint32 index, const std::array<sint32, 4>& v);
	// Makes the buffer resident in a record of this driver; false for a locked buffer.
	template <class TRecord, class TBuffer, class TList>
	bool activeBuffer(TBuffer& buffer, TList& records, const char* kind);

	std::vector<std::string> _CallLog;
	std::vector<CDrawRecord> _Draws;
	// Keeps the records of every frame (tests set VYX_NULL_DRIVER_RECORD_ALL=1, or ask here).
	bool _RecordAll = recordAllByDefault();
	bool _FrameEnded = false;
	std::vector<CUploadRecord> _Uploads;
	std::vector<std::pair<const ITexture*, const ITexture*>> _TextureSwaps;
	uint32 _RangeErrors = 0;
	CPrimitiveProfile _Primitives;
	uint32 _MaterialSetups = 0;
	uint64 _FrameCount = 0;
	uint32 _NextTextureHandle = 1;
	uint32 _NextBufferSerial = 1;

	bool _Active = false;
	bool _Shown = false;
	uint32 _InitIcon = 0;
	vxWindow _Window = 0;
	CDisplayMode _Mode;
	sint32 _WindowX = 0;
	sint32 _WindowY = 0;
	uint32 _SwapInterval = 0;
	CEventEmitterBase _Emitter;

	// The frame buffer: colour as RGBA rows from the top, depth, and the last clear values.
	std::vector<uint8> _Frame;
	std::vector<float> _Depth;
	VXMISC::CRGBA _ClearColor = VXMISC::CRGBA(0, 0, 0, 0);
	float _ClearDepth = 1;
	float _ClearStencil = 0;
	bool _ColorMask[4] = {true, true, true, true};
	float _DepthNear = 0;
	float _DepthFar = 1;

	float _Frustum[6] = {-1, 1, -1, 1, 1, 1000};
	bool _Perspective = true;
	VXMISC::CMatrix _FrustumMatrix;
	VXMISC::CMatrix _ViewMatrix;
	VXMISC::CMatrix _ModelMatrix;
	VXMISC::CVector _CameraPos = VXMISC::CVector(0, 0, 0);
	bool _Normalize = false;
	CViewport _Viewport;
	CScissor _Scissor;
	bool _FogActive = false;
	float _FogStart = 0;
	float _FogEnd = 1;
	VXMISC::CRGBA _FogColor = VXMISC::CRGBA(0, 0, 0, 0);

	CLight _Lights[MaxLights];
	bool _LightEnabled[MaxLights] = {};
	VXMISC::CRGBA _AmbientColor = VXMISC::CRGBA(0, 0, 0, 255);
	bool _AuxiliaryLightEnabled = false;
	CLight _AuxiliaryLight;

	std::map<std::pair<uint32, uint32>, VXMISC::CVector4> _Constants;
	std::map<std::pair<uint32, uint32>, std::array<sint32, 4>> _IntConstants;
	std::map<std::pair<uint32, uint32>, std::pair<uint32, uint32>> _MatrixConstants;
	std::set<std::pair<uint32, uint32>> _FogConstants;
	VXMISC::CRefPtr<CVertexProgram> _ActiveVertexProgram;

	VXMISC::CRefPtr<CVertexBuffer> _CurrentVB;
	VXMISC::CRefPtr<CIndexBuffer> _CurrentIB;
	CMaterialSnapshot _LastMaterial;
	bool _HasMaterial = false;
	bool _InSkinBatch = false;
	uint32 _TexGenModes[IDRV_MAT_MAXTEXTURES] = {};
	VXMISC::CRefPtr<ITexture> _RenderTarget;
	bool _UsedTextureMemorySum = false;
	std::set<const ITextureDrvInfos*> _UsedTextures; // compared, never read: a copy may be gone
	// The bytes of the live texture copies, of those in only when given.
	uint32 textureMemory(const std::set<const ITextureDrvInfos*>* only) const;
	uint32 _CullMode = 0;
	bool _StencilTest = false;
	std::set<COcclusionQueryBase*> _Queries;
};

} // namespace VX3D

#endif
