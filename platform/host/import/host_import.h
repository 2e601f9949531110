// Host stand-in: real models brought into the scene through Assimp.
#ifndef VX_HOST_IMPORT_H
#define VX_HOST_IMPORT_H

#include <string>

#include "host/interface.h"

// Adds a node per node of the model, with the same names and tree, under the scene's root. A
// node's meshes become one triangle mesh (material id = the mesh's place in the node), texture
// coordinates go to map channels 1 and up, vertex colours to channel 0. False and a reason when
// the model cannot be read; the scene is then as it was.
bool ImportModel(Interface* ip, const std::string& path, std::string* error);

#endif
