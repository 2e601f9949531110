// The script functions of the export: each initialises the utility's exporter, then runs one
// export command at the host's current time. They register, in the order of the table at the
// end, when the library loads.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/log.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/time_vx.h"
#include "skeleton_primitives.h"
#include "vyx_export.h"

using namespace VXMISC;

namespace
{

// The log position of a script function: its reports carry its own line and name.
struct CSite
{
	sint32 Line;
	const char* Function;
};
#define VX_SITE (CSite{__LINE__, VX_FUNCTION})

// Runs an export; an engine exception or any other one is a warning naming the script function,
// and false.
template <class F>
bool guarded(const char* name, const CSite& site, F&& f)
{
	try
	{
		return f();
	}
	catch (const Exception& e)
	{
		logLineAt(CLog::LOG_WARNING, site.Line, __FILE__, site.Function, "ERROR (%s) %s", name, e.what());
	}
	catch (...)
	{
		logLineAt(CLog::LOG_WARNING, site.Line, __FILE__, site.Function, "ERROR (%s) catch (...)", name);
	}
	return false;
}

// The nodes of an array argument; an element that is no node raises the type error.
std::vector<INode*> nodesOf(Value* array, const char* usage)
{
	std::vector<INode*> nodes;
	Array& a = *static_cast<Array*>(array);
	for (int i = 1; i <= a.size(); ++i)
	{
		type_check(a.get(i), MAXNode, usage);
		nodes.push_back(a.get(i)->to_node());
	}
	return nodes;
}

// Steps shared by the two shape exports once the exporter is made: skipped nodes, then the export.
Value* exportShape(INode& node, const std::string& path, const char* name, const CSite& site)
{
	if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_DONT_EXPORT, 0) != 0 ||
	    CExportVyx::getScriptAppData(node, VYX3D_APPDATA_COLLISION, 0) == 1)
		return false_value;
	Interface* ip = MAXScript_interface;
	const bool ret = guarded(name, site, [&] {
		theCVyxExport._ExportVyx->deleteLM(node);
		return theCVyxExport.exportMesh(path.c_str(), node, ip->GetTime());
	});
	logLineAt(CLog::LOG_INFO, site.Line, __FILE__, site.Function, "ret");
	return bool_result(ret);
}

} // namespace

// The primitives and their helpers are static, outside the unnamed namespace, so that the log
// positions carry the primitives' plain names.
static Value* export_shape_cf(Value** args, int count)
{
	check_arg_count(VyxExportShape, 2, count);
	type_check(args[0], MAXNode, "VyxExportShape [Object] [Filename.shape]");
	type_check(args[1], String, "VyxExportShape [Object] [Filename.shape]");
	INode* node = args[0]->to_node();
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args[1]->to_string();
	theCVyxExport.init(false, false, MAXScript_interface, true);
	return exportShape(*node, path, "VyxExportShape", VX_SITE);
}

static Value* export_shape_ex_cf(Value** args, int count)
{
	check_arg_count(VyxExportShapeEx, 11, count);
	const char* usage = "VyxExportShapeEx [Object] [Filename.shape] [bShadow] [bExportLighting] [sLightmapPath] "
	                    "[nLightingLimit] [fLumelSize] [nOverSampling] [bExcludeNonSelected] [bShowLumel] [bOutputLightmapLog]";
	type_check(args[0], MAXNode, usage);
	type_check(args[1], String, usage);
	type_check(args[2], Boolean, usage);
	type_check(args[3], Boolean, usage);
	type_check(args[4], String, usage);
	type_check(args[5], Integer, usage);
	type_check(args[6], Float, usage);
	type_check(args[7], Integer, usage);
	type_check(args[8], Boolean, usage);
	type_check(args[9], Boolean, usage);
	type_check(args[10], Boolean, usage);
	INode* node = args[0]->to_node();
	vxassert(node);
	if (!node)
		return false_value;
	vxassert(node->GetName());
	const std::string path = args[1]->to_string();
	CExportOptions& o = theExportOptions;
	o.Shadow = args[2]->to_bool() != 0;
	o.ExportLighting = args[3]->to_bool() != 0;
	o.LightmapPath = args[4]->to_string();
	o.LightMethod = args[5]->to_int();
	o.LumelSize = args[6]->to_float();
	o.OverSampling = args[7]->to_int();
	o.ExcludeNonSelected = args[8]->to_bool() != 0;
	o.ShowLumel = args[9]->to_bool() != 0;
	o.OutputLightmapLog = args[10]->to_bool() != 0;
	// The exporter copies these values: the options file is not read.
	theCVyxExport.init(false, false, MAXScript_interface, false);
	return exportShape(*node, path, "VyxExportShapeEx", VX_SITE);
}

static Value* export_ig_cf(Value** args, int count)
{
	check_arg_count(VyxExportInstanceGroup, 2, count);
	const char* usage = "VyxExportInstanceGroup [Object array] [Filename]";
	type_check(args[0], Array, usage);
	type_check(args[1], String, usage);
	const std::string path = args[1]->to_string();
	theCVyxExport.init(false, false, MAXScript_interface, true);
	// A bad element is caught here: a warning and false, no script error.
	return bool_result(guarded("VyxExportInstanceGroup", VX_SITE, [&] {
		const std::vector<INode*> nodes = nodesOf(args[0], usage);
		return !nodes.empty() && theCVyxExport.exportInstanceGroup(path, nodes);
	}));
}

static Value* export_skeleton_weight_cf(Value** args, int count)
{
	check_arg_count(VyxExportSkeletonWeight, 2, count);
	const char* usage = "VyxExportSkeletonWeight [Object array] [Filename]";
	type_check(args[0], Array, usage);
	type_check(args[1], String, usage);
	const std::string path = args[1]->to_string();
	theCVyxExport.init(false, false, MAXScript_interface, true);
	return bool_result(guarded("VyxExportSkeletonWeight", VX_SITE, [&] {
		const std::vector<INode*> nodes = nodesOf(args[0], usage);
		return !nodes.empty() && theCVyxExport.exportSWT(path.c_str(), nodes);
	}));
}

static Value* view_shape_cf(Value**, int count)
{
	check_arg_count(VyxViewShape, 0, count);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(true, true, ip, true);
	try
	{
		theCVyxExport.viewMesh(ip->GetTime());
	}
	catch (const Exception& e)
	{
		vxwarning("ERROR %s", e.what());
	}
	catch (...)
	{
		vxwarning("ERROR catch (...)");
	}
	return true_value;
}

// The last-write time of an existing file, opened for reading; false when it cannot be had.
static bool modificationTime(const char* path, timespec& time)
{
	const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	struct stat st;
	// A folder is no file here.
	const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
	::close(fd);
	if (ok)
		time = st.st_mtim;
	return ok;
}

static Value* test_file_date_cf(Value** args, int count)
{
	check_arg_count(VyxTestFileDate, 2, count);
	type_check(args[0], String, "VyxTestFileDate [DestFilename] [SrcFilename]");
	type_check(args[1], String, "VyxTestFileDate [DestFilename] [SrcFilename]");
	const std::string destination = args[0]->to_string(), source = args[1]->to_string();
	theCVyxExport.init(false, false, MAXScript_interface, true);
	if (!fileExist(destination.c_str()))
		return true_value;
	timespec dst{}, src{};
	if (!modificationTime(destination.c_str(), dst) || !modificationTime(source.c_str(), src))
		return undefined;
	const bool newer = dst.tv_sec > src.tv_sec || (dst.tv_sec == src.tv_sec && dst.tv_nsec > src.tv_nsec);
	return bool_result(!newer);
}

// The node exports whose third argument chooses message boxes for the exporter's errors.
using TNodeExport = bool (CVyxExport::*)(const char*, INode&, TimeValue);
static Value* exportNodeWithDialogChoice(Value** args, const char* usage, const char* name, TNodeExport run, const CSite& site)
{
	type_check(args[0], MAXNode, usage);
	type_check(args[1], String, usage);
	type_check(args[2], Boolean, usage);
	INode* node = args[0]->to_node();
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args[1]->to_string();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, args[2]->to_bool() != 0, ip, true);
	return bool_result(guarded(name, site, [&] { return (theCVyxExport.*run)(path.c_str(), *node, ip->GetTime()); }));
}

static Value* export_vegetable_cf(Value** args, int count)
{
	check_arg_count(VyxExportVegetable, 3, count);
	return exportNodeWithDialogChoice(args, "VyxExportVegetable [node] [filename] [dialog error]", "VyxExportVegetable",
	                                  &CVyxExport::exportVegetable, VX_SITE);
}

static Value* reload_texture_cf(Value** args, int count)
{
	check_arg_count(VyxReloadTexture, 1, count);
	Texmap* map = args[0]->to_texmap();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	if (!map || map->ClassID() != Class_ID_BITMAP)
		return false_value;
	BitmapTex* bitmap = static_cast<BitmapTex*>(map);
	bitmap->ReloadBitmapAndUpdate();
	ip->BroadcastNotification(NOTIFY_BITMAP_CHANGED, const_cast<char*>(bitmap->GetMapName()));
	return true_value;
}

static Value* export_collision_cf(Value** args, int count)
{
	check_arg_count(VyxExportCollision, 2, count);
	const char* usage = "VyxExportCollision [node array] [output directory]";
	type_check(args[0], Array, usage);
	type_check(args[1], String, usage);
	std::vector<INode*> nodes = nodesOf(args[0], usage);
	const std::string folder = args[1]->to_string();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	return bool_result(
	    guarded("VyxExportCollision", VX_SITE, [&] { return theCVyxExport.exportCollision(folder, nodes, ip->GetTime()); }));
}

static Value* export_pacs_primitives_cf(Value** args, int count)
{
	check_arg_count(VyxExportPACSPrimitives, 2, count);
	const char* usage = "VyxExportPACSPrimitves [node array] [output filename]";
	type_check(args[0], Array, usage);
	type_check(args[1], String, usage);
	std::vector<INode*> nodes = nodesOf(args[0], usage);
	const std::string path = args[1]->to_string();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	return bool_result(guarded("VyxExportPACSPrimitives", VX_SITE,
	                           [&] { return theCVyxExport.exportPACSPrimitives(path, nodes, ip->GetTime()); }));
}

static Value* export_lod_character_cf(Value** args, int count)
{
	check_arg_count(VyxExportLodCharacter, 3, count);
	return exportNodeWithDialogChoice(args, "VyxExportLodCharacter [node] [filename] [dialog error]",
	                                  "VyxExportLodCharacter", &CVyxExport::exportLodCharacter, VX_SITE);
}

static Value* node_properties_cf(Value** args, int count)
{
	check_arg_count(VyxNodeProperties, 2, count);
	const char* usage = "VyxNodeProperties [node_array] [dialog error]";
	type_check(args[0], Array, usage);
	type_check(args[1], Boolean, usage);
	const std::vector<INode*> nodes = nodesOf(args[0], usage);
	theCVyxExport.init(false, args[1]->to_bool() != 0, MAXScript_interface, true);
	theCVyxExport.OnNodeProperties(nodes);
	return true_value;
}

static Value* mirror_physique_cf(Value** args, int count)
{
	check_arg_count(VyxMirrorPhysique, 3, count);
	const char* usage = "VyxMirrorPhysique [node] [vert_list_in] [threshold]";
	type_check(args[0], MAXNode, usage);
	type_check(args[1], Array, usage);
	type_check(args[2], Float, usage);
	Array& list = *static_cast<Array*>(args[1]);
	std::vector<uint32> vertices;
	for (int i = 1; i <= list.size(); ++i)
	{
		type_check(list.get(i), Integer, usage);
		const int index = list.get(i)->to_int();
		if (index < 1)
		{
			// Script indices start at 1.
			vxwarning("ERROR (VyxMirrorPhysique) vertex index %d is below 1", index);
			return false_value;
		}
		vertices.push_back(uint32(index - 1));
	}
	INode* node = args[0]->to_node();
	vxassert(node);
	if (!node)
		return false_value;
	Interface* ip = MAXScript_interface;
	if (!theCVyxExport._ExportVyx)
		theCVyxExport.init(false, false, ip, false);
	return bool_result(
	    theCVyxExport._ExportVyx->mirrorPhysiqueSelection(*node, ip->GetTime(), vertices, args[2]->to_float()));
}

static Value* get_file_modification_date_cf(Value** args, int count)
{
	check_arg_count(VyxGetFileModificationDate, 1, count);
	type_check(args[0], String,
	           "date VyxGetFileModificationDate [filename] - If an error occured, returns undefined.");
	timespec time{};
	if (!modificationTime(args[0]->to_string(), time))
		return undefined;
	// 100-nanosecond units since 1601, the high half first.
	const uint64 fileTime =
	    CTime::fileTimeOfEpoch() + uint64(sint64(time.tv_sec) * 10000000 + sint64(time.tv_nsec / 100));
	char text[17];
	formatC(text, sizeof(text), "%08x%08x", unsigned(fileTime >> 32), unsigned(fileTime & 0xffffffffu));
	return new String(text);
}

// Up to eight hexadecimal digits, at least one; the text moves past them.
static bool readHex32(const char*& text, uint32& value)
{
	value = 0;
	int digits = 0;
	for (; digits < 8; ++digits, ++text)
	{
		const char c = *text;
		const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
		if (d < 0)
			break;
		value = value * 16 + uint32(d);
	}
	return digits > 0;
}

static Value* set_file_modification_date_cf(Value** args, int count)
{
	check_arg_count(VyxSetFileModificationDate, 2, count);
	const char* usage = "bool VyxSetFileModificationDate [filename] [date] - If an error occured, returns false.";
	type_check(args[0], String, usage);
	type_check(args[1], String, usage);
	const char* path = args[0]->to_string();
	const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false_value;
	const char* date = args[1]->to_string();
	uint32 high = 0, low = 0;
	bool ok = readHex32(date, high) && readHex32(date, low);
	if (ok)
	{
		const sint64 units = sint64((uint64(high) << 32 | low) - CTime::fileTimeOfEpoch());
		sint64 seconds = units / 10000000, rest = units % 10000000;
		if (rest < 0)
		{
			--seconds;
			rest += 10000000;
		}
		// Only the modification time changes.
		const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(rest * 100)}};
		ok = ::futimens(fd, times) == 0;
	}
	::close(fd);
	return bool_result(ok);
}

namespace
{
// Batch mode's displayer: a report that reaches it ends the host.
class CSuicideMsgBoxDisplayer : public CMsgBoxDisplayer
{
public:
	explicit CSuicideMsgBoxDisplayer(const char* name) : IDisplayer(name), CMsgBoxDisplayer(name) {}

protected:
	void doDisplay(const CDisplayRecord&, const char*) override { terminateHostProcess(); }
};
} // namespace

static Value* force_quit_on_msg_displayer_cf(Value**, int)
{
	vxwarning("Enable force quit on Vyx report msg displayer");
	// No abort message or fault report to switch off here: abort() shows none.
	::setenv("VYX_IGNORE_ASSERT", "1", 1);
	theCVyxExport._ErrorInDialog = false;
	theCVyxExport._TerminateOnError = true;
	IVyxContext& context = IVyxContext::getInstance();
	CMsgBoxDisplayer* previous = DefaultMsgBoxDisplayer ? DefaultMsgBoxDisplayer : context.getDefaultMsgBoxDisplayer();
	if (previous)
	{
		vxdebug("Disable Vyx report msg displayer");
		context.getAssertLog()->removeDisplayer(previous);
		context.getErrorLog()->removeDisplayer(previous);
	}
	// Lives for the rest of the process; the one it replaces is only detached.
	CMsgBoxDisplayer* suicide = new CSuicideMsgBoxDisplayer("FORCEQUIT_MDB");
	DefaultMsgBoxDisplayer = suicide;
	context.setDefaultMsgBoxDisplayer(suicide);
	context.getAssertLog()->addDisplayer(suicide);
	context.getErrorLog()->addDisplayer(suicide);
	return true_value;
}

static Value* force_quit_right_now_cf(Value**, int)
{
	vxwarning("Force quit");
	terminateHostProcess();
	return true_value;
}

namespace
{

// Registration, in this order.
def_visible_primitive(export_shape, "VyxExportShape");
def_visible_primitive(export_shape_ex, "VyxExportShapeEx");
def_visible_primitive(export_skeleton, "VyxExportSkeleton");
def_visible_primitive(export_animation, "VyxExportAnimation");
def_visible_primitive(export_ig, "VyxExportInstanceGroup");
def_visible_primitive(export_skeleton_weight, "VyxExportSkeletonWeight");
def_visible_primitive(view_shape, "VyxViewShape");
def_visible_primitive(test_file_date, "VyxTestFileDate");
def_visible_primitive(export_vegetable, "VyxExportVegetable");
def_visible_primitive(reload_texture, "VyxReloadTexture");
def_visible_primitive(export_collision, "VyxExportCollision");
def_visible_primitive(export_pacs_primitives, "VyxExportPACSPrimitives");
def_visible_primitive(export_lod_character, "VyxExportLodCharacter");
def_visible_primitive(node_properties, "VyxNodeProperties");
def_visible_primitive(mirror_physique, "VyxMirrorPhysique");
def_visible_primitive(get_file_modification_date, "VyxGetFileModificationDate");
def_visible_primitive(set_file_modification_date, "VyxSetFileModificationDate");
def_visible_primitive(force_quit_on_msg_displayer, "VyxForceQuitOnMsgDisplayer");
def_visible_primitive(force_quit_right_now, "VyxForceQuitRightNow");

} // namespace
