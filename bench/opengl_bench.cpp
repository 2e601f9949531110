// The OpenGL driver drawing a lit, textured mesh of 50,000 triangles into an 800x600 frame, and
// how long its frame takes against the same frame on the null driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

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
					uint32 a = r * (Columns + 1) + c, b = a + Columns + 1;
					rw.setTri(n, b, b + 1, a + 1);
					rw.setTri(n + 3, b, a + 1, a);
					n += 6;
				}
		}
		const uint32 bytes = 64 * 64 * 4;
		uint8* data = new uint8[bytes];
		for (uint32 i = 0; i < bytes; ++i)
			data[i] = uint8(i * 7);
		Texture = new CTextureMem(data, bytes, true, false, 64, 64, CBitmap::RGBA);
		Material.initLit();
		Material.setLighting(true, CRGBA(20, 20, 20), CRGBA(40, 40, 40), CRGBA(220, 220, 220), CRGBA(80, 80, 80), 20);
		Material.setDoubleSided(true);
		Material.setTexture(0, Texture);
	}

	void setup(IDriver& driver)
	{
		driver.setFrustum(-1, 1, -1, 1, 1, 10, true);
		driver.setupViewMatrix(CMatrix());
		driver.setupModelMatrix(CMatrix());
		CLight light;
		light.setupDirectional(CRGBA(30, 30, 30), CRGBA(255, 255, 255), CRGBA(255, 255, 255), CVector(0.3f, 1, -0.4f));
		driver.setLight(0, light);
		driver.enableLight(0, true);
	}

	bool frame(IDriver& driver)
	{
		driver.clearRGBABuffer(CRGBA(0, 0, 0, 255));
		driver.clearZBuffer(1);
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

double meanFrameSeconds(IDriver& driver, CMeshScene& scene, int frames)
{
	auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < frames; ++i)
		scene.frame(driver);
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
	if (!scene.frame(*driver))
	{
		state.SkipWithError("the mesh does not draw");
		return;
	}
	for (auto _ : state)
		scene.frame(*driver);
	state.SetItemsProcessed(int64_t(state.iterations()) * Triangles);
	double glFrame = meanFrameSeconds(*driver, scene, 5);
	driver->release();

	CSmartPtr<CDriverNull> null = new CDriverNull;
	null->init(0, nullptr);
	null->setDisplay(0, CDisplayMode(800, 600, 32, true, true), false, false);
	CMeshScene nullScene;
	nullScene.setup(*null);
	nullScene.frame(*null);
	double nullFrame = meanFrameSeconds(*null, nullScene, 20);
	null->release();
	state.counters["frame_ms"] = glFrame * 1000;
	state.counters["null_frame_ms"] = nullFrame * 1000;
	state.counters["x_null_frame"] = nullFrame > 0 ? glFrame / nullFrame : 0;
}
// Wall time: the rasteriser works on threads of its own.
BENCHMARK(BM_OpenGLLitTexturedMesh)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
} // namespace
