// Reading: a scene read aside from its records, checked whole, then handed to the interface.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "host/deformer.h"
#include "host/light.h"
#include "host/script.h"
#include "scene_file/reader.h"
#include "scene_file/records.h"

namespace SceneFile
{
namespace
{
// A scene read aside, handed to the interface only once the whole file is sound.
class CReader
{
public:
	CReader(const std::string& text) : _L(text) {}

	// Records come in a fixed order: maps, materials, library, nodes. References between them are
	// kept as file indices and turned into pointers by resolve() once everything exists. The two
	// checks come after it: checkHolds() follows those pointers, and checkTransforms() indexes its
	// arrays with target indices whose range resolve() has tested.
	void read()
	{
		_L.need(Magic, 1);
		if (_L.integer(1, 0, 0x7fffffff) != FormatVersion)
			_L.fail("unknown scene file version");
		// The scene record is optional, so the next record is read before its kind is known. If it
		// is "scene", another is read after it; either way the current record is the one the
		// "maps" test looks at. The library record below works the same way.
		_L.need();
		if (_L.kw() == "scene") // the frame rate and the colours; without it, a reset's
		{
			_L.args(7);
			int rate = int(_L.integer(1, 1, TIME_TICKSPERSEC));
			// A frame must last a whole number of ticks. With 4800 ticks a second, a rate of 30
			// gives 160 ticks a frame, while 7 leaves a remainder of 5 and is refused.
			if (TIME_TICKSPERSEC % rate)
				_L.fail("frame rate " + std::to_string(rate) + " does not divide the ticks of a second");
			_FrameRate = rate;
			_Ambient = _L.point(2);
			_Background = _L.point(5);
			_L.need();
		}
		_L.expect("maps", 1);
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
			// The keyword and the count take two tokens and each entry takes two more, so "library
			// 2 0 5 1 3" has 6 tokens and (6 - 2) / 2 = 2 entries. Testing this first keeps a huge
			// count out of the sum below, which then demands the exact length.
			if (size_t(n) > (_L.size() - 2) / 2)
				_L.fail("fewer entries than counted");
			_L.args(1 + 2 * size_t(n));
			for (int i = 0; i < n; ++i)
			{
				// Entry i has its kind at token 2 + 2i and its index at 3 + 2i: entry 1 is at
				// tokens 4 and 5. Kind 1 is a map, 0 a material.
				int kind = int(_L.integer(2 + 2 * size_t(i), 0, 1));
				int at = int(_L.integer(3 + 2 * size_t(i), 0, 0x7fffffff));
				// Maps and materials are all read by now, so the index is tested and used at once,
				// with no link to resolve later.
				if (size_t(at) >= (kind ? _Maps.size() : _Mtls.size()))
					_L.fail(std::string(kind ? "map" : "material") + " index " + std::to_string(at) + " out of range");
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
		resolve();
		checkHolds();
		checkTransforms();
	}

	// Call after read() has returned. With merge the interface keeps its scene, frame rate and
	// colours, and the file's own rate and colours are dropped; without it the scene is reset
	// first.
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
		// Until here the nodes hang below the reader's own root, so a read that fails has added
		// nothing to the interface's tree.
		root->AttachChildrenOf(_Root, 0);
		// Moving a unique_ptr leaves the map or material at its address, so the pointers that
		// nodes, parameters and _Library took while reading still hold after the move.
		for (auto& m : _Maps)
			ip->SceneMaps().push_back(std::move(m));
		for (auto& m : _Mtls)
			ip->SceneMaterials().push_back(std::move(m));
		for (MtlBase* m : _Library)
			ip->GetMaterialLibrary().Add(m);
	}

private:
	// A reference met before its target may exist: the line it stood on, the index in the file,
	// and what to do with the index. The setter tests the range itself and reports the kept line,
	// since the reader is at the end of the text by then.
	struct CLink
	{
		int Line;
		int Index;
		std::function<void(int)> Set;
	};

	void resolve()
	{
		// Links run in the order they were read. A setter must not add a link, because that could
		// move the vector under this loop.
		for (CLink& l : _Links)
			l.Set(l.Index);
		// Dropping the links also frees what their setters hold, such as the skin and physique
		// data they share.
		_Links.clear();
	}

	// A material or map that holds itself, through the materials and maps it holds, would be walked
	// for ever by whatever reads or changes it: refused at its line.
	void checkHolds()
	{
		enum EState : char
		{
			Walking,
			Done
		};
		// Where an animatable was read, for the message. One that was not read as a material or
		// map record has no entry here.
		std::map<Animatable*, int> lines;
		for (const auto& [m, line] : _MtlLines)
			lines.emplace(m, line);
		std::map<Animatable*, EState> state;
		for (const auto& [first, line] : _MtlLines)
		{
			// Each walk leaves everything it reached marked Done, so a material already met below
			// an earlier one is not walked again, and Walking marks only what is on the current
			// path.
			if (state.count(first))
				continue;
			// Depth first, each animatable with what it holds and how far it has gone through them.
			std::vector<std::pair<Animatable*, std::vector<Animatable*>>> path;
			// Runs beside path: for each level, the position in its held list of the next one to
			// visit. The two grow and shrink together.
			std::vector<size_t> next;
			path.emplace_back(first, HeldDirectly(first));
			next.push_back(0);
			state[first] = Walking;
			while (!path.empty())
			{
				// These names refer into path, so they must not be used after the emplace_back
				// below, which may move its elements. That is why h is a copy.
				auto& [a, held] = path.back();
				if (next.back() == held.size())
				{
					state[a] = Done;
					path.pop_back();
					next.pop_back();
					continue;
				}
				// The position moves on before the descent, so the walk continues with the next
				// held item when it comes back to this level.
				Animatable* h = held[next.back()++];
				auto found = state.find(h);
				// Meeting one that is still Walking closes a loop. If A holds B and B holds A,
				// both are Walking when B's list gives A again. A map shared by two materials is
				// Done at the second meeting and passes.
				if (found != state.end() && found->second == Walking)
				{
					auto at = lines.find(h);
					// The line of the one that closes the loop, or that of the material or map the
					// walk began at when the former has no line of its own.
					throw CParseError{at != lines.end() ? at->second : line,
					                  std::string(dynamic_cast<Mtl*>(h) ? "a material" : "a map") +
					                      " holds itself through the materials and maps it holds"};
				}
				if (found == state.end())
				{
					state[h] = Walking;
					path.emplace_back(h, HeldDirectly(h));
					next.push_back(0);
				}
			}
		}
	}

	// A node's transform is made from its parent's and, for a look-at node, its target's, a node
	// aiming once at a time (as INode::GetNodeTM does). Those calls are walked here, counted and
	// not made, so that a file whose transforms would run out of stack or never end is refused.
	void checkTransforms()
	{
		constexpr size_t MaxDepth = 2000;
		long long steps = 100000000; // for the whole file: a second or so
		const size_t n = _NodeLinks.size();
		// A target counts only where the node's transform controller is a look-at one; on other
		// nodes it stays -1 here and is not followed.
		std::vector<int> target(n, -1);
		for (size_t i = 0; i < n; ++i)
			if (Control* c = _Nodes[i]->GetTMController(); c && c->ClassID() == LOOKAT_CONTROL_CLASS_ID)
				target[i] = _NodeLinks[i].Target;
		// A node that aims at nothing, nor do its ancestors, costs its depth in the tree.
		std::vector<char> plain(n);
		// One pass is enough because readNode() demands that a parent comes before its children,
		// so plain[parent] is already set. If node 1 aims and node 2 is its child, neither is
		// plain.
		for (size_t i = 0; i < n; ++i)
			plain[i] = target[i] < 0 && (_NodeLinks[i].Parent < 0 || plain[size_t(_NodeLinks[i].Parent)]);
		// One transform call in progress. The calls vector stands in for the call stack, so
		// measuring a very deep chain does not itself recurse.
		struct CCall
		{
			int Node;
			int Stage; // 0: the parent next, 1: the target next, 2: done, 3: done aiming
		};
		std::vector<CCall> calls;
		// Set while a node is following its target. With nodes 0 and 1 aiming at each other, the
		// walk goes 0, 1, 0, and the second visit to 0 finds the mark and stops there, so the loop
		// ends.
		std::vector<char> aiming(n);
		for (size_t start = 0; start < n; ++start)
		{
			if (plain[start])
				continue;
			// The line reported is that of the node the walk began at, not of the node where the
			// limit was met.
			const auto fail = [&](const char* why) { throw CParseError{_NodeLinks[start].Line, why}; };
			calls.push_back({int(start), 0});
			while (!calls.empty())
			{
				// The push_back at the end of the loop may move this element, so its stage is
				// advanced before that and c is not used afterwards. When the call is on top again
				// it goes on with its next stage.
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
						c.Stage = 3;
						next = target[at];
					}
				}
				else
				{
					// Only the call that set the mark clears it. One that found the mark already
					// set ends at stage 2 and leaves it for the outer call.
					if (c.Stage == 3)
						aiming[at] = 0;
					calls.pop_back();
					continue;
				}
				if (next < 0)
					continue;
				// Depth alone is not enough of a bound: nodes that each reach the next by both
				// parent and target double the number of calls per level. The budget is shared by
				// all starting nodes.
				if (--steps < 0)
					fail("look-at targets reached by too many paths");
				if (plain[size_t(next)])
				{
					// A plain node follows only its ancestors, so its cost is known without
					// walking it. With 1500 calls open, one at depth 499 makes 1500 + 499 + 1 =
					// 2000 and passes; one at depth 500 is refused.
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
		// An index of -1 means no map and leaves the slot as the caller set it. Any other is
		// tested only when the links resolve, since a map may refer to one further down the file.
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
		// Returns true once it has read one whole entry, with the caller to read the next record.
		// Returns false for a keyword it does not know, having read nothing further, so the caller
		// can still test the current record.
		if (_L.kw() == "block")
		{
			_L.args(3);
			short id = short(_L.integer(1, -32768, 32767));
			std::string name = _L.str(2);
			int params = _L.count(3);
			// A block the object already has, such as one its class made, is filled in place;
			// otherwise one is added under the file's id and name.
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
			if (a->GetOldParamBlock(ref))
				_L.fail("a second older block at reference " + std::to_string(ref));
			// Held here until its parameters are read, because a bad record throws. Map links
			// stored by readParam() point into this block, so it must be handed over as the same
			// object and not as a copy.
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
			std::vector<uint8_t> b = _L.bytes(len);
			void* data = MAX_malloc(len);
			// An empty chunk gives an empty vector, whose data pointer may be null, and memcpy
			// must not be given null even for zero bytes.
			if (len)
				std::memcpy(data, b.data(), len);
			a->AddAppDataChunk(cid, sid, sub, ULONG(len), data);
			return true;
		}
		if (_L.kw() == "notes")
		{
			_L.args(3);
			auto* n = new DefNoteTrack(classAt(1));
			// Handed over before its notes are read, so this code has nothing to free when a later
			// record fails.
			a->AddNoteTrack(n);
			int keys = _L.count(3);
			for (int i = 0; i < keys; ++i)
			{
				_L.need("note", 4);
				bool present = _L.integer(1, 0, 1) != 0;
				TimeValue t = TimeValue(_L.integer(2, TIME_NegInfinity, TIME_PosInfinity));
				DWORD_t flags = DWORD_t(_L.integer(3, 0, 0xffffffff));
				std::string text = _L.str(4);
				// A note marked absent keeps its place in the track as a null key. Its other
				// fields must still be there and in range.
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
				// The slot is added empty now so that the sub-animatables keep the file's order;
				// the link fills it by its number. What it will point to belongs to the scene,
				// unlike the adopted ones below, which are made here.
				a->AddSubAnim(name, nullptr);
				size_t slot = a->AddedSubAnims().size() - 1;
				// A copy, because kind refers to a token of the current line and the setter runs
				// after the whole file is read.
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
					          // Null here means the index lies past the end of the list its kind
					          // names.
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
				// Body records can nest through bodyToEnd(), so the depth is bounded to keep the
				// recursion short. The count is not restored when a record fails, which does no
				// harm since the failure ends the whole read.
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
				// A name that already has a sub-animatable is left alone; adding an empty one
				// would give the object a second entry of that name.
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
			// The parameter must already be there, so a controller's record has to follow the
			// block that holds its parameter.
			if (!pb || pb->IDtoIndex(id) < 0)
				_L.fail("no parameter " + std::to_string(id) + " for the controller");
			if (tab >= pb->Count(id))
				_L.fail("controller index " + std::to_string(tab) + " past the parameter's table");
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
		void operator()(Control* c) const { c->DeleteThis(); }
	};
	using ControlPtr = std::unique_ptr<Control, CControlDeleter>;

	// The current record is "control <class> <keys> <subs>".
	ControlPtr readControl(int depth)
	{
		// The depth counts from 0 at the controller given to a node, block or record, so up to
		// nine levels pass.
		if (depth > 8)
			_L.fail("controllers nested too deep");
		// Taken by its node, record or block only once made.
		CUnheldControllers unheld;
		const Class_ID cid = classAt(1);
		// The two biped classes share one type, told apart by the flag given to the constructor.
		ControlPtr c(cid == BIPBODY_CONTROL_CLASS_ID || cid == BIPSLAVE_CONTROL_CLASS_ID
		                 ? new BipedControl(cid == BIPBODY_CONTROL_CLASS_ID)
		                 : new Control(cid));
		int keys = _L.count(3);
		int subs = int(_L.integer(4, 0, 4));
		if (keys && !c->IsKeyed())
			_L.fail("a controller of this class holds no keys");
		if (subs && (c->SuperClassID() != CTRL_MATRIX3_CLASS_ID || dynamic_cast<BipedControl*>(c.get())))
			_L.fail("only a transform controller has sub-controllers");
		_L.need("value", 2);
		c->Value = _L.real(1);
		long long inherit = _L.integer(2, 0, 0xffffffff);
		// The complement is taken in 64 bits, so every bit outside the known flags counts, the
		// high ones included.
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
			k.P = _L.finitePoint(3, "key");
			k.Q = Quat(_L.finite(6, "key"), _L.finite(7, "key"), _L.finite(8, "key"), _L.finite(9, "key"));
			// Times must rise strictly: 0, 160, 320 passes, while 0, 160, 160 is refused.
			if (!list.empty() && k.Time <= list.back().Time)
				_L.fail("keys out of time order");
			// Whether a key has this second record depends on the controller's class alone, so
			// whatever writes the file must decide it by the same test.
			if (c->HasCurveKeys())
			{
				_L.need("kx", 12);
				k.In = _L.finitePoint(1, "key"), k.Out = _L.finitePoint(4, "key");
				k.Tension = _L.finite(7, "key"), k.Continuity = _L.finite(8, "key"), k.Bias = _L.finite(9, "key");
				k.EaseIn = _L.finite(10, "key"), k.EaseOut = _L.finite(11, "key"), k.Angle = _L.finite(12, "key");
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
				k.pos = _L.finitePoint(3, "key");
				k.rot = Quat(_L.finite(6, "key"), _L.finite(7, "key"), _L.finite(8, "key"), _L.finite(9, "key"));
				k.scale = _L.finitePoint(10, "key");
				if (!b->BipKeys.empty() && k.time <= b->BipKeys.back().time)
					_L.fail("keys out of time order");
				b->BipKeys.push_back(k);
			}
			for (int i = 0; i < limbs; ++i)
			{
				_L.need("limb", 2);
				std::string limb = _L.str(1);
				// Setting the limb to no node serves as a test of its name while its line is
				// current. The node itself comes with the links, and a limb with index -1 stays
				// without one.
				if (!b->SetLimbNode(limb, nullptr))
					_L.fail("unknown limb \"" + limb + "\"");
				nodeLink(2, [b, limb](INode* n) { b->SetLimbNode(limb, n); });
			}
		}
		for (int i = 0; i < subs; ++i)
		{
			_L.need("sub", 1);
			// Kept because reading the nested controller moves the current line on, while a misfit
			// is to be reported at the "sub" record.
			const int subLine = _L.line();
			int at = int(_L.integer(1, 0, 3));
			if (c->GetSub(at))
				_L.fail("sub-controller " + std::to_string(at) + " given twice");
			_L.need("control", 4);
			ControlPtr sub = readControl(depth + 1);
			// The slot may refuse the controller. Until it accepts, sub still owns it and frees it
			// on the throw; only then is it released.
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
		bool tab = type & TYPE_TAB;
		int n = _L.count(4);
		if (!tab && n != 1)
			_L.fail("a plain parameter holds one value");
		const std::string what = "parameter \"" + name + "\"";
		// An unknown id is added with the file's type and count. A known one must have exactly the
		// same type, and then a table takes the file's length, while a plain parameter needs no
		// change.
		if (pb->IDtoIndex(id) < 0)
			pb->AddParam(id, name, ParamType2(type), n);
		else if (pb->GetParameterType(id) != type)
			_L.fail("parameter " + std::to_string(id) + " has another type");
		else if (tab)
			pb->SetCount(id, n);
		for (int i = 0; i < n; ++i)
		{
			_L.need();
			// Passing the line's own length leaves only the keyword to be tested; the number of
			// values depends on the type and is tested in each branch. Other records of varying
			// length use the same form.
			_L.expect("v", _L.size() - 1);
			// With 0 the value is not set and the parameter keeps what it has, except for texts,
			// though the line must still have its full length.
			bool set = _L.integer(1, 0, 1) != 0;
			if (isFloatType(type))
			{
				_L.args(2);
				// Sizes and positions must be finite. Other reals, and colours below, are taken as
				// they stand.
				if (set)
					pb->SetValue(id, 0, isSizeOrPlaceType(type) ? _L.finite(2, what.c_str()) : _L.real(2), i);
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
					pb->SetValue(id, 0, isSizeOrPlaceType(type) ? _L.finitePoint(2, what.c_str()) : _L.point(2), i);
			}
			else if (isStringType(type))
			{
				_L.args(2);
				std::string s = _L.str(2);
				// An unset text is passed on as null, which keeps it distinct from an empty one.
				pb->SetValue(id, 0, set ? s.c_str() : nullptr, i);
			}
			else if (isTexmapType(type))
			{
				_L.args(2);
				if (set)
				{
					// Cleared first, so that index -1, which stores no link, leaves no map behind
					// from the block's defaults.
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
		std::unique_ptr<Texmap> m(cid == Class_ID_BITMAP ? new BitmapTex : pluginMap(cid));
		// Noted at the map's first line, for the message of checkHolds().
		_MtlLines.emplace_back(m.get(), _L.line());
		m->SetName(_L.str(3));
		_L.need("uv", 12);
		m->UVTransform = _L.matrix(1);
		_L.need("channel", 1);
		m->MapChannel = int(_L.integer(1, 0, MAX_MESHMAPS - 1));
		_L.need("tiling", 1);
		m->Tiling = int(_L.integer(1, -2147483648LL, 2147483647LL));
		// The file record is optional, and so is the pixels record within it. Each branch reads
		// one record beyond its own, so the "submaps" record is current when readSubMaps() is
		// called.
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
				// Four channels of two bytes make 8 bytes a pixel: a 2 by 2 image takes 32 bytes.
				std::vector<uint8_t> bytes = _L.bytes(size_t(w) * size_t(h) * 8);
				auto bm = std::make_unique<Bitmap>(w, h);
				std::vector<BMM_Color_64> row(static_cast<size_t>(w));
				const uint8_t* at = bytes.data();
				for (int y = 0; y < h; ++y)
				{
					for (BMM_Color_64& p : row)
					{
						// Channels come as red, green, blue, alpha with the high byte first, so
						// bytes 0x12 0x34 give 0x1234 whatever the byte order of the machine.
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
		// The map joins the list before its body is read, so its index is its place in the file
		// and a failure in the body finds it owned. The plain pointer is needed because m is empty
		// after the move.
		_Maps.push_back(std::move(m));
		mapBodyToEnd(raw);
	}

	// A map of a loaded plug-in is the plug-in's; any other keeps its class id.
	Texmap* pluginMap(Class_ID cid)
	{
		if (!ClassDirectory::Get().FindClass(TEXMAP_CLASS_ID, cid))
			return new Texmap(cid);
		auto* a = static_cast<Animatable*>(CreateInstance(TEXMAP_CLASS_ID, cid));
		// The class may give null or something other than a map. What it gave is freed before the
		// failure is raised, since nothing else holds it.
		auto* t = dynamic_cast<Texmap*>(a);
		if (!t)
		{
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
			// Chunks are taken once, and only for a map whose class is loaded, as nothing else
			// could read them.
			if (_L.kw() != "chunks" || !plugin || chunks)
				_L.fail("unknown record \"" + _L.kw() + "\"");
			_L.args(1);
			const size_t n = size_t(_L.integer(1, 0, 0x7fffffff));
			// Taken before the bytes are read, which moves the current line past the record.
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
		_L.args(size_t(n) + 1);
		for (int i = 0; i < n; ++i)
		{
			// Every slot is set, even for index -1, so the map or material has as many slots as
			// the file lists.
			m->SetSubTexmap(i, nullptr);
			mapLink(2 + size_t(i), [m, i](Texmap* t) { m->SetSubTexmap(i, t); });
		}
	}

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
		// For "pt 2 0 0.25 3 0.75" the count is at token 1 of 6, leaving (6 - 1 - 1) / 2 = 2
		// pairs. The test comes before the exact length is worked out from the count.
		if (size_t(n) > (_L.size() - at - 1) / 2)
			_L.fail("fewer links than counted");
		_L.args(at + 2 * size_t(n));
		std::vector<std::pair<int, float>> l;
		for (size_t i = 0; i < size_t(n); ++i)
		{
			int bone = int(_L.integer(at + 1 + 2 * i, 0, 0x7fffffff));
			if (bone >= bones)
				_L.fail("bone " + std::to_string(bone) + " out of range");
			l.emplace_back(bone, _L.real(at + 2 + 2 * i));
		}
		return l;
	}

	// A node's deformer data may come once; checked when the links resolve.
	template <class T> void once(T* owner, INode* n, int line)
	{
		// The key is the modifier and the node together: two modifiers may each hold data for one
		// node, but one modifier may not hold two sets for it.
		if (!_Bound.insert({owner, n}).second)
			throw CParseError{line, "a node's deformer data given twice"};
	}

	// A modifier of a loaded plug-in is the plug-in's; any other keeps its class id.
	Modifier* pluginModifier(Class_ID cid)
	{
		// The plain Modifier made here is what readModifier() recognises by its exact type when it
		// meets chunks that nothing can read.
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
	// className and library: the plug-in class's, as the file names them (empty: not named).
	void readModifier(Modifier* m, ModContext* mc, const std::string& className, const std::string& library)
	{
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
			// This stays the current keyword through the tests below, because body() reads nothing
			// further when it returns false.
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
				char ids[64];
				std::snprintf(ids, sizeof(ids), "0x%lx (0x%lx, 0x%lx)", OSM_CLASS_ID, m->ClassID().PartA(),
				              m->ClassID().PartB());
				_L.fail(std::string("no loaded plug-in has the class ") + ids +
				        (className.empty() ? std::string() : " \"" + className + "\"") +
				        (library.empty() ? std::string() : ": load the plug-in " + library));
			}
			else if (kw == "localdata" && chunks && mc && !mc->localData)
			{
				_L.args(1);
				const size_t n = size_t(_L.integer(1, 0, 0x7fffffff));
				const int line = _L.line();
				ILoad load(_L.bytes(n));
				if (m->LoadLocalData(&load, &mc->localData) != IO_OK)
					throw CParseError{line, "the plug-in modifier refused its local data"};
			}
			else if ((kw == "skinbone" && skin) || (kw == "phybone" && phy))
			{
				_L.args(13);
				// The slot is made now, so the bone's number is its order in the file and the
				// weights below can refer to it. Its node is filled in by the link.
				int at = skin ? skin->AddBoneSlot(_L.finiteMatrix(2, "bone transform"))
				              : phy->AddBoneSlot(_L.finiteMatrix(2, "bone transform"));
				nodeLink(1, [m, at](INode* n) { m->ReplaceReference(at, n); });
			}
			else if (kw == "skin" && skin)
			{
				_L.args(14);
				// Shared with the setter below, which is stored before the points are read. It
				// copies the context only when the links resolve, so the points filled in
				// afterwards are included.
				auto c = std::make_shared<ISkinModifier::CContext>();
				int points = _L.count(2);
				c->InitTM = _L.finiteMatrix(3, "transform");
				int line = _L.line();
				// nodeLink() would accept -1 as no node and drop the data, so that index is
				// refused here first.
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
					// Bones are counted as read so far, so the bone records must come before the
					// weights that use them.
					p.Bones = readLinks(1, skin->GetNumBones());
				}
			}
			else if (kw == "physique" && phy)
			{
				_L.args(14);
				auto d = std::make_shared<IPhysiqueModifier::CNodeData>();
				int verts = _L.count(2);
				d->InitTM = _L.finiteMatrix(3, "transform");
				int line = _L.line();
				_L.integer(1, 0, 0x7fffffff);
				// Stored while the "physique" line is current, before the vertices; the setter
				// shares d and copies it once they are filled in.
				nodeLink(1,
				         [this, phy, d, line](INode* n)
				         {
					         once(phy, n, line);
					         phy->NodeData(n) = *d;
				         });
				d->Vertices.resize(size_t(verts));
				for (IPhysiqueModifier::CVertex& v : d->Vertices)
				{
					_L.need();
					_L.expect("pv", _L.size() - 1);
					v.Blended = _L.integer(1, 0, 1) != 0;
					v.Locked = _L.integer(2, 0, 1) != 0;
					v.Links = readLinks(3, phy->NumBones());
					// A vertex that is not blended follows at most one node; having none is
					// accepted.
					if (!v.Blended && v.Links.size() > 1)
						_L.fail("a rigid vertex has one node");
				}
			}
			else if (kw == "morph" && morph)
			{
				_L.args(2);
				int ch = int(_L.integer(1, 0, MR3_NUM_CHANNELS - 1));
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
		_MtlLines.emplace_back(m.get(), _L.line());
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
			// The slot is made even for index -1, so later submaterials keep their numbers. The
			// rest wait for the links, as a material may hold one that comes further down.
			raw->SetSubMtl(i, nullptr);
			int idx = int(_L.integer(2 + size_t(i), -1, 0x7fffffff));
			if (idx < 0)
				continue;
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
		// Done after the body, when the parameter blocks given by the file are in place.
		DeclareVyxMtlRanges(*raw);
	}

	void readNode()
	{
		_L.need("node", 2);
		int parent = int(_L.integer(1, -1, 0x7fffffff));
		// Only nodes already read can be parents, so the first node must have -1. This also rules
		// out loops among parents, and checkTransforms() relies on the order.
		if (parent >= int(_Nodes.size()))
			_L.fail("a node's parent comes before it");
		// As deep as an import takes: the transforms and the walks of the tree recurse.
		const int depth = parent < 0 ? 0 : _NodeLinks[size_t(parent)].Depth + 1;
		// Nodes without a parent have depth 0, so depth 1000 passes and 1001 is refused.
		if (depth > 1000)
			_L.fail("nodes nested too deep");
		// Added together with _Nodes, so one index serves both lists. The target is filled in
		// below when the node has one.
		_NodeLinks.push_back({_L.line(), parent, -1, depth});
		auto* n = new INode;
		(parent < 0 ? &_Root : _Nodes[size_t(parent)])->AttachChild(n, 0);
		_Nodes.push_back(n);
		n->SetName(_L.str(2).c_str());
		// Puts the node's name in front of messages until its "end" record clears it.
		_L.where("node \"" + std::string(n->GetName()) + "\": ");
		_L.need("tm", 12);
		// The file holds world transforms: a child's is kept relative to its parent's, which must
		// therefore be invertible.
		if (parent >= 0)
		{
			// The parent's transform is already set, since the parent was read first. Scaling each
			// axis by 1e-9 gives a determinant near 1e-27 and passes; 1e-11 gives about 1e-33 and
			// is refused.
			const float det = _Nodes[size_t(parent)]->GetNodeTM(0).Determinant3();
			if (!std::isfinite(det) || std::fabs(det) < 1e-30f)
				_L.fail("the parent's transform cannot be inverted");
		}
		// Must follow the attachment to the parent, because the world transform is turned into one
		// relative to the parent the node has at that moment.
		n->SetNodeTM(0, _L.finiteMatrix(1, "transform"));
		_L.need("offset", 12);
		n->SetObjOffset(_L.finiteMatrix(1, "object offset"));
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
			// Kept as an index for checkTransforms(), which works on indices, as well as linked to
			// the node itself below.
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
				_L.where("");
				return;
			}
			if (_L.kw() == "object")
			{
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
				// A temporary controller is asked for the super class, so a wrong class is refused
				// before anything is attached. The biped classes are let through by their ids. The
				// record stays current, and readControl() reads it again.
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

	// A class id takes two tokens, i and i + 1, each of 32 bits.
	Class_ID classAt(size_t i)
	{
		return Class_ID(ULONG(_L.integer(i, 0, 0xffffffff)), ULONG(_L.integer(i + 1, 0, 0xffffffff)));
	}

	// The current record is "object <kind> ...".
	ObjectPtr readObject()
	{
		// Counts nested objects, which arise when a derived object has another as its base. The
		// destructor lowers the count on every way out, returns and exceptions alike.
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
			o.reset(t);
			_L.need("mesh", 2);
			readMesh(t->mesh);
		}
		else if (kind == "geom")
		{
			_L.args(4);
			// Its mesh is a record of its own, read by endObject().
			auto* g = new GenericGeomObject(classAt(3), SClass_ID(_L.integer(2, 0, 0xffffffff)));
			o.reset(g);
		}
		else if (kind == "generic")
		{
			_L.args(4);
			const Class_ID cid = classAt(3);
			const SClass_ID sid = SClass_ID(_L.integer(2, 0, 0xffffffff));
			// Both the class and the super class must match; otherwise the object is kept as a
			// generic one with the ids it was given.
			if (PacsPrimitiveObject::IsPacsClass(cid) && sid == GEOMOBJECT_CLASS_ID)
				o.reset(new PacsPrimitiveObject(cid));
			else
				o.reset(new GenericObject(cid, sid));
		}
		else if (kind == "light" || kind == "camera")
		{
			_L.args(4);
			SClass_ID sid = SClass_ID(_L.integer(2, 0, 0xffffffff));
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
					// An empty entry is added for every index, so entry i stays at place i for the
					// setter, and one with -1 remains empty.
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
					p = _L.finitePoint(1, "vertex");
				}
			}
		}
		else if (kind == "derived")
		{
			_L.args(1);
			auto* d = new IDerivedObject;
			o.reset(d);
			// Modifiers come first. The loop ends by reading a record that is not one, and
			// endObject() is told that this record is already current.
			for (;;)
			{
				_L.need();
				if (_L.kw() != "modifier")
					break;
				// Older files hold no class name and library.
				if (_L.size() != 5)
					_L.args(6);
				// A line of 5 tokens ends with the modifier's name at token 4; one of 7 adds the
				// class name at 5 and the library at 6.
				const Class_ID cid = classAt(1);
				const std::string name = _L.str(4);
				const std::string className = _L.size() == 7 ? _L.str(5) : std::string();
				const std::string library = _L.size() == 7 ? _L.str(6) : std::string();
				const bool enabled = _L.integer(3, 0, 1) != 0; // both read before the modifier is made
				Modifier* m = cid == SKIN_CLASSID        ? new ISkinModifier
				              : cid == PHYSIQUE_CLASS_ID ? new IPhysiqueModifier
				              : cid == MR3_CLASS_ID      ? static_cast<Modifier*>(new MorphR3)
				                                         : pluginModifier(cid);
				m->SetName(name);
				// Added at the end, which keeps the file's order, and before its body is read,
				// because readModifier() needs the context the derived object makes for it.
				d->AddModifier(m, d->NumModifiers());
				if (!enabled)
					m->DisableMod();
				readModifier(m, d->GetModContext(d->NumModifiers() - 1), className, library);
			}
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
			// The chunks are binary and bypass the reader's number tests, so the loaded positions
			// are tested here and reported at the object's line.
			for (const PatchVert& v : p->patch.verts)
				_L.finiteAt(line, v.p, "patch vertex");
			for (const PatchVec& v : p->patch.vecs)
				_L.finiteAt(line, v.p, "patch vector");
		}
		else if (kind == "plugin")
		{
			// Older files hold no class name and library.
			if (_L.size() != 6)
				_L.args(7);
			SClass_ID sid = SClass_ID(_L.integer(2, 0, 0xffffffff));
			Class_ID cid = classAt(3);
			size_t n = size_t(_L.integer(5, 0, 0x7fffffff));
			// A line of 6 tokens ends with the chunk size at token 5; one of 8 adds the class name
			// at 6 and the library at 7. The names serve only the message for a class that is not
			// loaded.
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
			auto* a = static_cast<Animatable*>(CreateInstance(sid, cid));
			auto* obj = dynamic_cast<Object*>(a);
			if (!obj)
			{
				// Whatever else the class gave is freed first, as the failure leaves no one to
				// hold it.
				if (a)
					a->DeleteThis();
				_L.fail(std::string("the plug-in class ") + ids + " gave no object");
			}
			o.reset(obj);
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
		// The exact type is compared, so a class derived from it does not take a base object here.
		auto* derived = typeid(*raw) == typeid(IDerivedObject) ? static_cast<IDerivedObject*>(raw) : nullptr;
		for (;;)
		{
			if (!current)
				_L.need();
			// Only the first pass may use a record read by the caller; each later pass reads its
			// own.
			current = false;
			if (_L.kw() == "end")
			{
				_L.args(0);
				return o;
			}
			if (_L.kw() == "object" && derived)
			{
				if (derived->GetObjRef())
					_L.fail("a derived object has one base object");
				// The base object is read whole by recursion, up to its own "end", so the next
				// record belongs to this object again.
				derived->ReferenceObject(readObject().release());
			}
			else if (_L.kw() == "mesh")
			{
				auto* g = typeid(*raw) == typeid(GenericGeomObject) ? static_cast<GenericGeomObject*>(raw) : nullptr;
				// Only a generic geometry object without a mesh takes one. The other mesh objects
				// read theirs in readObject().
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
		// With a count of 0 there is no token of digits. Otherwise "vertsel 4 0101" gives four
		// bits with 1 and 3 set, and the digits must be exactly as many as the count.
		_L.args(n ? 2 : 1);
		const std::string& bits = n ? _L.token(2, false) : std::string();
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
		// Each vertex and each face takes a line of its own, so a count beyond the lines left is
		// false and is refused before any memory is set aside for it.
		if (size_t(nv) + size_t(nf) > _L.remainingLines())
			_L.fail("counts exceed what the file holds");
		m.setNumVerts(nv);
		m.setNumFaces(nf);
		for (Point3& v : m.verts)
		{
			_L.need("v", 3);
			v = _L.finitePoint(1, "vertex");
		}
		for (Face& f : m.faces)
		{
			_L.need("f", 5);
			// With no vertices the upper bound is -1, so no index can pass and a face is refused.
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
		// One below the lowest channel, so any channel may come first. It also tells whether a
		// channel has been read: with two hidden maps it starts at -3, and the first channel
		// raises it to -2 or more, after which normals are refused.
		int last = -NUM_HIDDENMAPS - 1;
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
				if (last >= -NUM_HIDDENMAPS)
					_L.fail("normals come before the channels");
				_L.args(4);
				m.setSpecifiedNormal(int(_L.integer(1, 0, nv - 1LL)), _L.point(2));
				continue;
			}
			_L.expect("channel", 3);
			int ch = int(_L.integer(1, -NUM_HIDDENMAPS, MAX_MESHMAPS - 1));
			// Equal numbers are refused too, so a channel cannot be given twice.
			if (ch <= last)
				_L.fail("channels come in rising order");
			last = ch;
			int ntv = _L.count(2);
			int ntf = _L.count(3);
			if (size_t(ntv) + size_t(ntf) > _L.remainingLines())
				_L.fail("counts exceed what the file holds");
			// The channel is switched on and sized before its map is taken by reference and
			// filled.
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
				// Indices here count the channel's own vertices, not the mesh's; with none of
				// them, any face is refused.
				for (int k = 0; k < 3; ++k)
					f.t[k] = DWORD_t(_L.integer(1 + size_t(k), 0, ntv - 1LL));
			}
		}
	}

	CLines _L;
	INode _Root;
	// In file order, so that a node index in the file is a place in this list.
	std::vector<INode*> _Nodes;
	struct CNodeLinks
	{
		int Line;
		int Parent, Target; // indices in the file, -1 for none
		int Depth;          // its ancestors
	};
	std::vector<CNodeLinks> _NodeLinks;
	std::vector<std::unique_ptr<Texmap>> _Maps;
	std::vector<std::unique_ptr<Mtl>> _Mtls;
	std::vector<CLink> _Links;
	std::vector<std::pair<MtlBase*, int>> _MtlLines; // each material and map read, at its first line
	// The modifier and node pairs whose deformer data has been bound, filled by once() as the
	// links resolve.
	std::set<std::pair<void*, INode*>> _Bound;
	// Refers to entries of _Maps and _Mtls without owning them.
	std::vector<MtlBase*> _Library;
	int _SubDepth = 0;
	int _ObjectDepth = 0;
	int _FrameRate = 0; // 0: not given
	Point3 _Ambient, _Background;
};
} // namespace

void readScene(Interface* ip, const std::string& text, bool merge)
{
	CReader r(text);
	// A bad file throws here, so commit() is not reached and the interface's scene stays as it
	// was.
	r.read();
	r.commit(ip, merge);
}
} // namespace SceneFile
