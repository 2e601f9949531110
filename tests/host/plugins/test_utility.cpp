// A utility plug-in for the host tests: its class, and script primitives.
#include <unistd.h>

#include "host/sdk.h"

namespace
{
// Counts the process attaches seen by this copy of the library, for a test to read through
// testAttachCount.
int Attached = 0;
int BeginCount = 0, EndCount = 0;

class CTestUtility final : public UtilityObj
{
public:
	void BeginEditParams(Interface* ip, IUtil*) override
	{
		++BeginCount;
		Ip = ip;
	}
	void EndEditParams(Interface*, IUtil*) override { ++EndCount; }
	// Utility is a static object, so there is nothing on the heap to free here.
	void DeleteThis() override {}
	Interface* Ip = nullptr;
} Utility;

class CTestDesc final : public ClassDesc2
{
public:
	int IsPublic() override { return 1; }
	// Hands out the one static object on each call, so Ip and the begin and end counts carry over
	// from one use to the next.
	void* Create(BOOL) override { return &Utility; }
	const char* ClassName() override { return "Test Utility"; }
	SClass_ID SuperClassID() override { return UTILITY_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
	const char* Category() override { return "Vyx Tools"; }
	const char* InternalName() override { return "TestUtility"; }
} Desc;

Value* testAdd_cf(Value** args, int count)
{
	check_arg_count(testAdd, 2, count);
	return Integer::intern(args[0]->to_int() + args[1]->to_int());
}

Value* testNodeName_cf(Value** args, int count)
{
	check_arg_count(testNodeName, 1, count);
	// The check comes before to_node, so that an argument of another type is reported with this
	// usage text.
	type_check(args[0], MAXNode, "testNodeName <node>");
	return new String(args[0]->to_node()->GetName());
}

Value* testArrayLen_cf(Value** args, int count)
{
	check_arg_count(testArrayLen, 1, count);
	type_check(args[0], Array, "testArrayLen <array>");
	return Integer::intern(static_cast<Array*>(args[0])->size());
}

Value* testSay_cf(Value** args, int count)
{
	check_arg_count(testSay, 1, count);
	// Prints to the calling script thread's own output stream, not to the process's stdout.
	mxs_thread_local(current_stdout)->printf("%s\n", args[0]->to_string());
	return true_value;
}

// Moves the working folder, as a plug-in that sets its export folder does.
Value* testEnterFolder_cf(Value** args, int count)
{
	check_arg_count(testEnterFolder, 1, count);
	// The working folder belongs to the whole process: relative paths used by the host afterwards
	// resolve against the new folder as well. A folder that can't be entered gives false, not a
	// script error.
	return chdir(args[0]->to_string()) == 0 ? true_value : false_value;
}

Value* testPlugCfgDir_cf(Value**, int count)
{
	check_arg_count(testPlugCfgDir, 0, count);
	return new String(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR));
}

// The macro joins the bare name to its function, so testAdd here must match testAdd_cf above.
def_visible_primitive(testAdd, "testAdd");
def_visible_primitive(testNodeName, "testNodeName");
def_visible_primitive(testArrayLen, "testArrayLen");
def_visible_primitive(testSay, "testSay");
def_visible_primitive(testEnterFolder, "testEnterFolder");
def_visible_primitive(testPlugCfgDir, "testPlugCfgDir");
} // namespace

extern "C"
{
	VXHOST_API int DllMain(HINSTANCE, ULONG reason, void*)
	{
		if (reason == DLL_PROCESS_ATTACH)
			++Attached;
		return 1;
	}
	VXHOST_API const char* LibDescription()
	{
		return "Test utility";
	}
	VXHOST_API int LibNumberClasses()
	{
		return 1;
	}
	VXHOST_API ClassDesc* LibClassDesc(int i)
	{
		// Only index 0 exists, in step with the count of 1 from LibNumberClasses.
		return i == 0 ? &Desc : nullptr;
	}
	VXHOST_API ULONG LibVersion()
	{
#ifdef TEST_BAD_VERSION
		// A build with TEST_BAD_VERSION reports this number in place of VERSION_3DSMAX, so one
		// source gives a library with a matching version and one without.
		return 0x12345678;
#else
		return VERSION_3DSMAX;
#endif
	}
	VXHOST_API int LibInit()
	{
		return 1;
	}
	VXHOST_API int testAttachCount()
	{
		return Attached;
	}
	VXHOST_API int testBeginCount()
	{
		return BeginCount;
	}
	VXHOST_API int testEndCount()
	{
		return EndCount;
	}
}
