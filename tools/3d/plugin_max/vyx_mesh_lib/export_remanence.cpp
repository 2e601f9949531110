// The remanence segment of a spline node: its corners, its one material and its trail settings.
#include <cstdio>
#include <memory>

#include "export_vyx.h"
#include "vyx/3d/material.h"
#include "vyx/3d/seg_remanence_shape.h"

using namespace VXMISC;
using namespace VX3D;

void CExportVyx::reportNodeError(const char* format, INode& node)
{
	// Text longer than 511 characters is cut, since the last byte holds the terminator.
	char text[512];
	std::snprintf(text, sizeof(text), format, node.GetName());
	outputErrorMessage(text);
}

namespace
{
// The pieces of the node's one curve: -1 when it gives no curves, 0 when not one curve.
int curvePieces(INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || obj->SuperClassID() != SHAPE_CLASS_ID)
		return -1;
	auto& spline = static_cast<ShapeObject&>(*obj);
	return spline.NumberOfCurves() == 1 ? spline.NumberOfPieces(time, 0) : 0;
}

int sliceNumber(INode& node)
{
	// Two is both the default and the lower bound, so a stored 0 or negative number also gives 2.
	return std::max(CExportVyx::getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, 2), 2);
}
} // namespace

// An empty string means no fault. Nodes without the remanence flag pass, and so do nodes without a
// usable curve, which buildRemanence reports itself.
std::string CExportVyx::remanenceSettingsFault(INode& node, TimeValue time)
{
	if (getScriptAppData(node, VYX3D_APPDATA_USE_REMANENCE, 0) == 0)
		return {};
	const int slices = sliceNumber(node), pieces = curvePieces(node, time);
	// The trail is counted as slices + 1 rows of pieces + 1 corners; the product is taken in 64
	// bits so that large settings can't overflow and slip under the limit.
	if (pieces < 1 || (uint64(slices) + 1) * uint64(pieces + 1) <= CSegRemanenceShape::MaxTrailVertices)
		return {};
	// The same inequality solved for the slices: were the maximum 1000 vertices, 4 corners would
	// allow 1000 / 4 - 1 = 249 slices, as (249 + 1) * 4 is exactly 1000.
	return "Remanence slice number is " + std::to_string(slices) + ", it must be at most " +
	       std::to_string(CSegRemanenceShape::MaxTrailVertices / uint64(pieces + 1) - 1) + " for its " +
	       std::to_string(pieces + 1) + " corners";
}

CSegRemanenceShape* CExportVyx::buildRemanence(INode& node, TimeValue time)
{
	if (const std::string why = remanenceSettingsFault(node, time); !why.empty())
	{
		vxwarning("%s is not exported: its %s", ScriptNodeRef(node.GetName()).c_str(), why.c_str());
		return nullptr;
	}
	auto shape = std::make_unique<CSegRemanenceShape>();
	shape->setNumSlices(uint32(sliceNumber(node)));
	const float period = getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD, 0.02f);
	// Periods and rollup ratios of zero or less fall back to the defaults used for an unset
	// property.
	shape->setSliceTime(period > 0.f ? period : 0.02f);
	const float rollup = getScriptAppData(node, VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO, 1.f);
	shape->setRollupRatio(rollup > 0.f ? rollup : 1.f);

	std::vector<CMaterial> materials;
	CMaxBaseBuild maxBaseBuild;
	buildMaterials(materials, maxBaseBuild, node, time);
	// The segment takes a single material, so none at all is refused just like several.
	if (materials.size() != 1)
	{
		reportNodeError("The remanent segment %s should have a single material", node);
		return nullptr;
	}
	shape->setMaterial(materials[0]);

	const int pieces = curvePieces(node, time);
	if (pieces < 0)
	{
		reportNodeError("Can't get curves from %s", node);
		return nullptr;
	}
	// Valid only because a negative piece count has returned above: that covers both a null object
	// and one that isn't a shape.
	auto& spline = static_cast<ShapeObject&>(*node.EvalWorldState(time).obj);
	if (pieces < 1)
	{
		reportNodeError("Remanence export : %s should only contain one curve with at least one segment!", node);
		return nullptr;
	}
	// The corners: the start of the first piece, then the end of every piece, in pivot space.
	shape->setNumCorners(uint(pieces) + 1);
	// Object to world, then world back to the node's pivot: what remains is the object's offset
	// from its pivot.
	CMatrix offset;
	convertMatrix(offset, node.GetObjectTM(time) * Inverse(node.GetNodeTM(time)));
	for (int i = 0; i <= pieces; ++i)
	{
		CVector corner;
		// With 3 pieces, i = 0 gives the start of piece 0, and i = 1, 2, 3 give the ends of pieces
		// 0, 1 and 2: 4 corners in all.
		convertVector(corner,
		              i == 0 ? spline.InterpPiece3D(time, 0, 0, 0.f) : spline.InterpPiece3D(time, 0, i - 1, 1.f));
		shape->setCorner(uint(i), offset.mulPoint(corner));
	}
	shape->setShiftTexture(getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SHIFTING_TEXTURE, 0) != 0);
	if (getScriptAppData(node, VYX3D_APPDATA_EXPORT_ANIMATED_MATERIALS, 0) != 0 && !maxBaseBuild.MaterialInfo.empty())
		shape->setAnimatedMaterial(maxBaseBuild.MaterialInfo[0].Name);

	Matrix3 local;
	getLocalMatrix(local, node, time);
	CVector scale, position;
	CQuat rotation;
	decompMatrix(scale, rotation, position, local);
	shape->getDefaultScale()->setDefaultValue(scale);
	shape->getDefaultRotQuat()->setDefaultValue(rotation);
	shape->getDefaultPos()->setDefaultValue(position);
	return shape.release();
}
