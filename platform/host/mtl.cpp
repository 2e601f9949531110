/*
 * Works on materials and texture maps: it searches what holds what, fills their slots, declares
 * their parameters with defaults and ranges, stores their base data, and fits multi-materials to
 * patch ids. Slots are plain pointers, so filling one with an object marks that object as held
 * outside references, and the search relies on this mark to know when it cannot walk upward. Work
 * to be done after a load is queued between BeginSceneLoad and RunPostLoadCallbacks. That queue
 * and the scripted dialog answer are kept for each thread, while the search's work counter is
 * shared by all of them.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <atomic>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/mtl.h"
#include "host/object.h"
#include "host/patch.h"
#include "vyx/misc/string_common.h"

// Goes one step down only: references, sub-materials, sub-maps, parameter blocks and the maps in
// those blocks. An object held in two ways is listed twice, nulls are removed at the end, and a
// null argument gives an empty list.
std::vector<Animatable*> HeldDirectly(Animatable* a)
{
	std::vector<Animatable*> held;
	if (auto* r = dynamic_cast<ReferenceMaker*>(a))
		for (int i = 0; i < r->NumRefs(); ++i)
			held.push_back(r->GetReference(i));
	if (auto* m = dynamic_cast<Mtl*>(a))
		for (int i = 0; i < m->NumSubMtls(); ++i)
			held.push_back(m->GetSubMtl(i));
	if (auto* m = dynamic_cast<MtlBase*>(a))
		for (int i = 0; i < m->NumSubTexmaps(); ++i)
			held.push_back(m->GetSubTexmap(i));
	// When the object is itself a parameter block, the loop runs once over that block, and the
	// block is not listed as holding itself.
	auto* own = dynamic_cast<IParamBlock2*>(a);
	for (int b = 0; a && b < (own ? 1 : a->NumParamBlocks()); ++b)
	{
		IParamBlock2* pb = own ? own : a->GetParamBlock(b);
		if (pb != a)
			held.push_back(pb);
		// The table flag is masked off so that a table of maps is recognised as well as a single
		// map.
		for (int p = 0; p < pb->NumParams(); ++p)
			if ((pb->GetParameterType(pb->IndextoID(p)) & ~TYPE_TAB) == TYPE_TEXMAP)
				held.push_back(pb->GetTexmap(pb->IndextoID(p)));
	}
	std::erase(held, nullptr);
	return held;
}

namespace
{
// Grows by one for each object looked into, plus one for each thing it holds. It runs on across
// calls and is not reset.
std::atomic<uint64_t> HoldsWork{0};

// What holds a, as far as its dependents and its block's owner tell: each checked against what it
// holds. Null when something else may hold it too.
std::optional<std::vector<Animatable*>> holdersOf(Animatable* a)
{
	// SetSubTexmap and SetSubMtl store pointers that the dependents need not show, so for a marked
	// object the list of holders may be incomplete.
	if (a->HeldOutsideReferences())
		return std::nullopt;
	std::vector<Animatable*> by;
	if (auto* r = dynamic_cast<ReferenceTarget*>(a))
		by.assign(r->Dependents().begin(), r->Dependents().end());
	if (Animatable* owner = a->BlockOwner())
		by.push_back(owner);
	std::erase_if(by,
	              [a](Animatable* h)
	              {
		              const std::vector<Animatable*> held = HeldDirectly(h);
		              HoldsWork += held.size() + 1;
		              return std::find(held.begin(), held.end(), a) == held.end();
	              });
	return by;
}
} // namespace

// True when target can be reached from from, or is the same object; two nulls therefore also give
// true. The sets below and above remember what has been met, so a cycle or a shared map is walked
// once.
bool HoldsThroughMaps(Animatable* from, Animatable* target)
{
	if (from == target)
		return true;
	if (!from || !target)
		return false;
	// Down from from through what each holds, and up from target through what holds each while
	// that can be told: a step of each in turn, so that the shorter way ends the search, a chain
	// built at either end walked no further than its new link.
	std::vector<Animatable*> down{from}, up{target};
	std::unordered_set<Animatable*> below{from}, above{target};
	bool upward = true;
	while (!down.empty())
	{
		Animatable* a = down.back();
		down.pop_back();
		const std::vector<Animatable*> held = HeldDirectly(a);
		HoldsWork += held.size() + 1;
		for (Animatable* h : held)
		{
			// h is held below from and leads up to target, so the two ways have met.
			if (above.count(h))
				return true;
			if (below.insert(h).second)
				down.push_back(h);
		}
		if (!upward)
			continue;
		// With upward still set, all the holders of target were known and from was not among them.
		// For a target nothing holds, the second round ends here, however much from holds.
		if (up.empty())
			return false;
		Animatable* b = up.back();
		up.pop_back();
		const std::optional<std::vector<Animatable*>> by = holdersOf(b);
		// The upward walk can no longer prove that there is no path, so only the downward walk
		// decides from here. What is already in above still leads to target and still counts as a
		// meeting point.
		if (!by)
		{
			upward = false;
			continue;
		}
		for (Animatable* h : *by)
		{
			if (below.count(h))
				return true;
			if (above.insert(h).second)
				up.push_back(h);
		}
	}
	return false;
}

uint64_t HoldsThroughMapsWork()
{
	return HoldsWork.load();
}

Texmap* MtlBase::GetSubTexmap(int i)
{
	return i >= 0 && size_t(i) < _Maps.size() ? _Maps[size_t(i)] : nullptr;
}

// Writing past the end grows the list: slot 3 of an empty list makes four slots, the first three
// null. A map that is replaced keeps its mark, which only makes later searches rely on the
// downward walk.
void MtlBase::SetSubTexmap(int i, Texmap* m)
{
	if (i < 0)
		return;
	if (size_t(i) >= _Maps.size())
		_Maps.resize(size_t(i) + 1, nullptr);
	if (m)
		m->MarkHeldOutsideReferences();
	_Maps[size_t(i)] = m;
}

Mtl* Mtl::GetSubMtl(int i)
{
	return i >= 0 && size_t(i) < _Subs.size() ? _Subs[size_t(i)] : nullptr;
}

// Follows the same rules as SetSubTexmap. The growth here has no upper limit, unlike
// SetNumSubMtls.
void Mtl::SetSubMtl(int i, Mtl* m)
{
	if (i < 0)
		return;
	if (size_t(i) >= _Subs.size())
		_Subs.resize(size_t(i) + 1, nullptr);
	if (m)
		m->MarkHeldOutsideReferences();
	_Subs[size_t(i)] = m;
}

void BitmapTex::ReloadBitmapAndUpdate()
{
	++_Reloads;
	std::fprintf(stderr, "host: bitmap %s reloaded\n", VXMISC::escapeForDisplay(_MapName).c_str());
}

namespace
{
// Declares a parameter of the block with its default, under the next free id.
template <class T> void addParam(IParamBlock2& b, const std::string& name, ParamType2 type, T value)
{
	// This id is free only while the block's ids run from 1 without gaps, so every parameter of
	// such a block should be added through here.
	const ParamID id = ParamID(b.NumParams() + 1);
	b.AddParam(id, name, type);
	b.SetValue(id, 0, value);
}

// An enumeration's parameter: a script may set only low to high.
void addEnum(IParamBlock2& b, const std::string& name, int value, int low, int high)
{
	addParam(b, name, TYPE_INT, value);
	// The parameter just added has the id equal to the new count, which is how it is found again.
	ParamDef& d = b.GetParamDef(ParamID(b.NumParams()));
	d.range_low = float(low), d.range_high = float(high);
}
} // namespace

BitmapTex* NewDefaultBitmapTex()
{
	auto* map = new BitmapTex;
	IParamBlock2* b = map->AddParamBlock(0, "bitmap");
	addParam(*b, "apply", TYPE_BOOL, 0);
	// The type of the literal decides T and with it the SetValue that is called, so a float
	// default needs its f.
	addParam(*b, "clipu", TYPE_FLOAT, 0.f);
	addParam(*b, "clipv", TYPE_FLOAT, 0.f);
	addParam(*b, "clipw", TYPE_FLOAT, 1.f);
	addParam(*b, "cliph", TYPE_FLOAT, 1.f);
	return map;
}

// The caller owns the result. Ids follow the order of the calls, so a parameter inserted in the
// middle shifts the id of every later one.
Mtl* NewVyxMtl()
{
	auto* m = new Mtl(VYX_MATERIAL_CLASS_ID);
	IParamBlock2& b = *m->AddParamBlock(0, "vyx");
	const Point3 grey(0.588f, 0.588f, 0.588f), black(0, 0, 0), white(1, 1, 1);
	addEnum(b, "iShaderType", 1, 1, 8);
	addParam(b, "bUnlighted", TYPE_BOOL, 0);
	addParam(b, "bStainedGlassWindow", TYPE_BOOL, 0);
	addParam(b, "bAlphaBlend", TYPE_BOOL, 0);
	addEnum(b, "iBlendSrcFunc", 3, 1, 10);  // source alpha
	addEnum(b, "iBlendDestFunc", 4, 1, 10); // inverse source alpha
	addParam(b, "bAlphaTest", TYPE_BOOL, 0);
	addParam(b, "bAlphaVertex", TYPE_BOOL, 0);
	addParam(b, "iAlphaVertexChannel", TYPE_INT, 0);
	addParam(b, "fZBias", TYPE_FLOAT, 0.f);
	addParam(b, "bForceZWrite", TYPE_BOOL, 0);
	addParam(b, "bForceNoZWrite", TYPE_BOOL, 0);
	addParam(b, "bColorVertex", TYPE_BOOL, 0);
	addParam(b, "cDiffuse", TYPE_RGBA, grey);
	addParam(b, "pOpacity", TYPE_PCNT_FRAC, 1.f);
	addParam(b, "bUseSelfIllumColor", TYPE_BOOL, 0);
	addParam(b, "cSelfIllumColor", TYPE_RGBA, black);
	addParam(b, "pSelfIllumAmount", TYPE_PCNT_FRAC, 0.f);
	addParam(b, "cAmbient", TYPE_RGBA, grey);
	addParam(b, "cSpecular", TYPE_RGBA, Point3(0.9f, 0.9f, 0.9f));
	addParam(b, "pSpecularLevel", TYPE_PCNT_FRAC, 0.f);
	addParam(b, "pGlossiness", TYPE_PCNT_FRAC, 0.1f);
	addParam(b, "cUserColor", TYPE_RGBA, grey);
	addParam(b, "bTwoSided", TYPE_BOOL, 0);
	addParam(b, "bExportTextureMatrix", TYPE_BOOL, 0);
	addParam(b, "bLightMap", TYPE_BOOL, 0);
	addParam(b, "iLightMapChannel", TYPE_INT, 1);
	for (int slot = 1; slot <= 8; ++slot)
	{
		const std::string n = std::to_string(slot);
		addParam(b, "bEnableSlot_" + n, TYPE_BOOL, 0);
		// The cast gives T the type Texmap*; a bare nullptr would make it nullptr_t.
		addParam(b, "tTexture_" + n, TYPE_TEXMAP, static_cast<Texmap*>(nullptr));
		addParam(b, "bTexGen_" + n, TYPE_BOOL, 0);
	}
	// The stages' combiners as the user sees them: operation 2 modulates, argument 0 is 1 the
	// texture, arguments 1 and 2 are 1 the previous stage, operands 1 the colour, 3 the alpha.
	for (int stage = 1; stage <= 4; ++stage)
	{
		const std::string n = "_" + std::to_string(stage);
		for (const char* part : {"Rgb", "Alpha"})
		{
			// Arguments 1 and 2 take 0 as 4, the texture; alpha takes only the alpha operands.
			const std::string p = std::string("i") + part;
			// The names are put together from the part and the stage, as in iRgbOperation_1, and
			// further down iAlphaArg2Operand_4.
			addEnum(b, p + "Operation" + n, 2, 1, 6);
			addEnum(b, p + "BlendSource" + n, 1, 1, 4);
			for (int arg = 0; arg < 3; ++arg)
			{
				const std::string a = p + "Arg" + std::to_string(arg);
				addEnum(b, a + n, 1, arg == 0 ? 1 : 0, 4);
				// For Rgb the operand starts at 1 and may be 1 to 4; for Alpha it starts at 3 and
				// may be 3 or 4.
				addEnum(b, a + "Operand" + n, part[0] == 'R' ? 1 : 3, part[0] == 'R' ? 1 : 3, 4);
			}
		}
		addParam(b, "cConstant" + n, TYPE_RGBA, white);
		addEnum(b, "iConstantAlpha" + n, 255, 0, 255);
		addEnum(b, "iTextureShader" + n, 1, 0, 16); // from 2 on, an addressing mode
	}
	addParam(b, "bWater", TYPE_BOOL, 0);
	addParam(b, "bWaterUseSceneEnvMapAbove", TYPE_BOOL, 0);
	addParam(b, "bWaterUseSceneEnvMapUnder", TYPE_BOOL, 0);
	for (const char* map : {"Bump", "DisplaceMap"})
	{
		const std::string f = std::string("f") + map;
		addParam(b, f + "UScale", TYPE_FLOAT, 1.f);
		addParam(b, f + "VScale", TYPE_FLOAT, 1.f);
		addParam(b, f + "USpeed", TYPE_FLOAT, 0.f);
		addParam(b, f + "VSpeed", TYPE_FLOAT, 0.f);
	}
	addParam(b, "bEnableWaterSplash", TYPE_BOOL, 1);
	return m;
}

// Builds a fresh material as the pattern and copies its ranges to the parameters of m. They are
// matched by name and type, not by id, because the ids in m may differ. Materials of another class
// are left alone.
void DeclareVyxMtlRanges(Mtl& m)
{
	if (m.ClassID() != VYX_MATERIAL_CLASS_ID)
		return;
	const std::unique_ptr<Mtl> made(NewVyxMtl());
	IParamBlock2& from = *made->GetParamBlock(0);
	for (int i = 0; i < from.NumParams(); ++i)
	{
		const ParamDef& d = from.GetParamDef(from.IndextoID(i));
		// A low above the high means that no range was declared, so there is nothing to copy.
		if (d.range_low > d.range_high)
			continue;
		for (int k = 0; k < m.NumParamBlocks(); ++k)
		{
			IParamBlock2& to = *m.GetParamBlock(k);
			const ParamID id = to.NameToID(d.int_name);
			// A block that lacks the name fails the index test and is passed over, as is a
			// parameter of the same name but another type.
			if (to.IDtoIndex(id) >= 0 && to.GetParameterType(id) == d.type)
			{
				ParamDef& t = to.GetParamDef(id);
				t.range_low = d.range_low, t.range_high = d.range_high;
			}
		}
	}
}

// Null and repeated entries are ignored. The library holds pointers only: Remove takes an entry
// out without deleting the material.
void MtlBaseLib::Add(MtlBase* m)
{
	if (m && std::find(_Items.begin(), _Items.end(), m) == _Items.end())
		_Items.push_back(m);
}

void MtlBaseLib::Remove(MtlBase* m)
{
	_Items.erase(std::remove(_Items.begin(), _Items.end(), m), _Items.end());
}

// Copies within one row and returns how many pixels were copied. On a bitmap 100 wide, asking for
// 10 at x = 95 gives 5; a start outside the bitmap gives 0.
int Bitmap::GetPixels(int x, int y, int n, BMM_Color_64* out)
{
	if (!out || x < 0 || y < 0 || x >= _W || y >= _H || n <= 0)
		return 0;
	n = std::min(n, _W - x);
	// Widened before the multiplication so that the offset into a large bitmap does not overflow
	// an int where pointers are wider.
	std::copy_n(_Pixels.begin() + (ptrdiff_t(y) * _W + x), n, out);
	return n;
}

// Clipped as in GetPixels, so a long run does not spill into the next row.
int Bitmap::PutPixels(int x, int y, int n, const BMM_Color_64* in)
{
	if (!in || x < 0 || y < 0 || x >= _W || y >= _H || n <= 0)
		return 0;
	n = std::min(n, _W - x);
	std::copy_n(in, n, _Pixels.begin() + (ptrdiff_t(y) * _W + x));
	return n;
}

// Base chunks, post-load steps, evaluation

IOResult MtlBase::Save(ISave* s)
{
	s->BeginChunk(0x4001);
	IOResult r = s->WriteCString(_Name.c_str());
	s->EndChunk();
	ULONG w;
	const int32_t flags = _MtlFlags;
	// Opened and closed even when the name failed; the chunk is then empty and the first error is
	// returned.
	s->BeginChunk(0x4002);
	if (r == IO_OK)
		r = s->Write(&flags, 4, &w);
	s->EndChunk();
	return r;
}

// Chunks with other ids are closed and skipped. A failed read still closes its chunk before
// returning, and only a regular end of the chunks counts as success.
IOResult MtlBase::Load(ILoad* l)
{
	IOResult r;
	while ((r = l->OpenChunk()) == IO_OK)
	{
		IOResult got = IO_OK;
		if (l->CurChunkID() == 0x4001)
		{
			char* name = nullptr;
			got = l->ReadCStringChunk(&name);
			if (got == IO_OK)
				_Name = name;
		}
		else if (l->CurChunkID() == 0x4002)
		{
			int32_t flags = 0;
			ULONG n;
			got = l->Read(&flags, 4, &n);
			_MtlFlags = flags;
		}
		l->CloseChunk();
		if (got != IO_OK)
			return got;
	}
	return r == IO_END ? IO_OK : IO_ERROR;
}

namespace
{
struct CPostLoad
{
	bool Loading = false;
	std::vector<PostLoadCallback*> Pending;
};
CPostLoad& postLoad()
{
	// One state for each thread, so beginning a load, registering callbacks and running them must
	// happen on the same thread.
	static thread_local CPostLoad p;
	return p;
}
} // namespace

void BeginSceneLoad()
{
	postLoad().Loading = true;
}

// Takes ownership of the callback. Outside a load it is run at once with a null loader and
// deleted; during one it waits for RunPostLoadCallbacks.
void RegisterPostLoadCallback(PostLoadCallback* cb)
{
	if (!cb)
		return;
	if (!postLoad().Loading)
	{
		cb->proc(nullptr);
		delete cb;
		return;
	}
	postLoad().Pending.push_back(cb);
}

void RunPostLoadCallbacks(ILoad* iload)
{
	CPostLoad& p = postLoad();
	// The list is taken over and Loading cleared before anything runs, so a callback that
	// registers another has it run at once instead of changing the list being walked.
	std::vector<PostLoadCallback*> steps = std::move(p.Pending);
	p.Pending.clear();
	p.Loading = false;
	// Lower priorities run first, and the stable sort keeps equal ones in the order they were
	// registered.
	std::stable_sort(steps.begin(), steps.end(),
	                 [](PostLoadCallback* a, PostLoadCallback* b) { return a->Priority() < b->Priority(); });
	for (PostLoadCallback* cb : steps)
	{
		// With a null loader the callbacks are deleted without being run.
		if (iload)
			cb->proc(iload);
		delete cb;
	}
}

AColor Texmap::EvalColor(ShadeContext&)
{
	return AColor(0, 0, 0, 1);
}

float Texmap::EvalMono(ShadeContext& sc)
{
	// The plain mean of the three colours, with alpha ignored: (1, 0.5, 0) gives 0.5.
	const AColor c = EvalColor(sc);
	return (c.r + c.g + c.b) / 3.f;
}

// Materials

void Mtl::SetNumSubMtls(int n)
{
	// Negative counts become 0 and large ones 1000. Shrinking drops the pointers without deleting
	// the materials.
	_Subs.resize(size_t(std::clamp(n, 0, 1000)), nullptr);
}

// A shallow copy: the new material shares its sub-materials and maps with this one, so editing a
// shared one shows in both.
RefTargetHandle Mtl::Clone(RemapDir&)
{
	auto* m = new Mtl(_Cid);
	m->SetName(GetName());
	m->_Subs = _Subs;
	// The list was copied directly, without SetSubMtl, so the marks it would have set are made
	// here.
	for (Mtl* s : _Subs)
		if (s)
			s->MarkHeldOutsideReferences();
	m->Diffuse = Diffuse, m->Ambient = Ambient, m->Specular = Specular;
	for (int i = 0; i < NumSubTexmaps(); ++i)
		m->SetSubTexmap(i, GetSubTexmap(i));
	return m;
}

RefTargetHandle StdMat::Clone(RemapDir&)
{
	auto* m = new StdMat;
	m->SetName(GetName());
	m->Diffuse = Diffuse, m->Ambient = Ambient, m->Specular = Specular, m->Shininess = Shininess;
	m->ActiveMap = ActiveMap;
	// The maps are shared with the copy, not cloned.
	for (int i = 0; i < NumSubTexmaps(); ++i)
		m->SetSubTexmap(i, GetSubTexmap(i));
	return m;
}

StdMat* NewDefaultStdMat()
{
	return new StdMat;
}

Mtl* NewDefaultMultiMtl()
{
	auto* m = new Mtl(MULTI_CLASS_ID);
	m->SetNumSubMtls(10);
	return m;
}

namespace
{
// How many ids a material can serve. A single material counts as 1, and so does null, which
// CombineMaterials therefore tests for itself.
int slots(Mtl* m)
{
	return m && m->IsMultiMtl() ? m->NumSubMtls() : 1;
}
// A material made by the fitting and combining services: the scene owns it.
Mtl* sceneMulti(int slots)
{
	auto* m = new Mtl(MULTI_CLASS_ID);
	m->SetNumSubMtls(slots);
	GetCOREInterface()->SceneMaterials().emplace_back(m);
	return m;
}
// Gives -1 for a mesh without patches, so FitMaterialToPatchIDs then needs 0 slots and returns the
// material as it is.
int highestId(PatchMesh& p)
{
	int top = -1;
	for (const Patch& pa : p.patches)
		top = std::max(top, int(pa.getMatID()));
	return top;
}
} // namespace

// Wraps the ids round the slots: with 3 slots, id 7 becomes 1. At least 1 is used because a
// multi-material without slots would divide by zero.
void FitPatchIDsToMaterial(PatchMesh& patch, Mtl* mat)
{
	const int n = std::max(slots(mat), 1);
	for (Patch& p : patch.patches)
		p.setMatID((unsigned short)(p.getMatID() % n));
}

// Patch ids up to 4 with a 3-slot material need 5 slots: a new multi-material gets the three and
// two empty ones. The given material is not changed, and a single one goes into slot 0.
Mtl* FitMaterialToPatchIDs(PatchMesh& patch, Mtl* mat)
{
	const int need = highestId(patch) + 1;
	if (!mat || need <= slots(mat))
		return mat;
	Mtl* multi = sceneMulti(need);
	if (mat->IsMultiMtl())
		for (int i = 0; i < mat->NumSubMtls(); ++i)
			multi->SetSubMtl(i, mat->GetSubMtl(i));
	else
		multi->SetSubMtl(0, mat);
	return multi;
}

// Slot k of m2 lands at mat2Offset + k. A 3-slot m1 and a single m2 give an offset of 3 and four
// slots. A null material takes no slots.
Mtl* CombineMaterials(Mtl* m1, Mtl* m2, int& mat2Offset)
{
	mat2Offset = m1 ? slots(m1) : 0;
	Mtl* multi = sceneMulti(mat2Offset + (m2 ? slots(m2) : 0));
	auto copy = [&](Mtl* m, int at)
	{
		if (!m)
			return;
		if (m->IsMultiMtl())
			for (int i = 0; i < m->NumSubMtls(); ++i)
				multi->SetSubMtl(at + i, m->GetSubMtl(i));
		else
			multi->SetSubMtl(at, m);
	};
	copy(m1, 0);
	copy(m2, mat2Offset);
	return multi;
}

// Changes both the patch ids and the material in place, so other objects using the material would
// find its slots renumbered. With 5 slots, patch ids 4, 2, 4 become 0, 1, 0, and the material
// keeps old slot 4 and then old slot 2.
Mtl* CondenseMatAssignments(PatchMesh& patch, Mtl* baseMtl)
{
	if (!baseMtl || !baseMtl->IsMultiMtl())
		return baseMtl;
	const int n = std::max(baseMtl->NumSubMtls(), 1);
	std::vector<int> remap(size_t(n), -1);
	int used = 0;
	for (Patch& p : patch.patches)
	{
		const int id = p.getMatID() % n;
		if (remap[size_t(id)] < 0)
			remap[size_t(id)] = used++;
		p.setMatID((unsigned short)remap[size_t(id)]);
	}
	// The material itself keeps the used slots only, in their new order.
	std::vector<Mtl*> subs(size_t(used), nullptr);
	for (int id = 0; id < n; ++id)
		if (remap[size_t(id)] >= 0)
			subs[size_t(remap[size_t(id)])] = baseMtl->GetSubMtl(id);
	// Done only after the wanted pointers were copied to subs, because shrinking loses the slots
	// above the new count.
	baseMtl->SetNumSubMtls(used);
	for (int i = 0; i < used; ++i)
		baseMtl->SetSubMtl(i, subs[size_t(i)]);
	return baseMtl;
}

namespace
{
struct CAttachAnswer
{
	bool Scripted = false;
	BOOL Ok = FALSE;
	int AttachMat = 0;
	BOOL Condense = FALSE;
};
CAttachAnswer& attachAnswer()
{
	static thread_local CAttachAnswer a;
	return a;
}
} // namespace

// Stores the answer for the next DoAttachMatOptionDialog on this thread, replacing one not yet
// used.
void ScriptAttachMatOptionDialog(BOOL ok, int attachMat, BOOL condense)
{
	attachAnswer() = CAttachAnswer{true, ok, attachMat, condense};
}

BOOL DoAttachMatOptionDialog(Interface*, AttachMatDlgUser* user)
{
	// The answer is taken and cleared before it is examined, so it serves one call even if that
	// call returns FALSE.
	CAttachAnswer a = attachAnswer();
	attachAnswer() = CAttachAnswer();
	// Without a stored answer the result is the same as for a refusal, and user is not touched.
	if (!a.Scripted || !a.Ok || !user)
		return FALSE;
	user->SetAttachMat(a.AttachMat);
	user->SetCondenseMat(a.Condense);
	return TRUE;
}
