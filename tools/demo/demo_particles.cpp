// The demo's particle system, made as the particle editor makes one: the viewer opened in-process
// on the drivers of a folder, a particle workspace with one node, an empty system created for
// the node, built with the engine's particle classes (a jet of small textured billboards that
// gravity bends into an arc), then saved as the editor saves it: the node's system as its .ps,
// its sprite as a .tga beside it, the workspace as its .pws.
//   vyx_demo_particles --folder DIR --driver-dir DIR
// Prints one line of what it made; exits 1 with the reason on standard error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "inspector.h"
#include "particle_workspace.h"
#include "vyx/3d/particle_system.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_emitters.h"
#include "vyx/3d/ps_face_look_at.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_forces.h"
#include "vyx/3d/ps_located.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/aabbox.h"
#include "vyx/misc/app_context.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "win/message_box.h"
#include "win/registry.h"

using namespace VXMISC;

namespace
{

// The drops' sprite: a soft round spot, white, its alpha falling smoothly from the middle to
// nothing at the rim.
const char* const SpriteFile = "fountain_drop.tga";

bool writeSprite(const std::string& path)
{
	const sint32 side = 32;
	VXMISC::CBitmap sprite;
	sprite.resize(side, side, VXMISC::CBitmap::RGBA);
	auto& pixels = sprite.getPixels();
	for (sint32 y = 0; y < side; ++y)
		for (sint32 x = 0; x < side; ++x)
		{
			const float dx = (x + 0.5f) / side * 2.f - 1.f, dy = (y + 0.5f) / side * 2.f - 1.f;
			const float fall = std::max(0.f, 1.f - (dx * dx + dy * dy));
			uint8* p = &pixels[(y * side + x) * 4];
			p[0] = p[1] = p[2] = 255;
			p[3] = static_cast<uint8>(255.f * fall * fall + 0.5f);
		}
	COFile out;
	return out.open(path) && sprite.writeTGA(out, 32);
}

// Where the fountain's drops fly: up to some 1.5 units high, 1.4 around, and a little below the
// nozzle where the last ones fade.
const CAABBox& fountainBox()
{
	static const CAABBox box = []
	{
		CAABBox b;
		b.setMinMax(CVector(-1.4f, -1.4f, -0.3f), CVector(1.4f, 1.4f, 1.7f));
		return b;
	}();
	return box;
}

// The fountain: an emitter located of one element at the origin, shooting up in a narrow cone
// into a located of small textured billboards under gravity, each living 1.1 seconds: they rise,
// arc over and fall back around the nozzle, growing a little and going from white to a
// transparent blue.
void buildFountain(VX3D::CParticleSystem& ps)
{
	ps.setName("fountain");
	ps.setAutoComputeBBox(false);
	ps.setPrecomputedBBox(fountainBox());
	// Steps of 10 ms, as many as a frame needs: gravity bends each drop's path even when the
	// viewer's frames come slowly, and the system's time keeps up with the clock.
	ps.setAccurateIntegrationParams(0.01f, 200, false, false);
	auto* source = new VX3D::CPSLocated;
	source->setName("source");
	ps.attach(source);
	source->setLastForever();
	auto* drops = new VX3D::CPSLocated;
	drops->setName("drops");
	ps.attach(drops);
	drops->setInitialLife(1.1f);
	drops->resize(300);

	auto* emitter = new VX3D::CPSEmitterConic;
	emitter->setName("jet");
	source->bind(emitter);
	emitter->setEmittedType(drops);
	emitter->setEmissionType(VX3D::CPSEmitter::regular);
	emitter->setPeriod(0.01f);
	emitter->setGenNb(2);
	emitter->setDirection(CVector(0, 0, 1));
	emitter->setRadius(0.22f);
	emitter->setEmissionStrength(5.5f);
	emitter->setSpeedInheritanceFactor(0.f);

	auto* faces = new VX3D::CPSFaceLookAt;
	faces->setName("drop");
	drops->bind(faces);
	faces->setTexture(new VX3D::CTextureFile(SpriteFile));
	faces->setBlendingMode(VX3D::CPSMaterial::alphaBlend);
	const float sizes[] = {0.05f, 0.11f};
	faces->setSizeScheme(new VX3D::CPSFloatGradient(sizes, 2, 16));
	const CRGBA colours[] = {CRGBA(255, 255, 255, 255), CRGBA(160, 210, 255, 220), CRGBA(40, 100, 255, 0)};
	faces->setColorScheme(new VX3D::CPSColorGradient(colours, 3, 16));

	// A force acts from each element of the located it is bound to on its targets: one gravity
	// from the source, on the drops.
	auto* gravity = new VX3D::CPSGravity;
	gravity->setName("gravity");
	source->bind(gravity);
	gravity->attachTarget(drops);
	gravity->setIntensity(9.8f);

	// The source's one element, at the origin.
	source->newElement(VXMISC::CVector(0, 0, 0));
}

int fail(const std::string& why)
{
	std::fprintf(stderr, "vyx_demo_particles: %s\n", why.c_str());
	return 1;
}

// A wrong command line: exit code 2, as every other program of the tool chain.
int wrongCommandLine(const std::string& why)
{
	std::fprintf(stderr, "vyx_demo_particles: %s\n", why.c_str());
	return 2;
}

int run(const std::string& folder, const std::string& driverDir);

} // namespace

int main(int argc, char** argv)
{
	std::string folder, driverDir;
	const char* usage = "usage: vyx_demo_particles --folder DIR --driver-dir DIR";
	for (int i = 1; i < argc; ++i)
	{
		if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
		{
			std::printf("%s\nMakes the demo's particle system through the particle editor and runs it in the viewer.\n",
			            usage);
			return 0;
		}
		if (!std::strcmp(argv[i], "--folder") && i + 1 < argc)
			folder = argv[++i];
		else if (!std::strcmp(argv[i], "--driver-dir") && i + 1 < argc)
			driverDir = argv[++i];
		else if (!std::strcmp(argv[i], "--folder") || !std::strcmp(argv[i], "--driver-dir"))
			return wrongCommandLine(std::string(argv[i]) + " needs a value\n" + usage);
		else
			return wrongCommandLine(std::string("unknown option ") + argv[i] + "\n" + usage);
	}
	if (folder.empty() || driverDir.empty())
		return wrongCommandLine(std::string("--folder and --driver-dir are needed\n") + usage);
	// The workspace names its systems from its own folder: a folder given from here must not count twice.
	folder = std::filesystem::absolute(folder).lexically_normal().string();
	driverDir = std::filesystem::absolute(driverDir).lexically_normal().string();
	CApplicationContext context;
	initDebugLogs(folder.c_str());
	DebugLog->removeDisplayer(DefaultStdDisplayer);
	InfoLog->removeDisplayer(DefaultStdDisplayer);
	WarningLog->removeDisplayer(DefaultStdDisplayer);
	const int status = run(folder, driverDir);
	releaseDebugLogs();
	return status;
}

namespace
{

int run(const std::string& folder, const std::string& driverDir)
{
	CLibrary::addLibrarySearchPath(driverDir);
	// The viewer's settings stay in memory; its message boxes are recorded.
	VXWIN::CRegistry::instance().setStorageFile("");
	VXWIN::CScriptedMessageBoxes boxes;
	VXWIN::IMessageBoxHandler* previous = VXWIN::setMessageBoxHandler(&boxes);
	// The viewer reads its configuration file beside its module: in a folder of its own, off the
	// folder of the files, which a viewer opening them searches (and would take its file for its own).
	const std::string moduleFolder = folder + "/editor";
	CFile::createDirectoryTree(moduleFolder);
	VXMI::CModelInspector::ModuleFileForTests = moduleFolder + "/libmodel_inspector_dll_r.so";
	{
		COFile cfg;
		if (!cfg.open(moduleFolder + "/model_inspector.cfg", false, true, true))
		{
			VXWIN::setMessageBoxHandler(previous);
			return fail("cannot write " + moduleFolder + "/model_inspector.cfg");
		}
		cfg.close();
	}
	std::string result, error;
	{
		VXMI::CModelInspector viewer;
		if (!viewer.initUI(nullptr))
			error = "the viewer does not start on the drivers of " + driverDir;
		else
		{
			try
			{
				VXMI::CParticleWorkspace workspace;
				workspace.init(&viewer, folder + "/demo.pws", nullptr, nullptr);
				workspace.setName("demo");
				VXMI::CParticleWorkspace::CNode* node = workspace.addNode(folder + "/fountain.ps");
				if (!node)
					throw Exception("the workspace does not take fountain.ps");
				node->createEmptyPS();
				VX3D::CParticleSystem* ps = node->getPSPointer();
				if (!ps)
					throw Exception("the workspace's node has no system");
				if (!writeSprite(folder + "/" + SpriteFile))
					throw Exception("cannot write " + folder + "/" + SpriteFile);
				buildFountain(*ps);
				node->setModified(true);
				node->savePS();
				node->setModified(false);
				workspace.save();
				result = "a workspace \"" + workspace.getName() + "\" of " + std::to_string(workspace.getNumNode()) +
				         " node, its system \"" + ps->getName() + "\" of " + std::to_string(ps->getNbProcess()) +
				         " located";
			}
			catch (const Exception& e)
			{
				error = e.what();
			}
			viewer.closeUI();
		}
	}
	VXWIN::setMessageBoxHandler(previous);
	if (error.empty() && !boxes.Calls.empty())
		error = "the viewer said \"" + boxes.Calls.front().Text + "\"";
	if (!error.empty())
		return fail(error);
	std::printf("%s\n", result.c_str());
	return 0;
}

} // namespace
