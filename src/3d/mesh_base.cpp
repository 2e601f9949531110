/*
 * Reads and writes the default state of mesh materials and looks up their animated textures by id.
 * One serial method handles both directions: the fields pass through the same calls in the same
 * order, and the texture map alone branches on isReading. Reading replaces the map's former
 * entries.
 */
#include "vyx/3d/mesh_base.h"

#include "vyx/3d/texture.h"

namespace VX3D
{

using VXMISC::EInvalidDataStream;

void CTexMatDefaultTracks::setDefaultValues()
{
	DefaultUTrans.setDefaultValue(0.f);
	DefaultVTrans.setDefaultValue(0.f);
	DefaultUScale.setDefaultValue(1.f);
	DefaultVScale.setDefaultValue(1.f);
	DefaultWRot.setDefaultValue(0.f);
}

void CTexMatDefaultTracks::serial(VXMISC::IStream& f)
{
	f.serialVersion(0);
	DefaultUTrans.serial(f);
	DefaultVTrans.serial(f);
	DefaultUScale.serial(f);
	DefaultVScale.serial(f);
}

ITexture* CMeshBase::CMaterialBase::getAnimatedTexture(uint32 id) const
{
	// An id without an entry and an entry that holds null both give nullptr, so callers can't tell
	// them apart.
	auto it = _AnimatedTextures.find(id);
	return it == _AnimatedTextures.end() ? nullptr : static_cast<ITexture*>(it->second);
}

void CMeshBase::CMaterialBase::serial(VXMISC::IStream& f)
{
	const uint32 version = f.serialVersion(1);
	f.serial(Name);
	DefaultAmbient.serial(f);
	DefaultDiffuse.serial(f);
	DefaultSpecular.serial(f);
	DefaultShininess.serial(f);
	DefaultEmissive.serial(f);
	DefaultOpacity.serial(f);
	DefaultTexture.serial(f);

	uint32 n = uint32(_AnimatedTextures.size());
	f.serial(n);
	if (f.isReading())
	{
		_AnimatedTextures.clear();
		// The count comes from the stream, so it is bounded before the loop trusts it. One byte
		// per entry is a low estimate, as the id alone is a uint32.
		if (n > 0x7fffffff)
			throw EInvalidDataStream(f, "Invalid animated texture count");
		f.checkAvailableSize(n);
		for (uint32 i = 0; i < n; ++i)
		{
			uint32 id = 0;
			f.serial(id);
			VXMISC::IStreamable* object = nullptr;
			try
			{
				f.serialIStreamable(object);
			}
			catch (...)
			{
				// A fresh texture that failed half-way: hold it so that it is freed.
				if (auto* texture = dynamic_cast<ITexture*>(object))
					_AnimatedTextures[id] = texture;
				throw;
			}
			auto* texture = dynamic_cast<ITexture*>(object);
			// A null object passes this test and is stored as a null entry. A repeated id replaces
			// the earlier texture.
			if (object && !texture)
				throw EInvalidDataStream(f, "An animated texture that is not a texture");
			_AnimatedTextures[id] = texture;
		}
	}
	else
	{
		for (auto& entry : _AnimatedTextures)
		{
			uint32 id = entry.first;
			f.serial(id);
			VXMISC::IStreamable* object = static_cast<ITexture*>(entry.second);
			f.serialIStreamable(object);
		}
	}
	// Version 0 data holds no texture matrix tracks, so reading it leaves them as they were.
	if (version >= 1)
		for (CTexMatDefaultTracks& tracks : DefaultTexMatTracks)
			tracks.serial(f);
}

} // namespace VX3D
