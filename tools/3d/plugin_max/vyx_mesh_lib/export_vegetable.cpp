// The vegetable shape of a node: its mesh as one plain render pass, with its lighting,
// sidedness, blending and bending settings.
#include "export_vyx.h"
#include "vyx/3d/mesh.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;
using namespace VX3D;

// Returns false after an error message when the coordinates, matrix blocks or render passes do not
// fit, and without one when the node gives no triangle mesh. The shape is built only at the very
// end, so a false leaves it untouched.
bool CExportVyx::buildVegetableShape(CVegetableShape& shape, INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return false;
	auto* tri = static_cast<TriObject*>(obj->ConvertToType(time, triObjectClassID));
	if (!tri)
		return false;
	Matrix3 local;
	getLocalMatrix(local, node, time);
	CMatrix nodeMatrix;
	convertMatrix(nodeMatrix, local);
	CMeshBase::CMeshBaseBuild baseBuild;
	CMaxBaseBuild maxBaseBuild;
	buildBaseMeshInterface(baseBuild, maxBaseBuild, node, time, nodeMatrix);
	CMesh::CMeshBuild meshBuild;
	buildMeshInterface(*tri, meshBuild, baseBuild.Materials, maxBaseBuild, node, time, nullptr, CMatrix(), CMatrix(),
	                   false);
	// Coordinates the mesh has are kept only for a material whose texture maps them.
	bool hasCoordinates = false;
	// Has to run before the triangle object is deleted below. Channels start at 1, since the host
	// keeps vertex colours in channel 0. The answer only serves to make the error message more
	// exact.
	for (int channel = 1; channel < tri->GetMesh().getNumMaps() && !hasCoordinates; ++channel)
		hasCoordinates = tri->GetMesh().mapSupport(channel) && tri->GetMesh().getNumMapVerts(channel) > 0;
	// Deleted only when the conversion made a new object; otherwise it is the scene's own.
	if (tri != obj)
		tri->DeleteThis();
	if (!(meshBuild.VertexFlags & CVertexBuffer::TexCoord0Flag))
	{
		std::string text = "Can't build vegetable mesh: need UV1 coordinates";
		if (hasCoordinates)
			text += ": its material maps no texture on them, so its coordinates are not kept";
		outputErrorMessage(text);
		return false;
	}
	CMesh mesh;
	mesh.build(baseBuild, meshBuild);
	// One matrix block and one pass in it are required, because the shape takes a single primitive
	// block, the one at (0, 0).
	if (mesh.getNbMatrixBlock() != 1)
	{
		outputErrorMessage("The object can't be skinned");
		return false;
	}
	if (mesh.getNbRdrPass(0) != 1)
	{
		// The log keeps the exporter's own words; the user and a batch's failure line are told what
		// they mean.
		vxinfo("The object must have less than one material!");
		outputErrorMessage("The object must have at most one material");
		return false;
	}

	CVegetableShapeBuild build;
	build.VB = mesh.getVertexBuffer();
	build.PB = mesh.getRdrPassPrimitiveBlock(0, 0);
	// A stored 0, also the default, means blending is on.
	build.AlphaBlend = getScriptAppData(node, VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND, 0) == 0;
	if (build.AlphaBlend)
	{
		build.PrecomputedLighting = true;
		build.DoubleSided = true;
		build.Lighted = getScriptAppData(node, VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_ON_LIGHTED, 0) == 0;
	}
	else
	{
		// Without blending, 0 gives lighted and precomputed, 1 lighted but not precomputed, and 2
		// neither.
		const int lighting = getScriptAppData(node, VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_OFF_LIGHTED, 0);
		build.Lighted = lighting != 2;
		build.PrecomputedLighting = lighting == 0;
		build.DoubleSided = getScriptAppData(node, VYX3D_APPDATA_VEGETABLE_DOUBLE_SIDED, 0) != 0;
	}
	// Read only with precomputed lighting; otherwise the field keeps the value the build started
	// with.
	if (build.PrecomputedLighting)
		build.BestSidedLighting = getScriptAppData(node, VYX3D_APPDATA_VEGETABLE_FORCE_BEST_SIDED_LIGHTING, 0) != 0;
	build.BendWeightFactor = getScriptAppData(node, VYX3D_APPDATA_BEND_FACTOR, 1.f);
	build.BendCenterMode = getScriptAppData(node, VYX3D_APPDATA_BEND_CENTER, 0) == 1 ? BendCenterZ : BendCenterNull;
	shape.build(build);
	return true;
}
