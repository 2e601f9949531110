// The flare shape of a flare helper object: its flares and settings, read by parameter name.
#include <cstdio>

#include "export_vyx.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Each channel times 255, truncated to an integer and kept to its low byte; opaque.
uint8 channel(float c)
{
	const float v = c * 255.f;
	// A float outside the sint32 range has no defined conversion, so it gives 0; so does a NaN,
	// which fails both comparisons. Values above 1 or below 0 wrap rather than clamp: 1.5 gives
	// 382.5, then 382, then 126.
	return v > -2147483648.f && v < 2147483648.f ? uint8(sint32(v)) : 0;
}

CRGBA flareColor(const Point3& c)
{
	return CRGBA(channel(c.x), channel(c.y), channel(c.z), 255);
}

} // namespace

CFlareShape* CExportVyx::buildFlare(INode& node, TimeValue time)
{
	// The shape is handed back as a raw pointer, and nothing here deletes it. No failed read stops
	// the export: the shape is returned with whatever could be read.
	auto* flare = new CFlareShape;
	// The node's parameters include its object's; all are read at time 0.
	auto read = [&node](const char* name, ParamType2 type, void* value)
	{ return getValueByNameUsingParamBlock2(node, name, type, value, 0); };

	// The flare object always has these; neutral values stand in when one is missing.
	Point3 color(1.f, 1.f, 1.f);
	// The value goes through a void pointer, so each variable's type has to match the type
	// constant beside it: a Point3 for a colour, an int for a boolean.
	read("ColorParam", TYPE_RGBA, &color);
	flare->setColor(flareColor(color));
	float persistence = 1.f;
	read("PersistenceParam", TYPE_FLOAT, &persistence);
	flare->setPersistence(persistence);
	float spacing = flare->getFlareSpacing();
	// The second spelling is tried only when the first fails. The warning is given when both do,
	// and the shape then keeps its own spacing.
	if (read("Spacing", TYPE_FLOAT, &spacing) || read("spacing", TYPE_FLOAT, &spacing))
		flare->setFlareSpacing(spacing);
	else
		vxwarning("FAILED CFlareShape Spacing");
	int attenuable = 0;
	read("Attenuable", TYPE_BOOL, &attenuable);
	if (attenuable)
	{
		flare->setAttenuable(true);
		// Starting from the shape's own range makes the call below write back the same value when
		// the parameter is missing.
		float range = flare->getAttenuationRange();
		read("AttenuationRange", TYPE_FLOAT, &range);
		flare->setAttenuationRange(range);
	}
	int keepSize = 0;
	read("FirstFlareKeepSize", TYPE_BOOL, &keepSize);
	flare->setFirstFlareKeepSize(keepSize != 0);
	int dazzle = 0;
	read("HasDazzle", TYPE_BOOL, &dazzle);
	if (dazzle)
	{
		flare->enableDazzle(true);
		Point3 dazzleColor(0.f, 0.f, 0.f);
		// Unlike the main colour, a missing dazzle colour is not replaced by the local one: the
		// shape keeps its own.
		if (read("DazzleColor", TYPE_RGBA, &dazzleColor))
			flare->setDazzleColor(flareColor(dazzleColor));
		float range = flare->getDazzleAttenuationRange();
		read("DazzleAttenuationRange", TYPE_FLOAT, &range);
		flare->setDazzleAttenuationRange(range);
	}
	float maxViewDist = 1000.f;
	read("MaxViewDist", TYPE_FLOAT, &maxViewDist);
	flare->setMaxViewDist(maxViewDist);
	float maxViewDistRatio = 0.9f;
	read("MaxViewDistRatio", TYPE_FLOAT, &maxViewDistRatio);
	flare->setMaxViewDistRatio(maxViewDistRatio);

	// A missing value of a flare repeats the previous flare's.
	float size = 1.f, pos = 0.f;
	// Declared outside the loop so that it carries over; flare 0 falls back to size 1, position 0
	// and unused.
	int used = 0;
	for (uint i = 0; i < CFlareShape::MaxFlareNum; ++i)
	{
		// The longest name, texFileName with a ten-digit index, takes 22 bytes with its
		// terminator.
		char name[32];
		std::snprintf(name, sizeof(name), "size%u", i);
		read(name, TYPE_FLOAT, &size);
		flare->setSize(i, size);
		std::snprintf(name, sizeof(name), "pos%u", i);
		read(name, TYPE_FLOAT, &pos);
		flare->setRelativePos(i, pos);
		std::snprintf(name, sizeof(name), "flareUsed%u", i);
		read(name, TYPE_BOOL, &used);
		if (used)
		{
			// Local to each turn, so a missing file name does not repeat the previous flare's.
			std::string file;
			std::snprintf(name, sizeof(name), "texFileName%u", i);
			read(name, TYPE_STRING, &file);
			flare->setTexture(i, new CTextureFile(convertTexturePath(file, _AbsolutePath)));
		}
		else
			flare->setTexture(i, nullptr);
	}

	std::string occlusionMesh;
	if (read("occlusionTestMesh", TYPE_STRING, &occlusionMesh))
		flare->setOcclusionTestMeshName(CFile::getFilename(occlusionMesh));
	// Shared by three reads, but each setter runs only after its own read succeeds, so no earlier
	// answer reaches it.
	int flag = 0;
	if (read("occlusionTestMeshInheritScaleRot", TYPE_BOOL, &flag))
		flare->setOcclusionTestMeshInheritScaleRot(flag != 0);
	if (read("scaleWhenDisappear", TYPE_BOOL, &flag))
		flare->setScaleWhenDisappear(flag != 0);
	float value = 0.f;
	if (read("sizeDisappear", TYPE_FLOAT, &value))
		flare->setSizeDisappear(value);
	if (read("angleDisappear", TYPE_FLOAT, &value))
		flare->setAngleDisappear(value);
	if (read("lookAtMode", TYPE_BOOL, &flag))
		flare->setLookAtMode(flag != 0);

	Matrix3 local;
	// The position is the one thing taken at the caller's time.
	getLocalMatrix(local, node, time);
	CVector position;
	convertVector(position, local.GetTrans());
	flare->getDefaultPos()->setDefaultValue(position);
	return flare;
}
