/*
 * Saves a scene as lines of text and builds one back from such text. Saving lists the nodes,
 * materials and maps first, then writes a record for each, with references between them given as
 * positions in those lists. Loading splits the text into records and builds the objects inside a
 * private reader, which keeps references as pending links until the last record is read, then
 * resolves and checks them. The interface receives the result in one final step, so a parse error
 * comes before the current scene is changed. Writer and reader share no description of the format:
 * record order, value counts and index meanings must be changed in both together. The functions at
 * the end add file access, post-load callbacks and error messages.
 */
#include <cmath>
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string_view>
#include <typeinfo>

#include "host/deformer.h"
#include "host/light.h"
#include "host/scene_file.h"
#include "host/script.h"
#include "number_text.h"
#include "vyx/misc/file.h"

namespace
{
constexpr const char* Magic = "vyx-scene";
// The reader accepts exactly this number, so raising it refuses existing files unless
// CReader::read() is also taught to take the older one.
constexpr int FormatVersion = 1;
// Shared by both directions: writeBytes fills lines up to this size, and CLines::bytes uses it to
// judge whether a byte count can fit in the lines left. Lowering it would make the reader refuse
// long byte records written with the larger value.
constexpr size_t BytesPerLine = 32;

// Writing

std::string num(float v)
{
	// The reading side is parseReal, called from CLines::real; the two have to agree on the
	// spelling of a number.
	return realText(v);
}

// A 64-bit integer needs at most 20 characters with its sign, so the buffer cannot overflow and
// the error code of to_chars needs no test. to_chars writes no terminator, hence the string is
// built from the end pointer.
std::string num(long long v)
{
	char b[32];
	auto r = std::to_chars(b, b + sizeof(b), v);
	return std::string(b, r.ptr);
}

// The overloads for the other integer types spare callers an ambiguous choice between float and
// long long. Values up to 0xffffffff, the bound the reader sets for class ids and flags, pass
// through the cast unchanged.
std::string num(unsigned long v)
{
	return num((long long)v);
}
std::string num(int v)
{
	return num((long long)v);
}
std::string num(unsigned v)
{
	return num((long long)v);
}

// Makes a text fit on one line. The reader cuts the file at newlines before it looks at quotes, so
// a raw line break inside a name would split its record; a raw carriage return is escaped as well.
// For example, the three characters a, quote, newline come out as "a\"\n". An empty text becomes a
// pair of quotes and still counts as one value.
std::string quote(const std::string& s)
{
	std::string r = "\"";
	for (char c : s)
	{
		if (c == '"' || c == '\\')
			r += '\\', r += c;
		else if (c == '\n')
			r += "\\n";
		else if (c == '\r')
			r += "\\r";
		else
			r += c;
	}
	return r + "\"";
}

std::string point(const Point3& p)
{
	return num(p.x) + " " + num(p.y) + " " + num(p.z);
}

// Twelve numbers, row by row. CLines::matrix takes the same twelve, which is where counts such as
// 12 for "tm" and 14 for "skin" (node, point count, matrix) come from.
std::string matrix(const Matrix3& m)
{
	return point(m.GetRow(0)) + " " + point(m.GetRow(1)) + " " + point(m.GetRow(2)) + " " + point(m.GetRow(3));
}

// The table bit is masked off, so a table is classed by the type of its elements. readParam uses
// this predicate and its siblings to decide how the values of a parameter are read.
bool isFloatType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_FLOAT || t == TYPE_PCNT_FRAC || t == TYPE_ANGLE || t == TYPE_WORLD;
}
bool isIntType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_INT || t == TYPE_BOOL;
}
bool isPointType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_RGBA || t == TYPE_POINT3;
}
bool isStringType(int t)
{
	t &= ~TYPE_TAB;
	return t == TYPE_STRING || t == TYPE_FILENAME;
}
bool isTexmapType(int t)
{
	return (t & ~TYPE_TAB) == TYPE_TEXMAP;
}

// Compares exact types instead of using dynamic_cast: a class derived from one of these is not
// built in and has to be stored through its own Save. The pointer must not be null, as typeid
// throws on a dereferenced null.
bool builtIn(Object* o)
{
	const std::type_info& t = typeid(*o);
	return t == typeid(TriObject) || t == typeid(GenericGeomObject) || t == typeid(ShapeObject) ||
	       t == typeid(GenericObject) || t == typeid(PacsPrimitiveObject) || t == typeid(IDerivedObject) ||
	       t == typeid(GenLight) || t == typeid(PatchObject) || t == typeid(EditTriObject) || t == typeid(CameraObject);
}

// Works in two phases: the constructor fills the three lists, write() then turns them into text.
// The lists must be complete before the first record is written, because a record may refer to an
// entry that comes later, and an object missing from its list is written as -1.
class CWriter
{
public:
	// The scene's own maps and materials come first, then the library's, then whatever the nodes
	// reach. Duplicates are dropped on entry, so this order affects just which index an object
	// gets.
	explicit CWriter(Interface* ip) : _Ip(ip)
	{
		// The root itself is not listed. Its children therefore get the parent index -1, which the
		// reader takes to mean the top of the tree.
		collectNodes(ip->GetRootNode());
		for (auto& m : ip->SceneMaps())
			addMap(m.get());
		for (auto& m : ip->SceneMaterials())
			addMtl(m.get());
		MtlBaseLib& lib = ip->GetMaterialLibrary();
		for (int i = 0; i < lib.Count(); ++i)
		{
			if (auto* m = dynamic_cast<Mtl*>(lib[i]))
				addMtl(m);
			else if (auto* t = dynamic_cast<Texmap*>(lib[i]))
				addMap(t);
		}
		// Catches materials and maps that are reachable only through a node, its parameter blocks,
		// its object or its modifiers. Without this pass their references would be written as -1
		// and lost on loading.
		for (INode* n : _Nodes)
		{
			addMtl(n->GetMtl());
			addMapsOf(n);
			addObjectMaps(n->GetObjectRef());
		}
	}

	// Meant for one call per writer, since the text is moved out at the end. The sections stand in
	// the order CReader::read demands them: scene, maps, materials, optional library, nodes, end.
	std::string write()
	{
		put(std::string(Magic) + " " + num(FormatVersion));
		// Filled by the two colour queries and not looked at afterwards; both colours are sampled
		// at time 0.
		Interval valid = FOREVER;
		// Seven values: the frame rate and two colours of three numbers, matching the args(7) on
		// the reading side.
		put("scene " + num(GetFrameRate()) + " " + point(_Ip->GetAmbient(0, valid)) + " " +
		    point(_Ip->GetBackGround(0, valid)));
		put("maps " + num(int(_Maps.size())));
		for (Texmap* m : _Maps)
			writeMap(m);
		put("materials " + num(int(_Mtls.size())));
		for (Mtl* m : _Mtls)
			writeMtl(m);
		MtlBaseLib& lib = _Ip->GetMaterialLibrary();
		// An empty library leaves no record at all, so the reader has to be ready for either
		// "library" or "nodes" after the materials.
		if (lib.Count())
		{
			// The material library: materials (0) and maps (1) by index.
			std::string l = "library " + num(lib.Count());
			for (int i = 0; i < lib.Count(); ++i)
			{
				// Pairs of kind and index. "library 2 0 4 1 0" lists material 4 and then map 0.
				auto* m = dynamic_cast<Mtl*>(lib[i]);
				l += m ? " 0 " + num(indexOf(_Mtls, m)) : " 1 " + num(indexOf(_Maps, dynamic_cast<Texmap*>(lib[i])));
			}
			put(l);
		}
		put("nodes " + num(int(_Nodes.size())));
		for (INode* n : _Nodes)
			writeNode(n);
		put("end");
		// Returning a member by name would copy the whole text; the explicit move avoids that.
		return std::move(_Out);
	}

private:
	// Lists a parent before its children, which readNode insists on. A root with children A and C,
	// where A has a child B, gives A 0, B 1, C 2.
	void collectNodes(INode* n)
	{
		for (int i = 0; i < n->NumberOfChildren(); ++i)
		{
			_Nodes.push_back(n->GetChildNode(i));
			collectNodes(n->GetChildNode(i));
		}
	}

	// Puts current and older parameter blocks into one list so that both go through the same
	// search. Each slot of a table is looked at, and an empty slot is dropped by addMap.
	void addMapsOf(Animatable* a)
	{
		std::vector<IParamBlock2*> blocks;
		for (int b = 0; b < a->NumParamBlocks(); ++b)
			blocks.push_back(a->GetParamBlock(b));
		for (const auto& ob : a->OldParamBlocks())
			blocks.push_back(&ob.second->Values());
		for (IParamBlock2* pb : blocks)
			for (const IParamBlock2::CParam& p : pb->Params())
				if (isTexmapType(p.Def.type))
					for (const ParamValue& v : p.Values)
						if (auto* m = std::get_if<Texmap*>(&v))
							addMap(*m);
	}

	// Walks down a modifier stack: the maps of the object at this level, those of its modifiers,
	// then the same for the object below.
	void addObjectMaps(Object* o)
	{
		if (!o)
			return;
		addMapsOf(o);
		// Only the exact class is entered, in step with writeObject, which stores a derived class
		// as chunks and writes none of its modifiers.
		if (auto* d = dynamic_cast<IDerivedObject*>(o); d && typeid(*o) == typeid(IDerivedObject))
		{
			for (int i = 0; i < d->NumModifiers(); ++i)
				addMapsOf(d->GetModifier(i));
			addObjectMaps(d->GetObjRef());
		}
	}

	// The map enters the list before its sub-maps are visited. A map that leads back to itself is
	// then found on the second visit and the recursion ends; adding it afterwards would loop
	// forever.
	void addMap(Texmap* m)
	{
		if (!m || std::find(_Maps.begin(), _Maps.end(), m) != _Maps.end())
			return;
		_Maps.push_back(m);
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			addMap(m->GetSubTexmap(i));
		addMapsOf(m);
	}

	// Same early entry as addMap, so sub-materials that refer back to their parent end the
	// recursion. The material's maps are collected along the way.
	void addMtl(Mtl* m)
	{
		if (!m || std::find(_Mtls.begin(), _Mtls.end(), m) != _Mtls.end())
			return;
		_Mtls.push_back(m);
		for (int i = 0; i < m->NumSubMtls(); ++i)
			addMtl(m->GetSubMtl(i));
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			addMap(m->GetSubTexmap(i));
		addMapsOf(m);
	}

	// Gives -1 for null as well as for an absent pointer, so callers can pass the result of a
	// failed dynamic_cast directly.
	template <class T> static int indexOf(const std::vector<T*>& v, T* p)
	{
		auto it = std::find(v.begin(), v.end(), p);
		return p && it != v.end() ? int(it - v.begin()) : -1;
	}

	// The indentation, one space per level, is there for people; the tokenizer skips leading
	// blanks. Nesting is carried by the "end" records and the counts.
	void put(const std::string& s) { _Out.append(size_t(_Depth), ' ').append(s).append("\n"); }

	// High digit first, 32 bytes to a line: 70 bytes give lines of 32, 32 and 6. No bytes give no
	// line, and the reader likewise takes no line for a count of 0.
	void writeBytes(const uint8_t* p, size_t n)
	{
		static const char* hex = "0123456789abcdef";
		for (size_t at = 0; at < n; at += BytesPerLine)
		{
			std::string l = "x ";
			for (size_t i = at; i < std::min(n, at + BytesPerLine); ++i)
				l += hex[p[i] >> 4], l += hex[p[i] & 15];
			put(l);
		}
	}

	// Blocks go first and controllers later, because a "pcontrol" record names a block and
	// parameter that must exist when it is read. No closing record is written here; the caller
	// adds the "end".
	void writeBody(Animatable* a)
	{
		for (int b = 0; b < a->NumParamBlocks(); ++b)
		{
			IParamBlock2* pb = a->GetParamBlock(b);
			put("block " + num(int(pb->ID())) + " " + quote(pb->GetLocalName()) + " " + num(pb->NumParams()));
			writeParams(pb);
		}
		// Older blocks not converted (no post-load step claimed them) stay as they were read.
		for (const auto& [ref, ob] : a->OldParamBlocks())
		{
			put("oldblock " + num(ref) + " " + num(ob->GetVersion()) + " " + num(ob->Values().NumParams()));
			writeParams(&ob->Values());
		}
		writeControllersAndRest(a);
	}

	// Serves both block kinds. The value count in the "param" record tells readParam how many "v"
	// lines to take, so exactly one line must follow per value.
	void writeParams(IParamBlock2* pb)
	{
		{
			++_Depth;
			for (const IParamBlock2::CParam& p : pb->Params())
			{
				put("param " + num(int(p.Def.ID)) + " " + quote(p.Name) + " " + num(int(p.Def.type)) + " " +
				    num(int(p.Values.size())));
				++_Depth;
				for (size_t i = 0; i < p.Values.size(); ++i)
				{
					// The value follows the flag even when the flag is 0. On reading, an unset
					// number or point is not stored, so the block keeps what it had, while an
					// unset string is stored as null.
					std::string v = "v " + std::string(p.Set[i] ? "1" : "0");
					const ParamValue& pv = p.Values[i];
					if (auto* f = std::get_if<float>(&pv))
						v += " " + num(*f);
					else if (auto* n = std::get_if<int>(&pv))
						v += " " + num(*n);
					else if (auto* pt = std::get_if<Point3>(&pv))
						v += " " + point(*pt);
					else if (auto* s = std::get_if<std::string>(&pv))
						v += " " + quote(*s);
					else if (auto* m = std::get_if<Texmap*>(&pv))
						v += " " + num(indexOf(_Maps, *m));
					put(v);
				}
				--_Depth;
			}
			--_Depth;
		}
	}

	// Runs after the parameters of every block in the body are out. The third number of "pcontrol"
	// is the table slot, and slots without a controller get no record.
	void writeControllersAndRest(Animatable* a)
	{
		for (int b = 0; b < a->NumParamBlocks(); ++b)
		{
			IParamBlock2* pb = a->GetParamBlock(b);
			for (const IParamBlock2::CParam& p : pb->Params())
				for (size_t i = 0; i < p.Controllers.size(); ++i)
					if (p.Controllers[i])
					{
						put("pcontrol " + num(int(pb->ID())) + " " + num(int(p.Def.ID)) + " " + num(int(i)));
						writeControl(p.Controllers[i]);
					}
		}
		// Tracks of classes other than DefNoteTrack are left out of the file.
		for (int i = 0; i < a->NumNoteTracks(); ++i)
			if (auto* n = dynamic_cast<DefNoteTrack*>(a->GetNoteTrack(i)))
			{
				put("notes " + num(n->ClassID().PartA()) + " " + num(n->ClassID().PartB()) + " " + num(n->NumKeys()));
				++_Depth;
				for (int k = 0; k < n->NumKeys(); ++k)
				{
					const NoteKey* key = n->keys[k];
					// An empty key slot still gets a line, marked 0, so the key count holds and
					// the later keys keep their positions.
					put(key ? "note 1 " + num(key->time) + " " + num(key->flags) + " " + quote(key->note)
					        : "note 0 0 0 \"\"");
				}
				--_Depth;
			}
		for (const auto& c : a->AppData())
		{
			// A chunk without data counts as length 0, whatever its length field says; otherwise
			// the header would promise bytes that do not follow.
			unsigned long length = c->data ? c->length : 0;
			put("appdata " + num(c->classID.PartA()) + " " + num(c->classID.PartB()) + " " + num(c->superClassID) +
			    " " + num(c->subID) + " " + num(length));
			writeBytes(static_cast<const uint8_t*>(c->data), length);
		}
		writeSubAnims(a);
	}

	// Named sub-animatables: nodes, materials and maps of the scene by index; a controller or a
	// plain animatable with its content; anything else (or one that contains its owner) as none.
	void writeSubAnims(Animatable* a)
	{
		// The stack holds the bodies now being written, so a sub-animatable found on it is an
		// ancestor, and writing it again would recurse without end. The entry is popped on the way
		// out, which means an object reached by two separate branches is written in full both
		// times.
		_Writing.push_back(a);
		for (const auto& [name, sub] : a->AddedSubAnims())
		{
			const std::string head = "subanim " + quote(name) + " ";
			bool cycle = std::find(_Writing.begin(), _Writing.end(), sub) != _Writing.end();
			// Listed objects are tested first, since they have records of their own and need an
			// index alone. A null pointer fails each cast and each later test, and so ends as
			// "none".
			if (int n = indexOf(_Nodes, dynamic_cast<INode*>(sub)); n >= 0)
				put(head + "node " + num(n));
			else if (int m = indexOf(_Mtls, dynamic_cast<Mtl*>(sub)); m >= 0)
				put(head + "material " + num(m));
			else if (int t = indexOf(_Maps, dynamic_cast<Texmap*>(sub)); t >= 0)
				put(head + "map " + num(t));
			else if (sub && !cycle && typeid(*sub) == typeid(Control))
			{
				// The type must match exactly here and for "body" below; an instance of a derived
				// class falls through to "none".
				put(head + "control");
				writeControl(static_cast<Control*>(sub));
			}
			else if (sub && !cycle && typeid(*sub) == typeid(Animatable))
			{
				put(head + "body");
				++_Depth;
				writeBody(sub);
				--_Depth;
				put("end");
			}
			else
				put(head + "none");
		}
		_Writing.pop_back();
	}

	// Fixed records first, then the optional file and pixels, the sub-maps, and an open-ended body
	// closed by "end". readMap steps through the same sequence with little freedom.
	void writeMap(Texmap* m)
	{
		put("map " + num(m->ClassID().PartA()) + " " + num(m->ClassID().PartB()) + " " + quote(m->GetName()));
		++_Depth;
		Matrix3 uv;
		m->GetUVTransform(uv);
		put("uv " + matrix(uv));
		put("channel " + num(m->GetMapChannel()));
		put("tiling " + num(m->GetTextureTiling()));
		if (auto* b = dynamic_cast<BitmapTex*>(m))
		{
			put("file " + quote(b->GetMapName()));
			if (Bitmap* bm = b->GetBitmap(0))
			{
				put("pixels " + num(bm->Width()) + " " + num(bm->Height()));
				// Four channels of 16 bits, high byte first whatever the machine's byte order, so
				// 8 bytes per pixel. An image of 100 by 50 takes 40000 bytes, or 1250 lines.
				std::vector<uint8_t> bytes;
				for (const BMM_Color_64& p : bm->Pixels())
					for (uint16_t c : {p.r, p.g, p.b, p.a})
						bytes.push_back(uint8_t(c >> 8)), bytes.push_back(uint8_t(c));
				writeBytes(bytes.data(), bytes.size());
			}
		}
		writeSubMaps(m);
		writeBody(m);
		writeMapChunks(m);
		--_Depth;
		put("end");
	}

	// A plug-in map's own chunks, as bytes.
	void writeMapChunks(Texmap* m)
	{
		// A class that is not registered is held by the host's own Texmap and is covered by the
		// records already written. The reader makes the same lookup before it accepts "chunks".
		if (!ClassDirectory::Get().FindClass(TEXMAP_CLASS_ID, m->ClassID()))
			return;
		ISave save;
		// The exception abandons the whole save; SaveSceneFile turns it into an error message
		// before it opens a file.
		if (m->Save(&save) != IO_OK || !save.Complete())
			throw std::runtime_error("a map failed to save its chunks");
		put("chunks " + num(int(save.Bytes().size())));
		writeBytes(save.Bytes().data(), save.Bytes().size());
	}

	// An empty slot is written as -1 so that the slots after it keep their numbers.
	void writeSubMaps(MtlBase* m)
	{
		std::string l = "submaps " + num(m->NumSubTexmaps());
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			l += " " + num(indexOf(_Maps, m->GetSubTexmap(i)));
		put(l);
	}

	// Sub-materials and maps are given by index, so a material shared by several parents is
	// written once and stays shared after loading.
	void writeMtl(Mtl* m)
	{
		put("material " + num(m->ClassID().PartA()) + " " + num(m->ClassID().PartB()) + " " + quote(m->GetName()));
		++_Depth;
		put("colours " + point(m->Diffuse) + " " + point(m->Ambient) + " " + point(m->Specular));
		std::string l = "submaterials " + num(m->NumSubMtls());
		for (int i = 0; i < m->NumSubMtls(); ++i)
			l += " " + num(indexOf(_Mtls, m->GetSubMtl(i)));
		put(l);
		writeSubMaps(m);
		writeBody(m);
		--_Depth;
		put("end");
	}

	// The parent index comes first and is -1 below the root. The records down to "target" are
	// compulsory and ordered; what follows is told apart by keyword.
	void writeNode(INode* n)
	{
		put("node " + num(indexOf(_Nodes, n->GetParentNode())) + " " + quote(n->GetName()));
		++_Depth;
		// The transform in the world at time 0. Movement over time is held by the controller
		// written further down.
		put("tm " + matrix(n->GetNodeTM(0)));
		put("offset " + matrix(n->GetObjOffset()));
		put("flags " + num(n->IsHidden()) + " " + num(n->IsFrozen()) + " " + num(n->Selected()) + " " +
		    num(n->CastShadows()) + " " + num(n->RcvShadows()));
		put("wire " + num(n->GetWireColor()));
		put("mtl " + num(indexOf(_Mtls, n->GetMtl())));
		put("target " + num(indexOf(_Nodes, n->GetTarget())));
		// Left out when the three settings are zero, in which case a loaded node keeps its
		// defaults.
		if (n->GetCVertMode() || n->GetShadeCVerts() || n->GetVertexColorType())
			put("vcolor " + num(n->GetCVertMode()) + " " + num(n->GetShadeCVerts()) + " " +
			    num(n->GetVertexColorType()));
		writeBody(n);
		if (Control* c = n->GetTMController())
		{
			put("tmcontrol");
			writeControl(c);
		}
		if (n->GetObjectRef())
			writeObject(n->GetObjectRef());
		--_Depth;
		put("end");
	}

	// Writes itself and then its sub-controllers by recursion. The head carries the number of keys
	// and of sub-controllers, because the reader takes exactly that many records.
	void writeControl(Control* c)
	{
		// Counted in advance with the same test as the loop at the end; the two must stay alike.
		int subs = 0;
		for (int i = 0; i < 4; ++i)
			subs += c->GetSub(i) != nullptr;
		put("control " + num(c->ClassID().PartA()) + " " + num(c->ClassID().PartB()) + " " + num(c->NumKeys()) + " " +
		    num(subs));
		++_Depth;
		const Interval& r = c->StoredTimeRange();
		put("value " + num(c->Value) + " " + num(c->GetInheritanceFlags()));
		put("range " + num(r.Start()) + " " + num(r.End()) + " " + num(c->GetORT(ORT_BEFORE)) + " " +
		    num(c->GetORT(ORT_AFTER)));
		// No flag in the file says whether "kx" lines are present. The reader asks HasCurveKeys of
		// the controller it has made from the class id, so that answer must not depend on anything
		// read later.
		for (const Control::CKey& k : c->Keys())
		{
			put("k " + num(k.Time) + " " + num(k.Flags) + " " + point(k.P) + " " + num(k.Q.x) + " " + num(k.Q.y) + " " +
			    num(k.Q.z) + " " + num(k.Q.w));
			if (c->HasCurveKeys())
				put("kx " + point(k.In) + " " + point(k.Out) + " " + num(k.Tension) + " " + num(k.Continuity) + " " +
				    num(k.Bias) + " " + num(k.EaseIn) + " " + num(k.EaseOut) + " " + num(k.Angle));
		}
		if (auto* b = dynamic_cast<BipedControl*>(c))
		{
			// Limbs whose node is missing from the list are not counted, and the loop below
			// applies the same condition, so the head matches the number of "limb" records.
			int limbs = 0;
			for (const char* l : BipedControl::LimbNames)
				limbs += indexOf(_Nodes, b->GetLimbNode(l)) >= 0;
			put("biped " + num(int(b->InPlace)) + " " + num(int(b->InPlaceX)) + " " + num(int(b->InPlaceY)) + " " +
			    num(int(b->BipKeys.size())) + " " + num(limbs));
			for (const IBipedKey& k : b->BipKeys)
				put("bk " + num(k.time) + " " + num(k.flags) + " " + point(k.pos) + " " + num(k.rot.x) + " " +
				    num(k.rot.y) + " " + num(k.rot.z) + " " + num(k.rot.w) + " " + point(k.scale));
			for (const char* l : BipedControl::LimbNames)
				if (int at = indexOf(_Nodes, b->GetLimbNode(l)); at >= 0)
					put("limb " + quote(l) + " " + num(at));
		}
		// The slot number is written because slots may be empty: with controllers in slots 0 and
		// 2, the records are "sub 0" and "sub 2".
		for (int i = 0; i < 4; ++i)
			if (Control* s = c->GetSub(i))
			{
				put("sub " + num(i));
				writeControl(s);
			}
		--_Depth;
		put("end");
	}

	// The number of links, then pairs. "2 0 0.75 3 0.25" binds to bone 0 with weight 0.75 and to
	// bone 3 with 0.25.
	static std::string links(const std::vector<std::pair<int, float>>& l)
	{
		std::string s = num(int(l.size()));
		for (const auto& [bone, weight] : l)
			s += " " + num(bone) + " " + num(weight);
		return s;
	}

	// The deforming modifiers' bones, per-node data and morph targets.
	void writeDeformer(Modifier* m)
	{
		// Bones are written ahead of the per-node data because the reader checks a link against
		// the bones it has met so far. A bone whose node is not in the scene is written as -1 and
		// keeps its slot, so the bone numbers in the links stay right.
		if (auto* skin = dynamic_cast<ISkinModifier*>(m))
		{
			for (int i = 0; i < skin->GetNumBones(); ++i)
				put("skinbone " + num(indexOf(_Nodes, dynamic_cast<INode*>(skin->GetReference(i)))) + " " +
				    matrix(skin->BoneInitTM(i)));
			for (const auto& [node, c] : skin->Contexts())
			{
				// Data for a node outside the saved list has no index to be stored under and is
				// skipped.
				if (indexOf(_Nodes, node) < 0)
					continue;
				put("skin " + num(indexOf(_Nodes, node)) + " " + num(int(c->Points.size())) + " " + matrix(c->InitTM));
				++_Depth;
				for (const ISkinModifier::CPoint& p : c->Points)
					put("pt " + links(p.Bones));
				--_Depth;
			}
		}
		else if (auto* phy = dynamic_cast<IPhysiqueModifier*>(m))
		{
			for (int i = 0; i < phy->NumBones(); ++i)
				put("phybone " + num(indexOf(_Nodes, phy->Bone(i))) + " " + matrix(phy->BoneInitTM(i)));
			// Laid out like the skin data above, with two flags in front of each vertex's links.
			for (const auto& [node, d] : phy->AllNodeData())
			{
				if (indexOf(_Nodes, node) < 0)
					continue;
				put("physique " + num(indexOf(_Nodes, node)) + " " + num(int(d->Vertices.size())) + " " +
				    matrix(d->InitTM));
				++_Depth;
				for (const IPhysiqueModifier::CVertex& v : d->Vertices)
					put("pv " + num(int(v.Blended)) + " " + num(int(v.Locked)) + " " + links(v.Links));
				--_Depth;
			}
		}
		else if (auto* morph = dynamic_cast<MorphR3*>(m))
		{
			// A channel gets a record only when its target is one of the saved nodes, so absent
			// channels simply have no line.
			for (int i = 0; i < MR3_NUM_CHANNELS; ++i)
				if (int at = indexOf(_Nodes, morph->GetChannelTarget(i)); at >= 0)
					put("morph " + num(i) + " " + num(at));
		}
	}

	// Vertices, faces, selection and the three bit sets come in a fixed order. Normals must
	// precede the map channels, which readMesh enforces.
	void writeMesh(Mesh& m)
	{
		put("mesh " + num(m.getNumVerts()) + " " + num(m.getNumFaces()));
		++_Depth;
		for (const Point3& v : m.verts)
			put("v " + point(v));
		for (const Face& f : m.faces)
			put("f " + num(f.v[0]) + " " + num(f.v[1]) + " " + num(f.v[2]) + " " + num(f.smGroup) + " " + num(f.flags));
		put("sel " + num(m.selLevel) + " " + num(m.dispFlags));
		writeBits("vertsel", m.vertSel);
		writeBits("facesel", m.faceSel);
		writeBits("edgesel", m.edgeSel);
		// Entries for vertices the mesh does not have are dropped here, since the reader would
		// refuse the whole file over one of them.
		for (const auto& [v, n] : m.SpecifiedNormals())
			if (v >= 0 && v < m.getNumVerts())
				put("normal " + num(v) + " " + point(n));
		// Counting upwards gives the rising channel order the reader demands. Unsupported channels
		// are passed over, so the numbers may have gaps.
		for (int ch = 0; ch < m.getNumMaps(); ++ch)
		{
			if (!m.mapSupport(ch))
				continue;
			MeshMap& map = m.Map(ch);
			put("channel " + num(ch) + " " + num(int(map.tv.size())) + " " + num(int(map.tf.size())));
			++_Depth;
			for (const UVVert& t : map.tv)
				put("t " + point(t));
			for (const TVFace& f : map.tf)
				put("tf " + num(f.t[0]) + " " + num(f.t[1]) + " " + num(f.t[2]));
			--_Depth;
		}
		--_Depth;
		put("end");
	}

	// A plug-in modifier's chunks and its local data on this node, as bytes.
	void writeModifierChunks(Modifier* m, ModContext* mc)
	{
		if (!ClassDirectory::Get().FindClass(OSM_CLASS_ID, m->ClassID()))
			return;
		ISave save;
		if (m->Save(&save) != IO_OK || !save.Complete())
			throw std::runtime_error("a modifier failed to save its chunks");
		put("chunks " + num(int(save.Bytes().size())));
		writeBytes(save.Bytes().data(), save.Bytes().size());
		// Comes after the chunks because readModifier accepts local data only once the modifier
		// itself has been loaded. A missing context or empty local data leaves no record.
		if (mc && mc->localData)
		{
			ISave local;
			if (m->SaveLocalData(&local, mc->localData) != IO_OK || !local.Complete())
				throw std::runtime_error("a modifier failed to save its local data");
			put("localdata " + num(int(local.Bytes().size())));
			writeBytes(local.Bytes().data(), local.Bytes().size());
		}
	}

	// One digit per bit, as in "vertsel 4 0110". An empty set is written as "vertsel 0" with no
	// second value, because a blank one would vanish when the line is split.
	void writeBits(const char* what, const BitArray& b)
	{
		std::string bits;
		for (int i = 0; i < b.GetSize(); ++i)
			bits += b[i] ? '1' : '0';
		put(std::string(what) + " " + num(b.GetSize()) + (bits.empty() ? "" : " " + bits));
	}

	// Each branch writes the head for its kind and raises the depth by one; the shared lines at
	// the bottom write the body, lower the depth and close the object. A new branch has to raise
	// the depth too, and needs a matching kind in readObject.
	void writeObject(Object* o)
	{
		// Super class first, then the two halves of the class id. The reader picks them up as
		// values 2 and 3 to 4 of the "object" record.
		std::string ids = num(o->SuperClassID()) + " " + num(o->ClassID().PartA()) + " " + num(o->ClassID().PartB());
		if (!builtIn(o))
		{
			ISave save;
			IOResult r = o->Save(&save);
			if (r != IO_OK || !save.Complete())
				throw std::runtime_error("object of class " + ids + " failed to save its chunks");
			// The class's name and library beside its ids, for a reader without the plug-in.
			ClassDesc* d = ClassDirectory::Get().FindClass(o->SuperClassID(), o->ClassID());
			std::string library = ClassDirectory::Get().LibraryOf(o->SuperClassID(), o->ClassID());
			// Keeps the file name alone: "dir/shape.so" becomes "shape.so". Without a slash the
			// search gives npos, which wraps to 0 after the addition, so the whole name is kept.
			library = library.substr(library.find_last_of('/') + 1);
			put("object plugin " + ids + " " + num(int(save.Bytes().size())) + " " +
			    quote(d && d->ClassName() ? d->ClassName() : "") + " " + quote(library));
			++_Depth;
			writeBytes(save.Bytes().data(), save.Bytes().size());
		}
		else if (auto* pa = dynamic_cast<PatchObject*>(o); pa && typeid(*o) == typeid(PatchObject))
		{
			// Built in, yet stored as the chunks of its own Save rather than as readable records.
			ISave save;
			if (pa->Save(&save) != IO_OK || !save.Complete())
				throw std::runtime_error("a patch object failed to save its chunks");
			put("object patch " + num(int(save.Bytes().size())));
			++_Depth;
			writeBytes(save.Bytes().data(), save.Bytes().size());
		}
		else if (auto* t = dynamic_cast<TriObject*>(o);
		         t && (typeid(*o) == typeid(TriObject) || typeid(*o) == typeid(EditTriObject)))
		{
			put(typeid(*o) == typeid(EditTriObject) ? "object edittri" : "object tri");
			++_Depth;
			writeMesh(t->mesh);
		}
		else if (auto* g = dynamic_cast<GenericGeomObject*>(o); g && typeid(*o) == typeid(GenericGeomObject))
		{
			put("object geom " + ids);
			++_Depth;
			// An object without a mesh gets no "mesh" record; the reader then leaves it without
			// one.
			if (g->HasMesh())
				writeMesh(g->mesh);
		}
		else if (auto* s = dynamic_cast<ShapeObject*>(o); s && typeid(*o) == typeid(ShapeObject))
		{
			put("object shape " + num(int(s->Curves.size())));
			++_Depth;
			for (const PolyCurve& c : s->Curves)
			{
				put("curve " + num(int(c.Closed)) + " " + num(int(c.Points.size())));
				++_Depth;
				for (const Point3& p : c.Points)
					put("p " + point(p));
				--_Depth;
			}
		}
		else if (auto* d = dynamic_cast<IDerivedObject*>(o); d && typeid(*o) == typeid(IDerivedObject))
		{
			put("object derived");
			++_Depth;
			// Modifiers go out in index order and the reader appends them one by one, which
			// preserves the stack. The object below follows as a nested "object" record.
			for (int i = 0; i < d->NumModifiers(); ++i)
			{
				Modifier* m = d->GetModifier(i);
				put("modifier " + num(m->ClassID().PartA()) + " " + num(m->ClassID().PartB()) + " " +
				    num(m->IsEnabled()) + " " + quote(m->Name()));
				++_Depth;
				writeBody(m);
				writeDeformer(m);
				writeModifierChunks(m, d->GetModContext(i));
				--_Depth;
				put("end");
			}
			if (d->GetObjRef())
				writeObject(d->GetObjRef());
		}
		else if (auto* l = dynamic_cast<GenLight*>(o))
		{
			put("object light " + ids);
			++_Depth;
			ExclList& ex = l->GetExclusionList();
			std::string e = "exclude " + num(ex.Flags()) + " " + num(ex.Count());
			// Nodes that are gone or unlisted become -1, so the count and the positions in the
			// list are preserved.
			for (int i = 0; i < ex.Count(); ++i)
				e += " " + num(indexOf(_Nodes, ex[i]));
			put(e);
		}
		else if (typeid(*o) == typeid(CameraObject))
		{
			put("object camera " + ids);
			++_Depth;
		}
		else
		{
			// Reached by GenericObject and PacsPrimitiveObject, which need no more than their ids
			// and body. readObject tells the two apart by the class id.
			put("object generic " + ids);
			++_Depth;
		}
		writeBody(o);
		--_Depth;
		put("end");
	}

	std::string _Out;
	Interface* _Ip;
	// Nesting level used for indentation; each raise must be paired with a lowering, or the rest
	// of the file drifts to the side.
	int _Depth = 0;
	std::vector<Animatable*> _Writing; // bodies being written, outermost first
	std::vector<INode*> _Nodes;
	std::vector<Mtl*> _Mtls;
	std::vector<Texmap*> _Maps;
};

// Reading

struct CParseError
{
	// Counted from 1 and shown to the user as "source:line: reason". The struct is not a
	// std::exception, so a handler has to name it.
	int Line;
	std::string Why;
};

// Hands out the text one record at a time. The lines are views into the caller's string, which
// must therefore outlive this object. Token 0 is the keyword and the values start at 1.
class CLines
{
public:
	explicit CLines(const std::string& text)
	{
		size_t at = 0;
		while (at < text.size())
		{
			size_t nl = text.find('\n', at);
			// The last line may lack its newline; it then runs to the end of the text and the loop
			// stops.
			size_t end = nl == std::string::npos ? text.size() : nl;
			std::string_view l(text.data() + at, end - at);
			// Accepts files whose lines end in carriage return and newline.
			if (!l.empty() && l.back() == '\r')
				l.remove_suffix(1);
			_Lines.push_back(l);
			at = end + 1;
		}
	}

	// The next record; false at the end of the text.
	bool next()
	{
		// Blank lines are skipped but still numbered, so messages show the line an editor would
		// show.
		while (_Next < _Lines.size())
		{
			_Line = int(_Next) + 1;
			std::string_view l = _Lines[_Next++];
			if (l.find_first_not_of(" \t") == std::string_view::npos)
				continue;
			tokenize(l);
			return true;
		}
		// One past the last line, so that an "unexpected end of file" points behind the text.
		_Line = int(_Lines.size()) + 1;
		return false;
	}
	void need()
	{
		if (!next())
			fail("unexpected end of file");
	}
	// Reads a record and insists on its keyword and number of values; nargs leaves the keyword out
	// of the count.
	void need(const char* keyword, size_t nargs)
	{
		need();
		expect(keyword, nargs);
	}
	void expect(const char* keyword, size_t nargs)
	{
		if (_Tok[0] != keyword)
			fail("\"" + std::string(keyword) + "\" expected, found \"" + _Tok[0] + "\"");
		args(nargs);
	}
	void args(size_t n)
	{
		// Token 0 is the keyword, hence the one added. An exact count means that surplus values
		// are refused, not ignored.
		if (_Tok.size() != n + 1)
			fail("\"" + _Tok[0] + "\" takes " + std::to_string(n) + " values, found " +
			     std::to_string(_Tok.size() - 1));
	}
	void argsAtLeast(size_t n)
	{
		if (_Tok.size() < n + 1)
			fail("\"" + _Tok[0] + "\" takes at least " + std::to_string(n) + " values");
	}
	// Refers into the token list, which the next record replaces; copy it when it is needed after
	// further reading.
	const std::string& kw() const { return _Tok[0]; }
	size_t size() const { return _Tok.size(); }
	// Reports the line of the current record. Code that fails after reading further has to save
	// the line beforehand and throw CParseError itself.
	[[noreturn]] void fail(const std::string& why) const { throw CParseError{_Line, why}; }
	int line() const { return _Line; }
	size_t remainingLines() const { return _Lines.size() - _Next; }

	// The whole token must be a number: "12x" and "1.5" are refused, as is a value too large for
	// 64 bits. The range given by the caller is what makes the narrowing casts on the result keep
	// their value.
	long long integer(size_t i, long long lo, long long hi)
	{
		const std::string& t = token(i, false);
		long long v = 0;
		auto r = std::from_chars(t.data(), t.data() + t.size(), v);
		if (r.ec != std::errc() || r.ptr != t.data() + t.size())
			fail("bad integer \"" + t + "\"");
		if (v < lo || v > hi)
			fail("value " + t + " out of range");
		return v;
	}
	// A count of records of at least one line each, checked against what the file still holds.
	int count(size_t i, size_t linesEach = 1)
	{
		long long n = integer(i, 0, 0x7fffffff);
		// Stops a false count before memory is reserved for it. With 10 lines left and two lines
		// per record, 5 passes and 6 fails.
		if (size_t(n) > remainingLines() / linesEach)
			fail("count " + std::to_string(n) + " exceeds what the file holds");
		return int(n);
	}
	float real(size_t i)
	{
		const std::string& t = token(i, false);
		float v = 0;
		if (!parseReal(t, v))
			fail("bad number \"" + t + "\"");
		return v;
	}
	Point3 point(size_t i)
	{
		Point3 p;
		p.x = real(i), p.y = real(i + 1), p.z = real(i + 2);
		return p;
	}
	// Row r starts at token i + 3r, so for a matrix at token 3 the third row is read from tokens 9
	// to 11.
	Matrix3 matrix(size_t i)
	{
		Matrix3 m;
		for (int r = 0; r < 4; ++r)
			m.SetRow(r, point(i + 3 * size_t(r)));
		m.ValidateFlags();
		return m;
	}
	std::string str(size_t i) { return token(i, true); }
	// Remembers whether a token was quoted, so a name such as "12" cannot pass for a number, nor a
	// bare word for a text. The reference holds until the next record is read.
	const std::string& token(size_t i, bool quoted)
	{
		if (i >= _Tok.size())
			fail("value missing after \"" + _Tok[0] + "\"");
		if (_Quoted[i] != quoted)
			fail(quoted ? "quoted text expected" : "number expected, found text");
		return _Tok[i];
	}

	// Reads "x" lines until exactly n bytes are there; for 0 it reads none. Afterwards the last
	// byte line is the current record, so line numbers for messages have to be taken before the
	// call.
	std::vector<uint8_t> bytes(size_t n)
	{
		std::vector<uint8_t> out;
		// Checked before the reserve below, so a short file cannot ask for a huge buffer. With 3
		// lines left, up to 96 bytes are accepted.
		if (n > remainingLines() * BytesPerLine)
			fail("byte count " + std::to_string(n) + " exceeds what the file holds");
		out.reserve(n);
		while (out.size() < n)
		{
			need("x", 1);
			const std::string& h = token(1, false);
			// Two digits make a byte, so an odd number of digits is refused, and so is a line
			// holding more than the bytes still wanted.
			if (h.size() % 2 || h.size() / 2 > n - out.size())
				fail("bad byte line");
			for (size_t i = 0; i < h.size(); i += 2)
			{
				int hi = hexDigit(h[i]), lo = hexDigit(h[i + 1]);
				if (hi < 0 || lo < 0)
					fail("bad hex digit");
				out.push_back(uint8_t(hi << 4 | lo));
			}
		}
		return out;
	}

private:
	static int hexDigit(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	// Fills the tokens and their quoted flags side by side. The line node -1 "a b" gives three
	// tokens, with only the last one flagged as quoted.
	void tokenize(std::string_view l)
	{
		_Tok.clear();
		_Quoted.clear();
		size_t i = 0;
		while (i < l.size())
		{
			if (l[i] == ' ' || l[i] == '\t')
			{
				++i;
				continue;
			}
			std::string t;
			if (l[i] == '"')
			{
				++i;
				for (;;)
				{
					if (i >= l.size())
						fail("text not closed");
					char c = l[i++];
					if (c == '"')
						break;
					if (c == '\\')
					{
						// A backslash as the last character has nothing to escape, so the text
						// cannot have been closed.
						if (i >= l.size())
							fail("text not closed");
						char e = l[i++];
						if (e == '\\' || e == '"')
							t += e;
						else if (e == 'n')
							t += '\n';
						else if (e == 'r')
							t += '\r';
						else
							fail(std::string("unknown escape \\") + e);
					}
					else
						t += c;
				}
				_Quoted.push_back(true);
			}
			else
			{
				while (i < l.size() && l[i] != ' ' && l[i] != '\t')
					t += l[i++];
				// Quotes may open a token but not occur within a bare word, so ab"c is refused
				// instead of being taken literally.
				if (t.find('"') != std::string::npos)
					fail("stray quote");
				_Quoted.push_back(false);
			}
			_Tok.push_back(std::move(t));
		}
		// Guarantees an unquoted first token for every accepted record, which the other methods
		// rely on when they use token 0 without a test.
		if (_Quoted.empty() || _Quoted[0])
			fail("keyword expected");
	}

	std::vector<std::string_view> _Lines;
	// Index of the next unread line, counted from 0; _Line is the number of the current one,
	// counted from 1.
	size_t _Next = 0;
	int _Line = 0;
	std::vector<std::string> _Tok;
	std::vector<bool> _Quoted;
};

// A scene read aside, handed to the interface only once the whole file is sound.
class CReader
{
public:
	CReader(const std::string& text) : _L(text) {}

	// The sections are compulsory and ordered, apart from "scene" and "library", which are
	// recognised by looking at the next keyword. Nothing outside the reader's own members is given
	// scene content here; that is left to commit().
	void read()
	{
		_L.need(Magic, 1);
		if (_L.integer(1, 0, 0x7fffffff) != FormatVersion)
			_L.fail("unknown scene file version");
		_L.need();
		if (_L.kw() == "scene") // the frame rate and the colours; without it, a reset's
		{
			_L.args(7);
			int rate = int(_L.integer(1, 1, TIME_TICKSPERSEC));
			// A frame has to last a whole number of ticks.
			if (TIME_TICKSPERSEC % rate)
				_L.fail("frame rate " + std::to_string(rate) + " does not divide the ticks of a second");
			_FrameRate = rate;
			_Ambient = _L.point(2);
			_Background = _L.point(5);
			_L.need();
		}
		_L.expect("maps", 1);
		// A map takes two lines at the very least, so the count is held against half of the lines
		// left; materials and nodes are treated alike.
		int maps = _L.count(1, 2);
		for (int i = 0; i < maps; ++i)
			readMap();
		_L.need("materials", 1);
		int mtls = _L.count(1, 2);
		for (int i = 0; i < mtls; ++i)
			readMtl();
		_L.need();
		if (_L.kw() == "library")
		{
			_L.argsAtLeast(1);
			int n = int(_L.integer(1, 0, 0x7fffffff));
			// argsAtLeast(1) ensures two tokens, so the subtraction cannot wrap. "library 2 0 4 1
			// 0" has 6 tokens, which leaves room for (6 - 2) / 2 = 2 entries.
			if (size_t(n) > (_L.size() - 2) / 2)
				_L.fail("fewer entries than counted");
			_L.args(1 + 2 * size_t(n));
			for (int i = 0; i < n; ++i)
			{
				int kind = int(_L.integer(2 + 2 * size_t(i), 0, 1));
				int at = int(_L.integer(3 + 2 * size_t(i), 0, 0x7fffffff));
				if (size_t(at) >= (kind ? _Maps.size() : _Mtls.size()))
					_L.fail(std::string(kind ? "map" : "material") + " index " + std::to_string(at) + " out of range");
				// Can be looked up at once, since both lists are complete by now. The pointer
				// stays good when the owner is later moved to the interface.
				_Library.push_back(kind ? static_cast<MtlBase*>(_Maps[size_t(at)].get()) : _Mtls[size_t(at)].get());
			}
			_L.need();
		}
		_L.expect("nodes", 1);
		int nodes = _L.count(1, 2);
		for (int i = 0; i < nodes; ++i)
			readNode();
		_L.need("end", 0);
		if (_L.next())
			_L.fail("text after the end of the scene");
		// Must come before checkTransforms: a target index out of range is refused here, and the
		// check below uses these indices without testing them.
		resolve();
		checkTransforms();
	}

	// To be called once, after read() has returned. A merge leaves the current scene, frame rate
	// and colours alone and adds to them; otherwise the scene is reset first.
	void commit(Interface* ip, bool merge)
	{
		if (!merge)
		{
			ip->ResetScene();
			if (_FrameRate)
				SetFrameRate(_FrameRate);
			ip->SetAmbient(0, _Ambient);
			ip->SetBackGround(0, _Background);
		}
		INode* root = ip->GetRootNode();
		// Attaching takes the child away from the private root, so the next one is at index 0 and
		// the loop ends when none is left. The order of the nodes is kept.
		while (_Root.NumberOfChildren())
			root->AttachChild(_Root.GetChildNode(0), 0);
		// Moving a unique_ptr does not move the object it owns, so the pointers set by the links
		// and those in _Library remain good.
		for (auto& m : _Maps)
			ip->SceneMaps().push_back(std::move(m));
		for (auto& m : _Mtls)
			ip->SceneMaterials().push_back(std::move(m));
		for (MtlBase* m : _Library)
			ip->GetMaterialLibrary().Add(m);
	}

private:
	// A reference by index whose target may not have been read yet. Set does the range check and
	// the assignment once the lists are complete.
	struct CLink
	{
		int Line;
		int Index;
		std::function<void(int)> Set;
	};

	// Runs the links in file order. A setter with a bad index throws with the line it captured
	// when its record was read.
	void resolve()
	{
		for (CLink& l : _Links)
			l.Set(l.Index);
		_Links.clear();
	}

	// A node's transform is made from its parent's and, for a look-at node, its target's, a node
	// aiming once at a time (as INode::GetNodeTM does). Those calls are walked here, counted and
	// not made, so that a file whose transforms would run out of stack or never end is refused.
	void checkTransforms()
	{
		constexpr size_t MaxDepth = 2000;
		// One budget shared by all starting nodes, not renewed for each.
		long long steps = 100000000; // for the whole file: a second or so
		const size_t n = _NodeLinks.size();
		// A target counts only when the node's controller is of the look-at class; for other nodes
		// it does not enter into the transform.
		std::vector<int> target(n, -1);
		for (size_t i = 0; i < n; ++i)
			if (Control* c = _Nodes[i]->GetTMController(); c && c->ClassID() == LOOKAT_CONTROL_CLASS_ID)
				target[i] = _NodeLinks[i].Target;
		// A node that aims at nothing, nor do its ancestors, costs its depth in the tree.
		std::vector<char> plain(n);
		// One forward pass is enough because a parent stands before its children. If A and its
		// child B aim at nothing, both are plain; a look-at node C below B is not, and neither are
		// C's children.
		for (size_t i = 0; i < n; ++i)
			plain[i] = target[i] < 0 && (_NodeLinks[i].Parent < 0 || plain[size_t(_NodeLinks[i].Parent)]);
		// One entry per simulated call, on a vector instead of the real stack, so that the check
		// itself cannot run out of stack.
		struct CCall
		{
			int Node;
			int Stage; // 0: the parent next, 1: the target next, 2: done, 3: done aiming
		};
		std::vector<CCall> calls;
		// Set while a node's target is being worked out. If A aims at B and B at A, the walk goes
		// A, B, A; the second A finds its flag set, skips its target, and the walk unwinds.
		std::vector<char> aiming(n);
		for (size_t start = 0; start < n; ++start)
		{
			if (plain[start])
				continue;
			const auto fail = [&](const char* why) { throw CParseError{_NodeLinks[start].Line, why}; };
			calls.push_back({int(start), 0});
			while (!calls.empty())
			{
				// A reference into the vector: the push at the end of the loop may move the
				// entries, so the stage is advanced before it and c is not used after it.
				CCall& c = calls.back();
				const size_t at = size_t(c.Node);
				int next = -1;
				if (c.Stage == 0)
				{
					c.Stage = 1;
					next = _NodeLinks[at].Parent;
				}
				else if (c.Stage == 1)
				{
					c.Stage = 2;
					if (target[at] >= 0 && !aiming[at])
					{
						aiming[at] = 1;
						// Marks this call as the one that set the flag. An inner call for the same
						// node stays at stage 2 and so does not clear it too early.
						c.Stage = 3;
						next = target[at];
					}
				}
				else
				{
					if (c.Stage == 3)
						aiming[at] = 0;
					calls.pop_back();
					continue;
				}
				if (next < 0)
					continue;
				// Depth alone does not bound the work. If each node has the previous one both as
				// parent and as target, the paths double with each level, and 30 levels would
				// already mean about a billion steps.
				if (--steps < 0)
					fail("look-at targets reached by too many paths");
				// The cost of a plain node is known, so it is counted and not walked: 3 open calls
				// and a plain node with 4 ancestors make 3 + 4 + 1 = 8 levels.
				if (plain[size_t(next)])
				{
					if (calls.size() + size_t(_NodeLinks[size_t(next)].Depth) + 1 > MaxDepth)
						fail("look-at targets nested too deep");
					continue;
				}
				if (calls.size() >= MaxDepth)
					fail("look-at targets nested too deep");
				calls.push_back({next, 0});
			}
		}
	}

	void mapLink(size_t tok, std::function<void(Texmap*)> set)
	{
		// -1 means no map and leaves the slot as the caller prepared it, which is why callers
		// store null first. Other values are checked at resolve time, because a map may refer to
		// one further down the file.
		int idx = int(_L.integer(tok, -1, 0x7fffffff));
		if (idx < 0)
			return;
		int line = _L.line();
		_Links.push_back(CLink{line, idx, nullptr});
		_Links.back().Set = [this, line, idx, set](int)
		{
			if (size_t(idx) >= _Maps.size())
				throw CParseError{line, "map index " + std::to_string(idx) + " out of range"};
			set(_Maps[size_t(idx)].get());
		};
	}

	// Parameter blocks and application data, up to the record that ends the body.
	bool body(Animatable* a)
	{
		// Returns true when the current record, with the lines that belong to it, has been used
		// up. On false nothing has been consumed, so the caller can try its own keywords on the
		// same record.
		if (_L.kw() == "block")
		{
			_L.args(3);
			short id = short(_L.integer(1, -32768, 32767));
			std::string name = _L.str(2);
			int params = _L.count(3);
			// An object made by a plug-in may already have this block; its values are then filled
			// in instead of a second block being added.
			IParamBlock2* pb = a->GetParamBlockByID(id);
			if (!pb)
				pb = a->AddParamBlock(id, name);
			for (int i = 0; i < params; ++i)
				readParam(pb);
			return true;
		}
		if (_L.kw() == "oldblock")
		{
			_L.args(3);
			int ref = int(_L.integer(1, 0, 0xffff));
			DWORD_t version = DWORD_t(_L.integer(2, 0, 0xffffffff));
			int params = _L.count(3);
			// Refuses a repeated reference number before a new block is made for it.
			if (a->GetOldParamBlock(ref))
				_L.fail("a second older block at reference " + std::to_string(ref));
			// Stays in the unique_ptr while its parameters are read, as each of them may throw;
			// ownership passes on after the last one.
			auto ob = std::make_unique<IParamBlock>(version);
			for (int i = 0; i < params; ++i)
				readParam(&ob->Values());
			a->SetOldParamBlock(ref, ob.release());
			return true;
		}
		if (_L.kw() == "appdata")
		{
			_L.args(5);
			Class_ID cid(ULONG(_L.integer(1, 0, 0xffffffff)), ULONG(_L.integer(2, 0, 0xffffffff)));
			SClass_ID sid = ULONG(_L.integer(3, 0, 0xffffffff));
			unsigned long sub = ULONG(_L.integer(4, 0, 0xffffffff));
			size_t len = size_t(_L.integer(5, 0, 0xffffffff));
			// Reads and checks the bytes first, so that a damaged record fails before the buffer
			// is allocated.
			std::vector<uint8_t> b = _L.bytes(len);
			// AddAppDataChunk takes over the buffer, which is why it comes from MAX_malloc and is
			// not freed here.
			void* data = MAX_malloc(len);
			if (len)
				std::memcpy(data, b.data(), len);
			a->AddAppDataChunk(cid, sid, sub, ULONG(len), data);
			return true;
		}
		if (_L.kw() == "notes")
		{
			_L.args(3);
			auto* n = new DefNoteTrack(classAt(1));
			// Handed to its owner before the keys are read, so a bad key does not leave the track
			// without one.
			a->AddNoteTrack(n);
			int keys = _L.count(3);
			for (int i = 0; i < keys; ++i)
			{
				_L.need("note", 4);
				bool present = _L.integer(1, 0, 1) != 0;
				TimeValue t = TimeValue(_L.integer(2, TIME_NegInfinity, TIME_PosInfinity));
				DWORD_t flags = DWORD_t(_L.integer(3, 0, 0xffffffff));
				std::string text = _L.str(4);
				// A key marked as absent is added as null, which keeps the positions of the keys
				// after it.
				n->AddNote(present ? new NoteKey(t, std::move(text), flags) : nullptr);
			}
			return true;
		}
		if (_L.kw() == "subanim")
		{
			_L.argsAtLeast(2);
			std::string name = _L.str(1);
			const std::string& kind = _L.token(2, false);
			if (kind == "node" || kind == "material" || kind == "map")
			{
				_L.args(3);
				int at = int(_L.integer(3, 0, 0x7fffffff));
				int line = _L.line();
				// The slot is made now and filled by the link later, so the sub-animatables keep
				// the order of the file even though some wait for their target.
				a->AddSubAnim(name, nullptr);
				size_t slot = a->AddedSubAnims().size() - 1;
				// A copy, because the link runs long after this record's tokens have been
				// replaced.
				const std::string k = kind;
				_Links.push_back(
				    CLink{line, at,
				          [this, a, slot, k, line](int i)
				          {
					          Animatable* target = nullptr;
					          if (k == "node" && size_t(i) < _Nodes.size())
						          target = _Nodes[size_t(i)];
					          else if (k == "material" && size_t(i) < _Mtls.size())
						          target = _Mtls[size_t(i)].get();
					          else if (k == "map" && size_t(i) < _Maps.size())
						          target = _Maps[size_t(i)].get();
					          if (!target)
						          throw CParseError{line, k + " index " + std::to_string(i) + " out of range"};
					          a->SetAddedSubAnim(slot, target);
				          }});
			}
			else if (kind == "control")
			{
				_L.args(2);
				_L.need("control", 4);
				a->AdoptSubAnim(name, readControl(0).release());
			}
			else if (kind == "body")
			{
				_L.args(2);
				// A body can hold another body, so nesting is capped to bound the recursion. A
				// failure skips the decrement below, which does no harm as the exception ends the
				// whole read.
				if (++_SubDepth > 32)
					_L.fail("sub-animatables nested too deep");
				auto* sub = new Animatable;
				a->AdoptSubAnim(name, sub);
				bodyToEnd(sub);
				--_SubDepth;
			}
			else if (kind == "none")
			{
				_L.args(2);
				// One the object made itself (a parameter block of its class) is that one.
				const auto& subs = a->AddedSubAnims();
				if (std::none_of(subs.begin(), subs.end(), [&](const auto& s) { return s.first == name && s.second; }))
					a->AddSubAnim(name, nullptr);
			}
			else
				_L.fail("unknown sub-animatable kind \"" + kind + "\"");
			return true;
		}
		if (_L.kw() == "pcontrol")
		{
			_L.args(3);
			IParamBlock2* pb = a->GetParamBlockByID(short(_L.integer(1, -32768, 32767)));
			ParamID id = ParamID(_L.integer(2, -32768, 32767));
			int tab = int(_L.integer(3, 0, 0x7fffffff));
			// The controller needs a block and a parameter that were read earlier in this body, or
			// that the object came with.
			if (!pb || pb->IDtoIndex(id) < 0)
				_L.fail("no parameter " + std::to_string(id) + " for the controller");
			if (tab >= pb->Count(id))
				_L.fail("controller index " + std::to_string(tab) + " past the parameter's table");
			// Each table slot takes one controller; a second record for the same slot is refused
			// rather than replacing the first.
			if (pb->GetController(id, tab))
				_L.fail("the parameter already has a controller");
			_L.need("control", 4);
			pb->SetController(id, tab, readControl(0).release());
			return true;
		}
		return false;
	}

	struct CControlDeleter
	{
		// These objects are ended through DeleteThis, so a plain unique_ptr with its default
		// delete would not do.
		void operator()(Control* c) const { c->DeleteThis(); }
	};
	using ControlPtr = std::unique_ptr<Control, CControlDeleter>;

	// The current record is "control <class> <keys> <subs>".
	ControlPtr readControl(int depth)
	{
		// Counts the sub-controllers on the way down, starting from 0 for the outermost, and
		// bounds the recursion of this method.
		if (depth > 8)
			_L.fail("controllers nested too deep");
		const Class_ID cid = classAt(1);
		// The class id decides which C++ class is made, since the writer stores no other hint. The
		// pointer owns the controller while it is filled, so a failure further down frees it.
		ControlPtr c(cid == BIPBODY_CONTROL_CLASS_ID || cid == BIPSLAVE_CONTROL_CLASS_ID
		                 ? new BipedControl(cid == BIPBODY_CONTROL_CLASS_ID)
		                 : new Control(cid));
		int keys = _L.count(3);
		int subs = int(_L.integer(4, 0, 4));
		// Asked of the new controller itself, so a file cannot give keys to a class that does not
		// use them.
		if (keys && !c->IsKeyed())
			_L.fail("a controller of this class holds no keys");
		if (subs && (c->SuperClassID() != CTRL_MATRIX3_CLASS_ID || dynamic_cast<BipedControl*>(c.get())))
			_L.fail("only a transform controller has sub-controllers");
		_L.need("value", 2);
		c->Value = _L.real(1);
		long long inherit = _L.integer(2, 0, 0xffffffff);
		// Bits outside the known set are refused, so they cannot slip into the controller and be
		// saved again.
		if (inherit & ~(long long)INHERIT_ALL)
			_L.fail("unknown inheritance flags");
		c->SetInheritanceFlags(DWORD_t(inherit));
		_L.need("range", 4);
		c->SetTimeRange(Interval(TimeValue(_L.integer(1, TIME_NegInfinity, TIME_PosInfinity)),
		                         TimeValue(_L.integer(2, TIME_NegInfinity, TIME_PosInfinity))));
		c->SetORT(int(_L.integer(3, ORT_CONSTANT, ORT_LOOP)), ORT_BEFORE);
		c->SetORT(int(_L.integer(4, ORT_CONSTANT, ORT_LOOP)), ORT_AFTER);
		std::vector<Control::CKey> list;
		list.reserve(size_t(keys));
		for (int i = 0; i < keys; ++i)
		{
			_L.need("k", 9);
			Control::CKey k;
			k.Time = TimeValue(_L.integer(1, TIME_NegInfinity, TIME_PosInfinity));
			k.Flags = DWORD_t(_L.integer(2, 0, 0xffffffff));
			k.P = _L.point(3);
			k.Q = Quat(_L.real(6), _L.real(7), _L.real(8), _L.real(9));
			// Times must rise strictly; two keys at the same time are refused as well.
			if (!list.empty() && k.Time <= list.back().Time)
				_L.fail("keys out of time order");
			if (c->HasCurveKeys())
			{
				_L.need("kx", 12);
				k.In = _L.point(1), k.Out = _L.point(4);
				k.Tension = _L.real(7), k.Continuity = _L.real(8), k.Bias = _L.real(9);
				k.EaseIn = _L.real(10), k.EaseOut = _L.real(11), k.Angle = _L.real(12);
			}
			list.push_back(k);
		}
		c->SetKeys(std::move(list));
		if (auto* b = dynamic_cast<BipedControl*>(c.get()))
		{
			_L.need("biped", 5);
			b->InPlace = _L.integer(1, 0, 1) != 0;
			b->InPlaceX = _L.integer(2, 0, 1) != 0;
			b->InPlaceY = _L.integer(3, 0, 1) != 0;
			int n = _L.count(4);
			int limbs = int(_L.integer(5, 0, 4));
			for (int i = 0; i < n; ++i)
			{
				_L.need("bk", 12);
				IBipedKey k;
				k.time = TimeValue(_L.integer(1, TIME_NegInfinity, TIME_PosInfinity));
				k.flags = DWORD_t(_L.integer(2, 0, 0xffffffff));
				k.pos = _L.point(3);
				k.rot = Quat(_L.real(6), _L.real(7), _L.real(8), _L.real(9));
				k.scale = _L.point(10);
				if (!b->BipKeys.empty() && k.time <= b->BipKeys.back().time)
					_L.fail("keys out of time order");
				b->BipKeys.push_back(k);
			}
			for (int i = 0; i < limbs; ++i)
			{
				_L.need("limb", 2);
				std::string limb = _L.str(1);
				// Storing null is a probe: it fails for an unknown limb name while the line number
				// still fits, before a link is queued under that name.
				if (!b->SetLimbNode(limb, nullptr))
					_L.fail("unknown limb \"" + limb + "\"");
				// Captures a plain pointer to the controller, which stays owned within the
				// reader's objects until the links have run.
				nodeLink(2, [b, limb](INode* n) { b->SetLimbNode(limb, n); });
			}
		}
		for (int i = 0; i < subs; ++i)
		{
			_L.need("sub", 1);
			// Reading the nested controller moves the current line on, so the line of the slot is
			// kept for the message below.
			const int subLine = _L.line();
			int at = int(_L.integer(1, 0, 3));
			if (c->GetSub(at))
				_L.fail("sub-controller " + std::to_string(at) + " given twice");
			_L.need("control", 4);
			ControlPtr sub = readControl(depth + 1);
			// Ownership is released only after the slot has accepted the controller. If it is
			// refused, the throw lets the pointer delete it.
			if (!c->SetSub(at, sub.get()))
				throw CParseError{subLine, "sub-controller " + std::to_string(at) + " does not fit its slot"};
			sub.release();
		}
		_L.need("end", 0);
		return c;
	}

	void readParam(IParamBlock2* pb)
	{
		_L.need("param", 4);
		ParamID id = ParamID(_L.integer(1, -32768, 32767));
		std::string name = _L.str(2);
		int type = int(_L.integer(3, 0, 0xffff));
		// A table may hold any number of values, including none; a plain parameter exactly one.
		bool tab = type & TYPE_TAB;
		int n = _L.count(4);
		if (!tab && n != 1)
			_L.fail("a plain parameter holds one value");
		// A parameter the block already has must agree in type, and its table is resized to fit;
		// an unknown one is added. Accepting another type would store values the owner does not
		// expect.
		if (pb->IDtoIndex(id) < 0)
			pb->AddParam(id, name, ParamType2(type), n);
		else if (pb->GetParameterType(id) != type)
			_L.fail("parameter " + std::to_string(id) + " has another type");
		else if (tab)
			pb->SetCount(id, n);
		for (int i = 0; i < n; ++i)
		{
			_L.need();
			// Passing the record's own count checks the keyword alone. How many values are right
			// depends on the type and is tested in the branches.
			_L.expect("v", _L.size() - 1);
			bool set = _L.integer(1, 0, 1) != 0;
			if (isFloatType(type))
			{
				_L.args(2);
				if (set)
					pb->SetValue(id, 0, _L.real(2), i);
			}
			else if (isIntType(type))
			{
				_L.args(2);
				if (set)
					pb->SetValue(id, 0, int(_L.integer(2, -2147483648LL, 2147483647LL)), i);
			}
			else if (isPointType(type))
			{
				_L.args(4);
				if (set)
					pb->SetValue(id, 0, _L.point(2), i);
			}
			else if (isStringType(type))
			{
				_L.args(2);
				std::string s = _L.str(2);
				// Unlike the numbers, an unset text is stored explicitly as null, replacing
				// whatever the block held.
				pb->SetValue(id, 0, set ? s.c_str() : nullptr, i);
			}
			else if (isTexmapType(type))
			{
				_L.args(2);
				if (set)
				{
					// Null goes in first, so an index of -1 leaves the slot empty instead of
					// leaving a map the block already had.
					pb->SetValue(id, 0, static_cast<Texmap*>(nullptr), i);
					mapLink(2, [pb, id, i](Texmap* t) { pb->SetValue(id, 0, t, i); });
				}
			}
			else
				_L.args(2); // a type that holds no value here
		}
	}

	void readMap()
	{
		_L.need("map", 3);
		Class_ID cid(ULONG(_L.integer(1, 0, 0xffffffff)), ULONG(_L.integer(2, 0, 0xffffffff)));
		// The bitmap class is built in; other ids go to the plug-ins. The map is owned from here
		// on, so failures below free it.
		std::unique_ptr<Texmap> m(cid == Class_ID_BITMAP ? new BitmapTex : pluginMap(cid));
		m->SetName(_L.str(3));
		_L.need("uv", 12);
		m->UVTransform = _L.matrix(1);
		_L.need("channel", 1);
		m->MapChannel = int(_L.integer(1, 0, MAX_MESHMAPS - 1));
		_L.need("tiling", 1);
		m->Tiling = int(_L.integer(1, -2147483648LL, 2147483647LL));
		// Reads ahead for the optional records. Each branch ends by fetching the next record, so
		// "submaps" is the current one when readSubMaps is called, however many were present.
		_L.need();
		if (_L.kw() == "file")
		{
			_L.args(1);
			auto* b = dynamic_cast<BitmapTex*>(m.get());
			if (!b)
				_L.fail("only a bitmap map has a file");
			b->SetMapName(_L.str(1).c_str());
			_L.need();
			if (_L.kw() == "pixels")
			{
				_L.args(2);
				int w = int(_L.integer(1, 1, 65535)), h = int(_L.integer(2, 1, 65535));
				// The product is formed in size_t because the largest sides would overflow an int.
				// bytes() compares it with the lines left before the bitmap is allocated.
				std::vector<uint8_t> bytes = _L.bytes(size_t(w) * size_t(h) * 8);
				auto bm = std::make_unique<Bitmap>(w, h);
				std::vector<BMM_Color_64> row(static_cast<size_t>(w));
				const uint8_t* at = bytes.data();
				for (int y = 0; y < h; ++y)
				{
					for (BMM_Color_64& p : row)
					{
						// Joins two bytes, high one first: 0x12 and 0x34 give 0x1234.
						for (uint16_t* c : {&p.r, &p.g, &p.b, &p.a})
							*c = uint16_t(at[0] << 8 | at[1]), at += 2;
					}
					bm->PutPixels(0, y, w, row.data());
				}
				b->SetBitmap(std::move(bm));
				_L.need();
			}
		}
		readSubMaps(m.get());
		Texmap* raw = m.get();
		// Entered in file order, as the position in this list is the index other records use. The
		// raw pointer stays usable because the object itself does not move.
		_Maps.push_back(std::move(m));
		mapBodyToEnd(raw);
	}

	// A map of a loaded plug-in is the plug-in's; any other keeps its class id.
	Texmap* pluginMap(Class_ID cid)
	{
		if (!ClassDirectory::Get().FindClass(TEXMAP_CLASS_ID, cid))
			return new Texmap(cid);
		auto* a = static_cast<Animatable*>(CreateInstance(TEXMAP_CLASS_ID, cid));
		// The cast checks that the plug-in class really gave a map. Null passes through it as
		// null, so a failed creation ends in the same message.
		auto* t = dynamic_cast<Texmap*>(a);
		if (!t)
		{
			// Deleted first, because fail() throws and nothing else holds the object.
			if (a)
				a->DeleteThis();
			_L.fail("the plug-in map class gave no map");
		}
		return t;
	}

	// A map's body, with a plug-in map's chunks, up to its end.
	void mapBodyToEnd(Texmap* m)
	{
		const bool plugin = ClassDirectory::Get().FindClass(TEXMAP_CLASS_ID, m->ClassID()) != nullptr;
		bool chunks = false;
		for (;;)
		{
			_L.need();
			if (_L.kw() == "end")
			{
				_L.args(0);
				return;
			}
			if (body(m))
				continue;
			// Chunks are accepted once, and only for a map whose class is registered; otherwise
			// the record is as unknown as a misspelt one.
			if (_L.kw() != "chunks" || !plugin || chunks)
				_L.fail("unknown record \"" + _L.kw() + "\"");
			_L.args(1);
			const size_t n = size_t(_L.integer(1, 0, 0x7fffffff));
			const int line = _L.line();
			ILoad load(_L.bytes(n));
			if (m->Load(&load) != IO_OK)
				throw CParseError{line, "the plug-in map refused its chunks"};
			chunks = true;
		}
	}

	void readSubMaps(MtlBase* m)
	{
		_L.expect("submaps", _L.size() - 1);
		int n = int(_L.integer(1, 0, 0x7fffffff));
		// The count itself is a value too, hence the one added: "submaps 3 0 -1 2" has n = 3 and
		// four values.
		_L.args(size_t(n) + 1);
		for (int i = 0; i < n; ++i)
		{
			// Creates each slot empty, so the number of slots survives even where the index is -1.
			m->SetSubTexmap(i, nullptr);
			mapLink(2 + size_t(i), [m, i](Texmap* t) { m->SetSubTexmap(i, t); });
		}
	}

	// For owners with no records of their own beyond the common body: anything that body() does
	// not know is an error.
	void bodyToEnd(Animatable* a)
	{
		for (;;)
		{
			_L.need();
			if (_L.kw() == "end")
			{
				_L.args(0);
				return;
			}
			if (!body(a))
				_L.fail("unknown record \"" + _L.kw() + "\"");
		}
	}

	// A node link resolved once every node is read.
	void nodeLink(size_t tok, std::function<void(INode*)> set)
	{
		// -1 queues nothing and set is not called. Callers that cannot do without a node must
		// refuse -1 themselves.
		int idx = int(_L.integer(tok, -1, 0x7fffffff));
		if (idx < 0)
			return;
		int line = _L.line();
		_Links.push_back(CLink{line, idx,
		                       [this, line, set](int at)
		                       {
			                       if (size_t(at) >= _Nodes.size())
				                       throw CParseError{line, "node index " + std::to_string(at) + " out of range"};
			                       set(_Nodes[size_t(at)]);
		                       }});
	}

	// "<count> (<bone> <weight>)..." from token 'at', each bone below 'bones'.
	std::vector<std::pair<int, float>> readLinks(size_t at, int bones)
	{
		long long n = _L.integer(at, 0, 0x7fffffff);
		// Counts the tokens behind the link count. For "pt 2 0 0.75 3 0.25" with at = 1 there are
		// 6 tokens, so (6 - 1 - 1) / 2 = 2 links fit. The read above has shown that token 'at'
		// exists, so the subtraction cannot wrap.
		if (size_t(n) > (_L.size() - at - 1) / 2)
			_L.fail("fewer links than counted");
		_L.args(at + 2 * size_t(n));
		std::vector<std::pair<int, float>> l;
		for (size_t i = 0; i < size_t(n); ++i)
		{
			int bone = int(_L.integer(at + 1 + 2 * i, 0, 0x7fffffff));
			// Measured against the bones known so far, so the bone records must stand before the
			// data that uses them.
			if (bone >= bones)
				_L.fail("bone " + std::to_string(bone) + " out of range");
			l.emplace_back(bone, _L.real(at + 2 + 2 * i));
		}
		return l;
	}

	// A node's deformer data may come once; checked when the links resolve.
	template <class T> void once(T* owner, INode* n, int line)
	{
		// insert() reports false when the pair is already there. Without this a second record
		// would silently overwrite the first.
		if (!_Bound.insert({owner, n}).second)
			throw CParseError{line, "a node's deformer data given twice"};
	}

	// A modifier of a loaded plug-in is the plug-in's; any other keeps its class id.
	Modifier* pluginModifier(Class_ID cid)
	{
		if (!ClassDirectory::Get().FindClass(OSM_CLASS_ID, cid))
			return new Modifier(cid, "");
		auto* a = static_cast<Animatable*>(CreateInstance(OSM_CLASS_ID, cid));
		auto* m = dynamic_cast<Modifier*>(a);
		if (!m)
		{
			if (a)
				a->DeleteThis();
			_L.fail("the plug-in modifier class gave no modifier");
		}
		return m;
	}

	// A modifier's body and the records of the deforming ones, up to its end.
	void readModifier(Modifier* m, ModContext* mc)
	{
		// A plain Modifier stands in for a class no plug-in supplied, so it does not count as a
		// plug-in's even if a lookup would find its id.
		const bool plugin =
		    typeid(*m) != typeid(Modifier) && ClassDirectory::Get().FindClass(OSM_CLASS_ID, m->ClassID());
		bool chunks = false;
		auto* skin = dynamic_cast<ISkinModifier*>(m);
		auto* phy = dynamic_cast<IPhysiqueModifier*>(m);
		auto* morph = dynamic_cast<MorphR3*>(m);
		std::set<int> channels;
		for (;;)
		{
			_L.need();
			// Refers to the current record's keyword. body() moves on only when it returns true,
			// and the loop then starts over, so the name is still current in the branches below.
			const std::string& kw = _L.kw();
			if (kw == "end")
			{
				_L.args(0);
				return;
			}
			if (body(m))
				continue;
			if (kw == "chunks" && plugin && !chunks)
			{
				_L.args(1);
				const size_t n = size_t(_L.integer(1, 0, 0x7fffffff));
				const int line = _L.line();
				ILoad load(_L.bytes(n));
				if (m->Load(&load) != IO_OK)
					throw CParseError{line, "the plug-in modifier refused its chunks"};
				chunks = true;
			}
			else if (kw == "chunks" && !plugin && typeid(*m) == typeid(Modifier))
			{
				// A plain Modifier cannot take in the chunks of another class. The file is refused
				// with the ids needed to find the plug-in, rather than losing the data.
				char ids[64];
				std::snprintf(ids, sizeof(ids), "0x%lx (0x%lx, 0x%lx)", OSM_CLASS_ID, m->ClassID().PartA(),
				              m->ClassID().PartB());
				_L.fail(std::string("no loaded plug-in has the class ") + ids);
			}
			else if (kw == "localdata" && chunks && mc && !mc->localData)
			{
				_L.args(1);
				const size_t n = size_t(_L.integer(1, 0, 0x7fffffff));
				// bytes() moves on, so the line of the record is kept for the message.
				const int line = _L.line();
				ILoad load(_L.bytes(n));
				if (m->LoadLocalData(&load, &mc->localData) != IO_OK)
					throw CParseError{line, "the plug-in modifier refused its local data"};
			}
			else if ((kw == "skinbone" && skin) || (kw == "phybone" && phy))
			{
				// A node index and a matrix of twelve numbers. The slot is made at once, so the
				// bone count is right for the links that follow, while its node is put in when the
				// links resolve.
				_L.args(13);
				int at = skin ? skin->AddBoneSlot(_L.matrix(2)) : phy->AddBoneSlot(_L.matrix(2));
				nodeLink(1, [m, at](INode* n) { m->ReplaceReference(at, n); });
			}
			else if (kw == "skin" && skin)
			{
				_L.args(14);
				// Shared between this method and the queued link: the points are read after the
				// link is queued and must still reach it. A unique_ptr would not work, as
				// std::function needs captures that can be copied.
				auto c = std::make_shared<ISkinModifier::CContext>();
				int points = _L.count(2);
				c->InitTM = _L.matrix(3);
				int line = _L.line();
				// nodeLink takes -1 as "no node" and would quietly drop the data, so this read
				// refuses it first.
				_L.integer(1, 0, 0x7fffffff); // a node, not none
				nodeLink(1,
				         [this, skin, c, line](INode* n)
				         {
					         once(skin, n, line);
					         skin->NodeContext(n) = *c;
				         });
				c->Points.resize(size_t(points));
				for (ISkinModifier::CPoint& p : c->Points)
				{
					_L.need();
					_L.expect("pt", _L.size() - 1);
					p.Bones = readLinks(1, skin->GetNumBones());
				}
			}
			else if (kw == "physique" && phy)
			{
				_L.args(14);
				auto d = std::make_shared<IPhysiqueModifier::CNodeData>();
				int verts = _L.count(2);
				d->InitTM = _L.matrix(3);
				int line = _L.line();
				_L.integer(1, 0, 0x7fffffff);
				nodeLink(1,
				         [this, phy, d, line](INode* n)
				         {
					         once(phy, n, line);
					         phy->NodeData(n) = *d;
				         });
				// The links queued above hold the same object, so filling it here is seen when
				// they run.
				d->Vertices.resize(size_t(verts));
				for (IPhysiqueModifier::CVertex& v : d->Vertices)
				{
					_L.need();
					_L.expect("pv", _L.size() - 1);
					v.Blended = _L.integer(1, 0, 1) != 0;
					v.Locked = _L.integer(2, 0, 1) != 0;
					v.Links = readLinks(3, phy->NumBones());
					// A vertex that is not blended may hang on one node at most; more links would
					// contradict its flag.
					if (!v.Blended && v.Links.size() > 1)
						_L.fail("a rigid vertex has one node");
				}
			}
			else if (kw == "morph" && morph)
			{
				_L.args(2);
				int ch = int(_L.integer(1, 0, MR3_NUM_CHANNELS - 1));
				// insert() gives false for a channel already seen in this modifier.
				if (!channels.insert(ch).second)
					_L.fail("channel " + std::to_string(ch) + " given twice");
				morph->ChannelBlock(ch);
				nodeLink(2, [morph, ch](INode* n) { morph->SetChannelTarget(ch, n); });
			}
			else
				_L.fail("unknown record \"" + kw + "\"");
		}
	}

	void readMtl()
	{
		_L.need("material", 3);
		Class_ID cid(ULONG(_L.integer(1, 0, 0xffffffff)), ULONG(_L.integer(2, 0, 0xffffffff)));
		auto m = std::make_unique<Mtl>(cid);
		m->SetName(_L.str(3));
		_L.need("colours", 9);
		m->Diffuse = Color(_L.point(1));
		m->Ambient = Color(_L.point(4));
		m->Specular = Color(_L.point(7));
		_L.need();
		_L.expect("submaterials", _L.size() - 1);
		int n = int(_L.integer(1, 0, 0x7fffffff));
		_L.args(size_t(n) + 1);
		Mtl* raw = m.get();
		for (int i = 0; i < n; ++i)
		{
			// As with the maps, each slot is made empty first, and an index of -1 leaves it so.
			raw->SetSubMtl(i, nullptr);
			int idx = int(_L.integer(2 + size_t(i), -1, 0x7fffffff));
			if (idx < 0)
				continue;
			// Captured for the link, which reports an index out of range with the line of this
			// record.
			int line = _L.line();
			_Links.push_back(
			    CLink{line, idx,
			          [this, raw, i, line](int at)
			          {
				          if (size_t(at) >= _Mtls.size())
					          throw CParseError{line, "material index " + std::to_string(at) + " out of range"};
				          raw->SetSubMtl(i, _Mtls[size_t(at)].get());
			          }});
		}
		_L.need();
		readSubMaps(raw);
		_Mtls.push_back(std::move(m));
		bodyToEnd(raw);
	}

	void readNode()
	{
		_L.need("node", 2);
		int parent = int(_L.integer(1, -1, 0x7fffffff));
		// Needed so that the node can be attached straight away, and it also rules out loops among
		// the parents. -1 stands for the top of the tree.
		if (parent >= int(_Nodes.size()))
			_L.fail("a node's parent comes before it");
		// As deep as an import takes: the transforms and the walks of the tree recurse.
		const int depth = parent < 0 ? 0 : _NodeLinks[size_t(parent)].Depth + 1;
		if (depth > 1000)
			_L.fail("nodes nested too deep");
		// Pushed together with the node itself, so the two lists share their indices. The target
		// is unknown at this point and is filled in further down.
		_NodeLinks.push_back({_L.line(), parent, -1, depth});
		auto* n = new INode;
		(parent < 0 ? &_Root : _Nodes[size_t(parent)])->AttachChild(n, 0);
		_Nodes.push_back(n);
		n->SetName(_L.str(2).c_str());
		_L.need("tm", 12);
		// The file holds world transforms: a child's is kept relative to its parent's, which must
		// therefore be invertible.
		if (parent >= 0)
		{
			const float det = _Nodes[size_t(parent)]->GetNodeTM(0).Determinant3();
			// The finite test is separate because a comparison with NaN is false and would let it
			// through.
			if (!std::isfinite(det) || std::fabs(det) < 1e-30f)
				_L.fail("the parent's transform cannot be inverted");
		}
		// The node must already be attached: the world matrix given here is stored relative to the
		// parent it has at this moment.
		n->SetNodeTM(0, _L.matrix(1));
		_L.need("offset", 12);
		n->SetObjOffset(_L.matrix(1));
		_L.need("flags", 5);
		n->Hide(BOOL(_L.integer(1, 0, 1)));
		n->Freeze(BOOL(_L.integer(2, 0, 1)));
		n->SetSelected(_L.integer(3, 0, 1) != 0);
		n->SetCastShadows(BOOL(_L.integer(4, 0, 1)));
		n->SetRcvShadows(BOOL(_L.integer(5, 0, 1)));
		_L.need("wire", 1);
		n->SetWireColor(DWORD_t(_L.integer(1, 0, 0xffffffff)));
		_L.need("mtl", 1);
		if (int idx = int(_L.integer(1, -1, 0x7fffffff)); idx >= 0)
		{
			int line = _L.line();
			_Links.push_back(
			    CLink{line, idx,
			          [this, n, line](int at)
			          {
				          if (size_t(at) >= _Mtls.size())
					          throw CParseError{line, "material index " + std::to_string(at) + " out of range"};
				          n->SetMtl(_Mtls[size_t(at)].get());
			          }});
		}
		_L.need("target", 1);
		if (int idx = int(_L.integer(1, -1, 0x7fffffff)); idx >= 0)
		{
			int line = _L.line();
			// Kept as an index besides the link, for checkTransforms to walk without going through
			// the nodes.
			_NodeLinks.back().Target = idx;
			_Links.push_back(
			    CLink{line, idx,
			          [this, n, line](int at)
			          {
				          if (size_t(at) >= _Nodes.size())
					          throw CParseError{line, "node index " + std::to_string(at) + " out of range"};
				          n->SetTarget(_Nodes[size_t(at)]);
			          }});
		}
		for (;;)
		{
			_L.need();
			if (_L.kw() == "end")
			{
				_L.args(0);
				return;
			}
			if (_L.kw() == "object")
			{
				// Tested before the nested object is read, so the message carries the line of the
				// second "object" record.
				if (n->GetObjectRef())
					_L.fail("a node holds one object");
				n->SetObjectRef(readObject().release());
			}
			else if (_L.kw() == "vcolor")
			{
				_L.args(3);
				n->SetCVertMode(int(_L.integer(1, 0, 1)));
				n->SetShadeCVerts(int(_L.integer(2, 0, 1)));
				n->SetVertexColorType(int(_L.integer(3, 0, 2)));
			}
			else if (_L.kw() == "tmcontrol")
			{
				_L.args(0);
				if (n->GetTMController())
					_L.fail("a node holds one transform controller");
				_L.need("control", 4);
				const Class_ID tcid = classAt(1);
				// A temporary controller is made just to learn the super class of the id. The two
				// biped classes are admitted by name beside it.
				if (Control(tcid).SuperClassID() != CTRL_MATRIX3_CLASS_ID && tcid != BIPBODY_CONTROL_CLASS_ID &&
				    tcid != BIPSLAVE_CONTROL_CLASS_ID)
					_L.fail("not a transform controller");
				n->SetTMController(readControl(0).release());
			}
			else if (!body(n))
				_L.fail("unknown record \"" + _L.kw() + "\"");
		}
	}

	struct CObjectDeleter
	{
		void operator()(Object* o) const { o->DeleteThis(); }
	};
	using ObjectPtr = std::unique_ptr<Object, CObjectDeleter>;

	Class_ID classAt(size_t i)
	{
		// A class id takes two neighbouring values, tokens i and i + 1.
		return Class_ID(ULONG(_L.integer(i, 0, 0xffffffff)), ULONG(_L.integer(i + 1, 0, 0xffffffff)));
	}

	// The current record is "object <kind> ...".
	ObjectPtr readObject()
	{
		// Counts nested calls through its lifetime, so the early return for derived objects and a
		// thrown error both restore the depth.
		struct CDepth
		{
			int& D;
			explicit CDepth(int& d) : D(++d) {}
			~CDepth() { --D; }
		} depth(_ObjectDepth);
		if (_ObjectDepth > 64)
			_L.fail("objects nested too deep");
		_L.argsAtLeast(1);
		std::string kind = _L.token(1, false);
		ObjectPtr o;
		if (kind == "tri" || kind == "edittri")
		{
			_L.args(1);
			auto* t = kind == "tri" ? new TriObject : new EditTriObject;
			// Owned before its mesh is read, so a bad mesh record frees the object.
			o.reset(t);
			_L.need("mesh", 2);
			readMesh(t->mesh);
		}
		else if (kind == "geom")
		{
			_L.args(4);
			auto* g = new GenericGeomObject(classAt(3), SClass_ID(_L.integer(2, 0, 0xffffffff)));
			o.reset(g);
		}
		else if (kind == "generic")
		{
			_L.args(4);
			const Class_ID cid = classAt(3);
			const SClass_ID sid = SClass_ID(_L.integer(2, 0, 0xffffffff));
			// Both the class id and the super class have to match; the writer gives these objects
			// the same kind as the generic ones.
			if (PacsPrimitiveObject::IsPacsClass(cid) && sid == GEOMOBJECT_CLASS_ID)
				o.reset(new PacsPrimitiveObject(cid));
			else
				o.reset(new GenericObject(cid, sid));
		}
		else if (kind == "light" || kind == "camera")
		{
			_L.args(4);
			SClass_ID sid = SClass_ID(_L.integer(2, 0, 0xffffffff));
			// Checks that the super class agrees with the kind, as the object made below is a
			// light or a camera whatever the file says.
			if (sid != (kind == "light" ? LIGHT_CLASS_ID : CAMERA_CLASS_ID))
				_L.fail("super class " + std::to_string(sid) + " is not a " + kind + "'s");
			if (kind == "camera")
				o.reset(new CameraObject(classAt(3)));
			else
			{
				auto* l = new GenLight(classAt(3));
				o.reset(l);
				_L.need();
				_L.expect("exclude", _L.size() - 1);
				_L.argsAtLeast(2);
				l->GetExclusionList().SetFlag(DWORD_t(_L.integer(1, 0, 0xffffffff)));
				int n = int(_L.integer(2, 0, 0x7fffffff));
				_L.args(size_t(n) + 2);
				for (int i = 0; i < n; ++i)
				{
					int idx = int(_L.integer(3 + size_t(i), -1, 0x7fffffff));
					// Appends an empty entry that the link later replaces by position, so the list
					// keeps its order and its gaps.
					l->GetExclusionList().Append(nullptr);
					if (idx < 0)
						continue;
					int line = _L.line();
					_Links.push_back(
					    CLink{line, idx,
					          [this, l, i, line](int at)
					          {
						          if (size_t(at) >= _Nodes.size())
							          throw CParseError{line, "node index " + std::to_string(at) + " out of range"};
						          l->GetExclusionList().Set(i, _Nodes[size_t(at)]);
					          }});
				}
			}
		}
		else if (kind == "shape")
		{
			_L.args(2);
			auto* s = new ShapeObject;
			o.reset(s);
			int curves = _L.count(2);
			s->Curves.resize(size_t(curves));
			for (PolyCurve& c : s->Curves)
			{
				_L.need("curve", 2);
				c.Closed = _L.integer(1, 0, 1) != 0;
				int points = _L.count(2);
				c.Points.resize(size_t(points));
				for (Point3& p : c.Points)
				{
					_L.need("p", 3);
					p = _L.point(1);
				}
			}
		}
		else if (kind == "derived")
		{
			_L.args(1);
			auto* d = new IDerivedObject;
			o.reset(d);
			for (;;)
			{
				_L.need();
				if (_L.kw() != "modifier")
					break;
				_L.args(4);
				const Class_ID cid = classAt(1);
				const std::string name = _L.str(4);
				const bool enabled = _L.integer(3, 0, 1) != 0; // both read before the modifier is made
				Modifier* m = cid == SKIN_CLASSID        ? new ISkinModifier
				              : cid == PHYSIQUE_CLASS_ID ? new IPhysiqueModifier
				              : cid == MR3_CLASS_ID      ? static_cast<Modifier*>(new MorphR3)
				                                         : pluginModifier(cid);
				m->SetName(name);
				// Added to the stack before its records are read: the stack then owns it, and its
				// context exists for the local data.
				d->AddModifier(m, d->NumModifiers());
				if (!enabled)
					m->DisableMod();
				readModifier(m, d->GetModContext(d->NumModifiers() - 1));
			}
			// The loop stopped at a record it did not use, so endObject is told to start with that
			// one instead of reading on.
			return endObject(std::move(o), true);
		}
		else if (kind == "patch")
		{
			_L.args(2);
			size_t n = size_t(_L.integer(2, 0, 0x7fffffff));
			auto* p = new PatchObject;
			o.reset(p);
			int line = _L.line();
			ILoad load(_L.bytes(n));
			if (p->Load(&load) != IO_OK)
				throw CParseError{line, "the patch object's chunks are damaged"};
		}
		else if (kind == "plugin")
		{
			// Older files hold no class name and library.
			if (_L.size() != 6)
				_L.args(7);
			SClass_ID sid = SClass_ID(_L.integer(2, 0, 0xffffffff));
			Class_ID cid = classAt(3);
			size_t n = size_t(_L.integer(5, 0, 0x7fffffff));
			const std::string className = _L.size() == 8 ? _L.str(6) : std::string();
			const std::string library = _L.size() == 8 ? _L.str(7) : std::string();
			// Only object classes: other super classes' descriptors may give non-objects.
			if (sid != GEOMOBJECT_CLASS_ID && sid != SHAPE_CLASS_ID && sid != HELPER_CLASS_ID &&
			    sid != CAMERA_CLASS_ID && sid != LIGHT_CLASS_ID)
				_L.fail("super class " + std::to_string(sid) + " is not an object class");
			char ids[64];
			std::snprintf(ids, sizeof(ids), "0x%lx (0x%lx, 0x%lx)", sid, cid.PartA(), cid.PartB());
			if (!ClassDirectory::Get().FindClass(sid, cid))
				_L.fail(std::string("no loaded plug-in has the class ") + ids +
				        (className.empty() ? std::string() : " \"" + className + "\"") +
				        (library.empty() ? std::string() : ": load the plug-in " + library));
			// Created only after the super class and the registration have been checked, and
			// tested again below for being an object at all.
			auto* a = static_cast<Animatable*>(CreateInstance(sid, cid));
			auto* obj = dynamic_cast<Object*>(a);
			if (!obj)
			{
				if (a)
					a->DeleteThis();
				_L.fail(std::string("the plug-in class ") + ids + " gave no object");
			}
			o.reset(obj);
			// Taken before the bytes are read, so that a refusal by Load points to the "object"
			// record.
			int line = _L.line();
			std::vector<uint8_t> bytes = _L.bytes(n);
			ILoad load(std::move(bytes));
			if (obj->Load(&load) != IO_OK)
				throw CParseError{line, std::string("the plug-in object ") + ids + " refused its chunks"};
		}
		else
			_L.fail("unknown object kind \"" + kind + "\"");
		return endObject(std::move(o), false);
	}

	// The object's body up to its end; 'current' when its first record is already read.
	ObjectPtr endObject(ObjectPtr o, bool current)
	{
		Object* raw = o.get();
		auto* derived = typeid(*raw) == typeid(IDerivedObject) ? static_cast<IDerivedObject*>(raw) : nullptr;
		for (;;)
		{
			// Skips the read for the first round alone when the caller has left a record in hand.
			if (!current)
				_L.need();
			current = false;
			if (_L.kw() == "end")
			{
				_L.args(0);
				return o;
			}
			// Only a derived object carries another object inside it. Each level comes back
			// through readObject, whose depth limit applies.
			if (_L.kw() == "object" && derived)
			{
				if (derived->GetObjRef())
					_L.fail("a derived object has one base object");
				derived->ReferenceObject(readObject().release());
			}
			else if (_L.kw() == "mesh")
			{
				// Objects of the other kinds have had their mesh read already or take none. A
				// second mesh for the same object is refused.
				auto* g = typeid(*raw) == typeid(GenericGeomObject) ? static_cast<GenericGeomObject*>(raw) : nullptr;
				if (!g || g->HasMesh())
					_L.fail("mesh not expected here");
				_L.args(2);
				Mesh m;
				readMesh(m);
				g->SetMesh(m);
			}
			else if (!body(o.get()))
				_L.fail("unknown record \"" + _L.kw() + "\"");
		}
	}

	void readBits(const char* what, BitArray& b)
	{
		_L.need();
		_L.expect(what, _L.size() - 1);
		int n = int(_L.integer(1, 0, 0x7fffffff));
		// A set of size 0 has no digits behind it, so it takes one value instead of two.
		_L.args(n ? 2 : 1);
		const std::string& bits = n ? _L.token(2, false) : std::string();
		// The number of digits must equal the size given: "vertsel 4 0110" passes, "vertsel 4 011"
		// does not.
		if (bits.size() != size_t(n) || bits.find_first_not_of("01") != std::string::npos)
			_L.fail("bad bits");
		b.SetSize(n);
		for (int i = 0; i < n; ++i)
			b.Set(i, bits[size_t(i)] == '1');
	}

	// The current record is "mesh <verts> <faces>".
	void readMesh(Mesh& m)
	{
		int nv = _L.count(1);
		int nf = _L.count(2);
		// Each count has been held against the lines left on its own; the two together must fit as
		// well before memory is set aside for both.
		if (size_t(nv) + size_t(nf) > _L.remainingLines())
			_L.fail("counts exceed what the file holds");
		m.setNumVerts(nv);
		m.setNumFaces(nf);
		for (Point3& v : m.verts)
		{
			_L.need("v", 3);
			v = _L.point(1);
		}
		for (Face& f : m.faces)
		{
			_L.need("f", 5);
			// The upper bound is nv - 1, so a mesh without vertices has an empty range and a face
			// in it is refused.
			for (int k = 0; k < 3; ++k)
				f.v[k] = DWORD_t(_L.integer(1 + size_t(k), 0, nv - 1LL));
			f.smGroup = DWORD_t(_L.integer(4, 0, 0xffffffff));
			f.flags = DWORD_t(_L.integer(5, 0, 0xffffffff));
		}
		_L.need("sel", 2);
		m.selLevel = int(_L.integer(1, -2147483648LL, 2147483647LL));
		m.dispFlags = DWORD_t(_L.integer(2, 0, 0xffffffff));
		readBits("vertsel", m.vertSel);
		readBits("facesel", m.faceSel);
		readBits("edgesel", m.edgeSel);
		// Highest channel so far, or -1 while none has been read. It serves two rules: normals are
		// taken while it is -1, and channels must rise, which also rules out repeats.
		int last = -1;
		for (;;)
		{
			_L.need();
			if (_L.kw() == "end")
			{
				_L.args(0);
				return;
			}
			if (_L.kw() == "normal")
			{
				if (last >= 0)
					_L.fail("normals come before the channels");
				_L.args(4);
				m.setSpecifiedNormal(int(_L.integer(1, 0, nv - 1LL)), _L.point(2));
				continue;
			}
			_L.expect("channel", 3);
			int ch = int(_L.integer(1, 0, MAX_MESHMAPS - 1));
			if (ch <= last)
				_L.fail("channels come in rising order");
			last = ch;
			int ntv = _L.count(2);
			int ntf = _L.count(3);
			if (size_t(ntv) + size_t(ntf) > _L.remainingLines())
				_L.fail("counts exceed what the file holds");
			m.setMapSupport(ch);
			m.setNumMapVerts(ch, ntv);
			m.setNumMapFaces(ch, ntf);
			MeshMap& map = m.Map(ch);
			for (UVVert& t : map.tv)
			{
				_L.need("t", 3);
				t = _L.point(1);
			}
			for (TVFace& f : map.tf)
			{
				_L.need("tf", 3);
				// Indices are held within this channel's own vertices, whose number may differ
				// from the mesh's.
				for (int k = 0; k < 3; ++k)
					f.t[k] = DWORD_t(_L.integer(1 + size_t(k), 0, ntv - 1LL));
			}
		}
	}

	CLines _L;
	// Private root that holds the tree until commit() moves its children to the real one.
	INode _Root;
	// In file order, so the position is the index used by the other records; the pointers do not
	// own the nodes.
	std::vector<INode*> _Nodes;
	struct CNodeLinks
	{
		int Line;
		int Parent, Target; // indices in the file, -1 for none
		int Depth;          // its ancestors
	};
	std::vector<CNodeLinks> _NodeLinks;
	// Owners in file order, emptied by commit(); the entries are null afterwards.
	std::vector<std::unique_ptr<Texmap>> _Maps;
	std::vector<std::unique_ptr<Mtl>> _Mtls;
	std::vector<CLink> _Links;
	// Pairs of a modifier and a node whose deformer data has been assigned; filled while the links
	// resolve.
	std::set<std::pair<void*, INode*>> _Bound;
	std::vector<MtlBase*> _Library;
	int _SubDepth = 0;
	int _ObjectDepth = 0;
	int _FrameRate = 0; // 0: not given
	Point3 _Ambient, _Background;
};

// Fits the merge to the signature of the registered handler by supplying the global interface.
bool mergeHandler(const std::string& path, std::string* error)
{
	return MergeSceneFile(GetCOREInterface(), path, error);
}
} // namespace

// Reads in binary mode, so line ends arrive unchanged and are dealt with by CLines. On failure
// text is left as it was, and the message is written only if the caller gave a place for it.
bool ReadWholeFile(const std::string& path, std::string& text, std::string* error)
{
	std::ifstream in(path, std::ios::binary);
	// A folder opens, and reads as an empty file.
	if (!in || std::filesystem::is_directory(path))
	{
		if (error)
			*error = path + ": cannot be opened";
		return false;
	}
	std::ostringstream s;
	s << in.rdbuf();
	text = s.str();
	return true;
}

// Throws std::runtime_error when an object, map or modifier fails to save its chunks, so callers
// need a handler.
std::string WriteSceneText(Interface* ip)
{
	return CWriter(ip).write();
}

// The source name is used just as a prefix for messages. A fault in the text gives false and a
// message; other exceptions are passed on once the pending post-load steps have been dropped.
bool ReadSceneText(Interface* ip, const std::string& text, const std::string& source, bool merge, std::string* error)
{
	// Post-load steps the objects register run once the scene is in place; a refused scene drops them.
	BeginSceneLoad();
	try
	{
		CReader r(text);
		r.read();
		r.commit(ip, merge);
	}
	catch (const CParseError& e)
	{
		// The reader and whatever it still owned are destroyed by the time this handler runs, so
		// the pending steps may not be run on their objects. The null argument drops them.
		RunPostLoadCallbacks(nullptr);
		if (error)
			*error = source + ":" + std::to_string(e.Line) + ": " + e.Why;
		return false;
	}
	catch (...)
	{
		RunPostLoadCallbacks(nullptr);
		throw;
	}
	// Carries no data; it gives the post-load steps an ILoad to work with and tells this call from
	// the null one used on failure.
	ILoad done(std::vector<uint8_t>{});
	RunPostLoadCallbacks(&done);
	return true;
}

// The text is built in memory before a file is opened, so a failure in the writer leaves the disk
// untouched.
bool SaveSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	try
	{
		text = WriteSceneText(ip);
	}
	catch (const std::exception& e)
	{
		if (error)
			*error = path + ": " + e.what();
		return false;
	}
	// Written aside, synced, then renamed, so that a failed write or a crash keeps the old file.
	std::string tmp = path + ".tmp";
	FILE* out = std::fopen(tmp.c_str(), "wb");
	bool written = out != nullptr;
	// Taken at once, before another library call can change it.
	int why = errno;
	if (written)
	{
		written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
		// The call stands left of "&& written" so that it runs even after an earlier failure; the
		// same goes for the sync and for fclose, which must run to release the handle.
		written = std::fflush(out) == 0 && written;
		written = VXMISC::CFile::syncFile(fileno(out), tmp) && written;
		why = errno;
		written = std::fclose(out) == 0 && written;
	}
	// The old file is replaced only after the new one has been written, synced and closed without
	// an error.
	if (written && !VXMISC::CFile::replaceFile(tmp, path))
	{
		written = false;
		why = errno;
	}
	if (!written)
	{
		// Takes away the partial file; the file at path has not been written to.
		std::remove(tmp.c_str());
		if (error)
			*error = path + ": cannot be written" + (why ? std::string(": ") + std::strerror(why) : std::string());
		return false;
	}
	return true;
}

bool LoadSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	if (!ReadWholeFile(path, text, error) || !ReadSceneText(ip, text, path, false, error))
		return false;
	// Set after success alone, so a failed load keeps the current file name. MergeSceneFile does
	// not set it, as the scene is then still the one from the other file.
	ip->SetCurFile(path);
	return true;
}

bool MergeSceneFile(Interface* ip, const std::string& path, std::string* error)
{
	std::string text;
	return ReadWholeFile(path, text, error) && ReadSceneText(ip, text, path, true, error);
}

// Until this has been called, the handler set here does not serve merge requests.
void InstallSceneMerge()
{
	SetMergeSceneHandler(mergeHandler);
}
