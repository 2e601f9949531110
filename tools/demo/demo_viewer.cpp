#include "demo_viewer.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "model_inspector.h"
#include "ui/windows.h"
#include "vyx/3d/driver.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/mesh_mrm.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace VXDEMO
{

namespace
{
using TTestHook = bool (*)(IModelInspector* viewer, const char* driverDir, void (*hook)(VX3D::IDriver*, void*), void* user);

// The frame kept, then the keys that end the loop.
struct CShooter
{
	CViewerShot* Shot;
	uint32_t KeepAt = 3;
	bool Kept = false;
	bool ReadBack = false;
};

constexpr UINT KeyDown = 0x100, Escape = 27, Command = 0x111, ExitCommand = 32824;

void frameHook(VX3D::IDriver* driver, void* user)
{
	auto& s = *static_cast<CShooter*>(user);
	++s.Shot->Frames;
	HWND view = reinterpret_cast<HWND>(driver->getDisplay());
	if (s.Shot->Frames == s.KeepAt)
	{
		s.ReadBack = driver->getBuffer(s.Shot->Picture);
		s.Shot->View = driver->getViewMatrix();
		s.Shot->Projection = driver->getFrustumMatrix();
		s.Kept = true;
		::PostMessageA(view, KeyDown, Escape, 0);
	}
	else if (s.Shot->Frames > s.KeepAt + 8)
		// A loop that missed its key: the frame's Exit.
		::PostMessageA(::GetParent(view), Command, ExitCommand, 0);
}
} // namespace

bool shootInViewer(const std::string& viewerLibrary, const std::string& driverDir, const std::string& folder,
                   const std::string& config, const std::vector<std::string>& shapes, const std::string& skeleton,
                   CRGBA background, CViewerShot& shot, std::string& error)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	fs::create_directories(folder, ec);
	const fs::path copy = fs::path(folder) / fs::path(viewerLibrary).filename();
	if (!fs::exists(copy) && !fs::copy_file(viewerLibrary, copy, ec))
	{
		error = "cannot copy the viewer library into " + folder + ": " + ec.message();
		return false;
	}
	{
		std::ofstream cfg(fs::path(folder) / "model_inspector.cfg");
		cfg << config;
		if (!cfg)
		{
			error = "cannot write model_inspector.cfg in " + folder;
			return false;
		}
	}
	// Kept loaded: the viewers' engine state lives in it.
	void* module = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!module)
	{
		error = std::string("the viewer library does not load: ") + ::dlerror();
		return false;
	}
	auto get = reinterpret_cast<TModelInspectorGetInterface>(::dlsym(module, VYX_MODEL_INSPECTOR_GET_INTERFACE));
	auto release = reinterpret_cast<TModelInspectorReleaseInterface>(::dlsym(module, VYX_MODEL_INSPECTOR_RELEASE_INTERFACE));
	auto hook = reinterpret_cast<TTestHook>(::dlsym(module, "VyxModelInspectorTestHook"));
	if (!get || !release || !hook)
	{
		error = "the viewer library lacks its exports";
		return false;
	}
	IModelInspector* viewer = get(IModelInspector::InterfaceVersion);
	if (!viewer)
	{
		error = "the viewer library gives no viewer";
		return false;
	}
	shot = CViewerShot();
	CShooter shooter{&shot};
	hook(viewer, driverDir.c_str(), &frameHook, &shooter);
	if (!viewer->initUI(nullptr))
	{
		release(viewer);
		error = "the viewer does not start (no driver)";
		return false;
	}
	std::vector<std::string> files = shapes;
	const bool loaded = viewer->loadMesh(files, skeleton.c_str());
	viewer->setBackGroundColor(background);
	viewer->resetCamera();
	if (loaded)
		viewer->go();
	viewer->closeUI();
	release(viewer);
	if (!loaded)
		error = "the viewer cannot read the skeleton " + skeleton;
	else if (!shooter.Kept || !shooter.ReadBack)
		error = "the viewer drew " + std::to_string(shot.Frames) + " frames and none was read back";
	return loaded && shooter.Kept && shooter.ReadBack;
}

bool shapeTriangles(const std::string& shapeFile, std::vector<CVector>& vertices, std::vector<uint32_t>& triangles)
{
	vertices.clear();
	triangles.clear();
	CIFile in;
	if (!in.open(shapeFile))
		return false;
	VX3D::CShapeStream stream;
	try
	{
		stream.serial(in);
	}
	catch (const Exception&)
	{
		return false;
	}
	std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
	if (auto* mesh = dynamic_cast<VX3D::CMesh*>(shape.get()))
	{
		std::vector<uint32> t;
		if (!mesh->getMeshGeom().retrieveVertices(vertices) || !mesh->getMeshGeom().retrieveTriangles(t))
			return false;
		triangles.assign(t.begin(), t.end());
		return !triangles.empty();
	}
	auto* mrm = dynamic_cast<VX3D::CMeshMRM*>(shape.get());
	if (!mrm || !mrm->getMeshGeom().getNbLod())
		return false;
	const VX3D::CMeshMRMGeom& g = mrm->getMeshGeom();
	const VX3D::CVertexBuffer& vb = g.getVertexBuffer();
	VX3D::CVertexBufferRead read;
	vb.lock(read);
	for (uint32 i = 0; i < vb.getNumVertices(); ++i)
		vertices.push_back(*static_cast<const CVector*>(read.getVertexCoordPointer(i)));
	const uint32 lod = g.getNbLod() - 1;
	for (uint32 p = 0; p < g.getNbRdrPass(lod); ++p)
	{
		const VX3D::CIndexBuffer& ib = g.getRdrPassPrimitiveBlock(lod, p);
		VX3D::CIndexBufferRead indices;
		ib.lock(indices);
		for (uint32 i = 0; i < ib.getNumIndexes(); ++i)
			triangles.push_back(ib.getFormat() == VX3D::CIndexBuffer::Indices32
			                        ? static_cast<const uint32*>(indices.getPtr())[i]
			                        : static_cast<const uint16*>(indices.getPtr())[i]);
	}
	return !triangles.empty();
}

std::vector<uint8_t> silhouette(const std::vector<CVector>& vertices, const std::vector<uint32_t>& triangles,
                                const CMatrix& view, const CMatrix& projection, uint32_t width, uint32_t height)
{
	std::vector<uint8_t> mask(size_t(width) * height, 0);
	float p[16];
	projection.get(p);
	// The view space looks down +Y with +Z up; the projection takes the driver's eye space
	// (x right, y up, looking down -z).
	struct CPixel
	{
		float X, Y;
		bool Front;
	};
	std::vector<CPixel> screen(vertices.size());
	for (size_t i = 0; i < vertices.size(); ++i)
	{
		const CVector e = view.mulPoint(vertices[i]);
		const float ex = e.x, ey = e.z, ez = -e.y;
		const float cx = p[0] * ex + p[4] * ey + p[8] * ez + p[12];
		const float cy = p[1] * ex + p[5] * ey + p[9] * ez + p[13];
		const float cw = p[3] * ex + p[7] * ey + p[11] * ez + p[15];
		screen[i].Front = cw > 1e-6f;
		if (!screen[i].Front)
			continue;
		screen[i].X = (cx / cw + 1.f) * 0.5f * float(width);
		screen[i].Y = (1.f - cy / cw) * 0.5f * float(height);
	}
	for (size_t t = 0; t + 2 < triangles.size(); t += 3)
	{
		if (triangles[t] >= screen.size() || triangles[t + 1] >= screen.size() || triangles[t + 2] >= screen.size())
			continue;
		const CPixel& a = screen[triangles[t]];
		const CPixel& b = screen[triangles[t + 1]];
		const CPixel& c = screen[triangles[t + 2]];
		if (!a.Front || !b.Front || !c.Front)
			continue;
		const float area = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
		if (area == 0.f)
			continue;
		const int x0 = std::max(0, int(std::floor(std::min({a.X, b.X, c.X}))));
		const int x1 = std::min(int(width) - 1, int(std::ceil(std::max({a.X, b.X, c.X}))));
		const int y0 = std::max(0, int(std::floor(std::min({a.Y, b.Y, c.Y}))));
		const int y1 = std::min(int(height) - 1, int(std::ceil(std::max({a.Y, b.Y, c.Y}))));
		for (int y = y0; y <= y1; ++y)
			for (int x = x0; x <= x1; ++x)
			{
				const float px = float(x) + 0.5f, py = float(y) + 0.5f;
				const float w0 = (b.X - px) * (c.Y - py) - (b.Y - py) * (c.X - px);
				const float w1 = (c.X - px) * (a.Y - py) - (c.Y - py) * (a.X - px);
				const float w2 = (a.X - px) * (b.Y - py) - (a.Y - py) * (b.X - px);
				// Either winding: both faces of a triangle cover it.
				if ((w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0))
					mask[size_t(y) * width + size_t(x)] = 1;
			}
	}
	return mask;
}

CSilhouetteMatch compareSilhouette(const CBitmap& picture, CRGBA background, const std::vector<uint8_t>& expected)
{
	CSilhouetteMatch match;
	const uint32 w = picture.getWidth(), h = picture.getHeight();
	if (picture.getPixelFormat() != CBitmap::RGBA || expected.size() != size_t(w) * h)
		return match;
	const auto& pixels = picture.getPixels();
	auto drawn = [&](uint32 x, uint32 y) {
		// The read-back frame has its top row first.
		const uint8* p = &pixels[(size_t(y) * w + x) * 4];
		return std::abs(int(p[0]) - background.R) > 3 || std::abs(int(p[1]) - background.G) > 3 ||
		       std::abs(int(p[2]) - background.B) > 3;
	};
	for (uint32 y = 1; y + 1 < h; ++y)
		for (uint32 x = 1; x + 1 < w; ++x)
		{
			const uint8_t here = expected[size_t(y) * w + x];
			bool band = false;
			for (int dy = -1; dy <= 1 && !band; ++dy)
				for (int dx = -1; dx <= 1 && !band; ++dx)
					band = expected[size_t(int(y) + dy) * w + size_t(int(x) + dx)] != here;
			if (band)
				continue;
			++match.Compared;
			match.Covered += here;
			match.Disagree += drawn(x, y) != (here != 0);
		}
	return match;
}

} // namespace VXDEMO
