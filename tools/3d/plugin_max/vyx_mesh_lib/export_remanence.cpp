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
	char text[512];
	std::snprintf(text, sizeof(text), format, node.GetName());
	outputErrorMessage(text);
}

CSegRemanenceShape* CExportVyx::buildRemanence(INode& node, TimeValue time)
{
	auto shape = std::make_unique<CSegRemanenceShape>();
	const int slices = getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, 2);
	shape->setNumSlices(uint32(std::max(slices, 2)));
	const float period = getScriptAppData(node, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD, 0.02f);
	shape->setSliceTime(period > 0.f ? period : 0.02f);
	const float rollup = getScriptAppData(node, VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO, 1.f);
	shape->setRollupRatio(rollup > 0.f ? rollup : 1.f);

	std::vector<CMaterial> materials;
	CMaxBaseBuild maxBaseBuild;
	buildMaterials(materials, maxBaseBuild, node, time);
	if (materials.size() != 1)
	{
		reportNodeError("The remanent segment %s should have a single material", node);
		return nullptr;
	}
	shape->setMaterial(materials[0]);

	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || obj->SuperClassID() != SHAPE_CLASS_ID)
	{
		reportNodeError("Can't get curves from %s", node);
		return nullptr;
	}
	auto& spline = static_cast<ShapeObject&>(*obj);
	const int pieces = spline.NumberOfCurves() == 1 ? spline.NumberOfPieces(time, 0) : 0;
	if (pieces < 1)
	{
		reportNodeError("Remanence export : %s should only contain one curve with at least one segment!", node);
		return nullptr;
	}
	// The corners: the start of the first piece, then the end of every piece, in pivot space.
	shape->setNumCorners(uint(pieces) + 1);
	CMatrix offset;
	convertMatrix(offset, node.GetObjectTM(time) * Inverse(node.GetNodeTM(time)));
	for (int i = 0; i <= pieces; ++i)
	{
		CVector corner;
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
