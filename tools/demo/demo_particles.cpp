// The demo's particle system, made as the particle editor makes one: the viewer opened in-process
// on the drivers of a folder, a particle workspace with one node, an empty system created for
// the node, built with the engine's particle classes (an emitter located spraying coloured
// billboards every way, which fall), then saved as the editor saves it: the node's system
// as its .ps, the workspace as its .pws.
//   vyx_demo_particles --folder DIR --driver-dir DIR
// Prints one line of what it made; exits 1 with the reason on standard error.
#include <cstdio>
#include <cstring>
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
#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/dynloadlib.h"
#include "vyx/misc/file.h"
#include "win/message_box.h"
#include "win/registry.h"

using namespace VXMISC;

namespace
{

// The fountain: an emitter located of one element at the origin, spraying every way into a
// located of billboards under gravity, each living 1.5 seconds, its colour over its life.
void buildFountain(VX3D::CParticleSystem& ps)
{
	ps.setName("fountain");
	auto* source = new VX3D::CPSLocated;
	source->setName("source");
	ps.attach(source);
	source->setLastForever();
	auto* drops = new VX3D::CPSLocated;
	drops->setName("drops");
	ps.attach(drops);
	drops->setInitialLife(1.5f);
	drops->resize(400);

	auto* emitter = new VX3D::CPSEmitterOmni;
	emitter->setName("spray");
	source->bind(emitter);
	emitter->setEmittedType(drops);
	emitter->setEmissionType(VX3D::CPSEmitter::regular);
	emitter->setPeriod(0.02f);
	emitter->setGenNb(3);
	emitter->setEmissionStrength(3.f);
	emitter->setSpeedInheritanceFactor(0.f);

	auto* faces = new VX3D::CPSFaceLookAt;
	faces->setName("drop");
	drops->bind(faces);
	faces->setSize(0.12f);
	auto* colour = new VX3D::CPSColorBlender(CRGBA(255, 220, 60, 255), CRGBA(230, 40, 20, 255));
	faces->setColorScheme(colour);

	auto* gravity = new VX3D::CPSGravity;
	gravity->setName("gravity");
	drops->bind(gravity);
	gravity->setIntensity(4.f);

	// The source's one element, at the origin.
	source->newElement(VXMISC::CVector(0, 0, 0));
}

int fail(const std::string& why)
{
	std::fprintf(stderr, "vyx_demo_particles: %s\n", why.c_str());
	return 1;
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
			std::printf("%s\nMakes the demo's particle system through the particle editor and runs it in the viewer.\n", usage);
			return 0;
		}
		if (!std::strcmp(argv[i], "--folder") && i + 1 < argc)
			folder = argv[++i];
		else if (!std::strcmp(argv[i], "--driver-dir") && i + 1 < argc)
			driverDir = argv[++i];
		else if (!std::strcmp(argv[i], "--folder") || !std::strcmp(argv[i], "--driver-dir"))
			return fail(std::string(argv[i]) + " needs a value\n" + usage);
		else
			return fail(std::string("unknown option ") + argv[i] + "\n" + usage);
	}
	if (folder.empty() || driverDir.empty())
		return fail("--folder and --driver-dir are needed");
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
