// The viewer's state file (.micgf): the entries' file names, bindings, animation files and slot
// settings, the selection and the particle workspace; loading rebuilds the entries from them.
#include <algorithm>
#include <filesystem>
#include <memory>

#include "message_helpers.h"
#include "inspector.h"
#include "main_frame.h"
#include "particle_dlg.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VXMI
{

namespace
{
constexpr char Title[] = "Vyx model inspector";

// Packs four letters with the first in the lowest byte: "MINS" gives 0x534E494D. The array of five
// takes the terminator into account, so a literal of another length does not compile.
constexpr uint32 tag(const char (&s)[5])
{
	return uint32(uint8(s[0])) | uint32(uint8(s[1])) << 8 | uint32(uint8(s[2])) << 16 | uint32(uint8(s[3])) << 24;
}

// Falls back to a box without an owner when the frame is missing or has no window yet.
void box(CWnd* owner, const std::string& text)
{
	::MessageBoxA(owner && owner->m_hWnd ? owner->m_hWnd : nullptr, text.c_str(), Title, MB_OK | MB_ICONWARNING);
}

// A file a state file names, through the search paths; empty unless it is a plain file (a device
// or a folder is no shape).
std::string savedFile(const std::string& name)
{
	const std::string path = findFileInPath(name);
	// With an error code the check reports a bad or missing path as false and does not throw.
	std::error_code ec;
	return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}
} // namespace

// Reads and writes with the same header: two tags, the version and, from version 4 on, the
// workspace name. The entries and the selection follow. Writing leaves the viewer's entries
// unchanged; reading adds the saved entries behind those already there.
void CModelInspector::serial(IStream& f)
{
	f.serialCheckValue(tag("MINS"));
	f.serialCheckValue(tag("_CFG"));
	const uint32 version = f.serialVersion(StateFileVersion);
	if (version >= 4)
		f.serial(_WorkspaceFileName);
	if (!f.isReading())
	{
		// A record cannot hold a member of an instance group: those are left out, and the skeleton
		// and selection of the others follow them to their indices in the file.
		std::vector<sint32> index(_Instances.size(), -1);
		std::vector<CInstanceSave> saved;
		for (size_t i = 0; i < _Instances.size(); ++i)
			if (!_Instances[i]->InGroup)
			{
				// Maps viewer indices to file indices. With a group member at 0, a skeleton at 1
				// and a mesh at 2, index is {-1, 0, 1}: the mesh's SkeletonId 1 is written as 0
				// and a selection of 2 as 1. A mesh on a group's skeleton gets -1 and is saved
				// unbound.
				index[i] = sint32(saved.size());
				saved.push_back(_Instances[i]->Saved);
			}
		// These are copies, so the ids of the live entries keep their viewer indices.
		for (CInstanceSave& record : saved)
			if (record.SkeletonId >= 0 && size_t(record.SkeletonId) < index.size())
				record.SkeletonId = index[size_t(record.SkeletonId)];
		f.serial(saved);
		sint32 kept = _SelectedInstance;
		if (kept >= 0 && size_t(kept) < index.size())
			kept = index[size_t(kept)];
		uint32 selected = uint32(kept);
		f.serial(selected);
		return;
	}
	// Older files are read no further than the header, and no entry is added.
	if (version < 3)
		return;
	if (version == 3)
		_WorkspaceFileName.clear();
	// Indices in the file count from its own first entry, so this offset is added to every one of
	// them.
	const uint32 firstInstance = uint32(_Instances.size());
	std::vector<CInstanceSave> saved;
	// All records are read before any is rebuilt; the selection behind them can therefore still be
	// read when an entry fails.
	f.serial(saved);
	for (uint32 i = 0; i < saved.size(); ++i)
	{
		const CInstanceSave& record = saved[i];
		try
		{
			sint32 instance;
			if (record.IsCamera)
				instance = sint32(addCamera(record.CameraSetup, record.ShapeFilename.c_str()));
			else
			{
				const std::string path = savedFile(record.ShapeFilename);
				CIFile file;
				if (path.empty() || !file.open(path))
				{
					box(_MainFrame, record.ShapeFilename.empty()
					                    ? toString("File not found (saved entry %u names no shape file)", i)
					                    : toString("File not found %s", record.ShapeFilename.c_str()));
					// Ends the rebuilding: later records refer to entries by position, and a gap
					// would shift them. A missing animation or weight file, in contrast, is only
					// reported.
					break;
				}
				VX3D::CShapeStream stream;
				stream.serial(file);
				// Owns the shape until release hands it to addSkel or addMesh, so an exception
				// before that frees it.
				std::unique_ptr<VX3D::IShape> shape(stream.getShapePointer());
				readSystemOnce(shape.get());
				const char* bone = record.BindBoneName.empty() ? nullptr : record.BindBoneName.c_str();
				if (record.IsSkeleton)
				{
					instance = addSkel(shape.release(), record.ShapeFilename.c_str());
					// With several skeletons in the file, the last one rebuilt stays the sound
					// source.
					SoundSourceIndex = instance;
				}
				else if (record.SkeletonId == -1)
					instance = addMesh(shape.release(), record.ShapeFilename.c_str(), -1, bone, true);
				else
				{
					// The saved skeleton must be an entry of this file that holds a skeleton.
					const uint64 skeleton = uint64(firstInstance) + uint64(uint32(record.SkeletonId));
					CInstanceEntry* entry = skeleton < _Instances.size() ? _Instances[size_t(skeleton)] : nullptr;
					if (!entry || !dynamic_cast<VX3D::CSkeletonModel*>(entry->TransformShape))
						throw Exception(toString("no skeleton at entry %u", uint32(record.SkeletonId)));
					instance = addMesh(shape.release(), record.ShapeFilename.c_str(), sint32(skeleton), bone, true);
				}
			}
			// Each entry must land exactly at its expected index, or the skeleton ids and
			// selection that follow would point to the wrong ones.
			if (instance != sint32(firstInstance + i))
				throw Exception(toString("entry %u was not rebuilt", i));
			for (const std::string& name : record.AnimationFileNames)
			{
				const std::string path = savedFile(name);
				if (path.empty())
					box(_MainFrame, openForReadFailedText(name));
				else
					loadAnimation(path.c_str(), uint32(instance));
			}
			for (const std::string& name : record.SkeletonWeightFileNames)
			{
				const std::string path = savedFile(name);
				if (path.empty())
					box(_MainFrame, openForReadFailedText(name));
				else
					loadSWT(path.c_str(), uint32(instance));
			}
			CInstanceSave& live = _Instances[size_t(instance)]->Saved;
			// Names, bindings and animation files went in through the calls above; the playlist
			// and the slot settings are copied over directly.
			live.PlayList = record.PlayList;
			for (uint32 s = 0; s < VX3D::CChannelMixer::NumAnimationSlot; ++s)
				live.SlotSetups[s] = record.SlotSetups[s];
		}
		catch (const Exception& e)
		{
			box(_MainFrame, toString("Error loading shape %s: %s", record.ShapeFilename.c_str(), e.what()));
			break;
		}
	}
	reinitChannels();
	uint32 selected = 0;
	f.serial(selected);
	// An index past the last entry, as when rebuilding stopped early, leaves the selection as it
	// was.
	if (uint32(firstInstance + selected) < uint32(_Instances.size()))
		_SelectedInstance = sint32(firstInstance + selected);
	refreshAnimationWindows();
}

void CModelInspector::loadStateFile(const std::string& path)
{
	CIFile file;
	if (!file.open(path))
	{
		box(_MainFrame, openForReadFailedText(path));
		return;
	}
	try
	{
		serial(file);
	}
	catch (const Exception& e)
	{
		box(_MainFrame, e.what());
	}
	// The workspace comes after the entries, so that restickAllObjects works on the rebuilt ones.
	if (_WorkspaceFileName.empty() || !_ParticleDlg)
		return;
	// A save that failed keeps the open workspace and its edit.
	if (!_ParticleDlg->checkModifiedWorkspace())
		return;
	_ParticleDlg->loadWorkspace(_WorkspaceFileName);
	if (CParticleWorkspace* ws = _ParticleDlg->getWorkspace())
		ws->restickAllObjects(this);
}

void CModelInspector::saveStateFile(const std::string& path)
{
	// serial writes this member, so it has to be settled before the file is written; it stays
	// empty unless the user agrees to include the workspace.
	_WorkspaceFileName.clear();
	CParticleWorkspace* ws = _ParticleDlg ? _ParticleDlg->getWorkspace() : nullptr;
	if (ws && ws->getNumNode() != 0 &&
	    ::MessageBoxA(_MainFrame && _MainFrame->m_hWnd ? _MainFrame->m_hWnd : nullptr,
	                  "Would you like to include information about the current particle workspace ?", "Model inspector",
	                  MB_YESNO | MB_ICONQUESTION) == IDYES)
		_WorkspaceFileName = ws->getFilename();
	// The instance groups shown, which the file cannot keep, and whether anything else is kept.
	std::vector<std::string> groups;
	// A workspace name alone is worth a file, even if no entry can be kept.
	bool keepsAny = !_WorkspaceFileName.empty();
	for (const CInstanceEntry* e : _Instances)
	{
		if (!e->InGroup)
		{
			keepsAny = true;
			continue;
		}
		const std::string name = e->GroupFile.empty() ? "handed over by the export" : e->GroupFile;
		// Each group is named once, however many of its members are in the view.
		if (std::find(groups.begin(), groups.end(), name) == groups.end())
			groups.push_back(name);
	}
	std::string left;
	if (!groups.empty())
	{
		left = groups.size() == 1 ? "the instance group " : "the instance groups ";
		for (size_t i = 0; i < groups.size(); ++i)
			left += (i ? ", " : "") + groups[i];
	}
	const char* again = groups.size() == 1 ? "(open it again with File > Open)" : "(open them again with File > Open)";
	// Returns before the file is opened, so an existing state file is not replaced by an empty
	// one.
	if (!keepsAny && !groups.empty())
	{
		box(_MainFrame, "Nothing saved in " + path +
		                    ": a state file keeps no instance group, and the view shows only " + left + " " + again);
		return;
	}
	// Through a temporary file: a failed save keeps the old file.
	COFile file;
	if (!file.open(path, false, false, true))
	{
		box(_MainFrame, openForWriteFailedText(path, errno));
		return;
	}
	try
	{
		serial(file);
		// Closed inside the try so that an error raised while finishing the file is reported like
		// one from writing.
		file.close();
	}
	catch (const Exception& e)
	{
		box(_MainFrame, fileErrorText(e));
		return;
	}
	if (!groups.empty())
		box(_MainFrame, "Saved without " + left + ": a state file keeps no instance group " + again);
}

// A missing default file is normal and passes silently. The name is appended as it stands, so
// folder must end with a separator. A workspace named in the file is only remembered here, not
// loaded.
void CModelInspector::readDefaultStateFile(const std::string& folder)
{
	CIFile file;
	if (!file.open(folder + "default.micgf"))
		return;
	try
	{
		serial(file);
	}
	catch (const Exception& e)
	{
		::MessageBoxA(nullptr, (std::string("error while loading default.micgf : ") + e.what()).c_str(), Title,
		              MB_OK | MB_ICONWARNING);
	}
}

} // namespace VXMI
