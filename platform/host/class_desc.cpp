#include <type_traits>
#include <variant>
#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/class_desc.h"
#include "host/script.h"
#include "ui/model.h"

ClassDirectory& ClassDirectory::Get()
{
	static ClassDirectory d;
	return d;
}

void ClassDirectory::AddClass(ClassDesc* desc, const std::string& library)
{
	if (desc)
		_Entries.push_back(CEntry{desc, library});
}

void ClassDirectory::RemoveLibrary(const std::string& library)
{
	_Entries.erase(
	    std::remove_if(_Entries.begin(), _Entries.end(), [&](const CEntry& e) { return e.Library == library; }),
	    _Entries.end());
}

ClassDesc* ClassDirectory::FindClass(SClass_ID sid, Class_ID cid) const
{
	for (const CEntry& e : _Entries)
		if (e.Desc->SuperClassID() == sid && e.Desc->ClassID() == cid)
			return e.Desc;
	return nullptr;
}

std::string ClassDirectory::LibraryOf(SClass_ID sid, Class_ID cid) const
{
	for (const CEntry& e : _Entries)
		if (e.Desc->SuperClassID() == sid && e.Desc->ClassID() == cid)
			return e.Library;
	return std::string();
}

std::vector<ClassDesc*> ClassDirectory::All() const
{
	std::vector<ClassDesc*> all;
	for (const CEntry& e : _Entries)
		all.push_back(e.Desc);
	return all;
}

std::vector<ClassDesc*> ClassDirectory::ClassesOf(SClass_ID sid) const
{
	std::vector<ClassDesc*> r;
	for (const CEntry& e : _Entries)
		if (e.Desc->SuperClassID() == sid)
			r.push_back(e.Desc);
	return r;
}

void* CreateInstance(SClass_ID sid, Class_ID cid)
{
	ClassDesc* d = ClassDirectory::Get().FindClass(sid, cid);
	return d ? d->Create(FALSE) : nullptr;
}

void* CPluginLibrary::Symbol(const char* name) const
{
	return _Handle ? dlsym(_Handle, name) : nullptr;
}

CPluginLibrary::~CPluginLibrary()
{
	ClassDirectory::Get().RemoveLibrary(_Path);
	if (_Handle)
	{
		if (auto dllMain = reinterpret_cast<int (*)(HINSTANCE, ULONG, void*)>(dlsym(_Handle, "DllMain")))
			dllMain(_Module, DLL_PROCESS_DETACH, nullptr);
		dlclose(_Handle);
	}
}

namespace
{

// The folder of the host's own libraries (this one's), with its final "/"; empty when unknown.
std::string hostLibraryFolder()
{
	Dl_info info{};
	if (!dladdr(reinterpret_cast<void*>(&hostLibraryFolder), &info) || !info.dli_fname)
		return std::string();
	const std::string file = info.dli_fname;
	const size_t slash = file.find_last_of('/');
	return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// A plug-in copied out of the installed tree no longer finds the libraries it links beside it:
// one the loader named missing (why, its message) is loaded from beside the host's own libraries
// and kept for the life of the process, so that the plug-in's next load finds it there. False
// when the message names no such library (the plug-in itself, plugin, among them).
bool loadBesideHost(const std::string& why, const std::string& plugin)
{
	const std::string tail = ": cannot open shared object file";
	const size_t at = why.find(tail);
	if (at == std::string::npos)
		return false;
	std::string name = why.substr(0, at);
	if (const size_t colon = name.rfind(": "); colon != std::string::npos)
		name.erase(0, colon + 2);
	static std::mutex lock;
	static std::set<std::string> tried;
	const std::string folder = hostLibraryFolder();
	std::lock_guard<std::mutex> guard(lock);
	// A path, or the name asked for, is the plug-in itself, not a library it links.
	if (name.empty() || name == plugin || name.find('/') != std::string::npos || folder.empty() ||
	    !tried.insert(name).second)
		return false;
	const std::string besideHost = folder + name;
	std::error_code ec;
	return std::filesystem::is_regular_file(besideHost, ec) && dlopen(besideHost.c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

std::string CPluginLibrary::Provider(const std::string& fn)
{
	// The plug-ins beside the host's libraries that this process has not loaded (a loaded one's
	// functions are known already); the libraries they link start with "lib".
	const std::string folder = hostLibraryFolder();
	std::vector<std::string> plugins;
	std::error_code ec;
	if (folder.empty() || fn.empty())
		return std::string();
	for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
	{
		const std::string name = it->path().filename().string();
		const std::string path = it->path().string();
		std::error_code fileError;
		if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 && name.rfind("lib", 0) != 0 &&
		    it->is_regular_file(fileError) && !dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD))
			plugins.push_back(path);
	}
	if (plugins.empty())
		return std::string();
	std::sort(plugins.begin(), plugins.end());
	// Each is loaded in a child process, so that what its loading registers, prints or breaks
	// stays out of this one; the child names the first that has the function.
	int pipeEnds[2];
	if (pipe2(pipeEnds, O_CLOEXEC) != 0)
		return std::string();
	const pid_t child = fork();
	if (child == 0)
	{
		close(pipeEnds[0]);
		alarm(10);
		if (const int null = open("/dev/null", O_WRONLY); null >= 0)
		{
			dup2(null, 1);
			dup2(null, 2);
		}
		for (const std::string& path : plugins)
			if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) && Primitive::Find(fn))
			{
				const ssize_t written = write(pipeEnds[1], path.data(), path.size());
				_exit(written == ssize_t(path.size()) ? 0 : 1);
			}
		_exit(0);
	}
	close(pipeEnds[1]);
	std::string found;
	if (child > 0)
	{
		char buffer[512];
		for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) != 0;)
			if (n > 0)
				found.append(buffer, size_t(n));
			else if (errno != EINTR)
				break;
		int status = 0;
		while (waitpid(child, &status, 0) < 0 && errno == EINTR)
		{
		}
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
			found.clear();
	}
	close(pipeEnds[0]);
	return found;
}

std::unique_ptr<CPluginLibrary> CPluginLibrary::Load(const std::string& named, std::string* error)
{
	auto fail = [&](const std::string& why)
	{
		if (error)
			*error = named + ": " + why;
		return std::unique_ptr<CPluginLibrary>();
	};
	// A file named from the current folder is kept by its full path: the library's own file
	// (what it reads beside itself) must not move when a script changes the folder.
	std::string path = named;
	if (path.find('/') != std::string::npos)
	{
		std::error_code ec;
		const std::filesystem::path full = std::filesystem::absolute(path, ec);
		if (!ec)
			path = full.lexically_normal().string();
	}
	void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	std::string why;
	while (!h)
	{
		const char* e = dlerror();
		why = e ? e : "cannot be loaded";
		if (!loadBesideHost(why, path))
			break;
		h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	}
	if (!h)
	{
		// The loader's text starts with the file's name, which the error gives already.
		if (why.rfind(path + ": ", 0) == 0)
			why.erase(0, path.size() + 2);
		return fail(why);
	}
	std::unique_ptr<CPluginLibrary> lib(new CPluginLibrary);
	lib->_Handle = h;
	lib->_Path = path;
	std::string base = path.substr(path.find_last_of('/') + 1);
	if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0)
		base.resize(base.size() - 3);
	if (base.rfind("lib", 0) == 0)
		base = base.substr(3);
	lib->_Name = base;
	lib->_Module = VXUI::attachModule(base, path);

	using DescFn = const char* (*)();
	using CountFn = int (*)();
	using ClassFn = ClassDesc* (*)(int);
	using VersionFn = ULONG (*)();
	using InitFn = int (*)();
	auto description = reinterpret_cast<DescFn>(dlsym(h, "LibDescription"));
	auto count = reinterpret_cast<CountFn>(dlsym(h, "LibNumberClasses"));
	auto classDesc = reinterpret_cast<ClassFn>(dlsym(h, "LibClassDesc"));
	auto version = reinterpret_cast<VersionFn>(dlsym(h, "LibVersion"));
	if (!description || !count || !classDesc || !version)
	{
		lib->_Handle = nullptr;
		dlclose(h);
		return fail("missing plug-in entry point");
	}
	if (ULONG v = version(); v != VERSION_3DSMAX)
	{
		lib->_Handle = nullptr;
		dlclose(h);
		char text[64];
		std::snprintf(text, sizeof(text), "wrong plug-in version 0x%08lx", v);
		return fail(text);
	}
	if (auto dllMain = reinterpret_cast<int (*)(HINSTANCE, ULONG, void*)>(dlsym(h, "DllMain")))
		dllMain(lib->_Module, DLL_PROCESS_ATTACH, nullptr);
	const char* d = description();
	lib->_Description = d ? d : "";
	int n = count();
	for (int i = 0; i < n; ++i)
		if (ClassDesc* cd = classDesc(i))
			lib->_Classes.push_back(cd);
	if (auto init = reinterpret_cast<InitFn>(dlsym(h, "LibInit")); init && !init())
		return fail("initialisation refused");
	if (auto defer = reinterpret_cast<InitFn>(dlsym(h, "CanAutoDefer")))
		lib->_AutoDefer = defer() != 0;
	for (ClassDesc* cd : lib->_Classes)
		ClassDirectory::Get().AddClass(cd, path);
	return lib;
}

ParamBlockDesc2::ParamBlockDesc2(short id, const char* intName, DWORD_t f, int refNo, ClassDesc2* desc,
                                 std::vector<ParamSpec> params)
    : ID(id), int_name(intName ? intName : ""), flags(f), ref_no(refNo), cd(desc), Params(std::move(params))
{
	if (cd)
		cd->AddParamBlockDesc(this);
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* d)
{
	if (d && std::find(_Descs.begin(), _Descs.end(), d) == _Descs.end())
		_Descs.push_back(d);
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(short id)
{
	for (ParamBlockDesc2* d : _Descs)
		if (d->ID == id)
			return d;
	return nullptr;
}

namespace
{
// Each parameter with a default takes it; table parameters keep their count.
void resetBlock(ParamBlockDesc2* d, IParamBlock2* pb)
{
	for (const ParamSpec& p : d->Params)
	{
		if (!p.Default)
			continue;
		for (int i = 0; i < std::max(pb->Count(p.ID), 1); ++i)
			std::visit(
			    [&](const auto& v)
			    {
				    using T = std::decay_t<decltype(v)>;
				    if constexpr (std::is_same_v<T, std::string>)
					    pb->SetValue(p.ID, 0, v.c_str(), i);
				    else
					    pb->SetValue(p.ID, 0, v, i);
			    },
			    *p.Default);
	}
}
} // namespace

void ClassDesc2::Reset(ReferenceMaker* owner, BOOL, BOOL)
{
	if (!owner)
		return;
	for (ParamBlockDesc2* d : _Descs)
		if (d->flags & P_AUTO_CONSTRUCT)
			if (IParamBlock2* pb = owner->GetParamBlockByID(d->ID))
				resetBlock(d, pb);
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner)
{
	if (!owner)
		return;
	for (ParamBlockDesc2* d : _Descs)
	{
		if (!(d->flags & P_AUTO_CONSTRUCT) || owner->GetParamBlockByID(d->ID))
			continue;
		IParamBlock2* pb = owner->AddParamBlock(d->ID, d->int_name);
		pb->SetDesc(d);
		for (const ParamSpec& p : d->Params)
		{
			pb->AddParam(p.ID, p.IntName, p.Type, p.Count);
			ParamDef& def = pb->GetParamDef(p.ID);
			def.range_low = p.RangeLow, def.range_high = p.RangeHigh;
			if (p.Flags & P_OWNERS_REF)
				pb->SetOwnerRef(p.ID, p.OwnerRef);
		}
		pb->SetOwner(owner);
		resetBlock(d, pb);
		if (d->ref_no >= 0)
			owner->ReplaceReference(d->ref_no, pb);
		owner->AddSubAnim(d->int_name, pb);
	}
}
