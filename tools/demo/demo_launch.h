// The export utility's own viewer launch, as a user runs it from the host: the options set in the
// file the utility reads, the scene's nodes selected, the panel's View button clicked; the viewer
// it starts runs headless, a frame kept through the viewer library's test hook.
#ifndef VX_DEMO_LAUNCH_H
#define VX_DEMO_LAUNCH_H

#include <string>
#include <vector>

#include "demo_viewer.h"
#include "export_options.h"

class Interface;

namespace VXDEMO
{

// What the launch showed.
struct CLaunchShot
{
	CViewerShot Shot;                 // the frame kept
	uint32_t Triangles = 0;           // the triangles that frame drew
	std::vector<std::string> Entries; // the viewer's instances by shape name, as its animation set window lists them
	std::string Panel;                // the utility's panel page title
	std::vector<std::string> Boxes;   // the message boxes shown, caption: text
};

// In the host's current scene: writes options as the utility's options file (the host's plug-in
// configuration folder becomes plugcfg under folder), selects the named nodes, loads the export
// plug-in, opens its utility panel and clicks its "View the scene" button. The viewer library is
// copied into folder and loaded first, as the plug-in finds it loaded in the process (a copy the
// process has loaded already is the one it finds), with model_inspector.cfg (config) beside the
// loaded copy; its loop draws on the drivers of driverDir, the frame keptAt is kept, then Escape
// ends it. False and the reason when a step fails.
bool launchViewerFromPanel(Interface* ip, const std::string& exportPlugin, const std::string& viewerLibrary,
                           const std::string& driverDir, const std::string& folder, const std::string& config,
                           const CExportOptions& options, const std::vector<std::string>& selection, uint32_t keptAt,
                           CLaunchShot& result, std::string& error);

} // namespace VXDEMO

#endif
