/*
 * Implements a patch object that carries extra user data, an FPatchMesh, beside the host's patch
 * mesh. PatchData is the working pointer and _Owned holds the shared ownership, so many methods
 * first call adopt to bring the two together. Shallow copies share the data through the topology
 * channel, and NewAndCopyChannels separates them again. Conversion, rendering and display build
 * from the two parts together, while saving and loading must keep the same order of blocks.
 */
#include "fpo.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace
{

// One callback serves all objects; it is created on first use.
FPOCreateCallBack& createCallBack()
{
	static FPOCreateCallBack callBack;
	return callBack;
}

// The attach-material settings of every patch object.
int AttachMat = 0;
BOOL CondenseMat = FALSE;

// The other channels by number, through ChannelBits.
bool isOwnChannel(int nchan)
{
	return nchan == TOPO_CHAN_NUM || nchan == GEOM_CHAN_NUM || nchan == TEXMAP_CHAN_NUM || nchan == SELECT_CHAN_NUM;
}

} // namespace

FPO::FPO() = default;

// Builds the user data from this object's own patch, which the base constructor has already
// filled, and marks everything valid for all time.
FPO::FPO(PatchObject& from) : PatchObject(from)
{
	SetPatchData(new FPatchMesh(&patch));
	TopologyValidity = GeometryValidity = SelectionValidity = MappingValidity = FOREVER;
	ChannelBits = 0xffffffff;
}

FPO::~FPO()
{
	// The user data goes with its last object.
	PatchData = nullptr;
	_Owned.reset();
}

// Takes ownership of data, which must not already belong to another object. Passing the pointer
// already owned changes nothing, and null releases this object's share.
void FPO::SetPatchData(FPatchMesh* data)
{
	PatchData = data;
	if (_Owned.get() != data)
		_Owned.reset(data);
}

// PatchData can be assigned without going through SetPatchData. This makes the owner follow it and
// drops the share in the former data.
void FPO::adopt()
{
	if (_Owned.get() != PatchData)
		_Owned.reset(PatchData);
}

int FPO::IsSubClassOf(Class_ID id)
{
	return id == ClassID() ? TRUE : PatchObject::IsSubClassOf(id);
}

int FPO::CanConvertToType(Class_ID id)
{
	if (id == FENWAPATCHOBJ_CLASS_ID || id == patchObjectClassID || id == defObjectClassID || id == triObjectClassID)
		return TRUE;
	return PatchObject::CanConvertToType(id);
}

// Intersects only the intervals that contain t, so the result contains t as well. With geometry
// valid for 0 to 10 and topology NEVER, time 5 gives 0 to 10.
Interval FPO::conversionValidity(TimeValue t)
{
	Interval v = FOREVER;
	for (const Interval& i : {GeometryValidity, TopologyValidity, MappingValidity, SelectionValidity})
		if (i.InInterval(t))
			v &= i;
	return v;
}

// Returns this object itself for the patch classes and a new one for a triangle object, so a
// caller must compare the pointers before deleting the result.
Object* FPO::ConvertToType(TimeValue t, Class_ID id)
{
	if (id == FENWAPATCHOBJ_CLASS_ID || id == patchObjectClassID || id == defObjectClassID)
		return this;
	if (id != triObjectClassID)
		return PatchObject::ConvertToType(t, id);
	adopt();
	TriObject* tri = CreateNewTriObject();
	if (PatchData)
	{
		PatchData->InvalidateChannels(0x57);
		PatchData->BuildMesh(t, patch, &tri->GetMesh());
		// The build went into another mesh: the display mesh is still to be made.
		PatchData->InvalidateChannels(0x57);
	}
	const Interval v = conversionValidity(t);
	tri->SetChannelValidity(TOPO_CHAN_NUM, v);
	tri->SetChannelValidity(GEOM_CHAN_NUM, v);
	return tri;
}

Mesh* FPO::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete)
{
	adopt();
	// The mesh is new on each call and belongs to the caller. Without user data it is returned
	// empty, not null.
	needDelete = TRUE;
	Mesh* mesh = new Mesh;
	if (PatchData)
	{
		PatchData->InvalidateChannels(0x57);
		PatchData->BuildMesh(t, patch, mesh);
		PatchData->InvalidateChannels(0x57);
	}
	return mesh;
}

void FPO::GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist)
{
	// Calls Object directly, so whatever PatchObject would list is passed over. Ids and names are
	// matched by position, so both lists must grow together.
	Object::GetCollapseTypes(clist, nlist);
	Class_ID id = FENWAPATCHOBJ_CLASS_ID;
	clist.Append(1, &id);
	TSTR* name = new TSTR("Fenwa Patch Mesh");
	nlist.Append(1, &name);
}

// Four channels have a real interval. The others have one bit each and can answer only FOREVER or
// NEVER; a number out of range gives NEVER.
Interval FPO::ChannelValidity(TimeValue, int nchan)
{
	switch (nchan)
	{
		case TOPO_CHAN_NUM:
			return TopologyValidity;
		case GEOM_CHAN_NUM:
			return GeometryValidity;
		case TEXMAP_CHAN_NUM:
			return MappingValidity;
		case SELECT_CHAN_NUM:
			return SelectionValidity;
		default:
			if (nchan < 0 || nchan >= NUM_OBJ_CHANNELS)
				return NEVER;
			return (ChannelBits & chMask[nchan]) ? FOREVER : NEVER;
	}
}

void FPO::SetChannelValidity(int nchan, Interval v)
{
	switch (nchan)
	{
		case TOPO_CHAN_NUM:
			TopologyValidity = v;
			break;
		case GEOM_CHAN_NUM:
			GeometryValidity = v;
			break;
		case TEXMAP_CHAN_NUM:
			MappingValidity = v;
			break;
		case SELECT_CHAN_NUM:
			SelectionValidity = v;
			break;
		default:
			if (nchan < 0 || nchan >= NUM_OBJ_CHANNELS)
				return;
			// A bit cannot hold an interval: anything but NEVER sets it and reads back as FOREVER.
			if (v == NEVER)
				ChannelBits &= ~chMask[nchan];
			else
				ChannelBits |= chMask[nchan];
	}
}

void FPO::InvalidateChannels(ChannelMask channels)
{
	adopt();
	if (PatchData)
		PatchData->InvalidateChannels(channels);
	for (int n = 0; n < NUM_OBJ_CHANNELS; ++n)
	{
		if (!(channels & chMask[n]))
			continue;
		if (isOwnChannel(n))
			SetChannelValidity(n, NEVER);
		else
			ChannelBits &= ~chMask[n];
	}
}

// Unlike conversionValidity, this lets a single NEVER among the four intervals make the whole
// object invalid.
Interval FPO::ObjectValidity(TimeValue)
{
	if (!(ChannelBits & chMask[SUBSEL_TYPE_CHAN_NUM]) || !(ChannelBits & chMask[DISP_ATTRIB_CHAN_NUM]))
		return NEVER;
	Interval v = FOREVER;
	v &= GeometryValidity;
	v &= TopologyValidity;
	v &= MappingValidity;
	v &= SelectionValidity;
	return v;
}

void FPO::copyValidity(FPO* from, ChannelMask channels)
{
	if (channels & GEOM_CHANNEL)
		GeometryValidity = from->GeometryValidity;
	if (channels & TOPO_CHANNEL)
		TopologyValidity = from->TopologyValidity;
	if (channels & TEXMAP_CHANNEL)
		MappingValidity = from->MappingValidity;
	if (channels & SELECT_CHANNEL)
		SelectionValidity = from->SelectionValidity;
	// Takes the bits in the mask from the source and keeps the rest. With own bits 1100, mask 0110
	// and source 1010, the result is 1010.
	ChannelBits = (ChannelBits & ~channels) | (from->ChannelBits & channels);
}

RefTargetHandle FPO::Clone(RemapDir&)
{
	adopt();
	FPO* clone = new FPO;
	if (PatchData)
	{
		FPatchMesh* data = new FPatchMesh;
		*data = *PatchData;
		// Changes the copy only; the original keeps its selection level.
		data->SelLevel = 0;
		data->InvalidateChannels(0x800027FF);
		clone->SetPatchData(data);
	}
	clone->patch.DeepCopy(&patch, 0x800027FF);
	clone->patch.SetShowInterior(patch.GetShowInterior());
	return clone;
}

// The display and tessellation settings go with every copy of the object.
void FPO::copySettings(FPO& to)
{
	to.SetMeshSteps(GetMeshSteps());
	to.SetMeshStepsRender(GetMeshStepsRender());
	to.SetViewTess(GetViewTess());
	to.SetProdTess(GetProdTess());
	to.SetDispTess(GetDispTess());
	to.SetViewTessNormals(GetViewTessNormals());
	to.SetProdTessNormals(GetProdTessNormals());
	to.SetViewTessWeld(GetViewTessWeld());
	to.SetProdTessWeld(GetProdTessWeld());
	to.showMesh = showMesh;
}

Object* FPO::MakeShallowCopy(ChannelMask channels)
{
	adopt();
	FPO* copy = new FPO;
	if (channels & TOPO_CHANNEL)
	{
		// Both objects now use the same user data, so a change through one shows in the other
		// until NewAndCopyChannels is called.
		copy->PatchData = PatchData;
		copy->_Owned = _Owned;
	}
	copy->patch.ShallowCopy(&patch, channels);
	copy->copyValidity(this, channels);
	copySettings(*copy);
	return copy;
}

void FPO::ShallowCopy(Object* fromObject, ChannelMask channels)
{
	FPO* from = dynamic_cast<FPO*>(fromObject);
	if (!from || from == this)
		return;
	adopt();
	// Both sides are brought in line first, so that the pointer and the owner copied below refer
	// to the same data.
	from->adopt();
	if (channels & TOPO_CHANNEL)
	{
		PatchData = from->PatchData;
		_Owned = from->_Owned;
	}
	patch.ShallowCopy(&from->patch, channels);
	copyValidity(from, channels);
}

void FPO::NewAndCopyChannels(ChannelMask channels)
{
	adopt();
	if ((channels & TOPO_CHANNEL) && PatchData)
	{
		// The copy is finished before SetPatchData gives up the shared data, which might be the
		// last hold on it.
		FPatchMesh* own = new FPatchMesh;
		*own = *PatchData;
		SetPatchData(own);
	}
	PatchObject::NewAndCopyChannels(channels);
}

void FPO::FreeChannels(ChannelMask channels)
{
	adopt();
	// Locked topology keeps its user data.
	if ((channels & TOPO_CHANNEL) && !(GetChannelLocks() & TOPO_CHANNEL))
		SetPatchData(nullptr);
	PatchObject::FreeChannels(channels);
}

void FPO::PointsWereChanged()
{
	PatchObject::PointsWereChanged();
	// Moved points make the stored binding positions stale.
	if (PatchData)
		PatchData->ValidBindingPos = NEVER;
}

int FPO::Display(TimeValue t, INode* node, ViewExp* vpt, int flags)
{
	adopt();
	if (PatchData && PatchData->TileMode)
	{
		// Keeps an exception from the drawing code from passing into the host; the failure is
		// logged and 0 returned.
		try
		{
			return PatchData->Display(t, node, vpt, flags, patch);
		}
		catch (...)
		{
			vxwarning("FPO::Display failed");
			return 0;
		}
	}
	const int result = PatchObject::Display(t, node, vpt, flags);
	if (node && node->Selected() && PatchData)
	{
		GraphicsWindow* gw = vpt->getGW();
		gw->setColor(LINE_COLOR, 0, 0, 0);
		// The patch and the user data keep separate vertex counts, so the loop stops at the
		// smaller one.
		for (int i = 0; i < std::min(patch.numVerts, PatchData->getUIVertexSize()); ++i)
			if (PatchData->getUIVertex(i).Binding.bBound)
				gw->marker(&patch.verts[size_t(i)].p, 13);
	}
	return result;
}

CreateMouseCallBack* FPO::GetCreateMouseCallBack()
{
	// The shared callback serves whichever object asked last.
	createCallBack().Object = this;
	return &createCallBack();
}

int FPOCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat)
{
	if (msg == MOUSE_POINT || msg == MOUSE_MOVE)
	{
		// Until the first point is set, clicks and moves both place the object at the snapped
		// position; later ones leave the matrix alone.
		if (point == 0 && vpt)
		{
			FirstPoint = m;
			FirstPosition = vpt->SnapPoint(m, m, nullptr, 1);
			mat.SetTrans(FirstPosition);
		}
		return CREATE_CONTINUE;
	}
	if (msg == MOUSE_ABORT)
		return CREATE_ABORT;
	return CREATE_CONTINUE;
}

int FPO::GetAttachMat()
{
	return AttachMat;
}
BOOL FPO::GetCondenseMat()
{
	return CondenseMat;
}
void FPO::SetAttachMat(int value)
{
	AttachMat = value;
}
void FPO::SetCondenseMat(BOOL sw)
{
	CondenseMat = sw;
}

// Writes the user data chunk, the patch, then the display mesh, the order in which Load reads
// them. After an error the remaining steps still run, so the chunk is closed, and the first error
// is returned.
IOResult FPO::Save(ISave* isave)
{
	adopt();
	IOResult result = IO_OK;
	auto keep = [&](IOResult r)
	{
		if (result == IO_OK && r != IO_OK)
			result = r;
	};
	isave->BeginChunk(FPO_USER_DATA_CHUNK);
	// Low byte first, as Load puts it together; the cast limits the version to 255.
	const uint8_t version[4] = {uint8_t(FPO_USER_DATA_VERSION), 0, 0, 0};
	ULONG written = 0;
	keep(isave->Write(version, 4, &written));
	if (PatchData)
		keep(PatchData->Save(isave));
	isave->EndChunk();
	keep(patch.Save(isave));
	// Written in place of a missing display mesh, so that Load finds a mesh there in either case.
	Mesh empty;
	keep((PatchData ? PatchData->DisplayMesh : empty).Save(isave));
	return result;
}

IOResult FPO::Load(ILoad* iload)
{
	adopt();
	// Both branches below use PatchData without testing it, so it must exist from here on.
	if (!PatchData)
	{
		// Pooled arrays come back as they were left: this one starts empty.
		SetPatchData(new FPatchMesh);
		PatchData->SetUIPatchSize(0);
		PatchData->SetUIVertexSize(0);
		PatchData->MapHit->clear();
	}
	IOResult result = IO_OK;
	auto keep = [&](IOResult r)
	{
		if (result == IO_OK && r != IO_OK)
			result = r;
	};
	const IOResult open = iload->OpenChunk();
	if (open == IO_OK)
	{
		if (iload->CurChunkID() == FPO_USER_DATA_CHUNK)
		{
			uint8_t bytes[4] = {};
			ULONG read = 0;
			if (iload->Read(bytes, 4, &read) != IO_OK || read != 4)
				keep(IO_ERROR);
			else
			{
				const uint32_t version =
				    uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
				if (version == FPO_USER_DATA_VERSION)
					keep(PatchData->Load(iload));
				else
					vxwarning("Patch object user data of version %u skipped", version);
			}
		}
		// Closing also moves past whatever was not read, which is how user data of another version
		// is skipped.
		iload->CloseChunk();
	}
	else if (open == IO_ERROR)
		keep(IO_ERROR);

	// Scenes of an earlier layout wrap each mesh in a chunk of its own.
	if (iload->PeekNextChunkID() == FPO_OLD_PATCH_MESH_CHUNK)
	{
		// Looks at the id before opening, so an unexpected chunk gives an error and stays
		// unopened.
		const auto wrapped = [&](USHORT id, auto&& load)
		{
			if (iload->PeekNextChunkID() != id)
				return keep(IO_ERROR);
			keep(iload->OpenChunk());
			keep(load());
			iload->CloseChunk();
		};
		wrapped(FPO_OLD_PATCH_MESH_CHUNK, [&] { return patch.Load(iload); });
		wrapped(FPO_OLD_DISPLAY_MESH_CHUNK, [&] { return PatchData->DisplayMesh.Load(iload); });
		return result;
	}
	keep(patch.Load(iload));
	keep(PatchData->DisplayMesh.Load(iload));
	return result;
}

bool FPO::isPatchObjectNode(INode& node, TimeValue time)
{
	// Tests the result of the node's modifier stack, which may be null.
	Object* obj = node.EvalWorldState(time, TRUE).obj;
	return obj && obj->CanConvertToType(FENWAPATCHOBJ_CLASS_ID) != 0;
}

ClassDesc* GetFPODesc()
{
	static FPOClassDesc desc;
	return &desc;
}

int getScriptAppData(Animatable* node, int id, int def)
{
	if (!node)
		return def;
	AppDataChunk* chunk = node->GetAppDataChunk(Class_ID(0x04d64858, 0x16d1751d), 0x1020, (unsigned long)id);
	if (!chunk || !chunk->data || chunk->length == 0)
		return def;
	const char* text = static_cast<const char*>(chunk->data);
	// The stored text need not end in a zero, so its length is capped by the chunk. The copy gives
	// strtol the terminator it needs.
	const std::string s(text, strnlen(text, chunk->length));
	char* end = nullptr;
	const long v = std::strtol(s.c_str(), &end, 10);
	// Only text without a leading number falls back to def: "12abc" gives 12, "abc" gives def.
	if (end == s.c_str() || v < -2147483647L - 1 || v > 2147483647L)
		return def;
	return int(v);
}
