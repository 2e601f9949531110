/*
 * Draws through an OpenGL 3.3 core context that EGL makes without a surface; the frame is a
 * framebuffer object, read back or presented to a window from there. init makes the context and
 * setDisplay or setMode the frame, and draws are refused before both. renderDraw sets the GL
 * state, binds the textures, reduces the state to a key, finds or links the program for it, then
 * sends uniforms, attributes and indices. GL textures and buffers are kept by the handle or serial
 * of their engine records; swapBuffers deletes those whose record is gone, destroyContext the
 * rest.
 */
#include "driver_opengl.h"

// Has to stand before the GL headers: glext.h declares the function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "driver_opengl_shader.h"
#include "ui/windows.h"
#include "vyx/3d/light.h"
#include "vyx/3d/texture_cube.h"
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

// The drivers that hold the EGL display initialised. EGL counts no initialisations: the last
// driver to let go terminates the display, which ends the renderer's threads.
std::mutex DisplayUsersMutex;
// Guarded by the mutex above. init adds one once the display is initialised, and destroyContext
// takes it back whenever _Display is set.
uint32 DisplayUsers = 0;

// The libraries loaded in the process, by their paths.
std::set<std::string> loadedLibraries()
{
	std::set<std::string> paths;
	// The callback has to be a plain C function pointer, so the lambda captures nothing and the
	// set travels through the data pointer.
	dl_iterate_phdr(
	    [](dl_phdr_info* info, size_t, void* out)
	    {
		    // The main program is usually reported with an empty name; such entries are skipped,
		    // as they give no path to open.
		    if (info->dlpi_name && *info->dlpi_name)
			    static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
		    // Zero keeps the walk going; another value would end it at this library.
		    return 0;
	    },
	    &paths);
	return paths;
}

// The surfaceless platform first (no display server at all), then the default display.
EGLDisplay openDisplay()
{
	// This is an extension function, so it is looked up at run time; if it is missing, only the
	// default display is tried.
	auto getPlatformDisplay =
	    reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
	EGLDisplay display = EGL_NO_DISPLAY;
	if (getPlatformDisplay)
		display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
	if (display == EGL_NO_DISPLAY)
		display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
	return display;
}

// The display opened and initialised, or none. The libraries the first time loads stay loaded
// for the process: terminating the display unloads some, and the EGL library unloads the others
// at exit, losing what they keep for the process.
EGLDisplay initialisedDisplay()
{
	static bool kept = false;
	// The list is taken before EGL opens anything, so the difference afterwards is what the first
	// call brought in. Later calls skip the walk.
	const std::set<std::string> before = kept ? std::set<std::string>() : loadedLibraries();
	EGLDisplay display = openDisplay();
	EGLint major = 0, minor = 0;
	const bool initialised = display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor);
	if (!kept)
	{
		kept = true;
		// RTLD_NOLOAD opens only what is already in the process, and RTLD_NODELETE marks it to
		// stay there. This is done even if the initialisation failed, because the flag is set
		// either way and there is no second chance.
		for (const std::string& path : loadedLibraries())
			if (!before.count(path))
				::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
	}
	return initialised ? display : EGL_NO_DISPLAY;
}

// Column-major product a * b, with row r of column c at index c * 4 + r; applied to a vector, b
// acts first. out is written while a and b are still being read, so it must be a separate array.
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

// Bytes from 0 to 255 become fractions from 0 to 1: 51 gives 0.2.
void colorOf(CRGBA c, float out[4])
{
	out[0] = c.R / 255.f;
	out[1] = c.G / 255.f;
	out[2] = c.B / 255.f;
	out[3] = c.A / 255.f;
}

// The table is indexed by the material's blend value, so a change in the order of that enumeration
// has to be made here too. A value past the table gives GL_ONE.
GLenum blendOf(CMaterial::TBlend b)
{
	static const GLenum Factors[CMaterial::blendCount] = {GL_ONE,
	                                                      GL_ZERO,
	                                                      GL_SRC_ALPHA,
	                                                      GL_ONE_MINUS_SRC_ALPHA,
	                                                      GL_SRC_COLOR,
	                                                      GL_ONE_MINUS_SRC_COLOR,
	                                                      GL_CONSTANT_COLOR,
	                                                      GL_ONE_MINUS_CONSTANT_COLOR,
	                                                      GL_CONSTANT_ALPHA,
	                                                      GL_ONE_MINUS_CONSTANT_ALPHA};
	return uint32(b) < CMaterial::blendCount ? Factors[b] : GL_ONE;
}

// Indexed by the material's value in the same way as blendOf; a value past the table gives
// GL_LEQUAL.
GLenum zFuncOf(CMaterial::TZFunc f)
{
	static const GLenum Funcs[CMaterial::zfuncCount] = {GL_ALWAYS, GL_NEVER,  GL_EQUAL,   GL_NOTEQUAL,
	                                                    GL_LESS,   GL_LEQUAL, GL_GREATER, GL_GEQUAL};
	return uint32(f) < CMaterial::zfuncCount ? Funcs[f] : GL_LEQUAL;
}

// A query counting the samples that pass between begin and end.
class COcclusionQueryGL : public COcclusionQueryBase
{
public:
	// Needs a current context, which createOcclusionQuery sees to before it makes one.
	COcclusionQueryGL() { glGenQueries(1, &_Name); }
	// After forget the name is 0 and no GL call is made, so a query can be deleted after its
	// context is gone.
	~COcclusionQueryGL() override
	{
		if (_Name)
			glDeleteQueries(1, &_Name);
	}
	// A new count makes the previous result unavailable at once, even before GL has started
	// counting.
	void begin() override
	{
		Running = true;
		_Ended = false;
		if (_Name)
			glBeginQuery(GL_SAMPLES_PASSED, _Name);
	}
	void end() override
	{
		// GL accepts glEndQuery only for a query that was begun, so an end without a begin does
		// nothing.
		if (!Running)
			return;
		Running = false;
		if (_Name)
		{
			glEndQuery(GL_SAMPLES_PASSED);
			_Ended = true;
		}
	}
	// Polls without waiting: reading GL_QUERY_RESULT blocks until the count is finished, so it is
	// read only once GL says it is available. A single passed sample is enough for NotOccluded.
	TOcclusionType getResultState() override
	{
		if (!_Ended || !_Name)
			return NotAvailable;
		GLuint available = 0;
		glGetQueryObjectuiv(_Name, GL_QUERY_RESULT_AVAILABLE, &available);
		if (!available)
			return NotAvailable;
		glGetQueryObjectuiv(_Name, GL_QUERY_RESULT, &_Samples);
		return _Samples ? NotOccluded : Occluded;
	}
	// The state is asked first because that call is what fetches _Samples. A 0 can thus mean
	// hidden or not ready yet; getResultState tells the two apart.
	uint32 getPassedSampleCount() override { return getResultState() == NotAvailable ? 0 : _Samples; }
	// The context goes: a query still counting is ended first (destroying a context with an
	// active query corrupts the software renderer's heap), its name goes with the context.
	void forget()
	{
		if (Running && _Name)
			glEndQuery(GL_SAMPLES_PASSED);
		Running = false;
		_Name = 0;
		_Ended = false;
	}

private:
	GLuint _Name = 0;
	GLuint _Samples = 0;
	bool _Ended = false;
};

} // namespace

// Makes no GL call, as there is no context yet: the optional paths start switched off and init
// raises the capabilities.
CDriverGL::CDriverGL() : CDriverBase("OpenGL driver")
{
	_KeepDraws = false;
	_KeepCalls = false;
	// The programmed paths are offered once a context exists (tests may switch each off then).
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

// Covers a driver that was not released; after release _Display is null and the call returns at
// once.
CDriverGL::~CDriverGL()
{
	destroyContext();
}

// Makes the context once; a further call with a context standing succeeds without doing anything.
// If the API cannot be bound, or the context cannot be made or made current, destroyContext gives
// back the display's use, so init can be tried again.
bool CDriverGL::init(uintptr_t windowIcon, emptyProc exitFunc)
{
	if (_Context)
		return true;
	if (!CDriverBase::init(windowIcon, exitFunc))
		return false;
	EGLDisplay display = EGL_NO_DISPLAY;
	{
		// Initialising and counting share one lock: otherwise another driver could bring the count
		// to zero and terminate the display between the two.
		const std::lock_guard<std::mutex> lock(DisplayUsersMutex);
		display = initialisedDisplay();
		if (display == EGL_NO_DISPLAY)
		{
			vxwarning("OpenGL driver: EGL has no display here (error 0x%x)", unsigned(eglGetError()));
			return false;
		}
		++DisplayUsers;
	}
	// Set only after the count went up, because destroyContext takes a non-null _Display as the
	// sign that one use has to be given back.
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
	const EGLint contextAttribs[] = {
	    EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
	    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
	// If no configuration matches, the context is made without one. It draws into framebuffer
	// objects, so it has no surface whose format would have to fit.
	EGLContext context =
	    eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
	if (context == EGL_NO_CONTEXT)
	{
		vxwarning("OpenGL driver: EGL makes no OpenGL 3.3 core context (error 0x%x)", unsigned(eglGetError()));
		destroyContext();
		return false;
	}
	_Context = context;
	// With no surface bound the context has no default framebuffer, which is why makeFrameBuffer
	// has to supply one before anything can be drawn.
	if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
	{
		vxwarning("OpenGL driver: the context cannot be made current (error 0x%x)", unsigned(eglGetError()));
		destroyContext();
		return false;
	}
	_Renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
	GLint units = 0, size = 0;
	glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
	// At least one stage and at most four, whatever GL reports: 16 units give 4. The sampler units
	// and the arrays per stage are laid out for four.
	Caps.NumTextureStages = uint32(std::clamp(units, 1, 4));
	Caps.TextureUnits = Caps.NumTextureStages;
	Caps.BlurStages = Caps.NumTextureStages;
	Caps.NonPowerOfTwoTextures = true;
	Caps.MaxLight = MaxLights;
	Caps.VertexProgram = true;
	Caps.VertexProgramEmulated = false;
	Caps.PerProgramConstants = false;
	Caps.PerPixelLighting = true;
	Caps.PerPixelLightingSpecular = true;
	Caps.CloudRenderPath = true;
	Caps.WaterShader = true;
	Caps.BumpEnvMap = true;
	Caps.FirstBumpEnvStage = 0;
	Caps.TextureAddrMode = true;
	// Core 3.3 has frame-buffer objects, packed depth-stencil and sample-counting queries.
	Caps.FrameBufferObjects = true;
	Caps.PackedDepthStencil = true;
	GLint bits = 0;
	glGetQueryiv(GL_SAMPLES_PASSED, GL_QUERY_COUNTER_BITS, &bits);
	// GL may offer the query but report zero counter bits, in which case it can give no count.
	Caps.OcclusionQuery = bits > 0;
	GLint extensions = 0;
	glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
	// A core context lists its extensions one at a time; the single long string of older contexts
	// is not available there.
	for (GLint i = 0; i < extensions; ++i)
	{
		const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
		if (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0)
			Caps.AnisotropicFilter = true;
		else if (std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0)
			_S3TC = true;
	}
	// A core profile draws nothing without a vertex array object. This one stays bound for the
	// life of the context, and setupAttributes describes the inputs in it anew for each draw.
	glGenVertexArrays(1, &_Vao);
	glBindVertexArray(_Vao);
	// The blend colour may have been set before there was a context, when setConstantBlendColor
	// could only remember it.
	float blend[4];
	colorOf(_BlendColor, blend);
	glBlendColor(blend[0], blend[1], blend[2], blend[3]);
	return !glFailed("init");
}

// Compiles and links one program and leaves it in use. On failure Name stays 0, which programOf
// reads as the mark of a state that cannot be built.
bool CDriverGL::linkProgram(const char* vertex, const char* fragment, CGLProgram& program)
{
	std::fill(std::begin(program.Locations), std::end(program.Locations), -1);
	program.Name = 0;
	uint32 vs = compileShader(GL_VERTEX_SHADER, vertex, "shader");
	uint32 fs = compileShader(GL_FRAGMENT_SHADER, fragment, "shader");
	if (!vs || !fs)
	{
		// One of the two may have compiled, so it is deleted rather than left behind by the failed
		// pair.
		if (vs)
			glDeleteShader(vs);
		if (fs)
			glDeleteShader(fs);
		return false;
	}
	GLuint name = glCreateProgram();
	glAttachShader(name, vs);
	glAttachShader(name, fs);
	glLinkProgram(name);
	// The shaders are still attached, so this only marks them; GL frees them together with the
	// program.
	glDeleteShader(vs);
	glDeleteShader(fs);
	GLint ok = 0;
	glGetProgramiv(name, GL_LINK_STATUS, &ok);
	if (!ok)
	{
		char log[2048] = {};
		glGetProgramInfoLog(name, sizeof(log) - 1, nullptr, log);
		vxwarning("OpenGL driver: the program does not link: %s", log);
		glDeleteProgram(name);
		return false;
	}
	++_ProgramsLinked;
	program.Name = name;
	// A uniform the shaders lack, or that the GL compiler dropped as unused, gets location -1, and
	// setUniforms tests for that.
	for (uint32 u = 0; u < UniformCount; ++u)
		program.Locations[u] = glGetUniformLocation(name, glUniformName(TGLUniform(u)));
	// glUniform calls write to the program in use, so it is put in use before its samplers are
	// set. _CurrentProgram follows, or renderDraw would compare against a stale name and skip a
	// needed switch.
	glUseProgram(name);
	_CurrentProgram = name;
	// Units 0-3: the stages' 2D textures; 4-7: their cube maps; 8 on: the lightmaps.
	for (uint32 s = 0; s < 4; ++s)
	{
		// Stage 2, for example, reads its flat map from unit 2 and its cube map from unit 6.
		// Samplers of different types must not share a unit, or GL refuses the draw, so both are
		// placed even if only one is read.
		if (program.Locations[UTex0 + s] >= 0)
			glUniform1i(program.Locations[UTex0 + s], GLint(s));
		if (program.Locations[UCube0 + s] >= 0)
			glUniform1i(program.Locations[UCube0 + s], GLint(4 + s));
	}
	if (program.Locations[ULightMap] >= 0)
	{
		// Values past a shorter array are left out by GL.
		GLint units[MaxLightMaps];
		for (uint32 i = 0; i < MaxLightMaps; ++i)
			units[i] = GLint(8 + i);
		glUniform1iv(program.Locations[ULightMap], GLsizei(MaxLightMaps), units);
	}
	return true;
}

// Finds the program for a state and links it at first use. A vertex program takes the keyed way
// even when _UseGeneral is set; if its program does not build the result is null, and renderDraw
// gives up the draw.
const CDriverGL::CGLProgram* CDriverGL::programOf(const CGLProgramKey& key, const CGLVertexProgramCode* vp)
{
	if (!_UseGeneral || vp)
	{
		auto it = _Programs.find(key);
		if (it == _Programs.end())
		{
			std::string vertex, fragment;
			generateGLProgram(key, vertex, fragment, vp);
			CGLProgram program;
			// A state whose program does not build is remembered as such, not tried at every draw,
			// and drawn by the general program.
			if (!linkProgram(vertex.c_str(), fragment.c_str(), program))
				vxwarning("OpenGL driver: no program for the state %s; the general program draws it",
				          key.describe().c_str());
			it = _Programs.emplace(key, program).first;
		}
		if (it->second.Name)
			return &it->second;
		// The general program runs no vertex program.
		if (vp)
			return nullptr;
	}
	// The general program is built when first needed, and _GeneralFailed keeps a failed build from
	// being repeated at each draw.
	if (!_General.Name && !_GeneralFailed && !linkProgram(GLVertexShader, GLFragmentShader, _General))
		_GeneralFailed = true;
	return _General.Name ? &_General : nullptr;
}

// Undoes init and what was made in the context since, leaving the driver ready for another init.
// It also serves an init that stopped halfway: with a display but no context the GL part is
// skipped and only the display's use is given back.
void CDriverGL::destroyContext()
{
	if (!_Display)
		return;
	EGLDisplay display = eglDisplayOf(_Display);
	registerWindow(false);
	if (_Context)
	{
		// The names below are this context's: deleted in it, whichever another driver made current.
		const EGLContext previous = eglGetCurrentContext();
		const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW), previousRead = eglGetCurrentSurface(EGL_READ);
		makeCurrent();
		closeXWindow();
		// Has to run while _RenderTarget and _Textures are still filled, since it may make the
		// mipmaps of the target and looks its name up there.
		endRenderTarget();
		_RenderTarget = nullptr;
		deleteFrameBuffer();
		for (auto& [handle, gl] : _Textures)
			glDeleteTextures(1, &gl.Name);
		_Textures.clear();
		for (auto* buffers : {&_VertexBuffers, &_IndexBuffers})
		{
			for (auto& [serial, gl] : *buffers)
				glDeleteBuffers(1, &gl.Name);
			buffers->clear();
		}
		// Queries outlive the context in the books; their GL names go with it.
		for (COcclusionQueryBase* query : _Queries)
			if (auto* gl = dynamic_cast<COcclusionQueryGL*>(query))
				gl->forget();
		for (auto& [key, program] : _Programs)
			if (program.Name)
				glDeleteProgram(program.Name);
		_Programs.clear();
		if (_General.Name)
			glDeleteProgram(_General.Name);
		_General.Name = 0;
		_GeneralFailed = false;
		_CurrentProgram = 0;
		if (_Vao)
			glDeleteVertexArrays(1, &_Vao);
		if (_QuadIndices)
			glDeleteBuffers(1, &_QuadIndices);
		if (_CopyFbo)
			glDeleteFramebuffers(1, &_CopyFbo);
		if (_FrameFence)
			glDeleteSync(static_cast<GLsync>(_FrameFence));
		_FrameFence = nullptr;
		_Vao = _QuadIndices = _QuadCapacity = _CopyFbo = 0;
		// Another driver's context becomes current again on this thread. If it was this one, or
		// none, nothing stays bound: EGL puts off destroying a context for as long as it is
		// current.
		if (previous != EGL_NO_CONTEXT && previous != static_cast<EGLContext>(_Context))
			eglMakeCurrent(display, previousDraw, previousRead, previous);
		else
			eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		eglDestroyContext(display, static_cast<EGLContext>(_Context));
		_Context = nullptr;
	}
	{
		const std::lock_guard<std::mutex> lock(DisplayUsersMutex);
		// Runs once for each count made in init, because _Display is cleared right after and a
		// second call returns at the top.
		if (--DisplayUsers == 0)
		{
			eglTerminate(display);
			// Releasing the thread would also let go of its current context, so it is done only
			// when there is none.
			if (eglGetCurrentContext() == EGL_NO_CONTEXT)
				eglReleaseThread();
		}
	}
	_Display = nullptr;
	_Renderer.clear();
	_S3TC = false;
}

// The hook is cleared first because it calls back into this object and the window is about to go.
// The base releases its own records while the context still stands, and the context is destroyed
// last.
bool CDriverGL::release()
{
	_Emitter.BeforeEmit = nullptr;
	detachWindow();
	_Window = 0;
	if (_Context)
		endRenderTarget();
	_RenderTarget = nullptr;
	bool ok = CDriverBase::release();
	destroyContext();
	return ok;
}

// Binds the context even if it is current already, and passes the call on to the base; the drawing
// methods use makeCurrent, which compares first.
bool CDriverGL::activate()
{
	if (!_Context)
	{
		vxwarning("OpenGL driver: activate before init");
		return false;
	}
	if (!eglMakeCurrent(eglDisplayOf(_Display), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(_Context)))
		return false;
	return CDriverBase::activate();
}

// GL calls go to whichever context is current on the thread, and another driver may have put its
// own there, so methods that use GL call this before they do. False means there is no context or
// EGL refused the switch.
bool CDriverGL::makeCurrent()
{
	if (!_Context)
		return false;
	if (eglGetCurrentContext() == static_cast<EGLContext>(_Context))
		return true;
	return eglMakeCurrent(eglDisplayOf(_Display), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(_Context)) ==
	       EGL_TRUE;
}

// The zero left in _Fbo is what draws, clears and reads test to find that there is no frame.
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

// Replaces the frame with one of the given size. The old one is deleted before the size is
// checked, so after a failure there is no frame at all and draws are refused until setDisplay or
// setMode succeeds.
bool CDriverGL::makeFrameBuffer(uint32 width, uint32 height)
{
	makeCurrent();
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
	// New renderbuffers have undefined content, so the frame starts out cleared: transparent
	// black, the farthest depth and stencil 0.
	glViewport(0, 0, GLsizei(width), GLsizei(height));
	glClearColor(0, 0, 0, 0);
	glClearDepth(1);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	return true;
}

// The previous window is let go first. The GL frame is made before the base is told of the
// display, so a size GL refuses does not get into the base's books.
bool CDriverGL::setDisplay(vxWindow wnd, const CDisplayMode& mode, bool show, bool resizeable)
{
	if (!_Context)
	{
		vxwarning("OpenGL driver: setDisplay before init");
		return false;
	}
	detachWindow();
	_Window = 0;
	// The frame gets its size from this copy after attachWindow has had it, not from the caller's
	// mode.
	CDisplayMode sized = mode;
	if (!attachWindow(wnd, sized, show))
		return false;
	if (!makeFrameBuffer(sized.Width, sized.Height))
	{
		detachWindow();
		return false;
	}
	bool ok = CDriverBase::setDisplay(wnd, sized, show, resizeable);
	dropFrameCopy();
	if (wnd)
	{
		registerWindow(true);
		// Without an X server the frame stays off-screen, the window's size.
		if (!sized.OffScreen)
			openXWindow(sized.Width, sized.Height, IsWindowVisible(reinterpret_cast<HWND>(wnd)));
		// The window is pumped each time events are emitted, before the queue is handed over. The
		// hook holds this, which is why release clears it.
		_Emitter.BeforeEmit = [this] { pumpWindow(); };
	}
	return ok;
}

// The frame is made anew, so its picture is lost. If that fails, the base is not told and keeps
// the old mode, though the old frame is gone.
bool CDriverGL::setMode(const CDisplayMode& mode)
{
	if (!_Context || !makeFrameBuffer(mode.Width, mode.Height))
		return false;
	bool ok = CDriverBase::setMode(mode);
	dropFrameCopy();
	return ok;
}

// Called after the base's setDisplay and setMode. Swapping with a temporary gives the memory back,
// whereas clear would keep it as capacity.
void CDriverGL::dropFrameCopy()
{
	// The frame is GL's: the books keep no copy of it to clear.
	std::vector<uint8>().swap(_Frame);
	std::vector<float>().swap(_Depth);
}

// Tells whether GL recorded an error since the last check and empties its error state, so that the
// next check speaks only of the calls made after this one. A slot is warned of once per frame:
// _ErrorSlots lists the names already logged, each closed by a semicolon, and starts anew when the
// frame count changes.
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
	makeCurrent();
	// The base is told of the clear even when there is no frame; the result is then false.
	CDriverBase::clearRGBABuffer(col);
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
	makeCurrent();
	CDriverBase::clearZBuffer(zval);
	if (!_Fbo)
		return false;
	// glClear obeys the depth mask, and a material without Z write leaves it off, in which case
	// the clear would do nothing. applyState sets the mask again at the next draw.
	glDepthMask(GL_TRUE);
	glClearDepth(zval);
	glClear(GL_DEPTH_BUFFER_BIT);
	return !glFailed("clearZBuffer");
}

bool CDriverGL::clearStencilBuffer(float stencilval)
{
	makeCurrent();
	CDriverBase::clearStencilBuffer(stencilval);
	if (!_Fbo)
		return false;
	// The stencil clear is masked in the same way, so all bits are opened first. The value is cut
	// to an integer: 1.9 clears to 1.
	glStencilMask(~0u);
	glClearStencil(GLint(stencilval));
	glClear(GL_STENCIL_BUFFER_BIT);
	return !glFailed("clearStencilBuffer");
}

void CDriverGL::setColorMask(bool red, bool green, bool blue, bool alpha)
{
	CDriverBase::setColorMask(red, green, blue, alpha);
	// applyState does not touch this mask, so it holds for draws and colour clears alike until the
	// next call.
	if (makeCurrent())
		glColorMask(red, green, blue, alpha);
}

// Reads a rectangle already cut to the frame, with Y counted from the top. GL counts from the
// bottom: in a frame 600 high, Y 10 and Height 20 start at GL row 570. The rows arrive bottom
// first and are turned over on the way to dest, which must hold Width * Height * 4 bytes.
void CDriverGL::readRect(const CIntRect& rect, uint8* dest)
{
	makeCurrent();
	std::vector<uint8> rows(size_t(rect.Width) * rect.Height * 4);
	// Reads come from the frame, whatever target draws go to.
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _Fbo);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(rect.X, GLint(_Mode.Height) - rect.Y - rect.Height, rect.Width, rect.Height, GL_RGBA, GL_UNSIGNED_BYTE,
	             rows.data());
	// copyFrameBufferToTexture reads from whatever is bound here, so the binding goes back to
	// where draws go.
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _TargetFbo ? _TargetFbo : _Fbo);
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

// The caller gets back the rectangle as cut to the frame. If nothing of it is left, or there is no
// frame, the bitmap is sized but no pixels are read into it.
void CDriverGL::getBufferPart(CBitmap& bitmap, CIntRect& rect)
{
	rect = clipToFrame(rect, _Mode.Width, _Mode.Height);
	bitmap.resize(rect.Width, rect.Height, CBitmap::RGBA);
	if (_Fbo && rect.Width > 0 && rect.Height > 0)
	{
		readRect(rect, bitmap.getPixels(0).getPtr());
		glFailed("getBufferPart");
	}
}

void CDriverGL::readDepthBufferRect(std::vector<float>& depths, CIntRect& rect)
{
	rect = clipToFrame(rect, _Mode.Width, _Mode.Height);
	// Filled with the clear depth first, so that without a frame the caller still gets one value
	// for each pixel of the cut rectangle; an empty rectangle gives an empty list.
	depths.assign(size_t(std::max(rect.Width, 0)) * std::max(rect.Height, 0), _ClearDepth);
	if (!_Fbo || rect.Width <= 0 || rect.Height <= 0)
		return;
	makeCurrent();
	std::vector<float> rows(size_t(rect.Width) * rect.Height);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _Fbo);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	// The start row is worked out as in readRect, and the loop below turns the rows over in the
	// same way.
	glReadPixels(rect.X, GLint(_Mode.Height) - rect.Y - rect.Height, rect.Width, rect.Height, GL_DEPTH_COMPONENT,
	             GL_FLOAT, rows.data());
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _TargetFbo ? _TargetFbo : _Fbo);
	for (sint32 y = 0; y < rect.Height; ++y)
		std::copy_n(rows.data() + size_t(rect.Height - 1 - y) * rect.Width, rect.Width,
		            depths.data() + size_t(y) * rect.Width);
	glFailed("readDepthBufferRect");
}

// Puts a whole picture over the frame. GL cannot upload straight into a renderbuffer, so the
// pixels go into a temporary texture and are blitted from there. The bitmap must be RGBA, of the
// mode's size and complete, since GL reads that many bytes from its pointer.
bool CDriverGL::fillBuffer(CBitmap& bitmap)
{
	note("fillBuffer");
	if (!_Fbo || bitmap.getPixelFormat() != CBitmap::RGBA || bitmap.getWidth() != _Mode.Width ||
	    bitmap.getHeight() != _Mode.Height || bitmap.getPixels(0).size() < size_t(_Mode.Width) * _Mode.Height * 4)
		return false;
	makeCurrent();
	const GLsizei w = GLsizei(_Mode.Width), h = GLsizei(_Mode.Height);
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.getPixels(0).getPtr());
	if (!_CopyFbo)
		glGenFramebuffers(1, &_CopyFbo);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, _CopyFbo);
	glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _Fbo);
	// A blit is cut by the scissor, so one left on by the last draw would clip the picture.
	glDisable(GL_SCISSOR_TEST);
	// The bitmap's rows run from the top: turned over into GL's.
	glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
	// _CopyFbo is kept for later copies, so the temporary texture is taken off it before being
	// deleted.
	glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, _TargetFbo ? _TargetFbo : _Fbo);
	glDeleteTextures(1, &tex);
	return !glFailed("fillBuffer");
}

void CDriverGL::getZBuffer(std::vector<float>& zbuffer)
{
	CIntRect all(0, 0, _Mode.Width, _Mode.Height);
	readDepthBufferRect(zbuffer, all);
}

// Ends the frame: presents it, keeps the caller from running more than a frame ahead of the
// renderer, and sweeps out GL objects whose engine records are gone.
bool CDriverGL::swapBuffers()
{
	CDriverBase::swapBuffers();
	// The call log holds the frame under way, not the whole life of the driver.
	_CallLog.clear();
	if (!makeCurrent())
		return false;
	waitForDisplayRefresh();
	bool presented = presentWindow();
	// One frame in flight at most, as a swap chain keeps it: off-screen, a renderer that queues
	// frames (Mesa's software one) would otherwise hold more and more of them.
	if (_FrameFence)
	{
		// Waits for the end of the previous frame, for one second at most (the time is in
		// nanoseconds), so a stalled renderer does not block the caller for good. The flush bit
		// makes sure that the fence itself gets executed.
		glClientWaitSync(static_cast<GLsync>(_FrameFence), GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
		glDeleteSync(static_cast<GLsync>(_FrameFence));
	}
	// Marks the end of this frame's commands for the next swap to wait on; the flush sends them on
	// their way.
	_FrameFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	glFlush();
	collectTextures();
	collectBuffers();
	// The GL check stands first, so the error state is emptied even when presenting failed.
	return !glFailed("swapBuffers") && presented;
}

// Gathers the handles that shares still refer to; a GL texture outside that set has lost its
// engine texture and is deleted. erase returns the following entry, so the walk goes on without
// touching the removed one.
void CDriverGL::collectTextures()
{
	std::set<uint32> live;
	for (CTextureDrvShare* share : _TexDrvShares)
		if (auto* record = dynamic_cast<CTextureDrvInfosBase*>(share->DrvTexture.getPtr()))
			live.insert(record->Handle);
	for (auto it = _Textures.begin(); it != _Textures.end();)
		if (!live.count(it->first))
		{
			glDeleteTextures(1, &it->second.Name);
			it = _Textures.erase(it);
		}
		else
			++it;
}

void CDriverGL::collectBuffers()
{
	auto sweep = [](const std::set<uint32>& live, std::map<uint32, CGLBuffer>& buffers)
	{
		for (auto it = buffers.begin(); it != buffers.end();)
			if (!live.count(it->first))
			{
				glDeleteBuffers(1, &it->second.Name);
				it = buffers.erase(it);
			}
			else
				++it;
	};
	std::set<uint32> live;
	for (IVBDrvInfos* info : _VBDrvInfos)
		live.insert(static_cast<CVBDrvInfosBase*>(info)->Serial);
	sweep(live, _VertexBuffers);
	// Emptied between the two sweeps, or the serial of a vertex buffer could keep alive an index
	// buffer with the same number.
	live.clear();
	for (IIBDrvInfos* info : _IBDrvInfos)
		live.insert(static_cast<CIBDrvInfosBase*>(info)->Serial);
	sweep(live, _IndexBuffers);
}

// ---------------------------------------------------------------------------------------------
// Textures

namespace
{
// The GL compressed format of a DXTC bitmap, 0 for the other formats.
GLenum compressedFormatOf(CBitmap::TPixelFormat format)
{
	// The two DXTC1 kinds have the same blocks but different GL formats, as only one of them lets
	// texels be transparent.
	switch (format)
	{
		case CBitmap::DXTC1:
			return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
		case CBitmap::DXTC1Alpha:
			return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
		case CBitmap::DXTC3:
			return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
		case CBitmap::DXTC5:
			return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
		default:
			return 0;
	}
}

// DXTC stores blocks of 4x4 pixels, 8 bytes each for DXT1 and 16 for the others, and a part of a
// block counts as a whole one: 5x3 pixels of DXT1 take 2 x 1 blocks, 16 bytes. A side of 0 counts
// as 1.
size_t compressedBytes(GLenum format, uint32 width, uint32 height)
{
	size_t block = format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
	return size_t((std::max(width, 1u) + 3) / 4) * ((std::max(height, 1u) + 3) / 4) * block;
}

// A card format the texture asks for that is not compressed.
bool asksUncompressed(ITexture::TUploadFormat format)
{
	// True keeps uploadLevel from sending a DXTC picture's blocks unchanged; Auto and the DXTC
	// requests leave that open.
	return format != ITexture::Auto && format != ITexture::DXTC1 && format != ITexture::DXTC1Alpha &&
	       format != ITexture::DXTC3 && format != ITexture::DXTC5;
}
} // namespace

// Gives 0 when the texture has no driver record or nothing was sent to GL for it; compressed, if
// asked for, is then false.
uint32 CDriverGL::getGLTexture(const ITexture& tex, bool* compressed) const
{
	CTextureDrvInfosBase* record = recordOf(tex);
	auto it = record ? _Textures.find(record->Handle) : _Textures.end();
	if (compressed)
		*compressed = it != _Textures.end() && it->second.Compressed;
	return it == _Textures.end() ? 0 : it->second.Name;
}

void CDriverGL::textureUploaded(CTextureDrvInfosBase& record, ITexture& tex, const CIntRect& rect, uint32 level,
                                uint32 face)
{
	if (!makeCurrent())
		return;
	// A level the bitmap lacks is made by GL from level 0.
	if (level > 0 && level >= faceTexture(tex, face).getMipMapCount())
		return;
	CGLTexture& gl = _Textures[record.Handle];
	GLenum target = tex.isTextureCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
	// GL fixes the target of a name when it is first bound, so a texture that turned from flat to
	// cube, or back, needs a new name and fresh flags.
	if (gl.Name && gl.Target != target)
	{
		glDeleteTextures(1, &gl.Name);
		gl = CGLTexture();
	}
	if (!gl.Name)
	{
		glGenTextures(1, &gl.Name);
		gl.Target = target;
	}
	uploadLevel(gl, tex, faceTexture(tex, face), rect, level, face);
	glFailed("setupTexture");
}

// A level with pixels goes one of three ways: DXTC blocks as they are, offsets as pairs of signed
// bytes, the rest as RGBA. gl.Compressed and gl.Signed note what GL now holds, which decides
// whether a later rectangle can be written into it or the whole level has to be sent.
void CDriverGL::uploadLevel(CGLTexture& gl, ITexture& tex, ITexture& image, const CIntRect& rect, uint32 level,
                            uint32 face)
{
	glBindTexture(gl.Target, gl.Name);
	// The six face targets are consecutive values in GL, so face 2 gives the positive Y one.
	GLenum imageTarget = gl.Target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : gl.Target;
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	uint32 mipMaps = image.getMipMapCount();
	// A render target, or an image without pixels: GL storage of the level's size, undefined content.
	uint32 width = std::max(image.getWidth() >> level, 1u), height = std::max(image.getHeight() >> level, 1u);
	bool hasPixels = level < mipMaps && image.getPixels(level).size() > 0;
	// GL makes the mipmaps if the texture wants them and its picture brings no more than the first
	// level.
	bool generated = mipMaps <= 1 && tex.mipMapOn();
	if (!hasPixels)
	{
		if (level == 0 || level < mipMaps)
			glTexImage2D(imageTarget, GLint(level), GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
			             GL_UNSIGNED_BYTE, nullptr);
		// Only level 0 may be sampled, since a level missing below the limit would make the
		// texture incomplete. endRenderTarget raises the limit once there is something to make
		// mipmaps from.
		glTexParameteri(gl.Target, GL_TEXTURE_MAX_LEVEL, 0);
		return;
	}
	width = image.getWidth(level);
	height = image.getHeight(level);
	bool whole = rect.X == 0 && rect.Y == 0 && uint32(rect.Width) == width && uint32(rect.Height) == height;
	// A texture of several levels (the bitmap's or those GL makes) declares its second first:
	// given the first level alone, GL keeps it by itself, then copies it into a chain of them all,
	// holding both at once.
	const GLsizei halfWidth = GLsizei(std::max(width >> 1, 1u)), halfHeight = GLsizei(std::max(height >> 1, 1u));
	// A 1x1 picture has no second level to declare. The argument says whether GL can make levels
	// in the format at hand; the compressed branch passes false, so there only the bitmap's own
	// levels count.
	const auto chained = [&](bool makesLevels)
	{ return level == 0 && (width > 1 || height > 1) && (mipMaps > 1 || (generated && makesLevels)); };

	// DXTC goes as it is when GL takes it (GL makes no mipmaps of it: the file's levels are all).
	GLenum compressed =
	    _S3TC && !asksUncompressed(tex.getUploadFormat()) ? compressedFormatOf(image.getPixelFormat()) : 0;
	// GL reads the full size of the level from the pointer whatever the array holds, so a level
	// that is too short must not go as DXTC.
	if (compressed && image.getPixels(level).size() < compressedBytes(compressed, width, height))
	{
		vxwarning("OpenGL driver: level %u of a DXTC texture holds %u bytes, fewer than its %ux%u pixels need", level,
		          uint32(image.getPixels(level).size()), width, height);
		compressed = 0;
	}
	if (compressed)
	{
		// A rectangle of a compressed level sends the whole level again.
		if (chained(false))
			glCompressedTexImage2D(imageTarget, 1, compressed, halfWidth, halfHeight, 0,
			                       GLsizei(compressedBytes(compressed, uint32(halfWidth), uint32(halfHeight))),
			                       nullptr);
		glCompressedTexImage2D(imageTarget, GLint(level), compressed, GLsizei(width), GLsizei(height), 0,
		                       GLsizei(compressedBytes(compressed, width, height)), image.getPixels(level).getPtr());
		gl.Compressed = true;
		gl.Signed = false;
	}
	else if (image.getPixelFormat() == CBitmap::DsDt || tex.getUploadFormat() == ITexture::DsDt)
	{
		// Offsets: two signed bytes a texel, kept as they are (a DsDt picture) or taken from the
		// red and green of a picture that stores them biased by 128.
		const bool raw = image.getPixelFormat() == CBitmap::DsDt;
		// A DsDt picture has just the two offset bytes; an RGBA one has four, of which the last
		// two are skipped.
		const size_t texelBytes = raw ? 2 : 4;
		if (!raw && image.getPixelFormat() != CBitmap::RGBA)
		{
			vxwarning("OpenGL driver: offsets of pixel format %u cannot be read", uint32(image.getPixelFormat()));
			return;
		}
		if (image.getPixels(level).size() < size_t(width) * height * texelBytes)
		{
			vxwarning("OpenGL driver: level %u of an offset texture holds fewer bytes than its %ux%u texels need",
			          level, width, height);
			return;
		}
		const uint8* pixels = image.getPixels(level).getPtr();
		std::vector<sint8> offsets(size_t(width) * height * 2);
		// Biased bytes are shifted to signed ones: 128 becomes 0, 0 becomes -128 and 255 becomes
		// 127.
		for (size_t i = 0; i < size_t(width) * height; ++i)
			for (size_t k = 0; k < 2; ++k)
				offsets[i * 2 + k] = raw ? sint8(pixels[i * 2 + k]) : sint8(sint32(pixels[i * 4 + k]) - 128);
		// A rectangle can be written in place only if the texture already holds signed pairs.
		// Otherwise the whole level is sent, which also gives it the right format.
		if (whole || gl.Compressed || !gl.Signed)
		{
			if (chained(true))
				glTexImage2D(imageTarget, 1, GL_RG8_SNORM, halfWidth, halfHeight, 0, GL_RG, GL_BYTE, nullptr);
			glTexImage2D(imageTarget, GLint(level), GL_RG8_SNORM, GLsizei(width), GLsizei(height), 0, GL_RG, GL_BYTE,
			             offsets.data());
		}
		else
		{
			// The source rows are as wide as the level, not as the rectangle, so GL has to be told
			// to skip the remainder of each. The first texel lies (Y * width + X) * 2 bytes in: X
			// 8 and Y 2 at a width of 64 give 272.
			glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(width));
			glTexSubImage2D(imageTarget, GLint(level), rect.X, rect.Y, rect.Width, rect.Height, GL_RG, GL_BYTE,
			                offsets.data() + (size_t(rect.Y) * width + rect.X) * 2);
			// The row length is lasting GL state; left set, it would make the next upload read its
			// rows at the wrong distance.
			glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
		}
		gl.Compressed = false;
		gl.Signed = true;
	}
	else
	{
		gl.Signed = false;
		// Only the level sent of a picture of another format is copied, to be converted.
		const CBitmap* source = &image;
		// The level to read within source: the picture's own level, or 0 once that level alone has
		// been copied out and converted.
		uint32 at = level;
		CBitmap converted;
		if (image.getPixelFormat() != CBitmap::RGBA)
		{
			const CObjectVector<uint8, false>& from = image.getPixels(level);
			converted.resize(sint32(width), sint32(height), image.getPixelFormat());
			// Resized to the bytes the level really has, so the copy after it fits even if that
			// differs from what the sides call for.
			converted.getPixels(0).resize(from.size());
			std::copy_n(from.getPtr(), from.size(), converted.getPixels(0).getPtr());
			if (!converted.convertToType(CBitmap::RGBA))
			{
				vxwarning("OpenGL driver: a texture of pixel format %u cannot be read", uint32(image.getPixelFormat()));
				return;
			}
			source = &converted;
			at = 0;
		}
		const CBitmap& rgba = *source;
		// Checked after the conversion, on the very bytes GL will read: a 64x64 level needs 16384.
		if (rgba.getPixels(at).size() < size_t(width) * height * 4)
		{
			vxwarning("OpenGL driver: level %u of a texture holds fewer bytes than its %ux%u pixels need", level, width,
			          height);
			return;
		}
		const uint8* pixels = rgba.getPixels(at).getPtr();
		// A rectangle of a level GL does not hold yet is sent as the whole level.
		if (whole || gl.Compressed)
		{
			if (chained(true))
				glTexImage2D(imageTarget, 1, GL_RGBA8, halfWidth, halfHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
			glTexImage2D(imageTarget, GLint(level), GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
			             GL_UNSIGNED_BYTE, pixels);
		}
		else
		{
			// Works as for the offsets, with four bytes a pixel: X 8 and Y 2 at a width of 64
			// start 544 bytes in.
			glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(width));
			glTexSubImage2D(imageTarget, GLint(level), rect.X, rect.Y, rect.Width, rect.Height, GL_RGBA,
			                GL_UNSIGNED_BYTE, pixels + (size_t(rect.Y) * width + rect.X) * 4);
			glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
		}
		gl.Compressed = false;
	}
	// GL makes the levels the bitmap lacks from level 0, once the last face is in.
	bool lastFace = gl.Target != GL_TEXTURE_CUBE_MAP || face == CTextureCube::NumFaces - 1;
	generated = generated && !gl.Compressed;
	// GL makes the mipmaps of a cube map for all six faces together and needs them alike in size
	// and format, so it has to wait for the last.
	if (level == 0 && generated && lastFace)
		glGenerateMipmap(gl.Target);
	// The last level GL may sample: 0 without mipmaps, GL's own default of 1000 when it made the
	// chain down to 1x1, else one less than the bitmap's count, so 5 levels give 4.
	GLint maxLevel = !tex.mipMapOn() ? 0 : generated ? 1000 : GLint(std::max(mipMaps, 1u)) - 1;
	glTexParameteri(gl.Target, GL_TEXTURE_MAX_LEVEL, maxLevel);
}

// Returns the target it bound, or 0 when there is no texture or GL holds nothing for it. Wrapping
// and filters belong to the GL texture and are set at each bind, so a change made on the engine's
// texture takes effect with the next draw.
uint32 CDriverGL::bindTexture(ITexture* tex, uint32 unit, uint32 cubeUnit)
{
	CTextureDrvInfosBase* record = tex ? recordOf(*tex) : nullptr;
	auto it = record ? _Textures.find(record->Handle) : _Textures.end();
	if (it == _Textures.end())
		return 0;
	GLenum target = it->second.Target;
	glActiveTexture(GL_TEXTURE0 + (target == GL_TEXTURE_CUBE_MAP ? cubeUnit : unit));
	glBindTexture(target, it->second.Name);
	// Cube maps are clamped whatever the texture asks, because repeating would blend in the
	// opposite edge of a face along the seams.
	GLint wrapS = tex->getWrapS() == ITexture::Clamp || target == GL_TEXTURE_CUBE_MAP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
	GLint wrapT = tex->getWrapT() == ITexture::Clamp || target == GL_TEXTURE_CUBE_MAP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
	glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapS);
	glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapT);
	glTexParameteri(target, GL_TEXTURE_MAG_FILTER, tex->getMagFilter() == ITexture::Nearest ? GL_NEAREST : GL_LINEAR);
	// Indexed by the texture's minification filter: nearest without mipmaps, with the nearest and
	// between two, then linear in the same three. A value past the table gives plain GL_LINEAR.
	static const GLint MinFilters[] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
	                                   GL_LINEAR,  GL_LINEAR_MIPMAP_NEAREST,  GL_LINEAR_MIPMAP_LINEAR};
	uint32 minFilter = uint32(tex->getMinFilter());
	glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter < 6 ? MinFilters[minFilter] : GL_LINEAR);
	return target;
}

// Binds a material's textures and notes in bound what makeKey and setUniforms need to know of
// them. The stages have to be filled from 0 without a gap: the first one that cannot be bound ends
// the row, and textures on later stages are left out.
void CDriverGL::bindTextures(const CMaterial& mat, CBoundTextures& bound)
{
	bound = CBoundTextures();
	for (uint8 s = 0; s < Caps.NumTextureStages && s < 4; ++s)
	{
		uint32 target = bindTexture(mat.getTexture(s), s, 4 + s);
		if (!target)
			break;
		// Bit s stands for stage s, so a cube map on stage 2 sets the value 4.
		if (target == GL_TEXTURE_CUBE_MAP)
			bound.CubeStages |= uint8(1 << s);
		CTextureDrvInfosBase* record = recordOf(*mat.getTexture(s));
		auto it = record ? _Textures.find(record->Handle) : _Textures.end();
		if (it != _Textures.end() && it->second.Signed)
			bound.SignedStages |= uint8(1 << s);
		++bound.Stages;
	}
	if (mat.getShader() == CMaterial::LightMap)
		for (const CMaterial::CLightMap& lm : mat.getLightMaps())
		{
			if (bound.LightMaps == MaxLightMaps)
			{
				if (!_LightMapWarned)
					vxwarning("OpenGL driver: a material of %u lightmaps is drawn with the first %u",
					          mat.getNumLightMaps(), MaxLightMaps);
				_LightMapWarned = true;
				break;
			}
			// A lightmap GL has no texture for takes no slot, so units, factors and count stay
			// packed. Both unit arguments are the same, as lightmaps have no separate place for
			// cube maps.
			if (!bindTexture(lm.Texture.getPtr(), 8 + bound.LightMaps, 8 + bound.LightMaps))
				continue;
			// The lightmap's light: its factor on its diffuse colour; its ambient colour lights everywhere.
			float f[4], d[4], a[4];
			colorOf(lm.Factor, f);
			colorOf(lm.DiffuseColor, d);
			colorOf(lm.AmbientColor, a);
			for (int c = 0; c < 3; ++c)
			{
				// Each lightmap has its own factor, four floats apart, while the ambient colours
				// are summed for the surface: 0.1 and 0.2 give 0.3. A factor of 255 leaves the
				// diffuse colour as it is.
				bound.LightMapFactors[bound.LightMaps * 4 + c] = f[c] * d[c];
				bound.LightMapAmbient[c] += a[c];
			}
			++bound.LightMaps;
		}
	// Uploads and copies bind textures without choosing a unit, so unit 0 is left active for them.
	glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------------------------
// Materials and draws

bool CDriverGL::setupMaterial(CMaterial& mat)
{
	bool ok = CDriverBase::setupMaterial(mat);
	// A copy, so the caller may change or drop its material before the next draw. renderDraw falls
	// back on it when a draw brings no material of its own.
	_Material = mat;
	_HasGLMaterial = true;
	return ok;
}

// _DrawMaterial is set only around the base's call, and renderDraw prefers it to the copy kept by
// setupMaterial. It is reset afterwards, so no pointer to the caller's material outlives the call.
// The four render methods below work alike.
bool CDriverGL::renderLines(CMaterial& mat, uint32 firstIndex, uint32 nlines)
{
	_DrawMaterial = &mat;
	bool ok = CDriverBase::renderLines(mat, firstIndex, nlines);
	_DrawMaterial = nullptr;
	return ok;
}

bool CDriverGL::renderTriangles(CMaterial& mat, uint32 firstIndex, uint32 ntris)
{
	_DrawMaterial = &mat;
	bool ok = CDriverBase::renderTriangles(mat, firstIndex, ntris);
	_DrawMaterial = nullptr;
	return ok;
}

bool CDriverGL::renderRawPoints(CMaterial& mat, uint32 startVertex, uint32 numPoints)
{
	_DrawMaterial = &mat;
	bool ok = CDriverBase::renderRawPoints(mat, startVertex, numPoints);
	_DrawMaterial = nullptr;
	return ok;
}

bool CDriverGL::renderRawTriangles(CMaterial& mat, uint32 startVertex, uint32 numTri)
{
	_DrawMaterial = &mat;
	bool ok = CDriverBase::renderRawTriangles(mat, startVertex, numTri);
	_DrawMaterial = nullptr;
	return ok;
}

bool CDriverGL::renderRawQuads(CMaterial& mat, uint32 startVertex, uint32 numQuads)
{
	_DrawMaterial = &mat;
	bool ok = CDriverBase::renderRawQuads(mat, startVertex, numQuads);
	_DrawMaterial = nullptr;
	return ok;
}

// Sets blending, depth, culling, viewport and scissor anew at each draw, so what clears, blits or
// an earlier material left in them does not carry over.
void CDriverGL::applyState(const CMaterial& mat)
{
	if (mat.getBlend())
	{
		glEnable(GL_BLEND);
		glBlendFunc(blendOf(mat.getSrcBlend()), blendOf(mat.getDstBlend()));
	}
	else
		glDisable(GL_BLEND);
	// The test stays on even for a material that ignores depth, whose function is then GL_ALWAYS,
	// because GL writes no depth while the test is disabled.
	glEnable(GL_DEPTH_TEST);
	glDepthFunc(zFuncOf(mat.getZFunc()));
	glDepthMask(mat.getZWrite() ? GL_TRUE : GL_FALSE);
	glDepthRange(_DepthNear, _DepthFar);
	if (mat.getZBias() != 0)
	{
		glEnable(GL_POLYGON_OFFSET_FILL);
		// With a slope factor of 0 the bias is a plain number of smallest depth steps, the same
		// for flat and steep faces.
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
	// A render target is drawn upside down (its rows from the top): the winding turns with it, and
	// once more when the cull mode is turned (faces drawn through a mirror).
	const bool turned = bool(_RenderTarget) != (getCullMode() != 0);
	// The two turns cancel out: a render target drawn with the cull mode turned is back to
	// counter-clockwise front faces.
	glFrontFace(turned ? GL_CW : GL_CCW);
	static const GLenum Modes[] = {GL_FILL, GL_LINE, GL_POINT};
	// A polygon mode past the table is drawn filled.
	glPolygonMode(GL_FRONT_AND_BACK, Modes[uint32(getPolygonMode()) < 3 ? getPolygonMode() : 0]);
	float w = float(targetWidth()), h = float(targetHeight());
	sint32 x0 = _RenderTarget ? sint32(_TargetX) : 0, y0 = _RenderTarget ? sint32(_TargetY) : 0;
	// Viewport and scissor count from the bottom of the view; a target's rows count from its top.
	auto place = [&](float x, float y, float width, float height, GLint out[4])
	{
		out[0] = x0 + GLint(x * w);
		out[2] = GLsizei(width * w);
		out[3] = GLsizei(height * h);
		// Take a view 256 high, y 0 and height 0.25, which is 64 rows: in the frame the box starts
		// at row 0, in a target at 256 - 0 - 64 = 192 past its corner. The height has to be worked
		// out before this line.
		out[1] = _RenderTarget ? y0 + GLint(h) - GLint(y * h) - out[3] : GLint(y * h);
	};
	GLint vp[4];
	place(_Viewport.getX(), _Viewport.getY(), _Viewport.getWidth(), _Viewport.getHeight(), vp);
	glViewport(vp[0], vp[1], vp[2], vp[3]);
	bool fullScissor = _Scissor.X <= 0 && _Scissor.Y <= 0 && _Scissor.Width >= 1 && _Scissor.Height >= 1;
	// A target may be a rectangle inside its level, and nothing may be drawn beside it, so the
	// scissor stays on there even when it covers the whole view.
	if (fullScissor && !_RenderTarget)
		glDisable(GL_SCISSOR_TEST);
	else
	{
		GLint sc[4];
		place(_Scissor.X, _Scissor.Y, _Scissor.Width, _Scissor.Height, sc);
		glEnable(GL_SCISSOR_TEST);
		glScissor(sc[0], sc[1], sc[2], sc[3]);
	}
}

namespace
{
// A stage's coordinates: -1 the vertex's, else the generated mode. The driver's stage mode
// (1 reflection, 2 object space, 3 view space) holds over the material's generation; the specular
// shader reflects on stage 1.
int texGenOf(const CMaterial& mat, uint32 stage, uint32 driverMode)
{
	// The driver's modes are one higher than the values returned here, to leave 0 for none: mode 1
	// returns 0, reflection.
	if (driverMode)
		return int(driverMode) - 1;
	if (mat.getTexCoordGen(stage))
		return int(mat.getTexCoordGenMode(stage));
	if (mat.getShader() == CMaterial::Specular && stage == 1)
		return 0;
	return -1;
}

// The shader a material draws with: the per-pixel ones need a vertex program (for their light
// vectors); the normal combiners stand for the shaders not made here.
uint8 drawnShader(CMaterial::TShader shader, bool program)
{
	switch (shader)
	{
		case CMaterial::UserColor:
		case CMaterial::LightMap:
		case CMaterial::Specular:
		case CMaterial::Cloud:
		case CMaterial::Water:
			return uint8(shader);
		case CMaterial::PerPixelLighting:
		case CMaterial::PerPixelLightingNoSpecular:
			return program ? uint8(shader) : uint8(CMaterial::Normal);
		default:
			return uint8(CMaterial::Normal);
	}
}
} // namespace

void CDriverGL::multiplyMatrices(const float a[16], const float b[16], float out[16])
{
	multiply(a, b, out);
}

void CDriverGL::glMatrices(float modelView[16], float projection[16]) const
{
	// View space looks down +Y with Z up; GL's eye looks down -Z with Y up. A render target's rows
	// run from the top, so its picture is turned upside down.
	static const float Basis[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
	static const float FlipY[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	float frustum[16];
	if (_RenderTarget)
		multiply(FlipY, _FrustumMatrix.get(), frustum);
	else
		std::copy_n(_FrustumMatrix.get(), 16, frustum);
	// Basis acts first: the view-space point (0, 5, 0), five ahead, becomes (0, 0, -5), which is
	// ahead for GL's eye. The turn is put into projection alone, so modelView stays in the
	// engine's axes.
	multiply(frustum, Basis, projection);
	multiply(_ViewMatrix.get(), _ModelMatrix.get(), modelView);
}

// Reduces the state of a draw to what selects a program, so draws that differ only in uniform
// values share one. Fields the chosen shader does not use keep their defaults; filling them in
// would link the same program again under another key.
CGLProgramKey CDriverGL::makeKey(const CMaterial& mat, const CVertexBuffer* vb, const CBoundTextures& bound) const
{
	CGLProgramKey key;
	const CProgramDrvInfosGL* vp = activeProgramRecord();
	key.Shader = drawnShader(mat.getShader(), vp != nullptr);
	key.Stages = bound.Stages;
	key.LightMaps = key.Shader == CMaterial::LightMap ? bound.LightMaps : 0;
	if (key.Shader == CMaterial::Normal)
	{
		// Bump mapping: a stage of operator BumpEnvMap offsets the next one; under addressing modes,
		// mode 0 leaves a stage off and mode 4 offsets it by the previous stage's texel. A stage
		// whose texels are offsets gives them to the next stage and passes the colour on.
		const bool addressing = mat.isTexAddrModeEnabled();
		// Runs upward, because a stage looks at the bit of the one before it: after a stage that
		// is off there is no texel to offset by.
		for (uint32 s = 0; s < bound.Stages; ++s)
		{
			uint8 b = uint8(1 << s);
			if (addressing)
			{
				CMaterial::TTexAddressingMode mode = mat.getTexAddressingMode(uint8(s));
				if (mode == CMaterial::TextureOff)
					key.OffStages |= b;
				else if (mode == CMaterial::OffsetTexture && s > 0 && !(bound.CubeStages & b) &&
				         !(key.OffStages & (b >> 1)))
					key.OffsetStages |= b;
			}
			uint32 opRGB = mat.getTexEnv(s).Env & 0xF;
			// The last stage has no next one to offset, so a bump operator there does not count.
			if (opRGB == CMaterial::BumpEnvMap && s + 1 < bound.Stages)
				key.BumpStages |= b;
		}
		// Needs a second pass, since whether a stage passes its colour on depends on the bit of
		// the next. With offsets on stage 0 and OffsetTexture on stage 1, OffsetStages is 2 and
		// stage 0 gets its bit, 1, in PassStages.
		for (uint32 s = 0; s < bound.Stages; ++s)
		{
			uint8 b = uint8(1 << s), next = uint8(b << 1);
			if ((key.BumpStages & b) || ((key.OffsetStages & next) && (bound.SignedStages & b)))
				key.PassStages |= b;
		}
	}
	if (vp)
	{
		// The serial gives the programs built from each vertex program keys of their own, even
		// where the remaining state is the same.
		key.VertexProgram = vp->Serial;
		uint32 written = vp->Code.OutputsWritten;
		using Code = CGLVertexProgramCode;
		if (written & (1u << Code::COL1))
			key.VPWrites |= CGLProgramKey::VPSecondary;
		if (written & (1u << Code::BFC0))
			key.VPWrites |= CGLProgramKey::VPBackColor;
		if (written & (1u << Code::BFC1))
			key.VPWrites |= CGLProgramKey::VPBackSecondary;
		if (written & (1u << Code::PSIZ))
			key.VPWrites |= CGLProgramKey::VPPointSize;
	}
	const bool perPixel =
	    key.Shader == CMaterial::PerPixelLighting || key.Shader == CMaterial::PerPixelLightingNoSpecular;
	const uint8* routing = vb ? vb->getUVRouting() : nullptr;
	for (uint32 s = 0; s < CGLProgramKey::MaxStages; ++s)
	{
		// What happens to be set on a stage the shader does not read must not make a new key.
		if (!key.usesStage(s))
			continue;
		uint8 b = uint8(1 << s);
		if (vp)
		{
			// The program's four coordinates of each stage; a cube map reads three.
			if (s < bound.Stages && (bound.CubeStages & b) && !perPixel)
				key.CubeStages |= b;
			else
				key.ProjectiveStages |= b;
			if (key.Shader == CMaterial::Normal && s < bound.Stages && !(key.PassStages & b))
				key.Env[s] = glStageEnvKey(mat.getTexEnv(s).Env);
			// With a vertex program the coordinates are its outputs, so generation modes, texture
			// matrices and the buffer's layout have no say.
			continue;
		}
		// The lightmaps read the second coordinates as a flat map's, whatever texture stage 1 holds.
		bool lightMapCoordinates = key.Shader == CMaterial::LightMap && s == 1;
		if (s < bound.Stages && (bound.CubeStages & b) && !lightMapCoordinates)
			key.CubeStages |= b;
		key.TexGen[s] = sint8(texGenOf(mat, s, _StageTexGen[s]));
		if (mat.isUserTexMatEnabled(s))
			key.UserTexMats |= b;
		bool fourComponents = false;
		CVertexBuffer::TValue coords = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + (routing ? routing[s] & 7 : s));
		// Only coordinates read from the buffer can bring a fourth component along; for generated
		// ones the buffer's type does not matter.
		if (key.TexGen[s] < 0 && vb && vb->hasValueEx(coords))
		{
			CVertexBuffer::TType type = vb->getValueType(coords);
			fourComponents = type == CVertexBuffer::Float4 || type == CVertexBuffer::Double4 ||
			                 type == CVertexBuffer::Short4 || type == CVertexBuffer::UChar4;
		}
		// A user matrix may produce a fourth component and four-component coordinates carry one,
		// so both kinds of stage are marked projective.
		if ((key.UserTexMats & b) || fourComponents)
			key.ProjectiveStages |= b;
		// The operators matter only where the combiners run and the stage does not merely pass the
		// colour on.
		if (key.Shader == CMaterial::Normal && s < bound.Stages && !(key.PassStages & b))
			key.Env[s] = glStageEnvKey(mat.getTexEnv(s).Env);
	}
	key.Fog = _FogActive;
	key.AlphaTest = mat.getAlphaTest();
	if (vp)
		// The program lights the vertices and gives their colours.
		return key;
	// The lightmap shader is not lit: its light is in the lightmaps.
	key.Lit = mat.isLighted() && key.Shader != CMaterial::LightMap;
	bool hasColor = vb && vb->hasValueEx(CVertexBuffer::PrimaryColor);
	// The lightmap shader takes no colour from the vertices.
	key.VertexColor = hasColor && key.Shader != CMaterial::LightMap && (!key.Lit || mat.getLightedVertexColor());
	// Enabled lights are packed in index order: with lights 0 and 3 on, their types go to places 0
	// and 1. setUniforms walks them in the same way, and its arrays fit the program only while
	// both loops agree.
	if (key.Lit)
		for (uint32 i = 0; i < getMaxLight() && key.LightCount < CGLProgramKey::MaxLights; ++i)
			if (_LightEnabled[i])
				key.LightTypes[key.LightCount++] = uint8(_Lights[i].Type);
	return key;
}

// The key a draw with this material and the current vertex buffer would get. As a side effect it
// binds the material's textures; without a context it counts none as bound.
CGLProgramKey CDriverGL::programKeyOf(const CMaterial& mat)
{
	CBoundTextures bound;
	if (makeCurrent())
		bindTextures(mat, bound);
	return makeKey(mat, _CurrentVB.get(), bound);
}

// The program has to be in use already, as renderDraw sees to. A location of -1 means that the
// program lacks the uniform; GL would ignore the call, so most of the tests are there to save
// working out a value.
void CDriverGL::setUniforms(const CMaterial& mat, const CGLProgram& program, const CGLProgramKey& key,
                            const CBoundTextures& bound)
{
	const int* loc = program.Locations;
	auto color = [&](TGLUniform u, CRGBA c)
	{
		if (loc[u] < 0)
			return;
		float f[4];
		colorOf(c, f);
		glUniform4fv(loc[u], 1, f);
	};
	auto integer = [&](TGLUniform u, int value)
	{
		if (loc[u] >= 0)
			glUniform1i(loc[u], value);
	};
	if (key.VertexProgram)
	{
		// The program computes its positions; its registers are all it reads of the matrices.
		if (loc[UVPConstants] >= 0)
		{
			float constants[CGLVertexProgramCode::NumConstants * 4];
			getVertexProgramConstants(constants);
			glUniform4fv(loc[UVPConstants], GLsizei(CGLVertexProgramCode::NumConstants), constants);
		}
	}
	else
	{
		float modelView[16], projection[16], viewProj[16];
		glMatrices(modelView, projection);
		// View and projection go as one matrix and the model matrix by itself, so the shader
		// passes through world positions on its way.
		multiply(projection, _ViewMatrix.get(), viewProj);
		glUniformMatrix4fv(loc[UViewProj], 1, GL_FALSE, viewProj);
		glUniformMatrix4fv(loc[UModel], 1, GL_FALSE, _ModelMatrix.get());
	}
	if (loc[UBumpMat] >= 0)
		glUniform4fv(loc[UBumpMat], 4, &_BumpMat[0][0]);
	if (loc[UOffsetMat] >= 0)
		glUniform4fv(loc[UOffsetMat], 4, &_OffsetMat[0][0]);
	if (loc[UPPDiffuse] >= 0)
		glUniform4fv(loc[UPPDiffuse], 1, _PPDiffuse);
	if (loc[UPPSpecular] >= 0)
		glUniform4fv(loc[UPPSpecular], 1, _PPSpecular);
	if (loc[UPPShininess] >= 0)
		glUniform1f(loc[UPPShininess], _PPShininess);
	if (loc[UView] >= 0)
		glUniformMatrix4fv(loc[UView], 1, GL_FALSE, _ViewMatrix.get());
	if (loc[UNormalMatrix] >= 0)
	{
		// Normals go by the inverse transpose, so they stay normal to surfaces under non-uniform scale.
		CMatrix normalMatrix = _ModelMatrix.inverted();
		// If a model is stretched to twice its size along X, the X part of its normals is halved,
		// which keeps them at right angles to the stretched surface.
		normalMatrix.transpose3x3();
		const float* n = normalMatrix.get();
		// The matrix is stored in columns of four, so the fourth element of each column is left
		// out.
		const float normal3[9] = {n[0], n[1], n[2], n[4], n[5], n[6], n[8], n[9], n[10]};
		glUniformMatrix3fv(loc[UNormalMatrix], 1, GL_FALSE, normal3);
	}
	if (loc[UEye] >= 0)
	{
		// The translation of the inverted view matrix is the place of the camera in the world.
		CVector eye = _ViewMatrix.inverted().getPos();
		glUniform3f(loc[UEye], eye.x, eye.y, eye.z);
	}
	integer(UShader, key.Shader);
	integer(ULit, key.Lit);
	integer(UVertexColorLit, mat.getLightedVertexColor());
	integer(UHasColor, _CurrentVB && _CurrentVB->hasValueEx(CVertexBuffer::PrimaryColor));
	color(UMatColor, mat.getColor());
	if (key.Lit)
	{
		color(UEmissive, mat.getEmissive());
		color(UAmbient, mat.getAmbient());
		color(UDiffuse, mat.getDiffuse());
		color(USpecular, mat.getSpecular());
		if (loc[UShininess] >= 0)
			glUniform1f(loc[UShininess], mat.getShininess());
		color(USceneAmbient, _AmbientColor);
		// count is the place in the packed arrays, while i is the number of the light in the
		// driver. The bound by the key's count keeps from sending more lights than the program was
		// made for.
		int count = 0;
		int types[MaxLights] = {};
		float pos[MaxLights * 3] = {}, dir[MaxLights * 3] = {}, att[MaxLights * 3] = {}, spot[MaxLights * 2] = {};
		float amb[MaxLights * 4] = {}, dif[MaxLights * 4] = {}, spe[MaxLights * 4] = {};
		for (uint32 i = 0; i < getMaxLight() && count < int(key.LightCount); ++i)
		{
			if (!_LightEnabled[i])
				continue;
			const CLight& l = _Lights[i];
			types[count] = int(l.Type);
			const float p[3] = {l.Position.x, l.Position.y, l.Position.z},
			            d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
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
		integer(ULightCount, count);
		if (count)
		{
			if (loc[ULightType] >= 0)
				glUniform1iv(loc[ULightType], count, types);
			if (loc[ULightPos] >= 0)
				glUniform3fv(loc[ULightPos], count, pos);
			if (loc[ULightAtt] >= 0)
				glUniform3fv(loc[ULightAtt], count, att);
			if (loc[ULightSpot] >= 0)
				glUniform2fv(loc[ULightSpot], count, spot);
			glUniform3fv(loc[ULightDir], count, dir);
			glUniform4fv(loc[ULightAmbient], count, amb);
			glUniform4fv(loc[ULightDiffuse], count, dif);
			glUniform4fv(loc[ULightSpecular], count, spe);
		}
	}
	else
		integer(ULightCount, 0);
	if (loc[UConstant] >= 0)
	{
		float constants[16];
		// The four colours are one uniform array, so all stages are sent, whether or not they have
		// a texture.
		for (uint s = 0; s < 4; ++s)
			colorOf(mat.getTexEnv(s).ConstantColor, constants + s * 4);
		glUniform4fv(loc[UConstant], 4, constants);
	}
	if (loc[UTexMat] >= 0)
	{
		float texMats[64];
		const CMatrix identity;
		// A stage without a matrix of its own gets the identity, which also overwrites one left in
		// the program by an earlier draw.
		for (uint s = 0; s < 4; ++s)
			std::copy_n((mat.isUserTexMatEnabled(s) ? mat.getUserTexMat(s) : identity).get(), 16, texMats + s * 16);
		glUniformMatrix4fv(loc[UTexMat], 4, GL_FALSE, texMats);
	}
	if (loc[UEnv] >= 0)
	{
		int envs[4], texGen[4], cube[4];
		for (uint s = 0; s < 4; ++s)
		{
			envs[s] = int(mat.getTexEnv(s).Env);
			texGen[s] = texGenOf(mat, s, _StageTexGen[s]);
			cube[s] = (bound.CubeStages >> s) & 1;
		}
		glUniform1iv(loc[UEnv], 4, envs);
		glUniform1iv(loc[UTexGen], 4, texGen);
		glUniform1iv(loc[UIsCube], 4, cube);
	}
	integer(UStageCount, bound.Stages);
	integer(UAlphaTest, key.AlphaTest);
	if (loc[UAlphaThreshold] >= 0)
		glUniform1f(loc[UAlphaThreshold], mat.getAlphaTestThreshold());
	integer(UFog, key.Fog);
	if (loc[UFogRange] >= 0)
		glUniform2f(loc[UFogRange], _FogStart, _FogEnd);
	color(UFogColor, _FogColor);
	integer(ULightMapCount, bound.LightMaps);
	if (loc[ULightMapFactor] >= 0)
		glUniform4fv(loc[ULightMapFactor], std::max<GLsizei>(bound.LightMaps, 1), bound.LightMapFactors);
	if (loc[ULightMapAmbient] >= 0)
		glUniform3fv(loc[ULightMapAmbient], 1, bound.LightMapAmbient);
	// The doubling is sent both as a flag and as a ready factor of 2 or 1; each reaches only a
	// program that has that uniform.
	integer(ULightMapsDouble, mat.getLightMapsDoubled());
	if (loc[ULightMapScale] >= 0)
		glUniform1f(loc[ULightMapScale], mat.getLightMapsDoubled() ? 2.f : 1.f);
}

// Binds the GL copy of an engine buffer, making it at first use. The memory is sent again, as a
// whole, only if the record's write counter or size differs from what was last sent. The buffer
// stays bound to target, and the callers rely on that.
template <class TRecord>
uint32 CDriverGL::bufferOf(std::map<uint32, CGLBuffer>& buffers, TRecord& record, uint32 target)
{
	CGLBuffer& gl = buffers[record.Serial];
	if (!gl.Name)
		glGenBuffers(1, &gl.Name);
	glBindBuffer(target, gl.Name);
	if (gl.Writes != record.Writes || gl.Bytes != record.Memory.size())
	{
		glBufferData(target, GLsizeiptr(record.Memory.size()), record.Memory.data(), GL_STATIC_DRAW);
		gl.Writes = record.Writes;
		gl.Bytes = record.Memory.size();
		++_BufferUploads;
	}
	return gl.Name;
}

// Describes sixteen shader inputs to GL from the layout of the vertex buffer, filling in constants
// for the values it lacks. False means that the buffer has no driver record, and then nothing can
// be drawn.
bool CDriverGL::setupAttributes(const CDrawRecord& record, bool program)
{
	const CVertexBuffer& vb = *record.VertexBuffer;
	CVBDrvInfosBase* vbRecord = recordOf(vb);
	if (!vbRecord)
		return false;
	// Comes before the attribute pointers, because glVertexAttribPointer takes the buffer that is
	// bound at that moment.
	bufferOf(_VertexBuffers, *vbRecord, GL_ARRAY_BUFFER);
	constexpr CVertexBuffer::TValue None = CVertexBuffer::NumValue;
	// Shader location -> engine value: the fixed stages' layout (the stages' coordinates as the
	// buffer routes them), or a vertex program's v[0] to v[15].
	CVertexBuffer::TValue values[16];
	static const float FixedDefaults[8][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1},
	                                          {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
	static const float ProgramDefault[4] = {0, 0, 0, 1};
	if (program)
	{
		static const CVertexBuffer::TValue Inputs[16] = {CVertexBuffer::Position,       CVertexBuffer::Weight,
		                                                 CVertexBuffer::Normal,         CVertexBuffer::PrimaryColor,
		                                                 CVertexBuffer::SecondaryColor, CVertexBuffer::Fog,
		                                                 CVertexBuffer::PaletteSkin,    None,
		                                                 CVertexBuffer::TexCoord0,      CVertexBuffer::TexCoord1,
		                                                 CVertexBuffer::TexCoord2,      CVertexBuffer::TexCoord3,
		                                                 CVertexBuffer::TexCoord4,      CVertexBuffer::TexCoord5,
		                                                 CVertexBuffer::TexCoord6,      CVertexBuffer::TexCoord7};
		std::copy_n(Inputs, 16, values);
	}
	else
	{
		const uint8* routing = vb.getUVRouting();
		values[0] = CVertexBuffer::Position;
		values[1] = CVertexBuffer::Normal;
		// Routing lets a stage read other coordinates: a 0 for stage 1 makes it use TexCoord0. The
		// mask keeps the index within the eight sets there are.
		for (uint32 s = 0; s < 4; ++s)
			values[2 + s] = CVertexBuffer::TValue(CVertexBuffer::TexCoord0 + (routing[s] & 7));
		values[6] = CVertexBuffer::PrimaryColor;
		values[7] = CVertexBuffer::SecondaryColor;
		std::fill(values + 8, values + 16, None);
	}
	bool bgra = vb.getVertexColorFormat() == CVertexBuffer::VertexColorBGRA;
	for (GLuint loc = 0; loc < 16; ++loc)
	{
		CVertexBuffer::TValue value = values[loc];
		if (value == None || !vb.hasValueEx(value))
		{
			// Every vertex then reads the same constant: in the fixed layout a normal of (0, 0,
			// 1), a white primary colour and coordinates (0, 0, 0, 1). The array has to be
			// switched off, or GL would go on reading the one an earlier draw set up.
			glDisableVertexAttribArray(loc);
			glVertexAttrib4fv(loc, program ? ProgramDefault : loc < 8 ? FixedDefaults[loc] : ProgramDefault);
			continue;
		}
		CVertexBuffer::TType type = vb.getValueType(value);
		GLint size = 4;
		GLenum glType = GL_FLOAT;
		GLboolean normalized = GL_FALSE;
		// Shorts and doubles are turned into floats of the same value, without scaling. A type not
		// named here is taken as four unsigned bytes.
		switch (type)
		{
			case CVertexBuffer::Double1:
				size = 1;
				glType = GL_DOUBLE;
				break;
			case CVertexBuffer::Float1:
				size = 1;
				break;
			case CVertexBuffer::Short1:
				size = 1;
				glType = GL_SHORT;
				break;
			case CVertexBuffer::Double2:
				size = 2;
				glType = GL_DOUBLE;
				break;
			case CVertexBuffer::Float2:
				size = 2;
				break;
			case CVertexBuffer::Short2:
				size = 2;
				glType = GL_SHORT;
				break;
			case CVertexBuffer::Double3:
				size = 3;
				glType = GL_DOUBLE;
				break;
			case CVertexBuffer::Float3:
				size = 3;
				break;
			case CVertexBuffer::Short3:
				size = 3;
				glType = GL_SHORT;
				break;
			case CVertexBuffer::Double4:
				glType = GL_DOUBLE;
				break;
			case CVertexBuffer::Float4:
				break;
			case CVertexBuffer::Short4:
				glType = GL_SHORT;
				break;
			default:
				glType = GL_UNSIGNED_BYTE;
				// Palette indices stay numbers; colours are fractions, in the buffer's channel order.
				normalized = value == CVertexBuffer::PaletteSkin ? GL_FALSE : GL_TRUE;
				// Given in place of a size, GL_BGRA makes GL swap red and blue while reading. GL
				// does not allow it for unnormalised values, which holds here since colours are
				// normalised.
				if (bgra && (value == CVertexBuffer::PrimaryColor || value == CVertexBuffer::SecondaryColor))
					size = GL_BGRA;
				break;
		}
		glEnableVertexAttribArray(loc);
		// With a buffer bound the pointer argument is a byte offset: where the value lies in the
		// first vertex, with the vertex size as the step to the next.
		glVertexAttribPointer(loc, size, glType, normalized, GLsizei(vb.getVertexSize()),
		                      reinterpret_cast<const void*>(uintptr_t(vb.getValueOffEx(value))));
	}
	return true;
}

// The vertex array object remembers a single index buffer, and quads bind their own there, so each
// indexed draw has to bind its buffer again.
bool CDriverGL::bindIndices(const CDrawRecord& record)
{
	CIBDrvInfosBase* ibRecord = record.IndexBuffer ? recordOf(*record.IndexBuffer) : nullptr;
	if (!ibRecord)
		return false;
	bufferOf(_IndexBuffers, *ibRecord, GL_ELEMENT_ARRAY_BUFFER);
	return true;
}

// Core GL has no quads, so each one becomes two triangles over its four corners: quad 1 gives 4,
// 5, 6 and 4, 6, 7. The pattern is the same for all draws, so one buffer is kept and rebuilt only
// when a draw needs more quads than it holds.
void CDriverGL::bindQuadIndices(uint32 quads)
{
	if (!_QuadIndices)
		glGenBuffers(1, &_QuadIndices);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _QuadIndices);
	if (quads <= _QuadCapacity)
		return;
	// Doubling keeps slowly rising counts from rebuilding the buffer each time: a capacity of 100
	// asked for 130 becomes 200. The limit on the doubling keeps the index bytes, 24 for each
	// quad, within 32 bits.
	uint32 capacity = std::max(quads, std::min(_QuadCapacity * 2, 0x3FFFFFFFu / 6));
	std::vector<uint32> indices;
	indices.reserve(size_t(capacity) * 6);
	for (uint32 q = 0; q < capacity; ++q)
		for (uint32 k : {0u, 1u, 2u, 0u, 2u, 3u})
			indices.push_back(q * 4 + k);
	glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
	_QuadCapacity = capacity;
}

// Carries out one draw. The order matters: the textures are bound before the key is made, as it
// needs to know their kinds; the key picks the program; and the uniforms go to the program in use.
// False means that nothing was drawn or that GL reported an error.
bool CDriverGL::renderDraw(const CDrawRecord& record)
{
	const CMaterial* mat = _DrawMaterial ? _DrawMaterial : _HasGLMaterial ? &_Material : nullptr;
	if (!_Fbo || !mat)
	{
		vxwarning("OpenGL driver: %s with no display set", DrawKindNames[record.Kind]);
		return false;
	}
	makeCurrent();
	applyState(*mat);
	CBoundTextures bound;
	bindTextures(*mat, bound);
	CGLProgramKey key = makeKey(*mat, record.VertexBuffer, bound);
	CProgramDrvInfosGL* vp = key.VertexProgram ? activeProgramRecord() : nullptr;
	const CGLProgram* program = programOf(key, vp ? &vp->Code : nullptr);
	if (!program)
		return false;
	// GL takes the point size from the shader only while this is enabled, so it is switched on
	// just for vertex programs that write one.
	if (vp && (key.VPWrites & CGLProgramKey::VPPointSize))
		glEnable(GL_PROGRAM_POINT_SIZE);
	else
		glDisable(GL_PROGRAM_POINT_SIZE);
	// Programs are also put in use by linkProgram, which updates _CurrentProgram, so a program
	// linked a moment ago is not set twice.
	if (_CurrentProgram != program->Name)
	{
		glUseProgram(program->Name);
		_CurrentProgram = program->Name;
	}
	setUniforms(*mat, *program, key, bound);
	if (!setupAttributes(record, vp != nullptr))
		return false;
	switch (record.Kind)
	{
		case DrawRawPoints:
			glDrawArrays(GL_POINTS, GLint(record.First), GLsizei(record.Count));
			break;
		case DrawRawTriangles:
			glDrawArrays(GL_TRIANGLES, GLint(record.First), GLsizei(record.Count) * 3);
			break;
		case DrawRawQuads:
			bindQuadIndices(record.Count);
			// The shared indices count from 0, so GL adds the first vertex to each: with First 8
			// the first quad uses vertices 8 to 11.
			glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(record.Count) * 6, GL_UNSIGNED_INT, nullptr,
			                         GLint(record.First));
			break;
		default:
		{
			if (!bindIndices(record))
				return false;
			uint32 bytes = record.IndexBuffer->getIndexNumBytes();
			GLsizei count = GLsizei(record.Count) * (record.Kind == DrawLines ? 2 : 3);
			// Count is in lines or triangles but First in indices: 10 triangles are 30 indices,
			// and First 12 with two-byte indices starts 24 bytes into the buffer.
			glDrawElements(record.Kind == DrawLines ? GL_LINES : GL_TRIANGLES, count,
			               bytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
			               reinterpret_cast<const void*>(uintptr_t(record.First) * bytes));
			break;
		}
	}
	return !glFailed(DrawKindNames[record.Kind]);
}

void CDriverGL::setConstantBlendColor(CRGBA col)
{
	CDriverBase::setConstantBlendColor(col);
	_BlendColor = col;
	if (!makeCurrent())
		return;
	float c[4];
	colorOf(col, c);
	glBlendColor(c[0], c[1], c[2], c[3]);
}

// The base gets the values as given. Here only stages 0 to 3 are kept, and a mode above 3 counts
// as 0, so texGenOf falls back on the material's own generation.
void CDriverGL::setStageTexGenMode(uint32 stage, uint32 mode)
{
	CDriverBase::setStageTexGenMode(stage, mode);
	if (stage < 4)
		_StageTexGen[stage] = mode <= 3 ? mode : 0;
}

// ---------------------------------------------------------------------------------------------
// Render targets, copies and queries

void CDriverGL::endRenderTarget()
{
	// Makes the frame the place of draws again. _RenderTarget is still read here, so callers clear
	// it only afterwards; while it is null, as after a target that came out incomplete, no mipmaps
	// are made.
	if (_TargetFbo && makeCurrent())
	{
		// The mipmaps of a target follow what was drawn into its top level.
		if (_RenderTarget && _TargetLevel == 0 && _RenderTarget->mipMapOn())
		{
			bool compressed = false;
			if (uint32 name = getGLTexture(*_RenderTarget, &compressed))
			{
				GLenum target = _RenderTarget->isTextureCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
				glBindTexture(target, name);
				// uploadLevel leaves the limit at 0 for a texture without pixels, and GL makes no
				// levels beyond the limit.
				glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 1000);
				glGenerateMipmap(target);
			}
		}
		glDeleteFramebuffers(1, &_TargetFbo);
		_TargetFbo = 0;
	}
	if (_TargetDepth)
		glDeleteRenderbuffers(1, &_TargetDepth);
	_TargetDepth = 0;
	// The scissor of the target's rectangle would otherwise go on cutting clears of the frame.
	glDisable(GL_SCISSOR_TEST);
	if (_Fbo)
		glBindFramebuffer(GL_FRAMEBUFFER, _Fbo);
}

// Sends draws into one level of a texture, or back to the frame when tex is null. The previous
// target is ended before the new one is checked, so after a refusal draws go to the frame.
bool CDriverGL::setRenderTarget(ITexture* tex, uint32 x, uint32 y, uint32 width, uint32 height, uint32 mipmapLevel,
                                uint32 cubeFace)
{
	if (!_Fbo)
	{
		vxwarning("OpenGL driver: setRenderTarget with no display set");
		return false;
	}
	makeCurrent();
	endRenderTarget();
	_RenderTarget = nullptr;
	if (!tex)
		return CDriverBase::setRenderTarget(nullptr, x, y, width, height, mipmapLevel, cubeFace) &&
		       !glFailed("setRenderTarget");
	if (!tex->getRenderTarget())
		vxwarning("OpenGL driver: rendering into a texture not made as a render target");
	// Gives the texture its driver record and GL storage, both of which are asked for next.
	setupTexture(*tex);
	bool compressed = false;
	uint32 name = getGLTexture(*tex, &compressed);
	CTextureDrvInfosBase* record = recordOf(*tex);
	uint32 levelWidth = record ? std::max(record->Width >> mipmapLevel, 1u) : 0;
	uint32 levelHeight = record ? std::max(record->Height >> mipmapLevel, 1u) : 0;
	// A GL name is found only through a record, so where the last condition reads the record it is
	// not null.
	if (!name || compressed || (tex->isTextureCube() && cubeFace >= CTextureCube::NumFaces) ||
	    mipmapLevel >= record->Levels)
	{
		vxwarning("OpenGL driver: level %u face %u of this texture cannot be drawn into", mipmapLevel, cubeFace);
		return false;
	}
	// No width means the whole level; a rectangle past the level is cut to it.
	width = width ? width : levelWidth;
	height = height ? height : levelHeight;
	if (x >= levelWidth || y >= levelHeight)
	{
		vxwarning("OpenGL driver: a render target rectangle at %u,%u outside its %ux%u level", x, y, levelWidth,
		          levelHeight);
		return false;
	}
	_TargetX = x;
	_TargetY = y;
	// On a level 256 wide, x 200 and width 100 leave 56. The subtraction cannot wrap, because x
	// was found to be inside the level.
	_TargetWidth = std::min(width, levelWidth - x);
	_TargetHeight = std::min(height, levelHeight - y);
	_TargetLevel = mipmapLevel;
	glGenFramebuffers(1, &_TargetFbo);
	glBindFramebuffer(GL_FRAMEBUFFER, _TargetFbo);
	GLenum attach = tex->isTextureCube() ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace) : GLenum(GL_TEXTURE_2D);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attach, name, GLint(mipmapLevel));
	// The target has a depth and stencil buffer of its own, as large as the whole level even if
	// only a rectangle is drawn. It goes with the target in endRenderTarget.
	glGenRenderbuffers(1, &_TargetDepth);
	glBindRenderbuffer(GL_RENDERBUFFER, _TargetDepth);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(levelWidth), GLsizei(levelHeight));
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _TargetDepth);
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || glFailed("setRenderTarget"))
	{
		vxwarning("OpenGL driver: the render target of %ux%u pixels is incomplete", levelWidth, levelHeight);
		// _RenderTarget is still null here, so this only deletes the new objects and binds the
		// frame again.
		endRenderTarget();
		return false;
	}
	// The base is told of the target only once its framebuffer is known to be complete.
	CDriverBase::setRenderTarget(tex, x, y, width, height, mipmapLevel, cubeFace);
	// Clears keep to the target's rectangle.
	glEnable(GL_SCISSOR_TEST);
	glScissor(GLint(_TargetX), GLint(_TargetY), GLsizei(_TargetWidth), GLsizei(_TargetHeight));
	return true;
}

// Copies from wherever draws go at the moment, a render target or the frame, by a blit from the
// framebuffer bound for reading. Only a flat, uncompressed texture can take the copy.
bool CDriverGL::copyFrameBufferToTexture(ITexture* tex, uint32 level, uint32 offsetx, uint32 offsety, uint32 x,
                                         uint32 y, uint32 width, uint32 height)
{
	CDriverBase::copyFrameBufferToTexture(tex, level, offsetx, offsety, x, y, width, height);
	if (!tex || !_Fbo)
	{
		vxwarning("OpenGL driver: copyFrameBufferToTexture %s", tex ? "with no display set" : "into no texture");
		return false;
	}
	makeCurrent();
	// A texture the driver does not know yet is set up first, so that GL has a level to copy into.
	if (!recordOf(*tex))
		setupTexture(*tex);
	bool compressed = false;
	uint32 name = getGLTexture(*tex, &compressed);
	CTextureDrvInfosBase* record = recordOf(*tex);
	if (!name || compressed || tex->isTextureCube() || !record || level >= record->Levels)
	{
		vxwarning("OpenGL driver: level %u of this texture cannot be copied into", level);
		return false;
	}
	uint32 levelWidth = std::max(record->Width >> level, 1u), levelHeight = std::max(record->Height >> level, 1u);
	uint32 frameWidth = targetWidth(), frameHeight = targetHeight();
	// Offsets at or past an edge are refused here, because the unsigned subtractions below would
	// wrap around to huge sizes.
	if (offsetx >= levelWidth || offsety >= levelHeight || x >= frameWidth || y >= frameHeight)
	{
		vxwarning("OpenGL driver: copyFrameBufferToTexture outside the texture or the frame");
		return false;
	}
	// No size means as much as fits from the offset; rows count from the top of both pictures.
	width = std::min({width ? width : levelWidth, levelWidth - offsetx, frameWidth - x});
	// The smallest of the three wins: for a level 256 high, offset 200, and row 0 of a frame 600
	// high, it is 56.
	height = std::min({height ? height : levelHeight, levelHeight - offsety, frameHeight - y});
	GLint sx0 = GLint(x), sx1 = GLint(x + width), sy0, sy1;
	if (_RenderTarget)
	{
		// A target's rows already run from the top, so nothing is turned over; only the corner of
		// its rectangle is added.
		sy0 = GLint(_TargetY + y);
		sy1 = sy0 + GLint(height);
		sx0 += GLint(_TargetX);
		sx1 += GLint(_TargetX);
	}
	else
	{
		// The frame's rows run from the bottom: read them turned over.
		sy0 = GLint(frameHeight - y);
		// Giving the source from its higher row to its lower one makes the blit turn the picture:
		// in a frame 600 high, y 0 and height 100 read from 600 down to 500.
		sy1 = sy0 - GLint(height);
	}
	if (!_CopyFbo)
		glGenFramebuffers(1, &_CopyFbo);
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _CopyFbo);
	glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, GLint(level));
	bool ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	if (ok)
	{
		glDisable(GL_SCISSOR_TEST);
		glBlitFramebuffer(sx0, sy0, sx1, sy1, GLint(offsetx), GLint(offsety), GLint(offsetx + width),
		                  GLint(offsety + height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
	}
	// _CopyFbo outlives the copy, so it must not keep hold of a texture that may be deleted later.
	glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, _TargetFbo ? _TargetFbo : _Fbo);
	return !glFailed("copyFrameBufferToTexture") && ok;
}

IOcclusionQuery* CDriverGL::createOcclusionQuery()
{
	note("createOcclusionQuery");
	// The query asks GL for its name when constructed, so the context has to be current by then;
	// null tells the caller that samples cannot be counted.
	if (!makeCurrent() || !Caps.OcclusionQuery)
		return nullptr;
	auto* query = new COcclusionQueryGL;
	// Entered in the books so that destroyContext can end a running count and make the query
	// forget its name when the context goes.
	_Queries.insert(query);
	return query;
}

} // namespace VX3D
