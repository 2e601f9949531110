// The OpenGL 3D driver: the driver base's books (records, range checks, counters) with real
// rendering through an OpenGL 3.3 core context made by EGL with no display server. It renders
// into a frame-buffer object of the display mode's size, each material state with a GLSL program
// made for it and kept.
#ifndef VX3D_DRIVER_OPENGL_H
#define VX3D_DRIVER_OPENGL_H

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver_base.h"
#include "driver_opengl_program.h"
#include "driver_opengl_vp.h"

namespace VX3D
{

// A compiled shader of the kind, or 0 with the warning "OpenGL driver: <what> does not compile: <log>".
uint32 compileShader(uint32 kind, const char* source, const char* what);

class CDriverGL;
class CGLWindowObserver;

// The X server connection (null without one), opened once and shared by the drivers of the library.
void* glSharedXDisplay();

// A vertex program compiled here: its parsed code. It leaves the driver's program cache when it dies.
class CProgramDrvInfosGL : public CProgramDrvInfosBase
{
public:
	CProgramDrvInfosGL(CDriverGL* drv, ItGPUPrgDrvInfoPtrList it, IProgram::CSource* source, uint32 serial);
	~CProgramDrvInfosGL() override;

	CDriverGL* const GLOwner;
	const uint32 Serial;
	CGLVertexProgramCode Code;
};

class CDriverGL : public CDriverBase
{
public:
	CDriverGL();
	~CDriverGL() override;

	// The GL renderer string once a context exists, else empty.
	const std::string& getRendererName() const { return _Renderer; }
	bool hasContext() const { return _Context != nullptr; }

	bool init(uintptr_t windowIcon, emptyProc exitFunc) override;
	bool release() override;
	bool activate() override;
	bool setDisplay(vxWindow wnd, const CDisplayMode& mode, bool show, bool resizeable) override;
	bool setMode(const CDisplayMode& mode) override;
	bool clearRGBABuffer(VXMISC::CRGBA col) override;
	bool clearZBuffer(float zval) override;
	bool clearStencilBuffer(float stencilval) override;
	void setColorMask(bool red, bool green, bool blue, bool alpha) override;
	bool getBuffer(VXMISC::CBitmap& bitmap) override;
	void getZBuffer(std::vector<float>& zbuffer) override;
	void getBufferPart(VXMISC::CBitmap& bitmap, VXMISC::CIntRect& rect) override;
	void readDepthBufferRect(std::vector<float>& depths, VXMISC::CIntRect& rect) override;
	bool fillBuffer(VXMISC::CBitmap& bitmap) override;
	bool swapBuffers() override;
	bool setupMaterial(CMaterial& mat) override;
	bool renderLines(CMaterial& mat, uint32 firstIndex, uint32 nlines) override;
	bool renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris) override;
	bool renderRawPoints(CMaterial& mat, uint32 startVertex, uint32 numPoints) override;
	bool renderRawTriangles(CMaterial& mat, uint32 startVertex, uint32 numTri) override;
	bool renderRawQuads(CMaterial& mat, uint32 startVertex, uint32 numQuads) override;
	const char* getVideocardName() override { return _Renderer.empty() ? "OpenGL (no context)" : _Renderer.c_str(); }
	uint32 getDriverVersion() override { return 1; }
	void setStageTexGenMode(uint32 stage, uint32 mode) override;
	void setConstantBlendColor(VXMISC::CRGBA col) override;
	bool setRenderTarget(ITexture* tex, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipmapLevel,
	                     uint32 cubeFace) override;
	bool copyFrameBufferToTexture(ITexture* tex, uint32 level, uint32 offsetx, uint32 offsety, uint32 x, uint32 y,
	                              uint32 width, uint32 height) override;
	IOcclusionQuery* createOcclusionQuery() override;
	TWindowProc getWindowProcedure() override;
	bool supportVertexProgram(uint32 profile) const override;
	bool compileVertexProgram(CVertexProgram* program) override;
	// Test seam: edits a vertex program's translated stage before compileVertexProgram compiles it.
	std::function<void(std::string&)> VertexStageFilter;
	void setProgramConstantMatrix(uint32 kind, uint32 index, uint32 matrix, uint32 transform) override;
	void setProgramConstantFog(uint32 kind, uint32 index) override;
	bool preparePerPixelLighting(VXMISC::CRGBA diffuse, VXMISC::CRGBA specular, float shininess) override;
	bool supportTextureAddrMode(uint32 mode) const override;
	void setOffsetAddrModeMatrix(uint32 stage, const float mat[4]) override;
	bool isBumpEnvMapSupportedAtStage(uint32 stage) override;
	void setBumpEnvMatrix(uint32 stage, const float mat[4]) override;

	// The vertex program's registers as a draw would see them now (matrices and fog rows
	// following the current matrices), four floats each.
	void getVertexProgramConstants(float out[CGLVertexProgramCode::NumConstants * 4]);
	// Runs a compiled vertex program on the vertices given (v[0] to v[15] each) and reads its
	// outputs back (HPOS to TEX7 each, as CGLVertexProgramCode::TOutput counts them); false when the
	// program is not compiled here or GL fails.
	bool runVertexProgram(CVertexProgram& program, const std::vector<VXMISC::CVector4>& inputs,
	                      std::vector<VXMISC::CVector4>& outputs);
	// A vertex program record of this driver died: its programs go.
	void forgetVertexProgram(uint32 serial);

	// The X11 window over the display window (0: none, the frame is off-screen).
	unsigned long getXWindow() const { return _XWindow; }
	// Sends the display window's messages to its procedure (the window model's event source has
	// posted the window system's input among them first); the event emitter calls it first.
	void pumpWindow();
	// Reads the X11 window's input and posts it to the display window as its messages, and moves
	// the X11 window where the display window went; the window model's event source calls it.
	void readWindowSystem();
	// The display window (or one of its parents) was resized, shown or hidden, or destroyed: the
	// window model's observer calls these.
	void windowResized();
	void windowShown();
	void windowDestroyed();
	// A message of the display window: the engine's events, a new size.
	intptr_t handleMessage(uint32 message, uintptr_t wParam, intptr_t lParam);

	// Whether DXTC textures go to GL compressed (else they are decoded to RGBA first).
	bool compressesDXTC() const { return _S3TC; }
	// The GL texture of a texture set up here (0 when none) and whether it holds compressed data.
	uint32 getGLTexture(const ITexture& tex, bool* compressed = nullptr) const;
	// Uploads of buffer content into GL buffers so far (vertex and index buffers).
	uint32 getBufferUploads() const { return _BufferUploads; }
	// Lightmaps one draw sums; more are left out with a warning.
	static constexpr uint32 MaxLightMaps = CGLProgramKey::MaxLightMaps;
	// Draws go through a program made for their material state (the default), or through the one
	// general program that reads every state from uniforms, the plain path the made ones are held to.
	void useGeneralProgram(bool general) { _UseGeneral = general; }
	// Linked programs in the cache (the general one apart), and programs linked so far.
	uint32 getProgramCount() const { return uint32(_Programs.size()); }
	uint32 getProgramsLinked() const { return _ProgramsLinked; }
	// The key of the program a draw of this material would take with the active vertex buffer.
	CGLProgramKey programKeyOf(const CMaterial& mat);

protected:
	bool renderDraw(const CDrawRecord& record) override;
	void setConstant(uint32 kind, uint32 index, const VXMISC::CVector4& v) override;
	void textureUploaded(CTextureDrvInfosBase& record, ITexture& tex, const VXMISC::CIntRect& rect, uint32 level,
	                     uint32 face) override;

private:
	struct CGLTexture
	{
		uint32 Name = 0;
		uint32 Target = 0;
		bool Compressed = false;
		// Signed two-channel texels (offsets for bump mapping).
		bool Signed = false;
	};
	struct CGLBuffer
	{
		uint32 Name = 0;
		uint32 Writes = ~0u;
		size_t Bytes = 0;
	};
	// A linked program and where its uniforms are (-1: it has none of that name).
	struct CGLProgram
	{
		uint32 Name = 0;
		int Locations[UniformCount];
	};
	// What the textures bound for a draw give its program and uniforms.
	struct CBoundTextures
	{
		uint8 Stages = 0;
		uint8 CubeStages = 0;
		uint8 SignedStages = 0;
		uint8 LightMaps = 0;
		float LightMapFactors[MaxLightMaps * 4] = {};
		float LightMapAmbient[3] = {};
	};

	bool makeFrameBuffer(uint32 width, uint32 height);
	void deleteFrameBuffer();
	void dropFrameCopy();
	// Compiles and links a program, finds its uniforms and sets its samplers' units; false (with a
	// warning) when it does not build.
	bool linkProgram(const char* vertex, const char* fragment, CGLProgram& program);
	// The program of a key, from the cache or made now; null when it does not build.
	const CGLProgram* programOf(const CGLProgramKey& key, const CGLVertexProgramCode* vp = nullptr);
	CGLProgramKey makeKey(const CMaterial& mat, const CVertexBuffer* vb, const CBoundTextures& bound) const;
	void destroyContext();
	// Makes the context current when another one is (each driver of the process has its own);
	// false when there is none.
	bool makeCurrent();
	// The display window: a model window of the driver's own when none is given (and the mode is
	// not off-screen), the mode sized to its client area.
	bool attachWindow(vxWindow& wnd, CDisplayMode& mode, bool show);
	void detachWindow();
	void registerWindow(bool add);
	// An X11 window the frame is shown in; false when there is no X server.
	bool openXWindow(uint32 width, uint32 height, bool show);
	void closeXWindow();
	bool presentWindow();
	// On a shown window with a swap interval, the presents come at most once per that many of the
	// display's refreshes.
	void waitForDisplayRefresh();
	// Puts the X11 window where the display window is on the screen.
	void followOrigin();
	// Whether the X11 window is a child of the root, not put into another window.
	bool xWindowOnRoot() const;
	// Shown now when the model window is, unless a screen face takes it and it is not inside yet.
	void mapXWindow();
	// A new frame size (the window's), the X11 window following.
	void resizeDisplay(uint32 width, uint32 height);
	// Reads the frame rectangle (GL rows from the bottom) into RGBA rows from the top.
	void readRect(const VXMISC::CIntRect& rect, uint8* dest);
	void applyState(const CMaterial& mat);
	// The model-view matrix in view space (x right, y ahead, z up) and the projection from there
	// to GL's clip space (turned upside down in a render target), column-major.
	void glMatrices(float modelView[16], float projection[16]) const;
	static void multiplyMatrices(const float a[16], const float b[16], float out[16]);
	void bindTextures(const CMaterial& mat, CBoundTextures& bound);
	void setUniforms(const CMaterial& mat, const CGLProgram& program, const CGLProgramKey& key,
	                 const CBoundTextures& bound);
	// Binds the GL copy of the draw's vertex buffer (sent again when written since) and its layout,
	// for the fixed stages or as a vertex program reads it.
	bool setupAttributes(const CDrawRecord& record, bool program);
	// The vertex program record of the active program when it is compiled here.
	CProgramDrvInfosGL* activeProgramRecord() const;
	// Binds the GL copy of the draw's index buffer.
	bool bindIndices(const CDrawRecord& record);
	// The GL copy of a buffer record's memory, sent when the record was written since.
	template <class TRecord> uint32 bufferOf(std::map<uint32, CGLBuffer>& buffers, TRecord& record, uint32 target);
	// Binds an index buffer of the quad pattern covering n quads.
	void bindQuadIndices(uint32 quads);
	void uploadLevel(CGLTexture& gl, ITexture& tex, ITexture& image, const VXMISC::CIntRect& rect, uint32 level,
	                 uint32 face);
	// Binds the texture of a material stage or lightmap to a unit; its GL target, or 0 when it has none.
	uint32 bindTexture(ITexture* tex, uint32 unit, uint32 cubeUnit);
	// The rectangle that draws go to: the render target's when one is set (rows from the top of
	// the texture), else the frame (rows from the bottom, as GL counts them).
	uint32 targetWidth() const { return _RenderTarget ? _TargetWidth : _Mode.Width; }
	uint32 targetHeight() const { return _RenderTarget ? _TargetHeight : _Mode.Height; }
	void collectBuffers();
	void endRenderTarget();
	// Logs the GL error of the slot once per frame; true when there was one.
	bool glFailed(const char* slot);
	// Drops the GL textures whose records are gone.
	void collectTextures();

	void* _Display = nullptr;
	void* _Context = nullptr;
	// The X11 window of the display and what draws into it.
	unsigned long _XWindow = 0;
	void* _XGC = nullptr;
	// Where the X11 window was put on the screen.
	struct
	{
		long x = 0;
		long y = 0;
	} _XOrigin;
	// Its size in the screen's pixels, _XScale to each of the frame's (a scaled desktop's).
	uint32 _XWidth = 0;
	uint32 _XHeight = 0;
	uint32 _XScale = 1;
	bool _XShown = false;
	// The presented frame's pixels, kept from one frame to the next.
	std::vector<uint8> _XPixels;
	std::chrono::steady_clock::time_point _LastPresent{};
	bool _OwnWindow = false;
	// Observes the display window and those of its parents that had no observer.
	CGLWindowObserver* _Observer = nullptr;
	std::vector<vxWindow> _Observed;
	std::string _Renderer;
	uint32 _Fbo = 0;
	// The fence of the last frame swapped (a GLsync), waited for at the next swap.
	void* _FrameFence = nullptr;
	uint32 _ColorRb = 0;
	uint32 _DepthRb = 0;
	// Programs by material state, the general one, the one in use.
	std::unordered_map<CGLProgramKey, CGLProgram, CGLProgramKeyHash> _Programs;
	CGLProgram _General;
	bool _UseGeneral = false;
	bool _GeneralFailed = false;
	uint32 _CurrentProgram = 0;
	uint32 _ProgramsLinked = 0;
	uint32 _Vao = 0;
	uint32 _QuadIndices = 0;
	uint32 _QuadCapacity = 0;
	// GL textures by record handle.
	std::map<uint32, CGLTexture> _Textures;
	// GL buffers by record serial.
	std::map<uint32, CGLBuffer> _VertexBuffers;
	std::map<uint32, CGLBuffer> _IndexBuffers;
	uint32 _BufferUploads = 0;
	bool _S3TC = false;
	// Driver-wide coordinate generation per stage (0: the material's).
	uint32 _StageTexGen[4] = {};
	// The render target: a frame-buffer object on a texture level, with a depth buffer of its size.
	uint32 _TargetFbo = 0;
	uint32 _TargetDepth = 0;
	uint32 _TargetX = 0;
	uint32 _TargetY = 0;
	uint32 _TargetWidth = 0;
	uint32 _TargetHeight = 0;
	uint32 _TargetLevel = 0;
	uint32 _CopyFbo = 0;
	bool _LightMapWarned = false;
	// The vertex programs' registers, and what a register follows: 0 its value, 1 a matrix row
	// (Matrix, Transform, Row), 2 the eye distance row.
	struct CTracking
	{
		uint8 Kind = 0;
		uint8 Matrix = 0;
		uint8 Transform = 0;
		uint8 Row = 0;
	};
	float _VPConstants[CGLVertexProgramCode::NumConstants * 4] = {};
	CTracking _VPTracking[CGLVertexProgramCode::NumConstants];
	uint32 _NextProgramSerial = 1;
	// Bump and offset matrices by stage (identity until set), the per-pixel light.
	float _BumpMat[4][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
	float _OffsetMat[4][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
	float _PPDiffuse[4] = {};
	float _PPSpecular[4] = {};
	float _PPShininess = 1;
	// The colour of the constant blend factors.
	VXMISC::CRGBA _BlendColor = VXMISC::CRGBA(0, 0, 0, 0);
	// The material of setupMaterial, for draws that name none; the one of the draw under way.
	CMaterial _Material;
	bool _HasGLMaterial = false;
	const CMaterial* _DrawMaterial = nullptr;
	uint64 _ErrorFrame = ~uint64(0);
	std::string _ErrorSlots;
};

} // namespace VX3D

#endif
