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
// "<source>:<line>: <reason>" in error ("<source>: not enough memory to read it" when memory runs
// out), and the scene stays as it was.
VXHOST_API bool ReadSceneText(Interface* ip, const std::string& text, const std::string& source, bool merge,
                              std::string* error);

// The bytes of a plain file, or of a pipe when pipes, at most maxBytes: false with "<path>: cannot
// be opened: <why>" in error when it does not open or is a folder (which would read as an empty
// file), a device (which may never end) or a pipe not taken, and "<path>: too large a <kind> (...)"
// past maxBytes.
VXHOST_API bool ReadWholeFile(const std::string& path, std::string& text, std::string* error, size_t maxBytes,
                              const std::string& kind, bool pipes);
// Why path cannot be opened to read ("No such file or directory", "it is a folder", "Permission
// denied"); empty when it can.
VXHOST_API std::string UnreadableFileCause(const std::string& path);
// Why path cannot be written after the error err: "it is a folder" for a folder (a rename onto "/"
// says it is busy), otherwise err's text.
VXHOST_API std::string UnwritableFileCause(const std::string& path, int err);
// The files the run reads, kept by their identity (device and inode), not their spelling: the
// scene file loaded, the model imported, a script file run. A writer refuses to replace one.
enum class TSceneSource
{
	SceneFile,
	Model,
	Script
};
VXHOST_API void KeepSceneSource(const std::string& path, TSceneSource kind);
// Why path may not be written: "it is the model the scene was imported from", "it is the script
// file being run", or, unless saving (the scene may be saved onto its own file), "it is the scene
// file the scene was loaded from"; empty when it is none.
VXHOST_API std::string SceneSourceCause(const std::string& path, bool saving = false);
// "<path>: cannot be opened: <why>" when path does not open to read as a plain file (a device or a
// pipe is none: reading one may wait for ever); empty when it does.
VXHOST_API std::string PlainFileOpenError(const std::string& path);

// Written beside the file, synced, then renamed over it, and the folder synced; a scene that would
// not read back (past a scene file's size or line length) is not written, nor one that would
// replace the model the scene was imported from or a script file run.
VXHOST_API bool SaveSceneFile(Interface* ip, const std::string& path, std::string* error);
// Test seam: the file-sync observer (VXMISC::CFile::setSyncObserver) of the host library's own
// copy of the engine, which its file writers tell.
VXHOST_API void SetHostFileSyncObserver(void (*observer)(const char* step, const std::string& path));
// Loading replaces the scene and makes the file the current one; merging adds to the scene. The
// file is a plain one, read whole up to a bound.
VXHOST_API bool LoadSceneFile(Interface* ip, const std::string& path, std::string* error);
VXHOST_API bool MergeSceneFile(Interface* ip, const std::string& path, std::string* error);
// Whether path is a plain file that begins as a scene file does (its first record "vyx-scene"),
// whatever its name or the rest of it.
VXHOST_API bool IsSceneFile(const std::string& path);

// Makes mergeMAXFile in scripts merge scene files into the host's scene.
VXHOST_API void InstallSceneMerge();

#endif
