// The LOD character build of a skinned node. Its builder belongs with the character export,
// which is not written yet: until then no node gives one.
#include "export_vyx.h"
#include "vyx/3d/lod_character_shape.h"

bool CExportVyx::buildLodCharacter(VX3D::CLodCharacterShapeBuild& /* build */, INode& /* node */,
                                   TimeValue /* time */, const TInodePtrInt* /* nodeMap */)
{
	return false;
}
