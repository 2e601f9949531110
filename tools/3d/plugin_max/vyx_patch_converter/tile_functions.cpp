// Script functions over tiles, the converter's tile bank, the shared bank path and zone files.
#include <fstream>
#include <memory>
#include <string>

#include "output_file.h"
#include "script_functions.h"
#include "vyx/3d/file_kind.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/zone_symmetrisation.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/string_common.h"
#include "vyx_3dsmax_shared.h"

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

// Whether a VyxLoadBank read the script bank.
bool& scriptBankLoaded()
{
	static bool loaded = false;
	return loaded;
}

// The tile description of a patch's tile (both from 1) of the node's patch object, with the
// messages of a patch or tile out of range; null when there is none, with why (empty: no patch
// object).
tileDesc* tileOf(FPO* fpo, int patch, int tile, std::string& why)
{
	if (!fpo || !fpo->PatchData)
		return nullptr;
	const int patches = fpo->PatchData->getUIPatchSize();
	if (unsigned(patch) - 1u >= unsigned(patches))
	{
		printToListener("Error: patch index is invalid.\n");
		why = toString("patch %d out of range 1 to %d", patch, patches);
		return nullptr;
	}
	UI_PATCH& ui = fpo->PatchData->getUIPatch(patch - 1);
	if (unsigned(tile) - 1u >= unsigned(ui.getTileSize()))
	{
		printToListener("Error: tile index is invalid.\n");
		why = toString("tile %d out of range 1 to %d of patch %d", tile, int(ui.getTileSize()), patch);
		return nullptr;
	}
	return &ui.getTileDesc(tile - 1);
}

} // namespace

Value* get_tile_tile_number_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count",
	                       "VyxGetTileTileNumber [Zone] [PatchNumber] [TileNumber] [Layer]",
	                       {&MAXNode_class, &Integer_class, &Integer_class, &Integer_class});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	const long long layer = args.toIndex(3);
	if (layer < 0 || layer > 2)
	{
		printToListener("Error: layer must be 1, 2, or 3\n");
		return Integer::intern(-1);
	}
	int result = -1;
	std::string why;
	if (tileDesc* d = tileOf(p.patch(), args.toInt(1), args.toInt(2), why))
		result = layer < d->NumLayers ? d->Layer[layer].Tile + 1 : 0;
	return Integer::intern(result);
}

Value* get_tile_noise_number_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count", "VyxGetTileTileNumber [Zone] [PatchNumber] [TileNumber]",
	                       {&MAXNode_class, &Integer_class, &Integer_class});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	int result = -1;
	std::string why;
	if (tileDesc* d = tileOf(p.patch(), args.toInt(1), args.toInt(2), why))
		result = d->getDisplace() + 1;
	return Integer::intern(result);
}

Value* set_tile_noise_number_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count",
	                       "VyxGetTileNoiseNumber [Zone] [PatchNumber] [TileNumber] [noise]",
	                       {&MAXNode_class, &Integer_class, &Integer_class, &Integer_class});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	const int noise = args.toInt(3);
	// The listener's line, and the reason on the log for a batch host's failure line.
	if (unsigned(noise) - 1u >= unsigned(DISPLACE_COUNT))
	{
		printToListener("Error: noise value must be 1~16\n");
		return refused(toString("noise %d out of range 1 to %d", noise, int(DISPLACE_COUNT)));
	}
	std::string why;
	tileDesc* d = tileOf(p.patch(), args.toInt(1), args.toInt(2), why);
	if (!d)
		return refused(why.empty() ? nodeName(node) + " is no landscape patch object" : why);
	if (!p.isNodesOwn())
		return refusedNotOwn(node, toString("noise of tile %d of patch %d", args.toInt(2), args.toInt(1)));
	d->setDisplace(noise - 1);
	return true_value;
}

Value* load_bank_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count", nullptr, {});
	const std::string path = GetBankPathFromRegistry();
	if (path.empty())
	{
		const std::string why = std::string("no tile bank is named in the registry (\"Bank Path\" of ") +
		                        TILE_BENCH_REGISTRY_KEY + "): choose one with VyxSetTileBank";
		printToListener("Error: " + why + "\n");
		return refused(why);
	}
	// A file that cannot be read is not opened, so that the call's reason is this one alone.
	const std::string why = CFile::whyNotReadable(path);
	CIFile file;
	if (!why.empty() || !file.open(path))
	{
		const std::string told = "can't open bank file " + path + (why.empty() ? "" : " (" + why + ")");
		printToListener("Error: " + told + "\n");
		return refused(told);
	}
	try
	{
		// Read aside: a damaged file leaves the bank loaded before as it was.
		VX3D::CTileBank read;
		read.serial(file);
		read.computeXRef();
		scriptBank() = read;
		scriptBankLoaded() = true;
	}
	catch (const Exception& e)
	{
		printToListener(std::string("Error: ") + e.what() + "\n");
		return refused(e.what());
	}
	return true_value;
}

Value* get_tile_set_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count", "VyxGetTileSet [tileId]", {&Integer_class});
	VX3D::CTileBank& bank = scriptBank();
	const long long tile = args.toIndex(0);
	if (tile < 0 || tile >= static_cast<long long>(bank.getTileCount()))
	{
		printToListener(toString("Error: tile number is wrong. (1 ~ %d)\n", int(bank.getTileCount())));
		if (!scriptBankLoaded())
			printToListener("Error: no tile bank is loaded: VyxLoadBank first\n");
		return Integer::intern(-1);
	}
	int tileSet = -1, number = 0;
	VX3D::CTileBank::TTileType type;
	bank.getTileXRef(int(tile), tileSet, number, type);
	return Integer::intern(tileSet + 1);
}

Value* set_tile_bank_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "get_tile_count", "VyxSetTileBank [tile bank pathname]", {&String_class});
	const std::string path = args.toString(0);
	if (SetBankPathInRegistry(path) != 0)
	{
		vxwarning("the tile bank path '%s' cannot be stored: the settings file cannot be written", path.c_str());
		return false_value;
	}
	// Stored whatever it names, as the landscape tools read it later; a path that names no bank
	// is told at once.
	CIFile file;
	if (path.empty() || !CFile::fileExists(path))
		vxwarnuser("the tile bank '" + path + "' does not exist; its path is stored all the same");
	else if (const std::string why = CFile::whyNotReadable(path); !why.empty() || !file.open(path))
		vxwarnuser("the tile bank '" + path + "' cannot be read" + (why.empty() ? std::string() : " (" + why + ")") +
		           "; its path is stored all the same");
	else
		try
		{
			VX3D::CTileBank bank;
			bank.serial(file);
		}
		catch (const Exception& e)
		{
			// An engine file of another kind (its far bank) is named as what it holds, not as damaged.
			const std::string kind = VX3D::engineFileKind(path);
			const bool other = !kind.empty() && kind != "a tile bank";
			vxwarnuser("'" + path + "' is no tile bank" +
			           (other ? ": it holds " + kind : " (" + std::string(e.what()) + ")") +
			           "; its path is stored all the same");
		}
	return true_value;
}

Value* export_zone_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "export_zone", "ExportFenwaZone [Object] [Filename.zone] [ZoneId]",
	                       {&MAXNode_class, nullptr, nullptr});
	INode* node = args.checkedNode();
	CNodePatch p(node, scriptTime());
	if (getScriptAppData(node, NotExportedProperty, 0) != 0)
		return refused(nodeName(node) + " is marked not to be exported");
	FPO* fpo = p.patch();
	if (!fpo || !fpo->PatchData)
		return refused(nodeName(node) + " is no landscape patch object");
	const int zoneId = args.toInt(2);
	// A zone file keeps 16 bits of it.
	if (zoneId < 0 || zoneId > 0xffff)
		return refused(toString("zone id %d out of range 0 to 65535", zoneId));
	VX3D::CZone zone;
	VX3D::CZoneSymmetrisation symmetry;
	if (!fpo->PatchData->exportZone(node, &fpo->patch, zone, symmetry, zoneId, ZoneSnapCell, ZoneWeldThreshold, false))
		return false_value;
	const std::string fileName = args.toString(1);
	COFile file;
	if (!openExportFile(file, fileName))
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
		warnWriteFailure(std::current_exception());
		return false_value;
	}
	return true_value;
}

namespace
{
// Whether the file's head may be a zone's: its version (a byte, or 0xff and 32 bits), then the
// zone's check value. A head cut short is left to the reader, which tells it.
bool hasZoneHead(const std::string& fileName)
{
	std::ifstream in(fileName, std::ios::binary);
	char head[9] = {};
	in.read(head, sizeof(head));
	const size_t got = size_t(in.gcount());
	const size_t at = (got > 0 && head[0] == '\xff') ? 5 : 1;
	const VXMISC::uint32 check = VX3D::CZone::CheckValue;
	for (size_t i = 0; i < 4 && at + i < got; ++i)
		if (VXMISC::uint8(head[at + i]) != VXMISC::uint8(check >> (8 * i)))
			return false;
	return true;
}
} // namespace

Value* import_zone_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "export_zone", "VyxImportZone filename dialogError",
	                       {&String_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	const std::string fileName = args.toString(0);
	const bool inDialog = args.toBool(1);
	// The error report; on the listener it is logged as this function's error too, so that a batch
	// run counts the call failed (a message box is counted as shown).
	const auto importFailed = [&](const std::string& message)
	{
		showScriptMessage(message, "Vyx import zone", ip, inDialog);
		if (!inDialog)
			logLineAt(CLog::LOG_WARNING, __LINE__, __FILE__, "import_zone_cf", "ERROR: %s", message.c_str());
	};
	// An empty file, and one whose head is not a zone's, are told as such, not as a file that
	// does not open or a zone of a later version.
	// A pipe or a device is not opened: reading one would wait for a writer or never end.
	if (CFile::isSpecialFile(fileName))
	{
		importFailed("Error when loading file " + fileName + ": it is no plain file");
		return undefined;
	}
	if (CFile::fileExists(fileName) && !CFile::isDirectory(fileName) && CFile::getFileSize(fileName) == 0)
	{
		importFailed("Error when loading file " + fileName + ": it is empty");
		return undefined;
	}
	CIFile file;
	if (!file.open(fileName))
	{
		importFailed("Can't open the file " + fileName + " for reading.");
		return undefined;
	}
	if (!hasZoneHead(fileName))
	{
		const std::string kind = VX3D::engineFileKind(fileName);
		importFailed("Error when loading file " + fileName + ": it is no zone file" +
		             (kind.empty() ? std::string() : ": it holds " + kind));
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
		MSTR name = CFile::getFilenameWithoutExtension(fileName);
		ip->MakeNameUnique(name);
		node->SetName(name.c_str());
		result = new MAXNode(node);
		ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
	}
	catch (const Exception& e)
	{
		if (fpo)
			fpo->DeleteThis();
		importFailed("Error when loading file " + fileName + ": " + e.what());
	}
	return result;
}
