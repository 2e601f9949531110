// The collision geometry of one instance group: welded vertices and faces carrying a surface and
// a material; written as a .cmb file.
#ifndef VX_PACS_COLLISION_MESH_BUILD_H
#define VX_PACS_COLLISION_MESH_BUILD_H

#include <functional>
#include <string>
#include <vector>

#include "vyx/misc/common.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/vector.h"
#include "vyx/pacs/fixed_vector_2.h"

namespace VXPACS
{

// Edge k runs from V[(k+1)%3] to V[(k+2)%3].
class CCollisionFace
{
public:
	uint32 V[3] = {0, 0, 0};
	bool Visibility[3] = {false, false, false};
	sint32 Surface = 0;
	sint32 Material = 0;
	sint32 Edge[3] = {0, 0, 0};
	sint32 InternalSurface = 0;
	bool EdgeFlags[3] = {false, false, false};

	void serial(VXMISC::IStream& f);
};

class CCollisionMeshBuild
{
public:
	std::vector<VXMISC::CVector> Vertices;
	std::vector<CCollisionFace> Faces;

	// Links the exterior faces (Surface < 0) or the interior ones (Surface != -1); issues are
	// appended to errors, each face they name followed by what faceOrigin tells of it.
	void link(bool linkInterior, std::vector<std::string>& errors,
	          const std::function<std::string(uint32 face)>& faceOrigin = nullptr);
	VXMISC::CVector computeCenterTranslation() const;
	void translate(const VXMISC::CVector& translation);
	// A face naming a vertex beyond the list is refused on reading.
	void serial(VXMISC::IStream& f);
};

} // namespace VXPACS

#endif
