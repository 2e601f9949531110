// The conversion modifier, its class descriptor, its parameter block and its rollup page.
#include "PO2FPO.h"

#include "fpo.h"
#include "plugin_version.h"
#include "resource.h"
#include "vyx/misc/debug.h"

namespace
{

// What the host knows of the modifier before one exists: it lists the class by these names and ids
// and makes instances through Create.
class PO2FPOClassDesc : public ClassDesc2
{
public:
	int IsPublic() override { return TRUE; }
	void* Create(BOOL) override { return new PO2FPO; }
	const char* ClassName() override { return "Vyx Convert"; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return PO2FPO_CLASS_ID; }
	const char* Category() override { return "Vyx Tools"; }
	const char* InternalName() override { return "PatchObjectToVyxPatchObject"; }
	HINSTANCE HInstance() override { return converterModule(); }
};
// Must stand before ParamsDesc, which takes its address; the modifier's constructor asks it for
// the parameter block.
PO2FPOClassDesc PO2FPODesc;

// One parameter, "spin": stored with every modifier so that scenes load, read by nothing.
ParamBlockDesc2 ParamsDesc(0, "params", P_AUTO_CONSTRUCT | P_AUTO_UI, 0, &PO2FPODesc,
                           {ParamSpec{0, "spin", TYPE_FLOAT, 1, 0.1f, 0.f, 1000.f, P_ANIMATABLE, -1,
                                      ParamUI{TYPE_SPINNER, {IDC_SPIN_EDIT, IDC_SPIN}, {}, EDITTYPE_FLOAT, 0.01f}}});
// The variable exists only to run SetRollup during static initialisation, after ParamsDesc, since
// objects of one source file are initialised in the order they are written.
const bool ParamsRollup = (ParamsDesc.SetRollup(IDD_PANEL, "Parameters"), true);

Interface* RollupInterface = nullptr;

INT_PTR rollupProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
	switch (msg)
	{
		case WM_INITDIALOG:
			SetDlgItemTextA(dialog, IDC_VERSION, converterVersionLine().c_str());
			return TRUE;
		case WM_COMMAND:
			return TRUE;
		default:
			return FALSE;
	}
}

} // namespace

ClassDesc2* GetPO2FPODesc()
{
	return &PO2FPODesc;
}

ParamBlockDesc2& po2fpoParamBlockDesc()
{
	(void)ParamsRollup;
	return ParamsDesc;
}

std::string converterVersionLine()
{
	return pluginVersionLine(converterModule());
}

// The modifier

PO2FPO::PO2FPO()
{
	// Makes the block described by ParamsDesc and attaches it as reference 0, which sets pblock.
	// Clone counts on a new modifier already having one.
	PO2FPODesc.MakeAutoParamBlocks(this);
}

void PO2FPO::GetClassName(MSTR& s)
{
	const char* name = GetString(IDS_CLASS_NAME);
	s = name ? name : "";
}

const char* PO2FPO::GetObjectName()
{
	return GetString(IDS_CLASS_NAME);
}

MSTR PO2FPO::SubAnimName(int)
{
	const char* name = GetString(IDS_PARAMS);
	return name ? name : "";
}

// There is only one reference, so any index means the parameter block.
void PO2FPO::SetReference(int i, RefTargetHandle target)
{
	Modifier::SetReference(0, target);
	pblock = static_cast<IParamBlock2*>(target);
	(void)i;
}

// The block is cloned through remap, so that references shared within one copy operation stay
// shared. Without a block to copy, the new modifier keeps the one its constructor made.
RefTargetHandle PO2FPO::Clone(RemapDir& remap)
{
	auto* mod = new PO2FPO;
	IParamBlock2* old = mod->pblock;
	auto* copy = pblock ? static_cast<IParamBlock2*>(remap.CloneRef(pblock)) : nullptr;
	if (copy)
	{
		mod->ReplaceReference(0, copy);
		// The new modifier owns the copy; its own first block goes.
		mod->ReplaceParamBlock(old, copy);
	}
	return mod;
}

void PO2FPO::BeginEditParams(Interface* ip, ULONG, Animatable*)
{
	RollupInterface = ip;
	Panel = ip->AddRollupPage(converterModule(), MAKEINTRESOURCE(IDD_PANEL), rollupProc, "PO2FPO", LPARAM(this), 0,
	                          ROLLUP_CAT_STANDARD);
}

void PO2FPO::EndEditParams(Interface* ip, ULONG, Animatable*)
{
	if (Panel)
		ip->DeleteRollupPage(Panel);
	Panel = nullptr;
	RollupInterface = nullptr;
}

void PO2FPO::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*)
{
	// An object that is already a landscape patch object passes through untouched, so a second
	// modifier in the stack does not replace its tile data.
	if (!os || !os->obj || os->obj->IsSubClassOf(FENWAPATCHOBJ_CLASS_ID))
		return;
	vxassert(os->obj->IsSubClassOf(patchObjectClassID));
	// The host converts the input to a patch object first; anything else is left alone.
	if (!os->obj->IsSubClassOf(patchObjectClassID))
		return;
	auto* fpo = new FPO(*static_cast<PatchObject*>(os->obj));
	// The host deletes the input it replaces.
	os->obj = fpo;
	// Binds against the new object's own mesh, not the input's, which goes away.
	fpo->PatchData->UpdateBinding(fpo->patch, t);
}
