/*
 * Gives objects their channel validity, copies and conversions, meshes patches, and evaluates
 * modifier stacks. IDerivedObject::Eval copies the base, locks the copy's channels, and runs the
 * modifiers from the last index to the first, converting the input where one needs another type.
 * The result is cached with its node, time and validity until InvalidateResult retires it.
 * ConvertToType may return the object itself or a new one, so callers compare pointers before
 * deleting.
 */
#include <algorithm>
#include <climits>
#include <memory>
#include <typeinfo>

#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/script.h"
#include "host/viewport.h"

// Object channels

Interval Object::ChannelValidity(TimeValue, int nchan)
{
	// An index out of range counts as not valid at any time, so asking for an unknown channel
	// cannot widen a result's validity.
	return nchan >= 0 && nchan < NUM_OBJ_CHANNELS ? _Valid[nchan] : NEVER;
}

void Object::SetChannelValidity(int nchan, Interval v)
{
	if (nchan >= 0 && nchan < NUM_OBJ_CHANNELS)
		_Valid[nchan] = v;
}

void Object::UpdateValidity(int nchan, Interval v)
{
	// Narrows the interval, where SetChannelValidity replaces it: a channel that depends on two
	// sources ends up valid only where both are.
	if (nchan >= 0 && nchan < NUM_OBJ_CHANNELS)
		_Valid[nchan] &= v;
}

void Object::InvalidateChannels(ChannelMask channels)
{
	for (int i = 0; i < NUM_OBJ_CHANNELS; ++i)
		if (channels & chMask[i])
			_Valid[i] = NEVER;
}

Interval Object::ObjectValidity(TimeValue t)
{
	// The intersection of the channels: a single one at NEVER makes the whole object invalid at
	// every time.
	Interval v = FOREVER;
	for (int i = 0; i < NUM_OBJ_CHANNELS; ++i)
		v &= ChannelValidity(t, i);
	return v;
}

void Object::ReadyChannelsForMod(ChannelMask channels)
{
	// A locked channel may be shared with the object it was copied from, so it gets its own copy
	// before a modifier writes to it. Channels without a lock are changed in place.
	if (ChannelMask locked = channels & _Locks)
		NewAndCopyChannels(locked);
	UnlockChannels(channels);
}

Object* Object::MakeShallowCopy(ChannelMask channels)
{
	RemapDir remap;
	// The fallback for classes without a cheaper copy: a whole clone, with the validity of the
	// requested channels then taken over. Null when Clone gives no Object.
	auto* o = dynamic_cast<Object*>(Clone(remap));
	if (o)
		o->ShallowCopy(this, channels);
	return o;
}

void Object::ShallowCopy(Object* from, ChannelMask channels)
{
	if (!from)
		return;
	for (int i = 0; i < NUM_OBJ_CHANNELS; ++i)
		if (channels & chMask[i])
			_Valid[i] = from->_Valid[i];
}

void Object::GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist)
{
	if (!CanConvertToType(triObjectClassID))
		return;
	Class_ID tri = EDITTRIOBJ_CLASS_ID;
	clist.Append(1, &tri);
	TSTR* name = new TSTR("Editable Mesh");
	nlist.Append(1, &name);
}

// Converts to triangles and hands out a copy of the mesh, which the caller must delete when
// needDelete comes back true. The converted object is only a carrier and goes here, unless the
// conversion returned this object.
Mesh* Object::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete)
{
	needDelete = FALSE;
	if (!CanConvertToType(triObjectClassID))
		return nullptr;
	Object* o = ConvertToType(t, triObjectClassID);
	auto* tri = dynamic_cast<TriObject*>(o);
	Mesh* m = tri ? new Mesh(tri->mesh) : nullptr;
	needDelete = m != nullptr;
	if (o && o != this)
		o->DeleteThis();
	return m;
}

// The base class knows no conversion but to its own class, and then returns itself, not a copy.
Object* Object::ConvertToType(TimeValue, Class_ID cid)
{
	return cid == ClassID() ? this : nullptr;
}

// Triangle objects

Object* TriObject::ConvertToType(TimeValue, Class_ID cid)
{
	return CanConvertToType(cid) ? this : nullptr;
}

RefTargetHandle TriObject::Clone(RemapDir&)
{
	TriObject* t = new TriObject;
	t->mesh = mesh;
	// The qualified call copies just the validity intervals; the override would copy the mesh a
	// second time.
	t->Object::ShallowCopy(this, ALL_CHANNELS);
	return t;
}

Object* TriObject::MakeShallowCopy(ChannelMask channels)
{
	auto* t = new TriObject;
	t->ShallowCopy(this, channels);
	return t;
}

void TriObject::ShallowCopy(Object* from, ChannelMask channels)
{
	Object::ShallowCopy(from, channels);
	// Topology and geometry share the one mesh, so either channel copies it whole. Other channels
	// bring over nothing but their validity.
	if (auto* t = dynamic_cast<TriObject*>(from); t && t != this && (channels & (TOPO_CHANNEL | GEOM_CHANNEL)))
		mesh = t->mesh;
}

Mesh* TriObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete)
{
	// The caller gets the object's own mesh, so it must not delete it and sees later changes to
	// it.
	needDelete = FALSE;
	return &mesh;
}

RefTargetHandle EditTriObject::Clone(RemapDir&)
{
	auto* t = new EditTriObject;
	t->mesh = mesh;
	t->Object::ShallowCopy(this, ALL_CHANNELS);
	return t;
}

Object* EditTriObject::MakeShallowCopy(ChannelMask channels)
{
	auto* t = new EditTriObject;
	t->ShallowCopy(this, channels);
	return t;
}

TriObject* CreateNewTriObject()
{
	return new TriObject;
}

Object* GenericGeomObject::ConvertToType(TimeValue, Class_ID cid)
{
	if (cid == _Cid)
		return this;
	if (cid != triObjectClassID || !_HasMesh)
		return nullptr;
	TriObject* t = new TriObject; // a temporary the caller deletes
	t->mesh = mesh;
	return t;
}

RefTargetHandle GenericGeomObject::Clone(RemapDir&)
{
	// The mesh is passed on only when there is one, matching ConvertToType, which refuses
	// triangles without it.
	auto* g = new GenericGeomObject(_Cid, _Sid);
	if (_HasMesh)
		g->SetMesh(mesh);
	return g;
}

// Patch objects

PatchObject::PatchObject()
{
	for (auto& n : _Named)
		n = std::make_unique<GenericNamedSelSetList>();
}

PatchObject::~PatchObject() = default;

// The comma expression runs RoomForPatchCopy before the patch mesh is copied. The base classes
// start out fresh, so validity comes over through Object::ShallowCopy and each setting is listed
// by hand; a new setting has to be added here and, if it counts for equality, in SettingsEqual.
// The selection sets are copied, not shared.
PatchObject::PatchObject(const PatchObject& from)
    : GeomObject(), IPatchOps(), IPatchSelect(), IPatchSelectData(), ISubMtlAPI(), AttachMatDlgUser(),
      patch((RoomForPatchCopy(from.patch), from.patch)), showMesh(from.showMesh), _Steps(from._Steps),
      _RenderSteps(from._RenderSteps), _ViewTess(from._ViewTess), _ProdTess(from._ProdTess), _DispTess(from._DispTess),
      _ViewNormals(from._ViewNormals), _ProdNormals(from._ProdNormals), _ViewWeld(from._ViewWeld),
      _ProdWeld(from._ProdWeld)
{
	Object::ShallowCopy(const_cast<PatchObject*>(&from), ALL_CHANNELS);
	for (int i = 0; i < 3; ++i)
		_Named[i] = std::make_unique<GenericNamedSelSetList>(*from._Named[i]);
	_AttachMat = from._AttachMat, _Condense = from._Condense;
}

void* PatchObject::GetInterface(ULONG id)
{
	// The casts matter: with several bases each interface lies at its own offset, and the caller
	// gets a bare void* it cannot adjust.
	switch (id)
	{
		case I_SUBMTLAPI:
			return static_cast<ISubMtlAPI*>(this);
		case I_PATCHSELECT:
			return static_cast<IPatchSelect*>(this);
		case I_PATCHSELECTDATA:
			return static_cast<IPatchSelectData*>(this);
		case I_PATCHOPS:
			return static_cast<IPatchOps*>(this);
		default:
			return GeomObject::GetInterface(id);
	}
}

DWORD_t PatchObject::GetSelLevel()
{
	// Levels 1, 2 and 3 are vertex, edge and patch, and 0 is the object. SetSelLevel is the
	// inverse, with its table in the same order and larger levels taken as the object.
	switch (patch.selLevel)
	{
		case PATCH_VERTEX:
			return 1;
		case PATCH_EDGE:
			return 2;
		case PATCH_PATCH:
			return 3;
		default:
			return 0;
	}
}

void PatchObject::SetSelLevel(DWORD_t level)
{
	static const DWORD_t codes[4] = {PATCH_OBJECT, PATCH_VERTEX, PATCH_EDGE, PATCH_PATCH};
	patch.selLevel = level < 4 ? codes[level] : PATCH_OBJECT;
}

void PatchObject::SetVertSel(BitArray& set, IPatchSelect*, TimeValue)
{
	patch.vertSel = set;
	// The caller's set may have another size, so it is fitted to the vertex count; the code below
	// indexes and counts on the patch's own numbers. Edges and patches are treated alike.
	patch.vertSel.SetSize(patch.numVerts, TRUE);
}

void PatchObject::SetEdgeSel(BitArray& set, IPatchSelect*, TimeValue)
{
	patch.edgeSel = set;
	patch.edgeSel.SetSize(patch.numEdges, TRUE);
}

void PatchObject::SetPatchSel(BitArray& set, IPatchSelect*, TimeValue)
{
	patch.patchSel = set;
	patch.patchSel.SetSize(patch.numPatches, TRUE);
}

// The id shared by the selected patches: -1 when none is selected or when two of them differ.
int PatchObject::GetSelFaceAnyMtlID(ModContext*)
{
	int id = -1;
	for (int p = 0; p < patch.numPatches; ++p)
		if (patch.patchSel[p])
		{
			const int m = patch.getPatchMtlIndex(p);
			if (id >= 0 && m != id)
				return -1;
			id = m;
		}
	return id;
}

int PatchObject::GetSelFaceUniqueMtlID(ModContext* mc)
{
	const int id = GetSelFaceAnyMtlID(mc);
	if (id < 0)
		return -1;
	// The id is unique when no unselected patch has it as well: with ids 1, 1, 2 and the first
	// patch alone selected the result is -1, with both of the first two selected it is 1.
	for (int p = 0; p < patch.numPatches; ++p)
		if (!patch.patchSel[p] && patch.getPatchMtlIndex(p) == id)
			return -1;
	return id;
}

int PatchObject::GetMaxMtlID(ModContext*)
{
	int top = 0;
	for (int p = 0; p < patch.numPatches; ++p)
		top = std::max(top, patch.getPatchMtlIndex(p));
	return top;
}

// A selection that already has an id to itself keeps it. Otherwise the search prefers the number
// just below the lowest in use, then the first gap, then the one after the highest: ids 3 and 5
// give 2, ids 0, 1 and 3 give 2, ids 0 and 1 give 2. Without patches it is 0.
MtlID PatchObject::GetNextAvailMtlID(ModContext* mc)
{
	const int unique = GetSelFaceUniqueMtlID(mc);
	if (unique >= 0)
		return MtlID(unique);
	if (patch.numPatches == 0)
		return 0;
	int low = 0xffff, high = 0;
	std::vector<bool> used(0x10000);
	for (int p = 0; p < patch.numPatches; ++p)
	{
		const int m = patch.getPatchMtlIndex(p);
		low = std::min(low, m), high = std::max(high, m);
		used[size_t(m)] = true;
	}
	if (low > 0)
		return MtlID(low - 1);
	for (int m = low; m <= high; ++m)
		if (!used[size_t(m)])
			return MtlID(m);
	return MtlID(high != 0xffff ? high + 1 : 0xffff);
}

BOOL PatchObject::HasFaceSelection(ModContext*)
{
	return patch.selLevel == PATCH_PATCH && patch.patchSel.NumberSet() > 0;
}

void PatchObject::SetSelFaceMtlID(ModContext*, MtlID id, BOOL)
{
	bool changed = false;
	for (int p = 0; p < patch.numPatches; ++p)
		if (patch.patchSel[p] && patch.getPatchMtlIndex(p) != int(id))
			patch.setPatchMtlIndex(p, id), changed = true;
	// One message for the whole selection, and none when the patches had the id already, so
	// dependents do not evaluate again for nothing.
	if (changed)
		NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
}

bool PatchObject::SettingsEqual(const PatchObject& o) const
{
	return showMesh == o.showMesh && _Steps == o._Steps && _RenderSteps == o._RenderSteps && _ViewTess == o._ViewTess &&
	       _ProdTess == o._ProdTess && _DispTess == o._DispTess && _ViewNormals == o._ViewNormals &&
	       _ProdNormals == o._ProdNormals && _ViewWeld == o._ViewWeld && _ProdWeld == o._ProdWeld;
}

int PatchObject::CanConvertToType(Class_ID cid)
{
	// Must name the same classes as ConvertToType below, since callers ask here first.
	return cid == ClassID() || cid == patchObjectClassID || cid == defObjectClassID || cid == triObjectClassID;
}

void PatchObject::BuildMesh(Mesh& out, int steps)
{
	// Steps are the points between the corners: 3 steps make 4 cells a side, and 0 or less makes
	// 1.
	const int n = std::max(steps, 0) + 1; // cells a side
	uint64_t quads = 0, tris = 0;
	for (int pi = 0; pi < patch.numPatches; ++pi)
		quads += patch.patches[size_t(pi)].type == PATCH_QUAD, tris += patch.patches[size_t(pi)].type == PATCH_TRI;
	// Worked out in 64 bits before anything is reserved. At 4 cells a side a quad patch has 25
	// vertices and 32 faces, a triangular one 15 vertices and 16 faces. These must agree with the
	// loops below.
	const uint64_t side = uint64_t(n), vertCount = quads * (side + 1) * (side + 1) + tris * (side + 1) * (side + 2) / 2,
	               faceCount = (2 * quads + tris) * side * side;
	// The mesh counts its vertices and faces in ints.
	const bool fits = vertCount <= uint64_t(INT_MAX) && faceCount <= uint64_t(INT_MAX);
	// Counts beyond an int are passed as UINT64_MAX, the largest request there is, so they cannot
	// wrap to a small one.
	roomForMemory(fits ? itemBytes(vertCount, sizeof(Point3)) + itemBytes(faceCount, sizeof(Face)) : UINT64_MAX,
	              "the mesh of " + std::to_string(quads + tris) + " patches at " + std::to_string(steps) + " steps");
	std::vector<Point3> verts;
	std::vector<Face> faces;
	verts.reserve(size_t(vertCount));
	faces.reserve(size_t(faceCount));
	for (int pi = 0; pi < patch.numPatches; ++pi)
	{
		const Patch& p = patch.patches[size_t(pi)];
		// Patches do not share vertices: each starts its own block, and face indices count from
		// base.
		const DWORD_t base = DWORD_t(verts.size());
		Face f;
		f.smGroup = p.smGroup;
		f.setMatID(p.getMatID());
		if (p.IsHidden())
			f.Hide();
		if (p.type == PATCH_QUAD)
		{
			for (int j = 0; j <= n; ++j)
				for (int i = 0; i <= n; ++i)
					verts.push_back(p.interp(&patch, float(i) / float(n), float(j) / float(n)));
			for (int j = 0; j < n; ++j)
				for (int i = 0; i < n; ++i)
				{
					// The cell's corners: b lies one along from a, c one row up, d beyond c. With
					// n = 2 there are 3 vertices a row, so cell (1,1) has a = 4, b = 5, c = 7 and
					// d = 8 past base.
					const DWORD_t a = base + DWORD_t(j * (n + 1) + i), b = a + 1, c = a + DWORD_t(n + 1), d = c + 1;
					f.setVerts(int(a), int(c), int(d));
					faces.push_back(f);
					f.setVerts(int(a), int(d), int(b));
					faces.push_back(f);
				}
		}
		else if (p.type == PATCH_TRI)
		{
			// Rows of falling length from corner 0 (u weighs corner 1, v corner 2).
			std::vector<DWORD_t> row0;
			for (int j = 0; j <= n; ++j)
				for (int i = 0; i + j <= n; ++i)
					verts.push_back(p.interp(&patch, float(i) / float(n), float(j) / float(n)));
			// Row j starts after j rows that shrink by one. With n = 2 the rows hold 3, 2 and 1
			// vertices and start at 0, 3 and 5.
			auto at = [&](int i, int j) { return base + DWORD_t(j * (n + 1) - (j * (j - 1)) / 2 + i); };
			for (int j = 0; j < n; ++j)
				for (int i = 0; i + j < n; ++i)
				{
					f.setVerts(int(at(i, j)), int(at(i + 1, j)), int(at(i, j + 1)));
					faces.push_back(f);
					// The second triangle of a cell exists only away from the slanted edge. For n
					// = 2 that makes 3 + 1 = 4 faces, the n * n counted above.
					if (i + j + 1 < n)
					{
						f.setVerts(int(at(i + 1, j)), int(at(i + 1, j + 1)), int(at(i, j + 1)));
						faces.push_back(f);
					}
				}
		}
	}
	out = Mesh();
	out.setNumVerts(int(verts.size()));
	// The counts are set first and the arrays moved in after, so the mesh's numbers and its
	// vectors have the same length.
	out.verts = std::move(verts);
	out.setNumFaces(int(faces.size()));
	out.faces = std::move(faces);
}

Object* PatchObject::ConvertToType(TimeValue, Class_ID cid)
{
	if (cid == ClassID() || cid == patchObjectClassID || cid == defObjectClassID)
		return this;
	if (cid != triObjectClassID)
		return nullptr;
	// Held by a unique_ptr because BuildMesh may throw for want of memory. The triangles take over
	// the patch's validity, as they hold for the same times.
	std::unique_ptr<TriObject> t(CreateNewTriObject());
	BuildMesh(t->mesh, _Steps);
	t->Object::ShallowCopy(this, ALL_CHANNELS);
	return t.release();
}

Object* PatchObject::MakeShallowCopy(ChannelMask channels)
{
	RemapDir remap;
	auto* o = dynamic_cast<PatchObject*>(Clone(remap)); // a derived class copies itself whole
	if (o && typeid(*o) == typeid(PatchObject))
		o->ShallowCopy(this, channels);
	return o;
}

namespace
{
DWORD_t patchParts(ChannelMask channels)
{
	// Only the channels a patch mesh keeps data for; the others are dealt with by Object's
	// validity alone.
	return channels &
	       (TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL | DISP_ATTRIB_CHANNEL);
}
} // namespace

void PatchObject::ShallowCopy(Object* from, ChannelMask channels)
{
	Object::ShallowCopy(from, channels);
	if (auto* p = dynamic_cast<PatchObject*>(from); p && p != this)
		patch.ShallowCopy(&p->patch, patchParts(channels));
}

// The topology channel takes the whole patch mesh with it, points and selections included.
void PatchObject::FreeChannels(ChannelMask channels)
{
	Object::FreeChannels(channels);
	if (channels & TOPO_CHANNEL)
		patch = PatchMesh();
}

Mesh* PatchObject::GetRenderMesh(TimeValue, INode*, View&, BOOL& needDelete)
{
	auto m = std::make_unique<Mesh>();
	// Built with the render steps, not the viewport ones ConvertToType uses, so the two meshes may
	// differ in density.
	BuildMesh(*m, _RenderSteps);
	needDelete = TRUE;
	return m.release();
}

void PatchObject::GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist)
{
	Object::GetCollapseTypes(clist, nlist);
	Class_ID p = patchObjectClassID;
	clist.Append(1, &p);
	TSTR* name = new TSTR("Editable Patch");
	nlist.Append(1, &name);
}

IOResult PatchObject::Save(ISave* s)
{
	// The leading 1 marks the layout, and Load accepts no other value there. Order and count must
	// stay the same in both.
	const int32_t settings[8] = {1, _Steps, _RenderSteps, showMesh, _ViewNormals, _ProdNormals, _ViewWeld, _ProdWeld};
	ULONG w;
	s->BeginChunk(0x3000);
	IOResult r = s->Write(settings, sizeof(settings), &w);
	s->EndChunk();
	const TessApprox* tess[3] = {&_ViewTess, &_ProdTess, &_DispTess};
	for (USHORT i = 0; i < 3 && r == IO_OK; ++i)
	{
		s->BeginChunk(USHORT(0x3010 + i));
		r = tess[i]->Save(s);
		s->EndChunk();
	}
	if (r == IO_OK)
	{
		s->BeginChunk(0x3020);
		r = patch.Save(s);
		s->EndChunk();
	}
	return r;
}

// Accepts the chunks in whatever order they come and passes over ids it does not know. Settings
// and patch mesh must both turn up; the tessellation chunks may be absent and leave the present
// values.
IOResult PatchObject::Load(ILoad* l)
{
	IOResult r;
	bool settings = false, mesh = false;
	while ((r = l->OpenChunk()) == IO_OK)
	{
		const USHORT id = l->CurChunkID();
		IOResult got = IO_OK;
		if (id == 0x3000)
		{
			int32_t v[8];
			ULONG n;
			got = l->Read(v, sizeof(v), &n);
			// Steps outside 0 to 100 are refused before a member is changed, which also bounds the
			// mesh they lead to.
			if (got == IO_OK && (v[0] != 1 || v[1] < 0 || v[1] > 100 || v[2] < 0 || v[2] > 100))
				got = IO_ERROR;
			if (got == IO_OK)
			{
				_Steps = v[1], _RenderSteps = v[2], showMesh = v[3] != 0;
				_ViewNormals = v[4] != 0, _ProdNormals = v[5] != 0, _ViewWeld = v[6] != 0, _ProdWeld = v[7] != 0;
				settings = true;
			}
		}
		else if (id >= 0x3010 && id <= 0x3012)
			got = (id == 0x3010 ? _ViewTess : id == 0x3011 ? _ProdTess : _DispTess).Load(l);
		else if (id == 0x3020)
		{
			got = patch.Load(l);
			mesh = got == IO_OK;
		}
		l->CloseChunk();
		if (got != IO_OK)
			return got;
	}
	// The loop ends on the first result that is not IO_OK; only IO_END means that the chunks ran
	// out in order.
	return r == IO_END && settings && mesh ? IO_OK : IO_ERROR;
}

// Modifiers

ModContext::ModContext(const ModContext& from)
    : tm(from.tm ? new Matrix3(*from.tm) : nullptr), box(from.box ? new Box3(*from.box) : nullptr),
      localData(from.localData ? from.localData->Clone() : nullptr)
{
}

ModContext::~ModContext()
{
	// The context owns all three, and the copy constructor clones each of them, so two contexts do
	// not delete the same data.
	delete tm;
	delete box;
	delete localData;
}

void Modifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode* node)
{
	// The default for deforming modifiers: Deform moves the points of a triangle object in place
	// and tells whether it did. Other object types pass through unchanged.
	if (auto* tri = os ? dynamic_cast<TriObject*>(os->obj) : nullptr)
		if (Deform(node, t, tri->mesh))
			tri->mesh.InvalidateGeomCache();
}

void Modifier::EnumModContexts(ModContextEnumProc* proc)
{
	if (!proc)
		return;
	// The list grows while it is being read, hence the index instead of an iterator, which
	// push_back could invalidate. A stack shared by several nodes is reached once per node. The
	// walk stops as soon as proc returns false.
	std::vector<INode*> nodes{GetCOREInterface()->GetRootNode()};
	for (size_t i = 0; i < nodes.size(); ++i)
	{
		INode* n = nodes[i];
		for (int c = 0; c < n->NumberOfChildren(); ++c)
			nodes.push_back(n->GetChildNode(c));
		auto* d = dynamic_cast<IDerivedObject*>(n->GetObjectRef());
		for (int m = 0; d && m < d->NumModifiers(); ++m)
			if (d->GetModifier(m) == this && !proc->proc(d->GetModContext(m)))
				return;
	}
}

// Stacks

IDerivedObject::IDerivedObject(Object* base) : _Base(base)
{
	relink();
}

IDerivedObject::~IDerivedObject()
{
	// The links are cut before their targets are deleted. The stack owns its base and its
	// modifiers, and deletes both.
	DeleteAllRefsFromMe();
	_Cache = CResult();
	_Retired.clear();
	_Contexts.clear();
	for (Modifier* m : _Mods)
		delete m;
	delete _Base;
}

void IDerivedObject::relink()
{
	DeleteAllRefsFromMe();
	// Reference 0 is the base and reference i + 1 is modifier i; the methods that insert and
	// remove modifiers keep to this numbering.
	SetReference(0, _Base);
	for (size_t i = 0; i < _Mods.size(); ++i)
		SetReference(int(i) + 1, _Mods[i]);
}

Modifier* IDerivedObject::GetModifier(int i)
{
	return i >= 0 && size_t(i) < _Mods.size() ? _Mods[size_t(i)] : nullptr;
}

ModContext* IDerivedObject::GetModContext(int i)
{
	return i >= 0 && size_t(i) < _Contexts.size() ? _Contexts[size_t(i)].get() : nullptr;
}

void IDerivedObject::AddModifier(Modifier* m, int before, ModContext* mc)
{
	if (!m)
	{
		delete mc;
		return;
	}
	// Index 0 is the top of the stack, evaluated last, and the end of the list lies next to the
	// base. A position out of range goes to the nearer end. The stack takes over m and mc, and
	// _Mods and _Contexts must stay the same length.
	before = std::clamp(before, 0, int(_Mods.size()));
	_Mods.insert(_Mods.begin() + before, m);
	_Contexts.insert(_Contexts.begin() + before, std::unique_ptr<ModContext>(mc ? mc : new ModContext));
	InsertReference(before + 1, m);
	InvalidateResult(before, FOREVER, PART_ALL, REFMSG_CHANGE);
}

void IDerivedObject::DeleteModifier(int i)
{
	if (i < 0 || size_t(i) >= _Mods.size())
		return;
	// The modifier leaves the list, the contexts and the references before it is deleted, so
	// nothing here still points to it.
	Modifier* m = _Mods[size_t(i)];
	_Mods.erase(_Mods.begin() + i);
	_Contexts.erase(_Contexts.begin() + i);
	RemoveReference(i + 1);
	delete m;
	InvalidateResult(i - 1 < 0 ? 0 : i, FOREVER, PART_ALL, REFMSG_CHANGE);
}

// A modifier instanced on several stacks: each stack but one gives it back before it goes.
Modifier* IDerivedObject::ReleaseModifier(int i)
{
	if (i < 0 || size_t(i) >= _Mods.size())
		return nullptr;
	Modifier* m = _Mods[size_t(i)];
	_Mods.erase(_Mods.begin() + i);
	_Contexts.erase(_Contexts.begin() + i);
	RemoveReference(i + 1);
	InvalidateResult(i - 1 < 0 ? 0 : i, FOREVER, PART_ALL, REFMSG_CHANGE);
	return m;
}

void IDerivedObject::ReferenceObject(Object* base)
{
	if (base == _Base)
		return;
	delete _Base;
	_Base = base;
	relink();
	InvalidateResult(-1, FOREVER, PART_ALL, REFMSG_CHANGE);
}

void IDerivedObject::retire()
{
	if (_Cache.Obj)
	{
		_Retired.push_back(std::move(_Cache));
		// Callers may still hold the outdated object, so it is put aside for a while, and the
		// oldest goes once more than MaxRetired are kept.
		if (_Retired.size() > MaxRetired)
			_Retired.erase(_Retired.begin());
	}
	_Cache = CResult();
}

void IDerivedObject::InvalidateResult(int from, const Interval& changeInt, PartID parts, RefMessage message)
{
	retire();
	// Modifiers above: lower indices.
	const int top = from < 0 ? int(_Mods.size()) : std::min(from, int(_Mods.size()));
	// Runs upwards from just above the change to the top. With 4 modifiers and a change in index
	// 2, modifiers 1 and 0 are told; from -1, a change of the base, tells all four from 3 to 0.
	for (int i = top - 1; i >= 0; --i)
		_Mods[size_t(i)]->NotifyInputChanged(changeInt, parts, message, _Contexts[size_t(i)].get());
}

RefResult IDerivedObject::NotifyRefChanged(const Interval& changeInt, RefTargetHandle target, PartID& partID,
                                           RefMessage message, BOOL)
{
	if (message == REFMSG_TARGET_DELETED)
		return REF_SUCCEED;
	// -2 stands for a target that is neither base nor modifier, since -1 already means the base. A
	// modifier present twice counts at its higher index, nearer the base, so more of those above
	// are told.
	int from = -2;
	if (target == _Base)
		from = -1;
	for (size_t i = 0; i < _Mods.size(); ++i)
		if (target == _Mods[i])
			from = int(i);
	if (from == -2)
		return REF_SUCCEED;
	if (message == REFMSG_MOD_EVAL)
	{
		// A modifier asks for its result at the start of the interval now.
		if (_Owner && !_Evaluating)
		{
			// The cached result would otherwise be returned and the modifier not run again. The
			// _Evaluating test keeps a request sent from inside an evaluation from starting
			// another.
			retire();
			_Owner->EvalWorldState(changeInt.Start());
		}
		return REF_STOP;
	}
	if (message == REFMSG_CHANGE || message == REFMSG_MOD_DISPLAY_ON || message == REFMSG_MOD_DISPLAY_OFF)
		InvalidateResult(from, changeInt, partID, message);
	return REF_SUCCEED;
}

ObjectState IDerivedObject::Eval(TimeValue t)
{
	// Without a node there is no stack to run: this is the base's own state, with no modifier
	// applied.
	return _Base ? _Base->Eval(t) : ObjectState();
}

ObjectState IDerivedObject::Eval(TimeValue t, INode* node)
{
	ObjectState base = Eval(t);
	if (!base.obj || !node)
		return base;
	// When no enabled modifier changes a channel, the base itself is returned without a copy, so
	// callers must not modify what they get.
	bool any = false;
	for (Modifier* m : _Mods)
		any |= m->IsEnabled() && m->ChannelsChanged() != 0;
	if (!any)
		return base;
	if (_Cache.Obj && _Cache.Node == node && _Cache.Valid.InInterval(t))
		return ObjectState(_Cache.Obj.get());
	// A modifier that asks for its own node's state during the evaluation ends up here: it gets
	// the last result or else the plain base, in place of endless recursion.
	if (_Evaluating)
		return _Cache.Obj ? ObjectState(_Cache.Obj.get()) : base;
	// An evaluation refused part way (memory) leaves the stack as it found it, free to try again.
	struct CEvaluating
	{
		bool& Flag;
		~CEvaluating() { Flag = false; }
	};
	_Evaluating = true;
	const CEvaluating evaluating{_Evaluating};
	++_Evaluations;
	_Log.clear();
	Object* cur = nullptr;
	Interval valid = FOREVER;
	try
	{
		cur = base.obj->MakeShallowCopy(ALL_CHANNELS);
		if (!cur)
		{
			// A class that cannot copy itself goes up as triangles.
			Object* tri =
			    base.obj->CanConvertToType(triObjectClassID) ? base.obj->ConvertToType(t, triObjectClassID) : nullptr;
			// A new object from the conversion can be used as it is. If the base returned itself
			// it has to be copied, because cur is changed and deleted below while the base belongs
			// to the stack.
			cur = tri && tri != base.obj ? tri : tri ? tri->MakeShallowCopy(ALL_CHANNELS) : nullptr;
		}
		if (!cur)
			return base;
		// The locks mark the copy's channels as possibly shared with the base, so
		// ReadyChannelsForMod copies them before the first write.
		cur->LockChannels(ALL_CHANNELS);
		for (size_t i = _Mods.size(); i-- > 0;)
		{
			Modifier* m = _Mods[i];
			if (!m->IsEnabled() || m->ChannelsChanged() == 0)
				continue;
			const Class_ID in = m->InputType();
			// The default object type is not a class of its own to convert to: what can become it
			// goes in unchanged. Other input types need a subclass or a conversion, and a modifier
			// that gets neither is skipped with a line in the log.
			if (!cur->IsSubClassOf(in) && !(in == defObjectClassID && cur->CanConvertToType(in)))
			{
				if (!cur->CanConvertToType(in))
				{
					_Log.push_back(m->Name() + ": the input cannot become its input type");
					continue;
				}
				Object* c = cur->ConvertToType(t, in);
				if (!c)
				{
					_Log.push_back(m->Name() + ": the conversion failed");
					continue;
				}
				if (c != cur)
				{
					// The converted object is new and holds its own data, so its locks are lifted
					// and later modifiers write without a further copy.
					c->SetChannelLocks(0);
					delete cur;
					cur = c;
				}
			}
			cur->ReadyChannelsForMod(m->ChannelsChanged());
			ObjectState os(cur);
			m->ModifyObject(t, *_Contexts[i], &os, node);
			// A modifier may put another object in the state; it then replaces cur, and the
			// earlier one is deleted here.
			if (os.obj && os.obj != cur)
			{
				if (os.obj == base.obj)
					os.obj = os.obj->MakeShallowCopy(ALL_CHANNELS); // the base stays the stack's
				delete cur;
				cur = os.obj;
			}
			if (!cur)
				break;
			// Skipped modifiers do not get this far, so only those that ran shorten the time for
			// which the result holds.
			valid &= m->LocalValidity(t);
		}
	}
	catch (...)
	{
		delete cur;
		throw;
	}
	if (!cur)
		return base;
	cur->UnlockChannels(ALL_CHANNELS);
	valid &= cur->ObjectValidity(t);
	// The last result joins the retired ones before the search, so an evaluation that changed
	// nothing finds it again and callers keep the same pointer.
	retire();
	// A mesh equal to one a caller may hold is that one.
	if (auto* tri = dynamic_cast<TriObject*>(cur); tri && typeid(*cur) == typeid(TriObject))
		for (size_t r = 0; r < _Retired.size(); ++r)
		{
			auto* held = dynamic_cast<TriObject*>(_Retired[r].Obj.get());
			// The same time is required as well as an equal mesh. The retired object moves back
			// into the cache and the new duplicate is deleted.
			if (held && typeid(*held) == typeid(TriObject) && _Retired[r].Time == t && held->mesh == tri->mesh)
			{
				delete cur;
				_Cache = std::move(_Retired[r]);
				_Retired.erase(_Retired.begin() + long(r));
				cur = _Cache.Obj.get();
				break;
			}
		}
	if (!_Cache.Obj)
		_Cache.Obj.reset(cur);
	_Cache.Time = t;
	_Cache.Node = node;
	_Cache.Valid = valid;
	return ObjectState(_Cache.Obj.get());
}

Object* IDerivedObject::ConvertToType(TimeValue t, Class_ID cid)
{
	return _Base ? _Base->ConvertToType(t, cid) : nullptr;
}

RefTargetHandle IDerivedObject::Clone(RemapDir& remap)
{
	auto* d = new IDerivedObject(_Base ? dynamic_cast<Object*>(remap.CloneRef(_Base)) : nullptr);
	for (size_t i = 0; i < _Mods.size(); ++i)
	{
		// A modifier whose class cannot be cloned is replaced by a plain one with the same class
		// id, name and enabled state, so the stack keeps its length and order.
		auto* m = dynamic_cast<Modifier*>(remap.CloneRef(_Mods[i]));
		if (!m)
		{
			m = new Modifier(_Mods[i]->ClassID(), _Mods[i]->Name());
			if (!_Mods[i]->IsEnabled())
				m->DisableMod();
		}
		// Added at the end each time, so the order stays that of this stack. The context is a deep
		// copy, as both stacks delete their own.
		d->AddModifier(m, d->NumModifiers(), new ModContext(*_Contexts[i]));
	}
	return d;
}

IDerivedObject* CreateDerivedObject(Object* base)
{
	return new IDerivedObject(base);
}

int ShapeObject::NumberOfPieces(TimeValue, int curve)
{
	return curve >= 0 && size_t(curve) < Curves.size() ? Curves[size_t(curve)].Pieces() : 0;
}

Point3 ShapeObject::InterpPiece3D(TimeValue, int curve, int piece, float param, int)
{
	if (curve < 0 || size_t(curve) >= Curves.size())
		return Point3();
	return Curves[size_t(curve)].Interp(piece, param);
}

Point3 ShapeObject::InterpCurve3D(TimeValue t, int curve, float param, int ptype)
{
	int n = NumberOfPieces(t, curve);
	if (n == 0)
		return InterpPiece3D(t, curve, 0, 0, ptype);
	// Spreads 0 to 1 evenly over the pieces: with 4 of them, 0.6 becomes 2.4, which is piece 2 at
	// 0.4. At 1 the product is 4, so the min keeps it on piece 3, at its end.
	float f = std::clamp(param, 0.f, 1.f) * float(n);
	int piece = std::min(int(f), n - 1);
	return InterpPiece3D(t, curve, piece, f - float(piece), ptype);
}

RefTargetHandle ShapeObject::Clone(RemapDir&)
{
	auto* s = new ShapeObject;
	s->Curves = Curves;
	return s;
}

RefTargetHandle GenericObject::Clone(RemapDir&)
{
	return new GenericObject(_Cid, _Sid);
}

namespace
{

// The size as a sub-animatable: the owner's size block as its one block.
class CPacsSizeView : public Animatable
{
public:
	// Holds a plain reference, so the view must not outlive its owner; the owner keeps it in a
	// member of its own.
	explicit CPacsSizeView(Animatable& owner) : _Owner(owner) {}
	int NumParamBlocks() override { return _Owner.GetParamBlockByID(1) ? 1 : 0; }
	IParamBlock2* GetParamBlock(int i) override { return i == 0 ? _Owner.GetParamBlockByID(1) : nullptr; }
	IParamBlock2* GetParamBlockByID(short id) override { return id == 1 ? _Owner.GetParamBlockByID(1) : nullptr; }

private:
	Animatable& _Owner;
};

} // namespace

PacsPrimitiveObject::PacsPrimitiveObject(Class_ID cid) : GenericObject(cid, GEOMOBJECT_CLASS_ID)
{
	IParamBlock2* pacs = AddParamBlock(0, "pacs");
	ParamID id = 0;
	// Ids are numbered from 1 in the order of the calls, so Reaction is 1 and Absorbtion 12.
	// Inserting a parameter in the middle shifts the ids after it.
	auto add = [&](IParamBlock2* pb, const char* name, ParamType2 type, auto value)
	{
		pb->AddParam(++id, name, type);
		pb->SetValue(id, 0, value);
	};
	add(pacs, "Reaction", TYPE_INT, 1);
	add(pacs, "Obstacle", TYPE_BOOL, 1);
	add(pacs, "EnterTrigger", TYPE_BOOL, 0);
	add(pacs, "ExitTrigger", TYPE_BOOL, 0);
	add(pacs, "OverlapTrigger", TYPE_BOOL, 0);
	add(pacs, "CollisionMask", TYPE_INT, -1);
	add(pacs, "OcclusionMask", TYPE_INT, -1);
	for (const char* user : {"UserData0", "UserData1", "UserData2", "UserData3"})
		add(pacs, user, TYPE_INT, 0);
	add(pacs, "Absorbtion", TYPE_FLOAT, 1.f);
	IParamBlock2* size = AddParamBlock(1, IsBox() ? "box" : "cylinder");
	// The second block numbers its parameters from 1 again: height is 1 for both shapes, then come
	// width and length for a box or radius for a cylinder.
	id = 0;
	add(size, "height", TYPE_FLOAT, 1.f);
	if (IsBox())
	{
		add(size, "width", TYPE_FLOAT, 1.f);
		add(size, "length", TYPE_FLOAT, 1.f);
	}
	else
		add(size, "radius", TYPE_FLOAT, 0.5f);
	_Size = std::make_unique<CPacsSizeView>(*this);
}

PacsPrimitiveObject::~PacsPrimitiveObject() = default;

Animatable* PacsPrimitiveObject::SubAnim(int i)
{
	// The size view comes one past the generic object's own entries, and SubAnimName tests for the
	// same index.
	return i == GenericObject::NumSubs() ? _Size.get() : GenericObject::SubAnim(i);
}

MSTR PacsPrimitiveObject::SubAnimName(int i)
{
	if (i == GenericObject::NumSubs())
		return IsBox() ? "box" : "cylinder";
	return GenericObject::SubAnimName(i);
}

RefTargetHandle PacsPrimitiveObject::Clone(RemapDir&)
{
	auto* o = new PacsPrimitiveObject(ClassID());
	for (short b = 0; b < 2; ++b)
	{
		IParamBlock2* from = GetParamBlockByID(b);
		IParamBlock2* to = o->GetParamBlockByID(b);
		// The constructor has already built the same blocks, so just the values at time 0 go over.
		// Integers and booleans both pass through GetInt, floats through GetFloat.
		for (int p = 0; from && to && p < from->NumParams(); ++p)
		{
			const ParamID id = from->IndextoID(p);
			if (from->GetParameterType(id) == TYPE_FLOAT)
				to->SetValue(id, 0, from->GetFloat(id));
			else
				to->SetValue(id, 0, from->GetInt(id));
		}
	}
	return o;
}

int PatchObject::Display(TimeValue t, INode* node, ViewExp* vpt, int)
{
	if (!vpt)
		return 0;
	GraphicsWindow* gw = vpt->getGW();
	// Set before drawing, so the patch's points are placed by the node's object transform; without
	// a node the window's present transform stays in force.
	if (node)
		gw->setTransform(node->GetObjectTM(t));
	patch.render(gw, nullptr, nullptr, 0, 1);
	return 0;
}
