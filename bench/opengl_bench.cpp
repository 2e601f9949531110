// The OpenGL driver drawing a lit, textured mesh of 50,000 triangles into an 800x600 frame, and
// how long its frame takes against a minimal program drawing the same buffers with one shader
// written for that material on the same context, and against the same frame on the null driver.
#include <benchmark/benchmark.h>

// This must stand before the GL headers: glext.h declares the functions past the oldest GL, such
// as glGenFramebuffers, only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver_null.h"
#include "driver_opengl.h"
#include "vyx/3d/index_buffer.h"
#include "vyx/3d/light.h"
#include "vyx/3d/material.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vertex_buffer.h"

using namespace VX3D;
using namespace VXMISC;

namespace
{
// 125 x 200 quads of two triangles make the 50,000; the grid has 126 x 201 = 25,326 vertices.
constexpr uint32 Columns = 125, Rows = 200;
constexpr uint32 Triangles = Columns * Rows * 2;

// A rippled grid across the view at depth 3, with normals and texture coordinates.
struct CMeshScene
{
	CVertexBuffer VB{"bench grid"};
	CIndexBuffer IB{"bench grid"};
	CSmartPtr<CTextureMem> Texture;
	CMaterial Material;

	CMeshScene()
	{
		VB.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag);
		VB.setNumVertices((Columns + 1) * (Rows + 1));
		{
			CVertexBufferReadWrite rw;
			VB.lock(rw);
			for (uint32 r = 0; r <= Rows; ++r)
				for (uint32 c = 0; c <= Columns; ++c)
				{
					uint32 i = r * (Columns + 1) + c;
					float u = float(c) / Columns, v = float(r) / Rows;
					// x runs from -1 to 1 and z from 1 down to -1, so row 0 is the top edge. The
					// sine moves the depth between 2.95 and 3.05.
					rw.setVertexCoord(i, u * 2 - 1, 3 + 0.05f * std::sin(u * 20), 1 - v * 2);
					CVector n(-std::cos(u * 20), -1, 0);
					n.normalize();
					rw.setNormalCoord(i, n);
					rw.setTexCoord(i, 0, u * 4, v * 4);
				}
		}
		IB.setFormat(CIndexBuffer::Indices32);
		IB.setNumIndexes(Triangles * 3);
		{
			CIndexBufferReadWrite rw;
			IB.lock(rw);
			uint32 n = 0;
			for (uint32 r = 0; r < Rows; ++r)
				for (uint32 c = 0; c < Columns; ++c)
				{
					// a is the quad's upper left vertex and b the one below it, a row of 126
					// further on. The first quad has a = 0 and b = 126 and gives triangles (126,
					// 127, 1) and (126, 1, 0).
					uint32 a = r * (Columns + 1) + c, b = a + Columns + 1;
					rw.setTri(n, b, b + 1, a + 1);
					rw.setTri(n + 3, b, a + 1, a);
					// n counts indices, not triangles, and ends at 150,000, the size set above.
					n += 6;
				}
		}
		const uint32 bytes = 64 * 64 * 4;
		uint8* data = new uint8[bytes];
		// The values wrap at 256, and a row of 64 texels is 256 bytes, so every row of the texture
		// is the same; the colour changes along u only.
		for (uint32 i = 0; i < bytes; ++i)
			data[i] = uint8(i * 7);
		Texture = new CTextureMem(data, bytes, true, false, 64, 64, CBitmap::RGBA);
		Material.initLit();
		Material.setLighting(true, CRGBA(20, 20, 20), CRGBA(40, 40, 40), CRGBA(220, 220, 220), CRGBA(80, 80, 80), 20);
		// The reference turns face culling off to match this.
		Material.setDoubleSided(true);
		Material.setTexture(0, Texture);
	}

	void setup(IDriver& driver)
	{
		// The half-width is 1 at depth 1 and so 3 at depth 3: the mesh covers the middle third of
		// the frame each way, and the pixel read at its centre falls on the mesh.
		driver.setFrustum(-1, 1, -1, 1, 1, 10, true);
		driver.setupViewMatrix(CMatrix());
		driver.setupModelMatrix(CMatrix());
		// CReferenceGL::init repeats this light's direction, its ambient 30 and its white diffuse
		// and specular as constants, and the frustum as a matrix. A change here has to be made
		// there too, or the two pictures part.
		CLight light;
		light.setupDirectional(CRGBA(30, 30, 30), CRGBA(255, 255, 255), CRGBA(255, 255, 255), CVector(0.3f, 1, -0.4f));
		driver.setLight(0, light);
		driver.enableLight(0, true);
	}

	bool frame(IDriver& driver)
	{
		driver.clearRGBABuffer(CRGBA(0, 0, 0, 255));
		driver.clearZBuffer(1);
		// The chain stops at the first failure, so nothing is drawn without both buffers active.
		// The read and the swap happen either way, and the result tells the caller whether the
		// mesh was drawn.
		bool ok = driver.activeVertexBuffer(VB) && driver.activeIndexBuffer(IB) &&
		          driver.renderTriangles(Material, 0, Triangles);
		// One pixel read waits for the frame to be drawn.
		CBitmap pixel;
		CIntRect one(400, 300, 1, 1);
		driver.getBufferPart(pixel, one);
		driver.swapBuffers();
		return ok;
	}
};

// The reference: the material's light and texture written out by hand for one directional light,
// drawn from GL buffers of the mesh's own bytes with the driver's texture, into a frame of its own.
const char* const ReferenceVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTex0;
uniform mat4 uViewProj;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uAmbient;
uniform vec3 uDiffuse;
uniform vec3 uSpecular;
uniform float uShininess;
uniform vec3 uLightDiffuse;
uniform vec3 uLightSpecular;
uniform float uAlpha;
out vec4 vDiffuse;
out vec3 vSpecular;
out vec2 vTex;
void main()
{
	gl_Position = uViewProj * vec4(aPosition, 1.0);
	vTex = aTex0;
	vec3 n = normalize(aNormal);
	vec3 l = normalize(-uLightDir);
	float nl = max(dot(n, l), 0.0);
	vDiffuse = vec4(min(uAmbient + uDiffuse * uLightDiffuse * nl, vec3(1.0)), uAlpha);
	vec3 v = normalize(uEye - aPosition);
	vSpecular = nl > 0.0 ? min(uSpecular * uLightSpecular * pow(max(dot(n, normalize(l + v)), 0.0), uShininess), vec3(1.0)) : vec3(0.0);
}
)";

// The diffuse light multiplies the texel while the specular is added afterwards, so highlights are
// not tinted by the texture. The sum is clamped to 1.
const char* const ReferenceFragment = R"(#version 330 core
in vec4 vDiffuse;
in vec3 vSpecular;
in vec2 vTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main()
{
	vec4 c = texture(uTex, vTex) * vDiffuse;
	fragColor = vec4(min(c.rgb + vSpecular, vec3(1.0)), c.a);
}
)";

// A shader that does not compile is still returned, with its log on stderr; the program then fails
// to link and init reports it by returning false.
GLuint compile(GLenum kind, const char* source)
{
	GLuint shader = glCreateShader(kind);
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	GLint ok = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (!ok)
	{
		// Zero-filled and read one byte short, so the text is terminated even when the log is cut
		// off.
		char log[1024] = {};
		glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
		std::fprintf(stderr, "reference shader: %s\n", log);
	}
	return shader;
}

// A second renderer on the driver's context. init makes the GL objects, frame draws with them any
// number of times, and release deletes them while that context still exists. The texture is
// borrowed from the driver, so both sample the same texels.
class CReferenceGL
{
public:
	// On the driver's current context, after the driver drew the scene once (its texture is in GL).
	bool init(CDriverGL& driver, CMeshScene& scene)
	{
		// The driver shares this context, so the bindings changed below are noted here and put
		// back at the end; its next draw then finds its own frame buffer, vertex array and
		// program.
		GLint fbo = 0, vao = 0, program = 0;
		glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
		glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
		glGetIntegerv(GL_CURRENT_PROGRAM, &program);
		_Texture = driver.getGLTexture(*scene.Texture);
		glGenFramebuffers(1, &_Fbo);
		glBindFramebuffer(GL_FRAMEBUFFER, _Fbo);
		// Colour and depth are 800 x 600, the size of the driver's display, so the frames can be
		// compared pixel by pixel.
		glGenRenderbuffers(2, _Rb);
		glBindRenderbuffer(GL_RENDERBUFFER, _Rb[0]);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 800, 600);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _Rb[0]);
		glBindRenderbuffer(GL_RENDERBUFFER, _Rb[1]);
		glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 800, 600);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _Rb[1]);
		bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

		glGenVertexArrays(1, &_Vao);
		glBindVertexArray(_Vao);
		glGenBuffers(2, _Buffers);
		{
			// glBufferData copies the bytes during the call, so the locked pointer is needed only
			// inside this block.
			CVertexBufferRead rr;
			scene.VB.lock(rr);
			const CVertexBuffer& vb = scene.VB;
			glBindBuffer(GL_ARRAY_BUFFER, _Buffers[0]);
			glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vb.getNumVertices()) * vb.getVertexSize(),
			             rr.getVertexCoordPointer(), GL_STATIC_DRAW);
			const CVertexBuffer::TValue values[3] = {CVertexBuffer::Position, CVertexBuffer::Normal,
			                                         CVertexBuffer::TexCoord0};
			for (GLuint loc = 0; loc < 3; ++loc)
			{
				// Locations 0, 1 and 2 are those declared in ReferenceVertex. The attribute call
				// records the buffer bound at that moment, so _Buffers[0] must be bound first; uv
				// has two floats, the others three.
				glEnableVertexAttribArray(loc);
				glVertexAttribPointer(loc, loc == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, vb.getVertexSize(),
				                      reinterpret_cast<const void*>(uintptr_t(vb.getValueOffEx(values[loc]))));
			}
		}
		{
			CIndexBufferRead rr;
			scene.IB.lock(rr);
			// The vertex array object remembers the index buffer, so _Vao must be bound here.
			// frame then needs only the vertex array and can pass a null offset to the draw.
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _Buffers[1]);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.IB.getNumIndexes()) * 4, rr.getPtr(),
			             GL_STATIC_DRAW);
		}
		GLuint vs = compile(GL_VERTEX_SHADER, ReferenceVertex), fs = compile(GL_FRAGMENT_SHADER, ReferenceFragment);
		_Program = glCreateProgram();
		glAttachShader(_Program, vs);
		glAttachShader(_Program, fs);
		glLinkProgram(_Program);
		// Attached shaders are only marked by this call and go away with the program, so release
		// has no shaders to delete.
		glDeleteShader(vs);
		glDeleteShader(fs);
		GLint linked = 0;
		glGetProgramiv(_Program, GL_LINK_STATUS, &linked);
		// glUniform calls write to the program in use, so this comes before them.
		glUseProgram(_Program);
		// The frustum of CMeshScene::setup (perspective, near 1, far 10) seen down +Y with Z up.
		const float viewProj[16] = {1, 0, 0, 0, 0, 0, 11 / 9.f, 1, 0, 1, 0, 0, 0, 0, -20 / 9.f, 0};
		// The matrix is stored by columns and sends (x, y, z) to (x, z, (11y - 20) / 9, y). At y =
		// 1 depth over w is -1 / 1 = -1, at y = 10 it is 10 / 10 = 1, the near and far ends of
		// GL's depth range.
		glUniformMatrix4fv(glGetUniformLocation(_Program, "uViewProj"), 1, GL_FALSE, viewProj);
		glUniform3f(glGetUniformLocation(_Program, "uEye"), 0, 0, 0);
		CVector dir = CVector(0.3f, 1, -0.4f).normed();
		glUniform3f(glGetUniformLocation(_Program, "uLightDir"), dir.x, dir.y, dir.z);
		auto color = [&](const char* name, CRGBA c)
		{ glUniform3f(glGetUniformLocation(_Program, name), c.R / 255.f, c.G / 255.f, c.B / 255.f); };
		const CMaterial& m = scene.Material;
		// Emissive, then the ambient colour by the scene's ambient (black) and the light's ambient.
		const float lightAmbient = 30 / 255.f;
		// The shader has one ambient term, so emissive and ambient are summed here once instead of
		// at each vertex. Leaving out the scene's ambient holds only because the benchmark sets it
		// to black.
		glUniform3f(glGetUniformLocation(_Program, "uAmbient"),
		            (m.getEmissive().R + m.getAmbient().R * lightAmbient) / 255.f,
		            (m.getEmissive().G + m.getAmbient().G * lightAmbient) / 255.f,
		            (m.getEmissive().B + m.getAmbient().B * lightAmbient) / 255.f);
		color("uDiffuse", m.getDiffuse());
		color("uSpecular", m.getSpecular());
		glUniform1f(glGetUniformLocation(_Program, "uShininess"), m.getShininess());
		glUniform1f(glGetUniformLocation(_Program, "uAlpha"), m.getDiffuse().A / 255.f);
		color("uLightDiffuse", CRGBA(255, 255, 255));
		color("uLightSpecular", CRGBA(255, 255, 255));
		glUniform1i(glGetUniformLocation(_Program, "uTex"), 0);
		glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
		glBindVertexArray(GLuint(vao));
		glUseProgram(GLuint(program));
		// The error check covers the calls above, but not a misspelt uniform name: GL ignores a
		// write to location -1 without raising an error.
		return complete && linked && _Texture && glGetError() == GL_NO_ERROR;
	}

	// Leaves the frame buffer, vertex array and program bound as it found them.
	void frame(CBitmap* picture = nullptr)
	{
		GLint fbo = 0, vao = 0, program = 0;
		glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
		glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
		glGetIntegerv(GL_CURRENT_PROGRAM, &program);
		glBindFramebuffer(GL_FRAMEBUFFER, _Fbo);
		// The last driver frame may have left other state, so what this draw relies on is set
		// anew. Scissor and depth mask come before glClear because they restrict clearing as well
		// as drawing.
		glViewport(0, 0, 800, 600);
		glDisable(GL_SCISSOR_TEST);
		glDisable(GL_BLEND);
		glDisable(GL_CULL_FACE);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glDepthMask(GL_TRUE);
		glClearColor(0, 0, 0, 1);
		glClearDepth(1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glUseProgram(_Program);
		glBindVertexArray(_Vao);
		// uTex was set to 0 in init, so the texture has to be bound on unit 0.
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_2D, _Texture);
		glDrawElements(GL_TRIANGLES, GLsizei(Triangles * 3), GL_UNSIGNED_INT, nullptr);
		// One pixel read waits for the frame to be drawn, as the driver's frame does.
		uint8 pixel[4];
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		// GL counts rows from the bottom: row 299 there is row 300 from the top, the one the
		// driver's frame names.
		glReadPixels(400, 299, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
		if (picture)
		{
			picture->resize(800, 600, CBitmap::RGBA);
			// Filled only when a picture is asked for, so timed frames skip the full read. GL
			// delivers the bottom row first, hence the flip: picture row 0 takes row 599, each row
			// being 800 * 4 = 3,200 bytes.
			std::vector<uint8> rows(800 * 600 * 4);
			glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
			for (uint32 y = 0; y < 600; ++y)
				std::memcpy(picture->getPixels(0).getPtr() + y * 3200, rows.data() + (599 - y) * 3200, 3200);
		}
		glFlush();
		glBindFramebuffer(GL_FRAMEBUFFER, GLuint(fbo));
		glBindVertexArray(GLuint(vao));
		glUseProgram(GLuint(program));
	}

	// The context must still be current here. _Texture is left alone, since it belongs to the
	// driver.
	void release()
	{
		glDeleteProgram(_Program);
		glDeleteBuffers(2, _Buffers);
		glDeleteVertexArrays(1, &_Vao);
		glDeleteRenderbuffers(2, _Rb);
		glDeleteFramebuffers(1, &_Fbo);
	}

private:
	GLuint _Fbo = 0, _Rb[2] = {}, _Vao = 0, _Buffers[2] = {}, _Program = 0, _Texture = 0;
};

// The largest difference of a channel between two frames, and how many pixels differ by more than 2.
void compareFrames(const CBitmap& a, const CBitmap& b, uint32& maxDiff, uint32& differing)
{
	// Both bitmaps must hold 800 x 600 pixels of four bytes. Alpha is ignored, and a pixel's
	// difference is that of its worst channel: 1, 3 and 0 give 3 and count as differing, while 2,
	// 2 and 2 do not.
	maxDiff = differing = 0;
	const uint8* pa = a.getPixels(0).getPtr();
	const uint8* pb = b.getPixels(0).getPtr();
	for (size_t i = 0; i < size_t(800) * 600; ++i)
	{
		uint32 d = 0;
		for (int c = 0; c < 3; ++c)
			d = std::max<uint32>(d, uint32(std::abs(int(pa[i * 4 + c]) - int(pb[i * 4 + c]))));
		maxDiff = std::max(maxDiff, d);
		differing += d > 2;
	}
}

// Wall time of the whole batch divided by its length, so frames must be above zero. Both renderers
// end a frame with a pixel read, which keeps the drawing itself inside the measured span.
template <class TFrame> double meanFrameSeconds(TFrame frame, int frames)
{
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < frames; ++i)
		frame();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_OpenGLLitTexturedMesh(benchmark::State& state)
{
	CSmartPtr<CDriverGL> driver = new CDriverGL;
	if (!driver->init(0, nullptr) || !driver->setDisplay(0, CDisplayMode(800, 600, 32, true, true), false, false))
	{
		state.SkipWithError("EGL makes no OpenGL 3.3 context on this machine");
		return;
	}
	CMeshScene scene;
	scene.setup(*driver);
	driver->setAmbientColor(CRGBA(0, 0, 0));
	CReferenceGL reference;
	// The order matters: the driver's first frame puts the texture in GL, and init asks for its
	// name. If that frame fails, init is not called.
	if (!scene.frame(*driver) || !reference.init(*driver, scene))
	{
		state.SkipWithError("the mesh does not draw");
		return;
	}
	// Both draw the same picture.
	CBitmap engineFrame, referenceFrame;
	scene.frame(*driver);
	driver->getBuffer(engineFrame);
	reference.frame(&referenceFrame);
	uint32 maxDiff = 0, differing = 0;
	compareFrames(engineFrame, referenceFrame, maxDiff, differing);
	for (auto _ : state)
		scene.frame(*driver);
	state.SetItemsProcessed(int64_t(state.iterations()) * Triangles);
	// Engine and reference in turns, the best of each of three rounds.
	double glFrame = 1e9, referenceFrameTime = 1e9;
	for (int round = 0; round < 3; ++round)
	{
		// Alternating exposes both renderers to the same slow spells of the machine, and the
		// minimum of the ten-frame means drops rounds that were disturbed.
		glFrame = std::min(glFrame, meanFrameSeconds([&] { scene.frame(*driver); }, 10));
		referenceFrameTime = std::min(referenceFrameTime, meanFrameSeconds([&] { reference.frame(); }, 10));
	}
	// The one general program, branching on uniforms for every state, as the driver drew before.
	driver->useGeneralProgram(true);
	// One untimed frame after the switch keeps first-use work out of the ten that are measured.
	scene.frame(*driver);
	double generalFrame = meanFrameSeconds([&] { scene.frame(*driver); }, 10);
	driver->useGeneralProgram(false);
	// The reference's objects live in the driver's context, so they are deleted before the driver
	// goes.
	reference.release();
	driver->release();

	CSmartPtr<CDriverNull> null = new CDriverNull;
	null->init(0, nullptr);
	null->setDisplay(0, CDisplayMode(800, 600, 32, true, true), false, false);
	// A fresh scene, because the first one's buffers and texture were used with the driver just
	// released.
	CMeshScene nullScene;
	nullScene.setup(*null);
	// As with the GL driver, a first frame is drawn before timing starts.
	nullScene.frame(*null);
	double nullFrame = meanFrameSeconds([&] { nullScene.frame(*null); }, 20);
	null->release();
	state.counters["frame_ms"] = glFrame * 1000;
	state.counters["reference_ms"] = referenceFrameTime * 1000;
	// A ratio of 1.5 means that the engine's frame takes half as long again as the reference's. A
	// zero time yields 0 rather than a division by zero.
	state.counters["x_reference"] = referenceFrameTime > 0 ? glFrame / referenceFrameTime : 0;
	state.counters["general_program_ms"] = generalFrame * 1000;
	state.counters["null_frame_ms"] = nullFrame * 1000;
	state.counters["x_null_frame"] = nullFrame > 0 ? glFrame / nullFrame : 0;
	state.counters["pixels_off_reference"] = differing;
	state.counters["max_channel_off_reference"] = maxDiff;
	std::printf("OpenGL lit textured frame: engine %.2f ms / reference %.2f ms = %.2f (pixels off by more than 2: "
	            "%u, largest channel difference %u; the general program: %.2f ms)\n",
	            glFrame * 1000, referenceFrameTime * 1000, glFrame / referenceFrameTime, differing, maxDiff,
	            generalFrame * 1000);
}
// Wall time: the rasteriser works on threads of its own.
BENCHMARK(BM_OpenGLLitTexturedMesh)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
} // namespace
