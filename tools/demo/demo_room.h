// The demo's own host scenes, built in the host stand-in as an artist would model them.
#ifndef VX_DEMO_ROOM_H
#define VX_DEMO_ROOM_H

#include <string>
#include <vector>

class Interface;

namespace VXDEMO
{

// A lit room: a floor and boxes on it under lightmap materials, an omni light casting shadows,
// a collision copy of the floor and a collision box primitive; the names of what it made, by role.
struct CRoomScene
{
	std::vector<std::string> Meshes; // lightmapped, floor first
	std::string Light;
	std::string Collision;
	std::string Primitive; // a collision box of the movement system, over the pillar
};

// Builds the room in the host's current scene (emptied first), its floor and boxes textured by
// those two files.
CRoomScene buildLitRoom(Interface* ip, const std::string& stoneTexture, const std::string& woodTexture);

} // namespace VXDEMO

#endif
