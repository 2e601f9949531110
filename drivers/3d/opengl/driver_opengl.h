// The OpenGL 3D driver: the null driver's books (records, range checks, counters) with real
// rendering through an OpenGL 3.3 core context made by EGL with no display server. It renders
// into a frame-buffer object of the display mode's size.
#ifndef VX3D_DRIVER_OPENGL_H
#define VX3D_DRIVER_OPENGL_H

#include <map>
#include <string>

#include "driver_null.h"

namespace VX3D
{

class CDriverGL : public CDriverNull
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

	// Whether DXTC textures go to GL compressed (else they are decoded to RGBA first).
	bool compressesDXTC() const { return _S3TC; }
	// The GL texture of a texture set up here (0 when none) and whether it holds compressed data.
	uint32 getGLTexture(const ITexture& tex, bool* compressed = nullptr) const;
	// Uploads of buffer content into GL buffers so far (vertex and index buffers).
	uint32 getBufferUploads() const { return _BufferUploads; }
	// Lightmaps one draw sums; more are left out with a warning.
	static constexpr uint32 MaxLightMaps = 8;

protected:
	bool renderDraw(const CDrawRecord& record) override;
	void textureUploaded(CTextureDrvInfosNull& record, ITexture& tex, const VXMISC::CIntRect& rect, uint32 level,
	                     uint32 face) override;

private:
	struct CGLTexture
	{
		uint32 Name = 0;
		uint32 Target = 0;
		bool Compressed = false;
	};
	struct CGLBuffer
	{
		uint32 Name = 0;
		uint32 Writes = ~0u;
		size_t Bytes = 0;
	};

	bool makeFrameBuffer(uint32 width, uint32 height);
	void deleteFrameBuffer();
	bool buildProgram();
	void destroyContext();
	// Reads the frame rectangle (GL rows from the bottom) into RGBA rows from the top.
	void readRect(const VXMISC::CIntRect& rect, uint8* dest);
	void applyState(const CMaterial& mat);
	void bindTextures(const CMaterial& mat, int& stageCount);
	void setUniforms(const CMaterial& mat);
	// Binds the GL copy of the draw's vertex buffer (sent again when written since) and its layout.
	bool setupAttributes(const CDrawRecord& record);
	// Binds the GL copy of the draw's index buffer.
	bool bindIndices(const CDrawRecord& record);
	// The GL copy of a buffer record's memory, sent when the record was written since.
	template <class TRecord>
	uint32 bufferOf(std::map<uint32, CGLBuffer>& buffers, TRecord& record, uint32 target);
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
	int uniform(const char* name) const;
	// Logs the GL error of the slot once per frame; true when there was one.
	bool glFailed(const char* slot);
	// Drops the GL textures whose records are gone.
	void collectTextures();

	void* _Display = nullptr;
	void* _Context = nullptr;
	std::string _Renderer;
	uint32 _Fbo = 0;
	uint32 _ColorRb = 0;
	uint32 _DepthRb = 0;
	uint32 _Program = 0;
	uint32 _Vao = 0;
	uint32 _QuadIndices = 0;
	uint32 _QuadCapacity = 0;
	std::map<std::string, int> _Uniforms;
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
