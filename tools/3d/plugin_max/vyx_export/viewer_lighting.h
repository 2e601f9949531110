// The lighting of the viewer launch's instance group: the lighter that reports to a progress
// window, and the light description made from the export options.
#ifndef VX_VIEWER_LIGHTING_H
#define VX_VIEWER_LIGHTING_H

#include <map>
#include <string>

#include "ig_lighter_lib.h"
#include "progress.h"
#include "vyx/3d/instance_lighter.h"
#include "vyx/misc/smart_ptr.h"

class CExportVyx;

class CMaxInstanceLighter : public VX3D::CInstanceLighter
{
public:
	// Line 0 shows the message, the bar the fraction (out of 100).
	void progress(const char* message, float progress) override;

	CProgressBar Progress;
};

// The group lit by the scene's lights into a new group (the caller's), with the shapes as
// obstacles; the retriever bank and world it made for surface lighting are left to the caller.
VX3D::CInstanceGroup* lightViewerGroup(CExportVyx& exporter, Interface& ip, const VX3D::CInstanceGroup& group,
                                       const std::map<std::string, VXMISC::CRefPtr<VX3D::IShape>>& shapes,
                                       const VXMISC::CVector& sunDirection, TimeValue time,
                                       VXPACS::CRetrieverBank*& bank, VXPACS::CGlobalRetriever*& world);

#endif
