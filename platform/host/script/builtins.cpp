// The built-ins by name, and what the families share.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "host/interface.h"
#include "script/builtins.h"

namespace HostScript
{
// The family tables are searched in the order listed and the first match wins, so a name present
// in two families resolves to the earlier one. Null means no built-in has that name.
BuiltinFn findBuiltin(const std::string& fn, bool* keywords)
{
	// Cleared before the search, so the flag is also false for a patch function and for an unknown
	// name.
	if (keywords)
		*keywords = false;
	for (auto family : {outputBuiltins(), mathBuiltins(), sceneBuiltins(), createBuiltins(), viewportBuiltins(),
	                    classBuiltins(), arrayBuiltins()})
		for (const Builtin& b : family)
			if (same(fn, b.Name))
			{
				if (keywords)
					*keywords = b.Keywords;
				return b.Fn;
			}
	// Reached only when no table holds the name, so a table entry beginning with "patch." takes
	// precedence over the shared handler.
	if (fn.rfind("patch.", 0) == 0)
		return patchFunction;
	return nullptr;
}

namespace
{
// The limit in bytes that roomForObject and roomForMemory both test against; setObjectMemory
// replaces it.
constinit size_t ObjectMemory = DefaultObjectMemory;
} // namespace

void roomForObject(const std::string& fn)
{
	const long held = ResidentBytes();
	// A reading of 0 means the memory could not be measured, and the object is then allowed.
	if (held > 0 && size_t(held) > ObjectMemory)
		throw RuntimeError(fn + ": -- Too much memory: the host holds " + std::to_string(held) +
		                   " bytes with the objects made so far; a script makes none past " +
		                   std::to_string(ObjectMemory));
}

Point3 finitePosition(Value* v, const std::string& where)
{
	const Point3 p = v->to_point3();
	if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
		throw RuntimeError(where + ": position " + quoted(v) + " is not finite");
	return p;
}

// Returns the first entry when a keyword is given twice, and null when it is absent.
Value* keyword(const Keywords& k, const char* name)
{
	for (const auto& [n, v] : k)
		if (same(n, name))
			return v;
	return nullptr;
}

float keyFloat(const Keywords& k, const char* name, float fallback)
{
	Value* v = keyword(k, name);
	return v ? v->to_float() : fallback;
}

// The fallback serves only an absent keyword. A value that does not convert is an error, rethrown
// with the keyword's name in front.
int keyInt(const Keywords& k, const char* name, int fallback)
{
	Value* v = keyword(k, name);
	if (!v)
		return fallback;
	try
	{
		return v->to_int();
	}
	catch (const ConversionError& e)
	{
		throw RuntimeError(std::string(name) + ": " + e.what());
	}
}

void onlyKeywords(const char* fn, const Keywords& k, std::initializer_list<const char*> known)
{
	for (const auto& kv : k)
		if (std::none_of(known.begin(), known.end(), [&](const char* n) { return same(kv.first, n); }))
			throw RuntimeError(std::string(fn) + ": unknown keyword " + QuotedName(kv.first) + ":");
}

// The caller owns work and it is only ever added to here, so one counter passed for many names
// limits their total.
bool wildMatch(const char* pat, const char* s, uint64_t& work)
{
	// Whether the pattern's next character matches c, the pattern past it if so.
	const auto matches = [](const char*& p, char c)
	{
		// A backslash at the very end of the pattern has nothing to escape and stands for itself.
		const bool literal = *p == '\\' && p[1];
		const char want = literal ? p[1] : *p;
		if (!want || (!literal && want == '*') ||
		    ((literal || want != '?') && std::tolower((unsigned char)want) != std::tolower((unsigned char)c)))
			return false;
		p += literal ? 2 : 1;
		return true;
	};
	// The name's characters the pattern from p takes, or npos when a star follows.
	const auto fixedLength = [](const char* p)
	{
		size_t n = 0;
		for (; *p; ++p, ++n)
			if (*p == '*')
				return std::string::npos;
			else if (*p == '\\' && p[1])
				++p;
		return n;
	};
	// On a mismatch only the last star takes one more character: no backtracking over the earlier
	// ones, so that the time is bounded by the name's length times the pattern's. What follows the
	// last star is matched against the name's end at once.
	const char* const end = s + std::strlen(s);
	const char *star = nullptr, *resume = nullptr;
	for (;;)
	{
		// Tested before the end of the name, so that "a*" still matches "a": the star may take
		// nothing.
		if (*pat == '*')
		{
			while (*pat == '*')
				++pat;
			if (const size_t tail = fixedLength(pat); tail != std::string::npos)
			{
				// The tail may not reuse characters already matched: "ab*ba" fails on "aba", where
				// one character is left and the tail needs two.
				if (size_t(end - s) < tail)
					return false;
				for (s = end - tail; *s; ++s)
					if (!matches(pat, *s))
						return false;
				return true;
			}
			star = pat;
			resume = s;
			continue;
		}
		if (!*s)
			break;
		if (matches(pat, *s))
		{
			++s;
			continue;
		}
		if (!star)
			return false;
		// Counts the characters matched since the last restart, which are now read again. With
		// "*ab*" on "aab", the first "a" matches, the second is not "b", and 1 is added.
		work += uint64_t(s - resume);
		if (work > MaxPatternWork)
			throw RuntimeError("-- Too long a match: the name pattern takes more than " +
			                   std::to_string(MaxPatternWork) + " steps against the node names");
		pat = star;
		s = ++resume;
	}
	return !*pat;
}

bool isPattern(const std::string& pat)
{
	for (size_t i = 0; i < pat.size(); ++i)
		if (pat[i] == '\\')
			++i;
		else if (pat[i] == '*' || pat[i] == '?')
			return true;
	return false;
}

std::string patternText(const std::string& pat)
{
	std::string r;
	// "a\*b" becomes "a*b"; a lone backslash at the end is kept.
	for (size_t i = 0; i < pat.size(); ++i)
		r += pat[i] == '\\' && i + 1 < pat.size() ? pat[++i] : pat[i];
	return r;
}

// Appends the descendants of n, each parent before its children; n itself is left out and out is
// not cleared.
void allNodes(INode* n, std::vector<INode*>& out)
{
	for (int i = 0; i < n->NumberOfChildren(); ++i)
	{
		out.push_back(n->GetChildNode(i));
		allNodes(n->GetChildNode(i), out);
	}
}

Array* nodeArray(const std::vector<INode*>& nodes)
{
	auto* a = new Array;
	for (INode* n : nodes)
		a->append(new MAXNode(n));
	return a;
}

// Undefined gives an empty list, whereas any other value that is neither node nor array throws.
std::vector<INode*> nodesOf(Value* v, const char* where)
{
	std::vector<INode*> r;
	if (is_node(v))
		r.push_back(v->to_node());
	else if (is_array(v))
		for (Value* i : static_cast<Array*>(v)->Items)
		{
			type_check(i, MAXNode, where);
			r.push_back(i->to_node());
		}
	else if (v != undefined)
		throw TypeError(where, v, &MAXNode_class);
	return r;
}

// The modifiers of a node's stack, top first.
std::vector<Modifier*> modifiersOf(INode* n)
{
	std::vector<Modifier*> r;
	for (Object* o = n->GetObjectRef(); o && o->ClassID() == derivObjClassID;)
	{
		auto* d = static_cast<IDerivedObject*>(o);
		for (int i = 0; i < d->NumModifiers(); ++i)
			r.push_back(d->GetModifier(i));
		o = d->GetObjRef();
	}
	return r;
}

// Walks through the same chain of derived objects as modifiersOf, and returns null if the chain
// ends without an object.
Object* baseObjectOf(INode* n)
{
	Object* o = n->GetObjectRef();
	while (o && o->ClassID() == derivObjClassID)
		o = static_cast<IDerivedObject*>(o)->GetObjRef();
	return o;
}
} // namespace HostScript

// Returns the previous limit, so a caller can put it back later.
size_t setObjectMemory(size_t bytes)
{
	return std::exchange(HostScript::ObjectMemory, bytes);
}

void roomForMemory(uint64_t bytes, const std::string& what)
{
	// Below a mebibyte the check would cost more than it keeps: the next object made sees it.
	if (bytes < (uint64_t(1) << 20))
		return;
	const uint64_t held = uint64_t(std::max(ResidentBytes(), 0L)), most = HostScript::ObjectMemory;
	// Testing bytes first keeps the subtraction from wrapping. With a limit of 100 and 30
	// requested, 70 held passes and 71 throws.
	if (bytes <= most && held <= most - bytes)
		return;
	const uint64_t would = bytes > UINT64_MAX - held ? UINT64_MAX : held + bytes;
	throw RuntimeError("-- Too much memory: the host would hold " + std::to_string(would) + " bytes with " + what +
	                   "; a script makes none past " + std::to_string(most));
}

long ResidentBytes(const std::string& statm)
{
	char text[64] = {};
	const int fd = open(statm.c_str(), O_RDONLY);
	if (fd < 0)
		return 0;
	// One byte fewer than the buffer is read, so the text stays zero-terminated for sscanf.
	const ssize_t n = read(fd, text, sizeof text - 1);
	close(fd);
	long pages = 0, resident = 0;
	// The second field counts resident pages: "5000 1200" with 4096-byte pages gives 4915200. Any
	// failure gives 0.
	return n > 0 && std::sscanf(text, "%ld %ld", &pages, &resident) == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}
