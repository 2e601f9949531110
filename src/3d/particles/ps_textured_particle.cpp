// The texture mix-ins of the renderers: one texture or an animated group, and the second stage.
#include "vyx/3d/driver.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_grouped.h"

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// CPSTexturedParticle

CPSTexturedParticle::~CPSTexturedParticle()
{
	// The scheme is owned through a raw pointer and needs this delete; the textures sit in smart
	// pointers and release themselves.
	delete _TextureIndexScheme;
}

CTextureGrouped* CPSTexturedParticle::getTextureGroup()
{
	// The cast needs no run-time check: setTextureGroup takes a CTextureGrouped by type and
	// serialTextureScheme tests the type before storing. A null group comes back as null.
	return static_cast<CTextureGrouped*>(_TexGroup.getPtr());
}

const CTextureGrouped* CPSTexturedParticle::getTextureGroup() const
{
	return static_cast<const CTextureGrouped*>(_TexGroup.getPtr());
}

// Lets a scheme drive the index inside the group, which must be set beforehand. The object takes
// ownership and deletes the scheme later, so the caller passes a heap object and keeps no claim on
// it.
void CPSTexturedParticle::setTextureIndexScheme(CPSAttribMaker<sint32>* animOrder)
{
	vxassert(animOrder);
	vxassert(_TexGroup);
	// Passing the scheme already in place must change nothing, or the same object would be both
	// the old scheme and its replacement.
	if (!animOrder || animOrder == _TextureIndexScheme)
		return;
	psReplaceScheme(_TextureIndexScheme, animOrder, getTextureIndexOwner());
	updateMaterialForTexture();
}

// Returns to one constant index: once the scheme is deleted, _TextureIndex is what remains to pick
// the texture.
void CPSTexturedParticle::setTextureIndex(sint32 index)
{
	delete _TextureIndexScheme;
	_TextureIndexScheme = nullptr;
	_TextureIndex = index;
}

void CPSTexturedParticle::setTextureGroup(CTextureGrouped* texGroup)
{
	vxassert(texGroup);
	// The single texture and the group exclude each other, so setting one clears the other. The
	// scheme and the index stay, which lets a group be swapped without losing its animation.
	_Tex = nullptr;
	_TexGroup = texGroup;
	updateMaterialForTexture();
}

void CPSTexturedParticle::setTexture(ITexture* tex)
{
	// A scheme picks inside a group, so it has no use once a single texture replaces the group.
	delete _TextureIndexScheme;
	_TextureIndexScheme = nullptr;
	_Tex = tex;
	_TexGroup = nullptr;
	updateMaterialForTexture();
}

void CPSTexturedParticle::newTextureIndexElement(const CPSEmitterState& info)
{
	_TextureIndexTable.newElement(info, getTextureIndexOwner());
}

void CPSTexturedParticle::deleteTextureIndexElement(uint32 index)
{
	_TextureIndexTable.deleteElement(index, getTextureIndexOwner());
}

void CPSTexturedParticle::resizeTextureIndex(uint32 size)
{
	if (CPSLocatedBindable::isValidInstanceCapacity(size))
		_TextureIndexTable.resize(size, getTextureIndexOwner());
}

void CPSTexturedParticle::enumTexs(TPSTextureList& dest)
{
	if (_Tex)
		dest.push_back(_Tex);
	if (_TexGroup)
		dest.push_back(_TexGroup);
}

// The stream holds a version, a flag for group or single texture, then the texture itself. For a
// group, a second flag follows, then either the scheme or the fixed index. Reading and writing
// share this order, so a change must keep both in step.
void CPSTexturedParticle::serialTextureScheme(VXMISC::IStream& f)
{
	f.serialVersion(1);
	if (f.isReading())
	{
		// Reading starts from an empty state, so an exception halfway leaves no mix of old and new
		// textures.
		delete _TextureIndexScheme;
		_TextureIndexScheme = nullptr;
		_Tex = nullptr;
		_TexGroup = nullptr;
	}
	// When writing, the flag comes from the current state; when reading, the value computed here
	// is overwritten by the stream.
	bool useGroup = _TexGroup != nullptr;
	f.serial(useGroup);
	if (!useGroup)
	{
		serialTexture(f, _Tex);
		return;
	}
	VXMISC::CSmartPtr<ITexture> group = _TexGroup;
	serialTexture(f, group);
	if (f.isReading())
	{
		// The group is read into a local pointer and stored after this test, which keeps the
		// static casts of getTextureGroup valid. A null texture fails the test too.
		if (!dynamic_cast<CTextureGrouped*>(group.getPtr()))
			throw VXMISC::EInvalidDataStream(f, "particle texture group expected");
		_TexGroup = group;
	}
	bool useScheme = _TextureIndexScheme != nullptr;
	f.serial(useScheme);
	if (useScheme)
	{
		serialScheme(f, _TextureIndexScheme);
		_TextureIndex = 0;
	}
	else
		f.serial(_TextureIndex);
}

// ---------------------------------------------------------------------------------------------
// CPSMultiTexturedParticle

bool CPSMultiTexturedParticle::_ForceBasicCaps = false;

namespace
{
// Has static storage because the scroll getters return a reference to it for a stage out of range.
const VXMISC::CVector2f NoScroll(0.f, 0.f);

// The factor of a bump texture, or 1 for a null or other texture, so callers can multiply by it
// without a test.
float normalizationOf(ITexture* tex)
{
	auto* bump = dynamic_cast<CTextureBump*>(tex);
	return bump ? bump->getNormalizationFactor() : 1.f;
}
} // namespace

bool CPSMultiTexturedParticle::supportsOffsetTexture(IDriver& drv)
{
	return drv.supportTextureAddrMode(CMaterial::OffsetTexture);
}

// Fits a second texture to its operation: for EnvBumpMap a plain texture is wrapped as the height
// map of a new bump texture, for the others a bump texture is unwrapped to its height map.
// Anything already fitting comes back unchanged. The result is a raw pointer that the caller must
// store in a smart pointer.
ITexture* CPSMultiTexturedParticle::convertForOp(ITexture* tex, TOperator op)
{
	if (!tex)
		return nullptr;
	if (op == EnvBumpMap && !tex->isBumpMap())
	{
		auto* bump = new CTextureBump;
		bump->setHeightMap(tex);
		bump->enableSharing(true);
		return bump;
	}
	auto* bump = op != EnvBumpMap ? dynamic_cast<CTextureBump*>(tex) : nullptr;
	return bump ? bump->getHeightMap() : tex;
}

void CPSMultiTexturedParticle::enableMultiTexture(bool enabled)
{
	if (isMultiTextureEnabled() == enabled)
		return;
	if (enabled)
	{
		_MainOp = Modulate;
		_TexScroll[0] = _TexScroll[1] = NoScroll;
		// A plain assignment, not an OR: it drops the flags of an earlier use, the alternate
		// texture's included. That is why touch() comes after it.
		_MultiTexState = MultiTextureEnabled;
	}
	else
	{
		_Texture2 = nullptr;
		_AlternateTexture2 = nullptr;
		_MultiTexState = 0;
	}
	touch();
}

void CPSMultiTexturedParticle::enableAlternateTex(bool enabled)
{
	vxassert(isMultiTextureEnabled());
	if (isAlternateTexEnabled() == enabled)
		return;
	if (enabled)
	{
		_TexScrollAlternate[0] = _TexScrollAlternate[1] = NoScroll;
		_AlternateOp = Modulate;
		_MultiTexState |= AlternateTextureEnabled;
	}
	else
	{
		_AlternateTexture2 = nullptr;
		// The complement is computed as an int, so the cast brings the mask back to the byte that
		// holds the flags.
		_MultiTexState &= uint8(~AlternateTextureEnabled);
	}
	touch();
}

void CPSMultiTexturedParticle::setTexture2(ITexture* tex)
{
	// The smart pointer holds the source while a bump texture is built over it.
	VXMISC::CSmartPtr<ITexture> keep = tex;
	_Texture2 = convertForOp(tex, _MainOp);
	touch();
}

void CPSMultiTexturedParticle::setTexture2Alternate(ITexture* tex)
{
	VXMISC::CSmartPtr<ITexture> keep = tex;
	_AlternateTexture2 = convertForOp(tex, _AlternateOp);
	touch();
}

void CPSMultiTexturedParticle::setMainTexOp(TOperator op)
{
	vxassert(op <= EnvBumpMap);
	if (op > EnvBumpMap)
		return;
	_MainOp = op;
	// Converting back from a bump map yields its height map, which the bump texture may be alone
	// in holding, so the old texture is kept alive until the new one is stored.
	VXMISC::CSmartPtr<ITexture> keep = _Texture2;
	_Texture2 = convertForOp(_Texture2, op);
	touch();
}

void CPSMultiTexturedParticle::setAlternateTexOp(TOperator op)
{
	vxassert(op <= EnvBumpMap);
	if (op > EnvBumpMap)
		return;
	_AlternateOp = op;
	VXMISC::CSmartPtr<ITexture> keep = _AlternateTexture2;
	_AlternateTexture2 = convertForOp(_AlternateTexture2, op);
	touch();
}

void CPSMultiTexturedParticle::setScrollSpeed(uint stage, const VXMISC::CVector2f& sp)
{
	vxassert(stage < 2);
	if (stage >= 2)
		return;
	_TexScroll[stage] = sp;
	touch();
}

const VXMISC::CVector2f& CPSMultiTexturedParticle::getScrollSpeed(uint stage) const
{
	vxassert(stage < 2);
	return stage < 2 ? _TexScroll[stage] : NoScroll;
}

void CPSMultiTexturedParticle::setAlternateScrollSpeed(uint stage, const VXMISC::CVector2f& sp)
{
	vxassert(stage < 2);
	if (stage >= 2)
		return;
	_TexScrollAlternate[stage] = sp;
	touch();
}

const VXMISC::CVector2f& CPSMultiTexturedParticle::getAlternateScrollSpeed(uint stage) const
{
	vxassert(stage < 2);
	return stage < 2 ? _TexScrollAlternate[stage] : NoScroll;
}

void CPSMultiTexturedParticle::setUseLocalDate(bool use)
{
	// No touch() here: setupMaterial does not read this flag, so the material stays valid.
	if (use)
		_MultiTexState |= ScrollUseLocalDate;
	else
		_MultiTexState &= uint8(~ScrollUseLocalDate);
}

void CPSMultiTexturedParticle::setUseLocalDateAlternate(bool use)
{
	if (use)
		_MultiTexState |= ScrollUseLocalDateAlternate;
	else
		_MultiTexState &= uint8(~ScrollUseLocalDateAlternate);
}

bool CPSMultiTexturedParticle::isAlternateTexUsed(IDriver& drv) const
{
	// _ForceBasicCaps is static and changing it touches no instance. Comparing it with the value
	// seen at the last material setup shows whether the cached answer still holds; otherwise the
	// answer is worked out again from the driver.
	const bool cachedCaps = (_MultiTexState & BasicCapsForcedCache) != 0;
	if (!isTouched() && cachedCaps == _ForceBasicCaps)
		return (_MultiTexState & AlternateTextureUsed) != 0;
	if (_MainOp != EnvBumpMap)
		return false;
	if (_ForceBasicCaps)
		return true;
	if (supportsOffsetTexture(drv))
		return false;
	return !drv.supportBumpEnvMap();
}

void CPSMultiTexturedParticle::setupMultiTexEnv(TOperator op, ITexture* tex1, ITexture* tex2, CMaterial& mat,
                                                IDriver& drv)
{
	switch (op)
	{
		case Add:
		case Modulate:
			mat.setTexture(0, tex1);
			mat.texEnvOpRGB(0, CMaterial::Modulate);
			mat.setTexture(1, tex2);
			mat.texEnvOpRGB(1, op == Add ? CMaterial::Add : CMaterial::Modulate);
			mat.enableTexAddrMode(false);
			break;
		case Decal:
			mat.setTexture(0, tex1);
			mat.texEnvOpRGB(0, CMaterial::Replace);
			mat.setTexture(1, nullptr);
			mat.enableTexAddrMode(false);
			break;
		case EnvBumpMap:
			if (supportsOffsetTexture(drv))
			{
				// The offset comes from the stage before the one it shifts, so the bump map goes
				// to stage 0 and the visible texture to stage 1. setupMaterial swaps the UV sets
				// to match.
				mat.setTexture(0, tex2);
				mat.texEnvOpRGB(0, CMaterial::Replace);
				mat.setTexture(1, tex1);
				mat.texEnvOpRGB(1, CMaterial::Modulate);
				mat.enableTexAddrMode(true);
				mat.setTexAddressingMode(0, CMaterial::FetchTexture);
				mat.setTexAddressingMode(1, CMaterial::OffsetTexture);
			}
			else if (drv.supportBumpEnvMap())
			{
				const uint numStages = std::min<uint>(drv.getNumTextureStages(), IDRV_MAT_MAXTEXTURES);
				uint bumpStage = numStages;
				for (uint k = 0; k < numStages; ++k)
					if (drv.isBumpEnvMapSupportedAtStage(k))
					{
						bumpStage = k;
						break;
					}
				if (bumpStage == numStages)
					return;
				uint firstStage;
				if (bumpStage + 1 == numStages)
				{
					mat.setTexture(uint8(bumpStage), tex2);
					mat.texEnvOpRGB(bumpStage, CMaterial::BumpEnvMap);
					mat.texEnvOpAlpha(bumpStage, CMaterial::BumpEnvMap);
					firstStage = 0;
				}
				else
				{
					// With four stages and bump support first found at stage 1, stage 0 gets tex1,
					// stage 1 the bump map and stage 2 tex1 again, where the bumped lookup takes
					// place.
					for (uint k = 0; k < bumpStage; ++k)
					{
						mat.setTexture(uint8(k), tex1);
						mat.texEnvOpRGB(k, CMaterial::Modulate);
					}
					mat.setTexture(uint8(bumpStage), tex2);
					mat.texEnvOpRGB(bumpStage, CMaterial::BumpEnvMap);
					firstStage = bumpStage + 1;
				}
				mat.setTexture(uint8(firstStage), tex1);
				mat.texEnvOpRGB(firstStage, CMaterial::Modulate);
				mat.texEnvArg0RGB(firstStage, CMaterial::Texture, CMaterial::SrcColor);
				// Diffuse is named as the second argument in place of the previous stage's result,
				// so the final colour is the bumped texture times the vertex colour.
				mat.texEnvArg1RGB(firstStage, CMaterial::Diffuse, CMaterial::SrcColor);
				mat.texEnvArg0Alpha(firstStage, CMaterial::Texture, CMaterial::SrcAlpha);
				mat.texEnvArg1Alpha(firstStage, CMaterial::Diffuse, CMaterial::SrcAlpha);
			}
			break;
		default:
			break;
	}
}

// Works in two parts. The bump matrix and the UV routing belong to the driver and the vertex
// buffer, so they are set on every call; the material is rebuilt when something was touched or the
// forced caps changed.
void CPSMultiTexturedParticle::setupMaterial(ITexture* primary, IDriver& drv, CMaterial& mat, CVertexBuffer& vb)
{
	const bool bump = !_ForceBasicCaps && isMultiTextureEnabled() && _MainOp == EnvBumpMap;
	if (bump)
	{
		ITexture* tex2 = _Texture2;
		const bool isBump = tex2 && tex2->isBumpMap();
		if (supportsOffsetTexture(drv))
		{
			if (isBump)
			{
				const float nf = normalizationOf(tex2);
				// A diagonal matrix scales the offset equally in both directions: a bump factor of
				// 0.5 and a normalization of 2 give 1 on the diagonal.
				const float m[4] = {_BumpFactor * nf, 0.f, 0.f, nf * _BumpFactor};
				drv.setOffsetAddrModeMatrix(1, m);
			}
			vb.setUVRouting(0, 1);
			vb.setUVRouting(1, 0);
		}
		else if (drv.supportBumpEnvMap())
		{
			const uint numStages = std::min<uint>(drv.getNumTextureStages(), CVertexBuffer::MaxStage);
			for (uint k = 0; k < numStages; ++k)
			{
				// Stages before the bump stage read UV set 0, the bump stage set 1 and the next
				// one set 0 again. With bump support first at stage 1, the routing is 0, 1, 0 and
				// the loop ends there.
				vb.setUVRouting(uint8(k), 0);
				if (drv.isBumpEnvMapSupportedAtStage(k))
				{
					vb.setUVRouting(uint8(k), 1);
					if (k + 1 < numStages)
						vb.setUVRouting(uint8(k + 1), 0);
					if (isBump)
					{
						const float nf = normalizationOf(tex2);
						const float m[4] = {_BumpFactor * nf, 0.f, 0.f, nf * _BumpFactor};
						drv.setBumpEnvMatrix(k, m);
					}
					break;
				}
			}
		}
	}

	const bool cachedCaps = (_MultiTexState & BasicCapsForcedCache) != 0;
	if (!isTouched() && cachedCaps == _ForceBasicCaps)
		return;
	if (_ForceBasicCaps)
		_MultiTexState |= BasicCapsForcedCache;
	else
		_MultiTexState &= uint8(~BasicCapsForcedCache);

	auto primaryAlone = [&]()
	{
		mat.setTexture(0, primary);
		mat.texEnvOpRGB(0, CMaterial::Modulate);
	};
	if (!isMultiTextureEnabled())
	{
		primaryAlone();
		mat.setTexture(1, nullptr);
	}
	else if (_MainOp != EnvBumpMap)
	{
		setupMultiTexEnv(_MainOp, primary, _Texture2, mat, drv);
		_MultiTexState &= uint8(~(EnvBumpMapUsed | AlternateTextureUsed));
	}
	else if (_ForceBasicCaps || (!supportsOffsetTexture(drv) && !drv.supportBumpEnvMap()))
	{
		// Marks that the driver or the forced caps rule out bump mapping, even when no alternate
		// texture is set and the first texture is drawn alone.
		_MultiTexState |= AlternateTextureUsed;
		if (isAlternateTexEnabled() && _AlternateTexture2)
			setupMultiTexEnv(_AlternateOp, primary, _AlternateTexture2, mat, drv);
		else
			primaryAlone();
		_MultiTexState &= uint8(~EnvBumpMapUsed);
	}
	else
	{
		ITexture* tex2 = _Texture2;
		if (tex2 && tex2->isBumpMap())
		{
			normalizationOf(tex2);
			setupMultiTexEnv(EnvBumpMap, primary, tex2, mat, drv);
		}
		else
		{
			// No bump texture yet: the first texture alone.
			primaryAlone();
			mat.setTexture(1, nullptr);
		}
		_MultiTexState &= uint8(~AlternateTextureUsed);
		_MultiTexState |= EnvBumpMapUsed;
	}
	updateTexWrapMode(drv);
	// Cleared last, once the material matches the state, so that the next call can return early.
	_MultiTexState &= uint8(~Touched);
}

void CPSMultiTexturedParticle::enumTexs(TPSTextureList& dest, IDriver& drv)
{
	if (_MainOp == EnvBumpMap && !_ForceBasicCaps)
	{
		if (supportsOffsetTexture(drv) || drv.supportBumpEnvMap())
		{
			if (_Texture2)
				dest.push_back(_Texture2);
		}
		else if (_AlternateTexture2)
			dest.push_back(_AlternateTexture2);
		return;
	}
	if (_Texture2)
		dest.push_back(_Texture2);
}

void CPSMultiTexturedParticle::serialMultiTex(VXMISC::IStream& f)
{
	const uint32 ver = f.serialVersion(1);
	// The flags come first because they decide which of the following fields are in the stream.
	f.serial(_MultiTexState);
	if (!isMultiTextureEnabled())
	{
		if (f.isReading())
		{
			_Texture2 = nullptr;
			_AlternateTexture2 = nullptr;
		}
		return;
	}
	auto serialOp = [&](TOperator& op)
	{
		sint32 code = sint32(op);
		f.serial(code);
		if (f.isReading())
		{
			// The code is checked before the cast, so a damaged stream cannot put a value outside
			// the enum into the operation.
			if (code < 0 || code > sint32(EnvBumpMap))
				throw VXMISC::EInvalidDataStream(f, "particle second texture with an unknown operation");
			op = TOperator(code);
		}
	};
	serialOp(_MainOp);
	if (_MainOp == EnvBumpMap && ver >= 1)
		f.serial(_BumpFactor);
	serialTexture(f, _Texture2);
	f.serial(_TexScroll[0].x, _TexScroll[0].y, _TexScroll[1].x, _TexScroll[1].y);
	if (isAlternateTexEnabled())
	{
		serialOp(_AlternateOp);
		serialTexture(f, _AlternateTexture2);
		f.serial(_TexScrollAlternate[0].x, _TexScrollAlternate[0].y, _TexScrollAlternate[1].x,
		         _TexScrollAlternate[1].y);
	}
	else
		_AlternateTexture2 = nullptr;
	if (f.isReading())
	{
		// A second texture read as it stands is made to fit its operation.
		VXMISC::CSmartPtr<ITexture> main = _Texture2, alternate = _AlternateTexture2;
		_Texture2 = convertForOp(main, _MainOp);
		_AlternateTexture2 = convertForOp(alternate, _AlternateOp);
	}
}

} // namespace VX3D
