// The user's configuration folder, where the registry file lives, and the configuration files a
// user keeps there in place of the ones installed beside the libraries.
#ifndef VX_WIN_USER_CONFIG_H
#define VX_WIN_USER_CONFIG_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXWIN
{

// $VYX_CONFIG_HOME, else $XDG_CONFIG_HOME/vyx, else $HOME/.config/vyx, with a final "/"; empty
// without any of them.
VX_EXPORT std::string userConfigFolder();

// The configuration file `name` to read: the user's own copy in userConfigFolder() when there is
// one, else the one in installedFolder (a folder with its final "/"); empty when neither is to
// be had (no user folder and no installed folder).
VX_EXPORT std::string userOrInstalledConfig(const std::string& name, const std::string& installedFolder);
// The same; when the user's own file there is passed over for being no plain file (a folder, a
// pipe, a device, a link to nothing), passedOver says so and why, else it is emptied.
VX_EXPORT std::string userOrInstalledConfig(const std::string& name, const std::string& installedFolder,
                                            std::string& passedOver);

// What to tell when `name` is in neither place: both places looked in, then how to mend it;
// installed is the path userOrInstalledConfig gave.
VX_EXPORT std::string configNotFound(const std::string& name, const std::string& installed);

} // namespace VXWIN

#endif
