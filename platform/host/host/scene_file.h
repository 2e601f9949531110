// Host stand-in: the scene file, a text format of our own (".vxs"). One record a line; numbers in
// the "C" form whatever the locale, floats written so that they read back exactly.
#ifndef VX_HOST_SCENE_FILE_H
#define VX_HOST_SCENE_FILE_H

#include <string>

#include "host/interface.h"

// The scene (nodes, objects, materials, maps) as scene-file text. Throws std::runtime_error when a
// plug-in object fails to save its chunks.
VXHOST_API std::string WriteSceneText(Interface* ip);
// Reads scene-file text into the scene: in place of it, or merged into it. On damage, false with
// "<source>:<line>: <reason>" in error, and the scene stays as it was.
VXHOST_API bool ReadSceneText(Interface* ip, const std::string& text, const std::string& source, bool merge,
                              std::string* error);

// The bytes of a file; false with "<path>: cannot be opened" in error when it does not open or is
// a folder (which opens, and would read as an empty file).
VXHOST_API bool ReadWholeFile(const std::string& path, std::string& text, std::string* error);
// Why path cannot be opened to read ("No such file or directory", "it is a folder", "Permission
// denied"); empty when it can.
VXHOST_API std::string UnreadableFileCause(const std::string& path);
// Why path cannot be written after the error err: "it is a folder" for a folder (a rename onto "/"
// says it is busy), otherwise err's text.
VXHOST_API std::string UnwritableFileCause(const std::string& path, int err);
// "<path>: cannot be opened: <why>" when path does not open to read as a plain file (a device or a
// pipe is none: reading one may wait for ever); empty when it does.
VXHOST_API std::string PlainFileOpenError(const std::string& path);

// Written beside the file, synced, then renamed over it, and the folder synced.
VXHOST_API bool SaveSceneFile(Interface* ip, const std::string& path, std::string* error);
// Test seam: the file-sync observer (VXMISC::CFile::setSyncObserver) of the host library's own
// copy of the engine, which its file writers tell.
VXHOST_API void SetHostFileSyncObserver(void (*observer)(const char* step, const std::string& path));
// Loading replaces the scene and makes the file the current one; merging adds to the scene.
VXHOST_API bool LoadSceneFile(Interface* ip, const std::string& path, std::string* error);
VXHOST_API bool MergeSceneFile(Interface* ip, const std::string& path, std::string* error);

// Makes mergeMAXFile in scripts merge scene files into the host's scene.
VXHOST_API void InstallSceneMerge();

#endif
