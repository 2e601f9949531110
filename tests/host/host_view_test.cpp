// The command-line host opening exported files in the viewer: a headless shot whose model is
// lit and textured, Reset camera framing models small, large and skinned, the export's View in a
// real window (the viewer's main frame) closed by its Escape key, the view there panned, turned and
// zoomed with the mouse, and the options' errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "fuzz_held_images.h"
#include "test_support.h"
#include "virtual_display.h"
#include "vyx/3d/animation.h"
#include "vyx/3d/instance_group.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/particle_system_shape.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_shape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/track_keyframer.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "win/registry.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace VXMISC;

namespace
{
const std::string Models = "/usr/share/assimp/models";

std::string readText(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream s;
	s << in.rdbuf();
	return s.str();
}

// A child process with its output in files, in the test's folder; it works in workDir when one is
// given, else in the test's.
class CChild
{
public:
	CChild(const std::string& exe, std::vector<std::string> args, const std::vector<std::string>& env,
	       const fs::path& dir, const fs::path& workDir = fs::path())
	    : _Out(dir / "child.out"), _Err(dir / "child.err")
	{
		args.insert(args.begin(), exe);
		std::vector<char*> argv, envp;
		for (std::string& a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		std::vector<std::string> envCopy = env;
		for (std::string& e : envCopy)
			envp.push_back(e.data());
		envp.push_back(nullptr);
		posix_spawn_file_actions_t fa;
		posix_spawn_file_actions_init(&fa);
		if (!workDir.empty())
			posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());
		posix_spawn_file_actions_addopen(&fa, 1, _Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen(&fa, 2, _Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (posix_spawn(&_Pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
			_Pid = -1;
		posix_spawn_file_actions_destroy(&fa);
	}
	~CChild()
	{
		// Asked to end first, so that an X server removes its lock.
		if (_Pid > 0 && _Status < 0)
		{
			::kill(_Pid, SIGTERM);
			if (wait(5) < 0)
			{
				::kill(_Pid, SIGKILL);
				::waitpid(_Pid, nullptr, 0);
			}
		}
	}
	CChild(const CChild&) = delete;
	CChild& operator=(const CChild&) = delete;

	// The exit status, or -1 while it runs after that many seconds.
	int wait(double seconds)
	{
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (_Pid > 0 && _Status < 0)
		{
			int status = 0;
			if (::waitpid(_Pid, &status, WNOHANG) == _Pid)
				_Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			else if (std::chrono::steady_clock::now() > end)
				break;
			else
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return _Status;
	}
	std::string out() const { return readText(_Out); }
	std::string err() const { return readText(_Err); }

private:
	fs::path _Out, _Err;
	pid_t _Pid = -1;
	int _Status = -1;
};

// What a frame shows: the box around the pixels that are not the background, and how many of those
// have the texture's hue (red over green over blue).
struct CFrame
{
	uint32_t Width = 0, Height = 0, Model = 0, Textured = 0;
	uint32_t X0 = ~0u, Y0 = ~0u, X1 = 0, Y1 = 0;
	double coverage() const
	{
		return Model ? double(X1 - X0 + 1) * double(Y1 - Y0 + 1) / (double(Width) * double(Height)) : 0.0;
	}
};

CFrame readFrame(const fs::path& png)
{
	CFrame frame;
	CBitmap picture;
	CIFile file;
	if (!file.open(png.string()) || !picture.load(file) || !picture.convertToType(CBitmap::RGBA))
		return frame;
	frame.Width = picture.getWidth();
	frame.Height = picture.getHeight();
	const auto& pixels = picture.getPixels();
	for (uint32_t y = 0; y < frame.Height; ++y)
		for (uint32_t x = 0; x < frame.Width; ++x)
		{
			const uint8_t* p = &pixels[(size_t(y) * frame.Width + x) * 4];
			// The viewer's background is black.
			if (p[0] + p[1] + p[2] < 24)
				continue;
			++frame.Model;
			frame.Textured += p[0] > p[1] + 30 && p[1] > p[2] + 30;
			frame.X0 = std::min(frame.X0, x);
			frame.X1 = std::max(frame.X1, x);
			frame.Y0 = std::min(frame.Y0, y);
			frame.Y1 = std::max(frame.Y1, y);
		}
	return frame;
}

// The pixels of a picture that are not the viewer's black background.
std::vector<bool> modelMask(const fs::path& png, uint32_t& width, uint32_t& height)
{
	CBitmap picture;
	CIFile file;
	std::vector<bool> mask;
	width = height = 0;
	if (!file.open(png.string()) || !picture.load(file) || !picture.convertToType(CBitmap::RGBA))
		return mask;
	width = picture.getWidth();
	height = picture.getHeight();
	mask.resize(size_t(width) * height);
	for (size_t i = 0; i < mask.size(); ++i)
	{
		const uint8_t* p = &picture.getPixels()[i * 4];
		mask[i] = p[0] + p[1] + p[2] >= 24;
	}
	return mask;
}

// Whole inside the frame: drawn, and touching none of its sides.
bool wholeInside(const CFrame& f)
{
	return f.Model > 50 && f.X0 > 0 && f.Y0 > 0 && f.X1 + 1 < f.Width && f.Y1 + 1 < f.Height;
}

// Framed: whole inside the frame, its box taking between least and most of it, its middle within
// off of the frame's.
void expectFramedInTheMiddle(const CFrame& f, double least, double most, double off)
{
	EXPECT_TRUE(wholeInside(f)) << f.X0 << "," << f.Y0 << " - " << f.X1 << "," << f.Y1;
	EXPECT_GT(f.coverage(), least);
	EXPECT_LT(f.coverage(), most);
	const double cx = (f.X0 + f.X1) / 2.0 / f.Width, cy = (f.Y0 + f.Y1) / 2.0 / f.Height;
	EXPECT_NEAR(cx, 0.5, off);
	EXPECT_NEAR(cy, 0.5, off);
}

// An OBJ box of that side standing on the origin (or on that place of the file, in its axes), +Y up
// as OBJ files are, textured with an orange map beside it, of mapSide pixels a side.
void writeTexturedBox(const fs::path& dir, const std::string& name, float side, uint32_t mapSide = 8,
                      const CVector& at = CVector(0, 0, 0))
{
	CBitmap map;
	map.resize(mapSide, mapSide, CBitmap::RGBA);
	auto& pixels = map.getPixels();
	for (size_t i = 0; i < pixels.size(); i += 4)
	{
		pixels[i] = 230;
		pixels[i + 1] = 130;
		pixels[i + 2] = 40;
		pixels[i + 3] = 255;
	}
	COFile tga;
	ASSERT_TRUE(tga.open((dir / (name + ".tga")).string()));
	ASSERT_TRUE(map.writeTGA(tga, 24));
	tga.close();
	std::ofstream(dir / (name + ".mtl")) << "newmtl orange\nKd 1 1 1\nmap_Kd " << name << ".tga\n";
	std::ofstream obj(dir / (name + ".obj"));
	obj.precision(9);
	const float h = side / 2;
	obj << "mtllib " << name << ".mtl\no " << name << "\n";
	for (int i = 0; i < 8; ++i)
		obj << "v " << at.x + (i & 1 ? h : -h) << " " << at.y + (i & 2 ? side : 0.f) << " " << at.z + (i & 4 ? h : -h)
		    << "\n";
	obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl orange\n";
	// Each face counter-clockwise seen from outside.
	const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}};
	for (const auto& f : faces)
		obj << "f " << f[0] << "/1 " << f[1] << "/2 " << f[2] << "/3 " << f[3] << "/4\n";
}

// A .ps of one source at the origin whose emitter sends out white faces of that side at that
// speed, each living a second and a half: all around, or up in a narrow cone under gravity (a
// fountain, whose drops fall back past the nozzle). The system keeps the box given, when one is,
// as a system made in the editor does. Its faces draw the texture file named, when one is.
void writeEffect(const fs::path& path, bool fountain, float speed, float side, const CAABBox* kept = nullptr,
                 const std::string& texture = std::string())
{
	VX3D::CParticleSystem ps;
	if (kept)
	{
		ps.setAutoComputeBBox(false);
		ps.setPrecomputedBBox(*kept);
	}
	auto* source = new VX3D::CPSLocated;
	ps.attach(source);
	source->setLastForever();
	auto* drops = new VX3D::CPSLocated;
	ps.attach(drops);
	drops->setInitialLife(1.5f);
	drops->resize(400);
	VX3D::CPSEmitter* emitter = nullptr;
	if (fountain)
	{
		auto* cone = new VX3D::CPSEmitterConic;
		cone->setDirection(CVector(0, 0, 1));
		cone->setRadius(0.2f);
		cone->setEmissionStrength(speed);
		emitter = cone;
		auto* gravity = new VX3D::CPSGravity;
		source->bind(gravity);
		gravity->attachTarget(drops);
		gravity->setIntensity(9.8f);
	}
	else
	{
		auto* omni = new VX3D::CPSEmitterOmni;
		omni->setEmissionStrength(speed);
		emitter = omni;
	}
	source->bind(emitter);
	emitter->setEmittedType(drops);
	emitter->setEmissionType(VX3D::CPSEmitter::regular);
	emitter->setPeriod(0.01f);
	emitter->setGenNb(2);
	emitter->setSpeedInheritanceFactor(0.f);
	auto* faces = new VX3D::CPSFaceLookAt;
	drops->bind(faces);
	faces->setSize(side);
	if (!texture.empty())
		faces->setTexture(new VX3D::CTextureFile(texture));
	source->newElement(CVector(0, 0, 0));
	VX3D::CParticleSystemShape shape;
	shape.buildFromPS(ps);
	VX3D::CShapeStream stream(&shape);
	COFile out;
	ASSERT_TRUE(out.open(path.string()));
	stream.serial(out);
}

// An instance group of these shapes, the nth at x = 3 n.
void writeGroup(const fs::path& path, const std::vector<std::string>& shapes, const std::vector<bool>& excluded = {})
{
	VX3D::CInstanceGroup::TInstanceArray instances(shapes.size());
	for (size_t i = 0; i < shapes.size(); ++i)
	{
		instances[i].ShapeName = shapes[i];
		instances[i].ExcludedFromScene = i < excluded.size() && excluded[i];
		instances[i].Position = CVector(3.f * float(i), 0, 0);
	}
	VX3D::CInstanceGroup group;
	group.build(CVector(0, 0, 0), instances, {}, {});
	COFile out;
	ASSERT_TRUE(out.open(path.string()));
	group.serial(out);
}

// A .shape of lit grey boxes (centre, half side), faces wound counter-clockwise from outside,
// placed by the scale its shape keeps as the export's decomposition writes a node's; mirrorX
// negates x in the vertices instead (the faces wound back to face out). Of that opacity.
void writeBoxes(const fs::path& path, const std::vector<std::pair<CVector, float>>& boxes, const CVector& scale,
                bool mirrorX = false, uint8_t opacity = 255, bool black = false)
{
	VX3D::CMesh::CMeshBuild build;
	build.VertexFlags = VX3D::CVertexBuffer::PositionFlag | VX3D::CVertexBuffer::NormalFlag;
	const float sx = mirrorX ? -1.f : 1.f;
	for (const auto& [centre, half] : boxes)
		for (int axis = 0; axis < 3; ++axis)
			for (float side : {-1.f, 1.f})
			{
				// The face's normal n, and u, v with u ^ v = n.
				float fn[3] = {0, 0, 0}, fu[3] = {0, 0, 0}, fv[3] = {0, 0, 0};
				fn[axis] = side;
				fu[(axis + 1) % 3] = 1;
				fv[(axis + 2) % 3] = side;
				const CVector n(fn[0], fn[1], fn[2]), u(fu[0], fu[1], fu[2]), v(fv[0], fv[1], fv[2]);
				const sint32 first = sint32(build.Vertices.size());
				for (const auto& [a, b] : {std::pair(-1.f, -1.f), {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
				{
					CVector p = centre + (n + u * a + v * b) * half;
					p.x *= sx;
					build.Vertices.push_back(p);
				}
				const CVector normal(n.x * sx, n.y, n.z);
				for (const auto& t : {std::array<sint32, 3>{0, 1, 2}, {0, 2, 3}})
				{
					VX3D::CMesh::CFace f;
					for (int i = 0; i < 3; ++i)
					{
						f.Corner[mirrorX ? 2 - i : i].Vertex = first + t[size_t(i)];
						f.Corner[i].Normal = normal;
					}
					f.MaterialId = 0;
					build.Faces.push_back(f);
				}
			}
	VX3D::CMeshBase::CMeshBaseBuild base;
	base.DefaultScale = scale;
	VX3D::CMaterial grey;
	grey.initLit();
	grey.setLighting(true, CRGBA(0, 0, 0), CRGBA(60, 60, 60), CRGBA(200, 200, 200), CRGBA(0, 0, 0));
	if (black)
		grey.setLighting(true, CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0), CRGBA(0, 0, 0));
	grey.setOpacity(opacity);
	if (opacity < 255)
	{
		grey.setBlend(true);
		grey.setBlendFunc(VX3D::CMaterial::BlendSrcAlpha, VX3D::CMaterial::BlendInvSrcAlpha);
	}
	base.Materials.push_back(grey);
	VX3D::CMesh mesh;
	mesh.build(base, build);
	VX3D::CShapeStream stream(&mesh);
	COFile out;
	ASSERT_TRUE(out.open(path.string()));
	stream.serial(out);
}

// A .shape of one lit square on the ground, facing down: one-sided, it shows nothing from above.
void writeFloorFacingDown(const fs::path& path)
{
	VX3D::CMesh::CMeshBuild build;
	build.VertexFlags = VX3D::CVertexBuffer::PositionFlag | VX3D::CVertexBuffer::NormalFlag;
	build.Vertices = {CVector(-1, -1, 0), CVector(-1, 1, 0), CVector(1, 1, 0), CVector(1, -1, 0)};
	for (const auto& t : {std::array<sint32, 3>{0, 1, 2}, {0, 2, 3}})
	{
		VX3D::CMesh::CFace f;
		for (int i = 0; i < 3; ++i)
		{
			f.Corner[i].Vertex = t[size_t(i)];
			f.Corner[i].Normal = CVector(0, 0, -1);
		}
		build.Faces.push_back(f);
	}
	VX3D::CMeshBase::CMeshBaseBuild base;
	VX3D::CMaterial grey;
	grey.initLit();
	grey.setLighting(true, CRGBA(0, 0, 0), CRGBA(60, 60, 60), CRGBA(200, 200, 200), CRGBA(0, 0, 0));
	base.Materials.push_back(grey);
	VX3D::CMesh mesh;
	mesh.build(base, build);
	VX3D::CShapeStream stream(&mesh);
	COFile out;
	ASSERT_TRUE(out.open(path.string()));
	stream.serial(out);
}

// How many pixels of two pictures of one size differ by more than a rounding in some channel;
// all of them when the sizes differ or one does not read.
size_t differingPixels(const fs::path& a, const fs::path& b)
{
	CBitmap pa, pb;
	CIFile fa, fb;
	if (!fa.open(a.string()) || !pa.load(fa) || !pa.convertToType(CBitmap::RGBA) || !fb.open(b.string()) ||
	    !pb.load(fb) || !pb.convertToType(CBitmap::RGBA) || pa.getWidth() != pb.getWidth() ||
	    pa.getHeight() != pb.getHeight())
		return ~size_t(0);
	size_t n = 0;
	for (size_t i = 0; i < pa.getPixels().size(); i += 4)
		for (size_t c = 0; c < 3; ++c)
			if (std::abs(int(pa.getPixels()[i + c]) - int(pb.getPixels()[i + c])) > 3)
			{
				++n;
				break;
			}
	return n;
}

class HostView : public testing::Test
{
protected:
	void SetUp() override
	{
		static int counter = 0;
		Dir = VXTEST::workDir() / ("host_view_" + std::to_string(++counter));
		fs::create_directories(Dir);
		// The children's registry of their own, no leak report for the plug-in's data; nothing
		// tells them where the viewer, its configuration or the drivers are.
		for (char** e = environ; *e; ++e)
		{
			const std::string entry = *e;
			if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0 &&
			    entry.rfind("DISPLAY=", 0) != 0)
				Env.push_back(entry);
		}
		const char* asan = std::getenv("ASAN_OPTIONS");
		Env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan + std::string(":") : "") + "detect_leaks=0");
		Env.push_back("XDG_CONFIG_HOME=" + (Dir / "config").string());
		// The registry the children read and write: the test's own, where the test writes it.
		setChildEnv("VYX_CONFIG_HOME", (Dir / "config").string());
	}
	// The children's variable set to value in place of the one they would inherit.
	void setChildEnv(const std::string& name, const std::string& value)
	{
		std::erase_if(Env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
		Env.push_back(name + "=" + value);
	}
	std::vector<std::string> boxOnTheDisplay(const class CVirtualDisplay& display);
	void expectDrawnGreen(const std::string& material, bool lit);
	int host(const std::vector<std::string>& args, std::string* err = nullptr, double seconds = 120,
	         const fs::path& workDir = fs::path(), std::string* out = nullptr)
	{
		CChild child(VYX_HOST_EXE, args, Env, Dir, workDir);
		const int status = child.wait(seconds);
		if (err)
			*err = child.err();
		if (out)
			*out = child.out();
		return status;
	}
	// Exports the node of the model as a shape (and, for a skinned one, its skeleton and
	// animation from root) into the test's folder.
	void exportModel(const std::string& model, const std::string& node, const std::string& stem,
	                 const std::string& root = std::string())
	{
		std::vector<std::string> args = {
		    "--plugin", VYX_EXPORT_PLUGIN,
		    "--import", model,
		    "--script", "VyxExportShape $'" + node + "' \"" + (Dir / (stem + ".shape")).string() + "\""};
		if (!root.empty())
			for (const std::string& s :
			     {"VyxExportSkeleton $'" + root + "' \"" + (Dir / (stem + ".skel")).string() + "\"",
			      "VyxExportAnimation #($'" + root + "') \"" + (Dir / (stem + ".anim")).string() + "\" false"})
				args.insert(args.end(), {"--script", s});
		std::string err;
		ASSERT_EQ(host(args, &err), 0) << err;
		ASSERT_TRUE(fs::exists(Dir / (stem + ".shape"))) << err;
	}
	fs::path Dir;
	std::vector<std::string> Env;
};

} // namespace

TEST_F(HostView, ShotOfATexturedShapeShowsItLitAndTextured)
{
	writeTexturedBox(Dir, "crate", 2.f);
	exportModel((Dir / "crate.obj").string(), "crate", "crate");
	std::string err;
	ASSERT_EQ(host({"--view", (Dir / "crate.shape").string(), "--shot", (Dir / "crate.png").string()}, &err), 0) << err;
	const CFrame frame = readFrame(Dir / "crate.png");
	ASSERT_GT(frame.Width, 0u) << "no picture";
	ASSERT_GT(frame.Model, frame.Width * frame.Height / 20) << "the box is not in the frame";
	// Lit, not black, and in its map's colour over most of it.
	EXPECT_GT(frame.Textured, frame.Model * 3 / 4);

	// A later frame asked for is written as well.
	ASSERT_EQ(
	    host({"--view", (Dir / "crate.shape").string(), "--shot", (Dir / "late.png").string(), "--frame", "12"}, &err),
	    0)
	    << err;
	EXPECT_GT(readFrame(Dir / "late.png").Textured, 0u);

	// A folder is no picture file: refused, and nothing left beside it.
	fs::create_directory(Dir / "shots");
	EXPECT_EQ(host({"--view", (Dir / "crate.shape").string(), "--shot", (Dir / "shots").string()}, &err), 1);
	EXPECT_EQ(err, "vyx_host: " + (Dir / "shots").string() + ": cannot be written: it is a folder\n");
	EXPECT_FALSE(fs::exists(Dir / "shots.tmp0"));

	// A mesh given as the skeleton: named, before the viewer starts.
	const std::string crate = (Dir / "crate.shape").string();
	EXPECT_EQ(host({"--view", crate, "--skeleton", crate, "--shot", (Dir / "skinned.png").string()}, &err), 1);
	EXPECT_EQ(err, "vyx_host: " + crate + ": holds a shape, not a skeleton (a shape goes with --view)\n");
	EXPECT_FALSE(fs::exists(Dir / "skinned.png"));
}

// A map whose sides are no powers of 2 keeps its colours; the export names the textures, and a
// texture found neither beside the shape nor on the search paths is told by the export and, once,
// by the viewer.
TEST_F(HostView, TexturesOfAnySizeAreDrawnAndAMissingOneIsNamed)
{
	writeTexturedBox(Dir, "odd", 2.f, 211);
	const fs::path work = Dir / "work", alone = Dir / "alone";
	fs::create_directories(work);
	fs::create_directories(alone);
	const std::string shape = (Dir / "odd.shape").string(), lone = (alone / "odd.shape").string();
	const std::string script = "VyxExportShape $'odd' \"" + shape + "\"; VyxExportShape $'odd' \"" + lone + "\"";
	std::string err, out;
	ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", (Dir / "odd.obj").string(), "--script", script}, &err,
	               120, work, &out),
	          0)
	    << err;
	const std::string missing = lone + ": texture odd.tga not found on the search paths: drawn grey\n";
	EXPECT_NE(out.find(shape + " (" + std::to_string(fs::file_size(shape)) + " bytes), textures odd.tga\n"),
	          std::string::npos)
	    << out;
	EXPECT_NE(out.find(lone + " (" + std::to_string(fs::file_size(lone)) + " bytes), textures odd.tga\n"),
	          std::string::npos)
	    << out;
	EXPECT_EQ(err, "vyx_host: " + missing);

	ASSERT_EQ(host({"--view", shape, "--shot", (Dir / "odd.png").string()}, &err, 120, work), 0) << err;
	const CFrame frame = readFrame(Dir / "odd.png");
	ASSERT_GT(frame.Model, frame.Width * frame.Height / 20) << "the box is not in the frame";
	EXPECT_GT(frame.Textured, frame.Model * 3 / 4) << "drawn without its map's colour";
	EXPECT_EQ(err.find("drawn grey"), std::string::npos) << err;

	ASSERT_EQ(host({"--view", lone, "--shot", (Dir / "lone.png").string(), "--frame", "5"}, &err, 120, work), 0) << err;
	EXPECT_EQ(err, missing);
	const CFrame grey = readFrame(Dir / "lone.png");
	ASSERT_GT(grey.Model, grey.Width * grey.Height / 20);
	EXPECT_EQ(grey.Textured, 0u);
}

// A mirroring scale draws a shape right side out and keeps it in the view: each picture as that of
// the same shape unmirrored, or mirrored in its vertices.
TEST_F(HostView, MirroredShapesAreDrawnRightSideOut)
{
	const std::vector<std::pair<CVector, float>> cube = {{CVector(0, 0, 0), 0.5f}}, tall = {{CVector(0, 0, 0), 0.5f}},
	                                             twoBoxes = {{CVector(0, 0, 0), 0.5f}, {CVector(1.1f, 0.6f, 0), 0.2f}};
	const struct
	{
		const char* Name;
		const std::vector<std::pair<CVector, float>>& Boxes;
		CVector Scale;
		bool MirrorX;
		CVector ReferenceScale;
		bool ReferenceMirrorX;
	} cases[] = {
	    {"cube", cube, CVector(-1, -1, -1), false, CVector(1, 1, 1), false},
	    {"tall", tall, CVector(-1, 2, 1), false, CVector(1, 2, 1), false},
	    {"small", cube, CVector(-0.1f, -0.1f, -0.1f), false, CVector(0.1f, 0.1f, 0.1f), false},
	    {"asymmetric", twoBoxes, CVector(-1, 1, 1), false, CVector(1, 1, 1), true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		const std::string name = c.Name;
		writeBoxes(Dir / (name + ".shape"), c.Boxes, c.Scale, c.MirrorX);
		writeBoxes(Dir / (name + "_ref.shape"), c.Boxes, c.ReferenceScale, c.ReferenceMirrorX);
		std::string err;
		for (const std::string& stem : {name, name + "_ref"})
			ASSERT_EQ(host({"--view", (Dir / (stem + ".shape")).string(), "--shot", (Dir / (stem + ".png")).string(),
			                "--size", "200x150"},
			               &err),
			          0)
			    << err;
		const CFrame frame = readFrame(Dir / (name + ".png"));
		EXPECT_TRUE(wholeInside(frame)) << "not drawn, or cut";
		EXPECT_EQ(differingPixels(Dir / (name + ".png"), Dir / (name + "_ref.png")), 0u);
	}
}

// A shot that shows only the background says so and what the viewer knows of why; one whose named
// files gave nothing to draw fails, and one of the empty scene says that no file was named. A shot
// that shows something says nothing.
TEST_F(HostView, ShotThatDrawsNothingSaysSo)
{
	writeBoxes(Dir / "box.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1));
	writeBoxes(Dir / "clear.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1), false, 0);
	writeBoxes(Dir / "black.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1), false, 255, true);
	writeFloorFacingDown(Dir / "floor.shape");
	// A shape of no faces, as the export writes of a mesh of lines alone.
	writeBoxes(Dir / "faceless.shape", {}, CVector(1, 1, 1));
	writeBoxes(Dir / "nan.shape", {{CVector(std::nanf(""), 0, 0), 0.5f}}, CVector(1, 1, 1));
	writeGroup(Dir / "gone.ig", {"gone.shape", "lost.shape"});
	// Names from a damaged group: control bytes and broken UTF-8 shown as \xNN, a long one by its ends.
	const std::string longName = std::string(300000, 'n') + ".shape";
	writeGroup(Dir / "raw.ig", {"esc\x1b[2J\xff.shape", longName});
	const std::string shownLong = std::string(128, 'n') + "..." + std::string(122, 'n') + ".shape";
	// An entry left out of the scene is not drawn, and not looked for either.
	writeGroup(Dir / "left.ig", {"box.shape", "floor.shape"}, {false, true});
	// Nor is one of no shape, as a dummy's.
	writeGroup(Dir / "dummy.ig", {"", "box.shape"});
	// A group of no instance, or of none that draws, has no faces to tell of.
	writeGroup(Dir / "none.ig", {});
	writeGroup(Dir / "dummies.ig", {"", "box.shape"}, {false, true});
	const auto png = [&](const std::string& stem) { return (Dir / (stem + ".png")).string(); };
	const struct
	{
		std::vector<std::string> Files;
		std::string Picture;
		int Exit;
		std::string Err;
	} cases[] = {
	    {{(Dir / "box.shape").string()}, "box", 0, ""},
	    {{}, "empty", 0, png("empty") + ": nothing was drawn: no file was named\n"},
	    {{(Dir / "floor.shape").string()},
	     "floor",
	     0,
	     png("floor") + ": nothing was drawn: its faces are seen from behind, from the +X +Y +Z side Reset camera "
	                    "looks from: they are drawn from their front only\n"},
	    {{(Dir / "faceless.shape").string()},
	     "faceless",
	     0,
	     png("faceless") + ": nothing was drawn: " + (Dir / "faceless.shape").string() + " has no faces\n"},
	    {{(Dir / "black.shape").string()},
	     "black",
	     0,
	     png("black") + ": nothing was drawn: its faces are in view, drawn in the background's colour\n"},
	    {{(Dir / "clear.shape").string()},
	     "clear",
	     0,
	     png("clear") + ": nothing was drawn: material 0 of " + (Dir / "clear.shape").string() + " has opacity 0\n"},
	    {{(Dir / "nan.shape").string()},
	     "nan",
	     0,
	     png("nan") + ": nothing was drawn: " + (Dir / "nan.shape").string() + " has a vertex that is not finite\n"},
	    {{(Dir / "left.ig").string()}, "left", 0, ""},
	    {{(Dir / "dummy.ig").string()}, "dummy", 0, ""},
	    {{(Dir / "none.ig").string()},
	     "none",
	     1,
	     "vyx_host: " + png("none") + ": nothing was drawn: " + (Dir / "none.ig").string() + " holds no instance\n"},
	    {{(Dir / "dummies.ig").string()},
	     "dummies",
	     1,
	     "vyx_host: " + png("dummies") + ": nothing was drawn: " + (Dir / "dummies.ig").string() +
	         " holds no instance of a shape to draw (a dummy's names none; one left out of the scene is not drawn)\n"},
	    {{(Dir / "gone.ig").string()},
	     "gone",
	     1,
	     (Dir / "gone.ig").string() + ": shape gone.shape not found on the search paths: not drawn\n" +
	         (Dir / "gone.ig").string() + ": shape lost.shape not found on the search paths: not drawn\n" +
	         "vyx_host: " + png("gone") +
	         ": nothing was drawn: shape gone.shape not found; shape lost.shape not found\n"},
	    {{(Dir / "raw.ig").string()},
	     "raw",
	     1,
	     (Dir / "raw.ig").string() + ": shape esc\\x1b[2J\\xff.shape not found on the search paths: not drawn\n" +
	         (Dir / "raw.ig").string() + ": shape " + shownLong + " not found on the search paths: not drawn\n" +
	         "vyx_host: " + png("raw") + ": nothing was drawn: shape esc\\x1b[2J\\xff.shape not found; shape " +
	         shownLong + " not found\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Picture);
		std::vector<std::string> args = {"--view"};
		args.insert(args.end(), c.Files.begin(), c.Files.end());
		args.insert(args.end(), {"--shot", png(c.Picture), "--size", "160x120"});
		std::string err;
		EXPECT_EQ(host(args, &err), c.Exit) << err;
		EXPECT_EQ(err, c.Err);
		EXPECT_TRUE(fs::exists(png(c.Picture)));
	}
}

// A group whose shape file is cut or damaged is refused naming that shape, its file and the cause,
// not thrown out of the viewer; the shape file is kept.
TEST_F(HostView, GroupWithDamagedShapeIsRefused)
{
	writeBoxes(Dir / "box.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1));
	const std::string whole = readText(Dir / "box.shape");
	writeGroup(Dir / "boxes.ig", {"box.shape"});
	const size_t half = whole.size() / 2;
	const struct
	{
		const char* Name;
		std::string Bytes;
	} cases[] = {
	    {"cut at 5%", whole.substr(0, whole.size() / 20)},
	    {"cut at half", whole.substr(0, half)},
	    {"cut at 97%", whole.substr(0, whole.size() * 97 / 100)},
	    {"second half 0xff", whole.substr(0, half) + std::string(whole.size() - half, '\xff')},
	    {"all 0xff", std::string(whole.size(), '\xff')},
	};
	const std::string shape = (Dir / "box.shape").string(), ig = (Dir / "boxes.ig").string();
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::ofstream(shape, std::ios::binary) << c.Bytes;
		std::string err;
		EXPECT_EQ(host({"--view", ig, "--shot", (Dir / "x.png").string(), "--size", "160x120"}, &err), 1) << err;
		EXPECT_NE(err.find(shape), std::string::npos) << err;
		EXPECT_NE(err.find(ig + ": its shape box.shape cannot be read: "), std::string::npos) << err;
		EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
		EXPECT_EQ(readText(shape), c.Bytes);
	}
	// One that is there but does not open is told with why, not as a shape not found.
	const std::pair<std::function<void()>, std::string> unread[] = {
	    {[&] { std::ofstream(shape, std::ios::binary).close(); }, "the file is empty"},
	    {[&] { fs::create_directory(shape); }, "it is a folder"},
	    {[&] { ASSERT_EQ(::mkfifo(shape.c_str(), 0600), 0); }, "it is no plain file"},
	};
	for (const auto& [make, why] : unread)
	{
		SCOPED_TRACE(why);
		fs::remove(shape);
		make();
		std::string err;
		EXPECT_EQ(host({"--view", ig, "--shot", (Dir / "x.png").string(), "--size", "160x120"}, &err), 1) << err;
		EXPECT_NE(err.find(ig + ": its shape box.shape cannot be read: " + shape + ": " + why), std::string::npos)
		    << err;
	}
	fs::remove(shape);
}

// A damaged shape of a group is named as the group names its folder, as the other messages of the
// group name it: bare beside a group in the working folder, never as "./box.shape".
TEST_F(HostView, GroupWithDamagedShapeNamesItAsTheGroupsFolderDoes)
{
	fs::create_directories(Dir / "sub");
	writeBoxes(Dir / "sub" / "box.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1));
	const std::string whole = readText(Dir / "sub" / "box.shape");
	writeGroup(Dir / "sub" / "boxes.ig", {"box.shape"});
	std::string unregistered = whole;
	const size_t name = unregistered.find("CMesh");
	ASSERT_NE(name, std::string::npos);
	unregistered[name] = 'X';
	const struct
	{
		std::string Bytes, Told;
	} cases[] = {
	    {whole.substr(0, whole.size() / 2), "box.shape: truncated or damaged: "},
	    {whole.substr(0, 40), "Read error in file 'box.shape'"},
	    {unregistered, "box.shape: damaged (Class not registered)"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Told);
		std::ofstream(Dir / "sub" / "box.shape", std::ios::binary) << c.Bytes;
		for (const auto& [workDir, group] : {std::pair<fs::path, std::string>{Dir / "sub", ""}, {Dir, "sub/"}})
		{
			std::string err;
			EXPECT_EQ(host({"--view", group + "boxes.ig", "--shot", (Dir / "x.png").string(), "--size", "160x120"},
			               &err, 120, workDir),
			          1)
			    << err;
			std::string told = c.Told;
			for (size_t at = told.find("box.shape"); at != std::string::npos; at = told.find("box.shape", at + 10))
				told.insert(at, group);
			EXPECT_NE(err.find("vyx_host: " + group + "boxes.ig: its shape box.shape cannot be read: " + told),
			          std::string::npos)
			    << err;
			EXPECT_EQ(err.find("./"), std::string::npos) << err;
		}
	}
	fs::remove_all(Dir / "sub");
}

// A shot whose picture would replace a file it reads is refused, whatever name reaches the file, and
// the file kept; one that cannot be written for want of room says so.
TEST_F(HostView, ShotThatWouldReplaceWhatItReadsOrCannotBeWrittenIsRefused)
{
	writeBoxes(Dir / "box.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1));
	writeGroup(Dir / "boxes.ig", {"box.shape"});
	// As the export names its shapes: after their nodes, without the extension the viewer adds.
	writeGroup(Dir / "nodes.ig", {"box"});
	// Read as files only once the shot is allowed.
	std::ofstream(Dir / "s.skel") << "skeleton";
	std::ofstream(Dir / "a.anim") << "animation";
	fs::create_hard_link(Dir / "box.shape", Dir / "linked.png");
	const std::string box = (Dir / "box.shape").string(), ig = (Dir / "boxes.ig").string(),
	                  nodes = (Dir / "nodes.ig").string(), skel = (Dir / "s.skel").string(),
	                  anim = (Dir / "a.anim").string();
	const std::map<std::string, std::string> kept = {
	    {box, readText(box)}, {ig, readText(ig)}, {skel, readText(skel)}, {anim, readText(anim)}};
	const struct
	{
		std::vector<std::string> Args;
		std::string Shot, Read;
	} cases[] = {
	    {{"--view", box}, box, "--view " + box},
	    {{"--view", box}, (Dir / "." / "box.shape").string(), "--view " + box},
	    {{"--view", box}, (Dir / "linked.png").string(), "--view " + box},
	    {{"--view", box, "--skeleton", skel}, skel, "--skeleton " + skel},
	    {{"--view", box, "--anim", anim}, anim, "--anim " + anim},
	    {{"--view", ig}, ig, "--view " + ig},
	    {{"--view", ig}, box, "a shape of " + ig + " " + box},
	    {{"--view", nodes}, box, "a shape of " + nodes + " " + box},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Shot + " of " + c.Read);
		std::vector<std::string> args = c.Args;
		args.insert(args.end(), {"--shot", c.Shot});
		std::string err;
		EXPECT_EQ(host(args, &err), 1);
		EXPECT_EQ(err, "vyx_host: " + c.Shot + ": the shot would replace a file it reads (" + c.Read +
		                   "): name another file for the picture\n");
		for (const auto& [path, bytes] : kept)
			EXPECT_EQ(readText(path), bytes) << path;
	}

	// Past the file size limit (its signal ignored), as on a full disk: the cause, and nothing left.
	const fs::path big = Dir / "big.png";
	CChild child("/bin/sh",
	             {"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", VYX_HOST_EXE, "--view", box, "--shot",
	              big.string(), "--size", "2000x2000"},
	             Env, Dir);
	EXPECT_EQ(child.wait(120), 1);
	EXPECT_NE(child.err().find("vyx_host: " + big.string() + ": cannot be written: File too large\n"),
	          std::string::npos)
	    << child.err();
	EXPECT_FALSE(fs::exists(big));
	EXPECT_FALSE(fs::exists(big.string() + ".tmp0"));
}

// A particle system's texture is a texture its shape draws: one found nowhere is told as drawn grey,
// and a shot named as the one found beside it is refused, the texture kept.
TEST_F(HostView, AParticleSystemsTextureIsToldAndKeptAsAShapesIs)
{
	const std::string ps = (Dir / "fx.ps").string(), drop = (Dir / "drop.tga").string();
	writeEffect(ps, true, 5.f, 0.1f, nullptr, "drop.tga");
	std::string err;
	ASSERT_EQ(host({"--view", ps, "--shot", (Dir / "fx.png").string(), "--size", "160x120"}, &err), 0) << err;
	EXPECT_EQ(err, ps + ": texture drop.tga not found on the search paths: drawn grey\n");

	CBitmap map;
	map.resize(8, 8, CBitmap::RGBA);
	{
		COFile tga;
		ASSERT_TRUE(tga.open(drop));
		ASSERT_TRUE(map.writeTGA(tga, 24));
	}
	const std::string bytes = readText(drop);
	ASSERT_EQ(host({"--view", ps, "--shot", (Dir / "fx.png").string(), "--size", "160x120"}, &err), 0) << err;
	EXPECT_EQ(err, "");
	EXPECT_EQ(host({"--view", ps, "--shot", drop, "--size", "160x120"}, &err), 1);
	EXPECT_EQ(err, "vyx_host: " + drop + ": the shot would replace a file it reads (a texture of " + ps + " " + drop +
	                   "): name another file for the picture\n");
	EXPECT_EQ(readText(drop), bytes);
}

// A shot named as a texture its shape draws is refused and the texture kept: found beside the
// shape, whatever its letter case there, or through another name of the same file.
TEST_F(HostView, ShotThatWouldReplaceATextureItDrawsIsRefused)
{
	writeTexturedBox(Dir, "crate", 2.f);
	exportModel((Dir / "crate.obj").string(), "crate", "crate");
	writeGroup(Dir / "crates.ig", {"crate.shape"});
	fs::create_directories(Dir / "other");
	fs::rename(Dir / "crate.tga", Dir / "CRATE.TGA");
	fs::create_hard_link(Dir / "CRATE.TGA", Dir / "other" / "linked.png");
	const std::string shape = (Dir / "crate.shape").string(), ig = (Dir / "crates.ig").string(),
	                  texture = (Dir / "CRATE.TGA").string(), bytes = readText(texture);
	const struct
	{
		std::string View, Shot;
	} cases[] = {{shape, texture}, {shape, (Dir / "other" / "linked.png").string()}, {ig, texture}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.View + " to " + c.Shot);
		std::string err;
		EXPECT_EQ(host({"--view", c.View, "--shot", c.Shot, "--size", "160x120"}, &err), 1);
		EXPECT_EQ(err, "vyx_host: " + c.Shot + ": the shot would replace a file it reads (a texture of " + shape + " " +
		                   texture + "): name another file for the picture\n");
		EXPECT_TRUE(readText(texture) == bytes) << "the texture was replaced";
	}
}

// A grey picture on a shape is taken as its alpha and drawn white: the viewer says so.
TEST_F(HostView, GreyTextureOnAShapeIsTold)
{
	writeTexturedBox(Dir, "slab", 2.f);
	CBitmap grey;
	grey.resize(8, 8, CBitmap::Luminance);
	for (size_t i = 0; i < grey.getPixels().size(); ++i)
		grey.getPixels()[i] = uint8_t(i * 4);
	COFile tga;
	ASSERT_TRUE(tga.open((Dir / "slab.tga").string()));
	ASSERT_TRUE(grey.writeTGA(tga, 8));
	tga.close();
	exportModel((Dir / "slab.obj").string(), "slab", "slab");
	const std::string shape = (Dir / "slab.shape").string();
	std::string err;
	ASSERT_EQ(host({"--view", shape, "--shot", (Dir / "slab.png").string(), "--size", "160x120"}, &err), 0);
	EXPECT_EQ(err, shape +
	                   ": texture slab.tga is a grey picture, which a shape takes as its alpha: drawn white (save it "
	                   "as RGB to draw its greys)\n");
}

// The export's line and the viewer's tell a texture missing by the rule the shot draws by: beside
// the shape, whatever the letter case of the file there, also for a shape named without its folder.
TEST_F(HostView, TextureLinesAgreeWithWhatTheShotDraws)
{
	writeTexturedBox(Dir, "Crate", 2.f);
	const fs::path work = Dir / "work";
	fs::create_directories(work);
	const struct
	{
		const char* Folder;
		const char* File;
	} cases[] = {{"exact", "Crate.tga"}, {"other", "cRATE.TGA"}, {"none", nullptr}};
	std::string script;
	for (const auto& c : cases)
	{
		fs::create_directories(Dir / c.Folder);
		if (c.File)
			fs::copy_file(Dir / "Crate.tga", Dir / c.Folder / c.File);
		script += "VyxExportShape $'Crate' \"" + (Dir / c.Folder / "crate.shape").string() + "\"\n";
	}
	std::ofstream(Dir / "job.ms") << script;
	std::string err, out;
	ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", (Dir / "Crate.obj").string(), "--script-file",
	                (Dir / "job.ms").string()},
	               &err, 120, work, &out),
	          0)
	    << err;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Folder);
		const std::string shape = (Dir / c.Folder / "crate.shape").string();
		const std::string line = shape + ": texture Crate.tga not found on the search paths: drawn grey\n";
		EXPECT_NE(out.find(shape + " (" + std::to_string(fs::file_size(shape)) + " bytes), textures Crate.tga\n"),
		          std::string::npos)
		    << out;
		EXPECT_EQ(err.find(line) != std::string::npos, c.File == nullptr) << err;
		std::string viewErr;
		const fs::path png = Dir / c.Folder / "crate.png";
		ASSERT_EQ(host({"--view", shape, "--shot", png.string(), "--size", "200x150"}, &viewErr, 120, work), 0)
		    << viewErr;
		EXPECT_EQ(viewErr, c.File ? "" : line);
		const CFrame frame = readFrame(png);
		ASSERT_GT(frame.Model, frame.Width * frame.Height / 20);
		if (c.File)
			EXPECT_GT(frame.Textured, frame.Model * 3 / 4);
		else
			EXPECT_EQ(frame.Textured, 0u);
		// Named without its folder, from there: the same picture, the same line.
		ASSERT_EQ(
		    host({"--view", "crate.shape", "--shot", "bare.png", "--size", "200x150"}, &viewErr, 120, Dir / c.Folder),
		    0)
		    << viewErr;
		EXPECT_EQ(viewErr, c.File ? "" : "crate.shape: texture Crate.tga not found on the search paths: drawn grey\n");
		EXPECT_EQ(differingPixels(png, Dir / c.Folder / "bare.png"), 0u);
	}
}

// A shot is of its own making: what the windowed viewer keeps (its window's place, the tool
// windows' places, the background colour chosen) neither changes it nor is changed by it, and on a
// fresh account it keeps nothing.
TEST_F(HostView, ShotsNeitherReadNorWriteWhatTheWindowedViewerKeeps)
{
	writeTexturedBox(Dir, "box", 1.f);
	exportModel((Dir / "box.obj").string(), "box", "box");
	const fs::path registry = Dir / "config/registry.dat";
	const std::vector<std::string> box = {"--view", (Dir / "box.shape").string(), "--shot"};
	std::string err;
	std::vector<std::string> args = box;
	args.push_back((Dir / "fresh.png").string());
	ASSERT_EQ(host(args, &err), 0) << err;
	EXPECT_FALSE(fs::exists(registry)) << "a shot made the registry";

	{
		VXWIN::CRegistry& reg = VXWIN::CRegistry::instance();
		const std::string before = reg.storageFile();
		reg.setStorageFile(registry.string());
		const std::string root = "Software\\Trenic\\vyx\\model_inspector\\";
		for (const char* window : {"opengl_wnd", "choose_bg_color_dlg", "daynight_dlg"})
		{
			ASSERT_TRUE(reg.createKey(VXWIN::HKeyCurrentUser, root + window));
			for (const auto& [name, value] :
			     {std::pair<const char*, uint32_t>("Left", 30), {"Right", 1007}, {"Top", 40}, {"Bottom", 640}})
				ASSERT_TRUE(
				    reg.setValue(VXWIN::HKeyCurrentUser, root + window, name, VXWIN::CRegValue::fromDword(value)));
		}
		VXWIN::CRegValue red;
		red.Type = VXWIN::RegBinary;
		red.Data = {200, 40, 40, 255};
		ASSERT_TRUE(reg.createKey(VXWIN::HKeyCurrentUser, root + "scene_dlg"));
		ASSERT_TRUE(reg.setValue(VXWIN::HKeyCurrentUser, root + "scene_dlg", "BackGroundColor", red));
		reg.setStorageFile(before);
	}
	const std::string kept = readText(registry);
	ASSERT_FALSE(kept.empty());
	const struct
	{
		std::vector<std::string> Size;
		uint32_t Width, Height;
	} cases[] = {{{}, 800, 600}, {{"--size", "320x240"}, 320, 240}, {{"--size", "1024x100"}, 1024, 100}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Width);
		args = box;
		args.push_back((Dir / "box.png").string());
		args.insert(args.end(), c.Size.begin(), c.Size.end());
		ASSERT_EQ(host(args, &err), 0) << err;
		const CFrame frame = readFrame(Dir / "box.png");
		EXPECT_EQ(frame.Width, c.Width);
		EXPECT_EQ(frame.Height, c.Height);
		EXPECT_GT(frame.Model, 0u);
		EXPECT_LT(frame.coverage(), 0.9) << "drawn on the kept background";
		EXPECT_EQ(readText(registry), kept);
		if (c.Size.empty())
		{
			EXPECT_EQ(differingPixels(Dir / "box.png", Dir / "fresh.png"), 0u);
		}
	}
}

// In a shot, frame N shows the animation at (N - 1) / 30 s: frames apart differ, a frame shot
// twice is the same picture.
TEST_F(HostView, ShotFramesPlayTheAnimation)
{
	const std::string wuson = Models + "/X/Testwuson.X";
	if (!fs::exists(wuson))
		GTEST_SKIP() << wuson << " is not installed";
	exportModel(wuson, "Wuson", "wuson", "$dummy_root");
	std::map<std::string, std::string> shots;
	for (const char* frame : {"2", "40", "40"})
	{
		const fs::path png = Dir / (std::string("wuson_") + frame + ".png");
		std::string err;
		ASSERT_EQ(host({"--view", (Dir / "wuson.shape").string(), "--skeleton", (Dir / "wuson.skel").string(), "--anim",
		                (Dir / "wuson.anim").string(), "--shot", png.string(), "--frame", frame},
		               &err),
		          0)
		    << err;
		const CFrame f = readFrame(png);
		EXPECT_GT(f.Model, f.Width * f.Height / 50);
		const std::string bytes = readText(png);
		if (shots.count(frame))
		{
			EXPECT_TRUE(bytes == shots[frame]) << "frame " << frame << " twice differs";
		}
		shots[frame] = bytes;
	}
	EXPECT_TRUE(shots["2"] != shots["40"]) << "frames 2 and 40 are the same picture";
}

// An instance group is viewed with its shapes, found beside it, also those of nodes whose names
// hold a dot (Cube.001); one it does not find is named.
TEST_F(HostView, InstanceGroupIsDrawnWithTheShapesBesideIt)
{
	const struct
	{
		const char* File;
		const char* Nodes;
		const char* Group;
	} models[] = {{"3DS/cubes_with_alpha.3DS", "Quader*", "cubes"}, {"BLEND/4Cubes4Mats_248.blend", "Cube*", "dotted"}};
	const fs::path work = Dir / "work";
	fs::create_directories(work);
	for (const auto& m : models)
	{
		SCOPED_TRACE(m.File);
		const std::string model = Models + "/" + m.File;
		if (!fs::exists(model))
			GTEST_SKIP() << model << " is not installed";
		const std::string ig = (Dir / (std::string(m.Group) + ".ig")).string();
		std::string err;
		ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", model, "--script",
		                std::string("a = #(); for n in $") + m.Nodes + " do (VyxExportShape n (\"" + Dir.string() +
		                    "/\" + n.name + \".shape\"); append a n); VyxExportInstanceGroup a \"" + ig + "\""},
		               &err, 120, work),
		          0)
		    << err;
		ASSERT_TRUE(fs::exists(ig)) << err;
		const fs::path png = Dir / (std::string(m.Group) + ".png");
		ASSERT_EQ(host({"--view", ig, "--shot", png.string()}, &err, 120, work), 0) << err;
		EXPECT_EQ(err.find("not drawn"), std::string::npos) << err;
		const CFrame all = readFrame(png);
		EXPECT_GT(all.coverage(), 0.1);
		EXPECT_LT(all.coverage(), 0.9);
		if (fs::exists(Dir / "Quader03.shape"))
		{
			fs::remove(Dir / "Quader03.shape");
			ASSERT_EQ(host({"--view", ig, "--shot", png.string()}, &err, 120, work), 0) << err;
			EXPECT_NE(err.find(ig + ": shape Quader03.shape not found on the search paths: not drawn\n"),
			          std::string::npos)
			    << err;
			EXPECT_LT(readFrame(png).Model, all.Model);
		}
	}
}

// A skinned FBX model in centimetres, whose mesh node carries its own transform, stands on its
// skeleton as the shape alone stands; with its animation it is whole in the frame at each frame.
TEST_F(HostView, SkinnedFbxModelStandsOnItsSkeletonAndPlaysInTheFrame)
{
	const struct
	{
		const char* File;
		const char* Mesh;
		bool SameSilhouette;
	} models[] = {{"FBX/animation_with_skeleton.fbx", "Cube", true}, {"FBX/huesitos.fbx", "Cylinder", false}};
	for (const auto& m : models)
	{
		SCOPED_TRACE(m.File);
		if (!fs::exists(Models + "/" + m.File))
			continue;
		const std::string stem = m.Mesh;
		exportModel(Models + "/" + m.File, m.Mesh, stem, "Armature");
		const std::string shape = (Dir / (stem + ".shape")).string(), skel = (Dir / (stem + ".skel")).string(),
		                  anim = (Dir / (stem + ".anim")).string();
		const auto shot = [&](std::vector<std::string> args, const std::string& name)
		{
			args.insert(args.begin(), {"--view", shape});
			args.insert(args.end(), {"--shot", (Dir / name).string()});
			std::string err;
			EXPECT_EQ(host(args, &err), 0) << err;
			return Dir / name;
		};
		const fs::path alone = shot({}, stem + "_alone.png"), bound = shot({"--skeleton", skel}, stem + "_bound.png");
		const CFrame boundFrame = readFrame(bound);
		EXPECT_TRUE(wholeInside(boundFrame)) << boundFrame.Model << " pixels";
		if (m.SameSilhouette)
		{
			uint32_t w = 0, h = 0, w2 = 0, h2 = 0;
			const std::vector<bool> a = modelMask(alone, w, h), b = modelMask(bound, w2, h2);
			ASSERT_EQ(a.size(), b.size());
			size_t both = 0, shapeAlone = 0;
			for (size_t i = 0; i < a.size(); ++i)
			{
				shapeAlone += a[i];
				both += a[i] && b[i];
			}
			ASSERT_GT(shapeAlone, 100u);
			EXPECT_GE(both * 2, shapeAlone)
			    << "on its skeleton the shape covers " << both << " of its " << shapeAlone << " pixels";
		}
		for (const char* frame : {"1", "30"})
		{
			const CFrame f =
			    readFrame(shot({"--skeleton", skel, "--anim", anim, "--frame", frame}, stem + "_" + frame + ".png"));
			EXPECT_TRUE(wholeInside(f)) << "frame " << frame << ": " << f.Model << " pixels, box (" << f.X0 << ", "
			                            << f.Y0 << ")-(" << f.X1 << ", " << f.Y1 << ")";
		}
	}
}

// A skinned model standing away from the root of its skeleton (an FBX model in centimetres, its
// skeleton exported from the node --list marks): framed by the bones that move what is drawn, it
// fills the frame as the shape alone does, not a corner of one that also holds the bare root.
TEST_F(HostView, SkinnedModelAwayFromItsSkeletonRootIsFramedAsAlone)
{
	const std::string model = Models + "/FBX/huesitos.fbx";
	if (!fs::exists(model))
		GTEST_SKIP() << model << " is not installed";
	exportModel(model, "Cylinder", "cylinder", "huesitos (Z up)");
	const auto shot = [&](std::vector<std::string> args, const std::string& name)
	{
		args.insert(args.begin(), {"--view", (Dir / "cylinder.shape").string()});
		args.insert(args.end(), {"--shot", (Dir / name).string()});
		std::string err;
		EXPECT_EQ(host(args, &err), 0) << err;
		return readFrame(Dir / name);
	};
	const CFrame alone = shot({}, "alone.png");
	expectFramedInTheMiddle(alone, 0.1, 0.9, 0.2);
	for (const char* frame : {"1", "30"})
	{
		SCOPED_TRACE(std::string("frame ") + frame);
		const CFrame f = shot({"--skeleton", (Dir / "cylinder.skel").string(), "--anim",
		                       (Dir / "cylinder.anim").string(), "--frame", frame},
		                      std::string("frame_") + frame + ".png");
		expectFramedInTheMiddle(f, 0.1, 0.9, 0.2);
		EXPECT_GT(f.coverage(), alone.coverage() / 3) << "alone it covers " << alone.coverage();
	}
}

// A motion file whose figure walks away from its skeleton's bare root (the upright group the
// import adds, at the origin): each frame is framed around the figure where it has walked to, as
// its first frame is, not around it and the far origin.
TEST_F(HostView, SkinnedModelWalkedAwayFromItsSkeletonRootIsFramedWhereItIs)
{
	std::ofstream(Dir / "walk.bvh")
	    << "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition "
	       "Zrotation Xrotation Yrotation\n JOINT Chest\n {\n  OFFSET 0 10 0\n  CHANNELS 3 "
	       "Zrotation Xrotation Yrotation\n  End Site\n  {\n   OFFSET 0 10 0\n  }\n }\n}\n"
	       "MOTION\nFrames: 2\nFrame Time: 1\n0 0 0 0 0 0 0 0 0\n200 0 0 0 0 0 0 0 0\n";
	exportModel((Dir / "walk.bvh").string(), "Hips", "walk", "walk (Z up)");
	const auto shot = [&](const char* frame)
	{
		const std::string name = std::string("frame_") + frame + ".png";
		std::string err;
		EXPECT_EQ(host({"--view", (Dir / "walk.shape").string(), "--skeleton", (Dir / "walk.skel").string(), "--anim",
		                (Dir / "walk.anim").string(), "--shot", (Dir / name).string(), "--frame", frame},
		               &err),
		          0)
		    << err;
		return readFrame(Dir / name);
	};
	const CFrame first = shot("1");
	expectFramedInTheMiddle(first, 0.05, 0.9, 0.2);
	for (const char* frame : {"16", "31"})
	{
		SCOPED_TRACE(std::string("frame ") + frame);
		const CFrame f = shot(frame);
		expectFramedInTheMiddle(f, 0.05, 0.9, 0.2);
		EXPECT_GT(f.coverage(), first.coverage() / 2) << "the first frame covers " << first.coverage();
	}
}

// A skeleton none of whose bones a shape names, or an animation that animates nothing of what it
// goes to, is told naming both files; the picture is made all the same.
TEST_F(HostView, SkeletonOrAnimationOfAnotherModelIsTold)
{
	const std::string wuson = Models + "/X/Testwuson.X";
	if (!fs::exists(wuson))
		GTEST_SKIP() << wuson << " is not installed";
	exportModel(wuson, "Wuson", "wuson", "$dummy_root");
	writeBoxes(Dir / "box.shape", {{CVector(0, 0, 0), 0.5f}}, CVector(1, 1, 1));
	const std::string box = (Dir / "box.shape").string(), skel = (Dir / "wuson.skel").string(),
	                  anim = (Dir / "wuson.anim").string();
	const struct
	{
		std::vector<std::string> Args;
		std::string Err;
	} cases[] = {
	    {{(Dir / "wuson.shape").string(), "--skeleton", skel, "--anim", anim}, ""},
	    {{box, "--skeleton", skel, "--anim", anim}, "vyx_host: " + box + " names none of the bones of " + skel + "\n"},
	    {{box, "--anim", anim}, "vyx_host: " + anim + " animates nothing of " + box + "\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Args[0] + " " + std::to_string(c.Args.size()));
		std::vector<std::string> args = {"--view"};
		args.insert(args.end(), c.Args.begin(), c.Args.end());
		args.insert(args.end(), {"--shot", (Dir / "told.png").string(), "--size", "160x120"});
		std::string err;
		EXPECT_EQ(host(args, &err), 0) << err;
		EXPECT_EQ(err, c.Err);
		EXPECT_GT(readFrame(Dir / "told.png").Model, 0u);
		fs::remove(Dir / "told.png");
	}
}

// A Collada teapot whose file writes its transparency as the amount let through is drawn
// opaque, not left out of the picture.
TEST_F(HostView, OpaqueColladaTeapotIsDrawn)
{
	const std::string model = Models + "/Collada/teapots.DAE";
	if (!fs::exists(model))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	exportModel(model, "Teapot02", "teapot");
	std::string err;
	ASSERT_EQ(host({"--view", (Dir / "teapot.shape").string(), "--shot", (Dir / "teapot.png").string()}, &err), 0)
	    << err;
	const CFrame f = readFrame(Dir / "teapot.png");
	EXPECT_TRUE(wholeInside(f)) << f.Model << " pixels";
	EXPECT_GT(f.Model, f.Width * f.Height / 20) << f.Model << " pixels";
}

// A see-through material of the model file is drawn see-through: a red box inside a blue one of
// opacity 0.4 shows through it, blended, the blue neither vanished nor drawn solid.
TEST_F(HostView, TranslucentMaterialShowsWhatIsBehindIt)
{
	std::ofstream(Dir / "glass.mtl") << "newmtl red\nKd 1 0 0\nnewmtl glass\nKd 0 0 1\nd 0.4\n";
	std::ofstream obj(Dir / "glass.obj");
	obj << "mtllib glass.mtl\n";
	const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}};
	int first = 0;
	for (const auto& [name, material, h] : {std::tuple("core", "red", 1.f), std::tuple("shell", "glass", 3.f)})
	{
		obj << "o " << name << "\n";
		for (int i = 0; i < 8; ++i)
			obj << "v " << (i & 1 ? h : -h) << " " << (i & 2 ? h : -h) << " " << (i & 4 ? h : -h) << "\n";
		obj << "usemtl " << material << "\n";
		for (const auto& f : faces)
			obj << "f " << first + f[0] << " " << first + f[1] << " " << first + f[2] << " " << first + f[3] << "\n";
		first += 8;
	}
	obj.close();
	const std::string ig = (Dir / "glass.ig").string();
	std::string err;
	ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", (Dir / "glass.obj").string(), "--script",
	                "VyxExportShape $core \"" + (Dir / "core.shape").string() + "\"", "--script",
	                "VyxExportShape $shell \"" + (Dir / "shell.shape").string() + "\"", "--script",
	                "VyxExportInstanceGroup #($core, $shell) \"" + ig + "\""},
	               &err),
	          0)
	    << err;
	const fs::path png = Dir / "glass.png";
	ASSERT_EQ(host({"--view", ig, "--shot", png.string(), "--size", "200x150"}, &err), 0) << err;
	CBitmap picture;
	CIFile file;
	ASSERT_TRUE(file.open(png.string()) && picture.load(file) && picture.convertToType(CBitmap::RGBA));
	auto at = [&](uint32_t x, uint32_t y) { return &picture.getPixels()[(size_t(y) * picture.getWidth() + x) * 4]; };
	// The middle: the red core through the blue shell.
	const uint8_t* middle = at(100, 75);
	EXPECT_GT(middle[0], 40) << "the core is not seen";
	EXPECT_GT(middle[2], 40) << "the shell is not seen";
	EXPECT_LT(middle[0], 230) << "the shell lets everything through";
	// Beside the core, the shell alone: blue over the black background.
	uint32_t blue = 0;
	for (uint32_t y = 0; y < picture.getHeight(); ++y)
		for (uint32_t x = 0; x < picture.getWidth(); ++x)
		{
			const uint8_t* p = at(x, y);
			blue += p[2] > 20 && p[0] < 10 && p[1] < 10;
		}
	EXPECT_GT(blue, 500u);
}

// The emissive colour of a model file's material is drawn: a black box that glows green is green
// on every face it shows, the light's and the others. One that scales an emissive texture, which
// the material does not carry, does not light the box white.
TEST_F(HostView, EmissiveColourOfTheModelFileIsDrawn)
{
	for (const auto& [material, lit] :
	     {std::pair("Kd 0 0 0\nKe 0 0.8 0\n", false), std::pair("Kd 0 0.8 0\nKe 1 1 1\nmap_Ke marks.png\n", true)})
	{
		SCOPED_TRACE(material);
		expectDrawnGreen(material, lit);
	}
}

void HostView::expectDrawnGreen(const std::string& material, bool lit)
{
	std::ofstream(Dir / "glow.mtl") << "newmtl glow\n" << material;
	std::ofstream obj(Dir / "glow.obj");
	obj << "mtllib glow.mtl\no glow\n";
	for (int i = 0; i < 8; ++i)
		obj << "v " << (i & 1 ? 1 : -1) << " " << (i & 2 ? 1 : -1) << " " << (i & 4 ? 1 : -1) << "\n";
	obj << "usemtl glow\n";
	const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}};
	for (const auto& f : faces)
		obj << "f " << f[0] << " " << f[1] << " " << f[2] << " " << f[3] << "\n";
	obj.close();
	exportModel((Dir / "glow.obj").string(), "glow", "glow");
	const fs::path png = Dir / "glow.png";
	std::string err;
	ASSERT_EQ(host({"--view", (Dir / "glow.shape").string(), "--shot", png.string(), "--size", "200x150"}, &err), 0)
	    << err;
	EXPECT_EQ(err.find("nothing was drawn"), std::string::npos) << err;
	uint32_t width = 0, height = 0;
	const std::vector<bool> mask = modelMask(png, width, height);
	CBitmap picture;
	CIFile file;
	ASSERT_TRUE(file.open(png.string()) && picture.load(file) && picture.convertToType(CBitmap::RGBA));
	uint32_t drawn = 0, green = 0, bright = 0, white = 0;
	for (size_t i = 0; i < mask.size(); ++i)
	{
		const uint8_t* p = &picture.getPixels()[i * 4];
		drawn += mask[i];
		green += p[1] > p[0] + 60 && p[1] > p[2] + 60;
		bright += p[1] >= 190 && p[0] < 60 && p[2] < 60;
		white += p[0] > 150 && p[1] > 150 && p[2] > 150;
	}
	EXPECT_GT(drawn, width * height / 10);
	EXPECT_GT(green, drawn * 9 / 10) << green << " of " << drawn;
	EXPECT_EQ(white, 0u);
	// Glowing, every face as bright as the emissive colour; lit, the faces turned from the light
	// are darker.
	if (!lit)
	{
		EXPECT_GT(bright, drawn * 9 / 10) << bright << " of " << drawn;
	}
}

// Textures a model file holds (a .glb's, a glTF's data URI, an MDL's skins, a BMP in a data URI)
// are written by the import beside the shape when --texture-dir names its folder, and the shot
// shows their colours, not the grey placeholder. A BMP cut short refuses the import with one line.
TEST_F(HostView, TexturesHeldInTheModelFileAreDrawn)
{
	const std::string embedded = Models + "/glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf";
	if (!fs::exists(embedded))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	std::string text;
	{
		std::ifstream in(embedded, std::ios::binary);
		text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	const std::string bmp = VYXFUZZ::writeBmp(VYXFUZZ::heldImagePattern(64, 64, 8), {8, 1, false, 40});
	auto holding = [&](const std::string& name, const std::string& image)
	{
		const fs::path path = Dir / name;
		std::ofstream(path, std::ios::binary) << VYXFUZZ::gltfHolding(text, "image/bmp", image);
		return path.string();
	};
	const struct
	{
		std::string File;
		const char* Node;
	} models[] = {{Models + "/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "nodes[1]"},
	              {embedded, "nodes[1]"},
	              {Models + "/MDL/MDL (HL1)/man.mdl", "reference_headless"},
	              {holding("bmpbox.gltf", bmp), "nodes[1]"}};
	for (const auto& m : models)
	{
		SCOPED_TRACE(m.File);
		if (!fs::exists(m.File))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		const fs::path dir = Dir / fs::path(m.File).filename().concat(".out");
		fs::create_directories(dir);
		const std::string shape = (dir / "held.shape").string(), png = (dir / "held.png").string();
		std::string err;
		ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", m.File, "--texture-dir", dir.string(), "--script",
		                "VyxExportShape $'" + std::string(m.Node) + "' \"" + shape + "\""},
		               &err),
		          0)
		    << err;
		EXPECT_EQ(err.find("not found"), std::string::npos) << err;
		ASSERT_EQ(host({"--view", shape, "--shot", png}, &err), 0) << err;
		EXPECT_EQ(err.find("drawn grey"), std::string::npos) << err;
		CBitmap picture;
		CIFile file;
		ASSERT_TRUE(file.open(png) && picture.load(file) && picture.convertToType(CBitmap::RGBA));
		size_t drawn = 0, coloured = 0;
		for (size_t i = 0; i < picture.getPixels().size(); i += 4)
		{
			const uint8_t* p = &picture.getPixels()[i];
			if (p[0] + p[1] + p[2] < 24)
				continue;
			++drawn;
			coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
		}
		EXPECT_GT(drawn, 2000u);
		EXPECT_GT(coloured * 5, drawn) << coloured << " of " << drawn << " pixels coloured";
	}
	const std::string cut = holding("cutbmp.gltf", bmp.substr(0, bmp.size() / 2));
	std::string err;
	EXPECT_EQ(host({"--import", cut, "--texture-dir", (Dir / "cut").string(), "--list"}, &err), 1);
	EXPECT_EQ(err, "vyx_host: " + cut +
	                   ": texture *0 held in cutbmp.gltf: its bmp image does not decode (the file is "
	                   "cut short)\n");
	EXPECT_FALSE(fs::exists(Dir / "cut"));
}

// Two nodes of one name are warned of at the import and marked by --list, and a file written twice
// in a run is warned of as the second call replaces it; a file of several takes says which one it
// reads, --take chooses another, and one that fits no take, or several, is refused with the list.
TEST_F(HostView, RepeatedNamesAndTakesAreTold)
{
	const std::string teapots = Models + "/Collada/teapot_instancenodes.DAE", man = Models + "/MDL/MDL (HL1)/man.mdl";
	if (!fs::exists(teapots) || !fs::exists(man))
		GTEST_SKIP() << "assimp-testmodels is not installed";
	std::string err, out;
	ASSERT_EQ(host({"--import", teapots, "--list"}, &err, 120, fs::path(), &out), 0) << err;
	EXPECT_EQ(err, "vyx_host: warning: 2 nodes are named $'Teapot01-node': $'Teapot01-node' reaches the first of them "
	               "only\n");
	size_t marked = 0;
	for (size_t at = 0; (at = out.find("\tname repeated\n", at)) != std::string::npos; ++at)
		++marked;
	EXPECT_EQ(marked, 2u) << out;
	const std::string shape = (Dir / "teapot.shape").string(),
	                  call = "VyxExportShape $'Teapot01-node' \"" + shape + "\"";
	ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", teapots, "--script", call, "--script", call}, &err), 0)
	    << err;
	EXPECT_NE(err.find("script 2, line 1: " + call + ": warning: " + shape +
	                   " replaces the file an earlier call of this run wrote there\n"),
	          std::string::npos)
	    << err;
	EXPECT_EQ(err.find("script 1, line 1: " + call + ": warning"), std::string::npos) << err;

	ASSERT_EQ(host({"--import", man, "--list"}, &err, 120, fs::path(), &out), 0) << err;
	// Each take as long as its keys last (the file's durations say 2, 26 and 2 seconds).
	EXPECT_NE(out.find("take 1\treference\t0.03 s\ntake 2\twalk\t0.83 s\ntake 3\tarms_up\t0.04 s\n"), std::string::npos)
	    << out;
	EXPECT_NE(err.find("man.mdl holds 6 takes: take 1 (reference) is read (--take chooses another"), std::string::npos)
	    << err;
	const struct
	{
		std::string Take;
		int Exit;
		std::string Err;
	} choices[] = {
	    {"walk", 0, ""},
	    {"4", 0, ""},
	    {"arms_up", 1,
	     "takes 3 to 6 are all named arms_up: choose one by number (its takes: 1 reference, 2 walk, 3 "
	     "arms_up, 4 arms_up, 5 arms_up, 6 arms_up)\n"},
	    {"run", 1, "no take is named or numbered run (its takes: 1 reference"},
	    {"7", 1, "no take is named or numbered 7"},
	};
	for (const auto& c : choices)
	{
		SCOPED_TRACE(c.Take);
		EXPECT_EQ(host({"--import", man, "--take", c.Take, "--list"}, &err), c.Exit) << err;
		if (c.Err.empty())
		{
			EXPECT_EQ(err.find("takes"), std::string::npos) << err;
		}
		else
		{
			EXPECT_NE(err.find(c.Err), std::string::npos) << err;
		}
	}
}

// A skeleton exported from a root whose world is turned is warned of, naming the node above it to
// export from instead; on that one's skeleton, posed as at a take that holds the binding, the shape
// has the box it has alone.
TEST_F(HostView, SkeletonFromATurnedRootIsWarnedOfAndTheUnturnedOneKeepsTheShapesPose)
{
	const std::string wuson = Models + "/X/Testwuson.X";
	if (!fs::exists(wuson))
		GTEST_SKIP() << wuson << " is not installed";
	const std::string shape = (Dir / "wuson.shape").string(), turned = (Dir / "turned.skel").string(),
	                  upright = (Dir / "upright.skel").string();
	std::string err;
	// Its take of the binding pose named, which the import then reads without a word.
	ASSERT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", wuson, "--take", "3", "--script",
	                "VyxExportShape $Wuson \"" + shape + "\"", "--script", "VyxExportSkeleton $Root \"" + turned + "\"",
	                "--script", "VyxExportSkeleton $'Testwuson (Z up)' \"" + upright + "\""},
	               &err),
	          0)
	    << err;
	// Its turn (about 120 degrees) and its place, told beside the call as the host's warnings are.
	const std::string head = "VyxExportSkeleton $Root \"" + turned +
	                         "\": warning: the skeleton's default pose drops the turn of 120\xc2\xb0 and the place (";
	ASSERT_EQ(err.rfind("vyx_host: ", 0), 0u) << err;
	ASSERT_NE(err.find(head), std::string::npos) << err;
	EXPECT_NE(err.find(") of $'Root': its animation restores them; export from $'Testwuson (Z up)' for the pose the "
	                   "shape was skinned in\n"),
	          std::string::npos)
	    << err;
	EXPECT_EQ(err.find('\n'), err.size() - 1) << "one warning only: " << err;

	const auto box = [&](std::vector<std::string> more, const char* name)
	{
		std::vector<std::string> args = {"--view", shape};
		args.insert(args.end(), more.begin(), more.end());
		args.insert(args.end(), {"--shot", (Dir / name).string()});
		std::string e;
		EXPECT_EQ(host(args, &e), 0) << e;
		return readFrame(Dir / name);
	};
	const CFrame alone = box({}, "alone.png"), bound = box({"--skeleton", upright}, "upright.png");
	ASSERT_GT(alone.Model, 1000u);
	for (const auto& [a, b] :
	     {std::pair(alone.X0, bound.X0), {alone.Y0, bound.Y0}, {alone.X1, bound.X1}, {alone.Y1, bound.Y1}})
		EXPECT_NEAR(double(a), double(b), 3.0);
}

// The node --list marks as a skeleton's root is the one the warning of an export from a turned or
// moved bone names, and an export from it draws no warning: with the group the import adds for a
// Y-up file, and without one.
TEST_F(HostView, SkeletonRootListedIsTheOneTheWarningNames)
{
	const struct
	{
		const char* File;
		std::vector<std::string> Options;
		const char* Bone;
		const char* Root;
	} cases[] = {
	    {"X/Testwuson.X", {"--take", "1"}, "Root", "$'Testwuson (Z up)'"},
	    {"SMD/holy_grailref.smd", {}, "Cylinder01", "$'<SMD_root>'"},
	    {"SMD/holy_grailref.smd", {"--up-axis", "y"}, "Cylinder01", "$'holy_grailref (Z up)'"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.File) + (c.Options.empty() ? "" : " " + c.Options[0]));
		const std::string model = Models + "/" + c.File;
		if (!fs::exists(model))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		std::vector<std::string> args = {"--plugin", VYX_EXPORT_PLUGIN, "--import", model};
		args.insert(args.end(), c.Options.begin(), c.Options.end());
		std::vector<std::string> listing = args;
		listing.push_back("--list");
		std::string err, out;
		ASSERT_EQ(host(listing, &err, 120, fs::path(), &out), 0) << err;
		std::vector<std::string> marked;
		for (std::istringstream lines(out); std::getline(lines, err);)
			if (err.size() > 14 && err.compare(err.size() - 14, 14, "\tskeleton root") == 0)
				marked.push_back(err.substr(0, err.find('\t')));
		ASSERT_EQ(marked, std::vector<std::string>{c.Root}) << out;
		const std::string fromRoot =
		                      "VyxExportSkeleton " + std::string(c.Root) + " \"" + (Dir / "root.skel").string() + "\"",
		                  fromBone =
		                      "VyxExportSkeleton $" + std::string(c.Bone) + " \"" + (Dir / "bone.skel").string() + "\"";
		args.insert(args.end(), {"--script", fromRoot, "--script", fromBone});
		ASSERT_EQ(host(args, &err), 0) << err;
		EXPECT_EQ(err.find(fromRoot), std::string::npos) << err;
		EXPECT_NE(err.find(fromBone + ": warning: the skeleton's default pose drops "), std::string::npos) << err;
		EXPECT_NE(err.find("; export from " + std::string(c.Root) + " for the pose the shape was skinned in\n"),
		          std::string::npos)
		    << err;
	}
}

// --view alone opens an empty scene; a workspace stands for its particle systems, named from its
// folder; one that names a missing system, or does not read, is named before the viewer starts.
TEST_F(HostView, ViewAloneOrOnAWorkspaceOfSystems)
{
	std::string err;
	ASSERT_EQ(host({"--view", "--shot", (Dir / "empty.png").string()}, &err), 0) << err;
	EXPECT_GT(readFrame(Dir / "empty.png").Width, 0u);

	std::filesystem::create_directories(Dir / "fx");
	{
		VX3D::CParticleSystem ps;
		auto* located = new VX3D::CPSLocated;
		ps.attach(located);
		located->bind(new VX3D::CPSEmitterRectangle);
		VX3D::CParticleSystemShape shape;
		shape.buildFromPS(ps);
		VX3D::CShapeStream stream(&shape);
		COFile out;
		ASSERT_TRUE(out.open((Dir / "fx" / "a.ps").string()));
		stream.serial(out);
	}
	auto workspace = [&](const std::string& name, const std::string& relative)
	{
		const std::string path = (Dir / name).string();
		std::ofstream(path) << "<?xml version=\"1.0\"?>\n<PARTICLE_WORKSPACE><VERSION>0</VERSION><NAME><S/></NAME>"
		                       "<PS_LIST><NUM_NODES>1</NUM_NODES><PROJECT_FILE><VERSION>2</VERSION><RELATIVE_PATH><S>"
		                    << relative
		                    << "</S></RELATIVE_PATH><TRIGGER_ANIMATION><S/></TRIGGER_ANIMATION><PARENT_SKEL_NAME><S/>"
		                       "</PARENT_SKEL_NAME><PARENT_BONE_NAME><S/></PARENT_BONE_NAME></PROJECT_FILE></PS_LIST>"
		                       "</PARTICLE_WORKSPACE>\n";
		return path;
	};
	const std::string pws = workspace("w.pws", ".\\fx\\a.ps");
	ASSERT_EQ(host({"--view", pws, "--shot", (Dir / "w.png").string()}, &err), 0) << err;
	EXPECT_GT(readFrame(Dir / "w.png").Width, 0u);
	// Each file taken as what it holds, whatever its extension: a workspace as its systems, a system
	// as itself.
	fs::copy_file(pws, Dir / "w.shape");
	fs::copy_file(Dir / "fx" / "a.ps", Dir / "fx" / "a.pws");
	const std::string systemOfThatName = (Dir / "fx" / "a.pws").string();
	for (const std::string& named : {(Dir / "w.shape").string(), systemOfThatName})
	{
		SCOPED_TRACE(named);
		EXPECT_EQ(host({"--view", named, "--shot", (Dir / "w.png").string()}, &err), 0) << err;
		EXPECT_EQ(err.find("vyx_host: " + named), std::string::npos) << err;
	}

	const std::string gone = workspace("gone.pws", "fx/gone.ps");
	EXPECT_EQ(host({"--view", gone, "--shot", (Dir / "x.png").string()}, &err), 1);
	EXPECT_NE(err.find((Dir / "fx" / "gone.ps").string() + ": cannot be opened: No such file or directory\n"),
	          std::string::npos)
	    << err;
	const std::string cut = (Dir / "cut.pws").string();
	std::ofstream(cut) << readText(pws).substr(0, 120);
	EXPECT_EQ(host({"--view", cut, "--shot", (Dir / "x.png").string()}, &err), 1);
	EXPECT_NE(err.find(cut + ": is no readable workspace"), std::string::npos) << err;
}

TEST_F(HostView, ViewerLogsWhereTheHostLogs)
{
	writeTexturedBox(Dir, "box", 1.f);
	exportModel((Dir / "box.obj").string(), "box", "box");
	const fs::path work = Dir / "work";
	fs::create_directories(work);
	setChildEnv("XDG_STATE_HOME", (Dir / "state").string());
	const auto engineLines = [](const std::string& out)
	{
		for (const char* kind : {"DBG ", "INF ", "WRN ", "ERR ", "AST "})
			if (out.rfind(kind, 0) == 0 || out.find(std::string("\n") + kind) != std::string::npos)
				return true;
		return false;
	};
	// The host's lines and the viewer's in the state folder's log, none in the working folder nor
	// on standard output.
	const std::vector<std::string> view = {"--view", (Dir / "box.shape").string(), "--shot", "box.png"};
	std::string err, out;
	ASSERT_EQ(host(view, &err, 120, work, &out), 0) << err;
	EXPECT_TRUE(fs::exists(work / "box.png"));
	EXPECT_FALSE(fs::exists(work / "log.log"));
	const std::string log = readText(Dir / "state/vyx/log.log");
	EXPECT_NE(log.find("Loading dynamic library"), std::string::npos) << log;
	EXPECT_NE(log.find("Vyx Model Inspector: initUI"), std::string::npos) << log;
	EXPECT_FALSE(engineLines(out)) << out;

	// --verbose shows them on standard output too; --state-dir names the folder.
	std::vector<std::string> verbose = view;
	verbose.insert(verbose.end(), {"--verbose", "--state-dir", (Dir / "mine").string()});
	ASSERT_EQ(host(verbose, &err, 120, work, &out), 0) << err;
	EXPECT_FALSE(fs::exists(work / "log.log"));
	EXPECT_NE(readText(Dir / "mine/log.log").find("Vyx Model Inspector: initUI"), std::string::npos);
	EXPECT_NE(out.find("Vyx Model Inspector: initUI"), std::string::npos) << out;
}

TEST_F(HostView, ResetCameraFramesSmallLargeAndSkinnedModels)
{
	writeTexturedBox(Dir, "small", 0.5f);
	writeTexturedBox(Dir, "large", 7000.f);
	exportModel((Dir / "small.obj").string(), "small", "small");
	exportModel((Dir / "large.obj").string(), "large", "large");
	std::vector<std::vector<std::string>> views = {{(Dir / "small.shape").string()}, {(Dir / "large.shape").string()}};
	// Skinned models with their skeletons: a character of three meshes, a cylinder with its
	// animation, one of whose skin's bones is no node, and the character placed away from the
	// origin.
	const std::string character = Models + "/X/BCN_Epileptic.X", cylinder = Models + "/X/anim_test.x";
	if (fs::exists(character) && fs::exists(cylinder))
	{
		exportModel(character, "Torso", "torso", "B_Root_Pelvis_L");
		exportModel(character, "Head", "head");
		exportModel(character, "Legs", "legs");
		views.push_back({(Dir / "torso.shape").string(), (Dir / "head.shape").string(), (Dir / "legs.shape").string(),
		                 "--skeleton", (Dir / "torso.skel").string()});
		exportModel(cylinder, "pCylinder1", "cylinder", "$dummy_root");
		views.push_back({(Dir / "cylinder.shape").string(), "--skeleton", (Dir / "cylinder.skel").string(), "--anim",
		                 (Dir / "cylinder.anim").string()});
		// The character moved far from the origin in the host: its skeleton from its group, whose
		// place the animation keeps, its meshes bound there.
		const std::string group = "$'BCN_Epileptic (Z up)'";
		std::vector<std::string> args = {"--plugin", VYX_EXPORT_PLUGIN, "--import",
		                                 character,  "--script",        group + ".pos = [80, 80, 1]"};
		std::vector<std::string> placed;
		for (const char* mesh : {"Torso", "Head", "Legs"})
		{
			placed.push_back((Dir / ("placed_" + std::string(mesh) + ".shape")).string());
			args.insert(args.end(),
			            {"--script", "VyxExportShape $'" + std::string(mesh) + "' \"" + placed.back() + "\""});
		}
		const std::string skeleton = (Dir / "placed.skel").string(), animation = (Dir / "placed.anim").string();
		args.insert(args.end(), {"--script", "VyxExportSkeleton " + group + " \"" + skeleton + "\"", "--script",
		                         "VyxExportAnimation #(" + group + ") \"" + animation + "\" false"});
		std::string err;
		ASSERT_EQ(host(args, &err), 0) << err;
		placed.insert(placed.end(), {"--skeleton", skeleton, "--anim", animation});
		views.push_back(placed);
	}
	for (size_t i = 0; i < views.size(); ++i)
	{
		SCOPED_TRACE(views[i][0]);
		std::vector<std::string> args = {"--view"};
		args.insert(args.end(), views[i].begin(), views[i].end());
		const fs::path png = Dir / ("frame_" + std::to_string(i) + ".png");
		args.insert(args.end(), {"--shot", png.string()});
		std::string err;
		ASSERT_EQ(host(args, &err), 0) << err;
		expectFramedInTheMiddle(readFrame(png), 0.1, 0.9, 0.2);
	}
}

// A small model far from the origin (a cup 20 km away on a map) is drawn as the same model at the
// origin is: the depth that rounding leaves at that distance does not clip it away.
TEST_F(HostView, SmallModelFarFromTheOriginIsDrawnAsAtTheOrigin)
{
	const struct
	{
		float Side, Away;
	} boxes[] = {{0.1f, 20000.f}, {0.05f, 10000.f}, {0.2f, 30000.f}, {0.01f, 1000.f}};
	for (size_t b = 0; b < std::size(boxes); ++b)
	{
		const std::string far = "far" + std::to_string(b), near = "near" + std::to_string(b);
		writeTexturedBox(Dir, far, boxes[b].Side, 8, CVector(boxes[b].Away, 0, -boxes[b].Away));
		writeTexturedBox(Dir, near, boxes[b].Side);
		exportModel((Dir / (far + ".obj")).string(), far, far);
		exportModel((Dir / (near + ".obj")).string(), near, near);
		for (const char* size : {"800x600", "400x300"})
		{
			SCOPED_TRACE(far + " at " + size);
			std::vector<bool> masks[2];
			uint32_t width = 0, height = 0;
			for (int i = 0; i < 2; ++i)
			{
				const std::string stem = (i ? far : near) + "_" + size;
				std::string err;
				ASSERT_EQ(host({"--view", (Dir / ((i ? far : near) + ".shape")).string(), "--shot",
				                (Dir / (stem + ".png")).string(), "--size", size},
				               &err),
				          0)
				    << err;
				EXPECT_EQ(err.find("nothing was drawn"), std::string::npos) << err;
				masks[i] = modelMask(Dir / (stem + ".png"), width, height);
			}
			ASSERT_EQ(masks[0].size(), masks[1].size());
			size_t drawn = 0, differing = 0;
			for (size_t p = 0; p < masks[0].size(); ++p)
			{
				drawn += masks[0][p];
				differing += masks[0][p] != masks[1][p];
			}
			ASSERT_GT(drawn, masks[0].size() / 10);
			// Its corners rounded to the floats there, no more.
			EXPECT_LT(differing, drawn / 20) << differing << " of " << drawn << " pixels differ";
		}
	}
}

// A shot of a particle system frames what its particles fill: an effect spread wide, one that stays
// small and a fountain whose box kept in its file is larger than its drops' flight, each whole
// in the frame, around its middle and filling a good part of it; the same command gives the same
// picture.
TEST_F(HostView, ShotOfAParticleSystemFramesWhereItsParticlesFly)
{
	CAABBox guess;
	guess.setMinMax(CVector(-6, -6, -2), CVector(6, 6, 8));
	const struct
	{
		const char* Name;
		bool Fountain;
		float Speed, Side;
		const CAABBox* Kept;
	} effects[] = {{"wide", false, 16.f, 1.f, nullptr},
	               {"small", false, 0.06f, 0.01f, nullptr},
	               {"fountain", true, 5.f, 0.1f, &guess}};
	for (const auto& e : effects)
	{
		SCOPED_TRACE(e.Name);
		const fs::path ps = Dir / (std::string(e.Name) + ".ps"), png = Dir / (std::string(e.Name) + ".png");
		writeEffect(ps, e.Fountain, e.Speed, e.Side, e.Kept);
		std::string err;
		// A frame asked for, and without one the frame at which it has developed.
		for (const bool frameGiven : {true, false})
		{
			SCOPED_TRACE(frameGiven ? "frame 45" : "no frame");
			std::vector<std::string> args = {"--view", ps.string(), "--shot", png.string()};
			if (frameGiven)
				args.insert(args.end(), {"--frame", "45"});
			ASSERT_EQ(host(args, &err), 0) << err;
			expectFramedInTheMiddle(readFrame(png), 0.12, 0.8, 0.15);
		}
		if (e.Fountain)
		{
			const fs::path again = Dir / "fountain_again.png";
			ASSERT_EQ(host({"--view", ps.string(), "--shot", again.string()}, &err), 0) << err;
			EXPECT_TRUE(readText(again) == readText(png)) << "the same picture again";
		}
	}
}

namespace
{
// An X server of the test's own, on a display the server itself finds free (tests run side by
// side start theirs at once, so a display seen free here may be taken before this one starts).
class CVirtualDisplay
{
public:
	CVirtualDisplay(const fs::path&)
	{
		std::string display;
		_Server = VXTEST::startVirtualDisplay(display);
		for (int k = 0; _Server && k < 100 && !X; ++k)
		{
			X = XOpenDisplay(display.c_str());
			if (!X)
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		if (X)
			Name = display;
		// A window the host closes while it is looked at answers BadWindow: that window is gone,
		// not the test (the default handler ends the process).
		if (X)
			_Previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
	}
	~CVirtualDisplay()
	{
		if (X)
		{
			XSetErrorHandler(_Previous);
			XCloseDisplay(X);
		}
		VXTEST::stopVirtualDisplay(_Server);
	}
	CVirtualDisplay(const CVirtualDisplay&) = delete;
	CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

	// The shown top-level windows.
	std::vector<Window> windows()
	{
		std::vector<Window> shown;
		Window root = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		if (XQueryTree(X, DefaultRootWindow(X), &root, &parent, &children, &count))
		{
			for (unsigned i = 0; i < count; ++i)
			{
				XWindowAttributes a;
				if (XGetWindowAttributes(X, children[i], &a) && a.map_state == IsViewable && a.width > 64)
					shown.push_back(children[i]);
			}
			XFree(children);
		}
		return shown;
	}
	std::string name(Window w)
	{
		char* text = nullptr;
		std::string n;
		if (XFetchName(X, w, &text) && text)
			n = text;
		if (text)
			XFree(text);
		return n;
	}
	// The 3D view's own X window in the main frame: the window put into the frame's view area.
	Window viewOf(Window frame)
	{
		for (Window area : children(frame))
			for (Window view : children(area))
				return view;
		return 0;
	}
	// The window's children of more than a few pixels a side.
	std::vector<Window> children(Window w)
	{
		std::vector<Window> found;
		Window root = 0, parent = 0, *list = nullptr;
		unsigned count = 0;
		if (XQueryTree(X, w, &root, &parent, &list, &count))
		{
			for (unsigned i = 0; i < count; ++i)
			{
				XWindowAttributes a;
				if (XGetWindowAttributes(X, list[i], &a) && a.width > 64 && a.height > 64)
					found.push_back(list[i]);
			}
			XFree(list);
		}
		return found;
	}
	// The pixels of the window's part on the screen that pass the test (a window partly off the
	// screen has no image of the rest).
	template <typename F> uint32_t countPixels(Window w, F pass)
	{
		XWindowAttributes a;
		if (!XGetWindowAttributes(X, w, &a))
			return 0;
		int rx = 0, ry = 0;
		Window child = 0;
		XTranslateCoordinates(X, w, DefaultRootWindow(X), 0, 0, &rx, &ry, &child);
		a.width = std::min(a.width, DisplayWidth(X, DefaultScreen(X)) - rx);
		a.height = std::min(a.height, DisplayHeight(X, DefaultScreen(X)) - ry);
		if (rx < 0 || ry < 0 || a.width <= 0 || a.height <= 0)
			return 0;
		XImage* image = XGetImage(X, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
		if (!image)
			return 0;
		uint32_t count = 0;
		for (int y = 0; y < a.height; ++y)
			for (int x = 0; x < a.width; ++x)
				count += pass(XGetPixel(image, x, y));
		XDestroyImage(image);
		return count;
	}
	// The window's image as 0xRRGGBB values, row after row; empty when it cannot be read.
	std::vector<uint32_t> image(Window w, int& width, int& height)
	{
		std::vector<uint32_t> pixels;
		XWindowAttributes a;
		width = height = 0;
		if (!XGetWindowAttributes(X, w, &a))
			return pixels;
		XImage* image = XGetImage(X, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
		if (!image)
			return pixels;
		width = a.width;
		height = a.height;
		for (int y = 0; y < a.height; ++y)
			for (int x = 0; x < a.width; ++x)
				pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xffffff));
		XDestroyImage(image);
		return pixels;
	}
	// The pixels of the window in the orange of writeTexturedBox's map, lit.
	uint32_t orangePixels(Window w)
	{
		return countPixels(w,
		                   [](unsigned long p)
		                   {
			                   const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
			                   return r > g + 30 && g > b + 30;
		                   });
	}
	// The pixels of the window that are not black.
	uint32_t litPixels(Window w)
	{
		return countPixels(w, [](unsigned long p) { return (p & 0xffffff) != 0; });
	}
	// The window's pixels in the orange of writeTexturedBox's map, lit: where they are and how many.
	struct COrange
	{
		std::vector<bool> Mask;
		uint32_t Count = 0;
		double X = 0, Y = 0;
		// The pixels orange in one picture and not in the other.
		uint32_t differences(const COrange& o) const
		{
			uint32_t n = 0;
			for (size_t i = 0; i < Mask.size() && i < o.Mask.size(); ++i)
				n += Mask[i] != o.Mask[i];
			return n;
		}
	};
	COrange orange(Window w)
	{
		COrange o;
		XWindowAttributes a;
		if (!XGetWindowAttributes(X, w, &a))
			return o;
		XImage* image = XGetImage(X, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
		if (!image)
			return o;
		o.Mask.resize(size_t(a.width) * size_t(a.height));
		for (int y = 0; y < a.height; ++y)
			for (int x = 0; x < a.width; ++x)
			{
				const unsigned long p = XGetPixel(image, x, y);
				const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
				if (r > g + 30 && g > b + 30)
				{
					o.Mask[size_t(y) * size_t(a.width) + size_t(x)] = true;
					++o.Count;
					o.X += x;
					o.Y += y;
				}
			}
		XDestroyImage(image);
		if (o.Count)
			o.X /= o.Count, o.Y /= o.Count;
		return o;
	}
	// A drag over the window from its middle, by (dx, dy) pixels in small steps, with a button
	// held and the modifier key (0 for none) held around it, through the X server's test extension.
	void drag(Window w, unsigned button, KeySym modifier, int dx, int dy)
	{
		XWindowAttributes a;
		int rx = 0, ry = 0;
		Window child = 0;
		if (!XGetWindowAttributes(X, w, &a) ||
		    !XTranslateCoordinates(X, w, DefaultRootWindow(X), a.width / 2, a.height / 2, &rx, &ry, &child))
			return;
		auto step = [&]
		{
			XFlush(X);
			std::this_thread::sleep_for(std::chrono::milliseconds(30));
		};
		XTestFakeMotionEvent(X, -1, rx, ry, 0);
		step();
		const KeyCode key = modifier ? XKeysymToKeycode(X, modifier) : 0;
		if (key)
			XTestFakeKeyEvent(X, key, True, 0);
		XTestFakeButtonEvent(X, button, True, 0);
		step();
		for (int i = 1; i <= 20; ++i)
		{
			XTestFakeMotionEvent(X, -1, rx + dx * i / 20, ry + dy * i / 20, 0);
			step();
		}
		XTestFakeButtonEvent(X, button, False, 0);
		if (key)
			XTestFakeKeyEvent(X, key, False, 0);
		step();
	}
	// The wheel turned by steps over the middle of the window, up (toward the scene) or down.
	void wheel(Window w, bool up, int steps)
	{
		XWindowAttributes a;
		int rx = 0, ry = 0;
		Window child = 0;
		if (!XGetWindowAttributes(X, w, &a) ||
		    !XTranslateCoordinates(X, w, DefaultRootWindow(X), a.width / 2, a.height / 2, &rx, &ry, &child))
			return;
		XTestFakeMotionEvent(X, -1, rx, ry, 0);
		for (int i = 0; i < steps; ++i)
		{
			XTestFakeButtonEvent(X, up ? 4 : 5, True, 0);
			XTestFakeButtonEvent(X, up ? 4 : 5, False, 0);
			XFlush(X);
			std::this_thread::sleep_for(std::chrono::milliseconds(30));
		}
	}
	// The viewer's main frame once it shows writeTexturedBox's box in its own view, within a
	// minute; 0 if the viewer ended first or none shows. The 3D view's X window opens on the root
	// and draws over the frame before the frame takes it in: the box shows there first.
	Window viewerShowingTheBox(CChild& viewer)
	{
		for (int k = 0; k < 600 && viewer.wait(0) < 0; ++k)
		{
			for (Window w : windows())
				if (name(w) == "Vyx model inspector" && viewOf(w) && orangePixels(w) > 2000)
					return w;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return 0;
	}
	// The pointer over the middle of the window, so that the key goes there, and Escape pressed
	// and let go through the X server's test extension, as a user's keyboard.
	void pressEscape(Window w)
	{
		XWindowAttributes a;
		int rx = 0, ry = 0;
		Window child = 0;
		if (!XGetWindowAttributes(X, w, &a) ||
		    !XTranslateCoordinates(X, w, DefaultRootWindow(X), a.width / 2, a.height / 2, &rx, &ry, &child))
			return;
		XTestFakeMotionEvent(X, -1, rx, ry, 0);
		pressEscape();
	}
	// Escape wherever the pointer is.
	void pressEscape() { press(XK_Escape); }
	// A key pressed and let go where the keyboard goes, Shift held around it when the key's
	// symbol is its shifted one.
	void press(KeySym sym, KeySym modifier = 0)
	{
		const KeyCode code = XKeysymToKeycode(X, sym);
		const KeyCode shift = XKeysymToKeycode(X, XK_Shift_L);
		const KeyCode held = modifier                                   ? XKeysymToKeycode(X, modifier)
		                     : XkbKeycodeToKeysym(X, code, 0, 0) != sym ? shift
		                                                                : 0;
		if (held)
			XTestFakeKeyEvent(X, held, True, 0);
		XTestFakeKeyEvent(X, code, True, 0);
		XTestFakeKeyEvent(X, code, False, 0);
		if (held)
			XTestFakeKeyEvent(X, held, False, 0);
		XFlush(X);
	}
	// Text typed key by key.
	void type(const std::string& text)
	{
		for (char c : text)
		{
			const char name[2] = {c, 0};
			press(c == '/'   ? XK_slash
			      : c == '.' ? XK_period
			      : c == '-' ? XK_minus
			      : c == '_' ? XK_underscore
			                 : XStringToKeysym(name));
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}
	// The shown top-level window of that name other than one already known, within some seconds;
	// 0 if none shows.
	Window awaitWindow(const std::string& caption, int seconds = 20, Window other = 0)
	{
		for (int k = 0; k < seconds * 10; ++k)
		{
			for (Window w : windows())
				if (w != other && name(w) == caption)
					return w;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return 0;
	}

	std::string Name;
	Display* X = nullptr;

private:
	XErrorHandler _Previous = nullptr;
	pid_t _Server = 0;
};
} // namespace

// The textured box exported, and the children's display set to the virtual one: the arguments
// of a windowed view of it.
std::vector<std::string> HostView::boxOnTheDisplay(const CVirtualDisplay& display)
{
	writeTexturedBox(Dir, "box", 1.f);
	exportModel((Dir / "box.obj").string(), "box", "box");
	Env.push_back("DISPLAY=" + display.Name);
	setChildEnv("XDG_STATE_HOME", (Dir / "state").string());
	return {"--view", (Dir / "box.shape").string()};
}

// A test that drives the viewer with faked keys and pointer moves, on a display of its own.
class HostViewInput : public HostView
{
protected:
	void SetUp() override
	{
		HostView::SetUp();
		if (!fs::exists("/usr/bin/Xvfb"))
			GTEST_SKIP() << "Xvfb is not installed";
		Screen = std::make_unique<CVirtualDisplay>(Dir);
		ASSERT_NE(Screen->X, nullptr) << "no virtual X server";
		int event = 0, error = 0, major = 0, minor = 0;
		if (!XTestQueryExtension(Screen->X, &event, &error, &major, &minor))
			GTEST_SKIP() << "the X server has no test extension";
	}
	std::unique_ptr<CVirtualDisplay> Screen;
};

// Without a display the export's View says so and starts no viewer; the script goes on.
TEST_F(HostView, ExportViewWithoutADisplaySaysSoAndGoesOn)
{
	writeTexturedBox(Dir, "box", 1.f);
	std::string err, out;
	EXPECT_EQ(host({"--plugin", VYX_EXPORT_PLUGIN, "--import", (Dir / "box.obj").string(), "--script",
	                "VyxViewShape(); VyxExportShape $'box' \"" + (Dir / "box.shape").string() + "\""},
	               &err, 60, fs::path(), &out),
	          0);
	EXPECT_EQ(err, "VyxViewShape: no display to show the viewer on\n");
	EXPECT_NE(out.find("VyxViewShape(): true\n"), std::string::npos) << out;
	EXPECT_TRUE(fs::exists(Dir / "box.shape"));
}

TEST_F(HostView, ExportViewOpensTheViewerWindowUntilEscape)
{
	if (!fs::exists("/usr/bin/Xvfb"))
		GTEST_SKIP() << "Xvfb is not installed";
	CVirtualDisplay display(Dir);
	ASSERT_NE(display.X, nullptr) << "no virtual X server";
	// A map of sides that are no powers of 2.
	writeTexturedBox(Dir, "box", 1.f, 100);
	Env.push_back("DISPLAY=" + display.Name);
	setChildEnv("XDG_STATE_HOME", (Dir / "state").string());
	const fs::path work = Dir / "work";
	fs::create_directories(work);
	CChild viewer(VYX_HOST_EXE,
	              {"--plugin", VYX_EXPORT_PLUGIN, "--import", (Dir / "box.obj").string(), "--script", "VyxViewShape()"},
	              Env, Dir, work);
	// The viewer's main frame, with its menus and bars as --view shows it, shows the imported box
	// (which the import left selected) in its map's colour.
	Window shown = 0;
	std::string seen;
	for (int k = 0; k < 600 && !shown && viewer.wait(0) < 0; ++k)
	{
		for (Window w : display.windows())
			if (display.name(w) == "Vyx model inspector" && display.orangePixels(w) > 5000)
				shown = w;
		if (!shown)
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	if (!shown)
		for (Window w : display.windows())
			seen += " \"" + display.name(w) + "\" (" + std::to_string(display.litPixels(w)) + " lit)";
	ASSERT_NE(shown, 0u) << "no viewer main frame with the box drawn; windows:" << seen << "; host: " << viewer.err();
	// The host's own main window, which shows nothing, stays off the screen.
	for (Window w : display.windows())
		EXPECT_NE(display.name(w), "Vyx Host");
	display.pressEscape(shown);
	EXPECT_EQ(viewer.wait(60), 0) << viewer.err();
	// The viewer's log lines with the plug-ins', in the state folder.
	EXPECT_FALSE(fs::exists(work / "log.log"));
	EXPECT_NE(readText(Dir / "state/vyx/log.log").find("Vyx Model Inspector: initUI"), std::string::npos);
	EXPECT_EQ(viewer.out().find("Vyx Model Inspector: initUI"), std::string::npos) << viewer.out();
}

// Without a window manager, the viewer's view has the keyboard when the viewer opens: Escape ends
// it with the pointer away from its window, and no click into it.
TEST_F(HostViewInput, ViewerOpensWithTheKeyboardInItsView)
{
	CVirtualDisplay& display = *Screen;
	// The pointer in the screen's far corner, outside the window to come.
	const int right = DisplayWidth(display.X, DefaultScreen(display.X)) - 2,
	          bottom = DisplayHeight(display.X, DefaultScreen(display.X)) - 2;
	XTestFakeMotionEvent(display.X, -1, right, bottom, 0);
	XFlush(display.X);
	CChild viewer(VYX_HOST_EXE, boxOnTheDisplay(display), Env, Dir);
	const Window shown = display.viewerShowingTheBox(viewer);
	ASSERT_NE(shown, 0u) << "no viewer main frame with the box drawn; host: " << viewer.err();
	XWindowAttributes a;
	int x = 0, y = 0;
	Window child = 0;
	ASSERT_TRUE(XGetWindowAttributes(display.X, shown, &a) &&
	            XTranslateCoordinates(display.X, shown, DefaultRootWindow(display.X), 0, 0, &x, &y, &child));
	ASSERT_TRUE(right >= x + a.width || bottom >= y + a.height) << "the window covers the screen's corner";
	display.pressEscape();
	const int status = viewer.wait(20);
	EXPECT_EQ(status, 0) << "Escape did not end the viewer; host: " << viewer.err();
	if (status < 0)
		display.pressEscape(shown);
	viewer.wait(60);
}

// In the viewer's window, in its object mode, as a user drags with the mouse: the middle button
// pans the view, Alt with the left button turns it about the box, Alt with the middle button
// too, and the wheel brings the camera nearer; each seen in the window's picture.
TEST_F(HostViewInput, ViewerWindowPansTurnsAndZoomsWithTheMouse)
{
	CVirtualDisplay& display = *Screen;
	CChild viewer(VYX_HOST_EXE, boxOnTheDisplay(display), Env, Dir);
	const Window shown = display.viewerShowingTheBox(viewer);
	ASSERT_NE(shown, 0u) << "no viewer main frame with the box drawn; host: " << viewer.err();
	// The picture once it no longer changes (the viewer draws a few frames a second when idle).
	// After input, the picture is first awaited to differ from the one before it: on a loaded
	// machine the viewer can take the input in later than one look apart.
	auto settled = [&](const CVirtualDisplay::COrange* from = nullptr)
	{
		CVirtualDisplay::COrange last = display.orange(shown);
		for (int k = 0; from && k < 100 && last.differences(*from) == 0; ++k)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			last = display.orange(shown);
		}
		for (int k = 0; k < 40; ++k)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			CVirtualDisplay::COrange now = display.orange(shown);
			if (now.differences(last) == 0)
				return now;
			last = now;
		}
		return last;
	};
	CVirtualDisplay::COrange before = settled();
	ASSERT_GT(before.Count, 2000u);

	// Panned with the middle button: the box follows the pointer, as large as it was.
	display.drag(shown, 2, 0, 120, 0);
	CVirtualDisplay::COrange panned = settled(&before);
	EXPECT_GT(panned.X - before.X, 60.0);
	EXPECT_LT(std::abs(panned.Y - before.Y), 20.0);
	EXPECT_NEAR(double(panned.Count), double(before.Count), before.Count * 0.15);

	// Turned with Alt and the left button, then Alt and the middle button: the box turns about
	// itself, showing other sides, where it was (its turned picture's centre moves some 40 pixels
	// in perspective; a pan of the same drag moves it about 100).
	for (unsigned button : {1u, 2u})
	{
		SCOPED_TRACE(button);
		before = panned;
		display.drag(shown, button, XK_Alt_L, 100, 0);
		panned = settled(&before);
		EXPECT_GT(panned.differences(before), before.Count / 10);
		EXPECT_LT(std::abs(panned.X - before.X), 55.0);
	}

	// The wheel up: nearer, the box larger.
	before = panned;
	display.wheel(shown, true, 2);
	const CVirtualDisplay::COrange nearer = settled(&before);
	EXPECT_GT(double(nearer.Count), before.Count * 1.15);

	display.pressEscape(shown);
	EXPECT_EQ(viewer.wait(60), 0) << viewer.err();
}

// The main frame moved on the screen, as a window manager or its user moves it: its view goes with
// it, the 3D view's X window at the corner of the frame's view area, showing the box and the wheel.
TEST_F(HostViewInput, ViewGoesWithTheMainWindowMovedOnTheScreen)
{
	CVirtualDisplay& display = *Screen;
	CChild viewer(VYX_HOST_EXE, boxOnTheDisplay(display), Env, Dir);
	const Window shown = display.viewerShowingTheBox(viewer);
	ASSERT_NE(shown, 0u) << "no viewer main frame with the box drawn; host: " << viewer.err();
	const Window view = display.viewOf(shown);
	ASSERT_NE(view, 0u);
	int x = 0, y = 0;
	Window child = 0;
	ASSERT_TRUE(XTranslateCoordinates(display.X, shown, DefaultRootWindow(display.X), 0, 0, &x, &y, &child));
	const uint32_t before = display.orangePixels(shown);
	XMoveWindow(display.X, shown, x + 60, y + 40);
	XSync(display.X, False);
	// The wheel after the move: once the box shows nearer, the viewer has taken the move in.
	display.wheel(shown, true, 2);
	uint32_t nearer = display.orangePixels(shown);
	for (int k = 0; k < 100 && nearer < before * 1.15; ++k)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		nearer = display.orangePixels(shown);
	}
	EXPECT_GT(nearer, before * 1.15) << "the wheel over the moved window's view was not seen";
	XWindowAttributes a;
	ASSERT_TRUE(XGetWindowAttributes(display.X, view, &a));
	EXPECT_EQ(a.x, 0);
	EXPECT_EQ(a.y, 0);

	display.pressEscape(shown);
	EXPECT_EQ(viewer.wait(60), 0) << viewer.err();
}

// Without a window manager, as a user does: the particle editor opened by its key over the view is
// drawn on the screen, above the main window, and the keys stay the view's; a damaged file opened
// by File > Open brings its warning box over the view, which still shows the box where the file
// dialog covered it.
TEST_F(HostViewInput, WindowsOpenedOverTheViewAreDrawnAndTheViewStaysDrawnUnderAWarning)
{
	CVirtualDisplay& display = *Screen;
	std::vector<std::string> args = boxOnTheDisplay(display);
	const fs::path damaged = Dir / "damaged.shape";
	{
		const std::string whole = readText(Dir / "box.shape");
		std::ofstream(damaged, std::ios::binary) << whole.substr(0, whole.size() / 3);
	}
	CChild viewer(VYX_HOST_EXE, args, Env, Dir);
	const Window shown = display.viewerShowingTheBox(viewer);
	ASSERT_NE(shown, 0u) << "no viewer main frame with the box drawn; host: " << viewer.err();
	Display* x = display.X;
	const Window root = DefaultRootWindow(x);
	// Where the window is on the screen, and its pixels there as the screen shows them.
	auto onScreen = [&](Window w, XRectangle& r)
	{
		XWindowAttributes a;
		int rx = 0, ry = 0;
		Window child = 0;
		if (!XGetWindowAttributes(x, w, &a) || !XTranslateCoordinates(x, w, root, 0, 0, &rx, &ry, &child))
			return std::vector<uint32_t>();
		r = {short(rx), short(ry), ushort(a.width), ushort(a.height)};
		std::vector<uint32_t> pixels;
		if (XImage* image = XGetImage(x, root, rx, ry, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap))
		{
			for (int py = 0; py < a.height; ++py)
				for (int px = 0; px < a.width; ++px)
					pixels.push_back(uint32_t(XGetPixel(image, px, py) & 0xffffff));
			XDestroyImage(image);
		}
		return pixels;
	};
	auto above = [&](Window upper, Window lower)
	{
		Window r = 0, p = 0, *list = nullptr;
		unsigned count = 0;
		int at = -1, under = -1;
		if (XQueryTree(x, root, &r, &p, &list, &count))
		{
			for (unsigned i = 0; i < count; ++i)
			{
				if (list[i] == upper)
					at = int(i);
				if (list[i] == lower)
					under = int(i);
			}
			XFree(list);
		}
		return under >= 0 && at > under;
	};

	// The editor, over the view: its menu bar, tree and panes drawn in the toolkit's light colours.
	display.press(XK_4);
	const Window editor = display.awaitWindow("Particle systems editor");
	ASSERT_NE(editor, 0u) << "no particle editor; host: " << viewer.err();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	XRectangle place{};
	std::vector<uint32_t> pixels = onScreen(editor, place);
	const size_t light = size_t(std::count_if(pixels.begin(), pixels.end(),
	                                          [](uint32_t p) { return (p >> 16 & 255) > 200 && (p & 255) > 200; }));
	EXPECT_GT(light, pixels.size() / 2) << "the editor at " << place.x << "," << place.y << " is not drawn";
	EXPECT_TRUE(above(editor, shown));
	// The view keeps the keyboard: the next window's key opens it.
	display.press(XK_5);
	EXPECT_NE(display.awaitWindow("Day/Night toggle"), 0u) << "the key did not reach the view";

	// File > Open's dialog covers the view; the damaged file named in it is refused in a box.
	const uint32_t before = display.orangePixels(shown);
	ASSERT_GT(before, 1000u);
	display.press(XK_o);
	const Window chooser = display.awaitWindow("Open");
	ASSERT_NE(chooser, 0u) << "no file dialog; host: " << viewer.err();
	// Its location field, opened by the path's first slash.
	std::this_thread::sleep_for(std::chrono::seconds(2));
	display.type(damaged.string());
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	display.press(XK_Return);
	// The skeleton's dialog that follows, cancelled.
	const Window skeleton = display.awaitWindow("Open", 20, chooser);
	ASSERT_NE(skeleton, 0u) << "no skeleton dialog; host: " << viewer.err();
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	display.press(XK_Escape);
	const Window box = display.awaitWindow("Vyx model inspector", 20, shown);
	ASSERT_NE(box, 0u) << "no warning box; host: " << viewer.err();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	pixels = onScreen(box, place);
	const size_t drawn = size_t(std::count_if(pixels.begin(), pixels.end(),
	                                          [](uint32_t p) { return (p >> 16 & 255) > 200 && (p & 255) > 200; }));
	EXPECT_GT(drawn, pixels.size() / 2) << "the warning box is not drawn";
	EXPECT_TRUE(above(box, shown));
	EXPECT_GT(display.orangePixels(shown), before / 5)
	    << "the view went black under the warning (" << before << " orange pixels before)";
	display.press(XK_Return);
	bool gone = false;
	for (int k = 0; k < 100 && !gone; ++k)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		const std::vector<Window> now = display.windows();
		gone = std::find(now.begin(), now.end(), box) == now.end();
	}
	EXPECT_TRUE(gone) << "Return did not close the warning";
}

// In a window the frame is laid out wider than it was made, after the viewer framed the model: the
// character still stands whole in the 3D view, its head inside, filling a good part of its height.
TEST_F(HostView, WindowedViewShowsTheCharacterWhole)
{
	const std::string character = Models + "/X/BCN_Epileptic.X";
	if (!fs::exists("/usr/bin/Xvfb") || !fs::exists(character))
		GTEST_SKIP() << "Xvfb or the character model is not installed";
	CVirtualDisplay display(Dir);
	ASSERT_NE(display.X, nullptr) << "no virtual X server";
	exportModel(character, "Torso", "torso", "BCN_Epileptic (Z up)");
	exportModel(character, "Head", "head");
	exportModel(character, "Legs", "legs");
	Env.push_back("DISPLAY=" + display.Name);
	setChildEnv("XDG_STATE_HOME", (Dir / "state").string());
	CChild viewer(VYX_HOST_EXE,
	              {"--view", (Dir / "torso.shape").string(), (Dir / "head.shape").string(),
	               (Dir / "legs.shape").string(), "--skeleton", (Dir / "torso.skel").string(), "--anim",
	               (Dir / "torso.anim").string()},
	              Env, Dir);
	// The character's grey, not the hot spot's white lines nor the bars' light grey.
	const auto grey = [](uint32_t p)
	{
		const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
		return r > 30 && r < 200 && std::abs(r - g) < 10 && std::abs(g - b) < 10;
	};
	Window shown = 0;
	for (int k = 0; k < 600 && !shown && viewer.wait(0) < 0; ++k)
	{
		for (Window w : display.windows())
			if (display.name(w) == "Vyx model inspector" && display.countPixels(w, grey) > 5000)
				shown = w;
		if (!shown)
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	ASSERT_NE(shown, 0u) << "no viewer main frame with the character drawn; host: " << viewer.err();
	// Once the frame has its size.
	std::this_thread::sleep_for(std::chrono::seconds(2));
	int width = 0, height = 0;
	const std::vector<uint32_t> pixels = display.image(shown, width, height);
	ASSERT_GT(width, 100);
	// The 3D view: the rows whose left pixel is not the bars' light grey.
	const auto light = [](uint32_t p) { return (p >> 16 & 255) > 200 && (p >> 8 & 255) > 200 && (p & 255) > 200; };
	int top = -1, bottom = -1, headRow = -1, feetRow = -1;
	for (int y = 0; y < height; ++y)
	{
		if (light(pixels[size_t(y) * size_t(width) + 2]))
			continue;
		top = top < 0 ? y : top;
		bottom = y;
		for (int x = 0; x < width; ++x)
			if (grey(pixels[size_t(y) * size_t(width) + size_t(x)]))
			{
				headRow = headRow < 0 ? y : headRow;
				feetRow = y;
				break;
			}
	}
	ASSERT_GE(headRow, 0);
	EXPECT_GT(headRow, top + 2) << "the head touches the view's top (" << top << " - " << bottom << ")";
	EXPECT_LT(feetRow, bottom - 2) << "the feet touch the view's bottom (" << top << " - " << bottom << ")";
	EXPECT_GT(feetRow - headRow, (bottom - top) / 2);
	display.pressEscape(shown);
	EXPECT_EQ(viewer.wait(60), 0) << viewer.err();
}

TEST_F(HostView, BadViewOptionsAreRefusedWithTheReason)
{
	writeTexturedBox(Dir, "box", 1.f);
	const std::string box = (Dir / "box.obj").string(), empty = (Dir / "empty.shape").string();
	std::ofstream{empty};
	// An animation, an instance group and a skeleton as the engine writes them.
	const std::string anim = (Dir / "walk.anim").string(), ig = (Dir / "room.ig").string(),
	                  skel = (Dir / "body.skel").string(), cutAnim = (Dir / "cut.anim").string(),
	                  mesh = (Dir / "plain.shape").string();
	VX3D::registerSerial3d();
	{
		COFile a, g, k;
		ASSERT_TRUE(a.open(anim) && g.open(ig) && k.open(skel));
		VX3D::CAnimation animation;
		animation.serial(a);
		VX3D::CInstanceGroup group;
		group.serial(g);
		VX3D::CBoneBase root;
		root.BoneName = "root";
		auto skeleton = std::make_unique<VX3D::CSkeletonShape>();
		skeleton->build({root});
		VX3D::CShapeStream stream(skeleton.get());
		stream.serial(k);
		COFile m;
		ASSERT_TRUE(m.open(mesh));
		auto plain = std::make_unique<VX3D::CMesh>();
		VX3D::CMesh::CMeshBuild build;
		VX3D::CMeshBase::CMeshBaseBuild baseBuild;
		plain->build(baseBuild, build);
		VX3D::CShapeStream meshStream(plain.get());
		meshStream.serial(m);
	}
	std::ofstream(cutAnim, std::ios::binary) << readText(anim).substr(0, 12);
	const std::string cutMesh = (Dir / "cut.shape").string(), picture = (Dir / "box.png").string();
	{
		CBitmap bitmap;
		bitmap.resize(4, 4, CBitmap::RGBA);
		COFile png;
		ASSERT_TRUE(png.open(picture));
		ASSERT_TRUE(bitmap.writePNG(png, 24));
	}
	std::ofstream(cutMesh, std::ios::binary) << readText(mesh).substr(0, readText(mesh).size() / 2);
	const std::string cutIg = (Dir / "cut.ig").string();
	std::ofstream(cutIg, std::ios::binary) << readText(ig).substr(0, 10);
	// Files of the export that the viewer does not open: a collision mesh and navigation primitives.
	const std::string collision = (Dir / "room.cmb").string(), primitives = (Dir / "room.pacs_prim").string();
	std::ofstream(collision, std::ios::binary) << std::string("\0\x10\0\0\0\0\0\0", 8);
	// A vegetable, which the Vegetable window opens.
	const std::string vegetable = (Dir / "tree.veget").string();
	std::ofstream(vegetable, std::ios::binary) << "\x01VYX__VEGETABLE__\x01\x01";
	std::ofstream(primitives) << "<?xml version=\"1.0\"?>\n<PRIMITIVE_BLOCK>\n  <CHECK>1262637648</CHECK>\n";
	// More of the tool chain's own files that the viewer does not open, each as its writer begins it.
	const std::string lod = (Dir / "man.clod").string(), weights = (Dir / "man.swt").string(),
	                  kest = (Dir / "1_AA.kestzone").string(), scene = (Dir / "room.vxs").string();
	std::ofstream(lod, std::ios::binary) << "VYX_CLODBULD\x01\0\0\0";
	std::ofstream(weights, std::ios::binary) << "SKWT\0\0\0\0\0";
	std::ofstream(kest) << "<?xml version=\"1.0\"?>\n<KESTZONE>\n  <VERSION>1</VERSION>\n";
	std::ofstream(scene) << "vyx-scene 1\nscene 30 0 0 0 0 0 0\n";
	const std::string pools = (Dir / "pools.wpf").string();
	std::ofstream(pools) << "<?xml version=\"1.0\"?>\n<WaterPoolManager>\n  <VERSION>0</VERSION>\n";
	// A tile bank's head is its version, then its tag; a far bank's its tag.
	const std::string bank = (Dir / "land.bank").string(), farBank = (Dir / "land.farbank").string();
	std::ofstream(bank, std::ios::binary) << std::string("\x04\0\0\0BANK\x04\x01\0\0", 12);
	std::ofstream(farBank, std::ios::binary) << std::string("FAR_BANK\0\x6a\0\0", 12);
	const std::string zone = (Dir / "1_AA.zone").string();
	{
		COFile z;
		ASSERT_TRUE(z.open(zone));
		VX3D::CZone landscapeZone;
		landscapeZone.serial(z);
	}
	// A particle system and an animation whose files name a class no build has.
	const std::string badPs = (Dir / "bad.ps").string(), badAnim = (Dir / "bad.anim").string();
	writeEffect(badPs, true, 5.f, 0.1f);
	{
		COFile a;
		ASSERT_TRUE(a.open(badAnim));
		VX3D::CAnimation animation;
		animation.addTrack("x", new VX3D::CTrackKeyFramerLinearFloat);
		animation.serial(a);
	}
	for (const auto& [path, name] :
	     {std::pair(badPs, std::string("CPSLocated")), std::pair(badAnim, std::string("CTrackKeyFramerLinearFloat"))})
	{
		std::string bytes = readText(path);
		const size_t at = bytes.find(name);
		ASSERT_NE(at, std::string::npos) << path;
		bytes[at] = 'X';
		std::ofstream(path, std::ios::binary) << bytes;
	}
	// A pipe, whose reading would wait for a writer, and a file past what the engine's files hold.
	const std::string pipe = (Dir / "pipe.shape").string(), huge = (Dir / "huge.shape").string();
	ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
	std::ofstream{huge};
	fs::resize_file(huge, (uintmax_t(1) << 32) + 1);
	struct CCase
	{
		std::vector<std::string> Args;
		std::string Why;
	} cases[] = {
	    {{"--view", "--view"}, "--view is repeated"},
	    {{"--view", "a.shape", "--view", "b.shape"}, "--view is repeated"},
	    // A file that does not open is told why, of every kind the viewer reads.
	    {{"--view", "missing.shape", "--shot", "x.png"},
	     "vyx_host: missing.shape: cannot be opened: No such file or directory\n"},
	    {{"--view", "missing.ig", "--shot", "x.png"},
	     "vyx_host: missing.ig: cannot be opened: No such file or directory\n"},
	    {{"--view", "missing.ps", "--shot", "x.png"},
	     "vyx_host: missing.ps: cannot be opened: No such file or directory\n"},
	    {{"--view", "missing.pws", "--shot", "x.png"},
	     "vyx_host: missing.pws: cannot be opened: No such file or directory\n"},
	    {{"--view", Dir.string(), "--shot", "x.png"},
	     "vyx_host: " + Dir.string() + ": cannot be opened: it is a folder\n"},
	    {{"--view", mesh, "--skeleton", "missing.skel", "--shot", "x.png"},
	     "vyx_host: missing.skel: cannot be opened: No such file or directory\n"},
	    {{"--view", mesh, "--anim", "missing.anim", "--shot", "x.png"},
	     "vyx_host: missing.anim: cannot be opened: No such file or directory\n"},
	    {{"--view", pipe, "--shot", "x.png"}, "vyx_host: " + pipe + ": cannot be opened: it is no plain file\n"},
	    {{"--view", mesh, "--anim", pipe, "--shot", "x.png"},
	     "vyx_host: " + pipe + ": cannot be opened: it is no plain file\n"},
	    {{"--view", huge, "--shot", "x.png"}, "vyx_host: " + huge + ": cannot be opened: File too large\n"},
	    {{"--view", empty, "--shot", "x.png"}, "vyx_host: " + empty + ": is empty\n"},
	    {{"--view", box, "--shot", "x.png", "--frame", "0"}, "--frame wants a frame number"},
	    {{"--view", box, "--shot", "x.png", "--frame", "3x"}, "--frame wants a frame number"},
	    {{"--view", box, "--frame", "4"}, "--frame goes with --shot"},
	    {{"--view", box, "--size", "320x240"}, "--size goes with --shot"},
	    {{"--view", box, "--shot", "x.png", "--size", "320"}, "--size wants WxH, each from 1 to 8192 pixels, not 320"},
	    {{"--view", box, "--shot", "x.png", "--size", "0x10"}, "--size wants WxH"},
	    {{"--view", box, "--shot", "x.png", "--size", "10x-1"}, "--size wants WxH"},
	    {{"--view", box, "--shot", "x.png", "--size", "9000x10"}, "--size wants WxH"},
	    {{"--view", box, "--shot"}, "--shot needs a value"},
	    {{"--skeleton", "s.skel"}, "go with --view"},
	    {{"--view", box, "--import", box}, "--view opens exported files"},
	    // Neither is taken by the viewer: refused, not ignored.
	    {{"--plugin", "missing.so", "--view", box, "--shot", "x.png"}, "it goes with no --plugin,"},
	    {{"--view", box, "--list"}, "it goes with no --plugin, --scene, --import, --list, --script or --save"},
	    {{"--import", box, "--up-axis", "x"}, "--up-axis wants y or z, not x"},
	    {{"--up-axis", "y"}, "--up-axis goes with --import"},
	    // No engine file (a model, a picture) is told so, with the way to one; a cut shape is damaged.
	    {{"--view", box, "--shot", "x.png"},
	     "vyx_host: " + box + ": not an exported file: import it with --import and export it first\n"},
	    {{"--view", picture, "--shot", "x.png"},
	     "vyx_host: " + picture + ": not an exported file: import it with --import and export it first\n"},
	    {{"--view", mesh, "--anim", box, "--shot", "x.png"},
	     "vyx_host: " + box + ": not an exported file: import it with --import and export it first\n"},
	    {{"--view", cutMesh, "--shot", "x.png"}, "vyx_host: " + cutMesh + ": Read error in file"},
	    // An engine file of another kind is named as what it holds, not as damaged.
	    {{"--view", anim, "--shot", "x.png"},
	     "vyx_host: " + anim + ": holds an animation, not a shape (an animation goes with --anim)\n"},
	    // A group's shapes are no skin.
	    {{"--view", ig, "--skeleton", skel, "--shot", "x.png"},
	     "vyx_host: --skeleton binds shapes: name a shape file with --view\n"},
	    // An animation with nothing to animate is not dropped.
	    {{"--view", "--anim", anim, "--shot", "x.png"},
	     "vyx_host: --anim animates shapes: name a shape file with --view\n"},
	    {{"--view", cutIg, "--shot", "x.png"}, "vyx_host: " + cutIg + ": "},
	    {{"--view", zone, "--shot", "x.png"},
	     "vyx_host: " + zone +
	         ": holds a landscape zone, not a shape (the viewer shows zones in its test landscape, from the veget_ "
	         "keys of model_inspector.cfg)\n"},
	    {{"--view", bank, "--shot", "x.png"},
	     "vyx_host: " + bank +
	         ": holds a tile bank, not a shape (the viewer shows its tiles in its test landscape, from the veget_ "
	         "keys of model_inspector.cfg)\n"},
	    {{"--view", farBank, "--shot", "x.png"},
	     "vyx_host: " + farBank +
	         ": holds a far tile bank, not a shape (the viewer shows its tiles in its test landscape, from the "
	         "veget_ keys of model_inspector.cfg)\n"},
	    {{"--view", collision, "--shot", "x.png"},
	     "vyx_host: " + collision + ": holds a collision mesh, not a shape (the viewer does not show it)\n"},
	    {{"--view", vegetable, "--shot", "x.png"},
	     "vyx_host: " + vegetable +
	         ": holds a vegetable, not a shape (the viewer's Vegetable window, key 7, opens it for its test "
	         "landscape)\n"},
	    {{"--view", mesh, "--anim", primitives, "--shot", "x.png"},
	     "vyx_host: " + primitives +
	         ": holds navigation primitives, not an animation (the viewer does not show them)\n"},
	    {{"--view", lod, "--shot", "x.png"},
	     "vyx_host: " + lod + ": holds a LOD character, not a shape (the viewer does not show it)\n"},
	    {{"--view", mesh, "--anim", weights, "--shot", "x.png"},
	     "vyx_host: " + weights +
	         ": holds a skeleton weight template, not an animation (the viewer does not show it)\n"},
	    {{"--view", kest, "--shot", "x.png"},
	     "vyx_host: " + kest + ": holds a Kest zone file, not a shape (the viewer does not show it)\n"},
	    {{"--view", pools, "--shot", "x.png"},
	     "vyx_host: " + pools +
	         ": holds a water pool bank, not a shape (the water pool editor's Load, key 6, opens it)\n"},
	    {{"--view", scene, "--shot", "x.png"},
	     "vyx_host: " + scene +
	         ": holds a scene of the host, not a shape (load it with --scene and export its nodes "
	         "first)\n"},
	    {{"--view", mesh, "--skeleton", anim, "--shot", "x.png"},
	     "vyx_host: " + anim + ": holds an animation, not a skeleton (an animation goes with --anim)\n"},
	    {{"--view", mesh, "--anim", skel, "--shot", "x.png"},
	     "vyx_host: " + skel + ": holds a skeleton, not an animation (a skeleton goes with --skeleton)\n"},
	    {{"--view", mesh, "--anim", mesh, "--shot", "x.png"},
	     "vyx_host: " + mesh + ": holds a shape, not an animation (a shape goes with --view)\n"},
	    // A skeleton draws nothing of its own.
	    {{"--view", skel, "--shot", "x.png"},
	     "vyx_host: " + skel + ": holds a skeleton, not a shape (a skeleton goes with --skeleton)\n"},
	    {{"--view", mesh, "--skeleton", mesh, "--shot", "x.png"},
	     "vyx_host: " + mesh + ": holds a shape, not a skeleton (a shape goes with --view)\n"},
	    // One of the kind wanted but cut is told as cut, and one that names an unknown class as
	    // damaged, before the viewer starts.
	    {{"--view", mesh, "--anim", cutAnim, "--shot", "x.png"}, "vyx_host: " + cutAnim + ": "},
	    {{"--view", badPs, "--shot", "x.png"}, "vyx_host: " + badPs + ": damaged (Class not registered)\n"},
	    {{"--view", mesh, "--anim", badAnim, "--shot", "x.png"},
	     "vyx_host: " + badAnim + ": damaged (Class not registered)\n"},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.Args.back());
		std::string err;
		EXPECT_NE(host(c.Args, &err), 0);
		EXPECT_NE(err.find(c.Why), std::string::npos) << err;
		EXPECT_EQ(err.find("nothing was drawn"), std::string::npos) << err;
		EXPECT_EQ(err.find("[Vyx model inspector]"), std::string::npos) << err;
	}
	EXPECT_FALSE(fs::exists(Dir / "x.png"));
}
