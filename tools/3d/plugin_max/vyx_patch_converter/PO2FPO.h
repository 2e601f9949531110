// The conversion modifier: the host patch object flowing up a stack becomes the landscape tools'
// patch object, with fresh tile data, at every evaluation.
#ifndef VX_PO2FPO_H
#define VX_PO2FPO_H

#include "host/sdk.h"

constexpr Class_ID PO2FPO_CLASS_ID(0x43bb65e6, 0x68935530);
// The channels the modifier reads and writes: topology, geometry, mapping, selection, sub-selection
// type and display.
constexpr ChannelMask PO2FPO_CHANNELS = 0x77;

class PO2FPO : public Modifier
{
public:
	PO2FPO();
	~PO2FPO() override = default;

	// Reference 0; its layout is what scenes store.
	IParamBlock2* pblock = nullptr;
	HWND Panel = nullptr;

	void GetClassName(MSTR& s) override;
	Class_ID ClassID() override { return PO2FPO_CLASS_ID; }
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	void DeleteThis() override { delete this; }
	void BeginEditParams(Interface* ip, ULONG flags, Animatable* prev) override;
	void EndEditParams(Interface* ip, ULONG flags, Animatable* next) override;

	int NumSubs() override { return 0; }
	Animatable* SubAnim(int) override { return pblock; }
	MSTR SubAnimName(int) override;
	int NumParamBlocks() override { return 1; }
	IParamBlock2* GetParamBlock(int) override { return pblock; }
	IParamBlock2* GetParamBlockByID(short id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
	int NumRefs() override { return 1; }
	RefTargetHandle GetReference(int) override { return pblock; }
	void SetReference(int i, RefTargetHandle target) override;

	// The block is saved by the host as reference 0; the modifier has nothing of its own.
	IOResult Save(ISave*) override { return IO_OK; }
	IOResult Load(ILoad*) override { return IO_OK; }
	RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override
	{
		return REF_SUCCEED;
	}
	RefTargetHandle Clone(RemapDir& remap) override;

	CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
	const char* GetObjectName() override;
	BOOL HasUVW() { return TRUE; }
	void SetGenUVW(BOOL) {}
	BOOL ChangesSelType() { return TRUE; }

	// Never valid: the host evaluates the stack again every time.
	Interval LocalValidity(TimeValue) override { return NEVER; }
	ChannelMask ChannelsUsed() override { return PO2FPO_CHANNELS; }
	ChannelMask ChannelsChanged() override { return PO2FPO_CHANNELS; }
	Class_ID InputType() override { return patchObjectClassID; }
	void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
};

ClassDesc2* GetPO2FPODesc();
// The parameter block description "params" of the modifier.
ParamBlockDesc2& po2fpoParamBlockDesc();

// The library's module handle (null before the host attached it) and its strings: one buffer
// that every call overwrites, null when the string or the module is missing.
HINSTANCE converterModule();
const char* GetString(int id);
// The rollup's version line, or why it cannot be read.
std::string converterVersionLine();

#endif
