// The demo's runs of the command-line host: script texts and the host run in a folder.
#ifndef VX_DEMO_HOST_H
#define VX_DEMO_HOST_H

#include <string>
#include <vector>

namespace VXDEMO
{

// A string and a quoted node name of the host's script language.
std::string scriptString(const std::string& s);
std::string scriptNode(const std::string& name);

// Runs a program (args[0], no shell) in the folder, its standard output and error into the log;
// the lines it wrote and its exit status (-1 when it did not run, with a line saying why, or did
// not exit).
int runHost(const std::vector<std::string>& args, const std::string& folder, const std::string& log,
            std::vector<std::string>& lines);

} // namespace VXDEMO

#endif
