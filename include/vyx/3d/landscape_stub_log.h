// The calls that reach the parts of the tessellation not built yet: each such body records its
// name here, so that the landscape and zone code can be checked against what it asks of them.
#ifndef VX3D_LANDSCAPE_STUB_LOG_H
#define VX3D_LANDSCAPE_STUB_LOG_H

#include <string>
#include <vector>

namespace VX3D
{

// Render thread only, like the landscape itself.
std::vector<std::string>& landscapeStubLog();
void recordLandscapeStub(const std::string& name);
// Number of entries equal to name.
size_t countLandscapeStub(const std::string& name);

} // namespace VX3D

#endif
