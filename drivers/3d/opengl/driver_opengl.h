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

protected:
	bool renderDraw(const CDrawRecord& record) override;
	void textureUploaded(CTextureDrvInfosNull& record, ITexture& tex, const VXMISC::CIntRect& rect, uint32 level,
	                     uint32 face) override;

private:
	bool makeFrameBuffer(uint32 width, uint32 height);
	void deleteFrameBuffer();
	bool buildProgram();
	void destroyContext();
	// Reads the frame rectangle (GL rows from the bottom) into RGBA rows from the top.
	void readRect(const VXMISC::CIntRect& rect, uint8* dest);
	void applyState(const CMaterial& mat);
	void bindTextures(const CMaterial& mat, int& stageCount);
	void setUniforms(const CMaterial& mat);
	void setupAttributes(const CDrawRecord& record);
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
	uint32 _VertexBuffer = 0;
	uint32 _IndexBuffer = 0;
	std::map<std::string, int> _Uniforms;
	// GL texture names by record handle.
	std::map<uint32, uint32> _Textures;
	CMaterial _Material;
	bool _HasGLMaterial = false;
	uint64 _ErrorFrame = ~uint64(0);
	std::string _ErrorSlots;
};

} // namespace VX3D

#endif
