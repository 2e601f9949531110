// Writing: the scene's nodes, objects, modifiers, controllers, materials and maps as records.
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "host/deformer.h"
#include "host/light.h"
#include "host/script.h"
#include "number_text.h"
#include "scene_file/format.h"
#include "scene_file/writer.h"

namespace SceneFile
{
namespace
{
// An object of the host's own classes, written whole; any other is a plug-in's, written by its chunks.
bool builtIn(Object* o)
{
	// typeid gives the exact class, so a class merely derived from one of these does not match and
	// takes the plug-in path in writeObject. The pointer must not be null, because typeid of a
	// null dereference throws.
	const std::type_info& t = typeid(*o);
	return t == typeid(TriObject) || t == typeid(GenericGeomObject) || t == typeid(ShapeObject) ||
	       t == typeid(GenericObject) || t == typeid(PacsPrimitiveObject) || t == typeid(IDerivedObject) ||
	       t == typeid(GenLight) || t == typeid(PatchObject) || t == typeid(EditTriObject) || t == typeid(CameraObject);
}

std::string num(float v)
{
	return realText(v);
}

std::string num(long long v)
{
	// The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
	// out of room. to_chars writes no terminating zero, which is why the string ends at r.ptr.
	char b[32];
	auto r = std::to_chars(b, b + sizeof(b), v);
	return std::string(b, r.ptr);
}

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
	// Widening before formatting keeps large values positive: 4294967295 is written as such and
	// not as -1.
	return num((long long)v);
}

// Escapes the quote, the backslash and both line-break characters, so that a text stays inside its
// quotes and its record stays on one line. For example, a name of a, quote, b becomes "a\"b".
// Other bytes pass unchanged.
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

// Does no check for infinities or NaN; finitePoint is the variant that refuses them.
std::string point(const Point3& p)
{
	return num(p.x) + " " + num(p.y) + " " + num(p.z);
}

std::string matrix(const Matrix3& m)
{
	return point(m.GetRow(0)) + " " + point(m.GetRow(1)) + " " + point(m.GetRow(2)) + " " + point(m.GetRow(3));
}

class CWriter
{
public:
	// Lists every node, material and map to be written before any text is produced, because
	// records refer to each other by list index and an index may point forward. Nodes go first,
	// since the last loop walks them to find materials and maps that the scene's own lists and the
	// library did not supply.
	explicit CWriter(Interface* ip) : _Ip(ip)
	{
		// The root itself is not listed, so nodes directly under it get -1 as their parent.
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
		for (INode* n : _Nodes)
		{
			addMtl(n->GetMtl());
			addMapsOf(n);
			addObjectMaps(n->GetObjectRef());
		}
	}

	// Each section starts with its count, taken from the finished lists. It can be called once per
	// writer, as the text is moved out at the end.
	std::string write()
	{
		put(std::string(Magic) + " " + num(FormatVersion));
		Interval valid = FOREVER;
		put("scene " + num(GetFrameRate()) + " " + point(_Ip->GetAmbient(0, valid)) + " " +
		    point(_Ip->GetBackGround(0, valid)));
		put("maps " + num(int(_Maps.size())));
		for (Texmap* m : _Maps)
			writeMap(m);
		put("materials " + num(int(_Mtls.size())));
		for (Mtl* m : _Mtls)
			writeMtl(m);
		MtlBaseLib& lib = _Ip->GetMaterialLibrary();
		if (lib.Count())
		{
			// The material library: materials (0) and maps (1) by index.
			std::string l = "library " + num(lib.Count());
			for (int i = 0; i < lib.Count(); ++i)
			{
				auto* m = dynamic_cast<Mtl*>(lib[i]);
				// An entry that is neither a material nor a map, or is null, becomes "1 -1", so
				// the number of pairs still agrees with the count before them.
				l += m ? " 0 " + num(indexOf(_Mtls, m)) : " 1 " + num(indexOf(_Maps, dynamic_cast<Texmap*>(lib[i])));
			}
			put(l);
		}
		put("nodes " + num(int(_Nodes.size())));
		for (INode* n : _Nodes)
			writeNode(n);
		put("end");
		// _Out is a member, so a plain return would copy the whole text; the move leaves the
		// writer without it.
		return std::move(_Out);
	}

private:
	// What the reader refuses as not finite is not saved.
	std::string finite(float v, const char* what) const
	{
		// The exception leaves write() and the text gathered so far is lost with the writer, so
		// the caller gets either a complete scene or none. _Where names the node being written and
		// is empty outside writeNode.
		if (!std::isfinite(v))
			throw std::runtime_error("cannot be written: " + notFinite(_Where, what, num(v)));
		return num(v);
	}
	std::string finitePoint(const Point3& p, const char* what) const
	{
		return finite(p.x, what) + " " + finite(p.y, what) + " " + finite(p.z, what);
	}
	std::string finiteMatrix(const Matrix3& m, const char* what) const
	{
		return finitePoint(m.GetRow(0), what) + " " + finitePoint(m.GetRow(1), what) + " " +
		       finitePoint(m.GetRow(2), what) + " " + finitePoint(m.GetRow(3), what);
	}

	void collectNodes(INode* n)
	{
		// Depth first, with a parent added before its children, so a parent's index is lower than
		// its child's. With A holding B, and C beside A, the order is A 0, B 1, C 2, and B's
		// parent is written as 0.
		for (int i = 0; i < n->NumberOfChildren(); ++i)
		{
			_Nodes.add(n->GetChildNode(i));
			collectNodes(n->GetChildNode(i));
		}
	}

	void addMapsOf(Animatable* a)
	{
		// Current and older blocks are put in one list so that the same search covers both. The
		// pointers are borrowed from the owner and used only within this call.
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

	void addObjectMaps(Object* o)
	{
		if (!o)
			return;
		addMapsOf(o);
		// A derived object holds modifiers over another object, so the walk takes the maps of each
		// modifier and then goes down to the object beneath, until one that is not derived or is
		// null.
		if (auto* d = dynamic_cast<IDerivedObject*>(o); d && typeid(*o) == typeid(IDerivedObject))
		{
			for (int i = 0; i < d->NumModifiers(); ++i)
				addMapsOf(d->GetModifier(i));
			addObjectMaps(d->GetObjRef());
		}
	}

	void addMap(Texmap* m)
	{
		// The map is listed before its sub-maps are visited. That stops the recursion when a map
		// is shared or reaches itself, and gives a parent a lower index than the sub-maps first
		// found through it.
		if (!m || !_Maps.add(m))
			return;
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			addMap(m->GetSubTexmap(i));
		addMapsOf(m);
	}

	void addMtl(Mtl* m)
	{
		// Listed before descending, for the same reason as in addMap: a shared or self-containing
		// material is visited once.
		if (!m || !_Mtls.add(m))
			return;
		for (int i = 0; i < m->NumSubMtls(); ++i)
			addMtl(m->GetSubMtl(i));
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			addMap(m->GetSubTexmap(i));
		addMapsOf(m);
	}

	// The nodes, materials or maps written, in their order, found by address.
	template <class T> class CListed
	{
	public:
		// False when p is listed already.
		bool add(T* p)
		{
			// The index is the size before the push, so the first item gets 0. try_emplace leaves
			// an existing entry alone, so a repeated item keeps its first index.
			if (!_At.try_emplace(p, int(_Items.size())).second)
				return false;
			_Items.push_back(p);
			return true;
		}
		int indexOf(const T* p) const
		{
			// Null and unlisted pointers both give -1, which the records use for "no reference";
			// callers need no null test of their own.
			auto it = p ? _At.find(p) : _At.end();
			return it != _At.end() ? it->second : -1;
		}
		size_t size() const { return _Items.size(); }
		typename std::vector<T*>::const_iterator begin() const { return _Items.begin(); }
		typename std::vector<T*>::const_iterator end() const { return _Items.end(); }

	private:
		// The position in _Items must equal the index stored in _At, so items are only appended
		// and never removed or reordered.
		std::vector<T*> _Items;
		std::unordered_map<const T*, int> _At;
	};

	template <class T> static int indexOf(const CListed<T>& list, const T* p) { return list.indexOf(p); }

	// Writes one record per line, indented by one space per level. Text from the scene must go
	// through quote() first, or a line break in it would split the record.
	void put(const std::string& s) { _Out.append(size_t(_Depth), ' ').append(s).append("\n"); }

	void writeBytes(const uint8_t* p, size_t n)
	{
		static const char* hex = "0123456789abcdef";
		// The high half of each byte comes first, so 0x3f is written as 3f. The last line may be
		// shorter, and with n of 0 no line is written.
		for (size_t at = 0; at < n; at += BytesPerLine)
		{
			std::string l = "x ";
			for (size_t i = at; i < std::min(n, at + BytesPerLine); ++i)
				l += hex[p[i] >> 4], l += hex[p[i] & 15];
			put(l);
		}
	}

	// Writes what any animatable may carry: its parameters first, then controllers, note tracks,
	// application data and sub-animatables. It opens and closes no level of its own, so the caller
	// sets the depth and writes the "end".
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

	void writeParams(IParamBlock2* pb)
	{
		{
			++_Depth;
			for (const IParamBlock2::CParam& p : pb->Params())
			{
				// The number of values is given here, so the "v" lines below need no closing
				// record.
				put("param " + num(int(p.Def.ID)) + " " + quote(p.Name) + " " + num(int(p.Def.type)) + " " +
				    num(int(p.Values.size())));
				++_Depth;
				for (size_t i = 0; i < p.Values.size(); ++i)
				{
					// Starts with whether the value was set, read from Set at the same index as
					// Values. A set integer 3 becomes "v 1 3"; a map is written as its list index,
					// or -1 for none.
					std::string v = "v " + std::string(p.Set[i] ? "1" : "0");
					const ParamValue& pv = p.Values[i];
					// Only sizes and places are refused when not finite; other floats and points
					// are written whatever they hold.
					const bool sizeOrPlace = isSizeOrPlaceType(p.Def.type);
					const std::string what = "parameter \"" + p.Name + "\"";
					if (auto* f = std::get_if<float>(&pv))
						v += " " + (sizeOrPlace ? finite(*f, what.c_str()) : num(*f));
					else if (auto* n = std::get_if<int>(&pv))
						v += " " + num(*n);
					else if (auto* pt = std::get_if<Point3>(&pv))
						v += " " + (sizeOrPlace ? finitePoint(*pt, what.c_str()) : point(*pt));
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

	void writeControllersAndRest(Animatable* a)
	{
		for (int b = 0; b < a->NumParamBlocks(); ++b)
		{
			IParamBlock2* pb = a->GetParamBlock(b);
			for (const IParamBlock2::CParam& p : pb->Params())
				for (size_t i = 0; i < p.Controllers.size(); ++i)
					if (p.Controllers[i])
					{
						// A controller is tied to its value by block ID, parameter ID and value
						// index: "pcontrol 0 2 1" belongs to the second value of parameter 2 in
						// block 0. Values without a controller get no record.
						put("pcontrol " + num(int(pb->ID())) + " " + num(int(p.Def.ID)) + " " + num(int(i)));
						writeControl(p.Controllers[i]);
					}
		}
		for (int i = 0; i < a->NumNoteTracks(); ++i)
			if (auto* n = dynamic_cast<DefNoteTrack*>(a->GetNoteTrack(i)))
			{
				put("notes " + num(n->ClassID().PartA()) + " " + num(n->ClassID().PartB()) + " " + num(n->NumKeys()));
				++_Depth;
				for (int k = 0; k < n->NumKeys(); ++k)
				{
					const NoteKey* key = n->keys[k];
					// A null key still gets a placeholder line, so the lines match the key count
					// in the "notes" record and later keys keep their positions.
					put(key ? "note 1 " + num(key->time) + " " + num(key->flags) + " " + quote(key->note)
					        : "note 0 0 0 \"\"");
				}
				--_Depth;
			}
		for (const auto& c : a->AppData())
		{
			// Without data the length is written as 0 whatever the chunk claims, so the record
			// agrees with the bytes that follow and writeBytes never reads through null.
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
		// Marks a as being written while its sub-animatables are visited. Each push must be
		// matched by the pop below, or a later, unrelated use of the same object would be taken
		// for a cycle.
		_Writing.push_back(a);
		for (const auto& [name, sub] : a->AddedSubAnims())
		{
			const std::string head = "subanim " + quote(name) + " ";
			// True when sub is a or one of the bodies around it, where writing its content again
			// would never end. It matters only to the branches that write content; a reference by
			// index cannot recurse. An object shared by two separate owners is no cycle and is
			// written under each.
			bool cycle = std::find(_Writing.begin(), _Writing.end(), sub) != _Writing.end();
			if (int n = indexOf(_Nodes, dynamic_cast<INode*>(sub)); n >= 0)
				put(head + "node " + num(n));
			else if (int m = indexOf(_Mtls, dynamic_cast<Mtl*>(sub)); m >= 0)
				put(head + "material " + num(m));
			else if (int t = indexOf(_Maps, dynamic_cast<Texmap*>(sub)); t >= 0)
				put(head + "map " + num(t));
			else if (sub && !cycle && typeid(*sub) == typeid(Control))
			{
				// No "end" is put here, because writeControl closes its own record.
				put(head + "control");
				writeControl(static_cast<Control*>(sub));
			}
			else if (sub && !cycle && typeid(*sub) == typeid(Animatable))
			{
				// writeBody has no closing record, so this branch adds the level and the "end"
				// itself.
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
			// A bitmap that is not available leaves the file name as the only trace of the image;
			// the "pixels" record is then absent.
			if (Bitmap* bm = b->GetBitmap(0))
			{
				put("pixels " + num(bm->Width()) + " " + num(bm->Height()));
				std::vector<uint8_t> bytes;
				// Each pixel takes 8 bytes: red, green, blue, alpha, 16 bits each with the high
				// byte first, so that the order does not depend on the machine. A channel of
				// 0x1234 gives 12 34, and a 2 by 2 image gives 32 bytes.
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
		// Only a map whose class is registered in the class directory gets a "chunks" record.
		if (!ClassDirectory::Get().FindClass(TEXMAP_CLASS_ID, m->ClassID()))
			return;
		ISave save;
		// Both the plug-in's result and the state of the saved chunks must be good; otherwise the
		// whole save stops instead of storing a partial map.
		if (m->Save(&save) != IO_OK || !save.Complete())
			throw std::runtime_error("a map failed to save its chunks");
		put("chunks " + num(int(save.Bytes().size())));
		writeBytes(save.Bytes().data(), save.Bytes().size());
	}

	void writeSubMaps(MtlBase* m)
	{
		// Empty slots are written as -1 to keep the others in place: "submaps 3 4 -1 0" has map 4
		// in slot 0, nothing in slot 1 and map 0 in slot 2.
		std::string l = "submaps " + num(m->NumSubTexmaps());
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			l += " " + num(indexOf(_Maps, m->GetSubTexmap(i)));
		put(l);
	}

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

	void writeNode(INode* n)
	{
		put("node " + num(indexOf(_Nodes, n->GetParentNode())) + " " + quote(n->GetName()));
		++_Depth;
		// Set before the first checked number, so that an error anywhere in this node, including
		// its controllers and object, names it. It is cleared at the end so the name does not
		// carry over.
		_Where = "node \"" + std::string(n->GetName()) + "\": ";
		put("tm " + finiteMatrix(n->GetNodeTM(0), "transform"));
		put("offset " + finiteMatrix(n->GetObjOffset(), "object offset"));
		put("flags " + num(n->IsHidden()) + " " + num(n->IsFrozen()) + " " + num(n->Selected()) + " " +
		    num(n->CastShadows()) + " " + num(n->RcvShadows()));
		put("wire " + num(n->GetWireColor()));
		put("mtl " + num(indexOf(_Mtls, n->GetMtl())));
		put("target " + num(indexOf(_Nodes, n->GetTarget())));
		// Left out when all three settings are zero.
		if (n->GetCVertMode() || n->GetShadeCVerts() || n->GetVertexColorType())
			put("vcolor " + num(n->GetCVertMode()) + " " + num(n->GetShadeCVerts()) + " " +
			    num(n->GetVertexColorType()));
		writeBody(n);
		if (Control* c = n->GetTMController())
		{
			put("tmcontrol");
			writeControl(c);
		}
		// The object is written inside its node and not by index, so an object used by two nodes
		// appears in full under both.
		if (n->GetObjectRef())
			writeObject(n->GetObjectRef());
		_Where.clear();
		--_Depth;
		put("end");
	}

	void writeControl(Control* c)
	{
		// The header needs the number of sub-controllers before they are written. The loop at the
		// end must use the same range and null test, or the count would be wrong.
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
		for (const Control::CKey& k : c->Keys())
		{
			put("k " + num(k.Time) + " " + num(k.Flags) + " " + finitePoint(k.P, "key") + " " + finite(k.Q.x, "key") +
			    " " + finite(k.Q.y, "key") + " " + finite(k.Q.z, "key") + " " + finite(k.Q.w, "key"));
			// Tangents, tension and easing follow only for controllers whose keys have them, as a
			// second line after each "k" line.
			if (c->HasCurveKeys())
				put("kx " + finitePoint(k.In, "key") + " " + finitePoint(k.Out, "key") + " " +
				    finite(k.Tension, "key") + " " + finite(k.Continuity, "key") + " " + finite(k.Bias, "key") + " " +
				    finite(k.EaseIn, "key") + " " + finite(k.EaseOut, "key") + " " + finite(k.Angle, "key"));
		}
		if (auto* b = dynamic_cast<BipedControl*>(c))
		{
			// Counts only limbs whose node is in the list, by the same test as the loop that
			// writes them below.
			int limbs = 0;
			for (const char* l : BipedControl::LimbNames)
				limbs += indexOf(_Nodes, b->GetLimbNode(l)) >= 0;
			put("biped " + num(int(b->InPlace)) + " " + num(int(b->InPlaceX)) + " " + num(int(b->InPlaceY)) + " " +
			    num(int(b->BipKeys.size())) + " " + num(limbs));
			for (const IBipedKey& k : b->BipKeys)
				put("bk " + num(k.time) + " " + num(k.flags) + " " + finitePoint(k.pos, "key") + " " +
				    finite(k.rot.x, "key") + " " + finite(k.rot.y, "key") + " " + finite(k.rot.z, "key") + " " +
				    finite(k.rot.w, "key") + " " + finitePoint(k.scale, "key"));
			for (const char* l : BipedControl::LimbNames)
				if (int at = indexOf(_Nodes, b->GetLimbNode(l)); at >= 0)
					put("limb " + quote(l) + " " + num(at));
		}
		// The slot number is written because empty slots are skipped. Sub-controllers may have
		// their own, each nested one level deeper.
		for (int i = 0; i < 4; ++i)
			if (Control* s = c->GetSub(i))
			{
				put("sub " + num(i));
				writeControl(s);
			}
		--_Depth;
		put("end");
	}

	// The count comes first, then bone and weight in pairs, so two links to bones 3 and 5 read as
	// 2, 3, weight, 5, weight. Bone numbers are written as stored, not turned into node indexes.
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
		if (auto* skin = dynamic_cast<ISkinModifier*>(m))
		{
			// A bone with no listed node is still written, with -1, so the bones after it keep
			// their positions.
			for (int i = 0; i < skin->GetNumBones(); ++i)
				put("skinbone " + num(indexOf(_Nodes, dynamic_cast<INode*>(skin->GetReference(i)))) + " " +
				    finiteMatrix(skin->BoneInitTM(i), "bone transform"));
			for (const auto& [node, c] : skin->Contexts())
			{
				// Data kept for a node that is not in the scene's list has nothing to refer to and
				// is dropped.
				if (indexOf(_Nodes, node) < 0)
					continue;
				put("skin " + num(indexOf(_Nodes, node)) + " " + num(int(c->Points.size())) + " " +
				    finiteMatrix(c->InitTM, "transform"));
				++_Depth;
				for (const ISkinModifier::CPoint& p : c->Points)
					put("pt " + links(p.Bones));
				--_Depth;
			}
		}
		else if (auto* phy = dynamic_cast<IPhysiqueModifier*>(m))
		{
			for (int i = 0; i < phy->NumBones(); ++i)
				put("phybone " + num(indexOf(_Nodes, phy->Bone(i))) + " " +
				    finiteMatrix(phy->BoneInitTM(i), "bone transform"));
			for (const auto& [node, d] : phy->AllNodeData())
			{
				if (indexOf(_Nodes, node) < 0)
					continue;
				put("physique " + num(indexOf(_Nodes, node)) + " " + num(int(d->Vertices.size())) + " " +
				    finiteMatrix(d->InitTM, "transform"));
				++_Depth;
				for (const IPhysiqueModifier::CVertex& v : d->Vertices)
					put("pv " + num(int(v.Blended)) + " " + num(int(v.Locked)) + " " + links(v.Links));
				--_Depth;
			}
		}
		else if (auto* morph = dynamic_cast<MorphR3*>(m))
		{
			// Channels without a listed target are skipped, so each record carries its channel
			// number.
			for (int i = 0; i < MR3_NUM_CHANNELS; ++i)
				if (int at = indexOf(_Nodes, morph->GetChannelTarget(i)); at >= 0)
					put("morph " + num(i) + " " + num(at));
		}
	}

	void writeMesh(Mesh& m)
	{
		put("mesh " + num(m.getNumVerts()) + " " + num(m.getNumFaces()));
		++_Depth;
		for (const Point3& v : m.verts)
			put("v " + finitePoint(v, "vertex"));
		for (const Face& f : m.faces)
			put("f " + num(f.v[0]) + " " + num(f.v[1]) + " " + num(f.v[2]) + " " + num(f.smGroup) + " " + num(f.flags));
		put("sel " + num(m.selLevel) + " " + num(m.dispFlags));
		writeBits("vertsel", m.vertSel);
		writeBits("facesel", m.faceSel);
		writeBits("edgesel", m.edgeSel);
		// A normal stored for a vertex number outside the mesh is left out.
		for (const auto& [v, n] : m.SpecifiedNormals())
			if (v >= 0 && v < m.getNumVerts())
				put("normal " + num(v) + " " + point(n));
		// Starts below zero to take in the hidden channels, which have negative numbers.
		// Unsupported channels are skipped, so each record names its channel along with its vertex
		// and face counts.
		for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch)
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
		// A modifier whose class is not in the directory gets neither "chunks" nor "localdata".
		if (!ClassDirectory::Get().FindClass(OSM_CLASS_ID, m->ClassID()))
			return;
		ISave save;
		if (m->Save(&save) != IO_OK || !save.Complete())
			throw std::runtime_error("a modifier failed to save its chunks");
		put("chunks " + num(int(save.Bytes().size())));
		writeBytes(save.Bytes().data(), save.Bytes().size());
		// Local data belongs to the modifier's place in this object's stack and not to the
		// modifier alone, so it is saved separately, and only when there is some.
		if (mc && mc->localData)
		{
			ISave local;
			if (m->SaveLocalData(&local, mc->localData) != IO_OK || !local.Complete())
				throw std::runtime_error("a modifier failed to save its local data");
			put("localdata " + num(int(local.Bytes().size())));
			writeBytes(local.Bytes().data(), local.Bytes().size());
		}
	}

	void writeBits(const char* what, const BitArray& b)
	{
		// One digit per bit, lowest index first: five bits with 1 and 3 set give "5 01010". An
		// empty array gives just 0, with no trailing space.
		std::string bits;
		for (int i = 0; i < b.GetSize(); ++i)
			bits += b[i] ? '1' : '0';
		put(std::string(what) + " " + num(b.GetSize()) + (bits.empty() ? "" : " " + bits));
	}

	// Each branch writes its header and raises the depth exactly once; the shared lines at the end
	// write the body, lower the depth and close the record. A new branch must do the same. The
	// plug-in test comes first, so the casts after it see only the host's own classes.
	void writeObject(Object* o)
	{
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
			// Keeps the file name without its folders: "a/b/c" becomes "c". With no slash,
			// find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole text.
			library = library.substr(library.find_last_of('/') + 1);
			put("object plugin " + ids + " " + num(int(save.Bytes().size())) + " " +
			    quote(d && d->ClassName() ? d->ClassName() : "") + " " + quote(library));
			++_Depth;
			writeBytes(save.Bytes().data(), save.Bytes().size());
		}
		else if (auto* pa = dynamic_cast<PatchObject*>(o); pa && typeid(*o) == typeid(PatchObject))
		{
			// The returned texts are discarded; the calls are made for the exception. Once the
			// patch is saved as bytes, its numbers no longer pass through finite().
			for (const PatchVert& v : pa->patch.verts)
				finitePoint(v.p, "patch vertex");
			for (const PatchVec& v : pa->patch.vecs)
				finitePoint(v.p, "patch vector");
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
			// Without a mesh the record holds only the class ids and the body.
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
					put("p " + finitePoint(p, "vertex"));
				--_Depth;
			}
		}
		else if (auto* d = dynamic_cast<IDerivedObject*>(o); d && typeid(*o) == typeid(IDerivedObject))
		{
			put("object derived");
			++_Depth;
			for (int i = 0; i < d->NumModifiers(); ++i)
			{
				Modifier* m = d->GetModifier(i);
				// The class's name and library, for a reader without the plug-in.
				ClassDesc* desc = ClassDirectory::Get().FindClass(OSM_CLASS_ID, m->ClassID());
				std::string library = ClassDirectory::Get().LibraryOf(OSM_CLASS_ID, m->ClassID());
				library = library.substr(library.find_last_of('/') + 1);
				put("modifier " + num(m->ClassID().PartA()) + " " + num(m->ClassID().PartB()) + " " +
				    num(m->IsEnabled()) + " " + quote(m->Name()) + " " +
				    quote(desc && desc->ClassName() ? desc->ClassName() : "") + " " + quote(library));
				++_Depth;
				writeBody(m);
				writeDeformer(m);
				// The context must come from the same index i as the modifier, since it holds that
				// modifier's local data.
				writeModifierChunks(m, d->GetModContext(i));
				--_Depth;
				put("end");
			}
			// The object beneath is nested in this record, after all modifiers; it may be derived
			// too, and the recursion ends at an object that is not.
			if (d->GetObjRef())
				writeObject(d->GetObjRef());
		}
		else if (auto* l = dynamic_cast<GenLight*>(o))
		{
			put("object light " + ids);
			++_Depth;
			ExclList& ex = l->GetExclusionList();
			std::string e = "exclude " + num(ex.Flags()) + " " + num(ex.Count());
			// An excluded node that is not listed becomes -1, so the number of indexes still
			// equals the count.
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
			put("object generic " + ids);
			++_Depth;
		}
		// Reached by every branch one level deep, so parameters and controllers follow the
		// object's own data whatever its kind.
		writeBody(o);
		--_Depth;
		put("end");
	}

	std::string _Out;
	Interface* _Ip;
	int _Depth = 0;
	std::string _Where;
	std::vector<Animatable*> _Writing; // bodies being written, outermost first
	CListed<INode> _Nodes;
	CListed<Mtl> _Mtls;
	CListed<Texmap> _Maps;
};
} // namespace

std::string writeScene(Interface* ip)
{
	// The constructor gathers the lists and write() uses them, so the scene must not change
	// between the two. Failures reach the caller as exceptions.
	return CWriter(ip).write();
}
} // namespace SceneFile
