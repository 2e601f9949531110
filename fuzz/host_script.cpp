// Scripts read and run by the host's evaluator: raw text, or a script put together from the
// language's forms by the input's bytes. Loop bounds are capped here and a script of several loops
// is only read, so that no input runs for long, and what the values take is bounded well below the
// fuzzer's memory limit; the primitives a plug-in would give are stood in for, without files: one
// takes a node and a file name and writes nothing, one deletes the node it is given, as an attach
// does.
#include <cctype>
#include <string>

#include "fuzz_target.h"
#include "host/sdk.h"

using namespace VYXFUZZ;

namespace
{

Value* exportStub_cf(Value** args, int count)
{
	check_arg_count(fuzzExport, 2, count);
	type_check(args[0], MAXNode, "fuzzExport [node] [file]");
	(void)args[0]->to_node();
	(void)args[1]->to_string();
	return true_value;
}

Value* deleteStub_cf(Value** args, int count)
{
	check_arg_count(fuzzDelete, 1, count);
	type_check(args[0], MAXNode, "fuzzDelete [node]");
	GetCOREInterface()->DeleteNode(args[0]->to_node());
	return true_value;
}

// The forms a generated script is put together from, one a byte.
const char* const Forms[] = {
    "\n",
    "; ",
    "(",
    ")",
    "#(",
    "[",
    "]",
    ", ",
    " = ",
    ".",
    "x",
    "y",
    "a",
    "b",
    "n",
    "m",
    "o",
    "i",
    "1",
    "2",
    "2.5",
    "-1",
    "0",
    "\"t\"",
    "#name",
    "true",
    "false",
    "undefined",
    "$",
    "$Box*",
    "$'*a*'",
    "$B",
    "+",
    "-",
    "*",
    "/",
    "==",
    "!=",
    "<",
    ">=",
    " and ",
    " or ",
    "not ",
    "if ",
    " then ",
    " else ",
    "for i = 1 to 3 do ",
    "for x in ",
    " do ",
    "print ",
    "format \"% %\\n\" ",
    "append ",
    "classOf ",
    "superClassOf ",
    "isKindOf ",
    "Box()",
    "Box name:\"B\" height:2",
    "Plane lengthsegs:2",
    "QuadPatch()",
    "convertTo ",
    " PatchObject",
    "addModifier ",
    "objects",
    "selection",
    ".baseObject",
    ".modifiers",
    ".parent",
    ".children",
    ".name",
    ".pos",
    ".count",
    ".material",
    ".height",
    "[1]",
    "select ",
    "sin ",
    "sqrt ",
    "patch.getNumVerts ",
    "fuzzExport ",
    "fuzzDelete ",
    "\"f.shape\"",
    "local ",
    "global ",
    "-- c\n",
    "a[1] = a",
    "append a a",
    "x = #()",
    "b = Box()",
    "o = b.baseObject",
    "n = $B",
    "mergeMAXFile \"none.vxs\"",
    "try",
    "while ",
    "\"\\n\"",
    "VyxMaterial bLightMap:true",
    "Bitmaptexture filename:\"t.tga\"",
    "Omnilight multiplier:2",
    "targetSpot target:",
    ".material = ",
    "clearSelection()",
    " do\n",
    " then\n",
    "\nelse\n",
    "$'?*\\\\*a'",
    "a[9] = 0",
};

bool word(const std::string& text, size_t i, const char* w)
{
	const auto inName = [&](size_t at)
	{ return at < text.size() && (std::isalnum((unsigned char)text[at]) || text[at] == '_'); };
	const size_t n = std::char_traits<char>::length(w);
	if (i + n > text.size() || (i > 0 && inName(i - 1)) || inName(i + n))
		return false;
	for (size_t k = 0; k < n; ++k)
		if (std::tolower((unsigned char)text[i + k]) != w[k])
			return false;
	return true;
}

// Numbers of one digit, one loop and a few prints at most, or the script is only read: no input
// runs for long.
bool bounded(std::string& text)
{
	int loops = 0, prints = 0;
	size_t digits = 0;
	std::string out;
	for (size_t i = 0; i < text.size(); ++i)
	{
		const char c = text[i];
		digits = std::isdigit((unsigned char)c) ? digits + 1 : 0;
		if (digits <= 1)
			out += c;
		loops += word(text, i, "for");
		prints += word(text, i, "print") || word(text, i, "format");
	}
	text = out;
	return loops <= 1 && prints <= 4;
}

// The listener emptied after each call: a print of a large value is made, not kept.
struct CQuietListener : ScriptWatcher
{
	void OnResult(const ScriptCall&, Value*) override { theListener().Clear(); }
};

// What a run's values may take, well within the fuzzer's own memory limit; the budget before is
// given back after the run.
struct CRunBudget
{
	CRunBudget() : Before(setValueBudget(size_t(64) << 20)) {}
	~CRunBudget() { setValueBudget(Before); }
	CRunBudget(const CRunBudget&) = delete;
	CRunBudget& operator=(const CRunBudget&) = delete;
	size_t Before;
};

void run(const uint8_t* data, size_t size)
{
	std::string text;
	if (size && data[0] == 0)
		for (size_t i = 1; i < size; ++i)
			text += Forms[data[i] % (sizeof(Forms) / sizeof(Forms[0]))];
	else
		text.assign(reinterpret_cast<const char*>(data), size);
	// One of more loops or prints is read through and not run: a last line that cannot be read,
	// closing whatever forms it leaves open, stops it before its first statement.
	if (!bounded(text))
		text += "\n" + std::string(257, ')'); // one past the deepest a script nests
	// Known for the run only: a test program that links the target sees no primitive of its own.
	const Primitive exportStub("fuzzExport", exportStub_cf), deleteStub("fuzzDelete", deleteStub_cf);
	const CRunBudget budget;
	Interface* ip = GetCOREInterface();
	ip->ResetScene();
	theListener().Clear();
	try
	{
		CQuietListener quiet;
		ExecuteScript(text, &quiet);
	}
	catch (const MAXScriptException&)
	{
		// A script's error is its answer.
	}
	theListener().Clear();
	ip->ResetScene();
	collectValues();
}

void writeSeeds(CFuzzSeeds& seeds)
{
	for (const char* script : {
	         "x = 3; y = x * 2 + 1; print #(x, y, -x, 7 / 2.0, \"a\" + \"b\", #n, [1, 2, 3].y)",
	         "s = 0\nfor i = 1 to 10 by 3 do\n(\n\ts = s + i\n\tif i == 4 then s = s * 10 else s = s - 1\n)\nprint s",
	         "b = Box length:10 width:20 height:5 name:\"B\"\nb.pos = [1, 2, 3]\nb.height = 9\nfor n in objects do "
	         "format \"% %\\n\" n.name n.pos\nprint (classOf b); print (superClassOf b); print (isKindOf b "
	         "GeometryClass)",
	         "b = Box(); o = b.baseObject; convertTo b PatchObject; print (patch.getNumPatches b); print o",
	         "p = Plane lengthsegs:2 widthsegs:2 name:\"P\"; n = $P; fuzzExport n \"p.shape\"; fuzzDelete n; print n",
	         "a = #(); append a a; a[2] = a; print a; format \"%\\n\" a; a + 1",
	         "a = #(); for i = 1 to 50 do a = #(a); print a",
	         "q = QuadPatch length:40 width:40 name:\"Q\"\npatch.setVert q 1 [1, 2, 3]\npatch.update q\nprint "
	         "(patch.getVert q 1)\nfor x in $'Q*' do print x.children",
	         "if not (1 == 2) and (\"a\" != \"b\") or false then print (sin 90) else print (sqrt 16)",
	         "for i = 1 to 3 do (\n\tprint i\n\tx = #(1)[i + 1]\n)",
	         "print \"open\nmore",
	         "b = Box(); s = \"\"; for i = 1 to 9 do (s = s + \"ab\"; fuzzExport b s; format \"%\" s; t = s + \"c\"; "
	         "print s)",
	         "prev = undefined; for i = 1 to 9 do (b = Box(); b.parent = prev; prev = b); $Box.parent = b",
	         "for i = 1 to 3 do (print i; x = #(1)[i + 1])",
	         "format \"%%\n\t%% %\" 1 2",
	         "print $K\xc3\xbcrbis; x = \xe2\x82\xac; y = \xed\xa0\x80",
	         "print sqrt -1; print (sqrt 4); format \"%\\n\" patch.getNumVerts $Q",
	         "q = QuadPatch name:\"Q\"; print (patch.getVert q 1); patch.getVert q 1.5",
	         "q = QuadPatch(); patch.getPatchVert q 1 2.5",
	         // Bodies on the lines after their do, then and else.
	         "a = #(1, 2)\nfor x in a do\n(\n\tprint x\n\tformat \"% %\\n\" x a\n)\nif x == undefined then\n\tprint "
	         "1\nelse\n\tprint #(1)[2]",
	         "b = Box name:\"aaaaaaaaaaaaa*b\"; print $'*a?'; print $'a*a*\\*b'; print ($'*aaaa*a').count; print $'?*'",
	     })
		seeds.add(script);
	// A long statement that fails at its end, an array literal of many items, a run of empty
	// statements.
	std::string sum = "a = 1";
	std::string items = "b = #(1";
	for (int i = 0; i < 2000; ++i)
		sum += "+1", items += ",1";
	seeds.add(sum + " + \"x\"");
	seeds.add(items + ")\nprint b.count\n" + std::string(4000, ';') + "print b[2]");
	// Long lines whose syntax error is quoted among bytes of no UTF-8 character.
	seeds.add("x = \"" + std::string(300, '\xe9') + "\" +\nx = " + std::string(300, '\x80'));
	seeds.add(items + ", \xe2\x82\xac\xa9\xf0\x9f\x98 1)");
	// Strings that reach the run's budget together, each within its own bound.
	std::string large = "s = \"abcdefghijklmnop\"\n";
	for (int i = 0; i < 19; ++i)
		large += "s = s + s\n";
	for (int i = 0; i < 8; ++i)
		large += "t = s + s\n";
	seeds.add(large);
	// Loops whose collections are loops again, nested past the limit.
	std::string loops;
	for (int i = 0; i < 300; ++i)
		loops += "for x in (";
	loops += "#(1)";
	for (int i = 0; i < 300; ++i)
		loops += ") do x";
	seeds.add(loops);
	std::string generated(1, '\0');
	for (int i : {95, 1, 49, 97, 0, 49, 93, 0, 48, 55})
		generated += char(i);
	seeds.add(generated);
}

const CFuzzTarget target("host_script", run, writeSeeds);

} // namespace
