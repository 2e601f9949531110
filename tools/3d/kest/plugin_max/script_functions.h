// The Stelvane script functions and what they share beyond the Kest routines.
#ifndef VX_STELVANE_SCRIPT_FUNCTIONS_H
#define VX_STELVANE_SCRIPT_FUNCTIONS_H

#include <string>
#include <vector>

#include "host/sdk.h"
#include "vyx/misc/bitmap.h"

namespace VX3D
{
class CLandscape;
class CTileBank;
class CTileFarBank;
class CZone;
} // namespace VX3D

namespace VXKEST
{
class CKestConfig;
struct CBankSlots;
} // namespace VXKEST

Value* export_material_cf(Value** arg_list, int count);
Value* export_transition_cf(Value** arg_list, int count);
Value* export_zone_cf(Value** arg_list, int count);
Value* get_error_zone_template_cf(Value** arg_list, int count);
Value* get_snap_cf(Value** arg_list, int count);
Value* get_cell_size_cf(Value** arg_list, int count);
Value* check_zone_with_material_cf(Value** arg_list, int count);
Value* check_zone_with_transition_cf(Value** arg_list, int count);
Value* get_error_string_cf(Value** arg_list, int count);
Value* set_directory_cf(Value** arg_list, int count);
Value* get_zone_mask_cf(Value** arg_list, int count);
Value* make_snapshot_cf(Value** arg_list, int count);
Value* get_zone_size_cf(Value** arg_list, int count);

namespace VXKEST
{

// The folder the last VyxKestSetDirectory could not enter (empty: none failed since the last
// success), which the zone export refuses to write without.
std::string& missingExportDirectory();

// Every cell of the rectangle that the zone's patch corners reach from the grid origin; false
// (no mask) for a rectangle of more than MaxMaskCells cells.
bool buildFullZoneMask(const VX3D::CZone& zone, std::vector<bool>& mask, VXMISC::sint32& width, VXMISC::sint32& height,
                       float cellSize);

// The far bank read beside a tile bank: its path with the extension replaced.
std::string farBankPath(const std::string& bankPath);

// Fills the slots' tile bank when empty or when the registry names another bank and, when asked,
// reads their far bank again; the message of a bank file that does not open, under the title.
// Engine exceptions pass to the caller.
bool loadBanks(CBankSlots& slots, bool farBank, const char* title, Interface* ip, bool inDialog);

// The render and picture sizes of a snapshot of cells xMin..xMax by yMin..yMax.
struct CSnapshotSize
{
	VXMISC::sint32 PictureWidth, PictureHeight;
	VXMISC::uint32 RenderWidth, RenderHeight;
};
CSnapshotSize snapshotSize(VXMISC::sint32 xMin, VXMISC::sint32 xMax, VXMISC::sint32 yMin, VXMISC::sint32 yMax,
                           const CKestConfig& config);

// Whether a picture of the cells is small enough to be made: at most MaxSnapshotPictureSize pixels
// a side; width and height get its size.
constexpr VXMISC::uint32 MaxSnapshotPictureSize = 8192;
bool snapshotPictureFits(VXMISC::sint32 xMin, VXMISC::sint32 xMax, VXMISC::sint32 yMin, VXMISC::sint32 yMax,
                         const CKestConfig& config, VXMISC::sint64& width, VXMISC::sint64& height);

// A top view of the cells, with every patch object of the scene as a zone of the landscape, and
// the zone of the node the picture is of (when given) though its node is not at the scene's top.
bool renderZoneSnapshot(VXMISC::CBitmap& bitmap, const VX3D::CTileBank& tileBank, const VX3D::CTileFarBank& farBank,
                        VXMISC::sint32 xMin, VXMISC::sint32 xMax, VXMISC::sint32 yMin, VXMISC::sint32 yMax,
                        const CKestConfig& config, bool errorInDialog, INode* node = nullptr,
                        const VX3D::CZone* nodeZone = nullptr);
bool renderZoneSnapshot(VXMISC::CBitmap& bitmap, const VX3D::CTileBank& tileBank, const VX3D::CTileFarBank& farBank,
                        VXMISC::sint32 width, VXMISC::sint32 height, const CKestConfig& config, bool errorInDialog,
                        INode* node = nullptr, const VX3D::CZone* nodeZone = nullptr);
// Adds to the snapshot's landscape the zone of its node, under an id not in use, when the node is
// not at the scene's top, where the scene build finds zones; true when one was added.
bool addSnapshotNodeZone(VX3D::CLandscape& landscape, INode* root, INode* node, const VX3D::CZone* zone);
// " (cause)" of a destination that did not open for writing, err the open's errno.
std::string unopenedCause(const std::string& path, int err);
// Writes a snapshot as a 32-bit TGA; a file that does not open gets the error message cannotOpen
// followed by its cause.
bool writeSnapshotPicture(VXMISC::CBitmap& bitmap, const std::string& path, const std::string& cannotOpen,
                          const char* title, bool errorInDialog);

} // namespace VXKEST

#endif
