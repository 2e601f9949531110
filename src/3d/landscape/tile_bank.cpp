/*
 * Holds the landscape's tiles, the sets that group them and the noise maps they use, and reads and
 * writes them as one bank. Sets refer to tiles and noise maps by index into the bank's vectors, so
 * tiles and maps are freed in place and only the tail is cut off. Border pixels kept per set let
 * new tiles be checked against those already there. Reading ends in computeXRef, which builds the
 * table from tile to set that later lookups of noise maps and vegetable descriptions go through.
 */
#include "vyx/3d/tile_bank.h"

#include <algorithm>
#include <cstring>

#include "vyx/3d/file_kind.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"
#include "vyx/misc/smart_ptr.h"
#include "vyx/misc/stream.h"
#include "vyx/misc/string_common.h"

using namespace VXMISC;

namespace VX3D
{

namespace
{

// A side of pixels: a sint32 count, then blue, green, red, alpha per pixel.
void serialPixels(IStream& f, std::vector<CBGRA>& pixels)
{
	if (f.isReading())
	{
		sint32 n = 0;
		f.serial(n);
		if (n < 0)
			throw EInvalidDataStream(f, "Invalid data format");
		// Works in 64 bits because the byte count can pass the 32-bit range while the pixel count
		// does not: 0x3fffffff pixels still fit, 0x40000000 make 0x100000000 bytes and are
		// refused. Without this the uint32 product below would wrap to a small block.
		if (uint64(n) * 4u > 0xffffffffu)
			throw EStreamOverflow("stream does not contain at least %u bytes for check", 0xffffffffu);
		if (f.isXmlMode())
		{
			f.checkAvailableSize(uint32(n));
			pixels.clear();
			for (sint32 i = 0; i < n; ++i)
			{
				CBGRA p;
				f.serial(p.B, p.G, p.R, p.A);
				pixels.push_back(p);
			}
			return;
		}
		std::vector<uint8> raw;
		f.readBoundedBlock(raw, uint32(n) * 4u);
		pixels.resize(size_t(n));
		// The block holds blue, green, red, alpha per pixel, while the constructor takes red
		// first. Bytes 10, 20, 30, 255 thus become red 30, green 20, blue 10, alpha 255, in step
		// with the order used for writing below.
		for (size_t i = 0; i < pixels.size(); ++i)
			pixels[i] = CBGRA(raw[i * 4 + 2], raw[i * 4 + 1], raw[i * 4], raw[i * 4 + 3]);
	}
	else
	{
		sint32 n = sint32(pixels.size());
		f.serial(n);
		for (CBGRA& p : pixels)
			f.serial(p.B, p.G, p.R, p.A);
	}
}

// The component of a pixel by the reports' numbering: 0 red, 1 green, 2 blue, 3 alpha.
uint8 component(const CBGRA& p, int c)
{
	switch (c)
	{
		case 0:
			return p.R;
		case 1:
			return p.G;
		case 2:
			return p.B;
		default:
			return p.A;
	}
}

// The file part of a name: after the last backslash, else after the last slash.
std::string stripPath(const std::string& name)
{
	size_t at = name.rfind('\\');
	if (at == std::string::npos)
		at = name.rfind('/');
	return at == std::string::npos ? name : name.substr(at + 1);
}

std::string appendPostfix(const std::string& name, const std::string& postfix)
{
	// The directory is split off first so that a dot in a folder name is not taken for the
	// extension. With the postfix _w, dir.1/a.b.tga becomes dir.1/a.b_w.tga: only the last dot of
	// the file part counts.
	const size_t sep = name.find_last_of("/\\");
	const std::string dir = sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
	const std::string file = sep == std::string::npos ? name : name.substr(sep + 1);
	const size_t dot = file.rfind('.');
	const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
	const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
	return dir + base + postfix + "." + ext;
}

// Kinds of the top, bottom, left and right sides of each transition.
const CTileSet::TBorder TransitionTable[CTileSet::count][4] = {
    {CTileSet::_0000, CTileSet::_1111, CTileSet::_0111, CTileSet::_0111}, // 0
    {CTileSet::_0111, CTileSet::_1111, CTileSet::_0111, CTileSet::_1111}, // 1
    {CTileSet::_0000, CTileSet::_0111, CTileSet::_0000, CTileSet::_0111}, // 2
    {CTileSet::_1110, CTileSet::_1110, CTileSet::_1111, CTileSet::_0000}, // 3
    {CTileSet::_1110, CTileSet::_1111, CTileSet::_1111, CTileSet::_0111}, // 4
    {CTileSet::_0000, CTileSet::_1110, CTileSet::_0111, CTileSet::_0000}, // 5
    {CTileSet::_0000, CTileSet::_1111, CTileSet::_0001, CTileSet::_0001}, // 6
    {CTileSet::_0000, CTileSet::_1000, CTileSet::_0001, CTileSet::_0000}, // 7
    {CTileSet::_1111, CTileSet::_1000, CTileSet::_1111, CTileSet::_1000}, // 8
    {CTileSet::_1000, CTileSet::_1000, CTileSet::_1111, CTileSet::_0000}, // 9
    {CTileSet::_1000, CTileSet::_0000, CTileSet::_1000, CTileSet::_0000}, // 10
    {CTileSet::_1111, CTileSet::_0001, CTileSet::_1000, CTileSet::_1111}, // 11
    {CTileSet::_0000, CTileSet::_1111, CTileSet::_0111, CTileSet::_0001}, // 12
    {CTileSet::_0000, CTileSet::_1111, CTileSet::_0001, CTileSet::_0111}, // 13
    {CTileSet::_0111, CTileSet::_1111, CTileSet::_0001, CTileSet::_1111}, // 14
    {CTileSet::_1110, CTileSet::_1000, CTileSet::_1111, CTileSet::_0000}, // 15
    {CTileSet::_1000, CTileSet::_1110, CTileSet::_1111, CTileSet::_0000}, // 16
    {CTileSet::_1111, CTileSet::_0001, CTileSet::_1110, CTileSet::_1111}, // 17
    {CTileSet::_1000, CTileSet::_0000, CTileSet::_1110, CTileSet::_0000}, // 18
    {CTileSet::_0000, CTileSet::_0111, CTileSet::_0000, CTileSet::_0001}, // 19
    {CTileSet::_1111, CTileSet::_1000, CTileSet::_1111, CTileSet::_1110}, // 20
    {CTileSet::_0111, CTileSet::_0000, CTileSet::_0000, CTileSet::_1000}, // 21
    {CTileSet::_0000, CTileSet::_1000, CTileSet::_0111, CTileSet::_0000}, // 22
    {CTileSet::_1111, CTileSet::_0111, CTileSet::_1000, CTileSet::_1111}, // 23
    {CTileSet::_1111, CTileSet::_0000, CTileSet::_1110, CTileSet::_1110}, // 24
    {CTileSet::_1111, CTileSet::_1110, CTileSet::_1111, CTileSet::_1110}, // 25
    {CTileSet::_1110, CTileSet::_0000, CTileSet::_1110, CTileSet::_0000}, // 26
    {CTileSet::_0111, CTileSet::_0111, CTileSet::_0000, CTileSet::_1111}, // 27
    {CTileSet::_1111, CTileSet::_0111, CTileSet::_1110, CTileSet::_1111}, // 28
    {CTileSet::_0111, CTileSet::_0000, CTileSet::_0000, CTileSet::_1110}, // 29
    {CTileSet::_1111, CTileSet::_0000, CTileSet::_1000, CTileSet::_1000}, // 30
    {CTileSet::_0001, CTileSet::_0000, CTileSet::_0000, CTileSet::_1000}, // 31
    {CTileSet::_0001, CTileSet::_1111, CTileSet::_0001, CTileSet::_1111}, // 32
    {CTileSet::_0001, CTileSet::_0001, CTileSet::_0000, CTileSet::_1111}, // 33
    {CTileSet::_0000, CTileSet::_0001, CTileSet::_0000, CTileSet::_0001}, // 34
    {CTileSet::_1000, CTileSet::_1111, CTileSet::_1111, CTileSet::_0001}, // 35
    {CTileSet::_1111, CTileSet::_0000, CTileSet::_1000, CTileSet::_1110}, // 36
    {CTileSet::_1111, CTileSet::_0000, CTileSet::_1110, CTileSet::_1000}, // 37
    {CTileSet::_1000, CTileSet::_1111, CTileSet::_1111, CTileSet::_0111}, // 38
    {CTileSet::_0001, CTileSet::_0111, CTileSet::_0000, CTileSet::_1111}, // 39
    {CTileSet::_0111, CTileSet::_0001, CTileSet::_0000, CTileSet::_1111}, // 40
    {CTileSet::_1111, CTileSet::_1110, CTileSet::_1111, CTileSet::_1000}, // 41
    {CTileSet::_0000, CTileSet::_0001, CTileSet::_0000, CTileSet::_0111}, // 42
    {CTileSet::_1110, CTileSet::_0000, CTileSet::_1000, CTileSet::_0000}, // 43
    {CTileSet::_0001, CTileSet::_1111, CTileSet::_0111, CTileSet::_1111}, // 44
    {CTileSet::_0000, CTileSet::_1110, CTileSet::_0001, CTileSet::_0000}, // 45
    {CTileSet::_0001, CTileSet::_0000, CTileSet::_0000, CTileSet::_1110}, // 46
    {CTileSet::_1110, CTileSet::_1111, CTileSet::_1111, CTileSet::_0001}, // 47
};

const char* const ErrorMessages[CTileSet::errorCount] = {
    "No error.",
    "Top interface is incompatible.",
    "Bottom interface is incompatible.",
    "Left interface is incompatible.",
    "Right interface is incompatible.",
    "Add first a 128x128 tile.",
    "Top and bottom interface not the same.",
    "Right and left interface not the same.",
    "Invalide bitmap size.",
};

bool validTransition(int transition)
{
	return transition >= CTileSet::first && transition <= CTileSet::last;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CTileBorder

void CTileBorder::set(sint width, sint height, const std::vector<CBGRA>& array)
{
	vxassert(width > 0);
	vxassert(height > 0);
	vxassert((sint)array.size() == width * height);
	if (width <= 0 || height <= 0 || (sint)array.size() != width * height)
		return;
	_Width = width;
	_Height = height;
	for (auto& side : _Borders)
		side.clear();
	// The picture is stored row by row, so its first and last width pixels are the top and bottom
	// sides. Corners go into two sides each: a 2x2 picture with rows a b and c d gives top a b,
	// bottom c d, left a c, right b d.
	_Borders[top].assign(array.begin(), array.begin() + width);
	_Borders[bottom].assign(array.end() - width, array.end());
	for (sint y = 0; y < height; ++y)
	{
		_Borders[left].push_back(array[size_t(y * width)]);
		_Borders[right].push_back(array[size_t(y * width + width - 1)]);
	}
	_Set = true;
}

void CTileBorder::get(sint& width, sint& height, std::vector<CBGRA>& array) const
{
	width = 0;
	height = 0;
	array.clear();
	if (!_Set)
		return;
	vxassert(_Borders[top].size() == (uint)_Width);
	vxassert(_Borders[bottom].size() == (uint)_Width);
	vxassert(_Borders[left].size() == (uint)_Height);
	vxassert(_Borders[right].size() == (uint)_Height);
	// A border whose sides are not those of its picture (a doubled one, or a damaged file) has no
	// picture; neither has one larger than any tile bitmap.
	if (_Width <= 0 || _Height <= 0 || _Width > MaxPictureSide || _Height > MaxPictureSide ||
	    _Borders[top].size() != (uint)_Width || _Borders[bottom].size() != (uint)_Width ||
	    _Borders[left].size() != (uint)_Height || _Borders[right].size() != (uint)_Height)
		return;
	width = _Width;
	height = _Height;
	const size_t w = size_t(_Width), h = size_t(_Height);
	// Only the sides are known, so the inside comes out as opaque black. The corners are written
	// twice, last by left and right; for a border made by set both sides hold the same corner
	// pixel.
	array.assign(w * h, CBGRA(0, 0, 0, 255));
	for (size_t x = 0; x < w; ++x)
		array[x] = _Borders[top][x];
	for (size_t x = 0; x < w; ++x)
		array[(h - 1) * w + x] = _Borders[bottom][x];
	for (size_t y = 0; y < h; ++y)
		array[y * w] = _Borders[left][y];
	for (size_t y = 0; y < h; ++y)
		array[y * w + w - 1] = _Borders[right][y];
}

void CTileBorder::reset()
{
	_Set = false;
	for (auto& side : _Borders)
		side.clear();
}

bool CTileBorder::compare(const CTileBorder& border1, const CTileBorder& border2, TBorder side1, TBorder side2,
                          sint& pixel, sint& composante)
{
	// Stops at the first difference and leaves its place in pixel and composante. Sides of unequal
	// length fail before either is written, so they then still hold the caller's values. Both
	// borders may be the same object, which is how checkTile tests that a tile repeats.
	vxassert(border1.isSet());
	vxassert(border2.isSet());
	const std::vector<CBGRA>& a = border1._Borders[side1];
	const std::vector<CBGRA>& b = border2._Borders[side2];
	if (a.size() != b.size())
		return false;
	for (pixel = 0; pixel < sint(a.size()); ++pixel)
		for (int c = 0; c < 4; ++c)
			if (component(a[size_t(pixel)], c) != component(b[size_t(pixel)], c))
			{
				composante = c;
				return false;
			}
	return true;
}

bool CTileBorder::allAlphaSet(const CTileBorder& border, TBorder side, sint& pixel, sint& composante)
{
	vxassert(border.isSet());
	composante = 3;
	const std::vector<CBGRA>& s = border._Borders[side];
	for (pixel = 0; pixel < sint(s.size()); ++pixel)
		if (s[size_t(pixel)].A != 255)
			return false;
	return true;
}

void CTileBorder::doubleSize()
{
	for (auto& side : _Borders)
	{
		// The length is taken before the loop because the side grows inside it. A side of 128
		// pixels ends with 256, pixel 130 being a copy of pixel 2. _Width and _Height keep their
		// old values.
		const size_t n = side.size();
		side.reserve(2 * n);
		for (size_t i = 0; i < n; ++i)
			side.push_back(side[i]);
	}
}

void CTileBorder::rotate()
{
	// Turns the border a quarter counterclockwise. The old right becomes the top and the old left
	// the bottom in the same order, while the old top and bottom are reversed on their way to left
	// and right, so the top-left pixel ends at the bottom left. All four are moved out first, as
	// each target is also a source.
	std::vector<CBGRA> oldTop = std::move(_Borders[top]), oldBottom = std::move(_Borders[bottom]);
	std::vector<CBGRA> oldLeft = std::move(_Borders[left]), oldRight = std::move(_Borders[right]);
	_Borders[left].assign(oldTop.rbegin(), oldTop.rend());
	_Borders[top] = std::move(oldRight);
	_Borders[right].assign(oldBottom.rbegin(), oldBottom.rend());
	_Borders[bottom] = std::move(oldLeft);
	std::swap(_Width, _Height);
}

void CTileBorder::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_Set);
	f.serial(_Width);
	f.serial(_Height);
	for (auto& side : _Borders)
		serialPixels(f, side);
}

bool CTileBorder::operator==(const CTileBorder& o) const
{
	if (_Set != o._Set || _Width != o._Width || _Height != o._Height)
		return false;
	for (int i = 0; i < borderCount; ++i)
		if (_Borders[i] != o._Borders[i])
			return false;
	return true;
}

// ---------------------------------------------------------------------------------------------
// CTileNoise

CTileNoise::CTileNoise(const CTileNoise& other) : _FileName(other._FileName)
{
	// Each copy owns its own pixels, so resetting or reloading one entry does not touch another. A
	// map that was not loaded stays unloaded in the copy.
	if (other._TileNoiseMap)
		_TileNoiseMap = std::make_unique<CTileNoiseMap>(*other._TileNoiseMap);
}

CTileNoise& CTileNoise::operator=(const CTileNoise& other)
{
	if (this != &other)
	{
		_FileName = other._FileName;
		_TileNoiseMap = other._TileNoiseMap ? std::make_unique<CTileNoiseMap>(*other._TileNoiseMap) : nullptr;
	}
	return *this;
}

void CTileNoise::setEmpty()
{
	_FileName = "EmptyDisplacementMap";
	// Being filled here, the empty map counts as loaded, so getTileNoiseMap returns its zeros
	// without looking for a file of that name.
	_TileNoiseMap = std::make_unique<CTileNoiseMap>();
	std::memset(_TileNoiseMap->Pixels, 0, sizeof(_TileNoiseMap->Pixels));
}

void CTileNoise::reset()
{
	_TileNoiseMap.reset();
	_FileName.clear();
}

void CTileNoise::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_FileName);
}

// ---------------------------------------------------------------------------------------------
// CTile, CTileLand, CTileSetTransition

void CTile::setFileName(TBitmap bitmapType, const std::string& name)
{
	_BitmapName[bitmapType] = name;
	// Naming a layer also takes the tile into use, even when the name is empty; createTile relies
	// on this to revive a freed slot.
	_Flags &= ~uint32(VX3D_CTILE_FREE_FLAG);
}

void CTile::setRotAlpha(uint8 rot)
{
	vxassert(rot < 4);
	if (rot >= 4)
		return;
	_Flags = (_Flags & ~uint32(VX3D_CTILE_ROT_MASK)) | rot;
}

void CTile::free()
{
	vxassert(!isFree());
	if (isFree())
		return;
	// Overwrites all flags, so the rotation is lost, but the bitmap names stay in place.
	_Flags = VX3D_CTILE_FREE_FLAG;
}

void CTile::serial(IStream& f)
{
	const uint ver = f.serialVersion(4);
	if (!f.isReading())
	{
		f.serial(_Flags);
		f.serial(_BitmapName[diffuse], _BitmapName[additive], _BitmapName[alpha]);
		return;
	}
	switch (ver)
	{
		case 0:
		case 1:
		{
			bool isFree = false;
			// Version 1 has one more bool in front, whose value is overwritten by the next read;
			// version 0 starts with the free state at once. The third name in both is read only to
			// move past it, and the tile ends without an alpha bitmap.
			if (ver == 1)
				f.serial(isFree);
			f.serial(isFree);
			std::string dropped;
			f.serial(_BitmapName[diffuse], _BitmapName[additive], dropped);
			_BitmapName[alpha].clear();
			_Flags = isFree ? VX3D_CTILE_FREE_FLAG : 0;
			break;
		}
		case 2:
		case 3:
		case 4:
			f.serial(_Flags);
			f.serial(_BitmapName[diffuse], _BitmapName[additive], _BitmapName[alpha]);
			// The free bit has another place in these versions: 0x100 in version 2, 0x1000 in
			// version 3. The bits below it are kept and the free state moves to the present flag,
			// so 0x102 in version 2 becomes 2 plus VX3D_CTILE_FREE_FLAG.
			if (ver == 2)
				_Flags = (_Flags & 0xff) | ((_Flags & 0x100) ? VX3D_CTILE_FREE_FLAG : 0);
			else if (ver == 3)
				_Flags = (_Flags & 0xfff) | ((_Flags & 0x1000) ? VX3D_CTILE_FREE_FLAG : 0);
			break;
		default:
			// A newer record while the stream lets newer versions through: nothing more is known of it.
			break;
	}
}

void CTileLand::serial(IStream& f)
{
	f.serialVersion(0);
	f.serial(_Name);
	f.serialCont(_TileSet);
}

void CTileSetTransition::serial(IStream& f)
{
	const uint ver = f.serialVersion(1);
	f.serial(_Tile);
	if (ver == 0)
	{
		// Version 0 stores a bool after the tile number; it must be read for the next transition
		// to start at the right place.
		bool dropped = false;
		f.serial(dropped);
	}
}

// ---------------------------------------------------------------------------------------------
// CTileSet

const char* CTileSet::getErrorMessage(TError error)
{
	return error >= 0 && error < errorCount ? ErrorMessages[error] : "";
}

CTileSet::CTileSet()
{
	for (uint32& d : _DisplacementBitmap)
		d = 0;
}

sint32 CTileSet::getTile128(int index) const
{
	vxassert(index >= 0 && index < (sint)_Tile128.size());
	return index >= 0 && index < (sint)_Tile128.size() ? _Tile128[size_t(index)] : -1;
}

sint32 CTileSet::getTile256(int index) const
{
	vxassert(index >= 0 && index < (sint)_Tile256.size());
	return index >= 0 && index < (sint)_Tile256.size() ? _Tile256[size_t(index)] : -1;
}

void CTileSet::addTile128(int& indexInTileSet, CTileBank& bank)
{
	// createTile may grow the bank's tile vector, so tile pointers taken earlier may no longer
	// hold. indexInTileSet is the place in this set's list; the value stored there is the tile's
	// number in the bank.
	const sint tile = bank.createTile();
	indexInTileSet = int(_Tile128.size());
	_Tile128.push_back(tile);
}

void CTileSet::addTile256(int& indexInTileSet, CTileBank& bank)
{
	const sint tile = bank.createTile();
	indexInTileSet = int(_Tile256.size());
	_Tile256.push_back(tile);
}

void CTileSet::setTile128(int indexInTileSet, const std::string& name, CTile::TBitmap type, CTileBank& bank)
{
	vxassert(indexInTileSet >= 0 && indexInTileSet < (sint)_Tile128.size());
	if (indexInTileSet < 0 || indexInTileSet >= (sint)_Tile128.size())
		return;
	const sint32 tile = _Tile128[size_t(indexInTileSet)];
	if (tile < 0 || tile >= bank.getTileCount())
		return;
	bank.getTile(tile)->setFileName(type, name);
	bank.getTile(tile)->setRotAlpha(0);
}

void CTileSet::setTile256(int indexInTileSet, const std::string& name, CTile::TBitmap type, CTileBank& bank)
{
	vxassert(indexInTileSet >= 0 && indexInTileSet < (sint)_Tile256.size());
	if (indexInTileSet < 0 || indexInTileSet >= (sint)_Tile256.size())
		return;
	const sint32 tile = _Tile256[size_t(indexInTileSet)];
	if (tile < 0 || tile >= bank.getTileCount())
		return;
	bank.getTile(tile)->setFileName(type, name);
	bank.getTile(tile)->setRotAlpha(0);
}

CTileSet::TError CTileSet::checkTile(int size, CTileBorder& reference, const CTileBorder& border, int& pixel,
                                     int& composante) const
{
	// Goes from the tile alone to the tile among others: size, then whether opposite sides match
	// so that it can repeat, and only then the set's reference, side by side. The first failure
	// decides the code, so a tile that does not repeat is reported as such even when the set has
	// no reference yet.
	if (border.getWidth() != size || border.getHeight() != size)
		return sizeInvalide;
	if (!border.isSet())
		return sizeInvalide;
	if (!CTileBorder::compare(border, border, CTileBorder::top, CTileBorder::bottom, pixel, composante))
		return topBottomNotTheSame;
	if (!CTileBorder::compare(border, border, CTileBorder::left, CTileBorder::right, pixel, composante))
		return rightLeftNotTheSame;
	if (!reference.isSet())
		return addFirstA128128;
	if (!CTileBorder::compare(border, reference, CTileBorder::top, CTileBorder::top, pixel, composante))
		return topInterfaceProblem;
	if (!CTileBorder::compare(border, reference, CTileBorder::bottom, CTileBorder::bottom, pixel, composante))
		return bottomInterfaceProblem;
	if (!CTileBorder::compare(border, reference, CTileBorder::left, CTileBorder::left, pixel, composante))
		return leftInterfaceProblem;
	if (!CTileBorder::compare(border, reference, CTileBorder::right, CTileBorder::right, pixel, composante))
		return rightInterfaceProblem;
	return ok;
}

CTileSet::TError CTileSet::checkTile128(CTile::TBitmap type, const CTileBorder& border, int& pixel, int& composante)
{
	if (type == CTile::alpha)
		return addFirstA128128;
	return checkTile(128, _Border128[type], border, pixel, composante);
}

CTileSet::TError CTileSet::checkTile256(CTile::TBitmap type, const CTileBorder& border, int& pixel, int& composante)
{
	if (type == CTile::alpha)
		return addFirstA128128;
	if (border.getWidth() == 256 && border.getHeight() == 256 && border.isSet())
	{
		// The 256 reference is the 128 one doubled until a 256 tile sets its own.
		int p = 0, c = 0;
		// This trial uses its own p and c so that the caller's values are left to checkTile. Only
		// a tile that repeats fills in the reference, so one that would fail anyway changes
		// nothing in the set.
		if (CTileBorder::compare(border, border, CTileBorder::top, CTileBorder::bottom, p, c) &&
		    CTileBorder::compare(border, border, CTileBorder::left, CTileBorder::right, p, c) &&
		    !_Border256[type].isSet() && _Border128[type].isSet())
		{
			_Border256[type] = _Border128[type];
			_Border256[type].doubleSize();
		}
	}
	return checkTile(256, _Border256[type], border, pixel, composante);
}

void CTileSet::removeTile(std::vector<sint32>& list, int indexInTileSet, CTileBank& bank)
{
	vxassert(indexInTileSet >= 0);
	vxassert(indexInTileSet < (sint)list.size());
	if (indexInTileSet < 0 || indexInTileSet >= (sint)list.size())
		return;
	const sint32 tile = list[size_t(indexInTileSet)];
	// The entry leaves the list before the borders are looked at: a freed tile can keep its names,
	// and a list still holding it would keep the reference borders alive. Entries after it move
	// down one place.
	list.erase(list.begin() + indexInTileSet);
	if (tile >= 0 && tile < bank.getTileCount() && !bank.getTile(tile)->isFree())
		bank.freeTile(tile);
	deleteBordersIfLast(bank, CTile::diffuse);
	deleteBordersIfLast(bank, CTile::additive);
	deleteBordersIfLast(bank, CTile::alpha);
}

void CTileSet::removeTile128(int indexInTileSet, CTileBank& bank)
{
	removeTile(_Tile128, indexInTileSet, bank);
}

void CTileSet::removeTile256(int indexInTileSet, CTileBank& bank)
{
	removeTile(_Tile256, indexInTileSet, bank);
}

void CTileSet::clearTile128(int indexInTileSet, CTile::TBitmap type, CTileBank& bank)
{
	vxassert(indexInTileSet >= 0 && indexInTileSet < (sint)_Tile128.size());
	if (indexInTileSet < 0 || indexInTileSet >= (sint)_Tile128.size())
		return;
	const sint32 tile = _Tile128[size_t(indexInTileSet)];
	// The name is cleared directly, without setFileName, so the flags stay as they are and the
	// tile remains in the set with its other layers.
	if (tile >= 0 && tile < bank.getTileCount())
		bank.getTile(tile)->_BitmapName[type].clear();
	deleteBordersIfLast(bank, type);
}

void CTileSet::clearTile256(int indexInTileSet, CTile::TBitmap type, CTileBank& bank)
{
	vxassert(indexInTileSet >= 0 && indexInTileSet < (sint)_Tile256.size());
	if (indexInTileSet < 0 || indexInTileSet >= (sint)_Tile256.size())
		return;
	const sint32 tile = _Tile256[size_t(indexInTileSet)];
	if (tile >= 0 && tile < bank.getTileCount())
		bank.getTile(tile)->_BitmapName[type].clear();
	deleteBordersIfLast(bank, type);
}

void CTileSet::setBorder(CTile::TBitmap type, const CTileBorder& border)
{
	if (type == CTile::alpha)
		return;
	_Border128[type] = border;
	_Border256[type] = border;
	_Border256[type].doubleSize();
}

void CTileSet::setTileTransition(TTransition transition, const std::string& name, CTile::TBitmap type, CTileBank& bank,
                                 const CTileBorder& border)
{
	vxassert(type != CTile::alpha);
	if (type == CTile::alpha || !validTransition(transition))
		return;
	_BorderTransition[transition][type] = border;
	const sint32 tile = _TileTransition[transition]._Tile;
	if (tile >= 0 && tile < bank.getTileCount())
		bank.getTile(tile)->setFileName(type, name);
}

void CTileSet::setTileTransitionAlpha(TTransition transition, const std::string& name, CTileBank& bank,
                                      const CTileBorder& border, uint8 rot)
{
	vxassert(rot < 4);
	if (rot >= 4 || !validTransition(transition))
		return;
	_BorderTransition[transition][CTile::alpha] = border;
	const sint32 tile = _TileTransition[transition]._Tile;
	if (tile >= 0 && tile < bank.getTileCount())
	{
		bank.getTile(tile)->setFileName(CTile::alpha, name);
		bank.getTile(tile)->setRotAlpha(rot);
	}
}

int CTileSet::findTransition(int transition, CTile::TBitmap type, TBorder top, TBorder bottom, TBorder left,
                             TBorder right) const
{
	for (int i = 0; i < count; ++i)
	{
		// The transition under test is skipped, or it would be compared with its own stored
		// border, and so are those with no border for this layer, which have nothing to compare.
		// The lowest matching index wins.
		if (i == transition || !_BorderTransition[i][type].isSet())
			continue;
		const TBorder* row = TransitionTable[i];
		if ((top == dontcare || row[0] == top) && (bottom == dontcare || row[1] == bottom) &&
		    (left == dontcare || row[2] == left) && (right == dontcare || row[3] == right))
			return i;
	}
	return -1;
}

CTileSet::TError CTileSet::checkTileTransition(TTransition transition, CTile::TBitmap type, const CTileBorder& border,
                                               int& indexError, int& pixel, int& composante)
{
	vxassert(transition >= 0);
	vxassert(transition < count);
	indexError = -1;
	if (!validTransition(transition) || !border.isSet())
		return ok;
	const TBorder* kinds = TransitionTable[transition];
	// Per side: its own side and the side that faces it, the error code, and the search keys.
	struct CSide
	{
		CTileBorder::TBorder Same, Opposite;
		TError Error;
	};
	const CSide sides[4] = {
	    {CTileBorder::top, CTileBorder::bottom, topInterfaceProblem},
	    {CTileBorder::bottom, CTileBorder::top, bottomInterfaceProblem},
	    {CTileBorder::left, CTileBorder::right, leftInterfaceProblem},
	    {CTileBorder::right, CTileBorder::left, rightInterfaceProblem},
	};
	for (int s = 0; s < 4; ++s)
	{
		const TBorder kind = kinds[s];
		TBorder keys[4] = {dontcare, dontcare, dontcare, dontcare};
		// The side values index keys, so they must run top, bottom, left, right like the columns
		// of TransitionTable. With a single key set, the search asks for any transition whose side
		// here has the same kind.
		keys[sides[s].Same] = kind;
		indexError = findTransition(transition, type, keys[0], keys[1], keys[2], keys[3]);
		if (indexError != -1 && !CTileBorder::compare(border, _BorderTransition[indexError][type], sides[s].Same,
		                                              sides[s].Same, pixel, composante))
			return sides[s].Error;
		// Next comes a tile that could lie against this side. With all borders set, the top of
		// transition 10, kind _1000, is first compared with the top of transition 9, the first
		// other row with that kind on top, and then with the bottom of transition 7, the first
		// with it at the bottom.
		TBorder opposite[4] = {dontcare, dontcare, dontcare, dontcare};
		opposite[sides[s].Opposite] = kind;
		indexError = findTransition(transition, type, opposite[0], opposite[1], opposite[2], opposite[3]);
		if (indexError != -1 && !CTileBorder::compare(border, _BorderTransition[indexError][type], sides[s].Same,
		                                              sides[s].Opposite, pixel, composante))
			return sides[s].Error;
		// A failure from here on concerns the tile alone, so no other transition is named. A _1111
		// side must have alpha 255 on each of its pixels, whichever layer is checked.
		indexError = -1;
		if (kind == _1111 && !CTileBorder::allAlphaSet(border, sides[s].Same, pixel, composante))
			return sides[s].Error;
	}
	indexError = -1;
	return ok;
}

void CTileSet::clearTransition(TTransition transition, CTile::TBitmap type, CTileBank& bank)
{
	if (!validTransition(transition))
		return;
	// The tile number stays in the transition, so a later setTileTransition can name the same tile
	// again; only the layer's name and border go.
	const sint32 tile = _TileTransition[transition]._Tile;
	if (tile >= 0 && tile < bank.getTileCount())
		bank.getTile(tile)->_BitmapName[type].clear();
	_BorderTransition[transition][type].reset();
	deleteBordersIfLast(bank, type);
}

const CTileSetTransition* CTileSet::getTransition(int index) const
{
	vxassert(validTransition(index));
	return validTransition(index) ? &_TileTransition[index] : nullptr;
}

CTileSetTransition* CTileSet::getTransition(int index)
{
	vxassert(validTransition(index));
	return validTransition(index) ? &_TileTransition[index] : nullptr;
}

const CTileBorder* CTileSet::getTransitionBorder(TTransition transition, CTile::TBitmap type) const
{
	return validTransition(transition) ? &_BorderTransition[transition][type] : nullptr;
}

void CTileSet::deleteBordersIfLast(const CTileBank& bank, CTile::TBitmap type)
{
	// The references stay as long as one tile of the set, plain or transition, has a bitmap for
	// the layer. Tile numbers outside the bank count as unnamed. Once the references are gone,
	// setBorder can lay down new edges.
	auto named = [&](sint32 tile)
	{ return tile >= 0 && tile < bank.getTileCount() && !bank.getTile(tile)->getFileName(type).empty(); };
	for (sint32 t : _Tile128)
		if (named(t))
			return;
	for (sint32 t : _Tile256)
		if (named(t))
			return;
	for (const CTileSetTransition& t : _TileTransition)
		if (named(t._Tile))
			return;
	if (type != CTile::alpha)
	{
		_Border128[type].reset();
		_Border256[type].reset();
	}
}

uint32 CTileSet::getDisplacementTile(TDisplacement displacement) const
{
	vxassert(displacement >= FirstDisplace);
	vxassert(displacement <= LastDisplace);
	if (displacement < FirstDisplace || displacement > LastDisplace)
		return 0;
	return _DisplacementBitmap[displacement];
}

void CTileSet::setDisplacement(TDisplacement displacement, const std::string& fileName, CTileBank& bank)
{
	vxassert(displacement >= FirstDisplace);
	vxassert(displacement <= LastDisplace);
	if (displacement < FirstDisplace || displacement > LastDisplace)
		return;
	// The new index is stored before the old map is offered for removal, because
	// removeDisplacementMap keeps a map that a set of the bank still uses, this one included. If
	// the search returns the entry already in place, it is therefore still in use and stays.
	const uint32 old = _DisplacementBitmap[displacement];
	_DisplacementBitmap[displacement] = bank.findOrAddDisplacementMap(fileName);
	if (old < bank.getDisplacementMapCount())
		bank.removeDisplacementMap(old);
}

void CTileSet::clearDisplacement(TDisplacement displacement, CTileBank& bank)
{
	vxassert(displacement >= FirstDisplace);
	vxassert(displacement <= LastDisplace);
	if (displacement < FirstDisplace || displacement > LastDisplace)
		return;
	const uint32 old = _DisplacementBitmap[displacement];
	_DisplacementBitmap[displacement] = 0;
	if (old < bank.getDisplacementMapCount())
		bank.removeDisplacementMap(old);
}

void CTileSet::loadTileVegetableDesc()
{
	if (_TileVegetableDescFileName.empty())
		return;
	// A failure that arrives as an Exception is only logged, so loadTileVegetableDescs goes on
	// with the other sets.
	try
	{
		const std::string path = CPath::lookup(_TileVegetableDescFileName);
		CIFile file;
		if (!file.open(path))
			throw EFileNotOpened(path);
		_TileVegetableDesc.serial(file);
	}
	catch (const Exception& e)
	{
		vxinfo("Error loading TileVegetableDesc: %s", e.what());
	}
}

void CTileSet::releaseEditingData()
{
	// Drops what naming and border checks need; tile lists, transition tiles, noise map indexes
	// and vegetable descriptions stay, so the bank's lookups go on working.
	_Name.clear();
	_ChildName.clear();
	for (int i = 0; i < 2; ++i)
	{
		_Border128[i].reset();
		_Border256[i].reset();
	}
	for (auto& transition : _BorderTransition)
		for (CTileBorder& b : transition)
			b.reset();
}

void CTileSet::serial(IStream& f)
{
	const uint ver = f.serialVersion(CurrentVersion);
	// The order of these reads is the file format, with later additions in front. A version 3 file
	// starts with the vegetable description name, then the displacement indexes, then the set's
	// name; a version 1 file starts with CountDisplace strings that are read and dropped.
	if (ver >= 5)
		f.serial(_SurfaceData);
	if (ver >= 4)
		f.serial(_Oriented);
	if (ver >= 3)
		f.serial(_TileVegetableDescFileName);
	if (ver >= 2)
		for (uint32& d : _DisplacementBitmap)
			f.serial(d);
	if (ver == 1)
		for (int i = 0; i < CountDisplace; ++i)
		{
			std::string dropped;
			f.serial(dropped);
		}
	f.serial(_Name);
	f.serialCont(_Tile128);
	f.serialCont(_Tile256);
	for (CTileSetTransition& t : _TileTransition)
		t.serial(f);
	f.serialCont(_ChildName);
	_Border128[0].serial(f);
	_Border128[1].serial(f);
	// Version 0 stores three borders per size; the third has no place here and is read so that the
	// following data lines up.
	if (ver == 0)
	{
		CTileBorder dropped;
		dropped.serial(f);
	}
	_Border256[0].serial(f);
	_Border256[1].serial(f);
	if (ver == 0)
	{
		CTileBorder dropped;
		dropped.serial(f);
	}
	for (auto& transition : _BorderTransition)
		for (CTileBorder& b : transition)
			b.serial(f);
	// From version 0 only the additive transition borders are kept; the other two layers must be
	// set again before checkTileTransition can compare with them.
	if (f.isReading() && ver == 0)
		for (auto& transition : _BorderTransition)
		{
			transition[CTile::diffuse].reset();
			transition[CTile::alpha].reset();
		}
}

CTileSet::TTransition CTileSet::getTransitionTile(TBorder top, TBorder bottom, TBorder left, TBorder right)
{
	// Several rows may fit, and the lowest index is returned: top _0111 and bottom _1111 with the
	// rest dontcare gives 1, though 14 fits as well. Unlike findTransition it ignores which
	// borders are set.
	for (int i = 0; i < count; ++i)
	{
		const TBorder* row = TransitionTable[i];
		if ((top == dontcare || row[0] == top) && (bottom == dontcare || row[1] == bottom) &&
		    (left == dontcare || row[2] == left) && (right == dontcare || row[3] == right))
			return TTransition(i);
	}
	return notfound;
}

CTileSet::TTransition CTileSet::getComplementaryTransition(TTransition transition)
{
	vxassert((transition >= first) && (transition <= last));
	if (!validTransition(transition))
		return notfound;
	const TBorder* row = TransitionTable[transition];
	// Flips every digit of each side and looks the result up. Transition 0 has _0000, _1111,
	// _0111, _0111; its complement is _1111, _0000, _1000, _1000, which is row 30.
	const TTransition trans = getTransitionTile(getComplementaryBorder(row[0]), getComplementaryBorder(row[1]),
	                                            getComplementaryBorder(row[2]), getComplementaryBorder(row[3]));
	vxassert(trans != notfound);
	return trans;
}

CTileSet::TTransition CTileSet::getRotatedTransition(TTransition transition)
{
	if (!validTransition(transition))
		return notfound;
	const TBorder* row = TransitionTable[transition];
	// The same quarter turn as CTileBorder::rotate: right becomes top, left becomes bottom, and
	// top and bottom turn to left and right with their digits reversed. Transition 0 becomes
	// _0111, _0111, _0000, _1111, which is row 27.
	return getTransitionTile(row[3], row[2], getInvertBorder(row[0]), getInvertBorder(row[1]));
}

CTileSet::TBorder CTileSet::getComplementaryBorder(TBorder border)
{
	switch (border)
	{
		case _1111:
			return _0000;
		case _0111:
			return _1000;
		case _1110:
			return _0001;
		case _0001:
			return _1110;
		case _1000:
			return _0111;
		case _0000:
			return _1111;
		default:
			vxassert(0);
			return _0000;
	}
}

CTileSet::TBorder CTileSet::getInvertBorder(TBorder border)
{
	switch (border)
	{
		case _1111:
			return _1111;
		case _0111:
			return _1110;
		case _1110:
			return _0111;
		case _0001:
			return _1000;
		case _1000:
			return _0001;
		case _0000:
			return _0000;
		default:
			vxassert(0);
			return _0000;
	}
}

CTileSet::TBorder CTileSet::getOrientedBorder(CTileBorder::TBorder where, TBorder border)
{
	// With sides kept left to right and top to bottom, as CTileBorder::set stores them, reversing
	// top and right makes all four run the same way round: down the left, along the bottom, up the
	// right and back along the top.
	switch (where)
	{
		case CTileBorder::top:
		case CTileBorder::right:
			return getInvertBorder(border);
		case CTileBorder::bottom:
		case CTileBorder::left:
			return border;
		default:
			vxassert(0);
			return _0000;
	}
}

CTileSet::TBorder CTileSet::getEdgeType(TTransition transition, CTileBorder::TBorder where)
{
	if (!validTransition(transition) || where < CTileBorder::top || where > CTileBorder::right)
		return dontcare;
	return TransitionTable[transition][where];
}

// ---------------------------------------------------------------------------------------------
// CTileBank

CTileBank::CTileBank()
{
	// Entry 0 is the empty map from the start, and index 0 in a set means no displacement;
	// removeDisplacementMap refuses to remove it.
	_DisplacementMap.resize(1);
	_DisplacementMap[0].setEmpty();
}

sint CTileBank::addLand(const std::string& name)
{
	_LandVector.emplace_back();
	_LandVector.back().setName(name);
	return sint(_LandVector.size()) - 1;
}

void CTileBank::removeLand(sint landIndex)
{
	vxassert(landIndex >= 0);
	vxassert(landIndex < (sint)_LandVector.size());
	if (landIndex < 0 || landIndex >= (sint)_LandVector.size())
		return;
	_LandVector.erase(_LandVector.begin() + landIndex);
}

sint CTileBank::addTileSet(const std::string& name)
{
	_TileSetVector.emplace_back();
	const sint index = sint(_TileSetVector.size()) - 1;
	_TileSetVector.back().setName(name);
	for (int i = 0; i < CTileSet::count; ++i)
	{
		const sint tile = createTile();
		_TileSetVector[size_t(index)]._TileTransition[i]._Tile = tile;
	}
	return index;
}

void CTileBank::removeTileSet(sint setIndex)
{
	vxassert(setIndex >= 0);
	vxassert(setIndex < (sint)_TileSetVector.size());
	if (setIndex < 0 || setIndex >= (sint)_TileSetVector.size())
		return;
	// freeTile may shorten the tile vector while this loop runs, so the count is asked again for
	// each transition. A tile already free is skipped, as freeTile expects one in use.
	for (const CTileSetTransition& t : _TileSetVector[size_t(setIndex)]._TileTransition)
		if (t._Tile >= 0 && t._Tile < getTileCount() && !_TileVector[size_t(t._Tile)].isFree())
			freeTile(t._Tile);
	_TileSetVector.erase(_TileSetVector.begin() + setIndex);
}

void CTileBank::xchgTileset(sint firstTileSet, sint secondTileSet)
{
	vxassert((firstTileSet >= 0) && (firstTileSet < (sint)_TileSetVector.size()));
	vxassert((secondTileSet >= 0) && (secondTileSet < (sint)_TileSetVector.size()));
	if (firstTileSet < 0 || firstTileSet >= (sint)_TileSetVector.size() || secondTileSet < 0 ||
	    secondTileSet >= (sint)_TileSetVector.size())
		return;
	CTileSet copy = _TileSetVector[size_t(firstTileSet)];
	_TileSetVector[size_t(firstTileSet)] = _TileSetVector[size_t(secondTileSet)];
	_TileSetVector[size_t(secondTileSet)] = std::move(copy);
}

sint CTileBank::createTile()
{
	for (size_t i = 0; i < _TileVector.size(); ++i)
		if (_TileVector[i].isFree())
		{
			// Emptying the names through setFileName removes the free flag as well, and with it
			// what the last user of the slot left behind. Reusing a hole keeps all other tile
			// numbers valid.
			for (int layer = 0; layer < CTile::bitmapCount; ++layer)
				_TileVector[i].setFileName(CTile::TBitmap(layer), "");
			return sint(i);
		}
	_TileVector.emplace_back();
	return sint(_TileVector.size()) - 1;
}

void CTileBank::freeTile(int tileIndex)
{
	vxassert(tileIndex >= 0);
	vxassert(tileIndex < (sint)_TileVector.size());
	if (tileIndex < 0 || tileIndex >= (sint)_TileVector.size())
		return;
	_TileVector[size_t(tileIndex)].free();
	// Only free tiles at the end are cut off, since the place in the vector is the tile's number.
	// With tiles 0 to 4 and 3 already free, freeing 4 leaves 0 to 2; freeing 2 while 4 is in use
	// removes nothing.
	size_t keep = _TileVector.size();
	while (keep > 0 && _TileVector[keep - 1].isFree())
		--keep;
	_TileVector.resize(keep);
}

uint CTileBank::countBitmaps(CTile::TBitmap type) const
{
	std::set<std::string> names;
	for (const CTile& t : _TileVector)
		if (!t.isFree() && !t.getFileName(type).empty())
			names.insert(toLower(t.getFileName(type)));
	return uint(names.size());
}

void CTileBank::computeXRef()
{
	// The table is a snapshot of the sets and tiles as they stand now; edits made later show only
	// after another call. A set of -1 marks a tile that no set lists, and its number and type then
	// mean nothing.
	_TileXRef.resize(_TileVector.size());
	for (CTileXRef& x : _TileXRef)
		x._XRefTileSet = -1;
	const sint32 tileCount = sint32(_TileVector.size());
	auto assign = [&](sint32 tile, sint32 set, sint32 number, TTileType type)
	{
		if (tile < 0 || tile >= tileCount)
			return;
		// If two lists name the same tile, the later one wins. Tile 40 at place 1 of the 256 list
		// of set 2 gets set 2, number 1, type _256x256.
		_TileXRef[size_t(tile)] = CTileXRef{set, number, type};
	};
	for (size_t i = 0; i < _TileSetVector.size(); ++i)
	{
		const CTileSet& set = _TileSetVector[i];
		for (size_t j = 0; j < set._Tile128.size(); ++j)
			assign(set._Tile128[j], sint32(i), sint32(j), _128x128);
		for (size_t j = 0; j < set._Tile256.size(); ++j)
			assign(set._Tile256[j], sint32(i), sint32(j), _256x256);
		for (int j = 0; j < CTileSet::count; ++j)
			assign(set._TileTransition[j]._Tile, sint32(i), j, transition);
	}
}

void CTileBank::getTileXRef(int tile, int& tileSet, int& number, TTileType& type) const
{
	vxassert(tile >= 0);
	vxassert(tile < (sint)_TileXRef.size());
	if (tile < 0 || tile >= (sint)_TileXRef.size())
	{
		// Only tileSet is written here, so a caller must test it for -1 before using number and
		// type.
		tileSet = -1;
		return;
	}
	const CTileXRef& x = _TileXRef[size_t(tile)];
	tileSet = x._XRefTileSet;
	number = x._XRefTileNumber;
	type = x._XRefTileType;
}

void CTileBank::stripAllPaths()
{
	for (CTile& t : _TileVector)
		for (int layer = 0; layer < CTile::bitmapCount; ++layer)
			t.setFileName(CTile::TBitmap(layer), stripPath(t.getFileName(CTile::TBitmap(layer))));
	for (CTileNoise& n : _DisplacementMap)
		n._FileName = stripPath(n._FileName);
}

void CTileBank::switchAllExtensionsToDds()
{
	for (CTile& t : _TileVector)
		for (int layer = 0; layer < CTile::bitmapCount; ++layer)
		{
			std::string name = t.getFileName(CTile::TBitmap(layer));
			size_t at = name.rfind(".tga");
			if (at == std::string::npos)
				at = name.rfind(".png");
			if (at == std::string::npos)
				continue;
			name.replace(at, 4, ".dds");
			t.setFileName(CTile::TBitmap(layer), name);
		}
}

void CTileBank::appendTileFileNamePostfix(const std::string& postfix)
{
	// The names are edited in place, so the flags are not touched. An empty name means the layer
	// has no bitmap; a postfix would turn it into a file name.
	for (CTile& t : _TileVector)
		for (std::string& name : t._BitmapName)
			if (!name.empty())
				name = appendPostfix(name, postfix);
}

void CTileBank::appendVegetableDescPostfix(const std::string& postfix)
{
	for (CTileSet& set : _TileSetVector)
		if (!set._TileVegetableDescFileName.empty())
			set._TileVegetableDescFileName = appendPostfix(set._TileVegetableDescFileName, postfix);
}

void CTileBank::releaseEditingData()
{
	for (CTileSet& set : _TileSetVector)
		set.releaseEditingData();
	_LandVector.clear();
}

const CTileVegetableDesc& CTileBank::getTileVegetableDesc(uint tile) const
{
	if (tile < _TileXRef.size())
	{
		const sint32 set = _TileXRef[tile]._XRefTileSet;
		if (set >= 0 && set < sint32(_TileSetVector.size()))
			return _TileSetVector[size_t(set)].getTileVegetableDesc();
	}
	// One shared empty description serves every tile without a set, so callers get a reference in
	// all cases; static keeps it alive after the return.
	static const CTileVegetableDesc emptyDesc;
	return emptyDesc;
}

void CTileBank::loadTileVegetableDescs()
{
	for (CTileSet& set : _TileSetVector)
		set.loadTileVegetableDesc();
}

sint CTileBank::registerTileVegetableDescs(CVegetableManager* vegetableManager)
{
	for (CTileSet& set : _TileSetVector)
		set.getTileVegetableDesc().registerToManager(vegetableManager);
	return sint(_TileSetVector.size());
}

const sint8* CTileBank::getTileNoiseMap(uint tile, uint tileSubNoise)
{
	if (_DisplacementMap.empty())
		return nullptr;
	// The way to a map is tile, then set through _TileXRef, then the set's index for tileSubNoise.
	// Tiles with no set drop through to the empty map at the end, while a sub noise or map index
	// out of range gives null.
	if (tile < _TileVector.size() && tile < _TileXRef.size())
	{
		const sint32 set = _TileXRef[tile]._XRefTileSet;
		if (set >= 0 && set < sint32(_TileSetVector.size()))
		{
			vxassert(tileSubNoise < CTileSet::CountDisplace);
			if (tileSubNoise >= CTileSet::CountDisplace)
				return nullptr;
			const uint32 id = _TileSetVector[size_t(set)]._DisplacementBitmap[tileSubNoise];
			if (id >= _DisplacementMap.size())
				return nullptr;
			CTileNoise& noise = _DisplacementMap[id];
			// Maps are loaded on first use and kept in the entry. When loadNoiseMap returns it has
			// left a map there, a marked one if the file is no good, so the pointer can be
			// followed below.
			if (!noise._TileNoiseMap)
				loadNoiseMap(noise);
			return noise._TileNoiseMap->Pixels;
		}
	}
	// Entry 0 is the empty map; a bank that named it otherwise has its map loaded like any other.
	CTileNoise& empty = _DisplacementMap[0];
	if (!empty._TileNoiseMap)
		loadNoiseMap(empty);
	return empty._TileNoiseMap->Pixels;
}

void CTileBank::loadNoiseMap(CTileNoise& noise)
{
	const std::string path = _AbsPath + noise._FileName;
	CSmartPtr<CTextureFile> texture = new CTextureFile(path);
	texture->setGreyAsAlpha(false);
	texture->generate();
	texture->convertToType(CBitmap::Luminance);
	noise._TileNoiseMap = std::make_unique<CTileNoiseMap>();
	sint8* map = noise._TileNoiseMap->Pixels;
	const uint32 width = texture->getWidth(), height = texture->getHeight();
	const uint n = CTileNoiseMap::Size;
	if (width == n && height == n && texture->getPixels(0).size() >= n * n)
	{
		const uint8* pixels = texture->getPixels(0).getPtr();
		// Turns grey 0 to 255 into signed values around 128: 128 gives 0 and 255 gives 127. Grey 0
		// would give -128 and is held at -127, so both directions have the same range.
		for (uint i = 0; i < n * n; ++i)
			map[i] = sint8(std::max(-127, sint(pixels[i]) - 128));
	}
	else
	{
		if (width == 0 || height == 0)
			vxwarning("TileNoiseMap not found: %s.", path.c_str());
		else
			vxwarning("Bad TileNoiseMap size: %s.", path.c_str());
		// A small figure, and the same turned half a turn, so that a missing map shows.
		std::memset(map, 0, n * n);
		auto mark = [&](uint x, uint y)
		{
			map[y * n + x] = 99;
			map[(n - 1 - y) * n + (n - 1 - x)] = 99;
		};
		for (uint x = 1; x <= 8; ++x)
			mark(x, 1);
		mark(1, 2);
		mark(1, 3);
		for (uint x = 3; x <= 8; ++x)
			mark(x, 3);
		for (uint y = 4; y <= 8; ++y)
		{
			mark(1, y);
			mark(3, y);
		}
	}
	texture->release();
}

uint CTileBank::findOrAddDisplacementMap(const std::string& fileName)
{
	const std::string name = toLower(fileName);
	for (size_t i = 0; i < _DisplacementMap.size(); ++i)
		if (_DisplacementMap[i]._FileName == name)
			return uint(i);
	// An empty name marks a hole left by removeDisplacementMap. It is filled before the vector
	// grows, and its pixels were dropped along with the name, so the new map is loaded afresh.
	size_t slot = 0;
	while (slot < _DisplacementMap.size() && !_DisplacementMap[slot]._FileName.empty())
		++slot;
	if (slot == _DisplacementMap.size())
		_DisplacementMap.emplace_back();
	_DisplacementMap[slot]._FileName = name;
	return uint(slot);
}

const std::string& CTileBank::getDisplacementMapName(uint noiseMap) const
{
	vxassert(noiseMap < _DisplacementMap.size());
	static const std::string none;
	return noiseMap < _DisplacementMap.size() ? _DisplacementMap[noiseMap]._FileName : none;
}

void CTileBank::setDisplacementMap(uint noiseMap, const std::string& newName)
{
	vxassert(noiseMap < _DisplacementMap.size());
	if (noiseMap < _DisplacementMap.size())
		_DisplacementMap[noiseMap]._FileName = newName;
}

bool CTileBank::isDisplacementMapLoaded(uint noiseMap) const
{
	return noiseMap < _DisplacementMap.size() && _DisplacementMap[noiseMap]._TileNoiseMap != nullptr;
}

void CTileBank::removeDisplacementMap(uint mapId)
{
	vxassert(mapId < _DisplacementMap.size());
	if (mapId >= _DisplacementMap.size() || mapId == 0)
		return;
	for (const CTileSet& set : _TileSetVector)
		for (uint32 d : set._DisplacementBitmap)
			if (d == mapId)
				return;
	_DisplacementMap[mapId].reset();
	// Sets hold map indexes, so a map in the middle leaves a hole and only the tail is cut. With
	// entries 0 to 4 and 3 already empty, removing 4 leaves 0 to 2. The limit of 1 holds entry 0.
	if (mapId == _DisplacementMap.size() - 1)
	{
		size_t keep = _DisplacementMap.size();
		while (keep > 1 && _DisplacementMap[keep - 1]._FileName.empty())
			--keep;
		_DisplacementMap.resize(keep);
	}
}

void CTileBank::clear()
{
	// Takes the empty map away too, unlike a new bank; getTileNoiseMap then returns null, and
	// serial writes an empty map of its own into the file.
	_LandVector.clear();
	_TileSetVector.clear();
	_TileVector.clear();
	_TileXRef.clear();
	_DisplacementMap.clear();
	_AbsPath.clear();
}

namespace
{

// A stream that starts with another engine file's tag, told by what it holds.
struct ENotTileBank : public EStream
{
	ENotTileBank(const IStream& f, const std::string& kind)
	    : EStream((f.getStreamName().empty() ? std::string("the stream") : f.getStreamName()) +
	                  " is no tile bank: it holds " + kind,
	              f)
	{
	}
};

// What the stream holds from start on, by its tag; empty when it cannot be read again from there.
std::string heldKind(IStream& f, sint32 start)
{
	try
	{
		const uint32 total = f.getStreamSize();
		// A position of -1, nothing left to read or a failed seek gives an empty answer, which
		// serial takes as having no better message to offer.
		if (start < 0 || uint32(start) >= total || !f.seek(start, IStream::begin))
			return std::string();
		std::string head(std::min<uint32>(uint32(EngineFileHeadSize), total - uint32(start)), '\0');
		f.serialBuffer(reinterpret_cast<uint8*>(head.data()), uint32(head.size()));
		return engineFileKindOfHead(head);
	}
	catch (const EStream&)
	{
		return std::string();
	}
}

} // namespace

void CTileBank::serial(IStream& f)
{
	if (!f.isReading())
		f.serialCheckValue(std::string("BANK"));
	else
	{
		// The start is noted before the tag is read, so that heldKind can go back to it. A stream
		// that cannot tell its position leaves -1, which only costs the better message.
		sint32 start = -1;
		try
		{
			start = f.getPos();
		}
		catch (const EStream&)
		{
		}
		try
		{
			f.serialCheckValue(std::string("BANK"));
		}
		catch (const EStream&)
		{
			// Looks at the head again to say what the stream holds. If nothing is recognised, or
			// the tag itself is right, the first error goes on unchanged: the bare throw rethrows
			// it even if heldKind has caught one of its own meanwhile.
			const std::string kind = heldKind(f, start);
			if (!kind.empty() && kind != "a tile bank")
				throw ENotTileBank(f, kind);
			throw;
		}
	}
	const uint ver = f.serialVersion(CurrentVersion);
	if (ver < 2)
		throw EOlderStream(f, ver, 2);

	if (ver <= CurrentVersion)
	{
		// Noise maps stand first in the file, then the path, lands, sets and tiles; a version 3
		// file begins with the path, a version 2 file with the lands.
		if (ver >= 4)
		{
			if (!f.isReading() && _DisplacementMap.empty())
			{
				// A cleared bank still lists the empty map, without which no reader takes the file.
				std::vector<CTileNoise> emptyOnly(1);
				emptyOnly[0].setEmpty();
				f.serialCont(emptyOnly);
			}
			else
				f.serialCont(_DisplacementMap);
			if (f.isReading())
			{
				// Entry 0 is the empty map whatever the file named it; a bank without it is damaged.
				if (_DisplacementMap.empty())
					throw EInvalidDataStream(f, "Invalid data format");
				_DisplacementMap[0].setEmpty();
			}
		}
		if (ver >= 3)
			f.serial(_AbsPath);
		f.serialCont(_LandVector);
		f.serialCont(_TileSetVector);
		f.serialCont(_TileVector);
	}

	if (!f.isReading())
		return;
	// Needs sets and tiles both read, as it checks tile numbers against the tile count. The
	// version 2 step below depends on it to find each tile's transition.
	computeXRef();
	if (ver == 2)
	{
		_AbsPath.clear();
		for (size_t i = 0; i < _TileVector.size(); ++i)
		{
			// Version 2 transitions keep only their additive layer. clearTransition empties names
			// but frees no tile, so _TileVector and _TileXRef keep their length during the loop.
			const CTileXRef& x = _TileXRef[i];
			if (x._XRefTileType != transition || x._XRefTileSet < 0)
				continue;
			CTileSet& set = _TileSetVector[size_t(x._XRefTileSet)];
			set.clearTransition(CTileSet::TTransition(x._XRefTileNumber), CTile::diffuse, *this);
			set.clearTransition(CTileSet::TTransition(x._XRefTileNumber), CTile::alpha, *this);
		}
	}
}

} // namespace VX3D
