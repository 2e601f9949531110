/*
 * Passes the export options through a stream in one fixed order, newest fields first, so an older
 * file simply joins the same sequence further down.
 */
#include "export_options.h"

#include "vyx/misc/stream.h"

using namespace VXMISC;

void CExportOptions::serial(IStream& f)
{
	const uint32 version = f.serialVersion(6);
	if (version < 1 || version > 6)
		return;
	if (version >= 6)
		f.serial(OutputLightmapLog);
	if (version >= 5)
	{
		// Holds a place in the layout: leaving it out would shift the fields after it.
		bool reserved = false;
		f.serial(reserved);
	}
	if (version >= 4)
		f.serial(SurfaceDeltaZ);
	if (version >= 3)
	{
		f.serial(TestSurfaceLighting);
		f.serial(SurfaceCellSize);
	}
	if (version >= 2)
		f.serial(ExportBgColor);
	f.serial(ShowLumel);
	f.serial(Shadow);
	f.serial(ExportLighting);
	f.serial(LightmapPath);
	f.serial(LightMethod);
	f.serial(LumelSize);
	f.serial(OverSampling);
	f.serial(ExcludeNonSelected);
}
