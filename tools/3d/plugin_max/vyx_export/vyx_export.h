// The export utility as the host sees it: the utility object that owns the current exporter,
// its options file and dialog, and the file and folder choosers of the panel.
#ifndef VX_VYX_EXPORT_H
#define VX_VYX_EXPORT_H

#include <functional>
#include <string>
#include <vector>

#include "export_vyx.h"
#include "host/sdk.h"
#include "output_file.h"
#include "vyx/misc/file.h"
#include "vyx/misc/stream.h"

class CVyxExport : public UtilityObj
{
public:
	~CVyxExport() override;

	void BeginEditParams(Interface* ip, IUtil* iu) override;
	void EndEditParams(Interface* ip, IUtil* iu) override;
	void SelectionSetChanged(Interface*, IUtil*) override {}
	void DeleteThis() override {} // the object is static

	// Replaces the exporter by a new one over a copy of the options (reloaded first when asked).
	void init(bool view, bool errorInDialog, Interface* ip, bool loadOptions);
	// Appends the host's selection, in selection order.
	void getSelectedNode(std::vector<INode*>& nodes);

	// The save dialog over a caller's buffer of at least 260 characters: the initial folder and
	// file come from path; after OK it holds the chosen path, after Cancel it is unchanged.
	static bool SelectFileForSave(HWND owner, const char* title, const char* filter, char* path);
	// The folder browser; on success the chosen folder's full path goes into path (260 or more).
	static bool SelectDir(HWND owner, const char* title, char* path);

	// The commands write one file each and return true when it was written. A shape goes
	// through a checked temporary file, so a failure keeps the old destination.
	bool exportMesh(const char* path, INode& node, TimeValue time);
	// A shape export of the node as the panel and the scripts make it: the node's lightmaps of an
	// earlier export removed first, then exportMesh.
	bool exportShapeOfNode(const char* path, INode& node, TimeValue time);
	// scene: every node's tracks get its name (or instance name) as prefix.
	bool exportAnim(const char* path, const std::vector<INode*>& nodes, TimeValue time, bool scene);
	bool exportSkeleton(const char* path, INode& root, TimeValue time);
	// The bind poses of every skinned node of the scene bound to the hierarchy root belongs to,
	// moved as the node has moved since its binding: its shape holds its vertices where it is at
	// the time. The first pose found for a bone stays.
	void addSceneBindPoses(INode& root, TimeValue time, TBoneBindPoseMap& bindPoses);
	bool exportSWT(const char* path, const std::vector<INode*>& nodes);
	bool exportVegetable(const char* path, INode& node, TimeValue time);
	bool exportLodCharacter(const char* path, INode& node, TimeValue time);
	// True also when no group is built; false when the destination cannot be written.
	bool exportInstanceGroup(const std::string& path, const std::vector<INode*>& nodes);
	// The zone of a patch object node (id 0), written when it builds.
	bool exportZone(const char* path, INode& node, TimeValue time);

	// Builds the selection in memory and shows it in the viewer library, whose loop runs until
	// its window closes; nothing without the library.
	void viewMesh(TimeValue time);
	// How the launch finds the loaded viewer library: a module handle with a reference of its
	// own (dlclose'd after use), or null for none. By default the viewer linked into the
	// plug-in, by its decorated name; tests put their own viewer in its place.
	static void* (*FindViewerModule)();
	static void* findLinkedViewerModule();
	// Whether there is a display to show the viewer and the Node properties dialog on (by default:
	// DISPLAY is set); a test seam.
	static bool (*HasDisplay)();
	static bool displayIsSet();

	// One .cmb file per instance group of the collision nodes into the folder; true when one was
	// written. The primitives of the nodes as one XML file.
	bool exportCollision(const std::string& folder, std::vector<INode*>& nodes, TimeValue time);
	bool exportPACSPrimitives(const std::string& path, std::vector<INode*> nodes, TimeValue time);

	// The Node properties dialog over the nodes (each once, in scene order); OK writes back.
	void OnNodeProperties(const std::vector<INode*>& nodes);

	// The bone indices of a skinned node's skeleton; false, map untouched, for a node without
	// skin or skeleton root.
	bool makeBoneIndexMap(INode& node, TimeValue time, TInodePtrInt& map);
	// The checked file moved onto the destination; a destination that cannot be written ends the
	// host in batch mode.
	bool replaceCheckedFile(const char* path, const std::string& tempName);
	// Reads a written temporary file back with read; false (the file deleted when it did not
	// read) when it fails. A file that does not read back ends the host in batch mode.
	// The export's temporary file made; when it cannot be, the reason logged and, in batch mode,
	// the host ended.
	bool makeTempFile(std::string& name);
	bool verifyExportedFile(const std::string& tempName, const char* kind,
	                        const std::function<void(VXMISC::IStream&)>& read);

	CExportVyx* _ExportVyx = nullptr; // owned
	Interface* _Ip = nullptr;
	bool _ErrorInDialog = true;
	bool _TerminateOnError = false;
};

extern CVyxExport theCVyxExport;
// The interface of the last BeginEditParams; never cleared.
extern Interface* theIP;
extern CExportOptions theExportOptions;

// The library's module handle (null before the entry routine ran) and its strings (null when
// missing); GetString's buffer is overwritten by each call.
HINSTANCE getVyxExportModule();
const char* GetString(int id);
// The module whose templates the dialogs use: the library's, or its registered resources when the
// entry routine has not run (objects linked into another program).
HINSTANCE exportModule();
// The host interface of the last command, else of the panel.
Interface* exportInterface();
ClassDesc* GetVyxExportDesc();

// The options file, VyxExportScene.cfg in the host's plug-in configuration directory ("" when the
// utility has no interface).
std::string exportOptionsPath();
// Reloads theExportOptions; a missing file changes nothing, a bad one shows a message.
void loadExportOptions();
// Writes theExportOptions through a temporary file, so a failure keeps the old file.
bool saveExportOptions();
INT_PTR OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The panel page's procedure.
INT_PTR CVyxExportDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Adds the search paths and extension remappings of model_inspector.cfg, beside the viewer
// library; a missing library is reported in a box, a bad file throws.
void regsiterMIPath();
// A new empty file "_vyx_export_mesh_XXXXXX" in the temporary directory, recorded so that an
// interrupted host removes it; false when none can be made.
bool makeExportTempFile(std::string& name);
// At the end of an export's scope: what is left of its temporary file removed, and forgotten.
struct CExportTempFileEnd
{
	const std::string& Name;
	~CExportTempFileEnd();
};
// True when the file opens for reading (an empty path touches nothing).
bool fileExist(const char* path);
// Moves a checked file onto the destination in one rename (copied beside it first across file
// systems) and logs the move; false keeps both the old destination and the checked file.
bool replaceWithCheckedFile(const std::string& destination, const std::string& checked);
// The .cmb file of a collision group in a folder (a slash added unless it ends in one); the group
// name's separators become "_".
std::string collisionFileName(const std::string& folder, const std::string& group);
// Ends the host process at once with a failure code (batch runs).
void terminateHostProcess();
// A node keeps a place, a turn and a scale along its own axes relative to its parent: one turned
// under a parent scaled unevenly is skewed in the scene, which is warned of. subject names the
// node ("the instance $'Crate'"), holder what keeps it ("the group").
void warnOfLostSkew(INode& node, TimeValue time, const std::string& subject, const char* holder);

#endif
