// The vertex tree paint modifier: its per-node colour data, the mesh evaluation, the scene chunks,
// and painting, fills, gradients and their undo records.
#include "vertex_tree_paint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "resource.h"
#include "vyx/misc/debug.h"

namespace
{

// Paints one colour channel per vertex through a modifier whose per-node data holds packed
// colours, a cached mesh copy and a table of the corners that use each vertex. ModifyObject fills
// the cache and writes the colours into map channel 0; strokes, fills and gradients work on the
// cached mesh, change the colours and notify dependents, so the object is evaluated again. The
// command mode gathers the contexts and nodes on entry, and painting is limited to those nodes.
// Undo records copy the colours before an edit and later swap buffers with the live data. One
// shared state object holds the open modifier, panel controls and palette.
class VertexPaintClassDesc : public ClassDesc
{
public:
	int IsPublic() override { return TRUE; }
	void* Create(BOOL) override { return new VertexPaint; }
	const char* ClassName() override
	{
		const char* s = GetString(IDS_CLASS_NAME);
		return s ? s : "Vyx VertexTreePaint";
	}
	SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
	Class_ID ClassID() override { return VERTEX_TREE_PAINT_CLASS_ID; }
	const char* Category() override
	{
		const char* s = GetString(IDS_CATEGORY);
		return s ? s : "Vyx Tools";
	}
	HINSTANCE HInstance() override { return vertexPaintModule(); }
};
VertexPaintClassDesc VertexPaintDesc;

const std::vector<std::pair<int, int>> NoFaces;

COLORREF grey(int g)
{
	return RGB(BYTE(g), BYTE(g), BYTE(g));
}

// Channel 0 is the low byte (red), 1 green, 2 blue: for 0x00AA5500, channel 1 gives 0x55, which is
// 85.
int component(COLORREF c, int channel)
{
	return int((c >> (8 * channel)) & 0xff);
}

// The display of a record while the modifier is open: the painted channel full, the others dim.
Point3 shownColor(ColorData c, int channel, bool open)
{
	const Point3 full(float(c & 0xff) / 255.f, float((c >> 8) & 0xff) / 255.f, float((c >> 16) & 0xff) / 255.f);
	// A closed modifier, or a channel outside 0 to 2, shows all three channels as stored.
	if (!open || channel < 0 || channel > 2)
		return full;
	const float v = channel == 0 ? full.x : channel == 1 ? full.y : full.z;
	// The two other channels show 70% of the painted value, not their own data: 200 in channel 0
	// appears as about (0.78, 0.55, 0.55). The painted channel is therefore the brightest, which
	// PickAt relies on to read the value back.
	Point3 p(0.7f * v, 0.7f * v, 0.7f * v);
	(channel == 0 ? p.x : channel == 1 ? p.y : p.z) = v;
	return p;
}

void releaseViewport(Interface* ip, ViewExp* vpt)
{
	if (vpt)
		ip->ReleaseViewport(vpt);
}

// The ray of a screen point in the node's object space.
Ray objectRay(ViewExp* vpt, IPoint2 m, INode* node, TimeValue t)
{
	Ray ray = vpt->MapScreenToWorldRay(float(m.x), float(m.y));
	const Matrix3 inv = Inverse(node->GetObjectTM(t));
	ray.p = ray.p * inv;
	// VectorTransform leaves out the translation, which must move the ray's origin but not its
	// direction.
	ray.dir = VectorTransform(inv, ray.dir);
	return ray;
}

} // namespace

ClassDesc* GetVertexPaintDesc()
{
	return &VertexPaintDesc;
}

CVertexPaintState::CVertexPaintState() : lastWeightColor(grey(85))
{
	// Entries 7 and 8 also serve as the gradient's start and end colours when its swatches do not
	// exist, so reordering this list changes ApplyGradient.
	const int greys[9] = {0, 85, 170, 255, 42, 127, 212, 0, 85};
	for (int i = 0; i < 9; ++i)
		palette[i] = grey(greys[i]);
}

CVertexPaintState& vertexPaintState()
{
	static CVertexPaintState state;
	return state;
}

PaintCommandMode& paintMode()
{
	static PaintCommandMode mode;
	return mode;
}

// VertexPaintData

VertexPaintData::VertexPaintData(Mesh& m)
{
	SetCache(m);
}

VertexPaintData::~VertexPaintData()
{
	FreeCache();
	delete[] colordata;
}

// Copies the colours and corner lists but not the mesh. The first evaluation of the clone finds no
// mesh and calls SetCache, which keeps the colours as long as the vertex count is the same.
LocalModData* VertexPaintData::Clone()
{
	auto* d = new VertexPaintData;
	if (colordata && numColors > 0)
	{
		d->colordata = new ColorData[size_t(numColors)];
		std::memcpy(d->colordata, colordata, sizeof(ColorData) * size_t(numColors));
		d->numColors = numColors;
	}
	d->faceLists = faceLists;
	return d;
}

// The order matters: SynchVerts reads the faces of the new copy, so the copy must exist first. The
// colours are only resized, so existing paint stays attached to vertex indices.
void VertexPaintData::SetCache(Mesh& m)
{
	FreeCache();
	mesh = new Mesh;
	mesh->DeepCopy(m);
	SynchVerts(m);
	AllocColorData(mesh->getNumVerts());
}

// Leaves the colours alone. That is what lets an input change drop the cache without losing the
// paint.
void VertexPaintData::FreeCache()
{
	delete mesh;
	mesh = nullptr;
	faceLists.clear();
}

void VertexPaintData::SynchVerts(Mesh& m)
{
	if (!mesh)
	{
		vxwarning("mesh == NULL");
		return;
	}
	// Builds the reverse of the face table. A vertex used by corner 0 of face 2 and corner 1 of
	// face 5 gets the list (2,0), (5,1); a vertex without faces keeps an empty list.
	faceLists.assign(size_t(m.getNumVerts()), {});
	for (int f = 0; f < mesh->getNumFaces(); ++f)
		for (int c = 0; c < 3; ++c)
		{
			const DWORD_t v = mesh->faces[size_t(f)].v[c];
			if (v < faceLists.size())
				faceLists[v].emplace_back(f, c);
		}
}

// Resizes while keeping the colours of the vertices that remain; new ones start at zero, black.
// Going from 8 to 10 keeps 0 to 7 and adds two black entries. An equal or negative count changes
// nothing.
void VertexPaintData::AllocColorData(int n)
{
	if (n == numColors || n < 0)
		return;
	if (numColors <= 0 || !colordata)
	{
		// Shrinking to zero keeps the old block allocated with a count of 0, so a block may still
		// have to be freed here.
		delete[] colordata;
		colordata = n > 0 ? new ColorData[size_t(n)]() : nullptr;
		numColors = n;
		return;
	}
	if (n > numColors)
	{
		auto* grown = new ColorData[size_t(n)]();
		std::memcpy(grown, colordata, sizeof(ColorData) * size_t(numColors));
		delete[] colordata;
		colordata = grown;
	}
	// Smaller: the tail is no longer part of the data.
	numColors = n;
}

// An index out of range reads as black, and PutColor ignores one, so callers need no range check
// of their own.
ColorData VertexPaintData::GetColor(int i) const
{
	return colordata && i >= 0 && i < numColors ? colordata[i] : 0;
}

void VertexPaintData::PutColor(int i, ColorData c)
{
	if (colordata && i >= 0 && i < numColors)
		colordata[i] = c;
}

// Blends one channel towards c and leaves the other two as they are. The factor is expected in 0
// to 1: old 100, new 200 and factor 0.25 give 75 + 50 = 125. The result is cut to a whole number,
// not rounded.
void VertexPaintData::SetColor(int i, float factor, COLORREF c, int channel)
{
	if (!colordata || i < 0 || i >= numColors || channel < 0 || channel > 2)
		return;
	const int shift = 8 * channel;
	const int oldValue = int((colordata[i] >> shift) & 0xff);
	const int newValue = component(c, channel);
	const float keep = 1.f - factor;
	const int value = int(double(oldValue) * double(keep) + double(newValue) * double(factor));
	// Clears the channel's byte and the unused top byte, then inserts the value: 0x00112233 with
	// 0x80 in channel 1 becomes 0x00118033.
	colordata[i] = (colordata[i] & ~(DWORD_t(0xff) << shift) & 0x00ffffff) | (DWORD_t(value & 0xff) << shift);
}

// Returns a reference into the table, which is valid until the cache is next freed or rebuilt. An
// index out of range gets the shared empty list.
const std::vector<std::pair<int, int>>& VertexPaintData::GetVertexFaces(int v) const
{
	return v >= 0 && size_t(v) < faceLists.size() ? faceLists[size_t(v)] : NoFaces;
}

// VertexPaint

VertexPaint::VertexPaint() : showEndResult(0) {}

VertexPaint::~VertexPaint()
{
	// The shared state and the paint mode hold plain pointers to the modifier. They are cleared
	// here if they point to this one, so that a later mouse event does not reach a deleted object.
	CVertexPaintState& s = vertexPaintState();
	if (s.editMod == this)
		s.editMod = nullptr;
	if (paintMode().Mod == this)
	{
		paintMode().Mod = nullptr;
		paintMode().Proc.Mod = nullptr;
	}
}

void VertexPaint::GetClassName(MSTR& s)
{
	const char* name = GetString(IDS_CLASS_NAME);
	s = name ? name : "";
}

const char* VertexPaint::GetObjectName()
{
	return GetString(IDS_CLASS_NAME);
}

void VertexPaint::NotifyColors()
{
	NotifyDependents(FOREVER, PART_VERTCOLOR, REFMSG_CHANGE);
}

// Drops the cached mesh so that the next ModifyObject copies the changed input. Until then GetMesh
// returns null, and painting, fills and gradients pass over this node.
void VertexPaint::NotifyInputChanged(const Interval&, PartID, RefMessage, ModContext* mc)
{
	if (mc && mc->localData)
		static_cast<VertexPaintData*>(mc->localData)->FreeCache();
}

void VertexPaint::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode*)
{
	if (!os || !os->obj || !os->obj->IsSubClassOf(triObjectClassID))
		return;
	auto* tobj = static_cast<TriObject*>(os->obj);
	tobj->ReadyChannelsForMod(VERTEX_PAINT_READIED);
	Mesh& mesh = tobj->GetMesh();
	// This must come before the cache is taken below, because strokes, fills and gradients skip a
	// cached mesh that has no map channel 0.
	if (!mesh.mapSupport(0) || mesh.getNumMapVerts(0) == 0)
	{
		// One black colour vertex that every corner uses.
		mesh.setMapSupport(0);
		mesh.setNumMapVerts(0, 1);
		mesh.mapVerts(0)[0] = Point3(0, 0, 0);
		mesh.setNumMapFaces(0, mesh.getNumFaces());
		for (int f = 0; f < mesh.getNumFaces(); ++f)
			mesh.mapFaces(0)[f] = TVFace(0, 0, 0);
	}
	// The first evaluation on a node creates its data, with one black colour per vertex. Later
	// ones refill the cache if it was dropped.
	if (!mc.localData)
		mc.localData = new VertexPaintData(mesh);
	auto* data = static_cast<VertexPaintData*>(mc.localData);
	if (!data->GetMesh())
		data->SetCache(mesh);

	MeshDelta delta(mesh);
	if (!mesh.mapSupport(0))
		delta.AddMapSupport(0);
	const bool open = vertexPaintState().editMod == this;
	for (int v = 0; v < data->GetNumColors(); ++v)
	{
		// Each vertex colour becomes one new map vertex, and every corner using that vertex is
		// pointed at it. A cube of 8 vertices and 12 triangles gets 8 map vertices and 36 remapped
		// corners. The changes collect in the delta and reach the mesh at Apply.
		const int mv = delta.MapVCreate(0, shownColor(data->GetColor(v), paintChannel, open));
		for (const auto& [face, corner] : data->GetVertexFaces(v))
			delta.MapFRemap(0, face, corner, mv);
	}
	delta.Apply(mesh);
	NotifyColors();
	// The colours are declared valid at time t alone, so another time evaluates them again.
	tobj->UpdateValidity(VERT_COLOR_CHAN_NUM, Interval(t, t));
}

// Scene chunks

IOResult VertexPaint::Save(ISave* isave)
{
	Modifier::Save(isave);
	ULONG written = 0;
	const int32_t version = 1;
	isave->BeginChunk(VERSION_CHUNKID);
	isave->Write(&version, sizeof(version), &written);
	isave->EndChunk();
	return IO_OK;
}

IOResult VertexPaint::Load(ILoad* iload)
{
	Modifier::Load(iload);
	// Chunks with other ids are passed over, as CloseChunk moves to the end of the chunk whether
	// or not it was read.
	while (iload->OpenChunk() == IO_OK)
	{
		if (iload->CurChunkID() == VERSION_CHUNKID)
		{
			int32_t version = 0;
			ULONG read = 0;
			iload->Read(&version, sizeof(version), &read);
		}
		iload->CloseChunk();
	}
	return IO_OK;
}

// Writes a version chunk, then a chunk with the colour count followed by that many colours.
// Missing data is written as a count of 0. The mesh cache is not stored; evaluation rebuilds it
// after loading.
IOResult VertexPaint::SaveLocalData(ISave* isave, LocalModData* ld)
{
	auto* d = static_cast<VertexPaintData*>(ld);
	ULONG written = 0;
	const int32_t version = 1;
	isave->BeginChunk(VERSION_CHUNKID);
	isave->Write(&version, sizeof(version), &written);
	isave->EndChunk();
	isave->BeginChunk(COLORLIST_CHUNKID);
	const int32_t n = d ? d->GetNumColors() : 0;
	isave->Write(&n, sizeof(n), &written);
	for (int i = 0; i < n; ++i)
	{
		const ColorData c = d->GetColor(i);
		isave->Write(&c, sizeof(c), &written);
	}
	isave->EndChunk();
	return IO_OK;
}

IOResult VertexPaint::LoadLocalData(ILoad* iload, LocalModData** pld)
{
	// Handed to the caller before anything is read, so on a failed read the partly filled object
	// is already the caller's and is not deleted here.
	auto* d = new VertexPaintData;
	*pld = d;
	IOResult r;
	while ((r = iload->OpenChunk()) == IO_OK)
	{
		IOResult res = IO_OK;
		ULONG read = 0;
		if (iload->CurChunkID() == VERSION_CHUNKID)
		{
			int32_t version = 0;
			res = iload->Read(&version, sizeof(version), &read);
		}
		else if (iload->CurChunkID() == COLORLIST_CHUNKID)
		{
			int32_t n = 0;
			// With four-byte colours, a chunk of 44 bytes has room for (44 - 4) / 4 = 10 of them,
			// so a count of 11 is refused.
			res = iload->Read(&n, sizeof(n), &read);
			// The count must fit what the chunk holds before anything is allocated.
			if (res == IO_OK && (n < 0 || ULONG(n) > (iload->CurChunkLength() - sizeof(n)) / sizeof(ColorData)))
				res = IO_ERROR;
			if (res == IO_OK)
			{
				d->AllocColorData(n);
				for (int i = 0; i < n && res == IO_OK; ++i)
				{
					ColorData c = 0;
					res = iload->Read(&c, sizeof(c), &read);
					d->PutColor(i, c);
				}
			}
		}
		// The chunk is closed before an error returns, so that opens and closes stay paired.
		iload->CloseChunk();
		if (res != IO_OK)
			return IO_ERROR;
	}
	// The loop also stops at the normal end of the chunks, so only IO_ERROR counts as failure.
	return r == IO_ERROR ? IO_ERROR : IO_OK;
}

// Painting

COLORREF VertexPaint::PaintColor()
{
	// The panel's swatch wins while it exists; without it the last remembered colour is used, one
	// for channel 0 and another shared by the other channels.
	CVertexPaintState& s = vertexPaintState();
	if (s.tint)
		return s.tint->GetColor();
	return paintChannel == 0 ? s.lastWeightColor : s.lastPhaseColor;
}

BOOL VertexPaint::IsPaintNode(INode* node)
{
	if (!node)
		return FALSE;
	for (int i = 0; i < nodes.Count(); ++i)
		if (nodes[i] == node)
			return TRUE;
	return FALSE;
}

// Walks down the node's chain of derived objects and compares each modifier's context by address
// with those gathered by EnterMode. ExitMode empties that list, so outside the paint mode the
// result is null.
ModContext* VertexPaint::FindModContext(INode* node)
{
	Object* obj = node ? node->GetObjectRef() : nullptr;
	while (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID)
	{
		auto* d = static_cast<IDerivedObject*>(obj);
		for (int m = 0; m < d->NumModifiers(); ++m)
		{
			ModContext* mc = d->GetModContext(m);
			for (int i = 0; i < modContexts.Count(); ++i)
				if (modContexts[i] == mc)
					return mc;
		}
		obj = d->GetObjRef();
	}
	return nullptr;
}

// Needs a cached mesh, which callers check first. At vertex level the corner's own vertex must be
// selected, at face level the whole face; at other levels the selection does not restrict
// anything.
bool VertexPaint::eligible(VertexPaintData& data, int face, int corner, bool skipHidden)
{
	Mesh& m = *data.GetMesh();
	const Face& f = m.faces[size_t(face)];
	if (skipHidden && f.Hidden())
		return false;
	if (m.selLevel == MESH_VERTEX && !m.vertSel[int(f.v[corner])])
		return false;
	if (m.selLevel == MESH_FACE && !m.faceSel[face])
		return false;
	return true;
}

// Records the colours of every context before a fill or gradient changes them. Accept may come
// before the change because each record copies the old colours when constructed and picks up the
// new ones from the live data on undo.
void VertexPaint::holdAll(int textId)
{
	CVertexPaintState& s = vertexPaintState();
	Interface* ip = s.ip ? s.ip : GetCOREInterface();
	if (!theHold.Holding())
		theHold.Begin();
	ModContextList list;
	INodeTab nodeTab;
	ip->GetModContexts(list, nodeTab);
	for (int i = 0; i < list.Count(); ++i)
		if (list[i]->localData)
			theHold.Put(new VertexPaintRestore(static_cast<VertexPaintData*>(list[i]->localData), this));
	const char* text = GetString(textId);
	theHold.Accept(text ? text : "");
	// GetModContexts can hand out temporary nodes, which the receiver of the table must dispose
	// of.
	nodeTab.DisposeTemporary();
}

void VertexPaint::FillChannel()
{
	CVertexPaintState& s = vertexPaintState();
	Interface* ip = s.ip ? s.ip : GetCOREInterface();
	holdAll(IDS_RESTORE_FILL);
	const COLORREF c = PaintColor();
	ModContextList list;
	INodeTab nodeTab;
	ip->GetModContexts(list, nodeTab);
	for (int i = 0; i < list.Count(); ++i)
	{
		auto* data = static_cast<VertexPaintData*>(list[i]->localData);
		if (!data || !data->GetMesh() || !data->GetMesh()->mapSupport(0))
			continue;
		Mesh& m = *data->GetMesh();
		// Goes by face corners, so a shared vertex is set several times, harmlessly at factor 1. A
		// vertex on a hidden face is still filled if a visible eligible face shares it, and one
		// without faces is left alone.
		for (int f = 0; f < m.getNumFaces(); ++f)
			for (int k = 0; k < 3; ++k)
				if (eligible(*data, f, k, true))
					data->SetColor(int(m.faces[size_t(f)].v[k]), 1.f, c, paintChannel);
	}
	nodeTab.DisposeTemporary();
	NotifyColors();
	ip->RedrawViews(ip->GetTime());
}

void VertexPaint::ApplyGradient()
{
	CVertexPaintState& s = vertexPaintState();
	Interface* ip = s.ip ? s.ip : GetCOREInterface();
	holdAll(IDS_RESTORE_GRADIENT);
	const COLORREF c1 = s.gradient[0] ? s.gradient[0]->GetColor() : s.palette[7];
	const COLORREF c2 = s.gradient[1] ? s.gradient[1]->GetColor() : s.palette[8];
	Matrix3 view;
	ViewExp* vpt = ip->GetActiveViewport();
	// The matrix is copied out, so the viewport can be released before the loops.
	vpt->GetAffineTM(view);
	ip->ReleaseViewport(vpt);
	ModContextList list;
	INodeTab nodeTab;
	ip->GetModContexts(list, nodeTab);
	for (int i = 0; i < list.Count(); ++i)
	{
		auto* data = static_cast<VertexPaintData*>(list[i]->localData);
		if (!data || !data->GetMesh() || !data->GetMesh()->mapSupport(0))
			continue;
		Mesh& m = *data->GetMesh();
		// The range is measured for each mesh separately, over eligible corners, so every node
		// runs through the whole gradient by itself.
		float lo = FLT_MAX, hi = -FLT_MAX;
		for (int f = 0; f < m.getNumFaces(); ++f)
			for (int k = 0; k < 3; ++k)
				if (eligible(*data, f, k, true))
				{
					const float y = (m.verts[size_t(m.faces[size_t(f)].v[k])] * view).y;
					lo = std::min(lo, y);
					hi = std::max(hi, y);
				}
		// A bendPower of 0 gives exponent 1, a straight ramp. At 0.2 the exponent is 2, so a
		// vertex at half height gets weight 0.25 instead of 0.5.
		const float p = bendPower * 5.f + 1.f;
		for (int f = 0; f < m.getNumFaces(); ++f)
			for (int k = 0; k < 3; ++k)
				if (eligible(*data, f, k, true))
				{
					const int v = int(m.faces[size_t(f)].v[k]);
					const float y = (m.verts[size_t(v)] * view).y;
					// Every vertex at one height: the start colour.
					const float t = hi > lo ? (y - lo) / (hi - lo) : 0.f;
					const float w = std::pow(t, p);
					// The start colour is laid down in full before each blend. Corners share
					// vertices, and without this reset each further visit would push the vertex
					// closer to the end colour.
					data->SetColor(v, 1.f, c1, paintChannel);
					data->SetColor(v, w, c2, paintChannel);
				}
	}
	nodeTab.DisposeTemporary();
	NotifyColors();
	ip->RedrawViews(ip->GetTime());
}

BOOL VertexPaint::ActivatePaint(BOOL active, BOOL pick)
{
	// Remembers painting but not picking; any call that picks or deactivates clears it.
	resumePaint = active && !pick;
	if (active)
	{
		PaintCommandMode& mode = paintMode();
		// Set before SetCommandMode, because EnterMode reads pickMode for the buttons and Mod for
		// the context lists.
		mode.Proc.pickMode = pick != 0;
		mode.Ip = GetCOREInterface();
		mode.Mod = this;
		mode.Proc.Mod = this;
		Interface* ip = vertexPaintState().ip ? vertexPaintState().ip : GetCOREInterface();
		ip->SetCommandMode(&mode);
		// Paint and Pick share the mode: a switch while it is on enters nothing, so the buttons
		// are set here.
		CVertexPaintState& s = vertexPaintState();
		if (ip->GetCommandMode() == &mode)
		{
			if (s.paintButton)
				s.paintButton->SetCheck(!pick);
			if (s.pickButton)
				s.pickButton->SetCheck(pick);
		}
	}
	else
	{
		Interface* ip = vertexPaintState().ip ? vertexPaintState().ip : GetCOREInterface();
		CommandMode* current = ip->GetCommandMode();
		// Selection mode is chosen only if the paint mode, or none, is current; another tool's
		// mode stays active. The paint mode is then taken off the mode stack in either case.
		if (!current || current->ID() == PAINT_MODE_ID)
			ip->SetStdCommandMode(CID_OBJSELECT);
		ip->DeleteMode(&paintMode());
	}
	return TRUE;
}

// The paint mode

ChangeForegroundCallback* PaintCommandMode::ChangeFGProc()
{
	static ChangeFGObject selected;
	return &selected;
}

void PaintCommandMode::EnterMode()
{
	CVertexPaintState& s = vertexPaintState();
	Interface* ip = Ip ? Ip : GetCOREInterface();
	const char* prompt = GetString(IDS_INSTRUCTIONS);
	ip->PushPrompt(prompt ? prompt : "");
	const bool current = ip->GetCommandMode() == this;
	if (s.paintButton)
		s.paintButton->SetCheck(current && !Proc.pickMode);
	if (s.pickButton)
		s.pickButton->SetCheck(current && Proc.pickMode);
	if (Mod)
	{
		// Emptied first so that entries from an earlier entry do not remain beside the new ones.
		Mod->modContexts.ZeroCount();
		Mod->nodes.ZeroCount();
		ip->GetModContexts(Mod->modContexts, Mod->nodes);
	}
}

void PaintCommandMode::ExitMode()
{
	CVertexPaintState& s = vertexPaintState();
	Interface* ip = Ip ? Ip : GetCOREInterface();
	ip->PopPrompt();
	if (s.paintButton)
		s.paintButton->SetCheck(FALSE);
	if (s.pickButton)
		s.pickButton->SetCheck(FALSE);
	if (Mod)
	{
		// Must precede ZeroCount, since the table's pointers are needed to dispose of the
		// temporary nodes.
		Mod->nodes.DisposeTemporary();
		Mod->nodes.ZeroCount();
		Mod->modContexts.ZeroCount();
	}
}

int PaintMouseProc::proc(HWND hwnd, int msg, int, int flags, IPoint2 m)
{
	Interface* ip = GetCOREInterface();
	// Holding Ctrl turns painting into picking for this one event, so the tool can change in
	// mid-stroke.
	const bool pick = (flags & MOUSE_CTRL) || pickMode;
	switch (msg)
	{
		case MOUSE_POINT:
			if (pick)
			{
				PickAt(hwnd, m);
				// A release with Ctrl held still ends the stroke it began.
				if (!(flags & MOUSE_LBUTTON))
					AcceptStrokeHold();
			}
			else
			{
				// The hold opens before the first dab, so that its records contain the colours
				// from before the stroke. The event without the left button is the release, which
				// paints once more and then closes the hold.
				if (flags & MOUSE_LBUTTON)
					BeginStrokeHold();
				PaintAt(hwnd, m);
				if (!(flags & MOUSE_LBUTTON))
					AcceptStrokeHold();
			}
			break;
		case MOUSE_MOVE:
			if (pick)
				PickAt(hwnd, m);
			else
				PaintAt(hwnd, m);
			break;
		case MOUSE_FREEMOVE:
		{
			INode* node = ip->PickNode(hwnd, m);
			// Picking accepts any node under the cursor, while the brush shows only over nodes
			// gathered on entering the mode.
			const bool over = pick ? node != nullptr : Mod && Mod->IsPaintNode(node);
			SetCursor(LoadCursorA(over ? vertexPaintModule() : nullptr,
			                      over ? MAKEINTRESOURCE(pick ? IDC_DROPPER_CURSOR : IDC_PAINTBRUSH) : IDC_CROSS));
			break;
		}
		case MOUSE_ABORT:
			// A hold that was already open when the stroke began is left to whoever opened it.
			if (holdBegun)
			{
				theHold.Cancel();
				holdBegun = false;
			}
			ip->SetStdCommandMode(CID_OBJSELECT);
			break;
		case MOUSE_PROPCLICK:
			ip->SetStdCommandMode(CID_OBJSELECT);
			break;
		default:
			break;
	}
	return TRUE;
}

void PaintMouseProc::PaintAt(HWND hwnd, IPoint2 m)
{
	if (!Mod)
		return;
	Interface* ip = GetCOREInterface();
	INode* node = ip->PickNode(hwnd, m);
	const TimeValue t = ip->GetTime();
	if (!Mod->IsPaintNode(node))
		return;
	SetCursor(LoadCursorA(vertexPaintModule(), MAKEINTRESOURCE(IDC_PAINTBRUSH)));
	ModContext* mc = Mod->FindModContext(node);
	if (!mc || !mc->localData)
		return;
	auto* data = static_cast<VertexPaintData*>(mc->localData);
	// From here every way out must release the viewport, including the one for a missing mesh.
	ViewExp* vpt = ip->GetViewport(hwnd);
	Mesh* mesh = data->GetMesh();
	if (!mesh)
	{
		SetCursor(LoadCursorA(nullptr, IDC_CROSS));
		releaseViewport(ip, vpt);
		return;
	}
	const Ray ray = objectRay(vpt, m, node, t);
	float at = 0;
	Point3 normal, bary;
	DWORD_t face = 0;
	if (mesh->IntersectRay(ray, at, normal, face, bary) && mesh->mapSupport(0))
	{
		const COLORREF c = Mod->PaintColor();
		for (int k = 0; k < 3; ++k)
		{
			// Splits the opacity over the corners by nearness to the hit. At 0.6 opacity a hit in
			// the middle of the triangle gives each corner 0.2, and a hit on a corner gives that
			// one 0.6 and the others 0. The clamp keeps SetColor's factor in range.
			const float factor = std::clamp(bary[k] * Mod->opacity, 0.f, 1.f);
			if (!Mod->eligible(*data, int(face), k, false))
				continue;
			data->SetColor(int(mesh->faces[face].v[k]), factor, c, Mod->paintChannel);
		}
		Mod->NotifyColors();
		ip->RedrawViews(t);
	}
	releaseViewport(ip, vpt);
}

void PaintMouseProc::PickAt(HWND hwnd, IPoint2 m)
{
	Interface* ip = GetCOREInterface();
	INode* node = ip->PickNode(hwnd, m);
	if (!node)
	{
		SetCursor(LoadCursorA(nullptr, IDC_CROSS));
		return;
	}
	const TimeValue t = ip->GetTime();
	CVertexPaintState& s = vertexPaintState();
	// Takes the object at the top of the node's stack, so the colour picked is the one after all
	// modifiers. Objects that are not editable triangle meshes offer the node's wire colour
	// instead.
	Object* obj = node->EvalWorldState(t).obj;
	if (obj && obj->ClassID() == EDITTRIOBJ_CLASS_ID)
	{
		SetCursor(LoadCursorA(vertexPaintModule(), MAKEINTRESOURCE(IDC_DROPPER_CURSOR)));
		ViewExp* vpt = ip->GetViewport(hwnd);
		const Ray ray = objectRay(vpt, m, node, t);
		Mesh& mesh = static_cast<TriObject*>(obj)->GetMesh();
		float at = 0;
		Point3 normal, bary;
		DWORD_t face = 0;
		if (mesh.IntersectRay(ray, at, normal, face, bary) && mesh.mapSupport(0) &&
		    face < DWORD_t(mesh.Map(0).tf.size()))
		{
			Point3 c;
			const TVFace& vf = mesh.Map(0).tf[face];
			for (int k = 0; k < 3; ++k)
				if (vf.t[k] < mesh.Map(0).tv.size())
					c = c + mesh.Map(0).tv[vf.t[k]] * bary[k];
			const int r = int(c.x * 255.f + 0.5f) & 0xff, g = int(c.y * 255.f + 0.5f) & 0xff,
			          b = int(c.z * 255.f + 0.5f) & 0xff;
			// The interpolated colour is reduced to a grey of its brightest channel: (0.2, 0.6,
			// 0.4) becomes 51, 153, 102 and so grey 153.
			const int top = std::max({r, g, b});
			if (s.tint)
				s.tint->SetColor(grey(top), FALSE);
		}
		releaseViewport(ip, vpt);
	}
	else if (s.tint)
		s.tint->SetColor(node->GetWireColor(), FALSE);
}

void PaintMouseProc::BeginStrokeHold()
{
	// If a hold is already open, the records join it and holdBegun stays false, so
	// AcceptStrokeHold leaves closing it to its owner.
	if (theHold.Holding())
		holdBegun = false;
	else
	{
		theHold.Begin();
		holdBegun = true;
	}
	if (!Mod)
		return;
	Interface* ip = vertexPaintState().ip ? vertexPaintState().ip : GetCOREInterface();
	ModContextList list;
	INodeTab nodeTab;
	ip->GetModContexts(list, nodeTab);
	// Every context is recorded, not just the one under the cursor, because a stroke may cross
	// several nodes.
	for (int i = 0; i < list.Count(); ++i)
		if (list[i]->localData)
			theHold.Put(new VertexPaintRestore(static_cast<VertexPaintData*>(list[i]->localData), Mod));
	nodeTab.DisposeTemporary();
}

void PaintMouseProc::AcceptStrokeHold()
{
	if (!holdBegun)
		return;
	const char* text = GetString(IDS_RESTORE);
	theHold.Accept(text ? text : "");
	holdBegun = false;
}

// Undo records

VertexPaintRestore::VertexPaintRestore(VertexPaintData* data, VertexPaint* mod) : pPaintData(data), Mod(mod)
{
	if (data->colordata && data->numColors > 0)
	{
		undoColors = new ColorData[size_t(data->numColors)];
		std::memcpy(undoColors, data->colordata, sizeof(ColorData) * size_t(data->numColors));
		undoCount = data->numColors;
	}
}

VertexPaintRestore::~VertexPaintRestore()
{
	delete[] undoColors;
	delete[] redoColors;
}

void VertexPaintRestore::Restore(int isUndo)
{
	if (!isUndo)
		return;
	vxassert(pPaintData->colordata);
	delete[] redoColors;
	// Buffers change hands without copying. After an edit from A to B the record holds A; undo
	// makes A live and keeps B for Redo, which swaps them back.
	redoColors = pPaintData->colordata;
	redoCount = pPaintData->numColors;
	pPaintData->colordata = undoColors;
	pPaintData->numColors = undoCount;
	// The live data now owns this block, so the record must forget it or its destructor would free
	// colours still in use.
	undoColors = nullptr;
	undoCount = 0;
	if (Mod)
		Mod->NotifyColors();
	GetCOREInterface()->RedrawViews(GetCOREInterface()->GetTime());
}

void VertexPaintRestore::Redo()
{
	vxassert(pPaintData->colordata);
	delete[] undoColors;
	undoColors = pPaintData->colordata;
	undoCount = pPaintData->numColors;
	pPaintData->colordata = redoColors;
	pPaintData->numColors = redoCount;
	redoColors = nullptr;
	redoCount = 0;
	if (Mod)
		Mod->NotifyColors();
	GetCOREInterface()->RedrawViews(GetCOREInterface()->GetTime());
}

int VertexPaintRestore::Size()
{
	// Four bytes per colour, so 1000 vertices count as 4000. At most one of the two buffers is
	// held at a time, as each swap empties the other.
	return (undoColors ? 4 * undoCount : 0) + (redoColors ? 4 * redoCount : 0);
}
