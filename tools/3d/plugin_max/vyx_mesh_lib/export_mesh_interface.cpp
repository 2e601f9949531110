#include "export_mesh_interface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "export_vyx.h"
#include "vyx/3d/quad_grid.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// The node's triangle mesh; converted is set when the caller must delete the result.
TriObject* triangleObject(INode& node, TimeValue time, bool& converted)
{
	converted = false;
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return nullptr;
	TriObject* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	converted = tri && tri != obj;
	return tri;
}

struct CTriObjectHolder
{
	TriObject* Tri = nullptr;
	bool Converted = false;
	~CTriObjectHolder()
	{
		if (Converted && Tri)
			Tri->DeleteThis();
	}
};

// A name as the body of a script string literal.
std::string scriptString(const std::string& text)
{
	std::string out;
	for (char c : text)
	{
		if (c == '\\' || c == '"')
			out += '\\';
		out += c;
	}
	return out;
}

float roundToStep(float c)
{
	const float s = VYX_INTERFACE_ROUNDING_STEP;
	return s * std::clamp(std::floor(c * (1.f / s) + 0.5f), -32768.f, 32767.f);
}

// An edge as two vertex indices, equal in either order, sorted by the smaller then the larger.
struct CEdgeKey
{
	uint32 A, B;
	uint32 lo() const { return std::min(A, B); }
	uint32 hi() const { return std::max(A, B); }
	bool operator<(const CEdgeKey& o) const { return lo() != o.lo() ? lo() < o.lo() : hi() < o.hi(); }
};

void AddInterfacesToMeshBuild(const std::vector<CMeshInterface>& interfaces, CMesh::CMeshBuild& build,
                              const CMatrix& toWorld, float threshold)
{
	const CMatrix fromWorld = toWorld.inverted();
	CMatrix normalMatrix = fromWorld;
	normalMatrix.setPos(CVector(0, 0, 0));
	normalMatrix.invert();
	normalMatrix.transpose3x3();

	build.Interfaces.resize(interfaces.size());
	for (size_t e = 0; e < interfaces.size(); ++e)
	{
		std::vector<CMesh::CInterfaceVertex>& out = build.Interfaces[e].Vertices;
		out.resize(interfaces[e].Verts.size());
		for (size_t k = 0; k < out.size(); ++k)
		{
			out[k].Pos = fromWorld.mulPoint(interfaces[e].Verts[k].Pos);
			out[k].Normal = normalMatrix.mulVector(interfaces[e].Verts[k].Normal);
			out[k].Normal.normalize();
		}
	}

	CMesh::CInterfaceLink none;
	none.InterfaceId = -1;
	build.InterfaceLinks.assign(build.Vertices.size(), none);
	for (size_t v = 0; v < build.Vertices.size(); ++v)
	{
		const CVector w = toWorld.mulPoint(build.Vertices[v]);
		for (size_t e = 0; e < interfaces.size(); ++e)
		{
			uint k = 0;
			if (!interfaces[e].findVertex(w, threshold, k))
				continue;
			build.InterfaceLinks[v].InterfaceId = sint32(e);
			build.InterfaceLinks[v].InterfaceVertexId = k;
			build.InterfaceVertexFlag.set(sint32(v));
			CVector& p = build.Vertices[v];
			p = CVector(roundToStep(p.x), roundToStep(p.y), roundToStep(p.z));
			break;
		}
	}
}

void ApplyMeshInterfacesUsingInterfaceNormals(const std::vector<CMeshInterface>& interfaces, CMesh::CMeshBuild& build,
                                              const CMatrix& toWorld, float threshold)
{
	for (CMesh::CFace& face : build.Faces)
		for (CMesh::CCorner& corner : face.Corner)
		{
			if (corner.Vertex < 0 || size_t(corner.Vertex) >= build.Vertices.size())
				continue;
			for (const CMeshInterface& e : interfaces)
				e.snapVertex(build.Vertices[size_t(corner.Vertex)], corner.Normal, toWorld, threshold);
		}
}

typedef CQuadGrid<CNodeFace> TNodeFaceGrid;

void AddNodeToQuadGrid(const CAABBox& box, TNodeFaceGrid& grid, INode& node, TimeValue time, CExportVyx& exporter)
{
	CAABBox nodeBox;
	if (exporter.getNodeMeshBBox(node, nodeBox, time) && nodeBox.intersect(box))
	{
		vxdebug("Adding %s to mesh interface quad grid", CExportVyx::getName(node).c_str());
		CTriObjectHolder tri;
		tri.Tri = triangleObject(node, time, tri.Converted);
		if (tri.Tri)
		{
			Mesh& mesh = tri.Tri->GetMesh();
			CMatrix objectToWorld;
			CExportVyx::convertMatrix(objectToWorld, node.GetObjectTM(time));
			int count = 0;
			for (const Face& f : mesh.faces)
			{
				CNodeFace nodeFace;
				bool valid = true;
				for (int c = 0; c < 3; ++c)
				{
					if (f.v[c] >= mesh.verts.size())
					{
						valid = false;
						break;
					}
					CVector p;
					CExportVyx::convertVector(p, mesh.verts[f.v[c]]);
					nodeFace.Vertices[c] = objectToWorld.mulPoint(p);
				}
				if (!valid)
					continue;
				CAABBox faceBox;
				nodeFace.getBBox(faceBox);
				if (faceBox.intersect(box))
				{
					nodeFace.SmoothingGroup = f.smGroup;
					grid.insert(faceBox.getMin(), faceBox.getMax(), nodeFace);
					++count;
				}
			}
			vxdebug("%d faces where added", count);
		}
	}
	for (int i = 0; i < node.NumberOfChildren(); ++i)
		if (INode* child = node.GetChildNode(i))
			AddNodeToQuadGrid(box, grid, *child, time, exporter);
}

void BuildNodeFaceQuadGrid(const CAABBox& box, TNodeFaceGrid& grid, INode& root, TimeValue time, CExportVyx& exporter)
{
	CMatrix base;
	base.setRot(CVector(1, 0, 0), CVector(0, 0, 1), CVector(0, -1, 0), true);
	grid.changeBase(base);
	const CVector half = box.getHalfSize();
	float extent = 2.f * std::max(half.x, std::max(half.y, half.z));
	if (extent == 0.f)
		extent = 0.1f;
	grid.create(16, extent / 16.f);
	AddNodeToQuadGrid(box, grid, root, time, exporter);
}

CVector BuildNormalFromNodeFaces(const std::vector<const CNodeFace*>& faces)
{
	vxassert(!faces.empty());
	CVector sum(0, 0, 0);
	for (const CNodeFace* f : faces)
		sum += f->getArea() * f->getNormal();
	sum.normalize();
	return sum;
}

void ApplyMeshInterfacesUsingSceneNormals(INode& root, const std::vector<CMeshInterface>& interfaces,
                                          CMesh::CMeshBuild& build, const CMatrix& toWorld, float threshold,
                                          TimeValue time, CExportVyx& exporter)
{
	const CMatrix fromWorld = toWorld.inverted();
	TNodeFaceGrid grid(16);
	std::vector<const CNodeFace*> faces;
	const CVector t(threshold, threshold, threshold);
	for (size_t q = 0; q < interfaces.size(); ++q)
	{
		const CMeshInterface& e = interfaces[q];
		if (e.Verts.empty())
			continue;
		CAABBox box;
		e.buildBBox(box);
		// Faces within the threshold on either side count.
		box.setMinMax(box.getMin() - t, box.getMax() + t);
		grid.clear();
		BuildNodeFaceQuadGrid(box, grid, root, time, exporter);

		int count = 0;
		for (CMesh::CFace& face : build.Faces)
			for (CMesh::CCorner& corner : face.Corner)
			{
				faces.clear();
				if (corner.Vertex < 0 || size_t(corner.Vertex) >= build.Vertices.size())
					continue;
				const CVector w = toWorld.mulPoint(build.Vertices[size_t(corner.Vertex)]);
				uint k = 0;
				if (!e.findVertex(w, threshold, k))
					continue;
				grid.select(w - t, w + t);
				for (TNodeFaceGrid::CIterator it = grid.begin(); it != grid.end(); ++it)
				{
					const CNodeFace& nodeFace = *it;
					if (!(nodeFace.SmoothingGroup & uint32(face.SmoothGroup)))
						continue;
					for (const CVector& p : nodeFace.Vertices)
						if ((p - w).norm() <= threshold)
						{
							faces.push_back(&nodeFace);
							break;
						}
				}
				if (!faces.empty())
				{
					corner.Normal = fromWorld.mulVector(BuildNormalFromNodeFaces(faces));
					++count;
				}
			}
		vxdebug("%d vertices have been welded for interface %d", count, int(q));
	}
}

// The interface file and threshold of a node; false, with the warning, when it has none usable.
bool interfaceSettings(INode& node, std::string& fileName, float& threshold)
{
	fileName = CExportVyx::getScriptAppData(node, VYX3D_APPDATA_INTERFACE_FILE, std::string());
	threshold = CExportVyx::getScriptAppData(node, VYX3D_APPDATA_INTERFACE_THRESHOLD, -1.f);
	if (fileName.empty())
		return false;
	if (!(threshold >= 0.f))
	{
		vxwarning("Invalid threshold used for interface merging, in node %s",
		          CExportVyx::getVyxObjectName(node).c_str());
		return false;
	}
	return true;
}

} // namespace

// Interfaces -------------------------------------------------------------------------------------

bool CMeshInterface::buildFromMaxMesh(INode& node, TimeValue time)
{
	CTriObjectHolder tri;
	tri.Tri = triangleObject(node, time, tri.Converted);
	if (!tri.Tri)
		return false;
	CMatrix objectToWorld;
	CExportVyx::convertMatrix(objectToWorld, node.GetObjectTM(time));
	std::vector<CVector> border;
	CVector n;
	buildMeshBorder(tri.Tri->GetMesh(), border, objectToWorld, n);
	const size_t count = border.size();
	Verts.resize(count);
	for (size_t i = 0; i < count; ++i)
		Verts[i].Pos = border[i];
	for (size_t i = 0; i < count; ++i)
	{
		const CVector& prev = Verts[(i + count - 1) % count].Pos;
		const CVector& next = Verts[(i + 1) % count].Pos;
		const CVector a = (Verts[i].Pos - prev) ^ n;
		const CVector b = (next - Verts[i].Pos) ^ n;
		Verts[i].Normal = a + b;
		Verts[i].Normal.normalize();
	}
	return true;
}

void CMeshInterface::buildBBox(CAABBox& box) const
{
	vxassert(!Verts.empty());
	if (Verts.empty())
		return;
	box.setCenter(Verts[0].Pos);
	box.setHalfSize(CVector(0, 0, 0));
	for (const CMeshInterfaceVertex& v : Verts)
		box.extend(v.Pos);
}

bool CMeshInterface::findVertex(const CVector& pos, float threshold, uint& index) const
{
	for (size_t k = 0; k < Verts.size(); ++k)
		if ((Verts[k].Pos - pos).norm() < threshold)
		{
			index = uint(k);
			return true;
		}
	return false;
}

bool CMeshInterface::snapVertex(CVector& position, CVector& normal, const CMatrix& toWorld, float threshold) const
{
	const CVector w = toWorld.mulPoint(position);
	uint k = 0;
	if (!findVertex(w, threshold, k))
		return false;
	const CMatrix fromWorld = toWorld.inverted();
	position = fromWorld.mulPoint(Verts[k].Pos);
	normal = fromWorld.mulVector(Verts[k].Normal);
	return true;
}

void CNodeFace::getBBox(CAABBox& box) const
{
	box.setCenter(Vertices[0]);
	box.setHalfSize(CVector(0, 0, 0));
	box.extend(Vertices[1]);
	box.extend(Vertices[2]);
}

CVector CNodeFace::getNormal() const
{
	CVector n = (Vertices[1] - Vertices[0]) ^ (Vertices[2] - Vertices[1]);
	n.normalize();
	return n;
}

float CNodeFace::getArea() const
{
	return 0.5f * ((Vertices[1] - Vertices[0]) ^ (Vertices[2] - Vertices[0])).norm();
}

// Border loops -----------------------------------------------------------------------------------

CVector getFaceNormal(Mesh& mesh, const CMatrix& toWorld, int face)
{
	CVector p[3];
	for (int c = 0; c < 3; ++c)
	{
		const DWORD_t v = mesh.faces[size_t(face)].v[c];
		CVector local(0, 0, 0);
		if (v < mesh.verts.size())
			CExportVyx::convertVector(local, mesh.verts[v]);
		p[c] = toWorld.mulPoint(local);
	}
	CVector n = (p[1] - p[0]) ^ (p[2] - p[1]);
	n.normalize();
	return n;
}

void buildMeshBorder(Mesh& mesh, std::vector<CVector>& border, const CMatrix& toWorld, CVector& meanNormal)
{
	meanNormal = CVector(0, 0, 0);
	std::map<CEdgeKey, uint> edges;
	for (int f = 0; f < mesh.getNumFaces(); ++f)
	{
		meanNormal += getFaceNormal(mesh, toWorld, f);
		const DWORD_t* v = mesh.faces[size_t(f)].v;
		for (int e = 0; e < 3; ++e)
		{
			// A new key keeps this face's order of its two indices.
			auto it = edges.emplace(CEdgeKey{v[e], v[(e + 1) % 3]}, 0).first;
			++it->second;
		}
	}
	meanNormal.normalize();

	std::vector<CEdgeKey> open;
	for (const auto& [key, count] : edges)
		if (count == 1)
			open.push_back(key);
	border.clear();
	if (open.empty())
		return;

	auto point = [&](uint32 index)
	{
		CVector p(0, 0, 0);
		if (index < mesh.verts.size())
			CExportVyx::convertVector(p, mesh.verts[index]);
		return toWorld.mulPoint(p);
	};
	border.push_back(point(open.front().A));
	uint32 current = open.front().B;
	open.erase(open.begin());
	for (;;)
	{
		auto it =
		    std::find_if(open.begin(), open.end(), [&](const CEdgeKey& k) { return k.A == current || k.B == current; });
		if (it == open.end())
			break;
		border.push_back(point(current));
		current = it->A == current ? it->B : it->A;
		open.erase(it);
	}
}

// Loading and applying ---------------------------------------------------------------------------

bool BuildMeshInterfaces(const std::string& fileNameIn, std::vector<CMeshInterface>& interfaces, CExportVyx& exporter,
                         TimeValue time)
{
	std::vector<INode*> before;
	exporter.getObjectNodes(before, time);

	std::string fileName = fileNameIn;
	if (CFile::getExtension(fileName).empty())
		fileName += ".max";
	const std::string escaped = scriptString(fileName);

	Interface* ip = exporter.getInterface();
	vxassert(ip);
	if (!ip)
		return false;

	// The scene's materials carry unique names while the merge runs.
	std::map<std::string, std::string> names;
	{
		MtlBaseLib& lib = ip->GetMaterialLibrary();
		for (int j = 0; j < lib.Count(); ++j)
			if (MtlBase* m = lib[j])
			{
				const std::string tmp = "VyxAutoMergeRenamedTmp" + std::to_string(j);
				names[tmp] = m->GetName();
				m->SetName(tmp);
			}
	}

	const bool merged =
	    CExportVyx::scriptEvaluate("mergeMAXFile \"" + escaped + "\" #noRedraw #mergeDups", nullptr, ScriptNoResult);
	if (!merged)
	{
		vxwarning("Unable to merge %s", fileName.c_str());
		CExportVyx::scriptEvaluate("print \"Failed to load mesh interfaces " + escaped + "\"", nullptr, ScriptNoResult);
	}

	// Every material gets back the name it had, the merged ones theirs.
	{
		MtlBaseLib& lib = ip->GetMaterialLibrary();
		for (int j = 0; j < lib.Count(); ++j)
			if (MtlBase* m = lib[j]; m && !names.count(m->GetName()))
			{
				const std::string tmp = "VyxAutoMergeRenamed" + std::to_string(j);
				names[tmp] = m->GetName();
				m->SetName(tmp);
			}
		for (int j = 0; j < lib.Count(); ++j)
			if (MtlBase* m = lib[j])
			{
				auto it = names.find(m->GetName());
				if (it != names.end())
					m->SetName(it->second);
			}
	}
	if (!merged)
		return false;

	std::vector<INode*> after;
	exporter.getObjectNodes(after, time);
	std::vector<INode*> newNodes;
	for (INode* n : after)
		if (std::find(before.begin(), before.end(), n) == before.end())
			newNodes.push_back(n);
	if (newNodes.empty())
		vxwarning("Couldn't find interface : %s", fileName.c_str());

	for (INode* n : newNodes)
	{
		CMeshInterface e;
		if (!e.buildFromMaxMesh(*n, time))
			vxwarning("unable to build interface from %s", CExportVyx::getVyxObjectName(*n).c_str());
		else if (!e.Verts.empty())
		{
			vxdebug("adding interface %d from %s", int(interfaces.size()), CExportVyx::getVyxObjectName(*n).c_str());
			interfaces.push_back(std::move(e));
		}
	}
	for (INode* n : newNodes)
		ip->DeleteNode(n, FALSE);
	return true;
}

void CExportVyx::applyInterfaceToMeshBuild(INode& node, CMesh::CMeshBuild& build, const CMatrix& toWorld,
                                           TimeValue time)
{
	vxdebug("===============================================");
	vxdebug("Applying interface on : %s", getName(node).c_str());
	std::string fileName;
	float threshold = -1.f;
	if (!interfaceSettings(node, fileName, threshold))
		return;
	std::vector<CMeshInterface> interfaces;
	if (!BuildMeshInterfaces(fileName, interfaces, *this, time))
		return;
	build.InterfaceVertexFlag.resize(uint32(build.Vertices.size()));
	build.InterfaceVertexFlag.clearAll();
	AddInterfacesToMeshBuild(interfaces, build, toWorld, threshold);
	if (getScriptAppData(node, VYX3D_APPDATA_GET_INTERFACE_NORMAL_FROM_SCENE_OBJECTS, 0) != 0)
	{
		if (INode* root = getRootNode())
			ApplyMeshInterfacesUsingSceneNormals(*root, interfaces, build, toWorld, threshold, time, *this);
	}
	else
		ApplyMeshInterfacesUsingInterfaceNormals(interfaces, build, toWorld, threshold);
}

bool CExportVyx::selectInterfaceVertices(INode& node, TimeValue time)
{
	std::string fileName = getScriptAppData(node, VYX3D_APPDATA_INTERFACE_FILE, std::string());
	if (fileName.empty())
	{
		vxwarning("SelectInterfaceVertices : This node has no mesh interface : %s", getVyxObjectName(node).c_str());
		return false;
	}
	float threshold = -1.f;
	if (!interfaceSettings(node, fileName, threshold))
		return false;
	std::vector<CMeshInterface> interfaces;
	if (!BuildMeshInterfaces(fileName, interfaces, *this, time))
		return false;

	Object* obj = node.EvalWorldState(time).obj;
	if (!obj)
		return false;
	if (!obj->CanConvertToType(triObjectClassID))
		return true;
	CTriObjectHolder tri;
	tri.Tri = triangleObject(node, time, tri.Converted);
	// Only the node's own mesh can show a selection.
	if (!tri.Tri || tri.Converted)
		return false;
	Mesh& mesh = tri.Tri->GetMesh();
	CMatrix objectToWorld;
	convertMatrix(objectToWorld, node.GetObjectTM(time));
	mesh.vertSel.SetSize(mesh.getNumVerts());
	mesh.vertSel.ClearAll();
	for (int v = 0; v < mesh.getNumVerts(); ++v)
	{
		CVector p;
		convertVector(p, mesh.verts[size_t(v)]);
		const CVector w = objectToWorld.mulPoint(p);
		uint k = 0;
		for (const CMeshInterface& e : interfaces)
			if (e.findVertex(w, threshold, k))
			{
				mesh.vertSel.Set(v);
				break;
			}
	}
	mesh.dispFlags |= DISP_SELVERTS;
	mesh.selLevel = int(DISP_SELVERTS);
	return true;
}
