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
#include "vyx/3d/mesh_base.h"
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
	auto* base = dynamic_cast<VX3D::CMeshBase*>(shape.get());
	if (!base)
		return false;
	// An instance stands where the shape's default transform puts it.
	const CVector pos = base->getDefaultPos()->getDefaultValue(), pivot = base->getDefaultPivot()->getDefaultValue();
	CMatrix place;
	place.translate(pos + pivot);
	place.rotateByQuat(base->getDefaultRotQuat()->getDefaultValue());
	place.scaleByVector(base->getDefaultScale()->getDefaultValue());
	place.translate(-pivot);
	auto placed = [&]() {
		for (CVector& v : vertices)
			v = place.mulPoint(v);
		return !triangles.empty();
	};
	if (auto* mesh = dynamic_cast<VX3D::CMesh*>(shape.get()))
	{
		std::vector<uint32> t;
		if (!mesh->getMeshGeom().retrieveVertices(vertices) || !mesh->getMeshGeom().retrieveTriangles(t))
			return false;
		triangles.assign(t.begin(), t.end());
		// A skin follows its skeleton, which stands in its bind pose.
		if (mesh->getMeshGeom().isSkinned())
			return !triangles.empty();
		return placed();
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
	if (g.isSkinned())
		return !triangles.empty();
	return placed();
}

namespace
{
// A point in clip space.
struct CClip
{
	float X, Y, Z, W;
};

CClip lerp(const CClip& a, const CClip& b, float t)
{
	return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t, a.W + (b.W - a.W) * t};
}

// Fills the pixels whose centre is inside the triangle, of either winding.
void fillTriangle(const float (&x)[3], const float (&y)[3], uint32_t width, uint32_t height, std::vector<uint8_t>& mask)
{
	const float area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
	if (area == 0.f)
		return;
	const int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
	const int x1 = std::min(int(width) - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
	const int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
	const int y1 = std::min(int(height) - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
	for (int py = y0; py <= y1; ++py)
		for (int px = x0; px <= x1; ++px)
		{
			const float cx = float(px) + 0.5f, cy = float(py) + 0.5f;
			const float w0 = (x[1] - cx) * (y[2] - cy) - (y[1] - cy) * (x[2] - cx);
			const float w1 = (x[2] - cx) * (y[0] - cy) - (y[2] - cy) * (x[0] - cx);
			const float w2 = (x[0] - cx) * (y[1] - cy) - (y[0] - cy) * (x[1] - cx);
			if ((w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0))
				mask[size_t(py) * width + size_t(px)] = 1;
		}
}
} // namespace

std::vector<uint8_t> silhouette(const std::vector<CVector>& vertices, const std::vector<uint32_t>& triangles,
                                const CMatrix& view, const CMatrix& projection, uint32_t width, uint32_t height)
{
	std::vector<uint8_t> mask(size_t(width) * height, 0);
	float p[16];
	projection.get(p);
	// The view space looks down +Y with +Z up; the projection takes the driver's eye space
	// (x right, y up, looking down -z).
	std::vector<CClip> clip(vertices.size());
	for (size_t i = 0; i < vertices.size(); ++i)
	{
		const CVector e = view.mulPoint(vertices[i]);
		const float ex = e.x, ey = e.z, ez = -e.y;
		clip[i] = {p[0] * ex + p[4] * ey + p[8] * ez + p[12], p[1] * ex + p[5] * ey + p[9] * ez + p[13],
		           p[2] * ex + p[6] * ey + p[10] * ez + p[14], p[3] * ex + p[7] * ey + p[11] * ez + p[15]};
	}
	for (size_t t = 0; t + 2 < triangles.size(); t += 3)
	{
		if (triangles[t] >= clip.size() || triangles[t + 1] >= clip.size() || triangles[t + 2] >= clip.size())
			continue;
		// Clipped by the near plane (z >= -w), as the driver clips it.
		std::vector<CClip> in = {clip[triangles[t]], clip[triangles[t + 1]], clip[triangles[t + 2]]}, out;
		for (size_t i = 0; i < in.size(); ++i)
		{
			const CClip& a = in[i];
			const CClip& b = in[(i + 1) % in.size()];
			const float da = a.Z + a.W, db = b.Z + b.W;
			if (da >= 0)
				out.push_back(a);
			if ((da >= 0) != (db >= 0))
				out.push_back(lerp(a, b, da / (da - db)));
		}
		if (out.size() < 3)
			continue;
		std::vector<float> sx(out.size()), sy(out.size());
		bool visible = true;
		for (size_t i = 0; i < out.size(); ++i)
		{
			if (out[i].W <= 0.f)
				visible = false;
			else
			{
				sx[i] = (out[i].X / out[i].W + 1.f) * 0.5f * float(width);
				sy[i] = (1.f - out[i].Y / out[i].W) * 0.5f * float(height);
			}
		}
		if (!visible)
			continue;
		for (size_t i = 1; i + 1 < out.size(); ++i)
		{
			const float x[3] = {sx[0], sx[i], sx[i + 1]}, y[3] = {sy[0], sy[i], sy[i + 1]};
			fillTriangle(x, y, width, height, mask);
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
