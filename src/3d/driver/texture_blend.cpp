/*
 * Makes a texture by blending two sources of equal size with a factor from 0 to 256. Changing the
 * factor or a source touches the texture; the next generate() generates both sources, blends them
 * and passes them to releaseSource. A missing source, an empty one or unequal sizes give a dummy
 * image instead.
 */
#include "vyx/3d/texture_blend.h"

#include "vyx/misc/debug.h"
#include "vyx/misc/string_common.h"

namespace VX3D
{

using namespace VXMISC;

CTextureBlend::CTextureBlend() : _BlendFactor(0), _SharingEnabled(true) {}

bool CTextureBlend::setBlendFactor(uint16 factor)
{
	vxassert(factor <= 256);
	// Returns true only for a real change, so repeating a factor does not force a new blend. 256
	// is accepted, 257 is refused.
	if (factor > 256 || factor == _BlendFactor)
		return false;
	_BlendFactor = factor;
	touch();
	return true;
}

void CTextureBlend::setBlendTexture(uint index, ITexture* tex)
{
	vxassert(index < 2);
	if (index >= 2 || _BlendTex[index].getPtr() == tex)
		return;
	_BlendTex[index] = tex;
	touch();
}

void CTextureBlend::release()
{
	releaseSource(_BlendTex[0]);
	releaseSource(_BlendTex[1]);
	ITexture::release();
}

bool CTextureBlend::supportSharing() const
{
	return _BlendTex[0] && _BlendTex[0]->supportSharing() && _BlendTex[1] && _BlendTex[1]->supportSharing();
}

std::string CTextureBlend::getShareName() const
{
	vxassert(supportSharing());
	if (!supportSharing())
		return std::string();
	char buffer[1024];
	formatToBuffer(buffer, sizeof(buffer), "BlendTex0:%s:BlendTex1:%s:blendFactor:%d",
	               _BlendTex[0]->getShareName().c_str(), _BlendTex[1]->getShareName().c_str(), sint32(_BlendFactor));
	return buffer;
}

void CTextureBlend::doGenerate(bool async)
{
	if (!_BlendTex[0] || !_BlendTex[1])
	{
		makeDummy();
		return;
	}
	// Both sources must be generated before their sizes and pixels are read below.
	_BlendTex[0]->generate(async);
	_BlendTex[1]->generate(async);
	// Sources of different sizes cannot be blended.
	if (_BlendTex[0]->getWidth() != _BlendTex[1]->getWidth() ||
	    _BlendTex[0]->getHeight() != _BlendTex[1]->getHeight() || _BlendTex[0]->getWidth() == 0 ||
	    _BlendTex[0]->getHeight() == 0)
		makeDummy();
	else
		blend(*_BlendTex[0], *_BlendTex[1], _BlendFactor, true);
	releaseSource(_BlendTex[0]);
	releaseSource(_BlendTex[1]);
}

void CTextureBlend::serial(IStream& f)
{
	// Must exist before the sources are read, so that one referring back to this texture is
	// refused.
	CTextureReadGuard guard(f, this);
	f.serialVersion(0);
	ITexture::serial(f);
	serialTexture(f, _BlendTex[0]);
	serialTexture(f, _BlendTex[1]);
	f.serial(_SharingEnabled);
	f.serial(_BlendFactor);
	if (f.isReading())
	{
		// The factor is read straight into the member, past the check in setBlendFactor, so the
		// limit is applied again here.
		if (_BlendFactor > 256)
			throw EInvalidDataStream(f, "blend factor above 256");
		touch();
	}
}

} // namespace VX3D
