// The demo's landscape: a tile bank of generated tiles and a patch mesh in the host, made into
// the landscape patch object by the patch converter's modifier.
#ifndef VX_DEMO_LAND_H
#define VX_DEMO_LAND_H

#include <string>
#include <vector>

#include "host/patch.h"
#include "vyx/3d/tile_bank.h"

class ClassDesc;
class Interface;
class Point3;

namespace VXDEMO
{

// The host's quad patch grid of quads × quads patches of size units on the demo's hills, centred
// on the origin: vertices on the hills, edge vectors a third along each edge, interior vectors at
// the corners.
PatchMesh hillGrid(int quads, float size);

// A tile bank of one land and two tile sets (grass, rock), four 128 tiles and one 256 tile each,
// whose diffuse bitmaps are written beside it as TGA, each set's transitions drawn with its first
// tile through an alpha of the transition's sides (written beside it too); the bank, its sets and
// their 128 and 256 tile numbers. The bank reads its tiles from tileFolder, folder when empty.
struct CDemoBank
{
	VX3D::CTileBank Bank;
	int GrassSet = -1, RockSet = -1;
	std::vector<int> Grass, Rock, Grass256, Rock256;
};
bool writeTileBank(const std::string& folder, const std::string& bankName, CDemoBank& bank, std::string& error,
                   const std::string& tileFolder = std::string());

// The far bank of a bank: each tile's diffuse bitmap (looked up beside the bank) reduced to 4 × 4,
// 2 × 2 and 1 pixel (8 × 8, 4 × 4 and 2 × 2 for a 256 tile), with which the landscape paints its
// distant patches.
bool writeFarBank(const std::string& folder, const std::string& bankName, const std::string& farBankName,
                  std::string& error);

// The bank chosen in the tileset tool's panel as a user chooses it: the tool's utility opened in
// the host, its bank button pressed and the file dialog answered with bankPath. The tool loads the
// bank and records its path in the registry, where the paint modifier and the patch converter
// read it. What the panel then shows (the bank's title, its diffuse tile count), or empty with
// the reason.
std::string chooseTileBank(Interface* ip, ClassDesc* tilesetTool, const std::string& bankPath, std::string& error);

// A grid of quads × quads patches of `size` units each centred on the origin (exported as zone 0),
// hills in z flattening around the middle, where the demo's character stands once the grid is
// moved onto the Stelvane grid's first cell, built as the host's patch object under the converter's
// modifier (16 × 16 tiles a patch) and the paint modifier (both classes of their loaded plug-ins), painted as a user's
// hand paints it in the viewport through the paint modifier's paint mode (grass filled into every patch in 256 blocks,
// then rock stroked over the hill tops, the borders between them propagated as transitions), its
// stack then collapsed into the painted landscape patch object. The paint mode paints with the bank
// it reads from the registry's tile bank path (chooseTileBank), its sets' numbers those of `bank`.
// The node's name, or empty with the reason.
std::string buildLandscape(Interface* ip, ClassDesc* converterModifier, ClassDesc* paintModifier, const CDemoBank& bank,
                           int quads, float size, std::string& error);

// The landscape node moved by (extent / 2, extent / 2): its zone on the first cell of the Stelvane
// utility's grid, whose cells start at the origin (the landscape's zone lies around it). False
// with the reason when the node holds no landscape patch object.
bool moveOntoFirstCell(Interface* ip, const std::string& landNode, float extent, std::string& error);

// The node moved by offset in the host, its children with it, as the host's move tool moves it:
// the position keys of its transform controller shifted. A node without one (the importer's
// upright group) first gets the host's position-rotation-scale controller, keyed where it
// stands, so that an animation exported from it carries its place. False with the reason when
// there is no such node or its position is not keyed.
bool moveNode(Interface* ip, const std::string& node, const Point3& offset, std::string& error);

// The node moved as moveNode moves it so that its origin stands over the point and the lowest
// vertex of the meshes under it at the point's height: a character's feet on the ground. False
// with the reason when there is no such node, no mesh under it, or the move fails.
bool standOnPoint(Interface* ip, const std::string& node, const Point3& point, std::string& error);

// The Stelvane utility installed as a user installs it: its library copied into folder/stelvane
// beside a stelvane.cfg of cells of cellSize units (snap 0.1, snapshots 128 pixels a cell), and
// the folders its zone export writes into made under folder (zones, zoneBitmaps, zoneKests). The
// installed library's path, or empty with the reason.
std::string installStelvane(const std::string& folder, const std::string& library, unsigned cellSize,
                            std::string& error);

} // namespace VXDEMO

#endif
