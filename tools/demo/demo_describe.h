// The demo's describers: what an exported file holds, read back with the engine, in the words
// of the report.
#ifndef VX_DEMO_DESCRIBE_H
#define VX_DEMO_DESCRIBE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace VXDEMO
{

// "1 shape", "2 shapes"; with a plural, "2 processes".
std::string counted(size_t n, const char* what, const char* plural = nullptr);
// "1204 bytes": the file's size.
std::string sizeText(const std::string& path);

// A shape, a skeleton or a water shape; empty when it does not read. Whether a mesh is skinned.
std::string describeShape(const std::string& path, bool& skinned);
// An animation's tracks by kind and its length; empty when it does not read.
std::string describeAnimation(const std::string& path, double& length);
// Any exported file by its extension; empty when it does not read.
std::string describeFile(const std::string& path);
// A .ps: its system's name and its located with what is bound to them, the editor's names kept;
// throws the reason when it does not read.
std::string describeParticleSystem(const std::string& ps);

// A water pool bank (.wpf) read through the engine's pool manager, which is reset before and
// after; throws the reason when it does not read.
struct CWaterPoolBank
{
	std::string Text; // each pool: its id, name, size and damping
	size_t Pools = 0;
	std::map<uint32_t, std::string> Names; // by pool id
};
CWaterPoolBank readWaterPools(const std::string& wpf);

} // namespace VXDEMO

#endif
