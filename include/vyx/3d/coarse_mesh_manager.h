// Batches the coarse meshes of distant instances into one draw.
#ifndef VX3D_COARSE_MESH_MANAGER_H
#define VX3D_COARSE_MESH_MANAGER_H

#include <string>

namespace VX3D
{

class CCoarseMeshManager
{
public:
	void setTextureFile(const std::string& file) { _TextureFile = file; }
	const std::string& getTextureFile() const { return _TextureFile; }

private:
	std::string _TextureFile;
};

} // namespace VX3D

#endif
