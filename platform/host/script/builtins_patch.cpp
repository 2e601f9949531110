// The patch interface on a node's base patch object: patch.<function>.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "host/patch.h"
#include "script/builtins.h"

namespace HostScript
{

// The patch interface on a node's base patch object, counted from 1: its vertices and vectors
// read and set, its edges' vertices and vectors, its patches' corners and interior vectors;
// patch.update tells the stack the patch changed.
Value* patchFunction(BuiltinCall& c)
{
	const std::string& fn = c.Fn;
	auto& args = c.Args;
	static const struct
	{
		const char* Name;
		int Args;
	} functions[] = {{"patch.getNumVerts", 1},  {"patch.getNumVecs", 1},
	                 {"patch.getNumEdges", 1},  {"patch.getNumPatches", 1},
	                 {"patch.getVert", 2},      {"patch.setVert", 3},
	                 {"patch.getVec", 2},       {"patch.setVec", 3},
	                 {"patch.getEdgeVert1", 2}, {"patch.getEdgeVert2", 2},
	                 {"patch.getEdgeVec12", 2}, {"patch.getEdgeVec21", 2},
	                 {"patch.getPatchVert", 3}, {"patch.getPatchInteriorVec", 3},
	                 {"patch.update", 1}};
	const auto* f =
	    std::find_if(std::begin(functions), std::end(functions), [&](const auto& k) { return same(fn, k.Name); });
	if (f == std::end(functions))
		throw RuntimeError("unknown function " + QuotedName(fn));
	if (int(args.size()) != f->Args)
		throw ArgCountError(fn.c_str(), f->Args, int(args.size()));
	type_check(args[0], MAXNode, fn.c_str());
	INode* n = args[0]->to_node();
	// A plug-in's own patch object (the landscape converter's) is a patch object too.
	auto* patchObject = dynamic_cast<PatchObject*>(baseObjectOf(n));
	if (!patchObject || !patchObject->IsSubClassOf(patchObjectClassID))
		throw RuntimeError(fn + ": " + quoted(args[0]) + " has no patch object (convertTo it PatchObject first)");
	Object* base = patchObject;
	PatchMesh& m = patchObject->patch;
	const auto index = [&](size_t arg, int count, const char* what)
	{
		if (!is_integer(args[arg]))
			throw TypeError(fn.c_str(), args[arg], &Integer_class);
		if (args[arg]->to_int() < 1 || args[arg]->to_int() > count)
			throw RuntimeError(fn + ": " + what + " " + quoted(args[arg]) + " out of range 1 to " +
			                   std::to_string(count));
		return args[arg]->to_int() - 1;
	};
	const auto number = [](int i) { return Integer::intern(i + 1); };
	// A point that is not finite would reach every export of the patch.
	const auto finite = [&](size_t arg) { return finitePosition(args[arg], fn); };
	const std::string name = fn.substr(6);
	if (same(name, "getNumVerts"))
		return Integer::intern(m.numVerts);
	if (same(name, "getNumVecs"))
		return Integer::intern(m.numVecs);
	if (same(name, "getNumEdges"))
		return Integer::intern(m.getNumEdges());
	if (same(name, "getNumPatches"))
		return Integer::intern(m.numPatches);
	if (same(name, "update"))
	{
		base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
		n->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
		return ok();
	}
	if (same(name, "getVert") || same(name, "setVert"))
	{
		const int i = index(1, m.numVerts, "vertex");
		if (same(name, "getVert"))
			return new Point3Value(m.verts[size_t(i)].p);
		m.verts[size_t(i)].p = finite(2);
		return args[2];
	}
	if (same(name, "getVec") || same(name, "setVec"))
	{
		const int i = index(1, m.numVecs, "vector");
		if (same(name, "getVec"))
			return new Point3Value(m.vecs[size_t(i)].p);
		m.vecs[size_t(i)].p = finite(2);
		return args[2];
	}
	if (name.rfind("getEdge", 0) == 0)
	{
		const PatchEdge& e = m.edges[size_t(index(1, m.getNumEdges(), "edge"))];
		return number(same(name, "getEdgeVert1")   ? e.v1
		              : same(name, "getEdgeVert2") ? e.v2
		              : same(name, "getEdgeVec12") ? e.vec12
		                                           : e.vec21);
	}
	const Patch& p = m.patches[size_t(index(1, m.numPatches, "patch"))];
	const int corner = index(2, p.NumCorners(), "corner");
	return number(same(name, "getPatchVert") ? p.v[corner] : p.interior[corner]);
}
} // namespace HostScript
