#include "driver_opengl.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "driver_opengl_shader.h"
#include "vyx/3d/light.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{
EGLDisplay eglDisplayOf(void* d)
{
	return static_cast<EGLDisplay>(d);
}

// The surfaceless platform first (no display server at all), then the default display.
EGLDisplay openDisplay()
{
	auto getPlatformDisplay =
	    reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
	EGLDisplay display = EGL_NO_DISPLAY;
	if (getPlatformDisplay)
		display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
	if (display == EGL_NO_DISPLAY)
		display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
	return display;
}

void multiply(const float a[16], const float b[16], float out[16])
{
	for (int c = 0; c < 4; ++c)
		for (int r = 0; r < 4; ++r)
		{
			float s = 0;
			for (int k = 0; k < 4; ++k)
				s += a[k * 4 + r] * b[c * 4 + k];
			out[c * 4 + r] = s;
		}
}

void colorOf(CRGBA c, float out[4])
{
	out[0] = c.R / 255.f;
	out[1] = c.G / 255.f;
	out[2] = c.B / 255.f;
	out[3] = c.A / 255.f;
}

GLenum blendOf(CMaterial::TBlend b)
{
	static const GLenum Factors[CMaterial::blendCount] = {
	    GL_ONE,       GL_ZERO,           GL_SRC_ALPHA,           GL_ONE_MINUS_SRC_ALPHA,   GL_SRC_COLOR,
	    GL_ONE_MINUS_SRC_COLOR, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA,
	    GL_ONE_MINUS_CONSTANT_ALPHA};
	return uint32(b) < CMaterial::blendCount ? Factors[b] : GL_ONE;
}

GLenum zFuncOf(CMaterial::TZFunc f)
{
	static const GLenum Funcs[CMaterial::zfuncCount] = {GL_ALWAYS, GL_NEVER,   GL_EQUAL,   GL_NOTEQUAL,
	                                                    GL_LESS,   GL_LEQUAL,  GL_GREATER, GL_GEQUAL};
	return uint32(f) < CMaterial::zfuncCount ? Funcs[f] : GL_LEQUAL;
}

uint32 compileShader(GLenum kind, const char* source)
{
	GLuint shader = glCreateShader(kind);
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	GLint ok = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (!ok)
	{
		char log[2048] = {};
		glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
		vxwarning("OpenGL driver: shader does not compile: %s", log);
		glDeleteShader(shader);
		return 0;
	}
	return shader;
}
} // namespace

CDriverGL::CDriverGL()
{
	_KeepDraws = false;
	// What the later paths need is not offered: the engine takes its fallbacks.
	Caps.VertexProgram = false;
	Caps.VertexProgramEmulated = false;
	Caps.PerPixelLighting = false;
	Caps.PerPixelLightingSpecular = false;
	Caps.CloudRenderPath = false;
	Caps.WaterShader = false;
	Caps.BumpEnvMap = false;
	Caps.TextureAddrMode = false;
	Caps.StretchRect = false;
	Caps.FrameBufferObjects = false;
	Caps.OcclusionQuery = false;
	Caps.MultiplyAddOperator = true;
}

CDriverGL::~CDriverGL()
{
	destroyContext();
}

bool CDriverGL::init(uintptr_t windowIcon, emptyProc exitFunc)
{
	if (_Context)
		return true;
	if (!CDriverNull::init(windowIcon, exitFunc))
		return false;
	EGLDisplay display = openDisplay();
	EGLint major = 0, minor = 0;
	if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
	{
		vxwarning("OpenGL driver: EGL has no display here (error 0x%x)", unsigned(eglGetError()));
		return false;
	}
	_Display = display;
	if (!eglBindAPI(EGL_OPENGL_API))
	{
		vxwarning("OpenGL driver: EGL does not offer desktop OpenGL (error 0x%x)", unsigned(eglGetError()));
		destroyContext();
		return false;
	}
	const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
	EGLConfig config = nullptr;
	EGLint count = 0;
	eglChooseConfig(display, configAttribs, &config, 1, &count);
	const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
	                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
	EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
	                                      contextAttribs);
	if (context == EGL_NO_CONTEXT)
	{
		vxwarning("OpenGL driver: EGL makes no OpenGL 3.3 core context (error 0x%x)", unsigned(eglGetError()));
		destroyContext();
		return false;
	}
	_Context = context;
	if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
	{
		vxwarning("OpenGL driver: the context cannot be made current (error 0x%x)", unsigned(eglGetError()));
		destroyContext();
		return false;
	}
	_Renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
	if (!buildProgram())
	{
		destroyContext();
		return false;
	}
	GLint units = 0, size = 0;
	glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
	Caps.NumTextureStages = uint32(std::clamp(units, 1, 4));
	Caps.TextureUnits = Caps.NumTextureStages;
	Caps.BlurStages = Caps.NumTextureStages;
	Caps.NonPowerOfTwoTextures = true;
	Caps.MaxLight = MaxLights;
	GLint extensions = 0;
	glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
	for (GLint i = 0; i < extensions; ++i)
		if (std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))),
		                "GL_EXT_texture_filter_anisotropic") == 0)
			Caps.AnisotropicFilter = true;
	glGenVertexArrays(1, &_Vao);
	glBindVertexArray(_Vao);
	glGenBuffers(1, &_VertexBuffer);
	glGenBuffers(1, &_IndexBuffer);
	return !glFailed("init");
}

bool CDriverGL::buildProgram()
{
	uint32 vs = compileShader(GL_VERTEX_SHADER, GLVertexShader);
	uint32 fs = compileShader(GL_FRAGMENT_SHADER, GLFragmentShader);
	if (!vs || !fs)
		return false;
	_Program = glCreateProgram();
	glAttachShader(_Program, vs);
	glAttachShader(_Program, fs);
	glLinkProgram(_Program);
	glDeleteShader(vs);
	glDeleteShader(fs);
	GLint ok = 0;
	glGetProgramiv(_Program, GL_LINK_STATUS, &ok);
	if (!ok)
	{
		vxwarning("OpenGL driver: the program does not link");
		return false;
	}
	GLint count = 0;
	glGetProgramiv(_Program, GL_ACTIVE_UNIFORMS, &count);
	for (GLint i = 0; i < count; ++i)
	{
		char name[128] = {};
		GLint size = 0;
		GLenum type = 0;
		glGetActiveUniform(_Program, GLuint(i), sizeof(name) - 1, nullptr, &size, &type, name);
		std::string n = name;
		if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0)
			n.resize(n.size() - 3);
		_Uniforms[n] = glGetUniformLocation(_Program, name);
	}
	glUseProgram(_Program);
	const char* samplers[4] = {"uTex0", "uTex1", "uTex2", "uTex3"};
	for (int s = 0; s < 4; ++s)
		if (_Uniforms.count(samplers[s]))
			glUniform1i(_Uniforms[samplers[s]], s);
	return true;
}

void CDriverGL::destroyContext()
{
	if (!_Display)
		return;
	EGLDisplay display = eglDisplayOf(_Display);
	if (_Context)
	{
		deleteFrameBuffer();
		for (auto& [handle, name] : _Textures)
			glDeleteTextures(1, &name);
		_Textures.clear();
		if (_Program)
			glDeleteProgram(_Program);
		if (_Vao)
			glDeleteVertexArrays(1, &_Vao);
		if (_VertexBuffer)
			glDeleteBuffers(1, &_VertexBuffer);
		if (_IndexBuffer)
			glDeleteBuffers(1, &_IndexBuffer);
		_Program = _Vao = _VertexBuffer = _IndexBuffer = 0;
		eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		eglDestroyContext(display, static_cast<EGLContext>(_Context));
		_Context = nullptr;
	}
	// The display stays initialised: EGL shares it with every driver of the process.
	_Display = nullptr;
	_Renderer.clear();
	_Uniforms.clear();
}

bool CDriverGL::release()
{
	bool ok = CDriverNull::release();
	destroyContext();
	return ok;
}

bool CDriverGL::activate()
{
	if (!_Context)
	{
		vxwarning("OpenGL driver: activate before init");
		return false;
	}
	if (!eglMakeCurrent(eglDisplayOf(_Display), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(_Context)))
		return false;
	return CDriverNull::activate();
}

void CDriverGL::deleteFrameBuffer()
{
	if (_Fbo)
		glDeleteFramebuffers(1, &_Fbo);
	if (_ColorRb)
		glDeleteRenderbuffers(1, &_ColorRb);
	if (_DepthRb)
		glDeleteRenderbuffers(1, &_DepthRb);
	_Fbo = _ColorRb = _DepthRb = 0;
}

bool CDriverGL::makeFrameBuffer(uint32 width, uint32 height)
{
	deleteFrameBuffer();
	if (width == 0 || height == 0)
	{
		vxwarning("OpenGL driver: a frame of %ux%u pixels cannot be made", width, height);
		return false;
	}
	glGenFramebuffers(1, &_Fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, _Fbo);
	glGenRenderbuffers(1, &_ColorRb);
	glBindRenderbuffer(GL_RENDERBUFFER, _ColorRb);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(width), GLsizei(height));
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _ColorRb);
	glGenRenderbuffers(1, &_DepthRb);
	glBindRenderbuffer(GL_RENDERBUFFER, _DepthRb);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _DepthRb);
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glFailed("setDisplay"))
	{
		vxwarning("OpenGL driver: the off-screen frame of %ux%u pixels is incomplete", width, height);
		deleteFrameBuffer();
		return false;
	}
	glViewport(0, 0, GLsizei(width), GLsizei(height));
	glClearColor(0, 0, 0, 0);
	glClearDepth(1);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	return true;
}

bool CDriverGL::setDisplay(vxWindow wnd, const CDisplayMode& mode, bool show, bool resizeable)
{
	if (!_Context)
	{
		vxwarning("OpenGL driver: setDisplay before init");
		return false;
	}
	if (wnd)
		vxwarning("OpenGL driver: window surfaces are not made yet; rendering off-screen");
	if (!makeFrameBuffer(mode.Width, mode.Height))
		return false;
	return CDriverNull::setDisplay(wnd, mode, show, resizeable);
}

bool CDriverGL::setMode(const CDisplayMode& mode)
{
	if (!_Context || !makeFrameBuffer(mode.Width, mode.Height))
		return false;
	return CDriverNull::setMode(mode);
}

bool CDriverGL::glFailed(const char* slot)
{
	GLenum error = glGetError();
	if (error == GL_NO_ERROR)
		return false;
	while (glGetError() != GL_NO_ERROR)
	{
	}
	uint64 frame = getFrameCount();
	if (frame != _ErrorFrame)
	{
		_ErrorFrame = frame;
		_ErrorSlots.clear();
	}
	std::string key = std::string(slot) + ";";
	if (_ErrorSlots.find(key) == std::string::npos)
	{
		_ErrorSlots += key;
		vxwarning("OpenGL driver: GL error 0x%x in %s", unsigned(error), slot);
	}
	return true;
}

// ---------------------------------------------------------------------------------------------
// Frame buffer

bool CDriverGL::clearRGBABuffer(CRGBA col)
{
	CDriverNull::clearRGBABuffer(col);
	if (!_Fbo)
		return false;
	float c[4];
	colorOf(col, c);
	glClearColor(c[0], c[1], c[2], c[3]);
	glClear(GL_COLOR_BUFFER_BIT);
	return !glFailed("clearRGBABuffer");
}

bool CDriverGL::clearZBuffer(float zval)
{
	CDriverNull::clearZBuffer(zval);
	if (!_Fbo)
		return false;
	glDepthMask(GL_TRUE);
	glClearDepth(zval);
	glClear(GL_DEPTH_BUFFER_BIT);
	return !glFailed("clearZBuffer");
}

bool CDriverGL::clearStencilBuffer(float stencilval)
{
	CDriverNull::clearStencilBuffer(stencilval);
	if (!_Fbo)
		return false;
	glStencilMask(~0u);
	glClearStencil(GLint(stencilval));
	glClear(GL_STENCIL_BUFFER_BIT);
	return !glFailed("clearStencilBuffer");
}

void CDriverGL::setColorMask(bool red, bool green, bool blue, bool alpha)
{
	CDriverNull::setColorMask(red, green, blue, alpha);
	if (_Context)
		glColorMask(red, green, blue, alpha);
}

void CDriverGL::readRect(const CIntRect& rect, uint8* dest)
{
	std::vector<uint8> rows(size_t(rect.Width) * rect.Height * 4);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(rect.X, GLint(_Mode.Height) - rect.Y - rect.Height, rect.Width, rect.Height, GL_RGBA,
	             GL_UNSIGNED_BYTE, rows.data());
	size_t stride = size_t(rect.Width) * 4;
	for (sint32 y = 0; y < rect.Height; ++y)
		std::memcpy(dest + size_t(y) * stride, rows.data() + size_t(rect.Height - 1 - y) * stride, stride);
}

bool CDriverGL::getBuffer(CBitmap& bitmap)
{
	if (!_Fbo)
		return false;
	bitmap.resize(sint32(_Mode.Width), sint32(_Mode.Height), CBitmap::RGBA);
	readRect(CIntRect(0, 0, _Mode.Width, _Mode.Height), bitmap.getPixels(0).getPtr());
	return !glFailed("getBuffer");
}

void CDriverGL::getBufferPart(CBitmap& bitmap, CIntRect& rect)
{
	CDriverNull::getBufferPart(bitmap, rect);
	if (_Fbo && rect.Width > 0 && rect.Height > 0)
	{
		readRect(rect, bitmap.getPixels(0).getPtr());
		glFailed("getBufferPart");
	}
}

void CDriverGL::readDepthBufferRect(std::vector<float>& depths, CIntRect& rect)
{
	CDriverNull::readDepthBufferRect(depths, rect);
	if (!_Fbo || rect.Width <= 0 || rect.Height <= 0)
		return;
	std::vector<float> rows(size_t(rect.Width) * rect.Height);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(rect.X, GLint(_Mode.Height) - rect.Y - rect.Height, rect.Width, rect.Height, GL_DEPTH_COMPONENT,
	             GL_FLOAT, rows.data());
	for (sint32 y = 0; y < rect.Height; ++y)
		std::copy_n(rows.data() + size_t(rect.Height - 1 - y) * rect.Width, rect.Width,
		            depths.data() + size_t(y) * rect.Width);
	glFailed("readDepthBufferRect");
}

void CDriverGL::getZBuffer(std::vector<float>& zbuffer)
{
	CIntRect all(0, 0, _Mode.Width, _Mode.Height);
	readDepthBufferRect(zbuffer, all);
}

bool CDriverGL::swapBuffers()
{
	CDriverNull::swapBuffers();
	if (!_Context)
		return false;
	glFlush();
	collectTextures();
	return !glFailed("swapBuffers");
}

void CDriverGL::collectTextures()
{
	std::set<uint32> live;
	for (CTextureDrvShare* share : _TexDrvShares)
		if (auto* record = dynamic_cast<CTextureDrvInfosNull*>(share->DrvTexture.getPtr()))
			live.insert(record->Handle);
	for (auto it = _Textures.begin(); it != _Textures.end();)
		if (!live.count(it->first))
		{
			glDeleteTextures(1, &it->second);
			it = _Textures.erase(it);
		}
		else
			++it;
}

// ---------------------------------------------------------------------------------------------
// Textures

void CDriverGL::textureUploaded(CTextureDrvInfosNull& record, ITexture& tex, const CIntRect& rect, uint32 level,
                                uint32 face)
{
	if (!_Context || face != 0 || tex.isTextureCube())
		return;
	// A level the bitmap lacks is made by GL from level 0.
	if (level >= tex.getMipMapCount())
		return;
	GLuint& name = _Textures[record.Handle];
	bool whole = rect.X == 0 && rect.Y == 0 && uint32(rect.Width) == tex.getWidth(level) &&
	             uint32(rect.Height) == tex.getHeight(level);
	if (!name)
		glGenTextures(1, &name);
	CBitmap rgba = tex;
	if (rgba.getPixelFormat() != CBitmap::RGBA && !rgba.convertToType(CBitmap::RGBA))
	{
		vxwarning("OpenGL driver: a texture of pixel format %u cannot be read", uint32(tex.getPixelFormat()));
		return;
	}
	glBindTexture(GL_TEXTURE_2D, name);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	uint32 width = rgba.getWidth(level);
	const uint8* pixels = rgba.getPixels(level).getPtr();
	if (whole)
		glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(width), GLsizei(rgba.getHeight(level)), 0, GL_RGBA,
		             GL_UNSIGNED_BYTE, pixels);
	else
	{
		glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(width));
		glTexSubImage2D(GL_TEXTURE_2D, GLint(level), rect.X, rect.Y, rect.Width, rect.Height, GL_RGBA,
		                GL_UNSIGNED_BYTE, pixels + (size_t(rect.Y) * width + rect.X) * 4);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	}
	if (level == 0 && tex.mipMapOn() && tex.getMipMapCount() <= 1)
		glGenerateMipmap(GL_TEXTURE_2D);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, tex.mipMapOn() ? 1000 : 0);
	glFailed("setupTexture");
}

void CDriverGL::bindTextures(const CMaterial& mat, int& stageCount)
{
	stageCount = 0;
	for (uint8 s = 0; s < Caps.NumTextureStages && s < 4; ++s)
	{
		ITexture* tex = mat.getTexture(s);
		CTextureDrvInfosNull* record = tex ? recordOf(*tex) : nullptr;
		auto it = record ? _Textures.find(record->Handle) : _Textures.end();
		if (it == _Textures.end())
			break;
		glActiveTexture(GL_TEXTURE0 + s);
		glBindTexture(GL_TEXTURE_2D, it->second);
		GLint wrapS = tex->getWrapS() == ITexture::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
		GLint wrapT = tex->getWrapT() == ITexture::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
		                tex->getMagFilter() == ITexture::Nearest ? GL_NEAREST : GL_LINEAR);
		static const GLint MinFilters[] = {GL_NEAREST,
		                                   GL_NEAREST_MIPMAP_NEAREST,
		                                   GL_NEAREST_MIPMAP_LINEAR,
		                                   GL_LINEAR,
		                                   GL_LINEAR_MIPMAP_NEAREST,
		                                   GL_LINEAR_MIPMAP_LINEAR};
		uint32 minFilter = uint32(tex->getMinFilter());
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter < 6 ? MinFilters[minFilter] : GL_LINEAR);
		++stageCount;
	}
	glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------------------------
// Materials and draws

bool CDriverGL::setupMaterial(CMaterial& mat)
{
	bool ok = CDriverNull::setupMaterial(mat);
	_Material = mat;
	_HasGLMaterial = true;
	return ok;
}

bool CDriverGL::renderLines(CMaterial& mat, uint32 firstIndex, uint32 nlines)
{
	_Material = mat;
	_HasGLMaterial = true;
	return CDriverNull::renderLines(mat, firstIndex, nlines);
}

bool CDriverGL::renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris)
{
	_Material = mat;
	_HasGLMaterial = true;
	return CDriverNull::renderTriangles(mat, firstIndex, ntris);
}

bool CDriverGL::renderRawPoints(CMaterial& mat, uint32 startVertex, uint32 numPoints)
{
	_Material = mat;
	_HasGLMaterial = true;
	return CDriverNull::renderRawPoints(mat, startVertex, numPoints);
}

bool CDriverGL::renderRawTriangles(CMaterial& mat, uint32 startVertex, uint32 numTri)
{
	_Material = mat;
	_HasGLMaterial = true;
	return CDriverNull::renderRawTriangles(mat, startVertex, numTri);
}

bool CDriverGL::renderRawQuads(CMaterial& mat, uint32 startVertex, uint32 numQuads)
{
	_Material = mat;
	_HasGLMaterial = true;
	return CDriverNull::renderRawQuads(mat, startVertex, numQuads);
}

void CDriverGL::applyState(const CMaterial& mat)
{
	if (mat.getBlend())
	{
		glEnable(GL_BLEND);
		glBlendFunc(blendOf(mat.getSrcBlend()), blendOf(mat.getDstBlend()));
	}
	else
		glDisable(GL_BLEND);
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(zFuncOf(mat.getZFunc()));
	glDepthMask(mat.getZWrite() ? GL_TRUE : GL_FALSE);
	glDepthRange(_DepthNear, _DepthFar);
	if (mat.getZBias() != 0)
	{
		glEnable(GL_POLYGON_OFFSET_FILL);
		glPolygonOffset(0, mat.getZBias());
	}
	else
		glDisable(GL_POLYGON_OFFSET_FILL);
	if (mat.getDoubleSided())
		glDisable(GL_CULL_FACE);
	else
	{
		glEnable(GL_CULL_FACE);
		glCullFace(GL_BACK);
	}
	static const GLenum Modes[] = {GL_FILL, GL_LINE, GL_POINT};
	glPolygonMode(GL_FRONT_AND_BACK, Modes[uint32(getPolygonMode()) < 3 ? getPolygonMode() : 0]);
	sint32 w = _Mode.Width, h = _Mode.Height;
	glViewport(GLint(_Viewport.getX() * w), GLint(_Viewport.getY() * h), GLsizei(_Viewport.getWidth() * w),
	           GLsizei(_Viewport.getHeight() * h));
	if (_Scissor.X <= 0 && _Scissor.Y <= 0 && _Scissor.Width >= 1 && _Scissor.Height >= 1)
		glDisable(GL_SCISSOR_TEST);
	else
	{
		glEnable(GL_SCISSOR_TEST);
		glScissor(GLint(_Scissor.X * w), GLint(_Scissor.Y * h), GLsizei(_Scissor.Width * w),
		          GLsizei(_Scissor.Height * h));
	}
}

void CDriverGL::setUniforms(const CMaterial& mat)
{
	auto loc = [this](const char* name) {
		auto it = _Uniforms.find(name);
		return it == _Uniforms.end() ? -1 : it->second;
	};
	auto color = [&](const char* name, CRGBA c) {
		float f[4];
		colorOf(c, f);
		glUniform4fv(loc(name), 1, f);
	};
	// View space looks down +Y with Z up; GL's eye looks down -Z with Y up.
	static const float Basis[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
	float eyeView[16], viewProj[16];
	multiply(Basis, _ViewMatrix.get(), eyeView);
	multiply(_FrustumMatrix.get(), eyeView, viewProj);
	glUniformMatrix4fv(loc("uViewProj"), 1, GL_FALSE, viewProj);
	glUniformMatrix4fv(loc("uView"), 1, GL_FALSE, _ViewMatrix.get());
	glUniformMatrix4fv(loc("uModel"), 1, GL_FALSE, _ModelMatrix.get());
	CVector eye = _ViewMatrix.inverted().getPos();
	glUniform3f(loc("uEye"), eye.x, eye.y, eye.z);
	glUniform1i(loc("uLit"), mat.isLighted());
	glUniform1i(loc("uVertexColorLit"), mat.getLightedVertexColor());
	color("uMatColor", mat.getColor());
	color("uEmissive", mat.getEmissive());
	color("uAmbient", mat.getAmbient());
	color("uDiffuse", mat.getDiffuse());
	color("uSpecular", mat.getSpecular());
	glUniform1f(loc("uShininess"), mat.getShininess());
	color("uSceneAmbient", _AmbientColor);
	if (mat.isLighted())
	{
		int count = 0;
		int types[MaxLights] = {};
		float pos[MaxLights * 3] = {}, dir[MaxLights * 3] = {}, att[MaxLights * 3] = {}, spot[MaxLights * 2] = {};
		float amb[MaxLights * 4] = {}, dif[MaxLights * 4] = {}, spe[MaxLights * 4] = {};
		for (uint32 i = 0; i < getMaxLight(); ++i)
		{
			if (!_LightEnabled[i])
				continue;
			const CLight& l = _Lights[i];
			types[count] = int(l.Type);
			const float p[3] = {l.Position.x, l.Position.y, l.Position.z}, d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
			const float a[3] = {l.AttConstant, l.AttLinear, l.AttQuadratic};
			std::copy_n(p, 3, pos + count * 3);
			std::copy_n(d, 3, dir + count * 3);
			std::copy_n(a, 3, att + count * 3);
			spot[count * 2] = l.SpotExponent;
			spot[count * 2 + 1] = l.SpotCutoff;
			colorOf(l.AmbientColor, amb + count * 4);
			colorOf(l.DiffuseColor, dif + count * 4);
			colorOf(l.SpecularColor, spe + count * 4);
			++count;
		}
		glUniform1i(loc("uLightCount"), count);
		if (count)
		{
			glUniform1iv(loc("uLightType"), count, types);
			glUniform3fv(loc("uLightPos"), count, pos);
			glUniform3fv(loc("uLightDir"), count, dir);
			glUniform3fv(loc("uLightAtt"), count, att);
			glUniform2fv(loc("uLightSpot"), count, spot);
			glUniform4fv(loc("uLightAmbient"), count, amb);
			glUniform4fv(loc("uLightDiffuse"), count, dif);
			glUniform4fv(loc("uLightSpecular"), count, spe);
		}
	}
	int envs[4];
	float constants[16];
	for (uint s = 0; s < 4; ++s)
	{
		envs[s] = int(mat.getTexEnv(s).Env);
		colorOf(mat.getTexEnv(s).ConstantColor, constants + s * 4);
	}
	glUniform1iv(loc("uEnv"), 4, envs);
	glUniform4fv(loc("uConstant"), 4, constants);
	glUniform1i(loc("uAlphaTest"), mat.getAlphaTest());
	glUniform1f(loc("uAlphaThreshold"), mat.getAlphaTestThreshold());
	glUniform1i(loc("uFog"), _FogActive);
	glUniform2f(loc("uFogRange"), _FogStart, _FogEnd);
	color("uFogColor", _FogColor);
}

void CDriverGL::setupAttributes(const CDrawRecord& record)
{
	const CVertexBuffer& vb = *record.VertexBuffer;
	glBindBuffer(GL_ARRAY_BUFFER, _VertexBuffer);
	glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(record.Vertices.size()), record.Vertices.data(), GL_STREAM_DRAW);
	// Engine value -> shader location.
	static const CVertexBuffer::TValue Values[8] = {
	    CVertexBuffer::Position,  CVertexBuffer::Normal,    CVertexBuffer::TexCoord0,    CVertexBuffer::TexCoord1,
	    CVertexBuffer::TexCoord2, CVertexBuffer::TexCoord3, CVertexBuffer::PrimaryColor, CVertexBuffer::SecondaryColor};
	static const float Defaults[8][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1},
	                                     {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
	bool bgra = vb.getVertexColorFormat() == CVertexBuffer::VertexColorBGRA;
	for (GLuint loc = 0; loc < 8; ++loc)
	{
		CVertexBuffer::TValue value = Values[loc];
		if (!vb.hasValueEx(value))
		{
			glDisableVertexAttribArray(loc);
			glVertexAttrib4fv(loc, Defaults[loc]);
			continue;
		}
		CVertexBuffer::TType type = vb.getValueType(value);
		GLint size = 4;
		GLenum glType = GL_FLOAT;
		GLboolean normalized = GL_FALSE;
		switch (type)
		{
			case CVertexBuffer::Double1: size = 1; glType = GL_DOUBLE; break;
			case CVertexBuffer::Float1: size = 1; break;
			case CVertexBuffer::Short1: size = 1; glType = GL_SHORT; break;
			case CVertexBuffer::Double2: size = 2; glType = GL_DOUBLE; break;
			case CVertexBuffer::Float2: size = 2; break;
			case CVertexBuffer::Short2: size = 2; glType = GL_SHORT; break;
			case CVertexBuffer::Double3: size = 3; glType = GL_DOUBLE; break;
			case CVertexBuffer::Float3: size = 3; break;
			case CVertexBuffer::Short3: size = 3; glType = GL_SHORT; break;
			case CVertexBuffer::Double4: glType = GL_DOUBLE; break;
			case CVertexBuffer::Float4: break;
			case CVertexBuffer::Short4: glType = GL_SHORT; break;
			default:
				glType = GL_UNSIGNED_BYTE;
				normalized = GL_TRUE;
				if (bgra && (value == CVertexBuffer::PrimaryColor || value == CVertexBuffer::SecondaryColor))
					size = GL_BGRA;
				break;
		}
		glEnableVertexAttribArray(loc);
		glVertexAttribPointer(loc, size, glType, normalized, GLsizei(vb.getVertexSize()),
		                      reinterpret_cast<const void*>(uintptr_t(vb.getValueOffEx(value))));
	}
	glUniform1i(_Uniforms.count("uHasColor") ? _Uniforms["uHasColor"] : -1,
	            vb.hasValueEx(CVertexBuffer::PrimaryColor));
}

bool CDriverGL::renderDraw(const CDrawRecord& record)
{
	if (!_Fbo || !_HasGLMaterial)
	{
		vxwarning("OpenGL driver: %s with no display set", DrawKindNames[record.Kind]);
		return false;
	}
	const CMaterial& mat = _Material;
	glUseProgram(_Program);
	applyState(mat);
	setUniforms(mat);
	int stages = 0;
	bindTextures(mat, stages);
	glUniform1i(_Uniforms.count("uStageCount") ? _Uniforms["uStageCount"] : -1, stages);
	setupAttributes(record);
	switch (record.Kind)
	{
		case DrawRawPoints:
			glDrawArrays(GL_POINTS, GLint(record.First), GLsizei(record.Count));
			break;
		case DrawRawTriangles:
			glDrawArrays(GL_TRIANGLES, GLint(record.First), GLsizei(record.Count * 3));
			break;
		case DrawRawQuads:
		{
			std::vector<uint32> indices;
			indices.reserve(size_t(record.Count) * 6);
			for (uint32 q = 0; q < record.Count; ++q)
			{
				uint32 b = record.First + q * 4;
				for (uint32 k : {0u, 1u, 2u, 0u, 2u, 3u})
					indices.push_back(b + k);
			}
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _IndexBuffer);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STREAM_DRAW);
			glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
			break;
		}
		default:
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _IndexBuffer);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(record.Indices.size() * 4), record.Indices.data(),
			             GL_STREAM_DRAW);
			glDrawElements(record.Kind == DrawLines ? GL_LINES : GL_TRIANGLES, GLsizei(record.Indices.size()),
			               GL_UNSIGNED_INT, nullptr);
			break;
	}
	return !glFailed(DrawKindNames[record.Kind]);
}

} // namespace VX3D
