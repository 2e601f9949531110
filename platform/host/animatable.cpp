/*
 * Keeps the host's object graph consistent: who owns what, who points at whom and who hears of a
 * change. Handles register in a mutex-guarded table that the Animatable destructor clears, so they
 * can tell a deleted object from a live one. Each reference slot of a maker is mirrored in its
 * target's _Dependents, the list along which NotifyDependents sends messages and the target's
 * destructor empties slots. Parameter block setters store a value, or pass a texture map to the
 * owner's reference, then call changed, which notifies the dependents and invalidates the
 * parameter map. References and blocks carry no lock.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/animatable.h"
#include "host/mtl.h"
#include "host/param_map.h"

namespace
{
// Raised by the constructor and lowered at the end of the destructor; atomic, so counts from
// several threads are not lost.
std::atomic<int> Live{0};

// The holds by their animatable, each at its place in its list; kept for the process, as
// animatables may outlive static data.
struct CHolds
{
	std::mutex Lock;
	std::unordered_map<Animatable*, std::vector<AnimHandle*>> By;
};
CHolds& holds()
{
	// Made on the first call, so a handle built during static initialisation finds the table
	// ready.
	static CHolds* h = new CHolds;
	return *h;
}
// A plain pointer: nothing to destroy when the thread ends.
thread_local const CDeletingOperation* Innermost = nullptr;
} // namespace

// A handle on null is never listed, and its destructor returns at once.
AnimHandle::AnimHandle(Animatable* a) : _Target(a)
{
	if (a)
	{
		std::lock_guard<std::mutex> lock(holds().Lock);
		std::vector<AnimHandle*>& of = holds().By[a];
		// The index lets the destructor unlist this hold without a search.
		_Place = of.size();
		of.push_back(this);
	}
}

AnimHandle::~AnimHandle()
{
	if (!_Target)
		return;
	std::lock_guard<std::mutex> lock(holds().Lock);
	const auto it = holds().By.find(_Target);
	if (it == holds().By.end())
		return;
	// The last hold takes its place.
	std::vector<AnimHandle*>& of = it->second;
	// With holds A, B, C and B (place 1) going, C moves to place 1, learns its new index, and the
	// list becomes A, C. If this hold is the last one, it is copied onto itself and popped.
	of[_Place] = of.back();
	of[_Place]->_Place = _Place;
	of.pop_back();
	if (of.empty())
		holds().By.erase(it);
}

// Called by the animatable's destructor. Dropping the whole entry also means that a new animatable
// at the same address starts without holds.
void AnimHandle::Forget(Animatable* a)
{
	CHolds& h = holds();
	std::lock_guard<std::mutex> lock(h.Lock);
	const auto it = h.By.find(a);
	if (it == h.By.end())
		return;
	for (AnimHandle* hold : it->second)
	{
		// A null target makes the handle's destructor skip the table, where its place no longer
		// exists.
		hold->_Target = nullptr;
		hold->_Deleted = true;
		// A copy of the name, since the handle can outlive the operation; empty when no operation
		// is open on the deleting thread.
		hold->_By = Innermost ? Innermost->Name() : std::string();
	}
	h.By.erase(it);
}

// Operations nest per thread: the newest one gives its name to deletions, and the one before is
// kept to be restored.
CDeletingOperation::CDeletingOperation(std::string name) : _Name(std::move(name)), _Outer(Innermost)
{
	Innermost = this;
}

CDeletingOperation::~CDeletingOperation()
{
	// Right only if operations end in reverse order of their start and on the same thread, as
	// local variables do.
	Innermost = _Outer;
}

void* MAX_malloc(size_t size)
{
	// malloc(0) may return null; asking for one byte keeps null for a failed allocation.
	return std::malloc(size ? size : 1);
}

void MAX_free(void* p)
{
	std::free(p);
}

AppDataChunk::~AppDataChunk()
{
	// The chunk owns its data, which must therefore come from MAX_malloc.
	MAX_free(data);
}

RefTargetHandle RemapDir::CloneRef(RefTargetHandle from)
{
	return from ? from->Clone(*this) : nullptr;
}

Animatable::Animatable()
{
	++Live;
}

// Note tracks and adopted sub-animations are deleted here; those given to AddSubAnim are left
// alone. The parameter blocks go afterwards, with the members.
Animatable::~Animatable()
{
	for (NoteTrack* n : _Notes)
		n->DeleteThis();
	for (Animatable* a : _OwnedSubs)
		a->DeleteThis();
	AnimHandle::Forget(this);
	--Live;
}

NoteTrack* Animatable::GetNoteTrack(int i)
{
	return i >= 0 && size_t(i) < _Notes.size() ? _Notes[size_t(i)] : nullptr;
}

void Animatable::AddNoteTrack(NoteTrack* track)
{
	// The destructor deletes each listed track, so a track listed twice would be deleted twice.
	if (track && std::find(_Notes.begin(), _Notes.end(), track) == _Notes.end())
		_Notes.push_back(track);
}

void Animatable::DeleteNoteTrack(NoteTrack* track)
{
	auto it = std::find(_Notes.begin(), _Notes.end(), track);
	if (it == _Notes.end())
		return;
	// Unlisted before it is deleted, so the list never holds a dead track.
	_Notes.erase(it);
	track->DeleteThis();
}

DefNoteTrack::~DefNoteTrack()
{
	// AddNote hands a key over for good, so keys must be made with new.
	for (int i = 0; i < keys.Count(); ++i)
		delete keys[i];
}

void DefNoteTrack::AddNote(NoteKey* key)
{
	keys.Append(1, &key);
}

int Animatable::LiveCount()
{
	return Live.load();
}

Animatable* Animatable::SubAnim(int i)
{
	return i >= 0 && size_t(i) < _Subs.size() ? _Subs[size_t(i)].second : nullptr;
}

MSTR Animatable::SubAnimName(int i)
{
	return i >= 0 && size_t(i) < _Subs.size() ? _Subs[size_t(i)].first : MSTR();
}

// Borrows the sub-animation, which must outlive its entry here. A null one still takes an index,
// keeping its name.
void Animatable::AddSubAnim(const std::string& name, Animatable* sub)
{
	_Subs.emplace_back(name, sub);
}

// Like AddSubAnim, but the destructor deletes the sub-animation.
void Animatable::AdoptSubAnim(const std::string& name, Animatable* sub)
{
	_Subs.emplace_back(name, sub);
	if (sub)
		_OwnedSubs.push_back(sub);
}

IParamBlock2* Animatable::GetParamBlock(int i)
{
	return i >= 0 && size_t(i) < _Blocks.size() ? _Blocks[size_t(i)].get() : nullptr;
}

IParamBlock2* Animatable::GetParamBlockByID(short id)
{
	for (auto& b : _Blocks)
		if (b->ID() == id)
			return b.get();
	return nullptr;
}

// The returned pointer stays valid as more blocks are added, since each is allocated separately;
// this animatable keeps ownership. With a repeated id, GetParamBlockByID finds the first.
IParamBlock2* Animatable::AddParamBlock(short id, const std::string& name)
{
	_Blocks.push_back(std::make_unique<IParamBlock2>(id, name));
	_Blocks.back()->_BlockOf = this;
	return _Blocks.back().get();
}

// Block replacement

IParamBlock2* Animatable::ReplaceParamBlock(IParamBlock2* old, IParamBlock2* by)
{
	if (!by || old == by)
		return by;
	if (by->_BlockOf && by->_BlockOf != this)
		by->MarkHeldOutsideReferences();
	by->_BlockOf = this;
	// Sub-animation entries are plain pointers, so those naming the old block are switched; the
	// reset below deletes it.
	for (auto& [name, sub] : _Subs)
		if (sub == old)
			sub = by;
	for (auto& b : _Blocks)
		if (b.get() == old)
		{
			b.reset(by);
			return by;
		}
	// The old block was not among the owned ones, so the new one is added at the end.
	_Blocks.emplace_back(by);
	return by;
}

// Takes ownership of the block. One block per reference number: the previous one is deleted first,
// and a null block leaves none.
void Animatable::SetOldParamBlock(int refNum, IParamBlock* block)
{
	DeleteOldParamBlock(refNum);
	if (block)
		_OldBlocks.emplace_back(refNum, std::unique_ptr<IParamBlock>(block));
}

IParamBlock* Animatable::GetOldParamBlock(int refNum)
{
	for (auto& [ref, b] : _OldBlocks)
		if (ref == refNum)
			return b.get();
	return nullptr;
}

void Animatable::DeleteOldParamBlock(int refNum)
{
	_OldBlocks.erase(
	    std::remove_if(_OldBlocks.begin(), _OldBlocks.end(), [refNum](const auto& e) { return e.first == refNum; }),
	    _OldBlocks.end());
}

void Animatable::AddAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub, unsigned long len, void* data)
{
	RemoveAppDataChunk(cid, sid, sub); // one chunk per key; the newest wins
	_AppData.push_back(std::make_unique<AppDataChunk>(cid, sid, sub, len, data));
}

AppDataChunk* Animatable::GetAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub)
{
	for (auto& c : _AppData)
		if (c->classID == cid && c->superClassID == sid && c->subID == sub)
			return c.get();
	return nullptr;
}

BOOL Animatable::RemoveAppDataChunk(Class_ID cid, SClass_ID sid, unsigned long sub)
{
	auto it = std::find_if(_AppData.begin(), _AppData.end(),
	                       [&](const std::unique_ptr<AppDataChunk>& c)
	                       { return c->classID == cid && c->superClassID == sid && c->subID == sub; });
	if (it == _AppData.end())
		return FALSE;
	// Destroys the chunk and its data, so pointers obtained from GetAppDataChunk for this key end
	// here.
	_AppData.erase(it);
	return TRUE;
}

void Animatable::ClearAllAppData()
{
	_AppData.clear();
}

// References

ReferenceMaker::~ReferenceMaker()
{
	DeleteAllRefsFromMe();
}

RefTargetHandle ReferenceMaker::GetReference(int i)
{
	return i >= 0 && size_t(i) < _Refs.size() ? _Refs[size_t(i)] : nullptr;
}

void ReferenceMaker::SetReference(int i, RefTargetHandle target)
{
	if (i < 0)
		return;
	if (size_t(i) >= _Refs.size())
		_Refs.resize(size_t(i) + 1, nullptr);
	RefTargetHandle old = _Refs[size_t(i)];
	if (old == target)
		return;
	// The slot is written before the counts move, so old and target are tallied against the final
	// state.
	_Refs[size_t(i)] = target;
	uncountSlot(old);
	countSlot(target);
}

// A maker counts once per target, however many of its slots point there.
void ReferenceMaker::countSlot(RefTargetHandle target)
{
	// With slots 0 and 2 on the same target the count is 2 but the target lists this maker once.
	// Clearing slot 0 leaves 1 and the listing; clearing slot 2 reaches 0 and uncountSlot removes
	// it.
	if (target && _SlotsOf[target]++ == 0)
	{
		auto& d = target->_Dependents;
		if (std::find(d.begin(), d.end(), this) == d.end())
			d.push_back(this);
	}
}

void ReferenceMaker::uncountSlot(RefTargetHandle target)
{
	// Each call must match an earlier countSlot: the subscript would create a missing entry at 0
	// and take it below zero.
	if (target && --_SlotsOf[target] == 0)
	{
		_SlotsOf.erase(target);
		auto& d = target->_Dependents;
		d.erase(std::remove(d.begin(), d.end(), this), d.end());
	}
}

void ReferenceMaker::InsertReference(int i, RefTargetHandle target)
{
	if (i < 0)
		return;
	// Inserting at 4 into two slots first adds null slots 2 and 3, giving five in all. Inserting
	// inside the list moves later references up by one index.
	if (size_t(i) > _Refs.size())
		_Refs.resize(size_t(i), nullptr);
	_Refs.insert(_Refs.begin() + i, target);
	countSlot(target);
}

void ReferenceMaker::RemoveReference(int i)
{
	if (i < 0 || size_t(i) >= _Refs.size())
		return;
	RefTargetHandle old = _Refs[size_t(i)];
	// Later references move down by one index, unlike SetReference with null, which keeps the
	// slot.
	_Refs.erase(_Refs.begin() + i);
	uncountSlot(old);
}

RefResult ReferenceMaker::ReplaceReference(int i, RefTargetHandle target)
{
	// A block made a reference of its first maker keeps its owner's maps there.
	if (auto* pb = dynamic_cast<IParamBlock2*>(target); pb && !pb->GetOwner())
		pb->SetOwner(this);
	SetReference(i, target);
	return REF_SUCCEED;
}

void ReferenceMaker::DeleteAllRefsFromMe()
{
	// Through SetReference, so each target drops this maker from its dependents; merely clearing
	// _Refs would leave them a dangling pointer.
	for (size_t i = 0; i < _Refs.size(); ++i)
		SetReference(int(i), nullptr);
	_Refs.clear();
	_SlotsOf.clear();
}

RefResult ReferenceMaker::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL)
{
	return REF_SUCCEED;
}

ReferenceTarget::~ReferenceTarget()
{
	// Makers that still point here lose their references first.
	std::vector<ReferenceMaker*> deps = _Dependents;
	// Clearing slots makes uncountSlot erase from _Dependents, hence the loop over a copy. The
	// message goes out before the slots are emptied, while the maker can still find which of them
	// point here.
	for (ReferenceMaker* m : deps)
	{
		PartID part = 0;
		m->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, FALSE);
		for (int i = 0; i < m->NumRefs(); ++i)
			if (m->GetReference(i) == this)
				m->SetReference(i, nullptr);
	}
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message, SClass_ID,
                                            BOOL propagate)
{
	// Depth first, as a call of each dependent in turn would go, on a stack of its own so that no
	// chain of dependents runs out of the thread's; a target reached again tells its dependents
	// no more, so that a lattice of them is walked once through each.
	struct CTelling
	{
		ReferenceTarget* From;
		PartID Part;
		std::vector<ReferenceMaker*> Dependents;
		size_t Next = 0;
	};
	std::vector<CTelling> stack;
	// Starting with this target in the set also ends the walk on a cycle that leads back to it.
	std::unordered_set<ReferenceTarget*> told{this};
	const auto tell = [&](ReferenceTarget* t, PartID part)
	{
		// Trimming at twice NotifyLogKept down to NotifyLogKept, rather than at each message,
		// makes the costly erase at the front rare. Both logs are cut alike, so equal indices
		// describe the same message.
		if (t->_NotifyLog.size() >= 2 * NotifyLogKept)
		{
			t->_NotifyLog.erase(t->_NotifyLog.begin(), t->_NotifyLog.begin() + NotifyLogKept);
			t->_NotifyParts.erase(t->_NotifyParts.begin(), t->_NotifyParts.begin() + NotifyLogKept);
		}
		t->_NotifyLog.push_back(message);
		t->_NotifyParts.push_back(part);
		// The dependents are copied, so references changed by a listener do not disturb this
		// iteration.
		stack.push_back({t, part, t->_Dependents});
	};
	tell(this, partID);
	while (!stack.empty())
	{
		CTelling& top = stack.back();
		if (top.Next == top.Dependents.size())
		{
			stack.pop_back();
			continue;
		}
		// Everything needed from top is taken before tell, whose push may reallocate the stack and
		// leave top dangling.
		ReferenceMaker* m = top.Dependents[top.Next++];
		ReferenceTarget* from = top.From;
		if (message == REFMSG_TEST_DEPENDENCY)
			m->SetAFlag(A_DEPENDENCY_TEST);
		// A copy for each dependent: a listener may alter it, and the change reaches only what
		// lies beyond that listener, not its siblings.
		PartID part = top.Part;
		// REF_STOP ends this branch only; the other dependents are still told. Without propagate,
		// only direct dependents hear.
		if (m->NotifyRefChanged(changeInt, from, part, message, propagate) == REF_STOP || !propagate)
			continue;
		// If B and C depend on A, and D on both, D is told twice but passes the message on once,
		// after the first.
		if (auto* t = dynamic_cast<ReferenceTarget*>(m); t && told.insert(t).second)
			tell(t, part);
	}
	return REF_SUCCEED;
}

// Parameter blocks

namespace
{
bool isFloat(ParamType2 t)
{
	// The tab bit is dropped, so a table is judged by the type of its elements; the same holds for
	// the tests below.
	t = ParamType2(t & ~TYPE_TAB);
	return t == TYPE_FLOAT || t == TYPE_PCNT_FRAC || t == TYPE_ANGLE || t == TYPE_WORLD;
}
bool isInt(ParamType2 t)
{
	t = ParamType2(t & ~TYPE_TAB);
	return t == TYPE_INT || t == TYPE_BOOL;
}
bool isPoint(ParamType2 t)
{
	t = ParamType2(t & ~TYPE_TAB);
	return t == TYPE_RGBA || t == TYPE_POINT3;
}
bool isString(ParamType2 t)
{
	t = ParamType2(t & ~TYPE_TAB);
	return t == TYPE_STRING || t == TYPE_FILENAME;
}
bool isTexmap(ParamType2 t)
{
	return ParamType2(t & ~TYPE_TAB) == TYPE_TEXMAP;
}

ParamValue defaultOf(ParamType2 t)
{
	if (isFloat(t))
		return 0.f;
	if (isInt(t))
		return 0;
	if (isPoint(t))
		return Point3();
	if (isString(t))
		return std::string();
	// Types that match no test above also end up with a null map.
	return static_cast<Texmap*>(nullptr);
}
} // namespace

void IParamBlock2::AddParam(ParamID id, const std::string& name, ParamType2 type, int count)
{
	// A repeated id is ignored: the first definition and its values stay.
	if (find(id))
		return;
	CParam p;
	p.Name = name;
	p.Def.ID = id;
	p.Def.type = type;
	// A single parameter has one value whatever count says; a table has count values, and a
	// negative count gives an empty table.
	int n = (type & TYPE_TAB) ? std::max(count, 0) : 1;
	p.Values.assign(size_t(n), defaultOf(type));
	p.Set.assign(size_t(n), false);
	p.Controllers.assign(size_t(n), nullptr);
	// Growth may move the records, and a short name's characters can live inside its string
	// object, so name pointers taken earlier may go stale and are all taken again.
	_Params.push_back(std::move(p));
	// Names live in the parameter records; definitions point at them.
	for (CParam& q : _Params)
		q.Def.int_name = q.Name.c_str();
}

ParamID IParamBlock2::IndextoID(int i) const
{
	return i >= 0 && size_t(i) < _Params.size() ? _Params[size_t(i)].Def.ID : ParamID(-1);
}

int IParamBlock2::IDtoIndex(ParamID id) const
{
	for (size_t i = 0; i < _Params.size(); ++i)
		if (_Params[i].Def.ID == id)
			return int(i);
	return -1;
}

ParamID IParamBlock2::NameToID(const std::string& name) const
{
	for (const CParam& p : _Params)
		if (p.Name == name)
			return p.Def.ID;
	return ParamID(-1);
}

ParamDef& IParamBlock2::GetParamDef(ParamID id)
{
	// An unknown id gets this one shared record, reset on every call, so anything written into it
	// is lost.
	static ParamDef none;
	none = ParamDef();
	CParam* p = find(id);
	return p ? p->Def : none;
}

ParamType2 IParamBlock2::GetParameterType(ParamID id) const
{
	const CParam* p = find(id);
	return p ? p->Def.type : ParamType2(-1);
}

// The pointer leads into _Params and holds only until a parameter is added.
IParamBlock2::CParam* IParamBlock2::find(ParamID id)
{
	for (CParam& p : _Params)
		if (p.Def.ID == id)
			return &p;
	return nullptr;
}

const IParamBlock2::CParam* IParamBlock2::find(ParamID id) const
{
	for (const CParam& p : _Params)
		if (p.Def.ID == id)
			return &p;
	return nullptr;
}

// On failure out is left untouched, so the initial 0 or null in GetFloat, GetInt and GetTexmap is
// what an unknown id, wrong type or bad index yields.
template <class T> BOOL IParamBlock2::getAs(ParamID id, int tab, T& out, bool (*accept)(ParamType2))
{
	CParam* p = find(id);
	if (!p || !accept(p->Def.type) || tab < 0 || size_t(tab) >= p->Values.size())
		return FALSE;
	const T* v = std::get_if<T>(&p->Values[size_t(tab)]);
	if (!v)
		return FALSE;
	out = *v;
	return TRUE;
}

BOOL IParamBlock2::setRaw(ParamID id, int tab, ParamValue v, bool (*accept)(ParamType2))
{
	CParam* p = find(id);
	if (!p || !accept(p->Def.type) || tab < 0 || size_t(tab) >= p->Values.size())
		return FALSE;
	if (p->OwnerRef >= 0 && _Owner)
	{
		// The owner keeps the map; the block keeps nothing.
		Texmap* const* m = std::get_if<Texmap*>(&v);
		_Owner->ReplaceReference(p->OwnerRef, m ? static_cast<RefTargetHandle>(*m) : nullptr);
	}
	else
	{
		// A map kept in the block is a plain pointer that its dependents list does not show, so it
		// is marked as held outside references.
		if (Texmap* const* m = std::get_if<Texmap*>(&v); m && *m)
			(*m)->MarkHeldOutsideReferences();
		p->Values[size_t(tab)] = std::move(v);
	}
	p->Set[size_t(tab)] = true;
	changed(id, tab);
	return TRUE;
}

void IParamBlock2::changed(ParamID id, int tab)
{
	// Set first, so it already names the parameter while the dependents are being told.
	_LastNotify = id;
	// The owner (holding the block as a reference) hears of it, with the block as sender.
	NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
	if (_Map)
		_Map->Invalidate(id, tab);
}

void IParamBlock2::SetOwnerRef(ParamID id, int refNum)
{
	// Only a single texture map can live in the owner; other types and tables are ignored and keep
	// their values in the block.
	if (CParam* p = find(id); p && isTexmap(p->Def.type) && !(p->Def.type & TYPE_TAB))
		p->OwnerRef = refNum;
}

RefTargetHandle IParamBlock2::Clone(RemapDir& remap)
{
	auto* b = new IParamBlock2(_Id, _Name);
	b->_Desc = _Desc;
	b->_Params = _Params;
	b->_LastNotify = _LastNotify; // the clone has no map and no owner until it is made a reference
	for (CParam& p : b->_Params)
	{
		// The copied records still point at the original's controllers. Each block deletes its
		// own, so sharing them would delete them twice.
		for (Control*& c : p.Controllers)
			c = c ? dynamic_cast<Control*>(remap.CloneRef(c)) : nullptr;
		// Maps, unlike controllers, are shared with the original, so each gains another holder
		// outside references.
		for (const ParamValue& v : p.Values)
			if (Texmap* const* m = std::get_if<Texmap*>(&v); m && *m)
				(*m)->MarkHeldOutsideReferences();
	}
	return b;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tab)
{
	// A controller on a float parameter takes precedence over the stored value.
	if (Control* c = GetController(id, tab); c && isFloat(GetParameterType(id)))
	{
		c->GetValue(t, &v, valid);
		return TRUE;
	}
	BOOL ok = getAs(id, tab, v, isFloat);
	if (ok)
		valid &= FOREVER;
	return ok;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, int& v, Interval&, int tab)
{
	return getAs(id, tab, v, isInt);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tab)
{
	Control* c = GetController(id, tab);
	// The controller writes through the address it is given, so only a position controller is
	// trusted with a Point3; with another kind the stored value is read.
	if (c && isPoint(GetParameterType(id)) && c->SuperClassID() == CTRL_POSITION_CLASS_ID)
	{
		c->GetValue(t, &v, valid);
		return TRUE;
	}
	return getAs(id, tab, v, isPoint);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tab)
{
	Point3 p;
	if (!GetValue(id, t, p, valid, tab))
		return FALSE;
	v = Color(p);
	return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Texmap*& v, Interval&, int tab)
{
	// Mirrors setRaw: a map stored in the owner is read back from there. The answer is TRUE even
	// when that reference is null.
	if (CParam* p = find(id); p && p->OwnerRef >= 0 && _Owner && tab == 0)
	{
		v = dynamic_cast<Texmap*>(_Owner->GetReference(p->OwnerRef));
		return TRUE;
	}
	return getAs(id, tab, v, isTexmap);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const char*& v, Interval&, int tab)
{
	if (!isString(GetParameterType(id)))
		return FALSE;
	// TRUE tells only that the parameter is a string; v is null when it is unset or tab is out of
	// range.
	v = GetStr(id, t, tab);
	return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, float v, int tab)
{
	return setRaw(id, tab, v, isFloat);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, int v, int tab)
{
	return setRaw(id, tab, v, isInt);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, const Point3& v, int tab)
{
	return setRaw(id, tab, v, isPoint);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, const char* v, int tab)
{
	CParam* p = find(id);
	if (!v)
	{
		// Setting null makes the string unset again.
		if (!p || !isString(p->Def.type) || tab < 0 || size_t(tab) >= p->Values.size())
			return FALSE;
		p->Values[size_t(tab)] = std::string();
		// Clearing the flag makes GetStr answer null, whereas an empty string passed to SetValue
		// counts as set.
		p->Set[size_t(tab)] = false;
		changed(id, tab);
		return TRUE;
	}
	return setRaw(id, tab, std::string(v), isString);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, Texmap* v, int tab)
{
	return setRaw(id, tab, v, isTexmap);
}

const char* IParamBlock2::GetStr(ParamID id, TimeValue, int tab)
{
	CParam* p = find(id);
	if (!p || !isString(p->Def.type) || tab < 0 || size_t(tab) >= p->Values.size() || !p->Set[size_t(tab)])
		return nullptr;
	// Points into the stored string, so it is good only until that value is set again or its table
	// or the parameter list is resized.
	return std::get<std::string>(p->Values[size_t(tab)]).c_str();
}

float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tab)
{
	float v = 0;
	Interval valid = FOREVER;
	GetValue(id, t, v, valid, tab);
	return v;
}

int IParamBlock2::GetInt(ParamID id, TimeValue t, int tab)
{
	int v = 0;
	Interval valid = FOREVER;
	GetValue(id, t, v, valid, tab);
	return v;
}

Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tab)
{
	Texmap* v = nullptr;
	Interval valid = FOREVER;
	GetValue(id, t, v, valid, tab);
	return v;
}

int IParamBlock2::Count(ParamID id) const
{
	const CParam* p = find(id);
	return p ? int(p->Values.size()) : 0;
}

void IParamBlock2::SetCount(ParamID id, int n)
{
	CParam* p = find(id);
	if (!p || !(p->Def.type & TYPE_TAB) || n < 0)
		return;
	p->Values.resize(size_t(n), defaultOf(p->Def.type));
	p->Set.resize(size_t(n), false);
	// Shrinking from 4 to 2 deletes controllers 2 and 3 before the resize drops their pointers.
	// When growing, the loop does nothing and new places start at the default, unset and without
	// controller.
	for (size_t i = size_t(n); i < p->Controllers.size(); ++i)
		if (p->Controllers[i])
			p->Controllers[i]->DeleteThis();
	p->Controllers.resize(size_t(n), nullptr);
}

Control* IParamBlock2::GetController(ParamID id, int tab)
{
	CParam* p = find(id);
	if (!p || tab < 0 || size_t(tab) >= p->Controllers.size())
		return nullptr;
	return p->Controllers[size_t(tab)];
}

void IParamBlock2::SetController(ParamID id, int tab, Control* c)
{
	CParam* p = find(id);
	if (!p || tab < 0 || size_t(tab) >= p->Controllers.size())
		return;
	Control*& slot = p->Controllers[size_t(tab)];
	// The block owns the controller it replaces, so that one is deleted; setting the same one
	// again must not destroy it.
	if (slot && slot != c)
		slot->DeleteThis();
	slot = c;
}

Control* IParamBlock2::ReleaseController(ParamID id, int tab)
{
	CParam* p = find(id);
	if (!p || tab < 0 || size_t(tab) >= p->Controllers.size())
		return nullptr;
	// The slot is emptied without deleting: the controller now belongs to the caller.
	return std::exchange(p->Controllers[size_t(tab)], nullptr);
}

IParamBlock2::~IParamBlock2()
{
	for (CParam& p : _Params)
		for (Control* c : p.Controllers)
			if (c)
				c->DeleteThis();
}
