// The export options: lighting settings of the export utility, copied into every exporter, and
// the sink through which the lighting steps report progress.
#ifndef VX_EXPORT_OPTIONS_H
#define VX_EXPORT_OPTIONS_H

#include <string>

#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

// A progress sink; the progress window implements it.
class IProgress
{
public:
	virtual ~IProgress() = default;
	// Replaces information line n (0 to 13).
	virtual void setLine(VXMISC::sint32 line, const std::string& text) = 0;
	// Lets the sink handle what waits for it; never waits.
	virtual void update() = 0;
};

class CExportOptions
{
public:
	bool Shadow = false;
	bool ExportLighting = false;
	bool ExportBgColor = true;
	bool OutputLightmapLog = false;
	std::string LightmapPath = "c:\\temp";
	VXMISC::sint32 LightMethod = 0; // 0 ray traced, 1 soft shadow
	float LumelSize = 0.25f;
	VXMISC::sint32 OverSampling = 1; // samples per lumel along an axis: 1, 2, 4 or 8
	bool ExcludeNonSelected = false;
	IProgress* Progress = nullptr; // not owned, never stored
	bool ShowLumel = false;
	bool TestSurfaceLighting = true;
	float SurfaceCellSize = 1.5f;
	float SurfaceDeltaZ = 0.8f;

	// The options file (version 6): each version put its new fields in front of the older ones.
	void serial(VXMISC::IStream& f);
};

#endif
