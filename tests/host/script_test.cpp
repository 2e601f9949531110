#include <gtest/gtest.h>

#include "comma_locale.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

#include "host/sdk.h"
#include "test_support.h"

namespace
{
class HostScript : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string error;
		Lib = CPluginLibrary::Load(VYX_TEST_UTILITY, &error);
		ASSERT_TRUE(Lib) << error;
		Ip = GetCOREInterface();
		Ip->ResetScene();
		theListener().Clear();
	}
	void TearDown() override
	{
		collectValues(); // before the plug-in that made some of them goes
		Lib.reset();
	}
	std::unique_ptr<CPluginLibrary> Lib;
	Interface* Ip = nullptr;
};
} // namespace

TEST_F(HostScript, ValuesAndConversions)
{
	Value* i = Integer::intern(3);
	EXPECT_EQ(i->to_int(), 3);
	EXPECT_EQ(i->to_float(), 3.f);
	EXPECT_THROW(i->to_string(), ConversionError);
	EXPECT_THROW(undefined->to_node(), ConversionError);
	EXPECT_TRUE(true_value->to_bool());
	auto* a = new Array;
	a->append(i);
	a->append(new String("x"));
	EXPECT_EQ(a->get(1), i); // 1-based
	EXPECT_EQ(a->get(0), nullptr);
	EXPECT_EQ(a->print(), "#(3, \"x\")");
	EXPECT_TRUE(is_array(a));
	EXPECT_FALSE(is_node(a));
	EXPECT_GT(liveValues(), 0u);
	collectValues();
	EXPECT_EQ(liveValues(), 0u);
	EXPECT_TRUE(true_value->to_bool()); // constants survive a collection
}

TEST_F(HostScript, PluginPrimitivesRegisterAtLoadAndLeaveAtUnload)
{
	auto names = Primitive::Names();
	EXPECT_EQ(names, (std::vector<std::string>{"testAdd", "testNodeName", "testArrayLen", "testSay", "testEnterFolder",
	                                           "testPlugCfgDir"}));
	EXPECT_EQ(ExecuteScript("testAdd 2 40")->to_int(), 42);
	Lib.reset();
	EXPECT_TRUE(Primitive::Names().empty());
	EXPECT_THROW(ExecuteScript("testAdd 2 40"), RuntimeError);
}

TEST_F(HostScript, ErrorsAreExceptionsAPluginCatches)
{
	try
	{
		ExecuteScript("testAdd 1");
		FAIL();
	}
	catch (ArgCountError& e)
	{
		EXPECT_EQ(e.Expected, 2);
		EXPECT_EQ(e.Given, 1);
		EXPECT_STREQ(e.what(), "Argument count error: testAdd wanted 2, got 1");
	}
	try
	{
		ExecuteScript("testNodeName 3");
		FAIL();
	}
	catch (TypeError& e)
	{
		EXPECT_STREQ(e.what(), "Type error: testNodeName <node> got 3, expected node");
	}
	EXPECT_THROW(ExecuteScript("testAdd \"a\" 1"), ConversionError);
	bool caught = false;
	try
	{
		ExecuteScript("testNodeName #(1)");
	}
	catch (...)
	{
		caught = true;
	}
	EXPECT_TRUE(caught);
}

TEST_F(HostScript, EvaluatorForms)
{
	INode* box = Ip->CreateObjectNode(new GenericGeomObject(Class_ID(0x10, 0), GEOMOBJECT_CLASS_ID));
	box->SetName("Box01");
	INode* spaced = Ip->CreateObjectNode(CreateNewTriObject());
	spaced->SetName("My Box");
	// "height" under "box" on the node's object.
	auto* sub = new Animatable;
	sub->AddParamBlock(0, "box")->AddParam(1, "height", TYPE_FLOAT);
	sub->GetParamBlock(0)->SetValue(1, 0, 12.5f);
	box->GetObjectRef()->AddSubAnim("box", sub);

	EXPECT_EQ(ExecuteScript("testNodeName $Box01")->print(), "\"Box01\"");
	EXPECT_EQ(ExecuteScript("testNodeName $'My Box'")->print(), "\"My Box\"");
	EXPECT_EQ(ExecuteScript("testArrayLen #(1, 2.5, \"a\", #name, true)")->to_int(), 5);
	EXPECT_EQ(ExecuteScript("$")->print(), "undefined"); // nothing selected
	Ip->SelectNode(box);
	EXPECT_EQ(ExecuteScript("testNodeName $")->print(), "\"Box01\"");
	EXPECT_FLOAT_EQ(ExecuteScript("$.box.height")->to_float(), 12.5f);
	EXPECT_THROW(ExecuteScript("$.box.width"), RuntimeError);

	ExecuteScript("print \"a \\\"quoted\\\" \\\\ text\"");
	ExecuteScript("testSay \"from the plug-in\"");
	EXPECT_EQ(theListener().Lines(), (std::vector<std::string>{"\"a \\\"quoted\\\" \\\\ text\"", "from the plug-in"}));

	for (const char* bad : {"for i in 1 to 3 do print i", "print \"open", "testAdd 1 +", "$.", "#( 1 2 )"})
		EXPECT_THROW(ExecuteScript(bad), CompileError) << bad;
	delete sub;
}

// A name's control bytes print as \xNN, so that it stays on one line, and that literal names the
// node again; a byte so written is itself, never a wildcard.
TEST_F(HostScript, NamesWithControlBytesPrintOnOneLineAndReadBack)
{
	const struct
	{
		const char *Name, *Printed;
	} cases[] = {
	    {"a\tb\nc", "$'a\\x09b\\x0ac'"},   {"del\x7f\x1b", "$'del\\x7f\\x1b'"}, {"It's a \\ *", "$'It\\'s a \\\\ \\*'"},
	    {"caf\xc3\xa9", "$'caf\xc3\xa9'"}, {"a\\x41", "$'a\\\\x41'"},
	};
	for (const auto& c : cases)
	{
		INode* n = Ip->CreateObjectNode(CreateNewTriObject());
		n->SetName(c.Name);
		Value* v = ExecuteScript(c.Printed);
		ASSERT_EQ(v->to_node(), n) << c.Printed;
		EXPECT_EQ(v->print(), c.Printed);
		EXPECT_EQ(ExecuteScript("print objects")->print().find('\n'), std::string::npos);
	}
	EXPECT_EQ(ExecuteScript("$'It\\x27s a \\x5c \\x2a'")->to_node(), Ip->GetINodeByName("It's a \\ *"));
	EXPECT_EQ(ExecuteScript("$'a\\x2a'"), undefined);
	EXPECT_EQ(ExecuteScript("$'a\\x4'"), undefined); // not two digits: a backslash, as before
	EXPECT_THROW(ExecuteScript("$'a\\x00'"), CompileError);
}

namespace
{
// The memory the objects a script makes may reach, for a test; the one before given back after it.
struct CObjectMemoryLimit
{
	explicit CObjectMemoryLimit(size_t bytes) : Before(setObjectMemory(bytes)) {}
	~CObjectMemoryLimit() { setObjectMemory(Before); }
	CObjectMemoryLimit(const CObjectMemoryLimit&) = delete;
	CObjectMemoryLimit& operator=(const CObjectMemoryLimit&) = delete;
	size_t Before;
};
} // namespace

TEST_F(HostScript, MergeGoesToTheSceneReader)
{
	EXPECT_THROW(ExecuteScript("mergeMAXFile \"x.vxs\" #noRedraw #mergeDups"), RuntimeError);
	static std::string merged;
	SetMergeSceneHandler(
	    [](const std::string& path, std::string*)
	    {
		    merged = path;
		    return true;
	    });
	EXPECT_TRUE(ExecuteScript("mergeMAXFile \"C:\\\\scenes\\\\x.vxs\" #noRedraw #mergeDups")->to_bool());
	EXPECT_EQ(merged, "C:\\scenes\\x.vxs");
	// A merge makes nodes: past the host's memory it is refused before the file is read.
	merged.clear();
	{
		const CObjectMemoryLimit limit(1);
		try
		{
			ExecuteScript("mergeMAXFile \"y.vxs\"");
			ADD_FAILURE() << "a merge past the host's memory";
		}
		catch (const RuntimeError& e)
		{
			EXPECT_EQ(std::string(e.what()).rfind("mergeMAXFile: -- Too much memory: the host holds ", 0), 0)
			    << e.what();
		}
	}
	EXPECT_EQ(merged, "");
	SetMergeSceneHandler(nullptr);
}

TEST(HostLoader, UtilityPluginProtocol)
{
	std::string error;
	auto lib = CPluginLibrary::Load(VYX_TEST_UTILITY, &error);
	ASSERT_TRUE(lib) << error;
	EXPECT_EQ(lib->Description(), "Test utility");
	ASSERT_EQ(lib->NumClasses(), 1);
	auto attached = reinterpret_cast<int (*)()>(lib->Symbol("testAttachCount"));
	EXPECT_EQ(attached(), 1);
	ClassDesc* cd = ClassDirectory::Get().FindClass(UTILITY_CLASS_ID, Class_ID(0x1234, 0x5678));
	ASSERT_EQ(cd, lib->Class(0));
	EXPECT_STREQ(cd->Category(), "Vyx Tools");
	auto* util = static_cast<UtilityObj*>(CreateInstance(UTILITY_CLASS_ID, Class_ID(0x1234, 0x5678)));
	ASSERT_NE(util, nullptr);
	IUtil iu;
	util->BeginEditParams(GetCOREInterface(), &iu);
	util->EndEditParams(GetCOREInterface(), &iu);
	EXPECT_EQ(reinterpret_cast<int (*)()>(lib->Symbol("testBeginCount"))(), 1);
	EXPECT_EQ(reinterpret_cast<int (*)()>(lib->Symbol("testEndCount"))(), 1);
	lib.reset();
	EXPECT_EQ(ClassDirectory::Get().FindClass(UTILITY_CLASS_ID, Class_ID(0x1234, 0x5678)), nullptr);
}

// A plug-in named from the current folder stays the same file once a script moves to another
// folder: what it reads beside its library is still found there.
TEST(HostLoader, ALibraryNamedFromTheCurrentFolderKnowsItsFileAfterTheFolderChanges)
{
	namespace fs = std::filesystem;
	const fs::path file = fs::canonical(VYX_TEST_UTILITY);
	const fs::path before = fs::current_path();
	fs::current_path(file.parent_path().parent_path());
	std::string error;
	auto lib = CPluginLibrary::Load((fs::path(file.parent_path().filename()) / file.filename()).string(), &error);
	fs::current_path(fs::temp_directory_path());
	char path[4096] = {};
	const DWORD n = lib ? GetModuleFileNameA(lib->Module(), path, sizeof(path)) : 0;
	const std::string kept = lib ? lib->Path() : std::string();
	lib.reset();
	fs::current_path(before);
	ASSERT_GT(n, 0u) << error;
	EXPECT_EQ(fs::path(path), file);
	EXPECT_EQ(fs::path(kept), file);
}

TEST(HostLoader, RefusesBadVersionMissingEntriesAndMissingFiles)
{
	std::string error;
	EXPECT_FALSE(CPluginLibrary::Load(VYX_TEST_BAD_VERSION, &error));
	EXPECT_NE(error.find("wrong plug-in version 0x12345678"), std::string::npos) << error;
	EXPECT_FALSE(CPluginLibrary::Load(VYX_TEST_MISSING_ENTRY, &error));
	EXPECT_NE(error.find("missing plug-in entry point"), std::string::npos) << error;
	EXPECT_FALSE(CPluginLibrary::Load("/nowhere/plugin.so", &error));
	EXPECT_TRUE(Primitive::Names().empty()); // the refused library left nothing behind
}

// Libraries the tests keep loaded for the process, as the host does.
CPluginLibrary* KeptLibraries[2];

TEST(HostShared, TwoPluginsShareOneContext)
{
	std::string error;
	auto a = CPluginLibrary::Load(VYX_TEST_SHARER_A, &error);
	ASSERT_TRUE(a) << error;
	auto b = CPluginLibrary::Load(VYX_TEST_SHARER_B, &error);
	ASSERT_TRUE(b) << error;
	using SetFn = void (*)(const char*, void*);
	using GetFn = void* (*)(const char*);
	using CtxFn = void* (*)();
	int token = 0;
	reinterpret_cast<SetFn>(a->Symbol("sharerSet"))("TestSingleton", &token);
	EXPECT_EQ(reinterpret_cast<GetFn>(b->Symbol("sharerGet"))("TestSingleton"), &token);
	// Each library keeps its own library context over the one application context.
	EXPECT_NE(reinterpret_cast<CtxFn>(a->Symbol("sharerOwnContext"))(),
	          reinterpret_cast<CtxFn>(b->Symbol("sharerOwnContext"))());
	// Engine plug-ins stay loaded for the process: the shared singletons they made live on.
	KeptLibraries[0] = a.release();
	KeptLibraries[1] = b.release();
}

TEST_F(HostScript, ValueClassesAreObjects)
{
	Value* v = ExecuteScript("#(1, 2.5)");
	EXPECT_TRUE(v->is_kind_of(&Array_class));
	EXPECT_EQ(v->tag(), &Array_class);
	EXPECT_FALSE(v->is_kind_of(&String_class));
	EXPECT_STREQ(TypeError("f <s>", v, &String_class).what(), "Type error: f <s> got #(1, 2.5), expected String");
	EXPECT_EQ(MAXScript_interface, GetCOREInterface());
}

// A comma-decimal locale changes neither the parse nor the print of a real.
TEST_F(HostScript, NumbersIgnoreTheLocale)
{
	std::string fp, ap;
	{
		VX_WITH_COMMA_LOCALE(comma);
		Value* f = ExecuteScript("2.5");
		Value* arr = ExecuteScript("#(0.1, 2.5)");
		fp = f->print();
		ap = arr->print();
	}
	EXPECT_EQ(fp, "2.5");
	EXPECT_EQ(ap, "#(0.1, 2.5)");
}

TEST_F(HostScript, WatcherSeesEachCallWithItsLineTextAndWhatWasUndefined)
{
	Ip->CreateObjectNode(nullptr)->SetName("Box01");
	struct CWatcher : ScriptWatcher
	{
		std::vector<std::string> Seen;
		void OnCall(const ScriptCall& c) override { Seen.push_back("call " + std::to_string(c.Line) + " " + c.Text); }
		void OnResult(const ScriptCall& c, Value* r) override
		{
			std::string u;
			for (const std::string& s : c.Undefined)
				u += " [" + s + "]";
			Seen.push_back("result " + std::to_string(c.Line) + " " + c.Text + (c.IsPrimitive ? " = " : " (own) = ") +
			               r->print() + " args " + std::to_string(c.Args.size()) + u);
		}
		void OnError(const ScriptCall& c, const std::exception& e) override
		{
			std::string u;
			for (const std::string& s : c.Undefined)
				u += " [" + s + "]";
			Seen.push_back("error " + std::to_string(c.Line) + " " + c.Text + u + ": " + e.what());
		}
	} w;
	// Nested calls each seen, the inner (an argument) first; a missing node named; the run goes on after it.
	ExecuteScript("-- first\nprint (testAdd 2 3)\ntestArrayLen #($Box01, $Nope, $'It\\'s')\n", &w);
	EXPECT_EQ(
	    w.Seen,
	    (std::vector<std::string>{
	        "call 2 testAdd 2 3",
	        "result 2 testAdd 2 3 = 5 args 2",
	        "call 2 print (testAdd 2 3)",
	        "result 2 print (testAdd 2 3) (own) = 5 args 1",
	        "call 3 testArrayLen #($Box01, $Nope, $'It\\'s')",
	        "result 3 testArrayLen #($Box01, $Nope, $'It\\'s') = 3 args 1 [no node named Nope] [no node named It's]",
	    }));

	// An error is told once, from the innermost call, before it leaves the run.
	for (auto [script, told] :
	     {std::pair{"testSay \"a\"\n\ntestSay (testNodeName $Box2)",
	                "error 3 testNodeName $Box2 [no node named Box2]: Type error: testNodeName <node> got "
	                "undefined, expected node"},
	      {"testSay \"a\"; $Box01.nothing", "error 1 $Box01.nothing: Unknown property: \"nothing\" in $Box01"},
	      {"\ntestAdd 1", "error 2 testAdd 1: Argument count error: testAdd wanted 2, got 1"},
	      {"nothing 1", "error 1 nothing 1: unknown function nothing"}})
	{
		w.Seen.clear();
		EXPECT_ANY_THROW(ExecuteScript(script, &w));
		std::vector<std::string> errors;
		for (const std::string& s : w.Seen)
			if (s.rfind("error", 0) == 0)
				errors.push_back(s);
		EXPECT_EQ(errors, std::vector<std::string>{told}) << script;
	}
	// Without a watcher nothing changes.
	EXPECT_EQ(ExecuteScript("testAdd 2 3")->to_int(), 5);
}

TEST_F(HostScript, LanguageForms)
{
	const struct
	{
		const char* Text;
		const char* Result;
	} cases[] = {
	    {"x = 3; y = x * 2 + 1; y", "7"},
	    {"a = 7 / 2; b = 7 / 2.0; c = 2 - -1; #(a, b, c, -a)", "#(3, 3.5, 3, -3)"},
	    {"X = 1; x = x + 1; x", "2"}, // names are not case-sensitive
	    {"if 2 > 1 then \"yes\" else \"no\"", "\"yes\""},
	    {"if 1 >= 2 then \"yes\"\nelse \"no\"", "\"no\""},
	    {"if 1 > 2 then 5", "undefined"},
	    {"s = 0; for i in #(1, 2, 3) do s = s + i; s", "6"},
	    {"s = 0\nfor i = 1 to 10 by 3 do\n(\n\ts = s + i\n\tif i == 4 then s = s * 10\n)\ns", "67"},
	    {"n = 0; for x in #() do n = n + 1; n", "0"},
	    {"a = #(1, 2); a[2] = 5; a[4] = 9; a", "#(1, 5, undefined, 9)"},
	    {"p = [1, 2, 3] + [1, 1, 1] * 2; #(p.y, p[3], p)", "#(4.0, 5.0, [3,4,5])"},
	    {"true or nothingHere 1", "true"}, // the right side of a decided "or" does not run
	    {"not (1 == 2) and (\"a\" != \"b\")", "true"},
	    {"\"road\" + \"s\"", "\"roads\""},
	    {"#(#a == #A, 2 == 2.0, 2 < 2.5)", "#(true, true, true)"},
	    // Not a number is neither below, above nor equal to any number, itself included.
	    {"n = 0.0 / 0; #(n < 1, n <= 1, n > 1, n >= 1, n == n, n != n, 1 <= n)",
	     "#(false, false, false, false, false, true, false)"},
	    // A statement that cannot end at a line's end goes on to the next line.
	    {"a = #(\n\t1,\n\t2, 3\n)\na", "#(1, 2, 3)"},
	    {"a = #(1, #(2,\r\n 3),\r\n\r\n 4)\na.count", "3"},
	    {"x =\n 3 +\n 4 *\n 2 -\n 1\nx", "10"},
	    {"p = [1,\n 2,\n 3]\np.z", "3.0"},
	    {"a = #(0); a[1] =\n 5; a", "#(5)"},
	    {"s = 0\nfor i in #(1,\n 2) do (\n\ts = s + (i *\n\t10)\n)\ns", "30"},
	    {"1 <\n 2 and\n 3 >\n 4 or\n true", "true"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ExecuteScript(c.Text)->print(), c.Result) << c.Text;

	// A branch not taken and a loop over nothing run none of their calls.
	ExecuteScript("if false then print 1 else print 2\nfor i in #() do print i\nformat \"%-%\\n\" 3 \"x\"\n"
	              "format \"100%% sure, % left, %%%\\n\" 3 4");
	EXPECT_EQ(theListener().Lines(), (std::vector<std::string>{"2", "3-x", "100% sure, 3 left, %4"}));
}

namespace
{
// The error a script stops with; empty when it runs through.
std::string errorOf(const std::string& text)
{
	try
	{
		ExecuteScript(text);
	}
	catch (const MAXScriptException& e)
	{
		return e.what();
	}
	return "";
}
} // namespace

TEST_F(HostScript, LanguageErrors)
{
	// A syntax error anywhere stops the script before its first statement.
	EXPECT_THROW(ExecuteScript("print 1\nprint (2"), CompileError);
	EXPECT_THROW(ExecuteScript("print 1\nif true print 2"), CompileError);
	EXPECT_THROW(ExecuteScript("print 1\nfor i in #(1) print i"), CompileError);
	EXPECT_TRUE(theListener().Lines().empty());
	const struct
	{
		const char* Text;
		const char* Message;
	} cases[] = {
	    {"for x in 3 do x", "is not a collection"},
	    {"1 / 0", "Divide by zero"},
	    {"2147483647 + 1", "Integer overflow"},
	    {"for i = 1 to 3 by 0 do i", "never ends"},
	    {"a = #(1); a[2]", "out of range"},
	    {"1 + \"a\"", "No \"+\" function"},
	    {"format \"% %\" 1", "more % than arguments"},
	    {"format \"%%%\"", "more % than arguments"},
	    {"print 1 foo:2", "print takes no keyword arguments (foo:)"},
	    {"sqrt 4 x:1", "sqrt takes no keyword arguments (x:)"},
	    {"convertTo $nothing PatchObject to:1", "convertTo takes no keyword arguments (to:)"},
	    {"Box lengthh:3", "unknown keyword lengthh"},
	    {"Plane lengthsegs:0", "expected 1 to 1000"},
	    {"Plane length:(1e30*1e30)", "length: inf, expected a finite size above 0"},
	    {"Plane lengthsegs:1e10", "lengthsegs: Unable to convert: 1e+10 to type: Integer"},
	    {"s = \"ab\"; for i = 1 to 30 do s = s + s", "String too long"},
	    {"p = Plane(); p.lengthsegs = -3e9", "lengthsegs: Unable to convert: -3e+09 to type: Integer"},
	    {"convertTo 1 PatchObject", "Type error"},
	    {"print 1e60", "number out of range: 1e60 (a number is at most 3.4028235e+38 in size)"},
	    {"print -1e-50", "number out of range: -1e-50 (a number other than 0 is at least 1.4e-45 in size)"},
	    {"print 99999999999", "integer out of range: 99999999999 (an integer is -2147483648 to 2147483647)"},
	    {"print 1.2.3", "bad number 1.2.3"},
	    {"format \"a % b\\n\\t\" 1 2", "1 argument(s) left over for \"a % b\\n\\t\""},
	    // A node's position that is not finite is refused, not kept as not a number.
	    {"b = Box(); b.pos = [1e38 * 10, 0, 0]", "pos: position [inf,0,0] is not finite"},
	    {"Box pos:[0, 0.0 / 0, 0]", "pos: position [0,nan,0] is not finite"},
	    // A function's name as an argument is no call: the message says how to write one.
	    {"print sqrt -1", "-- sqrt is a function: a call as an argument goes in parentheses, (sqrt ...)"},
	    {"format \"%\" patch.getNumVerts $a", "-- patch.getNumVerts is a function: a call as an argument"},
	    // An index that is no integer is refused as such, not as out of range.
	    {"q = QuadPatch(); patch.getVert q 1.5", "Type error: patch.getVert got 1.5, expected Integer"},
	    {"q = QuadPatch(); patch.getPatchVert q 1 2.5", "Type error: patch.getPatchVert got 2.5, expected Integer"},
	};
	for (const auto& c : cases)
	{
		const std::string e = errorOf(c.Text);
		EXPECT_NE(e.find(c.Message), std::string::npos) << c.Text << ": " << e;
	}
	EXPECT_THROW(ExecuteScript("if 1 then 2"), TypeError);

	// Nesting deep enough to use up the stack is a syntax error; a depth a script writes is read.
	const auto nested = [](const char* open, const char* inner, const char* close, int depth)
	{
		std::string s;
		for (int i = 0; i < depth; ++i)
			s += open;
		s += inner;
		for (int i = 0; i < depth; ++i)
			s += close;
		return s;
	};
	EXPECT_EQ(ExecuteScript(nested("(", "1", ")", 100))->to_int(), 1);
	EXPECT_EQ(ExecuteScript(nested("#(", "1", ")", 100))->print(), nested("#(", "1", ")", 100));
	EXPECT_EQ(ExecuteScript("a = #(1); " + nested("a[", "1", "]", 100))->to_int(), 1);
	for (const std::string& deep :
	     {nested("(", "1", ")", 100000), nested("#(", "1", ")", 100000), nested("not ", "true", "", 100000),
	      nested("- ", "1", "", 100000), nested("if true then ", "1", "", 100000),
	      nested("for i in #(1) do ", "i", "", 100000), nested("for i in (", "#(1)", ") do i", 100000),
	      "print " + nested("(testAdd 1 ", "1", ")", 100000), "print " + nested("[", "1", ", 0, 0]", 1000),
	      "print " + nested("[", "1", ", 0, 0]", 100000), "a = #(1); " + nested("a[", "1", "]", 1000),
	      "a = #(1); " + nested("a[", "1", "]", 100000), "x = " + nested("a.b[", "1", "]", 100000),
	      nested("f x:(", "1", ")", 100000)})
		try
		{
			ExecuteScript(deep);
			ADD_FAILURE() << deep.substr(0, 20);
		}
		catch (const CompileError& e)
		{
			EXPECT_EQ(std::string(e.what()), "Syntax error: at line 1, nested more than 256 deep")
			    << deep.substr(0, 20);
		}
}

// A call of the wrong kind stops the script with an error that names it as the script wrote it.
TEST_F(HostScript, WrongCallsAreToldAsTheScriptWroteThem)
{
	const struct
	{
		const char* Text;
		const char* Message;
	} cases[] = {
	    // A utility's object is the plug-in's own and no animatable: a script makes none.
	    {"Test_Utility()", "Test_Utility: the class makes no object"},
	    {"x = Test_Utility name:\"u\"", "Test_Utility: the class makes no object"},
	    // A function the patch interface lacks is unknown as any other, not a syntax error.
	    {"patch.getNumVertz $a", "unknown function patch.getNumVertz"},
	    {"clearSelection 1", "Argument count error: clearSelection wanted 0, got 1"},
	    {"select()", "Argument count error: select wanted 1, got 0"},
	    {"b = Box(); b.material = 1", "Type error: material got 1, expected material"},
	    {"b = Box(); b.material = Bitmaptexture()", "Type error: material got :textureMap, expected material"},
	    {"b = Box(); b.material = b.baseObject", "Type error: material got Box, expected material"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(errorOf(c.Text), c.Message) << c.Text;
}

namespace
{
// A modifier class as a plug-in registers it, with one parameter.
class BendDesc : public ClassDesc
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL) override
	{
		auto* m = new Modifier(Class_ID(0x77, 0x78), "Bend");
		m->AddParamBlock(0, "bend")->AddParam(1, "angle", TYPE_FLOAT);
		return m;
	}
	const char* ClassName() override { return "Test Bend"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x77, 0x78); }
	const char* Category() override { return "Tests"; }
};
} // namespace

TEST_F(HostScript, ScenesMadeAndWalkedByScript)
{
	BendDesc bend;
	ClassDirectory::Get().AddClass(&bend, "bend.so");
	ExecuteScript(R"(
b = Box length:10 width:20 height:5
b.name = "Crate"
b.pos = [1, 2, 3]
p = Plane lengthsegs:2 widthsegs:3 name:"Ground"
q = QuadPatch length:40 width:80 lengthsegs:2 widthsegs:4 pos:[0, 0, 1]
m = Test_Bend()
m.angle = 30
addModifier q m
select $Cr*
for n in objects do format "% %\n" n.name n.pos
for n in selection do print n.name
for n in $*o* do print n
print q.modifiers[#Test_Bend].angle
print (convertTo q PatchObject)
print q.modifiers.count
)");
	EXPECT_EQ(theListener().Lines(), (std::vector<std::string>{"Crate [1,2,3]", "Ground [0,0,0]", "QuadPatch [0,0,1]",
	                                                           "\"Crate\"", "$Ground", "30.0", "$QuadPatch", "0"}));
	INode* crate = Ip->GetINodeByName("Crate");
	ASSERT_TRUE(crate);
	EXPECT_EQ(static_cast<TriObject*>(crate->GetObjectRef())->mesh.getNumFaces(), 12);
	EXPECT_EQ(static_cast<TriObject*>(Ip->GetINodeByName("Ground")->GetObjectRef())->mesh.getNumFaces(), 12);
	Object* patch = Ip->GetINodeByName("QuadPatch")->GetObjectRef();
	ASSERT_EQ(patch->ClassID(), patchObjectClassID);
	const PatchMesh& mesh = static_cast<PatchObject*>(patch)->patch;
	EXPECT_EQ(mesh.numPatches, 8);
	EXPECT_EQ(mesh.numVerts, 15);
	EXPECT_EQ(mesh.verts[14].p, Point3(40, 20, 0));

	// A modifier goes on one stack; one made and never placed goes with the script.
	EXPECT_THROW(ExecuteScript("m = Test_Bend(); addModifier $Crate m; addModifier $Ground m"), RuntimeError);
	EXPECT_NO_THROW(ExecuteScript("m = Test_Bend()"));
	EXPECT_THROW(ExecuteScript("addModifier $Crate (Test_Bend angle:\"x\")"), ConversionError);
	EXPECT_THROW(ExecuteScript("Test_Bend twist:3"), RuntimeError);
	try
	{
		ExecuteScript("Test_Bend 3");
		ADD_FAILURE() << "a plug-in class made with an argument";
	}
	catch (const ArgCountError& e)
	{
		EXPECT_STREQ(e.what(), "Argument count error: Test_Bend wanted 0, got 1");
	}
	Ip->ResetScene();
	ClassDirectory::Get().RemoveLibrary("bend.so");
}

// An unnamed node takes its class's name, then the first number free after it, two digits at
// least; a name of other digits ("Box007", "Box5") takes no number.
TEST_F(HostScript, UnnamedNodesTakeTheFirstFreeNumber)
{
	ExecuteScript(R"(
for n in #("Box01", "Box03", "Box007", "Box5") do Box name:n
for i = 1 to 110 do Box()
)");
	std::vector<std::string> made;
	for (int i = 4; i < Ip->GetRootNode()->NumberOfChildren(); ++i)
		made.push_back(Ip->GetRootNode()->GetChildNode(i)->GetName());
	ASSERT_EQ(made.size(), 110u);
	std::vector<std::string> expected = {"Box", "Box02"};
	for (int i = 4; i <= 111; ++i)
		expected.push_back("Box" + std::string(i < 10 ? "0" : "") + std::to_string(i));
	EXPECT_EQ(made, expected);
	// A number freed by a rename is taken again.
	ExecuteScript(
	    "$Box50.name = \"Gone\"; b = Box(); print b.name; $Box07.name = \"Crate07\"; b = Box(); print b.name");
	EXPECT_EQ(theListener().Lines(), (std::vector<std::string>{"\"Box50\"", "\"Box07\""}));
}

// A script links a node under another, or under the scene root with undefined; the node stays
// where it stands, and a link under itself or its children is refused.
TEST_F(HostScript, ParentIsSetByScript)
{
	ExecuteScript(R"(
a = Box name:"A" pos:[10, 0, 0]
b = Box name:"B" pos:[12, 0, 0]
b.parent = a
print b.parent
print b.pos
a.pos = [20, 0, 0]
print b.pos
b.parent = undefined
print b.parent
print b.pos
)");
	EXPECT_EQ(theListener().Lines(), (std::vector<std::string>{"$A", "[12,0,0]", "[22,0,0]", "undefined", "[22,0,0]"}));
	EXPECT_EQ(Ip->GetINodeByName("B")->GetParentNode(), Ip->GetRootNode());
	ExecuteScript("$B.parent = $A");
	for (const char* bad : {"$A.parent = $B", "$A.parent = $A", "$A.parent = 3"})
	{
		SCOPED_TRACE(bad);
		EXPECT_ANY_THROW(ExecuteScript(bad));
		EXPECT_EQ(Ip->GetINodeByName("A")->GetParentNode(), Ip->GetRootNode());
		EXPECT_EQ(Ip->GetINodeByName("B")->GetParentNode(), Ip->GetINodeByName("A"));
	}
}

// A node nests at most 1000 deep under the scene root: a link that would take it, or a node below
// it, deeper is refused, so that nothing that walks the nodes' parents runs out of stack.
TEST_F(HostScript, NodesNestAtMostAThousandDeep)
{
	const char* chain = "prev = undefined; for i = 1 to 100000 do (b = Box(); b.parent = prev; prev = b)";
	try
	{
		ExecuteScript(chain);
		ADD_FAILURE() << "no error";
	}
	catch (const RuntimeError& e)
	{
		EXPECT_STREQ(e.what(), "Cannot set property: \"parent\" in $Box1000 to $Box999: it would nest $Box1000 "
		                       "1001 deep; a node nests at most 1000 deep");
	}
	theListener().Clear();
	ExecuteScript("print $Box999.pos; print $Box1000.parent; $Box1000.parent = $Box998; print $Box1000.parent");
	EXPECT_EQ(theListener().Lines(), (std::vector<std::string>{"[0,0,0]", "undefined", "$Box998"}));
	// The node's children count too; the one refused stays where it was.
	const char* subtree = "t = Box name:\"Top\"; c = Box name:\"Child\"; c.parent = t; t.parent = $Box998";
	EXPECT_THROW(ExecuteScript(subtree), RuntimeError);
	EXPECT_EQ(Ip->GetINodeByName("Top")->GetParentNode(), Ip->GetRootNode());
	ExecuteScript("$Top.parent = $Box997");
	EXPECT_EQ(Ip->GetINodeByName("Top")->GetParentNode(), Ip->GetINodeByName("Box997"));
}

namespace
{
// A command mode as a painter's: its mouse calls recorded; the release opens a window of its own
// and runs its loop, a frame a read of its input, until the window is closed.
class CStrokeMode : public CommandMode, public MouseCallBack
{
public:
	int Class() override { return MODIFY_COMMAND; }
	int ID() override { return 0x7777; }
	MouseCallBack* MouseProc(int* points) override
	{
		*points = 2;
		return this;
	}
	ChangeForegroundCallback* ChangeFGProc() override { return nullptr; }
	BOOL ChangeFG(CommandMode*) override { return FALSE; }
	void EnterMode() override {}
	void ExitMode() override {}
	int proc(HWND, int msg, int point, int, IPoint2 m) override
	{
		Calls.push_back(std::to_string(msg) + "." + std::to_string(point) + " " + std::to_string(m.x) + "," +
		                std::to_string(m.y));
		if (msg == MOUSE_POINT && point == 1 && OpensWindow)
		{
			HWND w = Kept;
			if (w)
				ShowWindow(w, SW_SHOW);
			else
				w = CreateWindowExA(0, "STATIC", "paint", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0,
				                    nullptr, nullptr);
			for (int frame = 0; frame < 100; ++frame)
			{
				MSG message;
				std::string read;
				while (PeekMessageA(&message, w, 0, 0, PM_REMOVE))
					read += (read.empty() ? "" : "+") + std::to_string(message.message) + "@" +
					        std::to_string(LOWORD(UINT_PTR(message.lParam))) + "," +
					        std::to_string(HIWORD(UINT_PTR(message.lParam))) + "/" + std::to_string(message.wParam);
				if (!read.empty())
					Frames.push_back(read);
				if (read.find("16@") == 0)
					break;
			}
			if (KeepsWindow)
				ShowWindow(Kept = w, SW_HIDE);
			else
				DestroyWindow(w);
		}
		return 1;
	}
	bool OpensWindow = true;
	// The window is hidden after the stroke and shown again at the next.
	bool KeepsWindow = false;
	HWND Kept = nullptr;
	std::vector<std::string> Calls, Frames;
};
} // namespace

TEST_F(HostScript, ViewportStrokeGoesToTheModeAndToTheWindowItOpens)
{
	CStrokeMode mode;
	Ip->SetCommandMode(&mode);
	// Looking straight down from 100 above the origin, 640 x 480, 90 degrees wide: a unit is 3.2 pixels.
	Matrix3 view(1);
	view.SetTrans(Point3(0, 0, -100));
	Ip->GetActiveViewport()->SetView(640, 480, view, true, float(M_PI / 2));
	ExecuteScript("viewportStroke #([0, 0, 0], [5, 0, 0]) keys:#(#space, \"w\")");
	// The mode gets the press, the drags every few pixels and the release, as the viewport sends them.
	EXPECT_EQ(mode.Calls, (std::vector<std::string>{"1.0 320,240", "2.1 324,240", "2.1 328,240", "2.1 332,240",
	                                                "2.1 336,240", "1.1 336,240"}));
	// The window gets the same stroke in its own pixels, the keys held around it, and is closed
	// after it: a message a frame, but for the drag's moves, read together in one.
	EXPECT_EQ(mode.Frames, (std::vector<std::string>{"256@0,0/32", "256@0,0/87", "513@400,300/1",
	                                                 "512@405,300/1+512@410,300/1+512@415,300/1+512@420,300/1",
	                                                 "514@420,300/0", "257@0,0/87", "257@0,0/32", "16@0,0/0"}));
	// A long stroke, a move for each of its points, is still four frames: the window draws no
	// frame a move.
	mode.Calls.clear(), mode.Frames.clear();
	ExecuteScript("p = #(); for i = 0 to 200 do append p [i * 0.5 - 50, 0, 0]; viewportStroke p");
	EXPECT_EQ(mode.Calls.size(), 202u);
	std::string moves;
	for (int k = 1; k <= 200; ++k)
		moves += (k > 1 ? "+512@" : "512@") + std::to_string(200 + 2 * k) + ",300/1";
	EXPECT_EQ(mode.Frames, (std::vector<std::string>{"513@200,300/1", moves, "514@600,300/0", "16@0,0/0"}));

	// Fractions of the view with screen:true, the right button; a mode that opens no window leaves the
	// hand's input to no other window.
	mode.Calls.clear(), mode.Frames.clear();
	mode.OpensWindow = false;
	ExecuteScript("viewportStroke #([0.5, 0.25, 0]) screen:true button:#right");
	EXPECT_EQ(mode.Calls, std::vector<std::string>{"8.0 320,120"});
	mode.OpensWindow = true;
	ExecuteScript("viewportStroke #([0, 0, 0])");
	EXPECT_EQ(mode.Frames, (std::vector<std::string>{"513@400,300/1", "514@400,300/0", "16@0,0/0"}));

	// A window the mode keeps hidden between strokes gets each stroke when it is shown again.
	mode.Frames.clear();
	mode.KeepsWindow = true;
	ExecuteScript("viewportStroke #([0, 0, 0])");
	ExecuteScript("viewportStroke #([0, 0, 0]) keys:#(#space)");
	EXPECT_EQ(mode.Frames, (std::vector<std::string>{"513@400,300/1", "514@400,300/0", "16@0,0/0", "256@0,0/32",
	                                                 "513@400,300/1", "514@400,300/0", "257@0,0/32", "16@0,0/0"}));
	DestroyWindow(mode.Kept);
	mode.KeepsWindow = false;

	// Points out of view frame the view from above them, in perspective.
	mode.Calls.clear();
	ExecuteScript("viewportStroke #([1000, 1000, 0], [1100, 1000, 5])");
	ASSERT_FALSE(mode.Calls.empty());
	EXPECT_EQ(mode.Calls.back(), "1.1 576,240");
	EXPECT_TRUE(Ip->GetActiveViewport()->IsPerspView());
	// Points so far out that no view of floats frames them are refused, the mode given nothing,
	// rather than stroked at the view's middle or at no point at all.
	mode.Calls.clear();
	for (const char* far :
	     {"viewportStroke #([3e38, 0, 0])", "viewportStroke #([2e38, 0, 0], [3e38, 10, 0])",
	      "viewportStroke #([0, 0, 3e38], [3e38, 0, 0])", "viewportStroke #([0, 0, -3e38], [0, 0, 3e38])"})
		EXPECT_THROW(ExecuteScript(far), RuntimeError) << far;
	EXPECT_TRUE(mode.Calls.empty());
	// A stroke of more moves than a loop has passes is refused before any is made: corner to corner
	// of the view, 200 moves a point.
	try
	{
		ExecuteScript("p = #(); for i = 1 to 25001 do (append p [0, 0, 0]; append p [1, 1, 0])\n"
		              "viewportStroke p screen:true");
		ADD_FAILURE() << "no error";
	}
	catch (const RuntimeError& e)
	{
		EXPECT_STREQ(e.what(), "viewportStroke: the stroke would make 10000201 moves, one every 4 pixels between its "
		                       "points; at most 10000000");
	}
	EXPECT_TRUE(mode.Calls.empty());

	for (const char* bad : {"viewportStroke #()", "viewportStroke [1, 2, 3]", "viewportStroke #(1)",
	                        "viewportStroke #([0, 0, 0]) button:#middle", "viewportStroke #([0, 0, 0]) keys:#(#nokey)",
	                        "viewportStroke #([2, 0, 0]) screen:true", "viewportStroke #([0, 0, 0]) speed:2"})
		EXPECT_THROW(ExecuteScript(bad), MAXScriptException) << bad;
	// No paint mode on: the host's own modes take no stroke, and the script is told.
	Ip->SetStdCommandMode(CID_OBJMOVE);
	for (int mode : {CID_OBJMOVE, CID_OBJSELECT})
	{
		Ip->SetStdCommandMode(mode);
		try
		{
			ExecuteScript("viewportStroke #([0, 0, 0])");
			ADD_FAILURE() << "no error";
		}
		catch (const RuntimeError& e)
		{
			EXPECT_NE(std::string(e.what()).find("viewportStroke: no paint mode is on"), std::string::npos) << e.what();
		}
	}
	Ip->SetStdCommandMode(CID_OBJMOVE);
	Ip->GetActiveViewport()->SetView(640, 480, Matrix3(1), false, 10.f);
}

TEST_F(HostScript, PatchFunctionsAndDegrees)
{
	ExecuteScript(R"(
q = QuadPatch length:40 width:40 name:"Q"
format "% % % %\n" (patch.getNumVerts q) (patch.getNumVecs q) (patch.getNumEdges q) (patch.getNumPatches q)
patch.setVert q 1 [1, 2, 3]
patch.setVec q (patch.getEdgeVec12 q 1) [4, 5, 6]
patch.update q
e = #(patch.getEdgeVert1 q 1, patch.getEdgeVert2 q 1, patch.getEdgeVec12 q 1, patch.getEdgeVec21 q 1)
format "% % % %\n" (patch.getVert q 1) (patch.getVec q e[3]) (patch.getPatchVert q 1 3) (patch.getPatchInteriorVec q 1 1)
format "% % %\n" (sin 90) (cos 180) (sqrt 16)
)");
	const PatchMesh& m = static_cast<PatchObject*>(Ip->GetINodeByName("Q")->GetObjectRef())->patch;
	ASSERT_EQ(m.getNumEdges(), 4);
	const PatchEdge& e = m.edges[0];
	EXPECT_EQ(theListener().Lines(),
	          (std::vector<std::string>{"4 12 4 1",
	                                    "[1,2,3] [4,5,6] " + std::to_string(m.patches[0].v[2] + 1) + " " +
	                                        std::to_string(m.patches[0].interior[0] + 1),
	                                    "1.0 -1.0 4.0"}));
	EXPECT_EQ(m.verts[0].p, Point3(1, 2, 3));
	EXPECT_EQ(m.vecs[size_t(e.vec12)].p, Point3(4, 5, 6));

	Ip->CreateObjectNode(CreateNewTriObject())->SetName("Mesh");
	for (const char* bad :
	     {"patch.getVert $Q 5", "patch.getVert $Q 0", "patch.getVert $Mesh 1", "patch.getVert 1 1",
	      "patch.getPatchVert $Q 1 5", "patch.getNumVerts $Q 1", "patch.nothing $Q", "sqrt -1", "sin \"a\"", "cos 1 2"})
		EXPECT_THROW(ExecuteScript(bad), MAXScriptException) << bad;

	// A point that is not finite is refused, and the patch keeps the one it had.
	for (const char* bad : {"patch.setVert $Q 1 [(0.0/0.0), 0, 0]", "patch.setVec $Q 2 [0, (1e30*1e30), 0]"})
		try
		{
			ExecuteScript(bad);
			ADD_FAILURE() << bad;
		}
		catch (const RuntimeError& e)
		{
			EXPECT_NE(std::string(e.what()).find("is not finite"), std::string::npos) << bad << ": " << e.what();
		}
	EXPECT_EQ(m.verts[0].p, Point3(1, 2, 3));
	EXPECT_TRUE(std::isfinite(m.vecs[1].p.y));
}

namespace
{
// Each script's lines printed, one script a case.
struct CPrintCase
{
	const char* Script;
	std::vector<std::string> Printed;
};

void expectPrinted(const std::vector<CPrintCase>& cases)
{
	for (const CPrintCase& c : cases)
	{
		theListener().Clear();
		try
		{
			ExecuteScript(c.Script);
		}
		catch (const std::exception& e)
		{
			ADD_FAILURE() << c.Script << ": " << e.what();
		}
		EXPECT_EQ(theListener().Lines(), c.Printed) << c.Script;
	}
}
} // namespace

TEST_F(HostScript, ClassesAndTheirTests)
{
	BendDesc bend;
	ClassDirectory::Get().AddClass(&bend, "bend.so");
	Ip->CreateObjectNode(new GenericObject(dummyClassID, HELPER_CLASS_ID))->SetName("Helper01");
	Ip->CreateObjectNode(new GenLight(Class_ID(0x1011, 0), OMNI_LIGHT))->SetName("Lamp");
	Ip->CreateObjectNode(new CameraObject)->SetName("Cam");
	ExecuteScript("b = Box name:\"B\"; m = Test_Bend(); addModifier $B m");
	expectPrinted({
	    {"print (classOf $B); print (superClassOf $B)", {"Box", "GeometryClass"}},
	    {"print (classOf $Helper01); print (superClassOf $Helper01)", {"Dummy", "helper"}},
	    {"print (classOf $Lamp); print (superClassOf $Lamp)", {"Omnilight", "light"}},
	    {"print (classOf $Cam); print (superClassOf $Cam)", {"Targetcamera", "camera"}},
	    {"print (classOf $B.modifiers[1]); print (superClassOf $B.modifiers[1])", {"Test_Bend", "modifier"}},
	    {"print (classOf 3); print (superClassOf 2.5); print (classOf \"a\"); print (classOf #(1))",
	     {"Integer", "Number", "String", "Array"}},
	    {"print (classOf $B == Box); print (classOf $Helper01 == Dummy); print (classOf $Lamp == Box)",
	     {"true", "true", "false"}},
	    {"print (superClassOf $B == GeometryClass); print (classOf $B.modifiers[1] == Test_Bend)", {"true", "true"}},
	    {"print (isKindOf $B GeometryClass); print (isKindOf $B light); print (isKindOf $Lamp light)",
	     {"true", "false", "true"}},
	    {"print (isKindOf 3 Number); print (isKindOf 3 Integer); print (isKindOf \"x\" Number)",
	     {"true", "true", "false"}},
	    // A class alone is the class, not a new object.
	    {"c = Box; print c; print (objects.count)", {"Box", "4"}},
	});
	EXPECT_THROW(ExecuteScript("isKindOf $B 3"), TypeError);
	EXPECT_THROW(ExecuteScript("classOf 1 2"), ArgCountError);
	Ip->ResetScene();
	ClassDirectory::Get().RemoveLibrary("bend.so");
}

TEST_F(HostScript, WhatABatchExporterWalks)
{
	INode* top = Ip->CreateObjectNode(new GenericObject(dummyClassID, HELPER_CLASS_ID));
	top->SetName("Top");
	for (const char* name : {"nodes[80]", "1_AA", "a*b", "Arm"})
	{
		INode* n = Ip->CreateObjectNode(CreateNewTriObject());
		n->SetName(name);
		top->AttachChild(n);
	}
	expectPrinted({
	    {"a = #(); append a 1; print (append a \"x\"); print a.count", {"#(1, \"x\")", "2"}},
	    {"print $Top.children; print $Arm.parent; print $Top.parent",
	     {"#($'nodes[80]', $'1_AA', $'a\\*b', $Arm)", "$Top", "undefined"}},
	    // Quoted patterns: * and ? match, \\* is the character.
	    {"print $'nodes[*'; print ($'*A*').count; print $'a\\*b'.name; print ($'?_AA').count",
	     {"#($'nodes[80]')", "3", "\"a*b\"", "1"}},
	    {"print ($'*r*').count; print ($'A*m').count; print ($'*\\**').count; print ($'n*[8?]').count",
	     {"1", "1", "1", "1"}},
	});
	// A pattern of many stars against a long name is matched without trying every split of it.
	Ip->CreateObjectNode(CreateNewTriObject())->SetName(std::string(60, 'a').c_str());
	expectPrinted({{"print ($'*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b').count; print ($'*a*a*a*a*a*a*a*a*a*a*a*a*a*a').count",
	                {"0", "1"}}});
	// What follows the last star is matched against a name's end at once; a part between stars that
	// nearly matches a long name at each of its characters is refused, not matched for hours.
	Ip->CreateObjectNode(CreateNewTriObject())->SetName(std::string(30000, 'a').c_str());
	const std::string run(15000, 'a');
	const std::string counts = "print ($'*" + run + "').count; print ($'*" + run + "?*').count; print ($'a*" + run +
	                           "').count; print ($'*\\*b').count";
	expectPrinted({{counts.c_str(), {"1", "1", "1", "1"}}});
	EXPECT_EQ(errorOf("$'*" + run + "b*'"),
	          "-- Too long a match: the name pattern takes more than 100000000 steps against the node names");
	// A multi-material's slots are counted and reached from 1.
	auto multi = std::make_unique<Mtl>(MULTI_CLASS_ID);
	multi->SetName("Layers");
	std::unique_ptr<StdMat> first(NewDefaultStdMat());
	first->SetName("Grass");
	multi->SetNumSubMtls(2);
	multi->SetSubMtl(0, first.get());
	Ip->GetINodeByName("Arm")->SetMtl(multi.get());
	expectPrinted({{"m = $Arm.material; print m.numsubs; print m[1]; print m[2]; for i = 1 to m.numsubs do print m[i]",
	                {"2", "Standardmaterial:Grass", "undefined", "Standardmaterial:Grass", "undefined"}}});
	EXPECT_THROW(ExecuteScript("$Arm.material[3]"), RuntimeError);
	Ip->GetINodeByName("Arm")->SetMtl(nullptr);
	// A node in an error is named as a script names it.
	try
	{
		ExecuteScript("$'nodes[80]' + 1");
		FAIL();
	}
	catch (const RuntimeError& e)
	{
		EXPECT_NE(std::string(e.what()).find("$'nodes[80]'"), std::string::npos) << e.what();
	}
	EXPECT_THROW(ExecuteScript("append 1 2"), TypeError);
	EXPECT_THROW(ExecuteScript("append #()"), ArgCountError);
}

TEST_F(HostScript, CreationParametersAreProperties)
{
	ExecuteScript("b = Box length:10 width:10 height:7 name:\"B\"; p = Plane lengthsegs:2 name:\"P\"; q = QuadPatch "
	              "length:40 name:\"Q\"");
	expectPrinted({
	    {"print $B.height; print $B.length; print $B.width", {"7.0", "10.0", "10.0"}},
	    {"print $P.lengthsegs; print $P.widthsegs; print $P.length; print $Q.length; print $Q.lengthsegs",
	     {"2", "4", "25.0", "40.0", "1"}},
	});
	const auto topZ = [&](const char* name)
	{
		const Mesh& m = static_cast<TriObject*>(Ip->GetINodeByName(name)->GetObjectRef())->mesh;
		float z = -1;
		for (const Point3& v : m.verts)
			z = std::max(z, v.z);
		return z;
	};
	EXPECT_FLOAT_EQ(topZ("B"), 7.f);
	ExecuteScript("$B.height = 9");
	EXPECT_FLOAT_EQ(topZ("B"), 9.f);
	ExecuteScript("$B.baseObject.height = 3");
	EXPECT_FLOAT_EQ(topZ("B"), 3.f);
	ExecuteScript("$P.lengthsegs = 3");
	EXPECT_EQ(static_cast<TriObject*>(Ip->GetINodeByName("P")->GetObjectRef())->mesh.getNumFaces(), 2 * 3 * 4);
	ExecuteScript("$Q.widthsegs = 2; $Q.length = 80");
	const PatchMesh& q = static_cast<PatchObject*>(Ip->GetINodeByName("Q")->GetObjectRef())->patch;
	EXPECT_EQ(q.numPatches, 2);
	EXPECT_FLOAT_EQ(q.verts[size_t(q.numVerts - 1)].p.y, 40.f);
	for (const char* bad : {"$B.height = -1", "$P.lengthsegs = 0", "$B.height = \"x\""})
		EXPECT_THROW(ExecuteScript(bad), MAXScriptException) << bad;
	EXPECT_FLOAT_EQ(topZ("B"), 3.f);
}

TEST_F(HostScript, ModifiersObjectsAndMaterialsPrintAsTheHostShowsThem)
{
	BendDesc bend;
	ClassDirectory::Get().AddClass(&bend, "bend.so");
	ExecuteScript("b = Box name:\"B\"; addModifier b (Test_Bend())");
	std::unique_ptr<StdMat> mtl(NewDefaultStdMat());
	mtl->SetName("Material #1");
	Ip->GetINodeByName("B")->SetMtl(mtl.get());
	expectPrinted({
	    {"print $B.modifiers[1]; print $B.modifiers[1].name", {"Test_Bend:Bend", "\"Bend\""}},
	    {"print $B.material; print $B.material.name", {"Standardmaterial:Material #1", "\"Material #1\""}},
	    {"print $B.baseObject; print $B.baseObject.name", {"Box", "\"Box\""}},
	    {"$B.modifiers[1].name = \"Bent\"; print $B.modifiers; print $B.modifiers[#Bent]",
	     {"#(Test_Bend:Bent)", "Test_Bend:Bent"}},
	    // A modifier's parameters by name, or through their block's name.
	    {"m = $B.modifiers[1]; m.angle = 10; print m.bend.angle; m.bend.angle = 20; print m.angle", {"10.0", "20.0"}},
	});
	Ip->ResetScene();
	ClassDirectory::Get().RemoveLibrary("bend.so");
}

TEST_F(HostScript, ScriptsMakeTheEnginesMaterial)
{
	ExecuteScript("b = Box name:\"B\"; b.material = VyxMaterial bLightMap:true; b.material.name = \"Lit\"");
	Mtl* made = Ip->GetINodeByName("B")->GetMtl();
	ASSERT_TRUE(made);
	EXPECT_EQ(made->ClassID(), VYX_MATERIAL_CLASS_ID);
	expectPrinted({
	    {"print (classOf $B.material); print $B.material; print VyxMaterial; print (isKindOf $B.material material)",
	     {"VyxMaterial", "VyxMaterial:Lit", "VyxMaterial", "true"}},
	    // Its parameters by name, with the defaults the host gives them.
	    {"m = $B.material; m.iLightMapChannel = 2; print m.bLightMap; print m.iLightMapChannel; print m.iShaderType",
	     {"true", "2", "1"}},
	});
	IParamBlock2* pb = made->GetParamBlock(0);
	EXPECT_EQ(pb->GetInt(pb->NameToID("bLightMap")), 1);
	EXPECT_EQ(pb->GetInt(pb->NameToID("iLightMapChannel")), 2);
	for (const char* bad :
	     {"VyxMaterial 1", "VyxMaterial noSuch:1", "$B.material.noSuch = 1", "$B.material.iLightMapChannel = \"one\""})
		EXPECT_THROW(ExecuteScript(bad), MAXScriptException) << bad;
	// A lightmap material takes its texture from a bitmap map a script makes.
	expectPrinted({{"t = Bitmaptexture filename:\"wall.png\"; print (classOf t); $B.material.tTexture_1 = t; "
	                "$B.material.bEnableSlot_1 = true; print (classOf $B.material.tTexture_1)",
	                {"Bitmaptexture", "Bitmaptexture"}}});
	auto* map = dynamic_cast<BitmapTex*>(pb->GetTexmap(pb->NameToID("tTexture_1")));
	ASSERT_TRUE(map);
	EXPECT_STREQ(map->GetMapName(), "wall.png");
	for (const char* bad : {"Bitmaptexture 1", "Bitmaptexture filename:1", "Bitmaptexture noSuch:1"})
		EXPECT_THROW(ExecuteScript(bad), MAXScriptException) << bad;
	// The scene owns what a script makes, so that a save keeps it.
	ASSERT_EQ(Ip->SceneMaterials().size(), 1u);
	EXPECT_EQ(Ip->SceneMaterials()[0].get(), made);
	ASSERT_EQ(Ip->SceneMaps().size(), 1u);
	EXPECT_EQ(Ip->SceneMaps()[0].get(), map);
}

namespace
{
// A texture map class as a plug-in registers it (as the tileset tool's additive map), with a colour
// and a sub-map.
class MixDesc : public ClassDesc
{
public:
	int IsPublic() override { return 1; }
	void* Create(BOOL) override
	{
		auto* m = new Texmap(Class_ID(0x79, 0x7a));
		IParamBlock2* pb = m->AddParamBlock(0, "parameters");
		pb->AddParam(1, "color1", TYPE_RGBA);
		pb->AddParam(2, "map1", TYPE_TEXMAP);
		return m;
	}
	const char* ClassName() override { return "Test Mix"; }
	SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
	Class_ID ClassID() override { return Class_ID(0x79, 0x7a); }
	const char* Category() override { return "Tests"; }
};
} // namespace

// A plug-in's map is a map as a bitmap map is: a material's texture slot takes it, the scene owns it.
TEST_F(HostScript, APluginsMapIsATexture)
{
	MixDesc mix;
	ClassDirectory::Get().AddClass(&mix, "mix.so");
	ExecuteScript("b = Box name:\"B\"; b.material = VyxMaterial tTexture_1:(Test_Mix color1:[1, 0.5, 0]); "
	              "b.material.tTexture_1.map1 = Bitmaptexture filename:\"a.png\"");
	expectPrinted({{"t = $B.material.tTexture_1; print (classOf t); print (superClassOf t); print t.color1; "
	                "print (classOf t.map1)",
	                {"Test_Mix", "textureMap", "[1,0.5,0]", "Bitmaptexture"}}});
	IParamBlock2* pb = Ip->GetINodeByName("B")->GetMtl()->GetParamBlock(0);
	Texmap* made = pb->GetTexmap(pb->NameToID("tTexture_1"));
	ASSERT_TRUE(made);
	EXPECT_EQ(made->ClassID(), Class_ID(0x79, 0x7a));
	ASSERT_EQ(Ip->SceneMaps().size(), 2u);
	EXPECT_EQ(Ip->SceneMaps()[0].get(), made);
	// One of a bad parameter is not made.
	EXPECT_NE(errorOf("Test_Mix color2:1").find("unknown parameter color2:"), std::string::npos);
	EXPECT_EQ(Ip->SceneMaps().size(), 2u);
	// A map that would hold itself, at once or through another, is refused and left as it was.
	for (const char* cycle :
	     {"t = $B.material.tTexture_1; t.map1 = t", "t = $B.material.tTexture_1; t.parameters.map1 = t",
	      "t = $B.material.tTexture_1; u = Test_Mix map1:t; t.map1 = u"})
		EXPECT_NE(errorOf(cycle).find("map1: :textureMap holds the map it would be set in: a map cannot hold itself"),
		          std::string::npos)
		    << cycle << ": " << errorOf(cycle);
	expectPrinted({{"print (classOf $B.material.tTexture_1.map1)", {"Bitmaptexture"}}});
	Ip->ResetScene();
	ClassDirectory::Get().RemoveLibrary("mix.so");
}

// A chain of maps, each new one set into the last or the last into each new one, is built in work
// in proportion to its length; closing it into a loop is refused all the same.
TEST_F(HostScript, AChainOfMapsTakesWorkInProportionToItsLength)
{
	MixDesc mix;
	ClassDirectory::Get().AddClass(&mix, "mix.so");
	const std::string refused = "holds the map it would be set in: a map cannot hold itself";
	const struct
	{
		const char* Build;
		const char* Close; // what would make a loop of it
	} chains[] = {
	    {"first = Test_Mix(); last = first; for i = 1 to 3000 do (m = Test_Mix(); m.map1 = last; last = m)",
	     "first.map1 = last"},
	    {"first = Test_Mix(); last = first; for i = 1 to 3000 do (m = Test_Mix(); last.map1 = m; last = m)",
	     "last.map1 = first"},
	    {"first = Test_Mix(); last = first; for i = 1 to 3000 do (m = Test_Mix(); m.parameters.map1 = last; last = m)",
	     "first.parameters.map1 = last"},
	};
	for (const auto& c : chains)
	{
		const uint64_t before = HoldsThroughMapsWork();
		// Another link at either end is no loop.
		const std::string grown =
		    std::string(c.Build) + "\nn = Test_Mix(); n.map1 = last; first.map1 = Test_Mix(); print 1";
		expectPrinted({{grown.c_str(), {"1"}}});
		EXPECT_LT(HoldsThroughMapsWork() - before, 100u * 3000) << c.Build;
		const std::string error = errorOf(std::string(c.Build) + "\n" + c.Close);
		EXPECT_NE(error.find(refused), std::string::npos) << c.Close << ": " << error;
		collectValues();
		Ip->ResetScene();
	}
	ClassDirectory::Get().RemoveLibrary("mix.so");
}

// A script lights a scene with the host's lights, their parameters by name as the export reads them.
TEST_F(HostScript, ScriptsMakeLights)
{
	ExecuteScript("b = Box name:\"B\"; Omnilight name:\"Lamp\" pos:[1,2,100] color:[1,0.5,0.25] multiplier:2 "
	              "useAtten:true attenFarStart:50 attenFarEnd:300 castShadows:true; "
	              "targetSpot name:\"Spot\" pos:[0,0,50] target:b hotspot:20 falloff:30");
	expectPrinted({{"print $Lamp; print (classOf $Lamp); print $Lamp.pos; print $Lamp.color; print $Lamp.multiplier",
	                {"$Lamp", "Omnilight", "[1,2,100]", "[1,0.5,0.25]", "2.0"}},
	               {"print (classOf (Directionallight())); print (classOf (freeSpot())); print (classOf "
	                "(TargetDirectionallight())); print (superClassOf (Omnilight()))",
	                {"Directionallight", "freeSpot", "TargetDirectionallight", "light"}},
	               // Named after their class when not given a name.
	               {"print (Omnilight()); print (Omnilight())", {"$Omni01", "$Omni02"}}});
	INode* lamp = Ip->GetINodeByName("Lamp");
	auto* light = dynamic_cast<GenLight*>(lamp->GetObjectRef());
	ASSERT_TRUE(light);
	EXPECT_EQ(light->ClassID(), OMNI_LIGHT_CLASS_ID);
	LightState state;
	Interval valid = FOREVER;
	ASSERT_EQ(light->EvalLightState(0, valid, &state), 1);
	EXPECT_EQ(state.type, OMNI_LIGHT);
	EXPECT_FLOAT_EQ(state.color.g, 0.5f);
	EXPECT_FLOAT_EQ(state.intens, 2.f);
	EXPECT_TRUE(state.useAtten);
	EXPECT_FLOAT_EQ(state.attenStart, 50.f);
	EXPECT_FLOAT_EQ(state.attenEnd, 300.f);
	EXPECT_TRUE(state.shadow);
	EXPECT_EQ(lamp->GetNodeTM(0).GetTrans(), Point3(1, 2, 100));
	INode* spot = Ip->GetINodeByName("Spot");
	auto* spotLight = dynamic_cast<GenLight*>(spot->GetObjectRef());
	ASSERT_TRUE(spotLight);
	EXPECT_EQ(spotLight->Type(), TSPOT_LIGHT);
	EXPECT_EQ(spotLight->ClassID(), SPOT_LIGHT_CLASS_ID);
	EXPECT_FLOAT_EQ(spotLight->GetHotspot(0, valid), 20.f);
	EXPECT_EQ(spot->GetTarget(), Ip->GetINodeByName("B"));
	const int nodes = Ip->GetRootNode()->NumberOfChildren();
	for (const char* bad : {"Omnilight 1", "Omnilight type:2", "Omnilight noSuch:1", "Omnilight target:$B",
	                        "targetSpot target:3", "Omnilight color:\"red\"", "Omnilight pos:[0,0,(1e38 * 10)]"})
		EXPECT_THROW(ExecuteScript(bad), MAXScriptException) << bad;
	EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), nodes);
	// A light aims at no node deleted since.
	Ip->DeleteNode(Ip->GetINodeByName("B"));
	EXPECT_EQ(spot->GetTarget(), nullptr);
}

// A creation that fails makes nothing: no node, material or map is left in the scene.
TEST_F(HostScript, AFailedCreationLeavesNothingMade)
{
	const struct
	{
		const char* Text;
		const char* Message;
	} cases[] = {
	    {"Omnilight name:undefined", "Unable to convert: undefined to type: String"},
	    {"Box name:undefined", "Unable to convert: undefined to type: String"},
	    {"Plane name:3 lengthsegs:2", "Unable to convert: 3 to type: String"},
	    {"targetSpot name:#(1)", "Unable to convert: #(1) to type: String"},
	    {"Box pos:[0, 0.0 / 0, 0]", "pos: position [0,nan,0] is not finite"},
	    {"QuadPatch pos:\"here\"", "Unable to convert: \"here\" to type: Point3"},
	    // A parameter's number that is not finite is refused, not kept for the exports.
	    {"Omnilight multiplier:(0.0 / 0)", "multiplier: nan is not finite"},
	    {"freeSpot attenFarEnd:(1e38 * 10)", "attenFarEnd: inf is not finite"},
	    {"Omnilight color:[1, -1e38 * 10, 0]", "color: [1,-inf,0] is not finite"},
	    {"VyxMaterial cDiffuse:[0, 0.0 / 0, 0]", "cDiffuse: [0,nan,0] is not finite"},
	    {"Bitmaptexture clipu:(0.0 / 0)", "clipu: nan is not finite"},
	};
	for (const auto& c : cases)
	{
		EXPECT_NE(errorOf(c.Text).find(c.Message), std::string::npos) << c.Text << ": " << errorOf(c.Text);
		EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), 0) << c.Text;
		EXPECT_TRUE(Ip->SceneMaterials().empty()) << c.Text;
		EXPECT_TRUE(Ip->SceneMaps().empty()) << c.Text;
	}
	// A set that is refused keeps the value the parameter had.
	ExecuteScript("o = Omnilight name:\"L\" multiplier:2 color:[1, 0.5, 0]");
	for (const char* bad : {"$L.multiplier = 0.0 / 0", "$L.color = [0, 1e38 * 10, 0]", "$L.hotspot = -1e38 * 10"})
		EXPECT_NE(errorOf(bad).find("is not finite"), std::string::npos) << bad;
	expectPrinted({{"print $L.multiplier; print $L.color; print $L.hotspot", {"2.0", "[1,0.5,0]", "43.0"}}});
}

TEST_F(HostScript, MeshesConvertToPatches)
{
	// Two triangles joined along an edge both hide, and one left over.
	auto* tri = CreateNewTriObject();
	Mesh& m = tri->mesh;
	m.setNumVerts(5);
	const Point3 at[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {20, 0, 0}};
	for (int i = 0; i < 5; ++i)
		m.setVert(i, at[i]);
	m.setNumFaces(3);
	m.faces[0].setVerts(0, 1, 2);
	m.faces[0].setEdgeVisFlags(1, 1, 0);
	m.faces[1].setVerts(2, 3, 0);
	m.faces[1].setEdgeVisFlags(1, 1, 0);
	m.faces[2].setVerts(1, 4, 2);
	Ip->CreateObjectNode(tri)->SetName("Mixed");
	Ip->CreateObjectNode(new GenericObject(dummyClassID, HELPER_CLASS_ID))->SetName("Helper01");
	expectPrinted({
	    {"p = Plane lengthsegs:2 widthsegs:2; print (convertTo p PatchObject); print (patch.getNumPatches p); print "
	     "(classOf p)",
	     {"$Plane", "4", "Editable_Patch"}},
	    {"b = Box(); convertTo b PatchObject; print (patch.getNumPatches b); print (patch.getNumVerts b)", {"6", "8"}},
	    {"convertTo $Mixed PatchObject; print (patch.getNumPatches $Mixed)", {"2"}},
	});
	const PatchMesh& mixed = static_cast<PatchObject*>(Ip->GetINodeByName("Mixed")->GetObjectRef())->patch;
	ASSERT_EQ(mixed.numPatches, 2);
	EXPECT_EQ(mixed.patches[0].type, PATCH_QUAD);
	EXPECT_EQ(mixed.patches[1].type, PATCH_TRI);
	std::vector<int> corners(mixed.patches[0].v, mixed.patches[0].v + 4);
	std::sort(corners.begin(), corners.end());
	EXPECT_EQ(corners, (std::vector<int>{0, 1, 2, 3}));
	try
	{
		ExecuteScript("convertTo $Helper01 PatchObject");
		FAIL();
	}
	catch (const RuntimeError& e)
	{
		EXPECT_STREQ(e.what(), "convertTo: $Helper01 is no mesh (Dummy): only a mesh converts to a PatchObject");
	}
}

// Printing ends whatever an array holds: itself, a deep chain, the same array many times over.
TEST_F(HostScript, PrintingEndsWhateverAnArrayHolds)
{
	constexpr int Deepest = 256; // the evaluator's nesting bound
	std::string deep;
	for (int i = 0; i < Deepest; ++i)
		deep += "#(";
	deep += "...";
	for (int i = 0; i < Deepest; ++i)
		deep += ")";
	expectPrinted({
	    {"a = #(); append a a; print a", {"#(#(...))"}},
	    {"a = #(1, 2); a[1] = a; format \"%\\n\" a", {"#(#(...), 2)"}},
	    {"a = #(); b = #(a); append a b; print #(a, b)", {"#(#(#(#(...))), #(#(#(...))))"}},
	    {"a = #(); for i = 1 to 200000 do a = #(a); format \"%\\n\" a", {deep}},
	});
	// A failure's text quotes the value as print does.
	try
	{
		ExecuteScript("a = #(); append a a; a + 1");
		ADD_FAILURE();
	}
	catch (const RuntimeError& e)
	{
		EXPECT_STREQ(e.what(), "No \"+\" function for #(#(...)) and 1");
	}
	// An array that holds one array at each place, 2^40 of them deep down: the text stops.
	theListener().Clear();
	ExecuteScript("a = #(1); for i = 1 to 40 do a = #(a, a); print a");
	const std::string text = theListener().Text();
	EXPECT_LE(text.size(), (size_t(16) << 20) + 2 * Deepest + 16);
	EXPECT_NE(text.find("#(#(#(1), #(1)), #(#(1), #(1)))"), std::string::npos);
	EXPECT_NE(text.find("..."), std::string::npos);
}

// A failure's text quotes a value as print does up to 256 bytes, then its start and "..."; print
// and format still write it whole.
TEST_F(HostScript, FailuresQuoteLongValuesByTheirStart)
{
	const auto times = [](const std::string& s, int n)
	{
		std::string out;
		for (int i = 0; i < n; ++i)
			out += s;
		return out;
	};
	const std::string hundreds = "a = #(); for i = 1 to 1000 do append a 100; ";
	const struct
	{
		std::string Script, Message;
	} cases[] = {
	    {"s = \"a\\\"b\"; s.count", "Unknown property: \"count\" in \"a\\\"b\""},
	    {"sin #(1, \"x\", [1,2,3])", "Type error: sin got #(1, \"x\", [1,2,3]), expected Float"},
	    {"s = \"" + times("a", 255) + "\"; s.count", "Unknown property: \"count\" in \"" + times("a", 255) + "\""},
	    {"s = \"" + times("a", 256) + "\"; s.count", "Unknown property: \"count\" in \"" + times("a", 255) + "...\""},
	    {"sin \"" + times("a", 50000) + "\"", "Type error: sin got \"" + times("a", 255) + "...\", expected Float"},
	    // An escape or a UTF-8 character is never split.
	    {"sin \"" + times("\\\"", 300) + "\"", "Type error: sin got \"" + times("\\\"", 128) + "...\", expected Float"},
	    {"sin \"" + times("\xc3\xa9", 300) + "\"",
	     "Type error: sin got \"" + times("\xc3\xa9", 128) + "...\", expected Float"},
	    {hundreds + "a.foo", "Unknown property: \"foo\" in #(" + times("100, ", 51) + "...)"},
	    {hundreds + "a + 1", "No \"+\" function for #(" + times("100, ", 51) + "...) and 1"},
	    {"a = #(); for i = 1 to 100000 do a = #(a); sin a",
	     "Type error: sin got " + times("#(", 128) + "..." + times(")", 128) + ", expected Float"},
	    {"sin #(\"" + times("a", 1000) + "\", 2)",
	     "Type error: sin got #(\"" + times("a", 253) + "...\"), expected Float"},
	    {"Plane lengthsegs:\"" + times("a", 1000) + "\"",
	     "lengthsegs: Unable to convert: \"" + times("a", 255) + "...\" to type: Integer"},
	    // A node of a long name as a string is, its escapes whole and its quoted name closed.
	    {"b = Box name:\"" + times("a", 1000) + "\"; b + 1", "No \"+\" function for $" + times("a", 255) + "... and 1"},
	    {"b = Box name:\"" + times("\\t", 300) + "\"; sin b",
	     "Type error: sin got $'" + times("\\x09", 64) + "...', expected Float"},
	    {"b = Box name:\"" + times("a", 300) + "\"; sin #(b, 1)",
	     "Type error: sin got #($" + times("a", 253) + "...), expected Float"},
	    // format's text as the script writes it, its escapes whole.
	    {"format \"" + times("%", 1000) + "\" 1", "format: 1 argument(s) left over for \"" + times("%", 255) + "...\""},
	    {"format \"" + times("\\n", 300) + "%\"", "format: more % than arguments in \"" + times("\\n", 128) + "...\""},
	};
	for (const auto& c : cases)
		try
		{
			ExecuteScript(c.Script);
			ADD_FAILURE() << c.Script.substr(0, 40);
		}
		catch (const MAXScriptException& e)
		{
			EXPECT_EQ(std::string(e.what()), c.Message) << c.Script.substr(0, 40);
		}
	expectPrinted({
	    {("s = \"" + times("a", 1000) + "\"; print s").c_str(), {"\"" + times("a", 1000) + "\""}},
	    {(hundreds + "format \"%\\n\" a").c_str(), {"#(" + times("100, ", 999) + "100)"}},
	});
}

// Each failure is told at the line of its own expression, quoting the statement's part on that
// line; what the reader refuses stops the script before its first statement.
TEST_F(HostScript, FailuresAreToldAtTheirOwnLine)
{
	using namespace std::string_literals;
	struct CWatcher : ScriptWatcher
	{
		std::vector<std::string> Errors;
		void OnError(const ScriptCall& c, const std::exception& e) override
		{
			Errors.push_back(std::to_string(c.Line) + " " + c.Text + ": " + e.what());
		}
	};
	const struct
	{
		std::string Script;
		const char* Told;
		std::vector<std::string> Printed;
	} cases[] = {
	    {"for i = 1 to 3 do (\n\tprint i\n\tx = #(1)[i + 1]\n)",
	     "3 x = #(1)[i + 1]: -- Array index 2 out of range 1 to 1",
	     {"1"}},
	    // A body on the lines after its do, then or else: the part of it on the line that failed.
	    {"for i = 1 to 3 do\n(\n\tprint i\n\tx = #(1)[i + 1]\n)",
	     "4 x = #(1)[i + 1]: -- Array index 2 out of range 1 to 1",
	     {"1"}},
	    {"if true then\n\tprint #(1)[2] + 1", "2 print #(1)[2] + 1: -- Array index 2 out of range 1 to 1", {}},
	    {"if false then print 1\nelse\n(\n\tprint 2; print #(1)[2]\n)",
	     "4 print 2; print #(1)[2]: -- Array index 2 out of range 1 to 1",
	     {"2"}},
	    {"a = #(1)\nfor x in a do\n\tfor y in 3 do print y",
	     "3 for y in 3 do print y: for ... in: 3 is not a collection",
	     {}},
	    // Statements apart on one line are parts of it.
	    {"for i = 1 to 3 do (print i; x = #(1)[i + 1])",
	     "1 for i = 1 to 3 do (print i; x = #(1)[i + 1]): -- Array index 2 out of range 1 to 1",
	     {"1"}},
	    {"print 0; for i = 1 to 3 do (\n\tprint i; x = #(1)[i + 1]\n)",
	     "2 print i; x = #(1)[i + 1]: -- Array index 2 out of range 1 to 1",
	     {"0", "1"}},
	    {"if 1 then (\n\tprint 2\n)", "1 if 1 then (: Type error: if, and, or, not got 1, expected BooleanClass", {}},
	    {"print 1; y = 2\nprint y nothingHere", "2 print y nothingHere: -- Undefined variable: nothingHere", {"1"}},
	    {"print 1\nfoo 2\nprint 3", "2 foo 2: unknown function foo", {"1"}},
	    // The reader's and the parser's refusals, before anything runs.
	    {"print 1\nprint \"open\nmore\n", "2 print \"open: Syntax error: string not closed", {}},
	    // The byte order mark an editor saves is no part of the first line.
	    {"\xEF\xBB\xBFprint \"open", "1 print \"open: Syntax error: string not closed", {}},
	    {"print 1\nprint \x7f 2", "2 print \\x7f 2: Syntax error: unexpected '\\x7f'", {}},
	    {"print 1\nx = \"a\\q\"", "2 x = \"a\\q\": Syntax error: unknown escape \\q", {}},
	    // A UTF-8 character outside a string or a quoted name is shown whole; a byte of none as \xNN,
	    // on the line quoted too, which a terminal would show as nothing or as marks.
	    {"print 1\nprint $K\xc3\xbcrbis", "2 print $K\xc3\xbcrbis: Syntax error: unexpected '\xc3\xbc'", {}},
	    {"x = \xe2\x82\xac", "1 x = \xe2\x82\xac: Syntax error: unexpected '\xe2\x82\xac'", {}},
	    {"x = \xff\xbc", "1 x = \\xff\\xbc: Syntax error: unexpected '\\xff'", {}},
	    {"x = \xc3", "1 x = \\xc3: Syntax error: unexpected '\\xc3'", {}},
	    {"x = \xed\xa0\x80", "1 x = \\xed\\xa0\\x80: Syntax error: unexpected '\\xed'", {}},
	    {"x = \xe2\x82: 1", "1 x = \\xe2\\x82: 1: Syntax error: unexpected '\\xe2'", {}},
	    {"x = \xf4\x90\x80\x80", "1 x = \\xf4\\x90\\x80\\x80: Syntax error: unexpected '\\xf4'", {}},
	    // The parser's refusals quote the line the same way, a string's bytes as any.
	    {"x = \"caf\xe9\" +", "1 x = \"caf\\xe9\" +: Syntax error: value expected", {}},
	    {"x = \"caf\xc3\xa9\" = = 1", "1 x = \"caf\xc3\xa9\" = = 1: Syntax error: end of statement expected", {}},
	    {"print \"a\x01"
	     "b\" +",
	     "1 print \"a\\x01b\" +: Syntax error: value expected",
	     {}},
	    {"print 1\ntry (print 2) catch ()",
	     "2 try (print 2) catch (): Syntax error: the script language has no 'try'",
	     {}},
	    {"while true do print 1", "1 while true do print 1: Syntax error: the script language has no 'while'", {}},
	    {"fn f x = x", "1 fn f x = x: Syntax error: the script language has no 'fn'", {}},
	    {"x = 1\nfor i = 1 to 2 do (\n\tprint i\n\ty = = 2\n)", "4 y = = 2: Syntax error: value expected", {}},
	    {"x = 1\nfor i = 1 to 2 do\n(\n\tprint i\n\ty = = 2\n)", "5 y = = 2: Syntax error: value expected", {}},
	    {"print 1\nprint (2", "2 print (2: Syntax error: ')' expected", {}},
	    // A ';' ends a statement where a line's end would not; a continued statement's error is
	    // told at its own line.
	    {"x = 1 +; 2", "1 x = 1 +: Syntax error: value expected", {}},
	    {"x = #(1,; 2)", "1 x = #(1,; 2): Syntax error: value expected", {}},
	    {"print 1\nx = #(1,\n 2 3)", "3 2 3): Syntax error: ',' or ')' expected in array", {}},
	    {"print 1\nx = 2 +\n", "2 x = 2 +: Syntax error: value expected", {}},
	    // A NUL is no text, wherever it is.
	    {"print 1\nprint \"a\0b\""s, "2 print \"a\\x00b\": Syntax error: unexpected '\\x00'", {}},
	    {"print 1\n-- a\0b\nprint 2"s, "2 -- a\\x00b: Syntax error: unexpected '\\x00'", {}},
	    {"print 1\nprint $'a\\\0'"s, "2 print $'a\\\\x00': Syntax error: unexpected '\\x00'", {}},
	    {"print \"a\\\0\""s, "1 print \"a\\\\x00\": Syntax error: unexpected '\\x00'", {}},
	};
	for (const auto& c : cases)
	{
		theListener().Clear();
		CWatcher w;
		EXPECT_ANY_THROW(ExecuteScript(c.Script, &w)) << c.Script;
		EXPECT_EQ(w.Errors, std::vector<std::string>{c.Told}) << c.Script;
		EXPECT_EQ(theListener().Lines(), c.Printed) << c.Script;
	}
	// Without a watcher the text names the line itself.
	try
	{
		ExecuteScript("print 1\n\nprint \"open\n\n");
		ADD_FAILURE();
	}
	catch (const CompileError& e)
	{
		EXPECT_STREQ(e.what(), "Syntax error: at line 3, string not closed");
	}
	// A property may have such a name.
	EXPECT_THROW(ExecuteScript("x = #(1); x.case"), RuntimeError);
}

// A script reads alike whatever its lines end with: a line feed, a carriage return and line
// feed, or a carriage return alone, its errors told at the same lines.
TEST_F(HostScript, LinesEndAlikeWithLfCrLfOrCr)
{
	struct CWatcher : ScriptWatcher
	{
		std::string Error;
		void OnError(const ScriptCall& c, const std::exception& e) override
		{
			Error = std::to_string(c.Line) + " " + c.Text + ": " + e.what();
		}
	};
	const struct
	{
		const char* Script; // its lines ended by \n, each replaced by the line end tried
		std::vector<std::string> Printed;
		const char* Told; // the error, none for a script that runs through
	} cases[] = {
	    {"x = 2 + -- a comment\n3\nprint x\nfor i = 1 to 2 do\n(\n\tprint i\n)", {"5", "1", "2"}, nullptr},
	    {"a = #(1,\n2)\nprint a.count\nprint a[3]", {"2"}, "4 print a[3]: -- Array index 3 out of range 1 to 2"},
	    {"s = \"two\nlines\"\nprint 1\nfoo 2", {"1"}, "4 foo 2: unknown function foo"},
	    {"print 1\nprint $'a\nb'\nfoo 2", {"1", "undefined"}, "4 foo 2: unknown function foo"},
	    {"print 1\n\nprint \"open\n\n", {}, "3 print \"open: Syntax error: string not closed"},
	    {"print 1\n-- note\nx = = 2", {}, "3 x = = 2: Syntax error: value expected"},
	};
	for (const char* end : {"\n", "\r\n", "\r"})
		for (const auto& c : cases)
		{
			std::string script;
			for (const char* p = c.Script; *p; ++p)
				script += *p == '\n' ? std::string(end) : std::string(1, *p);
			theListener().Clear();
			CWatcher w;
			try
			{
				ExecuteScript(script, &w);
				EXPECT_FALSE(c.Told) << script;
			}
			catch (const std::exception&)
			{
				EXPECT_EQ(w.Error, c.Told ? c.Told : "") << script;
			}
			EXPECT_EQ(theListener().Lines(), c.Printed) << script;
		}
}

// A long name or text of the script is quoted in a message by its first bytes, "..." and its
// length, the message's own words kept; so is it in the call a failure line quotes.
TEST_F(HostScript, LongNamesAreQuotedByTheirStartAndLength)
{
	const std::string name(1000, 'n'), shown = std::string(QuotedNameBytes, 'n') + "... (1000 bytes)";
	struct CWatcher : ScriptWatcher
	{
		std::string Text, What;
		std::vector<std::string> Undefined;
		void OnError(const ScriptCall& c, const std::exception& e) override
		{
			Text = c.Text;
			What = e.what();
			Undefined = c.Undefined;
		}
	};
	const struct
	{
		std::string Script, Told;
	} cases[] = {
	    {name + " 1", "unknown function " + shown},
	    {"patch." + name + " 1",
	     "unknown function patch." + std::string(QuotedNameBytes - 6, 'n') + "... (1006 bytes)"},
	    {"print " + name, "-- Undefined variable: " + shown},
	    {"b = Box(); print b." + name, "Unknown property: \"" + shown + "\" in $Box"},
	    {"b = Box(); b." + name + " = 1", "Cannot set property: \"" + shown + "\" in $Box"},
	    {"Box " + name + ":3", "Box: unknown keyword " + shown + ":"},
	    {"Omnilight " + name + ":3", "Omnilight: unknown parameter " + shown + ":"},
	    {"print 1 " + name + ":2", "print takes no keyword arguments (" + shown + ":)"},
	};
	for (const auto& c : cases)
	{
		Ip->ResetScene();
		CWatcher w;
		EXPECT_ANY_THROW(ExecuteScript(c.Script, &w));
		EXPECT_EQ(w.What, c.Told) << c.Script.substr(0, 20);
		EXPECT_LE(QuotedCall(w.Text).size(), QuotedCallBytes + QuotedNameBytes + 20) << c.Script.substr(0, 20);
	}
	// A file's name, wherever the reason names it, past the longest path.
	const std::string path(5000, 'p'), shownPath = std::string(QuotedTextBytes, 'p') + "... (5000 bytes)";
	SetMergeSceneHandler(
	    [](const std::string& path, std::string* error)
	    {
		    *error = "no file " + path + " (" + path + ")";
		    return false;
	    });
	try
	{
		ExecuteScript("mergeMAXFile \"" + path + "\"");
		ADD_FAILURE();
	}
	catch (const RuntimeError& e)
	{
		EXPECT_EQ(e.what(), "mergeMAXFile: no file " + shownPath + " (" + shownPath + ")");
	}
	SetMergeSceneHandler(nullptr);
	// A node that does not exist, named where a call failed.
	CWatcher w;
	EXPECT_ANY_THROW(ExecuteScript("Box name:\"B\"; VyxNoSuch $" + name, &w));
	EXPECT_EQ(w.Undefined, std::vector<std::string>{"no node named " + shown});
	// A call quotes each long name and string so, a string's quotes kept, short ones whole.
	const std::string text = "f \"" + path + "\" $'" + name + "' #" + name + " \"" + name + "\"";
	EXPECT_EQ(QuotedCall(text), "f \"" + shownPath + "\" $'" + shown + "' #" + shown + " \"" + name + "\"");
}

// A message quotes a long call by its arrays' first elements and last, on one line; what has no
// array to shorten, or does not read, is quoted whole.
TEST(HostScriptQuote, ALongCallKeepsTheEndsOfItsArrays)
{
	const auto nodes = [](const char* letter, int count)
	{
		std::string list;
		for (int i = 1; i <= count; ++i)
			list += (i > 1 ? ", $" : "$") + std::string(letter) + (i < 10 ? "0" : "") + std::to_string(i);
		return list;
	};
	const std::string points = []
	{
		std::string list = "[1, 2, 3]";
		for (int i = 1; i < 14; ++i)
			list += ", [1, 2, 3]";
		return list;
	}();
	const std::string noArray = "VyxExportShapeEx $Box01 \"/home/artist/project/exports/shapes/box.shape\" false true "
	                            "\"/home/artist/project/exports/lightmaps\" 0 0.5 2 false false false";
	const struct
	{
		std::string Call, Quoted;
	} cases[] = {
	    {"VyxExportShape $Box01 \"out/box.shape\"", "VyxExportShape $Box01 \"out/box.shape\""},
	    {"VyxExportAnimation #(" + nodes("b", 30) + ") \"a.anim\" false",
	     "VyxExportAnimation #($b01, $b02, $b03, $b04, $b05, $b06, $b07, $b08, $b09, $b10, $b11, $b12, ... $b30) "
	     "\"a.anim\" false"},
	    // At most QuotedCallBytes kept whole; one more and it is cut.
	    {"f #(" + nodes("b", 10) + ") \"" + std::string(54, 'x') + "\"",
	     "f #(" + nodes("b", 10) + ") \"" + std::string(54, 'x') + "\""},
	    {"f #(" + nodes("b", 10) + ") \"" + std::string(55, 'x') + "\"",
	     "f #(" + nodes("b", 8) + ", ... $b10) \"" + std::string(55, 'x') + "\""},
	    // Cut between the array's own elements, never inside one.
	    {"f #(" + points + ") 1",
	     "f #([1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], [1, 2, 3], ... "
	     "[1, 2, 3]) 1"},
	    // The longest array first, then the next while the call is still too long.
	    {"f #(" + nodes("a", 20) + ") #(" + nodes("b", 20) + ")",
	     "f #($a01, ... $a20) #(" + nodes("b", 14) + ", ... $b20)"},
	    // An array inside a part left out is not shortened again.
	    {"f #(#(" + nodes("a", 30) + "), #(" + nodes("b", 30) + "), #(" + nodes("c", 30) + "))",
	     "f #(#($a01, ... $a30), ... #(" + nodes("c", 13) + ", ... $c30))"},
	    {noArray, noArray},
	    {"f #(\"" + std::string(60, 'a') + "\", \"" + std::string(60, 'b') + "\")",
	     "f #(\"" + std::string(60, 'a') + "\", \"" + std::string(60, 'b') + "\")"},
	    {"print \"" + std::string(130, 'a'), "print \"" + std::string(130, 'a')},
	    {"f #(1,\r\n2) \"x\"  ", "f #(1, 2) \"x\""},
	    // A call over several lines: its line ends and indentation as one space each, cut as on one.
	    {"f #(\n\t" + nodes("b", 30) + "\n) \"a.anim\"", "f #( $b01, $b02, $b03, $b04, $b05, $b06, $b07, $b08, $b09, "
	                                                     "$b10, $b11, $b12, $b13, $b14, $b15, ... $b30 ) \"a.anim\""},
	};
	for (const auto& c : cases)
		EXPECT_EQ(QuotedCall(c.Call), c.Quoted) << c.Call;
}

// A loop frees the values its passes made that nothing holds as it goes; what is held stays.
TEST_F(HostScript, LoopsFreeTheirValuesAsTheyGo)
{
	collectValues();
	EXPECT_EQ(ExecuteScript("x = 0; for i = 1 to 500 do for j = 1 to 200 do x = i * j + 1; x")->to_int(), 100001);
	EXPECT_LT(liveValues(), 20000u);
	collectValues();
	expectPrinted({
	    {"a = #(); for i = 1 to 20000 do append a (i * 2); s = 0; for v in a do s = s + v; print s; print a.count",
	     {"400020000", "20000"}},
	    {"a = #(); for i = 1 to 20000 do (b = #(i, \"x\" + \"y\"); append a b); print a[19999]", {"#(19999, \"xy\")"}},
	    {"a = #(#()); for i = 1 to 20000 do (a[1][i] = [i, 0, 0]); print a[1][12345]", {"[12345,0,0]"}},
	    {"last = undefined; for i = 1 to 20000 do (last = #(i)); print last", {"#(20000)"}},
	});
	// The pass count is bounded before the first pass runs.
	theListener().Clear();
	EXPECT_THROW(ExecuteScript("for i = 1 to 20000000 do print i"), RuntimeError);
	EXPECT_TRUE(theListener().Text().empty());
}

// Building up values is linear in the work: a loop's collection looks at the values its passes
// made and at the arrays written since it began, not at all that older loops keep, and a string
// built piece by piece appends to its text in place.
TEST_F(HostScript, BuildingUpValuesIsLinear)
{
	collectValues();
	const CPrintCase cases[] = {
	    {"a = #(); for i = 1 to 200000 do append a i; print a.count; print a[200000]", {"200000", "200000"}},
	    {"a = #(); for i = 1 to 200000 do a[i] = i * 2; print a[199999]", {"399998"}},
	    // Rows of more values than a collection waits for, kept in an array made before.
	    {"a = #(); for i = 1 to 60 do (row = #(); for j = 1 to 5000 do append row (i * j); append a row)\n"
	     "print a.count; print a[60][5000]; print a[1][1]",
	     {"60", "300000", "1"}},
	    // An array made before all loops, grown by each inner one.
	    {"a = #(#()); for i = 1 to 60 do (for j = 1 to 5000 do a[1][(i - 1) * 5000 + j] = j)\nprint a[1].count",
	     {"300000"}},
	};
	for (const CPrintCase& c : cases)
	{
		const ScriptValueWork before = scriptValueWork();
		expectPrinted({c});
		const ScriptValueWork after = scriptValueWork();
		EXPECT_LT(after.Looked - before.Looked, 4 * (after.Made - before.Made)) << c.Script;
		collectValues();
	}
	// 100000 pieces of 10 characters copied once or twice in all, not 100000 times over.
	const ScriptValueWork before = scriptValueWork();
	expectPrinted({{"s = \"\"; for i = 1 to 100000 do s = s + \"abcdefghij\"\n"
	                "t = \"\"; for i = 1 to 200 do t = t + \"abcdefghij\"; print (s == t); print (s < t + \"a\")",
	                {"false", "false"}}});
	EXPECT_LT(scriptValueWork().Copied - before.Copied, 4000000u);
}

namespace
{
// Reads each string a call is given as its C string, as a batch host looks at the files they name.
struct CStringReader : ScriptWatcher
{
	size_t Read = 0;
	void OnCall(const ScriptCall& call) override
	{
		for (Value* a : call.Args)
			if (is_string(a))
				Read += std::strlen(a->to_string());
	}
};
} // namespace

// A string grown in a loop and read by a function each pass (format, a plug-in's primitive, a
// node's name, the watcher) is appended to in place, not copied whole at each pass.
TEST_F(HostScript, StringReadEachPassIsNotCopied)
{
	const struct
	{
		const char* Script;
		const char* Last; // what the script ends on, the string by default
	} cases[] = {
	    {"s = \"\"; for i = 1 to 2000 do (s = s + \"ab\"; format \"%\" s)", nullptr},
	    {"s = \"\"; for i = 1 to 2000 do (s = s + \"ab\"; testSay s)", nullptr},
	    {"b = Box(); s = \"\"; for i = 1 to 2000 do (s = s + \"ab\"; b.name = s)", "b.name"},
	};
	std::string ab;
	for (int i = 0; i < 2000; ++i)
		ab += "ab";
	for (const auto& c : cases)
	{
		theListener().Clear();
		CStringReader reader;
		const ScriptValueWork before = scriptValueWork();
		Value* last = ExecuteScript(std::string(c.Script) + "\n" + (c.Last ? c.Last : "s"), &reader);
		EXPECT_LT(scriptValueWork().Copied - before.Copied, 40000u) << c.Script;
		ASSERT_TRUE(is_string(last)) << c.Script;
		EXPECT_EQ(static_cast<String*>(last)->view(), ab) << c.Script;
		collectValues();
	}
	// What a call was given stays as it was while the call runs; the strings made after it keep
	// their own characters.
	expectPrinted(
	    {{"s = \"a\" + \"b\"; testSay s; t = s + \"c\"; testSay s; testSay t; u = s + \"d\"; testSay t; testSay u",
	      {"ab", "ab", "abc", "abc", "abd"}}});
}

// Strings that share characters keep their own whatever is appended after them.
TEST_F(HostScript, StringsMadeFromOneAnotherKeepTheirText)
{
	expectPrinted({
	    {"s = \"ab\"; t = s + \"c\"; u = s + \"d\"; v = t + \"e\"; w = v + v; print #(s, t, u, v, w)",
	     {"#(\"ab\", \"abc\", \"abd\", \"abce\", \"abceabce\")"}},
	    {"s = \"ab\"; t = s + \"c\"; u = s + \"d\"; format \"%,%,%\\n\" s t u; print (s == \"ab\"); print (t > u)",
	     {"ab,abc,abd", "true", "false"}},
	    // Given out as a C string, then appended to: what was given stays.
	    {"s = \"x\" + \"y\"; format \"%\\n\" s; t = s + \"z\"; format \"% %\\n\" s t", {"xy", "xy xyz"}},
	});
	auto* s = static_cast<String*>(ExecuteScript("s = \"pre\" + \"fix\"; t = s + \"ed\"; s"));
	EXPECT_STREQ(s->to_string(), "prefix");
	// A C string given out stays as it was once the string is appended to.
	auto* a = new String("ab");
	const char* given = a->to_string();
	String* b = String::concat(a, new String("cd"));
	EXPECT_STREQ(given, "ab");
	EXPECT_STREQ(b->to_string(), "abcd");
	EXPECT_STREQ(String::concat(b, b)->to_string(), "abcdabcd");
}

namespace
{
// A small budget for the memory the script's values take, so that a test reaches it soon; the
// one before is given back.
class HostScriptBudget : public HostScript
{
protected:
	void SetUp() override
	{
		HostScript::SetUp();
		collectValues();
		Before = setValueBudget(Budget);
	}
	void TearDown() override
	{
		HostScript::TearDown();
		setValueBudget(Before);
	}
	static constexpr size_t Budget = size_t(8) << 20;
	size_t Before = 0;
};

// The first error a script's run tells: its line, the part of the statement quoted, the reason.
struct CFirstError : ScriptWatcher
{
	void OnError(const ScriptCall& c, const std::exception& e) override
	{
		Line = c.Line;
		Text = c.Text;
		What = e.what();
	}
	int Line = 0;
	std::string Text, What;
};
} // namespace

// What a loop's pass named that does not exist is told with that pass's failure alone, not with
// every earlier pass's again.
TEST_F(HostScript, APassTellsWhatItNamedThatDoesNotExist)
{
	struct CWatcher : ScriptWatcher
	{
		std::vector<std::string> Undefined;
		void OnError(const ScriptCall& c, const std::exception&) override { Undefined = c.Undefined; }
	} w;
	EXPECT_THROW(ExecuteScript("for i = 1 to 100000 do (x = $Missing; if i == 100000 then y = #(1)[2])", &w),
	             RuntimeError);
	EXPECT_EQ(w.Undefined, std::vector<std::string>{"no node named Missing"});
}

// A number literal starts with a point after a space, as anywhere else; every NaN prints alike.
TEST_F(HostScript, NumbersReadAndPrintAsWritten)
{
	expectPrinted({
	    {"print .5; x = .25; print x; print #(.5, -.5); print (1 + .5); format \"% %\\n\" .5 2",
	     {"0.5", "0.25", "#(0.5, -0.5)", "1.5", "0.5 2"}},
	    {"n = 0.0 / 0.0; print n; print (0.0 - n); print [n, 1, -n]; format \"%\\n\" #(n)",
	     {"nan", "nan", "[nan,1,nan]", "#(nan)"}},
	});
	EXPECT_THROW(ExecuteScript("x = #(1); print x.5"), CompileError);
}

// A syntax error in a long line quotes the part of it around the error, or the line with its
// arrays shortened when that keeps the error.
TEST_F(HostScript, ALongLineIsQuotedAroundItsSyntaxError)
{
	std::string many, utf8;
	for (int i = 0; i < 2000; ++i)
		many += "1, ", utf8 += "\xc3\xa9";
	const struct
	{
		std::string Text, Shown, Why;
	} cases[] = {
	    {"print #(" + many + "1 2)", "print #(1, 1, 1, ", "',' or ')' expected in array"},
	    {"print #(" + many + "1 2)", "1 2)", "',' or ')' expected in array"},
	    {"x = \"" + std::string(3000, 'x') + "\" 1 2", "... xxx", "end of statement expected"},
	    {"x = \"" + std::string(3000, 'x') + "\" 1 2", "xx\" 1 2", "end of statement expected"},
	    {"print #(" + many + "\x7f" + many + "1)", "... ", "unexpected '\\x7f'"},
	    {"print #(" + many + "\x7f" + many + "1)", "1, \\x7f1, ", "unexpected '\\x7f'"},
	    {"print #(" + many + "\"a\\q\" " + many + "1)", "1, \"a\\q", "unknown escape \\q"},
	    // Bytes of no UTF-8 character, quoted as \xNN, count as they are shown; a UTF-8 character
	    // is kept whole.
	    {"x = " + std::string(200, '\x80'), "x = \\x80\\x80", "unexpected '\\x80'"},
	    {"x = 1 + " + std::string(100, 'a') + " " + std::string(200, '\x80'), "a \\x80\\x80", "unexpected '\\x80'"},
	    {"x = \"" + std::string(300, '\xe9') + "\" +", "\\xe9\\xe9\" +", "value expected"},
	    {"x = \"" + utf8 + "\" 1 2", "\xc3\xa9\" 1 2", "end of statement expected"},
	    {"x = \"" + utf8 + "\" 1 2", "... \xc3\xa9", "end of statement expected"},
	};
	for (const auto& c : cases)
	{
		CFirstError told;
		EXPECT_THROW(ExecuteScript(c.Text, &told), CompileError);
		EXPECT_EQ(told.Line, 1);
		EXPECT_EQ(told.What, "Syntax error: " + c.Why);
		// As the host's messages quote it.
		const std::string shown = QuotedCall(told.Text);
		EXPECT_NE(shown.find(c.Shown), std::string::npos) << shown;
		EXPECT_LE(shown.size(), QuotedCallBytes + 4) << shown;
	}
}

// A loop that makes objects without end stops at its line once the host holds more memory than
// objects may fill, the scene kept as far as it got; a later script makes more within the room.
TEST_F(HostScript, ObjectsAreMadeWithinTheHostsMemory)
{
	ASSERT_GT(ResidentBytes(), 0);
	for (const char* make : {"Plane lengthsegs:50 widthsegs:50", "Box()", "QuadPatch lengthsegs:20 widthsegs:20",
	                         "Omnilight()", "VyxMaterial()", "b = Box(); b.height = 2"})
	{
		// Each pass adds a plane of 5000 faces too: 2000 of them take several times the room.
		const CObjectMemoryLimit limit(size_t(ResidentBytes()) + (size_t(48) << 20));
		const int before = Ip->GetRootNode()->NumberOfChildren();
		CFirstError told;
		try
		{
			ExecuteScript(std::string("x = 1\nfor i = 1 to 2000 do (") + make + "; Plane lengthsegs:50 widthsegs:50)",
			              &told);
			ADD_FAILURE() << make << ": no error";
		}
		catch (const RuntimeError& e)
		{
			EXPECT_NE(std::string(e.what()).find("-- Too much memory: the host holds "), std::string::npos) << e.what();
		}
		EXPECT_EQ(told.Line, 2) << make;
		const int made = Ip->GetRootNode()->NumberOfChildren() - before;
		EXPECT_GT(made, 1) << make;
		EXPECT_LT(made, 4000) << make;
	}
	Ip->ResetScene();
	collectValues();
}

// Sizes a script sets are checked against the host's memory where they turn into memory: making or
// remaking a primitive, and converting a patch object to triangles, are refused before they take
// it, each object left as it was.
TEST_F(HostScript, SizesTurnIntoMemoryWithinTheHostsRoom)
{
	ASSERT_GT(ResidentBytes(), 0);
	const auto refused = [](const std::string& script, const char* what)
	{
		const CObjectMemoryLimit limit(size_t(ResidentBytes()) + (size_t(16) << 20));
		try
		{
			ExecuteScript(script);
			ADD_FAILURE() << script << ": no error";
		}
		catch (const RuntimeError& e)
		{
			const std::string text = e.what();
			EXPECT_NE(text.find("-- Too much memory: the host would hold "), std::string::npos) << text;
			EXPECT_NE(text.find(what), std::string::npos) << text;
			EXPECT_NE(text.find("; a script makes none past "), std::string::npos) << text;
		}
	};
	const int before = Ip->GetRootNode()->NumberOfChildren();
	refused("QuadPatch lengthsegs:200 widthsegs:200", "with a patch grid of 200 by 200 segments");
	refused("Plane lengthsegs:1000 widthsegs:1000", "with a plane of 1000 by 1000 segments");
	EXPECT_EQ(Ip->GetRootNode()->NumberOfChildren(), before);
	// A size set keeps the object as it stood.
	ExecuteScript("q = QuadPatch lengthsegs:2 widthsegs:100 name:\"Q\"");
	refused("$Q.lengthsegs = 1000", "with a patch grid of 100 by 1000 segments");
	EXPECT_EQ(ExecuteScript("$Q.lengthsegs")->to_int(), 2);
	auto* q = static_cast<PatchObject*>(Ip->GetINodeByName("Q")->GetObjectRef());
	EXPECT_EQ(q->patch.numPatches, 200);
	// Triangles at the most steps: refused before any is made, the object and its stack unharmed.
	const PatchMesh grid = QuadPatchGrid(10, 10, 1.f, 1.f);
	PatchObject fine;
	fine.patch = grid;
	fine.SetMeshSteps(100);
	{
		const CObjectMemoryLimit limit(size_t(ResidentBytes()) + (size_t(16) << 20));
		try
		{
			fine.ConvertToType(0, triObjectClassID);
			ADD_FAILURE() << "no error";
		}
		catch (const RuntimeError& e)
		{
			EXPECT_NE(std::string(e.what()).find("with the mesh of 100 patches at 100 steps"), std::string::npos)
			    << e.what();
		}
	}
	fine.SetMeshSteps(1);
	std::unique_ptr<Object> tri(fine.ConvertToType(0, triObjectClassID));
	EXPECT_EQ(static_cast<TriObject*>(tri.get())->mesh.getNumFaces(), 100 * 8);
	// Whatever sizes a mesh, a patch mesh grows within the room, or not at all.
	{
		const CObjectMemoryLimit limit(size_t(ResidentBytes()) + (size_t(16) << 20));
		Mesh m;
		PatchMesh pm;
		EXPECT_THROW(m.setNumVerts(10000000), RuntimeError);
		EXPECT_THROW(m.setNumFaces(10000000), RuntimeError);
		EXPECT_THROW(pm.setNumPatches(1000000), RuntimeError);
		EXPECT_THROW(pm.setNumVecs(1000000, TRUE), RuntimeError);
		EXPECT_EQ(m.getNumVerts() + m.getNumFaces() + pm.numPatches + pm.numVecs, 0);
		EXPECT_TRUE(m.setNumVerts(1000));
		EXPECT_TRUE(pm.setNumPatches(1000));
	}
	Ip->ResetScene();
	collectValues();
}

// What the budget counts of the values a script holds is no less than the heap they take: each
// kind of value, kept by the thousand, and a run of many integers.
TEST_F(HostScript, TheBudgetCountsWhatValuesTake)
{
	ExecuteScript("b = Box name:\"B\"; b.material = VyxMaterial tTexture_1:(Bitmaptexture filename:\"a.png\")");
	const char* const made[] = {
	    "i * 2", "i * 0.5",     "\"ab\" + \"c\"",         "\"a longer string than fits in place\" + \"!\"",
	    "#abc",  "#(i)",        "#(i, i, i, i, i)",       "[i, 0, 0]",
	    "$B",    "$B.material", "$B.material.tTexture_1", "$B.pos",
	    "Box",
	};
	for (const char* m : made)
		for (const int count : {1000, 100000})
		{
			collectValues();
			const size_t before = VXTEST::liveHeapBytes();
			ExecuteScript("a = #(); for i = 1 to " + std::to_string(count) + " do append a (" + m + ")");
			const size_t took = VXTEST::liveHeapBytes() - before;
			EXPECT_GE(valueBytes(), took) << m << ", " << count << " values";
		}
	collectValues();
	Ip->ResetScene();
}

// An array literal is made once, as its statement runs: one that fits the budget is made whole,
// one past it stops the script at its line before it holds more.
TEST_F(HostScriptBudget, AnArrayLiteralTakesWhatItHoldsOnce)
{
	const auto literal = [](size_t items)
	{
		std::string s = "a = #(1";
		for (size_t i = 1; i < items; ++i)
			s += ",1";
		return s + ")";
	};
	// 60000 integers and their array take about 5 MiB of the 8.
	theListener().Clear();
	ExecuteScript("x = 2\n" + literal(60000) + "\nprint a.count");
	EXPECT_EQ(theListener().Lines(), std::vector<std::string>{"60000"});
	collectValues();
	CFirstError told;
	EXPECT_THROW(ExecuteScript("x = 2\n" + literal(150000) + "\nprint a.count", &told), RuntimeError);
	EXPECT_EQ(told.Line, 2);
	EXPECT_EQ(told.What.rfind("-- Too much memory: the script's values would take ", 0), 0u) << told.What;
	EXPECT_LE(valueBytes(), Budget);
}

// What reading a script takes while it runs grows with its text by a small factor, however short
// its tokens are.
TEST_F(HostScript, ReadingAScriptTakesLittleMoreThanItsText)
{
	struct CHeapAtCall : ScriptWatcher
	{
		void OnCall(const ScriptCall&) override { Bytes = VXTEST::liveHeapBytes(); }
		size_t Bytes = 0;
	};
	for (const char c : {';', '\n'})
	{
		const std::string text = std::string((size_t(1) << 20) - 16, c) + "print 1";
		CHeapAtCall w;
		const size_t before = VXTEST::liveHeapBytes();
		ExecuteScript(text, &w);
		ASSERT_GT(w.Bytes, before);
		EXPECT_LE(w.Bytes - before, 24 * text.size()) << int(c);
	}
}

// A run-time error in a long statement that is no call quotes the part of its line around where
// it stopped, as a syntax error does; a long array in it is shortened as in a call.
TEST_F(HostScript, ALongStatementIsQuotedAroundItsError)
{
	std::string sum = "1";
	for (int i = 0; i < 50000; ++i)
		sum += "+1";
	std::string many;
	for (int i = 0; i < 2000; ++i)
		many += "1, ";
	const struct
	{
		std::string Text;
		int Line;
		std::string Shown;
	} cases[] = {
	    {"a = " + sum + " + \"x\"", 1, "+1+1+1 + \"x\""},
	    {"a = " + sum + " + \"x\" + " + sum, 1, "+1+1 + \"x\" + 1+1"},
	    {"print 0\n(\n\ta = " + sum + " + \"x\"\n)", 3, "+1 + \"x\""},
	    {"a = #(" + many + "1) + \"x\"", 1, "a = #(1, 1, 1, "},
	};
	for (const auto& c : cases)
	{
		CFirstError told;
		EXPECT_THROW(ExecuteScript(c.Text, &told), RuntimeError);
		EXPECT_EQ(told.Line, c.Line);
		EXPECT_EQ(told.What.rfind("No \"+\" function for ", 0), 0u) << told.What;
		// As the host's messages quote it.
		const std::string shown = QuotedCall(told.Text);
		EXPECT_NE(shown.find(c.Shown), std::string::npos) << shown;
		EXPECT_LE(shown.size(), QuotedCallBytes + 4) << shown;
	}
}

// Strings and arrays that stay within their own bounds stop the script at the line that would
// take more than the budget for them all; what they took is given back when they go.
TEST_F(HostScriptBudget, WhatTheValuesTakeTogetherIsBounded)
{
	const std::string mebibyte = "\"" + std::string(size_t(1) << 20, 'x') + "\"";
	const struct
	{
		std::string Text;
		int Line;
		const char* Quoted;
	} cases[] = {
	    // Copies of a 1 MiB string kept in an array.
	    {"s = \"0123456789abcdef\"\nfor i = 1 to 16 do s = s + s\na = #()\nfor i = 1 to 400 do append a (s + \"!\")", 4,
	     "for i = 1 to 400 do append a (s + \"!\")"},
	    // Integers, each a value of its own.
	    {"a = #()\nfor i = 1 to 1000000 do append a i", 2, "for i = 1 to 1000000 do append a i"},
	    // Arrays grown by an index, each within the item cap.
	    {"keep = #()\nfor i = 1 to 100 do (\n\tb = #()\n\tb[600000] = 0\n\tappend keep b\n)", 4, "b[600000] = 0"},
	    // No loop: what the statements made is held to the script's end; a string made from one
	    // at its text's end shares its characters.
	    {"s = " + mebibyte + "\nt = s + s\nu = s + s\nv = s + s\nw = s + s", 5, "w = s + s"},
	    // A loop over an array walks a copy of its items: loops nested over one array take a copy
	    // each.
	    {"a = #()\na[300000] = 0\nfor x in a do\nfor y in a do\nfor z in a do\na[0]", 5, "for z in a do"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Text.substr(0, 80));
		CFirstError told;
		try
		{
			ExecuteScript(c.Text, &told);
			ADD_FAILURE() << "no error";
		}
		catch (const RuntimeError& e)
		{
			EXPECT_EQ(told.What, e.what());
		}
		EXPECT_EQ(told.Line, c.Line);
		EXPECT_EQ(told.Text, c.Quoted);
		EXPECT_EQ(told.What.rfind("-- Too much memory: the script's values would take ", 0), 0u) << told.What;
		EXPECT_TRUE(told.What.ends_with(" bytes; at most 8388608")) << told.What;
		EXPECT_LE(valueBytes(), Budget);
		collectValues();
		EXPECT_EQ(valueBytes(), 0u);
	}
}

// A loop that makes large values and drops them frees them as it goes: it runs to its end however
// much it makes in all.
TEST_F(HostScriptBudget, ALoopThatDropsWhatItMakesRunsOn)
{
	const CPrintCase cases[] = {
	    // 400 MiB of strings made, 4 MiB held at most.
	    {"s = \"0123456789abcdef\"\nfor i = 1 to 16 do s = s + s\nn = 0\n"
	     "for i = 1 to 200 do (t = s + \"!\"; a = #(t, t + \"?\"); n = n + 1)\nprint n",
	     {"200"}},
	    // Arrays of 20000 integers, one kept at a time.
	    {"for j = 1 to 30 do (a = #(); for i = 1 to 20000 do append a i)\nprint a[20000]", {"20000"}},
	    {"keep = #()\nfor i = 1 to 60 do (b = #(); b[200000] = i; keep[1] = b)\nprint keep[1][200000]", {"60"}},
	    // The copy of the items a loop walks goes with the loop.
	    {"a = #()\na[300000] = 0\nfor x in a do x\nfor x in a do x\nfor x in a do x\nfor x in a do x\nprint a.count",
	     {"300000"}},
	};
	for (const CPrintCase& c : cases)
	{
		expectPrinted({c});
		collectValues(); // as the host does after each script
		EXPECT_EQ(valueBytes(), 0u);
	}
}
