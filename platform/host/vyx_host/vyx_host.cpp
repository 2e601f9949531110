// The command-line host: builds a scene from a scene file or a model, loads plug-ins, runs
// scripts in the host's evaluator and prints the listener, one result line per primitive call
// and, on standard error, one line per call that failed.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/deformer.h"
#include "host/scene_file.h"
#include "host/sdk.h"
#include "host_import.h"
#include "failure_lines.h"
#include "host_view.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"
#include "win/message_box.h"
#include "win/process_end.h"
#include "win/temporary_files.h"

#if defined(__SANITIZE_ADDRESS__)
// A sanitized host unloads its plug-ins last, so their libraries' data would all be reported as
// leaked at exit: leak checking is off unless ASAN_OPTIONS asks for it.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
	return "detect_leaks=0";
}
#endif

namespace
{

struct CScript
{
	bool FromFile;
	std::string Text;
};

struct COptions
{
	std::vector<std::string> Plugins;
	std::vector<CScript> Scripts;
	std::string Scene, Model, Save, StateDir, TextureDir;
	bool TakeGiven = false;
	CImportOptions Import;
	bool SkinAs = false, List = false, Verbose = false;
	CViewOptions View;
};

// One command-line option: its name, the name of its value (none for a switch), its help text
// and what it does to the options (an error text when it cannot take the value). A new option is
// one row here, and its use in run().
struct COption
{
	const char* Name;
	const char* Value;
	const char* Help;
	std::string (*Take)(COptions&, const std::string& value);
};

std::string once(std::string& field, const std::string& value, const char* option)
{
	if (!field.empty())
		return std::string(option) + " is given twice";
	field = value;
	return std::string();
}

const COption Options[] = {
    {"--plugin", "LIB.so", "load a plug-in; repeatable, loaded in order before the scene",
     [](COptions& o, const std::string& v) -> std::string
     {
	     o.Plugins.push_back(v);
	     return std::string();
     }},
    {"--scene", "FILE.vxs", "load a scene file of the host",
     [](COptions& o, const std::string& v) -> std::string
     { return o.Model.empty() ? once(o.Scene, v, "--scene") : "--scene and --import exclude each other"; }},
    {"--import", "MODEL", "import a model file (any format the importer reads) as the scene",
     [](COptions& o, const std::string& v) -> std::string
     { return o.Scene.empty() ? once(o.Model, v, "--import") : "--scene and --import exclude each other"; }},
    {"--skin-as", "skin|physique", "the modifier an imported skin becomes (default skin)",
     [](COptions& o, const std::string& v) -> std::string
     {
	     if (o.SkinAs)
		     return "--skin-as is given twice";
	     if (v != "skin" && v != "physique")
		     return "--skin-as takes skin or physique, not " + v;
	     o.Import.SkinAsPhysique = v == "physique";
	     o.SkinAs = true;
	     return std::string();
     }},
    {"--texture-dir", "DIR",
     "with --import: the folder the textures the model file holds are written to, for its materials to "
     "name them (default <state folder>/textures/<file name>/)",
     [](COptions& o, const std::string& v) -> std::string { return once(o.TextureDir, v, "--texture-dir"); }},
    {"--take", "NAME|N",
     "with --import: the take (animation) of the file to read, by its name, or by its number when several or "
     "none have that name (default the first; --list lists them)",
     [](COptions& o, const std::string& v) -> std::string
     {
	     if (o.TakeGiven)
		     return "--take is given twice";
	     if (v.empty())
		     return "--take needs a take's name or number";
	     o.Import.Take = v;
	     o.TakeGiven = true;
	     return std::string();
     }},
    {"--list", nullptr,
     "print the scene's nodes (with --import or --scene): name as a script writes it, kind, parent, triangles; "
     "and an imported file's takes",
     [](COptions& o, const std::string&) -> std::string
     {
	     o.List = true;
	     return std::string();
     }},
    {"--script", "TEXT", "run a script text; repeatable, run in order",
     [](COptions& o, const std::string& v) -> std::string
     {
	     o.Scripts.push_back(CScript{false, v});
	     return std::string();
     }},
    {"--script-file", "FILE", "run the script of a file; repeatable, run in order with --script",
     [](COptions& o, const std::string& v) -> std::string
     {
	     o.Scripts.push_back(CScript{true, v});
	     return std::string();
     }},
    {"--save", "OUT.vxs", "save the scene when every script has run",
     [](COptions& o, const std::string& v) -> std::string { return once(o.Save, v, "--save"); }},
    {"--state-dir", "DIR",
     "the folder of the log (log.log) and of the plug-ins' configuration (plugcfg/); default "
     "$XDG_STATE_HOME/vyx, or ~/.local/state/vyx",
     [](COptions& o, const std::string& v) -> std::string { return once(o.StateDir, v, "--state-dir"); }},
    {"--verbose", nullptr, "show the engine's log lines on standard output too",
     [](COptions& o, const std::string&) -> std::string
     {
	     o.Verbose = true;
	     return std::string();
     }},
};

// The text broken at spaces into lines of at most 80 columns (a terminal's width), each line after
// the first indented by indent.
std::string wrapped(const std::string& text, size_t indent)
{
	constexpr size_t Width = 80;
	std::string out;
	size_t start = 0;
	while (text.size() - start > Width - (start ? indent : 0))
	{
		const size_t room = Width - (start ? indent : 0);
		size_t cut = text.rfind(' ', start + room);
		if (cut == std::string::npos || cut <= start)
			break;
		out += (start ? std::string(indent, ' ') : std::string()) + text.substr(start, cut - start) + "\n";
		start = text.find_first_not_of(' ', cut);
	}
	return out + (start ? std::string(indent, ' ') : std::string()) + text.substr(start) + "\n";
}

std::string usage()
{
	std::string u = "usage: vyx_host [option]...\n" +
	                wrapped("Loads plug-ins, builds a scene, runs scripts in the host's evaluator and prints the "
	                        "listener. Exits 0 when every primitive call succeeded, 1 when one failed (each named "
	                        "on standard error), 2 on a wrong command line.",
	                        0) +
	                "\n";
	auto line = [&u](std::string left, const char* help)
	{
		left.resize(std::max<size_t>(left.size() + 1, 24), ' ');
		u += wrapped("  " + left + " " + help, 27);
	};
	line("-h, --help", "this text");
	for (const COption& o : Options)
		line(std::string(o.Name) + (o.Value ? std::string(" ") + o.Value : std::string()), o.Help);
	return u + ViewUsage;
}

int fail(const std::string& why)
{
	std::fprintf(stderr, "vyx_host: %s\n", VXMISC::escapeForDisplay(why).c_str());
	return 1;
}

// -1: go on; otherwise the exit code.
int parse(int argc, char** argv, COptions& options)
{
	if (argc < 2)
	{
		std::fputs(usage().c_str(), stderr);
		return 2;
	}
	auto wrong = [](const std::string& why)
	{
		std::fprintf(stderr, "vyx_host: %s (vyx_host --help lists the options)\n",
		             VXMISC::escapeForDisplay(why).c_str());
		return 2;
	};
	for (int i = 1; i < argc; ++i)
	{
		const std::string a = argv[i];
		if (a == "--help" || a == "-h")
		{
			std::fputs(usage().c_str(), stdout);
			return 0;
		}
		// The viewer's options and the import's up axis take their values themselves.
		std::string why;
		int taken = takeViewOption(argc, argv, i, options.View, why);
		if (!taken)
			taken = takeUpAxisOption(argc, argv, i, options.Import, why);
		if (taken < 0)
			return wrong(why);
		if (taken)
			continue;
		const COption* option = nullptr;
		for (const COption& o : Options)
			if (a == o.Name)
				option = &o;
		if (!option)
			return wrong(a.rfind('-', 0) == 0 ? "unknown option " + a : "unexpected argument " + a);
		std::string value;
		if (option->Value)
		{
			// An option is no value, but a script text may start with a comment.
			if (i + 1 >= argc || (a != "--script" && std::string(argv[i + 1]).rfind("--", 0) == 0))
				return wrong(a + " needs a value (" + option->Value + ")");
			value = argv[++i];
			// A script may be empty; a file, a folder or a name may not.
			if (value.empty() && a != "--script" && a != "--take")
				return wrong(a + " needs a value (" + option->Value + ")");
		}
		const std::string error = option->Take(options, value);
		if (!error.empty())
			return wrong(error);
	}
	if (options.SkinAs && options.Model.empty())
		return wrong("--skin-as goes with --import");
	if (options.Import.UpAxis != CImportOptions::UpAxisOfFile && options.Model.empty())
		return wrong("--up-axis goes with --import");
	if (!options.TextureDir.empty() && options.Model.empty())
		return wrong("--texture-dir goes with --import");
	if (options.TakeGiven && options.Model.empty())
		return wrong("--take goes with --import");
	const bool sceneOrScript = !options.Plugins.empty() || !options.Scene.empty() || !options.Model.empty() ||
	                           !options.Scripts.empty() || !options.Save.empty() || options.List;
	if (const std::string why = checkViewOptions(options.View, sceneOrScript); !why.empty())
		return wrong(why);
	// Nothing is loaded to list without a scene.
	if (options.List && options.Scene.empty() && options.Model.empty())
		return wrong("--list goes with --import or --scene");
	return -1;
}

std::string stateFolder(const COptions& options)
{
	// Whole, as a script may move the working folder.
	if (!options.StateDir.empty())
	{
		std::error_code ec;
		const std::filesystem::path whole = std::filesystem::absolute(options.StateDir, ec);
		return ec ? options.StateDir : whole.string();
	}
	const char* state = std::getenv("XDG_STATE_HOME");
	if (state && state[0] == '/')
		return std::string(state) + "/vyx";
	const char* home = std::getenv("HOME");
	return std::string(home && home[0] ? home : ".") + "/.local/state/vyx";
}

// The script form of a node name.
std::string scriptName(INode* n)
{
	return n && !n->IsRootNode() ? ScriptNodeName(n->GetName()) : std::string("none");
}

void collectBones(INode* n, std::set<INode*>& bones)
{
	for (Object* o = n->GetObjectRef(); o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID;)
	{
		auto* derived = static_cast<IDerivedObject*>(o);
		for (int m = 0; m < derived->NumModifiers(); ++m)
		{
			Modifier* mod = derived->GetModifier(m);
			if (auto* skin = dynamic_cast<ISkinModifier*>(mod))
				for (int b = 0; b < skin->GetNumBones(); ++b)
					bones.insert(skin->GetBone(b));
			if (auto* phy = dynamic_cast<IPhysiqueModifier*>(mod))
				for (int b = 0; b < phy->NumBones(); ++b)
					bones.insert(phy->Bone(b));
		}
		o = derived->GetObjRef();
	}
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		collectBones(n->GetChildNode(i), bones);
}

bool skinned(INode* n)
{
	for (Object* o = n->GetObjectRef(); o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID;)
	{
		auto* derived = static_cast<IDerivedObject*>(o);
		for (int m = 0; m < derived->NumModifiers(); ++m)
			if (dynamic_cast<ISkinModifier*>(derived->GetModifier(m)) ||
			    dynamic_cast<IPhysiqueModifier*>(derived->GetModifier(m)))
				return true;
		o = derived->GetObjRef();
	}
	return false;
}

// The node to export a skinned node's skeleton from: above the bone its first weighted vertex is
// bound to, the node whose export draws no skeleton-root warning.
INode* skeletonRootOf(INode* n, TimeValue time)
{
	INode* bone = nullptr;
	for (Object* o = n->GetObjectRef(); !bone && o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID;)
	{
		auto* derived = static_cast<IDerivedObject*>(o);
		for (int m = 0; !bone && m < derived->NumModifiers(); ++m)
		{
			Modifier* mod = derived->GetModifier(m);
			if (auto* skin = dynamic_cast<ISkinModifier*>(mod))
				if (ISkinContextData* data = skin->GetContextInterface(n))
					for (int p = 0; !bone && p < data->GetNumPoints(); ++p)
						if (data->GetNumAssignedBones(p) > 0)
							bone = skin->GetBone(data->GetAssignedBone(p, 0));
			if (auto* phy = dynamic_cast<IPhysiqueModifier*>(mod))
				for (const auto& [node, data] : phy->AllNodeData())
					if (node == n)
						for (const auto& v : data->Vertices)
							if (!bone && !v.Links.empty())
								bone = phy->Bone(v.Links[0].first);
		}
		o = derived->GetObjRef();
	}
	return bone ? SkeletonRootAbove(*bone, time) : nullptr;
}

void collectSkeletonRoots(INode* n, TimeValue time, std::set<INode*>& roots)
{
	if (INode* root = n->IsRootNode() ? nullptr : skeletonRootOf(n, time))
		roots.insert(root);
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		collectSkeletonRoots(n->GetChildNode(i), time, roots);
}

void countNames(INode* n, std::map<std::string, int>& names)
{
	if (!n->IsRootNode())
		++names[n->GetName()];
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		countNames(n->GetChildNode(i), names);
}

void listNodes(INode* n, const std::set<INode*>& bones, const std::set<INode*>& skeletonRoots,
               const std::map<std::string, int>& names)
{
	if (!n->IsRootNode())
	{
		Object* object = n->EvalWorldState(0).obj;
		// Any object that gives a triangle mesh is a mesh.
		TriObject* mesh = nullptr;
		if (object && object->SuperClassID() == GEOMOBJECT_CLASS_ID && object->CanConvertToType(triObjectClassID))
			mesh = dynamic_cast<TriObject*>(object->ConvertToType(0, triObjectClassID));
		const bool isMesh = mesh != nullptr;
		const int triangles = isMesh ? mesh->mesh.getNumFaces() : 0;
		if (isMesh && mesh != object)
			mesh->DeleteThis();
		const char* kind = "dummy";
		// A node with a mesh of its own is a mesh, whether bones are bound to it or not.
		if (bones.count(n) && !isMesh)
			kind = "bone";
		else if (isMesh)
			kind = skinned(n) ? "skinned mesh" : "mesh";
		else if (object && object->SuperClassID() == LIGHT_CLASS_ID)
			kind = "light";
		else if (object && object->SuperClassID() == CAMERA_CLASS_ID)
			kind = "camera";
		else if (object && object->SuperClassID() != HELPER_CLASS_ID)
			kind = "object";
		const auto named = names.find(n->GetName());
		std::printf("%s\t%s\tparent %s\t%d triangle%s%s%s\n", scriptName(n).c_str(), kind,
		            scriptName(n->GetParentNode()).c_str(), triangles, triangles == 1 ? "" : "s",
		            skeletonRoots.count(n) ? "\tskeleton root" : "",
		            named != names.end() && named->second > 1 ? "\tname repeated" : "");
	}
	for (int i = 0; i < n->NumberOfChildren(); ++i)
		listNodes(n->GetChildNode(i), bones, skeletonRoots, names);
}

// A plug-in's log line in a user's words: the developer's frame around what it reports taken off
// (the log keeps the line as it was).
std::string userWords(const std::string& line)
{
	const auto after = [&](const char* head) { return line.compare(0, std::strlen(head), head) == 0; };
	if (after("KEST ERROR : "))
		return line.substr(13);
	const std::string guard = ") catch (...)";
	if (line == "ERROR catch (...)" || (after("ERROR (") && line.size() > guard.size() &&
	                                    line.compare(line.size() - guard.size(), guard.size(), guard) == 0))
		return "it stopped on an unexpected error";
	if (after("ERROR ("))
	{
		const size_t close = line.find(") ");
		if (close != std::string::npos)
			return line.substr(close + 2);
	}
	if (after("ERROR: "))
		return line.substr(7);
	return line;
}

// The warnings and errors logged while a primitive runs: the reasons of its failure.
class CCallLog : public VXMISC::IDisplayer
{
public:
	CCallLog() : IDisplayer("VYX_HOST_CALLS") {}
	void start()
	{
		std::lock_guard<std::mutex> lock(_Lock);
		_Lines.clear();
		_Cut.clear();
		_Error = false;
		_Recording = true;
	}
	// The lines since start; error: one of them was an error or a failed assertion. A line the log
	// cut at its length is told whole when the call printed it whole on the listener (listened),
	// else cut between words with a mark.
	std::vector<std::string> stop(bool& error, const std::string& listened)
	{
		std::lock_guard<std::mutex> lock(_Lock);
		_Recording = false;
		error = _Error;
		for (size_t i : _Cut)
			_Lines[i] = whole(_Lines[i], listened);
		_Cut.clear();
		return std::move(_Lines);
	}

protected:
	void doDisplay(const VXMISC::CDisplayRecord& record, const char* message) override
	{
		std::lock_guard<std::mutex> lock(_Lock);
		if (!_Recording)
			return;
		std::string line = message;
		// The log keeps a line's first characters and its line feed, no more.
		const bool cut = line.size() == CutLength + 1 && line.back() == '\n';
		while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
			line.pop_back();
		for (char& c : line)
			if (c == '\n')
				c = ' ';
		// An error, a failed assertion, or the error report of a primitive's own guard.
		const std::string function = record.FunctionName ? record.FunctionName : "";
		const bool ownReport = record.LogType == VXMISC::CLog::LOG_WARNING && line.rfind("ERROR", 0) == 0 &&
		                       function.size() > 3 && function.compare(function.size() - 3, 3, "_cf") == 0;
		_Error = _Error || ownReport || record.LogType == VXMISC::CLog::LOG_ERROR ||
		         record.LogType == VXMISC::CLog::LOG_ASSERT;
		if (line.empty())
			return;
		if (cut)
			_Cut.push_back(_Lines.size());
		_Lines.push_back(line);
	}

private:
	static constexpr size_t CutLength = 254;

	static std::string whole(const std::string& line, const std::string& listened)
	{
		// The frame the plug-in put around what it printed stays; the words are the listener's.
		std::string words = userWords(line);
		if (words.size() > line.size() || line.compare(line.size() - words.size(), words.size(), words) != 0)
			words = line;
		const std::string frame = line.substr(0, line.size() - words.size());
		for (size_t at = 0; at < listened.size();)
		{
			size_t end = listened.find('\n', at);
			if (end == std::string::npos)
				end = listened.size();
			const std::string printed = listened.substr(at, end - at);
			if (printed.size() > words.size() && printed.compare(0, words.size(), words) == 0)
				return frame + OneLine(printed);
			at = end + 1;
		}
		const size_t space = line.rfind(' ');
		return line.substr(0, space != std::string::npos && space > frame.size() ? space : line.size()) + " [...]";
	}

	friend class CCallBoxes;
	std::mutex _Lock;
	std::vector<std::string> _Lines;
	std::vector<size_t> _Cut;
	bool _Error = false, _Recording = false;
};

// The message boxes of a call: one that shows an error or a warning reports one. Each is shown
// as it would be without this handler, once a run: the same box again only counted, the count
// told at the end (tellRepeats).
class CCallBoxes : public VXWIN::IMessageBoxHandler
{
public:
	explicit CCallBoxes(CCallLog& log) : _Log(log) {}
	VXWIN::sint32 show(const VXWIN::CMessageBoxCall& call) override
	{
		record(call);
		{
			std::lock_guard<std::mutex> lock(_Lock);
			auto [shown, first] = _Shown.try_emplace(boxText(call), CShown{_Shown.size(), 0});
			++shown->second.Count;
			if (!first)
				return VXWIN::messageBoxDefaultAnswer(call.Type);
		}
		VXWIN::IMessageBoxHandler* self = VXWIN::setMessageBoxHandler(nullptr);
		const VXWIN::sint32 answer = VXWIN::messageBox(call.Owner, call.Text, call.Caption, call.Type);
		VXWIN::setMessageBoxHandler(self);
		return answer;
	}
	// One line on standard error for each box shown more than once, in the order they came.
	void tellRepeats()
	{
		std::lock_guard<std::mutex> lock(_Lock);
		std::vector<std::pair<size_t, std::string>> repeated;
		for (const auto& [text, shown] : _Shown)
			if (shown.Count > 1)
				repeated.emplace_back(shown.Order, text + ": shown " + std::to_string(shown.Count) + " times");
		std::sort(repeated.begin(), repeated.end());
		for (const auto& r : repeated)
			std::fprintf(stderr, "vyx_host: %s\n", VXMISC::escapeForDisplay(r.second).c_str());
		std::fflush(stderr);
		_Shown.clear();
	}

private:
	struct CShown
	{
		size_t Order = 0, Count = 0;
	};
	static std::string boxText(const VXWIN::CMessageBoxCall& call)
	{
		std::string line = "message box \"" + call.Caption + "\": " + call.Text;
		std::replace(line.begin(), line.end(), '\n', ' ');
		return line;
	}
	void record(const VXWIN::CMessageBoxCall& call)
	{
		const VXWIN::uint32 icon = call.Type & VXWIN::MbIconMask;
		if (icon == VXWIN::MbIconError || icon == VXWIN::MbIconWarning)
		{
			std::lock_guard<std::mutex> lock(_Log._Lock);
			if (_Log._Recording)
			{
				_Log._Error = true;
				_Log._Lines.push_back(boxText(call));
			}
		}
	}

	CCallLog& _Log;
	std::mutex _Lock;
	std::map<std::string, CShown> _Shown;
};

struct CFileState
{
	bool Exists = false;
	off_t Size = 0;
	timespec Time{};
};

CFileState fileState(const std::string& path)
{
	struct stat st;
	CFileState s;
	if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
		s = CFileState{true, st.st_size, st.st_mtim};
	return s;
}

// The file a string argument names; a text too long for a path names none, and is not copied.
CFileState fileState(Value* a)
{
	const std::string_view path = static_cast<String*>(a)->view();
	return path.size() < PATH_MAX ? fileState(std::string(path)) : CFileState{};
}

// Text for standard output, as it stands (a NUL byte of a printed string too).
void writeOut(const std::string& text)
{
	std::fwrite(text.data(), 1, text.size(), stdout);
}

// An error that stopped a script, in a user's words: memory that ran out is told as such.
std::string userWhat(const std::exception& e)
{
	return dynamic_cast<const std::bad_alloc*>(&e) ? "not enough memory" : e.what();
}

// The files the calls of this run wrote, whole.
std::set<std::string> WrittenThisRun;

// Watches a script's primitive calls: one result line each on standard output, in order with the
// listener, and the failed ones kept for the end.
class CBatch : public ScriptWatcher
{
public:
	CBatch(CCallLog& log, std::string where, CFailureLines& failures)
	    : Failures(failures), _Log(log), _Where(std::move(where))
	{
	}
	CFailureLines& Failures; // of the run
	bool Told = false;       // of an error

	void OnCall(const ScriptCall& call) override
	{
		if (!watched(call))
			return;
		_Current = call;
		_InCall = true;
		Warnings.clear();
		FailureReasons.clear();
		flushListener();
		_Before.clear();
		for (Value* a : call.Args)
			if (is_string(a))
				_Before.push_back(fileState(a));
		_Log.start();
	}

	void OnResult(const ScriptCall& call, Value* result) override
	{
		if (!watched(call))
			return;
		_InCall = false;
		bool error = false;
		const std::vector<std::string> logged = _Log.stop(error, theListener().Text());
		flushListener();
		if (!call.IsPrimitive)
		{
			// The hand's input reached a plug-in, which reported an error to its user: what its boxes
			// told, and the lines that tell the same.
			if (error)
			{
				std::vector<std::string> told;
				for (const std::string& l : logged)
					if (!boxText(l).empty() || std::any_of(logged.begin(), logged.end(),
					                                       [&](const std::string& box)
					                                       {
						                                       const std::string text = boxText(box);
						                                       return !text.empty() &&
						                                              l.find(text) != std::string::npos;
					                                       }))
						told.push_back(l);
				Failures.push_back(at(call) + QuotedCall(call.Text) + ": " +
				                   reasons(call, told.empty() ? logged : told));
			}
			else
				tellWarnings(call);
			Warnings.clear();
			return;
		}
		std::string line = OneLine(call.Text) + ": " + (result ? result->print() : std::string("undefined"));
		std::vector<std::string> textureWarnings;
		size_t s = 0;
		for (Value* a : call.Args)
			if (is_string(a) && s < _Before.size() && !call.WritesNoFile)
			{
				const CFileState before = _Before[s++], after = fileState(a);
				if (after.Exists &&
				    (!before.Exists || before.Size != after.Size || before.Time.tv_sec != after.Time.tv_sec ||
				     before.Time.tv_nsec != after.Time.tv_nsec))
				{
					// Two nodes of one name exported by a loop write one file: the second replaces the first.
					std::error_code ec;
					const std::filesystem::path whole = std::filesystem::weakly_canonical(a->to_string(), ec);
					if (!WrittenThisRun.insert(ec ? std::string(a->to_string()) : whole.string()).second)
						Warnings.push_back(std::string(a->to_string()) +
						                   " replaces the file an earlier call of this run wrote there");
					line += ", wrote " + std::string(a->to_string()) + " (" + std::to_string(after.Size) + " bytes)";
					line += shapeTexturesNote(a->to_string(), textureWarnings);
				}
			}
		std::printf("%s\n", line.c_str());
		std::fflush(stdout);
		for (const std::string& w : textureWarnings)
			std::fprintf(stderr, "vyx_host: %s\n", VXMISC::escapeForDisplay(w).c_str());
		// A test's false is its answer.
		const bool refused = result == false_value && !call.Answers;
		if (refused || error)
		{
			// What the plug-in told in a user's words says it all; the log keeps the rest.
			std::string why = FailureReasons.empty() ? reasonsThenWarnings(call, logged) : joined(FailureReasons);
			Failures.push_back(at(call) + QuotedCall(call.Text) + ": " +
			                   (refused ? "returned false" : "reported an error") +
			                   (why.empty() ? std::string() : ": " + why));
		}
		else
			tellWarnings(call);
		Warnings.clear();
	}

	// What the running call's plug-in warned its user of, and told as the reason it fails.
	std::vector<std::string> Warnings, FailureReasons;

	void OnError(const ScriptCall& call, const std::exception& e) override
	{
		_InCall = false;
		Told = true;
		bool error = false;
		std::vector<std::string> logged = _Log.stop(error, theListener().Text());
		// A plug-in's count error names the primitive as the script calls it; its own text goes to
		// the log.
		const auto* count = dynamic_cast<const ArgCountError*>(&e);
		if (count && call.IsPrimitive && !call.Function.empty())
		{
			const std::string told = "Argument count error: " + call.Function + " wanted " +
			                         std::to_string(count->Expected) + ", got " + std::to_string(count->Given);
			if (told != e.what())
				vxwarning("%s", e.what());
			logged.push_back(told);
		}
		else
			logged.push_back(userWhat(e));
		flushListener();
		Failures.push_back(at(call) + (call.Text.empty() ? std::string() : QuotedCall(call.Text) + ": ") +
		                   OneLine(reasonsThenWarnings(call, logged)));
	}

	// The host ends inside a primitive (batch mode's end at once): what the listener holds, and the
	// call's line among the failures.
	void OnEnd()
	{
		const std::string listened = theListener().Text();
		flushListener();
		if (!_InCall)
			return;
		_InCall = false;
		bool error = false;
		const std::string why = reasons(_Current, _Log.stop(error, listened));
		Failures.push_back(at(_Current) + QuotedCall(_Current.Text) + ": ended the host" +
		                   (why.empty() ? "" : ": " + why));
	}

private:
	std::string at(const ScriptCall& call) const { return _Where + "line " + std::to_string(call.Line) + ": "; }

	// The warnings of a call that went on, one line each (a failed call's are among its reasons).
	void tellWarnings(const ScriptCall& call)
	{
		std::fflush(stdout);
		const std::string quoted = QuotedCall(call.Text);
		for (const std::string& w : Warnings)
			std::fprintf(stderr, "vyx_host: %s\n",
			             VXMISC::escapeForDisplay(at(call) + quoted + ": warning: " + w).c_str());
		std::fflush(stderr);
	}

	// The text of a message box's line (CCallBoxes), empty for any other line.
	static std::string boxText(const std::string& line)
	{
		const size_t text = line.rfind("message box \"", 0) == 0 ? line.find("\": ") : std::string::npos;
		return text == std::string::npos ? std::string() : line.substr(text + 3);
	}

	// A plug-in's primitive, or the user's hand in a viewport, which the active mode's plug-in takes.
	static bool watched(const ScriptCall& call) { return call.IsPrimitive || call.Function == "viewportStroke"; }

	// One after the other, "; " between them; a line that ends in ':' leads into the next.
	static std::string reasons(const ScriptCall& call, const std::vector<std::string>& logged)
	{
		std::string why;
		const auto add = [&why](const std::string& part)
		{
			why += why.empty() ? "" : why.back() == ':' ? " " : "; ";
			why += part;
		};
		for (const std::string& u : call.Undefined)
			add(u);
		// An unexpected error is told only when nothing says more.
		const std::string unexpected = "it stopped on an unexpected error";
		const bool more =
		    std::any_of(logged.begin(), logged.end(), [&](const std::string& l) { return userWords(l) != unexpected; });
		// A box whose text a logged line tells already is not told again.
		const auto toldElsewhere = [&](const std::string& l)
		{
			const std::string text = boxText(l);
			return !text.empty() && std::any_of(logged.begin(), logged.end(),
			                                    [&](const std::string& other)
			                                    { return &other != &l && other.find(text) != std::string::npos; });
		};
		std::set<std::string> told;
		for (const std::string& l : logged)
			if ((!more || userWords(l) != unexpected) && !toldElsewhere(l) && told.insert(userWords(l)).second)
				add(userWords(l));
		return why;
	}

	// A failed call's reasons first, then the lines that are the warnings it told, each marked, so
	// that no warning reads as the reason.
	std::string reasonsThenWarnings(const ScriptCall& call, const std::vector<std::string>& logged) const
	{
		std::vector<std::string> others, warned;
		for (const std::string& l : logged)
			(std::find(Warnings.begin(), Warnings.end(), userWords(l)) != Warnings.end() ? warned : others)
			    .push_back(l);
		std::string why = reasons(call, others);
		std::set<std::string> told;
		for (const std::string& w : warned)
			if (told.insert(userWords(w)).second)
				why += (why.empty() ? "" : why.back() == ':' ? " " : "; ") + std::string("warning: ") + userWords(w);
		return why;
	}

	static std::string joined(const std::vector<std::string>& parts)
	{
		std::string r;
		for (const std::string& p : parts)
			r += (r.empty() ? "" : "; ") + p;
		return r;
	}

	static void flushListener()
	{
		writeOut(theListener().Text());
		theListener().Clear();
	}

	CCallLog& _Log;
	std::string _Where;
	std::vector<CFileState> _Before;
	ScriptCall _Current;
	bool _InCall = false;
};

// What a run has told so far, for an end at once inside a primitive.
struct CRunTold
{
	CFailureLines* Failures = nullptr; // of the run
	CBatch* Batch = nullptr;           // the script running
};
CRunTold RunTold;

void tellUserWarning(const std::string& text)
{
	// A call that reads one file twice tells what it warned of once.
	if (!RunTold.Batch)
		return;
	std::vector<std::string>& warnings = RunTold.Batch->Warnings;
	if (const std::string line = OneLine(text); std::find(warnings.begin(), warnings.end(), line) == warnings.end())
		warnings.push_back(line);
}

void tellUserFailure(const std::string& text)
{
	if (RunTold.Batch)
		RunTold.Batch->FailureReasons.push_back(OneLine(text));
}

// A plug-in ends the host at once (batch mode): the failures so far and the call that ended it are
// told, then the process ends with the plug-in's code.
void endAtOnce(int code)
{
	std::fflush(stdout);
	if (RunTold.Batch)
		RunTold.Batch->OnEnd();
	std::fflush(stdout);
	if (RunTold.Failures)
		RunTold.Failures->tell();
	std::fflush(stderr);
	VXWIN::setProcessEndHook(nullptr);
	VXWIN::endProcess(code);
}

// The state folder made, with folder in it, and the shared logs in it; an error text when the
// folder cannot be made.
std::string startLogs(const COptions& options, const std::string& state, const char* folder)
{
	std::error_code ec;
	std::filesystem::create_directories(std::filesystem::path(state) / folder, ec);
	if (ec)
		return "cannot make the state folder " + (options.StateDir.empty() ? state : options.StateDir) + ": " +
		       ec.message();
	InitSharedLogs(state, options.Verbose);
	return std::string();
}

// Runs f in the folder the host started in, which a script may have left (a plug-in's export
// folder is the working folder): the command line's paths are taken from there.
template <class F> bool inStartFolder(const std::filesystem::path& start, F f)
{
	std::error_code ec;
	const std::filesystem::path now = std::filesystem::current_path(ec);
	const bool moved = !start.empty() && !ec && now != start && ::chdir(start.c_str()) == 0;
	const bool ok = f();
	if (moved && ::chdir(now.c_str()) != 0)
		std::fprintf(stderr, "vyx_host: cannot return to %s\n", VXMISC::escapeForDisplay(now).c_str());
	return ok;
}

// A file given as a scene that is none and is named as a script is (FILE.ms).
bool looksLikeScript(const std::string& path)
{
	std::string extension = std::filesystem::path(path).extension().string();
	std::transform(extension.begin(), extension.end(), extension.begin(),
	               [](unsigned char c) { return char(std::tolower(c)); });
	return extension == ".ms" && !IsSceneFile(path);
}

int run(const COptions& options, std::vector<std::unique_ptr<CPluginLibrary>>& libs, CCallLog& callLog)
{
	Interface* ip = GetCOREInterface();
	std::error_code ec;
	const std::filesystem::path start = std::filesystem::current_path(ec);
	// The log and the plug-ins' configuration stay out of the working folder.
	const std::string state = stateFolder(options);
	if (const std::string why = startLogs(options, state, "plugcfg"); !why.empty())
		return fail(why);
	VXMISC::IVyxContext* context = GetSharedVyxContext();
	for (VXMISC::CLog* log : {context->getWarningLog(), context->getErrorLog(), context->getAssertLog()})
		if (log)
			log->addDisplayer(&callLog);
	ip->SetDir(APP_PLUGCFG_DIR, state + "/plugcfg");
	static CCallBoxes boxes(callLog);
	VXWIN::setMessageBoxHandler(&boxes);

	InstallSceneMerge();
	std::string error;
	// Plug-ins first: the scene may hold their objects.
	for (const std::string& p : options.Plugins)
	{
		auto lib = CPluginLibrary::Load(p, &error);
		if (!lib)
			return fail(error);
		libs.push_back(std::move(lib));
	}
	if (!options.Scene.empty())
		if (const std::string why = exportedFileRefusal(options.Scene, "a scene of the host"); !why.empty())
			return fail(why);
	if (!options.Scene.empty() && !LoadSceneFile(ip, options.Scene, &error))
		return fail(error + (looksLikeScript(options.Scene) ? " (a script: scripts go with --script-file)" : ""));
	if (!options.Scene.empty())
		KeepSceneSource(options.Scene, TSceneSource::SceneFile);
	std::vector<std::string> warnings;
	std::vector<CImportTake> takes;
	CImportOptions import = options.Import;
	import.Warnings = &warnings;
	import.Takes = &takes;
	// Never the model's folder nor the working one unless asked: the state folder's, one a model.
	import.TextureDir =
	    options.TextureDir.empty()
	        ? (std::filesystem::path(state) / "textures" / std::filesystem::path(options.Model).filename()).string()
	        : std::filesystem::absolute(options.TextureDir, ec).string();
	import.TextureDirShown = options.TextureDir.empty()
	                             ? (std::filesystem::path(options.StateDir.empty() ? state : options.StateDir) /
	                                "textures" / std::filesystem::path(options.Model).filename())
	                                   .string()
	                             : options.TextureDir;
	// The importer would take the host's own scene file for a model of another format.
	if (!options.Model.empty() && IsSceneFile(options.Model))
		return fail(options.Model + ": a scene file of the host: open it with --scene");
	if (!options.Model.empty())
		if (const std::string why = exportedFileRefusal(options.Model, "a model"); !why.empty())
			return fail(why);
	const bool imported = options.Model.empty() || ImportModel(ip, options.Model, import, &error);
	for (const std::string& w : warnings)
		std::fprintf(stderr, "vyx_host: warning: %s\n", VXMISC::escapeForDisplay(w).c_str());
	if (!imported)
		return fail(error);
	if (!options.Model.empty())
	{
		KeepSceneSource(options.Model, TSceneSource::Model);
		// The model is the scene's file: what is named after the scene (its nodes' lightmaps) is
		// named after the model, not after the node alone, which another model's node may share.
		ip->SetCurFile(options.Model);
	}
	if (options.List)
		try
		{
			std::set<INode*> bones;
			collectBones(ip->GetRootNode(), bones);
			std::set<INode*> skeletonRoots;
			collectSkeletonRoots(ip->GetRootNode(), ip->GetTime(), skeletonRoots);
			std::map<std::string, int> names;
			countNames(ip->GetRootNode(), names);
			listNodes(ip->GetRootNode(), bones, skeletonRoots, names);
			for (size_t t = 0; t < takes.size(); ++t)
			{
				// Locale-free, to the hundredth of a second.
				char seconds[48];
				const auto end =
				    std::to_chars(seconds, seconds + sizeof seconds - 1, takes[t].Seconds, std::chars_format::fixed, 2);
				*end.ptr = '\0';
				std::printf("take %zu\t%s\t%s s\n", t + 1, ShownName(takes[t].Name).c_str(), seconds);
			}
		}
		catch (const std::exception& e)
		{
			// Counting a node's triangles makes its mesh, which may not fit.
			std::fflush(stdout);
			return fail("--list: " + userWhat(e));
		}
	int inlineScripts = 0;
	const bool severalInline =
	    std::count_if(options.Scripts.begin(), options.Scripts.end(), [](const CScript& s) { return !s.FromFile; }) > 1;
	CFailureLines failures;
	bool stopped = false;
	for (const CScript& s : options.Scripts)
	{
		std::string text = s.Text, where;
		if (s.FromFile)
		{
			std::string error;
			// Neither an export nor the save replaces a script the run has read.
			if (!inStartFolder(start,
			                   [&]
			                   {
				                   KeepSceneSource(s.Text, TSceneSource::Script);
				                   return ReadScriptFile(s.Text, text, &error);
			                   }))
			{
				failures.push_back(error);
				stopped = true;
				break;
			}
			where = s.Text + ", ";
		}
		else if (++inlineScripts > 0 && severalInline)
			where = "script " + std::to_string(inlineScripts) + ", ";
		theListener().Clear();
		CBatch batch(callLog, where, failures);
		RunTold = CRunTold{&failures, &batch};
		try
		{
			ExecuteScript(text, &batch);
		}
		catch (const std::exception& e)
		{
			// The watcher has it, unless it came before any statement (memory running out as the text
			// is read): then told with the script's name.
			if (!batch.Told)
				batch.Failures.push_back((where.empty() ? where : where.substr(0, where.size() - 2) + ": ") +
				                         userWhat(e));
			stopped = true;
		}
		catch (...)
		{
			batch.Failures.push_back(where + "the script failed");
			stopped = true;
		}
		writeOut(theListener().Text());
		theListener().Clear();
		RunTold = CRunTold{&failures, nullptr};
		collectValues();
		if (stopped)
			break;
	}
	RunTold = CRunTold{};
	std::fflush(stdout);
	boxes.tellRepeats();
	failures.tell();
	if (stopped)
		return 1;
	// The scene as the scripts left it, failed calls or not.
	if (!options.Save.empty() && !inStartFolder(start, [&] { return SaveSceneFile(ip, options.Save, &error); }))
		return fail(error);
	return failures.empty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
	// An export cut short (Ctrl-C, kill, a closed pipe) leaves no temporary file behind.
	VXWIN::removeTemporaryFilesOnSignals();
	COptions options;
	const int parsed = parse(argc, argv, options);
	if (parsed >= 0)
		return parsed;
	// The executable's own log lines (it links the engine's base whole) go to the state folder's
	// log with the plug-ins', not to a log of its own in the working folder.
	useSharedContext();
	if (options.View.requested())
	{
		// The host's lines and the viewer's in the same log as a run's.
		std::string why = startLogs(options, stateFolder(options), "");
		return why.empty() && runViewer(options.View, why) ? 0 : fail(why);
	}
	static CCallLog callLog; // outlives the logs
	// What a script prints goes out as it runs, not held until its end.
	theListener().spillTo(writeOut, 64 * 1024);
	std::vector<std::unique_ptr<CPluginLibrary>> libs;
	VXWIN::setProcessEndHook(endAtOnce);
	SetUserWarningTeller(tellUserWarning);
	SetUserFailureTeller(tellUserFailure);
	int rc = run(options, libs, callLog);
	SetUserFailureTeller(nullptr);
	SetUserWarningTeller(nullptr);
	VXWIN::setProcessEndHook(nullptr);
	std::fflush(stdout);
	// The plug-ins' objects and values go before the plug-ins, the logs after them.
	GetCOREInterface()->ResetScene();
	collectValues();
	while (!libs.empty())
		libs.pop_back();
	ReleaseSharedLogs();
	VXWIN::setMessageBoxHandler(nullptr);
	return rc;
}
