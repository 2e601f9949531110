// The mesh-base part of every mesh shape: its materials, and the shape-side descriptions of its
// animated materials and blend-shape factors.
#ifndef VX3D_MESH_BASE_H
#define VX3D_MESH_BASE_H

#include <map>
#include <string>
#include <vector>

#include "vyx/3d/material.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/track.h"

namespace VX3D
{

// The default texture-matrix tracks of one texture stage.
class CTexMatDefaultTracks
{
public:
	CTrackDefaultFloat DefaultUTrans, DefaultVTrans, DefaultUScale, DefaultVScale, DefaultWRot;

	CTexMatDefaultTracks() { setDefaultValues(); }
	void setDefaultValues();
	// WRot is not stored: it keeps its default.
	void serial(VXMISC::IStream& f);
};

class CMeshBase : public IShape
{
public:
	// One animated material: its default tracks and its animated textures by id.
	class CMaterialBase : public VXMISC::CRefCount
	{
	public:
		std::string Name;
		CTrackDefaultRGBA DefaultAmbient;
		CTrackDefaultRGBA DefaultDiffuse;
		CTrackDefaultRGBA DefaultSpecular;
		CTrackDefaultFloat DefaultShininess;
		CTrackDefaultRGBA DefaultEmissive;
		CTrackDefaultFloat DefaultOpacity;
		CTrackDefaultInt DefaultTexture;
		CTexMatDefaultTracks DefaultTexMatTracks[IDRV_MAT_MAXTEXTURES];
		std::map<uint32, VXMISC::CSmartPtr<ITexture>> _AnimatedTextures;

		void setAnimatedTexture(uint32 id, ITexture* texture) { _AnimatedTextures[id] = texture; }
		bool validAnimatedTexture(uint32 id) const { return _AnimatedTextures.count(id) != 0; }
		ITexture* getAnimatedTexture(uint32 id) const;
		void serial(VXMISC::IStream& f);
	};

	// The shape side of one blend shape: its name and default factor.
	class CMorphBase : public VXMISC::CRefCount
	{
	public:
		std::string Name;
		CTrackDefaultFloat DefaultFactor;

		// The name alone is stored.
		void serial(VXMISC::IStream& f) { f.serial(Name); }
	};

	uint32 getNbMaterial() const { return uint32(_Materials.size()); }
	const CMaterial& getMaterial(uint32 id) const { return _Materials[id]; }
	CMaterial& getMaterial(uint32 id) { return _Materials[id]; }

protected:
	std::vector<CMaterial> _Materials;
};

} // namespace VX3D

#endif
