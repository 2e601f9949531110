// The landscape's tile textures: tile records, textures shared by file name, render passes shared
// by texture pair, the far bank check and the placeholder of a tile without diffuse bitmap.
#include <algorithm>

#include "vyx/3d/driver.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/debug.h"

using namespace VXMISC;

namespace VX3D
{

// ---------------------------------------------------------------------------------------------
// Placeholder.

void CTextureCross::doGenerate(bool)
{
	resize(16, 16, RGBA);
	CObjectVector<uint8, false>& pix = getPixels(0);
	// Draws a one-pixel white frame around an arrow that points to row 0. The frame test has to
	// come first, because the tests for rows 3 to 5 decide their whole row and would turn its edge
	// pixels black.
	const auto white = [](sint row, sint col)
	{
		if (row == 0 || row == 15 || col == 0 || col == 15)
			return true;
		if (col == 7 && row >= 2 && row <= 13)
			return true;
		if (row == 3)
			return col >= 6 && col <= 8;
		if (row == 4)
			return col >= 5 && col <= 9;
		if (row == 5)
			return col >= 4 && col <= 11;
		return false;
	};
	for (sint row = 0; row < 16; ++row)
		for (sint col = 0; col < 16; ++col)
		{
			const uint8 v = white(row, col) ? 255 : 0;
			// Four bytes per pixel: row 1, column 2 starts at (16 + 2) * 4 = 72. Alpha gets the
			// same value as the colour, so black pixels have alpha 0.
			uint8* p = &pix[uint32(row * 16 + col) * 4];
			p[0] = p[1] = p[2] = p[3] = v;
		}
}

void CTextureCross::serial(IStream&)
{
	vxstop;
}

// ---------------------------------------------------------------------------------------------
// Tile records.

ITexture* CLandscape::findTileTexture(const std::string& textName, bool clamp)
{
	// The lookup adds an empty entry for a new name, and the reference fills it below, so the next
	// request for that name shares the texture. The key is the name alone: wrap mode and grey
	// handling come from the request that created the texture.
	CRefPtr<ITexture>& entry = _TileTextureMap[textName];
	if (ITexture* tex = entry)
		return tex;
	CTextureFile* tex = new CTextureFile(textName);
	entry = tex;
	const ITexture::TWrapMode wrap = clamp ? ITexture::Clamp : ITexture::Repeat;
	tex->setWrapS(wrap);
	tex->setWrapT(wrap);
	// A grey picture is the tile's colour; only an alpha mask (the clamped texture) is alpha.
	tex->setGreyAsAlpha(clamp);
	tex->setUploadFormat(ITexture::TUploadFormat(9));
	tex->setTextureGroup(_TileTextureGroup);
	return tex;
}

// Inserting a pass equal to one already in the set gives back the existing element, which is how
// tiles share passes. The pointer stays good until releaseTiles erases the element at a RefCount
// of 0.
CPatchRdrPass* CLandscape::findTileRdrPass(const CPatchRdrPass& pass)
{
	// Set elements never move; only their user count and render lists change.
	return const_cast<CPatchRdrPass*>(&*_TileRdrPassSet.insert(pass).first);
}

void CLandscape::loadTile(uint16 tileId)
{
	// An id past the end of the bank still gets a record, with the placeholder as diffuse, no
	// additive pass and no alpha rotation.
	const CTile* tile = tileId < TileBank.getTileCount() ? TileBank.getTile(tileId) : nullptr;
	vxassert(TileInfos[tileId]==NULL);
	// Replacing an existing record would leak it and leave its passes counted for a user that is
	// gone.
	if (TileInfos[tileId])
		return;
	CTileInfo* info = new CTileInfo;
	TileInfos[tileId] = info;
	const std::string& path = TileBank.getAbsPath();
	const std::string noName;
	const std::string& alphaName = tile ? tile->getFileName(CTile::alpha) : noName;

	const std::string& addName = tile ? tile->getFileName(CTile::additive) : noName;
	if (addName.empty())
		info->AdditiveRdrPass = nullptr;
	else
	{
		// The additive pass uses the same alpha file as the diffuse pass below, so both are masked
		// alike.
		CPatchRdrPass pass;
		pass.TextureDiffuse = findTileTexture(path + addName, false);
		if (!alphaName.empty())
			pass.TextureAlpha = findTileTexture(path + alphaName, true);
		info->AdditiveRdrPass = findTileRdrPass(pass);
	}

	CPatchRdrPass pass;
	if (tile && !tile->getFileName(CTile::diffuse).empty())
		pass.TextureDiffuse = findTileTexture(path + tile->getFileName(CTile::diffuse), false);
	else
	{
		if (tile)
			vxwarning("Missing Tile diffuse texname: %d", int(tileId));
		// The placeholder bypasses the name map, so each tile without a diffuse name creates its
		// own.
		pass.TextureDiffuse = new CTextureCross;
	}
	if (!alphaName.empty())
		pass.TextureAlpha = findTileTexture(path + alphaName, true);
	info->DiffuseRdrPass = findTileRdrPass(pass);

	info->DiffuseUvScaleBias = info->AlphaUvScaleBias = info->AdditiveUvScaleBias = CVector(0, 0, 1);
	info->RotAlpha = tile ? tile->getRotAlpha() : 0;

	// Counts one user per tile and pass. Two tiles with the same pass bring it to 2; releasing one
	// leaves 1, so the pass survives the next sweep in releaseTiles.
	++info->DiffuseRdrPass->RefCount;
	if (info->AdditiveRdrPass)
		++info->AdditiveRdrPass->RefCount;
}

// Drops the tile's uses and its record, but leaves passes that reach 0 in the set. They are erased
// by releaseTiles, not here.
void CLandscape::releaseTile(uint16 tileId)
{
	CTileInfo* tileInfo = TileInfos[tileId];
	vxassert(tileInfo!=NULL);
	if (!tileInfo)
		return;
	if (tileInfo->AdditiveRdrPass)
		--tileInfo->AdditiveRdrPass->RefCount;
	--tileInfo->DiffuseRdrPass->RefCount;
	delete tileInfo;
	TileInfos[tileId] = nullptr;
}

// Loads the record on first use. A null result for the additive pass is normal: it means the tile
// has no additive bitmap. The id must be below the size of TileInfos, which is not tested here.
CPatchRdrPass* CLandscape::getTileRenderPass(uint16 tileId, bool additiveRdrPass)
{
	CTileInfo* tile = TileInfos[tileId];
	if (!tile)
	{
		loadTile(tileId);
		tile = TileInfos[tileId];
		vxassert(tile!=NULL);
		if (!tile)
			return nullptr;
	}
	return additiveRdrPass ? tile->AdditiveRdrPass : tile->DiffuseRdrPass;
}

// Does not load anything, so the record must exist already. Without one, uvScaleBias keeps the
// caller's value and rotAlpha is 0. The rotation is handed out for the alpha bitmap only.
void CLandscape::getTileUvScaleBiasRot(uint16 tileId, TTileBitmap bitmap, CVector& uvScaleBias, uint8& rotAlpha)
{
	const CTileInfo* tile = TileInfos[tileId];
	vxassert(tile);
	rotAlpha = 0;
	if (!tile)
		return;
	switch (bitmap)
	{
		case TileDiffuse:
			uvScaleBias = tile->DiffuseUvScaleBias;
			break;
		case TileAdditive:
			uvScaleBias = tile->AdditiveUvScaleBias;
			break;
		case TileAlpha:
			uvScaleBias = tile->AlphaUvScaleBias;
			rotAlpha = tile->RotAlpha;
			break;
		default:
			break;
	}
}

ITexture* CLandscape::getTileTexture(uint16 tileId, TTileBitmap bitmapType, CVector& uvScaleBias)
{
	// This call comes first because it creates the record that getTileUvScaleBiasRot needs. Alpha
	// is read from the diffuse pass, so it is found for tiles without an additive pass too.
	CPatchRdrPass* pass = getTileRenderPass(tileId, bitmapType == TileAdditive);
	if (!pass)
		return nullptr;
	uint8 rot;
	getTileUvScaleBiasRot(tileId, bitmapType, uvScaleBias, rot);
	return bitmapType == TileAlpha ? pass->TextureAlpha.getPtr() : pass->TextureDiffuse.getPtr();
}

void CLandscape::flushTiles(IDriver* drv, uint32 tileStart, uint32 nbTiles)
{
	vxassert(nbTiles<=65536);
	vxassert(tileStart+nbTiles<=65536);
	// The end of the range is exclusive: start 65000 with 536 tiles is accepted, with 537 it is
	// refused. Within this limit the cast to uint16 below loses nothing.
	if (nbTiles > 65536 || tileStart + nbTiles > 65536)
		return;
	for (uint32 tileId = tileStart; tileId < tileStart + nbTiles; ++tileId)
	{
		if (TileInfos[tileId])
			continue;
		loadTile(uint16(tileId));
		CTileInfo* tile = TileInfos[tileId];
		vxassert(tile);
		// Without a driver the records are still created, and only the texture setup is left out.
		if (!tile || !drv)
			continue;
		for (CPatchRdrPass* pass : {tile->DiffuseRdrPass, tile->AdditiveRdrPass})
		{
			if (!pass)
				continue;
			// Textures are shared between tiles and passes, so one may turn up again;
			// TextureDrvShare being set keeps it from being set up twice.
			for (ITexture* tex : {pass->TextureDiffuse.getPtr(), pass->TextureAlpha.getPtr()})
				if (tex && !tex->TextureDrvShare)
					drv->setupTexture(*tex);
		}
	}
}

void CLandscape::releaseTiles(uint32 tileStart, uint32 nbTiles)
{
	vxassert(nbTiles<=65536);
	vxassert(tileStart+nbTiles<=65536);
	if (nbTiles > 65536 || tileStart + nbTiles > 65536)
		return;
	for (uint32 tileId = tileStart; tileId < tileStart + nbTiles; ++tileId)
		if (TileInfos[tileId])
			releaseTile(uint16(tileId));
	// Runs after the whole range is released and covers the entire set, so it also removes unused
	// passes left by direct releaseTile calls. erase returns the next element, hence no increment
	// in that branch.
	for (TTileRdrPassSet::iterator it = _TileRdrPassSet.begin(); it != _TileRdrPassSet.end();)
	{
		if (it->RefCount == 0)
			it = _TileRdrPassSet.erase(it);
		else
			++it;
	}
}

void CLandscape::releaseAllTiles()
{
	vxassert(Zones.empty());
	// The full range gets through the check in releaseTiles only while TileInfos has at most 65536
	// entries.
	releaseTiles(0, uint32(TileInfos.size()));
}

// ---------------------------------------------------------------------------------------------
// Banks.

bool CLandscape::eraseTileFarIfNotGood(uint tileNumber, uint sizeOrder0, uint sizeOrder1, uint sizeOrder2)
{
	// A tile that the far bank lacks counts as good, since there is nothing to erase.
	CTileFar* far = sint32(tileNumber) < TileFarBank.getTileCount() ? TileFarBank.getTile(sint32(tileNumber)) : nullptr;
	if (!far)
		return true;
	bool good = true;
	for (CTileFar::TPixelType type : {CTileFar::diffuse, CTileFar::additive})
	{
		// No pixels at order0 means the tile has no far picture of this type, which is valid.
		if (far->getPixelCount(type, CTileFar::order0) == 0)
			continue;
		if (far->getPixelCount(type, CTileFar::order0) != sint32(sizeOrder0) ||
		    far->getPixelCount(type, CTileFar::order1) != sint32(sizeOrder1) ||
		    far->getPixelCount(type, CTileFar::order2) != sint32(sizeOrder2))
		{
			// One wrong order discards all orders of this type, while the other type is kept if
			// its sizes fit.
			far->erasePixels(type);
			good = false;
		}
	}
	return good;
}

bool CLandscape::initTileBanks()
{
	// With differing tile counts nothing is checked: the result is true and _FarBankValid stays
	// false. The result therefore only tells whether far pixels were erased.
	_FarBankValid = false;
	bool compatible = true;
	if (TileBank.getTileCount() == TileFarBank.getTileCount())
	{
		for (sint ts = 0; ts < TileBank.getTileSetCount(); ++ts)
		{
			const CTileSet* set = TileBank.getTileSet(ts);
			// The &= operator does not short-circuit, so the remaining tiles are still checked and
			// cleaned after a first mismatch.
			for (sint i = 0; i < set->getNumTile128(); ++i)
				compatible &= eraseTileFarIfNotGood(uint(set->getTile128(i)), 16, 4, 1);
			// Twice the side gives four times the pixels: 64, 16, 4 instead of 16, 4, 1.
			for (sint i = 0; i < set->getNumTile256(); ++i)
				compatible &= eraseTileFarIfNotGood(uint(set->getTile256(i)), 64, 16, 4);
			for (int t = 0; t < CTileSet::count; ++t)
				if (const CTileSetTransition* tr = set->getTransition(t))
					compatible &= eraseTileFarIfNotGood(uint(tr->getTile()), 16, 4, 1);
		}
		_FarBankValid = true;
	}
	TileBank.registerTileVegetableDescs(_Vegetables);
	return compatible;
}

// ---------------------------------------------------------------------------------------------
// Tile callbacks.

void CLandscape::addTileCallback(ITileCallback* cb)
{
	vxassert(cb);
	vxassert(!isTileCallback(cb));
	// Keeping duplicates out means that the single erase in removeTileCallback takes a callback
	// off completely.
	if (cb && !isTileCallback(cb))
		_TileCallbacks.push_back(cb);
}

void CLandscape::removeTileCallback(ITileCallback* cb)
{
	vxassert(cb);
	const auto it = std::find(_TileCallbacks.begin(), _TileCallbacks.end(), cb);
	vxassert(it != _TileCallbacks.end());
	if (it != _TileCallbacks.end())
		_TileCallbacks.erase(it);
}

bool CLandscape::isTileCallback(ITileCallback* cb) const
{
	return std::find(_TileCallbacks.begin(), _TileCallbacks.end(), cb) != _TileCallbacks.end();
}

} // namespace VX3D
