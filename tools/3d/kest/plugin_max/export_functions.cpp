// Exports of Kest materials, transitions and zones with their zone bank elements.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "export_vyx.h"
#include "kest_material.h"
#include "kest_zone_bank.h"
#include "max_to_kest.h"
#include "output_file.h"
#include "script_functions.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/kest/kest_config.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"
#include "vyx/misc/string_common.h"
#include "vyx_patch_mesh.h"

using namespace VXMISC;
using namespace VXKEST;

namespace
{

const char* const CantConvert = "Error: can't convert the object in 3ds Vyx patch mesh object";
const char* const CantLoadConfig = "Error: can't load the config file stelvane.cfg";
const char* const BindErrors = "Error: can't export the Vyx zone, check bind errors.";
// Set on a node whose mask is the full rectangle of its patches.
constexpr uint32 FullMaskProperty = 0x4FFF757A;

// Files written through temporary files: none replaces its destination before all are
// complete, and a failure leaves the destinations as they were.
class CFileSet
{
public:
	// False when the file cannot be created.
	bool open(const std::string& path)
	{
		// The file joins the list only once it is open, so _Files and _Paths stay in step and
		// last() refers to a file that can be written.
		auto f = std::make_unique<COFile>();
		if (!openExportFile(*f, path))
			return false;
		_Files.push_back(std::move(f));
		_Paths.push_back(path);
		return true;
	}
	// Needs at least one successful open(), and the answer changes with the next one: take it
	// again after each open().
	COFile& last() { return *_Files.back(); }
	// Commits every file; on a failure those already in place are removed again.
	void commit()
	{
		// Declared outside the try so that the handler can read it. It grows only after a close()
		// returns, so the file whose close() threw is not counted.
		size_t done = 0;
		try
		{
			for (; done < _Files.size(); ++done)
				_Files[done]->close();
		}
		catch (...)
		{
			for (size_t i = 0; i < done; ++i)
				std::remove(_Paths[i].c_str());
			throw;
		}
	}

private:
	// Held by pointer because a COXml keeps the address of its file while further files are
	// opened: the vector may grow, but the COFile objects stay where they are.
	std::vector<std::unique_ptr<COFile>> _Files;
	std::vector<std::string> _Paths;
};

} // namespace

// Runs from the strictest needs to the output: the node must give a patch object, a zone template,
// a Vyx zone and then a material of four like edges. Only after all of these are the two files
// written, the material as XML and the zone beside it.
Value* export_material_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "export_material",
	                       "VyxKestExportMaterial [Object] [Filename] [CheckOnly] [Error in dialog]",
	                       {&MAXNode_class, &String_class, &Boolean_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	INode* node = args.node(0);
	const std::string fileName = args.toString(1);
	const bool checkOnly = args.toBool(2);
	const bool inDialog = args.toBool(3);
	const char* title = "Vyx Kest export material";
	const TimeValue t = ip->GetTime();

	// Evaluated once for the whole call: the template, the zone and the failure texts below all
	// read the patch that p holds, so p has to outlive them. A node without an object and an
	// object that does not convert are told apart by hasObject() and patch().
	CNodePatch p(node, t);
	if (!p.hasObject())
		return refused(nodeName(node) + " has no object");
	if (!p.patch())
	{
		CMaxToKest::errorMessage(CantConvert, title, ip, inDialog);
		return false_value;
	}
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, ip, inDialog))
	{
		CMaxToKest::errorMessage(CantLoadConfig, title, ip, inDialog);
		return false_value;
	}
	// The reports stay for VyxKestGetErrorZoneTemplate; the reason goes on the log only.
	CZoneTemplate zoneTemplate;
	if (!CMaxToKest::makeZoneTemplate(node, p.patch()->patch, zoneTemplate, config, LastErrorReports[0], t))
		return refused(CMaxToKest::templateFailure(node, p.patch()->patch, config, LastErrorReports[0], t));
	VX3D::CZone zone;
	if (!CMaxToKest::exportZone(node, *p.patch(), zone, config))
	{
		CMaxToKest::errorMessage(BindErrors, title, ip, inDialog);
		return false_value;
	}
	// build() clears LastErrorReports[0] and fills it anew, so after a refusal here the report
	// tells of the edges, not of the template.
	CKestMaterial material;
	if (!material.build(zoneTemplate, config, LastErrorReports[0]))
		return refused(
		    CMaxToKest::templateFailure(node, p.patch()->patch, config, LastErrorReports[0], t, "is no material"));
	// All checks are done and no file has been opened yet, so a check leaves the disk as it was.
	if (checkOnly)
		return true_value;

	const CPathParts parts = splitPath(fileName);
	// The zone takes the folder and name of the material file: "d:/out/ground.abc" gives
	// "d:/out/ground.zone".
	const std::string zonePath = makePath(parts.Drive, parts.Dir, parts.Name, ".zone");
	CFileSet files;
	try
	{
		if (!files.open(fileName))
		{
			CMaxToKest::errorMessage("Can't open the file " + fileName + " for writing.", title, ip, inDialog);
			return false_value;
		}
		{
			// The inner block ends the XML document before commit() closes the file it writes to;
			// the document must not outlive that file.
			COXml xml;
			// The call stands outside the assertion so that it still runs if vxassert compiles to
			// nothing.
			const bool bound = xml.init(&files.last(), "1.0");
			vxassert(bound);
			material.serial(xml);
			// From here last() is the zone file, while the XML document stays bound to the first
			// one. A return at this point drops the set without a commit, so the material is not
			// put in place without its zone.
			if (!files.open(zonePath))
			{
				CMaxToKest::errorMessage("Can't open the file " + zonePath + " for writing.", title, ip, inDialog);
				return false_value;
			}
			zone.serial(files.last());
			xml.flush();
		}
		files.commit();
	}
	catch (const Exception& e)
	{
		// std::current_exception() gives the exception only while it is being handled, so this
		// call belongs inside the handler.
		warnWriteFailure(std::current_exception());
		CMaxToKest::errorMessage("Error while save the file " + fileName + " : " + e.what(), title, ip, inDialog);
		return false_value;
	}
	return true_value;
}

// Works in stages that share the flag ok: the cells become templates, the two material files are
// read, the transition is built from both, and the XML and nine zone files are written. A stage is
// skipped once an earlier one failed, but within a stage the remaining items are mostly still
// tried, so that one run tells of several faults.
Value* export_transition_cf(Value** arg_list, int count)
{
	const CScriptArgs args(
	    arg_list, count, "export_transition",
	    "VyxKestExportTransition [Object array (count=9)] [Output filename] [First material filename] "
	    "[Second material filename] [CheckOnly] [Error in dialog]",
	    {&Array_class, &String_class, &String_class, &String_class, &Boolean_class, &Boolean_class});
	Interface* ip = MAXScript_interface;
	auto* nodes = args.array(0);
	const std::string outputName = args.toString(1);
	const std::string materialNames[2] = {args.toString(2), args.toString(3)};
	const bool checkOnly = args.toBool(4);
	const bool inDialog = args.toBool(5);
	const char* title = "Vyx Kest export transition";
	const TimeValue t = ip->GetTime();

	// Cleared before the first possible return, so that no report of an earlier call survives.
	// CKestTransition::build() does not clear the reports it is given and relies on this.
	for (CKestErrorReport& r : LastErrorReports)
		r.clear();
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, ip, inDialog))
	{
		CMaxToKest::errorMessage(CantLoadConfig, title, ip, inDialog);
		return false_value;
	}
	if (nodes->size() != CKestTransition::ZoneCount)
	{
		CMaxToKest::errorMessage("Error: must have 9 cell in the node array", title, ip, inDialog);
		return false_value;
	}

	// An empty cell clears allPresent but leaves ok alone: with checkOnly an incomplete set can
	// still pass, while an export needs all nine cells.
	bool ok = true, allPresent = true;
	// A node given for several cells is evaluated once: evaluating it again may free the patch
	// object an earlier cell holds.
	std::vector<std::unique_ptr<CNodePatch>> evaluated;
	// These pointers do not own: evaluated does, and because it holds its objects by unique_ptr
	// they keep their addresses as it grows. Two cells may point to the same one.
	std::vector<CNodePatch*> patches(CKestTransition::ZoneCount, nullptr);
	std::vector<INode*> cellNodes(CKestTransition::ZoneCount, nullptr);
	CZoneTemplate templates[CKestTransition::ZoneCount];
	// An entry stays null for a cell with no usable template, and build() passes over null
	// entries. The others point into templates, an array of fixed size, so they hold until the
	// function ends.
	std::vector<const CZoneTemplate*> given(CKestTransition::ZoneCount, nullptr);
	for (int i = 0; i < CKestTransition::ZoneCount; ++i)
	{
		// Script arrays count from 1, cells here from 0. The log uses the script's numbers, so
		// templates[3] is reported as cell 4.
		Value* v = nodes->get(i + 1);
		if (!v || v == undefined || v->kind() == ValueKind::Undefined)
		{
			allPresent = false;
			continue;
		}
		INode* node = is_node(v) ? v->to_node() : nullptr;
		// With the same node in cells 1 and 4, i = 3 finds it at j = 0 and takes over patches[0].
		// A null node is not looked up, because empty cells hold null in cellNodes too.
		for (int j = 0; j < i && node; ++j)
			if (cellNodes[size_t(j)] == node)
				patches[size_t(i)] = patches[size_t(j)];
		if (!patches[size_t(i)])
		{
			evaluated.push_back(std::make_unique<CNodePatch>(node, t));
			patches[size_t(i)] = evaluated.back().get();
		}
		// Stored before the cell is judged, so a later cell with the same node finds it even when
		// this one fails.
		cellNodes[size_t(i)] = node;
		FPO* fpo = patches[size_t(i)]->patch();
		// No message for a cell: its reason goes on the log, its report in its slot.
		if (!node || !fpo)
		{
			// A value is named by its first characters.
			std::string shown = node ? nodeName(node) : v->print();
			if (shown.size() > 40)
				shown = shown.substr(0, 40) + "...";
			vxwarning("cell %d: %s is no landscape patch object", i + 1, shown.c_str());
			ok = false;
			continue;
		}
		// Each cell has the report slot of its own index, 0 to 8; slot 9 is kept for the
		// transition as a whole.
		if (!CMaxToKest::makeZoneTemplate(node, fpo->patch, templates[i], config, LastErrorReports[i], t))
		{
			vxwarning("cell %d: %s", i + 1,
			          CMaxToKest::templateFailure(node, fpo->patch, config, LastErrorReports[i], t).c_str());
			ok = false;
			continue;
		}
		given[size_t(i)] = &templates[i];
	}

	CKestMaterial materials[2];
	// Both files are tried even if the first one fails, so a single run names each file that
	// cannot be read.
	if (ok)
		for (int m = 0; m < 2; ++m)
		{
			const std::string& name = materialNames[m];
			try
			{
				CIFile input;
				if (!input.open(name))
				{
					CMaxToKest::errorMessage("Can't open the file " + name + " for reading.", title, ip, inDialog);
					ok = false;
					continue;
				}
				CIXml xml;
				const bool bound = xml.init(input);
				vxassert(bound);
				// The same serial() writes the material in export_material_cf; the direction comes
				// from the stream it is given.
				materials[m].serial(xml);
			}
			catch (const Exception& e)
			{
				CMaxToKest::errorMessage("Error while loading material file " + name + " : " + e.what(), title, ip,
				                         inDialog);
				ok = false;
			}
		}

	CKestTransition transition;
	if (ok)
	{
		// The nine cell reports and the main report lie in one array: build() writes cell i to
		// slot i and faults of the whole to slot 9.
		ok = transition.build(materials[0], materials[1], given, config, LastErrorReports, LastErrorReports[9]);
		// The test of ok in the loop condition means that the loop runs only after a failed build.
		// Empty cells are passed over, since they have neither a patch nor a template to describe.
		for (int i = 0; i < CKestTransition::ZoneCount && !ok; ++i)
			if (given[size_t(i)] && LastErrorReports[i].mainCode != CKestErrorReport::NoError)
				vxwarning("cell %d: %s", i + 1,
				          CMaxToKest::templateFailure(cellNodes[size_t(i)], patches[size_t(i)]->patch()->patch, config,
				                                      LastErrorReports[i], t, "does not fit the transition")
				              .c_str());
		if (!ok)
			vxwarning("the zones are no transition between the two materials: %s",
			          CKestErrorReport::getErrorText(LastErrorReports[9].mainCode));
	}

	if (ok && !checkOnly)
	{
		std::unique_ptr<VX3D::CZone> zones[CKestTransition::ZoneCount];
		if (!allPresent)
		{
			for (int i = 0; i < CKestTransition::ZoneCount; ++i)
				if (!cellNodes[size_t(i)])
					vxwarning("cell %d: no zone given: a transition exports with its nine cells", i + 1);
			CMaxToKest::errorMessage("All transition are not present. Can't export..", title, ip, inDialog);
			ok = false;
		}
		else
			for (int i = 0; i < CKestTransition::ZoneCount; ++i)
			{
				// The nine zones are all converted in memory before any file is opened, so a bind
				// error in the last cell costs no output. A node used for several cells is
				// converted once for each.
				zones[i] = std::make_unique<VX3D::CZone>();
				if (!CMaxToKest::exportZone(cellNodes[size_t(i)], *patches[size_t(i)]->patch(), *zones[i], config))
				{
					CMaxToKest::errorMessage(BindErrors, title, ip, inDialog);
					ok = false;
				}
			}
		if (ok)
		{
			CFileSet files;
			try
			{
				if (!files.open(outputName))
				{
					CMaxToKest::errorMessage("Can't open the file " + outputName + " for writing.", title, ip,
					                         inDialog);
					ok = false;
				}
				else
				{
					COXml xml;
					const bool bound = xml.init(&files.last(), "1.0");
					vxassert(bound);
					transition.serial(xml);
					const CPathParts parts = splitPath(outputName);
					// Zone files are numbered from 0, unlike the cells on the log: for
					// "d:/out/pass.abc" they run from "d:/out/pass-0.zone" to
					// "d:/out/pass-8.zone", and cell 1 is in the first.
					for (int k = 0; k < CKestTransition::ZoneCount; ++k)
					{
						const std::string path =
						    makePath(parts.Drive, parts.Dir, parts.Name + "-" + toString(sint32(k)), ".zone");
						if (!files.open(path))
						{
							CMaxToKest::errorMessage("Can't open the file " + path + " for writing.", title, ip,
							                         inDialog);
							ok = false;
							// The other paths are still tried so that each one that cannot be
							// opened is named; with ok false the commit below is left out.
							continue;
						}
						zones[k]->serial(files.last());
					}
					xml.flush();
				}
				if (ok)
				{
					// The XML document goes to its file before the files are committed.
					files.commit();
				}
			}
			catch (const Exception& e)
			{
				CMaxToKest::errorMessage("Error while save the file " + outputName + " : " + e.what(), title, ip,
				                         inDialog);
				ok = false;
			}
		}
	}
	return bool_result(ok);
}

namespace VXKEST
{

// Takes the zone as a full rectangle from the cell (0, 0) to its farthest vertex and marks each
// cell as used. On false the mask is empty, but width and height still hold the measured size.
bool buildFullZoneMask(const VX3D::CZone& zone, std::vector<bool>& mask, sint32& width, sint32& height, float cellSize)
{
	std::vector<VX3D::CPatchInfo> patches;
	std::vector<VX3D::CBorderVertex> borders;
	zone.extractPatchInfos(patches, borders);
	// Starting at 1 gives even a tiny zone one cell, and vertices at or below zero cannot shrink
	// the result.
	width = 1;
	height = 1;
	for (const VX3D::CPatchInfo& p : patches)
		for (const CVector& v : p.Patch.Vertices)
		{
			// Adding half a cell before truncating rounds a positive coordinate to the nearest
			// grid line, which absorbs vertices slightly off the grid. With cellSize 10, x = 38
			// gives 43 / 10 = 4.3, so 4 cells, and x = 34 gives 3.9, so 3.
			const double ix = std::trunc((double(v.x) + cellSize / 2.) / cellSize);
			const double iy = std::trunc((double(v.y) + cellSize / 2.) / cellSize);
			// Past the 32-bit range a zone is no grid rectangle: kept at the largest size.
			width = sint32(std::max<double>(width, std::min<double>(ix, 0x7fffffff)));
			height = sint32(std::max<double>(height, std::min<double>(iy, 0x7fffffff)));
		}
	// Multiplied in 64 bits: each side can reach 0x7fffffff, and the product of two such sides
	// would overflow 32 bits.
	if (uint64(width) * uint64(height) > MaxMaskCells)
	{
		mask.clear();
		return false;
	}
	mask.assign(size_t(width) * size_t(height), true);
	return true;
}

} // namespace VXKEST

namespace
{

// Reads a bank file into a new object; false when the file does not open. One that is there but
// cannot be read is not opened: the caller's message says why, alone.
template <class TBank> bool readBank(const std::string& path, std::unique_ptr<TBank>& slot)
{
	if (CFile::fileExists(path) && !CFile::whyNotReadable(path).empty())
		return false;
	CIFile file;
	if (!file.open(path))
		return false;
	// Read into a local object and moved to the slot only when serial() has returned: an exception
	// on the way leaves the slot with what it held.
	auto bank = std::make_unique<TBank>();
	bank->serial(file);
	slot = std::move(bank);
	return true;
}

// Why a bank file that is there did not open, after its message; empty for one that is not there.
std::string whyNotOpened(const std::string& path)
{
	const std::string why = CFile::fileExists(path) ? CFile::whyNotReadable(path) : std::string();
	return why.empty() ? std::string() : " (" + why + ")";
}

} // namespace

namespace VXKEST
{

// Swaps the extension and keeps the rest: "d:/bank/land.abc" gives "d:/bank/land.farbank", so the
// two banks have to lie side by side under one name.
std::string farBankPath(const std::string& bankPath)
{
	const CPathParts parts = splitPath(bankPath);
	return makePath(parts.Drive, parts.Dir, parts.Name, ".farbank");
}

// Both banks of the slots: the tile bank read once a path, the far bank read again; the message
// of a bank that does not open. Engine exceptions pass to the caller.
bool loadBanks(CBankSlots& slots, bool farBank, const char* title, Interface* ip, bool inDialog)
{
	// Asked for on each call, so a bank chosen between two exports takes effect at the next one.
	const std::string bankPath = GetBankPathFromRegistry();
	// A bank chosen since (VyxSetTileBank) is read in place of the one kept.
	if (slots.TileBank && bankPath != slots.TileBankPath)
		slots.TileBank.reset();
	if (!slots.TileBank && bankPath.empty())
	{
		CMaxToKest::errorMessage("no tile bank chosen: VyxSetTileBank first", title, ip, inDialog);
		return false;
	}
	if (!slots.TileBank && !readBank(bankPath, slots.TileBank))
	{
		CMaxToKest::errorMessage("Can't open the bank file " + bankPath + " for reading." + whyNotOpened(bankPath),
		                         title, ip, inDialog);
		return false;
	}
	// Reached only with a bank in the slot, so TileBankPath names the file that TileBank came
	// from; the comparison above depends on that.
	slots.TileBankPath = bankPath;
	// Only a top view uses the far bank, so an export without one does not need the file to exist.
	if (farBank)
	{
		const std::string farPath = farBankPath(bankPath);
		bool opened = false;
		try
		{
			opened = readBank(farPath, slots.FarBank);
		}
		catch (const Exception& e)
		{
			// Named as the far bank, not the tile bank the caller's message would name.
			CMaxToKest::errorMessage("Error while loading the file bank " + farPath + " : " + e.what(), title, ip,
			                         inDialog);
			return false;
		}
		if (!opened)
		{
			CMaxToKest::errorMessage("Can't open the farbank file " + farPath + " for reading." + whyNotOpened(farPath),
			                         title, ip, inDialog);
			return false;
		}
	}
	return true;
}

} // namespace VXKEST

// Checks everything it can before it writes, then writes up to three files in a fixed order: the
// top view, the zone and the bank element. Each is finished before the next is begun, and a
// failure stops the rest. The mask decides the size of the top view and goes into the element.
Value* export_zone_cf(Value** arg_list, int count)
{
	const CScriptArgs args(
	    arg_list, count, "check_zone_with_template",
	    "VyxKestExportZone [Object] [Kestzone filename] [Category Array] [Error in dialog] [Snapshot]",
	    {&MAXNode_class, &String_class, &Array_class, &Boolean_class, &Boolean_class});
	auto* categoryArray = args.array(2);
	// The argument check above covers only the outer array. The pairs and their strings are
	// checked here, before the casts and to_string() calls below rely on their classes; the length
	// of each pair is tested later.
	for (Value* pair : categoryArray->Items)
	{
		args.check(pair, &Array_class);
		for (Value* text : static_cast<Array*>(pair)->Items)
			args.check(text, &String_class);
	}
	Interface* ip = MAXScript_interface;
	INode* node = args.node(0);
	const std::string fileName = args.toString(1);
	const bool inDialog = args.toBool(3);
	const bool snapshot = args.toBool(4);
	const char* checkTitle = "Vyx Kest check zone";
	const char* title = "Vyx Kest export zone";
	const TimeValue t = ip->GetTime();

	if (const std::string unnamed = unnamedFileError(fileName); !unnamed.empty())
	{
		CMaxToKest::errorMessage(unnamed, title, ip, inDialog);
		return false_value;
	}
	// Without the folder VyxKestSetDirectory named, the zone would land in whatever folder is current.
	if (!VXKEST::missingExportDirectory().empty())
	{
		CMaxToKest::errorMessage("Error: the export folder " + VXKEST::missingExportDirectory() +
		                             " does not exist (VyxKestSetDirectory failed): nothing exported",
		                         title, ip, inDialog);
		return false_value;
	}
	CKestConfig firstConfig;
	if (!CMaxToKest::loadConfig(firstConfig, ip, inDialog))
	{
		CMaxToKest::errorMessage(CantLoadConfig, checkTitle, ip, inDialog);
		return false_value;
	}
	// The caller's pairs come first and the derived ones are appended further down. The order
	// matters, because addCategory() keeps the first value given for a name.
	std::vector<std::pair<std::string, std::string>> categories;
	for (Value* pair : categoryArray->Items)
	{
		auto* a = static_cast<Array*>(pair);
		if (a->size() != 2)
		{
			CMaxToKest::errorMessage("Error: category arguments are not 2 strings", title, ip, inDialog);
			return false_value;
		}
		categories.emplace_back(a->get(1)->to_string(), a->get(2)->to_string());
	}
	CNodePatch p(node, t);
	if (!p.patch())
	{
		CMaxToKest::errorMessage(CantConvert, p.hasObject() ? title : checkTitle, ip, inDialog);
		return false_value;
	}
	CKestConfig config;
	if (!CMaxToKest::loadConfig(config, ip, inDialog))
	{
		CMaxToKest::errorMessage(CantLoadConfig, title, ip, inDialog);
		return false_value;
	}
	const CPathParts parts = splitPath(fileName);
	// Three sibling folders share the file's name: "d:/land/a.kestzone" gives
	// "d:/land/zones/a.zone", "d:/land/zoneBitmaps/a.tga" and "d:/land/zoneKests/a.kestzone". Dir
	// is used with its closing slash, as the folder names are simply added to it.
	const std::string zonePath = makePath(parts.Drive, parts.Dir + "zones/", parts.Name, ".zone");
	const std::string picturePath = makePath(parts.Drive, parts.Dir + "zoneBitmaps/", parts.Name, ".tga");
	const std::string elementPath = makePath(parts.Drive, parts.Dir + "zoneKests/", parts.Name, ".kestzone");

	VX3D::CZone zone;
	// Converted before the mask is made, because buildFullZoneMask() measures the converted zone
	// and not the patch object.
	if (!CMaxToKest::exportZone(node, *p.patch(), zone, config))
	{
		CMaxToKest::errorMessage(BindErrors, title, ip, inDialog);
		return false_value;
	}
	std::vector<bool> mask;
	sint32 width = 0, height = 0;
	// Judged only after the test for cells below the grid, so that a zone with both faults gets
	// that more exact message.
	bool masked;
	// Without the property the value is 0 and the mask comes from the template. With it no
	// template is made, so LastErrorReports[0] is left as it was.
	if (CExportVyx::getScriptAppData(*node, FullMaskProperty, 0) != 0)
		masked = buildFullZoneMask(zone, mask, width, height, config.CellSize);
	else
	{
		CZoneTemplate zoneTemplate;
		if (!CMaxToKest::makeZoneTemplate(node, p.patch()->patch, zoneTemplate, config, LastErrorReports[0], t))
		{
			// The report stays for VyxKestGetErrorZoneTemplate; the user is told why at once.
			CMaxToKest::errorMessage(
			    CMaxToKest::templateFailure(node, p.patch()->patch, config, LastErrorReports[0], t), title, ip,
			    inDialog);
			return false_value;
		}
		uint32 w = 0, h = 0;
		masked = zoneTemplate.getMask(mask, w, h);
		width = sint32(w);
		height = sint32(h);
	}
	// The element's mask starts at the cell (0, 0): cells below it would be lost.
	if (const std::string why = CMaxToKest::belowGrid(node, p.patch()->patch, config, t); !why.empty())
	{
		CMaxToKest::errorMessage(why, title, ip, inDialog);
		return false_value;
	}
	if (!masked)
	{
		CMaxToKest::errorMessage("Error: the zone lies too far from the grid origin for a cell mask", title, ip,
		                         inDialog);
		return false_value;
	}

	// The file being written: until one is, a failure is the bank's.
	std::string writing;
	try
	{
		// A reference to slots that outlast this call: a tile bank read for one zone serves the
		// next while its path stays the same. The banks are loaded without a snapshot too, so a
		// zone is not exported until a bank can be read.
		CBankSlots& slots = exportBankSlots();
		if (!loadBanks(slots, snapshot, title, ip, inDialog))
			return false_value;
		// The top view covers the cells from (0, 0) to the zone's far corner: one too large to be
		// made for a zone far from there is left out, and the zone is still exported.
		sint64 pictureWidth = 0, pictureHeight = 0;
		// Kept apart from snapshot so that a picture that is too large can be dropped without
		// failing the export.
		bool topView = snapshot;
		if (topView && !snapshotPictureFits(0, width, 0, height, config, pictureWidth, pictureHeight))
		{
			CMaxToKest::errorMessage(toString("No top view written for the cells 0 to %d by 0 to %d: %lld x %lld "
			                                  "pixels, at most %u a side (a zone's top view starts at the cell "
			                                  "(0,0)): the export goes on without it",
			                                  width, height, (long long)pictureWidth, (long long)pictureHeight,
			                                  MaxSnapshotPictureSize),
			                         title, ip, inDialog);
			topView = false;
		}
		if (topView)
		{
			// Both slots are filled here: topView implies snapshot, and with snapshot set
			// loadBanks() succeeds only once the far bank is read as well.
			CBitmap bitmap;
			// The snapshot reports its own cause.
			if (!renderZoneSnapshot(bitmap, *slots.TileBank, *slots.FarBank, width, height, config, inDialog, node,
			                        &zone))
				return false_value;
			// A snapshot asked for and not written fails the export, as a zone not written does.
			writing = picturePath;
			if (!writeSnapshotPicture(bitmap, picturePath, "Can't open the tga file " + picturePath + " for writing.",
			                          title, inDialog))
				return false_value;
		}

		{
			// No element is written for a zone that is not there.
			writing = zonePath;
			COFile zoneFile;
			if (!openExportFile(zoneFile, zonePath))
			{
				// Saved at once, as the calls that show the message may change errno.
				const bool noFolder = errno == ENOENT;
				CMaxToKest::errorMessage("Can't open the Vyx zone file " + zonePath + " for writing.", title, ip,
				                         inDialog);
				if (noFolder)
					vxwarning("VyxKestSetDirectory names the folder that holds zones/, zoneBitmaps/ and zoneKests/");
				return false_value;
			}
			zone.serial(zoneFile);
			// Closed by hand and not left to the destructor, so that a failure to finish the file
			// reaches the handler below while writing still names the zone.
			zoneFile.close();
		}

		// Stops at the first unused cell: the mask {1, 1, 0, 1} gives "no" after three steps.
		bool filled = true;
		for (size_t i = 0; i < mask.size() && filled; ++i)
			filled = mask[i];
		categories.emplace_back("filled", filled ? "yes" : "no");
		categories.emplace_back("square", width == height ? "yes" : "no");
		categories.emplace_back("size", toString("%dx%d", width, height));

		CKestZoneBankElement element;
		element.setMask(mask, uint8(width), uint8(height));
		// Names and values are stored in lower case, so searches in the bank, which compare
		// exactly, must use lower case too. A caller's pair "Size" becomes "size" and wins over
		// the derived one, because it was added first.
		for (const auto& c : categories)
			element.addCategory(toLower(c.first), toLower(c.second));

		writing = elementPath;
		COFile elementFile;
		if (!openExportFile(elementFile, elementPath))
		{
			CMaxToKest::errorMessage("Can't open the kestzone file " + elementPath + " for writing.", title, ip,
			                         inDialog);
			return false_value;
		}
		{
			// As in the exports above, the block ends the XML document before its file is closed.
			COXml xml;
			xml.init(&elementFile, "1.0");
			element.serial(xml);
			xml.flush();
		}
		elementFile.close();
		return true_value;
	}
	catch (const Exception& e)
	{
		warnWriteFailure(std::current_exception());
		// The name is set just before each file is written, so an empty one means that the
		// exception came from reading the tile bank.
		if (!writing.empty())
			CMaxToKest::errorMessage("Error while writing the file " + writing + " : " + e.what(), title, ip, inDialog);
		else
			CMaxToKest::errorMessage("Error while loading the file bank " + GetBankPathFromRegistry() + " : " +
			                             e.what(),
			                         title, ip, inDialog);
		return false_value;
	}
}
