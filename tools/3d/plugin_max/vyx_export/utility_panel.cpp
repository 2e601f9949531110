// The utility panel: one button per command. Each command takes the host's selection, asks for a
// destination and reports a failure in a message box. Numbers are formatted locale-free, so the
// panel never touches the process locale.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

#include "pending_exports.h"
#include "plugin_version.h"
#include "resource.h"
#include "ui/model.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/number_text.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

// The size counts the terminating zero, so a path holds at most 259 characters.
constexpr size_t MaxPath = 260;

// Filter lists: description, pattern, then every file; pairs of zero-terminated texts.
#define VX_FILTER(description, pattern) description "\0" pattern "\0All files (*.*)\0*.*\0"
// The literal's own closing zero follows the explicit one, and this double zero ends the list. The
// filters have to be handed on as raw pointers: a copy made as a normal C string would stop after
// the first description.
const char ZoneFilter[] = VX_FILTER("Vyx zone file (*.zone)", "*.zone");
const char ShapeFilter[] = VX_FILTER("Vyx shape file (*.shape)", "*.shape");
const char AnimationFilter[] = VX_FILTER("Vyx model animation file (*.anim)", "*.anim");
const char SWTFilter[] = VX_FILTER("Vyx Skeleton Weight Template file (*.swt)", "*.swt");
const char InstanceGroupFilter[] = VX_FILTER("Vyx Instance Group file (*.ig)", "*.ig");
const char SkeletonFilter[] = VX_FILTER("Vyx Skeleton file (*.skel)", "*.skel");
const char VegetableFilter[] = VX_FILTER("Vyx Vegetable file (*.veget)", "*.veget");
const char LodCharacterFilter[] = VX_FILTER("Vyx LodCharacter file (*.clod)", "*.clod");
#undef VX_FILTER

void warn(HWND panel, const std::string& text, const char* title = "Vyx export")
{
	MessageBoxA(panel, text.c_str(), title, MB_OK | MB_ICONWARNING);
}

// The message with the node name and path filled in; the texts are our own formats.
std::string filled(const char* format, const std::string& a, const std::string& b = std::string())
{
	// The first %s takes a and the second takes b. A format with a single %s uses a alone, as the
	// instance group message does when it passes the path there.
	char text[1024];
	formatC(text, sizeof(text), format, a.c_str(), b.c_str());
	return text;
}

// A save dialog with a default name; the chosen path, or empty after Cancel.
std::string chooseFile(HWND panel, const std::string& title, const char* filter, const std::string& name)
{
	// The buffer serves both ways: it brings the default name into the dialog and the chosen path
	// back. The name goes through "%s", so a percent sign in a node name stays plain text, and a
	// name that is too long is cut to fit.
	char path[MaxPath] = {};
	std::snprintf(path, sizeof(path), "%s", name.c_str());
	if (!CVyxExport::SelectFileForSave(panel, title.c_str(), filter, path))
		return std::string();
	return path;
}

std::string versionLine()
{
	return pluginVersionLine(getVyxExportModule());
}

// Each selected node gets its own kind, dialog and file. Cancel skips just that node, and a failed
// export is reported before the loop goes on with the next one.
void exportModels(HWND panel, TimeValue time)
{
	Interface* ip = theIP;
	for (int i = 0; i < ip->GetSelNodeCount(); ++i)
	{
		INode* node = ip->GetSelNode(i);
		if (!node)
			continue;
		// The first kind that fits: zone, vegetable, LOD character, mesh.
		const char* filter = nullptr;
		const char* failure = nullptr;
		// The chosen branch leaves three things for the shared code below: filter, failure text
		// and export call. The lambdas capture nothing, which is what lets them convert to this
		// plain function pointer; they reach the exporter through the global object.
		bool (*run)(const char*, INode&, TimeValue) = nullptr;
		if (FPO::isPatchObjectNode(*node, time))
		{
			filter = ZoneFilter;
			failure = "Error exporting the zone %s in the file\n%s";
			run = [](const char* p, INode& n, TimeValue t) { return theCVyxExport.exportZone(p, n, t); };
		}
		else if (CExportVyx::isVegetable(*node))
		{
			filter = VegetableFilter;
			failure = "Error exporting the vegetable %s in the file\n%s";
			run = [](const char* p, INode& n, TimeValue t) { return theCVyxExport.exportVegetable(p, n, t); };
		}
		else if (CExportVyx::isLodCharacter(*node))
		{
			filter = LodCharacterFilter;
			failure = "Error exporting the lod character %s in the file\n%s";
			run = [](const char* p, INode& n, TimeValue t) { return theCVyxExport.exportLodCharacter(p, n, t); };
		}
		else if (CExportVyx::isMesh(*node, time, true))
		{
			filter = ShapeFilter;
			failure = "Error exporting the mesh %s in the file\n%s";
			run = [](const char* p, INode& n, TimeValue t) { return theCVyxExport.exportShapeOfNode(p, n, t); };
		}
		else
			continue;
		// A node flagged against export is passed over before a dialog opens for it.
		if (CExportVyx::getScriptAppData(*node, VYX3D_APPDATA_DONT_EXPORT, 0) != 0)
			continue;
		const std::string name = node->GetName();
		const std::string path = chooseFile(panel, filled("Save %s model...", name), filter, name);
		if (!path.empty() && !run(path.c_str(), *node, time))
			warn(panel, filled(failure, name, path));
	}
}

// Unlike the model export, this gathers the fitting nodes first and asks once for a folder that
// takes them all. Null entries, patch objects and nodes that are no mesh are left out; the dialog
// opens even when nothing remains.
void exportCollision(HWND panel, TimeValue time)
{
	std::vector<INode*> nodes;
	for (int i = 0; i < theIP->GetSelNodeCount(); ++i)
		if (INode* node = theIP->GetSelNode(i))
			if (!FPO::isPatchObjectNode(*node, time) && CExportVyx::isMesh(*node, time, false))
				nodes.push_back(node);
	char folder[MaxPath] = {};
	// The export runs only after a folder was chosen, so Cancel ends the command without a
	// message.
	if (CVyxExport::SelectDir(panel, "Save collision mesh build...", folder) &&
	    !theCVyxExport.exportCollision(folder, nodes, time))
		warn(panel, "Error during export collision");
}

// Goes through the selected nodes in order and stops at the first one whose interface cannot be
// bound; nodes after it are not tried.
void testInterfaces(HWND panel, TimeValue time)
{
	std::vector<INode*> nodes;
	theCVyxExport.getSelectedNode(nodes);
	if (nodes.empty())
		return;
	try
	{
		for (INode* node : nodes)
		{
			vxassert(theCVyxExport._ExportVyx);
			if (!theCVyxExport._ExportVyx->selectInterfaceVertices(*node, time))
			{
				MessageBoxA(nullptr, filled("Unable to bind interface of mesh %s", node->GetName()).c_str(),
				            node->GetName(), MB_OK | MB_ICONWARNING);
				// This leaves the loop but not the try block, so the views are still redrawn and
				// show what was selected for the earlier nodes.
				break;
			}
		}
		theIP->RedrawViews(time, REDRAW_NORMAL);
	}
	catch (const std::exception& e)
	{
		// Standard exceptions end here as a message box, so they do not travel on through the
		// window procedure that called the command.
		warn(panel, e.what(), "Error");
	}
}

// Runs one button's command: unknown ids are dropped first, then the exporter is initialised, then
// the switch picks the work. The save commands share a pattern: an empty path means Cancel and
// stays silent, a false result brings a warning.
void command(HWND panel, int id)
{
	// WM_COMMAND also arrives for controls that are no command. This list keeps them from
	// initialising the exporter, so a new command needs an entry here as well as a case below.
	static const int Commands[] = {IDC_EXPORT_MODEL,
	                               IDC_EXPORT_MODEL_ANIMATION,
	                               IDC_EXPORT_SCENE_ANIMATION,
	                               IDC_EXPORT_SKELETON,
	                               IDC_VIEW,
	                               IDC_EXPORT_SWT,
	                               IDC_EXPORT_INSTANCE_GROUP,
	                               IDC_NODE_PROPERTIES,
	                               IDC_EXPORT_COLLISION,
	                               IDC_TEST_INTERFACE_MESH,
	                               IDC_OPTIONS};
	if (std::find(std::begin(Commands), std::end(Commands), id) == std::end(Commands))
		return;
	vxassert(theIP);
	if (!theIP)
		return;
	// This has to come before the switch, and before the time is read through theCVyxExport on the
	// next line. The first argument is true for the view command alone.
	theCVyxExport.init(id == IDC_VIEW, true, theIP, true);
	const TimeValue time = theCVyxExport._Ip->GetTime();
	std::vector<INode*> nodes;
	switch (id)
	{
		case IDC_EXPORT_MODEL:
			exportModels(panel, time);
			break;
		// Both buttons write the same kind of file from the same nodes; the flag passed last to
		// exportAnim tells the scene animation from the model animation.
		case IDC_EXPORT_MODEL_ANIMATION:
		case IDC_EXPORT_SCENE_ANIMATION:
		{
			theCVyxExport.getSelectedNode(nodes);
			// An empty selection ends the command quietly and keeps front() below valid.
			if (nodes.empty())
				break;
			const std::string name = nodes.front()->GetName();
			const std::string path = chooseFile(panel, "Save animations...", AnimationFilter, name);
			if (!path.empty() && !theCVyxExport.exportAnim(path.c_str(), nodes, time, id == IDC_EXPORT_SCENE_ANIMATION))
				warn(panel, filled("Error exporting animation %s in the file\n%s", name, path));
			break;
		}
		case IDC_EXPORT_SKELETON:
		{
			// A skeleton has one root, so no selection and a selection of several nodes are both
			// refused with a message. The entry itself can be null too, and the reference taken
			// below needs a real node.
			if (theIP->GetSelNodeCount() != 1 || !theIP->GetSelNode(0))
			{
				warn(panel, "Select the root node of the skeleton.");
				break;
			}
			INode& root = *theIP->GetSelNode(0);
			// The dialog starts from a pattern here, where the other save commands suggest a
			// node's name.
			const std::string path = chooseFile(panel, "Save skeleton...", SkeletonFilter, "*.skel");
			if (!path.empty() && !theCVyxExport.exportSkeleton(path.c_str(), root, time))
				warn(panel, filled("Error exporting skeleton %s in the file\n%s", root.GetName(), path));
			break;
		}
		case IDC_VIEW:
			theCVyxExport.viewMesh(time);
			break;
		case IDC_EXPORT_SWT:
		{
			theCVyxExport.getSelectedNode(nodes);
			if (nodes.empty())
				break;
			const std::string name = nodes.front()->GetName();
			const std::string path = chooseFile(panel, "Save SWT...", SWTFilter, name);
			if (!path.empty() && !theCVyxExport.exportSWT(path.c_str(), nodes))
				warn(panel, filled("Error exporting SWT %s in the file\n%s", name, path));
			break;
		}
		case IDC_EXPORT_INSTANCE_GROUP:
		{
			theCVyxExport.getSelectedNode(nodes);
			if (nodes.empty())
				break;
			const std::string path =
			    chooseFile(panel, "Save Instance group", InstanceGroupFilter, nodes.front()->GetName());
			if (!path.empty() && !theCVyxExport.exportInstanceGroup(path, nodes))
				warn(panel, filled("Error exporting instance group %s", path));
			break;
		}
		case IDC_NODE_PROPERTIES:
			theCVyxExport.getSelectedNode(nodes);
			theCVyxExport.OnNodeProperties(nodes);
			break;
		case IDC_EXPORT_COLLISION:
			exportCollision(panel, time);
			break;
		case IDC_TEST_INTERFACE_MESH:
			testInterfaces(panel, time);
			break;
		case IDC_OPTIONS:
			// The dialog is modal, so this waits for its result. Zero leaves the saved options as
			// they are.
			if (DialogBoxParamA(exportModule(), MAKEINTRESOURCE(IDD_OPTIONS), theIP->GetMAXHWnd(), OptionsDialogProc,
			                    0) != 0)
				saveExportOptions();
			break;
		default:
			break;
	}
}

} // namespace

// TRUE tells the dialog manager that the message was handled, FALSE leaves it to the default
// handling.
INT_PTR CVyxExportDlgProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
	switch (message)
	{
		case WM_INITDIALOG:
			SetDlgItemTextA(panel, IDC_VERSION, versionLine().c_str());
			return TRUE;
		case WM_DESTROY:
			return TRUE;
		case WM_MOUSEMOVE:
		case WM_LBUTTONDOWN:
		case WM_LBUTTONUP:
			// The host scrolls its rollups when their empty area is dragged, so it needs the mouse
			// messages that land on this panel. Without a host pointer they are swallowed.
			if (theIP)
				theIP->RollupMouseMessage(panel, message, wParam, lParam);
			return TRUE;
		case WM_COMMAND:
			command(panel, LOWORD(wParam));
			return TRUE;
		default:
			return FALSE;
	}
}
