// Script functions over tiles, the converter's tile bank, the shared bank path and zone files.
#include <memory>
#include <string>

#include "script_functions.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

using namespace VXMISC;

namespace
{

constexpr float ZoneSnapCell = 160.f, ZoneWeldThreshold = 1.f;
// The property of the export plug-in that marks a node as not exported.
constexpr int NotExportedProperty = 0x54d23625;

// Filled only by VyxLoadBank, read only by VyxGetTileSet.
VX3D::CTileBank& scriptBank()
{
	static VX3D::CTileBank bank;
	return bank;
}

CharStream& listener()
{
	return *mxs_thread_local(current_stdout);
}

void reportError(const std::string& text, const char* title, Interface* ip, bool inDialog)
{
	if (inDialog)
		MessageBoxA(ip->GetMAXHWnd(), text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
	else
		listener().puts((text + "\n").c_str());
}

// The tile description of a patch's tile (both from 1) of the node's patch object, with the
// messages of a patch or tile out of range; null when there is none.
tileDesc* tileOf(FPO* fpo, int patch, int tile)
{
	if (!fpo || !fpo->PatchData)
		return nullptr;
	if (unsigned(patch - 1) >= unsigned(fpo->PatchData->getUIPatchSize()))
	{
		listener().puts("Error: patch index is invalid.\n");
		return nullptr;
	}
	UI_PATCH& ui = fpo->PatchData->getUIPatch(patch - 1);
	if (unsigned(tile - 1) >= unsigned(ui.getTileSize()))
	{
		listener().puts("Error: tile index is invalid.\n");
		return nullptr;
	}
	return &ui.getTileDesc(tile - 1);
}

} // namespace

Value* get_tile_tile_number_cf(Value** arg_list, int count)
{
	const char* usage = "VyxGetTileTileNumber [Zone] [PatchNumber] [TileNumber] [Layer]";
	check_arg_count(get_tile_count, 4, count);
	type_check(arg_list[0], MAXNode, usage);
	type_check(arg_list[1], Integer, usage);
	type_check(arg_list[2], Integer, usage);
	type_check(arg_list[3], Integer, usage);
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	const int layer = arg_list[3]->to_int() - 1;
	if (layer < 0 || layer > 2)
	{
		listener().puts("Error: layer must be 1, 2, or 3\n");
		return Integer::intern(-1);
	}
	int result = -1;
	if (tileDesc* d = tileOf(p.convert(), arg_list[1]->to_int(), arg_list[2]->to_int()))
		result = layer < d->NumLayers ? d->Layer[layer].Tile + 1 : 0;
	return Integer::intern(result);
}

Value* get_tile_noise_number_cf(Value** arg_list, int count)
{
	const char* usage = "VyxGetTileTileNumber [Zone] [PatchNumber] [TileNumber]";
	check_arg_count(get_tile_count, 3, count);
	type_check(arg_list[0], MAXNode, usage);
	type_check(arg_list[1], Integer, usage);
	type_check(arg_list[2], Integer, usage);
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	int result = -1;
	if (tileDesc* d = tileOf(p.convert(), arg_list[1]->to_int(), arg_list[2]->to_int()))
		result = d->getDisplace() + 1;
	return Integer::intern(result);
}

Value* set_tile_noise_number_cf(Value** arg_list, int count)
{
	const char* usage = "VyxGetTileNoiseNumber [Zone] [PatchNumber] [TileNumber] [noise]";
	check_arg_count(get_tile_count, 4, count);
	type_check(arg_list[0], MAXNode, usage);
	type_check(arg_list[1], Integer, usage);
	type_check(arg_list[2], Integer, usage);
	type_check(arg_list[3], Integer, usage);
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	const int noise = arg_list[3]->to_int() - 1;
	if (unsigned(noise) >= unsigned(DISPLACE_COUNT))
	{
		listener().puts("Error: noise value must be 1~16\n");
		return false_value;
	}
	bool result = false;
	if (tileDesc* d = tileOf(p.convert(), arg_list[1]->to_int(), arg_list[2]->to_int()))
	{
		d->setDisplace(noise);
		result = true;
	}
	return bool_result(result);
}

Value* load_bank_cf(Value**, int count)
{
	check_arg_count(get_tile_count, 0, count);
	const std::string path = GetBankPathFromRegistry();
	if (path.empty())
		return false_value;
	CIFile file;
	if (!file.open(path))
	{
		listener().printf("Error: can't open bank file %s\n", path.c_str());
		return false_value;
	}
	try
	{
		// A failed read leaves the bank with what it read.
		scriptBank().serial(file);
		scriptBank().computeXRef();
	}
	catch (const Exception& e)
	{
		listener().printf("Error: %s\n", e.what());
		return false_value;
	}
	return true_value;
}

Value* get_tile_set_cf(Value** arg_list, int count)
{
	check_arg_count(get_tile_count, 1, count);
	type_check(arg_list[0], Integer, "VyxGetTileSet [tileId]");
	VX3D::CTileBank& bank = scriptBank();
	const int tile = arg_list[0]->to_int() - 1;
	if (unsigned(tile) >= unsigned(bank.getTileCount()))
	{
		listener().printf("Error: tile number is wrong. (1 ~ %d)\n", int(bank.getTileCount()));
		return Integer::intern(-1);
	}
	int tileSet = -1, number = 0;
	VX3D::CTileBank::TTileType type;
	bank.getTileXRef(tile, tileSet, number, type);
	return Integer::intern(tileSet + 1);
}

Value* set_tile_bank_cf(Value** arg_list, int count)
{
	check_arg_count(get_tile_count, 1, count);
	type_check(arg_list[0], String, "VyxSetTileBank [tile bank pathname]");
	SetBankPathInRegistry(arg_list[0]->to_string());
	return true_value;
}

Value* export_zone_cf(Value** arg_list, int count)
{
	check_arg_count(export_zone, 3, count);
	type_check(arg_list[0], MAXNode, "ExportFenwaZone [Object]");
	INode* node = arg_list[0]->to_node();
	vxassert(node);
	CPatchOfNode p(node);
	if (getScriptAppData(node, NotExportedProperty, 0) != 0)
		return false_value;
	FPO* fpo = p.convert();
	if (!fpo || !fpo->PatchData)
		return false_value;
	const int zoneId = arg_list[2]->to_int();
	VX3D::CZone zone;
	VX3D::CZoneSymmetrisation symmetry;
	if (!fpo->PatchData->exportZone(node, &fpo->patch, zone, symmetry, zoneId, ZoneSnapCell, ZoneWeldThreshold, false))
		return false_value;
	const std::string fileName = arg_list[1]->to_string();
	COFile file;
	if (!file.open(fileName, false, false, true))
		return false_value;
	try
	{
		zone.serial(file);
		file.close();
	}
	catch (const Exception& e)
	{
		// The old file stays; the script gets false.
		vxwarning("ExportFenwaZone: %s", e.what());
		return false_value;
	}
	return true_value;
}

Value* import_zone_cf(Value** arg_list, int count)
{
	check_arg_count(export_zone, 2, count);
	type_check(arg_list[0], String, "VyxImportZone filename dialogError");
	type_check(arg_list[1], Boolean, "VyxImportZone filename dialogError");
	Interface* ip = MAXScript_interface;
	const std::string fileName = arg_list[0]->to_string();
	const bool inDialog = arg_list[1]->to_bool() != 0;
	CIFile file;
	if (!file.open(fileName))
	{
		reportError("Can't open the file " + fileName + " for reading.", "Vyx import zone", ip, inDialog);
		return undefined;
	}
	Value* result = undefined;
	FPO* fpo = nullptr;
	try
	{
		VX3D::CZone zone;
		zone.serial(file);
		fpo = static_cast<FPO*>(CreateInstance(GEOMOBJECT_CLASS_ID, FENWAPATCHOBJ_CLASS_ID));
		if (!fpo)
			fpo = new FPO;
		auto* data = new FPatchMesh;
		data->TileSteps = -5;
		fpo->SetPatchData(data);
		int zoneId = 0;
		data->importZone(&fpo->patch, zone, zoneId);
		IDerivedObject* derived = CreateDerivedObject(fpo);
		fpo = nullptr; // the stack owns it
		INode* node = ip->CreateObjectNode(derived);
		result = new MAXNode(node);
		ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
	}
	catch (const Exception& e)
	{
		if (fpo)
			fpo->DeleteThis();
		reportError("Error when loading file " + fileName + ": " + e.what(), "Vyx import zone", ip, inDialog);
	}
	return result;
}
