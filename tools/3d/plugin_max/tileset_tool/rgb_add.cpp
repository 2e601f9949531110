// The additive texture map, its class descriptor, parameter block and scene chunks.
#include "rgb_add.h"

#include <algorithm>

#include "resource.h"

namespace
{

// Adds two colours or sub-maps channel by channel and caps the sum at 1. The parameter block holds
// the edited values; Update copies them into plain members, and the Eval methods read those
// copies, so Update has to run first. The interval ivalid says how long the copies hold, and
// NotifyRefChanged empties it after a change. Reference 0 is the block, 1 and 2 the sub-maps. Load
// leaves two flags behind, Transfer and OldRefs, which carry older scenes over to this layout.
class RGBAddClassDesc : public ClassDesc2
{
public:
	int IsPublic() override { return TRUE; }
	void* Create(BOOL) override { return new RGBAdd; }
	const char* ClassName() override
	{
		const char* s = GetString(IDS_RGBADD_CLASS);
		return s ? s : "RGB Additive";
	}
	SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
	Class_ID ClassID() override { return RGBADD_CLASS_ID; }
	const char* Category() override { return TEXMAP_CAT_COMP; }
	const char* InternalName() override { return "RGBAdd"; }
	HINSTANCE HInstance() override { return tilesetModule(); }
};
RGBAddClassDesc RGBAddDesc;

ParamUI swatch(int id)
{
	return ParamUI{TYPE_COLORSWATCH, {id}};
}
ParamUI mapButton(int id)
{
	return ParamUI{TYPE_TEXMAPBUTTON, {id}};
}
ParamUI checkBox(int id)
{
	return ParamUI{TYPE_SINGLECHEKBOX, {id}};
}

// The two map parameters live in the owner's references 1 and 2, not in the block, so these
// numbers must agree with GetReference and SetReference.
ParamBlockDesc2 ParamsDesc(
    0, "parameters", P_AUTO_CONSTRUCT | P_AUTO_UI, 0, &RGBAddDesc,
    {ParamSpec{rgbadd_color1, "color1", TYPE_RGBA, 1, Point3(0, 0, 0), 1, 0, P_ANIMATABLE, -1, swatch(IDC_COLOR1)},
     ParamSpec{rgbadd_color2, "color2", TYPE_RGBA, 1, Point3(0.5f, 0.5f, 0.5f), 1, 0, P_ANIMATABLE, -1,
               swatch(IDC_COLOR2)},
     ParamSpec{rgbadd_map1, "map1", TYPE_TEXMAP, 1, std::nullopt, 1, 0, P_OWNERS_REF, 1, mapButton(IDC_MAP1)},
     ParamSpec{rgbadd_map2, "map2", TYPE_TEXMAP, 1, std::nullopt, 1, 0, P_OWNERS_REF, 2, mapButton(IDC_MAP2)},
     ParamSpec{rgbadd_map1_on, "map1Enabled", TYPE_BOOL, 1, 1, 1, 0, 0, -1, checkBox(IDC_MAP1_ON)},
     ParamSpec{rgbadd_map2_on, "map2Enabled", TYPE_BOOL, 1, 1, 1, 0, 0, -1, checkBox(IDC_MAP2_ON)},
     ParamSpec{rgbadd_alpha_from, "alphaFrom", TYPE_INT, 1, 2, 0, 2, 0, -1,
               ParamUI{TYPE_RADIO, {IDC_ALPHA_MAP1, IDC_ALPHA_MAP2, IDC_ALPHA_MULTIPLY}, {0, 1, 2}}}});
// The rollup is attached during static initialisation; the constant exists to give that call a
// place to run.
const bool ParamsRollup = (ParamsDesc.SetRollup(IDD_RGBADD, "RGB Additif Parameters"), true);

// The block of scenes made before it had the map switches and the alpha choice.
ParamBlockDescID BlockVersion1[] = {{TYPE_RGBA, nullptr, TRUE, rgbadd_color1},
                                    {TYPE_RGBA, nullptr, TRUE, rgbadd_color2}};
ParamVersionDesc OldVersions[] = {{BlockVersion1, 2, 1}};

// Clears the old-reference flag once the scene is read.
class RGBAddPostLoad : public PostLoadCallback
{
public:
	explicit RGBAddPostLoad(RGBAdd* map) : _Map(map) {}
	// While the flag is set, RemapRefOnLoad adds one to each index: an old scene's reference 0
	// lands on 1, the first sub-map, and leaves 0 to the block.
	void proc(ILoad*) override { _Map->OldRefs = false; }

private:
	RGBAdd* _Map;
};

void clamp01(Color& c)
{
	c.r = std::clamp(c.r, 0.f, 1.f);
	c.g = std::clamp(c.g, 0.f, 1.f);
	c.b = std::clamp(c.b, 0.f, 1.f);
}

} // namespace

ClassDesc2* GetRGBAddDesc()
{
	return &RGBAddDesc;
}

ParamBlockDesc2& rgbAddParamBlockDesc()
{
	(void)ParamsRollup;
	return ParamsDesc;
}

RGBAdd::RGBAdd()
{
	// The block must exist before Init, which writes the black colours into it.
	RGBAddDesc.MakeAutoParamBlocks(this);
	Init();
}

RGBAdd::~RGBAdd()
{
	// References go first, because the members, _OwnedMaps with its maps among them, are destroyed
	// after this body.
	DeleteAllRefsFromMe();
}

void RGBAdd::Init()
{
	ivalid = NEVER;
	alphaFrom = 2;
	// Both colours start black, whatever the declared defaults.
	if (pblock)
	{
		pblock->SetValue(rgbadd_color1, 0, Point3(0, 0, 0));
		pblock->SetValue(rgbadd_color2, 0, Point3(0, 0, 0));
	}
	mapOn[0] = mapOn[1] = TRUE;
}

void RGBAdd::Reset()
{
	RGBAddDesc.Reset(this, TRUE, TRUE);
	ReplaceReference(1, nullptr);
	ReplaceReference(2, nullptr);
	// Runs last, so that its black colours stand over whatever the descriptor's reset put in the
	// block.
	Init();
}

void RGBAdd::Update(TimeValue t, Interval& valid)
{
	// Values loaded from old chunks sit in the members alone. They go into the block before it is
	// read below, or its defaults would overwrite them: an old "map 1 off" is written as 0 and
	// read back as off. Without a block the transfer stays pending.
	if (Transfer && pblock)
	{
		pblock->SetValue(rgbadd_map1_on, 0, int(mapOn[0]));
		pblock->SetValue(rgbadd_map2_on, 0, int(mapOn[1]));
		pblock->SetValue(rgbadd_alpha_from, 0, alphaFrom);
		Transfer = false;
	}
	if (!ivalid.InInterval(t) && pblock)
	{
		// Starts unlimited; each GetValue and sub-map Update then narrows it to the time for which
		// its own value holds.
		ivalid = FOREVER;
		pblock->GetValue(rgbadd_color1, t, col[0], ivalid);
		clamp01(col[0]);
		pblock->GetValue(rgbadd_color2, t, col[1], ivalid);
		int on = 1;
		pblock->GetValue(rgbadd_map1_on, t, on, ivalid);
		mapOn[0] = on != 0;
		pblock->GetValue(rgbadd_map2_on, t, on, ivalid);
		mapOn[1] = on != 0;
		pblock->GetValue(rgbadd_alpha_from, t, alphaFrom, ivalid);
		clamp01(col[1]);
		// Sub-maps are updated even when switched off, so one of those can still shorten the
		// interval.
		for (Texmap* m : subTex)
			if (m)
				m->Update(t, ivalid);
	}
	// Done also when the copies were still good, since the caller's interval has to shrink either
	// way.
	valid &= ivalid;
}

Interval RGBAdd::Validity(TimeValue t)
{
	Interval v = FOREVER;
	Update(t, v);
	return ivalid;
}

void RGBAdd::giveGBufferId(ShadeContext& sc) const
{
	if (GetGBufID() != 0)
		sc.SetGBufferID(GetGBufID());
}

AColor RGBAdd::EvalColor(ShadeContext& sc)
{
	giveGBufferId(sc);
	// A plain colour counts with alpha 1, so multiplying keeps the other side's alpha: a map's 0.4
	// times 1 stays 0.4. The colour channels are capped, 0.7 + 0.6 giving 1, but the alpha is not.
	const AColor c1 = subTex[0] && mapOn[0] ? subTex[0]->EvalColor(sc) : AColor(col[0].r, col[0].g, col[0].b, 1.f);
	const AColor c2 = subTex[1] && mapOn[1] ? subTex[1]->EvalColor(sc) : AColor(col[1].r, col[1].g, col[1].b, 1.f);
	// An alpha choice outside 0..2 (an old scene's) multiplies both.
	const float a = alphaFrom == 0 ? c1.a : alphaFrom == 1 ? c2.a : c1.a * c2.a;
	return AColor(std::min(c1.r + c2.r, 1.f), std::min(c1.g + c2.g, 1.f), std::min(c1.b + c2.b, 1.f), a);
}

float RGBAdd::EvalMono(ShadeContext& sc)
{
	giveGBufferId(sc);
	// A plain colour counts as the mean of its channels: (0.9, 0.3, 0) gives 0.4.
	const float m1 = subTex[0] && mapOn[0] ? subTex[0]->EvalMono(sc) : (col[0].r + col[0].g + col[0].b) / 3.f;
	const float m2 = subTex[1] && mapOn[1] ? subTex[1]->EvalMono(sc) : (col[1].r + col[1].g + col[1].b) / 3.f;
	return std::min(m1 + m2, 1.f);
}

Point3 RGBAdd::EvalNormalPerturb(ShadeContext& sc)
{
	giveGBufferId(sc);
	Point3 p;
	for (int i = 0; i < 2; ++i)
		if (subTex[i] && mapOn[i])
			p = p + subTex[i]->EvalNormalPerturb(sc);
	return p;
}

ParamDlg* RGBAdd::CreateParamDlg(HWND editor, IMtlParams* imp)
{
	return RGBAddDesc.CreateParamDlgs(editor, imp, this);
}

void RGBAdd::SetSubTexmap(int i, Texmap* m)
{
	if (i != 0 && i != 1)
		return;
	// Slot i is reference i + 1; ReplaceReference comes back through SetReference, which stores
	// the pointer.
	ReplaceReference(i + 1, m);
	if (pblock && pblock->GetMap())
		pblock->GetMap()->Invalidate(i == 0 ? rgbadd_map1 : rgbadd_map2);
	ivalid = NEVER;
}

MSTR RGBAdd::GetSubTexmapSlotName(int i)
{
	const char* s = i == 0 ? GetString(IDS_COLOR1) : i == 1 ? GetString(IDS_COLOR2) : nullptr;
	return s ? s : "";
}

void* RGBAdd::GetInterface(ULONG id)
{
	if (id == I_SUBMAP || id == RGBADD_INTERFACE_A || id == RGBADD_INTERFACE_B)
		return this;
	return Texmap::GetInterface(id);
}

Animatable* RGBAdd::SubAnim(int i)
{
	return GetReference(i);
}

MSTR RGBAdd::SubAnimName(int i)
{
	if (i == 0)
	{
		const char* s = GetString(IDS_DS_PARAMETERS);
		return s ? s : "";
	}
	// Sub-animation 0 is the block, so 1 takes the name of slot 0.
	return GetSubTexmapSlotName(i - 1);
}

RefTargetHandle RGBAdd::GetReference(int i)
{
	if (i == 0)
		return pblock;
	return i == 1 || i == 2 ? subTex[i - 1] : nullptr;
}

void RGBAdd::SetReference(int i, RefTargetHandle target)
{
	if (i < 0 || i > 2)
		return;
	Texmap::SetReference(i, target);
	// The index alone decides what type the target is taken for.
	if (i == 0)
		pblock = static_cast<IParamBlock2*>(target);
	else
		subTex[i - 1] = static_cast<Texmap*>(target);
}

RefTargetHandle RGBAdd::Clone(RemapDir& remap)
{
	auto* m = new RGBAdd;
	m->SetName(GetName());
	m->SetMtlFlag(MTL_TEX_DISPLAY_ENABLED, TestMtlFlag(MTL_TEX_DISPLAY_ENABLED));
	m->SetGBufID(GetGBufID());
	if (pblock)
	{
		// The constructor already gave the clone a block. Its pointer is kept here because
		// ReplaceReference overwrites pblock, and ReplaceParamBlock needs both the old and the new
		// one.
		IParamBlock2* old = m->pblock;
		auto* copy = static_cast<IParamBlock2*>(remap.CloneRef(pblock));
		m->ReplaceReference(0, copy);
		m->ReplaceParamBlock(old, copy);
	}
	m->ivalid = NEVER;
	for (int i = 0; i < 2; ++i)
		if (subTex[i])
		{
			auto* c = static_cast<Texmap*>(remap.CloneRef(subTex[i]));
			if (!c)
				continue;
			// Ownership is taken before the map is referenced; the clone frees it when destroyed.
			m->_OwnedMaps.emplace_back(c);
			m->ReplaceReference(i + 1, c);
		}
	m->mapOn[0] = mapOn[0];
	m->mapOn[1] = mapOn[1];
	m->alphaFrom = alphaFrom;
	return m;
}

RefResult RGBAdd::NotifyRefChanged(const Interval&, RefTargetHandle target, PartID&, RefMessage message, BOOL)
{
	if (message == REFMSG_CHANGE)
	{
		// A change in the block or in a sub-map makes the copies stale; only the block's own
		// change also refreshes the control of the parameter concerned.
		ivalid = NEVER;
		if (target == pblock && pblock && pblock->GetMap())
			pblock->GetMap()->Invalidate(pblock->LastNotifyParamID());
	}
	return REF_SUCCEED;
}

IOResult RGBAdd::Save(ISave* isave)
{
	isave->BeginChunk(MTLBASE_CHUNK);
	const IOResult r = MtlBase::Save(isave);
	isave->EndChunk();
	if (r != IO_OK)
		return r;
	ULONG written = 0;
	const uint32_t version = 2;
	isave->BeginChunk(RGBADD_VERSION_CHUNK);
	isave->Write(&version, sizeof(version), &written);
	isave->EndChunk();
	// An empty chunk: Load asks only whether it is there, and then skips the transfer into the
	// block.
	isave->BeginChunk(RGBADD_PARAM2_CHUNK);
	isave->EndChunk();
	return IO_OK;
}

IOResult RGBAdd::Load(ILoad* iload)
{
	// The scene counts as old until the version and block marker chunks show otherwise.
	OldRefs = true;
	Transfer = true;
	IOResult r;
	while ((r = iload->OpenChunk()) == IO_OK)
	{
		IOResult res = IO_OK;
		ULONG read = 0;
		switch (iload->CurChunkID())
		{
			case MTLBASE_CHUNK:
				res = MtlBase::Load(iload);
				break;
			case RGBADD_MAP1_OFF_CHUNK:
				// The chunk's presence alone means off; it is not read for data.
				mapOn[0] = FALSE;
				break;
			case RGBADD_MAP2_OFF_CHUNK:
				mapOn[1] = FALSE;
				break;
			case RGBADD_ALPHA_CHUNK:
			{
				int32_t v = 2;
				res = iload->Read(&v, sizeof(v), &read);
				if (res == IO_OK)
					alphaFrom = v;
				break;
			}
			case RGBADD_VERSION_CHUNK:
				OldRefs = false;
				break;
			case RGBADD_PARAM2_CHUNK:
				Transfer = false;
				break;
			default:
				break;
		}
		// The chunk is closed before a failed read is returned, which keeps opens and closes
		// paired.
		iload->CloseChunk();
		if (res != IO_OK)
			return res;
	}
	// The loop also stops at the normal end of the chunks, so only a real error fails the load.
	if (r == IO_ERROR)
		return IO_ERROR;
	if (OldRefs)
		RegisterPostLoadCallback(new RGBAddPostLoad(this));
	RegisterPostLoadCallback(new ParamBlock2PLCB(OldVersions, 1, &ParamsDesc, this, 0));
	return IO_OK;
}
