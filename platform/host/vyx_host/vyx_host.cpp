// The command-line host: builds a scene from a scene file or a model, loads plug-ins, runs
// scripts in the host's evaluator and prints the listener.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/scene_file.h"
#include "host/sdk.h"
#include "host_import.h"
#include "host_view.h"

namespace
{
const char* Usage =
	"usage: vyx_host [--plugin lib.so]... [--scene file.vxs | --import model [--skin-as skin|physique]]\n"
	"                [--script text | --script-file file]... [--save out.vxs]\n";

int fail(const std::string& why)
{
	std::fprintf(stderr, "vyx_host: %s\n", why.c_str());
	return 1;
}

struct CScript
{
	bool FromFile;
	std::string Text;
};

int run(int argc, char** argv, std::vector<std::unique_ptr<CPluginLibrary>>& libs)
{
	std::vector<std::string> plugins;
	std::vector<CScript> scripts;
	std::string scene, model, save;
	CImportOptions import;
	bool skinAs = false;
	CViewOptions view;
	for (int i = 1; i < argc; ++i)
	{
		std::string a = argv[i];
		if (a == "--help" || a == "-h")
		{
			std::fputs(Usage, stdout);
			std::fputs(ViewUsage, stdout);
			return 0;
		}
		std::string why;
		int taken = takeViewOption(argc, argv, i, view, why);
		if (!taken)
			taken = takeUpAxisOption(argc, argv, i, import, why);
		if (taken)
		{
			if (taken < 0)
				return fail(why + "\n" + Usage + ViewUsage);
			continue;
		}
		if (i + 1 >= argc)
			return fail(a.rfind("--", 0) == 0 ? a + " needs a value\n" + Usage : "unknown argument " + a + "\n" + Usage);
		std::string v = argv[++i];
		if (a == "--plugin")
			plugins.push_back(v);
		else if (a == "--scene" && scene.empty() && model.empty())
			scene = v;
		else if (a == "--import" && scene.empty() && model.empty())
			model = v;
		else if (a == "--script")
			scripts.push_back(CScript{false, v});
		else if (a == "--script-file")
			scripts.push_back(CScript{true, v});
		else if (a == "--skin-as" && !skinAs && (v == "skin" || v == "physique"))
			import.SkinAsPhysique = v == "physique", skinAs = true;
		else if (a == "--save" && save.empty())
			save = v;
		else
			return fail("unknown or repeated argument " + a + "\n" + Usage);
	}

	if (const std::string why = checkViewOptions(view, !scene.empty() || !model.empty() || !scripts.empty() || !save.empty());
	    !why.empty())
		return fail(why + "\n" + Usage + ViewUsage);
	if (view.requested())
	{
		std::string why;
		return runViewer(view, why) ? 0 : fail(why);
	}

	Interface* ip = GetCOREInterface();
	InstallSceneMerge();
	std::string error;
	// Plug-ins first: the scene may hold their objects.
	for (const std::string& p : plugins)
	{
		auto lib = CPluginLibrary::Load(p, &error);
		if (!lib)
			return fail(error);
		libs.push_back(std::move(lib));
	}
	if (!scene.empty() && !LoadSceneFile(ip, scene, &error))
		return fail(error);
	if (skinAs && model.empty())
		return fail("--skin-as goes with --import\n" + std::string(Usage));
	if (import.UpAxis != CImportOptions::UpAxisOfFile && model.empty())
		return fail("--up-axis goes with --import\n" + std::string(Usage) + ViewUsage);
	std::vector<std::string> warnings;
	import.Warnings = &warnings;
	const bool imported = model.empty() || ImportModel(ip, model, import, &error);
	for (const std::string& w : warnings)
		std::fprintf(stderr, "vyx_host: warning: %s\n", w.c_str());
	if (!imported)
		return fail(error);
	for (const CScript& s : scripts)
	{
		std::string text = s.Text;
		if (s.FromFile)
		{
			std::ifstream in(s.Text, std::ios::binary);
			if (!in)
				return fail(s.Text + ": cannot be opened");
			std::ostringstream b;
			b << in.rdbuf();
			text = b.str();
		}
		theListener().Clear();
		try
		{
			ExecuteScript(text);
		}
		catch (const std::exception& e)
		{
			std::fputs(theListener().Text().c_str(), stdout);
			return fail(std::string("script failed: ") + e.what());
		}
		catch (...)
		{
			std::fputs(theListener().Text().c_str(), stdout);
			return fail("script failed");
		}
		std::fputs(theListener().Text().c_str(), stdout);
		collectValues();
	}
	if (!save.empty() && !SaveSceneFile(ip, save, &error))
		return fail(error);
	return 0;
}
} // namespace

int main(int argc, char** argv)
{
	std::vector<std::unique_ptr<CPluginLibrary>> libs;
	int rc = run(argc, argv, libs);
	std::fflush(stdout);
	// The plug-ins' objects and values go before the plug-ins.
	GetCOREInterface()->ResetScene();
	collectValues();
	while (!libs.empty())
		libs.pop_back();
	return rc;
}
