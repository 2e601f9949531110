// Lightmap files: names, removal of older lightmaps, the texture write and the lightmap log.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "export_lightmap_file.h"
#include "export_vyx.h"
#include "vyx/3d/texture.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/mem_stream.h"
#include "vyx/misc/path.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;
using namespace VX3D;

std::string lightmapPathComponent(const std::string& name)
{
	std::string component = name;
	std::replace(component.begin(), component.end(), '/', '_');
	std::replace(component.begin(), component.end(), '\\', '_');
	return component;
}

std::string lightmapDirectory(const std::string& directory)
{
	return CPath::normalizePath(directory, true);
}

std::string getLightmapTextureName(const std::string& sceneBaseName, const std::string& nodeName, uint32 k)
{
	std::string name =
	    lightmapPathComponent(sceneBaseName) + "_" + lightmapPathComponent(nodeName) + "_" + std::to_string(k) + ".tga";
	for (char& c : name)
	{
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
		else if (c == ' ')
			c = '_';
	}
	return name;
}

std::string getLightmapSceneBaseName(Interface* ip)
{
	if (!ip)
		return std::string();
	return CFile::getFilenameWithoutExtension(CFile::getFilename(ip->GetCurFileName()));
}

void createLightmapLog(COFile& log, const std::string& directory, const std::string& sceneBaseName,
                       const std::string& nodeName)
{
	const std::string path = lightmapDirectory(directory) + lightmapPathComponent(sceneBaseName) + "_" +
	                         lightmapPathComponent(nodeName) + ".txt";
	if (!log.open(path, false, true, true))
		vxwarning("Can't open the file %s for writing.", path.c_str());
}

void appendLightmapLog(COFile& log, const std::string& texturePath, std::vector<uint32> group,
                       const std::vector<SExportLight>& lights)
{
	std::string text = texturePath + " :\n";
	for (uint32 index : group)
	{
		if (index >= lights.size())
			continue;
		const SExportLight& light = lights[index];
		text += "\t" + light.Name + " (group " + std::to_string(sint32(light.LightGroup)) + ", animation \"" +
		        light.AnimationName + "\")\n";
	}
	try
	{
		log.serialBuffer(reinterpret_cast<uint8*>(text.data()), uint32(text.size()));
	}
	catch (const Exception& e)
	{
		vxwarning("Error writing the file : %s", e.what());
	}
}

void deleteOlderLightmaps(const std::string& texturePath)
{
	const std::string::size_type underscore = texturePath.rfind('_');
	if (underscore == std::string::npos)
		return;
	const std::string prefix = texturePath.substr(0, underscore + 1);
	// The numbers below 256 that the directory holds as prefix N ".tga": one look at it rather
	// than a try of every name (all of them when it cannot be listed).
	std::vector<uint8> present(256, 1);
	const std::string disk = toDiskPath(prefix);
	const std::string::size_type slash = disk.rfind('/');
	const std::string directory = slash == std::string::npos ? "." : disk.substr(0, slash + 1);
	const std::string stem = slash == std::string::npos ? disk : disk.substr(slash + 1);
	std::error_code error;
	std::filesystem::directory_iterator it(directory, error), end;
	if (!error)
	{
		std::fill(present.begin(), present.end(), uint8(0));
		for (; it != end; it.increment(error))
		{
			if (error)
			{
				std::fill(present.begin(), present.end(), uint8(1));
				break;
			}
			const std::string name = it->path().filename().string();
			if (name.size() <= stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
			    name.compare(name.size() - 4, 4, ".tga") != 0)
				continue;
			const std::string number = name.substr(stem.size(), name.size() - stem.size() - 4);
			if (number.size() > 3 ||
			    !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
				continue;
			const int n = std::stoi(number);
			if (n < 256 && std::to_string(n) == number)
				present[size_t(n)] = 1;
		}
	}
	for (int i = 0; i < 256; ++i)
	{
		if (!present[size_t(i)])
			continue;
		const std::string path = prefix + std::to_string(i) + ".tga";
		// The new lightmap is renamed over its own name: a write that fails keeps the old one.
		if (path == texturePath || !CFile::isOpenable(path))
			continue;
		vxinfo("DELETE %s", path.c_str());
		if (!CFile::deleteFile(path))
			vxwarning("Failed to delete file %s", path.c_str());
	}
}

bool openLightmapFile(COFile& file, const std::string& path)
{
	// Through a temporary file: a failed write keeps the lightmap of the last export. The image is
	// made whole in memory, then written in one call.
	return file.open(path, false, false, true) && file.unbuffer();
}

uint64 lightmapFileBytes(uint64 lumels)
{
	// The TGA's header, then four bytes a lumel.
	return CBitmap::TGAHeaderBytes + 4 * lumels;
}

bool writeLightmapTexture(ITexture& texture, const std::string& path, bool eightBits,
                          const std::function<void()>& beforeReplace, COFile* opened, const std::vector<uint8>* made,
                          CFile::SReplaceLeft* left)
{
	std::string error;
	try
	{
		COFile own;
		COFile& file = opened ? *opened : own;
		if (!(opened ? file.isOpen() : openLightmapFile(file, path)))
		{
			const int cause = opened ? 0 : errno;
			error = "cannot open the file";
			if (cause)
				error += std::string(": ") + std::strerror(cause);
		}
		else
		{
			vxinfo("SAVE %s", path.c_str());
			if (eightBits)
				texture.setGreyAsAlpha(false);
			// Made whole in memory, unless made already, then written in one call.
			CMemStream image(false, false,
			                 made ? 0 : uint32(std::min<uint64>(lightmapFileBytes(texture.getSize()), 1u << 24)));
			if (!made && !texture.writeTGA(image, 32, false))
				error = "the image cannot be written as a 32-bit TGA";
			else
			{
				const uint8* bytes = made ? made->data() : image.buffer();
				file.serialBuffer(const_cast<uint8*>(bytes), made ? uint32(made->size()) : image.length());
				if (beforeReplace)
				{
					// A failed sync is thrown by close.
					file.sync();
					beforeReplace();
				}
				file.leaveReplaceEnd(left);
				file.close();
			}
		}
	}
	catch (const EWriteError& e)
	{
		error = e.what();
		if (e.Error)
			error += std::string(": ") + std::strerror(e.Error);
	}
	catch (const Exception& e)
	{
		error = e.what();
	}
	if (error.empty())
		return true;
	// Always a warning: a missing lightmap must not pass unseen when no progress window shows.
	vxwarning("Can't write the file %s : %s", path.c_str(), error.c_str());
	if (theLightmapOptions.Progress)
		mxs_thread_local(current_stdout)->printf("Can't write the file %s : %s\n", path.c_str(), error.c_str());
	return false;
}

namespace
{

// The one thread, kept for the process, that does what the lightmaps put in place leave, in the
// order it was started: a thread started for each calculation holds its caller longer than the
// start of a sync.
class CFolderSyncThread
{
public:
	~CFolderSyncThread()
	{
		{
			std::lock_guard<std::mutex> lock(_Mutex);
			_Quit = true;
		}
		_Wake.notify_one();
		if (_Thread.joinable())
			_Thread.join();
	}
	// Takes the job unless no thread can be started (false: the job is left to the caller).
	bool post(std::packaged_task<void()>& job)
	{
		std::lock_guard<std::mutex> lock(_Mutex);
		if (!_Thread.joinable())
			try
			{
				_Thread = std::thread([this] { loop(); });
			}
			catch (const std::system_error&)
			{
				return false;
			}
		_Jobs.push_back(std::move(job));
		_Wake.notify_one();
		return true;
	}

private:
	// The jobs left are done before the thread ends.
	void loop()
	{
		std::unique_lock<std::mutex> lock(_Mutex);
		for (;;)
		{
			_Wake.wait(lock, [&] { return _Quit || !_Jobs.empty(); });
			if (_Jobs.empty())
				return;
			std::packaged_task<void()> job = std::move(_Jobs.front());
			_Jobs.pop_front();
			lock.unlock();
			job();
			lock.lock();
		}
	}

	std::mutex _Mutex;
	std::condition_variable _Wake;
	std::deque<std::packaged_task<void()>> _Jobs;
	bool _Quit = false;
	std::thread _Thread;
};

CFolderSyncThread& folderSyncThread()
{
	static CFolderSyncThread thread;
	return thread;
}

} // namespace

CLightmapFolderSync::~CLightmapFolderSync()
{
	start();
	wait();
}

void CLightmapFolderSync::add(CFile::SReplaceLeft&& left)
{
	_Left.push_back(std::exchange(left, CFile::SReplaceLeft()));
}

void CLightmapFolderSync::start()
{
	if (_Left.empty())
		return;
	// Each folder synced once, after the files of that folder are released.
	std::vector<CFile::SReplaceLeft> left = std::exchange(_Left, {});
	for (size_t i = 0; i < left.size(); ++i)
		for (size_t j = i + 1; j < left.size(); ++j)
			if (CFile::getPath(left[j].Path) == CFile::getPath(left[i].Path))
			{
				left[i].Path.clear();
				break;
			}
	auto finish = [left = std::move(left)]() mutable
	{
		for (CFile::SReplaceLeft& l : left)
			CFile::finishReplace(l);
	};
	// After what was started before, on the same thread.
	std::packaged_task<void()> job(std::move(finish));
	_Synced = job.get_future();
	if (!folderSyncThread().post(job))
		job();
}

void CLightmapFolderSync::wait()
{
	// A folder that cannot be synced is no error, as when a file is put in place.
	if (_Synced.valid())
		_Synced.wait();
	_Synced = {};
}

void CExportVyx::placeDriveLightmapsIn(const std::string& directory)
{
	const std::string& folder = _Options.LightmapPath;
	const bool drive = folder.size() >= 2 && folder[1] == ':' &&
	                   ((folder[0] >= 'a' && folder[0] <= 'z') || (folder[0] >= 'A' && folder[0] <= 'Z')) &&
	                   (folder.size() == 2 || folder[2] == '/' || folder[2] == '\\');
	if (drive)
		_Options.LightmapPath = directory;
}

INode* CExportVyx::getLightmapNamesake(INode& node, TimeValue time)
{
	const std::string sceneBaseName = getLightmapSceneBaseName(_Ip);
	const std::string name = getLightmapTextureName(sceneBaseName, getName(node), 0);
	// By name first: only a namesake is evaluated.
	std::vector<INode*> pending{getRootNode()};
	while (!pending.empty())
	{
		INode* other = pending.back();
		pending.pop_back();
		if (!other)
			continue;
		for (int i = 0; i < other->NumberOfChildren(); ++i)
			pending.push_back(other->GetChildNode(i));
		if (other != &node && getLightmapTextureName(sceneBaseName, getName(*other), 0) == name &&
		    hasLightMap(*other, time))
			return other;
	}
	return nullptr;
}

void CExportVyx::deleteLM(INode& node)
{
	// The names the lightmap calculation writes for this node, and nothing else.
	const std::string directory = lightmapDirectory(_Options.LightmapPath);
	const std::string sceneBaseName = getLightmapSceneBaseName(_Ip);
	std::vector<std::string> found;
	for (uint32 k = 0; k < 8; ++k)
	{
		std::string path = directory + getLightmapTextureName(sceneBaseName, getName(node), k);
		if (CFile::isOpenable(path))
			found.push_back(std::move(path));
	}
	// Lightmaps of a name two nodes share may be the other's; the scene is searched for such a
	// node only when there are lightmaps to remove.
	if (found.empty() || getLightmapNamesake(node, _Ip ? _Ip->GetTime() : 0))
		return;
	for (const std::string& path : found)
		if (!CFile::deleteFile(path))
			vxwarning("Failed to delete file %s.", path.c_str());
}
