/*
 * Gathers one texture per face into a cube map and makes the faces agree with each other. Release,
 * selection and share names are passed on to the faces that are set. doGenerate takes the first
 * set face as reference, fills empty slots with it and also puts it in place of faces that cannot
 * be matched to it, so generating changes _Textures and one texture may then occupy several slots.
 */
#include "vyx/3d/texture_cube.h"

#include "vyx/misc/debug.h"

namespace VX3D
{

using namespace VXMISC;

void CTextureCube::setTexture(TFace face, ITexture* texture)
{
	vxassert(uint32(face) < NumFaces);
	if (uint32(face) < NumFaces)
		_Textures[face] = texture;
}

ITexture* CTextureCube::getTexture(TFace face) const
{
	vxassert(uint32(face) < NumFaces);
	return uint32(face) < NumFaces ? _Textures[face].getPtr() : nullptr;
}

void CTextureCube::release()
{
	for (CSmartPtr<ITexture>& face : _Textures)
		if (face)
			face->release();
}

std::string CTextureCube::getShareName() const
{
	std::string name;
	for (const CSmartPtr<ITexture>& face : _Textures)
		if (face)
			name += face->getShareName();
	return name;
}

void CTextureCube::selectTexture(uint index)
{
	for (CSmartPtr<ITexture>& face : _Textures)
		if (face)
			face->selectTexture(index);
	touch();
}

bool CTextureCube::isSelectable() const
{
	for (const CSmartPtr<ITexture>& face : _Textures)
		if (face && face->isSelectable())
			return true;
	return false;
}

ITexture* CTextureCube::buildSelectedVersion(uint index)
{
	// Without a selectable face no copy is made and the caller gets this same object.
	if (!isSelectable())
		return this;
	CTextureCube* cube = new CTextureCube;
	// The casts pick the ITexture assignment, which copies settings and touches the new cube; the
	// faces are filled in separately below.
	static_cast<ITexture&>(*cube) = static_cast<const ITexture&>(*this);
	for (uint32 k = 0; k < NumFaces; ++k)
		if (_Textures[k])
			cube->_Textures[k] = _Textures[k]->buildSelectedVersion(index);
	return cube;
}

void CTextureCube::doGenerate(bool async)
{
	ITexture* reference = nullptr;
	for (CSmartPtr<ITexture>& face : _Textures)
		if (face)
		{
			// This raw pointer stays valid throughout, because the slot it comes from is never
			// reassigned in the loop below.
			reference = face;
			break;
		}
	if (!reference)
		return;
	// Generated first, as the other faces are compared with its formats and size.
	reference->generate(async);

	for (CSmartPtr<ITexture>& face : _Textures)
	{
		if (!face)
		{
			face = reference;
			continue;
		}
		// Skips the reference's own slot and those that already share it, for instance after an
		// earlier run.
		if (face.getPtr() == reference)
			continue;
		face->generate(async);
		if (face->getUploadFormat() != reference->getUploadFormat())
		{
			vxwarning("Bad TextureCube: different UpLoad format: %s and %s", face->getShareName().c_str(),
			          reference->getShareName().c_str());
			face = reference;
			continue;
		}
		// Pixel formats are compared only when the upload format is Auto; equal explicit formats
		// are accepted even if the pixel formats differ.
		if (reference->getUploadFormat() == Auto && face->getPixelFormat() != reference->getPixelFormat())
		{
			vxwarning("Bad TextureCube: different Pixel format: %s and %s", face->getShareName().c_str(),
			          reference->getShareName().c_str());
			face = reference;
			continue;
		}
		if (face->getWidth() != reference->getWidth() || face->getHeight() != reference->getHeight())
		{
			// Only RGBA faces are resampled: one of 128x128 beside a 256x256 reference becomes
			// 256x256, while a face in another pixel format gives way to the reference.
			if (face->getPixelFormat() == CBitmap::RGBA && reference->getWidth() && reference->getHeight())
				face->resample(sint32(reference->getWidth()), sint32(reference->getHeight()));
			else
			{
				vxwarning("Bad TextureCube: different Size (not RGBA): %s and %s", face->getShareName().c_str(),
				          reference->getShareName().c_str());
				face = reference;
			}
		}
	}
}

void CTextureCube::serial(IStream& f)
{
	CTextureReadGuard guard(f, this);
	uint32 ver = f.serialVersion(2);
	ITexture::serial(f);
	for (CSmartPtr<ITexture>& face : _Textures)
		serialTexture(f, face);
	// Only version 1 records hold this flag, so the test is for equality; it is read just to move
	// past it.
	if (ver == 1)
	{
		bool unused = false;
		f.serial(unused);
	}
	if (f.isReading())
		touch();
}

} // namespace VX3D
