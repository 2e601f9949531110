// The script functions of the export: each initialises the utility's exporter, then runs one
// export command at the host's current time. They register, in the order of the table at the
// end, when the library loads.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vyx/misc/app_context.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/displayer.h"
#include "vyx/misc/log.h"
#include "vyx/misc/number_text.h"
#include "vyx/misc/time_vx.h"
#include "script_args.h"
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
template <class F> bool guarded(const char* name, const CSite& site, F&& f)
{
	try
	{
		return f();
	}
	catch (const Exception& e)
	{
		logLineAt(CLog::LOG_WARNING, site.Line, __FILE__, site.Function, "ERROR (%s) %s", name, e.what());
		warnWriteFailure(std::current_exception());
	}
	catch (const std::exception& e)
	{
		// A script error (an element that is no node): reported as any other exception, and its
		// text after it, so that a batch run tells the cause.
		logLineAt(CLog::LOG_WARNING, site.Line, __FILE__, site.Function, "ERROR (%s) catch (...)", name);
		logLineAt(CLog::LOG_WARNING, site.Line, __FILE__, site.Function, "%s", e.what());
	}
	catch (...)
	{
		logLineAt(CLog::LOG_WARNING, site.Line, __FILE__, site.Function, "ERROR (%s) catch (...)", name);
	}
	return false;
}

// The nodes of an array argument; an element that is no node raises the function's type error.
std::vector<INode*> nodesOf(const CScriptArgs& args, int i)
{
	std::vector<INode*> nodes;
	Array& a = *args.array(i);
	for (int j = 1; j <= a.size(); ++j)
	{
		args.check(a.get(j), &MAXNode_class);
		nodes.push_back(a.get(j)->to_node());
	}
	return nodes;
}

// False with a warning when an array of nodes to export is empty.
bool someNode(const std::vector<INode*>& nodes, const std::string& path)
{
	if (nodes.empty())
		vxwarning("No node to export into '%s'", path.c_str());
	return !nodes.empty();
}

// Steps shared by the two shape exports once the exporter is made: skipped nodes, then the export.
Value* exportShape(INode& node, const std::string& path, const char* name, const CSite& site)
{
	// A skipped node says why, for the call's failure line.
	if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_DONT_EXPORT, 0) != 0)
	{
		vxwarning("%s is marked \"Don't export the shape\" in its node properties: no shape is written",
		          node.GetName());
		return false_value;
	}
	if (CExportVyx::getScriptAppData(node, VYX3D_APPDATA_COLLISION, 0) == 1)
	{
		vxwarning("%s is a collision mesh in its node properties: VyxExportCollision exports it, no shape is written",
		          node.GetName());
		return false_value;
	}
	Interface* ip = MAXScript_interface;
	const bool ret =
	    guarded(name, site, [&] { return theCVyxExport.exportShapeOfNode(path.c_str(), node, ip->GetTime()); });
	logLineAt(CLog::LOG_INFO, site.Line, __FILE__, site.Function, "ret");
	return bool_result(ret);
}

} // namespace

// The primitives and their helpers are static, outside the unnamed namespace, so that the log
// positions carry the primitives' plain names.
static Value* export_shape_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportShape", "VyxExportShape [Object] [Filename.shape]",
	                       {&MAXNode_class, &String_class});
	INode* node = args.node(0);
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args.toString(1);
	theCVyxExport.init(false, false, MAXScript_interface, true);
	return exportShape(*node, path, "VyxExportShape", VX_SITE);
}

static Value* export_shape_ex_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportShapeEx",
	                       "VyxExportShapeEx [Object] [Filename.shape] [bShadow] [bExportLighting] [sLightmapPath] "
	                       "[nLightingLimit] [fLumelSize] [nOverSampling] [bExcludeNonSelected] [bShowLumel] "
	                       "[bOutputLightmapLog]",
	                       {&MAXNode_class, &String_class, &Boolean_class, &Boolean_class, &String_class,
	                        &Integer_class, &Float_class, &Integer_class, &Boolean_class, &Boolean_class,
	                        &Boolean_class});
	INode* node = args.node(0);
	vxassert(node);
	if (!node)
		return false_value;
	vxassert(node->GetName());
	const std::string path = args.toString(1);
	CExportOptions& o = theExportOptions;
	o.Shadow = args.toBool(2);
	o.ExportLighting = args.toBool(3);
	o.LightmapPath = args.toString(4);
	o.LightMethod = args.toInt(5);
	o.LumelSize = args.toFloat(6);
	o.OverSampling = args.toInt(7);
	o.ExcludeNonSelected = args.toBool(8);
	o.ShowLumel = args.toBool(9);
	o.OutputLightmapLog = args.toBool(10);
	// The exporter copies these values: the options file is not read.
	theCVyxExport.init(false, false, MAXScript_interface, false);
	return exportShape(*node, path, "VyxExportShapeEx", VX_SITE);
}

static Value* export_ig_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportInstanceGroup",
	                       "VyxExportInstanceGroup [Object array] [Filename]", {&Array_class, &String_class});
	const std::string path = args.toString(1);
	theCVyxExport.init(false, false, MAXScript_interface, true);
	// A bad element is caught here: a warning and false, no script error.
	return bool_result(guarded("VyxExportInstanceGroup", VX_SITE,
	                           [&]
	                           {
		                           const std::vector<INode*> nodes = nodesOf(args, 0);
		                           return someNode(nodes, path) && theCVyxExport.exportInstanceGroup(path, nodes);
	                           }));
}

static Value* export_skeleton_weight_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportSkeletonWeight",
	                       "VyxExportSkeletonWeight [Object array] [Filename]", {&Array_class, &String_class});
	const std::string path = args.toString(1);
	theCVyxExport.init(false, false, MAXScript_interface, true);
	return bool_result(guarded("VyxExportSkeletonWeight", VX_SITE,
	                           [&]
	                           {
		                           const std::vector<INode*> nodes = nodesOf(args, 0);
		                           return someNode(nodes, path) && theCVyxExport.exportSWT(path.c_str(), nodes);
	                           }));
}

static Value* view_shape_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxViewShape", nullptr, {});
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

// The last-write time of an existing file, opened for reading; why it cannot be had, empty when
// it can. A pipe with no writer does not hold the open.
static std::string modificationTime(const char* path, timespec& time)
{
	const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return std::strerror(errno);
	struct stat st;
	std::string why;
	if (::fstat(fd, &st) != 0)
		why = std::strerror(errno);
	// A folder is no file here.
	else if (S_ISDIR(st.st_mode))
		why = "it is a folder";
	::close(fd);
	if (why.empty())
		time = st.st_mtim;
	return why;
}

static Value* test_file_date_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxTestFileDate", "VyxTestFileDate [DestFilename] [SrcFilename]",
	                       {&String_class, &String_class});
	const std::string destination = args.toString(0), source = args.toString(1);
	theCVyxExport.init(false, false, MAXScript_interface, true);
	// A folder is no missing destination: its date is refused below.
	struct stat st;
	const bool folder = ::stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
	if (!folder && !fileExist(destination.c_str()))
		return true_value;
	timespec dst{}, src{};
	// No answer: undefined, and why on the log, which a batch host tells as the call's failure.
	for (const auto& [path, time] : {std::pair{&destination, &dst}, std::pair{&source, &src}})
		if (const std::string why = modificationTime(path->c_str(), *time); !why.empty())
		{
			vxwarning("ERROR (VyxTestFileDate) cannot read the date of '%s': %s", path->c_str(), why.c_str());
			return undefined;
		}
	const bool newer = dst.tv_sec > src.tv_sec || (dst.tv_sec == src.tv_sec && dst.tv_nsec > src.tv_nsec);
	return bool_result(!newer);
}

// The node exports whose third argument chooses message boxes for the exporter's errors.
using TNodeExport = bool (CVyxExport::*)(const char*, INode&, TimeValue);
static Value* exportNodeWithDialogChoice(Value** arg_list, int count, const char* name, const char* usage,
                                         TNodeExport run, const CSite& site)
{
	const CScriptArgs args(arg_list, count, name, usage, {&MAXNode_class, &String_class, &Boolean_class});
	INode* node = args.node(0);
	vxassert(node);
	if (!node)
		return false_value;
	const std::string path = args.toString(1);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, args.toBool(2), ip, true);
	return bool_result(guarded(name, site, [&] { return (theCVyxExport.*run)(path.c_str(), *node, ip->GetTime()); }));
}

static Value* export_vegetable_cf(Value** arg_list, int count)
{
	return exportNodeWithDialogChoice(arg_list, count, "VyxExportVegetable",
	                                  "VyxExportVegetable [node] [filename] [dialog error]",
	                                  &CVyxExport::exportVegetable, VX_SITE);
}

static Value* reload_texture_cf(Value** arg_list, int count)
{
	// Any value: one without a texture map throws its conversion error.
	const CScriptArgs args(arg_list, count, "VyxReloadTexture", nullptr, {nullptr});
	Texmap* map = args[0]->to_texmap();
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	if (!map)
		return false_value;
	if (map->ClassID() != Class_ID_BITMAP)
	{
		// The class as a script names it.
		MSTR kind;
		map->GetClassName(kind);
		std::replace(kind.begin(), kind.end(), ' ', '_');
		const std::string name = map->GetName().empty() ? std::string() : " " + map->GetName();
		vxwarning("the %s map%s is no Bitmaptexture: it has no file to read again", kind.c_str(), name.c_str());
		return false_value;
	}
	BitmapTex* bitmap = static_cast<BitmapTex*>(map);
	bitmap->ReloadBitmapAndUpdate();
	ip->BroadcastNotification(NOTIFY_BITMAP_CHANGED, const_cast<char*>(bitmap->GetMapName()));
	return true_value;
}

static Value* export_collision_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportCollision", "VyxExportCollision [node array] [output directory]",
	                       {&Array_class, &String_class});
	std::vector<INode*> nodes = nodesOf(args, 0);
	const std::string folder = args.toString(1);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	return bool_result(guarded("VyxExportCollision", VX_SITE,
	                           [&] { return theCVyxExport.exportCollision(folder, nodes, ip->GetTime()); }));
}

static Value* export_pacs_primitives_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxExportPACSPrimitives",
	                       "VyxExportPACSPrimitves [node array] [output filename]", {&Array_class, &String_class});
	std::vector<INode*> nodes = nodesOf(args, 0);
	const std::string path = args.toString(1);
	Interface* ip = MAXScript_interface;
	theCVyxExport.init(false, false, ip, true);
	return bool_result(guarded("VyxExportPACSPrimitives", VX_SITE,
	                           [&] { return theCVyxExport.exportPACSPrimitives(path, nodes, ip->GetTime()); }));
}

static Value* export_lod_character_cf(Value** arg_list, int count)
{
	return exportNodeWithDialogChoice(arg_list, count, "VyxExportLodCharacter",
	                                  "VyxExportLodCharacter [node] [filename] [dialog error]",
	                                  &CVyxExport::exportLodCharacter, VX_SITE);
}

static Value* node_properties_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxNodeProperties", "VyxNodeProperties [node_array] [dialog error]",
	                       {&Array_class, &Boolean_class});
	const std::vector<INode*> nodes = nodesOf(args, 0);
	theCVyxExport.init(false, args.toBool(1), MAXScript_interface, true);
	theCVyxExport.OnNodeProperties(nodes);
	return true_value;
}

static Value* mirror_physique_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxMirrorPhysique", "VyxMirrorPhysique [node] [vert_list_in] [threshold]",
	                       {&MAXNode_class, &Array_class, &Float_class});
	Array& list = *args.array(1);
	std::vector<uint32> vertices;
	for (int i = 1; i <= list.size(); ++i)
	{
		args.check(list.get(i), &Integer_class);
		const int index = list.get(i)->to_int();
		if (index < 1)
		{
			// Script indices start at 1.
			vxwarning("ERROR (VyxMirrorPhysique) vertex index %d is below 1", index);
			return false_value;
		}
		vertices.push_back(uint32(index - 1));
	}
	INode* node = args.node(0);
	vxassert(node);
	if (!node)
		return false_value;
	Interface* ip = MAXScript_interface;
	if (!theCVyxExport._ExportVyx)
		theCVyxExport.init(false, false, ip, false);
	return bool_result(
	    theCVyxExport._ExportVyx->mirrorPhysiqueSelection(*node, ip->GetTime(), vertices, args.toFloat(2)));
}

static Value* get_file_modification_date_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxGetFileModificationDate",
	                       "date VyxGetFileModificationDate [filename] - If an error occured, returns undefined.",
	                       {&String_class});
	timespec time{};
	if (!modificationTime(args.toString(0).c_str(), time).empty())
		return undefined;
	// 100-nanosecond units since 1601, the high half first.
	const uint64 fileTime =
	    CTime::fileTimeOfEpoch() + uint64(sint64(time.tv_sec) * 10000000 + sint64(time.tv_nsec / 100));
	char text[17];
	formatC(text, sizeof(text), "%08x%08x", unsigned(fileTime >> 32), unsigned(fileTime & 0xffffffffu));
	return new String(text);
}

// Exactly sixteen hexadecimal digits, the high half first, as VyxGetFileModificationDate gives.
static bool readFileTime(const std::string& text, uint64& value)
{
	value = 0;
	if (text.size() != 16)
		return false;
	for (const char c : text)
	{
		const int d = c >= '0' && c <= '9'   ? c - '0'
		              : c >= 'a' && c <= 'f' ? c - 'a' + 10
		              : c >= 'A' && c <= 'F' ? c - 'A' + 10
		                                     : -1;
		if (d < 0)
			return false;
		value = value * 16 + uint64(d);
	}
	return true;
}

// Within the two seconds of the coarsest file system's clock, as FAT keeps dates.
static bool nearTime(const timespec& a, const timespec& b)
{
	const long double apart = (long double)(a.tv_sec - b.tv_sec) + (long double)(a.tv_nsec - b.tv_nsec) / 1e9L;
	return apart > -2 && apart < 2;
}

static Value* set_file_modification_date_cf(Value** arg_list, int count)
{
	const CScriptArgs args(arg_list, count, "VyxSetFileModificationDate",
	                       "bool VyxSetFileModificationDate [filename] [date] - If an error occured, returns false.",
	                       {&String_class, &String_class});
	const std::string path = args.toString(0);
	// A pipe with no reader is refused, not waited on.
	const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return refused("cannot open '" + path + "' for writing: " + std::strerror(errno));
	const std::string dateText = args.toString(1);
	uint64 fileTime = 0;
	bool ok = readFileTime(dateText, fileTime);
	if (!ok)
		vxwarning("the date '%s' is no date: hexadecimal digits expected (16, as VyxGetFileModificationDate gives)",
		          dateText.c_str());
	else if (fileTime > uint64(std::numeric_limits<sint64>::max()))
	{
		ok = false;
		vxwarning("the date '%s' is no date: past the last file time, 7fffffffffffffff", dateText.c_str());
	}
	else
	{
		const sint64 units = sint64(fileTime) - sint64(CTime::fileTimeOfEpoch());
		sint64 seconds = units / 10000000, rest = units % 10000000;
		if (rest < 0)
		{
			--seconds;
			rest += 10000000;
		}
		// Only the modification time changes; one the file system cannot hold (it keeps the
		// nearest it can) is put back as it was.
		const timespec asked{time_t(seconds), long(rest * 100)};
		const timespec times[2] = {{0, UTIME_OMIT}, asked};
		struct stat before, after;
		ok = ::fstat(fd, &before) == 0 && ::futimens(fd, times) == 0;
		if (!ok)
			vxwarning("cannot set the date of '%s': %s", path.c_str(), std::strerror(errno));
		else if (::fstat(fd, &after) == 0 && !nearTime(after.st_mtim, asked))
		{
			ok = false;
			const timespec kept[2] = {{0, UTIME_OMIT}, before.st_mtim};
			::futimens(fd, kept);
			vxwarning("cannot set the date of '%s' to %s: its file system holds no such date", path.c_str(),
			          dateText.c_str());
		}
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
// Its false says the destination is newer: a test's answer, not a failed call.
static Primitive test_file_date_pf("VyxTestFileDate", test_file_date_cf, PrimitiveAnswers);
def_visible_primitive(export_vegetable, "VyxExportVegetable");
def_visible_primitive(reload_texture, "VyxReloadTexture");
def_visible_primitive(export_collision, "VyxExportCollision");
def_visible_primitive(export_pacs_primitives, "VyxExportPACSPrimitives");
def_visible_primitive(export_lod_character, "VyxExportLodCharacter");
def_visible_primitive(node_properties, "VyxNodeProperties");
def_visible_primitive(mirror_physique, "VyxMirrorPhysique");
def_visible_primitive(get_file_modification_date, "VyxGetFileModificationDate");
// It sets a file's date: no file is written.
static Primitive set_file_modification_date_pf("VyxSetFileModificationDate", set_file_modification_date_cf,
                                               PrimitiveWritesNoFile);
def_visible_primitive(force_quit_on_msg_displayer, "VyxForceQuitOnMsgDisplayer");
def_visible_primitive(force_quit_right_now, "VyxForceQuitRightNow");

} // namespace
